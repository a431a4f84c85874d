/*
 * Lays out one large diamond with three half-size ones on either side, and renders the same
 * arrangement at export size. slotFrames computes square frames, and setupViews places the slots
 * and fits a diamond mask to each. Exporting takes two calls in order: prepareWithMinWidth records
 * the state, and labScreenshotWithMinWidth draws from that state with layers of its own. Photos
 * are fetched in parallel there, but the layers are put together by the calling thread after all
 * fetches have ended.
 */
#include "templates/collage-a/fish_diamond_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

namespace {

struct FishDiamondExportState : LabExportState {
    double screenScale = 1;
};

// A mask works through its alpha, so the fill has to be opaque and the background clear: what lies
// outside the diamond is then cut away.
std::shared_ptr<ui::ShapeLayer> diamondMask(double side, double scale) {
    auto mask = ui::ShapeLayer::make();
    mask->setContentsScale(scale);
    mask->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
    mask->setBackgroundColor(gfx::Color::clear());
    mask->setFrame({0, 0, side, side});
    mask->setPath(FishDiamondView::diamondPath(side, side));
    return mask;
}

}  // namespace

// The corners are the midpoints of the four sides. Neighbouring square frames overlap, and only
// this shape keeps the pictures apart.
gfx::Path FishDiamondView::diamondPath(double w, double h) {
    gfx::Path path;
    path.moveTo({w / 2, 0});
    path.lineTo({0, h / 2});
    path.lineTo({w / 2, h});
    path.lineTo({w, h / 2});
    path.close();
    return path;
}

void FishDiamondView::initView() {
    LabSlotTemplate::initView();
    // The masks are matched to the slots by index, so old ones must go before the loop adds one
    // per slot.
    shapeLayerArray.clear();
    LabSettings& s = mutableSettings();
    s.paddingLeft = s.paddingTop = thumb() ? 10 : 20;
    s.itemSpacing = thumb() ? 3 : 6;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = 2;
    s.canvasRatioString = "2:1";
    s.itemRatio = -1;
    s.allowItemRatio = false;
    s.itemRatioString = base::localized("Auto");
    setWhiteCanvas();
    s.maxNodeCount = std::int64_t(kSlotCount);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        LabItemViewPtr slot = addSlot(long(i), 1, 0, slotTintColor());
        // The slot has no size yet, so the mask starts at 0 and setupViews gives it its real frame
        // and path.
        auto mask = diamondMask(0, screenScale());
        slot->layer()->setMask(mask);
        shapeLayerArray.push_back(mask);
    }
    if (thumb()) reloadDataAtIndex(-1);
}

bool FishDiamondView::fixedCanvas() const {
    // A ratio string such as "2:1" contains a colon and fixes the canvas; a label without one
    // leaves the height free, unless the canvas is paper.
    return settings().isPaper || settings().canvasRatioString.find(':') != std::string::npos;
}

std::vector<gfx::Rect> FishDiamondView::slotFrames(gfx::Size canvas, double pl, double pt, double s, bool heightBound) {
    const double W = canvas.width, H = canvas.height;
    // The group is 2D + 2s wide and D + s high. For a 400 x 200 canvas with paddings 20 and
    // spacing 6, the width gives D = (400 - 40 - 12) / 2 = 174. That needs 180 of the 160 points
    // available, so a height-bound layout takes D = 200 - 40 - 6 = 154 and small sides of 77.
    double D = (W - 2 * pl - 2 * s) / 2;
    if (heightBound && D + s > H - 2 * pt) D = H - 2 * pt - s;
    const double d = D / 2, cx = W / 2, cy = H / 2;
    const double hs = double(float(s) / 2.0f), hd = double(float(d) / 2.0f);
    auto square = [](double x, double y, double side) { return gfx::Rect{x - side / 2, y - side / 2, side, side}; };
    return {square(cx, cy, D),
            square(cx - D / 2 - s / 2, cy - hd - hs, d),
            square(cx - D / 2 - s / 2, cy + hd + hs, d),
            square(cx - D / 2 - d / 2 - s, cy, d),
            square(cx + D / 2 + s / 2, cy - hd - hs, d),
            square(cx + D / 2 + s / 2, cy + hd + hs, d),
            square(cx + D / 2 + d / 2 + s, cy, d)};
}

void FishDiamondView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const std::vector<gfx::Rect> frames = slotFrames(bounds().size, double(st.paddingLeft), double(st.paddingTop),
                                                     double(st.itemSpacing), fixedCanvas());
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        placeSlot(i, frames[i]);
        itemViewArray[i]->setAllowTap(true);
        if (i < shapeLayerArray.size()) {
            // A mask layer does not follow the size of the layer it masks, so its frame and path
            // are both renewed with each layout.
            shapeLayerArray[i]->setFrame({0, 0, frames[i].width(), frames[i].height()});
            shapeLayerArray[i]->setPath(diamondPath(frames[i].width(), frames[i].height()));
        }
    }
}

