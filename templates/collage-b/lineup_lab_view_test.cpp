// The line-up (82): the two modes, the cells and their stacking, the twelve styles' cell frames,
// the rounded free corners on screen and in the export, cell taps, the editor's set-up and style
// hook, and exports measured by their pixels and read back from the saved file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/lineup_lab_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::LineupLabView;

// The float 1.3f widened to double is about 1.29999995, not 1.3. The ratios below are compared
// with EXPECT_DOUBLE_EQ, which allows only a few units in the last place, so a plain 1.3 here
// would fail.
constexpr double k13 = double(1.3f);

// Returns what the command writes to standard output. The exit status is dropped and a failed
// popen gives an empty string, so a command that could not run shows up as a text mismatch in the
// caller.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// An opaque picture of one colour, tagged Display P3, the profile the metadata test expects to
// read back from the saved file.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
// Indexed by slot. The colours lie much further apart than the tolerances used below, so a cell
// that shows another slot's photo fails the check at its centre.
const gfx::RGBA8 kColours[] = {{220, 40, 40, 255}, {40, 60, 210, 255}, {240, 210, 40, 255}, {40, 200, 80, 255}, {150, 40, 200, 255}};

::testing::AssertionResult sameRect(const gfx::Rect& a, const gfx::Rect& b, double e = 0.01) {
    // The comparisons are strict and joined by &&, so a NaN in either rectangle counts as a
    // mismatch.
    if (std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
        std::abs(a.height() - b.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height() << ") vs ("
                                         << b.x() << ", " << b.y() << ", " << b.width() << ", " << b.height() << ")";
}

// The slot ratios the editor gives a style (its lineup rule).
double slotRatio(std::size_t k, std::int64_t s, double r) {
    // Ratios are width over height, and styles come in pairs that share them. With r = 0.5625,
    // style 0 gives 1.125, 0.73125, 0.5625, 0.73125, 1.125: at equal widths the larger ratio is
    // the shorter cell, so the row rises to the middle. Column styles expect r already inverted
    // (1.7778) and divide where rows multiply, because there a smaller ratio makes a narrower
    // cell.
    if (k == 0 || k == 4) return s <= 1 ? 2 * r : (s == 6 || s == 7) ? r / 2 : r;
    // The tests run in order, so each bound only has to exclude what the earlier ones let through:
    // styles 0 to 3 take 1.3 r, 4 and 5 take 2 r, 6 to 9 take r / 1.3, and 10 and 11 take r / 2.
    if (k == 1 || k == 3) return s <= 3 ? r * k13 : s <= 5 ? 2 * r : s <= 9 ? r / k13 : r / 2;
    return (s == 2 || s == 3) ? 2 * r : (s == 8 || s == 9) ? r / 2 : r;
}

// The temporary folders root and tmp, openLibrary and assetNamed, which the tests below use, come
// from the base fixture.
class Lineup : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        // Each test looks up type 82 in a registry, so the registration has to come before the
        // test body.
        vl::registerCollageB();
    }

    // The editable line-up in `style` with coloured photos at the style's slot ratios.
    static std::shared_ptr<LineupLabView> laidOut(std::int64_t style, gfx::Size size, std::int64_t corner = 0, std::int64_t spacing = 0,
                                                  bool photos = true) {
        auto lab = std::dynamic_pointer_cast<LineupLabView>(vl::LabRegistry::shared().makeEditable(82));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        lab->setStyle(style);
        // Columns take the ratio upside down, 16:9 instead of 9:16, and slotRatio below relies on
        // getting it that way.
        const double r = style >= 6 ? 1 / 0.5625 : 0.5625;
        lab->editSettings([&](vl::LabSettings& s) {
            s.itemRatio = r;
            s.itemSpacing = spacing;
        });
        for (std::size_t i = 0; i < 5; ++i) {
            // The photos are square on purpose: the cell's shape has to come from the ratio passed
            // with the photo, not from the photo itself. Without photos the nodes get the same
            // ratios but stay empty, which leaves the tints to be seen.
            if (photos)
                lab->nodeArray[i]->setupWithPhoto(solid(400, 400, kColours[i]), slotRatio(i, style, r));
            else
                lab->nodeArray[i]->reloadWithTargetRatio(slotRatio(i, style, r));
        }
        lab->setFrame({gfx::Point{}, size});
        lab->setItemCorner(corner);
        // Called last, once style, settings, nodes, frame and corner are all in place; the tests
        // read the cell frames after it. A test that swaps in other photos later calls it again.
        lab->setupViews();
        return lab;
    }
};

