// Rendering of a layer tree into a gfx::BitmapContext.
//
// Each layer is drawn in its own space (the context's user space set to it): background, contents
// picture, custom drawing, sublayers, border. Around that:
// - masksToBounds clips to the rounded bounds (the shadow too);
// - group opacity: when the layer draws more than one thing (or casts a shadow), its drawing goes
//   into a transparency layer composited once at its opacity;
// - shadow: the drawing goes into a transparency layer composited with the context's shadow, whose
//   offset and blur are converted from the layer's space to the context's base space (so the shadow
//   turns and scales with the layer); a shadowPath is blurred here instead;
// - mask: the layer is drawn into an offscreen bitmap aligned with the device pixels, the mask tree
//   into another, the first is multiplied by the second's alpha and the result composited once;
// - a non-affine (perspective) map into the superlayer: the layer is drawn into an offscreen bitmap
//   in its own space at about the device resolution and warped pixel by pixel (bilinear).
// A render may stop before a given layer (what lies beneath it, for materials): from there on
// nothing is drawn, while the transparency layers, clips and masks begun above it still close.
// renderPassDrawBlock learns the render's root, its time and the drawing layer's map into the root.
// What an opaque layer hides is not drawn: before drawing, the render looks for the last layer in
// drawing order whose opaque background covers the whole area being drawn (a band of the screen,
// say), reached through plain layers only (full opacity, no mask, no shadow, no perspective, no
// kept pictures); of the layers above it on that chain only the borders are drawn, and of their
// sublayers only those from the chain on, so the pixels are those of the whole drawing.
// All state lives in the renderer object, so different threads can render different trees at once.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/layer.h"
#include "platform/ui/render_internal.h"

namespace ui {

namespace {

using detail::compositeDevice;
using detail::deviceRectFor;
using detail::DeviceRect;
using detail::deviceScaleOf;
using detail::drawImageUpright;
using detail::offscreenFor;

constexpr int kMaxDepth = 256;
constexpr double kHugeExtent = 1e15;
// Offscreen pictures for warps are kept below this many pixels a side.
constexpr double kMaxWarpSide = 8192;
// A mask drawn in bands takes bands of about this many bytes.
constexpr std::size_t kMaskBandBytes = 4u << 20;

bool isHuge(const gfx::Rect& r) {
    return !r.isNull() && (std::fabs(r.x()) > kHugeExtent || std::fabs(r.y()) > kHugeExtent ||
                           r.width() > kHugeExtent || r.height() > kHugeExtent);
}

bool visibleColor(const std::optional<gfx::Color>& c) { return c && (c->isPattern() || c->alpha() > 0); }

// Separable Gaussian blur of an alpha plane (values 0..1), zero outside.
void gaussianBlur(std::vector<float>& plane, int w, int h, double sigma) {
    if (!(sigma > 0.05) || w <= 0 || h <= 0) return;
    // Beyond the plane's size the kernel only meets zeros.
    const int radius = int(std::clamp(std::ceil(3 * sigma), 1.0, double(std::max(w, h))));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += kernel[std::size_t(i + radius)] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (auto& k : kernel) k = float(k / sum);
    std::vector<float> tmp(plane.size());
    for (int y = 0; y < h; ++y) {
        const float* src = plane.data() + std::size_t(y) * std::size_t(w);
        float* dst = tmp.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            const int a = std::max(0, x - radius), b = std::min(w - 1, x + radius);
            for (int i = a; i <= b; ++i) acc += src[i] * kernel[std::size_t(i - x + radius)];
            dst[x] = acc;
        }
    }
    for (int y = 0; y < h; ++y) {
        float* dst = plane.data() + std::size_t(y) * std::size_t(w);
        const int a = std::max(0, y - radius), b = std::min(h - 1, y + radius);
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = a; i <= b; ++i) acc += tmp[std::size_t(i) * std::size_t(w) + std::size_t(x)] * kernel[std::size_t(i - y + radius)];
            dst[x] = acc;
        }
    }
}

std::uint32_t packPremultiplied(double r, double g, double b, double a) {
    auto q = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return (q(a) << 24) | (q(r * a) << 16) | (q(g * a) << 8) | q(b * a);
}

}  // namespace

class LayerRenderer {
public:
    // A render of the tree from `root`, ending before `stopBefore` when given.
    LayerRenderer(const Layer& root, double now, const Layer* stopBefore)
        : now_(now), root_(root), stopBefore_(stopBefore), smallTrees_(root.s_.cachesSmallTrees) {}

    // Draws the root in the current user space taken as its own space.
    void drawRoot(gfx::BitmapContext& ctx) {
        if (&root_ == stopBefore_) return;
        findCoveringChain(ctx);
        drawLayer(ctx, root_);
    }

    // The preparations of the layers drawRoot would draw within `deviceArea` (see
    // Layer::renderPreparations), when the root's space maps to the device by `rootToDevice`.
    void collectPreparations(const gfx::AffineTransform& rootToDevice, const gfx::Rect& deviceArea,
                             const gfx::ColorSpacePtr& space, std::vector<std::function<void()>>& out) {
        collectFrom(root_, gfx::AffineTransform{}, rootToDevice, deviceArea, space, out, 0);
    }

private:
    using State = Layer::State;

