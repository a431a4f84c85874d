#pragma once
// PhotoOverRowView: one wide photo over a row of k photos set edge to edge, no spacing anywhere
// (the twins FourLayoutView, k = 3, and FiveLayoutView, k = 4). The row photos are as wide as their
// ratios times the row height, so the whole block keeps its proportions and is placed on the
// canvas by the padding-weight fit rule.
//
// With w the width between the paddings, r0 the top photo's ratio and E the sum of the row's
// ratios, the block is w / r0 + w / E high (each ratio the node's target ratio, or its source
// ratio when none is set). The editor's "Auto" canvas is exactly that plus the paddings.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

class PhotoOverRowView : public LabSlotTemplate {
public:
    PhotoOverRowView(std::size_t rowCount, bool thumb) : LabSlotTemplate(thumb), rowCount_(rowCount) {}

    std::size_t rowCount() const { return rowCount_; }
    // The ratio the layout uses for slot i: the node's target ratio, or its source ratio.
    double slotRatio(std::size_t index) const;

    void setupViews() override;

    // The editor's canvas: the canvas ratio for a ratio string or a "Wallpaper" canvas, else
    // around the block (capped at the height available).
    static size_rules::Result canvasSize(const size_rules::Input& in, std::size_t rowCount);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    // The slots meet edge to edge at fractions of a pixel, so their pixel boxes would share the
    // seams and the banded encoder would fall back to one whole bitmap. The JPEG is drawn from the
    // frozen frames with every edge moved to the nearest whole pixel (the seams then belong to one
    // slot each, and no canvas shows through them), streamed in bands.
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;
    // The frames of `frames` with their edges on the nearest whole pixel of an export at `scale`
    // pixels a point, `bitmapHeight` pixels high (the bitmap's origin bottom left).
    static std::vector<gfx::Rect> pixelAlignedFrames(const std::vector<gfx::Rect>& frames, double scale,
                                                     double bitmapHeight);

protected:
    void initView() override;
    // The top slot's target ratio when the template is made.
    virtual double firstSlotRatio() const = 0;
    // The top photo spans most of the picture's rows: its JPEG strips are also cut at even shares
    // of the height, so that several threads draw and encode its rows at once.
    LabSlotScreenshot::Traits screenshotTraits() const override {
        LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::plainGrey();
        t.evenStrips = 4;
        return t;
    }

    // Registers the factory (thumbnail and editable instance) and the editor's set-up of a twin.
    static void registerTwin(LabType labType, const char* instanceKey, std::size_t rowCount,
                             std::function<std::shared_ptr<PhotoOverRowView>(bool thumb)> make);

private:
    std::size_t rowCount_;
};

}  // namespace vl
