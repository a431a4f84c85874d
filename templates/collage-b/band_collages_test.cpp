// The band, grid, scattered and tree collages of the ratio-array family (98, 106, 100, 104, 107): the creation row, both fit branches, the item
// ratio re-shaping the top pair, the set-up's canvases, the catalogue row, and exports measured by
// their pixels, read back from a saved file and counting a photo deleted behind the library's back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/ratio_array_lab_view.h"
#include "templates/collage-b/ten_tree_lab_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::RatioArrayLabView;

// Only standard output is collected and the exit status is dropped. A tool that is not installed
// therefore shows up as a text mismatch in the caller, not as an error here.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Neighbouring slots come from different colour families, and within a family v tells them apart.
// Slots 0, 3, 6 and 9 get 40, 151, 82 and 193. Over twelve slots two members of one family differ
// by at least 27 in that channel, well above the tolerance of 8 used in the checks, so a photo
// drawn in the wrong slot is noticed.
gfx::RGBA8 slotColour(std::size_t i) {
    const std::uint8_t v = std::uint8_t(40 + (i * 37) % 180);
    switch (i % 3) {
    case 0: return {220, v, 40, 255};
    case 1: return {40, 200, v, 255};
    default: return {v, 50, 210, 255};
    }
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
// For the red channel that is 235 * 0.8 + 255 * 0.2 = 239.
const gfx::RGBA8 kTintOverWhite{239, 242, 245, 255};   // the canvas tint at 0.8 over white

double maxY(const gfx::Rect& r) { return r.y() + r.height(); }
double maxX(const gfx::Rect& r) { return r.x() + r.width(); }

// Adds the collage registration to the photo library fixture, whose own SetUp runs first. The
// tests take their labs from the shared registry by type, so they depend on this registration.
class BandCollages : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    // Loading is switched off before the first layout, and the frame is set before setupViews
    // because the slots are computed from it. The check is an EXPECT because an ASSERT cannot
    // return from a function with a result; on failure the caller gets a null pointer.
    static std::shared_ptr<RatioArrayLabView> laidOut(vl::LabType type, gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<RatioArrayLabView>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    // Runs the set-up registered for the type as an editor would, then gives the lab the resulting
    // size and lays it out. Callers can thus check both the returned canvas and the frames that
    // follow from it. Without a registered size function the result is an empty size and the lab
    // keeps its frame.
    static gfx::Size setUpSize(RatioArrayLabView& lab, vl::LabType type, double width, double maxHeight) {
        auto setup = vl::LabSetupRegistry::shared().setupFor(type);
        EXPECT_TRUE(setup && setup->size);
        if (!setup || !setup->size) return {};
        vl::LabSetupContext context{};
        context.labType = type;
        context.minWidth = width;
        context.viewWidth = width;
        context.maxContainerHeight = maxHeight;
        const gfx::Size size = setup->size(lab, context);
        lab.setFrame({gfx::Point{}, size});
        lab.setupViews();
        return size;
    }
};

TEST_F(BandCollages, CreationRows) {
    host::testing::Harness h("phone-390");
    struct Case {
        vl::LabType type;
        std::vector<double> nodeRatios, ratioArray;
        double canvasRatio;
        const char *canvasLabel, *itemLabel;
        bool allowItemRatio, autoCanvasRatio;
        // Thumbnail paddings are listed separately because they are not always half of the
        // editable ones: type 106 goes from 40 and 20 to 30 and 15, and type 107 from 30 to 10.
        std::int64_t top, left, spacing, thumbTop, thumbLeft, thumbSpacing, maxNodeCount;
    };
    // The top pair of type 98 takes the item ratio divided by 1.5, so 1:1 items give 2:3 photos.
    // The other fractions are widened floats, since the ratio arrays are compared below without a
    // tolerance.
    const double top = 1 / 1.5, f916 = double(9.0f / 16.0f);
    const std::vector<double> travel{1, 1, f916, f916, 1, 1};
    const double f169 = double(16.0f / 9.0f);
    const std::vector<double> family{0.75, f169, f169, f169};
    const double f43 = double(4.0f / 3.0f);
    const std::vector<double> memory{1, 0.75, f916, f169, f43, f916, f169, 0.75, f43, f916, f916, 1};
    // Types 98 and 107 have an empty ratio array, and only their nodes carry shapes. In the other
    // three the nodes repeat the array entry by entry. A canvas ratio of -1 goes with the label
    // Auto.
    const Case cases[] = {
        {98, {top, top, 1, 1, 1, 1, 1, 1}, {}, double(0.7f), "7:10", "1:1", true, true, 40, 40, 4, 20, 20, 2, 8},
        {106, travel, travel, -1, "Auto", "Auto", false, false, 40, 20, 4, 30, 15, 2, 6},
        {100, family, family, double(0.7f), "7:10", "Auto", false, true, 30, 30, 6, 15, 15, 3, 4},
        {104, memory, memory, 1, "1:1", "Auto", false, false, 50, 30, 6, 25, 15, 3, 12},
        {107, std::vector<double>(10, 1.0), {}, double(0.7f), "7:10", "1:1", false, false, 30, 30, 0, 10, 10, 0, 10},
    };
    // Pins the widened value that the rows above expect, since the canvas ratio is compared
    // exactly and a plain 0.7 would not match.
    EXPECT_EQ(double(0.7f), 0.699999988079071);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        for (bool thumb : {false, true}) {
            auto lab = std::dynamic_pointer_cast<RatioArrayLabView>(vl::LabRegistry::shared().makeLab(c.type, thumb));
            ASSERT_TRUE(lab);
            const vl::LabSettings& s = lab->settings();
            EXPECT_EQ(lab->ratioArray, c.ratioArray);
            ASSERT_EQ(lab->nodeArray.size(), c.nodeRatios.size());
            for (std::size_t i = 0; i < c.nodeRatios.size(); ++i) {
                EXPECT_NEAR(lab->nodeArray[i]->targetRatio, c.nodeRatios[i], 1e-12) << i;
                EXPECT_TRUE(lab->nodeArray[i]->emptyNode());   // thumbnails show tinted slots
            }
            EXPECT_EQ(s.canvasRatio, c.canvasRatio);
            EXPECT_EQ(s.canvasRatioString, c.canvasLabel);
            EXPECT_EQ(s.itemRatioString, c.itemLabel);
            EXPECT_EQ(s.allowItemRatio, c.allowItemRatio);
            EXPECT_TRUE(s.allowPaper && s.allowCanvasRatio);
            EXPECT_EQ(s.autoCanvasRatio, c.autoCanvasRatio);
            EXPECT_EQ(s.paddingTop, thumb ? c.thumbTop : c.top);
            EXPECT_EQ(s.paddingLeft, thumb ? c.thumbLeft : c.left);
            EXPECT_EQ(s.paddingBottom, s.paddingTop);
            EXPECT_EQ(s.paddingRight, s.paddingLeft);
            EXPECT_EQ(s.itemSpacing, thumb ? c.thumbSpacing : c.spacing);
            EXPECT_EQ(s.itemCorner, 0);
            EXPECT_EQ(s.maxNodeCount, c.maxNodeCount);
        }
    }
}

