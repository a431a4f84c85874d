#pragma once
// ShotFourView: the four shots of the sequence mode (shot type 3, one column) and the four-shot
// mode (shot type 4, a 2 x 2 grid). Under a capped height both arrangements shrink to fit and are
// centred; otherwise they fill the padded width and are centred vertically. Any other type is a
// 2 x 2 grid at the top-left paddings.
//
// No catalogue entry: the editor builds it for lab type 10 through makeShotTemplate.

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace vl {

struct ShotFourSettings : LabSettingsModel<ShotFourSettings, LabSettings> {
    std::int64_t type = 0;   // 3 one column, 4 a fitted grid, other values an unfitted grid
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("type", &ShotFourSettings::type);
    }
};

class ShotFourView : public LabSlotTemplate {
public:
    explicit ShotFourView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::int64_t type() const;
    void setType(std::int64_t type);

    void setupViews() override;
    // The editor's canvas size for its width, capped at maxHeight (one column for type 3).
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ShotFourSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plainRounded(); }
};

}  // namespace vl
