// The heart layout (68), the nine-photo heart (96), the five-photo page (101), the stacked and staggered strips (78, 80), the group centre (69), the avatar grid (84), the bento box (85), the vein (86), the three wide strips (88) and the five side (97): both instances from the registry, their
// geometry on the canvases that matter, the catalogue rows and the editor's sizing.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/random.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/avatar_collage_view.h"
#include "templates/collage-a/bento_lab_view.h"
#include "templates/collage-a/five_family_lab_view.h"
#include "templates/collage-a/five_side_lab_view.h"
#include "templates/collage-a/group_center_view.h"
#include "templates/collage-a/hamburgur_lab_view.h"
#include "templates/collage-a/love_layout_view.h"
#include "templates/collage-a/love_nine_lab_view.h"
#include "templates/collage-a/nine_cut_lab_view.h"
#include "templates/collage-a/staggered_lab_view.h"
#include "templates/collage-a/three_wide_lab_view.h"
#include "templates/collage-a/vein_lab_view.h"

namespace {

gfx::Rect shifted(const gfx::Rect& r, double dy) { return {r.x(), r.y() + dy, r.width(), r.height()}; }

void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

class PageTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
    static std::shared_ptr<vl::LabSlotTemplate> editable(vl::LabType type, gfx::Size size,
                                                         double canvasRatio = 0, const std::string& ratioString = {}) {
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab) << type;
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        if (canvasRatio > 0)
            lab->editSettings([&](vl::LabSettings& s) {
                s.canvasRatio = canvasRatio;
                s.canvasRatioString = ratioString;
            });
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(PageTemplates, RegistryMakesThumbnailAndEditableCanvas) {
    struct Case {
        vl::LabType type;
        std::size_t slots;
        std::int64_t maxNodeCount;   // < 0: not the template's own
        const char* canvasRatioString;
        const char* itemRatioString;
        bool thumbDemoPhotos;
        bool allowItemRatio;
        bool allowCanvasRatio = true;
    };
    const Case cases[] = {
        {69, 13, -1, "1:1", "Auto", false, false},
        {88, 3, 3, "Auto", "4:1", true, true},
        {97, 5, 5, "Auto", "", false, false},
        {86, 6, 6, "Auto", "4:3", false, true},
        {84, 6, -1, "Auto", "4:3", false, true},
        {78, 4, 4, "Auto", "2:1", true, true},
        {80, 6, 6, "Auto", "1:1", true, true, false},   // the canvas always follows the layout
        {85, 9, 9, "Auto", "Auto", false, false},
        {68, 18, -1, "7:10", "Auto", false, false},
        {96, 9, 9, "Auto", nullptr, false, false},
        {101, 5, 5, "7:10", "Auto", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        ASSERT_TRUE(thumb && live);
        EXPECT_TRUE(thumb->thumb());
        EXPECT_FALSE(live->thumb());
        EXPECT_FALSE(thumb->isUserInteractionEnabled());   // a thumbnail takes no touches
        EXPECT_TRUE(live->isUserInteractionEnabled());
        EXPECT_EQ(thumb->nodeArray.size(), c.slots);
        EXPECT_EQ(live->nodeArray.size(), c.slots);
        if (c.maxNodeCount >= 0) {
            EXPECT_EQ(live->settings().maxNodeCount, c.maxNodeCount);
        }
        EXPECT_EQ(live->settings().canvasRatioString, c.canvasRatioString);
        if (c.itemRatioString) {
            EXPECT_EQ(live->settings().itemRatioString, c.itemRatioString);
        }
        EXPECT_EQ(live->settings().allowItemRatio, c.allowItemRatio);
        EXPECT_EQ(live->settings().allowCanvasRatio, c.allowCanvasRatio);
        for (std::size_t i = 0; i < thumb->nodeArray.size(); ++i) {
            EXPECT_EQ(thumb->nodeArray[i]->image() != nullptr, c.thumbDemoPhotos) << i;
        }
        for (const auto& node : live->nodeArray) EXPECT_TRUE(node->emptyNode());
        std::set<std::int64_t> ids;
        for (const auto& node : live->nodeArray) ids.insert(node->nid);
        EXPECT_EQ(ids.size(), live->nodeArray.size());   // every slot has its own id
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(c.type));
    }
}

TEST_F(PageTemplates, GroupCentreTiles) {
    // 400 x 400 (l = t = 20, s = 6): c = 85.5, the centre tile twice that and a spacing.
    auto lab = editable(69, {400, 400});
    ASSERT_EQ(lab->frameArray.size(), 13u);
    const double c = 85.5;
    expectRect(lab->frameArray[0], {20, 20, c, c});
    expectRect(lab->frameArray[3], {20 + 3 * (c + 6), 20, c, c});
    expectRect(lab->frameArray[4], {20, 111.5, c, c});
    expectRect(lab->frameArray[5], {111.5, 111.5, 177, 177});
    expectRect(lab->frameArray[6], {294.5, 111.5, c, c});
    expectRect(lab->frameArray[7], {20, 203, c, c});
    expectRect(lab->frameArray[8], {294.5, 203, c, c});
    expectRect(lab->frameArray[9], {20, 294.5, c, c});
    expectRect(lab->frameArray[12], {294.5, 294.5, c, c});
    // No tile overlaps another, and all are square.
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_NEAR(lab->frameArray[i].width(), lab->frameArray[i].height(), 1e-9);
        for (std::size_t j = i + 1; j < 13; ++j) EXPECT_FALSE(lab->frameArray[i].intersects(lab->frameArray[j])) << i << " " << j;
    }
    // A taller canvas: the top three rows stay, the bottom row follows the bottom edge.
    auto tall = editable(69, {400, 480}, 400.0 / 480, "5:6");
    for (std::size_t i = 0; i < 9; ++i) expectRect(tall->frameArray[i], lab->frameArray[i]);
    for (std::size_t i = 9; i < 13; ++i) expectRect(tall->frameArray[i], shifted(lab->frameArray[i], 80));
    // Corners are not applied to the tiles.
    lab->setItemCorner(12);
    lab->setupViews();
    for (const auto& view : lab->itemViewArray) EXPECT_EQ(view->itemCorner(), 0);
}

