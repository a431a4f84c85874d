// The album page in both forms, over real libraries in a fresh folder.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <map>
#include <set>

#include "app/shell/window_manager.h"
#include "picker/photo_cell.h"
#include "picker/photo_list_view.h"
#include "picker/picker_test_support.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

using namespace photos::testing;
using vl::AlbumGrid;
using vl::PhotoCell;
using vl::PhotoListView;
using vl::PhotoListViewController;
using vl::testing::isAccentGreen;
using vl::testing::solidPicture;

// Answers from a fixed table of identifiers.
struct FixedSelection : vl::PhotoListViewDelegate {
    // Keyed by localIdentifier, with 0-based positions as the delegate promises. The grid asks at
    // the moment it marks a cell, so a test that changes this map must then call
    // reloadSelectedStatus to see the change on cells already shown.
    std::map<std::string, long> positions;
    long assetIndex(const photos::Asset& asset) override {
        auto it = positions.find(asset.localIdentifier);
        return it == positions.end() ? -1 : it->second;
    }
};

// Pictures have to be on disk before openLibrary, or be followed by rescanNow when the library is
// already open.
class AlbumPage : public LibraryFixture {
protected:
    // `count` small pictures named p0000.jpg..., the first the oldest, one second apart, or all
    // at one date.
    void writePictures(int count, bool oneDate, const std::string& folder = {}) {
        // Encoded once and written to every file, so the pictures differ only in name and file
        // date.
        const base::Value::Data jpeg = gfx::encodeJPEG(*solidPicture(8, 6, {40, 90, 220, 255}), 0.8);
        // Thirty days back leaves room for one second per picture: even 700 of them span under
        // twelve minutes and stay in the past.
        const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%04d.jpg", i);
            const fs::path path = (folder.empty() ? root : root / folder) / name;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            // Set after the write, which would itself stamp the current time. The temporary stream
            // above is closed at the end of its statement, so no late flush can overwrite this
            // date.
            fs::last_write_time(path, base + std::chrono::seconds(oneDate ? 0 : i));
        }
    }
    // Runs fetches until the page is idle again.
    static void settle(host::testing::Harness& h) { h.runUntilIdle(); }
};

TEST_F(AlbumPage, ColumnsFollowTheDeviceAndThumbAndWallpaperShapesTheCells) {
    openLibrary();
    struct Case { const char* device; gfx::Size page; bool thumb; bool wallpaper; long columns; };
    const Case cases[] = {
        {"phone-390", {390, 700}, false, false, 4},   {"phone-390", {390, 700}, true, false, 5},
        {"phone-390", {390, 700}, false, true, 4},    {"tablet-1024", {1024, 1200}, false, false, 5},
        {"tablet-1024", {1024, 1200}, true, false, 6}, {"tablet-1024", {1366, 900}, false, false, 6},
        {"tablet-1024", {1366, 900}, true, false, 7},
    };
    // The harness is made anew for each case because the device decides the screen, which both the
    // column rule and the wallpaper height depend on.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.thumb ? " thumb" : "") + (c.wallpaper ? " wallpaper" : ""));
        host::testing::Harness h(c.device);
        auto page = ui::make<PhotoListView>(gfx::Rect{}, std::nullopt, 0);
        // Both flags go in before resetFrame, since the layout it runs is what reads them.
        page->grid().thumb = c.thumb;
        page->grid().wallpaper = c.wallpaper;
        page->resetFrame({0, 0, c.page.width, c.page.height});
        EXPECT_EQ(page->grid().columns(), c.columns);
        const double w = c.page.width / double(c.columns);
        // Wallpaper cells take the proportions of the device's screen, not of the page: the width
        // is multiplied by screen height over screen width. Other cells are square, for example
        // 390 / 4 = 97.5 on both sides.
        const gfx::Rect screen = ui::Screen::main().bounds();
        const double hgt = c.wallpaper ? w * screen.height() / screen.width() : w;
        EXPECT_NEAR(page->grid().flowLayout()->itemSize().width, w, 1e-9);
        EXPECT_NEAR(page->grid().flowLayout()->itemSize().height, hgt, 1e-9);
        // Lets work begun by the page finish while its harness still exists.
        settle(h);
    }
    // The controller cuts the width to whole points; the height comes from the exact width.
    host::testing::Harness h("phone-375");
    auto controller = PhotoListViewController::make(std::nullopt);
    controller->loadViewIfNeeded();
    controller->grid().wallpaper = true;
    controller->resetFrame({0, 0, 375, 600});
    const gfx::Size item = controller->grid().flowLayout()->itemSize();
    // 375 / 4 = 93.75 is cut to 93, while the height is 93.75 * 667 / 375 = 166.75. Taking it from
    // the cut width would give about 165.4 and fail the next check.
    EXPECT_EQ(item.width, 93);
    EXPECT_NEAR(item.height, 93.75 * 667 / 375, 1e-9);
    settle(h);
}

