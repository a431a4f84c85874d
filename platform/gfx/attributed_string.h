#pragma once
// Attributed strings: UTF-8 text with runs of text attributes.
//
// Ranges are counted in user-perceived characters (grapheme clusters, the way the design counts
// characters): "a👨‍👩‍👧b" has length 3, and a range can never split an emoji, a CJK character with
// its combining marks, or a base letter from its accents. Internally each run keeps the byte range
// of its characters in the UTF-8 text. Invalid UTF-8 is replaced by U+FFFD on construction.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"

namespace gfx {

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

enum class LineBreakMode {
    WordWrap = 0,        // wrap at word boundaries; a word longer than the line wraps by character
    CharWrap = 1,        // wrap at any character boundary
    Clip = 2,            // one line per paragraph, cut at the edge
    TruncateHead = 3,    // one line per paragraph, "…" replaces the start
    TruncateTail = 4,    // one line per paragraph, "…" replaces the end
    TruncateMiddle = 5,  // one line per paragraph, "…" replaces the middle
};

// Paragraph attributes. A paragraph takes the style of its first character.
struct ParagraphStyle {
    double lineSpacing = 0;        // added between the lines of a paragraph
    double paragraphSpacing = 0;   // added after each paragraph but the last
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    double minimumLineHeight = 0;  // 0: no minimum
    double maximumLineHeight = 0;  // 0: no maximum

    static ParagraphStyle defaultStyle() { return {}; }
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// A glyph shadow as the platform's shadow object describes it. The offset and blur are handed to
// the drawing context unchanged (base space; see BitmapContext::setShadow), so the offset's y
// direction follows the context: down for a positive height in top-left (view and renderer)
// contexts, up in bottom-left ones.
struct TextShadow {
    Color color = Color::black().withAlpha(1.0 / 3.0);
    double blurRadius = 0;
    Size offset{0, -3};

    friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

// The attributes of a run. Unset optionals take the defaults given in their comments.
struct TextAttributes {
    std::optional<Font> font;                       // system font of 12 points
    std::optional<Color> foregroundColor;           // black; a pattern colour fills glyphs with a picture
    std::optional<ParagraphStyle> paragraphStyle;   // ParagraphStyle::defaultStyle()
    std::optional<Color> strokeColor;               // the foreground colour
    // Outline width as a percentage of the font size. Positive: outline only (no fill); negative:
    // fill and outline; 0: fill only.
    double strokeWidth = 0;
    // Extra space after each character, in points (scaled with the font when text shrinks).
    // Unset: the font's own kerning only.
    std::optional<double> kerning;
    std::optional<TextShadow> shadow;
    double baselineOffset = 0;                      // points, positive raises the glyphs
    bool underline = false;
    std::optional<Color> underlineColor;            // the foreground colour

    // The attributes of `other` that are set (optionals present, numbers non-zero, flags true)
    // replace these.
    void merge(const TextAttributes& other);
    // The whole-text style of labels and text inputs: a font, a colour when one is set, and a
    // paragraph style with the alignment.
    static TextAttributes styled(const Font& font, const std::optional<Color>& color, TextAlignment alignment);

    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// A range in user-perceived characters.
struct CharacterRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

class AttributedString {
public:
    struct Run {
        std::size_t byteStart = 0, byteEnd = 0;   // in string()
        CharacterRange characters;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return text_; }
    std::size_t length() const { return breaks_.size() - 1; }   // user-perceived characters
    bool empty() const { return text_.empty(); }
    // The byte offset in string() where character `index` starts (string().size() for length()).
    std::size_t byteOffset(std::size_t characterIndex) const;

    // Replaces the attributes over `range` (clamped to the text).
    void setAttributes(const TextAttributes& attributes, CharacterRange range);
    // Merges the set attributes of `attributes` over `range` (TextAttributes::merge).
    void addAttributes(const TextAttributes& attributes, CharacterRange range);
    void addAttributes(const TextAttributes& attributes) { addAttributes(attributes, {0, length()}); }

    // The attributes at a character, and the run's range when `effective` is given. Default
    // attributes past the end.
    TextAttributes attributesAt(std::size_t characterIndex, CharacterRange* effective = nullptr) const;
    // The runs covering the text in order; adjacent runs have different attributes.
    const std::vector<Run>& runs() const { return runs_; }

    void append(const AttributedString& other);
    AttributedString substring(CharacterRange range) const;

    friend bool operator==(const AttributedString& a, const AttributedString& b) {
        return a.text_ == b.text_ && a.sameRuns(b);
    }

private:
    bool sameRuns(const AttributedString& other) const;
    void rebuildRuns(const std::vector<TextAttributes>& perCharacter);
    std::vector<TextAttributes> perCharacter() const;

    std::string text_;
    std::vector<std::size_t> breaks_{0};   // byte offset of each character start, then text_.size()
    std::vector<Run> runs_;
};

namespace text {
// Byte offsets of the grapheme-cluster starts of a UTF-8 text, followed by its size.
std::vector<std::size_t> graphemeBoundaries(const std::string& utf8);
// The number of user-perceived characters.
std::size_t characterCount(const std::string& utf8);
// The text with invalid UTF-8 sequences replaced by U+FFFD.
std::string sanitizeUtf8(const std::string& utf8);
}  // namespace text

}  // namespace gfx