TEST_F(PageTemplates, ThreeWideStrips) {
    struct Case {
        const char* name;
        gfx::Size canvas;
        double canvasRatio;
        const char* ratioString;
        gfx::Rect first;
        double step;   // y of strip i = first.y + i * step
    };
    const double h169 = (375 / (16.0 / 9.0) - 32) / 3;
    const Case cases[] = {
        {"auto", {375, 301.25}, 0, "", {8, 8, 359, 89.75}, 97.75},
        // Too short for the padded width: the strips shrink at 4:1 and are centred horizontally.
        {"16:9", {375, 375 / (16.0 / 9.0)}, 16.0 / 9.0, "16:9", {(375 - 4 * h169) / 2, 8, 4 * h169, h169}, h169 + 8},
        // Taller than needed: full padded width, centred vertically.
        {"1:1", {375, 375}, 1, "1:1", {8, 44.875, 359, 89.75}, 97.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = editable(88, c.canvas, c.canvasRatio, c.ratioString);
        ASSERT_EQ(lab->frameArray.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            expectRect(lab->frameArray[i], shifted(c.first, double(i) * c.step));
    }
    EXPECT_NEAR(h169, 59.65, 0.01);
    auto lab = editable(88, {375, 301.25});
    EXPECT_EQ(lab->maxItemSpacing(), 89);   // a quarter of a 359-point strip
    // 3:1: every node is cropped to 3 and the strips grow taller.
    lab->setItemRatio(3);
    lab->setupViews();
    for (const auto& node : lab->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, 3);
    EXPECT_NEAR(lab->frameArray[0].height(), 359 / 3.0 * (lab->frameArray[0].width() / 359), 0.01);
    EXPECT_NEAR(lab->frameArray[0].width() / lab->frameArray[0].height(), 3, 1e-9);
}

TEST_F(PageTemplates, FiveSideFollowsItsSlotRatios) {
    // "Auto" 400 wide: wA = 352 / (1 / 0.5625 + 2) and the canvas exactly as tall as the photos.
    const double wA = 352 / (1 / 0.5625 + 2), hA = wA / 0.5625, hs = (hA - 4) / 2;
    auto lab = editable(97, {400, hA + 80});
    ASSERT_EQ(lab->frameArray.size(), 5u);
    expectRect(lab->frameArray[0], {20, 40, wA, hA});
    expectRect(lab->frameArray[1], {20 + wA + 4, 40, hs, hs});
    expectRect(lab->frameArray[2], {20 + wA + 8 + hs, 40, hs, hs});
    expectRect(lab->frameArray[3], {117.18, 124.82, 165.65, 80.82});
    expectRect(lab->frameArray[4], {286.82, 40, 93.18, 165.65});
    EXPECT_NEAR(lab->frameArray[4].maxX(), 380, 1e-9);   // ends at the right padding
    // A fixed 16:9 canvas: the tall photos take the height between the paddings, centred across.
    auto wide = editable(97, {400, 225}, 16.0 / 9.0, "16:9");
    const double h = 145, w = 0.5625 * h, x0 = (400 - (2 * w + (h - 4) + 12)) / 2;
    expectRect(wide->frameArray[0], {x0, 40, w, h});
    expectRect(wide->frameArray[1], {x0 + w + 4, 40, (h - 4) / 2, (h - 4) / 2});
    // Slot ratios: 0, 1 and 4 drive the layout, 2 and 3 only their crop.
    struct Case { std::size_t slot; bool moves; };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.slot);
        auto one = editable(97, {400, hA + 80});
        const std::vector<gfx::Rect> before = one->frameArray;
        one->nodeArray[c.slot]->reloadWithTargetRatio(0.8);
        one->setupViews();
        bool moved = false;
        for (std::size_t i = 0; i < 5; ++i)
            moved = moved || std::abs(one->frameArray[i].width() - before[i].width()) > 1e-6 ||
                    std::abs(one->frameArray[i].x() - before[i].x()) > 1e-6;
        EXPECT_EQ(moved, c.moves);
    }
    // The canvas corner reaches every slot, each clamped to half its shorter side.
    lab->setItemCorner(12);
    lab->setupViews();
    for (const auto& view : lab->itemViewArray) EXPECT_EQ(view->itemCorner(), 12);
}

TEST_F(PageTemplates, VeinColumnsNeverShareASeam) {
    const double r = double(4.0f / 3.0f);
    struct Case {
        const char* name;
        gfx::Size canvas;
        double canvasRatio;
        const char* ratioString;
        gfx::Rect slot2, slot3, slot5;
    };
    const Case cases[] = {
        // "Auto" 390 wide, no paddings: l = 195, s = 146.25, t = 292.5.
        {"auto", {390, 4 * 195 / r}, 0, "", {195, 0, 195, 2 * 195 / r}, {0, 2 * 195 / r, 195, 2 * 195 / r},
         {195, 3 * 195 / r, 195, 195 / r}},
        // 1:1: too tall for the canvas; sized from the height and centred across.
        {"1:1", {390, 390}, 1, "1:1", {195, 0, r * 97.5, 195}, {195 - r * 97.5, 195, r * 97.5, 195},
         {195, 292.5, r * 97.5, 97.5}},
        // 9:16: full width, centred down.
        {"9:16", {390, 390 / (9.0 / 16.0)}, 9.0 / 16.0, "9:16",
         {195, (390 / (9.0 / 16.0) - 4 * 195 / r) / 2, 195, 2 * 195 / r},
         {0, (390 / (9.0 / 16.0)) / 2, 195, 2 * 195 / r},
         {195, (390 / (9.0 / 16.0) - 4 * 195 / r) / 2 + 3 * 195 / r, 195, 195 / r}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = editable(86, c.canvas, c.canvasRatio, c.ratioString);
        ASSERT_EQ(lab->frameArray.size(), 6u);
        expectRect(lab->frameArray[2], c.slot2);
        expectRect(lab->frameArray[3], c.slot3);
        expectRect(lab->frameArray[5], c.slot5);
        // Both columns end on one line, and the columns touch.
        EXPECT_NEAR(lab->frameArray[3].maxY(), lab->frameArray[5].maxY(), 1e-9);
        EXPECT_NEAR(lab->frameArray[0].maxX(), lab->frameArray[2].x(), 1e-9);
    }
    EXPECT_NEAR((390 / (9.0 / 16.0) - 4 * 195 / r) / 2, 54.17, 0.01);
    // A new item ratio of 1:1: square short slots, 1:2 tall ones.
    auto lab = editable(86, {390, 780});
    lab->setItemRatio(1);
    lab->setupViews();
    for (std::size_t i = 0; i < 6; ++i) {
        const double expected = i == 2 || i == 3 ? 0.5 : 1;
        EXPECT_DOUBLE_EQ(lab->nodeArray[i]->targetRatio, expected) << i;
        EXPECT_NEAR(lab->frameArray[i].width() / lab->frameArray[i].height(), expected, 1e-9) << i;
    }
    // The thumbnail shows three tints, each on two slots.
    auto thumb = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeThumb(86));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->itemViewArray[0]->itemTintColor(), thumb->itemViewArray[5]->itemTintColor());
    EXPECT_EQ(thumb->itemViewArray[1]->itemTintColor(), thumb->itemViewArray[4]->itemTintColor());
    EXPECT_EQ(thumb->itemViewArray[2]->itemTintColor(), thumb->itemViewArray[3]->itemTintColor());
    EXPECT_NE(thumb->itemViewArray[0]->itemTintColor(), thumb->itemViewArray[1]->itemTintColor());
    EXPECT_NE(thumb->itemViewArray[1]->itemTintColor(), thumb->itemViewArray[2]->itemTintColor());
}

