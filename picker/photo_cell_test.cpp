/*
 * Checks the thumbnail cell through its public calls, its subviews and the pixels it draws. The
 * plain tests build a cell under a harness for a chosen phone, configure it, force a layout and
 * compare frames, texts and colours. Those on the library fixture write picture files first, open
 * the library over them, and run the main loop until idle so that thumbnails can arrive. One test
 * holds a finished thumbnail back on the main queue to show that a rebound cell ignores it. The
 * last one draws eight looks side by side and writes them to a PNG file.
 */
#include "picker/photo_cell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/shell/control_colors.h"
#include "controls/p_icon_button.h"
#include "picker/picker_test_support.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using namespace photos::testing;
using vl::PhotoCell;
using vl::testing::isAccentGreen;
using vl::testing::greenDominates;
using vl::testing::solidPicture;

// The cell drawn on its own at scale 1, and the colour in its middle.
gfx::RGBA8 middleOf(PhotoCell& cell) {
    // The sample lies 20 pixels right of and below the centre, clear of the 24-point check mark in
    // the middle. The cell must therefore be more than 40 points wide and high, or the point falls
    // outside the picture.
    auto shot = cell.snapshotImage(1);
    return shot->pixelAt(int(shot->pixelSize().width / 2) + 20, int(shot->pixelSize().height / 2) + 20);
}

TEST(PhotoCellText, VideoDurations) {
    struct Case { double seconds; const char* text; };
    // The values sit at the edges: 59.9 and 3599.99 would move to the next minute or hour if they
    // were rounded, 3600 is the first with an hour field, and -4 is taken as zero.
    const Case cases[] = {{0, "00:00"}, {59.9, "00:59"}, {61, "01:01"}, {3599.99, "59:59"},
                          {3600, "01:00:00"}, {3725, "01:02:05"}, {-4, "00:00"}};
    for (const auto& c : cases) EXPECT_EQ(PhotoCell::durationText(c.seconds), c.text) << c.seconds;
}

TEST(PhotoCellLayout, VideoLabelSitsInTheCornerAndGoesForAPicture) {
    host::testing::Harness h("phone-390");
    auto cell = ui::make<PhotoCell>(gfx::Rect{0, 0, 100, 100});
    photos::Asset video;
    // No library is opened in this test, so no poster frame can arrive and the placeholder stays
    // for the colour check below.
    video.localIdentifier = "no-such-file";
    video.mediaType = photos::MediaType::Video;
    video.duration = 3725.4;
    cell->configWithAsset(video, false);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->videoLabel()->isHidden());
    EXPECT_EQ(cell->videoLabel()->text(), "01:02:05");
    const gfx::Rect f = cell->videoLabel()->frame();
    // The cell is 100 points wide and the label keeps a margin of 5, so its right and lower edges
    // lie at 95.
    EXPECT_NEAR(f.maxX(), 95, 0.01);
    EXPECT_NEAR(f.maxY(), 95, 0.01);
    EXPECT_GT(f.width(), 20);
    // The placeholder shows while nothing loaded.
    EXPECT_TRUE(near(middleOf(*cell), {32, 32, 32, 255}, 6));

    // Configuring the same cell again, as reuse does, has to take the duration away.
    cell->configWithImage(solidPicture(10, 10, {0, 0, 255, 255}), false);
    EXPECT_TRUE(cell->videoLabel()->isHidden());
}

TEST(PhotoCellLayout, PickNumberTypeAndMargin) {
    host::testing::Harness h("phone-390");
    struct Case { double side; long index; bool shown; const char* text; double pointSize; double margin; };
    // Sides 50 and 51 stand on either side of the limit where type and margin grow; index 11 gives
    // two digits, and -1 hides the number.
    const Case cases[] = {
        {50, 0, true, "1", 12, 3}, {51, 0, true, "1", 14, 5}, {80, 11, true, "12", 14, 5}, {80, -1, false, "", 14, 5},
    };
    for (const auto& c : cases) {
        // Packs side and index into one number for the failure message: side 80 with index 11
        // prints 8011.
        SCOPED_TRACE(c.side * 100 + c.index);
        auto cell = ui::make<PhotoCell>(gfx::Rect{0, 0, c.side, c.side});
        cell->showIndex(c.index);
        cell->layoutIfNeeded();
        const auto& label = cell->indexLabel();
        EXPECT_EQ(!label->isHidden(), c.shown);
        // A hidden number has no text or place worth checking.
        if (!c.shown) continue;
        EXPECT_EQ(label->text(), c.text);
        EXPECT_DOUBLE_EQ(label->font().pointSize(), c.pointSize);
        const gfx::Rect f = label->frame();
        EXPECT_NEAR(f.maxX(), c.side - c.margin, 0.01);
        EXPECT_NEAR(f.maxY(), c.side - c.margin, 0.01);
        // Holds for one digit and for two, because the width is never set below the height.
        EXPECT_GE(f.width(), f.height());
        EXPECT_NEAR(label->layer()->cornerRadius(), f.height() / 2, 0.01);
    }
    // Two digits make a pill wider than the one-digit circle.
    auto one = ui::make<PhotoCell>(gfx::Rect{0, 0, 80, 80});
    auto two = ui::make<PhotoCell>(gfx::Rect{0, 0, 80, 80});
    one->showIndex(0);
    two->showIndex(11);
    one->layoutIfNeeded();
    two->layoutIfNeeded();
    // One digit is narrower than the badge is high, so the height sets the width and the badge is
    // a circle.
    EXPECT_NEAR(one->indexLabel()->frame().width(), one->indexLabel()->frame().height(), 0.01);
    EXPECT_GT(two->indexLabel()->frame().width(), one->indexLabel()->frame().width());
}

