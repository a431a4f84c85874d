// The photo wallpaper editor's overlays: the lock-screen clock preview, the header and footer
// shades, and the calendar picture with its tool.
#include <algorithm>
#include <cmath>

#include "controls/custom_blur_button.h"
#include "panels/color_thumb_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/pan.h"
#include "wallpapers/calendar_views.h"

#include "platform/base/dates.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "wallpapers/photo_wallpaper_view_controller.h"

namespace vl {

// Builds and updates what lies over the photos in the editor. The clock labels belong to view(),
// while the shade and the calendar belong to containerView. initTimeView and initCalendarView
// create the views; initTimeView must run before layoutOverlays, which uses the shade without a
// check. For the calendar, calendarSelected stores the rendered picture, setupCalendarView fits it
// to the container and placeCalendarHandles puts the two buttons on its corners. Drags go through
// calendarPanAction to moveCalendar, which writes the final place back to calendarCenter as
// fractions, so it holds for another container size.
void PhotoWallpaperViewController::initTimeView() {
    // Phone fonts follow the width against 375 points: a width of 390 gives 1.04 and a clock of
    // 104 points. The tablet keeps 100.
    const double s = iPad ? 1 : minWidth / 375;
    timeLabel = ui::make<ui::Label>(gfx::Rect{});
    timeLabel->setTextColor(gfx::Color::whiteColor());
    timeLabel->setAlpha(0);
    timeLabel->setFont(gfx::Font::systemFont(100 * s, gfx::FontWeight::Medium));
    dayLabel = ui::make<ui::Label>(gfx::Rect{});
    dayLabel->setTextColor(gfx::Color::whiteColor());
    dayLabel->setAlpha(0);
    dayLabel->setFont(gfx::Font::systemFont(22 * s, gfx::FontWeight::Medium));
    view()->addSubview(timeLabel);
    view()->addSubview(dayLabel);
    updateTimeLabel();
    // The timer gets a weak reference and so does not keep the controller alive.
    clock.start<PhotoWallpaperViewController>(weakSelf<PhotoWallpaperViewController>(),
                                              [](PhotoWallpaperViewController& self) { self.updateTimeLabel(); });

    notchGradientLayer = ui::GradientLayer::make();
    // Black twice, then clear: between the first two stops the shade stays solid. layoutOverlays
    // sets where the second stop lies.
    notchGradientLayer->setColors({gfx::Color::black(), gfx::Color::black(), gfx::Color::clear()});
    notchGradientLayer->setStartPoint({0, 0});
    notchGradientLayer->setEndPoint({0, 1});
    notchGradientLayer->setContentsScale(screenScale);
    notchGradientLayer->setHidden(true);
    containerView->layer()->addSublayer(notchGradientLayer);
}

void PhotoWallpaperViewController::updateTimeLabel() {
    // Layout may ask for an update before the labels exist.
    if (!timeLabel || !dayLabel) return;
    const base::Date now = base::currentDate();
    timeLabel->setText(clockTimeText(now));
    dayLabel->setText(clockDayText(now));
    const gfx::Rect b = view()->bounds();
    placeClockLabels(*timeLabel, *dayLabel, b.width(), b.size, safeTop() + 44);
}

void PhotoWallpaperViewController::stopTimer() { clock.stop(); }

// The shade is solid over the safe inset T and fades out over the next 0.2 of the height. With T =
// 47 and a height of 844 it is 215.8 high and the middle stop is 47 / 215.8 = 0.218. A height of 0
// would divide by zero, so the stop is 0 then.
void PhotoWallpaperViewController::layoutOverlays() {
    const gfx::Rect b = view()->bounds();
    const double T = safeTop(), h = T + 0.2 * b.height();
    notchGradientLayer->setFrame({0, 0, b.width(), h});
    notchGradientLayer->setLocations({0, h > 0 ? T / h : 0, 1});
    updateTimeLabel();
}

// The flag, the icon and the layer change together; the reload makes the menu show the new icon.
void PhotoWallpaperViewController::headerNotchAction() {
    hasHeaderNotch = !hasHeaderNotch;
    if (headerNotchItem) headerNotchItem->image = gfx::imageNamed(hasHeaderNotch ? "notch-1" : "notch-0");
    menuView->collectionView()->reloadData();
    notchGradientLayer->setHidden(!hasHeaderNotch);
}

void PhotoWallpaperViewController::footerNotchAction() {
    // The footer shade belongs to the fuse paper. With another paper the flag and the icon stay as
    // they are.
    if (!fuseView) return;
    hasFooterNotch = !hasFooterNotch;
    if (footerNotchItem) footerNotchItem->image = gfx::imageNamed(hasFooterNotch ? "notch-footer-1" : "notch-footer-0");
    menuView->collectionView()->reloadData();
    fuseView->bottomGradientLayer->setHidden(!hasFooterNotch);
}

// --- Calendar ------------------------------------------------------------------------------------------

void PhotoWallpaperViewController::initCalendarView() {
    calendarImageView = ui::make<ui::ImageView>(gfx::Rect{});
    calendarImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    calendarImageView->layer()->setBorderColor(gfx::Color::p3(4, 178, 106));
    // The border appears with the calendar tool, at a width of 1.5.
    calendarImageView->layer()->setBorderWidth(0);
    calendarImageView->setClipsToBounds(true);
    calendarImageView->setUserInteractionEnabled(true);
    calendarImageView->setMultipleTouchEnabled(true);
    // The view holds the recognizer and the recognizer holds the block, so a strong reference here
    // would keep the controller alive in a circle.
    auto weak = weakSelf<PhotoWallpaperViewController>();
    calendarImageView->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->calendarPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    }));
    containerView->addSubview(calendarImageView);
}

