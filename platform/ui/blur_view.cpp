#include "platform/ui/blur_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/gfx/path.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/make.h"

namespace ui {

namespace {

// Captures larger than this many pixels a side are refused (a material that large would be a
// mistake; the blur makes resolution irrelevant long before).
constexpr int kMaxCaptureSide = 8192;

gfx::Color greyTint(double white, double alpha) { return gfx::Color::white(white, alpha); }

// The map of `layer` into `parent`'s space (layer values as drawn now: presentation values while
// animations run), with the parent's sublayer transform.
gfx::AffineTransform stepTransform(const Layer& layer, const Layer& parent, double now) {
    LayerPtr presentation = layer.hasAnimations() ? layer.presentationLayer(now) : nullptr;
    const Layer& l = presentation ? *presentation : layer;
    const gfx::Point a = l.anchorPointInBounds();
    gfx::Transform3D t = gfx::Transform3D::translation(-a.x, -a.y, 0)
                             .concat(l.transform())
                             .concat(gfx::Transform3D::translation(l.position().x, l.position().y, 0));
    const gfx::Transform3D sub = parent.sublayerTransform();
    if (!sub.isIdentity()) {
        const gfx::Point pa = parent.anchorPointInBounds();
        t = t.concat(gfx::Transform3D::translation(-pa.x, -pa.y, 0))
                .concat(sub)
                .concat(gfx::Transform3D::translation(pa.x, pa.y, 0));
    }
    return t.affine();
}

double deviceScaleOf(const gfx::AffineTransform& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

gfx::Path roundedBounds(const Layer& layer, const gfx::Rect& rect) {
    const double r = std::min(layer.cornerRadius(), std::min(rect.width(), rect.height()) / 2);
    if (r <= 0 || (layer.maskedCorners() & gfx::CornerAll) == 0) return gfx::Path::rect(rect);
    return gfx::Path::roundedRect(rect, layer.maskedCorners(), gfx::Size{r, r});
}

// Draws a picture upright in a y-down user space, whatever the context's origin.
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

// Scales the saturation of premultiplied pixels about their luminance (Rec. 709 weights on the
// stored values), keeping colour <= alpha.
void saturate(gfx::Bitmap& bitmap, double amount) {
    if (amount == 1) return;
    const float s = float(amount);
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint32_t* row = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint32_t p = row[x];
            const float a = float(p >> 24);
            if (a == 0) continue;
            const float r = float((p >> 16) & 255u), g = float((p >> 8) & 255u), b = float(p & 255u);
            const float lum = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            auto q = [&](float c) { return std::uint32_t(std::lround(std::clamp(lum + (c - lum) * s, 0.0f, a))); };
            row[x] = (p & 0xFF000000u) | (q(r) << 16) | (q(g) << 8) | q(b);
        }
    }
}

}  // namespace

// --- Materials --------------------------------------------------------------------------------------------------