TEST_F(PageTemplates, AvatarGridOfUnits) {
    const double r = double(4.0f / 3.0f);
    // The editor's "Auto" canvas: the grid fits exactly.
    {
        vl::LabInstances instances;
        vl::LabSetupContext context{84, 390, 600, 390};
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(instances.prepare(context));
        ASSERT_TRUE(lab);
        lab->setupViews();
        // The width rule counts the double tile as (2u + s) r wide, s (r - 1) more than it is.
        EXPECT_NEAR(lab->frameArray[5].maxX(), 385 - 5 * (r - 1), 1e-6);
        EXPECT_NEAR(lab->frameArray[4].maxY(), lab->frame().height() - 5, 1e-6);
        EXPECT_NEAR(lab->frameArray[0].y(), 5, 1e-6);
    }
    struct Case {
        const char* name;
        gfx::Size canvas;
        double canvasRatio;
        const char* ratioString;
        double u, x0, y0;
    };
    const double h169 = 390 / (16.0 / 9.0), h916 = 390 / (9.0 / 16.0);
    const Case cases[] = {
        // Wider than the grid: the height between the paddings, from the left padding.
        {"16:9", {390, h169}, 16.0 / 9.0, "16:9", (h169 - 25) / 4, 5, 5},
        // Narrower: width-bound units, centred down between the paddings.
        {"9:16", {390, h916}, 9.0 / 16.0, "9:16", (375 - 5 * r) / (3 * r), 5,
         5 + (h916 - (4 * (375 - 5 * r) / (3 * r) + 25)) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = editable(84, c.canvas, c.canvasRatio, c.ratioString);
        ASSERT_EQ(lab->frameArray.size(), 6u);
        const double uw = r * c.u, uh = c.u;
        expectRect(lab->frameArray[0], {c.x0, c.y0, 2 * uw + 5, 2 * uh + 5});
        expectRect(lab->frameArray[1], {c.x0 + 2 * uw + 10, c.y0, uw, uh});
        expectRect(lab->frameArray[2], {c.x0 + 2 * uw + 10, c.y0 + uh + 5, uw, uh});
        expectRect(lab->frameArray[3], {c.x0, c.y0 + 2 * uh + 10, uw, uh});
        expectRect(lab->frameArray[4], {c.x0, c.y0 + 3 * uh + 15, uw, uh});
        expectRect(lab->frameArray[5], {c.x0 + uw + 5, c.y0 + 2 * uh + 10, 2 * uw + 5, 2 * uh + 5});
    }
    EXPECT_NEAR(cases[1].y0, 155, 1e-4);
    // Spacing 0 and item ratio 1: touching tiles on a square three-by-four grid.
    auto lab = editable(84, {300, 400});
    lab->editSettings([](vl::LabSettings& s) { s.itemSpacing = 0; s.paddingLeft = s.paddingTop = 0; });
    lab->setItemRatio(1);
    lab->setupViews();
    expectRect(lab->frameArray[0], {0, 0, 200, 200});
    expectRect(lab->frameArray[1], {200, 0, 100, 100});
    expectRect(lab->frameArray[5], {100, 200, 200, 200});
    for (const auto& node : lab->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, 1);
    EXPECT_EQ(lab->maxItemCorner(), 100);
}

TEST_F(PageTemplates, StackedStripsBothWays) {
    struct Case {
        const char* name;
        bool horizontal;
        gfx::Size canvas;
        gfx::Rect slots[4];
    };
    const double th = (390 / (16.0 / 9.0) - 8) / 3, tw = 2 * th, x0 = (390 - tw) / 2, hw = (tw - 4) / 2;
    const double ch = (390 - 8) / 3.0 / 2, y0 = (100 - ch) / 2;
    const Case cases[] = {
        // The editor's "Auto" height: the strips fill the width; the pair is half a strip less half a spacing.
        {"stacked auto", false, {390, 593}, {{0, 0, 390, 195}, {0, 199, 193, 195}, {197, 199, 193, 195}, {0, 398, 390, 195}}},
        // A fixed wide canvas: height-bound strips, centred across.
        {"stacked 16:9", false, {390, 390 / (16.0 / 9.0)},
         {{x0, 0, tw, th}, {x0, th + 4, hw, th}, {x0 + hw + 4, th + 4, hw, th}, {x0, 2 * th + 8, tw, th}}},
        // Sideways on a canvas that fits: centred down.
        {"sideways", true, {390, 100},
         {{0, y0, 382 / 3.0, ch}, {382 / 3.0 + 4, y0, 382 / 3.0, (ch - 4) / 2},
          {382 / 3.0 + 4, y0 + (ch - 4) / 2 + 4, 382 / 3.0, (ch - 4) / 2}, {390 - 382 / 3.0, y0, 382 / 3.0, ch}}},
        // Sideways on a canvas too low: the columns take the height, centred with two spacings.
        {"sideways low", true, {390, 50}, {{41, 0, 100, 50}, {145, 0, 100, 23}, {145, 27, 100, 23}, {249, 0, 100, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = std::dynamic_pointer_cast<vl::HamburgurLabView>(vl::LabRegistry::shared().makeEditable(78));
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        lab->setHorizontal(c.horizontal);
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        ASSERT_EQ(lab->frameArray.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) expectRect(lab->frameArray[i], c.slots[i]);
    }
    // The ratio tool: the middle pair takes twice the ratio sideways, half of it stacked; the
    // Layout entry leaves the slot ratios alone.
    auto lab = std::dynamic_pointer_cast<vl::HamburgurLabView>(vl::LabRegistry::shared().makeEditable(78));
    EXPECT_DOUBLE_EQ(lab->nodeArray[1]->targetRatio, 1);
    lab->switchLayout();
    EXPECT_TRUE(lab->horizontal());
    EXPECT_DOUBLE_EQ(lab->nodeArray[1]->targetRatio, 1);
    lab->setItemRatio(1.5);
    const double expected[] = {1.5, 3, 3, 1.5};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(lab->nodeArray[i]->targetRatio, expected[i]) << i;
    // Sideways, the set-up sizes three in a row, capped by the height.
    vl::LabInstances instances;
    vl::LabSetupContext context{78, 390, 600, 390};
    auto live = std::dynamic_pointer_cast<vl::HamburgurLabView>(instances.prepare(context));
    live->setHorizontal(true);
    instances.prepare(context);
    EXPECT_NEAR(live->frame().height(), (390 - 8) / 3.0 / 2, 1e-9);
    context.maxContainerHeight = 50;
    instances.prepare(context);
    expectRect(live->frame(), {live->frame().x(), live->frame().y(), 3 * 2 * 50 + 8, 50}, 1e-9);
}

TEST_F(PageTemplates, StaggeredRowsAndColumns) {
    struct Case {
        const char* name;
        bool horizontal;
        gfx::Size canvas;
        std::int64_t pl, pr, pt, pb;
        gfx::Rect slots[6];
    };
    const Case cases[] = {
        // Rows, spacing 0: every row 3 w wide; the wide photos right, left, right.
        {"rows", false, {300, 300}, 0, 0, 0, 0,
         {{0, 0, 100, 100}, {100, 0, 200, 100}, {0, 100, 200, 100}, {200, 100, 100, 100}, {0, 200, 100, 100}, {100, 200, 200, 100}}},
        // Columns: the tall photos bottom, top, bottom.
        {"columns", true, {300, 300}, 0, 0, 0, 0,
         {{0, 0, 100, 100}, {0, 100, 100, 200}, {100, 0, 100, 200}, {100, 200, 100, 100}, {200, 0, 100, 100}, {200, 100, 100, 200}}},
        // All four paddings count on their own.
        {"paddings", false, {340, 400}, 10, 30, 5, 25,
         {{10, 5, 100, 100}, {110, 5, 200, 100}, {10, 105, 200, 100}, {210, 105, 100, 100}, {10, 205, 100, 100}, {110, 205, 200, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = std::dynamic_pointer_cast<vl::StaggeredLabView>(vl::LabRegistry::shared().makeEditable(80));
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        lab->setHorizontal(c.horizontal);
        lab->editSettings([&](vl::LabSettings& s) {
            s.paddingLeft = c.pl;
            s.paddingRight = c.pr;
            s.paddingTop = c.pt;
            s.paddingBottom = c.pb;
        });
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        ASSERT_EQ(lab->frameArray.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) expectRect(lab->frameArray[i], c.slots[i]);
    }
    // Layout: the wide slots take half the item ratio in columns, twice it in rows.
    auto lab = std::dynamic_pointer_cast<vl::StaggeredLabView>(vl::LabRegistry::shared().makeEditable(80));
    for (std::size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(lab->nodeArray[i]->targetRatio, vl::StaggeredLabView::wide(i) ? 2 : 1);
    lab->switchLayout();
    EXPECT_TRUE(lab->horizontal());
    for (std::size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(lab->nodeArray[i]->targetRatio, vl::StaggeredLabView::wide(i) ? 0.5 : 1);
    lab->setItemRatio(2);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(lab->nodeArray[i]->targetRatio, vl::StaggeredLabView::wide(i) ? 1 : 2);
    // Columns in the editor: as wide as the columns need, capped by the height.
    vl::LabInstances instances;
    vl::LabSetupContext context{80, 390, 1000, 390};
    auto live = std::dynamic_pointer_cast<vl::StaggeredLabView>(instances.prepare(context));
    live->setHorizontal(true);
    instances.prepare(context);
    EXPECT_NEAR(live->frame().width(), 390, 1e-9);
    EXPECT_NEAR(live->frame().height(), 390, 1e-9);
    context.maxContainerHeight = 300;
    instances.prepare(context);
    EXPECT_NEAR(live->frame().width(), 300, 1e-9);
    EXPECT_NEAR(live->frame().height(), 300, 1e-9);
}

TEST_F(PageTemplates, StaggeredReloadMakesItsSlotViewsAnew) {
    // An editable canvas loading images: every slot view is made anew with the slot views' own
    // tint (the wide slots lose their darker one) and the next layout places and binds them.
    auto lab = editable(80, {390, 390});
    lab->allowLoadImage = true;
    const std::vector<vl::LabItemViewPtr> before = lab->itemViewArray;
    const gfx::Color plainTint = ui::make<vl::LabItemView>(gfx::Rect{})->itemTintColor();
    lab->reloadData();
    ASSERT_EQ(lab->itemViewArray.size(), lab->nodeArray.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(lab->itemViewArray[i], before[i]);
        EXPECT_EQ(before[i]->superview(), nullptr);
        EXPECT_EQ(lab->itemViewArray[i]->superview(), lab.get());
        EXPECT_EQ(lab->itemViewArray[i]->itemTintColor(), plainTint);
    }
    lab->setupViews();
    for (std::size_t i = 0; i < lab->itemViewArray.size(); ++i) {
        EXPECT_EQ(lab->itemViewArray[i]->node(), lab->nodeArray[i]) << i;
        EXPECT_EQ(lab->itemViewArray[i]->frame(), lab->frameArray[i]) << i;
    }
    // A tap on a new slot view still selects its slot.
    lab->itemViewArray[2]->tapBlock(lab->itemViewArray[2].get());
    EXPECT_EQ(lab->editingIndex(), 2);
    // A thumbnail, or a canvas that does not load images, keeps its views.
    auto thumb = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeThumb(80));
    const auto thumbViews = thumb->itemViewArray;
    thumb->reloadData();
    EXPECT_EQ(thumb->itemViewArray, thumbViews);
    lab->allowLoadImage = false;
    const auto kept = lab->itemViewArray;
    lab->reloadData();
    EXPECT_EQ(lab->itemViewArray, kept);
}

TEST_F(PageTemplates, BentoColumnsAddUpToTheGrid) {
    const auto& a = vl::BentoLabView::itemRatioArray();
    // The editor's "Auto" canvas: exactly the grid and its margins; slots 4 and 8 re-targeted to
    // the real shapes of the double-width photos before the first layout.
    vl::LabInstances instances;
    vl::LabSetupContext context{85, 390, 1000, 390};
    auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(instances.prepare(context));
    ASSERT_TRUE(lab);
    lab->allowLoadImage = false;
    lab->setupViews();
    const auto& f = lab->frameArray;
    ASSERT_EQ(f.size(), 9u);
    const double c = 81.5, H = lab->frame().height();
    expectRect(f[0], {20, 20, c, c / a[0]});
    EXPECT_NEAR(f[5].maxX(), 370, 1e-9);
    for (std::size_t i : {1u, 7u, 8u}) EXPECT_NEAR(f[i].maxY(), H - 20, 1e-9) << i;   // every column ends on the grid
    EXPECT_NEAR(f[4].maxY() + 8, f[7].y(), 1e-9);
    EXPECT_NEAR(f[6].maxY() + 8, f[8].y(), 1e-9);
    EXPECT_NEAR(lab->nodeArray[4]->targetRatio, f[4].width() / f[4].height(), 1e-9);
    EXPECT_NEAR(lab->nodeArray[8]->targetRatio, f[8].width() / f[8].height(), 1e-9);
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u}) EXPECT_NEAR(lab->nodeArray[i]->targetRatio, f[i].width() / f[i].height(), 1e-9) << i;
    // Fixed ratios: wider than the grid fills the height and is centred across; narrower fills the
    // width and is centred down.
    auto wide = editable(85, {390, 390 / (16.0 / 9.0)}, 16.0 / 9.0, "16:9");
    const double cw = (390 / (16.0 / 9.0) - 48) / (1 / a[0] + 1 / a[1]);
    expectRect(wide->frameArray[0], {(390 - 4 * cw - 24) / 2, 20, cw, cw / a[0]});
    EXPECT_NEAR(wide->frameArray[1].maxY(), 390 / (16.0 / 9.0) - 20, 1e-9);
    auto tall = editable(85, {390, 520}, 0.75, "3:4");
    expectRect(tall->frameArray[0], {20, 20 + (520 - H) / 2, c, c / a[0]});
    // Four more points of spacing on the width-bound grid: every column 3 points narrower, the
    // bottom band 4 points lower besides shrinking with the columns.
    tall->editSettings([](vl::LabSettings& s) { s.itemSpacing = 12; });
    tall->setupViews();
    EXPECT_NEAR(tall->frameArray[0].width(), c - 3, 1e-9);
    const double h7 = [&](double col, double sp) { return col / a[0] + col / a[1] - col / a[5] - col / a[6] - sp; }(c - 3, 12);
    EXPECT_NEAR(tall->frameArray[7].height(), h7, 1e-9);
    // Corner 0 leaves the slots square.
    tall->setItemCorner(0);
    tall->setupViews();
    for (const auto& view : tall->itemViewArray) EXPECT_EQ(view->itemCorner(), 0);
}

TEST_F(PageTemplates, HeartLayoutFromOneUnit) {
    struct Case {
        const char* name;
        gfx::Size canvas;
        double u;
        gfx::Rect slot0;
        std::optional<gfx::Rect> slot6, slot16;
    };
    const Case cases[] = {
        // The editor's 7:10 page: the unit from the width.
        {"7:10", {350, 500}, 122.31, {113.85, 164.86, 122.31, 163.08}, gfx::Rect{10.00, 147.85, 97.85, 73.38},
         gfx::Rect{78.49, 291.95, 29.35, 29.35}},
        // A short page: the unit from the height, the heart centred across.
        {"short", {350, 300}, 105.09, {122.46, 77.83, 105.09, 140.12}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = editable(68, c.canvas);
        ASSERT_EQ(lab->frameArray.size(), 18u);
        EXPECT_NEAR(lab->frameArray[0].width(), c.u, 0.01);
        expectRect(lab->frameArray[0], c.slot0);
        if (c.slot6) expectRect(lab->frameArray[6], *c.slot6);
        if (c.slot16) expectRect(lab->frameArray[16], *c.slot16);
        // Odd slots from 7 on mirror the even ones about the centre line.
        for (std::size_t i = 6; i < 18; i += 2)
            EXPECT_NEAR(lab->frameArray[i].x() + lab->frameArray[i + 1].maxX(), c.canvas.width, 1e-9) << i;
        // Every slot is cropped to its own shape, slots 8 and 9 (4:3) included.
        for (std::size_t i = 0; i < 18; ++i)
            EXPECT_NEAR(lab->nodeArray[i]->targetRatio, lab->frameArray[i].width() / lab->frameArray[i].height(), 1e-6) << i;
    }
    // "Auto" at 350: the page is made 350 x 310.65, and the layout takes the too-short branch.
    vl::LabInstances instances;
    vl::LabSetupContext context{68, 350, 1000, 350};
    auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(instances.prepare(context));
    ASSERT_TRUE(lab);
    lab->editSettings([](vl::LabSettings& s) {
        s.canvasRatio = -1;
        s.canvasRatioString = "Auto";
    });
    instances.prepare(context);
    EXPECT_NEAR(lab->frame().width(), 350, 1e-9);
    EXPECT_NEAR(lab->frame().height(), 310.65, 0.01);
    lab->allowLoadImage = false;
    lab->setupViews();
    EXPECT_NEAR(lab->frameArray[0].width(), 109.87, 0.01);
    // The wallpaper size takes the canvas ratio.
    lab->editSettings([](vl::LabSettings& s) {
        s.canvasRatio = 0.5;
        s.isPaper = true;
    });
    instances.prepare(context);
    EXPECT_NEAR(lab->frame().height(), 700, 1e-9);
}

TEST_F(PageTemplates, NinePhotoHeartInBorderViews) {
    const double r1 = double(16.0f / 9.0f);
    struct Case {
        const char* name;
        gfx::Size canvas;
        std::int64_t pl, pr, pt, pb;
        double c, x0, y0;
    };
    const double natural = 72 + 128.8 + 3 * 128.8 / r1;
    const double cLow = (300 - 72) / (1 + 3 / r1);
    const Case cases[] = {
        // The editor's "Auto" canvas: the heart fills the padded width, the paddings above and below.
        {"auto", {390, natural}, 30, 30, 30, 30, 128.8, 30, 30},
        // Wider than the heart: the leftover width split left : right as 10 : 30.
        {"wide", {390, 300}, 10, 30, 30, 30, cLow, (390 - 2.5 * cLow - 8) * 10 / 40, 30},
        // Taller: the leftover height split top : bottom, paddings 0 and 1 counting alike.
        {"tall", {390, 600}, 30, 30, 0, 1, 128.8, 30, (600 - (128.8 + 3 * 128.8 / r1 + 12)) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = std::dynamic_pointer_cast<vl::LoveNineLabView>(vl::LabRegistry::shared().makeEditable(96));
        ASSERT_TRUE(lab);
        lab->allowLoadImage = false;
        lab->editSettings([&](vl::LabSettings& s) {
            s.paddingLeft = c.pl;
            s.paddingRight = c.pr;
            s.paddingTop = c.pt;
            s.paddingBottom = c.pb;
        });
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 9u);
        const double hb = c.c / r1;
        expectRect(f[0], {c.x0 + 0.75 * c.c + 4, c.y0 + hb + 4, c.c, c.c});
        expectRect(f[1], {c.x0 + 0.75 * c.c + 4, c.y0 + hb + 8 + c.c, c.c, hb});
        // The five small tiles are squares of side 0.5625 c, the sides 0.75 c x 0.5625 c.
        for (std::size_t i : {2u, 3u, 6u, 7u, 8u}) {
            EXPECT_NEAR(f[i].width(), 0.5625 * c.c, 1e-4) << i;
            EXPECT_NEAR(f[i].height(), 0.5625 * c.c, 1e-4) << i;
        }
        expectRect(f[4], {c.x0, f[0].y(), 0.75 * c.c, 0.75 * c.c / double(4.0f / 3.0f)});
        EXPECT_NEAR(f[5].maxX(), c.x0 + 2.5 * c.c + 8, 1e-9);   // the heart's right edge
        EXPECT_NEAR(f[8].maxY(), c.y0 + c.c + 3 * hb + 12, 1e-9);
        // Each slot view fills its border view.
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(lab->itemViewArray[i]->superview(), lab->borderViewArray[i].get());
            expectRect(lab->borderViewArray[i]->frame(), f[i]);
            expectRect(lab->itemViewArray[i]->frame(), {0, 0, f[i].width(), f[i].height()});
        }
    }
    // The stroke: width and colour on every border view, with no new layout.
    auto lab = std::dynamic_pointer_cast<vl::LoveNineLabView>(vl::LabRegistry::shared().makeEditable(96));
    lab->setFrame({0, 0, 390, natural});
    lab->setupViews();
    const std::vector<gfx::Rect> before = lab->frameArray;
    EXPECT_EQ(lab->borderViewArray[0]->layer()->borderWidth(), 0);
    lab->setItemBorderWidth(6);
    lab->setItemBorderColor(gfx::Color::displayP3(1, 0, 0, 1));
    for (const auto& border : lab->borderViewArray) {
        EXPECT_EQ(border->layer()->borderWidth(), 6);
        EXPECT_EQ(border->layer()->borderColor(), gfx::Color::displayP3(1, 0, 0, 1));
        EXPECT_EQ(border->backgroundColor(), gfx::Color::displayP3(1, 0, 0, 1));
    }
    for (std::size_t i = 0; i < 9; ++i) expectRect(lab->frameArray[i], before[i]);
}

TEST_F(PageTemplates, CutTileDrawsItsDashedThirds) {
    auto tile = std::dynamic_pointer_cast<vl::NineCutLabView>(vl::LabRegistry::shared().makeThumb(2));
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->nodeArray.empty());
    EXPECT_FALSE(vl::LabSetupRegistry::shared().hasSetup(2));   // a tile, not a template
    ASSERT_EQ(tile->shapeLayerArray.size(), 4u);
    // The catalogue's square: min(F, G) = 155 on the phone.
    const vl::LabThumbBox phone = vl::LabThumbBox::make({390, 800}, false, false);
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(2, *tile, phone);
    EXPECT_EQ(frame.size, gfx::Size(155, 155));
    for (const double side : {150.0, 240.0}) {
        SCOPED_TRACE(side);
        tile->setFrame({0, 0, side, side});
        tile->layoutIfNeeded();
        const double t = side / 3;
        const gfx::Point ends[4][2] = {{{0, t}, {side, t}}, {{0, 2 * t}, {side, 2 * t}}, {{t, 0}, {t, side}}, {{2 * t, 0}, {2 * t, side}}};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& line = *tile->shapeLayerArray[i];
            EXPECT_EQ(line.lineWidth(), 3);
            EXPECT_EQ(line.lineDashPattern(), std::vector<double>({4, 4}));
            const std::optional<gfx::Path> path = line.path();
            ASSERT_TRUE(path);
            const auto& elements = path->elements();
            ASSERT_EQ(elements.size(), 2u);
            EXPECT_NEAR(elements[0].points[0].x, ends[i][0].x, 1e-9);
            EXPECT_NEAR(elements[0].points[0].y, ends[i][0].y, 1e-9);
            EXPECT_NEAR(elements[1].points[0].x, ends[i][1].x, 1e-9);
            EXPECT_NEAR(elements[1].points[0].y, ends[i][1].y, 1e-9);
        }
        // Drawn: a dash at the start of each line, the grey between them.
        gfx::ImagePtr picture = tile->snapshotImage(1);
        ASSERT_TRUE(picture);
        const gfx::RGBA8 dash = picture->pixelAt(2, int(t));
        EXPECT_LT(int(dash.r) + dash.g + dash.b, 120);
        const gfx::RGBA8 grey = picture->pixelAt(int(t / 2), int(t / 2));
        EXPECT_NEAR(grey.r, 235, 3);
        EXPECT_NEAR(grey.b, 242, 3);
    }
}

TEST_F(PageTemplates, FivePhotoPageFollowsItsTopRow) {
    const double r0 = 0.5, r1 = double(16.0f / 9.0f), r2 = double(4.0f / 3.0f);
    const double c = 324, h1 = c / (r0 + r1), w2 = 162, h2 = w2 / r2;
    // The 7:10 page: the photos fill the width between the side margins, the leftover height split evenly.
    const double H = 390 / double(0.7f);
    auto lab = editable(101, {390, H});
    ASSERT_EQ(lab->frameArray.size(), 5u);
    const double y0 = (H - h1 - 2 * h2 - 12) / 2;
    expectRect(lab->frameArray[0], {30, y0, r0 * h1, h1});
    expectRect(lab->frameArray[1], {36 + r0 * h1, y0, r1 * h1, h1});
    expectRect(lab->frameArray[3], {30, y0 + h1 + 12 + h2, w2, h2});
    expectRect(lab->frameArray[4], {198, y0 + h1 + 6, w2, 2 * h2 + 6});
    EXPECT_NEAR(lab->frameArray[1].maxX(), 360, 1e-9);
    // 16:9: bound by the height between the 50-point margins, the leftover width split evenly.
    const double Hw = 390 / (16.0 / 9.0), h1w = (Hw - 112) / ((r0 + r1) / r2 + 1), F = 390 - h1w * (r0 + r1) - 6;
    auto wide = editable(101, {390, Hw}, 16.0 / 9.0, "16:9");
    expectRect(wide->frameArray[0], {F / 2, 50, r0 * h1w, h1w});
    expectRect(wide->frameArray[2], {F / 2, 56 + h1w, (390 - F - 6) / 2, (390 - F - 6) / 2 / r2});
    // On a page bound by its width, slot 1 re-targeted to 1:1: the top row grows and the lower
    // photos move down.
    auto tallPage = editable(101, {390, 700}, 390.0 / 700, "39:70");
    const double before = tallPage->frameArray[2].y();
    tallPage->nodeArray[1]->reloadWithTargetRatio(1);
    tallPage->setupViews();
    EXPECT_NEAR(tallPage->frameArray[0].height(), c / (r0 + 1), 1e-9);
    EXPECT_NEAR(tallPage->frameArray[1].width(), c / (r0 + 1), 1e-9);
    EXPECT_NEAR(tallPage->frameArray[1].maxX(), 360, 1e-9);
    EXPECT_NEAR(tallPage->frameArray[2].y(), tallPage->frameArray[0].maxY() + 6, 1e-9);
    EXPECT_GT(tallPage->frameArray[2].y(), before);
    // "Auto" in the editor: exactly the photos and the margins; slot 4 takes its real shape.
    vl::LabInstances instances;
    vl::LabSetupContext context{101, 390, 1000, 390};
    auto live = std::dynamic_pointer_cast<vl::LabSlotTemplate>(instances.prepare(context));
    ASSERT_TRUE(live);
    EXPECT_NEAR(live->nodeArray[4]->targetRatio, 162 / (243 + 6.0), 1e-6);
    live->editSettings([](vl::LabSettings& s) {
        s.canvasRatio = -1;
        s.canvasRatioString = "Auto";
    });
    instances.prepare(context);
    EXPECT_NEAR(live->frame().height(), h1 + 2 * h2 + 112, 1e-9);
    live->allowLoadImage = false;
    live->setupViews();
    EXPECT_NEAR(live->frameArray[0].y(), 50, 1e-9);
    EXPECT_NEAR(live->frameArray[4].width() / live->frameArray[4].height(), live->nodeArray[4]->targetRatio, 1e-9);
    // Capped by the height.
    context.maxContainerHeight = 400;
    instances.prepare(context);
    const double x = 288 / ((r0 + r1) / r2 + 1);
    EXPECT_NEAR(live->frame().width(), x * (r0 + r1) + 66, 1e-9);
    EXPECT_NEAR(live->frame().height(), 400, 1e-9);
}

TEST_F(PageTemplates, CatalogueRowsSizeTheThumbnails) {
    // Phone catalogue 390 wide: W = H = 175, F = 155, G = 165.
    const vl::LabThumbBox phone = vl::LabThumbBox::make({390, 800}, false, false);
    // iPad sidebar 180 wide and 100 tall: F = 160, G = 90, so every row is capped.
    const vl::LabThumbBox low = vl::LabThumbBox::make({180, 100}, true, false);
    struct Case { vl::LabType type; const vl::LabThumbBox* box; gfx::Size size; };
    const Case cases[] = {
        {69, &phone, {155, 155}},                                 // p = t = 10, s = 3: square
        {69, &low, {2 * 10 + (90 - 9 - 20) + 9, 90}},
        {88, &phone, {155, 8 + 3 * (147 / 4.0) + 8}},             // p = t = s = 4, r = 4
        {88, &low, {(90 - 8 - 8) / 3.0 * 4 + 8, 90}},
        {97, &phone, {155, 40 + 131 / (1 / 0.5625 + 2) / 0.5625}},   // p = 10, t = 20, s = 2
        {97, &low, {20 + 48 + 2 * 50 * 0.5625 + 6, 90}},              // Z = 50
        {86, &phone, {2 * (165 / 4.0) * double(4.0f / 3.0f), 165}},  // no paddings: 4 w / 2r > G
        {86, &low, {2 * (90 / 4.0) * double(4.0f / 3.0f), 90}},
        // Avatar grid (p = t = s = 3): height first; too wide at G, so F wide.
        {84, &phone, {155, 6 + 4 * ((155 - 6 - 3 - 3 * double(4.0f / 3.0f)) / (3 * double(4.0f / 3.0f))) + 9}},
        {84, &low, {9 + (40.5 + 18.75) * double(4.0f / 3.0f), 90}},
        {78, &phone, {(165 - 4) / 3.0 * 2, 165}},                    // no paddings, s = 2, 2:1
        {80, &phone, {155, 155}},                                    // three rows of thirds
        {80, &low, {160, 160}},                                      // always F wide, not capped
        // Bento: a full-row tile 350 wide (p = t = 15, s = 3), the first column's two photos high.
        {85, &phone, {350, 33 + 77.75 / double(0.625f) + 77.75 / double(2.0f / 3.0f)}},
        {68, &phone, {165 * double(0.7f), 165}},                     // 7:10, capped at G
        // Nine-photo heart (p = t = 15, s = 2): capped at G.
        {96, &phone, {30 + 2.5 * (165 - 30 - 6) / (1 + 3 / double(16.0f / 9.0f)) + 4, 165}},
        {101, &phone, {175 * double(0.7f), 175}},                    // 7:10, capped at H
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(c.type, *thumb, *c.box);
        EXPECT_NEAR(frame.width(), c.size.width, 1e-9);
        EXPECT_NEAR(frame.height(), c.size.height, 1e-9);
        // The thumbnail laid itself out in that frame.
        auto slots = std::dynamic_pointer_cast<vl::LabSlotTemplate>(thumb);
        ASSERT_TRUE(slots && !slots->frameArray.empty());
        EXPECT_LE(slots->frameArray.back().maxY(), c.size.height + 1e-9);
        // The five side's wide photo takes the ratio of the tall photos' height L: 2 at 1:1.
        if (c.type == 97) {
            EXPECT_NEAR(thumb->nodeArray[3]->targetRatio, 2, 1e-12);
        }
    }
}

TEST_F(PageTemplates, EditorSetUpSizesTheCanvas) {
    struct Case { vl::LabType type; double width, maxHeight; const char* ratioString; double ratio; gfx::Size size; };
    const Case cases[] = {
        // Group centre: c = (W0 - 2L - 2s) / 4, H = 2T + 4c + 3s; capped W = 2L + (Hmax - 2T - 4s) + 3s.
        {69, 390, 600, "", 0, {390, 40 + (390 - 52) + 18}},
        {69, 390, 300, "", 0, {40 + (300 - 64) + 18, 300}},
        {69, 390, 396, "", 0, {390, 396}},                        // exactly the limit: not capped
        // Three wide: the column of strips, or the canvas ratio when a ratio is chosen.
        {88, 390, 600, "", 0, {390, 16 + 3 * 374 / 4.0 + 16}},
        {88, 390, 200, "", 0, {16 + 4 * (200 - 32) / 3.0, 200}},
        {88, 390, 600, "16:9", 16.0 / 9.0, {390, 390 / (16.0 / 9.0)}},
        {88, 390, 150, "16:9", 16.0 / 9.0, {150 * 16.0 / 9.0, 150}},
        // Five side: e = (W0 - L - R - 3s + s a1) / (a1 + 2 a0), H = e + T + B.
        {97, 390, 600, "", 0, {390, 342 / 2.125 + 80}},
        {97, 390, 200, "", 0, {2 * 120 * 0.5625 + 12 + 116 + 40, 200}},
        {97, 390, 600, "1:1", 1, {390, 390}},
        // Vein: H = 2T + 2 (W0 - 2L) / ir.
        {86, 390, 600, "", 0, {390, 2 * 390 / double(4.0f / 3.0f)}},
        {86, 390, 500, "", 0, {double(4.0f / 3.0f) * 500 / 2, 500}},
        {86, 390, 600, "9:16", 9.0 / 16.0, {600 * 9.0 / 16.0, 600}},
        // Avatar grid: height first, then bound by the width.
        {84, 390, 300, "", 0, {15 + 211.25 * double(4.0f / 3.0f), 300}},
        {84, 390, 600, "", 0, {390, 25 + 4 * ((375 - 5 * double(4.0f / 3.0f)) / (3 * double(4.0f / 3.0f)))}},
        {84, 390, 600, "1:1", 1, {390, 390}},
        // Stacked strips: three in a column (s = 4, 2:1).
        {78, 390, 1000, "", 0, {390, 3 * 390 / 2.0 + 8}},
        {78, 390, 300, "", 0, {2 * (300 - 8) / 3.0, 300}},
        {78, 390, 1000, "3:4", 0.75, {390, 520}},
        // Staggered: always from the layout, the ratio chosen or not.
        {80, 390, 1000, "", 0, {390, 390}},
        {80, 390, 300, "", 0, {390, 300}},
        {80, 390, 1000, "1:1", 1, {390, 390}},
        // Bento: c = (W0 - 2L - 3s) / 4, H = 2T + c / a0 + c / a1 + s.
        {85, 390, 1000, "", 0, {390, 48 + 81.5 / double(0.625f) + 81.5 / double(2.0f / 3.0f)}},
        {85, 390, 250, "", 0, {40 + 4 * (202 / (1 / double(0.625f) + 1 / double(2.0f / 3.0f))) + 24, 250}},
        {85, 390, 1000, "1:1", 1, {390, 390}},
        // Heart layout: the 7:10 page it starts with.
        {68, 350, 1000, "", 0, {350, 350 / double(0.7f)}},
        {68, 350, 400, "", 0, {400 * double(0.7f), 400}},
        // Nine-photo heart: c = (W0 - L - R - 2s) / 2.5, H = T + B + c / r0 + 3c / r1 + 3s.
        {96, 390, 1000, "", 0, {390, 72 + 128.8 + 3 * 128.8 / double(16.0f / 9.0f)}},
        {96, 390, 300, "", 0, {2.5 * (300 - 72) / (1 + 3 / double(16.0f / 9.0f)) + 68, 300}},
        {96, 390, 1000, "3:4", 0.75, {390, 520}},
        {101, 390, 1000, "", 0, {390, 390 / double(0.7f)}},           // the 7:10 page
        {101, 390, 400, "", 0, {400 * double(0.7f), 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.ratioString + " " + std::to_string(c.maxHeight));
        vl::LabInstances instances;
        vl::LabSetupContext context{c.type, c.width, c.maxHeight, c.width};
        auto lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        if (c.ratio > 0) {
            lab->editSettings([&](vl::LabSettings& s) {
                s.canvasRatio = c.ratio;
                s.canvasRatioString = c.ratioString;
            });
            lab = instances.prepare(context);
        }
        EXPECT_NEAR(lab->frame().width(), c.size.width, 1e-6);
        EXPECT_NEAR(lab->frame().height(), c.size.height, 1e-6);
        // The five side's wide photo takes the ratio of the photos' height ("Auto", the first call
        // of every case); the canvas-ratio call leaves it so.
        if (c.type == 97) {
            EXPECT_NEAR(lab->nodeArray[3]->targetRatio, 2, 1e-12);
        }
    }
    // The paper size takes the canvas ratio rule too.
    vl::LabInstances instances;
    vl::LabSetupContext context{97, 390, 600, 390};
    auto paper = instances.prepare(context);
    paper->editSettings([](vl::LabSettings& s) {
        s.isPaper = true;
        s.canvasRatio = 0.75;
    });
    paper = instances.prepare(context);
    EXPECT_NEAR(paper->frame().height(), 520, 1e-9);
}

}  // namespace