TEST_F(AlbumPage, BatchesOf512NewestFirstEachAssetOnce) {
    struct Case { int count; bool oneDate; std::vector<std::size_t> sizesAfterEachRequest; };
    const Case cases[] = {
        {512, false, {512, 512}},      // exactly one full batch: the next finds nothing
        {600, true, {512, 600, 600}},  // one date for all, across the boundary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Starts from an empty folder, so the sizes expected below count this case's pictures
        // alone.
        fs::remove_all(root);
        fs::create_directories(root);
        writePictures(c.count, c.oneDate);
        openLibrary();
        host::testing::Harness h("phone-390");
        auto page = ui::make<PhotoListView>(gfx::Rect{0, 0, 390, 700}, std::nullopt, 0);
        page->resetFrame({0, 0, 390, 700});
        for (std::size_t step = 0; step < c.sizesAfterEachRequest.size(); ++step) {
            // Step 0 asks for nothing itself: the page starts its first fetch on its own. Later
            // steps ask explicitly.
            if (step > 0) page->requestData();
            settle(h);
            EXPECT_EQ(page->grid().dataSource().size(), c.sizesAfterEachRequest[step]) << "request " << step;
            // hasMore means that the last batch was full, not that more assets exist. With 512
            // pictures it is true after the first batch, and only the empty second one clears it;
            // with 600 the second batch brings 88 and clears it.
            EXPECT_EQ(page->grid().hasMore(), step == 0) << "request " << step;
            EXPECT_EQ(page->grid().reqStatus(), AlbumGrid::Finished);
        }
        const auto& assets = page->grid().dataSource();
        std::set<std::string> unique;
        for (const auto& a : assets) unique.insert(a.localIdentifier);
        // Together with the size checks above, this shows that the batch boundary neither repeats
        // nor skips an asset, even when 600 share one date and only the identifier separates them.
        EXPECT_EQ(unique.size(), assets.size());
        // Equal dates are allowed, as the one-date case has nothing else. ASSERT stops at the
        // first wrong pair instead of reporting hundreds.
        for (std::size_t i = 1; i < assets.size(); ++i) ASSERT_GE(assets[i - 1].creationDate, assets[i].creationDate);
        if (!c.oneDate) {
            EXPECT_EQ(assets.front().filename, "p0511.jpg");   // the newest first
        }
        EXPECT_EQ(page->collectionView()->numberOfItemsInSection(0), long(assets.size()));
        // Closed before the next case deletes the folder under it.
        library().close();
    }
}

