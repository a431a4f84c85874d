// The embeddable picker over real libraries: permission states, the album list, the tap and Done
// rules with their messages, the strip, and the return to the foreground.
#include "picker/photo_picker_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/p_icon_button.h"
#include "controls/top_scroll_tab_view.h"
#include "picker/photo_cell.h"
#include "picker/photo_selected_view.h"
#include "picker/picker_test_support.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/services/feedback.h"
#include "platform/services/permission_prompt.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using namespace photos::testing;
using vl::PhotoCell;
using vl::PhotoPickerView;
using vl::PickerCore;
using vl::testing::solidPicture;

// Fixture whose tests write pictures under the library's root, open the library and call show(),
// which builds a picker around `selection`. The picker's two callbacks only record, in `reports`
// and `closes`, so a test taps and then compares the records. Files written after the library is
// open need rescanNow() before a picker can list them.
class PickerView : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The window manager is one object for the whole process, so a toast left by an earlier
        // test could otherwise be read by toastText().
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        // The picker goes before the harness because it sits in that harness's window. The window
        // manager is reset after both, since show() pointed it at the same window.
        picker.reset();
        harness.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // Writes a solid blue picture. The format comes from `png` alone, not from the file name, so
    // the caller has to keep the extension in step. A folder in `relative` becomes an album:
    // "Trips/a.jpg" gives the album Trips.
    void writePicture(const std::string& relative, int w = 12, int h = 9, bool png = false) {
        const auto picture = solidPicture(w, h, {40, 90, 220, 255});
        const base::Value::Data bytes = png ? gfx::encodePNG(*picture) : gfx::encodeJPEG(*picture, 0.8);
        const fs::path path = root / relative;
        // An output stream does not create missing folders, so without this a picture for a new
        // album would not be written.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Gives each file its own modification time, in writing order and in the past: the first
        // is stamped 3600 s ago, the second 3599 s. Files written within the same instant
        // therefore still have a definite order.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(stamp_++));
    }
    // No value removes the stored key, which puts the library back to never having asked. Call it
    // before show(), as the picker acts on the status while it loads. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void setAuthorization(std::optional<photos::AuthorizationStatus> status) {
        auto& defaults = base::UserDefaults::standard();
        if (status)
            ASSERT_TRUE(defaults.set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(*status))).ok());
        else
            ASSERT_TRUE(defaults.remove(photos::PhotoLibrary::kAuthorizationKey).ok());
    }
    // The picker in the harness's window, as the template editor hosts it.
    PhotoPickerView& show(long maxCount, const std::function<void(PhotoPickerView&)>& early = {}, bool preview = true) {
        // One harness serves every show() of a test. The window keeps its subviews, so a test that
        // shows a second picker first removes the previous one from its superview.
        if (!harness) harness = std::make_unique<host::testing::Harness>("phone-390");
        vl::WindowManager::sharedInstance().window = harness->window();
        picker = ui::make<PhotoPickerView>(gfx::Rect{}, preview, 0);
        // Runs before the picker enters the window and before the run loop turns, so options that
        // shape the album list, such as setAllowScreenshots, are in place when the albums load.
        if (early) early(*picker);
        harness->window()->addSubview(picker);
        picker->setMaxCount(maxCount);
        // Hands over the shared list itself. A test that wants a fresh list has to assign
        // `selection` before calling show(), because the block below compares the reported pointer
        // with the member at the time of each report.
        picker->setSelectedArray(selection);
        picker->reloadPreview();
        picker->setSelectedBlock([this](const vl::PickedMediaListPtr& list) {
            EXPECT_EQ(list, selection);   // the host's very list
            reports.push_back(list->count());
        });
        picker->setCloseBlock([this] { ++closes; });
        // The picker was made with an empty frame; this gives it the window's size.
        picker->resetFrame(harness->window()->bounds());
        // Lets the permission answer and the album loading finish, so callers can check the state
        // and the pages as soon as show() returns.
        harness->runUntilIdle();
        return *picker;
    }
    // Returns the cell of the page now selected, so the same item number means another picture
    // after selectTab(). The layout pass comes first because a collection view has cells only once
    // it is laid out. EXPECT is used since ASSERT cannot appear in a function that returns a
    // value.
    std::shared_ptr<PhotoCell> cell(long item) {
        auto page = picker->listViewArray().at(std::size_t(picker->core().selectedPage()));
        page->collectionView()->layoutIfNeeded();
        auto c = std::static_pointer_cast<PhotoCell>(page->collectionView()->cellForItemAtIndexPath({0, item}));
        // A cell takes taps once its thumbnail has come.
        EXPECT_TRUE(c && vl::testing::waitUntil([&] { return c->cellImageView()->image() != nullptr; }));
        return c;
    }
    // Gives "" unless the popup is attached to a superview. A toast that has been dismissed but
    // whose objects remain thus counts as gone.
    std::string toastText() {
        auto& wm = vl::WindowManager::sharedInstance();
        return wm.toastPopupView && wm.toastPopupView->superview() && wm.toastLabel ? wm.toastLabel->text() : "";
    }

    // Made by the first show(), or earlier by a test that needs the window before that.
    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<PhotoPickerView> picker;
    vl::PickedMediaListPtr selection = vl::PickedMediaList::make();
    // The list's size at the moment of each report, oldest first.
    std::vector<std::size_t> reports;
    // Counts Cancel and an accepted Done alike, as both arrive through the one close block.
    int closes = 0;
    int stamp_ = 0;
};