TEST_F(Lineup, ModesCellsAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<LineupLabView>(vl::LabRegistry::shared().makeThumb(82));
    auto live = std::dynamic_pointer_cast<LineupLabView>(vl::LabRegistry::shared().makeEditable(82));
    ASSERT_TRUE(thumb && live);
    // pL and pT are the left and top paddings: the thumb fills its width and keeps 10 above, the
    // editable lab keeps 20 on both.
    struct Case { std::shared_ptr<LineupLabView> lab; bool thumb; std::int64_t pL, pT; };
    for (const Case& c : {Case{thumb, true, 0, 10}, Case{live, false, 20, 20}}) {
        SCOPED_TRACE(c.thumb);
        const vl::LabSettings& s = c.lab->settings();
        EXPECT_EQ(s.paddingLeft, c.pL);
        EXPECT_EQ(s.paddingTop, c.pT);
        EXPECT_EQ(s.itemRatio, 0.5625);
        EXPECT_EQ(s.itemRatioString, "9:16");
        EXPECT_EQ(s.canvasRatioString, base::localized("Auto"));
        EXPECT_TRUE(s.allowCanvasRatio && s.autoCanvasRatio && s.allowItemRatio);
        EXPECT_FALSE(s.allowAdd);
        EXPECT_EQ(s.maxNodeCount, 5);
        EXPECT_EQ(c.lab->style(), 0);
        ASSERT_EQ(c.lab->nodeArray.size(), 5u);
        ASSERT_EQ(c.lab->containerViewArray.size(), 5u);
        // Twice, 1.3 times and once the item ratio, mirrored about the middle slot.
        const double want[] = {2 * 0.5625, k13 * 0.5625, 0.5625, k13 * 0.5625, 2 * 0.5625};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(c.lab->nodeArray[i]->targetRatio, want[i]) << i;
            EXPECT_EQ(c.lab->nodeArray[i]->emptyNode(), !c.thumb) << i;
            // Only the steps between the ids are fixed; the first id may be any number.
            EXPECT_EQ(c.lab->nodeArray[i]->nid, c.lab->nodeArray[0]->nid + std::int64_t(i));
            EXPECT_EQ(c.lab->itemViewArray[i]->allowTap(), !c.thumb);
        }
        // Stacked back to front 0, 4, 1, 3, 2.
        std::vector<std::size_t> order;
        // Subviews run from back to front. Views that are not cell containers are passed over, and
        // a container that was never added leaves the list short, so the comparison also proves
        // that all five are there.
        for (const auto& sub : c.lab->subviews())
            for (std::size_t i = 0; i < 5; ++i)
                if (sub == c.lab->containerViewArray[i]) order.push_back(i);
        EXPECT_EQ(order, (std::vector<std::size_t>{0, 4, 1, 3, 2}));
    }
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(82);
    ASSERT_TRUE(row && row->fullRow);
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    const double b = box.fullRowWidth();
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(82, *thumb, box);
    // With no left padding and no spacing, each cell is b / 5 wide. The tallest is b / 5 / 0.5625
    // high, and the top padding of 10 completes the height.
    EXPECT_TRUE(sameRect(frame, {10, 10, b, b / 5 / 0.5625 + 10}));
    // The middle cell, the tallest, reaches from the top padding to the bottom.
    EXPECT_TRUE(sameRect(thumb->containerViewArray[2]->frame(), {2 * b / 5, 10, b / 5, b / 5 / 0.5625}));
    // The image is checked only after the pending work has run, since it may not be there right
    // after layout.
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(thumb->itemViewArray[2]->imageView()->image());
}