    double now_;
    const Layer& root_;
    const Layer* stopBefore_;
    // Small trees keep pictures in this render (outside pictures being made).
    bool smallTrees_;
    int insidePicture_ = 0;
    // Set once the render reached stopBefore_: nothing more is drawn (masks still apply).
    bool stopped_ = false;
    // The map of the layer being drawn into the root's space (nullopt under a perspective warp).
    std::optional<gfx::AffineTransform> toRoot_ = gfx::AffineTransform{};
    int depth_ = 0;
    bool warnedDepth_ = false;
    std::unordered_map<const Layer*, LayerPtr> presentations_;
    std::unordered_map<const Layer*, gfx::Rect> extents_;
    // The layers (models) from the root to the one whose opaque background covers the whole area
    // drawn, when there is one; chainNext_ is the index of the next of them that drawing reaches,
    // past the end once it has drawn the last.
    std::vector<const Layer*> chain_;
    std::size_t chainNext_ = 0;

    const Layer& resolve(const Layer& model) {
        if (!model.hasAnimations()) return model;
        auto it = presentations_.find(&model);
        if (it == presentations_.end()) it = presentations_.emplace(&model, model.presentationLayer(now_)).first;
        return *it->second;
    }
    static const State& st(const Layer& l) { return l.s_; }

    static bool casts(const State& s) {
        return s.shadowOpacity > 0 && s.shadowColor.alpha() > 0 && !s.shadowColor.isPattern();
    }
    static double cornerRadiusOf(const State& s) {
        const gfx::Rect b = s.bounds.standardized();
        return std::min(s.cornerRadius, std::min(b.width(), b.height()) / 2);
    }
    static gfx::Path roundedPath(const gfx::Rect& r, double radius, unsigned corners) {
        return detail::roundedRectPath(r, radius, corners);
    }
    static gfx::Path boundsPath(const State& s) {
        return roundedPath(s.bounds.standardized(), cornerRadiusOf(s), s.maskedCorners);
    }

    // The map of `layer` (presentation values) into the space of `parent`; a null parent means a
    // mask (no sublayerTransform).
    static PlaneTransform stepTransform(const Layer& layer, const Layer* parent) {
        const State& s = st(layer);
        const gfx::Point a = layer.anchorPointInBounds();
        gfx::Transform3D t = gfx::Transform3D::translation(-a.x, -a.y, 0)
                                 .concat(s.transform)
                                 .concat(gfx::Transform3D::translation(s.position.x, s.position.y, 0));
        if (parent && !st(*parent).sublayerTransform.isIdentity()) {
            const gfx::Point pa = parent->anchorPointInBounds();
            t = t.concat(gfx::Transform3D::translation(-pa.x, -pa.y, 0))
                    .concat(st(*parent).sublayerTransform)
                    .concat(gfx::Transform3D::translation(pa.x, pa.y, 0));
        }
        return PlaneTransform::fromTransform3D(t);
    }

    static gfx::Rect contentsRectFor(const State& s);
    gfx::Rect extent(const Layer& model, int depth = 0);
    gfx::Rect mappedExtent(const Layer& model, const Layer* parent, int depth = 0);

    void collectFrom(const Layer& model, const gfx::AffineTransform& toRoot, const gfx::AffineTransform& rootToDevice,
                     gfx::Rect clip, const gfx::ColorSpacePtr& space, std::vector<std::function<void()>>& out, int depth);
    void findCoveringChain(const gfx::BitmapContext& ctx);
    bool coveringChainFrom(const Layer& model, const Layer& L, const gfx::AffineTransform& toRoot, const gfx::Rect& area,
                           std::vector<const Layer*>& path, int depth);
    void drawLayer(gfx::BitmapContext& ctx, const Layer& model);
    void drawUnmasked(gfx::BitmapContext& ctx, const Layer& model, const Layer& L, const gfx::Rect& ext, double opacity);
    void drawMasked(gfx::BitmapContext& ctx, const Layer& model, const Layer& L, const gfx::Rect& ext);
    void drawOwn(gfx::BitmapContext& ctx, const Layer& model, const Layer& L);
    void drawSublayer(gfx::BitmapContext& ctx, const Layer& model, const Layer* parent);
    bool drawCached(gfx::BitmapContext& ctx, const Layer& model, bool smallOnly);
    static bool cacheableTree(const Layer& model, int depth, int& layers, int limit);
    static bool pictureFree(const Layer& model, int depth, int& layers);
    void drawWarped(gfx::BitmapContext& ctx, const Layer& model, const PlaneTransform& step);
    void drawContentsPicture(gfx::BitmapContext& ctx, const State& s);
    void drawBorder(gfx::BitmapContext& ctx, const State& s);
    void drawPathShadow(gfx::BitmapContext& ctx, const State& s);
    static void setShadow(gfx::BitmapContext& ctx, const State& s);
    int drawingCount(const Layer& model, const Layer& L);
};

