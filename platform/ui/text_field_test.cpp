// Text fields: delegate vetoes and filters, input-method composition, notifications and their
// sender, per-field undo, characters never split, the keyboard, Return, secure and display-only
// fields. Typing goes through the ui::TextInput protocol as the host delivers it.
#include "platform/ui/testing/text_input_fixture.h"
#include "platform/ui/text_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/text.h"
#include "platform/ui/device.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/responder.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/undo_manager.h"

namespace {

using ui::TextField;

class TextFieldTest : public ui::testing::TextInputTest {
protected:
    static std::shared_ptr<TextField> makeField() { return ui::make<TextField>(gfx::Rect{0, 0, 200, 40}); }
    // Ends the current event, as the host does between two key presses (closes undo groups).
    static void nextEvent() { base::MainLoop::drain(); }
};

// Keeps only the characters that occur in "0123456789", walking the text by characters.
std::string digitsOnly(const std::string& text) {
    std::string out;
    for (const auto& c : base::text::characters(text)) {
        if (c.size() == 1 && c[0] >= '0' && c[0] <= '9') out += c;
    }
    return out;
}

// The classic filter: refuses any change that brings something other than digits.
struct DigitVeto : ui::TextFieldDelegate {
    std::vector<std::pair<ui::Utf16Range, std::string>> asked;
    bool shouldChangeCharactersInRange(TextField&, ui::Utf16Range range, const std::string& replacement) override {
        asked.emplace_back(range, replacement);
        return digitsOnly(replacement) == replacement;
    }
};

// The filter the number inputs use: on every change notification of its field, rewrite the text to
// its digits and clear that field's undo history.
struct DigitRewrite {
    base::ObserverToken token;
    explicit DigitRewrite(TextField& field) {
        token = base::NotificationCenter::defaultCenter().addObserver(
            ui::kTextFieldTextDidChangeNotification, &field, [](const base::Notification& n) {
                TextField* f = TextField::fromNotification(n);
                ASSERT_NE(f, nullptr);
                f->setText(digitsOnly(f->text()));
                f->undoManager()->removeAllActions();
            });
    }
};

struct Heard {
    std::string name;
    const TextField* sender = nullptr;
    const void* object = nullptr;
    friend bool operator==(const Heard&, const Heard&) = default;
};

struct Listener {
    std::vector<Heard> heard;
    std::vector<base::ObserverToken> tokens;
    explicit Listener(const void* object = nullptr) {
        for (const char* name : {ui::kTextFieldTextDidBeginEditingNotification, ui::kTextFieldTextDidChangeNotification,
                                 ui::kTextFieldTextDidEndEditingNotification}) {
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, object, [this](const base::Notification& n) {
                    heard.push_back({n.name, TextField::fromNotification(n), n.object});
                }));
        }
    }
    int count(const std::string& name) const {
        int k = 0;
        for (const auto& h : heard) k += h.name == name;
        return k;
    }
};

