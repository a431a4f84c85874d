#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform/ui/render_internal.h"

namespace ui {

namespace {

void assertMainThread(const char* what) { base::assertMainThread("ui::View", what); }

std::function<void(View&, GestureRecognizer&, bool)>& gestureHook() {
    static std::function<void(View&, GestureRecognizer&, bool)> hook;
    return hook;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool finite(double v) { return std::isfinite(v); }
bool finite(gfx::Point p) { return finite(p.x) && finite(p.y); }
bool finite(const gfx::Rect& r) {
    return finite(r.origin.x) && finite(r.origin.y) && finite(r.size.width) && finite(r.size.height);
}

// Negative sizes made positive (the origin moves to the minimum corner).
gfx::Rect standardised(const gfx::Rect& r) {
    gfx::Rect s = r;
    if (s.size.width < 0) {
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
    }
    return s;
}

// --- Layer geometry -------------------------------------------------------------------------------------
//
// A point p of a layer's bounds space lands in its superlayer's bounds space at
//     position + T(p - bounds.origin - anchor * bounds.size)
// where T is the layer's transform (its translation included) applied to the plane z = 0 and
// projected; a superlayer's sublayerTransform then acts about the superlayer's anchor point. The
// common cases (identity, affine) are computed directly so that frame arithmetic stays exact; the
// rest goes through the layer's own plane map.

struct Placement {
    enum class Kind { Identity, Affine, Plane } kind = Kind::Identity;
    gfx::Point offset;        // bounds.origin + anchor * size
    gfx::Point position;
    gfx::AffineTransform a;   // Affine
    PlaneTransform plane;     // Plane: the whole map into the superlayer's space
};

Placement placementOf(const Layer& layer) {
    Placement pl;
    const gfx::Rect b = layer.bounds();
    const gfx::Point anchor = layer.anchorPoint();
    pl.offset = {b.origin.x + anchor.x * b.size.width, b.origin.y + anchor.y * b.size.height};
    pl.position = layer.position();
    const Layer* sup = layer.superlayer();
    if (sup && !sup->sublayerTransform().isIdentity()) {
        pl.kind = Placement::Kind::Plane;
        pl.plane = PlaneTransform::fromTransform3D(layer.transformToSuperlayer());
        return pl;
    }
    const gfx::Transform3D t = layer.transform();
    if (t.isIdentity()) return pl;
    // Only the plane z = 0 matters: the third row and column do not enter the projection.
    if (t.m14 == 0 && t.m24 == 0 && t.m44 == 1) {
        pl.kind = Placement::Kind::Affine;
        pl.a = gfx::AffineTransform{t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
        return pl;
    }
    pl.kind = Placement::Kind::Plane;
    pl.plane = PlaneTransform::fromTransform3D(layer.transformToSuperlayer());
    return pl;
}

gfx::Point localToSuper(const Placement& pl, gfx::Point p) {
    const gfx::Point q{p.x - pl.offset.x, p.y - pl.offset.y};
    switch (pl.kind) {
        case Placement::Kind::Identity: return {pl.position.x + q.x, pl.position.y + q.y};
        case Placement::Kind::Affine: {
            const gfx::Point t = pl.a.apply(q);
            return {pl.position.x + t.x, pl.position.y + t.y};
        }
        case Placement::Kind::Plane: {
            const auto r = pl.plane.apply(p);
            return r ? *r : gfx::Point{kNaN, kNaN};
        }
    }
    return {kNaN, kNaN};
}

gfx::Point superToLocal(const Placement& pl, gfx::Point s) {
    const gfx::Point q{s.x - pl.position.x, s.y - pl.position.y};
    switch (pl.kind) {
        case Placement::Kind::Identity: return {q.x + pl.offset.x, q.y + pl.offset.y};
        case Placement::Kind::Affine: {
            if (!pl.a.isInvertible()) return {kNaN, kNaN};
            const gfx::Point t = pl.a.inverted().apply(q);
            return {t.x + pl.offset.x, t.y + pl.offset.y};
        }
        case Placement::Kind::Plane: {
            const auto inv = pl.plane.inverted();
            if (!inv) return {kNaN, kNaN};
            const auto r = inv->apply(s);
            // A point behind a perspective viewer has no place on the layer.
            if (!r || !pl.plane.apply(*r)) return {kNaN, kNaN};
            return *r;
        }
    }
    return {kNaN, kNaN};
}

// The bounding box of four points.
gfx::Rect boxOf(const gfx::Point (&pts)[4]) {
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const auto& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

template <class F>
gfx::Rect mapRect(const gfx::Rect& r, F&& map) {
    if (r.isNull()) return gfx::Rect::null();
    const gfx::Rect s = standardised(r);
    const gfx::Point pts[4] = {map(gfx::Point{s.minX(), s.minY()}), map(gfx::Point{s.maxX(), s.minY()}),
                               map(gfx::Point{s.maxX(), s.maxY()}), map(gfx::Point{s.minX(), s.maxY()})};
    return boxOf(pts);
}

// The frame a layer would have with the given bounds and position (its own transform only, as
// the layer's frame: the superlayer's sublayerTransform is not part of it).
gfx::Rect frameFor(const Layer& layer, const gfx::Rect& bounds, gfx::Point position) {
    const gfx::Point anchor = layer.anchorPoint();
    const gfx::Transform3D t = layer.transform();
    if (t.isIdentity()) {
        return {position.x - anchor.x * bounds.size.width, position.y - anchor.y * bounds.size.height,
                bounds.size.width, bounds.size.height};
    }
    Placement pl;
    pl.offset = {bounds.origin.x + anchor.x * bounds.size.width, bounds.origin.y + anchor.y * bounds.size.height};
    pl.position = position;
    if (t.m14 == 0 && t.m24 == 0 && t.m44 == 1) {
        pl.kind = Placement::Kind::Affine;
        pl.a = gfx::AffineTransform{t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
    } else {
        pl.kind = Placement::Kind::Plane;
        pl.plane = PlaneTransform::fromTransform3D(gfx::Transform3D::translation(-pl.offset.x, -pl.offset.y, 0)
                                                       .concat(t)
                                                       .concat(gfx::Transform3D::translation(position.x, position.y, 0)));
    }
    return mapRect(bounds, [&](gfx::Point p) { return localToSuper(pl, p); });
}

// The bounds size whose transformed bounding box is `box` under the linear part (a b; c d):
// the box of a w x h rectangle is (|a| w + |c| h) x (|b| w + |d| h).
gfx::Size sizeForBox(gfx::Size box, const gfx::AffineTransform& t, gfx::Size current) {
    const double A = std::fabs(t.a), B = std::fabs(t.b), C = std::fabs(t.c), D = std::fabs(t.d);
    const double det = A * D - B * C;
    const double scale = std::max({A, B, C, D, 1e-300});
    if (std::fabs(det) > 1e-12 * scale * scale) {
        const double w = (D * box.width - C * box.height) / det;
        const double h = (A * box.height - B * box.width) / det;
        if (w >= -1e-9 && h >= -1e-9 && std::isfinite(w) && std::isfinite(h)) return {std::max(0.0, w), std::max(0.0, h)};
    }
    // No exact solution: keep the current aspect ratio and match the width (or the height when
    // the width does not depend on the size).
    const double ratio = current.width > 0 && current.height > 0 ? current.height / current.width : 1.0;
    double w = 0;
    if (A + C * ratio > 0) {
        w = box.width / (A + C * ratio);
    } else if (B + D * ratio > 0) {
        w = box.height / (B + D * ratio);
    }
    if (!std::isfinite(w) || w < 0) w = 0;
    return {w, w * ratio};
}

gfx::Color systemTint() { return gfx::Color::srgb255(0, 122, 255); }

ContentsGravity gravityFor(ContentMode m) {
    switch (m) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return ContentsGravity::Resize;
        case ContentMode::ScaleAspectFit: return ContentsGravity::ResizeAspect;
        case ContentMode::ScaleAspectFill: return ContentsGravity::ResizeAspectFill;
        case ContentMode::Center: return ContentsGravity::Center;
        case ContentMode::Top: return ContentsGravity::Top;
        case ContentMode::Bottom: return ContentsGravity::Bottom;
        case ContentMode::Left: return ContentsGravity::Left;
        case ContentMode::Right: return ContentsGravity::Right;
        case ContentMode::TopLeft: return ContentsGravity::TopLeft;
        case ContentMode::TopRight: return ContentsGravity::TopRight;
        case ContentMode::BottomLeft: return ContentsGravity::BottomLeft;
        case ContentMode::BottomRight: return ContentsGravity::BottomRight;
    }
    return ContentsGravity::Resize;
}

UserInterfaceStyle effectiveStyle(const View* v) {
    for (; v; v = v->superview()) {
        if (v->overrideUserInterfaceStyle() != UserInterfaceStyle::Unspecified) return v->overrideUserInterfaceStyle();
    }
    return UserInterfaceStyle::Light;
}

// Tells every view of the subtree whose effective style changed, parents first. `before` and
// `after` are the styles the subtree's root inherits (from above it) before and after the change.
void propagateStyle(View* v, UserInterfaceStyle before, UserInterfaceStyle after) {
    const UserInterfaceStyle own = v->overrideUserInterfaceStyle();
    const UserInterfaceStyle oldStyle = own != UserInterfaceStyle::Unspecified ? own : before;
    const UserInterfaceStyle newStyle = own != UserInterfaceStyle::Unspecified ? own : after;
    if (oldStyle == newStyle) return;
    v->traitCollectionDidChange(TraitCollection{oldStyle});
    v->setNeedsDisplay();
    const std::vector<ViewPtr> children = v->subviews();
    for (const auto& c : children) {
        if (c->superview() == v) propagateStyle(c.get(), oldStyle, newStyle);
    }
}

// The same for the tint: views with their own tint (and their subtrees) are not affected.
void propagateTint(View* v) {
    if (v->hasOwnTintColor()) return;
    v->tintColorDidChange();
    v->setNeedsDisplay();
    const std::vector<ViewPtr> children = v->subviews();
    for (const auto& c : children) {
        if (c->superview() == v) propagateTint(c.get());
    }
}

void propagateWillMoveToWindow(View* v, View* newWindow) {
    v->willMoveToWindow(newWindow);
    const std::vector<ViewPtr> children = v->subviews();
    for (const auto& c : children) propagateWillMoveToWindow(c.get(), newWindow);
}

void propagateDidMoveToWindow(View* v) {
    v->didMoveToWindow();
    const std::vector<ViewPtr> children = v->subviews();
    for (const auto& c : children) {
        if (c->superview() == v) propagateDidMoveToWindow(c.get());
    }
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------------------

View::View() : View(Layer::make()) {}

View::View(LayerPtr layer) : layer_(layer ? std::move(layer) : Layer::make()) {
    assertMainThread("create");
}

View::~View() {
    // Subviews that outlive this view (held elsewhere) lose their superview.
    for (const auto& s : subviews_) {
        if (s->superview_ == this) s->superview_ = nullptr;
    }
}

ViewPtr View::sharedSelf() {
    if (auto owner = weak_from_this().lock()) return ViewPtr(owner, this);
    return {};
}

void View::enableDrawRect() {
    std::weak_ptr<View> weak = weakSelf();
    // What drawRect drew is kept at device resolution until setNeedsDisplay() (or a change of the
    // bounds, the scale or the placement within a pixel), as the classic backing store keeps it.
    auto cache = std::make_shared<detail::DrawingCache>();
    layer_->drawBlock = [weak, cache](gfx::BitmapContext& ctx) {
        auto self = weak.lock();
        if (!self) return;
        const gfx::Rect bounds = self->bounds();
        cache->draw(ctx, bounds, self->layer_->displayVersion(),
                    [&](gfx::BitmapContext& target) { self->drawRect(target, bounds); });
    };
    layer_->setNeedsDisplay();
}

// --- Geometry ---------------------------------------------------------------------------------------------

gfx::Rect View::frame() const { return frameFor(*layer_, layer_->bounds(), layer_->position()); }

void View::setFrame(const gfx::Rect& requested) {
    assertMainThread("setFrame");
    if (!finite(requested)) {
        base::log::warning("ui::View::setFrame: ignoring a frame that is not finite");
        return;
    }
    const gfx::Rect f = standardised(requested);
    const gfx::Rect oldBounds = layer_->bounds();
    const gfx::Point oldPosition = layer_->position();
    const gfx::Point anchor = layer_->anchorPoint();
    gfx::Rect b = oldBounds;
    gfx::Point position;
    const gfx::Transform3D t = layer_->transform();
    if (t.isIdentity()) {
        b.size = f.size;
        position = {f.origin.x + anchor.x * f.size.width, f.origin.y + anchor.y * f.size.height};
    } else {
        const gfx::AffineTransform linear{t.m11, t.m12, t.m21, t.m22, 0, 0};
        b.size = sizeForBox(f.size, linear, oldBounds.size);
        // Place the box's middle on the asked middle.
        const gfx::Rect box = frameFor(*layer_, b, gfx::Point{0, 0});
        position = {f.midX() - box.midX(), f.midY() - box.midY()};
    }
    if (b != oldBounds) {
        willChangeAnimatableValue(*layer_, "bounds");
        layer_->setBounds(b);
    }
    if (position != oldPosition) {
        willChangeAnimatableValue(*layer_, "position");
        layer_->setPosition(position);
    }
    if (b.size != oldBounds.size) sizeChanged();
    if (b != oldBounds || position != oldPosition) markSafeAreaDirtyIfInsetTree();
}

gfx::Rect View::bounds() const { return layer_->bounds(); }

void View::setBounds(const gfx::Rect& requested) {
    assertMainThread("setBounds");
    if (!finite(requested)) {
        base::log::warning("ui::View::setBounds: ignoring bounds that are not finite");
        return;
    }
    const gfx::Rect b = standardised(requested);
    const gfx::Rect old = layer_->bounds();
    if (b == old) return;
    willChangeAnimatableValue(*layer_, "bounds");
    layer_->setBounds(b);
    if (b.size != old.size) sizeChanged();
    markSafeAreaDirtyIfInsetTree();
}

gfx::Point View::center() const { return layer_->position(); }

void View::setCenter(gfx::Point c) {
    assertMainThread("setCenter");
    if (!finite(c)) {
        base::log::warning("ui::View::setCenter: ignoring a centre that is not finite");
        return;
    }
    if (c == layer_->position()) return;
    willChangeAnimatableValue(*layer_, "position");
    layer_->setPosition(c);
    markSafeAreaDirtyIfInsetTree();
}

gfx::AffineTransform View::transform() const { return layer_->affineTransform(); }

void View::setTransform(const gfx::AffineTransform& t) {
    assertMainThread("setTransform");
    if (!finite(t.a) || !finite(t.b) || !finite(t.c) || !finite(t.d) || !finite(t.tx) || !finite(t.ty)) {
        base::log::warning("ui::View::setTransform: ignoring a transform that is not finite");
        return;
    }
    willChangeAnimatableValue(*layer_, "transform");
    layer_->setAffineTransform(t);
    markSafeAreaDirtyIfInsetTree();
}

double View::contentScaleFactor() const { return layer_->contentsScale(); }

void View::setContentScaleFactor(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return;
    layer_->setContentsScale(scale);
    layer_->setNeedsDisplay();
}

void View::sizeChanged() {
    setNeedsLayout();
    if (contentMode_ == ContentMode::Redraw) layer_->setNeedsDisplay();
}

gfx::Point View::toSuperview(gfx::Point p) const { return localToSuper(placementOf(*layer_), p); }

gfx::Point View::fromSuperview(gfx::Point p) const { return superToLocal(placementOf(*layer_), p); }

// --- State ------------------------------------------------------------------------------------------------

double View::alpha() const { return layer_->opacity(); }

void View::setAlpha(double a) {
    if (std::isnan(a)) return;
    willChangeAnimatableValue(*layer_, "opacity");
    layer_->setOpacity(std::clamp(a, 0.0, 1.0));
}

bool View::isHidden() const { return layer_->isHidden(); }
void View::setHidden(bool hidden) { layer_->setHidden(hidden); }
bool View::clipsToBounds() const { return layer_->masksToBounds(); }
void View::setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
std::optional<gfx::Color> View::backgroundColor() const { return layer_->backgroundColor(); }
void View::setBackgroundColor(std::optional<gfx::Color> color) {
    willChangeAnimatableValue(*layer_, "backgroundColor");
    layer_->setBackgroundColor(std::move(color));
}

gfx::Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->ownTint_) return *v->ownTint_;
    }
    return systemTint();
}

void View::setTintColor(std::optional<gfx::Color> color) {
    assertMainThread("setTintColor");
    const gfx::Color before = tintColor();
    if (ownTint_ == color) return;
    ownTint_ = std::move(color);
    const gfx::Color after = tintColor();
    if (before == after) return;
    // This view changed even though it has its own tint now; its subviews follow unless they have theirs.
    tintColorDidChange();
    layer_->setNeedsDisplay();
    const std::vector<ViewPtr> children = subviews_;
    for (const auto& c : children) {
        if (c->superview_ == this) propagateTint(c.get());
    }
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    layer_->setContentsGravity(gravityFor(mode));
}

View* View::viewWithTag(long tag) {
    if (tag_ == tag) return this;
    for (const auto& s : subviews_) {
        if (View* found = s->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// --- Tree ---------------------------------------------------------------------------------------------------

View* View::rootView() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return const_cast<View*>(v);
}

View* View::window() const {
    View* root = rootView();
    return root->isWindow() ? root : nullptr;
}

bool View::isDescendantOf(const View* view) const {
    if (!view) return false;
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

void View::addSubview(ViewPtr view) { insertSubviewAt(std::move(view), subviews_.size()); }

void View::insertSubview(ViewPtr view, std::size_t index) { insertSubviewAt(std::move(view), index); }

void View::insertSubviewAbove(ViewPtr view, const View* sibling) {
    if (!view) return;
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& s) { return s.get() == sibling; });
    if (it == subviews_.end() || sibling == view.get()) {
        addSubview(std::move(view));
        return;
    }
    std::size_t index = static_cast<std::size_t>(it - subviews_.begin()) + 1;
    // Moving a subview that sits below the sibling shifts the sibling down by one.
    if (view->superview_ == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own < it) --index;
    }
    insertSubviewAt(std::move(view), index);
}

void View::insertSubviewBelow(ViewPtr view, const View* sibling) {
    if (!view) return;
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& s) { return s.get() == sibling; });
    if (it == subviews_.end() || sibling == view.get()) {
        addSubview(std::move(view));
        return;
    }
    std::size_t index = static_cast<std::size_t>(it - subviews_.begin());
    if (view->superview_ == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own < it) --index;
    }
    insertSubviewAt(std::move(view), index);
}

