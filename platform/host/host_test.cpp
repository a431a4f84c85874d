// The host's own parts: the script parser, the mouse-to-finger mapping, the command line and the
// screen renderer's frames.
#include <gtest/gtest.h>

#include <Qt>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/host/desktop.h"
#include "platform/host/harness.h"
#include "platform/host/input_mapping.h"
#include "platform/host/script.h"
#include "platform/services/clipboard.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

TEST(Script, ParsesEveryStep) {
    // Eight lines give six steps, as the comment and the blank line produce none. "\\n" reaches
    // the parser as a backslash and an n, which it has to turn into a line break itself.
    auto script = host::parseScript("# a comment\n"
                                    "tap 10 20\n"
                                    "\n"
                                    "drag 1 2 3.5 -4\n"
                                    "pinch 100 200 1.5\n"
                                    "type Hello, world\\n\n"
                                    "wait 0.25\n"
                                    "snapshot out dir/shot 1.png\n",
                                    "steps.txt");
    ASSERT_TRUE(script) << script.error();
    using K = host::ScriptStep::Kind;
    ASSERT_EQ(script->steps.size(), 6u);
    EXPECT_EQ(script->steps[0].kind, K::Tap);
    EXPECT_EQ(script->steps[0].line, 2);
    EXPECT_EQ(script->steps[0].numbers, (std::vector<double>{10, 20}));
    EXPECT_EQ(script->steps[1].numbers, (std::vector<double>{1, 2, 3.5, -4}));
    EXPECT_EQ(script->steps[2].kind, K::Pinch);
    EXPECT_EQ(script->steps[3].text, "Hello, world\n");
    EXPECT_EQ(script->steps[4].numbers, (std::vector<double>{0.25}));
    // The rest of the line is one value, so a path may contain blanks without quotes.
    EXPECT_EQ(script->steps[5].text, "out dir/shot 1.png");
    EXPECT_EQ(script->steps[5].line, 8);
}

TEST(Script, CommentsFollowStepsAndTypedTextKeepsItsBlanks) {
    auto script = host::parseScript("tap 10 20   # the first button\n"
                                    "wait 0.5# no blank before it: still a number\n"
                                    "type   two blanks first # and a comment\n"
                                    "type a#b \\# c\n"
                                    "  # an indented comment\n"
                                    "snapshot shots/a#1.png # the first picture\n"
                                    "type \t\n",
                                    "steps.txt");
    ASSERT_FALSE(script);  // "0.5#" is not a number: a # inside a word is kept
    EXPECT_NE(script.error().find("steps.txt:2:"), std::string::npos) << script.error();

    script = host::parseScript("tap 10 20   # the first button\n"
                               "wait 0.5 # half a second\n"
                               "type   two blanks first # and a comment\n"
                               "type a#b \\# c\n"
                               "  # an indented comment\n"
                               "snapshot shots/a#1.png # the first picture\n"
                               "type \\t\n",
                               "steps.txt");
    ASSERT_TRUE(script) << script.error();
    ASSERT_EQ(script->steps.size(), 6u);
    EXPECT_EQ(script->steps[0].numbers, (std::vector<double>{10, 20}));
    EXPECT_EQ(script->steps[1].numbers, (std::vector<double>{0.5}));
    // One blank separates the step from its text and the other two belong to the text. The blank
    // before the comment goes away with it.
    EXPECT_EQ(script->steps[2].text, "  two blanks first");
    // A # inside a word stays as it is, while one after a blank would start a comment and needs
    // the backslash.
    EXPECT_EQ(script->steps[3].text, "a#b # c");
    EXPECT_EQ(script->steps[4].text, "shots/a#1.png");
    EXPECT_EQ(script->steps[4].line, 6);
    // Written as the escape \t, so the tab does not depend on how blanks at the end of a line are
    // treated.
    EXPECT_EQ(script->steps[5].text, "\t");
}

