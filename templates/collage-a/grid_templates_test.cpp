// The six shift (48), the photo strip with its caption (103), four photos with a tall slot (99), the
// offset rows (51), the pyramid strip (44) and the diamonds (67): both instances from the registry,
// their geometry on the canvases that matter, the catalogue rows and the editor's sizing.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"
#include "templates/collage-a/arranged_collage_view.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/fish_diamond_view.h"
#include "templates/collage-a/four_gun_lab_view.h"
#include "templates/collage-a/life_four_lab_view.h"
#include "templates/collage-a/pyramid_grid_view.h"
#include "templates/collage-a/six_shift_collage_view.h"
#include "toolkit/text_node.h"

namespace {

void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

gfx::Point centre(const gfx::Rect& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }

// Counts the captions a set-up hands to the editor.
class CaptionHost : public vl::LabEditorHost {
public:
    std::vector<std::shared_ptr<vl::TextNode>> captions;
    void addCaption(const std::shared_ptr<vl::TextNode>& node) override { captions.push_back(node); }
};

class GridTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
    template <class T>
    static std::shared_ptr<T> editable(vl::LabType type, gfx::Size size, const std::string& ratioString = {},
                                       double canvasRatio = 0) {
        auto lab = std::dynamic_pointer_cast<T>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab) << type;
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        if (!ratioString.empty())
            lab->editSettings([&](vl::LabSettings& s) {
                s.canvasRatioString = ratioString;
                if (canvasRatio > 0) s.canvasRatio = canvasRatio;
            });
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
    // The editor's canvas for the type: one set-up, or a second one after `edit`.
    static vl::LabBaseViewPtr prepared(vl::LabInstances& instances, vl::LabType type, double width, double maxHeight) {
        vl::LabSetupContext context;
        context.labType = type;
        context.minWidth = context.viewWidth = width;
        context.maxContainerHeight = maxHeight;
        return instances.prepare(context);
    }
};

TEST_F(GridTemplates, RegistryMakesThumbnailAndEditableCanvas) {
    struct Case {
        vl::LabType type;
        std::size_t slots;
        std::int64_t maxNodeCount;
        const char* canvasRatioString;   // nullptr: the base's
        const char* itemRatioString;
        bool thumbDemoPhotos;
        bool allowItemRatio;
        bool allowCanvasRatio;
    };
    const Case cases[] = {
        {48, 6, 1, nullptr, "9:16", true, false, false},   // the picker counts the slots
        {103, 4, 4, "Auto", "1:1", false, true, false},
        {99, 4, 4, "Auto", "1:1", false, false, true},
        {51, 11, 11, nullptr, "1:1", true, true, false},
        {44, 9, 9, nullptr, "1:1", true, true, false},
        {67, 7, 7, "2:1", "Auto", false, false, true},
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
        EXPECT_EQ(live->nodeArray.size(), c.slots);
        EXPECT_EQ(live->settings().maxNodeCount, c.maxNodeCount);
        if (c.canvasRatioString) {
            EXPECT_EQ(live->settings().canvasRatioString, c.canvasRatioString);
        }
        EXPECT_EQ(live->settings().itemRatioString, c.itemRatioString);
        EXPECT_EQ(live->settings().allowItemRatio, c.allowItemRatio);
        EXPECT_EQ(live->settings().allowCanvasRatio, c.allowCanvasRatio);
        for (std::size_t i = 0; i < thumb->nodeArray.size(); ++i) {
            EXPECT_EQ(thumb->nodeArray[i]->image() != nullptr, c.thumbDemoPhotos) << i;
        }
        std::set<std::int64_t> ids;
        for (const auto& node : live->nodeArray) {
            EXPECT_TRUE(node->emptyNode());
            ids.insert(node->nid);
        }
        EXPECT_EQ(ids.size(), live->nodeArray.size());
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(c.type));
    }
}

