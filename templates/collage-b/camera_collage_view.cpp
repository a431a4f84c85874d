/*
 * Lays out a five by five grid of white cards, turned and larger than the canvas, with round
 * photos on cards 6 to 18, both as live views and as an exported picture. initView builds the
 * views without sizes, and setupViews derives the geometry from the current bounds. An export has
 * two steps: prepareWithMinWidth freezes size, settings and screen scale in the export state, then
 * the screenshot or JPEG call has makeScene measure it and cameraTree draw it. Screen and export
 * compute the same proportions separately, so a change to one must be repeated in the other.
 */
#include "templates/collage-b/camera_collage_view.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// The scale is copied in during preparation, so drawing depends on the state and not on the screen
// of that moment.
struct CameraExportState : LabExportState {
    double screenScale = 1;
};

// What the export draws, in layer points at the screen scale k.
struct CameraScene {
    int W = 0, H = 0;
    double k = 1;
    double F = 0, Hp = 0;   // the root, points
    double g = 0, e = 0, c = 0, h = 0;   // card width and height, spacing, photo diameter
    std::vector<PhotoPart> photos;   // slot order
};

// The inverse of indexArray: card 6 gives slot 0, card 18 gives slot 12 and card 5 gives -1.
// Screen and export both place photos through it, which keeps them in step.
long slotOfCard(std::size_t card) {
    const auto& cards = CameraCollageView::indexArray();
    const auto it = std::find(cards.begin(), cards.end(), card);
    return it == cards.end() ? -1 : long(it - cards.begin());
}

bool makeScene(CameraExportState& state, CameraScene* scene) {
    state.missingPhotoCount = 0;
    state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);
    CameraScene& sc = *scene;
    sc.W = int(state.pixelSize.width);
    sc.H = int(state.pixelSize.height);
    if (sc.W < 1 || sc.H < 1) return false;
    const LabSettings& s = *state.settings;
    sc.k = state.screenScale > 0 ? state.screenScale : 1;
    sc.F = sc.W / sc.k;
    sc.Hp = sc.H / sc.k;
    // At 1501 pixels and scale 2 the root is 750.5 points wide and the card 187, not 187.625;
    // setupViews keeps the fraction.
    sc.g = std::floor(sc.F / 4);   // whole points
    sc.e = sc.g / size_rules::usableRatio(s.itemRatio);
    // The gap grows with the picture: a 480 point root for a 390 point view turns 10 into 12.3. A
    // view without width gets 0 rather than a division by zero.
    sc.c = state.viewSize.width > 0 ? sc.F / state.viewSize.width * double(s.itemSpacing) : 0;
    sc.h = 0.75 * std::min(sc.e, sc.g);
    // Each disc's shown part of its photo at the pixels it is drawn at, all photos at once.
    sc.photos.assign(state.nodeArray.size(), PhotoPart{});
    // sc.photos already has its final length and each thread writes only its own element, so no
    // lock is needed. It must not be resized until the threads are joined.
    std::vector<std::thread> workers;
    if (sc.h > 0)
        for (std::size_t i = 0; i < state.nodeArray.size(); ++i) {
            const LabNodePtr node = state.nodeArray[i];
            if (!node || node->emptyNode()) continue;
            // node and i are captured by value because the loop moves on while the thread runs.
            workers.emplace_back([&sc, node, i] { sc.photos[i] = photoPart(*node, node->frameWithWidth(sc.h), {0, 0, sc.h, sc.h}, sc.k); });
        }
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < state.nodeArray.size(); ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        const PhotoPart& part = sc.photos[i];
        // Empty slots never count. A part without a picture counts too, unless it is marked
        // hidden.
        if (part.missing || (!part.picture && !part.hidden)) ++state.missingPhotoCount;
    }
    return true;
}

// The canvas, the turned grid of cards and the round photos. A fresh tree each call.
std::shared_ptr<ui::Layer> cameraTree(const CameraExportState& state, const CameraScene& sc) {
    const LabSettings& s = *state.settings;
    const double k = sc.k;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.F, sc.Hp});
    root->setContentsScale(k);
    // Five cards of about a quarter of the width each overhang the root, so the rest has to be cut
    // off.
    root->setMasksToBounds(true);
    if (state.allowCanvasBg && state.bgGradientImg) {
        root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        root->setContents(state.bgGradientImg);
    } else if (!s.canvasColorArray.empty()) {
        root->setBackgroundColor(s.canvasColorArray.front());
    }
    auto container = ui::Layer::make();
    container->setContentsScale(k);
    container->setBounds({0, 0, 5 * sc.g + 4 * sc.c, 5 * sc.e + 4 * sc.c});
    container->setPosition({sc.F / 2, sc.Hp / 2});
    container->setAffineTransform(gfx::AffineTransform::rotation(CameraCollageView::kAngle));
    for (std::size_t i = 0; i < CameraCollageView::kCardCount; ++i) {
        auto card = ui::Layer::make();
        card->setContentsScale(k);
        card->setFrame({double(i % 5) * (sc.c + sc.g), double(i / 5) * (sc.c + sc.e), sc.g, sc.e});
        card->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
        const long slot = slotOfCard(i);
        // Without a node the card stays plain white. An empty node, or a photo that gave no
        // picture, still gets its disc, which then shows the tint.
        if (slot >= 0 && std::size_t(slot) < state.nodeArray.size() && state.nodeArray[std::size_t(slot)]) {
            auto disc = ui::Layer::make();
            disc->setContentsScale(k);
            disc->setFrame({(sc.g - sc.h) / 2, (sc.e - sc.h) / 2, sc.h, sc.h});
            disc->setCornerRadius(sc.h / 2);
            disc->setMasksToBounds(true);
            disc->setBackgroundColor(s.itemTintColor);
            if (const PhotoPart& part = sc.photos[std::size_t(slot)]; part.picture) {
                auto picture = ui::Layer::make();
                picture->setContentsScale(k);
                picture->setFrame(part.frame);
                picture->setContents(part.picture);
                disc->addSublayer(picture);
            }
            card->addSublayer(disc);
        }
        container->addSublayer(card);
    }
    root->addSublayer(container);
    return root;
}

}  // namespace

