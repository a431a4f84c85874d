#include "platform/gfx/path.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/internal/qt_bridge.h"

namespace gfx {

namespace {

// Control-point distance for a cubic approximating a circular arc of `sweep` radians (unit radius).
double arcHandle(double sweep) { return 4.0 / 3.0 * std::tan(sweep / 4.0); }

constexpr double kKappa = 0.5522847498307936;  // arcHandle(pi / 2)

// Extremes of one coordinate of a cubic Bezier p0..p3 on t in (0, 1).
void cubicExtrema(double p0, double p1, double p2, double p3, double* lo, double* hi) {
    // Derivative: 3[(p1-p0)(1-t)^2 + 2(p2-p1)t(1-t) + (p3-p2)t^2] = a t^2 + b t + c.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    const auto eval = [&](double t) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    const auto consider = [&](double t) {
        if (t > 0 && t < 1) {
            const double v = eval(t);
            *lo = std::min(*lo, v);
            *hi = std::max(*hi, v);
        }
    };
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) consider(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    const double sq = std::sqrt(disc);
    consider((-b + sq) / (2 * a));
    consider((-b - sq) / (2 * a));
}

void quadExtrema(double p0, double p1, double p2, double* lo, double* hi) {
    const double den = p0 - 2 * p1 + p2;
    if (std::fabs(den) < 1e-12) return;
    const double t = (p0 - p1) / den;
    if (t > 0 && t < 1) {
        const double u = 1 - t;
        const double v = u * u * p0 + 2 * u * t * p1 + t * t * p2;
        *lo = std::min(*lo, v);
        *hi = std::max(*hi, v);
    }
}

}  // namespace

// ---- Building ---------------------------------------------------------------------------------

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius) {
    if (r.isNull()) return {};
    const Rect s = r.standardized();
    const double rad = std::clamp(std::isnan(radius) ? 0.0 : radius, 0.0, std::min(s.width(), s.height()) / 2);
    return roundedRect(s, CornerAll, Size{rad, rad});
}

Path Path::roundedRect(const Rect& r, unsigned corners, Size radii) {
    Path p;
    if (r.isNull()) return p;
    const Rect s = r.standardized();
    const double rx = std::clamp(std::isnan(radii.width) ? 0.0 : radii.width, 0.0, s.width() / 2);
    const double ry = std::clamp(std::isnan(radii.height) ? 0.0 : radii.height, 0.0, s.height() / 2);
    if (rx <= 0 || ry <= 0 || (corners & CornerAll) == 0) {
        p.addRect(s);
        return p;
    }
    const double x0 = s.minX(), y0 = s.minY(), x1 = s.maxX(), y1 = s.maxY();
    const double kx = rx * kKappa, ky = ry * kKappa;
    // Clockwise on screen with y pointing down: top edge left to right, then the right edge down.
    const bool tl = corners & CornerTopLeft, tr = corners & CornerTopRight;
    const bool br = corners & CornerBottomRight, bl = corners & CornerBottomLeft;
    p.moveTo({tl ? x0 + rx : x0, y0});
    if (tr) {
        p.lineTo({x1 - rx, y0});
        p.cubicTo({x1 - rx + kx, y0}, {x1, y0 + ry - ky}, {x1, y0 + ry});
    } else {
        p.lineTo({x1, y0});
    }
    if (br) {
        p.lineTo({x1, y1 - ry});
        p.cubicTo({x1, y1 - ry + ky}, {x1 - rx + kx, y1}, {x1 - rx, y1});
    } else {
        p.lineTo({x1, y1});
    }
    if (bl) {
        p.lineTo({x0 + rx, y1});
        p.cubicTo({x0 + rx - kx, y1}, {x0, y1 - ry + ky}, {x0, y1 - ry});
    } else {
        p.lineTo({x0, y1});
    }
    if (tl) {
        p.lineTo({x0, y0 + ry});
        p.cubicTo({x0, y0 + ry - ky}, {x0 + rx - kx, y0}, {x0 + rx, y0});
    }
    p.close();
    return p;
}

Path Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Path p;
    p.addArc(center, radius, startAngle, endAngle, clockwise);
    return p;
}

