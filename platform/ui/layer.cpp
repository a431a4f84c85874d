#include "platform/ui/layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <typeinfo>

#include "platform/base/clock.h"
#include "platform/base/log.h"

namespace ui {

// ---- PlaneTransform ---------------------------------------------------------------------------

PlaneTransform PlaneTransform::fromTransform3D(const gfx::Transform3D& t) {
    // A point (x, y, 0, 1) maps to (x m11 + y m21 + m41, x m12 + y m22 + m42, ., x m14 + y m24 + m44);
    // dropping z leaves the rows and columns 1, 2 and 4.
    PlaneTransform p;
    p.m[0][0] = t.m11, p.m[0][1] = t.m12, p.m[0][2] = t.m14;
    p.m[1][0] = t.m21, p.m[1][1] = t.m22, p.m[1][2] = t.m24;
    p.m[2][0] = t.m41, p.m[2][1] = t.m42, p.m[2][2] = t.m44;
    return p;
}

PlaneTransform PlaneTransform::fromAffine(const gfx::AffineTransform& t) {
    PlaneTransform p;
    p.m[0][0] = t.a, p.m[0][1] = t.b;
    p.m[1][0] = t.c, p.m[1][1] = t.d;
    p.m[2][0] = t.tx, p.m[2][1] = t.ty;
    return p;
}

bool PlaneTransform::isAffine() const { return m[0][2] == 0 && m[1][2] == 0 && m[2][2] != 0; }

gfx::AffineTransform PlaneTransform::affine() const {
    const double w = m[2][2] != 0 ? m[2][2] : 1;
    return {m[0][0] / w, m[0][1] / w, m[1][0] / w, m[1][1] / w, m[2][0] / w, m[2][1] / w};
}

PlaneTransform PlaneTransform::concat(const PlaneTransform& t) const {
    PlaneTransform r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * t.m[0][j] + m[i][1] * t.m[1][j] + m[i][2] * t.m[2][j];
    return r;
}

std::optional<PlaneTransform> PlaneTransform::inverted() const {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return std::nullopt;
    PlaneTransform r;
    r.m[0][0] = A / det, r.m[0][1] = -(b * i - c * h) / det, r.m[0][2] = (b * f - c * e) / det;
    r.m[1][0] = B / det, r.m[1][1] = (a * i - c * g) / det, r.m[1][2] = -(a * f - c * d) / det;
    r.m[2][0] = C / det, r.m[2][1] = -(a * h - b * g) / det, r.m[2][2] = (a * e - b * d) / det;
    return r;
}

std::optional<gfx::Point> PlaneTransform::apply(gfx::Point p) const {
    const double x = p.x * m[0][0] + p.y * m[1][0] + m[2][0];
    const double y = p.x * m[0][1] + p.y * m[1][1] + m[2][1];
    const double w = p.x * m[0][2] + p.y * m[1][2] + m[2][2];
    if (w == 1) return gfx::Point{x, y};
    if (!(w > 1e-12) || !std::isfinite(w)) return std::nullopt;
    return gfx::Point{x / w, y / w};
}

std::optional<gfx::Rect> PlaneTransform::apply(const gfx::Rect& r) const {
    if (r.isNull()) return gfx::Rect::null();
    const gfx::Rect s = r.standardized();
    const gfx::Point corners[4] = {{s.minX(), s.minY()}, {s.maxX(), s.minY()}, {s.minX(), s.maxY()}, {s.maxX(), s.maxY()}};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int k = 0; k < 4; ++k) {
        auto q = apply(corners[k]);
        if (!q) return std::nullopt;
        if (k == 0) {
            x0 = x1 = q->x;
            y0 = y1 = q->y;
        } else {
            x0 = std::min(x0, q->x), x1 = std::max(x1, q->x);
            y0 = std::min(y0, q->y), y1 = std::max(y1, q->y);
        }
    }
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {

// The redraw handler, shared by every thread. The flag keeps the no-handler case to one atomic load.
struct HandlerRegistry {
    std::mutex mutex;
    std::shared_ptr<const std::function<void(const Layer&)>> handler;
    std::atomic<bool> set{false};
};

HandlerRegistry& registry() {
    static HandlerRegistry* r = new HandlerRegistry();   // never destroyed: layers may change at exit
    return *r;
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

bool finitePoint(gfx::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool finiteRect(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

bool finiteTransform(const gfx::Transform3D& t) {
    const double v[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                          t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

Layer::Layer() = default;

Layer::Layer(const Layer& other)
    : std::enable_shared_from_this<Layer>(), name(other.name), drawBlock(other.drawBlock),
      renderPassDrawBlock(other.renderPassDrawBlock), values(other.values), s_(other.s_),
      displayVersion_(other.displayVersion()) {
    s_.animations.clear();
    s_.presentation = false;
}

Layer::~Layer() {
    auto animations = std::move(s_.animations);
    for (const auto& e : animations) e.second->didRemove();
    for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
    if (s_.mask && s_.mask->maskOwner_ == this) s_.mask->maskOwner_ = nullptr;
}

LayerPtr Layer::make() { return LayerPtr(new Layer()); }

LayerPtr Layer::copyLayer() const {
    LayerPtr copy(new Layer(*this));
    if (typeid(*this) != typeid(Layer) && !copy->s_.drawSource.lock()) copy->s_.drawSource = weak_from_this();
    return copy;
}

// ---- Change notification ------------------------------------------------------------------------

void Layer::setNeedsDisplayHandler(std::function<void(const Layer&)> handler) {
    HandlerRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.handler = handler ? std::make_shared<const std::function<void(const Layer&)>>(std::move(handler)) : nullptr;
    r.set.store(r.handler != nullptr, std::memory_order_release);
}

void Layer::countChange(bool placementOnly) {
    if (s_.presentation) return;
    ownVersion_.fetch_add(1, std::memory_order_acq_rel);
    if (!placementOnly) contentVersion_.fetch_add(1, std::memory_order_acq_rel);
    for (Layer* up = superlayer_ ? superlayer_ : maskOwner_; up; up = up->superlayer_ ? up->superlayer_ : up->maskOwner_)
        up->contentVersion_.fetch_add(1, std::memory_order_acq_rel);
}

void Layer::moved() {
    countChange(true);
    setNeedsLayout();
}

void Layer::changed() {
    countChange(false);
    setNeedsLayout();
}

void Layer::setNeedsLayout() {
    if (s_.presentation) return;
    HandlerRegistry& r = registry();
    if (!r.set.load(std::memory_order_acquire)) return;
    std::shared_ptr<const std::function<void(const Layer&)>> h;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        h = r.handler;
    }
    if (h) (*h)(*this);
}

void Layer::setNeedsDisplay() {
    if (!s_.presentation) displayVersion_.fetch_add(1, std::memory_order_acq_rel);
    changed();
}

bool Layer::cachesSmallTrees() const { return s_.cachesSmallTrees; }
void Layer::setCachesSmallTrees(bool caches) {
    if (s_.cachesSmallTrees == caches) return;
    s_.cachesSmallTrees = caches;
    setNeedsLayout();
}

bool Layer::cachesSublayers() const { return s_.cachesSublayers; }
void Layer::setCachesSublayers(bool caches) {
    if (s_.cachesSublayers == caches) return;
    s_.cachesSublayers = caches;
    setNeedsLayout();
}

// Sets a state field and notifies when the value differs.
#define VL_LAYER_SET(field, value)       \
    do {                                 \
        if (s_.field == (value)) return; \
        s_.field = (value);             \
        changed();                       \
    } while (0)
// The same for the fields that only place the layer in its superlayer.
#define VL_LAYER_PLACE(field, value)     \
    do {                                 \
        if (s_.field == (value)) return; \
        s_.field = (value);             \
        moved();                         \
    } while (0)

// ---- Geometry -----------------------------------------------------------------------------------

gfx::Rect Layer::bounds() const { return s_.bounds; }
void Layer::setBounds(const gfx::Rect& r) {
    if (!finiteRect(r)) return;
    VL_LAYER_SET(bounds, r);
}
gfx::Point Layer::position() const { return s_.position; }
void Layer::setPosition(gfx::Point p) {
    if (!finitePoint(p)) return;
    VL_LAYER_PLACE(position, p);
}
gfx::Point Layer::anchorPoint() const { return s_.anchorPoint; }
void Layer::setAnchorPoint(gfx::Point p) {
    if (!finitePoint(p)) return;
    VL_LAYER_SET(anchorPoint, p);
}
double Layer::zPosition() const { return s_.zPosition; }
void Layer::setZPosition(double z) { VL_LAYER_PLACE(zPosition, finiteOr(z, 0)); }
gfx::Transform3D Layer::transform() const { return s_.transform; }
void Layer::setTransform(const gfx::Transform3D& t) {
    if (!finiteTransform(t)) return;
    VL_LAYER_PLACE(transform, t);
}
gfx::AffineTransform Layer::affineTransform() const { return s_.transform.affine(); }
void Layer::setAffineTransform(const gfx::AffineTransform& t) { setTransform(gfx::Transform3D::fromAffine(t)); }
gfx::Transform3D Layer::sublayerTransform() const { return s_.sublayerTransform; }
void Layer::setSublayerTransform(const gfx::Transform3D& t) {
    if (!finiteTransform(t)) return;
    VL_LAYER_SET(sublayerTransform, t);
}

gfx::Point Layer::anchorPointInBounds() const {
    const gfx::Rect& b = s_.bounds;
    return {b.x() + s_.anchorPoint.x * b.width(), b.y() + s_.anchorPoint.y * b.height()};
}

namespace {

// Layer space to superlayer space without the superlayer's sublayerTransform.
gfx::Transform3D ownTransform(gfx::Point anchorInBounds, gfx::Point position, const gfx::Transform3D& t) {
    return gfx::Transform3D::translation(-anchorInBounds.x, -anchorInBounds.y, 0)
        .concat(t)
        .concat(gfx::Transform3D::translation(position.x, position.y, 0));
}

}  // namespace

gfx::Transform3D Layer::transformToSuperlayer() const {
    gfx::Transform3D t = ownTransform(anchorPointInBounds(), s_.position, s_.transform);
    if (superlayer_ && !superlayer_->s_.sublayerTransform.isIdentity()) {
        const gfx::Point a = superlayer_->anchorPointInBounds();
        t = t.concat(gfx::Transform3D::translation(-a.x, -a.y, 0))
                .concat(superlayer_->s_.sublayerTransform)
                .concat(gfx::Transform3D::translation(a.x, a.y, 0));
    }
    return t;
}

gfx::Rect Layer::frame() const {
    const PlaneTransform t =
        PlaneTransform::fromTransform3D(ownTransform(anchorPointInBounds(), s_.position, s_.transform));
    auto r = t.apply(gfx::Rect(gfx::Point{s_.bounds.x(), s_.bounds.y()}, s_.bounds.size));
    return r ? *r : gfx::Rect::null();
}

void Layer::setFrame(const gfx::Rect& frameRect) {
    if (!finiteRect(frameRect) || frameRect.isNull()) return;
    const gfx::Rect r = frameRect.standardized();
    gfx::Rect nb = s_.bounds;
    nb.size = r.size;
    gfx::Point pos{r.x() + s_.anchorPoint.x * r.width(), r.y() + s_.anchorPoint.y * r.height()};
    if (!s_.transform.isIdentity()) {
        // Where the bounds centre lands relative to the position, for the new size.
        const gfx::Point a{nb.x() + s_.anchorPoint.x * nb.width(), nb.y() + s_.anchorPoint.y * nb.height()};
        const PlaneTransform t = PlaneTransform::fromTransform3D(ownTransform(a, {0, 0}, s_.transform));
        if (auto c = t.apply(gfx::Point{nb.midX(), nb.midY()})) pos = {r.midX() - c->x, r.midY() - c->y};
    }
    const bool same = nb == s_.bounds && pos == s_.position;
    s_.bounds = nb;
    s_.position = pos;
    if (!same) changed();
}

// ---- Tree -----------------------------------------------------------------------------------------

std::vector<Layer*> Layer::sublayersInDrawingOrder() const {
    std::vector<Layer*> order;
    order.reserve(sublayers_.size());
    bool anyZ = false;
    for (const auto& s : sublayers_) {
        order.push_back(s.get());
        anyZ |= s->s_.zPosition != 0;
    }
    if (anyZ)
        std::stable_sort(order.begin(), order.end(),
                         [](const Layer* a, const Layer* b) { return a->s_.zPosition < b->s_.zPosition; });
    return order;
}

const Layer* Layer::rootLayer() const {
    const Layer* l = this;
    for (;;) {
        const Layer* up = l->superlayer_ ? l->superlayer_ : l->maskOwner_;
        if (!up) return l;
        l = up;
    }
}

Layer* Layer::rootLayer() { return const_cast<Layer*>(static_cast<const Layer*>(this)->rootLayer()); }

bool Layer::isDescendantOf(const Layer* ancestor) const {
    if (!ancestor) return false;
    for (const Layer* l = this; l; l = l->superlayer_ ? l->superlayer_ : l->maskOwner_)
        if (l == ancestor) return true;
    return false;
}

bool Layer::canAdopt(const Layer* layer) const {
    if (!layer) {
        base::log::warning("layer: a null layer cannot be added");
        return false;
    }
    if (isDescendantOf(layer)) {
        base::log::warning("layer: a layer cannot be added inside itself");
        return false;
    }
    return true;
}

void Layer::detachFromParent() {
    if (Layer* owner = maskOwner_) {
        maskOwner_ = nullptr;
        LayerPtr keep = std::move(owner->s_.mask);
        owner->s_.mask.reset();
        owner->changed();
        return;
    }
    Layer* parent = superlayer_;
    if (!parent) return;
    auto& subs = parent->sublayers_;
    auto it = std::find_if(subs.begin(), subs.end(), [this](const LayerPtr& p) { return p.get() == this; });
    superlayer_ = nullptr;
    if (it != subs.end()) {
        LayerPtr keep = *it;   // keeps this layer alive until the end of the call
        subs.erase(it);
        parent->changed();
    }
}

void Layer::addSublayer(LayerPtr layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(LayerPtr layer, std::size_t index) {
    if (!canAdopt(layer.get())) return;
    layer->detachFromParent();
    index = std::min(index, sublayers_.size());
    layer->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    changed();
}

void Layer::insertSublayerBelow(LayerPtr layer, const Layer* sibling) {
    if (!canAdopt(layer.get())) return;
    if (layer.get() == sibling) return;
    layer->detachFromParent();
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [sibling](const LayerPtr& p) { return p.get() == sibling; });
    insertSublayer(std::move(layer), it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(LayerPtr layer, const Layer* sibling) {
    if (!canAdopt(layer.get())) return;
    if (layer.get() == sibling) return;
    layer->detachFromParent();
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [sibling](const LayerPtr& p) { return p.get() == sibling; });
    insertSublayer(std::move(layer),
                   it == sublayers_.end() ? sublayers_.size() : static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void Layer::replaceSublayer(const Layer* old, LayerPtr replacement) {
    auto find = [this, old] {
        return std::find_if(sublayers_.begin(), sublayers_.end(), [old](const LayerPtr& p) { return p.get() == old; });
    };
    if (find() == sublayers_.end() || replacement.get() == old) return;
    if (!replacement) {
        LayerPtr keep = *find();
        keep->removeFromSuperlayer();
        return;
    }
    if (!canAdopt(replacement.get())) return;
    replacement->detachFromParent();   // may be one of these sublayers
    auto it = find();
    LayerPtr keep = *it;
    keep->superlayer_ = nullptr;
    replacement->superlayer_ = this;
    *it = std::move(replacement);
    changed();
}

void Layer::removeFromSuperlayer() { detachFromParent(); }

void Layer::removeAllSublayers() {
    if (sublayers_.empty()) return;
    std::vector<LayerPtr> old;
    old.swap(sublayers_);
    for (auto& s : old) s->superlayer_ = nullptr;
    changed();
}

// ---- Appearance ---------------------------------------------------------------------------------

double Layer::opacity() const { return s_.opacity; }
void Layer::setOpacity(double o) { VL_LAYER_SET(opacity, std::clamp(finiteOr(o, 1), 0.0, 1.0)); }
bool Layer::isHidden() const { return s_.hidden; }
void Layer::setHidden(bool h) { VL_LAYER_SET(hidden, h); }
bool Layer::masksToBounds() const { return s_.masksToBounds; }
void Layer::setMasksToBounds(bool m) { VL_LAYER_SET(masksToBounds, m); }
double Layer::cornerRadius() const { return s_.cornerRadius; }
void Layer::setCornerRadius(double r) { VL_LAYER_SET(cornerRadius, std::max(0.0, finiteOr(r, 0))); }
unsigned Layer::maskedCorners() const { return s_.maskedCorners; }
void Layer::setMaskedCorners(unsigned corners) { VL_LAYER_SET(maskedCorners, corners & gfx::CornerAll); }
double Layer::borderWidth() const { return s_.borderWidth; }
void Layer::setBorderWidth(double w) { VL_LAYER_SET(borderWidth, std::max(0.0, finiteOr(w, 0))); }
gfx::Color Layer::borderColor() const { return s_.borderColor; }
void Layer::setBorderColor(const gfx::Color& c) { VL_LAYER_SET(borderColor, c); }
std::optional<gfx::Color> Layer::backgroundColor() const { return s_.backgroundColor; }
void Layer::setBackgroundColor(std::optional<gfx::Color> c) { VL_LAYER_SET(backgroundColor, c); }
bool Layer::allowsEdgeAntialiasing() const { return s_.allowsEdgeAntialiasing; }
void Layer::setAllowsEdgeAntialiasing(bool a) { VL_LAYER_SET(allowsEdgeAntialiasing, a); }

gfx::Color Layer::shadowColor() const { return s_.shadowColor; }
void Layer::setShadowColor(const gfx::Color& c) { VL_LAYER_SET(shadowColor, c); }
double Layer::shadowOpacity() const { return s_.shadowOpacity; }
void Layer::setShadowOpacity(double o) { VL_LAYER_SET(shadowOpacity, std::clamp(finiteOr(o, 0), 0.0, 1.0)); }
double Layer::shadowRadius() const { return s_.shadowRadius; }
void Layer::setShadowRadius(double r) { VL_LAYER_SET(shadowRadius, std::max(0.0, finiteOr(r, 0))); }
gfx::Size Layer::shadowOffset() const { return s_.shadowOffset; }
void Layer::setShadowOffset(gfx::Size s) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height)) return;
    VL_LAYER_SET(shadowOffset, s);
}
std::optional<gfx::Path> Layer::shadowPath() const { return s_.shadowPath; }
void Layer::setShadowPath(std::optional<gfx::Path> p) {
    s_.shadowPath = std::move(p);
    changed();
}

LayerPtr Layer::mask() const { return s_.mask; }
void Layer::setMask(LayerPtr mask) {
    if (mask == s_.mask) return;
    if (mask && isDescendantOf(mask.get())) {
        base::log::warning("layer: a layer cannot mask itself or a layer it is inside");
        return;
    }
    if (s_.mask) {
        s_.mask->maskOwner_ = nullptr;
        s_.mask.reset();
    }
    if (mask) {
        mask->detachFromParent();
        mask->maskOwner_ = this;
        s_.mask = std::move(mask);
    }
    changed();
}

gfx::ImagePtr Layer::contents() const { return s_.contents; }
void Layer::setContents(gfx::ImagePtr image) { VL_LAYER_SET(contents, image); }
ContentsGravity Layer::contentsGravity() const { return s_.contentsGravity; }
void Layer::setContentsGravity(ContentsGravity g) { VL_LAYER_SET(contentsGravity, g); }
double Layer::contentsScale() const { return s_.contentsScale; }
void Layer::setContentsScale(double s) {
    if (!(s > 0) || !std::isfinite(s)) return;
    VL_LAYER_SET(contentsScale, s);
}
gfx::Rect Layer::contentsRect() const { return s_.contentsRect; }
void Layer::setContentsRect(const gfx::Rect& r) {
    if (!finiteRect(r)) return;
    VL_LAYER_SET(contentsRect, r);
}

void Layer::drawContents(gfx::BitmapContext& ctx) const {
    if (auto source = s_.drawSource.lock()) {
        source->drawContents(ctx);
        return;
    }
    if (!drawBlock) return;
    ctx.save();
    ctx.clipToRect(s_.bounds);
    drawBlock(ctx);
    ctx.restore();
}

gfx::Rect Layer::contentsDrawingExtent() const {
    if (auto source = s_.drawSource.lock()) return source->contentsDrawingExtent();
    return s_.bounds;
}

int Layer::contentsDrawingCount() const {
    if (auto source = s_.drawSource.lock()) return source->contentsDrawingCount();
    if (typeid(*this) != typeid(Layer)) return 2;
    return drawBlock || renderPassDrawBlock ? 2 : 0;
}

// ---- Conversion and hit testing -------------------------------------------------------------------

PlaneTransform Layer::planeToRoot() const {
    PlaneTransform t;
    for (const Layer* l = this; l; l = l->superlayer_ ? l->superlayer_ : l->maskOwner_)
        t = t.concat(PlaneTransform::fromTransform3D(l->transformToSuperlayer()));
    return t;
}

gfx::Point Layer::convertPointTo(gfx::Point p, const Layer* other) const {
    if (other == this) return p;
    auto up = planeToRoot().apply(p);
    if (!up) return p;
    if (!other) return *up;
    auto down = other->planeToRoot().inverted();
    if (!down) return p;
    auto q = down->apply(*up);
    return q ? *q : p;
}

gfx::Point Layer::convertPointFrom(gfx::Point p, const Layer* other) const {
    if (other == this) return p;
    if (other) return other->convertPointTo(p, this);
    auto down = planeToRoot().inverted();
    if (!down) return p;
    auto q = down->apply(p);
    return q ? *q : p;
}

gfx::Rect Layer::convertRectTo(const gfx::Rect& r, const Layer* other) const {
    if (other == this || r.isNull()) return r;
    PlaneTransform t = planeToRoot();
    if (other) {
        auto down = other->planeToRoot().inverted();
        if (!down) return r;
        t = t.concat(*down);
    }
    auto m = t.apply(r);
    return m ? *m : r;
}

gfx::Rect Layer::convertRectFrom(const gfx::Rect& r, const Layer* other) const {
    if (other == this || r.isNull()) return r;
    if (other) return other->convertRectTo(r, this);
    auto down = planeToRoot().inverted();
    if (!down) return r;
    auto m = down->apply(r);
    return m ? *m : r;
}

bool Layer::containsPoint(gfx::Point p) const { return s_.bounds.contains(p); }

Layer* Layer::hitTest(gfx::Point pointInSuperlayer) {
    if (s_.hidden || s_.opacity < 0.01) return nullptr;
    auto inv = PlaneTransform::fromTransform3D(transformToSuperlayer()).inverted();
    if (!inv) return nullptr;
    auto local = inv->apply(pointInSuperlayer);
    if (!local) return nullptr;
    // The inverse may send a point behind the viewer to the plane; check that it maps back forward.
    if (!PlaneTransform::fromTransform3D(transformToSuperlayer()).apply(*local)) return nullptr;
    if (s_.masksToBounds && !containsPoint(*local)) return nullptr;
    const std::vector<Layer*> order = sublayersInDrawingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (Layer* hit = (*it)->hitTest(*local)) return hit;
    return containsPoint(*local) ? this : nullptr;
}

// ---- Animations ---------------------------------------------------------------------------------

void Layer::addAnimation(std::shared_ptr<Animation> animation, const std::string& key) {
    if (!animation) return;
    auto& list = s_.animations;
    std::vector<std::shared_ptr<Animation>> replaced;
    if (!key.empty()) {
        for (const auto& e : list)
            if (e.first == key && e.second != animation) replaced.push_back(e.second);
        list.erase(std::remove_if(list.begin(), list.end(), [&key](const auto& e) { return e.first == key; }), list.end());
    }
    list.emplace_back(key, animation);
    changed();
    for (const auto& r : replaced) r->didRemove();
    animation->didAdd(*this, key);
}

void Layer::removeAnimation(const std::string& key) {
    if (key.empty()) return;
    auto& list = s_.animations;
    std::vector<std::shared_ptr<Animation>> removed;
    for (const auto& e : list)
        if (e.first == key) removed.push_back(e.second);
    if (removed.empty()) return;
    list.erase(std::remove_if(list.begin(), list.end(), [&key](const auto& e) { return e.first == key; }), list.end());
    changed();
    for (const auto& r : removed) r->didRemove();
}

void Layer::removeAllAnimations() {
    if (s_.animations.empty()) return;
    auto removed = std::move(s_.animations);
    s_.animations.clear();
    changed();
    for (const auto& e : removed) e.second->didRemove();
}

std::shared_ptr<Animation> Layer::animation(const std::string& key) const {
    for (const auto& e : s_.animations)
        if (e.first == key && !key.empty()) return e.second;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& e : s_.animations)
        if (!e.first.empty()) keys.push_back(e.first);
    return keys;
}

bool Layer::hasAnimations() const { return !s_.animations.empty(); }

LayerPtr Layer::presentationLayer(double now) const {
    LayerPtr copy = copyLayer();
    copy->s_.presentation = true;
    for (const auto& e : s_.animations) e.second->apply(*copy, now);
    return copy;
}

LayerPtr Layer::presentationLayer() const { return presentationLayer(base::Clock::now()); }

bool Layer::isPresentationCopy() const { return s_.presentation; }

#undef VL_LAYER_SET

}  // namespace ui
