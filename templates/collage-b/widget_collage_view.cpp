/*
 * Builds a collage of photo slots that touch edge to edge and renders it as a bitmap or a JPEG.
 * `layout` drives it: applyLayoutTable turns it into rows, columns and a ratio, reloadData makes
 * slots and nodes from these, and setupViews then sets frames and masks, so a layout change needs
 * that order. Export reads the state that prepareWithMinWidth completes. The slanted pair, and
 * grids in which a cell enlarges its photo, are drawn as layer trees from a scene fetched once;
 * other grids go to the base class.
 */
#include "templates/collage-b/widget_collage_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "editor/lab_widget_sizes.h"
#include "platform/base/localization.h"
#include "platform/gfx/context.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kLight = gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
const gfx::Color kDark = gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1);

// Copies of the view's layout numbers, taken while the export is prepared, so that drawing does
// not depend on later changes to the view.
struct WidgetCollageExportState : LabExportState {
    double screenScale = 1;
    long layout = 0, row = 1, column = 1;
};

}  // namespace

// For layouts 1 to 12 the count equals row * column in applyLayoutTable, so the two tables must
// change together: layout 12 has 2 x 4 = 8 slots.
std::size_t WidgetCollageView::slotCount(long layout) {
    switch (layout) {
    case 1: case 8: return 1;
    case 2: case 3: case 9: return 2;
    case 10: return 3;
    case 4: case 5: case 6: case 11: return 4;
    case 12: return 8;
    case 7: return 9;
    default: return 0;
    }
}

gfx::Color WidgetCollageView::slotTint(long layout, std::size_t i, long column) {
    // With three columns the parity of the slot number is enough: slot 0 is light, and slot 3
    // right below it is dark.
    if (layout == 7) return i % 2 == 0 ? kLight : kDark;
    const std::size_t c = column > 0 ? std::size_t(column) : 1;
    // With an even column count, adding the row number i / c shifts the pattern by one in each
    // row. With 2 columns slot 2 gives 2 + 1 = 3 and is dark under the light slot 0.
    return (i + i / c) % 2 == 0 ? kLight : kDark;
}

// The two frames overlap by half a cell, the band in which the slanted line runs. On a canvas 200
// wide with cw = 100, layout 2 gives x from 0 to 125 and from 75 to 200.
gfx::Rect WidgetCollageView::slantedFrame(long layout, std::size_t i, gfx::Size size, double cw, double ch) {
    if (layout == 2) return i == 0 ? gfx::Rect{0, 0, 1.25 * cw, size.height} : gfx::Rect{0.75 * cw, 0, 1.25 * cw, size.height};
    return i == 0 ? gfx::Rect{0, 0, size.width, 1.25 * ch} : gfx::Rect{0, 0.75 * ch, size.width, 1.25 * ch};
}

gfx::Path WidgetCollageView::slantedMask(long layout, std::size_t i, gfx::Size size, double cw, double ch) {
    const double W = size.width, H = size.height;
    std::vector<gfx::Point> p;
    // Both polygons must describe the same line once the frame's offset is added. With cw = 100,
    // slot 0 ends on the line from (125, 0) to (75, H); slot 1 starts on (50, 0) to (0, H) in its
    // own coordinates, which its x of 75 moves to the same place. Changing a factor here or in
    // slantedFrame alone opens a gap or an overlap.
    if (layout == 2)
        p = i == 0 ? std::vector<gfx::Point>{{0, 0}, {0, H}, {0.75 * cw, H}, {1.25 * cw, 0}}
                   : std::vector<gfx::Point>{{0, H}, {1.25 * cw, H}, {1.25 * cw, 0}, {0.5 * cw, 0}};
    else
        p = i == 0 ? std::vector<gfx::Point>{{0, 0}, {W, 0}, {W, 1.25 * ch}, {0, 0.75 * ch}}
                   : std::vector<gfx::Point>{{0, 0}, {W, 0.5 * ch}, {W, 1.25 * ch}, {0, 1.25 * ch}};
    gfx::Path path;
    path.moveTo(p[0]);
    for (std::size_t k = 1; k < p.size(); ++k) path.lineTo(p[k]);
    path.close();
    return path;
}

void WidgetCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 0;
    s.itemSpacing = s.spacingY = s.itemCorner = 0;
    s.canvasRatio = medium() ? 2.1 : 1;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    setWhiteCanvas();
    masks_.clear();
    // Comes last because applyLayoutTable derives the medium item ratios from the canvas ratio set
    // above.
    reloadData();
}

void WidgetCollageView::applyLayoutTable() {
    LabSettings& s = mutableSettings();
    // Reset first, so that a layout without a case of its own is a single cell and nothing stays
    // from the layout before.
    row = column = 1;
    if (medium()) {
        const double c = s.canvasRatio > 0 ? s.canvasRatio : 2.1;
        s.itemRatio = c;
        // The item ratio is that of one cell, canvas ratio * row / column. With 2.1, layout 10
        // gives 0.7, layout 11 gives 0.525, and layout 12 gives 2.1 * 2 / 4 = 1.05, the same as
        // layout 9.
        switch (layout) {
        case 9: column = 2; s.itemRatio = c * 0.5; break;
        case 10: column = 3; s.itemRatio = c / 3; break;
        case 11: column = 4; s.itemRatio = c / 4; break;
        case 12: row = 2; column = 4; s.itemRatio = c * 0.5; break;
        default: break;
        }
    } else {
        s.itemRatio = 1;
        s.itemRatioString = "1:1";
        switch (layout) {
        case 2: column = 2; s.itemRatio = 0.5; s.itemRatioString = "1:2"; break;
        case 3: row = 2; s.itemRatio = 2; s.itemRatioString = "2:1"; break;
        case 4: row = column = 2; break;
        case 5:
        case 6:
            row = column = 2;
            // The slots of these layouts differ in shape, so there is no common ratio to store;
            // slotRatio answers for them before it would read this value.
            s.itemRatio = -1;
            s.itemRatioString = base::localized("Auto");
            break;
        case 7: row = column = 3; break;
        default: break;
        }
    }
    s.maxNodeCount = std::int64_t(slotCount(layout));
}

double WidgetCollageView::slotRatio(std::size_t i) const {
    // These ratios belong to the 0.6 and 0.4 wide rectangles in setupViews: on a square canvas
    // with two rows, 0.6 / 0.5 = 1.2 and 0.4 / 0.5 = 0.8. Layout 5 has its wide slots at 0 and 3,
    // layout 6 at 1 and 2.
    if (!medium() && (layout == 5 || layout == 6)) {
        const bool outer = i == 0 || i == 3;
        const bool wide = layout == 5 ? outer : !outer;
        // The float literals are widened, so the result is slightly off the double 1.2 or 0.8 and
        // an exact comparison with those fails.
        return wide ? double(1.2f) : double(0.8f);
    }
    return settings().itemRatio;
}

void WidgetCollageView::reloadData() {
    LabSlotTemplate::reloadData();
    // Must precede the loop, which needs the new `column` for the tints and the new item ratio for
    // the nodes.
    applyLayoutTable();
    const std::size_t n = slotCount(layout);
    // Taken before the clear below, so that photos survive by position. Going from four slots to
    // two keeps the nodes of slots 0 and 1 and drops the other two; going back makes new nodes for
    // slots 2 and 3.
    const std::vector<LabNodePtr> kept = nodeArray;
    nodeArray.clear();
    removeSlots();
    masks_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        addSlotView(slotTint(layout, i, column));
        const double ratio = slotRatio(i);
        LabNodePtr node;
        if (thumb()) {
            node = LabNode::make();
            node->nid += std::int64_t(i);
            node->setupWithPhoto(labDemoImage(long(i) + 1), ratio);
        } else {
            node = i < kept.size() && kept[i] ? kept[i] : nullptr;
            if (!node) {
                node = LabNode::make();
                node->nid += std::int64_t(i);
            }
            // Applies to kept nodes as well, since a node may come from a slot of another shape.
            node->reloadWithTargetRatio(ratio);
        }
        nodeArray.push_back(node);
    }
}

void WidgetCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    frameArray.clear();
    const gfx::Size size = bounds().size;
    // The lower bound of 1 guards the divisions here and below, as `row` and `column` are public
    // and could hold 0.
    const double cw = size.width / double(std::max(1L, column)), ch = size.height / double(std::max(1L, row));
    masks_.clear();
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        const auto& view = itemViewArray[i];
        // Slots fill row by row. In layout 12, with 4 columns, slot 6 has 6 % 4 = 2 and 6 / 4 = 1,
        // so it is the third cell of the second row.
        gfx::Rect r{cw * double(long(i) % std::max(1L, column)), ch * double(long(i) / std::max(1L, column)), cw, ch};
        const double W = size.width;
        if (!medium() && layout == 5) {
            // The seam between the slots is at 0.6 of the width in the upper row and at 0.4 in the
            // lower one; layout 6 mirrors this. The widths must stay in step with slotRatio.
            const gfx::Rect rects[4] = {{0, 0, 0.6 * W, ch}, {0.6 * W, 0, 0.4 * W, ch}, {0, ch, 0.4 * W, ch}, {0.4 * W, ch, 0.6 * W, ch}};
            // The clamp keeps the index inside the table should there be more than four views.
            r = rects[std::min<std::size_t>(i, 3)];
        } else if (!medium() && layout == 6) {
            const gfx::Rect rects[4] = {{0, 0, 0.4 * W, ch}, {0.4 * W, 0, 0.6 * W, ch}, {0, ch, 0.6 * W, ch}, {0.6 * W, ch, 0.4 * W, ch}};
            r = rects[std::min<std::size_t>(i, 3)];
        } else if (slanted()) {
            r = slantedFrame(layout, i, size, cw, ch);
        }
        placeSlot(i, r);
        if (slanted()) {
            auto mask = ui::ShapeLayer::make();
            mask->setContentsScale(screenScale());
            // The mask starts at the slot's own origin because slantedMask gives its points in
            // slot coordinates, not canvas coordinates.
            mask->setFrame({0, 0, r.width(), r.height()});
            mask->setPath(slantedMask(layout, i, size, cw, ch));
            mask->setFillColor(gfx::Color::displayP3(0, 0, 0, 1));
            view->layer()->setMask(mask);
            masks_.push_back(mask);
        } else {
            // Removes a mask the view may still have from a slanted layout, which would go on
            // cutting its picture.
            view->layer()->setMask(nullptr);
        }
        if (medium()) view->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

// The export methods test for this type; with another state they hand over to the base class.
LabExportStatePtr WidgetCollageView::makeExportState() const { return std::make_shared<WidgetCollageExportState>(); }

LabSlotScreenshot::Traits WidgetCollageView::screenshotTraits() const {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::plain();
    t.metadata = false;
    t.clearsBackground = false;
    t.alphaForClearCanvas = true;
    return t;
}

gfx::Size WidgetCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    // The canvas ratio decides, in whole pixels.
    const double x = std::isfinite(minWidth) && minWidth > 0 ? minWidth : 0;
    // The shorter side takes the requested width and fractions are cut off. For a width of 1000, a
    // ratio of 2.1 gives 2100 x 1000 and a ratio of 0.75 gives 1000 x 1333. A width that is zero,
    // negative or not finite ends as 0 x 0, which both scene builders refuse.
    const double c = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    const gfx::Size size = c > 1 ? gfx::Size{std::trunc(c * x), std::trunc(x)} : gfx::Size{std::trunc(x), std::trunc(x / c)};
    LabExportState& state = preparingState();
    // Replaces whatever size the base class worked out, so that the export and the returned size
    // agree.
    state.pixelSize = size;
    if (auto* own = dynamic_cast<WidgetCollageExportState*>(&state)) {
        own->screenScale = screenScale();
        own->layout = layout;
        own->row = row;
        own->column = column;
    }
    return size;
}

