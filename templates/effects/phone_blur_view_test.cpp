// The phone over its own blur (12): stored settings, device fit, the handles and pinches, and
// exports measured by their pixels and read back from saved files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "canvas/lab_config.h"
#include "canvas/lab_registry.h"
#include "controls/custom_blur_button.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/base/keyed_archive.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/touch.h"
#include "templates/effects/effects.h"
#include "templates/effects/phone_blur_view.h"
#include "toolkit/color_string.h"
#include "toolkit/device_manager.h"
#include "toolkit/save_function.h"
#include "toolkit/user_default_store.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using State = ui::GestureRecognizerState;
using vl::PhoneBlurView;

// The bitmap is opaque and in Display P3, the profile the saved exports report, so tests can
// compare the fill colour with exported pixels and allow only a small tolerance.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Collects standard output only, in chunks of up to 511 characters. If the pipe cannot be opened
// the result is empty, and the exit status is dropped, so a command that fails shows up as a text
// mismatch in the caller.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Leaves a picture in the test output folder for viewing by eye. Only the write is checked, not
// the pixels, and `image` must not be null because it is dereferenced at once.
void writePNG(const gfx::ImagePtr& image, const std::string& name) {
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*image)).ok());
}

// Any two of these differ by 130 or more in two channels, far beyond the tolerances of 4 to 30
// used below, so one cannot pass for another.
const gfx::RGBA8 kRed{220, 40, 40, 255}, kGreen{40, 200, 80, 255}, kBlue{40, 60, 210, 255};

// Returns the catalogue's own object, not a copy, or null when the array is empty. Tests must not
// change it, since later tests in the same process would see the change.
vl::DeviceModelPtr defaultDevice() {
    const auto& devX = vl::DeviceManager::sharedInstance().devXArray();
    return devX.empty() ? nullptr : devX.front();
}

// Shared ground for the tests: the inherited fixture supplies the photo folder `root`, the scratch
// folder `tmp` and the library calls, and the helpers here build an editable canvas, plant stored
// settings, write photos with metadata and read saved files back.
class PhoneBlurTest : public photos::testing::LibraryFixture {
protected:
    // The effects must be registered before a test asks the registry for type 12, or
    // `makeEditable(12)` has nothing to build. The base fixture is set up first.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // Builds a canvas the way the editor does and lays it out at `size`. The frame is set before
    // setupViews because the device is sized from the canvas. Stored settings are read while the
    // instance is built, so they must be in place before this call. It returns a value, so it
    // cannot use ASSERT; callers must check for null themselves.
    static std::shared_ptr<PhoneBlurView> editable(gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<PhoneBlurView>(vl::LabRegistry::shared().makeEditable(12));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    // Writes under the key that the next editor instance reads when it is built. Instances that
    // already exist do not change.
    static void storeDictionary(const vl::LabConfigDictionary& d) {
        vl::lab_config::storeDictionary(vl::lab_config::kPhoneBlurKey, d);
    }

    // The camera model acts as a tracer: savedReading finds it again in an exported file and so
    // tells which photo the metadata came from. A failed ASSERT leaves only this helper, and the
    // calling test carries on.
    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = "2024:05:06 08:00:00";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props));
    }

    // Saves the picture and describes the file with outside tools, so the reading does not rely on
    // the code that wrote it. The parts join into one string: size and a space from identify, then
    // the profile and the model on a line each, as in "600x800 Display P3\nPhone Camera A\n".
    // Without `info` a null pointer is passed on.
    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(PhoneBlurTest, ThumbnailAndEditableModes) {
    host::testing::Harness h("phone-390");
    ASSERT_TRUE(defaultDevice());
    auto thumb = vl::LabRegistry::shared().makeThumb(12);
    auto live = std::dynamic_pointer_cast<PhoneBlurView>(vl::LabRegistry::shared().makeEditable(12));
    ASSERT_TRUE(thumb && live);
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(12));
    // The list needs a single element type, hence the cast of `live` to the base class. Both modes
    // must start from the same settings; they differ only in taking touches, checked after the
    // loop.
    for (const auto& lab : {thumb, std::static_pointer_cast<vl::LabBaseView>(live)}) {
        ASSERT_EQ(lab->nodeArray.size(), 1u);
        EXPECT_EQ(lab->settings().maxNodeCount, 1);
        EXPECT_EQ(lab->settings().itemRatioString, "Auto");
        EXPECT_EQ(lab->settings().bgBlurRadius, 20);
        EXPECT_TRUE(lab->settings().allowBlurBg);
        // The ratio is a float quotient widened to double, about 1.33333337. Writing 4.0 / 3.0
        // here would give a slightly different double and fail the exact comparison.
        EXPECT_EQ(lab->settings().canvasRatio, double(4.0f / 3.0f));
        const vl::LabNode& node = *lab->nodeArray[0];
        // No demo photo: the screen stays in its tint; the device is a copy of the default one.
        EXPECT_TRUE(node.emptyNode());
        ASSERT_TRUE(node.device);
        EXPECT_EQ(node.device->mId, defaultDevice()->mId);
        EXPECT_NE(node.device, defaultDevice());
        EXPECT_EQ(node.borderType, 1);
        EXPECT_FALSE(lab->settings().hasConfig);   // nothing stored yet
    }
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    EXPECT_TRUE(live->isUserInteractionEnabled());
}

