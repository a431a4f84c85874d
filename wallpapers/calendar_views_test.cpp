// The calendar overlays: cell counts, rows and heights of month grids that start on different
// weekdays in both interfaces, the week strip's days, the lunar line, the chooser's taps and a
// new picture on a new tint. Pictures: build/test/wallpapers/calendar-*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/calendar.h"
#include "platform/base/clock.h"
#include "platform/base/dates.h"
#include "platform/base/locale.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"
#include "wallpapers/calendar_views.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::CalendarBaseView;

fs::path picturesFolder() {
    // The path hangs on the source root, not on the working directory, so pictures land in the
    // same place wherever the test is started. An existing folder is fine.
    const fs::path dir = fs::path(VL_SOURCE_ROOT) / "build/test/wallpapers";
    fs::create_directories(dir);
    return dir;
}

bool savePicture(const gfx::Image& image, const std::string& name) {
    const auto bytes = gfx::encodePNG(image);
    std::ofstream out(picturesFolder() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An empty encoding counts as a failure too, since writing zero bytes would leave the stream
    // in a good state.
    return !bytes.empty() && out.good();
}

// Time zone and preferred languages are process-wide, so the fixture sets a known zone before each
// test and puts zone and English back afterwards.
class CalendarViews : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the assertion, because TearDown() still runs when SetUp() fails and needs a
        // zone to restore.
        zone_ = base::TimeZone::defaultId();
        ASSERT_TRUE(base::TimeZone::setDefault("Asia/Shanghai"));
    }
    void TearDown() override {
        base::Locale::setPreferredLanguages({"en-US"});
        base::TimeZone::setDefault(zone_);
    }
    // Moves the (manual) wall clock to a local time.
    static void setToday(long y, long m, long d, long hour = 12, long minute = 0) {
        // The fields are read in the default time zone, so a test that changes the zone must do so
        // before this call. The result is dereferenced directly, which requires a valid date.
        base::Clock::setWallNow(base::Calendar().date({y, m, d, hour, minute, 0, 0})->sinceReferenceDate);
    }
    static std::string text(const vl::DateNode& node) { return node.dayString ? node.dayString->string() : ""; }
    std::string zone_;
};

TEST_F(CalendarViews, MonthGridCellsRowsAndHeight) {
    Harness h("phone-390");
    struct Case { long y, m; const char* language; std::size_t cells, rows; double height; const char* first; };
    // Cells are the leading days plus the days of the month, and the height is 70 plus the rows
    // times 35 or 50. March 2025 in English: 6 + 31 = 37 cells, 6 rows, 70 + 210 = 280, starting
    // at 23 February.
    const Case cases[] = {
        {2025, 6, "en-US", 30, 5, 245, "1"},        // June 2025 starts on a Sunday
        {2025, 6, "zh-Hans-CN", 36, 6, 370, "26"},  // ... six leading days from Monday
        {2026, 2, "en-US", 28, 4, 210, "1"},        // February 2026: Sunday, 28 days
        {2026, 2, "zh-Hans-CN", 34, 5, 320, "26"},
        {2025, 3, "en-US", 37, 6, 280, "23"},       // March 2025 starts on a Saturday
        {2024, 9, "zh-Hans-CN", 36, 6, 370, "26"},  // September 2024: Sunday again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + " " + c.language);
        // The language comes before makeCalendar(), since the weekday labels take their order when
        // the view is created.
        base::Locale::setPreferredLanguages({c.language});
        setToday(c.y, c.m, 15);
        auto month = CalendarBaseView::makeCalendar(vl::CalendarTypeMonth);
        month->setupData();
        month->setupViews();
        ASSERT_EQ(month->dataSource.size(), c.cells);
        EXPECT_EQ(month->frame(), (gfx::Rect{0, 0, 350, c.height}));
        // The 70 points are the two bands above the grid, title and weekday labels, at 35 each.
        EXPECT_EQ(month->collectionView()->frame().height(), c.height - 70);
        // Keeps the day number only. English text has no line break, so find() returns npos and
        // substr() takes the whole string.
        EXPECT_EQ(text(month->dataSource.front()).substr(0, text(month->dataSource.front()).find('\n')), c.first);
        EXPECT_EQ((month->dataSource.size() + 6) / 7, c.rows);
    }
}

