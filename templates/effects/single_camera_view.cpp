/*
 * Shows one photo in a round opening on two concentric discs, which can be dragged and pinched on
 * the canvas, and exports the same scene as a picture or a JPEG. Size and place are kept as
 * fractions of the canvas: gestures write them, setupViews and the exports read them.
 * prepareWithMinWidth has to fill the export state before labScreenshotWithMinWidth or
 * labJPEGWithMinWidth reads it. The JPEG is drawn in bands, each with only its rows of the lens
 * and the photo, and goes to the base class where the canvas isn't opaque.
 */
#include "templates/effects/single_camera_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/path.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/touch.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// Diameters of the two discs in photo diameters. On a 400 x 300 canvas with kernelRatio 0.5 the
// photo is 150 points across, the inner disc about 195 and the outer about 210.
constexpr float kOuterFactor = 1.4f;
constexpr float kInnerFactor = 1.3f;

std::shared_ptr<ui::ShapeLayer> disc(double side, const gfx::Color& colour) {
    auto layer = ui::ShapeLayer::make();
    layer->setBounds({0, 0, side, side});
    layer->setMasksToBounds(true);
    layer->setPath(gfx::Path::roundedRect({0, 0, side, side}, side / 2));
    layer->setFillColor(colour);
    return layer;
}

}  // namespace

void SingleCameraView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<SingleCameraSettings>();
    s.allowCanvasRatio = true;
    outsideColor = gfx::Color::displayP3(34 / 255.0, 34 / 255.0, 34 / 255.0, 1);
    innerColor = gfx::Color::displayP3(16 / 255.0, 16 / 255.0, 16 / 255.0, 1);
    s.kernelRatio = 0.5;
    s.ratioCenterX = s.ratioCenterY = 0.5;

    nodeArray.clear();
    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(1), 1);
    else
        node->reloadWithTargetRatio(1);
    nodeArray.push_back(node);

    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());

    // The views, gestures and blocks are made once; on a later call only the settings, the node
    // and the colours are set again.
    if (!contentView) {
        contentView = ui::make<ui::View>(gfx::Rect{});
        contentView->setClipsToBounds(true);
        contentView->setUserInteractionEnabled(true);
        contentView->setMultipleTouchEnabled(true);
        addSubview(contentView);
        innerView = ui::make<ui::View>(gfx::Rect{});
        innerView->setClipsToBounds(true);
        contentView->addSubview(innerView);
        itemView = ui::make<LabItemView>(gfx::Rect{});
        contentView->addSubview(itemView);

        // The recognizers and blocks belong to views that this view owns, so they hold it weakly;
        // a strong reference would be a cycle.
        auto weak = weakSelf<SingleCameraView>();
        auto delegate = std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock());
        contentPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->containerPinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
        });
        contentPinchGesture->setDelegate(delegate);
        // The pinch is on the whole view and the pan on contentView, so the lens can be pinched
        // from the canvas around it but dragged only by its own area.
        addGestureRecognizer(contentPinchGesture);
        contentPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->contentPanAction(static_cast<ui::PanGestureRecognizer&>(g));
        });
        contentPanGesture->setDelegate(delegate);
        contentView->addGestureRecognizer(contentPanGesture);

        itemView->updateBlock = [weak](LabItemView* item) {
            auto self = weak.lock();
            if (!self || !item) return;
            if (auto picture = item->imageView() ? item->imageView()->image() : nullptr) self->srcImage = picture;
        };
        // A tap on the photo switches its editing on and the next one off; selectBlock hears of
        // both.
        itemView->tapBlock = [weak](LabItemView* item) {
            auto self = weak.lock();
            if (!self) return;
            if (self->editingIndex() != 0)
                self->setEditingIndex(0);
            else
                self->endEditingView();
            if (self->selectBlock && item) self->selectBlock(item->node());
        };
    }
    contentView->setBackgroundColor(outsideColor);
    innerView->setBackgroundColor(innerColor);
    itemView->setThumb(thumb());
    itemView->setAllowTap(!thumb());
    // A thumbnail shows its demo photo from the start.
    if (thumb()) reloadDataAtIndex(-1);
}

