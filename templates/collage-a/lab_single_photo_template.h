#pragma once
// LabSinglePhotoTemplate: the shape of the single-photo templates. One frame view (contentView)
// carries the shadow and the rotation and holds one slot view (itemView) over the canvas's only
// node; itemFrame is the frame's unrotated rectangle as last laid out.
//
// Layout: the frame has the item ratio (or the photo's own when it is not positive) and fills the
// padded width; when that is too tall it fills the padded height instead. Leftover space on the
// free axis is shared between the two paddings in proportion to max(p, 1), so zero paddings
// centre the frame. The frame turns about its centre by the node's transformAngle.
//
// Export: a layer tree built on the export thread (canvas, shadow, rounded frame with its stroke,
// the photo) rendered at the screen scale. The root is exactly (W / scale) x (H / scale) points
// for the W x H pixels reported, so the picture has exactly that size. The photo is fetched as the
// slot renderer fetches it, at the size it is drawn; a library photo that does not come is counted
// in missingPhotoCount. The picture carries the photo's own metadata when it is a library photo.
//
// Main thread, except labScreenshotWithMinWidth (any thread, reads the frozen state only).

#include <cstdint>
#include <memory>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"

namespace ui {
class View;
}

namespace vl {

// What the single-photo renderer reads beyond the base state.
struct LabSinglePhotoExportState : LabExportState {
    gfx::Rect itemFrame;
    double screenScale = 1;
    // The on-screen photo's pixel width (the picture the blur radius was chosen on; 0: unknown).
    double screenPhotoPixelWidth = 0;
};

class LabSinglePhotoTemplate : public LabBaseView {
public:
    explicit LabSinglePhotoTemplate(bool thumb) : LabBaseView(thumb) {}

    std::shared_ptr<ui::View> contentView;   // the frame: shadow and rotation
    LabItemViewPtr itemView;                 // fills contentView

    const gfx::Rect& itemFrame() const { return itemFrame_; }
    void setItemFrame(const gfx::Rect& frame) { itemFrame_ = frame; }

    // The frame rectangle for a canvas of `size`, the settings' paddings and frame ratio `ratio`.
    static gfx::Rect frameRect(gfx::Size size, const LabSettings& settings, double ratio);
    // The frame ratio now: the item ratio, or the photo's own when it is not positive.
    double frameRatio() const;
    // The editor's canvas size for its available width, capped at maxHeight: a fixed ratio (or a
    // paper size) gives width / canvasRatio; "Auto" wraps the frame with no leftover space.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void enableSubviews(bool enable) override;
    void setItemCorner(std::int64_t corner) override;
    void setupShadow() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<LabSinglePhotoExportState>(); }

    // The demo photo of the thumbnail (0: none).
    virtual long demoNumber() const = 0;
    // The slot view has shown a picture (or its crop settled): srcImage becomes the sharp picture.
    virtual void pictureShown(const gfx::ImagePtr& picture);
    // The photo as the export draws it (the blur template blurs it). Any thread.
    virtual gfx::ImagePtr exportPhoto(const gfx::ImagePtr& photo, const LabSinglePhotoExportState& state) const {
        (void)state;
        return photo;
    }

private:
    gfx::Rect itemFrame_;
};

}  // namespace vl
