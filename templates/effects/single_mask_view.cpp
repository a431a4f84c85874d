/*
 * Shows one photo through a mask picture inside a square that stands on a canvas, and renders the
 * same scene for export. The square's side is the canvas's shorter side, and its centre is kept in
 * the settings as canvas fractions, so the layout, the drag and the export share one position at
 * different sizes. initView builds the views, setupViews places them from the settings, and
 * panMoveAction writes a dragged position back. An export starts with prepareWithMinWidth, which
 * copies the mask, the geometry and the centre into an export state. The screenshot and JPEG
 * methods then work from that state, rebuilding the scene in pixels as a layer tree.
 */
#include "templates/effects/single_mask_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "controls/custom_blur_button.h"
#include "editor/lab_setup.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/blur_view.h"
#include "templates/effects/effects_photo_support.h"

namespace vl {

namespace {

// Pieces of the banded export: each piece being drawn holds its rows of the photo, a band and the
// two bitmaps the masked layer is drawn through, so a few fewer of them at once than the default.
constexpr BandedPhotoPieces kPieces{128, 6};

const gfx::Color kEditGreen = gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1);

}  // namespace

// Masks are numbered from 1, so 0 and numbers above kMaskCount give null, while the variant hook
// in registerLabs counts from 0 and adds 1.
gfx::ImagePtr SingleMaskView::maskPicture(int number) {
    if (number < 1 || number > kMaskCount) return nullptr;
    return gfx::imageNamed("lab-mask" + std::to_string(number) + ".png");
}

// Ratios within about 0.1 of 1 count as square: 0.95 is off by 0.05 and passes, 4:5 (0.8) is off
// by 0.2 and does not. The negated comparison makes a NaN ratio count as square too.
bool SingleMaskView::squareRatio(double ratio) { return !(std::abs(ratio - 1) > 0.1); }

// --- Building -----------------------------------------------------------------------------------------

void SingleMaskView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<SingleMaskSettings>();
    s.allowCanvasRatio = true;
    s.canvasRatio = 1;
    s.canvasRatioString = "1:1";
    s.contentCenter = {0.5, 0.5};
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());

    auto node = LabNode::make();
    node->reloadWithTargetRatio(1);
    nodeArray = {node};

    // A repeated initView must not leave the old views on the canvas. The old itemView goes with
    // bodyView, being its subview.
    if (bodyView) bodyView->removeFromSuperview();
    if (panButton) panButton->removeFromSuperview();
    bodyView = ui::make<ui::View>(bounds());
    bodyView->setClipsToBounds(true);
    bodyView->layer()->setCornerRadius(15);
    bodyView->layer()->setBorderColor(kEditGreen);
    bodyView->layer()->setBorderWidth(0);
    addSubview(bodyView);
    itemView = ui::make<LabItemView>(bounds());
    itemView->setThumb(thumb());
    // The blocks and the pan handler are stored in objects this view holds, so they capture it
    // weakly; a strong capture would form a cycle and keep the view alive.
    auto weak = weakSelf<SingleMaskView>();
    itemView->updateBlock = [weak](LabItemView* item) {
        auto self = weak.lock();
        if (self && item && item->imageView()) self->srcImage = item->imageView()->image();
    };
    itemView->tapBlock = [weak](LabItemView* item) {
        auto self = weak.lock();
        if (!self) return;
        self->setEditingIndex(0);
        if (self->selectBlock && item) self->selectBlock(item->node());
    };
    bodyView->addSubview(itemView);

    imgMaskLayer = ui::Layer::make();
    imgMaskLayer->setContentsScale(screenScale());
    imgMaskLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    itemView->layer()->setMask(imgMaskLayer);
    // The last mask is the starting one. registerLabs sets extraIndex to kMaskCount - 1, the same
    // mask counted from 0, so the two have to change together.
    setMaskImage(maskPicture(kMaskCount));

    panButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
    panButton->setIcon(gfx::imageNamed("pan"));
    panButton->setIconSize({20, 20});
    panButton->layer()->setCornerRadius(15);
    panButton->setClipsToBounds(true);
    // Stays hidden until setupViews finds a canvas that is not square.
    panButton->setHidden(true);
    // The button serves as a drag handle: its inner button is disabled and moveGesture_ does the
    // work.
    if (panButton->customButton()) panButton->customButton()->setEnabled(false);
    if (panButton->bgBlurView()) panButton->bgBlurView()->setHidden(true);
    panButton->setBackgroundColor(kEditGreen);
    moveGesture_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panMoveAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    panButton->addGestureRecognizer(moveGesture_);
    addSubview(panButton);
}

gfx::Point SingleMaskView::contentCenter() const {
    const auto* s = settings().as<SingleMaskSettings>();
    // The setting stores the centre as a size, width for x and height for y. Settings of another
    // type give the canvas middle.
    return s ? gfx::Point{s->contentCenter.width, s->contentCenter.height} : gfx::Point{0.5, 0.5};
}

