#pragma once
// ui::ScrollView: a view whose bounds origin (the content offset) moves over a larger content area
// when dragged, with the classic scroll-view model.
//
// Geometry. contentOffset is the bounds origin: the content point shown at the top-left corner.
// Subviews are placed in content coordinates and scroll with it. contentSize is the scrollable
// area; contentInset adds room around it (and adjustedContentInset adds the safe-area insets the
// adjustment behaviour asks for). The offset may rest anywhere between
//     minimum = (-adjusted.left, -adjusted.top)
//     maximum = (max(minimum.x, contentSize.width + adjusted.right - bounds.width),
//                max(minimum.y, contentSize.height + adjusted.bottom - bounds.height)).
// Programmatic offsets are not clamped (setContentOffset puts the offset where asked); a drag and
// its deceleration end inside the range. Changing the insets moves an offset that rested at the old
// minimum of an axis to the new minimum, so content pinned to the top stays pinned.
//
// Axes. An axis scrolls when the content (with its insets) is larger than the bounds along it, or
// when alwaysBounce is set for it. A drag mostly along an axis that cannot scroll fails the scroll
// view's pan, which leaves the drag to an enclosing scroll view (a vertical grid inside a
// horizontal pager).
//
// Dragging. The pan recogniser (panGestureRecognizer(); delegate: the scroll view itself, which
// subclasses may refine) begins after 10 pt of movement; the content follows the finger from there.
// Past an edge the content is rubber-banded (the overshoot is reduced by the classic
// (1 - 1 / (x * 0.55 / d + 1)) * d, d the bounds size) when bounces is on, and clamped otherwise.
// On release the scroll view works out where it will come to rest (the target):
//   - an offset outside the range returns to the nearest edge;
//   - with paging, a multiple of the bounds size: the next or previous page when the release is
//     quick enough (at least 0.2 pt/ms) in that direction, else the nearest one, never more than
//     one page from the page the drag started on;
//   - otherwise where the deceleration ends: the velocity v (pt/ms) decays as v * rate^t with t in
//     milliseconds (decelerationRate: Normal 0.998, Fast 0.99), travelling -v / ln(rate), clamped
//     to the range;
// then subclasses (targetContentOffsetForProposedContentOffset) and the delegate
// (scrollViewWillEndDragging, which may replace it) refine it. Movement towards a chosen target
// eases out exponentially at the same rate; a free deceleration that runs past an edge bounces
// back with a critically damped spring (or stops at the edge without bounces).
//
// Events, in order: WillBeginDragging, DidScroll for every offset change, WillEndDragging(velocity
// in pt/ms, target in/out), DidEndDragging(willDecelerate), then, when it moves on,
// WillBeginDecelerating ... DidEndDecelerating. Animated setContentOffset / scrollRectToVisible /
// scrollToTop end with DidEndScrollingAnimation. A touch landing while the content moves stops it
// (no DidEnd event is sent for the interrupted motion) and is kept from the content; lifting it
// without a drag settles the offset (back into the range, onto a page) with the deceleration
// events.
//
// Content touches. With delaysContentTouches (default) a touch reaches the content (touchesBegan
// of the view it landed on) only after 0.15 s without a drag, or when it lifts first; a drag that
// starts before then never reaches the content. A drag that starts later cancels the content's
// touch when canCancelContentTouches is on and touchesShouldCancelInContentView(view) agrees (by
// default: every view except controls); otherwise the scroll view does not scroll.
//
// Motion runs on base::Clock: a tick on the main queue every 1/60 s while the content moves, so
// tests advance the clock instead of waiting. Indicators are thin rounded bars drawn in the scroll
// view's layer above the content; they show while the content is dragged or moves and hide 0.5 s
// after it stops.
//
// Zoom (programmatic only; there is no pinch-to-zoom): with a viewForZooming from the delegate,
// setZoomScale scales that view about its top-left corner, sets the content size to its scaled
// frame and keeps the visible centre over the same content; zoomToRect fits a rectangle of that
// view into the bounds.
//
// Main thread only, as every view.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view.h"

