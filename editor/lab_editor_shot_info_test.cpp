// Shot information in the editor: the texts a photo's metadata gives the shot-information template
// and the caption templates through their feeds, a fresh node for every photo, the place from the
// geocoder (a fake here), the mask text taken once, and the alert for a photo without "FNumber".
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/custom_alert_view.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "editor/testing/panel_fixture.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/geo/geocoder.h"
#include "platform/host/harness.h"
#include "platform/photos/asset.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using base::Value;
using host::testing::Harness;
using vl::LaboratoryViewController;

// Tests the editor's shot information by giving it hand-built metadata and recording what reaches
// the template hooks. The fixture registers setups for four template types whose hooks write into
// a shared Feeds, and installs a FakeGeocoder in place of the shared one. Each test opens an
// editor, sets the geocoder's answer and calls read, which runs setupExifInfo and then drains the
// main queue so that the place arrives before the checks. The place card test goes through
// setupLabView instead, and the last test calls locationText directly.
Value properties(Value::Dictionary exif, std::optional<Value::Dictionary> tiff = std::nullopt,
                 std::optional<Value::Dictionary> gps = std::nullopt) {
    Value::Dictionary top{{"{Exif}", std::move(exif)}};
    // An absent group is left out of the dictionary altogether, so tests can tell a photo without
    // TIFF or GPS data from one with empty groups.
    if (tiff) top.emplace("{TIFF}", std::move(*tiff));
    if (gps) top.emplace("{GPS}", std::move(*gps));
    return Value(std::move(top));
}

// Answers every position with one placemark (or none), on the main queue, and records them.
class FakeGeocoder : public geo::Geocoder {
public:
    // Empty means a failed look-up: the completion then gets no placemark and the error "none".
    std::optional<geo::Placemark> answer;
    // Its size shows whether the editor asked at all, which is how the tests prove that a look-up
    // was skipped.
    std::vector<geo::Location> asked;
    // The answer is fixed when the request is made, so changing it afterwards does not affect a
    // pending one. Delivery through the main queue keeps the completion from running inside the
    // caller, so a test sees it only after draining the queue.
    void reverseGeocodeLocation(const geo::Location& location, Completion completion) override {
        asked.push_back(location);
        std::vector<geo::Placemark> marks;
        if (answer) marks.push_back(*answer);
        base::DispatchQueue::main().async([completion, marks] { completion(marks, marks.empty() ? "none" : ""); });
    }
};

// One instance serves all editors of a test, so its counts run on from one template to the next.
struct Feeds {
    std::vector<vl::ExifNode> exif;
    std::vector<std::pair<std::string, std::optional<std::string>>> captions;
    std::vector<std::string> masks;
    // Set by the placeMaskText hook at its first call; later calls then report false and record
    // nothing.
    bool maskLoaded = false;
    std::vector<std::string> locations;
};

