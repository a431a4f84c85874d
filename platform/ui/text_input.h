#pragma once
// Text input: the protocol through which typed text reaches the first responder, the positions in a
// text that it works with, and ui::EditableText, the editing machinery that text fields and text
// views share.
//
// The host (the desktop window, the test harness) finds the input through
//     dynamic_cast<ui::TextInput*>(ui::Responder::currentFirstResponder())
// and hands it the user's typing:
//   - typed or pasted text: insertText(text) (a paste is one insertText of any length);
//   - Return or Enter: insertText("\n");
//   - Backspace: deleteBackward();
//   - input-method pre-edit: setMarkedText(preedit, cursor) on every change; the commit string:
//     insertText(commit), which replaces the marked text; a pre-edit cleared without a commit:
//     setMarkedText("", {}); losing focus: unmarkText() (commits what is marked);
//   - arrow keys, Home and End: moveCaret(); Ctrl+A: selectAll(); copy: selectedText(); Ctrl+Z
//     and Ctrl+Shift+Z: undoManager()->undo() / redo();
//   - caretRectInWindow() places the input method's candidate window.
// When an input drops or commits its composition by itself (its text is set from code, it stops
// editing), it calls the handler set with setCompositionResetHandler, so the host can reset the
// input method's own pre-edit state.
//
// Positions. Inputs count user-perceived characters (grapheme clusters): a selection or a caret
// never splits an emoji, a flag, a CJK character with its marks or a letter from its accents. The
// classic interfaces count UTF-16 code units instead (delegate ranges, selectedRange); the helpers
// below convert, always widening to whole characters.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/undo_manager.h"

namespace ui {

// The keyboard an input asks for, numbered as the platform numbers them. The desktop keyboard types
// whatever it types; the type is a hint (the host may filter, the device frame may show it).
enum class KeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
    Twitter = 9,
    WebSearch = 10,
    ASCIICapableNumberPad = 11,
};

// The title of the Return key, numbered as the platform numbers them.
enum class ReturnKeyType {
    Default = 0,
    Go = 1,
    Google = 2,
    Join = 3,
    Next = 4,
    Route = 5,
    Search = 6,
    Send = 7,
    Yahoo = 8,
    Done = 9,
    EmergencyCall = 10,
    Continue = 11,
};

enum class AutocorrectionType { Default = 0, No = 1, Yes = 2 };
enum class AutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };

enum class CaretMovement { Left, Right, Up, Down, LineStart, LineEnd, DocumentStart, DocumentEnd };

// A range in UTF-16 code units (the classic range over text).
struct Utf16Range {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

// --- Positions ------------------------------------------------------------------------------------
// `text` is UTF-8; offsets past the end are clamped to it.

// The UTF-16 offset where character `characterIndex` starts.
std::size_t utf16OffsetOfCharacter(std::string_view text, std::size_t characterIndex);
// The character that contains UTF-16 offset `offset` (the offset inside a character moves to its
// start; the end of the text gives the character count).
std::size_t characterIndexOfUtf16Offset(std::string_view text, std::size_t offset);
// The characters a UTF-16 range touches: the start rounds down and the end up to whole characters
// (an empty range stays empty, at the start of the character it falls in).
gfx::CharacterRange characterRangeOfUtf16Range(std::string_view text, Utf16Range range);
Utf16Range utf16RangeOfCharacterRange(std::string_view text, gfx::CharacterRange range);
// The text with `range` (widened to whole characters, clamped) replaced, as a delegate computes the
// text a change would give.
std::string replacingUtf16Range(std::string_view text, Utf16Range range, std::string_view replacement);

// --- The protocol ---------------------------------------------------------------------------------

class TextInput {
public:
    virtual ~TextInput() = default;

    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // Shows `text` as the composition, replacing the previous one (or the selection, when a
    // composition begins); `selectedRange` is the caret or selection inside it, in characters of
    // `text`. An empty `text` ends the composition and brings back the text as it was before it.
    virtual void setMarkedText(const std::string& text, gfx::CharacterRange selectedRange) = 0;
    // Commits the marked text as it stands.
    virtual void unmarkText() = 0;
    virtual bool hasText() const = 0;
    virtual bool hasMarkedText() const = 0;

    virtual KeyboardType keyboardType() const = 0;
    virtual ReturnKeyType returnKeyType() const = 0;
    virtual AutocorrectionType autocorrectionType() const { return AutocorrectionType::Default; }
    virtual AutocapitalizationType autocapitalizationType() const { return AutocapitalizationType::Sentences; }
    // Secure inputs keep their text from copying and the input method.
    virtual bool isSecureTextEntry() const { return false; }

