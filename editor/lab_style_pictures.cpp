// The drawn pictures of the style option strip.
#include "editor/lab_style_pictures.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/base/bundle.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/path.h"
#include "platform/ui/layer.h"

namespace vl::lab_style {

namespace {

// Draws the variant diagrams as layer trees and turns them into images. A drawing function makes a
// Picture, whose root layer is the rounded, clipping frame, adds shapes from back to front, and
// ends in render. The thumb flag picks a smaller set of measures, while scale goes to the renderer
// alone. Calls share nothing but constants, so they can come in any order. Coordinates start at
// the top left with y growing downwards.
const gfx::Color kWhite = gfx::Color::displayP3(1, 1, 1, 1);

gfx::Color grey(double v) { return gfx::Color::displayP3(v, v, v, 1); }

// A picture in progress: the frame layer and its size.
struct Picture {
    ui::LayerPtr root;
    // b is the frame's border width; vertical and horizontal draw with it, so dividers are as
    // thick as the frame.
    double W = 0, H = 0, b = 0;

    // Clipping to the rounded bounds lets a drawing run past the edge, as arrangedImage and the
    // phone in partBlurImageWithType do. A border of 0 leaves the picture without a frame line.
    Picture(double w, double h, double corner, double border) : W(w), H(h), b(border) {
        root = ui::Layer::make();
        root->setBounds({0, 0, w, h});
        root->setMasksToBounds(true);
        root->setCornerRadius(corner);
        root->setBorderWidth(border);
        root->setBorderColor(kWhite);
    }
    // The shape's frame covers the whole picture, so paths use picture coordinates. The stroke is
    // cleared so that the shape does not grow beyond its path.
    void fill(const gfx::Path& path, const gfx::Color& color = kWhite) {
        auto s = ui::ShapeLayer::make();
        s->setFrame({0, 0, W, H});
        s->setPath(path);
        s->setFillColor(color);
        s->setStrokeColor(std::nullopt);
        root->addSublayer(s);
    }
    void fillRect(const gfx::Rect& r, double corner = 0, const gfx::Color& color = kWhite) {
        fill(corner > 0 ? gfx::Path::roundedRect(r, corner) : gfx::Path::rect(r), color);
    }
    // The stroke lies half on each side of the path: a 3-point line at x = 33 covers 31.5 to 34.5.
    // The fill is cleared because an open path has no area to show.
    void line(gfx::Point a, gfx::Point c, double width) {
        gfx::Path p;
        p.moveTo(a);
        p.lineTo(c);
        auto s = ui::ShapeLayer::make();
        s->setFrame({0, 0, W, H});
        s->setPath(p);
        s->setFillColor(std::nullopt);
        s->setStrokeColor(kWhite);
        s->setLineWidth(width);
        root->addSublayer(s);
    }
    void vertical(double x, double y0, double y1) { line({x, y0}, {x, y1}, b); }
    void horizontal(double y, double x0, double x1) { line({x0, y}, {x1, y}, b); }
    // Returns null when the renderer cannot start, and the drawing functions pass that on, so
    // callers must allow for a missing picture.
    gfx::ImagePtr render(double scale) const {
        auto renderer = gfx::ImageRenderer::begin({W, H}, false, scale);
        if (!renderer) return nullptr;
        root->renderInContext(renderer->context());
        return renderer->image();
    }
};

}  // namespace

// The position picks the white half: 0 lower, 1 right, 2 left, and any other value upper.
gfx::ImagePtr halfImageWithPosition(long position, bool thumb, double scale) {
    Picture p(thumb ? 22 : 66, thumb ? 20 : 60, thumb ? 5 : 15, thumb ? 1.5 : 3);
    const double W = p.W, H = p.H;
    switch (position) {
    case 0: p.fillRect({0, H / 2, W, H / 2}); break;
    case 1: p.fillRect({W / 2, 0, W / 2, H}); break;
    case 2: p.fillRect({0, 0, W / 2, H}); break;
    default: p.fillRect({0, 0, W, H / 2}); break;
    }
    return p.render(scale);
}

// Positions 0 and 1 are a white sheet with three grey squares and return early. The others put a
// white shape over the grey background and then share the centre rectangle at the end, so a break
// there means more drawing follows.
gfx::ImagePtr colorPaletteImageWithPosition(long position, bool thumb, double scale) {
    Picture p(thumb ? 22 : 66, thumb ? 20 : 60, thumb ? 5 : 0, 0);
    const double W = p.W, H = p.H;
    p.root->setBackgroundColor(gfx::Color::displayP3(0.659, 0.682, 0.690, 1));
    // Squares are a quarter of the height and their centres lie q apart, so they touch. In the
    // large picture q is 15 and position 0 has centres at x = 18, 33 and 48, all at y = 45.
    const double q = H / 4;
    auto square = [&](double cx, double cy, double g) { p.fillRect({cx - q / 2, cy - q / 2, q, q}, 0, grey(g)); };
    switch (position) {
    case 0:
        p.fillRect({0, 0, W, H});
        square(W / 2 - q, 3 * H / 4, 0.6);
        square(W / 2, 3 * H / 4, 0.4);
        square(W / 2 + q, 3 * H / 4, 0.251);
        return p.render(scale);
    case 1:
        p.fillRect({0, 0, W, H});
        square(W - q, H / 2 - q, 0.6);
        square(W - q, H / 2, 0.4);
        square(W - q, H / 2 + q, 0.251);
        return p.render(scale);
    case 2: p.fillRect({0, 0, W / 2, H}); break;
    case 3: p.fillRect({0, 0, W, H / 2}); break;
    case 4: {
        gfx::Path t;
        t.moveTo({0, 0});
        t.lineTo({0, H});
        t.lineTo({W, H});
        t.close();
        p.fill(t);
        break;
    }
    case 5: {
        gfx::Path t;
        t.moveTo({0, 0});
        t.lineTo({W, 0});
        t.lineTo({0, H});
        t.close();
        p.fill(t);
        break;
    }
    case 6: p.fillRect({0, 0, W, H}); break;
    default: {
        auto g = ui::GradientLayer::make();
        g->setType(ui::GradientLayer::Type::Radial);
        // A square of side W is taller than the picture, so it moves up by half the excess: 66
        // against 60 gives 3, 22 against 20 gives 1. That puts the gradient's centre on the
        // picture's.
        g->setFrame({0, -(thumb ? 1.0 : 3.0), W, W});
        g->setColors({kWhite, grey(0.753)});
        // White holds for the first half of the radius and fades to grey over the second.
        g->setLocations({0.5, 1});
        g->setStartPoint({0.5, 0.5});
        g->setEndPoint({1, 1});
        p.root->addSublayer(g);
        break;
    }
    }
    // Variants 2 to 7: the centre rectangle with its dark border.
    auto centre = ui::Layer::make();
    // Added last so that it covers the shape beneath; in the large picture it is 33 x 30 at (16.5,
    // 15).
    centre->setFrame({W / 4, H / 4, W / 2, H / 2});
    centre->setBackgroundColor(kWhite);
    centre->setBorderWidth(thumb ? 2 : 5);
    centre->setBorderColor(grey(0.251));
    p.root->addSublayer(centre);
    return p.render(scale);
}

// Two cards side by side, each moved by d in opposite directions. In the large picture style 0 has
// centres at y = 25.5 and 34.5, style 2 swaps them, and any other style leaves both at 30. The gap
// counts on each side of the middle, so the cards stand 6 apart.
gfx::ImagePtr phoneTwoImageWithStyle(long style, bool thumb, double scale) {
    Picture p(thumb ? 24 : 72, thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 2);
    const double W = p.W, H = p.H, w = 0.3 * W, h = 0.55 * H, gap = thumb ? 1 : 3, d = thumb ? 1.5 : 4.5;
    const double corner = thumb ? 2.5 : 5;
    double left = H / 2, right = H / 2;
    if (style == 0) left -= d, right += d;
    if (style == 2) left += d, right -= d;
    p.fillRect({W / 2 - gap - w, left - h / 2, w, h}, corner);
    p.fillRect({W / 2 + gap, right - h / 2, w, h}, corner);
    return p.render(scale);
}

gfx::ImagePtr phoneThreeImageWithStyle(long style, bool thumb, double scale) {
    Picture p(thumb ? 30 : 90, thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 3);
    const double W = p.W, H = p.H, w = 0.22 * W, h = 0.55 * H, gap = thumb ? 1 : 3, corner = thumb ? 2.5 : 5;
    // Card centres as fractions of the height, a smaller one being higher up. Style 0 steps down
    // to the right: 24, 30 and 36 in the large picture.
    static const double kHeights[5][3] = {{0.4, 0.5, 0.6}, {0.5, 0.5, 0.5}, {0.6, 0.5, 0.4}, {0.6, 0.4, 0.6}, {0.4, 0.6, 0.4}};
    // This value indexes the table, so a style outside 0 to 4 becomes 1, the level row.
    const long s = style < 0 || style > 4 ? 1 : style;
    const double xs[3] = {W / 2 - gap - w, W / 2, W / 2 + gap + w};
    for (int i = 0; i < 3; ++i) p.fillRect({xs[i] - w / 2, kHeights[s][i] * H - h / 2, w, h}, corner);
    return p.render(scale);
}

// One divider crosses the whole picture and a second splits one side of it. The side left whole is
// the left in style 0, the top in 1, the right in 2 and the bottom otherwise.
gfx::ImagePtr threeCollageImage(long style, bool thumb) {
    Picture p(thumb ? 22 : 66, thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 3);
    const double W = p.W, H = p.H;
    switch (style) {
    case 0: p.vertical(W / 2, 0, H); p.horizontal(H / 2, W / 2, W); break;
    case 1: p.horizontal(H / 2, 0, W); p.vertical(W / 2, H / 2, H); break;
    case 2: p.vertical(W / 2, 0, H); p.horizontal(H / 2, 0, W / 2); break;
    default: p.horizontal(H / 2, 0, W); p.vertical(W / 2, 0, H / 2); break;
    }
    // There is no scale parameter here, so the scale is fixed at 2, whatever the screen's is.
    return p.render(2);
}

gfx::ImagePtr heroImageWithStyle(long style, bool thumb, double scale) {
    Picture p(thumb ? 20 : 60, thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 3);
    // The picture is square, so T serves as a third of both width and height. D is the slant: with
    // T = 20 it is 4, and style 2's first line runs from x = 24 at the top to 16 at the bottom.
    // Using the same D for both dividers keeps them parallel.
    const double W = p.W, H = p.H, T = W / 3, D = 0.2 * T, b = p.b;
    switch (style) {
    case 0: p.vertical(T, 0, H); p.vertical(2 * T, 0, H); break;
    case 1: p.horizontal(T, 0, W); p.horizontal(2 * T, 0, W); break;
    case 2: p.line({T + D, 0}, {T - D, H}, b); p.line({2 * T + D, 0}, {2 * T - D, H}, b); break;
    case 3: p.line({T - D, 0}, {T + D, H}, b); p.line({2 * T - D, 0}, {2 * T + D, H}, b); break;
    case 4: p.line({0, T + D}, {W, T - D}, b); p.line({0, 2 * T + D}, {W, 2 * T - D}, b); break;
    default: p.line({0, T - D}, {W, T + D}, b); p.line({0, 2 * T - D}, {W, 2 * T + D}, b); break;
    }
    return p.render(scale);
}

// Five cells in three columns: the 0.4-wide column stays whole and the two 0.3-wide ones are
// halved. The whole column is the left in style 0, the middle in 1 and the right otherwise.
gfx::ImagePtr widgetFiveImageWithStyle(long style, bool thumb, double scale) {
    Picture p(thumb ? 24 : 72, thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 3);
    const double W = p.W, H = p.H;
    switch (style) {
    case 0: p.vertical(0.4 * W, 0, H); p.vertical(0.7 * W, 0, H); p.horizontal(H / 2, 0.4 * W, W); break;
    case 1:
        p.vertical(0.3 * W, 0, H);
        p.vertical(0.7 * W, 0, H);
        p.horizontal(H / 2, 0, 0.3 * W);
        p.horizontal(H / 2, 0.7 * W, W);
        break;
    default: p.vertical(0.3 * W, 0, H); p.vertical(0.6 * W, 0, H); p.horizontal(H / 2, 0, 0.6 * W); break;
    }
    return p.render(scale);
}

gfx::ImagePtr widgetImageWithLayout(long n, bool thumb, double scale) {
    // Layouts from 8 up use the wide frame, 126 x 60 in the strip but 24 x 20 in the menu, so the
    // two sizes differ in shape. LabStyleOptions::cellRatio depends on the 126 x 60 shape.
    const bool wide = n >= 8;
    Picture p(thumb ? (wide ? 24 : 20) : (wide ? 126 : 60), thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 3);
    const double W = p.W, H = p.H, b = p.b;
    switch (n) {
    // The slant passes through the middle: at W = 60 it runs from x = 37.5 to 22.5.
    case 2: p.line({5 * W / 8, 0}, {3 * W / 8, H}, b); break;
    case 3: p.line({0, 3 * H / 8}, {W, 5 * H / 8}, b); break;
    case 4:
    case 11: p.horizontal(H / 2, 0, W); p.vertical(W / 2, 0, H); break;
    case 5: p.horizontal(H / 2, 0, W); p.vertical(0.6 * W, 0, H / 2); p.vertical(0.4 * W, H / 2, H); break;
    case 6: p.horizontal(H / 2, 0, W); p.vertical(0.4 * W, 0, H / 2); p.vertical(0.6 * W, H / 2, H); break;
    case 7:
        p.horizontal(H / 3, 0, W);
        p.horizontal(2 * H / 3, 0, W);
        p.vertical(W / 3, 0, H);
        p.vertical(2 * W / 3, 0, H);
        break;
    case 9: p.vertical(W / 2, 0, H); break;
    case 10: p.vertical(W / 3, 0, H); p.vertical(2 * W / 3, 0, H); break;
    case 12:
        p.horizontal(H / 2, 0, W);
        p.vertical(W / 4, 0, H);
        p.vertical(W / 2, 0, H);
        p.vertical(3 * W / 4, 0, H);
        break;
    default: break;   // 1 and 8: the frame alone
    }
    return p.render(scale);
}

gfx::ImagePtr lineupImage(long style, bool thumb, double scale) {
    Picture p(thumb ? 20 : 60, thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 2);
    const double t = thumb ? 4 : 13, r = thumb ? 2 : 4;
    const double longL = thumb ? 12 : 40, shortL = thumb ? 8 : 26.7, mediumL = thumb ? 10 : 33.3;
    // Bar starts are one thickness plus a gap apart: 13 + 4 in the large picture, 4 + 1 in the
    // small. The row is centred, running from 6.5 to 53.5 of 60.
    const double pos[3] = {thumb ? 3.0 : 6.5, thumb ? 8.0 : 23.5, thumb ? 13.0 : 40.5};
    const double base = thumb ? 17.5 : 54, top = thumb ? 1 : 4, start = thumb ? 2.5 : 6, end = thumb ? 17.5 : 54;
    const long s = style < 0 || style > 11 ? 0 : style;
    // Neighbouring styles share one row of lengths, and the pattern repeats after six. Style 9
    // gives 9 % 6 = 3 and pair 1: long, short, long, lying down and lined up on the right.
    const long pair = (s % 6) / 2;
    const double lengths[3][3] = {{shortL, longL, shortL}, {longL, shortL, longL}, {shortL, longL, mediumL}};
    const bool even = s % 2 == 0;
    for (int i = 0; i < 3; ++i) {
        const double L = lengths[pair][i];
        gfx::Rect bar;
        unsigned corners;
        // Styles 0 to 5 stand upright, 6 to 11 lie down. Even styles line up at the bottom or
        // left, odd ones at the top or right, and the rounded corners go on the free end.
        if (s <= 5) {
            bar = even ? gfx::Rect{pos[i], base - L, t, L} : gfx::Rect{pos[i], top, t, L};
            corners = even ? (gfx::CornerTopLeft | gfx::CornerTopRight) : (gfx::CornerBottomLeft | gfx::CornerBottomRight);
        } else {
            bar = even ? gfx::Rect{start, pos[i], L, t} : gfx::Rect{end - L, pos[i], L, t};
            corners = even ? (gfx::CornerTopRight | gfx::CornerBottomRight) : (gfx::CornerTopLeft | gfx::CornerBottomLeft);
        }
        p.fill(gfx::Path::roundedRect(bar, corners, {r, r}));
    }
    return p.render(scale);
}

// Style 0 halves the picture across, 1 down the middle, and 2 does both for four cells; any other
// style leaves the bare frame.
gfx::ImagePtr lifeFourImageWithStyle(long style, bool thumb, double scale) {
    Picture p(thumb ? 20 : 60, thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 3);
    const double W = p.W, H = p.H;
    if (style == 0 || style == 2) p.horizontal(H / 2, 0, W);
    if (style == 1 || style == 2) p.vertical(W / 2, 0, H);
    return p.render(scale);
}

// Splits one half of the picture across and then one of its quarters down the middle, which makes
// four cells. Style 0 ends in the lower right quarter, 1 in the lower left, 2 in the upper right,
// and the rest in the upper left.
gfx::ImagePtr fourgunImageWithStyle(long style, bool thumb, double scale) {
    Picture p(thumb ? 24 : 72, thumb ? 20 : 60, thumb ? 5 : 10, thumb ? 1.5 : 3);
    const double W = p.W, H = p.H;
    p.vertical(W / 2, 0, H);
    const bool right = style == 0 || style == 2, lower = style == 0 || style == 1;
    if (right) p.horizontal(H / 2, W / 2, W);
    else p.horizontal(H / 2, 0, W / 2);
    const double x = right ? 0.75 * W : 0.25 * W;
    if (lower) p.vertical(x, H / 2, H);
    else p.vertical(x, 0, H / 2);
    return p.render(scale);
}

gfx::ImagePtr partBlurImageWithType(long type, double scale) {
    Picture p(66, 60, 12, 1.5);
    // Places a hollow square by its centre; bounds carry the size and position the middle.
    auto ring = [&](gfx::Point c, double side, double corner, double border, double alpha) {
        auto l = ui::Layer::make();
        l->setBounds({0, 0, side, side});
        l->setPosition(c);
        l->setCornerRadius(corner);
        l->setBorderWidth(border);
        l->setBorderColor(gfx::Color::displayP3(1, 1, 1, alpha));
        p.root->addSublayer(l);
        return l;
    };
    switch (type) {
    case 0: {
        auto phone = ui::Layer::make();
        phone->setBounds({0, 0, 45, 88.5});
        // The layer reaches from y = 23.75 to 112.25, so the 60-point frame cuts it and the upper
        // part shows. Without the image file the layer stays empty.
        phone->setPosition({33, 68});
        if (auto path = base::Bundle::main().pathForResource("thumb-iPhone 15 Pro Black", "png"))
            phone->setContents(gfx::imageWithContentsOfFile(path->string()));
        p.root->addSublayer(phone);
        break;
    }
    case 1:
        ring({33, 30}, 36, 17, 2, 0.5);
        ring({33, 30}, 30, 15, 4, 1);
        break;
    case 2: {
        const gfx::Point centres[4] = {{19, 26}, {27, 34}, {38, 28}, {47, 33}};
        for (const auto& c : centres) p.fillRect({c.x - 4, c.y - 15, 8, 30}, 2);
        break;
    }
    case 3: {
        // Four 12 x 12 windows, each showing its corner of a 36 x 36 rounded square centred at (33, 30).
        const gfx::Point centres[4] = {{19.2, 18}, {46.8, 18}, {19.2, 42}, {46.8, 42}};
        for (const auto& c : centres) {
            auto window = ui::Layer::make();
            window->setFrame({c.x - 6, c.y - 6, 12, 12});
            window->setMasksToBounds(true);
            auto square = ui::Layer::make();
            // The square's origin (15, 12) is rewritten in window coordinates by taking off the
            // window's own origin. For the first window, at (13.2, 12), that gives (1.8, 0), so
            // its top left corner shows.
            square->setFrame({33 - 18 - (c.x - 6), 30 - 18 - (c.y - 6), 36, 36});
            square->setCornerRadius(6);
            square->setBorderWidth(3);
            square->setBorderColor(kWhite);
            window->addSublayer(square);
            p.root->addSublayer(window);
        }
        break;
    }
    default: {
        auto l = ui::Layer::make();
        l->setBounds({0, 0, 39.6, 36});
        l->setPosition({33, 30});
        l->setCornerRadius(6);
        l->setBorderWidth(2);
        l->setBorderColor(kWhite);
        p.root->addSublayer(l);
        break;
    }
    }
    return p.render(scale);
}

// Type 0 is a vertical line, anything else a horizontal one. There is one size, used for strip and
// menu alike.
gfx::ImagePtr layoutImageWithType(long type, double scale) {
    Picture p(20, 20, 5, 1.5);
    if (type == 0) p.line({9.5, 0}, {9.5, 20}, 1.5);
    else p.line({0, 9.5}, {20, 9.5}, 1.5);
    return p.render(scale);
}

gfx::ImagePtr arrangedImage(long bricks, double scale) {
    Picture p(22, 20, 5, 1);
    const double w = 7.25, h = 3.67, step = 8.75;
    const double ys[3] = {3, 8.17, 13.33};
    const int counts0[3] = {2, 3, 2}, counts1[3] = {3, 2, 3};
    // Rows of two bars run from 3 to 19, leaving 3 points on both sides of the 22. Rows of three
    // start at -1.375 and end at 23.375, so the frame cuts both outer bars equally.
    const double starts0[3] = {3, -1.375, 3}, starts1[3] = {-1.375, 3, -1.375};
    for (int row = 0; row < 3; ++row) {
        const int n = bricks == 0 ? counts0[row] : counts1[row];
        const double x0 = bricks == 0 ? starts0[row] : starts1[row];
        for (int i = 0; i < n; ++i) p.fillRect({x0 + i * step, ys[row], w, h});
    }
    return p.render(scale);
}

gfx::ImagePtr themeImageWithDark(bool dark, double scale) {
    Picture p(22, 20, 5, 0);
    // Marks and background swap the same two colours, which keeps the marks visible in both
    // themes.
    p.root->setBackgroundColor(dark ? grey(0.251) : kWhite);
    const gfx::Color mark = dark ? kWhite : grey(0.251);
    p.fillRect({3, 2.5, 16, 8}, 2, mark);
    p.fillRect({6, 12, 10, 2}, 1, mark);
    p.fillRect({4, 15.5, 14, 2}, 1, mark);
    return p.render(scale);
}

}  // namespace vl::lab_style
