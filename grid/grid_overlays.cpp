// Texts and stickers over a Grid canvas: the stickers' gestures, the shared handles, typing and
// the Text tool's start-up. The texts' own operations are the caption component's.
#include "grid/grid_overlays.h"

#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "canvas/canvas_drag.h"
#include "canvas/sticker_node_view.h"
#include "controls/custom_blur_button.h"
#include "panels/text_setting_view.h"
#include "platform/base/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_view.h"

namespace vl {

namespace {

// Everything but Began, Ended and Failed counts as a step, so Cancelled is a step here and an end
// in isEnd as well. A cancelled pinch therefore applies its last scale and is then reported by
// overlaysChanged.
bool isStep(ui::GestureRecognizerState s) {
    return s != ui::GestureRecognizerState::Began && s != ui::GestureRecognizerState::Ended &&
           s != ui::GestureRecognizerState::Failed;
}

bool isEnd(ui::GestureRecognizerState s) {
    return s == ui::GestureRecognizerState::Ended || s == ui::GestureRecognizerState::Failed ||
           s == ui::GestureRecognizerState::Cancelled;
}

// Turns a point on the canvas into its share of the canvas, for example 97.5 of 390 into 0.25. A
// canvas without extent gives 0.5, the middle, instead of a division by zero that would put
// infinity or NaN into a node.
double fraction(double v, double extent) { return extent > 0 ? v / extent : 0.5; }

}  // namespace

void GridOverlays::initEditToolView() {
    initCaptionHandles();
    // This object owns the button and the button owns its clickBlock, so a strong pointer in the
    // block would keep both alive for good. The cast holds because the object behind captionSelf()
    // is this GridOverlays.
    std::weak_ptr<GridOverlays> weak = std::static_pointer_cast<GridOverlays>(captionSelf().lock());
    stickerDoneButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
    // Half of the 30-point side, which makes the button a circle.
    stickerDoneButton->layer()->setCornerRadius(15);
    stickerDoneButton->setClipsToBounds(true);
    stickerDoneButton->bgBlurView()->setHidden(true);
    stickerDoneButton->setBackgroundColor(gfx::Color::p3(4, 178, 106, 1));
    stickerDoneButton->setIcon(pictureNamed("choose_done"));
    stickerDoneButton->setIconSize({20, 20});
    stickerDoneButton->setHidden(true);
    stickerDoneButton->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->endEditingSticker();
    };
}

// An id without a view, such as the empty esid, gives null, and the callers test for it before
// touching the view.
std::shared_ptr<StickerNodeView> GridOverlays::stickerView(const std::string& tid) const {
    auto it = stickerViewDictionary.find(tid);
    return it == stickerViewDictionary.end() ? nullptr : it->second;
}

// Looks in stickerNodeArray rather than among the views, so the result is a node that is still in
// the list. Null entries are skipped, and an esid whose node has gone gives null.
StickerNodePtr GridOverlays::editingStickerNode() const {
    if (esid.empty()) return nullptr;
    for (const StickerNodePtr& node : stickerNodeArray)
        if (node && node->tid == esid) return node;
    return nullptr;
}

// Takes the size from the node but the place from the view: during a pan the view is ahead of the
// node's centerPoint. With widthRatio 0.3 and srcRatio 1.5 on a canvas 390 wide the view becomes
// 117 x 78. A srcRatio of 0, when no proportions are known, gives a square.
void GridOverlays::layoutStickerView(StickerNodeView& view) {
    const StickerNodePtr& node = view.node();
    const double w = node->widthRatio * captionContentSize().width;
    const double h = node->srcRatio > 0 ? w / node->srcRatio : w;
    // Read before the resize and put back after it, so that the sticker grows and shrinks about
    // its middle.
    const gfx::Point c = view.center();
    view.setBounds({0, 0, w, h});
    view.setCenter(c);
    view.setupViews();
}

