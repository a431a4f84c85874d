// Stickers on the canvas: photos from the library laid over the template, selected by a tap, scaled
// by a pinch or the drag handle, turned by the drag handle, moved with snapping to the canvas's
// centre lines, and deleted. They share the captions' edit tool; a caption being edited has it
// first. Stickers live in memory for the editor's life and are drawn into the export under the
// captions.
#include "editor/laboratory_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/view_frame.h"
#include "canvas/canvas_drag.h"
#include "canvas/sticker_node_view.h"
#include "controls/custom_blur_button.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"

namespace vl {

namespace {

// Adds stickers to the canvas and keeps each StickerNode and its view in step while it is
// selected, scaled, turned, moved or deleted. Nodes hold sizes and positions as fractions of the
// canvas, and the views are laid out from them and found by tid in stickerViewDictionary. The
// gesture handlers work on the sticker whose id is in esid, change its node first, and then place
// the shared edit tool at the view's centre. stickerAction adds a sticker before its photo is
// chosen, and dropStickerWithoutPicture takes it out again if it got none.
double clampWidthRatio(double r) {
    // std::clamp would let a NaN through into the layout. Infinite values also end at the minimum,
    // not at the maximum.
    if (!std::isfinite(r)) return LaboratoryViewController::kStickerMinWidthRatio;
    return std::clamp(r, LaboratoryViewController::kStickerMinWidthRatio, LaboratoryViewController::kStickerMaxWidthRatio);
}

// A cancelled gesture is applied like a change, so its last movement is kept and not rolled back.
bool isChange(ui::GestureRecognizerState s) {
    return s == ui::GestureRecognizerState::Changed || s == ui::GestureRecognizerState::Cancelled;
}

}  // namespace

// esid may name a sticker that is no longer in the array, so callers have to handle null even when
// it is set.
StickerNodePtr LaboratoryViewController::editingStickerNode() const {
    if (esid.empty()) return nullptr;
    for (const StickerNodePtr& node : stickerNodeArray)
        if (node && node->tid == esid) return node;
    return nullptr;
}

// The height follows from the width: ratio 0.5 on a canvas 300 wide gives 150, and a srcRatio of
// 1.5 gives a height of 100. Without a ratio the sticker is square. The centre is put back after
// the bounds change, so it grows about its middle.
void LaboratoryViewController::layoutStickerView(StickerNodeView& view) {
    if (!baseView_) return;
    const StickerNodePtr& node = view.node();
    const double w = node->widthRatio * frame::width(*baseView_);
    const double h = node->srcRatio > 0 ? w / node->srcRatio : w;
    const gfx::Point c = view.center();
    view.setBounds({0, 0, w, h});
    view.setCenter(c);
    view.setupViews();
}

void LaboratoryViewController::stickerAction() {
    if (!baseView_) return;
    for (auto& [tid, view] : stickerViewDictionary)
        if (view) view->setHighlighted(false);
    editingSticker = true;
    auto node = StickerNode::make();
    // Stickers made within one millisecond would share their id (the views are looked up by it).
    while (stickerViewDictionary.count(node->tid)) node->tid = std::to_string(std::stoll(node->tid) + 1);
    const gfx::Point offset = baseView_->contentOffset();
    const gfx::Size content = baseView_->viewSize;
    const double cw = content.width > 0 ? content.width : 1, ch = content.height > 0 ? content.height : 1;
    // The middle of the visible part, as a fraction of the whole content: with offset y 200, a
    // view 400 high and content 800 high, y is 400 / 800 = 0.5. An empty content size is replaced
    // by 1 above to avoid dividing by zero.
    node->centerPoint = {(offset.x + frame::width(*baseView_) / 2) / cw, (offset.y + frame::height(*baseView_) / 2) / ch};
    esid = node->tid;
    stickerNodeArray.push_back(node);
    auto view = addStickerView(node);
    view->setHighlighted(true);
    setupEditToolViewWithCenter(view->center());
    // borderNode holds its own copy of the list, so it is assigned again after each addition or
    // removal.
    if (borderNode) borderNode->stickerNodeArray = stickerNodeArray;
    isSticker = true;
    photoAction();
}

std::shared_ptr<StickerNodeView> LaboratoryViewController::addStickerView(const StickerNodePtr& node) {
    if (!baseView_ || !node) return nullptr;
    // The clamped ratio is written back to the node, so data and view agree from the start.
    node->widthRatio = clampWidthRatio(node->widthRatio);
    auto view = ui::make<StickerNodeView>(gfx::Rect{}, node);
    const double w = node->widthRatio * frame::width(*baseView_);
    view->setBounds({0, 0, w, node->srcRatio > 0 ? w / node->srcRatio : w});
    const gfx::Size content = baseView_->viewSize;
    // The position is a fraction of viewSize, the full content, while the width is a fraction of
    // the canvas's frame; the two must not be mixed up.
    view->setCenter({node->centerPoint.x * content.width, node->centerPoint.y * content.height});
    view->setupViews();
    baseView_->addSubview(view);
    stickerViewDictionary[node->tid] = view;
    addStickerGestures(view, weakSelf<LaboratoryViewController>());
    return view;
}

void LaboratoryViewController::stickerTapAction(StickerNodeView& view) {
    if (devicePickerView) return;
    if (!editingSticker) editingSticker = true;
    // A tap on the selected sticker deselects it and ends editing.
    if (view.node()->tid == esid) {
        view.setHighlighted(false);
        endEditingSticker();
        return;
    }
    // esid may be empty or belong to a removed sticker; the look-up then finds nothing and there
    // is no highlight to clear.
    if (auto it = stickerViewDictionary.find(esid); it != stickerViewDictionary.end() && it->second)
        it->second->setHighlighted(false);
    esid = view.node()->tid;
    view.setHighlighted(true);
    setupEditToolViewWithCenter(view.center());
}

void LaboratoryViewController::stickerPinchAction(ui::PinchGestureRecognizer& pinch, StickerNodeView& view) {
    if (devicePickerView) return;
    const StickerNodePtr& node = view.node();
    if (node->tid != esid) {
        if (auto it = stickerViewDictionary.find(esid); it != stickerViewDictionary.end() && it->second)
            it->second->setHighlighted(false);
    }
    esid = node->tid;
    if (editingSticker) view.setHighlighted(true);
    if (isChange(pinch.state())) {
        // The size follows the fingers within the bounds; the view keeps the node's size exactly.
        node->widthRatio = clampWidthRatio(node->widthRatio * pinch.scale());
        layoutStickerView(view);
        // The scale is applied step by step. Without this reset, a pinch reported as 1.1 and then
        // 1.21 would multiply to 1.331 instead of 1.21.
        pinch.setScale(1);
    }
    setupEditToolViewWithCenter(view.center());
}

void LaboratoryViewController::stickerPanAction(ui::PanGestureRecognizer& pan, StickerNodeView& view) {
    if (devicePickerView || !baseView_) return;
    const StickerNodePtr& node = view.node();
    const gfx::Size content = baseView_->viewSize;
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        for (auto& [tid, other] : stickerViewDictionary)
            if (other && other.get() != &view) other->setHighlighted(false);
        esid = node->tid;
        if (editingSticker) view.setHighlighted(true);
        // The starting centre in content points, taken from the node; followPan measures the
        // movement from it.
        panCenterPoint = {node->centerPoint.x * content.width, node->centerPoint.y * content.height};
        for (auto* handle : {&deleteButton, &stickerDoneButton, &dragButton})
            if (*handle) (*handle)->setHidden(true);
        return;
    case ui::GestureRecognizerState::Changed:
    case ui::GestureRecognizerState::Cancelled:
        followPan(pan, view, panCenterPoint);
        return;
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Failed: {
        // Snapping to the middle lines is applied to the final position, and node and view both
        // take that result, so a later layout does not shift the sticker.
        const gfx::Point c = snappedToMiddle(view.center(), frame::width(*baseView_), frame::height(*baseView_));
        node->centerPoint = {content.width > 0 ? c.x / content.width : 0.5, content.height > 0 ? c.y / content.height : 0.5};
        view.setCenter(c);
        // A sticker dragged outside editing was selected for the move only, so the selection is
        // dropped again.
        if (!editingSticker) endEditingSticker();
        setupEditToolViewWithCenter(view.center());
        return;
    }
    default: return;
    }
}

