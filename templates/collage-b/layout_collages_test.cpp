// The wide-over-row layouts (31, 32), the five collage (33) and the sandwich (77): both instances
// from the registry, their geometry on the canvases that matter (the padding-weight fit, the
// centred blocks), the catalogue rows, the editor's sizing and slot selection.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "canvas/lab_fit_rule.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_template.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/ui/make.h"
#include "templates/collage-b/collage_b.h"

namespace {

const double k43 = double(4.0f / 3.0f);

void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

class LayoutCollages : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
    // An editable canvas laid out at `size`, with the paddings given (negative: the template's).
    static std::shared_ptr<vl::LabSlotTemplate> editable(vl::LabType type, gfx::Size size, double pl = -1, double pr = -1,
                                                         double pt = -1, double pb = -1) {
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab) << type;
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        lab->editSettings([&](vl::LabSettings& s) {
            if (pl >= 0) s.paddingLeft = std::int64_t(pl);
            if (pr >= 0) s.paddingRight = std::int64_t(pr);
            if (pt >= 0) s.paddingTop = std::int64_t(pt);
            if (pb >= 0) s.paddingBottom = std::int64_t(pb);
        });
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(LayoutCollages, RegistryMakesThumbnailAndEditableCanvas) {
    struct Case {
        vl::LabType type;
        std::size_t slots;
        const char* itemRatioString;
        bool allowItemRatio, allowPaper, thumbDemoPhotos;
        std::vector<double> liveRatios, thumbRatios;
    };
    const Case cases[] = {
        {31, 4, "1:1", true, true, false, {2, 1, 1, 1}, {2, 1, 1, 1}},
        {32, 5, "1:1", true, true, false, {1, 1, 1, 1, 1}, {2, 1, 1, 1, 1}},   // 2:1 on top only in the thumbnail
        {33, 5, "Auto", false, false, false,
         {k43, k43, 1, double(1.0f / 3.0f), double(5.0f / 6.0f)}, {}},
        {77, 5, "4:3", true, false, true, {2 * k43 + 0.01, k43, k43, k43, k43}, {2 * k43 + 0.01, k43, k43, k43, k43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        ASSERT_TRUE(thumb && live);
        EXPECT_TRUE(thumb->thumb());
        EXPECT_FALSE(thumb->isUserInteractionEnabled());   // a thumbnail takes no touches
        EXPECT_TRUE(live->isUserInteractionEnabled());
        EXPECT_EQ(thumb->nodeArray.size(), c.slots);
        ASSERT_EQ(live->nodeArray.size(), c.slots);
        EXPECT_EQ(live->settings().maxNodeCount, std::int64_t(c.slots));
        EXPECT_EQ(live->settings().canvasRatioString, "Auto");
        EXPECT_EQ(live->settings().canvasRatio, -1);
        EXPECT_TRUE(live->settings().allowCanvasRatio && live->settings().autoCanvasRatio);
        EXPECT_EQ(live->settings().itemRatioString, c.itemRatioString);
        EXPECT_EQ(live->settings().allowItemRatio, c.allowItemRatio);
        EXPECT_EQ(live->settings().allowPaper, c.allowPaper);
        for (std::size_t i = 0; i < c.slots; ++i) {
            EXPECT_EQ(live->nodeArray[i]->targetRatio, c.liveRatios[i]) << i;
            if (!c.thumbRatios.empty()) {
                EXPECT_EQ(thumb->nodeArray[i]->targetRatio, c.thumbRatios[i]) << i;
            }
            EXPECT_EQ(thumb->nodeArray[i]->image() != nullptr, c.thumbDemoPhotos) << i;
            EXPECT_TRUE(live->nodeArray[i]->emptyNode()) << i;
        }
        std::set<std::int64_t> ids;
        for (const auto& node : live->nodeArray) ids.insert(node->nid);
        EXPECT_EQ(ids.size(), live->nodeArray.size());   // every slot has its own id
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(c.type));
    }
}

TEST_F(LayoutCollages, PaddingWeightsShareTheSlack) {
    struct Case { double padding; double weight; };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{1.99, 1}, Case{2, 2}, Case{30, 30}}) {
        EXPECT_EQ(vl::paddingWeight(c.padding), c.weight) << c.padding;
    }
}

