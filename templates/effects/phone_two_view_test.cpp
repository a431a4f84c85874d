// The phone pair (20): modes, the three arrangements, selection, the stored settings with their
// damaged forms, the editor's set-up, and exports measured by their pixels and read back from files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "canvas/lab_config.h"
#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/base/keyed_archive.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects.h"
#include "templates/effects/phone_two_view.h"
#include "toolkit/color_string.h"
#include "toolkit/device_manager.h"
#include "platform/ui/window.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"
#include "toolkit/user_default_store.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::PhoneTwoView;

// One flat, opaque colour in Display P3, so a pixel sampled anywhere inside a phone's screen tells
// which picture was drawn there.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Returns what the command prints to standard output. Its exit status is dropped, and a pipe that
// cannot be opened gives an empty string, so a missing tool shows up as a failed comparison of the
// text.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Keeps a picture in the output folder for looking at. Its pixels are not compared here, but a
// failed write fails the test.
void writePNG(const gfx::ImagePtr& image, const std::string& name) {
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*image)).ok());
}

// Any two of these differ by more than 100 in at least one channel, far beyond the tolerances used
// with them, so one cannot be taken for another.
const gfx::RGBA8 kRed{220, 40, 40, 255}, kGreen{40, 200, 80, 255}, kBlue{40, 60, 210, 255};

// The default tolerance allows for expected frames written with two or three decimals.
void expectRect(const gfx::Rect& got, const gfx::Rect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(got.x(), expected.x(), tolerance);
    EXPECT_NEAR(got.y(), expected.y(), tolerance);
    EXPECT_NEAR(got.width(), expected.width(), tolerance);
    EXPECT_NEAR(got.height(), expected.height(), tolerance);
}

class PhoneTwoTest : public photos::testing::LibraryFixture {
protected:
    // The effects are registered before each test body because editable(), makeThumb(20) and
    // setupFor(20) look the type up in the registries.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // Makes the pair through the registry, so initView has already read whatever is stored: call
    // store() first. A failed lookup is recorded and returned as null, which is why callers assert
    // on the result.
    static std::shared_ptr<PhoneTwoView> editable() {
        auto lab = std::dynamic_pointer_cast<PhoneTwoView>(vl::LabRegistry::shared().makeEditable(20));
        EXPECT_TRUE(lab);
        if (lab) lab->allowLoadImage = false;
        return lab;
    }

