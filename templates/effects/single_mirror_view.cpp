/*
 * Shows one photo next to its own faded mirror image, on the canvas and in the export. The slot
 * view crops the photo, and its update block hands the shown picture to the mirror view, which
 * flips it and reflects its frame. The value of postion decides where the reflection lies, and
 * layout, flip and fade all follow it. An export needs prepareWithMinWidth first: it copies layout
 * and picture into the export state, from which the layers are then built. The last part registers
 * the type and its editor hooks.
 */
#include "templates/effects/single_mirror_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/localization.h"
#include "platform/gfx/context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "templates/effects/effects_photo_support.h"

namespace vl {

namespace {

gfx::Color black(double alpha = 1) { return gfx::Color::displayP3(0, 0, 0, alpha); }

// Positions 1 and 2 put the reflection left or right of the photo, 0 and 3 above or below it.
bool sideways(std::int64_t position) { return position == 1 || position == 2; }

// The two middle stops can move. At position 2 with start 0.3 and end 0.7 the reflection is opaque
// for the first 30%, fades until 70% and is clear beyond. Canvas and export both use this
// function, which keeps their fades alike.
void shapeFade(ui::GradientLayer& layer, std::int64_t position, double start, double end) {
    layer.setStartPoint({0, 0});
    layer.setEndPoint(sideways(position) ? gfx::Point{1, 0} : gfx::Point{0, 1});
    layer.setLocations({0, start, end, 1});
    const std::array<double, 4> a = SingleMirrorView::fadeAlphas(position);
    layer.setColors({black(a[0]), black(a[1]), black(a[2]), black(a[3])});
}

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

}  // namespace

// Identifies a node's photo so that a picture can be matched to it later. An in-memory image is
// known by its address, so equal pixels in another image object give another key.
std::string SingleMirrorView::photoKey(const LabNode* node) {
    if (!node) return {};
    if (node->asset()) return "asset:" + node->asset()->localIdentifier;
    return node->image() ? "image:" + std::to_string(reinterpret_cast<std::uintptr_t>(node->image().get())) : std::string{};
}

// Keeps the opaque end at the edge shared with the photo. At positions 0 and 1 the reflection's
// far edge comes first along the gradient, so the alphas start clear; at 2 and 3 they end clear.
std::array<double, 4> SingleMirrorView::fadeAlphas(std::int64_t position) {
    if (position == 0 || position == 1) return {0, 0, 1, 1};
    return {1, 1, 0, 0};
}

// Can run again on the same view: settings, node and pictures are reset, while the subviews are
// built once and kept.
void SingleMirrorView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettings();
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.canvasColorArray = {black()};
    setBackgroundColor(black());
    gradientStartPosition = 1;
    gradientEndPosition = 1;
    postion = 2;
    mirrorImage = nullptr;
    srcImage = nullptr;
    srcPhotoKey_.clear();

    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(8), 0.5625);
    else
        node->reloadWithTargetRatio(-1);
    nodeArray = {node};

    if (!srcItemView) {
        srcItemView = ui::make<LabItemView>(gfx::Rect{});
        srcItemView->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
        addSubview(srcItemView);
        mirrorContainerView = ui::make<ui::View>(gfx::Rect{});
        mirrorContainerView->setClipsToBounds(true);
        mirrorContainerView->setUserInteractionEnabled(false);
        addSubview(mirrorContainerView);
        mirrorImgView = ui::make<ui::ImageView>(gfx::Rect{});
        mirrorContainerView->addSubview(mirrorImgView);
        mirrorGradientLayer = ui::GradientLayer::make();
        mirrorGradientLayer->setContentsScale(screenScale());
        mirrorContainerView->layer()->setMask(mirrorGradientLayer);
        // The block is stored in a view this one owns, so a strong reference to itself would keep
        // both alive for good.
        auto weak = weakSelf<SingleMirrorView>();
        // Image and key are stored together, so an export can tell whether srcImage still belongs
        // to the node's photo. The frame is reflected again too, because another picture can be
        // cropped differently.
        srcItemView->updateBlock = [weak](LabItemView* item) {
            auto self = weak.lock();
            if (!self || !item || !item->imageView()) return;
            self->srcImage = item->imageView()->image();
            self->srcPhotoKey_ = photoKey(item->node().get());
            self->setupImageViews();
            self->loadMirrorImage();
        };
    }
    srcItemView->setThumb(thumb());
    srcItemView->setAllowTap(false);
    mirrorImgView->setImage(nullptr);
    setupMirrorMask();
}

// Values outside 0 to 3 are clamped, so 7 becomes 3. Only the flip is renewed here; frames and
// fade follow at the next setupViews.
void SingleMirrorView::setPostion(std::int64_t position) {
    postion = std::clamp<std::int64_t>(position, 0, 3);
    loadMirrorImage();
}

