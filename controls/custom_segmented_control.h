#pragma once
// CustomSegmentedControl: a capsule of equal segments, each a title or an icon, with an accent-green
// capsule marking the chosen one. A tap on a neighbour of the chosen segment slides the mark over
// 0.2 s; any other change jumps it. The colour kinds, gradient directions, font filters, device
// families and widget sizes of the tool panels choose with it.
//
//     auto control = CustomSegmentedControl::initWithItems({std::string("Small"), std::string("Large")});
//     control->setFrame({20, 100, 200, 30});
//     control->valueChangedBlock = [weak](std::int64_t index) { ... };   // -1: cleared
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "controls/p_icon_button.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/view.h"

namespace vl {

class CustomSegmentedControl : public ui::View {
public:
    // A segment: its title, or its icon.
    using Item = std::variant<std::string, gfx::ImagePtr>;

    // A control of the items, 35 points wide per item and 30 high; the host sets its own frame.
    static std::shared_ptr<CustomSegmentedControl> initWithItems(std::vector<Item> items);

    // Tapping the chosen segment clears the choice (the block hears -1).
    bool allowDeselect = false;
    // Called when a tap changes the choice; after the mark's slide when it slides.
    std::function<void(std::int64_t index)> valueChangedBlock;

    // The thin dark blur behind the segments; hidden until a host shows it.
    const std::shared_ptr<ui::VisualEffectView>& bgBlurView() const { return bgBlurView_; }
    const std::shared_ptr<ui::View>& selectedView() const { return selectedView_; }
    const std::vector<std::shared_ptr<PIconButton>>& itemViewArray() const { return itemViewArray_; }
    const std::vector<Item>& items() const { return items_; }

    std::int64_t selectedSegmentIndex() const { return selectedSegmentIndex_; }
    // Chooses a segment without calling the block; -1 clears the choice.
    void setSelectedSegmentIndex(std::int64_t index);

    const gfx::Font& itemFont() const { return itemFont_; }
    void setItemFont(const gfx::Font& font);

    bool enabled() const { return enabled_; }
    // Taps count only while enabled; a disabled control shows at half opacity.
    void setEnabled(bool enabled);

    // One segment's size, from the last layout pass.
    double itemWidth() const { return itemWidth_; }
    double itemHeight() const { return itemHeight_; }
    // The side of the segment icons: 20 when the control is 34 points or less in either side, else 24.
    double iconSide() const;

    explicit CustomSegmentedControl(std::vector<Item> items) : items_(std::move(items)) {}

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void tapSegment(std::int64_t index);
    gfx::Point markCenter(std::int64_t index) const;

    std::vector<Item> items_;
    std::shared_ptr<ui::VisualEffectView> bgBlurView_;
    std::shared_ptr<ui::View> selectedView_;
    std::vector<std::shared_ptr<PIconButton>> itemViewArray_;
    std::int64_t selectedSegmentIndex_ = 0;
    gfx::Font itemFont_ = gfx::Font::systemFont(14, gfx::Font::Weight::Medium);
    bool enabled_ = true;
    double itemWidth_ = 0;
    double itemHeight_ = 0;
};

}  // namespace vl
