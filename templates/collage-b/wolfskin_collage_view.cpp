/*
 * Lays out a white card with one large photo on the left and a column of smaller ones on the
 * right, and draws the same card as a picture or a JPEG. The view side sets defaults and builds
 * the views in initView, then solves the frames in setupViews. For an export, prepareWithMinWidth
 * copies the solved card frame and the screen scale into an export state, and the two export
 * methods work from that state, so it has to be prepared before either is called. They decode the
 * photos and draw the shadow into a scene first, then build layers from it.
 */
#include "templates/collage-b/wolfskin_collage_view.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "canvas/lab_fit_rule.h"
#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// Adds to the base state what the export needs from the view's layout, so that drawing does not
// have to read the views. bodyFrame is in canvas points.
struct WolfskinExportState : LabExportState {
    gfx::Rect bodyFrame;
    double screenScale = 1;
};

// What the export draws: sizes in pixels and layer points, the fetched photos.
struct WolfskinScene {
    int W = 0, H = 0;
    // k is pixels per layer point and g is layer points per canvas point, so a canvas length times
    // g gives a layer length, and that times k gives pixels.
    double k = 1, g = 1;
    // Set when the canvas colour lets something through; the exports pass its negation to the
    // renderer.
    bool clear = false;
    // Each slot's photo: one part, or bands of rows for the large photo (decoded at once).
    std::vector<std::vector<PhotoPart>> photos;
    // The card's shadow alone, drawn once at a reduced scale (it is a wide blur) and stretched
    // over shadowFrame (layer points) under the card; null without a shadow.
    gfx::ImagePtr shadow;
    // May reach slightly past the canvas, because the reduced picture's size is rounded up.
    gfx::Rect shadowFrame;
};

void makeShadow(const WolfskinExportState& state, WolfskinScene& sc);

// Fills the scene, and also writes the missing photo count and image info back into the state.
// Returns false only when the export is under one pixel in either direction; photos that fail to
// decode are counted and the export goes on without them.
bool makeScene(WolfskinExportState& state, WolfskinScene* scene) {
    state.missingPhotoCount = 0;
    state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);
    WolfskinScene& sc = *scene;
    sc.W = int(state.pixelSize.width);
    sc.H = int(state.pixelSize.height);
    if (sc.W < 1 || sc.H < 1) return false;
    sc.k = state.screenScale > 0 ? state.screenScale : 1;
    // For example, a 3000 pixel shorter side over a 500 point canvas at screen scale 2 gives g =
    // 3000 / 500 / 2 = 3. A canvas with no size falls back to 1 instead of dividing by zero.
    const double d = std::min(state.viewSize.width, state.viewSize.height);
    // Layer points per canvas point: the picture's shorter side over the canvas's, at the screen scale.
    sc.g = d > 0 ? double(std::min(sc.W, sc.H)) / d / sc.k : 1;
    const LabSettings& s = *state.settings;
    // Same order of choice as in wolfskinTree: the gradient picture wins over the colour, so the
    // colour's alpha counts only when no gradient is drawn. The two conditions have to stay in
    // step.
    if (!(state.allowCanvasBg && state.bgGradientImg) && !s.canvasColorArray.empty())
        sc.clear = s.canvasColorArray.front().alpha() < 1;
    // Each slot's shown part of its photo at the pixels it is drawn at, all photos at once; the
    // large photo is most of the picture, and is decoded in bands at once besides.
    const std::size_t n = std::min(state.nodeArray.size(), state.frameArray.size());
    // Sized in full before any worker starts: each worker writes only its own element, so no lock
    // is needed as long as the outer vector never grows while they run.
    sc.photos.assign(state.nodeArray.size(), std::vector<PhotoPart>(1));
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        // The scene and state are captured by reference, so every worker has to be joined before
        // this function returns. The node pointer is copied, which keeps the node alive for the
        // decode.
        workers.emplace_back([&sc, &state, node, i] {
            const double w = state.frameArray[i].width() * sc.g, h = state.frameArray[i].height() * sc.g;
            if (!(w > 0 && h > 0)) return;
            sc.photos[i] = photoPartInBands(*node, node->frameWithWidth(w), {0, 0, w, h}, sc.k, i == 0 ? kPhotoBands : 1);
        });
    }
    // Can overlap the workers because it writes only shadow and shadowFrame, which they don't
    // touch, and reads sizes and scales that are already final.
    makeShadow(state, sc);   // beside the photos' decodes
    for (auto& worker : workers) worker.join();
    // Counted after the joins, on one thread, so the counter needs no synchronization. Empty slots
    // are not missing photos and are skipped.
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        if (photoPartsMissing(sc.photos[i])) ++state.missingPhotoCount;
    }
    return true;
}

