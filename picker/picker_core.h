#pragma once
// PickerCore: the photo picker's screen and rules, shared by the embeddable PhotoPickerView and
// the full-screen PhotoPickerViewController, which differ only in the places their Form names:
// album tabs over swipeable album pages, the source pills ("Photo", "Album", "Files"), Cancel and
// Done, the numbered preview strip, the permission states, the tap and Done rules and their
// messages, and the two imports.
//
// The selection is the host's own PickedMediaList, edited in place and handed to selectedBlock as
// that same object. The album job starts on the next turn of the main loop (so the switches a host
// sets right after creating the picker reach it), reads the library on the global default queue,
// and publishes the titles, tabs and pages in one main-queue step.
//
// Main thread only, except the album job and the imports.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picker/album_grid.h"
#include "picker/picked_media.h"
#include "picker/picker_imports.h"
#include "picker/picker_rules.h"
#include "platform/base/notification_center.h"
#include "platform/photos/caching_manager.h"
#include "platform/photos/library.h"
#include "platform/ui/scroll_view.h"

namespace ui {
class ActivityIndicator;
class ImageView;
class Label;
class ViewController;
class VisualEffectView;
}  // namespace ui

namespace vl {

class CustomBlurButton;
class GradientBgButton;
class PIconButton;
class PhotoSelectedView;
class TopScrollTabView;

// One album page as the core sees it, whichever form it has.
struct PickerPage {
    std::shared_ptr<AlbumGrid> grid;
    std::shared_ptr<ui::View> view;
    std::function<void(const gfx::Rect&)> resetFrame;
    std::shared_ptr<void> owner;   // the page itself (a view or a child controller)
};

class PickerCore : public ui::ScrollViewDelegate,
                   public PhotoListViewDelegate,
                   public std::enable_shared_from_this<PickerCore> {
public:
    // Where the two forms differ.
    struct Form {
        bool fullScreen = false;             // the controller's own screen
        std::string noAccessKey;             // the no-access text's key
        double iconSide = 14;                // Cancel's and Done's icons
        bool backButton = false;             // "back" in place of "close" (a pushed controller)
        bool deselectPhotoWhileImporting = false;
        bool sameSwipeDoesNothing = false;
        bool foregroundReloadsStrip = false;
        bool reportEveryChange = true;       // selectedBlock after taps, removals and imports
        bool albumVideoLimitOne = false;     // "Album" offers one video in video mode
        bool stripGapTen = false;            // the strip 10 pt above the bottom safe inset
        bool sheetListsOnlyAll = true;       // fromSheet also restricts the albums to "All"
        // Makes page i for an album (nullopt: "All").
        std::function<PickerPage(long index, const std::optional<photos::AssetCollection>& collection)> makePage;
        std::function<void(PickerPage& page)> removePage;
        std::function<void()> showLoadingView, hideLoadingView;
        std::function<std::shared_ptr<ui::ViewController>()> presenter;
        // Done after the exact-count rule passed, and Cancel; closeBlock when unset.
        std::function<void()> onDone, onCancel;
        std::function<double()> safeTop;     // the control row's and tabs' offset (0 in the view)
        std::function<double()> safeBottom;  // the window's bottom safe inset
    };

    PickerCore(ui::View* container, Form form, bool showPreview, long assetType);
    // The view the picker builds into, when it was not known at creation (a controller's view).
    void setContainer(ui::View* container) { container_ = container; }
    Form& form() { return form_; }
    // Builds the controls and decides the permission state; the album job follows on the next turn.
    void build();

    // --- Host-facing settings ---------------------------------------------------------------------------
    long assetType = 0;
    long maxCount = 1;
    long minCount = 1;
    PickerSelectionHandler selectedBlock;
    PickerCloseHandler closeBlock;
    bool allowScreenshots = false;
    bool wallpaper = false;
    bool forExif = false;
    bool thumb = true;
    bool allowAutoClose = false, horizontalLayout = false;   // kept for hosts; nothing reads them
    std::vector<MediaItem> excludeAssets;                    // kept for hosts; nothing reads it
    std::function<void()> moreBlock;                         // kept for hosts; never called

    const PickedMediaListPtr& selectedArray() const { return selectedArray_; }
    void setSelectedArray(PickedMediaListPtr list);
    bool showPreview() const { return showPreview_; }
    void setShowPreview(bool show);
    bool fromSheet() const { return fromSheet_; }
    void setFromSheet(bool fromSheet);

    // --- Host operations ---------------------------------------------------------------------------------
    void resetFrame(const gfx::Rect& bounds);
    void reloadPreview();
    void clearData();

    // --- Actions (the controls run them; tests may too) ----------------------------------------------------
    void didSelectAsset(const photos::Asset& asset);
    void doneAction();
    void cancelAction();
    void clearAction();
    void removeFromStrip(const MediaItem& item);
    void selectTab(long index);

    // --- State --------------------------------------------------------------------------------------------
    enum class State { Loading, Ready, NoAccess };
    State state() const { return state_; }
    const std::vector<std::string>& collectionNameArray() const { return albums_.titles; }
    const AlbumList& albums() const { return albums_; }
    const std::vector<PickerPage>& pages() const { return pages_; }
    long selectedPage() const { return selectedPage_; }
    double previewHeight() const { return previewHeight_; }
    const std::shared_ptr<CustomBlurButton>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<GradientBgButton>& doneButton() const { return doneButton_; }
    const std::shared_ptr<CustomBlurButton>& photoButton() const { return photoButton_; }
    const std::shared_ptr<CustomBlurButton>& albumButton() const { return albumButton_; }
    const std::shared_ptr<CustomBlurButton>& fileButton() const { return fileButton_; }
    const std::shared_ptr<TopScrollTabView>& topTabView() const { return topTabView_; }
    const std::shared_ptr<ui::ScrollView>& contentScrollView() const { return contentScrollView_; }
    const std::shared_ptr<ui::View>& previewView() const { return previewView_; }
    const std::shared_ptr<PIconButton>& clearButton() const { return clearButton_; }
    const std::shared_ptr<PhotoSelectedView>& photoSelectedView() const { return photoSelectedView_; }
    const std::shared_ptr<ui::View>& emptyContainer() const { return emptyContainer_; }
    const std::shared_ptr<ui::Label>& emptyLabel() const { return emptyLabel_; }
    const std::shared_ptr<PickerImporter>& importer() const { return importer_; }
    const std::shared_ptr<photos::CachingImageManager>& imageManager() const { return imageManager_; }
    // What the album job read when it started.
    const AlbumListOptions& albumJobOptions() const { return jobOptions_; }

    // --- Delegates ------------------------------------------------------------------------------------------
    long assetIndex(const photos::Asset& asset) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

private:
    void buildControls();
    void decidePermission();
    void applyPermission(photos::AuthorizationStatus status);
    void showNoAccess();
    void startAlbumJob();
    void publishAlbums(AlbumList list);
    void buildPages();
    void layoutPages();
    void layoutPreview();
    void reloadStrip(bool toEnd);
    void afterSelectionChange();   // strip container, strip, report
    void report();
    void albumAction();
    void fileAction();
    void importStarted(CustomBlurButton& pill);
    void fileEndAction();
    void albumEndAction();
    PickerPage* currentPage();
    void pageScrollsToTop(long index);

    ui::View* container_;
    Form form_;
    State state_ = State::Loading;
    bool showPreview_ = false;
    bool fromSheet_ = false;
    bool userDragging_ = false;
    bool appBackground_ = false;
    long selectedPage_ = 0;
    double previewHeight_ = 0;
    double contentMaxHeight_ = 0;
    gfx::Rect bounds_;
    PickedMediaListPtr selectedArray_;
    AlbumList albums_;
    AlbumListOptions jobOptions_;
    std::vector<PickerPage> pages_;
    std::shared_ptr<photos::CachingImageManager> imageManager_;
    std::shared_ptr<PickerImporter> importer_;

    std::shared_ptr<CustomBlurButton> cancelButton_;
    std::shared_ptr<GradientBgButton> doneButton_;
    std::shared_ptr<CustomBlurButton> photoButton_, albumButton_, fileButton_;
    std::shared_ptr<TopScrollTabView> topTabView_;
    std::shared_ptr<ui::ScrollView> contentScrollView_;
    std::shared_ptr<ui::View> previewView_;
    std::shared_ptr<ui::VisualEffectView> previewBlurView_;
    std::shared_ptr<PIconButton> clearButton_;
    std::shared_ptr<PhotoSelectedView> photoSelectedView_;
    std::shared_ptr<ui::View> emptyContainer_;
    std::shared_ptr<ui::ImageView> emptyView_;
    std::shared_ptr<ui::Label> emptyLabel_;
    base::ObserverToken backgroundToken_, foregroundToken_;
};

}  // namespace vl
