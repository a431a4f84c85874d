// The EXIF caption mode: real JPEG files tagged with exiftool in a library, read through the
// screen into its captions, with a fake geocoder; the previews' layout on a phone and a tablet.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/custom_alert_view.h"
#include "editor/laboratory_view_controller.h"
#include "marks/exif_mode_view_controller.h"
#include "platform/base/dispatch.h"
#include "platform/geo/geocoder.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/exif_lab_view.h"

namespace {

namespace fs = std::filesystem;
using vl::ExifModeViewController;

class FakeGeocoder : public geo::Geocoder {
public:
    std::optional<geo::Placemark> answer;
    std::vector<geo::Location> asked;
    void reverseGeocodeLocation(const geo::Location& location, Completion completion) override {
        asked.push_back(location);
        std::vector<geo::Placemark> marks;
        if (answer) marks.push_back(*answer);
        base::DispatchQueue::main().async([completion, marks] { completion(marks, marks.empty() ? "none" : ""); });
    }
};

fs::path pictureDir() {
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output";
    fs::create_directories(dir);
    return dir;
}

class ExifMode : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::WindowManager::sharedInstance().resetForTesting();
        geocoder = std::make_shared<FakeGeocoder>();
        geo::Geocoder::setShared(geocoder);
    }
    void TearDown() override {
        if (auto alert = vl::CustomAlertView::currentAlertView()) alert->dismissWithAnimation(false);
        screen.reset();
        harness.reset();
        ExifModeViewController::setEditHandler(nullptr);
        geo::Geocoder::setShared(nullptr);
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // A 400 x 300 JPEG with the given exiftool arguments.
    void photo(const std::string& name, const std::string& tags) {
        auto b = gfx::Bitmap::create(400, 300, gfx::AlphaInfo::NoneSkipFirst);
        b->fill({40, 120, 200, 255});
        const fs::path file = root / name;
        ASSERT_TRUE(gfx::writeImageFile(file.string(), *gfx::Image::make(b), gfx::ImageFileType::JPEG, 0.9, nullptr).ok());
        if (!tags.empty())
            photos::testing::runCommand("exiftool -q -overwrite_original " + tags + " '" + file.string() + "'");
    }
    ExifModeViewController& open(const char* profile = "phone-390") {
        screen.reset();
        harness.reset();
        harness = std::make_unique<host::testing::Harness>(profile);
        vl::WindowManager::sharedInstance().window = harness->window();
        screen = ui::makeController<ExifModeViewController>();
        harness->window()->setRootViewController(ui::makeController<vl::BaseNavigationController>(screen));
        harness->runUntilIdle();
        harness->advance(1);
        return *screen;
    }
    // Picks one photo in the sheet and closes it; waits for the reading.
    void pick(const std::string& name) {
        if (!screen->photoPickerView) screen->pickPhotoAction();
        screen->pickerSelected({vl::MediaItem::ofAsset(assetNamed(name))});
        const long before = screen->shotReadings;
        screen->pickerClosed();
        for (int i = 0; i < 100 && screen->shotReadings == before; ++i) {
            harness->advance(0.1);
            harness->runUntilIdle();
        }
        ASSERT_GT(screen->shotReadings, before);
    }
    void snapshot(const char* name) { ASSERT_TRUE(harness->snapshotToPNG((pictureDir() / name).string()).ok()); }

    std::shared_ptr<FakeGeocoder> geocoder;
    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<ExifModeViewController> screen;
};

TEST_F(ExifMode, ExposuresModelAndTheSignedPlaceOfEachPhoto) {
    const std::string base = "-Model='Camera X (Pro)' -FNumber=1.8 -FocalLengthIn35mmFormat=26 -ISO=100 ";
    photo("short.jpg", base + "-ExposureTime=0.008 -GPSLatitude=33.87 -GPSLatitudeRef=S -GPSLongitude=151.21 -GPSLongitudeRef=E");
    photo("long.jpg", base + "-ExposureTime=2 -GPSLatitude=40.71 -GPSLatitudeRef=N -GPSLongitude=74.0 -GPSLongitudeRef=W");
    photo("third.jpg", base + "-ExposureTime=0.3");
    photo("zero.jpg", base + "-ExposureTime=0");
    photo("nofnumber.jpg", "-Model=Plain -ExposureTime=0.01");
    openLibrary();
    auto& s = open();
    // The picker opens on appearing while no photo is chosen.
    ASSERT_TRUE(s.photoPickerView);
    EXPECT_TRUE(s.photoPickerView->core().forExif);

    geocoder->answer = geo::Placemark{"Australia", "AU", "New South Wales", "Sydney", ""};
    pick("short.jpg");
    ASSERT_EQ(geocoder->asked.size(), 1u);
    EXPECT_NEAR(geocoder->asked[0].latitude, -33.87, 1e-6);
    EXPECT_NEAR(geocoder->asked[0].longitude, 151.21, 1e-6);
    EXPECT_EQ(s.node->device, "Camera X ");
    EXPECT_EQ(s.node->aperture, "f1.8");
    EXPECT_EQ(s.node->exposure, "1/125s");
    EXPECT_EQ(s.node->focal, "26mm");
    EXPECT_EQ(s.node->iso, "100");
    EXPECT_EQ(s.node->locality, "Sydney");
    EXPECT_TRUE(s.node->time.has_value());
    for (const auto& preview : s.itemViewArray) {
        ASSERT_TRUE(preview->exifNode);
        EXPECT_EQ(preview->exifNode->exposure, "1/125s");
        EXPECT_EQ(preview->textNodeArray[2]->wording, "1/125s");
    }
    snapshot("exif-mode-phone.png");

    geocoder->answer = geo::Placemark{"United States", "US", "New York", "New York", ""};
    pick("long.jpg");
    ASSERT_EQ(geocoder->asked.size(), 2u);
    EXPECT_NEAR(geocoder->asked[1].latitude, 40.71, 1e-6);
    EXPECT_NEAR(geocoder->asked[1].longitude, -74.0, 1e-6);
    EXPECT_EQ(s.node->exposure, "2s");
    EXPECT_EQ(s.node->country, "United States");

    // A photo without GPS starts from a fresh node: no place of the photo before.
    pick("third.jpg");
    EXPECT_EQ(geocoder->asked.size(), 2u);
    EXPECT_EQ(s.node->exposure, "1/3s");
    EXPECT_FALSE(s.node->country.has_value());
    EXPECT_FALSE(s.node->locality.has_value());

    // A zero time counts as absent, never "1/inf" or a division.
    pick("zero.jpg");
    EXPECT_FALSE(s.node->exposure.has_value());
    EXPECT_EQ(s.node->aperture, "f1.8");

    // No "FNumber": the alert, whose "Reselect" opens the picker again; the captions stay.
    pick("nofnumber.jpg");
    auto alert = vl::CustomAlertView::currentAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "Unable to load the exif information of this photo, please choose another one");
    EXPECT_EQ(s.node->aperture, "f1.8");
    EXPECT_FALSE(s.photoPickerView);
    ASSERT_FALSE(alert->buttonArray().empty());
    alert->buttonArray()[0]->sendActions(ui::ControlEvents::TouchUpInside);
    harness->runUntilIdle();
    harness->advance(1);
    EXPECT_TRUE(s.photoPickerView);
}

