/*
 * Holds the editing core that text inputs share: the text, its selection, an unfinished
 * composition and the undo steps. Positions count whole characters, and helpers convert them to
 * and from UTF-16 offsets without splitting a character. Typed changes run through userReplace,
 * which asks the delegate hook, to commitUserText, which registers the undo and reports the
 * change. Text set from code skips both and drops the undo steps. A composition is redrawn over a
 * saved base text on each update; ending it first restores that base, then a commit goes through
 * userReplace like ordinary typing.
 */
#include "platform/ui/text_input.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/base/text.h"
#include "platform/gfx/text_layout.h"

namespace ui {

namespace {

// One handler serves all inputs. Keeping it as a local static means it is built on first use,
// whatever the initialization order of other globals.
std::function<void(TextInput&)>& compositionResetHandler() {
    static std::function<void(TextInput&)> handler;  // main thread only, like every input
    return handler;
}

// The input named by the innermost live TakingOver scope, or null outside such a scope.
const EditableText* gIncomingInput = nullptr;

// Character starts of a text in bytes and in UTF-16 units, each followed by the text's end.
struct Positions {
    // Both vectors have one entry per boundary. For a, an emoji of two UTF-16 units and b, units
    // is {0, 1, 3, 4} and bytes is {0, 1, 5, 6}.
    std::vector<std::size_t> bytes;
    std::vector<std::size_t> units;