// Cells are laid out again as a grid scrolls; what they draw (and the pictures kept of them) stays
// until something in them changes. A resize that crosses the 50 pt type size still changes it.
TEST(PhotoCellLayout, LayingOutAgainChangesNothingDrawn) {
    host::testing::Harness h("phone-390");
    // Covers a hidden number and a visible one, since the layout measures and places the label in
    // both cases.
    for (long index : {-1L, 3L}) {
        SCOPED_TRACE(index);
        auto cell = ui::make<PhotoCell>(gfx::Rect{0, 0, 97.5, 97.5});
        cell->showIndex(index);
        cell->layoutIfNeeded();
        // Taken after the first layout, which may still set frames and radius; from here on the
        // count must stand still.
        const std::uint64_t drawn = cell->layer()->contentVersion();
        for (int i = 0; i < 3; ++i) {
            // Without this mark layoutIfNeeded would have nothing to do and the loop would prove
            // nothing.
            cell->setNeedsLayout();
            cell->layoutIfNeeded();
        }
        EXPECT_EQ(cell->layer()->contentVersion(), drawn);
        // Going from 97.5 to 50 points crosses the limit, so the guard against setting an equal
        // font must let the new 12-point one through.
        cell->setFrame({0, 0, 50, 50});
        cell->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(cell->indexLabel()->font().pointSize(), 12);
    }
}

TEST(PhotoCellLayout, SelectionFrameIsThinnerOnNarrowScreens) {
    struct Case { const char* device; int frameWidth; };
    for (const Case c : {Case{"phone-320", 2}, Case{"phone-390", 3}}) {
        SCOPED_TRACE(c.device);
        // The harness comes before the cell, because initView reads the screen width when it picks
        // the border width.
        host::testing::Harness h(c.device);
        auto cell = ui::make<PhotoCell>(gfx::Rect{0, 0, 100, 100});
        // A black picture, so that any green found can only come from the marks.
        cell->configWithImage(solidPicture(100, 100, {0, 0, 0, 255}), false);
        cell->showSelectedStatus(true);
        EXPECT_TRUE(cell->selectedStatus());
        auto shot = cell->snapshotImage(1);
        // Counts green pixels inward from the left edge at half height. At scale 1 a pixel is a
        // point, so the count is the border width; the cap of 10 stops it well before the check
        // mark.
        int green = 0;
        while (green < 10 && isAccentGreen(shot->pixelAt(green, 50))) ++green;
        EXPECT_EQ(green, c.frameWidth);
        int mark = 0;   // the check mark in the middle
        for (int y = 40; y < 60; ++y)
            for (int x = 40; x < 60; ++x) mark += isAccentGreen(shot->pixelAt(x, y));
        // The square holds 20 x 20 = 400 pixels, so more than 150 green ones show a drawn mark and
        // not a few stray edges.
        EXPECT_GT(mark, 150);
        // The single-choice mark hides the number, and clears with the frame.
        cell->showIndex(3);
        // Deselecting right after showIndex must also hide the number that was just shown.
        cell->showSelectedStatus(false);
        EXPECT_TRUE(cell->indexLabel()->isHidden());
        EXPECT_TRUE(cell->cellBorderView()->isHidden());
        EXPECT_TRUE(cell->checkedView()->isHidden());
        EXPECT_FALSE(isAccentGreen(cell->snapshotImage(1)->pixelAt(1, 50)));
    }
}

