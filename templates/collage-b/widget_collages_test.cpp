// The widget-shaped collages (62, 63) and the oval group: the layout table, layout changes that keep
// the photos, the slanted pair's masks, the widget-sized set-ups, and exports measured by their
// pixels and read back from saved files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "editor/lab_widget_sizes.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/group_oval_collage_view.h"
#include "templates/collage-b/medium_widget_collage_view.h"
#include "templates/collage-b/small_widget_collage_view.h"
#include "platform/ui/window.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::WidgetCollageView;

// Returns what the command prints to its standard output, joined from pieces of up to 511
// characters. The exit status is dropped and a failed popen gives an empty string, so a tool that
// can't run shows up as a text mismatch in the caller's comparison.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The bitmap has no alpha channel, so a pixel of it can't let the canvas through; that lets the
// export tests tell a photo from the canvas by colour alone.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Keeps an export as a file to look at. A failed write fails the test but lets its remaining
// checks run.
void writePNG(const gfx::ImagePtr& image, const std::string& name) {
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*image)).ok());
}

// Compares within 1e-9, as the frames come out of floating-point divisions, and checks the four
// values separately so that a failure names the side that is off.
void expectRect(const gfx::Rect& got, const gfx::Rect& expected) {
    EXPECT_NEAR(got.x(), expected.x(), 1e-9);
    EXPECT_NEAR(got.y(), expected.y(), 1e-9);
    EXPECT_NEAR(got.width(), expected.width(), 1e-9);
    EXPECT_NEAR(got.height(), expected.height(), 1e-9);
}

// Two of these differ by at least 140 in some channel (green and blue: 200 against 60), so the
// tolerances of 4 to 6 used below can't take one for another.
const gfx::RGBA8 kRed{220, 40, 40, 255}, kGreen{40, 200, 80, 255}, kBlue{40, 60, 210, 255};

