#pragma once
// GridTypeView: the horizontal strip of layout choices in the Grid editor's Layout panel: ten
// cells, one per GridType (0 horizontal strip, 1 vertical strip, 2 to 9 waterfall columns), each
// with a title and a drawn picture of the layout; the current choice is green. A tap on another
// choice reports it through gridTypeBlock; a tap on the current one does nothing. GridTypeCell is
// its cell.
//
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "grid/grid_canvas_layout.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/view.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace vl {

using GridTypeHandler = std::function<void(GridType type)>;

class GridTypeCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "GridTypeCell";
    static constexpr double kTitleHeight = 30;

    GridType type = 0;
    gfx::ImagePtr typeImage;   // the layout picture tinted with itemColor
    gfx::Color itemColor = gfx::Color::displayP3(1, 1, 1, 1);
    std::shared_ptr<ui::Label> cellTypeLabel;
    std::shared_ptr<ui::ImageView> cellImageView;

    // The highlight colour of the current choice.
    static gfx::Color selectedColor();

    void configWithType(GridType t);
    void showSelectedStatus(bool selected);
    bool showsSelectedStatus() const { return selected_; }
    // The white picture of this cell's layout, at the main screen's scale.
    gfx::ImagePtr gridTypeImage() const;

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    void centreImageView();
    bool selected_ = false;
};

// The picture of one layout: a rounded white outline with white bars (see the .cpp), at `scale`.
gfx::ImagePtr gridTypePicture(GridType type, double scale);
// The item width of a choice in the strip: max(80, u × t), u = 30 below 6 columns, else 25.
double gridTypeItemWidth(GridType type);

class GridTypeView : public ui::View,
                     public ui::CollectionViewDataSource,
                     public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr double kSideInset = 30;
    static constexpr double kSpacing = 30;

    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::vector<GridType> dataSource;   // 0, then 1 to 9
    GridTypeHandler gridTypeBlock;

    GridType selectedType() const { return selectedType_; }
    // Stores the choice and reloads the strip.
    void setSelectedType(GridType type);
    void setGridTypeBlock(GridTypeHandler block) { gridTypeBlock = std::move(block); }

    void layoutSubviews() override;

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void willDisplayCell(ui::CollectionView& cv, ui::CollectionViewCell& cell, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& ip) override;

protected:
    void initView() override;

private:
    GridType selectedType_ = 0;
};

using GridTypeViewPtr = std::shared_ptr<GridTypeView>;

}  // namespace vl
