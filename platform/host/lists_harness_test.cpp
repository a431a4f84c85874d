// Lists and text input end to end in the harness's window, driven by the host's fingers and typing
// on the manual clock: flow-layout frames as drawn, paging, a custom layout's snapping, reuse
// without the selection mark, reordering by a long press, a digits-only field with input-method
// composition and its notifications, and a view that follows the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/host/harness.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/long_press.h"
#include "platform/ui/make.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/testing/collection_fixtures.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace {

using gfx::Point;
using gfx::Rect;
using gfx::Size;
using ui::IndexPath;

constexpr double kScale = 3;   // phone-390
const gfx::RGBA8 kWhite{255, 255, 255, 255};
const gfx::RGBA8 kMark{0, 200, 0, 255};   // the selection mark

// A colour of its own for every value, so the screen shows which item went where.
gfx::Color colourFor(long value) { return gfx::Color::p3(int(40 + value), 0, 200); }
gfx::RGBA8 bytesFor(long value) { return {std::uint8_t(40 + value), 0, 200, 255}; }

gfx::RGBA8 pixel(const gfx::ImagePtr& shot, Point screen) {
    return shot->pixelAt(int(screen.x * kScale), int(screen.y * kScale));
}

// The rectangle (screen points) of the run of `colour` through `inside`, measured along its row
// and its column of pixels.
Rect measuredRect(const gfx::ImagePtr& shot, Point inside, gfx::RGBA8 colour) {
    const int px = int(inside.x * kScale), py = int(inside.y * kScale);
    const int w = int(shot->pixelSize().width), h = int(shot->pixelSize().height);
    int left = px, right = px, top = py, bottom = py;
    while (left > 0 && shot->pixelAt(left - 1, py) == colour) --left;
    while (right + 1 < w && shot->pixelAt(right + 1, py) == colour) ++right;
    while (top > 0 && shot->pixelAt(px, top - 1) == colour) --top;
    while (bottom + 1 < h && shot->pixelAt(px, bottom + 1) == colour) ++bottom;
    return {left / kScale, top / kScale, (right + 1 - left) / kScale, (bottom + 1 - top) / kScale};
}

Rect onScreen(const ui::View& view, const Rect& local) {
    const Point o = host::testing::Harness::toScreen(view, local.origin);
    return {o.x, o.y, local.width(), local.height()};
}

using ItemCell = ui::testing::ValueCell;

// One section of values, sized by a table when it has one; records selection and moves.
struct Items : ui::CollectionViewDataSource, ui::CollectionViewDelegateFlowLayout {
    std::vector<long> values;
    std::vector<Size> sizes;
    std::vector<std::string> log;

    long numberOfItemsInSection(ui::CollectionView&, long) override { return long(values.size()); }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const IndexPath& ip) override {
        auto cell = std::static_pointer_cast<ItemCell>(cv.dequeueReusableCell("Item", ip));
        cell->value = values.at(std::size_t(ip.item));
        cell->setBackgroundColor(colourFor(cell->value));
        return cell;
    }
    void moveItemAtIndexPath(ui::CollectionView&, const IndexPath& from, const IndexPath& to) override {
        log.push_back("move " + ui::toString(from) + " " + ui::toString(to));
        const long v = values.at(std::size_t(from.item));
        values.erase(values.begin() + from.item);
        values.insert(values.begin() + to.item, v);
    }
    void didSelectItemAtIndexPath(ui::CollectionView&, const IndexPath& ip) override { log.push_back("select " + ui::toString(ip)); }
    void didDeselectItemAtIndexPath(ui::CollectionView&, const IndexPath& ip) override {
        log.push_back("deselect " + ui::toString(ip));
    }
    std::optional<Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&, const IndexPath& ip) override {
        if (sizes.empty()) return std::nullopt;
        return sizes.at(std::size_t(ip.item));
    }
};

std::vector<long> firstValues(long n) {
    std::vector<long> v(std::size_t(n), 0);
    for (long i = 0; i < n; ++i) v[std::size_t(i)] = i;
    return v;
}

