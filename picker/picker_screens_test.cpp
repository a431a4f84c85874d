// The picker's test screens, driven as a scripted run drives them (taps on the screen), with their
// log lines; and the pictures of the picker for review, written into the folder the test runs in:
// picker-view-phone.png, picker-controller-tablet.png, picker-no-access.png, picker-empty.png.
#include "picker/picker_test_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "picker/photo_cell.h"
#include "picker/photo_selected_view.h"
#include "picker/picker_test_support.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/photos/video.h"
#include "platform/services/test_screens.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

using namespace photos::testing;
using vl::PhotoCell;
using vl::testing::solidPicture;

// Walks the tree depth first, a parent before its subviews. A hidden view ends its whole branch,
// so only what is on show is found. With skipStrip the selected strip's branch is left out too,
// since its thumbnails are PhotoCells as well and would mix with the grid's.
template <class T>
void collect(ui::View& view, std::vector<T*>& out, bool skipStrip = true) {
    if (view.isHidden()) return;
    if (skipStrip && dynamic_cast<vl::PhotoSelectedView*>(&view)) return;
    if (auto* t = dynamic_cast<T*>(&view)) out.push_back(t);
    for (const auto& sub : view.subviews()) collect(*sub, out, skipStrip);
}

// Runs one test screen at a time and keeps the log lines it reports. A test that opens a second
// screen first resets the window and then the harness, and clears lines_ so that the next
// comparison starts empty.
class PickerScreens : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::registerPickerTestScreens();
        // The sink keeps only lines that begin with "test screen ", so other logging cannot upset
        // the exact comparisons. The lock covers lines logged from another thread.
        base::log::setSink([this](base::log::Level, std::string_view line) {
            std::lock_guard lock(mutex_);
            if (line.rfind("test screen ", 0) == 0) lines_.emplace_back(line);
        });
    }
    void TearDown() override {
        // The window goes before the harness it was shown on. The sink captures this fixture, so
        // it is taken out before the fixture is destroyed.
        window.reset();
        harness.reset();
        base::log::setSink(nullptr);
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // Writes n pictures into the library's root or a folder below it. count_ runs on across calls,
    // so names do not repeat within a test, and it must be called before openLibrary for the files
    // to be there when the library opens.
    void pictures(int n, const std::string& folder = {}) {
        const gfx::RGBA8 colours[] = {{220, 60, 60, 255}, {60, 200, 90, 255}, {60, 90, 220, 255},
                                      {230, 180, 40, 255}, {160, 60, 200, 255}, {40, 200, 200, 255}};
        for (int i = 0; i < n; ++i) {
            const fs::path path = (folder.empty() ? root : root / folder) / ("p" + std::to_string(count_) + ".jpg");
            fs::create_directories(path.parent_path());
            const auto bytes = gfx::encodeJPEG(*solidPicture(300, 200, colours[count_ % 6]), 0.9);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            // Each file is dated at least a second after the one before, which fixes the grid's
            // order, newest first. After pictures(5) and pictures(1, "Trips") the newest is
            // p5.jpg, so it takes the first cell.
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2) + std::chrono::seconds(count_));
            ++count_;
        }
    }
    // The harness is made first, for the chosen device, and then the screen is installed on it. A
    // failed ASSERT here leaves only this method, not the test that called it.
    void open(const std::string& name, const char* device = "phone-390") {
        harness = std::make_unique<host::testing::Harness>(device);
        window = services::testing::installTestScreen(name, root);
        ASSERT_TRUE(window) << name;
        harness->runUntilIdle();
    }
    // The album grid's cells on screen, top-left first, each with its thumbnail.
    std::vector<PhotoCell*> gridCells() {
        std::vector<PhotoCell*> cells;
        // Thumbnails come on the image queues; wait (in real time) until the cells on screen have them.
        vl::testing::waitUntil([] {
            std::vector<PhotoCell*> all;
            for (const auto& w : ui::Application::shared().windows()) collect(*w, all);
            // An empty list counts as not ready, so the wait does not end before the grid has made
            // its cells. Cells centred past the right edge and cells without a valid asset are not
            // waited for.
            return !all.empty() && std::all_of(all.begin(), all.end(), [](PhotoCell* c) {
                const gfx::Point p = host::testing::Harness::centerOf(*c);
                return p.x > ui::Screen::main().bounds().width() || c->cellImageView()->image() != nullptr ||
                       !c->asset().isValid();
            });
        }, 10);
        // Collected afresh, because the list inside the wait was local to it. The pointers are
        // plain ones and hold only as long as the views do.
        for (const auto& w : ui::Application::shared().windows()) collect(*w, cells);
        // Drops cells centred off either side of the screen and cells without a picture, such as
        // those the wait let through.
        std::erase_if(cells, [&](PhotoCell* c) {
            const gfx::Point p = host::testing::Harness::centerOf(*c);
            return p.x < 0 || p.x > ui::Screen::main().bounds().width() || !c->cellImageView()->image();
        });
        // Reading order by centre: rows from the top, then left to right. The tests rely on it to
        // know which file an index stands for.
        std::sort(cells.begin(), cells.end(), [](PhotoCell* a, PhotoCell* b) {
            const gfx::Point pa = host::testing::Harness::centerOf(*a), pb = host::testing::Harness::centerOf(*b);
            return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
        });
        return cells;
    }
    // Searches the strip as well, and returns the first match in tree order. It gives nullptr when
    // no such view is on show, which a test can use to check that a control is absent.
    template <class T>
    T* first() {
        std::vector<T*> found;
        for (const auto& w : ui::Application::shared().windows()) collect(*w, found, false);
        return found.empty() ? nullptr : found.front();
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void writePNG(const std::string& file) {
        // Every cell on screen, the strip's too, with its thumbnail first.
        vl::testing::waitUntil([] {
            std::vector<PhotoCell*> all;
            for (const auto& w : ui::Application::shared().windows()) collect(*w, all, false);
            // Unlike the wait in gridCells, this one also holds with no cells at all, which the
            // pictures of the no-access and empty states need.
            return std::all_of(all.begin(), all.end(),
                               [](PhotoCell* c) { return !c->asset().isValid() || c->cellImageView()->image(); });
        }, 10);
        ASSERT_TRUE(harness->snapshotToPNG((fs::current_path() / file).string()));
    }

    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<ui::Window> window;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    int count_ = 0;
};

