// The photo wallpaper editor's overlays: the lock-screen clock preview and the header and footer
// shades.
#include <algorithm>

#include "platform/base/dates.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "wallpapers/photo_wallpaper_view_controller.h"

namespace vl {

void PhotoWallpaperViewController::initTimeView() {
    const double s = iPad ? 1 : minWidth / 375;
    timeLabel = ui::make<ui::Label>(gfx::Rect{});
    timeLabel->setTextColor(gfx::Color::whiteColor());
    timeLabel->setAlpha(0);
    timeLabel->setFont(gfx::Font::systemFont(100 * s, gfx::FontWeight::Medium));
    dayLabel = ui::make<ui::Label>(gfx::Rect{});
    dayLabel->setTextColor(gfx::Color::whiteColor());
    dayLabel->setAlpha(0);
    dayLabel->setFont(gfx::Font::systemFont(22 * s, gfx::FontWeight::Medium));
    view()->addSubview(timeLabel);
    view()->addSubview(dayLabel);
    updateTimeLabel();
    clock.start<PhotoWallpaperViewController>(weakSelf<PhotoWallpaperViewController>(),
                                              [](PhotoWallpaperViewController& self) { self.updateTimeLabel(); });

    notchGradientLayer = ui::GradientLayer::make();
    notchGradientLayer->setColors({gfx::Color::black(), gfx::Color::black(), gfx::Color::clear()});
    notchGradientLayer->setStartPoint({0, 0});
    notchGradientLayer->setEndPoint({0, 1});
    notchGradientLayer->setContentsScale(screenScale);
    notchGradientLayer->setHidden(true);
    containerView->layer()->addSublayer(notchGradientLayer);
}

void PhotoWallpaperViewController::updateTimeLabel() {
    if (!timeLabel || !dayLabel) return;
    const base::Date now = base::currentDate();
    timeLabel->setText(clockTimeText(now));
    dayLabel->setText(clockDayText(now));
    const gfx::Rect b = view()->bounds();
    placeClockLabels(*timeLabel, *dayLabel, b.width(), b.size, safeTop() + 44);
}

void PhotoWallpaperViewController::stopTimer() { clock.stop(); }

void PhotoWallpaperViewController::layoutOverlays() {
    const gfx::Rect b = view()->bounds();
    const double T = safeTop(), h = T + 0.2 * b.height();
    notchGradientLayer->setFrame({0, 0, b.width(), h});
    notchGradientLayer->setLocations({0, h > 0 ? T / h : 0, 1});
    updateTimeLabel();
}

void PhotoWallpaperViewController::headerNotchAction() {
    hasHeaderNotch = !hasHeaderNotch;
    if (headerNotchItem) headerNotchItem->image = gfx::imageNamed(hasHeaderNotch ? "notch-1" : "notch-0");
    menuView->collectionView()->reloadData();
    notchGradientLayer->setHidden(!hasHeaderNotch);
}

void PhotoWallpaperViewController::footerNotchAction() {
    if (!fuseView) return;
    hasFooterNotch = !hasFooterNotch;
    if (footerNotchItem) footerNotchItem->image = gfx::imageNamed(hasFooterNotch ? "notch-footer-1" : "notch-footer-0");
    menuView->collectionView()->reloadData();
    fuseView->bottomGradientLayer->setHidden(!hasFooterNotch);
}

}  // namespace vl