// A collection view in the harness's window: 300 x 400 at (45, 150), 100 pt square cells without
// spacing (3 columns by 4 rows on screen), 60 items.
struct Grid {
    std::shared_ptr<ui::CollectionViewFlowLayout> layout = std::make_shared<ui::CollectionViewFlowLayout>();
    std::shared_ptr<Items> items = std::make_shared<Items>();
    std::shared_ptr<ui::CollectionView> cv;

    Grid(host::testing::Harness& h, Rect frame = {45, 150, 300, 400}) {
        layout->setItemSize({100, 100});
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        cv = ui::make<ui::CollectionView>(frame, std::static_pointer_cast<ui::CollectionViewLayout>(layout));
        cv->setBackgroundColor(gfx::Color::whiteColor());
        cv->registerClass<ItemCell>("Item");
        items->values = firstValues(60);
        cv->setDataSource(items);
        cv->setDelegate(items);
        h.window()->addSubview(cv);
        h.runUntilIdle();
    }
    std::shared_ptr<ItemCell> cellAt(IndexPath ip) const {
        return std::static_pointer_cast<ItemCell>(cv->cellForItemAtIndexPath(ip));
    }
    // A point of the collection view's frame (not its scrolled content) on screen.
    Point screen(Point inFrame) const { return {cv->frame().x() + inFrame.x, cv->frame().y() + inFrame.y}; }
};

TEST(ListsHarness, FlowLayoutCellsSitAndAreDrawnInTheFramesTheirSizesGive) {
    host::testing::Harness h("phone-390");
    Grid g(h, {35, 120, 320, 600});
    g.layout->setSectionInset({10, 15, 10, 15});   // 290 pt across
    g.layout->setMinimumLineSpacing(10);
    g.layout->setMinimumInteritemSpacing(5);
    struct Case {
        const char* name;
        std::vector<Size> sizes;
        std::vector<Rect> expected;   // in content coordinates
        Size content;
    };
    const Case cases[] = {
        {"mixed sizes: full lines justified, items centred in their line, last line left-aligned",
         {{100, 50}, {100, 60}, {100, 50}, {60, 40}, {200, 40}, {80, 40}},
         {{15, 15, 100, 50}, {205, 10, 100, 60}, {15, 80, 100, 50}, {245, 85, 60, 40}, {15, 140, 200, 40}, {220, 140, 80, 40}},
         {320, 190}},
        {"a lone item in a full line is centred; alone in the last line it is left",
         {{250, 30}, {250, 30}, {100, 30}},
         {{35, 10, 250, 30}, {35, 50, 250, 30}, {15, 90, 100, 30}},
         {320, 130}},
        {"a grid's last line keeps the columns",
         {{90, 90}, {90, 90}, {90, 90}, {90, 90}, {90, 90}},
         {{15, 10, 90, 90}, {115, 10, 90, 90}, {215, 10, 90, 90}, {15, 110, 90, 90}, {115, 110, 90, 90}},
         {320, 210}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g.items->sizes = c.sizes;
        g.items->values = firstValues(long(c.sizes.size()));
        g.cv->reloadData();
        h.runUntilIdle();
        EXPECT_EQ(g.cv->contentSize(), c.content);
        ASSERT_EQ(g.cv->visibleCells().size(), c.expected.size());
        const gfx::ImagePtr shot = h.snapshot();
        ASSERT_TRUE(shot);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            auto cell = g.cellAt({0, long(i)});
            ASSERT_TRUE(cell) << i;
            EXPECT_EQ(cell->frame(), c.expected[i]) << i;
            // Drawn where the layout put it: the cell's colour covers exactly its frame on screen.
            const Rect want = onScreen(*g.cv, c.expected[i]);
            EXPECT_EQ(measuredRect(shot, want.center(), bytesFor(long(i))), want) << i;
        }
        // Between the first two items of the first line the background shows.
        const Rect a = onScreen(*g.cv, c.expected[0]), b = onScreen(*g.cv, c.expected[1]);
        if (a.maxX() < b.x()) {
            EXPECT_EQ(pixel(shot, {(a.maxX() + b.x()) / 2, a.midY()}), kWhite);
        }
    }
}