// Crosses the stored status with the prompt's answer. The Denied row has a prompt that would
// allow, which shows that a stored refusal stands and the prompt's answer is not used.
TEST_F(PickerView, PermissionStates) {
    writePicture("a.jpg");
    openLibrary();
    struct Case { std::optional<photos::AuthorizationStatus> status; bool promptAllows; bool ready; };
    const Case cases[] = {
        {photos::AuthorizationStatus::Authorized, true, true},
        {photos::AuthorizationStatus::Denied, true, false},
        {std::nullopt, false, false},   // a fresh profile answering "Don't Allow"
        {std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        // The last digit of the trace is the prompt's answer, 1 for allow; the digits before it
        // are the status value.
        SCOPED_TRACE(int(c.status.value_or(photos::AuthorizationStatus::NotDetermined)) * 10 + c.promptAllows);
        setAuthorization(c.status);
        library().setDefaultPromptAnswer(c.promptAllows);
        auto& p = show(1);
        EXPECT_EQ(p.core().state(), c.ready ? PickerCore::State::Ready : PickerCore::State::NoAccess);
        // The one picture lies in the root, so a ready picker has the All page and no other.
        EXPECT_EQ(p.listViewArray().size(), c.ready ? 1u : 0u);
        EXPECT_EQ(bool(harness->findText("Vistaloom has no access to your photos.")), !c.ready);
        // The pills, Cancel and Done stay in both states; the spinner has gone.
        EXPECT_TRUE(harness->findText("Album"));
        EXPECT_TRUE(p.loadingAnimatedView()->isHidden());
        if (!c.ready) {
            // Centred across the 390 pt window and 40% down its height: 844 * 0.4 = 337.6.
            EXPECT_EQ(p.core().emptyContainer()->center(), (gfx::Point{195, 844 * 0.4}));
        }
        picker->removeFromSuperview();
        picker.reset();
    }
    // Leaves the default answer at allow whatever row the table ends with.
    library().setDefaultPromptAnswer(true);
}

// A fresh profile answering the real prompt with "Allow": the grid that is built once the answer
// comes shows the library's thumbnails on the next frames, without anyone asking it to lay out.
TEST_F(PickerView, AllowOnTheRealPromptShowsTheThumbnails) {
    for (int i = 0; i < 3; ++i) writePicture("p" + std::to_string(i) + ".jpg", 40, 40);
    openLibrary();
    setAuthorization(std::nullopt);
    // Replaces the automatic answer with the dialog itself, so the request stays open until a
    // button is tapped.
    services::installPermissionPrompts();
    // The other tests answer through the library's default answer.
    struct PromptReset {
        // A destructor does this so that the prompt is also removed when a failed ASSERT leaves
        // the test early.
        ~PromptReset() { photos::PhotoLibrary::shared().setAuthorizationPrompt(nullptr); }
    } promptReset;
    // Returns with the question still unanswered, so the grid is built only after the tap on
    // "Allow" below.
    auto& p = show(1);
    ASSERT_TRUE(services::PermissionPrompt::isShowing());
    ui::View* allow = harness->findText("Allow");
    ASSERT_TRUE(allow);
    harness->tap(*allow);
    harness->runUntilIdle();
    ASSERT_EQ(p.core().state(), PickerCore::State::Ready);
    ASSERT_EQ(p.listViewArray().size(), 1u);
    ASSERT_EQ(p.listViewArray()[0]->grid().dataSource().size(), 3u);
    // Once the session is idle, the three cells of the first row (five columns of 78 pt under the
    // 54 pt padding) show the blue pictures, measured on the rendered screen.
    auto shot = harness->snapshot();
    // Pixels per point of the snapshot, which turns the layout's points into pixel positions on
    // any screen scale.
    const double s = shot->pixelSize().width / 390;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Samples the middle of cell i: x is 39, 117 and 195 pt, y is 54 + 39 = 93 pt. At a scale
        // of 2, cell 1 would be read at pixel (234, 186).
        const gfx::RGBA8 px = shot->pixelAt(int((78 * i + 39) * s), int((54 + 39) * s));
        // The picture was written as (40, 90, 220), so blue leads red by 180 and green by 130. The
        // margins of 80 and 50 leave room for JPEG loss and scaling, while a white, grey or black
        // area fails both.
        EXPECT_GT(px.b, px.r + 80);
        EXPECT_GT(px.b, px.g + 50);
    }
    EXPECT_TRUE(harness->snapshotToPNG((fs::current_path() / "picker-after-allow.png").string()));
}

