// Layer rendering, checked by measured pixels: clipping, borders, corner radii, masks, shadows,
// group opacity, gradients, shapes, contents gravity, 3-D transforms, text, threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/layer.h"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::RGBA8;

const Color kRed = Color::p3(255, 0, 0);
const Color kGreen = Color::p3(0, 255, 0);
const Color kBlue = Color::p3(0, 0, 255);
const Color kWhite = Color::p3(255, 255, 255);
const Color kBlack = Color::p3(0, 0, 0);

ui::LayerPtr layerWith(Rect frame, std::optional<Color> background = std::nullopt) {
    auto l = ui::Layer::make();
    l->setFrame(frame);
    l->setBackgroundColor(background);
    return l;
}

// A root of the given size at the origin, holding `children`.
ui::LayerPtr rootOf(double w, double h, std::vector<ui::LayerPtr> children) {
    auto root = layerWith({0, 0, w, h});
    for (auto& c : children) root->addSublayer(c);
    return root;
}

RGBA8 px(const gfx::ImagePtr& img, int x, int y) { return img->bitmap()->pixelAt(x, y); }
int alphaAt(const gfx::ImagePtr& img, int x, int y) { return px(img, x, y).a; }

::testing::AssertionResult colorIs(const gfx::ImagePtr& img, int x, int y, RGBA8 want, int tol = 2) {
    const RGBA8 got = px(img, x, y);
    auto near = [tol](int a, int b) { return std::abs(a - b) <= tol; };
    if (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g)
                                         << "," << int(got.b) << "," << int(got.a) << " not " << int(want.r) << ","
                                         << int(want.g) << "," << int(want.b) << "," << int(want.a);
}

bool sameBytes(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    return a && b && a->bitmapWidth() == b->bitmapWidth() && a->bitmapHeight() == b->bitmapHeight() &&
           std::memcmp(a->bitmap()->data(), b->bitmap()->data(), a->bitmap()->byteCount()) == 0;
}

// ---- The tree the window and exports rely on ------------------------------------------------------

struct TextMaskTree {
    ui::LayerPtr root;
    std::shared_ptr<ui::TextLayer> text;
    ui::LayerPtr textHost;
};

// A shadowed container around a rounded, bordered, clipping card with an overflowing child, and a
// gradient shown through a text mask.
TextMaskTree buildTree() {
    auto container = layerWith({20, 20, 120, 120});
    container->setShadowOpacity(1);
    container->setShadowRadius(0);
    container->setShadowOffset({10, 10});
    container->setShadowColor(kBlack);
    auto card = layerWith({0, 0, 120, 120}, kWhite);
    card->setCornerRadius(20);
    card->setMasksToBounds(true);
    card->setBorderWidth(4);
    card->setBorderColor(kRed);
    card->addSublayer(layerWith({60, -40, 100, 100}, kBlue));
    container->addSublayer(card);

    auto gradient = ui::GradientLayer::make();
    gradient->setFrame({160, 20, 130, 160});
    gradient->setColors({kGreen, kBlue});
    auto text = ui::TextLayer::make();
    text->setFrame({0, 0, 130, 160});
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(100, gfx::FontWeight::Black);
    a.foregroundColor = kBlack;
    text->setString(gfx::AttributedString("W", a));
    text->setAlignmentMode(ui::TextLayer::Alignment::Center);
    gradient->setMask(text);
    return {rootOf(300, 200, {container, gradient}), text, gradient};
}