    explicit Positions(std::string_view text) {
        bytes = gfx::text::graphemeBoundaries(std::string(text));
        units.reserve(bytes.size());
        std::size_t u = 0;
        units.push_back(0);
        for (std::size_t k = 1; k < bytes.size(); ++k) {
            u += base::text::utf16Length(text.substr(bytes[k - 1], bytes[k] - bytes[k - 1]));
            units.push_back(u);
        }
    }
    // The last entry is the end of the text, not a character, hence the minus one.
    std::size_t count() const { return bytes.size() - 1; }
    // The character containing UTF-16 offset `offset` (rounding down), or the first character
    // starting at or after it (rounding up).
    std::size_t indexOfUnit(std::size_t offset, bool roundUp) const {
        // Handling the end here also covers empty text, and guarantees that the search below finds
        // a start past the offset.
        if (offset >= units.back()) return count();
        auto it = std::upper_bound(units.begin(), units.end(), offset);  // first start past offset
        std::size_t index = std::size_t(it - units.begin()) - 1;
        // With units {0, 1, 3, 4}, offset 2 lies inside character 1: rounding down gives 1,
        // rounding up gives 2. An offset exactly on a start is the same either way.
        if (roundUp && units[index] != offset) ++index;
        return index;
    }
};

// Clamps the start first and then the length against what remains, so location plus length is not
// added and cannot wrap. A range {5, 3} on 4 characters becomes {4, 0}.
gfx::CharacterRange clampRange(gfx::CharacterRange r, std::size_t length) {
    const std::size_t start = std::min(r.location, length);
    return {start, std::min(r.length, length - start)};
}

// The character of `s` at byte `byte` (rounding up inside a character).
std::size_t characterAtByte(const gfx::AttributedString& s, std::size_t byte) {
    // Binary search for the first character whose start is at or past the byte; a byte past the
    // last start gives the length, which is the caret position at the end.
    std::size_t lo = 0, hi = s.length();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (s.byteOffset(mid) < byte) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Substrings and joins that stay cheap for long plain texts (one run of attributes); the general
// attributed operations expand the attributes per character.
gfx::AttributedString sub(const gfx::AttributedString& s, gfx::CharacterRange range) {
    // Clamping here lets callers pass ranges that run past the end, and an empty result carries no
    // attributes.
    const gfx::CharacterRange r = clampRange(range, s.length());
    if (r.length == 0) return {};
    if (s.runs().size() == 1) {
        const std::size_t b0 = s.byteOffset(r.location), b1 = s.byteOffset(r.end());
        return gfx::AttributedString(s.string().substr(b0, b1 - b0), s.runs().front().attributes);
    }
    return s.substring(r);
}

gfx::AttributedString join(const gfx::AttributedString& a, const gfx::AttributedString& b,
                           const gfx::AttributedString& c) {
    const gfx::TextAttributes* common = nullptr;
    bool uniform = true;
    for (const auto* piece : {&a, &b, &c}) {
        if (piece->empty()) continue;
        if (piece->runs().size() != 1) {
            uniform = false;
            break;
        }
        if (!common) {
            common = &piece->runs().front().attributes;
        } else if (!(*common == piece->runs().front().attributes)) {
            uniform = false;
            break;
        }
    }
    if (!common) return {};
    if (uniform) return gfx::AttributedString(a.string() + b.string() + c.string(), *common);
    gfx::AttributedString out = a;
    out.append(b);
    out.append(c);
    return out;
}

gfx::AttributedString replaced(const gfx::AttributedString& s, gfx::CharacterRange range,
                               const gfx::AttributedString& piece) {
    const gfx::CharacterRange r = clampRange(range, s.length());
    return join(sub(s, {0, r.location}), piece, sub(s, {r.end(), s.length() - r.end()}));
}

// Text typed at an index takes the attributes of the character before it, or of the first
// character at index 0. They are merged over the defaults, which are used alone when the text is
// empty.
gfx::TextAttributes typingAttributesIn(const gfx::AttributedString& s, std::size_t index,
                                       gfx::TextAttributes defaults) {
    if (s.empty()) return defaults;
    std::size_t at = index > 0 ? index - 1 : 0;
    at = std::min(at, s.length() - 1);
    defaults.merge(s.attributesAt(at));
    return defaults;
}

void editRuns(gfx::AttributedString& s, const std::function<void(gfx::TextAttributes&)>& edit) {
    if (s.runs().size() == 1) {
        gfx::TextAttributes a = s.runs().front().attributes;
        edit(a);
        s = gfx::AttributedString(s.string(), std::move(a));
        return;
    }
    // The edited attributes are gathered before being applied, because setAttributes changes the
    // string whose runs this loop is walking.
    std::vector<std::pair<gfx::CharacterRange, gfx::TextAttributes>> runs;
    for (const auto& r : s.runs()) {
        gfx::TextAttributes a = r.attributes;
        edit(a);
        runs.emplace_back(r.characters, std::move(a));
    }
    for (const auto& [range, a] : runs) s.setAttributes(a, range);
}

void notifyCompositionReset(TextInput& input) {
    if (auto& handler = compositionResetHandler()) handler(input);
}

}  // namespace

// --- Positions ------------------------------------------------------------------------------------------

std::size_t utf16OffsetOfCharacter(std::string_view text, std::size_t characterIndex) {
    const Positions p(text);
    // An index past the last character yields the UTF-16 length of the whole text.
    return p.units[std::min(characterIndex, p.count())];
}

std::size_t characterIndexOfUtf16Offset(std::string_view text, std::size_t offset) {
    return Positions(text).indexOfUnit(offset, false);
}

// Widens a range to whole characters: the start rounds down and the end rounds up. With units {0,
// 1, 3, 4}, the range {2, 1} starts inside the emoji and ends at unit 3, giving characters {1, 1}.
gfx::CharacterRange characterRangeOfUtf16Range(std::string_view text, Utf16Range range) {
    const Positions p(text);
    const std::size_t start = p.indexOfUnit(range.location, false);
    // The length is capped at the text's own size before the addition, so a huge "to the end"
    // length does not wrap around for a location inside the text.
    const std::size_t endUnit = range.location + std::min(range.length, p.units.back());
    // An empty range stays an empty insertion point; rounding its end up would turn a caret inside
    // a character into a selection of that character.
    const std::size_t end = range.length == 0 ? start : std::max(start, p.indexOfUnit(endUnit, true));
    return {start, end - start};
}

Utf16Range utf16RangeOfCharacterRange(std::string_view text, gfx::CharacterRange range) {
    const Positions p(text);
    const gfx::CharacterRange r = clampRange(range, p.count());
    return {p.units[r.location], p.units[r.end()] - p.units[r.location]};
}

// Uses the same rounding as characterRangeOfUtf16Range, then cuts by bytes. In a, emoji, b,
// replacing {2, 0} with x inserts it before the emoji, while {2, 9} replaces the emoji and b.
std::string replacingUtf16Range(std::string_view text, Utf16Range range, std::string_view replacement) {
    const Positions p(text);
    const std::size_t start = p.indexOfUnit(range.location, false);
    const std::size_t endUnit = range.location + std::min(range.length, p.units.back());
    const std::size_t end = range.length == 0 ? start : std::max(start, p.indexOfUnit(endUnit, true));
    std::string out(text.substr(0, p.bytes[start]));
    out += replacement;
    out += text.substr(p.bytes[end]);
    return out;
}

void TextInput::setCompositionResetHandler(std::function<void(TextInput&)> handler) {
    compositionResetHandler() = std::move(handler);
}

// --- EditableText ---------------------------------------------------------------------------------------

EditableText::EditableText(gfx::Font defaultFont) : font_(std::move(defaultFont)) {}

EditableText::~EditableText() {
    // Without this the global would keep pointing at a destroyed input, and a later input could
    // share its address.
    if (gIncomingInput == this) gIncomingInput = nullptr;
}

// Saves the previous value so that nested scopes unwind in order, each restoring the input that
// was taking over before it.
EditableText::TakingOver::TakingOver(const EditableText* incoming) : previous_(gIncomingInput) {
    gIncomingInput = incoming;
}

EditableText::TakingOver::~TakingOver() { gIncomingInput = previous_; }

// Lets an input tell whether a different one is about to replace it. It is false for the incoming
// input itself and outside a TakingOver scope.
bool EditableText::anotherInputIsTakingOver(const EditableText* self) {
    return gIncomingInput && gIncomingInput != self;
}

gfx::AttributedString EditableText::substringOf(const gfx::AttributedString& s, gfx::CharacterRange range) {
    return sub(s, range);
}

void EditableText::editRunsOf(gfx::AttributedString& s, const std::function<void(gfx::TextAttributes&)>& edit) {
    editRuns(s, edit);
}

double EditableText::widthOf(const gfx::AttributedString& s, gfx::CharacterRange range) {
    const gfx::AttributedString piece = sub(s, range);
    if (piece.empty()) return 0;
    return gfx::textSize(piece).width;
}

// Needs xAt to be non-decreasing over first to last, both of which are valid answers. With xAt(i)
// = 10 * i and x = 14, the search stops at 2, then 1 wins because it is 4 away and 2 is 6 away. A
// tie goes to the earlier index.
std::size_t EditableText::nearestIndex(std::size_t first, std::size_t last, double x,
                                       const std::function<double(std::size_t)>& xAt) {
    if (last <= first) return first;
    // The first index at or past x, then whichever of it and the one before is nearer.
    std::size_t lo = first, hi = last;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (xAt(mid) < x) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo > first && (lo > last || x - xAt(lo - 1) <= xAt(std::min(lo, last)) - x)) return lo - 1;
    return std::min(lo, last);
}

gfx::TextAttributes EditableText::defaultTypingAttributes() const {
    return gfx::TextAttributes::styled(font_, textColor_, alignment_);
}

void EditableText::setText(const std::string& text) {
    setTextFromCode(gfx::AttributedString(text, defaultTypingAttributes()));
}

void EditableText::setAttributedText(const gfx::AttributedString& text) {
    if (!text.empty()) {
        // The first character's font, color and alignment become the defaults for later typing;
        // attributes it lacks, and empty text, leave the current defaults alone.
        const gfx::TextAttributes first = text.attributesAt(0);
        if (first.font) font_ = *first.font;
        if (first.foregroundColor) textColor_ = first.foregroundColor;
        if (first.paragraphStyle) alignment_ = first.paragraphStyle->alignment;
    }
    setTextFromCode(text);
}

void EditableText::setFont(const gfx::Font& font) {
    font_ = font;
    editAllAttributes([&](gfx::TextAttributes& a) { a.font = font; });
}

gfx::Color EditableText::textColor() const {
    if (textColor_) return *textColor_;
    return dark_ ? gfx::Color::whiteColor() : gfx::Color::black();
}

void EditableText::setTextColor(std::optional<gfx::Color> color) {
    textColor_ = std::move(color);
    // Reads the member because the parameter has been moved from. Passing no color clears the
    // explicit one, and textColor() then follows the dark setting.
    editAllAttributes([&](gfx::TextAttributes& a) { a.foregroundColor = textColor_; });
}

void EditableText::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    editAllAttributes([&](gfx::TextAttributes& a) {
        // Starts from the run's existing paragraph style so that its other settings survive the
        // new alignment.
        gfx::ParagraphStyle ps = a.paragraphStyle.value_or(gfx::ParagraphStyle::defaultStyle());
        ps.alignment = alignment;
        a.paragraphStyle = ps;
    });
}