TEST_F(GridTemplates, SixShiftColumnsAndTheirShadows) {
    auto lab = editable<vl::SixShiftCollageView>(48, {400, 300});
    ASSERT_EQ(lab->frameArray.size(), 6u);
    // h = 180 (0.6 in single precision), w = 101.25, g = 15.
    const double h = 300 * double(0.6f), w = h * 9 / 16;
    const double ys[] = {-double(0.1f) * h, double(0.9f) * h + 15, double(0.2f) * h, double(1.2f) * h + 15,
                         300 - double(1.2f) * h, 300 - double(1.2f) * h - 15 - h};
    const double xs[] = {149.375, 149.375, 33.125, 33.125, 265.625, 265.625};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expectRect(lab->frameArray[i], {xs[i], ys[i], w, h}, 1e-4);
        expectRect(lab->shadowViewArray[i]->frame(), lab->frameArray[i], 1e-9);
        // The slot view fills its tile.
        expectRect(lab->itemViewArray[i]->frame(), {0, 0, w, h}, 1e-9);
        EXPECT_EQ(lab->itemViewArray[i]->superview(), lab->shadowViewArray[i].get());
        EXPECT_EQ(lab->shadowViewArray[i]->layer()->shadowOffset(), (gfx::Size{3, 3}));
        EXPECT_EQ(lab->shadowViewArray[i]->layer()->shadowRadius(), 8);
    }
    EXPECT_EQ(lab->itemCorner(), 8);
    EXPECT_TRUE(lab->clipsToBounds());   // the overhanging tiles are cut at the edges

    auto thumb = std::dynamic_pointer_cast<vl::SixShiftCollageView>(vl::LabRegistry::shared().makeThumb(48));
    thumb->setFrame({0, 0, 400, 300});
    thumb->setupViews();
    EXPECT_NEAR(thumb->frameArray[2].x(), (400 - w) / 2 - 8 - w, 1e-9);   // gap 8
    EXPECT_EQ(thumb->shadowViewArray[0]->layer()->shadowOffset(), (gfx::Size{1, 1}));
    EXPECT_EQ(thumb->shadowViewArray[0]->layer()->shadowRadius(), 3);
    EXPECT_EQ(thumb->itemCorner(), 3);
}

