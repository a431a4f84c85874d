// The collection view with real touches on the manual clock: reuse and selection, queries for items
// off screen or not there, batch updates, interactive movement through a long press, a custom
// layout's snapping, context menus, supplementary views and the bound on live cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/long_press.h"
#include "platform/ui/make.h"
#include "platform/ui/testing/collection_fixtures.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/view_controller.h"

namespace {

using gfx::Point;
using gfx::Rect;
using ui::IndexPath;

using NumberCell = ui::testing::ValueCell;

class Header : public ui::CollectionReusableView {};

// Sections of numbers; records the delegate calls it cares about.
struct Numbers : ui::CollectionViewDataSource, ui::CollectionViewDelegateFlowLayout {
    std::vector<std::vector<long>> sections{{}};
    std::vector<std::string> log;
    int displayed = 0, endedDisplaying = 0;
    std::function<std::shared_ptr<ui::CollectionViewMenuConfiguration>(const std::optional<IndexPath>&)> menu;
    std::function<std::optional<gfx::Size>(const IndexPath&)> size;

    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return long(sections.size()); }
    long numberOfItemsInSection(ui::CollectionView&, long s) override { return long(sections.at(std::size_t(s)).size()); }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const IndexPath& ip) override {
        auto cell = std::static_pointer_cast<NumberCell>(cv.dequeueReusableCell("Number", ip));
        cell->value = sections.at(std::size_t(ip.section)).at(std::size_t(ip.item));
        return cell;
    }
    ui::CollectionReusableViewPtr viewForSupplementaryElementOfKind(ui::CollectionView& cv, const std::string& kind,
                                                                    const IndexPath& ip) override {
        return cv.dequeueReusableSupplementaryView(kind, "Header", ip);
    }
    void moveItemAtIndexPath(ui::CollectionView&, const IndexPath& from, const IndexPath& to) override {
        log.push_back("move " + ui::toString(from) + " " + ui::toString(to));
        auto& a = sections.at(std::size_t(from.section));
        const long v = a.at(std::size_t(from.item));
        a.erase(a.begin() + from.item);
        auto& b = sections.at(std::size_t(to.section));
        b.insert(b.begin() + to.item, v);
    }
    void didSelectItemAtIndexPath(ui::CollectionView&, const IndexPath& ip) override { log.push_back("select " + ui::toString(ip)); }
    void didDeselectItemAtIndexPath(ui::CollectionView&, const IndexPath& ip) override { log.push_back("deselect " + ui::toString(ip)); }
    void willDisplayCell(ui::CollectionView&, ui::CollectionViewCell&, const IndexPath&) override { ++displayed; }
    void didEndDisplayingCell(ui::CollectionView&, ui::CollectionViewCell&, const IndexPath&) override { ++endedDisplaying; }
    std::shared_ptr<ui::CollectionViewMenuConfiguration> contextMenuConfiguration(ui::CollectionView&, const std::optional<IndexPath>& ip,
                                                                                 Point) override {
        return menu ? menu(ip) : nullptr;
    }
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&, const IndexPath& ip) override {
        return size ? size(ip) : std::nullopt;
    }
};