TEST_F(BandCollages, EightHornFitsBothWaysAndFollowsTheItemRatio) {
    host::testing::Harness h("phone-390");
    // On its 7:10 canvas the content fits at full width and the slack is split evenly.
    {
        auto lab = laidOut(98, {390, 390 / double(0.7f)});
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 8u);
        // The cell is 302 / 3 = 100.67. The pair shares the grid's width of 310, so each of its
        // photos is 153 wide and 229.5 high. With two grid rows and two gaps the block is 438.8
        // high on a canvas of 557.1, which leaves about 59 above and below.
        const double c = (390 - 80 - 8) / 3.0;
        EXPECT_NEAR(f[2].width(), c, 1e-9);
        EXPECT_NEAR(f[2].height(), c, 1e-9);                                  // square cells at 1:1
        EXPECT_NEAR(f[0].width() / f[0].height(), 1 / 1.5, 1e-9);             // top pair 2:3
        EXPECT_NEAR(f[0].x(), 40, 1e-9);
        EXPECT_NEAR(maxX(f[1]), maxX(f[4]), 1e-9);                            // the pair spans the grid
        EXPECT_NEAR(f[0].y(), 390 / double(0.7f) - maxY(f[7]), 1e-9);         // even slack
        EXPECT_NEAR(f[5].y(), maxY(f[2]) + 4, 1e-9);
    }
    // Height-bound: full height between the paddings, centred across.
    {
        // At full width the cell would be (600 - 88) / 3 = 170.7 and the block 4.25 * 170.7 + 11 =
        // 736 high, far over the 320 between the paddings. The height decides instead: the cell
        // becomes (320 - 11) / 4.25 = 72.7 and the block about 226 wide.
        auto lab = laidOut(98, {600, 400});
        const auto& f = lab->frameArray;
        EXPECT_NEAR(f[0].y(), 40, 1e-9);
        EXPECT_NEAR(maxY(f[7]), 360, 1e-9);
        EXPECT_NEAR(f[0].x(), 600 - maxX(f[7]), 1e-9);
        EXPECT_NEAR(f[2].width(), f[2].height(), 1e-9);
    }
    // Item ratio 4:3: grid nodes 4/3, top nodes 8/9, and the slots take those shapes.
    {
        auto lab = laidOut(98, {390, 700});
        // The change comes after a first layout, so it checks that the nodes take new targets and
        // that the next setupViews lays out by them. The top pair gets 4/3 / 1.5 = 8/9.
        lab->setItemRatio(4.0 / 3.0);
        lab->setupViews();
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(lab->nodeArray[i]->targetRatio, i < 2 ? 8.0 / 9.0 : 4.0 / 3.0, 1e-12) << i;
        const auto& f = lab->frameArray;
        EXPECT_NEAR(f[0].width() / f[0].height(), 8.0 / 9.0, 1e-9);
        EXPECT_NEAR(f[3].width() / f[3].height(), 4.0 / 3.0, 1e-9);
    }
}