// Where the contents picture is drawn: the part of the picture that contentsRect selects, placed by
// the gravity. Null when nothing is drawn.
gfx::Rect LayerRenderer::contentsRectFor(const State& s) {
    if (!s.contents || !s.contents->bitmap()) return gfx::Rect::null();
    const gfx::Rect cr = s.contentsRect.standardized().intersection(gfx::Rect(0, 0, 1, 1));
    if (cr.isEmpty()) return gfx::Rect::null();
    const gfx::Rect b = s.bounds.standardized();
    const gfx::Size px = s.contents->pixelSize();
    const gfx::Size n{px.width * cr.width() / s.contentsScale, px.height * cr.height() / s.contentsScale};
    if (!(n.width > 0 && n.height > 0)) return gfx::Rect::null();
    auto centred = [&](gfx::Size sz) {
        return gfx::Rect(b.midX() - sz.width / 2, b.midY() - sz.height / 2, sz.width, sz.height);
    };
    switch (s.contentsGravity) {
        case ContentsGravity::Resize: return b;
        case ContentsGravity::ResizeAspect:
        case ContentsGravity::ResizeAspectFill: {
            const double kx = b.width() / n.width, ky = b.height() / n.height;
            const double k = s.contentsGravity == ContentsGravity::ResizeAspect ? std::min(kx, ky) : std::max(kx, ky);
            return centred({n.width * k, n.height * k});
        }
        case ContentsGravity::Center: return centred(n);
        case ContentsGravity::Top: return gfx::Rect(b.midX() - n.width / 2, b.minY(), n.width, n.height);
        case ContentsGravity::Bottom: return gfx::Rect(b.midX() - n.width / 2, b.maxY() - n.height, n.width, n.height);
        case ContentsGravity::Left: return gfx::Rect(b.minX(), b.midY() - n.height / 2, n.width, n.height);
        case ContentsGravity::Right: return gfx::Rect(b.maxX() - n.width, b.midY() - n.height / 2, n.width, n.height);
        case ContentsGravity::TopLeft: return gfx::Rect(b.minX(), b.minY(), n.width, n.height);
        case ContentsGravity::TopRight: return gfx::Rect(b.maxX() - n.width, b.minY(), n.width, n.height);
        case ContentsGravity::BottomLeft: return gfx::Rect(b.minX(), b.maxY() - n.height, n.width, n.height);
        case ContentsGravity::BottomRight: return gfx::Rect(b.maxX() - n.width, b.maxY() - n.height, n.width, n.height);
    }
    return b;
}

// Everything the layer can paint, in its own space (sublayers, contents overflow and shadow
// included; cut by masksToBounds and the mask). Huge when unknown.
gfx::Rect LayerRenderer::extent(const Layer& model, int depth) {
    auto it = extents_.find(&model);
    if (it != extents_.end()) return it->second;
    const Layer& L = resolve(model);
    const State& s = st(L);
    const gfx::Rect b = s.bounds.standardized();
    if (depth >= kMaxDepth) return b;   // not drawn anyway
    gfx::Rect e = b;
    e = e.unionWith(contentsRectFor(s));
    e = e.unionWith(L.contentsDrawingExtent());
    if (!s.masksToBounds) {
        for (const auto& sub : model.sublayers_) {
            const State& ss = st(resolve(*sub));
            if (ss.hidden || !(ss.opacity > 0)) continue;
            e = e.unionWith(mappedExtent(*sub, &L, depth + 1));
            if (isHuge(e)) break;
        }
    }
    if (casts(s) && !isHuge(e)) {
        const gfx::Rect src = s.shadowPath ? s.shadowPath->boundingBox() : e;
        if (!src.isNull()) {
            const double grow = 1.5 * s.shadowRadius + 1;
            e = e.unionWith(src.offsetBy(s.shadowOffset.width, s.shadowOffset.height).insetBy(-grow, -grow));
        }
    }
    if (s.masksToBounds) e = e.intersection(b);
    if (s.mask) {
        const State& ms = st(resolve(*s.mask));
        if (ms.hidden || !(ms.opacity > 0)) {
            e = gfx::Rect::null();
        } else {
            const gfx::Rect me = mappedExtent(*s.mask, nullptr, depth + 1);
            if (!isHuge(me)) e = e.intersection(me);
        }
    }
    extents_[&model] = e;
    return e;
}

gfx::Rect LayerRenderer::mappedExtent(const Layer& model, const Layer* parent, int depth) {
    const gfx::Rect e = extent(model, depth);
    if (e.isNull()) return e;
    if (isHuge(e)) return gfx::Rect::infinite();
    auto m = stepTransform(resolve(model), parent).apply(e);
    return m ? *m : gfx::Rect::infinite();
}

int LayerRenderer::drawingCount(const Layer& model, const Layer& L) {
    const State& s = st(L);
    int n = 0;
    if (visibleColor(s.backgroundColor)) ++n;
    if (s.contents) ++n;
    n += L.contentsDrawingCount();
    if (s.borderWidth > 0 && s.borderColor.alpha() > 0) ++n;
    for (const auto& sub : model.sublayers_) {
        if (n >= 2) break;
        const State& ss = st(resolve(*sub));
        if (ss.hidden || !(ss.opacity > 0)) continue;
        n += 1;
    }
    return n;
}

void LayerRenderer::setShadow(gfx::BitmapContext& ctx, const State& s) {
    const gfx::AffineTransform m = ctx.getCTM();
    const gfx::Size dv = m.apply(gfx::Size{s.shadowOffset.width, s.shadowOffset.height});
    const double k = ctx.scale();
    const bool yDown = ctx.origin() == gfx::BitmapContext::Origin::TopLeft;
    const gfx::Size base{dv.width / k, (yDown ? -dv.height : dv.height) / k};
    // A blur wider than the bitmap looks the same as one as wide.
    const double blur = std::min(s.shadowRadius * deviceScaleOf(m) / k, double(ctx.width() + ctx.height()) / k);
    ctx.setShadow(base, blur, s.shadowColor.withAlpha(s.shadowColor.alpha() * s.shadowOpacity));
}

