/*
 * Runs the editing controller inside a test window and reads its state back through its accessors.
 * The usual path is to mount the controller, let the harness settle, hand over a picture with
 * startContentEditing, then tap a button or call a panel callback directly and compare the canvas,
 * panels and toggles. The harness and the controller are shared fixture state, so a test must
 * create both before it touches either. Finishing is asynchronous, which is why its result is
 * collected by running the harness repeatedly.
 */
#include "extensions/photo-edit/photo_editing_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"
#include "toolkit/app_group.h"
#include "toolkit/device_manager.h"

namespace {

namespace fs = std::filesystem;
using vl::photoedit::PhotoEditingViewController;

// Red on the left half, blue on the right.
gfx::ImagePtr fixture(int w, int h) {
    // The bitmap has no alpha channel, so the colours reach the canvas opaque. The integer
    // division puts the extra column of an odd width on the blue side: a width of 5 gives two red
    // columns and three blue.
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, x < w / 2 ? gfx::RGBA8{255, 0, 0, 255} : gfx::RGBA8{0, 0, 255, 255});
    return gfx::Image::make(bitmap);
}

// Supplies a target size and nothing more. The animation blocks are accepted but not run, so a
// test sees just what the controller does directly in viewWillTransitionToSize.
struct FixedCoordinator : ui::TransitionCoordinator {
    gfx::Size size;
    explicit FixedCoordinator(gfx::Size s) : size(s) {}
    gfx::Size targetSize() const override { return size; }
    bool animateAlongsideTransition(Block, Block) override { return true; }
};

// Members are destroyed in reverse order, so the test's own reference to the controller is dropped
// before the harness and its window go.
class PhotoEditingController : public ::testing::Test {
protected:
    // Without a separate full-size picture the placeholder serves as both, which is enough for
    // tests that don't look at export detail.
    void open(const char* device, gfx::ImagePtr placeholder, gfx::ImagePtr fullSize = nullptr) {
        harness_ = std::make_unique<host::testing::Harness>(device);
        controller_ = ui::makeController<PhotoEditingViewController>();
        harness_->window()->setRootViewController(controller_);
        // The harness must settle before the input arrives: this gives the screen its first
        // layout, during which the controller builds the canvas and tools ahead of the picture.
        harness_->runUntilIdle(5);
        auto input = std::make_shared<photos::ContentEditingInput>();
        input->fullSizeImage = fullSize ? fullSize : placeholder;
        controller_->startContentEditing(input, placeholder);
        harness_->runUntilIdle(10);
    }
    void shoot(const std::string& name) {
        const fs::path dir = fs::path(VL_TEST_OUTPUT_DIR) / "pictures";
        fs::create_directories(dir);
        // A failed assertion here returns from shoot alone; the calling test is marked as failed
        // but carries on with its next step.
        ASSERT_TRUE(harness_->snapshotToPNG((dir / name).string()).ok());
    }
    // Returns what the completion delivered, where null means that finishing failed. The separate
    // flag tells a completion with null from one that did not arrive, because both leave the
    // result null.
    std::shared_ptr<photos::ContentEditingOutput> finish() {
        std::shared_ptr<photos::ContentEditingOutput> result;
        bool called = false;
        controller_->finishContentEditing([&](std::shared_ptr<photos::ContentEditingOutput> output) {
            // The export works on a global queue, so the locals are written from the main queue,
            // the same one the loop below runs. Writing them straight from the completion could
            // race with the loop's reading of the flag.
            base::DispatchQueue::main().async([&, output] {
                result = output;
                called = true;
            });
        });
        for (int i = 0; i < 20 && !called; ++i) harness_->runUntilIdle(30);
        EXPECT_TRUE(called);
        return result;
    }
    // Both bounds are exclusive: (100, 1000) accepts ids 101 to 999 and (0, 11) accepts 1 to 10.
    // Callers get the result of copiedModel() instead of the catalogue entry, since one test
    // overwrites the id it receives.
    vl::DeviceModelPtr deviceWithMidAbove(std::int64_t low, std::int64_t high) {
        for (const auto& model : vl::DeviceManager::sharedInstance().modelArray)
            if (model->mId > low && model->mId < high) return model->copiedModel();
        return nullptr;
    }

    std::unique_ptr<host::testing::Harness> harness_;
    std::shared_ptr<PhotoEditingViewController> controller_;
};

