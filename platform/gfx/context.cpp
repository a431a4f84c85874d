/*
 * Draws paths, pictures, gradients, shadows and nested layers into a bitmap with a Qt painter,
 * with its own pixel code for soft clips, shadows and some blend modes. A drawing call turns the
 * current graphics state into an Item, bounds plus a paint function, and Impl::draw() passes it to
 * paintDirect(), which limits it to the clip and the top surface. Coordinates go from user space
 * through the CTM to device space, then to top-down canvas pixels, then to a surface's own pixels.
 * Snapshots can share the bitmap, so ensureWritable() has to run before pixels change.
 */
#include "platform/gfx/context.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "platform/gfx/internal/pixel_internal.h"
#include "platform/gfx/internal/qt_bridge.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx {
namespace {

constexpr double kHuge = 1.0e8;   // device coordinates beyond this are clamped (keeps QRect in int range)

// Qt multiplies row vectors, so in a product of these transforms the left factor is applied first:
// `toQ(ctm) * deviceToCanvas()` runs the CTM before the flip. Products throughout the code rely on
// that order.
QTransform toQ(const AffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }

// A rectangle in canvas pixels, rounded outwards, clamped to +-kHuge; empty for NaN input.
QRect alignedRect(const QRectF& r) {
    const double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    if (std::isnan(l) || std::isnan(t) || std::isnan(rr) || std::isnan(b)) return QRect();
    const double x0 = std::clamp(std::floor(l), -kHuge, kHuge);
    const double y0 = std::clamp(std::floor(t), -kHuge, kHuge);
    const double x1 = std::clamp(std::ceil(rr), -kHuge, kHuge);
    const double y1 = std::clamp(std::ceil(b), -kHuge, kHuge);
    if (!(x1 > x0) || !(y1 > y0)) return QRect();
    // QRect's corner constructor takes the last pixel inside, not the edge after it, hence the -1.
    // For a span from 0.2 to 2.5, x0 is 0 and x1 is 3, giving the columns 0 to 2 and a width of 3.
    return QRect(QPoint(int(x0), int(y0)), QPoint(int(x1) - 1, int(y1) - 1));
}

QRectF clampRectF(const QRectF& r) {
    // QRectF::isValid() needs a width and height above zero, so a flat or inverted rectangle comes
    // back empty here. A stroked horizontal line gets through because pathItem() has already grown
    // its bounds by the pen.
    if (!r.isValid() || std::isnan(r.x()) || std::isnan(r.y()) || std::isnan(r.width()) || std::isnan(r.height()))
        return QRectF();
    const double x0 = std::clamp(r.left(), -kHuge, kHuge), y0 = std::clamp(r.top(), -kHuge, kHuge);
    const double x1 = std::clamp(r.right(), -kHuge, kHuge), y1 = std::clamp(r.bottom(), -kHuge, kHuge);
    if (!(x1 >= x0) || !(y1 >= y0)) return QRectF();
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

bool sameSpace(const ColorSpacePtr& a, const ColorSpacePtr& b) {
    // A null space on either side counts as a match, so callers may dereference both pointers once
    // this returns false. clipToMask() uses it too: it passes a null target to uprightImage() to
    // get the picture's pixels unconverted.
    if (!a || !b) return true;   // untagged pixels are taken as they are
    return a == b || a->isSame(*b);
}

// Converts premultiplied 32-bit pixels (0xAARRGGBB) between colour spaces, in place.
void convertQImage(QImage& img, const ColorSpace& from, const ColorSpace& to) {
    if (img.isNull()) return;
    const std::size_t w = std::size_t(img.width());
    // Rows that follow each other without padding go over as one run, which lets convertPixels()
    // split a large picture among threads. With padding, each row is converted alone so that the
    // bytes between rows are not treated as pixels.
    if (std::size_t(img.bytesPerLine()) == w * 4) {
        convertPixels(img.bits(), w * std::size_t(img.height()), PixelOrder::BGRA, true, from, to);
        return;
    }
    for (int y = 0; y < img.height(); ++y) convertPixels(img.scanLine(y), w, PixelOrder::BGRA, true, from, to);
}

// The picture upright (orientation applied), as an owned premultiplied image in `space`: one copy
// of the bitmap (turned as it is copied), which the QImage keeps alive. Opaque pixels carry alpha
// 255, so they are valid premultiplied pixels as they stand.
QImage uprightImage(const Image& image, const ColorSpacePtr& space) {
    const Bitmap& b = *image.bitmap();
    // The bitmap pointer lives on the heap because the QImage below only borrows the pixels: its
    // cleanup function deletes this pointer when the last QImage sharing the data goes. If the
    // copy failed, no QImage takes it over, so it is deleted here and a null image is returned.
    // The image passed in must have a bitmap.
    auto* owned = new BitmapPtr(pixel::uprightCopy(b, image.orientation()));
    if (!*owned) {
        delete owned;
        return QImage();
    }
    Bitmap& u = **owned;
    QImage out(u.data(), u.width(), u.height(), qsizetype(u.bytesPerRow()), QImage::Format_ARGB32_Premultiplied,
               [](void* p) { delete static_cast<BitmapPtr*>(p); }, owned);
    if (!sameSpace(b.colorSpace(), space)) convertQImage(out, *b.colorSpace(), *space);
    return out;
}

// True when the transform maps whole pixels onto whole pixels one to one (moves by whole pixels,
// quarter turns, flips), allowing for rounding noise; then `t` is replaced by the exact transform.
bool snapPixelExact(QTransform& t) {
    // Shears and projections are ruled out first. What remains has to have matrix entries of -1, 0
    // or 1 and a whole-pixel offset: a quarter turn (0, 1, -1, 0) passes, a scale of 2 does not.
    // The matrix tolerance is tighter than the offset's because its error grows with the pixel
    // position: 1e-9 over 10000 pixels adds up to 1e-5. On failure `t` keeps its value.
    if (t.type() > QTransform::TxRotate) return false;
    auto snap = [](double v, double tol, double* out) {
        const double r = std::round(v);
        if (std::abs(v - r) > tol) return false;
        *out = r;
        return true;
    };
    double m[4], dx, dy;
    const double in[4] = {t.m11(), t.m12(), t.m21(), t.m22()};
    for (int i = 0; i < 4; ++i)
        if (!snap(in[i], 1e-9, &m[i]) || std::abs(m[i]) > 1) return false;
    if (!snap(t.dx(), 1e-6, &dx) || !snap(t.dy(), 1e-6, &dy)) return false;
    // Exactly one diagonal of the matrix may be in use. Without this test a matrix such as (1, 0,
    // 0, 0), which flattens the picture to a line, would have passed the rounding above.
    const bool axes = (m[0] != 0 && m[3] != 0 && m[1] == 0 && m[2] == 0) ||
                      (m[0] == 0 && m[3] == 0 && m[1] != 0 && m[2] != 0);
    if (!axes) return false;
    t = QTransform(m[0], m[1], m[2], m[3], dx, dy);
    return true;
}

QPainter::CompositionMode qtMode(BlendMode m) {
    using C = QPainter::CompositionMode;
    switch (m) {
        case BlendMode::Normal: return C::CompositionMode_SourceOver;
        case BlendMode::Multiply: return C::CompositionMode_Multiply;
        case BlendMode::Screen: return C::CompositionMode_Screen;
        case BlendMode::Overlay: return C::CompositionMode_Overlay;
        case BlendMode::Darken: return C::CompositionMode_Darken;
        case BlendMode::Lighten: return C::CompositionMode_Lighten;
        case BlendMode::ColorDodge: return C::CompositionMode_ColorDodge;
        case BlendMode::ColorBurn: return C::CompositionMode_ColorBurn;
        case BlendMode::SoftLight: return C::CompositionMode_SoftLight;
        case BlendMode::HardLight: return C::CompositionMode_HardLight;
        case BlendMode::Difference: return C::CompositionMode_Difference;
        case BlendMode::Exclusion: return C::CompositionMode_Exclusion;
        case BlendMode::Clear: return C::CompositionMode_Clear;
        case BlendMode::Copy: return C::CompositionMode_Source;
        case BlendMode::SourceIn: return C::CompositionMode_SourceIn;
        case BlendMode::SourceOut: return C::CompositionMode_SourceOut;
        case BlendMode::SourceAtop: return C::CompositionMode_SourceAtop;
        case BlendMode::DestinationOver: return C::CompositionMode_DestinationOver;
        case BlendMode::DestinationIn: return C::CompositionMode_DestinationIn;
        case BlendMode::DestinationOut: return C::CompositionMode_DestinationOut;
        case BlendMode::DestinationAtop: return C::CompositionMode_DestinationAtop;
        case BlendMode::XOR: return C::CompositionMode_Xor;
        case BlendMode::PlusLighter: return C::CompositionMode_Plus;
        // The modes of isCustomMode() have no Qt counterpart and would end here as plain
        // source-over. paintDirect() therefore asks isCustomMode() before it comes to this
        // function; a new mode needs an entry in one of the two.
        default: return C::CompositionMode_SourceOver;
    }
}

// Modes Qt does not have; composited by our own per-pixel code.
bool isCustomMode(BlendMode m) {
    return m == BlendMode::Hue || m == BlendMode::Saturation || m == BlendMode::Color ||
           m == BlendMode::Luminosity || m == BlendMode::PlusDarker;
}

// Modes that can leave less than full alpha over an opaque destination (a bitmap without alpha
// then gets its alpha bytes set back, which shows the result over black).
bool canLowerAlpha(BlendMode m) {
    switch (m) {
        case BlendMode::Clear:
        case BlendMode::Copy:
        case BlendMode::SourceIn:
        case BlendMode::SourceOut:
        case BlendMode::DestinationIn:
        case BlendMode::DestinationOut:
        case BlendMode::DestinationAtop:
        case BlendMode::XOR: return true;
        default: return false;
    }
}

// --- non-separable blend functions (colour components 0..1) ---
struct RGBf {
    double r, g, b;
};
double lum(RGBf c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Brings components back into 0..1 by pulling them towards the grey of the same luminosity, which
// leaves the luminosity unchanged. For (1.2, 0.5, 0.1) the luminosity is 0.666 and the largest
// value 1.2, so distances from 0.666 shrink by 0.334 / 0.534: red becomes 1 and green about 0.562.
RGBf clipColor(RGBf c) {
    const double l = lum(c);
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    if (n < 0) c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    if (x > 1) c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
    return c;
}
// Adding the same amount to each component moves the luminosity by that amount, since the weights
// in lum() add up to 1. The shift can push components out of 0..1, which clipColor() then repairs.
RGBf setLum(RGBf c, double l) {
    const double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}
double sat(RGBf c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
RGBf setSat(RGBf c, double s) {
    double* v[3] = {&c.r, &c.g, &c.b};
    // The pointers are sorted, not the values, so the writes below land in the right channels of
    // `c`. With s = 0.4, (0.2, 0.6, 1.0) becomes (0, 0.2, 0.4): the middle value is 0.4 * 0.4 /
    // 0.8. It has to be worked out before the largest and smallest are overwritten. A grey has no
    // spread to stretch and becomes black.
    std::sort(v, v + 3, [](double* a, double* b) { return *a < *b; });
    double& mn = *v[0];
    double& mid = *v[1];
    double& mx = *v[2];
    if (mx > mn) {
        mid = (mid - mn) * s / (mx - mn);
        mx = s;
    } else {
        mid = mx = 0;
    }
    mn = 0;
    return c;
}

// Composites one premultiplied source pixel `s` over the destination pixel `d`. An empty source
// returns the destination untouched, which also keeps the division by `sa` below from seeing zero.
std::uint32_t blendCustom(BlendMode mode, std::uint32_t s, std::uint32_t d) {
    const double sa = (s >> 24) / 255.0, da = (d >> 24) / 255.0;
    if (sa <= 0) return d;
    const RGBf sp{((s >> 16) & 255) / 255.0, ((s >> 8) & 255) / 255.0, (s & 255) / 255.0};
    const RGBf dp{((d >> 16) & 255) / 255.0, ((d >> 8) & 255) / 255.0, (d & 255) / 255.0};
    double ao, r, g, b;
    if (mode == BlendMode::PlusDarker) {
        ao = std::min(1.0, sa + da);
        // Adds up the darkness of both pixels, that is, how far each premultiplied component falls
        // short of its alpha, and takes it from the result's alpha. Two opaque pixels with 0.6 and
        // 0.7 give 1 - (0.4 + 0.3) = 0.3; sums beyond the alpha stop at 0.
        r = std::max(0.0, ao - ((da - dp.r) + (sa - sp.r)));
        g = std::max(0.0, ao - ((da - dp.g) + (sa - sp.g)));
        b = std::max(0.0, ao - ((da - dp.b) + (sa - sp.b)));
    } else {
        // The blend functions work on plain colours, so both pixels are un-premultiplied first; an
        // empty destination stands in as black, and its zero alpha removes the blended term below
        // anyway. The result then mixes three parts: the destination where the source is absent,
        // the source where the destination is absent, and the blended colour where they overlap.
        const RGBf cs{sp.r / sa, sp.g / sa, sp.b / sa};
        const RGBf cb = da > 0 ? RGBf{dp.r / da, dp.g / da, dp.b / da} : RGBf{0, 0, 0};
        RGBf bl{};
        switch (mode) {
            case BlendMode::Hue: bl = setLum(setSat(cs, sat(cb)), lum(cb)); break;
            case BlendMode::Saturation: bl = setLum(setSat(cb, sat(cs)), lum(cb)); break;
            case BlendMode::Color: bl = setLum(cs, lum(cb)); break;
            default: bl = setLum(cb, lum(cs)); break;   // Luminosity
        }
        ao = sa + da - sa * da;
        r = (1 - sa) * dp.r + (1 - da) * sp.r + sa * da * bl.r;
        g = (1 - sa) * dp.g + (1 - da) * sp.g + sa * da * bl.g;
        b = (1 - sa) * dp.b + (1 - da) * sp.b + sa * da * bl.b;
    }
    // Colours are limited to the result's alpha rather than to 1, because a premultiplied pixel
    // must not hold a component larger than its alpha. Rounding noise could otherwise produce such
    // a pixel.
    auto q = [ao](double v) { return unsigned(std::lround(std::clamp(v, 0.0, ao) * 255.0)); };
    return (unsigned(std::lround(std::clamp(ao, 0.0, 1.0) * 255.0)) << 24) | (q(r) << 16) | (q(g) << 8) | q(b);
}

// The coverage of clip paths drawn lately, by their outline in canvas pixels: a screen clips to the
// same rounded controls at the same places frame after frame, and painting a mask costs far more
// than copying it. Any thread.
class ClipCoverageCache {
public:
    static constexpr std::size_t kEntries = 64;
    static constexpr qsizetype kMaxBytes = 8 << 20;
    // Masks larger than this are painted every time.
    static constexpr qsizetype kMaxMaskBytes = 1 << 20;

    struct Key {
        std::vector<double> outline;   // element type, x, y, ...
        int rule = 0;
        bool antialias = true;
        QRect bounds;
        // The cheap fields are compared first and the outline last. Outline coordinates must match
        // exactly, so the same shape moved by a fraction of a pixel is a different entry, as its
        // edge coverage differs too.
        bool operator==(const Key& o) const {
            return rule == o.rule && antialias == o.antialias && bounds == o.bounds && outline == o.outline;
        }
    };

    static ClipCoverageCache& shared() {
        static auto* c = new ClipCoverageCache();   // lives for the process
        return *c;
    }

    // Returns a null image on a miss. A hit is spliced to the front of the list, which marks it as
    // used last without copying anything, and the returned QImage shares the cached pixels.
    // Callers should read it through const access, so that no copy of the mask is made.
    QImage find(const Key& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!(it->first == key)) continue;
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
        return QImage();
    }

    // Does not look for an equal key: the painting happens between find() and add() without the
    // lock, so two threads can each add the same mask. find() then stops at the newer one and the
    // older one drifts to the end and is dropped.
    void add(Key key, QImage mask) {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_ += mask.sizeInBytes();
        entries_.emplace_front(std::move(key), std::move(mask));
        // Drops masks from the least recently used end until both the entry count and the byte
        // total fit. The byte limit never empties the list, so the mask just added stays.
        // Additions and removals both count sizeInBytes(), which includes row padding, so the
        // total stays in step.
        while (entries_.size() > kEntries || (bytes_ > kMaxBytes && entries_.size() > 1)) {
            bytes_ -= entries_.back().second.sizeInBytes();
            entries_.pop_back();
        }
    }

private:
    std::mutex mutex_;
    std::list<std::pair<Key, QImage>> entries_;   // the latest used first
    qsizetype bytes_ = 0;
};

}  // namespace

// ------------------------------------------------------------------------------------------------

struct BitmapContext::Impl {
    // The clip: integer bounds in canvas pixels (top-down) and, unless the clip is exactly those
    // bounds, an 8-bit coverage mask over them.
    struct Clip {
        // An empty rectangle here means that nothing may be drawn, whereas a null ClipPtr in a
        // state means no clip at all. Clips are shared between saved states as const objects, so
        // narrowing one builds a new Clip and leaves the saved states alone.
        QRect bounds;
        QImage mask;   // Format_Alpha8, bounds.size(); null for full coverage
        // May be smaller than the truly covered part, or empty, at the price of speed. It must
        // never include a pixel whose mask value is below 255, since paintDirect() and
        // fillOpaquePixelRect() skip the mask inside it.
        QRect inner;   // with a mask: a part of the bounds where it is known to be 255 throughout
    };
    using ClipPtr = std::shared_ptr<const Clip>;

    // A colour resolved for painting into this context.
    struct Paint {
        // The colour as the caller gave it, kept so that fillColor() and strokeColor() can return
        // it unchanged. The other members are worked out once when the colour is set, so repeated
        // drawing does not convert it again.
        Color color;
        QColor qcolor;
        QImage pattern;          // upright tile in the context's space, or null
        double patternScale = 1;
    };

    // The whole state is copied by save() and dropped by restore(), so anything added here is
    // saved automatically. Clips and pattern pictures share their pixels between the copies.
    struct GState {
        AffineTransform ctm;
        ClipPtr clip;
        Paint fill, stroke;
        double lineWidth = 1;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        double miterLimit = 10;
        double dashPhase = 0;
        std::vector<double> dash;
        double alpha = 1;
        BlendMode blend = BlendMode::Normal;
        bool shadowOn = false;
        Size shadowOffset;
        double shadowBlur = 0;
        Color shadowColor;
        QColor shadowQColor;
        InterpolationQuality interpolation = InterpolationQuality::Default;
        bool antialias = true;
        Size patternPhase;
    };

    // Something to draw: its conservative bounds in canvas pixels and a function that paints it
    // with `canvasToSurface` mapping canvas pixels onto the painter's device. `region` (canvas
    // pixels) is the part that matters; painting outside it is allowed.
    struct Item {
        QRectF bounds;
        // Has to give the same result when run again, because a drawing with a shadow paints the
        // item twice: once into an 8-bit alpha image for the silhouette and once in colour. It
        // also has to own or share what it draws and take its settings from captured values, not
        // from the current state.
        std::function<void(QPainter&, const QTransform& canvasToSurface, const QRect& region)> paint;
    };

    // A drawing target: the bitmap, or a transparency layer.
    struct Surface {
        QImage image;
        QPoint origin;   // canvas position of the image's top-left pixel
        // Declared after `image` so that it is destroyed first; a QPainter must not outlive the
        // device it paints on. It is null for a layer whose region is empty or whose image could
        // not be made, and drawing then does nothing.
        std::unique_ptr<QPainter> painter;
        bool opaque = false;
        GState composite;        // the state to composite a layer with
        // The number of states on the stack when the layer began, not counting the layer's own
        // inner state. endTransparencyLayer() cuts the stack back to it, and restore() will not go
        // below one above it.
        std::size_t stackDepth = 0;
        QRect rect() const { return QRect(origin, image.size()); }
    };

    BitmapPtr bitmap;
    bool shared = false;     // an image made by makeImage() may hold the bitmap
    Origin origin = Origin::BottomLeft;
    double scale = 1;
    ColorSpacePtr space;
    std::vector<GState> stack;   // back() is the current state
    // [0] is the bitmap. Held by pointer: a painter keeps the address of its image.
    std::vector<std::unique_ptr<Surface>> surfaces;
    Surface& top() { return *surfaces.back(); }

    GState& g() { return stack.back(); }
    const GState& g() const { return stack.back(); }
    int height() const { return bitmap->height(); }

    // Canvas pixels (top-down) from device space (y up).
    QTransform deviceToCanvas() const { return QTransform(1, 0, 0, -1, 0, height()); }
    QTransform userToCanvas(const GState& s) const { return toQ(s.ctm) * deviceToCanvas(); }
    QTransform userToCanvas() const { return userToCanvas(g()); }

    // Ties the first surface to the current bitmap. The old painter is ended before the image it
    // paints on is replaced, and the new one starts afterwards; ensureWritable() repeats this each
    // time it swaps the bitmap.
    void attachBase() {
        Surface& s = *surfaces.front();
        s.painter.reset();
        s.image = qt::wrap(*bitmap);
        s.opaque = !bitmap->hasAlpha();
        s.painter = std::make_unique<QPainter>();
        s.painter->begin(&s.image);
    }

    // Copy-on-write: a snapshot image still holding the pixels gets to keep them.
    void ensureWritable() {
        if (!shared) return;
        shared = false;
        // If the snapshot has gone in the meantime, no one else holds the pixels and the copy is
        // saved. The count includes every holder of the pointer, so a caller that keeps the bitmap
        // it gave to wrap() also causes a copy after makeImage().
        if (bitmap.use_count() > 1) {
            surfaces.front()->painter.reset();
            bitmap = bitmap->copy();
            attachBase();
        }
    }

    // --- colours ---
    QColor resolveColor(const Color& c) const {
        // A pattern has no single colour, so it resolves to opaque black. brushFor() prefers the
        // pattern picture, which means this black is seen when the pattern has no usable bitmap.
        if (c.isPattern()) return QColor(0, 0, 0, 255);
        const auto v = c.rgbaIn(*space);
        return QColor(pixel::unitByte(v[0]), pixel::unitByte(v[1]), pixel::unitByte(v[2]), pixel::unitByte(v[3]));
    }
    Paint resolvePaint(const Color& c) const {
        Paint p;
        p.color = c;
        p.qcolor = resolveColor(c);
        if (c.isPattern() && c.patternImage() && c.patternImage()->bitmap()) {
            p.pattern = uprightImage(*c.patternImage(), space);
            p.patternScale = c.patternImage()->scale();
        }
        return p;
    }
    // Maps an upright picture of `pw` x `ph` pixels (top-left origin) onto `rect` in user space, upright
    // as the context's origin defines it.
    QTransform uprightToUser(const Rect& rect, double pw, double ph) const {
        // Picture rows run downwards. In a top-left context user y does so as well; in a
        // bottom-left one row 0 has to go to the rectangle's upper edge at y + height. A 40 x 20
        // picture in a rectangle 20 x 10 at the origin has scales of 0.5, so there row 0 lands at
        // y = 10 and the bottom edge at y = 0.
        const double sx = rect.width() / pw, sy = rect.height() / ph;
        if (origin == Origin::TopLeft) return QTransform(sx, 0, 0, sy, rect.x(), rect.y());
        return QTransform(sx, 0, 0, -sy, rect.x(), rect.y() + rect.height());
    }
    QBrush brushFor(const Paint& p, const GState& s) const {
        if (p.pattern.isNull()) return QBrush(p.qcolor);
        QBrush b(p.pattern);
        // The tile's size in user units is its pixel size divided by the picture's scale: 40
        // pixels at scale 2 cover 20 units. The brush transform stays in user space because the
        // painter's world transform adds the rest when the path is filled, and the phase moves the
        // corner of the first tile.
        const double w = p.pattern.width() / p.patternScale, h = p.pattern.height() / p.patternScale;
        b.setTransform(uprightToUser(Rect(s.patternPhase.width, s.patternPhase.height, w, h), p.pattern.width(),
                                     p.pattern.height()));
        return b;
    }
    QPen penFor(const GState& s) const {
        QPen pen(brushFor(s.stroke, s), std::max(0.0, s.lineWidth));
        pen.setCapStyle(s.cap == LineCap::Round ? Qt::RoundCap : s.cap == LineCap::Square ? Qt::SquareCap : Qt::FlatCap);
        // SvgMiterJoin falls back to a bevel when a corner passes the miter limit, where Qt's
        // plain MiterJoin would cut the point off part way.
        pen.setJoinStyle(s.join == LineJoin::Round ? Qt::RoundJoin
                         : s.join == LineJoin::Bevel ? Qt::BevelJoin
                                                     : Qt::SvgMiterJoin);
        pen.setMiterLimit(s.miterLimit);
        // A width of zero becomes a cosmetic pen, which Qt draws about one device pixel wide
        // whatever the transform. pathItem() allows for it with a fixed growth.
        pen.setCosmetic(s.lineWidth <= 0);
        // A dash list without a positive length gives a solid line, since a pattern made of zeros
        // would have no length to repeat.
        bool anyPositive = false;
        for (double d : s.dash) anyPositive |= d > 0;
        if (anyPositive) {
            const double unit = s.lineWidth > 0 ? s.lineWidth : 1.0;
            QList<qreal> pattern;
            // Qt measures dashes in pen widths, so lengths are divided by the line width: 6 and 3
            // at width 2 become 3 and 1.5. Zero lengths become tiny positive ones, which keeps the
            // dots of round and square caps.
            for (double d : s.dash) pattern.push_back(std::max(d, 1e-4) / unit);
            // Qt expects dashes and gaps in pairs, so an odd list is repeated once: 1, 2, 3
            // becomes 1, 2, 3, 1, 2, 3. It is appended from a copy because the list would
            // otherwise grow while being read.
            if (pattern.size() % 2) pattern.append(QList<qreal>(pattern));
            pen.setDashPattern(pattern);
            pen.setDashOffset(s.dashPhase / unit);
        }
        return pen;
    }

    // --- regions ---
    QRect clipRegion(const Surface& surf, const GState& s) const {
        QRect r = surf.rect();
        if (s.clip) r &= s.clip->bounds;
        return r;
    }
    QPointF shadowDelta(const GState& s) const {
        // The offset is scaled by the context's scale and not by the CTM, so rotating or scaling
        // the drawing does not turn or stretch its shadow. Canvas y runs down: an offset height of
        // 3 at scale 2 moves the shadow 6 pixels down in a top-left context and 6 pixels up in a
        // bottom-left one.
        const double dy = s.shadowOffset.height * scale;
        return QPointF(s.shadowOffset.width * scale, origin == Origin::TopLeft ? dy : -dy);
    }
    double shadowSigma(const GState& s) const { return std::max(0.0, s.shadowBlur * scale / 2.0); }
    // Three sigmas hold nearly the whole weight of a Gaussian, and two more pixels absorb
    // rounding. A blur of 4 at scale 2 gives a sigma of 4 and a margin of 14.
    int shadowMargin(const GState& s) const { return int(std::ceil(3.0 * shadowSigma(s))) + 2; }
    // Where drawing can affect the visible result (with a shadow, also where it casts from).
    QRect interestRegion(const Surface& surf, const GState& s) const {
        QRect r = clipRegion(surf, s);
        if (r.isEmpty() || !s.shadowOn) return r;
        const QPointF d = shadowDelta(s);
        const int m = shadowMargin(s);
        // The visible region moved back by the shadow's offset is where a drawing would have to
        // stand to cast into view. With an offset of 10 pixels to the right, something up to 10
        // pixels left of the clip still matters. Both parts are joined into one bounding rectangle
        // and widened by the blur margin.
        QRect back = alignedRect(QRectF(r).translated(-d));
        return (r | back).adjusted(-m, -m, m, m);
    }

    void setHints(QPainter& p, const GState& s) const {
        p.setRenderHint(QPainter::Antialiasing, s.antialias);
        p.setRenderHint(QPainter::SmoothPixmapTransform, s.interpolation != InterpolationQuality::None);
    }

    // --- compositing ---
    // For each row of `local` (surface pixels), the columns [lo, hi) from its first to its last pixel
    // that the clip covers fully, when every pixel between them is fully covered too; (0, 0) when the
    // row has no such run. A drawing stands there as it is: neither the pixels before it nor the mix
    // are needed there (a turned rounded clip covers most of each row it crosses fully).
    static std::vector<std::pair<int, int>> fullyCoveredRuns(const QRect& local, const Clip& clip, const QPoint& surfOrigin) {
        std::vector<std::pair<int, int>> runs(std::size_t(local.height()), {0, 0});
        const std::size_t w = std::size_t(local.width());
        for (int y = 0; y < local.height(); ++y) {
            // Surface pixels become mask pixels by adding the surface's origin, which gives canvas
            // pixels, and subtracting the clip's corner. This needs `local` to lie inside the
            // clip's bounds; paintDirect() ensures it by intersecting with them first.
            const int cy = local.y() + y + surfOrigin.y() - clip.bounds.y();
            const uchar* m = clip.mask.constScanLine(cy) + (local.x() + surfOrigin.x() - clip.bounds.x());
            const void* first = std::memchr(m, 255, w);
            if (!first) continue;
            const void* last = ::memrchr(m, 255, w);
            const int lo = int(static_cast<const uchar*>(first) - m), hi = int(static_cast<const uchar*>(last) - m) + 1;
            // The AND of the bytes stays 255 only if each of them is 255. A row of 0, 128, 255,
            // 255, 90 gives the run [2, 4); a row of 255, 0, 255 has a gap, so it keeps (0, 0) and
            // is mixed pixel by pixel.
            unsigned all = 255;
            for (int x = lo; x < hi; ++x) all &= m[x];
            if (all == 255) runs[std::size_t(y)] = {lo, hi};
        }
        return runs;
    }
    // The pixels of `local` outside each row's fully covered run, as they are now (the rest of the
    // copy left as it comes).
    static QImage copyOutsideRuns(const QImage& img, const QRect& local, const std::vector<std::pair<int, int>>& runs) {
        QImage out(local.size(), img.format());
        if (out.isNull()) return out;
        for (int y = 0; y < local.height(); ++y) {
            // Assumes four bytes a pixel, as both the bitmap surface and the layers are handled
            // here. The gap in the middle is left uninitialised to save the copy, so readers have
            // to use the same `runs` and never look there.
            const auto* s = reinterpret_cast<const std::uint32_t*>(img.constScanLine(local.y() + y)) + local.x();
            auto* d = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
            const auto [lo, hi] = runs[std::size_t(y)];
            if (lo == hi) {
                std::memcpy(d, s, std::size_t(local.width()) * 4);
                continue;
            }
            std::memcpy(d, s, std::size_t(lo) * 4);
            std::memcpy(d + hi, s + hi, std::size_t(local.width() - hi) * 4);
        }
        return out;
    }
    // Mixes the drawing over `local` with the pixels before it (`before`, copied by copyOutsideRuns)
    // by the clip's coverage, outside each row's fully covered run (where the drawing stands).
    static void lerpWithMaskOutsideRuns(QImage& dst, const QRect& local, const QImage& before, const Clip& clip,
                                        const QPoint& surfOrigin, const std::vector<std::pair<int, int>>& runs) {
        for (int y = 0; y < local.height(); ++y) {
            auto* d = reinterpret_cast<std::uint32_t*>(dst.scanLine(local.y() + y)) + local.x();
            const auto* b = reinterpret_cast<const std::uint32_t*>(before.constScanLine(y));
            const int cy = local.y() + y + surfOrigin.y() - clip.bounds.y();
            const uchar* m = clip.mask.constScanLine(cy) + (local.x() + surfOrigin.x() - clip.bounds.x());
            const auto [lo, hi] = runs[std::size_t(y)];
            const auto mix = [&](int x0, int x1) {
                for (int x = x0; x < x1; ++x) {
                    const unsigned mv = m[x];
                    if (mv == 255) continue;
                    // Outside the clip the old pixel is put back exactly, and at partial coverage
                    // the old and new pixels are mixed. Because this works on the finished result,
                    // it holds for any blend mode, including those that clear or replace the
                    // destination.
                    if (mv == 0) {
                        d[x] = b[x];
                        continue;
                    }
                    d[x] = pixel::lerp(b[x], d[x], mv);
                }
            };
            if (lo == hi) {
                mix(0, local.width());
            } else {
                mix(0, lo);
                mix(hi, local.width());
            }
        }
    }
    static void forceOpaque(QImage& img, const QRect& local) {
        for (int y = local.top(); y <= local.bottom(); ++y) {
            auto* d = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
            for (int x = local.left(); x <= local.right(); ++x) d[x] |= 0xff000000u;
        }
    }

    // Paints an item onto a surface with a blend mode, an alpha and a clip.
    void paintDirect(Surface& surf, const Item& item, BlendMode mode, double alpha, const ClipPtr& clip,
                     const GState& hints) {
        // A layer with an empty region has no painter, and drawing into it is silently skipped.
        // The caller must already have called ensureWritable(), since this function writes to the
        // surface's pixels.
        if (!surf.painter) return;
        // Nothing to do for a fully transparent drawing unless the mode replaces the destination.
        if (!(alpha > 0) && mode != BlendMode::Copy && mode != BlendMode::Clear && mode != BlendMode::SourceIn &&
            mode != BlendMode::DestinationIn && mode != BlendMode::SourceOut && mode != BlendMode::DestinationAtop)
            return;
        QRect e = surf.rect();
        if (clip) e &= clip->bounds;
        // The drawing's bounds are widened by one pixel so that antialiased or rounded edges are
        // not cut off. Since the result is limited to `e`, modes that clear or replace the
        // destination also stop there instead of wiping the whole clip.
        e &= alignedRect(clampRectF(item.bounds)).adjusted(-1, -1, 1, 1);
        if (e.isEmpty()) return;
        const QRect local = e.translated(-surf.origin);
        const QTransform toSurf = QTransform::fromTranslate(-surf.origin.x(), -surf.origin.y());
        const bool masked = clip && !clip->mask.isNull();

        // The item is painted alone into a transparent layer the size of `e`, with the alpha
        // applied there, and then combined pixel by pixel. Pixels the item left empty are skipped,
        // as blendCustom() would return the destination for them. The clip's mask mixes the
        // blended result with the old pixel.
        if (isCustomMode(mode)) {
            QImage layer(e.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(0);
            {
                QPainter p(&layer);
                setHints(p, hints);
                p.setOpacity(alpha);
                item.paint(p, QTransform::fromTranslate(-e.x(), -e.y()), e);
            }
            for (int y = 0; y < e.height(); ++y) {
                auto* d = reinterpret_cast<std::uint32_t*>(surf.image.scanLine(local.y() + y)) + local.x();
                const auto* s = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y));
                const uchar* m = masked ? clip->mask.constScanLine(e.y() + y - clip->bounds.y()) +
                                              (e.x() - clip->bounds.x())
                                        : nullptr;
                for (int x = 0; x < e.width(); ++x) {
                    if ((s[x] >> 24) == 0) continue;
                    const std::uint32_t r = blendCustom(mode, s[x], d[x]);
                    if (!m || m[x] == 255) {
                        d[x] = r;
                    } else if (m[x] > 0) {
                        d[x] = pixel::lerp(d[x], r, m[x]);
                    }
                }
            }
        } else {
            // Where the clip's coverage is partial, the pixels as they were, to mix back afterwards;
            // inside the part it covers fully the drawing stands as it is.
            std::array<std::pair<QRect, QImage>, 4> before;
            std::array<std::vector<std::pair<int, int>>, 4> covered;
            std::size_t partial = 0;
            if (masked) {
                // Inside the clip's inner part nothing has to be saved or mixed. If the drawing
                // covers some of it, just the ring around it is handled; if not, the whole of
                // `local` is.
                const QRect full = clip->inner & e;
                if (full.isEmpty()) {
                    before[partial++].first = local;
                } else {
                    const QRect f = full.translated(-surf.origin);
                    // Splits the ring into strips above, below, left and right that do not
                    // overlap, so no pixel is mixed twice. For a drawing 100 x 100 with an inner
                    // part from 10 to 89 both ways, they hold 2 * 1000 + 2 * 800 = 3600 pixels
                    // instead of 10000.
                    const QRect strips[4] = {QRect(QPoint(local.left(), local.top()), QPoint(local.right(), f.top() - 1)),
                                             QRect(QPoint(local.left(), f.bottom() + 1), QPoint(local.right(), local.bottom())),
                                             QRect(QPoint(local.left(), f.top()), QPoint(f.left() - 1, f.bottom())),
                                             QRect(QPoint(f.right() + 1, f.top()), QPoint(local.right(), f.bottom()))};
                    for (const QRect& strip : strips)
                        if (!strip.isEmpty()) before[partial++].first = strip;
                }
                for (std::size_t i = 0; i < partial; ++i) {
                    covered[i] = fullyCoveredRuns(before[i].first, *clip, surf.origin);
                    before[i].second = copyOutsideRuns(surf.image, before[i].first, covered[i]);
                }
            }
            QPainter& p = *surf.painter;
            // The painter is kept between drawings, so anything the previous item changed is set
            // again here. The transform is reset before the clip rectangle is set, because Qt
            // reads that rectangle in the current logical coordinates and it is meant in surface
            // pixels.
            p.resetTransform();
            p.setClipRect(local);
            p.setCompositionMode(qtMode(mode));
            p.setOpacity(std::clamp(alpha, 0.0, 1.0));
            setHints(p, hints);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::NoBrush);
            item.paint(p, toSurf, e);
            p.setClipping(false);
            // Has to follow the painting: the painter was limited by a plain rectangle, and the
            // soft edge of the clip is produced here from the pixels saved above.
            for (std::size_t i = 0; i < partial; ++i)
                lerpWithMaskOutsideRuns(surf.image, before[i].first, before[i].second, *clip, surf.origin, covered[i]);
        }
        // A bitmap without alpha must keep its alpha bytes at 255. Modes that cannot lower the
        // alpha of an opaque destination are spared the extra pass.
        if (surf.opaque && canLowerAlpha(mode)) forceOpaque(surf.image, local);
    }