double SingleCameraView::kernelRatio() const {
    const auto* s = settings().as<SingleCameraSettings>();
    return s ? s->kernelRatio : 0.5;
}

gfx::Point SingleCameraView::ratioCenter() const {
    const auto* s = settings().as<SingleCameraSettings>();
    return s ? gfx::Point{s->ratioCenterX, s->ratioCenterY} : gfx::Point{0.5, 0.5};
}

void SingleCameraView::setupViews() {
    LabBaseView::setupViews();
    if (!contentView) return;
    const gfx::Rect b = bounds();
    const double s = std::min(b.width(), b.height());
    const double k = kernelRatio();
    const gfx::Point c = ratioCenter();
    const double outer = double(kOuterFactor) * k * s, inner = double(kInnerFactor) * k * s, photo = k * s;
    // The pinch's scale has to go here: the size now comes from kernelRatio, and a transform left
    // in place would scale it a second time.
    contentView->setTransform(gfx::AffineTransform{});
    contentView->setBounds({0, 0, outer, outer});
    contentView->layer()->setCornerRadius(outer / 2);
    contentView->setCenter({b.width() * c.x, b.height() * c.y});
    innerView->setBounds({0, 0, inner, inner});
    innerView->layer()->setCornerRadius(inner / 2);
    // The disc and the photo are centred in contentView's own coordinates, at half its side, so
    // they follow it when it is moved.
    innerView->setCenter({outer / 2, outer / 2});
    itemView->setBounds({0, 0, photo, photo});
    itemView->setCenter({outer / 2, outer / 2});
    itemView->setItemCorner(std::int64_t(photo / 2));
}

void SingleCameraView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (itemView) itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);
}

void SingleCameraView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    if (!itemView) return;
    itemView->setUserInteractionEnabled(enable);
    itemView->setMultipleTouchEnabled(enable);
}

// Keeps the lens gestures off the photo, so that touches on it are left to the photo's own.
// itemView's frame is in contentView's coordinates, where the pan's touch is read; for the pinch
// the frame is moved by contentView's origin and compared in this view's coordinates. The test
// uses the photo's square, so the corners outside the circle count as photo too.
bool SingleCameraView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    if (!touch || !contentView || !itemView) return LabBaseView::shouldReceiveTouch(recognizer, touch);
    if (recognizer == contentPanGesture.get())
        return !itemView->frame().contains(touch->locationInView(contentView.get()));
    if (recognizer == contentPinchGesture.get()) {
        gfx::Rect photo = itemView->frame();
        const gfx::Point origin = contentView->frame().origin;
        photo.origin = {photo.x() + origin.x, photo.y() + origin.y};
        return !photo.contains(touch->locationInView(this));
    }
    return LabBaseView::shouldReceiveTouch(recognizer, touch);
}

void SingleCameraView::contentPanAction(ui::PanGestureRecognizer& gesture) {
    using State = ui::GestureRecognizerState;
    const State state = gesture.state();
    if (state != State::Began && state != State::Ended && state != State::Failed) {
        const gfx::Point t = gesture.translationInView(this);
        const gfx::Point c = contentView->center();
        contentView->setCenter({c.x + t.x, c.y + t.y});
        // Without this reset the next call would bring the whole distance again and the lens would
        // run ahead of the finger.
        gesture.setTranslation({0, 0}, this);
    }
    const gfx::Rect b = bounds();
    if (b.width() <= 0 || b.height() <= 0) return;
    const gfx::Point c = contentView->center();
    auto& s = mutableSettingsAs<SingleCameraSettings>();
    // Fractions survive a change of canvas size and serve the export: a centre at x = 300 on a
    // width of 400 is 0.75. They aren't clamped, so a centre dragged past the edge gives a value
    // below 0 or above 1.
    s.ratioCenterX = c.x / b.width();
    s.ratioCenterY = c.y / b.height();
}

