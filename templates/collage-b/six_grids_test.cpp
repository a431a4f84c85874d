// The six avatars (35), the six layout (79) and the nine frames (38): registry and thumbnails, the
// grids on the canvases that matter, the corner and border tools, the colour tool on one frame and
// on all, the editor's sizing and catalogue rows, and the exports: exactly the reported size,
// rounded and bordered photos, empty places, missing photos, no metadata for the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_template.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/decode_budget.h"
#include "platform/photos/request_test_support.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/nine_fresco_view.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// The float 0.7 widened to double lies just below 0.7, and that shows once a size is truncated:
// 1080 × k07 gives 755, where an exact 0.7 would give 756.
const double k07 = double(0.7f);

// Returns what the command prints to standard output; the exit status is dropped. If the pipe
// cannot be opened the result is empty, so a caller comparing text sees a mismatch. Lines longer
// than the buffer arrive in pieces and are joined again.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// One flat colour over the whole picture means that scaling or cropping it leaves the colour as it
// was, so a single pixel read from an export tells which photo was drawn there.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Nine different colours cover the largest grid here, the nine frames, without a repeat; index 9
// starts again at the first.
gfx::RGBA8 slotColour(std::size_t i) {
    static const gfx::RGBA8 colours[] = {{220, 40, 40, 255},  {40, 200, 60, 255},  {50, 50, 210, 255},
                                         {230, 200, 30, 255}, {30, 190, 200, 255}, {200, 60, 200, 255},
                                         {120, 70, 20, 255},  {20, 120, 70, 255},  {90, 90, 90, 255}};
    return colours[i % 9];
}

// Compares the four numbers one by one, so a failure names the coordinate that is off. The small
// default tolerance absorbs floating-point rounding from thirds and quarters of a canvas.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
// The fill expected in an export where a slot of type 35 or 79 has no photo; the nine frames show
// kWhite there instead.
const gfx::RGBA8 kLightGrey{241, 244, 248, 255};
const gfx::RGBA8 kBlack{0, 0, 0, 255};