// Records where the drags were told they would end, and how many decelerations ended.
struct DragLog : ui::ScrollViewDelegate {
    std::vector<Point> targets;
    int decelerationsEnded = 0;
    void scrollViewWillEndDragging(ui::ScrollView&, Point, Point* target) override { targets.push_back(*target); }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { ++decelerationsEnded; }
};

TEST(ListsHarness, APagingScrollViewDraggedByTheHostSnapsToPages) {
    host::testing::Harness h("phone-390");
    auto scroll = ui::make<ui::ScrollView>(Rect{45, 150, 300, 400});
    scroll->setContentSize({900, 400});
    scroll->setPagingEnabled(true);
    for (int page = 0; page < 3; ++page) {
        auto v = ui::make<ui::View>(Rect{300.0 * page, 0, 300, 400});
        v->setBackgroundColor(colourFor(page));
        scroll->addSubview(v);
    }
    auto log = std::make_shared<DragLog>();
    scroll->setDelegate(log);
    h.window()->addSubview(scroll);

    // The host's drags move 1/60 s a step: the step count sets the speed of the release.
    struct Case {
        const char* name;
        double dx;     // finger movement (negative: on to the right-hand pages)
        int steps;
        double expected;
    };
    const Case cases[] = {
        {"a quick short flick goes to the next page", -60, 10, 300},        // 0.36 pt/ms
        {"a slow short drag comes back", -100, 60, 0},                      // 0.1 pt/ms
        {"a slow drag past half the page goes on", -200, 100, 300},         // 0.12 pt/ms
        {"a quick long flick moves one page only", -450, 10, 300},
        {"a flick back from the first page stays there", 80, 10, 0},
    };
    const Point from{45 + 250, 350};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setContentOffset({0, 0});
        log->targets.clear();
        log->decelerationsEnded = 0;
        h.drag(from, {from.x + c.dx, from.y}, c.steps);
        h.advance(3);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().x, c.expected);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
        ASSERT_EQ(log->targets.size(), 1u);
        EXPECT_DOUBLE_EQ(log->targets[0].x, c.expected);
        EXPECT_EQ(log->decelerationsEnded, 1);
        EXPECT_FALSE(scroll->isDecelerating());
        // On screen the page fills the scroll view from edge to edge.
        const gfx::ImagePtr shot = h.snapshot();
        const long page = long(c.expected / 300);
        EXPECT_EQ(measuredRect(shot, {195, 350}, bytesFor(page)), (Rect{45, 150, 300, 400}));
    }
    // Flick after flick: page by page, never past the last one.
    scroll->setContentOffset({0, 0});
    for (double expected : {300, 600, 600}) {
        h.drag(from, {from.x - 100, from.y}, 5);
        h.advance(3);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().x, expected);
    }
}

using ui::testing::CenteringLayout;