TEST_F(LayoutCollages, WideOverRowFitsByThePaddingWeights) {
    // 31 at its natural 390 x 325: a 390 x 195 top photo over three 130-point squares.
    auto natural = editable(31, {390, 325});
    ASSERT_EQ(natural->frameArray.size(), 4u);
    expectRect(natural->frameArray[0], {0, 0, 390, 195});
    for (int j = 1; j <= 3; ++j) expectRect(natural->frameArray[std::size_t(j)], {130.0 * (j - 1), 195, 130, 130});

    struct Case { vl::LabType type; gfx::Size canvas; double pl, pr, pt, pb; gfx::Rect top; };
    const Case cases[] = {
        // Wider than natural: full height, the width slack split by the left and right weights.
        {31, {600, 325}, 0, 0, 0, 0, {105, 0, 390, 195}},
        {31, {600, 325}, 1, 0, 0, 0, {105, 0, 390, 195}},        // 0 and 1 weigh alike
        {31, {600, 327}, 10, 30, 1, 1, {52.5, 1, 390, 195}},     // a quarter goes left
        // Taller than natural: full width, placed by the top and bottom weights.
        {31, {390, 525}, 0, 0, 0, 0, {0, 100, 390, 195}},
        {31, {390, 525}, 0, 0, 10, 30, {0, 50, 390, 195}},
        // 32 in the editor: a square on top of four squares a quarter as wide.
        {32, {400, 500}, 0, 0, 0, 0, {0, 0, 400, 400}},
        {32, {400, 300}, 0, 0, 0, 0, {80, 0, 240, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.canvas.width) + "x" + std::to_string(c.canvas.height));
        auto lab = editable(c.type, c.canvas, c.pl, c.pr, c.pt, c.pb);
        expectRect(lab->frameArray[0], c.top);
        // The row sits edge to edge right under the top photo and spans its width.
        const gfx::Rect& top = lab->frameArray[0];
        double x = top.x();
        for (std::size_t j = 1; j < lab->frameArray.size(); ++j) {
            const gfx::Rect& f = lab->frameArray[j];
            EXPECT_NEAR(f.x(), x, 1e-9) << j;
            EXPECT_NEAR(f.y(), top.maxY(), 1e-9) << j;
            x = f.maxX();
        }
        EXPECT_NEAR(x, top.maxX(), 1e-9);
    }
}