namespace {

bool needsMove(const std::vector<Path::Element>& e) { return e.empty() || e.back().type == Path::ElementType::Close; }

}  // namespace

void Path::moveTo(Point p) { elements_.push_back({ElementType::MoveTo, {p, {}, {}}}); }

void Path::lineTo(Point p) {
    if (elements_.empty()) {
        moveTo(p);
        return;
    }
    elements_.push_back({ElementType::LineTo, {p, {}, {}}});
}

void Path::quadTo(Point control, Point end) {
    if (elements_.empty()) {
        moveTo(end);
        return;
    }
    elements_.push_back({ElementType::QuadTo, {control, end, {}}});
}

void Path::cubicTo(Point c1, Point c2, Point end) {
    if (elements_.empty()) {
        moveTo(end);
        return;
    }
    elements_.push_back({ElementType::CubicTo, {c1, c2, end}});
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    if (!std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle) ||
        !std::isfinite(center.x) || !std::isfinite(center.y))
        return;
    radius = std::fabs(radius);
    constexpr double kTwoPi = 2 * M_PI;
    // With y pointing down, increasing angles run clockwise on screen.
    // The sweep goes from the start angle to the end angle in the requested direction: at most one
    // full turn, a full turn when the angles differ by a non-zero multiple of 2 pi, nothing when
    // they are equal.
    double sweep = endAngle - startAngle;
    if (clockwise) {
        if (sweep < 0) sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
        sweep = std::min(sweep, kTwoPi);
    } else {
        if (sweep > 0) sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
        sweep = std::max(sweep, -kTwoPi);
    }
    const Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (needsMove(elements_)) {
        moveTo(start);
    } else {
        const Point cur = currentPoint();
        if (cur.x != start.x || cur.y != start.y) lineTo(start);
    }
    if (sweep == 0 || radius == 0) return;
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const double step = sweep / segments;
    const double k = arcHandle(step);
    double a0 = startAngle;
    for (int i = 0; i < segments; ++i) {
        const double a1 = i + 1 == segments ? startAngle + sweep : a0 + step;
        const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        const Point p1{center.x + radius * (c0 - k * s0), center.y + radius * (s0 + k * c0)};
        const Point p2{center.x + radius * (c1 + k * s1), center.y + radius * (s1 - k * c1)};
        const Point p3{center.x + radius * c1, center.y + radius * s1};
        elements_.push_back({ElementType::CubicTo, {p1, p2, p3}});
        a0 = a1;
    }
}

void Path::addRect(const Rect& r) {
    if (r.isNull()) return;
    const Rect s = r.standardized();
    moveTo({s.minX(), s.minY()});
    elements_.push_back({ElementType::LineTo, {{s.maxX(), s.minY()}, {}, {}}});
    elements_.push_back({ElementType::LineTo, {{s.maxX(), s.maxY()}, {}, {}}});
    elements_.push_back({ElementType::LineTo, {{s.minX(), s.maxY()}, {}, {}}});
    close();
}

void Path::addEllipse(const Rect& r) {
    if (r.isNull()) return;
    const Rect s = r.standardized();
    const double cx = s.midX(), cy = s.midY(), rx = s.width() / 2, ry = s.height() / 2;
    const double kx = rx * kKappa, ky = ry * kKappa;
    // From the right-most point, clockwise on screen with y pointing down.
    moveTo({cx + rx, cy});
    elements_.push_back({ElementType::CubicTo, {{cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}}});
    elements_.push_back({ElementType::CubicTo, {{cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}}});
    elements_.push_back({ElementType::CubicTo, {{cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}}});
    elements_.push_back({ElementType::CubicTo, {{cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}}});
    close();
}

void Path::addPath(const Path& other) { elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end()); }

void Path::addPath(const Path& other, const AffineTransform& t) { addPath(other.transformed(t)); }

void Path::close() {
    if (elements_.empty() || elements_.back().type == ElementType::Close) return;
    elements_.push_back({ElementType::Close, {}});
}

// ---- Queries ----------------------------------------------------------------------------------

