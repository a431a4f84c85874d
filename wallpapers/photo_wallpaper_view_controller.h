#pragma once
// PhotoWallpaperViewController: the photo wallpaper editor. It shows one screen-sized paper of the
// chosen WallpaperType (0 to 11) under a navigation bar and a tool bar: the collage paper for every
// type but 5 (the fuse grid) and 11 (the bubbles). The photos fill the slots in picking order;
// nothing is stored between visits.
//
// Over the paper: the clock preview (never saved), the header shade, a calendar picture that
// drags vertically, and text boxes (the shared caption component on the canvas container). Save
// renders the composition again from its model at the wallpaper canvas size, adds it to the photo
// library and shows the wallpaper sheet.
//
// The opener creates it, sets `type` before the view loads and pushes it. Main thread only; the
// export renders a copy of the state on a global queue.

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "canvas/caption_canvas.h"
#include "controls/main_menu_view.h"
#include "controls/touch_views.h"
#include "picker/picked_media.h"
#include "platform/base/notification_center.h"
#include "wallpapers/bubble_paper_view.h"
#include "wallpapers/collage_paper_view.h"
#include "wallpapers/fuse_paper_view.h"
#include "wallpapers/wallpaper_clock.h"

namespace ui {
class Button;
class ImageView;
class Label;
class PanGestureRecognizer;
class VisualEffectView;
}  // namespace ui

namespace vl {

class CalendarBaseView;
class CalendarListView;
class ColorSettingView;
class ColorThumbView;
class CustomBlurButton;
class CustomSegmentedControl;
class CustomSliderView;
class ImageCollectionView;
class GradientBgButton;
class PhotoPickerView;
class RatioSettingView;
class WallpaperSheetView;

// The number of the last layout.
inline constexpr std::int64_t kLastWallpaperType = 11;

class PhotoWallpaperViewController : public BaseViewController, public CaptionCanvas, public MainMenuViewDelegate {
public:
    PhotoWallpaperViewController();
    ~PhotoWallpaperViewController() override;

    std::int64_t type = 0;                   // the WallpaperType; set before the view loads

    // Exactly one paper exists, chosen by type.
    std::shared_ptr<CollagePaperView> collageView;
    std::shared_ptr<FusePaperView> fuseView;
    std::shared_ptr<BubblePaperView> bubbleView;
    std::shared_ptr<CustomView> containerView;

    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<CustomBlurButton> backButton;
    std::shared_ptr<GradientBgButton> nextButton;
    std::shared_ptr<ui::Button> brokenButton;     // type 6: the strips switch

    std::shared_ptr<ui::View> tabView;
    std::shared_ptr<ui::VisualEffectView> tabBlurView;
    std::shared_ptr<MainMenuView> menuView;
    std::vector<MenuItemPtr> menuArray;
    MenuItemPtr albumItem, ratioItem, cornerItem, paddingItem, layoutItem, canvasItem, textItem, calendarItem,
        headerNotchItem, footerNotchItem;

    // The lock-screen clock preview (never saved) and the header shade.
    std::shared_ptr<ui::Label> timeLabel, dayLabel;
    WallpaperClock clock;
    std::shared_ptr<ui::GradientLayer> notchGradientLayer;
    void initTimeView();
    void updateTimeLabel();
    void stopTimer();
    void headerNotchAction();
    void footerNotchAction();

    std::vector<std::string> ratioArray;
    std::int64_t ratioIndex = 4;
    bool hasHeaderNotch = false;
    bool hasFooterNotch = false;
    bool editingPaper = false;
    bool pickBgPhoto = false;
    bool viewHasAppeared = false;

    // The bottom panel of the tools: a 50-pt header with the title and a close button over a body.
    std::shared_ptr<ui::View> bottomContainerView;
    std::shared_ptr<ui::View> bottomBgView;
    std::shared_ptr<ui::View> bottomHeaderView;
    std::shared_ptr<ui::Label> bottomTitleLabel;
    std::shared_ptr<ui::Button> bottomCloseButton;
    std::shared_ptr<ui::View> bottomBodyView;
    double bottomHeaderHeight = 50;
    std::shared_ptr<RatioSettingView> ratioSettingView;
    std::shared_ptr<CustomSliderView> sliderView;

    // Opens the panel with a body `bodyHeight` high (building it when there is none).
    // `opened` runs when the panel's spring has ended.
    void showBottomView(double bodyHeight, std::function<void()> opened = {});
    // Slides the panel out (0.3 s) and releases its controls.
    void closeBottomView();
    void ratioAction();
    // The canvas tool (types 6 to 11): solid colours, gradients with a direction, or a slot's photo
    // blurred. Each background entry keeps the slot it shows; the last entry opens the picker.
    void canvasAction();
    void canvasTypeChanged(std::int64_t index);
    void canvasDirectionChanged(std::int64_t direction);
    void canvasColorsChosen(const std::vector<gfx::Color>& colors);
    void backgroundEntryChosen(std::int64_t index);
    // A value from the custom colour popup; an empty value is ignored.
    void customColorsChosen(const std::vector<gfx::Color>& colors);
    // The paper the canvas tool edits: the bubble paper for type 11, else the collage paper.
    PaperBackgroundView* canvasPaper() const;
    std::shared_ptr<CustomSegmentedControl> canvasTypeControl, canvasDirectionControl;
    std::shared_ptr<ColorSettingView> canvasColorView;
    std::shared_ptr<ImageCollectionView> bgListView;
    std::vector<std::size_t> bgSlotArray;      // the slot of each photo entry of bgListView
    std::shared_ptr<ui::Button> colorMoreButton;
    void cornerAction();
    void paddingAction();

