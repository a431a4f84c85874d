/*
 * Keeps a template's photo slots in step: each slot's view, node and frame sit at the same index
 * of three parallel lists. Slots are built once, framed again on every layout pass, and then
 * filled from their nodes. Selection, corner, ratio and touch changes go to the base class first
 * and are then passed on to the slots. For export, the frames and pixel size are copied into a
 * separate state, and rendering works from that state alone, so preparing must come before either
 * export call.
 */
#include "canvas/lab_slot_template.h"

#include <algorithm>

#include "platform/ui/make.h"
#include "canvas/lab_demo_images.h"

namespace vl {

gfx::Color LabSlotTemplate::slotTintColor() { return gfx::Color::displayP3(0.886, 0.910, 0.918, 1); }

void LabSlotTemplate::initView() {
    LabBaseView::initView();
    removeSlots();
}

// Detaches the views before dropping them, since clearing the list alone would leave them in the
// view tree. nodeArray is not touched here.
void LabSlotTemplate::removeSlots() {
    for (const auto& view : itemViewArray) view->removeFromSuperview();
    itemViewArray.clear();
    frameArray.clear();
}

void LabSlotTemplate::setWhiteCanvas() {
    mutableSettings().canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(settings().canvasColorArray.front());
}

LabItemViewPtr LabSlotTemplate::addSlot(long idOffset, double targetRatio, long demoNumber,
                                        const std::optional<gfx::Color>& tint) {
    LabItemViewPtr view = addSlotView(tint);
    auto node = LabNode::make();
    node->nid += idOffset;
    if (thumb() && demoNumber > 0)
        node->setupWithPhoto(labDemoImage(demoNumber), targetRatio);
    else
        node->reloadWithTargetRatio(targetRatio);
    // View and node each grow their list by one, which keeps the indices paired. A bare
    // addSlotView() before this call would leave the node one place below its view.
    nodeArray.push_back(node);
    return view;
}

LabItemViewPtr LabSlotTemplate::addSlotView(const std::optional<gfx::Color>& tint) {
    auto view = ui::make<LabItemView>(gfx::Rect{});
    addSubview(view);
    itemViewArray.push_back(view);
    if (tint) view->setItemTintColor(*tint);
    // The slot view is held by this template, so a strong capture here would form an ownership
    // cycle.
    view->tapBlock = [weak = weakSelf<LabSlotTemplate>()](LabItemView* itemView) {
        if (auto self = weak.lock()) self->slotTapped(itemView);
    };
    return view;
}

void LabSlotTemplate::placeSlot(std::size_t index, const gfx::Rect& frame) {
    if (index >= itemViewArray.size()) return;
    const auto& view = itemViewArray[index];
    view->setFrame(frame);
    // The frame is appended, not stored at `index`, so slots must be placed in order 0, 1, 2 into
    // an emptied list.
    frameArray.push_back(frame);
    view->setThumb(thumb());
    view->setAllowTap(!thumb());
    // Comes after setFrame because the view clamps the corner to its size.
    view->setItemCorner(itemCorner());
}

void LabSlotTemplate::slotTapped(LabItemView* itemView) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(),
                           [itemView](const LabItemViewPtr& v) { return v.get() == itemView; });
    if (it == itemViewArray.end()) return;
    const long index = static_cast<long>(it - itemViewArray.begin());
    if (index == editingIndex())
        endEditingView();
    else
        setEditingIndex(index);
    // Runs for both selecting and deselecting, after the editing state has changed.
    if (selectBlock) selectBlock(itemView->node());
}

void LabSlotTemplate::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (index < 0) {
        // Goes through the virtual method, so an override runs for each slot too: with three
        // slots, -1 leads to calls for 0, 1 and 2.
        for (std::size_t i = 0; i < itemViewArray.size(); ++i) reloadDataAtIndex(static_cast<long>(i));
        return;
    }
    if (std::size_t(index) >= itemViewArray.size()) return;
    const LabNodePtr node = std::size_t(index) < nodeArray.size() ? nodeArray[std::size_t(index)] : nullptr;
    itemViewArray[std::size_t(index)]->configWithNode(node, allowLoadImage);
}

void LabSlotTemplate::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        const bool on = long(i) == index;
        itemViewArray[i]->selected = on;
        itemViewArray[i]->showHighlightedStatus(on);
        itemViewArray[i]->setAlpha(on || index < 0 ? 1.0 : 0.3);
    }
}

void LabSlotTemplate::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& view : itemViewArray) {
        view->setUserInteractionEnabled(enable);
        view->setMultipleTouchEnabled(enable);
    }
}

void LabSlotTemplate::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    for (const auto& view : itemViewArray) view->setItemCorner(corner);
}

void LabSlotTemplate::setItemRatio(double ratio) {
    LabBaseView::setItemRatio(ratio);
    for (std::size_t i = 0; i < nodeArray.size(); ++i) {
        // Runs after the base's own crop, so a positive slot ratio has the last word.
        const double slotRatio = slotRatioForItemRatio(long(i), ratio);
        if (slotRatio > 0) nodeArray[i]->reloadWithTargetRatio(slotRatio);
    }
}

gfx::Size LabSlotTemplate::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    LabExportState& state = preparingState();
    state.frameArray = frameArray;
    state.pixelSize = size;
    return size;
}

gfx::ImagePtr LabSlotTemplate::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr state = exportState();
    if (!state) return nullptr;
    // screenshotTraits() runs on the calling thread, so an override must not depend on main-thread
    // view state.
    return LabSlotScreenshot::render(*state, minWidth, screenshotTraits());
}

std::vector<std::uint8_t> LabSlotTemplate::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    LabExportStatePtr state = exportState();
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    return LabSlotScreenshot::renderJPEG(*state, minWidth, screenshotTraits(), quality, error);
}

}  // namespace vl