    // An item that draws a premultiplied picture at a canvas position, pixel for pixel.
    static Item pictureItem(QImage picture, QPoint at) {
        Item it;
        it.bounds = QRectF(at, picture.size());
        it.paint = [picture = std::move(picture), at](QPainter& p, const QTransform& toSurf, const QRect&) {
            p.setWorldTransform(toSurf);
            p.drawImage(at, picture);
        };
        return it;
    }

    // Draws an item with the shadow, alpha, blend mode and clip of `s`.
    void draw(const Item& item, const GState& s) {
        // Expects ensureWritable() to have run; the overload without a state does that itself,
        // while callers that pass a state do it beforehand. Without a shadow the item goes
        // straight to the surface.
        Surface& surf = top();
        if (!surf.painter) return;
        if (!s.shadowOn) {
            paintDirect(surf, item, s.blend, s.alpha, s.clip, s);
            return;
        }
        const QRect r = clipRegion(surf, s);
        if (r.isEmpty()) return;
        const QPointF d = shadowDelta(s);
        const int m = shadowMargin(s);
        const double sigma = shadowSigma(s);
        const QRectF ib = clampRectF(item.bounds);
        // `shadowSrc` is where the moved, still sharp silhouette can matter, `shadowOut` where its
        // blurred form is visible, and `content` where the drawing itself is. The temporary buffer
        // `c` spans the latter two, so its size follows the visible part and not the whole
        // drawing.
        const QRect shadowSrc = alignedRect(ib.translated(d)).adjusted(-1, -1, 1, 1) & r.adjusted(-m, -m, m, m);
        const QRect shadowOut = shadowSrc.adjusted(-m, -m, m, m) & r;
        const QRect content = alignedRect(ib).adjusted(-1, -1, 1, 1) & r;
        const QRect c = (shadowSrc.isEmpty() ? QRect() : shadowOut) | content;
        if (c.isEmpty()) return;

        QImage buf(c.size(), QImage::Format_ARGB32_Premultiplied);
        buf.fill(0);
        if (!shadowSrc.isEmpty() && !shadowOut.isEmpty()) {
            // The silhouette gets a clear border as wide as the blur reaches, so that the blur can
            // spread outwards without being cut off at the edge of the image.
            const QRect pad = shadowSrc.adjusted(-m, -m, m, m);
            QImage a(pad.size(), QImage::Format_Alpha8);
            a.fill(0);
            {
                QPainter p(&a);
                setHints(p, s);
                p.setClipRect(shadowSrc.translated(-pad.topLeft()));
                // The shadow's offset is added to the transform, so the item is painted at its
                // moved position. The region passed along is moved back by the same offset, since
                // an item expects it in its own canvas pixels.
                const QTransform t = QTransform::fromTranslate(d.x() - pad.x(), d.y() - pad.y());
                item.paint(p, t, alignedRect(QRectF(shadowSrc).translated(-d)));
            }
            if (sigma > 0.05) {
                // The matrix borrows the image's bytes, so blurring writes the result straight
                // back into `a`. Below a sigma of 0.05 the blur would change next to nothing and
                // is skipped.
                cv::Mat mat(a.height(), a.width(), CV_8UC1, a.bits(), std::size_t(a.bytesPerLine()));
                pixel::gaussian(mat, mat, sigma, cv::BORDER_CONSTANT);
            }
            const QColor sc = s.shadowQColor;
            const unsigned ca = unsigned(sc.alpha());
            const std::uint32_t tint = pixel::pack(std::uint8_t(sc.red()), std::uint8_t(sc.green()),
                                                   std::uint8_t(sc.blue()), std::uint8_t(ca));
            for (int y = shadowOut.top(); y <= shadowOut.bottom(); ++y) {
                const uchar* av = a.constScanLine(y - pad.y()) + (shadowOut.left() - pad.x());
                auto* out = reinterpret_cast<std::uint32_t*>(buf.scanLine(y - c.y())) + (shadowOut.left() - c.x());
                for (int i = 0; i < shadowOut.width(); ++i) {
                    // Each blurred coverage value scales the shadow colour. The buffer starts out
                    // transparent and the drawing is added later, so values can be stored without
                    // blending, and zero coverage needs no write.
                    const unsigned k = av[i];
                    if (!k) continue;
                    out[i] = pixel::scale(tint, k);
                }
            }
        }
        // Painted after the shadow, so the drawing lies over it. Both are then composited as one
        // picture, which applies the state's alpha, blend mode and clip a single time to the pair
        // and not to each part.
        if (!content.isEmpty()) {
            QPainter p(&buf);
            setHints(p, s);
            p.setClipRect(content.translated(-c.topLeft()));
            item.paint(p, QTransform::fromTranslate(-c.x(), -c.y()), content);
        }
        GState plain = s;
        plain.interpolation = InterpolationQuality::None;
        paintDirect(surf, pictureItem(std::move(buf), c.topLeft()), s.blend, s.alpha, s.clip, plain);
    }
    void draw(const Item& item) {
        ensureWritable();
        draw(item, g());
    }

