#pragma once
// Text measurement, drawing, shrink-to-fit, glyph outlines and per-glyph placement for attributed
// strings.
//
// Layout. Text is laid out in "text space": points, y pointing down, the origin at the top-left
// corner of the box. Lines are line fragments: each line is as high as ascent + descent (+ the
// font's leading with TextUsesFontLeading) of the largest font on it, fallback fonts included; the
// paragraph's line spacing is added between lines and its paragraph spacing between paragraphs.
// White space at a wrap point hangs past the line's edge and is not counted in its width; white
// space that ends a paragraph is ("a " is wider than "a", and a lone space has a width).
//
// Box. A width <= 0 or infinite lays each paragraph on one line (explicit line breaks still break);
// otherwise paragraphs wrap as their line break mode says (clipping and truncating modes keep one
// line per paragraph). A height <= 0 or infinite is unlimited; otherwise only the lines that fit
// are laid out, at least one. With TextTruncatesLastVisibleLine, the last line shown ends in "…"
// when text was left out. The measured rectangle is what drawing shows.
//
// Drawing. Glyph outlines are filled and stroked through the context's own fill and stroke, so
// text takes the context's transform, clip, alpha, blend mode and pattern colours; a text shadow is
// set on the context while its run draws. In a context whose user space points y down (top-left
// contexts, or a bottom-left one flipped by its caller) the box's origin is its top-left corner; in
// a y-up user space (bottom-left contexts) the box's origin is its bottom-left corner and the first
// line starts at its top (maximum y). Text is upright in both, as the platform draws text into a
// view's context. TextOrientation forces one reading when the caller knows better.
//
// Lines, ranges and cuts respect user-perceived characters: emoji, CJK characters and accented
// letters are never split. Characters a font lacks are drawn from the table's fallback families
// (Noto Sans CJK, then Symbola for emoji and symbols), then from any installed font.
//
// Safe on any thread; a TextLayout object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/path.h"

namespace gfx {

class BitmapContext;

// Drawing options (bit values as the platform numbers them).
enum TextDrawingOptions : unsigned {
    TextUsesLineFragmentOrigin = 1,     // the box's origin is the top-left of the first line; text wraps
    TextUsesFontLeading = 2,            // line heights include the font's leading
    TextUsesDeviceMetrics = 8,          // measure the glyphs' ink instead of the line fragments
    TextTruncatesLastVisibleLine = 32,  // end the last line shown with "…" when text was left out
};
// The options the design uses throughout: line fragment origin and font leading.
inline constexpr unsigned kTextLineFragmentsAndLeading = TextUsesLineFragmentOrigin | TextUsesFontLeading;

// Shrink-to-fit, as the platform's string-drawing context: with a minimum scale factor in (0, 1)
// the fonts shrink by the largest factor in [minimum, 1] that makes the text fit the box (all its
// lines shown, no line wider than the box); 0 (the default) or >= 1 never shrinks.
struct TextDrawingContext {
    double minimumScaleFactor = 0;
    double actualScaleFactor = 1;   // out: the factor used
    Rect totalBounds;               // out: the measured rectangle at that factor
};

enum class TextOrientation {
    Automatic,   // from the sign of the context's transform: y down when it flips, else y up
    YDown,       // the box's origin is its top-left corner (y grows downwards)
    YUp,         // the box's origin is its bottom-left corner (y grows upwards)
};

// One laid-out line, in text space.
struct TextLineInfo {
    Rect rect;                   // x by alignment, width without trailing white space, line height
    double baseline = 0;         // y of the baseline
    double ascent = 0, descent = 0, leading = 0;
    CharacterRange characters;   // of the source string (an elided line covers what it replaced)
};

class TextLayout {
public:
    // Lays out `text` in a box of `constraint` with the options above, fonts scaled by `fontScale`.
    // `maximumNumberOfLines` > 0 limits the lines as a height would.
    TextLayout(const AttributedString& text, Size constraint, unsigned options = kTextLineFragmentsAndLeading,
               int maximumNumberOfLines = 0, double fontScale = 1.0);
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    // The measured rectangle in text space: (0, 0, widest line, total height); without
    // TextUsesLineFragmentOrigin its y is minus the first line's ascent (the origin is the baseline);
    // with TextUsesDeviceMetrics it is the glyphs' ink bounds.
    Rect boundingRect() const;
    Size size() const { return boundingRect().size; }
    int lineCount() const;
    const std::vector<TextLineInfo>& lines() const;
    // Whether lines were left out or a line was elided or clipped.
    bool truncated() const;
    // Whether all the text is shown in the box: nothing left out and no line wider than the box.
    bool fits() const;
    // The installed families the glyphs come from, in order of first use (fallbacks included).
    std::vector<std::string> usedFamilies() const;
    // Glyphs no installed font has (drawn as the font's empty box).
    int missingGlyphCount() const;

