#include "templates/collage-b/five_line_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"

namespace vl {

namespace {

// The middle slot and the ends darker, the middle's neighbours lighter.
gfx::Color lineTint(std::size_t index) {
    if (index == 1 || index == 2) return gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
    return gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1);
}

// The share of slot `index` in the middle slot's length.
double shareOf(std::size_t index) {
    if (index == 0) return 1;
    return index <= 2 ? FiveLineView::neighbourShare() : FiveLineView::endShare();
}

// The column's ratios: 1 ÷ the share, computed in single precision as the constants are.
double inverseShareOf(std::size_t index) {
    if (index == 0) return 1;
    return double(1.0f / (index <= 2 ? 0.36f : 0.34f));
}

}  // namespace

void FiveLineView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    // Along the line the padding is twice the one across it.
    const std::int64_t along = thumb() ? 10 : 30, across = thumb() ? 20 : 60;
    s.paddingLeft = vertical_ ? across : along;
    s.paddingTop = vertical_ ? along : across;
    s.paddingRight = s.paddingBottom = 0;
    s.itemSpacing = thumb() ? 0 : 2;
    s.canvasRatio = vertical_ ? 0.75 : double(4.0f / 3.0f);
    s.allowCanvasRatio = s.autoCanvasRatio = false;
    s.allowPaper = false;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = true;
    setWhiteCanvas();
    for (std::size_t i = 0; i < kSlotCount; ++i)
        addSlot(long(i), slotRatioFor(i, 1), long(i) + 1, lineTint(i));
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

double FiveLineView::slotRatioFor(std::size_t index, double itemRatio) const {
    return vertical_ ? itemRatio * inverseShareOf(index) : itemRatio * shareOf(index);
}

double FiveLineView::slotRatioForItemRatio(long index, double ratio) const {
    return index >= 0 && std::size_t(index) < kSlotCount ? slotRatioFor(std::size_t(index), ratio) : 0;
}

void FiveLineView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double s = double(st.itemSpacing), R = size_rules::usableRatio(st.itemRatio);
    const double length = vertical_ ? H : W;
    const double padding = double(vertical_ ? st.paddingTop : st.paddingLeft);
    const double a = (length - 2 * padding - 4 * s) * fiveTwelfths();
    const double across = vertical_ ? R * a : a / R;
    const double mid = length / 2, n = neighbourShare() * a;
    // Centres along the line, slot order.
    double sizes[kSlotCount], centres[kSlotCount];
    for (std::size_t i = 0; i < kSlotCount; ++i) sizes[i] = shareOf(i) * a;
    centres[0] = mid;
    centres[1] = mid - a / 2 - sizes[1] / 2 - s;
    centres[2] = mid + a / 2 + sizes[2] / 2 + s;
    centres[3] = mid - a / 2 - n - sizes[3] / 2 - 2 * s;
    centres[4] = mid + a / 2 + n + sizes[4] / 2 + 2 * s;
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        const gfx::Rect frame = vertical_
            ? gfx::Rect{W / 2 - across / 2, centres[i] - sizes[i] / 2, across, sizes[i]}
            : gfx::Rect{centres[i] - sizes[i] / 2, H / 2 - across / 2, sizes[i], across};
        placeSlot(i, frame);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

gfx::Size FiveLineView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    const double w = viewSize.width, h = viewSize.height;
    const double ratio = w > 0 && h > 0 ? w / h : 1;
    mutableSettings().canvasRatio = ratio;
    auto frozen = state.settings->clone();
    frozen->canvasRatio = ratio;
    state.settings = frozen;
    // The requested value goes to the line's length: the row's width, the column's height.
    if (vertical_) {
        state.pixelSize = {std::trunc(ratio * minWidth), std::trunc(minWidth)};
        state.pointScale = h > 0 ? minWidth / h : 1;
    } else {
        state.pixelSize = {std::trunc(minWidth), std::trunc(minWidth / ratio)};
        state.pointScale = w > 0 ? minWidth / w : 1;
    }
    state.imageInfo.reset();
    return state.pixelSize;
}

LabSlotScreenshot::Traits FiveLineView::screenshotTraits() const {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::plain();
    t.metadata = false;            // never the photos' metadata
    t.clearsBackground = false;    // the background stays set
    // The row's slots all start on one row of the picture and the column's middle slot is most of
    // its height: strips cut at even shares too, so that the photos are read and the picture
    // encoded by several threads at once.
    t.evenStrips = 4;
    return t;
}

size_rules::Result FiveLineView::canvasSize(const size_rules::Input& in, bool vertical) {
    return vertical ? size_rules::fiveInColumn(in) : size_rules::fiveInRow(in);
}

gfx::Size FiveLineView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), vertical_).size();
}

void FiveLineView::registerTwin(LabType labType, const char* instanceKey, bool vertical,
                                std::function<std::shared_ptr<FiveLineView>(bool thumb)> make) {
    LabRegistry::shared().registerLab(labType, [make](LabType, bool thumb) { return std::static_pointer_cast<LabBaseView>(make(thumb)); });
    LabSetup setup;
    setup.firstType = setup.lastType = labType;
    setup.instanceKey = instanceKey;
    setup.create = [make](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(make(false)); };
    setup.size = [vertical](LabBaseView& view, LabSetupContext& context) {
        return canvasSize(labSizeInput(view, context), vertical).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