// Follows the placement drawSublayer gives each layer, without drawing: where a layer would be
// drawn with the same map into the root and the same device scale, its preparation makes what the
// drawing will find kept.
void LayerRenderer::collectFrom(const Layer& model, const gfx::AffineTransform& toRoot,
                                const gfx::AffineTransform& rootToDevice, gfx::Rect clip, const gfx::ColorSpacePtr& space,
                                std::vector<std::function<void()>>& out, int depth) {
    if (depth >= kMaxDepth || model.hasAnimations()) return;
    const State& s = st(model);
    if (s.hidden || !(s.opacity > 0) || s.mask) return;
    const gfx::AffineTransform toDevice = toRoot.concat(rootToDevice);
    if (s.masksToBounds) clip = clip.intersection(toDevice.apply(s.bounds.standardized()));
    if (clip.isNull() || clip.isEmpty()) return;
    if (model.renderPassPrepareBlock) {
        const gfx::Rect drawn = toDevice.apply(s.bounds.standardized()).intersection(clip);
        if (!drawn.isNull() && !drawn.isEmpty()) {
            out.push_back([block = model.renderPassPrepareBlock, pass = RenderPass{&root_, now_, toRoot},
                           scale = detail::deviceScaleOf(toDevice), space, keep = model.weak_from_this().lock()] {
                block(pass, scale, space);
            });
        }
    }
    for (const Layer* sub : model.sublayersInDrawingOrder()) {
        if (sub == stopBefore_) return;
        const PlaneTransform step = stepTransform(*sub, &model);
        if (!step.isAffine()) continue;
        collectFrom(*sub, step.affine().concat(toRoot), rootToDevice, clip, space, out, depth + 1);
    }
}

namespace {
// Whether user space maps to the root by a scale and a move alone, so rectangles stay rectangles.
bool axisAligned(const gfx::AffineTransform& m) { return m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0; }
}  // namespace

void LayerRenderer::findCoveringChain(const gfx::BitmapContext& ctx) {
    chain_.clear();
    chainNext_ = 0;
    // What lies beneath a material is drawn whole; a context that blends, or draws at partial alpha,
    // lets what lies beneath show through an opaque layer.
    if (stopBefore_ || !(ctx.alpha() >= 1) || ctx.blendMode() != gfx::BlendMode::Normal) return;
    const gfx::Rect area = ctx.clipBoundingBox();
    if (area.isNull() || area.isEmpty() || isHuge(area)) return;
    std::vector<const Layer*> path;
    if (!coveringChainFrom(root_, resolve(root_), gfx::AffineTransform{}, area, path, 0)) chain_.clear();
    // A chain of the root alone hides nothing.
    if (chain_.size() < 2) chain_.clear();
}

// Walks the layers in drawing order through plain layers only, keeping in chain_ the path to the
// last layer whose opaque background covers `area` (root space). `path` holds the layers from the
// root to `model`. False once the walk gives up (a tree too deep).
bool LayerRenderer::coveringChainFrom(const Layer& model, const Layer& L, const gfx::AffineTransform& toRoot,
                                      const gfx::Rect& area, std::vector<const Layer*>& path, int depth) {
    if (depth >= kMaxDepth / 2) return false;
    const State& s = st(L);
    if (s.hidden || !(s.opacity >= 1) || s.mask || !axisAligned(toRoot)) return true;
    const gfx::Rect bounds = s.bounds.standardized();
    // Of a rounded rectangle, only the part inside its corners' radius surely covers.
    const double r = cornerRadiusOf(s);
    const gfx::Rect inner = r > 0 ? bounds.insetBy(r, r) : bounds;
    path.push_back(&model);
    const bool covers = !inner.isEmpty() && toRoot.apply(inner).contains(area);
    if (covers && visibleColor(s.backgroundColor) && !s.backgroundColor->isPattern() && s.backgroundColor->alpha() >= 1)
        chain_ = path;
    // Its sublayers may stand on the chain only when it draws them in place and as they are.
    const bool through = !casts(s) && !s.cachesSublayers && !(s.masksToBounds && !covers);
    if (through) {
        for (const Layer* sub : model.sublayersInDrawingOrder()) {
            if (sub == stopBefore_) break;
            const Layer& S = resolve(*sub);
            const PlaneTransform step = stepTransform(S, &L);
            if (!step.isAffine()) continue;
            if (!coveringChainFrom(*sub, S, step.affine().concat(toRoot), area, path, depth + 1)) return false;
        }
    }
    path.pop_back();
    return true;
}

void LayerRenderer::drawLayer(gfx::BitmapContext& ctx, const Layer& model) {
    const Layer& L = resolve(model);
    const State& s = st(L);
    if (s.hidden || !(s.opacity > 0)) return;
    if (depth_ >= kMaxDepth) {
        if (!warnedDepth_) base::log::warning("layer: tree too deep to render; deeper layers are left out");
        warnedDepth_ = true;
        return;
    }
    const gfx::Rect ext = extent(model);
    const gfx::Rect clipBox = ctx.clipBoundingBox();
    if (ext.isNull() || clipBox.isNull() || ext.intersection(clipBox).isEmpty()) return;
    ++depth_;
    if (s.mask)
        drawMasked(ctx, model, L, ext);
    else
        drawUnmasked(ctx, model, L, ext, s.opacity);
    --depth_;
}

void LayerRenderer::drawUnmasked(gfx::BitmapContext& ctx, const Layer& model, const Layer& L, const gfx::Rect& ext,
                                 double opacity) {
    const State& s = st(L);
    const bool shadow = casts(s);
    const bool contextShadow = shadow && !s.shadowPath;
    const gfx::Rect layerBounds = isHuge(ext) ? gfx::Rect::infinite() : ext;
    ctx.save();
    if (s.masksToBounds) ctx.clip(boundsPath(s));
    bool groupLayer = false;
    if (opacity < 1) {
        ctx.setAlpha(ctx.alpha() * opacity);
        // One drawing takes the alpha directly; several are composited first.
        groupLayer = shadow || drawingCount(model, L) >= 2;
    }
    bool shadowLayer = false;
    if (contextShadow) {
        // The shadow is cast by the composited drawing; with group opacity, the same transparency
        // layer carries both (its shadow is drawn at the group's alpha as well).
        setShadow(ctx, s);
        shadowLayer = true;
    }
    if (groupLayer || shadowLayer) ctx.beginTransparencyLayer(layerBounds);
    if (shadow && s.shadowPath) drawPathShadow(ctx, s);
    drawOwn(ctx, model, L);
    if (groupLayer || shadowLayer) ctx.endTransparencyLayer();
    ctx.restore();
}