namespace {

// What the slanted pair's export draws, frozen once: its numbers and each slot's photo fetched at
// the pixels the slot covers (once for all the strips).
struct SlantedScene {
    // W and H are in pixels and k is pixels per point, while root, cw and ch are in points. With W
    // = 2000, k = 2 and two columns, root is 1000 wide and cw is 500.
    double W = 0, H = 0, k = 1;
    gfx::Size root;
    double cw = 0, ch = 0;
    gfx::ImagePtr background;
    bool clear = false;
    std::vector<std::vector<PhotoPart>> photos;   // the part of each photo its slot shows, in bands
};

bool makeSlantedScene(WidgetCollageExportState& state, SlantedScene* scene) {
    // Starts from zero each time, so that a second export from the same state does not add to the
    // first one's count.
    state.missingPhotoCount = 0;
    state.imageInfo.reset();
    const LabSettings& s = *state.settings;
    SlantedScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    // False here means that there is nothing to draw; the callers return no image, or an empty
    // JPEG with an error text.
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.k = state.screenScale > 0 ? state.screenScale : 1;
    sc.root = {sc.W / sc.k, sc.H / sc.k};
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    sc.clear = !sc.background;
    // Without a background picture the canvas counts as clear if there are no colours, if one of
    // them has alpha 0, or if the first, the one that is drawn, has alpha below 1. Colours with
    // alphas 1 and 0.5 in that order count as opaque.
    if (sc.clear && !s.canvasColorArray.empty()) {
        sc.clear = false;
        for (const gfx::Color& c : s.canvasColorArray) sc.clear = sc.clear || c.alpha() == 0;
        sc.clear = sc.clear || s.canvasColorArray.front().alpha() < 1;
    }
    sc.cw = sc.root.width / double(std::max(1L, state.column));
    sc.ch = sc.root.height / double(std::max(1L, state.row));
    // Each slot's photo: only the part inside its frame, decoded at the pixels it is drawn at; the
    // two side by side.
    // Each photo is half the picture: decoded in bands at once, so that the two decodes do not
    // take most of the export's time on two threads.
    sc.photos.assign(std::min<std::size_t>(state.nodeArray.size(), 2), std::vector<PhotoPart>{});
    // Runs on two threads at once for a pair. That works without a lock because `photos` already
    // has its final size and each call writes just its own element.
    auto fetch = [&](std::size_t i) {
        if (!state.nodeArray[i] || state.nodeArray[i]->emptyNode()) return;
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect f = WidgetCollageView::slantedFrame(state.layout, i, sc.root, sc.cw, sc.ch);
        // The part asked for is the slot's whole rectangle; the slanted edge is cut later by the
        // mask in slantedTree.
        sc.photos[i] = photoPartInBands(node, node.frameWithWidth(f.width()), {0, 0, f.width(), f.height()}, sc.k, kPhotoBands);
    };
    {
        std::vector<std::thread> lanes;
        // Slot 0 is fetched on the calling thread, so a pair starts one extra thread. The join
        // must come before `photos` is read and before `fetch`, which the threads use, goes out of
        // scope.
        for (std::size_t i = 1; i < sc.photos.size(); ++i) lanes.emplace_back(fetch, i);
        if (!sc.photos.empty()) fetch(0);
        for (auto& t : lanes) t.join();
    }
    for (std::size_t i = 0; i < sc.photos.size(); ++i) {
        const LabNode* node = state.nodeArray[i].get();
        // Counted after the join, so the counter needs no protection. Nodes without an asset are
        // left out of the count.
        if (node && !node->emptyNode() && node->asset() && photoPartsMissing(sc.photos[i])) ++state.missingPhotoCount;
    }
    return true;
}

// The slanted pair's layer tree: the canvas, then each slot masked by its polygon. A fresh tree
// each call.
std::shared_ptr<ui::Layer> slantedTree(const WidgetCollageExportState& state, const SlantedScene& sc) {
    const LabSettings& s = *state.settings;
    const double k = sc.k;
    auto layer = ui::Layer::make();
    layer->setFrame({0, 0, sc.root.width, sc.root.height});
    layer->setContentsScale(k);
    layer->setMasksToBounds(true);
    // A background picture takes precedence over the colour. With neither, the layer stays clear,
    // in line with `clear` in the scene.
    if (sc.background)
        layer->setContents(sc.background);
    else if (!s.canvasColorArray.empty())
        layer->setBackgroundColor(s.canvasColorArray.front());
    for (std::size_t i = 0; i < sc.photos.size(); ++i) {
        if (!state.nodeArray[i]) continue;
        const gfx::Rect f = WidgetCollageView::slantedFrame(state.layout, i, sc.root, sc.cw, sc.ch);
        auto slot = ui::Layer::make();
        slot->setContentsScale(k);
        slot->setFrame(f);
        auto mask = ui::ShapeLayer::make();
        mask->setContentsScale(k);
        mask->setFrame({0, 0, f.width(), f.height()});
        mask->setPath(WidgetCollageView::slantedMask(state.layout, i, sc.root, sc.cw, sc.ch));
        mask->setFillColor(gfx::Color::displayP3(0, 0, 0, 1));
        slot->setMask(mask);
        // A slot whose photo gave no picture remains an empty layer, through which the canvas
        // shows.
        for (const PhotoPart& part : sc.photos[i]) {
            if (!part.picture) continue;
            auto picture = ui::Layer::make();
            picture->setContentsScale(k);
            picture->setFrame(part.frame);
            picture->setContents(part.picture);
            slot->addSublayer(picture);
        }
        layer->addSublayer(slot);
    }
    return layer;
}

// Whether a grid cell draws its photo larger than the photo has it (the export pixels the cell
// shows exceed the photo's own pixels there, on either side). Such cells cannot be streamed row by
// row, so the slot renderer would keep a bitmap of the whole cell for each of them.
bool enlarges(const LabNode& node, const gfx::Rect& frame, double k) {
    if (!node.asset() || node.emptyNode() || node.asset()->mediaType != photos::MediaType::Image) return false;
    const gfx::Rect clip = node.clipRect();
    // Turns the node's source units into photo pixels. With a photo 4000 wide and a source width
    // of 1000, f is 4, so a clip 300 wide has 1200 pixels; a cell 500 points wide at k = 3 needs
    // 1500 and therefore enlarges it.
    const double f = double(node.asset()->pixelWidth) / node.srcWidth();
    return clip.width() * f < frame.width() * k || clip.height() * f < frame.height() * k;
}

// Where a grid cell's whole photo lies, relative to the cell, as the slot renderer draws it: the
// node's crop of a picture of `ps` pixels stretched over the cell, or the whole picture when the
// crop is within 5 pixels of it.
gfx::Rect cellPhotoFrame(const LabNode& node, const gfx::Rect& cell, gfx::Size ps) {
    const gfx::Rect whole{0, 0, cell.width(), cell.height()};
    if (!(ps.width > 0 && ps.height > 0)) return whole;
    // Take a 4000 x 3000 picture, a source width of 1000 and a clip of 500 x 750 at x 250. With f
    // = 4 the crop is 2000 x 3000 at x 1000. In a 100 x 150 cell both scales are 0.05, so the
    // whole picture lies at x -50 and is 200 x 150, and the cell shows its middle.
    const double f = ps.width / node.srcWidth();
    const gfx::Rect clip = node.clipRect();
    const gfx::Rect crop(clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f);
    const bool off = std::abs(crop.width() - ps.width) > 5 || std::abs(crop.height() - ps.height) > 5;
    // An empty crop also ends here, which keeps the divisions below away from zero.
    if (!off || !(crop.width() > 0 && crop.height() > 0)) return whole;
    const double sx = cell.width() / crop.width(), sy = cell.height() / crop.height();
    return {-crop.x() * sx, -crop.y() * sy, ps.width * sx, ps.height * sy};
}

// What the grid's export draws when its cells enlarge, frozen once: the canvas and each cell's
// photo, only the part the cell shows at the photo's own pixels (scaled up by the drawing, a band
// at a time), so that no bitmap of a whole cell or of the whole picture is kept.
struct GridScene {
    double W = 0, H = 0, k = 1;
    bool opaque = true;
    gfx::Color emptyFill;
    std::vector<PhotoPart> photos;
};

// False has two meanings, no pixels to draw or no cell that enlarges its photo. In both cases the
// callers leave the export to the base class.
bool makeGridScene(WidgetCollageExportState& state, GridScene* scene) {
    GridScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    // Without a given scale it is worked out from the shorter sides: 2000 pixels over 400 points
    // gives 5. If the view has no size either, it is 1.
    sc.k = state.pointScale > 0 ? state.pointScale : shorter > 0 ? std::min(sc.W, sc.H) / shorter : 1;
    for (const gfx::Color& c : state.settings->canvasColorArray) sc.opaque = sc.opaque && c.alpha() != 0;
    sc.emptyFill = state.settings->itemTintColor;
    // Nodes and frames are paired by index, so the loops stop at the end of the shorter array.
    const std::size_t n = std::min(state.nodeArray.size(), state.frameArray.size());
    bool any = false;
    // One such cell is enough to send the whole grid through the layer tree.
    for (std::size_t i = 0; i < n && !any; ++i)
        any = state.nodeArray[i] && enlarges(*state.nodeArray[i], state.frameArray[i], sc.k);
    if (!any) return false;
    // Reset after the last `return false`, so that the count is untouched when the base class
    // takes over.
    state.missingPhotoCount = 0;
    sc.photos.assign(n, PhotoPart{});
    std::atomic<std::size_t> next{0};
    auto lane = [&] {
        // The atomic counter hands each index to exactly one lane, and a lane writes just
        // photos[i], so no lock is needed. A slow photo holds up its own lane while the others
        // take the remaining cells.
        for (std::size_t i = next++; i < n; i = next++) {
            if (!state.nodeArray[i] || state.nodeArray[i]->emptyNode()) continue;
            const LabNode& node = *state.nodeArray[i];
            const gfx::Rect& f = state.frameArray[i];
            // The size comes from the asset if there is one, then from the node's image. If
            // neither exists it is zero, for which cellPhotoFrame returns the whole cell.
            const gfx::Size ps = node.asset() ? gfx::Size{double(node.asset()->pixelWidth), double(node.asset()->pixelHeight)}
                                 : node.image() ? node.image()->pixelSize() : gfx::Size{};
            sc.photos[i] = photoPart(node, cellPhotoFrame(node, f, ps), {0, 0, f.width(), f.height()}, sc.k, 2, false,
                                     nullptr, /*solidEdges=*/true);
        }
    };
    {
        // Three at a time: each keeps only its part, at most the photo's own pixels.
        std::vector<std::thread> lanes;
        // Counting starts at 1 because the calling thread is a lane too: 2 cells start one extra
        // thread, 9 cells start two.
        for (std::size_t l = 1; l < std::min<std::size_t>(n, 3); ++l) lanes.emplace_back(lane);
        lane();
        for (auto& t : lanes) t.join();
    }
    for (std::size_t i = 0; i < n; ++i) {
        const PhotoPart& part = sc.photos[i];
        const LabNode* node = state.nodeArray[i].get();
        // A photo counts as missing if its part says so, or if its asset gave no picture and the
        // part is not marked hidden.
        if (node && !node->emptyNode() && (part.missing || (node->asset() && !part.picture && !part.hidden)))
            ++state.missingPhotoCount;
    }
    return true;
}

// The grid's layer tree, (W / k) x (H / k) points: the canvas, then each cell clipped to its frame,
// its photo's part in it or the empty fill. A fresh tree each call.
std::shared_ptr<ui::Layer> gridTree(const WidgetCollageExportState& state, const GridScene& sc) {
    auto root = ui::Layer::make();
    // The tree is laid out in points, the unit of the cell frames, and k brings it to pixels.
    root->setFrame({0, 0, sc.W / sc.k, sc.H / sc.k});
    root->setContentsScale(sc.k);
    root->setMasksToBounds(true);
    if (state.allowCanvasBg) {
        if (state.bgGradientImg) root->setContents(state.bgGradientImg);
    } else if (!state.settings->canvasColorArray.empty()) {
        root->setBackgroundColor(state.settings->canvasColorArray.front());
    }
    for (std::size_t i = 0; i < sc.photos.size(); ++i) {
        if (!state.nodeArray[i]) continue;
        auto slot = ui::Layer::make();
        slot->setContentsScale(sc.k);
        slot->setFrame(state.frameArray[i]);
        // Needed because the photo's frame can reach beyond the cell and would otherwise cover its
        // neighbours.
        slot->setMasksToBounds(true);
        if (sc.photos[i].picture) {
            auto picture = ui::Layer::make();
            picture->setContentsScale(sc.k);
            picture->setFrame(sc.photos[i].frame);
            picture->setContents(sc.photos[i].picture);
            slot->addSublayer(picture);
        } else if (sc.emptyFill.alpha() > 0) {
            // Reached both by an empty slot and by a photo that gave no picture.
            slot->setBackgroundColor(sc.emptyFill);
        }
        root->addSublayer(slot);
    }
    return root;
}

}  // namespace