void LaboratoryViewController::dragStickerHandle(ui::PanGestureRecognizer& pan) {
    if (!baseView_ || !dragButton) return;
    const StickerNodePtr node = editingStickerNode();
    if (!node) return;
    auto it = stickerViewDictionary.find(node->tid);
    if (it == stickerViewDictionary.end() || !it->second) return;
    StickerNodeView& view = *it->second;
    const gfx::Point c = view.center();
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        // Turning continues from the sticker's present angle, in degrees, so a second drag adds to
        // the first.
        dragAngle = node->transformAngle;
        dragCenter = dragButton->center();
        break;
    case ui::GestureRecognizerState::Changed:
    case ui::GestureRecognizerState::Cancelled: {
        const gfx::Point t = pan.translationInView(baseView_.get());
        const gfx::Point h{dragButton->center().x + t.x, dragButton->center().y + t.y};
        dragButton->setCenter(h);
        // Translation is counted from the last event, because the handle's centre has already
        // taken this step.
        pan.setTranslation({0, 0}, baseView_.get());
        const gfx::Point m = dragCenter;
        // Size follows the handle's distance from the sticker's centre: from 100 to 120, a
        // widthRatio of 0.3 becomes 0.36 before clamping.
        const double from = std::hypot(m.x - c.x, m.y - c.y), to = std::hypot(h.x - c.x, h.y - c.y);
        // A handle resting on the centre has no direction and no distance: the size stays.
        if (from > 0) node->widthRatio = clampWidthRatio(node->widthRatio * (to / from));
        // The turn since the last event. Where atan2 wraps, a step from 179 to -179 degrees gives
        // -358 and not 2, which is the same direction; dragAngle may therefore leave the range of
        // one full turn.
        const float step = std::atan2(float(h.y - c.y), float(h.x - c.x)) - std::atan2(float(m.y - c.y), float(m.x - c.x));
        dragAngle += double(step) * 180.0 / M_PI;
        node->transformAngle = dragAngle;
        break;
    }
    default: break;
    }
    layoutStickerView(view);
    setupEditToolViewWithCenter(view.center());
    // Read again after the edit tool was placed, since that may move the handle; the next step
    // must start from where it really is.
    dragCenter = dragButton->center();
}

// Clears the selection as a whole: the id, the handles, the highlights and the editing flag, so no
// handle remains for a sticker no longer selected.
void LaboratoryViewController::endEditingSticker() {
    esid.clear();
    for (auto* handle : {&deleteButton, &stickerDoneButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
    for (auto& [tid, view] : stickerViewDictionary)
        if (view) view->setHighlighted(false);
    editingSticker = false;
}

void LaboratoryViewController::dropStickerWithoutPicture() {
    // A sticker without a picture would stay an invisible square that takes taps.
    StickerNodePtr node = editingStickerNode();
    if (!node || node->image() || node->asset()) return;
    // The local node pointer keeps the sticker alive after it leaves the array; its tid is still
    // needed to find the view.
    std::erase(stickerNodeArray, node);
    if (auto it = stickerViewDictionary.find(node->tid); it != stickerViewDictionary.end()) {
        if (it->second) it->second->removeFromSuperview();
        stickerViewDictionary.erase(it);
    }
    if (borderNode) borderNode->stickerNodeArray = stickerNodeArray;
    // Comes last because it clears esid, by which the node was found above.
    endEditingSticker();
}

}  // namespace vl