TEST_F(GridTemplates, PhotoStripStylesAndItsCaption) {
    // Style 0 on 390 points: four 350-point squares stacked 3 apart from the top padding.
    auto lab = editable<vl::LifeFourLabView>(103, {390, 1509});
    for (std::size_t i = 0; i < 4; ++i) expectRect(lab->frameArray[i], {20, 20 + 353.0 * double(i), 350, 350});
    // Style 2 at 4:3: two by two; style 1: a row; any other style: one column.
    struct Case { std::int64_t style; double ratio; gfx::Rect slot3; };
    const Case cases[] = {
        {2, 4.0 / 3.0, {20 + 173.5 + 3, 20 + 173.5 * 0.75 + 3, 173.5, 173.5 * 0.75}},
        {1, 1, {20 + 3 * (341 / 4.0 + 3), 20, 341 / 4.0, 341 / 4.0}},
        {7, 1, {20, 20 + 3 * 353.0, 350, 350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        lab->setStyle(c.style);
        lab->setItemRatio(c.ratio);
        lab->setupViews();
        expectRect(lab->frameArray[3], c.slot3);
        EXPECT_NEAR(lab->nodeArray[3]->targetRatio, c.ratio, 1e-12);
    }

    // The thumbnail's caption: the year, centred in the bottom margin, within one cell.
    auto thumb = std::dynamic_pointer_cast<vl::LifeFourLabView>(vl::LabRegistry::shared().makeThumb(103));
    ASSERT_TRUE(thumb->titleLabel && thumb->textNode);
    EXPECT_EQ(thumb->titleLabel->attributedText().string(), vl::LifeFourLabView::yearCaption());
    EXPECT_EQ(vl::LifeFourLabView::yearCaption().size(), 4u);
    EXPECT_EQ(thumb->textNode->fontSize, 12);
    thumb->setFrame({0, 0, 45.5, 175});
    thumb->setupViews();
    EXPECT_NEAR(thumb->titleLabel->center().x, 45.5 / 2, 1e-9);
    EXPECT_NEAR(thumb->titleLabel->center().y, 175 - 12.5, 1e-9);
    const double w = thumb->textNode->bounds.width();
    EXPECT_NEAR(thumb->titleLabel->transform().a, w > 35.5 ? 35.5 / w : 1, 1e-9);
    // A long caption shrinks to one cell width.
    thumb->textNode->wording = "A caption much longer than the strip is wide";
    thumb->textNode->setupBounds();
    thumb->setupViews();
    EXPECT_NEAR(thumb->titleLabel->transform().a * thumb->textNode->bounds.width(), 35.5, 1e-6);

    // The editor's caption comes once, at 18 points in the middle of the bottom margin.
    vl::LabInstances instances;
    auto host = std::make_shared<CaptionHost>();
    for (int call = 0; call < 2; ++call) {
        auto canvas = prepared(instances, 103, 390, 2000);
        ASSERT_TRUE(canvas);
        vl::LabInstances::wire(*instances.entryFor(103), host);
        if (call == 0) std::dynamic_pointer_cast<vl::LifeFourLabView>(canvas)->setStyle(2);
    }
    ASSERT_EQ(host->captions.size(), 1u);
    const auto& caption = *host->captions.front();
    EXPECT_EQ(caption.fontSize, 18);
    EXPECT_EQ(caption.wording.value_or(""), vl::LifeFourLabView::yearCaption());
    EXPECT_NEAR(caption.ratioCenter.x, 0.5, 1e-9);
    EXPECT_NEAR(caption.ratioCenter.y, (1509 - 40) / 1509.0, 1e-9);
}

TEST_F(GridTemplates, TallSlotArrangements) {
    // "Auto" (s = paddings = 6) on 390 x 260, the editor's natural size: the layout starts at the
    // top-left padding; the two-row column ends s / 3 above the tall slot.
    auto lab = editable<vl::FourGunLabView>(99, {390, 260});
    expectRect(lab->frameArray[0], {6, 6, 186, 120});
    expectRect(lab->frameArray[1], {6, 132, 90, 120});
    expectRect(lab->frameArray[2], {102, 132, 90, 120});
    expectRect(lab->frameArray[3], {198, 6, 186, 248});
    // Every arrangement on a wide 16:9 canvas (height bound, leftover width split by the side
    // paddings) and on a square one (width bound, leftover height split top : bottom).
    struct Case { std::int64_t style; gfx::Size canvas; std::size_t tall, wide; gfx::Point tallOrigin; };
    const double H169 = 390 / (16.0 / 9.0), Hb = H169 - 12, L = Hb * 0.75;
    const Case cases[] = {
        {0, {390, H169}, 0, 1, {(390 - 2 * L - 6) / 2, 6}},
        {1, {390, H169}, 3, 0, {(390 - 2 * L - 6) / 2 + L + 6, 6}},
        {2, {390, 390}, 0, 3, {6, (390 - 248) / 2.0}},
        {3, {390, 390}, 3, 2, {198, (390 - 248) / 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        lab->switchStyle(c.style);
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        const gfx::Rect& tall = lab->frameArray[c.tall];
        EXPECT_NEAR(tall.x(), c.tallOrigin.x, 1e-9);
        EXPECT_NEAR(tall.y(), c.tallOrigin.y, 1e-9);
        EXPECT_NEAR(tall.width() / tall.height(), 0.75, 1e-12);
        EXPECT_NEAR(lab->frameArray[c.wide].width(), tall.width(), 1e-9);   // the wide photo spans the column
        EXPECT_NEAR(lab->nodeArray[c.wide]->targetRatio, double(16.0f / 9.0f), 1e-12);
        for (const gfx::Rect& r : lab->frameArray) {
            EXPECT_GE(r.minY(), tall.minY() - 1e-9);
            EXPECT_LE(r.maxY(), tall.maxY() + 1e-9);
        }
    }
    // A style outside 0 to 3 keeps the ratios and the frames.
    const std::vector<gfx::Rect> before = lab->frameArray;
    const std::vector<double> ratios = lab->ratioArray();
    lab->setStyle(4);
    lab->setupViews();
    EXPECT_EQ(lab->ratioArray(), ratios);
    for (std::size_t i = 0; i < 4; ++i) expectRect(lab->frameArray[i], before[i]);
}

TEST_F(GridTemplates, TallSlotSetUpCropsEverySlotToItsFrame) {
    struct Case { const char* ratioString; double ratio; gfx::Size size; };
    const Case cases[] = {{"", 0, {390, 260}}, {"16:9", 16.0 / 9.0, {390, 390 / (16.0 / 9.0)}}, {"1:1", 1, {390, 390}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratioString);
        vl::LabInstances instances;
        auto lab = std::dynamic_pointer_cast<vl::FourGunLabView>(prepared(instances, 99, 390, 1000));
        if (c.ratio > 0) {
            lab->editSettings([&](vl::LabSettings& s) {
                s.canvasRatio = c.ratio;
                s.canvasRatioString = c.ratioString;
            });
            prepared(instances, 99, 390, 1000);
        }
        EXPECT_NEAR(lab->frame().width(), c.size.width, 1e-9);
        EXPECT_NEAR(lab->frame().height(), c.size.height, 1e-9);
        // No photo is stretched: each crop has its frame's shape.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(lab->nodeArray[i]->targetRatio, lab->frameArray[i].width() / lab->frameArray[i].height(), 1e-9) << i;
    }
    // Capped by the height: two columns of the tall slot's width around the spacing.
    vl::LabInstances instances;
    auto capped = prepared(instances, 99, 390, 200);
    EXPECT_NEAR(capped->frame().width(), 2 * (188 * 0.75) + 6 + 12, 1e-9);
    EXPECT_NEAR(capped->frame().height(), 200, 1e-9);
}

TEST_F(GridTemplates, OffsetRowsBothWays) {
    // Ratio 1:1, s = 8 on the editor's square: c = (390 - 32) / 3, offset rows start (s - c) / 2.
    auto lab = editable<vl::ArrangedCollageView>(51, {390, 390});
    const double c = (390 - 32) / 3.0, xo = (8 - c) / 2;
    struct Case { bool centred; std::size_t slot; gfx::Point origin; };
    const Case cases[] = {
        {true, 0, {xo, 8}},   {true, 3, {xo + 3 * (c + 8), 8}}, {true, 4, {8, c + 16}},
        {true, 6, {8 + 2 * (c + 8), c + 16}}, {true, 7, {xo, 2 * c + 24}}, {true, 10, {xo + 3 * (c + 8), 2 * c + 24}},
        {false, 0, {8, 8}},   {false, 3, {xo, c + 16}},         {false, 6, {xo + 3 * (c + 8), c + 16}},
        {false, 7, {8, 2 * c + 24}}, {false, 10, {390, 2 * c + 24}},   // beyond the right edge
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.centred) + " " + std::to_string(k.slot));
        lab->setCenterArranged(k.centred);
        lab->setupViews();
        expectRect(lab->frameArray[k.slot], {k.origin.x, k.origin.y, c, c});
    }
    // A new ratio keeps each slot's photo, re-cropped, and the canvas ratio follows it.
    auto thumb = vl::LabRegistry::shared().makeThumb(51);
    const gfx::ImagePtr first = thumb->nodeArray[0]->image();
    ASSERT_TRUE(first);
    thumb->setItemRatio(4.0 / 3.0);
    EXPECT_EQ(thumb->nodeArray[0]->image(), first);
    EXPECT_NEAR(thumb->nodeArray[10]->targetRatio, 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(thumb->settings().canvasRatio, 4.0 / 3.0, 1e-12);
}

TEST_F(GridTemplates, PyramidLayoutsAndRatios) {
    struct Case { std::int64_t layout; gfx::Size canvas; std::size_t slot; gfx::Rect frame; };
    const Case cases[] = {
        {0, {390, 130}, 2, {65, 0, 65, 130}}, {0, {390, 130}, 3, {130, 0, 65, 65}}, {0, {390, 130}, 8, {325, 0, 65, 130}},
        {1, {200, 600}, 0, {0, 0, 100, 100}}, {1, {200, 600}, 1, {100, 0, 100, 100}},
        {1, {200, 600}, 2, {0, 100, 200, 100}}, {1, {200, 600}, 8, {0, 500, 200, 100}},
    };
    auto lab = editable<vl::PyramidGridView>(44, {390, 130});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layout) + " " + std::to_string(c.slot));
        lab->setLayout(c.layout);
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        expectRect(lab->frameArray[c.slot], c.frame);
    }
    // The double cells' crops follow the layout and the ratio; the pairs keep the item ratio.
    struct Ratio { std::int64_t layout; double itemRatio; double pair, twin; };
    const Ratio ratios[] = {{0, 1, 1, 0.5}, {1, 1, 1, 2}, {0, 4.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0}, {1, 4.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0}};
    for (const Ratio& r : ratios) {
        SCOPED_TRACE(std::to_string(r.layout) + " " + std::to_string(r.itemRatio));
        lab->setLayout(r.layout);
        lab->setItemRatio(r.itemRatio);
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(lab->nodeArray[i]->targetRatio, i % 3 == 2 ? r.twin : r.pair, 1e-12) << i;
    }
    // The same layout again re-crops nothing.
    lab->setItemRatio(1);
    lab->nodeArray[2]->reloadWithTargetRatio(0.7);
    lab->setLayout(1);
    EXPECT_NEAR(lab->nodeArray[2]->targetRatio, 0.7, 1e-12);
}

