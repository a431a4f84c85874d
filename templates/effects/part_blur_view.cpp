/*
 * Shows a photo twice, blurred as a background and sharp through an opening whose shape depends on
 * a type from 0 to 4, and exports the same picture. A photo travels from reloadDataAtIndex through
 * showPicture to loadBlurBg and blurAction, while setupViews and reloadDeviceView place the layers
 * by regionLayout. The export calls regionLayout too, which keeps canvas and file alike. Gestures
 * write size and centre back into the settings as ratios, so these outlive a change of canvas
 * size. Two generation counters discard late photos and late blurs. prepareWithMinWidth has to
 * fill the export state before either export method reads it.
 */
#include "templates/effects/part_blur_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kWhite = gfx::Color::displayP3(1, 1, 1, 1);
const gfx::Color kOuterRing = gfx::Color::displayP3(34 / 255.0, 34 / 255.0, 34 / 255.0, 1);
const gfx::Color kInnerRing = gfx::Color::displayP3(16 / 255.0, 16 / 255.0, 16 / 255.0, 1);

// The region's default size and centre of each type.
struct TypeDefault {
    // What the ratio multiplies depends on the type: the photo's height for types 0 and 1 (its
    // width for a landscape device), the canvas's shorter side for type 2, and both canvas sides
    // for types 3 and 4.
    double contentRatio;
    // A fraction of the photo's height. Type 0 with a height of 1.4 and a centre at 0.92 runs from
    // 0.22 to 1.62, so its lower part hangs past the photo's bottom edge.
    double centerY;
};
// Indexed directly by the type, so the order of the entries matters and the range checks in
// setType have to match their number.
constexpr TypeDefault kTypeDefaults[] = {{double(1.4f), 0.92}, {0.5, 0.5}, {double(0.8f), 0.5}, {double(0.6f), 0.5},
                                         {double(0.6f), 0.5}};

// With clips false the sublayers may reach past the layer's edge, as the mask layers and the
// export's overlay and picture layers need.
std::shared_ptr<ui::Layer> clearLayer(double scale, bool clips = true) {
    auto layer = ui::Layer::make();
    layer->setContentsScale(scale);
    layer->setMasksToBounds(clips);
    layer->setBackgroundColor(gfx::Color::clear());
    return layer;
}

gfx::Rect scaled(const gfx::Rect& r, double g) { return {r.x() * g, r.y() * g, r.width() * g, r.height() * g}; }

gfx::Point centreOf(const gfx::Rect& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }

// The three item positions of the corner marks and the offsets of their rounded squares.
void cornerMarks(double w, double h, double M, std::array<gfx::Rect, 4>& items, std::array<gfx::Point, 4>& offsets) {
    items = {gfx::Rect{0, 0, M, M}, gfx::Rect{w - M, 0, M, M}, gfx::Rect{0, h - M, M, M}, gfx::Rect{w - M, h - M, M, M}};
    // Each item is an M x M window on a square three times as large, shifted so that one of its
    // rounded corners lies in the window. With M = 20 the top right window moves the 60-point
    // square by -40 and shows its last 20 points. The marks depend on the item layers clipping;
    // without that four whole squares would appear.
    offsets = {gfx::Point{0, 0}, gfx::Point{-2 * M, 0}, gfx::Point{0, -2 * M}, gfx::Point{-2 * M, -2 * M}};
}

}  // namespace

// --- Building -----------------------------------------------------------------------------------------

