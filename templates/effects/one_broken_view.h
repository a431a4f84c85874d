#pragma once
// OneBrokenView (lab type 70): one photo seen only through six vertical strips of equal width,
// separated by gaps of the item spacing, each strip starting and ending at its own height, so that
// the photo looks broken into offset pieces on a plain or gradient canvas. The strips are one
// multi-rectangle shape mask of the slot, rebuilt from the photo size and spacing at every layout
// pass and, at the export's scale, at every export.
//
// Main thread, except labScreenshotWithMinWidth and labJPEGWithMinWidth (any thread, frozen state
// only). The JPEG of an opaque canvas is drawn and encoded in strips at once, each strip a few
// bands at a time with only the part of the photo those rows show (streamed from a library JPEG),
// so that neither the whole picture nor the whole photo is ever in memory.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/photo_part.h"
#include "editor/lab_size_rules.h"
#include "platform/gfx/path.h"

namespace ui {
class Layer;
class ShapeLayer;
}

namespace vl {

struct OneBrokenExportState : LabExportState {
    gfx::Rect slotFrame;        // canvas points
    double screenScale = 1;
};

class OneBrokenView : public LabBaseView {
public:
    static constexpr LabType kLabType = 70;
    explicit OneBrokenView(bool thumb = false) : LabBaseView(thumb) {}

    // Per strip, leftmost first: its top and its height as fractions of the photo height.
    static constexpr std::array<double, 6> kTopRatios{0.25, 0.18, 0.04, 0.14, 0.05, 0.26};
    static constexpr std::array<double, 6> kHeightRatios{0.55, 0.70, 0.92, 0.72, 0.90, 0.54};

    LabItemViewPtr srcItemView;
    std::shared_ptr<ui::ShapeLayer> shapeMaskLayer;
    std::array<double, 6> topRatioArray = kTopRatios;
    std::array<double, 6> heightRatioArray = kHeightRatios;

    // The six strips of a slot o x t points with gaps s, as the canvas lays them out.
    std::vector<gfx::Rect> stripRects(double o, double t, double s) const;
    // The same strips at export scale: w x h slot points with gaps s (not whole).
    std::vector<gfx::Rect> exportStripRects(double w, double h, double s) const;
    // The slot's frame on a W x H canvas (the photo fitted inside the paddings, the spare room
    // shared between opposite margins in the ratio of their paddings).
    gfx::Rect slotFrame(double W, double H) const;

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in);
    static void registerLabs();

protected:
    void initView() override;
    // The export's slot in root points, and the tree that draws the export over `photo` (any
    // thread: frozen state only; every strip of a banded export makes its own).
    static gfx::Rect exportSlotRect(const OneBrokenExportState& state);
    std::shared_ptr<ui::Layer> exportRoot(const OneBrokenExportState& state, const gfx::ImagePtr& photo) const;
    // The same over a part of the photo drawn at `photoFrame` (slot points) in place of the whole.
    std::shared_ptr<ui::Layer> exportRoot(const OneBrokenExportState& state, const gfx::ImagePtr& photo,
                                          const gfx::Rect& photoFrame) const;
    // The part of the photo that the export's rows [top, bottom) (root points) show, in slot
    // points; with `streamedOnly`, a photo that cannot be streamed gives no picture.
    static PhotoPart exportPhotoPart(const OneBrokenExportState& state, double top, double bottom, bool streamedOnly,
                                     const base::Value::Data* fileBytes);
    LabExportStatePtr makeExportState() const override { return std::make_shared<OneBrokenExportState>(); }
};

}  // namespace vl