TEST_F(PhoneBlurTest, FreshStartDictionaryIsByteExactAndRoundTrips) {
    host::testing::Harness h("phone-390");
    auto lab = editable({300, 400});
    ASSERT_TRUE(lab);
    // The fresh canvas as the stored form sees it before its first layout.
    auto fresh = std::dynamic_pointer_cast<PhoneBlurView>(vl::LabRegistry::shared().makeEditable(12));
    // `lab` would not do here: it is laid out at 300 x 400, so its ratio would be stored as 0.75
    // rather than 1.33.
    const vl::LabConfigDictionary d = vl::lab_config::phoneBlurDictionary(fresh->currentConfig());
    // A hash separates the parts of a value: device id and colour index, blur flag and radius,
    // colours and direction, ratio and label, then shadow colour, offset, radius and opacity. The
    // offset's width has six decimals and its height two. Comparing the whole map catches an added
    // or missing key as well as a changed format.
    const vl::LabConfigDictionary expected{
        {"device", std::to_string(defaultDevice()->mId) + "#" + std::to_string(defaultDevice()->colorSelectedIndex)},
        {"content-center", "0.50#0.50"},
        {"content-ratio", "1.00"},
        {"transform", "0.00"},
        {"canvas-blur", "1#20"},
        {"canvas-color", "1.00,1.00,1.00,1.00#2"},
        {"canvas-ratio", "1.33#"},
        {"shadow", "0.00,0.00,0.00,1.00#0.000000,0.00#0#1.00"},
    };
    EXPECT_EQ(d, expected);

    // A changed canvas stores every value, and the next editor instance reads each one back.
    const auto& models = vl::DeviceManager::sharedInstance().modelArray;
    // The loop below has no break, so this ends as the last model that fits. It needs two colours
    // because index 1 is chosen further down, and an index the model lacks would read back as 0.
    vl::DeviceModelPtr other;
    for (const auto& m : models)
        if (m->mId != defaultDevice()->mId && m->colorArray.size() >= 2) other = m;
    ASSERT_TRUE(other);
    // The node gets its own copy, so setting the colour index on the next line does not alter the
    // shared catalogue entry.
    lab->nodeArray[0]->device = other->copiedModel();
    lab->nodeArray[0]->device->colorSelectedIndex = 1;
    lab->nodeArray[0]->transformAngle = 12.5;
    lab->setContentCenter({0.25, 0.75});
    lab->setContentRatio(0.5);
    // Each value set here and just above differs from the fresh dictionary, so a field lost in
    // saving or loading cannot pass by falling back to its default.
    lab->editSettings<vl::PhoneBlurSettings>([](vl::PhoneBlurSettings& s) {
        s.allowBlurBg = false;
        s.bgBlurRadius = 0;
        s.canvasColorArray = {gfx::Color::sRGB(1, 0.5, 0.25, 1), gfx::Color::sRGB(0, 0, 1, 1)};
        s.canvasDirection = 1;
        s.canvasRatioString = "3:4";
        s.shadowColor = gfx::Color::sRGB(0.2, 0.2, 0.2, 1);
        s.shadowOffset = {3, 4};
        s.shadowRadius = 9;
        s.shadowOpacity = 0.5;
    });
    // Stores directly, without an export. It has to run before `back` is made, since an instance
    // reads the store only while it is being built.
    lab->saveConfig();
    ASSERT_FALSE(vl::UserDefaultStore::objectForKey(vl::lab_config::kPhoneBlurKey).isNull());
    auto back = std::dynamic_pointer_cast<PhoneBlurView>(vl::LabRegistry::shared().makeEditable(12));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->settings().hasConfig);
    const vl::PhoneBlurConfig c = back->currentConfig();
    EXPECT_EQ(c.deviceId, other->mId);
    EXPECT_EQ(c.colorIndex, 1);
    EXPECT_NE(back->nodeArray[0]->device, other);   // a copy; the catalogue keeps its colour
    // The dictionary keeps two decimals for the angle, centre and ratio. The numbers chosen fit in
    // that, 12.5 being stored as "12.50", so they return within 1e-6; an angle of 12.345 would
    // not.
    EXPECT_NEAR(c.transformAngle, 12.5, 1e-6);
    EXPECT_NEAR(c.contentCenter.x, 0.25, 1e-6);
    EXPECT_NEAR(c.contentCenter.y, 0.75, 1e-6);
    EXPECT_NEAR(c.contentRatio, 0.5, 1e-6);
    EXPECT_FALSE(c.allowBlurBg);
    EXPECT_EQ(c.bgBlurRadius, 0);
    ASSERT_EQ(c.canvasColorArray.size(), 2u);
    EXPECT_EQ(vl::toString(c.canvasColorArray[0]), "1.00,0.50,0.25,1.00");
    EXPECT_EQ(c.canvasDirection, 1);
    EXPECT_NEAR(c.canvasRatio, 0.75, 1e-6);   // the laid-out canvas's own ratio
    EXPECT_EQ(c.canvasRatioString, "3:4");
    EXPECT_EQ(vl::toString(c.shadowColor), "0.20,0.20,0.20,1.00");
    EXPECT_EQ(c.shadowOffset, gfx::Size(3, 4));
    EXPECT_EQ(c.shadowRadius, 9);
    EXPECT_NEAR(c.shadowOpacity, 0.5, 1e-6);
    // Comparing the stored forms also closes the loop: what was read back would be written again
    // as the same text, so repeated saves do not drift.
    EXPECT_EQ(vl::lab_config::phoneBlurDictionary(c), vl::lab_config::phoneBlurDictionary(lab->currentConfig()));

    // A thumbnail ignores what is stored but reports it.
    auto thumb = vl::LabRegistry::shared().makeThumb(12);
    EXPECT_TRUE(thumb->settings().hasConfig);
    EXPECT_EQ(thumb->nodeArray[0]->device->mId, defaultDevice()->mId);
    EXPECT_EQ(thumb->nodeArray[0]->transformAngle, 0);
}

