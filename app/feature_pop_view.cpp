/*
 * Builds a full-screen overlay with a card of paged template previews and drives it from drop-in
 * to removal. show() stores the pop-up in a process-wide slot, starts appear() and adds it to the
 * host; once the card has landed, outside taps are enabled and the timed advance begins. Swipes
 * and timed advances both end in scrollViewDidScroll, which moves the dots and recomputes
 * currentIndex. The close button, an outside tap and a chosen page all go through dismiss(), which
 * runs its completion, removes the view and empties the slot. For a chosen page, that completion
 * passes the template type to the shared handler.
 */
#include "app/feature_pop_view.h"

#include <algorithm>
#include <cmath>

#include "app/shell/base_view_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/font.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/services/test_screens.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"

namespace vl {

namespace {

const gfx::Color kGreen = gfx::Color::p3(4, 178, 106);

// This is a strong reference: a pop-up stays alive after its parent lets go, until show(),
// didMoveToSuperview() or dismiss() resets the slot.
std::shared_ptr<FeaturePopView>& slot() {
    static std::shared_ptr<FeaturePopView> s;
    return s;
}

// One handler serves all pop-ups and outlives them. While it is empty, selectAtIndex() just logs
// the choice.
std::function<void(LabType)>& openHandler() {
    static std::function<void(LabType)> h;
    return h;
}

}  // namespace

// --- Page dots -------------------------------------------------------------------------------------

void PageIndicatorView::initView() {
    ui::View::initView();
    const gfx::Rect b = bounds();
    const double h = b.height();
    const double scale = ui::Screen::main().scale();
    // This half-transparent white becomes the colour of the idle dots, because the mask set below
    // cuts both the background and the green view above it down to circles.
    setBackgroundColor(gfx::Color::white(1, 0.5));
    setClipsToBounds(true);
    layer()->setCornerRadius(h / 2);

    highlightView_ = ui::make<ui::View>(b);
    highlightView_->setBackgroundColor(kGreen);
    highlightView_->setClipsToBounds(true);
    highlightView_->layer()->setCornerRadius(h / 2);
    addSubview(highlightView_);

    auto dots = ui::Layer::make();
    dots->setFrame(b);
    dots->setContentsScale(scale);
    dots->setMasksToBounds(true);
    for (long i = 0; i < pages_; ++i) {
        auto dot = ui::Layer::make();
        // Dots are h wide with gaps of 10, so for h = 8 they start at 0, 18, 36 and 54.
        // updateWithRatio() uses the same step of h + 10, and the two must change together.
        dot->setFrame({(h + 10) * double(i), 0, h, h});
        dot->setCornerRadius(h / 2);
        dot->setBackgroundColor(gfx::Color::whiteColor());
        dots->addSublayer(dot);
    }
    layer()->setMask(dots);

    // A second mask, on the green view alone, is the moving window. Green shows only where this
    // window overlaps a circle of the dot mask.
    highlightMaskLayer_ = ui::Layer::make();
    highlightMaskLayer_->setFrame({0, 0, h, h});
    highlightMaskLayer_->setCornerRadius(h / 2);
    highlightMaskLayer_->setContentsScale(scale);
    highlightMaskLayer_->setBackgroundColor(gfx::Color::whiteColor());
    highlightMaskLayer_->setMasksToBounds(true);
    highlightView_->layer()->setMask(highlightMaskLayer_);
}

void PageIndicatorView::updateWithRatio(double ratio) {
    const double h = bounds().height();
    const double i = std::trunc(ratio);
    double f = ratio - i;
    if (std::fabs(f) < double(0.1f)) f = 0;
    // The window is one dot plus one gap wide and slides by h, not h + 10, within a page. With h =
    // 8 and ratio 1.5 it covers 22 to 40: the right half of dot 1 (18 to 26) and the left half of
    // dot 2 (36 to 44). As the fraction nears 1 it starts at dot 1's right edge and shows dot 2
    // whole, so the step to the next page causes no visible jump. Fractions under 0.1 count as 0,
    // so small offsets leave one dot fully lit.
    highlightMaskLayer_->setFrame({i * (h + 10) + f * h, 0, h + 10, h});
}

// --- Page ------------------------------------------------------------------------------------------

void FeatureItemView::initView() {
    ui::View::initView();
    titleLabel_ = ui::make<ui::Label>(gfx::Rect{0, bounds().height() - 25, bounds().width(), 25});
    titleLabel_->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(titleLabel_);
}

void FeatureItemView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Keeps the title on the bottom 25 points when the page is resized. The null check covers a
    // layout pass that comes before initView() has made the label.
    if (titleLabel_) titleLabel_->setFrame({0, bounds().height() - 25, bounds().width(), 25});
}