TEST_F(GridTemplates, DiamondCentresAndMasks) {
    // "Auto" on the editor's 350 x 189 canvas (paddings 20, spacing 6): D = 149, d = 74.5.
    auto lab = editable<vl::FishDiamondView>(67, {350, 189}, "Auto");
    struct Case { std::size_t slot; gfx::Point centre; double side; };
    const Case cases[] = {{0, {175, 94.5}, 149},   {1, {97.5, 54.25}, 74.5},   {2, {97.5, 134.75}, 74.5},
                          {3, {57.25, 94.5}, 74.5}, {4, {252.5, 54.25}, 74.5}, {6, {292.75, 94.5}, 74.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const gfx::Rect& r = lab->frameArray[c.slot];
        EXPECT_NEAR(centre(r).x, c.centre.x, 1e-9);
        EXPECT_NEAR(centre(r).y, c.centre.y, 1e-9);
        EXPECT_NEAR(r.width(), c.side, 1e-9);
        EXPECT_NEAR(r.height(), c.side, 1e-9);
        // The slot view is masked by a diamond of its size.
        auto mask = std::dynamic_pointer_cast<ui::ShapeLayer>(lab->itemViewArray[c.slot]->layer()->mask());
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask, lab->shapeLayerArray[c.slot]);
        expectRect(mask->frame(), {0, 0, c.side, c.side});
        ASSERT_TRUE(mask->path());
        EXPECT_TRUE(mask->path()->contains({c.side / 2, c.side / 2}));
        EXPECT_FALSE(mask->path()->contains({c.side * 0.1, c.side * 0.1}));   // the square's corner
    }
    EXPECT_NEAR(lab->frameArray[1].minY(), 17, 1e-9);   // slot 1's top corner
    EXPECT_NEAR(lab->frameArray[3].minX(), 20, 1e-9);
    EXPECT_NEAR(lab->frameArray[6].maxX(), 330, 1e-9);
    // Spacing 0: slot 1's bottom corner meets the large diamond's left corner.
    lab->editSettings([](vl::LabSettings& s) { s.itemSpacing = 0; });
    lab->setupViews();
    EXPECT_NEAR(centre(lab->frameArray[1]).x, 175 - 155 / 2.0, 1e-9);
    EXPECT_NEAR(lab->frameArray[1].maxY(), 94.5, 1e-9);
    // A chosen ratio holds: the figure is bound by the height as well and stays centred.
    auto wide = editable<vl::FishDiamondView>(67, {350, 175}, "2:1", 2);
    EXPECT_NEAR(wide->frameArray[0].width(), 175 - 40 - 6, 1e-9);
    EXPECT_NEAR(centre(wide->frameArray[0]).x, 175, 1e-9);
    EXPECT_NEAR(centre(wide->frameArray[0]).y, 87.5, 1e-9);
    EXPECT_NEAR(wide->frameArray[1].minY(), 20, 1e-9);   // the figure fits between the paddings
}

