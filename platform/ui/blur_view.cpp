#include "platform/ui/blur_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/log.h"
#include "platform/gfx/path.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/make.h"
#include "platform/ui/render_internal.h"

namespace ui {

namespace {

// Captures larger than this many pixels a side are refused (a material that large would be a
// mistake; the blur makes resolution irrelevant long before).
constexpr int kMaxCaptureSide = 8192;

gfx::Color greyTint(double white, double alpha) { return gfx::Color::white(white, alpha); }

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

// Mixes a value into a signature.
void mix(std::uint64_t& h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}
void mix(std::uint64_t& h, double v) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof v);
    mix(h, bits);
}

bool animates(const Layer& layer, int depth = 0) {
    if (depth > 256 || layer.hasAnimations()) return true;
    if (const LayerPtr m = layer.mask(); m && animates(*m, depth + 1)) return true;
    for (const auto& sub : layer.sublayers())
        if (animates(*sub, depth + 1)) return true;
    return false;
}

// A signature of what a render from `root` draws before `target`: every layer drawn before it (each
// with what it holds), and the ancestors' own properties (their content, clips, opacity, masks,
// placement). nullopt when target is not in root's tree or something there animates.
std::optional<std::uint64_t> beneathSignature(const Layer& root, const Layer& target) {
    if (!target.isDescendantOf(&root) || &target == &root) return std::nullopt;
    std::uint64_t h = 0;
    const Layer* child = &target;
    for (const Layer* up = target.superlayer(); child != &root; child = up, up = up ? up->superlayer() : nullptr) {
        if (!up) return std::nullopt;   // a mask on the way: not a plain backdrop
        if (up->hasAnimations()) return std::nullopt;
        mix(h, reinterpret_cast<std::uintptr_t>(up));
        mix(h, up->ownVersion());
        if (const LayerPtr m = up->mask()) {
            if (animates(*m)) return std::nullopt;
            mix(h, m->ownVersion());
            mix(h, m->contentVersion());
        }
        for (const Layer* sibling : up->sublayersInDrawingOrder()) {
            if (sibling == child) break;
            if (animates(*sibling)) return std::nullopt;
            mix(h, reinterpret_cast<std::uintptr_t>(sibling));
            mix(h, sibling->ownVersion());
            mix(h, sibling->contentVersion());
        }
    }
    mix(h, target.ownVersion());
    return h;
}

}  // namespace

class KeptBackdrop {
public:
    struct Entry {
        std::uint64_t signature = 0;
        gfx::Rect area;
        double scale = 0;
        const gfx::ColorSpace* space = nullptr;
        gfx::ImagePtr blurred;
    };
    // Kept for the copies of one tree: what lies beneath is the caller's promise, not a signature
    // of the layers (which differ from copy to copy).
    bool forCopies = false;
    std::mutex mutex;
    std::optional<Entry> entry;
    // Held while a backdrop is made, so that bands of one frame drawn at once make it once. A
    // backdrop kept for copies may be shared by several materials of one tree, and the backdrop of
    // one of them draws those beneath it: the thread making it may come here again.
    std::recursive_mutex making;
};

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

namespace {
std::atomic<std::uint64_t> gCaptures{0};
}  // namespace

std::uint64_t backdropCaptureCount() { return gCaptures.load(std::memory_order_relaxed); }

gfx::ImagePtr captureBackdrop(const RenderPass& pass, const Layer& target, const gfx::Rect& area, double scale,
                              gfx::ColorSpacePtr space) {
    const gfx::Rect a = area.standardized();
    if (!pass.root || !pass.layerToRoot || !pass.layerToRoot->isInvertible()) return nullptr;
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
    gCaptures.fetch_add(1, std::memory_order_relaxed);
    ctx->translate(-a.x(), -a.y());
    ctx->clipToRect(a);
    ctx->concatCTM(pass.layerToRoot->inverted());
    pass.root->renderInContext(*ctx, pass.animationTime, &target);
    return ctx->makeImage();
}

