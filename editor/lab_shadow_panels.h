#pragma once
// LabShadowPanels: the drop-shadow tool (colour, radius, opacity and offset of the shadow the
// template casts, mirrored into the border tool's slot model), the mirror's shade (where the
// mirrored copy fades out, template hooks) and the half filter (the filter of the sliding copy,
// template hooks) in the editor's bottom panel. Values go into the template at once.
//
// Main thread only.

#include <memory>
#include <string>

#include "editor/lab_tool_panel.h"

namespace ui {
class Label;
}

namespace vl {

class CustomSliderView;
class GradientSliderView;
class PhotoFilterView;

class LabShadowPanels : public LabToolPanel {
public:
    static std::shared_ptr<LabShadowPanels> projectionAction(const std::shared_ptr<LaboratoryViewController>& e);
    static std::shared_ptr<LabShadowPanels> shadowAction(const std::shared_ptr<LaboratoryViewController>& e);
    static std::shared_ptr<LabShadowPanels> filterAction(const std::shared_ptr<LaboratoryViewController>& e);

    // The tips while a slider moves.
    static std::string radiusTip(std::int64_t radius);
    static std::string opacityTip(double opacity);
    static std::string offsetTip(std::int64_t x, std::int64_t y);

    // The drop-shadow writes (also reached by tests).
    void colorChosen(const gfx::Color& color);
    void radiusChanged(double v);
    void opacityChanged(double v);
    void offsetChanged(bool x, double v);

    const std::shared_ptr<CustomSliderView>& radiusSlider() const { return radiusSlider_; }
    const std::shared_ptr<CustomSliderView>& opacitySlider() const { return opacitySlider_; }
    const std::shared_ptr<CustomSliderView>& xSlider() const { return xSlider_; }
    const std::shared_ptr<CustomSliderView>& ySlider() const { return ySlider_; }
    const std::shared_ptr<GradientSliderView>& gradientSlider() const { return gradientSlider_; }
    const std::shared_ptr<PhotoFilterView>& photoFilterView() const { return photoFilterView_; }

    void close(LaboratoryViewController& editor) override;

private:
    using LabToolPanel::LabToolPanel;
    void openProjection();
    bool openShade();
    bool openFilter();

    std::shared_ptr<ui::Label> radiusLabel_, opacityLabel_, offsetLabel_;
    std::shared_ptr<CustomSliderView> radiusSlider_, opacitySlider_, xSlider_, ySlider_;
    std::shared_ptr<GradientSliderView> gradientSlider_;
    std::shared_ptr<PhotoFilterView> photoFilterView_;
};

}  // namespace vl
