#pragma once
// LoveNineLabView (lab type 96): nine photos laid out as a heart around a large square centre
// photo (slot 0), each framed by a stroke of the user's width and colour. Every slot view sits
// alone inside a border view of its own that carries the stroke on screen; the export wraps each
// photo in the same stroke. Slot 1 is under the centre, 2 and 3 the top lobes, 4 and 5 the sides,
// 6 and 7 below them, 8 the tip. The canvas is "Auto" (around the heart), a ratio or the paper.

#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/view.h"

namespace vl {

struct LoveNineSettings : LabSettingsModel<LoveNineSettings, LabSettings> {
    std::vector<double> ratioArray;   // the slots' first ratios, slot order
    std::int64_t itemBorderWidth = 0;  // points
    gfx::Color itemBorderColor = gfx::Color::displayP3(1, 1, 1, 1);
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("ratioArray", &LoveNineSettings::ratioArray);
        visit("itemBorderWidth", &LoveNineSettings::itemBorderWidth);
        visit("itemBorderColor", &LoveNineSettings::itemBorderColor);
    }
};

class LoveNineLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 96;
    // [1, 16/9, 1, 1, 4/3, 4/3, 1, 1, 1] in single precision.
    static std::vector<double> defaultRatios();
    explicit LoveNineLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::vector<ui::ViewPtr> borderViewArray;   // slot order; each holds its slot view

    const std::vector<double>& ratioArray() const;
    std::int64_t itemBorderWidth() const;
    const gfx::Color& itemBorderColor() const;
    // The stroke of every border view; nothing is laid out again.
    void setItemBorderWidth(std::int64_t width);
    void setItemBorderColor(const gfx::Color& color);

    void setupViews() override;
    LabThumbGeometry thumbGeometry() const override;
    // The editor's canvas: the canvas ratio for a chosen ratio or the paper, else around the heart.
    static size_rules::Result canvasSize(const size_rules::Input& in, const std::vector<double>& ratios);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<LoveNineSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override;
};

}  // namespace vl
