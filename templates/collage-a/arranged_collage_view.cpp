/*
 * Lays eleven slots out like bricks and keeps the canvas ratio in step with the cell ratio.
 * initView stores the starting settings and adds the slots; setupViews turns the settings into
 * frames, with centerArranged picking which rows are offset. The canvas and export sizes are
 * worked out apart from those frames. registerLabs ties the class to its type and installs the
 * layout hook that flips the rows.
 */
#include "templates/collage-a/arranged_collage_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

// The base runs first, so nothing it sets can overwrite the values below. itemRatio has to be set
// before the loop, which hands it to each slot, and the node limit is read once all slots are in.
void ArrangedCollageView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<ArrangedSettings>();
    s.itemSpacing = thumb() ? 4 : 8;
    s.itemCorner = thumb() ? 6 : 12;
    s.centerArranged = true;
    s.canvasRatio = 1;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = true;
    setWhiteCanvas();
    for (std::size_t n = 1; n <= kSlotCount; ++n) addSlot(long(n - 1), s.itemRatio, long(n), std::nullopt);
    s.maxNodeCount = std::int64_t(nodeArray.size());
    if (thumb()) reloadDataAtIndex(-1);
}

bool ArrangedCollageView::centerArranged() const { return settings().as<ArrangedSettings>()->centerArranged; }
void ArrangedCollageView::setCenterArranged(bool centerArranged) {
    editSettings<ArrangedSettings>([centerArranged](ArrangedSettings& s) { s.centerArranged = centerArranged; });
}

void ArrangedCollageView::setItemRatio(double ratio) {
    LabSlotTemplate::setItemRatio(ratio);
    editSettings<ArrangedSettings>([ratio](ArrangedSettings& s) { s.canvasRatio = ratio; });
    // Every slot keeps its photo, cropped anew to the ratio.
    for (const LabNodePtr& node : nodeArray) {
        // An asset wins over an image when a node has both; a node with neither is left as it is.
        if (!node) continue;
        if (node->asset())
            node->setupWithPhoto(*node->asset(), ratio);
        else if (node->image())
            node->setupWithPhoto(node->image(), ratio);
    }
}

void ArrangedCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), s = double(st.itemSpacing), q = size_rules::usableRatio(st.itemRatio);
    // Three cells and four gaps fill the width: W 390 and s 8 give c 119.33. xo starts an offset
    // row half a step left of s, at 8 - 63.67 = -55.67, so its first and last cells are cut by the
    // same amount.
    const double c = (W - 4 * s) / 3, h = c / q;
    const double xo = (W - 2 * c - s) / 2 - s - c;
    const bool centred = centerArranged();
    double x = centred ? xo : s, y = s;
    // The rows hold 4, 3 and 4 cells when centred and 3, 4 and 4 when not, so the third row begins
    // at slot 7 either way. Uncentred, slot 10 lands at x = s + 3(c + s) = W.
    const std::size_t secondRow = centred ? 4 : 3;
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        if (i == secondRow) {
            x = centred ? s : xo;
            y += h + s;
        } else if (i == 7) {
            x = centred ? xo : s;
            y += h + s;
        }
        placeSlot(i, {x, y, c, h});
        x += c + s;
    }
}

gfx::Size ArrangedCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return size_rules::arrangedGrid(labSizeInput(*this, width, maxHeight, width)).size();
}

gfx::Size ArrangedCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    const gfx::Size size = heightSideExportSize(viewSize, minWidth);
    state.pixelSize = size;
    // The scale goes by height, because minWidth becomes the export's height: 1200 over a view 400
    // high gives 3. A view without height gets 1.
    state.pointScale = viewSize.height > 0 ? minWidth / viewSize.height : 1;
    return size;
}

LabSlotScreenshot::Traits ArrangedCollageView::screenshotTraits() const {
    // The paper renderer's photos, with the shot metadata rule and the background released.
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::paper();
    t.metadata = true;
    t.clearsBackground = true;
    return t;
}

void ArrangedCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ArrangedCollageView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<ArrangedCollageView>(kLabType, "arrangedView");
    // Layout flips which rows are offset; picture 0 is the outer rows offset.
    setLayoutHooks<ArrangedCollageView>(kLabType, [](ArrangedCollageView& view) {
        // Flips first, then reports the new state: starting from the centred layout, the first
        // call returns 1 and the next 0.
        view.setCenterArranged(!view.centerArranged());
        return view.centerArranged() ? 0L : 1L;
    });
}

}  // namespace vl