TEST_F(TextFieldTest, DelegateVetoesWholeChangesAndANotificationFilterRewritesThem) {
    // The classic delegate refuses a paste that holds a letter: nothing of it lands.
    auto vetoed = makeField();
    auto veto = std::make_shared<DigitVeto>();
    vetoed->setDelegate(veto);
    vetoed->insertText("1");
    vetoed->insertText("12a3");
    EXPECT_EQ(vetoed->text(), "1");
    vetoed->insertText("45");
    EXPECT_EQ(vetoed->text(), "145");
    ASSERT_EQ(veto->asked.size(), 3u);
    EXPECT_EQ(veto->asked[1], (std::pair<ui::Utf16Range, std::string>{{1, 0}, "12a3"}));
    EXPECT_EQ(veto->asked[2].first, (ui::Utf16Range{1, 0}));

    // A filter run from the change notification keeps the digits of whatever was typed or pasted.
    struct Case {
        const char* before;
        const char* pasted;
        const char* after;
    };
    const Case cases[] = {
        {"", "12a3", "123"},
        {"", "abc", ""},
        {"9", "12a3", "9123"},
        {"", "1\u0663" "2", "12"},            // an Arabic-Indic three is not one of the digits
        {"", "\uFF11\uFF12", ""},             // nor are full-width ones
        {"", "1\u0301" "2", "2"},             // a digit with a combining accent is another character
        {"", "1\xF0\x9F\x91\x8D" "2\n3", "123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        auto field = makeField();
        DigitRewrite filter(*field);
        field->setText(c.before);
        field->insertText(c.pasted);
        EXPECT_EQ(field->text(), c.after);
        EXPECT_FALSE(field->undoManager()->canUndo());
    }

    // A long paste of mixed scripts is filtered whole.
    auto field = makeField();
    DigitRewrite filter(*field);
    std::string big, digits;
    for (int i = 0; i < 2000; ++i) {
        big += "7\xE4\xBD\xA0" "e\u0301";
        digits += "7";
    }
    field->insertText(big);
    EXPECT_EQ(field->text(), digits);
}

TEST_F(TextFieldTest, CompositionIsShownButNeitherOfferedNorAnnouncedUntilCommitted) {
    struct Case {
        bool digitFilter;
        const char* committed;
    };
    for (const Case c : {Case{false, "\xE4\xBD\xA0"}, Case{true, ""}}) {
        SCOPED_TRACE(c.digitFilter);
        auto field = makeField();
        std::optional<DigitRewrite> filter;
        if (c.digitFilter) filter.emplace(*field);
        Listener listener(field.get());
        int changedEvents = 0;
        field->addTarget([&](ui::Control&, const ui::Event*) { ++changedEvents; }, ui::ControlEvents::EditingChanged);

        field->setMarkedText("n", {1, 0});
        field->setMarkedText("ni", {2, 0});
        EXPECT_EQ(field->text(), "ni");   // shown, marked, and kept by the filter
        EXPECT_TRUE(field->hasMarkedText());
        EXPECT_EQ(field->markedTextRange(), (gfx::CharacterRange{0, 2}));
        EXPECT_EQ(field->selectedTextRange(), (gfx::CharacterRange{2, 0}));
        EXPECT_EQ(listener.count(ui::kTextFieldTextDidChangeNotification), 0);

        field->insertText("\xE4\xBD\xA0");   // the input method commits one character
        EXPECT_FALSE(field->hasMarkedText());
        EXPECT_EQ(field->text(), c.committed);
        EXPECT_EQ(listener.count(ui::kTextFieldTextDidChangeNotification), 1);
        EXPECT_EQ(changedEvents, 1);
    }

    // Inside existing text: the composition replaces the selection, a cancelled one brings it back,
    // and the delegate judges the commit against the text before the composition.
    auto field = makeField();
    auto veto = std::make_shared<DigitVeto>();
    field->setDelegate(veto);
    field->setText("12");
    field->setSelectedTextRange({1, 0});
    field->setMarkedText("x", {1, 0});
    EXPECT_EQ(field->text(), "1x2");
    field->setMarkedText("", {0, 0});
    EXPECT_EQ(field->text(), "12");
    EXPECT_EQ(field->selectedTextRange(), (gfx::CharacterRange{1, 0}));
    field->setMarkedText("\xE4\xB8\xAD", {1, 0});
    field->unmarkText();   // refused: the composition goes, the text stays
    EXPECT_EQ(field->text(), "12");
    ASSERT_EQ(veto->asked.size(), 1u);
    EXPECT_EQ(veto->asked[0], (std::pair<ui::Utf16Range, std::string>{{1, 0}, "\xE4\xB8\xAD"}));
    field->setMarkedText("3", {1, 0});
    field->deleteBackward();   // backspace inside the composition empties it
    EXPECT_FALSE(field->hasMarkedText());
    EXPECT_EQ(field->text(), "12");
}

TEST_F(TextFieldTest, NotificationsNameTheFieldThatSentThem) {
    auto a = makeField();
    auto b = makeField();
    Listener any;
    Listener onlyA(a.get());
    using N = Heard;
    const char* begin = ui::kTextFieldTextDidBeginEditingNotification;
    const char* change = ui::kTextFieldTextDidChangeNotification;
    const char* end = ui::kTextFieldTextDidEndEditingNotification;

    ASSERT_TRUE(a->becomeFirstResponder());
    a->insertText("x");
    ASSERT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isEditing());
    b->insertText("y");
    b->setText("z");   // from code: not announced
    ASSERT_TRUE(b->resignFirstResponder());

    const std::vector<N> want = {{begin, a.get(), a.get()}, {change, a.get(), a.get()}, {end, a.get(), a.get()},
                                 {begin, b.get(), b.get()}, {change, b.get(), b.get()}, {end, b.get(), b.get()}};
    EXPECT_EQ(any.heard, want);
    EXPECT_EQ(onlyA.heard, std::vector<N>(want.begin(), want.begin() + 3));
}

