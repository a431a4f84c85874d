#pragma once
// DualLabView: the two shots of the dual-camera mode (shot types 1 and 2). Type 1 shows the back
// camera's shot large with the front camera's inset in it (secondRatio of its size, by default in
// its top-right corner 15 points in); type 2 (any other value) shows them side by side. Slot 0 is
// the back camera's shot; slot order is drawing order, so the inset lies above.
//
// No catalogue entry: the editor builds it for lab type 10 through makeShotTemplate.

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace vl {

struct DualLabSettings : LabSettingsModel<DualLabSettings, LabSettings> {
    std::int64_t type = 1;          // 1 inset, other values side by side
    double secondRatio = 0.3;       // the inset's size over the large photo's
    double secondCenterX = 0;       // the inset's centre, fractions of the large photo from its
    double secondCenterY = 0;       // top-left corner; (0, 0): the default place
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("type", &DualLabSettings::type);
        visit("secondRatio", &DualLabSettings::secondRatio);
        visit("secondCenterX", &DualLabSettings::secondCenterX);
        visit("secondCenterY", &DualLabSettings::secondCenterY);
    }
};

class DualLabView : public LabSlotTemplate {
public:
    explicit DualLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::int64_t type() const;
    void setType(std::int64_t type);
    double secondRatio() const;
    void setSecondRatio(double ratio);

    void setupViews() override;
    // The inset gets the radius times secondRatio until the next layout gives it the full one.
    void setItemCorner(std::int64_t corner) override;

    // The editor's canvas size for its width, capped at maxHeight.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<DualLabSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plainRounded(); }
};

}  // namespace vl
