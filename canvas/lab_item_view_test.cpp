// The photo slot: the picture laid out from the node's crop, re-framed by real pinches and drags on
// the driven clock with the crop written back as fractions, and late library pictures dropped.
#include <functional>

#include <gtest/gtest.h>

#include "canvas/lab_item_view.h"
#include "canvas/slot_request_size.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "toolkit/image_manager.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 color) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, color);
    return gfx::Image::make(b);
}

vl::LabNodePtr nodeWithPicture(int w, int h) {
    auto node = vl::LabNode::make();
    node->setupWithPhoto(solidPicture(w, h, {20, 120, 220, 255}), 0);
    return node;
}

TEST(LabItemView, LaysThePictureOutFromTheCrop) {
    host::testing::Harness h;
    auto item = ui::make<vl::LabItemView>(gfx::Rect{0, 0, 300, 200});
    auto node = vl::LabNode::make();
    node->setSrcWidth(4000);
    node->setSrcHeight(3000);
    node->xRatio = -0.1;
    node->yRatio = 0;
    node->widthRatio = 0.6;
    node->heightRatio = 0.667;
    item->configWithNode(node, false);
    gfx::Rect f = item->imageView()->frame();
    EXPECT_NEAR(f.x(), -50, 1e-9);
    EXPECT_NEAR(f.y(), 0, 1e-9);
    EXPECT_NEAR(f.width(), 500, 1e-9);
    EXPECT_NEAR(f.height(), 375, 1e-9);

    struct Case { gfx::Rect frame; long asked; long stored; };
    const Case cases[] = {{{0, 0, 120, 80}, 100, 40}, {{0, 0, 120, 80}, 12, 12}, {{0, 0, 0, 0}, 30, 0}, {{0, 0, 75, 75}, 50, 37}};
    for (const auto& c : cases) {
        auto slot = ui::make<vl::LabItemView>(c.frame);
        slot->setItemCorner(c.asked);
        EXPECT_EQ(slot->itemCorner(), c.stored) << c.frame.width() << " asked " << c.asked;
    }
}

class LabItemGestures : public ::testing::Test {
protected:
    void SetUp() override {
        item = ui::make<vl::LabItemView>(gfx::Rect{20, 100, 300, 200});
        item->setThumb(false);
        h.window()->addSubview(item);
        item->updateBlock = [this](vl::LabItemView*) { ++updates; };
    }
    host::testing::Harness h;
    std::shared_ptr<vl::LabItemView> item;
    int updates = 0;
};

TEST_F(LabItemGestures, PinchZoomsAboutTheCentreAndWritesTheCropBack) {
    auto node = nodeWithPicture(600, 400);   // the slot's own ratio: the whole picture fills it
    item->configWithNode(node, true);
    h.window()->layoutIfNeeded();
    updates = 0;

    h.pinch(*item, 2.0);
    h.advance(0.5);
    EXPECT_NEAR(node->widthRatio, 0.5, 0.01);
    EXPECT_NEAR(node->heightRatio, 0.5, 0.01);
    EXPECT_NEAR(node->xRatio, -0.25, 0.01);
    EXPECT_NEAR(node->yRatio, -0.25, 0.01);
    EXPECT_GE(updates, 2);   // every step, then the write-back
    EXPECT_FALSE(item->forbidLayoutSubviews);

    // Pinching down to half of a covering size holds the width at the slot's and snaps back covering.
    node->reloadWithTargetRatio(0);
    item->configWithNode(node, false);
    h.pinch(*item, 0.5);
    h.advance(0.5);
    gfx::Rect f = item->imageView()->frame();
    EXPECT_GE(f.width(), 300 - 1e-6);
    EXPECT_GE(f.height(), 200 - 1e-6);
    EXPECT_LE(f.x(), 1e-6);
    EXPECT_LE(f.y(), 1e-6);
    EXPECT_GE(f.maxX(), 300 - 1e-6);
    EXPECT_GE(f.maxY(), 200 - 1e-6);
    EXPECT_NEAR(node->widthRatio, 300 / f.width(), 1e-9);
    EXPECT_NEAR(node->xRatio, f.x() / f.width(), 1e-9);
}

