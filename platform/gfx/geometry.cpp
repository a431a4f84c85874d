#include "platform/gfx/geometry.h"

#include <algorithm>
#include <cfloat>

namespace gfx {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// ---- Rect ------------------------------------------------------------------------------------

Rect Rect::null() { return Rect(kInf, kInf, 0, 0); }

Rect Rect::infinite() { return Rect(-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX); }

bool Rect::isNull() const { return origin.x == kInf || origin.y == kInf; }

bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

bool Rect::isInfinite() const { return *this == infinite(); }

double Rect::minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
double Rect::maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
double Rect::midX() const { return origin.x + size.width / 2; }
double Rect::minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
double Rect::maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
double Rect::midY() const { return origin.y + size.height / 2; }

Rect Rect::standardized() const {
    if (isNull()) return null();
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

Rect Rect::integral() const {
    if (isNull()) return null();
    const Rect s = standardized();
    const double x0 = std::floor(s.origin.x), y0 = std::floor(s.origin.y);
    const double x1 = std::ceil(s.origin.x + s.size.width), y1 = std::ceil(s.origin.y + s.size.height);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return null();
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    if (s.size.width < 0 || s.size.height < 0) return null();
    return s;
}

Rect Rect::inset(const EdgeInsets& e) const {
    return Rect(origin.x + e.left, origin.y + e.top, size.width - (e.left + e.right),
                size.height - (e.top + e.bottom));
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return null();
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::unionWith(const Rect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    const double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
    const double x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {
bool hasNaN(const Rect& r) {
    return std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) || std::isnan(r.size.height);
}
}  // namespace

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull() || hasNaN(*this) || hasNaN(other)) return null();
    const double x0 = std::max(minX(), other.minX()), y0 = std::max(minY(), other.minY());
    const double x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
    // Rectangles that only touch meet in a zero-size rectangle along the shared edge; the null
    // rectangle means they do not meet at all (NaN edges never meet anything).
    if (!(x0 <= x1) || !(y0 <= y1)) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::intersects(const Rect& other) const { return !intersection(other).isNull(); }

bool Rect::contains(Point p) const {
    if (isNull()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull()) return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

void Rect::divide(double amount, Edge edge, Rect* slice, Rect* remainder) const {
    Rect s, r;
    if (isNull()) {
        s = r = null();
    } else {
        const Rect st = standardized();
        const bool horizontal = edge == Edge::MinX || edge == Edge::MaxX;
        const double extent = horizontal ? st.size.width : st.size.height;
        double a = std::isnan(amount) ? 0 : std::clamp(amount, 0.0, extent);
        s = r = st;
        switch (edge) {
            case Edge::MinX:
                s.size.width = a;
                r.origin.x += a;
                r.size.width -= a;
                break;
            case Edge::MaxX:
                s.origin.x = st.maxX() - a;
                s.size.width = a;
                r.size.width -= a;
                break;
            case Edge::MinY:
                s.size.height = a;
                r.origin.y += a;
                r.size.height -= a;
                break;
            case Edge::MaxY:
                s.origin.y = st.maxY() - a;
                s.size.height = a;
                r.size.height -= a;
                break;
        }
    }
    if (slice) *slice = s;
    if (remainder) *remainder = r;
}

// ---- AffineTransform -------------------------------------------------------------------------

AffineTransform AffineTransform::rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
    return {a * t.a + b * t.c,           a * t.b + b * t.d,           c * t.a + d * t.c,
            c * t.b + d * t.d,           tx * t.a + ty * t.c + t.tx,  tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::translated(double x, double y) const { return translation(x, y).concat(*this); }

AffineTransform AffineTransform::scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }

AffineTransform AffineTransform::rotated(double radians) const { return rotation(radians).concat(*this); }

bool AffineTransform::isInvertible() const {
    const double det = a * d - b * c;
    return det != 0 && std::isfinite(det);
}

AffineTransform AffineTransform::inverted() const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return *this;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Point AffineTransform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

Size AffineTransform::apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return Rect::null();
    const Point corners[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                              apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// ---- Transform3D -----------------------------------------------------------------------------

namespace {

using M4 = double[4][4];

void toArray(const Transform3D& t, M4 m) {
    const double v[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                          t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i];
}

Transform3D fromArray(const M4 m) {
    return {m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
            m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]};
}

}  // namespace

Transform3D Transform3D::translation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::rotation(double radians, double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 0) || !std::isfinite(len)) return identity();
    x /= len;
    y /= len;
    z /= len;
    const double c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    // The axis-angle rotation for row vectors (the transpose of the column-vector form), so that
    // a rotation about z equals the 2-D AffineTransform::rotation.
    Transform3D t;
    t.m11 = c + x * x * k;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = x * y * k - z * s;
    t.m22 = c + y * y * k;
    t.m23 = y * z * k + x * s;
    t.m31 = x * z * k + y * s;
    t.m32 = y * z * k - x * s;
    t.m33 = c + z * z * k;
    return t;
}

Transform3D Transform3D::fromAffine(const AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

bool Transform3D::isIdentity() const { return *this == Transform3D{}; }

bool Transform3D::isAffine() const {
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 &&
           m43 == 0 && m44 == 1;
}

AffineTransform Transform3D::affine() const { return {m11, m12, m21, m22, m41, m42}; }

Transform3D Transform3D::concat(const Transform3D& t) const {
    M4 a, b, r;
    toArray(*this, a);
    toArray(t, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    return fromArray(r);
}

Transform3D Transform3D::translated(double tx, double ty, double tz) const {
    return translation(tx, ty, tz).concat(*this);
}

Transform3D Transform3D::scaled(double sx, double sy, double sz) const { return scale(sx, sy, sz).concat(*this); }

Transform3D Transform3D::rotated(double radians, double x, double y, double z) const {
    return rotation(radians, x, y, z).concat(*this);
}

Transform3D Transform3D::inverted() const {
    // Gauss-Jordan elimination with partial pivoting; a singular matrix is returned unchanged.
    M4 a, inv;
    toArray(*this, a);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv[i][j] = i == j ? 1 : 0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (!(std::fabs(a[pivot][col]) > 1e-300)) return *this;
        if (pivot != col)
            for (int j = 0; j < 4; ++j) {
                std::swap(a[pivot][j], a[col][j]);
                std::swap(inv[pivot][j], inv[col][j]);
            }
        const double p = a[col][col];
        for (int j = 0; j < 4; ++j) {
            a[col][j] /= p;
            inv[col][j] /= p;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            if (f == 0) continue;
            for (int j = 0; j < 4; ++j) {
                a[r][j] -= f * a[col][j];
                inv[r][j] -= f * inv[col][j];
            }
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(inv[i][j])) return *this;
    return fromArray(inv);
}

Point Transform3D::apply(Point p) const {
    const double x = p.x * m11 + p.y * m21 + m41;
    const double y = p.x * m12 + p.y * m22 + m42;
    const double w = p.x * m14 + p.y * m24 + m44;
    if (w == 1) return {x, y};
    if (w == 0) return {x, y};  // a point at infinity: keep the direction rather than divide by zero
    return {x / w, y / w};
}

}  // namespace gfx