// Shows three pickers over one growing library. The grid's top padding follows the header: 54 with
// the buttons alone, 98 with the album tabs as well, 0 in a sheet.
TEST_F(PickerView, AlbumListAndPadding) {
    writePicture("all.jpg");
    openLibrary();
    {
        SCOPED_TRACE("only All");
        auto& p = show(1);
        EXPECT_EQ(p.core().collectionNameArray(), std::vector<std::string>{"All"});
        EXPECT_FALSE(p.core().topTabView());
        EXPECT_EQ(p.listViewArray()[0]->grid().paddingTop, 54);
        EXPECT_TRUE(p.listViewArray()[0]->grid().thumb);
        EXPECT_EQ(p.listViewArray()[0]->grid().columns(), 5);
        picker->removeFromSuperview();
    }
    writePicture("Screenshots/shot.png", 320, 480, true);
    writePicture("Trips/a.jpg");
    writePicture("Favorites/b.jpg");    // a user album titled like the smart album
    // The library was opened before these files existed, so they are unknown to it until this
    // scan.
    library().rescanNow();
    // Makes all.jpg a member of the smart Favorites while b.jpg lies in the folder of that name,
    // so the file name found later tells which of the two the page lists.
    ASSERT_TRUE(library().index()->setFavorite(assetNamed("all.jpg").localIdentifier, true).ok());
    {
        SCOPED_TRACE("screenshots first, one Favorites");
        auto& p = show(1, [](PhotoPickerView& v) { v.setAllowScreenshots(true); });
        // Four names for five candidates: the folder Favorites shares its title with the smart
        // album and gets no tab of its own.
        const std::vector<std::string> expected{"Screenshots", "All", "Favorites", "Trips"};
        EXPECT_EQ(p.core().collectionNameArray(), expected);
        ASSERT_TRUE(p.core().topTabView());
        // Made centred at y 72, laid at y 62 by the next layout.
        EXPECT_EQ(p.core().topTabView()->center(), (gfx::Point{195, 72}));
        // The frame checked next has its centre at 62 + 28 / 2 = 76, so this layout does move the
        // tabs down from 72.
        p.resetFrame(harness->window()->bounds());
        EXPECT_EQ(p.core().topTabView()->frame(), (gfx::Rect{0, 62, 390, 28}));
        // The first Favorites is the smart album: its page lists the favourite, not the folder.
        auto favorites = p.listViewArray()[2];
        p.core().selectTab(2);
        harness->runUntilIdle();
        ASSERT_EQ(favorites->grid().dataSource().size(), 1u);
        EXPECT_EQ(favorites->grid().dataSource()[0].filename, "all.jpg");
        EXPECT_EQ(favorites->grid().paddingTop, 98);
        // Page 2 starts after two pages of 390 pt: 2 * 390 = 780.
        EXPECT_EQ(p.core().contentScrollView()->contentOffset().x, 780);
        // The picker opened on the Screenshots page.
        EXPECT_EQ(p.listViewArray()[0]->grid().dataSource().at(0).filename, "shot.png");
        picker->removeFromSuperview();
    }
    {
        SCOPED_TRACE("sheet mode, set right after construction");
        // Screenshots are allowed here as well, yet the list is only All: sheet mode wins over
        // that option.
        auto& p = show(1, [](PhotoPickerView& v) {
            v.setFromSheet(true);
            v.setAllowScreenshots(true);
            v.setForExif(true);
        });
        EXPECT_TRUE(p.core().albumJobOptions().onlyAll);
        EXPECT_TRUE(p.core().albumJobOptions().forExif);
        EXPECT_EQ(p.core().collectionNameArray(), std::vector<std::string>{"All"});
        EXPECT_EQ(p.listViewArray()[0]->grid().paddingTop, 0);
        EXPECT_TRUE(p.core().doneButton()->isHidden());
        EXPECT_FALSE(harness->findText("Album"));
    }
}

