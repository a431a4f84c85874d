#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/dispatch.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/ui/animator.h"
#include "platform/ui/layer.h"

namespace ui {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Times within this many seconds of an end count as the end (clock deadlines are sums of doubles).
constexpr double kTimeEpsilon = 1e-9;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Spring curve

namespace {

// Upper bound of |x(t)| for t >= `t` (the amplitude envelope), for natural frequency w.
double springEnvelope(double z, double v, double w, double t) {
    if (z < 1.0 - 1e-9) {
        const double wd = w * std::sqrt(1.0 - z * z);
        const double b = (z * w - v) / wd;
        return std::exp(-z * w * t) * std::sqrt(1.0 + b * b);
    }
    if (z <= 1.0 + 1e-9) {
        // x = e^(-wt) (1 + (w - v) t); the factor e^(-wt)(1 + |w - v| t) falls for t >= 1/w - ...,
        // which holds at the settling time for the frequencies the solver looks at.
        return std::exp(-w * t) * (1.0 + std::abs(w - v) * t);
    }
    const double root = std::sqrt(z * z - 1.0);
    const double r1 = -w * (z - root), r2 = -w * (z + root);
    const double c2 = (-v - r1) / (r2 - r1), c1 = 1.0 - c2;
    return std::abs(c1) * std::exp(r1 * t) + std::abs(c2) * std::exp(r2 * t);
}

}  // namespace

SpringCurve SpringCurve::make(double duration, double dampingRatio, double initialVelocity) {
    SpringCurve c;
    c.duration = duration > 0 ? duration : 0;
    c.dampingRatio = std::isfinite(dampingRatio) ? std::max(dampingRatio, 0.01) : 1.0;
    c.initialVelocity = std::isfinite(initialVelocity) ? initialVelocity : 0.0;
    if (c.duration <= 0) {
        c.omega = kInf;
        return c;
    }
    const double z = c.dampingRatio, v = c.initialVelocity, d = c.duration;
    // Bisection for the frequency at which the envelope reaches the tolerance at the duration. The
    // envelope falls as the frequency rises (for the start and velocity ranges in use), so the
    // smallest frequency that settles is the boundary.
    double lo = 1e-6, hi = 1.0;
    while (springEnvelope(z, v, hi, d) > settleTolerance && hi < 1e9) hi *= 2;
    for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (springEnvelope(z, v, mid, d) > settleTolerance)
            lo = mid;
        else
            hi = mid;
    }
    c.omega = hi;
    return c;
}