TEST(PhotoCellImages, ResolutionTextCutsToWholePoints) {
    host::testing::Harness h("phone-390");
    struct Case { int w, h; double scale; const char* text; };
    // The sizes are in pixels and get divided by the scale: 5 x 7 at scale 2 is 2.5 x 3.5 points
    // and reads "2x3", where rounding could give "3x4".
    const Case cases[] = {{3002, 2401, 3, "1000x800"}, {10, 10, 1, "10x10"}, {5, 7, 2, "2x3"}};
    // One cell serves all cases, so each text also has to replace the one before.
    auto cell = ui::make<PhotoCell>(gfx::Rect{0, 0, 60, 60});
    for (const auto& c : cases) {
        auto picture = solidPicture(c.w, c.h, {10, 200, 10, 255})->withScale(c.scale);
        cell->configWithImage(picture, false);
        EXPECT_EQ(cell->resolutionLabel()->text(), c.text);
        EXPECT_TRUE(cell->resolutionLabel()->isHidden());   // users unhide it
    }
}

TEST(PhotoCellImages, FilesShowAndUnreadableFilesLeaveTheViewEmpty) {
    host::testing::Harness h("phone-390");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vl-photo-cell-files";
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.png").string(), bad = (dir / "bad.png").string();
    writeBytes(good, gfx::encodePNG(*solidPicture(20, 20, {250, 0, 0, 255})));
    // Begins like a PNG but ends after seven bytes, so the file exists and yet cannot be decoded.
    writeBytes(bad, base::Value::Data{0x89, 'P', 'N', 'G', 1, 2, 3});
    auto cell = ui::make<PhotoCell>(gfx::Rect{0, 0, 60, 60});
    cell->configWithURL(good, false);
    ASSERT_TRUE(cell->cellImageView()->image());
    EXPECT_TRUE(near(middleOf(*cell), {250, 0, 0, 255}, 20));
    // The cell still shows the good picture when the bad file is set, so an empty view proves that
    // a failed read clears the old picture.
    for (const std::string& path : {bad, (dir / "missing.png").string()}) {
        cell->configWithURL(path, false);
        EXPECT_FALSE(cell->cellImageView()->image()) << path;
    }
    // A small picture at its own size, centred, with autoSize.
    cell->configWithURL(good, true);
    // The picture is 20 points wide in a 60-point cell: (60 - 20) / 2 = 20 on each axis, with its
    // size kept.
    EXPECT_EQ(cell->cellImageView()->frame(), (gfx::Rect{20, 20, 20, 20}));
    std::filesystem::remove_all(dir);
}

// Gives these tests a group name of their own over the shared fixture, which supplies the folder,
// the opened library and the lookup by file name.
class PhotoCellLibrary : public LibraryFixture {};

TEST_F(PhotoCellLibrary, AnImagePairFollowsTheAppearanceWhileAnAssetKeepsItsThumbnail) {
    // The file has to be in the folder before the library is opened over it.
    writeBytes(root / "green.jpg", gfx::encodeJPEG(*solidPicture(200, 200, {20, 220, 20, 255}), 0.95));
    openLibrary();
    host::testing::Harness h("phone-390");
    auto window = h.window();
    auto pair = ui::make<PhotoCell>(gfx::Rect{0, 100, 100, 100});
    auto asset = ui::make<PhotoCell>(gfx::Rect{100, 100, 100, 100});
    window->addSubview(pair);
    window->addSubview(asset);
    const gfx::RGBA8 dark{200, 0, 0, 255}, light{0, 0, 200, 255};
    // The order counts: the first picture is for dark appearance, the last for light.
    pair->configWithImageArray({solidPicture(10, 10, dark), solidPicture(10, 10, light)});
    asset->configWithAsset(assetNamed("green.jpg"), false);
    h.runUntilIdle();
    // No style has been set yet; the harness starts in light appearance, so the last picture
    // shows.
    EXPECT_TRUE(near(middleOf(*pair), light, 20));
    EXPECT_TRUE(greenDominates(middleOf(*asset)));

    // Dark comes twice, so the change is tested in both directions and the pair is shown to
    // survive repeated switching.
    for (auto style : {ui::UserInterfaceStyle::Dark, ui::UserInterfaceStyle::Light, ui::UserInterfaceStyle::Dark}) {
        window->setOverrideUserInterfaceStyle(style);
        h.runUntilIdle();
        const bool isDark = style == ui::UserInterfaceStyle::Dark;
        EXPECT_TRUE(near(middleOf(*pair), isDark ? dark : light, 20));
        // An asset cell holds no pair, so picking from one on a change of style would empty it;
        // green shows that the thumbnail was left alone.
        EXPECT_TRUE(greenDominates(middleOf(*asset)));
    }
}

