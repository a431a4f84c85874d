#include "app/shell/picture_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/base/text.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/path.h"
#include "platform/gfx/text_layout.h"

namespace vl {

namespace {

using Draw = std::function<void(gfx::BitmapContext&, gfx::Size)>;

struct Row {
    gfx::Size size;          // points
    char32_t glyph = 0;      // a Material Icons code point, or
    Draw draw;               // a drawing of our own (white on transparent)
};

// --- Drawings of our own -------------------------------------------------------------------------

// The input controls' strokes: 48 x 48 pt, white strokes of 5 pt with round caps.
Draw controlStroke(char which) {
    return [which](gfx::BitmapContext& ctx, gfx::Size size) {
        const double side = size.width;
        ctx.setStrokeColor(gfx::Color::whiteColor());
        ctx.setLineWidth(5);
        ctx.setLineCap(gfx::LineCap::Round);
        const double lo = 8, hi = side - 8, mid = side / 2;
        if (which == 'x') {
            ctx.strokeLine({lo + 2, lo + 2}, {hi - 2, hi - 2});
            ctx.strokeLine({hi - 2, lo + 2}, {lo + 2, hi - 2});
            return;
        }
        ctx.strokeLine({lo, mid}, {hi, mid});
        if (which == '+') ctx.strokeLine({mid, lo}, {mid, hi});
    };
}

std::map<std::string, Row>& table() {
    static std::map<std::string, Row> rows = [] {
        std::map<std::string, Row> t;
        auto glyph = [&t](const char* name, char32_t codePoint, double side = 24) {
            t[name] = Row{{side, side}, codePoint, {}};
        };
        auto drawn = [&t](const char* name, gfx::Size size, Draw draw) { t[name] = Row{size, 0, std::move(draw)}; };

        // Input controls.
        drawn("close", {48, 48}, controlStroke('x'));
        drawn("-", {48, 48}, controlStroke('-'));
        drawn("+", {48, 48}, controlStroke('+'));

        // Icons: Material Icons glyphs.
        glyph("check", 0xe5ca);            // check
        glyph("back", 0xe5c4);             // arrow_back
        glyph("delete", 0xe872);           // delete
        glyph("album", 0xe413);            // photo_library
        glyph("empty", 0xe3f4);            // image (an empty slot)
        glyph("empty_sad", 0xe811);        // sentiment_dissatisfied
        glyph("check_selected", 0xe86c);   // check_circle
        glyph("check_normal", 0xe836);     // radio_button_unchecked
        glyph("search", 0xe8b6);
        glyph("settings", 0xe8b8);

        // The recommend pop-up.
        glyph("close-3", 0xe5cd, 30);      // close
        return t;
    }();
    return rows;
}

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

const Row* findRow(const std::string& name) {
    std::lock_guard lock(tableMutex());
    auto& t = table();
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

gfx::ImagePtr drawGlyph(char32_t codePoint, gfx::Size size, double scale) {
    auto font = gfx::Font::named("Material Icons", size.height);
    if (!font) return nullptr;
    gfx::TextAttributes attributes;
    attributes.font = *font;
    attributes.foregroundColor = gfx::Color::whiteColor();
    const gfx::AttributedString text(base::text::utf8(codePoint), attributes);
    const gfx::Size glyphSize = gfx::textSize(text);
    return gfx::renderImage(size, false, scale, [&](gfx::BitmapContext& ctx) {
        gfx::drawText(text, gfx::Point{(size.width - glyphSize.width) / 2, (size.height - glyphSize.height) / 2}, ctx);
    });
}

}  // namespace

gfx::ImagePtr drawnPicture(const std::string& name, double scale) {
    const Row* row = findRow(name);
    if (!row) return nullptr;
    const double s = std::clamp(std::isfinite(scale) ? std::ceil(scale) : 1.0, 1.0, 3.0);
    if (row->glyph) return drawGlyph(row->glyph, row->size, s);
    return gfx::renderImage(row->size, false, s, [&](gfx::BitmapContext& ctx) { row->draw(ctx, row->size); });
}

bool isTablePicture(const std::string& name) { return findRow(name) != nullptr; }

std::vector<std::string> tablePictureNames() {
    std::lock_guard lock(tableMutex());
    std::vector<std::string> names;
    for (const auto& [name, row] : table()) names.push_back(name);
    return names;
}

void installPictureTable() {
    static std::once_flag once;
    std::call_once(once, [] { gfx::setNamedImageFallback(drawnPicture); });
}

gfx::ImagePtr pictureNamed(const std::string& name) {
    installPictureTable();
    return gfx::imageNamed(name);
}

gfx::ImagePtr pictureNamed(const std::string& name, double scale) {
    installPictureTable();
    return gfx::imageNamed(name, scale);
}

}  // namespace vl