double SpringCurve::displacement(double t) const {
    if (t <= 0) return 1.0;
    if (duration <= 0 || !std::isfinite(omega)) return 0.0;
    const double z = dampingRatio, v = initialVelocity, w = omega;
    if (z < 1.0 - 1e-9) {
        const double wd = w * std::sqrt(1.0 - z * z);
        const double b = (z * w - v) / wd;
        return std::exp(-z * w * t) * (std::cos(wd * t) + b * std::sin(wd * t));
    }
    if (z <= 1.0 + 1e-9) return std::exp(-w * t) * (1.0 + (w - v) * t);
    const double root = std::sqrt(z * z - 1.0);
    const double r1 = -w * (z - root), r2 = -w * (z + root);
    const double c2 = (-v - r1) / (r2 - r1), c1 = 1.0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

// ---------------------------------------------------------------------------------------------
// Timing functions

TimingFunction::TimingFunction() = default;

TimingFunction::TimingFunction(double c1x, double c1y, double c2x, double c2y)
    : c1x_(clamp01(c1x)), c1y_(c1y), c2x_(clamp01(c2x)), c2y_(c2y) {}

TimingFunction TimingFunction::named(Name name) {
    switch (name) {
        case Name::Linear: return {0, 0, 1, 1};
        case Name::EaseIn: return {0.42, 0, 1, 1};
        case Name::EaseOut: return {0, 0, 0.58, 1};
        case Name::EaseInEaseOut: return {0.42, 0, 0.58, 1};
        case Name::Default: return {0.25, 0.1, 0.25, 1};
    }
    return {};
}

TimingFunction TimingFunction::spring(const SpringCurve& curve) {
    TimingFunction f;
    f.spring_ = curve;
    return f;
}

gfx::Point TimingFunction::controlPoint(int index) const {
    switch (index) {
        case 1: return {c1x_, c1y_};
        case 2: return {c2x_, c2y_};
        case 3: return {1, 1};
        default: return {0, 0};
    }
}

double TimingFunction::evaluate(double x) const {
    x = clamp01(x);
    if (spring_) return x >= 1.0 ? 1.0 : spring_->progress(x * spring_->duration);
    if (c1x_ == c1y_ && c2x_ == c2y_) return x;   // a straight line
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // B(s) = 3(1-s)^2 s P1 + 3(1-s) s^2 P2 + s^3, as polynomials a s^3 + b s^2 + c s.
    const double cx = 3 * c1x_, bx = 3 * (c2x_ - c1x_) - cx, ax = 1 - cx - bx;
    const double cy = 3 * c1y_, by = 3 * (c2y_ - c1y_) - cy, ay = 1 - cy - by;
    auto curveX = [&](double s) { return ((ax * s + bx) * s + cx) * s; };
    auto slopeX = [&](double s) { return (3 * ax * s + 2 * bx) * s + cx; };
    // Newton from the linear guess, then bisection if it wanders (x(s) rises monotonically on
    // 0..1 because the control points' x lie in 0..1).
    double s = x;
    bool solved = false;
    for (int i = 0; i < 8; ++i) {
        const double err = curveX(s) - x;
        if (std::abs(err) < 1e-9) {
            solved = true;
            break;
        }
        const double slope = slopeX(s);
        if (std::abs(slope) < 1e-9) break;
        s -= err / slope;
        if (s < 0 || s > 1) break;
    }
    if (!solved) {
        double lo = 0, hi = 1;
        s = x;
        for (int i = 0; i < 60; ++i) {
            s = 0.5 * (lo + hi);
            if (curveX(s) < x)
                lo = s;
            else
                hi = s;
        }
    }
    return ((ay * s + by) * s + cy) * s;
}

// ---------------------------------------------------------------------------------------------
// Values

namespace {

// The 2-D part of a transform as translation, scale, shear and rotation:
// [a b; c d] = diag(sx, sy) * [1 0; shear 1] * rotation(angle), then the translation.
struct Decomposed {
    double tx = 0, ty = 0, sx = 1, sy = 1, shear = 0, angle = 0;
};

// True when the transform only has 2-D parts (a z scale is kept aside).
bool isPlanar(const gfx::Transform3D& t) {
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m34 == 0 &&
           t.m43 == 0 && t.m44 == 1;
}

Decomposed decompose(const gfx::Transform3D& t) {
    Decomposed d;
    d.tx = t.m41;
    d.ty = t.m42;
    const double a = t.m11, b = t.m12, c = t.m21, dd = t.m22;
    d.sx = std::hypot(a, b);
    if (d.sx < 1e-12) {
        d.sx = 0;
        d.angle = 0;
        d.sy = dd;
        d.shear = 0;
        return d;
    }
    d.angle = std::atan2(b, a);
    const double cs = a / d.sx, sn = b / d.sx;
    d.sy = (a * dd - b * c) / d.sx;
    const double along = cs * c + sn * dd;   // the second row's part along the first
    d.shear = std::abs(d.sy) > 1e-12 ? along / d.sy : 0;
    return d;
}

gfx::Transform3D compose(const Decomposed& d, const gfx::Transform3D& keep) {
    gfx::Transform3D t = keep;
    const double cs = std::cos(d.angle), sn = std::sin(d.angle);
    t.m11 = d.sx * cs;
    t.m12 = d.sx * sn;
    t.m21 = d.sy * (d.shear * cs - sn);
    t.m22 = d.sy * (d.shear * sn + cs);
    t.m41 = d.tx;
    t.m42 = d.ty;
    return t;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

gfx::Transform3D lerpTransform(const gfx::Transform3D& a, const gfx::Transform3D& b, double t) {
    if (isPlanar(a) && isPlanar(b)) {
        const Decomposed da = decompose(a), db = decompose(b);
        Decomposed r;
        r.tx = lerp(da.tx, db.tx, t);
        r.ty = lerp(da.ty, db.ty, t);
        r.sx = lerp(da.sx, db.sx, t);
        r.sy = lerp(da.sy, db.sy, t);
        r.shear = lerp(da.shear, db.shear, t);
        r.angle = da.angle + std::remainder(db.angle - da.angle, 2 * M_PI) * t;
        gfx::Transform3D keep;
        keep.m33 = lerp(a.m33, b.m33, t);
        return compose(r, keep);
    }
    gfx::Transform3D r;
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    double* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = lerp(pa[i], pb[i], t);
    return r;
}

std::array<double, 4> premultipliedP3(const gfx::Color& c) {
    auto v = c.rgbaIn(*gfx::ColorSpace::displayP3());
    return {v[0] * v[3], v[1] * v[3], v[2] * v[3], v[3]};
}

gfx::Color fromPremultipliedP3(std::array<double, 4> v) {
    for (auto& x : v) x = clamp01(x);
    if (v[3] <= 0) return gfx::Color::displayP3(0, 0, 0, 0);
    return gfx::Color::displayP3(clamp01(v[0] / v[3]), clamp01(v[1] / v[3]), clamp01(v[2] / v[3]), v[3]);
}

template <class F>
AnimationValue combine(const AnimationValue& a, const AnimationValue& b, F f, bool subtract) {
    if (a.index() != b.index()) return a;
    return std::visit(
        [&](const auto& x) -> AnimationValue {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, double>) {
                return f(x, y);
            } else if constexpr (std::is_same_v<T, gfx::Point>) {
                return gfx::Point{f(x.x, y.x), f(x.y, y.y)};
            } else if constexpr (std::is_same_v<T, gfx::Size>) {
                return gfx::Size{f(x.width, y.width), f(x.height, y.height)};
            } else if constexpr (std::is_same_v<T, gfx::Rect>) {
                return gfx::Rect{f(x.x(), y.x()), f(x.y(), y.y()), f(x.width(), y.width()), f(x.height(), y.height())};
            } else if constexpr (std::is_same_v<T, gfx::Transform3D>) {
                return subtract ? x.concat(y.inverted()) : x.concat(y);
            } else {
                const auto p = premultipliedP3(x), q = premultipliedP3(y);
                return fromPremultipliedP3({f(p[0], q[0]), f(p[1], q[1]), f(p[2], q[2]), f(p[3], q[3])});
            }
        },
        a);
}

}  // namespace

AnimationValue interpolate(const AnimationValue& a, const AnimationValue& b, double t) {
    if (a.index() != b.index()) return b;
    if (const auto* ta = std::get_if<gfx::Transform3D>(&a)) return lerpTransform(*ta, std::get<gfx::Transform3D>(b), t);
    return combine(a, b, [t](double x, double y) { return lerp(x, y, t); }, false);
}

AnimationValue addValues(const AnimationValue& a, const AnimationValue& b) {
    return combine(a, b, [](double x, double y) { return x + y; }, false);
}

AnimationValue subtractValues(const AnimationValue& a, const AnimationValue& b) {
    return combine(a, b, [](double x, double y) { return x - y; }, true);
}

// ---------------------------------------------------------------------------------------------
// Key paths

namespace {

enum class Key {
    None, Bounds, BoundsOrigin, BoundsSize, Position, PositionX, PositionY, Transform, Scale, ScaleX, ScaleY,
    Rotation, TranslationX, TranslationY, Opacity, BackgroundColor, StrokeStart, StrokeEnd,
};

Key keyFor(std::string_view path) {
    static const std::pair<std::string_view, Key> table[] = {
        {"bounds", Key::Bounds},
        {"bounds.origin", Key::BoundsOrigin},
        {"bounds.size", Key::BoundsSize},
        {"position", Key::Position},
        {"position.x", Key::PositionX},
        {"position.y", Key::PositionY},
        {"transform", Key::Transform},
        {"transform.scale", Key::Scale},
        {"transform.scale.x", Key::ScaleX},
        {"transform.scale.y", Key::ScaleY},
        {"transform.rotation", Key::Rotation},
        {"transform.rotation.z", Key::Rotation},
        {"transform.translation.x", Key::TranslationX},
        {"transform.translation.y", Key::TranslationY},
        {"opacity", Key::Opacity},
        {"backgroundColor", Key::BackgroundColor},
        {"strokeStart", Key::StrokeStart},
        {"strokeEnd", Key::StrokeEnd},
    };
    for (const auto& [name, key] : table)
        if (name == path) return key;
    return Key::None;
}

// Replaces one decomposed component of a transform. Transforms with 3-D parts get the component
// applied in the layer's own space before them (scale, rotation) or their translation replaced.
gfx::Transform3D withComponent(const gfx::Transform3D& t, Key key, double v) {
    if (isPlanar(t)) {
        Decomposed d = decompose(t);
        switch (key) {
            case Key::Scale: d.sx = d.sy = v; break;
            case Key::ScaleX: d.sx = v; break;
            case Key::ScaleY: d.sy = v; break;
            case Key::Rotation: d.angle = v; break;
            case Key::TranslationX: d.tx = v; break;
            case Key::TranslationY: d.ty = v; break;
            default: break;
        }
        return compose(d, t);
    }
    gfx::Transform3D r = t;
    switch (key) {
        case Key::Scale: return gfx::Transform3D::scale(v, v, 1).concat(t);
        case Key::ScaleX: return gfx::Transform3D::scale(v, 1, 1).concat(t);
        case Key::ScaleY: return gfx::Transform3D::scale(1, v, 1).concat(t);
        case Key::Rotation: return gfx::Transform3D::rotation(v, 0, 0, 1).concat(t);
        case Key::TranslationX: r.m41 = v; return r;
        case Key::TranslationY: r.m42 = v; return r;
        default: return r;
    }
}

double component(const gfx::Transform3D& t, Key key) {
    if (!isPlanar(t)) {
        if (key == Key::TranslationX) return t.m41;
        if (key == Key::TranslationY) return t.m42;
        return key == Key::Rotation ? 0.0 : 1.0;
    }
    const Decomposed d = decompose(t);
    switch (key) {
        case Key::Scale: return 0.5 * (d.sx + d.sy);
        case Key::ScaleX: return d.sx;
        case Key::ScaleY: return d.sy;
        case Key::Rotation: return d.angle;
        case Key::TranslationX: return d.tx;
        case Key::TranslationY: return d.ty;
        default: return 0;
    }
}

}  // namespace

bool isAnimatableKeyPath(std::string_view keyPath) { return keyFor(keyPath) != Key::None; }

std::optional<AnimationValue> valueForKeyPath(const Layer& layer, std::string_view keyPath) {
    const Key key = keyFor(keyPath);
    switch (key) {
        case Key::None: return std::nullopt;
        case Key::Bounds: return layer.bounds();
        case Key::BoundsOrigin: return layer.bounds().origin;
        case Key::BoundsSize: return layer.bounds().size;
        case Key::Position: return layer.position();
        case Key::PositionX: return layer.position().x;
        case Key::PositionY: return layer.position().y;
        case Key::Transform: return layer.transform();
        case Key::Opacity: return layer.opacity();
        case Key::BackgroundColor: return layer.backgroundColor().value_or(gfx::Color::clear());
        case Key::StrokeStart:
        case Key::StrokeEnd: {
            const auto* shape = dynamic_cast<const ShapeLayer*>(&layer);
            if (!shape) return std::nullopt;
            return key == Key::StrokeStart ? shape->strokeStart() : shape->strokeEnd();
        }
        default: return component(layer.transform(), key);
    }
}

bool setValueForKeyPath(Layer& layer, std::string_view keyPath, const AnimationValue& v) {
    const Key key = keyFor(keyPath);
    const double* number = std::get_if<double>(&v);
    switch (key) {
        case Key::None: return false;
        case Key::Bounds:
            if (const auto* r = std::get_if<gfx::Rect>(&v)) return layer.setBounds(*r), true;
            return false;
        case Key::BoundsOrigin:
            if (const auto* o = std::get_if<gfx::Point>(&v)) return layer.setBounds({*o, layer.bounds().size}), true;
            return false;
        case Key::BoundsSize:
            if (const auto* sz = std::get_if<gfx::Size>(&v)) return layer.setBounds({layer.bounds().origin, *sz}), true;
            return false;
        case Key::Position:
            if (const auto* o = std::get_if<gfx::Point>(&v)) return layer.setPosition(*o), true;
            return false;
        case Key::Transform:
            if (const auto* t = std::get_if<gfx::Transform3D>(&v)) return layer.setTransform(*t), true;
            return false;
        case Key::BackgroundColor:
            if (const auto* c = std::get_if<gfx::Color>(&v)) return layer.setBackgroundColor(*c), true;
            return false;
        default: break;
    }
    if (!number) return false;
    switch (key) {
        case Key::PositionX: layer.setPosition({*number, layer.position().y}); return true;
        case Key::PositionY: layer.setPosition({layer.position().x, *number}); return true;
        case Key::Opacity: layer.setOpacity(clamp01(*number)); return true;
        case Key::StrokeStart:
        case Key::StrokeEnd: {
            auto* shape = dynamic_cast<ShapeLayer*>(&layer);
            if (!shape) return false;
            if (key == Key::StrokeStart)
                shape->setStrokeStart(*number);
            else
                shape->setStrokeEnd(*number);
            return true;
        }
        default: layer.setTransform(withComponent(layer.transform(), key, *number)); return true;
    }
}

std::optional<AnimationValue> presentationValue(const Layer& layer, std::string_view keyPath) {
    if (!layer.hasAnimations()) return valueForKeyPath(layer, keyPath);
    return valueForKeyPath(*layer.presentationLayer(), keyPath);
}

// ---------------------------------------------------------------------------------------------
// LayerAnimation

LayerAnimation::~LayerAnimation() = default;

LayerAnimation::LayerAnimation(const LayerAnimation& o)
    : Animation(o),
      std::enable_shared_from_this<LayerAnimation>(),
      beginTime(o.beginTime),
      duration(o.duration),
      speed(o.speed),
      timeOffset(o.timeOffset),
      repeatCount(o.repeatCount),
      repeatDuration(o.repeatDuration),
      autoreverses(o.autoreverses),
      fillMode(o.fillMode),
      removedOnCompletion(o.removedOnCompletion),
      timingFunction(o.timingFunction),
      delegate(o.delegate),
      completion(o.completion),
      userInfo(o.userInfo) {}

double LayerAnimation::effectiveDuration() const { return duration > 0 && std::isfinite(duration) ? duration : 0.25; }

double LayerAnimation::activeDuration() const {
    const double pass = effectiveDuration() * (autoreverses ? 2 : 1);
    if (repeatCount > 0) return std::isinf(repeatCount) ? kInf : repeatCount * pass;
    if (repeatDuration > 0) return repeatDuration;
    return pass;
}

double LayerAnimation::localTime(double time) const {
    return (time - start_.load()) * speed + timeOffset + skip_.load();
}

std::optional<double> LayerAnimation::startTime() const {
    if (!added_.load()) return std::nullopt;
    return start_.load();
}

std::optional<double> LayerAnimation::endTime() const {
    if (!added_.load()) return std::nullopt;
    const double active = activeDuration();
    if (!std::isfinite(active) || !(speed > 0)) return kInf;
    return start_.load() + (active - timeOffset - skip_.load()) / speed;
}

bool LayerAnimation::hasEndedAt(double time) const {
    if (!added_.load()) return false;
    const double active = activeDuration();
    if (!std::isfinite(active) || !(speed > 0)) return false;
    return localTime(time) >= active - kTimeEpsilon;
}

std::optional<double> LayerAnimation::passFractionAt(double time) const {
    if (!added_.load()) return std::nullopt;
    const double d = effectiveDuration();
    const double pass = autoreverses ? 2 * d : d;
    const double active = activeDuration();
    double t = localTime(time);
    const bool fillsBackwards = fillMode == FillMode::Backwards || fillMode == FillMode::Both;
    const bool fillsForwards = fillMode == FillMode::Forwards || fillMode == FillMode::Both;
    if (t < 0) {
        if (!fillsBackwards) return std::nullopt;
        t = 0;
    }
    double inPass;
    if (std::isfinite(active) && t >= active - kTimeEpsilon) {
        if (!fillsForwards) return std::nullopt;
        // Where the last pass stopped: the end of a whole pass, or part-way for fractional repeats.
        const double passes = active / pass;
        const double part = passes - std::floor(passes);
        inPass = part < 1e-9 ? pass : part * pass;
    } else {
        inPass = std::fmod(t, pass);
    }
    const double f = autoreverses && inPass > d ? (pass - inPass) / d : inPass / d;
    return clamp01(f);
}

double LayerAnimation::timedFraction(double passFraction) const {
    return timingFunction ? timingFunction->evaluate(passFraction) : passFraction;
}

bool LayerAnimation::isOnLayer(const Layer& layer) const {
    if (key_.empty()) return layer.hasAnimations();
    return layer.animation(key_).get() == this;
}

void LayerAnimation::didAdd(Layer& layer, const std::string& key) {
    if (added_.load()) {
        if (layerAddress_ == &layer && key_ == key) return;
        base::log::warning("animation \"" + key + "\" is already running on a layer; start a copy() instead");
        return;
    }
    checkSettings(layer, key);
    layer_ = layer.weak_from_this();
    layerAddress_ = &layer;
    key_ = key;
    start_.store(beginTime > 0 ? beginTime : base::Clock::now());
    added_.store(true);
    Animator::shared().track(shared_from_this());
}

void LayerAnimation::didRemove() {
    if (stopped_.load() || !added_.load() || finishing_.load()) return;
    // Never report from inside the layer's own bookkeeping: a completion may start animations on
    // the same layer.
    reportStop(reachedEnd_.load(), false);
}

void LayerAnimation::reportStop(bool finished, bool now) {
    if (stopped_.exchange(true)) return;
    Animator::shared().untrack(this);
    auto self = shared_from_this();
    auto deliver = [self, finished] {
        if (auto d = self->delegate.lock()) d->animationDidStop(*self, finished);
        if (self->completion) {
            auto done = std::move(self->completion);
            self->completion = nullptr;
            done(finished);
        }
    };
    if (now && base::DispatchQueue::isMainThread())
        deliver();
    else
        base::DispatchQueue::main().async(std::move(deliver));
}

void startAnimation(Layer& layer, const LayerAnimationPtr& animation, const std::string& key) {
    if (!animation) return;
    if (animation->isStarted()) {
        base::log::warning("animation \"" + key + "\" is already running on a layer; start a copy() instead");
        return;
    }
    auto replaced = std::dynamic_pointer_cast<LayerAnimation>(layer.animation(key));
    layer.addAnimation(animation, key);
    if (replaced && replaced != animation) replaced->didRemove();
    animation->didAdd(layer, key);
}

void stopAnimation(Layer& layer, const std::string& key) {
    auto removed = std::dynamic_pointer_cast<LayerAnimation>(layer.animation(key));
    layer.removeAnimation(key);
    if (removed) removed->didRemove();
}

// ---------------------------------------------------------------------------------------------
// Property animations

void PropertyAnimation::write(Layer& presentation, const AnimationValue& current, const AnimationValue& v) const {
    setValueForKeyPath(presentation, keyPath, additive ? addValues(current, v) : v);
}

void PropertyAnimation::checkSettings(const Layer& layer, const std::string& key) const {
    if (!isAnimatableKeyPath(keyPath))
        base::log::warning("animation \"" + key + "\": key path \"" + keyPath + "\" is not animatable; it has no effect");
}

void PropertyAnimation::checkKinds(const Layer& layer, const std::string& key,
                                   const std::vector<const AnimationValue*>& given) const {
    const auto current = valueForKeyPath(layer, keyPath);
    if (!current) return;
    for (const auto* v : given)
        if (v->index() != current->index()) {
            base::log::warning("animation \"" + key + "\": a value is of the wrong kind for \"" + keyPath +
                               "\"; it has no effect");
            return;
        }
}

void BasicAnimation::checkSettings(const Layer& layer, const std::string& key) const {
    PropertyAnimation::checkSettings(layer, key);
    std::vector<const AnimationValue*> given;
    for (const auto* v : {&fromValue, &toValue, &byValue})
        if (*v) given.push_back(&**v);
    checkKinds(layer, key, given);
}

std::shared_ptr<BasicAnimation> BasicAnimation::make(std::string keyPath) {
    std::shared_ptr<BasicAnimation> a(new BasicAnimation());
    a->keyPath = std::move(keyPath);
    return a;
}

std::shared_ptr<LayerAnimation> BasicAnimation::copy() const {
    return std::shared_ptr<BasicAnimation>(new BasicAnimation(*this));
}

void BasicAnimation::apply(Layer& presentation, double now) const {
    const auto fraction = passFractionAt(now);
    if (!fraction) return;
    const auto current = valueForKeyPath(presentation, keyPath);
    if (!current) return;
    AnimationValue from, to;
    if (fromValue && toValue) {
        from = *fromValue, to = *toValue;
    } else if (fromValue && byValue) {
        from = *fromValue, to = addValues(*fromValue, *byValue);
    } else if (byValue && toValue) {
        from = subtractValues(*toValue, *byValue), to = *toValue;
    } else if (fromValue) {
        from = *fromValue, to = *current;
    } else if (toValue) {
        from = *current, to = *toValue;
    } else if (byValue) {
        from = *current, to = addValues(*current, *byValue);
    } else {
        return;
    }
    write(presentation, *current, interpolate(from, to, timedFraction(*fraction)));
}

namespace {

bool keyTimesFit(const std::vector<double>& keyTimes, std::size_t count) {
    if (keyTimes.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!(keyTimes[i] >= 0 && keyTimes[i] <= 1) || (i > 0 && keyTimes[i] < keyTimes[i - 1])) return false;
    return true;
}

}  // namespace

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::make(std::string keyPath) {
    std::shared_ptr<KeyframeAnimation> a(new KeyframeAnimation());
    a->keyPath = std::move(keyPath);
    return a;
}

std::shared_ptr<LayerAnimation> KeyframeAnimation::copy() const {
    return std::shared_ptr<KeyframeAnimation>(new KeyframeAnimation(*this));
}

void KeyframeAnimation::checkSettings(const Layer& layer, const std::string& key) const {
    PropertyAnimation::checkSettings(layer, key);
    std::vector<const AnimationValue*> given;
    for (const auto& v : values) given.push_back(&v);
    checkKinds(layer, key, given);
    if (!keyTimes.empty() && !keyTimesFit(keyTimes, values.size()))
        base::log::warning("animation \"" + key + "\": its key times do not fit its values; spacing them evenly");
}

std::optional<AnimationValue> KeyframeAnimation::valueAtFraction(double fraction) const {
    const std::size_t n = values.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return values.front();
    const double f = clamp01(fraction);
    const bool usable = keyTimesFit(keyTimes, n);
    auto timeOf = [&](std::size_t i) { return usable ? keyTimes[i] : double(i) / double(n - 1); };
    if (f <= timeOf(0)) return values.front();
    if (f >= timeOf(n - 1)) return values.back();
    std::size_t i = 0;
    while (i + 2 < n && f >= timeOf(i + 1)) ++i;
    if (calculationMode == CalculationMode::Discrete) return values[i];
    const double span = timeOf(i + 1) - timeOf(i);
    double local = span > 0 ? (f - timeOf(i)) / span : 1.0;
    if (i < timingFunctions.size()) local = timingFunctions[i].evaluate(local);
    return interpolate(values[i], values[i + 1], local);
}

void KeyframeAnimation::apply(Layer& presentation, double now) const {
    const auto fraction = passFractionAt(now);
    if (!fraction) return;
    const auto current = valueForKeyPath(presentation, keyPath);
    if (!current) return;
    if (const auto v = valueAtFraction(timedFraction(*fraction))) write(presentation, *current, *v);
}

}  // namespace ui