class SixGrids : public photos::testing::LibraryFixture {
protected:
    // Runs before each test, so registerCollageB is called again for every one in the same process
    // and has to accept types that are already registered. The tests take their labs from the
    // registries and depend on this call.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
    // An editable canvas laid out at `size` with the paddings given (negative: the template's), its
    // first `count` slots (all when negative) holding solid pictures of slotColour(i).
    static std::shared_ptr<vl::LabSlotTemplate> filled(vl::LabType type, gfx::Size size, long count, double pl = -1,
                                                       double pr = -1, double pt = -1, double pb = -1) {
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        // With −1 every node gets a picture, with 0 none does. A count above the number of nodes
        // does no harm, as the loop also stops at the end of nodeArray.
        const std::size_t n = count < 0 ? lab->nodeArray.size() : std::size_t(count);
        for (std::size_t i = 0; i < n && i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        // Has to be set before setupViews, which hands this flag on when it configures the slot
        // views.
        lab->allowLoadImage = false;
        // Zero is a real padding, which is why a negative number stands for leaving the template's
        // value alone. The casts drop fractions, so only whole paddings can be tested through this
        // helper.
        lab->editSettings([&](vl::LabSettings& s) {
            if (pl >= 0) s.paddingLeft = std::int64_t(pl);
            if (pr >= 0) s.paddingRight = std::int64_t(pr);
            if (pt >= 0) s.paddingTop = std::int64_t(pt);
            if (pb >= 0) s.paddingBottom = std::int64_t(pb);
        });
        // The frame comes before setupViews because the layout is worked out from the bounds; the
        // data is reloaded once the slots have their places.
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        return lab;
    }
    // Writes a JPEG into the library folder with its own capture time and camera model, so that a
    // test can tell whose metadata reached an export. A failed ASSERT leaves only this helper, not
    // the test that called it.
    void writePhoto(const std::string& name, const std::string& dateTimeOriginal, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = dateTimeOriginal;
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *solidPicture(400, 300, slotColour(2)),
                                                         gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }
    // Gives the nine frames by their own type, for the border calls and borderViewArray. The
    // result is null when type 38 is not a NineFrescoView.
    static std::shared_ptr<vl::NineFrescoView> frames(gfx::Size size, long count) {
        return std::dynamic_pointer_cast<vl::NineFrescoView>(filled(38, size, count));
    }
};

TEST_F(SixGrids, RegistryMakesThumbnailsAndEditableGrids) {
    struct Case {
        vl::LabType type;
        std::size_t slots;
        std::int64_t maxNodeCount, corner, thumbCorner, spacing;
        const char* canvasRatioString;
        double canvasRatio;
        bool allowPaper, allowCanvasRatio, allowItemBorder;
        std::vector<double> ratios;
    };
    const auto& fresco = vl::NineFrescoView::ratioArray();
    // Columns follow the struct: the two corners are the editable canvas's and the thumbnail's,
    // and a canvas ratio of −1 goes with the ratio string \"Auto\".
    const Case cases[] = {
        {35, 6, 1, 0, 0, 3, "", 1, true, true, false, {1, 1, 1, 1, 1, 1}},
        {79, 6, 6, 10, 5, 8, "Auto", -1, false, true, false, {1, 2, 1, 2, 1, 1}},
        {38, 9, 1, 0, 0, 0, "", double(10.0f / 7.0f), false, false, true, fresco},
    };
    // These are 5/6 and 16/9 rounded to single precision and then widened. The comparison is
    // exact, so ratios computed in double would fail it.
    EXPECT_EQ(fresco[1], 0.8333333134651184);
    EXPECT_EQ(fresco[2], 1.7777777910232544);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        // Stops here on a missing registration, since the lines below dereference both pointers.
        ASSERT_TRUE(thumb && live);
        EXPECT_FALSE(thumb->isUserInteractionEnabled());   // a thumbnail takes no touches
        EXPECT_TRUE(live->isUserInteractionEnabled());
        // Guards the loop further down, which indexes nodeArray up to c.slots.
        ASSERT_EQ(live->nodeArray.size(), c.slots);
        const vl::LabSettings& s = live->settings();
        EXPECT_EQ(s.maxNodeCount, c.maxNodeCount);
        EXPECT_EQ(s.itemCorner, c.corner);
        EXPECT_EQ(thumb->settings().itemCorner, c.thumbCorner);
        EXPECT_EQ(s.itemSpacing, c.spacing);
        EXPECT_EQ(s.canvasRatioString, c.canvasRatioString);
        EXPECT_EQ(s.canvasRatio, c.canvasRatio);
        EXPECT_EQ(s.allowPaper, c.allowPaper);
        EXPECT_EQ(s.allowCanvasRatio, c.allowCanvasRatio);
        // Checked against the allowCanvasRatio column on purpose: in all three rows the two flags
        // agree, so one column serves both.
        EXPECT_EQ(s.autoCanvasRatio, c.allowCanvasRatio);
        EXPECT_EQ(s.allowItemBorder, c.allowItemBorder);
        EXPECT_FALSE(s.allowItemRatio);
        for (std::size_t i = 0; i < c.slots; ++i) {
            EXPECT_EQ(live->nodeArray[i]->targetRatio, c.ratios[i]) << i;
            EXPECT_EQ(thumb->nodeArray[i]->image(), nullptr) << i;   // the thumbnails show their tints
        }
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(c.type));
    }
    // The avatars' paddings follow the spacing, none in a thumbnail; the frames start black.
    auto avatar = vl::LabRegistry::shared().makeEditable(35);
    EXPECT_EQ(avatar->settings().paddingLeft, 3);
    EXPECT_EQ(avatar->settings().paddingBottom, 3);
    EXPECT_EQ(vl::LabRegistry::shared().makeThumb(35)->settings().paddingRight, 0);
    auto nine = std::dynamic_pointer_cast<vl::NineFrescoView>(vl::LabRegistry::shared().makeEditable(38));
    EXPECT_EQ(nine->itemBorderWidth(), 4);
    EXPECT_EQ(nine->borderViewArray.size(), 9u);
    for (const auto& node : nine->nodeArray) EXPECT_EQ(node->imgBorderColor, gfx::Color::displayP3(0, 0, 0, 1));
}

