#pragma once
// AddWatermarkViewController: the batch watermark tool. The user adds photos through the picker,
// chooses one watermark for all of them in the watermark panel, optionally one crop ratio, adjusts
// each photo's crop in its cell and saves every photo, at full size with its own shot data, as a new
// library photo. The batch watermark (watermarkNode) starts from the stored watermark settings, is
// copied into every photo added and pushed into every photo on each edit; closing the watermark
// panel stores it.
//
// Main thread only; the save renders copies of the nodes off the main thread (BatchSaver).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/main_menu_view.h"
#include "controls/ratio_setting_view.h"
#include "marks/batch_saver.h"
#include "marks/watermark_setting_view.h"
#include "panels/cut_sheet_view.h"
#include "picker/photo_picker_view.h"
#include "platform/base/notification_center.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "toolkit/lab_node.h"

namespace vl {

class AddWatermarkViewController : public BaseViewController,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegateFlowLayout,
                                   public MainMenuViewDelegate {
public:
    static constexpr std::int64_t kRatioItemType = 7;
    static constexpr std::int64_t kWatermarkItemType = 18;
    static constexpr double kBottomHeaderHeight = 50;

    ~AddWatermarkViewController() override;

    // State.
    std::vector<LabNodePtr> srcSource;
    std::vector<LabNodePtr> dataSource;
    std::vector<LabNodePtr> tempSource;
    bool isAdd = false;
    bool isMark = false;
    std::int64_t editingNodeId = 0;
    double itemRatio = -1;
    std::vector<std::string> ratioArray;
    std::int64_t ratioIndex = 0;
    double keyboardHeight = 0;
    WatermarkNodePtr watermarkNode;
    BatchSaveResult lastResult;
    // The files of the last save's new photos, for the share sheet (read only when an action needs them).
    std::vector<std::filesystem::path> exportFiles;

    // Views.
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> menuButton;
    std::shared_ptr<CustomBlurButton> backButton, closeButton;
    std::shared_ptr<GradientBgButton> nextButton;
    std::shared_ptr<ui::Button> addButton, clearButton;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<ui::View> photoSheetView;
    std::shared_ptr<PhotoPickerView> photoPickerView;
    std::shared_ptr<CutSheetView> saveSheetView;
    std::shared_ptr<ui::View> placeholderView, frontItemView, backItemView;
    std::shared_ptr<ui::ImageView> watermarkView;
    std::shared_ptr<ui::Label> placeholderLabel;
    std::shared_ptr<ui::Button> placeholderButton;
    std::shared_ptr<ui::View> tabView;
    std::shared_ptr<ui::VisualEffectView> tabBlurView;
    std::shared_ptr<MainMenuView> menuView;
    MenuItemPtr ratioItem, watermarkItem;
    std::shared_ptr<ui::View> bottomContainerView, bottomBgView, bottomBodyView, bottomHeaderView;
    std::shared_ptr<ui::Button> bottomCloseButton, markMoreButton;
    std::shared_ptr<ui::Label> bottomTitleLabel;
    std::shared_ptr<RatioSettingView> ratioSettingView;
    std::shared_ptr<WatermarkSettingView> watermarkSettingView;

    // Actions.
    void addAction();
    void clearAction();
    void saveAction();
    void markMoreAction();
    void pickPhotoAction();
    void ratioAction();
    void watermarkAction();
    void bottomDoneAction();
    // The progress sheet's share button: the last save's photos in the share sheet.
    void shareAction();
    LabNodePtr nodeWithId(std::int64_t nid) const;
    void deleteNode(std::int64_t nid);
    void reloadCellWatermarks();
    // The picker's selection, as it reports it.
    void pickerSelected(const std::vector<MediaItem>& items);
    void pickerClosed();
    // The ratio panel's report.
    void ratioChanged(std::int64_t index, bool changed, double ratio);
    // The item size of the list for the current width and ratio.
    gfx::Size itemSize();
    double bottomContainerHeight() const { return bottomContainerView ? bottomContainerView->bounds().height() : 0; }

    // ui::CollectionViewDataSource / delegate
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& ip) override;
    // MainMenuViewDelegate
    void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void loadWatermark();
    void initNavigationView();
    void initPlaceholderView();
    void initContentView();
    void initTabView();
    void setupViews();
    void setupTabView();
    void updateListState();
    void initBottomViewWithHeight(double bodyHeight);
    void updateBottomViewPosition();
    void keyboardWillHide();
    // Renders the batch watermark (unless it is the user's picture) and gives every photo `apply`.
    void renderWatermark();
    void forEachPhotoWatermark(const std::function<void(WatermarkNode&)>& apply);
    void afterWatermarkEdit();
    LabNodePtr newNode(const MediaItem& item, std::size_t index) const;

    std::vector<base::ObserverToken> observers_;
};

}  // namespace vl
