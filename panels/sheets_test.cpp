// The save sheet and the batch result sheet: rows and body sizes by ratio and device, the status
// looks, the row lock, taps outside and inside, and when closeBlock runs, on the driven clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/shell/window_manager.h"
#include "panels/cut_sheet_view.h"
#include "panels/save_sheet_view.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using vl::CutSheetView;
using vl::SaveSheetView;

// Shows a sheet in the harness window and records how it closes. The harness is declared before
// the sheet, so it is built first and outlives the fixture's reference. closeBlock captures this,
// so a fixture must stay where it was made.
template <class Sheet>
struct SheetFixture {
    host::testing::Harness h;
    std::shared_ptr<Sheet> sheet;
    int closes = 0;
    bool inSuperviewAtClose = false;
    explicit SheetFixture(std::shared_ptr<Sheet> made, const char* device = "phone-390") : h(device), sheet(std::move(made)) {
        vl::WindowManager::sharedInstance().window = h.window();
    }
    // The manager is shared between tests, so its state is reset before the next fixture sets its
    // own window.
    ~SheetFixture() { vl::WindowManager::sharedInstance().resetForTesting(); }
    // The frame comes first because the body is placed by it, and setupViews comes before show
    // because the spring's end point depends on the body's height.
    void present() {
        h.window()->addSubview(sheet);
        sheet->setFrame(h.window()->bounds());
        sheet->setupViews();
        sheet->show();
        sheet->closeBlock = [this] {
            ++closes;
            inSuperviewAtClose = sheet->superview() != nullptr;
        };
    }
    // The same gap SaveSheetView::bodyCenter leaves, so the expected positions follow the device's
    // safe area.
    double b() const { return std::max(vl::WindowManager::sharedInstance().safeBottom(), 10.0); }
    // Well above the body: the tallest one here is 355, near the bottom of a screen at least 844
    // high.
    gfx::Point outside() const { return {20, 100}; }
    // In the body, clear of its buttons and rows.
    gfx::Point inside() { return host::testing::Harness::toScreen(*sheet->bodyView(), {sheet->bodyView()->bounds().width() / 2, 65}); }
};

struct SaveFixture : SheetFixture<SaveSheetView> {
    std::vector<long> saves;
    explicit SaveFixture(double ratio, const char* device = "phone-390")
        : SheetFixture(nullptr, device) {
        // The base was given no sheet; it is made here, once the harness and the window are in
        // place.
        sheet = ui::make<SaveSheetView>(gfx::Rect{}, ratio);
        present();
        sheet->saveBlock = [this](long type) { saves.push_back(type); };
        // Longer than the 0.5 spring, so the tests start with the body at rest and animated()
        // true.
        h.advance(1);
    }
    // The ratio must offer the type, since the row is used without a null check.
    void tapRow(long type) {
        h.tap(*sheet->rowOfType(type));
        h.advance(0.1);
    }
};

