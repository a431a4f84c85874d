#pragma once
// ui::Label: read-only text, plain or attributed, drawn into the label's layer.
//
// Text. The label keeps one attributed string; setText() makes it from the plain text with the
// label's font, colour and alignment. setAttributedText() keeps the string as given and reads the
// label's font, colour, alignment and line break mode back from its first character (where set).
// Setting font, textColor or textAlignment afterwards applies it to the WHOLE attributed text.
// Characters whose attributes leave the font or colour unset are drawn with the label's.
//
// Lines. numberOfLines 1 (the default) shows one line, cut or truncated as lineBreakMode says;
// 0 shows as many lines as the bounds hold; N at most N lines. With several lines the text wraps at
// words (or characters with CharWrap) and a truncating mode puts its ellipsis on the last line
// shown.
//
// Drawing. The text is laid out in the bounds and centred vertically (text taller than the bounds
// is centred too and cut at both edges), horizontally by its alignment. A shadow colour draws the
// text once more underneath, moved by shadowOffset (points, y down; (0, -1) by default), unblurred.
// With adjustsFontSizeToFitWidth the fonts shrink by the largest factor, down to
// minimumScaleFactor, at which the text fits: one line within the width, or several lines within
// the bounds. A minimumScaleFactor of 0 (the default) lets the text shrink as far as it must (down
// to kSmallestScaleFactor).
//
// Measuring. sizeThatFits(size) is the size of the laid-out text in a box of `size`: a side that is
// 0, negative or huge (>= 1e6, such as 2147483647 or 9999999) is unlimited; a limited height keeps
// only the lines that fit in it (at least one). The size is rounded up to the screen's pixel grid
// (gfx::ImageRenderer::defaultScale()). Shrink-to-fit does not change it. An empty text measures
// 0 x 0. intrinsicContentSize() is the size for an unlimited box.
//
// Labels take no touches by default (user interaction off), so touches go to the view behind.

#include <mutex>
#include <optional>
#include <string>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/view.h"

namespace ui {

class Label : public View {
public:
    static constexpr double kSmallestScaleFactor = 0.05;

    Label();
    ~Label() override;

    // --- Text ---------------------------------------------------------------------------------------
    const std::string& text() const { return text_.string(); }
    void setText(const std::string& text);
    const gfx::AttributedString& attributedText() const { return text_; }
    void setAttributedText(const gfx::AttributedString& text);

    // --- Style ----------------------------------------------------------------------------------------
    const gfx::Font& font() const { return font_; }            // system 17 regular by default
    void setFont(const gfx::Font& font);
    // The colour text without its own colour is drawn in: the set colour, or, when none is set, black
    // in light appearance and white in dark.
    gfx::Color textColor() const;
    void setTextColor(std::optional<gfx::Color> color);
    // Replaces the text colour (of the whole text) while the label is highlighted; nullopt: unchanged.
    std::optional<gfx::Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<gfx::Color> color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    gfx::TextAlignment textAlignment() const { return alignment_; }   // Natural (left) by default
    void setTextAlignment(gfx::TextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);                           // negative counts as 0
    gfx::LineBreakMode lineBreakMode() const { return lineBreakMode_; }   // TruncateTail by default
    void setLineBreakMode(gfx::LineBreakMode mode);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);                   // clamped to 0..1
    std::optional<gfx::Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<gfx::Color> color);
    gfx::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(gfx::Size offset);

    // --- Measuring ------------------------------------------------------------------------------------
    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;
    // The rectangle the text takes inside `bounds` (at its origin, not centred) with at most
    // `numberOfLines` lines (0: any number), unrounded.
    gfx::Rect textRectForBounds(const gfx::Rect& bounds, int numberOfLines) const;
    // The factor the fonts are drawn at in the current bounds (1 unless the text shrinks to fit).
    double actualScaleFactor() const;

    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) override;

protected:
    void initView() override;
    void traitCollectionDidChange(const TraitCollection& previous) override;
    // Draws the text into `rect` (vertically centred). Subclasses may inset the rectangle.
    virtual void drawTextInRect(gfx::BitmapContext& ctx, const gfx::Rect& rect);

private:
    // The text with the label's defaults filled in and its line settings applied.
    gfx::AttributedString effectiveText(const std::optional<gfx::Color>& colorOverride) const;
    unsigned layoutOptions() const;
    double fittingFactor(gfx::Size box) const;
    void changedText();

    gfx::AttributedString text_;
    gfx::Font font_ = gfx::Font::systemFont(17);
    std::optional<gfx::Color> textColor_;
    std::optional<gfx::Color> highlightedTextColor_;
    std::optional<gfx::Color> shadowColor_;
    gfx::Size shadowOffset_{0, -1};
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    gfx::LineBreakMode lineBreakMode_ = gfx::LineBreakMode::TruncateTail;
    int numberOfLines_ = 1;
    double minimumScaleFactor_ = 0;
    bool adjustsFontSize_ = false;
    bool highlighted_ = false;
    bool dark_ = false;

    // The last drawing's layout (drawing may happen on a rendering thread).
    struct Cache;
    mutable std::mutex cacheMutex_;
    mutable std::unique_ptr<Cache> cache_;
};

}  // namespace ui
