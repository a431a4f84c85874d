// The work of the screen's frames: a frame that only scrolls composites what was drawn before, and a
// frame keeps its pixel work on the main thread. Counted through counters, never timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/calling_thread.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/gfx/text_layout.h"
#include "platform/host/harness.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace {

gfx::ImagePtr photo() {
    auto b = gfx::Bitmap::create(120, 80, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) b->setPixel(x, y, {std::uint8_t(x * 2), std::uint8_t(y * 3), 90, 255});
    return gfx::Image::make(b, 2);
}

// A list of labelled rows with pictures in a scroll view, under a blurred bar with a title.
struct ListScreen {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::ScrollView> scroller;
    std::shared_ptr<ui::Label> heading;

    explicit ListScreen(ui::View& window) {
        root = ui::make<ui::View>(window.bounds());
        root->setBackgroundColor(gfx::Color::whiteColor());
        window.addSubview(root);
        scroller = ui::make<ui::ScrollView>(root->bounds());
        scroller->setShowsVerticalScrollIndicator(false);
        scroller->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
        scroller->setContentSize({390, 3000});
        root->addSubview(scroller);
        const gfx::ImagePtr picture = photo();
        for (int row = 0; row < 30; ++row) {
            const double y = 20 + row * 26.0;
            auto image = ui::make<ui::ImageView>(gfx::Rect{10, y, 30, 22}, picture);
            image->setContentMode(ui::ContentMode::ScaleAspectFill);
            image->setClipsToBounds(true);
            image->layer()->setCornerRadius(4);
            scroller->addSubview(image);
            auto title = ui::make<ui::Label>(gfx::Rect{50, y, 300, 22});
            title->setText("Row " + std::to_string(row));
            scroller->addSubview(title);
        }
        auto bar = ui::make<ui::VisualEffectView>(gfx::Rect{0, 0, 390, 90}, ui::BlurStyle::SystemThinMaterialDark);
        heading = ui::make<ui::Label>(gfx::Rect{16, 50, 300, 30});
        heading->setText("Library");
        bar->contentView()->addSubview(heading);
        root->addSubview(bar);
    }
};

TEST(ScreenFrames, AScrollOnlyFrameDrawsNoTextAndDecodesNothing) {
    host::testing::Harness h("phone-390");
    ListScreen screen(*h.window());
    ASSERT_TRUE(h.snapshot());

    const auto texts = gfx::TextLayout::drawCount();
    const auto decodes = gfx::decodeCount();
    const auto frames = h.renderer().renderCount();
    // Whole device pixels at scale 3: a third of a point and ten points.
    for (double y : {10.0, 10.0 + 1.0 / 3, 4.0, 12.0}) {
        screen.scroller->setContentOffset({0, y});
        h.snapshot();
    }
    EXPECT_EQ(h.renderer().renderCount(), frames + 4);
    EXPECT_EQ(gfx::TextLayout::drawCount(), texts);
    EXPECT_EQ(gfx::decodeCount(), decodes);

    // What shows is what a screen drawn from scratch at that offset shows.
    const gfx::ImagePtr scrolled = h.snapshot();
    screen.root->removeFromSuperview();
    ListScreen again(*h.window());
    again.scroller->setContentOffset({0, 12});
    // Exactly, apart from the bar: beneath it the kept pictures are placed to the nearest pixel of the
    // blur's reduced resolution, which moves its blurred backdrop by a level or few.
    const gfx::ImagePtr fresh = h.snapshot();
    ASSERT_TRUE(fresh && scrolled && fresh->pixelSize() == scrolled->pixelSize());
    int inBar = 0, below = 0;
    for (int y = 0; y < fresh->bitmapHeight(); ++y)
        for (int x = 0; x < fresh->bitmapWidth(); ++x) {
            const auto p = fresh->bitmap()->pixelAt(x, y), q = scrolled->bitmap()->pixelAt(x, y);
            const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            (y < 90 * 3 ? inBar : below) = std::max(y < 90 * 3 ? inBar : below, d);
        }
    EXPECT_EQ(below, 0);
    EXPECT_LE(inBar, 3);

    // A change of a text draws that text again.
    const auto before = gfx::TextLayout::drawCount();
    again.heading->setText("Albums");
    h.snapshot();
    EXPECT_GT(gfx::TextLayout::drawCount(), before);
}

