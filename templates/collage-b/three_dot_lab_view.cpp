/*
 * Shows three tilted photo cards in a row, lets each be dragged about the canvas, and exports the
 * arrangement as a picture or JPEG. Card centres are kept as fractions of the canvas, so one set
 * of numbers serves every canvas size and the export. setupViews either computes the row or
 * restores dragged centres, depending on panedFlag. For export, prepareWithMinWidth copies the
 * layout into the export state; makeScene then decodes the photos and prepares shadows, and
 * sceneTree turns the result into layers for the renderer.
 */
#include "templates/collage-b/three_dot_lab_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/view.h"

namespace vl {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180; }
// Starting turns in degrees, for the left, middle and right card. They are copied to the nodes,
// and from then on the node's transformAngle is what layout, dragging and export read.
const double kAngles[3] = {-12, 4, -6};

}  // namespace

void ThreeDotLabView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettings();
    s.allowCanvasRatio = true;
    s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.allowItemRotate = true;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    s.paddingTop = thumb() ? 30 : 40;
    s.paddingLeft = thumb() ? 15 : 20;
    s.itemSpacing = thumb() ? 4 : 8;
    s.itemCorner = thumb() ? 5 : 10;
    s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    s.shadowRadius = 3;
    s.shadowOpacity = 0.5;
    s.shadowOffset = {0, 0};
    // Forgetting the drag and the last placement makes the next setupViews build the row afresh.
    panedFlag = false;
    placement_ = {};

    // The old containers leave the view before the arrays are emptied, so running this again does
    // not leave earlier cards on screen.
    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    itemViewArray.clear();
    panGestureArray.clear();
    centerArray.clear();
    boundsArray.clear();
    nodeArray.clear();
    // The view holds the recognizers and items, and their callbacks refer back to the view; a
    // strong reference here would form a cycle and keep the view alive.
    auto weak = weakSelf<ThreeDotLabView>();
    for (std::size_t i = 0; i < 3; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0));
        addSubview(container);
        auto pan = std::make_shared<ui::PanGestureRecognizer>([weak, i](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->cardPanAction(i, static_cast<ui::PanGestureRecognizer&>(g));
        });
        pan->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
        container->addGestureRecognizer(pan);
        auto item = ui::make<LabItemView>(gfx::Rect{});
        item->setItemTintColor(gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1));
        item->tapBlock = [weak](LabItemView* tapped) {
            if (auto self = weak.lock()) self->cardTapped(tapped);
        };
        container->addSubview(item);
        // The photo's own drag stays off the rim, which belongs to the card's.
        if (item->panGesture) item->panGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
        auto node = LabNode::make();
        node->nid += std::int64_t(i);
        if (thumb())
            node->setupWithPhoto(labDemoImage(long(i) + 1), s.itemRatio);
        else
            node->reloadWithTargetRatio(s.itemRatio);
        node->transformAngle = kAngles[i];
        nodeArray.push_back(node);
        containerViewArray.push_back(container);
        itemViewArray.push_back(item);
        panGestureArray.push_back(pan);
        // A placeholder that keeps the array as long as the others; setupViews fills in the real
        // centre.
        centerArray.push_back({0, 0});
    }
    s.maxNodeCount = long(nodeArray.size());
    // Done after the loop, because the reload walks the item and node arrays filled there.
    if (thumb()) reloadDataAtIndex(-1);
}