// Registers the templates before each test, so that the registry can make types 62 and 63, and
// adds a builder for laid-out collages and a reader for saved exports to the library fixture.
class WidgetCollages : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    // Makes an editable collage at a given layout and size. When the registry gives no widget
    // collage, the failure is recorded here and null returned, since a static helper with a return
    // value can't use ASSERT; callers that go on to use it check it themselves.
    static std::shared_ptr<WidgetCollageView> collage(vl::LabType type, long layout, gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<WidgetCollageView>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        // The frame is set before reloadData because the medium collage takes its slot ratios from
        // the canvas at that moment: 420 x 200 gives 2.1, so four slots in a row get 2.1 / 4.
        lab->setFrame({gfx::Point{}, size});
        lab->layout = layout;
        lab->reloadData();
        lab->setupViews();
        lab->reloadDataAtIndex(-1);   // as the hosts bind the slots
        return lab;
    }

    // Saves the picture and describes the file in one string: size, profile name, then the camera
    // model. Three -s options make exiftool print bare values, one to a line, and an absent tag
    // prints nothing, so a picture without a model ends after the profile's line.
    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(WidgetCollages, ModesAndDemoPhotos) {
    host::testing::Harness h("phone-390");
    struct Case { vl::LabType type; std::size_t slots; double ratio; const char* text; };
    // The collages start at layouts 2 and 10. The medium one's ratio text stays "1:1" although its
    // three slots have 2.1 / 3 = 0.7, so the text can't be used to work out the ratio.
    const Case cases[] = {{62, 2, 0.5, "1:2"}, {63, 3, 2.1 / 3, "1:1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        ASSERT_TRUE(thumb && live);
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        for (const auto& lab : {thumb, live}) {
            ASSERT_EQ(lab->nodeArray.size(), c.slots);
            EXPECT_EQ(lab->settings().maxNodeCount, std::int64_t(c.slots));
            EXPECT_NEAR(lab->itemRatio(), c.ratio, 1e-12);
            EXPECT_EQ(lab->settings().itemRatioString, c.text);
            for (const auto& node : lab->nodeArray) EXPECT_NEAR(node->targetRatio, c.ratio, 1e-12);
        }
        // One demo photo per slot in the thumbnail; the editor's slots start empty.
        for (const auto& node : thumb->nodeArray) EXPECT_FALSE(node->emptyNode());
        for (const auto& node : live->nodeArray) EXPECT_TRUE(node->emptyNode());
        EXPECT_FALSE(thumb->isUserInteractionEnabled());
    }
    // The oval: no catalogue number, its own factory; two demo circles, or the empty card.
    auto oval = vl::GroupOvalCollageView::make(0, true);
    ASSERT_EQ(oval->nodeArray.size(), 2u);
    EXPECT_EQ(oval->itemViewArray.size(), 2u);
    // The limit of nine is a setting of its own and doesn't follow from the two demo circles.
    EXPECT_EQ(oval->settings().maxNodeCount, 9);
    EXPECT_EQ(oval->settings().paddingLeft, 25);
    EXPECT_EQ(oval->itemBorderWidth, 1);
    EXPECT_FALSE(oval->nodeArray[0]->emptyNode());
    auto empty = vl::GroupOvalCollageView::make(0, false);
    EXPECT_TRUE(empty->nodeArray.empty());
    ASSERT_TRUE(empty->placeholderView);
    EXPECT_EQ(empty->placeholderView->bounds().size, gfx::Size(290, 160));
    EXPECT_EQ(empty->placeholderLayer->sublayers().size(), 3u);
}

// Goes through the layouts with frames worked out by hand, and checks for each slot its ratio,
// tint and frame, and whether it is masked.
TEST_F(WidgetCollages, LayoutTable) {
    host::testing::Harness h("phone-390");
    struct Case {
        vl::LabType type;
        long layout;
        std::vector<double> ratios;
        const char* text;
        std::vector<gfx::Rect> frames;       // on 300 x 300 (small) or 420 x 200 (medium)
        std::vector<bool> light;
    };
    // The ratios are floats widened to double: 1.2f is about 5e-8 away from 1.2, far more than the
    // 1e-12 allowed below, so a plain 1.2 would fail.
    const double f12 = double(1.2f), f08 = double(0.8f);
    const double c = 2.1;   // the medium collage's ratio at creation
    // In layouts 2 and 3 each frame takes 5/8 of the side (187.5 of 300) and the second starts at
    // 3/8 (112.5), so the two overlap by 75 and the masks cut them along the slant. In layouts 5
    // and 6 the cells are 150 high, so ratios 1.2 and 0.8 give widths of 180 and 120. The grids'
    // tints alternate like a chessboard: the second row of layout 12 starts dark.
    const Case cases[] = {
        {62, 1, {1}, "1:1", {{0, 0, 300, 300}}, {true}},
        {62, 2, {0.5, 0.5}, "1:2", {{0, 0, 187.5, 300}, {112.5, 0, 187.5, 300}}, {true, false}},
        {62, 3, {2, 2}, "2:1", {{0, 0, 300, 187.5}, {0, 112.5, 300, 187.5}}, {true, true}},
        {62, 4, {1, 1, 1, 1}, "1:1", {{0, 0, 150, 150}, {150, 0, 150, 150}, {0, 150, 150, 150}, {150, 150, 150, 150}},
         {true, false, false, true}},
        {62, 5, {f12, f08, f08, f12}, "Auto", {{0, 0, 180, 150}, {180, 0, 120, 150}, {0, 150, 120, 150}, {120, 150, 180, 150}},
         {true, false, false, true}},
        {62, 6, {f08, f12, f12, f08}, "Auto", {{0, 0, 120, 150}, {120, 0, 180, 150}, {0, 150, 180, 150}, {180, 150, 120, 150}},
         {true, false, false, true}},
        {62, 7, std::vector<double>(9, 1), "1:1", {{100, 100, 100, 100}}, {true, false, true, false, true, false, true, false, true}},
        {63, 8, {c}, "1:1", {{0, 0, 420, 200}}, {true}},
        {63, 9, {c / 2, c / 2}, "1:1", {{0, 0, 210, 200}, {210, 0, 210, 200}}, {true, false}},
        {63, 11, std::vector<double>(4, c / 4), "1:1", {{0, 0, 105, 200}, {105, 0, 105, 200}}, {true, false, true, false}},
        {63, 12, std::vector<double>(8, c / 2), "1:1", {{0, 0, 105, 100}, {105, 0, 105, 100}}, {true, false, true, false, false, true, false, true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("layout " + std::to_string(k.layout));
        // The medium collage's slots follow the canvas ratio it had when the layout was built.
        auto lab = std::dynamic_pointer_cast<WidgetCollageView>(vl::LabRegistry::shared().makeEditable(k.type));
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        lab->layout = k.layout;
        // Loading comes before the frame here, so the medium slots use the ratio of 2.1 that the
        // collage is made with. The frame set next, 420 x 200, has the same ratio, which is why
        // the slot ratios and the frames in the table agree.
        lab->reloadData();
        lab->setFrame({0, 0, k.type == 62 ? 300.0 : 420.0, k.type == 62 ? 300.0 : 200.0});
        lab->setupViews();
        ASSERT_EQ(lab->nodeArray.size(), k.ratios.size());
        EXPECT_EQ(lab->settings().maxNodeCount, std::int64_t(k.ratios.size()));
        EXPECT_EQ(lab->settings().itemRatioString, k.text);
        for (std::size_t i = 0; i < k.ratios.size(); ++i) {
            EXPECT_NEAR(lab->nodeArray[i]->targetRatio, k.ratios[i], 1e-12) << i;
            const gfx::Color tint = lab->itemViewArray[i]->itemTintColor();
            // The static function must give the same tint as the slot's view shows. It needs the
            // column count, because on an even number of columns the colours swap from one row to
            // the next.
            EXPECT_EQ(vl::WidgetCollageView::slotTint(k.layout, i, lab->column).components(), tint.components());
            EXPECT_EQ(tint.components(), (k.light[i] ? gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1)
                                                      : gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1))
                                             .components())
                << i;
        }
        // The count covers all the slots, while the table lists just the first two frames of the
        // longer medium layouts. For layout 7 it gives the centre cell alone: index 4 is row 1,
        // column 1 of three, at (100, 100).
        ASSERT_EQ(lab->frameArray.size(), k.ratios.size());
        if (k.layout == 7) {
            expectRect(lab->frameArray[4], k.frames[0]);
        } else {
            for (std::size_t i = 0; i < k.frames.size(); ++i) expectRect(lab->frameArray[i], k.frames[i]);
        }
        // The slanted pairs carry their masks; the grids none.
        const bool slanted = k.layout == 2 || k.layout == 3;
        for (const auto& view : lab->itemViewArray) EXPECT_EQ(view->layer()->mask() != nullptr, slanted);
    }
}

// Switching layouts has to keep the node objects themselves, not equal copies, so the test
// compares pointers across the changes.
TEST_F(WidgetCollages, LayoutChangesKeepThePhotosInOrder) {
    host::testing::Harness h("phone-390");
    auto setup = vl::LabSetupRegistry::shared().setupFor(62);
    ASSERT_TRUE(setup && setup->hooks.panel.applyVariant);
    auto lab = collage(62, 7, {300, 300});
    ASSERT_TRUE(lab);
    const gfx::RGBA8 colours[3] = {kRed, kGreen, kBlue};
    for (std::size_t i = 0; i < 9; ++i) lab->nodeArray[i]->setupWithPhoto(solidPicture(40, 40, colours[i % 3]), 1);
    // Taken before the first change, as applyVariant rebuilds nodeArray.
    const auto first = lab->nodeArray[0], second = lab->nodeArray[1];
    // Strip entry 1 is layout 2: the first two photos stay, cut to the pair's ratio.
    EXPECT_FALSE(setup->hooks.panel.applyVariant(*lab, 1));
    EXPECT_EQ(lab->layout, 2);
    ASSERT_EQ(lab->nodeArray.size(), 2u);
    EXPECT_EQ(lab->nodeArray[0], first);
    EXPECT_EQ(lab->nodeArray[1], second);
    // The kept node had a ratio of 1 in the grid of nine; a node carried over without this update
    // would be cropped for the wrong slot.
    EXPECT_EQ(lab->nodeArray[1]->targetRatio, 0.5);
    EXPECT_FALSE(lab->allowLoadImage);   // as it was
    // Back to nine: seven empty slots after them.
    setup->hooks.panel.applyVariant(*lab, 6);
    ASSERT_EQ(lab->nodeArray.size(), 9u);
    EXPECT_EQ(lab->nodeArray[0], first);
    // Photos dropped on the way down to two slots are not brought back by returning to nine.
    for (std::size_t i = 2; i < 9; ++i) EXPECT_TRUE(lab->nodeArray[i]->emptyNode()) << i;
    // The medium strip starts at layout 8.
    auto medium = collage(63, 10, {420, 200});
    vl::LabSetupRegistry::shared().setupFor(63)->hooks.panel.applyVariant(*medium, 3);
    EXPECT_EQ(medium->layout, 11);
    EXPECT_EQ(medium->nodeArray.size(), 4u);
    EXPECT_NEAR(medium->nodeArray[3]->targetRatio, 2.1 / 4, 1e-12);
}

// Tapping a slot selects it, dims the others to 0.3 and reports its node; tapping it again ends
// the selection, which an index of -1 stands for.
TEST_F(WidgetCollages, SlotTapsSelectAndReport) {
    host::testing::Harness h("phone-390");
    auto lab = collage(62, 4, {300, 300});
    ASSERT_TRUE(lab);
    std::vector<vl::LabNodePtr> reported;
    lab->selectBlock = [&](const vl::LabNodePtr& node) { reported.push_back(node); };
    // The taps go through the harness's window, so the collage has to be in it to receive them.
    h.window()->addSubview(lab);
    h.tap(*lab->itemViewArray[3]);
    h.runUntilIdle(1);
    EXPECT_EQ(lab->editingIndex(), 3);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], lab->nodeArray[3]);
    EXPECT_DOUBLE_EQ(lab->itemViewArray[0]->alpha(), 0.3);
    h.tap(*lab->itemViewArray[3]);
    h.runUntilIdle(1);
    EXPECT_EQ(lab->editingIndex(), -1);
}

