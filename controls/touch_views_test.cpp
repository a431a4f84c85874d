// The column-filling layout's frames, the touch-forwarding views under real touches, the scroll
// veto, the button-friendly scroll view and the carousel layouts.
#include <gtest/gtest.h>

#include <vector>

#include "controls/touch_views.h"
#include "platform/host/harness.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using gfx::Rect;

// Data source and delegate in one object; it implements no delegate method, so sizes and spacing
// come from the layout under test.
struct Items : ui::CollectionViewDataSource, ui::CollectionViewDelegateFlowLayout {
    long count = 0;
    long numberOfItemsInSection(ui::CollectionView&, long) override { return count; }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        // The identifier must match the one the fixture registers.
        auto cell = cv.dequeueReusableCell("Cell", ip);
        cell->setBackgroundColor(gfx::Color::p3(200, 0, 0));
        return cell;
    }
};

// The default argument lets a test write plain Fixture when an ordinary collection view will do.
template <class CV = ui::CollectionView>
struct Fixture {
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<CV> cv;
    Fixture(Rect frame, std::shared_ptr<ui::CollectionViewLayout> layout, long count) {
        // The count is in place before the collection view gets its data source and could ask for
        // it.
        items->count = count;
        cv = ui::make<CV>(frame, layout);
        cv->template registerClass<ui::CollectionViewCell>("Cell");
        cv->setDataSource(items);
        cv->setDelegate(items);
    }
    // Reloads and forces a layout pass, since a layout has no attributes to give before it is
    // prepared. Some tests call it for that effect alone and drop the result.
    std::vector<Rect> frames() {
        cv->reloadData();
        cv->layoutIfNeeded();
        std::vector<Rect> out;
        for (long i = 0; i < items->count; ++i) out.push_back(cv->layoutAttributesForItemAtIndexPath({0, i})->frame());
        return out;
    }
};

TEST(HorizontalFlowLayout, FillsColumnsTopToBottom) {
    // The expected widths follow the last item. In the first case its right edge is 52 + 40 = 92,
    // left inset included, plus the inset of 7 again. In the 70 pt case the width lies between one
    // item (40) and two (80), so the items stack, and 4 + 40 plus 4 gives 48.
    struct Case {
        const char* name;
        Rect frame;
        gfx::EdgeInsets insets;  // top, left, bottom, right
        gfx::Size item;
        long count;
        std::vector<Rect> expected;
        double contentWidth;
    } cases[] = {
        {"two rows in 80 pt of usable height", {0, 0, 300, 100}, {10, 7, 10, 0}, {40, 40}, 3,
         {{7, 0, 40, 40}, {7, 45, 40, 40}, {52, 0, 40, 40}}, 7 + 92},
        {"30 pt of usable height: one row", {0, 0, 300, 50}, {10, 0, 10, 0}, {40, 40}, 3,
         {{0, 0, 40, 40}, {45, 0, 40, 40}, {90, 0, 40, 40}}, 130},
        {"100 pt usable: three rows, the third partly hidden", {0, 0, 300, 100}, {0, 0, 0, 0}, {40, 40}, 4,
         {{0, 0, 40, 40}, {0, 45, 40, 40}, {0, 90, 40, 40}, {45, 0, 40, 40}}, 85},
        {"70 pt wide: one item per row", {0, 0, 70, 100}, {0, 4, 0, 0}, {40, 40}, 3,
         {{4, 0, 40, 40}, {4, 45, 40, 40}, {4, 90, 40, 40}}, 4 + 44},
        {"no height: one row", {0, 0, 300, 100}, {0, 0, 0, 0}, {40, 0}, 2, {{0, 0, 40, 0}, {45, 0, 40, 0}}, 85},
        {"no items: the left inset", {0, 0, 300, 100}, {0, 12, 0, 0}, {40, 40}, 0, {}, 12},
    };
    for (const Case& c : cases) {
        auto layout = std::make_shared<vl::HorizontalFlowLayout>();
        layout->setItemSize(c.item);
        // The same 5 pt separates rows and columns, which is why both the second row and the
        // second column start 45 pt after the first.
        layout->setMinimumLineSpacing(5);
        Fixture f(c.frame, layout, c.count);
        // Leaves the insets of the case as the only ones in play.
        f.cv->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
        f.cv->setContentInset(c.insets);
        EXPECT_EQ(f.frames(), c.expected) << c.name;
        EXPECT_EQ(layout->collectionViewContentSize(), gfx::Size(c.contentWidth, c.frame.height())) << c.name;
        // The rectangle lies far from the items, yet each one is still returned.
        EXPECT_EQ(layout->layoutAttributesForElementsInRect({1000, 1000, 1, 1}).size(), size_t(c.count)) << c.name;
    }
}

