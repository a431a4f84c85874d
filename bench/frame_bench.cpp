// Frame times of the device screen during a scripted scroll: each frame moves the content offset,
// lays out and draws the screen through the host's screen renderer (as the desktop window does),
// and is timed on its own. Two screens, at scale 3 on the 390 x 844 pt phone:
//
//   grid     a 1,000-photo grid (4 columns, the album page's cells, 16 thumbnails of 300 x 200 px)
//   screen   the 200-view screen of screen_bench: 38 list rows of five views in a scroll view under
//            two blurred bars (a title and three buttons)
//
// Each scroll lasts 2 seconds at 60 frames a second (120 frames) at 1,500 pt/s, after one frame
// that warms the screen up. Two more cases time the 200-view screen: full redraws (every frame
// after a change that covers the whole screen, the background colour of the root: what is kept
// from earlier frames is composited again) and first frames (the screen built afresh 20 times,
// nothing kept). Each prints p50, p99 and the worst frame.
//
// Run without arguments, the program measures in-process on all cores, then runs itself pinned to
// one core (taskset -c 0) and prints the command lines it ran and the ratios to a 60 Hz frame
// (frame time / 16.7 ms) last.
//
//   scripts/bench frame_bench
//   build/bench/bench/frame_bench --measure    (one set of measurements, no child process)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/host/screen_renderer.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kFrames = 120;          // 2 seconds
constexpr double kSpeed = 1500;       // points a second
constexpr double kBudgetMs = 1000.0 / 60.0;

struct Stats {
    double p50 = 0, p99 = 0, worst = 0;
};

Stats statsOf(std::vector<double> ms) {
    Stats s;
    if (ms.empty()) return s;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        const std::size_t i = std::min(ms.size() - 1, std::size_t(std::ceil(q * double(ms.size()))) - 1);
        return ms[i];
    };
    s.p50 = at(0.50);
    s.p99 = at(0.99);
    s.worst = ms.back();
    return s;
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- The photo grid ---------------------------------------------------------------------------------------------

class PhotoCell : public ui::CollectionViewCell {
public:
    std::shared_ptr<ui::ImageView> picture;

protected:
    void initView() override {
        picture = ui::make<ui::ImageView>(contentView()->bounds());
        picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        picture->setClipsToBounds(true);
        contentView()->addSubview(picture);
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        if (picture) picture->setFrame(contentView()->bounds());
    }
};

// 16 sRGB thumbnails of 300 x 200 pixels, as the photo library hands them out (decoded photos are
// tagged sRGB and converted when drawn).
std::vector<gfx::ImagePtr> makeThumbnails() {
    std::vector<gfx::ImagePtr> out;
    for (int k = 0; k < 16; ++k) {
        auto bitmap = gfx::Bitmap::create(300, 200, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x)
                bitmap->setPixel(x, y, {std::uint8_t(k * 15), std::uint8_t(x * 255 / 300), std::uint8_t(y * 255 / 200), 255});
        }
        out.push_back(gfx::Image::make(bitmap, 2));
    }
    return out;
}

struct Photos : ui::CollectionViewDataSource {
    std::vector<gfx::ImagePtr> thumbnails = makeThumbnails();
    long numberOfItemsInSection(ui::CollectionView&, long) override { return 1000; }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        auto cell = std::static_pointer_cast<PhotoCell>(cv.dequeueReusableCell("PhotoCellIdentifier", ip));
        cell->picture->setImage(thumbnails[std::size_t(ip.item) % thumbnails.size()]);
        return cell;
    }
};

// --- The 200-view screen ----------------------------------------------------------------------------------------

gfx::ImagePtr picture(int side) {
    return gfx::renderImage({double(side), double(side)}, true, 1, [side](gfx::BitmapContext& ctx) {
        for (int i = 0; i < 8; ++i) {
            ctx.setFillColor(gfx::Color::p3(30 * i, 255 - 25 * i, 120));
            ctx.fillRect({0, side * i / 8.0, double(side), side / 8.0});
        }
        ctx.setFillColor(gfx::Color::p3(250, 250, 250, 0.6));
        ctx.fillEllipse({side * 0.2, side * 0.2, side * 0.6, side * 0.6});
    });
}