TEST_F(TextFieldTest, EveryFieldHasItsOwnUndoHistory) {
    auto a = makeField();
    auto b = makeField();
    Listener heard;
    a->insertText("1");
    nextEvent();
    a->insertText("2");
    nextEvent();
    b->insertText("x");
    nextEvent();
    ASSERT_NE(a->undoManager(), b->undoManager());

    a->undoManager()->undo();
    EXPECT_EQ(a->text(), "1");
    EXPECT_EQ(b->text(), "x");
    EXPECT_EQ(heard.count(ui::kTextFieldTextDidChangeNotification), 4);   // undo is announced
    EXPECT_TRUE(a->undoManager()->canRedo());
    a->undoManager()->redo();
    EXPECT_EQ(a->text(), "12");

    // Clearing one field's history leaves the other's.
    b->undoManager()->removeAllActions();
    EXPECT_FALSE(b->undoManager()->canUndo());
    EXPECT_TRUE(a->undoManager()->canUndo());
    // Text set from code drops only that field's history.
    b->insertText("y");
    nextEvent();
    a->setText("reset");
    EXPECT_FALSE(a->undoManager()->canUndo());
    EXPECT_TRUE(b->undoManager()->canUndo());

    // Undo restores text and selection exactly, around characters of several code points.
    auto c = makeField();
    c->setText("a\xF0\x9F\x91\x8D" "b");
    c->setSelectedTextRange({1, 1});
    c->insertText("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    EXPECT_EQ(c->length(), 3u);
    nextEvent();
    c->deleteBackward();   // the whole family at once
    EXPECT_EQ(c->text(), "ab");
    nextEvent();
    c->undoManager()->undo();
    c->undoManager()->undo();
    EXPECT_EQ(c->text(), "a\xF0\x9F\x91\x8D" "b");
    EXPECT_EQ(c->selectedTextRange(), (gfx::CharacterRange{1, 1}));
    EXPECT_FALSE(c->undoManager()->canUndo());
}

TEST_F(TextFieldTest, UndoGroupsFollowEventsAndClearingDuringUndoLeavesNothingToRedo) {
    ui::UndoManager undo;
    std::vector<int> ran;
    undo.registerUndo([&] { ran.push_back(1); });
    undo.registerUndo([&] { ran.push_back(2); });   // same event: same group
    base::MainLoop::drain();
    undo.beginUndoGrouping();
    undo.registerUndo([&] { ran.push_back(3); });
    undo.beginUndoGrouping();
    undo.registerUndo([&] { ran.push_back(4); });
    undo.endUndoGrouping();   // nested: part of its parent
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(ran, (std::vector<int>{4, 3}));
    undo.undo();
    EXPECT_EQ(ran, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_FALSE(undo.canUndo());

    // Undoing registers the redo; a new change drops the redo history.
    undo.registerUndo([&] { undo.registerUndo([&] { ran.push_back(6); }); ran.push_back(5); });
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    undo.registerUndo([&] {});
    EXPECT_FALSE(undo.canRedo());

    // An observer that clears the history while undo runs leaves nothing behind.
    base::MainLoop::drain();
    undo.registerUndo([&] { undo.registerUndo([] {}); undo.removeAllActions(); });
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(TextFieldTest, TapBeginsEditingAtTheTouchAndTheClearButtonClears) {
    auto root = ui::make<ui::View>(gfx::Rect{0, 0, 390, 200});
    auto field = ui::make<TextField>(gfx::Rect{10, 10, 300, 40});
    field->setText("hello world");
    field->setClearButtonMode(ui::TextFieldViewMode::Always);
    root->addSubview(field);
    ui::TouchDispatcher touches;
    touches.setRootView(root);
    const auto tap = [&](gfx::Point p) {
        touches.touchDown(1, p);
        touches.touchUp(1, p);
    };
    struct Clear : ui::TextFieldDelegate {
        int asked = 0;
        bool textFieldShouldClear(TextField&) override { return ++asked > 1; }
    };
    auto clear = std::make_shared<Clear>();
    field->setDelegate(clear);
    Listener heard(field.get());

    tap({10 + 1, 30});   // the left edge: the caret goes before the first character
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->selectedTextRange(), (gfx::CharacterRange{0, 0}));
    const gfx::Rect c = field->clearButtonRectForBounds(field->bounds());
    const gfx::Point onClear{10 + c.midX(), 10 + c.midY()};
    tap(onClear);   // refused by the delegate
    EXPECT_EQ(field->text(), "hello world");
    tap(onClear);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(clear->asked, 2);
    EXPECT_EQ(heard.count(ui::kTextFieldTextDidChangeNotification), 1);
    EXPECT_FALSE(field->isClearButtonShown());
    field->undoManager()->undo();
    EXPECT_EQ(field->text(), "hello world");

    // A disabled field lets the tap through and stays out of editing.
    field->resignFirstResponder();
    field->setEnabled(false);
    tap({10 + 1, 30});
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldTest, LengthLimitsAndUtf16RangesNeverSplitACharacter) {
    // A delegate that keeps the first `limit` UTF-16 units of what the change would give.
    struct Limit : ui::TextFieldDelegate {
        std::size_t limit = 0;
        bool shouldChangeCharactersInRange(TextField& f, ui::Utf16Range range, const std::string& replacement) override {
            const std::string next = ui::replacingUtf16Range(f.text(), range, replacement);
            if (base::text::utf16Length(next) <= limit) return true;
            f.setText(base::text::cutToUtf16Limit(next, limit));
            return false;
        }
    };
    struct Case {
        const char* pasted;
        std::size_t limit;
        const char* kept;
    };
    const char* family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    const std::string familyThumb = std::string(family) + "\xF0\x9F\x91\x8D";
    const Case cases[] = {
        {familyThumb.c_str(), 12, family},                                       // 11 units, then 2 that do not fit
        {familyThumb.c_str(), 10, ""},
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 3, "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96"},
        {"e\xCC\x81" "e\xCC\x81", 3, "e\xCC\x81"},                               // a letter and its accent stay together
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 2, "\xD7\xA9\xD7\x9C"},             // right-to-left
        {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 5, "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        auto field = makeField();
        auto limit = std::make_shared<Limit>();
        limit->limit = c.limit;
        field->setDelegate(limit);
        field->insertText(c.pasted);
        EXPECT_EQ(field->text(), c.kept);
        EXPECT_EQ(field->selectedRange(), (ui::Utf16Range{base::text::utf16Length(c.kept), 0}));
    }

    // Classic ranges that fall inside a character widen to the whole character.
    auto field = makeField();
    field->setText("a\xF0\x9F\x91\x8D" "b");   // units: a, two for the emoji, b
    field->setSelectedRange({2, 1});
    EXPECT_EQ(field->selectedTextRange(), (gfx::CharacterRange{1, 1}));
    EXPECT_EQ(field->selectedRange(), (ui::Utf16Range{1, 2}));
    EXPECT_EQ(field->selectedText(), "\xF0\x9F\x91\x8D");
    EXPECT_EQ(ui::replacingUtf16Range(field->text(), {2, 0}, "x"), "ax\xF0\x9F\x91\x8D" "b");
    EXPECT_EQ(ui::replacingUtf16Range(field->text(), {2, 9}, "x"), "ax");
}

TEST_F(TextFieldTest, KeyboardNotificationMovesAViewByTheKeyboardHeight) {
    auto a = makeField();
    auto b = makeField();
    auto panel = ui::make<ui::View>(gfx::Rect{0, 600, 390, 100});
    std::vector<std::string> names;
    std::vector<base::ObserverToken> tokens;
    for (const char* name : {ui::kKeyboardWillShow, ui::kKeyboardWillHide}) {
        tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const base::Notification& n) {
                names.push_back(n.name);
                auto end = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey);
                ASSERT_TRUE(end);
                const bool showing = n.name == ui::kKeyboardWillShow;
                panel->setFrame({0, showing ? 600 - end->height() : 600, 390, 100});
            }));
    }
    const double height = ui::Keyboard::shared().height();
    ASSERT_GT(height, 0);

    ASSERT_TRUE(a->becomeFirstResponder());
    EXPECT_EQ(panel->frame(), (gfx::Rect{0, 600 - height, 390, 100}));
    EXPECT_EQ(ui::Keyboard::shared().responder(), static_cast<const ui::Responder*>(a.get()));

    // Moving to another field keeps the keyboard up: shown again, never hidden in between.
    ASSERT_TRUE(b->becomeFirstResponder());
    EXPECT_EQ(names, (std::vector<std::string>{ui::kKeyboardWillShow, ui::kKeyboardWillShow}));
    EXPECT_EQ(panel->frame(), (gfx::Rect{0, 600 - height, 390, 100}));
    EXPECT_EQ(ui::Keyboard::shared().responder(), static_cast<const ui::Responder*>(b.get()));

    // A delegate that refuses to end editing keeps the field and the keyboard.
    struct Stay : ui::TextFieldDelegate {
        bool textFieldShouldEndEditing(TextField&) override { return false; }
    };
    auto stay = std::make_shared<Stay>();
    b->setDelegate(stay);
    EXPECT_FALSE(b->resignFirstResponder());
    EXPECT_TRUE(b->isEditing());
    b->setDelegate({});

    ASSERT_TRUE(b->resignFirstResponder());
    EXPECT_EQ(names.back(), ui::kKeyboardWillHide);
    EXPECT_EQ(panel->frame(), (gfx::Rect{0, 600, 390, 100}));
    base::Clock::advance(ui::Keyboard::kAnimationDuration);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
}

