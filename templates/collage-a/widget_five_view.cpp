/*
 * Lays five photo slots edge to edge on a 2.1 to 1 canvas, one at full height and four at half
 * height in two columns. initView builds the slots and fills the settings; setupViews reads the
 * style and the width fractions back from those settings and gives each slot the cell of its own
 * index. The cells come from the bounds, so the frame has to be set before setupViews. reloadData
 * relies on that layout in turn, because it crops each photo to the frame its view has.
 */
#include "templates/collage-a/widget_five_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"
#include "templates/collage-a/fence_collage.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

namespace {
const gfx::Color kWhite = gfx::Color::displayP3(1, 1, 1, 1);
const gfx::Color kLight = gfx::Color::displayP3(0.886, 0.910, 0.918, 1);
const gfx::Color kDark = gfx::Color::displayP3(0.765, 0.804, 0.812, 1);
// The widened float is about 2.0999999, just under 2.1, which shows wherever a product is
// truncated.
constexpr double kCanvasRatio = double(2.1f);
}  // namespace

void WidgetFiveView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.maxNodeCount = 5;
    s.canvasRatio = kCanvasRatio;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    setWhiteCanvas();
    // Fences of an earlier run are detached first; clearing the list alone would leave them among
    // the subviews.
    for (const auto& fence : fenceViewArray) fence->removeFromSuperview();
    fenceViewArray.clear();
    for (long i = 0; i < 5; ++i) {
        addSlot(i, itemRatio(), i + 1, std::nullopt);
        auto fence = ui::make<ui::View>(gfx::Rect{});
        addSubview(fence);
        fenceViewArray.push_back(fence);
        // Present as in the other fence collages; a fence of no size never takes a touch.
        FenceCollage::addPanGesture(fence, [](ui::View&, ui::GestureRecognizer&) {});
    }
    for (const auto& fence : fenceViewArray) bringSubviewToFront(fence);
    if (thumb()) reloadDataAtIndex(-1);
}

LabSlotScreenshot::Traits WidgetFiveView::screenshotTraits() const {
    LabSlotScreenshot::Traits t = FenceCollage::traits();
    t.rounding = LabSlotScreenshot::Rounding::None;
    return t;
}

std::int64_t WidgetFiveView::style() const { return settings().as<WidgetFiveSettings>()->style; }
// Stored unchecked: setupViews stops on a value outside 0 to 2, and the Layout hook refuses one.
void WidgetFiveView::setStyle(std::int64_t style) {
    editSettings<WidgetFiveSettings>([style](WidgetFiveSettings& s) { s.style = style; });
}

void WidgetFiveView::setupViews() {
    LabSlotTemplate::setupViews();
    const auto& st = *settings().as<WidgetFiveSettings>();
    if (st.style < 0 || st.style > 2) return;
    const double W = bounds().width(), H = bounds().height();
    // On a 420 x 200 canvas the default fractions give widths of 210, 105 and 105, and each small
    // slot is 100 high.
    const double A = W * double(float(st.fence0)), B1 = W * double(float(st.fence1)), B2 = W * double(float(st.fence2));
    const double Hh = H * 0.5;
    struct Cell { gfx::Rect frame; gfx::Color tint; };
    std::vector<Cell> cells;
    // Where the small columns touch, in styles 0 and 2, the second swaps light and dark; in style
    // 1 the large slot parts them and both start light. A last column is placed back from the
    // right edge, so it ends there whatever the fractions add up to.
    switch (st.style) {
    case 0:
        cells = {{{0, 0, A, H}, kWhite}, {{A, 0, B1, Hh}, kLight}, {{A, Hh, B1, Hh}, kDark}, {{W - B2, 0, B2, Hh}, kDark}, {{W - B2, Hh, B2, Hh}, kLight}};
        break;
    case 1:
        cells = {{{0, 0, B1, Hh}, kLight}, {{0, Hh, B1, Hh}, kDark}, {{B1, 0, A, H}, kWhite}, {{W - B2, 0, B2, Hh}, kLight}, {{W - B2, Hh, B2, Hh}, kDark}};
        break;
    default:
        cells = {{{0, 0, B1, Hh}, kLight}, {{0, Hh, B1, Hh}, kDark}, {{B1, 0, B2, Hh}, kDark}, {{B1, Hh, B2, Hh}, kLight}, {{W - A, 0, A, H}, kWhite}};
        break;
    }
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < cells.size(); ++i) {
        itemViewArray[i]->setItemTintColor(cells[i].tint);
        placeSlot(i, cells[i].frame);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

void WidgetFiveView::reloadData() {
    LabSlotTemplate::reloadData();
    if (thumb() || !allowLoadImage) return;
    for (std::size_t i = 0; i < itemViewArray.size() && i < nodeArray.size(); ++i) {
        const gfx::Rect f = itemViewArray[i]->frame();
        // A view that has not been laid out has no height to divide by. A 105 x 100 slot asks for
        // a ratio of 1.05.
        if (f.width() > 0 && f.height() > 0) nodeArray[i]->reloadWithTargetRatio(f.width() / f.height());
    }
}

gfx::Size WidgetFiveView::canvasSizeForWidth(double width, double maxHeight) const {
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : kCanvasRatio;
    double W = width, H = width / ratio;
    // A width of 420 gives a height of about 200; with maxHeight 100 the result is about 210 x
    // 100.
    if (H > maxHeight) {
        H = maxHeight;
        W = H * ratio;
    }
    return {W, H};
}

gfx::Size WidgetFiveView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    const double c = settings().canvasRatio > 0 ? settings().canvasRatio : kCanvasRatio;
    // Truncated, not rounded: a minWidth of 1000 gives 2099 x 1000.
    const gfx::Size size = c > 1 ? gfx::Size{std::trunc(c * minWidth), std::trunc(minWidth)}
                                 : gfx::Size{std::trunc(minWidth), std::trunc(minWidth / c)};
    preparingState().pixelSize = size;
    return size;
}

void WidgetFiveView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<WidgetFiveView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<WidgetFiveView>(kLabType, "widgetFiveView");
    // The Layout strip: style i, the canvas rebuilt around it.
    setLayoutHooks<WidgetFiveView>(kLabType, {}, [](WidgetFiveView& view, long i) {
        if (i < 0 || i > 2) return false;
        view.setStyle(i);
        return true;
    });
}

}  // namespace vl