// Taps cells in sequence and compares the count reported after each tap, so a tap that changes
// nothing still has to report.
TEST_F(PickerView, TapRuleForOneThreeAndNone) {
    for (int i = 0; i < 5; ++i) writePicture("p" + std::to_string(i) + ".jpg");
    openLibrary();
    struct Case { long maxCount; std::vector<long> taps; std::vector<std::size_t> reports; bool refused; };
    // With a maximum of 3, taps 0, 1, 2 give counts 1, 2, 3; tap 3 is refused and reports 3 again;
    // the second tap on 1 takes it out and reports 2. With a maximum of 1, the third tap hits the
    // selected cell and the count stays 1.
    const Case cases[] = {
        {1, {0, 1, 1}, {1, 1, 1}, false},          // a tap replaces; the selected one stays
        {3, {0, 1, 2, 3, 1}, {1, 2, 3, 3, 2}, true},  // the fourth is refused, a tap removes
        {0, {0, 1}, {0, 0}, false},                // a full host: each tap empties and adds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxCount);
        selection = vl::PickedMediaList::make();
        reports.clear();
        // Recorded events outlive a case, so a vibration from the previous one would otherwise
        // count for this one.
        services::Feedback::clearRecordedEvents();
        auto& p = show(c.maxCount);
        // Added after show() and without telling the picker, which sees it because it holds the
        // same list. The list then has 1 item against a maximum of 0; the first tap clears it, and
        // both taps report 0.
        if (c.maxCount == 0) selection->append(vl::MediaItem::ofAsset(assetNamed("p4.jpg")));
        // Each tap looks its cell up again, which lays the page out and waits for the thumbnail
        // after whatever the previous tap reloaded.
        for (long t : c.taps) harness->tap(*cell(t));
        EXPECT_EQ(reports, c.reports);
        bool vibrated = false;
        for (const auto& e : services::Feedback::recordedEvents())
            vibrated |= e.kind == services::FeedbackEvent::Kind::Sound && e.soundID == services::kSystemSoundVibrate;
        EXPECT_EQ(vibrated, c.refused);
        if (c.refused) {
            EXPECT_EQ(toastText(), "You can select 3 photos");
            EXPECT_EQ(vl::WindowManager::sharedInstance().toastPosition, vl::ToastPosition::Bottom);
            EXPECT_EQ(vl::WindowManager::sharedInstance().toastDuration, 2);
        } else {
            EXPECT_EQ(toastText(), "");
        }
        // After 0, 1 and 2 were picked and 1 removed, item 2 moves up from third to second.
        if (c.maxCount == 3) {
            // Numbers in the grid and in the strip.
            EXPECT_EQ(cell(2)->indexLabel()->text(), "2");
            EXPECT_FALSE(p.core().previewView()->isHidden());
            // Two items remain at 64 pt each beside a fixed 50 pt, which makes 178.
            EXPECT_EQ(p.core().previewView()->frame().width(), 50 + 64 * 2);
        }
        if (c.maxCount == 1) {
            EXPECT_FALSE(cell(1)->cellBorderView()->isHidden());
            EXPECT_TRUE(cell(0)->cellBorderView()->isHidden());
        }
        picker->removeFromSuperview();
        // The refusal toast lasts 2 s, so 3 s clears it before the next case expects no text.
        harness->advance(3);   // the toast goes
    }
}

