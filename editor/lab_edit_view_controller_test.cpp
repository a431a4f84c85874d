// The slot re-framing screen on a real window: frame sizes by profile and for "Auto", the pan
// pull-back, the pinch limits, picking a new photo, Done's crop write-back, and Back. Pictures
// before and after a pinch: reframe_before_pinch.png, reframe_after_pinch.png (build folder).
#include "editor/lab_edit_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/p_icon_button.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"

namespace {

using host::testing::Harness;
using vl::LabEditViewController;

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// A picture of four coloured quarters, to see which part the frame shows.
gfx::ImagePtr quarters(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->setPixel(x, y, x < w / 2 ? (y < h / 2 ? gfx::RGBA8{220, 30, 30, 255} : gfx::RGBA8{30, 200, 30, 255})
                                        : (y < h / 2 ? gfx::RGBA8{30, 30, 220, 255} : gfx::RGBA8{230, 200, 20, 255}));
    return gfx::Image::make(b);
}

class Reframe : public ::testing::Test {
protected:
    void SetUp() override { vl::WindowManager::sharedInstance().resetForTesting(); }
    void TearDown() override { vl::WindowManager::sharedInstance().resetForTesting(); }

    std::shared_ptr<LabEditViewController> push(Harness& h, const vl::LabNodePtr& node) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto screen = ui::makeController<LabEditViewController>();
        screen->setLabNode(node);
        screen->editBlock = [this](const vl::LabNodePtr&) { ++edits_; };
        nav_->pushViewController(screen, false);
        h.runUntilIdle();
        return screen;
    }

    static vl::LabNodePtr slot(double ratio, gfx::ImagePtr image) {
        auto node = std::make_shared<vl::LabNode>();
        if (image) node->setupWithPhoto(vl::PhotoItem{image}, ratio);
        else node->reloadWithTargetRatio(ratio);
        return node;
    }

    std::shared_ptr<vl::BaseNavigationController> nav_;
    int edits_ = 0;
};

TEST_F(Reframe, FrameSizesOnThePhonesAndTheTablet) {
    struct Case { const char* device; double ratio; double w; double h; };
    const Case cases[] = {
        {"phone-390", 1, 390, 390},
        {"phone-390", 9.0 / 16, 390, 390 * 16 / 9.0},
        {"phone-390", 1 / 2.35, 844 / 2.35, 844},
        {"phone-375", 1, 375, 375},
        {"phone-375", 1 / 2.35, 667 / 2.35, 667},
        {"tablet-1024", 1, 1024, 1024},
        {"tablet-1024", 9.0 / 16, 1366 * 9 / 16.0, 1366},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.ratio));
        Harness h(c.device);
        auto s = push(h, slot(c.ratio, solid(400, 300, {90, 90, 200, 255})));
        const gfx::Size size = s->containerView()->bounds().size;
        EXPECT_NEAR(size.width, c.w, 0.05);
        EXPECT_NEAR(size.height, c.h, 0.05);
        // The frame sits in the middle of the view, the photo covers it.
        EXPECT_NEAR(s->containerView()->center().y, vl::frame::height(s->view()) / 2, 0.01);
        const gfx::Rect photo = s->srcImageView()->frame();
        EXPECT_LE(photo.x(), 0.01);
        EXPECT_GE(photo.maxX(), size.width - 0.01);
    }
}