namespace {

int pointCount(Path::ElementType t) {
    switch (t) {
        case Path::ElementType::MoveTo:
        case Path::ElementType::LineTo: return 1;
        case Path::ElementType::QuadTo: return 2;
        case Path::ElementType::CubicTo: return 3;
        case Path::ElementType::Close: return 0;
    }
    return 0;
}

}  // namespace

Point Path::currentPoint() const {
    Point subpathStart{}, current{};
    for (const Element& e : elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
                subpathStart = current = e.points[0];
                break;
            case ElementType::Close:
                current = subpathStart;
                break;
            default:
                current = e.points[pointCount(e.type) - 1];
                // A segment straight after a close starts its subpath at the closed one's start.
                break;
        }
    }
    return current;
}

Path Path::transformed(const AffineTransform& t) const {
    Path p = *this;
    for (Element& e : p.elements_)
        for (int i = 0; i < pointCount(e.type); ++i) e.points[i] = t.apply(e.points[i]);
    return p;
}

Path Path::reversed() const {
    // Split into subpaths, each a start point and its segments (and whether it was closed), then
    // emit each subpath from its last point back to its first.
    struct Segment {
        ElementType type;
        Point points[3];  // control points and the end point, as stored
        Point from;
    };
    struct Subpath {
        Point start;
        std::vector<Segment> segments;
        bool closed = false;
    };
    std::vector<Subpath> subpaths;
    Point current{}, lastStart{};
    bool open = false;
    for (const Element& e : elements_) {
        if (e.type == ElementType::MoveTo) {
            subpaths.push_back({e.points[0], {}, false});
            current = lastStart = e.points[0];
            open = true;
            continue;
        }
        if (e.type == ElementType::Close) {
            if (open) subpaths.back().closed = true;
            current = lastStart;
            open = false;
            continue;
        }
        if (!open) {
            subpaths.push_back({current, {}, false});
            lastStart = current;
            open = true;
        }
        Segment s{e.type, {e.points[0], e.points[1], e.points[2]}, current};
        subpaths.back().segments.push_back(s);
        current = e.points[pointCount(e.type) - 1];
    }

    Path out;
    for (const Subpath& sp : subpaths) {
        const Point end = sp.segments.empty() ? sp.start : sp.segments.back().points[pointCount(sp.segments.back().type) - 1];
        out.moveTo(end);
        for (auto it = sp.segments.rbegin(); it != sp.segments.rend(); ++it) {
            switch (it->type) {
                case ElementType::LineTo:
                    out.elements_.push_back({ElementType::LineTo, {it->from, {}, {}}});
                    break;
                case ElementType::QuadTo:
                    out.elements_.push_back({ElementType::QuadTo, {it->points[0], it->from, {}}});
                    break;
                case ElementType::CubicTo:
                    out.elements_.push_back({ElementType::CubicTo, {it->points[1], it->points[0], it->from}});
                    break;
                default:
                    break;
            }
        }
        if (sp.closed) out.close();
    }
    return out;
}

Rect Path::boundingBox() const {
    if (elements_.empty()) return Rect::null();
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    const auto add = [&](Point p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    Point current{}, subpathStart{};
    for (const Element& e : elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
                current = subpathStart = e.points[0];
                add(current);
                break;
            case ElementType::LineTo:
                current = e.points[0];
                add(current);
                break;
            case ElementType::QuadTo:
                quadExtrema(current.x, e.points[0].x, e.points[1].x, &x0, &x1);
                quadExtrema(current.y, e.points[0].y, e.points[1].y, &y0, &y1);
                current = e.points[1];
                add(current);
                break;
            case ElementType::CubicTo:
                cubicExtrema(current.x, e.points[0].x, e.points[1].x, e.points[2].x, &x0, &x1);
                cubicExtrema(current.y, e.points[0].y, e.points[1].y, e.points[2].y, &y0, &y1);
                current = e.points[2];
                add(current);
                break;
            case ElementType::Close:
                current = subpathStart;
                break;
        }
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return Rect::null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Path::contains(Point p, FillRule rule) const {
    if (elements_.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return qt::toQPainterPath(*this, rule).contains(QPointF(p.x, p.y));
}

}  // namespace gfx
