// Hit testing, point conversion between views, and touch locations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace {

ui::ViewPtr view(gfx::Rect frame, long tag) {
    auto v = ui::make<ui::View>(frame);
    v->setTag(tag);
    return v;
}

long tagOf(const ui::View* v) { return v ? v->tag() : -1; }

// A 300 x 300 root (tag 0) holding A (1) at (0, 0, 100, 100) and, later and overlapping it, B (2) at
// (50, 50, 100, 100) with a child C (3) filling its lower right quarter.
struct Scene {
    ui::ViewPtr root = view({0, 0, 300, 300}, 0);
    ui::ViewPtr a = view({0, 0, 100, 100}, 1);
    ui::ViewPtr b = view({50, 50, 100, 100}, 2);
    ui::ViewPtr c = view({50, 50, 50, 50}, 3);
    Scene() {
        root->addSubview(a);
        root->addSubview(b);
        b->addSubview(c);
    }
};

TEST(HitTest, GatesAndSiblingOrder) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        gfx::Point point;
        long expected;
    };
    const Case cases[] = {
        {"inside A only", nullptr, {25, 25}, 1},
        {"overlap: the later sibling wins", nullptr, {75, 75}, 2},
        {"deepest view", nullptr, {125, 125}, 3},
        {"empty root area", nullptr, {250, 250}, 0},
        {"outside the root", nullptr, {300, 10}, -1},
        {"max edge is outside", nullptr, {150, 120}, 0},
        {"min edge is inside", nullptr, {50, 50}, 2},
        {"B hidden", [](Scene& s) { s.b->setHidden(true); }, {75, 75}, 1},
        {"B hidden hides its child", [](Scene& s) { s.b->setHidden(true); }, {125, 125}, 0},
        {"B at alpha 0", [](Scene& s) { s.b->setAlpha(0); }, {75, 75}, 1},
        {"B at alpha 0.009", [](Scene& s) { s.b->setAlpha(0.009); }, {125, 125}, 0},
        {"B at alpha 0.01 still takes touches", [](Scene& s) { s.b->setAlpha(0.01); }, {75, 75}, 2},
        {"B with interaction off", [](Scene& s) { s.b->setUserInteractionEnabled(false); }, {125, 125}, 0},
        {"C with interaction off: its parent", [](Scene& s) { s.c->setUserInteractionEnabled(false); }, {125, 125}, 2},
        {"root with interaction off", [](Scene& s) { s.root->setUserInteractionEnabled(false); }, {25, 25}, -1},
        {"A brought to front", [](Scene& s) { s.root->bringSubviewToFront(s.a.get()); }, {75, 75}, 1},
        {"B sent back", [](Scene& s) { s.root->sendSubviewToBack(s.b.get()); }, {75, 75}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        if (c.change) c.change(s);
        EXPECT_EQ(tagOf(s.root->hitTest(c.point, nullptr)), c.expected);
    }
}

TEST(HitTest, TransformsClippingAndBoundsOrigin) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        gfx::Point point;
        long expected;
    };
    const Case cases[] = {
        // B turned 45 degrees about its centre (100, 100) becomes a diamond of half-diagonal 70.7.
        {"turned: above the square, inside the diamond",
         [](Scene& s) { s.b->setTransform(gfx::AffineTransform::rotation(M_PI / 4)); }, {100, 35}, 2},
        {"turned: in the square's corner, outside the diamond",
         [](Scene& s) { s.b->setTransform(gfx::AffineTransform::rotation(M_PI / 4)); }, {145, 145}, 0},
        // C's quarter of B turns with it: C's centre (125, 125) in B lands straight below B's centre.
        {"turned: the child turns with its parent",
         [](Scene& s) { s.b->setTransform(gfx::AffineTransform::rotation(M_PI / 4)); }, {100, 100 + 25 * M_SQRT2}, 3},
        {"scaled 2x: B reaches (195, 195)", [](Scene& s) { s.b->setTransform(gfx::AffineTransform::scale(2, 2)); },
         {195, 195}, 3},
        {"scaled 0: never hit", [](Scene& s) { s.b->setTransform(gfx::AffineTransform::scale(0, 0)); }, {75, 75}, 1},
        // C moved half out of B: the part outside B is not hit, clipping or not.
        {"sticking out, not clipping", [](Scene& s) { s.c->setFrame({75, 75, 50, 50}); }, {160, 160}, 0},
        {"sticking out, inside the parent", [](Scene& s) { s.c->setFrame({75, 75, 50, 50}); }, {140, 140}, 3},
        {"sticking out, clipping",
         [](Scene& s) {
             s.c->setFrame({75, 75, 50, 50});
             s.b->setClipsToBounds(true);
         },
         {160, 160}, 0},
        // B scrolled by 50 down: C (at y 50 in B's space) shows at B's top.
        {"scrolled parent", [](Scene& s) { s.b->setBounds({0, 50, 100, 100}); }, {125, 75}, 3},
        {"scrolled parent, below the child", [](Scene& s) { s.b->setBounds({0, 50, 100, 100}); }, {125, 125}, 2},
        // An anchor at B's bottom middle puts B's bottom middle at its centre.
        {"anchor bottom middle", [](Scene& s) { s.b->layer()->setAnchorPoint({0.5, 1}); }, {100, 95}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.change(s);
        EXPECT_EQ(tagOf(s.root->hitTest(c.point, nullptr)), c.expected);
    }
}

