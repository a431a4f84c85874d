#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "platform/gfx/image_renderer.h"

namespace ui {

namespace {

// A side of a measuring box: 0 (unlimited) for values that are not positive, not finite or huge.
double limitOf(double v) { return (v > 0 && v < 1e6) ? v : 0; }

// Rounds a measured length up to the screen's pixel grid.
double ceilToPixels(double v) {
    const double scale = std::max(1.0, gfx::ImageRenderer::defaultScale());
    return std::ceil(v * scale - 1e-6) / scale;
}

bool isTruncating(gfx::LineBreakMode m) {
    return m == gfx::LineBreakMode::TruncateHead || m == gfx::LineBreakMode::TruncateTail ||
           m == gfx::LineBreakMode::TruncateMiddle;
}

// Applies `edit` to the attributes of every run.
void editRuns(gfx::AttributedString& s, const std::function<void(gfx::TextAttributes&)>& edit) {
    std::vector<std::pair<gfx::CharacterRange, gfx::TextAttributes>> runs;
    runs.reserve(s.runs().size());
    for (const auto& r : s.runs()) {
        gfx::TextAttributes a = r.attributes;
        edit(a);
        runs.emplace_back(r.characters, std::move(a));
    }
    for (const auto& [range, a] : runs) s.setAttributes(a, range);
}

}  // namespace

struct Label::Cache {
    gfx::Size box;
    double factor = 1;
    gfx::TextLayout layout;
    std::optional<gfx::TextLayout> shadow;
};

Label::Label() { setUserInteractionEnabled(false); }
Label::~Label() = default;

void Label::initView() {
    setContentMode(ContentMode::Redraw);
    dark_ = traitCollection().isDark();
    enableDrawRect();
}

void Label::traitCollectionDidChange(const TraitCollection& previous) {
    View::traitCollectionDidChange(previous);
    const bool dark = traitCollection().isDark();
    if (dark == dark_) return;
    dark_ = dark;
    changedText();
}

void Label::changedText() {
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        cache_.reset();
    }
    setNeedsDisplay();
}

// --- Text and style --------------------------------------------------------------------------------------

void Label::setText(const std::string& text) {
    text_ = gfx::AttributedString(text, gfx::TextAttributes::styled(font_, textColor_, alignment_));
    changedText();
}

void Label::setAttributedText(const gfx::AttributedString& text) {
    text_ = text;
    if (!text_.empty()) {
        const gfx::TextAttributes first = text_.attributesAt(0);
        if (first.font) font_ = *first.font;
        if (first.foregroundColor) textColor_ = first.foregroundColor;
        if (first.paragraphStyle) {
            alignment_ = first.paragraphStyle->alignment;
            lineBreakMode_ = first.paragraphStyle->lineBreakMode;
        }
    }
    changedText();
}

void Label::setFont(const gfx::Font& font) {
    font_ = font;
    editRuns(text_, [&](gfx::TextAttributes& a) { a.font = font; });
    changedText();
}

gfx::Color Label::textColor() const {
    if (textColor_) return *textColor_;
    return dark_ ? gfx::Color::whiteColor() : gfx::Color::black();
}

void Label::setTextColor(std::optional<gfx::Color> color) {
    textColor_ = std::move(color);
    editRuns(text_, [&](gfx::TextAttributes& a) { a.foregroundColor = textColor_; });
    changedText();
}

void Label::setHighlightedTextColor(std::optional<gfx::Color> color) {
    highlightedTextColor_ = std::move(color);
    if (highlighted_) changedText();
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    if (highlightedTextColor_) changedText();
}

void Label::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    editRuns(text_, [&](gfx::TextAttributes& a) {
        gfx::ParagraphStyle ps = a.paragraphStyle.value_or(gfx::ParagraphStyle::defaultStyle());
        ps.alignment = alignment;
        a.paragraphStyle = ps;
    });
    changedText();
}

void Label::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    changedText();
}

void Label::setLineBreakMode(gfx::LineBreakMode mode) {
    lineBreakMode_ = mode;
    changedText();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    changedText();
}

void Label::setMinimumScaleFactor(double factor) {
    minimumScaleFactor_ = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 0.0;
    changedText();
}

void Label::setShadowColor(std::optional<gfx::Color> color) {
    shadowColor_ = std::move(color);
    changedText();
}

void Label::setShadowOffset(gfx::Size offset) {
    shadowOffset_ = offset;
    changedText();
}

