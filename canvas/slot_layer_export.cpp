#include "canvas/slot_layer_export.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "platform/ui/layer.h"

namespace vl {

namespace {

// What the export draws, made once before the tree: the size, the pixels a canvas point, and
// every slot's shown part at its drawn pixels.
struct SlotScene {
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

bool makeScene(LabExportState& state, double minWidth, const SlotLayerStyle& style, SlotScene* scene) {
    SlotScene& sc = *scene;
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
    // Every photo decodes on a thread of its own, only the part its slot shows; the metadata rule
    // runs beside them.
    std::vector<std::thread> workers;
    if (style.metadata) {
        state.imageInfo.reset();
        workers.emplace_back([&state] { state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray); });
    }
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

std::shared_ptr<ui::Layer> sceneLayers(const LabExportState& state, const SlotLayerStyle& style, const SlotScene& sc) {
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
            slot->setMasksToBounds(true);
            const double most = std::min(f.width(), f.height()) / 2;
            if (style.discs)
                slot->setCornerRadius(most);
            else if (style.settingsCorner && s.itemCorner >= 1)
                slot->setCornerRadius(std::min(double(s.itemCorner), most));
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

gfx::ImagePtr slotLayerPicture(LabExportState& state, double minWidth, const SlotLayerStyle& style) {
    SlotScene sc;
    if (!makeScene(state, minWidth, style, &sc)) return nullptr;
    gfx::ImagePtr out = renderLayerTree([&] { return sceneLayers(state, style, sc); }, sc.W, sc.H, sc.k, sc.opaque);
    if (style.clearsBackground) state.bgGradientImg.reset();
    return out;
}

std::vector<std::uint8_t> slotLayerJPEG(LabExportState& state, double minWidth, const SlotLayerStyle& style,
                                        double quality, std::string* error) {
    SlotScene sc;
    if (!makeScene(state, minWidth, style, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    std::vector<std::uint8_t> out =
        layerTreeJPEG([&] { return sceneLayers(state, style, sc); }, sc.W, sc.H, sc.k, sc.opaque, 0, quality, error);
    if (style.clearsBackground) state.bgGradientImg.reset();
    return out;
}

}  // namespace vl
