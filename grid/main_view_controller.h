#pragma once
// MainViewController: the Grid editor. The user lays any number of photos out as one collage (a
// horizontal strip, a vertical strip, or a waterfall of 2 to 9 columns) and exports it as one
// picture. It owns the photo list (`dataSource`, one ImageNode per photo or empty slot), the canvas
// settings, and the canvas on screen: a clipping container holding the photo grid (one CustomCell
// per photo, placed by a WaterFallFlowLayout) with the device frame and the watermark over the
// grid's content.
//
// Every change of photos or settings calls setupCollectionView(), which lays the whole canvas out
// again from the fields (grid/grid_canvas_layout.h). The export (saveAction, composeImage) copies
// what it needs on the main thread and renders on the editor's serial queue "renderQueue", so a
// second export waits for the first.
//
// Main thread only, except where said.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "app/shell/feature_screens.h"
#include "controls/main_menu_view.h"
#include "grid/grid_bottom_panel.h"
#include "grid/grid_canvas_layout.h"
#include "grid/grid_export.h"
#include "grid/grid_overlays.h"
#include "grid/waterfall_flow_layout.h"
#include "platform/base/dispatch.h"
#include "platform/base/notification_center.h"
#include "platform/base/result.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/layer.h"
#include "toolkit/image_node.h"
#include "toolkit/watermark_node.h"

namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class PinchGestureRecognizer;
}  // namespace ui

namespace services {
class FilesBrowserController;
class ShareSheetController;
}  // namespace services