// The node's target ratio, or the photo's own when that is 0 or less, as with the -1 set for Auto.
// The result has to be positive and finite because setupViews divides by it, so 1 is the last
// resort.
double SingleMirrorView::photoRatio() const {
    const LabNode* node = nodeArray.empty() ? nullptr : nodeArray.front().get();
    double r = node ? node->targetRatio : 0;
    if (r <= 0 && node) r = node->srcRatio();
    return r > 0 && std::isfinite(r) ? r : 1;
}

void SingleMirrorView::setupViews() {
    LabBaseView::setupViews();
    if (!srcItemView) return;
    const LabSettings& s = settings();
    const double W = bounds().width(), pL = double(s.paddingLeft), pT = double(s.paddingTop);
    // Side by side, the two share the width inside the padding; stacked, each takes all of it.
    // With W = 390, a left padding of 10 and a ratio of 0.75, position 2 gives b = 370 / 2 = 185
    // and e = 246.7, and the reflection starts at x = 195.
    const double b = sideways(postion) ? (W - 2 * pL) / 2 : W - 2 * pL;
    const double e = b / photoRatio();
    gfx::Rect photo{pL, pT, b, e}, mirror{pL, pT, b, e};
    switch (postion) {
    case 0: photo = {pL, pT + e, b, e}; break;
    case 1: photo = {pL + b, pT, b, e}; break;
    case 2: mirror = {pL + b, pT, b, e}; break;
    default: mirror = {pL, pT + e, b, e}; break;
    }
    srcItemView->setFrame(photo);
    mirrorContainerView->setFrame(mirror);
    // The slot is configured after it has its frame, and setupImageViews follows because it reads
    // the frame of the slot's picture.
    srcItemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), true);
    setupImageViews();
    mirrorGradientLayer->setFrame(mirrorContainerView->bounds());
    setupMirrorMask();
}

void SingleMirrorView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (srcItemView) srcItemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);
}

void SingleMirrorView::setupImageViews() {
    if (!srcItemView || !srcItemView->imageView() || !mirrorImgView) return;
    // Reflecting the frame mirrors the crop as well. In a container 185 wide, a picture 225 wide
    // at x = -30 moves to 185 + 30 - 225 = -10: cut by 30 left and 10 right before, by 10 and 30
    // now.
    const gfx::Rect f = srcItemView->imageView()->frame();
    const gfx::Size c = mirrorContainerView->bounds().size;
    if (sideways(postion))
        mirrorImgView->setFrame({c.width - f.x() - f.width(), f.y(), f.width(), f.height()});
    else
        mirrorImgView->setFrame({f.x(), c.height - f.y() - f.height(), f.width(), f.height()});
}

// The flip is an orientation put on the source's bitmap: left to right for a reflection beside the
// photo, top to bottom for one above or below. Without a bitmap the reflection is cleared.
void SingleMirrorView::loadMirrorImage() {
    if (!srcImage || !srcImage->bitmap()) {
        mirrorImage = nullptr;
    } else {
        mirrorImage = gfx::Image::make(srcImage->bitmap(), srcImage->scale(),
                                       sideways(postion) ? gfx::Orientation::UpMirrored : gfx::Orientation::DownMirrored);
    }
    if (mirrorImgView) mirrorImgView->setImage(mirrorImage);
}

void SingleMirrorView::setupMirrorMask() {
    if (!mirrorGradientLayer) return;
    shapeFade(*mirrorGradientLayer, postion, gradientStartPosition, gradientEndPosition);
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size SingleMirrorView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<SingleMirrorExportState&>(preparingState());
    state.pixelSize = size;
    const double S = screenScale();
    state.screenScale = S;
    const double shorter = std::min(viewSize.width, viewSize.height);
    // Export pixels per canvas point: a shorter side of 360 at 1080 gives 3. A canvas without size
    // gets 1 instead of a division by zero.
    const double k = shorter > 0 ? minWidth / shorter : 1;
    state.srcRect = srcItemView ? scaled(srcItemView->frame(), k) : gfx::Rect{};
    gfx::Rect m = state.srcRect;
    switch (postion) {
    case 0: m = {m.x(), m.y() - m.height(), m.width(), m.height()}; break;
    case 1: m = {m.x() - m.width(), m.y(), m.width(), m.height()}; break;
    case 2: m = {m.x() + m.width(), m.y(), m.width(), m.height()}; break;
    default: m = {m.x(), m.y() + m.height(), m.width(), m.height()}; break;
    }
    state.mirrorRect = m;
    const LabNode* node = nodeArray.empty() ? nullptr : nodeArray.front().get();
    state.photoExpected = node && !node->emptyNode();
    // The picture the slot shows, unless it still shows an earlier photo (this one never came).
    state.picture = srcImage && srcPhotoKey_ == photoKey(node) ? srcImage : nullptr;
    if (node) {
        state.xRatio = node->xRatio;
        state.yRatio = node->yRatio;
        state.widthRatio = node->widthRatio;
        state.heightRatio = node->heightRatio;
    }
    state.position = postion;
    state.gradientStart = gradientStartPosition;
    state.gradientEnd = gradientEndPosition;
    // These two stay in canvas points, unlike srcRect and mirrorRect, which are in pixels;
    // pointScale converts them in mirrorRoot.
    state.mirrorSize = mirrorContainerView ? mirrorContainerView->bounds().size : gfx::Size{};
    state.mirrorPictureFrame = mirrorImgView ? mirrorImgView->frame() : gfx::Rect{};
    state.pointScale = k;
    return size;
}

