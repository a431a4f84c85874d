/*
 * Shows one photo in a plain border or a stretched frame picture, turned by its angle, over a
 * wall, a blurred copy of itself or a plain canvas, and exports the same scene. layoutFor holds
 * the geometry: setupViews applies its result to the views and keeps it in layout_, and
 * prepareWithMinWidth copies it into the export state. labScreenshotWithMinWidth then rebuilds the
 * scene in layers from that state, so the state has to be prepared first. A change to the view
 * hierarchy or to the frame drawing in setupViews needs its match in the export.
 */
#include "templates/collage-a/single_fresco_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// The factor of single precision lies slightly above 1.2, so a shorter side of 200 truncates to
// 240 and not to 239.
constexpr double k1_2 = double(1.2f);

double screenScaleNow() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

// What the fresco renderer reads beyond the single-photo state.
struct SingleFrescoExportState : LabSinglePhotoExportState {
    // A copy of the prepared geometry, so that a later layout of the view does not move what is
    // being exported.
    SingleFrescoLayout layout;
    gfx::ImagePtr frameImage;   // the frame picture, when one is chosen
    bool paper = false;
};

// Returns the properties of the photo's original data, or nothing when the slot has no asset, the
// data is empty or no properties are found. The callback writes to a local variable by reference,
// so the request has to be synchronous.
std::optional<base::Value> ownMetadata(const LabNode& node) {
    if (!node.asset()) return std::nullopt;
    std::optional<base::Value> info;
    ImageManager::sharedInstance().getOriginalFromAsset(
        *node.asset(), /*synchronous=*/true, [&info](const base::Value::Data& data, const std::string&, const base::Value&) {
            if (data.empty()) return;
            base::Value properties = gfx::readProperties(data);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    return info;
}

gfx::Rect scaled(const gfx::Rect& r, double k) { return {k * r.x(), k * r.y(), k * r.width(), k * r.height()}; }

// Prefers the slot's target ratio, then the ratio of the source. An unusable source ratio counts
// as 1, so layoutFor can divide by the result.
double slotRatio(const LabNode& node) {
    if (node.targetRatio > 0) return node.targetRatio;
    const double r = node.srcRatio();
    return r > 0 && std::isfinite(r) ? r : 1;
}

}  // namespace

// --- Creation -------------------------------------------------------------------------------------

void SingleFrescoView::initView() {
    frameImage_ = nullptr;
    ++blurGeneration_;
    // The base sets itself up first, so that the values below replace its defaults and the views
    // it provides can be moved into the new hierarchy.
    LabSinglePhotoTemplate::initView();
    auto& s = mutableSettingsAs<SingleFrescoSettings>();
    s.allowCanvasRatio = s.autoCanvasRatio = s.allowPaper = true;
    s.allowItemBorder = false;
    // The value is 4/3 in single precision, about 1.33333337, so an exact comparison with a double
    // 4.0 / 3.0 fails.
    s.canvasRatio = double(4.0f / 3.0f);
    s.frameIndex = -1;
    s.showWall = false;
    s.allowItemRotate = true;
    s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    // With no radius and no offset the shadow adds no margin to the container in layoutFor.
    s.shadowRadius = 0;
    s.shadowOpacity = 1;
    s.shadowOffset = {0, 0};
    if (!nodeArray.empty()) {
        LabNode& node = *nodeArray.front();
        node.imgBorderLeft = node.imgBorderRight = node.imgBorderTop = node.imgBorderBottom = 5;
        node.imgBorderColor = gfx::Color::displayP3(0, 0, 0, 1);
    }

    // canvas -> container (clips, turns) -> content (shadow) -> frame layer, slot view.
    if (containerView) containerView->removeFromSuperview();
    containerView = ui::make<ui::View>(gfx::Rect{});
    containerView->setClipsToBounds(true);
    addSubview(containerView);
    contentView->removeFromSuperview();
    containerView->addSubview(contentView);
    frameLayer = ui::Layer::make();
    frameLayer->setContentsScale(screenScaleNow());
    // The frame layer fills the whole content, including the area behind the photo, so it has to
    // lie below the photo's layer; only its rim remains visible.
    contentView->layer()->insertSublayerBelow(frameLayer, itemView->layer().get());
    // Comes last because setupViews returns early while the container or the frame layer does not
    // exist.
    setupViews();
}

// Keeps the sharp picture as the source of the blurred background. If that background was asked
// for before a picture was there, the blur is started here; a wall takes precedence.
void SingleFrescoView::pictureShown(const gfx::ImagePtr& picture) {
    srcImage = picture;
    if (settings().allowBlurBg && !showWall()) setupBlurBg();
}

// --- Frame, wall and background -----------------------------------------------------------------------

void SingleFrescoView::setFrameImage(gfx::ImagePtr image) {
    frameImage_ = std::move(image);
    // A frame picture brings its own rim, so the plain border's colour is cleared.
    if (frameImage_ && !nodeArray.empty()) nodeArray.front()->imgBorderColor = gfx::Color::clear();
}

std::int64_t SingleFrescoView::frameIndex() const {
    const auto* s = settings().as<SingleFrescoSettings>();
    return s ? s->frameIndex : -1;
}

void SingleFrescoView::setFrameIndex(std::int64_t index) {
    // Only 0 and 1 choose a frame picture, photoframe1 and photoframe2; other values are stored as
    // -1, the plain border.
    if (index < 0 || index > 1) index = -1;
    editSettings<SingleFrescoSettings>([index](SingleFrescoSettings& s) { s.frameIndex = index; });
    setFrameImage(index < 0 ? nullptr : gfx::imageNamed("photoframe" + std::to_string(index + 1)));
    // The layout needs both the stored index and the picture to treat the photo as framed, so it
    // runs after both are set.
    setupViews();
}

bool SingleFrescoView::showWall() const {
    const auto* s = settings().as<SingleFrescoSettings>();
    return s && s->showWall;
}

// Index 0 shows wall1 and 1 shows wall2; other values take the wall away. A wall and the blurred
// photo exclude each other, so the blur is switched off in either case, and the background fields
// are replaced before the background is set up from them.
void SingleFrescoView::setWall(long index) {
    const bool wall = index == 0 || index == 1;
    editSettings<SingleFrescoSettings>([wall](SingleFrescoSettings& s) {
        s.showWall = wall;
        s.allowBlurBg = false;
    });
    bgAsset.reset();
    bgBlurImage = nullptr;
    bgImage = wall ? labDemoImageNamed("wall" + std::to_string(index + 1)) : nullptr;
    setupContainerBackground();
}

void SingleFrescoView::setBlurredPhotoBackground() {
    editSettings<SingleFrescoSettings>([](SingleFrescoSettings& s) {
        s.showWall = false;
        s.allowBlurBg = true;
        s.bgBlurRadius = 30;
    });
    bgAsset.reset();
    // Without a picture this returns at once, and pictureShown takes it up when one arrives.
    setupBlurBg();
}

// The photo blurred behind the frame: the base's background blur on the sharp picture, so stale
// results are dropped and the export freezes what the screen shows.
void SingleFrescoView::setupBlurBg() {
    if (!settings().allowBlurBg || !srcImage) return;
    // A different picture makes the blurred copy outdated; with the same picture the copy is kept,
    // so repeated calls do not discard it.
    if (bgImage != srcImage) {
        bgImage = srcImage;
        bgBlurImage = nullptr;
    }
    LabBaseView::setupContainerBackground();
}

// Corrects the result of the base in two cases: a wall is shown sharp, and the background view is
// emptied when neither a blur, a picture nor an asset is left. In the other cases the outcome of
// the base stands.
void SingleFrescoView::setupContainerBackground() {
    LabBaseView::setupContainerBackground();
    if (!bgImageView) return;
    if (showWall() && bgImage) {
        bgImageView->setImage(bgImage);
    } else if (!settings().allowBlurBg && !bgImage && !bgAsset) {
        bgImageView->setImage(nullptr);
    }
}

void SingleFrescoView::endEditingView() {
    LabSinglePhotoTemplate::endEditingView();
    if (!itemView) return;
    // Set after the base has ended its editing, so that the photo keeps taking touches and both
    // pictures are fully opaque.
    itemView->setUserInteractionEnabled(true);
    itemView->setMultipleTouchEnabled(true);
    if (bgImageView) bgImageView->setAlpha(1);
    if (itemView->imageView()) itemView->imageView()->setAlpha(1);
}

// --- Layout ----------------------------------------------------------------------------------------

SingleFrescoLayout SingleFrescoView::layoutFor(gfx::Size size, const SingleFrescoSettings& s, const LabNode& node,
                                               bool hasFramePicture) {
    const double W = size.width, H = size.height;
    const double pl = double(s.paddingLeft), pr = double(s.paddingRight), pt = double(s.paddingTop),
                 pb = double(s.paddingBottom);
    const double bL = double(node.imgBorderLeft), bR = double(node.imgBorderRight), bT = double(node.imgBorderTop),
                 bB = double(node.imgBorderBottom);
    // A plain border counts on both axes; a frame picture on neither.
    const double bw = hasFramePicture ? 0 : bL + bR, bh = hasFramePicture ? 0 : bT + bB;
    const double r = slotRatio(node);
    // The photo first takes the full width inside paddings and border. On a 300 x 400 canvas with
    // paddings of 30, borders of 10 and ratio 0.75 it is 220 wide and 293.33 high, which fits.
    double w = W - pl - pr - bw, h = w / r, top = 0;
    if (h + pt + pb + bh > H) {
        // Too tall a photo takes the height that is left, and its width follows. On a 300 x 200
        // canvas with the same values it becomes 120 high and 90 wide.
        h = H - pt - pb - bh;
        w = r * h;
        top = pt;
    } else {
        // The free height is shared in proportion to the top and bottom paddings: 30 and 90 put a
        // quarter of it above. Paddings under 2 count as 1, so two zero paddings centre the photo
        // instead of dividing by zero.
        const double t = pt < 2 ? 1 : pt, b = pb < 2 ? 1 : pb;
        top = t / (t + b) * (H - h - bh);
    }
    // Paddings and borders larger than the canvas would give negative sizes, which end as an empty
    // photo here.
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    SingleFrescoLayout out;
    out.itemBounds = {0, 0, w, h};
    const double q = std::min(w, h);
    double fw = 0, fh = 0;
    if (hasFramePicture) {
        // The frame picture reaches a tenth of the shorter side beyond the photo on each side: a
        // 200 x 100 photo gets a 220 x 120 frame and sits 10 in. The sizes are cut to whole
        // points.
        fw = std::trunc(w + 0.2 * q);
        fh = std::trunc(h + 0.2 * q);
        out.itemFrame = {0.1 * q, 0.1 * q, w, h};
        // The height used above left out the frame picture's rim, so the top moves up by the rim
        // to keep the photo where it was placed.
        top -= 0.1 * q;
    } else {
        fw = w + bL + bR;
        fh = h + bT + bB;
        out.itemFrame = {bL, bT, w, h};
    }
    out.frameSize = {fw, fh};
    const double sr = double(s.shadowRadius);
    // Leaves room for the shadow, since the container clips. A radius of 5 and a horizontal offset
    // of 3 add 32 in width, 16 on each side; equal margins keep the content centred, so it turns
    // about its own middle.
    const double cw = fw + 4 * sr + 4 * std::fabs(s.shadowOffset.width);
    const double ch = fh + 4 * sr + 4 * std::fabs(s.shadowOffset.height);
    out.containerBounds = {0, 0, cw, ch};
    out.contentFrame = {(cw - fw) / 2, (ch - fh) / 2, fw, fh};
    // Only paper uses the computed top, and with it uneven paddings; otherwise the group is
    // centred on the canvas.
    out.containerCenter = s.isPaper ? gfx::Point{W / 2, top + ch / 2} : gfx::Point{W / 2, H / 2};
    return out;
}

gfx::ImagePtr SingleFrescoView::stretchedFramePicture(const gfx::ImagePtr& picture, gfx::Size target, double q,
                                                      double ratio) {
    // Written as a negated comparison so that a q that is not a number is turned away along with
    // zero and negative ones.
    if (!picture || !(q > 0) || target.width < 1 || target.height < 1) return nullptr;
    const double side = double(float(k1_2) * float(q));
    // The picture is first scaled to a square as wide as the frame's shorter side, so that its rim
    // gets the right thickness. The stretch then works along the longer side only, with a quarter
    // of the square as inset at both ends: 60 for a square of 240.
    gfx::ImagePtr resized = ImageCategory::resizedImage(picture, {std::max(1.0, std::trunc(side)), std::max(1.0, std::trunc(side))},
                                                        gfx::InterpolationQuality::High);
    if (!resized) return nullptr;
    const gfx::Size px = resized->pixelSize();
    gfx::ImagePtr stretched;
    if (ratio > 1)
        stretched = ImageCategory::stretchHorizontalWithLeftInset(resized, long(px.width / 4), long(px.width / 4), target);
    else if (ratio < 1)
        stretched = ImageCategory::stretchVerticalWithTopInset(resized, long(px.height / 4), long(px.height / 4), target);
    // A ratio of exactly 1 needs no stretch, and a failed stretch also falls back to the square.
    return stretched ? stretched : resized;
}

void SingleFrescoView::setupViews() {
    LabBaseView::setupViews();
    // The base's set-up can ask for a layout before initView has built these parts.
    if (!containerView || !contentView || !itemView || !frameLayer || nodeArray.empty()) return;
    const auto* s = settings().as<SingleFrescoSettings>();
    if (!s) return;
    const LabNode& node = *nodeArray.front();
    const bool framed = frameImage_ && s->frameIndex >= 0;
    // The turn is taken off before the geometry is applied and put back at the end, so frames,
    // bounds and centre are set on an upright container.
    containerView->setTransform(gfx::AffineTransform::identity());
    layout_ = layoutFor(bounds().size, *s, node, framed);

    const gfx::Size fs = layout_.frameSize;
    if (framed) {
        const double scale = screenScaleNow();
        const double q = std::min(layout_.itemBounds.width(), layout_.itemBounds.height());
        frameLayer->setBackgroundColor(gfx::Color::clear());
        // The picture is made in screen pixels, so both the target size and the shorter side are
        // multiplied by the scale.
        frameLayer->setContents(stretchedFramePicture(frameImage_, {std::trunc(fs.width * scale), std::trunc(fs.height * scale)},
                                                      q * scale, slotRatio(node)));
    } else {
        frameLayer->setBackgroundColor(node.imgBorderColor);
        frameLayer->setContents(nullptr);
    }
    frameLayer->setBorderWidth(0);
    frameLayer->setFrame({0, 0, fs.width, fs.height});
    itemView->setFrame(layout_.itemFrame);

    contentView->setTransform(gfx::AffineTransform::identity());
    contentView->setBounds({0, 0, fs.width, fs.height});
    contentView->setFrame(layout_.contentFrame);
    containerView->setBounds(layout_.containerBounds);
    containerView->setCenter(layout_.containerCenter);
    containerView->setTransform(gfx::AffineTransform::rotation(node.transformAngle * std::numbers::pi / 180));
    // The photo's unrotated rectangle on the canvas.
    const gfx::Rect cb = layout_.containerBounds;
    // Adds the offsets from the canvas down to the photo. With a 240 x 313.33 container centred on
    // a 300 x 400 canvas, no shadow and borders of 10, the photo starts at (40, 53.33).
    const double ox = layout_.containerCenter.x - cb.width() / 2 + layout_.contentFrame.x();
    const double oy = layout_.containerCenter.y - cb.height() / 2 + layout_.contentFrame.y();
    setItemFrame({ox + layout_.itemFrame.x(), oy + layout_.itemFrame.y(), layout_.itemFrame.width(),
                  layout_.itemFrame.height()});
}

void SingleFrescoView::setupShadow() { LabSinglePhotoTemplate::setupShadow(); }

gfx::Size SingleFrescoView::canvasSizeForWidth(double width, double maxHeight) const {
    return size_rules::paperOr(labSizeInput(*this, width, maxHeight, width), size_rules::framedPhoto).size();
}

// --- Export ----------------------------------------------------------------------------------------

LabExportStatePtr SingleFrescoView::makeExportState() const { return std::make_shared<SingleFrescoExportState>(); }

gfx::Size SingleFrescoView::prepareWithMinWidth(double minWidth) {
    const gfx::Size size = LabSinglePhotoTemplate::prepareWithMinWidth(minWidth);
    auto& state = static_cast<SingleFrescoExportState&>(preparingState());
    // Taken after the base has prepared its part. The cast holds because makeExportState creates
    // this type of state.
    state.layout = layout_;
    const auto* s = settings().as<SingleFrescoSettings>();
    // Left null for a plain border, which makes the export paint the border colour instead.
    state.frameImage = s && s->frameIndex >= 0 ? frameImage_ : nullptr;
    state.paper = settings().isPaper;
    return size;
}

// Draws from the prepared state and not from the views; the size was fixed in prepareWithMinWidth,
// so the argument has no effect here. Returns null when there is no prepared state or it has no
// slot.
gfx::ImagePtr SingleFrescoView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<SingleFrescoExportState>(exportState());
    if (!state || state->nodeArray.empty()) return nullptr;
    const LabNode& node = *state->nodeArray.front();
    const LabSettings& s = *state->settings;
    const SingleFrescoLayout& L = state->layout;

    state->imageInfo = ownMetadata(node);
    state->missingPhotoCount = 0;

    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const gfx::Size px = state->pixelSize;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    // A 300 x 400 view exported at 1800 x 2400 pixels with scale 3 gives 1800 / 300 / 3 = 2 layer
    // points for each canvas point. A view without a size falls back to 1.
    const double k = shorter > 0 ? std::min(px.width, px.height) / shorter / scale : 1;   // canvas points -> layer points

    const gfx::Rect photoRect = scaled(L.itemFrame, k);
    bool missing = false;
    // The photo is requested at its size in pixels. A missing one is counted, and the export goes
    // on with the frame and an empty photo area.
    gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(node, {photoRect.width() * scale, photoRect.height() * scale}, &missing);
    if (missing) state->missingPhotoCount = 1;

    const double angle = node.transformAngle;
    // Angles of up to one degree either way are drawn upright, which spares them the detour
    // through a turned bitmap.
    const bool turned = std::fabs(angle) > 1;

    // The framed group: the container, the shadow on the content, the frame, the photo.
    auto makeGroup = [&](bool withShadow) {
        auto container = ui::Layer::make();
        container->setContentsScale(scale);
        container->setBounds(scaled(L.containerBounds, k));
        auto content = ui::Layer::make();
        content->setContentsScale(scale);
        content->setFrame(scaled(L.contentFrame, k));
        if (withShadow) {
            content->setShadowColor(s.shadowColor);
            content->setShadowOffset({k * s.shadowOffset.width, k * s.shadowOffset.height});
            content->setShadowRadius(k * double(s.shadowRadius));
            content->setShadowOpacity(double(float(s.shadowOpacity)));
        }
        container->addSublayer(content);
        auto frame = ui::Layer::make();
        frame->setContentsScale(scale);
        frame->setFrame({0, 0, k * L.frameSize.width, k * L.frameSize.height});
        if (state->frameImage) {
            // Uses the same shorter side, truncation and ratio as setupViews, only in export
            // pixels, so the frame keeps its proportions.
            const double q = std::min(L.itemBounds.width(), L.itemBounds.height()) * k * scale;
            const gfx::Size target{std::trunc(k * L.frameSize.width * scale), std::trunc(k * L.frameSize.height * scale)};
            frame->setContents(stretchedFramePicture(state->frameImage, target, q, slotRatio(node)));
        } else {
            frame->setBackgroundColor(node.imgBorderColor);
        }
        content->addSublayer(frame);
        auto clip = ui::Layer::make();
        clip->setContentsScale(scale);
        clip->setFrame(photoRect);
        // The picture's own frame may reach beyond the slot when it is cropped or zoomed, so the
        // clip layer cuts it to the photo's rectangle.
        clip->setMasksToBounds(true);
        auto picture = ui::Layer::make();
        picture->setContentsScale(scale);
        picture->setFrame(node.frameWithWidth(photoRect.width()));
        if (photo) picture->setContents(photo);
        clip->addSublayer(picture);
        content->addSublayer(clip);
        return container;
    };

    auto root = ui::Layer::make();
    // Layer sizes are in points, so the pixel size is divided by the scale that the final
    // screenshot multiplies in again.
    root->setBounds({0, 0, px.width / scale, px.height / scale});
    root->setContentsScale(scale);
    root->setMasksToBounds(true);
    if (state->allowCanvasBg && state->bgGradientImg)
        root->setContents(state->bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const gfx::Point centre{k * L.containerCenter.x, k * L.containerCenter.y};
    if (!turned) {
        auto group = makeGroup(true);
        group->setPosition(centre);
        root->addSublayer(group);
    } else {
        // The group drawn upright on a clear square as large as its diagonal, then turned in whole
        // degrees (clockwise on screen, as the view turns it) with its alpha.
        const gfx::Rect cb = scaled(L.containerBounds, k);
        // A container of 300 x 400 gets a square of 500, so its corners stay inside at every
        // angle.
        const double side = std::ceil(std::hypot(cb.width(), cb.height()));
        auto square = ui::Layer::make();
        square->setBounds({0, 0, side, side});
        square->setContentsScale(scale);
        // Here the shadow is drawn only from a radius of 1 up, while the upright group always
        // carries it.
        auto group = makeGroup(s.shadowRadius >= 1);
        group->setPosition({side / 2, side / 2});
        square->addSublayer(group);
        gfx::ImagePtr upright = PublicFunction::screenshotWithLayer(square, scale);
        // Turned pixel for pixel: the turn draws its picture at its size in points.
        if (upright && upright->bitmap()) upright = gfx::Image::make(upright->bitmap(), 1.0);
        // The angle is cut towards zero, so 12.7 turns by 12 degrees; the sign is reversed for the
        // direction that rotateImage expects.
        gfx::ImagePtr rotated =
            upright ? PublicFunction::rotateImage(upright, -long(angle), upright->pixelSize(), true) : nullptr;
        auto layer = ui::Layer::make();
        layer->setContentsScale(scale);
        // The turned picture covers the same square in points, centred where the upright group
        // would be, so the size of the group does not change.
        layer->setBounds({0, 0, side, side});
        layer->setPosition(centre);
        if (rotated) layer->setContents(rotated);
        root->addSublayer(layer);
    }

    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(root, scale);
    // The gradient is released once drawn, so another picture with it needs a newly prepared
    // state.
    state->bgGradientImg = nullptr;
    return out;
}

// --- Registration ------------------------------------------------------------------------------------

void SingleFrescoView::registerLabs() {
    // Editable instances from the editor's set-up get their paddings and wider borders there, so
    // only the thumbnail is adjusted here.
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        auto view = ui::make<SingleFrescoView>(gfx::Rect{}, thumb);
        // The catalogue's frame hangs 30 points in on every side.
        if (thumb)
            view->editSettings([](LabSettings& s) { s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 30; });
        return std::static_pointer_cast<LabBaseView>(view);
    });
    registerSetup();
}

}  // namespace vl