class CollectionViewTest : public ::testing::Test {
public:
    void SetUp() override {
        base::Clock::setManual(true);
        touches.setRootView(root);
        layout->setItemSize({100, 100});
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        cv = ui::make<ui::CollectionView>(Rect{0, 0, 300, 400}, layout);
        root->addSubview(cv);
        cv->registerClass<NumberCell>("Number");
        numbers->sections = {range(0, 60)};
        cv->setDataSource(numbers);
        cv->setDelegate(numbers);
        root->layoutIfNeeded();
    }
    void TearDown() override {
        touches.cancelAllTouches();
        base::Clock::advance(10);
        base::Clock::setManual(false);
    }
    static std::vector<long> range(long from, long to) {
        std::vector<long> v(std::size_t(to - from));
        std::iota(v.begin(), v.end(), from);
        return v;
    }
    std::shared_ptr<NumberCell> cellAt(IndexPath ip) { return std::static_pointer_cast<NumberCell>(cv->cellForItemAtIndexPath(ip)); }
    void tap(Point p) {
        touches.touchDown(1, p);
        base::Clock::advance(0.05);
        touches.touchUp(1, p);
    }
    // The values the visible cells show, in index-path order, and whether they sit in their frames.
    void expectConsistent() {
        for (const auto& ip : cv->indexPathsForVisibleItems()) {
            auto cell = cellAt(ip);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->value, numbers->sections[std::size_t(ip.section)][std::size_t(ip.item)]) << ui::toString(ip);
            EXPECT_EQ(cell->frame(), cv->layoutAttributesForItemAtIndexPath(ip)->frame()) << ui::toString(ip);
            EXPECT_EQ(cell->superview(), cv.get());
        }
    }

    ui::TouchDispatcher touches;
    ui::ViewPtr root = ui::make<ui::View>(Rect{0, 0, 400, 800});
    std::shared_ptr<ui::CollectionViewFlowLayout> layout = std::make_shared<ui::CollectionViewFlowLayout>();
    std::shared_ptr<ui::CollectionView> cv;
    std::shared_ptr<Numbers> numbers = std::make_shared<Numbers>();
};

TEST_F(CollectionViewTest, ReusedCellsDoNotCarryTheSelectionMark) {
    // 3 columns x 4 rows visible.
    EXPECT_EQ(cv->visibleCells().size(), 12u);
    tap({150, 150});   // item 4
    EXPECT_EQ(numbers->log, (std::vector<std::string>{"select [0, 4]"}));
    auto selectedCell = cellAt({0, 4});
    ASSERT_TRUE(selectedCell);
    EXPECT_TRUE(selectedCell->isSelected());
    EXPECT_FALSE(selectedCell->selectedBackgroundView()->isHidden());

    // Scroll far enough that every cell leaves and comes back for other items.
    cv->setContentOffset({0, 1000});
    EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 4}));
    for (const auto& cell : cv->visibleCells()) {
        auto n = std::static_pointer_cast<NumberCell>(cell);
        EXPECT_FALSE(n->isSelected()) << n->value;
        EXPECT_TRUE(n->selectedBackgroundView()->isHidden()) << n->value;
    }
    EXPECT_GT(selectedCell->reuses, 0);   // the selected cell went to another item...
    EXPECT_FALSE(selectedCell->isSelected());
    EXPECT_LE(cv->numberOfCellsCreated(), 15u);   // ...and reuse kept the cells few

    // Back: the item is still selected, on whatever cell now shows it.
    cv->setContentOffset({0, 0});
    ASSERT_TRUE(cellAt({0, 4}));
    EXPECT_TRUE(cellAt({0, 4})->isSelected());
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}}));

    // Single selection: another tap moves it (with a deselect call); drawn: the mark is on the new cell.
    numbers->log.clear();
    tap({50, 50});
    EXPECT_EQ(numbers->log, (std::vector<std::string>{"deselect [0, 4]", "select [0, 0]"}));
    auto img = cv->snapshotImage(1);
    EXPECT_EQ(img->pixelAt(50, 50).g, 200);
    EXPECT_EQ(img->pixelAt(150, 150).a, 0);
    // Multiple selection: a second tap on a selected item deselects it.
    cv->setAllowsMultipleSelection(true);
    numbers->log.clear();
    tap({250, 50});
    tap({50, 50});
    EXPECT_EQ(numbers->log, (std::vector<std::string>{"select [0, 2]", "deselect [0, 0]"}));
    // A reload clears the selection.
    cv->reloadData();
    EXPECT_TRUE(cv->indexPathsForSelectedItems().empty());
    for (const auto& cell : cv->visibleCells()) EXPECT_FALSE(cell->isSelected());
}