// Puts the layer of subviews_[i] among the sublayers: just below the layer of the next subview,
// or on top when it is the last one. Layers added to this view's layer directly keep their places.
void View::placeLayerAt(std::size_t i) {
    const LayerPtr& l = subviews_[i]->layer_;
    if (i + 1 < subviews_.size()) {
        const Layer* next = subviews_[i + 1]->layer_.get();
        if (next->superlayer() == layer_.get()) {
            layer_->insertSublayerBelow(l, next);
            return;
        }
    }
    layer_->addSublayer(l);
}

void View::insertSubviewAt(ViewPtr view, std::size_t index) {
    assertMainThread("insertSubview");
    if (!view) return;
    if (view.get() == this || isDescendantOf(view.get())) {
        base::log::warning("ui::View: refusing to add a view inside itself");
        return;
    }
    if (view->superview_ == this) {
        // A move within this view: only the order changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        if (it != subviews_.end()) subviews_.erase(it);
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        placeLayerAt(index);
        return;
    }

    View* const oldSuperview = view->superview_;
    View* const oldWindow = view->window();
    View* const newWindow = window();
    const UserInterfaceStyle styleBefore = oldSuperview ? effectiveStyle(oldSuperview) : UserInterfaceStyle::Light;
    const gfx::Color tintBefore = oldSuperview ? oldSuperview->tintColor() : systemTint();

    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) propagateWillMoveToWindow(view.get(), newWindow);
    if (oldSuperview) oldSuperview->detachFromSuperviewOf(view.get());
    // A hook may have re-parented the view or moved this one under it meanwhile.
    if (view->superview_ || isDescendantOf(view.get())) return;

    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    placeLayerAt(index);

    view->setNeedsLayout();
    view->markSafeAreaDirty();
    if (!inLayoutSubviews_) setNeedsLayout();

    view->didMoveToSuperview();
    if (oldWindow != newWindow) propagateDidMoveToWindow(view.get());
    didAddSubview(view.get());

    if (view->superview_ != this) return;
    propagateStyle(view.get(), styleBefore, effectiveStyle(this));
    const gfx::Color tintAfter = tintColor();
    if (!(tintBefore == tintAfter)) propagateTint(view.get());
}