void SingleMaskView::setContentCenter(gfx::Point centre) {
    // Not a settings edit: the drag moves the square itself and needs no new layout pass.
    mutableSettingsAs<SingleMaskSettings>().contentCenter = {centre.x, centre.y};
}

void SingleMaskView::setMaskImage(gfx::ImagePtr image) {
    // The picture is kept as well as shown, because prepareWithMinWidth copies maskImage into the
    // export state.
    maskImage = std::move(image);
    if (imgMaskLayer) imgMaskLayer->setContents(maskImage);
}

// --- Layout -------------------------------------------------------------------------------------------

void SingleMaskView::setupViews() {
    LabBaseView::setupViews();
    if (!bodyView || !itemView) return;
    itemView->setAllowTap(!thumb());
    const double W = bounds().width(), H = bounds().height();
    // The side is the canvas's shorter side, 300 on a 300 x 400 canvas, and never negative.
    const double b = std::max(0.0, std::min(W, H));
    const bool square = squareRatio(settings().canvasRatio);
    // On a square canvas the square fills everything, so there is nowhere to drag it: the centre
    // goes back to the middle, and the handle and border are hidden. A position dragged earlier at
    // another ratio is lost here.
    if (square) setContentCenter({0.5, 0.5});
    panButton->setHidden(square);
    bodyView->layer()->setBorderWidth(square ? 0 : 2);
    const gfx::Point c = contentCenter();
    bodyView->setBounds({0, 0, b, b});
    // The centre is not clamped, so the square may reach past the canvas: on 300 x 400 a centre of
    // (0.5, 0.25) lands at (150, 100), and the 300-point square starts at y = -50.
    bodyView->setCenter({c.x * W, c.y * H});
    itemView->setFrame({0, 0, b, b});
    imgMaskLayer->setFrame(itemView->bounds());
    itemView->layer()->setMask(imgMaskLayer);
    // Comes after the frames are set, so the slot already has its new size when it receives the
    // node.
    itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);
    setupPanButton();
}

void SingleMaskView::setupPanButton() {
    if (!panButton || !bodyView) return;
    const gfx::Point c = bodyView->center();
    const double b = bodyView->bounds().width();
    const gfx::Size hs = panButton->bounds().size;
    // Puts the handle inside the square's top right corner. With the square's centre at (150,
    // 200), side 300 and a 30-point button, its centre is (285, 65). The position comes from
    // bodyView, so call this again after every move of the square.
    panButton->setCenter({c.x + b / 2 - hs.width / 2, c.y - b / 2 + hs.height / 2});
    bringSubviewToFront(panButton);
}

void SingleMaskView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    setupViews();
}

void SingleMaskView::panMoveAction(ui::PanGestureRecognizer& gesture) {
    if (!bodyView) return;
    const auto state = gesture.state();
    const double W = bounds().width(), H = bounds().height();
    // At the end of a drag the centre snaps to the canvas middle on each axis separately when it
    // is less than 5 points away: at W = 300, x = 146 becomes 150, but 145 stays.
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed) {
        gfx::Point c = bodyView->center();
        if (std::abs(c.x - W / 2) < 5) c.x = W / 2;
        if (std::abs(c.y - H / 2) < 5) c.y = H / 2;
        bodyView->setCenter(c);
    } else if (state != ui::GestureRecognizerState::Began) {
        const gfx::Point t = gesture.translationInView(this);
        const gfx::Point c = bodyView->center();
        bodyView->setCenter({c.x + t.x, c.y + t.y});
        // Zeroing the translation makes the next one hold just the new step. Without it, the whole
        // distance since the start would be added again at each change.
        gesture.setTranslation({0, 0}, this);
    }
    setupPanButton();
    // The fractions are stored in every state, so a later layout or export finds the square where
    // it was left. An empty canvas is skipped, since it would divide by zero.
    if (W > 0 && H > 0) {
        const gfx::Point c = bodyView->center();
        setContentCenter({c.x / W, c.y / H});
    }
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size SingleMaskView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The static cast relies on the prepared state being a SingleMaskExportState.
    auto& state = static_cast<SingleMaskExportState&>(preparingState());
    state.pixelSize = size;
    state.maskImage = maskImage;
    state.side = bodyView ? bodyView->bounds().width() : 0;
    // Kept in the editor's points; photoFrameInSquare scales it to pixels later. Without a picture
    // view the frame is empty, and photoShown then reports no photo.
    state.photoFrame = itemView && itemView->imageView() ? itemView->imageView()->frame() : gfx::Rect{};
    state.contentCenter = contentCenter();
    const LabNode* node = nodeArray.empty() ? nullptr : nodeArray.front().get();
    state.photoExpected = node && !node->emptyNode();
    return size;
}