TEST_F(CollectionViewTest, QueriesForItemsOffScreenOrNotThereGiveNothing) {
    EXPECT_TRUE(cellAt({0, 0}));
    EXPECT_TRUE(cellAt({0, 11}));
    const IndexPath absent[] = {{0, 12}, {0, 59}, {0, 60}, {0, -1}, {1, 0}, {-1, 0}, {0, 1L << 40}};
    for (const auto& ip : absent) {
        SCOPED_TRACE(ui::toString(ip));
        EXPECT_FALSE(cv->cellForItemAtIndexPath(ip));
    }
    for (const auto& ip : {IndexPath{0, 60}, IndexPath{3, 0}, IndexPath{0, -5}}) {
        EXPECT_FALSE(cv->layoutAttributesForItemAtIndexPath(ip));
        cv->scrollToItemAtIndexPath(ip, ui::CollectionViewScrollPosition::Top, false);   // logged, ignored
        cv->selectItemAtIndexPath(ip, false);
        EXPECT_FALSE(cv->beginInteractiveMovementForItemAtIndexPath(ip));
    }
    EXPECT_TRUE(cv->indexPathsForSelectedItems().empty());
    EXPECT_EQ(cv->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(cv->indexPathForItemAtPoint({150, 150}), (IndexPath{0, 4}));
    EXPECT_FALSE(cv->indexPathForItemAtPoint({350, 150}));     // right of the columns
    EXPECT_FALSE(cv->indexPathForItemAtPoint({50, 6000}));     // below the content
    EXPECT_FALSE(cv->indexPathForItemAtPoint({NAN, 10}));
    // After the data shrank, the old paths are gone.
    numbers->sections = {range(0, 5)};
    cv->reloadData();
    EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 7}));
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 4}));
    EXPECT_EQ(cv->visibleCells().size(), 5u);
    // Scrolling to an item puts it where asked.
    numbers->sections = {range(0, 60)};
    cv->reloadData();
    cv->scrollToItemAtIndexPath({0, 31}, ui::CollectionViewScrollPosition::CenteredVertically, false);
    EXPECT_EQ(cv->contentOffset(), (Point{0, 1000 + 50 - 200}));
    EXPECT_TRUE(cellAt({0, 31}));
    cv->scrollToItemAtIndexPath({0, 59}, ui::CollectionViewScrollPosition::Top, false);
    EXPECT_EQ(cv->contentOffset(), (Point{0, 2000 - 400}));   // clamped to the end
}

TEST_F(CollectionViewTest, BatchUpdatesLeaveTheFinalLayoutRight) {
    numbers->sections = {range(0, 10), range(100, 105)};
    cv->reloadData();
    cv->setContentOffset({0, 0});
    auto cell3 = cellAt({0, 3});
    auto cell5 = cellAt({0, 5});
    tap({50, 250});   // select item 6
    // Delete item 2, insert a new first item, move item 5 to the end of its section.
    bool done = false, finished = false;
    cv->performBatchUpdates(
        [&] {
            auto& s = numbers->sections[0];
            s.erase(s.begin() + 2);               // 0 1 3 4 5 6 7 8 9
            s.insert(s.begin(), 42);              // 42 0 1 3 4 5 6 7 8 9
            s.erase(std::find(s.begin(), s.end(), 5));
            s.push_back(5);                       // 42 0 1 3 4 6 7 8 9 5
            cv->deleteItems({{0, 2}});
            cv->insertItems({{0, 0}});
            cv->moveItem({0, 5}, {0, 9});
        },
        [&](bool f) {
            done = true;
            finished = f;
        });
    EXPECT_EQ(numbers->sections[0], (std::vector<long>{42, 0, 1, 3, 4, 6, 7, 8, 9, 5}));
    EXPECT_EQ(cv->numberOfItemsInSection(0), 10);
    // Surviving cells keep their content and move; the selection follows its item.
    EXPECT_EQ(cellAt({0, 3}), cell3);
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 5}}));
    base::Clock::advance(ui::CollectionView::kUpdateAnimationDuration + 0.1);
    EXPECT_TRUE(done);
    EXPECT_TRUE(finished);
    expectConsistent();
    cv->setContentOffset({0, 100});
    expectConsistent();
    EXPECT_EQ(cellAt({0, 9})->value, 5);

    // Sections: delete the first, insert one at the end.
    cv->setContentOffset({0, 0});
    numbers->sections = {range(100, 105), range(200, 202)};
    cv->performBatchUpdates([&] {
        cv->deleteSections({0});
        cv->insertSections({1});
    });
    expectConsistent();
    EXPECT_EQ(cellAt({0, 0})->value, 100);
    EXPECT_EQ(cellAt({1, 1})->value, 201);

    // An update that does not add up is a reload, not a crash.
    numbers->sections = {range(100, 108), range(200, 202)};
    cv->insertItems({{0, 5}});   // three items came, one was announced
    expectConsistent();
    EXPECT_EQ(cv->numberOfItemsInSection(0), 8);
}