TEST_F(SixGrids, AvatarGridSharesThePaddings) {
    struct Case { gfx::Size canvas; double pl, pr, pt, pb; gfx::Rect big; double o; };
    // (390 − 6 − 6) ÷ 3 = 126, the side of a small slot on the editor's square canvas; the large
    // one is then 2 × 126 + 3 = 255.
    const double o390 = (390 - 6 - 6) / 3.0;
    // In the second row o = (390 − 6 − 20) ÷ 3 = 121.33, so the grid is 370 tall and the 130
    // points left are halved by equal top and bottom weights, giving y = 65. In the third row o =
    // (306 − 6 − 6) ÷ 3 = 98, the grid is 300 wide and a quarter of the remaining 90 points lies
    // on its left.
    const Case cases[] = {
        // The editor's square: the grid fills it less the paddings.
        {{390, 390}, 3, 3, 3, 3, {3, 3, 2 * o390 + 3, 2 * o390 + 3}, o390},
        // Left 10, right 30, tall canvas: the left padding counts for both sides; 10 is left on the right.
        {{390, 500}, 10, 30, 3, 3, {10, (500 - 370) * 0.5, 2 * 364 / 3.0 + 3, 2 * 364 / 3.0 + 3}, 364 / 3.0},
        // Too short: the unit takes the height, the slack across shared by the weights 10 : 30.
        {{390, 306}, 10, 30, 3, 3, {0.25 * (390 - 300), 3, 2 * 98.0 + 3, 2 * 98.0 + 3}, 98},
        {{390, 306}, 1, 0, 3, 3, {0.5 * (390 - 300), 3, 199, 199}, 98},   // 0 and 1 weigh alike
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.canvas.height) + " " + std::to_string(c.pl) + "/" + std::to_string(c.pr));
        auto lab = filled(35, c.canvas, 0, c.pl, c.pr, c.pt, c.pb);
        ASSERT_EQ(lab->frameArray.size(), 6u);
        const auto& f = lab->frameArray;
        expectRect(f[0], c.big);
        // The five small frames are derived from the large one's origin and o, so a row in the
        // table needs only those. The spacing is the template's 3, which filled leaves untouched.
        const double x0 = c.big.x(), y0 = c.big.y(), s = 3, o = c.o;
        expectRect(f[1], {x0 + 2 * o + 2 * s, y0, o, o});
        expectRect(f[2], {x0 + 2 * o + 2 * s, y0 + o + s, o, o});
        expectRect(f[3], {x0, y0 + 2 * o + 2 * s, o, o});
        expectRect(f[4], {x0 + o + s, y0 + 2 * o + 2 * s, o, o});
        expectRect(f[5], {x0 + 2 * o + 2 * s, y0 + 2 * o + 2 * s, o, o});
    }
    // The corner slider ends at half the large photo's side; a small slot clamps to half its own.
    auto lab = filled(35, {390, 390}, 0);
    // Half of 255 is 127.5, which truncates to 127.
    EXPECT_EQ(lab->maxItemCorner(), long(std::trunc((2 * o390 + 3) / 2)));
    lab->setItemCorner(lab->maxItemCorner());
    EXPECT_EQ(lab->itemViewArray[0]->layer()->cornerRadius(), double(lab->maxItemCorner()));
    // The same setting of 127 is more than half of a 126-point slot, so the small slots end at 63
    // and become circles.
    EXPECT_EQ(lab->itemViewArray[1]->layer()->cornerRadius(), std::trunc(o390 / 2));
}

TEST_F(SixGrids, SixLayoutInBothBranches) {
    struct Case { gfx::Size canvas; double x0, y0, l; };
    // (390 − 40 − 16) ÷ 4 = 83.5: the width less 20 points on each side and two gaps of 8, shared
    // by four units.
    const double l390 = (390 - 40 - 16) * 0.25;
    // Two rows of 83.5 and a gap make 175, so the first canvas is 175 + 80 = 255 tall and the
    // second starts at (600 − 175) ÷ 2 = 212.5. On 600 × 300 the height decides instead: the unit
    // is 106, the grid 440 wide, and x0 is 80.
    const Case cases[] = {
        {{390, 2 * l390 + 8 + 80}, 20, 40, l390},                            // the Auto canvas
        {{390, 600}, 20, (600 - (2 * l390 + 8)) * 0.5, l390},                // taller: centred down
        {{600, 300}, (600 - 4 * 106.0 - 16) * 0.5, 40, (300 - 80 - 8) * 0.5},  // wider: full height, centred across
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.canvas.width) + "x" + std::to_string(c.canvas.height));
        auto lab = filled(79, c.canvas, 0);
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 6u);
        // Each row is four units and two gaps wide, split 1, 2, 1 above and 2, 1, 1 below, so both
        // rows end at the same right edge.
        const double x0 = c.x0, y0 = c.y0, l = c.l, s = 8, y1 = y0 + l + s;
        expectRect(f[0], {x0, y0, l, l});
        expectRect(f[1], {x0 + l + s, y0, 2 * l, l});
        expectRect(f[2], {x0 + 3 * l + 2 * s, y0, l, l});
        expectRect(f[3], {x0, y1, 2 * l, l});
        expectRect(f[4], {x0 + 2 * l + s, y1, l, l});
        expectRect(f[5], {x0 + 3 * l + 2 * s, y1, l, l});
        // The template's corner of 10 is under half of even the smallest unit, 83.5, so no slot
        // clamps it.
        for (const auto& view : lab->itemViewArray) EXPECT_EQ(view->layer()->cornerRadius(), 10);
    }
}