void SingleCameraView::containerPinchAction(ui::PinchGestureRecognizer& gesture) {
    using State = ui::GestureRecognizerState;
    switch (gesture.state()) {
        case State::Began:
        case State::Changed: {
            const double f = gesture.scale();
            // Each step multiplies the transform and the gesture's scale then goes back to 1, so
            // steps of 1.1 and 1.2 make 1.32 together.
            contentView->setTransform(contentView->transform().scaled(f, f));
            gesture.setScale(1);
            break;
        }
        case State::Ended: {
            const double s = std::min(bounds().width(), bounds().height());
            // Read before the transform is cleared, because the frame includes the pinch's scale.
            // An outer disc of 210 pinched to 252 on a shorter side of 300 gives 252 / 300 / 1.4 =
            // 0.6, the photo's new share of that side.
            const double h = contentView->frame().height();
            contentView->setTransform(gfx::AffineTransform{});
            if (s > 0 && std::isfinite(h) && h > 0)
                mutableSettingsAs<SingleCameraSettings>().kernelRatio = double(float(h / s) / kOuterFactor);
            setupViews();
            break;
        }
        default:
            break;
    }
}

namespace {

// The lens graphic's tree: a clear square of `side` points with the two discs centred in it, for
// drawing at e pixels a point.
std::shared_ptr<ui::Layer> lensTree(double k, double m, double e, double side) {
    auto root = ui::Layer::make();
    root->setBounds({0, 0, side, side});
    root->setMasksToBounds(true);
    root->setAllowsEdgeAntialiasing(true);
    root->setContentsScale(e);
    // Cut to whole points. For k = 0.5, m = 900 and e = 3 the outer disc is 209 and not 210, as
    // 1.4f is a little under 1.4; the inner is 194.
    const double outer = std::trunc(double(kOuterFactor) * k * m / e);
    const double inner = std::trunc(double(kInnerFactor) * k * m / e);
    auto outerDisc = disc(outer, gfx::Color::displayP3(64 / 255.0, 64 / 255.0, 64 / 255.0, 1));
    outerDisc->setPosition({side / 2, side / 2});
    outerDisc->setContentsScale(e);
    root->addSublayer(outerDisc);
    auto innerDisc = disc(inner, gfx::Color::displayP3(32 / 255.0, 32 / 255.0, 32 / 255.0, 1));
    innerDisc->setPosition({side / 2, side / 2});
    innerDisc->setContentsScale(e);
    root->addSublayer(innerDisc);
    return root;
}

// 1.5 leaves a clear margin round the outer disc's 1.4: 225 points against 209 for k = 0.5, m =
// 900 and e = 3. The exports place the graphic with the same factor.
double lensSide(double k, double m, double e) { return std::trunc(1.5 * k * m / (e > 0 ? e : 1)); }

// The rows [firstRow, endRow) of ovalImageFor(k, m, e)'s picture, drawn as the whole picture
// draws them (the same tree shifted up by whole pixels), so that an export drawn in bands needs
// only the lens rows its band shows.
gfx::ImagePtr lensRows(double k, double m, double e, int firstRow, int endRow) {
    if (e <= 0) e = 1;
    const double side = lensSide(k, m, e);
    int w = 0, h = 0;
    // Written as a negated test so that a side that isn't a number is refused too. The pixel size
    // is that of the whole picture, so row numbers mean the same in both.
    if (!(side > 0) || !gfx::ImageRenderer::pixelSizeFor({side, side}, e, &w, &h)) return nullptr;
    firstRow = std::clamp(firstRow, 0, h);
    endRow = std::clamp(endRow, firstRow, h);
    if (endRow <= firstRow) return nullptr;
    auto context = gfx::BitmapContext::create(w, endRow - firstRow, gfx::AlphaInfo::PremultipliedFirst,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, e);
    if (!context) return nullptr;
    // firstRow / e points are firstRow whole pixels, 90 rows at e = 3 being 30 points, so the
    // discs' edges fall on the pixel grid as they do in the whole picture.
    context->translate(0, -double(firstRow) / e);
    lensTree(k, m, e, side)->renderInContext(*context);
    return context->makeImage();
}

}  // namespace

// Gives no picture where the graphic would be smaller than one point; the export then draws
// without it.
gfx::ImagePtr SingleCameraView::ovalImageFor(double k, double m, double e) {
    if (e <= 0) e = 1;
    const double side = lensSide(k, m, e);
    if (!(side > 0)) return nullptr;
    return PublicFunction::screenshotWithLayer(lensTree(k, m, e, side), e);
}