// The list exists just while the tool is open and so serves as the flag.
bool PhotoWallpaperViewController::calendarToolOpen() const { return calendarListView != nullptr; }

// Fits the picture into the container: on a 390 x 844 phone it is 390 - 60 = 330 wide, a 350 x 100
// picture becomes 94.3 high, and a calendarCenter of (0.5, 0.8) puts it at (195, 675.2). Without a
// usable picture the frame is emptied, which also avoids dividing by a zero width.
void PhotoWallpaperViewController::setupCalendarView() {
    if (!calendarImageView) return;
    calendarImageView->setImage(calendarImage);
    const gfx::Size picture = calendarImage ? calendarImage->size() : gfx::Size{};
    if (!calendarImage || picture.width <= 0 || picture.height <= 0) {
        calendarImageView->setFrame({});
        return;
    }
    const gfx::Rect c = containerView->bounds();
    const double width = std::min(c.width(), c.height()) * (iPad ? 0.68 : 1) - 60;
    const double height = width * picture.height / picture.width;
    calendarImageView->setBounds({0, 0, width, height});
    calendarImageView->setCenter({calendarCenter.x * c.width(), calendarCenter.y * c.height()});
    if (calendarToolOpen()) placeCalendarHandles();
}

// The delete button sits on the top left corner, the move button on the top right. Both are
// brought to the front so that the calendar does not cover them.
void PhotoWallpaperViewController::placeCalendarHandles() {
    const gfx::Rect f = calendarImageView->frame();
    if (deleteButton) deleteButton->setCenter(f.origin);
    if (panButton) panButton->setCenter({f.maxX(), f.y()});
    for (auto* handle : {&deleteButton, &panButton})
        if (*handle) containerView->bringSubviewToFront(*handle);
}