    // --- paths ---
    // Fills a rectangle of whole canvas pixels with an opaque colour straight into the pixels, as the
    // painter would (full coverage inside, the clip's coverage mixed in the same way), without its
    // span machinery. False when the fill is not of that kind.
    bool fillOpaquePixelRect(const Path& path, PathDrawingMode mode) {
        if (mode != PathDrawingMode::Fill && mode != PathDrawingMode::EOFill) return false;
        const GState& s = g();
        // Written as a negated comparison so that a NaN alpha also leaves the fast path. With an
        // opaque colour and full alpha, Normal and Copy give the same pixels, so both can be
        // written directly.
        if (s.shadowOn || !(s.alpha >= 1) || (s.blend != BlendMode::Normal && s.blend != BlendMode::Copy) ||
            !s.fill.pattern.isNull() || s.fill.color.isPattern() || s.fill.qcolor.alpha() != 255)
            return false;
        // The winding rule serves both fill modes, because axisRect() accepts just a single
        // rectangle and that is filled alike under either rule.
        const QPainterPath dp = userToCanvas(s).map(qt::toQPainterPath(path, FillRule::Winding));
        QRectF box;
        if (!axisRect(dp, &box)) return false;
        auto whole = [](double v, double* out) {
            const double w = std::round(v);
            if (std::abs(v - w) > 1e-6 || std::abs(w) > kHuge) return false;
            *out = w;
            return true;
        };
        double l, t, r, b;
        if (!whole(box.left(), &l) || !whole(box.top(), &t) || !whole(box.right(), &r) || !whole(box.bottom(), &b))
            return false;
        // Called once the fill is known to be of this kind, and before the surface's pixels are
        // looked up, as it may replace the bitmap. From here on the result is true even when
        // nothing is visible, so that the caller does not paint again.
        ensureWritable();
        Surface& surf = top();
        if (!surf.painter) return true;
        QRect e = QRect(QPoint(int(l), int(t)), QPoint(int(r) - 1, int(b) - 1)) & surf.rect();
        if (s.clip) e &= s.clip->bounds;
        if (e.isEmpty()) return true;
        const QColor& c = s.fill.qcolor;
        const std::uint32_t colour = 0xff000000u | (std::uint32_t(c.red()) << 16) | (std::uint32_t(c.green()) << 8) |
                                     std::uint32_t(c.blue());
        const bool masked = s.clip && !s.clip->mask.isNull();
        const QRect full = masked ? (s.clip->inner & e) : e;
        for (int y = e.top(); y <= e.bottom(); ++y) {
            // Shifted so that it can be indexed with canvas columns directly; the mask pointer
            // below is shifted in the same way.
            auto* d = reinterpret_cast<std::uint32_t*>(surf.image.scanLine(y - surf.origin.y())) - surf.origin.x();
            // A row is filled in one go if there is no mask, or if the clip's inner part spans it
            // from edge to edge. Other rows consult the mask for each pixel, even where part of
            // them is fully covered.
            if (!masked || (y >= full.top() && y <= full.bottom() && full.left() == e.left() && full.right() == e.right())) {
                std::fill(d + e.left(), d + e.right() + 1, colour);
                continue;
            }
            const uchar* m = s.clip->mask.constScanLine(y - s.clip->bounds.y()) - s.clip->bounds.x();
            for (int x = e.left(); x <= e.right(); ++x) {
                const unsigned mv = m[x];
                if (mv == 255)
                    d[x] = colour;
                else if (mv != 0)
                    d[x] = pixel::lerp(d[x], colour, mv);
            }
        }
        return true;
    }