BlurMaterial BlurMaterial::forStyle(BlurStyle style, bool dark) {
    switch (style) {
        case BlurStyle::SystemUltraThinMaterial:
            return forStyle(dark ? BlurStyle::SystemUltraThinMaterialDark : BlurStyle::SystemUltraThinMaterialLight, dark);
        case BlurStyle::SystemThinMaterial:
            return forStyle(dark ? BlurStyle::SystemThinMaterialDark : BlurStyle::SystemThinMaterialLight, dark);
        case BlurStyle::SystemMaterial:
            return forStyle(dark ? BlurStyle::SystemMaterialDark : BlurStyle::SystemMaterialLight, dark);
        case BlurStyle::SystemThickMaterial:
            return forStyle(dark ? BlurStyle::SystemThickMaterialDark : BlurStyle::SystemThickMaterialLight, dark);
        case BlurStyle::SystemChromeMaterial:
            return forStyle(dark ? BlurStyle::SystemChromeMaterialDark : BlurStyle::SystemChromeMaterialLight, dark);
        case BlurStyle::Regular: return forStyle(dark ? BlurStyle::Dark : BlurStyle::Light, dark);
        case BlurStyle::Prominent: return forStyle(dark ? BlurStyle::Dark : BlurStyle::ExtraLight, dark);

        case BlurStyle::ExtraLight: return {30, 1.8, greyTint(0.97, 0.5)};
        case BlurStyle::Light: return {30, 1.8, greyTint(1, 0.3)};
        case BlurStyle::Dark: return {30, 1.8, greyTint(0.11, 0.73)};
        case BlurStyle::SystemUltraThinMaterialLight: return {30, 1.8, greyTint(1, 0.35)};
        case BlurStyle::SystemThinMaterialLight: return {30, 1.8, greyTint(1, 0.6)};
        case BlurStyle::SystemMaterialLight: return {40, 1.8, greyTint(1, 0.75)};
        case BlurStyle::SystemThickMaterialLight: return {40, 1.8, greyTint(1, 0.88)};
        case BlurStyle::SystemChromeMaterialLight: return {40, 1.8, greyTint(0.97, 0.8)};
        case BlurStyle::SystemUltraThinMaterialDark: return {30, 1.8, greyTint(0, 0.3)};
        case BlurStyle::SystemThinMaterialDark: return {30, 1.8, greyTint(0, 0.45)};
        case BlurStyle::SystemMaterialDark: return {40, 1.8, greyTint(0, 0.6)};
        case BlurStyle::SystemThickMaterialDark: return {40, 1.8, greyTint(0, 0.7)};
        case BlurStyle::SystemChromeMaterialDark: return {40, 1.8, greyTint(0.1, 0.75)};
    }
    return {30, 1.8, greyTint(1, 0.6)};
}

// --- Backdrop ------------------------------------------------------------------------------------------------------

const Layer& backdropRoot(const Layer& layer) {
    const Layer* l = &layer;
    while (l->superlayer()) l = l->superlayer();
    return *l;
}

void drawBackdrop(gfx::BitmapContext& ctx, const Layer& root, const Layer& target, const gfx::Rect& area) {
    // The chain from the root down to the target.
    std::vector<const Layer*> chain;
    for (const Layer* l = &target; l; l = l->superlayer()) {
        chain.push_back(l);
        if (l == &root) break;
    }
    if (chain.back() != &root || chain.size() < 2) return;
    std::reverse(chain.begin(), chain.end());
    const double now = base::Clock::now();

    // From the target's space up to the root's.
    gfx::AffineTransform toRoot;
    for (std::size_t i = chain.size() - 1; i > 0; --i) toRoot = toRoot.concat(stepTransform(*chain[i], *chain[i - 1], now));
    if (!toRoot.isInvertible()) return;

    ctx.save();
    ctx.clipToRect(area);
    ctx.concatCTM(toRoot.inverted());
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const Layer& ancestor = *chain[i];
        const Layer* next = chain[i + 1];
        if (ancestor.masksToBounds()) ctx.clip(roundedBounds(ancestor, ancestor.bounds().standardized()));
        // The ancestor's own drawing (a copy without its sublayers), at full opacity and without the
        // border and shadow that lie over or outside what it holds.
        LayerPtr own = ancestor.presentationLayer(now);
        own->setOpacity(1);
        own->setBorderWidth(0);
        own->setShadowOpacity(0);
        own->setHidden(false);
        own->renderInContext(ctx, now);
        // The siblings drawn before the next layer of the chain.
        for (const Layer* sibling : ancestor.sublayersInDrawingOrder()) {
            if (sibling == next) break;
            ctx.save();
            ctx.concatCTM(stepTransform(*sibling, ancestor, now));
            sibling->renderInContext(ctx, now);
            ctx.restore();
        }
        if (next == &target) break;
        ctx.concatCTM(stepTransform(*next, ancestor, now));
    }
    ctx.restore();
}

