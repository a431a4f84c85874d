#pragma once
// ui::View: a rectangle on screen that owns one layer and adds the classic view model on top of
// it: frame arithmetic, the subview tree, layout passes, hit testing, point conversion, safe-area
// insets, light and dark appearance, tint, and snapshots.
//
// Geometry. A view's bounds, centre and transform are its layer's bounds, position and affine
// transform; the transform acts about the layer's anchor point (default the middle), and the
// centre is where the anchor point sits in the superview. The frame is derived: the bounding box,
// in the superview's bounds space, of the bounds after the transform. Setting the frame:
//   - with the identity transform, sets the bounds size and moves the centre so that the frame's
//     origin lands where asked (the bounds origin is kept);
//   - with another transform, keeps the transform and the bounds origin, chooses the bounds size
//     whose transformed bounding box has the asked size (the exact solution when there is one,
//     which covers scales, flips, quarter turns and any frame read back from the view; otherwise,
//     as for a 45-degree turn, the current aspect ratio is kept and the width is matched), and
//     places the centre so that the frame's middle lands on the asked rectangle's middle (a 3-D
//     transform counts with its 2-D part here).
//   So code that lays out a transformed view resets the transform to identity, sets the frame,
//   then applies the transform again.
// Setting the bounds (or the bounds size) keeps the centre. A bounds origin other than zero shifts
// what the subviews show (scrolling): the subview at frame origin (ox, oy) appears at the top-left
// corner when the bounds origin is (ox, oy). Negative sizes are standardised; a rectangle or point
// with a value that is not finite is refused with a warning.
//
// Ownership. A view owns its subviews (and its layer); its superview pointer is non-owning and
// cleared when it is removed. Views are created with ui::make<T>(frame) (make.h), which constructs,
// sets the frame, then calls initView() and setupViews().
//
// Threads. Views are touched only on the main thread (debug builds check it). A layer tree that is
// taken out of a view to render elsewhere must not be changed while a worker renders it.
//
// Redraw. Every change that affects what is drawn reaches the layer's change notification, which
// the window uses to schedule a frame.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/appearance.h"
#include "platform/ui/layer.h"
#include "platform/ui/responder.h"
#include "platform/ui/touch.h"

namespace ui {

class GestureRecognizer;
class View;
using ViewPtr = std::shared_ptr<View>;

namespace detail {
struct ViewFactory;
}

// How a view shows its content when its bounds change, numbered as the platform numbers them. The
// mode sets the layer's contents gravity; Redraw also redraws the view after every size change.
enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

class View : public Responder {
public:
    // Prefer ui::make<T>(frame). A view made directly still works, but its initView() and
    // setupViews() do not run.
    View();
    // A view over a layer of a special kind (gradient, shape, text): `layer` becomes its layer.
    explicit View(LayerPtr layer);
    ~View() override;

    const LayerPtr& layer() const { return layer_; }

    // --- Geometry (points, superview's bounds space; see the header comment) -------------------
    gfx::Rect frame() const;
    virtual void setFrame(const gfx::Rect& frame);
    gfx::Rect bounds() const;
    void setBounds(const gfx::Rect& bounds);
    gfx::Point center() const;
    void setCenter(gfx::Point center);
    gfx::AffineTransform transform() const;
    void setTransform(const gfx::AffineTransform& transform);
    // The scale of the layer's contents (pixels per point); the window sets its screen's scale.
    double contentScaleFactor() const;
    void setContentScaleFactor(double scale);