void PhotoWallpaperViewController::calendarAction() {
    // Text boxes give up their selection: the handles serve the calendar now.
    endEditingText();
    // Has to come before the layout below, which measures bottomBodyView.
    showBottomView(55);
    auto weak = weakSelf<PhotoWallpaperViewController>();
    calendarListView = ui::make<CalendarListView>(gfx::Rect{0, 0, 128, 35});
    calendarListView->setCalendarTintColor(calendarColor);
    // Types count from 1 and 0 means no calendar, so type 0 becomes index -1, no selection.
    calendarListView->setSelectedIndex(long(calendarType) - 1);
    calendarListView->setupViews();
    calendarListView->selectedBlock = [weak](const std::shared_ptr<CalendarBaseView>& calendar) {
        if (auto self = weak.lock()) self->calendarSelected(calendar);
    };
    const double bodyWidth = bottomBodyView->bounds().width();
    // A body 390 wide gives 212 + 35 = 247, so the strip starts at 390 - 15 - 247 = 128, right
    // where the list ends.
    const double stripWidth = std::round(bodyWidth - 178) + 35;
    calendarColorView = ui::make<ColorThumbView>(gfx::Rect{bodyWidth - 15 - stripWidth, 0, stripWidth, 35});
    calendarColorView->replaceWithColors({calendarColor}, 0);
    calendarColorView->selectedBlock = [weak](const std::optional<ColorValue>& colors, bool more) {
        auto self = weak.lock();
        // The "more" entry, an empty choice and a list that is already gone leave the tint as it
        // was.
        if (!self || more || !colors || colors->empty() || !self->calendarListView) return;
        self->calendarColor = colors->front();
        self->calendarListView->setCalendarTintColor(self->calendarColor);
    };
    bottomBodyView->addSubview(calendarListView);
    bottomBodyView->addSubview(calendarColorView);
    // On a reopened tool a calendar placed earlier gets its border and handles back at once.
    const bool shown = calendarImage != nullptr;
    calendarImageView->layer()->setBorderWidth(shown ? 1.5 : 0);
    if (deleteButton) deleteButton->setHidden(!shown);
    if (panButton) panButton->setHidden(!shown);
    if (shown) placeCalendarHandles();
}

// A null calendar means the selection was taken back: the type returns to 0, the picture is
// dropped and view and handles are hidden. Otherwise the calendar is drawn into an image, which is
// what gets shown and exported.
void PhotoWallpaperViewController::calendarSelected(const std::shared_ptr<CalendarBaseView>& calendar) {
    if (calendar) {
        calendarImageView->layer()->setBorderWidth(1.5);
        calendarType = calendar->calendarType();
        calendarItem->image = gfx::imageNamed("calendar-" + std::to_string(calendarType));
        calendarImageView->layer()->setCornerRadius(calendarType == 1 ? 8 : 12);
    } else {
        calendarType = 0;
        calendarItem->image = gfx::imageNamed("calendar-0");
    }
    for (auto* handle : {&deleteButton, &panButton})
        if (*handle) (*handle)->setHidden(!calendar);
    if (dragButton) dragButton->setHidden(true);
    calendarImageView->setHidden(!calendar);
    menuView->collectionView()->reloadData();
    calendarImage = calendar ? calendar->calendarScreenshot() : nullptr;
    setupCalendarView();
    // Needed besides the call in setupCalendarView, which returns early when there is no picture.
    placeCalendarHandles();
}

// While the drag runs the view alone moves, by dy, so x stays put. At the end its centre is stored
// as fractions: y = 575.2 of 844 becomes 0.6815. An empty container keeps the old fractions.
void PhotoWallpaperViewController::moveCalendar(double dy, bool finished) {
    const gfx::Size c = containerView->bounds().size;
    if (finished) {
        const gfx::Point p = calendarImageView->center();
        if (c.width > 0 && c.height > 0) calendarCenter = {p.x / c.width, p.y / c.height};
    } else if (dy != 0) {
        const gfx::Point p = calendarImageView->center();
        calendarImageView->setCenter({p.x, p.y + dy});
    }
    placeCalendarHandles();
}

void PhotoWallpaperViewController::calendarPanAction(ui::PanGestureRecognizer& pan) {
    const auto state = pan.state();
    if (state == ui::GestureRecognizerState::Began) {
        placeCalendarHandles();
        return;
    }
    const bool finished = state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed;
    double dy = 0;
    if (!finished) {
        dy = pan.translationInView(containerView.get()).y;
        // Setting the translation back to zero makes the next call report just the new step;
        // otherwise earlier steps would be added again.
        pan.setTranslation({0, 0}, containerView.get());
    }
    moveCalendar(dy, finished);
}

}  // namespace vl