TEST(ListsHarness, ACustomLayoutsTargetOffsetIsHonouredAfterAHostDrag) {
    host::testing::Harness h("phone-390");
    Grid g(h);
    auto carousel = std::make_shared<CenteringLayout>();
    carousel->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    carousel->setItemSize({120, 200});
    carousel->setMinimumLineSpacing(30);
    g.cv->setCollectionViewLayout(carousel);
    g.cv->setContentInset({0, 90, 0, 90});   // the first item can sit in the middle
    g.cv->setContentOffset({-90, 0});
    h.runUntilIdle();

    // Item i is centred at 60 + 150 i; a flick ends near some item and snaps it to the middle.
    h.drag(g.screen({250, 200}), g.screen({100, 200}), 6);
    ASSERT_EQ(carousel->proposals.size(), 1u);
    h.advance(5);
    const double x = g.cv->contentOffset().x;
    const double item = (x + 150 - 60) / 150;
    EXPECT_NEAR(item, std::round(item), 1e-9);
    EXPECT_GT(std::round(item), 1);   // it went past the first items
    EXPECT_FALSE(g.cv->isDecelerating());

    // The middle item is drawn at full size in the middle of the collection view; its neighbours
    // are smaller.
    const long mid = long(std::round(item));
    auto middle = g.cellAt({0, mid});
    ASSERT_TRUE(middle);
    EXPECT_NEAR(middle->transform().a, 1, 1e-9);
    ASSERT_TRUE(g.cellAt({0, mid + 1}));
    EXPECT_LT(g.cellAt({0, mid + 1})->transform().a, 0.6);
    const Rect drawn = measuredRect(h.snapshot(), g.screen({150, 200}), bytesFor(mid));
    EXPECT_NEAR(drawn.x(), 45 + 150 - 60, 1 / kScale);
    EXPECT_NEAR(drawn.width(), 120, 1 / kScale);
    EXPECT_NEAR(drawn.height(), 200, 1 / kScale);
}

TEST(ListsHarness, AReusedCellDoesNotCarryTheSelectionMark) {
    host::testing::Harness h("phone-390");
    Grid g(h);
    ASSERT_EQ(g.cv->visibleCells().size(), 12u);
    h.tap(g.screen({150, 150}));   // item 4
    EXPECT_EQ(g.items->log, (std::vector<std::string>{"select [0, 4]"}));
    auto selectedCell = g.cellAt({0, 4});
    ASSERT_TRUE(selectedCell);
    EXPECT_TRUE(selectedCell->isSelected());
    EXPECT_EQ(pixel(h.snapshot(), g.screen({150, 150})), kMark);

    // Flick it away: the cells leave and come back for later items.
    h.drag(g.screen({150, 350}), g.screen({150, 50}), 10);
    h.runUntilIdle();
    EXPECT_GT(g.cv->contentOffset().y, 400);
    EXPECT_FALSE(g.cv->cellForItemAtIndexPath({0, 4}));
    EXPECT_GT(selectedCell->reuses, 0);
    EXPECT_FALSE(selectedCell->isSelected());
    const gfx::ImagePtr away = h.snapshot();
    for (const auto& ip : g.cv->indexPathsForVisibleItems()) {
        auto cell = g.cellAt(ip);
        ASSERT_TRUE(cell);
        EXPECT_FALSE(cell->isSelected()) << cell->value;
        // Drawn in its own colour, not the mark, wherever the middle of the cell is on screen.
        const Rect r = onScreen(*g.cv, cell->frame());
        const Point c = r.center();
        if (c.y > 150 && c.y < 550) {
            EXPECT_EQ(pixel(away, c), bytesFor(cell->value)) << cell->value;
        }
    }
    EXPECT_LE(g.cv->numberOfCellsCreated(), 20u);

    // Back at the top the item is still selected, on whatever cell now shows it.
    g.cv->setContentOffset({0, 0});
    h.runUntilIdle();
    ASSERT_TRUE(g.cellAt({0, 4}));
    EXPECT_TRUE(g.cellAt({0, 4})->isSelected());
    const gfx::ImagePtr back = h.snapshot();
    EXPECT_EQ(pixel(back, g.screen({150, 150})), kMark);
    EXPECT_EQ(pixel(back, g.screen({50, 150})), bytesFor(3));
}