// The position in this list is the slot and the value is the card, counted row by row from 0. Keep
// it ascending: initView walks the cards upwards and adds slots in the order it meets them.
const std::vector<std::size_t>& CameraCollageView::indexArray() {
    static const std::vector<std::size_t> cards = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    return cards;
}

void CameraCollageView::initView() {
    LabSlotTemplate::initView();
    // On a repeated call the old grid is taken out first, so cards do not pile up.
    if (containerView_) containerView_->removeFromSuperview();
    cards_.clear();
    LabSettings& s = mutableSettings();
    s.itemSpacing = thumb() ? 5 : 10;
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = 1;
    s.itemRatioString = "4:3";
    const gfx::Color canvas = gfx::Color::displayP3(241 / 255.0, 244 / 255.0, 248 / 255.0, 1);
    s.canvasColorArray = {canvas};
    setBackgroundColor(canvas);
    containerView_ = ui::make<ui::View>(gfx::Rect{});
    containerView_->setUserInteractionEnabled(true);
    containerView_->setMultipleTouchEnabled(true);
    addSubview(containerView_);
    for (std::size_t i = 0; i < kCardCount; ++i) {
        auto card = ui::make<ui::View>(gfx::Rect{});
        card->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
        containerView_->addSubview(card);
        cards_.push_back(card);
        if (slotOfCard(i) < 0) continue;
        LabItemViewPtr view = addSlot(long(i), s.itemRatio, 0, std::nullopt);
        card->addSubview(view);
    }
}

void CameraCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const double a = bounds().width() / 4, b = a / size_rules::usableRatio(settings().itemRatio);
    const double s = double(settings().itemSpacing);
    // The turn is taken off while bounds and centre are set, and applied again last.
    containerView_->setTransform(gfx::AffineTransform{});
    containerView_->setBounds({0, 0, 5 * a + 4 * s, 5 * b + 4 * s});
    containerView_->setCenter({bounds().width() / 2, bounds().height() / 2});
    containerView_->setTransform(gfx::AffineTransform::rotation(kAngle));
    frameArray.clear();
    const double l = 0.75 * std::min(a, b);
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const gfx::Rect frame{double(i % 5) * (a + s), double(i / 5) * (b + s), a, b};
        cards_[i]->setFrame(frame);
        // One entry per card, not per slot, in the container's unturned coordinates.
        frameArray.push_back(frame);
        const long slot = slotOfCard(i);
        if (slot < 0 || std::size_t(slot) >= itemViewArray.size()) continue;
        const auto& view = itemViewArray[std::size_t(slot)];
        view->setFrame({(a - l) / 2, (b - l) / 2, l, l});
        // The item corner is a whole number, 36 for a circle of 73.125 points. The layer then gets
        // the exact 36.5625, so this order matters for a true circle.
        view->setItemCorner(std::int64_t(std::trunc(l / 2)));
        view->layer()->setCornerRadius(l / 2);
        view->setThumb(thumb());
        view->setAllowTap(!thumb());
        view->configWithNode(std::size_t(slot) < nodeArray.size() ? nodeArray[std::size_t(slot)] : nullptr, allowLoadImage);
    }
}

// prepareWithMinWidth casts the state to this type without a check, so it has to be created as one
// here.
LabExportStatePtr CameraCollageView::makeExportState() const { return std::make_shared<CameraExportState>(); }

// Whatever the parameter's name, it sets the height, and the width follows from the view's ratio:
// 390 x 292.5 with 1080 gives 1440 x 1080. A view without a size falls back to 4:3.
gfx::Size CameraCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    auto& state = static_cast<CameraExportState&>(preparingState());
    const double w = viewSize.width, h = viewSize.height;
    const double ratio = w > 0 && h > 0 ? w / h : double(4.0f / 3.0f);
    mutableSettings().canvasRatio = ratio;
    // The ratio is changed on a clone, so other holders of these settings do not see it.
    auto frozen = state.settings->clone();
    frozen->canvasRatio = ratio;
    state.settings = frozen;
    state.pixelSize = {std::trunc(ratio * minWidth), std::trunc(minWidth)};
    state.screenScale = screenScale();
    state.imageInfo.reset();
    return state.pixelSize;
}

// Ignores its argument and draws the size stored by prepareWithMinWidth, which must run first. No
// state, or a side under one pixel, gives null.
gfx::ImagePtr CameraCollageView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<CameraExportState>(exportState());
    CameraScene sc;
    if (!state || !makeScene(*state, &sc)) return nullptr;
    return renderLayerTree([&] { return cameraTree(*state, sc); }, sc.W, sc.H, sc.k, true);
}

// Draws the same scene as the screenshot under the same precondition. Without a scene it returns
// no bytes and fills error, which may be null.
std::vector<std::uint8_t> CameraCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<CameraExportState>(exportState());
    CameraScene sc;
    if (!state || !makeScene(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    return layerTreeJPEG([&] { return cameraTree(*state, sc); }, sc.W, sc.H, sc.k, true, 0, quality, error);
}

size_rules::Result CameraCollageView::canvasSize(const size_rules::Input& in) { return size_rules::canvasRatio(in); }

gfx::Size CameraCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

// Two entries are needed: LabRegistry makes thumbnails and editable views by type, while the setup
// gives the editor an editable view and its canvas size.
void CameraCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<CameraCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "cameraCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<CameraCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