TEST_F(GridTemplates, DiamondTapsTakeTheWholeSquareLaterSlotFirst) {
    auto lab = editable<vl::FishDiamondView>(67, {350, 189}, "Auto");
    // Inside slot 1's square but outside its diamond: still slot 1.
    const gfx::Rect r1 = lab->frameArray[1];
    ui::View* hit = lab->hitTest({r1.minX() + 2, r1.minY() + 2}, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == lab->itemViewArray[1].get() || hit->isDescendantOf(lab->itemViewArray[1]));
    // Where slot 0's and slot 1's squares overlap the later slot is on top.
    const gfx::Point both{r1.maxX() - 1, r1.maxY() - 1};
    ASSERT_TRUE(lab->frameArray[0].contains(both));
    hit = lab->hitTest(both, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == lab->itemViewArray[1].get() || hit->isDescendantOf(lab->itemViewArray[1]));
}

TEST_F(GridTemplates, CatalogueRowsSizeTheThumbnails) {
    const vl::LabThumbBox phone = vl::LabThumbBox::make({390, 800}, false, false);   // F = 155, G = 165
    const vl::LabThumbBox search = vl::LabThumbBox::make({390, 600}, false, true);   // W = H = 110
    struct Case { vl::LabType type; const vl::LabThumbBox* box; gfx::Rect frame; };
    const double T = (155 - 9) / 2.0, U = T / 0.75;
    const Case cases[] = {
        {44, &phone, {10, 10, 350, 350 / 3.0}},        // a full row, a third as high
        {44, &search, {10, 80, 90, 30}},               // F = 90: b / 3, under G
        {48, &phone, {10, 175 - 116.25, 155, 116.25}},
        {51, &phone, {10, 20, 155, 155}},
        {67, &phone, {10, 10, 350, 20 + (350 - 26) / 2.0}},
        {67, &search, {10, 58, 90, 52}},               // h(b) = 52, under G
        {99, &phone, {10, 175 - (6 + U), 155, 6 + U}},
        {103, &phone, {(175 - 45.5) / 2, 0, 45.5, 175}},   // capped at H, so it reaches the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(c.type, *thumb, *c.box);
        expectRect(frame, c.frame, 1e-9);
    }
    // Four photos with a tall slot: the wide and the small photos take the column's shapes.
    auto thumb = vl::LabRegistry::shared().makeThumb(99);
    vl::LabThumbLayout::shared().layoutThumb(99, *thumb, phone);
    EXPECT_NEAR(thumb->nodeArray[0]->targetRatio, T / ((U - 3) / 2), 1e-9);
    EXPECT_NEAR(thumb->nodeArray[1]->targetRatio, (T - 3) / 2 / ((U - 3) / 2), 1e-9);
    EXPECT_NEAR(thumb->nodeArray[2]->targetRatio, (T - 3) / 2 / ((U - 3) / 2), 1e-9);
}

