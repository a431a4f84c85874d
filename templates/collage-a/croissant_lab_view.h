#pragma once
// CroissantLabView (lab type 81): five photos in one row, the largest in the centre, 0.75 of its
// size beside it and 0.5 at the ends, the whole row centred on the canvas; `vertical` stacks the
// same five in a column. Slot 0 is the centre, 1 and 2 the mid-size photos before and after it, 3
// and 4 the small ends. The canvas ratio is "Auto" at first: the editor sizes the canvas around
// the row. The export takes the requested width as its width and draws the centre photo last.

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

struct CroissantSettings : LabSettingsModel<CroissantSettings, LabSettings> {
    bool vertical = false;   // a column instead of a row
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("vertical", &CroissantSettings::vertical);
    }
};

class CroissantLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 81;
    explicit CroissantLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    bool vertical() const;
    void setVertical(bool vertical);

    void setupViews() override;
    // Half the centre photo's shorter side, and that side, truncated (0 before the first layout).
    long maxItemCorner() const override;
    long maxItemSpacing() const override;
    // The editor's canvas: the canvas ratio when its text names one, else around the row or column.
    size_rules::Result canvasSize(double width, double maxHeight) const;
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const { return canvasSize(width, maxHeight).size(); }
    // canvasRatio := viewSize's; (trunc(minWidth), trunc(minWidth / canvasRatio)).
    gfx::Size prepareWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<CroissantSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