// Removes `view` from this view's subviews and layer, telling the parent first.
void View::detachFromSuperviewOf(View* view) {
    willRemoveSubview(view);
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr keep = *it;
    subviews_.erase(it);
    if (view->layer_->superlayer() == layer_.get()) view->layer_->removeFromSuperlayer();
    view->superview_ = nullptr;
    if (!inLayoutSubviews_) setNeedsLayout();
}

void View::removeFromSuperview() {
    assertMainThread("removeFromSuperview");
    View* const parent = superview_;
    if (!parent) return;
    ViewPtr keep = sharedSelf();   // the parent's list may hold the only owner
    View* const oldWindow = window();
    const UserInterfaceStyle styleBefore = effectiveStyle(parent);
    const gfx::Color tintBefore = parent->tintColor();

    willMoveToSuperview(nullptr);
    if (oldWindow) propagateWillMoveToWindow(this, nullptr);
    if (superview_ != parent) return;   // a hook moved it
    parent->detachFromSuperviewOf(this);
    markSafeAreaDirty();

    didMoveToSuperview();
    if (oldWindow) propagateDidMoveToWindow(this);
    if (superview_) return;
    propagateStyle(this, styleBefore, UserInterfaceStyle::Light);
    const gfx::Color tintAfter = systemTint();
    if (!(tintBefore == tintAfter)) propagateTint(this);
}