TEST(LayerRender, RoundedClipBorderShadowAndTextMaskMatchOnAnyThread) {
    const TextMaskTree tree = buildTree();
    const gfx::ImagePtr main = tree.root->snapshot(1);
    ASSERT_TRUE(main);
    ASSERT_EQ(main->bitmapWidth(), 300);

    const RGBA8 red{255, 0, 0, 255}, white{255, 255, 255, 255}, blue{0, 0, 255, 255}, shadow{0, 0, 0, 255},
        none{0, 0, 0, 0};
    EXPECT_TRUE(colorIs(main, 21, 21, none));        // cut off by the rounded corner (and no shadow there)
    EXPECT_TRUE(colorIs(main, 22, 80, red));         // the border, inside the edge
    EXPECT_TRUE(colorIs(main, 70, 80, white));
    EXPECT_TRUE(colorIs(main, 110, 40, blue));       // the overflowing child inside the card
    EXPECT_TRUE(colorIs(main, 137, 80, red));        // the border is drawn over the child
    EXPECT_TRUE(colorIs(main, 145, 25, none));       // the child's overflow is clipped and casts no shadow
    EXPECT_TRUE(colorIs(main, 145, 80, shadow));     // the container's shadow follows the clipped card
    EXPECT_TRUE(colorIs(main, 80, 145, shadow));
    EXPECT_TRUE(colorIs(main, 147, 147, none));      // ... with its rounded corner

    // The text mask: the gradient shows inside the glyph and nowhere else.
    const gfx::TextLayout layout(tree.text->drawnString(), {130, 0});
    const gfx::Path glyph = layout.glyphOutlines({0, 0, 130, 160}, gfx::TextOrientation::YDown);
    int inside = 0, outside = 0;
    for (double y = 2; y < 158; y += 3) {
        for (double x = 2; x < 128; x += 3) {
            int hits = 0;
            for (double dx : {-2.0, 0.0, 2.0})
                for (double dy : {-2.0, 0.0, 2.0}) hits += glyph.contains({x + 0.5 + dx, y + 0.5 + dy});
            const int a = alphaAt(main, int(160 + x), int(20 + y));
            if (hits == 9) {
                ++inside;
                EXPECT_EQ(a, 255) << x << "," << y;
            } else if (hits == 0) {
                ++outside;
                EXPECT_EQ(a, 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);

    // The same bytes from a worker thread, and from two threads rendering at once.
    gfx::ImagePtr worker, second;
    std::thread([&] { worker = tree.root->snapshot(1); }).join();
    EXPECT_TRUE(sameBytes(main, worker));
    std::thread t1([&] { worker = tree.root->snapshot(1); });
    std::thread t2([&] { second = buildTree().root->snapshot(1); });
    t1.join();
    t2.join();
    EXPECT_TRUE(sameBytes(main, worker));
    EXPECT_TRUE(sameBytes(main, second));
}

// ---- Borders and corners ----------------------------------------------------------------------------

TEST(LayerRender, BorderIsDrawnInsideTheBounds) {
    auto l = layerWith({10, 10, 40, 40});
    l->setBorderWidth(4);
    l->setBorderColor(kGreen);
    const auto img = rootOf(60, 60, {l})->snapshot(2);
    const RGBA8 green{0, 255, 0, 255}, none{0, 0, 0, 0};
    // Scale 2: the layer covers pixels 20..99, the border 20..27 on each side.
    EXPECT_TRUE(colorIs(img, 19, 60, none));
    EXPECT_TRUE(colorIs(img, 20, 60, green));
    EXPECT_TRUE(colorIs(img, 27, 60, green));
    EXPECT_TRUE(colorIs(img, 28, 60, none));
    EXPECT_TRUE(colorIs(img, 99, 60, green));
    EXPECT_TRUE(colorIs(img, 100, 60, none));
    EXPECT_TRUE(colorIs(img, 60, 20, green));
    EXPECT_TRUE(colorIs(img, 60, 60, none));
}

TEST(LayerRender, CornerRadiusAboveHalfTheShorterSideDrawsAsHalf) {
    auto draw = [](double radius, unsigned corners) {
        auto l = layerWith({0, 0, 80, 40}, kRed);
        l->setCornerRadius(radius);
        l->setMaskedCorners(corners);
        l->setBorderWidth(3);
        l->setBorderColor(kBlue);
        return rootOf(80, 40, {l})->snapshot(1);
    };
    const auto huge = draw(500, gfx::CornerAll), half = draw(20, gfx::CornerAll);
    EXPECT_TRUE(sameBytes(huge, half));
    EXPECT_EQ(alphaAt(huge, 1, 1), 0);         // a capsule: the corners are round
    EXPECT_EQ(alphaAt(huge, 40, 1), 255);
    EXPECT_EQ(alphaAt(huge, 2, 20), 255);
    // Only the chosen corners are rounded.
    const auto top = draw(20, gfx::CornerTopLeft | gfx::CornerTopRight);
    EXPECT_EQ(alphaAt(top, 1, 1), 0);
    EXPECT_EQ(alphaAt(top, 1, 38), 255);
}

// ---- Masks --------------------------------------------------------------------------------------

TEST(LayerRender, MaskAlphaCountsBorderBackgroundSublayersAndOpacity) {
    auto content = layerWith({0, 0, 100, 100}, kRed);
    auto mask = layerWith({0, 0, 100, 100});   // no background of its own
    mask->setBorderWidth(10);
    mask->setBorderColor(kWhite);
    mask->addSublayer(layerWith({40, 40, 20, 20}, kBlack));   // the colour does not matter, the alpha does
    content->setMask(mask);
    auto img = rootOf(100, 100, {content})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 5, 50), 255);    // border ring
    EXPECT_EQ(alphaAt(img, 50, 50), 255);   // sublayer
    EXPECT_EQ(alphaAt(img, 25, 50), 0);     // between
    EXPECT_TRUE(colorIs(img, 50, 50, {255, 0, 0, 255}));

    mask->setOpacity(0.5);
    img = rootOf(100, 100, {content})->snapshot(1);
    EXPECT_NEAR(alphaAt(img, 50, 50), 128, 1);

    // The mask moves with its own frame, in the masked layer's space.
    mask->setOpacity(1);
    mask->setFrame({50, 0, 100, 100});
    img = rootOf(100, 100, {content})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 5, 50), 0);
    EXPECT_EQ(alphaAt(img, 55, 50), 255);

    mask->setHidden(true);
    img = rootOf(100, 100, {content})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 55, 50), 0);
}

