#pragma once
// GroupOvalCollageView: overlapping circles in a row (layout 0) or a column (layout 1), each the
// next one's diameter x offsetRatio further on, up to nine photos; the canvas grows with them. It
// has no catalogue number: the catalogue builds it as a thumbnail with two demo photos, an
// editable one starts with the "Choose Photos" card drawn as three circles.
//
// Export: the shorter side gets the requested width; each photo is cut to a circle, an empty slot
// shows its tint; no shot metadata is passed on.

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"

namespace ui {
class Layer;
}

namespace vl {

class GroupOvalCollageView : public LabSlotTemplate {
public:
    GroupOvalCollageView(long layout, bool thumb) : LabSlotTemplate(thumb), layout(layout) {}

    long layout = 0;
    double offsetRatio = 0.75;
    std::int64_t itemBorderWidth = 2;

    // The class's factory (it has no catalogue number).
    static std::shared_ptr<GroupOvalCollageView> make(long layout, bool thumb);
    static constexpr const char* kClassName = "GroupOvalCollageView";
    // Registers the factory by class name (no catalogue entry).
    static void registerLabs();

    // Slot views again from the nodes that hold a photo.
    void reloadData() override;
    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    gfx::Size prepareWithMinWidth(double minWidth) override;

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override;

private:
    std::vector<std::shared_ptr<ui::Layer>> placeholderCircles_;
};

}  // namespace vl