    Item pathItem(const Path& path, PathDrawingMode mode) const {
        const GState& s = g();
        const bool fill = mode != PathDrawingMode::Stroke;
        const bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                            mode == PathDrawingMode::EOFillStroke;
        const FillRule rule = (mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke)
                                  ? FillRule::EvenOdd
                                  : FillRule::Winding;
        QPainterPath qp = qt::toQPainterPath(path, rule);
        const QTransform u2c = userToCanvas(s);
        // The rectangle around the control points contains the curve and is cheaper to find than
        // the exact bounds. It may be too large, which is harmless because an Item's bounds need
        // only be conservative.
        QRectF b = u2c.mapRect(qp.controlPointRect());
        if (stroke) {
            // Takes the larger of the two axis scales so that a stretched pen still fits. Half the
            // width is then multiplied by the miter limit for pointed corners and by 1.5 for
            // square caps. Width 2 at scale 3 with a miter limit of 10 grows the bounds by 3 * 10
            // + 2 = 32 pixels.
            const double k = std::max(std::hypot(u2c.m11(), u2c.m12()), std::hypot(u2c.m21(), u2c.m22()));
            double grow = s.lineWidth > 0 ? s.lineWidth * k / 2.0 : 1.0;
            if (s.join == LineJoin::Miter) grow *= std::max(1.0, s.miterLimit);
            if (s.cap == LineCap::Square) grow *= 1.5;
            grow += 2;
            b.adjust(-grow, -grow, grow, grow);
        }
        Item it;
        it.bounds = b;
        QBrush brush = fill ? brushFor(s.fill, s) : QBrush();
        QPen pen = stroke ? penFor(s) : QPen(Qt::NoPen);
        it.paint = [qp = std::move(qp), u2c, brush, pen, fill, stroke](QPainter& p, const QTransform& t, const QRect&) {
            // The pen and brush are in user units, so the path is drawn in user space with the
            // full transform. A CTM that scales unevenly therefore stretches line widths, dashes
            // and pattern tiles as well.
            p.setWorldTransform(u2c * t);
            if (fill) p.fillPath(qp, brush);
            if (stroke) p.strokePath(qp, pen);
        };
        return it;
    }

