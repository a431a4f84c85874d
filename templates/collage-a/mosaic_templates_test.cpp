// The lean collage (36), tangram and bevel grids (39, 40), heart mosaic (45), four cards (56) and
// odd stagger (65, 66): both instances from the registry, their geometry, the editor's sizing and
// the interactions that change their slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/random.h"
#include "platform/gfx/image.h"
#include "platform/ui/make.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/four_cards_view.h"
#include "templates/collage-a/lean_collage_view.h"
#include "templates/collage-a/love_collage_view.h"
#include "templates/collage-a/odd_seven_view.h"
#include "templates/collage-a/tangram_grid_view.h"

namespace {

void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

class MosaicTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test although the registry is a shared object, so registration
        // has to bear being repeated within one process.
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
    // T must be the class registered for the type: otherwise the cast gives null, which is
    // recorded as a failure and returned. EXPECT is used because gtest's ASSERT macros return
    // without a value and cannot stand in a function that returns one.
    template <class T>
    static std::shared_ptr<T> editable(vl::LabType type, gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<T>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab) << type;
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        // The frame comes before setupViews because the slot frames are worked out from the canvas
        // size at that moment.
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(MosaicTemplates, RegistryMakesThumbnailAndEditableCanvas) {
    // The two types that allow adding, 37 and 40, start empty in the editor while their thumbnails
    // show 5 and 25 slots. maxNodeCount is not the slot count either: type 56 has four slots and a
    // maximum of 1.
    struct Case {
        vl::LabType type;
        std::size_t thumbSlots, editableSlots;
        std::int64_t maxNodeCount;
        const char* itemRatioString;   // nullptr: not the template's own
        bool thumbDemoPhotos;
        bool allowAdd;
    };
    const Case cases[] = {
        {36, 7, 7, 7, "9:16", false, false},
        {37, 5, 0, 9, "3:4", true, true},
        {39, 9, 9, 9, nullptr, true, false},
        {40, 25, 0, 30, "Auto", false, true},
        {45, 45, 45, 45, "1:1", false, false},
        {56, 4, 4, 1, nullptr, false, false},
        {61, 52, 52, 52, "1:1", false, false},
        {65, 5, 5, 5, "Auto", true, false},
        {66, 7, 7, 7, "Auto", true, false},
        {81, 5, 5, 5, "1:1", true, false},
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
        EXPECT_EQ(thumb->nodeArray.size(), c.thumbSlots);
        EXPECT_EQ(live->nodeArray.size(), c.editableSlots);
        EXPECT_EQ(live->settings().maxNodeCount, c.maxNodeCount);
        if (c.itemRatioString) {
            EXPECT_EQ(live->settings().itemRatioString, c.itemRatioString);
        }
        EXPECT_EQ(live->settings().allowAdd, c.allowAdd);
        for (const auto& node : thumb->nodeArray) EXPECT_EQ(node->image() != nullptr, c.thumbDemoPhotos);
        for (const auto& node : live->nodeArray) EXPECT_TRUE(node->emptyNode());
        std::set<std::int64_t> ids;
        for (const auto& node : live->nodeArray) ids.insert(node->nid);
        EXPECT_EQ(ids.size(), live->nodeArray.size());   // every slot has its own id
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(c.type));
    }
    // The bevel thumbnail: 25 empty slot views with a white border on a white canvas.
    auto bevel = std::dynamic_pointer_cast<vl::TangramGridView>(vl::LabRegistry::shared().makeThumb(40));
    ASSERT_TRUE(bevel);
    EXPECT_EQ(bevel->itemViewArray.size(), 25u);
    bevel->setFrame({0, 0, 150, 200});
    bevel->setupViews();
    for (const auto& view : bevel->itemViewArray) EXPECT_TRUE(view->showBorder());
    EXPECT_EQ(bevel->settings().canvasColorArray.front(), gfx::Color::displayP3(1, 1, 1, 1));
}