// --- Layout of the text ---------------------------------------------------------------------------------------

gfx::AttributedString Label::effectiveText(const std::optional<gfx::Color>& colorOverride) const {
    gfx::AttributedString s = text_;
    const gfx::Color color = textColor();
    gfx::LineBreakMode mode = lineBreakMode_;
    if (numberOfLines_ != 1) mode = mode == gfx::LineBreakMode::CharWrap ? mode : gfx::LineBreakMode::WordWrap;
    editRuns(s, [&](gfx::TextAttributes& a) {
        if (!a.font) a.font = font_;
        if (colorOverride)
            a.foregroundColor = colorOverride;
        else if (!a.foregroundColor)
            a.foregroundColor = color;
        gfx::ParagraphStyle ps;
        if (a.paragraphStyle)
            ps = *a.paragraphStyle;
        else
            ps.alignment = alignment_;
        ps.lineBreakMode = mode;
        a.paragraphStyle = ps;
    });
    return s;
}

unsigned Label::layoutOptions() const {
    unsigned options = gfx::kTextLineFragmentsAndLeading;
    if (numberOfLines_ != 1 && isTruncating(lineBreakMode_)) options |= gfx::TextTruncatesLastVisibleLine;
    return options;
}

double Label::fittingFactor(gfx::Size box) const {
    if (!adjustsFontSize_ || text_.empty()) return 1;
    const double minimum = minimumScaleFactor_ > 0 ? minimumScaleFactor_ : kSmallestScaleFactor;
    if (minimum >= 1) return 1;
    if (numberOfLines_ == 1) {
        // One line: only the width counts; lay the text out uncut to see whether it fits.
        gfx::AttributedString s = effectiveText(std::nullopt);
        editRuns(s, [](gfx::TextAttributes& a) { a.paragraphStyle->lineBreakMode = gfx::LineBreakMode::Clip; });
        return gfx::fittingScaleFactor(s, {limitOf(box.width), 0}, minimum, gfx::kTextLineFragmentsAndLeading);
    }
    return gfx::fittingScaleFactor(effectiveText(std::nullopt), {limitOf(box.width), limitOf(box.height)}, minimum,
                                   layoutOptions());
}

gfx::Rect Label::textRectForBounds(const gfx::Rect& bounds, int numberOfLines) const {
    if (text_.empty()) return {bounds.origin, gfx::Size{}};
    gfx::TextLayout layout(effectiveText(std::nullopt), {limitOf(bounds.width()), limitOf(bounds.height())},
                           layoutOptions(), std::max(0, numberOfLines));
    return {bounds.origin, layout.size()};
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    if (text_.empty()) return {0, 0};
    const gfx::Size s = textRectForBounds(gfx::Rect({0, 0}, size), numberOfLines_).size;
    return {ceilToPixels(s.width), ceilToPixels(s.height)};
}

gfx::Size Label::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

double Label::actualScaleFactor() const { return fittingFactor(bounds().size); }

// --- Drawing ------------------------------------------------------------------------------------------------------

void Label::drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) { drawTextInRect(ctx, rect); }

void Label::drawTextInRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) {
    if (text_.empty() || rect.isEmpty()) return;
    std::lock_guard<std::mutex> lock(cacheMutex_);
    if (!cache_ || cache_->box != rect.size) {
        const gfx::Size box{limitOf(rect.width()), limitOf(rect.height())};
        const double factor = fittingFactor(rect.size);
        const auto override = highlighted_ ? highlightedTextColor_ : std::nullopt;
        cache_ = std::make_unique<Cache>(Cache{
            rect.size, factor, gfx::TextLayout(effectiveText(override), box, layoutOptions(), numberOfLines_, factor),
            std::nullopt});
        if (shadowColor_) {
            cache_->shadow.emplace(effectiveText(shadowColor_), box, layoutOptions(), numberOfLines_, factor);
        }
    }
    const double h = cache_->layout.size().height;
    const gfx::Rect textRect(rect.x(), rect.y() + (rect.height() - h) / 2, rect.width(), h);
    if (cache_->shadow) {
        cache_->shadow->draw(ctx, textRect.offsetBy(shadowOffset_.width, shadowOffset_.height),
                             gfx::TextOrientation::YDown);
    }
    cache_->layout.draw(ctx, textRect, gfx::TextOrientation::YDown);
}

}  // namespace ui