void PartBlurView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<PartBlurSettings>();
    // An invalid type first, because setType returns early when the type is unchanged and would
    // then leave the default size and centre of type 3 unset.
    s.type = -1;
    setType(3);
    s.allowBlurBg = true;
    s.bgBlurRadius = 50;
    s.borderRatio = double(0.04f);
    s.canvasRatio = 1;
    s.itemBorderWidth = thumb() ? 1 : 2;
    s.canvasRatioString.clear();
    s.allowItemRatio = true;
    s.itemRatio = -1;
    s.itemRatioString = "Auto";
    s.canvasColorArray = {kWhite};
    // Raising both counters makes photo requests and blurs still under way stale, so their answers
    // cannot land in the view after this reset.
    ++photoGeneration_;
    ++blurGeneration_;
    blurPending_ = false;
    shownSource_.clear();

    const double e = screenScale();
    // The views, layers and recognizers are built once. A later run of initView resets settings,
    // pictures and the node but reuses this tree, so no second set of layers or gestures piles up.
    if (!blurImageView) {
        blurImageView = ui::make<ui::ImageView>(gfx::Rect{});
        blurImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
        blurImageView->setUserInteractionEnabled(true);
        blurImageView->setMultipleTouchEnabled(true);
        addSubview(blurImageView);
        srcImageView = ui::make<ui::ImageView>(gfx::Rect{});
        srcImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
        srcImageView->setClipsToBounds(true);
        blurImageView->addSubview(srcImageView);
        // The mask of the sharp photo: the photo shows where srcContentLayer or the bars inside it
        // are opaque. Colours count here only through their alpha, so white means visible and
        // clear means hidden.
        srcMaskLayer = clearLayer(e, false);
        srcContentLayer = clearLayer(e);
        srcMaskLayer->addSublayer(srcContentLayer);
        srcImageView->layer()->setMask(srcMaskLayer);
        blockBodyLayer = clearLayer(e);
        srcContentLayer->addSublayer(blockBodyLayer);
        // Outlines and marks go beside the sharp photo, not into its mask, since a mask adds no
        // visible drawing of its own. Sibling order puts them above the photo and below
        // overlayView, which is added last.
        borderBodyLayer = clearLayer(e);
        blurImageView->layer()->addSublayer(borderBodyLayer);
        shotBodyLayer = clearLayer(e);
        blurImageView->layer()->addSublayer(shotBodyLayer);
        for (std::size_t i = 0; i < 4; ++i) {
            blkLayers[i] = clearLayer(e);
            blkLayers[i]->setBackgroundColor(kWhite);
            blockBodyLayer->addSublayer(blkLayers[i]);
            borLayers[i] = clearLayer(e);
            borLayers[i]->setBorderColor(kWhite);
            borderBodyLayer->addSublayer(borLayers[i]);
            shotItemLayers[i] = clearLayer(e);
            shotBodyLayer->addSublayer(shotItemLayers[i]);
            shotShapeLayers[i] = clearLayer(e);
            shotShapeLayers[i]->setBorderColor(kWhite);
            shotItemLayers[i]->addSublayer(shotShapeLayers[i]);
        }
        overlayView = ui::make<ui::View>(gfx::Rect{});
        overlayView->setUserInteractionEnabled(true);
        overlayView->setMultipleTouchEnabled(true);
        blurImageView->addSubview(overlayView);
        phoneLayer = clearLayer(e);
        overlayView->layer()->addSublayer(phoneLayer);
        cameraLayer = clearLayer(e);
        cameraLayer->setBorderColor(kOuterRing);
        overlayView->layer()->addSublayer(cameraLayer);
        innerLayer = clearLayer(e);
        innerLayer->setBorderColor(kInnerRing);
        cameraLayer->addSublayer(innerLayer);

        // The view owns the recognizers, and their handlers refer back to the view; the weak
        // pointer breaks that cycle.
        auto weak = weakSelf<PartBlurView>();
        phonePinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self) return;
            auto& pinch = static_cast<ui::PinchGestureRecognizer&>(g);
            self->phonePinchStep(pinch.state(), pinch.scale());
            // Going back to 1 makes the next call report only the change since this one. Two
            // reports of 1.1 then give 1.21 in total; without the reset the running scale would be
            // multiplied in again at each step.
            pinch.setScale(1);
        });
        overlayView->addGestureRecognizer(phonePinchGesture);
        phonePanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self) return;
            auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
            self->phonePanStep(pan.state(), pan.translationInView(self->overlayView.get()));
            // As with the pinch, the translation is cleared so that phonePanStep receives a step
            // and not the distance since the start of the drag.
            pan.setTranslation({0, 0}, self->overlayView.get());
        });
        overlayView->addGestureRecognizer(phonePanGesture);
    }
    blurImageView->setImage(nullptr);
    srcImageView->setImage(nullptr);
    phoneImageRef = nullptr;
    phoneLayer->setContents(nullptr);

    nodeArray.clear();
    auto node = LabNode::nodeWithIndex(0);
    const auto& phones = DeviceManager::sharedInstance().iPhoneArray();
    // The node gets a copy of the third phone, so changes to its device leave the shared list
    // alone. With a shorter list or an empty entry the node keeps the device it was made with.
    if (phones.size() > 2 && phones[2]) node->device = phones[2]->copiedModel();
    node->borderType = 1;
    if (thumb())
        node->setupWithPhoto(labDemoImage(4), 1);
    else
        node->reloadWithTargetRatio(1);
    nodeArray.push_back(node);
    if (thumb()) {
        // A thumbnail loads its demo photo right away; otherwise the node is merely given a square
        // target ratio here.
        reloadDataAtIndex(-1);
        loadBlurBg();
    }
}

std::int64_t PartBlurView::type() const {
    const auto* s = settings().as<PartBlurSettings>();
    // Without settings of the expected class the answer is 3, the type that initView starts with.
    return s ? s->type : 3;
}

void PartBlurView::setType(std::int64_t t) {
    auto& s = mutableSettingsAs<PartBlurSettings>();
    // Choosing the current type again keeps the size and centre the user has set. A change to
    // another type from 0 to 4 replaces both by that type's defaults, while a number outside the
    // range is stored without touching them. Nothing is laid out here; the new type shows after
    // the next setupViews or reloadDeviceView.
    if (t == s.type) return;
    s.type = t;
    if (t >= 0 && t <= 4) {
        s.contentRatio = kTypeDefaults[t].contentRatio;
        s.contentCenterX = 0.5;
        s.contentCenterY = kTypeDefaults[t].centerY;
    }
}

double PartBlurView::contentRatio() const {
    const auto* s = settings().as<PartBlurSettings>();
    return s ? s->contentRatio : 0.6;
}

void PartBlurView::setContentRatio(double ratio) {
    // Zero, negative, infinite and NaN ratios are ignored and the old size stays. phonePinchStep
    // relies on this when a division by an empty side gives no usable ratio.
    if (std::isfinite(ratio) && ratio > 0) mutableSettingsAs<PartBlurSettings>().contentRatio = ratio;
}

gfx::Point PartBlurView::contentCenter() const {
    const auto* s = settings().as<PartBlurSettings>();
    return s ? gfx::Point{s->contentCenterX, s->contentCenterY} : gfx::Point{0.5, 0.5};
}

void PartBlurView::setContentCenter(gfx::Point c) {
    // The values are checked for being finite but not clamped, so a centre outside 0 to 1 is kept
    // and the region may leave the photo.
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
    auto& s = mutableSettingsAs<PartBlurSettings>();
    s.contentCenterX = c.x;
    s.contentCenterY = c.y;
}

// --- Layout -------------------------------------------------------------------------------------------

