// Snapshots of view trees that belong to no window, read back by pixel.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/context.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace {

const gfx::Color kRed = gfx::Color::p3(255, 0, 0);
const gfx::Color kGreen = gfx::Color::p3(0, 255, 0);
const gfx::Color kBlue = gfx::Color::p3(0, 0, 255);

void expectPixel(gfx::RGBA8 got, gfx::RGBA8 want, int tolerance = 2) {
    EXPECT_LE(std::abs(got.r - want.r), tolerance) << int(got.r) << " vs " << int(want.r);
    EXPECT_LE(std::abs(got.g - want.g), tolerance) << int(got.g) << " vs " << int(want.g);
    EXPECT_LE(std::abs(got.b - want.b), tolerance) << int(got.b) << " vs " << int(want.b);
    EXPECT_LE(std::abs(got.a - want.a), tolerance) << int(got.a) << " vs " << int(want.a);
}

// A 40 x 20 red card holding a blue square at (20, 5, 10, 10) and a half-transparent green square at
// (0, 0, 10, 10). Its layout places a fourth view, so a snapshot must run pending layout.
class Card : public ui::View {
public:
    std::shared_ptr<ui::View> laidOut;

protected:
    void setupViews() override {
        setBackgroundColor(kRed);
        auto blue = ui::make<ui::View>(gfx::Rect{20, 5, 10, 10});
        blue->setBackgroundColor(kBlue);
        addSubview(blue);
        auto green = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
        green->setBackgroundColor(kGreen);
        green->setAlpha(0.5);
        addSubview(green);
        laidOut = ui::make<ui::View>(gfx::Rect{});
        laidOut->setBackgroundColor(kBlue);
        addSubview(laidOut);
    }
    void layoutSubviews() override { laidOut->setFrame({bounds().width() - 4, bounds().height() - 4, 4, 4}); }
};

TEST(Snapshot, DrawsATreeInNoWindowAtAnyScale) {
    for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        auto card = ui::make<Card>(gfx::Rect{100, 100, 40, 20});
        ASSERT_EQ(card->window(), nullptr);
        auto image = card->snapshotImage(scale);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelSize(), (gfx::Size{40 * scale, 20 * scale}));
        EXPECT_EQ(image->scale(), scale);
        auto at = [&](double x, double y) { return image->pixelAt(int(x * scale), int(y * scale)); };
        expectPixel(at(35, 2), {255, 0, 0, 255});        // the card, not moved by its own frame origin
        expectPixel(at(25, 10), {0, 0, 255, 255});       // the blue square
        expectPixel(at(5, 5), {128, 128, 0, 255});       // green at half alpha over red
        expectPixel(at(38, 18), {0, 0, 255, 255});       // placed by the layout pass the snapshot ran
        expectPixel(at(36.5, 15.5), {255, 0, 0, 255});
    }
}

TEST(Snapshot, OpacityAppliesOnceAndTransformsOfSubviewsShow) {
    auto card = ui::make<Card>(gfx::Rect{0, 0, 40, 20});
    card->setAlpha(0.5);
    card->setTransform(gfx::AffineTransform::rotation(0.3));   // the snapshotted view's own transform does not apply
    auto scaled = ui::make<ui::View>(gfx::Rect{10, 5, 4, 4});   // centre (12, 7), doubled to (8..16, 3..11)
    scaled->setBackgroundColor(kGreen);
    scaled->setTransform(gfx::AffineTransform::scale(2, 2));
    card->addSubview(scaled);
    auto hidden = ui::make<ui::View>(gfx::Rect{30, 15, 5, 5});
    hidden->setBackgroundColor(kGreen);
    hidden->setHidden(true);
    card->addSubview(hidden);

    auto image = card->snapshotImage(2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelSize(), (gfx::Size{80, 40}));
    expectPixel(image->pixelAt(70, 4), {255, 0, 0, 128});    // half alpha, not a quarter, not opaque
    expectPixel(image->pixelAt(17, 7), {0, 255, 0, 128});    // (8.5, 3.5): inside the doubled square only
    expectPixel(image->pixelAt(65, 33), {255, 0, 0, 128});   // the hidden square draws nothing

    EXPECT_EQ(ui::make<ui::View>(gfx::Rect{0, 0, 0, 10})->snapshotImage(2), nullptr);
    EXPECT_EQ(card->snapshotImage(0), nullptr);
}

TEST(Snapshot, DrawHierarchyStretchesIntoTheRectUpright) {
    struct Case {
        gfx::BitmapContext::Origin origin;
        int blueRow;   // the stored row of the view's point (25, 10)
    };
    // The card is drawn into (10, 10, 80, 40): twice its size. In a top-left context the rectangle's
    // top is row 10; in a bottom-left one the rectangle spans y 10..50 from the bottom, so its top
    // is row 50, and the card still comes out upright.
    const Case cases[] = {{gfx::BitmapContext::Origin::TopLeft, 10 + 20},
                          {gfx::BitmapContext::Origin::BottomLeft, 50 + 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blueRow);
        auto card = ui::make<Card>(gfx::Rect{0, 0, 40, 20});
        auto ctx = gfx::BitmapContext::create(100, 100, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(),
                                              c.origin, 1.0);
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(card->drawViewHierarchyInRect(*ctx, {10, 10, 80, 40}));
        const gfx::Bitmap& bm = ctx->bitmap();
        expectPixel(bm.pixelAt(10 + 50, c.blueRow), {0, 0, 255, 255});
        expectPixel(bm.pixelAt(10 + 50, c.blueRow - 14), {255, 0, 0, 255});   // above the blue square: red
        expectPixel(bm.pixelAt(10 + 2, c.blueRow - 18), {128, 128, 0, 255});   // the top-left green corner
        expectPixel(bm.pixelAt(5, c.blueRow), {0, 0, 0, 0});                   // outside the rectangle
        EXPECT_FALSE(card->drawViewHierarchyInRect(*ctx, {0, 0, 0, 10}));
    }
}

}  // namespace
