#pragma once
// EditViewController: the full-screen editor of one photo of a Grid collage. The Grid editor hands
// it the cell's very ImageNode; every change is made on that node (there is no copy and no cancel)
// and reported back through editBlock, the picture on show through imageBlock.
//
// The photo area is the cell as it will look in the collage: `containerView` (the cell, with its
// fill), `bodyView` (the content: the photo, or the device frame with the photo), `contentView`
// (turned by the node's angle, holding the frame picture), `imageMaskView` (the visible window)
// and `srcImageView` (the whole picture, placed so that the window shows the crop).
//
// Gestures (edit_view_gestures.cpp): the photo is moved and pinched inside its window and snaps
// back over 0.3 s; a drag that starts on an edge crops the cell; with the Device tool open the
// frame is dragged and pinched instead. Tools (edit_view_tools.cpp): Ratio, Fill, Device, Filter,
// Corner and Watermark, each in the shared bottom panel.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "controls/main_menu_view.h"
#include "grid/grid_bottom_panel.h"
#include "grid/grid_overlays.h"
#include "platform/base/notification_center.h"
#include "platform/base/result.h"
#include "platform/ui/gesture.h"
#include "platform/ui/layer.h"
#include "toolkit/image_node.h"
#include "toolkit/watermark_node.h"

namespace ui {
class Button;
class Control;
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
}  // namespace ui

namespace vl {

class ColorSettingView;
class CustomBlurButton;
class CustomSegmentedControl;
class CustomSliderView;
class CustomView;
class DevicePickerView;
class PhotoFilterView;
class PhotoPickerView;
class RatioSettingView;

// Called with the edited node after each change; with the picture the editor now shows.
using ImageNodeEditHandler = std::function<void(const ImageNodePtr& node)>;
using EditedImageHandler = std::function<void(const gfx::ImagePtr& image)>;

class EditViewController : public BaseViewController,
                           public MainMenuViewDelegate,
                           public ui::GestureRecognizerDelegate,
                           public GridOverlays {
public:
    explicit EditViewController(ImageNodePtr node) : imageNode(std::move(node)) {}
    static std::shared_ptr<EditViewController> initWithImageNode(const ImageNodePtr& node);

    // --- Set by the caller -------------------------------------------------------------------------
    ImageNodePtr imageNode;
    gfx::ImagePtr tempImage;
    ImageNodeEditHandler editBlock;
    EditedImageHandler imageBlock;
    gfx::Rect fromRect;           // kept, not read
    long gridType = 0;            // kept, not read
    gfx::Size itemMaxSize;        // kept, not read
    void setFromRect(const gfx::Rect& r) { fromRect = r; }
    void setTempImage(const gfx::ImagePtr& image) { tempImage = image; }
    void setGridType(long type) { gridType = type; }
    void setItemMaxSize(gfx::Size size) { itemMaxSize = size; }

    // --- Bars ---------------------------------------------------------------------------------------
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<CustomBlurButton> backButton;
    std::shared_ptr<ui::Button> albumButton;
    std::shared_ptr<ui::View> tabView;
    std::shared_ptr<MainMenuView> menuView;
    MenuItemPtr ratioItem, textItem, stickerItem, phoneItem, filterItem, canvasItem, cornerItem, watermarkItem;
    std::vector<MenuItemPtr> menuArray;

    // --- The photo area -----------------------------------------------------------------------------
    std::shared_ptr<CustomView> containerView;
    std::shared_ptr<ui::View> bodyView, contentView, imageMaskView;
    std::shared_ptr<ui::ImageView> srcImageView;
    gfx::ImagePtr srcImage;   // the picture as shown, after the filter
    std::shared_ptr<ui::GradientLayer> containerGradientLayer, posterGradientLayer;
    std::shared_ptr<ui::Layer> phoneLayer, imgMaskLayer, watermarkLayer;
    std::shared_ptr<ui::ShapeLayer> gridLayer, topLeftLayer, topRightLayer, bottomLeftLayer, bottomRightLayer;
    double maxContainerHeight = 0;
    long overlayEdge = 0;          // 0 none, 1 top, 2 left, 3 bottom, 4 right
    gfx::Point imgPanTranslation;
    bool imageChanged = false;
    bool editingDevice = false;
    // editingText (the text tool is open) and editingSticker stop the photo's pans (GridOverlays).

    // --- Gestures -------------------------------------------------------------------------------------
    std::shared_ptr<ui::TapGestureRecognizer> imageTapGesture, contentTapGesture;
    std::shared_ptr<ui::PanGestureRecognizer> imagePanGesture, contentPanGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> imagePinchGesture, contentPinchGesture;

    // --- Photo sheet ----------------------------------------------------------------------------------
    std::shared_ptr<ui::View> photoSheetView;
    std::shared_ptr<PhotoPickerView> photoPickerView;
    bool isMark = false;
    bool isSticker = false;

    // --- Bottom panel and tools ----------------------------------------------------------------------
    double bottomHeaderHeight = 50;
    GridBottomPanel bottomPanel;
    std::shared_ptr<PhotoFilterView> photoFilterView;   // kept until the screen goes
    std::shared_ptr<ui::Button> colorMoreButton;        // kept across panels
    std::shared_ptr<ColorSettingView> canvasColorView;
    std::shared_ptr<CustomSegmentedControl> canvasTypeControl, canvasDirectionControl;
    std::shared_ptr<CustomSliderView> cornerSlider, mSlider;
    std::shared_ptr<CustomSegmentedControl> deviceOrientationControl, deviceTypeControl;
    std::shared_ptr<DevicePickerView> devicePickerView;
    std::vector<std::string> ratioArray;
    long ratioIndex = 0;
    std::shared_ptr<RatioSettingView> ratioSettingView;
    std::shared_ptr<ui::View> watermarkSettingView;
    std::function<base::Status()> watermarkSaveBlock;   // stores the watermark settings on close
    std::shared_ptr<ui::Button> markMoreButton;
    double keyboardHeight = 0;
    // Closing panels that stored the watermark settings (tests follow it).
    long watermarkSaves = 0;

    // --- Screen operations ---------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setupSubviews();
    void setupContentView();
    void setupContainerBackground();
    void loadImage();
    void pickPhotoAction();
    void closePhotoSheet();
    void photoPicked(const GridPhotoSource& photo);
    void setupMaskWithImage(const gfx::ImagePtr& image, long index);
    void setupWatermarkImage();
    void reloadWatermarkView();
    void initOverlayLayer();
    void setupGridLayer();
    void showGrid(bool show);
    void initPosterView();
    // Where the cell rests with no panel and no sheet open.
    gfx::Point restingCellCenter() const;

    // --- Gestures (edit_view_gestures.cpp) ------------------------------------------------------------
    void imagePanAction(ui::PanGestureRecognizer& pan);
    void imagePinchAction(ui::PinchGestureRecognizer& pinch);
    void imageTapAction();
    void contentTapAction();
    void contentPinchAction(ui::PinchGestureRecognizer& pinch);
    void contentPanAction(ui::PanGestureRecognizer& pan);
    void adjustImageView();
    void finishPinch();
    // Writes the crop of the picture's frame in the window into the node.
    void writeCrop();
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer* recognizer) override;