TEST_F(TextFieldTest, ReturnAsksTheDelegateAndEndsEditingOnExit) {
    struct Answer : ui::TextFieldDelegate {
        bool answer = true;
        int asked = 0;
        bool textFieldShouldReturn(TextField&) override {
            ++asked;
            return answer;
        }
    };
    struct Case {
        bool answer;
        bool listensForExit;
        int exitEvents;
        bool stillEditing;
    };
    const Case cases[] = {{true, true, 1, false}, {true, false, 1, true}, {false, true, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << c.listensForExit);
        auto field = makeField();
        auto delegate = std::make_shared<Answer>();
        delegate->answer = c.answer;
        field->setDelegate(delegate);
        int exits = 0;
        if (c.listensForExit) {
            field->addTarget([&](ui::Control&, const ui::Event*) { ++exits; }, ui::ControlEvents::EditingDidEndOnExit);
        } else {
            field->addTarget([&](ui::Control&, const ui::Event*) { ++exits; }, ui::ControlEvents::EditingChanged);
        }
        ASSERT_TRUE(field->becomeFirstResponder());
        field->insertText("ab");
        exits = 0;
        field->insertText("\n");
        EXPECT_EQ(delegate->asked, 1);
        EXPECT_EQ(field->text(), "ab");
        if (c.listensForExit) {
            EXPECT_EQ(exits, c.exitEvents);
        }
        EXPECT_EQ(field->isEditing(), c.stillEditing);
        field->resignFirstResponder();
    }

    // Line breaks inside pasted text become spaces; the paste is not a Return.
    auto field = makeField();
    field->insertText("a\nb\r\nc");
    EXPECT_EQ(field->text(), "a b c");
}

