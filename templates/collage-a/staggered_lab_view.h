#pragma once
// StaggeredLabView (lab type 80): six photos in three rows of two, each row one single-unit photo
// and one double-width photo, the wide one alternating sides (slots 1, 2 and 5 are wide).
// `horizontal` turns it into three columns of two with alternating double-height photos. Square
// units at first; the canvas ratio always follows the layout. Exported by the plain grey renderer.

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

struct StaggeredSettings : LabSettingsModel<StaggeredSettings, LabSettings> {
    bool horizontal = false;   // columns instead of rows
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("horizontal", &StaggeredSettings::horizontal);
    }
};

class StaggeredLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 80;
    static constexpr std::size_t kSlotCount = 6;
    explicit StaggeredLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // Slot i is the odd-shaped one of its pair when i + trunc(i / 2) is odd.
    static bool wide(std::size_t index) { return (index + index / 2) % 2 == 1; }

    bool horizontal() const;
    void setHorizontal(bool horizontal);
    // The editor's Layout entry: the wide slots take the ratio of the other arrangement first.
    void switchLayout();

    // Off a thumbnail, with images loading: every slot view is made anew (with the slot views'
    // own tint), one per slot node; the next setupViews places and binds them.
    void reloadData() override;
    void setupViews() override;
    // The editor's canvas, always from the layout (no canvas-ratio case); capped at the width and
    // the height available.
    static size_rules::Result canvasSize(const size_rules::Input& in, bool horizontal, std::size_t slotCount);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<StaggeredSettings>(); }
    // Wide slots: twice the ratio in rows, half of it in columns.
    double slotRatioForItemRatio(long index, double ratio) const override;
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::plainGrey(); }
};

}  // namespace vl
