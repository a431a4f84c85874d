#pragma once
// NineCutViewController: the photo cutting editor. One picture goes on a canvas, is framed (moved,
// zoomed, filled or fitted), optionally given a canvas colour, a mask shape and captions, and Next
// cuts the composition into pieces saved to the photo library: a free grid (DIY), the feed's 3 × 3
// grid (Moment) or the frames of this device's home-screen widgets (small and medium).
//
// The opener sets `type` before the screen loads. Main thread only; the cut runs on a frozen
// CutSnapshot (see nine_cut_export.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "canvas/caption_canvas.h"
#include "controls/main_menu_view.h"
#include "controls/touch_views.h"
#include "picker/picked_media.h"
#include "platform/base/value.h"
#include "platform/gfx/image.h"
#include "platform/photos/library.h"
#include "widgets/icon_info.h"
#include "widgets/moment_info.h"
#include "widgets/nine_cut_export.h"
#include "widgets/nine_cut_grid.h"

namespace ui {
class ImageView;
class Button;
class Label;
class ShapeLayer;
class GradientLayer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
}  // namespace ui

namespace vl {

class ColorSettingView;
class CustomBlurButton;
class CustomSegmentedControl;
class CustomSliderView;
class CutSheetView;
class GradientBgButton;
class MaskCollectionView;
class NumberInputView;
class PhotoPickerView;
class RatioSettingView;

inline const gfx::Color kCutAccent = gfx::Color::p3(4, 178, 106, 1);
inline constexpr const char* kCutContentBadgeKey = "StoreKey_CutContentBadge";
inline constexpr const char* kCutRatioBadgeKey = "StoreKey_CutRatioBadge";

// The canvas's size in points for a DIY or Moment canvas of `ratio` (width ÷ height) on a screen of
// `screen` points (`pad`: a tablet), or the whole screen for the widget types.
gfx::Size nineCutCanvasSize(NineCutType type, double ratio, gfx::Size screen, bool pad);
// The picture's size on a w × h canvas: filling it (the larger) or fitted inside it.
gfx::Size nineCutPictureSize(gfx::Size canvas, double originalRatio, bool contentFit);
// Where a picture moved or zoomed to `picture` (frame coordinates) settles in a frame of `frame`:
// edges pulled back so no gap shows inside the frame.
gfx::Rect nineCutSnapBack(const gfx::Rect& picture, gfx::Size frame);

class NineCutViewController : public BaseViewController, public CaptionCanvas, public MainMenuViewDelegate {
public:
    NineCutType type = NineCutType::Diy;
    std::optional<photos::Asset> asset;
    gfx::ImagePtr image;
    gfx::ImagePtr srcImage;
    std::optional<base::Value> imageInfo;
    double originalRatio = 1;
    gfx::Point centerRatioPoint{0, 0};
    bool contentFit = false;
    double canvasRatio = 1;
    std::vector<std::string> ratioArray{"21:9", "5:2", "2:1", "16:9", "4:3", "10:7", "1:1",
                                        "7:10", "3:4", "9:16", "1:2", "2:5", "9:21"};
    long ratioIndex = 6;
    std::vector<gfx::Color> canvasColorArray{gfx::Color::clear()};
    long canvasDirection = 2;
    gfx::ImagePtr maskImage;
    long maskIndex = 0;
    CutGrid grid = CutGrid::standard();
    std::vector<gfx::Rect> itemFrameArray;
    std::shared_ptr<MomentInfo> momentInfo;
    std::shared_ptr<IconInfo> iconInfo;
    bool fullScreen = false;
    long widgetType = 0;
    std::vector<gfx::ImagePtr> exportImageArray;
    bool tutoFlag = false;
    double bottomHeaderHeight = 50;
    // The photo sheet opens whenever the screen appears (off for the tablet's tab).
    bool opensSheetOnAppear = true;

    // Views.
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<CustomBlurButton> backButton;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<GradientBgButton> nextButton;
    // DIY: the grid's icon left of Next (opens the Cut panel), its lines drawn in cutGridLayer.
    std::shared_ptr<ui::View> cutGridButton;
    std::shared_ptr<ui::ShapeLayer> cutGridLayer;
    // The canvas; reports touches (for drawing a caption's box) while the Text tool is open.
    std::shared_ptr<CustomView> containerView;
    std::shared_ptr<ui::View> imageMaskView;
    std::shared_ptr<ui::ImageView> srcImageView;
    std::shared_ptr<ui::GradientLayer> bgGradientLayer;
    std::shared_ptr<ui::ShapeLayer> imgMaskLayer;
    // One touch view and one dashed line layer per cut line: vertical lines (row), horizontal (column).
    std::vector<std::shared_ptr<ui::View>> rowViewArray, columnViewArray;
    std::vector<std::shared_ptr<ui::ShapeLayer>> rowLayerArray, columnLayerArray;
    std::shared_ptr<ui::View> tabView;
    std::shared_ptr<MainMenuView> menuView;
    std::vector<MenuItemPtr> menuItems;
    std::shared_ptr<ui::View> photoSheetView;
    std::shared_ptr<PhotoPickerView> photoPickerView;
    std::shared_ptr<CutSheetView> saveSheetView;
    // The bottom panel while a tool is open.
    std::shared_ptr<ui::View> bottomContainerView, bottomBgView, bottomHeaderView, bottomBodyView;
    std::shared_ptr<ui::Label> bottomTitleLabel;
    std::shared_ptr<ui::Button> bottomCloseButton;
    std::shared_ptr<RatioSettingView> ratioSettingView;
    std::shared_ptr<NumberInputView> rowInputView, columnInputView;   // Cut panel
    std::shared_ptr<CustomSliderView> spaceSliderView;                // Space panel
    std::shared_ptr<ui::Button> colorMoreButton;                      // Canvas panel
    std::shared_ptr<CustomSegmentedControl> canvasTypeControl, canvasDirectionControl;
    std::shared_ptr<ColorSettingView> canvasColorView;
    std::shared_ptr<MaskCollectionView> maskCollectionView;           // Mask panel
    // The next pick of the photo sheet is the edited caption's text mask, not the picture.
    bool pickMaskPhoto = false;

