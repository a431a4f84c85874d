#pragma once
// FourCollageView (lab type 58): four photos in a pinwheel on a 4:3 canvas, split by four
// fences. f0 and f3 place the upper and lower halves of the vertical divider (fractions of the
// width), f1 and f2 the left and right halves of the horizontal one (fractions of the height).
// Dragging a vertical fence straightens the horizontal divider and the other way round, so at most
// one divider is staggered. A fence stops where a slot beside it would fall below 20 points;
// every photo is cropped to its slot's current shape.

#include <array>
#include <memory>
#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace ui {
class View;
}

namespace vl {

struct FourCollageSettings : LabSettingsModel<FourCollageSettings, LabSettings> {
    // Stored as doubles, read back in single precision.
    double fence0 = double(0.55f), fence1 = 0.5, fence2 = 0.5, fence3 = double(0.45f);
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("fence0", &FourCollageSettings::fence0);
        visit("fence1", &FourCollageSettings::fence1);
        visit("fence2", &FourCollageSettings::fence2);
        visit("fence3", &FourCollageSettings::fence3);
    }
};

class FourCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 58;
    explicit FourCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::vector<std::shared_ptr<ui::View>> fenceViewArray;   // F0 to F3
    // f0 to f3 as the layout reads them (single precision).
    std::array<double, 4> fenceRatios() const;

    void setupViews() override;
    void showTutorial() override;
    // The editor's canvas size: width / canvasRatio, capped at maxHeight.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    gfx::Size prepareWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<FourCollageSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override;

private:
    void setupFenceView();
    void fenceDragged(ui::View& fence, ui::GestureRecognizer& gesture);
};

}  // namespace vl