// Replaces process-wide state (paths, window manager, geocoder, setup registry) for each test and
// puts it back afterwards.
class EditorShotInfo : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-shot-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so pattern holds the real
        // directory only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        geocoder_ = std::make_shared<FakeGeocoder>();
        // Installed before any editor opens, so even a look-up made while opening reaches the
        // fake.
        geo::Geocoder::setShared(geocoder_);
        feeds_ = std::make_shared<Feeds>();
        for (vl::LabType type : {7, 18, 93, 105}) {
            vl::LabSetup setup = vl::testing::fixtureSetup(type, type, 1);
            // The hooks capture this local copy of the shared pointer and not the fixture, so the
            // record lives as long as any hook does.
            auto feeds = feeds_;
            // The node is copied at each call, which lets a test compare an earlier photo's texts
            // after a later reading.
            setup.hooks.panel.updateExif = [feeds](vl::LabBaseView&, const vl::ExifNode& node) { feeds->exif.push_back(node); };
            setup.hooks.panel.shotCaptions = [feeds](vl::LabBaseView&, const std::string& title,
                                                     const std::optional<std::string>& subtitle) {
                feeds->captions.emplace_back(title, subtitle);
            };
            // Only type 18 asks for the time as a subtitle, so type 105 can show that it otherwise
            // stays unset.
            setup.hooks.panel.shotCaptionSubtitle = type == 18;
            setup.hooks.panel.placeMaskText = [feeds](vl::LabBaseView&, const std::string& locality) {
                if (feeds->maskLoaded) return false;
                feeds->masks.push_back(locality);
                feeds->maskLoaded = true;
                return true;
            };
            // setupLabView requests the location string for type 18 only, so the other types need
            // no such hook.
            if (type == 18)
                setup.hooks.setLocationString = [feeds](vl::LabBaseView&, const std::string& text) {
                    feeds->locations.push_back(text);
                };
            vl::LabSetupRegistry::shared().registerSetup(setup);
        }
    }
    // Everything set globally is undone here; the directory goes last, once no path override
    // points to it.
    void TearDown() override {
        for (vl::LabType type : {7, 18, 93, 105}) vl::LabSetupRegistry::shared().removeSetups(type, type);
        geo::Geocoder::setShared(nullptr);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    std::shared_ptr<LaboratoryViewController> open(Harness& h, vl::LabType type) {
        return vl::testing::pushLabEditor(h, nav_, type);
    }

    // One reading of `info` as the first photo's metadata.
    void read(Harness& h, LaboratoryViewController& e, Value info) {
        // Setting imageInfo directly skips loadImageInfo, so no photo library is needed. The first
        // slot can stay empty, and the time then comes from the clock.
        e.imageInfo = std::move(info);
        e.setupExifInfo();
        h.runUntilIdle();
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
    // The same object as the shared geocoder, so a test can change the answer between two
    // readings.
    std::shared_ptr<FakeGeocoder> geocoder_;
    std::shared_ptr<Feeds> feeds_;
};

// Two readings in one editor: the first fills every text the metadata allows, the second has less
// and must not inherit any of it.
TEST_F(EditorShotInfo, TheShotTemplateGetsTheTextsAndThePlaceOfEachPhoto) {
    Harness h("phone-390");
    auto e = open(h, 7);
    // Closing the popup on the empty template read nothing (no photo): the alert's path.
    const int opened = e->shotReadings;
    // An alert left from opening would stay over the editor during the readings.
    if (auto alert = vl::CustomAlertView::currentAlertView()) alert->dismissWithAnimation(false);
    geocoder_->answer = geo::Placemark{"France", "FR", "Ile-de-France", "Paris", ""};
    read(h, *e,
         properties({{"FNumber", 1.8}, {"ExposureTime", 0.008}, {"FocalLenIn35mmFilm", 26},
                     {"ISOSpeedRatings", Value::Array{Value(100)}}},
                    Value::Dictionary{{"Model", "XR 100 (Z9)"}},
                    Value::Dictionary{{"Latitude", 48.85}, {"LatitudeRef", "N"}, {"Longitude", 2.35}, {"LongitudeRef", "W"}}));
    ASSERT_EQ(feeds_->exif.size(), 1u);
    const vl::ExifNode& first = feeds_->exif[0];
    // The model is cut before the bracket, and the blank in front of it stays.
    EXPECT_EQ(first.device, "XR 100 ");
    EXPECT_EQ(first.aperture, "f1.8");
    // 1 / 0.008 is 125, hence the fraction; the exposure of 2 seconds below is written as whole
    // seconds.
    EXPECT_EQ(first.exposure, "1/125s");
    EXPECT_EQ(first.focal, "26mm");
    EXPECT_EQ(first.iso, "100");
    // Only its presence is checked, because without a photo the time is the moment of the run.
    EXPECT_TRUE(first.time);
    EXPECT_EQ(first.country, "France");
    EXPECT_EQ(first.locality, "Paris");
    // The street stays unset: the place table has none.
    EXPECT_FALSE(first.thoroughfare);
    ASSERT_EQ(geocoder_->asked.size(), 1u);
    // The reference "W" turns 2.35 into a negative longitude before the geocoder is asked.
    EXPECT_DOUBLE_EQ(geocoder_->asked[0].longitude, -2.35);

    // A long exposure and no ISO, no GPS: nothing of the first photo stays.
    read(h, *e, properties({{"FNumber", 4}, {"ExposureTime", 2.0}}, Value::Dictionary{{"Model", "Cam"}}));
    ASSERT_EQ(feeds_->exif.size(), 2u);
    const vl::ExifNode& second = feeds_->exif[1];
    EXPECT_EQ(second.exposure, "2s");
    EXPECT_FALSE(second.iso);
    EXPECT_FALSE(second.country);
    EXPECT_FALSE(second.locality);
    // Still one request: the second photo has no position, so its texts came without a look-up.
    EXPECT_EQ(geocoder_->asked.size(), 1u);
    // Each reading counts once, whether it ended in the geocoder's answer or without one.
    EXPECT_EQ(e->shotReadings, opened + 2);
}

TEST_F(EditorShotInfo, WithoutFNumberTheShotTemplateAlertsAndReselectOpensThePicker) {
    Harness h("phone-390");
    auto e = open(h, 7);
    // A zero exposure and no TIFF group: the product title as the device, no exposure text.
    read(h, *e, properties({{"FNumber", 2.8}, {"ExposureTime", 0.0}}));
    ASSERT_EQ(feeds_->exif.size(), 1u);
    EXPECT_EQ(feeds_->exif[0].device, "Vistaloom Pro");
    EXPECT_FALSE(feeds_->exif[0].exposure);

    read(h, *e, properties({{"ExposureTime", 0.01}}));
    // The count stays at one because a reading without FNumber never reaches the updateExif hook.
    EXPECT_EQ(feeds_->exif.size(), 1u);
    auto alert = vl::CustomAlertView::currentAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "Unable to load the exif information of this photo, please choose another one");
    ASSERT_EQ(alert->alertItems.size(), 2u);
    EXPECT_EQ(alert->alertItems[0].title, "Reselect");
    EXPECT_TRUE(alert->alertItems[0].highlighted);
    // The counter is compared with its value before the action, since opening the editor may
    // already have raised it.
    const int before = e->pickPhotoRequests;
    alert->alertItems[0].action(*alert);
    h.runUntilIdle();
    EXPECT_GT(e->pickPhotoRequests, before);
    // The action was called directly and not by a tap, so the alert is closed by hand.
    alert->dismissWithAnimation(false);
    h.runUntilIdle();
}