TEST_F(PhotoCellLibrary, ThumbnailsAreAskedAtTwiceThePointSizeAndLoadedWithoutBlocking) {
    writeBytes(root / "big.jpg", gfx::encodeJPEG(*solidPicture(1200, 900, {20, 220, 20, 255}), 0.9));
    openLibrary();
    host::testing::Harness h("phone-390");
    // Twice 97.5 is 195. To fill that square, 1200 x 900 is scaled by 195 / 900, which gives the
    // 260 x 195 expected below.
    EXPECT_EQ(PhotoCell::thumbnailSizeForCell({97.5, 97.5}), (gfx::Size{195, 195}));
    auto cell = ui::make<PhotoCell>(gfx::Rect{0, 0, 97.5, 97.5});
    cell->configWithAsset(assetNamed("big.jpg"), false);
    EXPECT_FALSE(cell->cellImageView()->image());   // asynchronous
    h.runUntilIdle();
    ASSERT_TRUE(cell->cellImageView()->image());
    // Aspect fill of 1200 x 900 over 195 x 195: the short side binds.
    EXPECT_EQ(cell->cellImageView()->image()->pixelSize(), (gfx::Size{260, 195}));
    // The placeholder colour has gone now that the thumbnail is in place.
    EXPECT_EQ(cell->contentView()->backgroundColor(), gfx::Color::clear());
}

TEST_F(PhotoCellLibrary, ALateThumbnailIsDropped) {
    writeBytes(root / "red.jpg", gfx::encodeJPEG(*solidPicture(64, 64, {230, 20, 20, 255}), 0.95));
    writeBytes(root / "gone.jpg", gfx::encodeJPEG(*solidPicture(64, 64, {20, 20, 230, 255}), 0.95));
    openLibrary();
    const photos::Asset red = assetNamed("red.jpg"), gone = assetNamed("gone.jpg");
    // Removed only after the lookup, so the asset is valid and a request is made for it, but there
    // is no file left to read.
    std::filesystem::remove(root / "gone.jpg");   // its request will give nothing
    host::testing::Harness h("phone-390");
    const gfx::RGBA8 green{20, 220, 20, 255};

    // The red thumbnail is already on its way to the main queue when the cell is bound to
    // something else: first a picture, then an asset whose thumbnail never comes.
    struct Case { const char* what; bool asset; };
    for (const Case c : {Case{"then a picture", false}, Case{"then another asset", true}}) {
        SCOPED_TRACE(c.what);
        auto cell = ui::make<PhotoCell>(gfx::Rect{0, 0, 80, 80});
        h.window()->addSubview(cell);
        // Drains earlier work, so that the wake noted below belongs to the thumbnail request.
        h.runUntilIdle();
        // Atomic because the wake handler may run on the thread that posts the result while this
        // one is polling.
        std::atomic<bool> posted{false};
        // Installed before the request starts; a quick result could otherwise be posted unnoticed.
        base::MainLoop::setWakeHandler([&posted] { posted = true; });
        cell->configWithAsset(red, false);
        // The loop only sleeps and does not run the main queue, so the red result stays queued.
        // The limit of 20 seconds turns a lost result into a failure instead of a hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!posted && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The handler refers to a local variable, so it is taken out before the assertion, which
        // may leave the function.
        base::MainLoop::setWakeHandler(nullptr);
        ASSERT_TRUE(posted);
        // Binding the cell again advances its token while the red result is still waiting with the
        // old one.
        if (c.asset) {
            cell->configWithAsset(gone, false);
        } else {
            cell->configWithImage(solidPicture(80, 80, green), false);
        }
        // Now the queued red result is delivered and has to be turned away.
        h.runUntilIdle();
        if (c.asset) {
            // The cell is new in each round, so a picture here could only be the late red one.
            EXPECT_FALSE(cell->cellImageView()->image());
            EXPECT_TRUE(near(middleOf(*cell), {32, 32, 32, 255}, 6));   // still the placeholder
            EXPECT_EQ(cell->asset(), gone);
        } else {
            EXPECT_TRUE(near(middleOf(*cell), green, 20));
        }
        // The next round puts its cell in the same place of the same window.
        cell->removeFromSuperview();
    }
}