gfx::TextAttributes EditableText::typingAttributesAt(std::size_t characterIndex) const {
    return typingAttributesIn(text_, characterIndex, defaultTypingAttributes());
}

// Changes the selection without calling the hooks, for callers that still have state to update
// first. It clamps against the current text, so text_ must be assigned before this is called.
void EditableText::setSelectionQuietly(gfx::CharacterRange range) {
    selection_ = clampRange(range, text_.length());
    activeAtStart_ = false;
}

void EditableText::setSelectedTextRange(gfx::CharacterRange range) {
    // The composition is committed before the selection moves, since the commit sets its own
    // caret. The range is then clamped against the text that results, which may be shorter if the
    // commit was refused.
    if (composition_) {
        commit(composition_->marked);
        notifyCompositionReset(*this);
    }
    setSelectionQuietly(range);
    textStateChanged();
    didChangeSelection();
}

Utf16Range EditableText::selectedRange() const { return utf16RangeOfCharacterRange(text(), selection_); }

void EditableText::setSelectedRange(Utf16Range range) {
    setSelectedTextRange(characterRangeOfUtf16Range(text(), range));
}

std::string EditableText::selectedText() const {
    // Secure text is withheld here, so a copy built on this method gets nothing.
    if (isSecureTextEntry()) return {};
    const std::size_t b0 = text_.byteOffset(selection_.location), b1 = text_.byteOffset(selection_.end());
    return text().substr(b0, b1 - b0);
}

