#pragma once
// HamburgurLabView (lab type 78): four photos stacked like a sandwich: a full-width strip on top,
// two half-width photos side by side in the middle (slots 1 and 2), a full-width strip below.
// `horizontal` turns it sideways: full-height strips left and right, the middle pair stacked in
// the centre column. Item ratio 2:1 at first, canvas ratio "Auto".

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

struct HamburgurSettings : LabSettingsModel<HamburgurSettings, LabSettings> {
    bool horizontal = false;   // sideways: three columns
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("horizontal", &HamburgurSettings::horizontal);
    }
};

class HamburgurLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 78;
    explicit HamburgurLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    bool horizontal() const;
    void setHorizontal(bool horizontal);
    // The editor's Layout entry: the other arrangement; the slot ratios stay as they are.
    void switchLayout() { setHorizontal(!horizontal()); }

    void setupViews() override;
    // The editor's canvas: the canvas ratio when its text names one, else three strips in a
    // column (stacked) or three in a row (horizontal).
    static size_rules::Result canvasSize(const size_rules::Input& in, bool horizontal);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<HamburgurSettings>(); }
    // The middle pair takes twice the ratio sideways, half of it stacked.
    double slotRatioForItemRatio(long index, double ratio) const override;
};

}  // namespace vl
