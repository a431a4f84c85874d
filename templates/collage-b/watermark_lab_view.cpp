/*
 * Draws a preview tile with one badge picture on a white canvas. initView renders the badge and
 * records its width / height; setupViews just fits that ratio into the current bounds, so a new
 * size needs no new rendering.
 */
#include "templates/collage-b/watermark_lab_view.h"

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"
#include "toolkit/watermark_node.h"

namespace vl {

void WatermarkLabView::initView() {
    LabBaseView::initView();
    mutableSettings().canvasRatio = 0.75;
    mutableSettings().canvasColorArray = {gfx::Color::whiteColor()};
    if (badgeView) badgeView->removeFromSuperview();
    badgeView = ui::make<ui::ImageView>(gfx::Rect{});
    badgeView->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(badgeView);

    WatermarkNode node;
    node.type = 8;
    node.ratio = 0.3;
    node.title.clear();
    node.subtitle = WatermarkNode::runningDeviceName();
    node.tintColor = gfx::Color::p3(51, 51, 51);
    gfx::ImagePtr badge = node.screenshotWithSize({120, 120});
    badgeView->setImage(badge);
    const gfx::Size size = badge ? badge->size() : gfx::Size{};
    // Without a picture the ratio is 1, which keeps the division in badgeFrame defined.
    badgeRatio = size.width > 0 && size.height > 0 ? size.width / size.height : 1;
}

gfx::Rect WatermarkLabView::badgeFrame(gfx::Size tile, double ratio) {
    if (!(ratio > 0)) ratio = 1;
    // In a 300 x 400 tile a ratio of 4 gives 280 x 70. A ratio of 2 would give 280 x 140, so the
    // height is cut to 100 and the width follows at 200.
    double w = tile.width - 20, h = w / ratio;
    if (h > tile.height / 4) {
        h = tile.height / 4;
        w = h * ratio;
    }
    return {(tile.width - w) / 2, tile.height - 10 - h, w, h};
}

void WatermarkLabView::setupViews() {
    LabBaseView::setupViews();
    if (badgeView) badgeView->setFrame(badgeFrame(bounds().size, badgeRatio));
}

void WatermarkLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<WatermarkLabView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