// The end of the selection that moves when it is extended; the opposite end is the anchor. For {2,
// 3} it is 5, or 2 when activeAtStart_ is set.
std::size_t EditableText::activeEnd() const { return activeAtStart_ ? selection_.location : selection_.end(); }

// --- Code changes ---------------------------------------------------------------------------------------

void EditableText::setTextFromCode(gfx::AttributedString text) {
    // Remembered before the reset so that the handler is called only if a composition was really
    // dropped. The composition is discarded, not committed.
    const bool composing = composition_.has_value();
    composition_.reset();
    markedRange_.reset();
    text_ = std::move(text);
    setSelectionQuietly({text_.length(), 0});
    // Undo steps store character positions in the old text and would edit the wrong span of the
    // new one. Only steps registered with this input as target are removed.
    undo_.removeAllActionsWithTarget(this);
    if (composing) notifyCompositionReset(*this);
    textStateChanged();
}

void EditableText::editAllAttributes(const std::function<void(gfx::TextAttributes&)>& edit) {
    editRuns(text_, edit);
    // The base text needs the same edit, because ending the composition puts it back and would
    // otherwise restore the old attributes.
    if (composition_) editRuns(composition_->baseText, edit);
    textStateChanged();
}

// --- User changes ---------------------------------------------------------------------------------------

bool EditableText::replaceRange(gfx::CharacterRange range, const std::string& text) {
    if (composition_) {
        commit(composition_->marked);
        notifyCompositionReset(*this);
    }
    return userReplace(range, normalizedInsertion(gfx::text::sanitizeUtf8(text)));
}