TEST_F(SixGrids, NineFramesAroundTheCentre) {
    // At 390 x 273 with border 4: U = 97, photos 97 x 72, 38 x 45, 72 x 40, 43 x 68, 33 x 44.
    struct Case { std::int64_t border; gfx::Size canvas; std::vector<gfx::Rect> frames; };
    // The first frame is centred on the canvas in both cases: 142.5 + 105 ÷ 2 = 195 and 96.5 + 80
    // ÷ 2 = 136.5. Neighbouring frames stay 10 points apart whatever the border, for example 96.5
    // − (33.5 + 53), so a wider border pushes the outer frames outwards and does not shrink the
    // photos.
    const Case cases[] = {
        {4, {390, 273},
         {{142.5, 96.5, 105, 80}, {142.5, 33.5, 46, 53}, {198.5, 38.5, 80, 48}, {111.5, 186.5, 80, 48},
          {201.5, 186.5, 46, 53}, {81.5, 100.5, 51, 76}, {30.5, 124.5, 41, 52}, {257.5, 96.5, 51, 76},
          {318.5, 96.5, 41, 52}}},
        // Border 0: the frames are the photos.
        {0, {390, 273},
         {{146.5, 100.5, 97, 72}, {146.5, 45.5, 38, 45}, {194.5, 50.5, 72, 40}, {123.5, 182.5, 72, 40},
          {205.5, 182.5, 38, 45}, {93.5, 104.5, 43, 68}, {50.5, 128.5, 33, 44}, {253.5, 100.5, 43, 68},
          {306.5, 100.5, 33, 44}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.border);
        auto lab = frames(c.canvas, 0);
        lab->setItemBorderWidth(c.border);
        // The frames include the border, so they are laid out again after it changes and before
        // they are read.
        lab->setupViews();
        ASSERT_EQ(lab->frameArray.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            expectRect(lab->frameArray[i], c.frames[i]);
            EXPECT_EQ(lab->borderViewArray[i]->frame(), c.frames[i]) << i;
            EXPECT_EQ(lab->borderViewArray[i]->layer()->borderWidth(), double(c.border)) << i;
            // The slot view sits inside its frame, the border on every side.
            const double b = double(c.border);
            // Measured from the frame's own origin, not the canvas's: with border 4 the first
            // photo is at (4, 4) and keeps its 97 × 72.
            EXPECT_EQ(lab->itemViewArray[i]->frame(),
                      gfx::Rect(b, b, c.frames[i].width() - 2 * b, c.frames[i].height() - 2 * b)) << i;
        }
    }
    // The slider's end, a fifth of the canvas width: the frames spread beyond the canvas.
    auto wide = frames({390, 273}, 0);
    EXPECT_EQ(vl::NineFrescoView::maxItemBorderWidth(390), 78);
    wide->setItemBorderWidth(vl::NineFrescoView::maxItemBorderWidth(390));
    wide->setupViews();
    // The photo stays 97 wide and the border of 78 is added on both sides, making 253. The centre
    // frame then begins at 136.5 − 114 = 22.5 down, and the one above it, 201 tall and 10 points
    // away, starts at −188.5.
    EXPECT_EQ(wide->frameArray[0].width(), 97 + 156);
    EXPECT_LT(wide->frameArray[1].y(), 0);
    EXPECT_LT(wide->frameArray[6].x(), 0);
    // A thumbnail: border 2, 6 points apart.
    auto thumb = std::dynamic_pointer_cast<vl::NineFrescoView>(vl::LabRegistry::shared().makeThumb(38));
    thumb->setFrame({0, 0, 155, 155 * k07});
    thumb->setupViews();
    EXPECT_EQ(thumb->itemBorderWidth(), 2);
    EXPECT_NEAR(thumb->frameArray[0].y() - thumb->frameArray[1].maxY(), 6, 1e-9);
}

TEST_F(SixGrids, ColourToolPaintsTheEditedFrameOrAll) {
    auto lab = frames({390, 273}, -1);
    const gfx::Color red = gfx::Color::displayP3(1, 0, 0, 1), blue = gfx::Color::displayP3(0, 0, 1, 1);
    lab->slotTapped(lab->itemViewArray[4].get());
    // The rest of the test depends on slot 4 being the edited one, so it stops here if the tap did
    // not select it.
    ASSERT_EQ(lab->editingIndex(), 4);
    lab->setItemBorderColor(red);
    // Both the node's stored colour and the layer's visible one are compared, so an update that
    // reaches just one of them is caught, as is red spilling into another frame.
    for (std::size_t i = 0; i < 9; ++i) {
        const gfx::Color expected = i == 4 ? red : gfx::Color::displayP3(0, 0, 0, 1);
        EXPECT_EQ(lab->nodeArray[i]->imgBorderColor, expected) << i;
        EXPECT_EQ(lab->borderViewArray[i]->layer()->borderColor(), expected) << i;
    }
    lab->slotTapped(lab->itemViewArray[4].get());   // editing ends
    ASSERT_EQ(lab->editingIndex(), -1);
    // With no slot being edited the colour goes to all nine frames, including the one painted red
    // before.
    lab->setItemBorderColor(blue);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(lab->nodeArray[i]->imgBorderColor, blue) << i;
        EXPECT_EQ(lab->borderViewArray[i]->layer()->borderColor(), blue) << i;
    }
}

