#pragma once
// Vector paths: move, line, quadratic and cubic curves, arcs, rectangles, rounded rectangles
// (all or selected corners), ellipses; filled with the non-zero winding or even-odd rule.
// Paths are built in y-down coordinates (views, top-left contexts). Rectangles, rounded
// rectangles and ellipses run clockwise on screen; reversed() turns them into holes under the
// winding rule.
//
// Arcs: angles in radians measured from the positive x axis, so that with y pointing down the angle
// pi/2 is straight below the centre. `clockwise` is meant on screen with y pointing down (the view
// toolkit's bezier-path convention): clockwise = true runs through increasing angles, so an arc from
// 0 to pi/2 is the quarter from the right-most point down to the bottom one, and clockwise = false
// from 0 to pi/2 is the other three quarters (through the top). Angles equal: no sweep; differing by
// a non-zero multiple of 2 pi: one full turn. In a bottom-left-origin context the same path shows
// mirrored, as the classic drawing model does.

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
    // Circular corners; the radius is clamped to half the shorter side.
    static Path roundedRect(const Rect& r, double radius);
    // Rounded corners only where `corners` says, with separate radii (width, height of each corner),
    // each clamped to half the rectangle's width or height. Top means the smaller y.
    static Path roundedRect(const Rect& r, unsigned corners, Size radii);
    static Path arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    // A segment added without a current point (an empty path) starts a subpath at its end point.
    // After close(), a segment continues from the closed subpath's start, in a new subpath.
    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point end);
    void cubicTo(Point c1, Point c2, Point end);
    // Joins the arc to the current subpath with a line from the current point (the view toolkit's
    // behaviour); on an empty path or after close() the arc starts a new subpath.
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
    bool contains(Point p, FillRule rule = FillRule::Winding) const;   // open subpaths count as closed

    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
};

}  // namespace gfx
