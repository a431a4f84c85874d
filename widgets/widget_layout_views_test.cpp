// The widget layout views and style choosers: the cell table of every layout, slot preparation
// and filling, hiding, the tap flash and dimming, reordering, the widget picture's size, alpha and
// pixels, and the choosers' insets and reports. Pictures: build/test/widgets/styles-*.png.
#include "widgets/widget_layout_views.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"
#include "widgets/widget_layout_choosers.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::MediaItem;

// The bitmap has no alpha, so every photo is opaque and a sampled pixel of the picture can be
// compared directly with the fill colour.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Each slot gets its own colour, so a pixel tells which slot was drawn there. Nine entries cover
// the largest layout (19); beyond that `photos` starts over at the first colour.
const gfx::RGBA8 kColours[] = {{220, 30, 30, 255}, {30, 200, 60, 255}, {30, 60, 220, 255}, {230, 200, 20, 255},
                               {200, 30, 200, 255}, {20, 200, 200, 255}, {120, 120, 120, 255}, {250, 140, 0, 255},
                               {90, 40, 10, 255}};

// The default 300 x 200 has the ratio 1.5, which differs from the cell ratios 1.6 and 1.0 checked
// below, so a slot passes only if its photo was really cropped.
std::vector<MediaItem> photos(std::size_t n, int w = 300, int h = 200) {
    std::vector<MediaItem> items;
    for (std::size_t i = 0; i < n; ++i) items.push_back(MediaItem::ofImage(solid(w, h, kColours[i % 9])));
    return items;
}

// The tolerance applies to each channel separately, alpha included, and the bound itself still
// passes.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int t = 8) {
    return std::abs(a.r - b.r) <= t && std::abs(a.g - b.g) <= t && std::abs(a.b - b.b) <= t && std::abs(a.a - b.a) <= t;
}

// The frame must be set before setupViews, which takes the slots' target ratios from the view's
// current size. A number without a layout would give a null view here, so pass only valid ones.
std::shared_ptr<vl::WidgetsTypeBaseView> laidOut(vl::WidgetLayout layout, gfx::Size size) {
    auto v = vl::makeWidgetLayoutView(layout);
    v->setFrame({0, 0, size.width, size.height});
    v->setupViews();
    return v;
}

