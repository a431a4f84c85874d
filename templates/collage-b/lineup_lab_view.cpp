#include "templates/collage-b/lineup_lab_view.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/localization.h"
#include "platform/photos/rendition.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace vl {

namespace {

constexpr double k13 = double(1.3f);

gfx::Color tint(bool odd) {
    return odd ? gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1)
               : gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
}

double ratioOf(const LabNode* node) {
    if (!node) return 0;
    return node->targetRatio > 0 ? node->targetRatio : node->srcRatio();
}

}  // namespace

const LineupSettings& LineupLabView::own() const { return *settings().as<LineupSettings>(); }
std::int64_t LineupLabView::style() const { return own().style; }
void LineupLabView::setStyle(std::int64_t style) { mutableSettingsAs<LineupSettings>().style = std::clamp<std::int64_t>(style, 0, 11); }

unsigned LineupLabView::roundedCorners(std::int64_t style) {
    if (!column(style)) return style % 2 == 0 ? gfx::CornerTopLeft | gfx::CornerTopRight : gfx::CornerBottomLeft | gfx::CornerBottomRight;
    return style % 2 == 0 ? gfx::CornerTopRight | gfx::CornerBottomRight : gfx::CornerTopLeft | gfx::CornerBottomLeft;
}

gfx::Path LineupLabView::cellPath(std::int64_t style, gfx::Size size, double corner, bool allCorners) {
    const gfx::Rect r{0, 0, size.width, size.height};
    if (!(corner > 0)) return gfx::Path::rect(r);
    return gfx::Path::roundedRect(r, allCorners ? unsigned(gfx::CornerAll) : roundedCorners(style), {corner, corner});
}

std::vector<gfx::Rect> LineupLabView::cellFrames(std::int64_t style, const std::vector<double>& ratios, double itemRatio,
                                                 gfx::Size size, double pL, double pT, double s) {
    std::vector<gfx::Rect> frames;
    const std::size_t count = ratios.size();
    if (count == 0) return frames;
    const bool across = !column(style);
    double R = itemRatio;
    for (double r : ratios)
        if (r > 0 && (across ? r < R : r > R)) R = r;
    if (!(R > 0) || !std::isfinite(R)) R = 1;
    auto usable = [](double r) { return r > 0 && std::isfinite(r) ? r : 1; };
    const double n = double(count), W = size.width, H = size.height;
    if (across) {
        double t = (W - 2 * pL - s * (n - 1)) / n, x0 = pL;
        if (H < t / R + pT) {
            t = (H - pT) * R;
            x0 = (W - (n * t + (n - 1) * s)) / 2;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const double h = t / usable(ratios[i]);
            const bool top = style % 2 == 1;
            frames.push_back({x0 + double(i) * (t + s), top ? 0 : H - h, t, h});
        }
        return frames;
    }
    double o = (W - pL) / R;
    if (H < n * o + (n - 1) * s + 2 * pT) o = (H - (s * (n - 1) + 2 * pT)) / n;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = usable(ratios[i]) * o;
        const bool left = style % 2 == 0;
        frames.push_back({left ? 0 : W - w, pT + double(i) * (o + s), w, o});
    }
    return frames;
}

void LineupLabView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<LineupSettings>();
    s.style = 0;
    setClipsToBounds(true);
    s.allowCanvasRatio = true;
    s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.itemRatio = 0.5625;
    s.itemRatioString = "9:16";
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    s.maxNodeCount = 5;
    s.paddingLeft = thumb() ? 0 : 20;
    s.paddingTop = thumb() ? 10 : 20;

    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    itemViewArray.clear();
    shapeLayerArray.clear();
    frameArray.clear();
    nodeArray.clear();
    const double S = screenScale();
    auto weak = weakSelf<LineupLabView>();
    for (long i = 0; i < 5; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setUserInteractionEnabled(true);
        container->setMultipleTouchEnabled(true);
        addSubview(container);
        auto shape = ui::ShapeLayer::make();
        shape->setContentsScale(S);
        shape->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
        auto item = ui::make<LabItemView>(gfx::Rect{});
        item->setThumb(thumb());
        item->setAllowTap(!thumb());
        container->addSubview(item);
        item->layer()->setMask(shape);
        item->tapBlock = [weak](LabItemView* tapped) {
            if (auto self = weak.lock()) self->cellTapped(tapped);
        };
        item->setItemTintColor(tint(i % 2 == 1));
        auto node = LabNode::make();
        node->nid += i;
        const double r = i == 0 || i == 4 ? 2 * s.itemRatio : i == 1 || i == 3 ? k13 * s.itemRatio : s.itemRatio;
        if (thumb())
            node->setupWithPhoto(labDemoImage(i + 1), r);
        else
            node->reloadWithTargetRatio(r);
        item->configWithNode(node, allowLoadImage);
        nodeArray.push_back(node);
        containerViewArray.push_back(container);
        itemViewArray.push_back(item);
        shapeLayerArray.push_back(shape);
    }
    // Back to front: 0, 4, 1, 3, 2.
    for (std::size_t i : {1u, 3u, 2u}) bringSubviewToFront(containerViewArray[i]);
}