TEST(ListsHarness, ALongPressAndDragReordersTheDataSource) {
    host::testing::Harness h("phone-390");
    Grid g(h);
    ui::CollectionView* cv = g.cv.get();
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([cv](ui::GestureRecognizer& r) {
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
    auto moving = g.cellAt({0, 1});
    ASSERT_TRUE(moving);

    // Press item 1, hold, then drag it over item 4 (second row, middle).
    h.touches().touchDown(1, g.screen({150, 50}));
    h.advance(0.6);
    ASSERT_TRUE(cv->isMovingItem());
    for (int i = 1; i <= 10; ++i) {
        h.advance(1.0 / 60);
        h.touches().touchMove(1, g.screen({150 + 3.0 * i, 50 + 10.0 * i}));
    }
    EXPECT_EQ(moving->center(), (Point{180, 150}));   // it follows the finger
    EXPECT_EQ(cv->contentOffset(), (Point{0, 0}));     // the press holds the pan off
    EXPECT_TRUE(g.items->log.empty());                 // the data waits for the end
    h.touches().touchUp(1, g.screen({180, 150}));
    h.runUntilIdle();
    EXPECT_FALSE(cv->isMovingItem());
    EXPECT_EQ(g.items->log, (std::vector<std::string>{"move [0, 1] [0, 4]"}));
    EXPECT_EQ(std::vector<long>(g.items->values.begin(), g.items->values.begin() + 6), (std::vector<long>{0, 2, 3, 4, 1, 5}));
    EXPECT_EQ(moving->frame(), (Rect{100, 100, 100, 100}));

    // The screen shows the new order: slot by slot, each item's colour fills its 100 pt square.
    const gfx::ImagePtr shot = h.snapshot();
    const long shown[] = {0, 2, 3, 4, 1, 5};
    for (long slot = 0; slot < 6; ++slot) {
        const Rect want = onScreen(*cv, {100.0 * (slot % 3), 100.0 * (slot / 3), 100, 100});
        EXPECT_EQ(measuredRect(shot, want.center(), bytesFor(shown[slot])), want) << slot;
    }
}

// Digits as the number inputs take them: ASCII 0-9 only.
std::string digitsOnly(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c >= '0' && c <= '9') out += c;
    }
    return out;
}

// Refuses any change that holds something other than digits.
struct DigitVeto : ui::TextFieldDelegate {
    bool shouldChangeCharactersInRange(ui::TextField&, ui::Utf16Range, const std::string& replacement) override {
        return digitsOnly(replacement) == replacement;
    }
};

// Counts the text-field notifications of one field, checking each names that field.
struct FieldNotifications {
    int begin = 0, change = 0, end = 0;
    std::vector<base::ObserverToken> tokens;
    explicit FieldNotifications(ui::TextField& field) {
        for (const char* name : {ui::kTextFieldTextDidBeginEditingNotification, ui::kTextFieldTextDidChangeNotification,
                                 ui::kTextFieldTextDidEndEditingNotification}) {
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, &field, [this, &field](const base::Notification& n) {
                    EXPECT_EQ(ui::TextField::fromNotification(n), &field);
                    if (n.name == ui::kTextFieldTextDidBeginEditingNotification) ++begin;
                    if (n.name == ui::kTextFieldTextDidChangeNotification) ++change;
                    if (n.name == ui::kTextFieldTextDidEndEditingNotification) ++end;
                }));
        }
    }
};