void View::bringSubviewToFront(const View* view) {
    if (!view || view->superview_ != this) return;
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
    // On top of every sublayer, as the last subview.
    layer_->addSublayer(v->layer_);
}

void View::sendSubviewToBack(const View* view) {
    if (!view || view->superview_ != this) return;
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    ViewPtr v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
    layer_->insertSublayer(v->layer_, 0);
}

void View::exchangeSubview(std::size_t i, std::size_t j) {
    if (i >= subviews_.size() || j >= subviews_.size() || i == j) return;
    std::swap(subviews_[i], subviews_[j]);
    // Swap the two layers' places among the sublayers.
    const LayerPtr a = subviews_[i]->layer_, b = subviews_[j]->layer_;
    const auto& subs = layer_->sublayers();
    auto ia = std::find(subs.begin(), subs.end(), a), ib = std::find(subs.begin(), subs.end(), b);
    if (ia == subs.end() || ib == subs.end()) {
        placeLayerAt(i);
        placeLayerAt(j);
        return;
    }
    std::size_t pa = static_cast<std::size_t>(ia - subs.begin()), pb = static_cast<std::size_t>(ib - subs.begin());
    // subviews_[i] (layer a) now belongs where b is, and the other way round.
    const LayerPtr lowLayer = pa < pb ? b : a;    // goes to the lower place
    const LayerPtr highLayer = pa < pb ? a : b;   // goes to the higher place
    const std::size_t low = std::min(pa, pb), high = std::max(pa, pb);
    highLayer->removeFromSuperlayer();
    lowLayer->removeFromSuperlayer();
    layer_->insertSublayer(lowLayer, low);
    layer_->insertSublayer(highLayer, high);
}