// Pixels of a field drawn on its own at scale 2.
gfx::ImagePtr snapshot(TextField& field) { return field.snapshotImage(2); }

bool samePixels(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelSize() != b.pixelSize()) return false;
    for (int y = 0; y < int(a.pixelSize().height); ++y) {
        for (int x = 0; x < int(a.pixelSize().width); ++x) {
            const auto p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
        }
    }
    return true;
}

int inkedPixels(const gfx::Image& image) {
    int n = 0;
    for (int y = 0; y < int(image.pixelSize().height); ++y) {
        for (int x = 0; x < int(image.pixelSize().width); ++x) n += image.pixelAt(x, y).a > 0;
    }
    return n;
}

TEST_F(TextFieldTest, SecureEntryDrawsABulletForEveryCharacter) {
    auto secure = makeField();
    secure->setSecureTextEntry(true);
    secure->setText("abc");
    auto plain = makeField();
    plain->setText("abc");
    auto bullets = makeField();
    bullets->setText("\u2022\u2022\u2022");

    EXPECT_EQ(secure->displayedText(), "\u2022\u2022\u2022");
    EXPECT_EQ(secure->text(), "abc");
    const auto s = snapshot(*secure), p = snapshot(*plain), b = snapshot(*bullets);
    ASSERT_TRUE(s && p && b);
    EXPECT_GT(inkedPixels(*s), 0);
    EXPECT_TRUE(samePixels(*s, *b));
    EXPECT_FALSE(samePixels(*s, *p));
    secure->setSelectedTextRange({0, 3});
    EXPECT_EQ(secure->selectedText(), "");   // nothing to copy
}