TEST_F(Lineup, TheTwelveStylesPlaceTheirCells) {
    host::testing::Harness h("phone-390");
    const double r = 0.5625, R = 1 / r;
    struct Case { std::int64_t style; gfx::Size view; std::vector<gfx::Rect> cells; };
    // The row's width less a padding of 20 on each side, shared by five cells.
    const double t = 67;   // (375 - 40) / 5
    // The height at which the tallest cell just fits under the top padding: 67 / 0.5625 = 119.11,
    // so H is 139.11. A view lower than this makes the cells shrink, as in the case of height 100.
    const double H = 20 + t / r;
    // 355 / 1.7778 = 199.69 is each column cell's height. Five of them and the padding need about
    // 1018, so the views 2000 high do not limit the cells.
    const double o = (375 - 20) / R;   // column styles: the widest cell spans the width less pL
    // An empty rectangle marks a cell the case does not check. In the row 100 high, 80 remain
    // under the padding, so a cell is 80 × 0.5625 = 45 wide; five take 225 and the row starts at
    // (375 - 225) / 2 = 75. In the column 540 high, the paddings leave 500, so each cell is 100
    // high and the third starts at 220.
    const Case cases[] = {
        {0, {375, H}, {{20, H - t / (2 * r), t, t / (2 * r)}, {87, H - t / (k13 * r), t, t / (k13 * r)}, {154, H - t / r, t, t / r},
                       {221, H - t / (k13 * r), t, t / (k13 * r)}, {288, H - t / (2 * r), t, t / (2 * r)}}},
        {1, {375, H}, {{20, 0, t, t / (2 * r)}, {87, 0, t, t / (k13 * r)}, {154, 0, t, t / r}, {221, 0, t, t / (k13 * r)}, {288, 0, t, t / (2 * r)}}},
        // Too low: the tallest cell fits and the row is centred.
        {0, {375, 100}, {{75, 100 - 45 / (2 * r), 45, 45 / (2 * r)}, {120, 100 - 45 / (k13 * r), 45, 45 / (k13 * r)}, {165, 20, 45, 80},
                         {210, 100 - 45 / (k13 * r), 45, 45 / (k13 * r)}, {255, 100 - 45 / (2 * r), 45, 45 / (2 * r)}}},
        {2, {375, H}, {{20, 20, t, t / r}, {}, {154, H - t / (2 * r), t, t / (2 * r)}, {}, {}}},
        {3, {375, H}, {{20, 0, t, t / r}, {}, {154, 0, t, t / (2 * r)}, {}, {}}},
        {4, {375, H}, {{20, 20, t, t / r}, {87, H - t / (2 * r), t, t / (2 * r)}, {}, {}, {}}},
        {5, {375, H}, {{}, {87, 0, t, t / (2 * r)}, {}, {}, {}}},
        {6, {375, 2000}, {{0, 20, R / 2 * o, o}, {0, 20 + o, R / k13 * o, o}, {0, 20 + 2 * o, R * o, o}, {}, {}}},
        {7, {375, 2000}, {{375 - R / 2 * o, 20, R / 2 * o, o}, {}, {375 - R * o, 20 + 2 * o, R * o, o}, {}, {}}},
        {8, {375, 2000}, {{0, 20, R * o, o}, {}, {0, 20 + 2 * o, R / 2 * o, o}, {}, {}}},
        {9, {375, 2000}, {{375 - R * o, 20, R * o, o}, {}, {375 - R / 2 * o, 20 + 2 * o, R / 2 * o, o}, {}, {}}},
        {10, {375, 2000}, {{0, 20, R * o, o}, {0, 20 + o, R / 2 * o, o}, {}, {}, {}}},
        {11, {375, 2000}, {{}, {375 - R / 2 * o, 20 + o, R / 2 * o, o}, {}, {}, {}}},
        // Too low for the column: the cells share the height.
        {6, {375, 540}, {{0, 20, R / 2 * 100, 100}, {}, {0, 220, R * 100, 100}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << " height " << c.view.height);
        auto lab = laidOut(c.style, c.view);
        for (std::size_t i = 0; i < 5; ++i) {
            if (c.cells[i].isEmpty()) continue;
            // The container's frame is what the screen shows, while the export tests below take
            // their sampling points from frameArray. Both are checked, so that the two cannot
            // drift apart.
            EXPECT_TRUE(sameRect(lab->containerViewArray[i]->frame(), c.cells[i])) << i;
            EXPECT_TRUE(sameRect(lab->frameArray[i], c.cells[i])) << i;
        }
    }
    // The published numbers of the default row.
    auto lab = laidOut(0, {375, H});
    EXPECT_NEAR(lab->containerViewArray[0]->frame().height(), 59.56, 0.01);
    EXPECT_NEAR(lab->containerViewArray[1]->frame().height(), 91.62, 0.01);
    EXPECT_NEAR(lab->containerViewArray[2]->frame().height(), 119.11, 0.01);
    // A tolerance of 0 asks for exactly 33, the whole part of half the 67-point cell width.
    EXPECT_NEAR(lab->maxItemCorner(), 33, 0);
    EXPECT_EQ(lab->maxItemSpacing(), 33);
}

TEST_F(Lineup, CellTapsSelectOneAndDimTheOthers) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut(0, {375, 139.11});
    // The lab is moved 100 down, so the taps, given in window coordinates, add 100 to the cell's
    // own position. This also shows that the tap is converted into the lab's coordinates.
    lab->setFrame({0, 100, 375, 139.11});
    h.window()->addSubview(lab);
    vl::LabNodePtr selected;
    // The block holds a reference to the local variable, so it must not be called once the test
    // has returned.
    lab->selectBlock = [&](const vl::LabNodePtr& node) { selected = node; };
    const gfx::Rect cell = lab->containerViewArray[2]->frame();
    h.tap({cell.midX(), 100 + cell.midY()});
    h.advance(0.3);
    EXPECT_EQ(selected, lab->nodeArray[2]);
    EXPECT_EQ(lab->editingIndex(), 2);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(lab->itemViewArray[i]->alpha(), i == 2 ? 1 : 0.3) << i;
        // Five photos: only the selected cell's photo can be moved.
        EXPECT_EQ(lab->itemViewArray[i]->imageView()->isUserInteractionEnabled(), i == 2) << i;
    }
    // A second tap on the selected cell clears the selection: the index goes back to -1 and the
    // dimmed cells to full alpha.
    h.tap({cell.midX(), 100 + cell.midY()});
    h.advance(0.3);
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(lab->itemViewArray[0]->alpha(), 1);
    // Detaches the lab from the harness window before the local that selectBlock refers to goes
    // out of scope.
    lab->removeFromSuperview();
}