TEST(Script, BadLinesNameTheirLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // "nan" is refused even though the usual number parsers accept it. A comment is cut off before
    // the value is looked for, so "type" followed by just a comment counts as having no value. A
    // key step takes exactly one key, with each modifier at most once.
    const Case cases[] = {
        {"tap 1 2\ntapp 1 2\n", "s.txt:2: unknown step \"tapp\""},
        {"tap 1\n", "s.txt:1: tap takes 2 numbers, not 1"},
        {"\n\ndrag 1 2 x 4\n", "s.txt:3: \"x\" is not a number"},
        {"pinch 1 2 0\n", "s.txt:1: the pinch scale must be above 0"},
        {"pinch 1 2 nan\n", "s.txt:1: \"nan\" is not a number"},
        {"wait -1\n", "s.txt:1: wait takes 0 to 3600 seconds"},
        {"type\n", "s.txt:1: type needs a value"},
        {"type a\\q\n", "s.txt:1: unknown escape \\q"},
        {"snapshot\n", "s.txt:1: snapshot needs a value"},
        {"type    # only a comment\n", "s.txt:1: type needs a value"},
        {"snapshot shot.gif\n", "s.txt:1: cannot write a snapshot to \"shot.gif\": its name must end in .png"},
        {"snapshot shot\n", "s.txt:1: cannot write a snapshot to \"shot\""},
        {"key\n", "s.txt:1: key needs a value"},
        {"key a\n", "s.txt:1: unknown key \"a\" (the keys are backspace, return"},
        {"key shift+z\n", "s.txt:1: unknown key \"shift+z\""},
        {"key ctrl+\n", "s.txt:1: unknown key \"ctrl+\""},
        {"key ctrl+q\n", "s.txt:1: unknown key \"ctrl+q\""},
        {"key ctrl+ctrl+a\n", "s.txt:1: unknown key \"ctrl+ctrl+a\""},
        {"key ctrl+a end\n", "s.txt:1: unknown key \"ctrl+a end\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto script = host::parseScript(c.text, "s.txt");
        ASSERT_FALSE(script);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix. Entries may therefore leave out the end of a long message, such as the list of
        // keys.
        EXPECT_EQ(script.error().rfind(c.expected, 0), 0u) << script.error();
    }
}

TEST(Script, KeyStepsNameAKeyWithItsModifiers) {
    using host::EditingKey;
    struct Case {
        const char* name;
        // The key, then whether Ctrl is held, then whether Shift is held.
        host::KeyPress press;
    };
    // Upper and lower case are treated alike, the order of the modifiers does not matter, and
    // "enter" is a second name for the return key.
    const Case cases[] = {
        {"ctrl+a", {EditingKey::A, true, false}},         {"Ctrl+Shift+Z", {EditingKey::Z, true, true}},
        {"shift+ctrl+z", {EditingKey::Z, true, true}},    {"backspace", {EditingKey::Backspace, false, false}},
        {"enter", {EditingKey::Return, false, false}},    {"return", {EditingKey::Return, false, false}},
        {"shift+left", {EditingKey::Left, false, true}},  {"ctrl+end", {EditingKey::End, true, false}},
        {"HOME", {EditingKey::Home, false, false}},       {"ctrl+v", {EditingKey::V, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The added comment checks that a key's name is read after blanks and comments have been
        // removed.
        auto script = host::parseScript(std::string("key ") + c.name + "   # a comment\n", "s.txt");
        ASSERT_TRUE(script) << script.error();
        ASSERT_EQ(script->steps.size(), 1u);
        EXPECT_EQ(script->steps[0].kind, host::ScriptStep::Kind::Key);
        EXPECT_EQ(script->steps[0].key, c.press);
    }
}

// A script replaces a field's text the way a user does: it selects all with Ctrl+A and types over
// it, through the field's own editing (one announced change, undone by Ctrl+Z).
TEST(Script, KeyStepsEditTheFocusedFieldAsTheKeyboardDoes) {
    host::testing::Harness h("phone-390");
    auto field = ui::make<ui::TextField>(gfx::Rect{20, 100, 350, 40});
    field->setText("4032");
    h.window()->addSubview(field);
    // Counts the announcements of this one field, as the observer is registered for it as the
    // sender.
    int changes = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, field.get(), [&](const base::Notification&) { ++changes; });
    // Parses and runs a script in the harness's session. A parse error is reported as a test
    // failure and also returned as an error status, so the callers' assertions stop there.
    auto run = [&](const std::string& text) {
        auto script = host::parseScript(text, "s.txt");
        EXPECT_TRUE(script) << script.error();
        return script ? host::runScript(*script, h.session()) : base::Status(base::Error("no script"));
    };

    // Nothing has the focus: the step fails with its line.
    base::Status lost = run("wait 0\nkey ctrl+a\n");
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error(), "s.txt:2: key: no text input has the focus");

    // Typing into a tapped field lands at the caret the tap placed; Ctrl+A first replaces it all.
    ASSERT_TRUE(run("tap 25 120\ntype 7\n")) << "tap and type";
    // x 25 is 5 points inside the field, so the caret lands before the 4 and the 7 goes in front:
    // "74032".
    EXPECT_EQ(field->text(), "74032");
    // Drops the changes counted so far, so that the next count covers the replacement alone.
    changes = 0;
    ASSERT_TRUE(run("key ctrl+a\ntype 2000\n"));
    EXPECT_EQ(field->text(), "2000");
    EXPECT_EQ(changes, 4);  // one per typed character, the first replacing the selection
    // The typing was one step: one undo brings the text and its selection back.
    ASSERT_TRUE(run("key ctrl+z\n"));
    EXPECT_EQ(field->text(), "74032");
    // A start and a length: all five characters of "74032" are selected again, as they were after
    // Ctrl+A.
    EXPECT_EQ(field->selectedTextRange(), (gfx::CharacterRange{0, 5}));

    // Home, Shift+End and Backspace clear it; Left moves into what is typed next; Return ends the
    // editing of a field whose owner listens for it.
    ASSERT_TRUE(run("key home\nkey shift+end\nkey backspace\ntype 1200\nkey left\nkey backspace\n"));
    // After "1200", Left puts the caret between the two zeros and Backspace removes the one before
    // it, which leaves "120".
    EXPECT_EQ(field->text(), "120");
    // The handler can be empty; having a target for this event is what matters to the return key.
    field->addTarget([](ui::Control&, const ui::Event*) {}, ui::ControlEvents::EditingDidEndOnExit);
    ASSERT_TRUE(run("key return\n"));
    EXPECT_FALSE(field->isFirstResponder());
}

TEST(Options, CameraSourcesAreReadAndChecked) {
    // Covers both ways of giving a value, as the next argument and after an equals sign.
    const char* argv[] = {"vistaloom", "--camera-back", "test", "--camera-front=none"};
    auto o = host::parseOptions(static_cast<int>(std::size(argv)), argv);
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(o->cameraBack, std::optional<std::string>("test"));
    EXPECT_EQ(o->cameraFront, std::optional<std::string>("none"));
    EXPECT_TRUE(o->unknown.empty());
    // "test" and "none" are accepted as words of their own and are not looked up as files.
    EXPECT_TRUE(host::checkOptions(*o));
    const char* plain[] = {"vistaloom"};
    auto none = host::parseOptions(1, plain);
    ASSERT_TRUE(none);
    // An option that was not given stays empty, which keeps it apart from one set to "none".
    EXPECT_FALSE(none->cameraBack.has_value());

    // Filled in by hand to test the check alone: whether a file exists is decided here and not
    // while the arguments are parsed.
    host::Options missing;
    missing.cameraFront = "/no/such/clip.mov";
    base::Status s = host::checkOptions(missing);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("--camera-front: \"/no/such/clip.mov\" is not a file"), std::string::npos) << s.error();
    // The option is the last argument, so there is no value to take and the parse itself fails.
    const char* empty[] = {"vistaloom", "--camera-back"};
    EXPECT_FALSE(host::parseOptions(2, empty));
}