    // An editable pair laid out at `size` with paddings 20, spacing 10, spacingY 30.
    static std::shared_ptr<PhoneTwoView> laidOut(gfx::Size size, std::int64_t style = 0) {
        auto lab = editable();
        if (!lab) return nullptr;
        // Settings first, then the frame, then the layout. setupViews is called directly, so
        // frameArray is filled without a window. The other settings stay as initView left them.
        lab->editSettings<vl::PhoneTwoSettings>([style](vl::PhoneTwoSettings& s) {
            s.paddingLeft = s.paddingTop = 20;
            s.itemSpacing = 10;
            s.spacingY = 30;
            s.style = style;
        });
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    // Writes the dictionary as it is given, damaged values included; the next pair made reads it.
    static void store(const vl::LabConfigDictionary& d) { vl::lab_config::storeDictionary(vl::lab_config::kPhoneTwoKey, d); }

    // Writes a JPEG into the library folder with a capture date and a camera model, so that an
    // export which took over a photo's metadata could be told by its Model tag. Call it before
    // openLibrary().
    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = "2024:05:06 08:00:00";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props));
    }

    // Saves the picture as the app does, then reads the file back with outside tools: its size,
    // its colour profile and its camera model.
    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        // With -s three times exiftool prints bare values and nothing for a tag that is absent. A
        // model that slipped into the file would therefore add a line after the profile's name.
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(PhoneTwoTest, ModesDevicesAndStoredMark) {
    host::testing::Harness h("phone-390");
    const vl::DeviceModelPtr third = PhoneTwoView::defaultDevice();
    ASSERT_TRUE(third);
    ASSERT_GE(vl::DeviceManager::sharedInstance().iPhoneArray().size(), 3u);
    EXPECT_EQ(third, vl::DeviceManager::sharedInstance().iPhoneArray()[2]);
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(20));
    // The same checks run twice, without and with a store, since a thumbnail and an editable pair
    // differ only in what they do with stored settings.
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "settings stored" : "nothing stored");
        if (stored) {
            vl::PhoneTwoConfig c;
            // Values that differ from the defaults in style and step, so that applying and
            // ignoring the store can be told apart.
            c.style = 2;
            c.spacingY = 44;
            c.deviceId = 1;
            c.colorIndex = 1;
            store(vl::lab_config::phoneTwoDictionary(c));
        }
        // Both are made after the store is written, because initView is where it is read.
        auto thumb = vl::LabRegistry::shared().makeThumb(20);
        auto live = editable();
        ASSERT_TRUE(thumb && live);
        for (const auto& lab : {thumb, std::static_pointer_cast<vl::LabBaseView>(live)}) {
            ASSERT_EQ(lab->nodeArray.size(), 2u);
            EXPECT_EQ(lab->settings().maxNodeCount, 1);
            EXPECT_EQ(lab->settings().canvasRatio, 1);
            EXPECT_EQ(lab->settings().itemRatioString, "Auto");
            EXPECT_TRUE(lab->settings().canvasRatioString.empty());
            EXPECT_TRUE(lab->settings().allowItemRotate);
            // Both modes report the store; only the live pair applies it, as checked below.
            EXPECT_EQ(lab->settings().hasConfig, stored);
            EXPECT_NE(lab->nodeArray[0]->nid, lab->nodeArray[1]->nid);
            for (const auto& node : lab->nodeArray) {
                EXPECT_TRUE(node->emptyNode());   // no demo photos: the screens show their tint
                EXPECT_EQ(node->borderType, 1);
                ASSERT_TRUE(node->device);
                EXPECT_NE(node->device, third);   // each phone holds its own copy
                EXPECT_EQ(node->targetRatio, node->device->contentRatio());
            }
            // Not shared with each other either: a colour picked for one phone must not reach the
            // second.
            EXPECT_NE(lab->nodeArray[0]->device, lab->nodeArray[1]->device);
        }
        // The thumbnail shows the default layout whatever is stored; the editor's pair restores it.
        EXPECT_EQ(thumb->nodeArray[0]->device->mId, third->mId);
        EXPECT_EQ(static_cast<PhoneTwoView&>(*thumb).style(), 0);
        EXPECT_EQ(live->nodeArray[0]->device->mId, stored ? 1 : third->mId);
        // Read from the second node on purpose: the store holds one device, and both phones take
        // it.
        EXPECT_EQ(live->nodeArray[1]->device->colorSelectedIndex, stored ? 1 : third->colorSelectedIndex);
        EXPECT_EQ(live->style(), stored ? 2 : 0);
        // Without a store the step is 0 here, as makeEditable does not run the editor's create
        // step, which would set the first-use spacings.
        EXPECT_EQ(live->settings().spacingY, stored ? 44 : 0);
        EXPECT_FALSE(thumb->isUserInteractionEnabled());
        EXPECT_TRUE(live->isUserInteractionEnabled());
    }
}