    // All glyph outlines as one path in text space (the box's top-left at (0, 0), y down), for text
    // used as a mask or an outline. Underlines are included as rectangles.
    Path glyphOutlines() const;
    // The outlines placed as draw() would place them in a space of the given orientation.
    Path glyphOutlines(const Rect& rect, TextOrientation orientation) const;

    // Draws the laid-out text into `rect` (its width decides the alignment offsets when the layout
    // box had no width).
    void draw(BitmapContext& context, const Rect& rect, TextOrientation orientation = TextOrientation::Automatic) const;
    // How many times text was drawn in this process (every draw() counts once, whatever the thread),
    // for tests that check that a piece of work draws no text.
    static std::uint64_t drawCount();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The measured rectangle of `text` in a box (see TextLayout). With a context whose minimum scale
// factor is in (0, 1) the text shrinks to fit, and the context reports the factor used.
Rect boundingRect(const AttributedString& text, Size constraint, unsigned options = kTextLineFragmentsAndLeading,
                  TextDrawingContext* context = nullptr);
// The size of the text laid out without a box: one line per paragraph, line fragments and leading.
Size textSize(const AttributedString& text);
// The number of lines the text takes in a width (no height limit).
int lineCount(const AttributedString& text, double width, unsigned options = kTextLineFragmentsAndLeading);
// The largest factor in [minimumScaleFactor, 1] at which the text fits the box (minimumScaleFactor
// when even that does not fit; 1 when it fits as it is).
double fittingScaleFactor(const AttributedString& text, Size box, double minimumScaleFactor,
                          unsigned options = kTextLineFragmentsAndLeading);

// Draws the text in a box (see TextLayout::draw); shrinks it when the context asks to.
void drawText(const AttributedString& text, const Rect& rect, BitmapContext& context,
              unsigned options = kTextLineFragmentsAndLeading, TextDrawingContext* drawingContext = nullptr,
              TextOrientation orientation = TextOrientation::Automatic);
// Draws the text unboxed with the top-left of its first line at `point` (upright: in a y-up space
// the text extends below the point on screen as well).
void drawText(const AttributedString& text, Point point, BitmapContext& context,
              TextOrientation orientation = TextOrientation::Automatic);

// --- Per-glyph placement ---------------------------------------------------------------------------

// The size of one character (or any short text) drawn with the attributes, unboxed.
Size characterSize(const std::string& character, const TextAttributes& attributes);
// The kerning of `character` after `previous`: width(previous) + width(character) - width(pair).
// A positive value pulls the character towards the previous one.
double kerning(const std::string& previous, const std::string& character, const TextAttributes& attributes);
// Draws the text unboxed, turned by `radians` about `bottomCenter`, the middle of the bottom edge
// of its line box (as the context's rotate turns: clockwise on screen in a y-down space).
void drawTextRotated(const AttributedString& text, Point bottomCenter, double radians, BitmapContext& context,
                     TextOrientation orientation = TextOrientation::Automatic);

}  // namespace gfx