namespace {

// W and H are the canvas in pixels, m the square's side and k the pixels per editor point. A 300 x
// 400 view exported at 1200 x 1600 gives m = 1200 and k = 4.
struct MaskScene {
    double W = 0, H = 0, m = 0, k = 1;
    bool opaque = false;
    std::vector<PhotoPart> photo;   // the photo's bands, placed in the square, in pixels
};

// The square in canvas pixels and the part of it the canvas shows, in the square's pixels.
gfx::Rect squareRect(const SingleMaskExportState& state, const MaskScene& sc) {
    // With W = 1200, H = 1600, m = 1200 and a centre of (0.5, 0.25), the origin is (600 - 600, 400
    // - 600) = (0, -200): the top 200 rows of the square lie above the canvas.
    return {state.contentCenter.x * sc.W - sc.m / 2, state.contentCenter.y * sc.H - sc.m / 2, sc.m, sc.m};
}

gfx::Rect shownInSquare(const SingleMaskExportState& state, const MaskScene& sc) {
    const gfx::Rect square = squareRect(state, sc);
    // Shifting the canvas by minus the square's origin expresses it in the square's pixels. For an
    // origin of (0, -200) the canvas starts at y = 200, and the shown part is (0, 200, 1200,
    // 1000).
    return gfx::Rect{0, 0, sc.m, sc.m}.intersection({-square.x(), -square.y(), sc.W, sc.H});
}

// The slot's picture in the square, in pixels.
gfx::Rect photoFrameInSquare(const SingleMaskExportState& state, const MaskScene& sc) {
    const gfx::Rect f = state.photoFrame;
    return {f.x() * sc.k, f.y() * sc.k, f.width() * sc.k, f.height() * sc.k};
}

// Both JPEG routes and the screenshot ask this before loading, so an empty slot is neither drawn
// nor counted as a missing photo.
bool photoShown(const SingleMaskExportState& state) {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    return node && state.photoExpected && state.photoFrame.width() > 0 && state.photoFrame.height() > 0;
}

// The photo's part inside the square and the canvas, at the pixels it is drawn at.
void addPhoto(SingleMaskExportState& state, MaskScene* scene) {
    if (!photoShown(state)) return;
    const LabNode& node = *state.nodeArray.front();
    scene->photo = photoPartInBands(node, photoFrameInSquare(state, *scene), shownInSquare(state, *scene), 1, kPhotoBands);
    if (photoPartsMissing(scene->photo)) ++state.missingPhotoCount;
}

// The canvas and the square; with `withPhoto`, the photo's part inside the square and the canvas.
bool makeScene(SingleMaskExportState& state, MaskScene* scene, bool withPhoto = true) {
    // Reset for each render, so that rendering one state twice does not add up its missing photos.
    state.missingPhotoCount = 0;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    // The photo's own metadata, read again for every export (a replaced photo brings its own).
    state.imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const LabSettings& s = *state.settings;
    MaskScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    // Written as a negation so that NaN sizes are refused along with those below one pixel.
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.m = std::min(sc.W, sc.H);
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    sc.k = shorter > 0 ? sc.m / shorter : 1;
    // A background picture counts as opaque without a look at its alpha; otherwise the first
    // canvas colour decides, and no colour means not opaque. The result also chooses the JPEG
    // route: bands for an opaque canvas, the whole tree otherwise.
    sc.opaque = (state.allowCanvasBg && state.bgGradientImg) ||
                (!s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1);
    if (withPhoto) addPhoto(state, scene);
    return true;
}

// The export's tree at one pixel a point: the canvas, then the square at contentCenter with the
// photo placed by its crop and the mask stretched over it. A fresh tree each call.
std::shared_ptr<ui::Layer> sceneTree(const SingleMaskExportState& state, const MaskScene& sc,
                                     const std::vector<PhotoPart>& parts) {
    const LabSettings& s = *state.settings;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W, sc.H});
    // Cuts off whatever part of the square reaches past the canvas.
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::Resize);
    // The background picture wins over the colour and is stretched to the canvas.
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    const bool drawn = std::any_of(parts.begin(), parts.end(), [](const PhotoPart& p) { return p.picture != nullptr; });
    if (!drawn) return root;   // an empty slot: only the canvas
    auto squareLayer = ui::Layer::make();
    // Photo parts and the mask become children of this layer, so their frames are in the square's
    // pixels and need no canvas offset.
    squareLayer->setFrame(squareRect(state, sc));
    root->addSublayer(squareLayer);
    for (const PhotoPart& part : parts) {
        if (!part.picture) continue;
        auto photo = ui::Layer::make();
        photo->setFrame(part.frame);
        photo->setContents(part.picture);
        squareLayer->addSublayer(photo);
    }
    auto mask = ui::Layer::make();
    // The mask spans the whole square even when the parts hold a single band's rows, which keeps
    // the shape in the same place from band to band.
    mask->setFrame({0, 0, sc.m, sc.m});
    mask->setContentsGravity(ui::ContentsGravity::Resize);
    mask->setContents(state.maskImage);   // none: nothing of the photo shows
    squareLayer->setMask(mask);
    return root;
}

}  // namespace