TEST_F(BandCollages, FiveTravelFillsTheRowOrTheHeight) {
    host::testing::Harness h("phone-390");
    // At full width the row spans the content width exactly; the tall slots are as high as the
    // stacked pairs.
    {
        // The row is a stacked pair, two tall slots and another stacked pair. With a small side a,
        // the tall slots are 2a + 4 high, so 2a + 2 * 0.5625 * (2a + 4) + 12 has to equal 350.
        // That gives a = 333.5 / 4.25 = 78.5 and a row about 161 high.
        auto lab = laidOut(106, {390, 800});
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 6u);
        EXPECT_NEAR(f[0].x(), 20, 1e-9);
        EXPECT_NEAR(maxX(f[5]), 370, 1e-9);
        EXPECT_NEAR(f[0].width(), f[0].height(), 1e-9);
        EXPECT_NEAR(f[2].y(), f[0].y(), 1e-9);
        EXPECT_NEAR(maxY(f[2]), maxY(f[1]), 1e-9);
        EXPECT_NEAR(f[2].width() / f[2].height(), double(9.0f / 16.0f), 1e-9);
        EXPECT_NEAR(f[4].x(), maxX(f[3]) + 4, 1e-9);
        EXPECT_NEAR(f[0].y(), 800 - maxY(f[3]), 1e-9);   // equal weights: even slack
    }
    // Too short: the tall slots take the full height and the row is centred across by the left
    // and right padding weights.
    {
        // Only 150 - 80 = 70 is left between the paddings, under the 161 that the full width would
        // need. The stacked slots become (70 - 4) / 2 = 33 and the row 66 + 78.75 + 12 = 156.75
        // wide, so it starts at about 116.6.
        auto lab = laidOut(106, {390, 150});
        const auto& f = lab->frameArray;
        EXPECT_NEAR(f[2].y(), 40, 1e-9);
        EXPECT_NEAR(f[2].height(), 70, 1e-9);
        EXPECT_NEAR(f[0].height(), 33, 1e-9);
        EXPECT_NEAR(f[0].x(), 390 - maxX(f[5]), 1e-9);
        EXPECT_GT(f[0].x(), 20);
    }
}

