/*
 * Lays out a collage of nine photos, each inside a bordered frame, around one central frame, and
 * renders the same arrangement as an image or a JPEG. initView creates a node, a frame view and a
 * slot per place, and setupViews computes the frames from the canvas size and the shared border
 * width. Colour lives on each node, while width lives in the settings and shows on screen once
 * setupViews runs again. For export, prepareWithMinWidth fixes the pixel size and scale, makeScene
 * fetches and borders the photos in parallel, and frescoTree places them at their frames.
 * registerLabs connects creation, sizing and the stroke panel to these methods.
 */
#include "templates/collage-b/nine_fresco_view.h"

#include <cmath>
#include <optional>

#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// A whole number of points: the single-precision product of the fraction and the value, truncated.
double part(float fraction, double value) { return std::trunc(double(fraction * float(value))); }

}  // namespace

// Width over height of each slot's photo, in slot order. These must agree with the photo table in
// setupViews: slot 1 is 5/6 here and 12/10 as high as wide there. The length of this list also
// decides how many nodes and frames initView creates.
const std::vector<double>& NineFrescoView::ratioArray() {
    static const std::vector<double> ratios = {double(4.0f / 3.0f), double(5.0f / 6.0f), double(16.0f / 9.0f),
                                               double(16.0f / 9.0f), double(5.0f / 6.0f), double(5.0f / 8.0f),
                                               double(3.0f / 4.0f), double(5.0f / 8.0f), double(3.0f / 4.0f)};
    return ratios;
}

void NineFrescoView::initView() {
    LabSlotTemplate::initView();
    // The frames of an earlier run are detached before the array is cleared, so running this again
    // does not leave old borders on the canvas.
    for (const auto& view : borderViewArray) view->removeFromSuperview();
    borderViewArray.clear();
    auto& s = mutableSettingsAs<NineFrescoSettings>();
    s.allowCanvasRatio = s.autoCanvasRatio = false;
    s.allowPaper = false;
    s.canvasRatio = double(10.0f / 7.0f);
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = false;
    s.allowItemBorder = true;
    s.itemBorderWidth = thumb() ? 2 : 4;
    setWhiteCanvas();
    const auto& ratios = ratioArray();
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        auto node = LabNode::make();
        // Offsetting by the slot index keeps the ids distinct even if the new nodes start from the
        // same nid.
        node->nid += long(i);
        node->imgBorderColor = gfx::Color::displayP3(0, 0, 0, 1);
        node->reloadWithTargetRatio(ratios[i]);
        nodeArray.push_back(node);
        auto frame = ui::make<ui::View>(gfx::Rect{});
        frame->setClipsToBounds(true);
        frame->layer()->setBorderWidth(double(s.itemBorderWidth));
        frame->layer()->setBorderColor(node->imgBorderColor);
        frame->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
        addSubview(frame);
        borderViewArray.push_back(frame);
        LabItemViewPtr slot = addSlotView(std::nullopt);
        // The slot becomes a child of its frame, so its position is relative to the frame's corner
        // and its content is clipped to the frame. setupViews relies on this when it insets the
        // slot by the border width.
        frame->addSubview(slot);
    }
    if (thumb()) reloadDataAtIndex(-1);
}

std::int64_t NineFrescoView::itemBorderWidth() const {
    const auto* s = settings().as<NineFrescoSettings>();
    return s ? s->itemBorderWidth : 0;
}

// Stores the width with negatives raised to 0, and moves no view itself; a caller that wants the
// change on screen follows with setupViews.
void NineFrescoView::setItemBorderWidth(std::int64_t width) {
    editSettings<NineFrescoSettings>([width](NineFrescoSettings& s) { s.itemBorderWidth = std::max<std::int64_t>(0, width); });
}

// A fifth of the canvas width in whole points: 393 gives 78.6, so 78. A negative canvas width
// gives 0.
std::int64_t NineFrescoView::maxItemBorderWidth(double canvasWidth) {
    return std::int64_t(std::trunc(0.2 * std::max(0.0, canvasWidth)));
}

