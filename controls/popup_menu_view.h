#pragma once
// PopupMenuView: a small drop-down menu. A blurred panel with 12-pt rounded corners and an arrow
// on top (16 pt wide, 12 pt high, centred, its tip at the middle of the top edge), listing
// PopupMenuNode rows of 50 pt in a table. A tap on a row stores its index and calls selectedBlock
// with it; with allowSelectedStatus the row at selectedIndex is drawn in the accent green.
//
// The menu does not place, show or close itself: the host creates it at its final size (a menu of
// n rows shows every row unscrolled at n x 50 + 12 pt tall), places it so the arrow points at its
// button, adds it and removes it. The outline, border, blur and table keep the geometry of
// creation for the menu's whole life, even when the host changes the frame later.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"

namespace vl {

// One row of a popup menu.
class PopupMenuNode {
public:
    std::string title;
    gfx::ImagePtr icon;                                 // may be absent; drawn at the row's right end
    gfx::Color color = gfx::Color::displayP3(1, 1, 1, 1);  // title and icon colour
    gfx::Size iconSize{20, 20};

    static std::shared_ptr<PopupMenuNode> nodeWithTitle(const std::string& title, gfx::ImagePtr icon,
                                                        const gfx::Color& color);
};
using PopupMenuNodePtr = std::shared_ptr<PopupMenuNode>;

class PopupMenuCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PopupMenuCell";

    PopupMenuCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    const PopupMenuNodePtr& node() const { return node_; }
    const std::shared_ptr<ui::Label>& cellTitleLabel() const { return cellTitleLabel_; }
    const std::shared_ptr<ui::ImageView>& cellImageView() const { return cellImageView_; }

    // Shows the node's title and icon in the node's colour.
    void configWithNode(const PopupMenuNodePtr& node);
    // YES draws the title and the icon in the accent green; NO restores the node's colour.
    void showSelectedStatus(bool selected);

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void applyColor(const gfx::Color& color);

    PopupMenuNodePtr node_;
    std::shared_ptr<ui::Label> cellTitleLabel_;
    std::shared_ptr<ui::ImageView> cellImageView_;
};

class PopupMenuView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kArrowHeight = 12;
    static constexpr double kRowHeight = 50;

    // Called after every tap on a row with the row's index. The host captures itself weakly.
    std::function<void(std::int64_t index)> selectedBlock;

    // The rows. Setting them does not reload the table: set them before the menu first shows, or
    // follow with setSelectedIndex().
    std::vector<PopupMenuNodePtr> dataSource;

    std::int64_t selectedIndex() const { return selectedIndex_; }
    // Stores the index and reloads the table.
    void setSelectedIndex(std::int64_t index);
    bool allowSelectedStatus = false;

    const ui::ViewPtr& contentView() const { return contentView_; }
    const std::shared_ptr<ui::VisualEffectView>& blurBgView() const { return blurBgView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::ShapeLayer>& maskLayer() const { return maskLayer_; }
    const std::shared_ptr<ui::ShapeLayer>& borderLayer() const { return borderLayer_; }

    // The outline of a menu of the given size: the arrow tip at (w/2, 0), the panel from y = 12 to h
    // with 12-pt rounded corners.
    static gfx::Path shapePath(gfx::Size size);

    // Table data source and delegate.
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    ui::TableViewCellPtr cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    void initView() override;
    // The table reads the rows when the menu first reaches a window, so the host may set them up to
    // then.
    void didMoveToWindow() override;

private:
    std::int64_t selectedIndex_ = 0;
    bool loadedOnScreen_ = false;
    ui::ViewPtr contentView_;
    std::shared_ptr<ui::ShapeLayer> maskLayer_;
    std::shared_ptr<ui::ShapeLayer> borderLayer_;
    std::shared_ptr<ui::VisualEffectView> blurBgView_;
    std::shared_ptr<ui::TableView> tableView_;
};

}  // namespace vl