// The small collage is edited at the large widget's size but rounded for the small widget's
// height, whereas the medium one uses its own height for both. Two sets of sizes show that the
// set-ups ask the provider rather than keep fixed numbers.
TEST_F(WidgetCollages, SetUpsTakeTheWidgetSizes) {
    host::testing::Harness h("phone-390");
    struct Case { vl::LabType type; long layout, strip; gfx::Size size; double cornerHeight; };
    const vl::LabWidgetSizes defaults;
    vl::LabWidgetSizes small;   // a 375 x 667 phone's
    small.smallWidth = small.smallHeight = 148;
    small.mediumWidth = 321;
    small.mediumHeight = 148;
    small.largeWidth = 321;
    small.largeHeight = 324;
    for (const vl::LabWidgetSizes& sizes : {defaults, small}) {
        // The provider holds its own copy of the sizes, because it stays installed beyond this
        // statement and must not depend on the loop's reference.
        vl::setLabWidgetSizesProvider([sizes]() -> std::optional<vl::LabWidgetSizes> { return sizes; });
        const Case cases[] = {
            {62, 2, 1, {sizes.largeWidth, sizes.largeHeight}, sizes.smallHeight},
            {63, 10, 2, {sizes.mediumWidth, sizes.mediumHeight}, sizes.mediumHeight},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(int(sizes.largeWidth)));
            auto setup = vl::LabSetupRegistry::shared().setupFor(c.type);
            ASSERT_TRUE(setup && setup->create && setup->size);
            vl::LabSetupContext context{};
            context.labType = c.type;
            context.minWidth = 390;
            // Lower than the large widget's 324 on the smaller phone, so a set-up that capped its
            // height to the container would return a different size.
            context.maxContainerHeight = 200;   // never capped
            auto lab = std::dynamic_pointer_cast<WidgetCollageView>(setup->create(context));
            ASSERT_TRUE(lab);
            EXPECT_EQ(lab->layout, c.layout);
            // The create call writes the strip's entry into the context, counted from 0: layout 2
            // is entry 1 of the small strip, and layout 10 entry 2 of the medium one. It can be
            // read only after create.
            EXPECT_EQ(context.extraIndex, c.strip);
            EXPECT_EQ(setup->size(*lab, context), c.size);
            EXPECT_DOUBLE_EQ(lab->layer()->cornerRadius(), vl::size_rules::widgetCornerRadius(c.cornerHeight));
        }
    }
    // The provider is shared by the whole process, so it is cleared for the tests that follow.
    vl::setLabWidgetSizesProvider({});
}

