#include <cmath>

#include "platform/gfx/text_layout.h"
#include "platform/ui/layer.h"
#include "platform/ui/render_internal.h"

namespace ui {

std::shared_ptr<TextLayer> TextLayer::make() { return std::shared_ptr<TextLayer>(new TextLayer()); }

// Presentation copies share the original's picture: it is kept by display version and bounds.
TextLayer::TextLayer() : cache_(std::make_shared<detail::DrawingCache>()) {}
TextLayer::TextLayer(const TextLayer&) = default;
TextLayer::~TextLayer() = default;

LayerPtr TextLayer::copyLayer() const { return LayerPtr(new TextLayer(*this)); }

gfx::AttributedString TextLayer::string() const {
    if (!plain_) return string_;
    gfx::TextAttributes a;
    a.font = (font_ ? *font_ : gfx::Font::systemFont(fontSize_)).withSize(fontSize_);
    a.foregroundColor = foregroundColor_;
    return gfx::AttributedString(string_.string(), a);
}

void TextLayer::setString(gfx::AttributedString s) {
    if (!plain_ && s == string_) return;
    string_ = std::move(s);
    plain_ = false;
    setNeedsDisplay();
}

void TextLayer::setString(const std::string& text) {
    if (plain_ && text == string_.string()) return;
    string_ = gfx::AttributedString(text);
    plain_ = true;
    setNeedsDisplay();
}

std::optional<gfx::Font> TextLayer::font() const { return font_; }
void TextLayer::setFont(std::optional<gfx::Font> f) {
    if (f == font_) return;
    font_ = std::move(f);
    setNeedsDisplay();
}
double TextLayer::fontSize() const { return fontSize_; }
void TextLayer::setFontSize(double size) {
    if (!(size > 0) || !std::isfinite(size) || size == fontSize_) return;
    fontSize_ = size;
    setNeedsDisplay();
}
gfx::Color TextLayer::foregroundColor() const { return foregroundColor_; }
void TextLayer::setForegroundColor(const gfx::Color& c) {
    if (c == foregroundColor_) return;
    foregroundColor_ = c;
    setNeedsDisplay();
}
bool TextLayer::isWrapped() const { return wrapped_; }
void TextLayer::setWrapped(bool w) {
    if (w == wrapped_) return;
    wrapped_ = w;
    setNeedsDisplay();
}
TextLayer::Alignment TextLayer::alignmentMode() const { return alignment_; }
void TextLayer::setAlignmentMode(Alignment a) {
    if (a == alignment_) return;
    alignment_ = a;
    setNeedsDisplay();
}
TextLayer::Truncation TextLayer::truncationMode() const { return truncation_; }
void TextLayer::setTruncationMode(Truncation t) {
    if (t == truncation_) return;
    truncation_ = t;
    setNeedsDisplay();
}

int TextLayer::contentsDrawingCount() const { return string_.empty() ? 0 : 2; }

gfx::AttributedString TextLayer::drawnString() const {
    gfx::AttributedString s = string();
    gfx::LineBreakMode mode = gfx::LineBreakMode::WordWrap;
    if (!wrapped_) {
        switch (truncation_) {
            case Truncation::None: mode = gfx::LineBreakMode::Clip; break;
            case Truncation::Start: mode = gfx::LineBreakMode::TruncateHead; break;
            case Truncation::End: mode = gfx::LineBreakMode::TruncateTail; break;
            case Truncation::Middle: mode = gfx::LineBreakMode::TruncateMiddle; break;
        }
    }
    std::optional<gfx::TextAlignment> alignment;
    switch (alignment_) {
        case Alignment::Natural: break;
        case Alignment::Left: alignment = gfx::TextAlignment::Left; break;
        case Alignment::Right: alignment = gfx::TextAlignment::Right; break;
        case Alignment::Center: alignment = gfx::TextAlignment::Center; break;
        case Alignment::Justified: alignment = gfx::TextAlignment::Justified; break;
    }
    // Rewrite the paragraph style of every run, keeping its spacing.
    const std::vector<gfx::AttributedString::Run> runs = s.runs();
    for (const auto& run : runs) {
        gfx::TextAttributes a = run.attributes;
        gfx::ParagraphStyle style = a.paragraphStyle ? *a.paragraphStyle : gfx::ParagraphStyle::defaultStyle();
        style.lineBreakMode = mode;
        if (alignment) style.alignment = *alignment;
        a.paragraphStyle = style;
        s.setAttributes(a, run.characters);
    }
    return s;
}

void TextLayer::drawContents(gfx::BitmapContext& ctx) const {
    if (string_.empty()) return;
    const gfx::Rect b = bounds().standardized();
    if (b.isEmpty()) return;
    ctx.save();
    ctx.clipToRect(b);
    // Laid out and drawn again only when the text, its settings or the bounds change (or it lands
    // on the device pixels at another scale or phase); otherwise the kept picture is blitted.
    cache_->draw(ctx, b, displayVersion(), [&](gfx::BitmapContext& target) {
        unsigned options = gfx::kTextLineFragmentsAndLeading;
        // Without truncation every line is laid out and the bounds cut what does not fit; with it,
        // only the lines that fit are kept and the last one shows the ellipsis.
        double height = 0;
        if (truncation_ != Truncation::None) {
            height = b.height();
            if (wrapped_) options |= gfx::TextTruncatesLastVisibleLine;
        }
        const gfx::TextLayout layout(drawnString(), gfx::Size{b.width(), height}, options);
        layout.draw(target, b, gfx::TextOrientation::YDown);
    });
    ctx.restore();
}

}  // namespace ui