// screen_bench's rows, in a scroll view of twice their height (the rows repeat below), under the
// two bars: 200 views besides the scroll view.
std::shared_ptr<ui::ScrollView> buildScreen(ui::View& root) {
    auto scroller = ui::make<ui::ScrollView>(root.bounds());
    scroller->setShowsVerticalScrollIndicator(false);
    scroller->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    root.addSubview(scroller);
    const gfx::ImagePtr photo = picture(240);
    for (int row = 0; row < 38; ++row) {
        const double y = 40 + row * 20.0;
        auto image = ui::make<ui::ImageView>(gfx::Rect{12, y, 18, 18}, photo);
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->layer()->setCornerRadius(4);
        image->setClipsToBounds(true);
        scroller->addSubview(image);

        auto title = ui::make<ui::Label>(gfx::Rect{38, y, 200, 10});
        title->setFont(gfx::Font::boldSystemFont(9));
        title->setText("Row " + std::to_string(row) + " with a title");
        scroller->addSubview(title);

        auto subtitle = ui::make<ui::Label>(gfx::Rect{38, y + 10, 200, 8});
        subtitle->setFont(gfx::Font::systemFont(7));
        subtitle->setTextColor(gfx::Color::white(0.4));
        subtitle->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
        subtitle->setText("A subtitle that is cut at the edge of its bounds, as list rows do");
        scroller->addSubview(subtitle);

        auto badge = ui::ShapeLayer::make();
        badge->setPath(gfx::Path::roundedRect({0, 0, 40, 14}, 7));
        badge->setFillColor(gfx::Color::p3(4, 178, 106));
        badge->setStrokeColor(gfx::Color::white(1));
        badge->setShadowOpacity(0.3);
        badge->setShadowRadius(2);
        badge->setShadowOffset({0, 1});
        scroller->addSubview(ui::make<ui::View>(gfx::Rect{330, y + 2, 40, 14}, badge));

        auto divider = ui::make<ui::View>(gfx::Rect{38, y + 19, 352, 0.5});
        divider->setBackgroundColor(gfx::Color::white(0.85));
        scroller->addSubview(divider);
    }
    scroller->setContentSize({390, 2 * 844});
    auto top = ui::make<ui::VisualEffectView>(gfx::Rect{0, 0, 390, 91}, ui::BlurStyle::SystemThinMaterialDark);
    auto heading = ui::make<ui::Label>(gfx::Rect{16, 55, 358, 24});
    heading->setFont(gfx::Font::boldSystemFont(17));
    heading->setTextColor(gfx::Color::whiteColor());
    heading->setText("Library");
    top->contentView()->addSubview(heading);
    root.addSubview(top);

    auto bottom = ui::make<ui::VisualEffectView>(gfx::Rect{0, 761, 390, 83}, ui::BlurStyle::SystemThinMaterialDark);
    for (int i = 0; i < 3; ++i) {
        auto button = ui::make<ui::Button>(gfx::Rect{20 + i * 125.0, 8, 100, 40}, ui::ButtonType::System);
        button->setTitle(i == 0 ? "Photos" : i == 1 ? "Albums" : "Search");
        bottom->contentView()->addSubview(button);
    }
    root.addSubview(bottom);
    return scroller;
}

// --- Runs -------------------------------------------------------------------------------------------------------

// Scrolls `scroller` down from the top for 2 seconds (bouncing back at the end), one timed frame
// each step.
std::vector<double> scrollFrames(host::testing::Harness& h, ui::ScrollView& scroller) {
    h.renderer().renderIfNeeded();
    const double end = std::max(1.0, scroller.maximumContentOffset().y);
    std::vector<double> ms;
    double y = 0, dir = 1;
    for (int i = 0; i < kFrames; ++i) {
        y += dir * kSpeed * kFrame;
        if (y > end) y = end, dir = -1;
        if (y < 0) y = 0, dir = 1;
        const double t0 = nowMs();
        scroller.setContentOffset({0, y});
        h.renderer().renderIfNeeded();
        ms.push_back(nowMs() - t0);
        h.advance(kFrame);
    }
    return ms;
}