// Puts one red photo in the first slot over a blue canvas and leaves the other slots empty, then
// checks the picture, its JPEG and, for layout 2, a clear canvas.
TEST_F(WidgetCollages, ExportsByPathSizePixelsAndAlpha) {
    host::testing::Harness h("phone-390");
    struct Case {
        vl::LabType type;
        long layout;
        gfx::Size canvas;
        double width;
        gfx::Size expected;
    };
    // The width asked for is the shorter side, and both sides are cut to whole pixels: 1000 x 354
    // / 338 = 1047.3 gives 1047. The longer side is worked out from the uncut number: 800.5 x 338
    // / 158 = 1712.5 gives 1712, whereas starting from 800 would give 1711.
    const Case cases[] = {
        {62, 2, {338, 354}, 1000, {1000, 1047}},   // the large widget's frame: taller than wide
        {62, 3, {338, 354}, 1001, {1001, 1048}},
        {62, 4, {338, 354}, 1000, {1000, 1047}},
        {63, 10, {338, 158}, 800.5, {1712, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        auto lab = collage(c.type, c.layout, c.canvas);
        ASSERT_TRUE(lab);
        lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(kBlue.r, kBlue.g, kBlue.b)}; });
        // The crop uses the slot's own ratio, so the photo fills its slot and the red reaches the
        // slot's edges.
        lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 400, kRed), lab->nodeArray[0]->targetRatio);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        gfx::ImagePtr direct = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->pixelSize(), c.expected);   // nothing for the job to redraw
        vl::LabExportResult result = job.render();
        EXPECT_FALSE(result.imageInfo);
        const int W = int(c.expected.width), H = int(c.expected.height);
        // A tenth in from the top left falls in the first slot in each of these layouts, and a
        // tenth in from the bottom right in the last one, which is empty.
        EXPECT_TRUE(near(direct->pixelAt(W / 10, H / 10), kRed, 6));
        const gfx::RGBA8 emptyAt = direct->pixelAt(W * 9 / 10, H * 9 / 10);
        if (c.layout == 2 || c.layout == 3) {
            // The slanted pair's empty slot shows the canvas; the first photo ends on the slant.
            EXPECT_TRUE(near(emptyAt, kBlue, 4));
            if (c.layout == 2) {
                // The slant runs from 5/8 of the width at the top to 3/8 at the bottom. At 1000
                // pixels that is 625 and 375, and the probes stand 25 pixels to either side: 600
                // and 650, then 350 and 400.
                EXPECT_TRUE(near(direct->pixelAt(int(0.60 * W), 3), kRed, 6));
                EXPECT_TRUE(near(direct->pixelAt(int(0.65 * W), 3), kBlue, 6));
                EXPECT_TRUE(near(direct->pixelAt(int(0.35 * W), H - 3), kRed, 6));
                EXPECT_TRUE(near(direct->pixelAt(int(0.40 * W), H - 3), kBlue, 6));
                writePNG(direct, "widget_slanted_export.png");
            } else {
                // Layout 3 is cut from side to side, and its slant meets the left edge at 3/8 of
                // the height: row 393 of 1048, between the probes at 366 and 419.
                EXPECT_TRUE(near(direct->pixelAt(3, int(0.35 * H)), kRed, 6));
                EXPECT_TRUE(near(direct->pixelAt(3, int(0.40 * H)), kBlue, 6));
            }
        } else {
            // A grid's empty slot shows the canvas's tint (235, 239, 242 at 0.8) over the canvas.
            EXPECT_TRUE(near(emptyAt, gfx::RGBA8{196, 203, 236, 255}, 6));
        }
        // Next to the bottom left corner the picture is still opaque, so cutting the height to
        // whole pixels leaves no see-through rows there.
        EXPECT_EQ(direct->pixelAt(2, H - 2).a, 255);
        // The JPEG the album takes (the slanted pair's drawn in strips, a band of rows at a time):
        // the same size and pixels, the slant whole across the bands' edges.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult banded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(banded);
        ASSERT_EQ(banded->image->pixelSize(), c.expected);
        long off = 0, seen = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; x += 2, ++seen) {
                const gfx::RGBA8 p = direct->pixelAt(x, y), q = banded->image->pixelAt(x, y);
                // A difference of 32 leaves room for what JPEG does around the hard edge between
                // red and blue, while a pixel of the wrong colour is far beyond it.
                if (std::abs(p.r - q.r) > 32 || std::abs(p.g - q.g) > 32 || std::abs(p.b - q.b) > 32) ++off;
            }
        // At 1000 x 1047 every other column gives 523,500 samples, of which fewer than 1571 may be
        // off. Four rows of wrong pixels, 500 samples each, would already be too many, so a lost
        // or shifted band can't pass.
        EXPECT_LT(double(off) / double(seen), 0.003) << off << " of " << seen;
        // A clear canvas keeps its transparency where nothing is drawn.
        if (c.layout == 2) {
            lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::clear()}; });
            // The job is made for the same width before the screenshot, as above; its return value
            // isn't needed.
            lab->exportJob(c.width);
            gfx::ImagePtr clear = lab->labScreenshotWithMinWidth(c.width);
            // This point lies in the empty second slot: with a clear canvas neither a tint nor a
            // background may be drawn there, while the photo stays opaque.
            EXPECT_EQ(clear->pixelAt(W * 9 / 10, H * 9 / 10).a, 0);
            EXPECT_EQ(clear->pixelAt(W / 10, H / 10).a, 255);
        }
    }
}

