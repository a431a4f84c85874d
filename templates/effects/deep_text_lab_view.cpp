/*
 * Shows one photo with a masked copy of itself laid over it, on a layer kept in front of the
 * view's other content. Each photo load raises a generation counter, fills both copies, then
 * starts the mask and, for a large enough radius, a blurred base picture; results that come back
 * late are checked against the counter before they are shown. An export has two steps: the prepare
 * call freezes frame, mask and pixel size from the views into a state, then the render builds new
 * layers from that state alone.
 */
#include "templates/effects/deep_text_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/image_manager.h"
#include "toolkit/person_masks.h"

namespace vl {

namespace {
// Radii below this leave the background sharp.
constexpr std::int64_t kMinBlurRadius = 6;
// The side of the picture a library photo is loaded at for the canvas and its mask.
constexpr double kLoadSide = 2000;
}  // namespace

std::shared_ptr<DeepTextLabView> DeepTextLabView::make(bool thumb) { return ui::make<DeepTextLabView>(gfx::Rect{}, thumb); }

void DeepTextLabView::registerLabs() {
    LabRegistry::shared().registerNamedLab(kClassName, [](bool thumb) { return std::static_pointer_cast<LabBaseView>(make(thumb)); });
}

// --- Building -----------------------------------------------------------------------------------------

void DeepTextLabView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<DeepTextSettings>();
    s.itemBlurRadius = 0;
    s.allowCanvasRatio = true;
    s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.itemRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = false;
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    ratioCenter = {0.5, 0.25};

    // Exactly one node is kept, since layout, loading and export read only the front one.
    nodeArray.clear();
    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImageNamed("demo-13"), -1);
    else
        node->reloadWithTargetRatio(-1);
    nodeArray.push_back(node);

    // The null checks let this run again without stacking a second view or layer.
    if (!deepImageView) {
        deepImageView = ui::make<ui::ImageView>(gfx::Rect{});
        deepImageView->setUserInteractionEnabled(true);
        deepImageView->setMultipleTouchEnabled(true);
        deepImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
        deepImageView->setClipsToBounds(true);
        addSubview(deepImageView);
    }
    // This is a sublayer of the lab itself, not of the image view, so it can be raised above
    // content added later. Both fill the same frame by aspect, so the two copies of the photo line
    // up.
    if (!srcImageLayer) {
        srcImageLayer = ui::Layer::make();
        srcImageLayer->setContentsScale(screenScale());
        srcImageLayer->setBackgroundColor(std::nullopt);
        srcImageLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        srcImageLayer->setMasksToBounds(true);
        layer()->addSublayer(srcImageLayer);
        srcMaskLayer = ui::Layer::make();
        srcMaskLayer->setContentsScale(screenScale());
        srcMaskLayer->setBackgroundColor(std::nullopt);
        srcImageLayer->setMask(srcMaskLayer);
    }
    // Comes last because the load writes into the view and layers built above.
    if (thumb()) reloadDataAtIndex(-1);
}

// Settings of another type read as 0, which means a sharp background.
std::int64_t DeepTextLabView::itemBlurRadius() const {
    const auto* own = settings().as<DeepTextSettings>();
    return own ? own->itemBlurRadius : 0;
}

// The old copy is cleared first because loadDeepBlur does nothing while one is held, and the
// radius is stored before the load because the load reads it. Going from 20 to 4 shows the sharp
// photo and stops there, as 4 is below the minimum of 6.
void DeepTextLabView::setItemBlurRadius(std::int64_t radius) {
    if (radius == itemBlurRadius()) return;
    clearDeepBlur();
    editSettings<DeepTextSettings>([radius](DeepTextSettings& s) { s.itemBlurRadius = radius; });
    loadDeepBlur();
}

// --- Layout -------------------------------------------------------------------------------------------

void DeepTextLabView::setupViews() {
    // Fits the whole photo inside the padding at its own ratio and centres it. With a 400 by 500
    // view, padding 10 and ratio 4:3, the width is 380, the height 285, the padded total 305, and
    // y is 10 + 195 / 2 = 107.5.
    LabBaseView::setupViews();
    if (!deepImageView || !srcImageLayer) return;
    const LabSettings& s = settings();
    const double W = bounds().width(), H = bounds().height();
    const double L = double(s.paddingLeft), T = double(s.paddingTop);
    const double r = nodeArray.empty() || !nodeArray.front() ? 1 : nodeArray.front()->srcRatio();
    double w = W - 2 * L, h = w / r, x = L, y = T;
    const double total = h + 2 * T;
    // Too tall at full width, so the height leads instead. In a 400 by 300 view the same photo
    // gets height 280, width 373.3 and x 13.3.
    if (total > H) {
        h = H - 2 * T;
        w = r * h;
        x = (W - w) / 2;
    } else {
        y = T + (H - total) / 2;
    }
    // Padding wider than the view would give negative sizes; they become 0.
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    deepImageView->setFrame({x, y, w, h});
    srcImageLayer->setFrame({x, y, w, h});
    // A mask's frame is in the coordinates of the layer it masks, hence the zero origin.
    srcMaskLayer->setFrame({0, 0, w, h});
    itemFrame = deepImageView->frame();
    frontDeepView();
}