void ThreeDotLabView::setupViews() {
    LabBaseView::setupViews();
    const LabSettings& s = settings();
    // New spacing, paddings or item ratio: the cards go back in a row.
    const Placement now{s.itemSpacing, s.paddingTop, s.paddingLeft, s.itemRatio};
    // panedFlag survives only while these four values stay the same, so a change of canvas size
    // alone keeps dragged cards where they are, in proportion.
    if (!(now == placement_)) panedFlag = false;
    placement_ = now;
    boundsArray.clear();
    const double W = bounds().width(), H = bounds().height();
    // A zero, negative, NaN or infinite ratio becomes 1, since h is found by dividing by it.
    const double r = s.itemRatio > 0 && std::isfinite(s.itemRatio) ? s.itemRatio : 1;
    const double pL = double(s.paddingLeft), pT = double(s.paddingTop), sp = double(s.itemSpacing);
    // The cards first take the full height between the paddings and shrink to the width if three
    // do not fit. On a 390 x 600 canvas with paddings 40 and 20, spacing 8 and ratio 1, the height
    // gives 520, which is too wide, so w = (390 - 40 - 16) / 3, about 111.3.
    double h = H - 2 * pT, w = h * r;
    if (W < 3 * w + 2 * sp + 2 * pL) {
        w = (W - 2 * pL - 2 * sp) / 3;
        h = w / r;
    }
    for (std::size_t i = 0; i < containerViewArray.size(); ++i) {
        const auto& container = containerViewArray[i];
        const auto& item = itemViewArray[i];
        // The card is laid out upright by bounds and centre, and the turn is put back at the end
        // from its node. A card without a node stays upright.
        container->setTransform(gfx::AffineTransform{});
        container->setBounds({0, 0, w, h});
        item->setFrame({0, 0, w, h});
        item->setItemCorner(s.itemCorner);
        gfx::Point c;
        if (panedFlag && i < centerArray.size()) {
            c = {centerArray[i].x * W, centerArray[i].y * H};
        } else {
            // The middle card sits at the canvas centre and the others one card and one gap to
            // either side. With w = 111.3 and spacing 8 on a width of 390, the centres are about
            // 75.7, 195 and 314.3, which leaves the 20 of padding at the edges.
            const double dx = i == 0 ? -(sp + w) : i == 2 ? sp + w : 0;
            c = {W / 2 + dx, H / 2};
            // The row's centres are stored as well, because dragging one card sets panedFlag for
            // all three: the next layout then takes the two untouched cards from here too. An
            // empty canvas is skipped to avoid dividing by zero.
            if (i < centerArray.size() && W > 0 && H > 0) centerArray[i] = {c.x / W, c.y / H};
        }
        container->setCenter(c);
        boundsArray.push_back(container->bounds());
        item->setThumb(thumb());
        item->setAllowTap(!thumb());
        if (i < nodeArray.size() && nodeArray[i]) {
            container->setTransform(gfx::AffineTransform::rotation(radians(nodeArray[i]->transformAngle)));
            item->configWithNode(nodeArray[i], allowLoadImage);
        }
    }
    setupShadow();
}

void ThreeDotLabView::setupShadow() {
    LabBaseView::setupShadow();
    const LabSettings& s = settings();
    for (const auto& container : containerViewArray) {
        ui::Layer& layer = *container->layer();
        layer.setShadowColor(s.shadowColor);
        layer.setShadowRadius(double(s.shadowRadius));
        layer.setShadowOpacity(s.shadowOpacity);
        layer.setShadowOffset(s.shadowOffset);
    }
}

void ThreeDotLabView::cardPanAction(std::size_t index, ui::PanGestureRecognizer& gesture) {
    if (index >= containerViewArray.size()) return;
    const auto& container = containerViewArray[index];
    const ui::GestureRecognizerState state = gesture.state();
    // In these states only the flag and the stored centre are updated; the card moves in the other
    // ones.
    if (state != ui::GestureRecognizerState::Began && state != ui::GestureRecognizerState::Ended &&
        state != ui::GestureRecognizerState::Failed) {
        // Read in the card's own coordinates, then turned back into the canvas's by the card's turn.
        const gfx::Point t = gesture.translationInView(container.get());
        const double a = index < nodeArray.size() && nodeArray[index] ? radians(nodeArray[index]->transformAngle) : 0;
        // A drag of (10, 0) read on the card turned by -12 degrees becomes about (9.8, -2.1) on
        // the canvas, so the card follows the finger and not its own tilted axes.
        const gfx::Point d{t.x * std::cos(a) - t.y * std::sin(a), t.x * std::sin(a) + t.y * std::cos(a)};
        const gfx::Point c = container->center();
        container->setCenter({c.x + d.x, c.y + d.y});
        // Zeroing the translation makes the next call report only the movement since this one;
        // otherwise the whole drag so far would be added again each time.
        gesture.setTranslation({0, 0}, container.get());
    }
    panedFlag = true;
    const double W = bounds().width(), H = bounds().height();
    // Nothing limits the centre to the canvas, so the fractions may fall below 0 or above 1.
    if (W > 0 && H > 0 && index < centerArray.size()) centerArray[index] = {container->center().x / W, container->center().y / H};
}

