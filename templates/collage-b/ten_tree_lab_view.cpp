#include "templates/collage-b/ten_tree_lab_view.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "platform/ui/layer.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

const RatioArrayCreation& TenTreeLabView::creation() const {
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = std::vector<float>(10, 1.0f);
        r.canvasRatio = double(0.7f);
        r.canvasLabel = RatioArrayCreation::Label::Ratio;
        r.canvasRatioString = "7:10";
        r.autoCanvasRatio = false;
        r.allowItemRatio = false;
        r.itemRatio = 1;
        r.itemLabel = RatioArrayCreation::Label::Ratio;
        r.itemRatioString = "1:1";
        r.paddingTop = r.paddingLeft = 30;
        r.spacing = 0;
        r.corner = 0;
        r.thumbPaddingTop = r.thumbPaddingLeft = 10;
        r.thumbSpacing = 0;
        r.thumbCorner = 0;
        r.maxNodeCount = 10;
        r.showsCorner = false;   // the slots are round whatever the corner
        return r;
    }();
    return c;
}

void TenTreeLabView::initView() {
    RatioArrayLabView::initView();
    // The slots are all at the item ratio; no ratio list is kept.
    ratioArray.clear();
    bodyView = ui::make<ui::View>(gfx::Rect{});
    bodyView->setClipsToBounds(true);
    addSubview(bodyView);
    for (const auto& view : itemViewArray) {
        view->removeFromSuperview();
        bodyView->addSubview(view);
    }
}

double TenTreeLabView::contentHeight(double w) const { return w / treeRatio; }
double TenTreeLabView::contentWidth(double h) const { return treeRatio * h; }

std::vector<gfx::Rect> TenTreeLabView::placeSlots(const LabFit& fit) const {
    const double u = fit.heightBound ? contentWidth(fit.height) : fit.width;
    const double t = fit.heightBound ? fit.height : contentHeight(u);
    const double k = u / 148, d = double(0.236f) * u;
    const double f06 = double(0.6f), f12 = double(1.2f), f078 = double(0.78f), f086 = double(0.86f), f188 = double(1.88f);
    auto square = [](double x, double y, double side) { return gfx::Rect{x, y, side, side}; };
    std::vector<gfx::Rect> r(10);
    r[0] = square(0.45 * u - d / 2, 0, d);
    const double s1 = f06 * d;
    r[1] = square(r[0].x() - s1 / 2, 32 * k, s1);
    const double s2 = 1.5 * d;
    r[2] = square(u - 42 * k - s2, 46 * k, s2);
    r[3] = square(20 * k, 86 * k, f12 * d);
    const double s4 = f078 * d;
    r[4] = square(u - 32 * k - s4, 98 * k, s4);
    const double s5 = f086 * d;
    r[5] = square(r[0].midX() + 5 * k - s5 / 2, 116 * k, s5);
    const double s6 = f188 * d;
    r[6] = square(0, t - s6, s6);
    const double s9 = f078 * d;
    r[9] = square(u - s9, t - s9, s9);
    const double s8 = f078 * d;
    r[8] = square(r[9].midX() - 1.5 * d - s8 / 2, t - s8, s8);
    const double s7 = 1.5 * d;
    r[7] = square((r[8].x() + u) / 2 - s7 / 2, t - 22 * k - s7, s7);
    for (gfx::Rect& rect : r) rect = {rect.x() + fit.x, rect.y() + fit.y, rect.width(), rect.height()};
    return r;
}

void TenTreeLabView::setupViews() {
    RatioArrayLabView::setupViews();
    const LabFit fit = fitFor(bounds().size);
    const double u = fit.heightBound ? contentWidth(fit.height) : fit.width;
    const double t = fit.heightBound ? fit.height : contentHeight(u);
    if (bodyView) bodyView->setFrame({fit.x, fit.y, u, t});
    // The slot views live in the panel; frameArray keeps canvas points.
    for (std::size_t i = 0; i < itemViewArray.size() && i < frameArray.size(); ++i) {
        const gfx::Rect f = frameArray[i];
        itemViewArray[i]->setFrame({f.x() - fit.x, f.y() - fit.y, f.width(), f.height()});
        itemViewArray[i]->setItemCorner(std::int64_t(std::trunc(f.width() / 2)));
    }
}

LabSlotScreenshot::Traits TenTreeLabView::screenshotTraits() const {
    // The paper variant with every photo cut to half its own height: a disc.
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::paperCapsule();
    t.streamsRounded = true;
    return t;
}