gfx::Size SingleCameraView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const double M = std::trunc(minWidth);
    const double vw = viewSize.width, vh = viewSize.height;
    gfx::Size size{M, M};
    // The shorter side becomes M: a 400 x 300 view at minWidth 900 gives 1200 x 900, a 300 x 400
    // one 900 x 1200. A view without a size gives a square.
    if (vw > 0 && vh > 0) size = vw > vh ? gfx::Size{std::trunc(vw / vh * M), M} : gfx::Size{M, std::trunc(vh / vw * M)};
    // The renders read size, scale and ratio from this state and not from the view. The cast is
    // unchecked, so preparingState has to give a SingleCameraExportState.
    auto& state = static_cast<SingleCameraExportState&>(preparingState());
    state.pixelSize = size;
    state.screenScale = screenScale();
    // The lens graphic is drawn by the render itself: whole for a picture, a band's rows at a
    // time for a JPEG drawn in bands.
    state.kernelRatio = kernelRatio();
    state.minWidth = minWidth;
    state.ovalImage = nullptr;
    return size;
}

gfx::ImagePtr SingleCameraView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<SingleCameraExportState>(exportState());
    if (!state) return nullptr;
    const auto* s = state->settingsAs<SingleCameraSettings>();
    if (!s) return nullptr;
    const gfx::Size px = state->pixelSize;
    auto context = gfx::BitmapContext::create(int(px.width), int(px.height), gfx::AlphaInfo::NoneSkipFirst,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft);
    if (!context) return nullptr;

    state->missingPhotoCount = 0;
    state->imageInfo.reset();
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    if (node) state->imageInfo = effects::ownMetadata(*node);

    const gfx::Rect all{0, 0, px.width, px.height};
    if (state->allowCanvasBg && state->bgGradientImg) {
        context->drawImage(all, state->bgGradientImg);
    } else if (!s->canvasColorArray.empty()) {
        context->setFillColor(s->canvasColorArray.front());
        context->fillRect(all);
    }
    const double k = s->kernelRatio, m = minWidth;
    const gfx::Point centre{px.width * s->ratioCenterX, px.height * s->ratioCenterY};
    if (!state->ovalImage) state->ovalImage = ovalImageFor(state->kernelRatio, state->minWidth, state->screenScale);
    if (state->ovalImage) {
        // The lens picture was cut to whole points and this to whole pixels, so they can differ
        // slightly: with k = 0.5, minWidth 1002 and scale 3 a picture of 750 pixels is drawn over
        // 751.
        const double o = std::trunc(1.5 * k * m);
        context->drawImage({centre.x - o / 2, centre.y - o / 2, o, o}, state->ovalImage);
    }
    if (node) {
        const double d = k * m;
        bool missing = false;
        gfx::ImagePtr photo = d > 0 ? LabSlotScreenshot::fetchPhoto(*node, {d, d}, &missing) : nullptr;
        if (missing) state->missingPhotoCount = 1;
        if (photo) {
            const gfx::Rect square{centre.x - d / 2, centre.y - d / 2, d, d};
            // frameWithWidth gives the whole photo's place relative to the opening, so it is moved
            // by the square's origin; the clip then hides what lies outside the circle.
            gfx::Rect whole = node->frameWithWidth(d);
            whole.origin = {square.x() + whole.x(), square.y() + whole.y()};
            context->save();
            context->clip(gfx::Path::roundedRect(square, std::trunc(d / 2)));
            context->setInterpolationQuality(gfx::InterpolationQuality::High);
            context->drawImage(whole, photo);
            context->restore();
        }
    }
    // Both pictures are let go once drawn. Another render from this state makes the lens again but
    // finds no gradient and uses the first canvas colour.
    state->ovalImage = nullptr;
    state->bgGradientImg = nullptr;
    return context->makeImage();
}