TEST_F(PhoneTwoTest, ArrangementsByStyleAndWidth) {
    host::testing::Harness h("phone-390");
    // One canvas and style with the frames they must give; paddings are 20 and the step 30
    // throughout. Level at 400 wide: the full height of 360 would need 40 + 2 x 175.9 + 10 =
    // 401.8, so the height becomes 350 / 0.977 = 358.1. With spacing -40 the pair needs only
    // 351.8, keeps its 360 and overlaps by 40.
    struct Case {
        const char* name;
        gfx::Size canvas;
        std::int64_t style, itemSpacing;
        gfx::Rect first, second;
    };
    // The third iPhone is 430 x 880 (ratio 0.48863637 in single precision).
    const Case cases[] = {
        {"step down", {400, 400}, 0, 10, {33.75, 20, 161.25, 330}, {205, 50, 161.25, 330}},
        // Level: the spacing no longer shortens the phones, which then need more than the width.
        {"level, narrowed", {400, 400}, 1, 10, {20, 20.930, 175, 358.140}, {205, 20.930, 175, 358.140}},
        {"step up", {400, 400}, 2, 10, {33.75, 50, 161.25, 330}, {205, 20, 161.25, 330}},
        {"any other style steps up", {400, 400}, 7, 10, {33.75, 50, 161.25, 330}, {205, 20, 161.25, 330}},
        {"narrow: centred vertically", {300, 400}, 0, 10, {20, 57.093, 125, 255.814}, {155, 87.093, 125, 255.814}},
        {"negative spacing overlaps", {400, 400}, 1, -40, {44.091, 20, 175.909, 360}, {180, 20, 175.909, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = laidOut(c.canvas, c.style);
        ASSERT_TRUE(lab);
        // laidOut() used a spacing of 10, so the case's own value needs a second layout.
        lab->editSettings([&](vl::LabSettings& s) { s.itemSpacing = c.itemSpacing; });
        lab->setupViews();
        // Still two after two layouts: each run starts the list again rather than adding to it.
        ASSERT_EQ(lab->frameArray.size(), 2u);
        expectRect(lab->frameArray[0], c.first);
        expectRect(lab->frameArray[1], c.second);
        expectRect(lab->phones.containerViewArray[1]->frame(), c.second);
        // The screen: the frame less its 24-pixel paddings, the photo's crop at the screen's ratio.
        const double w = c.second.width(), hh = c.second.height();
        // For the 161.25 x 330 phone this is an inset of 9 on each side, hence a screen of 143.25
        // x 312.
        expectRect(lab->phones.itemViewArray[1]->frame(),
                   {w * double(24.0f / 430.0f), hh * double(24.0f / 880.0f), w * double(1 - 24.0f / 430.0f - 24.0f / 430.0f),
                    hh * double(1 - 24.0f / 880.0f - 24.0f / 880.0f)});
        EXPECT_TRUE(lab->nodeArray[1]->phoneImageRef);   // the frame picture was read for the layout
    }
    // The second phone lies over the first.
    auto lab = laidOut({400, 400}, 1);
    // Later subviews are drawn over earlier ones, so the order in this list decides which phone is
    // on top when they overlap.
    const auto& subviews = lab->subviews();
    const auto at = [&](const std::shared_ptr<ui::View>& v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
    EXPECT_LT(at(lab->phones.containerViewArray[0]), at(lab->phones.containerViewArray[1]));
    // A turned phone turns its content only; the container keeps its place.
    lab->nodeArray[0]->transformAngle = 30;
    // The angle is a plain field of the node; it shows only after another layout.
    lab->setupViews();
    expectRect(lab->phones.containerViewArray[0]->frame(), lab->frameArray[0]);
    // The turned content's frame is the box around it, which for a tall phone is clearly wider
    // than the upright one.
    EXPECT_GT(lab->phones.contentViewArray[0]->frame().width(), lab->frameArray[0].width() + 10);
    // Half of the 400 canvas width.
    EXPECT_EQ(lab->maxItemSpacing(), 200);
}

TEST_F(PhoneTwoTest, SelectionMarksAndPictureTouches) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut({400, 400});
    ASSERT_TRUE(lab);
    std::vector<std::int64_t> selected;
    // Records each report by node id, with -1 standing for a null node, so that order and number
    // of the reports can be compared at the end.
    lab->selectBlock = [&](const vl::LabNodePtr& node) { selected.push_back(node ? node->nid : -1); };
    // The selection mark is a border on the phone's content; 0 means unmarked.
    auto border = [&](std::size_t i) { return lab->phones.contentViewArray[i]->layer()->borderWidth(); };
    // A picture takes touches only while its phone is selected. Otherwise the touch is left for
    // the slot, whose tap selects it.
    auto touches = [&](std::size_t i) { return lab->phones.itemViewArray[i]->imageView()->isUserInteractionEnabled(); };
    EXPECT_FALSE(touches(0) || touches(1));

    lab->tapPhone(1);
    EXPECT_EQ(lab->editingIndex(), 1);
    EXPECT_EQ(border(0), 0);
    EXPECT_EQ(border(1), 2);
    EXPECT_TRUE(lab->phones.itemViewArray[1]->selected);
    EXPECT_FALSE(touches(0));
    EXPECT_TRUE(touches(1));
    lab->tapPhone(0);
    // Moving the selection straight from one phone to the other has to switch the touches off on
    // the first as well as on at the second.
    EXPECT_EQ(lab->editingIndex(), 0);
    EXPECT_TRUE(touches(0));
    EXPECT_FALSE(touches(1));
    // A second tap on the selected phone ends editing: no marks, no picture takes touches.
    lab->tapPhone(0);
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(border(0), 0);
    EXPECT_EQ(border(1), 0);
    EXPECT_FALSE(touches(0) || touches(1));
    // Three taps, three reports: the last comes from the tap that ended editing.
    EXPECT_EQ(selected, (std::vector<std::int64_t>{lab->nodeArray[1]->nid, lab->nodeArray[0]->nid, lab->nodeArray[0]->nid}));

    // Through a real tap on the canvas.
    h.window()->addSubview(lab);
    // The pair was put in a window first, so this tap takes the way of a real one, through the
    // item's handler that initView installed, to tapPhone(1).
    h.tap(*lab->phones.itemViewArray[1]);
    h.runUntilIdle(1);
    EXPECT_EQ(lab->editingIndex(), 1);
    // Thumbnails take no taps.
    auto thumb = std::dynamic_pointer_cast<PhoneTwoView>(vl::LabRegistry::shared().makeThumb(20));
    // Calling the method directly shows that it refuses thumbnails itself, apart from the item's
    // own tap switch checked below.
    thumb->tapPhone(0);
    EXPECT_EQ(thumb->editingIndex(), -1);
    EXPECT_FALSE(thumb->phones.itemViewArray[0]->allowTap());
}

TEST_F(PhoneTwoTest, SavedSettingsComeBackByteExact) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut({400, 400}, 2);
    ASSERT_TRUE(lab);
    // A copy again, so that the colour set next stays out of the shared catalogue and out of later
    // tests. This model has id 2, which gives "2#2" below.
    lab->nodeArray[0]->device = vl::DeviceManager::sharedInstance().iPhoneArray()[1]->copiedModel();
    lab->nodeArray[0]->device->colorSelectedIndex = 2;
    // Two different angles, so that a swap or a shared value would show in the stored text.
    lab->nodeArray[0]->transformAngle = 15;
    lab->nodeArray[1]->transformAngle = 330;
    lab->editSettings([](vl::LabSettings& s) {
        s.paddingTop = 33;
        s.paddingLeft = 12;
        s.itemSpacing = -8;
        s.spacingY = 41;
        s.allowBlurBg = true;
        s.bgBlurRadius = 40;
        s.canvasColorArray = {gfx::Color::displayP3(1, 0, 0, 1), gfx::Color::displayP3(0, 0.5, 1, 1)};
        s.canvasDirection = 1;
        s.canvasRatio = 0.75;
        s.canvasRatioString = "3:4";
        s.shadowColor = gfx::Color::displayP3(0.2, 0.4, 0.6, 1);
        s.shadowOffset = {3, -4};
        s.shadowRadius = 6;
        s.shadowOpacity = 0.5;
    });
    lab->saveConfig();
    const auto stored = vl::lab_config::loadDictionary(vl::lab_config::kPhoneTwoKey);
    ASSERT_TRUE(stored);
    // Pins the exact text of each key. Parts are joined with "#", whole numbers are written plain,
    // and colours, angles and the ratio with two decimals. The shadow's horizontal offset has six
    // decimals and its vertical one two.
    const vl::LabConfigDictionary expected{
        {"style", "2"},
        {"spacingY", "41"},
        {"itemSpacing", "-8"},
        {"device", "2#2"},
        {"paddingTop", "33"},
        {"paddingLeft", "12"},
        {"transform", "15.00#330.00"},
        {"canvas-blur", "1#40"},
        {"canvas-color", "1.00,0.00,0.00,1.00#0.00,0.50,1.00,1.00#1"},
        {"canvas-ratio", "0.75#3:4"},
        {"shadow", "0.20,0.40,0.60,1.00#3.000000,-4.00#6#0.50"},
    };
    EXPECT_EQ(*stored, expected);

    auto next = editable();
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->settings().hasConfig);
    // Reading the store and writing it again must give the same text, so repeated saves do not
    // drift.
    EXPECT_EQ(vl::lab_config::phoneTwoDictionary(next->currentConfig()), expected);
    EXPECT_EQ(next->nodeArray[1]->device->mId, 2);   // both phones take the stored device
    EXPECT_EQ(next->nodeArray[1]->transformAngle, 330);
    // The fresh pair's own form: an unset ratio label is written empty.
    vl::UserDefaultStore::setObject(base::Value(), vl::lab_config::kPhoneTwoKey);
    auto fresh = editable();
    const vl::LabConfigDictionary d = vl::lab_config::phoneTwoDictionary(fresh->currentConfig());
    EXPECT_EQ(d.at("canvas-ratio"), "1.00#");
    EXPECT_EQ(d.at("canvas-color"), "1.00,1.00,1.00,1.00#2");
    EXPECT_EQ(d.at("shadow"), "0.00,0.00,0.00,1.00#0.000000,0.00#0#1.00");
    // Compared with the default model rather than a fixed id, so the check follows the catalogue.
    EXPECT_EQ(d.at("device"), std::to_string(PhoneTwoView::defaultDevice()->mId) + "#" +
                                  std::to_string(PhoneTwoView::defaultDevice()->colorSelectedIndex));
}