    // --- Tools (edit_view_tools.cpp) -----------------------------------------------------------------
    void setupTabView();
    void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) override;
    void initBottomViewWithHeight(double height);
    void bottomDoneAction();
    void ratioAction();
    void ratioPicked(long index, bool chosen, double ratio);
    void canvasAction();
    void canvasColorsChosen(const std::vector<gfx::Color>& colors);
    void phoneAction();
    void devicePicked(const std::shared_ptr<DeviceModel>& model);
    void filterAction();
    void filterPicked(std::int64_t type);
    void blurRadiusChosen(double radius);
    void cornerAction();
    void cornerChanged(double value);
    void watermarkAction();
    void markMoreAction(ui::Control* sender);
    void applyOwnWatermarkImage(const gfx::ImagePtr& image);
    void updateFillSwatch();
    // The ratio entry that names the node's ratio: the last entry within 0.02 of it, else "Auto".
    static long ratioIndexForRatio(const std::vector<std::string>& ratios, double ratio);

    // --- Texts and stickers (edit_view_overlays.cpp): the photo's own, on the cell -------------------
    // The Text tool: text editing on, the photo's gestures off, the text panel with fill and turn.
    void textAction();
    ui::View* captionContainer() override;
    gfx::Size captionContentSize() override;
    gfx::Point captionTouchOrigin() override;
    std::weak_ptr<CaptionCanvas> captionSelf() override;
    std::optional<CaptionPanel> openCaptionPanel(double bodyHeight) override;
    void openCaptionTool() override;
    bool overlayStickerGesturesBlocked() override { return devicePickerView != nullptr; }
    bool hidesUnusedCornerHandle() override { return false; }
    // While the Device tool is open on a framed photo the handles go round the device body.
    std::optional<HandleBox> frameHandleBox() override;
    // The handles placed again round the device body (hidden when the photo has no frame).
    void placeDeviceHandles();
    // The node takes the lists, and the Grid editor hears of the change.
    void overlaysChanged() override;
    void openStickerPicker() override;

    // The keyboard over the panel.
    void keyboardWillChangeFrame(const base::Notification& n);
    void keyboardWillHide(const base::Notification& n);
    void updateBottomViewPosition();
    bool watermarkPanelOpen() const { return watermarkSettingView != nullptr; }

    ~EditViewController() override;

protected:
    void init() override;

private:
    void initNavigationView();
    void initContainerView();
    void addObservers();
    void callEditBlock();
    void showPicture(const gfx::ImagePtr& picture);
    gfx::ImagePtr filtered(const gfx::ImagePtr& picture, std::int64_t type) const;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace vl
