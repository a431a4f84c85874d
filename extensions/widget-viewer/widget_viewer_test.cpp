// The desktop widget: which entry and picture it shows, how it looks per family, its timeline on
// the driven clock, following reloads announced by another process, and the program from outside.
#include "extensions/widget-viewer/widget_viewer.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/locale.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/host/widget_window.h"
#include "platform/services/widget_helper.h"
#include "toolkit/app_group.h"
#include "widgets/widget_calendar_lines.h"

namespace fs = std::filesystem;

namespace {

using base::Value;

// A fixture row: a 390 x 844 phone at scale 3 with round numbers.
std::shared_ptr<vl::IconInfo> fixtureRow() {
    // At scale 3 the small widget is 480 by 480 pixels and the corner radius is 60 pixels, which
    // the pixel checks below build on.
    auto row = std::make_shared<vl::IconInfo>();
    row->screenScale = 3;
    row->deviceWidth = 390;
    row->deviceHeight = 844;
    row->smallWidth = 160;
    row->smallHeight = 160;
    row->mediumWidth = 340;
    row->mediumHeight = 160;
    row->largeWidth = 340;
    row->largeHeight = 350;
    row->itemCorner = 20;
    return row;
}

// In each colour the leading channel is at least 140 above the other two, well over the lead of 80
// that dominant() asks for.
const gfx::RGBA8 kRed{220, 30, 30, 255}, kGreen{30, 200, 60, 255}, kBlue{30, 60, 220, 255};

// Writes into the group container, so the fixture's override root has to be set first. A failed
// ASSERT here leaves only this helper; the calling test goes on.
void writePicture(const std::string& name, gfx::RGBA8 colour, int w = 90, int h = 60) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    bitmap->fill(colour);
    const auto bytes = gfx::encodePNG(*gfx::Image::make(bitmap));
    fs::create_directories(base::paths::groupContainerDirectory());
    ASSERT_TRUE(base::files::writeFileAtomically(base::paths::groupContainerDirectory() / name,
                                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// The group is a comma-separated list of picture names. Without one the key is left out
// altogether, and the entry's filename serves as its single picture.
Value entry(const std::string& name, const std::string& filename, std::optional<std::string> group = std::nullopt) {
    Value::Dictionary d{{"name", name}, {"filename", filename}};
    if (group) d["group"] = *group;
    return Value(d);
}

// Each channel, alpha included, may differ by the tolerance on its own; the differences are not
// added up.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// The window shows sRGB: the fixture's P3 colours come out converted, so compare which channel
// leads (0 red, 1 green, 2 blue).
bool dominant(gfx::RGBA8 p, int channel) {
    const int v[] = {p.r, p.g, p.b};
    // The channel has to lead both others by 80 or more: 200 against 120 passes, 200 against 121
    // does not.
    for (int i = 0; i < 3; ++i)
        if (i != channel && v[i] + 80 > v[channel]) return false;
    return p.a == 255;
}

// Runs the built program the way a desktop starts it, with the XDG folders under `root`; its exit
// code and what it wrote to standard error.
struct Run {
    int exitCode = -1;
    std::string errors;
};
Run runProgram(const fs::path& root, const std::vector<std::string>& args) {
    // The folders are passed as variables of this one command, so the test's own environment stays
    // unchanged. Everything is wrapped in single quotes for the shell, so no path or argument may
    // contain one.
    std::string command = "HOME='" + root.string() + "' XDG_CONFIG_HOME='" + (root / "config").string() +
                          "' XDG_DATA_HOME='" + (root / "data").string() + "' XDG_CACHE_HOME='" +
                          (root / "cache").string() + "' '" VL_VISTALOOM_EXE "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>'" + (root / "err.txt").string() + "'";
    Run run;
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code. A shell ended by a signal is reported as
    // -1, which none of the expected codes match.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream text;
    // Inserting an empty file sets the stream's fail bit, but str() still returns the empty text,
    // so a run without errors needs no special case.
    text << std::ifstream(root / "err.txt").rdbuf();
    run.errors = text.str();
    return run;
}

fs::path picturesFolder() {
    // Lies in the build folder rather than under root_, so the saved pictures remain for viewing
    // after TearDown has removed the temporary tree.
    const fs::path dir = fs::path(VL_SOURCE_ROOT) / "build/test/widget-viewer";
    fs::create_directories(dir);
    return dir;
}

void savePicture(const gfx::ImagePtr& image, const std::string& name) {
    const auto bytes = gfx::encodePNG(*image);
    ASSERT_TRUE(base::files::writeFileAtomically(picturesFolder() / name,
                                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// Gives each test its own temporary root for settings and pictures, so the lists stored by one
// test are not seen by the next.
class WidgetViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-widget-viewer-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why it gets the string's own buffer
        // and root_ is assigned only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
    }
    void TearDown() override {
        // The clock, the languages and the override root are global to the process, so they are
        // put back even for tests that did not change them. The override is dropped before its
        // folder is deleted.
        base::Clock::setManual(false);
        base::Locale::setPreferredLanguages({"en-US"});
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    static base::UserDefaults& suite() { return *base::UserDefaults::suite(vl::kAppGroupIdentifier); }
    static vl::WidgetViewerOptions options(const std::string& family, std::optional<std::string> style = {}) {
        vl::WidgetViewerOptions o;
        o.family = family;
        o.style = std::move(style);
        return o;
    }
    fs::path root_;
};

TEST_F(WidgetViewerTest, ChoosesTheEntryAndItsValidPictures) {
    // The stored order matters, since the first match wins. No picture files are written in this
    // test: a name counts as valid without its file, while the one that climbs out of the folder
    // is dropped. The string among the dictionaries must not upset the reading of the list.
    ASSERT_TRUE(suite().set("Small", Value(Value::Array{
                                         entry("Newest", "100", std::string("1.png,../etc/passwd,2.png")),
                                         entry("Second", "5.png"),
                                         entry("Second", "6.png"),   // a later entry of a taken name
                                         Value("junk"),
                                     })));
    struct Case { std::optional<std::string> style; const char* name; std::vector<std::string> pictures; };
    // No style selects the first entry, and a null name stands for a case where no entry may be
    // found.
    const Case cases[] = {{std::nullopt, "Newest", {"1.png", "2.png"}},
                          {std::string("Second"), "Second", {"5.png"}},
                          {std::string("Nobody"), nullptr, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.value_or("(none)"));
        vl::WidgetViewer viewer(options("small", c.style), fixtureRow(), 3);
        if (!c.name) {
            EXPECT_FALSE(viewer.entry());
        } else {
            ASSERT_TRUE(viewer.entry());
            EXPECT_EQ(viewer.entry()->name, c.name);
        }
        // Checked for the unknown style too, where the list has to be empty.
        EXPECT_EQ(viewer.pictureNames(), c.pictures);
    }
    // The timeline: floor(t / interval) mod n.
    auto o = options("small");
    o.interval = 10;
    vl::WidgetViewer viewer(o, fixtureRow(), 3);
    struct Slot { double t; long index; };
    // With 2 pictures and 10 seconds each, t = 35 falls in slot 3 and shows picture 1. The case t
    // = -1 covers the wrap for times before the reference date: slot -1 also gives 1.
    for (const Slot& s : {Slot{0, 0}, {9.99, 0}, {10, 1}, {19.5, 1}, {20, 0}, {35, 1}, {-1, 1}})
        EXPECT_EQ(viewer.pictureIndexAt(s.t), s.index) << s.t;
}

TEST_F(WidgetViewerTest, DrawsEachFamilyWithItsPicturePlaceholderAndDate) {
    // At 3:1 the picture is wider than the medium widget (340 by 160), so filling it crops the
    // sides and leaves no bare edge at the sampled point.
    writePicture("11.png", kGreen, 120, 40);
    ASSERT_TRUE(suite().set("Medium", Value(Value::Array{entry("M", "11.png")})));
    // The name is well formed, so it stays in the timeline, and only loading it fails. The small
    // family reaches the placeholder another way, having no stored list at all.
    ASSERT_TRUE(suite().set("Large", Value(Value::Array{entry("L", "77", std::string("404.png"))})));  // missing file
    base::Locale::setPreferredLanguages({"en-US"});
    struct Case { const char* family; bool showDate; bool picture; double w, h; };
    const Case cases[] = {{"small", false, false, 160, 160}, {"medium", false, true, 340, 160},
                          {"medium", true, true, 340, 160},  {"large", false, false, 340, 350},
                          {"small", true, false, 160, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + (c.showDate ? " with the date" : ""));
        auto o = options(c.family);
        o.showDate = c.showDate;
        vl::WidgetViewer viewer(o, fixtureRow(), 3);
        EXPECT_EQ(viewer.size(), (gfx::Size{c.w, c.h}));
        // 2026-12-16 12:00 UTC.
        const auto image = viewer.render(819115200);
        // Stops the test on a null image, because the lines below dereference it.
        ASSERT_TRUE(image);
        savePicture(image, std::string("widget-") + c.family + (c.showDate ? "-date" : "") + ".png");
        const gfx::Bitmap& b = *image->bitmap();
        ASSERT_EQ(b.width(), int(c.w * 3));
        ASSERT_EQ(b.height(), int(c.h * 3));
        // Transparent outside the rounded corners (20 pt), drawn just inside them.
        EXPECT_EQ(b.pixelAt(1, 1).a, 0);
        EXPECT_EQ(b.pixelAt(b.width() - 2, b.height() - 2).a, 0);
        // A point 30 points in from the right and the top: clear of the 20 point corner, the
        // caption in the middle and the date lines at the bottom left. For the small widget that
        // is pixel (390, 90).
        const gfx::RGBA8 inside = b.pixelAt(b.width() - 30 * 3, 30 * 3);
        if (c.picture) {
            EXPECT_TRUE(near(inside, kGreen)) << int(inside.r) << "," << int(inside.g) << "," << int(inside.b);
        } else {
            // The empty cell: P3 (235, 239, 242) at half alpha.
            EXPECT_NEAR(inside.a, 128, 2);
            // The colour is expected undimmed beside an alpha of 128, so pixelAt() gives straight
            // values; premultiplied ones would be near 118.
            EXPECT_NEAR(inside.r, 235, 3);
            EXPECT_NEAR(inside.b, 242, 3);
            // The caption in the middle: some grey text pixels on the centre line.
            int captionPixels = 0;
            for (int x = 0; x < b.width(); ++x) {
                const auto p = b.pixelAt(x, b.height() / 2);
                // Tells the caption from the ground: the text is opaque with red near 170, while
                // the ground has red near 235 and half alpha.
                if (p.a > 200 && p.r < 200) ++captionPixels;
            }
            EXPECT_GT(captionPixels, 10);
        }
        // The date lines: white text near the bottom-left corner.
        int white = 0;
        // Scans from 60 to 10 points above the bottom edge and from 10 to 90 points across; in the
        // small widget these are rows 300 to 449 and columns 30 to 269.
        for (int y = b.height() - 60 * 3; y < b.height() - 10 * 3; ++y)
            for (int x = 10 * 3; x < 90 * 3; ++x) {
                const auto p = b.pixelAt(x, y);
                // The high limits leave out the green picture, and the alpha limit leaves out the
                // half-transparent placeholder, so without the date the count has to be exactly 0.
                if (p.r > 245 && p.g > 245 && p.b > 245 && p.a > 245) ++white;
            }
        if (c.showDate) EXPECT_GT(white, 200);
        else EXPECT_EQ(white, 0);
    }
}

// The seconds count from 2001-01-01 UTC: 9480 days of 86400 seconds plus 43200 for noon make
// 819115200.
TEST_F(WidgetViewerTest, CalendarTextsInBothInterfaces) {
    // 2026-12-16 12:00 UTC: a Wednesday everywhere from UTC-11 to UTC+11.
    const base::Date date{819115200};
    const auto english = vl::widgetCalendarTexts(date, false);
    EXPECT_EQ(english.day, "16");
    EXPECT_EQ(english.weekday, "Wednesday");
    EXPECT_EQ(english.month, "December 2026");
    // The Chinese form puts the weekday into the month text, which leaves the weekday field for a
    // different line.
    const auto chinese = vl::widgetCalendarTexts(date, true);
    EXPECT_EQ(chinese.day, "16");
    EXPECT_EQ(chinese.month, "周三,2026年12月");
    EXPECT_FALSE(chinese.weekday.empty());
    EXPECT_EQ(chinese.weekday.back(), ' ');   // no festival that day: the holiday part is empty
}

TEST_F(WidgetViewerTest, TheWindowFollowsTheTimelineAndReloadsFromAnotherProcess) {
    writePicture("1.png", kRed);
    writePicture("2.png", kGreen);
    writePicture("3.png", kBlue);
    ASSERT_TRUE(suite().set("Small", Value(Value::Array{entry("G", "50", std::string("1.png,2.png,3.png"))})));
    // The clock stands still until advance() is called. At 899999 the slot is 999, and the first
    // redraw arms a timer for 900000.
    base::Clock::setManual(true, 900.0 * 1000 - 1);   // one second before a boundary: picture 1000 mod 3 - 1
    auto o = options("small");
    vl::WidgetViewer viewer(o, fixtureRow(), 3);
    viewer.showWindow();
    host::WidgetWindow& window = *viewer.window();
    EXPECT_TRUE(window.isFrameless());
    EXPECT_TRUE(window.staysOnTop());
    EXPECT_EQ(window.size(), (gfx::Size{160, 160}));
    // Asks the window for its picture on each call, because every redraw replaces it.
    auto centre = [&] {
        auto shown = window.shownPicture();
        return shown->bitmap()->pixelAt(shown->bitmap()->width() / 2, shown->bitmap()->height() / 2);
    };
    // 999 mod 3 = 0: red; at 1000, green.
    EXPECT_TRUE(dominant(centre(), 0));
    // Moves to 0.1 seconds before the boundary, where nothing may change yet; the following 0.2 go
    // past it, including the timer's extra microsecond.
    base::Clock::advance(0.9);
    base::MainLoop::drain();
    EXPECT_TRUE(dominant(centre(), 0));
    base::Clock::advance(0.2);
    base::MainLoop::drain();
    EXPECT_EQ(viewer.pictureIndexAt(base::Clock::wallNow()), 1) << std::fixed << base::Clock::wallNow();
    // One drawing from showWindow() and one from the timer; a higher count would mean needless
    // redraws between boundaries.
    EXPECT_EQ(viewer.redrawCount(), 2u);
    EXPECT_TRUE(dominant(centre(), 1));
    savePicture(window.shownPicture(), "widget-window.png");

    // Another program changes the list and announces it: the window shows the new entry.
    ASSERT_TRUE(suite().set("Small", Value(Value::Array{entry("B", "3.png"), entry("G", "50", std::string("1.png"))})));
    // Taken before the announcement, so that the wait below can tell a new drawing from the
    // earlier ones.
    const std::uint64_t before = viewer.redrawCount();
    const fs::path file = services::WidgetCenter::reloadFile();
    const std::string command =
        "printf 7 > '" + file.string() + ".new' && mv '" + file.string() + ".new' '" + file.string() + "'";
    // The shell acts as the other process. It writes a side file and moves it over the real one,
    // so an observer never meets a half-written file.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Waits in real time, at most 100 times 10 ms, because the file change comes from outside and
    // the driven clock does not bring it. The loop ends as soon as a redraw is counted.
    for (int i = 0; i < 100 && viewer.redrawCount() == before; ++i) {
        ::usleep(10000);
        base::MainLoop::drain();
    }
    EXPECT_GT(viewer.redrawCount(), before);
    // B now stands first in the list, so the reload picks it over G; its single picture is the
    // blue one.
    EXPECT_EQ(viewer.entry()->name, "B");
    EXPECT_TRUE(dominant(centre(), 2));

    // A drag moves it; Escape closes it.
    window.setPosition({100, 100});
    // Read back instead of assumed, so the check holds even if the window was not placed exactly
    // at the requested point. The pointer goes from (10, 10) to (40, 30), a shift of 30 and 20.
    const gfx::Point start = window.position();
    window.sendMousePress(10, 10);
    window.sendMouseMove(40, 30);
    window.sendMouseRelease(40, 30);
    EXPECT_EQ(window.position().x - start.x, 30);
    EXPECT_EQ(window.position().y - start.y, 20);
    window.sendEscape();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WidgetViewerTest, TheProgramFromOutside) {
    writePicture("123.png", kBlue, 60, 60);
    // Stored by this process and read by the child, so the override root and the XDG folders given
    // to runProgram() have to lead to the same files.
    ASSERT_TRUE(suite().set("Small", Value(Value::Array{entry("Small20261216-1-1", "123.png")})));
    const fs::path out = root_ / "w.png";
    auto run = runProgram(root_, {"--family", "small", "--device", "phone-390", "--snapshot", out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    auto image = gfx::imageWithContentsOfFile(out.string());
    ASSERT_TRUE(image);
    const gfx::Bitmap& b = *image->bitmap();
    // Only a lower bound, since the size comes from the named device's profile and not from the
    // fixture row.
    EXPECT_GT(b.width(), 100);
    EXPECT_TRUE(near(b.pixelAt(b.width() / 2, b.height() / 2), kBlue, 40));
    EXPECT_EQ(b.pixelAt(0, 0).a, 0);

    struct Bad { std::vector<std::string> args; const char* says; };
    // Four of these are refused by the parser. The unknown device passes it and fails only in the
    // setup inside the window loop, so that case also checks that the loop hands back the
    // callback's exit code. The lone --style has no argument after it to take.
    for (const Bad& bad : {Bad{{"--family", "huge"}, "--family"}, Bad{{"--interval", "0"}, "--interval"},
                           Bad{{"--snapshot", "x.jpg"}, "PNG"}, Bad{{"--device", "toaster"}, "toaster"},
                           Bad{{"--style"}, "needs a value"}}) {
        SCOPED_TRACE(bad.says);
        auto r = runProgram(root_, bad.args);
        EXPECT_EQ(r.exitCode, 2);
        // The message has to name the culprit, so a run that fails with code 2 for another reason
        // does not pass.
        EXPECT_NE(r.errors.find(bad.says), std::string::npos) << r.errors;
    }
}

}  // namespace
