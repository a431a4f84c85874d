#include "platform/gfx/geometry.h"

#include <gtest/gtest.h>

namespace {

using gfx::AffineTransform;
using gfx::Point;
using gfx::Rect;
using gfx::Transform3D;

void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.x(), x);
    EXPECT_DOUBLE_EQ(r.y(), y);
    EXPECT_DOUBLE_EQ(r.width(), w);
    EXPECT_DOUBLE_EQ(r.height(), h);
}

TEST(Rect, NullRectangleBehavesAsTheEmptySet) {
    const Rect null = Rect::null(), r(1, 2, 3, 4);
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_FALSE(Rect::zero().isNull());
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_TRUE(null.standardized().isNull());
    EXPECT_TRUE(null.integral().isNull());
    EXPECT_TRUE(null.insetBy(1, 1).isNull());
    EXPECT_TRUE(null.offsetBy(5, 5).isNull());
    EXPECT_EQ(null.unionWith(r), r);
    EXPECT_EQ(r.unionWith(null), r);
    EXPECT_TRUE(null.intersection(r).isNull());
    EXPECT_FALSE(null.contains(Point{0, 0}));
    EXPECT_TRUE(Rect::infinite().isInfinite());
    EXPECT_TRUE(Rect::infinite().contains(Point{1e300, -1e300}));
}

TEST(Rect, Operations) {
    struct Case {
        const char* name;
        Rect got;
        Rect want;
    };
    const Case cases[] = {
        {"standardise", Rect(10, 10, -5, -6).standardized(), Rect(5, 4, 5, 6)},
        {"integral", Rect(0.5, 1.2, 2.0, 2.9).integral(), Rect(0, 1, 3, 4)},
        {"integral of negative size", Rect(3.5, 0, -1, 1).integral(), Rect(2, 0, 2, 1)},
        {"integral of integral", Rect(-2, 3, 4, 5).integral(), Rect(-2, 3, 4, 5)},
        {"inset", Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4)},
        {"outset", Rect(0, 0, 10, 10).insetBy(-1, -1), Rect(-1, -1, 12, 12)},
        {"edge insets", Rect(0, 0, 100, 50).inset({1, 2, 3, 4}), Rect(2, 1, 94, 46)},
        {"union", Rect(0, 0, 1, 1).unionWith(Rect(2, 3, 1, 1)), Rect(0, 0, 3, 4)},
        {"union standardises", Rect(1, 1, -1, -1).unionWith(Rect(3, 3, -1, -1)), Rect(0, 0, 3, 3)},
        {"intersection", Rect(0, 0, 10, 10).intersection(Rect(5, -5, 10, 10)), Rect(5, 0, 5, 5)},
        {"touching edges", Rect(0, 0, 10, 10).intersection(Rect(10, 2, 5, 5)), Rect(10, 2, 0, 5)},
        {"touching corners", Rect(0, 0, 10, 10).intersection(Rect(10, 10, 5, 5)), Rect(10, 10, 0, 0)},
        {"offset", Rect(1, 2, 3, 4).offsetBy(-1, 1), Rect(0, 3, 3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.got, c.want.x(), c.want.y(), c.want.width(), c.want.height());
    }
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(11, 0, 5, 5)).isNull());
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(11, 0, 5, 5)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 5, 5)));  // touching meets, in a zero-width rect
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(0, 0, NAN, 5)).isNull());
}

TEST(Rect, ContainsExcludesTheMaxEdges) {
    const Rect r(0, 0, 10, 10), flipped(10, 10, -10, -10);
    for (const Rect& rect : {r, flipped}) {
        EXPECT_TRUE(rect.contains(Point{0, 0}));
        EXPECT_TRUE(rect.contains(Point{9.999, 9.999}));
        EXPECT_FALSE(rect.contains(Point{10, 5}));
        EXPECT_FALSE(rect.contains(Point{5, 10}));
        EXPECT_FALSE(rect.contains(Point{-0.001, 5}));
    }
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(r.contains(Rect(2, 2, 3, 3)));
    EXPECT_FALSE(r.contains(Rect(2, 2, 9, 3)));
    EXPECT_FALSE(r.contains(Rect::null()));
}

TEST(Rect, DivideCutsFromTheNamedEdge) {
    struct Case {
        double amount;
        Rect::Edge edge;
        Rect slice, remainder;
    };
    const Rect r(0, 0, 10, 20);
    const Case cases[] = {
        {5, Rect::Edge::MinY, {0, 0, 10, 5}, {0, 5, 10, 15}},
        {3, Rect::Edge::MaxX, {7, 0, 3, 20}, {0, 0, 7, 20}},
        {4, Rect::Edge::MinX, {0, 0, 4, 20}, {4, 0, 6, 20}},
        {6, Rect::Edge::MaxY, {0, 14, 10, 6}, {0, 0, 10, 14}},
        {15, Rect::Edge::MinX, {0, 0, 10, 20}, {10, 0, 0, 20}},  // more than the side: all of it
        {-2, Rect::Edge::MinX, {0, 0, 0, 20}, {0, 0, 10, 20}},   // negative: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Rect slice, rest;
        r.divide(c.amount, c.edge, &slice, &rest);
        EXPECT_EQ(slice, c.slice);
        EXPECT_EQ(rest, c.remainder);
    }
}