// With a valid editing index the colour goes to that node alone. Otherwise, including an index
// past the end, it goes to the whole set, overwriting colours given to single frames earlier.
void NineFrescoView::setItemBorderColor(const gfx::Color& color) {
    const long editing = editingIndex();
    if (editing >= 0 && std::size_t(editing) < nodeArray.size()) {
        nodeArray[std::size_t(editing)]->imgBorderColor = color;
        reloadDataAtIndex(editing);
        return;
    }
    for (const auto& node : nodeArray)
        if (node) node->imgBorderColor = color;
    reloadDataAtIndex(-1);
}

void NineFrescoView::setupViews() {
    LabSlotTemplate::setupViews();
    if (thumb()) mutableSettingsAs<NineFrescoSettings>().itemBorderWidth = 2;
    const double W = bounds().width(), H = bounds().height();
    const double bw = double(itemBorderWidth()), g = thumb() ? 6 : 10;
    // Photo sizes, whole points.
    const double U = part(0.25f, W);
    // The product is rounded to single precision before truncation, which affects exact sizes: for
    // U = 100, 0.35f gives 35, while the same factor multiplied in double would fall just below
    // and give 34.
    const double w1 = part(0.4f, U), w2 = part(0.75f, U), w5 = part(0.45f, U), w6 = part(0.35f, U);
    const gfx::Size photo[kSlotCount] = {
        {U, part(0.75f, U)},
        {w1, std::trunc(12 * w1 / 10)},
        {w2, std::trunc(9 * w2 * 0.0625)},
        {w2, std::trunc(9 * w2 * 0.0625)},
        {w1, std::trunc(12 * w1 / 10)},
        {w5, std::trunc(16 * w5 / 10)},
        {w6, std::trunc(4 * w6 / 3)},
        {w5, std::trunc(16 * w5 / 10)},
        {w6, std::trunc(4 * w6 / 3)},
    };
    gfx::Size size[kSlotCount];
    // The border is added around the photo, so a wider border enlarges the frame and leaves the
    // photo size alone. On a 390 point canvas photo 0 is 97 by 72, and a border of 4 makes its
    // frame 105 by 80.
    for (std::size_t i = 0; i < kSlotCount; ++i) size[i] = {photo[i].width + 2 * bw, photo[i].height + 2 * bw};
    gfx::Rect f[kSlotCount];
    // Frame 0 is centred and the others hang off it, so each must be computed after the frames it
    // refers to. That is why 4, aligned to the right edge of 0, comes before 3, which sits to its
    // left.
    f[0] = {(W - size[0].width) * 0.5, (H - size[0].height) * 0.5, size[0].width, size[0].height};
    f[1] = {f[0].x(), f[0].y() - g - size[1].height, size[1].width, size[1].height};
    f[2] = {f[1].maxX() + g, f[0].y() - g - size[2].height, size[2].width, size[2].height};
    f[4] = {f[0].maxX() - size[4].width, f[0].maxY() + g, size[4].width, size[4].height};
    f[3] = {f[4].x() - g - size[3].width, f[0].maxY() + g, size[3].width, size[3].height};
    f[5] = {f[0].x() - g - size[5].width, f[0].maxY() - size[5].height, size[5].width, size[5].height};
    f[6] = {f[5].x() - g - size[6].width, f[5].maxY() - size[6].height, size[6].width, size[6].height};
    f[7] = {f[0].maxX() + g, f[0].y(), size[7].width, size[7].height};
    f[8] = {f[7].maxX() + g, f[0].y(), size[8].width, size[8].height};
    frameArray.clear();
    // Stops at the shortest array, so frameArray holds just the frames that have both a slot and a
    // border view. The stored rectangles include the border.
    for (std::size_t i = 0; i < kSlotCount && i < itemViewArray.size() && i < borderViewArray.size(); ++i) {
        const auto& frame = borderViewArray[i];
        frame->setFrame(f[i]);
        frame->layer()->setBorderWidth(bw);
        const auto& slot = itemViewArray[i];
        slot->setFrame({bw, bw, std::max(0.0, f[i].width() - 2 * bw), std::max(0.0, f[i].height() - 2 * bw)});
        slot->setThumb(thumb());
        slot->setAllowTap(!thumb());
        frameArray.push_back(f[i]);
        slot->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

// The base class handles the reload first; this override then repaints the border of one valid
// slot from its node. A negative index gets no repainting of its own here.
void NineFrescoView::reloadDataAtIndex(long index) {
    LabSlotTemplate::reloadDataAtIndex(index);
    if (index < 0 || std::size_t(index) >= borderViewArray.size() || std::size_t(index) >= nodeArray.size()) return;
    if (const auto& node = nodeArray[std::size_t(index)]) borderViewArray[std::size_t(index)]->layer()->setBorderColor(node->imgBorderColor);
}

gfx::Size NineFrescoView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    // Whole pixels, as the picture is made.
    state.pixelSize = {std::trunc(minWidth), std::trunc(minWidth * heightFactor())};
    // Pixels per canvas point: 780 pixels from a 390 point view gives 2. A view without width
    // falls back to 1 instead of dividing by zero.
    state.pointScale = viewSize.width > 0 ? minWidth / viewSize.width : 1;
    state.imageInfo.reset();
    return state.pixelSize;
}

namespace {

// What the export draws: the bordered photos, fetched at their drawn size, in slot order.
struct FrescoScene {
    int W = 0, H = 0;
    double k = 1;   // pixels per canvas point
    std::vector<gfx::ImagePtr> pictures;
};

// Fills the scene from the export state and returns false when either side is under one pixel.
// Places with no node or an empty one keep a null picture, which frescoTree skips.
bool makeScene(LabExportState& state, FrescoScene* scene) {
    state.missingPhotoCount = 0;
    state.imageInfo.reset();   // never the photos' metadata
    FrescoScene& sc = *scene;
    sc.W = int(state.pixelSize.width);
    sc.H = int(state.pixelSize.height);
    if (sc.W < 1 || sc.H < 1) return false;
    sc.k = state.pointScale > 0 ? state.pointScale : 1;
    const auto* own = state.settingsAs<NineFrescoSettings>();
    const std::int64_t bw = own ? own->itemBorderWidth : 0;
    const std::size_t n = std::min(state.nodeArray.size(), state.frameArray.size());
    // Every photo fetched and bordered on its own thread.
    sc.pictures.assign(n, nullptr);
    // One char per slot lets the tasks write their results without a lock; vector<bool> packs
    // several flags into shared storage, where parallel writes would race.
    std::vector<char> missing(n, 0);
    base::DispatchGroup group;
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        // The state, scene and flags are captured by reference, so this function must not return
        // before group.wait(). Each task writes just its own index, and the vectors are sized
        // beforehand so that nothing reallocates meanwhile.
        group.async(base::DispatchQueue::global(base::QueuePriority::High), [&state, &sc, &missing, i, node, bw] {
            const gfx::Rect frame = state.frameArray[i];
            bool gone = false;
            gfx::ImagePtr picture = LabSlotScreenshot::fetchPhoto(*node, {frame.width() * sc.k, frame.height() * sc.k}, &gone);
            // Recorded before the null check, so a photo that is gone still counts when no picture
            // came back.
            missing[i] = gone ? 1 : 0;
            if (!picture) return;
            // The border width and the frame are passed in canvas points, unlike the fetch size
            // above, which is multiplied by k.
            const auto traits = LabSlotScreenshot::Traits::paperBordered(bw, node->imgBorderColor);
            sc.pictures[i] = LabSlotScreenshot::preparedPhoto(picture, *node, frame, traits, state);
        });
    }
    group.wait();
    // The count is summed here, after the wait, so the tasks never touch the shared counter.
    for (char gone : missing)
        if (gone) ++state.missingPhotoCount;
    return true;
}

// The canvas and each bordered photo stretched into its frame; an empty place draws nothing. The
// root is the canvas in points, drawn at k pixels a point. A fresh tree each call.
std::shared_ptr<ui::Layer> frescoTree(const LabExportState& state, const FrescoScene& sc) {
    const LabSettings& st = *state.settings;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / sc.k, sc.H / sc.k});
    root->setContentsScale(sc.k);
    root->setMasksToBounds(true);
    if (state.allowCanvasBg) {
        if (state.bgGradientImg) root->setContents(state.bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        root->setBackgroundColor(st.canvasColorArray.front());
    }
    for (std::size_t i = 0; i < sc.pictures.size(); ++i) {
        if (!sc.pictures[i]) continue;
        auto layer = ui::Layer::make();
        layer->setContentsScale(sc.k);
        layer->setFrame(state.frameArray[i]);
        layer->setContents(sc.pictures[i]);
        root->addSublayer(layer);
    }
    return root;
}

}  // namespace