void LayerRenderer::drawMasked(gfx::BitmapContext& ctx, const Layer& model, const Layer& L, const gfx::Rect& ext) {
    const State& s = st(L);
    const gfx::Rect area = isHuge(ext) ? ctx.clipBoundingBox() : ext.intersection(ctx.clipBoundingBox());
    const DeviceRect dev = deviceRectFor(ctx, area);
    if (dev.empty()) return;
    const gfx::AffineTransform ctm = ctx.getCTM();
    // The content is drawn into a bitmap held here, so it can be multiplied in place.
    gfx::BitmapPtr out = gfx::Bitmap::create(dev.w, dev.h, gfx::AlphaInfo::PremultipliedFirst, ctx.colorSpace());
    auto content = out ? offscreenFor(ctx, dev, ctm, out) : nullptr;
    // A mask that draws no pictures (shapes, gradients, colours, text) gives the same pixels in
    // bands of rows as whole: it is drawn a band at a time, so that no second bitmap of the whole
    // area is made. One with pictures is drawn whole (a reduced picture is sampled from where its
    // visible part starts).
    int maskLayers = 0;
    const int bandRows = pictureFree(*s.mask, 0, maskLayers)
                             ? std::clamp(int(kMaskBandBytes / (std::size_t(dev.w) * 4)), 16, std::max(16, dev.h))
                             : dev.h;
    auto mask = bandRows >= dev.h ? offscreenFor(ctx, dev, ctm) : nullptr;
    if (!content || (bandRows >= dev.h && !mask)) {
        base::log::warning("layer: a masked layer is too large to render");
        return;
    }
    drawUnmasked(*content, model, L, ext, 1.0);
    content.reset();
    // A render that stopped inside the layer still masks what it drew.
    const bool stopped = stopped_;
    // content x mask alpha, premultiplied; `first` is the bitmap row of the mask's top row.
    auto multiply = [&](const gfx::Bitmap& mb, int first, int rows) {
        for (int r = 0; r < rows; ++r) {
            std::uint32_t* row = out->row(first + r);
            const std::uint32_t* m = mb.row(r);
            for (int x = 0; x < out->width(); ++x) {
                const unsigned a = m[x] >> 24;
                if (a == 255) continue;
                if (a == 0) {
                    row[x] = 0;
                    continue;
                }
                const std::uint32_t c = row[x];
                std::uint32_t v = 0;
                for (int sh = 0; sh < 32; sh += 8) v |= ((((c >> sh) & 255u) * a + 127u) / 255u) << sh;
                row[x] = v;
            }
        }
    };
    for (int first = 0; first < dev.h; first += bandRows) {
        const int rows = std::min(bandRows, dev.h - first);
        if (!mask) {
            // Bitmap rows run top-down, device y counts up from the bottom.
            const DeviceRect band{dev.x, dev.y + dev.h - first - rows, dev.w, rows};
            mask = offscreenFor(ctx, band, ctm);
            if (!mask) {
                base::log::warning("layer: a masked layer is too large to render");
                stopped_ = stopped;
                return;
            }
        }
        stopped_ = false;
        drawSublayer(*mask, *s.mask, nullptr);
        multiply(mask->bitmap(), first, rows);
        mask.reset();
    }
    stopped_ = stopped;
    ctx.save();
    ctx.setAlpha(ctx.alpha() * s.opacity);
    compositeDevice(ctx, dev, *out);
    ctx.restore();
}

// Whether a tree draws no pictures: no contents, no custom drawing of a material, not too deep.
bool LayerRenderer::pictureFree(const Layer& model, int depth, int& layers) {
    if (++layers > Layer::kSmallTree * 4 || depth >= kMaxDepth) return false;
    const State& s = st(model);
    if (s.contents || model.renderPassDrawBlock || model.hasAnimations()) return false;
    if (s.mask && !pictureFree(*s.mask, depth + 1, layers)) return false;
    for (const auto& sub : model.sublayers_)
        if (!pictureFree(*sub, depth + 1, layers)) return false;
    return true;
}

void LayerRenderer::drawOwn(gfx::BitmapContext& ctx, const Layer& model, const Layer& L) {
    const State& s = st(L);
    // Above the layer that covers the area drawn (on its chain): all this layer draws before its
    // sublayers, and the sublayers before the next on the chain, lie beneath that layer.
    const Layer* next = nullptr;
    if (chainNext_ < chain_.size() && insidePicture_ == 0 && &model == chain_[chainNext_])
        next = ++chainNext_ < chain_.size() ? chain_[chainNext_] : nullptr;
    if (!next) {
        if (visibleColor(s.backgroundColor)) {
            ctx.setFillColor(*s.backgroundColor);
            ctx.fillPath(boundsPath(s));
        }
        drawContentsPicture(ctx, s);
        L.drawContents(ctx);
        if (L.renderPassDrawBlock) {
            ctx.save();
            ctx.clipToRect(s.bounds);
            L.renderPassDrawBlock(ctx, RenderPass{&root_, now_, toRoot_});
            ctx.restore();
        }
    }
    for (const Layer* sub : model.sublayersInDrawingOrder()) {
        if (next && sub != next) continue;
        drawSublayer(ctx, *sub, &L);
        // Past the next on the chain (drawn in place, from a kept picture or not at all), the chain ends.
        if (next) chainNext_ = chain_.size();
        next = nullptr;
        if (stopped_) return;
    }
    drawBorder(ctx, s);
}