namespace {

// What the export draws, made once before the tree: the size, the pixels a canvas point, and
// every slot's shown part at its drawn pixels.
struct TreeScene {
    int W = 0, H = 0;
    double k = 1;
    bool opaque = true;
    gfx::ImagePtr background;
    gfx::Color fill;
    std::vector<PhotoPart> parts;
};

// Where the whole photo lies when its crop is stretched over the slot `f` (each side on its own,
// as the slot renderer stretches the cropped picture). A crop within 5 pixels of the whole picture
// at the drawn size is not taken: the whole photo fills the slot.
gfx::Rect photoFrameOf(const LabNode& node, const gfx::Rect& f, double k) {
    const double W = node.srcWidth(), H = node.srcHeight();
    gfx::Rect clip = node.clipRect();
    const double pw = f.width() * k / (clip.width() / W), ph = f.height() * k / (clip.height() / H);
    const bool off = std::abs(clip.width() / W * pw - pw) > 5 || std::abs(clip.height() / H * ph - ph) > 5;
    if (!off || !(clip.width() > 0 && clip.height() > 0)) clip = {0, 0, W, H};
    const double sx = f.width() / clip.width(), sy = f.height() / clip.height();
    return {f.x() - clip.x() * sx, f.y() - clip.y() * sy, W * sx, H * sy};
}

bool makeTreeScene(LabExportState& state, double minWidth, TreeScene* scene) {
    TreeScene& sc = *scene;
    state.missingPhotoCount = 0;
    gfx::Size size = state.pixelSize;
    if (size.isEmpty()) size = LabBaseView::shorterSideExportSize(state.viewSize, minWidth);
    sc.W = int(size.width);
    sc.H = int(size.height);
    if (sc.W < 1 || sc.H < 1) return false;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    sc.k = state.pointScale > 0 ? state.pointScale : shorter > 0 ? std::min(sc.W, sc.H) / shorter : 1;
    const LabSettings& s = *state.settings;
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    sc.opaque = state.allowCanvasBg ? (sc.background && !sc.background->hasAlpha())
                                    : !s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1;
    sc.fill = s.itemTintColor;
    const std::size_t n = std::min(state.nodeArray.size(), state.frameArray.size());
    sc.parts.assign(n, PhotoPart{});
    // Every photo decodes on a thread of its own, only the part its disc shows.
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        const gfx::Rect f = state.frameArray[i];
        if (!(f.width() > 0 && f.height() > 0)) continue;
        workers.emplace_back([&sc, node, f, i] {
            sc.parts[i] = photoPart(*node, photoFrameOf(*node, f, sc.k), f, sc.k);
        });
    }
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        const PhotoPart& part = sc.parts[i];
        if (part.missing) ++state.missingPhotoCount;
    }
    return true;
}

std::shared_ptr<ui::Layer> treeLayers(const LabExportState& state, const TreeScene& sc) {
    const LabSettings& s = *state.settings;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / sc.k, sc.H / sc.k});
    root->setContentsScale(sc.k);
    root->setMasksToBounds(true);
    if (sc.background)
        root->setContents(sc.background);   // stretched over the sheet
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    for (std::size_t i = 0; i < sc.parts.size(); ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        if (!node) continue;
        const gfx::Rect f = state.frameArray[i];
        const PhotoPart& part = sc.parts[i];
        auto slot = ui::Layer::make();
        slot->setContentsScale(sc.k);
        slot->setFrame(f);
        if (part.picture) {
            // A disc: the corner is half the square's side.
            slot->setMasksToBounds(true);
            slot->setCornerRadius(std::min(f.width(), f.height()) / 2);
            auto photo = ui::Layer::make();
            photo->setContentsScale(sc.k);
            photo->setFrame({part.frame.x() - f.x(), part.frame.y() - f.y(), part.frame.width(), part.frame.height()});
            photo->setContents(part.picture);
            slot->addSublayer(photo);
        } else if (!part.hidden && sc.fill.alpha() > 0) {
            slot->setBackgroundColor(sc.fill);   // an empty slot, or a photo that did not come: a square
        }
        root->addSublayer(slot);
    }
    return root;
}

}  // namespace

gfx::ImagePtr TenTreeLabView::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr state = exportState();
    if (!state) return nullptr;
    TreeScene sc;
    if (!makeTreeScene(*state, minWidth, &sc)) return nullptr;
    return renderLayerTree([&] { return treeLayers(*state, sc); }, sc.W, sc.H, sc.k, sc.opaque);
}

std::vector<std::uint8_t> TenTreeLabView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    LabExportStatePtr state = exportState();
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    TreeScene sc;
    if (!makeTreeScene(*state, minWidth, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    return layerTreeJPEG([&] { return treeLayers(*state, sc); }, sc.W, sc.H, sc.k, sc.opaque, 0, quality, error);
}

void TenTreeLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TenTreeLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "tenTreeView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TenTreeLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* tree = dynamic_cast<TenTreeLabView*>(&view);
        const double ratio = tree ? tree->treeRatio : double(0.725f);
        return size_rules::paperOr(labSizeInput(view, context), [ratio](const size_rules::Input& in) { return size_rules::singleSlot(in, ratio); })
            .size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
