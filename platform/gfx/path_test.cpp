#include "platform/gfx/path.h"

#include <gtest/gtest.h>

#include "platform/gfx/internal/qt_bridge.h"

namespace {

using gfx::FillRule;
using gfx::Path;
using gfx::Point;
using gfx::Rect;

Point cubicAt(Point p0, const Path::Element& e, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * e.points[0].x + c * e.points[1].x + d * e.points[2].x,
            a * p0.y + b * e.points[0].y + c * e.points[1].y + d * e.points[2].y};
}

// On-curve samples of a path made of a move and cubics.
std::vector<Point> samples(const Path& p) {
    std::vector<Point> out;
    Point cur{};
    for (const auto& e : p.elements()) {
        if (e.type == Path::ElementType::MoveTo) {
            cur = e.points[0];
            out.push_back(cur);
        } else if (e.type == Path::ElementType::CubicTo) {
            for (double t : {0.25, 0.5, 0.75, 1.0}) out.push_back(cubicAt(cur, e, t));
            cur = e.points[2];
        }
    }
    return out;
}

TEST(Path, ArcsRunClockwiseOnScreenWithYDown) {
    const Point c{50, 50};
    struct Case {
        const char* name;
        double start, end;
        bool clockwise;
        Rect bounds;
        Point inside, outside;  // for the pie closed through the centre
    };
    const Case cases[] = {
        // From the right-most point down to the bottom one: the lower-right quarter.
        {"quarter clockwise", 0, M_PI / 2, true, {50, 50, 10, 10}, {55, 55}, {45, 45}},
        // The same angles the other way: through the top and the left, three quarters.
        {"three quarters anticlockwise", 0, M_PI / 2, false, {40, 40, 20, 20}, {45, 45}, {55, 55}},
        // From the bottom (pi/2) clockwise to the top (-pi/2): through the left.
        {"left half", M_PI / 2, -M_PI / 2, true, {40, 40, 10, 20}, {45, 50}, {55, 50}},
        {"full turn", 0, 2 * M_PI, true, {40, 40, 20, 20}, {58, 51}, {61, 50}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Path arc = Path::arc(c, 10, k.start, k.end, k.clockwise);
        const Rect b = arc.boundingBox();
        EXPECT_NEAR(b.minX(), k.bounds.minX(), 1e-9);
        EXPECT_NEAR(b.minY(), k.bounds.minY(), 1e-9);
        EXPECT_NEAR(b.maxX(), k.bounds.maxX(), 1e-9);
        EXPECT_NEAR(b.maxY(), k.bounds.maxY(), 1e-9);
        for (const Point& p : samples(arc)) EXPECT_NEAR(gfx::distance(p, c), 10, 0.003);

        Path pie;
        pie.moveTo(c);
        pie.addArc(c, 10, k.start, k.end, k.clockwise);
        pie.close();
        EXPECT_TRUE(pie.contains(k.inside));
        EXPECT_FALSE(pie.contains(k.outside));
    }
    // The anticlockwise arc passes the top of the circle first.
    const Path ccw = Path::arc(c, 10, 0, M_PI / 2, false);
    ASSERT_GE(ccw.elements().size(), 2u);
    EXPECT_NEAR(ccw.elements()[1].points[2].x, 50, 1e-9);
    EXPECT_NEAR(ccw.elements()[1].points[2].y, 40, 1e-9);
    EXPECT_NEAR(ccw.currentPoint().y, 60, 1e-9);
    // Equal angles draw nothing but the start point.
    EXPECT_EQ(Path::arc(c, 10, 1, 1, true).elements().size(), 1u);
}

TEST(Path, ArcJoinsTheCurrentSubpathWithALine) {
    Path p;
    p.moveTo({0, 0});
    p.addArc({50, 50}, 10, 0, M_PI, true);
    ASSERT_EQ(p.elements()[1].type, Path::ElementType::LineTo);
    EXPECT_EQ(p.elements()[1].points[0], (Point{60, 50}));
    p.close();
    p.addArc({50, 50}, 10, 0, M_PI, true);  // after a close: a new subpath
    EXPECT_EQ(p.elements()[p.elements().size() - 3].type, Path::ElementType::MoveTo);
}

TEST(Path, RoundedRectanglesClampAndSelectCorners) {
    const Rect r(0, 0, 100, 50);
    const Path all = Path::roundedRect(r, 10);
    EXPECT_FALSE(all.contains({1, 1}));
    EXPECT_TRUE(all.contains({5, 5}));
    EXPECT_FALSE(all.contains({99, 49}));
    EXPECT_EQ(all.boundingBox(), r);

    const Path stadium = Path::roundedRect(r, 1000);  // clamped to 25: half circles at both ends
    EXPECT_TRUE(stadium.contains({25, 25}));
    EXPECT_TRUE(stadium.contains({1, 25}));
    EXPECT_FALSE(stadium.contains({4, 4}));
    EXPECT_FALSE(stadium.contains({96, 46}));

    const Path top = Path::roundedRect(r, gfx::CornerTopLeft | gfx::CornerTopRight, {10, 10});  // mask 3
    const Path bottom = Path::roundedRect(r, 12, {10, 10});                                          // mask 12
    EXPECT_FALSE(top.contains({1, 1}));
    EXPECT_FALSE(top.contains({99, 1}));
    EXPECT_TRUE(top.contains({1, 49}));
    EXPECT_TRUE(top.contains({99, 49}));
    EXPECT_TRUE(bottom.contains({1, 1}));
    EXPECT_FALSE(bottom.contains({1, 49}));
    EXPECT_FALSE(bottom.contains({99, 49}));
}

TEST(Path, HolesUnderWindingAndEvenOdd) {
    const Rect outer(0, 0, 100, 100), inner(25, 25, 50, 50);
    Path same, reversedHole;
    same.addRect(outer);
    same.addPath(Path::roundedRect(inner, 5));
    reversedHole.addRect(outer);
    reversedHole.addPath(Path::roundedRect(inner, 5).reversed());

    struct Case {
        const char* name;
        const Path* path;
        FillRule rule;
        bool centre, ring;
    };
    const Case cases[] = {
        {"same direction, winding", &same, FillRule::Winding, true, true},
        {"same direction, even-odd", &same, FillRule::EvenOdd, false, true},
        {"reversed hole, winding", &reversedHole, FillRule::Winding, false, true},
        {"reversed hole, even-odd", &reversedHole, FillRule::EvenOdd, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.path->contains({50, 50}, c.rule), c.centre);
        EXPECT_EQ(c.path->contains({10, 10}, c.rule), c.ring);
        EXPECT_TRUE(c.path->contains({25.5, 25.5}, c.rule));  // outside the hole's rounded corner
        EXPECT_FALSE(c.path->contains({150, 50}, c.rule));
    }
}

TEST(Path, ReversalAndBoundingBoxes) {
    const Path rect = Path::rect(Rect(0, 0, 10, 20));
    const Path back = rect.reversed();
    ASSERT_EQ(back.elements().size(), rect.elements().size());
    EXPECT_EQ(back.elements()[0].points[0], (Point{0, 20}));
    EXPECT_EQ(back.elements()[1].points[0], (Point{10, 20}));
    EXPECT_EQ(back.elements().back().type, Path::ElementType::Close);
    const Path twice = back.reversed();
    for (std::size_t i = 0; i < rect.elements().size(); ++i) {
        EXPECT_EQ(twice.elements()[i].type, rect.elements()[i].type);
        EXPECT_EQ(twice.elements()[i].points[0], rect.elements()[i].points[0]);
    }

    // A reversed cubic swaps its control points and ends where it began.
    Path curve;
    curve.moveTo({0, 0});
    curve.cubicTo({0, 100}, {100, 100}, {100, 0});
    const Path rc = curve.reversed();
    EXPECT_EQ(rc.elements()[0].points[0], (Point{100, 0}));
    EXPECT_EQ(rc.elements()[1].points[0], (Point{100, 100}));
    EXPECT_EQ(rc.elements()[1].points[2], (Point{0, 0}));

    // Bounding boxes follow the curve, not its control points.
    EXPECT_EQ(curve.boundingBox(), Rect(0, 0, 100, 75));
    Path quad;
    quad.moveTo({0, 0});
    quad.quadTo({50, 100}, {100, 0});
    EXPECT_EQ(quad.boundingBox(), Rect(0, 0, 100, 50));
    const Rect e = Path::ellipse(Rect(10, 20, 40, 10)).boundingBox();
    EXPECT_NEAR(e.minX(), 10, 1e-9);
    EXPECT_NEAR(e.maxY(), 30, 1e-9);
    EXPECT_TRUE(Path().boundingBox().isNull());
    EXPECT_FALSE(Path().contains({0, 0}));

    const Path moved = rect.transformed(gfx::AffineTransform::translation(5, 5).scaled(2, 1));
    EXPECT_EQ(moved.boundingBox(), Rect(5, 5, 20, 20));
}

TEST(Path, QtRoundTripKeepsClosedSubpaths) {
    Path p = Path::roundedRect(Rect(0, 0, 40, 30), 6);
    p.moveTo({100, 100});
    p.lineTo({120, 100});
    p.quadTo({130, 110}, {120, 120});
    const QPainterPath q = gfx::qt::toQPainterPath(p, FillRule::EvenOdd);
    EXPECT_EQ(q.fillRule(), Qt::OddEvenFill);
    const Path back = gfx::qt::fromQPainterPath(q);
    int closes = 0, moves = 0;
    for (const auto& e : back.elements()) {
        closes += e.type == Path::ElementType::Close;
        moves += e.type == Path::ElementType::MoveTo;
    }
    EXPECT_EQ(closes, 1);  // the open polyline stays open
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(back.boundingBox(), p.boundingBox());
}

}  // namespace
