#pragma once
// BatchToolViewController: what the batch watermark and batch border screens share. Both keep
// their photos as LabNodes in three lists (srcSource, the committed photos; tempSource, the
// picker's live selection; dataSource, what the list shows), and both have the same top bar
// (back or close, title, clear, add, next), the same placeholder cards, the same picker sheet, the
// same bottom sheet for one tool panel at a time (lifted above the keyboard only while the
// watermark panel is open), the same watermark and ratio panels, and the same save with its
// progress sheet. A tool gives its texts and card sizes (Chrome), its picker limits, what a pick
// does, what a panel closing tears down and the renderer of one photo.
//
// Main thread only; the save renders copies of the nodes off the main thread (BatchSaver).

#include <filesystem>
#include <functional>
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
#include "platform/ui/image_view.h"
#include "toolkit/lab_node.h"

namespace vl {

class BatchToolViewController : public BaseViewController, public MainMenuViewDelegate {
public:
    static constexpr double kBottomHeaderHeight = 50;

    // What differs between the tools' top bars and placeholders.
    struct Chrome {
        std::string title;              // localisation key of the bar's title
        std::string placeholderText;    // localisation key under the cards
        double cardWidthPhone = 0.4;    // card width as a fraction of minWidth
        double cardWidthPad = 0.25;
        double cardBorderWidth = 5;
        double backCardCorner = 15;
        double frontCardCorner = 20;
        double labelGap = 30;           // from the card's bottom to the label's top
        double placeholderBottom = 40;  // placeholder height = card height + this + label height
    };

    explicit BatchToolViewController(Chrome chrome) : chrome_(std::move(chrome)) {}
    ~BatchToolViewController() override;

    // State.
    std::vector<LabNodePtr> srcSource;
    std::vector<LabNodePtr> dataSource;
    std::vector<LabNodePtr> tempSource;
    bool isAdd = false;
    bool isMark = false;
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
    std::shared_ptr<ui::View> photoSheetView;
    std::shared_ptr<PhotoPickerView> photoPickerView;
    std::shared_ptr<CutSheetView> saveSheetView;
    std::shared_ptr<ui::View> placeholderView, frontItemView, backItemView;
    std::shared_ptr<ui::Label> placeholderLabel;
    std::shared_ptr<ui::Button> placeholderButton;
    std::shared_ptr<MainMenuView> menuView;
    std::shared_ptr<ui::View> bottomContainerView, bottomBgView, bottomBodyView, bottomHeaderView;
    std::shared_ptr<ui::Button> bottomCloseButton, markMoreButton;
    std::shared_ptr<ui::Label> bottomTitleLabel;
    std::shared_ptr<RatioSettingView> ratioSettingView;
    std::shared_ptr<WatermarkSettingView> watermarkSettingView;

    // Actions.
    void addAction();
    virtual void clearAction();
    void saveAction();
    void markMoreAction();
    void pickPhotoAction();
    void ratioAction();
    void watermarkAction();
    void bottomDoneAction();
    // The progress sheet's share button: the last save's photos in the share sheet.
    void shareAction();
    virtual void deleteNode(std::int64_t nid);
    // The picker's selection, as it reports it, and its closing.
    virtual void pickerSelected(const std::vector<MediaItem>& items);
    virtual void pickerClosed();
    // The ratio panel's report.
    virtual void ratioChanged(std::int64_t index, bool changed, double ratio) = 0;

    // Opens the bottom sheet (building it on first use) for a panel body `bodyHeight` high.
    void initBottomViewWithHeight(double bodyHeight);
    void updateBottomViewPosition();
    void keyboardWillHide();
    double bottomContainerHeight() const { return bottomContainerView ? bottomContainerView->bounds().height() : 0; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

protected:
    const Chrome& chrome() const { return chrome_; }

    // The tool's own parts.
    virtual void setupViews() = 0;
    virtual void setupTabView() = 0;
    virtual void reloadList() = 0;
    // The picker's limits for the current mode (isAdd, isMark, the tool's own flags).
    virtual void configurePicker(PhotoPickerView& picker) = 0;
    // A new node for the `index`th item of one selection.
    virtual LabNodePtr newNode(const MediaItem& item, std::size_t index) const = 0;
    // After a watermark edit reached every photo: the visible cells follow.
    virtual void afterWatermarkEdit() = 0;
    // A pick in a mode of the tool's own (not the watermark picture): true when it was handled.
    virtual bool pickerSelectedOther(const std::vector<MediaItem>&) { return false; }
    // After the picker sheet has gone, before the mode flags are cleared.
    virtual void pickerSheetRemoved() {}
    // Panels of the tool's own, removed when the sheet closes or another panel opens.
    virtual void tearDownPanels() {}
    // A copy of one photo's node for the save's worker.
    virtual LabNodePtr copyForSave(const LabNode& node) const;
    virtual BatchRenderer renderer() const = 0;
    // The bytes one photo holds while its renderer runs (empty: the saver's own estimate).
    virtual BatchEstimate byteEstimate() const { return {}; }

    void initNavigationView();
    void initPlaceholderView();
    void layoutNavigationView();
    void layoutPickerSheet();
    void updateListState();
    // The watermark panel's shared rule: re-renders the batch watermark (unless it is the user's
    // picture) and gives every photo the new picture.
    void renderWatermark();
    void forEachPhotoWatermark(const std::function<void(WatermarkNode&)>& apply);
    // Copies the batch watermark into a photo's watermark.
    void copyBatchWatermark(WatermarkNode& w) const;
    // Removes the ratio and watermark panels (storing the watermark settings) and the tool's own.
    void tearDownAllPanels();

private:
    Chrome chrome_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace vl
