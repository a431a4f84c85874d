#pragma once
// PhotoWallpaperViewController: the photo wallpaper editor. It shows one screen-sized paper of the
// chosen WallpaperType (0 to 11) under a navigation bar and a tool bar: the collage paper for every
// type but 5 (the fuse grid) and 11 (the bubbles). The photos fill the slots in picking order;
// nothing is stored between visits.
//
// The opener creates it, sets `type` before the view loads and pushes it. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "controls/main_menu_view.h"
#include "picker/picked_media.h"
#include "platform/base/notification_center.h"
#include "wallpapers/bubble_paper_view.h"
#include "wallpapers/collage_paper_view.h"
#include "wallpapers/fuse_paper_view.h"
#include "wallpapers/wallpaper_clock.h"

namespace ui {
class Button;
class Label;
class VisualEffectView;
}  // namespace ui

namespace vl {

class ColorSettingView;
class CustomBlurButton;
class CustomSegmentedControl;
class CustomSliderView;
class ImageCollectionView;
class GradientBgButton;
class PhotoPickerView;
class RatioSettingView;

// The number of the last layout.
inline constexpr std::int64_t kLastWallpaperType = 11;

class PhotoWallpaperViewController : public BaseViewController, public MainMenuViewDelegate {
public:
    PhotoWallpaperViewController();
    ~PhotoWallpaperViewController() override;

    std::int64_t type = 0;                   // the WallpaperType; set before the view loads

    // Exactly one paper exists, chosen by type.
    std::shared_ptr<CollagePaperView> collageView;
    std::shared_ptr<FusePaperView> fuseView;
    std::shared_ptr<BubblePaperView> bubbleView;
    std::shared_ptr<ui::View> containerView;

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
    void showBottomView(double bodyHeight);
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

    std::vector<base::ObserverToken> observers_;
};

}  // namespace vl