TEST_F(PhoneTwoTest, DamagedValuesKeepTheirDefaultsOnly) {
    host::testing::Harness h("phone-390");
    // A good store, then one key replaced at a time: that key keeps its default, the others apply.
    vl::PhoneTwoConfig good;
    // Spacings, angles and ratio that differ from a fresh pair's: if a damaged key took a good one
    // down with it, the comparison below would notice.
    good.style = 1;
    good.spacingY = 30;
    good.itemSpacing = 12;
    good.paddingTop = 20;
    good.paddingLeft = 21;
    good.deviceId = 1;
    good.colorIndex = 0;
    good.firstAngle = 10;
    good.lastAngle = 20;
    good.canvasRatio = 0.75;
    good.canvasRatioString = "3:4";
    good.shadowRadius = 4;
    const vl::LabConfigDictionary base = vl::lab_config::phoneTwoDictionary(good);
    const vl::PhoneTwoConfig defaults;
    // One key, the text that replaces its good value, and what the pair must show after reading
    // it.
    struct Case {
        const char* key;
        const char* value;
        std::function<void(const PhoneTwoView&)> check;
    };
    // Covers text that is no number, values out of range, a missing separator and too few parts. A
    // stored style of 7 is refused and becomes 0, although setupViews would lay out a 7 set in
    // code like a 2. For a device it is enough that the catalogue lacks the id.
    const Case cases[] = {
        {"style", "7", [](const PhoneTwoView& v) { EXPECT_EQ(v.style(), 0); }},
        {"spacingY", "abc", [](const PhoneTwoView& v) { EXPECT_EQ(v.settings().spacingY, 0); }},
        {"paddingLeft", "-5", [](const PhoneTwoView& v) { EXPECT_EQ(v.settings().paddingLeft, 0); }},
        // A ratio of 0 would divide by zero in the canvas rule: refused, the canvas stays automatic.
        {"canvas-ratio", "0.00#3:4",
         [](const PhoneTwoView& v) {
             // The number and its label stand or fall together: the "3:4" is dropped with the zero
             // before it.
             EXPECT_EQ(v.settings().canvasRatio, 1);
             EXPECT_TRUE(v.settings().canvasRatioString.empty());
         }},
        {"device", "999#0", [](const PhoneTwoView& v) { EXPECT_EQ(v.nodeArray[0]->device->mId, PhoneTwoView::defaultDevice()->mId); }},
        {"device", "x#y", [](const PhoneTwoView& v) { EXPECT_EQ(v.nodeArray[1]->device->mId, PhoneTwoView::defaultDevice()->mId); }},
        {"transform", "nan#15", [](const PhoneTwoView& v) { EXPECT_EQ(v.nodeArray[1]->transformAngle, 0); }},
        {"transform", "15", [](const PhoneTwoView& v) { EXPECT_EQ(v.nodeArray[0]->transformAngle, 0); }},   // no "#"
        {"canvas-blur", "1#500", [](const PhoneTwoView& v) { EXPECT_EQ(v.settings().bgBlurRadius, 0); }},
        {"shadow", "0,0,0,1#2,2#3", [](const PhoneTwoView& v) { EXPECT_EQ(v.settings().shadowRadius, 0); }},   // three parts
        {"shadow", "0,0,0,1#2,2#3#7", [](const PhoneTwoView& v) { EXPECT_EQ(v.settings().shadowOpacity, 1); }},
        // Colours that do not read are skipped, not the key.
        {"canvas-color", "junk#0.00,0.50,1.00,1.00#2",
         [](const PhoneTwoView& v) {
             // Stops this check if the list has another length, as the next line reads its first
             // element.
             ASSERT_EQ(v.settings().canvasColorArray.size(), 1u);
             EXPECT_EQ(vl::toString(v.settings().canvasColorArray[0]), "0.00,0.50,1.00,1.00");
             EXPECT_EQ(v.settings().canvasDirection, 2);
         }},
        {"canvas-color", "#3", [](const PhoneTwoView& v) { EXPECT_TRUE(v.settings().canvasColorArray.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // A fresh copy for each case, so the damage of one does not carry over to the next.
        vl::LabConfigDictionary d = base;
        d[c.key] = c.value;
        store(d);
        auto lab = editable();
        ASSERT_TRUE(lab);
        // One bad value does not make the store unreadable, so the pair still counts as restored.
        EXPECT_TRUE(lab->settings().hasConfig);
        c.check(*lab);
        // Every other key applied.
        const vl::LabConfigDictionary now = vl::lab_config::phoneTwoDictionary(lab->currentConfig());
        // Compares the text the pair would store now with the good text, key by key, leaving out
        // the damaged one.
        for (const auto& [key, text] : base)
            if (key != c.key) {
                EXPECT_EQ(now.at(key), text) << key;
            }
        // The layout of what was read divides by nothing that is zero.
        lab->setFrame({0, 0, 390, 500});
        lab->setupViews();
        // A division by zero in the layout would reach the frames as an infinity or a NaN.
        for (const gfx::Rect& f : lab->frameArray) EXPECT_TRUE(std::isfinite(f.width()) && std::isfinite(f.y()));
    }
    (void)defaults;
}

TEST_F(PhoneTwoTest, UndecodableStoreStartsAsAFirstPair) {
    host::testing::Harness h("phone-390");
    auto setup = vl::LabSetupRegistry::shared().setupFor(20);
    ASSERT_TRUE(setup);
    // Three ways for the store to fail before any key is looked at: bytes that break off, a value
    // of the wrong type, and an archive that reads well but holds an array.
    const base::Value stored[] = {
        base::Value(base::Value::Data{'V', 'L', 'K', 'A', '1', '\n', '{', '"', 'r'}),   // truncated
        base::Value(std::string("not an archive")),
        base::Value(base::archive(base::Value(base::Value::Array{base::Value(1)}))),     // not a dictionary
    };
    for (const base::Value& value : stored) {
        vl::UserDefaultStore::setObject(value, vl::lab_config::kPhoneTwoKey);
        // The catalogue still marks the entry: something is stored.
        EXPECT_TRUE(vl::LabRegistry::shared().makeThumb(20)->settings().hasConfig);
        vl::LabSetupContext context{};
        context.labType = 20;
        // create() works out the first-use spacings from this width.
        context.minWidth = 390;
        context.maxContainerHeight = 600;
        auto lab = std::dynamic_pointer_cast<PhoneTwoView>(setup->create(context));
        ASSERT_TRUE(lab);
        EXPECT_FALSE(lab->settings().hasConfig);
        // The editor's first-use spacings, single-precision factors truncated.
        EXPECT_EQ(lab->settings().spacingY, 58);
        EXPECT_EQ(lab->settings().itemSpacing, 39);
        EXPECT_EQ(lab->settings().paddingTop, 58);
        EXPECT_EQ(lab->settings().paddingLeft, 58);
        EXPECT_EQ(lab->nodeArray[0]->device->mId, PhoneTwoView::defaultDevice()->mId);
        // What was stored is left as it was until the next save.
        EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::lab_config::kPhoneTwoKey), value);
    }
}

TEST_F(PhoneTwoTest, SetUpSizingDefaultsAndHooks) {
    host::testing::Harness h("phone-390");
    auto setup = vl::LabSetupRegistry::shared().setupFor(20);
    ASSERT_TRUE(setup && setup->size && setup->hooks.panel.applyVariant && setup->hooks.panel.turnSlot);
    // Canvas label and ratio, the room available and the canvas size expected. "Auto" has no ":"
    // and so counts as no ratio, like the empty label. For 3:4 the width of 390 gives a height of
    // 520; where only 400 is allowed, the width drops to 300.
    struct Case {
        const char* label;
        double ratio, width, maxHeight;
        gfx::Size expected;
    };
    // Paddings 58, spacing 39, spacingY 58 (the first-use values at 390); two phones of 0.48863637.
    const double r = double(430.0f / 880.0f);
    const Case cases[] = {
        // Height first: k = 600 - 116 - 58 = 426 needs 116 + 2 x 426 r + 39 > 390: width-bound.
        {"", 1, 390, 600, {390, 116 + (390 - 116 - 39) / (2 * r) + 58}},
        {"Auto", 1, 390, 600, {390, 116 + (390 - 116 - 39) / (2 * r) + 58}},
        // Tall enough room: the phones fit the height.
        {"", 1, 900, 500, {116 + 2 * r * (500 - 116 - 58) + 39, 500}},
        {"3:4", 0.75, 390, 600, {390, 520}},
        {"3:4", 0.75, 390, 400, {300, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.width));
        vl::LabSetupContext context{};
        context.labType = 20;
        // The pair is always created at 390, whatever width the case sizes it for. This fixes the
        // spacings at the values the expected sizes are built from.
        context.minWidth = 390;
        context.maxContainerHeight = c.maxHeight;
        auto lab = setup->create(context);
        lab->editSettings([&](vl::LabSettings& s) {
            s.canvasRatio = c.ratio;
            s.canvasRatioString = c.label;
        });
        // Changed only after create(), so the spacings do not follow the case's width.
        context.minWidth = c.width;
        const gfx::Size got = setup->size(*lab, context);
        // The canvas size is not rounded, hence the narrow tolerance.
        EXPECT_NEAR(got.width, c.expected.width, 1e-6);
        EXPECT_NEAR(got.height, c.expected.height, 1e-6);
    }
    // A pair restored from the store keeps its spacings: no first-use values.
    vl::PhoneTwoConfig c;
    c.spacingY = 7;
    store(vl::lab_config::phoneTwoDictionary(c));
    vl::LabSetupContext context{};
    context.minWidth = 390;
    auto restored = std::dynamic_pointer_cast<PhoneTwoView>(setup->create(context));
    // 58 would mean that the first-use values had overwritten the restored ones; the left padding
    // below is 0 for the same reason.
    EXPECT_EQ(restored->settings().spacingY, 7);
    EXPECT_EQ(restored->settings().paddingLeft, 0);
    // The layout strip's option sets the style; the editor rebuilds.
    EXPECT_TRUE(setup->hooks.panel.applyVariant(*restored, 2));
    EXPECT_EQ(restored->style(), 2);
}

TEST_F(PhoneTwoTest, ExportSizesPixelsShadowAndAlpha) {
    // A screen, a canvas, the requested width and the pixels it must give. The width goes to the
    // shorter side and fractions are cut: 1001 x 4 / 3 = 1334.67 gives 1334, and 801.7 gives 801.
    struct Case {
        const char* device;
        gfx::Size canvas;
        double width;
        gfx::Size expected;
    };
    const Case cases[] = {
        {"phone-390", {400, 400}, 1200, {1200, 1200}},
        {"phone-390", {400, 400}, 1000, {1000, 1000}},   // 1000 / 3 points: not truncated
        {"phone-375", {400, 300}, 1001, {1334, 1001}},
        {"phone-375", {300, 400}, 801.7, {801, 1068}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.width));
        host::testing::Harness h(c.device);
        auto lab = laidOut(c.canvas);
        ASSERT_TRUE(lab);
        // Only the first phone gets a photo. The second stays empty, so that the canvas can be
        // seen through its screen.
        lab->nodeArray[0]->setupWithPhoto(solidPicture(600, 1200, kRed), lab->nodeArray[0]->device->contentRatio());
        lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(kBlue.r, kBlue.g, kBlue.b)}; });
        lab->setupViews();
        // The job prepares the export state from the present settings and layout, and the direct
        // call then draws from that state. Hence the order, and a new job for each picture.
        auto exportNow = [&] {
            vl::LabExportJob job = lab->exportJob(c.width);
            EXPECT_EQ(job.size(), c.expected);
            gfx::ImagePtr direct = lab->labScreenshotWithMinWidth(c.width);
            EXPECT_TRUE(direct && direct->pixelSize() == c.expected);   // the job has nothing to redraw
            return direct;
        };
        // Taken before any shadow offset is set and kept for comparison with the shadowed picture.
        gfx::ImagePtr plain = exportNow();
        ASSERT_TRUE(plain);
        const double W = c.expected.width;
        // Pixels for each canvas point, 3 for 1200 pixels across 400 points. It turns layout
        // positions into places in the exported picture.
        const double k = std::min(c.expected.width, c.expected.height) / std::min(c.canvas.width, c.canvas.height);
        auto px = [&](double x, double y) { return plain->pixelAt(int(x * k), int(y * k)); };
        // Copies of the frames. The later changes touch only shadow and colour, which do not move
        // the phones, so these stay valid to the end of the case.
        const gfx::Rect a = lab->frameArray[0], b = lab->frameArray[1];
        // The first phone's screen shows its photo; the empty second screen shows the canvas.
        EXPECT_TRUE(near(px(a.x() + a.width() / 2, a.y() + a.height() / 2), kRed, 6));
        EXPECT_TRUE(near(px(b.x() + b.width() / 2, b.y() + b.height() / 2), kBlue, 6));
        EXPECT_TRUE(near(px(2, 2), kBlue, 4));
        EXPECT_EQ(plain->pixelAt(2, 2).a, 255);
        // The frame lies over the screen's edge.
        EXPECT_FALSE(near(px(a.x() + 2, a.y() + a.height() / 2), kRed, 40));
        if (c.width == 1200) writePNG(plain, "phonetwo_export.png");

        // A sharp shadow (radius 0) with an offset is exported as the canvas shows it.
        lab->editSettings([](vl::LabSettings& s) {
            s.shadowRadius = 0;
            s.shadowOffset = {0, 8};
            s.shadowOpacity = 1;
            s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
        });
        lab->setupViews();
        gfx::ImagePtr shadowed = exportNow();
        // Four points under the first phone: outside it, but within the 8 points by which the
        // shadow is moved down.
        const gfx::Point below{a.x() + a.width() / 2, a.y() + a.height() + 4};
        // Skips the check if that point would fall outside the picture.
        if (below.y * k < c.expected.height - 1) {
            // Blue without the shadow and nearly black with it, so the darkness can only come from
            // the shadow.
            EXPECT_TRUE(near(plain->pixelAt(int(below.x * k), int(below.y * k)), kBlue, 4));
            EXPECT_LT(int(shadowed->pixelAt(int(below.x * k), int(below.y * k)).b), 30);
        }
        // The JPEG the album takes is drawn in strips, a band of rows at a time: the same size and
        // pixels as the whole picture, a soft shadow across the bands' edges included.
        lab->editSettings([](vl::LabSettings& s) { s.shadowRadius = 12; });
        lab->setupViews();
        gfx::ImagePtr soft = exportNow();
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult banded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(banded);
        ASSERT_EQ(banded->image->pixelSize(), c.expected);
        // JPEG loses detail, above all at sharp edges, so single samples may differ. Every second
        // row and third column is compared, and fewer than 0.2 % may be off by more than 24 in a
        // channel: under 480 of the 240,000 samples at 1200 x 1200.
        long off = 0, seen = 0;
        for (int y = 0; y < int(c.expected.height); y += 2)
            for (int x = 0; x < int(c.expected.width); x += 3, ++seen) {
                const gfx::RGBA8 p = soft->pixelAt(x, y), q = banded->image->pixelAt(x, y);
                if (std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24) ++off;
            }
        EXPECT_LT(double(off) / double(seen), 0.002) << off << " of " << seen;
        if (c.width == 1200) writePNG(banded->image, "phonetwo_banded.png");
        if (c.width == 1200) writePNG(soft, "phonetwo_soft.png");
        // A clear canvas leaves alpha where nothing is drawn.
        lab->editSettings([](vl::LabSettings& s) {
            s.canvasColorArray = {gfx::Color::clear()};
            s.shadowOffset = {0, 0};
        });
        gfx::ImagePtr clear = exportNow();
        // The corner lies far enough from both phones that the soft shadow, still switched on,
        // does not reach it.
        EXPECT_EQ(clear->pixelAt(2, 2).a, 0);
        // The middle of the first phone is covered by its photo and must stay opaque.
        EXPECT_EQ(clear->pixelAt(int((a.x() + a.width() / 2) * k), int((a.y() + a.height() / 2) * k)).a, 255);
        (void)W;
    }
}