TEST_F(LabItemGestures, DragMovesInsideAndSnapsBackWhenUncovered) {
    // A 500-point-wide picture in the 300-point slot, shown from x = -50.
    auto node = nodeWithPicture(1000, 750);
    node->xRatio = -0.1;
    node->yRatio = 0;
    node->widthRatio = 0.6;
    node->heightRatio = 200.0 / 375.0;
    item->configWithNode(node, true);
    h.window()->layoutIfNeeded();

    // 40 points left: still covering, written back at once.
    gfx::Point c = host::testing::Harness::centerOf(*item);
    h.drag(c, {c.x - 40, c.y});
    h.advance(0.05);
    EXPECT_NEAR(item->imageView()->frame().x(), -90, 1e-6);
    EXPECT_NEAR(node->xRatio, -0.18, 1e-9);

    // Back to x = 0, then 40 right: it animates back over 0.3 s and writes back at the end.
    node->xRatio = 0;
    item->configWithNode(node, false);
    h.drag(c, {c.x + 40, c.y});
    node->xRatio = 0.123;   // marks that nothing was written back yet
    h.advance(0.1);
    EXPECT_DOUBLE_EQ(node->xRatio, 0.123);
    h.advance(0.3);
    EXPECT_NEAR(item->imageView()->frame().x(), 0, 1e-6);
    EXPECT_NEAR(node->xRatio, 0, 1e-9);
    EXPECT_NEAR(node->widthRatio, 0.6, 1e-9);
}

TEST_F(LabItemGestures, HighlightKeepsTheBorderOfASelectedSlot) {
    item->selected = true;
    item->showHighlightedStatus(false);
    EXPECT_EQ(item->layer()->borderWidth(), 2);
    item->selected = false;
    item->showHighlightedStatus(false);
    EXPECT_EQ(item->layer()->borderWidth(), 0);
    item->showHighlightedStatus(true);
    EXPECT_EQ(item->layer()->borderWidth(), 2);
    EXPECT_TRUE(item->forbidLayoutSubviews);
}

class LabItemLibrary : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        photos::testing::writeBytes(root / "wide.jpg", gfx::encodeJPEG(*photos::testing::markedPicture(300, 200), 0.95));
        openLibrary();
    }
};

TEST_F(LabItemLibrary, LibraryPictureArrivesOnTheMainThreadAndLateOnesAreDropped) {
    auto item = ui::make<vl::LabItemView>(gfx::Rect{0, 0, 150, 100});
    int updates = 0;
    item->updateBlock = [&](vl::LabItemView*) { ++updates; };
    auto libraryNode = vl::LabNode::make();
    libraryNode->setupWithPhoto(assetNamed("wide.jpg"), 0);

    item->configWithNode(libraryNode, true);
    for (int i = 0; i < 50 && !item->imageView()->image(); ++i) base::MainLoop::runUntilIdle(1);
    ASSERT_TRUE(item->imageView()->image());
    EXPECT_TRUE(photos::testing::near(item->imageView()->image()->pixelAt(5, 5), photos::testing::kMarker));
    EXPECT_EQ(updates, 1);

    // Bound to the library photo, then at once to a picture: the library's answer is dropped.
    auto pictureNode = nodeWithPicture(30, 20);
    item->configWithNode(nullptr, true);
    item->configWithNode(libraryNode, true);
    item->configWithNode(pictureNode, true);
    updates = 0;
    for (int i = 0; i < 5; ++i) base::MainLoop::runUntilIdle(1);
    EXPECT_EQ(item->imageView()->image(), pictureNode->image());
    EXPECT_EQ(updates, 0);
}

