// Blur materials: a real blur of what lies behind, tinted, the same on screen, in snapshots and in
// renders on a worker thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/image_renderer.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace {

// A 200 x 100 root: red on the left half, blue on the right half.
struct Backdrop {
    ui::ViewPtr root = ui::make<ui::View>(gfx::Rect{0, 0, 200, 100});
    Backdrop() {
        auto red = ui::make<ui::View>(gfx::Rect{0, 0, 100, 100});
        red->setBackgroundColor(gfx::Color::p3(255, 0, 0));
        auto blue = ui::make<ui::View>(gfx::Rect{100, 0, 100, 100});
        blue->setBackgroundColor(gfx::Color::p3(0, 0, 255));
        root->addSubview(red);
        root->addSubview(blue);
    }
};

int px(double v) { return int(std::lround(v)); }

TEST(Blur, BlendsAtTheSeamAndTintsFarFromIt) {
    struct Case {
        const char* name;
        ui::BlurStyle style;
        ui::UserInterfaceStyle appearance;
        gfx::RGBA8 farRed;   // the material over plain red
    };
    const Case cases[] = {
        {"thin dark: black at 0.45", ui::BlurStyle::SystemThinMaterialDark, ui::UserInterfaceStyle::Light, {140, 0, 0, 255}},
        {"thin light: white at 0.6", ui::BlurStyle::SystemThinMaterialLight, ui::UserInterfaceStyle::Light, {255, 153, 153, 255}},
        {"thin, following light", ui::BlurStyle::SystemThinMaterial, ui::UserInterfaceStyle::Light, {255, 153, 153, 255}},
        {"thin, following dark", ui::BlurStyle::SystemThinMaterial, ui::UserInterfaceStyle::Dark, {140, 0, 0, 255}},
        {"thick dark: black at 0.7", ui::BlurStyle::SystemThickMaterialDark, ui::UserInterfaceStyle::Light, {77, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Backdrop b;
        b.root->setOverrideUserInterfaceStyle(c.appearance);
        auto blur = ui::make<ui::VisualEffectView>(gfx::Rect{0, 25, 200, 50}, c.style);
        b.root->addSubview(blur);
        auto shot = b.root->snapshotImage(1);
        ASSERT_TRUE(shot);

        // Far from the seam: the tinted colour; outside the view: the backdrop untouched.
        const gfx::RGBA8 far = shot->pixelAt(5, 50);
        EXPECT_NEAR(far.r, c.farRed.r, 3);
        EXPECT_NEAR(far.g, c.farRed.g, 3);
        EXPECT_NEAR(far.b, c.farRed.b, 3);
        EXPECT_EQ(shot->pixelAt(5, 24), (gfx::RGBA8{255, 0, 0, 255}));
        EXPECT_NE(shot->pixelAt(5, 25), (gfx::RGBA8{255, 0, 0, 255}));
        EXPECT_EQ(shot->pixelAt(195, 75), (gfx::RGBA8{0, 0, 255, 255}));

        // At the seam red and blue blend evenly, and the band runs smoothly from one to the other.
        const gfx::RGBA8 seam = shot->pixelAt(100, 50);
        EXPECT_NEAR(seam.r, seam.b, 12);
        EXPECT_GT(int(seam.b) - int(far.b), 25);
        int previousRed = 256, previousBlue = -1;
        for (int x = 70; x <= 130; x += 10) {
            const gfx::RGBA8 p = shot->pixelAt(x, 50);
            EXPECT_LE(p.r, previousRed) << x;
            EXPECT_GE(p.b, previousBlue) << x;
            previousRed = p.r;
            previousBlue = p.b;
        }
        EXPECT_GT(shot->pixelAt(85, 50).r, shot->pixelAt(115, 50).r + 40);
        EXPECT_GT(shot->pixelAt(115, 50).b, shot->pixelAt(85, 50).b + 40);
    }
}

// The backdrop is blurred at a reduced resolution; the result stays within a few levels of the exact
// Gaussian of a sharp edge at full resolution: red to blue across a seam, blurred with sigma 15 pt
// and neither saturated nor tinted, follows 255 x Phi(distance / sigma) along a row drawn at scale 3.
TEST(Blur, AReducedResolutionBackdropFollowsTheExactBlurOfAnEdge) {
    Backdrop b;
    auto material = ui::Layer::make();
    material->setFrame({0, 25, 200, 50});
    const ui::BlurMaterial plain{30, 1, gfx::Color::clear()};
    std::weak_ptr<ui::Layer> weak = material;
    material->renderPassDrawBlock = [weak, plain](gfx::BitmapContext& ctx, const ui::RenderPass& pass) {
        if (auto self = weak.lock()) ui::drawMaterial(ctx, *self, self->bounds(), plain, pass);
    };
    b.root->layer()->addSublayer(material);
    const double scale = 3, sigma = 15;
    auto shot = gfx::renderImage({200, 100}, true, scale, [&](gfx::BitmapContext& ctx) { b.root->layer()->renderInContext(ctx, 0); });
    ASSERT_TRUE(shot);
    int worst = 0;
    for (int x = 0; x < 200 * 3; ++x) {
        const double d = (x + 0.5) / scale - 100;
        const double blue = 255 * 0.5 * std::erfc(-d / (sigma * std::sqrt(2.0)));
        const gfx::RGBA8 p = shot->pixelAt(x, 150);
        worst = std::max({worst, std::abs(int(p.b) - px(blue)), std::abs(int(p.r) - px(255 - blue))});
    }
    EXPECT_LE(worst, 4);
}

TEST(Blur, SeesOnlyWhatLiesBeneathInTheRightPlace) {
    Backdrop b;
    // The material in a container moved right by 50: the seam is at the container's x = 50.
    auto container = ui::make<ui::View>(gfx::Rect{50, 0, 150, 100});
    auto blur = ui::make<ui::VisualEffectView>(gfx::Rect{0, 25, 100, 50}, ui::BlurStyle::SystemThinMaterialDark);
    b.root->addSubview(container);
    container->addSubview(blur);
    // Its own content draws over it, unblurred.
    auto content = ui::make<ui::View>(gfx::Rect{90, 40, 10, 10});
    content->setBackgroundColor(gfx::Color::p3(255, 255, 255));
    blur->contentView()->addSubview(content);
    // A green bar added above the material, next to it, is not part of its backdrop.
    auto above = ui::make<ui::View>(gfx::Rect{0, 80, 200, 20});
    above->setBackgroundColor(gfx::Color::p3(0, 255, 0));
    b.root->addSubview(above);

    auto shot = b.root->snapshotImage(1);
    ASSERT_TRUE(shot);
    const gfx::RGBA8 seam = shot->pixelAt(100, 50);
    EXPECT_NEAR(seam.r, seam.b, 12);
    EXPECT_GT(seam.r, 40);
    EXPECT_EQ(shot->pixelAt(145, 70), (gfx::RGBA8{255, 255, 255, 255}));   // content at (140, 65)
    EXPECT_LT(shot->pixelAt(60, 74).g, 4);   // near the bar, but no green blurred in
    EXPECT_EQ(shot->pixelAt(60, 90), (gfx::RGBA8{0, 255, 0, 255}));

    // Without an effect the view draws nothing of its own.
    blur->setStyle(std::nullopt);
    EXPECT_EQ(b.root->snapshotImage(1)->pixelAt(60, 50), (gfx::RGBA8{255, 0, 0, 255}));
}

// Turns its layer green from half a second on.
class GreenLater : public ui::Animation {
public:
    void apply(ui::Layer& layer, double now) const override {
        if (now >= 0.5) layer.setBackgroundColor(gfx::Color::p3(0, 255, 0));
    }
};

TEST(Blur, BackdropIsWhatTheRenderShowsBeneathAtItsTime) {
    // Inside a half-transparent green container: beneath the material lies green at half over red,
    // (128, 128, 0); saturated by 1.8 about its luminance, under black at 0.45, the material is
    // (74, 74, 0); the container shows it at half over red.
    {
        Backdrop b;
        auto container = ui::make<ui::View>(gfx::Rect{0, 0, 200, 100});
        container->setBackgroundColor(gfx::Color::p3(0, 255, 0));
        container->setAlpha(0.5);
        b.root->addSubview(container);
        container->addSubview(ui::make<ui::VisualEffectView>(gfx::Rect{0, 25, 200, 50}, ui::BlurStyle::SystemThinMaterialDark));
        const gfx::RGBA8 far = b.root->snapshotImage(1)->pixelAt(5, 50);
        EXPECT_NEAR(far.r, 164, 3);
        EXPECT_NEAR(far.g, 37, 3);
        EXPECT_NEAR(far.b, 0, 3);
    }
    // A layer beneath that animates shows in the backdrop as it is at the time rendered.
    {
        Backdrop b;
        auto later = ui::Layer::make();
        later->setFrame({0, 0, 200, 100});
        later->addAnimation(std::make_shared<GreenLater>(), "green");
        b.root->layer()->addSublayer(later);
        b.root->addSubview(ui::make<ui::VisualEffectView>(gfx::Rect{0, 25, 200, 50}, ui::BlurStyle::SystemThinMaterialLight));
        auto at = [&](double t) {
            return gfx::renderImage({200, 100}, true, 1, [&](gfx::BitmapContext& ctx) { b.root->layer()->renderInContext(ctx, t); });
        };
        EXPECT_NEAR(at(0)->pixelAt(5, 50).g, 153, 3);   // red under white at 0.6
        EXPECT_GT(at(1)->pixelAt(5, 50).g, 240);         // green
        EXPECT_EQ(at(1)->pixelAt(5, 10), (gfx::RGBA8{0, 255, 0, 255}));
    }
}

TEST(Blur, TheSameOnTheMainThreadAndOnAWorker) {
    Backdrop b;
    auto blur = ui::make<ui::VisualEffectView>(gfx::Rect{30, 10, 140, 60}, ui::BlurStyle::SystemThinMaterialLight);
    blur->layer()->setCornerRadius(12);
    b.root->addSubview(blur);
    auto onMain = b.root->snapshotImage(2);
    ASSERT_TRUE(onMain);

    // The tree belongs to no window and is left alone meanwhile, so its layers may be rendered on
    // another thread.
    gfx::ImagePtr onWorker;
    const ui::Layer* layer = b.root->layer().get();
    std::thread worker([&] { onWorker = layer->snapshot(2); });
    worker.join();
    ASSERT_TRUE(onWorker);
    ASSERT_EQ(onWorker->pixelSize(), onMain->pixelSize());
    const auto& m = *onMain->bitmap();
    const auto& w = *onWorker->bitmap();
    EXPECT_EQ(std::memcmp(m.data(), w.data(), m.byteCount()), 0);

    // The corner radius rounds the material: the corner pixel shows the plain backdrop.
    EXPECT_EQ(onMain->pixelAt(px(30 * 2), px(10 * 2)), (gfx::RGBA8{255, 0, 0, 255}));
    EXPECT_NE(onMain->pixelAt(px(50 * 2), px(40 * 2)), (gfx::RGBA8{255, 0, 0, 255}));
}

}  // namespace

namespace {

// Counts how often its layer is drawn.
struct CountingView {
    ui::ViewPtr view = ui::make<ui::View>(gfx::Rect{20, 20, 60, 60});
    std::shared_ptr<int> draws = std::make_shared<int>(0);
    CountingView() {
        auto n = draws;
        view->layer()->drawBlock = [n](gfx::BitmapContext& ctx) {
            ++*n;
            ctx.setFillColor(gfx::Color::p3(0, 160, 0));
            ctx.fillRect({10, 10, 40, 40});
        };
    }
};

TEST(Blur, KeepsTheBlurredBackdropWhileNothingBeneathChanges) {
    auto scene = [](Backdrop& b, CountingView& counted) {
        b.root->addSubview(counted.view);
        auto bar = ui::make<ui::VisualEffectView>(gfx::Rect{0, 30, 200, 40}, ui::BlurStyle::SystemThinMaterialDark);
        auto title = ui::make<ui::View>(gfx::Rect{10, 10, 30, 20});
        title->setBackgroundColor(gfx::Color::whiteColor());
        bar->contentView()->addSubview(title);
        b.root->addSubview(bar);
        return title;
    };
    auto render = [](const ui::View& root) {
        return gfx::renderImage({200, 100}, true, 3, [&](gfx::BitmapContext& ctx) { root.layer()->renderInContext(ctx, 0); });
    };
    auto same = [](const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
        return std::memcmp(a->bitmap()->data(), b->bitmap()->data(), a->bitmap()->byteCount()) == 0;
    };
    Backdrop b;
    CountingView counted;
    auto title = scene(b, counted);
    render(*b.root);
    EXPECT_EQ(*counted.draws, 2);   // on screen and beneath the bar
    // Nothing beneath changed: only the on-screen drawing.
    title->setBackgroundColor(gfx::Color::p3(255, 255, 0));
    const gfx::ImagePtr kept = render(*b.root);
    EXPECT_EQ(*counted.draws, 3);

    Backdrop b2;
    CountingView counted2;
    scene(b2, counted2)->setBackgroundColor(gfx::Color::p3(255, 255, 0));
    EXPECT_TRUE(same(kept, render(*b2.root)));

    // A change beneath blurs again.
    counted.view->setCenter({60, 40});
    const gfx::ImagePtr moved = render(*b.root);
    EXPECT_EQ(*counted.draws, 5);
    counted2.view->setCenter({60, 40});
    EXPECT_TRUE(same(moved, render(*b2.root)));
    b.root->subviews()[1]->setBackgroundColor(gfx::Color::p3(0, 255, 255));
    render(*b.root);
    EXPECT_EQ(*counted.draws, 7);
}

}  // namespace

namespace {

// The copies of one tree that a picture is drawn from in bands, each strip on its own thread with a
// copy of its own, share the backdrop of a material: made once, by whichever band reaches it first,
// and the picture is the one the whole tree gives. Two materials in one tree sharing it still see
// each their own backdrop.
TEST(Blur, CopiesOfATreeDrawnInBandsShareOneBackdrop) {
    constexpr int W = 600, H = 300, kStrips = 3, kBandRows = 25;
    constexpr double S = 3;
    auto captures = std::make_shared<std::atomic<int>>(0);
    const ui::BlurMaterial plain{30, 1.8, gfx::Color::white(1, 0.3)};
    auto tree = [&](bool twoMaterials, const std::shared_ptr<ui::KeptBackdrop>& kept) {
        auto root = ui::Layer::make();
        root->setFrame({0, 0, 200, 100});
        root->setBackgroundColor(gfx::Color::p3(255, 0, 0));
        auto blue = ui::Layer::make();
        blue->setFrame({100, 0, 100, 100});
        blue->setBackgroundColor(gfx::Color::p3(0, 0, 255));
        root->addSublayer(blue);
        // A green square whose drawing is counted when it is made at a backdrop's reduced scale.
        auto green = ui::Layer::make();
        green->setFrame({60, 30, 40, 40});
        green->drawBlock = [captures](gfx::BitmapContext& ctx) {
            const gfx::AffineTransform m = ctx.getCTM();
            if (std::hypot(m.a, m.b) < 1) ++*captures;
            ctx.setFillColor(gfx::Color::p3(0, 200, 0));
            ctx.fillRect({0, 0, 40, 40});
        };
        root->addSublayer(green);
        const std::vector<gfx::Rect> places = twoMaterials ? std::vector<gfx::Rect>{{10, 10, 110, 35}, {80, 55, 110, 35}}
                                                           : std::vector<gfx::Rect>{{40, 20, 130, 60}};
        for (const gfx::Rect& place : places) {
            auto material = ui::Layer::make();
            material->setFrame(place);
            material->setCornerRadius(8);
            std::weak_ptr<ui::Layer> weak = material;
            material->renderPassDrawBlock = [weak, plain, kept](gfx::BitmapContext& ctx, const ui::RenderPass& pass) {
                if (auto self = weak.lock()) ui::drawMaterial(ctx, *self, self->bounds(), plain, pass, kept.get());
            };
            root->addSublayer(material);
        }
        return root;
    };
    auto whole = [&](bool twoMaterials) {
        auto ctx = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3(),
                                              gfx::BitmapContext::Origin::TopLeft, S);
        tree(twoMaterials, nullptr)->renderInContext(*ctx);
        return ctx->makeImage();
    };
    // Each strip's thread makes its copy and draws its rows band by band.
    auto banded = [&](bool twoMaterials) {
        const std::shared_ptr<ui::KeptBackdrop> kept = ui::makeBackdropForCopies();
        auto out = gfx::Bitmap::create(W, H, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        std::vector<std::thread> strips;
        for (int s = 0; s < kStrips; ++s)
            strips.emplace_back([&, s] {
                const std::shared_ptr<ui::Layer> copy = tree(twoMaterials, kept);
                for (int top = s * H / kStrips; top < (s + 1) * H / kStrips; top += kBandRows) {
                    auto band = gfx::BitmapContext::create(W, kBandRows, gfx::AlphaInfo::NoneSkipFirst,
                                                           gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, S);
                    band->translate(0, -top / S);
                    copy->renderInContext(*band);
                    const gfx::ImagePtr drawn = band->makeImage();
                    for (int y = 0; y < kBandRows; ++y)
                        std::memcpy(out->row(top + y), drawn->bitmap()->row(y), std::size_t(W) * 4);
                }
            });
        for (auto& t : strips) t.join();
        return gfx::Image::make(out);
    };
    auto worstDifference = [](const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const gfx::RGBA8 p = a->pixelAt(x, y), q = b->pixelAt(x, y);
                worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            }
        return worst;
    };

    *captures = 0;
    const gfx::ImagePtr reference = whole(false);
    ASSERT_EQ(captures->load(), 1);
    *captures = 0;
    const gfx::ImagePtr strips = banded(false);
    EXPECT_EQ(captures->load(), 1);   // one backdrop for every band of every copy
    EXPECT_LE(worstDifference(reference, strips), 1);

    const gfx::ImagePtr two = whole(true);
    EXPECT_LE(worstDifference(two, banded(true)), 1);
    // The two materials show different backdrops: the upper one more red, the lower one more blue.
    EXPECT_GT(two->pixelAt(int(30 * S), int(27 * S)).r, two->pixelAt(int(170 * S), int(72 * S)).r + 60);
}

}  // namespace