TEST_F(AlbumPage, ARequestWhileAFetchRunsIsDroppedAndScrollingNearTheEndAsksForMore) {
    writePictures(700, false);
    openLibrary();
    host::testing::Harness h("phone-390");
    auto page = ui::make<PhotoListView>(gfx::Rect{0, 0, 390, 700}, std::nullopt, 0);
    page->requestData();   // the first is still running
    EXPECT_EQ(page->grid().reqStatus(), AlbumGrid::Fetching);
    // The second request is dropped, not queued: one fetch was started, and after settling the
    // list holds 512 of the 700 pictures, not all of them.
    EXPECT_EQ(page->grid().fetchCount(), 1u);
    page->resetFrame({0, 0, 390, 700});
    settle(h);
    EXPECT_EQ(page->grid().dataSource().size(), 512u);
    // Scrolling to within 20 pt of the end loads the next batch.
    auto cv = page->collectionView();
    // The content height must already include the 512 items before an offset is worked out from
    // it.
    cv->layoutIfNeeded();
    // Leaves 30 pt below the visible part, just outside the 20 pt margin, so the count must stay
    // at 512.
    cv->setContentOffset({0, cv->contentSize().height - 700 - 30});
    settle(h);
    cv->layoutIfNeeded();
    EXPECT_EQ(page->grid().dataSource().size(), 512u);
    // What the cells on screen show, to see that the next batch leaves them be.
    std::map<const ui::View*, std::pair<std::string, std::uint64_t>> shown;
    for (const auto& base : cv->visibleCells()) {
        auto cell = std::static_pointer_cast<PhotoCell>(base);
        // Cells still waiting for a thumbnail are left out, because a late image would change
        // their content for reasons unrelated to the next batch.
        if (cell->cellImageView()->image()) shown[cell.get()] = {cell->asset().localIdentifier, cell->layer()->contentVersion()};
    }
    // Keeps the comparison below from passing on an empty map.
    ASSERT_GT(shown.size(), 8u);
    // One point past the end is well inside the margin. The move is only 31 pt, less than a 97.5
    // pt row, so many recorded cells remain on screen.
    cv->setContentOffset({0, cv->contentSize().height - 700 + 1});
    settle(h);
    EXPECT_EQ(page->grid().dataSource().size(), 700u);
    // The second batch holds 700 - 512 = 188 assets, fewer than a full one.
    EXPECT_FALSE(page->grid().hasMore());
    cv->layoutIfNeeded();
    std::size_t kept = 0;
    for (const auto& base : cv->visibleCells()) {
        auto it = shown.find(base.get());
        // Cells that were not recorded before the batch have nothing to be compared with.
        if (it == shown.end()) continue;
        auto cell = std::static_pointer_cast<PhotoCell>(base);
        EXPECT_EQ(cell->asset().localIdentifier, it->second.first);
        EXPECT_EQ(cell->layer()->contentVersion(), it->second.second);
        ++kept;
    }
    EXPECT_GT(kept, 4u);
}

TEST_F(AlbumPage, EmptyStateAtFortyPercentGoesWhenAssetsCome) {
    openLibrary();
    host::testing::Harness h("phone-390");
    auto page = ui::make<PhotoListView>(gfx::Rect{0, 0, 390, 700}, std::nullopt, 0);
    h.window()->addSubview(page);
    page->resetFrame({0, 0, 390, 700});
    settle(h);
    ASSERT_TRUE(page->grid().emptyContainer());
    EXPECT_FALSE(page->grid().emptyContainer()->isHidden());
    // Half the width and two fifths of the height: 390 / 2 = 195 and 700 * 0.4 = 280.
    EXPECT_EQ(page->grid().emptyContainer()->center(), (gfx::Point{195, 280}));
    EXPECT_EQ(page->grid().emptyLabel()->text(), "Your album is empty.");
    ASSERT_TRUE(page->loadingAnimatedView());
    EXPECT_TRUE(page->loadingAnimatedView()->isHidden());
    EXPECT_TRUE(h.findText("Your album is empty."));
    // The sad face is drawn in grey at the top of the container.
    auto shot = h.snapshot();
    // Pixels per point, so the area below can be given in points whatever the device's scale.
    const double s = shot->pixelSize().width / 390;
    int grey = 0;
    for (int y = int(190 * s); y < int(250 * s); ++y)
        for (int x = int(165 * s); x < int(225 * s); ++x) {
            // Twenty levels either way in each channel admits blended edges; the count then asks
            // for a real patch of grey, not a few stray pixels.
            const gfx::RGBA8 p = shot->pixelAt(x, y);
            grey += std::abs(p.r - 168) < 20 && std::abs(p.g - 174) < 20 && std::abs(p.b - 176) < 20;
        }
    EXPECT_GT(grey, 200);

    writePictures(3, false);
    library().rescanNow();
    // An empty first fetch does not bar another: requestData holds back only while a fetch runs.
    // The rescan comes first so that the fetch can find the new files.
    page->requestData();
    settle(h);
    EXPECT_EQ(page->grid().dataSource().size(), 3u);
    EXPECT_TRUE(page->grid().emptyContainer()->isHidden());
    EXPECT_FALSE(h.findText("Your album is empty."));
}

