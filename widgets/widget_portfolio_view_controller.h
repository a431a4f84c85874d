#pragma once
// The widget portfolio: the stored widgets of the three sizes, one page each (Small, Medium,
// Large), switched by a segmented control or by swiping. A page lists its entries with their first
// picture and name and a delete button; an empty page shows a sketch of a home screen with the
// widget's place outlined and a caption naming the size. Tapping an entry reopens it in the widget
// editor. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "widgets/widget_data_manager.h"

namespace vl {

class CustomBlurButton;
class CustomSegmentedControl;
class PIconButton;

// The sketch of an empty page: an outlined home screen with the widget and app icons.
class WidgetPlaceholderView : public ui::View {
public:
    WidgetType type() const { return type_; }
    void setType(WidgetType type);
    std::shared_ptr<ui::View> containerView;
    std::vector<std::shared_ptr<ui::View>> viewArray;   // the widget first, then eight icons

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    WidgetType type_ = 1;
};

class WidgetListCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "WidgetListCell";
    WidgetModelPtr model;
    std::function<void(WidgetListCell& cell)> deleteBlock;
    std::shared_ptr<ui::View> cellContainerView;
    std::shared_ptr<ui::ImageView> cellImageView;
    std::shared_ptr<ui::Label> cellTitleLabel;
    std::shared_ptr<PIconButton> cellDeleteButton;

    // Shows the entry: its name, and its first picture read on a worker.
    void configWithModel(const WidgetModelPtr& model);
    void layoutSubviews() override;

protected:
    void initView() override;
};

class WidgetListViewController : public BaseViewController,
                                 public ui::CollectionViewDataSource,
                                 public ui::CollectionViewDelegateFlowLayout {
public:
    explicit WidgetListViewController(WidgetType type = 1);

    WidgetType type = 1;
    std::shared_ptr<WidgetDataManager> dataManager;
    std::function<void(const WidgetModelPtr& model)> editBlock;
    double paddingTop = 0, paddingBottom = 0;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<WidgetPlaceholderView> placeholderView;   // only while the page is empty
    std::shared_ptr<ui::Button> makeButton;

    void loadData();
    void resetFrame(const gfx::Rect& frame);
    // The grid's item size for a page `width` wide.
    gfx::Size itemSize(double width) const;
    void deleteModel(const WidgetModelPtr& model);

    void viewDidLoad() override;
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                              long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& cv,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;

private:
    void showPlaceholder();
};

class WidgetPortfolisViewController : public BaseViewController, public ui::ScrollViewDelegate {
public:
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<CustomBlurButton> backButton;
    std::shared_ptr<CustomSegmentedControl> topTabView;
    std::shared_ptr<ui::ScrollView> contentScrollView;
    std::shared_ptr<WidgetListViewController> smallListVC, mediumListVC, largeListVC;
    long selectedPage = 0;
    bool userDragging = false;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void selectPage(long page);
    void editModel(const WidgetModelPtr& model);
    // The page of a widget type (1 and 4 small, 2 and 5 medium, others large).
    std::shared_ptr<WidgetListViewController> pageForType(WidgetType type) const;

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
};

}  // namespace vl