TEST(LayerRender, MaskWithoutPicturesDrawnInBandsMatchesTheWholeMask) {
    // Tall enough for the mask to be drawn in several bands of rows: a vertical fade, a turned
    // rounded square across band boundaries and a blurred shadow. The same mask with a clear
    // picture in it is drawn whole; both must give the same pixels.
    auto build = [](bool withPicture) {
        auto content = layerWith({0, 0, 2048, 1400}, kRed);
        content->addSublayer(layerWith({100, 300, 1800, 700}, kBlue));
        auto mask = layerWith({0, 0, 2048, 1400});
        auto fade = ui::GradientLayer::make();
        fade->setFrame({0, 0, 2048, 1400});
        fade->setColors({kWhite, kWhite, kWhite.withAlpha(0)});
        fade->setLocations({0, 0.65, 1});
        fade->setStartPoint({0, 0});
        fade->setEndPoint({0, 1});
        mask->addSublayer(fade);
        auto square = layerWith({700, 400, 600, 600}, kWhite);
        square->setCornerRadius(120);
        square->setAffineTransform(gfx::AffineTransform::rotation(0.3));
        square->setShadowOpacity(1);
        square->setShadowRadius(30);
        square->setShadowOffset({0, 40});
        mask->addSublayer(square);
        if (withPicture) {
            auto clear = gfx::renderImage({4, 4}, false, 1, [](gfx::BitmapContext&) {});
            auto picture = layerWith({0, 0, 4, 4});
            picture->setContents(clear);
            mask->addSublayer(picture);
        }
        content->setMask(mask);
        return rootOf(2048, 1400, {content});
    };
    const auto banded = build(false)->snapshot(1), whole = build(true)->snapshot(1);
    ASSERT_TRUE(banded && whole);
    EXPECT_TRUE(sameBytes(banded, whole));
    EXPECT_TRUE(colorIs(banded, 50, 100, {255, 0, 0, 255}));   // above the fade: all of the content
    EXPECT_EQ(alphaAt(banded, 50, 1399), 0);                    // its end: none
    EXPECT_TRUE(colorIs(banded, 1000, 700, {0, 0, 255, 255}));  // inside the square
}

// ---- Shadows ------------------------------------------------------------------------------------

TEST(LayerRender, ContainerShadowFollowsItsMaskedTurnedChild) {
    // The child shows only its top half (the mask), turned a quarter clockwise: its right half.
    auto child = layerWith({20, 20, 60, 60}, kRed);
    auto half = layerWith({0, 0, 60, 30}, kWhite);
    child->setMask(half);
    child->setAffineTransform(gfx::AffineTransform::rotation(M_PI / 2));
    auto container = layerWith({0, 0, 100, 100});
    container->setShadowOpacity(1);
    container->setShadowRadius(0);
    container->setShadowOffset({0, 100});   // straight down, clear of the child
    container->addSublayer(child);
    const auto img = rootOf(100, 200, {container})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 65, 50, {255, 0, 0, 255}));
    EXPECT_EQ(alphaAt(img, 35, 50), 0);
    EXPECT_TRUE(colorIs(img, 65, 150, {0, 0, 0, 255}));   // the shadow of the visible half
    EXPECT_EQ(alphaAt(img, 35, 150), 0);
}

TEST(LayerRender, ShadowBlurMatchesTheContextShadowAndTurnsWithTheLayer) {
    // A layer's shadow and a context shadow of the same shape agree: sigma = radius / 2.
    auto l = layerWith({30, 30, 40, 40}, kBlue);
    l->setShadowOpacity(0.8);
    l->setShadowRadius(8);
    l->setShadowOffset({0, 12});
    l->setShadowColor(kBlack);
    const auto layerImg = rootOf(100, 120, {l})->snapshot(2);
    const auto ref = gfx::renderImage({100, 120}, false, 2, [](gfx::BitmapContext& ctx) {
        ctx.setShadow({0, 12}, 8, Color::p3(0, 0, 0, 0.8));
        ctx.setFillColor(kBlue);
        ctx.fillRect({30, 30, 40, 40});
    });
    for (int y : {150, 160, 170, 180, 190}) {
        for (int x : {40, 100, 150, 170}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_NEAR(alphaAt(layerImg, x, y), alphaAt(ref, x, y), 2);
        }
    }
    EXPECT_GT(alphaAt(layerImg, 100, 160), 100);   // there is a shadow to compare

    // A hard shadow (radius 0) with an offset, turned with its layer: (0, 20) becomes (-20, 0).
    auto turned = layerWith({40, 40, 20, 20}, kBlue);
    turned->setShadowOpacity(1);
    turned->setShadowRadius(0);
    turned->setShadowOffset({0, 20});
    turned->setAffineTransform(gfx::AffineTransform::rotation(M_PI / 2));
    const auto t = rootOf(100, 100, {turned})->snapshot(1);
    EXPECT_EQ(alphaAt(t, 30, 50), 255);
    EXPECT_EQ(alphaAt(t, 50, 70), 0);
    EXPECT_TRUE(colorIs(t, 30, 50, {0, 0, 0, 255}));

    // Opacity applies to the shadow with the layer, once.
    turned->setOpacity(0.5);
    const auto faded = rootOf(100, 100, {turned})->snapshot(1);
    EXPECT_NEAR(alphaAt(faded, 30, 50), 128, 1);
    EXPECT_NEAR(alphaAt(faded, 50, 50), 128, 1);
}

