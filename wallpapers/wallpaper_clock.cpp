#include "wallpapers/wallpaper_clock.h"

#include <algorithm>

#include "platform/base/dates.h"
#include "platform/ui/label.h"
#include "toolkit/date_function.h"

namespace vl {

std::string clockTimeText(base::Date now) {
    // "yyyy-MM-dd HH:mm:ss +0000" of the shifted date: its hours and minutes are the local ones.
    return base::utcDescription(PublicFunction::getNowDateFromDate(now)).substr(11, 5);
}

std::string clockDayText(base::Date now) { return PublicFunction::localTimeStringWithTime(now); }

void placeClockLabels(ui::Label& timeLabel, ui::Label& dayLabel, double width, gfx::Size limit, double dayTop) {
    const gfx::Size day = dayLabel.sizeThatFits(limit);
    const gfx::Size time = timeLabel.sizeThatFits(limit);
    dayLabel.setBounds({0, 0, std::min(day.width, limit.width), std::min(day.height, limit.height)});
    timeLabel.setBounds({0, 0, std::min(time.width, limit.width), std::min(time.height, limit.height)});
    dayLabel.setCenter({width / 2, dayTop + dayLabel.bounds().height() / 2});
    timeLabel.setCenter({width / 2, dayLabel.frame().maxY() + timeLabel.bounds().height() / 2});
}

void WallpaperClock::startTicking(std::function<void()> onMain) {
    stop();
    queue_ = base::DispatchQueue::concurrent(kQueueLabel);
    auto ticks = ticks_;
    live_ = std::make_shared<bool>(true);
    std::weak_ptr<bool> live = live_;
    timer_ = std::make_unique<base::TimerSource>(*queue_, kInterval, 0, 0, [onMain = std::move(onMain), ticks, live] {
        // Only the hand-over runs here; the labels are touched on the main queue, and a tick that
        // arrives there after stop() is dropped.
        base::DispatchQueue::main().async([onMain, ticks, live] {
            if (!live.lock()) return;
            ++*ticks;
            onMain();
        });
    });
    timer_->resume();
}

void WallpaperClock::stop() {
    if (timer_) timer_->cancel();
    timer_.reset();
    queue_.reset();
    live_.reset();
}

}  // namespace vl