TEST_F(PhotoEditingController, EachToolShowsItsOnePanelAndTheTogglesByTheTable) {
    for (const char* device : {"phone-390", "tablet-1024"}) {
        SCOPED_TRACE(device);
        open(device, fixture(800, 600));
        auto& c = *controller_;
        ASSERT_TRUE(c.photoPhoneView());
        EXPECT_TRUE(c.phoneButton()->isSelected());
        EXPECT_FALSE(c.devicePickerView()->isHidden());
        shoot(std::string("editor_start_") + device + ".png");
        struct Case {
            const char* tool;
            std::shared_ptr<ui::Button> button;
            ui::View* panel;
            bool blurControl;
        };
        // The device tool is already selected at the start, so it comes last; tapping it after the
        // others proves that the controller can switch back to it.
        const Case cases[] = {
            {"background", c.backgroundButton(), c.canvasSettingView().get(), true},
            {"ratio", c.ratioButton(), c.ratioSettingView().get(), false},
            {"scale", c.scaleButton(), c.scaleSliderView().get(), false},
            {"device", c.phoneButton(), c.devicePickerView().get(), false},
        };
        for (const auto& t : cases) {
            SCOPED_TRACE(t.tool);
            harness_->tap(*t.button);
            harness_->runUntilIdle(5);
            // Checking all four panels after each tap catches both a panel that fails to appear
            // and an earlier one that was left showing.
            for (ui::View* panel : {static_cast<ui::View*>(c.devicePickerView().get()), static_cast<ui::View*>(c.canvasSettingView().get()),
                                    static_cast<ui::View*>(c.ratioSettingView().get()), static_cast<ui::View*>(c.scaleSliderView().get())})
                EXPECT_EQ(panel->isHidden(), panel != t.panel);
            for (const auto& b : {std::shared_ptr<ui::Button>(c.phoneButton()), c.backgroundButton(), c.ratioButton(), c.scaleButton()})
                EXPECT_EQ(b->isSelected(), b == t.button);
            EXPECT_TRUE(t.button->isEnabled());
            EXPECT_EQ(c.blurImgView()->isHidden(), !t.blurControl);
            const auto& d = c.photoPhoneView()->device();
            const bool deviceTool = t.panel == c.devicePickerView().get();
            // With the device tool open the toggle needs a device whose id is above 10, so 10
            // hides it and 11 shows it. A canvas without a device counts as hidden too.
            EXPECT_EQ(c.orientationButton()->isHidden(), !(deviceTool && d && d->mId > 10));
            shoot(std::string("editor_") + t.tool + "_" + device + ".png");
        }
    }
}

TEST_F(PhotoEditingController, AutoDevicePickAndTheSliderFollowTheirRules) {
    open("phone-390", fixture(900, 300));
    auto& c = *controller_;
    // Until a device is picked the device is drawn at 0.75 while the slider shows 0.8.
    EXPECT_DOUBLE_EQ(c.photoPhoneView()->contentRatio, 0.75);
    // The expected value is 0.8f widened to double, about 0.80000001. The plain literal 0.8 lies
    // further away than this comparison tolerates.
    EXPECT_DOUBLE_EQ(c.scaleSliderView()->value(), double(0.8f));
    // "Auto" takes the picture's own ratio and puts its text on the button.
    c.ratioPicked(0, -1);
    // The fixture is 900 by 300, so its own ratio is 900 / 300 = 3.
    EXPECT_DOUBLE_EQ(c.photoPhoneView()->ratio(), 3.0);
    EXPECT_EQ(c.ratioButton()->title(ui::ControlState::Normal).value_or(""), "Auto");
    c.ratioPicked(4, 1.0);
    EXPECT_EQ(c.ratioButton()->title(ui::ControlState::Normal).value_or(""), "1:1");

    // A colour pick, then a device pick: the blur comes back, the check stays off.
    c.colorPicked({gfx::Color::p3(255, 0, 0)}, 3);
    EXPECT_FALSE(c.photoPhoneView()->showBlurBg());
    EXPECT_FALSE(c.blurButton()->isSelected());
    // The catalogue has no id between 11 and 99: a phone given one.
    auto middle = deviceWithMidAbove(100, 1000);
    ASSERT_TRUE(middle);
    // An id of 50 lies between the two limits for the orientation toggle: it is below the 100 that
    // a device pick asks for, but above the 10 that the device tool asks for.
    middle->mId = 50;
    c.devicePicked(middle);
    EXPECT_TRUE(c.photoPhoneView()->showBlurBg());
    EXPECT_FALSE(c.blurButton()->isSelected());
    EXPECT_DOUBLE_EQ(c.photoPhoneView()->contentRatio, double(0.8f));
    EXPECT_DOUBLE_EQ(c.scaleSliderView()->value(), double(0.8f));
    // Right after the pick an id below 100 hides the toggle; the device tool shows it again.
    EXPECT_TRUE(c.orientationButton()->isHidden());
    c.phoneAction();
    EXPECT_FALSE(c.orientationButton()->isHidden());
    // The slider moves the device.
    c.scaleChanged(1.5);
    EXPECT_DOUBLE_EQ(c.photoPhoneView()->contentRatio, 1.5);
    // An id of 100 or more offers the toggle at once; one of 10 or below draws at 1, no toggle.
    c.devicePicked(deviceWithMidAbove(100, 1000));
    EXPECT_FALSE(c.orientationButton()->isHidden());
    auto small = deviceWithMidAbove(0, 11);
    ASSERT_TRUE(small);
    c.devicePicked(small);
    // A device with an id of 10 or below resets the slider to 1, replacing the 1.5 set earlier as
    // well as the 0.8 that the larger id brought.
    EXPECT_DOUBLE_EQ(c.scaleSliderView()->value(), 1.0);
    EXPECT_TRUE(c.orientationButton()->isHidden());
    c.phoneAction();
    EXPECT_TRUE(c.orientationButton()->isHidden());
}