TEST(LayerRender, ShadowPathCastsItsOwnShapeAndClippingCutsTheShadow) {
    auto l = layerWith({20, 20, 40, 40}, kBlue);
    l->setShadowOpacity(1);
    l->setShadowRadius(0);
    l->setShadowOffset({0, 0});
    l->setShadowPath(gfx::Path::rect({-10, 0, 10, 40}));   // a bar left of the layer
    auto img = rootOf(100, 100, {l})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 15, 40, {0, 0, 0, 255}));
    EXPECT_EQ(alphaAt(img, 70, 40), 0);

    l->setMasksToBounds(true);
    img = rootOf(100, 100, {l})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 15, 40), 0);
    EXPECT_TRUE(colorIs(img, 40, 40, {0, 0, 255, 255}));
}

// ---- Opacity, order, transforms -------------------------------------------------------------------

TEST(LayerRender, GroupOpacityIsAppliedOnceToTheComposite) {
    auto group = layerWith({0, 0, 100, 100});
    group->addSublayer(layerWith({0, 0, 60, 60}, kRed));
    group->addSublayer(layerWith({40, 40, 60, 60}, kBlue));   // later sublayers are on top
    group->setOpacity(0.5);
    const auto img = rootOf(100, 100, {group})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 50, 50, {0, 0, 255, 128}));   // not 191: the red below does not show through
    EXPECT_TRUE(colorIs(img, 10, 10, {255, 0, 0, 128}));
}

TEST(LayerRender, TransformsActAboutTheAnchorPointAndBoundsOriginScrolls) {
    auto bar = layerWith({0, 0, 60, 10}, kRed);
    bar->setAnchorPoint({0, 0.5});
    bar->setPosition({50, 50});
    bar->setAffineTransform(gfx::AffineTransform::rotation(M_PI / 2));   // hangs down from (50, 50)
    auto scroller = layerWith({0, 0, 100, 100});
    scroller->setBounds({0, 20, 100, 100});   // scrolled by 20: content at y 20 shows at the top
    scroller->setPosition({50, 50});
    scroller->addSublayer(bar);
    const auto img = rootOf(100, 100, {scroller})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 50, 35), 255);   // (50, 55) in content space
    EXPECT_EQ(alphaAt(img, 50, 88), 255);
    EXPECT_EQ(alphaAt(img, 50, 92), 0);     // beyond the bar's end at content y 110
    EXPECT_EQ(alphaAt(img, 50, 25), 0);     // above its start at content y 50
    EXPECT_EQ(alphaAt(img, 60, 50), 0);     // 10 wide about x = 50
}

TEST(LayerRender, ThreeDimensionalTurnsForeshortenAndPerspectiveWarps) {
    // About y without perspective: 80 wide turned 60° shows 40 wide, centred.
    auto card = layerWith({10, 10, 80, 80}, kRed);
    card->setTransform(gfx::Transform3D::rotation(M_PI / 3, 0, 1, 0));
    auto img = rootOf(100, 100, {card})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 31, 50), 255);
    EXPECT_EQ(alphaAt(img, 68, 50), 255);
    EXPECT_EQ(alphaAt(img, 28, 50), 0);
    EXPECT_EQ(alphaAt(img, 72, 50), 0);

    // With perspective in the superlayer's sublayerTransform the nearer edge grows.
    auto stage = layerWith({0, 0, 100, 100});
    gfx::Transform3D persp;
    persp.m34 = -1.0 / 200;
    stage->setSublayerTransform(persp);
    auto turned = layerWith({20, 20, 60, 60}, kRed);
    turned->setTransform(gfx::Transform3D::rotation(M_PI / 4, 0, 1, 0));
    stage->addSublayer(turned);
    img = rootOf(100, 100, {stage})->snapshot(1);
    auto columnHeight = [&](int x) {
        int n = 0;
        for (int y = 0; y < 100; ++y) n += alphaAt(img, x, y) > 127;
        return n;
    };
    const int left = columnHeight(40), right = columnHeight(60), middle = columnHeight(50);
    EXPECT_GT(std::abs(left - right), 4);   // one edge nearer than the other
    EXPECT_GE(middle, 55);
    EXPECT_LE(middle, 65);
    EXPECT_TRUE(colorIs(img, 50, 50, {255, 0, 0, 255}));
}

// ---- Gradients and shapes -------------------------------------------------------------------------