TEST(ListsHarness, ATextFieldFiltersTypingToDigitsAndKeepsCompositionUntilCommitted) {
    host::testing::Harness h("phone-390");
    struct Case {
        const char* name;
        bool veto;             // the delegate refuses; else the change notification rewrites
        int changesTyped;      // notifications for typing "12a3"
        int changesComposed;   // for committing a composition of letters
    };
    const Case cases[] = {
        {"the delegate refuses letters", true, 3, 0},
        {"the change notification rewrites the text to its digits", false, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = ui::make<ui::TextField>(Rect{20, 200, 350, 44});
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setKeyboardType(ui::KeyboardType::NumberPad);
        auto veto = std::make_shared<DigitVeto>();
        base::ObserverToken rewrite;
        if (c.veto) {
            field->setDelegate(veto);
        } else {
            rewrite = base::NotificationCenter::defaultCenter().addObserver(
                ui::kTextFieldTextDidChangeNotification, field.get(), [](const base::Notification& n) {
                    ui::TextField* f = ui::TextField::fromNotification(n);
                    ASSERT_NE(f, nullptr);
                    f->setText(digitsOnly(f->text()));
                });
        }
        FieldNotifications heard(*field);
        h.window()->addSubview(field);

        h.tap(*field);
        ASSERT_TRUE(field->isEditing());
        EXPECT_EQ(heard.begin, 1);
        EXPECT_TRUE(h.type("12a3"));
        EXPECT_EQ(field->text(), "123");
        EXPECT_EQ(heard.change, c.changesTyped);

        // An input method composes letters: they show (the filter leaves them) until committed.
        ui::TextInput& input = *field;
        input.setMarkedText("n", {1, 0});
        input.setMarkedText("ni", {2, 0});
        EXPECT_EQ(field->text(), "123ni");
        EXPECT_TRUE(input.hasMarkedText());
        EXPECT_EQ(field->markedTextRange(), (gfx::CharacterRange{3, 2}));
        EXPECT_EQ(heard.change, c.changesTyped);
        input.insertText("\xE4\xBD\xA0");   // the commit is filtered like typing
        EXPECT_FALSE(input.hasMarkedText());
        EXPECT_EQ(field->text(), "123");
        EXPECT_EQ(heard.change, c.changesTyped + c.changesComposed);
        // A composed digit is committed as it stands.
        input.setMarkedText("4", {1, 0});
        input.unmarkText();
        EXPECT_EQ(field->text(), "1234");
        EXPECT_EQ(heard.change, c.changesTyped + c.changesComposed + 1);
        // Typing goes on after the composition.
        EXPECT_TRUE(h.type("x5"));
        EXPECT_EQ(field->text(), "12345");

        ASSERT_TRUE(field->resignFirstResponder());
        h.runUntilIdle();
        EXPECT_EQ(heard.end, 1);
        EXPECT_EQ(heard.begin, 1);
        EXPECT_FALSE(h.type("6"));   // nothing has the focus
        field->removeFromSuperview();
    }
}

TEST(ListsHarness, TheKeyboardWillShowNotificationMovesAViewByTheKeyboardsHeight) {
    host::testing::Harness h("phone-390");
    auto field = ui::make<ui::TextField>(Rect{20, 200, 350, 44});
    auto panel = ui::make<ui::View>(Rect{0, 744, 390, 100});
    panel->setBackgroundColor(colourFor(7));
    h.window()->addSubview(field);
    h.window()->addSubview(panel);
    std::vector<std::string> names;
    std::vector<base::ObserverToken> tokens;
    for (const char* name : {ui::kKeyboardWillShow, ui::kKeyboardWillHide}) {
        tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(name, nullptr, [&](const base::Notification& n) {
            names.push_back(n.name);
            auto end = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey);
            ASSERT_TRUE(end);
            const bool showing = n.name == ui::kKeyboardWillShow;
            panel->setFrame({0, showing ? 744 - end->height() : 744, 390, 100});
        }));
    }
    const double height = ui::Keyboard::shared().height();
    ASSERT_GT(height, 0);

    h.tap(*field);
    h.runUntilIdle();
    ASSERT_TRUE(field->isEditing());
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_EQ(names, (std::vector<std::string>{ui::kKeyboardWillShow}));
    EXPECT_EQ(panel->frame(), (Rect{0, 744 - height, 390, 100}));
    // On screen the panel now sits the keyboard's height higher.
    const gfx::ImagePtr up = h.snapshot();
    EXPECT_EQ(measuredRect(up, {195, 794 - height}, bytesFor(7)), (Rect{0, 744 - height, 390, 100}));

    ASSERT_TRUE(field->resignFirstResponder());
    h.runUntilIdle();
    EXPECT_EQ(names, (std::vector<std::string>{ui::kKeyboardWillShow, ui::kKeyboardWillHide}));
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    const gfx::ImagePtr down = h.snapshot();
    EXPECT_EQ(measuredRect(down, {195, 794}, bytesFor(7)), (Rect{0, 744, 390, 100}));
    EXPECT_EQ(pixel(down, {195, 744 - height + 50}), kWhite);
}

}  // namespace
