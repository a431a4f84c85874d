/*
 * Runs a full-screen pager in which colorArray holds the pages and currentIndex the one to save.
 * Swipes, swatch picks and custom values move that index and bring the other control in line: a
 * swipe updates the swatch strip, a pick scrolls the pager. Loading builds the views, and the
 * first layout pass places them. Saving copies the current value, direction and screen size,
 * renders from those copies and hands the picture to the sheet. Callbacks hold the controller
 * weakly, because they can outlive it.
 */
#include "wallpapers/color_wallpaper_view_controller.h"

#include <algorithm>
#include <cmath>

#include "panels/add_color_popup_view.h"
#include "platform/base/dates.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "toolkit/color_function.h"
#include "toolkit/public_function.h"
#include "wallpapers/color_paper_view.h"
#include "wallpapers/wallpaper_canvas.h"
#include "wallpapers/paper_background_view.h"
#include "wallpapers/wallpaper_gradient.h"
#include "wallpapers/wallpaper_save.h"

namespace vl {

std::vector<std::vector<gfx::Color>> ColorWallpaperViewController::pageList(bool gradient) {
    if (gradient) return ColorFunction::allGradientList();
    std::vector<gfx::Color> colors = ColorFunction::allColorList();
    std::vector<std::vector<gfx::Color>> pages;
    // Starts at the third entry: a table of white, black, A, B gives the pages A, B, black, white.
    for (std::size_t i = 2; i < colors.size(); ++i) pages.push_back({colors[i]});
    // The table opens with white and black: they close the list, black first.
    if (colors.size() >= 2) {
        pages.push_back({colors[1]});
        pages.push_back({colors[0]});
    }
    return pages;
}

// Builds a detached layer tree from its arguments alone and reads no controller state, which lets
// the export run it on another thread. For a 390 x 844 screen the canvas is 887 x 1920 points and
// the picture, at scale 2, 1774 x 3840 pixels.
gfx::ImagePtr ColorWallpaperViewController::renderPage(const std::vector<gfx::Color>& value, long direction,
                                                      gfx::Size screen) {
    const gfx::Size canvas = wallpaperCanvasSize(screen);
    auto layer = ui::Layer::make();
    layer->setFrame({0, 0, canvas.width, canvas.height});
    layer->setContentsScale(kWallpaperExportScale);
    layer->setMasksToBounds(true);
    // The first colour also lies under a gradient, as in ColorPaperView. An empty value leaves the
    // layer without a colour.
    if (!value.empty()) layer->setBackgroundColor(value.front());
    if (value.size() > 1) {
        auto gradient = ui::GradientLayer::make();
        gradient->setFrame({0, 0, canvas.width, canvas.height});
        gradient->setContentsScale(kWallpaperExportScale);
        applyWallpaperGradient(*gradient, value, direction);
        layer->addSublayer(gradient);
    }
    return PublicFunction::screenshotWithLayer(layer, kWallpaperExportScale);
}

void ColorWallpaperViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Must come before initContentView, which passes the pages to the swatch strip. The mode is
    // read during loading, so a later setGradient changes neither the pages nor the direction
    // control.
    colorArray = pageList(gradient_);
    initContentView();
    initTimeView();
    initNavigationView();
    // Lets viewDidLayoutSubviews do its work now that the views it places exist; it sets the flag
    // again after one pass.
    forbidLayoutSubviews = false;
}

