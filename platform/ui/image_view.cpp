#include "platform/ui/image_view.h"

#include "platform/gfx/pixel_ops.h"

namespace ui {

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(gfx::ImagePtr image) : ImageView() { setImage(std::move(image)); }

ImageView::~ImageView() = default;

void ImageView::setImage(gfx::ImagePtr image) {
    if (image == image_) return;
    image_ = std::move(image);
    refresh();
}

void ImageView::setHighlightedImage(gfx::ImagePtr image) {
    if (image == highlightedImage_) return;
    highlightedImage_ = std::move(image);
    if (highlighted_) refresh();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    if (highlightedImage_) refresh();
}

void ImageView::setRenderingMode(ImageRenderingMode mode) {
    if (renderingMode_ == mode) return;
    renderingMode_ = mode;
    refresh();
}

void ImageView::tintColorDidChange() {
    View::tintColorDidChange();
    if (renderingMode_ == ImageRenderingMode::AlwaysTemplate) refresh();
}

void ImageView::didMoveToWindow() {
    View::didMoveToWindow();
    if (displayed_) layer()->setContentsScale(displayed_->scale());
}

void ImageView::refresh() {
    gfx::ImagePtr shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    if (shown && renderingMode_ == ImageRenderingMode::AlwaysTemplate) {
        if (auto tinted = gfx::tint(*shown->bitmap(), tintColor()))
            shown = gfx::Image::make(std::move(tinted), shown->scale(), shown->orientation());
    }
    displayed_ = shown;
    layer()->setContents(displayed_);
    if (displayed_) layer()->setContentsScale(displayed_->scale());
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const {
    const gfx::ImagePtr& shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    return shown ? shown->size() : gfx::Size{0, 0};
}

gfx::Size ImageView::intrinsicContentSize() const {
    const gfx::ImagePtr& shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    return shown ? shown->size() : gfx::Size{NoIntrinsicMetric, NoIntrinsicMetric};
}

}  // namespace ui