TEST_F(Lineup, EditorSetUpSizesTheCanvasAndSetsTheStyle) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(82);
    // All three hooks are called below without another check, so an absent one has to stop the
    // test here.
    ASSERT_TRUE(setup && setup->size && setup->hooks.panel.applyVariant && setup->hooks.panel.variantPosition);
    const double r = 0.5625;
    struct Case { std::int64_t style; std::string ratioString; double hmax; gfx::Size size; };
    // In the capped column, (700 - 40) / 5 = 132 is a cell's height and 132 / 0.5625 = 234.67 the
    // widest cell's width, which with the left padding gives 254.67. At the full width of 375 the
    // column would need about 1038, well over the 700 allowed.
    const Case cases[] = {
        {0, "", 700, {375, 20 + 67 / r}},                               // Auto: the narrowest slot decides
        {2, "", 700, {375, 20 + 67 / r}},
        {0, "1:1", 700, {375, 375}},                                   // a fixed ratio
        {6, "", 700, {(700 - 40) / 5 / r + 20, 700}},   // a column, capped: the width follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.style << " " << c.ratioString);
        vl::LabSetupContext context;
        context.labType = 82;
        context.minWidth = 375;
        context.maxContainerHeight = c.hmax;
        context.viewWidth = 375;
        vl::LabBaseViewPtr view = setup->create(context);
        ASSERT_TRUE(setup->hooks.panel.applyVariant(*view, c.style));
        EXPECT_EQ(setup->hooks.panel.variantPosition(*view), c.style);
        const double ir = c.style >= 6 ? 1 / r : r;
        view->editSettings([&](vl::LabSettings& s) {
            s.itemRatio = ir;
            // An empty string leaves the default Auto in place. A fixed ratio is set both as text
            // and as a number, and the two have to agree.
            if (!c.ratioString.empty()) {
                s.canvasRatioString = c.ratioString;
                s.canvasRatio = 1;
            }
        });
        // The slot ratios depend on both the style and the item ratio, so they are set after both
        // and before the size is asked for.
        for (std::size_t i = 0; i < 5; ++i) view->nodeArray[i]->reloadWithTargetRatio(slotRatio(i, c.style, ir));
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-6);
        EXPECT_NEAR(size.height, c.size.height, 1e-6);
    }
}