void ColorWallpaperViewController::initContentView() {
    auto weak = ui::weakSelf(this);
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    // With no spacing and items as large as the view, one page is exactly one view width.
    // pageDidSettle relies on this when it divides the offset by the width.
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    flowLayout_->setItemSize(view()->bounds().size);
    collectionView_ = ui::make<CustomCollectionView>(view()->bounds(), flowLayout_);
    collectionView_->setPagingEnabled(true);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->registerClass<ColorPaperCell>(ColorPaperCell::kReuseIdentifier);
    auto self = weak.lock();
    collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    view()->addSubview(collectionView_);

    moreButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 40, 40});
    moreButton_->setIcon(gfx::imageNamed("more"));
    moreButton_->setIconSize({24, 24});
    // The button belongs to the controller, so a strong capture would form a cycle. The popup's
    // callback locks again for itself, because the editor may be gone by the time a colour is
    // chosen.
    moreButton_->clickBlock = [weak](CustomBlurButton&) {
        auto self = weak.lock();
        if (!self) return;
        AddColorPopupView::showInVC(self, [weak](std::vector<gfx::Color> colors) {
            if (auto s = weak.lock()) s->addCustomColors(colors);
        });
    };
    view()->addSubview(moreButton_);

    colorView_ = ui::make<ColorSettingView>(gfx::Rect{0, 0, 300, 40}, colorArray);
    // The pick comes from the strip, so only the pager has to follow. currentIndex is set first
    // because scrollToCurrent reads it.
    colorView_->selectedBlock = [weak](const ColorValue&, long index) {
        auto self = weak.lock();
        if (!self) return;
        self->currentIndex = std::clamp<long>(index, 0, static_cast<long>(self->colorArray.size()) - 1);
        self->scrollToCurrent();
    };
    view()->addSubview(colorView_);

    // Replaces any direction set before loading, and comes before the control is built so that its
    // selected segment agrees with the pages.
    bgDirection = 1;
    // The segment index is used directly as the direction: 0 horizontal, 1 vertical, 2 diagonal.
    // Reordering the icons would change what each one does.
    directionControl_ = CustomSegmentedControl::initWithItems(
        {gfx::imageNamed("gradient-horizon"), gfx::imageNamed("gradient-vertical"), gfx::imageNamed("gradient-diagonal")});
    directionControl_->setBounds({0, 0, 135, 30});
    directionControl_->bgBlurView()->setHidden(false);
    directionControl_->setBackgroundColor(std::nullopt);
    directionControl_->setSelectedSegmentIndex(bgDirection);
    directionControl_->setHidden(!gradient_);
    directionControl_->valueChangedBlock = [weak](std::int64_t index) {
        if (auto self = weak.lock()) self->changeDirection(static_cast<long>(index));
    };
    view()->addSubview(directionControl_);

    // Marks the first swatch, in step with currentIndex at its initial 0.
    if (!colorArray.empty()) colorView_->setupWithSelectedColors(colorArray.front());
}

void ColorWallpaperViewController::initTimeView() {
    // Off the iPad the fonts scale with the width against 375: a minWidth of 390 gives 1.04, so
    // 104 points for the time and 22.88 for the day.
    const double a = iPad ? 1 : minWidth / 375;
    timeLabel_ = ui::make<ui::Label>(gfx::Rect{});
    timeLabel_->setFont(gfx::Font::systemFont(100 * a, gfx::FontWeight::Medium));
    dayLabel_ = ui::make<ui::Label>(gfx::Rect{});
    dayLabel_->setFont(gfx::Font::systemFont(22 * a, gfx::FontWeight::Medium));
    for (const auto& label : {timeLabel_, dayLabel_}) {
        label->setTextColor(gfx::Color::whiteColor());
        // Transparent until viewDidAppear fades the labels in.
        label->setAlpha(0);
        view()->addSubview(label);
    }
    // Fills the labels at once; later changes come through the clock's callback.
    updateTimeLabel();
    clock_.start<ColorWallpaperViewController>(ui::weakSelf(this), [](ColorWallpaperViewController& self) {
        self.updateTimeLabel();
    });
}