PartBlurRegion PartBlurView::regionLayout(const PartBlurSettings& s, gfx::Size photo, gfx::Size canvas,
                                          const DeviceModel* device) {
    // Works from its arguments alone, so the canvas and the export, which may run off the main
    // thread, can share it. overlay and sharp are in the photo's coordinates, while bars are
    // relative to the origin of sharp. A type outside 0 to 4 gives an empty region at the centre.
    PartBlurRegion r;
    const double PW = photo.width, PH = photo.height, cr = s.contentRatio;
    double w = 0, h = 0, fx = 0, fy = 0, fw = 0, fh = 0;
    const double cornerRatio = device ? device->cornerRatio() : 0;
    switch (s.type) {
        case 0:
            if (device && device->width() > 0 && device->height() > 0) {
                // The ratio is width over height. A landscape device is sized by the photo's
                // width, another one by its height: with PH = 400, cr = 0.5 and a ratio of 0.5 the
                // frame is 200 high and 100 wide.
                const double ratio = device->deviceRatio();
                if (device->landscape) {
                    w = cr * PW;
                    h = w / ratio;
                } else {
                    h = cr * PH;
                    w = ratio * h;
                }
                const float W = float(device->width()), H = float(device->height());
                const float pl = float(device->paddingLeft()), pt = float(device->paddingTop());
                const float pr = float(device->paddingRight()), pb = float(device->paddingBottom());
                // The opening is the frame less the device's paddings, as fractions of the frame.
                // A device 1000 wide with 50 on either side gives fx = 0.05 and fw = 0.9 at
                // whatever size the frame is drawn.
                fx = double(pl / W);
                fy = double(pt / H);
                fw = double(1 - (pl + pr) / W);
                fh = double(1 - (pt + pb) / H);
            } else {
                // Without a device of usable size the region is a square and the opening fills it.
                w = h = cr * PH;
                fw = fh = 1;
            }
            break;
        case 1: {
            w = h = cr * PH;
            // Ring widths are cut to whole points. With a diameter of 210 and a ratio of 0.04,
            // ring1 is 8 and ring2 is 16; the opening starts 24 points in, exactly where both
            // rings end, and is 162 wide.
            r.ring1 = std::trunc(w * s.borderRatio);
            r.ring2 = std::trunc(2 * r.ring1);
            const double o = w > 0 ? 3 * r.ring1 / w : 0;
            fx = fy = o;
            fw = fh = std::max(0.0, 1 - 2 * o);
            break;
        }
        case 2: {
            const double b = cr * std::min(canvas.width, canvas.height);
            w = h = b;
            fw = fh = 1;
            r.sharpWhite = false;
            // Four bars of width D with three gaps of 0.15 * D add up to 4.45 * D, which is b.
            // With b = 445, D is 100 and K is 15, so the left edges are 0, 115, 230 and 345 and
            // the last bar ends at 445. The lowest bar starts at 0.18 * b and, being 0.82 * b
            // high, ends at the bottom.
            const double D = double(float(b) / 4.45f), E = double(0.82f) * b, K = double(0.15f) * D;
            const gfx::Point centres[] = {{D / 2, E / 2 + double(0.04f) * b},
                                          {1.5 * D + K, E / 2 + double(0.18f) * b},
                                          {2.5 * D + 2 * K, E / 2},
                                          {3.5 * D + 3 * K, E / 2 + double(0.1f) * b}};
            for (std::size_t i = 0; i < 4; ++i) r.bars[i] = {centres[i].x - D / 2, centres[i].y - E / 2, D, E};
            break;
        }
        case 3:
        case 4: {
            // Sized by the canvas and not by the photo, so the region keeps the canvas's
            // proportions even when the photo has others. Its position below still comes from the
            // photo's size.
            w = cr * canvas.width;
            h = cr * canvas.height;
            fw = fh = 1;
            const double C = std::min(w, h);
            r.shotCorner = double(0.1f) * C;
            r.markSize = double(0.2f) * C;
            break;
        }
        default: break;
    }
    const gfx::Point c{PW * s.contentCenterX, PH * s.contentCenterY};
    r.overlay = {c.x - w / 2, c.y - h / 2, w, h};
    r.sharp = {r.overlay.x() + fx * w, r.overlay.y() + fy * h, fw * w, fh * h};
    const double shorter = std::min(r.sharp.width(), r.sharp.height());
    // Half the height turns type 1's square opening into a circle. For type 2 the device's corner
    // ratio rounds the box around the bars, not the single bars; with no device the corners stay
    // square.
    switch (s.type) {
        case 1: r.sharpCorner = r.sharp.height() / 2; break;
        case 3:
        case 4: r.sharpCorner = std::min(w, h) * double(0.1f); break;
        case 0:
        case 2: r.sharpCorner = cornerRatio > 0 ? shorter * cornerRatio : 0; break;
        default: break;
    }
    return r;
}

void PartBlurView::setupViews() {
    LabBaseView::setupViews();
    // A layout pass before initView has built the views, or without a node, ends here.
    if (!blurImageView || nodeArray.empty() || !nodeArray.front()) return;
    // The photo's frame has to be set before reloadDeviceView, which reads blurImageView's bounds
    // as the photo size behind the region.
    blurImageView->setFrame(nodeArray.front()->frameWithWidth(bounds().width()));
    srcImageView->setFrame(blurImageView->bounds());
    srcMaskLayer->setFrame(blurImageView->bounds());
    reloadDeviceView();
}

