#pragma once
// ThreeCollageView (lab type 22): one large photo and two small ones split by two fences, in four
// styles: 0 the large slot left of a column of two, 1 above a row of two, 2 right of a column of
// two, 3 below a row of two. The large slot keeps its photo's crop ratio and the small ones the
// item ratio; unless a canvas ratio is chosen the canvas takes the height the style needs.
//
// Fences: one lies on the edge between the large slot and the pair, the other on the edge between
// the two small slots. Their ratios (fractions of the canvas width or height) start at the
// layout's gaps and return there whenever the layout itself changes (style, spacing, paddings,
// ratios or size). Dragging a fence moves its edge, re-crops the slots beside it to their new
// shapes and stops where a slot would fall below 20 points.

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace ui {
class View;
}

namespace vl {

struct ThreeCollageSettings : LabSettingsModel<ThreeCollageSettings, LabSettings> {
    std::int64_t style = 0;
    double firstFenceRatio = 0.5;
    double secondFenceRatio = 0.5;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("style", &ThreeCollageSettings::style);
        visit("firstFenceRatio", &ThreeCollageSettings::firstFenceRatio);
        visit("secondFenceRatio", &ThreeCollageSettings::secondFenceRatio);
    }
};

class ThreeCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 22;
    explicit ThreeCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::shared_ptr<ui::View> firstFenceView, secondFenceView;

    std::int64_t style() const;
    void setStyle(std::int64_t style);
    double firstFenceRatio() const;
    double secondFenceRatio() const;

    // The slot rectangles of the style's formula for a canvas size (fences at the gaps).
    std::vector<gfx::Rect> formulaFrames(gfx::Size size) const;
    // The height the style needs for a canvas width.
    double automaticHeight(double width) const;
    // The editor's canvas size for its width, capped at maxHeight (the width then narrows so that
    // the arrangement fits).
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    void setupViews() override;
    // Every node is cropped to the ratio, whatever allowItemRatio says.
    void setItemRatio(double ratio) override;
    void showTutorial() override;
    LabThumbGeometry thumbGeometry() const override;

    gfx::Size prepareWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ThreeCollageSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override;

private:
    struct Formula {
        double X = 0, Y = 0, A = 0, B = 0, v = 0, w = 0, t = 0;
    };
    Formula formula(gfx::Size size) const;
    double largeRatio() const;         // g: the large slot's crop ratio as the user chose it
    std::size_t largeIndex() const;    // 0 for styles 0 and 1, 2 for 2 and 3
    void setupItemView();
    void setupFenceView();
    void fenceDragged(ui::View& fence, ui::GestureRecognizer& gesture);

    std::vector<gfx::Rect> lastFormula_;
    std::int64_t lastStyle_ = -1;
    double largeRatio_ = 0;       // the user's ratio of the large slot
    double croppedLarge_ = 0;     // the ratio the fences last cropped it to
};

}  // namespace vl