TEST_F(LayoutCollages, ItemRatioRetargetsEverySlot) {
    // 31 and 32 lose the top photo's own shape; 77's top photo follows as 2 x ratio + 0.01.
    struct Case { vl::LabType type; double ratio; double top; double row; };
    const Case cases[] = {{31, 0.75, 0.75, 0.75}, {32, 1.5, 1.5, 1.5}, {77, 1.0, 2.01, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = editable(c.type, {390, 400});
        lab->setItemRatio(c.ratio);
        lab->setupViews();
        EXPECT_DOUBLE_EQ(lab->nodeArray[0]->targetRatio, c.top);
        for (std::size_t i = 1; i < lab->nodeArray.size(); ++i) EXPECT_DOUBLE_EQ(lab->nodeArray[i]->targetRatio, c.row) << i;
        EXPECT_NEAR(lab->frameArray[1].width() / lab->frameArray[1].height(), c.row, 1e-9);
    }
}

TEST_F(LayoutCollages, FiveCollageBandsAndItsShortBottomMargin) {
    // The editor's Auto canvas at 390: L = 286, the bands 6/7 L high; the block starts at the top
    // padding and ends one spacing above the bottom padding (40 points of margin, not 48).
    const double c = (390 - 104) * 6.0 / 7.0, H = 2 * c + 104;
    auto lab = editable(33, {390, H});
    ASSERT_EQ(lab->frameArray.size(), 5u);
    const double L = 286, u = L / 14, s = 8;
    expectRect(lab->frameArray[0], {48, 48, 8 * u, 6 * u});
    expectRect(lab->frameArray[1], {48, 48 + 6 * u + s, 8 * u, 6 * u});
    expectRect(lab->frameArray[2], {48 + 8 * u + s, 48, 6 * u, 12 * u + s});
    expectRect(lab->frameArray[3], {48, 48 + 12 * u + 2 * s, 4 * u, 12 * u});
    expectRect(lab->frameArray[4], {48 + 4 * u + s, 48 + 12 * u + 2 * s, 10 * u, 12 * u});
    EXPECT_NEAR(lab->frameArray[2].maxX(), 390 - 48, 1e-9);
    EXPECT_NEAR(H - lab->frameArray[4].maxY(), 40, 1e-9);

    // A shorter canvas: the block takes the height between the top paddings and is centred.
    auto squat = editable(33, {390, 400});
    const double L2 = (400 - 8 - 96) * 0.5 * 7 / 6;
    EXPECT_NEAR(squat->frameArray[0].y(), 48, 1e-9);
    EXPECT_NEAR(squat->frameArray[0].x(), (390 - (L2 + 8)) * 0.5, 1e-9);
    EXPECT_NEAR(squat->frameArray[4].maxX() - squat->frameArray[0].x(), L2 + 8, 1e-9);
    // A taller one: centred vertically at the padded width.
    auto tall = editable(33, {390, H + 100});
    EXPECT_NEAR(tall->frameArray[0].y(), 48 + 50, 1e-9);
    EXPECT_NEAR(tall->frameArray[0].x(), 48, 1e-9);
}

TEST_F(LayoutCollages, SandwichBands) {
    // Natural size at 390 (spacing 4): the top photo spans both columns and the spacing, one band
    // high; slots 1 and 2 form the middle band, 3 and 4 the bottom one.
    const double o = 193, r = o / k43, H = 3 * r + 8;
    auto lab = editable(77, {390, H});
    ASSERT_EQ(lab->frameArray.size(), 5u);
    expectRect(lab->frameArray[0], {0, 0, 390, r});
    expectRect(lab->frameArray[1], {0, r + 4, o, r});
    expectRect(lab->frameArray[2], {197, r + 4, o, r});
    expectRect(lab->frameArray[3], {0, 2 * (r + 4), o, r});
    expectRect(lab->frameArray[4], {197, 2 * (r + 4), o, r});
    // Too short a canvas: three bands fill the height, centred across.
    auto squat = editable(77, {390, 308});
    const double r2 = 100, o2 = k43 * 100;
    expectRect(squat->frameArray[0], {(390 - 2 * o2 - 4) * 0.5, 0, 2 * o2 + 4, r2});
    expectRect(squat->frameArray[4], {(390 - 2 * o2 - 4) * 0.5 + o2 + 4, 208, o2, r2});
    // Its setupViews frames the slots; the photos are bound by reloadDataAtIndex.
    EXPECT_EQ(squat->itemViewArray[0]->node(), nullptr);
    squat->reloadDataAtIndex(-1);
    EXPECT_EQ(squat->itemViewArray[3]->node(), squat->nodeArray[3]);
}

TEST_F(LayoutCollages, EditorSizesTheCanvasByItsRule) {
    struct Case {
        vl::LabType type;
        double minWidth, maxHeight;
        const char* ratioString;
        double canvasRatio;
        bool paper;
        gfx::Size expected;
        double slot2Ratio;   // 33's tall slot after sizing; 0: not checked
    };
    const double c390 = (390 - 104) * 6.0 / 7.0;
    const Case cases[] = {
        {31, 390, 700, "Auto", -1, false, {390, 325}, 0},
        {31, 390, 300, "Auto", -1, false, {360, 300}, 0},
        {31, 390, 700, "3:4", 0.75, false, {390, 520}, 0},
        {31, 390, 700, "Wallpaper", 390.0 / 700, true, {390, 700}, 0},   // the paper canvas takes the ratio rule
        {32, 400, 800, "Auto", -1, false, {400, 500}, 0},
        {32, 400, 450, "Auto", -1, false, {360, 450}, 0},
        {33, 390, 800, "Auto", -1, false, {390, 2 * c390 + 104}, (c390 - 8) / c390 * 0.5},
        {33, 390, 500, "Auto", -1, false, {198 * 7.0 / 6 + 104, 500}, (198.0 - 8) / 198 * 0.5},
        {77, 390, 800, "Auto", -1, false, {390, 3 * 193 / k43 + 8}, 0},
        {77, 390, 308, "Auto", -1, false, {2 * k43 * 100 + 4, 308}, 0},
        {77, 390, 800, "1:1", 1, false, {390, 390}, 0},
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
        ASSERT_TRUE(view);
        view->editSettings([&](vl::LabSettings& s) {
            s.canvasRatioString = c.ratioString;
            s.canvasRatio = c.canvasRatio;
            s.isPaper = c.paper;
        });
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.expected.width, 1e-6);
        EXPECT_NEAR(size.height, c.expected.height, 1e-6);
        if (c.slot2Ratio > 0) {
            EXPECT_DOUBLE_EQ(view->nodeArray[2]->targetRatio, c.slot2Ratio);
            // Sized again alike, the slot keeps the user's framing (its ratio is set only when it changes).
            view->nodeArray[2]->xRatio = -0.1;
            setup->size(*view, context);
            EXPECT_DOUBLE_EQ(view->nodeArray[2]->xRatio, -0.1);
        }
    }
}