namespace ui {

class PanGestureRecognizer;
class ScrollView;

namespace detail {
class ScrollPanRecognizer;
class ScrollTouchDelayRecognizer;
}  // namespace detail

// How the safe-area insets add to the content insets, numbered as the platform numbers them.
// Automatic behaves as ScrollableAxes here (no navigation or tab bar adjusts a scroll view).
enum class ScrollViewContentInsetAdjustmentBehavior { Automatic = 0, ScrollableAxes = 1, Never = 2, Always = 3 };

// Default: dark bars (good on light content); Black: dark; White: light.
enum class ScrollViewIndicatorStyle { Default = 0, Black = 1, White = 2 };

// The fraction of the velocity kept per millisecond.
struct ScrollViewDecelerationRate {
    static constexpr double Normal = 0.998;
    static constexpr double Fast = 0.99;
};

// Told of scrolling. Every method has a no-op default. Held weakly.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
    // `velocity` in points per millisecond (the direction the content moves); `targetContentOffset`
    // holds where the content will come to rest and may be changed.
    virtual void scrollViewWillEndDragging(ScrollView& scrollView, gfx::Point velocity, gfx::Point* targetContentOffset) {
        (void)scrollView;
        (void)velocity;
        (void)targetContentOffset;
    }
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {
        (void)scrollView;
        (void)willDecelerate;
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) {
        (void)scrollView;
        return true;
    }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidChangeAdjustedContentInset(ScrollView& scrollView) { (void)scrollView; }
    // Zooming.
    virtual View* viewForZoomingInScrollView(ScrollView& scrollView) {
        (void)scrollView;
        return nullptr;
    }
    virtual void scrollViewDidZoom(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {
        (void)scrollView;
        (void)view;
        (void)scale;
    }
};

class ScrollView : public View, public GestureRecognizerDelegate {
public:
    // How long a touch waits before it reaches the content (delaysContentTouches).
    static constexpr double kContentTouchDelay = 0.15;
    // Duration of animated offset changes.
    static constexpr double kScrollAnimationDuration = 0.3;

    ScrollView();
    ~ScrollView() override;

    // --- Content -----------------------------------------------------------------------------------
    gfx::Size contentSize() const { return contentSize_; }
    virtual void setContentSize(gfx::Size size);   // negative sides count as 0
    gfx::Point contentOffset() const { return bounds().origin; }
    // Moves the offset at once (stopping any motion); DidScroll follows when it changed.
    virtual void setContentOffset(gfx::Point offset);
    // Animated: eases there over kScrollAnimationDuration, then DidEndScrollingAnimation.
    void setContentOffset(gfx::Point offset, bool animated);
    const gfx::EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const gfx::EdgeInsets& insets);
    ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return adjustmentBehavior_; }
    void setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior behavior);
    // contentInset plus the safe-area insets that the adjustment behaviour adds.
    gfx::EdgeInsets adjustedContentInset() const;
    // The resting range of the offset (see the header comment).
    gfx::Point minimumContentOffset() const;
    gfx::Point maximumContentOffset() const;
    // Whether the content scrolls along x / y (larger than the bounds, or always bouncing).
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    // --- Behaviour ---------------------------------------------------------------------------------
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool v) { alwaysBounceVertical_ = v; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool v) { alwaysBounceHorizontal_ = v; }
    // A drag that starts mostly along one axis stays on that axis.
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool v) { directionalLock_ = v; }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate);   // clamped to 0.5 .. 0.9999
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool v);
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool v) { canCancelContentTouches_ = v; }
    // Whether a drag may take over a touch that `view` (inside the content) is already handling.
    // By default yes for every view except controls.
    virtual bool touchesShouldCancelInContentView(View* view);

    // --- Indicators --------------------------------------------------------------------------------
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool v);
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool v);
    ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollViewIndicatorStyle style);
    const gfx::EdgeInsets& scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const gfx::EdgeInsets& insets);
    // Shows the indicators briefly.
    void flashScrollIndicators();
    // Whether the bar of an axis is showing now (for tests and snapshots).
    bool isShowingVerticalIndicator() const;
    bool isShowingHorizontalIndicator() const;

    // --- Scroll to top -----------------------------------------------------------------------------
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool v) { scrollsToTop_ = v; }
    // What a tap on the status bar does: when scrollsToTop is on and the delegate agrees, animates
    // to the top (the minimum y offset) and tells the delegate. True when it scrolls.
    bool scrollToTop();
    // The scroll view the status-bar tap goes to in `root`'s tree: the only visible one with
    // scrollsToTop on (nullptr when there is none, or more than one).
    static ScrollView* scrollViewForScrollToTop(View* root);
    // Scrolls the least distance that shows `rect` (content coordinates), if it can.
    void scrollRectToVisible(const gfx::Rect& rect, bool animated);

    // --- State -------------------------------------------------------------------------------------
    // A finger is down on the scroll view (it may not have started dragging).
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    // Moving on after a drag (deceleration, bounce, paging).
    bool isDecelerating() const { return decelerating_; }
    // An animated offset change is running.
    bool isScrollAnimating() const { return animating_; }
    // Ends any motion where the content is now (no events).
    void stopScrolling();

    // --- Zoom --------------------------------------------------------------------------------------
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double s);
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double s);
    double zoomScale() const { return zoomScale_; }
    // Clamped to the minimum and maximum; does nothing without a view for zooming.
    void setZoomScale(double scale, bool animated = false);
    // `rect` in the zooming view's own coordinates.
    void zoomToRect(const gfx::Rect& rect, bool animated);
    bool isZooming() const { return zooming_; }

    // --- Delegate and recognisers --------------------------------------------------------------------
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    virtual void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // GestureRecognizerDelegate: the scroll view is its pan's delegate. Subclasses may refine
    // which touches the pan takes (shouldReceiveTouch) or whether it begins; call the base.
    bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer) override;

    void layoutSubviews() override;