TEST_F(AlbumPage, MarksFollowTheDelegateAndTapsWaitForTheThumbnail) {
    writePictures(6, false);
    openLibrary();
    host::testing::Harness h("phone-390");
    // The grid keeps only a weak pointer to its delegate, so this one must be held here for as
    // long as the pages use it.
    auto selection = std::make_shared<FixedSelection>();
    struct Case { bool multi; bool withDelegate; };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(std::to_string(c.multi) + std::to_string(c.withDelegate));
        auto page = ui::make<PhotoListView>(gfx::Rect{0, 0, 390, 700}, std::nullopt, 0);
        h.window()->addSubview(page);
        page->grid().allowMulti = c.multi;
        if (c.withDelegate) page->grid().delegate = selection;
        std::vector<std::string> taps;
        page->grid().selectedBlock = [&](const photos::Asset& a) {
            taps.push_back(a.filename);
            // The right side of an assignment is evaluated first, so the size is read before the
            // new entry is inserted. With three picks the fifth asset gets position 3, which its
            // label shows as 4.
            selection->positions[a.localIdentifier] = long(selection->positions.size());
        };
        page->resetFrame({0, 0, 390, 700});
        settle(h);
        const auto& assets = page->grid().dataSource();
        selection->positions = {{assets[0].localIdentifier, 1}, {assets[1].localIdentifier, 2},
                                {assets[2].localIdentifier, 0}};
        // The cells were configured before the table was filled, so their marks have to be asked
        // for again.
        page->reloadSelectedStatus();
        auto cv = page->collectionView();
        auto cellAt = [&](long i) { return std::static_pointer_cast<PhotoCell>(cv->cellForItemAtIndexPath({0, i})); };
        auto third = cellAt(1);   // position 2: the third pick
        third->layoutIfNeeded();
        // Multiple choice is on here too, yet without a delegate there is no position to show and
        // neither mark appears.
        if (!c.withDelegate) {
            EXPECT_TRUE(third->indexLabel()->isHidden());
            EXPECT_TRUE(third->cellBorderView()->isHidden());
        } else if (c.multi) {
            EXPECT_FALSE(third->indexLabel()->isHidden());
            EXPECT_EQ(third->indexLabel()->text(), "3");
            EXPECT_TRUE(third->cellBorderView()->isHidden());
        } else {
            EXPECT_TRUE(third->indexLabel()->isHidden());
            EXPECT_FALSE(third->cellBorderView()->isHidden());
            EXPECT_FALSE(third->checkedView()->isHidden());
        }
        // The fifth asset is not in the table, so the delegate answers -1 and the cell stays
        // unmarked.
        EXPECT_TRUE(cellAt(4)->indexLabel()->isHidden());
        EXPECT_TRUE(cellAt(4)->cellBorderView()->isHidden());

        if (c.multi && c.withDelegate) {
            // A tap on the fifth asset counts only once its thumbnail has come; the page then marks it.
            // Asked again, and as if its first thumbnail had not come yet (the session's idle wait
            // has delivered it by now).
            cellAt(4)->configWithAsset(assets[4], false);
            cellAt(4)->cellImageView()->setImage(nullptr);
            // Called directly, with no waiting in between, so the thumbnail is still absent and
            // the tap must be ignored. After settling, the same tap counts.
            page->grid().didSelectItemAtIndexPath(*cv, {0, 4});
            EXPECT_TRUE(taps.empty());
            settle(h);
            h.tap(*cellAt(4));
            EXPECT_EQ(taps, std::vector<std::string>{assets[4].filename});
            EXPECT_EQ(cellAt(4)->indexLabel()->text(), "4");
        }
        page->removeFromSuperview();
    }
}