TEST_F(Lineup, ExportsMeasuredAtTheirPixels) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; std::int64_t style; gfx::Size view; std::int64_t corner, spacing; double width; };
    // The widths give different scales: 4032 / 375 = 10.752, 1200 / 375 = 3.2, and 1001 / 375 =
    // 2.669, where cell edges fall between pixels. The two style 7 cases differ in device and in
    // spacing, with the second above the limit at which the bound corners are rounded too.
    const Case cases[] = {{"phone-390", 0, {375, 20 + 67 / 0.5625}, 0, 0, 4032}, {"phone-375", 7, {375, 900}, 12, 0, 1200},
                          {"phone-390", 7, {375, 900}, 12, 4, 1200}, {"phone-375", 1, {375, 160}, 8, 0, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << " style " << c.style << " spacing " << c.spacing);
        // The device belongs to the case, so each one gets a harness of its own, which ends with
        // the loop's pass.
        host::testing::Harness h(c.device);
        auto lab = laidOut(c.style, c.view, c.corner, c.spacing);
        const gfx::Size v = lab->viewSize;
        // The height is cut, not rounded: 4032 / (375 / 139.11) is about 1495.7 and gives 1495.
        const gfx::Size expected{std::trunc(c.width), std::trunc(c.width / (v.width / v.height))};
        if (c.style == 0) {
            EXPECT_EQ(expected, gfx::Size(4032, 1495));
        }
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const gfx::Image& picture = *result.image;
        EXPECT_EQ(picture.pixelSize(), expected);
        EXPECT_FALSE(picture.hasAlpha());
        // Pixels per canvas point; the sampling below multiplies by it and takes the pixel that
        // holds the point.
        const double k = c.width / v.width;
        auto at = [&](double x, double y) { return picture.pixelAt(int(x * k), int(y * k)); };
        for (std::size_t i = 0; i < 5; ++i) {
            const gfx::Rect f = lab->frameArray[i];
            EXPECT_TRUE(near(at(f.midX(), f.midY()), kColours[i], 6)) << i;
        }
        if (c.corner > 0) {
            // The free side's corners are cut to the canvas colour; the bound side's stay square
            // unless the spacing is 2 or more.
            const gfx::Rect f = lab->frameArray[4];
            // How far in from both edges the corners are sampled. The point must lie outside the
            // rounding: for a radius of 12 it is 10.5 × 1.414 = 14.8 from the arc's centre, for a
            // radius of 8 it is 6.5 × 1.414 = 9.2. A larger inset could land inside the smaller
            // arc and read the photo.
            const double d = 1.5;
            const bool left = c.style == 7;   // the free side of style 7 is the left; style 1's the bottom
            const gfx::Point freeCorner = left ? gfx::Point{f.minX() + d, f.minY() + d} : gfx::Point{f.minX() + d, f.maxY() - d};
            const gfx::Point boundCorner = left ? gfx::Point{f.maxX() - d, f.minY() + d} : gfx::Point{f.minX() + d, f.minY() + d};
            EXPECT_TRUE(near(at(freeCorner.x, freeCorner.y), kWhite, 8));
            if (c.spacing >= 2)
                EXPECT_TRUE(near(at(boundCorner.x, boundCorner.y), kWhite, 8));
            else
                EXPECT_TRUE(near(at(boundCorner.x, boundCorner.y), kColours[4], 6));
        }
        // Style, spacing and device together tell the four cases apart, so no picture overwrites
        // another.
        const std::string name = "lineup_" + std::to_string(c.style) + "_" + std::to_string(c.spacing) + "_" + c.device + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(picture)).ok());
        // Only the size of the JPEG is checked here; its pixels are compared with the whole
        // picture in the last test.
        vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(0.9);
        ASSERT_FALSE(jpeg.bytes.empty());
        gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), expected);
    }
    // Empty cells are filled with their tints.
    host::testing::Harness h("phone-390");
    // Nodes with ratios but no photos. The cells at the end and next to it have different tints,
    // so both are sampled.
    auto empty = laidOut(0, {375, 139.11}, 0, 0, false);
    vl::LabExportResult result = empty->exportJob(750).render();
    ASSERT_TRUE(result.image);
    const double k = 750 / 375.0;
    const gfx::Rect f0 = empty->frameArray[0], f1 = empty->frameArray[1];
    EXPECT_TRUE(near(result.image->pixelAt(int(f0.midX() * k), int(f0.midY() * k)), gfx::RGBA8{226, 232, 234, 255}, 3));
    EXPECT_TRUE(near(result.image->pixelAt(int(f1.midX() * k), int(f1.midY() * k)), gfx::RGBA8{195, 205, 207, 255}, 3));
}