void ColorWallpaperViewController::initNavigationView() {
    auto weak = ui::weakSelf(this);
    navigationView_ = ui::make<ui::View>(gfx::Rect{});
    navigationView_->setBackgroundColor(std::nullopt);
    view()->addSubview(navigationView_);

    backButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 28});
    backButton_->setIcon(gfx::imageNamed("back"));
    backButton_->setIconSize({16, 16});
    backButton_->clickBlock = [weak](CustomBlurButton&) {
        auto self = weak.lock();
        if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
    };
    navigationView_->addSubview(backButton_);

    nextButton_ = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    nextButton_->setBackgroundColor(gfx::Color::p3(4, 178, 106));
    nextButton_->setImage(gfx::imageNamed("next-2"));
    nextButton_->setIconSize({16, 16});
    nextButton_->setClipsToBounds(true);
    nextButton_->layer()->setCornerRadius(14);
    nextButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->saveAction();
        },
        ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(nextButton_);
}

void ColorWallpaperViewController::updateTimeLabel() {
    if (!timeLabel_) return;
    const base::Date now = base::currentDate();
    timeLabel_->setText(clockTimeText(now));
    dayLabel_->setText(clockDayText(now));
    const gfx::Size size = view()->bounds().size;
    // Without a window the inset counts as 0, which can be the case when initTimeView calls this.
    // The call at the end of the layout pass places the labels again. An inset of 47 gives a top
    // of 91, the lower edge of the navigation row.
    double top = 0;
    if (auto* w = view()->window()) top = w->safeAreaInsets().top;
    placeClockLabels(*timeLabel_, *dayLabel_, size.width, size, top + 44);
}

void ColorWallpaperViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    ui::animate(0.2, 0, ui::AnimationOptions::CurveLinear, [&] {
        timeLabel_->setAlpha(1);
        dayLabel_->setAlpha(1);
    });
}

void ColorWallpaperViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // One pass for each time the flag is cleared. Reloading and jumping to currentIndex on every
    // pass could pull the pager back in the middle of a swipe.
    if (forbidLayoutSubviews) return;
    const double W = view()->bounds().width(), H = view()->bounds().height();
    const double T = safeTop(), B = safeBottom();
    navigationView_->setFrame({0, 0, W, T + 44});
    backButton_->setCenter({15 + backButton_->bounds().width() / 2, T + 22});
    nextButton_->setCenter({W - 15 - nextButton_->bounds().width() / 2, T + 22});
    collectionView_->setFrame(view()->bounds());
    flowLayout_->setItemSize({W, H});
    // The 70 points left free on the right hold the 40-point more button with 15 on either side.
    colorView_->setFrame({0, H - B - 15 - 40, W - 70, 40});
    moreButton_->setCenter({W - 15 - moreButton_->bounds().width() / 2, H - B - 15 - 20});
    // Reads the strip's frame, so the strip must be placed first. With H 844 and B 34 the strip
    // starts at 755, and the 30-point control is centred at 725, its lower edge 15 above the
    // strip.
    directionControl_->setCenter(
        {W - 15 - directionControl_->bounds().width() / 2, colorView_->frame().y() - directionControl_->bounds().height() / 2 - 15});
    if (saveSheetView_) {
        saveSheetView_->setFrame(view()->bounds());
        saveSheetView_->setupViews();
    }
    // Reload first, then restore the page, because an offset made for another width points
    // elsewhere: page 2 at width 390 lies at 780, which at width 844 rounds to page 1.
    collectionView_->reloadData();
    scrollToCurrent();
    updateTimeLabel();
    forbidLayoutSubviews = true;
}

long ColorWallpaperViewController::numberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(colorArray.size());
}

ui::CollectionViewCellPtr ColorWallpaperViewController::cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                              const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ColorPaperCell>(cv.dequeueReusableCell(ColorPaperCell::kReuseIdentifier, ip));
    if (cell && ip.item >= 0 && ip.item < static_cast<long>(colorArray.size())) {
        // Cells are reused, so both properties are set afresh, and the page is painted now without
        // waiting for a layout pass.
        cell->colorView()->setBgDirection(bgDirection);
        cell->colorView()->setBgColorArray(colorArray[ip.item]);
        cell->colorView()->setupBackground();
    }
    return cell;
}

void ColorWallpaperViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
}

