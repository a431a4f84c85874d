#pragma once
// The controls the text panels are built from that other parts of the application provide: the
// segmented control, the recent colour thumbs and the full colour strip. The panels name them only
// through the three aliases below and the two helpers after them.
//
// Until those controls join the build, the aliases name small stand-ins with the same operations
// (the subset the panels use), laid out on the same geometry: equal segments that report a tap on
// another segment at once; a one-row strip of swatches, 5 pt apart, then the "more" cell, with the
// recent-list rules of the thumbs; columns of 40 pt swatches, 10 pt apart, for the full strip.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "panels/text_panel_types.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace vl {

// --- Stand-ins --------------------------------------------------------------------------------------

class PanelSegmentsStandIn : public ui::View {
public:
    using Item = std::variant<std::string, gfx::ImagePtr>;
    static std::shared_ptr<PanelSegmentsStandIn> initWithItems(std::vector<Item> items);
    explicit PanelSegmentsStandIn(std::vector<Item> items) : items_(std::move(items)) {}

    std::function<void(std::int64_t index)> valueChangedBlock;
    std::int64_t selectedSegmentIndex() const { return selectedSegmentIndex_; }
    void setSelectedSegmentIndex(std::int64_t index);
    const std::vector<std::shared_ptr<ui::Button>>& itemViewArray() const { return buttons_; }
    const std::vector<Item>& items() const { return items_; }

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void tapSegment(std::int64_t index);
    std::vector<Item> items_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::shared_ptr<ui::View> mark_;
    std::int64_t selectedSegmentIndex_ = 0;
};

class PanelThumbsStandIn : public ui::View {
public:
    using ThumbColorHandler = std::function<void(const std::optional<ColorValue>& colors, bool more)>;
    explicit PanelThumbsStandIn(bool allowClear = false, bool forWatermark = false) : allowClear_(allowClear) {
        (void)forWatermark;
    }

    ThumbColorHandler selectedBlock;
    std::vector<ColorValue> dataSource;
    long maxCount() const { return maxCount_; }
    const std::vector<ColorValue>& colorArray() const { return colorArray_; }
    const std::optional<ColorValue>& selectedColorArray() const { return selectedColorArray_; }
    bool showGradient() const { return showGradient_; }
    void setShowGradient(bool show);
    void replaceWithColors(const ColorValue& colors, long index = 0);
    long moreItemIndex() const { return long(dataSource.size()); }
    // Redraws the swatches from dataSource.
    void reloadData();

protected:
    void initView() override;

private:
    bool allowClear_ = false;
    bool showGradient_ = false;
    long maxCount_ = 5;
    double side_ = 35;
    std::vector<ColorValue> colorArray_;
    std::vector<ColorValue> gradientArray_;
    std::optional<ColorValue> selectedColorArray_;
    std::vector<std::shared_ptr<ui::View>> cells_;
};

class PanelColorStripStandIn : public ui::View {
public:
    using ColorSelectionHandler = std::function<void(const ColorValue& colors, long index)>;
    ~PanelColorStripStandIn() override;

    std::vector<ColorValue> dataSource;
    ColorSelectionHandler selectedBlock;
    std::function<void()> deallocBlock;
    bool showGradient() const { return showGradient_; }
    void setShowGradient(bool show);
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void rebuild();
    bool showGradient_ = false;
    std::shared_ptr<ui::ScrollView> scrollView_;
};

// --- What the panels use ---------------------------------------------------------------------------

using TextSegmentedControl = PanelSegmentsStandIn;
using TextColorThumbs = PanelThumbsStandIn;
using TextColorStrip = PanelColorStripStandIn;

// Replaces the thumbs' shown list by a stored one and redraws it.
inline void showStoredColors(TextColorThumbs& thumbs, const ColorValueList& list) {
    thumbs.dataSource = list;
    thumbs.reloadData();
}
// The frame of the thumbs' item `index` (the "more" cell at moreItemIndex()) in the thumbs' space.
gfx::Rect thumbItemFrame(const TextColorThumbs& thumbs, long index);

}  // namespace vl