// A library photo drawn larger than the library's renditions, read from its original: horizontal
// grey stripes, 40 photo rows each, read down the middle cell in the picture and in the saved JPEG
// (whose pieces each draw a run of the photo's rows), so that rows placed a few off, a missing run
// or a seam between two shows.
TEST_F(Lineup, ALargeCellPhotoComesOutWholeAcrossItsBands) {
    host::testing::Harness h("phone-390");
    // 800 rows in stripes of 40 make 20 stripes, dark first. The photo is three times as wide as
    // it is high and the cell is upright, so the photo's full height fills the cell and its sides
    // are cropped.
    constexpr int kW = 2400, kH = 800, kStripe = 40;
    const gfx::RGBA8 dark{30, 30, 30, 255}, light{225, 225, 225, 255};
    auto b = gfx::Bitmap::create(kW, kH, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) b->setPixel(x, y, (y / kStripe) % 2 ? light : dark);
    // The file has to be in root before openLibrary is called.
    ASSERT_TRUE(gfx::writeImageFile((root / "stripes.jpg").string(), *gfx::Image::make(b), gfx::ImageFileType::JPEG, 0.95));
    openLibrary();
    auto lab = laidOut(0, {375, 20 + 67 / 0.5625});
    lab->nodeArray[2]->setupWithPhoto(assetNamed("stripes.jpg"), slotRatio(2, 0, 0.5625));
    lab->setupViews();
    const double width = 4032;   // the middle cell 1333 rows tall, its photo drawn 4000 px wide
    const double k = width / lab->viewSize.width;
    const gfx::Rect f = lab->frameArray[2];
    // Reads a single column of pixels down the middle of the cell, which is enough because the
    // stripes run straight across.
    auto stripesOf = [&](const gfx::Image& picture, int tolerance) {
        int checked = 0, wrong = 0;
        for (int y = int(f.minY() * k) + 3; y < int(f.maxY() * k) - 3; ++y) {
            // Maps the centre of a picture row back to a photo row. For y = 875, 875.5 / 10.752 =
            // 81.43, less the cell's top at 20 is 61.43, and 61.43 / 119.11 × 800 is about 412.6:
            // stripe 10, an even one, so dark.
            const double row = ((y + 0.5) / k - f.minY()) / f.height() * kH;
            const double fromEdge = std::fmod(row, kStripe);
            // Near a stripe's edge, scaling and JPEG coding blend the two greys, so 6 photo rows
            // on each side are left out. The other 28 of 40 are checked.
            if (fromEdge < 6 || fromEdge > kStripe - 6) continue;
            const gfx::RGBA8 want = (int(row) / kStripe) % 2 ? light : dark;
            ++checked;
            if (!near(picture.pixelAt(int(f.midX() * k), y), want, tolerance)) {
                ++wrong;
                ADD_FAILURE() << "row " << y << " (photo row " << row << ")";
            }
        }
        // Keeps the test from passing with nothing looked at. About 70 per cent of the cell's rows
        // should count, well over 600 at this scale.
        EXPECT_GT(checked, 600);
        return wrong;
    };
    vl::LabExportResult result = lab->exportJob(width).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_EQ(stripesOf(*result.image, 12), 0);
    // The cells beside it keep their own photos.
    EXPECT_TRUE(near(result.image->pixelAt(int(lab->frameArray[1].midX() * k), int(lab->frameArray[1].midY() * k)), kColours[1], 6));
    const vl::LabExportJPEG jpeg = lab->exportJob(width).renderJPEG(0.9);
    ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
    EXPECT_EQ(jpeg.missingPhotoCount, 0);
    gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
    ASSERT_TRUE(decoded);
    // The tolerance is wider than for the picture itself because these pixels have been through a
    // second JPEG coding.
    EXPECT_EQ(stripesOf(*decoded->image, 20), 0);
}