// Splits each card between two drags: touches on the rim, kRim wide, go to the card's recognizer
// and touches inside it to the photo's, so one touch never starts both. The point is read in the
// item's own coordinates, which takes the card's turn into account. Other recognizers, and calls
// without a touch, are left to the base class.
bool ThreeDotLabView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    for (std::size_t i = 0; i < panGestureArray.size() && i < itemViewArray.size(); ++i) {
        const LabItemViewPtr& item = itemViewArray[i];
        const bool card = recognizer == panGestureArray[i].get();
        const bool photo = item->panGesture && recognizer == item->panGesture.get();
        if ((!card && !photo) || !touch) continue;
        const gfx::Point p = touch->locationInView(item.get());
        const gfx::Rect inner{kRim, kRim, item->bounds().width() - 2 * kRim, item->bounds().height() - 2 * kRim};
        // A card no larger than two rims in either direction has no interior, so all of it moves
        // the card.
        const bool interior = inner.width() > 0 && inner.height() > 0 && inner.contains(p);
        return card ? !interior : interior;
    }
    return LabBaseView::shouldReceiveTouch(recognizer, touch);
}

void ThreeDotLabView::cardTapped(LabItemView* tapped) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [tapped](const LabItemViewPtr& v) { return v.get() == tapped; });
    if (it == itemViewArray.end()) return;
    const long index = long(it - itemViewArray.begin());
    // Tapping the card being edited ends the editing, and tapping another one moves it there.
    // selectBlock runs in both cases, after the editing index has been dealt with.
    if (index == editingIndex())
        endEditingView();
    else
        setEditingIndex(index);
    if (selectBlock) selectBlock(tapped->node());
}

void ThreeDotLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // A negative index means all cards. The inner calls get indexes from 0 up, so they do not
    // recurse further, and the base method runs for each card as well.
    if (index < 0) {
        for (std::size_t i = 0; i < itemViewArray.size(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    if (std::size_t(index) >= itemViewArray.size()) return;
    const LabNodePtr node = std::size_t(index) < nodeArray.size() ? nodeArray[std::size_t(index)] : nullptr;
    itemViewArray[std::size_t(index)]->configWithNode(node, allowLoadImage);
}

void ThreeDotLabView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    for (std::size_t j = 0; j < itemViewArray.size(); ++j) {
        const bool mine = long(j) == index;
        itemViewArray[j]->selected = mine;
        // With index 1, cards 0 and 2 fade to 0.3; a negative index brings all cards back to full
        // opacity with none selected.
        itemViewArray[j]->setAlpha(mine || index < 0 ? 1 : 0.3);
        itemViewArray[j]->showHighlightedStatus(mine);
    }
}

void ThreeDotLabView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& item : itemViewArray) item->setUserInteractionEnabled(enable);
}

void ThreeDotLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    for (const auto& item : itemViewArray) item->setItemCorner(corner);
}

void ThreeDotLabView::setItemRatio(double ratio) {
    LabBaseView::setItemRatio(ratio);
    // Needed besides the comparison in setupViews, which would not notice the same ratio being set
    // again; here that too sends the cards back to the row.
    panedFlag = false;
}

long ThreeDotLabView::maxItemSpacing() const {
    // Half a card's width cut to a whole number, so a 111.3 wide card allows 55; before the first
    // layout there is no card to measure and 20 is used.
    return boundsArray.empty() ? 20 : long(boundsArray.front().width() / 2);
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size ThreeDotLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The cast is unchecked, so preparingState must hand out a ThreeDotExportState here. The
    // layout is copied into it because drawing reads the state and not the views.
    auto& state = static_cast<ThreeDotExportState&>(preparingState());
    state.pixelSize = size;
    state.boundsArray = boundsArray;
    state.centerArray = centerArray;
    state.screenScale = screenScale();
    return size;
}