// Both photos carry a camera model, and the saved exports must not. The test also moves a photo
// out of the library between two exports of the same collage.
TEST_F(WidgetCollages, ExportReadBackAndMissingPhoto) {
    host::testing::Harness h("phone-390");
    base::Value::Dictionary tiff{{"Model", base::Value("Phone Camera A")}};
    base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
    // The files go into the library's folder before openLibrary, so that assetNamed can find them.
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solidPicture(600, 600, kGreen), gfx::ImageFileType::JPEG, 0.95, &props));
    openLibrary();
    struct Case {
        vl::LabType type;
        long layout;
        gfx::Size canvas;
        const char* read;
    };
    // 63's cells (713 x 1000 px) enlarge the 600-pixel photos.
    const Case cases[] = {{62, 2, {338, 354}, "1000x1047 Display P3\n"},
                          {62, 4, {338, 354}, "1000x1047 Display P3\n"},
                          {63, 10, {338, 158}, "2139x1000 Display P3\n"}};
    for (const Case& c : cases) {
        const long layout = c.layout;
        SCOPED_TRACE(layout);
        auto lab = collage(c.type, layout, c.canvas);
        lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), lab->nodeArray[0]->targetRatio);
        lab->nodeArray[1]->setupWithPhoto(assetNamed("b.jpg"), lab->nodeArray[1]->targetRatio);
        vl::LabExportResult result = lab->exportJob(1000).render();
        ASSERT_TRUE(result.image);
        // Layouts 4 and 10 have more slots than the two filled here, so this also shows that an
        // empty slot doesn't count as a missing photo.
        EXPECT_EQ(result.missingPhotoCount, 0);
        // No shot metadata, though both photos carry it.
        EXPECT_EQ(savedReading(result.image, result.imageInfo, "w" + std::to_string(layout) + ".jpg"), c.read);
        fs::rename(root / "b.jpg", tmp / "b.jpg");
        // Each export reads its photos again: the one just drawn is missing now, and the export
        // still returns its count.
        result = lab->exportJob(1000).render();
        EXPECT_EQ(result.missingPhotoCount, 1);
        // Put back before the next case, which uses the same file.
        fs::rename(tmp / "b.jpg", root / "b.jpg");
    }
}