// Runs one bad value at a time through storing, building and laying out. The fallback has to work
// key by key: one broken entry must neither spoil the others nor leave a number that layout cannot
// use.
TEST_F(PhoneBlurTest, MalformedValueKeepsThatKeysDefault) {
    host::testing::Harness h("phone-390");
    // Every other key holds a good value, which must survive the bad one.
    const vl::LabConfigDictionary good{
        {"content-center", "0.30#0.60"}, {"content-ratio", "0.80"},     {"transform", "5.00"},
        {"canvas-blur", "1#40"},         {"canvas-color", "0.00,0.00,1.00,1.00#0"},
        {"canvas-ratio", "0.75#3:4"},    {"shadow", "0.00,0.00,0.00,1.00#2.000000,3.00#6#0.50"},
    };
    struct Case { const char* key; const char* value; };
    const Case cases[] = {
        {"canvas-ratio", "0.00#"},            // would divide by zero
        {"canvas-ratio", "nan#2:1"},
        {"content-ratio", "NaN"},
        {"content-ratio", "-1.00"},
        {"content-center", "0.50"},           // no "#"
        {"content-center", "inf#0.50"},
        {"device", "12"},                     // no "#"
        {"device", "987654#0"},               // not in the catalogue
        {"shadow", "0.00,0.00,0.00,1.00#0.000000,0.00#0"},   // three parts
        {"shadow", "x#0.000000,0.00#0#1.00#1"},
        {"canvas-blur", "1#nan"},
        {"canvas-blur", "1#100000"},
        {"transform", "nan"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + " = " + k.value);
        vl::LabConfigDictionary d = good;
        // Replaces the good entry, or adds one in the two "device" cases, since `good` holds no
        // device. In those cases all seven other entries are checked below, otherwise six.
        d[k.key] = k.value;
        storeDictionary(d);
        auto lab = std::dynamic_pointer_cast<PhoneBlurView>(vl::LabRegistry::shared().makeEditable(12));
        ASSERT_TRUE(lab);
        const vl::PhoneBlurConfig got = lab->currentConfig();
        vl::PhoneBlurConfig expected;
        expected.deviceId = defaultDevice()->mId;
        expected.colorIndex = defaultDevice()->colorSelectedIndex;
        // `good` has no device entry, so the id and colour set above stay as they are and are
        // handed to `defaults`.
        vl::lab_config::readPhoneBlurDictionary(good, expected);
        vl::PhoneBlurConfig defaults;
        defaults.deviceId = expected.deviceId;
        defaults.colorIndex = expected.colorIndex;
        const std::string key = k.key;
        // The bad key is at its default; the others as stored.
        auto pick = [&](const vl::PhoneBlurConfig& c) { return vl::lab_config::phoneBlurDictionary(c).at(key); };
        // The comparison takes in the key's whole text, so one bad part drops the entire value:
        // with "nan#2:1" the label "2:1" must go too, although it could be read by itself.
        EXPECT_EQ(vl::lab_config::phoneBlurDictionary(got).at(key), pick(defaults));
        for (const auto& [name, value] : good) {
            if (name == key) continue;
            EXPECT_EQ(vl::lab_config::phoneBlurDictionary(got).at(name), value) << name;
        }
        // Layout sizes the device from this ratio, so it must be finite and above zero before
        // setupViews runs below.
        EXPECT_TRUE(std::isfinite(lab->contentRatio()) && lab->contentRatio() > 0);
        lab->setFrame({0, 0, 300, 400});
        lab->setupViews();   // lays out without a zero or NaN size
        EXPECT_TRUE(std::isfinite(lab->containerView->bounds().width()));
    }

    // A colour index the model does not have takes colour 0; an empty colour list reads back empty.
    storeDictionary({{"device", std::to_string(defaultDevice()->mId) + "#99"}, {"canvas-color", "#2"}});
    auto lab = std::dynamic_pointer_cast<PhoneBlurView>(vl::LabRegistry::shared().makeEditable(12));
    EXPECT_EQ(lab->nodeArray[0]->device->colorSelectedIndex, 0);
    EXPECT_TRUE(lab->settings().canvasColorArray.empty());
    EXPECT_EQ(lab->settings().canvasDirection, 2);
    EXPECT_EQ(vl::lab_config::phoneBlurDictionary(lab->currentConfig()).at("canvas-color"), "#2");
}