TEST_F(CollectionViewTest, InteractiveMoveByLongPressReordersTheDataSource) {
    // The host's reordering: a long press begins, its moves update, its end ends.
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([cv = cv.get()](ui::GestureRecognizer& r) {
        const Point p = r.locationInView(cv);
        switch (r.state()) {
            case ui::GestureRecognizerState::Began:
                if (auto ip = cv->indexPathForItemAtPoint(p)) cv->beginInteractiveMovementForItemAtIndexPath(*ip);
                break;
            case ui::GestureRecognizerState::Changed: cv->updateInteractiveMovementTargetPosition(p); break;
            case ui::GestureRecognizerState::Ended: cv->endInteractiveMovement(); break;
            default: cv->cancelInteractiveMovement(); break;
        }
    });
    cv->addGestureRecognizer(press);
    auto moving = cellAt({0, 1});
    touches.touchDown(1, {150, 50});
    base::Clock::advance(0.6);
    ASSERT_TRUE(cv->isMovingItem());
    // Drag it over item 4 (second row, middle); the cell follows the finger, the others make room.
    for (int i = 1; i <= 10; ++i) {
        base::Clock::advance(0.02);
        touches.touchMove(1, {150 + 3.0 * i, 50 + 10.0 * i});
    }
    EXPECT_EQ(moving->center(), (Point{180, 150}));
    EXPECT_EQ(cellAt({0, 4}), moving);
    EXPECT_EQ(cellAt({0, 1})->value, 2);   // shown order 0 2 3 4 1 5 ...
    EXPECT_EQ(cellAt({0, 3})->value, 4);
    EXPECT_EQ(cv->contentOffset(), (Point{0, 0}));   // the long press holds the pan off
    EXPECT_TRUE(numbers->log.empty());               // nothing moves in the data until the end
    touches.touchUp(1, {180, 150});
    EXPECT_FALSE(cv->isMovingItem());
    EXPECT_EQ(numbers->log, (std::vector<std::string>{"move [0, 1] [0, 4]"}));
    EXPECT_EQ(std::vector<long>(numbers->sections[0].begin(), numbers->sections[0].begin() + 6),
              (std::vector<long>{0, 2, 3, 4, 1, 5}));
    base::Clock::advance(1);
    expectConsistent();
    EXPECT_EQ(moving->frame(), (Rect{100, 100, 100, 100}));

    // Cancelled: the data stays and so does the order shown.
    numbers->log.clear();
    ASSERT_TRUE(cv->beginInteractiveMovementForItemAtIndexPath({0, 0}));
    cv->updateInteractiveMovementTargetPosition({250, 350});
    EXPECT_EQ(cellAt({0, 0})->value, 2);
    cv->cancelInteractiveMovement();
    base::Clock::advance(1);
    EXPECT_TRUE(numbers->log.empty());
    expectConsistent();
}

using ui::testing::CenteringLayout;