TEST(LayerRender, GradientStopsAndRadialEllipse) {
    auto axial = ui::GradientLayer::make();
    axial->setFrame({0, 0, 100, 10});
    axial->setColors({kRed, kBlue});
    axial->setLocations({0, 0.25});
    axial->setStartPoint({0, 0.5});
    axial->setEndPoint({1, 0.5});
    auto img = rootOf(100, 10, {axial})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 0, 5, {255, 0, 0, 255}, 8));
    EXPECT_TRUE(colorIs(img, 12, 5, {128, 0, 128, 255}, 8));
    EXPECT_TRUE(colorIs(img, 50, 5, {0, 0, 255, 255}));
    EXPECT_TRUE(colorIs(img, 99, 5, {0, 0, 255, 255}));

    // Three colours spread evenly: the middle one at the middle; alpha 0 stops fade.
    axial->setColors({kRed, kGreen, kBlue.withAlpha(0)});
    axial->setLocations({});
    img = rootOf(100, 10, {axial})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 49, 5, {0, 255, 0, 255}, 8));
    EXPECT_LE(alphaAt(img, 99, 5), 4);

    // Radial in a 200 x 100 box from the centre to a corner: an ellipse with radii 100 and 50.
    auto radial = ui::GradientLayer::make();
    radial->setFrame({0, 0, 200, 100});
    radial->setType(ui::GradientLayer::Type::Radial);
    radial->setColors({kWhite, kBlack});
    radial->setStartPoint({0.5, 0.5});
    radial->setEndPoint({1, 1});
    img = rootOf(200, 100, {radial})->snapshot(1);
    const int centre = px(img, 100, 50).r, alongX = px(img, 150, 50).r, alongY = px(img, 100, 75).r;
    EXPECT_GE(centre, 250);
    EXPECT_NEAR(alongX, 128, 6);
    EXPECT_NEAR(alongY, alongX, 4);
    EXPECT_LE(px(img, 199, 50).r, 6);
    EXPECT_TRUE(colorIs(img, 2, 2, {0, 0, 0, 255}));   // the last colour continues outside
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

TEST(LayerRender, ShapeHolesStrokeEndsDashesAndClearFill) {
    // Winding: the inner square traversed the other way is a hole; the same way it is not.
    auto draw = [](bool reverseInner) {
        auto shape = ui::ShapeLayer::make();
        shape->setFrame({0, 0, 100, 100});
        gfx::Path p = squarePath(10, 10, 80);
        const gfx::Path inner = squarePath(30, 30, 40);
        p.addPath(reverseInner ? inner.reversed() : inner);
        shape->setPath(p);
        shape->setFillColor(kRed);
        return rootOf(100, 100, {shape})->snapshot(1);
    };
    EXPECT_EQ(alphaAt(draw(true), 50, 50), 0);
    EXPECT_EQ(alphaAt(draw(true), 20, 50), 255);
    EXPECT_EQ(alphaAt(draw(false), 50, 50), 255);

    // strokeEnd 0.5 of a square from its top-left corner: the top and right edges only.
    auto stroke = ui::ShapeLayer::make();
    stroke->setFrame({0, 0, 100, 100});
    stroke->setPath(squarePath(10, 10, 80));
    stroke->setFillColor(std::nullopt);
    stroke->setStrokeColor(kBlue);
    stroke->setLineWidth(4);
    stroke->setStrokeEnd(0.5);
    auto img = rootOf(100, 100, {stroke})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 50, 10), 255);   // top
    EXPECT_EQ(alphaAt(img, 90, 50), 255);   // right
    EXPECT_EQ(alphaAt(img, 50, 90), 0);     // bottom
    EXPECT_EQ(alphaAt(img, 10, 50), 0);     // left
    EXPECT_EQ(alphaAt(img, 50, 50), 0);     // no fill

    // strokeStart 0.5 draws the other half; a clear fill draws nothing.
    stroke->setStrokeStart(0.5);
    stroke->setStrokeEnd(1);
    stroke->setFillColor(Color::clear());
    img = rootOf(100, 100, {stroke})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 50, 10), 0);
    EXPECT_EQ(alphaAt(img, 50, 90), 255);
    EXPECT_EQ(alphaAt(img, 50, 50), 0);

    // Dashes 4/4 with butt caps along the top edge.
    stroke->setStrokeStart(0);
    stroke->setLineDashPattern({4, 4});
    img = rootOf(100, 100, {stroke})->snapshot(1);
    EXPECT_EQ(alphaAt(img, 12, 10), 255);
    EXPECT_EQ(alphaAt(img, 16, 10), 0);
    EXPECT_EQ(alphaAt(img, 20, 10), 255);
}

// ---- Contents -------------------------------------------------------------------------------------

// A picture of three vertical bands, red | green | blue, `w` x `h` pixels.
gfx::ImagePtr bands(int w, int h) {
    auto ctx = gfx::BitmapContext::create(w, h, gfx::AlphaInfo::PremultipliedFirst);
    const double third = w / 3.0;
    ctx->setFillColor(kRed);
    ctx->fillRect({0, 0, third, double(h)});
    ctx->setFillColor(kGreen);
    ctx->fillRect({third, 0, third, double(h)});
    ctx->setFillColor(kBlue);
    ctx->fillRect({2 * third, 0, third, double(h)});
    return ctx->makeImage();
}