// --- Layout ---------------------------------------------------------------------------------------------------

void View::markDescendantNeedsLayout() {
    for (View* v = superview_; v && !v->descendantNeedsLayout_; v = v->superview_) v->descendantNeedsLayout_ = true;
}

void View::setNeedsLayout() {
    assertMainThread("setNeedsLayout");
    if (!needsLayout_) {
        needsLayout_ = true;
        // The window lays out before it draws; a change notification makes it come round.
        layer_->setNeedsLayout();
    }
    markDescendantNeedsLayout();
}

void View::markSafeAreaDirty() {
    safeAreaDirty_ = true;
    markDescendantNeedsLayout();
}

// Geometry changes move views against the safe rectangle only in trees that have one.
void View::markSafeAreaDirtyIfInsetTree() {
    const View* root = rootView();
    if (root->rootSafeAreaInsets_ != gfx::EdgeInsets{} || reportedSafeAreaInsets_ != gfx::EdgeInsets{}) {
        markSafeAreaDirty();
        if (root == this) layer_->setNeedsLayout();
    }
}

void View::layoutIfNeeded() {
    assertMainThread("layoutIfNeeded");
    View* start = this;
    while (start->superview_ && start->superview_->needsLayout_) start = start->superview_;
    if (!start->needsLayout_ && !start->descendantNeedsLayout_ && !start->safeAreaDirty_) return;
    ViewPtr keep = start->sharedSelf();
    start->layoutPass(false);
}