// Adding a sublayer puts it on top, so taking it out and adding it again raises it over whatever
// was added since. Every layout ends with this.
void DeepTextLabView::frontDeepView() {
    if (!srcImageLayer) return;
    srcImageLayer->removeFromSuperlayer();
    layer()->addSublayer(srcImageLayer);
}

// Hiding the cut-out also takes it out of exports, because prepareWithMinWidth passes no mask
// while the layer is hidden.
void DeepTextLabView::showDeepView(bool show) {
    if (srcImageLayer) srcImageLayer->setHidden(!show);
}

// --- Photo, mask and blur -----------------------------------------------------------------------------

void DeepTextLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // Every photo load makes the mask again, so the cut-out always belongs to the shown photo.
    loadDeepth();
}

void DeepTextLabView::loadDeepth() {
    const LabNodePtr node = nodeArray.empty() ? nullptr : nodeArray.front();
    if (!node || !deepImageView) return;
    // Raised before the kind of photo is known, so an earlier load still under way can no longer
    // land, even when this node has no photo.
    const std::uint64_t generation = ++photoGeneration_;
    if (node->asset()) {
        auto weak = weakSelf<DeepTextLabView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {kLoadSide, kLoadSide}, /*synchronous=*/false,
            [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                // Views are touched on the main queue only, and the weak reference lets the lab go
                // away while the photo loads.
                base::DispatchQueue::main().async([weak, image, generation] {
                    if (auto self = weak.lock()) self->photoArrived(image, generation);
                });
            });
    } else if (node->image()) {
        photoArrived(node->image(), generation);
    }
}

void DeepTextLabView::photoArrived(const gfx::ImagePtr& image, std::uint64_t generation) {
    if (generation != photoGeneration_ || !image) return;   // a newer photo was asked for
    srcImage = image;
    // Must be emptied before loadDeepBlur below, which would otherwise keep the previous photo's
    // copy.
    deepBlurImg = nullptr;
    deepImageView->setImage(image);
    srcImageLayer->setContents(image);
    // The old photo's mask must not cut the new one: nothing shows until its own mask comes.
    srcMaskLayer->setContents(nullptr);
    loadDeepBlur();
    // Set before the request, so a callback that comes at once still ends with the flag cleared.
    maskPending_ = true;
    auto weak = weakSelf<DeepTextLabView>();
    DeepTextHelper::runVision(image, [weak, generation](const gfx::ImagePtr& mask) {
        auto self = weak.lock();
        if (!self || generation != self->photoGeneration_) return;   // made for an earlier photo
        self->maskPending_ = false;
        ++self->maskCount_;
        // A null mask is stored too; the cut-out then stays invisible.
        self->srcMaskLayer->setContents(mask);
    });
}

// Starts a background blur unless a copy is held, no photo is shown or the radius is below the
// minimum. The sharp photo stays up until the copy is ready.
void DeepTextLabView::loadDeepBlur() {
    if (deepBlurImg || !srcImage || itemBlurRadius() < kMinBlurRadius) return;
    const std::uint64_t generation = photoGeneration_;
    const std::int64_t radius = itemBlurRadius();
    const gfx::ImagePtr source = srcImage;
    // Read here so the background block needs nothing from the view.
    const bool processor = thumb();
    blurPending_ = true;
    auto weak = weakSelf<DeepTextLabView>();
    base::DispatchQueue::global().async([weak, source, radius, processor, generation] {
        gfx::ImagePtr blurred = blurredBackground(source, radius, processor);
        base::DispatchQueue::main().async([weak, blurred, source, radius, generation] {
            auto self = weak.lock();
            // Tagged by photo and radius: a copy of another photo or radius is dropped.
            if (!self || generation != self->photoGeneration_ || source != self->srcImage || radius != self->itemBlurRadius())
                return;
            self->blurPending_ = false;
            if (!blurred) return;
            self->deepBlurImg = blurred;
            self->deepImageView->setImage(blurred);
        });
    });
}