TEST_F(Lineup, SameDayMetadataAndAMissingPhoto) {
    host::testing::Harness h("phone-390");
    // Written into every source file, so that the camera model can be looked for in the saved
    // picture.
    base::Value::Dictionary tiff{{"Model", base::Value("Camera L")}};
    base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("p" + std::to_string(i) + ".jpg")).string(), *solid(300, 500, kColours[i]),
                                        gfx::ImageFileType::JPEG, 0.95, &props));
    openLibrary();
    auto lab = laidOut(0, {375, 139.11}, 0, 0, false);
    for (int i = 0; i < 5; ++i) {
        auto asset = assetNamed("p" + std::to_string(i) + ".jpg");
        // The five dates lie 60 apart, close together as the test's name asks, yet no two are
        // equal.
        asset.creationDate = base::Date{800000000.0 + 60 * i};
        lab->nodeArray[std::size_t(i)]->setupWithPhoto(asset, slotRatio(std::size_t(i), 0, 0.5625));
    }
    lab->setupViews();
    vl::LabExportResult result = lab->exportJob(900).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    const fs::path path = tmp / "lineup.jpg";
    // The picture's information is optional, so a null pointer is passed when there is none.
    EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
    const gfx::Size size = result.image->pixelSize();
    // identify prints the size and a space with no line break; exiftool with three -s options
    // prints bare values, one to a line, in the order asked for. Joined, they read like "900x333
    // Display P3" and then "Camera L".
    EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                  runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
              std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + " Display P3\nCamera L\n");
    // The file goes away after the library was opened, so the node still has its asset but the
    // photo cannot be read. The export then counts exactly one missing photo and is not ok.
    fs::rename(root / "p3.jpg", tmp / "p3.jpg");
    result = lab->exportJob(900).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