// Records which block ran and where. The blocks capture this object by pointer, so it must outlive
// any touch sent to the view while they are attached.
struct Calls {
    std::vector<std::pair<char, gfx::Point>> log;
    template <class V>
    void attach(V& v, bool moved = true) {
        v.beganBlock = [this](gfx::Point p) { log.push_back({'b', p}); };
        // With moved false, movedBlock is left as it was; a block attached earlier is not removed.
        if (moved) v.movedBlock = [this](gfx::Point p) { log.push_back({'m', p}); };
        v.endedBlock = [this](gfx::Point p) { log.push_back({'e', p}); };
    }
};

void shortStroke(host::testing::Harness& h) {
    // Below the pan's 10-pt hysteresis, so a scroll view keeps the touches.
    // A scroll view hands a resting touch to its content after 0.15 s.
    h.touches().touchDown(1, {60, 250});
    // Longer than the 0.15 s wait, so a collection view has passed on the touch-down before the
    // move comes. A plain view needs no wait but isn't harmed by it.
    h.advance(0.2);
    // A move of 3 by 4 pt is 5 pt long, half the pan's threshold.
    h.touches().touchMove(1, {63, 254});
    h.touches().touchUp(1, {63, 254});
}

TEST(TouchForwarding, BlocksOnlyWhileAllowSwipeAndTheBeganPointRules) {
    host::testing::Harness h("phone-390");
    // Window points less the view's origin at 50, 200: the touch-down at 60, 250 becomes 10, 50,
    // and the move to 63, 254 becomes 13, 54. Both views get the same frame, so one expectation
    // serves both.
    const std::vector<std::pair<char, gfx::Point>> stroke = {{'b', {10, 50}}, {'m', {13, 54}}, {'e', {13, 54}}};

    auto view = ui::make<vl::CustomView>(Rect{50, 200, 200, 200});
    h.window()->addSubview(view);
    Calls viewCalls;
    viewCalls.attach(*view);
    shortStroke(h);
    EXPECT_TRUE(viewCalls.log.empty());
    EXPECT_EQ(view->beganPoint, gfx::Point(0, 0));  // not stored while off
    view->setAllowSwipe(true);
    shortStroke(h);
    EXPECT_EQ(viewCalls.log, stroke);
    EXPECT_EQ(view->beganPoint, gfx::Point(10, 50));
    // No moved block: moves are ignored, the rest still arrives.
    Calls noMoves;
    noMoves.attach(*view, false);
    shortStroke(h);
    EXPECT_EQ(noMoves.log, (std::vector<std::pair<char, gfx::Point>>{{'b', {10, 50}}, {'e', {13, 54}}}));
    // The collection view takes the same frame, so this one leaves first and only one view can
    // receive the next stroke.
    view->removeFromSuperview();

    // No items, so the touches land on the collection view itself and not on a cell.
    Fixture<vl::CustomCollectionView> f(Rect{50, 200, 200, 200}, std::make_shared<ui::CollectionViewFlowLayout>(), 0);
    h.window()->addSubview(f.cv);
    Calls cvCalls;
    cvCalls.attach(*f.cv);
    shortStroke(h);
    EXPECT_TRUE(cvCalls.log.empty());
    EXPECT_EQ(f.cv->beganPoint, gfx::Point(10, 50));  // stored even while off
    f.cv->setAllowSwipe(true);
    shortStroke(h);
    EXPECT_EQ(cvCalls.log, stroke);

    // A cancelled touch ends through the ended block.
    cvCalls.log.clear();
    // Another touch id with its own point: 70, 260 in the window is 20, 60 in the view. The wait
    // lets the touch-down through before the cancel, or there would be no begin to end.
    h.touches().touchDown(2, {70, 260});
    h.advance(0.2);
    h.touches().touchCancel(2, {70, 260});
    EXPECT_EQ(cvCalls.log, (std::vector<std::pair<char, gfx::Point>>{{'b', {20, 60}}, {'e', {20, 60}}}));
}