void PartBlurView::reloadDeviceView() {
    // Moves and restyles the existing layers without touching photo or blur, which keeps it cheap
    // enough to run at every gesture step.
    if (nodeArray.empty() || !nodeArray.front() || !blurImageView) return;
    const auto* s = settings().as<PartBlurSettings>();
    if (!s) return;
    LabNode& node = *nodeArray.front();
    const std::int64_t t = s->type;
    const gfx::Size photo = blurImageView->bounds().size;
    const PartBlurRegion r = regionLayout(*s, photo, bounds().size, node.device.get());
    const double w = r.overlay.width(), h = r.overlay.height();

    phoneLayer->setHidden(t != 0);
    cameraLayer->setHidden(t != 1);
    blockBodyLayer->setHidden(t != 2);
    borderBodyLayer->setHidden(t != 2);
    shotBodyLayer->setHidden(t != 3 && t != 4);

    // A scale left on the view would enlarge the bounds set next, so the transform goes back to
    // identity first and the size comes from the stored ratio alone.
    overlayView->setTransform(gfx::AffineTransform{});
    overlayView->setBounds({0, 0, w, h});
    overlayView->setCenter(centreOf(r.overlay));
    cameraLayer->setFrame({0, 0, w, w});
    cameraLayer->setCornerRadius(w / 2);
    cameraLayer->setBorderWidth(t == 1 ? r.ring1 : 0);
    innerLayer->setFrame({r.ring1, r.ring1, std::max(0.0, w - 2 * r.ring1), std::max(0.0, w - 2 * r.ring1)});
    innerLayer->setCornerRadius(std::max(0.0, w - 2 * r.ring1) / 2);
    innerLayer->setBorderWidth(t == 1 ? r.ring2 : 0);
    // An opaque fill opens the whole region to the sharp photo. Type 2 stays clear, so the photo
    // shows through the bars only.
    if (t >= 0 && t <= 4) srcContentLayer->setBackgroundColor(r.sharpWhite ? kWhite : gfx::Color::clear());
    srcContentLayer->setFrame(r.sharp);
    srcContentLayer->setCornerRadius(r.sharpCorner);
    const gfx::Point sharpCentre = centreOf(r.sharp);
    blockBodyLayer->setBounds({0, 0, r.sharp.width(), r.sharp.height()});
    // blockBodyLayer lies inside srcContentLayer, so its centre is half its own size.
    // borderBodyLayer hangs on the photo's layer instead and needs the centre in photo
    // coordinates; the two coincide on screen only with these different positions.
    blockBodyLayer->setPosition({r.sharp.width() / 2, r.sharp.height() / 2});
    borderBodyLayer->setBounds({0, 0, r.sharp.width(), r.sharp.height()});
    borderBodyLayer->setPosition(sharpCentre);
    shotBodyLayer->setBounds({0, 0, w, h});
    shotBodyLayer->setPosition(sharpCentre);
    const double ibw = double(s->itemBorderWidth);

    if (t == 0) {
        phoneLayer->setFrame({0, 0, w, h});
        // The frame picture is loaded once per node and then reused, so dragging does not load it
        // again.
        if (!node.phoneImageRef) node.loadPhoneImage();
        phoneImageRef = node.phoneImageRef;
        phoneLayer->setContents(phoneImageRef ? gfx::Image::make(phoneImageRef) : nullptr);
    } else if (t == 2) {
        for (std::size_t i = 0; i < 4; ++i) {
            blkLayers[i]->setFrame(r.bars[i]);
            borLayers[i]->setFrame(r.bars[i]);
            borLayers[i]->setBorderWidth(ibw);
        }
    } else if (t == 3 || t == 4) {
        std::array<gfx::Rect, 4> items;
        std::array<gfx::Point, 4> offsets;
        const double M = r.markSize;
        cornerMarks(w, h, M, items, offsets);
        shotBodyLayer->setBorderColor(kWhite);
        // Type 4 draws one rounded outline on the body layer. Type 3 hides that outline and shows
        // the four corner items, whose lines are twice as thick.
        shotBodyLayer->setBorderWidth(t == 4 ? ibw : 0);
        shotBodyLayer->setCornerRadius(t == 4 ? r.shotCorner : 0);
        for (std::size_t i = 0; i < 4; ++i) {
            shotItemLayers[i]->setHidden(t == 4);
            shotItemLayers[i]->setFrame(items[i]);
            shotShapeLayers[i]->setFrame({offsets[i].x, offsets[i].y, 3 * M, 3 * M});
            shotShapeLayers[i]->setCornerRadius(r.shotCorner);
            shotShapeLayers[i]->setBorderWidth(2 * ibw);
        }
    }
}

// --- Photo and blur -----------------------------------------------------------------------------------

void PartBlurView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (!allowLoadImage || nodeArray.empty() || !nodeArray.front()) return;
    const LabNodePtr node = nodeArray.front();
    // Every request that gets this far takes a new number, and an answer carrying an older one is
    // dropped.
    const std::uint64_t generation = ++photoGeneration_;
    // A newly chosen portrait photo gets the smaller region (once per photo, not per reload).
    const std::string source = node->asset() ? "asset:" + node->asset()->localIdentifier
                               : node->image() ? "image:" + std::to_string(reinterpret_cast<std::uintptr_t>(node->image().get()))
                                               : std::string();
    // The key tells a new photo from a reload of the current one: a size the user has chosen
    // survives the reload, while a photo with a ratio of 0.75, say, sets 0.8 when it first
    // appears. Demo pictures have an empty key and leave the size alone.
    if (!thumb() && !source.empty() && source != shownSource_ && node->srcRatio() < 1) setContentRatio(double(0.8f));
    shownSource_ = source;
    if (node->asset()) {
        // Copied because the node may hold another photo by the time the answer arrives; the copy
        // is what the callback compares with.
        const photos::Asset asset = *node->asset();
        auto weak = weakSelf<PartBlurView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            asset, {2000, 2000}, false, [weak, asset, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                base::DispatchQueue::main().async([weak, asset, generation, image] {
                    auto self = weak.lock();
                    // Dropped when another photo was asked for meanwhile.
                    if (!self || self->photoGeneration_ != generation || !image) return;
                    // The number alone misses a node whose photo was replaced without a new load,
                    // so the asset itself is compared as well.
                    if (self->nodeArray.empty() || !self->nodeArray.front() || !self->nodeArray.front()->asset() ||
                        !(*self->nodeArray.front()->asset() == asset))
                        return;
                    self->showPicture(image);
                });
            });
    } else if (gfx::ImagePtr picture = node->image() ? node->image() : node->demoImg()) {
        showPicture(picture);
    } else {
        // With no picture at all the blur is cleared too and its number raised, or a blur still
        // running could bring the old background back.
        srcImage = nullptr;
        bgBlurImage = nullptr;
        ++blurGeneration_;
        blurPending_ = false;
        blurImageView->setImage(nullptr);
        srcImageView->setImage(nullptr);
    }
}