// The node, its view and esid are in place before openStickerPicker runs, because stickerPicked
// finds the sticker to fill through esid. Without a canvas nothing is made and no picker opens.
void GridOverlays::stickerAction() {
    ui::View* canvas = captionContainer();
    if (!canvas) return;
    for (auto& [tid, view] : stickerViewDictionary) view->setHighlighted(false);
    editingSticker = true;
    // The tid has to be a decimal number: a clash with an existing view is resolved by reading it
    // as an integer and counting up until it is free.
    auto node = StickerNode::make();
    // Stickers made within one millisecond would share their id (the views are looked up by it).
    while (stickerViewDictionary.count(node->tid)) node->tid = std::to_string(std::stoll(node->tid) + 1);
    // The middle of the visible part is the scroll offset plus half the canvas view, and the node
    // keeps it as a share of the whole content. With offset 100, a view 400 high and content 600
    // high, y is (100 + 200) / 600 = 0.5.
    const gfx::Point offset = captionContentOffset();
    const gfx::Size content = captionContentSize();
    node->centerPoint = {fraction(offset.x + frame::width(*canvas) / 2, content.width),
                         fraction(offset.y + frame::height(*canvas) / 2, content.height)};
    esid = node->tid;
    stickerNodeArray.push_back(node);
    // addStickerView gives null only without a canvas or a node. Both exist here, so the view can
    // be used unchecked.
    auto view = addStickerView(node);
    view->setHighlighted(true);
    setupEditToolViewWithCenter(view->center());
    overlaysChanged();
    openStickerPicker();
}

// Makes and registers the view but leaves stickerNodeArray, esid and the highlight to the caller.
// The tid must not have a view yet: the dictionary entry would be replaced while the earlier view
// stayed on the canvas.
std::shared_ptr<StickerNodeView> GridOverlays::addStickerView(const StickerNodePtr& node) {
    ui::View* canvas = captionContainer();
    if (!canvas || !node) return nullptr;
    auto view = ui::make<StickerNodeView>(gfx::Rect{}, node);
    const gfx::Size content = captionContentSize();
    const double w = node->widthRatio * content.width;
    view->setBounds({0, 0, w, node->srcRatio > 0 ? w / node->srcRatio : w});
    view->setCenter({node->centerPoint.x * content.width, node->centerPoint.y * content.height});
    view->setupViews();
    canvas->addSubview(view);
    stickerViewDictionary[node->tid] = view;
    addStickerGestures(view, std::weak_ptr<GridOverlays>(std::static_pointer_cast<GridOverlays>(captionSelf().lock())));
    return view;
}

// Works as a toggle: a tap on the current sticker ends sticker editing, a tap on another one moves
// the highlight, esid and the handles to it.
void GridOverlays::stickerTapAction(StickerNodeView& view) {
    if (overlayStickerGesturesBlocked()) return;
    editingSticker = true;
    if (view.node()->tid == esid) {
        view.setHighlighted(false);
        endEditingSticker();
        return;
    }
    if (auto current = stickerView(esid)) current->setHighlighted(false);
    esid = view.node()->tid;
    view.setHighlighted(true);
    setupEditToolViewWithCenter(view.center());
}

// Also works on a sticker while sticker editing is off. The size then changes without a highlight,
// and setupEditToolViewWithCenter finds no sticker to put handles round.
void GridOverlays::stickerPinchAction(ui::PinchGestureRecognizer& pinch, StickerNodeView& view) {
    if (overlayStickerGesturesBlocked()) return;
    const StickerNodePtr& node = view.node();
    if (node->tid != esid)
        if (auto current = stickerView(esid)) current->setHighlighted(false);
    esid = node->tid;
    if (editingSticker) view.setHighlighted(true);
    if (isStep(pinch.state())) {
        node->widthRatio *= pinch.scale();
        layoutStickerView(view);
        // The scale is set back so that the next step reports only its own growth. Left running,
        // readings of 1.1 and then 1.2 would multiply to 1.32 instead of 1.2.
        pinch.setScale(1);
    }
    setupEditToolViewWithCenter(view.center());
    if (isEnd(pinch.state())) overlaysChanged();
}

// While the finger moves only the view follows. The node gets its new centerPoint at the end, so
// whatever reads the node during the pan still sees the place where the pan began.
void GridOverlays::stickerPanAction(ui::PanGestureRecognizer& pan, StickerNodeView& view) {
    if (overlayStickerGesturesBlocked()) return;
    const StickerNodePtr& node = view.node();
    const gfx::Size content = captionContentSize();
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        for (auto& [tid, other] : stickerViewDictionary)
            if (other.get() != &view) other->setHighlighted(false);
        esid = node->tid;
        if (editingSticker) view.setHighlighted(true);
        // The start in canvas points, which followPan gets at each later step.
        panCenterPoint = {node->centerPoint.x * content.width, node->centerPoint.y * content.height};
        for (auto* handle : {&deleteButton, &stickerDoneButton, &dragButton})
            if (*handle) (*handle)->setHidden(true);
        return;
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Failed: {
        // The snapped point goes to both the node and the view, so they agree again. On a canvas
        // 390 wide a centre at x 192 is 3 points from the middle line, moves to 195 and is stored
        // as 0.5.
        const gfx::Point c = snappedToMiddle(view.center(), content.width, content.height);
        node->centerPoint = {fraction(c.x, content.width), fraction(c.y, content.height)};
        view.setCenter(c);
        // With editing off the pan had made the sticker current only for its own length. Clearing
        // esid here leaves nothing selected, and the call below then has no sticker to place
        // handles round.
        if (!editingSticker) endEditingSticker();
        setupEditToolViewWithCenter(c);
        overlaysChanged();
        return;
    }
    default:
        followPan(pan, view, panCenterPoint);
        return;
    }
}

