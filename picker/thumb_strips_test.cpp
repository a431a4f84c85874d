/*
 * Checks both thumbnail strips through what a host sees: cell frames, check marks, callback
 * arguments and snapshot pixels. Where cells matter, a strip is added to the harness window and
 * the loop is run until idle first, because the helpers read the cells that the collection view
 * has made. Taps go through the harness at window coordinates, so they also cover the insets and
 * the hit area. Picture files are needed by one test only and live in a folder that goes away with
 * it.
 */
#include "picker/thumb_strips.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

#include "app/shell/picture_table.h"
#include "picker/photo_cell.h"
#include "picker/picker_test_support.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using vl::ImageCollectionView;
using vl::MaskCollectionView;
using vl::PhotoCell;
using vl::ThumbItem;
using vl::testing::isAccentGreen;
using vl::testing::solidPicture;

const gfx::RGBA8 kRed{230, 20, 20, 255}, kBlue{20, 20, 230, 255}, kYellow{230, 220, 20, 255};

// Compares red, green and blue, each within the tolerance, and ignores alpha. kRed and kBlue
// differ by 210 in red, so the default of 30 cannot confuse them.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 30) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A null from the collection view passes through the cast as null, and a cell of another class
// becomes null too.
std::shared_ptr<PhotoCell> cellAt(ui::CollectionView& cv, long item) {
    return std::dynamic_pointer_cast<PhotoCell>(cv.cellForItemAtIndexPath({0, item}));
}

// The items whose check mark shows.
std::vector<long> markedItems(ui::CollectionView& cv, long count) {
    std::vector<long> marked;
    // An item without a cell is passed over, so the result speaks only for items that have one.
    for (long i = 0; i < count; ++i)
        if (auto cell = cellAt(cv, i); cell && !cell->checkedView()->isHidden()) marked.push_back(i);
    return marked;
}

// The item must have a cell already, so run the loop first. Converting to a null view gives window
// coordinates, which h.tap takes.
gfx::Point centreInWindow(ui::CollectionView& cv, long item) {
    auto cell = cellAt(cv, item);
    return cell->convertPointTo({cell->bounds().width() / 2, cell->bounds().height() / 2}, nullptr);
}

// The process id in the name keeps two runs at the same time out of each other's files. The
// destructor removes the whole tree, with folders that a test adds later.
struct TempFolder {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vl-strips-" + std::to_string(::getpid()));
    // Makes the parent folder as well. thumb-set must exist before write() can put a file into it.
    TempFolder() { std::filesystem::create_directories(dir / "thumb-set"); }
    ~TempFolder() { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const gfx::ImagePtr& picture) const {
        const auto path = dir / name;
        // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning a
        // string cannot do. A failed write fails the test but the path still comes back.
        EXPECT_TRUE(gfx::writeImageFile(path.string(), *picture, gfx::ImageFileType::PNG).ok());
        return path.string();
    }
};

TEST(ImageCollectionView, ItemsTakeTheirSizeFromTheShorterSideAndTheRatio) {
    struct Case { gfx::Size view; double ratio; gfx::Size item; };
    const Case cases[] = {
        {{300, 50}, 1.5, {75, 50}},
        {{80, 300}, 2, {80, 40}},   // taller than wide: the width binds
        {{60, 60}, 1, {60, 60}},    // square counts as wide
        {{300, 50}, 0, {50, 50}},   // no usable ratio: square items
        {{300, 50}, -2, {50, 50}},
    };
    // Checks the rule twice: in the static function, and in a strip that has had no layout pass,
    // so creation itself must size the items. For 300 x 50 and 1.5 the width is 50 x 1.5 = 75; for
    // 80 x 300 and 2 the height is 80 / 2 = 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.width << "x" << c.view.height << " ratio " << c.ratio);
        EXPECT_EQ(ImageCollectionView::itemSizeFor(c.view, c.ratio), c.item);
        auto strip = ui::make<ImageCollectionView>(gfx::Rect{0, 0, c.view.width, c.view.height}, c.ratio);
        EXPECT_EQ(strip->flowLayout()->itemSize(), c.item);
    }
    // On screen: 15 pt in from the left and 15 pt apart; setRatio sizes the items again.
    host::testing::Harness h("phone-390");
    auto strip = ui::make<ImageCollectionView>(gfx::Rect{0, 200, 390, 50}, 1.5);
    strip->setDataSource({solidPicture(10, 10, kRed), solidPicture(10, 10, kBlue), solidPicture(10, 10, kRed)});
    h.window()->addSubview(strip);
    h.runUntilIdle();
    // Cell frames are in content coordinates, so the first starts at 0 and the second at 75 + 15 =
    // 90. The inset of 15 shows only in window coordinates.
    EXPECT_EQ(cellAt(*strip->collectionView(), 0)->frame(), (gfx::Rect{0, 0, 75, 50}));
    EXPECT_EQ(cellAt(*strip->collectionView(), 1)->frame().x(), 90);
    EXPECT_EQ(strip->collectionView()->contentInset(), (gfx::EdgeInsets{0, 15, 0, 15}));
    EXPECT_EQ(centreInWindow(*strip->collectionView(), 0), (gfx::Point{15 + 37.5, 225}));
    strip->setRatio(2);
    // Read without running the loop: setRatio must change the layout at once, here to 50 x 2 = 100
    // wide.
    EXPECT_EQ(strip->flowLayout()->itemSize(), (gfx::Size{100, 50}));
}