gfx::ImagePtr WidgetCollageView::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr base = exportState();
    auto state = std::dynamic_pointer_cast<WidgetCollageExportState>(base);
    if (!state) return LabSlotTemplate::labScreenshotWithMinWidth(minWidth);
    if (!(state->layout == 2 || state->layout == 3)) {
        GridScene grid;
        // A grid in which no cell enlarges its photo takes this way too, so it is not an error.
        if (!makeGridScene(*state, &grid)) return LabSlotTemplate::labScreenshotWithMinWidth(minWidth);
        return renderLayerTree([&] { return gridTree(*state, grid); }, int(grid.W), int(grid.H), grid.k, grid.opaque);
    }
    // The slanted pair: a layer tree of exactly the prepared size.
    SlantedScene sc;
    if (!makeSlantedScene(*state, &sc)) return nullptr;
    return renderLayerTree([&] { return slantedTree(*state, sc); }, int(sc.W), int(sc.H), sc.k, !sc.clear);
}

std::vector<std::uint8_t> WidgetCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<WidgetCollageExportState>(exportState());
    if (!state) return LabSlotTemplate::labJPEGWithMinWidth(minWidth, quality, error);
    if (!(state->layout == 2 || state->layout == 3)) {
        // Cells that enlarge their photos in bands of a layer tree; the others streamed as rows.
        GridScene grid;
        if (!makeGridScene(*state, &grid)) return LabSlotTemplate::labJPEGWithMinWidth(minWidth, quality, error);
        return layerTreeJPEG([&] { return gridTree(*state, grid); }, int(grid.W), int(grid.H), grid.k, grid.opaque, 0,
                             quality, error);
    }
    // The slanted pair in strips.
    SlantedScene sc;
    if (!makeSlantedScene(*state, &sc)) {
        // `error` may be null, so callers that pass none learn of the failure from the empty
        // result.
        if (error) *error = "the export has no pixels";
        return {};
    }
    return layerTreeJPEG([&] { return slantedTree(*state, sc); }, int(sc.W), int(sc.H), sc.k, !sc.clear, 0, quality, error);
}