TEST(WidgetLayouts, EveryLayoutsCells) {
    // `second` is the expected cell of slot 1; the one-slot layouts leave it empty and it is not
    // read for them.
    struct Case { vl::WidgetLayout layout; std::size_t slots; gfx::Rect second; };
    const gfx::Size s{360, 376};
    // The cells are fractions, so one canvas serves all size classes. In layout 5 the wide cell is
    // 0.6 x 360 = 216 and the narrow one 0.4 x 360 = 144; layout 6 mirrors them. In layout 19 a
    // cell is 360 / 3 = 120 wide and 376 / 3 high.
    const Case cases[] = {{1, 1, {}},  {2, 2, {180, 0, 180, 376}},   {3, 2, {0, 188, 360, 188}},
                          {4, 4, {180, 0, 180, 188}},                {5, 4, {216, 0, 144, 188}},
                          {6, 4, {144, 0, 216, 188}},                {8, 1, {}},
                          {9, 2, {180, 0, 180, 376}},                {11, 4, {90, 0, 90, 376}},
                          {12, 8, {90, 0, 90, 188}},                 {13, 1, {}},
                          {14, 2, {180, 0, 180, 376}},               {15, 2, {0, 188, 360, 188}},
                          {16, 4, {180, 0, 180, 188}},               {17, 4, {216, 0, 144, 188}},
                          {18, 4, {144, 0, 216, 188}},               {19, 9, {120, 0, 120, 376.0 / 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto cells = vl::widgetLayoutCells(c.layout, s);
        // Fatal on purpose: the lines below index the cells and would read past the end of a
        // shorter list.
        ASSERT_EQ(cells.size(), c.slots);
        EXPECT_EQ(cells[0].origin, (gfx::Point{0, 0}));
        if (c.slots > 1) {
            EXPECT_NEAR(cells[1].x(), c.second.x(), 1e-9);
            EXPECT_NEAR(cells[1].y(), c.second.y(), 1e-9);
            EXPECT_NEAR(cells[1].width(), c.second.width(), 1e-9);
            EXPECT_NEAR(cells[1].height(), c.second.height(), 1e-9);
        }
        // The cells tile the canvas.
        double area = 0;
        // For layout 5 this is 2 x 216 x 188 + 2 x 144 x 188 = 135360, the same as 360 x 376.
        for (const auto& r : cells) area += r.width() * r.height();
        EXPECT_NEAR(area, s.width * s.height, 1e-6);
        // No frame is set and setupViews is not called: the slots and the one-photo cell must
        // exist as soon as the view is made.
        auto view = vl::makeWidgetLayoutView(c.layout);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->widgetLayout(), c.layout);
        EXPECT_EQ(view->nodeArray.size(), c.slots);
        EXPECT_EQ(bool(view->oneView), c.slots == 1);
    }
    for (vl::WidgetLayout none : {0L, 7L, 10L, 20L}) {
        EXPECT_TRUE(vl::widgetLayoutCells(none, s).empty());
        EXPECT_FALSE(vl::makeWidgetLayoutView(none));
    }
    // Layout 5 on a 169 pt preview: wide cells 101 pt, narrow ones 67, on a diagonal.
    Harness h("phone-390");
    auto mixed = laidOut(5, {169, 169});
    // Widths are cut down to whole points: 0.6 x 169 = 101.4 gives 101 and 0.4 x 169 = 67.6 gives
    // 67. Rounded up they would be 102 + 68 = 170, too wide for one row of 169, and the flow
    // layout would wrap.
    const double widths[] = {101, 67, 67, 101};
    for (long i = 0; i < 4; ++i)
        EXPECT_EQ(mixed->sizeForItemAtIndexPath(*mixed->collectionView, *mixed->flowLayout, {0, i})->width, widths[i]);
    // The ratios come from the uncut cells: 101.4 / 84.5 = 1.2 and 67.6 / 84.5 = 0.8. With the cut
    // widths they would miss the 1e-9 tolerance.
    const auto ratios = vl::widgetLayoutTargetRatios(5, {169, 169});
    EXPECT_NEAR(ratios[0], 1.2, 1e-9);
    EXPECT_NEAR(ratios[1], 0.8, 1e-9);
    // A zero height must not be divided by; the result still has one entry per slot.
    EXPECT_EQ(vl::widgetLayoutTargetRatios(2, {169, 0}), (std::vector<double>{1, 1}));
}

TEST(WidgetLayouts, SlotsFillAndKeepTheirCropsByTheFirstSlotRule) {
    Harness h("phone-390");
    // No height yet: photos are ignored; slots prepared for the aspect 1.
    auto early = vl::makeWidgetLayoutView(4);
    early->setupViews();
    early->setupWithAssets(photos(4));
    EXPECT_TRUE(early->nodeArray[0]->emptyNode());
    EXPECT_EQ(early->nodeArray[0]->targetRatio, 1);

    auto four = laidOut(4, {160, 100});   // cells 80 x 50: ratio 1.6
    // Photos fill the slots in order, so with three photos for four slots the last one stays
    // empty.
    four->setupWithAssets(photos(3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(four->nodeArray[i]->emptyNode());
        EXPECT_NEAR(four->nodeArray[i]->clipRect().width() / four->nodeArray[i]->clipRect().height(), 1.6, 1e-6);
    }
    EXPECT_TRUE(four->nodeArray[3]->emptyNode());
    // A later call fills the slot left empty before; the fifth photo has no slot to go to.
    four->setupWithAssets(photos(5));
    EXPECT_FALSE(four->nodeArray[3]->emptyNode());

    // With the first slot filled, a new layout keeps every crop.
    four->nodeArray[1]->xRatio = 0.05;
    // The cells become 50 x 50, so the target ratio goes from 1.6 to 1. The crops stay as they are
    // all the same, because slot 0 holds a photo.
    four->setFrame({0, 0, 100, 100});
    four->setupViews();
    EXPECT_EQ(four->nodeArray[1]->xRatio, 0.05);
    // With the first slot empty, every crop is reset for the new cell shapes, the photos kept.
    four->nodeArray[0]->setupWithPhoto(vl::PhotoItem{}, 1);
    four->setupViews();
    EXPECT_FALSE(four->nodeArray[1]->emptyNode());
    EXPECT_NEAR(four->nodeArray[1]->clipRect().width() / four->nodeArray[1]->clipRect().height(), 1.0, 1e-6);
}

TEST(WidgetLayouts, HidingTapFlashDimmingAndReorder) {
    Harness h("phone-390");
    auto four = laidOut(4, {200, 200});
    four->setupWithAssets(photos(4));
    h.window()->addSubview(four);
    // The collection view builds its cells during layout, so the view has to be in a window and
    // the loop run before visibleCells has anything to return.
    h.runUntilIdle();
    auto cells = four->collectionView->visibleCells();
    ASSERT_EQ(cells.size(), 4u);
    // Finds a cell by the node it shows, not by position, and searches again on each call, since a
    // reload may hand a node to another cell. Null when no visible cell shows the node.
    auto cellOf = [&](const vl::LabNodePtr& node) -> std::shared_ptr<vl::WidgetsPhotoCell> {
        for (const auto& c : four->collectionView->visibleCells())
            if (auto p = std::dynamic_pointer_cast<vl::WidgetsPhotoCell>(c); p && p->node == node) return p;
        return nullptr;
    };
    // Hiding a photo.
    auto second = cellOf(four->nodeArray[1]);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->visibleButton->isHidden());
    second->imageVisibleAction();
    // The hidden state is kept in the node, not just the cell, which is why the picture, drawn
    // from the nodes alone, leaves the photo out too.
    EXPECT_FALSE(four->nodeArray[1]->imageVisible);
    EXPECT_TRUE(second->cellImageView->isHidden());
    EXPECT_TRUE(second->visibleButton->isSelected());

    // A tap: the edit block hears the slot, the cell flashes for 0.2 s, the others dim.
    vl::LabNodePtr edited;
    // Set after the cells were built, so the tap below reaches it only if the view's block is
    // looked up at tap time rather than copied into the cells.
    four->editBlock = [&](const vl::LabNodePtr& n) { edited = n; };
    auto third = cellOf(four->nodeArray[2]);
    third->tapAction();
    EXPECT_EQ(edited, four->nodeArray[2]);
    EXPECT_EQ(four->editingNode, four->nodeArray[2]);
    EXPECT_EQ(third->contentView()->layer()->borderWidth(), 2);
    EXPECT_TRUE(third->cellMaskView->isHidden());
    EXPECT_FALSE(cellOf(four->nodeArray[0])->cellMaskView->isHidden());
    h.advance(0.1);
    EXPECT_EQ(third->contentView()->layer()->borderWidth(), 2);   // the editing outline stays
    // Freshly built cells take the same look.
    four->reloadData();
    h.runUntilIdle();
    EXPECT_FALSE(cellOf(four->nodeArray[3])->cellMaskView->isHidden());
    EXPECT_TRUE(cellOf(four->nodeArray[2])->cellMaskView->isHidden());
    // No run of the loop follows: the masks must be cleared on the existing cells within the call.
    four->endEditingView();
    for (const auto& c : four->collectionView->visibleCells())
        EXPECT_TRUE(std::dynamic_pointer_cast<vl::WidgetsPhotoCell>(c)->cellMaskView->isHidden());

    // An empty slot: light grey, a 1 pt border, no toggle.
    auto empty = laidOut(2, {200, 100});
    h.window()->addSubview(empty);
    h.runUntilIdle();
    auto emptyCell = std::dynamic_pointer_cast<vl::WidgetsPhotoCell>(empty->collectionView->visibleCells().front());
    EXPECT_TRUE(emptyCell->visibleButton->isHidden());
    EXPECT_EQ(emptyCell->cellImageView->layer()->borderWidth(), 1);

    // A move over two places keeps the order shown: the others shift.
    const auto before = four->nodeArray;
    // The slot is taken out and put back at index `to` of the final order: 0 1 2 3 becomes 1 2 0
    // 3. A swap would give 2 1 0 3.
    four->moveSlot(0, 2);
    EXPECT_EQ(four->nodeArray, (std::vector<vl::LabNodePtr>{before[1], before[2], before[0], before[3]}));
    // Starts from the order the first move left, 1 2 0 3, and brings its last slot to the front: 3
    // 1 2 0.
    four->moveSlot(3, 0);
    EXPECT_EQ(four->nodeArray, (std::vector<vl::LabNodePtr>{before[3], before[1], before[2], before[0]}));
}

TEST(WidgetLayouts, ThePictureSizeAlphaAndPixels) {
    struct Case { double scale; bool background; };
    // One case without a background, which needs an alpha channel, and one with an opaque colour,
    // which must drop it.
    for (const Case& c : {Case{3, false}, Case{2, true}}) {
        SCOPED_TRACE(c.scale);
        auto nodes = std::vector<vl::LabNodePtr>{};
        const auto ratios = vl::widgetLayoutTargetRatios(4, {169, 169});
        for (int i = 0; i < 4; ++i) {
            auto n = vl::LabNode::make();
            n->setupWithPhoto(vl::PhotoItem{solid(400, 300, kColours[i])}, ratios[std::size_t(i)]);
            nodes.push_back(n);
        }
        nodes[3]->imageVisible = false;
        // Differs from the page background, so the corner shows whether a hidden photo still
        // leaves its slot's own colour drawn.
        nodes[3]->bgColor = gfx::Color::p3(10, 20, 30, 1);
        const std::optional<gfx::Color> bg = c.background ? std::optional<gfx::Color>(gfx::Color::p3(250, 250, 250, 1))
                                                          : std::nullopt;
        auto picture = vl::widgetLayoutPicture(4, nodes, c.scale, nullptr, bg, nullptr);
        ASSERT_TRUE(picture);
        // 169 points give 507 pixels at scale 3 and 338 at scale 2. The picture itself has scale
        // 1, so its size is counted in pixels.
        const int side = int(c.scale * 169);
        EXPECT_EQ(picture->pixelSize(), (gfx::Size{double(side), double(side)}));
        EXPECT_EQ(picture->bitmap()->hasAlpha(), !c.background);
        const auto& b = *picture->bitmap();
        // Slot 0 top-left, 1 top-right, 2 bottom-left; 3 hidden: its background colour only.
        EXPECT_TRUE(near(b.pixelAt(side / 4, side / 4), kColours[0]));
        EXPECT_TRUE(near(b.pixelAt(3 * side / 4, side / 4), kColours[1]));
        EXPECT_TRUE(near(b.pixelAt(side / 4, 3 * side / 4), kColours[2]));
        EXPECT_TRUE(near(b.pixelAt(3 * side / 4, 3 * side / 4), {10, 20, 30, 255}));
        auto bytes = gfx::encodePNG(*picture);
        fs::create_directories(fs::path(VL_SOURCE_ROOT) / "build/test/widgets");
        ASSERT_TRUE(base::files::writeFileAtomically(
            fs::path(VL_SOURCE_ROOT) / ("build/test/widgets/layout-4-x" + std::to_string(int(c.scale)) + ".png"),
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    // Without a background: clear where no slot draws.
    auto two = std::vector<vl::LabNodePtr>{vl::LabNode::make(), vl::LabNode::make()};
    auto clear = vl::widgetLayoutPicture(2, two, 2, nullptr, std::nullopt, nullptr);
    EXPECT_EQ(clear->bitmap()->pixelAt(10, 10).a, 0);
    // It is the opacity of the colour that decides on alpha, not whether a colour was given.
    auto explicitClear = vl::widgetLayoutPicture(2, two, 2, nullptr, gfx::Color::clear(), nullptr);
    EXPECT_TRUE(explicitClear->bitmap()->hasAlpha());
}

TEST(WidgetStyleChoosers, InsetsReportsAndPictures) {
    Harness h("phone-390");
    struct Case { std::shared_ptr<vl::WidgetsStyleBaseView> chooser; double width, height; double inset; gfx::Size item; };
    // The wide small chooser centres its previews: 62.5 = (800 - 6 x 100 - 5 x 15) / 2. At 375
    // they no longer fit and the inset stays at 15. The medium chooser keeps 15 even at 2000,
    // where its four previews would leave plenty of room.
    const Case cases[] = {{ui::make<vl::WidgetsSmallView>(gfx::Rect{}), 800, 100, 62.5, {100, 100}},
                          {ui::make<vl::WidgetsSmallView>(gfx::Rect{}), 375, 100, 15, {100, 100}},
                          {ui::make<vl::WidgetsMediumView>(gfx::Rect{}), 2000, 100, 15, {210, 100}},
                          {ui::make<vl::WidgetsLargeView>(gfx::Rect{}), 375, 120, 15, {120, 120}}};
    for (const Case& c : cases) {
        // Frame first, then setupViews, as with the layout views: item size and inset are derived
        // from the chooser's frame.
        c.chooser->setFrame({0, 0, c.width, c.height});
        c.chooser->setupViews();
        EXPECT_EQ(c.chooser->sideInset(), c.inset);
        EXPECT_EQ(c.chooser->itemSize(), c.item);
        EXPECT_EQ(c.chooser->dataSource.front()->frame().size, c.item);
        EXPECT_TRUE(c.chooser->dataSource.front()->thumb);
    }
    const std::vector<vl::WidgetLayout> small = {1, 2, 3, 4, 5, 6}, medium = {8, 9, 11, 12},
                                        large = {13, 14, 15, 16, 17, 18, 19};
    // In the order of `cases`, whose first two entries are both small choosers.
    const std::vector<vl::WidgetLayout>* lists[] = {&small, &small, &medium, &large};
    for (std::size_t k = 0; k < 4; ++k) {
        std::vector<vl::WidgetLayout> got;
        for (const auto& p : cases[k].chooser->dataSource) got.push_back(p->widgetLayout());
        EXPECT_EQ(got, *lists[k]);
    }

    // Photos before setupViews stay in `assets` only.
    auto early = ui::make<vl::WidgetsSmallView>(gfx::Rect{});
    // setupViews has not run, so the photos are remembered but no preview slot is filled.
    early->setupWithAssets(photos(2));
    EXPECT_EQ(early->assets.size(), 2u);
    EXPECT_TRUE(early->dataSource[0]->nodeArray[0]->emptyNode());

    // Filled, shown, tapped: the third preview reports layout 3 and its own slots.
    const char* names[] = {"small", "medium", "large"};
    for (int k = 0; k < 3; ++k) {
        std::shared_ptr<vl::WidgetsStyleBaseView> chooser;
        if (k == 0) chooser = ui::make<vl::WidgetsSmallView>(gfx::Rect{});
        else if (k == 1) chooser = ui::make<vl::WidgetsMediumView>(gfx::Rect{});
        else chooser = ui::make<vl::WidgetsLargeView>(gfx::Rect{});
        auto host = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
        host->setBackgroundColor(gfx::Color::p3(26, 30, 42, 1));
        h.window()->addSubview(host);
        chooser->setFrame({0, 300, 390, 120});
        host->addSubview(chooser);
        chooser->setupViews();
        // Nine photos are enough to fill every slot of the largest layout, and setupViews must
        // come first for them to reach the previews.
        chooser->setupWithAssets(photos(9));
        EXPECT_EQ(chooser->selectedWidgetsView(), chooser->dataSource[0]);
        h.runUntilIdle();
        ASSERT_TRUE(h.snapshotToPNG((fs::path(VL_SOURCE_ROOT) / "build/test/widgets" /
                                     (std::string("styles-") + names[k] + ".png")).string()));
        if (k == 0) {
            vl::WidgetLayout reported = 0;
            std::vector<vl::LabNodePtr> slots;
            chooser->selectBlock = [&](vl::WidgetLayout l, const std::vector<vl::LabNodePtr>& n) {
                reported = l;
                slots = n;
            };
            chooser->chooseItem(2);
            EXPECT_EQ(reported, 3);
            // Compares pointers: the report passes on the preview's own nodes, not copies, so a
            // change to one shows in the other.
            EXPECT_EQ(slots, chooser->dataSource[2]->nodeArray);
            EXPECT_FALSE(slots[0]->emptyNode());
            EXPECT_EQ(chooser->selectedWidgetsView(), chooser->dataSource[2]);
        }
        // Without this the next chooser would be added to a window that still shows this one.
        host->removeFromSuperview();
    }
}

}  // namespace