TEST_F(MosaicTemplates, CatalogueRowsSizeTheThumbnails) {
    // Phone catalogue 390 wide: W = H = 175, F = 155, G = 165.
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 800}, false, false);
    struct Case { vl::LabType type; gfx::Size size; };
    // Type 39: 147 is left after the gaps, so a column is 49 wide, and 37/12 is 4/3 + 1 + 3/4, the
    // heights of its three cells per unit of width: 151.08 + 10 = 161.08. Type 40 would be 155 /
    // 0.75 = 206.67 high, over 165, so the height is fixed and the width becomes 123.75. Type 56:
    // 147 / 1.75 + 12 = 96.
    const Case cases[] = {
        {36, {155, 116.25}},                                              // 0.75 F
        {39, {155, (155 - 8) / 3.0 * double(37.0f / 12.0f) + 10}},
        {40, {123.75, 165}},                                              // F / 0.75 > G: 0.75 G
        {45, {155, (155 - 10) / 11.0 * 10 + 10}},
        {56, {(165 - 12 - 6) / 1.75 + 12, 165}},                          // p = 6, s = 3, capped
        {65, {155, 155}},
        {66, {155, 155}},
        {37, {350, 175}},                                                 // full row, half as high
        {61, {350, 7 * 350 / 26.0}},                                      // four digits: 26 cells across
        {81, {350, 40 + 330 / 3.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(c.type, *thumb, box);
        EXPECT_NEAR(frame.width(), c.size.width, 0.01);
        EXPECT_NEAR(frame.height(), c.size.height, 0.01);
    }
    // The number's margin is one cell.
    auto number = vl::LabRegistry::shared().makeThumb(61);
    vl::LabThumbLayout::shared().layoutThumb(61, *number, box);
    EXPECT_EQ(number->settings().paddingLeft, 13);
    // Four cards: the tall card follows the frame: (k - s) / 2k with k = w - 2p.
    auto cards = vl::LabRegistry::shared().makeThumb(56);
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(56, *cards, box);
    const double k = frame.width() - 12;
    EXPECT_NEAR(cards->nodeArray.back()->targetRatio, (k - 3) / (2 * k), 1e-9);
}

TEST_F(MosaicTemplates, HeartCellsFromTheWidth) {
    const auto& cells = vl::LoveCollageView::heartCells();
    ASSERT_EQ(cells.size(), 45u);
    std::vector<int> perRow(10, 0);
    for (long n : cells) {
        // A cell number packs its place in an 11-column grid: n / 11 is the row and n % 11 the
        // column. The heart leaves the outer columns 0 and 10 and the outer rows 0 and 9 empty.
        ++perRow[std::size_t(n / 11)];
        EXPECT_NE(n % 11, 0);
        EXPECT_NE(n % 11, 10);
    }
    EXPECT_EQ(perRow, (std::vector<int>{0, 4, 7, 9, 9, 7, 5, 3, 1, 0}));
    EXPECT_EQ(cells.back(), 93);   // the 45th photo: row 8, column 5

    auto heart = ui::make<vl::LoveCollageView>(gfx::Rect{}, false);
    // Cells are whole units with gaps of 1: trunc((330 - 10) / 11) = 29, so the width is 11 x 29 +
    // 10 = 329 and the height 10 x 29 + 9 = 299. The limit of 10000 is too large to matter.
    EXPECT_EQ(heart->canvasSizeForWidth(330, 10000), (gfx::Size{329, 299}));
    heart->setFrame({0, 0, 329, 299});
    heart->setupViews();
    // The pitch is 29 + 1 = 30, so the first photo at (90, 30) sits in column 3 of row 1, which is
    // cell 14.
    expectRect(heart->itemViewArray[0]->frame(), {90, 30, 29, 29});
    expectRect(heart->itemViewArray[44]->frame(), {5 * 30, 8 * 30, 29, 29});
    EXPECT_EQ(heart->itemViewArray[44]->mtag, 93);

    // 4:3 cells: the canvas gets shorter and the export follows the wide-cell rule.
    heart->setItemRatio(4.0 / 3.0);
    for (const auto& node : heart->nodeArray) EXPECT_NEAR(node->targetRatio, 4.0 / 3.0, 1e-12);
    const gfx::Size wide = heart->canvasSizeForWidth(330, 10000);
    EXPECT_LT(wide.height, 299);
    // Wide cells are measured from the height: after nine gaps a tenth of the rest is the cell
    // height, and the width c follows from it. The factor is double(0.1f) because the widened
    // float differs from 0.1 and could move a truncated result.
    const auto g = vl::LoveCollageView::exportGrid(wide, 1, 4.0 / 3.0, 7680);
    EXPECT_EQ(g.p, std::trunc(7680 / wide.height));
    EXPECT_EQ(g.h, std::trunc((7680 - 9 * g.p) * double(0.1f)));
    EXPECT_EQ(g.c, std::trunc(4.0 / 3.0 * g.h));
    // Square cells are measured from the width: p = trunc(7680 / 329) = 23 and c = trunc((7680 -
    // 230) / 11) = 677, giving 11 x 677 + 230 = 7677 by 10 x 677 + 207 = 6977. Truncation keeps
    // the export within 7680.
    const auto square = vl::LoveCollageView::exportGrid({329, 299}, 1, 1, 7680);
    EXPECT_EQ(square.size(), (gfx::Size{7677, 6977}));
    EXPECT_EQ(square.p, 23);
    EXPECT_EQ(square.c, 677);
}

TEST_F(MosaicTemplates, HeartTapReportsTheNodeWithoutHighlight) {
    auto heart = editable<vl::LoveCollageView>(45, {329, 299});
    heart->reloadDataAtIndex(-1);
    vl::LabNodePtr selected;
    heart->selectBlock = [&selected](const vl::LabNodePtr& node) { selected = node; };
    heart->slotTapped(heart->itemViewArray[3].get());
    EXPECT_EQ(selected, heart->nodeArray[3]);
    EXPECT_EQ(heart->editingIndex(), 3);
    for (const auto& view : heart->itemViewArray) {
        EXPECT_DOUBLE_EQ(view->alpha(), 1.0);
        EXPECT_FALSE(view->highlighted());
    }
}

TEST_F(MosaicTemplates, TangramColumnsUnderASeededDraw) {
    base::seedRandom(7);
    // 305.17 is the height that the sizing gives a canvas 300 wide: trunc(260 / 3) = 86, times
    // 37/12, plus 40. The layout itself uses the unrounded column width d = 86.67.
    auto grid = editable<vl::TangramGridView>(39, {300, 305.17});
    const std::vector<double> first = grid->ratioArray();
    ASSERT_EQ(first.size(), 9u);
    const double d = (300 - 40) / 3.0;
    for (int c = 0; c < 3; ++c) {
        // Slots run row by row, so a column is c, c + 3 and c + 6. The multiset ignores order but
        // keeps repeats: each ratio must occur exactly once per column, wherever it stands. The
        // columns therefore end level, since the sum of the three heights does not depend on the
        // draw.
        std::multiset<double> column{first[std::size_t(c)], first[std::size_t(c + 3)], first[std::size_t(c + 6)]};
        EXPECT_EQ(column, (std::multiset<double>{0.75, 1.0, double(4.0f / 3.0f)})) << "column " << c;
        // Every column ends at 3 x 10 + 267.22.
        EXPECT_NEAR(grid->frameArray[std::size_t(c + 6)].maxY(), 30 + d / 0.75 + d + d / double(4.0f / 3.0f), 1e-9);
        EXPECT_NEAR(grid->frameArray[std::size_t(c + 6)].maxY(), 297.22, 0.01);
        EXPECT_NEAR(grid->frameArray[std::size_t(c)].x(), 10 + c * (d + 10), 1e-9);
    }
    for (std::size_t i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(grid->nodeArray[i]->targetRatio, first[i]);
    // The same seed draws the same order; others usually differ.
    base::seedRandom(7);
    // Equality also depends on the canvas taking its ratios from the first numbers after the seed;
    // a random draw placed ahead of them during construction would break it.
    EXPECT_EQ(vl::TangramGridView::drawColumnRatios(), first);
    int differing = 0;
    for (std::uint64_t seed = 100; seed < 110; ++seed) {
        base::seedRandom(seed);
        differing += vl::TangramGridView::drawColumnRatios() != first ? 1 : 0;
    }
    // Three columns with six possible orders each give 216 arrangements, so a seed may repeat the
    // first one by chance; asking for 5 of 10 leaves room for that.
    EXPECT_GE(differing, 5);
}

TEST_F(MosaicTemplates, BevelColumnsAreStaggeredOnTheTurnedSquare) {
    auto bevel = editable<vl::TangramGridView>(40, {300, 400});
    bevel->allowLoadImage = true;   // as the editor adds: slot views are rebuilt while pictures load
    EXPECT_FALSE(bevel->placeholderView->isHidden());
    for (int i = 0; i < 2; ++i) {
        auto node = vl::LabNode::make();
        // A ratio of -1 leaves the slot with the photo's own ratio: the 300 x 200 pictures added
        // later get slots of 92 by 61.33.
        node->setupWithPhoto(solidPicture(100, 100, {200, 40, 40, 255}), -1);
        bevel->nodeArray.push_back(node);
    }
    bevel->reloadData();
    bevel->setupViews();
    EXPECT_TRUE(bevel->placeholderView->isHidden());
    // Five columns and six gaps of 10 fill the square: (520 - 60) / 5 = 92, the cell width
    // expected below.
    EXPECT_DOUBLE_EQ(bevel->contentWidth(), 520);
    EXPECT_EQ(bevel->row(), 5);
    // A rotated view's frame is its bounding box, so the turn is undone to read the plain square.
    // Its centre, -110 + 260 = 150 and -60 + 260 = 200, is the centre of the 300 x 400 canvas.
    bevel->contentView->setTransform(gfx::AffineTransform::identity());
    expectRect(bevel->contentView->frame(), {-110, -60, 520, 520});
    bevel->setupViews();
    expectRect(bevel->frameArray[0], {10, 10 + 92 * double(1.88f), 92, 92});
    expectRect(bevel->frameArray[1], {112, 10 + 92 * double(0.88f), 92, 92});
    EXPECT_NEAR(bevel->frameArray[0].y(), 182.96, 0.01);
    EXPECT_NEAR(bevel->frameArray[1].y(), 90.96, 0.01);
    // A later line of a column starts one spacing below the one above it.
    for (int i = 0; i < 5; ++i) {
        auto node = vl::LabNode::make();
        node->setupWithPhoto(solidPicture(300, 200, {40, 40, 200, 255}), -1);
        bevel->nodeArray.push_back(node);
    }
    bevel->reloadData();
    bevel->setupViews();
    expectRect(bevel->frameArray[5], {10, bevel->frameArray[0].maxY() + 10, 92, 92 / 1.5});
}

TEST_F(MosaicTemplates, BevelAddsUpToItsCapacityAndDeletesCleanly) {
    auto bevel = editable<vl::TangramGridView>(40, {300, 400});
    bevel->allowLoadImage = true;
    for (int i = 0; i < 30; ++i) {
        // enableAdd is read before the photo goes in, so it must still hold with 29 photos and
        // turn off only at 30, the maxNodeCount of this type.
        EXPECT_TRUE(bevel->settings().enableAdd) << i;
        auto node = vl::LabNode::make();
        node->nid += i;
        node->setupWithPhoto(solidPicture(60, 80 + i, {120, 120, 120, 255}), -1);
        bevel->nodeArray.push_back(node);
        bevel->reloadData();
        bevel->setupViews();
    }
    EXPECT_FALSE(bevel->settings().enableAdd);
    EXPECT_EQ(bevel->itemViewArray.size(), 30u);
    // The item sheet deletes the selected slot; the editor reloads before it rebuilds. Down to
    // the last-but-one photo, one slot view per slot model.
    while (bevel->nodeArray.size() > 1) {
        // Taking the middle slot moves the later ones down by one, so the checks below catch views
        // or frames left over from the longer list or matched to the wrong slot.
        bevel->nodeArray.erase(bevel->nodeArray.begin() + long(bevel->nodeArray.size() / 2));
        bevel->reloadData();
        bevel->setupViews();
        EXPECT_EQ(bevel->itemViewArray.size(), bevel->nodeArray.size());
        EXPECT_EQ(bevel->frameArray.size(), bevel->nodeArray.size());
        for (std::size_t i = 0; i < bevel->itemViewArray.size(); ++i) expectRect(bevel->itemViewArray[i]->frame(), bevel->frameArray[i], 1e-6);
    }
    EXPECT_TRUE(bevel->settings().enableAdd);
    // A ratio chosen after photos were added holds: the content size follows the canvas.
    bevel->setFrame({0, 0, 300, 300});
    bevel->setupViews();
    EXPECT_EQ(bevel->viewSize, (gfx::Size{300, 300}));
    EXPECT_EQ(bevel->prepareWithMinWidth(1000), (gfx::Size{1000, 1000}));
}

TEST_F(MosaicTemplates, OddStaggerRowsAndCropsAfterARatioChoice) {
    struct Case { vl::LabType type; long top, bottom; };
    for (const Case& c : {Case{66, 4, 3}, Case{65, 3, 2}}) {
        SCOPED_TRACE(c.type);
        auto odd = editable<vl::OddStaggerView>(c.type, {300, 300});
        ASSERT_EQ(odd->frameArray.size(), std::size_t(c.top + c.bottom));
        double area = 0;
        for (long i = 0; i < c.top + c.bottom; ++i) {
            const gfx::Rect f = odd->frameArray[std::size_t(i)];
            area += f.width() * f.height();
            if (i < c.top)
                expectRect(f, {300.0 / double(c.top) * double(i), 0, 300.0 / double(c.top), 150});
            else
                expectRect(f, {300.0 / double(c.bottom) * double(i - c.top), 150, 300.0 / double(c.bottom), 150});
            EXPECT_NEAR(odd->nodeArray[std::size_t(i)]->targetRatio, f.width() / f.height(), 1e-12);
            // Empty slots alternate light and dark.
            EXPECT_EQ(odd->itemViewArray[std::size_t(i)]->itemTintColor(),
                      i % 2 == 0 ? gfx::Color::displayP3(0.886, 0.910, 0.918, 1) : gfx::Color::displayP3(0.765, 0.804, 0.812, 1));
        }
        EXPECT_NEAR(area, 300 * 300, 1e-6);   // the cells tile the canvas

        // "16:9" with paddings of 20: the inner area stays 16:9, the crops follow before the resize.
        odd->editSettings([](vl::LabSettings& s) { s.paddingLeft = s.paddingTop = 20; });
        odd->nodeArray[0]->setupWithPhoto(solidPicture(400, 300, {10, 200, 10, 255}), odd->nodeArray[0]->targetRatio);
        odd->chooseCanvasRatio(16.0 / 9.0, "16:9");
        EXPECT_EQ(odd->settings().canvasRatioString, "16:9");
        EXPECT_DOUBLE_EQ(odd->oddRatio(), 16.0 / 9.0);
        // A row has n cells across and half the inner height, so a cell's ratio is (W / n) / (H /
        // 2) = 2 x ratio / n. Both top ratios are narrower than the photo's 4:3, so its crop keeps
        // the full height: for type 66, 300 x 8/9 = 266.67, two thirds of the width 400.
        const double top = 2 * 16.0 / 9.0 / double(c.top), bottom = 2 * 16.0 / 9.0 / double(c.bottom);
        EXPECT_NEAR(odd->nodeArray[0]->targetRatio, top, 1e-12);
        EXPECT_NEAR(odd->nodeArray.back()->targetRatio, bottom, 1e-12);
        if (c.type == 66) {
            EXPECT_NEAR(top, 8.0 / 9.0, 1e-12);
            EXPECT_NEAR(bottom, 32.0 / 27.0, 1e-12);
        }
        // The photo's crop is the centred one of the new ratio: 400 x 300 at 8:9 (or 32:27).
        EXPECT_NEAR(odd->nodeArray[0]->widthRatio, 300 * top / 400, 1e-12);
        const gfx::Size size = odd->canvasSizeForWidth(390, 10000);
        EXPECT_NEAR(size.height, 40 + 350 / (16.0 / 9.0), 1e-9);
        odd->setFrame({gfx::Point{}, size});
        odd->setupViews();
        EXPECT_NEAR(odd->frameArray[0].width() / odd->frameArray[0].height(), top, 1e-9);
        // Capped: as tall as the limit, the inner area still 16:9.
        const gfx::Size capped = odd->canvasSizeForWidth(390, 200);
        EXPECT_DOUBLE_EQ(capped.height, 200);
        EXPECT_NEAR(capped.width, 160 * 16.0 / 9.0 + 40, 1e-9);
    }
}

TEST_F(MosaicTemplates, FourCardMosaic) {
    // Below the 4:3 top card come two squares of (350 - 10) / 2 = 170, and the tall card beside
    // them is 2 x 170 + 10 = 350 high; 40 + 262.5 + 10 + 350 = 662.5 fills the canvas.
    auto cards = editable<vl::FourCardsView>(56, {390, 662.5});
    // W = 390, pl = pt = 20, s = 10: cw = 350, t = 262.5, g = 170.
    expectRect(cards->frameArray[0], {20, 20, 350, 262.5});
    expectRect(cards->frameArray[1], {20, 292.5, 170, 170});
    expectRect(cards->frameArray[2], {20, 472.5, 170, 170});
    expectRect(cards->frameArray[3], {200, 292.5, 170, 350});
    EXPECT_DOUBLE_EQ(cards->nodeArray[0]->targetRatio, 4.0 / 3.0);
    // This canvas was framed directly, without a sizing pass, so the tall card still has the class
    // constant; the sizing tests show it replaced by a value worked out from the canvas.
    EXPECT_DOUBLE_EQ(cards->nodeArray[3]->targetRatio, vl::FourCardsView::kTallRatio);
    // Corners are capped by each slot at half its shorter side.
    cards->setItemCorner(500);
    EXPECT_EQ(cards->itemViewArray[1]->itemCorner(), 85);
}

TEST_F(MosaicTemplates, LeanStripsOnTheTurnedContent) {
    // The content is sized differently for the two shapes: strips are (472 - 60) / 4 = 103 wide on
    // the 4:3 canvas and (405 - 60) / 4 = 86.25 on the square one.
    for (const gfx::Size canvas : {gfx::Size{400, 300}, gfx::Size{300, 300}}) {
        SCOPED_TRACE(canvas.width);
        auto lean = editable<vl::LeanCollageView>(36, canvas);
        const bool square = canvas.width == canvas.height;
        const gfx::Size cs = square ? gfx::Size{405, 405} : gfx::Size{472, 384};
        EXPECT_NEAR(lean->contentView->bounds().width(), cs.width, 1e-9);
        EXPECT_NEAR(lean->contentView->bounds().height(), cs.height, 1e-9);
        const gfx::Point centre = lean->contentView->center();
        EXPECT_NEAR(centre.x, square ? 234 : 240, 1e-9);
        EXPECT_NEAR(centre.y, square ? 225 : 192, 1e-9);
        const double s = 12, w = (cs.width - 5 * s) / 4, h = w / 0.5625;
        EXPECT_NEAR(lean->itemWidth, w, 1e-9);
        // There are four columns for seven slots, and index 6 lies under index 3 in the last one.
        // On the 4:3 canvas h is 183.11, so the first column begins at 73.24 and the last at
        // -18.31.
        expectRect(lean->frameArray[0], {s, 0.40 * h, w, h});
        expectRect(lean->frameArray[3], {3 * w + 4 * s, -0.10 * h, w, h});   // starts above the top edge
        expectRect(lean->frameArray[6], {3 * w + 4 * s, -0.10 * h + h + s, w, h});
        // Turned 45 degrees counter-clockwise: the content's top-right corner rises to the top.
        const gfx::Point topRight = lean->contentView->convertPointTo({cs.width, 0}, lean.get());
        const gfx::Point topLeft = lean->contentView->convertPointTo({0, 0}, lean.get());
        // y grows downwards, so the smaller y is the higher corner. An edge turned by 45 degrees
        // spans its length x cos 45 horizontally, 472 / 1.414 = 333.75 on the 4:3 canvas.
        EXPECT_LT(topRight.y, topLeft.y);
        EXPECT_NEAR(topRight.x - topLeft.x, cs.width / std::sqrt(2.0), 1e-6);
    }
}

TEST_F(MosaicTemplates, SetUpSizesTheCanvas) {
    struct Case {
        vl::LabType type;
        double width, maxHeight;
        const char* ratioString;   // chosen before sizing; empty: none
        double ratio;
        gfx::Size size;
    };
    const double tangram = std::trunc(335 / 3.0) * double(37.0f / 12.0f) + 40;
    // A capped height is usually solved back for the width. Type 39 at 300: trunc(260 / 3.083) =
    // 84, so 3 x 84 + 40 = 292 wide. Type 45 at 200: trunc(191 / 10) = 19, so 219 wide, the height
    // staying 200 although the cells need 199. Type 56 is 1.75 times its inner width plus 50 high,
    // so 450 / 1.75 + 40 = 297.14.
    const Case cases[] = {
        {14, 390, 500, "", 0, {390, 500}},   // an empty gallery: the width and the whole height
        {36, 390, 1000, "", 0, {390, 292.5}},
        {37, 390, 600, "", 0, {390, 292.5}},
        {36, 390, 200, "", 0, {200 * 4.0 / 3.0, 200}},
        {36, 390, 1000, "1:1", 1, {390, 390}},
        {39, 375, 1000, "", 0, {375, tangram}},
        {39, 375, 300, "", 0, {3 * std::trunc(260 / double(37.0f / 12.0f)) + 40, 300}},
        {40, 300, 1000, "", 0, {300, 400}},
        {40, 300, 1000, "1:1", 1, {300, 300}},
        {45, 330, 1000, "", 0, {329, 299}},
        {45, 375, 1000, "", 0, {373, 339}},
        {45, 330, 200, "", 0, {11 * 19 + 10, 200}},
        {56, 390, 10000, "", 0, {390, 662.5}},
        {56, 390, 500, "", 0, {(500 - 50) / 1.75 + 40, 500}},
        {61, 390, 1000, "", 0, {390, 390 / 9.0 * 7}},
        {61, 390, 200, "", 0, {390, 200}},   // capped in height, not narrowed
        {65, 390, 1000, "", 0, {390, 390}},
        {66, 390, 1000, "16:9", 16.0 / 9.0, {390, 390 / (16.0 / 9.0)}},
        {66, 390, 150, "16:9", 16.0 / 9.0, {150 * 16.0 / 9.0, 150}},
        {81, 390, 600, "", 0, {390, 60 + 330 / 3.5}},
        {81, 390, 100, "", 0, {3.5 * 40 + 60, 100}},
        {81, 390, 600, "1:1", 1, {390, 390}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.ratioString + " " + std::to_string(c.maxHeight));
        vl::LabInstances instances;
        vl::LabSetupContext context;
        context.labType = c.type;
        context.minWidth = c.width;
        context.maxContainerHeight = c.maxHeight;
        context.viewWidth = c.width;
        auto lab = instances.prepare(context);
        ASSERT_TRUE(lab);
        if (c.ratio > 0) {
            // Odd stagger goes through its own call because its slot ratios have to follow the
            // canvas ratio; for the others a change of settings is enough to size the canvas.
            if (auto* odd = dynamic_cast<vl::OddStaggerView*>(lab.get()))
                odd->chooseCanvasRatio(c.ratio, c.ratioString);
            else
                lab->editSettings([&](vl::LabSettings& s) {
                    s.canvasRatio = c.ratio;
                    s.canvasRatioString = c.ratioString;
                });
            lab = instances.prepare(context);
        }
        EXPECT_NEAR(lab->frame().width(), c.size.width, 1e-6);
        EXPECT_NEAR(lab->frame().height(), c.size.height, 1e-6);
    }
    // Four cards: the tall card takes the ratio of the sizing, every time.
    vl::LabInstances instances;
    vl::LabSetupContext context{56, 390, 500, 390};
    auto cards = instances.prepare(context);
    // f is the width inside the paddings, 257.14, and g the square's side, 123.57. The tall card
    // is 2g + 10 = f high, giving about 0.481, the same rule as (k - s) / 2k for the thumbnail.
    const double f = (500 - 50) / 1.75, g = (f - 10) / 2;
    EXPECT_NEAR(cards->nodeArray[3]->targetRatio, g / (2 * g + 10), 1e-12);
}

}  // namespace