TEST_F(BandCollages, FourFamilyFitsBothWaysAndShapesItsPairByNodeOne) {
    host::testing::Harness h("phone-390");
    const double f169 = double(16.0f / 9.0f);
    {
        // Slot 0 stands beside the stacked slots 1 and 2, with slot 3 across the bottom. If b is
        // the height of a stacked slot, 0.75 * (2b + 6) + 6 + 16/9 * b fills the 330, so b is
        // about 97.5. The block is then about 201 + 6 + 185.6 high and the rest of the canvas is
        // split evenly.
        auto lab = laidOut(100, {390, 390 / double(0.7f)});
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 4u);
        EXPECT_NEAR(f[0].x(), 30, 1e-9);
        EXPECT_NEAR(maxX(f[1]), 360, 1e-9);                       // big photo, gap and pair fill the width
        EXPECT_NEAR(f[3].width(), 330, 1e-9);
        EXPECT_NEAR(f[3].width() / f[3].height(), f169, 1e-9);
        EXPECT_NEAR(f[0].height(), 2 * f[1].height() + 6, 1e-9);
        EXPECT_NEAR(f[0].width() / f[0].height(), 0.75, 1e-9);
        EXPECT_NEAR(f[3].y(), maxY(f[0]) + 6, 1e-9);
        EXPECT_NEAR(f[0].y(), 390 / double(0.7f) - maxY(f[3]), 1e-9);
    }
    {
        // At the full content width of 540 the block would be about 639 high against the 340
        // available. Both the upper row and slot 3 scale with the content width, so it is reduced
        // to about 285 and the block is centred across.
        auto lab = laidOut(100, {600, 400});
        const auto& f = lab->frameArray;
        EXPECT_NEAR(f[0].y(), 30, 1e-9);
        EXPECT_NEAR(maxY(f[3]), 370, 1e-9);
        EXPECT_NEAR(f[0].x(), 600 - maxX(f[3]), 1e-9);
        EXPECT_NEAR(maxX(f[2]), maxX(f[3]), 1e-9);
    }
    // Slot 2 keeps node 1's shape whatever its own node's target ratio.
    {
        auto lab = laidOut(100, {390, 700});
        // Node 2 is given a portrait target on purpose. A layout that read each node's own ratio
        // would make slot 2 narrower than slot 1 and break the stack.
        lab->nodeArray[2]->reloadWithTargetRatio(0.5);
        lab->setupViews();
        const auto& f = lab->frameArray;
        EXPECT_NEAR(f[2].width() / f[2].height(), f169, 1e-9);
        EXPECT_NEAR(f[2].width(), f[1].width(), 1e-9);
        EXPECT_NEAR(f[2].height(), f[1].height(), 1e-9);
    }
}

TEST_F(BandCollages, MemoryScatterFollowsTheWidthOnly) {
    host::testing::Harness h("phone-390");
    // The two canvases share a width and differ only in height, so any dependence on the height
    // would move a slot between them.
    auto square = laidOut(104, {390, 390});
    auto tall = laidOut(104, {390, 700});
    const auto& f = square->frameArray;
    ASSERT_EQ(f.size(), 12u);
    // Anchored at the top padding whatever the height; slot 2 (the top one) starts there.
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_NEAR(tall->frameArray[i].x(), f[i].x(), 1e-9) << i;
        EXPECT_NEAR(tall->frameArray[i].y(), f[i].y(), 1e-9) << i;
    }
    EXPECT_NEAR(f[2].y(), 50, 1e-9);
    // The unit is 306 / 3 = 102 points, the width of slot 0. That slot starts at 30 + 102 + 12 =
    // 144 and ends at 246, which puts it on the middle of the 390 canvas.
    const double c = (330 - 24) / 3.0;
    EXPECT_NEAR(f[0].width(), c, 1e-9);
    EXPECT_NEAR(f[0].x(), 30 + c + 12, 1e-9);
    EXPECT_NEAR(f[2].height(), double(0.9f) * c, 1e-9);
    EXPECT_NEAR(f[2].midX(), f[0].midX(), 1e-9);
    EXPECT_NEAR(f[4].x(), 30, 1e-9);                         // the left pair reaches the padding
    EXPECT_NEAR(maxY(f[3]) + 6, f[4].y(), 1e-9);             // slot 3 over the pair, the pair level with slot 0's bottom
    EXPECT_NEAR(maxY(f[5]), maxY(f[0]), 1e-9);
    EXPECT_NEAR(maxY(f[1]), maxY(f[2]), 1e-9);
    EXPECT_NEAR(maxX(f[7]), maxX(f[0]), 1e-9);
    // The middle of slot 8 lies half a spacing, 3 points, below slot 0.
    EXPECT_NEAR(f[8].midY(), maxY(f[0]) + 3, 1e-9);
    // Slot 10 ends on the right padding, whatever the ratios.
    EXPECT_NEAR(maxX(f[10]), 360, 1e-4);
    // The two slots get very different shapes, one twice as wide as high and one narrow, so the
    // check on slot 10 would fail if its right edge depended on fixed widths.
    square->nodeArray[9]->reloadWithTargetRatio(2);
    square->nodeArray[10]->reloadWithTargetRatio(0.3);
    square->setupViews();
    EXPECT_NEAR(maxX(square->frameArray[10]), 360, 1e-4);
    // A wide canvas grows the slots with the width; they may pass the bottom edge.
    auto wide = laidOut(104, {700, 390});
    double bottom = 0;
    for (const gfx::Rect& r : wide->frameArray) bottom = std::max(bottom, maxY(r));
    // At a width of 700 the unit grows to 616 / 3 = 205.3 while the height stays 390. The content
    // is not scaled down to fit, and the top slot still starts at the padding.
    EXPECT_GT(bottom, 390);
    EXPECT_NEAR(wide->frameArray[2].y(), 50, 1e-9);
}