void ColorWallpaperViewController::scrollViewDidEndDecelerating(ui::ScrollView&) { pageDidSettle(); }

void ColorWallpaperViewController::pageDidSettle() {
    const double width = view()->bounds().width();
    if (width <= 0 || colorArray.empty()) return;
    const long count = static_cast<long>(colorArray.size());
    // Rounds to the nearest page: at width 390 an offset of 936 is 2.4 pages, so page 2. The clamp
    // keeps a bounce beyond either end on an existing page, and the check for an empty list above
    // keeps its range valid.
    const long index = std::clamp<long>(std::lround(collectionView_->contentOffset().x / width), 0, count - 1);
    // A swipe that falls back to its own page leaves the strip alone.
    if (index == currentIndex) return;
    currentIndex = index;
    colorView_->setupWithSelectedColors(colorArray[currentIndex]);
}

void ColorWallpaperViewController::changeDirection(long direction) {
    bgDirection = direction;
    // Repaints just the visible pages; cells filled later read bgDirection in
    // cellForItemAtIndexPath.
    for (const auto& cell : collectionView_->visibleCells()) {
        if (auto page = std::dynamic_pointer_cast<ColorPaperCell>(cell)) {
            page->colorView()->setBgDirection(bgDirection);
            page->colorView()->setupBackground();
        }
    }
}

void ColorWallpaperViewController::scrollToCurrent() {
    if (colorArray.empty() || !collectionView_) return;
    // Pending layout runs first, so that the scroll works with the item size and page count set
    // just before.
    collectionView_->layoutIfNeeded();
    collectionView_->scrollToItemAtIndexPath(ui::IndexPath::forItem(currentIndex, 0),
                                             ui::CollectionViewScrollPosition::CenteredHorizontally, false);
}

void ColorWallpaperViewController::addCustomColors(const std::vector<gfx::Color>& colors) {
    if (colors.empty()) return;  // the picture tab can hand back nothing
    // The strip and colorArray both take the value at the front, which keeps a swatch's index
    // equal to its page's index.
    colorView_->insertColors(colors);
    colorArray.insert(colorArray.begin(), colors);
    // The insertion moved the old pages up by one, so the index is set to the new page and the
    // pager reloaded before it scrolls.
    currentIndex = 0;
    collectionView_->reloadData();
    scrollToCurrent();
}

void ColorWallpaperViewController::saveAction() {
    // Stays off until the export completes, so a second tap can't start another save meanwhile.
    nextButton_->setEnabled(false);
    auto weak = ui::weakSelf(this);
    // Closing the sheet drops the pointer, possibly while the export is still running. The
    // completion then passes a null sheet to finishWallpaperSave and still enables the button.
    showWallpaperSheet(*view(), saveSheetView_, [weak] {
        if (auto self = weak.lock()) self->saveSheetView_ = nullptr;
    });
    exportWithCompletion([weak](gfx::ImagePtr image) {
        auto self = weak.lock();
        if (!self) return;
        finishWallpaperSave(self->saveSheetView_, image);
        self->nextButton_->setEnabled(true);
    });
}

void ColorWallpaperViewController::exportWithCompletion(std::function<void(gfx::ImagePtr image)> completion) {
    if (colorArray.empty()) {
        // With no pages the completion runs before this call returns; otherwise it is handed on to
        // renderAndSaveWallpaper.
        if (completion) completion(nullptr);
        return;
    }
    // What the render reads, frozen here on the main thread.
    const std::vector<gfx::Color> value = colorArray[std::clamp<long>(currentIndex, 0, static_cast<long>(colorArray.size()) - 1)];
    const long direction = bgDirection;
    const gfx::Size screen = ui::Screen::main().bounds().size;
    // The lambda owns its copies and doesn't hold the controller, so swiping on, changing the
    // direction or leaving the editor has no effect on a render under way.
    renderAndSaveWallpaper([value, direction, screen] { return renderPage(value, direction, screen); },
                           std::move(completion));
}

}  // namespace vl