void LineupLabView::setupViews() {
    LabBaseView::setupViews();
    const LabSettings& s = settings();
    std::vector<double> ratios;
    for (const auto& node : nodeArray) ratios.push_back(ratioOf(node.get()));
    const std::vector<gfx::Rect> frames = cellFrames(style(), ratios, s.itemRatio, bounds().size, double(s.paddingLeft),
                                                     double(s.paddingTop), double(s.itemSpacing));
    frameArray.clear();
    for (std::size_t i = 0; i < containerViewArray.size(); ++i) {
        const gfx::Rect f = i < frames.size() ? frames[i] : gfx::Rect{};
        containerViewArray[i]->setFrame(f);
        const gfx::Rect box{0, 0, f.width(), f.height()};
        shapeLayerArray[i]->setFrame(box);
        shapeLayerArray[i]->setPath(cellPath(style(), box.size, double(s.itemCorner)));
        itemViewArray[i]->setFrame(box);
        frameArray.push_back(f);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

void LineupLabView::reloadOutlines() {
    const double corner = double(settings().itemCorner);
    for (std::size_t i = 0; i < containerViewArray.size() && i < shapeLayerArray.size(); ++i)
        shapeLayerArray[i]->setPath(cellPath(style(), containerViewArray[i]->bounds().size, corner));
}

void LineupLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    reloadOutlines();
}

long LineupLabView::maxItemCorner() const {
    if (containerViewArray.size() < 3) return 0;
    const gfx::Size c = containerViewArray[2]->bounds().size;
    return long(std::min(c.width, c.height) / 2);
}

long LineupLabView::maxItemSpacing() const {
    if (containerViewArray.size() < 3) return 0;
    return long(containerViewArray[2]->bounds().width() / 2);
}

void LineupLabView::cellTapped(LabItemView* tapped) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [tapped](const LabItemViewPtr& v) { return v.get() == tapped; });
    if (it == itemViewArray.end()) return;
    const long index = long(it - itemViewArray.begin());
    if (index == editingIndex())
        endEditingView();
    else
        setEditingIndex(index);
    if (selectBlock) selectBlock(tapped->node());
}

void LineupLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (index < 0) {
        for (std::size_t i = 0; i < itemViewArray.size(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    if (std::size_t(index) >= itemViewArray.size()) return;
    const LabNodePtr node = std::size_t(index) < nodeArray.size() ? nodeArray[std::size_t(index)] : nullptr;
    itemViewArray[std::size_t(index)]->configWithNode(node, allowLoadImage);
}

void LineupLabView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    const bool few = itemViewArray.size() < 5;
    for (std::size_t j = 0; j < itemViewArray.size(); ++j) {
        const LabItemViewPtr& item = itemViewArray[j];
        const bool mine = long(j) == index;
        if (item->imageView()) {
            item->imageView()->setUserInteractionEnabled(mine || few);
            item->imageView()->setMultipleTouchEnabled(mine || few);
        }
        item->setAlpha(mine || index < 0 ? 1 : 0.3);
        item->selected = mine;
        item->showHighlightedStatus(mine);
    }
}

void LineupLabView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& item : itemViewArray) {
        item->setUserInteractionEnabled(enable);
        item->setMultipleTouchEnabled(enable);
        item->setAllowTap(enable);
    }
}

LabThumbGeometry LineupLabView::thumbGeometry() const {
    LabThumbGeometry g;
    g.style = long(style());
    return g;
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size LineupLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const double vw = viewSize.width, vh = viewSize.height;
    if (vw > 0 && vh > 0) mutableSettings().canvasRatio = vw / vh;
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    const gfx::Size size{std::trunc(minWidth), std::trunc(minWidth / ratio)};
    auto& state = static_cast<LineupExportState&>(preparingState());
    state.pixelSize = size;
    state.style = style();
    state.cellFrames = frameArray;
    state.screenScale = screenScale();
    return size;
}