TEST_F(PickerScreens, PickerViewPicksIsRefusedRemovesAndFinishes) {
    pictures(5);
    pictures(1, "Trips");
    openLibrary();
    open("picker-view:3");
    auto cells = gridCells();
    ASSERT_GE(cells.size(), 6u);
    // The limit is 3, so the first three taps pick p5, p4 and p3, and the fourth leaves the
    // selection as it is and brings up the message checked next.
    for (int i = 0; i < 4; ++i) harness->tap(*cells[std::size_t(i)]);   // the fourth is refused
    EXPECT_TRUE(harness->findText("You can select 3 photos"));
    EXPECT_TRUE(harness->findText("Trips"));   // the tab row
    writePNG("picker-view-phone.png");
    // Measured: the first pick's number on its cell, and the strip's three items.
    auto shot = harness->snapshot();
    // Pixels per point, the phone being 390 points wide: a snapshot 1170 pixels wide gives 3.
    const double s = shot->pixelSize().width / 390;
    const gfx::Rect number = cells[0]->indexLabel()->convertRectTo(cells[0]->indexLabel()->bounds(), nullptr);
    // Sampled three points in from the label's left edge, at half its height, to hit the green
    // background and not the digit.
    EXPECT_TRUE(vl::testing::isAccentGreen(shot->pixelAt(int((number.minX() + 3) * s), int(number.midY() * s))));
    auto* strip = first<vl::PhotoSelectedView>();
    ASSERT_TRUE(strip);
    // Lays the strip out at once, so that its cells exist when they are counted.
    strip->collectionView()->layoutIfNeeded();
    EXPECT_EQ(strip->collectionView()->visibleCells().size(), 3u);

    harness->tap(*cells[0]);                        // removes the first pick
    harness->tap(*first<vl::GradientBgButton>());   // Done
    // The fourth line repeats the third because a refused tap also reports the selection,
    // unchanged. Removing p5 moves the others up but keeps the order in which they were picked.
    const std::vector<std::string> expected = {
        "test screen picker-view:3: selected 1: p5.jpg",
        "test screen picker-view:3: selected 2: p5.jpg, p4.jpg",
        "test screen picker-view:3: selected 3: p5.jpg, p4.jpg, p3.jpg",
        "test screen picker-view:3: selected 3: p5.jpg, p4.jpg, p3.jpg",
        "test screen picker-view:3: selected 2: p4.jpg, p3.jpg",
        "test screen picker-view:3: closed with 2: p4.jpg, p3.jpg",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(PickerScreens, SheetModeReportsEachTapAndVideoModeListsVideos) {
    pictures(3);
    photos::testing::TestVideoSpec clip;
    // 20 frames at 10 a second last 2 seconds, which the cell's label shows below as 00:02.
    clip.frames = 20;
    clip.fps = 10;
    ASSERT_TRUE(writeTestVideo((root / "clip.mp4").string(), clip).ok());
    openLibrary();
    open("picker-view-sheet");
    auto cells = gridCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_FALSE(first<vl::GradientBgButton>());   // no buttons in a sheet
    harness->tap(*cells[0]);
    harness->tap(*cells[1]);
    // The sheet takes one picture, so the second tap replaces p2 with p1 and the count stays at 1.
    EXPECT_EQ(lines(), (std::vector<std::string>{"test screen picker-view-sheet: selected 1: p2.jpg",
                                                 "test screen picker-view-sheet: selected 1: p1.jpg"}));
    window.reset();
    harness.reset();
    lines_.clear();

    open("picker-video");
    cells = gridCells();
    // The three pictures are in the library too; video mode lists only the clip.
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->videoLabel()->text(), "00:02");
    harness->tap(*cells[0]);
    EXPECT_EQ(lines(), std::vector<std::string>{"test screen picker-video: selected 1: clip.mp4"});
}

TEST_F(PickerScreens, ControllerFormsReportOnDone) {
    pictures(4);
    openLibrary();
    open("picker-controller", "tablet-1024");
    auto cells = gridCells();
    ASSERT_GE(cells.size(), 4u);
    harness->tap(*cells[0]);
    harness->tap(*cells[1]);
    // Taps alone report nothing in the full-screen form: the one line comes after Done and carries
    // the whole selection.
    EXPECT_TRUE(lines().empty());
    writePNG("picker-controller-tablet.png");
    harness->tap(*first<vl::GradientBgButton>());
    harness->runUntilIdle();
    EXPECT_EQ(lines(), std::vector<std::string>{"test screen picker-controller: selected 2: p3.jpg, p2.jpg"});
    window.reset();
    harness.reset();
    lines_.clear();

    open("picker-controller:1");
    // With minimum and maximum both 1, a count of 0 gives the exact-count message. The picker
    // stays open, so the test can go on to pick a photo.
    harness->tap(*first<vl::GradientBgButton>());   // nothing picked: refused
    EXPECT_TRUE(harness->findText("You must select 1 photo"));
    cells = gridCells();
    ASSERT_FALSE(cells.empty());
    // Newest first, the four pictures are p3, p2, p1, p0, so index 2 is p1.jpg.
    harness->tap(*cells[2]);
    harness->tap(*first<vl::GradientBgButton>());
    harness->runUntilIdle();
    EXPECT_EQ(lines(), std::vector<std::string>{"test screen picker-controller:1: selected 1: p1.jpg"});
}

TEST_F(PickerScreens, NoAccessAndEmptyStates) {
    openLibrary();
    // The authorisation status is set through the stored default, before the screen opens, so that
    // the picker meets it on its first look.
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(photos::AuthorizationStatus::Denied)))
                    .ok());
    open("picker-view:3");
    EXPECT_TRUE(harness->findText("Vistaloom has no access to your photos."));
    writePNG("picker-no-access.png");
    window.reset();
    harness.reset();

    // The library still holds no files, so granting access changes the no-access message into the
    // empty one.
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(photos::AuthorizationStatus::Authorized)))
                    .ok());
    open("picker-view:3");
    EXPECT_TRUE(harness->findText("Your album is empty."));
    writePNG("picker-empty.png");
    // Unknown arguments are refused.
    EXPECT_FALSE(services::testing::installTestScreen("picker-view:many", root));
    // This form takes no argument or exactly "1", and the other takes only digits after the colon.
    EXPECT_FALSE(services::testing::installTestScreen("picker-controller:2", root));
}

}  // namespace
