// Imports from the system photo picker and Files, through the embeddable picker, with real files.
#include "picker/picker_imports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "picker/photo_picker_view.h"
#include "picker/picker_test_support.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/photos/video.h"
#include "platform/services/feedback.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using namespace photos::testing;
using vl::MediaItem;
using vl::PhotoPickerView;
using vl::testing::solidPicture;

// Shows the embeddable picker in a test window over a temporary library, with a second folder
// outside that library for Files picks. The picker works on the fixture's own selection list, and
// each report it makes adds the list's count to reports. Files meant for the library are written
// to root before openLibrary().
class Imports : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The window manager is shared by the whole process, so it is reset before and after each
        // test; otherwise a toast or window from one test would show up in the next.
        vl::WindowManager::sharedInstance().resetForTesting();
        outside = tmp / "outside";
        fs::create_directories(outside);
    }
    void TearDown() override {
        // The picker is released before the harness whose window displays it, and both go before
        // the library is torn down.
        picker.reset();
        harness.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    static void writeFile(const fs::path& path, const base::Value::Data& bytes) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and can be read at once.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Writes a real 16 by 12 picture outside the library and returns its path, so a test can
    // create files right inside the list it passes to a pick.
    std::string jpeg(const std::string& name, gfx::RGBA8 color = {200, 40, 40, 255}) {
        const fs::path path = outside / name;
        writeFile(path, gfx::encodeJPEG(*solidPicture(16, 12, color), 0.9));
        return path.string();
    }
    // Each call builds a new harness and a new picker and releases the previous ones, so a
    // reference returned by an earlier call must not be used afterwards.
    PhotoPickerView& show(long maxCount, long assetType = 0) {
        harness = std::make_unique<host::testing::Harness>("phone-390");
        auto window = harness->window();
        window->setRootViewController(ui::makeController<ui::ViewController>());
        vl::WindowManager::sharedInstance().window = window;
        picker = ui::make<PhotoPickerView>(gfx::Rect{}, true, assetType);
        window->rootViewController()->view()->addSubview(picker);
        picker->setMaxCount(maxCount);
        picker->setSelectedArray(selection);
        picker->setSelectedBlock([this](const vl::PickedMediaListPtr& list) {
            // Compares pointers: the picker must report the very list it was given, not a copy.
            EXPECT_EQ(list, selection);
            reports.push_back(list->count());
        });
        picker->resetFrame(window->bounds());
        harness->runUntilIdle();
        return *picker;
    }
    static std::string toastText() {
        auto& wm = vl::WindowManager::sharedInstance();
        // Without a toast label the answer is an empty string, so a missing toast fails a text
        // comparison instead of crashing.
        return wm.toastLabel ? wm.toastLabel->text() : "";
    }
    // Waits in real time for the import's end on the main queue, leaving the test clock alone so
    // that its toasts still show.
    void waitForImport() {
        auto importer = picker->core().importer();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The import's end is posted to the main queue, so it only runs when this loop drains it;
        // the short sleep leaves the worker time. didPickDocuments sets the flag before it
        // returns, so the loop cannot stop before the import has begun. The 30 second bound turns
        // a hang into a failure.
        do {
            base::MainLoop::drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (importer->isImporting() && std::chrono::steady_clock::now() < until);
        // A last drain runs whatever was posted to the main queue around the time the import
        // ended.
        base::MainLoop::drain();
        ASSERT_FALSE(importer->isImporting());
    }
    static int vibrations() {
        int n = 0;
        // The comparison adds 1 for a vibration and 0 for other events, so the result is the
        // number of vibrations since the events were last cleared.
        for (const auto& e : services::Feedback::recordedEvents())
            n += e.kind == services::FeedbackEvent::Kind::Sound && e.soundID == services::kSystemSoundVibrate;
        return n;
    }

    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<PhotoPickerView> picker;
    vl::PickedMediaListPtr selection = vl::PickedMediaList::make();
    std::vector<std::size_t> reports;
    fs::path outside;
};

TEST_F(Imports, TheSystemPickersLimitAndFilterFollowTheMode) {
    openLibrary();
    struct Case { long maxCount; long assetType; long limit; unsigned filter; };
    // The maximum reaches the system picker unchanged, 0 and 2147483647 included. The video case
    // expects 3 and not 1, so videoAlbumLimitOne must be off in this embedded picker.
    const Case cases[] = {
        {1, 0, 1, services::PickerFilter::Images},
        {5, 0, 5, services::PickerFilter::Images},
        {0, 0, 0, services::PickerFilter::Images},
        {2147483647, 0, 2147483647, services::PickerFilter::Images},
        {3, 1, 3, services::PickerFilter::Videos},   // video mode offers videos
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxCount);
        auto& p = show(c.maxCount, c.assetType);
        harness->tap(*p.core().albumButton());
        // A copy of the pointer, so the controller outlives the importer's own reference, which is
        // dropped when the picker is cancelled.
        auto system = p.core().importer()->imgPicker();
        ASSERT_TRUE(system);
        EXPECT_EQ(system->configuration().selectionLimit, c.limit);
        EXPECT_EQ(system->configuration().filter, c.filter);
        EXPECT_TRUE(p.core().albumButton()->selected());
        EXPECT_TRUE(p.core().photoButton()->selected());   // the view leaves "Photo" selected beneath
        system->cancel();
        harness->runUntilIdle();
        // The importer lets go of a cancelled picker, so the next tap builds one with the current
        // settings.
        EXPECT_FALSE(p.core().importer()->imgPicker());
        EXPECT_FALSE(p.core().albumButton()->selected());
        EXPECT_TRUE(reports.empty());   // a cancelled picker reports nothing
        // Files offers the mode's types, several files when more than one may be picked.
        harness->tap(*p.core().fileButton());
        auto files = p.core().importer()->filesBrowser();
        ASSERT_TRUE(files);
        // Several files are allowed for 5, 3 and 2147483647, and one for 1 and 0.
        EXPECT_EQ(files->allowsMultipleSelection(), c.maxCount > 1);
        EXPECT_EQ(files->contentTypes().front(), c.assetType == 1 ? services::FileTypes::movie() : services::FileTypes::jpeg());
        files->cancel();
        harness->runUntilIdle();
        EXPECT_FALSE(p.core().fileButton()->selected());
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(Imports, SystemPickerLoadsReplaceForOneAndStopAtTheLimit) {
    // Five library pictures, enough for the largest case, written first so that opening the
    // library finds them.
    for (int i = 0; i < 5; ++i) writeBytes(root / ("p" + std::to_string(i) + ".jpg"), gfx::encodeJPEG(*solidPicture(20, 20, {10, 200, 10, 255}), 0.9));
    openLibrary();
    struct Case { long maxCount; std::size_t held; int picks; std::size_t expected; };
    // Maximum 1: the held picture goes and the pick takes its place, leaving 1. Maximum 5: three
    // held plus two of the five picks make 5, and the rest are refused. Maximum 0 sets no limit:
    // two held plus three picks make 5.
    const Case cases[] = {{1, 1, 1, 1}, {5, 3, 5, 5}, {0, 2, 3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxCount);
        // A new list for each case; it must exist before show(), which hands it to the picker.
        selection = vl::PickedMediaList::make();
        std::vector<gfx::ImagePtr> held;
        for (std::size_t i = 0; i < c.held; ++i) {
            // The pointers are kept because pictures compare by identity, so only the same object
            // can show later whether a held one is still there.
            held.push_back(solidPicture(4, 4, {0, 0, 0, 255}));
            selection->append(MediaItem::ofImage(held.back()));
        }
        reports.clear();
        auto& p = show(c.maxCount);
        harness->tap(*p.core().albumButton());
        auto system = p.core().importer()->imgPicker();
        ASSERT_TRUE(system);
        for (int i = 0; i < c.picks; ++i) system->tapAsset(std::size_t(i));
        // With a maximum of 1 the tap alone completes the pick, so add() is only for the other
        // cases.
        if (c.maxCount != 1) system->add();
        harness->runUntilIdle();
        EXPECT_EQ(selection->count(), c.expected);
        ASSERT_EQ(reports, std::vector<std::size_t>{c.expected});   // once, at the end
        // One replaces the held picture; otherwise the held ones stay first, imports after them.
        if (c.maxCount == 1) EXPECT_FALSE(selection->contains(MediaItem::ofImage(held[0])));
        else EXPECT_EQ(selection->at(0), MediaItem::ofImage(held[0]));
        // Album pictures enter as decoded images even though they come from the library; only
        // videos enter as assets.
        for (const auto& item : selection->items()) EXPECT_TRUE(item.isImage());
        EXPECT_FALSE(p.core().importer()->isImporting());
        EXPECT_FALSE(p.core().previewView()->isHidden());
    }
}

TEST_F(Imports, FilesImportEveryFileUpToTheLimitAndSkipBrokenOnes) {
    openLibrary();
    // Three held of five: two of four good files go in, the other two are refused one by one.
    for (int i = 0; i < 3; ++i) selection->append(MediaItem::ofImage(solidPicture(4, 4, {0, 0, 0, 255})));
    auto& p = show(5);
    // Starts the count at zero, so the vibrations checked below come from this import alone.
    services::Feedback::clearRecordedEvents();
    // The answer is called directly, with no button tap before it, so the importer's fields are
    // set by hand.
    p.core().importer()->selection = selection;
    p.core().importer()->maxCount = 5;
    p.core().importer()->didPickDocuments({jpeg("a.jpg"), jpeg("b.jpg"), jpeg("c.jpg"), jpeg("d.jpg")});
    waitForImport();
    EXPECT_EQ(selection->count(), 5u);
    // Two refusals give two limit toasts, each with one vibration. No file was skipped, so no
    // later message replaces the limit text.
    EXPECT_EQ(vibrations(), 2);
    EXPECT_EQ(toastText(), "You can select 5 photos");
    EXPECT_EQ(reports, std::vector<std::size_t>{5});

    // Broken, oversized and missing files are skipped with one message; the report still comes.
    selection->removeAll();
    reports.clear();
    const fs::path broken = outside / "broken.jpg";
    auto bytes = gfx::encodeJPEG(*solidPicture(64, 64, {1, 2, 3, 255}), 0.9);
    // Forty bytes keep the start of a JPEG but not a whole picture, so the read succeeds and the
    // decoder has to refuse it.
    bytes.resize(40);
    writeFile(broken, bytes);
    const fs::path big = outside / "big.png";
    // 300 by 300 is 90,000 pixels, over the 40,000 set below, while the good 16 by 12 file has
    // only 192.
    writeFile(big, gfx::encodePNG(*solidPicture(300, 300, {9, 9, 9, 255})));
    // The cap is global, so it is saved here and put back for later tests, but only after the
    // wait, because the files are decoded on a worker until the import ends.
    const std::int64_t cap = gfx::pixelCap();
    gfx::setPixelCap(200 * 200);
    // The good file comes last, which shows that three failures in a row do not stop the loop.
    p.core().importer()->didPickDocuments({broken.string(), big.string(), (outside / "gone.jpg").string(), jpeg("ok.jpg")});
    waitForImport();
    gfx::setPixelCap(cap);
    EXPECT_EQ(selection->count(), 1u);
    EXPECT_EQ(toastText(), "3 files could not be used.");
    EXPECT_EQ(reports, std::vector<std::size_t>{1});

    // With one at most, a Files pick replaces the selection.
    auto& one = show(1);
    // The second show() made a new picker with its own importer, so the fields are set again.
    one.core().importer()->selection = selection;
    one.core().importer()->maxCount = 1;
    const std::size_t before = selection->count();
    ASSERT_EQ(before, 1u);
    const MediaItem old = selection->at(0);
    one.core().importer()->didPickDocuments({jpeg("new.jpg")});
    harness->runUntilIdle();
    ASSERT_EQ(selection->count(), 1u);
    // A count of 1 alone could also mean that the new file was refused; the changed identity shows
    // that it replaced the old picture.
    EXPECT_FALSE(selection->at(0) == old);
}

TEST_F(Imports, VideoModeImportsMoviesAsAssets) {
    // Written before the library opens, so it is indexed and can be matched by path; the second
    // movie stays outside and has to be added.
    ASSERT_TRUE(writeTestVideo((root / "clip.mp4").string()).ok());
    openLibrary();
    const photos::Asset clip = assetNamed("clip.mp4");
    ASSERT_TRUE(writeTestVideo((outside / "far.mp4").string()).ok());
    auto& p = show(3, 1);
    auto importer = p.core().importer();
    importer->selection = selection;
    importer->maxCount = 3;
    importer->assetType = 1;
    // One file for each route: the first is found by its path, the second is added to the library,
    // and the still cannot become a video asset, so it is counted as skipped.
    importer->didPickDocuments({(root / "clip.mp4").string(), (outside / "far.mp4").string(), jpeg("still.jpg")});
    waitForImport();
    ASSERT_EQ(selection->count(), 2u);
    // The same asset as before the import, so the library's own movie was not added a second time.
    EXPECT_EQ(selection->at(0).asset, clip);
    const photos::Asset added = selection->at(1).asset;
    ASSERT_TRUE(added.isValid());
    EXPECT_EQ(added.mediaType, photos::MediaType::Video);
    EXPECT_EQ(fs::path(added.filePath).parent_path().filename(), "Vistaloom");   // added to the library
    EXPECT_TRUE(fs::exists(outside / "far.mp4"));                                // the original stays
    EXPECT_EQ(toastText(), "1 file could not be used.");                         // the still
    EXPECT_EQ(reports, std::vector<std::size_t>{2});

    // The system picker's videos enter as their assets.
    selection->removeAll();
    reports.clear();
    harness->tap(*p.core().albumButton());
    auto system = p.core().importer()->imgPicker();
    ASSERT_TRUE(system);
    ASSERT_GE(system->assetCount(), 1u);
    system->tapAsset(0);
    // The maximum is 3 here, so the tap only marks the video and add() finishes the pick.
    system->add();
    harness->runUntilIdle();
    ASSERT_EQ(selection->count(), 1u);
    EXPECT_TRUE(selection->at(0).isAsset());
    EXPECT_EQ(selection->at(0).asset.mediaType, photos::MediaType::Video);
}

TEST(PickedMedia, LoadsFinishingTogetherNeverPassTheLimit) {
    struct Case { long maxCount; std::size_t expected; };
    // Of 64 appends at once, 5 get in under a maximum of 5. Under 1 each append empties the list
    // first, so one item remains whichever thread comes last. Under 0 there is no limit and all 64
    // stay.
    for (const Case c : {Case{5, 5}, Case{1, 1}, Case{0, 64}}) {
        auto list = vl::PickedMediaList::make();
        std::vector<std::thread> threads;
        for (int i = 0; i < 64; ++i)
            threads.emplace_back([&, i] { list->appendWithinLimit(MediaItem::ofImage(solidPicture(1, 1, {uint8_t(i), 0, 0, 255})), c.maxCount, c.maxCount == 1); });
        // Joined before the count is read and before the list and case they refer to go out of
        // scope.
        for (auto& t : threads) t.join();
        EXPECT_EQ(list->count(), c.expected) << c.maxCount;
    }
    // Equality: assets by identifier, pictures by identity.
    photos::Asset a, b;
    // Two assets with one identifier are equal even though their file names differ.
    a.localIdentifier = b.localIdentifier = "same";
    b.filename = "other name";
    EXPECT_EQ(MediaItem::ofAsset(a), MediaItem::ofAsset(b));
    const auto picture = solidPicture(1, 1, {0, 0, 0, 255});
    EXPECT_EQ(MediaItem::ofImage(picture), MediaItem::ofImage(picture));
    // Equal pixels are not enough: two separately made pictures stay different, so importing the
    // same file twice gives two items.
    EXPECT_FALSE(MediaItem::ofImage(picture) == MediaItem::ofImage(solidPicture(1, 1, {0, 0, 0, 255})));
    EXPECT_FALSE(MediaItem::ofAsset(a) == MediaItem::ofImage(picture));
}

}  // namespace