// A view whose touch area reaches 5 pt beyond its bounds, as a caption's handle does.
class Grown : public ui::View {
public:
    bool pointInside(gfx::Point p, const ui::Event*) const override {
        return bounds().insetBy(-5, -5).contains(p);
    }
};

TEST(HitTest, PointInsideDecidesTheArea) {
    auto root = view({0, 0, 100, 100}, 0);
    auto grown = ui::make<Grown>(gfx::Rect{40, 40, 20, 20});
    grown->setTag(9);
    root->addSubview(grown);
    EXPECT_EQ(tagOf(root->hitTest({37, 50}, nullptr)), 9);
    EXPECT_EQ(tagOf(root->hitTest({34, 50}, nullptr)), 0);
}

// --- Conversion ----------------------------------------------------------------------------------------

void expectPoint(gfx::Point p, double x, double y, double eps = 1e-9) {
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
}

TEST(Conversion, ThroughTransformsAndBoundsOrigins) {
    auto root = view({0, 0, 400, 400}, 0);
    // turned: 100 x 100 centred at (200, 200), a quarter turn clockwise.
    auto turned = view({150, 150, 100, 100}, 1);
    turned->setTransform(gfx::AffineTransform::rotation(M_PI / 2));
    // scaled: inside `turned`, 20 x 20 at (10, 10), scaled 2x about its centre (20, 20).
    auto scaled = view({10, 10, 20, 20}, 2);
    scaled->setTransform(gfx::AffineTransform::scale(2, 2));
    // scroller: a second branch scrolled by (0, 30).
    auto scroller = view({0, 300, 100, 100}, 3);
    scroller->setBounds({0, 30, 100, 100});
    root->addSubview(turned);
    turned->addSubview(scaled);
    root->addSubview(scroller);

    // turned's (0, 0) corner: 50 left and 50 up of the centre, turned clockwise, lands at the top right.
    expectPoint(turned->convertPointTo({0, 0}, root.get()), 250, 150);
    expectPoint(turned->convertPointTo({0, 0}, nullptr), 250, 150);
    expectPoint(root->convertPointTo({250, 150}, turned.get()), 0, 0);
    // scaled's (0, 0): (0 - 10) * 2 + 20 = 0 in turned, which is (250, 150) in the root.
    expectPoint(scaled->convertPointTo({0, 0}, root.get()), 250, 150);
    // scaled's centre (10, 10) is (20, 20) in turned: 30 left and up of its centre, turned.
    expectPoint(scaled->convertPointTo({10, 10}, root.get()), 230, 170);
    // Into the scrolled branch: root (0, 330) is scroller's (0, 60).
    expectPoint(root->convertPointTo({0, 330}, scroller.get()), 0, 60);
    expectPoint(scaled->convertPointTo({10, 10}, scroller.get()), 230, -100);

    // Round trips between the branches, for points and rectangles.
    for (gfx::Point p : {gfx::Point{0, 0}, gfx::Point{3.5, -7.25}, gfx::Point{20, 20}, gfx::Point{-100, 55}}) {
        const gfx::Point there = scaled->convertPointTo(p, scroller.get());
        expectPoint(scroller->convertPointTo(there, scaled.get()), p.x, p.y, 1e-9);
        expectPoint(scaled->convertPointFrom(there, scroller.get()), p.x, p.y, 1e-9);
    }
    // A rectangle turned a quarter keeps its area; its box swaps sides.
    const gfx::Rect r = turned->convertRectTo({0, 0, 40, 10}, root.get());
    EXPECT_NEAR(r.x(), 240, 1e-9);
    EXPECT_NEAR(r.y(), 150, 1e-9);
    EXPECT_NEAR(r.width(), 10, 1e-9);
    EXPECT_NEAR(r.height(), 40, 1e-9);
    const gfx::Rect back = turned->convertRectFrom(r, root.get());
    EXPECT_NEAR(back.width(), 40, 1e-9);
    EXPECT_NEAR(back.height(), 10, 1e-9);

    // Views of different trees meet in the space of their roots' frames.
    auto other = view({1000, 0, 100, 100}, 4);
    auto inOther = view({10, 10, 10, 10}, 5);
    other->addSubview(inOther);
    expectPoint(inOther->convertPointTo({0, 0}, root.get()), 1010, 10);
    expectPoint(root->convertPointTo({1010, 10}, inOther.get()), 0, 0);
    // A zero scale cannot be undone.
    scaled->setTransform(gfx::AffineTransform::scale(0, 0));
    EXPECT_TRUE(std::isnan(root->convertPointTo({100, 100}, scaled.get()).x));
}