// The card's shadow, cast by its rounded rectangle (the card is opaque and fills the body), drawn
// alone into a picture at 1 / f of the export's pixels, f the largest whole factor (up to 8) that
// keeps the blur's deviation at 2 pixels or more: the blur spreads the picture smoothly enough that
// stretching it back costs a level at most, and the strips then neither blur nor hold the card
// twice.
void makeShadow(const WolfskinExportState& state, WolfskinScene& sc) {
    const LabSettings& s = *state.settings;
    // With no radius or no opacity the shadow stays null, and wolfskinTree then adds no shadow
    // layer.
    if (!(s.shadowRadius > 0) || !(s.shadowOpacity > 0)) return;
    const double g = sc.g, k = sc.k;
    const double sigma = g * double(s.shadowRadius) / 2 * k;   // in the export's pixels
    // With radius 3, g = 3 and k = 2, sigma is 3 * 3 / 2 * 2 = 9, so f = floor(4.5) = 4 and the
    // blur still has a deviation of 2.25 reduced pixels. A sigma under 4 gives f = 1, the full
    // size.
    const int f = std::clamp(int(std::floor(sigma / 2)), 1, 8);
    // Rounded up so the reduced picture covers the last columns and rows: 3001 pixels at f = 4
    // become 751, not 750.
    const int w = (sc.W + f - 1) / f, h = (sc.H + f - 1) / f;
    const double S = k / f;
    const gfx::Rect b = state.bodyFrame;
    auto build = [&] {
        auto root = ui::Layer::make();
        root->setFrame({0, 0, w / S, h / S});
        root->setContentsScale(S);
        // This layer gets no background or contents; the shadow path alone gives the shadow its
        // shape, which keeps the card out of the picture.
        auto body = ui::Layer::make();
        body->setContentsScale(S);
        const double bw = b.width() * g, bh = b.height() * g;
        body->setFrame({b.x() * g, b.y() * g, bw, bh});
        body->setShadowColor(s.shadowColor);
        body->setShadowOffset({s.shadowOffset.width * g, s.shadowOffset.height * g});
        body->setShadowOpacity(double(float(s.shadowOpacity)));
        body->setShadowRadius(g * double(s.shadowRadius));
        // The corner is held to half the shorter side, the largest radius a rounded rectangle can
        // have.
        body->setShadowPath(gfx::Path::roundedRect({0, 0, bw, bh}, std::clamp(g * double(s.itemCorner), 0.0, std::min(bw, bh) / 2)));
        root->addSublayer(body);
        return root;
    };
    sc.shadow = renderLayerTree(build, w, h, S, false);
    // Uses w / S rather than W / k so the stretch is exactly f times. The rounded-up excess, less
    // than f pixels, falls outside the root's bounds and is clipped there.
    sc.shadowFrame = {0, 0, w / S, h / S};
}

// The canvas, the shadowed card, and each photo clipped to its rounded slot. A fresh tree each call.
std::shared_ptr<ui::Layer> wolfskinTree(const WolfskinExportState& state, const WolfskinScene& sc) {
    const LabSettings& s = *state.settings;
    const double k = sc.k, g = sc.g;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / k, sc.H / k});
    root->setContentsScale(k);
    // Cuts off whatever passes the canvas edge, including the excess of the shadow picture.
    root->setMasksToBounds(true);
    if (state.allowCanvasBg && state.bgGradientImg) {
        root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        root->setContents(state.bgGradientImg);
    } else if (!s.canvasColorArray.empty()) {
        root->setBackgroundColor(s.canvasColorArray.front());
    }
    const gfx::Rect b = state.bodyFrame;
    auto body = ui::Layer::make();
    body->setContentsScale(k);
    body->setFrame({b.x() * g, b.y() * g, b.width() * g, b.height() * g});
    // The card fills the body, so slot frames, which are relative to the body, can be used inside
    // it after scaling by g alone.
    auto card = ui::Layer::make();
    card->setContentsScale(k);
    card->setFrame({0, 0, b.width() * g, b.height() * g});
    card->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    card->setCornerRadius(g * double(s.itemCorner));
    card->setMasksToBounds(true);
    if (sc.shadow) {
        auto shadow = ui::Layer::make();
        shadow->setContentsScale(k);
        shadow->setFrame(sc.shadowFrame);
        shadow->setContents(sc.shadow);
        // Added before the body so that it lies beneath the card. It hangs from the root because
        // the card clips its sublayers.
        root->addSublayer(shadow);
    }
    body->addSublayer(card);
    root->addSublayer(body);
    for (std::size_t i = 0; i < sc.photos.size() && i < state.frameArray.size(); ++i) {
        const gfx::Rect f = state.frameArray[i];
        auto slot = ui::Layer::make();
        slot->setContentsScale(k);
        slot->setFrame({f.x() * g, f.y() * g, f.width() * g, f.height() * g});
        slot->setCornerRadius(g * double(s.itemCorner));
        slot->setMasksToBounds(true);
        for (const PhotoPart& part : sc.photos[i]) {
            if (!part.picture) continue;
            auto picture = ui::Layer::make();
            picture->setContentsScale(k);
            // Not multiplied by g: makeScene asked for the parts in a slot already scaled to w by
            // h layer points.
            picture->setFrame(part.frame);
            picture->setContents(part.picture);
            slot->addSublayer(picture);
        }
        card->addSublayer(slot);   // an empty slot shows the white card
    }
    return root;
}


}  // namespace