TEST_F(SixGrids, SlotTapsSelectAndASecondTapEnds) {
    for (vl::LabType type : {35, 79, 38}) {
        SCOPED_TRACE(type);
        auto lab = filled(type, {390, 390}, 0);
        std::vector<vl::LabNodePtr> reported;
        // Collects the node passed with each call. Two taps have to give two calls, so ending the
        // selection is reported as well as starting it.
        lab->selectBlock = [&](const vl::LabNodePtr& node) { reported.push_back(node); };
        lab->slotTapped(lab->itemViewArray[2].get());
        EXPECT_EQ(lab->editingIndex(), 2);
        // While a slot is edited the others fade to 0.3 and the edited one stays opaque.
        for (std::size_t i = 0; i < lab->itemViewArray.size(); ++i)
            EXPECT_DOUBLE_EQ(lab->itemViewArray[i]->alpha(), i == 2 ? 1.0 : 0.3) << i;
        lab->slotTapped(lab->itemViewArray[2].get());
        EXPECT_EQ(lab->editingIndex(), -1);
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_EQ(reported[0], lab->nodeArray[2]);
    }
}

TEST_F(SixGrids, EditorAndCatalogueSizeTheCanvas) {
    struct Case {
        vl::LabType type;
        double minWidth, maxHeight;
        const char* ratioString;
        double canvasRatio;
        gfx::Size expected;
    };
    const double l390 = (390 - 40 - 16) * 0.25;
    // The ratio string \"3:4\" gives 390 ÷ 0.75 = 520. The Auto canvas of type 79 is 255 tall at
    // full width; under a limit of 200 its unit is (200 − 80 − 8) ÷ 2 = 56 and the width shrinks
    // to 40 + 224 + 16 = 280. The frames keep their ratio in the same way, 200 ÷ k07 being about
    // 285.7 wide.
    const Case cases[] = {
        {35, 390, 800, "", 1, {390, 390}},
        {35, 390, 800, "3:4", 0.75, {390, 520}},
        {79, 390, 800, "Auto", -1, {390, 2 * l390 + 8 + 80}},
        {79, 390, 200, "Auto", -1, {40 + 4 * ((200 - 80 - 8) * 0.5) + 16, 200}},
        {79, 390, 800, "1:1", 1, {390, 390}},
        {38, 390, 800, "", double(10.0f / 7.0f), {390, 390 * k07}},
        {38, 390, 200, "", double(10.0f / 7.0f), {200 / k07, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.ratioString + " " + std::to_string(c.maxHeight));
        auto setup = vl::LabSetupRegistry::shared().setupFor(c.type);
        ASSERT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = c.type;
        context.minWidth = context.viewWidth = c.minWidth;
        context.maxContainerHeight = c.maxHeight;
        auto view = setup->create(context);
        // The ratio is written into the view's settings because the size function receives the
        // view and the context, and the context here carries only widths and the height limit.
        view->editSettings([&](vl::LabSettings& s) {
            s.canvasRatioString = c.ratioString;
            s.canvasRatio = c.canvasRatio;
        });
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.expected.width, 1e-6);
        EXPECT_NEAR(size.height, c.expected.height, 1e-6);
    }
    // The phone catalogue at 390: F = 155, G = 165.
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    struct Row { vl::LabType type; gfx::Size frame; };
    // For type 79 a unit is (155 − 20 − 8) ÷ 4 = 31.75, so two rows, a gap of 4 and 40 points of
    // padding come to 107.5. The frames come to about 108.5.
    const Row rows[] = {{35, {155, 155}}, {79, {155, 40 + (155 - 20 - 8) / 2.0 + 4}}, {38, {155, k07 * 155}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(r.type);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(r.type, *thumb, box);
        EXPECT_NEAR(frame.width(), r.frame.width, 1e-6);
        EXPECT_NEAR(frame.height(), r.frame.height, 1e-6);
        // Placement is checked as well as size: the slots must not stick out of the thumbnail's
        // left, right or bottom edge. The margin of 1e-6 is for rounding.
        for (const gfx::Rect& f : std::dynamic_pointer_cast<vl::LabSlotTemplate>(thumb)->frameArray) {
            EXPECT_GE(f.x(), -1e-6);
            EXPECT_LE(f.maxX(), frame.width() + 1e-6);
            EXPECT_LE(f.maxY(), frame.height() + 1e-6);
        }
    }
}

TEST_F(SixGrids, ExportsReturnTheReportedSizeWithRoundedAndBorderedPhotos) {
    struct Case { vl::LabType type; gfx::Size canvas; long photos; double width; };
    // The canvases cover square, tall and wide shapes, partly and completely filled. The widths
    // ending in .5 show that a reported size is cut to whole pixels.
    const Case cases[] = {
        {35, {390, 390}, 4, 1080},
        {35, {390, 500}, -1, 2000.5},
        {79, {390, 2 * ((390 - 56) * 0.25) + 88}, 5, 1080},
        {79, {600, 300}, -1, 4032},
        {38, {390, 390 * k07}, 3, 1080},
        {38, {390, 390 * k07}, -1, 4032.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.width));
        auto lab = filled(c.type, c.canvas, c.photos);
        // The nine frames are left out, as their photos are checked for a border and not for a
        // rounded corner.
        if (c.type != 38) lab->setItemCorner(12);
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        // For types 35 and 79 the requested width is the shorter side: 390 × 500 at 2000.5 becomes
        // 2000 × 2564, and 600 × 300 at 4032 becomes 8064 × 4032. The frames take it as their
        // width, and their height is computed from the uncut number before truncation.
        const double m = std::trunc(c.width), w = c.canvas.width, h = c.canvas.height;
        const gfx::Size expected = c.type == 38 ? gfx::Size{m, std::trunc(c.width * k07)}
                                 : w > h        ? gfx::Size{std::trunc(w / h * m), m}
                                                : gfx::Size{m, std::trunc(h / w * m)};
        EXPECT_EQ(reported, expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        // A slot that was never given a photo is empty, not missing, so the count is zero even in
        // the partly filled cases.
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/six_grids_" + std::to_string(c.type) + "_" +
                                 std::to_string(int(c.width)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        // Pixels per point, used to carry the layout's frames over to the export. It follows the
        // same side as the size does: 1080 ÷ 390 = 2.77 for the square canvas, taken from the
        // width for the frames.
        const double k = c.type == 38 ? c.width / w : std::min(reported.width, reported.height) / std::min(w, h);
        for (std::size_t i = 0; i < lab->frameArray.size(); ++i) {
            SCOPED_TRACE(i);
            const gfx::Rect f = lab->frameArray[i];
            const bool hasPhoto = c.photos < 0 || long(i) < c.photos;
            const int cx = int(f.midX() * k), cy = int(f.midY() * k);
            // One pixel in from the slot's corner. A radius of 12 points is about 33 pixels at a
            // scale of 2.77, so this pixel lies well inside the part that rounding cuts away.
            const int corner = int(f.x() * k + 1), top = int(f.y() * k + 1);
            if (c.type == 38) {
                // A photo in its black border; an empty place shows the canvas, with no frame.
                EXPECT_TRUE(near(picture->pixelAt(cx, cy), hasPhoto ? slotColour(i) : kWhite, 8));
                // The border is 4 points wide, so 2 points in is the middle of it, and the 6
                // points on the next line are 2 points into the photo.
                EXPECT_TRUE(near(picture->pixelAt(int(f.x() * k + 2 * k), cy), hasPhoto ? kBlack : kWhite, 8));
                EXPECT_TRUE(near(picture->pixelAt(int(f.x() * k + 6 * k), cy), hasPhoto ? slotColour(i) : kWhite, 8));
                continue;
            }
            // A rounded photo, its corner cut to the white canvas; an empty slot square and light grey.
            EXPECT_TRUE(near(picture->pixelAt(cx, cy), hasPhoto ? slotColour(i) : kLightGrey, 8));
            EXPECT_TRUE(near(picture->pixelAt(corner, top), hasPhoto ? kWhite : kLightGrey, 8));
        }
        // A fresh job for the same width, encoded as JPEG, has to come out at the size reported
        // for the picture above.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
    }
}

TEST_F(SixGrids, FramesExportTheirOwnColoursAndTheBorderWidth) {
    struct Case { std::int64_t border; gfx::RGBA8 colour; };
    // Border 0 checks that no coloured line remains around the photo even though a colour is set;
    // border 10 checks that the line has its full width.
    for (const Case c : {Case{0, {0, 0, 0, 255}}, Case{10, {0, 180, 0, 255}}}) {
        SCOPED_TRACE(c.border);
        auto lab = frames({390, 390 * k07}, -1);
        lab->setItemBorderWidth(c.border);
        lab->setItemBorderColor(gfx::Color::displayP3(0, 180 / 255.0, 0, 1));
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(780);   // two pixels a point
        const vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_FALSE(result.imageInfo.has_value());
        // With border 10 the first frame is 117 wide and starts at x = 136.5, pixel 273; with
        // border 0 it starts at 146.5, pixel 293. The samples follow the layout, so they need no
        // numbers for each case.
        const gfx::Rect f = lab->frameArray[0];
        const int y = int(f.midY() * 2);
        // Just inside the frame's left edge: the border, or with border 0 the photo itself.
        EXPECT_TRUE(near(result.image->pixelAt(int(f.x() * 2) + 2, y), c.border ? c.colour : slotColour(0), 8));
        // Skips the border at two pixels a point: for border 10 this is pixel 273 + 20 + 2 = 295,
        // just past the photo's edge at 293.
        EXPECT_TRUE(near(result.image->pixelAt(int(f.x() * 2 + 2 * c.border) + 2, y), slotColour(0), 8));
        // Two pixels outside the frame lies in the 10-point gap to the neighbour, so the white
        // canvas must show there and the border must not run over.
        EXPECT_TRUE(near(result.image->pixelAt(int(f.x() * 2) - 2, y), kWhite, 8));
        // The JPEG, drawn and encoded in strips, shows the same.
        const vl::LabExportJPEG jpeg = lab->exportJob(780).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), job.size());
        // The columns are the border, the photo's edge and its middle. The tolerance is 12 here
        // because JPEG compression shifts colours slightly, most of all beside a sharp edge.
        for (int x : {int(f.x() * 2) + 2, int(f.x() * 2 + 2 * c.border) + 2, int(f.midX() * 2)})
            EXPECT_TRUE(near(decoded->image->pixelAt(x, y), result.image->pixelAt(x, y), 12)) << x;
    }
}

