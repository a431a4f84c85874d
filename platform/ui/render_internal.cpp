#include "platform/ui/render_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui::detail {

double deviceScaleOf(const gfx::AffineTransform& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

gfx::Path roundedRectPath(const gfx::Rect& rect, double radius, unsigned corners) {
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    if (!(r > 0) || (corners & gfx::CornerAll) == 0) return gfx::Path::rect(rect);
    return gfx::Path::roundedRect(rect, corners, gfx::Size{r, r});
}

DeviceRect deviceRectFor(const gfx::BitmapContext& ctx, const gfx::Rect& user) {
    DeviceRect d;
    if (user.isNull() || user.isEmpty()) return d;
    gfx::Rect dev = ctx.getCTM().apply(user.standardized());
    if (dev.isNull()) return d;
    const double x0 = std::max(0.0, std::floor(dev.minX())), y0 = std::max(0.0, std::floor(dev.minY()));
    const double x1 = std::min<double>(ctx.width(), std::ceil(dev.maxX()));
    const double y1 = std::min<double>(ctx.height(), std::ceil(dev.maxY()));
    if (!(x1 > x0) || !(y1 > y0)) return d;
    d.x = int(x0), d.y = int(y0), d.w = int(x1 - x0), d.h = int(y1 - y0);
    return d;
}

std::unique_ptr<gfx::BitmapContext> offscreenFor(const gfx::BitmapContext& like, const DeviceRect& dev,
                                                 const gfx::AffineTransform& userToDevice, gfx::BitmapPtr target) {
    auto c = target ? gfx::BitmapContext::wrap(std::move(target), like.origin(), like.scale())
                    : gfx::BitmapContext::create(dev.w, dev.h, gfx::AlphaInfo::PremultipliedFirst, like.colorSpace(),
                                                 like.origin(), like.scale());
    if (!c) return nullptr;
    c->concatCTM(c->getCTM().inverted());
    c->concatCTM(userToDevice.concat(gfx::AffineTransform::translation(-dev.x, -dev.y)));
    return c;
}

void compositeDevice(gfx::BitmapContext& ctx, const DeviceRect& dev, const gfx::Bitmap& bitmap, bool keepShadow) {
    ctx.save();
    ctx.concatCTM(ctx.getCTM().inverted());
    ctx.setInterpolationQuality(gfx::InterpolationQuality::None);
    if (!keepShadow) ctx.clearShadow();
    ctx.drawBitmap(dev.rect(), bitmap);
    ctx.restore();
}

void drawImageUpright(gfx::BitmapContext& ctx, const gfx::Rect& rect, const gfx::ImagePtr& image) {
    if (ctx.origin() == gfx::BitmapContext::Origin::TopLeft) {
        ctx.drawImage(rect, image);
        return;
    }
    ctx.save();
    ctx.translate(0, rect.minY() + rect.maxY());
    ctx.scale(1, -1);
    ctx.drawImage(rect, image);
    ctx.restore();
}

// --- DrawingCache -------------------------------------------------------------------------------------------

namespace {

// Whether two device translations differ by whole pixels (the drawing sits at the same place inside
// a pixel), up to rounding: 1169.9999999 and 1170.0000001 are the same phase.
bool samePhase(double a, double b) {
    const double d = a - b;
    return std::fabs(d - std::round(d)) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// The smallest part of `bitmap` that holds every pixel that is not fully transparent, in its own
// pixel rows (top-down); w = 0 when there is none.
DeviceRect paintedPart(const gfx::Bitmap& bitmap) {
    int x0 = bitmap.width(), x1 = -1, y0 = bitmap.height(), y1 = -1;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint32_t* row = bitmap.row(y);
        int first = -1, last = -1;
        for (int x = 0; x < bitmap.width(); ++x) {
            if (row[x] >> 24) {
                first = x;
                break;
            }
        }
        if (first < 0) continue;
        for (int x = bitmap.width() - 1; x >= first; --x) {
            if (row[x] >> 24) {
                last = x;
                break;
            }
        }
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

bool DrawingCache::matches(const Entry& e, const gfx::BitmapContext& ctx, const gfx::Rect& area, std::uint64_t version,
                           bool snap) {
    const gfx::AffineTransform m = ctx.getCTM();
    return e.version == version && e.area == area && e.a == m.a && e.b == m.b && e.c == m.c && e.d == m.d &&
           (snap || (samePhase(m.tx, e.tx) && samePhase(m.ty, e.ty))) && e.space == ctx.colorSpace().get() &&
           e.origin == ctx.origin() && e.scale == ctx.scale();
}

void DrawingCache::draw(gfx::BitmapContext& ctx, const gfx::Rect& area, std::uint64_t version,
                        const std::function<void(gfx::BitmapContext&)>& drawing, bool snap) {
    if (!drawing) return;
    const gfx::AffineTransform m = ctx.getCTM();
    const gfx::Rect a = area.standardized();
    const gfx::Rect devArea = a.isNull() || a.isEmpty() ? gfx::Rect::null() : m.apply(a);
    const bool cacheable = ctx.blendMode() == gfx::BlendMode::Normal && !devArea.isNull() &&
                           std::isfinite(devArea.width()) && std::isfinite(devArea.height()) &&
                           std::fabs(devArea.x()) < 1e9 && std::fabs(devArea.y()) < 1e9 &&
                           (std::ceil(devArea.maxX()) - std::floor(devArea.minX())) *
                                   (std::ceil(devArea.maxY()) - std::floor(devArea.minY())) <=
                               kMaxPixels;
    if (!cacheable) {
        drawing(ctx);
        return;
    }

    std::shared_ptr<const Entry> entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!matches(**it, ctx, a, version, snap)) continue;
            entry = *it;
            std::rotate(entries_.begin(), it, it + 1);
            break;
        }
    }
    if (!entry) {
        // Draw over the whole device pixels the area covers, then keep only the painted part.
        DeviceRect whole;
        whole.x = int(std::floor(devArea.minX()));
        whole.y = int(std::floor(devArea.minY()));
        whole.w = int(std::ceil(devArea.maxX())) - whole.x;
        whole.h = int(std::ceil(devArea.maxY())) - whole.y;
        auto made = std::make_shared<Entry>();
        made->version = version;
        made->area = a;
        made->a = m.a, made->b = m.b, made->c = m.c, made->d = m.d, made->tx = m.tx, made->ty = m.ty;
        made->space = ctx.colorSpace().get();
        made->origin = ctx.origin();
        made->scale = ctx.scale();
        if (!whole.empty()) {
            gfx::BitmapPtr full = gfx::Bitmap::create(whole.w, whole.h, gfx::AlphaInfo::PremultipliedFirst, ctx.colorSpace());
            auto off = full ? offscreenFor(ctx, whole, m, full) : nullptr;
            if (!off) {
                drawing(ctx);
                return;
            }
            drawing(*off);
            off.reset();
            const DeviceRect painted = paintedPart(*full);
            if (!painted.empty()) {
                gfx::BitmapPtr cut = full;
                if (painted.w != full->width() || painted.h != full->height()) {
                    cut = gfx::Bitmap::create(painted.w, painted.h, gfx::AlphaInfo::PremultipliedFirst, ctx.colorSpace());
                    if (!cut) {
                        cut = full;
                    } else {
                        for (int y = 0; y < painted.h; ++y)
                            std::memcpy(cut->row(y), full->row(painted.y + y) + painted.x, cut->bytesPerRow());
                    }
                }
                const bool wholeKept = cut == full;
                // Rows are stored top-down; device y counts up from the bottom.
                made->dev = wholeKept ? whole
                                      : DeviceRect{whole.x + painted.x, whole.y + (whole.h - painted.y - painted.h),
                                                   painted.w, painted.h};
                made->bitmap = std::move(cut);
            }
        }
        entry = made;
        std::lock_guard<std::mutex> lock(mutex_);
        // Pictures of an older version are of no more use.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [&](const auto& e) { return e->version != version; }),
                       entries_.end());
        entries_.insert(entries_.begin(), std::move(made));
        if (entries_.size() > kEntries) entries_.resize(kEntries);
        ++drawCount_;
    }
    if (!entry->bitmap) return;
    // The same phase: the drawing moved by whole pixels since it was made (or is moved to the nearest
    // ones when snapping).
    DeviceRect at = entry->dev;
    at.x += int(std::lround(m.tx - entry->tx));
    at.y += int(std::lround(m.ty - entry->ty));
    compositeDevice(ctx, at, *entry->bitmap, /*keepShadow=*/true);
}

void DrawingCache::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

std::uint64_t DrawingCache::drawCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawCount_;
}

}  // namespace ui::detail