    virtual void moveCaret(CaretMovement movement, bool extendSelection) = 0;
    // Selects the whole text (a composition is committed first), so that what is typed next
    // replaces it.
    virtual void selectAll() = 0;
    // The selected text for copying (empty for secure entry).
    virtual std::string selectedText() const = 0;
    // The caret (or the start of the selection) in window coordinates.
    virtual gfx::Rect caretRectInWindow() const = 0;
    // The input's own undo history.
    virtual UndoManager* undoManager() = 0;

    static void setCompositionResetHandler(std::function<void(TextInput& input)> handler);
};

// --- The shared editing machinery ---------------------------------------------------------------------
//
// Text, selection, composition and undo of one input. Changes come in three kinds:
//   - user changes (typing, paste, delete, committed compositions, the clear button): the input's
//     delegate is asked first (shouldChangeText, with the UTF-16 range of the current text and the
//     replacement); a refusal keeps the text as it is. An accepted change is recorded for undo and
//     announced (didChangeText: control events, delegate, notification);
//   - compositions (marked text): shown, but neither asked nor announced nor recorded until they are
//     committed; the commit is then one user change of the text before the composition;
//   - changes from code (setText): neither asked nor announced, and they drop this input's undo
//     history, whose records would no longer match the text.
// Undo and redo restore the recorded text and selection without asking the delegate, and announce
// the change.
//
// text() during a composition is the text as shown, marked text included (as the classic input
// reports it); markedTextRange() tells which characters are marked. Because composing is never
// announced, an observer of the change notifications only ever sees committed text.
class EditableText : public TextInput {
public:
    ~EditableText() override;

    const std::string& text() const { return text_.string(); }
    const gfx::AttributedString& attributedText() const { return text_; }
    std::size_t length() const { return text_.length(); }
    // From code: announces nothing and drops the input's undo history.
    void setText(const std::string& text);
    // Keeps the attributes; font, colour and alignment are read back from the first character.
    void setAttributedText(const gfx::AttributedString& text);

    // --- Style (applied to the whole text) ----------------------------------------------------------
    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& font);
    // The set colour, else black in light appearance and white in dark.
    gfx::Color textColor() const;
    void setTextColor(std::optional<gfx::Color> color);
    gfx::TextAlignment textAlignment() const { return alignment_; }  // Natural (left) by default
    void setTextAlignment(gfx::TextAlignment alignment);

    // --- Input traits -------------------------------------------------------------------------------
    KeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const override { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    AutocorrectionType autocorrectionType() const override { return autocorrection_; }
    void setAutocorrectionType(AutocorrectionType type) { autocorrection_ = type; }
    AutocapitalizationType autocapitalizationType() const override { return autocapitalization_; }
    void setAutocapitalizationType(AutocapitalizationType type) { autocapitalization_ = type; }

    // The selection in characters; a caret is an empty range. Setting it clamps it to the text and
    // commits a composition first.
    gfx::CharacterRange selectedTextRange() const { return selection_; }
    void setSelectedTextRange(gfx::CharacterRange range);
    // The same in UTF-16 units; a range that splits a character is widened to whole characters.
    Utf16Range selectedRange() const;
    void setSelectedRange(Utf16Range range);
    // The marked characters of text(), while composing.
    std::optional<gfx::CharacterRange> markedTextRange() const { return markedRange_; }

    // Replaces characters as the user would (the delegate is asked; recorded; announced). False when
    // refused or not editable.
    bool replaceRange(gfx::CharacterRange range, const std::string& text);

    // --- TextInput --------------------------------------------------------------------------------
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text, gfx::CharacterRange selectedRange) override;
    void unmarkText() override;
    bool hasText() const override { return !text_.empty(); }
    bool hasMarkedText() const override { return markedRange_.has_value(); }
    void moveCaret(CaretMovement movement, bool extendSelection) override;
    void selectAll() override { setSelectedTextRange({0, length()}); }
    std::string selectedText() const override;
    UndoManager* undoManager() override { return &undo_; }

protected:
    // `defaultFont` is the input's font until one is set.
    explicit EditableText(gfx::Font defaultFont);

