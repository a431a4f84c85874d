#include "platform/ui/device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/bundle.h"
#include "platform/base/locale.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/device_wiring.h"
#include "platform/ui/screen.h"

namespace {

using ui::Device;
using ui::DeviceOrientation;
using ui::DeviceProfile;
using ui::Screen;

class DeviceTest : public ::testing::Test {
protected:
    void TearDown() override {
        ui::installDeviceWiring();
        DeviceProfile::selectDefault();
        base::Locale::setPreferredLanguages({});
    }
};

TEST_F(DeviceTest, CatalogueHoldsTheDeviceProfiles) {
    struct Case {
        const char* name;
        const char* model;
        double width, height, scale, insetTop, insetBottom;
        bool pad;
    };
    const Case cases[] = {
        {"phone-390", "iPhone14,5", 390, 844, 3, 47, 34, false},
        {"phone-375", "iPhone10,1", 375, 667, 2, 20, 0, false},
        {"phone-320", "iPhone8,4", 320, 568, 2, 20, 0, false},
        {"tablet-1024", "iPad8,9", 1024, 1366, 2, 24, 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceProfile* p = DeviceProfile::named(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->modelIdentifier, c.model);
        EXPECT_EQ(p->screenSize, (gfx::Size{c.width, c.height}));
        EXPECT_EQ(p->scale, c.scale);
        EXPECT_EQ(p->safeAreaPortrait.top, c.insetTop);
        EXPECT_EQ(p->safeAreaPortrait.bottom, c.insetBottom);
        EXPECT_EQ(p->isPad(), c.pad);
        EXPECT_FALSE(p->simulator);
        EXPECT_GT(p->keyboardHeightPortrait, 0);
        EXPECT_FALSE(p->preferredLanguages.empty());
        EXPECT_FALSE(p->systemVersion.empty());
    }
    EXPECT_EQ(DeviceProfile::defaultName(), "phone-390");
    EXPECT_EQ(DeviceProfile::named("nope"), nullptr);
    // The built-in fallback is the catalogue's default phone.
    const DeviceProfile builtIn = DeviceProfile::builtInDefault();
    const DeviceProfile* file = DeviceProfile::named("phone-390");
    EXPECT_EQ(builtIn.modelIdentifier, file->modelIdentifier);
    EXPECT_EQ(builtIn.screenSize, file->screenSize);
    EXPECT_EQ(builtIn.safeAreaPortrait, file->safeAreaPortrait);
    EXPECT_EQ(builtIn.safeAreaLandscape, file->safeAreaLandscape);
    EXPECT_EQ(builtIn.keyboardHeightPortrait, file->keyboardHeightPortrait);
}

TEST_F(DeviceTest, SelectingAProfileSetsScreenScaleAndLanguages) {
    ASSERT_TRUE(DeviceProfile::select("tablet-1024"));
    EXPECT_EQ(Device::modelIdentifier(), "iPad8,9");
    EXPECT_TRUE(Device::isPad());
    EXPECT_EQ(Device::model(), "iPad");
    EXPECT_FALSE(Device::isSimulator());
    EXPECT_EQ(Screen::main().bounds(), (gfx::Rect{0, 0, 1024, 1366}));
    EXPECT_EQ(Screen::main().scale(), 2);
    EXPECT_EQ(Screen::main().nativeBounds(), (gfx::Rect{0, 0, 2048, 2732}));
    EXPECT_EQ(base::Bundle::screenScale(), 2);
    EXPECT_EQ(gfx::ImageRenderer::defaultScale(), 2);
    EXPECT_EQ(base::Locale::preferredLanguages(), std::vector<std::string>{"en-US"});

    ASSERT_TRUE(DeviceProfile::select("phone-390"));
    EXPECT_EQ(Device::modelIdentifier(), "iPhone14,5");
    EXPECT_EQ(Device::systemVersion(), "17.5");
    EXPECT_FALSE(Device::isPad());
    EXPECT_EQ(Screen::main().scale(), 3);
    EXPECT_EQ(gfx::ImageRenderer::defaultScale(), 3);

    // An unknown name changes nothing.
    EXPECT_FALSE(DeviceProfile::select("phone-999"));
    EXPECT_EQ(DeviceProfile::current().name, "phone-390");

    ASSERT_TRUE(DeviceProfile::select("simulator-390"));
    EXPECT_TRUE(Device::isSimulator());
}

TEST_F(DeviceTest, SelectingOnlySelectsTheWiringCarriesTheProfile) {
    ASSERT_TRUE(DeviceProfile::select("phone-390"));
    std::vector<std::string> seen;
    DeviceProfile::setSelectionHook([&](const DeviceProfile& p) { seen.push_back(p.name); });
    ASSERT_TRUE(DeviceProfile::select("tablet-1024"));
    EXPECT_FALSE(DeviceProfile::select("phone-999"));
    EXPECT_EQ(seen, std::vector<std::string>{"tablet-1024"});
    // Without the wiring the screen and the picture scale stay as they were.
    EXPECT_TRUE(Device::isPad());
    EXPECT_EQ(Screen::main().bounds(), (gfx::Rect{0, 0, 390, 844}));
    EXPECT_EQ(base::Bundle::screenScale(), 3);
    EXPECT_EQ(gfx::ImageRenderer::defaultScale(), 3);

    ui::installDeviceWiring();
    ASSERT_TRUE(DeviceProfile::select("tablet-1024"));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(Screen::main().bounds(), (gfx::Rect{0, 0, 1024, 1366}));
    EXPECT_EQ(base::Bundle::screenScale(), 2);
}

TEST_F(DeviceTest, DeviceOptionOfTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        const char* selected;
    };
    const Case cases[] = {
        {{"vistaloom", "--device", "tablet-1024"}, true, "tablet-1024"},
        {{"vistaloom", "--snapshot", "x.png", "--device=phone-320"}, true, "phone-320"},
        {{"vistaloom"}, true, "phone-390"},
        {{"vistaloom", "--device", "nope"}, false, "phone-390"},
        {{"vistaloom", "--device"}, false, "phone-390"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        DeviceProfile::select("phone-375");
        EXPECT_EQ(DeviceProfile::selectFromArguments(int(c.args.size()), c.args.data()), c.ok);
        EXPECT_EQ(DeviceProfile::current().name, c.selected);
    }
}

TEST_F(DeviceTest, TurningSwapsScreenSizeAndInsets) {
    ASSERT_TRUE(DeviceProfile::select("phone-390"));
    std::vector<std::string> heard;
    std::vector<double> widthsAtWill;
    auto& centre = base::NotificationCenter::defaultCenter();
    auto t1 = centre.addObserver(ui::kScreenWillChangeBounds, nullptr, [&](const base::Notification& n) {
        heard.push_back("will");
        widthsAtWill.push_back(Screen::main().bounds().width());
        EXPECT_EQ(n.userInfo.find("width")->doubleValue(), 844);
    });
    auto t2 = centre.addObserver(ui::kScreenDidChangeBounds, nullptr, [&](const base::Notification& n) {
        heard.push_back("did");
        EXPECT_EQ(n.userInfo.find("oldWidth")->doubleValue(), 390);
    });
    auto t3 = centre.addObserver(ui::kDeviceOrientationDidChange, nullptr,
                                 [&](const base::Notification&) { heard.push_back("device"); });

    Device::setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(Device::orientation(), DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(Screen::main().interfaceOrientation(), ui::InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(Screen::main().bounds(), (gfx::Rect{0, 0, 844, 390}));
    EXPECT_EQ(Screen::main().safeAreaInsets(), (gfx::EdgeInsets{0, 47, 21, 47}));
    EXPECT_EQ(heard, (std::vector<std::string>{"device", "will", "did"}));
    EXPECT_EQ(widthsAtWill, std::vector<double>{390});  // the old bounds while "will" is heard
    t1.reset();
    t2.reset();

    // Face up keeps the interface where it is; a phone does not turn upside down by default.
    Device::setOrientation(DeviceOrientation::FaceUp);
    EXPECT_EQ(Screen::main().bounds().width(), 844);
    Device::setOrientation(DeviceOrientation::Portrait);
    Device::setOrientation(DeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(Screen::main().interfaceOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(Screen::main().safeAreaInsets(), (gfx::EdgeInsets{47, 0, 34, 0}));

    // A tablet turns every way; upside down swaps the top and bottom insets.
    ASSERT_TRUE(DeviceProfile::select("tablet-1024"));
    EXPECT_EQ(Device::orientation(), DeviceOrientation::Portrait);
    Device::setOrientation(DeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(Screen::main().bounds(), (gfx::Rect{0, 0, 1024, 1366}));
    EXPECT_EQ(Screen::main().safeAreaInsets(), (gfx::EdgeInsets{20, 0, 24, 0}));
    Device::setOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_EQ(Screen::main().bounds(), (gfx::Rect{0, 0, 1366, 1024}));
    EXPECT_EQ(Screen::main().safeAreaInsets(), (gfx::EdgeInsets{24, 0, 20, 0}));
    EXPECT_EQ(Screen::main().profile().keyboardHeightFor(Screen::main().interfaceOrientation()), 471);

    // Selecting a profile stands the device upright again.
    ASSERT_TRUE(DeviceProfile::select("phone-390"));
    EXPECT_EQ(Screen::main().bounds(), (gfx::Rect{0, 0, 390, 844}));
}

TEST_F(DeviceTest, LandscapeInsetsMirrorBetweenTheTwoSides) {
    DeviceProfile p;
    p.screenSize = {400, 800};
    p.safeAreaPortrait = {40, 0, 30, 0};
    p.safeAreaLandscape = {0, 44, 21, 10};
    EXPECT_EQ(p.safeAreaInsetsFor(ui::InterfaceOrientation::LandscapeRight), (gfx::EdgeInsets{0, 44, 21, 10}));
    EXPECT_EQ(p.safeAreaInsetsFor(ui::InterfaceOrientation::LandscapeLeft), (gfx::EdgeInsets{0, 10, 21, 44}));
    EXPECT_EQ(p.safeAreaInsetsFor(ui::InterfaceOrientation::PortraitUpsideDown), (gfx::EdgeInsets{30, 0, 40, 0}));
    EXPECT_EQ(p.screenSizeFor(ui::InterfaceOrientation::LandscapeLeft), (gfx::Size{800, 400}));
    EXPECT_EQ(ui::interfaceOrientationFor(DeviceOrientation::LandscapeLeft), ui::InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(ui::interfaceOrientationFor(DeviceOrientation::FaceDown), ui::InterfaceOrientation::Unknown);
    EXPECT_EQ(ui::maskFor(ui::InterfaceOrientation::Portrait) | ui::maskFor(ui::InterfaceOrientation::PortraitUpsideDown), 6u);
}

TEST_F(DeviceTest, MalformedCatalogueEntriesAreSkippedWithAReason) {
    const char* json = R"({"profiles": [
        "not a profile",
        {"model": "iPhone1,1", "screen": {"width": 320, "height": 480, "scale": 2}},
        {"name": "zero-scale", "screen": {"width": 320, "height": 480, "scale": 0}},
        {"name": "huge", "screen": {"width": 1e300, "height": 480, "scale": 2}},
        {"name": "ok", "idiom": "watch", "screen": {"width": 320, "height": 480, "scale": 2},
         "safeArea": {"portrait": {"top": -5, "bottom": "x"}},
         "keyboard": {"portrait": 9999}, "preferredLanguages": ["zh-CN", 7, ""]},
        {"name": "ok", "screen": {"width": 100, "height": 100, "scale": 1}}
    ]})";
    auto value = base::Value::fromJSON(json);
    ASSERT_TRUE(value);
    std::vector<std::string> problems;
    auto profiles = DeviceProfile::parse(*value, &problems);
    ASSERT_EQ(profiles.size(), 1u);
    const DeviceProfile& p = profiles[0];
    EXPECT_EQ(p.name, "ok");
    EXPECT_EQ(p.idiom, ui::UserInterfaceIdiom::Phone);
    EXPECT_EQ(p.nativeScale, 2);
    EXPECT_EQ(p.safeAreaPortrait, gfx::EdgeInsets{});
    EXPECT_EQ(p.keyboardHeightPortrait, 480);  // never taller than the screen
    EXPECT_EQ(p.preferredLanguages, std::vector<std::string>{"zh-CN"});
    EXPECT_EQ(p.systemName, "iOS");
    // not a dictionary, no name, zero scale, huge, unknown idiom, duplicate
    EXPECT_EQ(problems.size(), 6u);

    problems.clear();
    EXPECT_TRUE(DeviceProfile::parse(base::Value(base::Value::Array{}), &problems).empty());
    EXPECT_EQ(problems.size(), 1u);
}

}  // namespace