    std::shared_ptr<ui::View> photoSheetView;
    std::shared_ptr<PhotoPickerView> photoPickerView;

    // Opens the photo sheet for one slot (editingPaper), the background (pickBgPhoto) or all slots.
    void pickPhotoAction();
    // Closes the sheet (0.3 s), then clears the picking modes and the editing slot.
    void pickerClosed();

    // The paper's slot models and their views, whichever paper the type uses.
    const std::vector<LabNodePtr>& nodeArray() const;
    std::vector<LabItemViewPtr> itemViewArray() const;
    // The editing slot of the paper, -1 for none.
    std::int64_t editingIndex() const;
    void setEditingIndex(std::int64_t index);

    // The picker's report, with its whole selection in picking order: one slot (editingPaper),
    // the background picture (pickBgPhoto), or entry i into slot i (neither).
    void pickerSelected(const std::vector<MediaItem>& items);

    // Drawn tool icons: the strips switch (with or without its two bars) and the layout switch
    // (seams falling to the right with `falling`), at the screen's scale.
    static gfx::ImagePtr stripsIcon(bool bars, double scale);
    static gfx::ImagePtr layoutIcon(bool falling, double scale);

    void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) override;
    void brokenAction();
    void layoutAction();
    void setupTabView();

    // --- Calendar (the overlays file) ---------------------------------------------------------
    std::int64_t calendarType = 0;           // 0 none, 1 week strip, 2 month grid
    gfx::ImagePtr calendarImage;
    gfx::Color calendarColor = gfx::Color::whiteColor();
    gfx::Point calendarCenter{0.5, 0.8};     // fractions of the container
    std::shared_ptr<ui::ImageView> calendarImageView;
    std::shared_ptr<CalendarListView> calendarListView;
    std::shared_ptr<ColorThumbView> calendarColorView;
    // Places the calendar picture (and, while the tool is open, its two handles).
    void setupCalendarView();
    void calendarAction();
    // The chooser's report: a calendar, or nullptr when the selected one was tapped again.
    void calendarSelected(const std::shared_ptr<CalendarBaseView>& calendar);
    void calendarPanAction(ui::PanGestureRecognizer& pan);

    // --- Text boxes (the text file) --------------------------------------------------------------
    double keyboardHeight = 0;
    void textAction();
    void textViewDidChangeNotify(const void* sender);
    void keyboardWillShow(const base::Notification& n);
    void keyboardWillHide(const base::Notification& n);
    void keyboardWillChangeFrame(const base::Notification& n);
    void updateBottomViewPosition();
    // The caption component's host.
    ui::View* captionContainer() override { return containerView.get(); }
    gfx::Size captionContentSize() override;
    gfx::Point captionTouchOrigin() override { return containerView ? containerView->beganPoint : gfx::Point{}; }
    std::weak_ptr<CaptionCanvas> captionSelf() override { return weakSelf<PhotoWallpaperViewController>(); }
    std::optional<CaptionPanel> openCaptionPanel(double bodyHeight) override;
    void openCaptionTool() override;
    // While the calendar tool is open the delete handle removes the calendar and the move handle
    // drags it; otherwise they act on the selected text box.
    void deleteAction() override;
    void panMoveAction(ui::PanGestureRecognizer& pan) override;

    // --- Export and save (the export file) ------------------------------------------------------
    // What the export reads, copied on the main thread.
    struct ExportSlot {
        LabNode node;                        // a copy: the photo and its crop
        std::int64_t labIndex = 0;
    };
    struct ExportState {
        std::int64_t type = 0;
        gfx::Size screen;                    // W x H, points
        double safeTop = 0;
        std::vector<ExportSlot> slots;
        // Background (types 6 to 11).
        bool showBlurBg = false;
        gfx::ImagePtr bgPicture;             // the blurred picture shown
        gfx::Rect bgFrame;                   // its frame on the paper
        std::vector<gfx::Color> canvasColorArray;
        std::int64_t canvasDirection = 2;
        // Collage.
        bool interlockBottom = false, showBroken = false;
        double padding = 0, itemRatio = 1, itemPositionY = 0.5;
        std::int64_t itemCorner = 0;
        // Fuse (itemRatio) and bubbles.
        std::vector<double> widthRatioArray;
        std::vector<gfx::Point> ratioCenterArray;
        double ratioCenterY = 0.5;
        std::vector<TextNodePtr> texts;      // copies with text, laid out
        gfx::ImagePtr calendarImage;
        gfx::Point calendarCenter;
        bool hasHeaderNotch = false, hasFooterNotch = false;
    };
    std::shared_ptr<WallpaperSheetView> saveSheetView;
    ExportState exportState() const;
    // The wallpaper of `state` at wallpaperCanvasSize, scale 2 (any thread).
    static gfx::ImagePtr renderExport(const ExportState& state);
    // Renders and saves on a global queue; `completion` gets the picture on the main queue, or
    // nullptr when the save failed.
    void exportWithCompletion(std::function<void(gfx::ImagePtr image)> completion);
    void saveAction();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void initContentView();
    void initNavigationView();
    void initTabView();
    std::shared_ptr<ui::View> paperView() const;
    void layoutPaper();
    void layoutOverlays();
    double bottomPanelHeight(double bodyHeight) const;
    double bottomGap() const;
    void releasePanelControls();
    void slotTapped(const LabNodePtr& node);
    // The collage or bubble paper, which the sheet lifts to show its lower half.
    std::shared_ptr<ui::View> liftingPaper() const;

    void initCalendarView();
    // The calendar picture moved by `dy`; `finished` stores its centre.
    void moveCalendar(double dy, bool finished);
    void placeCalendarHandles();
    bool calendarToolOpen() const;

    std::vector<base::ObserverToken> observers_;
};

}  // namespace vl