    // --- clipping ---
    // Coverage painted by `paint` (canvas pixels) into a clip's mask.
    std::function<void(QImage&, const QPoint&)> paintedCoverage(std::function<void(QPainter&, const QTransform&)> paint) const {
        // The hints are read now and captured by value, because the returned function does not
        // look at the state again.
        const bool antialias = g().antialias, smooth = g().interpolation != InterpolationQuality::None;
        return [paint = std::move(paint), antialias, smooth](QImage& mask, const QPoint& at) {
            // In runs of a few rows: the painter hands the spans of a taller run to its own thread
            // pool, and waking that costs more than such a mask (and, on a busy machine, waits for
            // threads that get no core).
            constexpr int kRows = 16;
            for (int y = 0; y < mask.height(); y += kRows) {
                const int h = std::min(kRows, mask.height() - y);
                QImage rows(mask.scanLine(y), mask.width(), h, mask.bytesPerLine(), QImage::Format_Alpha8);
                QPainter p(&rows);
                p.setRenderHint(QPainter::Antialiasing, antialias);
                p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                // Each run of rows is its own small image over the mask's memory, so the
                // translation includes the run's first row as well as the mask's corner. Without
                // `y`, each run would repeat the top of the shape.
                paint(p, QTransform::fromTranslate(-at.x(), -(at.y() + y)));
            }
        };
    }

    // Intersects the clip with a shape covering `bounds` (canvas pixels): exactly when `exactRect`,
    // else as `coverage` writes it into a cleared mask whose top-left pixel is `at`. `shapeInner` is a
    // part the shape is known to cover fully.
    void intersectClip(QRect bounds, const std::function<void(QImage&, const QPoint&)>& coverage, bool exactRect,
                       QRect shapeInner = QRect()) {
        // Without an earlier clip the canvas is the limit, so a clip never reaches beyond the
        // bitmap. `coverage` may be empty when `exactRect` is true, as it is not called then.
        const QRect canvas(0, 0, bitmap->width(), bitmap->height());
        const ClipPtr& old = g().clip;
        QRect nb = bounds & (old ? old->bounds : canvas);
        auto clip = std::make_shared<Clip>();
        clip->bounds = nb;
        if (!nb.isEmpty()) {
            const bool oldMasked = old && !old->mask.isNull();
            // An exact rectangle needs a mask just when the old clip has one. The mask then starts
            // at 255 and the multiplication below turns it into the matching cut-out of the old
            // mask.
            if (!exactRect || oldMasked) {
                // A pixel is fully covered if it is so in both the new shape and the old clip,
                // hence the intersection. An old clip without a mask covers its whole bounds,
                // which is why `nb` takes its place.
                clip->inner = (exactRect ? nb : shapeInner) & (oldMasked ? old->inner : nb) & nb;
                clip->mask = QImage(nb.size(), QImage::Format_Alpha8);
                clip->mask.fill(exactRect ? 255 : 0);
                if (!exactRect) coverage(clip->mask, nb.topLeft());
                if (oldMasked) {
                    for (int y = 0; y < nb.height(); ++y) {
                        uchar* d = clip->mask.scanLine(y);
                        const uchar* o = old->mask.constScanLine(nb.y() + y - old->bounds.y()) + (nb.x() - old->bounds.x());
                        // Coverages multiply, so two soft edges on the same pixel both count: 128
                        // and 128 leave about 64. Where either is 0 the result is 0.
                        for (int x = 0; x < nb.width(); ++x) d[x] = pixel::mul255(d[x], o[x]);
                    }
                }
            }
        }
        // `old` refers to this very pointer, so the replacement has to come last; the old mask
        // must not be read after it.
        g().clip = std::move(clip);
    }

    // True when the device path is a rectangle with whole-pixel edges (then the clip needs no mask).
    static bool isPixelRect(const QPainterPath& dp) {
        const int n = dp.elementCount();
        if (n < 4 || n > 5) return false;
        const QRectF br = dp.boundingRect();
        if (!(br.width() > 0 && br.height() > 0)) return false;
        QPointF pts[5];
        // Works on exact coordinates: each point has to sit on a corner of the bounding box and on
        // whole pixels. Four or five elements are accepted because a closed rectangle repeats its
        // first point; that zero-length edge is skipped when the corners are counted below.
        for (int i = 0; i < n; ++i) {
            const QPainterPath::Element el = dp.elementAt(i);
            if (i == 0 ? !el.isMoveTo() : !el.isLineTo()) return false;
            pts[i] = QPointF(el.x, el.y);
            const bool onX = el.x == br.left() || el.x == br.right();
            const bool onY = el.y == br.top() || el.y == br.bottom();
            if (!onX || !onY || el.x != std::round(el.x) || el.y != std::round(el.y)) return false;
        }
        int corners = 0;
        for (int i = 0; i < n; ++i) {
            const QPointF a = pts[i], b = pts[(i + 1) % n];
            if (a == b) continue;
            if (a.x() != b.x() && a.y() != b.y()) return false;   // a diagonal edge
            ++corners;
        }
        return corners == 4;
    }

    void clipToPath(const Path& path, FillRule rule) {
        if (path.isEmpty()) {
            // An empty path encloses nothing, so it closes the clip completely instead of leaving
            // it as it was. clipToRect() depends on this when it is given non-finite numbers.
            intersectClip(QRect(), {}, true);
            return;
        }
        const QPainterPath dp = userToCanvas().map(qt::toQPainterPath(path, rule));
        QRectF box;
        // With antialiasing a rectangle's coverage can be computed directly, without the painter.
        // Without it, edges have to fall as the painter places them, so just rectangles on whole
        // pixels take a shortcut, further below.
        if (g().antialias && axisRect(dp, &box)) {
            clipToAxisRect(box);
            return;
        }
        const QRect bounds = alignedRect(clampRectF(dp.boundingRect()));
        auto paint = [dp](QPainter& p, const QTransform& t) {
            p.setWorldTransform(t);
            p.fillPath(dp, QColor(0, 0, 0, 255));
        };
        if (isPixelRect(dp)) {
            intersectClip(bounds, {}, true);
            return;
        }
        // Within the bitmap and small enough: the coverage over the whole bounds, painted once and kept.
        const QRect canvas(0, 0, bitmap->width(), bitmap->height());
        if (!bounds.isEmpty() && canvas.contains(bounds) && qsizetype(bounds.width()) * bounds.height() <= ClipCoverageCache::kMaxMaskBytes) {
            ClipCoverageCache::Key key;
            key.outline.reserve(std::size_t(dp.elementCount()) * 3);
            // The outline is taken after the transform to canvas pixels, so the same path under
            // another CTM gets its own entry, while different paths that land on the same outline
            // share one. The fill rule and antialiasing are part of the key because they change
            // the coverage.
            for (int i = 0; i < dp.elementCount(); ++i) {
                const QPainterPath::Element el = dp.elementAt(i);
                key.outline.push_back(double(el.type));
                key.outline.push_back(el.x);
                key.outline.push_back(el.y);
            }
            key.rule = int(dp.fillRule());
            key.antialias = g().antialias;
            key.bounds = bounds;
            QImage whole = ClipCoverageCache::shared().find(key);
            if (whole.isNull()) {
                whole = QImage(bounds.size(), QImage::Format_Alpha8);
                whole.fill(0);
                // Painted over the shape's full bounds and without regard to the current clip.
                // That keeps the cached mask valid for later calls under other clips; the function
                // given to intersectClip() copies out the window it needs.
                paintedCoverage(paint)(whole, bounds.topLeft());
                ClipCoverageCache::shared().add(std::move(key), whole);
            }
            intersectClip(bounds,
                          [whole, bounds](QImage& mask, const QPoint& at) {
                              // The mask being filled covers the shape's bounds cut by the old
                              // clip, so its corner may lie inside the cached picture. The
                              // difference of the corners is the part to skip.
                              const int dx = at.x() - bounds.x(), dy = at.y() - bounds.y();
                              for (int y = 0; y < mask.height(); ++y)
                                  std::memcpy(mask.scanLine(y), whole.constScanLine(y + dy) + dx, std::size_t(mask.width()));
                          },
                          false);
            return;
        }
        intersectClip(bounds, paintedCoverage(paint), false);
    }

    // True when the device path is one rectangle with edges along the axes; `box` is set to it.
    static bool axisRect(const QPainterPath& dp, QRectF* box) {
        // Like isPixelRect() but without asking for whole pixels. `box` is written on success and
        // left alone otherwise.
        const int n = dp.elementCount();
        if (n < 4 || n > 5) return false;
        const QRectF br = dp.boundingRect();
        if (!(br.width() > 0 && br.height() > 0)) return false;
        QPointF pts[5];
        for (int i = 0; i < n; ++i) {
            const QPainterPath::Element el = dp.elementAt(i);
            if (i == 0 ? !el.isMoveTo() : !el.isLineTo()) return false;
            pts[i] = QPointF(el.x, el.y);
            if (!((el.x == br.left() || el.x == br.right()) && (el.y == br.top() || el.y == br.bottom()))) return false;
        }
        int corners = 0;
        for (int i = 0; i < n; ++i) {
            const QPointF a = pts[i], b = pts[(i + 1) % n];
            if (a == b) continue;
            if (a.x() != b.x() && a.y() != b.y()) return false;   // a diagonal edge
            ++corners;
        }
        if (corners != 4) return false;
        *box = br;
        return true;
    }