TEST_F(BandCollages, TreePanelFitsOrTakesTheHeightAndScalesTheTree) {
    host::testing::Harness h("phone-390");
    // tr is the panel's width over its height and d the diameter of a disc as a fraction of the
    // panel's width. Both are widened floats, because the frames are compared to 1e-9.
    const double tr = double(0.725f), d = double(0.236f);
    struct Case { gfx::Size canvas; bool bound; };
    for (const Case& c : {Case{{390, 390 / double(0.7f)}, false}, Case{{390, 300}, true}}) {
        SCOPED_TRACE(c.canvas.height);
        auto lab = std::dynamic_pointer_cast<vl::TenTreeLabView>(laidOut(107, c.canvas));
        ASSERT_TRUE(lab && lab->bodyView);
        // On the tall canvas the full width fits: u is 330 and t is 455.2, centred vertically at
        // about 51. On the 300-high canvas only 240 remains, so u becomes 0.725 * 240 = 174 and
        // the panel is centred across at 108.
        const double u = c.bound ? tr * 240 : 330, t = c.bound ? 240 : 330 / tr;
        const double x0 = c.bound ? (390 - u) / 2 : 30, y0 = c.bound ? 30 : (c.canvas.height - t) / 2;
        const gfx::Rect panel = lab->bodyView->frame();
        EXPECT_NEAR(panel.x(), x0, 1e-9);
        EXPECT_NEAR(panel.y(), y0, 1e-9);
        EXPECT_NEAR(panel.width(), u, 1e-9);
        EXPECT_NEAR(panel.height(), t, 1e-9);
        EXPECT_TRUE(lab->bodyView->clipsToBounds());
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 10u);
        EXPECT_NEAR(f[0].width(), d * u, 1e-9);
        EXPECT_NEAR(f[0].midX(), x0 + 0.45 * u, 1e-9);
        EXPECT_NEAR(f[0].y(), y0, 1e-9);
        EXPECT_NEAR(f[1].midX(), f[0].x(), 1e-9);
        EXPECT_NEAR(f[6].x(), x0, 1e-9);
        EXPECT_NEAR(maxY(f[6]), y0 + t, 1e-9);
        EXPECT_NEAR(maxX(f[9]), x0 + u, 1e-9);
        // Neighbouring discs are related through the panel, not through the canvas. At u = 330 a
        // disc is 77.9 wide, so slot 8 sits 116.8 left of slot 9, and slot 7 is centred between
        // slot 8's left edge and the panel's right edge, raised by 22 * 330 / 148 = 49 from the
        // bottom.
        EXPECT_NEAR(f[8].midX(), f[9].midX() - 1.5 * d * u, 1e-9);
        EXPECT_NEAR(f[7].midX(), (f[8].x() + x0 + u) / 2, 1e-9);
        EXPECT_NEAR(maxY(f[7]), y0 + t - 22 * u / 148, 1e-9);
        // The slot views are children of the panel, so their own frames start from its corner,
        // while frameArray is in canvas points. The radius is half the width cut to a whole
        // number: 77.88 gives 38, not 39.
        for (std::size_t i = 0; i < 10; ++i) {
            const auto& view = lab->itemViewArray[i];
            EXPECT_EQ(view->superview(), lab->bodyView.get());
            EXPECT_NEAR(view->frame().x(), f[i].x() - x0, 1e-9);
            EXPECT_EQ(view->layer()->cornerRadius(), std::trunc(f[i].width() / 2));
        }
        // The corner slider leaves the discs alone.
        lab->setItemCorner(3);
        lab->setupViews();
        EXPECT_EQ(lab->itemViewArray[0]->layer()->cornerRadius(), std::trunc(f[0].width() / 2));
    }
}