    void setType(NineCutType t) { type = t; }
    bool sheetOpen() const { return sheetOpen_; }
    bool exporting() const { return exporting_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The canvas, the picture and the grid laid out again from the framing state.
    void setupContainerView();
    void setupContainerBackground();
    void setupGridLines();
    // The cut-grid button's rounded square with the grid's lines.
    void setupCutGridButton();
    // The line colour: the screen's background, grey while no picture is chosen.
    gfx::Color gridLineColor();
    void setupTabView();
    // The picture's frame inside the canvas: the centred square with a mask, else the canvas.
    gfx::Rect pictureFrame() const;

    // Picking.
    // Opens the photo sheet; `forTextMask`: its pick becomes the edited caption's text mask.
    void pickPhotoAction(bool forTextMask = false);
    void pickerSelected(const std::vector<MediaItem>& items);
    void closePhotoSheet();
    // The picture of `asset` / `image` loaded into srcImage (asset data read synchronously here:
    // the library is local). A failure keeps the previous picture and its asset.
    void setupImageView();

    // Tools.
    void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) override;
    void aspectAction();
    // The Ratio tool's choice: `ratio` as the list read it from the entry's text (from the text
    // itself when not given).
    void setCanvasRatioIndex(long index, std::optional<double> ratio = std::nullopt);
    void setCanvasColors(std::vector<gfx::Color> colors, long direction);
    // Colours from the custom colour pop-up: the Canvas panel switches to solid or gradient swatches
    // to match and lists them first, then they are applied.
    void customCanvasColors(std::vector<gfx::Color> colors);
    void setMask(long index, gfx::ImagePtr picture);
    void setGridCounts(int row, int column);
    void setSpacingRatio(double ratio);
    // Bottom panels: one at a time, a body `bodyHeight` high under a header with `title`.
    void initBottomViewWithHeight(double bodyHeight, const std::string& title);
    void bottomDoneAction();
    bool bottomPanelOpen() const { return bottomContainerView != nullptr; }
    void ratioAction();
    void textAction();
    // The text panel has slid in: no caption yet adds one (typing), a single one is selected.
    void textPanelDidOpen();
    void canvasAction();
    void maskAction();
    void cutAction();
    void spaceAction();
    // A cut line dragged: vertical line k (1-based) moved sideways by dx, horizontal line k by dy;
    // each stays between its neighbours and the canvas edges.
    void rowPanAction(ui::PanGestureRecognizer& pan, int k);
    void columnPanAction(ui::PanGestureRecognizer& pan, int k);
    // The first-use hint: the first vertical and horizontal lines bounce (once per screen).
    void showTutorial();

    // Pan and pinch on the picture (fill only), then the snap back and centerRatioPoint.
    void movePicture(gfx::Point delta);
    void zoomPicture(double scale);
    void finishMovingPicture();

    // Next: refused without a picture (the photo sheet opens), else the cut is frozen and saved.
    void nextAction();
    CutSnapshot makeSnapshot() const;
    void exportFinished(const CutExportResult& result);

    // CaptionCanvas host.
    ui::View* captionContainer() override { return containerView.get(); }
    gfx::Size captionContentSize() override;
    gfx::Point captionTouchOrigin() override { return touchOrigin_; }
    std::weak_ptr<CaptionCanvas> captionSelf() override { return weakSelf<NineCutViewController>(); }
    std::optional<CaptionPanel> openCaptionPanel(double bodyHeight) override;
    void openCaptionTool() override { textAction(); }

private:
    void initNavigationView();
    void initContainerView();
    void placeCanvas();
    double restingCanvasCenterY();

    bool sheetOpen_ = false;
    bool exporting_ = false;
    // Captions are drawn on the canvas (its touches reported, the picture held still) or not.
    void setCanvasDrawing(bool drawing);
    void lineStrokeColor(std::vector<std::shared_ptr<ui::ShapeLayer>>& layers, int k, const gfx::Color& color);

    gfx::Point touchOrigin_;
    std::optional<photos::Asset> previousAsset_;  // the asset srcImage was loaded from
    bool initedCaptionHandles_ = false;
    std::shared_ptr<ui::PanGestureRecognizer> picturePan_;
    std::shared_ptr<ui::PinchGestureRecognizer> picturePinch_;
};

}  // namespace vl