// Goes back to the sharp photo. A blur already running is not stopped: if the radius moves from 10
// to 20 meanwhile, the result for 10 fails the radius check when it arrives.
void DeepTextLabView::clearDeepBlur() {
    deepBlurImg = nullptr;
    blurPending_ = false;
    if (deepImageView) deepImageView->setImage(srcImage);
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size DeepTextLabView::prepareWithMinWidth(double minWidth) {
    // The base class prepares first, then this lab's own fields are added. The cast relies on the
    // state being a DeepTextExportState.
    LabBaseView::prepareWithMinWidth(minWidth);
    if (deepImageView) itemFrame = deepImageView->frame();
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<DeepTextExportState&>(preparingState());
    state.pixelSize = size;
    state.itemFrame = itemFrame;
    state.maskImage = srcMaskLayer && !srcImageLayer->isHidden() ? srcMaskLayer->contents() : nullptr;
    state.screenScale = screenScale();
    return size;
}

// Takes its size from the prepared state, not from the argument, so prepareWithMinWidth has to
// come first. Returns the full picture and leaves the cut-out alone in foregroundImage, which
// stays null when there is no mask.
gfx::ImagePtr DeepTextLabView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<DeepTextExportState>(exportState());
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    state->foregroundImage = nullptr;
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    // The photo's own metadata, read again for every export.
    state->imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const double W = state->pixelSize.width, H = state->pixelSize.height;
    // Written as a negated test so that NaN sizes are refused as well.
    if (!(W >= 1 && H >= 1)) return nullptr;
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    // Turns canvas points into export points; the renderer then multiplies by S. A 400-point
    // shorter side exported at 1200 pixels with S = 3 gives k = 1, and at 1000 pixels k = 0.833. A
    // canvas without size avoids the division by zero.
    const double k = shorter > 0 ? std::min(W, H) / shorter / S : 1 / S;
    const LabSettings& s = *state->settings;
    const gfx::Rect f = state->itemFrame;
    const gfx::Rect item{f.x() * k, f.y() * k, f.width() * k, f.height() * k};
    gfx::ImagePtr photo;
    if (node && !node->emptyNode() && item.width() > 0 && item.height() > 0) {
        bool missing = false;
        // Asks for pixels, not points, rounded up so the request is never smaller than the area to
        // fill.
        photo = LabSlotScreenshot::fetchPhoto(*node, {std::ceil(item.width() * S), std::ceil(item.height() * S)}, &missing);
        if (missing) ++state->missingPhotoCount;
    }
    // Corner settings below 1 count as square; others scale with the canvas.
    const double corner = s.itemCorner >= 1 ? double(s.itemCorner) * k : 0;
    const gfx::ImagePtr background = state->allowCanvasBg ? state->bgGradientImg : nullptr;
    // Without a photo the mask is dropped too, or the grey placeholder would be cut to its shape.
    const gfx::ImagePtr mask = photo ? state->maskImage : nullptr;

    // The photo in the item rectangle, whole (its crop is the whole source).
    auto photoLayer = [&](bool masked) {
        auto slot = ui::Layer::make();
        slot->setFrame(item);
        slot->setContentsScale(S);
        slot->setMasksToBounds(true);
        if (corner > 0) slot->setCornerRadius(corner);
        if (photo) {
            auto picture = ui::Layer::make();
            picture->setContentsScale(S);
            // A non-null photo implies a non-null node, so this access needs no check.
            picture->setFrame(node->frameWithWidth(item.width()));
            picture->setContents(photo);
            slot->addSublayer(picture);
        } else {
            slot->setBackgroundColor(gfx::Color::displayP3(241 / 255.0, 244 / 255.0, 248 / 255.0, 1));
        }
        if (masked) {
            auto m = ui::Layer::make();
            m->setContentsScale(S);
            m->setFrame({0, 0, item.width(), item.height()});
            m->setContents(mask);
            slot->setMask(m);
        }
        return slot;
    };
    auto root = [&](bool withBackground) {
        auto r = ui::Layer::make();
        r->setFrame({0, 0, W / S, H / S});
        r->setContentsScale(S);
        r->setMasksToBounds(true);
        r->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        r->setBackgroundColor(std::nullopt);
        return r;
    };
    const bool opaque = effects::opaqueCanvas(background, s.canvasColorArray);
    gfx::ImagePtr out = renderLayerTree(
        [&] {
            auto r = root(true);
            if (background)
                r->setContents(background);
            else if (!s.canvasColorArray.empty())
                r->setBackgroundColor(s.canvasColorArray.front());
            r->addSublayer(photoLayer(false));
            if (mask) r->addSublayer(photoLayer(true));
            return r;
        },
        int(W), int(H), S, opaque);
    // Same size and scale as the full picture, so the two line up pixel for pixel. It is rendered
    // as not opaque to keep the area around the cut-out transparent.
    if (mask)
        state->foregroundImage = renderLayerTree(
            [&] {
                auto r = root(false);
                r->addSublayer(photoLayer(true));
                return r;
            },
            int(W), int(H), S, false);
    // Released once both renders are done. Rendering this state again would fall back to the
    // canvas colour, so each export needs its own prepare.
    state->bgGradientImg = nullptr;
    return out;
}

}  // namespace vl
