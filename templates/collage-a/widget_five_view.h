#pragma once
// WidgetFiveView (lab type 59): five photos on a 2.1 : 1 canvas, the shape of a medium widget, with
// no gaps, margins or corners: a large slot half the canvas wide and four small slots a quarter
// wide and half high, in three styles (0 the large slot left, 1 in the middle, 2 right). Empty
// slots show tints in a checkerboard on screen.
//
// The fence views exist (with the shared fence gesture) but are never framed: they keep a zero
// size and take no touches, so the slot widths stay at 0.5, 0.25 and 0.25 of the canvas.

#include <memory>
#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace ui {
class View;
}

namespace vl {

struct WidgetFiveSettings : LabSettingsModel<WidgetFiveSettings, LabSettings> {
    std::int64_t style = 0;
    // The widths of the large slot and of the two small columns, fractions of the canvas width
    // (single-precision numbers).
    double fence0 = double(0.5f), fence1 = double(0.25f), fence2 = double(0.25f);
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("style", &WidgetFiveSettings::style);
        visit("fence0", &WidgetFiveSettings::fence0);
        visit("fence1", &WidgetFiveSettings::fence1);
        visit("fence2", &WidgetFiveSettings::fence2);
    }
};

class WidgetFiveView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 59;
    explicit WidgetFiveView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::vector<std::shared_ptr<ui::View>> fenceViewArray;   // never framed

    std::int64_t style() const;
    void setStyle(std::int64_t style);

    void setupViews() override;
    // Outside a thumbnail (and with pictures loading) every laid-out slot re-crops its node to its shape.
    void reloadData() override;
    // The editor's canvas size: width / canvasRatio, capped at maxHeight.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;
    // The shorter side is minWidth, whole pixels.
    gfx::Size prepareWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<WidgetFiveSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