    // Clips to a rectangle along the axes (canvas pixels). Edges within rounding noise of whole pixels
    // are taken as whole, and such a rectangle needs no mask; otherwise each pixel is covered by the
    // area the rectangle leaves on it, with the pixels inside fully covered.
    void clipToAxisRect(const QRectF& box) {
        const QRectF r = clampRectF(box);
        // Also reached for NaN edges, for which clampRectF() returns an empty rectangle; the clip
        // is then closed.
        if (r.isEmpty()) {
            intersectClip(QRect(), {}, true);
            return;
        }
        auto snapped = [](double v) {
            const double w = std::round(v);
            return std::abs(v - w) <= 1e-6 ? w : v;
        };
        const double l = snapped(r.left()), t = snapped(r.top()), rr = snapped(r.right()), b = snapped(r.bottom());
        const bool whole = l == std::round(l) && t == std::round(t) && rr == std::round(rr) && b == std::round(b);
        // The outer bounds include pixels that are partly covered, the inner rectangle below only
        // those covered completely. For a span from 1.25 to 4.5 these are the columns 1 to 4 and 2
        // to 3; a span within one pixel has an empty inner part.
        const QRect bounds = alignedRect(QRectF(QPointF(l, t), QPointF(rr, b)));
        if (whole) {
            intersectClip(bounds, {}, true);
            return;
        }
        // Uses the edges before they are placed on the 1/64 grid. That is consistent, because
        // whole pixels lie on the grid and rounding to it cannot carry an edge past one, so these
        // pixels still come out as 255.
        const QRect inner(QPoint(int(std::ceil(l)), int(std::ceil(t))), QPoint(int(std::floor(rr)) - 1, int(std::floor(b)) - 1));
        // Edges placed on the painter's grid of 1/64 pixel, so coverage comes out as its does.
        auto grid = [](double v) { return std::round(v * 64) / 64; };
        intersectClip(bounds,
                      [l = grid(l), t = grid(t), rr = grid(rr), b = grid(b)](QImage& mask, const QPoint& at) {
                          // How much of the pixel at `p` (along one axis) the span [lo, hi] covers.
                          auto cover = [](int p, double lo, double hi) {
                              return std::clamp(std::min(hi, p + 1.0) - std::max(lo, double(p)), 0.0, 1.0);
                          };
                          std::vector<double> across(std::size_t(mask.width()));
                          std::vector<uchar> fullRow(std::size_t(mask.width()));
                          for (int x = 0; x < mask.width(); ++x) {
                              // Coverage of a rectangle is the product of its horizontal and
                              // vertical shares, so the columns are worked out once for all rows.
                              // For a span from 1.25 to 4.5 in a fully covered row, column 1 gets
                              // 0.75 * 255 = 191 and column 4 gets 0.5 * 255 = 128, both rounded.
                              across[std::size_t(x)] = cover(at.x() + x, l, rr);
                              fullRow[std::size_t(x)] = uchar(std::lround(255.0 * across[std::size_t(x)]));
                          }
                          for (int y = 0; y < mask.height(); ++y) {
                              const double down = cover(at.y() + y, t, b);
                              uchar* m = mask.scanLine(y);
                              if (down == 1) {
                                  std::memcpy(m, fullRow.data(), fullRow.size());
                                  continue;
                              }
                              for (int x = 0; x < mask.width(); ++x)
                                  m[x] = uchar(std::lround(255.0 * down * across[std::size_t(x)]));
                          }
                      },
                      false, inner);
    }

    // --- images ---
    // Draws stored pixels through `storedToUser`.
    void drawPixels(const Bitmap& src, const QTransform& storedToUser) {
        if (src.width() <= 0 || src.height() <= 0) return;
        ensureWritable();
        const GState& s = g();
        const QTransform t = storedToUser * userToCanvas(s);
        // The visible part is traced back to source pixels below, which needs the inverse. A
        // transform without one would flatten the picture to a line or a point, so nothing is
        // drawn.
        if (!t.isInvertible()) return;
        const QRect full(0, 0, src.width(), src.height());
        const QRectF mapped = t.mapRect(QRectF(full));
        const QRect visible = interestRegion(top(), s) & alignedRect(clampRectF(mapped));
        if (visible.isEmpty()) return;
        // Limits the work to the source pixels that can show, with two more on each side for the
        // smoothing filter and for rounding. A strongly enlarged picture thus costs no more than
        // the part in view.
        QRect sub = alignedRect(t.inverted().mapRect(QRectF(visible))).adjusted(-2, -2, 2, 2) & full;
        if (sub.isEmpty()) return;

        QImage work = qt::wrapConst(src, sub);
        // Moves the cut-out back to its place in the full picture before the original transform is
        // applied.
        QTransform subToCanvas = QTransform::fromTranslate(sub.x(), sub.y()) * t;
        const double kx = std::hypot(t.m11(), t.m12()), ky = std::hypot(t.m21(), t.m22());
        // Large reductions: good qualities average the source down to the drawn size first; the fast
        // ones sample it down only when a colour conversion follows, so that only what is drawn is
        // converted.
        const bool converts = !sameSpace(src.colorSpace(), space);
        const bool fast = s.interpolation == InterpolationQuality::None || s.interpolation == InterpolationQuality::Low;
        const bool reduce = (kx < 0.5 || ky < 0.5) && (!fast || converts);
        if (reduce) {
            // Each side is reduced by its own scale but never enlarged: 4000 pixels drawn at 0.25
            // become 1000, while a side that is drawn larger keeps its count. The result has at
            // least one pixel, however small the drawing.
            const int nw = std::max(1, int(std::lround(sub.width() * std::min(kx, 1.0))));
            const int nh = std::max(1, int(std::lround(sub.height() * std::min(ky, 1.0))));
            QImage scaled(nw, nh, work.format());
            if (scaled.isNull() ||
                !resizePixels(work.constBits(), work.width(), work.height(), std::size_t(work.bytesPerLine()),
                              scaled.bits(), nw, nh, std::size_t(scaled.bytesPerLine()),
                              fast ? ResizeFilter::Nearest : ResizeFilter::Area, src.hasAlpha()))
                return;
            // The reduced picture has fewer pixels for the same area, so the transform is
            // stretched to match. The factors use the rounded sizes, which keeps the edges exactly
            // where they were.
            subToCanvas = QTransform::fromScale(double(sub.width()) / nw, double(sub.height()) / nh) * subToCanvas;
            work = std::move(scaled);
        }
        if (converts) {
            if (!reduce) work = work.copy();   // own the pixels (the view reads the source bitmap)
            // Converts in place, so `work` must own its pixels here: either the reduced picture
            // from above or the copy just made. Converting after the reduction means fewer pixels
            // to convert.
            convertQImage(work, *src.colorSpace(), *space);
        }
        Item it;
        it.bounds = mapped;
        it.paint = [work = std::move(work), subToCanvas](QPainter& p, const QTransform& toSurf, const QRect&) {
            QTransform t = subToCanvas * toSurf;
            // Pixel for pixel: copy without filtering, which is exact where the filter would blur
            // by rounding.
            const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
            if (snapPixelExact(t)) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.setWorldTransform(t);
            p.drawImage(QPointF(0, 0), work);
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        };
        draw(it, s);
    }

    QTransform imageToUser(const Rect& rect, const Image& image) const {
        const Bitmap& b = *image.bitmap();
        const Size ps = image.pixelSize();
        const QTransform storedToUpright =
            toQ(orientationTransform(image.orientation(), b.width(), b.height())).inverted();
        return storedToUpright * uprightToUser(rect, ps.width, ps.height);
    }
    QTransform bitmapToUser(const Rect& rect, const Bitmap& b) const {
        const double sx = rect.width() / b.width(), sy = rect.height() / b.height();
        // Ignores the context's origin, unlike uprightToUser(): row 0 goes to y + height in both
        // cases. In a top-left context, where user y runs down, the bitmap therefore appears
        // flipped top to bottom.
        return QTransform(sx, 0, 0, -sy, rect.x(), rect.y() + rect.height());
    }

    // --- gradients ---
    std::vector<std::uint32_t> gradientTable(const Gradient& gr) const {
        constexpr int kSize = 1024;
        std::vector<std::uint32_t> lut(kSize);
        struct S {
            double t;
            std::array<double, 4> c;
        };
        // Colours are converted to the context's space first and mixed there, without
        // premultiplying. Values that are not finite become 0 and the rest are limited to 0..1. At
        // least one stop is needed, which drawGradient() checks before coming here.
        std::vector<S> stops;
        for (const auto& st : gr.stops()) {
            auto c = st.color.rgbaIn(*space);
            for (auto& v : c) v = std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0);
            stops.push_back({st.location, c});
        }
        // `j` only moves forward, so the stops must be in rising order of location. Two stops at
        // the same location give a hard edge: for steps beyond it `j` has moved on to the second
        // one, so the first no longer takes part.
        std::size_t j = 0;
        for (int i = 0; i < kSize; ++i) {
            const double t = double(i) / (kSize - 1);
            while (j + 1 < stops.size() && stops[j + 1].t < t) ++j;
            std::array<double, 4> c;
            if (t <= stops.front().t) {
                c = stops.front().c;
            } else if (j + 1 >= stops.size()) {
                c = stops.back().c;
            } else {
                const S& a = stops[j];
                const S& b = stops[j + 1];
                const double span = b.t - a.t;
                // With stops at 0 and 0.5, step 256 is t = 256 / 1023, about 0.25, and f is about
                // 0.5, so it gets an even mix. A zero span takes the later stop and avoids the
                // division.
                const double f = span > 0 ? (t - a.t) / span : 1.0;
                for (int k = 0; k < 4; ++k) c[k] = a.c[k] + (b.c[k] - a.c[k]) * f;
            }
            lut[std::size_t(i)] = pixel::pack(pixel::unitByte(c[0]), pixel::unitByte(c[1]), pixel::unitByte(c[2]),
                                              pixel::unitByte(c[3]));
        }
        return lut;
    }

    // An axial gradient from p0 to p1, or a radial one between the circles (p0, r0) and (p1, r1).
    struct GradientShape {
        bool radial = false;
        Point p0, p1;
        double r0 = 0, r1 = 0;
        bool before = false, after = false;

        // The gradient parameter at a user-space point; false where nothing is painted.
        bool at(double ux, double uy, double* t) const {
            const double dx = p1.x - p0.x, dy = p1.y - p0.y;
            const double px = ux - p0.x, py = uy - p0.y;
            if (!radial) {
                // Projects the point onto the axis, so points on a line across it share a value.
                // From (0, 0) to (10, 0), the point (2.5, 7) gives 0.25. drawLinearGradient() has
                // refused an axis of length zero, which would divide by zero here.
                double v = (px * dx + py * dy) / (dx * dx + dy * dy);
                return accept(v, t);
            }
            const double dr = r1 - r0;
            // Finds the circles through the point: its distance from the centre p0 + t * d equals
            // r0 + t * dr, which leads to a * t^2 - 2 * b * t + c = 0. For a shared centre, radii
            // 0 and 10 and a point 5 away, a = -100, b = 0 and c = 25, so the roots are -0.5 and
            // 0.5; the larger one is taken and its circle has radius 5.
            const double a = dx * dx + dy * dy - dr * dr;
            const double b = px * dx + py * dy + r0 * dr;
            const double c = px * px + py * py - r0 * r0;
            // When the centres are as far apart as the radii differ, the quadratic term vanishes
            // and the equation has the single root c / (2 * b). If `b` vanishes as well, no
            // parameter can be determined and the point stays unpainted.
            if (std::abs(a) < 1e-12) {
                if (std::abs(b) < 1e-12) return false;
                const double v = c / (2 * b);
                return r0 + v * dr >= 0 && accept(v, t);
            }
            const double disc = b * b - a * c;
            if (disc < 0) return false;
            const double sq = std::sqrt(disc);
            const double ta = (b + sq) / a, tb = (b - sq) / a;
            const double hi = std::max(ta, tb), lo = std::min(ta, tb);
            // The larger parameter wins where its circle exists (radius >= 0) and is painted.
            if (r0 + hi * dr >= 0 && accept(hi, t)) return true;
            return r0 + lo * dr >= 0 && accept(lo, t);
        }
        bool accept(double v, double* t) const {
            // Beyond the ends, the parameter is held at 0 or 1 if that side is extended and
            // refused otherwise. at() tests the radius with the value before it is held, so an
            // extended cone still ends at its tip.
            if (v < 0) {
                if (!before) return false;
                v = 0;
            } else if (v > 1) {
                if (!after) return false;
                v = 1;
            }
            *t = v;
            return true;
        }
    };

    void drawGradient(const Gradient& gr, const GradientShape& shape) {
        if (gr.isEmpty()) return;
        ensureWritable();
        const GState& s = g();
        const QTransform u2c = userToCanvas(s);
        if (!u2c.isInvertible()) return;
        const QTransform c2u = u2c.inverted();
        // Held by shared pointer because the paint function keeps it and may be copied; the copies
        // then use the same table.
        auto lut = std::make_shared<std::vector<std::uint32_t>>(gradientTable(gr));
        Item it;
        // A gradient has no outline of its own, so it covers the whole region that matters and is
        // shaped by the clip. With a shadow this includes the area outside the clip that casts
        // into it.
        it.bounds = QRectF(interestRegion(top(), s));
        it.paint = [lut, c2u, shape](QPainter& p, const QTransform& toSurf, const QRect& region) {
            if (region.isEmpty()) return;
            const double n = double(lut->size() - 1);
            const double sx = c2u.m11(), sy = c2u.m12();
            // An axial gradient whose parameter cannot change along a canvas row (its axis across
            // the rows, the canvas not turned against it) has one value a row.
            const double dx = shape.p1.x - shape.p0.x, dy = shape.p1.y - shape.p0.y;
            // One pixel to the right changes the parameter by (sx * dx + sy * dy) / length^2.
            // Requiring both products to be zero, and not merely their sum, avoids relying on two
            // rounded numbers cancelling.
            const bool perRow = !shape.radial && (sx == 0 || dx == 0) && (sy == 0 || dy == 0);
            // Placed on whole pixels, the gradient is painted in bands of rows, so that no picture
            // of the whole region is made; else in one piece.
            const bool whole = toSurf.type() <= QTransform::TxTranslate && toSurf.dx() == std::floor(toSurf.dx()) &&
                               toSurf.dy() == std::floor(toSurf.dy());
            constexpr int kBandRows = 64;
            const int band = whole ? std::min(region.height(), kBandRows) : region.height();
            // Reused for each band without clearing, since every pixel of the rows in use is
            // written, with 0 where nothing is painted. A region of 150 rows is painted as 64, 64
            // and 22, and the source rectangle of drawImage() keeps the last band from showing
            // leftover rows.
            QImage img(region.width(), band, QImage::Format_ARGB32_Premultiplied);
            if (img.isNull()) return;
            p.setWorldTransform(toSurf);
            for (int y0 = 0; y0 < region.height(); y0 += band) {
                const int rows = std::min(band, region.height() - y0);
                for (int y = 0; y < rows; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
                    // Samples at pixel centres. Along a row the user-space point moves by the same
                    // step each time, so it is found from the row's first point without mapping
                    // each pixel.
                    const QPointF u0 = c2u.map(QPointF(region.x() + 0.5, region.y() + y0 + y + 0.5));
                    if (perRow) {
                        double t;
                        const std::uint32_t v = shape.at(u0.x(), u0.y(), &t) ? (*lut)[std::size_t(std::lround(t * n))] : 0u;
                        std::fill(row, row + region.width(), v);
                        continue;
                    }
                    for (int x = 0; x < region.width(); ++x) {
                        double t;
                        row[x] = shape.at(u0.x() + x * sx, u0.y() + x * sy, &t) ? (*lut)[std::size_t(std::lround(t * n))] : 0u;
                    }
                }
                p.drawImage(QPointF(region.x(), region.y() + y0), img, QRectF(0, 0, region.width(), rows));
            }
        };
        draw(it, s);
    }
};

