// The three capture screens on real windows with the moving test cameras on the driven clock: the
// crop, the countdown and its moments, the sequence's strip and shapes, the dual arrangements, the
// inset's clamp, reviews, failing cameras, refused access and the hand-off of the very list.
// Writes "dual-shot*.png", "take-four*.png" and "take-pano*.png" under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "capture/camera_support.h"
#include "capture/capture_registration.h"
#include "capture/dual_shot_view_controller.h"
#include "capture/take_four_view_controller.h"
#include "capture/take_mode_view_controller.h"
#include "capture/take_pano_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/p_icon_button.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/host/harness.h"
#include "platform/media/capture.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/image_cell.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

using host::testing::Harness;

void expectRect(const gfx::Rect& r, const gfx::Rect& e) {
    EXPECT_NEAR(r.x(), e.x(), 0.01);
    EXPECT_NEAR(r.y(), e.y(), 0.01);
    EXPECT_NEAR(r.width(), e.width(), 0.01);
    EXPECT_NEAR(r.height(), e.height(), 0.01);
}

class CaptureScreens : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-capture-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_ / "home");
        cameras("test", "test");
        base::log::setSink([this](base::log::Level level, std::string_view text) {
            if (level == base::log::Level::Warning) warnings_.emplace_back(text);
        });
    }
    void TearDown() override {
        base::log::setSink(nullptr);
        // What the screens warned about explains most failures here (a shot refused, a camera
        // that did not start); it is kept quiet while the test passes.
        if (HasFailure())
            for (const auto& w : warnings_) std::fprintf(stderr, "warning during the test: %s\n", w.c_str());
        CaptureHandOff::registerShotEditor(nullptr);
        media::setCameraSourceOptions(std::nullopt, std::nullopt);
        media::CaptureDevice::resetDiscovery();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static void cameras(std::optional<std::string> back, std::optional<std::string> front) {
        media::setCameraSourceOptions(std::move(back), std::move(front));
        media::CaptureDevice::setProfilePositions(true, true);
        media::CaptureDevice::resetDiscovery();
    }
    // Shows the screen on top of a stack and lets its camera start.
    template <class T>
    std::shared_ptr<T> open(Harness& h, std::shared_ptr<T> screen) {
        nav_ = ui::makeController<BaseNavigationController>(ui::makeController<BaseViewController>());
        h.window()->setRootViewController(nav_);
        settle(h);
        nav_->pushViewController(screen, false);
        settle(h);
        return screen;
    }
    // Lets the pool's work (session starts, photos) and the main queue finish, without moving the
    // clock further than asked.
    static void settle(Harness& h, double seconds = 0) {
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            h.advance(std::min(0.05, seconds - t));
            h.runUntilIdle(0);
        }
        h.runUntilIdle(0);
        h.runUntilIdle(0);
    }
    static std::string png(const std::string& name) { return (fs::path(VL_BUILD_ROOT) / name).string(); }
    fs::path root_;
    std::shared_ptr<BaseNavigationController> nav_;
    std::vector<std::string> warnings_;
};