namespace {

// The blurred backdrop of a material over `r` (target's space) drawn at `deviceScale` pixels per
// point into pixels of `space`, and the area it covers: kept in `kept` when nothing beneath changed,
// else captured, blurred and kept there.
gfx::ImagePtr blurredBackdropFor(const Layer& target, const gfx::Rect& r, const BlurMaterial& material,
                                 const RenderPass& pass, KeptBackdrop* kept, double deviceScale,
                                 const gfx::ColorSpacePtr& space, gfx::Rect& area) {
    const double sigma = std::max(0.0, material.blurRadius / 2);
    const double scale = sigma > 0 ? std::min(deviceScale, kBlurSigmaPixels / sigma) : deviceScale;

    // The backdrop with room for the blur around the rectangle, but not past the root's own bounds
    // (there the edge pixels extend instead of fading to nothing).
    area = r.insetBy(-3 * sigma, -3 * sigma);
    if (pass.root && pass.root != &target && pass.layerToRoot && pass.layerToRoot->isInvertible()) {
        const gfx::Rect rootInTarget = pass.layerToRoot->inverted().apply(pass.root->bounds().standardized());
        const gfx::Rect limited = area.intersection(rootInTarget);
        area = (limited.isNull() || limited.isEmpty()) ? r : limited.unionWith(r);
    }
    // Whole capture pixels, so the picture maps back without resampling offsets.
    area = gfx::Rect(area.x(), area.y(), std::ceil(area.width() * scale - 1e-6) / scale,
                     std::ceil(area.height() * scale - 1e-6) / scale);

    // What lies beneath, with the material and where the render places it.
    std::optional<std::uint64_t> signature;
    if (kept && pass.root && pass.layerToRoot) signature = beneathSignature(*pass.root, target);
    if (signature && kept->forCopies) signature = 0;
    if (signature) {
        const gfx::AffineTransform& m = *pass.layerToRoot;
        for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty, material.blurRadius, material.saturation}) mix(*signature, v);
    }
    gfx::ImagePtr blurredBackdrop;
    auto keptOne = [&] {
        std::lock_guard<std::mutex> lock(kept->mutex);
        const auto& e = kept->entry;
        if (e && e->signature == *signature && e->area == area && e->scale == scale && e->space == space.get())
            blurredBackdrop = e->blurred;
    };
    std::unique_lock<std::recursive_mutex> making;
    if (signature) {
        keptOne();
        if (blurredBackdrop) return blurredBackdrop;
        // Another thread drawing the same render (a band of the screen, or the renderer making
        // backdrops ahead of its bands) may be making it.
        making = std::unique_lock<std::recursive_mutex>(kept->making);
        keptOne();
        if (blurredBackdrop) return blurredBackdrop;
    }
    if (gfx::ImagePtr backdrop = captureBackdrop(pass, target, area, scale, space)) {
        gfx::BitmapPtr blurred = gfx::gaussianBlur(*backdrop->bitmap(), sigma * scale, gfx::BlurEdges::Extend);
        if (blurred) {
            saturate(*blurred, material.saturation);
            blurredBackdrop = gfx::Image::make(std::move(blurred), scale);
        }
    }
    if (signature && blurredBackdrop) {
        std::lock_guard<std::mutex> lock(kept->mutex);
        kept->entry = KeptBackdrop::Entry{*signature, area, scale, space.get(), blurredBackdrop};
    }
    return blurredBackdrop;
}

}  // namespace

void drawMaterial(gfx::BitmapContext& ctx, const Layer& target, const gfx::Rect& rect, const BlurMaterial& material,
                  const RenderPass& pass, KeptBackdrop* kept) {
    const gfx::Rect r = rect.standardized();
    if (r.isNull() || r.isEmpty()) return;
    const double deviceScale = detail::deviceScaleOf(ctx.getCTM());
    if (!(deviceScale > 0) || !std::isfinite(deviceScale)) return;
    gfx::Rect area;
    const gfx::ImagePtr blurredBackdrop =
        blurredBackdropFor(target, r, material, pass, kept, deviceScale, ctx.colorSpace(), area);

    ctx.save();
    ctx.clip(detail::roundedRectPath(r, target.cornerRadius(), target.maskedCorners()));
    if (blurredBackdrop) detail::drawImageUpright(ctx, area, blurredBackdrop);
    ctx.setFillColor(material.tint);
    ctx.fillRect(r);
    ctx.restore();
}

void prepareMaterial(const Layer& target, const gfx::Rect& rect, const BlurMaterial& material, const RenderPass& pass,
                     KeptBackdrop& kept, double deviceScale, const gfx::ColorSpacePtr& space) {
    const gfx::Rect r = rect.standardized();
    if (r.isNull() || r.isEmpty() || !(deviceScale > 0) || !std::isfinite(deviceScale)) return;
    gfx::Rect area;
    (void)blurredBackdropFor(target, r, material, pass, &kept, deviceScale, space, area);
}

std::shared_ptr<KeptBackdrop> makeBackdropForCopies() {
    auto kept = std::make_shared<KeptBackdrop>();
    kept->forCopies = true;
    return kept;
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
        layer()->renderPassDrawBlock = nullptr;
        layer()->renderPassPrepareBlock = nullptr;
    } else {
        std::weak_ptr<Layer> weak = layer();
        if (!kept_) kept_ = std::make_shared<KeptBackdrop>();
        layer()->renderPassDrawBlock = [weak, material = *m, kept = kept_](gfx::BitmapContext& ctx,
                                                                          const RenderPass& pass) {
            if (auto self = weak.lock()) drawMaterial(ctx, *self, self->bounds(), material, pass, kept.get());
        };
        layer()->renderPassPrepareBlock = [weak, material = *m, kept = kept_](const RenderPass& pass, double deviceScale,
                                                                             const gfx::ColorSpacePtr& space) {
            if (auto self = weak.lock()) prepareMaterial(*self, self->bounds(), material, pass, *kept, deviceScale, space);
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