gfx::ImagePtr captureBackdrop(const Layer& root, const Layer& target, const gfx::Rect& area, double scale,
                              gfx::ColorSpacePtr space) {
    const gfx::Rect a = area.standardized();
    if (a.isNull() || a.isEmpty() || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    const double w = std::ceil(a.width() * scale - 1e-6), h = std::ceil(a.height() * scale - 1e-6);
    if (!(w >= 1 && h >= 1 && w <= kMaxCaptureSide && h <= kMaxCaptureSide)) {
        if (w > kMaxCaptureSide || h > kMaxCaptureSide) base::log::warning("blur: backdrop area too large to capture");
        return nullptr;
    }
    auto ctx = gfx::BitmapContext::create(int(w), int(h), gfx::AlphaInfo::PremultipliedFirst,
                                          space ? std::move(space) : gfx::ColorSpace::displayP3(),
                                          gfx::BitmapContext::Origin::TopLeft, scale);
    if (!ctx) return nullptr;
    ctx->translate(-a.x(), -a.y());
    drawBackdrop(*ctx, root, target, a);
    return ctx->makeImage();
}

void drawMaterial(gfx::BitmapContext& ctx, const Layer& target, const gfx::Rect& rect, const BlurMaterial& material) {
    const gfx::Rect r = rect.standardized();
    if (r.isNull() || r.isEmpty()) return;
    const double deviceScale = deviceScaleOf(ctx.getCTM());
    if (!(deviceScale > 0) || !std::isfinite(deviceScale)) return;
    const double sigma = std::max(0.0, material.blurRadius / 2);
    const double scale = sigma > 0 ? std::min(deviceScale, kBlurSigmaPixels / sigma) : deviceScale;

    // The backdrop with room for the blur around the rectangle, but not past the tree's own bounds
    // (there the edge pixels extend instead of fading to nothing).
    const Layer& root = backdropRoot(target);
    gfx::Rect area = r.insetBy(-3 * sigma, -3 * sigma);
    if (&root != &target) {
        const gfx::Rect rootInTarget = target.convertRectFrom(root.bounds(), &root);
        const gfx::Rect limited = area.intersection(rootInTarget);
        area = (limited.isNull() || limited.isEmpty()) ? r : limited.unionWith(r);
    }
    // Whole capture pixels, so the picture maps back without resampling offsets.
    area = gfx::Rect(area.x(), area.y(), std::ceil(area.width() * scale - 1e-6) / scale,
                     std::ceil(area.height() * scale - 1e-6) / scale);

    ctx.save();
    ctx.clip(roundedBounds(target, r));
    if (gfx::ImagePtr backdrop = captureBackdrop(root, target, area, scale, ctx.colorSpace())) {
        gfx::BitmapPtr blurred = gfx::gaussianBlur(*backdrop->bitmap(), sigma * scale, gfx::BlurEdges::Extend);
        if (blurred) {
            saturate(*blurred, material.saturation);
            drawImageUpright(ctx, area, gfx::Image::make(std::move(blurred), scale));
        }
    }
    ctx.setFillColor(material.tint);
    ctx.fillRect(r);
    ctx.restore();
}

// --- The view ------------------------------------------------------------------------------------------------------

VisualEffectView::VisualEffectView() : VisualEffectView(std::nullopt) {}

VisualEffectView::VisualEffectView(std::optional<BlurStyle> style) : style_(style) {
    contentView_ = make<View>();
    addSubview(contentView_);
    refresh();
}

VisualEffectView::~VisualEffectView() = default;

void VisualEffectView::setStyle(std::optional<BlurStyle> style) {
    style_ = style;
    refresh();
}

std::optional<BlurMaterial> VisualEffectView::material() const {
    if (!style_) return std::nullopt;
    return BlurMaterial::forStyle(*style_, traitCollection().isDark());
}

void VisualEffectView::refresh() {
    const std::optional<BlurMaterial> m = material();
    if (!m) {
        layer()->drawBlock = nullptr;
    } else {
        std::weak_ptr<Layer> weak = layer();
        layer()->drawBlock = [weak, material = *m](gfx::BitmapContext& ctx) {
            if (auto self = weak.lock()) drawMaterial(ctx, *self, self->bounds(), material);
        };
    }
    setNeedsDisplay();
}

void VisualEffectView::layoutSubviews() {
    View::layoutSubviews();
    contentView_->setFrame(bounds());
}

void VisualEffectView::traitCollectionDidChange(const TraitCollection& previous) {
    View::traitCollectionDidChange(previous);
    refresh();
}

}  // namespace ui