// Leaves the nodes and views in place. It changes only the selection, so overlaysChanged is not
// called.
void GridOverlays::endEditingSticker() {
    esid.clear();
    for (auto* handle : {&deleteButton, &stickerDoneButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
    for (auto& [tid, view] : stickerViewDictionary) view->setHighlighted(false);
    editingSticker = false;
}

// Fills the sticker esid points to, and does nothing when that is gone. A sticker has either an
// asset or an image, so setting one clears the other. A null image leaves the sticker as it was,
// without a report.
void GridOverlays::stickerPicked(const GridPhotoSource& photo) {
    const StickerNodePtr node = editingStickerNode();
    if (!node) return;
    if (const auto* asset = std::get_if<photos::Asset>(&photo)) {
        node->setImage(nullptr);
        node->setAsset(*asset);
    } else if (const auto* image = std::get_if<gfx::ImagePtr>(&photo); image && *image) {
        node->setAsset(std::nullopt);
        node->setImage(*image);
    } else {
        return;
    }
    if (auto view = stickerView(node->tid)) {
        // The new picture may bring another srcRatio, so the view is laid out again after loading:
        // a 200 x 100 picture makes the height half the width. The handles come last because they
        // read the new size.
        view->loadData();
        layoutStickerView(*view);
        setupEditToolViewWithCenter(view->center());
    }
    overlaysChanged();
}

// --- The handles ---------------------------------------------------------------------------------

void GridOverlays::setupEditToolViewWithCenter(gfx::Point c) {
    if (!captionContainer()) return;
    // At most one of the three is set. Text editing comes before sticker editing, and the host's
    // frame is asked for only when both are off. A mode that is on without a current element
    // returns below and leaves the handles as they are.
    const TextNodePtr text = editingText ? editingTextNode() : nullptr;
    const StickerNodePtr sticker = !editingText && editingSticker ? editingStickerNode() : nullptr;
    const std::optional<HandleBox> box = editingText || editingSticker ? std::nullopt : frameHandleBox();
    if (!text && !sticker && !box) return;
    double w, h, a;
    if (box) {
        w = box->size.width;
        h = box->size.height;
        a = box->angle * M_PI / 180.0;
    } else if (text) {
        w = text->bounds.size.width;
        h = text->bounds.size.height;
        a = double(text->transformAngle) * M_PI / 180.0;
    } else {
        w = sticker->widthRatio * captionContentSize().width;
        h = sticker->srcRatio > 0 ? w / sticker->srcRatio : w;
        a = sticker->transformAngle * M_PI / 180.0;
    }
    const bool forSticker = !editingText && editingSticker;
    // Corners are given as offsets from the centre before turning, with y growing downwards. For
    // an upright 80 x 40 box the top right is c + (40, -20); the angle, by now in radians, then
    // swings it round c.
    const gfx::Point topRight = turnedCorner(c, a, w / 2, -h / 2);
    if (hidesUnusedCornerHandle()) {
        placeHandles({HandlePlace{&deleteButton, turnedCorner(c, a, -w / 2, -h / 2), true},
                      HandlePlace{&stickerDoneButton, topRight, forSticker},
                      HandlePlace{&panButton, topRight, !forSticker},
                      HandlePlace{&dragButton, turnedCorner(c, a, w / 2, h / 2), true}});
        return;
    }
    // The other top-right handle keeps whatever it showed.
    CustomBlurButton* other = forSticker ? panButton.get() : stickerDoneButton.get();
    // The unused handle is moved along even while hidden, and its visibility is read first so that
    // it can be passed through unchanged.
    const bool otherShown = other && !other->isHidden();
    placeHandles({HandlePlace{&deleteButton, turnedCorner(c, a, -w / 2, -h / 2), true},
                  HandlePlace{forSticker ? &panButton : &stickerDoneButton, topRight, otherShown},
                  HandlePlace{forSticker ? &stickerDoneButton : &panButton, topRight, true},
                  HandlePlace{&dragButton, turnedCorner(c, a, w / 2, h / 2), true}});
}

// May run before initEditToolView has made the done button, hence the check.
void GridOverlays::hideEditTool() {
    CaptionCanvas::hideEditTool();
    if (stickerDoneButton) stickerDoneButton->setHidden(true);
}

void GridOverlays::deleteAction() {
    if (editingText) {
        CaptionCanvas::deleteAction();
        return;
    }
    if (!editingSticker) return;
    // This copy of the pointer keeps the node alive after it leaves the list, as its tid is still
    // needed to find the view.
    if (StickerNodePtr sticker = editingStickerNode()) {
        std::erase(stickerNodeArray, sticker);
        if (auto it = stickerViewDictionary.find(sticker->tid); it != stickerViewDictionary.end()) {
            it->second->removeFromSuperview();
            stickerViewDictionary.erase(it);
        }
    }
    // editingSticker stays on: after a deletion another sticker can be tapped or added without
    // entering the mode again.
    esid.clear();
    for (auto* handle : {&deleteButton, &stickerDoneButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
    overlaysChanged();
}

void GridOverlays::panMoveAction(ui::PanGestureRecognizer& pan) {
    CaptionCanvas::panMoveAction(pan);
    if (editingText && isEnd(pan.state())) overlaysChanged();
}

// The drag handle is shared, so the mode decides whom it turns, text first. With neither mode on
// the gesture is dropped and nothing is reported.
void GridOverlays::dragMoveAction(ui::PanGestureRecognizer& pan) {
    if (editingText)
        CaptionCanvas::dragMoveAction(pan);
    else if (editingSticker)
        dragSticker(pan);
    else
        return;
    if (isEnd(pan.state())) overlaysChanged();
}

// Turns and scales in small steps, each measured from the handle's last place to its new one. The
// distances from the centre give the factor, the directions give the angle. With the centre at (0,
// 0), going from (30, 0) to (0, 60) doubles the width and adds 90 degrees.
void GridOverlays::dragSticker(ui::PanGestureRecognizer& pan) {
    ui::View* canvas = captionContainer();
    const StickerNodePtr node = editingStickerNode();
    auto view = node ? stickerView(node->tid) : nullptr;
    if (!canvas || !view || !dragButton) return;
    const gfx::Point c = view->center();
    if (pan.state() == ui::GestureRecognizerState::Began) {
        dragAngle = node->transformAngle;
        dragCenter = dragButton->center();
    } else if (isStep(pan.state())) {
        const gfx::Point t = pan.translationInView(canvas);
        const gfx::Point p{dragButton->center().x + t.x, dragButton->center().y + t.y};
        dragButton->setCenter(p);
        // The handle itself has taken up the translation, so the next step must start from zero or
        // the movement would count twice.
        pan.setTranslation({0, 0}, canvas);
        const gfx::Point m = dragCenter;
        const double from = std::hypot(m.x - c.x, m.y - c.y), to = std::hypot(p.x - c.x, p.y - c.y);
        // A handle resting on the centre has no distance to scale by: the size stays.
        if (from > 0) node->widthRatio *= to / from;
        const float step = std::atan2(float(p.y - c.y), float(p.x - c.x)) - std::atan2(float(m.y - c.y), float(m.x - c.x));
        // Going past 180 degrees makes the difference jump by a full turn, for example -358
        // instead of 2. That is the same orientation, so no correction is needed.
        dragAngle += double(step) * 180.0 / M_PI;
        node->transformAngle = dragAngle;
    }
    layoutStickerView(*view);
    setupEditToolViewWithCenter(view->center());
    // Read after the handle has been put back on the sticker's corner, so that the next step
    // measures from where the handle now is.
    dragCenter = dragButton->center();
}

// --- Texts ---------------------------------------------------------------------------------------

void GridOverlays::textTapAction(TextNodeView& view) {
    if (overlayTextGesturesBlocked()) return;
    CaptionCanvas::textTapAction(view);
}

void GridOverlays::textPanAction(ui::PanGestureRecognizer& pan, TextNodeView& view) {
    if (overlayTextGesturesBlocked()) return;
    CaptionCanvas::textPanAction(pan, view);
    const ui::GestureRecognizerState s = pan.state();
    if (s == ui::GestureRecognizerState::Ended || s == ui::GestureRecognizerState::Failed) overlaysChanged();
}

void GridOverlays::textViewDidChangeNotify(const base::Notification& n) {
    if (!n.object) return;
    for (auto& [tid, view] : textViewDictionary) {
        // The sender is known only by its address, which is compared and not dereferenced. A text
        // view from elsewhere matches none of ours and keeps its text and undo history.
        if (static_cast<const void*>(view->textView.get()) != n.object) continue;
        ui::TextView* changed = view->textView.get();
        if (view == editingTextView && !changed->markedTextRange()) {
            // The update may lay the text out again, so the cursor is saved and restored around
            // it. Otherwise typing in the middle of a text could lose its place.
            const gfx::CharacterRange selection = changed->selectedTextRange();
            updateEditingTextView();
            changed->setSelectedTextRange(selection);
        }
        if (auto* undo = changed->undoManager()) undo->removeAllActions();
        return;
    }
}

// Relies on text editing being on already. With two or more texts none is chosen, and the user has
// to tap one.
void GridOverlays::textToolDidOpen() {
    if (!editingText) return;
    if (textNodeArray.empty()) {
        addTextAction(addTextButton.get());
        if (editingTextView && !addTextButton) editingTextView->becomeFirstResponder();
        return;
    }
    if (textNodeArray.size() != 1) return;
    const TextNodePtr& node = textNodeArray.front();
    auto it = textViewDictionary.find(node->tid);
    if (it == textViewDictionary.end()) return;
    etid = node->tid;
    it->second->setEditing(true);
    it->second->setHighlighted(true);
    if (textSettingView) textSettingView->setTextNode(node);
    editingTextView = it->second;
    // Comes after etid and editingTextView are set, because placing the handles asks for the text
    // being edited.
    setupEditToolViewWithCenter(it->second->center());
}

void GridOverlays::openTextPanel(bool fillAndTurn) {
    allowMultiText = true;
    textActionWithAllowAlignment(true, true, true, true, true, fillAndTurn, fillAndTurn);
}

std::optional<CaptionCanvas::CaptionPanel> GridOverlays::captionPanelIn(const GridBottomPanel& panel, double headerHeight) {
    if (!panel.headerView || !panel.bodyView || !panel.closeButton) return std::nullopt;
    return CaptionPanel{panel.headerView, panel.bodyView, frame::x(*panel.closeButton), headerHeight};
}

// The panel and the add button are dropped, while the done button is only taken off the screen and
// hidden. Each is checked first, so a second call does nothing.
void GridOverlays::releaseTextPanel() {
    if (textSettingView) textSettingView->removeFromSuperview();
    textSettingView.reset();
    if (addTextButton) addTextButton->removeFromSuperview();
    addTextButton.reset();
    if (textDoneButton) {
        textDoneButton->removeFromSuperview();
        textDoneButton->setHidden(true);
    }
}

// Nodes that already have a view are skipped, so this can be called again after adding to the
// lists. It selects nothing and reports no change.
void GridOverlays::loadOverlayViews() {
    for (const StickerNodePtr& node : stickerNodeArray)
        if (node && !stickerViewDictionary.count(node->tid)) addStickerView(node);
    for (const TextNodePtr& node : textNodeArray) {
        if (!node || textViewDictionary.count(node->tid)) continue;
        node->setupBounds();
        auto view = addTextNodeView(node);
        view->setHighlighted(false);
        view->setEditing(false);
    }
}

void GridOverlays::reloadOverlayViews() {
    for (auto& [tid, view] : textViewDictionary) view->setupViews();
    const gfx::Size content = captionContentSize();
    for (auto& [tid, view] : stickerViewDictionary) {
        const StickerNode& node = *view->node();
        // The centre has to be set before layoutStickerView, which keeps whatever centre the view
        // has.
        view->setCenter({node.centerPoint.x * content.width, node.centerPoint.y * content.height});
        layoutStickerView(*view);
    }
    // The handles go last, as they are placed from the new centres and sizes.
    if (editingText && editingTextView)
        setupEditToolViewWithCenter(editingTextView->center());
    else if (editingSticker)
        if (auto view = stickerView(esid)) setupEditToolViewWithCenter(view->center());
}

}  // namespace vl