TEST(CaptureCrop, CentredRectangleForTheShotShape) {
    struct Case {
        const char* name;
        double w, h;
        float r;
        gfx::Rect expected;
    };
    const Case cases[] = {
        {"portrait 2160 x 3840 to a square from y = 840", 2160, 3840, 1, {0, 840, 2160, 2160}},
        {"portrait 3024 x 4032 from y = 504", 3024, 4032, 1, {0, 504, 3024, 3024}},
        {"landscape 4032 x 3024 from x = 504", 4032, 3024, 1, {504, 0, 3024, 3024}},
        {"already square", 500, 500, 1, {0, 0, 500, 500}},
        {"wider than 3:4 loses the sides", 1920, 1080, 0.75f, {555, 0, 810, 1080}},
        {"taller than 3:4 loses top and bottom", 300, 500, 0.75f, {0, 50, 300, 400}},
        {"exactly 3:4 keeps everything", 300, 400, 0.75f, {0, 0, 300, 400}},
        {"fractional sizes are truncated first", 300.9, 400.7, 0.75f, {0, 0, 300, 400}},
        {"nothing to cut", 0, 400, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(centredCropRect(c.w, c.h, c.r), c.expected);
    }
}

// ---- Sessions ----------------------------------------------------------------------------------------

// Stops and starts asked in quick turns end as the last one asked: a stop asked just before a start
// (as between two countdown shots) never lands after it and leaves the camera off, and a start
// asked just before a stop does not start the camera after it.
TEST_F(CaptureScreens, SessionStartsAndStopsEndAsTheLastOneAsked) {
    Harness h("phone-390");
    auto session = std::make_shared<media::CaptureSession>();
    auto input = media::CaptureDeviceInput::deviceInputWithDevice(media::CaptureDevice::defaultDevice(media::CaptureDevicePosition::Back));
    ASSERT_TRUE(input.ok());
    ASSERT_TRUE(session->canAddInput(**input));
    session->addInput(*input);
    std::vector<CameraStatus> reports;
    auto report = [&](CameraStatus status) { reports.push_back(status); };
    startCameraSession(session, report);
    settle(h);
    ASSERT_TRUE(session->isRunning());
    constexpr int kTurns = 100;
    for (int i = 0; i < kTurns; ++i) {
        SCOPED_TRACE("turn " + std::to_string(i));
        stopCameraSession(session);
        startCameraSession(session, report);
        settle(h);
        ASSERT_TRUE(session->isRunning());
        startCameraSession(session, report);
        stopCameraSession(session);
        settle(h);
        ASSERT_FALSE(session->isRunning());
        startCameraSession(session, report);
        settle(h);
    }
    // Every start that was not overtaken reported; an overtaken one that had begun may have too.
    EXPECT_GE(reports.size(), std::size_t(1 + 2 * kTurns));
    EXPECT_EQ(std::count(reports.begin(), reports.end(), CameraStatus::Running), std::ptrdiff_t(reports.size()));
}

// ---- Four-shot countdown ----------------------------------------------------------------------------

TEST_F(CaptureScreens, FourShotCountdownMomentsRetakeAndHandOff) {
    Harness h("phone-390");
    PickedMediaListPtr handed;
    long handedType = 0;
    CaptureHandOff::registerShotEditor([&](long shotType, const PickedMediaListPtr& images, double) {
        handed = images;
        handedType = shotType;
        return ui::makeController<BaseViewController>();
    });
    auto c = open(h, ui::makeController<TakeFourViewController>());
    ASSERT_TRUE(c->session()->isRunning());
    EXPECT_TRUE(c->statusView()->isHidden());
    EXPECT_NEAR(c->contentView()->bounds().width(), 72, 1e-9);

    // The first shot at the tap, no countdown.
    h.tap(*c->takeButton());
    settle(h);
    ASSERT_EQ(c->imageArray()->count(), 1u);
    EXPECT_EQ(c->index(), 1);
    EXPECT_EQ(c->imageArray()->at(0).image->pixelSize().width, c->imageArray()->at(0).image->pixelSize().height);
    // The label fades in (still "5"), then counts 2, 1, 0, and the shot comes with the 0.
    EXPECT_EQ(c->countdownLabel()->text(), "5");
    settle(h, 0.25);
    EXPECT_TRUE(c->timerRunning());
    EXPECT_EQ(c->countdownLabel()->text(), "2");
    settle(h, 1);
    EXPECT_EQ(c->countdownLabel()->text(), "1");
    EXPECT_EQ(c->imageArray()->count(), 1u);
    settle(h, 1);
    EXPECT_EQ(c->imageArray()->count(), 2u);
    // The other two, each 0.2 s of fade and two seconds of countdown apart.
    settle(h, 2.3);
    EXPECT_EQ(c->imageArray()->count(), 3u);
    settle(h, 2.3);
    ASSERT_EQ(c->imageArray()->count(), 4u);
    settle(h, 0.4);
    // Complete: the block fills minWidth with 8 pt gaps, Retake and Next show, the preview goes.
    const double s = (c->minWidth - 24) / 2;
    EXPECT_NEAR(c->contentView()->bounds().width(), c->minWidth, 1e-9);
    expectRect(c->itemViewArray()[3]->frame(), {16 + s, 16 + s, s, s});
    EXPECT_NEAR(c->previewView()->alpha(), 0, 1e-9);
    EXPECT_NEAR(c->nextButton()->alpha(), 1, 1e-9);
    ASSERT_TRUE(h.snapshotToPNG(png("take-four-complete.png")));

    h.tap(*c->nextButton());
    settle(h, 0.5);
    EXPECT_EQ(handed, c->imageArray());   // the very list
    EXPECT_EQ(handedType, 4);
    nav_->popViewControllerAnimated(false);
    settle(h, 0.1);
    EXPECT_EQ(c->imageArray()->count(), 4u);

    // Retake: a larger block of 40 pt cells, the shutter takes taps again.
    h.tap(*c->retakeButton());
    settle(h, 0.4);
    EXPECT_TRUE(c->imageArray()->empty());
    EXPECT_EQ(c->index(), 0);
    EXPECT_NEAR(c->contentView()->bounds().width(), 92, 1e-9);
    expectRect(c->itemViewArray()[1]->frame(), {48, 4, 40, 40});
    EXPECT_TRUE(c->takeButton()->isEnabled());
    h.tap(*c->takeButton());
    settle(h);
    EXPECT_EQ(c->imageArray()->count(), 1u);
}

// A countdown shot that gets no picture (the camera stopped under it) arms the same slot again.
TEST_F(CaptureScreens, FourShotFailedShotIsReArmed) {
    Harness h("phone-390");
    auto c = open(h, ui::makeController<TakeFourViewController>());
    h.tap(*c->takeButton());
    settle(h, 0.3);
    ASSERT_EQ(c->imageArray()->count(), 1u);
    c->session()->stopRunning();
    settle(h, 2.1);
    EXPECT_EQ(c->imageArray()->count(), 1u);
    EXPECT_EQ(c->index(), 1);
    ASSERT_TRUE(c->tipLabel());
    EXPECT_EQ(c->tipLabel()->text(), "No picture was taken. Try again.");
    // The slot's new countdown runs with the camera started again.
    settle(h, 2.4);
    EXPECT_EQ(c->imageArray()->count(), 2u);
    EXPECT_EQ(c->index(), 2);
}

// ---- Sequence -------------------------------------------------------------------------------------------

TEST_F(CaptureScreens, SequenceShapesStripNinthShotAndDelete) {
    Harness h("phone-390");
    auto c = open(h, ui::makeController<TakePanoViewController>());
    ASSERT_TRUE(c->session()->isRunning());
    EXPECT_TRUE(c->nextButton()->isHidden());
    const double S = c->safeTop();

    // Shapes: "3:4" puts the shutter inside the preview's bottom, "4:3" 15 pt below it.
    struct Shape { long index; double height; bool inside; double ratio; };
    const Shape shapes[] = {{2, 520, true, 0.75}, {0, 292.5, false, double(4.0f / 3.0f)}, {1, 390, false, 1}};
    for (const auto& sh : shapes) {
        SCOPED_TRACE(sh.index);
        h.tap(*c->ratioButtonArray()[std::size_t(sh.index)]);
        settle(h, 0.4);
        EXPECT_EQ(c->ratioIdx(), sh.index);
        EXPECT_DOUBLE_EQ(c->itemRatio(), sh.ratio);
        // 4:3 in single precision: 390 / 1.33333337 = 292.49999...
        expectRect(c->previewContainer()->frame(), {0, S + 44, 390, sh.height});
        const double bottom = S + 44 + 390 / c->itemRatio();
        EXPECT_NEAR(c->takeButton()->center().y, sh.inside ? bottom - 36 - 15 : bottom + 36 + 15, 1e-9);
    }
    // The chosen shape again changes nothing.
    h.tap(*c->ratioButtonArray()[1]);
    settle(h, 0.4);
    EXPECT_EQ(c->ratioIdx(), 1);
    EXPECT_TRUE(c->ratioButtonArray()[1]->isEnabled());

    for (int i = 0; i < 4; ++i) {
        h.tap(*c->takeButton());
        settle(h, 0.35);
    }
    ASSERT_EQ(c->imageArray()->count(), 4u);
    EXPECT_FALSE(c->nextButton()->isHidden());
    EXPECT_NEAR(c->collectionView()->contentInset().left, 35, 1e-9);
    ASSERT_TRUE(h.snapshotToPNG(png("take-pano-four-shots.png")));
    h.tap(*c->takeButton());
    settle(h, 0.35);
    EXPECT_NEAR(c->collectionView()->contentInset().left, 0, 1e-9);

    for (int i = 0; i < 4; ++i) {
        h.tap(*c->takeButton());
        settle(h, 0.35);
    }
    ASSERT_EQ(c->imageArray()->count(), 9u);
    EXPECT_FALSE(c->allowTake());
    EXPECT_TRUE(c->previewContainer()->isHidden());
    EXPECT_TRUE(c->takeButton()->isHidden());
    EXPECT_TRUE(c->toggleButton()->isHidden());
    EXPECT_FALSE(c->session()->isRunning());

    // Deleting a shot (the first visible cell's button) opens taking again with a running camera.
    auto cells = c->collectionView()->visibleCells();
    ASSERT_FALSE(cells.empty());
    auto cell = std::dynamic_pointer_cast<ImageCell>(cells.front());
    ASSERT_TRUE(cell);
    cell->deleteBlock(*cell);
    settle(h, 0.1);
    EXPECT_EQ(c->imageArray()->count(), 8u);
    EXPECT_TRUE(c->allowTake());
    EXPECT_FALSE(c->previewContainer()->isHidden());
    EXPECT_TRUE(c->session()->isRunning());
}

TEST_F(CaptureScreens, SequenceSwitchAndFocusThroughThePreviewMapping) {
    Harness h("phone-390");
    auto c = open(h, ui::makeController<TakePanoViewController>());
    ASSERT_TRUE(c->videoInput());
    EXPECT_EQ(c->videoInput()->device()->position(), media::CaptureDevicePosition::Back);
    settle(h, 0.1);
    // A tap at a point of the preview focuses the camera at the matching point of its own picture.
    const gfx::Point p{60, 300};
    h.tap(Harness::toScreen(*c->previewContainer(), p));
    settle(h, 0.1);
    ASSERT_TRUE(c->focusView());
    EXPECT_FALSE(c->focusView()->isHidden());
    const gfx::Point expected = c->previewLayer()->captureDevicePointOfInterestForPoint(p);
    EXPECT_NEAR(c->videoInput()->device()->focusPointOfInterest().x, expected.x, 1e-6);
    EXPECT_NEAR(c->videoInput()->device()->focusPointOfInterest().y, expected.y, 1e-6);
    EXPECT_GT(expected.x, 60.0 / 390);   // aspect fill crops a 16:9 frame's sides
    settle(h, 0.6);
    EXPECT_TRUE(c->focusView()->isHidden());

    h.tap(*c->toggleButton());
    settle(h, 0.1);
    EXPECT_EQ(c->videoInput()->device()->position(), media::CaptureDevicePosition::Front);
    EXPECT_TRUE(c->previewLayer()->isMirrored());
    EXPECT_EQ(c->session()->sessionPreset, media::SessionPreset::Hd1280x720);
    h.tap(*c->takeButton());
    settle(h, 0.35);
    ASSERT_EQ(c->imageArray()->count(), 1u);
    EXPECT_EQ(c->imageArray()->at(0).image->pixelSize(), (gfx::Size{720, 720}));
    // A mirrored front preview maps a tap on the left to the camera's right.
    const gfx::Point q{60, 200};
    h.tap(Harness::toScreen(*c->previewContainer(), q));
    settle(h, 0.1);
    EXPECT_GT(c->videoInput()->device()->focusPointOfInterest().x, 0.5);
}

// ---- Dual camera ------------------------------------------------------------------------------------------

TEST_F(CaptureScreens, DualArrangementsGeometry) {
    struct Case { long type; gfx::Size stage; gfx::Rect back, front; };
    const Case cases[] = {{1, {390, 520}, {0, 0, 390, 520}, {219, 15, 156, 208}},
                          {2, {390, 260}, {195, 0, 195, 260}, {0, 0, 195, 260}},
                          {1, {375, 500}, {0, 0, 375, 500}, {210, 15, 150, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage.width);
        const auto g = DualShotViewController::geometryFor(c.type, c.stage.width == 375 ? 375.6 : 390, 0.75);
        EXPECT_EQ(g.stage, c.stage);
        expectRect(g.back, c.back);
        expectRect(g.front, c.front);
    }
}

TEST_F(CaptureScreens, DualLiveSwitchReviewAndHandOff) {
    Harness h("phone-390");
    PickedMediaListPtr handed;
    std::vector<long> types;
    CaptureHandOff::registerShotEditor([&](long shotType, const PickedMediaListPtr& images, double ratio) {
        handed = images;
        types.push_back(shotType);
        EXPECT_DOUBLE_EQ(ratio, 0.75);
        return ui::makeController<BaseViewController>();
    });
    auto screen = ui::makeController<DualShotViewController>();
    screen->type = 2;
    auto c = open(h, screen);
    settle(h, 0.2);
    ASSERT_TRUE(c->session()->isRunning());
    EXPECT_TRUE(c->linearThumbView()->selected());
    expectRect(c->frontPreviewView()->frame(), {0, 0, 195, 260});
    ASSERT_TRUE(h.snapshotToPNG(png("dual-shot-linear-live.png")));
    // Side by side the double tap and the drag leave the halves where they are.
    h.doubleTap(*c->frontPreviewView());
    const gfx::Point mid = Harness::centerOf(*c->frontPreviewView());
    h.drag(mid, {mid.x + 80, mid.y + 40});
    settle(h, 0.4);
    expectRect(c->frontPreviewView()->frame(), {0, 0, 195, 260});

    h.tap(*c->stackThumbView()->mskButton());
    settle(h, 0.3);
    EXPECT_EQ(c->type, 1);
    EXPECT_TRUE(c->stackThumbView()->selected());
    EXPECT_FALSE(c->linearThumbView()->selected());
    expectRect(c->frontPreviewView()->frame(), {219, 15, 156, 208});
    EXPECT_NEAR(c->frontPreviewView()->layer()->cornerRadius(), 10, 1e-9);
    // Tapping the selected tile again changes nothing.
    h.tap(*c->stackThumbView()->mskButton());
    settle(h, 0.3);
    EXPECT_EQ(c->type, 1);
    ASSERT_TRUE(h.snapshotToPNG(png("dual-shot-stack-live.png")));

    // The inset stops at every edge of the stage; a double tap brings it back 15 pt in.
    const gfx::Point from = Harness::centerOf(*c->frontPreviewView());
    h.drag(from, {from.x - 600, from.y + 800}, 20);
    settle(h, 0.1);
    expectRect(c->frontPreviewView()->frame(), {0, 520 - 208, 156, 208});
    h.doubleTap(*c->frontPreviewView());
    settle(h, 0.4);
    expectRect(c->frontPreviewView()->frame(), {219, 15, 156, 208});

    // Review only once both photos are in; each is cut to 3:4.
    h.tap(*c->takeButton());
    settle(h, 0.4);
    ASSERT_TRUE(c->inReview());
    ASSERT_TRUE(c->imageArray()->at(0).isImage() && c->imageArray()->at(1).isImage());
    const gfx::Size back = c->imageArray()->at(0).image->pixelSize();
    EXPECT_NEAR(back.width / back.height, 0.75, 1e-3);
    EXPECT_FALSE(c->session()->isRunning());
    EXPECT_NEAR(c->wideImgView()->alpha(), 1, 1e-9);
    EXPECT_NEAR(c->widePreviewView()->alpha(), 0, 1e-9);
    ASSERT_TRUE(h.snapshotToPNG(png("dual-shot-review.png")));
    // Switching in review moves the photos with the previews.
    h.tap(*c->linearThumbView()->mskButton());
    settle(h, 0.3);
    expectRect(c->frontImgView()->frame(), {0, 0, 195, 260});
    h.tap(*c->nextButton());
    settle(h, 0.5);
    EXPECT_EQ(handed, c->imageArray());
    ASSERT_EQ(types, std::vector<long>{2});
    nav_->popViewControllerAnimated(false);
    settle(h, 0.2);
    EXPECT_TRUE(c->inReview());
    EXPECT_TRUE(c->session()->isRunning());   // started again on appearing, behind the review

    h.tap(*c->retakeButton());
    settle(h, 0.4);
    EXPECT_FALSE(c->inReview());
    EXPECT_FALSE(c->imageArray()->at(0).isImage());
    EXPECT_EQ(c->imageArray()->count(), 2u);
    EXPECT_TRUE(c->session()->isRunning());
    EXPECT_TRUE(c->takeButton()->isEnabled());
}

// One camera that will not open: its preview says so, the pair ends with one photo after the other
// answers, and Next stays off.
TEST_F(CaptureScreens, DualWithOneCameraMissing) {
    cameras("test", (root_ / "gone.png").string());
    Harness h("phone-390");
    PickedMediaListPtr handed;
    CaptureHandOff::registerShotEditor([&](long, const PickedMediaListPtr& images, double) {
        handed = images;
        return ui::makeController<BaseViewController>();
    });
    auto c = open(h, ui::makeController<DualShotViewController>());
    settle(h, 0.2);
    EXPECT_TRUE(c->wideStatusView()->isHidden());
    EXPECT_FALSE(c->frontStatusView()->isHidden());
    EXPECT_EQ(c->frontStatusView()->messageLabel()->text(), "No camera");
    h.tap(*c->takeButton());
    settle(h, 0.4);
    ASSERT_TRUE(c->inReview());
    EXPECT_TRUE(c->imageArray()->at(0).isImage());
    EXPECT_FALSE(c->imageArray()->at(1).isImage());
    EXPECT_FALSE(c->nextButton()->isEnabled());
    c->nextAction();
    settle(h, 0.3);
    EXPECT_FALSE(handed);
    ASSERT_TRUE(c->tipLabel());
    EXPECT_EQ(c->tipLabel()->text(), "One camera gave no picture. Retake the pair.");
}

// A refused camera: every screen says so over its preview and keeps its shutter off; Back works.
TEST_F(CaptureScreens, RefusedAccessShowsTheStatusView) {
    ASSERT_TRUE(base::UserDefaults::standard().set("VistaloomCameraAuthorization", base::Value(std::int64_t(2))).ok());
    Harness h("phone-390");
    auto four = open(h, ui::makeController<TakeFourViewController>());
    settle(h, 0.1);
    EXPECT_FALSE(four->session()->isRunning());
    EXPECT_FALSE(four->statusView()->isHidden());
    EXPECT_EQ(four->statusView()->messageLabel()->text(), "No access to the camera");
    EXPECT_FALSE(four->takeButton()->isEnabled());
    h.tap(*four->backButton());
    settle(h, 0.5);
    EXPECT_EQ(nav_->viewControllers().size(), 1u);

    auto pano = open(h, ui::makeController<TakePanoViewController>());
    settle(h, 0.1);
    EXPECT_FALSE(pano->statusView()->isHidden());
    EXPECT_FALSE(pano->takeButton()->isEnabled());
    auto dual = open(h, ui::makeController<DualShotViewController>());
    settle(h, 0.1);
    EXPECT_EQ(dual->wideStatusView()->messageLabel()->text(), "No access to the camera");
    EXPECT_FALSE(dual->takeButton()->isEnabled());
}

// Without the editor's camera templates, Next only logs a warning; the chooser opens every screen.
TEST_F(CaptureScreens, ChooserOpensTheScreensAndNextWithoutTheEditorOnlyWarns) {
    registerCaptureScreens();
    Harness h("phone-390");
    auto chooser = open(h, ui::makeController<TakeModeViewController>());
    ASSERT_TRUE(chooser->dualStackView());
    struct Case { std::shared_ptr<ShotModeView> tile; long dualType; const char* name; };
    const Case cases[] = {{chooser->dualStackView(), 1, "DualShot"},
                          {chooser->dualLinearView(), 2, "DualShot"},
                          {chooser->panoLinearView(), 0, "Pano"},
                          {chooser->fourGridView(), 0, "Four"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.tap(*c.tile->mskButton());
        settle(h, 0.6);
        ASSERT_EQ(nav_->viewControllers().size(), 3u);
        ui::ViewController* top = nav_->topViewController();
        if (auto* dual = dynamic_cast<DualShotViewController*>(top)) EXPECT_EQ(dual->type, c.dualType);
        else if (std::string(c.name) == "Pano") EXPECT_TRUE(dynamic_cast<TakePanoViewController*>(top));
        else EXPECT_TRUE(dynamic_cast<TakeFourViewController*>(top));
        nav_->popViewControllerAnimated(false);
        settle(h, 0.1);
    }
    auto pano = open(h, ui::makeController<TakePanoViewController>());
    h.tap(*pano->takeButton());
    settle(h, 0.35);
    warnings_.clear();
    h.tap(*pano->nextButton());
    settle(h, 0.3);
    EXPECT_EQ(nav_->topViewController(), pano.get());
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("camera template"), std::string::npos);
    for (long t = 1; t <= 4; ++t) TakeModeViewController::registerCaptureScreen(t, nullptr);
}

}  // namespace
}  // namespace vl