    // --- State ------------------------------------------------------------------------------------
    double alpha() const;                         // the layer's opacity, 0..1
    void setAlpha(double alpha);                  // clamped to 0..1
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    bool clipsToBounds() const;                   // the layer's masksToBounds
    void setClipsToBounds(bool clips);
    std::optional<gfx::Color> backgroundColor() const;
    void setBackgroundColor(std::optional<gfx::Color> color);
    // The effective tint: the view's own, else its superview's, else the system blue
    // (sRGB 0, 122, 255). Setting nullopt returns the view to inheriting.
    gfx::Color tintColor() const;
    void setTintColor(std::optional<gfx::Color> color);
    bool hasOwnTintColor() const { return ownTint_.has_value(); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // This view if its tag matches, else the first match among its descendants, depth first in
    // subview order; nullptr when none.
    View* viewWithTag(long tag);

    // Touch gates. A view with interaction off takes no touches (they go to the view below it).
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

    // --- Tree -------------------------------------------------------------------------------------
    View* superview() const { return superview_; }
    // Back to front: the order of drawing and, reversed, of hit testing.
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    // Adds `view` on top. A view that has another superview is removed from there first; adding a
    // subview again brings it to the front. Adding the view itself or one of its ancestors is
    // refused with a warning (it would make a cycle).
    void addSubview(ViewPtr view);
    // At `index` in the subviews (clamped to the end).
    void insertSubview(ViewPtr view, std::size_t index);
    // Directly above or below `sibling`; a sibling that is not a subview gives addSubview().
    void insertSubviewAbove(ViewPtr view, const View* sibling);
    void insertSubviewBelow(ViewPtr view, const View* sibling);
    void insertSubviewAbove(ViewPtr view, const ViewPtr& sibling) { insertSubviewAbove(std::move(view), sibling.get()); }
    void insertSubviewBelow(ViewPtr view, const ViewPtr& sibling) { insertSubviewBelow(std::move(view), sibling.get()); }
    void bringSubviewToFront(const View* view);
    void bringSubviewToFront(const ViewPtr& view) { bringSubviewToFront(view.get()); }
    void sendSubviewToBack(const View* view);
    void sendSubviewToBack(const ViewPtr& view) { sendSubviewToBack(view.get()); }
    void exchangeSubview(std::size_t index1, std::size_t index2);
    void removeFromSuperview();
    // True when `view` is this view or one of its ancestors.
    bool isDescendantOf(const View* view) const;
    bool isDescendantOf(const ViewPtr& view) const { return isDescendantOf(view.get()); }
    // The top of this view's tree (itself when it has no superview).
    View* rootView() const;
    // The window this view is in: the root of its tree when that root is a window, else nullptr.
    virtual View* window() const;
    virtual bool isWindow() const { return false; }
    // Another owner of this view (nullptr while it is being constructed or destroyed).
    ViewPtr sharedSelf();
    // A weak reference to this view as a T, which must be its own class or a base of it (from a
    // member of that class, ui::weakSelf(this) in make.h deduces it).
    template <class T = View>
    std::weak_ptr<T> weakSelf() {
        if (auto owner = weak_from_this().lock()) return std::shared_ptr<T>(owner, static_cast<T*>(this));
        return {};
    }

    // Tree hooks, called on this view (and, for the window hooks, on every view of the moving
    // subtree, parents first).
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(View* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }

    // --- Layout -------------------------------------------------------------------------------------
    // A view needs layout when it is made, when its bounds size changes, when its safe-area insets
    // change, when it is added to a superview, when a subview is added to or removed from it
    // (outside its own layoutSubviews), and when setNeedsLayout() is called. Moving it does not.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs the layout pass now, top down: starting from the highest consecutive ancestor that needs
    // layout, every view that needs it gets safeAreaInsetsDidChange() (when its insets changed) and
    // then layoutSubviews(), once, before its subviews are visited; a subview that its parent's
    // layoutSubviews resized is laid out in the same pass. Marks set on views already passed wait
    // for the next pass.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // The size that fits in `size`; by default the current bounds size.
    virtual gfx::Size sizeThatFits(gfx::Size size) const;
    // Resizes to sizeThatFits(current size), keeping the frame's origin (the centre, when the view
    // is transformed).
    void sizeToFit();
    static constexpr double NoIntrinsicMetric = -1;
    // The natural size of the content; NoIntrinsicMetric in each dimension by default.
    virtual gfx::Size intrinsicContentSize() const { return {NoIntrinsicMetric, NoIntrinsicMetric}; }

    // --- Drawing ------------------------------------------------------------------------------------
    void setNeedsDisplay();
    // Custom drawing in the view's bounds space (y down), between the background and the subviews.
    // Called only for views that called enableDrawRect(); `rect` is the bounds. What it draws is kept
    // at device resolution and shown again until setNeedsDisplay() (on the view or its layer), a
    // change of the bounds, the appearance or the tint, or a render at another scale or sub-pixel
    // placement; so drawRect reads only the view's own state, never the context's pixels or clip.
    virtual void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) {
        (void)ctx;
        (void)rect;
    }

    // --- Hit testing --------------------------------------------------------------------------------
    // The deepest view containing `point` (this view's bounds space) that takes touches: hidden
    // views, views with alpha below 0.01 and views with interaction off give nullptr (and so do
    // their subviews); otherwise the point must be inside (pointInside), later subviews are asked
    // first, through their transforms, and this view answers when none of them does. A subview
    // that sticks out of its superview is not hit outside the superview's bounds, clipping or not.
    virtual View* hitTest(gfx::Point point, const Event* event);
    // By default: inside the bounds (min edges inclusive, max edges exclusive).
    virtual bool pointInside(gfx::Point point, const Event* event) const;

    // --- Conversion between the bounds spaces of two views ------------------------------------------
    // Any two views of one tree; nullptr stands for the window (the root of this view's tree).
    // Views of different trees meet in the space their roots' frames are in (the screen, for
    // windows). Rectangles convert to the bounding box of their converted corners. Through a
    // transform that cannot be inverted (a zero scale) the result is not a number.
    gfx::Point convertPointTo(gfx::Point point, const View* view) const;
    gfx::Point convertPointFrom(gfx::Point point, const View* view) const;
    gfx::Rect convertRectTo(const gfx::Rect& rect, const View* view) const;
    gfx::Rect convertRectFrom(const gfx::Rect& rect, const View* view) const;