TEST_F(TextFieldTest, CaretIsDrawnInTheTintWhileEditingAndADisabledFieldOnlyDisplays) {
    auto field = makeField();
    field->setTintColor(gfx::Color::p3(4, 178, 106));
    field->setText("12");
    const auto resting = snapshot(*field);
    ASSERT_TRUE(field->becomeFirstResponder());
    const gfx::Rect caret = field->caretRectForPosition(2);
    EXPECT_GT(caret.x(), field->caretRectForPosition(0).x());
    const auto editing = snapshot(*field);
    ASSERT_TRUE(resting && editing);
    const auto at = editing->pixelAt(int(caret.midX() * 2), int(caret.midY() * 2));
    EXPECT_NEAR(at.r, 4, 3);
    EXPECT_NEAR(at.g, 178, 3);
    EXPECT_NEAR(at.b, 106, 3);
    EXPECT_EQ(resting->pixelAt(int(caret.midX() * 2), int(caret.midY() * 2)).a, 0);
    field->resignFirstResponder();

    // Display only: shown, but it takes neither the first responder nor typing.
    auto shown = makeField();
    shown->setEnabled(false);
    shown->setText("0");
    EXPECT_FALSE(shown->becomeFirstResponder());
    shown->insertText("5");
    shown->setMarkedText("x", {1, 0});
    EXPECT_EQ(shown->text(), "0");
    EXPECT_GT(inkedPixels(*snapshot(*shown)), 0);
}

}  // namespace