namespace {

// What one export needs beyond its state. W and H are in pixels, while the layers are laid out in
// root points, which are pixels divided by S. makeScene fills it once, and sceneTree only reads
// it.
struct DotScene {
    double W = 0, H = 0, S = 1, k = 1;   // k: root points per canvas point
    std::vector<std::vector<PhotoPart>> photos;   // each card's photo, in bands of rows
    std::vector<RoundedShadow> shadows;  // made beforehand; none: the card casts its own
    gfx::ImagePtr background;
    bool opaque = false;
    int margin = 0;                      // how far a shadow the card casts itself reaches, in pixels
};

// Decodes the photos and makes the shadows, one thread for each filled card, then counts missing
// photos once all threads are done. It returns false if the export is smaller than one pixel
// either way. The count starts at zero, so exporting the same state again does not add to it.
bool makeScene(ThreeDotExportState& state, DotScene* scene) {
    state.missingPhotoCount = 0;
    state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);
    DotScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    // Written as a negation so that a NaN size is refused too.
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = state.screenScale > 0 ? state.screenScale : 1;
    // The reported size is the one drawn: the shorter side at the requested width.
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    // A 390 x 600 canvas exported 1200 pixels wide at scale 3 gives k = 1200 / 390 / 3, about
    // 1.026; a card 111.3 points wide then takes about 114.2 root points, or 342.6 pixels.
    sc.k = shorter > 0 ? std::min(sc.W, sc.H) / shorter / sc.S : 1 / sc.S;
    const LabSettings& s = *state.settings;
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    sc.opaque = sc.background ? !sc.background->hasAlpha() : !s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1;
    const std::size_t n = std::min(state.nodeArray.size(), state.boundsArray.size());
    // Both arrays get their full length before any thread starts. Each thread writes only the
    // elements at its own index, so no lock is needed, but nothing may resize the arrays while
    // threads run.
    sc.photos.assign(n, {});
    sc.shadows.assign(n, RoundedShadow{});
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        workers.emplace_back([&sc, &state, node, i] {
            const gfx::Rect b = state.boundsArray[i];
            const double w = b.width() * sc.k, h = b.height() * sc.k;
            if (!(w > 0 && h > 0)) return;
            // Each card's photo is decoded in bands at once: three decodes of whole photos, one
            // thread each, would be most of the export's time.
            sc.photos[i] = photoPartInBands(*node, node->frameWithWidth(w), {0, 0, w, h}, sc.S, kPhotoBands);
            // A card filled by an opaque photo casts exactly its rounded shape.
            const LabSettings& s = *state.settings;
            // The corner is limited to half the card's shorter side, as the clip in sceneTree is,
            // so the prepared shadow and the card share one outline.
            if (s.shadowRadius > 0 && photoPartsCover(sc.photos[i], {0, 0, w, h}))
                sc.shadows[i] = makeRoundedShadow({w, h}, std::min(sc.k * double(s.itemCorner), std::min(w, h) / 2), s.shadowColor,
                                                  s.shadowOpacity, double(s.shadowRadius) * sc.k,
                                                  {s.shadowOffset.width * sc.k, s.shadowOffset.height * sc.k}, sc.S);
        });
    }
    // The threads hold references to the scene and the state, so they must end before either is
    // read below or the function returns.
    for (auto& worker : workers) worker.join();
    bool castsOwn = false;
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        const bool drawn = std::any_of(sc.photos[i].begin(), sc.photos[i].end(), [](const PhotoPart& p) { return p.picture != nullptr; });
        // Only a card that shows a picture and has no prepared shadow counts here; an empty card
        // draws nothing that could cast one.
        if (drawn && !sc.shadows[i].any()) castsOwn = true;
        if (!node || node->emptyNode()) continue;
        if (photoPartsMissing(sc.photos[i])) ++state.missingPhotoCount;
    }
    // Three radii plus the larger offset, turned into pixels and rounded up, with 2 to spare. A
    // radius of 3 without offset at k * S = 3.08 gives 28 + 2 = 30.
    if (s.shadowRadius > 0 && castsOwn)
        sc.margin = int(std::ceil(sc.k * sc.S * (3 * double(s.shadowRadius) + std::max(std::abs(s.shadowOffset.width), std::abs(s.shadowOffset.height))))) + 2;
    return true;
}