TEST(PhotoCellButtons, CheckFlipsAndReportsDeleteReports) {
    host::testing::Harness h("phone-390");
    auto cell = ui::make<PhotoCell>(gfx::Rect{40, 200, 100, 100});
    // The cell has to be in the window for the taps to reach its buttons.
    h.window()->addSubview(cell);
    std::vector<bool> checks;
    int deletes = 0;
    PhotoCell* reported = nullptr;
    cell->checkBlock = [&](PhotoCell& c, bool selected) {
        reported = &c;
        checks.push_back(selected);
        EXPECT_FALSE(c.checkButton()->isEnabled());   // disabled while the block runs
    };
    cell->deleteBlock = [&](PhotoCell& c) {
        reported = &c;
        ++deletes;
    };
    cell->checkButton()->setHidden(false);
    h.runUntilIdle();
    // The button sits in the top-right corner.
    EXPECT_EQ(cell->checkButton()->frame(), (gfx::Rect{64, 0, 36, 36}));
    // The first tap selects and the second deselects, which gives the reports true and false.
    h.tap(*cell->checkButton());
    h.tap(*cell->checkButton());
    EXPECT_EQ(checks, (std::vector<bool>{true, false}));
    EXPECT_EQ(reported, cell.get());
    EXPECT_TRUE(cell->checkButton()->isEnabled());

    // The two buttons share one corner, so only the one being tested is left showing.
    cell->checkButton()->setHidden(true);
    cell->deleteButton()->setHidden(false);
    h.runUntilIdle();
    h.tap(*cell->deleteButton());
    EXPECT_EQ(deletes, 1);
    // Without blocks a tap does nothing more than flip the button.
    cell->checkBlock = nullptr;
    cell->checkButton()->setHidden(false);
    cell->deleteButton()->setHidden(true);
    h.runUntilIdle();
    // The two earlier taps left the button deselected, so this one selects it again with no block
    // to call.
    h.tap(*cell->checkButton());
    EXPECT_TRUE(cell->checkButton()->isSelected());
}

TEST(PhotoCellSheet, DrawsTheCellLooks) {
    host::testing::Harness h("phone-390");
    auto window = h.window();
    window->setBackgroundColor(gfx::Color::p3(20, 22, 25));
    const gfx::ImagePtr photo = solidPicture(120, 120, {90, 140, 200, 255});
    std::vector<std::shared_ptr<PhotoCell>> cells;
    for (int i = 0; i < 8; ++i) {
        // Four columns at x = 10, 105, 200 and 295 and two rows at y = 120 and 215; cell 5, for
        // instance, starts at (105, 215). The pixel checks below rely on these corners.
        auto cell = ui::make<PhotoCell>(gfx::Rect{10 + (i % 4) * 95.0, 120 + (i / 4) * 95.0, 90, 90});
        cell->configWithImage(photo, false);
        window->addSubview(cell);
        cells.push_back(cell);
    }
    cells[1]->showIndex(0);
    cells[2]->showIndex(11);
    cells[3]->showSelectedStatus(true);
    photos::Asset video;
    video.localIdentifier = "video";
    video.mediaType = photos::MediaType::Video;
    video.duration = 75;
    // Binds a cell that already held a picture to a video; 75 seconds have to read "01:15".
    cells[4]->configWithAsset(video, false);
    cells[5]->checkButton()->setHidden(false);
    cells[6]->checkButton()->setHidden(false);
    cells[6]->checkButton()->setSelected(true);
    cells[7]->deleteButton()->setHidden(false);
    cells[7]->resolutionLabel()->setHidden(false);
    h.runUntilIdle();
    const std::string path = (std::filesystem::current_path() / "picker-cell-sheet.png").string();
    ASSERT_TRUE(h.snapshotToPNG(path));
    auto shot = h.snapshot();
    // Pixels per point, from the phone's width of 390 points, so the checks can be written in
    // points.
    const double s = shot->pixelSize().width / 390;
    auto at = [&](double x, double y) { return shot->pixelAt(int(x * s), int(y * s)); };
    // Cell 1, 12 points in from its lower right corner: 5 of them are margin, so the point lies 7
    // points inside the badge.
    EXPECT_TRUE(isAccentGreen(at(105 + 90 - 12, 120 + 90 - 12)));   // the number's disc
    // Cell 3, one point in from the left edge at half height, inside the 3-point frame and far
    // from the check mark.
    EXPECT_TRUE(isAccentGreen(at(295 + 1, 120 + 45)));               // the selection frame
    EXPECT_TRUE(h.findText("01:15"));
    EXPECT_TRUE(h.findText("120x120"));
    // Cell 7: 18 is half of the button's side of 36, so this is the middle of the delete button.
    const gfx::RGBA8 bin = at(295 + 90 - 18, 215 + 18);   // the delete glyph, red
    EXPECT_GT(bin.r, 150);
    EXPECT_LT(bin.g, 90);
}

}  // namespace