TEST_F(ExifMode, PreviewsNeverOverlapAndTapsNeedAPhoto) {
    photo("a.jpg", "-Model=Cam -FNumber=2.8 -ExposureTime=0.004");
    openLibrary();
    for (const char* profile : {"phone-390", "tablet-1024"}) {
        SCOPED_TRACE(profile);
        auto& s = open(profile);
        std::vector<std::int64_t> taps;
        ExifModeViewController::setEditHandler(
            [&](ExifModeViewController&, const vl::LabNodePtr& slot, std::int64_t layout) {
                EXPECT_TRUE(slot);
                taps.push_back(layout);
            });
        // Before a photo is chosen a tap does nothing.
        s.itemViewArray[3]->clickBlock(*s.itemViewArray[3]);
        EXPECT_TRUE(taps.empty());
        pick("a.jpg");
        harness->advance(1);
        ASSERT_EQ(s.itemViewArray.size(), 11u);
        for (std::size_t i = 0; i < 11; ++i) {
            const gfx::Rect a = s.itemViewArray[i]->frame();
            EXPECT_GT(a.width(), 0);
            EXPECT_GT(a.height(), 0);
            EXPECT_GE(a.minX(), 15 - 1e-6);
            EXPECT_LE(a.maxX(), s.view()->bounds().width() - 15 + 1e-6);
            for (std::size_t j = i + 1; j < 11; ++j) {
                const gfx::Rect b = s.itemViewArray[j]->frame();
                const bool apart = a.maxX() <= b.minX() || b.maxX() <= a.minX() || a.maxY() <= b.minY() || b.maxY() <= a.minY();
                EXPECT_TRUE(apart) << "previews " << i + 1 << " and " << j + 1;
            }
        }
        // The first side preview starts 15 pt below the fifth small one.
        EXPECT_NEAR(s.itemViewArray[5]->frame().minY(), s.itemViewArray[4]->frame().maxY() + 15, 1e-6);
        s.itemViewArray[6]->clickBlock(*s.itemViewArray[6]);
        EXPECT_EQ(taps, std::vector<std::int64_t>{7});
        EXPECT_EQ(s.itemViewArray[6]->textNodeArray[2]->wording, "1/250s");
        s.contentScrollView->setContentOffset({0, 0});
        harness->runUntilIdle();
        snapshot(std::string(profile) == "tablet-1024" ? "exif-mode-pad.png" : "exif-mode-phone-a.png");
        ExifModeViewController::setEditHandler(nullptr);
    }
}

TEST_F(ExifMode, APreviewTapOpensTheEditorOnItsLayoutWithTheShotInformationAndItsSlot) {
    vl::registerCollageB();
    photo("a.jpg", "-Model=Cam -FNumber=2.8 -ExposureTime=0.004");
    openLibrary();
    auto& s = open();
    pick("a.jpg");
    harness->advance(1);
    ASSERT_EQ(s.itemViewArray.size(), 11u);
    auto& preview = *s.itemViewArray[6];
    ASSERT_FALSE(preview.nodeArray.empty());
    const vl::LabNodePtr slot = preview.nodeArray[0];
    preview.clickBlock(preview);
    harness->advance(1);
    harness->runUntilIdle();
    auto editor = std::dynamic_pointer_cast<vl::LaboratoryViewController>(s.navigationController()->viewControllers().back());
    ASSERT_TRUE(editor) << "the tap pushes the template editor";
    EXPECT_EQ(editor->labType, 7);
    EXPECT_EQ(editor->exifType, 7);
    EXPECT_EQ(editor->exifNode, s.node);
    auto canvas = std::dynamic_pointer_cast<vl::ExifLabView>(editor->baseView());
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->layout(), 7);
    ASSERT_EQ(canvas->nodeArray.size(), 1u);
    EXPECT_EQ(canvas->nodeArray[0], slot) << "the preview's own slot, not a copy";
    ASSERT_GT(canvas->textNodeArray.size(), 2u);
    EXPECT_EQ(canvas->textNodeArray[2]->wording, "1/250s");
    ASSERT_TRUE(harness->snapshotToPNG((pictureDir() / "exif-mode-editor.png").string()).ok());
}

}  // namespace
