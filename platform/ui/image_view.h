#pragma once
// ui::ImageView: shows a picture in its layer, placed by the view's content mode.
//
// The picture becomes the layer's contents and the content mode its contents gravity: ScaleToFill
// (and Redraw) stretch it over the bounds, ScaleAspectFit fits it inside (bars left empty),
// ScaleAspectFill covers the bounds (the overflow shows unless the view clips), and Center, Top,
// Bottom, Left, Right and the four corners place it at its own size in points (pixels / the
// picture's scale) without scaling. The picture's orientation is honoured (a sideways photo shows
// upright) and its scale gives its size in points.
//
// Template rendering draws the picture as a silhouette: its alpha filled with the tint colour (the
// view's effective tint), refreshed when the tint changes.
//
// An image view framed larger than a clipping superview, at a negative offset, shows exactly the
// part of the picture that falls inside the superview: this is how crops are shown.
//
// intrinsicContentSize and sizeThatFits are the picture's size in points (no intrinsic size without
// a picture). Image views take no touches by default (user interaction off).

#include "platform/gfx/image.h"
#include "platform/ui/view.h"

namespace ui {

// How a picture is drawn, numbered as the platform numbers it. Automatic draws the picture as it is.
enum class ImageRenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(gfx::ImagePtr image);
    ~ImageView() override;

    const gfx::ImagePtr& image() const { return image_; }
    void setImage(gfx::ImagePtr image);
    // Shown instead of the image while highlighted (when set).
    const gfx::ImagePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(gfx::ImagePtr image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    ImageRenderingMode renderingMode() const { return renderingMode_; }
    void setRenderingMode(ImageRenderingMode mode);

    // The picture currently shown (after highlight and template rendering); nullptr when none.
    const gfx::ImagePtr& displayedImage() const { return displayed_; }

    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;

    // The window sets its screen's scale on the layers it takes in; the picture's own scale wins.
    void didMoveToWindow() override;

protected:
    void tintColorDidChange() override;

private:
    void refresh();

    gfx::ImagePtr image_;
    gfx::ImagePtr highlightedImage_;
    gfx::ImagePtr displayed_;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
    bool highlighted_ = false;
};

}  // namespace ui