void PartBlurView::showPicture(const gfx::ImagePtr& picture) {
    // The same picture keeps its finished blur, so a reload does not blur it a second time.
    if (picture != srcImage) {
        bgBlurImage = nullptr;
        ++blurGeneration_;
        blurPending_ = false;
    }
    // Must be set before loadBlurBg, which hands srcImage to the blur. Until a new blur arrives,
    // the background goes on showing what it showed before.
    srcImage = picture;
    srcImageView->setImage(picture);
    loadBlurBg();
    setupViews();
}

void PartBlurView::loadBlurBg() {
    if (!blurImageView) return;
    // A radius of 2 or less counts as no blur and shows the plain photo behind the region. Above
    // that a finished blur is used as it is, and otherwise blurAction starts one.
    if (settings().bgBlurRadius > 2) {
        if (bgBlurImage) {
            blurImageView->setImage(bgBlurImage);
        } else if (srcImage) {
            blurAction();
        } else {
            bgBlurImage = nullptr;
            blurImageView->setImage(nullptr);
        }
    } else {
        bgBlurImage = nullptr;
        // Raised even though no blur is wanted now, so that one started at a larger radius cannot
        // replace the plain photo later.
        ++blurGeneration_;
        blurPending_ = false;
        blurImageView->setImage(srcImage);
    }
}

void PartBlurView::blurAction() {
    const std::int64_t radius = settings().bgBlurRadius;
    if (radius <= 2) {
        blurImageView->setImage(srcImage);
        return;
    }
    // The background job works on copies taken here on the main thread: picture, radius, thumb
    // flag and number. It does not read the view, which may change or go away meanwhile, and the
    // weak pointer is locked only back on the main queue.
    const gfx::ImagePtr source = srcImage;
    if (!source) return;
    const std::uint64_t generation = ++blurGeneration_;
    blurPending_ = true;
    const bool processorBlur = thumb();
    auto weak = weakSelf<PartBlurView>();
    base::DispatchQueue::global().async([weak, source, radius, processorBlur, generation] {
        gfx::ImagePtr blurred = blurredBackground(source, radius, processorBlur);
        base::DispatchQueue::main().async([weak, source, radius, generation, blurred] {
            auto self = weak.lock();
            // A late blur (another photo, radius or request since) is dropped.
            if (!self || self->blurGeneration_ != generation || self->srcImage != source ||
                self->settings().bgBlurRadius != radius)
                return;
            self->blurPending_ = false;
            self->bgBlurImage = blurred;
            self->blurImageView->setImage(blurred);
        });
    });
}

// --- Gestures -----------------------------------------------------------------------------------------

void PartBlurView::phonePanStep(ui::GestureRecognizerState state, gfx::Point t) {
    using State = ui::GestureRecognizerState;
    if (!overlayView || !blurImageView) return;
    const double PW = blurImageView->bounds().width(), PH = blurImageView->bounds().height();
    // Began, Ended and Failed leave the centre where it is; other states, Changed among them, move
    // it by the step.
    if (state != State::Began && state != State::Ended && state != State::Failed) {
        gfx::Point c = overlayView->center();
        c = {c.x + t.x, c.y + t.y};
        // Snaps each axis on its own to the photo's middle within 2 points: with PW = 400 a centre
        // at 201.5 becomes 200, one at 203 stays.
        if (std::fabs(c.x - PW / 2) <= 2) c.x = PW / 2;
        if (std::fabs(c.y - PH / 2) <= 2) c.y = PH / 2;
        overlayView->setCenter(c);
    }
    // reloadDeviceView places the overlay from the settings, so the new centre has to be stored
    // before that call or the drag would jump back. An empty photo would divide by zero and stores
    // nothing.
    if (PW > 0 && PH > 0) setContentCenter({overlayView->center().x / PW, overlayView->center().y / PH});
    reloadDeviceView();
}