// Three editors share one Feeds, so the caption count goes from 2 after type 18 to 3 after type
// 105.
TEST_F(EditorShotInfo, CaptionTemplatesTakeTheDeviceOrThePlace) {
    Harness h("phone-390");
    {
        auto e = open(h, 18);
        read(h, *e, properties({{"FNumber", 2}}, Value::Dictionary{{"Model", "Cam"}}));
        ASSERT_EQ(feeds_->captions.size(), 1u);
        EXPECT_EQ(feeds_->captions[0].first, "Cam");
        // The subtitle is the time, requested by type 18's shotCaptionSubtitle flag.
        ASSERT_TRUE(feeds_->captions[0].second);
        EXPECT_FALSE(feeds_->captions[0].second->empty());
        // A failed look-up leaves the place title empty.
        geocoder_->answer.reset();
        read(h, *e, properties({{"FNumber", 2}}, std::nullopt, Value::Dictionary{{"Latitude", 10.0}, {"Longitude", 10.0}}));
        ASSERT_EQ(feeds_->captions.size(), 2u);
        // With a position present, the title is the place even when none was found; the device
        // name does not step in.
        EXPECT_EQ(feeds_->captions[1].first, "");
    }
    {
        auto e = open(h, 105);
        geocoder_->answer = geo::Placemark{"Japan", "JP", "Tokyo", "Tokyo", ""};
        read(h, *e, properties({{"FNumber", 2}}, std::nullopt, Value::Dictionary{{"Latitude", 35.7}, {"Longitude", 139.7}}));
        ASSERT_EQ(feeds_->captions.size(), 3u);
        EXPECT_EQ(feeds_->captions[2].first, "Tokyo");
        EXPECT_FALSE(feeds_->captions[2].second);
    }
    {
        // The mask template takes the place name the first time only.
        auto e = open(h, 93);
        geocoder_->answer = geo::Placemark{"Italy", "IT", "Lazio", "Rome", ""};
        const Value gps = properties({{"FNumber", 2}}, std::nullopt, Value::Dictionary{{"Latitude", 41.9}, {"Longitude", 12.5}});
        read(h, *e, gps);
        geocoder_->answer = geo::Placemark{"Italy", "IT", "Lombardy", "Milan", ""};
        read(h, *e, gps);
        // The editor offers both names, Rome and then Milan. The hook refuses the second, so the
        // rule of taking the first only is kept on the template's side.
        EXPECT_EQ(feeds_->masks, (std::vector<std::string>{"Rome"}));
    }
}

