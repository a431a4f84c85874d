#pragma once
// ColorWallpaperViewController: a wallpaper of one solid colour or one gradient. A full-screen pager
// of colour pages (solid mode: the built-in colours, opening on the third with black and white moved
// to the end; gradient mode: the built-in gradients) with the lock-screen clock over it, a swatch
// strip that picks the page, a more button for a custom colour and, in gradient mode, the direction
// control. Next renders the page in the screen's shape (wallpaperCanvasSize, scale 2), saves it to
// the photo library and shows the wallpaper sheet. Nothing is kept between visits.
//
// A custom value from the colour popup becomes the first page; an empty one is ignored. The export
// draws a value as its page shows it: one colour plain, several as a gradient.
//
// Main thread only; the export renders copies of the page on a global queue.

#include <functional>
#include <memory>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/custom_segmented_control.h"
#include "controls/gradient_bg_button.h"
#include "controls/touch_views.h"
#include "panels/color_setting_view.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/label.h"
#include "wallpapers/wallpaper_clock.h"
#include "wallpapers/wallpaper_sheet_view.h"

namespace vl {

class ColorWallpaperViewController : public BaseViewController,
                                     public ui::CollectionViewDataSource,
                                     public ui::CollectionViewDelegate {
public:
    // The pages, in order: each an array of colours.
    std::vector<std::vector<gfx::Color>> colorArray;
    long currentIndex = 0;
    long bgDirection = 1;

    bool gradient() const { return gradient_; }
    // Before the view loads.
    void setGradient(bool gradient) { gradient_ = gradient; }

    // The pages of a mode.
    static std::vector<std::vector<gfx::Color>> pageList(bool gradient);
    // Renders the page `value` at the canvas size for `screen` (any thread).
    static gfx::ImagePtr renderPage(const std::vector<gfx::Color>& value, long direction, gfx::Size screen);

    // Saves the current page; the completion gets the picture, or nullptr when the save failed.
    void exportWithCompletion(std::function<void(gfx::ImagePtr image)> completion);
    void saveAction();
    // Takes a value from the colour popup.
    void addCustomColors(const std::vector<gfx::Color>& colors);
    void updateTimeLabel();

    const std::shared_ptr<CustomCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ColorSettingView>& colorView() const { return colorView_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<GradientBgButton>& nextButton() const { return nextButton_; }
    const std::shared_ptr<CustomBlurButton>& moreButton() const { return moreButton_; }
    const std::shared_ptr<CustomSegmentedControl>& directionControl() const { return directionControl_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& dayLabel() const { return dayLabel_; }
    const std::shared_ptr<WallpaperSheetView>& saveSheetView() const { return saveSheetView_; }
    const WallpaperClock& clock() const { return clock_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // Picks the page nearest to the pager's offset (what the end of a swipe does).
    void pageDidSettle();
    // Changes the gradient direction of the pages.
    void changeDirection(long direction);

private:
    void initContentView();
    void initTimeView();
    void initNavigationView();
    void scrollToCurrent();

    bool gradient_ = false;
    std::shared_ptr<ui::View> navigationView_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<GradientBgButton> nextButton_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<CustomCollectionView> collectionView_;
    std::shared_ptr<ColorSettingView> colorView_;
    std::shared_ptr<CustomBlurButton> moreButton_;
    std::shared_ptr<CustomSegmentedControl> directionControl_;
    std::shared_ptr<ui::Label> timeLabel_, dayLabel_;
    std::shared_ptr<WallpaperSheetView> saveSheetView_;
    WallpaperClock clock_;
};

}  // namespace vl