// Runs Done against pairs of limits. 3/3 with one pick is refused, while 3/2 with none closes: a
// minimum that differs from the maximum is not enforced.
TEST_F(PickerView, DoneRequiresTheExactCountOnlyWhenMinEqualsMax) {
    writePicture("a.jpg");
    openLibrary();
    struct Case { long maxCount, minCount; int picks; bool closes; const char* message; };
    const Case cases[] = {
        {1, 1, 0, false, "You must select 1 photo"}, {3, 3, 1, false, "You must select 3 photos"},
        {3, 2, 0, true, ""}, {1, 1, 1, true, ""}, {0, 0, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxCount) + "/" + std::to_string(c.minCount));
        closes = 0;
        selection = vl::PickedMediaList::make();
        auto& p = show(c.maxCount);
        // Set after show(), so the minimum has to take effect on a picker that has already loaded.
        p.setMinCount(c.minCount);
        if (c.picks) harness->tap(*cell(0));
        harness->tap(*p.core().doneButton());
        EXPECT_EQ(closes, c.closes ? 1 : 0);
        EXPECT_EQ(toastText(), c.message);
        if (!c.closes) {
            EXPECT_EQ(vl::WindowManager::sharedInstance().toastDuration, 1.5);
            // Just past the toast's 1.5 s, so a toast that stayed longer would be caught.
            harness->advance(1.6);
            EXPECT_EQ(toastText(), "");
        }
        // Done has to stay usable after a refusal, so that the user can pick more and try again.
        EXPECT_TRUE(p.core().doneButton()->isEnabled());
        picker->removeFromSuperview();
    }
    // Cancel closes without any check.
    closes = 0;
    // `selection` is still the empty list of the last row, 0 of 3, a state in which Done would
    // refuse.
    auto& p = show(3);
    p.setMinCount(3);
    harness->tap(*p.core().cancelButton());
    EXPECT_EQ(closes, 1);
}