namespace {

struct LineupScene {
    double W = 0, H = 0, S = 1, k = 1;   // k: root points per canvas point
    std::vector<std::vector<PhotoPart>> photos;   // slot order, each photo's parts, in the cell's points
    gfx::ImagePtr background;
    bool opaque = false;
};

bool makeScene(LineupExportState& state, LineupScene* scene) {
    state.missingPhotoCount = 0;
    state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);
    LineupScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = state.screenScale > 0 ? state.screenScale : 1;
    sc.k = state.viewSize.width > 0 ? sc.W / state.viewSize.width / sc.S : 1 / sc.S;
    const LabSettings& s = *state.settings;
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    sc.opaque = sc.background ? !sc.background->hasAlpha() : !s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1;
    const std::size_t n = std::min(state.nodeArray.size(), state.cellFrames.size());
    sc.photos.assign(n, {});
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        workers.emplace_back([&sc, &state, node, i] {
            const gfx::Rect f = state.cellFrames[i];
            const double w = f.width() * sc.k, h = f.height() * sc.k;
            if (!(w > 0 && h > 0)) return;
            // A photo drawn larger than the library's renditions is decoded from its original file,
            // the longest work of the export: it is made in a few bands of rows at once. One read
            // from a rendition is quick, and made whole (its bands would each read the rendition).
            const gfx::Rect frame = node->frameWithWidth(w);
            const bool original = std::max(frame.width(), frame.height()) * sc.S > double(photos::kRenditionSides.back());
            sc.photos[i] = photoPartInBands(*node, frame, {0, 0, w, h}, sc.S, original ? kPhotoBands : 1);
        });
    }
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        if (photoPartsMissing(sc.photos[i])) ++state.missingPhotoCount;
    }
    return true;
}

std::shared_ptr<ui::Layer> sceneTree(const LineupExportState& state, const LineupScene& sc) {
    const LabSettings& s = *state.settings;
    const double S = sc.S, k = sc.k;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / S, sc.H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (sc.background)
        root->setContents(sc.background);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    // With a spacing of 2 or more every corner of a cell is rounded in the picture.
    const bool allCorners = s.itemSpacing >= 2;
    for (std::size_t i : LineupLabView::kStacking) {
        if (i >= state.cellFrames.size()) continue;
        const gfx::Rect f = state.cellFrames[i];
        const gfx::Rect cell{f.x() * k, f.y() * k, f.width() * k, f.height() * k};
        if (!(cell.width() > 0 && cell.height() > 0)) continue;
        auto layer = ui::Layer::make();
        layer->setContentsScale(S);
        layer->setFrame(cell);
        const double corner = k * double(s.itemCorner);
        if (!(corner > std::min(cell.width(), cell.height()) / 2)) {
            // The cell's outline (cellPath's rounded corners) as the layer's own rounded clip: drawn
            // straight into the band, with no picture of the cell to cut.
            layer->setMasksToBounds(true);
            layer->setCornerRadius(std::max(0.0, corner));
            layer->setMaskedCorners(allCorners ? unsigned(gfx::CornerAll) : LineupLabView::roundedCorners(state.style));
        } else {
            // Corners wider than half the cell: cellPath's elliptic ones.
            auto mask = ui::ShapeLayer::make();
            mask->setContentsScale(S);
            mask->setFrame({0, 0, cell.width(), cell.height()});
            mask->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
            mask->setPath(LineupLabView::cellPath(state.style, cell.size, corner, allCorners));
            layer->setMask(mask);
        }
        bool drawn = false;
        if (i < sc.photos.size())
            for (const PhotoPart& part : sc.photos[i]) {
                if (!part.picture) continue;
                auto photo = ui::Layer::make();
                photo->setContentsScale(S);
                photo->setFrame(part.frame);
                photo->setContents(part.picture);
                layer->addSublayer(photo);
                drawn = true;
            }
        if (!drawn) layer->setBackgroundColor(tint(i % 2 == 1));
        root->addSublayer(layer);
    }
    return root;
}

}  // namespace

gfx::ImagePtr LineupLabView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<LineupExportState>(exportState());
    if (!state) return nullptr;
    LineupScene sc;
    if (!makeScene(*state, &sc)) return nullptr;
    gfx::ImagePtr out = renderLayerTree([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> LineupLabView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<LineupExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    LineupScene sc;
    if (!makeScene(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    // Bands of the fewest rows: a short, wide picture's bands held by all its strips at once are a
    // large share of what the export holds beside the cells' photos, and a band of a few cells is
    // cheap to draw.
    std::vector<std::uint8_t> out =
        layerTreeJPEG([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque, 0, quality, error, 8);
    state->bgGradientImg = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result LineupLabView::canvasSize(const size_rules::Input& in, std::int64_t style) {
    return size_rules::ratioStringOr(in, [style](const size_rules::Input& i) { return size_rules::lineup(i, style); });
}

void LineupLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LineupLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "lineupView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<LineupLabView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* lineup = dynamic_cast<LineupLabView*>(&view);
        return canvasSize(labSizeInput(view, context), lineup ? lineup->style() : 0).size();
    };
    auto& hooks = setup.hooks.panel;
    hooks.variantPosition = [](const LabBaseView& view) {
        const auto* lineup = dynamic_cast<const LineupLabView*>(&view);
        return lineup ? long(lineup->style()) : 0L;
    };
    // The editor inverts the item ratio and re-crops the slots; the style is the template's.
    hooks.applyVariant = [](LabBaseView& view, long i) {
        auto* lineup = dynamic_cast<LineupLabView*>(&view);
        if (!lineup) return false;
        lineup->setStyle(i);
        return true;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