TEST(LabItemView, LibraryPicturesAreAskedForAtTheirOnScreenPixels) {
    struct Case {
        gfx::Size laidOut;
        double side, scale;
        gfx::Size asked;
    } cases[] = {
        {{173.3, 130}, 1080, 3, {520, 390}},       // a nine-grid cell on a phone: its pixels
        {{600, 450}, 1080, 3, {1440, 1080}},       // a large slot: the fixed square's cap
        {{450, 600}, 360, 2, {360, 480}},          // the digit grid's cap, upright
        {{100, 50}, 1080, 0, {100, 50}},           // no screen scale: one pixel a point
        {{0, 0}, 1080, 3, {1080, 1080}},           // not laid out yet: the fixed square
        {{std::nan(""), 10}, 360, 2, {360, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.laidOut.width << " x " << c.laidOut.height << " at " << c.scale);
        EXPECT_EQ(vl::onScreenRequestSize(c.laidOut, c.side, c.scale), c.asked);
    }
}

TEST_F(LabItemLibrary, ASlotAsksForItsPictureAtTheSizeItShows) {
    std::vector<gfx::Size> asked;
    vl::ImageManager::sharedInstance().setThumbRequestObserver(
        [&asked](const photos::Asset&, gfx::Size size, bool) { asked.push_back(size); });
    auto item = ui::make<vl::LabItemView>(gfx::Rect{0, 0, 60, 40});
    auto node = vl::LabNode::make();
    node->setupWithPhoto(assetNamed("wide.jpg"), 0);
    item->configWithNode(node, true);
    for (int i = 0; i < 50 && !item->imageView()->image(); ++i) base::MainLoop::runUntilIdle(1);
    vl::ImageManager::sharedInstance().setThumbRequestObserver({});
    ASSERT_TRUE(item->imageView()->image());
    ASSERT_EQ(asked.size(), 1u);
    const double scale = ui::Screen::main().scale() > 0 ? ui::Screen::main().scale() : 1;
    const gfx::Size shown = item->imageView()->frame().size;
    EXPECT_EQ(asked[0], vl::onScreenRequestSize(shown, 1080, scale));
    // The picture covers what the slot shows at the screen's pixels, and is no larger.
    const gfx::Size got = item->imageView()->image()->pixelSize();
    EXPECT_GE(got.width, std::floor(shown.width * scale));
    EXPECT_GE(got.height, std::floor(shown.height * scale));
    EXPECT_LE(got.width, std::ceil(shown.width * scale) + 1);
}

TEST_F(LabItemLibrary, BindingTheSamePhotoAgainAsksOnceAndAChangeAsksAgain) {
    // Every pick re-binds every slot of a template: the same photo at the same size must not be
    // decoded again, while it is on its way or once it is shown.
    photos::testing::writeBytes(root / "tall.jpg", gfx::encodeJPEG(*photos::testing::markedPicture(200, 300), 0.95));
    openLibrary();
    int asked = 0;
    vl::ImageManager::sharedInstance().setThumbRequestObserver([&asked](const photos::Asset&, gfx::Size, bool) { ++asked; });
    auto item = ui::make<vl::LabItemView>(gfx::Rect{0, 0, 60, 40});
    int updates = 0;
    item->updateBlock = [&](vl::LabItemView*) { ++updates; };
    auto node = vl::LabNode::make();
    node->setupWithPhoto(assetNamed("wide.jpg"), 0);
    auto settle = [&] {
        for (int i = 0; i < 50 && !item->imageView()->image(); ++i) base::MainLoop::runUntilIdle(1);
        for (int i = 0; i < 3; ++i) base::MainLoop::runUntilIdle(1);
    };
    item->configWithNode(node, true);
    item->configWithNode(node, true);   // while the first is on its way
    settle();
    ASSERT_TRUE(item->imageView()->image());
    const gfx::ImagePtr first = item->imageView()->image();
    item->configWithNode(node, true);   // once it is shown
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(item->imageView()->image(), first);
    EXPECT_EQ(updates, 2) << "a kept picture is announced as a delivered one";

    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"another photo in the same slot", [&] { node->setupWithPhoto(assetNamed("tall.jpg"), 0); }},
        {"a larger slot", [&] { item->setFrame(gfx::Rect{0, 0, 120, 80}); }},
        {"the picture replaced meanwhile", [&] { item->imageView()->setImage(nodeWithPicture(10, 10)->image()); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int before = asked;
        c.apply();
        item->configWithNode(node, true);
        settle();
        EXPECT_EQ(asked, before + 1);
        ASSERT_TRUE(item->imageView()->image());
        EXPECT_TRUE(photos::testing::near(item->imageView()->image()->pixelAt(5, 5), photos::testing::kMarker));
    }
    vl::ImageManager::sharedInstance().setThumbRequestObserver({});
}

}  // namespace