TEST(AffineTransform, ConcatenationAppliesTheReceiverFirst) {
    const auto t = AffineTransform::translation(10, 0), s = AffineTransform::scale(2, 3);
    // t then s: (1,1) -> (11,1) -> (22,3).
    EXPECT_EQ(t.concat(s).apply(Point{1, 1}), (Point{22, 3}));
    EXPECT_EQ(s.concat(t).apply(Point{1, 1}), (Point{12, 3}));
    // translated/scaled/rotated prepend: the new operation acts first.
    EXPECT_EQ(t.scaled(2, 3).apply(Point{1, 1}), (Point{12, 3}));
    EXPECT_EQ(s.translated(10, 0).apply(Point{1, 1}), (Point{22, 3}));
    // A positive rotation turns +x towards +y: clockwise on screen with y pointing down.
    const Point p = AffineTransform::rotation(M_PI / 2).apply(Point{1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    const Point q = t.rotated(M_PI / 2).apply(Point{1, 0});  // rotate, then translate
    EXPECT_NEAR(q.x, 10, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12);

    const auto m = AffineTransform::rotation(0.3).scaled(2, -1).translated(5, 7);
    const Point back = m.inverted().apply(m.apply(Point{3, -4}));
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, -4, 1e-12);
    const auto singular = AffineTransform::scale(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    EXPECT_EQ(singular.inverted(), singular);

    const Rect box = AffineTransform::rotation(M_PI / 4).apply(Rect(0, 0, 2, 2));
    EXPECT_NEAR(box.width(), 2 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(box.minX(), -std::sqrt(2.0), 1e-12);
    EXPECT_TRUE(AffineTransform::identity().apply(Rect::null()).isNull());
}

TEST(Transform3D, RotationsPerspectiveAndInversion) {
    // About z it is the 2-D rotation.
    const auto z = Transform3D::rotation(0.7, 0, 0, 1);
    ASSERT_TRUE(z.isAffine());
    const auto a = AffineTransform::rotation(0.7);
    EXPECT_NEAR(z.affine().a, a.a, 1e-15);
    EXPECT_NEAR(z.affine().b, a.b, 1e-15);
    EXPECT_NEAR(z.affine().c, a.c, 1e-15);
    // A quarter turn about y takes +x to -z (right-handed); about x it takes +y to +z.
    const auto y = Transform3D::rotation(M_PI / 2, 0, 1, 0);
    EXPECT_NEAR(y.m11, 0, 1e-15);
    EXPECT_NEAR(y.m13, -1, 1e-15);
    const auto x = Transform3D::rotation(M_PI / 2, 2, 0, 0);  // the axis need not be unit length
    EXPECT_NEAR(x.m23, 1, 1e-15);
    EXPECT_TRUE(Transform3D::rotation(1, 0, 0, 0).isIdentity());

    // Perspective: a card turned 60 degrees about y with the eye 500 away; its far edge shrinks.
    Transform3D perspective;
    perspective.m34 = -1.0 / 500;
    const auto turned = Transform3D::rotation(M_PI / 3, 0, 1, 0).concat(perspective);
    EXPECT_FALSE(turned.isAffine());
    const Point far = turned.apply(Point{100, 50}), near = turned.apply(Point{-100, 50});
    const double w = 1 + 100 * std::sin(M_PI / 3) / 500;
    EXPECT_NEAR(far.x, 50 / w, 1e-9);
    EXPECT_NEAR(far.y, 50 / w, 1e-9);
    EXPECT_LT(std::fabs(far.x), std::fabs(near.x));

    // translated/rotated prepend, like the 2-D forms; inversion undoes the whole thing.
    const auto m = Transform3D::translation(10, 20, 0).rotated(0.5, 1, 1, 0).scaled(2, 2, 2).concat(perspective);
    const auto id = m.concat(m.inverted());
    EXPECT_NEAR(id.m11, 1, 1e-12);
    EXPECT_NEAR(id.m34, 0, 1e-12);
    EXPECT_NEAR(id.m41, 0, 1e-12);
    EXPECT_NEAR(id.m44, 1, 1e-12);
    const Point moved = Transform3D::identity().translated(10, 0, 0).scaled(2, 2, 1).apply(Point{1, 1});
    EXPECT_EQ(moved, (Point{12, 2}));
    const auto flat = Transform3D::scale(1, 0, 1);
    EXPECT_EQ(flat.inverted(), flat);
}

}  // namespace