// The width argument is ignored: the size was fixed by prepareWithMinWidth, which has to run
// first, or the result is null.
gfx::ImagePtr SingleMaskView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<SingleMaskExportState>(exportState());
    if (!state) return nullptr;
    MaskScene sc;
    if (!makeScene(*state, &sc)) return nullptr;
    gfx::ImagePtr out = renderLayerTree([&] { return sceneTree(*state, sc, sc.photo); }, int(sc.W), int(sc.H), 1, sc.opaque);
    // Releases the background picture once it is drawn. Another render of the same state would
    // fall back to the canvas colour, so prepare again before exporting again.
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> SingleMaskView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<SingleMaskExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    MaskScene sc;
    // The photo is left out here because the banded route loads it strip by strip; the other route
    // adds it itself.
    if (!makeScene(*state, &sc, false)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    if (!sc.opaque) {
        // Alpha outside the shape: the tree is drawn whole (the JPEG has no alpha either way).
        addPhoto(*state, &sc);
        std::vector<std::uint8_t> out = layerTreeJPEG([&] { return sceneTree(*state, sc, sc.photo); }, int(sc.W), int(sc.H),
                                                      1, sc.opaque, 0, quality, error, kSlimBandRows);
        state->bgGradientImg = nullptr;
        return out;
    }
    // Strips drawn and encoded at once, a few bands at a time, each with the part of the photo its
    // rows show inside the square, streamed from one decoding of the file: neither the whole
    // picture nor the square's whole photo is ever in memory.
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    const bool shown = photoShown(*state);
    const gfx::Rect square = squareRect(*state, sc), inSquare = shownInSquare(*state, sc);
    const gfx::Rect frame = photoFrameInSquare(*state, sc);
    // The bytes stay in scope until the function returns, so they outlast the source made from
    // them. With no photo or no bytes, both fileBytes and source are null.
    const base::Value::Data file = shown ? photoFileBytes(*node) : base::Value::Data{};
    const base::Value::Data* fileBytes = file.empty() ? nullptr : &file;
    const auto source = fileBytes ? gfx::JPEGAreaSource::make(file.data(), file.size()) : nullptr;
    bool missing = false;
    std::vector<std::uint8_t> out = effects::bandedPhotoJPEG(
        [&](double top, double bottom, bool streamedOnly) -> PhotoPart {
            if (!shown) return {nullptr, {}, false, false, true};
            // Band rows are canvas rows; subtracting the square's top turns them into the
            // square's. With the top at -200, rows 0 to 128 become 200 to 328. With the top at 200
            // they become -200 to -72, miss the square, and the band shows just the canvas.
            const gfx::Rect visible = inSquare.intersection({0, top - square.y(), sc.m, bottom - top});
            if (visible.isNull() || visible.isEmpty()) return {nullptr, frame, false, false, true};
            return photoPart(*node, frame, visible, 1, 2, streamedOnly, streamedOnly ? fileBytes : nullptr, false,
                             streamedOnly ? source.get() : nullptr);
        },
        [&](const PhotoPart& part) { return sceneTree(*state, sc, {part}); }, int(sc.W), int(sc.H), 1, quality, &missing,
        error, source.get(), kPieces);
    // The bands share one flag, so a photo missing from several bands still counts once.
    state->missingPhotoCount = shown && missing ? 1 : 0;
    state->bgGradientImg = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

void SingleMaskView::registerLabs() {
    // Two registrations: the registry builds the view by type, as a thumbnail or not, and the
    // setup below builds the editor's own, never a thumbnail. Both start with an empty frame.
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SingleMaskView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "singleMaskView";
    setup.create = [](LabSetupContext& context) {
        context.extraIndex = kMaskCount - 1;   // the mask strip starts at the sixteenth
        return std::static_pointer_cast<LabBaseView>(ui::make<SingleMaskView>(gfx::Rect{}, false));
    };
    // The size: the canvas ratio rule (the editor's default).
    setup.hooks.panel.applyVariant = [](LabBaseView& view, long i) {
        // The variant index counts from 0, so index 2 loads mask 3. Another kind of view or an
        // index out of range changes nothing. The mask is swapped directly on the layer, without a
        // layout pass here.
        auto* mask = dynamic_cast<SingleMaskView*>(&view);
        if (!mask || i < 0 || i >= kMaskCount) return false;
        mask->setMaskImage(maskPicture(int(i) + 1));
        return false;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