void LayerRenderer::drawSublayer(gfx::BitmapContext& ctx, const Layer& model, const Layer* parent) {
    if (stopped_) return;
    if (&model == stopBefore_) {
        stopped_ = true;
        return;
    }
    const Layer& S = resolve(model);
    const State& s = st(S);
    if (s.hidden || !(s.opacity > 0)) return;
    const PlaneTransform step = stepTransform(S, parent);
    const std::optional<gfx::AffineTransform> parentToRoot = toRoot_;
    if (!step.isAffine()) {
        toRoot_ = std::nullopt;
        drawWarped(ctx, model, step);
        toRoot_ = parentToRoot;
        return;
    }
    if (toRoot_) toRoot_ = step.affine().concat(*toRoot_);
    ctx.save();
    ctx.concatCTM(step.affine());
    const bool cached = parent && (st(*parent).cachesSublayers ? drawCached(ctx, model, false)
                                                               : smallTrees_ && insidePicture_ == 0 &&
                                                                     drawCached(ctx, model, true));
    if (!cached) drawLayer(ctx, model);
    ctx.restore();
    toRoot_ = parentToRoot;
}

// Whether a tree may be drawn from a kept picture: nothing in it animates or draws what lies beneath
// it (a material), so what it draws follows its contentVersion() alone.
// `layers` counts the layers seen; the walk gives up (false) past `limit` of them.
bool LayerRenderer::cacheableTree(const Layer& model, int depth, int& layers, int limit) {
    if (++layers > limit) return false;
    // A scroll view inside keeps pictures of its own sublayers and moves them as it scrolls.
    if (depth > 0 && st(model).cachesSublayers) return false;
    if (depth >= kMaxDepth || model.hasAnimations() || model.renderPassDrawBlock) return false;
    if (const LayerPtr& mask = st(model).mask; mask && !cacheableTree(*mask, depth + 1, layers, limit)) return false;
    for (const auto& sub : model.sublayers_)
        if (!cacheableTree(*sub, depth + 1, layers, limit)) return false;
    return true;
}

// A sublayer of a layer that caches its sublayers: drawn from the picture it keeps (made again when
// its content changed or it lands elsewhere on the device pixels than by whole pixels). False when
// it is to be drawn in place. With `smallOnly`, only a small tree is.
bool LayerRenderer::drawCached(gfx::BitmapContext& ctx, const Layer& model, bool smallOnly) {
    if (model.isPresentationCopy() || depth_ + kMaxDepth / 2 >= kMaxDepth) return false;
    if (stopBefore_ && stopBefore_->isDescendantOf(&model)) return false;
    const State& s = st(model);
    if (s.hidden || !(s.opacity > 0)) return false;
    // A layer that keeps pictures of its own sublayers (a scroll view inside a scroll view) is drawn
    // from those: a picture of the whole would be made again at every step of its scroll, and would
    // hold its pixels twice.
    if (s.cachesSublayers) return false;
    const std::shared_ptr<detail::SubtreeCache> cache = model.subtreeCache();
    if (!cache) return false;
    const std::uint64_t version = model.contentVersion();
    {
        std::lock_guard<std::mutex> lock(cache->mutex);
        if (cache->checkedVersion != version || cache->checkedSmallOnly != smallOnly) {
            int layers = 0;
            cache->cacheable = cacheableTree(model, 0, layers, smallOnly ? Layer::kSmallTree : INT_MAX);
            cache->checkedVersion = version;
            cache->checkedSmallOnly = smallOnly;
        }
        if (!cache->cacheable) return false;
        // A layer that changes at every render, or keeps landing at new sub-pixel phases (a scroll at
        // fractional offsets), is drawn in place for a while rather than pictured every frame.
        // A layer drawn in place because it kept changing is pictured again once it holds still for
        // a render (a cell that took its asset, its mark and its thumbnail in turn).
        if (cache->direct > 0 && cache->directWhileChanging && version == cache->lastVersion) cache->direct = 0;
        if (cache->direct > 0) {
            --cache->direct;
            cache->lastVersion = version;
            return false;
        }
    }
    const gfx::Rect ext = extent(model);
    if (ext.isNull() || isHuge(ext)) return false;
    const gfx::Rect clipBox = ctx.clipBoundingBox();
    if (clipBox.isNull() || ext.intersection(clipBox).isEmpty()) return true;
    // A render of what lies beneath a material is blurred: pictures are placed to the nearest pixel.
    const bool snap = stopBefore_ != nullptr;
    const std::uint64_t before = cache->pictures.drawCount();
    cache->pictures.draw(
        ctx, ext, version,
        [&](gfx::BitmapContext& off) {
            ++insidePicture_;
            drawLayer(off, model);
            --insidePicture_;
        },
        snap);
    const bool drew = cache->pictures.drawCount() != before;
    std::lock_guard<std::mutex> lock(cache->mutex);
    if (drew && cache->lastVersion != ~std::uint64_t{0}) {
        if (++cache->misses >= 3) {
            cache->misses = 0;
            cache->direct = 30;
            cache->directWhileChanging = version != cache->lastVersion;
        }
    } else if (!drew) {
        cache->misses = 0;
    }
    cache->lastVersion = version;
    return true;
}