namespace {

// The export's pictures, made once for every tree that draws them: the photo as the slot crops it
// and its mirror image (the same pixels, turned).
struct MirrorPictures {
    gfx::ImagePtr shown, mirrored;
};

// Takes the slot's picture if the state has one, else fetches it. If nothing comes, both pictures
// stay null and the export shows just the canvas.
MirrorPictures mirrorPictures(SingleMirrorExportState& state) {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    gfx::ImagePtr picture = state.picture;
    if (!picture && node && state.photoExpected) {
        // The slot has not shown this photo yet: fetched at the size it is drawn.
        bool missing = false;
        picture = LabSlotScreenshot::fetchPhoto(*node, {std::ceil(state.srcRect.width()), std::ceil(state.srcRect.height())}, &missing);
        if (missing || !picture) ++state.missingPhotoCount;
    }
    MirrorPictures out;
    if (!picture) return out;
    const gfx::Size p = picture->pixelSize();
    out.shown = picture;
    // The crop is stored as fractions: of 4000 columns, an xRatio of 0.125 and a widthRatio of
    // 0.75 take 3000, starting at 500.
    const gfx::Rect crop{std::abs(state.xRatio) * p.width, std::abs(state.yRatio) * p.height, state.widthRatio * p.width,
                         state.heightRatio * p.height};
    // A crop within 5 pixels of the full size on both axes counts as the whole picture, so 3996 of
    // 4000 columns is not cut. If cropping fails, the whole picture is used.
    if (std::abs(crop.width() - p.width) > 5 || std::abs(crop.height() - p.height) > 5) {
        if (gfx::ImagePtr cut = picture->cropped(crop)) out.shown = cut;
    }
    const bool across = sideways(state.position);
    // Made from the whole picture, not the crop, because mirrorRoot places it with the reflected
    // slot frame and the reflection layer clips it. Cropping here would apply the crop twice.
    out.mirrored = picture->bitmap() ? gfx::Image::make(picture->bitmap(), picture->scale(),
                                                        across ? gfx::Orientation::UpMirrored : gfx::Orientation::DownMirrored)
                                     : nullptr;
    return out;
}

// The export's tree, (W / S) x (H / S) points: the canvas, the photo and its faded reflection.
std::shared_ptr<ui::Layer> mirrorRoot(const SingleMirrorExportState& state, const MirrorPictures& pictures) {
    // Frames are in points and drawing is scaled by S, so W / S points come out as W pixels.
    const double W = state.pixelSize.width, H = state.pixelSize.height;
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const LabSettings& s = *state.settings;

    auto root = ui::Layer::make();
    root->setFrame({0, 0, W / S, H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else
        root->setBackgroundColor(s.canvasColorArray.empty() ? black() : s.canvasColorArray.front());

    if (pictures.shown) {
        auto photo = ui::Layer::make();
        photo->setContentsScale(S);
        photo->setFrame(scaled(state.srcRect, 1 / S));
        photo->setContents(pictures.shown);
        root->addSublayer(photo);

        // The faded reflection: the same pixels mirrored, placed as on the canvas at the export scale.
        const double f = state.pointScale / S;
        if (pictures.mirrored && state.mirrorSize.width > 0 && state.mirrorSize.height > 0) {
            auto reflection = ui::Layer::make();
            reflection->setContentsScale(S);
            reflection->setFrame({state.mirrorRect.x() / S, state.mirrorRect.y() / S, state.mirrorSize.width * f, state.mirrorSize.height * f});
            reflection->setMasksToBounds(true);
            auto copy = ui::Layer::make();
            copy->setContentsScale(S);
            copy->setFrame(scaled(state.mirrorPictureFrame, f));
            copy->setContents(pictures.mirrored);
            reflection->addSublayer(copy);
            auto fade = ui::GradientLayer::make();
            fade->setContentsScale(S);
            fade->setFrame({0, 0, reflection->bounds().width(), reflection->bounds().height()});
            shapeFade(*fade, state.position, state.gradientStart, state.gradientEnd);
            reflection->setMask(fade);
            root->addSublayer(reflection);
        }
    }
    return root;
}

}  // namespace

// The size was fixed by prepareWithMinWidth, so minWidth goes unused. The result is null without a
// matching state, below one pixel or when the bitmap cannot be made.
gfx::ImagePtr SingleMirrorView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<SingleMirrorExportState>(exportState());
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    // The photo's own metadata, read again for every export.
    state->imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const double W = state->pixelSize.width, H = state->pixelSize.height;
    if (!(W >= 1 && H >= 1)) return nullptr;
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    const std::shared_ptr<ui::Layer> root = mirrorRoot(*state, mirrorPictures(*state));

    // The tree has taken the background picture by now; clearing it before mirrorRoot would lose
    // the gradient.
    state->bgGradientImg = nullptr;
    auto context = gfx::BitmapContext::create(int(W), int(H), gfx::AlphaInfo::NoneSkipLast, gfx::ColorSpace::displayP3(),
                                              gfx::BitmapContext::Origin::TopLeft, S);
    if (!context) return nullptr;
    // The bitmap keeps no alpha, so a clear or half-clear canvas colour comes out blended over
    // black.
    context->setFillColor(black());
    context->fillRect({0, 0, W / S, H / S});
    root->renderInContext(*context);
    state->picture = nullptr;
    return context->makeImage();
}

std::vector<std::uint8_t> SingleMirrorView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<SingleMirrorExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    // Strips are used only for an opaque canvas; otherwise, or without a usable state, the base
    // class makes the JPEG. When a gradient picture is in use the colour list is passed empty.
    if (!state || !(px.width >= 1 && px.height >= 1) ||
        !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr,
                               state->allowCanvasBg && state->bgGradientImg ? std::vector<gfx::Color>{}
                                                                            : state->settings->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    state->missingPhotoCount = 0;
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    std::optional<base::Value> info;
    // Metadata is read while the photo is fetched and the strips are drawn. Nothing else touches
    // info until join, and each path from here must reach join, since destroying a joinable
    // std::thread ends the program.
    std::thread metadata([&] { info = node ? effects::ownMetadata(*node) : std::nullopt; });
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    const MirrorPictures pictures = mirrorPictures(*state);
    // Strips drawn and encoded at once, band by band, each by a tree of its own over the same
    // pictures: the whole picture is never in memory.
    std::vector<std::uint8_t> bytes = effects::bandedLayerJPEG([&] { return mirrorRoot(*state, pictures); }, int(px.width),
                                                               int(px.height), S, quality, error);
    metadata.join();
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    state->picture = nullptr;
    return bytes;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result SingleMirrorView::canvasSize(const size_rules::Input& in, std::int64_t position) {
    return size_rules::mirrorPair(in, position);
}

void SingleMirrorView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SingleMirrorView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "singleMirrorView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<SingleMirrorView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* mirror = dynamic_cast<SingleMirrorView*>(&view);
        return canvasSize(labSizeInput(view, context), mirror ? mirror->postion : 2).size();
    };
    auto mirror = [](LabBaseView& view) { return dynamic_cast<SingleMirrorView*>(&view); };
    auto& hooks = setup.hooks.panel;
    hooks.variantPosition = [](const LabBaseView& view) {
        const auto* m = dynamic_cast<const SingleMirrorView*>(&view);
        return m ? long(m->postion) : 2L;
    };
    // The option number is the position itself, clamped by setPostion. A view of another class is
    // left alone and answered with false.
    hooks.applyVariant = [mirror](LabBaseView& view, long i) {
        auto* m = mirror(view);
        if (!m) return false;
        m->setPostion(i);
        return true;
    };
    hooks.gradientPositions = [](const LabBaseView& view) {
        const auto* m = dynamic_cast<const SingleMirrorView*>(&view);
        return m ? std::pair<double, double>{m->gradientStartPosition, m->gradientEndPosition} : std::pair<double, double>{1, 1};
    };
    hooks.setGradientPosition = [mirror](LabBaseView& view, bool start, double position) {
        auto* m = mirror(view);
        // std::clamp would let NaN through, so non-finite positions are refused first.
        if (!m || !std::isfinite(position)) return;
        // With the end at 0.6, a start of 0.8 is stored as 0.6; with the start at 0.3, an end of
        // 0.1 is stored as 0.3.
        position = std::clamp(position, 0.0, 1.0);
        // The first stop never lies after the second.
        if (start)
            m->gradientStartPosition = std::min(position, m->gradientEndPosition);
        else
            m->gradientEndPosition = std::max(position, m->gradientStartPosition);
        // Only the gradient's stops have moved, so the fade is renewed without a new layout.
        m->setupMirrorMask();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
