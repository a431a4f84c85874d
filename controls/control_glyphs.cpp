/*
 * Supplies pictures by name, taking the bundle's file first and otherwise one of three glyphs
 * stroked in code, and recolours a picture through its alpha.
 */
#include "controls/control_glyphs.h"

#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/named_image.h"

namespace vl {

namespace {

constexpr double kSide = 48;
constexpr double kStroke = 5;

gfx::ImagePtr drawGlyph(const std::string& name) {
    const bool cross = name == "close";
    const bool minus = name == "-";
    const bool plus = name == "+";
    if (!cross && !minus && !plus) return nullptr;
    return gfx::renderImage({kSide, kSide}, false, 3, [&](gfx::BitmapContext& ctx) {
        ctx.setStrokeColor(gfx::Color::whiteColor());
        ctx.setLineWidth(kStroke);
        ctx.setLineCap(gfx::LineCap::Round);
        // The bars run from 8 to 40 through the middle at 24; with a 5 pt stroke the round caps
        // reach 5.5 and 42.5, inside the 48 pt ground.
        const double lo = 8, hi = kSide - 8, mid = kSide / 2;
        if (cross) {
            ctx.strokeLine({lo + 2, lo + 2}, {hi - 2, hi - 2});
            ctx.strokeLine({hi - 2, lo + 2}, {lo + 2, hi - 2});
            return;
        }
        ctx.strokeLine({lo, mid}, {hi, mid});
        if (plus) ctx.strokeLine({mid, lo}, {mid, hi});
    });
}

}  // namespace

gfx::ImagePtr controlGlyphNamed(const std::string& name) {
    if (auto image = gfx::imageNamed(name)) return image;
    // All three are drawn together on the first call that misses the bundle, then shared by later
    // calls.
    static gfx::ImagePtr close = drawGlyph("close"), minus = drawGlyph("-"), plus = drawGlyph("+");
    if (name == "close") return close;
    if (name == "-") return minus;
    if (name == "+") return plus;
    return nullptr;
}

gfx::ImagePtr tintedGlyph(const gfx::ImagePtr& image, const gfx::Color& color) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    const gfx::Rect rect(0, 0, size.width, size.height);
    return gfx::renderImage(size, false, image->scale(), [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect(rect);
        // DestinationIn keeps the colour just where the picture has alpha, so the fill must come
        // first; half-transparent edges stay half transparent.
        ctx.setBlendMode(gfx::BlendMode::DestinationIn);
        ctx.setAlpha(1);
        ctx.drawImage(rect, image);
    });
}

}  // namespace vl