TEST(LayerRender, ContentsGravityPlacesAndCropsThePicture) {
    auto l = layerWith({50, 0, 100, 100});
    l->setContents(bands(300, 150));
    const RGBA8 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, none{0, 0, 0, 0};

    // Aspect fill: 200 x 100 points centred, the outer bands cut by the bounds.
    l->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    l->setMasksToBounds(true);
    auto img = rootOf(200, 100, {l})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 55, 50, red));
    EXPECT_TRUE(colorIs(img, 100, 50, green));
    EXPECT_TRUE(colorIs(img, 145, 50, blue));
    EXPECT_TRUE(colorIs(img, 45, 50, none));
    EXPECT_TRUE(colorIs(img, 155, 50, none));
    // Without masksToBounds the picture overflows the bounds.
    l->setMasksToBounds(false);
    img = rootOf(200, 100, {l})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 20, 50, red));
    EXPECT_TRUE(colorIs(img, 180, 50, blue));

    // Aspect fit: 100 x 50 centred, nothing above or below.
    l->setContentsGravity(ui::ContentsGravity::ResizeAspect);
    img = rootOf(200, 100, {l})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 55, 50, red));
    EXPECT_TRUE(colorIs(img, 145, 50, blue));
    EXPECT_TRUE(colorIs(img, 100, 20, none));
    EXPECT_TRUE(colorIs(img, 100, 30, green));

    // Stretch (the default) fills the bounds.
    l->setContentsGravity(ui::ContentsGravity::Resize);
    img = rootOf(200, 100, {l})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 100, 5, green));
    EXPECT_TRUE(colorIs(img, 55, 95, red));

    // Centre at contentsScale 3: 300 px are 100 points wide, 50 tall.
    l->setContentsGravity(ui::ContentsGravity::Center);
    l->setContentsScale(3);
    img = rootOf(200, 100, {l})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 100, 20, none));
    EXPECT_TRUE(colorIs(img, 100, 30, green));

    // contentsRect: the right third, stretched.
    l->setContentsGravity(ui::ContentsGravity::Resize);
    l->setContentsRect({2.0 / 3, 0, 1.0 / 3, 1});
    img = rootOf(200, 100, {l})->snapshot(1);
    EXPECT_TRUE(colorIs(img, 55, 50, blue));
    EXPECT_TRUE(colorIs(img, 145, 50, blue));
}

// ---- Text, snapshots, animations ------------------------------------------------------------------

TEST(LayerRender, TextLayerAlignsWrapsAndTruncatesInItsBounds) {
    auto ink = [](const gfx::ImagePtr& img, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < img->bitmapHeight(); ++y)
            for (int x = x0; x < x1; ++x) n += px(img, x, y).a > 0;
        return n;
    };
    auto text = ui::TextLayer::make();
    text->setFrame({0, 0, 200, 40});
    text->setFontSize(20);
    text->setForegroundColor(kBlack);
    text->setString("Hi");
    text->setAlignmentMode(ui::TextLayer::Alignment::Right);
    auto img = text->snapshot(1);
    EXPECT_EQ(ink(img, 0, 150), 0);
    EXPECT_GT(ink(img, 150, 200), 20);
    text->setAlignmentMode(ui::TextLayer::Alignment::Center);
    img = text->snapshot(1);
    EXPECT_EQ(ink(img, 0, 70), 0);
    EXPECT_GT(ink(img, 80, 120), 20);

    // Long text: one clipped line, or wrapped onto more lines.
    text->setAlignmentMode(ui::TextLayer::Alignment::Left);
    text->setFrame({0, 0, 200, 200});
    text->setString("one two three four five six seven eight nine ten");
    img = text->snapshot(1);
    auto rowsWithInk = [&](const gfx::ImagePtr& im) {
        int rows = 0;
        for (int y = 0; y < im->bitmapHeight(); ++y) {
            bool any = false;
            for (int x = 0; x < im->bitmapWidth() && !any; ++x) any = px(im, x, y).a > 0;
            rows += any;
        }
        return rows;
    };
    const int oneLine = rowsWithInk(img);
    text->setWrapped(true);
    const int wrapped = rowsWithInk(text->snapshot(1));
    EXPECT_GT(wrapped, 2 * oneLine);

    // Truncated at the end: the ellipsis keeps the line inside the bounds, ending in ink.
    text->setWrapped(false);
    const auto clipped = text->snapshot(1);
    text->setTruncationMode(ui::TextLayer::Truncation::End);
    img = text->snapshot(1);
    EXPECT_GT(ink(img, 180, 200), 0);
    EXPECT_FALSE(sameBytes(img, clipped));
}

// The text layer keeps its drawn text between renders; what shows is what drawing the text in
// place shows, at any phase, after every change.
TEST(LayerRender, KeptTextMatchesTextDrawnInPlace) {
    auto text = ui::TextLayer::make();
    text->setFrame({0, 0, 90, 40});
    text->setFontSize(17);
    text->setForegroundColor(kBlue);
    text->setString("Kept text Wg");
    text->setWrapped(true);
    auto render = [&](double x, bool inPlace) {
        return gfx::renderImage({100, 50}, true, 3, [&](gfx::BitmapContext& ctx) {
            ctx.setFillColor(kWhite);
            ctx.fillRect({0, 0, 100, 50});
            ctx.translate(x, 3.3);
            if (!inPlace) {
                text->renderInContext(ctx);
                return;
            }
            ctx.clipToRect(text->bounds());
            gfx::TextLayout(text->drawnString(), {text->bounds().width(), 0}).draw(ctx, text->bounds(), gfx::TextOrientation::YDown);
        });
    };
    auto largestDifference = [](const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
        int worst = 0;
        for (int y = 0; y < a->bitmapHeight(); ++y)
            for (int x = 0; x < a->bitmapWidth(); ++x) {
                const RGBA8 p = px(a, x, y), q = px(b, x, y);
                worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            }
        return worst;
    };
    for (double x : {1.0, 1.0 + 1.0 / 3, 1.55, 1.0}) {
        SCOPED_TRACE(x);
        EXPECT_LE(largestDifference(render(x, false), render(x, true)), 1);
    }
    text->setString("Another");
    EXPECT_LE(largestDifference(render(1, false), render(1, true)), 1);
    text->setForegroundColor(kRed);
    EXPECT_LE(largestDifference(render(1, false), render(1, true)), 1);
    text->setFrame({0, 0, 40, 40});   // wraps at the new width
    EXPECT_LE(largestDifference(render(1, false), render(1, true)), 1);
}