void View::layoutPass(bool safeAreaInherited, const SafeCorners* inherited) {
    const bool evaluateSafeArea = safeAreaDirty_ || safeAreaInherited;
    safeAreaDirty_ = false;
    if (evaluateSafeArea) {
        gfx::EdgeInsets now;
        if (inherited) {
            const SafeCorners mine = safeCornersFrom(*inherited);
            now = safeAreaInsetsFrom(boxOf(mine.p));
        } else {
            now = safeAreaInsets();
        }
        if (now != reportedSafeAreaInsets_) {
            reportedSafeAreaInsets_ = now;
            safeAreaInsetsDidChange();
            needsLayout_ = true;
        }
    }
    if (needsLayout_) {
        needsLayout_ = false;
        inLayoutSubviews_ = true;
        layoutSubviews();
        inLayoutSubviews_ = false;
    }
    descendantNeedsLayout_ = false;
    // Where the safe rectangle lies here now that this view has laid itself out.
    std::optional<SafeCorners> corners;
    if (evaluateSafeArea) corners = inherited ? std::optional<SafeCorners>(safeCornersFrom(*inherited)) : safeCornersFromRoot();
    const std::vector<ViewPtr> children = subviews_;
    for (const auto& c : children) {
        if (c->superview_ != this) continue;
        if (evaluateSafeArea || c->needsLayout_ || c->descendantNeedsLayout_ || c->safeAreaDirty_) {
            c->layoutPass(evaluateSafeArea, corners ? &*corners : nullptr);
        }
    }
}

gfx::Size View::sizeThatFits(gfx::Size) const { return bounds().size; }

void View::sizeToFit() {
    const gfx::Size s = sizeThatFits(bounds().size);
    if (layer_->transform().isIdentity()) {
        const gfx::Rect f = frame();
        setFrame({f.origin, s});
    } else {
        gfx::Rect b = bounds();
        b.size = s;
        setBounds(b);
    }
}

void View::setNeedsDisplay() { layer_->setNeedsDisplay(); }

// --- Hit testing -------------------------------------------------------------------------------------------------

View* View::hitTest(gfx::Point point, const Event* event) {
    assertMainThread("hitTest");
    if (!userInteractionEnabled_ || isHidden() || alpha() < 0.01) return nullptr;
    if (animationBlocksInteraction(*layer_)) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    const std::vector<ViewPtr> children = subviews_;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        View* child = it->get();
        if (child->superview_ != this) continue;
        if (View* hit = child->hitTest(child->fromSuperview(point), event)) return hit;
    }
    return this;
}

bool View::pointInside(gfx::Point point, const Event*) const { return bounds().contains(point); }

// --- Conversion ----------------------------------------------------------------------------------------------------