TEST(PtCollectionView, TheHostVetoesWhichTouchesScroll) {
    host::testing::Harness h("phone-390");
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    // At most three items fit across 390 pt, so the 40 items need 14 rows or more. That is at
    // least 1400 pt of content in a 300 pt view, ample room to scroll.
    layout->setItemSize({100, 100});
    struct Case {
        const char* name;
        bool withBlock;
        gfx::Point from;
        bool scrolls;
    } cases[] = {
        {"no block: any touch", false, {100, 300}, true},
        {"vetoed in the left half", true, {100, 300}, false},
        {"admitted in the right half", true, {250, 300}, true},
    };
    for (const Case& c : cases) {
        Fixture<vl::PtCollectionView> f(Rect{0, 200, 390, 300}, layout, 40);
        h.window()->addSubview(f.cv);
        f.frames();
        // 195 is half of the view's width. The view starts at x 0, so window and view agree on x.
        if (c.withBlock) f.cv->setAllowBlock([](gfx::Point p) { return p.x > 195; });
        h.drag(c.from, {c.from.x, c.from.y - 150}, 15);
        // Gives the scrolling time to come to rest before the offset is read.
        h.advance(2);
        // The drag covers 150 pt; a limit of 20 tells scrolling from standing still without fixing
        // the exact distance.
        EXPECT_EQ(f.cv->contentOffset().y > 20, c.scrolls) << c.name << " offset " << f.cv->contentOffset().y;
        f.cv->removeFromSuperview();
    }
}

TEST(TouchPropagatedScrollView, ADragStartingOnAButtonScrolls) {
    host::testing::Harness h("phone-390");
    auto sv = ui::make<vl::TouchPropagatedScrollView>(Rect{0, 200, 390, 300});
    sv->setContentSize({390, 2000});
    // In the window the button covers y 250 to 400, so the drag from y 380 starts inside it.
    auto button = ui::make<ui::Button>(Rect{50, 50, 290, 150});
    int taps = 0;
    button->addTarget([&taps](ui::Control&, const ui::Event*) { ++taps; }, ui::ControlEvents::TouchUpInside);
    sv->addSubview(button);
    h.window()->addSubview(sv);
    EXPECT_TRUE(sv->touchesShouldCancelInContentView(button.get()));
    h.drag({190, 380}, {190, 250}, 15);
    h.advance(2);
    EXPECT_GT(sv->contentOffset().y, 50);
    // The drag took the touch away from the button, so no tap was counted.
    EXPECT_EQ(taps, 0);
    // Scrolls back so that the button is in its first place for the tap.
    sv->setContentOffset({0, 0});
    h.tap(*button);  // a plain tap still reaches the button
    EXPECT_EQ(taps, 1);
}

TEST(CarouselLayouts, ScaleByDistanceAndSnapToTheMiddle) {
    for (bool paged : {false, true}) {
        std::shared_ptr<ui::CollectionViewFlowLayout> layout;
        if (paged) {
            layout = std::make_shared<vl::PagedCollectionFlowLayout>();
            // The other carousel gets its size from the constructor instead, because its
            // prepareLayout would overwrite a size set here.
            layout->setItemSize({100, 100});
        } else {
            layout = vl::CustomFlowLayout::initWithItemSize({100, 100});
        }
        layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
        layout->setMinimumLineSpacing(0);
        // An inset of (300 - 100) / 2 lets the first and last items reach the middle. With no
        // spacing, item i is centred at 150 + 100 * i.
        layout->setSectionInset({0, 100, 0, 100});
        Fixture f(Rect{0, 0, 300, 100}, layout, 10);
        // Lays the items out before the layout is questioned directly.
        f.frames();
        EXPECT_TRUE(layout->shouldInvalidateLayoutForBoundsChange({0, 0, 10, 10}));
        // Item 0 spans 100..200: centred at offset 0, full size; item 1, 100 pt away, is 2/3.
        auto attrs = layout->layoutAttributesForElementsInRect({0, 0, 300, 100});
        ASSERT_GE(attrs.size(), 2u);
        EXPECT_NEAR(attrs[0].transform.a, 1, 1e-9);
        EXPECT_NEAR(attrs[1].transform.a, 1 - 100.0 / 300, 1e-9);
        EXPECT_NEAR(attrs[1].transform.d, 1 - 100.0 / 300, 1e-9);
        // A proposed offset of 140 puts the middle at 290: item 1 (centre 250) is 40 away, item 2
        // (centre 350) 60 away, so item 1 goes to the middle; at 170 item 2 is nearer.
        EXPECT_EQ(layout->targetContentOffsetForProposedContentOffset({140, 0}, {0, 0}), gfx::Point(100, 0)) << paged;
        // The middle is at 320 here: item 2 is 30 away and item 1 is 70 away, so the offset is 350
        // - 150 = 200.
        EXPECT_EQ(layout->targetContentOffsetForProposedContentOffset({170, 0}, {0, 0}), gfx::Point(200, 0)) << paged;
        // Nothing in the rectangle: the proposal stays.
        EXPECT_EQ(layout->targetContentOffsetForProposedContentOffset({5000, 0}, {0, 0}), gfx::Point(5000, 0)) << paged;
    }
}

}  // namespace