TEST_F(PhoneBlurTest, UnreadableArchiveKeepsEveryDefault) {
    host::testing::Harness h("phone-390");
    // Each value fails at a different stage: the archive breaks off, the value is not archive data
    // at all, or it unpacks properly but to an array.
    const base::Value stored[] = {
        base::Value(base::Value::Data{'V', 'L', 'K', 'A', '1', '\n', '{', '"', 'r'}),   // truncated
        base::Value(std::string("not an archive")),
        base::Value(base::archive(base::Value(base::Value::Array{base::Value(1)}))),     // not a dictionary
    };
    for (const base::Value& value : stored) {
        // Stored past the dictionary helper, which could only write well-formed settings.
        vl::UserDefaultStore::setObject(value, vl::lab_config::kPhoneBlurKey);
        auto lab = std::dynamic_pointer_cast<PhoneBlurView>(vl::LabRegistry::shared().makeEditable(12));
        ASSERT_TRUE(lab);
        // hasConfig tells that something is stored under the key, not that it could be read.
        EXPECT_TRUE(lab->settings().hasConfig);
        vl::PhoneBlurConfig defaults;
        defaults.deviceId = defaultDevice()->mId;
        defaults.colorIndex = defaultDevice()->colorSelectedIndex;
        EXPECT_EQ(vl::lab_config::phoneBlurDictionary(lab->currentConfig()), vl::lab_config::phoneBlurDictionary(defaults));
        // What was stored is left as it was.
        EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::lab_config::kPhoneBlurKey), value);
    }
}