TEST_F(BandCollages, SetUpCanvases) {
    host::testing::Harness h("phone-390");
    struct Case {
        vl::LabType type;
        const char* ratioString;   // nullptr: Auto
        double width, maxHeight;
        gfx::Size expected;
    };
    // v is the grid cell of type 98 and travelA the small slot of type 106, both at the full width
    // of 390. E is the combined width factor of the upper row of type 100 per unit of height of a
    // stacked slot.
    const double v = (390 - 80 - 8) / 3.0, f916 = double(9.0f / 16.0f);
    const double travelA = (390 - 40 - 12 - 8 * f916) / (2 + 4 * f916);
    const double f169 = double(16.0f / 9.0f), E = 2 * 0.75 + f169;
    // An Auto canvas is the content at full width plus its paddings: for type 98 that is 4.25 *
    // 100.67 + 11 + 80 = 518.8. When this passes maxHeight the height is fixed and the same
    // relation is solved for the width, so a limit of 500 gives a cell of 409 / 4.25 = 96.2 and a
    // canvas 376.7 wide. A canvas with a fixed ratio is simply scaled down, to 350 x 500 for 7:10.
    const Case cases[] = {
        {98, "7:10", 390, 800, {390, 390 / double(0.7f)}},
        {98, "7:10", 390, 500, {500 * double(0.7f), 500}},
        {98, nullptr, 390, 800, {390, 2 * v + 8 + (1.5 * v + 2) * 1.5 + 80}},
        {98, nullptr, 390, 500, {3 * (500 - 80 - 8 - 2 * 1.5) / 4.25 + 8 + 80, 500}},
        {106, nullptr, 390, 800, {390, 2 * travelA + 4 + 80}},
        {106, nullptr, 390, 150, {12 + (150 - 80 - 4) + 2 * f916 * (150 - 80) + 40, 150}},
        {100, "7:10", 390, 800, {390, 390 / double(0.7f)}},
        {100, nullptr, 390, 800, {390, 2 * ((390 - 60 - 6 - 6 * 0.75) / E) + 12 + 330 / f169 + 60}},
        {100, nullptr, 390, 400, {(2 * (6 * 0.75 + 6) / E + 400 - 12 - 60) / (2 / E + 1 / f169) + 60, 400}},
        {104, "1:1", 390, 800, {390, 390}},
        {104, "1:1", 390, 300, {300, 300}},
        {107, "7:10", 390, 800, {390, 390 / double(0.7f)}},
        {107, "7:10", 390, 500, {500 * double(0.7f), 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.maxHeight));
        auto lab = std::dynamic_pointer_cast<RatioArrayLabView>(vl::LabRegistry::shared().makeEditable(c.type));
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        if (!c.ratioString)
            lab->editSettings([](vl::LabSettings& s) {
                // Number and label are changed together, in the pairing that the creation rows use
                // for an Auto canvas.
                s.canvasRatio = -1;
                s.canvasRatioString = "Auto";
            });
        const gfx::Size size = setUpSize(*lab, c.type, c.width, c.maxHeight);
        EXPECT_NEAR(size.width, c.expected.width, 1e-6);
        EXPECT_NEAR(size.height, c.expected.height, 1e-6);
        // An Auto canvas has no slack at all.
        if (!c.ratioString) {
            // In the three types tested with Auto the first slot holds the top left corner of the
            // content and the last slot the bottom right one. Four edges are therefore enough to
            // show that the content touches all paddings.
            const double left = double(lab->settings().paddingLeft), top = double(lab->settings().paddingTop);
            EXPECT_NEAR(lab->frameArray[0].y(), top, 1e-6);
            EXPECT_NEAR(lab->frameArray[0].x(), left, 1e-6);
            EXPECT_NEAR(maxY(lab->frameArray.back()), size.height - top, 1e-6);
            EXPECT_NEAR(maxX(lab->frameArray.back()), size.width - left, 1e-6);
        }
    }
}

TEST_F(BandCollages, CatalogueRowsFrameTheContent) {
    host::testing::Harness h("phone-390");
    for (vl::LabType type : {98L, 106L}) {
        SCOPED_TRACE(type);
        const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(type);
        ASSERT_TRUE(row && row->height && row->cappedWidth);
        auto thumb = vl::LabRegistry::shared().makeLab(type, true);
        const vl::LabThumbInput in = vl::LabThumbInput::of(*thumb);
        // Framed by the row, the thumbnail's content touches its paddings on all sides.
        const double w = 170, hgt = row->height(in, w);
        // At a width of 170 the thumbnail of type 98 has cells of (170 - 44) / 3 = 42 and a height
        // of 184 + 40 = 224. For type 106 the small slots are 31 and the height is 64 + 60 = 124.
        auto lab = std::dynamic_pointer_cast<RatioArrayLabView>(thumb);
        lab->setFrame({0, 0, w, hgt});
        lab->setupViews();
        const double top = double(lab->settings().paddingTop);
        EXPECT_NEAR(lab->frameArray[0].y(), top, 1e-6);
        EXPECT_NEAR(maxY(lab->frameArray.back()), hgt - top, 1e-6);
        // The capped width is the row's inverse.
        EXPECT_NEAR(row->cappedWidth(in, hgt), w, 1e-6);
    }
    // The family block and the memory scatter are framed by their canvas ratios, capped at H.
    for (auto [type, ratio] : {std::pair<vl::LabType, double>{100, double(0.7f)}, {104, 1.0}, {107, double(0.7f)}}) {
        SCOPED_TRACE(type);
        const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(type);
        ASSERT_TRUE(row);
        auto thumb = vl::LabRegistry::shared().makeLab(type, true);
        const vl::LabThumbInput in = vl::LabThumbInput::of(*thumb);
        // The tree is the one type here whose row is limited by the other cap. Sizes still follow
        // the ratio alone: 7:10 turns a width of 170 into 242.9 and a height of 200 back into 140.
        EXPECT_EQ(row->cap, type == 107 ? vl::LabThumbRow::Cap::G : vl::LabThumbRow::Cap::H);
        EXPECT_NEAR(row->height(in, 170), 170 / ratio, 1e-9);
        EXPECT_NEAR(row->cappedWidth(in, 200), 200 * ratio, 1e-9);
    }
}