// A photo with smooth gradients, hard-edged blocks and fine stripes, different for each seed.
gfx::ImagePtr scene(int w, int h, int seed) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blocks of 90 pixels, moved 17 pixels to the side per seed, so that a photo drawn in
            // the wrong slot or shifted changes many pixels.
            const bool block = ((x + 17 * seed) / 90 + y / 90) % 2 == 0;
            const double stripes = 0.5 + 0.5 * std::sin((x + 2 * y + 31 * seed) / 24.0);
            // The values stay within a byte, so the casts don't wrap: red from 0 to 254, green
            // from 60 to 179 in one kind of block and from 220 down to 141 in the other, blue from
            // 40 to 200.
            b->setPixel(x, y, {std::uint8_t(255 * x / w), std::uint8_t(block ? 60 + 120 * y / h : 220 - 80 * y / h),
                               std::uint8_t(40 + 160 * stripes), 255});
        }
    return gfx::Image::make(b);
}

// The peak signal-to-noise ratio of two pictures of one size, in dB (99 when they agree), and the
// largest difference of a channel.
double psnr(const gfx::Image& a, const gfx::Image& b, int* maxDiff) {
    const gfx::Size s = a.pixelSize();
    double sum = 0;
    *maxDiff = 0;
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x) {
            const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                sum += double(d) * d;
                *maxDiff = std::max(*maxDiff, std::abs(d));
            }
        }
    const double mse = sum / (3 * s.width * s.height);
    // A mean squared error of 6.5 gives 10 x log10(65025 / 6.5) = 40 dB, and 10.3 gives 38. Equal
    // pictures would mean dividing by zero, hence the fixed 99.
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// Library photos give the pictures that the same photos decoded and handed over whole give: the
// slanted pair's parts, the grid cells that enlarge their photos (drawn from parts at the photos'
// own pixels) and those that do not (streamed as rows), as a picture and as the album's JPEG.
TEST_F(WidgetCollages, LibraryPhotosExportAsTheirWholePicturesDo) {
    host::testing::Harness h("phone-390");
    std::vector<gfx::ImagePtr> decoded;
    for (int i = 0; i < 3; ++i) {
        const std::string path = (root / ("scene" + std::to_string(i) + ".jpg")).string();
        ASSERT_TRUE(gfx::writeImageFile(path, *scene(1200, 900, i), gfx::ImageFileType::JPEG, 0.95, nullptr));
        // The whole pictures are decoded from the very files the library serves, so the loss from
        // saving them as JPEG is in both exports and the comparison measures the drawing alone.
        auto bytes = base::files::readFile(path, gfx::kMaxPictureFileBytes);
        ASSERT_TRUE(bytes);
        gfx::DecodeResult r = gfx::decodeImage(*bytes);
        ASSERT_TRUE(r);
        decoded.push_back(r->image);
    }
    openLibrary();
    struct Case {
        vl::LabType type;
        long layout;
        gfx::Size canvas;
        double width;
        double minPSNR;
    };
    // 63's three cells at 1600 px high show 0.7 of a 900-pixel-high photo: enlarged. Its eight
    // cells at 600 px high do not enlarge theirs. The parts are averaged once more than the whole
    // pictures (a pixel or so softer at the blocks' hard edges): 38 dB, as the streamed rows.
    const Case cases[] = {{62, 2, {338, 354}, 1500, 40}, {63, 10, {338, 158}, 1600, 38}, {63, 12, {338, 158}, 600, 38}};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " layout " + std::to_string(c.layout));
        auto lab = collage(c.type, c.layout, c.canvas);
        ASSERT_TRUE(lab);
        // Fills the slots from the library or with the decoded pictures. Both ways give slot i
        // scene i % 3 at the same ratio, so the two exports should show the same picture;
        // setupViews then lays the slots out with the new photos.
        auto fill = [&](bool library) {
            for (std::size_t i = 0; i < lab->nodeArray.size(); ++i) {
                if (library)
                    lab->nodeArray[i]->setupWithPhoto(assetNamed("scene" + std::to_string(i % 3) + ".jpg"),
                                                      lab->nodeArray[i]->targetRatio);
                else
                    lab->nodeArray[i]->setupWithPhoto(decoded[i % 3], lab->nodeArray[i]->targetRatio);
            }
            lab->setupViews();
        };
        fill(true);
        vl::LabExportJob job = lab->exportJob(c.width);
        gfx::ImagePtr streamed = lab->labScreenshotWithMinWidth(c.width);
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(0.95);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        EXPECT_EQ(jpeg.missingPhotoCount, 0);
        fill(false);
        // The size must depend on the canvas and width alone, not on where the photos come from;
        // the comparison below relies on it.
        ASSERT_EQ(lab->exportJob(c.width).size(), job.size());
        gfx::ImagePtr whole = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(streamed && whole);
        ASSERT_EQ(streamed->pixelSize(), job.size());
        ASSERT_EQ(whole->pixelSize(), job.size());
        int maxDiff = 0;
        const double db = psnr(*streamed, *whole, &maxDiff);
        EXPECT_GE(db, c.minPSNR);
        const gfx::DecodeResult banded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(banded);
        ASSERT_EQ(banded->image->pixelSize(), job.size());
        int jpegDiff = 0;
        // Measured against the picture from the same library photos, not the whole one, so the
        // result holds the JPEG's own loss and any fault at the band edges.
        const double jpegDB = psnr(*banded->image, *streamed, &jpegDiff);
        EXPECT_GE(jpegDB, 36);
        std::printf("type %ld layout %ld: %.0f x %.0f, PSNR %.1f dB (max %d), JPEG %.1f dB\n", c.type, c.layout,
                    job.size().width, job.size().height, db, maxDiff, jpegDB);
        const std::string name = "widget_library_" + std::to_string(c.type) + "_" + std::to_string(c.layout);
        writePNG(streamed, name + ".png");
        writePNG(whole, name + "_whole.png");
    }
}