std::map<std::string, Stats> measure() {
    std::map<std::string, Stats> out;
    {
        host::testing::Harness h("phone-390");
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->setItemSize({97.5, 97.5});
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        auto photos = std::make_shared<Photos>();
        auto cv = ui::make<ui::CollectionView>(h.window()->bounds(), layout);
        cv->setBackgroundColor(gfx::Color::whiteColor());
        cv->setShowsVerticalScrollIndicator(false);
        cv->registerClass<PhotoCell>("PhotoCellIdentifier");
        cv->setDataSource(photos);
        h.window()->addSubview(cv);
        out["grid scroll"] = statsOf(scrollFrames(h, *cv));
        cv->removeFromSuperview();
    }
    {
        host::testing::Harness h("phone-390");
        auto scroller = buildScreen(*h.window());
        out["screen scroll"] = statsOf(scrollFrames(h, *scroller));
        // Full redraws: a change of the whole screen's background before each frame.
        std::vector<double> ms;
        for (int i = 0; i < kFrames; ++i) {
            const double t0 = nowMs();
            h.window()->setBackgroundColor(gfx::Color::white(i % 2 ? 1.0 : 0.98));
            h.renderer().renderIfNeeded();
            ms.push_back(nowMs() - t0);
        }
        out["screen full redraw"] = statsOf(std::move(ms));
        scroller->removeFromSuperview();
    }
    {
        // First frames: the screen built afresh, nothing kept from an earlier frame.
        host::testing::Harness h("phone-390");
        std::vector<double> ms;
        for (int i = 0; i < 20; ++i) {
            auto holder = ui::make<ui::View>(h.window()->bounds());
            holder->setBackgroundColor(gfx::Color::whiteColor());
            buildScreen(*holder);
            h.window()->addSubview(holder);
            h.window()->layoutIfNeeded();
            const double t0 = nowMs();
            h.renderer().renderIfNeeded();
            ms.push_back(nowMs() - t0);
            holder->removeFromSuperview();
        }
        out["screen first frame"] = statsOf(std::move(ms));
    }
    return out;
}

void printStats(const char* where, const std::map<std::string, Stats>& stats) {
    for (const auto& [name, s] : stats)
        std::printf("%-10s %-20s p50 %7.2f ms  p99 %7.2f ms  worst %7.2f ms\n", where, name.c_str(), s.p50, s.p99,
                    s.worst);
}

// Reads what a `--measure` child printed.
std::map<std::string, Stats> parse(FILE* in) {
    std::map<std::string, Stats> out;
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
        std::fputs(line, stdout);
        char where[64], a[64], b[64], c[64];
        Stats s;
        if (std::sscanf(line, "%63s %63s %63s %63s p50 %lf ms p99 %lf ms worst %lf ms", where, a, b, c, &s.p50, &s.p99,
                        &s.worst) == 7)
            out[std::string(a) + " " + b + " " + c] = s;
        else if (std::sscanf(line, "%63s %63s %63s p50 %lf ms p99 %lf ms worst %lf ms", where, a, b, &s.p50, &s.p99,
                             &s.worst) == 6)
            out[std::string(a) + " " + b] = s;
    }
    return out;
}

std::string selfPath(const char* argv0) {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return argv0;
    buf[n] = 0;
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) {
        printStats(argc > 2 ? argv[2] : "measured", measure());
        return 0;
    }
    const std::string self = selfPath(argv[0]);
    const std::string allCmd = "'" + self + "' --measure all-cores";
    const std::string oneCmd = "taskset -c 0 '" + self + "' --measure one-core";
    std::map<std::string, std::map<std::string, Stats>> runs;
    for (const auto& [label, cmd] : {std::pair<std::string, std::string>{"all cores", allCmd}, {"one core", oneCmd}}) {
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) {
            std::fprintf(stderr, "frame_bench: cannot run %s\n", cmd.c_str());
            return 1;
        }
        runs[label] = parse(p);
        if (pclose(p) != 0) {
            std::fprintf(stderr, "frame_bench: %s failed\n", cmd.c_str());
            return 1;
        }
    }
    std::printf("\ncommand lines:\n  %s\n  %s\n", allCmd.c_str(), oneCmd.c_str());
    std::printf("\nratios to a 60 Hz frame (frame time / 16.7 ms):\n");
    for (const auto& [label, stats] : runs) {
        for (const auto& [name, s] : stats)
            std::printf("  %-10s %-20s p50 %5.2f x  p99 %5.2f x  worst %5.2f x\n", label.c_str(), name.c_str(),
                        s.p50 / kBudgetMs, s.p99 / kBudgetMs, s.worst / kBudgetMs);
    }
    return 0;
}