namespace {

// The export's tree in pixels: the background, the lens graphic `lens` drawn at `lensAt` (the
// whole graphic, or the rows of it that a band shows), and `photo` drawn at `photoAt` (the whole
// photo at its crop, or the part of it that a band shows) through the round opening.
std::shared_ptr<ui::Layer> cameraRoot(const SingleCameraExportState& state, const SingleCameraSettings& s, double minWidth,
                                      const gfx::ImagePtr& lens, const gfx::Rect& lensAt, const gfx::ImagePtr& photo,
                                      const gfx::Rect& photoAt) {
    const gfx::Size px = state.pixelSize;
    auto root = ui::Layer::make();
    root->setBounds({0, 0, px.width, px.height});
    root->setMasksToBounds(true);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    const double k = s.kernelRatio, m = minWidth;
    const gfx::Point centre{px.width * s.ratioCenterX, px.height * s.ratioCenterY};
    if (lens) {
        auto oval = ui::Layer::make();
        oval->setFrame(lensAt);
        oval->setContents(lens);
        root->addSublayer(oval);
    }
    const double d = k * m;
    if (photo && d > 0) {
        const gfx::Rect square{centre.x - d / 2, centre.y - d / 2, d, d};
        // The layer's mask does what the clip does in the bitmap drawing. The picture is its
        // child, so photoAt, given in export pixels, is taken relative to the square.
        auto opening = ui::Layer::make();
        opening->setFrame(square);
        opening->setCornerRadius(std::trunc(d / 2));
        opening->setMasksToBounds(true);
        auto picture = ui::Layer::make();
        picture->setFrame({photoAt.x() - square.x(), photoAt.y() - square.y(), photoAt.width(), photoAt.height()});
        picture->setContents(photo);
        opening->addSublayer(picture);
        root->addSublayer(opening);
    }
    return root;
}

// The rows of the export that the piece being drawn on this thread shows: bandedPhotoJPEG asks
// for a piece's photo part and then, on the same thread, for its tree; the part's request leaves
// the rows here for the tree to draw the lens rows of.
struct PieceRows {
    // A bottom smaller than the top marks no rows, which the tree builder reads as the whole
    // height.
    double top = 0, bottom = -1;   // none
};
// One for each thread, because bands drawn at the same time would otherwise overwrite each other's
// rows.
thread_local PieceRows tPieceRows;

}  // namespace