// The largest difference of any channel between two frames of one size.
int largestDifference(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    int most = 0;
    for (int y = 0; y < a->bitmapHeight(); ++y)
        for (int x = 0; x < a->bitmapWidth(); ++x) {
            const auto p = a->bitmap()->pixelAt(x, y), q = b->bitmap()->pixelAt(x, y);
            most = std::max({most, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return most;
}

// Across the seams of the bands (every 211 points on this screen): a card with a blurred shadow of
// its path, a rounded picture and a second material.
void addSeamCrossers(ui::View& root) {
    auto card = ui::make<ui::View>(gfx::Rect{40, 190, 150, 40});
    card->setBackgroundColor(gfx::Color::p3(250, 240, 200));
    card->layer()->setShadowColor(gfx::Color::black());
    card->layer()->setShadowOpacity(0.8);
    card->layer()->setShadowRadius(12);
    card->layer()->setShadowOffset({0, 6});
    card->layer()->setShadowPath(gfx::Path::rect({0, 0, 150, 40}));
    root.addSubview(card);
    auto picture = ui::make<ui::ImageView>(gfx::Rect{210.5, 400.25, 97.5, 45}, photo());
    picture->setContentMode(ui::ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->layer()->setCornerRadius(9);
    root.addSubview(picture);
    auto panel = ui::make<ui::VisualEffectView>(gfx::Rect{20, 600, 350, 60}, ui::BlurStyle::SystemMaterialLight);
    root.addSubview(panel);
}

TEST(ScreenFrames, AFrameDrawnInBandsIsTheFrameDrawnInOnePiece) {
    host::testing::Harness h("phone-390");
    h.renderer().setBandCount(1);
    auto one = std::make_unique<ListScreen>(*h.window());
    addSeamCrossers(*one->root);
    one->scroller->setContentOffset({0, 37.5});
    const gfx::ImagePtr whole = h.snapshot();
    ASSERT_TRUE(whole);
    EXPECT_EQ(h.renderer().lastBandCount(), 1);

    // A screen made afresh, so no picture kept by the first render is used.
    one->root->removeFromSuperview();
    one.reset();
    h.renderer().setBandCount(4);
    ListScreen again(*h.window());
    addSeamCrossers(*again.root);
    again.scroller->setContentOffset({0, 37.5});
    const gfx::ImagePtr banded = h.snapshot();
    ASSERT_TRUE(banded && banded->pixelSize() == whole->pixelSize());
    EXPECT_EQ(h.renderer().lastBandCount(), 4);
    EXPECT_EQ(largestDifference(whole, banded), 0);
    EXPECT_TRUE(h.snapshotToPNG((std::filesystem::current_path() / "screen-frame-in-bands.png").string()));

    // Scrolled on, drawn from kept pictures: still the same as in one piece.
    again.scroller->setContentOffset({0, 120});
    const gfx::ImagePtr scrolledBands = h.snapshot();
    h.renderer().setBandCount(1);
    const gfx::ImagePtr scrolledWhole = h.snapshot();
    EXPECT_LE(largestDifference(scrolledWhole, scrolledBands), 1);
}

// Capsules of material along the top of a screen over a moving picture, one across the seam of
// the first two bands and one hidden: each backdrop is made once a frame, ahead of the bands that
// draw it, and the frame is the one drawn in one piece.
TEST(ScreenFrames, MaterialsAreBlurredOnceAFrameAheadOfTheBands) {
    host::testing::Harness h("phone-390");
    auto build = [&](std::vector<std::shared_ptr<ui::View>>& pills) {
        auto root = ui::make<ui::View>(h.window()->bounds());
        root->setBackgroundColor(gfx::Color::whiteColor());
        auto picture = ui::make<ui::ImageView>(gfx::Rect{0, 60, 390, 300}, photo());
        picture->setContentMode(ui::ContentMode::ScaleToFill);
        root->addSubview(picture);
        for (const gfx::Rect& r : {gfx::Rect{16, 100, 90, 44}, gfx::Rect{120, 100, 90, 44}, gfx::Rect{20, 196, 240, 34},
                                   gfx::Rect{280, 196, 90, 34}}) {
            auto pill = ui::make<ui::VisualEffectView>(r, ui::BlurStyle::SystemThinMaterialDark);
            pill->layer()->setCornerRadius(r.height() / 2);
            root->addSubview(pill);
            pills.push_back(pill);
        }
        pills.back()->setHidden(true);
        h.window()->addSubview(root);
        return std::make_pair(root, picture);
    };
    std::vector<std::shared_ptr<ui::View>> pills;
    auto [root, picture] = build(pills);
    h.renderer().setBandCount(4);
    const auto before = ui::backdropCaptureCount();
    const gfx::ImagePtr banded = h.snapshot();
    ASSERT_TRUE(banded);
    EXPECT_EQ(h.renderer().lastBandCount(), 4);
    EXPECT_EQ(ui::backdropCaptureCount() - before, 3u);
    // Drawn again with nothing changed beneath: every backdrop is kept.
    h.renderer().setNeedsRender();
    const auto kept = ui::backdropCaptureCount();
    h.snapshot();
    EXPECT_EQ(ui::backdropCaptureCount(), kept);
    // The picture beneath moves: each is made again, once.
    picture->setCenter({picture->center().x, picture->center().y + 7});
    const auto moved = ui::backdropCaptureCount();
    const gfx::ImagePtr afterMove = h.snapshot();
    EXPECT_EQ(ui::backdropCaptureCount() - moved, 3u);

    // The window's own list: the visible materials only.
    const gfx::AffineTransform toDevice = gfx::AffineTransform::scale(3, 3);
    const gfx::Rect screen{0, 0, 1170, 2532};
    EXPECT_EQ(h.window()->layer()->renderPreparations(toDevice, screen, 0, gfx::ColorSpace::displayP3()).size(), 3u);
    EXPECT_EQ(h.window()->layer()->renderPreparations(toDevice, {0, 0, 1170, 200}, 0, gfx::ColorSpace::displayP3()).size(),
              0u);

    // The same frame drawn in one piece from a screen made afresh.
    root->removeFromSuperview();
    std::vector<std::shared_ptr<ui::View>> again;
    auto fresh = build(again);
    fresh.second->setCenter(picture->center());
    h.renderer().setBandCount(1);
    const gfx::ImagePtr whole = h.snapshot();
    ASSERT_TRUE(whole && whole->pixelSize() == afterMove->pixelSize());
    // Within a level or few: a backdrop made while a band keeps its pictures may draw them from
    // there, placed to the nearest pixel of the blur's reduced resolution.
    EXPECT_LE(largestDifference(whole, afterMove), 3);
}

TEST(ScreenFrames, PixelWorkOfAFrameStaysOnTheMainThread) {
    gfx::setPixelThreadCount(4);   // workers to hand work to, whatever the machine
    host::testing::Harness h("phone-390");
    ListScreen screen(*h.window());
    const auto kept = gfx::CallingThreadPixelWork::keptCount();
    h.snapshot();
    // The bar's blur would have been split across the workers.
    EXPECT_GT(gfx::CallingThreadPixelWork::keptCount(), kept);
    EXPECT_FALSE(gfx::CallingThreadPixelWork::active());
    gfx::setPixelThreadCount(0);
}

}  // namespace