size_rules::Result FishDiamondView::canvasSize(const size_rules::Input& in) {
    if (size_rules::paperUsesCanvasRatio(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    // For width 400, paddings 20 and spacing 6, D is 174 and the height 214. If at most 200 is
    // allowed, the relation is solved the other way: D = 160 and the width is 40 + 320 + 12 = 372.
    size_rules::Result out{in.minWidth, (in.minWidth - 2 * L - 2 * s) / 2 + 2 * T, {}};
    if (out.height > in.maxHeight) out = {2 * L + 2 * (in.maxHeight - 2 * T) + 2 * s, in.maxHeight, {}};
    return out;
}

gfx::Size FishDiamondView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

LabExportStatePtr FishDiamondView::makeExportState() const { return std::make_shared<FishDiamondExportState>(); }

gfx::Size FishDiamondView::prepareWithMinWidth(double minWidth) {
    const gfx::Size size = LabSlotTemplate::prepareWithMinWidth(minWidth);
    // The cast relies on makeExportState creating this type. The scale is stored here so that
    // rendering can take it from the state and need not ask the view.
    static_cast<FishDiamondExportState&>(preparingState()).screenScale = screenScale();
    return size;
}

gfx::ImagePtr FishDiamondView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<FishDiamondExportState>(exportState());
    // Without a prepared state of this type there is nothing to draw, and the caller gets null.
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const LabSettings& st = *state->settings;
    const double sigma = state->screenScale > 0 ? state->screenScale : 1;
    const gfx::Size px = state->pixelSize;
    const double vw = state->viewSize.width, vh = state->viewSize.height;
    // minWidth is measured on the shorter side. A 400 x 200 view at minWidth 1000 and scale 2
    // gives a = 1000 / 200 / 2 = 2.5, so a 100-point slot becomes 250 root points, or 500 pixels.
    const double p = vw > vh ? vh : vw;
    // Points of the root per canvas point; the root is exactly the reported pixels at sigma.
    const double a = p > 0 ? std::trunc(minWidth) / p / sigma : 1;

    auto root = ui::Layer::make();
    root->setBounds({0, 0, px.width / sigma, px.height / sigma});
    root->setContentsScale(sigma);
    root->setMasksToBounds(true);
    // The picture carries alpha only when a plain canvas colour is not fully opaque.
    bool opaque = true;
    if (state->allowCanvasBg) {
        root->setContents(state->bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        root->setBackgroundColor(st.canvasColorArray.front());
        opaque = st.canvasColorArray.front().alpha() >= 1;
    }
    const std::size_t n = std::min(state->nodeArray.size(), state->frameArray.size());
    auto frameOf = [&](std::size_t i) {
        const gfx::Rect& r = state->frameArray[i];
        return gfx::Rect{r.x() * a, r.y() * a, r.width() * a, r.height() * a};
    };
    // The photos are fetched on a few lanes of the global queue, each at the size its slot draws.
    std::vector<gfx::ImagePtr> photos(n);
    // The lanes write neighbouring elements at the same time. vector<bool> packs its elements into
    // shared words, so those writes would race; separate chars do not.
    std::vector<char> missing(n, 0);
    // Each lane takes the next index from this counter, so no photo is fetched twice and a slow
    // one does not hold up the other lanes.
    std::atomic<std::size_t> next{0};
    base::DispatchGroup group;
    const std::size_t lanes = std::min<std::size_t>(n, std::min<std::size_t>(3, std::size_t(base::availableCPUCount())));
    for (std::size_t lane = 0; lane < lanes; ++lane)
        group.async(base::DispatchQueue::global(base::QueuePriority::High), [&] {
            for (std::size_t i = next++; i < n; i = next++) {
                const gfx::Rect frame = frameOf(i);
                const LabNodePtr& node = state->nodeArray[i];
                if (!node || !(frame.width() > 0 && frame.height() > 0)) continue;
                bool lost = false;
                photos[i] = LabSlotScreenshot::fetchPhoto(
                    *node, {std::ceil(frame.width() * sigma), std::ceil(frame.height() * sigma)}, &lost);
                missing[i] = lost ? 1 : 0;
            }
        });
    // The lanes refer to local variables, so the function must not go on or return before they
    // finish. After this the results can be read without a lock.
    group.wait();
    for (std::size_t i = 0; i < n; ++i) {
        const gfx::Rect frame = frameOf(i);
        auto slot = ui::Layer::make();
        slot->setFrame(frame);
        slot->setContentsScale(sigma);
        root->addSublayer(slot);
        if (missing[i]) ++state->missingPhotoCount;
        if (photos[i]) {
            auto picture = ui::Layer::make();
            picture->setContentsScale(sigma);
            picture->setContents(photos[i]);
            picture->setFrame(state->nodeArray[i]->frameWithWidth(frame.width()));
            slot->addSublayer(picture);
        }
        // The frame is square, so its width alone is enough for the mask.
        slot->setMask(diamondMask(frame.width(), sigma));
    }
    auto renderer = gfx::ImageRenderer::begin(root->bounds().size, opaque, sigma);
    if (!renderer) return nullptr;
    root->renderInContext(renderer->context());
    state->bgGradientImg.reset();
    return renderer->image();
}

std::vector<std::uint8_t> FishDiamondView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    // The qualified name selects the base view's version even if a class in between overrides it.
    return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
}

void FishDiamondView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FishDiamondView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<FishDiamondView>(kLabType, "fishDiamondView");
}

}  // namespace vl
