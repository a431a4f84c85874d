#pragma once
// Vector paths: move, line, quadratic and cubic curves, arcs, rectangles, rounded rectangles
// (all or selected corners), ellipses; filled with the non-zero winding or even-odd rule.
// Arcs follow the classic convention: angles in radians measured from the positive x axis, and
// `clockwise` meant in the context's own coordinates (so with y pointing down it is clockwise on
// screen).

#include <vector>

#include "platform/gfx/geometry.h"

namespace gfx {

enum class FillRule { Winding, EvenOdd };

// Corner selection for rounded rectangles (bit values as the platform numbers them).
enum RectCorner : unsigned {
    CornerTopLeft = 1,
    CornerTopRight = 2,
    CornerBottomLeft = 4,
    CornerBottomRight = 8,
    CornerAll = 15,
};

class Path {
public:
    enum class ElementType { MoveTo, LineTo, QuadTo, CubicTo, Close };
    struct Element {
        ElementType type;
        Point points[3];
    };

    static Path rect(const Rect& r);
    static Path ellipse(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);
    // Rounded corners only where `corners` says, with separate radii (width, height of each corner).
    static Path roundedRect(const Rect& r, unsigned corners, Size radii);
    static Path arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point end);
    void cubicTo(Point c1, Point c2, Point end);
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addEllipse(const Rect& r);
    void addPath(const Path& other);
    void addPath(const Path& other, const AffineTransform& t);
    void close();

    // The same outline traversed in the opposite direction (for holes under the winding rule).
    Path reversed() const;
    Path transformed(const AffineTransform& t) const;

    bool isEmpty() const { return elements_.empty(); }
    Point currentPoint() const;
    Rect boundingBox() const;      // of the curve itself; null for an empty path
    bool contains(Point p, FillRule rule = FillRule::Winding) const;

    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
};

}  // namespace gfx