// Calls the static deviceSize directly, so no view or harness is needed. Ids 5 and 120 lie on
// either side of the limit of 100 that parts phones from large devices.
TEST_F(PhoneBlurTest, DeviceFitBranches) {
    vl::DeviceModel phone;
    phone.mId = 5;
    phone.setWidth(500);
    phone.setHeight(1000);   // ratio 0.5
    vl::DeviceModel large = phone;
    large.mId = 120;
    large.setWidth(1600);
    large.setHeight(1000);   // ratio 1.6
    vl::DeviceModel largeLandscape = large;
    largeLandscape.setWidth(1000);
    largeLandscape.setHeight(1600);
    largeLandscape.landscape = true;   // turned: 1600 x 1000 again
    struct Case { const char* name; const vl::DeviceModel* d; gfx::Size canvas; double cr; gfx::Size expected; };
    // Worked through: the phone at height 400 is 200 wide and fits in 300, but not in 150, so it
    // becomes 150 x 300. The large device of ratio 1.6 on a 4:3 canvas takes 0.75 of the height,
    // 225, and is 360 wide; landscape takes 0.75 of the width, 300, and is 187.5 high. On a 2:1
    // canvas it is the narrower one and gets the full height, 200, and width 320.
    const Case cases[] = {
        // A phone fits by height while narrow enough...
        {"phone by height", &phone, {300, 400}, 1, {200, 400}},
        // ...and by width when a canvas narrower than the phone would cut it.
        {"phone by width", &phone, {150, 400}, 1, {150, 300}},
        {"phone smaller", &phone, {300, 400}, 0.5, {100, 200}},
        // A large device wider than the canvas: by width when landscape, else by height.
        {"large by height", &large, {400, 300}, 0.75, {360, 225}},
        {"large landscape by width", &largeLandscape, {400, 300}, 0.75, {300, 187.5}},
        // A large device narrower than the canvas goes the phones' way.
        {"large on a wide canvas", &large, {400, 200}, 1, {320, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Size got = PhoneBlurView::deviceSize(*c.d, c.canvas, c.canvas.width / c.canvas.height, c.cr);
        EXPECT_NEAR(got.width, c.expected.width, 1e-3);
        EXPECT_NEAR(got.height, c.expected.height, 1e-3);
    }
}

// Drives the gesture steps in the order a recogniser reports them, Began, Changed, Ended. The
// parts share one canvas, so angle and ratio are put back between them.
TEST_F(PhoneBlurTest, HandlesSnapScaleTurnAndPinchFloor) {
    host::testing::Harness h("phone-390");
    auto lab = editable({300, 400});
    ASSERT_TRUE(lab);
    lab->setEditingDevice(true);
    EXPECT_FALSE(lab->panButton->isHidden());
    EXPECT_EQ(lab->contentView->layer()->borderWidth(), 2);

    // Released 4 points right of and 12 below the centre: x snaps to the middle, y stays low.
    lab->panMoveStep(State::Began, {});
    lab->panMoveStep(State::Changed, {4, 12});
    lab->panMoveStep(State::Ended, {});
    // The centre starts at (150, 200) and is moved to (154, 212). A gap of 4 points snaps on
    // release and one of 12 does not.
    EXPECT_EQ(lab->containerView->center(), gfx::Point(150, 212));
    // The released place must also be written back as a fraction of the canvas, 212 / 400 = 0.53,
    // because the next layout starts from that fraction and not from the view.
    EXPECT_NEAR(lab->contentCenter().y, 212.0 / 400, 1e-12);

    // The handles sit on the turned corners.
    lab->nodeArray[0]->transformAngle = 90;
    lab->reloadDeviceView();
    // These are the unturned width and height. A quarter turn takes an offset (x, y) from the
    // centre to (-y, x), so the bottom right corner (w/2, h/2), where the drag handle sits, goes
    // to (-h/2, w/2), and the pan handle's top right corner (w/2, -h/2) goes to (h/2, w/2).
    const gfx::Size b = lab->containerView->bounds().size;
    const gfx::Point C = lab->containerView->center();
    EXPECT_NEAR(lab->panButton->center().x, C.x + b.height / 2, 1e-9);
    EXPECT_NEAR(lab->panButton->center().y, C.y + b.width / 2, 1e-9);
    EXPECT_NEAR(lab->dragButton->center().x, C.x - b.height / 2, 1e-9);
    EXPECT_NEAR(lab->dragButton->center().y, C.y + b.width / 2, 1e-9);
    lab->nodeArray[0]->transformAngle = 0;
    lab->reloadDeviceView();

    // The drag handle pulled twice as far from the centre doubles the size; swung a quarter turn
    // about the centre it turns the device by 90 degrees.
    {
        // Moving the handle by Q - c puts it at c + 2(Q - c), twice as far out along the same
        // line, so the size doubles and the angle stays.
        const gfx::Point Q = lab->dragButton->center(), c = lab->containerView->center();
        lab->dragMoveStep(State::Began, {});
        lab->dragMoveStep(State::Changed, {Q.x - c.x, Q.y - c.y});
        lab->dragMoveStep(State::Ended, {});
        EXPECT_NEAR(lab->contentRatio(), 2, 1e-6);
        lab->setContentRatio(1);
        // Setting the ratio alone does not bring the handle back to its corner. The layout must
        // run before `q` is read, while `c` still holds because scaling leaves the centre in
        // place.
        lab->reloadDeviceView();
        const gfx::Point q = lab->dragButton->center();
        const gfx::Point d{q.x - c.x, q.y - c.y};
        lab->dragMoveStep(State::Began, {});
        // Added to the starting offset d this gives (-d.y, d.x): the same length, turned by 90
        // degrees, so the angle changes and the ratio must not.
        lab->dragMoveStep(State::Changed, {-d.y - d.x, d.x - d.y});
        lab->dragMoveStep(State::Ended, {});
        EXPECT_NEAR(lab->nodeArray[0]->transformAngle, 90, 1e-4);
        EXPECT_NEAR(lab->contentRatio(), 1, 1e-6);
    }
    // A step from the centre itself changes nothing (no zero or NaN size).
    lab->dragButton->setCenter(lab->containerView->center());
    lab->dragMoveStep(State::Began, {});
    lab->dragMoveStep(State::Changed, {0.3, 0.2});
    EXPECT_NEAR(lab->contentRatio(), 1, 1e-6);
    // The quarter turn above left the angle at about 90; the pinch part starts upright again.
    lab->nodeArray[0]->transformAngle = 0;

    // A pinch ending below a tenth of the canvas stops at 0.1.
    lab->pinchStep(State::Began, 0.05);
    lab->pinchStep(State::Ended, 1);
    // The floor is a float constant widened to double, so comparing with a plain 0.1 would fail.
    EXPECT_EQ(lab->contentRatio(), double(0.1f));
    // After the pinch the size must rest in contentRatio alone. A transform left on the container
    // would scale the device a second time.
    EXPECT_TRUE(lab->containerView->transform().isIdentity());

    lab->setEditingDevice(false);
    EXPECT_TRUE(lab->panButton->isHidden());
    EXPECT_EQ(lab->contentView->layer()->borderWidth(), 0);
}

TEST_F(PhoneBlurTest, TouchRoutingLeavesTheScreensMiddleToThePhoto) {
    host::testing::Harness h("phone-390");
    auto lab = editable({300, 400});
    ASSERT_TRUE(lab);
    // At 0.8 the device leaves a margin, so the point 10 points up and left of its corner is still
    // on the canvas.
    lab->setContentRatio(0.8);
    lab->reloadDeviceView();
    const gfx::Rect screen = lab->itemView->frame();
    const gfx::Point origin = lab->containerView->frame().origin;
    // Takes a point relative to the container's corner, the space `screen` is measured in, and
    // adds the container's origin to get canvas coordinates.
    auto touchAt = [&](double x, double y) {
        auto t = std::make_shared<ui::Touch>();
        t->setWindow(lab);
        t->setLocation({origin.x + x, origin.y + y});
        return t;
    };
    // After the place and the editing flag come the answers expected for the container's pan, the
    // container's pinch and the canvas's pinch, in that order.
    struct Case { const char* name; gfx::Point at; bool editing; bool pan, pinch, canvasPinch; };
    // At mid-height the top and bottom edges are far away, so only the distance from the left edge
    // decides: 25 points in belongs to the photo, 15 points in to the device.
    const double midY = screen.y() + screen.height() / 2;
    const Case cases[] = {
        {"well inside the screen", {screen.x() + 25, midY}, false, false, false, false},
        {"within 20 points of the screen's edge", {screen.x() + 15, midY}, false, true, true, false},
        {"inside while editing", {screen.x() + 25, midY}, true, true, true, false},
        {"on the background", {-10, -10}, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lab->setEditingDevice(c.editing);
        auto t = touchAt(c.at.x, c.at.y);
        EXPECT_EQ(lab->shouldReceiveTouch(lab->contentPanGesture.get(), t.get()), c.pan);
        EXPECT_EQ(lab->shouldReceiveTouch(lab->contentPinchGesture.get(), t.get()), c.pinch);
        EXPECT_EQ(lab->shouldReceiveTouch(lab->devicePinchGesture.get(), t.get()), c.canvasPinch);
    }
}

TEST_F(PhoneBlurTest, ExportSizeTurnShadowAndAlpha) {
    struct Case { const char* device; gfx::Size canvas; double width; gfx::Size expected; };
    // Traced: 1000.6 is cut to 1000, and 1000 x 300 / 400 = 750. For 330 x 400 at 801 the width is
    // 801 x 330 / 400 = 660.825, cut to 660, so rounding up instead would fail here.
    const Case cases[] = {
        {"phone-390", {300, 400}, 1200, {900, 1200}},
        {"phone-375", {300, 400}, 1200, {900, 1200}},
        {"phone-390", {400, 300}, 1000.6, {1000, 750}},
        {"phone-375", {330, 400}, 801, {660, 801}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.width));
        // Declared before the canvas and so destroyed after it, which keeps the host environment
        // in place for the canvas's whole life.
        host::testing::Harness h(c.device);
        auto lab = editable(c.canvas);
        ASSERT_TRUE(lab);
        // The device's own contentRatio() passed here is not the settings' contentRatio set to 0.7
        // below, which scales the device on the canvas.
        lab->nodeArray[0]->setupWithPhoto(solidPicture(600, 1200, kRed), lab->nodeArray[0]->device->contentRatio());
        // Blur is off so the background is one flat colour. Otherwise the corners would show the
        // blurred red photo and could not be compared with blue.
        lab->editSettings<vl::PhoneBlurSettings>([](vl::PhoneBlurSettings& s) {
            s.allowBlurBg = false;
            s.canvasColorArray = {gfx::Color::p3(kBlue.r, kBlue.g, kBlue.b)};
            s.contentRatio = 0.7;
        });
        // Sets the angle and shadow radius and exports. Shadow colour and opacity are the same
        // each time, so two results on one canvas colour differ only through these arguments.
        auto exportAt = [&](double angle, std::int64_t shadow) {
            lab->nodeArray[0]->transformAngle = angle;
            lab->editSettings([shadow](vl::LabSettings& s) {
                s.shadowRadius = shadow;
                s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
                s.shadowOpacity = 1;
            });
            vl::LabExportJob job = lab->exportJob(c.width);
            EXPECT_EQ(job.size(), c.expected);
            gfx::ImagePtr direct = lab->labScreenshotWithMinWidth(c.width);
            EXPECT_TRUE(direct && direct->pixelSize() == c.expected);   // no redraw by the job
            return direct;
        };
        gfx::ImagePtr upright = exportAt(0, 0), slight = exportAt(0.5, 0), turned = exportAt(2, 0);
        ASSERT_TRUE(upright && slight && turned);
        const int W = int(c.expected.width), H = int(c.expected.height);
        // The photo is in the middle, the background at the corners.
        EXPECT_TRUE(near(upright->pixelAt(W / 2, H / 2), kRed, 6));
        EXPECT_TRUE(near(upright->pixelAt(2, 2), kBlue, 4));
        EXPECT_EQ(upright->pixelAt(2, 2).a, 255);
        // Half a degree is exported upright; two degrees are turned.
        int differ = 0, differTurned = 0;
        // Sampling each seventh pixel gives 129 x 172 = 22188 points at 900 x 1200. The slight
        // turn must match exactly. The real turn counts only changes above 30 and needs more than
        // 20 of them: two degrees moves the ends of a device 840 pixels tall by about 15 pixels
        // sideways.
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x += 7) {
                differ += !(upright->pixelAt(x, y) == slight->pixelAt(x, y));
                differTurned += !near(upright->pixelAt(x, y), turned->pixelAt(x, y), 30);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(differTurned, 20);
        // Only one case passes this test, so the two fixed file names are not overwritten by a
        // later one.
        if (std::string(c.device) == "phone-390" && c.canvas.width == 300) {
            writePNG(upright, "phoneblur_upright.png");
            writePNG(turned, "phoneblur_turned.png");
        }
        // A turned device carries its shadow: the background right beside it darkens.
        gfx::ImagePtr shadowed = exportAt(2, 20);
        const vl::DeviceModel& d = *lab->nodeArray[0]->device;
        // Measured on the export's own size to find the device's edge in pixels. The upright size
        // will do for a two degree turn, which widens the half width at mid-height by only 0.06
        // percent.
        const gfx::Size ds = PhoneBlurView::deviceSize(d, c.expected, c.canvas.width / c.canvas.height, 0.7);
        const int beside = int(W / 2 + ds.width / 2 + 0.03 * W);
        // A device nearly as wide as the canvas leaves no background to sample, and reading past
        // the right edge would be out of range.
        if (beside < W) {
            const gfx::RGBA8 plain = turned->pixelAt(beside, H / 2), dark = shadowed->pixelAt(beside, H / 2);
            EXPECT_TRUE(near(plain, kBlue, 4));
            // Blue is the background's strongest channel, at 210, so a black shadow shows most
            // clearly there.
            EXPECT_LT(int(dark.b), int(plain.b) - 20);
        }
        // A clear first colour gives alpha where nothing is drawn.
        lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::clear()}; });
        // Passing radius 0 takes away the shadow left by the export above, so the corner's alpha
        // depends on the canvas colour alone. The clear colour comes last because the earlier
        // checks need the blue background.
        gfx::ImagePtr clear = exportAt(0, 0);
        EXPECT_EQ(clear->pixelAt(2, 2).a, 0);
        EXPECT_EQ(clear->pixelAt(W / 2, H / 2).a, 255);
    }
}