std::vector<std::uint8_t> SingleCameraView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<SingleCameraExportState>(exportState());
    const auto* s = state ? state->settingsAs<SingleCameraSettings>() : nullptr;
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    const gfx::ImagePtr background = state && state->allowCanvasBg ? state->bgGradientImg : nullptr;
    // The export has no alpha: what shows through a canvas that is not opaque is the bitmap's
    // black, which the whole drawing gives.
    if (!s || !(px.width >= 1 && px.height >= 1) ||
        !effects::opaqueCanvas(background, background ? std::vector<gfx::Color>{} : s->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    state->missingPhotoCount = 0;
    std::optional<base::Value> info;
    // Runs beside the drawing. It writes `info` by reference, so nothing may return or read `info`
    // before the join; a joinable std::thread that is destroyed ends the program.
    std::thread metadata([&] { info = node ? effects::ownMetadata(*node) : std::nullopt; });

    // Strips drawn and encoded at once, a few bands at a time, each with the lens rows and the
    // part of the photo its rows show through the opening, the photo streamed from one decoding
    // of the file.
    const double d = s->kernelRatio * minWidth;
    const bool photoShown = node && !node->emptyNode() && d > 0;
    const gfx::Point centre{px.width * s->ratioCenterX, px.height * s->ratioCenterY};
    const gfx::Rect square{centre.x - d / 2, centre.y - d / 2, d, d};
    gfx::Rect photoAt = photoShown ? node->frameWithWidth(d) : gfx::Rect{};
    photoAt.origin = {square.x() + photoAt.x(), square.y() + photoAt.y()};
    const base::Value::Data file = photoShown ? photoFileBytes(*node) : base::Value::Data{};
    const base::Value::Data* fileBytes = file.empty() ? nullptr : &file;
    const auto source = fileBytes ? gfx::JPEGAreaSource::make(file.data(), file.size()) : nullptr;

    // The lens graphic's picture is lensPixels pixels square, drawn over o x o export pixels.
    const double e = state->screenScale > 0 ? state->screenScale : 1;
    const double o = std::trunc(1.5 * s->kernelRatio * minWidth);
    const gfx::Rect lensAt{centre.x - o / 2, centre.y - o / 2, o, o};
    const double side = lensSide(state->kernelRatio, state->minWidth, e);
    int lensPixels = 0;
    // 0 means no lens: lensFor then gives nothing and the rest is still drawn.
    if (!(side > 0 && o > 0) || !gfx::ImageRenderer::pixelSizeFor({side, side}, e, &lensPixels, nullptr)) lensPixels = 0;
    // The lens rows that the export rows [top, bottom) show, with two more either side for the
    // filter of a graphic drawn at a size a little off its own.
    const auto lensFor = [&](double top, double bottom, gfx::Rect* at) -> gfx::ImagePtr {
        if (lensPixels <= 0) return nullptr;
        // Export pixels a lens row, 1 or close to it. With 675 rows over 675 pixels and the lens
        // top at 112.5, the band from 192 to 256 takes the rows from 77 up to 146, drawn from
        // 189.5 down; a band well above or below the lens takes none.
        const double perRow = o / double(lensPixels);
        const int first = std::max(0, int(std::floor((top - lensAt.y()) / perRow)) - 2);
        const int end = std::min(lensPixels, int(std::ceil((bottom - lensAt.y()) / perRow)) + 2);
        if (end <= first) return nullptr;
        *at = {lensAt.x(), lensAt.y() + double(first) * perRow, o, double(end - first) * perRow};
        return lensRows(state->kernelRatio, state->minWidth, e, first, end);
    };

    bool missing = false;
    std::vector<std::uint8_t> bytes = effects::bandedPhotoJPEG(
        [&](double top, double bottom, bool streamedOnly) -> PhotoPart {
            // Only a request for a streamed part leaves its rows; for any other the tree below
            // gets the lens at its whole height.
            if (streamedOnly) tPieceRows = {top, bottom};
            if (!photoShown) return {nullptr, {}, false, false, true};
            // What the band shows of the opening, cut to the canvas as well, since the lens can
            // lie partly outside it. An empty result asks for no photo.
            const gfx::Rect visible =
                square.intersection({0, top, px.width, bottom - top}).intersection({0, 0, px.width, px.height});
            if (visible.isNull() || visible.isEmpty()) return {nullptr, photoAt, false, false, true};
            return photoPart(*node, photoAt, visible, 1, 2, streamedOnly, streamedOnly ? fileBytes : nullptr, false,
                             streamedOnly ? source.get() : nullptr);
        },
        [&](const PhotoPart& part) {
            // The rows are taken and cleared at once; left behind, they would give a later tree on
            // this thread the lens rows of the wrong band.
            const PieceRows rows = tPieceRows.bottom > tPieceRows.top ? tPieceRows : PieceRows{0, px.height};
            tPieceRows = {};
            gfx::Rect at;
            const gfx::ImagePtr lens = lensFor(rows.top, rows.bottom, &at);
            return cameraRoot(*state, *s, minWidth, lens, at, part.picture, part.frame);
        },
        int(px.width), int(px.height), 1, quality, &missing, error, source.get());
    metadata.join();
    state->missingPhotoCount = photoShown && missing ? 1 : 0;
    state->imageInfo = std::move(info);
    state->ovalImage = nullptr;
    state->bgGradientImg = nullptr;
    return bytes;
}

// The set-up size comes from the canvas ratio alone, 4:3 as initView leaves it, and not from the
// lens's size.
gfx::Size SingleCameraView::canvasSizeForWidth(double width, double maxHeight) const {
    size_rules::Input in;
    in.minWidth = width;
    in.maxHeight = maxHeight;
    in.canvasRatio = settings().canvasRatio;
    return size_rules::canvasRatio(in).size();
}

// The lab registry can make thumbnails, the set-up always an editable view. The size hook gets the
// view as its base class, so a view of another type gives an empty size and not a wrong cast.
void SingleCameraView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SingleCameraView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "singleCameraView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SingleCameraView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* camera = dynamic_cast<SingleCameraView*>(&view);
        return camera ? camera->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