TEST_F(PhoneTwoTest, ExportReadBackNoMetadataAndMissingPhoto) {
    host::testing::Harness h("phone-390");
    // Different colours and models, so that both the pixels and the tags tell the photos apart.
    // They are written before the library is opened, which then finds them.
    writePhoto("a.jpg", solidPicture(600, 1200, kGreen), "Phone Camera A");
    writePhoto("b.jpg", solidPicture(600, 1200, kRed), "Phone Camera B");
    openLibrary();
    auto lab = laidOut({400, 400});
    ASSERT_TRUE(lab);
    const double r = lab->nodeArray[0]->device->contentRatio();
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), r);
    lab->nodeArray[1]->setupWithPhoto(assetNamed("b.jpg"), r);
    // Metadata left on the view beforehand must not find its way into the result.
    lab->imageInfo = base::Value(base::Value::Dictionary{{"stale", base::Value(1)}});
    vl::LabExportResult result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_FALSE(result.imageInfo);   // no shot metadata, whatever was there before
    const gfx::Rect b = lab->frameArray[1];
    // 800 pixels across a 400-point canvas.
    const double k = 2;
    EXPECT_TRUE(near(result.image->pixelAt(int((b.x() + b.width() / 2) * k), int((b.y() + b.height() / 2) * k)), kRed, 8));
    // Size and profile and nothing more: a camera model would follow on a line of its own.
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "p20.jpg"), "800x800 Display P3\n");
    // Deleted behind the library's back: counted and drawn empty.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 1);
    // The export still delivers a picture, but ok() is false, so a caller can tell that it is
    // incomplete.
    EXPECT_FALSE(result.ok());
    // The same point that was red before: the missing photo must not be drawn from an earlier
    // export.
    EXPECT_FALSE(near(result.image->pixelAt(int((b.x() + b.width() / 2) * k), int((b.y() + b.height() / 2) * k)), kRed, 8));
}

}  // namespace
