/*
 * Paints a colour list as a view's background and wraps that view in a paging cell. The first
 * colour goes to the view itself; from two colours up, a gradient sublayer is shown over it.
 * Layout drives both classes: the cell resizes its paper view, whose own layout pass paints again.
 */
#include "wallpapers/color_paper_view.h"

#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "wallpapers/paper_background_view.h"
#include "wallpapers/wallpaper_gradient.h"

namespace vl {

void ColorPaperView::initView() {
    ui::View::initView();
    setClipsToBounds(true);
    bgGradientLayer_ = ui::GradientLayer::make();
    bgGradientLayer_->setContentsScale(ui::Screen::main().scale());
    bgGradientLayer_->setHidden(true);
    layer()->addSublayer(bgGradientLayer_);
}

void ColorPaperView::setupBackground() {
    if (!bgGradientLayer_) return;
    setBackgroundColor(bgColorArray.empty() ? std::nullopt : std::optional<gfx::Color>(bgColorArray.front()));
    if (bgColorArray.size() < 2) {
        bgGradientLayer_->setHidden(true);
        return;
    }
    // Sublayers don't follow the view's size, so the frame is taken from the current bounds before
    // the gradient is applied.
    bgGradientLayer_->setFrame(bounds());
    applyWallpaperGradient(*bgGradientLayer_, bgColorArray, bgDirection);
    bgGradientLayer_->setHidden(false);
}

void ColorPaperView::layoutSubviews() {
    ui::View::layoutSubviews();
    setupBackground();
}

void ColorPaperCell::initView() {
    ui::CollectionViewCell::initView();
    colorView_ = ui::make<ColorPaperView>(bounds());
    contentView()->addSubview(colorView_);
}

void ColorPaperCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (colorView_) colorView_->setFrame(bounds());
}

}  // namespace vl