// --- Pop-up ----------------------------------------------------------------------------------------

void FeaturePopView::show(ui::View* host) {
    // One whose screen went away (its superview with it) is no longer on screen.
    if (slot() && slot()->superview()) return;
    // Drops a leftover pop-up that has lost its superview. If no parent is found below, the slot
    // then stays empty.
    slot().reset();
    ui::View* parent = host;
    if (!parent) parent = WindowManager::sharedInstance().window.get();
    if (!parent) {
        base::log::warning("recommend pop-up: no window to show it in");
        return;
    }
    auto pop = ui::make<FeaturePopView>(ui::Screen::main().bounds());
    slot() = pop;
    pop->appear();
    parent->addSubview(pop);
}

std::shared_ptr<FeaturePopView> FeaturePopView::current() { return slot(); }

void FeaturePopView::setOpenTemplateHandler(std::function<void(LabType)> handler) { openHandler() = std::move(handler); }

std::shared_ptr<FeatureItemView> FeaturePopView::makePage(long index, double side) {
    auto page = ui::make<FeatureItemView>(gfx::Rect{0, 0, side, side});
    const LabType type = kFirstType + index;
    // The number shown is the type minus 10, so page 0, type 73, reads "P63".
    page->titleLabel()->setText("P" + std::to_string(type - 10));
    auto preview = LabRegistry::shared().makeThumb(type);
    if (!preview) return page;
    double r = preview->settings().canvasRatio;
    // The part-blur template's preview takes its first photo's ratio.
    if (type == 76 && !preview->nodeArray.empty() && preview->nodeArray.front()) r = preview->nodeArray.front()->srcRatio();
    // The negated comparison also catches NaN. Zero, negative and infinite ratios fall back to a
    // square too, so the division below gives a usable height.
    if (!(r > 0) || !std::isfinite(r)) r = 1;
    double w = side, h = w / r;
    // Fits the preview above a 50-point strip kept for the title. With side 360 and ratio 0.5 the
    // full width would need a height of 720, so the height becomes 310 and the width 155; with
    // ratio 2 the preview keeps 360 × 180.
    if (side - 50 < h) {
        h = side - 50;
        w = h * r;
    }
    preview->setFrame({0, 0, w, h});
    preview->setCenter({side / 2, (side - 50) / 2});
    preview->setupViews();
    preview->layer()->setBorderWidth(0);
    page->preview = preview;
    page->addSubview(preview);
    return page;
}

void FeaturePopView::initView() {
    ui::View::initView();
    const gfx::Rect b = bounds();
    const double S = std::min(b.width(), b.height());
    setBackgroundColor(gfx::Color::p3(0, 0, 0, 0));
    auto weak = weakSelf<FeaturePopView>();
    // The callback moves to the main queue before touching views. Capturing a weak pointer keeps
    // the observer from holding the pop-up alive, and it is locked only when the queued block
    // runs, as the pop-up may have gone by then.
    screenObserver_ = base::NotificationCenter::defaultCenter().addObserver(kNotificationScreenSize, nullptr, [weak](const base::Notification&) {
        base::DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->screenChanged();
        });
    });

    // m is the side of a page and the width of the card; the other 120 points of card height hold
    // the title above and the dots below. A 390-point-wide phone gives m = 360 and a card of 360 ×
    // 480.
    const double m = SDiPhoneVersion::iPad() ? S * double(0.65f) - 30 : S - 30;
    containerView_ = ui::make<ui::View>(gfx::Rect{0, 0, m, m + 120});
    containerView_->setBackgroundColor(gfx::Color::p3(33, 37, 41));
    containerView_->layer()->setCornerRadius(25);
    containerView_->layer()->setBorderWidth(1);
    containerView_->layer()->setBorderColor(gfx::Color::p3(61, 67, 75));
    containerView_->setClipsToBounds(true);
    // The card starts wholly above the screen: with m = 360 its centre is at -480 and its bottom
    // edge at -240. appear() brings it down from there.
    containerView_->setCenter({b.width() / 2, -(m + 120)});
    addSubview(containerView_);

    closeButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    closeButton_->setImage(pictureNamed("close-3"));
    closeButton_->layer()->setCornerRadius(25);
    closeButton_->layer()->setBorderWidth(1);
    closeButton_->layer()->setBorderColor(gfx::Color::whiteColor());
    closeButton_->setClipsToBounds(true);
    closeButton_->setAlpha(0);
    closeButton_->setCenter({b.width() / 2, b.height() * double(0.85f)});
    closeButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->closeAction();
        },
        ui::ControlEvents::TouchUpInside);
    addSubview(closeButton_);

    titleLabel_ = ui::make<ui::Label>(gfx::Rect{0, 20, m, 30});
    titleLabel_->setText(base::localized("Recommend"));
    titleLabel_->setFont(gfx::Font::systemFont(20, gfx::FontWeight::Semibold));
    titleLabel_->setTextColor(kGreen);
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    containerView_->addSubview(titleLabel_);

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    flowLayout_->setItemSize({m, m});
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{0, 70, m, m}, flowLayout_);
    collectionView_->setPagingEnabled(true);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->registerClass<ui::CollectionViewCell>(kCellIdentifier);
    // weak.lock() yields an owner only once a shared_ptr holds this object, so this set-up belongs
    // in initView() and could not run in the constructor.
    auto self = std::static_pointer_cast<FeaturePopView>(weak.lock());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    containerView_->addSubview(collectionView_);

    // The width is exactly the dots plus the gaps between them: 4 × 8 + 3 × 10 = 62 points.
    indicatorView_ = ui::make<PageIndicatorView>(gfx::Rect{0, 0, double(pages) * 8 + double(pages - 1) * 10, 8}, pages);
    indicatorView_->updateWithRatio(0);
    indicatorView_->setCenter({m / 2, m + 96});
    containerView_->addSubview(indicatorView_);

    // All pages are built once at full size and kept in items_; the reusable cells merely host
    // them.
    for (long i = 0; i < pages; ++i) items_.push_back(makePage(i, m));

    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->tapAction();
    });
    tapGesture_->setDelegate(self);
    // Stays off until the drop-in ends, so a tap outside the card cannot dismiss the pop-up while
    // it is still arriving.
    tapGesture_->setEnabled(false);
    addGestureRecognizer(tapGesture_);
}