TEST_F(PhotoEditingController, TheOrientationToggleTurnsTheCanvasCopyNotTheCatalogue) {
    open("phone-390", fixture(800, 600));
    auto& c = *controller_;
    const auto& catalogue = vl::DeviceManager::sharedInstance().modelArray;
    ASSERT_FALSE(catalogue.empty());
    // Kept as a plain bool because the catalogue is a reference to the shared array; a reference
    // to the entry would follow any change and the comparison below could not fail.
    const bool before = catalogue.front()->landscape;
    c.orientationAction();
    EXPECT_TRUE(c.orientationButton()->isSelected());
    EXPECT_TRUE(c.photoPhoneView()->device()->landscape);
    EXPECT_EQ(catalogue.front()->landscape, before);
    // A copy of the crop, taken while the device is turned. The second toggle must produce a
    // different width ratio, which shows that the crop is worked out again and not just the flag
    // flipped.
    const auto turned = c.photoPhoneView()->crop();
    c.orientationAction();
    EXPECT_FALSE(c.photoPhoneView()->device()->landscape);
    EXPECT_NE(c.photoPhoneView()->crop().widthRatio, turned.widthRatio);
}

TEST_F(PhotoEditingController, ASmallSizeChangeBlocksLayoutUntilALargeOne) {
    open("phone-390", fixture(800, 600));
    auto& c = *controller_;
    const gfx::Size size = c.view()->bounds().size;
    // 0.9 pt is within the 1 pt tolerance and blocks layout; the 2 pt change further down exceeds
    // it and lifts the block.
    FixedCoordinator small({size.width + 0.9, size.height});
    c.viewWillTransitionToSize(small.size, small);
    EXPECT_TRUE(c.forbidLayoutSubviews());
    const gfx::Rect before = c.photoPhoneView()->frame();
    c.ratioPicked(4, 1.0);  // changes the canvas; a blocked layout pass must not move it back
    const gfx::Rect refitted = c.photoPhoneView()->frame();
    c.viewDidLayoutSubviews();
    EXPECT_EQ(c.photoPhoneView()->frame(), refitted);
    // Guards the check above: had the ratio pick left the frame alone, an unblocked layout pass
    // could go unnoticed.
    EXPECT_NE(refitted, before);
    FixedCoordinator large({size.width + 2, size.height});
    c.viewWillTransitionToSize(large.size, large);
    EXPECT_FALSE(c.forbidLayoutSubviews());
    // The stored screen width is the target width with its fraction cut off, taken from the
    // coordinator's size and not from the view's present bounds.
    EXPECT_DOUBLE_EQ(c.screenWidth(), std::trunc(size.width + 2));
}