// ------------------------------------------------------------------------------------------------

BitmapContext::BitmapContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BitmapContext::~BitmapContext() {
    if (!impl_) return;
    // Ends the painters from the innermost layer outwards, before any of the images they paint on
    // is destroyed.
    for (auto it = impl_->surfaces.rbegin(); it != impl_->surfaces.rend(); ++it) (*it)->painter.reset();
}

std::unique_ptr<BitmapContext> BitmapContext::wrap(BitmapPtr bitmap, Origin origin, double scale) {
    if (!bitmap || !(scale > 0) || !std::isfinite(scale) || bitmap->width() <= 0 || bitmap->height() <= 0)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->bitmap = std::move(bitmap);
    impl->origin = origin;
    impl->scale = scale;
    // Set before any colour is resolved, since resolvePaint() converts into this space. An
    // untagged bitmap is drawn into as Display P3, but it is not tagged as such.
    impl->space = impl->bitmap->colorSpace() ? impl->bitmap->colorSpace() : ColorSpace::displayP3();
    impl->surfaces.push_back(std::make_unique<Impl::Surface>());
    impl->attachBase();
    // begin() fails on an image that cannot be painted on; no context is handed out then, so later
    // code may assume that the base surface has a working painter.
    if (!impl->surfaces.front()->painter->isActive()) return nullptr;
    Impl::GState s;
    const double h = impl->bitmap->height();
    // Device y runs up, so a top-left context starts with a flip. With a height of 100 and a scale
    // of 2, user (10, 5) becomes device (20, 90) and canvas row 10; in a bottom-left context it
    // becomes device (20, 10) and canvas row 90.
    s.ctm = origin == Origin::TopLeft ? AffineTransform{scale, 0, 0, -scale, 0, h} : AffineTransform::scale(scale, scale);
    s.fill = impl->resolvePaint(Color::black());
    s.stroke = s.fill;
    s.shadowColor = Color::black().withAlpha(1.0 / 3.0);
    s.shadowQColor = impl->resolveColor(s.shadowColor);
    impl->stack.push_back(std::move(s));
    return std::unique_ptr<BitmapContext>(new BitmapContext(std::move(impl)));
}

std::unique_ptr<BitmapContext> BitmapContext::create(int pixelWidth, int pixelHeight, AlphaInfo alphaInfo,
                                                     ColorSpacePtr space, Origin origin, double scale) {
    if (pixelWidth <= 0 || pixelHeight <= 0 || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    if (!space) space = ColorSpace::displayP3();
    // `space` is moved away here, and wrap() takes the context's space from the bitmap again.
    BitmapPtr b = Bitmap::create(pixelWidth, pixelHeight, alphaInfo, std::move(space));
    if (!b) return nullptr;
    return wrap(std::move(b), origin, scale);
}

int BitmapContext::width() const { return impl_->bitmap->width(); }
int BitmapContext::height() const { return impl_->bitmap->height(); }
AlphaInfo BitmapContext::alphaInfo() const { return impl_->bitmap->alphaInfo(); }
bool BitmapContext::hasAlpha() const { return impl_->bitmap->hasAlpha(); }
const ColorSpacePtr& BitmapContext::colorSpace() const { return impl_->space; }
BitmapContext::Origin BitmapContext::origin() const { return impl_->origin; }
double BitmapContext::scale() const { return impl_->scale; }
const Bitmap& BitmapContext::bitmap() const { return *impl_->bitmap; }

void BitmapContext::save() { impl_->stack.push_back(impl_->stack.back()); }
void BitmapContext::restore() {
    // The first state is never popped, and inside a layer neither is the layer's own inner state,
    // so surplus calls are ignored. Popping that inner state would bring back the alpha, blend
    // mode and shadow that are meant for the layer as a whole.
    const std::size_t floor = impl_->surfaces.size() > 1 ? impl_->surfaces.back()->stackDepth + 1 : 1;
    if (impl_->stack.size() > floor) impl_->stack.pop_back();
}

// Non-finite arguments are ignored: one NaN would otherwise poison every later drawing.
void BitmapContext::translate(double tx, double ty) {
    if (std::isfinite(tx) && std::isfinite(ty)) impl_->g().ctm = impl_->g().ctm.translated(tx, ty);
}
void BitmapContext::scale(double sx, double sy) {
    if (std::isfinite(sx) && std::isfinite(sy)) impl_->g().ctm = impl_->g().ctm.scaled(sx, sy);
}
void BitmapContext::rotate(double radians) {
    if (std::isfinite(radians)) impl_->g().ctm = impl_->g().ctm.rotated(radians);
}
void BitmapContext::concatCTM(const AffineTransform& t) {
    // Adding the six values tests them together, because a NaN or an infinity in any of them
    // leaves the sum non-finite.
    if (std::isfinite(t.a + t.b + t.c + t.d + t.tx + t.ty)) impl_->g().ctm = t.concat(impl_->g().ctm);
}
AffineTransform BitmapContext::getCTM() const { return impl_->g().ctm; }

void BitmapContext::setAlpha(double alpha) { impl_->g().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0; }
double BitmapContext::alpha() const { return impl_->g().alpha; }
void BitmapContext::setBlendMode(BlendMode mode) { impl_->g().blend = mode; }
BlendMode BitmapContext::blendMode() const { return impl_->g().blend; }

void BitmapContext::setShadow(Size offset, double blur, const Color& color) {
    auto& s = impl_->g();
    s.shadowOffset = {std::isfinite(offset.width) ? offset.width : 0, std::isfinite(offset.height) ? offset.height : 0};
    s.shadowBlur = std::isfinite(blur) ? std::max(0.0, blur) : 0;
    s.shadowColor = color;
    s.shadowQColor = impl_->resolveColor(color);
    // A pattern or a fully transparent colour switches the shadow off, which spares draw() the
    // temporary images. The colour is resolved here once, so drawing needs no conversion.
    s.shadowOn = !color.isPattern() && s.shadowQColor.alpha() > 0;
}
void BitmapContext::setShadow(Size offset, double blur) { setShadow(offset, blur, Color::black().withAlpha(1.0 / 3.0)); }
void BitmapContext::clearShadow() { impl_->g().shadowOn = false; }
void BitmapContext::setInterpolationQuality(InterpolationQuality q) { impl_->g().interpolation = q; }
InterpolationQuality BitmapContext::interpolationQuality() const { return impl_->g().interpolation; }
void BitmapContext::setShouldAntialias(bool antialias) { impl_->g().antialias = antialias; }

void BitmapContext::setFillColor(const Color& color) { impl_->g().fill = impl_->resolvePaint(color); }
void BitmapContext::setStrokeColor(const Color& color) { impl_->g().stroke = impl_->resolvePaint(color); }
const Color& BitmapContext::fillColor() const { return impl_->g().fill.color; }
const Color& BitmapContext::strokeColor() const { return impl_->g().stroke.color; }
void BitmapContext::setPatternPhase(Size phase) { impl_->g().patternPhase = phase; }

void BitmapContext::setLineWidth(double width) { impl_->g().lineWidth = std::isfinite(width) ? std::max(0.0, width) : 1.0; }
double BitmapContext::lineWidth() const { return impl_->g().lineWidth; }
void BitmapContext::setLineCap(LineCap cap) { impl_->g().cap = cap; }
void BitmapContext::setLineJoin(LineJoin join) { impl_->g().join = join; }
void BitmapContext::setMiterLimit(double limit) { impl_->g().miterLimit = std::isfinite(limit) ? std::max(1.0, limit) : 10.0; }
void BitmapContext::setLineDash(double phase, const std::vector<double>& lengths) {
    auto& s = impl_->g();
    s.dashPhase = std::isfinite(phase) ? phase : 0;
    s.dash.clear();
    // Negative and non-finite lengths become 0 but keep their place, so the alternation of dashes
    // and gaps is not shifted. penFor() deals with the zeros.
    for (double d : lengths) s.dash.push_back(std::isfinite(d) ? std::max(0.0, d) : 0.0);
}

void BitmapContext::fillPath(const Path& path, FillRule rule) {
    drawPath(path, rule == FillRule::EvenOdd ? PathDrawingMode::EOFill : PathDrawingMode::Fill);
}
void BitmapContext::strokePath(const Path& path) { drawPath(path, PathDrawingMode::Stroke); }
void BitmapContext::drawPath(const Path& path, PathDrawingMode mode) {
    if (path.isEmpty()) return;
    // A true result means the fill is finished, even if no pixel was visible. On false nothing has
    // been drawn yet and the general way takes over.
    if (impl_->fillOpaquePixelRect(path, mode)) return;
    impl_->draw(impl_->pathItem(path, mode));
}
namespace {
// One NaN or infinity makes the sum non-finite, so a single test covers the four values.
bool finiteRect(const Rect& r) { return std::isfinite(r.x() + r.y() + r.width() + r.height()); }
}  // namespace

void BitmapContext::fillRect(const Rect& rect) {
    if (finiteRect(rect)) fillPath(Path::rect(rect));
}
void BitmapContext::fillRects(const std::vector<Rect>& rects) {
    // The rectangles go into one path and one fill, so where they overlap a translucent colour is
    // laid down at most once. Non-finite ones are left out without dropping the rest.
    Path p;
    for (const Rect& r : rects)
        if (finiteRect(r)) p.addRect(r);
    fillPath(p);
}
void BitmapContext::strokeRect(const Rect& rect) {
    if (finiteRect(rect)) strokePath(Path::rect(rect));
}
void BitmapContext::strokeRectWithWidth(const Rect& rect, double width) {
    // The width is changed inside a saved state, so the caller's line width is back afterwards.
    save();
    setLineWidth(width);
    strokePath(Path::rect(rect));
    restore();
}
void BitmapContext::fillEllipse(const Rect& rect) {
    if (finiteRect(rect)) fillPath(Path::ellipse(rect));
}
void BitmapContext::strokeEllipse(const Rect& rect) {
    if (finiteRect(rect)) strokePath(Path::ellipse(rect));
}
void BitmapContext::strokeLine(Point from, Point to) {
    Path p;
    p.moveTo(from);
    p.lineTo(to);
    strokePath(p);
}
void BitmapContext::clearRect(const Rect& rect) {
    if (!finiteRect(rect)) return;
    impl_->ensureWritable();
    // Works on a changed copy of the state, so that the caller's shadow, alpha, blend mode and
    // colour neither affect the clearing nor get lost. The clip and the CTM still apply.
    Impl::GState s = impl_->g();
    s.shadowOn = false;
    s.alpha = 1;
    s.blend = BlendMode::Clear;
    s.fill = impl_->resolvePaint(Color::black());
    // pathItem() reads the current state, so the changed copy is put on the stack while the item
    // is built. It can be taken off before drawing because the item has captured its brush and
    // transform.
    impl_->stack.push_back(s);
    Impl::Item it = impl_->pathItem(Path::rect(rect), PathDrawingMode::Fill);
    impl_->stack.pop_back();
    impl_->draw(it, s);
}

void BitmapContext::clip(const Path& path, FillRule rule) { impl_->clipToPath(path, rule); }
void BitmapContext::clipToRect(const Rect& rect) {
    if (rect.isInfinite()) return;
    // An infinite rectangle leaves the clip alone, checked above, while one with other non-finite
    // values becomes an empty path and closes it. Standardizing turns negative sizes round first.
    impl_->clipToPath(finiteRect(rect) ? Path::rect(rect.standardized()) : Path(), FillRule::Winding);
}
void BitmapContext::clipToRects(const std::vector<Rect>& rects) {
    Path p;
    for (const Rect& r : rects)
        if (finiteRect(r)) p.addRect(r.standardized());
    impl_->clipToPath(p, FillRule::Winding);
}
void BitmapContext::clipToMask(const Rect& rect, const ImagePtr& mask) {
    if (!mask || !mask->bitmap()) {
        // A missing mask is taken as one that covers nothing, so later drawing is hidden rather
        // than left unclipped.
        impl_->intersectClip(QRect(), {}, true);
        return;
    }
    // Coverage picture: the alpha of a picture with alpha, else its luminance.
    const QImage up = uprightImage(*mask, nullptr);
    QImage cover(up.size(), QImage::Format_Alpha8);
    const bool useAlpha = mask->hasAlpha();
    for (int y = 0; y < up.height(); ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(up.constScanLine(y));
        uchar* d = cover.scanLine(y);
        for (int x = 0; x < up.width(); ++x) {
            const std::uint32_t p = s[x];
            // The luminance weights 77, 150 and 29 add up to 256, so the shift by 8 divides by
            // their sum, and 128 rounds to the nearest value. White gives (255 * 256 + 128) >> 8 =
            // 255, full coverage.
            d[x] = useAlpha ? uchar(p >> 24)
                            : uchar((((p >> 16) & 255u) * 77u + ((p >> 8) & 255u) * 150u + (p & 255u) * 29u + 128u) >> 8);
        }
    }
    const QTransform t = impl_->uprightToUser(rect, up.width(), up.height()) * impl_->userToCanvas();
    const QRect bounds = alignedRect(clampRectF(t.mapRect(QRectF(0, 0, up.width(), up.height()))));
    // The picture is drawn as coverage with the state's smoothing and antialiasing. No inner part
    // is passed, since which pixels are fully covered is not known without reading the mask.
    impl_->intersectClip(bounds, impl_->paintedCoverage([cover, t](QPainter& p, const QTransform& toMask) {
                             p.setWorldTransform(t * toMask);
                             p.drawImage(QPointF(0, 0), cover);
                         }),
                         false);
}
Rect BitmapContext::clipBoundingBox() const {
    const QRect canvas(0, 0, width(), height());
    const QRect b = impl_->g().clip ? impl_->g().clip->bounds : canvas;
    if (b.isEmpty()) return Rect::null();
    const QTransform u2c = impl_->userToCanvas();
    if (!u2c.isInvertible()) return Rect::null();
    // The result is the box around the clip's bounds in user space. Under a rotated CTM it is
    // larger than the clip itself, and the clip's soft mask plays no part in it.
    const QRectF u = u2c.inverted().mapRect(QRectF(b));
    return Rect(u.x(), u.y(), u.width(), u.height());
}

void BitmapContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options) {
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double len2 = dx * dx + dy * dy;
    // The negated test refuses both a zero length and NaN, and the second one an overflow to
    // infinity, so GradientShape::at() can divide by the squared length.
    if (!(len2 > 0) || !std::isfinite(len2)) return;
    Impl::GradientShape shape;
    shape.p0 = start;
    shape.p1 = end;
    shape.before = options & GradientDrawsBeforeStartLocation;
    shape.after = options & GradientDrawsAfterEndLocation;
    impl_->drawGradient(gradient, shape);
}