TEST_F(CalendarViews, WeekStripStartsOnTheInterfacesFirstWeekday) {
    Harness h("phone-390");
    struct Case { const char* language; long d; const char* first; const char* last; double height; };
    // The same two dates are tried in both languages; the Sunday is the telling one, as it moves
    // from the first column to the last.
    const Case cases[] = {
        {"en-US", 18, "15", "21", 70},       // Wednesday 2025-06-18: Sunday 15 to Saturday 21
        {"zh-Hans-CN", 18, "16", "22", 85},  // Monday 16 to Sunday 22
        {"zh-Hans-CN", 15, "9", "15", 85},   // a Sunday is the last day of a Chinese week
        {"en-US", 15, "15", "21", 70},       // and the first of an English one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.d));
        base::Locale::setPreferredLanguages({c.language});
        setToday(2025, 6, c.d);
        auto week = CalendarBaseView::makeCalendar(vl::CalendarTypeWeek);
        week->setupData();
        week->setupViews();
        ASSERT_EQ(week->dataSource.size(), 7u);
        const std::string first = text(week->dataSource.front()), last = text(week->dataSource.back());
        EXPECT_EQ(first.substr(0, first.find('\n')), c.first);
        EXPECT_EQ(last.substr(0, last.find('\n')), c.last);
        EXPECT_EQ(week->frame(), (gfx::Rect{0, 0, 350, c.height}));
        EXPECT_TRUE(week->monthTitleLabel()->isHidden());
    }
}

TEST_F(CalendarViews, LunarLineShowsTheFestivalInsteadOfTheDay) {
    Harness h("phone-390");
    base::Locale::setPreferredLanguages({"zh-Hans-CN"});
    setToday(2024, 2, 10);  // the lunar new year, a Saturday
    auto week = CalendarBaseView::makeCalendar(vl::CalendarTypeWeek);
    week->setupData();
    // Monday 5 February to Sunday 11 February.
    EXPECT_EQ(text(week->dataSource[5]), "10\n春节");
    // Index 0 is Monday the 5th, so Friday the 9th is at 4. Its neighbours show both outcomes: a
    // festival name here, a plain lunar day on the 11th.
    EXPECT_EQ(text(week->dataSource[4]), "9\n除夕");
    EXPECT_EQ(text(week->dataSource[6]), "11\n初二");
    // The second line is the small one.
    const auto& day = *week->dataSource[5].dayString;
    // Index 0 is in the day number; "10" and the line break fill 0 to 2, so index 3 is the first
    // lunar character.
    EXPECT_EQ(day.attributesAt(0).font->pointSize(), 20);
    EXPECT_EQ(day.attributesAt(3).font->pointSize(), 12);
    // The strip hides this title, but initView() fills it from the clock, which is why the date is
    // set before the view is made.
    EXPECT_EQ(week->monthTitleLabel()->text(), "2024年 2月");
    EXPECT_EQ(week->weekdayLabelArray().front()->text(), base::localized("Mon"));
}