void FeaturePopView::didMoveToSuperview() {
    ui::View::didMoveToSuperview();
    // The slot is compared with this view so that an older pop-up leaving late does not clear the
    // slot of a newer one. Cancelling the pending request also ends the timed advance.
    if (!superview() && slot().get() == this) {
        base::cancelPreviousPerformRequests(this);
        slot().reset();
    }
}

void FeaturePopView::appear() {
    auto weak = weakSelf<FeaturePopView>();
    ui::animate(0.2, [this] {
        setBackgroundColor(gfx::Color::p3(0, 0, 0, 0.85));
        closeButton_->setAlpha(1);
    });
    ui::animate(0.5, 0, ui::Spring{0.6, 0.1}, ui::AnimationOptions{},
                [this] { containerView_->setCenter({bounds().width() / 2, bounds().height() / 2}); },
                [weak](bool) {
                    auto self = weak.lock();
                    // The pop-up may have been released before the animation finished, in which
                    // case no timer is started.
                    if (!self) return;
                    self->tapGesture_->setEnabled(true);
                    self->autoScrollNext();
                });
}

void FeaturePopView::autoScrollNext() {
    // Cancelling first leaves one pending advance at most, however often this is called, and
    // restarts the 5 seconds from now.
    base::cancelPreviousPerformRequests(this);
    auto weak = weakSelf<FeaturePopView>();
    base::performAfterDelay(this, "scrollToNext", 5, [weak] {
        if (auto self = weak.lock()) self->scrollToNext();
    });
}

void FeaturePopView::scrollToNext() {
    currentIndex += 1;
    // After the last page the advance returns to the first: with 4 pages, 3 becomes 4 and then 0.
    // Scrolling then updates currentIndex again through scrollViewDidScroll().
    if (currentIndex >= pages) currentIndex = 0;
    collectionView_->scrollToItemAtIndexPath({0, currentIndex}, ui::CollectionViewScrollPosition::CenteredHorizontally, true);
    autoScrollNext();
}

// Stops the timed advance, shrinks the card and then removes the view. The completion runs after
// the animation but before the removal, so a show() called from inside it still finds this pop-up
// on screen and does nothing.
void FeaturePopView::dismiss(std::function<void()> completion) {
    base::cancelPreviousPerformRequests(this);
    auto weak = weakSelf<FeaturePopView>();
    ui::animate(
        0.3,
        [this] {
            closeButton_->setAlpha(0);
            setBackgroundColor(gfx::Color::p3(0, 0, 0, 0.6));
            containerView_->setTransform(gfx::AffineTransform::scale(double(0.01f), double(0.01f)));
        },
        [weak, completion = std::move(completion)](bool) {
            // This strong reference keeps the object alive through the removal, which can release
            // both the parent's and the slot's hold on it. The completion is called even when the
            // pop-up is already gone.
            auto self = weak.lock();
            if (completion) completion();
            if (!self) return;
            self->removeFromSuperview();
            if (slot() == self) slot().reset();   // also when it had no superview
        });
}