TEST_F(PhotoEditingController, DeclinesAdjustmentsAsksNothingAndFinishesFromTheFullSizePicture) {
    // The placeholder is a quarter of the full-size picture; the export's picture area must carry
    // the full-size detail: a one-pixel green line that the placeholder cannot hold.
    auto full = gfx::Bitmap::create(1600, 1200, gfx::AlphaInfo::NoneSkipLast);
    // The stripes are two pixels wide and repeat every four. Shrinking 1600 to 400 makes each
    // placeholder pixel cover one whole repeat, so the pattern can't survive there. The colours
    // differ by 200 in green, the channel measured later.
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            full->setPixel(x, y, (x / 2) % 2 == 0 ? gfx::RGBA8{0, 200, 0, 255} : gfx::RGBA8{200, 0, 200, 255});
    auto fullImage = gfx::Image::make(full);
    auto placeholder = gfx::Image::make(gfx::resize(*full, 400, 300));
    open("phone-390", placeholder, fullImage);
    auto& c = *controller_;
    EXPECT_FALSE(c.canHandleAdjustmentData({"app.vistaloom", "3.1.0", {1, 2, 3}}));
    EXPECT_FALSE(c.shouldShowCancelConfirmation());
    c.cancelContentEditing();

    auto output = finish();
    ASSERT_TRUE(output);
    auto bytes = base::files::readFile(output->renderedContentURL());
    ASSERT_TRUE(bytes.ok());
    ASSERT_TRUE(output->adjustmentData);
    EXPECT_EQ(output->adjustmentData->formatIdentifier, vl::kAppBundleIdentifier);
    EXPECT_EQ(output->adjustmentData->formatVersion, "3.1.0");
    // The adjustment data must be byte for byte the file that was written, not a second encoding
    // of the same picture.
    EXPECT_EQ(output->adjustmentData->data, *bytes);
    auto decoded = gfx::decodeImage(*bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->format, gfx::ImageFormat::JPEG);
    EXPECT_EQ(decoded->image->pixelSize(), gfx::Size(3024, 2267));
    // Along the canvas's middle row, the picture alternates every few pixels (the full-size
    // stripes scaled down once); an upscaled placeholder would be a flat blend.
    int changes = 0;
    auto previous = decoded->image->pixelAt(1300, 1133);
    // Each pixel is compared with its left neighbour, so a slow gradient adds nothing however far
    // it runs: steps of 5 stay under 60, while a stripe edge passes it. More than 40 such jumps
    // are needed over 400 columns.
    for (int x = 1300; x < 1700; ++x) {
        const auto p = decoded->image->pixelAt(x, 1133);
        if (std::abs(int(p.g) - int(previous.g)) > 60) ++changes;
        previous = p;
    }
    EXPECT_GT(changes, 40);
    const fs::path dir = fs::path(VL_TEST_OUTPUT_DIR) / "pictures";
    fs::create_directories(dir);
    // Overwriting lets the test run again in the same output directory, where copy_file would
    // otherwise fail on the existing picture.
    fs::copy_file(output->renderedContentURL(), dir / "editor_finished.jpg", fs::copy_options::overwrite_existing);
}

// The canvas and the tools are made while the picture is still coming, but the screen shows the
// spinner alone until it comes; the picture then puts them on the screen below nothing else, and no
// picture lets go of them.
TEST_F(PhotoEditingController, UntilThePictureComesOnlyTheSpinnerIsOnTheScreen) {
    for (const bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "picture" : "no picture");
        harness_ = std::make_unique<host::testing::Harness>("phone-390");
        controller_ = ui::makeController<PhotoEditingViewController>();
        harness_->window()->setRootViewController(controller_);
        harness_->runUntilIdle(5);
        auto& c = *controller_;
        // Asserted and not merely expected, because the next line indexes the first subview.
        ASSERT_EQ(c.view()->subviews().size(), 1u);
        EXPECT_EQ(c.view()->subviews()[0], c.loadingView());
        // This text belongs to the ratio tool, so its absence shows that the tools built ahead
        // have not reached the window.
        EXPECT_FALSE(harness_->findText("4:3"));
        auto input = std::make_shared<photos::ContentEditingInput>();
        input->fullSizeImage = withPicture ? fixture(800, 600) : nullptr;
        c.startContentEditing(input, input->fullSizeImage);
        harness_->runUntilIdle(10);
        if (!withPicture) {
            EXPECT_FALSE(c.photoPhoneView());
            EXPECT_FALSE(c.bottomContainerView());
            EXPECT_EQ(c.view()->subviews().size(), 1u);
            // The completion must still be called without a picture; finish() checks that itself,
            // and the null result is the failure expected here.
            EXPECT_FALSE(finish());
            continue;
        }
        ASSERT_TRUE(c.photoPhoneView() && c.bottomContainerView());
        // Subview order matters: the spinner stays first, with the canvas and then the tool area
        // added after it.
        const std::vector<ui::ViewPtr> shown{c.loadingView(), c.photoPhoneView(), c.bottomContainerView()};
        EXPECT_EQ(c.view()->subviews(), shown);
        EXPECT_TRUE(harness_->findText("4:3"));
        EXPECT_DOUBLE_EQ(c.bottomContainerView()->frame().maxY(), c.view()->bounds().height());
    }
}

TEST_F(PhotoEditingController, WithoutAPictureFinishingFails) {
    harness_ = std::make_unique<host::testing::Harness>("phone-390");
    controller_ = ui::makeController<PhotoEditingViewController>();
    harness_->window()->setRootViewController(controller_);
    // The null picture arrives before the harness has been run, unlike in the test above, so this
    // covers the order in which the input beats the settling of the screen. Running afterwards
    // must not build the canvas late.
    controller_->startContentEditing(std::make_shared<photos::ContentEditingInput>(), nullptr);
    harness_->runUntilIdle(5);
    EXPECT_FALSE(controller_->photoPhoneView());
    EXPECT_FALSE(controller_->bottomContainerView());
    EXPECT_FALSE(finish());
}

}  // namespace