TEST(Options, ReadsTheProgramsOptionsAndLeavesQtsAlone) {
    // Mixes the program's options with two that belong to Qt, -platform and --platform, each
    // followed by its value. "--snapshots" differs from a known option by one letter.
    const char* argv[] = {"vistaloom", "--device", "phone-375", "-platform", "offscreen", "--snapshot=out.png",
                          "--library", "/tmp/../tmp/pics", "--platform", "xcb", "--snapshots", "x"};
    auto o = host::parseOptions(static_cast<int>(std::size(argv)), argv);
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(o->device, "phone-375");
    EXPECT_EQ(o->snapshot, "out.png");
    // The path is normalised, so the step up and down again through ".." disappears.
    EXPECT_EQ(o->library, "/tmp/pics");
    EXPECT_TRUE(o->script.empty());
    // Names have to match in full, so "--snapshots" is not taken for "--snapshot". Qt's options
    // and their values are left out of the list.
    EXPECT_EQ(o->unknown, (std::vector<std::string>{"--snapshots"}));

    const char* missing[] = {"vistaloom", "--script"};
    auto bad = host::parseOptions(2, missing);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "--script needs a value");

    // The first -h stands where --library expects its value, so the parse succeeds, and the help
    // flag still comes out set.
    const char* shortHelp[] = {"vistaloom", "--library", "-h", "-h"};
    auto help = host::parseOptions(4, shortHelp);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
    const char* version[] = {"vistaloom", "--version"};
    EXPECT_TRUE(host::parseOptions(2, version)->version);
    EXPECT_FALSE(host::parseOptions(2, version)->help);
}