TEST(Conversion, ThreeDTransformsAgreeWithTheLayerTree) {
    // A card turned about the vertical axis inside a parent that adds perspective, as the 3-D
    // page turns do; the view arithmetic must put points where the layer tree draws them.
    auto root = view({0, 0, 400, 400}, 0);
    auto parent = view({100, 100, 200, 200}, 1);
    gfx::Transform3D perspective;
    perspective.m34 = -1.0 / 500;
    parent->layer()->setSublayerTransform(perspective);
    auto card = view({50, 50, 100, 100}, 2);
    card->layer()->setTransform(gfx::Transform3D::rotation(gfx::degreesToRadians(40), 0, 1, 0));
    root->addSubview(parent);
    parent->addSubview(card);

    for (gfx::Point p : {gfx::Point{0, 0}, gfx::Point{50, 50}, gfx::Point{100, 20}, gfx::Point{-30, 70}}) {
        SCOPED_TRACE(p.x + p.y);
        const gfx::Point byView = card->convertPointTo(p, root.get());
        const gfx::Point byLayer = card->layer()->convertPointTo(p, root->layer().get());
        expectPoint(byView, byLayer.x, byLayer.y, 1e-9);
        expectPoint(root->convertPointTo(byView, card.get()), p.x, p.y, 1e-9);
    }
    // Hit testing follows the same map: the card's own middle hits it, a point just left of its
    // left edge (foreshortened on screen) does not.
    const gfx::Point middle = card->convertPointTo({50, 50}, root.get());
    EXPECT_EQ(tagOf(root->hitTest(middle, nullptr)), 2);
    const gfx::Point outside = card->convertPointTo({-2, 50}, root.get());
    EXPECT_EQ(tagOf(root->hitTest(outside, nullptr)), 1);
    // The frame is the card's own box: the parent's perspective is not part of it.
    const gfx::Rect f = card->frame();
    EXPECT_NEAR(f.width(), 100 * std::cos(gfx::degreesToRadians(40)), 1e-9);
    EXPECT_NEAR(f.height(), 100, 1e-9);
}

TEST(Conversion, TouchLocationsInAViewsOwnSpace) {
    auto window = view({0, 0, 400, 400}, 0);
    auto container = view({100, 100, 200, 200}, 1);
    container->setTransform(gfx::AffineTransform::rotation(M_PI).scaled(2, 2));   // upside down, doubled
    window->addSubview(container);
    auto touch = std::make_shared<ui::Touch>();
    touch->setWindow(window);
    touch->setView(container);
    touch->setLocation({200, 200});   // the container's centre
    touch->moveTo({180, 200});        // 20 pt left on screen
    expectPoint(touch->locationInView(nullptr), 180, 200);
    expectPoint(touch->locationInView(container.get()), 110, 100);   // 10 own points right of the centre
    expectPoint(touch->previousLocationInView(container.get()), 100, 100);
    EXPECT_EQ(touch->view(), container.get());

    const ui::Event event(ui::Event::Type::Touches, 1.0, {touch});
    EXPECT_EQ(event.touchesForView(container.get()).size(), 1u);
    EXPECT_TRUE(event.touchesForView(window.get()).empty());

    container->removeFromSuperview();
    container.reset();
    EXPECT_EQ(touch->view(), nullptr);
}

}  // namespace