TEST(SaveSheetView, RowsAndBodyHeightFollowTheRenderRatio) {
    // Heights follow 80 + 50n + 15(n - 1) + 30: 355 for four rows, 290 for three, 225 for two. The
    // ratios sit on the edges: 1.1 is within the float limit of about 0.1000000015, while
    // 1.1000001 is just past it.
    struct Case {
        double ratio;
        std::vector<long> rows;
        double height;
    } cases[] = {
        {1.0, {0, 4, 1, 3}, 355}, {0.9, {0, 4, 1, 3}, 355}, {1.1, {0, 4, 1, 3}, 355},
        {2.0, {0, 4, 2}, 290},    {2.1, {0, 4, 2}, 290},    {2.2, {0, 4}, 225},
        {0.5, {0, 4}, 225},       {1.1000001, {0, 4}, 225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        SaveFixture f(c.ratio);
        EXPECT_EQ(SaveSheetView::rowTypes(c.ratio), c.rows);
        const auto& body = *f.sheet->bodyView();
        EXPECT_EQ(body.bounds().height(), c.height);
        EXPECT_EQ(body.bounds().width(), 390 - 40);
        EXPECT_EQ(body.center().y, 844 - c.height / 2 - f.b());
        double y = 105;
        for (long type : c.rows) {
            const auto row = f.sheet->rowOfType(type);
            ASSERT_TRUE(row) << type;
            // The body is 350 wide and a row 310, which leaves 20 on each side; y is the row's
            // centre, hence the 25.
            EXPECT_EQ(row->frame(), gfx::Rect(20, y - 25, 310, 50)) << type;
            y += 65;
        }
        // Album and Files are in every case, so just the widget types can be missing.
        for (long type : {1L, 2L, 3L})
            if (std::find(c.rows.begin(), c.rows.end(), type) == c.rows.end()) EXPECT_FALSE(f.sheet->rowOfType(type));
    }
    // A tablet takes 0.7 of its smaller side.
    SaveFixture tablet(1.0, "tablet-1024");
    EXPECT_NEAR(tablet.sheet->bodyView()->bounds().width(), 1024 * 0.7 - 40, 1e-9);
}

TEST(SaveSheetView, StatusesSetTheTitleTheTapSwitchAndTheRow) {
    SaveFixture f(1.0);
    EXPECT_EQ(f.sheet->titleLabel()->text(), "Save to");
    f.tapRow(vl::SaveSheetSaveTypeSmallWidget);
    ASSERT_EQ(f.saves, std::vector<long>{1});
    EXPECT_EQ(f.sheet->saveType(), 1);
    const auto row = f.sheet->smallItemView();
    // The statuses run in this order on one row: failure comes after success to show that it
    // clears the check, and last so that its toast is there to look at below.
    struct Case {
        long status;
        const char* title;
        bool tapOutside, selected, checked, spinner;
    } cases[] = {
        {0, "Composing...", false, true, false, true},
        {1, "Saving...", false, true, false, true},
        {2, "🎉 Saved successfully", true, true, true, false},
        {3, "Save to", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        f.sheet->updateStatus(c.status);
        EXPECT_EQ(f.sheet->titleLabel()->text(), c.title);
        EXPECT_EQ(f.sheet->tapGesture()->isEnabled(), c.tapOutside);
        EXPECT_EQ(row->selected(), c.selected);
        EXPECT_EQ(row->checked(), c.checked);
        EXPECT_EQ(!row->loadingView()->isHidden(), c.spinner);
    }
    // The failure toast.
    auto& wm = vl::WindowManager::sharedInstance();
    ASSERT_TRUE(wm.toastLabel);
    EXPECT_EQ(wm.toastLabel->text(), "Fail to save image, try again");
    EXPECT_EQ(wm.toastDuration, 1.5);
    EXPECT_EQ(wm.toastPosition, vl::ToastPosition::Center);
}

TEST(SaveSheetView, ChosenRowIgnoresTapsUntilItsSaveEnds) {
    SaveFixture f(2.1);
    f.tapRow(vl::SaveSheetSaveTypeAlbum);
    f.sheet->updateStatus(1);
    f.tapRow(vl::SaveSheetSaveTypeAlbum);  // no second save while the first runs
    EXPECT_EQ(f.saves, std::vector<long>{0});
    // The result unlocks the rows, which the next tap needs.
    f.sheet->updateStatus(2);
    // Saved to the album, then to Files: the album row keeps its look while Files shows its spinner.
    f.tapRow(vl::SaveSheetSaveTypeFiles);
    EXPECT_EQ(f.saves, (std::vector<long>{0, 4}));
    EXPECT_TRUE(f.sheet->albumItemView()->selected());
    EXPECT_TRUE(f.sheet->albumItemView()->checked());
    EXPECT_FALSE(f.sheet->fileItemView()->loadingView()->isHidden());
    EXPECT_EQ(f.sheet->titleLabel()->text(), "Composing...");
    // A failure frees the row as well, so the same target can be tried again and is reported a
    // second time.
    f.sheet->updateStatus(3);
    f.tapRow(vl::SaveSheetSaveTypeFiles);
    EXPECT_EQ(f.saves, (std::vector<long>{0, 4, 4}));

    // The more button reports 5 and changes nothing.
    f.sheet->updateStatus(2);
    // The title is read after a success, so a change by the more button, such as to
    // \"Composing...\", would show.
    const std::string title = f.sheet->titleLabel()->text();
    f.h.tap(*f.sheet->moreButton());
    f.h.advance(0.1);
    EXPECT_EQ(f.saves.back(), vl::SaveSheetSaveTypeShare);
    EXPECT_EQ(f.sheet->saveType(), vl::SaveSheetSaveTypeFiles);
    EXPECT_EQ(f.sheet->titleLabel()->text(), title);
}

TEST(SaveSheetView, TapOutsideClosesOnlyAfterAResultAndCloseBlockRunsBeforeTheSlideEnds) {
    SaveFixture f(1.0);
    const gfx::Point shown = f.sheet->bodyView()->center();
    f.sheet->show();  // a second show changes nothing
    f.h.advance(1);
    EXPECT_EQ(f.sheet->bodyView()->center(), shown);

    // No save has ended yet, so the tap recognizer is still off and the tap does nothing.
    f.h.tap(f.outside());
    f.h.advance(1);
    EXPECT_EQ(f.closes, 0);
    f.tapRow(vl::SaveSheetSaveTypeAlbum);
    f.sheet->updateStatus(2);
    // The recognizer is on now, but shouldReceiveTouch refuses a touch within the body.
    f.h.tap(f.inside());
    f.h.advance(1);
    EXPECT_EQ(f.closes, 0);
    f.h.tap(f.outside());
    // Checked before the clock moves: closeBlock runs within the tap while the sheet is still in
    // the window.
    EXPECT_EQ(f.closes, 1);
    EXPECT_TRUE(f.inSuperviewAtClose);
    // The slide takes 0.3, so the sheet is still attached after 0.2 and gone after 0.5.
    f.h.advance(0.2);
    EXPECT_TRUE(f.sheet->superview());
    f.h.advance(0.3);
    EXPECT_FALSE(f.sheet->superview());
    EXPECT_EQ(f.closes, 1);
}

// Does not advance the clock, unlike SaveFixture, so a test can look at the sheet while its spring
// runs.
struct CutFixture : SheetFixture<CutSheetView> {
    explicit CutFixture(const char* device = "phone-390") : SheetFixture(ui::make<CutSheetView>(gfx::Rect{}), device) {
        present();
    }
};

TEST(CutSheetView, LoadingFinishedAndFailedLayoutsOnPhoneAndTablet) {
    // The loading width is 390 - 40 = 350 on the phone and 1024 * 0.7 - 40 = 676.8 on the tablet.
    // A result widens the body to the side less 20, so 370 and 1004.
    struct Case {
        const char* device;
        double side;
        double loadingWidth;
    } devices[] = {{"phone-390", 390, 350}, {"tablet-1024", 1024, 1024 * 0.7 - 40}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.device);
        for (int outcome = 0; outcome < 3; ++outcome) {  // result, social-feed result, failure
            SCOPED_TRACE(outcome);
            // A new sheet for each outcome, so that no result starts from the layout of another.
            CutFixture f(d.device);
            f.h.advance(1);
            const auto& body = *f.sheet->bodyView();
            EXPECT_NEAR(body.bounds().width(), d.loadingWidth, 1e-9);
            EXPECT_EQ(body.bounds().height(), 120);
            EXPECT_EQ(f.sheet->titleLabel()->text(), "Saving...");
            EXPECT_EQ(f.sheet->titleLabel()->center().y, 50);
            EXPECT_FALSE(f.sheet->loadingView()->isHidden());
            EXPECT_NEAR(f.sheet->loadingView()->center().x, f.sheet->titleLabel()->frame().x() - 15, 1e-9);
            EXPECT_TRUE(f.sheet->closeButton()->isHidden());
            EXPECT_TRUE(f.sheet->moreButton()->isHidden());

            if (outcome == 2) {
                f.sheet->updateWithFailureText("Fail to save image, try again");
            } else {
                f.sheet->updateWithText("9 pictures saved", outcome == 1);
            }
            f.h.advance(0.5);
            const double height = outcome == 1 ? 235 : 120;
            EXPECT_EQ(body.bounds().width(), d.side - 20);
            EXPECT_EQ(body.bounds().height(), height);
            // The first letter of the device name picks the screen height. The body keeps its
            // bottom gap as it grows: at 235 high on the phone its centre is at 844 - 117.5 less
            // the gap.
            EXPECT_EQ(body.center().y, (d.device[0] == 'p' ? 844 : 1366) - height / 2 - f.b());
            EXPECT_TRUE(f.sheet->loadingView()->isHidden());
            EXPECT_FALSE(f.sheet->closeButton()->isHidden());
            EXPECT_EQ(f.sheet->moreButton()->isHidden(), outcome == 2);
            if (outcome == 1) {
                EXPECT_EQ(f.sheet->titleLabel()->frame().y(), 50);
            } else {
                EXPECT_EQ(f.sheet->titleLabel()->center().y, 60);
            }
            // A layout pass afterwards puts the body back to the loading size.
            f.sheet->setupViews();
            EXPECT_NEAR(body.bounds().width(), d.loadingWidth, 1e-9);
            EXPECT_EQ(body.bounds().height(), 120);
            // The title of the taller result stays at y 50 although the body has shrunk again.
            if (outcome == 1) EXPECT_EQ(f.sheet->titleLabel()->frame().y(), 50);
        }
    }
}

TEST(CutSheetView, TapOutsideClosesOnceShownAndCloseBlockRunsAfterRemoval) {
    CutFixture f;
    f.h.advance(0.2);  // the spring is still running
    EXPECT_FALSE(f.sheet->tapGesture()->isEnabled());
    f.h.tap(f.outside());
    f.h.advance(1);
    EXPECT_EQ(f.closes, 0);
    EXPECT_TRUE(f.sheet->animated());
    f.h.tap(f.inside());
    f.h.advance(1);
    EXPECT_EQ(f.closes, 0);
    f.h.tap(f.outside());  // closes even while loading
    // Unlike the save sheet, this one has not called closeBlock yet when the tap returns.
    EXPECT_EQ(f.closes, 0);
    f.h.advance(0.5);
    EXPECT_EQ(f.closes, 1);
    // False is also the starting value, so this tells something only together with the count
    // above.
    EXPECT_FALSE(f.inSuperviewAtClose);
    EXPECT_FALSE(f.sheet->superview());
}

// Each block has its own fixture, and the first is torn down before the second sets up the shared
// window manager.
TEST(CutSheetView, FailureStateClosesByATapOutsideAndMoreCallsItsBlock) {
    {
        CutFixture f;
        f.h.advance(1);
        f.sheet->updateWithFailureText("Could not save the pictures");
        f.h.advance(0.5);
        EXPECT_TRUE(f.sheet->failed());
        f.h.tap(f.outside());
        f.h.advance(0.5);
        EXPECT_EQ(f.closes, 1);
    }
    {
        CutFixture f;
        int mores = 0;
        f.sheet->moreBlock = [&mores] { ++mores; };
        f.h.advance(1);
        f.sheet->updateWithText("Saved", false);
        f.h.advance(0.5);
        f.h.tap(*f.sheet->moreButton());
        f.h.advance(0.1);
        EXPECT_EQ(mores, 1);
        f.h.tap(*f.sheet->closeButton());
        f.h.advance(0.5);
        EXPECT_EQ(f.closes, 1);
    }
}

}  // namespace