// Follows a real library photo through export and a saved file. The photos have to be written
// before the library is opened, since assetNamed looks them up there.
TEST_F(PhoneBlurTest, ExportReadBackOwnMetadataAndMissingPhoto) {
    host::testing::Harness h("phone-390");
    writePhoto("a.jpg", solidPicture(600, 1200, kGreen), "Phone Camera A");
    writePhoto("b.jpg", solidPicture(600, 1200, kBlue), "Phone Camera B");
    openLibrary();
    auto lab = editable({300, 400});
    ASSERT_TRUE(lab);
    lab->editSettings([](vl::LabSettings& s) { s.allowBlurBg = false; });
    const double r = lab->nodeArray[0]->device->contentRatio();
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), r);
    // On the 300 x 400 canvas 800 is the longer side, so the picture is 600 x 800 and (300, 400)
    // below is its middle, inside the screen.
    vl::LabExportResult result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_TRUE(near(result.image->pixelAt(300, 400), kGreen, 8));
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "pb1.jpg"), "600x800 Display P3\nPhone Camera A\n");
    // A photo replaced before a second export carries its own properties.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), r);
    // A new job is made for the replaced photo. If the first job's properties were kept on the
    // node, the model would still read A.
    result = lab->exportJob(800).render();
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "pb2.jpg"), "600x800 Display P3\nPhone Camera B\n");
    // Deleted behind the library's back: counted and drawn empty.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 1);
    // The middle must not be blue: a picture kept from the previous export may not stand in for a
    // photo that can no longer be loaded, or the count and the image would disagree.
    EXPECT_FALSE(near(result.image->pixelAt(300, 400), kBlue, 8));
}

