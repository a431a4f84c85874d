#pragma once
// WidgetCollageView: photos laid edge to edge over the whole canvas, no padding, spacing or slot
// corner, so that the picture can serve as a home-screen widget's: the small widget collage
// (layouts 1 to 7) and the medium one (8 to 12). Layouts 2 and 3 are a slanted pair: two slots
// wider (taller) than their cells, each masked by a polygon, meeting on one slanted line.
//
// A layout change is `layout` then reloadData (which rebuilds the slots, keeping the photos placed
// so far in order) and setupViews. Thumbnails show one demo photo per slot.
//
// Export: the shorter side gets the requested width; the grid layouts go through the slot
// renderer (an empty slot shows its tint, a clear canvas keeps its transparency), the slanted pair
// through a layer tree of exactly the same size whose empty slots show the canvas. No shot
// metadata is passed on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"
#include "platform/gfx/path.h"

namespace ui {
class ShapeLayer;
}

namespace vl {

class WidgetCollageView : public LabSlotTemplate {
public:
    WidgetCollageView(long layout, bool thumb) : LabSlotTemplate(thumb), layout(layout) {}

    long layout = 0;
    long row = 1;
    long column = 1;

    // The slot count of a layout (1 to 12; 0 for another number).
    static std::size_t slotCount(long layout);
    // The placeholder tint of slot i of a layout with that many columns.
    static gfx::Color slotTint(long layout, std::size_t index, long column);
    // The slanted pair's slot frame and mask polygon (in the slot's own coordinates), for a canvas
    // `size` with cells cw x ch.
    static gfx::Rect slantedFrame(long layout, std::size_t index, gfx::Size size, double cw, double ch);
    static gfx::Path slantedMask(long layout, std::size_t index, gfx::Size size, double cw, double ch);
    bool slanted() const { return layout == 2 || layout == 3; }

    // Rebuilds the slots of the current layout.
    void reloadData() override;
    void setupViews() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The layout of the strip's entry `index`.
    virtual long layoutForStripIndex(long index) const = 0;

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override;
    LabExportStatePtr makeExportState() const override;
    // The medium collage: every slot at the item ratio, which follows the canvas ratio.
    virtual bool medium() const = 0;
    // Applies the layout's rows, columns and item ratio; returns the slot ratio of slot i.
    void applyLayoutTable();
    double slotRatio(std::size_t index) const;

private:
    std::vector<std::shared_ptr<ui::ShapeLayer>> masks_;
};

// The set-up record of a widget collage type: made with `layout`, framed at the widget size the
// editor's widget size rule gives (`large` for the small collage), with a widget's corner.
void registerWidgetCollage(LabType labType, const char* instanceKey, bool large,
                           std::function<std::shared_ptr<WidgetCollageView>(bool thumb)> make);

}  // namespace vl
