/*
 * Places one photo in a padded, optionally rotated frame on a canvas, and draws the same
 * arrangement again as an image for export. On screen, reloading hands the node to the slot view
 * and then lays out, which stores the unrotated frame rectangle in itemFrame_. Preparing an export
 * copies that rectangle, the pixel size, the screen scale and the current picture into the export
 * state, so the layout has to be up to date by then. The renderer works from that state, not from
 * the views, and multiplies each stored length by one factor.
 */
#include "templates/collage-a/lab_single_photo_template.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_slot_screenshot.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/metadata.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// Raising both values to at least 1 keeps the divisor at 2 or more. Paddings 0 and 0 give 0.5,
// while 30 and 10 give 0.75.
double leadingShare(double before, double after) {
    const double a = std::max(before, 1.0), b = std::max(after, 1.0);
    return a / (a + b);
}

double currentScreenScale() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

// The library photo's own properties (none for a picture, or when its data cannot be read).
std::optional<base::Value> ownMetadata(const LabNode& node) {
    if (!node.asset()) return std::nullopt;
    std::optional<base::Value> info;
    // The callback writes to a local through a reference, so the request must finish before this
    // function returns; an asynchronous one would leave the reference dangling.
    ImageManager::sharedInstance().getOriginalFromAsset(
        *node.asset(), /*synchronous=*/true, [&info](const base::Value::Data& data, const std::string&, const base::Value&) {
            if (data.empty()) return;
            base::Value properties = gfx::readProperties(data);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    return info;
}

}  // namespace

void LabSinglePhotoTemplate::initView() {
    LabBaseView::initView();
    LabSettings& settings = mutableSettings();
    settings.allowPaper = settings.allowCanvasRatio = settings.allowItemBorder = true;
    settings.canvasRatio = -1;
    settings.canvasRatioString = base::localized("Auto");
    settings.itemRatio = -1;
    settings.itemRatioString = base::localized("Auto");
    settings.allowItemRatio = true;
    settings.maxNodeCount = 1;
    settings.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(settings.canvasColorArray.front());

    auto node = LabNode::make();
    node->reloadWithTargetRatio(-1);
    nodeArray = {node};
    if (thumb() && demoNumber() > 0) node->setupWithPhoto(labDemoImage(demoNumber()), itemRatio());

    // Running this again replaces the earlier view tree instead of stacking a second one on it.
    if (contentView) contentView->removeFromSuperview();
    contentView = ui::make<ui::View>(gfx::Rect{});
    addSubview(contentView);
    itemView = ui::make<LabItemView>(gfx::Rect{});
    itemView->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    itemView->setThumb(thumb());
    itemView->setAllowTap(!thumb());
    contentView->addSubview(itemView);

    // Both blocks are stored in the slot view, which this object owns, so they hold it weakly; a
    // strong capture would form a cycle and neither would be freed.
    itemView->updateBlock = [weak = weakSelf<LabSinglePhotoTemplate>()](LabItemView* view) {
        if (auto self = weak.lock()) self->pictureShown(view->imageView()->image());
    };
    itemView->tapBlock = [weak = weakSelf<LabSinglePhotoTemplate>()](LabItemView* view) {
        auto self = weak.lock();
        if (!self) return;
        self->setEditingIndex(0);
        if (self->selectBlock) self->selectBlock(view->node());
    };
    if (thumb()) reloadDataAtIndex(-1);
}

void LabSinglePhotoTemplate::pictureShown(const gfx::ImagePtr& picture) { srcImage = picture; }

double LabSinglePhotoTemplate::frameRatio() const {
    if (itemRatio() > 0) return itemRatio();
    return nodeArray.empty() ? 1 : nodeArray.front()->srcRatio();
}

// On a 300 x 400 canvas with paddings of 10, ratio 1 gives 280 x 280 at (10, 60). Ratio 0.5 would
// need a height of 560, so the height becomes 380, the width 190 and the origin (55, 10). A ratio
// that is not positive counts as 1.
gfx::Rect LabSinglePhotoTemplate::frameRect(gfx::Size size, const LabSettings& settings, double ratio) {
    const double W = size.width, H = size.height;
    const double pL = double(settings.paddingLeft), pR = double(settings.paddingRight), pT = double(settings.paddingTop),
                 pB = double(settings.paddingBottom);
    const double r = ratio > 0 ? ratio : 1;
    double w = W - pL - pR, h = w / r, x = 0, y = 0;
    if (h + pT + pB > H) {
        h = H - pT - pB;
        w = r * h;
        y = pT;
        // W - w already includes both paddings, so they are not added again: with 100 left over,
        // paddings 30 and 10 put 75 before the frame and 25 after it.
        x = leadingShare(pL, pR) * (W - w);
    } else {
        x = pL;
        y = leadingShare(pT, pB) * (H - h);
    }
    return {x, y, w, h};
}

gfx::Size LabSinglePhotoTemplate::canvasSizeForWidth(double width, double maxHeight) const {
    const LabSettings& s = settings();
    double W = width, H = 0;
    // The choice rests on the ratio string containing a colon or on isPaper, not on the number;
    // the number only sizes the canvas afterwards, with 1 standing in when it is not positive.
    if (s.canvasRatioString.find(':') != std::string::npos || s.isPaper) {
        const double ratio = s.canvasRatio > 0 ? s.canvasRatio : 1;
        H = W / ratio;
        if (H > maxHeight) {
            H = maxHeight;
            W = H * ratio;
        }
        return {W, H};
    }
    const double r = frameRatio();
    const double pL = double(s.paddingLeft), pR = double(s.paddingRight), pT = double(s.paddingTop),
                 pB = double(s.paddingBottom);
    // This is frameRect solved for the canvas: width 320, paddings 10 and ratio 1.5 give 300 / 1.5
    // + 20 = 220. With maxHeight 120 the width is solved back instead, 1.5 * 100 + 20 = 170.
    H = (W - pL - pR) / r + pT + pB;
    if (H > maxHeight) {
        H = maxHeight;
        W = r * (H - pT - pB) + pL + pR;
    }
    return {W, H};
}

void LabSinglePhotoTemplate::setupViews() {
    LabBaseView::setupViews();
    if (!contentView || !itemView) return;
    const gfx::Rect frame = frameRect(bounds().size, settings(), frameRatio());
    // Clears the rotation of the previous pass so that the frame is set as an unrotated rectangle;
    // the node's angle is applied again at the end.
    contentView->setTransform(gfx::AffineTransform::identity());
    contentView->setFrame(frame);
    itemFrame_ = frame;
    itemView->setFrame({0, 0, frame.width(), frame.height()});
    itemView->setItemCorner(itemCorner());
    if (!nodeArray.empty()) {
        const LabNode& node = *nodeArray.front();
        itemView->layer()->setBorderWidth(double(node.imgBorderWidth));
        itemView->layer()->setBorderColor(node.imgBorderColor);
        contentView->setTransform(gfx::AffineTransform::rotation(node.transformAngle * std::numbers::pi / 180));
    }
}

void LabSinglePhotoTemplate::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // The node is handed over before the layout runs. The index goes to the base class only, since
    // the slot always shows the first node, or none when the array is empty.
    if (itemView) itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), true);
    setupViews();
}