TEST_F(BandCollages, ExportsSizePixelsAndEmptyFill) {
    host::testing::Harness h("phone-390");
    struct Case { vl::LabType type; gfx::Size canvas; double width; };
    // The fractional 1080.5 checks that the width is cut to whole pixels, and type 98 appears
    // twice so that both a portrait and a landscape canvas are exported.
    const Case cases[] = {{98, {390, 557}, 1080.5}, {98, {600, 400}, 1500}, {106, {390, 300}, 1080}, {100, {390, 557}, 1080}, {104, {390, 390}, 1080}, {107, {390, 557}, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = laidOut(c.type, c.canvas);
        const std::size_t filled = lab->nodeArray.size() - 1;   // the last slot stays empty
        for (std::size_t i = 0; i < filled; ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        const double m = std::trunc(c.width), w = c.canvas.width, hh = c.canvas.height;
        // The requested width is the shorter side of the picture. A 390 x 557 canvas gives 1080 x
        // 1542, cut down from 1542.46, and 600 x 400 at 1500 gives 2250 x 1500.
        const gfx::Size expected = w > hh ? gfx::Size(std::trunc(w / hh * m), m) : gfx::Size(m, std::trunc(hh / w * m));
        EXPECT_EQ(job.size(), expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), expected);
        // The slot left empty does not count as a missing photo; the count stands for photos that
        // were assigned but could not be loaded.
        EXPECT_EQ(result.missingPhotoCount, 0);
        const double k = expected.width / w;
        for (std::size_t i = 0; i < lab->frameArray.size(); ++i) {
            const gfx::Rect f = lab->frameArray[i];
            // Sampled at the middle of each slot, away from edges and round corners, so that one
            // check serves square slots and discs. The empty slot shows the tint blended with the
            // white paper.
            EXPECT_TRUE(near(result.image->pixelAt(int(f.midX() * k), int(f.midY() * k)), i < filled ? slotColour(i) : kTintOverWhite, 8))
                << "slot " << i;
        }
        const gfx::Rect f0 = lab->frameArray[0];
        if (c.type == 107) {
            // Photos are discs (the square's corner is paper); the empty slot is a tinted square.
            EXPECT_TRUE(near(result.image->pixelAt(int(f0.x() * k + 3), int(f0.y() * k + 3)), kWhite, 8));
            const gfx::Rect last = lab->frameArray.back();
            EXPECT_TRUE(near(result.image->pixelAt(int(maxX(last) * k) - 2, int(maxY(last) * k) - 2), kTintOverWhite, 8));
        } else if (c.type == 98) {
            // The gap between the top pair is paper.
            EXPECT_TRUE(near(result.image->pixelAt(int((maxX(f0) + 2) * k), int(f0.midY() * k)), kWhite, 2));
        }
        EXPECT_TRUE(near(result.image->pixelAt(2, 2), kWhite, 2));
        // The canvas width is part of the name so that the two exports of type 98 do not overwrite
        // each other.
        EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/band_export_" + std::to_string(c.type) + "_" +
                                                         std::to_string(int(w)) + ".png",
                                                     gfx::encodePNG(*result.image))
                        .ok());
    }
}

