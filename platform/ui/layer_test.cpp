// Layer model: geometry, tree, conversion, hit testing, redraw notifications, animations; shape path
// trimming and gradient stop locations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/ui/layer.h"

namespace {

using gfx::Point;
using gfx::Rect;
using gfx::Transform3D;

void expectRectNear(const Rect& a, const Rect& b, double tol = 1e-9) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.width(), b.width(), tol);
    EXPECT_NEAR(a.height(), b.height(), tol);
}

void expectPointNear(Point a, Point b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// Captures warnings for the duration of a test.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        base::log::setSink([this](base::log::Level, std::string_view m) { lines.emplace_back(m); });
    }
    ~LogCapture() { base::log::setSink({}); }
};

TEST(LayerGeometry, FrameIsTheBoundingBoxOfTheTransformedBoundsAboutTheAnchorPoint) {
    struct Case {
        const char* name;
        Point anchor;
        Transform3D transform;
        Rect frame;
    };
    const Case cases[] = {
        {"identity", {0.5, 0.5}, Transform3D::identity(), {150, 75, 100, 50}},
        {"anchor top-left", {0, 0}, Transform3D::identity(), {200, 100, 100, 50}},
        {"anchor bottom centre", {0.5, 1}, Transform3D::identity(), {150, 50, 100, 50}},
        {"quarter turn", {0.5, 0.5}, Transform3D::rotation(M_PI / 2, 0, 0, 1), {175, 50, 50, 100}},
        {"quarter turn about top-left", {0, 0}, Transform3D::rotation(M_PI / 2, 0, 0, 1), {150, 100, 50, 100}},
        {"scale 2", {0.5, 0.5}, Transform3D::scale(2, 2, 1), {100, 50, 200, 100}},
        {"eighth turn", {0.5, 0.5}, Transform3D::rotation(M_PI / 4, 0, 0, 1),
         {200 - 75 / M_SQRT2, 100 - 75 / M_SQRT2, 150 / M_SQRT2, 150 / M_SQRT2}},
        // A turn about the y axis without perspective foreshortens the width by cos(60°).
        {"turn about y", {0.5, 0.5}, Transform3D::rotation(M_PI / 3, 0, 1, 0), {175, 75, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = ui::Layer::make();
        l->setBounds({0, 0, 100, 50});
        l->setPosition({200, 100});
        l->setAnchorPoint(c.anchor);
        l->setTransform(c.transform);
        expectRectNear(l->frame(), c.frame, 1e-9);
    }
}

TEST(LayerGeometry, SettingTheFrameMovesThePositionByTheAnchorPoint) {
    auto l = ui::Layer::make();
    l->setAnchorPoint({0, 0.5});
    l->setFrame({10, 20, 100, 40});
    expectPointNear(l->position(), {10, 40});
    expectRectNear(l->bounds(), {0, 0, 100, 40});
    expectRectNear(l->frame(), {10, 20, 100, 40});

    // Transformed: the bounds take the size, the transformed box is centred on the rectangle.
    auto t = ui::Layer::make();
    t->setAffineTransform(gfx::AffineTransform::rotation(M_PI / 2));
    t->setFrame({0, 0, 60, 20});
    expectRectNear(t->bounds(), {0, 0, 60, 20});
    expectPointNear(t->frame().center(), {30, 10});
}

TEST(LayerGeometry, ConversionFollowsPositionsBoundsOriginsAndTransforms) {
    auto root = ui::Layer::make();
    root->setBounds({0, 30, 300, 300});   // scrolled down by 30
    root->setPosition({150, 150});
    auto child = ui::Layer::make();
    child->setBounds({0, 0, 100, 50});
    child->setPosition({100, 100});
    child->setAffineTransform(gfx::AffineTransform::rotation(M_PI / 2));
    root->addSublayer(child);

    // The child's top-left corner turns about its centre (100, 100) to (125, 50) in the root's space.
    expectPointNear(child->convertPointTo({0, 0}, root.get()), {125, 50}, 1e-9);
    expectPointNear(root->convertPointTo({125, 50}, child.get()), {0, 0}, 1e-9);
    expectPointNear(child->convertPointFrom({125, 50}, root.get()), {0, 0}, 1e-9);
    // Above the root, the bounds origin shifts by -30.
    expectPointNear(child->convertPointTo({0, 0}, nullptr), {125, 20}, 1e-9);
    expectRectNear(child->convertRectTo({0, 0, 100, 50}, root.get()), {75, 50, 50, 100}, 1e-9);

    // The root's sublayerTransform acts about its anchor point (150, 180 in its bounds space).
    root->setSublayerTransform(Transform3D::scale(2, 2, 1));
    expectPointNear(child->convertPointTo({0, 0}, root.get()), {100, -80}, 1e-9);

    // Between siblings through a perspective turn and back.
    auto a = ui::Layer::make();
    a->setBounds({0, 0, 100, 100});
    a->setPosition({100, 200});
    Transform3D persp = Transform3D::identity();
    persp.m34 = -1.0 / 500;
    a->setTransform(Transform3D::rotation(0.6, 0, 1, 0).concat(persp));
    root->addSublayer(a);
    const Point there = a->convertPointTo({20, 30}, child.get());
    expectPointNear(child->convertPointTo(there, a.get()), {20, 30}, 1e-6);
}

TEST(LayerTree, AddingMovesALayerAndRefusesCycles) {
    auto a = ui::Layer::make(), b = ui::Layer::make(), c = ui::Layer::make(), d = ui::Layer::make();
    a->addSublayer(c);
    b->addSublayer(c);
    EXPECT_TRUE(a->sublayers().empty());
    ASSERT_EQ(b->sublayers().size(), 1u);
    EXPECT_EQ(c->superlayer(), b.get());

    b->insertSublayer(d, 0);
    EXPECT_EQ(b->sublayers().front(), d);
    b->insertSublayerAbove(d, c.get());   // "bring to front" past c
    EXPECT_EQ(b->sublayers().back(), d);
    b->insertSublayerBelow(d, c.get());
    EXPECT_EQ(b->sublayers().front(), d);
    b->addSublayer(d);                     // remove and re-add on top
    EXPECT_EQ(b->sublayers().back(), d);
    EXPECT_EQ(b->sublayers().size(), 2u);

    auto e = ui::Layer::make();
    b->replaceSublayer(c.get(), e);
    EXPECT_EQ(b->sublayers().front(), e);
    EXPECT_EQ(c->superlayer(), nullptr);

    LogCapture log;
    d->addSublayer(b);   // b is above d
    d->addSublayer(d);
    d->addSublayer(nullptr);
    EXPECT_TRUE(d->sublayers().empty());
    EXPECT_EQ(log.lines.size(), 3u);

    // A removed layer stays usable; a destroyed parent leaves no dangling back pointer.
    e->removeFromSuperlayer();
    EXPECT_EQ(e->superlayer(), nullptr);
    {
        auto parent = ui::Layer::make();
        parent->addSublayer(e);
    }
    EXPECT_EQ(e->superlayer(), nullptr);
}

TEST(LayerTree, AMaskLeavesItsSuperlayerAndLeadsToTheLayerItMasks) {
    auto root = ui::Layer::make(), layer = ui::Layer::make(), m = ui::Layer::make(), inner = ui::Layer::make();
    root->addSublayer(layer);
    root->addSublayer(m);
    m->addSublayer(inner);
    layer->setMask(m);
    EXPECT_EQ(m->superlayer(), nullptr);
    EXPECT_EQ(root->sublayers().size(), 1u);
    EXPECT_EQ(m->maskedLayer(), layer.get());
    EXPECT_EQ(inner->rootLayer(), root.get());
    EXPECT_TRUE(inner->isDescendantOf(layer.get()));

    LogCapture log;
    inner->setMask(layer);   // would put the layer inside its own mask
    EXPECT_EQ(inner->mask(), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);

    root->addSublayer(m);    // back into the tree: no longer a mask
    EXPECT_EQ(layer->mask(), nullptr);
    EXPECT_EQ(m->maskedLayer(), nullptr);
    EXPECT_EQ(m->superlayer(), root.get());
}

TEST(LayerHitTest, HonoursVisibilityClippingTransformsAndOrder) {
    auto root = ui::Layer::make();
    root->setBounds({0, 0, 300, 300});
    root->setPosition({150, 150});
    auto make = [&](Rect frame) {
        auto l = ui::Layer::make();
        l->setFrame(frame);
        root->addSublayer(l);
        return l;
    };
    auto under = make({0, 0, 100, 100});
    auto over = make({50, 50, 100, 100});
    auto turned = make({150, 0, 100, 20});
    turned->setAffineTransform(gfx::AffineTransform::rotation(M_PI / 2));   // now 20 wide, 100 tall
    auto clip = make({0, 200, 50, 50});
    clip->setMasksToBounds(true);
    auto outside = ui::Layer::make();
    outside->setFrame({60, 0, 40, 40});   // beyond the clipping parent
    clip->addSublayer(outside);
    auto ghost = make({200, 200, 50, 50});
    ghost->setOpacity(0.005);
    auto hidden = make({250, 200, 50, 50});
    hidden->setHidden(true);

    struct Case {
        Point p;
        ui::Layer* expected;
    };
    const Case cases[] = {
        {{10, 10}, under.get()},   {{75, 75}, over.get()},     // the later sibling wins
        {{200, 50}, turned.get()}, {{160, 5}, root.get()},     // the turned shape, not its old box
        {{70, 210}, root.get()},   {{10, 210}, clip.get()},    // clipped out of its parent
        {{210, 210}, root.get()},  {{260, 210}, root.get()},   // invisible layers take no hits
        {{400, 10}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(root->hitTest(c.p), c.expected);
    }
    // A higher zPosition draws and hits above later siblings.
    under->setZPosition(1);
    EXPECT_EQ(root->hitTest({75, 75}), under.get());
    EXPECT_EQ(root->sublayersInDrawingOrder().back(), under.get());
}

TEST(LayerNotifications, EveryChangeCallsTheHandlerOnceAndPresentationCopiesNever) {
    std::atomic<int> calls{0};
    const ui::Layer* last = nullptr;
    ui::Layer::setNeedsDisplayHandler([&](const ui::Layer& l) {
        ++calls;
        last = &l;
    });
    auto l = ui::Layer::make();
    l->setOpacity(0.5);
    l->setOpacity(0.5);   // unchanged
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last, l.get());
    auto shape = ui::ShapeLayer::make();
    shape->setStrokeEnd(0.5);
    EXPECT_EQ(calls, 2);
    l->addSublayer(shape);
    EXPECT_EQ(calls, 3);
    auto copy = l->presentationLayer(0);
    copy->setOpacity(1);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(copy->isPresentationCopy());

    // Trees built on other threads notify from there.
    ui::Layer::setNeedsDisplayHandler([&](const ui::Layer&) { ++calls; });
    calls = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            auto own = ui::Layer::make();
            for (int i = 0; i < 100; ++i) own->setPosition({double(i), 0});
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls, 4 * 99);   // the first position equals the default

    ui::Layer::setNeedsDisplayHandler({});
    l->setOpacity(0.25);
    EXPECT_EQ(calls, 4 * 99);
}

// Fades opacity from 1 to 0 over one second from t = 10.
class FadeOut : public ui::Animation {
public:
    void apply(ui::Layer& layer, double now) const override { layer.setOpacity(std::clamp(1 - (now - 10), 0.0, 1.0)); }
};

class Shift : public ui::Animation {
public:
    void apply(ui::Layer& layer, double) const override {
        layer.setPosition({layer.position().x + 5, layer.position().y});
    }
};

TEST(LayerAnimations, AreKeptByKeyAndAppliedToACopyInOrder) {
    auto l = ui::Layer::make();
    l->setPosition({100, 0});
    auto fade = std::make_shared<FadeOut>();
    l->addAnimation(fade, "opacity");
    l->addAnimation(std::make_shared<Shift>(), "move");
    l->addAnimation(std::make_shared<Shift>(), "");
    EXPECT_EQ(l->animationKeys(), (std::vector<std::string>{"opacity", "move"}));
    EXPECT_EQ(l->animation("opacity"), fade);

    auto p = l->presentationLayer(10.25);
    EXPECT_DOUBLE_EQ(p->opacity(), 0.75);
    EXPECT_DOUBLE_EQ(p->position().x, 110);
    EXPECT_DOUBLE_EQ(l->opacity(), 1);   // the model is untouched

    l->addAnimation(std::make_shared<FadeOut>(), "opacity");   // replaces, runs last
    EXPECT_EQ(l->animationKeys(), (std::vector<std::string>{"move", "opacity"}));
    l->removeAnimation("move");
    EXPECT_EQ(l->animationKeys(), (std::vector<std::string>{"opacity"}));
    l->removeAllAnimations();
    EXPECT_FALSE(l->hasAnimations());

    // A shape layer's copy keeps its own properties.
    auto shape = ui::ShapeLayer::make();
    shape->setStrokeEnd(0.3);
    auto sp = std::dynamic_pointer_cast<ui::ShapeLayer>(shape->presentationLayer(0));
    ASSERT_TRUE(sp);
    EXPECT_DOUBLE_EQ(sp->strokeEnd(), 0.3);
}

gfx::Path squarePath(double x, double y, double side) {
    gfx::Path p;
    p.moveTo({x, y});
    p.lineTo({x + side, y});
    p.lineTo({x + side, y + side});
    p.lineTo({x, y + side});
    p.close();
    return p;
}

TEST(ShapePath, LengthsAndTrimmingFollowTheWholePath) {
    EXPECT_NEAR(ui::ShapeLayer::pathLength(squarePath(0, 0, 10)), 40, 1e-9);
    EXPECT_NEAR(ui::ShapeLayer::pathLength(gfx::Path::ellipse({0, 0, 100, 100})), M_PI * 100, 0.05);

    struct Case {
        double start, end, length;
        Point from, to;
    };
    const Case cases[] = {
        {0, 0.5, 20, {0, 0}, {10, 10}},
        {0.25, 0.625, 15, {10, 0}, {5, 10}},
        {0.875, 1, 5, {0, 5}, {0, 0}},   // the closing segment counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        const gfx::Path t = ui::ShapeLayer::trimmedPath(squarePath(0, 0, 10), c.start, c.end);
        EXPECT_NEAR(ui::ShapeLayer::pathLength(t), c.length, 1e-9);
        ASSERT_FALSE(t.elements().empty());
        expectPointNear(t.elements().front().points[0], c.from);
        expectPointNear(t.currentPoint(), c.to);
    }
    // Two sub-paths share the length; a curve stays a curve.
    gfx::Path two = squarePath(0, 0, 10);
    two.addPath(squarePath(20, 0, 10));
    const gfx::Path second = ui::ShapeLayer::trimmedPath(two, 0.5, 1);
    EXPECT_NEAR(ui::ShapeLayer::pathLength(second), 40, 1e-9);
    EXPECT_EQ(second.elements().back().type, gfx::Path::ElementType::Close);
    const gfx::Path arc = ui::ShapeLayer::trimmedPath(gfx::Path::ellipse({0, 0, 100, 100}), 0, 0.5);
    EXPECT_NEAR(ui::ShapeLayer::pathLength(arc), M_PI * 50, 0.05);
    EXPECT_EQ(arc.elements().back().type, gfx::Path::ElementType::CubicTo);
    EXPECT_TRUE(ui::ShapeLayer::trimmedPath(two, 0.6, 0.4).isEmpty());
}

TEST(GradientStops, EvenlySpreadInSinglePrecision) {
    const auto three = ui::GradientLayer::effectiveLocations(3, {});
    EXPECT_EQ(three, (std::vector<double>{0, 0.5, 1}));
    const auto seven = ui::GradientLayer::effectiveLocations(7, {});
    EXPECT_EQ(seven[1], double(1.0f / 6.0f));   // not 1/6 in double precision
    EXPECT_NE(seven[1], 1.0 / 6.0);
    EXPECT_EQ(seven.back(), 1.0);
    // Explicit locations are used when they match the colours, else the colours spread evenly.
    EXPECT_EQ(ui::GradientLayer::effectiveLocations(2, {0.2, 0.4}), (std::vector<double>{0.2, 0.4}));
    EXPECT_EQ(ui::GradientLayer::effectiveLocations(2, {0.2}), (std::vector<double>{0, 1}));
}

}  // namespace