namespace vl {

class GridTypeView;
class RatioSettingView;
class CustomSliderView;
class CustomSegmentedControl;
class ColorSettingView;
class DevicePickerView;
class PopupMenuView;
class InputPopupView;

class CustomBlurButton;
class CustomCell;
class EditViewController;
class CustomCollectionView;
class EditablePhotoListView;
class GradientBgButton;
class SaveSheetView;

// A file name from the shared-photo inbox, checked against the container once more before it is
// read. The shell installs its own check at start-up; without one a name is accepted only as one
// plain path component.
using GridSharedNameCheck = std::function<bool(const std::string& name, const std::string& container)>;
void setGridSharedNameCheck(GridSharedNameCheck check);

class MainViewController : public BaseViewController,
                           public FileArrayScreen,
                           public ui::CollectionViewDataSource,
                           public ui::CollectionViewDelegate,
                           public WaterFallFlowLayoutDelegate,
                           public MainMenuViewDelegate,
                           public GridOverlays {
public:
    // --- The collage --------------------------------------------------------------------------
    std::vector<ImageNodePtr> dataSource;
    std::vector<std::string> fileArray;
    GridType gridType = 1;
    double itemRatio = -1;                     // negative: each photo keeps its own ratio
    std::vector<std::string> ratioArray;
    long ratioIndex = 0;
    double itemSpacing = 0;
    double paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    std::vector<gfx::Color> canvasColorArray{gfx::Color::displayP3(1, 1, 1, 1)};
    long canvasDirection = 0;
    std::shared_ptr<DeviceModel> device;
    WatermarkNodePtr watermark;
    long resolution = 3024;
    long editingNodeIndex = -1;
    bool isMark = false;      // the photo picker is open for a watermark picture
    bool isSticker = false;   // the photo picker is open for a sticker's picture
    bool alignHeight = false;
    bool forbidReload = false;
    bool updateCtn = false;
    double bottomHeaderHeight = 50;
    gfx::Color itemBorderColor = gfx::Color::displayP3(1, 1, 1, 1);
    std::string cachesPath;

    // --- Computed by every canvas layout --------------------------------------------------------
    double itemMaxWidth = 0, itemMaxHeight = 0;
    long scrollDirection = 0;
    gfx::EdgeInsets contentInsets;
    long collectionContentWidth = 0, collectionContentHeight = 0;
    GridCanvasLayout lastLayout;

    // --- Export state ----------------------------------------------------------------------------
    std::optional<base::Value> imageInfo;
    long finishedSaves = 0;                    // targets that ended (tests follow them)
    long lastSaveStatus = -1;
    std::string lastExportPath;                // the Files target's written file, until it is removed
    std::function<void(long saveType, long status)> saveResultBlock;

    const std::shared_ptr<base::DispatchQueue>& renderQueue() const { return renderQueue_; }

    // --- Views ------------------------------------------------------------------------------------
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> menuButton;
    std::shared_ptr<CustomBlurButton> backButton;
    std::shared_ptr<GradientBgButton> nextButton;
    std::shared_ptr<ui::Button> clearButton, sortButton, addButton, resolutionButton;
    std::shared_ptr<ui::View> containerView;
    std::shared_ptr<CustomCollectionView> collectionView;
    std::shared_ptr<WaterFallFlowLayout> flowLayout;
    std::shared_ptr<ui::GradientLayer> bgGradientLayer;
    std::shared_ptr<ui::Layer> phoneFrameLayer;
    std::shared_ptr<ui::Layer> watermarkLayer;
    std::shared_ptr<ui::View> placeholderView;
    std::shared_ptr<ui::ShapeLayer> collageLayer;
    std::shared_ptr<ui::Label> placeholderLabel;
    std::shared_ptr<ui::Button> placeholderButton;
    std::shared_ptr<SaveSheetView> saveSheetView;
    std::shared_ptr<EditablePhotoListView> editingListView;   // the reorder sheet, while open
    std::shared_ptr<GradientBgButton> sortDoneButton;
    std::shared_ptr<services::FilesBrowserController> filesBrowser;
    std::shared_ptr<services::ShareSheetController> shareSheet;
    // The shell's shared-photo screen owns the screen metrics that the layout uses on a phone.
    GridScreenMetrics screenMetrics();

    // --- Operations -------------------------------------------------------------------------------
    void setFileArray(const std::vector<std::string>& files) override { fileArray = files; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupViews();
    void setupCollectionView();
    void setupContainerBackground();
    void setupPhoneLayer();
    void setupWatermarkImage();
    void reloadWatermarkView();
    void setupResolutionButton();
    // Empties the editor's own folder in the caches.
    void clearCache();
    // Appends photos (library assets, pictures or file paths) at the target ratio, then lays out.
    void appendPhotos(const std::vector<GridPhotoSource>& photos);
    void addEmptyNodeAction();
    // Opens the photo picker for the current purpose: a watermark picture (isMark, exactly one), one
    // photo to replace the one at editingNodeIndex or a sticker's picture (at most one), or photos
    // to append (no practical limit, with preview).
    void pickPhotoAction();
    // The add button: opens the popup of "Photo" and "Empty" under it, or closes the open one.
    void addAction(ui::Control* sender);
    void showAddPopup();
    void dismissAddPopup();
    std::shared_ptr<PopupMenuView> addPopupView;   // exists only while shown
    // The add-photos entry (placeholder, add popup): editingNodeIndex = -1, then the picker.
    void photoAction(ui::Control* sender);
    // Removes every photo.
    void clearAction(ui::Control* sender);
    // The picker's result for the current purpose; the purpose flags are reset afterwards.
    void handlePickedMedia(const std::vector<GridPhotoSource>& picked);
    void deleteNodeAtIndex(long index);
    // The reorder sheet: opens with two or more photos; Done takes its order and deletions back.
    void sortAction(ui::Control* sender);
    void sortDoneAction(ui::Control* sender);

    // The export: the save sheet, the targets, the copies the render reads.
    void saveAction(ui::Control* sender);
    void saveToTarget(long saveType);
    GridExportJob prepareExport();
    // Main thread: prepares, then renders on "renderQueue"; `completion` runs on the main queue.
    void composeImage(std::function<void(std::shared_ptr<GridExportOutcome>)> completion);

    // Data source and delegates.
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;

    // --- The single-photo editor -----------------------------------------------------------------
    // A tapped photo zooms from its cell to the frame it will have in the editor (0.3 s), then the
    // editor is pushed without animation and edits the very node; each change lays the canvas out.
    std::shared_ptr<ui::View> pushTransitionView;        // only during the zoom
    std::shared_ptr<ui::ImageView> pushImageView;
    std::weak_ptr<EditViewController> photoEditor;       // the last one pushed
    void openPhotoEditor(const ui::IndexPath& indexPath);
    gfx::Rect photoEditorTargetFrame(const ImageNode& node);
    void photoEdited(const ImageNodePtr& node);
    std::shared_ptr<ui::CollectionViewMenuConfiguration> contextMenuConfiguration(
        ui::CollectionView& cv, const std::optional<ui::IndexPath>& indexPath, gfx::Point point) override;
    // Scrolling the photos closes the resolution list.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    // Dragging the photos ends typing in the text being edited.
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    gfx::Size sizeForItemAtIndex(WaterFallFlowLayout& layout, long index) override;
    std::optional<long> columnCountInWaterFallLayout(WaterFallFlowLayout&) override { return gridType >= 2 ? gridType : 1; }
    std::optional<double> columnSpacingInWaterFallLayout(WaterFallFlowLayout&) override { return itemSpacing; }
    std::optional<double> rowSpacingInWaterFallLayout(WaterFallFlowLayout&) override { return itemSpacing; }
    std::optional<gfx::EdgeInsets> edgeInsetdInWaterFallLayout(WaterFallFlowLayout&) override { return contentInsets; }
    std::optional<long> scrollDirectionInWaterFallLayout(WaterFallFlowLayout&) override { return scrollDirection; }

    // The picture of the current layout (the Layout menu entry's icon).
    gfx::ImagePtr gridTypeImage() const;

    // The layout chooser while the Layout panel shows it (the editor keeps its highlight in step
    // when a single photo decides the layout).
    std::shared_ptr<GridTypeView> gridTypeView;
    // A layout picked in the chooser: the device frame turns landscape for the horizontal strip and
    // the canvas is laid out again.
    void gridTypePicked(GridType type);

    // --- Tool menu and bottom panel ------------------------------------------------------------
    MenuItemPtr layoutItem, ratioItem, textItem, stickerItem, paddingItem, spacingItem, canvasItem, watermarkItem,
        phoneItem;
    std::vector<MenuItemPtr> menuArray;
    std::shared_ptr<MainMenuView> menuView;
    std::shared_ptr<ui::View> tabView;
    GridBottomPanel bottomPanel;
    std::shared_ptr<RatioSettingView> ratioSettingView;
    std::shared_ptr<CustomSliderView> spacingSlider, padLeftSlider, padRightSlider, padTopSlider, padBottomSlider;
    std::vector<std::shared_ptr<ui::View>> paddingDecorations;   // the Padding panel's icons and labels
    std::shared_ptr<CustomSegmentedControl> canvasTypeControl, canvasDirectionControl;
    std::shared_ptr<ColorSettingView> canvasColorView;
    std::shared_ptr<ui::Button> colorMoreButton;
    std::shared_ptr<CustomSegmentedControl> deviceTypeControl;
    std::shared_ptr<DevicePickerView> devicePickerView;
    double keyboardHeight = 0;

    // --- Canvas texts and stickers (main_view_overlays.cpp) ---------------------------------------
    // The collage's own texts and stickers (textNodeArray, stickerNodeArray of GridOverlays) lie on
    // the photo grid, in fractions of the collage content; the export draws them over the collage.
    // The Text tool: the grid stops scrolling and reports touches; text editing starts once the
    // panel is in.
    void textAction();
    ui::View* captionContainer() override;
    gfx::Size captionContentSize() override;
    gfx::Point captionContentOffset() override;
    gfx::Point captionTouchOrigin() override;
    std::weak_ptr<CaptionCanvas> captionSelf() override;
    std::optional<CaptionPanel> openCaptionPanel(double bodyHeight) override;
    void openCaptionTool() override;
    bool overlayTextGesturesBlocked() override { return devicePickerView != nullptr; }
    bool overlayStickerGesturesBlocked() override { return devicePickerView != nullptr; }
    void openStickerPicker() override;
    // The Sticker tool: a collage without photos gets an empty one first.
    void startStickerTool();

    // --- Watermark, resolution and the canvas pinch ---------------------------------------------
    // The Watermark panel: the application's watermark editor bound to `watermark`, with a header
    // button that takes one of the user's pictures. The editor is made by the maker the watermark
    // tools register at start-up; without one the entry opens an empty panel.
    std::shared_ptr<ui::View> watermarkSettingView;
    std::function<base::Status()> watermarkSaveBlock;                  // stores the settings on close
    std::function<void(const WatermarkNodePtr&)> watermarkBindBlock;   // shows the node again
    std::shared_ptr<ui::Button> markMoreButton;
    void watermarkAction();
    void markMoreAction(ui::Control* sender);
    // The user's own picture becomes the watermark (type 13).
    void applyOwnWatermarkImage(const gfx::ImagePtr& image);

    // The resolution button's list: the layout's resolutions titled with the output size, and
    // "More" for a typed one.
    std::vector<long> resolutionArray;
    std::shared_ptr<PopupMenuView> resolutionPopupView;   // exists only while shown
    std::shared_ptr<InputPopupView> inputPopupView;       // made on first use, then kept
    void resolutionAction(ui::Control* sender);
    void showResolutionPopup();
    void dismissResolutionPopup();
    void resolutionPicked(long row);
    void initInputPopupView();
    // The typed resolution: the height field in the horizontal strip, the width elsewhere. Empty or
    // 0 keeps the current one; larger values are clamped to kGridMaxResolution.
    void inputPopupDismissed();

    // The keyboard over the bottom panel.
    void keyboardWillShow(const base::Notification& n);
    void keyboardWillChangeFrame(const base::Notification& n);
    void keyboardWillHide(const base::Notification& n);
    void updateBottomViewPosition();

    // Pinching the canvas while the Device panel is open scales the container, never below a
    // quarter of its size.
    std::shared_ptr<ui::PinchGestureRecognizer> containerPinchGesture;
    void containerPinchAction(ui::PinchGestureRecognizer& pinch);

    // (Re)builds the nine menu entries and places the menu above the bottom edge.
    void setupTabView();
    void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) override;
    // Opens (or re-lays out) the panel for a body of `height` points and slides it in.
    void initBottomViewWithHeight(double height);
    // Closes the open panel and drops its controls.
    void bottomDoneAction();
    void gridAction();
    void ratioAction();
    void spacingAction();
    void paddingAction();
    void canvasAction();
    // The Device panel: phones and tablets; a pick frames the whole collage (landscape in the
    // horizontal strip), a deselection removes the frame.
    void phoneAction();
    void devicePicked(const std::shared_ptr<DeviceModel>& model);
    // The menu's canvas swatch follows the canvas colours.
    void updateCanvasSwatch();
    // A ratio entry picked in the Ratio panel (index, whether a new entry, value; negative = Auto).
    void ratioPicked(long index, bool fixed, double value);
    // Colours chosen in the Canvas panel.
    void canvasColorsChosen(const std::vector<gfx::Color>& colors);

protected:
    void init() override;

private:
    void initNavigationView();
    void initContainerView();
    void initPlaceholderView();
    void loadSharedFiles();
    void finishSave(long saveType, long status);
    void presentFilesExport(const std::string& path, bool png);

    void addObservers();
    void moveBottomPanel(double centerY);

    std::shared_ptr<base::DispatchQueue> renderQueue_;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace vl