void PartBlurView::phonePinchStep(ui::GestureRecognizerState state, double scale) {
    using State = ui::GestureRecognizerState;
    if (!overlayView || !blurImageView || nodeArray.empty() || !nodeArray.front()) return;
    if ((state == State::Began || state == State::Changed) && std::isfinite(scale) && scale > 0)
        overlayView->setTransform(overlayView->transform().scaled(scale, scale));
    // The frame includes the transform, so it holds the pinched size. It is turned into a ratio
    // and the transform is dropped again. For type 3 on a canvas 500 high, a region 300 high
    // pinched by 1.1 measures 330 and the ratio goes from 0.6 to 0.66.
    const gfx::Size f = overlayView->frame().size;
    const double PW = blurImageView->bounds().width(), PH = blurImageView->bounds().height();
    const double CW = bounds().width(), CH = bounds().height();
    const DeviceModel* d = nodeArray.front()->device.get();
    double ratio = 0;
    // The inverse of the sizes in regionLayout: each type divides by the same side that it
    // multiplies there. If the two disagree, the region jumps at every pinch step.
    switch (type()) {
        case 0: ratio = d && d->landscape ? f.width / PW : f.height / PH; break;
        case 1: ratio = f.height / PH; break;
        case 2: ratio = f.width / std::min(CW, CH); break;
        case 3:
        case 4: ratio = f.height / CH; break;
        default: break;
    }
    // Has to follow the frame reading above; resetting earlier would lose the pinch.
    overlayView->setTransform(gfx::AffineTransform{});
    setContentRatio(ratio);   // a ratio that is not a positive number keeps the size
    reloadDeviceView();
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size PartBlurView::exportSize(gfx::Size viewSize, double minWidth) { return shorterSideExportSize(viewSize, minWidth); }

gfx::Size PartBlurView::prepareWithMinWidth(double minWidth) {
    // Gathers what the exports need into the export state, so that they read that state instead of
    // the live view.
    LabBaseView::prepareWithMinWidth(minWidth);
    // The export shows the blur the canvas shows; one still on its way is made now.
    if (settings().bgBlurRadius > 2 && !bgBlurImage && srcImage) {
        // The blur below is made on the spot, so the number is raised to keep a pending background
        // blur from replacing it afterwards.
        ++blurGeneration_;
        blurPending_ = false;
        bgBlurImage = blurredBackground(srcImage, settings().bgBlurRadius, thumb());
        if (blurImageView) blurImageView->setImage(bgBlurImage);
    }
    const gfx::Size size = exportSize(viewSize, minWidth);
    auto& state = static_cast<PartBlurExportState&>(preparingState());
    state.pixelSize = size;
    state.photoFrame = blurImageView ? blurImageView->frame() : gfx::Rect{};
    // Left null when the canvas shows no blur; partBlurRoot then draws the plain photo as the
    // background.
    state.bgBlurImage = settings().bgBlurRadius > 2 ? bgBlurImage : nullptr;
    state.phoneImageRef = phoneImageRef;
    state.screenScale = screenScale();
    return size;
}

namespace {

// The frame picture of a type 0 export: the slot's own, else loaded for its device.
gfx::ImagePtr exportFramePicture(const PartBlurExportState& state, const LabNode* node) {
    gfx::ConstBitmapPtr frame = state.phoneImageRef;
    if (!frame && node && node->device && node->device->colorModel()) {
        // A separate node does the loading, so the node in the export state is only read.
        LabNode loader;
        loader.device = node->device;
        loader.loadPhoneImage();
        frame = loader.phoneImageRef;
    }
    return frame ? gfx::Image::make(frame) : nullptr;
}

// The export's tree, (W / e) x (H / e) points at e pixels a point, g of them a canvas point. The
// sharp photo is `photo` drawn at `photoAt` (root points): the whole photo over the photo layer,
// or the part of it that a band of rows shows.
std::shared_ptr<ui::Layer> partBlurRoot(const PartBlurExportState& state, const PartBlurSettings& s, double e, double g,
                                        const gfx::ImagePtr& photo, const gfx::Rect& photoAt, const gfx::ImagePtr& frame) {
    // Builds the canvas's picture anew from the export state, with plain layers and no views. The
    // JPEG export calls it for its bands, so it leaves the state unchanged.
    const gfx::Size px = state.pixelSize;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    auto root = clearLayer(e);
    root->setBounds({0, 0, px.width / e, px.height / e});
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const gfx::Rect photoFrame = state.photoFrame;
    const PartBlurRegion r = PartBlurView::regionLayout(s, photoFrame.size, state.viewSize, node ? node->device.get() : nullptr);
    const std::int64_t t = s.type;
    auto photoLayer = clearLayer(e);
    photoLayer->setFrame(scaled(photoFrame, g));
    const gfx::Size P = photoLayer->bounds().size;
    const gfx::Point o = photoLayer->frame().origin;
    // photoAt counts from the root, but the picture is added inside layers that start at the
    // photo's origin, so that origin is taken off.
    const gfx::Rect inPhoto{photoAt.x() - o.x, photoAt.y() - o.y, photoAt.width(), photoAt.height()};
    auto photoIn = [&](ui::Layer& parent) {
        if (!photo) return;
        auto picture = clearLayer(e, false);
        picture->setFrame(inPhoto);
        picture->setContents(photo);
        parent.addSublayer(picture);
    };
    // The whole photo blurred (unblurred at a radius the canvas does not blur).
    if (state.bgBlurImage)
        photoLayer->setContents(state.bgBlurImage);
    else if (s.bgBlurRadius <= 2)
        photoIn(*photoLayer);
    // If a blur was wanted but none is there, this layer has no picture of its own and only the
    // sharp region shows the photo.
    root->addSublayer(photoLayer);

    // The sharp photo through the region's opening.
    auto sharpLayer = clearLayer(e);
    sharpLayer->setFrame({0, 0, P.width, P.height});
    photoIn(*sharpLayer);
    // The mask is only as large as the opening, so that the masked drawing is made for the
    // region's pixels alone, not for the whole photo.
    auto mask = clearLayer(e, false);
    // The region may reach past the photo, as type 0 does by default; photoLayer clips whatever
    // lies outside.
    mask->setFrame(scaled(r.sharp, g));
    auto opening = clearLayer(e, false);
    opening->setFrame({0, 0, mask->bounds().width(), mask->bounds().height()});
    opening->setCornerRadius(r.sharpCorner * g);
    // Same rule as on the canvas: filled for a full opening, left clear for type 2, where the bars
    // added next do the opening.
    if (t >= 0 && t <= 4 && r.sharpWhite) opening->setBackgroundColor(kWhite);
    if (t == 2) {
        opening->setMasksToBounds(true);
        for (const gfx::Rect& bar : r.bars) {
            auto b = clearLayer(e);
            b->setFrame(scaled(bar, g));
            b->setBackgroundColor(kWhite);
            opening->addSublayer(b);
        }
    }
    mask->addSublayer(opening);
    sharpLayer->setMask(mask);
    photoLayer->addSublayer(sharpLayer);

    const double ibw = double(s.itemBorderWidth) * g;
    if (t == 2) {
        // A second set of bars, for the outlines: those in the mask contribute nothing but their
        // alpha and cannot draw a border.
        auto outlines = clearLayer(e);
        outlines->setFrame(scaled(r.sharp, g));
        for (const gfx::Rect& bar : r.bars) {
            auto b = clearLayer(e);
            b->setFrame(scaled(bar, g));
            b->setBorderColor(kWhite);
            b->setBorderWidth(ibw);
            outlines->addSublayer(b);
        }
        photoLayer->addSublayer(outlines);
    } else if (t == 3 || t == 4) {
        auto shot = clearLayer(e);
        shot->setFrame(scaled(r.sharp, g));
        if (t == 4) {
            shot->setBorderColor(kWhite);
            shot->setBorderWidth(ibw);
            shot->setCornerRadius(r.shotCorner * g);
        } else {
            // cornerMarks is given canvas points and its results are multiplied by g afterwards,
            // so the marks keep their proportions at any export size.
            std::array<gfx::Rect, 4> items;
            std::array<gfx::Point, 4> offsets;
            const double M = r.markSize;
            cornerMarks(r.overlay.width(), r.overlay.height(), M, items, offsets);
            for (std::size_t i = 0; i < 4; ++i) {
                auto item = clearLayer(e);
                item->setFrame(scaled(items[i], g));
                auto shape = clearLayer(e);
                shape->setFrame({offsets[i].x * g, offsets[i].y * g, 3 * M * g, 3 * M * g});
                shape->setCornerRadius(r.shotCorner * g);
                shape->setBorderColor(kWhite);
                shape->setBorderWidth(2 * ibw);
                item->addSublayer(shape);
                shot->addSublayer(item);
            }
        }
        photoLayer->addSublayer(shot);
    }

    auto overlay = clearLayer(e, false);
    overlay->setFrame(scaled(r.overlay, g));
    overlay->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (t == 0) {
        if (frame) overlay->setContents(frame);
    } else if (t == 1) {
        const double v = overlay->bounds().width();
        // The rings are cut to whole points again at the exported size instead of scaling r.ring1.
        // A diameter of 210 with g = 4 makes v = 840 and b1 = 33, where 8 * 4 would give 32.
        const double b1 = std::trunc(v * s.borderRatio);
        auto outer = clearLayer(e);
        outer->setFrame({0, 0, v, v});
        outer->setCornerRadius(v / 2);
        outer->setBorderColor(kOuterRing);
        outer->setBorderWidth(b1);
        const double iv = std::max(0.0, v - 2 * b1);
        auto inner = clearLayer(e);
        inner->setFrame({b1, b1, iv, iv});
        inner->setCornerRadius(iv / 2);
        inner->setBorderColor(kInnerRing);
        inner->setBorderWidth(std::trunc(2 * b1));
        outer->addSublayer(inner);
        overlay->addSublayer(outer);
    }
    // Added last so that the device frame or the rings lie over the sharp photo, as overlayView
    // does on the canvas.
    photoLayer->addSublayer(overlay);
    return root;
}

// Points of the export's tree per canvas point: the tree, rendered at the screen's scale e, fills
// the reported pixels exactly.
double treeScale(const PartBlurExportState& state, double e) {
    // For 1200 pixels, a canvas 300 points wide and e = 3 this gives 4 / 3: the tree is 400 points
    // wide and renders to 1200 pixels. A canvas without width gives 1 instead of a division by
    // zero.
    return state.viewSize.width > 0 ? state.pixelSize.width / state.viewSize.width / e : 1;
}

}  // namespace

gfx::ImagePtr PartBlurView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    // The size was settled in prepareWithMinWidth and is taken from the state, which is why the
    // argument goes unused.
    auto state = std::dynamic_pointer_cast<PartBlurExportState>(exportState());
    if (!state) return nullptr;
    const auto* s = state->settingsAs<PartBlurSettings>();
    if (!s) return nullptr;
    const gfx::Size px = state->pixelSize;
    const double W = px.width, H = px.height;
    const double vw = state->viewSize.width, vh = state->viewSize.height;
    // Written as a negated condition so that NaN sizes fail it as well.
    if (!(W >= 1 && H >= 1 && vw > 0 && vh > 0)) return nullptr;
    const double e = state->screenScale > 0 ? state->screenScale : 1;
    const double g = treeScale(*state, e);

    state->missingPhotoCount = 0;
    state->imageInfo.reset();
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    if (node) state->imageInfo = effects::ownMetadata(*node);
    bool missing = false;
    gfx::ImagePtr photo = node ? LabSlotScreenshot::fetchPhoto(*node, {W, H}, &missing) : nullptr;
    // A photo that could not be fetched is counted but does not stop the export; the tree is then
    // drawn without it.
    if (missing) state->missingPhotoCount = 1;

    const gfx::ImagePtr frame = s->type == 0 ? exportFramePicture(*state, node) : nullptr;
    auto root = partBlurRoot(*state, *s, e, g, photo, scaled(state->photoFrame, g), frame);
    gfx::ImagePtr drawn = PublicFunction::screenshotWithLayer(root, e);
    // Releases the large pictures once they are drawn. Another export needs a freshly prepared
    // state, or its background would be empty.
    state->bgGradientImg = nullptr;
    state->bgBlurImage = nullptr;
    if (!drawn) return nullptr;
    if (drawn->pixelSize() == px) return drawn;
    // A tree whose point size does not land on whole pixels is drawn onto the reported size.
    auto context = gfx::BitmapContext::create(int(W), int(H), gfx::AlphaInfo::PremultipliedLast,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft);
    if (!context) return nullptr;
    context->drawImage({0, 0, W, H}, drawn);
    return context->makeImage();
}

