// The phone trio (74): modes, the five arrangements, stacking and selection, the editor's set-up,
// and exports measured by their pixels and read back from files under the same-day rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"
#include "templates/effects/effects.h"
#include "templates/effects/phone_three_view.h"
#include "templates/effects/phone_two_view.h"
#include "toolkit/device_manager.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"
#include "platform/ui/make.h"
#include "platform/base/dates.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::PhoneThreeView;
using vl::PhoneTwoView;

// The alpha byte is skipped, so the picture is opaque whatever the colour's fourth value. It is
// made in Display P3, the profile the saved exports are read back with, which lets the tests
// compare exported pixels with the same RGBA8 constants within a few levels.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Returns what the command printed on standard output. A line longer than the buffer arrives in
// several pieces that are joined again, newlines are kept, and a pipe that can't be opened gives
// an empty string, which then fails the caller's comparison.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

void writePNG(const gfx::ImagePtr& image, const std::string& name) {
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*image)).ok());
}

// The colours are far apart in at least one channel, so tolerances of 4 to 10 levels can't take
// one for another. Yellow's red of 230 also sets the lit canvas apart from a black shadow, which
// is tested as red below 40.
const gfx::RGBA8 kRed{220, 40, 40, 255}, kGreen{40, 200, 80, 255}, kBlue{40, 60, 210, 255}, kYellow{230, 210, 40, 255};

// The default tolerance of 0.01 fits expected values written to three decimals. The checks don't
// stop the test, so one wrong layout reports all its wrong sides, under the case name given by the
// caller's SCOPED_TRACE.
void expectRect(const gfx::Rect& got, const gfx::Rect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(got.x(), expected.x(), tolerance);
    EXPECT_NEAR(got.y(), expected.y(), tolerance);
    EXPECT_NEAR(got.width(), expected.width(), tolerance);
    EXPECT_NEAR(got.height(), expected.height(), tolerance);
}

// The result is in the canvas's points. To read a pixel of an export it must first be multiplied
// by that export's scale.
gfx::Point centreOf(const gfx::Rect& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }

class PhoneThreeTest : public photos::testing::LibraryFixture {
protected:
    // Runs before each test of the fixture. The effects must be registered before editable() or a
    // thumbnail asks the registry for type 74, and since the call is repeated for each test,
    // registering twice in one process has to be harmless.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // Image loading is switched off here, so the canvas starts no loads unless a test turns it on
    // again, as the blurred canvas case does. A failed cast is reported and handed on as null;
    // callers assert the pointer before using it.
    static std::shared_ptr<PhoneThreeView> editable() {
        auto lab = std::dynamic_pointer_cast<PhoneThreeView>(vl::LabRegistry::shared().makeEditable(74));
        EXPECT_TRUE(lab);
        if (lab) lab->allowLoadImage = false;
        return lab;
    }