TEST_F(GridTemplates, EditorSetUpSizesTheCanvas) {
    struct Case { vl::LabType type; double width, maxHeight; const char* ratioString; double ratio; gfx::Size size; };
    const Case cases[] = {
        // Six shift: the 4:3 canvas, or the height limit.
        {48, 390, 600, "", 0, {390, 390 / double(4.0f / 3.0f)}},
        {48, 390, 200, "", 0, {200 * double(4.0f / 3.0f), 200}},
        // Photo strip, style 0: four cells, three spacings and the paddings.
        {103, 390, 2000, "", 0, {390, 4 * 350 + 9 + 100}},
        {103, 390, 600, "", 0, {(600 - 100 - 9) / 4.0 + 40, 600}},
        // Four photos with a tall slot: around the columns, capped; or the chosen ratio.
        {99, 390, 1000, "", 0, {390, 260}},
        {99, 390, 200, "", 0, {2 * 188 * 0.75 + 18, 200}},
        {99, 390, 1000, "4:3", 4.0 / 3.0, {390, 292.5}},
        // Offset rows: 3 c + 4 s on both sides for 1:1.
        {51, 390, 1000, "", 0, {390, 390}},
        {51, 390, 300, "", 0, {300, 300}},
        // Pyramid, layout 0: the editor view's width and two cells.
        {44, 390, 600, "", 0, {390, 130}},
        // Diamonds: a chosen ratio (2:1 at first) holds; "Auto" from the width.
        {67, 350, 600, "", 0, {350, 175}},
        {67, 350, 600, "Auto", -1, {350, 189}},
        {67, 350, 150, "Auto", -1, {40 + 2 * 110 + 12, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.ratioString + " " + std::to_string(c.maxHeight));
        vl::LabInstances instances;
        auto lab = prepared(instances, c.type, c.width, c.maxHeight);
        ASSERT_TRUE(lab);
        if (c.ratio != 0) {
            lab->editSettings([&](vl::LabSettings& s) {
                s.canvasRatio = c.ratio;
                s.canvasRatioString = c.ratioString;
            });
            lab = prepared(instances, c.type, c.width, c.maxHeight);
        }
        EXPECT_NEAR(lab->frame().width(), c.size.width, 1e-6);
        EXPECT_NEAR(lab->frame().height(), c.size.height, 1e-6);
    }
    // The photo strip's other styles, and the pyramid's vertical layout.
    struct Styled { std::int64_t style; double ratio; gfx::Size size; };
    const Styled styles[] = {{1, 1, {390, 341 / 4.0 + 100}}, {2, 4.0 / 3.0, {390, 2 * (347 / 2.0 * 0.75) + 103}}, {5, 1, {390, 390}}};
    for (const Styled& s : styles) {
        SCOPED_TRACE(s.style);
        vl::LabInstances instances;
        auto strip = std::dynamic_pointer_cast<vl::LifeFourLabView>(prepared(instances, 103, 390, 2000));
        strip->setStyle(s.style);
        strip->setItemRatio(s.ratio);
        prepared(instances, 103, 390, 2000);
        EXPECT_NEAR(strip->frame().width(), s.size.width, 1e-6);
        EXPECT_NEAR(strip->frame().height(), s.size.height, 1e-6);
    }
    vl::LabInstances instances;
    auto pyramid = std::dynamic_pointer_cast<vl::PyramidGridView>(prepared(instances, 44, 390, 600));
    pyramid->setLayout(1);
    prepared(instances, 44, 390, 600);
    EXPECT_NEAR(pyramid->frame().width(), 200, 1e-9);
    EXPECT_NEAR(pyramid->frame().height(), 600, 1e-9);
}

}  // namespace