// Width over height of the large photo. Falls back to 10:7 when the settings are of another type,
// and passes the value through usableRatio before the layout divides or multiplies by it.
double WolfskinCollageView::firstItemRatio() const {
    const auto* s = settings().as<WolfskinSettings>();
    return size_rules::usableRatio(s ? s->firstItemRatio : double(10.0f / 7.0f));
}

void WolfskinCollageView::initView() {
    LabSlotTemplate::initView();
    // Takes the old card out when the view is initialized again, so that two cards don't stack up.
    if (bodyView_) bodyView_->removeFromSuperview();
    auto& s = mutableSettingsAs<WolfskinSettings>();
    s.allowPaper = true;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = false;
    s.itemRatio = 1;
    setWhiteCanvas();
    // Thumbnails get smaller fixed margins, corners and gaps. Right and bottom are copied from
    // left and top below, so these have to be set first.
    s.paddingTop = s.paddingLeft = thumb() ? 15 : 20;
    s.itemCorner = thumb() ? 5 : 10;
    s.itemSpacing = thumb() ? 2 : 4;
    s.paddingRight = s.paddingLeft;
    s.paddingBottom = s.paddingTop;
    s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    s.shadowRadius = 3;
    s.shadowOpacity = 0.25;
    s.shadowOffset = {0, 0};
    // Two nested views are needed: the inner one clips photos to the rounded card, and clipping on
    // the outer one would cut off the shadow it carries.
    bodyView_ = ui::make<ui::View>(gfx::Rect{});
    contentView_ = ui::make<ui::View>(gfx::Rect{});
    contentView_->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    contentView_->setClipsToBounds(true);
    bodyView_->addSubview(contentView_);
    addSubview(bodyView_);
    const gfx::Color tint = gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        LabItemViewPtr view = addSlot(long(i), i == 0 ? s.firstItemRatio : s.itemRatio, 0, tint);
        contentView_->addSubview(view);
    }
    s.maxNodeCount = std::int64_t(nodeArray.size());
    if (thumb()) reloadDataAtIndex(-1);
    // Comes last because it needs both the body view and the shadow settings made above.
    setupShadow();
}

// Tries the full width between the side paddings first, and if the card is then too tall, solves
// again from the height. Every frame is relative to the card, with a border of 3 * s and gaps of
// s.
void WolfskinCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double T = double(st.paddingTop), B = double(st.paddingBottom), L = double(st.paddingLeft),
                 R = double(st.paddingRight), s = double(st.itemSpacing);
    const double f = firstItemRatio(), r = size_rules::usableRatio(st.itemRatio);
    const double AW = W - L - R;
    // Solves w + c + 7s = AW for the small photo's width c, where w = f * h and h = 3c / r + 2s.
    // With AW = 360, s = 4, r = 1 and f = 10/7, c is about 60.6, h about 189.9 and w about 271.4,
    // and 271.4 + 60.6 + 28 makes 360.
    double c = (AW - 7 * s - 2 * s * f) / (3 * f / r + 1);
    double e = c / r, h = 3 * e + 2 * s, w = f * h;
    gfx::Rect body;
    if (T + (h + 6 * s) + B <= H) {
        // The height left over is split by the weights of the top and bottom paddings; equal
        // weights centre the card.
        const double y = paddingWeight(T) / (paddingWeight(T) + paddingWeight(B)) * (H - (h + 6 * s));
        body = {L, y, w + c + 7 * s, h + 6 * s};
    } else {
        // Height now fixes everything: H = 200 with paddings of 20 and s = 4 gives h = 136 and e =
        // (136 - 8) / 3, about 42.7. The card comes out narrower than AW, so the spare width is
        // split by the side weights.
        h = H - T - B - 6 * s;
        e = (h - 2 * s) / 3;
        c = r * e;
        w = f * h;
        const double bw = w + c + 7 * s;
        body = {paddingWeight(L) / (paddingWeight(L) + paddingWeight(R)) * (W - bw), T, bw, h + 6 * s};
    }
    bodyView_->setFrame(body);
    contentView_->setFrame(bodyView_->bounds());
    contentView_->layer()->setCornerRadius(double(st.itemCorner));
    // Kept for prepareWithMinWidth, which hands it to the export.
    bodyFrame_ = bodyView_->frame();
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        // The small photos start one gap right of the large one, and each sits e + s below the
        // last. The height was solved for three rows, so a change in the slot count needs new
        // formulas above.
        const gfx::Rect frame = i == 0 ? gfx::Rect{3 * s, 3 * s, w, h}
                                       : gfx::Rect{w + 4 * s, 3 * s + double(i - 1) * (e + s), c, e};
        placeSlot(i, frame);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