    // An editable trio at `size` with paddings 20, spacing 10, spacingY 30.
    static std::shared_ptr<PhoneThreeView> laidOut(gfx::Size size, std::int64_t style, std::int64_t itemSpacing = 10) {
        auto lab = editable();
        if (!lab) return nullptr;
        lab->setStyle(style);
        lab->editSettings([itemSpacing](vl::LabSettings& s) {
            s.paddingLeft = s.paddingTop = 20;
            s.itemSpacing = itemSpacing;
            s.spacingY = 30;
        });
        // The frame has to be set before setupViews, which computes the phones' places from the
        // canvas size, the style and the spacings stored above. Changing any of these later needs
        // another setupViews before frameArray is right again.
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    // The date uses EXIF's own form with colons, "2024:05:06 08:00:00". The model serves as a
    // label: it is what a test reads back from an export to tell which photo's metadata was
    // carried over. The assertion leaves this helper only, not the calling test.
    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& date, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = date;
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props));
    }

    // Saves the export and reads the file with outside tools, so the test sees what other programs
    // see. identify prints the size and a space without a newline; exiftool then prints bare
    // values, one to a line, and nothing for an absent tag. With metadata the text is "800x800
    // Display P3\nTrio Camera A\n", without it the model line is gone.
    std::string savedReading(const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(PhoneThreeTest, ModesDefaultsAndStacking) {
    host::testing::Harness h("phone-390");
    // The trio takes the phone pair's default device, so this is the reference for the three nodes
    // below. They must have its mId but not its pointer: a shared object would let a change to one
    // phone's device reach the others.
    const vl::DeviceModelPtr third = PhoneTwoView::defaultDevice();
    ASSERT_TRUE(third);
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(74));
    ASSERT_TRUE(vl::LabThumbLayout::shared().row(74));
    auto thumb = std::dynamic_pointer_cast<PhoneThreeView>(vl::LabRegistry::shared().makeThumb(74));
    auto live = editable();
    ASSERT_TRUE(thumb && live);
    for (const std::shared_ptr<PhoneThreeView>& lab : {thumb, live}) {
        SCOPED_TRACE(lab->thumb() ? "thumbnail" : "editable");
        const vl::LabSettings& s = lab->settings();
        ASSERT_EQ(lab->nodeArray.size(), 3u);
        EXPECT_EQ(s.maxNodeCount, 3);
        EXPECT_EQ(s.canvasRatio, 1);
        EXPECT_EQ(s.canvasRatioString, "1:1");
        EXPECT_EQ(s.itemRatio, -1);
        EXPECT_EQ(s.itemRatioString, "Auto");
        EXPECT_EQ(s.bgBlurRadius, 20);
        EXPECT_FALSE(s.allowBlurBg);
        EXPECT_TRUE(s.allowItemRotate && s.allowCanvasRatio);
        EXPECT_EQ(s.shadowRadius, 0);
        EXPECT_EQ(s.shadowOpacity, 1);
        EXPECT_EQ(lab->style(), 1);   // a level row
        EXPECT_EQ(lab->idxArray, (std::vector<std::size_t>{0, 1, 2}));
        for (std::size_t i = 0; i < 3; ++i) {
            const vl::LabNode& node = *lab->nodeArray[i];
            EXPECT_TRUE(node.emptyNode());   // empty screens, no demo photos
            EXPECT_EQ(node.borderType, 1);
            // The ids run on from the first node's, for example 7, 8, 9, so the selection test can
            // tell the phones apart by nid alone.
            EXPECT_EQ(node.nid, lab->nodeArray[0]->nid + std::int64_t(i));
            ASSERT_TRUE(node.device);
            EXPECT_EQ(node.device->mId, third->mId);
            EXPECT_NE(node.device, third);   // each phone its own copy
            EXPECT_EQ(node.targetRatio, node.device->contentRatio());
        }
        // Phone 2 over phone 1 over phone 0.
        const auto& subviews = lab->subviews();
        // Position in the subview list, where a later view is drawn above an earlier one; a
        // greater index therefore means nearer the viewer.
        auto at = [&](std::size_t i) {
            return std::find(subviews.begin(), subviews.end(), lab->phones.containerViewArray[i]) - subviews.begin();
        };
        EXPECT_LT(at(0), at(1));
        EXPECT_LT(at(1), at(2));
    }
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    EXPECT_FALSE(thumb->phones.itemViewArray[1]->allowTap());
    // Called directly, past the switched-off touch handling, to show that a thumbnail's own tap
    // method also leaves the selection at -1.
    thumb->tapPhone(1);
    EXPECT_EQ(thumb->editingIndex(), -1);
    // A view added to the canvas before a style change ends up below phones 1 and 2.
    auto sticker = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    live->addSubview(sticker);
    // The order goes from 0, 1, 2, sticker to 0, sticker, 1, 2. Phones 1 and 2 are brought to the
    // front in turn while phone 0 keeps its place, which is why the sticker ends up above phone 0.
    live->setStyle(3);
    const auto& subviews = live->subviews();
    auto pos = [&](const std::shared_ptr<ui::View>& v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
    EXPECT_LT(pos(sticker), pos(live->phones.containerViewArray[1]));
    EXPECT_LT(pos(live->phones.containerViewArray[1]), pos(live->phones.containerViewArray[2]));
    EXPECT_GT(pos(sticker), pos(live->phones.containerViewArray[0]));
}

TEST_F(PhoneThreeTest, ArrangementsByStyleAndWidth) {
    host::testing::Harness h("phone-390");
    // Expected frames follow from the free height. Style 0 on 900 x 500: 500 - 2 * 20 - 2 * 30 =
    // 400 high and 400 * 0.48863637 = 195.455 wide; the row is 3 * 195.455 + 2 * 10 = 606.364, so
    // it starts at (900 - 606.364) / 2 = 146.818. Level phones lose no spacingY, styles 3 and 4
    // lose it once. On 400 x 400 the width decides: (400 - 40 - 20) / 3 = 113.333.
    struct Case {
        const char* name;
        gfx::Size canvas;
        std::int64_t style, itemSpacing;
        gfx::Rect p0, p1, p2;
    };
    // The third iPhone is 430 x 880 (ratio 0.48863637 in single precision); paddings 20, spacingY 30.
    const Case cases[] = {
        {"0 steps down", {900, 500}, 0, 10, {146.818, 20, 195.455, 400}, {352.273, 50, 195.455, 400}, {557.727, 80, 195.455, 400}},
        {"1 level: spacingY ignored", {900, 500}, 1, 10, {102.841, 20, 224.773, 460}, {337.614, 20, 224.773, 460}, {572.386, 20, 224.773, 460}},
        {"2 steps up", {900, 500}, 2, 10, {146.818, 80, 195.455, 400}, {352.273, 50, 195.455, 400}, {557.727, 20, 195.455, 400}},
        {"3 middle raised", {900, 500}, 3, 10, {124.830, 50, 210.114, 430}, {344.943, 20, 210.114, 430}, {565.057, 50, 210.114, 430}},
        {"4 middle lowered", {900, 500}, 4, 10, {124.830, 20, 210.114, 430}, {344.943, 50, 210.114, 430}, {565.057, 20, 210.114, 430}},
        // Narrower than the row: the phones fit between the side paddings, centred vertically.
        {"narrow steps", {400, 400}, 0, 10, {20, 54.031, 113.333, 231.938}, {143.333, 84.031, 113.333, 231.938}, {266.667, 114.031, 113.333, 231.938}},
        {"narrow level", {400, 400}, 1, 10, {20, 84.031, 113.333, 231.938}, {143.333, 84.031, 113.333, 231.938}, {266.667, 84.031, 113.333, 231.938}},
        // A negative spacing makes neighbours overlap.
        {"overlapping", {900, 500}, 1, -40, {152.841, 20, 224.773, 460}, {337.614, 20, 224.773, 460}, {522.386, 20, 224.773, 460}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = laidOut(c.canvas, c.style, c.itemSpacing);
        ASSERT_TRUE(lab);
        ASSERT_EQ(lab->frameArray.size(), 3u);
        expectRect(lab->frameArray[0], c.p0);
        expectRect(lab->frameArray[1], c.p1);
        expectRect(lab->frameArray[2], c.p2);
        // frameArray is only the record of the layout; this checks that the view itself was placed
        // there too.
        expectRect(lab->phones.containerViewArray[2]->frame(), c.p2);
        EXPECT_TRUE(lab->nodeArray[2]->phoneImageRef);   // the frame picture was read for the layout
    }
    // The overlap draws phone 2 over phone 1: a red photo on 1 and a blue one on 2, exported.
    auto lab = laidOut({900, 500}, 1, -120);
    ASSERT_TRUE(lab);
    // Photos are fitted to the screen's ratio, so setupWithPhoto is given the device's content
    // ratio and not the picture's own 0.5.
    const double r = lab->nodeArray[0]->device->contentRatio();
    lab->nodeArray[1]->setupWithPhoto(solidPicture(300, 600, kRed), r);
    lab->nodeArray[2]->setupWithPhoto(solidPicture(300, 600, kBlue), r);
    lab->setupViews();
    // With a spacing of -120 phone 1 spans 337.614 to 562.386 and phone 2 starts at 442.386. The
    // shared strip is 120 wide, and its middle at x 502.386 lies well inside both phones.
    const gfx::Rect a = lab->frameArray[1], b = lab->frameArray[2];
    ASSERT_LT(b.x(), a.x() + a.width() - 40);
    gfx::ImagePtr out = lab->exportJob(1000).render().image;
    ASSERT_TRUE(out);
    // The requested width goes to the shorter side, here the height of 500, so one point is 1000 /
    // 500 = 2 pixels. Dividing by the canvas width of 900 would read the wrong pixels.
    const double k = 1000.0 / 500;
    const gfx::Point both{(b.x() + a.x() + a.width()) / 2, a.y() + a.height() / 2};
    EXPECT_TRUE(near(out->pixelAt(int(both.x * k), int(both.y * k)), kBlue, 8));
    // The turned phone turns its content only.
    lab->nodeArray[0]->transformAngle = 30;
    lab->setupViews();
    // The container stays on the layout's frame while the content inside it grows to the bounds of
    // the turned box. Layout and neighbours therefore don't shift when a phone is turned.
    expectRect(lab->phones.containerViewArray[0]->frame(), lab->frameArray[0]);
    EXPECT_GT(lab->phones.contentViewArray[0]->frame().width(), lab->frameArray[0].width() + 10);
    EXPECT_EQ(lab->maxItemSpacing(), 450);
}

TEST_F(PhoneThreeTest, SelectionAndTheMiddlePhotoFeedsTheBlurredCanvas) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut({900, 500}, 1);
    ASSERT_TRUE(lab);
    std::vector<std::int64_t> selected;
    lab->selectBlock = [&](const vl::LabNodePtr& node) { selected.push_back(node ? node->nid : -1); };
    // The selection shows in two places: a border of 2 on the content view, and touches on the
    // image view, which are on for the selected phone only so that the others' pictures can't be
    // moved.
    auto border = [&](std::size_t i) { return lab->phones.contentViewArray[i]->layer()->borderWidth(); };
    auto touches = [&](std::size_t i) { return lab->phones.itemViewArray[i]->imageView()->isUserInteractionEnabled(); };
    lab->tapPhone(2);
    EXPECT_EQ(lab->editingIndex(), 2);
    EXPECT_EQ(border(2), 2);
    EXPECT_EQ(border(0) + border(1), 0);
    EXPECT_TRUE(touches(2));
    EXPECT_FALSE(touches(0) || touches(1));
    lab->tapPhone(2);   // again: editing ends
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_FALSE(touches(2));
    // selectBlock is called on both taps with the same node, also on the one that ends editing. A
    // listener can't take the call alone as a sign of selection; editingIndex tells the two apart.
    EXPECT_EQ(selected, (std::vector<std::int64_t>{lab->nodeArray[2]->nid, lab->nodeArray[2]->nid}));
    // A real tap on the middle phone of a canvas in the window.
    auto shown = laidOut({390, 300}, 1);
    // Unlike the direct tapPhone calls above, this tap goes through the window and its hit
    // testing. The canvas must be in the window first, and the loop has to run before the
    // selection is read.
    h.window()->addSubview(shown);
    h.tap(*shown->phones.itemViewArray[1]);
    h.runUntilIdle(1);
    EXPECT_EQ(shown->editingIndex(), 1);

    // With the blur on, the middle phone's picture (not the first's) becomes the canvas's source.
    auto blurred = laidOut({900, 500}, 1);
    // Loading, which editable() switched off, must be on again before the reload below, or the
    // image views would get no pictures to hand to the blur.
    blurred->allowLoadImage = true;
    blurred->editSettings([](vl::LabSettings& s) { s.allowBlurBg = true; });
    const double r = blurred->nodeArray[0]->device->contentRatio();
    const gfx::ImagePtr first = solidPicture(300, 600, kRed), middle = solidPicture(300, 600, kGreen);
    blurred->nodeArray[0]->setupWithPhoto(first, r);
    blurred->nodeArray[1]->setupWithPhoto(middle, r);
    // Index -1 names no single phone: both the first and the middle photo are needed for the
    // comparison. Loading and blurring finish on the main loop, so it runs until idle before
    // bgImage is looked at.
    blurred->reloadDataAtIndex(-1);
    h.runUntilIdle(2);
    ASSERT_TRUE(blurred->bgImage);
    // Compares pointers, not pixels: the source must be the very image the middle phone's view
    // holds, which may be another object than the picture given to the node.
    EXPECT_EQ(blurred->srcImage, blurred->phones.itemViewArray[1]->imageView()->image());
    EXPECT_NE(blurred->srcImage, blurred->phones.itemViewArray[0]->imageView()->image());
}

TEST_F(PhoneThreeTest, SetUpSizingAndLayoutOptions) {
    host::testing::Harness h("phone-390");
    // The editor reaches the trio through these hooks rather than through the class, so size,
    // applyVariant and turnSlot must all be filled in before the rest of the test can call them.
    auto setup = vl::LabSetupRegistry::shared().setupFor(74);
    ASSERT_TRUE(setup && setup->size && setup->hooks.panel.applyVariant && setup->hooks.panel.turnSlot);
    vl::LabSetupContext context{};
    context.labType = 74;
    context.minWidth = 390;
    context.maxContainerHeight = 600;
    auto lab = std::dynamic_pointer_cast<PhoneThreeView>(setup->create(context));
    ASSERT_TRUE(lab);
    // A tenth of the width (single-precision factor, truncated), option 1 marked.
    EXPECT_EQ(lab->settings().spacingY, 39);
    EXPECT_EQ(lab->settings().itemSpacing, 39);
    EXPECT_EQ(lab->settings().paddingTop, 39);
    EXPECT_EQ(lab->settings().paddingLeft, 39);
    EXPECT_EQ(context.extraIndex, 1);
    struct Case {
        const char* label;
        double ratio;
        std::int64_t style;
        double width, maxHeight;
        gfx::Size expected;
    };
    // Three phones of 0.48863637: d = 1.4659091; paddings and spacings 39.
    const double d = 3 * double(430.0f / 880.0f);
    // "3:4" at 390 wide would be 520 high, over the limit of 400, so the height rules and the
    // width becomes 300. In the automatic style 1 case the phones share 390 - 4 * 39 = 234, giving
    // a height of 234 / d = 159.63, plus two paddings and one spacingY (117) = 276.63. At 900 x
    // 300 they are 300 - 117 = 183 high, and the width is 156 + d * 183 = 424.26.
    const Case cases[] = {
        {"1:1", 1, 1, 390, 600, {390, 390}},
        {"3:4", 0.75, 1, 390, 400, {300, 400}},
        // Height first, then bound by the width: one spacingY in style 1, two in style 0.
        {"Auto", 1, 1, 390, 600, {390, 117 + 234 / d}},
        {"Auto", 1, 0, 390, 600, {390, 156 + 234 / d}},
        {"Auto", 1, 3, 390, 600, {390, 117 + 234 / d}},
        // Room to spare across: the phones take the full height.
        {"", 1, 1, 900, 300, {156 + d * (300 - 78 - 39), 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " style " + std::to_string(c.style));
        lab->setStyle(c.style);
        lab->editSettings([&](vl::LabSettings& s) {
            s.canvasRatio = c.ratio;
            s.canvasRatioString = c.label;
        });
        context.minWidth = c.width;
        context.maxContainerHeight = c.maxHeight;
        // Asked right after the settings change, with no setupViews between, so the size has to
        // come from the settings and the context and not from the frames of an earlier layout.
        const gfx::Size got = setup->size(*lab, context);
        EXPECT_NEAR(got.width, c.expected.width, 1e-6);
        EXPECT_NEAR(got.height, c.expected.height, 1e-6);
    }
    // The layout strip's option sets the style; the editor rebuilds.
    for (long option : {0L, 4L, 1L}) {
        // The last size case left style 1, so the order 0, 4, 1 makes each call a real change; an
        // option that was ignored would leave the former style and fail.
        EXPECT_TRUE(setup->hooks.panel.applyVariant(*lab, option));
        EXPECT_EQ(lab->style(), option);
    }
}

TEST_F(PhoneThreeTest, ExportSizesPixelsAndShadow) {
    struct Case {
        const char* device;
        gfx::Size canvas;
        double width;
        gfx::Size expected;
    };
    // The third case shows the rounding order. 801.7 is cut to 801 for the shorter side first, and
    // the height follows from that: 801 * 450 / 300 = 1201.5, cut to 1201. Scaling by the uncut
    // 801.7 would give 1202.
    const Case cases[] = {
        {"phone-390", {450, 300}, 1200, {1800, 1200}},
        {"phone-390", {400, 400}, 1000, {1000, 1000}},   // 1000 / 3 points: not truncated
        {"phone-375", {300, 450}, 801.7, {801, 1201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.width));
        // The device sets the screen scale the export draws at, so each case needs a harness of
        // its own. It is declared before the canvas and so is destroyed after it.
        host::testing::Harness h(c.device);
        auto lab = laidOut(c.canvas, 3);
        ASSERT_TRUE(lab);
        const double r = lab->nodeArray[0]->device->contentRatio();
        // Phones 0 and 2 get photos and phone 1 stays empty, so one export covers both a filled
        // screen and one the canvas shows through.
        lab->nodeArray[0]->setupWithPhoto(solidPicture(300, 600, kRed), r);
        lab->nodeArray[2]->setupWithPhoto(solidPicture(300, 600, kGreen), r);
        lab->editSettings([](vl::LabSettings& s) {
            s.canvasColorArray = {gfx::Color::p3(kYellow.r, kYellow.g, kYellow.b)};
            // A sharp shadow (radius 0) with an offset is exported as the canvas shows it.
            s.shadowRadius = 0;
            s.shadowOffset = {0, 6};
            s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
        });
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        // The job reports its size before anything is drawn, and the rendered picture must then
        // match it exactly.
        EXPECT_EQ(job.size(), c.expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        ASSERT_EQ(result.image->pixelSize(), c.expected);
        EXPECT_EQ(result.missingPhotoCount, 0);
        // Pixels per canvas point, taken from the shorter sides: 1200 / 300 = 4, 1000 / 400 = 2.5
        // and 801 / 300 = 2.67.
        const double k = std::min(c.expected.width, c.expected.height) / std::min(c.canvas.width, c.canvas.height);
        auto px = [&](gfx::Point p) { return result.image->pixelAt(int(p.x * k), int(p.y * k)); };
        const gfx::Rect p0 = lab->frameArray[0], p1 = lab->frameArray[1], p2 = lab->frameArray[2];
        EXPECT_TRUE(near(px(centreOf(p0)), kRed, 6));
        EXPECT_TRUE(near(px(centreOf(p1)), kYellow, 6));   // the empty middle screen shows the canvas
        EXPECT_TRUE(near(px(centreOf(p2)), kGreen, 6));
        EXPECT_TRUE(near(px({2, 2}), kYellow, 4));
        // The shadow under the raised middle phone.
        const gfx::Point below{p1.x() + p1.width() / 2, p1.y() + p1.height() + 3};
        // The shadow is moved down by 6 points without blur, so 3 points below the phone is the
        // middle of the visible strip. On 450 x 300 the phone ends at 20 + 230 = 250 and row 253 *
        // 4 = 1012 is read. The condition keeps the read inside the picture.
        if (below.y * k < c.expected.height - 1) {
            EXPECT_LT(int(px(below).r), 40);
        }
        // The file name is fixed, so only one case writes it; a second would replace the first.
        if (c.width == 1200) writePNG(result.image, "phonethree_export.png");
        // The JPEG drawn in strips: the same size and pixels.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult banded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(banded);
        ASSERT_EQ(banded->image->pixelSize(), c.expected);
        EXPECT_TRUE(near(banded->image->pixelAt(int(centreOf(p2).x * k), int(centreOf(p2).y * k)), kGreen, 10));
    }
}

TEST_F(PhoneThreeTest, SameDayMetadataReadBackAndMissingPhoto) {
    host::testing::Harness h("phone-390");
    // The times are chosen around the 12 hour limit: a to b is 11 h, b to c 11.5 h, b to late 13
    // h. Each photo has a model of its own, so the read-back shows whose metadata was taken.
    writePhoto("a.jpg", solidPicture(300, 600, kRed), "2024:05:06 08:00:00", "Trio Camera A");
    writePhoto("b.jpg", solidPicture(300, 600, kGreen), "2024:05:06 19:00:00", "Trio Camera B");
    writePhoto("c.jpg", solidPicture(300, 600, kBlue), "2024:05:07 06:30:00", "Trio Camera C");
    writePhoto("late.jpg", solidPicture(300, 600, kBlue), "2024:05:07 08:00:00", "Trio Camera L");
    openLibrary();
    auto lab = laidOut({400, 400}, 1);
    ASSERT_TRUE(lab);
    const double r = lab->nodeArray[0]->device->contentRatio();
    auto fill = [&](const char* a, const char* b, const char* c) {
        lab->nodeArray[0]->setupWithPhoto(assetNamed(a), r);
        lab->nodeArray[1]->setupWithPhoto(assetNamed(b), r);
        lab->nodeArray[2]->setupWithPhoto(assetNamed(c), r);
    };
    // Neighbours 11 h and 11.5 h apart: phone 0's metadata, though a and c lie 22.5 h apart.
    fill("a.jpg", "b.jpg", "c.jpg");
    vl::LabExportResult result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_EQ(savedReading(result, "same-day.jpg"), "800x800 Display P3\nTrio Camera A\n");
    // The last neighbour 13 h later: nothing, not the earlier export's.
    fill("a.jpg", "b.jpg", "late.jpg");
    // The same canvas is used again on purpose: metadata kept from the export before would show up
    // here as a model line.
    result = lab->exportJob(800).render();
    EXPECT_EQ(savedReading(result, "late.jpg"), "800x800 Display P3\n");
    // A picture in place of a library photo: nothing either.
    fill("a.jpg", "b.jpg", "c.jpg");
    lab->nodeArray[1]->setupWithPhoto(solidPicture(300, 600, kGreen), r);
    result = lab->exportJob(800).render();
    EXPECT_FALSE(result.imageInfo);
    // A photo replaced between two exports: the new one's pixels.
    fill("a.jpg", "b.jpg", "c.jpg");
    // The 400 canvas is exported at 800, hence the factor 2 below: phone 2's centre (323.33, 200)
    // is read at pixel (646, 400).
    const gfx::Point c2 = centreOf(lab->frameArray[2]);
    EXPECT_TRUE(near(lab->exportJob(800).render().image->pixelAt(int(c2.x * 2), int(c2.y * 2)), kBlue, 8));
    lab->nodeArray[2]->setupWithPhoto(assetNamed("a.jpg"), r);
    EXPECT_TRUE(near(lab->exportJob(800).render().image->pixelAt(int(c2.x * 2), int(c2.y * 2)), kRed, 8));
    // Deleted behind the library's back: counted, drawn empty, no metadata.
    fill("a.jpg", "b.jpg", "c.jpg");
    // The file leaves the library's folder after the nodes were given their photos, so the loss is
    // met only when the export reads them.
    fs::rename(root / "c.jpg", tmp / "c.jpg");
    result = lab->exportJob(800).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(800, 800));
    EXPECT_EQ(result.missingPhotoCount, 1);
    // An image of full size is still returned, so having an image doesn't mean the export is
    // complete; ok() and missingPhotoCount have to be asked.
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(near(result.image->pixelAt(int(c2.x * 2), int(c2.y * 2)), kBlue, 8));
}

}  // namespace