TEST(ImageCollectionView, ATapPassesTheThumbnailAndThePictureByTheThumbPathRule) {
    TempFolder folder;
    // Every file has a pixel size that tells it from its partner, so the size alone shows which
    // one was loaded.
    const std::string thumbPath = folder.write("thumb-lab-mask3.png", solidPicture(30, 30, kRed));
    folder.write("lab-mask3.png", solidPicture(60, 60, kBlue));
    const std::string plainPath = folder.write("plain.png", solidPicture(40, 40, kYellow));
    // Every "thumb-" goes, the folder's as well: thumb-set/thumb-a.png gives set/a.png.
    std::filesystem::create_directories(folder.dir / "set");
    // Taking "thumb-" out of the file name alone would lead to thumb-set/a.png, which is not
    // there, and no picture would be passed.
    const std::string nestedThumb = folder.write("thumb-set/thumb-a.png", solidPicture(20, 20, kRed));
    folder.write("set/a.png", solidPicture(50, 50, kYellow));
    const gfx::ImagePtr picture = solidPicture(70, 70, kBlue);

    host::testing::Harness h("phone-390");
    auto strip = ui::make<ImageCollectionView>(gfx::Rect{0, 200, 390, 50}, 1);
    // The list with one picture is not a pair, so it must pass nothing although its picture is
    // valid.
    const std::vector<ThumbItem> items = {thumbPath, plainPath, picture, std::monostate{},
                                          std::vector<gfx::ImagePtr>{picture}, nestedThumb};
    strip->setDataSource(items);
    h.window()->addSubview(strip);
    h.runUntilIdle();

    struct Call { gfx::ImagePtr thumb, picture; std::int64_t index, selectedDuringCall; };
    std::optional<Call> call;
    // Reads selectedIndex inside the callback, which shows whether the strip stores the new choice
    // too early: -1 is due on the first tap, 0 on the second.
    strip->selectedBlock = [&](const gfx::ImagePtr& t, const gfx::ImagePtr& p, std::int64_t i) {
        call = Call{t, p, i, strip->selectedIndex()};
    };
    struct Case {
        long item;
        std::optional<gfx::Size> thumb, picture;   // pixel sizes; nullopt: none passed
    };
    const Case cases[] = {
        {0, gfx::Size{30, 30}, gfx::Size{60, 60}},
        {1, std::nullopt, gfx::Size{40, 40}},
        {2, std::nullopt, gfx::Size{70, 70}},
        {3, std::nullopt, std::nullopt},
        {4, std::nullopt, std::nullopt},
        {5, gfx::Size{20, 20}, gfx::Size{50, 50}},
    };
    std::int64_t previous = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Cleared before each tap, so that the call for the item before cannot pass for a new one.
        call.reset();
        // With 50 pt cells and 15 pt gaps, item 5 has its middle at 15 + 5 x 65 + 25 = 365, still
        // inside the 390 pt window, so no scrolling is needed.
        h.tap(centreInWindow(*strip->collectionView(), c.item));
        h.runUntilIdle();
        ASSERT_TRUE(call);
        EXPECT_EQ(call->index, c.item);
        EXPECT_EQ(call->selectedDuringCall, previous);
        EXPECT_EQ(strip->selectedIndex(), c.item);
        // Presence is compared first and sizes only when both sides exist, so a missing picture is
        // reported and not dereferenced.
        EXPECT_EQ(bool(call->thumb), c.thumb.has_value());
        if (call->thumb && c.thumb) {
            EXPECT_EQ(call->thumb->pixelSize(), *c.thumb);
        }
        EXPECT_EQ(bool(call->picture), c.picture.has_value());
        if (call->picture && c.picture) {
            EXPECT_EQ(call->picture->pixelSize(), *c.picture);
        }
        EXPECT_EQ(markedItems(*strip->collectionView(), long(items.size())), std::vector<long>{c.item});
        previous = c.item;
    }
    // The last call is that of item 5, so yellow shows that set/a.png was read.
    EXPECT_TRUE(near(call->picture->pixelAt(5, 5), kYellow));
}

