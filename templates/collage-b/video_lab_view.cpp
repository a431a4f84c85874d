/*
 * Builds a decorated tile with an icon view that initView creates and setupViews centres, so a
 * change of bounds needs another setupViews call.
 */
#include "templates/collage-b/video_lab_view.h"

#include "canvas/lab_registry.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "toolkit/image_category.h"

namespace vl {

void VideoLabView::initView() {
    // The scroll view, settings and background come from the base; the tile's look is its own.
    LabBaseView::initView();
    mutableSettings().canvasColorArray = {gfx::Color::whiteColor()};
    setBackgroundColor(gfx::Color::whiteColor());
    layer()->setBorderWidth(1);
    layer()->setBorderColor(gfx::Color::p3(170, 178, 189));
    layer()->setCornerRadius(8);
    setClipsToBounds(true);
    // If initView runs again, the earlier icon is taken out first; otherwise two would lie on top
    // of each other.
    if (videoImageView) videoImageView->removeFromSuperview();
    videoImageView = ui::make<ui::ImageView>(gfx::Rect{0, 0, 40, 40});
    videoImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    // When no image has this name, the icon view is still added but stays without a picture.
    if (auto icon = gfx::imageNamed("video")) videoImageView->setImage(ImageCategory::changedWithTintColor(icon, gfx::Color::p3(51, 51, 51)));
    addSubview(videoImageView);
}

void VideoLabView::setupViews() {
    LabBaseView::setupViews();
    // Moves the icon without resizing it, so it stays 40 by 40 on a tile of any size.
    if (videoImageView) videoImageView->setCenter({bounds().width() / 2, bounds().height() / 2});
}

void VideoLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<VideoLabView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
