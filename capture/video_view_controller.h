#pragma once
// VideoViewController: "Video screenshot" (catalogue entry 5). The user picks one library video; the
// screen takes still frames from it at a fixed interval over a time range and shows them in a grid,
// where frames are selected.
//
// Extractions carry a generation: a new one cancels the one running and drops its answers, and the
// frame list and the selection are emptied together (the selection is a new list). Leaving the
// screen (or closeAll) cancels the running extraction; coming back extracts again.
//
// The review and output (video_view_controller_output.cpp): a tapped frame enlarged with its size
// and a save button; the action sheet (Select All or Deselect All, and with the more button Save and
// Stitch); saving frames as new library assets; the stitch hand-off of the very selection list.
//
// Main thread only; frames are generated on the high-priority global queue and join the list on
// the main queue.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "app/shell/feature_screens.h"
#include "picker/picked_media.h"
#include "platform/base/notification_center.h"
#include "platform/media/image_generator.h"
#include "platform/media/video_asset.h"
#include "platform/photos/asset.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace vl {

class CustomBlurButton;
class PhotoPickerView;
class VideoOptionView;
class VideoPreviewView;

class VideoViewController : public BaseViewController,
                            public ClosableScreen,
                            public SidebarScreen,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegateFlowLayout {
public:
    enum RequestStatus : long { kIdle = 0, kRunning = 1, kDone = 2, kFailed = 3 };

    // --- State ---------------------------------------------------------------------------------
    const photos::Asset& asset() const { return asset_; }
    const std::shared_ptr<const media::VideoAsset>& videoAsset() const { return videoAsset_; }
    const std::vector<gfx::ImagePtr>& imageArray() const { return imageArray_; }
    // The selected frames, in the order they were selected; a new list with every new extraction.
    const PickedMediaListPtr& selectedArray() const { return selectedArray_; }
    // A live photo's paired video, copied under a generated name into our temporary folder; empty
    // for a video. Removed when another asset loads and when the screen ends.
    const std::string& videoPath() const { return videoPath_; }
    double frameRatio() const { return frameRatio_; }
    std::int32_t timescale() const { return timescale_; }
    long requestStatus() const { return requestStatus_; }
    double startTime() const { return startTime_; }
    double endTime() const { return endTime_; }
    double interval() const { return interval_; }
    gfx::Size frameMaxSize() const { return frameMaxSize_; }
    bool willClose() const { return willClose_; }
    long column() const { return column_; }
    long cellWidth() const { return cellWidth_; }
    double cellHeight() const { return cellHeight_; }
    // The tablet's sidebar toggle, set by the split root that holds this screen; the menu button
    // calls it with itself.
    std::function<void(ui::Control& sender)> sidebarBlock;
    void setSidebarBlock(std::function<void(ui::Control& sender)> block) override { sidebarBlock = std::move(block); }

    // --- Views ---------------------------------------------------------------------------------
    const std::shared_ptr<ui::View>& navigationView() const { return navigationView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::Button>& menuButton() const { return menuButton_; }
    const std::shared_ptr<ui::Button>& albumButton() const { return albumButton_; }
    const std::shared_ptr<ui::Button>& moreButton() const { return moreButton_; }
    const std::shared_ptr<ui::Button>& optionButton() const { return optionButton_; }
    const std::shared_ptr<VideoPreviewView>& previewView() const { return previewView_; }
    const std::shared_ptr<VideoOptionView>& optionPopupView() const { return optionPopupView_; }
    const std::shared_ptr<ui::View>& placeholderView() const { return placeholderView_; }
    const std::shared_ptr<ui::Button>& placeholderButton() const { return placeholderButton_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::View>& errorView() const { return errorView_; }
    const std::shared_ptr<ui::Label>& errorLabel() const { return errorLabel_; }
    const std::shared_ptr<ui::View>& photoSheetView() const { return photoSheetView_; }
    const std::shared_ptr<PhotoPickerView>& photoPickerView() const { return photoPickerView_; }

    // --- Life cycle ----------------------------------------------------------------------------
    ~VideoViewController() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void closeAll() override;

    // --- Operations ----------------------------------------------------------------------------
    // Opens or closes the picker sheet (the album and placeholder buttons).
    void albumAction(ui::Button& sender);
    // Takes a picked asset and loads it, as the picker sheet's close does.
    void loadAsset(const photos::Asset& asset);
    // Empties the frames and the selection, and extracts the range again.
    void extracFrameAction();
    // The option button: opens or closes the options popup.
    void optionAction(ui::Button& sender);
    void closeOptionPopup(std::function<void()> completion = {});
    // The times of an extraction: from start, every interval (single-precision steps summed in
    // double, as the frames are asked for), while at most end.
    static std::vector<double> frameTimes(double start, double end, double interval);
    // Grid columns for a width: W / 150 rounded, at least 1.
    static long columnsForWidth(double width);

    // --- Review and output ---------------------------------------------------------------------
    bool isMore = false;
    // "%.1fKB" of bytes / 1000 below 1,000,000 bytes, else "%.1fMB" of bytes / 1,000,000.
    static std::string sizeText(std::size_t bytes);
    // Saves the frames as new library assets (JPEG at quality 1, PNG when JPEG gives nothing).
    void saveImages(const std::vector<gfx::ImagePtr>& images);
    void moreAction();
    // The sheet: Select All or Deselect All, then Save and Stitch when `withOutput`.
    void showActionSheet(bool withOutput);
    void selectAll();
    void deselectAll();
    void stitchAction();
    // The enlarged frame of grid item `index`; closePopup removes it.
    void showPopup(long index);
    void closePopup();
    // The enlarged frame's zoom and drag; snapBack keeps the body covered.
    void popupPinch(double scale, bool ended);
    void popupPan(gfx::Point translation, bool ended);
    void snapBack();
    const std::shared_ptr<ui::View>& popupMaskView() const { return popupMaskView_; }
    const std::shared_ptr<ui::View>& popupBodyView() const { return popupBodyView_; }
    const std::shared_ptr<ui::ImageView>& popupImageView() const { return popupImageView_; }
    const std::shared_ptr<ui::Label>& popupLabel() const { return popupLabel_; }
    const std::shared_ptr<ui::Button>& popupSaveButton() const { return popupSaveButton_; }
    // What a save reported last (for scripted runs): "Succeed to save image", "Fail to save image,
    // try again", or "Allow Photos".
    const std::string& lastSaveResult() const { return lastSaveResult_; }

    // The grid.
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& ip) override;

private:
    void initNavigationView();
    void initCollectionView();
    void initPlaceholderView();
    void setupViews();
    void layoutSheet();
    void closeSheet(bool linear);
    void setupData();
    void setupVideoAsset();
    // The live photo's paired video, written to a new file and then opened.
    void setupLivePhoto();
    void removeVideoFile();
    void showError(const std::string& text);
    void startLoading();
    void stopLoading();
    void setMoreEnabled(bool enabled);
    // One batch over the range; answers of an older generation are dropped.
    void extract(long generation);
    // The strip for videos over 3 s (Part of the screen's bottom); it reports the first range.
    void initPreviewView();
    void extractionEnded();

    photos::Asset asset_;
    std::shared_ptr<const media::VideoAsset> videoAsset_;
    std::string videoPath_;
    std::vector<gfx::ImagePtr> imageArray_;
    PickedMediaListPtr selectedArray_;
    double frameRatio_ = 1;
    std::int32_t timescale_ = 0;
    std::shared_ptr<media::AssetImageGenerator> imageGenerator_;
    long requestStatus_ = kIdle;
    long generation_ = 0;
    bool extractPending_ = false;   // left during an extraction: extract again on return
    double startTime_ = 0, endTime_ = 0;
    double interval_ = double(0.1f);
    gfx::Size frameMaxSize_{1920, 1080};
    bool willClose_ = false;
    bool shouldSetup_ = false;
    long column_ = 3;
    long cellWidth_ = 130;
    double cellHeight_ = 130;

    std::shared_ptr<ui::View> navigationView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<ui::Button> menuButton_, albumButton_, moreButton_, optionButton_;
    std::shared_ptr<VideoPreviewView> previewView_;
    std::shared_ptr<VideoOptionView> optionPopupView_;
    base::ObserverToken foregroundToken_;
    std::shared_ptr<ui::View> placeholderView_;
    std::shared_ptr<ui::Button> placeholderButton_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::View> errorView_;
    std::shared_ptr<ui::Label> errorLabel_;
    std::shared_ptr<ui::View> photoSheetView_;
    std::shared_ptr<PhotoPickerView> photoPickerView_;
    std::weak_ptr<ui::Button> sheetOpener_;
    std::shared_ptr<ui::View> popupMaskView_, popupBodyView_;
    std::shared_ptr<ui::ImageView> popupImageView_;
    std::shared_ptr<ui::Label> popupLabel_;
    std::shared_ptr<ui::Button> popupSaveButton_;
    std::string lastSaveResult_;
};

void registerVideoTestScreens();

}  // namespace vl
