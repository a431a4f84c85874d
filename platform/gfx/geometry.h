#pragma once
// Points, sizes, rectangles, edge insets and affine transforms in points (double precision), with
// the classic drawing model's semantics: rectangles may have negative sizes until standardised,
// the null rectangle is the result of an empty intersection, and transform concatenation
// t1.concat(t2) applies t1 first, then t2.

#include <cmath>
#include <limits>

namespace gfx {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
    bool isEmpty() const { return !(width > 0 && height > 0); }
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    static Rect null();       // the null rectangle (infinite origin), result of an empty intersection
    static Rect infinite();
    static Rect zero() { return {}; }

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Edges of the standardised rectangle.
    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    Point center() const { return {midX(), midY()}; }

    bool isNull() const;
    bool isEmpty() const;     // null, or zero width or height
    bool isInfinite() const;

    Rect standardized() const;                     // positive width and height
    Rect integral() const;                         // smallest integral rectangle containing this one (null stays null)
    Rect insetBy(double dx, double dy) const;      // null when the result has negative size
    Rect inset(const EdgeInsets& insets) const;
    Rect offsetBy(double dx, double dy) const;
    Rect unionWith(const Rect& other) const;       // a null rectangle contributes nothing
    // Null when they do not meet; rectangles that only touch meet in a zero-size rectangle along
    // the shared edge (or at the shared corner), which is not null.
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const;      // the intersection is not null (touching counts)
    bool contains(Point p) const;                  // min edges inclusive, max edges exclusive
    bool contains(const Rect& other) const;        // edges may coincide; false when either is null

    enum class Edge { MinX, MinY, MaxX, MaxY };
    // Cuts `amount` (clamped to 0..the side) from the given edge of the standardised rectangle: the
    // slice is returned in *slice, the rest in *remainder (either may be null).
    void divide(double amount, Edge edge, Rect* slice, Rect* remainder) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 2-D affine transform [a b 0; c d 0; tx ty 1] acting on row vectors: x' = a x + c y + tx,
// y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Rotation by `radians`; with y pointing down (views, top-left contexts) a positive angle turns
    // clockwise on screen.
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return *this == AffineTransform{}; }
    // this first, then `t` (the classic concatenation order).
    AffineTransform concat(const AffineTransform& t) const;
    // Each of these prepends the operation, as the classic "translate/scale/rotate this transform"
    // does: the new operation acts first, in the transform's own space.
    AffineTransform translated(double tx, double ty) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double radians) const;
    AffineTransform inverted() const;   // returns *this unchanged when not invertible
    bool isInvertible() const;

    Point apply(Point p) const;
    Size apply(Size s) const;           // no translation
    Rect apply(const Rect& r) const;    // bounding box of the transformed corners

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// A 4x4 transform in the layer model (row vectors, m41..m43 translation), for the rotations about
// the x, y and z axes that layers use, with perspective through m34.
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static Transform3D identity() { return {}; }
    static Transform3D translation(double tx, double ty, double tz);
    static Transform3D scale(double sx, double sy, double sz);
    // Rotation about the axis (x, y, z) (right-handed; about z it equals AffineTransform::rotation);
    // a zero axis gives the identity. Perspective: set m34 = -1 / eyeDistance.
    static Transform3D rotation(double radians, double x, double y, double z);
    static Transform3D fromAffine(const AffineTransform& t);

    bool isIdentity() const;
    bool isAffine() const;              // representable as a 2-D affine transform
    AffineTransform affine() const;     // the 2-D part (valid when isAffine())
    Transform3D concat(const Transform3D& t) const;   // this first, then t
    Transform3D translated(double tx, double ty, double tz) const;
    Transform3D scaled(double sx, double sy, double sz) const;
    Transform3D rotated(double radians, double x, double y, double z) const;
    Transform3D inverted() const;       // returns *this unchanged when not invertible
    // Projects a point of the plane z = 0 (divides by w).
    Point apply(Point p) const;

    friend bool operator==(const Transform3D&, const Transform3D&) = default;
};

inline double degreesToRadians(double degrees) { return degrees * M_PI / 180.0; }
inline double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace gfx