// The JPEG, drawn and encoded in pieces of rows, decodes to exactly the picture drawn whole and
// encoded at once: with library photos (the middle one drawn larger than the renditions, read from
// its original; the others read from renditions), for row cells standing on the bottom and hanging
// from the top, wider with three photos read from their originals (two drawn larger than they
// are), for rounded and spaced column cells, and with a large photo whose file breaks off (its
// cell tinted and counted missing in both).
TEST_F(Lineup, TheJPEGIsThePictureDrawnWhole) {
    host::testing::Harness h("phone-390");
    // A fine pattern of its own in each photo, so that a part a row off or left out shows.
    for (int n = 0; n < 5; ++n) {
        const int w = n == 2 ? 2400 : 1500, hh = n == 2 ? 1800 : 1100;
        auto b = gfx::Bitmap::create(w, hh, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
        // Green changes by 5 from one row to the next and red by 7 from one column to the next, so
        // even a shift of one pixel changes the values. The offset of n × 40 in red tells the
        // photos apart.
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < w; ++x)
                b->setPixel(x, y, {std::uint8_t((x * 7 + n * 40) % 256), std::uint8_t((y * 5 + x / 16 * 30) % 256),
                                   std::uint8_t(((x / 24 + y / 24 + n) % 2) ? 60 : 200), 255});
        const fs::path path = root / ("cell" + std::to_string(n) + ".jpg");
        ASSERT_TRUE(gfx::writeImageFile(path.string(), *gfx::Image::make(b), gfx::ImageFileType::JPEG, 0.92));
        if (n == 2) {
            // Keeps the first two thirds of the bytes, so the file begins as a proper JPEG and
            // breaks off part of the way down.
            auto bytes = base::files::readFile(path.string(), gfx::kMaxPictureFileBytes);
            ASSERT_TRUE(bytes);
            bytes->resize(bytes->size() * 2 / 3);
            ASSERT_TRUE(base::files::writeFileAtomically(root / "broken.jpg", *bytes).ok());
        }
    }
    // After all six files are written, the five patterns and the broken copy.
    openLibrary();
    struct Case {
        std::int64_t style;
        gfx::Size view;
        std::int64_t corner, spacing;
        double width;
        bool broken;
    };
    const Case cases[] = {{0, {375, 20 + 67 / 0.5625}, 0, 0, 4032, false},
                          {1, {375, 20 + 67 / 0.5625}, 8, 0, 4032, false},
                          {0, {375, 20 + 67 / 0.5625}, 0, 0, 5000, false},
                          {7, {375, 900}, 12, 4, 1600, false},
                          {0, {375, 20 + 67 / 0.5625}, 6, 0, 4032, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << (c.broken ? ", a broken file" : ""));
        auto lab = laidOut(c.style, c.view, c.corner, c.spacing, false);
        const double r = c.style >= 6 ? 1 / 0.5625 : 0.5625;
        for (std::size_t i = 0; i < 5; ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed(c.broken && i == 2 ? "broken.jpg" : "cell" + std::to_string(i) + ".jpg"),
                                              slotRatio(i, c.style, r));
        lab->setupViews();
        const vl::LabExportResult whole = lab->exportJob(c.width).render();
        ASSERT_TRUE(whole.image);
        EXPECT_EQ(whole.missingPhotoCount, c.broken ? 1 : 0);
        const vl::LabExportJob job = lab->exportJob(c.width);
        // Taken after the whole picture is drawn and before the comparison decodes anything, so
        // the difference counts only what renderJPEG decodes.
        const std::uint64_t before = gfx::decodeCount();
        const vl::LabExportJPEG jpeg = job.renderJPEG(0.9);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        EXPECT_EQ(jpeg.missingPhotoCount, c.broken ? 1 : 0);
        // The pieces read each photo with a decoder for each of their strips (six at most); a
        // photo broken off (or rows that did not come as planned) draws the whole picture instead,
        // decoding every photo again.
        if (!c.broken) EXPECT_LE(gfx::decodeCount() - before, 5u * 6u);
        // The whole picture is encoded at the same quality and decoded too. JPEG loses detail, so
        // comparing with the undecoded picture could never be exact; with the same loss on both
        // sides, every pixel can be asked to match.
        gfx::DecodeResult x = gfx::decodeImage(jpeg.bytes), y = gfx::decodeImage(gfx::encodeJPEG(*whole.image, 0.9));
        ASSERT_TRUE(x && y);
        const gfx::Size s = whole.image->pixelSize();
        // Has to hold before the loop, which reads both pictures up to this size.
        ASSERT_EQ(x->image->pixelSize(), s);
        long off = 0;
        for (int j = 0; j < int(s.height); ++j)
            for (int i = 0; i < int(s.width); ++i) {
                const gfx::RGBA8 p = x->image->pixelAt(i, j), q = y->image->pixelAt(i, j);
                // Adds one for each pixel that differs in any colour channel. The total is checked
                // once at the end, as a check per pixel could report millions of failures.
                off += p.r != q.r || p.g != q.g || p.b != q.b;
            }
        EXPECT_EQ(off, 0);
    }
}

}  // namespace