TEST_F(SixGrids, RoundedLibraryPhotosStreamFromTheirFiles) {
    // The six layout and the fuse collage round their photos; library JPEGs are streamed from their
    // files with the corners cut from the rows (no photo fetched whole while the export runs), and
    // the JPEG drawn in strips decodes to the whole picture's pixels within a level.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("s" + std::to_string(i) + ".jpg")).string(),
                                        *solidPicture(1600, 1200, slotColour(std::size_t(i))), gfx::ImageFileType::JPEG, 0.95));
    // The files have to exist before the library opens, as assetNamed looks them up in it
    // afterwards.
    openLibrary();
    for (const vl::LabType type : {79, 53}) {
        SCOPED_TRACE(type);
        auto lab = filled(type, {390, 300}, 0);
        ASSERT_TRUE(lab);
        // Starts from an empty canvas and gives every slot a library asset, so the export has to
        // read the files; the pictures made by filled are already in memory and would not test
        // that. The index wraps after the six files.
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed("s" + std::to_string(i % 6) + ".jpg"), lab->nodeArray[i]->targetRatio);
        lab->setItemCorner(12);
        lab->setupViews();
        double largest = 0;
        // The peak is reset before each export; otherwise the second reading would include the
        // first one's peak.
        gfx::DecodeBudget::shared().resetPeak();
        const vl::LabExportResult whole = lab->exportJob(2000).render();
        const std::uint64_t wholePeak = gfx::DecodeBudget::shared().peakInFlight();
        ASSERT_TRUE(whole.image);
        EXPECT_EQ(whole.missingPhotoCount, 0);
        gfx::DecodeBudget::shared().resetPeak();
        const vl::LabExportJPEG banded = lab->exportJob(2000).renderJPEG(gfx::kDefaultJPEGQuality);
        const std::uint64_t peak = gfx::DecodeBudget::shared().peakInFlight();
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        // The shorter side of the canvas is 300 points, so an export at 2000 has about 6.67 pixels
        // a point.
        const double k = std::min(whole.image->pixelSize().width, whole.image->pixelSize().height) / 300;
        for (const gfx::Rect& f : lab->frameArray) {
            largest = std::max(largest, f.width() * f.height() * k * k);
            // Rounded: the very corner shows the canvas, the middle the photo.
            EXPECT_TRUE(near(whole.image->pixelAt(int(f.x() * k + 1), int(f.y() * k + 1)), kWhite, 24));
        }
        // Fetched whole, the largest slot's photo alone would hold at least its drawn pixels.
        EXPECT_LT(double(wholePeak), largest * 4) << "decoded bytes in flight at once";
        EXPECT_LT(double(peak), largest * 4) << "decoded bytes in flight at once, in strips";
        const gfx::DecodeResult decoded = gfx::decodeImage(banded.bytes);
        ASSERT_TRUE(decoded);
        // The whole picture goes through the same JPEG encoding and decoding, so compression loss
        // falls on both sides and what remains is the difference made by drawing in strips.
        const gfx::DecodeResult wholeDecoded = gfx::decodeImage(gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(wholeDecoded);
        // The loop below reads both bitmaps with the dimensions of the first, so they have to be
        // equal.
        ASSERT_EQ(decoded->image->pixelSize(), wholeDecoded->image->pixelSize());
        const gfx::Bitmap &p = *decoded->image->bitmap(), &q = *wholeDecoded->image->bitmap();
        int worst = 0;
        // Walks row by row through row() and compares width × 4 bytes, so padding at the end of a
        // row, if there is some, is not compared.
        for (int r = 0; r < p.height(); ++r) {
            const auto* u = reinterpret_cast<const std::uint8_t*>(p.row(r));
            const auto* v = reinterpret_cast<const std::uint8_t*>(q.row(r));
            for (int i = 0; i < p.width() * 4; ++i) worst = std::max(worst, std::abs(int(u[i]) - int(v[i])));
        }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(SixGrids, MissingPhotosAreCountedAndReadBack) {
    // Three photos of one day, an hour apart, each with its own model. All are written before
    // openLibrary, including the one that is taken away later.
    writePhoto("a.jpg", "2024:05:06 08:00:00", "Grid Camera A");
    writePhoto("b.jpg", "2024:05:06 09:00:00", "Grid Camera B");
    writePhoto("gone.jpg", "2024:05:06 10:00:00", "Grid Camera G");
    openLibrary();
    struct Case { vl::LabType type; gfx::Size canvas; const char* model; gfx::RGBA8 emptyFill; };
    const Case cases[] = {
        {35, {390, 390}, "Grid Camera A\n", kLightGrey},   // same day: the first photo's metadata
        {79, {390, 300}, "Grid Camera A\n", kLightGrey},
        {38, {390, 390 * k07}, "", kWhite},                // never any
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, 0);
        // Even slots get a.jpg and odd ones b.jpg. Slot 0 therefore holds camera A, the model
        // expected for types 35 and 79.
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed(i % 2 ? "b.jpg" : "a.jpg"), lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(700);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const fs::path path = tmp / ("grid-" + std::to_string(c.type) + ".jpg");
        // The metadata is optional, and a null pointer is passed when the export carries none, as
        // expected for the nine frames.
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        const std::string sizeText = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " ";
        // Reads the saved file back with ImageMagick and ExifTool, which must be on the path.
        // ExifTool prints bare values, one to a line, and nothing for an absent tag, so the
        // frames' output ends after the profile name.
        EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                      runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
                  sizeText + "Display P3\n" + c.model);

        // The photo is assigned and laid out while its file still exists; the file is moved only
        // afterwards, so it is the export that finds it gone.
        lab->nodeArray[0]->setupWithPhoto(assetNamed("gone.jpg"), lab->nodeArray[0]->targetRatio);
        lab->setupViews();
        fs::rename(root / "gone.jpg", tmp / "gone.jpg");   // deleted behind the library's back
        result = lab->exportJob(700).render();
        ASSERT_TRUE(result.image);
        // The export still returns a picture when one photo cannot be read. Only slot 0 counts as
        // missing, and its middle shows the same fill as an empty place.
        EXPECT_EQ(result.missingPhotoCount, 1);
        const double k = c.type == 38 ? 700 / c.canvas.width : 700 / std::min(c.canvas.width, c.canvas.height);
        const gfx::Rect f = lab->frameArray[0];
        EXPECT_TRUE(near(result.image->pixelAt(int(f.midX() * k), int(f.midY() * k)), c.emptyFill, 8));
        // Puts the file back for the next case. The last check shows that a failed read is not
        // remembered: a new export of the same lab finds the photo again.
        fs::rename(tmp / "gone.jpg", root / "gone.jpg");
        EXPECT_EQ(lab->exportJob(700).render().missingPhotoCount, 0);
    }
}

}  // namespace
