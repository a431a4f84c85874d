#pragma once
// ArrangedCollageView (lab type 51): eleven photos of one shared ratio (square at first) in three
// rows laid like bricks: aligned rows of three cells and offset rows of four shifted by half a
// step, whose outer cells the canvas edges cut. `centerArranged` (on at first) offsets the first
// and third rows; off, the middle row is offset and the eleventh cell lies beyond the right edge.
// No margins: the spacing also separates the cells from the edges. The canvas ratio follows the
// cell ratio; the export's height is the requested width.

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace vl {

struct ArrangedSettings : LabSettingsModel<ArrangedSettings, LabSettings> {
    bool centerArranged = true;   // the outer rows are the offset ones
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("centerArranged", &ArrangedSettings::centerArranged);
    }
};

class ArrangedCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 51;
    static constexpr std::size_t kSlotCount = 11;
    explicit ArrangedCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    bool centerArranged() const;
    // Plain accessor; the host re-runs the set-up.
    void setCenterArranged(bool centerArranged);
    // Also makes the canvas ratio the cell ratio and sets every slot up again with its own photo.
    void setItemRatio(double ratio) override;

    void setupViews() override;
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    gfx::Size prepareWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ArrangedSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