TEST_F(LayoutCollages, CatalogueRowsSizeTheThumbnails) {
    // The phone catalogue at 390: item box 175, F = 155, G = 165.
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    ASSERT_DOUBLE_EQ(box.F(), 155);
    struct Case { vl::LabType type; gfx::Size frame; };
    const double k77 = 3 * (153.0 / 2 / k43) + 4;
    const Case cases[] = {
        {31, {155, 2.5 * 155 / 3}},
        {32, {155, 3 * 155.0 / 4}},
        {33, {40 + 7 * 60.5 / 6 + 4, 165}},               // capped: k = (G - s - 2u) / 2
        {77, {2 * ((165.0 - 4) / 3) * k43 + 2, 165}},     // h(F) = k77 > G
    };
    EXPECT_GT(k77, 165);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        ASSERT_TRUE(thumb);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(c.type, *thumb, box);
        const gfx::Size expected = c.frame;
        EXPECT_NEAR(frame.width(), expected.width, 1e-6);
        EXPECT_NEAR(frame.height(), expected.height, 1e-6);
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(thumb);
        ASSERT_TRUE(lab);
        // The thumbnail's own layout fills the frame it was given, to the side it is bound by.
        double maxX = 0, maxY = 0;
        for (const gfx::Rect& f : lab->frameArray) {
            maxX = std::max(maxX, f.maxX());
            maxY = std::max(maxY, f.maxY());
        }
        EXPECT_LE(maxX, frame.width() + 1e-6);
        EXPECT_LE(maxY, frame.height() + 1e-6);
    }
    // 33's tall slot takes ((k - s) / k) / 2 of the frame.
    auto five = vl::LabRegistry::shared().makeThumb(33);
    vl::LabThumbLayout::shared().layoutThumb(33, *five, box);
    EXPECT_DOUBLE_EQ(five->nodeArray[2]->targetRatio, (60.5 - 4) / 60.5 * 0.5);
}

TEST_F(LayoutCollages, SlotTapsSelectAndASecondTapEnds) {
    for (vl::LabType type : {31, 32, 33, 77}) {
        SCOPED_TRACE(type);
        auto lab = editable(type, {390, 500});
        lab->reloadDataAtIndex(-1);
        std::vector<vl::LabNodePtr> reported;
        lab->selectBlock = [&](const vl::LabNodePtr& node) { reported.push_back(node); };
        lab->slotTapped(lab->itemViewArray[2].get());
        EXPECT_EQ(lab->editingIndex(), 2);
        for (std::size_t i = 0; i < lab->itemViewArray.size(); ++i)
            EXPECT_DOUBLE_EQ(lab->itemViewArray[i]->alpha(), i == 2 ? 1.0 : 0.3) << i;
        lab->slotTapped(lab->itemViewArray[2].get());
        EXPECT_EQ(lab->editingIndex(), -1);
        for (const auto& view : lab->itemViewArray) EXPECT_DOUBLE_EQ(view->alpha(), 1.0);
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_EQ(reported[0], lab->nodeArray[2]);
    }
}

}  // namespace