protected:
    void initView() override;
    void didMoveToSuperview() override;
    void safeAreaInsetsDidChange() override;

    // After every change of the offset, before the delegate's DidScroll (subclasses lay out).
    virtual void contentOffsetDidChange(gfx::Point previous) { (void)previous; }
    // Refines where a drag comes to rest, before the delegate sees it (`velocity` in pt/ms).
    virtual gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point velocity) {
        (void)velocity;
        return proposed;
    }
    // The adjusted insets changed (the scroll view has already moved a pinned offset).
    virtual void adjustedContentInsetDidChange();

    // The offset clamped into the resting range.
    gfx::Point clampedOffset(gfx::Point offset) const;

private:
    friend class detail::ScrollPanRecognizer;
    friend class detail::ScrollTouchDelayRecognizer;

    // One axis of a motion after a drag or of an animated offset change.
    struct AxisMotion {
        enum class Mode { Idle, Decay, Target, Spring, Timed };
        Mode mode = Mode::Idle;
        double start = 0;      // offset when the phase began
        double velocity = 0;   // pt/ms when the phase began
        double k = 0;          // decay constant, 1/ms
        double target = 0;     // Target, Timed: end point; Spring: the edge
        double t0 = 0;         // clock seconds when the phase began
        double duration = 0;   // Timed: seconds
    };

    void attachRecognizers();
    void setOffsetInternal(gfx::Point offset);
    void notifyAdjustedInsetChange(gfx::EdgeInsets before);

    // Touch and drag steps (from the recognisers).
    void touchDidBegin();
    void touchDidEndWithoutDrag();
    void dragBegan();
    void dragChanged();
    void dragEnded(bool cancelled);
    bool panShouldBegin();
    bool panShouldBeginWithMovement(gfx::Point movement) const;

    // Motion.
    bool isMoving() const;
    void startSettle(gfx::Point target, gfx::Point velocity, bool freeDeceleration, bool paging);
    void startTimedMotion(gfx::Point target, double duration);
    void scheduleTick();
    void tick(std::uint64_t generation);
    bool stepAxis(AxisMotion& m, double now, double minimum, double maximum, double* value);
    void finishMotion();
    void zoomToCentre(View* view, double scale, gfx::Point centre, bool animated);
    double pagedTarget(double offset, double velocity, double page, double startPage, double minimum, double maximum) const;

    // Indicators.
    void updateIndicators();
    void showIndicators();
    void scheduleIndicatorHide(double delay);
    bool indicatorsWanted() const;

    gfx::Size contentSize_;
    gfx::EdgeInsets contentInset_;
    ScrollViewContentInsetAdjustmentBehavior adjustmentBehavior_ = ScrollViewContentInsetAdjustmentBehavior::Automatic;
    gfx::EdgeInsets lastAdjustedInset_;

    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool directionalLock_ = false;
    double decelerationRate_ = ScrollViewDecelerationRate::Normal;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;
    bool scrollsToTop_ = true;

    bool showsVerticalIndicator_ = true;
    bool showsHorizontalIndicator_ = true;
    ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
    gfx::EdgeInsets indicatorInsets_;
    LayerPtr verticalIndicator_;
    LayerPtr horizontalIndicator_;
    bool indicatorsShown_ = false;
    std::uint64_t indicatorGeneration_ = 0;

    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool animating_ = false;
    bool zooming_ = false;
    bool caughtMotion_ = false;             // the current touch stopped a motion
    bool contentTouchesDelivered_ = false;  // the current touch reached the content

    gfx::Point dragStart_;      // the unbanded offset the drag started from
    gfx::Point dragBaseline_;   // the pan's translation when it began
    double dragStartPageX_ = 0, dragStartPageY_ = 0;
    int lockedAxis_ = 0;        // 0 both, 1 horizontal, 2 vertical

    AxisMotion motionX_, motionY_;
    std::uint64_t motionGeneration_ = 0;
    bool inMotionStep_ = false;
    bool scrollToTopPending_ = false;   // the running animation is a scroll to the top

    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    double zoomScale_ = 1;

    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<GestureRecognizer> touchDelay_;
};

}  // namespace ui