// Builds a new tree on each call and changes neither the state nor the scene, so the renderer may
// ask for it more than once. Each card is a turned, unclipped layer holding its shadow and a clip
// layer with the photo's bands.
std::shared_ptr<ui::Layer> sceneTree(const ThreeDotExportState& state, const DotScene& sc) {
    const LabSettings& s = *state.settings;
    const double S = sc.S, k = sc.k;
    const double RW = sc.W / S, RH = sc.H / S;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, RW, RH});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (sc.background)
        root->setContents(sc.background);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    const std::size_t n = std::min({state.nodeArray.size(), state.boundsArray.size(), state.centerArray.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        const gfx::Rect b = state.boundsArray[i];
        const double w = b.width() * k, h = b.height() * k;
        auto card = ui::Layer::make();
        card->setContentsScale(S);
        card->setBounds({0, 0, w, h});
        // The stored fraction of the canvas becomes a place in the root: 0.5 of a root 400 points
        // wide is 200.
        card->setPosition({state.centerArray[i].x * RW, state.centerArray[i].y * RH});
        card->setAffineTransform(gfx::AffineTransform::rotation(radians(node ? node->transformAngle : 0)));
        // A prepared shadow goes in before the clip layer and so lies beneath the photo; the
        // card's own shadow settings are then left unset, or the shadow would be drawn twice.
        if (i < sc.shadows.size() && sc.shadows[i].any()) {
            card->addSublayer(sc.shadows[i].layer(S));
        } else if (s.shadowRadius > 0) {
            card->setShadowColor(s.shadowColor);
            card->setShadowOffset({s.shadowOffset.width * k, s.shadowOffset.height * k});
            card->setShadowOpacity(s.shadowOpacity);
            card->setShadowRadius(double(s.shadowRadius) * k);
        }
        // The rounding sits on a layer of its own, because masking the card itself would cut away
        // the shadow outside its edges.
        auto clip = ui::Layer::make();
        clip->setContentsScale(S);
        clip->setFrame({0, 0, w, h});
        clip->setMasksToBounds(true);
        clip->setCornerRadius(std::min(k * double(s.itemCorner), std::min(w, h) / 2));
        if (i < sc.photos.size())
            for (const PhotoPart& part : sc.photos[i]) {
                if (!part.picture) continue;
                auto photo = ui::Layer::make();
                photo->setContentsScale(S);
                photo->setFrame(part.frame);
                photo->setContents(part.picture);
                clip->addSublayer(photo);
            }
        card->addSublayer(clip);
        root->addSublayer(card);
    }
    return root;
}

}  // namespace

// The requested width is not used here: the size was fixed by prepareWithMinWidth, which has to
// run first.
gfx::ImagePtr ThreeDotLabView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<ThreeDotExportState>(exportState());
    if (!state) return nullptr;
    DotScene sc;
    if (!makeScene(*state, &sc)) return nullptr;
    gfx::ImagePtr out = renderLayerTree([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
    // The state lets go of the background only after drawing, since makeScene takes it from there.
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> ThreeDotLabView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<ThreeDotExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    DotScene sc;
    if (!makeScene(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    // The margin tells the renderer how far a card's own shadow reaches, so that a band can allow
    // for cards lying just outside it.
    std::vector<std::uint8_t> out = layerTreeJPEG([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque,
                                                  sc.margin, quality, error, kSlimBandRows);
    state->bgGradientImg = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result ThreeDotLabView::canvasSize(const size_rules::Input& in) {
    // threeInRow is the fallback, used with the item's ratio when the canvas ratio string does not
    // settle the size.
    return size_rules::ratioStringOr(in, [](const size_rules::Input& i) { return size_rules::threeInRow(i, i.itemRatio); });
}

void ThreeDotLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeDotLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    // First and last type are the same, so this setup answers for this one lab type.
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "dotThreeView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<ThreeDotLabView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