// Rounds the visible card at once, without waiting for the next layout.
void WolfskinCollageView::setItemCorner(std::int64_t corner) {
    LabSlotTemplate::setItemCorner(corner);
    if (contentView_) contentView_->layer()->setCornerRadius(double(corner));
}

// Values here are in canvas points, unscaled; makeShadow multiplies the same settings by g for the
// export. The body view may not exist yet, hence the check.
void WolfskinCollageView::setupShadow() {
    LabSlotTemplate::setupShadow();
    if (!bodyView_) return;
    const LabSettings& s = settings();
    ui::Layer& layer = *bodyView_->layer();
    layer.setShadowColor(s.shadowColor);
    layer.setShadowRadius(double(s.shadowRadius));
    layer.setShadowOpacity(double(float(s.shadowOpacity)));
    layer.setShadowOffset(s.shadowOffset);
}

LabThumbGeometry WolfskinCollageView::thumbGeometry() const {
    LabThumbGeometry g;
    g.firstItemRatio = firstItemRatio();
    return g;
}

LabExportStatePtr WolfskinCollageView::makeExportState() const { return std::make_shared<WolfskinExportState>(); }

gfx::Size WolfskinCollageView::prepareWithMinWidth(double minWidth) {
    const gfx::Size size = LabSlotTemplate::prepareWithMinWidth(minWidth);
    // The cast relies on makeExportState, which creates this type; a change there has to be
    // matched here.
    auto& state = static_cast<WolfskinExportState&>(preparingState());
    state.bodyFrame = bodyFrame_;
    state.screenScale = screenScale();
    state.imageInfo.reset();
    return size;
}

// The width is unused because the pixel size is read from the export state. Returns null when
// there is no such state or it has no pixels.
gfx::ImagePtr WolfskinCollageView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<WolfskinExportState>(exportState());
    WolfskinScene sc;
    if (!state || !makeScene(*state, &sc)) return nullptr;
    // The builder captures the state and scene by reference; both are locals that outlive the
    // call.
    return renderLayerTree([&] { return wolfskinTree(*state, sc); }, sc.W, sc.H, sc.k, !sc.clear);
}

// Same path as the screenshot, but a failure to make the scene gives an empty result and a
// message, if the caller passed somewhere to put it.
std::vector<std::uint8_t> WolfskinCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<WolfskinExportState>(exportState());
    WolfskinScene sc;
    if (!state || !makeScene(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    // The shadow is a picture of its own: the bands need no rows beyond them.
    return layerTreeJPEG([&] { return wolfskinTree(*state, sc); }, sc.W, sc.H, sc.k, !sc.clear, 0, quality, error);
}

// Takes the ratio as an argument because it is also called where there may be no view of this type
// to ask.
size_rules::Result WolfskinCollageView::canvasSize(const size_rules::Input& in, double firstItemRatio) {
    return size_rules::paperOr(in, [firstItemRatio](const size_rules::Input& i) { return size_rules::wolfskin(i, firstItemRatio); });
}

gfx::Size WolfskinCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), firstItemRatio()).size();
}

// Registers the view twice: the lab registry's factory can make thumbnails, while the setup's
// factory makes only full views.
void WolfskinCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<WolfskinCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "wolfskinView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<WolfskinCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* wolfskin = dynamic_cast<WolfskinCollageView*>(&view);
        // Sizes with the view's own ratio, or with the same 10:7 fallback as firstItemRatio() when
        // the view is of another type.
        return canvasSize(labSizeInput(view, context), wolfskin ? wolfskin->firstItemRatio() : double(10.0f / 7.0f)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