TEST(LayerRender, SnapshotIsNonOpaqueAtItsScaleAndShowsTheBoundsRectangle) {
    auto l = layerWith({0, 0, 25, 10}, kRed);
    l->setBounds({5, 5, 25, 10});
    l->addSublayer(layerWith({5, 5, 5, 5}, kBlue));   // at the bounds origin: the top-left corner
    const auto img = l->snapshot(3);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->bitmapWidth(), 75);
    EXPECT_EQ(img->bitmapHeight(), 30);
    EXPECT_DOUBLE_EQ(img->scale(), 3);
    EXPECT_TRUE(img->hasAlpha());
    EXPECT_TRUE(colorIs(img, 7, 7, {0, 0, 255, 255}));
    EXPECT_TRUE(colorIs(img, 40, 20, {255, 0, 0, 255}));
    EXPECT_EQ(ui::Layer::make()->snapshot(2), nullptr);   // empty bounds
}

TEST(LayerRender, AFlippedBottomLeftContextDrawsTheSamePicture) {
    TextMaskTree tree = buildTree();
    auto picture = layerWith({10, 120, 60, 30});
    picture->setContents(bands(30, 20));
    picture->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    picture->setMasksToBounds(true);
    tree.root->addSublayer(picture);
    const auto expected = tree.root->snapshot(2);

    auto ctx = gfx::BitmapContext::create(600, 400, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(),
                                          gfx::BitmapContext::Origin::BottomLeft, 2);
    ctx->translate(0, 200);
    ctx->scale(1, -1);
    tree.root->renderInContext(*ctx);
    const auto got = ctx->makeImage();
    EXPECT_TRUE(colorIs(got, 25, 270, {255, 0, 0, 255}));   // the picture upright: red on the left
    EXPECT_TRUE(colorIs(got, 290, 160, {0, 0, 0, 255}));    // the shadow below the card
    int differing = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            const RGBA8 a = px(expected, x, y), b = px(got, x, y);
            differing += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2 ||
                         std::abs(a.a - b.a) > 2;
        }
    EXPECT_EQ(differing, 0);
}

TEST(LayerRender, HostileValuesRenderWithoutHarm) {
    // Enormous bounds with a mask, a huge blur and group opacity: drawn within the bitmap.
    auto huge = layerWith({0, 0, 1e12, 1e12}, kRed);
    huge->setMask(layerWith({0, 0, 50, 50}, kWhite));
    huge->setShadowOpacity(1);
    huge->setShadowRadius(1e9);
    huge->setOpacity(0.5);
    huge->setTransform(gfx::Transform3D::scale(NAN, 1, 1));   // ignored
    EXPECT_TRUE(huge->transform().isIdentity());
    // Perspective that takes part of the layer behind the viewer; a transform that collapses it.
    auto behind = layerWith({0, 0, 100, 100}, kBlue);
    gfx::Transform3D persp;
    persp.m34 = -1.0 / 20;
    behind->setTransform(gfx::Transform3D::rotation(1.4, 0, 1, 0).concat(persp));
    auto flat = layerWith({0, 0, 100, 100}, kBlue);
    flat->setAffineTransform(gfx::AffineTransform::scale(0, 1));
    // A chain deeper than the renderer goes.
    auto deep = layerWith({0, 0, 10, 10});
    ui::Layer* tip = deep.get();
    for (int i = 0; i < 400; ++i) {
        auto next = layerWith({0, 0, 10, 10}, kGreen);
        tip->addSublayer(next);
        tip = next.get();
    }
    std::vector<std::string> warnings;
    base::log::setSink([&](base::log::Level, std::string_view m) { warnings.emplace_back(m); });
    const auto img = rootOf(100, 100, {huge, behind, flat, deep})->snapshot(1);
    base::log::setSink({});
    ASSERT_TRUE(img);
    EXPECT_EQ(warnings.size(), 1u);   // the chain is cut, once
    EXPECT_TRUE(colorIs(img, 5, 5, {0, 255, 0, 255}));
    // The huge layer shows through its mask at half opacity; its shadow lies under it, spread thin.
    const auto alone = rootOf(100, 100, {huge})->snapshot(1);
    EXPECT_TRUE(colorIs(alone, 25, 25, {255, 0, 0, 128}));
    EXPECT_EQ(alphaAt(alone, 75, 75), 0);
}

class Fade : public ui::Animation {
public:
    void apply(ui::Layer& layer, double now) const override { layer.setOpacity(std::clamp(now, 0.0, 1.0)); }
};

