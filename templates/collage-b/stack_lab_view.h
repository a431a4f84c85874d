#pragma once
// StackLabView (lab type 6, "Stitch"): any number of photos stitched into one long picture, top to
// bottom (layout 1, the default) or left to right (layout 0). Every photo keeps its ratio and spans
// the canvas across the stacking axis, so the content grows along it and the canvas scrolls.
//
// Each photo has a container (its visible, trimmed part, in content coordinates) holding an image
// view of the whole photo, offset so that the visible part shows through. n photos have n + 1
// fences: fence 0 at the content's start, fence i on the seam before photo i, fence n at the end.
// Dragging a fence trims the photo on one side of it (at least kMinLength long along the axis) or
// pulls a trim back; the neighbours slide along so the stitch stays gap-free, and the release
// moves the stitch back to start at the content's origin and reports the new length through
// updateFrameBlock. The trim is stored on the photo's node (xRatio, yRatio, widthRatio,
// heightRatio, targetRatio), so it survives re-layouts and reaches the export.
//
// Export: 3024 px across the stacking axis and as long as the content needs, scaled down as a
// whole to the editor's pixel cap when it would exceed it. Rendered by the slot renderer from the
// frozen containers' frames; the JPEG is encoded in strips as the photos' rows are decoded.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only).

#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "editor/lab_setup.h"

namespace ui {
class Button;
class ImageView;
class ShapeLayer;
}  // namespace ui

namespace vl {

class StackLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 6;
    static constexpr double kMinLength = 20;      // the shortest a photo is trimmed to, points
    static constexpr double kExportSide = 3024;   // export pixels across the stacking axis

    explicit StackLabView(bool thumb = false) : LabBaseView(thumb) {}

    long layout = 1;                              // 1 top to bottom, 0 left to right
    std::function<void()> updateFrameBlock;       // a fence drag changed the content length
    // A tap selected (flag set) or deselected a photo; the frame is in the superview's coordinates.
    std::function<void(const LabNodePtr& node, bool selected, const gfx::Rect& frame)> editItemBlock;

    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<std::shared_ptr<ui::ImageView>> imageViewArray;
    std::vector<std::shared_ptr<ui::View>> fenceViewArray;
    std::vector<std::shared_ptr<ui::ShapeLayer>> dashLayerArray;
    // Each fence's tab (tinted accent green) and the arrow on it.
    std::vector<std::shared_ptr<ui::ImageView>> fenceTabViewArray;
    std::vector<std::shared_ptr<ui::ImageView>> fenceArrowViewArray;
    std::vector<gfx::Rect> frameArray;            // the containers' frames frozen by prepare
    double renderRatio = 1;                       // content width / height frozen by prepare
    bool clearTemp = false;                       // the selection was made by the current drag
    // The empty canvas's picture on the placeholder card: two dashed lines, a pill on each.
    std::shared_ptr<ui::ShapeLayer> thumbFstDashLayer, thumbSedDashLayer;
    std::shared_ptr<ui::Button> thumbFstDotView, thumbSedDotView;

    static constexpr double kAnimationDuration = 0.3;   // the slide's snap-back and the drag's realignment

    // The pictures of fence `index` of a stitch of `count` photos: its tab and, at rest, its arrow.
    static std::string fenceTabPicture(long index, std::size_t count, long layout);
    static std::string fenceArrowPicture(long index, std::size_t count, long layout);

    void setupViews() override;
    void reloadData() override;
    void reloadDataAtIndex(long index) override;

    // The content length plus twice the padding along the axis (the view's side when the content
    // is 1 pt or less).
    double stackContentHeight() const;
    double stackContentWidth() const;
    // The content size from the last container; re-places the last fence; updateFrameBlock.
    void updateContentSize();

    // The tap on container `index`: selects it, or deselects it when it was selected.
    void containerTapped(long index);
    // The selected photo's slide: moves its picture by `delta`; adjustImageView snaps it back to
    // cover its frame (over kAnimationDuration, ease-out, when it had left a gap) and then stores
    // the crop.
    void slideBy(gfx::Point delta);
    void adjustImageView() override;

    // One step of a drag of fence `fence` by `d` points along the axis since the previous step,
    // and its end (a release, a failure or a cancel): when the first photo no longer starts at the
    // content's origin, the stitch moves back there over kAnimationDuration (linear) before the
    // length is reported and a selection made by the drag is dropped.
    void fenceStep(long fence, double d);
    void fenceFinish(long fence);

    LabNodePtr editingNode() const;
    gfx::Rect editingItemFrame() const;
    void deleteEditingNode();

    // The export size for a content size: 3024 across the axis, the length by the content's
    // ratio cut to whole pixels; above the editor's pixel cap, both sides scaled down together.
    static gfx::Size exportSize(gfx::Size content, long layout);
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // The same picture encoded in strips as it is drawn, each photo's rows streamed from its file
    // at the drawn size, so that no picture of the whole stitch is made (a clear canvas, which
    // keeps its alpha, takes the whole picture).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The editor's canvas: W0 across, the measured content along (at most the height available,
    // or the view's width when stacking rightwards).
    gfx::Size canvasSize(const LabSetupContext& context);

    static void registerLabs();

protected:
    void initView() override;

private:
    bool down() const { return layout != 0; }
    double along(const gfx::Rect& r) const { return down() ? r.y() : r.x(); }
    double length(const gfx::Rect& r) const { return down() ? r.height() : r.width(); }
    void placeFence(long index);
    void placeLastFence();
    void storeCrop(std::size_t index);
    void moveAlong(ui::View& view, double d) const;
    void setFenceActive(long fence, bool active);
    void setFenceArrow(long fence, const std::string& name);
    void layoutFenceParts(long fence);
    void layoutEmptyPicture();
    void fenceSettled(long fence);

    std::vector<std::string> fenceArrowNames_;    // the picture each fence's arrow shows
    // The fence whose release is still realigning the stitch (-1: none). An export or a new drag
    // settles it at once, so that neither reads a length that is about to change.
    long settlingFence_ = -1;
};

}  // namespace vl