void BitmapContext::drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius,
                                       Point endCenter, double endRadius, unsigned options) {
    if (!std::isfinite(startRadius) || !std::isfinite(endRadius) || startRadius < 0 || endRadius < 0) return;
    if (!std::isfinite(startCenter.x + startCenter.y + endCenter.x + endCenter.y)) return;
    Impl::GradientShape shape;
    shape.radial = true;
    shape.p0 = startCenter;
    shape.p1 = endCenter;
    shape.r0 = startRadius;
    shape.r1 = endRadius;
    shape.before = options & GradientDrawsBeforeStartLocation;
    shape.after = options & GradientDrawsAfterEndLocation;
    impl_->drawGradient(gradient, shape);
}

void BitmapContext::drawImage(const Rect& rect, const ImagePtr& image) {
    if (image) drawImage(rect, *image);
}
void BitmapContext::drawImage(const Rect& rect, const Image& image) {
    if (!image.bitmap() || rect.isNull() || rect.width() == 0 || rect.height() == 0) return;
    impl_->drawPixels(*image.bitmap(), impl_->imageToUser(rect, image));
}
void BitmapContext::drawBitmap(const Rect& rect, const Bitmap& bitmap) {
    if (rect.isNull() || rect.width() == 0 || rect.height() == 0 || bitmap.width() <= 0) return;
    // Drawing the context's own bitmap would read pixels while they are being overwritten, so a
    // copy serves as the source.
    if (&bitmap == impl_->bitmap.get()) {
        const BitmapPtr copy = bitmap.copy();
        if (copy) impl_->drawPixels(*copy, impl_->bitmapToUser(rect, *copy));
        return;
    }
    impl_->drawPixels(bitmap, impl_->bitmapToUser(rect, bitmap));
}
void BitmapContext::drawTiledImage(const Rect& tileRect, const ImagePtr& image) {
    if (!image || !image->bitmap() || tileRect.isNull() || !(std::abs(tileRect.width()) > 0) ||
        !(std::abs(tileRect.height()) > 0))
        return;
    impl_->ensureWritable();
    const Impl::GState& s = impl_->g();
    QImage tile = uprightImage(*image, impl_->space);
    QBrush brush(tile);
    const QTransform u2c = impl_->userToCanvas(s);
    // The brush goes all the way to canvas pixels here, since the painter fills a rectangle given
    // in canvas pixels. brushFor() stops at user space because its paths are drawn there.
    brush.setTransform(impl_->uprightToUser(tileRect, tile.width(), tile.height()) * u2c);
    Impl::Item it;
    // The tiles repeat without end, so the drawing is limited by the clip and the surface alone.
    it.bounds = QRectF(impl_->interestRegion(impl_->top(), s));
    it.paint = [brush](QPainter& p, const QTransform& toSurf, const QRect& region) {
        p.setWorldTransform(toSurf);
        p.fillRect(QRectF(region), brush);
    };
    impl_->draw(it, s);
}

void BitmapContext::beginTransparencyLayer() { beginTransparencyLayer(Rect::infinite()); }
void BitmapContext::beginTransparencyLayer(const Rect& bounds) {
    impl_->ensureWritable();
    Impl& im = *impl_;
    const Impl::GState& s = im.g();
    // The layer takes up just the part that can be seen, including what would cast a shadow into
    // view if the state has one, as that shadow is made from the finished layer.
    QRect region = im.interestRegion(im.top(), s);
    if (!bounds.isInfinite() && !bounds.isNull()) {
        QRectF b = im.userToCanvas(s).mapRect(QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height()).normalized());
        region &= alignedRect(clampRectF(b));
    }
    auto layerPtr = std::make_unique<Impl::Surface>();
    Impl::Surface& layer = *layerPtr;
    layer.composite = s;
    layer.stackDepth = im.stack.size();
    layer.origin = region.topLeft();
    if (!region.isEmpty()) {
        layer.image = QImage(region.size(), QImage::Format_ARGB32_Premultiplied);
        if (!layer.image.isNull()) {
            layer.image.fill(0);
            layer.painter = std::make_unique<QPainter>(&layer.image);
        }
    }
    // Pushed even when it has no image, so that each begin still has its end. Drawing into such a
    // layer does nothing.
    im.surfaces.push_back(std::move(layerPtr));
    // A copy, taken before the push below, because `s` refers into the stack and growing the stack
    // may move its elements. Alpha, blend mode and shadow are neutral inside: they are applied
    // once to the finished layer from `composite`, and applying them to the parts too would count
    // them twice.
    Impl::GState inner = s;
    inner.alpha = 1;
    inner.blend = BlendMode::Normal;
    inner.shadowOn = false;
    im.stack.push_back(std::move(inner));
}
void BitmapContext::endTransparencyLayer() {
    Impl& im = *impl_;
    // An end without a matching begin is ignored; the first surface is the bitmap and must stay.
    if (im.surfaces.size() < 2) return;
    std::unique_ptr<Impl::Surface> layerPtr = std::move(im.surfaces.back());
    im.surfaces.pop_back();
    Impl::Surface& layer = *layerPtr;
    // Drops the layer's inner state along with any save() inside the layer that was not restored,
    // so the caller finds the state it had at the begin.
    im.stack.resize(layer.stackDepth);
    // The painter has to finish before the image is moved into the item below.
    layer.painter.reset();
    if (layer.image.isNull()) return;
    Impl::GState s = layer.composite;
    // The drawing inside was clipped already; only a shadow needs the clip again.
    if (!s.shadowOn) s.clip.reset();
    s.interpolation = InterpolationQuality::None;
    im.ensureWritable();
    // The layer was popped above, so this draws onto the surface beneath it, which may itself be a
    // layer. The state saved at the begin is used, whatever was changed inside.
    im.draw(Impl::pictureItem(std::move(layer.image), layer.origin), s);
}

ImagePtr BitmapContext::makeImage() {
    // No pixels are copied here. The flag makes the next drawing call go through a copy if the
    // image still holds the bitmap, so the picture stays as it was. Layers that are still open are
    // not part of it, as they reach the bitmap when they end.
    impl_->shared = true;
    return Image::make(impl_->bitmap, impl_->scale, Orientation::Up);
}

}  // namespace gfx