// The content grows with the number of photos, along the row for layout 0 and down the column for
// layout 1, and can become larger than the view's frame.
TEST_F(WidgetCollages, OvalGrowsWithItsPhotosAndCutsCircles) {
    host::testing::Harness h("phone-390");
    struct Case { long layout; std::size_t photos; gfx::Size expectedContent; gfx::Rect last; };
    // Bounds 400 x 300, paddings 50: d = 200 across a row, 300 down a column.
    const Case cases[] = {
        {0, 1, {300, 300}, {50, 50, 200, 200}},
        {0, 3, {50 + 2 * 150 + 200 + 50, 300}, {350, 50, 200, 200}},
        {1, 2, {400, 50 + 225 + 300 + 50}, {50, 275, 300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layout) + " with " + std::to_string(c.photos));
        auto oval = vl::GroupOvalCollageView::make(c.layout, false);
        oval->allowLoadImage = false;
        oval->setFrame({0, 0, 400, c.layout == 1 ? 400.0 : 300.0});
        for (std::size_t i = 0; i < c.photos; ++i) {
            auto node = vl::LabNode::make();
            node->nid += std::int64_t(i);
            node->setupWithPhoto(solidPicture(300, 300, i % 2 ? kGreen : kRed), 1);
            // The nodes are added directly, so reloadData and setupViews have to follow before
            // frameArray and viewSize match them.
            oval->nodeArray.push_back(node);
        }
        oval->reloadData();
        oval->setupViews();
        ASSERT_EQ(oval->frameArray.size(), c.photos);
        EXPECT_EQ(oval->frameArray.back(), c.last);
        EXPECT_EQ(oval->viewSize, c.expectedContent);
        EXPECT_TRUE(oval->placeholderView->isHidden());
        if (c.photos == 3) {
            oval->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(kBlue.r, kBlue.g, kBlue.b)}; });
            oval->setupViews();
            gfx::ImagePtr out = oval->exportJob(600).render().image;
            ASSERT_TRUE(out);
            // Pixels per point: 600 / 300 = 2. The export covers the whole content of 600 x 300
            // points, not the 400-point frame, and so is 1200 x 600.
            const double k = 600 / c.expectedContent.height;
            EXPECT_EQ(out->pixelSize(), gfx::Size(std::trunc(600 * c.expectedContent.width / c.expectedContent.height), 600));
            // The first circle's corner square is canvas, its middle the photo.
            EXPECT_TRUE(near(out->pixelAt(int(55 * k), int(55 * k)), kBlue, 6));
            EXPECT_TRUE(near(out->pixelAt(int(100 * k), int(150 * k)), kRed, 6));
            writePNG(out, "oval_export.png");
        }
    }
}

}  // namespace