TEST(Options, NamedFoldersProfilesAndSnapshotFormatsAreCheckedBeforeTheRun) {
    // The process id in the name keeps test runs at the same time from sharing a folder.
    const auto dir = std::filesystem::temp_directory_path() / ("vl-options-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file exists when the options
    // are checked. It serves as a path that exists but is not a folder.
    std::ofstream(dir / "a-file.jpg") << "x";
    struct Case {
        const char* device;
        std::string library;
        const char* snapshot;
        const char* error;  // empty: accepted
    };
    // Empty fields count as not given and pass. Each failing row has one bad field, so the message
    // can come from that field alone. "Shot.JPG" shows that the case of the ending does not
    // matter.
    const Case cases[] = {
        {"", dir.string(), "shot.png", ""},
        {"phone-375", "", "Shot.JPG", ""},
        {"", "", "dir/shot.jpeg", ""},
        {"", (dir / "missing").string(), "", "does not exist"},
        {"", (dir / "a-file.jpg").string(), "", "is not a folder"},
        {"", "", "shot.gif", "its name must end in .png (a PNG) or .jpg or .jpeg (a JPEG)"},
        {"", "", "shot", "cannot write a snapshot to \"shot\""},
        {"no-such-phone", "", "", "no device profile named \"no-such-phone\" (the profiles: phone-390, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.library + " " + c.snapshot);
        host::Options o;
        o.device = c.device;
        o.library = c.library;
        o.snapshot = c.snapshot;
        base::Status s = host::checkOptions(o);
        // An empty string starts with its terminator, so this is true for the rows that are to be
        // accepted.
        if (!*c.error) {
            EXPECT_TRUE(s) << s.error();
        } else {
            ASSERT_FALSE(s);
            // Looks for the text anywhere in the message, since a message about a path may contain
            // the temporary folder's name.
            EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
        }
    }
    std::filesystem::remove_all(dir);

    // The help lists every profile and the test screens.
    const std::string usage = host::usage();
    for (const char* word : {"phone-390 (the default)", "phone-375", "tablet-1024", "--test-screen NAME", "photo-picker",
                             "--version", "-h, --help", "key NAME"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

// Records what the mapper sends.
struct RecordingSink : host::TouchSink {
    struct Call {
        char what;  // d(own), m(ove), u(p), c(ancel)
        int id;
        gfx::Point p;
        // Compares the kind, the finger and the point together, so a test can check a whole
        // recorded sequence with one comparison.
        friend bool operator==(const Call&, const Call&) = default;
    };
    // Kept in order of arrival, so the tests check the sequence too. In the expected lists fingers
    // 1 and 2 come from mouse buttons, and 3 and 4 from the wheel.
    std::vector<Call> calls;
    void touchDown(int id, gfx::Point p) override { calls.push_back({'d', id, p}); }
    void touchMove(int id, gfx::Point p) override { calls.push_back({'m', id, p}); }
    void touchUp(int id, gfx::Point p) override { calls.push_back({'u', id, p}); }
    void touchCancel(int id, gfx::Point p) override { calls.push_back({'c', id, p}); }
};

using Call = RecordingSink::Call;

TEST(MouseTouchMapper, MirroredSecondFingerLandsOnceThePinchHasASpan) {
    RecordingSink sink;
    host::MouseTouchMapper mouse(sink);
    mouse.press({100, 100}, /*mirrored=*/true);
    // 3 points from the press, where the two fingers would be almost on top of each other and a
    // later scale would start from a tiny span.
    mouse.move({103, 100});  // closer than the start distance: nothing yet
    EXPECT_TRUE(sink.calls.empty());
    // Now 10 points away, so both fingers land: one at the mouse and the other at 2 x 100 - 110 =
    // 90.
    mouse.move({110, 100});
    mouse.move({120, 110});
    mouse.release({120, 110});
    const std::vector<Call> expected = {
        {'d', 1, {110, 100}}, {'d', 2, {90, 100}},                       // both land, mirrored
        {'m', 1, {120, 110}}, {'m', 2, {80, 90}},                        // 2 x press - mouse
        {'u', 1, {120, 110}}, {'u', 2, {80, 90}},
    };
    EXPECT_EQ(sink.calls, expected);

    sink.calls.clear();
    mouse.press({50, 50}, true);
    // Ends 2 points from the press, before the fingers have landed, so there is nothing to lift or
    // cancel either.
    mouse.release({52, 50});  // never left the press point: no touch at all
    EXPECT_TRUE(sink.calls.empty());
}

TEST(MouseTouchMapper, WheelBurstIsOneDragThatNeverReadsAsATap) {
    RecordingSink sink;
    host::MouseTouchMapper mouse(sink);
    // The step of 3 is raised to 12 points, taking the finger from y 300 to 288. With a smaller
    // movement the down and up could be taken for a tap.
    mouse.wheelScroll({200, 300}, {0, -3});  // a small first step still travels the minimum
    // Moves on by the full 40, from 288 to 248. The new pointer position (250, 350) is ignored, so
    // the finger does not jump.
    mouse.wheelScroll({250, 350}, {0, -40});  // later steps keep the finger where it was going
    // Lifts the finger where it is; until then further wheel steps belong to the same drag.
    mouse.endWheel();
    const std::vector<Call> expected = {
        {'d', 3, {200, 300}}, {'m', 3, {200, 288}}, {'m', 3, {200, 248}}, {'u', 3, {200, 248}}};
    EXPECT_EQ(sink.calls, expected);

    sink.calls.clear();
    // The fingers land 50 points to either side of the pointer, at x 50 and 150. A factor of 2
    // widens the span from 100 to 200, so they move to x 0 and 200.
    mouse.wheelPinch({100, 100}, 2.0);
    mouse.press({10, 10}, false);  // a press ends the pinch first
    const std::vector<Call> pinch = {{'d', 3, {50, 100}},  {'d', 4, {150, 100}}, {'m', 3, {0, 100}},
                                     {'m', 4, {200, 100}}, {'u', 3, {0, 100}},   {'u', 4, {200, 100}},
                                     {'d', 1, {10, 10}}};
    // Both wheel fingers are lifted before finger 1 goes down, so the press cannot become a third
    // finger of the pinch.
    EXPECT_EQ(sink.calls, pinch);
}

TEST(ScreenRenderer, DrawsOnlyWhenTheScreenChanged) {
    host::testing::Harness h("phone-390");
    auto box = ui::make<ui::View>(gfx::Rect{10, 20, 50, 40});
    box->setBackgroundColor(gfx::Color::p3(4, 178, 106));
    h.window()->addSubview(box);

    gfx::ImagePtr first = h.snapshot();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixelSize(), gfx::Size(1170, 2532));
    // (35, 40) is in the box, which spans x 10 to 60 and y 20 to 60. The next point, at x 5, is
    // just left of it and shows the white screen.
    EXPECT_EQ(first->pixelAt(35 * 3, 40 * 3), (gfx::RGBA8{4, 178, 106, 255}));
    EXPECT_EQ(first->pixelAt(5 * 3, 40 * 3), (gfx::RGBA8{255, 255, 255, 255}));
    // The starting count; the checks below look at how many drawings are added to it.
    const auto drawn = h.renderer().renderCount();

    // Nothing changed: no drawing, the same frame.
    EXPECT_FALSE(h.renderer().renderIfNeeded());
    // Compares the pointers, so it has to be the very same image and not merely an equal one.
    EXPECT_EQ(h.snapshot(), first);
    // A tree that is on no screen changes: still nothing to draw.
    auto offscreen = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    offscreen->setBackgroundColor(gfx::Color::black());
    // Time passing on its own must not cause a drawing either.
    h.advance(1);
    EXPECT_FALSE(h.renderer().renderIfNeeded());
    EXPECT_EQ(h.renderer().renderCount(), drawn);

    // A change on screen draws once.
    box->setCenter({100, 100});
    gfx::ImagePtr moved = h.snapshot();
    EXPECT_EQ(h.renderer().renderCount(), drawn + 1);
    EXPECT_EQ(moved->pixelAt(100 * 3, 100 * 3), (gfx::RGBA8{4, 178, 106, 255}));
    // The box now spans x 75 to 125 and y 80 to 120, so its old place has to be white again.
    EXPECT_EQ(moved->pixelAt(35 * 3, 40 * 3), (gfx::RGBA8{255, 255, 255, 255}));
    EXPECT_FALSE(h.renderer().renderIfNeeded());

    // Hiding the window is a change too: the plain screen shows.
    h.window()->setHidden(true);
    EXPECT_EQ(h.snapshot()->pixelAt(100 * 3, 100 * 3), (gfx::RGBA8{255, 255, 255, 255}));
    // The move and the hiding are one drawing each; the calls in between added none.
    EXPECT_EQ(h.renderer().renderCount(), drawn + 2);
}

TEST(DesktopWindow, MapsTheMouseThroughItsZoomAndShowsTheScreenInSRGB) {
    host::testing::Harness h("phone-390");
    host::DesktopWindow window(h.session());
    // Half of 390 x 844, so a position in the window is doubled to get the point on the screen.
    window.resize(195, 422);
    ASSERT_DOUBLE_EQ(window.zoom(), 0.5);

    auto background = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    background->setBackgroundColor(gfx::Color::p3(4, 178, 106));
    // Added after the background and so above it. It takes the taps, while the pinch further down
    // happens on the background outside it.
    auto button = ui::make<ui::View>(gfx::Rect{200, 100, 100, 100});
    h.window()->addSubview(background);
    h.window()->addSubview(button);
    int taps = 0;
    button->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizerState::Ended) ++taps;
    }));
    double scale = 1;
    background->addGestureRecognizer(std::make_shared<ui::PinchGestureRecognizer>([&](ui::GestureRecognizer& g) {
        auto& pinch = static_cast<ui::PinchGestureRecognizer&>(g);
        // Multiplies the steps together. The reset after it makes each one relative to the step
        // before.
        scale *= pinch.scale();
        pinch.setScale(1);
    }));

    window.sendMousePress(125, 75);  // screen point (250, 150)
    window.sendMouseRelease(125, 75);
    EXPECT_EQ(taps, 1);
    // Screen point (100, 150), left of the button's edge at x 200.
    window.sendMousePress(50, 75);  // beside the button
    window.sendMouseRelease(50, 75);
    EXPECT_EQ(taps, 1);

    // The right button adds a finger mirrored around the press point: spreading from a span of
    // 100 pt to one of 200 pt is a pinch to twice the size.
    window.sendMousePress(100, 300, host::DesktopWindow::Button::Right);
    // The press was at screen x 200. The mouse is now at 250 and its mirror image at 150, a span
    // of 100. The next move puts them at 300 and 100, a span of 200, which gives the factor of 2.
    window.sendMouseMove(125, 300, host::DesktopWindow::Button::Right);
    window.sendMouseMove(150, 300, host::DesktopWindow::Button::Right);
    window.sendMouseRelease(150, 300, host::DesktopWindow::Button::Right);
    EXPECT_NEAR(scale, 2, 1e-9);

    // The window shows the P3 frame at its own size, converted to sRGB.
    gfx::ImagePtr shown = window.shownPicture();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelSize(), gfx::Size(195, 422));
    const auto srgb = gfx::Color::p3(4, 178, 106).rgbaIn(*gfx::ColorSpace::sRGB());
    // Screen point (40, 600), on the background and away from the button.
    const gfx::RGBA8 px = shown->pixelAt(20, 300);
    // A difference of 1 is allowed for rounding in the conversion and in the scaling.
    EXPECT_NEAR(px.r, std::lround(srgb[0] * 255), 1);
    EXPECT_NEAR(px.g, std::lround(srgb[1] * 255), 1);
    EXPECT_NEAR(px.b, std::lround(srgb[2] * 255), 1);
    // The bytes must differ from the P3 ones. Equal bytes would mean that the frame was shown
    // without conversion.
    EXPECT_NE(px, (gfx::RGBA8{4, 178, 106, 255}));

    window.sendKey(Qt::Key_F11);
    // F11 turns the device, so the screen's width and height swap.
    EXPECT_EQ(ui::Screen::main().bounds().size, gfx::Size(844, 390));
}