void FeaturePopView::selectAtIndex(long index) {
    const LabType type = kFirstType + index;
    if (auto& handler = openHandler()) {
        handler(type);
        return;
    }
    base::log::warning("recommend pop-up: nothing opens template type " + std::to_string(type) + " yet");
}

void FeaturePopView::closeAction() {
    closeButton_->setEnabled(false);
    dismiss(nullptr);
    closeButton_->setEnabled(true);
}

void FeaturePopView::tapAction() {
    // Prevents a second outside tap from starting another dismissal while the first is still
    // animating.
    tapGesture_->setEnabled(false);
    dismiss(nullptr);
}

void FeaturePopView::screenChanged() {
    // The frame has to be set first, because the card's new centre is worked out from bounds().
    setFrame(ui::Screen::main().bounds());
    containerView_->setCenter({bounds().width() / 2, bounds().height() / 2});
}

long FeaturePopView::numberOfItemsInSection(ui::CollectionView&, long) { return pages; }

ui::CollectionViewCellPtr FeaturePopView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(kCellIdentifier, ip);
    // The list is copied because removing a subview changes the original. A reused cell may still
    // hold another page, which has to go before the right one is added.
    const std::vector<ui::ViewPtr> old = cell->contentView()->subviews();
    for (const ui::ViewPtr& v : old) v->removeFromSuperview();
    // An index outside items_ leaves the cell empty instead of reading past the vector.
    if (ip.item >= 0 && std::size_t(ip.item) < items_.size()) cell->contentView()->addSubview(items_[std::size_t(ip.item)]);
    cell->setBackgroundColor(std::nullopt);
    cell->contentView()->setBackgroundColor(std::nullopt);
    return cell;
}

void FeaturePopView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
    auto weak = weakSelf<FeaturePopView>();
    const long index = ip.item;
    // The index is copied, as the index path reference need not outlive this call. Nothing is
    // opened if the pop-up is destroyed before the animation ends.
    dismiss([weak, index] {
        if (auto self = weak.lock()) self->selectAtIndex(index);
    });
}

void FeaturePopView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double width = collectionView_->bounds().width();
    // Without a width, for example before layout, the division below would give no usable ratio.
    if (!(width > 0)) return;
    const double ratio = scrollView.contentOffset().x / width;
    indicatorView_->updateWithRatio(ratio);
    // Rounds to the nearest page, so the next timed advance continues from where a swipe ended. At
    // width 360 an offset of 540 gives 1.5, which rounds to page 2.
    currentIndex = long(std::lround(ratio));
}

// Keeps a timed advance from moving the pages under the finger; the timer starts afresh when the
// finger lifts.
void FeaturePopView::scrollViewWillBeginDragging(ui::ScrollView&) { base::cancelPreviousPerformRequests(this); }

void FeaturePopView::scrollViewDidEndDragging(ui::ScrollView&, bool) { autoScrollNext(); }

bool FeaturePopView::shouldReceiveTouch(ui::GestureRecognizer*, const ui::Touch* touch) {
    if (!touch) return false;
    // Touches on the card are left to the pages, so the gesture sees only those outside it. Both
    // values are in this view's coordinates, because the card is a direct subview.
    return !containerView_->frame().contains(touch->locationInView(this));
}

// --- Test screen -----------------------------------------------------------------------------------

namespace {
class RecommendScreen : public ui::ViewController {
public:
    void viewDidLoad() override { view()->setBackgroundColor(gfx::Color::p3(20, 22, 25)); }
    void viewDidAppear(bool animated) override {
        ui::ViewController::viewDidAppear(animated);
        // viewDidAppear can run again when the screen returns, and a dismissed pop-up should not
        // come back with it.
        if (shown_) return;
        shown_ = true;
        setOpenTemplateHandlerIfUnset();
        FeaturePopView::show(view().get());
    }

private:
    static void setOpenTemplateHandlerIfUnset() {
        // A handler installed earlier is kept; the reporting one set here remains after this
        // screen has gone.
        if (openHandler()) return;
        FeaturePopView::setOpenTemplateHandler([](LabType type) {
            services::testing::reportTestScreen("recommend", "open template " + std::to_string(type));
        });
    }
    bool shown_ = false;
};
}  // namespace

// The factory ignores both of its arguments, and the cast gives the lambda the base controller
// pointer as its return type.
void registerRecommendTestScreens() {
    services::testing::registerTestScreen("recommend", [](const std::string&, const std::filesystem::path&) {
        return std::static_pointer_cast<ui::ViewController>(ui::makeController<RecommendScreen>());
    });
}

}  // namespace vl
