/*
 * Shows a scrolling page of five sample widget tiles in small, medium and large sizes, and opens
 * an editor for the tile that is tapped. The controller builds its views once on load, then places
 * them in a single layout pass using the sizes held in iconInfo. Each tile carries a numeric type
 * that decides whether it draws date labels and that travels back through its clickBlock to choose
 * what the editor edits. Tiles lay themselves out separately, deriving picture and label positions
 * from the bounds the controller gives them. A navigation strip above the scroll view handles
 * going back and opening the portfolio.
 */
#include "widgets/widgets_manager_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_demo_images.h"
#include "controls/custom_blur_button.h"
#include "platform/base/calendar.h"
#include "platform/base/dates.h"
#include "platform/base/localization.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "toolkit/date_function.h"
#include "widgets/widget_edit_view_controller.h"
#include "widgets/widget_portfolio_view_controller.h"

namespace vl {

namespace {

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kChineseWeekdays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// The day number is the same in both languages, but the other two lines change roles. In Chinese,
// the weekday field holds the lunar date and holiday, while the month field holds the weekday
// name, year and month number.
WidgetTileDateLines widgetTileDateLines(base::Date date, bool chinese) {
    const base::DateComponents c = base::Calendar().components(date);
    // Calendar weekdays count from 1 for Sunday, so 1 becomes index 0 and 7 becomes index 6. A
    // value outside that range falls back to index 0 rather than reading past the table; the month
    // below is handled the same way.
    const long weekday = (c.weekday >= 1 && c.weekday <= 7) ? c.weekday - 1 : 0;
    const long month = (c.month >= 1 && c.month <= 12) ? c.month - 1 : 0;
    WidgetTileDateLines lines;
    lines.day = std::to_string(c.day);
    if (chinese) {
        const DateNode lunar = PublicFunction::chineseLunarDay(date);
        // Absent lunar parts become empty text, so a day without a holiday still ends with the
        // separating space.
        lines.weekday = "农历" + lunar.lunarMonth.value_or("") + lunar.lunarDay.value_or("") + " " + lunar.holiday.value_or("");
        lines.month = std::string(kChineseWeekdays[weekday]) + "," + std::to_string(c.year) + "年" + std::to_string(c.month) + "月";
    } else {
        lines.weekday = kWeekdays[weekday];
        lines.month = std::string(kMonths[month]) + " " + std::to_string(c.year);
    }
    return lines;
}

// ---- The tile ----

void WidgetThumbView::initView() {
    ui::View::initView();
    setClipsToBounds(true);
    layer()->setCornerRadius(15);
    layer()->setBorderWidth(0);
    layer()->setBorderColor(gfx::Color::p3(4, 178, 106, 1));
    imageView = ui::make<ui::ImageView>(gfx::Rect{});
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->layer()->setCornerRadius(15);
    imageView->setBackgroundColor(gfx::Color::p3(45, 49, 54, 1));
    addSubview(imageView);
    iconView = ui::make<ui::ImageView>(gfx::Rect{});
    iconView->setContentMode(ui::ContentMode::ScaleAspectFill);
    addSubview(iconView);
    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    titleLabel->setTextColor(normalTextColor_);
    titleLabel->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel->setClipsToBounds(true);
    addSubview(titleLabel);
    // Only types 4 and 5 get date labels. For other types the three pointers stay null, which
    // updateTimeLabel uses as its signal to do nothing.
    if (type == 4 || type == 5) {
        for (auto* label : {&dayLabel, &weekdayLabel, &monthLabel}) {
            *label = ui::make<ui::Label>(gfx::Rect{});
            (*label)->setTextColor(gfx::Color::whiteColor());
            addSubview(*label);
        }
        dayLabel->setFont(gfx::Font::boldSystemFont(type == 5 ? 38 : 32));
        weekdayLabel->setFont(gfx::Font::systemFont(type == 5 ? 12 : 10, gfx::Font::Weight::Medium));
        monthLabel->setFont(gfx::Font::systemFont(type == 5 ? 12 : 10, gfx::Font::Weight::Medium));
        updateTimeLabel();
    }
    // Added last so that it lies above the pictures and labels and receives touches anywhere on
    // the tile.
    customButton = ui::make<ui::Button>(gfx::Rect{});
    customButton->setTitleColor(gfx::Color::clear(), ui::ControlState::Normal);
    customButton->titleLabel()->setFont(gfx::Font::systemFont(15));
    // The button belongs to this view and stores these handlers, so a strong capture would form a
    // cycle and keep the tile alive.
    auto weak = weakSelf<WidgetThumbView>();
    customButton->addTarget([weak](ui::Control& c, const ui::Event*) {
        if (auto self = weak.lock()) self->setAlpha(0.75);
    }, ui::ControlEvents::TouchDown);
    customButton->addTarget([weak](ui::Control& c, const ui::Event*) {
        if (auto self = weak.lock()) self->setAlpha(1);
    }, ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    customButton->addTarget([weak](ui::Control& c, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        // Disabled while the callback runs so a second tap cannot trigger it again before it
        // returns. The locked pointer also keeps the tile alive if the callback drops other
        // references to it.
        c.setEnabled(false);
        self->setAlpha(1);
        if (self->clickBlock) self->clickBlock(*self);
        c.setEnabled(true);
    }, ui::ControlEvents::TouchUpInside);
    addSubview(customButton);
}

void WidgetThumbView::setImage(gfx::ImagePtr image) {
    image_ = std::move(image);
    if (imageView) imageView->setImage(image_);
}

void WidgetThumbView::setIcon(gfx::ImagePtr icon) {
    icon_ = std::move(icon);
    if (iconView) iconView->setImage(icon_);
    // The icon's frame comes from the image's own size, so a new icon needs another layout pass,
    // unlike a new picture, which fills a fixed area.
    setNeedsLayout();
}

void WidgetThumbView::setTitle(const std::string& title) {
    title_ = title;
    if (titleLabel) titleLabel->setText(title);
}

void WidgetThumbView::setSelected(bool selected) {
    selected_ = selected;
    // Selection is shown only by border width; the colour was already set in initView.
    layer()->setBorderWidth(selected ? 3 : 0);
}

// Works before or after the label exists, because initView reads the stored colour when it creates
// the label.
void WidgetThumbView::setNormalTextColor(const gfx::Color& color) {
    normalTextColor_ = color;
    if (titleLabel) titleLabel->setTextColor(color);
}

void WidgetThumbView::setFont(const gfx::Font& font) {
    if (customButton) customButton->titleLabel()->setFont(font);
}

void WidgetThumbView::layoutSubviews() {
    ui::View::layoutSubviews();
    setupViews();
}

void WidgetThumbView::setupViews() {
    const gfx::Rect b = bounds();
    // The bottom 35 points are kept for the title. The size is computed only while the width is 1
    // or less, so an early pass with empty bounds is retried, but once a real width is stored
    // later bounds changes do not alter it.
    if (imgSize.width <= 1) imgSize = {b.width(), b.height() - 35};
    imageView->setBounds({0, 0, imgSize.width, imgSize.height});
    // The picture clips itself, so it must repeat the corner radius that the controller may have
    // changed on the tile's layer.
    imageView->layer()->setCornerRadius(layer()->cornerRadius());
    imageView->setCenter({b.width() / 2, imgSize.height / 2});
    // The title takes 20 points and ends 5 above the tile's bottom edge, leaving 10 points between
    // it and the picture in a tile with the default picture size.
    titleLabel->setFrame({0, b.height() - 25, b.width(), 20});
    customButton->setFrame({0, 0, b.width(), b.height()});
    if (icon_) {
        const gfx::Size s = icon_->size();
        iconView->setBounds({0, 0, s.width, s.height});
        // Keeps the icon at its natural size, 10 points in from the top and right edges.
        iconView->setCenter({b.width() - 10 - s.width / 2, 10 + s.height / 2});
    } else {
        iconView->setFrame({});
    }
    // Label positions depend on the bounds, so they are recalculated on every layout, which also
    // refreshes the date.
    updateTimeLabel();
}

void WidgetThumbView::updateTimeLabel() {
    if (!dayLabel) return;
    const WidgetTileDateLines lines = widgetTileDateLines(base::currentDate(), PublicFunction::isChinese());
    dayLabel->setText(lines.day);
    weekdayLabel->setText(lines.weekday);
    monthLabel->setText(lines.month);
    const gfx::Size box = bounds().size;
    gfx::Size day = dayLabel->sizeThatFits(box);
    const gfx::Size weekday = weekdayLabel->sizeThatFits(box);
    const gfx::Size month = monthLabel->sizeThatFits(box);
    // The day box is made at least as tall as the two stacked lines with their gap of 2, so the
    // centring offset below cannot go negative.
    day.height = std::max(day.height, weekday.height + 2 + month.height);
    const double H = box.height;
    dayLabel->setBounds({0, 0, day.width, day.height});
    // The day box ends 40 points above the tile's bottom, which is 5 above the lower edge of a
    // default-sized picture.
    dayLabel->setCenter({10 + day.width / 2, H - 40 - day.height / 2});
    const gfx::Rect d = dayLabel->frame();
    weekdayLabel->setBounds({0, 0, weekday.width, weekday.height});
    weekdayLabel->setCenter({d.maxX() + 5 + weekday.width / 2,
                             d.y() + 1 + (day.height - (weekday.height + 2 + month.height)) / 2 + weekday.height / 2 - 2});
    monthLabel->setBounds({0, 0, month.width, month.height});
    monthLabel->setCenter({d.maxX() + 5 + month.width / 2, weekdayLabel->frame().maxY() + 2 + month.height / 2});
}

// ---- The hub ----

void WidgetsManagerViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    iconInfo = WindowManager::sharedInstance().iconInfo();
    initContentView();
    initNavigationView();
    // Opened last, once every view that setupViews touches has been created.
    forbidLayoutSubviews = false;
}

void WidgetsManagerViewController::initContentView() {
    contentScrollView = ui::make<ui::ScrollView>(gfx::Rect{});
    contentScrollView->setShowsVerticalScrollIndicator(false);
    contentScrollView->setShowsHorizontalScrollIndicator(false);
    // Automatic insets are off, so setupViews adds the safe areas to the tile positions and
    // content size itself.
    contentScrollView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    view()->addSubview(contentScrollView);
    // Each row points at the member to fill, so one loop can create and wire all the tiles while
    // the layout code still reaches them by name.
    struct Tile { std::shared_ptr<WidgetThumbView>* view; WidgetType type; const char* title; const char* picture; };
    const Tile tiles[] = {{&smallPhotoView, 1, "Small", "demo-6"},   {&smallCalView, 4, "Small", "demo-10"},
                          {&mediumPhotoView, 2, "Medium", "demo-8"}, {&mediumCalView, 5, "Medium", "demo-11"},
                          {&largePhotoView, 3, "Large", "demo-9"}};
    auto weak = weakSelf<WidgetsManagerViewController>();
    for (const Tile& t : tiles) {
        *t.view = ui::make<WidgetThumbView>(gfx::Rect{}, t.type);
        (*t.view)->setTitle(base::localized(t.title));
        (*t.view)->setImage(labDemoImageNamed(t.picture));
        (*t.view)->clickBlock = [weak](WidgetThumbView& tile) {
            // The type given at construction comes back here, so tapping the medium calendar tile
            // opens the editor with type 5.
            if (auto self = weak.lock()) self->openEditor(tile.type);
        };
        contentScrollView->addSubview(*t.view);
    }
}

void WidgetsManagerViewController::initNavigationView() {
    navigationView = ui::make<ui::View>(gfx::Rect{});
    navigationView->setClipsToBounds(true);
    view()->addSubview(navigationView);
    auto weak = weakSelf<WidgetsManagerViewController>();
    auto pop = [weak] {
        auto self = weak.lock();
        if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
    };
    // Added before the back button and title so it sits beneath them. Its frame later spans both,
    // making the title part of the back target.
    menuButton = ui::make<ui::Button>(gfx::Rect{});
    navigationView->addSubview(menuButton);
    // On iPad there is no back button; the title then starts at x 15 and menuButton keeps its
    // empty frame.
    if (!SDiPhoneVersion::iPad()) {
        backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton->setIcon(pictureNamed("back"));
        backButton->setIconSize({18, 18});
        if (backButton->bgBlurView()) backButton->bgBlurView()->setHidden(true);
        backButton->clickBlock = [pop](CustomBlurButton&) { pop(); };
        navigationView->addSubview(backButton);
    }
    titleLabel = ui::make<ui::Label>(gfx::Rect{});
    titleLabel->setText(base::localized("Widget"));
    titleLabel->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    titleLabel->setTextColor(gfx::Color::whiteColor());
    navigationView->addSubview(titleLabel);
    auto dim = [weak](double alpha) {
        auto self = weak.lock();
        if (!self) return;
        // backButton is null on iPad, so it is checked before dimming.
        if (self->backButton) self->backButton->setAlpha(alpha);
        self->titleLabel->setAlpha(alpha);
    };
    menuButton->addTarget([dim](ui::Control&, const ui::Event*) { dim(0.5); }, ui::ControlEvents::TouchDown);
    menuButton->addTarget([dim](ui::Control&, const ui::Event*) { dim(1); }, ui::ControlEvents::TouchUpOutside);
    menuButton->addTarget([dim, pop](ui::Control&, const ui::Event*) {
        pop();
        dim(1);
    }, ui::ControlEvents::TouchUpInside);
    portfolioButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 40, 40});
    portfolioButton->setIcon(pictureNamed("portfolio"));
    portfolioButton->setIconSize({20, 20});
    if (portfolioButton->bgBlurView()) portfolioButton->bgBlurView()->setHidden(true);
    portfolioButton->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->openPortfolio();
    };
    navigationView->addSubview(portfolioButton);
}

void WidgetsManagerViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Frames are set on the first permitted pass only; later passes, including those after a size
    // change, leave them as they are.
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

void WidgetsManagerViewController::setupViews() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), S = safeTop(), B = safeBottom();
    navigationView->setFrame({0, 0, W, S + 44});
    double x0 = 15;
    if (backButton) {
        backButton->setCenter({5 + backButton->bounds().width() / 2, S + 22});
        // The title starts directly at the back button's right edge, so the button must be
        // positioned first.
        x0 = backButton->frame().maxX();
    }
    const gfx::Size title = titleLabel->sizeThatFits({W, 999});
    titleLabel->setBounds({0, 0, title.width, title.height});
    titleLabel->setCenter({x0 + title.width / 2, S + 22});
    if (backButton) menuButton->setFrame({0, S, titleLabel->frame().maxX(), 44});
    navigationView->bringSubviewToFront(backButton);
    portfolioButton->setCenter({W - 5 - portfolioButton->bounds().width() / 2, S + 22});
    contentScrollView->setFrame({0, 0, W, H});
    // The scroll view fills the whole screen, so the navigation strip has to stay in front for
    // tiles to pass beneath it.
    view()->bringSubviewToFront(navigationView);

    // Without size information the tiles keep their empty frames, though the navigation strip has
    // already been placed.
    if (!iconInfo) return;
    const double hs = double(iconInfo->horizontalSpacing);
    // The extra 35 matches the title strip that a tile subtracts from its height, so a small
    // height of 155 gives a 190-point tile with a 155-point picture.
    const gfx::Size small{double(iconInfo->smallWidth), double(iconInfo->smallHeight + 35)};
    const gfx::Size medium{double(iconInfo->mediumWidth), double(iconInfo->mediumHeight + 35)};
    const gfx::Size large{double(iconInfo->largeWidth), double(iconInfo->largeHeight + 35)};
    smallPhotoView->setFrame({hs, S + 44 + 15, small.width, small.height});
    // Rows are chained, each starting from the previous frame, so the order matters. With spacing
    // 20 and width 155, this tile starts at x 195.
    smallCalView->setFrame({smallPhotoView->frame().maxX() + hs, S + 44 + 15, small.width, small.height});
    mediumPhotoView->setFrame({hs, smallPhotoView->frame().maxY() + 15, medium.width, medium.height});
    mediumCalView->setFrame({hs, mediumPhotoView->frame().maxY() + 15, medium.width, medium.height});
    largePhotoView->setFrame({hs, mediumCalView->frame().maxY() + 15, large.width, large.height});
    const double corner = iconInfo->previewCorner();
    for (const auto& tile : {smallPhotoView, smallCalView, mediumPhotoView, mediumCalView, largePhotoView}) {
        tile->layer()->setCornerRadius(corner);
        // Changing the layer's radius does not update the inner picture; the tile copies it during
        // its own layout.
        tile->setNeedsLayout();
    }
    // Leaves 20 points plus the bottom safe area after the last tile so it can scroll clear of the
    // screen edge.
    contentScrollView->setContentSize({W, largePhotoView->frame().maxY() + 20 + B});
}

void WidgetsManagerViewController::openEditor(WidgetType type) {
    auto editor = ui::makeController<WidgetEditViewController>();
    // Set before the push so the type is in place when the editor's view loads. Without a
    // navigation controller the new editor is simply released.
    editor->widgetType = type;
    if (navigationController()) navigationController()->pushViewController(editor, true);
}

void WidgetsManagerViewController::openPortfolio() {
    auto portfolio = ui::makeController<WidgetPortfolisViewController>();
    if (navigationController()) navigationController()->pushViewController(portfolio, true);
}

}  // namespace vl
