/*
 * Lays out, sizes and exports five photos whose sizes step down from the centre. One rule runs
 * through the layout and the canvas size: measured in centre photos, the line is 1 + 2 * 0.75 + 2
 * * 0.5 = 3.5 long, plus four gaps and the padding. setupViews solves it for the photo in a given
 * canvas and canvasSize for the canvas around the photos, so a change to the scales must reach
 * both. The export starts from the frames already laid out.
 */
#include "templates/collage-a/croissant_lab_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "templates/collage-a/lab_template_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
const gfx::Color kDarkTint = gfx::Color::displayP3(0.765, 0.804, 0.812, 1);
const gfx::Color kLightTint = gfx::Color::displayP3(0.886, 0.910, 0.918, 1);
// The order the export draws the slots in: the ends, the mid-size photos, the centre on top.
constexpr std::size_t kDrawOrder[5] = {3, 4, 1, 2, 0};
}  // namespace

void CroissantLabView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<CroissantSettings>();
    s.paddingLeft = thumb() ? 10 : 30;
    s.paddingTop = thumb() ? 20 : 30;
    s.itemSpacing = 0;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    // No usable ratio yet: under "Auto" canvasSize works from the photos, and prepareWithMinWidth
    // writes the real ratio into the export's settings.
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = true;
    s.maxNodeCount = 5;
    setWhiteCanvas();
    for (long i = 0; i < 5; ++i) addSlot(i, 1, i + 1, i == 1 || i == 2 ? kDarkTint : kLightTint);
    // Slots were added in index order, which would leave the small ends on top. Raising 1, 2 and
    // then 0 gives the stacking of kDrawOrder.
    for (std::size_t i : {1, 2, 0}) bringSubviewToFront(itemViewArray[i]);
}

bool CroissantLabView::vertical() const { return settings().as<CroissantSettings>()->vertical; }
void CroissantLabView::setVertical(bool vertical) {
    editSettings<CroissantSettings>([vertical](CroissantSettings& s) { s.vertical = vertical; });
}

LabSlotScreenshot::Traits CroissantLabView::screenshotTraits() const {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::plain();
    t.metadata = false;   // the export carries no source metadata
    t.rounding = LabSlotScreenshot::Rounding::ByWidthFromOne;
    return t;
}

void CroissantLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), sp = double(st.itemSpacing);
    const double r = st.itemRatio > 0 ? st.itemRatio : 1;
    const bool column = vertical();
    double w0, h0;
    if (!column) {
        // The row first takes the full height inside the padding, and is sized from the width only
        // if it would overrun the canvas. On 390 x 390 with padding 30, no spacing and ratio 1, h0
        // starts at 330; 3.5 * 330 + 60 = 1215 is too wide, so both sides become 330 / 3.5 = 94.3.
        h0 = H - 2 * pt;
        w0 = r * h0;
        if (3.5 * w0 + 4 * sp + 2 * pl > W) {
            w0 = (W - 4 * sp - 2 * pl) / 3.5;
            h0 = w0 / r;
        }
    } else {
        w0 = W - 2 * pl;
        h0 = w0 / r;
        if (3.5 * h0 + 4 * sp + 2 * pt > H) {
            h0 = (H - 4 * sp - 2 * pt) / 3.5;
            w0 = r * h0;
        }
    }
    const double cx = W / 2, cy = H / 2;
    // Along the row (or column): the centre's offset of each slot, and its scale.
    const double len = column ? h0 : w0;
    // Each offset adds up the half sizes between two centres: 0.5 + 0.375 to a mid-size photo, 0.5
    // + 0.75 + 0.25 = 1.5 to an end. With len 100 and no spacing that is 87.5 and 150, and the
    // ends reach 175, half of 350.
    const double offsets[5] = {0, -(len / 2 + 0.375 * len + sp), len / 2 + 0.375 * len + sp, -(1.5 * len + 2 * sp),
                               1.5 * len + 2 * sp};
    const double scales[5] = {1, 0.75, 0.75, 0.5, 0.5};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < 5; ++i) {
        const double w = w0 * scales[i], h = h0 * scales[i];
        const double x = column ? cx : cx + offsets[i], y = column ? cy + offsets[i] : cy;
        placeSlot(i, gfx::Rect(x - w / 2, y - h / 2, w, h));
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

long CroissantLabView::maxItemCorner() const {
    if (frameArray.empty()) return 0;
    return long(std::trunc(std::min(frameArray[0].width(), frameArray[0].height()) * 0.5));
}

long CroissantLabView::maxItemSpacing() const {
    if (frameArray.empty()) return 0;
    return long(std::trunc(std::min(frameArray[0].width(), frameArray[0].height())));
}

size_rules::Result CroissantLabView::canvasSize(double m, double M) const {
    const LabSettings& st = settings();
    size_rules::Input in = labSizeInput(*this, m, M, m);
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in);
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), sp = double(st.itemSpacing);
    const double r = size_rules::usableRatio(st.itemRatio);
    size_rules::Result out;
    if (!vertical()) {
        out.width = m;
        // Full width first: m 390, padding 30, no spacing and ratio 1 give 60 + 330 / 3.5 = 154.3.
        // Past M the height is pinned and the width shrinks instead: with ratio 0.2 and M 300 the
        // height would be 531.4, so the canvas becomes 228 x 300.
        out.height = 2 * pt + (m - 2 * pl - 4 * sp) / 3.5 / r;
        if (out.height > M) {
            out.height = M;
            out.width = 4 * sp + 3.5 * r * (M - 2 * pt) + 2 * pl;
        }
    } else {
        out.height = M;
        out.width = 2 * pl + r * (M - 2 * pt - 4 * sp) / 3.5;
        if (out.width > m) {
            out.width = m;
            out.height = 4 * sp + 3.5 * (m - 2 * pl) / r + 2 * pt;
        }
    }
    return out;
}

gfx::Size CroissantLabView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    const double ratio = viewSize.width > 0 && viewSize.height > 0 ? viewSize.width / viewSize.height : 1;
    // Cloned so that the export's ratio stays out of the settings object the state held until now.
    auto frozen = state.settings->clone();
    frozen->canvasRatio = ratio;
    state.settings = frozen;
    // A 400 x 160 view has ratio 2.5, so a minWidth of 1080 gives 1080 x 432 pixels and a
    // pointScale of 2.7.
    state.pixelSize = {std::trunc(minWidth), std::trunc(minWidth / ratio)};
    state.pointScale = viewSize.width > 0 ? minWidth / viewSize.width : 1;
    // Drawn in kDrawOrder: overlapping edges show the larger photo on top.
    std::vector<LabNodePtr> nodes;
    std::vector<gfx::Rect> frames;
    // Node and frame are taken by the same index and stay paired; a slot lacking either is
    // skipped. Afterwards a position in these arrays is a drawing position, no longer a slot
    // number.
    for (std::size_t i : kDrawOrder)
        if (i < state.nodeArray.size() && i < state.frameArray.size()) {
            nodes.push_back(state.nodeArray[i]);
            frames.push_back(state.frameArray[i]);
        }
    state.nodeArray = std::move(nodes);
    state.frameArray = std::move(frames);
    return state.pixelSize;
}

void CroissantLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<CroissantLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "croissantView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<CroissantLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* croissant = dynamic_cast<CroissantLabView*>(&view);
        return croissant ? croissant->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : view.frame().size;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
    // Layout turns the row (picture 0) into a column and back.
    setLayoutHooks<CroissantLabView>(kLabType, [](CroissantLabView& view) {
        view.setVertical(!view.vertical());
        // Read after the flip, so it names the layout now in force.
        return view.vertical() ? 1L : 0L;
    });
}

}  // namespace vl