// Registers the type twice: with the lab registry, whose factory takes the thumbnail flag from its
// caller, and with the set-up registry, whose factory makes the full collage. Both lambdas hold
// their own copy of `make`, so it outlives this call.
void registerWidgetCollage(LabType labType, const char* instanceKey, bool large,
                           std::function<std::shared_ptr<WidgetCollageView>(bool thumb)> make) {
    LabRegistry::shared().registerLab(labType, [make](LabType, bool thumb) { return std::static_pointer_cast<LabBaseView>(make(thumb)); });
    LabSetup setup;
    // The record covers a range of types; equal ends limit it to this one.
    setup.firstType = setup.lastType = labType;
    setup.instanceKey = instanceKey;
    setup.create = [make, large](LabSetupContext& context) {
        // The strip starts on the layout the collage is made with.
        context.extraIndex = large ? 1 : 2;
        return std::static_pointer_cast<LabBaseView>(make(false));
    };
    setup.size = [large](LabBaseView& view, LabSetupContext&) {
        const LabWidgetSizes sizes = labWidgetSizes();
        // The small collage takes the large widget's frame, with the small widget's corner.
        view.layer()->setCornerRadius(size_rules::widgetCornerRadius(large ? sizes.smallHeight : sizes.mediumHeight));
        return large ? size_rules::widgetSize(sizes.largeWidth, sizes.largeHeight).size()
                     : size_rules::widgetSize(sizes.mediumWidth, sizes.mediumHeight).size();
    };
    setup.hooks.panel.applyVariant = [](LabBaseView& view, long i) {
        // A view of another class is left as it is.
        auto* collage = dynamic_cast<WidgetCollageView*>(&view);
        if (!collage) return false;
        collage->layout = collage->layoutForStripIndex(i);
        // Slots and nodes have to exist for the new layout before setupViews can place them.
        collage->reloadData();
        collage->setupViews();
        const bool load = collage->allowLoadImage;
        // Loading is switched on for this one reload, and the previous setting is put back right
        // after it.
        collage->allowLoadImage = true;
        collage->reloadDataAtIndex(-1);
        collage->allowLoadImage = load;
        return false;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
