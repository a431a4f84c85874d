#pragma once
// LabSlotTemplate: the common shape of the multi-photo templates: a fixed set of photo slots laid
// out by formula. Slot i is the slot view itemViewArray[i] showing nodeArray[i], framed at
// frameArray[i] (canvas points); the three lists share slot order.
//
// A template's initView() calls the base, fixes its settings (paddings, spacing, ratios, flags,
// one white canvas colour), then adds its slots with addSlot(); setupViews() calls the base, empties
// frameArray and places every slot with placeSlot(). Export: prepareWithMinWidth() freezes the
// frames with the canvas state and returns the shorter-side size; labScreenshotWithMinWidth()
// renders through LabSlotScreenshot with the traits the template fills.
//
// Main thread, except labScreenshotWithMinWidth (any thread, reads the frozen state only).

#include <functional>
#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "canvas/lab_slot_screenshot.h"

namespace vl {

class LabSlotTemplate : public LabBaseView {
public:
    explicit LabSlotTemplate(bool thumb = false) : LabBaseView(thumb) {}

    std::vector<LabItemViewPtr> itemViewArray;   // slot views, slot order; never reordered
    std::vector<gfx::Rect> frameArray;           // refilled by every setupViews

    // The slot tint of this group's templates: Display P3 (0.886, 0.910, 0.918).
    static gfx::Color slotTintColor();

    // Every slot (negative index) or one: configWithNode with the slot's node and allowLoadImage.
    // A slot without a node (index beyond nodeArray) shows no picture and its tint.
    void reloadDataAtIndex(long index) override;
    // A non-negative index selects and highlights that slot and dims the others to 0.3; a negative
    // one clears every selection at full opacity. The flag is not used.
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    // Stores the corner and gives it to every slot view (each clamps it to its size).
    void setItemCorner(std::int64_t corner) override;
    // Also crops every node to its slot's own ratio where slotRatioForItemRatio gives one.
    void setItemRatio(double ratio) override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // Encoded in bands by LabSlotScreenshot::renderJPEG.
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The slot tap: selects the slot (or ends editing when it was selected) and reports its node.
    void slotTapped(LabItemView* itemView);

protected:
    void initView() override;

    // How the renderer draws this template's slots.
    virtual LabSlotScreenshot::Traits screenshotTraits() const { return {}; }
    // The ratio slot `index` is cropped to when the item ratio becomes `ratio`; a value <= 0 keeps
    // the base behaviour (every node cropped to the item ratio when allowItemRatio).
    virtual double slotRatioForItemRatio(long index, double ratio) const {
        (void)index;
        (void)ratio;
        return 0;
    }

    // One white canvas colour, also as the view's background.
    void setWhiteCanvas();
    // Adds slot view and node for slot `index`: the node's nid is raised by `idOffset`, it is
    // cropped to `targetRatio`, or shows demo photo `demoNumber` (> 0) in a thumbnail. `tint` is
    // the slot view's tint (none: the view's own default).
    LabItemViewPtr addSlot(long idOffset, double targetRatio, long demoNumber, const std::optional<gfx::Color>& tint);
    // Adds one slot view with the slot tap (and `tint`, when given) after the others; no node.
    LabItemViewPtr addSlotView(const std::optional<gfx::Color>& tint);
    // Sets the frame of slot `index`, appends it to frameArray, and gives the view thumb, tap
    // permission (not in a thumbnail) and the canvas's corner.
    void placeSlot(std::size_t index, const gfx::Rect& frame);
    // Removes every slot view (a template's initView may run again).
    void removeSlots();
};

}  // namespace vl
