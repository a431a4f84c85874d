#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ui/layer.h"

namespace ui {

namespace {

using Element = gfx::Path::Element;
using Type = gfx::Path::ElementType;

// A path segment as a cubic Bezier (lines and quadratics converted exactly).
struct Segment {
    std::array<gfx::Point, 4> p;
    bool line = false;
    bool closing = false;      // the implicit line of a Close
    int subpath = 0;
    double start = 0;          // length along the whole path where it begins
    double length = 0;
    std::vector<double> table; // cumulative lengths at t = i / (table.size() - 1)
};

struct Subpath {
    bool closed = false;
    double start = 0, end = 0;
};

constexpr int kSamples = 48;

gfx::Point lerp(gfx::Point a, gfx::Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

gfx::Point cubicAt(const std::array<gfx::Point, 4>& p, double t) {
    const gfx::Point a = lerp(p[0], p[1], t), b = lerp(p[1], p[2], t), c = lerp(p[2], p[3], t);
    const gfx::Point d = lerp(a, b, t), e = lerp(b, c, t);
    return lerp(d, e, t);
}

// The part of a cubic between t0 and t1 (de Casteljau).
std::array<gfx::Point, 4> subCubic(const std::array<gfx::Point, 4>& p, double t0, double t1) {
    auto splitFirst = [](const std::array<gfx::Point, 4>& q, double t) {
        const gfx::Point a = lerp(q[0], q[1], t), b = lerp(q[1], q[2], t), c = lerp(q[2], q[3], t);
        const gfx::Point d = lerp(a, b, t), e = lerp(b, c, t);
        return std::array<gfx::Point, 4>{q[0], a, d, lerp(d, e, t)};
    };
    auto splitSecond = [](const std::array<gfx::Point, 4>& q, double t) {
        const gfx::Point a = lerp(q[0], q[1], t), b = lerp(q[1], q[2], t), c = lerp(q[2], q[3], t);
        const gfx::Point d = lerp(a, b, t), e = lerp(b, c, t);
        return std::array<gfx::Point, 4>{lerp(d, e, t), e, c, q[3]};
    };
    std::array<gfx::Point, 4> first = t1 < 1 ? splitFirst(p, t1) : p;
    if (t0 <= 0) return first;
    return splitSecond(first, t1 > 0 ? t0 / t1 : 0);
}

std::vector<Segment> segmentsOf(const gfx::Path& path, std::vector<Subpath>* subpaths) {
    std::vector<Segment> out;
    gfx::Point start{}, current{};
    bool open = false;   // a subpath has begun
    int index = -1;
    auto begin = [&](gfx::Point p) {
        start = current = p;
        open = true;
        subpaths->push_back({});
        index = int(subpaths->size()) - 1;
    };
    auto push = [&](Segment s) {
        s.subpath = index;
        out.push_back(std::move(s));
    };
    for (const Element& e : path.elements()) {
        switch (e.type) {
            case Type::MoveTo: begin(e.points[0]); break;
            case Type::LineTo:
            case Type::QuadTo:
            case Type::CubicTo: {
                if (!open) begin(current);
                Segment s;
                if (e.type == Type::LineTo) {
                    s.p = {current, lerp(current, e.points[0], 1.0 / 3), lerp(current, e.points[0], 2.0 / 3), e.points[0]};
                    s.line = true;
                } else if (e.type == Type::QuadTo) {
                    const gfx::Point c = e.points[0], end = e.points[1];
                    s.p = {current, lerp(current, c, 2.0 / 3), lerp(end, c, 2.0 / 3), end};
                } else {
                    s.p = {current, e.points[0], e.points[1], e.points[2]};
                }
                current = s.p[3];
                push(std::move(s));
                break;
            }
            case Type::Close:
                if (!open) break;
                {
                    Segment s;
                    s.p = {current, lerp(current, start, 1.0 / 3), lerp(current, start, 2.0 / 3), start};
                    s.line = true;
                    s.closing = true;
                    push(std::move(s));
                }
                (*subpaths)[std::size_t(index)].closed = true;
                current = start;
                open = false;   // a segment after a close starts again at the closed subpath's start
                break;
        }
    }
    double total = 0;
    for (Segment& s : out) {
        s.start = total;
        s.table.resize(s.line ? 2 : kSamples + 1);
        s.table[0] = 0;
        if (s.line) {
            s.table[1] = gfx::distance(s.p[0], s.p[3]);
        } else {
            gfx::Point prev = s.p[0];
            for (int i = 1; i <= kSamples; ++i) {
                const gfx::Point q = cubicAt(s.p, double(i) / kSamples);
                s.table[std::size_t(i)] = s.table[std::size_t(i - 1)] + gfx::distance(prev, q);
                prev = q;
            }
        }
        s.length = s.table.back();
        total += s.length;
    }
    for (auto& sp : *subpaths) sp.start = sp.end = -1;
    for (const Segment& s : out) {
        Subpath& sp = (*subpaths)[std::size_t(s.subpath)];
        if (sp.start < 0) sp.start = s.start;
        sp.end = s.start + s.length;
    }
    return out;
}

// The curve parameter at a length into the segment.
double parameterAt(const Segment& s, double len) {
    if (!(s.length > 0)) return 0;
    if (len <= 0) return 0;
    if (len >= s.length) return 1;
    const auto it = std::lower_bound(s.table.begin(), s.table.end(), len);
    const std::size_t i = std::size_t(it - s.table.begin());
    if (i == 0) return 0;
    const double a = s.table[i - 1], b = s.table[i];
    const double f = b > a ? (len - a) / (b - a) : 0;
    return (double(i - 1) + f) / double(s.table.size() - 1);
}

}  // namespace

double ShapeLayer::pathLength(const gfx::Path& path) {
    std::vector<Subpath> subpaths;
    double total = 0;
    for (const Segment& s : segmentsOf(path, &subpaths)) total += s.length;
    return total;
}

gfx::Path ShapeLayer::trimmedPath(const gfx::Path& path, double start, double end) {
    start = std::clamp(std::isfinite(start) ? start : 0.0, 0.0, 1.0);
    end = std::clamp(std::isfinite(end) ? end : 1.0, 0.0, 1.0);
    if (start <= 0 && end >= 1) return path;
    gfx::Path out;
    if (!(end > start)) return out;
    std::vector<Subpath> subpaths;
    const std::vector<Segment> segs = segmentsOf(path, &subpaths);
    double total = 0;
    for (const Segment& s : segs) total += s.length;
    if (!(total > 0)) return out;
    const double a = start * total, b = end * total;
    constexpr double kEps = 1e-9;
    const Segment* previous = nullptr;   // the last segment emitted, when the run continues from it
    for (const Segment& s : segs) {
        const double s0 = s.start, s1 = s.start + s.length;
        const double lo = std::max(a, s0), hi = std::min(b, s1);
        if (!(hi - lo > kEps) && !(s.length <= 0 && s0 >= a && s0 <= b)) {
            previous = nullptr;
            continue;
        }
        const Subpath& sp = subpaths[std::size_t(s.subpath)];
        const bool wholeSubpath = sp.closed && a <= sp.start + kEps && b >= sp.end - kEps;
        const double t0 = parameterAt(s, lo - s0), t1 = parameterAt(s, hi - s0);
        const std::array<gfx::Point, 4> q = (t0 <= 0 && t1 >= 1) ? s.p : subCubic(s.p, t0, t1);
        const bool continues = previous && previous->subpath == s.subpath && t0 <= 0 &&
                               previous == &s - 1;
        if (!continues) out.moveTo(q[0]);
        if (s.closing && wholeSubpath) {
            out.close();
            previous = nullptr;
            continue;
        }
        if (s.line)
            out.lineTo(q[3]);
        else
            out.cubicTo(q[1], q[2], q[3]);
        previous = t1 >= 1 ? &s : nullptr;
    }
    return out;
}

// ---- ShapeLayer ---------------------------------------------------------------------------------

std::shared_ptr<ShapeLayer> ShapeLayer::make() { return std::shared_ptr<ShapeLayer>(new ShapeLayer()); }

LayerPtr ShapeLayer::copyLayer() const { return LayerPtr(new ShapeLayer(*this)); }

#define VL_SHAPE_SET(field, value)      \
    do {                                \
        if ((field) == (value)) return; \
        (field) = (value);              \
        changed();                      \
    } while (0)

std::optional<gfx::Path> ShapeLayer::path() const { return path_; }
void ShapeLayer::setPath(std::optional<gfx::Path> p) {
    path_ = std::move(p);
    changed();
}
std::optional<gfx::Color> ShapeLayer::fillColor() const { return fillColor_; }
void ShapeLayer::setFillColor(std::optional<gfx::Color> c) { VL_SHAPE_SET(fillColor_, c); }
gfx::FillRule ShapeLayer::fillRule() const { return fillRule_; }
void ShapeLayer::setFillRule(gfx::FillRule r) { VL_SHAPE_SET(fillRule_, r); }
std::optional<gfx::Color> ShapeLayer::strokeColor() const { return strokeColor_; }
void ShapeLayer::setStrokeColor(std::optional<gfx::Color> c) { VL_SHAPE_SET(strokeColor_, c); }
double ShapeLayer::lineWidth() const { return lineWidth_; }
void ShapeLayer::setLineWidth(double w) { VL_SHAPE_SET(lineWidth_, std::isfinite(w) ? std::max(0.0, w) : 1.0); }
gfx::LineCap ShapeLayer::lineCap() const { return lineCap_; }
void ShapeLayer::setLineCap(gfx::LineCap c) { VL_SHAPE_SET(lineCap_, c); }
gfx::LineJoin ShapeLayer::lineJoin() const { return lineJoin_; }
void ShapeLayer::setLineJoin(gfx::LineJoin j) { VL_SHAPE_SET(lineJoin_, j); }
double ShapeLayer::miterLimit() const { return miterLimit_; }
void ShapeLayer::setMiterLimit(double m) { VL_SHAPE_SET(miterLimit_, std::isfinite(m) ? std::max(1.0, m) : 10.0); }
std::vector<double> ShapeLayer::lineDashPattern() const { return lineDashPattern_; }
void ShapeLayer::setLineDashPattern(std::vector<double> pattern) { VL_SHAPE_SET(lineDashPattern_, pattern); }
double ShapeLayer::lineDashPhase() const { return lineDashPhase_; }
void ShapeLayer::setLineDashPhase(double phase) { VL_SHAPE_SET(lineDashPhase_, std::isfinite(phase) ? phase : 0.0); }
double ShapeLayer::strokeStart() const { return strokeStart_; }
void ShapeLayer::setStrokeStart(double s) { VL_SHAPE_SET(strokeStart_, std::clamp(std::isfinite(s) ? s : 0.0, 0.0, 1.0)); }
double ShapeLayer::strokeEnd() const { return strokeEnd_; }
void ShapeLayer::setStrokeEnd(double e) { VL_SHAPE_SET(strokeEnd_, std::clamp(std::isfinite(e) ? e : 1.0, 0.0, 1.0)); }

#undef VL_SHAPE_SET

namespace {
bool paints(const std::optional<gfx::Color>& c) { return c && (c->isPattern() || c->alpha() > 0); }
}  // namespace

void ShapeLayer::drawContents(gfx::BitmapContext& ctx) const {
    if (!path_ || path_->isEmpty()) return;
    if (paints(fillColor_)) {
        ctx.save();
        ctx.setFillColor(*fillColor_);
        ctx.fillPath(*path_, fillRule_);
        ctx.restore();
    }
    if (paints(strokeColor_) && lineWidth_ > 0) {
        const gfx::Path stroke =
            (strokeStart_ > 0 || strokeEnd_ < 1) ? trimmedPath(*path_, strokeStart_, strokeEnd_) : *path_;
        if (stroke.isEmpty()) return;
        ctx.save();
        ctx.setStrokeColor(*strokeColor_);
        ctx.setLineWidth(lineWidth_);
        ctx.setLineCap(lineCap_);
        ctx.setLineJoin(lineJoin_);
        ctx.setMiterLimit(miterLimit_);
        ctx.setLineDash(lineDashPhase_, lineDashPattern_);
        ctx.strokePath(stroke);
        ctx.restore();
    }
}

gfx::Rect ShapeLayer::contentsDrawingExtent() const {
    if (!path_ || path_->isEmpty()) return gfx::Rect::null();
    gfx::Rect r = path_->boundingBox();
    if (r.isNull()) return r;
    if (paints(strokeColor_) && lineWidth_ > 0) {
        double grow = lineWidth_ / 2;
        if (lineJoin_ == gfx::LineJoin::Miter) grow *= std::max(1.0, miterLimit_);
        if (lineCap_ == gfx::LineCap::Square) grow *= M_SQRT2;
        r = r.insetBy(-(grow + 1), -(grow + 1));
    }
    return r;
}

int ShapeLayer::contentsDrawingCount() const {
    if (!path_ || path_->isEmpty()) return 0;
    return (paints(fillColor_) ? 1 : 0) + (paints(strokeColor_) && lineWidth_ > 0 ? 1 : 0);
}

}  // namespace ui