void LabSinglePhotoTemplate::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    if (!itemView) return;
    itemView->setUserInteractionEnabled(enable);
    itemView->setMultipleTouchEnabled(enable);
}

void LabSinglePhotoTemplate::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    if (itemView) itemView->setItemCorner(corner);
}

void LabSinglePhotoTemplate::setupShadow() {
    LabBaseView::setupShadow();
    if (!contentView) return;
    const LabSettings& s = settings();
    const auto& layer = contentView->layer();
    layer->setShadowColor(s.shadowColor);
    layer->setShadowRadius(double(s.shadowRadius));
    // The export narrows the opacity through float in the same way, so both shadows use the same
    // value.
    layer->setShadowOpacity(double(float(s.shadowOpacity)));
    layer->setShadowOffset(s.shadowOffset);
}

gfx::Size LabSinglePhotoTemplate::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The cast is unchecked: a subclass that overrides makeExportState must still return a
    // LabSinglePhotoExportState or a type derived from it.
    auto& state = static_cast<LabSinglePhotoExportState&>(preparingState());
    state.pixelSize = size;
    state.itemFrame = itemFrame_;
    state.screenScale = currentScreenScale();
    state.srcImage = srcImage;
    state.screenPhotoPixelWidth = srcImage ? double(srcImage->pixelSize().width) : 0;
    return size;
}