std::vector<std::uint8_t> PartBlurView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<PartBlurExportState>(exportState());
    const auto* s = state ? state->settingsAs<PartBlurSettings>() : nullptr;
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    const double e = state && state->screenScale > 0 ? state->screenScale : 1;
    // A gradient counts only while it is allowed, as in partBlurRoot; otherwise the canvas colours
    // decide whether the canvas is opaque. A canvas that is not, or a state without usable
    // settings and sizes, goes to the base class.
    const gfx::ImagePtr background = state && state->allowCanvasBg ? state->bgGradientImg : nullptr;
    // Banded on an opaque canvas: the tree is drawn straight at the reported pixels.
    if (!s || !(px.width >= 1 && px.height >= 1) || !(state->viewSize.width > 0 && state->viewSize.height > 0) ||
        !effects::opaqueCanvas(background, background ? std::vector<gfx::Color>{} : s->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    const double g = treeScale(*state, e);
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    state->missingPhotoCount = 0;
    std::optional<base::Value> info;
    // Reads the metadata while the bands are drawn. The thread writes to info by reference, so
    // info must not be touched before the join below, and no return may be placed in between.
    std::thread metadata([&] { info = node ? effects::ownMetadata(*node) : std::nullopt; });

    // Strips drawn and encoded at once, a few bands at a time, each with the part of the sharp
    // photo its rows show (only the opening's, where the rest is blurred), streamed from one
    // decoding of the file: neither the whole picture nor the whole photo is ever in memory.
    const bool photoShown = node && !node->emptyNode();
    const gfx::Rect photoAt = scaled(state->photoFrame, g);
    gfx::Rect shown = photoAt;
    // Behind a blur the sharp photo shows only in the opening, so the bands need no more than that
    // part. Without one the plain photo fills the background and its whole frame is needed.
    if (state->bgBlurImage || s->bgBlurRadius > 2) {
        const PartBlurRegion r = regionLayout(*s, state->photoFrame.size, state->viewSize, node ? node->device.get() : nullptr);
        const gfx::Rect m = scaled(r.sharp, g);
        // r.sharp counts from the photo's corner and the bands count from the root's, hence the
        // added origin.
        shown = shown.intersection({photoAt.x() + m.x(), photoAt.y() + m.y(), m.width(), m.height()});
    }
    // Has to outlive the band drawing: fileBytes and source are both handed pointers to it.
    const base::Value::Data file = photoShown ? photoFileBytes(*node) : base::Value::Data{};
    const base::Value::Data* fileBytes = file.empty() ? nullptr : &file;
    const auto source = fileBytes ? gfx::JPEGAreaSource::make(file.data(), file.size()) : nullptr;
    const gfx::ImagePtr frame = s->type == 0 ? exportFramePicture(*state, node) : nullptr;
    bool missing = false;
    std::vector<std::uint8_t> bytes = effects::bandedPhotoJPEG(
        [&](double top, double bottom, bool streamedOnly) -> PhotoPart {
            if (!photoShown) return {nullptr, {}, false, false, true};
            const gfx::Rect visible =
                shown.intersection({0, top, px.width / e, bottom - top}).intersection({0, 0, px.width / e, px.height / e});
            // A band that misses the visible part gets no picture, and nothing is decoded for it.
            // With an opening from 100 to 300, a band from 320 to 400 is drawn from the other
            // layers alone.
            if (visible.isNull() || visible.isEmpty()) return {nullptr, photoAt, false, false, true};
            return photoPart(*node, photoAt, visible, e, 2, streamedOnly, streamedOnly ? fileBytes : nullptr, false,
                             streamedOnly ? source.get() : nullptr);
        },
        [&](const PhotoPart& part) { return partBlurRoot(*state, *s, e, g, part.picture, part.frame, frame); },
        int(px.width), int(px.height), e, quality, &missing, error, source.get());
    metadata.join();
    // A slot without a photo is not reported as missing; only one whose photo should have been
    // there counts.
    state->missingPhotoCount = photoShown && missing ? 1 : 0;
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    state->bgBlurImage = nullptr;
    return bytes;
}

// --- Editor -------------------------------------------------------------------------------------------

void PartBlurView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PartBlurView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "partBlurView";
    setup.create = [](LabSetupContext& context) {
        auto view = ui::make<PartBlurView>(gfx::Rect{}, false);
        // The starting variant is the type itself, matching applyVariant, which passes the chosen
        // index straight to setType.
        context.extraIndex = long(view->type());
        return std::static_pointer_cast<LabBaseView>(view);
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::photoRatio(labSizeInput(view, context)).size();
    };
    setup.hooks.contentRatio = [](const LabBaseView& view) {
        auto* part = dynamic_cast<const PartBlurView*>(&view);
        // A view of another class answers 0, which no region has, since setContentRatio takes
        // positive values only.
        return part ? part->contentRatio() : 0.0;
    };
    auto& hooks = setup.hooks.panel;
    hooks.applyVariant = [](LabBaseView& view, long i) {
        if (auto* part = dynamic_cast<PartBlurView*>(&view)) part->setType(i);
        return true;
    };
    hooks.scaleRange = [](const LabBaseView& view) {
        auto* part = dynamic_cast<const PartBlurView*>(&view);
        // Type 0 needs a range beyond 1, because its default of 1.4 makes the frame taller than
        // the photo. For the other types 1 already fills the side they are measured by.
        return part && part->type() == 0 ? LabPanelHooks::ScaleRange{0.5, 2.5} : LabPanelHooks::ScaleRange{0.3, 1};
    };
    hooks.openScale = [](LabBaseView& view) {
        auto* part = dynamic_cast<PartBlurView*>(&view);
        return part ? part->contentRatio() : 0.0;
    };
    hooks.setScale = [](LabBaseView& view, double value) {
        auto* part = dynamic_cast<PartBlurView*>(&view);
        if (!part) return;
        // A value that setContentRatio refuses leaves the old size, and the layout that follows
        // then changes nothing.
        part->setContentRatio(value);
        part->setupViews();
    };
    hooks.reloadDeviceView = [](LabBaseView& view) {
        if (auto* part = dynamic_cast<PartBlurView*>(&view)) part->reloadDeviceView();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