// Returns false when editing is not accepted or the delegate hook refuses. The composition must
// already be gone, so that the hook sees the range against committed text.
bool EditableText::userReplace(gfx::CharacterRange range, const std::string& replacement) {
    if (!acceptsEditing()) return false;
    // Held until return, across the hooks called below, which may run outside code.
    auto keep = retainDuringChange();
    range = clampRange(range, text_.length());
    if (!shouldChangeText(utf16RangeOfCharacterRange(text(), range), replacement)) {
        textStateChanged();
        return false;
    }
    // The delegate may have rewritten the text itself before agreeing.
    range = clampRange(range, text_.length());
    const gfx::AttributedString piece(replacement, typingAttributesAt(range.location));
    // The caret is tracked in bytes because the inserted text may merge with a neighbor. Adding a
    // two-byte combining accent after e gives byte 3, which maps to character 1 of the new text,
    // though the character count has not grown.
    const std::size_t caretByte = text_.byteOffset(range.location) + piece.string().size();
    gfx::AttributedString next = replaced(text_, range, piece);
    const std::size_t caret = characterAtByte(next, caretByte);
    commitUserText(std::move(next), {caret, 0});
    return true;
}

// Shared last step of typing, clearing, undo and redo; it does not ask the delegate hook. When the
// strings are equal only the selection changes: no undo step is registered and didChangeText is
// not called.
void EditableText::commitUserText(gfx::AttributedString next, gfx::CharacterRange selection) {
    auto keep = retainDuringChange();
    if (text_.string() == next.string()) {
        setSelectionQuietly(selection);
        textStateChanged();
        didChangeSelection();
        return;
    }
    // The changed span: the characters between the longest common start and end of the two texts.
    const std::string& a = text_.string();
    const std::string& b = next.string();
    const std::size_t na = text_.length(), nb = next.length();
    const auto charA = [&](std::size_t i) {
        return std::string_view(a).substr(text_.byteOffset(i), text_.byteOffset(i + 1) - text_.byteOffset(i));
    };
    const auto charB = [&](std::size_t i) {
        return std::string_view(b).substr(next.byteOffset(i), next.byteOffset(i + 1) - next.byteOffset(i));
    };
    // Whole characters are compared, not bytes, so an accent joined to an e counts as replacing
    // that character. Going from 12 to 1x2 gives prefix 1 and suffix 1: nothing removed, one
    // character inserted.
    std::size_t prefix = 0;
    while (prefix < na && prefix < nb && charA(prefix) == charB(prefix)) ++prefix;
    // The suffix may use only what the prefix left over, or the spans would overlap: from aa to
    // aaa the prefix is 2 and the suffix must be 0.
    std::size_t suffix = 0;
    while (suffix < na - prefix && suffix < nb - prefix && charA(na - 1 - suffix) == charB(nb - 1 - suffix)) ++suffix;

    gfx::AttributedString removed = sub(text_, {prefix, na - suffix - prefix});
    const std::size_t insertedLength = nb - suffix - prefix;
    const gfx::CharacterRange selectionBefore = selection_;

    text_ = std::move(next);
    markedRange_.reset();
    setSelectionQuietly(selection);
    // Only the changed span is stored, not the whole text. Running the step calls commitUserText
    // again, which registers the opposite step, and that is how redo arises. The target argument
    // is what lets setTextFromCode find and remove these steps.
    undo_.registerUndo(
        [this, prefix, insertedLength, removed = std::move(removed), selectionBefore] {
            // The stored positions refer to text without a composition, so an open one has to be
            // taken out first.
            if (composition_) cancelComposition(true);
            commitUserText(replaced(text_, {prefix, insertedLength}, removed), selectionBefore);
        },
        this);
    textStateChanged();
    didChangeText();
    didChangeSelection();
}