void LayerRenderer::drawContentsPicture(gfx::BitmapContext& ctx, const State& s) {
    const gfx::Rect d = contentsRectFor(s);
    if (d.isNull() || d.isEmpty()) return;
    const gfx::Rect cr = s.contentsRect.standardized().intersection(gfx::Rect(0, 0, 1, 1));
    const bool whole = cr == gfx::Rect(0, 0, 1, 1);
    // The whole picture placed so that the selected part fills `d`.
    const double fw = d.width() / cr.width(), fh = d.height() / cr.height();
    const gfx::Rect full(d.x() - cr.x() * fw, d.y() - cr.y() * fh, fw, fh);
    ctx.save();
    if (!whole) ctx.clipToRect(d);
    drawImageUpright(ctx, full, s.contents);
    ctx.restore();
}

void LayerRenderer::drawBorder(gfx::BitmapContext& ctx, const State& s) {
    const double bw = s.borderWidth;
    if (!(bw > 0) || !(s.borderColor.alpha() > 0 || s.borderColor.isPattern())) return;
    const gfx::Rect b = s.bounds.standardized();
    if (b.isEmpty()) return;
    const double r = cornerRadiusOf(s);
    gfx::Path ring = roundedPath(b, r, s.maskedCorners);
    const gfx::Rect inner = b.insetBy(bw, bw);
    if (!inner.isNull() && !inner.isEmpty()) ring.addPath(roundedPath(inner, std::max(0.0, r - bw), s.maskedCorners));
    ctx.save();
    ctx.setFillColor(s.borderColor);
    ctx.fillPath(ring, gfx::FillRule::EvenOdd);
    ctx.restore();
}

// The shadow of a given path: the path filled at the shadow offset into device pixels, blurred with
// sigma = radius / 2 (in device pixels) and tinted.
void LayerRenderer::drawPathShadow(gfx::BitmapContext& ctx, const State& s) {
    const gfx::Path& path = *s.shadowPath;
    if (path.isEmpty()) return;
    const double sigmaLayer = s.shadowRadius / 2;
    const gfx::Rect src = path.boundingBox().offsetBy(s.shadowOffset.width, s.shadowOffset.height);
    const double grow = 3 * sigmaLayer + 1;
    // The blur gathers from `grow` around each pixel: the plane reaches that far past the clip (and
    // the bitmap), so what shows does not depend on where a clip or a band of the screen cuts it.
    const gfx::Rect area = src.insetBy(-grow, -grow).intersection(ctx.clipBoundingBox().insetBy(-grow, -grow));
    if (area.isNull() || area.isEmpty() || deviceRectFor(ctx, area).empty()) return;
    const gfx::AffineTransform ctm = ctx.getCTM();
    const gfx::Rect devArea = ctm.apply(area);
    if (devArea.isNull() || !(devArea.width() < 1e6 && devArea.height() < 1e6)) return;
    DeviceRect dev;
    dev.x = int(std::floor(devArea.minX()));
    dev.y = int(std::floor(devArea.minY()));
    dev.w = int(std::ceil(devArea.maxX())) - dev.x;
    dev.h = int(std::ceil(devArea.maxY())) - dev.y;
    if (dev.empty()) return;
    auto a = offscreenFor(ctx, dev, ctm);
    if (!a) return;
    a->translate(s.shadowOffset.width, s.shadowOffset.height);
    a->setFillColor(gfx::Color::black());
    a->fillPath(path);
    const gfx::Bitmap& ab = a->bitmap();
    std::vector<float> plane(std::size_t(dev.w) * std::size_t(dev.h));
    for (int y = 0; y < dev.h; ++y) {
        const std::uint32_t* row = ab.row(y);
        for (int x = 0; x < dev.w; ++x) plane[std::size_t(y) * std::size_t(dev.w) + std::size_t(x)] = float((row[x] >> 24) / 255.0);
    }
    gaussianBlur(plane, dev.w, dev.h, std::min(sigmaLayer * deviceScaleOf(ctm), double(dev.w + dev.h)));
    const auto c = s.shadowColor.rgbaIn(*ctx.colorSpace());
    const double alpha = c[3] * s.shadowOpacity;
    gfx::BitmapPtr out = gfx::Bitmap::create(dev.w, dev.h, gfx::AlphaInfo::PremultipliedFirst, ctx.colorSpace());
    if (!out) return;
    for (int y = 0; y < dev.h; ++y) {
        std::uint32_t* row = out->row(y);
        for (int x = 0; x < dev.w; ++x)
            row[x] = packPremultiplied(c[0], c[1], c[2], alpha * plane[std::size_t(y) * std::size_t(dev.w) + std::size_t(x)]);
    }
    compositeDevice(ctx, dev, *out);
}