    // --- Hooks for the input ------------------------------------------------------------------------
    // Whether the user may edit now (enabled, editable).
    virtual bool acceptsEditing() const = 0;
    // The delegate's answer for a user change.
    virtual bool shouldChangeText(Utf16Range range, const std::string& replacement) = 0;
    // After an accepted user change, undo or redo: control events, delegate, notification.
    virtual void didChangeText() = 0;
    virtual void didChangeSelection() {}
    // After every change of what is shown (text, selection, composition): redraw.
    virtual void textStateChanged() = 0;
    // Return typed: true when the input handles it itself (a field), false to insert "\n".
    virtual bool handleReturn() = 0;
    // Typed or pasted text as the input takes it (a field turns line breaks into spaces).
    virtual std::string normalizedInsertion(const std::string& text) const = 0;
    // Attributes of typed text where no neighbouring character gives them: the input's font, its set
    // colour and its alignment.
    virtual gfx::TextAttributes defaultTypingAttributes() const;
    virtual bool isSingleLine() const = 0;
    // Geometry for caret movement, in the input's bounds space.
    virtual gfx::Rect caretRectForPosition(std::size_t characterIndex) const = 0;
    virtual std::size_t characterIndexAtPoint(gfx::Point point) const = 0;
    // A strong reference to the input for the length of a change (observers may drop theirs).
    virtual std::shared_ptr<const void> retainDuringChange() = 0;

    // --- For the input ------------------------------------------------------------------------------
    // Replaces the whole text from code: ends a composition, puts the caret at the end, drops this
    // input's undo history, calls textStateChanged().
    void setTextFromCode(gfx::AttributedString text);
    // Applies `edit` to the attributes of every character (a composition's hidden text included).
    void editAllAttributes(const std::function<void(gfx::TextAttributes&)>& edit);
    // Commits a composition (the input stops editing).
    void commitComposition();
    // A user change that replaces all the text (the clear button). False when nothing changed.
    bool clearAllAsUser();
    // The attributes typed text gets at `characterIndex`.
    gfx::TextAttributes typingAttributesAt(std::size_t characterIndex) const;
    // Sets the selection (clamped) without committing, redrawing or telling anyone.
    void setSelectionQuietly(gfx::CharacterRange range);
    // The end of the selection that moves when it is extended (the caret's place when empty).
    std::size_t activeEnd() const;

    // Measuring and drawing helpers. substringOf and editRunsOf stay cheap for long texts with one
    // run of attributes.
    static gfx::AttributedString substringOf(const gfx::AttributedString& s, gfx::CharacterRange range);
    static void editRunsOf(gfx::AttributedString& s, const std::function<void(gfx::TextAttributes&)>& edit);
    // The width of characters `range` of `s` laid out on one line.
    static double widthOf(const gfx::AttributedString& s, gfx::CharacterRange range);
    // The index in [first, last] whose xAt is nearest to `x`, for an xAt that grows with the index.
    static std::size_t nearestIndex(std::size_t first, std::size_t last, double x,
                                    const std::function<double(std::size_t)>& xAt);

    // First-responder hand-over between inputs: while one input becomes the first responder, the
    // input it replaces keeps the keyboard up (the newcomer shows it again).
    class TakingOver {
    public:
        explicit TakingOver(const EditableText* incoming);
        ~TakingOver();
        TakingOver(const TakingOver&) = delete;
        TakingOver& operator=(const TakingOver&) = delete;

    private:
        const EditableText* previous_;
    };
    // True while another input is becoming the first responder in place of `self`.
    static bool anotherInputIsTakingOver(const EditableText* self);

    // Whether the input shows in dark appearance (its view keeps it up to date): the default text
    // colour follows it.
    bool dark_ = false;

private:
    struct Composition {
        gfx::AttributedString baseText;       // the text before the composition began
        gfx::CharacterRange baseSelection;
        gfx::CharacterRange replaced;         // the characters of baseText the composition stands for
        std::string marked;
    };
    bool userReplace(gfx::CharacterRange range, const std::string& replacement);
    // Makes `next` the text as a user change (records the undo, announces).
    void commitUserText(gfx::AttributedString next, gfx::CharacterRange selection);
    void commit(const std::string& text);
    void cancelComposition(bool notifyHost);

    gfx::AttributedString text_;
    gfx::CharacterRange selection_;
    bool activeAtStart_ = false;   // extending moves the start of the selection
    std::optional<gfx::CharacterRange> markedRange_;
    std::optional<Composition> composition_;
    UndoManager undo_;

    gfx::Font font_;
    std::optional<gfx::Color> textColor_;
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    AutocorrectionType autocorrection_ = AutocorrectionType::Default;
    AutocapitalizationType autocapitalization_ = AutocapitalizationType::Sentences;
};

}  // namespace ui