TEST_F(AlbumPage, LongPressPreviewSizes) {
    host::testing::Harness h("phone-390");
    // previewSize is given only the page's size, while the expected height leaves out the safe
    // area, so the shared manager must know this window first.
    vl::WindowManager::sharedInstance().window = h.window();
    const gfx::EdgeInsets safe = h.window()->safeAreaInsets();
    const gfx::Size page{390, 700};
    const double W = 390 - 30, H = 700 - safe.top - safe.bottom - 10;
    photos::Asset portrait, panorama, none;
    portrait.localIdentifier = "portrait";
    portrait.pixelWidth = 3000;
    portrait.pixelHeight = 4000;
    panorama.localIdentifier = "panorama";
    panorama.pixelWidth = 6000;
    panorama.pixelHeight = 2000;
    struct Case { const photos::Asset* asset; gfx::Size size; };
    // The portrait takes the full height H and a width of 3000 / 4000 of it, with no cap at W. The
    // panorama takes the full width, 360, and a third of it as height, 120. An asset without pixel
    // sizes gets the whole W by H box.
    for (const Case c : {Case{&portrait, {0.75 * H, H}}, Case{&panorama, {W, W / 3}}, Case{&none, {W, H}}}) {
        const gfx::Size s = AlbumGrid::previewSize(page, *c.asset);
        EXPECT_NEAR(s.width, c.size.width, 1e-9) << c.asset->localIdentifier;
        EXPECT_NEAR(s.height, c.size.height, 1e-9) << c.asset->localIdentifier;
    }
    // The shared manager outlives this test, but the harness's window does not.
    vl::WindowManager::sharedInstance().window = nullptr;
}

TEST_F(AlbumPage, ALongPressOnACellPreviewsItsThumbnailWithNoActions) {
    writePictures(2, false);
    openLibrary();
    host::testing::Harness h("phone-390");
    auto page = ui::make<PhotoListView>(gfx::Rect{0, 0, 390, 700}, std::nullopt, 0);
    h.window()->addSubview(page);
    page->resetFrame({0, 0, 390, 700});
    settle(h);
    auto cv = page->collectionView();
    auto first = std::static_pointer_cast<PhotoCell>(cv->cellForItemAtIndexPath({0, 0}));
    // The preview is made from the cell's own thumbnail, so the press must wait until there is
    // one.
    ASSERT_TRUE(vl::testing::waitUntil([&] { return first->cellImageView()->image() != nullptr; }));
    // The point lies inside the first cell, which is 97.5 pt on each side.
    ASSERT_TRUE(cv->presentContextMenuAtPoint({40, 40}));
    auto* menu = cv->presentedContextMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().empty());
    // The thumbnail preview controller's view, showing the cell's picture.
    ASSERT_TRUE(menu->previewView());
    const gfx::ImagePtr shown = first->cellImageView()->image();
    // Needs a named std::function type because the lambda calls itself, through its own reference,
    // to search the view tree depth first.
    std::function<bool(ui::View&)> shows = [&](ui::View& v) {
        if (auto* iv = dynamic_cast<ui::ImageView*>(&v); iv && iv->image() == shown) return true;
        for (const auto& sub : v.subviews())
            if (shows(*sub)) return true;
        return false;
    };
    EXPECT_TRUE(shows(*menu->previewView()));
    cv->dismissContextMenu();
    settle(h);
}

TEST_F(AlbumPage, AControllerPageAfterTheFirstWaitsForItsHost) {
    writePictures(4, false);
    openLibrary();
    host::testing::Harness h("phone-390");
    auto first = PhotoListViewController::make(std::nullopt);
    auto third = PhotoListViewController::make(std::nullopt);
    // Set before the view loads, so the page already knows it is not the first when loading and
    // layout might start a fetch.
    third->grid().pageIndex = 2;
    first->loadViewIfNeeded();
    third->loadViewIfNeeded();
    ASSERT_TRUE(third->collectionView());
    first->resetFrame({0, 0, 390, 700});
    third->resetFrame({390, 0, 390, 700});
    settle(h);
    EXPECT_EQ(first->grid().dataSource().size(), 4u);
    // Checked after settling, so this means no request was ever made, not that one is still
    // pending.
    EXPECT_EQ(third->grid().reqStatus(), AlbumGrid::NothingRequested);
    EXPECT_TRUE(third->grid().dataSource().empty());
    EXPECT_FALSE(third->loadingAnimatedView());   // no spinner either
    EXPECT_FALSE(third->grid().emptyContainer());
    third->requestData();
    settle(h);
    EXPECT_EQ(third->grid().dataSource().size(), 4u);
    EXPECT_EQ(third->collectionView()->numberOfItemsInSection(0), 4);
}

}  // namespace