namespace {

// From `v`'s bounds space up to `ancestor`'s (which must be v or one of its ancestors, or nullptr
// for the space the root's frame is in).
gfx::Point upTo(const View* v, gfx::Point p, const View* ancestor) {
    for (; v && v != ancestor; v = v->superview()) p = localToSuper(placementOf(*v->layer()), p);
    return p;
}

// From `ancestor`'s bounds space (nullptr: the root's frame space) down to `v`'s.
gfx::Point downTo(const View* v, gfx::Point p, const View* ancestor) {
    std::vector<const View*> chain;
    for (const View* u = v; u && u != ancestor; u = u->superview()) chain.push_back(u);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = superToLocal(placementOf(*(*it)->layer()), p);
    return p;
}

const View* commonAncestor(const View* a, const View* b) {
    int da = 0, db = 0;
    for (const View* v = a; v->superview(); v = v->superview()) ++da;
    for (const View* v = b; v->superview(); v = v->superview()) ++db;
    while (da > db) {
        a = a->superview();
        --da;
    }
    while (db > da) {
        b = b->superview();
        --db;
    }
    while (a != b) {
        a = a->superview();
        b = b->superview();
    }
    return a;   // nullptr when the trees differ
}

gfx::Point convertBetween(const View* from, gfx::Point p, const View* to) {
    if (from == to) return p;
    const View* common = commonAncestor(from, to);
    if (common) return downTo(to, upTo(from, p, common), common);
    return downTo(to, upTo(from, p, nullptr), nullptr);
}

}  // namespace

gfx::Point View::convertPointTo(gfx::Point point, const View* view) const {
    return convertBetween(this, point, view ? view : rootView());
}

gfx::Point View::convertPointFrom(gfx::Point point, const View* view) const {
    return convertBetween(view ? view : rootView(), point, this);
}

gfx::Rect View::convertRectTo(const gfx::Rect& rect, const View* view) const {
    const View* target = view ? view : rootView();
    if (target == this) return rect;
    return mapRect(rect, [&](gfx::Point p) { return convertBetween(this, p, target); });
}

gfx::Rect View::convertRectFrom(const gfx::Rect& rect, const View* view) const {
    const View* source = view ? view : rootView();
    if (source == this) return rect;
    return mapRect(rect, [&](gfx::Point p) { return convertBetween(source, p, this); });
}

// --- Safe area -------------------------------------------------------------------------------------------------------

namespace {

// The safe region of a root view in its bounds space: bounded only on the edges that have an inset,
// so that a view reaching past an edge without one (off screen to the side) is not counted as unsafe
// there. nullopt when the root has no insets.
std::optional<gfx::Rect> rootSafeRect(const gfx::Rect& rb, const gfx::EdgeInsets& ri) {
    if (ri == gfx::EdgeInsets{}) return std::nullopt;
    constexpr double kFar = 1e7;
    const double x0 = ri.left > 0 ? rb.minX() + ri.left : rb.minX() - kFar;
    const double y0 = ri.top > 0 ? rb.minY() + ri.top : rb.minY() - kFar;
    const double x1 = ri.right > 0 ? rb.maxX() - ri.right : rb.maxX() + kFar;
    const double y1 = ri.bottom > 0 ? rb.maxY() - ri.bottom : rb.maxY() + kFar;
    return gfx::Rect{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

}  // namespace

gfx::EdgeInsets View::safeAreaInsets() const {
    const View* root = rootView();
    const std::optional<gfx::Rect> safe = rootSafeRect(root->bounds(), root->rootSafeAreaInsets_);
    if (!safe) return {};
    return safeAreaInsetsFrom(root == this ? *safe : convertRectFrom(*safe, root));
}

// The insets of the bounds against the safe rectangle `s` (in this view's bounds space).
gfx::EdgeInsets View::safeAreaInsetsFrom(const gfx::Rect& s) const {
    if (!finite(s)) return {};
    const gfx::Rect b = bounds();
    const double w = b.size.width, h = b.size.height;
    gfx::EdgeInsets out;
    out.top = std::clamp(s.minY() - b.minY(), 0.0, h);
    out.left = std::clamp(s.minX() - b.minX(), 0.0, w);
    out.bottom = std::clamp(b.maxY() - s.maxY(), 0.0, h);
    out.right = std::clamp(b.maxX() - s.maxX(), 0.0, w);
    return out;
}

// The same corners convertRectFrom maps from the root, in the same order, by the same steps.
std::optional<View::SafeCorners> View::safeCornersFromRoot() const {
    const View* root = rootView();
    const std::optional<gfx::Rect> safe = rootSafeRect(root->bounds(), root->rootSafeAreaInsets_);
    if (!safe) return std::nullopt;
    const gfx::Rect r = standardised(*safe);
    SafeCorners c{{{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}}};
    if (root != this)
        for (gfx::Point& p : c.p) p = convertBetween(root, p, this);
    return c;
}

View::SafeCorners View::safeCornersFrom(const SafeCorners& superviews) const {
    const Placement pl = placementOf(*layer_);
    SafeCorners c = superviews;
    for (gfx::Point& p : c.p) p = superToLocal(pl, p);
    return c;
}

void View::setSafeAreaInsets(const gfx::EdgeInsets& insets) {
    assertMainThread("setSafeAreaInsets");
    if (!finite(insets.top) || !finite(insets.left) || !finite(insets.bottom) || !finite(insets.right)) return;
    gfx::EdgeInsets clean{std::max(0.0, insets.top), std::max(0.0, insets.left), std::max(0.0, insets.bottom),
                          std::max(0.0, insets.right)};
    if (clean == rootSafeAreaInsets_) return;
    rootSafeAreaInsets_ = clean;
    if (!superview_) {
        markSafeAreaDirty();
        layer_->setNeedsLayout();
    }
}

gfx::Rect View::safeAreaRect() const {
    const gfx::EdgeInsets i = safeAreaInsets();
    const gfx::Rect b = bounds();
    return {b.origin.x + i.left, b.origin.y + i.top, std::max(0.0, b.size.width - i.left - i.right),
            std::max(0.0, b.size.height - i.top - i.bottom)};
}

// --- Appearance ----------------------------------------------------------------------------------------------------------

TraitCollection View::traitCollection() const { return TraitCollection{effectiveStyle(this)}; }

void View::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
    assertMainThread("setOverrideUserInterfaceStyle");
    if (style == overrideStyle_) return;
    const UserInterfaceStyle inherited = superview_ ? effectiveStyle(superview_) : UserInterfaceStyle::Light;
    const UserInterfaceStyle before = overrideStyle_ != UserInterfaceStyle::Unspecified ? overrideStyle_ : inherited;
    overrideStyle_ = style;
    const UserInterfaceStyle after = style != UserInterfaceStyle::Unspecified ? style : inherited;
    if (before == after) return;
    traitCollectionDidChange(TraitCollection{before});
    layer_->setNeedsDisplay();
    const std::vector<ViewPtr> children = subviews_;
    for (const auto& c : children) {
        if (c->superview_ == this) propagateStyle(c.get(), before, after);
    }
}

// --- Gestures --------------------------------------------------------------------------------------------------------------

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    if (std::find(gestures_.begin(), gestures_.end(), recognizer) != gestures_.end()) return;
    gestures_.push_back(recognizer);
    if (auto& hook = gestureHook()) hook(*this, *recognizer, true);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](const auto& g) { return g.get() == recognizer; });
    if (it == gestures_.end()) return;
    std::shared_ptr<GestureRecognizer> keep = *it;
    gestures_.erase(it);
    if (auto& hook = gestureHook()) hook(*this, *keep, false);
}