TEST(ImageCollectionView, TheCheckMarkAloneMarksTheSelection) {
    host::testing::Harness h("phone-390");
    h.window()->setBackgroundColor(gfx::Color::p3(40, 40, 40));
    auto strip = ui::make<ImageCollectionView>(gfx::Rect{0, 200, 390, 60}, 1);
    strip->setDataSource({solidPicture(60, 60, kBlue), solidPicture(60, 60, kBlue), solidPicture(60, 60, kBlue)});
    h.window()->addSubview(strip);
    h.runUntilIdle();
    auto shot = [&] { return h.snapshot(); };
    auto greenPixels = [&](const gfx::ImagePtr& s) {
        // Pixels per point of the snapshot. Stepping by half points gives four samples per square
        // point at any screen scale.
        const double k = s->pixelSize().width / 390;
        long green = 0;
        for (double y = 200; y < 260; y += 0.5)
            for (double x = 0; x < 390; x += 0.5) green += isAccentGreen(s->pixelAt(int(x * k), int(y * k)));
        return green;
    };
    // -1 at the start: no mark anywhere.
    EXPECT_EQ(strip->selectedIndex(), -1);
    EXPECT_TRUE(markedItems(*strip->collectionView(), 3).empty());
    EXPECT_EQ(greenPixels(shot()), 0);

    strip->setSelectedIndex(1);
    h.runUntilIdle();
    EXPECT_EQ(markedItems(*strip->collectionView(), 3), std::vector<long>{1});
    auto cell = cellAt(*strip->collectionView(), 1);
    EXPECT_EQ(cell->checkedView()->bounds().size, (gfx::Size{20, 20}));
    // Half of the side of 20, which makes the mark a circle.
    EXPECT_EQ(cell->checkedView()->layer()->cornerRadius(), 10);
    EXPECT_TRUE(cell->cellBorderView()->isHidden());
    // The mark sits in the middle of the marked cell (75 + 30, 230), and no frame runs round it.
    const auto s = shot();
    const double k = s->pixelSize().width / 390;
    // The cell starts at 15 + 75 = 90 in the window, so the mark's middle is at 120, and 7 pt
    // beside it is still within the radius of 10. The next check samples 1 pt inside the cell's
    // edge, where a frame would run.
    EXPECT_TRUE(isAccentGreen(s->pixelAt(int((90 + 30 - 7) * k), int(230 * k))));
    EXPECT_FALSE(isAccentGreen(s->pixelAt(int((90 + 1) * k), int(230 * k))));
    // The mark's square holds 4 x 20 x 20 = 1600 samples, its circle about 1257. A 1 pt frame
    // round the 60 pt cell would add 944 and break the limit.
    EXPECT_LT(greenPixels(s), 4 * 20 * 20 + 1);

    strip->setSelectedIndex(-1);
    h.runUntilIdle();
    EXPECT_EQ(greenPixels(shot()), 0);
}

TEST(ImageCollectionView, CellLooksInsetsByShapeAndPairsByAppearance) {
    host::testing::Harness h("phone-390");
    const gfx::RGBA8 dark{200, 0, 0, 255}, light{0, 0, 200, 255};
    auto strip = ui::make<ImageCollectionView>(gfx::Rect{0, 200, 390, 60}, 1);
    // These two are plain fields that reload nothing, so they are set before setDataSource, which
    // does.
    strip->cellBgColor = gfx::Color::p3(10, 200, 200);
    strip->allowCellCorner = true;
    strip->setAlignCenter(true);
    strip->setDataSource({std::vector<gfx::ImagePtr>{solidPicture(60, 60, dark), solidPicture(60, 60, light)}, std::monostate{}});
    h.window()->addSubview(strip);
    h.runUntilIdle();
    auto pair = cellAt(*strip->collectionView(), 0), empty = cellAt(*strip->collectionView(), 1);
    EXPECT_EQ(pair->layer()->cornerRadius(), 8);
    EXPECT_TRUE(pair->clipsToBounds());
    EXPECT_EQ(empty->backgroundColor(), strip->cellBgColor);
    EXPECT_EQ(empty->contentView()->backgroundColor(), strip->cellBgColor);
    // Drawn at scale 1, so pixel (30, 40) is also the point (30, 40) of the 60 x 60 cell, 10 below
    // its middle.
    auto middle = [&](PhotoCell& cell) { return cell.snapshotImage(1)->pixelAt(30, 40); };
    EXPECT_TRUE(near(middle(*pair), light));
    EXPECT_TRUE(near(middle(*empty), {10, 200, 200, 255}));
    h.window()->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    h.runUntilIdle();
    // Asks for the cell again, so the check holds whether or not the strip replaced its cells.
    EXPECT_TRUE(near(middle(*cellAt(*strip->collectionView(), 0)), dark));

    // A strip taller than wide takes its insets at the top and bottom, also after a layout pass.
    auto column = ui::make<ImageCollectionView>(gfx::Rect{0, 300, 60, 300}, 1);
    // At creation the insets are still on the left and right; the layout pass after addSubview
    // turns them.
    EXPECT_EQ(column->collectionView()->contentInset(), (gfx::EdgeInsets{0, 15, 0, 15}));
    h.window()->addSubview(column);
    h.runUntilIdle();
    EXPECT_EQ(column->collectionView()->contentInset(), (gfx::EdgeInsets{15, 0, 15, 0}));
    EXPECT_EQ(column->collectionView()->frame(), (gfx::Rect{0, 0, 60, 300}));
}