TEST(DesktopWindow, TheTitleNamesTheDeviceByItsMarketingNameAndTheIconIsTheLaunchIcon) {
    host::testing::Harness h("phone-390");
    host::DesktopWindow window(h.session());
    // The lookup is set outside the window object, so it is cleared first to keep an earlier
    // setting from affecting the title.
    host::setDeviceNameLookup({});
    window.show();
    EXPECT_EQ(window.title(), "Vistaloom - phone-390");  // no table: the profile's name
    std::string asked;
    // Captures the local string by reference, so the lookup has to be taken out again before the
    // test returns.
    host::setDeviceNameLookup([&](const std::string& id) -> std::optional<std::string> {
        asked = id;
        if (id == "iPhone14,5") return std::string("iPhone 13");
        return std::nullopt;
    });
    // Showing the window again makes it ask the new lookup and rebuild the title.
    window.show();
    // The lookup is asked with the device's model identifier and not with the profile's name.
    EXPECT_EQ(asked, "iPhone14,5");
    EXPECT_EQ(window.title(), "Vistaloom - iPhone 13");
    host::setDeviceNameLookup({});
    // The application's icon is the launch icon.
    EXPECT_EQ(window.iconSize(), 720);
}

TEST(DesktopWindow, KeysEditTheFocusedFieldAndInputMethodsComposeIntoIt) {
    host::testing::Harness h("phone-390");
    host::DesktopWindow window(h.session());
    auto field = ui::make<ui::TextField>(gfx::Rect{20, 100, 350, 40});
    h.window()->addSubview(field);
    int changes = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, field.get(), [&](const base::Notification&) { ++changes; });
    ASSERT_TRUE(field->becomeFirstResponder());

    // Each typing event is one undo step; Ctrl+Shift+Z brings it back.
    h.type("ab");
    // A typing event of its own, so the undo below removes "cd" and keeps "ab".
    h.type("cd");
    // The arguments after the key are the text it types, then Ctrl, then Shift.
    window.sendKey(Qt::Key_Z, {}, true);
    EXPECT_EQ(field->text(), "ab");
    window.sendKey(Qt::Key_Z, {}, true, true);
    EXPECT_EQ(field->text(), "abcd");
    // Shift+Left selects, Ctrl+C copies, End drops the selection and Ctrl+V pastes in one change.
    window.sendKey(Qt::Key_Left, {}, false, true);
    // A second step widens the selection to two characters, the "cd" that is copied next.
    window.sendKey(Qt::Key_Left, {}, false, true);
    window.sendKey(Qt::Key_C, {}, true);
    EXPECT_EQ(services::Clipboard::general().text(), "cd");
    // Without this the paste would replace the selected "cd" and the text would not grow.
    window.sendKey(Qt::Key_End);
    changes = 0;
    window.sendKey(Qt::Key_V, {}, true);
    EXPECT_EQ(field->text(), "abcdcd");
    EXPECT_EQ(changes, 1);
    // Ctrl+A selects it all; a plain A types.
    window.sendKey(Qt::Key_A, {}, true);
    EXPECT_EQ(field->selectedTextRange(), (gfx::CharacterRange{0, 6}));
    // Sent with its text and without Ctrl, so it types and replaces the whole selection.
    window.sendKey(Qt::Key_A, "a");
    EXPECT_EQ(field->text(), "a");
    window.sendKey(Qt::Key_Z, {}, true);
    EXPECT_EQ(field->text(), "abcdcd");
    // The undo also brings back the selection that the typed letter replaced, all six characters.
    EXPECT_EQ(field->selectedTextRange(), (gfx::CharacterRange{0, 6}));
    // Drops that selection, so the text composed next is added at the end and replaces nothing.
    window.sendKey(Qt::Key_End);

    // A pre-edit shows as marked text and is not announced; its commit lands as one character, in
    // one change that one undo takes back.
    changes = 0;
    window.sendInputMethod("ni", 2);
    // The second pre-edit takes the place of "ni" and is not added after it.
    window.sendInputMethod("\u4f60", 1);
    // The marked text is already part of the field's text, although no change has been announced
    // for it.
    EXPECT_EQ(field->text(), "abcdcd\u4f60");
    EXPECT_TRUE(field->hasMarkedText());
    EXPECT_EQ(changes, 0);
    // An empty pre-edit with a commit string: the marked text is replaced by the final one, so the
    // character appears once.
    window.sendInputMethod("", 0, "\u4f60");
    EXPECT_EQ(field->text(), "abcdcd\u4f60");
    EXPECT_FALSE(field->hasMarkedText());
    // The caret stands after seven characters, six letters and the new one. The character counts
    // as one, though it takes three bytes in UTF-8.
    EXPECT_EQ(field->selectedTextRange(), (gfx::CharacterRange{7, 0}));
    EXPECT_EQ(changes, 1);
    window.sendKey(Qt::Key_Z, {}, true);
    EXPECT_EQ(field->text(), "abcdcd");

    // A pre-edit cleared without a commit leaves the text as it was; losing the focus commits one.
    window.sendInputMethod("x", 1);
    // Empty pre-edit and no commit string, which is how an input method gives up a composition.
    window.sendInputMethod("", 0);
    EXPECT_EQ(field->text(), "abcdcd");
    EXPECT_FALSE(field->hasMarkedText());
    window.sendInputMethod("y", 1);
    window.focusOut();
    // Unlike the cleared "x", the "y" was still being composed when the focus went, so it stays as
    // ordinary text.
    EXPECT_EQ(field->text(), "abcdcdy");
    EXPECT_FALSE(field->hasMarkedText());
}

}  // namespace