bool EditableText::clearAllAsUser() {
    // Cancelling comes before the emptiness check, so a field that held nothing but a composition
    // returns false and registers no undo step.
    if (composition_) cancelComposition(true);
    if (text_.empty()) return false;
    commitUserText({}, {0, 0});
    return true;
}

void EditableText::insertText(const std::string& text) {
    // Checked before Return handling: during a composition the incoming text, even a line break,
    // is the committed result and replaces the marked text.
    if (composition_) {
        commit(text);
        return;
    }
    if (!acceptsEditing()) return;
    // Only a lone line break counts as Return. If handleReturn declines it, or the break is part
    // of longer text, it goes through normalizedInsertion like other input.
    if ((text == "\n" || text == "\r" || text == "\r\n") && handleReturn()) return;
    const std::string t = normalizedInsertion(gfx::text::sanitizeUtf8(text));
    // Empty text still goes on when there is a selection, because replacing the selection with
    // nothing deletes it.
    if (t.empty() && selection_.length == 0) return;
    userReplace(selection_, t);
}

void EditableText::deleteBackward() {
    if (!acceptsEditing()) return;
    if (composition_) {
        // Removes the last character of the marked text and marks the rest again, so ni becomes n
        // with the caret after it. Removing the last one left cancels the composition and restores
        // the text and selection from before it.
        std::vector<std::string> chars = base::text::characters(composition_->marked);
        if (!chars.empty()) chars.pop_back();
        if (chars.empty()) {
            cancelComposition(false);
        } else {
            setMarkedText(base::text::join(chars, ""), {chars.size(), 0});
        }
        return;
    }
    if (selection_.length > 0) {
        userReplace(selection_, "");
    } else if (selection_.location > 0) {
        // Positions count whole characters, so an emoji made of several code points goes in one
        // step.
        userReplace({selection_.location - 1, 1}, "");
    }
}

// --- Composition ----------------------------------------------------------------------------------------

void EditableText::setMarkedText(const std::string& text, gfx::CharacterRange selectedRange) {
    if (!acceptsEditing()) return;
    const std::string marked = normalizedInsertion(gfx::text::sanitizeUtf8(text));
    if (!composition_) {
        if (marked.empty()) return;
        // Snapshot taken once, at the first marked text: the current selection is both the range
        // to be replaced and the selection to restore on cancel.
        composition_ = Composition{text_, selection_, selection_, {}};
    }
    if (marked.empty()) {
        cancelComposition(false);
        return;
    }
    Composition& c = *composition_;
    c.marked = marked;
    const gfx::AttributedString piece(marked, typingAttributesIn(c.baseText, c.replaced.location, defaultTypingAttributes()));
    const std::size_t startByte = c.baseText.byteOffset(c.replaced.location);
    // Rebuilt from the base text on every update, so successive marks replace each other. In 12
    // with the caret at 1, n and then ni show 1n2 and then 1ni2. No undo step or change report is
    // made here.
    text_ = replaced(c.baseText, c.replaced, piece);
    const std::size_t start = std::min(characterAtByte(text_, startByte), text_.length());
    std::size_t end = characterAtByte(text_, startByte + piece.string().size());
    // A marked text that merges with the character before it starts where that character does.
    const std::size_t markedStart = text_.byteOffset(start) > startByte && start > 0 ? start - 1 : start;
    end = std::max(end, markedStart);
    markedRange_ = gfx::CharacterRange{markedStart, end - markedStart};
    // The host's selection is relative to the marked text, so it is clamped to that length and
    // then shifted by the mark's start.
    const gfx::CharacterRange inMarked = clampRange(selectedRange, markedRange_->length);
    selection_ = {markedStart + inMarked.location, inMarked.length};
    activeAtStart_ = false;
    textStateChanged();
}

void EditableText::unmarkText() {
    // Ends the composition without calling the reset handler, unlike commitComposition.
    if (composition_) commit(composition_->marked);
}

void EditableText::commitComposition() {
    if (!composition_) return;
    commit(composition_->marked);
    notifyCompositionReset(*this);
}

