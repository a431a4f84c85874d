/*
 * Turns a creation row into settings and slots, then lays the slots out on the canvas the view
 * has. initView copies the row once, choosing the thumbnail or the full-size measures. From then
 * on the paddings are read from the settings, so an edited padding shows at the next setupViews. A
 * layout pass goes from the canvas size through the fit rule to the subclass's placeSlots, and the
 * resulting rectangles, the corner and the nodes are handed to the item views by slot index.
 * initView calls the virtual creation(), so it can run only once the subclass is constructed.
 */
#include "templates/collage-b/ratio_array_lab_view.h"

#include <cmath>

#include "editor/lab_size_rules.h"
#include "platform/base/localization.h"

namespace vl {

namespace {

const gfx::Color kSlotTint = gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);

std::string labelText(RatioArrayCreation::Label label, const std::string& ratio) {
    switch (label) {
    case RatioArrayCreation::Label::None: return {};
    case RatioArrayCreation::Label::Auto: return base::localized("Auto");
    case RatioArrayCreation::Label::Ratio: return ratio;
    }
    return {};
}

}  // namespace

void RatioArrayLabView::initView() {
    LabSlotTemplate::initView();
    const RatioArrayCreation& c = creation();
    LabSettings& s = mutableSettings();
    s.allowPaper = s.allowCanvasRatio = true;
    s.autoCanvasRatio = c.autoCanvasRatio;
    s.canvasRatio = c.canvasRatio;
    s.canvasRatioString = labelText(c.canvasLabel, c.canvasRatioString);
    s.allowItemRatio = c.allowItemRatio;
    s.itemRatio = c.itemRatio;
    s.itemRatioString = labelText(c.itemLabel, c.itemRatioString);
    setWhiteCanvas();
    s.paddingTop = s.paddingBottom = thumb() ? c.thumbPaddingTop : c.paddingTop;
    s.paddingLeft = s.paddingRight = thumb() ? c.thumbPaddingLeft : c.paddingLeft;
    s.itemSpacing = thumb() ? c.thumbSpacing : c.spacing;
    s.itemCorner = thumb() ? c.thumbCorner : c.corner;
    s.maxNodeCount = c.maxNodeCount;
    ratioArray.clear();
    // Widened from single precision, so a 4:3 slot holds 1.3333333730697632; an exact comparison
    // needs the same widened value.
    for (float r : c.ratios) ratioArray.push_back(double(r));
    // Demo photos count from 1, so slot 0 asks for photo 1, and 0 is passed when the row wants
    // none.
    for (std::size_t i = 0; i < ratioArray.size(); ++i)
        addSlot(long(i), ratioArray[i], c.demoPhotos ? long(i) + 1 : 0, c.viewTint ? std::nullopt : std::optional(kSlotTint));
    if (thumb() && c.bindInThumbnail) reloadDataAtIndex(-1);
}

// An index past the end is treated as a square.
double RatioArrayLabView::arrayRatio(std::size_t i) const {
    return size_rules::usableRatio(i < ratioArray.size() ? ratioArray[i] : 1);
}

// A missing or null node takes the creation ratio, which is also usableRatio's fallback for the
// node's own value.
double RatioArrayLabView::nodeRatio(std::size_t i) const {
    const double fallback = arrayRatio(i);
    if (i >= nodeArray.size() || !nodeArray[i]) return fallback;
    return size_rules::usableRatio(nodeArray[i]->targetRatio, fallback);
}

// The subclass's height-at-width and width-at-height must describe the same layout, because the
// fit may be bound by either.
LabFit RatioArrayLabView::fitFor(gfx::Size canvas) const {
    const LabSettings& st = settings();
    return fitContent(canvas, {double(st.paddingLeft), double(st.paddingRight), double(st.paddingTop), double(st.paddingBottom)},
                      [this](double w) { return contentHeight(w); }, [this](double h) { return contentWidth(h); });
}

std::vector<gfx::Rect> RatioArrayLabView::slotRects(gfx::Size canvas) const { return placeSlots(fitFor(canvas)); }

void RatioArrayLabView::setupViews() {
    LabSlotTemplate::setupViews();
    frameArray.clear();
    const std::vector<gfx::Rect> rects = slotRects(bounds().size);
    const bool corner = creation().showsCorner;
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        // A slot the subclass gave no rectangle is still placed, with an empty one.
        placeSlot(i, i < rects.size() ? rects[i] : gfx::Rect{});
        if (!corner) itemViewArray[i]->setItemCorner(0);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

// A member without corners bypasses the slot template: the setting is kept but the photos stay
// square.
void RatioArrayLabView::setItemCorner(std::int64_t corner) {
    if (creation().showsCorner)
        LabSlotTemplate::setItemCorner(corner);
    else
        LabBaseView::setItemCorner(corner);
}

LabThumbGeometry RatioArrayLabView::thumbGeometry() const {
    LabThumbGeometry g;
    g.ratioArray = ratioArray;
    return g;
}

LabSlotScreenshot::Traits RatioArrayLabView::screenshotTraits() const {
    if (creation().plainRenderer) return LabSlotScreenshot::Traits::plain();
    // The paper members' rounded photos stream from their files like unrounded ones.
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::paper();
    t.streamsRounded = true;
    return t;
}

}  // namespace vl