// A layer whose map into its superlayer has perspective: drawn flat into an offscreen picture in its
// own space, then each device pixel looks up where it comes from.
void LayerRenderer::drawWarped(gfx::BitmapContext& ctx, const Layer& model, const PlaneTransform& step) {
    gfx::Rect e = extent(model);
    const State& s = st(resolve(model));
    if (isHuge(e)) e = s.bounds.standardized();
    if (e.isNull() || e.isEmpty()) return;
    const gfx::AffineTransform ctm = ctx.getCTM();
    const PlaneTransform toDevice = step.concat(PlaneTransform::fromAffine(ctm));
    auto inverse = toDevice.inverted();
    if (!inverse) return;

    // Destination: the mapped extent (or the clip when part of it lies behind the viewer).
    gfx::Rect devArea;
    if (auto m = toDevice.apply(e))
        devArea = *m;
    else
        devArea = ctm.apply(ctx.clipBoundingBox());
    devArea = devArea.intersection(ctm.apply(ctx.clipBoundingBox()));
    DeviceRect dev;
    if (!devArea.isNull()) {
        const double x0 = std::max(0.0, std::floor(devArea.minX())), y0 = std::max(0.0, std::floor(devArea.minY()));
        const double x1 = std::min<double>(ctx.width(), std::ceil(devArea.maxX()));
        const double y1 = std::min<double>(ctx.height(), std::ceil(devArea.maxY()));
        if (x1 > x0 && y1 > y0) dev = {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    }
    if (dev.empty()) return;

    // Source resolution: the largest stretch of the extent's edges on the device.
    auto edgeScale = [&](gfx::Point p, gfx::Point q, double len) {
        auto a = toDevice.apply(p), b = toDevice.apply(q);
        if (!a || !b || !(len > 0)) return 0.0;
        return gfx::distance(*a, *b) / len;
    };
    const gfx::Point tl{e.minX(), e.minY()}, tr{e.maxX(), e.minY()}, bl{e.minX(), e.maxY()}, br{e.maxX(), e.maxY()};
    double sx = std::max(edgeScale(tl, tr, e.width()), edgeScale(bl, br, e.width()));
    double sy = std::max(edgeScale(tl, bl, e.height()), edgeScale(tr, br, e.height()));
    const double fallback = std::max(1.0, deviceScaleOf(ctm));
    if (!(sx > 0)) sx = fallback;
    if (!(sy > 0)) sy = fallback;
    sx = std::min(sx, kMaxWarpSide / e.width());
    sy = std::min(sy, kMaxWarpSide / e.height());
    const int ow = std::max(1, int(std::ceil(e.width() * sx))), oh = std::max(1, int(std::ceil(e.height() * sy)));
    auto off = gfx::BitmapContext::create(ow, oh, gfx::AlphaInfo::PremultipliedFirst, ctx.colorSpace(), ctx.origin(),
                                          ctx.scale());
    if (!off) {
        base::log::warning("layer: a perspective layer is too large to render");
        return;
    }
    off->concatCTM(off->getCTM().inverted());
    off->concatCTM(gfx::AffineTransform{sx, 0, 0, -sy, -e.x() * sx, oh + e.y() * sy});
    drawLayer(*off, model);

    const gfx::Bitmap& src = off->bitmap();
    gfx::BitmapPtr out = gfx::Bitmap::create(dev.w, dev.h, gfx::AlphaInfo::PremultipliedFirst, ctx.colorSpace());
    if (!out) return;
    auto sample = [&](int x, int y) -> std::uint32_t {
        if (x < 0 || y < 0 || x >= ow || y >= oh) return 0;
        return src.row(y)[x];
    };
    const int top = dev.y + dev.h;
    for (int r = 0; r < dev.h; ++r) {
        std::uint32_t* row = out->row(r);
        const double dy = top - r - 0.5;
        for (int c = 0; c < dev.w; ++c) {
            const double dx = dev.x + c + 0.5;
            auto p = inverse->apply(gfx::Point{dx, dy});
            if (!p || !toDevice.apply(*p)) {
                row[c] = 0;
                continue;
            }
            const double u = (p->x - e.x()) * sx - 0.5, v = (p->y - e.y()) * sy - 0.5;
            if (!(u >= -1 && v >= -1 && u <= ow && v <= oh)) {
                row[c] = 0;
                continue;
            }
            const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
            const double fx = u - x0, fy = v - y0;
            const std::uint32_t p00 = sample(x0, y0), p10 = sample(x0 + 1, y0), p01 = sample(x0, y0 + 1),
                                p11 = sample(x0 + 1, y0 + 1);
            std::uint32_t value = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                const double top2 = ((p00 >> sh) & 255u) * (1 - fx) + ((p10 >> sh) & 255u) * fx;
                const double bot2 = ((p01 >> sh) & 255u) * (1 - fx) + ((p11 >> sh) & 255u) * fx;
                value |= std::uint32_t(std::lround(top2 * (1 - fy) + bot2 * fy)) << sh;
            }
            row[c] = value;
        }
    }
    compositeDevice(ctx, dev, *out);
}

// ---- Layer entry points ---------------------------------------------------------------------------

std::shared_ptr<detail::SubtreeCache> Layer::subtreeCache() const {
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (!subtreeCache_) subtreeCache_ = std::make_shared<detail::SubtreeCache>();
    return subtreeCache_;
}

void Layer::renderInContext(gfx::BitmapContext& ctx) const { renderInContext(ctx, base::Clock::now()); }

void Layer::renderInContext(gfx::BitmapContext& ctx, double animationTime) const {
    renderInContext(ctx, animationTime, nullptr);
}

void Layer::renderInContext(gfx::BitmapContext& ctx, double animationTime, const Layer* stopBefore) const {
    LayerRenderer renderer(*this, animationTime, stopBefore);
    ctx.save();
    renderer.drawRoot(ctx);
    ctx.restore();
}

std::vector<std::function<void()>> Layer::renderPreparations(const gfx::AffineTransform& toDevice,
                                                             const gfx::Rect& deviceArea, double animationTime,
                                                             const gfx::ColorSpacePtr& space) const {
    std::vector<std::function<void()>> out;
    LayerRenderer renderer(*this, animationTime, nullptr);
    renderer.collectPreparations(toDevice, deviceArea, space, out);
    return out;
}

gfx::ImagePtr Layer::snapshot(double scale) const {
    const gfx::Rect b = s_.bounds.standardized();
    if (b.isEmpty()) return nullptr;
    return gfx::renderImage(b.size, false, scale, [&](gfx::BitmapContext& ctx) {
        ctx.translate(-b.x(), -b.y());
        renderInContext(ctx);
    });
}

}  // namespace ui