    // --- Safe area ----------------------------------------------------------------------------------
    // The root's insets are set on the root (the window); a view's insets are how far, edge by
    // edge, its bounds reach past the root's safe rectangle (the root's bounds inset by them), each
    // between 0 and the view's size. Only the root's edges that have an inset count: a view that
    // reaches off screen past an edge without one gets no inset there. A transformed view measures
    // the bounding box of the safe rectangle in its own space. Setting insets on a view with a
    // superview keeps them for when it is a root again. safeAreaInsetsDidChange() runs in the layout pass, before
    // layoutSubviews(), for every view whose insets changed since its last pass.
    gfx::EdgeInsets safeAreaInsets() const;
    void setSafeAreaInsets(const gfx::EdgeInsets& insets);
    // The bounds inset by the safe-area insets.
    gfx::Rect safeAreaRect() const;
    virtual void safeAreaInsetsDidChange() {}

    // --- Appearance and tint -------------------------------------------------------------------------
    // The interface style is inherited from the superview unless overridden here; a root without an
    // override is light.
    TraitCollection traitCollection() const;
    UserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle style);
    // Called on every view whose effective traits changed (by an override, or by moving into a tree
    // with another style), parents before subviews.
    virtual void traitCollectionDidChange(const TraitCollection& previous) { (void)previous; }
    // Called on every view whose effective tint changed (by setTintColor() on it or an ancestor, or
    // by moving under another tint), parents before subviews.
    virtual void tintColorDidChange() {}

    // --- Gesture recognisers --------------------------------------------------------------------------
    // The view holds its recognisers; adding one twice keeps one entry. The recogniser machinery
    // learns of each change through the hook (set once by it).
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }
    static void setGestureRecognizerHook(std::function<void(View& view, GestureRecognizer& r, bool added)> hook);

    // --- Snapshots ------------------------------------------------------------------------------------
    // The view and its subviews (its layer tree) drawn into a new transparent picture of its bounds
    // size at `scale` pixels per point, after running pending layout. Works for views in no window.
    // The view's own alpha applies once; its centre and transform do not. nullptr for an empty view
    // or a scale that is not positive.
    gfx::ImagePtr snapshotImage(double scale);
    // Draws the view's bounds stretched into `rect` (the context's user space, y down in a top-left
    // context; upright in a bottom-left context too). Runs pending layout first when
    // `afterScreenUpdates`. False (and nothing drawn) for an empty view or rectangle.
    bool drawViewHierarchyInRect(gfx::BitmapContext& ctx, const gfx::Rect& rect, bool afterScreenUpdates = true);

    // --- Responder chain ----------------------------------------------------------------------------------
    // The owning controller if this is a controller's root view, else the superview.
    Responder* nextResponder() const override;
    // Set by the controller whose root view this is (non-owning; cleared by the controller).
    void setOwningController(Responder* controller) { owningController_ = controller; }
    Responder* owningController() const { return owningController_; }
    // Makes the first responder resign when it is this view or one of its descendants. With `force`
    // it resigns even when it would rather not. True when no descendant is the first responder
    // afterwards.
    bool endEditing(bool force);

protected:
    // Two-phase creation (make.h): initView() sets the view up, setupViews() builds its subviews;
    // both run once, in that order, after the frame is set.
    virtual void initView() {}
    virtual void setupViews() {}
    // Makes the layer call drawRect() when it draws (call from initView()).
    void enableDrawRect();

private:
    friend struct detail::ViewFactory;

    void insertSubviewAt(ViewPtr view, std::size_t index);
    void detachFromSuperviewOf(View* view);
    // The corners of the root's safe rectangle in a view's bounds space, carried down a layout pass
    // from each view to its subviews instead of being mapped from the root for every view.
    struct SafeCorners {
        gfx::Point p[4];
    };
    void layoutPass(bool safeAreaInherited, const SafeCorners* inherited = nullptr);
    std::optional<SafeCorners> safeCornersFromRoot() const;
    SafeCorners safeCornersFrom(const SafeCorners& superviews) const;
    gfx::EdgeInsets safeAreaInsetsFrom(const gfx::Rect& safeInBounds) const;
    void markDescendantNeedsLayout();
    void markSafeAreaDirty();
    void markSafeAreaDirtyIfInsetTree();
    void sizeChanged();
    void placeLayerAt(std::size_t subviewIndex);
    gfx::Point toSuperview(gfx::Point p) const;
    gfx::Point fromSuperview(gfx::Point p) const;

    LayerPtr layer_;
    View* superview_ = nullptr;
    std::vector<ViewPtr> subviews_;
    Responder* owningController_ = nullptr;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;

    std::optional<gfx::Color> ownTint_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    long tag_ = 0;
    UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::Unspecified;
    gfx::EdgeInsets rootSafeAreaInsets_;
    gfx::EdgeInsets reportedSafeAreaInsets_;

    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    bool needsLayout_ = true;
    bool descendantNeedsLayout_ = false;
    bool safeAreaDirty_ = true;
    bool inLayoutSubviews_ = false;
};

}  // namespace ui