TEST(MaskCollectionView, ListsTheShapesWithTheFirstMarkedAndReportsTaps) {
    host::testing::Harness h("phone-390");
    auto strip = ui::make<MaskCollectionView>(gfx::Rect{0, 300, 390, 60});
    // One entry for no mask, five shapes and fifteen lab masks make 21. A picture that fails to
    // load is left out, so the count also proves that all were loaded.
    ASSERT_EQ(strip->dataSource().size(), 21u);
    EXPECT_EQ(strip->dataSource()[0]->size(), vl::pictureNamed("textmask-0")->size());
    // The 40 pt row is centred in the 60 pt view: (60 - 40) / 2 = 10.
    EXPECT_EQ(strip->collectionView()->frame(), (gfx::Rect{0, 10, 390, 40}));
    h.window()->addSubview(strip);
    h.runUntilIdle();
    auto& cv = *strip->collectionView();
    EXPECT_EQ(markedItems(cv, 6), std::vector<long>{0});
    // At scale 2 the 35 pt cell is 70 pixels wide with its middle at 35, so the sample lies 4 pt
    // from it, within the mark.
    EXPECT_TRUE(isAccentGreen(cellAt(cv, 0)->snapshotImage(2)->pixelAt(35 - 8, 35)));   // right of the middle

    std::optional<std::pair<gfx::ImagePtr, std::int64_t>> chosen;
    strip->selectedBlock = [&](const gfx::ImagePtr& p, std::int64_t i) { chosen.emplace(p, i); };
    h.tap(centreInWindow(cv, 2));
    h.runUntilIdle();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->second, 2);
    // Compares the pointers: the callback must pass the very picture of the list, not an equal
    // one.
    EXPECT_EQ(chosen->first, strip->dataSource()[2]);
    EXPECT_EQ(strip->selectedIndex(), 2);
    EXPECT_EQ(markedItems(cv, 6), std::vector<long>{2});

    // The loop is not run after this call, so the mark must leave the visible cell at once.
    strip->clearSelectedStatus();
    EXPECT_EQ(strip->selectedIndex(), -1);
    EXPECT_TRUE(markedItems(cv, 6).empty());
    strip->clearSelectedStatus();   // nothing marked: nothing to clear
    EXPECT_EQ(strip->selectedIndex(), -1);

    // The host's index set before the strip is shown is the one marked.
    auto opened = ui::make<MaskCollectionView>(gfx::Rect{0, 400, 390, 60});
    opened->setSelectedIndex(4);
    h.window()->addSubview(opened);
    h.runUntilIdle();
    EXPECT_EQ(markedItems(*opened->collectionView(), 6), std::vector<long>{4});
    // A wider frame later: the strip keeps its row and takes the width.
    opened->setFrame({0, 400, 300, 80});
    opened->layoutIfNeeded();
    // The row stays at y 10, although centring in the new height of 80 would give 20: only the
    // width follows the frame.
    EXPECT_EQ(opened->collectionView()->frame(), (gfx::Rect{0, 10, 300, 40}));
}

TEST(MaskCollectionView, TheShapesAreCloserOnANarrowScreen) {
    struct Case { const char* device; double gap; };
    // 375 is the limit itself and keeps the full gap; at 320 the ratio of 0.8 gives 30 x 0.8 = 24.
    for (const Case& c : {Case{"phone-390", 30}, Case{"phone-375", 30}, Case{"phone-320", 24}}) {
        SCOPED_TRACE(c.device);
        // The harness comes before the strip, whose ratio depends on the width of the device's
        // screen.
        host::testing::Harness h(c.device);
        auto strip = ui::make<MaskCollectionView>(gfx::Rect{0, 300, 320, 60});
        h.window()->addSubview(strip);
        h.runUntilIdle();
        EXPECT_DOUBLE_EQ(strip->deviceRatio(), c.gap / 30);
        auto first = cellAt(*strip->collectionView(), 0), second = cellAt(*strip->collectionView(), 1);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->frame().size, (gfx::Size{35, 35}));
        EXPECT_DOUBLE_EQ(second->frame().x() - first->frame().maxX(), c.gap);
    }
}

}  // namespace