TEST_F(Reframe, AutoFramesAtThePhotosOwnRatioAndDoneStaysFinite) {
    Harness h("phone-390");
    auto node = slot(0, solid(300, 200, {200, 60, 60, 255}));
    auto s = push(h, node);
    EXPECT_NEAR(s->containerView()->bounds().width(), 390, 0.01);
    EXPECT_NEAR(s->containerView()->bounds().height(), 260, 0.01);
    s->doneAction();
    h.runUntilIdle();
    EXPECT_EQ(edits_, 1);
    for (double v : {node->xRatio, node->yRatio, node->widthRatio, node->heightRatio}) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(node->targetRatio, 1.5, 1e-9);
    EXPECT_NEAR(node->widthRatio, 1, 1e-9);

    // A slot without a photo: a square frame, and a finite crop.
    auto empty = std::make_shared<vl::LabNode>();
    auto e = push(h, empty);
    EXPECT_NEAR(e->containerView()->bounds().height(), 390, 0.01);
    e->doneAction();
    for (double v : {empty->xRatio, empty->yRatio, empty->widthRatio, empty->heightRatio}) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Reframe, DragPullsBackAndPinchStaysBetweenTheFrameAndTenTimesIt) {
    Harness h("phone-390");
    auto node = slot(1, quarters(400, 300));
    auto s = push(h, node);
    ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/reframe_before_pinch.png").ok());
    auto& photo = *s->srcImageView();
    const gfx::Size frameSize = s->containerView()->bounds().size;
    EXPECT_NEAR(photo.frame().height(), 390, 0.01);   // the 4:3 photo covers the square frame by its height
    const double x0 = photo.frame().x();

    // A drag to the right that leaves no gap is not pulled back.
    const gfx::Point c = Harness::centerOf(*s->containerView());
    h.drag(c, {c.x + 20, c.y});
    h.advance(0.4);
    EXPECT_GT(photo.frame().x(), x0 + 5);
    EXPECT_LT(photo.frame().x(), 0);
    // One that leaves a gap at the left is pulled back to the frame's edge.
    h.drag(c, {c.x + 150, c.y});
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_NEAR(photo.frame().x(), 0, 0.01);

    // Pinching smaller stops when the photo is as high as the frame.
    h.pinch(c, 0.4);
    h.advance(0.4);
    EXPECT_NEAR(photo.frame().height(), frameSize.height, 0.5);
    // Pinching larger stops at ten times the frame's longer side.
    for (int i = 0; i < 6; ++i) {
        h.pinch(c, 3);
        h.advance(0.4);
    }
    h.runUntilIdle();
    const double longer = std::max(photo.frame().width(), photo.frame().height());
    EXPECT_GT(longer, 5 * frameSize.width);
    EXPECT_LE(longer, LabEditViewController::kMaxPinchFactor * frameSize.width + 0.5);
    ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/reframe_after_pinch.png").ok());

    // Done: the settled photo covers the frame; the crop lies inside the photo.
    s->doneAction();
    h.runUntilIdle();
    EXPECT_EQ(edits_, 1);
    EXPECT_LE(node->xRatio, 1e-9);
    EXPECT_LE(node->yRatio, 1e-9);
    EXPECT_LE(node->widthRatio, 1 + 1e-9);
    EXPECT_LE(node->heightRatio, 1 + 1e-9);
    EXPECT_LT(node->widthRatio, 0.2);
    EXPECT_NEAR(node->widthRatio / node->heightRatio, 300.0 / 400.0, 1e-6);   // the frame's shape in the photo
}

TEST_F(Reframe, BackLeavesTheSlotAndDoneTakesAPickedPicture) {
    Harness h("phone-390");
    auto first = quarters(400, 300);
    auto node = slot(1, first);
    const double x = node->xRatio, w = node->widthRatio;
    {
        auto s = push(h, node);
        const gfx::Point c = Harness::centerOf(*s->containerView());
        h.pinch(c, 2);
        h.advance(0.4);
        s->didPickPhoto(vl::MediaItem::ofImage(solid(100, 200, {10, 10, 10, 255})));
        s->backAction();
        h.runUntilIdle();
    }
    EXPECT_EQ(node->image(), first);
    EXPECT_EQ(node->xRatio, x);
    EXPECT_EQ(node->widthRatio, w);
    EXPECT_EQ(edits_, 0);

    // Done on an unmoved photo writes back the crop it had (its window has the slot's ratio).
    auto s = push(h, node);
    auto picked = solid(100, 200, {10, 10, 10, 255});
    s->didPickPhoto(vl::MediaItem::ofImage(picked));
    EXPECT_EQ(s->srcImageView()->image(), picked);   // shown at once
    s->doneAction();
    h.runUntilIdle();
    EXPECT_EQ(node->image(), picked);
    EXPECT_FALSE(node->asset());
    EXPECT_NEAR(node->widthRatio, 1, 1e-9);           // the 1:2 picture in a square frame: its whole width
    EXPECT_NEAR(node->heightRatio, 0.5, 1e-9);
    EXPECT_NEAR(node->yRatio, -0.25, 1e-9);           // centred
    EXPECT_EQ(edits_, 1);
}

}  // namespace

namespace {

TEST_F(Reframe, ThePickerSheetRisesAndLowers) {
    Harness h("phone-390");
    auto s = push(h, slot(1, quarters(400, 300)));
    const double W = vl::frame::width(s->view()), H = vl::frame::height(s->view()), g = 0.6 * H;
    s->albumAction();
    ASSERT_TRUE(s->photoSheetView());
    ASSERT_TRUE(s->photoPickerView());
    EXPECT_FALSE(s->albumButton()->isEnabled());
    h.advance(0.6);
    EXPECT_TRUE(s->albumButton()->isEnabled());
    EXPECT_NEAR(s->photoSheetView()->center().y, H - g / 2, 0.5);
    EXPECT_NEAR(s->photoSheetView()->bounds().width(), s->minWidth - 20, 0.01);
    EXPECT_NEAR(s->containerView()->center().y, (H - g) / 2, 0.5);
    EXPECT_NEAR(s->containerView()->center().x, W / 2, 0.01);
    s->closePicker();
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(s->photoSheetView());
    EXPECT_FALSE(s->photoPickerView());
    EXPECT_NEAR(s->containerView()->center().y, H / 2, 0.5);
}

}  // namespace