TEST_F(CollectionViewTest, ACustomLayoutsTargetOffsetIsHonouredOnRelease) {
    auto carousel = std::make_shared<CenteringLayout>();
    carousel->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    carousel->setItemSize({120, 200});
    carousel->setMinimumLineSpacing(30);
    cv->setCollectionViewLayout(carousel);
    cv->setContentInset({0, 90, 0, 90});   // the first item can sit in the middle
    cv->setContentOffset({-90, 0});
    // Item i is centred at 60 + 150 i; a flick ends near some item and snaps it to the middle.
    touches.touchDown(1, {250, 200});
    for (int i = 1; i <= 6; ++i) {
        base::Clock::advance(0.016);
        touches.touchMove(1, {250 - 25.0 * i, 200});
    }
    touches.touchUp(1, {100, 200});
    ASSERT_EQ(carousel->proposals.size(), 1u);
    base::Clock::advance(5);
    const double x = cv->contentOffset().x;
    const double centre = x + 150;
    const double item = (centre - 60) / 150;
    EXPECT_NEAR(item, std::round(item), 1e-9);
    EXPECT_GT(std::round(item), 1);   // it went past the first items
    EXPECT_NEAR(x, std::round(item) * 150 + 60 - 150, 1e-9);
    // The middle item shows at full size, its neighbours smaller.
    const long mid = long(std::round(item));
    EXPECT_NEAR(cellAt({0, mid})->transform().a, 1, 1e-9);
    EXPECT_LT(cellAt({0, mid + 1})->transform().a, 0.6);
}

TEST_F(CollectionViewTest, ALongPressShowsTheContextMenuWithItsPreview) {
    int deleted = -1;
    std::vector<std::string> asked;
    numbers->menu = [&](const std::optional<IndexPath>& ip) -> std::shared_ptr<ui::CollectionViewMenuConfiguration> {
        asked.push_back(ip ? ui::toString(*ip) : "none");
        if (!ip) return nullptr;
        auto config = std::make_shared<ui::CollectionViewMenuConfiguration>();
        const long item = ip->item;
        config->previewProvider = [] {
            auto preview = ui::make<ui::View>();
            preview->setBackgroundColor(gfx::Color::p3(255, 0, 0));
            return ui::CollectionViewMenuPreview{preview, {200, 150}, nullptr};
        };
        config->actionProvider = [&deleted, item] {
            ui::CollectionViewMenu menu;
            menu.children.push_back({"Delete", nullptr, "DeleteIdentifier", ui::CollectionViewMenuAction::Destructive,
                                     [&deleted, item](const ui::CollectionViewMenuAction&) { deleted = int(item); }});
            menu.children.push_back({"Replace", nullptr, "EditIdentifier", 0, {}});
            return menu;
        };
        return config;
    };
    touches.touchDown(1, {150, 150});
    base::Clock::advance(0.6);
    touches.touchUp(1, {150, 150});
    ASSERT_TRUE(cv->presentedContextMenu());
    auto* menu = cv->presentedContextMenu();
    EXPECT_EQ(menu->superview(), root.get());
    EXPECT_EQ(asked, (std::vector<std::string>{"[0, 4]"}));
    EXPECT_TRUE(numbers->log.empty());   // the press selected nothing
    ASSERT_TRUE(menu->previewView());
    EXPECT_EQ(menu->previewView()->bounds().size, (gfx::Size{200, 150}));
    ASSERT_EQ(menu->actions().size(), 2u);
    // Drawn: the preview is red, the destructive title is drawn in red too.
    auto img = root->snapshotImage(1);
    const Rect pf = menu->previewView()->frame();
    EXPECT_EQ(img->pixelAt(int(pf.midX()), int(pf.midY())).r, 255);
    // Tap "Delete".
    const Rect row = menu->actionFrame(0);
    tap({row.midX(), row.midY()});
    EXPECT_EQ(deleted, 4);
    EXPECT_FALSE(cv->presentedContextMenu());
    EXPECT_TRUE(numbers->log.empty());

    // Between items there is no menu (the delegate said so) and the press does nothing.
    layout->setMinimumInteritemSpacing(20);
    layout->setItemSize({80, 100});
    cv->layoutIfNeeded();
    touches.touchDown(1, {95, 50});
    base::Clock::advance(0.6);
    touches.touchUp(1, {95, 50});
    EXPECT_FALSE(cv->presentedContextMenu());
    EXPECT_EQ(asked.back(), "none");
    // Shown from code, closed by a tap on the backdrop.
    ASSERT_TRUE(cv->presentContextMenuAtPoint({50, 50}));
    tap({5, 790});
    EXPECT_FALSE(cv->presentedContextMenu());

    // A preview controller: its view at its preferred size, kept while the menu shows; a preview
    // taller than the room left is scaled down keeping its aspect.
    std::weak_ptr<ui::ViewController> kept;
    numbers->menu = [&](const std::optional<IndexPath>&) {
        auto config = std::make_shared<ui::CollectionViewMenuConfiguration>();
        config->previewProvider = [&kept] {
            auto controller = ui::makeController<ui::ViewController>();
            controller->setPreferredContentSize({300, 1540});
            kept = controller;
            return ui::CollectionViewMenuPreview::forController(controller);
        };
        return config;
    };
    ASSERT_TRUE(cv->presentContextMenuAtPoint({50, 50}));
    ASSERT_TRUE(kept.lock());
    EXPECT_EQ(cv->presentedContextMenu()->previewView(), kept.lock()->view());
    EXPECT_NEAR(cv->presentedContextMenu()->previewView()->bounds().height(), 770, 1e-9);   // 800 - 2 x 15
    EXPECT_NEAR(cv->presentedContextMenu()->previewView()->bounds().width(), 150, 1e-9);
    cv->dismissContextMenu();
    EXPECT_FALSE(kept.lock());
}