TEST_F(BandCollages, ReadBackAndMissingPhoto) {
    host::testing::Harness h("phone-390");
    // Twelve files cover the largest collage, type 104; the smaller ones use the first of them.
    // They are written before the library is opened so that their assets can be looked up by name.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("p" + std::to_string(i) + ".jpg")).string(), *solidPicture(400, 300, slotColour(i)),
                                        gfx::ImageFileType::JPEG, 0.95, nullptr));
    openLibrary();
    for (vl::LabType type : {98L, 106L, 100L, 104L, 107L}) {
        SCOPED_TRACE(type);
        auto lab = laidOut(type, {390, 390});
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed("p" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
        vl::LabExportResult result = lab->exportJob(1080).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const fs::path path = tmp / ("band" + std::to_string(type) + ".jpg");
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        // The first command prints the size and a space without a line break, and the second
        // prints the bare profile name with one, which gives the single line expected here. It
        // reads the saved file, so it also covers the embedded colour profile.
        EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                      runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription '" + path.string() + "'"),
                  "1080x1080 Display P3\n");
        // A photo deleted behind the library's back is counted, on this export and not the last.
        fs::rename(root / "p2.jpg", tmp / "p2.jpg");
        vl::LabExportResult again = lab->exportJob(1080).render();
        // Each type has at least four slots, so p2 is in use exactly once. The export before this
        // one found every photo, which shows that the count is made afresh for each export.
        EXPECT_EQ(again.missingPhotoCount, 1);
        EXPECT_FALSE(again.ok());
        // The file goes back under its old name because the next type in the loop uses the same
        // picture.
        fs::rename(tmp / "p2.jpg", root / "p2.jpg");
    }
}

}  // namespace

namespace {

// The tree's saved JPEG, drawn and encoded in strips from library photos, against its whole
// picture: every disc in its photo's colour, the paper around the discs, and the two within the
// rounding of the encoder.
TEST_F(BandCollages, TreeJPEGFromLibraryPhotosMatchesTheWholePicture) {
    host::testing::Harness h("phone-390");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("t" + std::to_string(i) + ".jpg")).string(), *solidPicture(800, 600, slotColour(i)),
                                        gfx::ImageFileType::JPEG, 0.95, nullptr));
    openLibrary();
    // The canvas has the proportions of about 7:10, so the panel is laid out at full width.
    // Loading stays off in the lab, and the photos have to come from the library during the
    // export.
    auto lab = laidOut(107, {390, 557});
    for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
        lab->nodeArray[i]->setupWithPhoto(assetNamed("t" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
    lab->setupViews();
    const vl::LabExportResult whole = lab->exportJob(1080).render();
    ASSERT_TRUE(whole.image);
    EXPECT_EQ(whole.missingPhotoCount, 0);
    // A new job is made from the same unchanged lab, so both results start from the same frames
    // and photos and differ only in the way they are drawn and encoded.
    const vl::LabExportJPEG banded = lab->exportJob(1080).renderJPEG(gfx::kDefaultJPEGQuality);
    ASSERT_FALSE(banded.bytes.empty()) << banded.error;
    EXPECT_EQ(banded.missingPhotoCount, 0);
    gfx::DecodeResult decoded = gfx::decodeImage(banded.bytes);
    ASSERT_TRUE(decoded);
    const gfx::Image& jpeg = *decoded->image;
    ASSERT_EQ(jpeg.pixelSize(), whole.image->pixelSize());
    // Pixels per canvas point, 1080 / 390, or about 2.77. The decoded picture has the same size as
    // the whole one, so one factor serves both.
    const double k = jpeg.pixelSize().width / 390;
    for (std::size_t i = 0; i < lab->frameArray.size(); ++i) {
        SCOPED_TRACE(i);
        const gfx::Rect f = lab->frameArray[i];
        EXPECT_TRUE(near(jpeg.pixelAt(int(f.midX() * k), int(f.midY() * k)), slotColour(i), 8));
        EXPECT_TRUE(near(whole.image->pixelAt(int(f.midX() * k), int(f.midY() * k)), slotColour(i), 8));
    }
    // Just inside the top square's corner lies outside its disc: paper.
    const gfx::Rect f0 = lab->frameArray[0];
    EXPECT_TRUE(near(jpeg.pixelAt(int(f0.x() * k + 3), int(f0.y() * k + 3)), kWhite, 8));
    // Every third pixel in both directions makes 360 * 514 = 185040 samples. JPEG coding changes
    // pixels near sharp disc edges, so a few may differ by more than 24; a strip that is shifted
    // or missing would go far beyond the limit of 50.
    long apart = 0;
    for (int y = 0; y < jpeg.pixelSize().height; y += 3)
        for (int x = 0; x < jpeg.pixelSize().width; x += 3)
            if (!near(jpeg.pixelAt(x, y), whole.image->pixelAt(x, y), 24)) ++apart;
    EXPECT_LT(apart, 50);
}

}  // namespace