TEST(LayerRender, AnimationsShowTheirValuesAtTheRenderTime) {
    auto l = layerWith({0, 0, 10, 10}, kRed);
    l->addAnimation(std::make_shared<Fade>(), "fade");
    auto root = rootOf(10, 10, {l});
    auto at = [&](double t) {
        return gfx::renderImage({10, 10}, false, 1, [&](gfx::BitmapContext& ctx) { root->renderInContext(ctx, t); });
    };
    EXPECT_NEAR(alphaAt(at(0.25), 5, 5), 64, 1);
    EXPECT_EQ(alphaAt(at(1), 5, 5), 255);
    EXPECT_DOUBLE_EQ(l->opacity(), 1);
}

}  // namespace

namespace {

// A layer that counts how often it is drawn.
class CountingLayer : public ui::Layer {
public:
    mutable int draws = 0;
    void drawContents(gfx::BitmapContext& ctx) const override {
        ++draws;
        ctx.setFillColor(Color::p3(200, 120, 0));
        ctx.fillRect({2, 2, 6, 6});
    }
};

struct OcclusionScene {
    ui::LayerPtr root;
    std::shared_ptr<CountingLayer> beneath;   // drawn before the covering layer, under it
};

// `cover` is the background of the layer in the middle; `turn` turns the container holding it.
OcclusionScene occlusionScene(Color cover, double coverCorner, double containerScale, bool turn) {
    OcclusionScene scene;
    scene.root = layerWith({0, 0, 120, 90}, kWhite);
    scene.root->setBorderWidth(2);
    scene.root->setBorderColor(kBlack);
    scene.beneath = std::make_shared<CountingLayer>();
    scene.beneath->setFrame({10, 10, 50, 50});
    scene.beneath->setBackgroundColor(kRed);
    scene.root->addSublayer(scene.beneath);
    auto container = layerWith({0, 0, 120, 90});
    container->setMasksToBounds(true);
    container->setBorderWidth(1);
    container->setBorderColor(kBlue);
    gfx::Transform3D t = gfx::Transform3D::scale(containerScale, containerScale, 1);
    if (turn) t = t.concat(gfx::Transform3D::rotation(0.02, 0, 0, 1));
    container->setTransform(t);
    container->addSublayer(layerWith({20, 30, 20, 20}, kBlue));   // beneath the cover as well
    auto covering = layerWith({0, 20, 120, 60}, cover);
    covering->setCornerRadius(coverCorner);
    container->addSublayer(covering);
    auto over = layerWith({30, 35, 20, 20}, kRed);
    over->setOpacity(0.5);
    container->addSublayer(over);
    auto shadowed = layerWith({90, 74, 10, 5}, kGreen);
    shadowed->setShadowOpacity(0.8);
    shadowed->setShadowRadius(2);
    container->addSublayer(shadowed);
    scene.root->addSublayer(container);
    return scene;
}

}  // namespace

// Drawn in a band that an opaque layer covers, what lies beneath it is left out and the band's pixels
// are those of the whole drawing; where nothing covers the band, or the cover is not opaque or not
// upright, everything is drawn.
TEST(LayerRender, WhatAnOpaqueLayerCoversInABandIsLeftOutWithTheSamePixels) {
    struct Case {
        const char* name;
        Color cover;
        double corner, scale;
        bool turn;
        Rect band;
        bool leftOut;
    };
    const Case cases[] = {
        {"covered band", kGreen, 0, 1, false, {0, 30, 120, 30}, true},
        {"inside rounded corners", kGreen, 6, 1, false, {12, 28, 96, 36}, true},
        {"band reaching a rounded corner", kGreen, 6, 1, false, {0, 20, 40, 20}, false},
        {"scaled container", kGreen, 0, 1.25, false, {0, 40, 120, 20}, true},
        {"band wider than the cover", kGreen, 0, 1, false, {0, 10, 120, 30}, false},
        {"translucent cover", kGreen.withAlpha(0.9), 0, 1, false, {0, 30, 120, 30}, false},
        {"turned container", kGreen, 0, 1, true, {0, 40, 120, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OcclusionScene whole = occlusionScene(c.cover, c.corner, c.scale, c.turn);
        const auto reference = gfx::renderImage({120, 90}, true, 2, [&](gfx::BitmapContext& ctx) {
            whole.root->renderInContext(ctx, 0);
        });
        OcclusionScene banded = occlusionScene(c.cover, c.corner, c.scale, c.turn);
        const auto band = gfx::renderImage({120, 90}, true, 2, [&](gfx::BitmapContext& ctx) {
            ctx.clipToRect(c.band);
            banded.root->renderInContext(ctx, 0);
        });
        ASSERT_TRUE(reference && band);
        EXPECT_EQ(whole.beneath->draws, 1);
        EXPECT_EQ(banded.beneath->draws, c.leftOut ? 0 : 1);
        // Away from the band's edges, where a clip cuts antialiased edges and blurs alike.
        int differing = 0;
        for (int y = int(c.band.y() * 2) + 2; y < int(c.band.maxY() * 2) - 2; ++y)
            for (int x = int(c.band.x() * 2) + 2; x < int(c.band.maxX() * 2) - 2; ++x)
                if (px(reference, x, y) != px(band, x, y)) ++differing;
        EXPECT_EQ(differing, 0);
    }
}