TEST_F(CalendarViews, LateOnTheLastDayTheMonthIsStillThatMonth) {
    Harness h("phone-390");
    // At 23:50 on 30 June it is already 1 July in UTC for New York, while Kiritimati runs 14 hours
    // ahead of UTC. Mixing local and UTC dates would show up as a wrong month.
    for (const char* zone : {"Asia/Shanghai", "America/New_York", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        ASSERT_TRUE(base::TimeZone::setDefault(zone));
        setToday(2025, 6, 30, 23, 50);
        auto month = CalendarBaseView::makeCalendar(vl::CalendarTypeMonth);
        month->setupData();
        EXPECT_EQ(month->monthTitleLabel()->text(), "June 2025");
        // June 2025 starts on a Sunday, so English has no leading days; a first day read one day
        // early would give 36 cells.
        EXPECT_EQ(month->dataSource.size(), 30u);
    }
}

TEST_F(CalendarViews, ChooserSelectsClearsAndRetints) {
    Harness h("phone-390");
    setToday(2025, 6, 18);
    // 128 points is just wide enough for both tiles with their gap and insets, so each can be
    // tapped without scrolling.
    auto list = ui::make<vl::CalendarListView>(gfx::Rect{20, 200, 128, 35});
    list->setupViews();
    h.window()->addSubview(list);
    std::vector<std::shared_ptr<CalendarBaseView>> picked;
    list->selectedBlock = [&](const std::shared_ptr<CalendarBaseView>& v) { picked.push_back(v); };
    // The tiles enter the view tree only when the chooser's collection view asks for its cells, so
    // that must happen before a tap can reach them.
    h.runUntilIdle();
    ASSERT_EQ(list->dataSource().size(), 2u);
    EXPECT_EQ(list->dataSource()[0]->calendarType(), vl::CalendarTypeWeek);
    EXPECT_EQ(list->weekView()->thumbDotArray().size(), 4u);
    EXPECT_EQ(list->monthView()->thumbDotArray().size(), 8u);
    const gfx::Color green = gfx::Color::p3(4, 178, 106), white = gfx::Color::whiteColor();

    h.tap(*list->weekView());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], list->weekView());
    EXPECT_EQ(list->selectedIndex(), 0);
    EXPECT_EQ(list->weekView()->thumbBodyView()->layer()->borderColor(), green);
    EXPECT_EQ(*list->weekView()->thumbDotArray()[0]->backgroundColor(), green);

    // The second tap on the same tile must still arrive as a selection, then clear the index and
    // report nullptr.
    h.tap(*list->weekView());
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[1], nullptr);
    EXPECT_EQ(list->selectedIndex(), -1);
    EXPECT_EQ(list->weekView()->thumbBodyView()->layer()->borderColor(), white);

    // A new tint with the month selected reports it again, and its picture is in the new colour.
    h.tap(*list->monthView());
    ASSERT_EQ(picked.size(), 3u);
    // Taken before the new tint is set, because the callback hands out the live calendar view and
    // a later picture would already be red.
    auto whitePicture = picked[2]->calendarScreenshot();
    const gfx::Color red = gfx::Color::p3(255, 0, 0);
    list->setCalendarTintColor(red);
    // The callback has run by the time the setter returns, so no wait is needed here.
    ASSERT_EQ(picked.size(), 4u);
    EXPECT_EQ(picked[3], list->monthView());
    auto redPicture = picked[3]->calendarScreenshot();
    ASSERT_TRUE(whitePicture && redPicture);
    EXPECT_EQ(redPicture->size(), (gfx::Size{350, 245}));  // June 2025: five rows
    // Three pixels to a point: 350 x 3 = 1050 and 245 x 3 = 735.
    EXPECT_EQ(redPicture->pixelSize(), (gfx::Size{1050, 735}));
    // Count the opaque pixels of each picture by colour.
    auto count = [](const gfx::Image& image, auto test) {
        long n = 0;
        // Looks at every second pixel in both directions, about a quarter of the picture, which is
        // plenty for a threshold of 500.
        for (int y = 0; y < image.pixelSize().height; y += 2)
            for (int x = 0; x < image.pixelSize().width; x += 2)
                if (test(image.pixelAt(x, y))) ++n;
        return n;
    };
    // The limits leave some slack for colour conversion, and the alpha bound skips the soft edges
    // of glyphs.
    auto reddish = [](gfx::RGBA8 p) { return p.a > 200 && p.r > 200 && p.g < 60 && p.b < 60; };
    auto whitish = [](gfx::RGBA8 p) { return p.a > 200 && p.r > 200 && p.g > 200 && p.b > 200; };
    EXPECT_GT(count(*redPicture, reddish), 500);
    // A single white hit would mean that a title, weekday label or day text kept the old tint.
    EXPECT_EQ(count(*redPicture, whitish), 0);
    EXPECT_GT(count(*whitePicture, whitish), 500);
    // Nothing is drawn outside the text: the corners stay clear.
    EXPECT_EQ(redPicture->pixelAt(1, 1).a, 0);
    EXPECT_TRUE(savePicture(*redPicture, "calendar-month-red.png"));
    auto week = list->weekView()->calendarScreenshot();
    ASSERT_TRUE(week);
    // The month was selected, yet the strip is red as well and full size: the picture comes from a
    // fresh copy, not from the 44 x 35 tile.
    EXPECT_EQ(week->size(), (gfx::Size{350, 70}));
    EXPECT_TRUE(savePicture(*week, "calendar-week-red.png"));
}

TEST_F(CalendarViews, NoneViewHasNoPicture) {
    Harness h("phone-390");
    auto none = CalendarBaseView::makeCalendar(vl::CalendarTypeNone);
    EXPECT_EQ(none->calendarType(), 0);
    // The empty calendar doesn't override calendarScreenshot(), so the base version answers with
    // nullptr.
    EXPECT_EQ(none->calendarScreenshot(), nullptr);
}

}  // namespace