// The argument is ignored because the pixel size was fixed during preparation. The result is null
// when the state has another type or holds no node.
gfx::ImagePtr LabSinglePhotoTemplate::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    LabExportStatePtr base = exportState();
    auto state = std::dynamic_pointer_cast<LabSinglePhotoExportState>(base);
    if (!state || state->nodeArray.empty()) return nullptr;
    const LabNode& node = *state->nodeArray.front();
    const LabSettings& s = *state->settings;

    state->imageInfo = ownMetadata(node);
    state->missingPhotoCount = 0;

    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const gfx::Size px = state->pixelSize;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    const double m = std::min(px.width, px.height);
    // Converts layout points to export points. A 300 x 400 view exported at 1200 x 1600 pixels
    // with scale 2 gives k = 1200 / 300 / 2 = 2, so a frame 280 wide becomes 560 points, or 1120
    // pixels.
    const double k = shorter > 0 ? m / shorter / scale : 1;
    const gfx::Rect f = state->itemFrame;
    const double fw = k * f.width(), fh = k * f.height();

    bool missing = false;
    gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(node, {fw * scale, fh * scale}, &missing);
    // A missing photo does not stop the export; the canvas and the frame are still drawn and the
    // count reports the gap.
    if (missing) state->missingPhotoCount = 1;
    if (photo) photo = exportPhoto(photo, *state);

    auto canvas = ui::Layer::make();
    canvas->setBounds({0, 0, px.width / scale, px.height / scale});
    canvas->setContentsScale(scale);
    if (state->allowCanvasBg && state->bgGradientImg)
        canvas->setContents(state->bgGradientImg);
    else if (!s.canvasColorArray.empty())
        canvas->setBackgroundColor(s.canvasColorArray.front());

    // The shadow needs a layer of its own, because the frame inside it masks to its bounds and
    // would clip a shadow set on itself.
    auto shadow = ui::Layer::make();
    shadow->setContentsScale(scale);
    shadow->setFrame({k * f.x(), k * f.y(), fw, fh});
    shadow->setShadowColor(s.shadowColor);
    shadow->setShadowOffset({k * s.shadowOffset.width, k * s.shadowOffset.height});
    shadow->setShadowRadius(k * double(s.shadowRadius));
    shadow->setShadowOpacity(double(float(s.shadowOpacity)));
    canvas->addSublayer(shadow);

    auto frame = ui::Layer::make();
    frame->setContentsScale(scale);
    frame->setBounds({0, 0, fw, fh});
    frame->setPosition({fw / 2, fh / 2});
    frame->setMasksToBounds(true);
    // The radius stops at half the shorter side: a 560 x 400 frame is rounded by 200 at most.
    frame->setCornerRadius(std::min(k * double(s.itemCorner), std::min(fw, fh) / 2));
    frame->setBorderColor(node.imgBorderColor);
    frame->setBorderWidth(k * double(node.imgBorderWidth));
    frame->setAffineTransform(gfx::AffineTransform::rotation(node.transformAngle * std::numbers::pi / 180));
    shadow->addSublayer(frame);

    auto picture = ui::Layer::make();
    picture->setContentsScale(scale);
    picture->setFrame(node.frameWithWidth(fw));
    if (photo) picture->setContents(photo);
    frame->addSublayer(picture);

    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(canvas, scale);
    // Released only after rendering, because the canvas layer may be showing this image.
    state->bgGradientImg = nullptr;
    return out;
}

}  // namespace vl