// Three builds: a failed look-up, a successful one, and one that finds the text already known.
TEST_F(EditorShotInfo, ThePlaceCardAsksUntilAnAnswerCame) {
    Harness h("phone-390");
    vl::WindowManager::sharedInstance().window = h.window();
    auto e = open(h, 18);
    photos::Asset asset;
    asset.localIdentifier = "place-card";
    asset.mediaType = photos::MediaType::Image;
    asset.location = photos::Location{48.85, 2.35, 0};
    // requestLocationString reads the location from the first slot's photo. Opening the editor
    // with an empty slot has asked nothing, so the counts below start from zero.
    e->baseView()->nodeArray.front()->setupWithPhoto(asset, 1);
    // A failed look-up: a toast, and the next build asks again.
    geocoder_->answer.reset();
    e->setupLabView();
    // The answer only: the toast's own timer would take it away again.
    base::MainLoop::drain();
    EXPECT_EQ(geocoder_->asked.size(), 1u);
    EXPECT_FALSE(e->locationString);
    EXPECT_TRUE(feeds_->locations.empty());
    auto& wm = vl::WindowManager::sharedInstance();
    ASSERT_TRUE(wm.toastLabel);
    EXPECT_EQ(wm.toastLabel->text(), "Network error");
    // Now the toast may run out, so it is gone before the second look-up.
    h.runUntilIdle();
    geocoder_->answer = geo::Placemark{"France", "FR", "Ile-de-France", "Paris", ""};
    e->setupLabView();
    h.runUntilIdle();
    EXPECT_EQ(geocoder_->asked.size(), 2u);
    // The street is empty and adds nothing; the blank after the last part belongs to the text.
    EXPECT_EQ(e->locationString, std::optional<std::string>("France Paris "));
    EXPECT_EQ(feeds_->locations, (std::vector<std::string>{"France Paris "}));
    // Known now: later builds do not ask.
    e->setupLabView();
    h.runUntilIdle();
    EXPECT_EQ(geocoder_->asked.size(), 2u);
}

}  // namespace

namespace {

// locationText is static and depends on its arguments alone, so no editor or fixture is needed;
// the Chinese case is chosen by the flag, not by the characters.
TEST(PlaceName, JoinedWithBlanksOrInChineseWithout) {
    using E = LaboratoryViewController;
    EXPECT_EQ(E::locationText("France", "Paris", "", false), "France Paris ");
    EXPECT_EQ(E::locationText("中国", "上海", "", true), "中国上海");
    // A locality already in the text is not repeated; empty parts add nothing.
    EXPECT_EQ(E::locationText("Singapore", "Singapore", "", false), "Singapore ");
    EXPECT_EQ(E::locationText("", "", "", false), "");
}

}  // namespace