TEST_F(PhoneBlurTest, SetUpSizingAndHooks) {
    host::testing::Harness h("phone-390");
    auto setup = vl::LabSetupRegistry::shared().setupFor(12);
    ASSERT_TRUE(setup && setup->size);
    struct Case { double ratio; const char* label; double width, maxHeight; gfx::Size expected; };
    // The ratio is width over height: 390 / 1.3333 = 292.5 and 390 / 0.75 = 520 both fit under
    // 600. With only 400 allowed the height is held there and the width shrinks to 400 x 0.75 =
    // 300, which keeps the shape.
    const Case cases[] = {
        {double(4.0f / 3.0f), "", 390, 600, {390, 292.5}},
        {0.75, "3:4", 390, 600, {390, 520}},
        {0.75, "3:4", 390, 400, {300, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Not laid out on purpose: the size has to come from the settings' ratio, since no frame
        // exists yet.
        auto lab = std::dynamic_pointer_cast<PhoneBlurView>(vl::LabRegistry::shared().makeEditable(12));
        lab->editSettings([&](vl::LabSettings& s) {
            s.canvasRatio = c.ratio;
            s.canvasRatioString = c.label;
        });
        vl::LabSetupContext context{};
        context.minWidth = c.width;
        context.maxContainerHeight = c.maxHeight;
        const gfx::Size got = setup->size(*lab, context);
        EXPECT_NEAR(got.width, c.expected.width, 0.01);
        EXPECT_NEAR(got.height, c.expected.height, 0.01);
    }
    auto lab = editable({300, 400});
    auto& hooks = setup->hooks.panel;
    // Checked with ASSERT because each of the four is called below, and calling an empty one would
    // stop the whole run.
    ASSERT_TRUE(hooks.openScale && hooks.setScale && hooks.scaleClosed && hooks.canvasRatioChosen);
    // Opening the scale panel returns the current ratio for its control, and also starts device
    // editing and selects the only node, as the next two checks show.
    EXPECT_EQ(hooks.openScale(*lab), 1);
    EXPECT_TRUE(lab->editingDevice());
    EXPECT_EQ(lab->editingIndex(), 0);
    hooks.setScale(*lab, 0.5);
    // Half of the 400 point canvas height. The view has its new size as soon as the hook returns,
    // with no further layout call.
    EXPECT_NEAR(lab->containerView->bounds().height(), 200, 1e-9);
    hooks.scaleClosed(*lab);
    EXPECT_FALSE(lab->editingDevice());
    lab->setContentCenter({0.2, 0.3});
    // Choosing a canvas ratio puts the device back to its starting place and size, so both the
    // centre set above and the 0.5 left by setScale must be gone.
    hooks.canvasRatioChosen(*lab, 1);
    EXPECT_EQ(lab->contentCenter(), gfx::Point(0.5, 0.5));
    EXPECT_EQ(lab->contentRatio(), 1);
}

}  // namespace
