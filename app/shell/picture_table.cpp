#include "app/shell/picture_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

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

// --- Mask shapes: white fills on a transparent square, drawn in unit coordinates --------------------

using gfx::Path;
using gfx::Point;

constexpr double kPi = 3.14159265358979323846;

// A closed polygon of `corners` points on a circle, the first one at `startAngle` (radians, 0 to the
// right, turning clockwise on screen).
Path regularPolygon(Point centre, double radius, int corners, double startAngle) {
    Path p;
    for (int i = 0; i < corners; ++i) {
        const double a = startAngle + 2 * kPi * i / corners;
        const Point q{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
        if (i == 0) p.moveTo(q);
        else p.lineTo(q);
    }
    p.close();
    return p;
}

Path star(Point centre, double outer, double inner, int points) {
    Path p;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = -kPi / 2 + kPi * i / points;
        const double r = i % 2 ? inner : outer;
        const Point q{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
        if (i == 0) p.moveTo(q);
        else p.lineTo(q);
    }
    p.close();
    return p;
}

// The classic heart curve, sampled finely, fitted into (0.04 .. 0.96) across.
Path heart() {
    Path p;
    const int steps = 240;
    for (int i = 0; i < steps; ++i) {
        const double t = 2 * kPi * i / steps;
        const double x = 16 * std::pow(std::sin(t), 3);
        const double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        const Point q{0.5 + x / 16 * 0.46, 0.46 - y / 17 * 0.46};
        if (i == 0) p.moveTo(q);
        else p.lineTo(q);
    }
    p.close();
    return p;
}

// A plain fruit: a round body with a dip at the top and a softer one at the bottom, a stem and a leaf.
std::vector<Path> fruit() {
    Path p;
    p.moveTo({0.5, 0.30});
    p.cubicTo({0.40, 0.22}, {0.10, 0.20}, {0.08, 0.50});
    p.cubicTo({0.07, 0.74}, {0.24, 0.96}, {0.38, 0.96});
    p.cubicTo({0.44, 0.96}, {0.46, 0.93}, {0.5, 0.93});
    p.cubicTo({0.54, 0.93}, {0.56, 0.96}, {0.62, 0.96});
    p.cubicTo({0.76, 0.96}, {0.93, 0.74}, {0.92, 0.50});
    p.cubicTo({0.90, 0.20}, {0.60, 0.22}, {0.5, 0.30});
    p.close();
    const Path stem = Path::roundedRect({-0.025, -0.11, 0.05, 0.15}, 0.025)
                          .transformed(gfx::AffineTransform::rotation(0.25).concat(gfx::AffineTransform::translation(0.5, 0.28)));
    Path leaf;
    leaf.moveTo({0.55, 0.20});
    leaf.quadTo({0.60, 0.04}, {0.78, 0.05});
    leaf.quadTo({0.73, 0.21}, {0.55, 0.20});
    leaf.close();
    return {p, stem, leaf};
}

Path circle(Point c, double r) { return Path::ellipse({c.x - r, c.y - r, 2 * r, 2 * r}); }

// A shape as parts painted one over the other (so that overlaps never cancel, whichever way each
// part runs), less the cuts, which are cleared afterwards.
struct MaskShape {
    MaskShape(std::vector<Path> parts, std::vector<Path> cuts = {}) : parts(std::move(parts)), cuts(std::move(cuts)) {}
    std::vector<Path> parts;
    std::vector<Path> cuts;
};

MaskShape labMask(int number) {
    const Point c{0.5, 0.5};
    switch (number) {
    case 1: return {{circle(c, 0.46)}};
    case 2: return {{Path::roundedRect({0.06, 0.06, 0.88, 0.88}, 0.18)}};
    case 3: return {{regularPolygon({0.5, 0.58}, 0.46, 3, -kPi / 2)}};
    case 4: return {{regularPolygon(c, 0.47, 4, -kPi / 2)}};
    case 5: return {{regularPolygon({0.5, 0.53}, 0.47, 5, -kPi / 2)}};
    case 6: return {{regularPolygon(c, 0.47, 8, kPi / 8)}};
    case 7: {   // a plus with rounded arms
        return {{Path::roundedRect({0.34, 0.05, 0.32, 0.90}, 0.08), Path::roundedRect({0.05, 0.34, 0.90, 0.32}, 0.08)}};
    }
    case 8:     // a crescent: a disc with a disc cut from its right side
        return {{circle(c, 0.45)}, {circle({0.68, 0.42}, 0.36)}};
    case 9: {   // a cloud
        return {{Path::roundedRect({0.06, 0.50, 0.88, 0.30}, 0.15), circle({0.32, 0.52}, 0.18), circle({0.56, 0.42}, 0.24),
                 circle({0.76, 0.56}, 0.16)}};
    }
    case 10: {  // a flower of six petals round a disc
        MaskShape shape{{circle(c, 0.16)}};
        for (int i = 0; i < 6; ++i) {
            const Path petal = Path::ellipse({-0.13, -0.46, 0.26, 0.34});
            shape.parts.push_back(
                petal.transformed(gfx::AffineTransform::rotation(i * kPi / 3).concat(gfx::AffineTransform::translation(0.5, 0.5))));
        }
        return shape;
    }
    case 11: {  // a speech bubble with its tail at the lower left
        Path tail;
        tail.moveTo({0.22, 0.70});
        tail.lineTo({0.16, 0.94});
        tail.lineTo({0.42, 0.72});
        tail.close();
        return {{Path::roundedRect({0.05, 0.08, 0.90, 0.66}, 0.16), tail}};
    }
    case 12: {  // a drop
        Path p;
        p.moveTo({0.5, 0.04});
        p.cubicTo({0.62, 0.24}, {0.84, 0.44}, {0.84, 0.62});
        p.cubicTo({0.84, 0.82}, {0.68, 0.96}, {0.5, 0.96});
        p.cubicTo({0.32, 0.96}, {0.16, 0.82}, {0.16, 0.62});
        p.cubicTo({0.16, 0.44}, {0.38, 0.24}, {0.5, 0.04});
        p.close();
        return {{p}};
    }
    case 13: {  // an arched window
        Path p;
        p.moveTo({0.14, 0.96});
        p.lineTo({0.14, 0.40});
        p.addArc({0.5, 0.40}, 0.36, kPi, 2 * kPi, true);
        p.lineTo({0.86, 0.96});
        p.close();
        return {{p}};
    }
    case 14: {  // a scalloped badge
        MaskShape shape{{circle(c, 0.40)}};
        for (int i = 0; i < 16; ++i) {
            const double a = 2 * kPi * i / 16;
            shape.parts.push_back(circle({0.5 + 0.39 * std::cos(a), 0.5 + 0.39 * std::sin(a)}, 0.08));
        }
        return shape;
    }
    case 15: {  // a four-leaf clover
        MaskShape shape{{circle(c, 0.12)}};
        for (Point q : {Point{0.5, 0.27}, Point{0.73, 0.5}, Point{0.5, 0.73}, Point{0.27, 0.5}}) shape.parts.push_back(circle(q, 0.22));
        return shape;
    }
    default:    // 16: a ring
        return {{circle(c, 0.46)}, {circle(c, 0.22)}};
    }
}

Draw fillUnitShape(std::function<MaskShape()> make) {
    return [make = std::move(make)](gfx::BitmapContext& ctx, gfx::Size size) {
        const MaskShape shape = make();
        ctx.setFillColor(gfx::Color::whiteColor());
        const auto toSize = gfx::AffineTransform::scale(size.width, size.height);
        for (const Path& part : shape.parts) ctx.fillPath(part.transformed(toSize));
        ctx.setBlendMode(gfx::BlendMode::Clear);
        for (const Path& cut : shape.cuts) ctx.fillPath(cut.transformed(toSize));
        ctx.setBlendMode(gfx::BlendMode::Normal);
    };
}

// The double mask template's pairs, style 1 to 3: each pair shares one width-to-height ratio
// (3:4 for the staggered pair, 1:2 for the two pairs that meet in the middle).
MaskShape doubleMask(bool left, int style) {
    switch (style) {
    case 1:
        if (left) return {{Path::roundedRect({0.08, 0.06, 0.84, 0.88}, 0.12)}};
        return {{Path::ellipse({0.06, 0.04, 0.88, 0.92})}};
    case 2:
        // Rounded on the outer side, straight where the two meet.
        if (left) return {{Path::roundedRect({0.08, 0.08, 1.5, 0.84}, 0.3)}};
        return {{Path::roundedRect({-0.58, 0.08, 1.5, 0.84}, 0.3)}};
    default:
        // Two halves of one disc.
        if (left) return {{Path::ellipse({0, 0, 2, 1})}};
        return {{Path::ellipse({-1, 0, 2, 1})}};
    }
}

gfx::Size doubleMaskSize(int style) { return style == 1 ? gfx::Size{300, 400} : gfx::Size{200, 400}; }

// The style strip's picture of a pair: both masks where the template puts them in a square body.
Draw doubleMaskThumb(int style) {
    return [style](gfx::BitmapContext& ctx, gfx::Size size) {
        const double b = std::min(size.width, size.height);
        const double heightRatio = style == 1 ? 0.7 : style == 2 ? 0.8 : 1.0;
        const gfx::Size mask = doubleMaskSize(style);
        const double c = b * heightRatio * 0.9, w = c * mask.width / mask.height;
        gfx::Point lc{b / 2 - w / 2, b / 2}, rc{b / 2 + w / 2, b / 2};
        if (style == 1) {
            lc = {0.14 * b + w / 2, 0.4 * b};
            rc = {b - w / 2 - 0.14 * b, 0.6 * b};
        }
        ctx.setFillColor(gfx::Color::whiteColor());
        for (bool left : {true, false}) {
            const gfx::Point centre = left ? lc : rc;
            const auto place = gfx::AffineTransform::scale(w, c).concat(
                gfx::AffineTransform::translation(centre.x - w / 2, centre.y - c / 2));
            ctx.save();
            ctx.clipToRect({centre.x - w / 2, centre.y - c / 2, w, c});
            for (const Path& part : doubleMask(left, style).parts) ctx.fillPath(part.transformed(place));
            ctx.restore();
        }
    };
}

// The mask strip's first entry, no mask: a ring with a slash.
void drawNoMask(gfx::BitmapContext& ctx, gfx::Size size) {
    const double side = std::min(size.width, size.height);
    ctx.setStrokeColor(gfx::Color::whiteColor());
    ctx.setLineWidth(side * 0.07);
    ctx.setLineCap(gfx::LineCap::Round);
    const double inset = side * 0.12;
    ctx.strokeEllipse({inset, inset, side - 2 * inset, side - 2 * inset});
    const double d = (side / 2 - inset) * std::sqrt(0.5);
    ctx.strokeLine({side / 2 + d, side / 2 - d}, {side / 2 - d, side / 2 + d});
}

// The transparent choice of the colour strips: a checkerboard of 8 pt squares, white on clear
// (the corners clear), so that whatever lies behind the swatch shows through every other square.
void transparencyCheckerboard(gfx::BitmapContext& ctx, gfx::Size size) {
    const double cell = size.width / 5;
    ctx.setFillColor(gfx::Color::whiteColor());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if ((x + y) % 2 == 1) ctx.fillRect({x * cell, y * cell, cell, cell});
}

// The stitch's fences. The tabs are white, for the canvas to tint: a pull tab on the content's
// start (rounded away from the edge it sits on), one on its end, and a capsule on each seam. The
// arrows are shown as they are: white chevrons of 2.5 pt with round caps, pointing the way the
// fence trims (both ways on a seam).
enum class FenceEdge { Start, End, Seam };

Draw fenceTab(FenceEdge edge, bool down) {
    return [edge, down](gfx::BitmapContext& ctx, gfx::Size size) {
        const gfx::Rect r{0, 0, size.width, size.height};
        const double radius = std::min(size.width, size.height) / 2;
        unsigned corners = gfx::CornerAll;
        if (edge == FenceEdge::Start)
            corners = down ? (gfx::CornerBottomLeft | gfx::CornerBottomRight) : (gfx::CornerTopRight | gfx::CornerBottomRight);
        else if (edge == FenceEdge::End)
            corners = down ? (gfx::CornerTopLeft | gfx::CornerTopRight) : (gfx::CornerTopLeft | gfx::CornerBottomLeft);
        ctx.setFillColor(gfx::Color::whiteColor());
        ctx.fillPath(edge == FenceEdge::Seam ? Path::roundedRect(r, radius)
                                             : Path::roundedRect(r, corners, {radius, radius}));
    };
}

// `toward`: +1 the chevron points along the axis (down or right), -1 against it, 0 both ways.
Draw fenceArrow(int toward, bool down) {
    return [toward, down](gfx::BitmapContext& ctx, gfx::Size size) {
        const double s = std::min(size.width, size.height);
        ctx.setStrokeColor(gfx::Color::whiteColor());
        ctx.setLineWidth(2.5);
        ctx.setLineCap(gfx::LineCap::Round);
        ctx.setLineJoin(gfx::LineJoin::Round);
        // A chevron drawn for the downward axis (x across, y along), turned for the rightward one.
        auto chevron = [&](double tipY, double dir) {
            Path p;
            const auto at = [&](double x, double y) { return down ? Point{x * s, y * s} : Point{y * s, x * s}; };
            p.moveTo(at(0.2, tipY - dir * 0.3));
            p.lineTo(at(0.5, tipY));
            p.lineTo(at(0.8, tipY - dir * 0.3));
            ctx.strokePath(p);
        };
        if (toward >= 0) chevron(toward == 0 ? 0.92 : 0.68, 1);
        if (toward <= 0) chevron(toward == 0 ? 0.08 : 0.32, -1);
    };
}

// The music card's player controls along its bottom, 420 x 120 pt: back, pause and forward,
// white on clear (the card recolours them).
void drawMusicBar(gfx::BitmapContext& ctx, gfx::Size size) {
    const double u = size.width / 420, cy = size.height / 2;
    ctx.setFillColor(gfx::Color::whiteColor());
    auto triangle = [&](double tipX, double baseX, double half) {
        Path p;
        p.moveTo({tipX, cy});
        p.lineTo({baseX, cy - half});
        p.lineTo({baseX, cy + half});
        p.close();
        ctx.fillPath(p);
    };
    // Back: two triangles pointing left; forward: two pointing right.
    const double h = 16 * u, w = 24 * u;
    for (int side : {-1, 1}) {
        const double centre = size.width / 2 + side * 120 * u;
        triangle(centre + side * w, centre, h);
        triangle(centre, centre - side * w, h);
    }
    // Pause: two rounded bars.
    const double barW = 12 * u, barH = 44 * u, gap = 14 * u;
    for (double x : {size.width / 2 - gap / 2 - barW, size.width / 2 + gap / 2})
        ctx.fillPath(Path::roundedRect({x, cy - barH / 2, barW, barH}, 3 * u));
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
        glyph("edit", 0xe3c9);             // edit: the editor's edit-text and edit-mask buttons
        glyph("album", 0xe413);            // photo_library
        glyph("empty", 0xe3f4);            // image (an empty slot)
        glyph("empty_sad", 0xe811);        // sentiment_dissatisfied
        glyph("sort", 0xe164);             // sort (the Grid editor's reorder button)

        // Text style, brief text and text mask panels.
        glyph("more", 0xe5d3);               // more_horiz
        glyph("singlecolor", 0xe3fa);        // lens
        glyph("multicolor", 0xe3e9);         // gradient
        glyph("gradient-horizon", 0xe5c8);   // arrow_forward
        glyph("gradient-vertical", 0xe5db);  // arrow_downward
        glyph("gradient-diagonal", 0xf1e4);  // south_east

        glyph("check_selected", 0xe86c);   // check_circle
        glyph("check_normal", 0xe836);     // radio_button_unchecked
        glyph("search", 0xe8b6);
        glyph("settings", 0xe8b8);

        // Thumbnail strips: the mask strip's shapes and the template masks with their thumbnails.
        drawn("textmask-0", {120, 120}, drawNoMask);
        drawn("shapemask-love", {300, 300}, fillUnitShape([] { return MaskShape{{heart()}}; }));
        drawn("shapemask-star", {300, 300}, fillUnitShape([] { return MaskShape{{star({0.5, 0.53}, 0.48, 0.19, 5)}}; }));
        drawn("shapemask-oval", {300, 300}, fillUnitShape([] { return MaskShape{{Path::ellipse({0.1, 0.02, 0.8, 0.96})}}; }));
        drawn("shapemask-hexagon", {300, 300},
              fillUnitShape([] { return MaskShape{{regularPolygon({0.5, 0.5}, 0.48, 6, -kPi / 2)}}; }));
        drawn("apple", {300, 300}, fillUnitShape([] { return MaskShape{fruit()}; }));
        for (int n = 1; n <= 16; ++n) {
            const std::string name = "lab-mask" + std::to_string(n) + ".png";
            drawn(name.c_str(), {300, 300}, fillUnitShape([n] { return labMask(n); }));
            drawn(("thumb-" + name).c_str(), {60, 60}, fillUnitShape([n] { return labMask(n); }));
        }

        for (int n = 1; n <= 3; ++n) {
            const std::string number = std::to_string(n);
            drawn(("left-mask-" + number).c_str(), doubleMaskSize(n), fillUnitShape([n] { return doubleMask(true, n); }));
            drawn(("right-mask-" + number).c_str(), doubleMaskSize(n), fillUnitShape([n] { return doubleMask(false, n); }));
            drawn(("thumb-double-" + number).c_str(), {60, 60}, doubleMaskThumb(n));
        }

        // The stitch: the pills of its empty canvas and its fences' tabs and arrows.
        glyph("exchange", 0xe8d5, 20);     // swap_vert
        for (bool down : {true, false}) {
            const double across = 80;
            auto size = [down, across](double along) { return down ? gfx::Size{across, along} : gfx::Size{along, across}; };
            drawn(down ? "fence-bg-down" : "fence-bg-right", size(20), fenceTab(FenceEdge::Start, down));
            drawn(down ? "fence-bg-up" : "fence-bg-left", size(20), fenceTab(FenceEdge::End, down));
            drawn(down ? "fence-bg-vertical" : "fence-bg-horizontal", size(32), fenceTab(FenceEdge::Seam, down));
            drawn(down ? "fence-down" : "fence-right", {20, 20}, fenceArrow(1, down));
            drawn(down ? "fence-up" : "fence-left", {20, 20}, fenceArrow(-1, down));
            drawn(down ? "fence-vertical" : "fence-horizontal", {20, 20}, fenceArrow(0, down));
        }

        // The shot-information template's value icons.
        glyph("aperture", 0xe3af, 48);     // camera
        glyph("exposure", 0xe43d, 48);     // shutter_speed
        glyph("lens", 0xe3fa, 48);         // lens
        glyph("iso", 0xe3f6, 48);          // iso
        // The music card's player controls.
        drawn("music-btm-bar", {420, 120}, drawMusicBar);

        // The photo picker's grids.
        glyph("live_badge", 0xe9c1, 30);   // motion_photos_on

        // Colour strips, the custom colour popup and the save sheets.
        glyph("folder", 0xe2c7);           // folder
        glyph("widget-small", 0xe3c6);     // crop_square
        glyph("widget-medium", 0xe3bc);    // crop_16_9
        glyph("widget-large", 0xe3c1);     // crop_din
        glyph("close-3", 0xe5cd);          // close
        glyph("done", 0xe876, 15);         // done (the wallpaper sheet's saved badge)
        glyph("close-2", 0xe5cd, 20);      // close (the popup's small delete mark)
        glyph("pan", 0xe89f, 18);          // open_with (the free collage's drag handle)
        glyph("more-3", 0xe5d3);           // more_horiz
        glyph("add", 0xe145);              // add
        glyph("portfolio", 0xe3b6);        // collections: the widget portfolio
        glyph("visible", 0xe8f4);          // visibility: a shown widget slot
        glyph("invisible", 0xe8f5);        // visibility_off: a hidden widget slot
        // The editor's text panel and the caption edit tool's handles.
        glyph("textdone", 0xe31a);         // keyboard_hide
        glyph("pan", 0xe89f, 18);          // open_with
        glyph("drag", 0xe56b, 20);         // zoom_out_map
        glyph("choose_done", 0xe5ca, 20);  // check
        drawn("clearcolor", {40, 40}, transparencyCheckerboard);

        // The template catalogue.
        glyph("config", 0xe429);           // tune
        glyph("camera", 0xe3b0);           // camera_alt
        glyph("video", 0xe04b);            // videocam: the video frames tile

        // The sequence camera's camera switch.
        glyph("cameratoggle", 0xe41e);     // switch_camera
        // The video frames screen's enlarged frame.
        glyph("save", 0xe161);             // save
        glyph("option", 0xe8b8);           // settings (the frame options)

        // Home screen, settings screen, web page and the bottom tool menu.
        glyph("next", 0xe5c8);             // arrow_forward
        glyph(">", 0xe5cc);                // chevron_right
        glyph("text", 0xe262);             // text_fields
        glyph("filter", 0xe3e3);           // filter_vintage
        glyph("canvas", 0xe40a);           // palette
        glyph("ratio", 0xe85b);            // aspect_ratio
        glyph("border", 0xe22f);           // border_outer
        glyph("sticker", 0xea22);          // emoji_emotions
        glyph("mask", 0xef4e);             // face_retouching_natural
        glyph("phone", 0xe32c);            // smartphone
        glyph("corner", 0xe920);           // rounded_corner
        glyph("space-3", 0xe256);          // space_bar
        glyph("blur", 0xe3a5);             // blur_on
        glyph("watermark", 0xe06b);        // branding_watermark
        glyph("padding", 0xe9c8);          // padding
        glyph("scale", 0xe56b);            // zoom_out_map
        glyph("frame", 0xe3de);            // filter_frames
        glyph("calendar-0", 0xe935);       // calendar_today
        glyph("calendar-1", 0xe8f3);       // view_week (the photo wallpaper's week strip)
        glyph("calendar-2", 0xebcc);       // calendar_month (its month grid)
        glyph("content-fill", 0xe5d0);     // fullscreen
        glyph("content-fit", 0xea10);      // fit_screen
        glyph("notch-0", 0xe25a);          // vertical_align_top
        glyph("notch-footer-0", 0xe258);   // vertical_align_bottom
        glyph("notch-1", 0xe232);          // border_top (the header shade on)
        glyph("notch-footer-1", 0xe229);   // border_bottom (the footer shade on)
        glyph("shadow", 0xe3e9);           // gradient
        glyph("projection", 0xe53b);       // layers

        // The editor's item sheet and tool panels.
        glyph("more-4", 0xe43e);             // add_photo_alternate (a picture list's picker entry)
        glyph("rotate", 0xe41a);             // rotate_right
        glyph("device-portrait", 0xe0d6);    // stay_current_portrait
        glyph("device-landscape", 0xe0d3);   // stay_current_landscape
        glyph("expan", 0xe8d4);              // swap_horiz
        glyph("expan-y", 0xe8d5);            // swap_vert
        glyph("paddinghorizontal", 0xe8d4);  // swap_horiz
        glyph("paddingvertical", 0xe8d5);    // swap_vert
        glyph("paddingleft", 0xe22e);        // border_left
        glyph("paddingright", 0xe230);       // border_right
        glyph("paddingtop", 0xe232);         // border_top
        glyph("paddingbottom", 0xe229);      // border_bottom

        // The batch watermark and batch border screens.
        glyph("next-2", 0xe5c8, 16);       // arrow_forward (the save button's small arrow)
        glyph("more-4", 0xe43e);           // add_photo_alternate (a background picture of one's own)
        glyph("paddingleft", 0xe22e, 20);    // border_left
        glyph("paddingright", 0xe230, 20);   // border_right
        glyph("paddingtop", 0xe232, 20);     // border_top
        glyph("paddingbottom", 0xe229, 20);  // border_bottom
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
