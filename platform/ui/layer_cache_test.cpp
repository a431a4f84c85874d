// Pictures kept between renders: sublayers of a layer that caches them are composited from what they
// drew last while nothing in them changed, and every change shows at the next render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/animation_base.h"
#include "platform/ui/layer.h"
#include "platform/ui/render_internal.h"

namespace {

using gfx::Color;
using gfx::Rect;
using gfx::RGBA8;

gfx::ImagePtr stripes(int k) {
    auto b = gfx::Bitmap::create(60, 40, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            b->setPixel(x, y, {std::uint8_t(k * 70), std::uint8_t((x / 6) % 2 ? 230 : 20), std::uint8_t(y * 6), 255});
    return gfx::Image::make(b, 2);
}

// A scrolling container holding the kinds of drawing a screen holds: a rounded clipping card with a
// bordered child, text, a shape casting a shadow, a picture aspect-filled and clipped, a layer under
// a mask, and a half-transparent group.
struct Tree {
    ui::LayerPtr root;
    ui::LayerPtr card, cardChild, maskChild, group;
    std::shared_ptr<ui::TextLayer> text;
    std::shared_ptr<ui::ShapeLayer> shape;
    ui::LayerPtr picture;
};

ui::LayerPtr layerWith(Rect frame, std::optional<Color> background = std::nullopt) {
    auto l = ui::Layer::make();
    l->setFrame(frame);
    l->setBackgroundColor(background);
    return l;
}

enum class Keeps { Nothing, Sublayers, SmallTrees };

Tree build(Keeps keeps) {
    Tree t;
    t.root = layerWith({0, 0, 200, 300}, Color::p3(250, 250, 250));
    t.root->setMasksToBounds(true);
    t.root->setCachesSublayers(keeps == Keeps::Sublayers);
    t.root->setCachesSmallTrees(keeps == Keeps::SmallTrees);

    t.card = layerWith({10, 10, 120, 80}, Color::p3(255, 255, 255));
    t.card->setCornerRadius(14);
    t.card->setMasksToBounds(true);
    t.card->setBorderWidth(2);
    t.card->setBorderColor(Color::p3(200, 0, 0));
    t.cardChild = layerWith({70, 40, 80, 60}, Color::p3(0, 90, 255));
    t.cardChild->setBorderWidth(1.5);
    t.card->addSublayer(t.cardChild);
    t.root->addSublayer(t.card);

    t.text = ui::TextLayer::make();
    t.text->setFrame({14, 100, 170, 40});
    t.text->setFontSize(15);
    t.text->setForegroundColor(Color::p3(20, 20, 20));
    t.text->setString("Kept pictures Wg");
    t.root->addSublayer(t.text);

    t.shape = ui::ShapeLayer::make();
    t.shape->setFrame({140, 20, 40, 14});
    t.shape->setPath(gfx::Path::roundedRect({0, 0, 40, 14}, 7));
    t.shape->setFillColor(Color::p3(4, 178, 106));
    t.shape->setShadowOpacity(0.4);
    t.shape->setShadowRadius(2);
    t.shape->setShadowOffset({0, 1.5});
    t.root->addSublayer(t.shape);

    t.picture = layerWith({20, 150, 70, 70});
    t.picture->setContents(stripes(1));
    t.picture->setContentsScale(2);
    t.picture->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    t.picture->setMasksToBounds(true);
    t.picture->setCornerRadius(6);
    t.root->addSublayer(t.picture);

    auto masked = layerWith({110, 150, 70, 70}, Color::p3(120, 0, 160));
    auto mask = layerWith({0, 0, 70, 70});
    t.maskChild = layerWith({10, 10, 40, 40}, Color::p3(0, 0, 0));
    t.maskChild->setCornerRadius(20);
    mask->addSublayer(t.maskChild);
    masked->setMask(mask);
    t.root->addSublayer(masked);

    t.group = layerWith({30, 230, 140, 50}, Color::p3(255, 200, 0));
    t.group->setOpacity(0.6);
    t.group->addSublayer(layerWith({20, 10, 60, 40}, Color::p3(0, 0, 120)));
    t.root->addSublayer(t.group);
    return t;
}

// The changes a screen makes between frames, applied in order.
const std::vector<std::pair<std::string, std::function<void(Tree&)>>>& changes() {
    static const std::vector<std::pair<std::string, std::function<void(Tree&)>>> list = {
        {"nothing", [](Tree&) {}},
        {"scroll by whole pixels", [](Tree& t) { t.root->setBounds({0, 10, 200, 300}); }},
        {"text", [](Tree& t) { t.text->setString("Changed text"); }},
        {"background deep inside", [](Tree& t) { t.cardChild->setBackgroundColor(Color::p3(0, 200, 90)); }},
        {"a move deep inside", [](Tree& t) { t.cardChild->setPosition({60, 30}); }},
        {"a picture", [](Tree& t) { t.picture->setContents(stripes(3)); }},
        {"inside a mask", [](Tree& t) { t.maskChild->setBounds({0, 0, 60, 30}); }},
        {"a sublayer added", [](Tree& t) { t.group->addSublayer(layerWith({90, 5, 30, 30}, Color::p3(255, 0, 0))); }},
        {"opacity", [](Tree& t) { t.group->setOpacity(0.9); }},
        {"hidden", [](Tree& t) { t.shape->setHidden(true); }},
        {"a sublayer moved", [](Tree& t) { t.card->setPosition({80, 60}); }},
        {"scroll by a third of a pixel", [](Tree& t) { t.root->setBounds({0, 10 + 1.0 / 9, 200, 300}); }},
        {"scroll back", [](Tree& t) { t.root->setBounds({0, 0, 200, 300}); }},
    };
    return list;
}

gfx::ImagePtr render(const ui::Layer& root) {
    return gfx::renderImage({200, 300}, true, 3, [&](gfx::BitmapContext& ctx) {
        ctx.translate(-root.bounds().x(), -root.bounds().y());   // the visible bounds
        root.renderInContext(ctx, 0);
    });
}

bool sameBytes(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    return a && b && a->bitmapWidth() == b->bitmapWidth() && a->bitmapHeight() == b->bitmapHeight() &&
           std::memcmp(a->bitmap()->data(), b->bitmap()->data(), a->bitmap()->byteCount()) == 0;
}

int largestDifference(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    int worst = 0;
    for (int y = 0; y < a->bitmapHeight(); ++y)
        for (int x = 0; x < a->bitmapWidth(); ++x) {
            const RGBA8 p = a->bitmap()->pixelAt(x, y), q = b->bitmap()->pixelAt(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return worst;
}

TEST(LayerCache, KeptPicturesMatchAFreshRenderAfterEveryChange) {
    for (Keeps keeps : {Keeps::Sublayers, Keeps::SmallTrees}) {
        SCOPED_TRACE(keeps == Keeps::Sublayers ? "sublayers" : "small trees");
        Tree live = build(keeps);
        render(*live.root);   // pictures made
        for (std::size_t i = 0; i < changes().size(); ++i) {
            SCOPED_TRACE(changes()[i].first);
            changes()[i].second(live);
            const gfx::ImagePtr kept = render(*live.root);
            // The same tree built with every change so far, rendered for the first time.
            Tree fresh = build(keeps);
            for (std::size_t j = 0; j <= i; ++j) changes()[j].second(fresh);
            EXPECT_TRUE(sameBytes(kept, render(*fresh.root)));
            // Drawn in place (as without kept pictures): the same up to the rounding of one composite.
            Tree inPlace = build(Keeps::Nothing);
            for (std::size_t j = 0; j <= i; ++j) changes()[j].second(inPlace);
            EXPECT_LE(largestDifference(kept, render(*inPlace.root)), 2);
        }
    }
}

// A layer that counts how often it draws, with `extra` sublayers.
ui::LayerPtr counting(Rect frame, int extra, std::shared_ptr<int> draws) {
    auto l = layerWith(frame);
    l->drawBlock = [draws](gfx::BitmapContext& ctx) {
        ++*draws;
        ctx.setFillColor(Color::p3(0, 140, 0));
        ctx.fillRect({2, 2, 10, 10});
    };
    for (int i = 0; i < extra; ++i) l->addSublayer(layerWith({20 + i * 5.0, 2, 4, 4}, Color::p3(0, 0, 0)));
    return l;
}

TEST(LayerCache, SmallTreesKeepTheirPicturesWhileASiblingChanges) {
    Tree t = build(Keeps::SmallTrees);
    auto smallDraws = std::make_shared<int>(0), bigDraws = std::make_shared<int>(0);
    auto small = counting({0, 240, 100, 20}, 3, smallDraws);
    t.root->addSublayer(small);
    t.root->addSublayer(counting({100, 240, 100, 20}, ui::Layer::kSmallTree, bigDraws));   // too large to keep
    render(*t.root);
    EXPECT_EQ(*smallDraws, 1);
    EXPECT_EQ(*bigDraws, 1);
    t.group->setPosition({100, 200});
    t.picture->setContents(stripes(2));
    small->setPosition({50, 260});   // moving does not draw it again
    render(*t.root);
    EXPECT_EQ(*smallDraws, 1);
    EXPECT_EQ(*bigDraws, 2);
    small->sublayers()[0]->setBackgroundColor(Color::p3(255, 0, 0));
    render(*t.root);
    EXPECT_EQ(*smallDraws, 2);
}

TEST(LayerCache, AScrollByWholePixelsDrawsNoTextAgain) {
    Tree t = build(Keeps::Sublayers);
    render(*t.root);
    const auto texts = gfx::TextLayout::drawCount();
    t.root->setBounds({0, 10, 200, 300});
    render(*t.root);
    t.root->setBounds({0, -5, 200, 300});
    render(*t.root);
    EXPECT_EQ(gfx::TextLayout::drawCount(), texts);
    // A change of the text draws it once more.
    t.text->setString("New");
    render(*t.root);
    EXPECT_EQ(gfx::TextLayout::drawCount(), texts + 1);
}

// A sublayer that changed at three renders in a row is drawn in place for a while, and pictured
// again as soon as it holds still for a render; one that keeps changing stays in place.
TEST(LayerCache, ALayerThatStopsChangingIsPicturedAgain) {
    auto root = layerWith({0, 0, 200, 300}, Color::p3(250, 250, 250));
    root->setCachesSublayers(true);
    auto draws = std::make_shared<int>(0);
    auto cell = counting({20, 20, 100, 100}, 2, draws);
    root->addSublayer(cell);
    render(*root);
    const std::vector<Color> colours = {Color::p3(255, 0, 0), Color::p3(0, 255, 0), Color::p3(0, 0, 255)};
    for (const Color& c : colours) {
        cell->sublayers()[0]->setBackgroundColor(c);
        render(*root);
    }
    EXPECT_EQ(*draws, 4);
    // Held still: composited from the picture of its last change, not drawn again.
    render(*root);
    render(*root);
    render(*root);
    EXPECT_EQ(*draws, 4);
    // Changing at every render: drawn once each time, in place or into a picture.
    for (int i = 0; i < 6; ++i) {
        cell->sublayers()[0]->setBackgroundColor(colours[std::size_t(i) % colours.size()]);
        render(*root);
    }
    EXPECT_EQ(*draws, 10);
}

// A pager holding a page that holds a grid, both scrolling (as a photo picker's pages): the grid's
// cells keep their pictures while the grid scrolls by whole pixels, and every frame matches a render
// of the same tree drawn in place.
TEST(LayerCache, AScrollerInsideAScrollerMovesItsSublayersPictures) {
    auto pager = layerWith({0, 0, 200, 300}, Color::p3(250, 250, 250));
    pager->setMasksToBounds(true);
    pager->setCachesSublayers(true);
    auto page = layerWith({0, 0, 200, 300});
    pager->addSublayer(page);
    auto grid = layerWith({0, 20, 200, 280}, Color::p3(255, 255, 255));
    grid->setMasksToBounds(true);
    grid->setCachesSublayers(true);
    page->addSublayer(grid);
    page->addSublayer(layerWith({0, 0, 200, 20}, Color::p3(30, 30, 30)));   // a bar above the grid
    auto draws = std::make_shared<int>(0);
    for (int i = 0; i < 12; ++i) grid->addSublayer(counting({(i % 2) * 100.0, (i / 2) * 100.0, 100, 100}, 2, draws));
    auto plain = [&](double y) {
        // The same tree without kept pictures.
        auto root = layerWith({0, 0, 200, 300}, Color::p3(250, 250, 250));
        root->setMasksToBounds(true);
        auto g = layerWith({0, 20, 200, 280}, Color::p3(255, 255, 255));
        g->setMasksToBounds(true);
        g->setBounds({0, y, 200, 280});
        root->addSublayer(g);
        root->addSublayer(layerWith({0, 0, 200, 20}, Color::p3(30, 30, 30)));
        auto unused = std::make_shared<int>(0);
        for (int i = 0; i < 12; ++i) g->addSublayer(counting({(i % 2) * 100.0, (i / 2) * 100.0, 100, 100}, 2, unused));
        return render(*root);
    };
    render(*pager);
    const int first = *draws;
    for (double y : {10.0, 20.0, 50.0, 120.0}) {
        SCOPED_TRACE(y);
        grid->setBounds({0, y, 200, 280});
        const gfx::ImagePtr frame = render(*pager);
        EXPECT_LE(largestDifference(frame, plain(y)), 2);
    }
    // Only the cells that came into view drew.
    EXPECT_LE(*draws, first + 4);
}

// Fades a layer out over the first second.
class FadeOut : public ui::Animation {
public:
    void apply(ui::Layer& layer, double now) const override { layer.setOpacity(1 - std::clamp(now, 0.0, 1.0)); }
};

TEST(LayerCache, AnimatedSublayersAreDrawnAtTheRenderTime) {
    Tree t = build(Keeps::Sublayers);
    // Deep inside a cached sublayer: the whole sublayer follows the render's time.
    t.cardChild->addAnimation(std::make_shared<FadeOut>(), "fade");
    auto at = [&](double time) {
        return gfx::renderImage({200, 300}, true, 3, [&](gfx::BitmapContext& ctx) { t.root->renderInContext(ctx, time); });
    };
    const gfx::ImagePtr start = at(0.0), end = at(1.0);
    // The child's blue gives way to the card's white.
    const RGBA8 blue = start->bitmap()->pixelAt(3 * 110, 3 * 80), white = end->bitmap()->pixelAt(3 * 110, 3 * 80);
    EXPECT_LT(blue.r, 20);
    EXPECT_GT(white.r, 240);
    EXPECT_TRUE(sameBytes(at(0.0), start));
}

TEST(DrawingCache, TranslationsThatDifferByWholePixelsUpToRoundingShareThePicture) {
    ui::detail::DrawingCache cache;
    auto drawAt = [&](double ty) {
        return gfx::renderImage({10, 10}, false, 1, [&](gfx::BitmapContext& ctx) {
            ctx.translate(0, ty);
            cache.draw(ctx, {0, 0, 4, 4}, 1, [](gfx::BitmapContext& c) {
                c.setFillColor(Color::p3(255, 0, 0));
                c.fillRect({0, 0, 4, 4});
            });
        });
    };
    drawAt(2.0 + 1e-12);
    drawAt(3.0 - 1e-12);   // just below a whole pixel: the same phase as just above one
    drawAt(5.0);
    EXPECT_EQ(cache.drawCount(), 1u);
    drawAt(5.5);
    EXPECT_EQ(cache.drawCount(), 2u);
}

}  // namespace