// Requires an open composition. All composition state is cleared before userReplace runs, so hooks
// called from it see plain text and may start a new change.
void EditableText::commit(const std::string& text) {
    // `text` may be the composition's own marked text: copy it before the composition goes.
    const std::string t = normalizedInsertion(gfx::text::sanitizeUtf8(text));
    Composition c = std::move(*composition_);
    composition_.reset();
    markedRange_.reset();
    // The delegate judges the commit against the text as it was before the composition.
    text_ = std::move(c.baseText);
    setSelectionQuietly(c.baseSelection);
    // Nothing to insert and nothing was selected, so the delegate is not asked. With a selection,
    // an empty commit continues and deletes it.
    if (t.empty() && c.replaced.length == 0) {
        textStateChanged();
        return;
    }
    // On refusal the base text stays, and the display must be refreshed because it still shows the
    // marked text.
    if (!userReplace(c.replaced, t)) textStateChanged();
}

// Restores the text and selection from before the composition without asking the delegate or
// registering undo. The flag decides whether the reset handler is called.
void EditableText::cancelComposition(bool notifyHost) {
    if (!composition_) return;
    Composition c = std::move(*composition_);
    composition_.reset();
    markedRange_.reset();
    text_ = std::move(c.baseText);
    setSelectionQuietly(c.baseSelection);
    if (notifyHost) notifyCompositionReset(*this);
    textStateChanged();
}

// --- Caret movement -------------------------------------------------------------------------------------

void EditableText::moveCaret(CaretMovement movement, bool extendSelection) {
    if (composition_) return;  // the input method moves inside its own composition
    const std::size_t len = text_.length();
    const std::size_t active = activeEnd();
    // The anchor is the end that stays put while the selection is extended.
    const std::size_t anchor = activeAtStart_ ? selection_.end() : selection_.location;
    // A plain Left or Right with a selection goes to its edge instead of moving a character: from
    // {2, 3}, Left gives 2 and Right gives 5.
    const bool collapse = !extendSelection && selection_.length > 0;
    std::size_t target = active;
    // Hit-tests at the middle of the caret's line; the huge x values used below reach past either
    // end of it.
    const auto onLine = [&](double x) {
        const gfx::Rect r = caretRectForPosition(active);
        return characterIndexAtPoint({x, r.y() + r.height() / 2});
    };
    switch (movement) {
        case CaretMovement::Left: target = collapse ? selection_.location : (active > 0 ? active - 1 : 0); break;
        case CaretMovement::Right: target = collapse ? selection_.end() : std::min(active + 1, len); break;
        case CaretMovement::Up:
        case CaretMovement::Down: {
            const bool up = movement == CaretMovement::Up;
            if (isSingleLine()) {
                target = up ? 0 : len;
                break;
            }
            const gfx::Rect r = caretRectForPosition(active);
            // Aims half a caret height beyond the current line, keeping x, so the hit lands on the
            // neighboring line.
            const double y = up ? r.y() - r.height() / 2 : r.maxY() + r.height() / 2;
            target = characterIndexAtPoint({r.x(), y});
            // From the first or the last line the caret goes to the start or the end.
            if (caretRectForPosition(target).y() == r.y()) target = up ? 0 : len;
            break;
        }
        case CaretMovement::LineStart: target = isSingleLine() ? 0 : onLine(-1e9); break;
        case CaretMovement::LineEnd: target = isSingleLine() ? len : onLine(1e9); break;
        case CaretMovement::DocumentStart: target = 0; break;
        case CaretMovement::DocumentEnd: target = len; break;
    }
    target = std::min(target, len);
    if (extendSelection) {
        // The anchor may end up on either side of the target, so the range is ordered here and the
        // direction kept in activeAtStart_. With anchor 2 and target 0 the selection is {0, 2} and
        // its start is the moving end.
        selection_ = {std::min(anchor, target), std::max(anchor, target) - std::min(anchor, target)};
        activeAtStart_ = target < anchor;
    } else {
        setSelectionQuietly({target, 0});
    }
    textStateChanged();
    didChangeSelection();
}

}  // namespace ui