// The size comes from the export state, so the argument has no effect. Without a state, or with a
// size under one pixel, the result is null.
gfx::ImagePtr NineFrescoView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    LabExportStatePtr state = exportState();
    FrescoScene sc;
    if (!state || !makeScene(*state, &sc)) return nullptr;
    return renderLayerTree([&] { return frescoTree(*state, sc); }, sc.W, sc.H, sc.k, true);
}

std::vector<std::uint8_t> NineFrescoView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    (void)minWidth;
    LabExportStatePtr state = exportState();
    FrescoScene sc;
    // Failure here gives an empty vector and, if the caller passed a string, a message.
    if (!state || !makeScene(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    // Drawn and encoded in strips: the whole picture is never in memory.
    return layerTreeJPEG([&] { return frescoTree(*state, sc); }, sc.W, sc.H, sc.k, true, 0, quality, error);
}

size_rules::Result NineFrescoView::canvasSize(const size_rules::Input& in) { return size_rules::fixedFactor(in, heightFactor()); }

// Uses the same rule as the setup's size callback, so both derive the height from heightFactor().
gfx::Size NineFrescoView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void NineFrescoView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<NineFrescoView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "nineFrescoView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<NineFrescoView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    // The stroke panel: one border width for all nine frames, shown after the next layout, and the
    // colour of the frame being edited, or of all nine when none is.
    auto fresco = [](LabBaseView& view) { return dynamic_cast<NineFrescoView*>(&view); };
    auto cfresco = [](const LabBaseView& view) { return dynamic_cast<const NineFrescoView*>(&view); };
    auto& hooks = setup.hooks.panel;
    hooks.strokeWidth = [cfresco](const LabBaseView& view) {
        const auto* f = cfresco(view);
        return f ? double(f->itemBorderWidth()) : 0.0;
    };
    hooks.setStrokeWidth = [fresco](LabBaseView& view, double width) {
        auto* f = fresco(view);
        if (!f) return;
        // The slider's fraction is cut off, so 9.7 becomes 9. The layout must follow at once,
        // because the new width changes the size and position of the frames as well as their
        // borders.
        f->setItemBorderWidth(std::int64_t(width));
        f->setupViews();
    };
    hooks.strokeColor = [cfresco](const LabBaseView& view, std::int64_t) -> std::optional<gfx::Color> {
        const auto* f = cfresco(view);
        if (!f || f->nodeArray.empty()) return std::nullopt;
        const long editing = f->editingIndex();
        // With no slot being edited the panel shows the colour of slot 0, even if other frames
        // have different colours.
        const std::size_t i = editing >= 0 && std::size_t(editing) < f->nodeArray.size() ? std::size_t(editing) : 0;
        if (!f->nodeArray[i]) return std::nullopt;
        return f->nodeArray[i]->imgBorderColor;
    };
    hooks.setStrokeColor = [fresco](LabBaseView& view, const gfx::Color& colour, std::int64_t) {
        if (auto* f = fresco(view)) f->setItemBorderColor(colour);
    };
    // The setup is moved away here, so the hooks, reached through a reference into it, have to be
    // assigned before this call.
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