// Follows the strip and the grid through a single deletion, the trash button and a preselection
// made by the host, with the shared list as the reference for both.
TEST_F(PickerView, StripRemovalTrashAndReloadPreview) {
    for (int i = 0; i < 3; ++i) writePicture("p" + std::to_string(i) + ".jpg");
    openLibrary();
    // Before the albums load (and with the preview off) reloadPreview does nothing.
    harness = std::make_unique<host::testing::Harness>("phone-390");
    // A local picker that never joins the window. Its albums arrive only when the loop runs, so
    // the checks before runUntilIdle() see it unloaded.
    auto early = ui::make<PhotoPickerView>(gfx::Rect{0, 0, 390, 844}, true, 0);
    early->reloadPreview();
    EXPECT_TRUE(early->core().previewView()->isHidden());
    EXPECT_TRUE(early->core().pages().empty());
    harness->runUntilIdle();

    auto& p = show(5);
    for (long i = 0; i < 3; ++i) harness->tap(*cell(i));
    ASSERT_EQ(selection->count(), 3u);
    auto strip = p.core().photoSelectedView();
    // The strip's cells exist only after a layout pass, here and after each later reload.
    strip->collectionView()->layoutIfNeeded();
    auto stripCells = strip->collectionView()->visibleCells();
    ASSERT_EQ(stripCells.size(), 3u);
    // Deletes the middle item, so that the numbers after it have to close up: item 2 goes from "3"
    // to "2".
    harness->tap(*std::static_pointer_cast<PhotoCell>(stripCells[1])->deleteButton());
    EXPECT_EQ(selection->count(), 2u);
    EXPECT_EQ(reports.back(), 2u);
    EXPECT_TRUE(cell(1)->indexLabel()->isHidden());   // the page's marks follow
    EXPECT_EQ(cell(2)->indexLabel()->text(), "2");
    strip->collectionView()->layoutIfNeeded();
    EXPECT_EQ(strip->collectionView()->visibleCells().size(), 2u);

    // Kept to show that the trash adds no report, unlike the delete button above, which does.
    const std::size_t reportsBefore = reports.size();
    harness->tap(*p.core().clearButton());
    EXPECT_TRUE(selection->empty());
    EXPECT_EQ(reports.size(), reportsBefore);   // the host learns it from the next report
    EXPECT_TRUE(p.core().previewView()->isHidden());
    EXPECT_TRUE(cell(2)->indexLabel()->isHidden());

    // With a host's preselection, reloadPreview numbers the grid and fills the strip.
    selection->append(vl::MediaItem::ofAsset(p.listViewArray()[0]->grid().dataSource()[2]));
    // Appending to the list notifies nobody, so the picker shows the change only after this call.
    p.reloadPreview();
    EXPECT_EQ(cell(2)->indexLabel()->text(), "1");
    p.resetFrame(harness->window()->bounds());   // the host's layout gives the strip its width
    strip->collectionView()->layoutIfNeeded();
    EXPECT_EQ(strip->collectionView()->visibleCells().size(), 1u);
}

// Counts fetches per page to tell a reload from none. The Trips folder supplies the second page,
// and selecting it leaves All hidden.
TEST_F(PickerView, OnlyTheVisiblePageReloadsOnReturnToTheForeground) {
    writePicture("all.jpg");
    writePicture("Trips/a.jpg");
    openLibrary();
    auto& p = show(1);
    ASSERT_EQ(p.listViewArray().size(), 2u);
    p.core().selectTab(1);
    harness->runUntilIdle();
    auto& center = base::NotificationCenter::defaultCenter();
    auto pages = p.listViewArray();
    // Read once the loop is idle, so that fetches from opening and from the tab change are already
    // in the baseline.
    const std::size_t before0 = pages[0]->grid().fetchCount(), before1 = pages[1]->grid().fetchCount();
    // A foreground notice without a background first does nothing.
    center.post(ui::kApplicationWillEnterForeground);
    harness->runUntilIdle();
    EXPECT_EQ(pages[1]->grid().fetchCount(), before1);
    // Going to the background arms the reload and the next notice uses it up, which is why the
    // order of these two posts matters.
    center.post(ui::kApplicationDidEnterBackground);
    center.post(ui::kApplicationWillEnterForeground);
    harness->runUntilIdle();
    EXPECT_EQ(pages[0]->grid().fetchCount(), before0);
    EXPECT_EQ(pages[1]->grid().fetchCount(), before1 + 1);
    // Once only: the flag is cleared.
    center.post(ui::kApplicationWillEnterForeground);
    harness->runUntilIdle();
    EXPECT_EQ(pages[1]->grid().fetchCount(), before1 + 1);
}

}  // namespace