TEST_F(CollectionViewTest, SupplementaryViewsAreRegisteredAndDequeuedByKind) {
    cv->registerClassForSupplementaryViewOfKind<Header>(ui::kCollectionElementKindSectionHeader, "Header");
    layout->setHeaderReferenceSize({0, 30});
    numbers->sections = {range(0, 3), range(10, 13), range(20, 23)};
    cv->reloadData();
    auto headers = cv->visibleSupplementaryViewsOfKind(ui::kCollectionElementKindSectionHeader);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(cv->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, {1, 0})->frame(),
              (Rect{0, 130, 300, 30}));
    EXPECT_EQ(cellAt({1, 0})->frame(), (Rect{0, 160, 100, 100}));
    EXPECT_EQ(headers[0]->reuseIdentifier(), "Header");
    // Scrolled past, they go to the pool and come back for other sections.
    numbers->sections.assign(20, range(0, 3));
    cv->reloadData();
    cv->setContentOffset({0, 1300});
    EXPECT_FALSE(cv->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, {0, 0}));
    EXPECT_TRUE(cv->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader, {10, 0}));
}

TEST_F(CollectionViewTest, ScrollingTenThousandItemsKeepsTheLiveCellsBounded) {
    cv->setFrame({0, 0, 390, 844});
    layout->setItemSize({97.5, 97.5});
    numbers->sections = {range(0, 10000)};
    cv->reloadData();
    root->layoutIfNeeded();
    numbers->displayed = numbers->endedDisplaying = 0;
    const std::size_t onScreen = cv->visibleCells().size();
    EXPECT_EQ(onScreen, 4u * 9u);   // 844 / 97.5 = 8.7 rows
    std::size_t most = 0;
    const double end = cv->maximumContentOffset().y;
    for (double y = 0; y <= end; y += 37) {
        cv->setContentOffset({0, y});
        most = std::max(most, cv->visibleCells().size());
    }
    cv->setContentOffset({0, end});
    EXPECT_EQ(cellAt({0, 9999})->value, 9999);
    // At most ten rows show at once; every cell ever made is one of them or waits in the pool.
    EXPECT_LE(most, 40u);
    EXPECT_LE(cv->numberOfCellsCreated(), most + 8);
    EXPECT_LE(cv->visibleCells().size() + cv->numberOfReusableCells(), cv->numberOfCellsCreated());
    EXPECT_EQ(numbers->displayed - numbers->endedDisplaying, int(cv->visibleCells().size()) - int(onScreen));
    EXPECT_LE(cv->subviews().size(), 40u);
}

}  // namespace