void View::setGestureRecognizerHook(std::function<void(View&, GestureRecognizer&, bool)> hook) {
    gestureHook() = std::move(hook);
}

// --- Snapshots ----------------------------------------------------------------------------------------------------------------

gfx::ImagePtr View::snapshotImage(double scale) {
    assertMainThread("snapshotImage");
    if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
    layoutIfNeeded();
    const gfx::Rect b = bounds();
    if (b.isEmpty()) return nullptr;
    return layer_->snapshot(scale);
}

bool View::drawViewHierarchyInRect(gfx::BitmapContext& ctx, const gfx::Rect& rect, bool afterScreenUpdates) {
    assertMainThread("drawViewHierarchyInRect");
    if (afterScreenUpdates) layoutIfNeeded();
    const gfx::Rect b = bounds();
    if (b.isEmpty() || rect.isNull() || !finite(rect)) return false;
    const gfx::Rect r = standardised(rect);
    if (r.isEmpty()) return false;
    ctx.save();
    if (ctx.origin() == gfx::BitmapContext::Origin::TopLeft) {
        ctx.translate(r.origin.x, r.origin.y);
        ctx.scale(r.size.width / b.size.width, r.size.height / b.size.height);
    } else {
        // A y-up space: flip the rectangle so that the view comes out upright.
        ctx.translate(r.origin.x, r.origin.y + r.size.height);
        ctx.scale(r.size.width / b.size.width, -r.size.height / b.size.height);
    }
    // The layer draws in its own space, where the visible bounds start at the bounds origin.
    ctx.translate(-b.origin.x, -b.origin.y);
    layer_->renderInContext(ctx);
    ctx.restore();
    return true;
}

// --- Responder ----------------------------------------------------------------------------------------------------------------

Responder* View::nextResponder() const {
    if (owningController_) return owningController_;
    return superview_;
}

bool View::endEditing(bool force) {
    Responder* first = Responder::currentFirstResponder();
    auto* view = dynamic_cast<View*>(first);
    if (!view || !view->isDescendantOf(this)) return true;
    if (view->resignFirstResponder()) return true;
    if (!force) return false;
    // Resign regardless of what the responder prefers.
    Responder::setCurrentFirstResponder(nullptr);
    return true;
}

}  // namespace ui
