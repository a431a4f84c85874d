// Captions on a canvas: adding one (from the text panel or by drawing its box), selecting,
// dragging with snapping to the canvas's centre lines, typing, the edit tool's handles (delete,
// move, turn and scale), and deleting.
#include "canvas/caption_canvas.h"

#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "canvas/canvas_drag.h"
#include "controls/custom_blur_button.h"
#include "panels/text_setting_view.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"

namespace vl {

namespace {

// Content fraction of `v` over `extent`, or `fallback` for an empty extent.
double fraction(double v, double extent, double fallback) { return extent > 0 ? v / extent : fallback; }

}  // namespace

// Rotates (x, y) about the origin by `a` radians and then shifts it by `c`, so positive angles
// turn the +x axis towards +y. With a = π/2, the offset (10, 0) lands at (c.x, c.y + 10).
gfx::Point CaptionCanvas::turnedCorner(gfx::Point c, double a, double x, double y) {
    return gfx::Point{c.x + x * std::cos(a) - y * std::sin(a), c.y + x * std::sin(a) + y * std::cos(a)};
}

// The old selection loses its highlight only when another caption takes over, so refocusing the
// same one does not touch it. `view` is a plain reference, so the owning pointer comes from
// textViewDictionary; a view not registered there leaves editingTextView null.
void CaptionCanvas::beginEditingAction(TextNodeView& view) {
    if (view.node()->tid != etid) {
        if (auto selected = editingTextView) selected->setHighlighted(false);
    }
    etid = view.node()->tid;
    view.setHighlighted(true);
    auto it = textViewDictionary.find(etid);
    editingTextView = it == textViewDictionary.end() ? nullptr : it->second;
}

gfx::Size CaptionCanvas::captionSnapSize() {
    ui::View* container = captionContainer();
    return container ? gfx::Size{frame::width(*container), frame::height(*container)} : gfx::Size{};
}

// Looks the selection up by tid on each call, so it holds no pointer that could outlive a
// deletion. It returns null when no node carries etid, and the callers have to allow for that.
TextNodePtr CaptionCanvas::editingTextNode() const {
    for (const TextNodePtr& node : textNodeArray)
        if (node->tid == etid) return node;
    return nullptr;
}

// `sender` decides how far the add goes. With the panel's button, the keyboard opens and the
// button stays disabled while the caption is built. canvasTouchBegan passes null, so nothing
// starts typing, and it then overwrites the centre and bounds set here.
void CaptionCanvas::addTextAction(ui::Control* sender) {
    ui::View* container = captionContainer();
    if (!container) return;
    if (sender) sender->setEnabled(false);
    if (editingTextView) editingTextView->setHighlighted(false);
    auto node = std::make_shared<TextNode>();
    // Captions made within one millisecond would share their id (the views are looked up by it).
    while (textViewDictionary.count(node->tid)) node->tid = std::to_string(std::stoll(node->tid) + 1);
    const gfx::Point offset = captionContentOffset();
    const gfx::Size content = captionContentSize();
    // An empty content extent counts as 1 so that the divisions below stay finite.
    const double cw = content.width > 0 ? content.width : 1, ch = content.height > 0 ? content.height : 1;
    // The scroll offset plus half the container is the middle of what is visible, stored as a
    // fraction of the content. A 300-wide container scrolled by 100 over 600 of content gives (100
    // + 150) / 600, about 0.417.
    node->ratioCenter = {(offset.x + frame::width(*container) / 2) / cw, (offset.y + frame::height(*container) / 2) / ch};
    node->setupBounds();
    textNodeArray.push_back(node);
    // etid has to be set before setupEditToolViewWithCenter, which finds the node to measure
    // through it.
    etid = node->tid;
    editingTextView = addTextNodeView(node);
    if (textSettingView) textSettingView->setTextNode(node);
    if (sender) editingTextView->becomeFirstResponder();
    setupEditToolViewWithCenter(editingTextView->center());
    if (sender) sender->setEnabled(true);
    captionsChanged();
}

// Builds and registers the view for a node but does not select it: etid and editingTextView are
// left to the caller. The view comes back highlighted and in its editing state.
std::shared_ptr<TextNodeView> CaptionCanvas::addTextNodeView(const TextNodePtr& node) {
    auto view = ui::make<TextNodeView>(gfx::Rect{}, node);
    view->setEditing(true);
    view->setHighlighted(true);
    view->delegate = captionSelf();
    if (ui::View* container = captionContainer()) container->addSubview(view);
    textViewDictionary[node->tid] = view;
    view->updateWithNode(node);
    // The recognizers belong to the view and their blocks to the recognizers, so a strong pointer
    // to the view in a block would form a cycle and keep a deleted caption alive. Both pointers
    // are therefore weak and locked on each call.
    std::weak_ptr<CaptionCanvas> weak = captionSelf();
    std::weak_ptr<TextNodeView> weakView = view;
    view->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, weakView](ui::GestureRecognizer&) {
        auto self = weak.lock();
        auto v = weakView.lock();
        if (self && v) self->textTapAction(*v);
    }));
    view->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak, weakView](ui::GestureRecognizer& g) {
        auto self = weak.lock();
        auto v = weakView.lock();
        if (self && v) self->textPanAction(static_cast<ui::PanGestureRecognizer&>(g), *v);
    }));
    return view;
}

// Opens the text tool if needed, then either ends typing, when the caption was already selected,
// or moves the selection to it. After endEditingText etid is empty, so the first tap on a caption
// selects it.
void CaptionCanvas::textTapAction(TextNodeView& view) {
    if (!editingText) {
        openCaptionTool();
        editingText = true;
    }
    // A second tap on the selected caption drops its highlight and the keyboard but keeps etid and
    // editingTextView, so the panel and the handles still act on it.
    if (view.node()->tid == etid) {
        view.setHighlighted(false);
        if (editingTextView) editingTextView->resignFirstResponder();
        return;
    }
    if (editingTextView) editingTextView->setHighlighted(false);
    etid = view.node()->tid;
    view.setEditing(true);
    view.setHighlighted(true);
    if (textSettingView) textSettingView->setTextNode(view.node());
    editingTextView = textViewDictionary[etid];
    // Needs editingText and the new etid, both set above; otherwise it would return early or
    // measure the previously selected caption.
    setupEditToolViewWithCenter(view.center());
    view.becomeFirstResponder();
}

// Drags a caption whether or not the text tool is open. The position is written back as a fraction
// of the content at the end of the gesture, after snapping.
void CaptionCanvas::textPanAction(ui::PanGestureRecognizer& pan, TextNodeView& view) {
    ui::View* container = captionContainer();
    if (!container) return;
    const TextNodePtr& node = view.node();
    const gfx::Size content = captionContentSize();
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        for (auto& [tid, other] : textViewDictionary)
            if (other.get() != &view) other->setHighlighted(false);
        etid = node->tid;
        view.setHighlighted(true);
        view.setEditing(true);
        editingTextView = textViewDictionary[etid];
        // The start point in content points, rebuilt from the stored fractions: 0.25 of a 400-wide
        // content is x = 100. followPan gets it on each change.
        panCenterPoint = {node->ratioCenter.x * content.width, node->ratioCenter.y * content.height};
        hideEditTool();
        break;
    case ui::GestureRecognizerState::Changed:
    case ui::GestureRecognizerState::Cancelled:
        followPan(pan, view, panCenterPoint);
        break;
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Failed: {
        const gfx::Size snap = captionSnapSize();
        // The same snapped point goes to the node, the view and the handles below, so the stored
        // and the drawn positions agree.
        const gfx::Point c = snappedToMiddle(view.center(), snap.width, snap.height);
        node->ratioCenter = {fraction(c.x, content.width, 0.5), fraction(c.y, content.height, 0.5)};
        view.setCenter(c);
        if (textSettingView) textSettingView->setTextNode(node);
        // A drag made with the tool closed selects its caption just for the gesture. This drops
        // the selection again, and the handle call below then does nothing because editingText is
        // false.
        if (!editingText) endEditingText();
        setupEditToolViewWithCenter(c);
        break;
    }
    default: break;
    }
}

// Copies the view's text into the node, then re-measures and redraws in that order, as the handles
// are placed from the node's bounds.
void CaptionCanvas::updateEditingTextView() {
    if (!editingTextView) return;
    std::string text = editingTextView->textView->text();
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) {
        // Removes every pair of returns, not just the last: "a\n\nb\n\n" becomes "ab". An odd run
        // keeps one, so "a\n\n\n" becomes "a\n".
        for (std::size_t at; (at = text.find("\n\n")) != std::string::npos;) text.erase(at, 2);
        // The view gets the shortened text before it gives up the keyboard, so it does not go on
        // showing the returns that ended typing.
        editingTextView->textView->setText(text);
        editingTextView->resignFirstResponder();
    }
    const TextNodePtr& node = editingTextView->node();
    // canvasTouchBegan sets tempFrame for a box drawn by hand; typing clears it before setupBounds
    // runs for the new text.
    node->tempFrame = false;
    node->wording = text;
    node->setupBounds();
    editingTextView->updateWithNode(node);
    setupEditToolViewWithCenter(editingTextView->center());
}

// Accepts null, in which case no caption goes but the selection, the handles and the
// captionsChanged notice are handled all the same. The callers here pass a pointer of their own
// rather than an element of textNodeArray, so `node` stays valid after the erase and can still key
// the dictionary. editingText is left alone: the text tool stays open.
void CaptionCanvas::deleteTextNode(const TextNodePtr& node) {
    if (node) {
        std::erase(textNodeArray, node);
        if (auto it = textViewDictionary.find(node->tid); it != textViewDictionary.end()) {
            if (it->second) it->second->removeFromSuperview();
            if (it->second == editingTextView) editingTextView.reset();
            textViewDictionary.erase(it);
        }
    }
    etid.clear();
    for (auto* handle : {&deleteButton, &dragButton, &panButton})
        if (*handle) (*handle)->setHidden(true);
    captionsChanged();
}

// Closes the text tool and keeps the captions. The keyboard is given up before editingTextView is
// reset, because the view is reached through that pointer. With editingText false, the next tap on
// a caption asks the host to open the tool again.
void CaptionCanvas::endEditingText() {
    etid.clear();
    if (editingTextView) editingTextView->resignFirstResponder();
    for (auto& [tid, view] : textViewDictionary) {
        view->setHighlighted(false);
        view->setEditing(false);
    }
    for (auto* handle : {&deleteButton, &panButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
    editingTextView.reset();
    editingText = false;
}

// Drawing a new caption's box while the text tool is open (the canvas reports the touches).
void CaptionCanvas::canvasTouchBegan(gfx::Point p) {
    // Decides between a touch on something already there and the start of a new box. touchNewText
    // carries that decision to canvasTouchMoved and canvasTouchEnded, which do nothing while it is
    // false.
    ui::View* container = captionContainer();
    if (!editingText || !container) return;
    bool hit = false;
    // A handle counts only while it is shown and sits in this container, since its frame is
    // compared with a container point.
    for (auto* handle : {&dragButton, &panButton})
        if (*handle && !(*handle)->isHidden() && (*handle)->superview() == container && (*handle)->frame().contains(p))
            hit = true;
    for (auto& [tid, view] : textViewDictionary) {
        const gfx::Rect f = view->frame();
        // Captions get a margin of 5 points on each side: a frame at (100, 100) of 60 × 20 also
        // takes a touch at (97, 98).
        if (gfx::Rect{f.origin.x - 5, f.origin.y - 5, f.size.width + 10, f.size.height + 10}.contains(p)) hit = true;
    }
    if (hit) {
        if (editingTextView) editingTextView->resignFirstResponder();
        touchNewText = false;
        return;
    }
    if (editingTextView) {
        editingTextView->setEditing(false);
        editingTextView->setHighlighted(false);
    }
    addTextAction(nullptr);
    ui::Keyboard::shared().endEditing();
    // addTextAction has just pointed etid at the new node, so this finds that one.
    TextNodePtr node = editingTextNode();
    if (!node) return;
    const gfx::Size content = captionContentSize();
    // A small starting box centred on the touch, replaced by the first move.
    node->bounds = {0, 0, 5, 5};
    node->ratioCenter = {fraction(p.x, content.width, 0.5), fraction(p.y, content.height, 0.5)};
    node->tempFrame = true;
    if (editingTextView) {
        editingTextView->updateWithNode(node);
        setupEditToolViewWithCenter(editingTextView->center());
    }
    touchNewText = true;
    // Has to follow setupEditToolViewWithCenter, which shows the handles.
    for (auto* handle : {&deleteButton, &panButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
}

// Treats the touch's origin and its current point as opposite corners, so the box can be drawn in
// any direction. From (200, 150) to (100, 40) gives 100 × 110 centred at (150, 95).
void CaptionCanvas::canvasTouchMoved(gfx::Point p) {
    if (!touchNewText || !captionContainer()) return;
    TextNodePtr node = editingTextNode();
    if (!node) return;
    const gfx::Point b = captionTouchOrigin();
    const gfx::Size content = captionContentSize();
    node->bounds = {0, 0, std::abs(p.x - b.x), std::abs(p.y - b.y)};
    node->ratioCenter = {fraction((p.x + b.x) / 2, content.width, 0.5), fraction((p.y + b.y) / 2, content.height, 0.5)};
    if (editingTextView) {
        editingTextView->updateWithNode(node);
        setupEditToolViewWithCenter(editingTextView->center());
    }
}

void CaptionCanvas::canvasTouchEnded(gfx::Point p) {
    if (!touchNewText) return;
    // Takes in the final point first, so the size test below sees the finished box even when no
    // move was reported.
    canvasTouchMoved(p);
    TextNodePtr node = editingTextNode();
    // Both sides must exceed 15 points: a 10 × 100 stroke is dropped, and so is a side of exactly
    // 15.
    if (node && (node->bounds.size.width <= 15 || node->bounds.size.height <= 15)) {
        deleteTextNode(node);
    } else if (editingTextView) {
        for (auto* handle : {&deleteButton, &panButton, &dragButton})
            if (*handle) (*handle)->setHidden(false);
        editingTextView->becomeFirstResponder();
    }
    touchNewText = false;
}

// --- The text panel --------------------------------------------------------------------------------

bool CaptionCanvas::textActionWithAllowAlignment(bool alignment, bool fontSize, bool mask, bool shadow, bool stroke,
                                                 bool fill, bool rotate) {
    // A set textSettingView stands for an open panel, so the panel can open again only once that
    // pointer has been reset. The host is not asked at all in that case.
    if (textSettingView) return false;
    const std::optional<CaptionPanel> panel = openCaptionPanel(150);
    if (!panel || !panel->header || !panel->body) return false;
    std::weak_ptr<CaptionCanvas> weak = captionSelf();
    const double closeX = panel->closeX;
    // The header is filled from the close button leftwards. With closeX 340 and 50-point buttons,
    // the add button is centred at 315 and its left edge, 290, becomes the done button's right
    // edge, which centres that one at 265. Without allowMultiText the done button takes 315.
    double doneRight = closeX;
    if (allowMultiText) {
        addTextButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        addTextButton->setImage(pictureNamed("add"));
        addTextButton->setTintColor(gfx::Color::p3(4, 178, 106, 1));
        addTextButton->setCenter({closeX - frame::width(*addTextButton) / 2, panel->headerHeight / 2});
        addTextButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->addTextAction(&sender);
        }, ui::ControlEvents::TouchUpInside);
        panel->header->addSubview(addTextButton);
        captionAddButtonShown();
        doneRight = frame::x(*addTextButton);
    }
    textDoneButtonWithAction([weak](ui::Control* sender) {
        if (auto self = weak.lock()) self->textDoneAction(sender);
    });
    textDoneButton->setCenter({doneRight - frame::width(*textDoneButton) / 2, panel->headerHeight / 2});
    panel->header->addSubview(textDoneButton);

    textSettingView = ui::make<TextSettingView>(gfx::Rect{0, 0, frame::width(*panel->body), 150}, alignment, fontSize,
                                                mask, shadow, stroke, fill, rotate);
    textSettingView->setUserInteractionEnabled(true);
    textSettingView->setClipsToBounds(true);
    panel->body->addSubview(textSettingView);
    // The canvas owns the panel view and the view owns this block, so a strong capture would keep
    // both alive. Panel changes are ignored while the text tool is closed.
    textSettingView->updateBlock = [weak](const TextNodePtr& node) {
        auto self = weak.lock();
        if (self && self->editingText) self->refreshEditingText(node);
    };
    return true;
}

// Bounds are computed before the view is looked up, so a node without a view is still re-measured.
// The handles take their size and angle from the node etid names but their centre from this view,
// which fits as long as `node` is the selected caption.
void CaptionCanvas::refreshEditingText(const TextNodePtr& node) {
    if (!node) return;
    node->setupBounds();
    auto it = textViewDictionary.find(node->tid);
    if (it == textViewDictionary.end() || !it->second) return;
    it->second->updateWithNode(node);
    setupEditToolViewWithCenter(it->second->center());
}

ui::Button& CaptionCanvas::textDoneButtonWithAction(std::function<void(ui::Control*)> action) {
    if (!textDoneButton) {
        textDoneButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        textDoneButton->setImage(pictureNamed("textdone"));
        textDoneButton->setHidden(true);
    }
    // The button is kept between panels, so earlier actions are removed first; otherwise one tap
    // would run all of them.
    textDoneButton->removeTargets(ui::ControlEvents::TouchUpInside);
    textDoneButton->addTarget([action = std::move(action)](ui::Control& sender, const ui::Event*) {
        if (action) action(&sender);
    }, ui::ControlEvents::TouchUpInside);
    return *textDoneButton;
}

// Gives up the keyboard but leaves the selection and editingText as they are.
void CaptionCanvas::textDoneAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (editingTextView) editingTextView->resignFirstResponder();
    if (sender) sender->setEnabled(true);
}

// --- The edit tool ---------------------------------------------------------------------------------

void CaptionCanvas::initCaptionHandles() {
    std::weak_ptr<CaptionCanvas> weak = captionSelf();
    // Shared look of the three handles: 30 × 30 with a corner radius of 15, which makes a circle.
    // An empty icon size leaves the button's own.
    auto handle = [](const char* picture, gfx::Size iconSize, gfx::Color colour) {
        auto button = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
        button->layer()->setCornerRadius(15);
        button->setClipsToBounds(true);
        button->bgBlurView()->setHidden(true);
        button->setBackgroundColor(colour);
        button->setIcon(pictureNamed(picture));
        if (iconSize.width > 0) button->setIconSize(iconSize);
        button->setHidden(true);
        return button;
    };
    const gfx::Color green = gfx::Color::p3(4, 178, 106, 1);
    deleteButton = handle("close-2", {}, gfx::Color::sRGB(1, 0, 0, 1));
    deleteButton->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->deleteAction();
    };
    panButton = handle("pan", {18, 18}, green);
    // This handle works through its pan recognizer instead of clickBlock, so the inner button is
    // switched off; the same goes for dragButton.
    panButton->customButton()->setEnabled(false);
    panButton->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panMoveAction(static_cast<ui::PanGestureRecognizer&>(g));
    }));
    dragButton = handle("drag", {20, 20}, green);
    dragButton->customButton()->setEnabled(false);
    dragButton->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->dragMoveAction(static_cast<ui::PanGestureRecognizer&>(g));
    }));
}

void CaptionCanvas::hideEditTool() {
    for (auto* handle : {&deleteButton, &panButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
}

// Works in two passes: the first adds, moves and shows, the second raises. The last handle listed
// ends up on top, which matters when a small box makes them overlap. Handles not made yet are
// skipped, and one that sits in another container is moved over.
void CaptionCanvas::placeHandles(std::initializer_list<HandlePlace> places) {
    ui::View* container = captionContainer();
    if (!container) return;
    for (const HandlePlace& place : places) {
        CustomBlurButton* handle = place.handle->get();
        if (!handle) continue;
        if (handle->superview() != container) container->addSubview(*place.handle);
        handle->setCenter(place.at);
        handle->setHidden(!place.shown);
    }
    for (const HandlePlace& place : places)
        if (*place.handle) container->bringSubviewToFront(*place.handle);
}

// Does nothing without a container, an open text tool and a selected node. For a 100 × 40 caption
// at (150, 100) with no turn, delete goes to (100, 80), move to (200, 80) and drag to (200, 120);
// turned by 90 degrees, delete goes to (170, 50).
void CaptionCanvas::setupEditToolViewWithCenter(gfx::Point c) {
    if (!captionContainer() || !editingText) return;
    const TextNodePtr node = editingTextNode();
    if (!node) return;
    const double w = node->bounds.size.width, h = node->bounds.size.height;
    const double a = double(node->transformAngle) * M_PI / 180.0;
    placeHandles({HandlePlace{&deleteButton, turnedCorner(c, a, -w / 2, -h / 2), true},
                  HandlePlace{&panButton, turnedCorner(c, a, w / 2, -h / 2), true},
                  HandlePlace{&dragButton, turnedCorner(c, a, w / 2, h / 2), true}});
}

void CaptionCanvas::deleteAction() {
    if (editingText) deleteTextNode(editingTextNode());
}

// Moves the selected caption by its handle, without the snapping that textPanAction applies. The
// position is stored and the handles re-placed in every gesture state, not just on changes.
void CaptionCanvas::panMoveAction(ui::PanGestureRecognizer& pan) {
    if (!editingText || !captionContainer() || !editingTextView) return;
    const TextNodePtr node = editingTextView->node();
    if (pan.state() == ui::GestureRecognizerState::Changed) {
        const gfx::Point t = pan.translationInView(panButton.get());
        const gfx::Point c = editingTextView->center();
        editingTextView->setCenter({c.x + t.x, c.y + t.y});
        // Zeroing the translation makes each event report just its own step. Left to add up,
        // movements of 3 and then 5 in total would shift the caption by 8.
        pan.setTranslation({0, 0}, panButton.get());
    }
    const gfx::Size content = captionContentSize();
    const gfx::Point c = editingTextView->center();
    node->ratioCenter = {fraction(c.x, content.width, 0.5), fraction(c.y, content.height, 0.5)};
    if (textSettingView) textSettingView->setTextNode(node);
    setupEditToolViewWithCenter(c);
}

// Scales and turns the caption from the handle's movement around its centre: the change in
// distance scales the font, the change in direction adds to the angle. dragCenter and dragAngle
// carry the state from one event to the next, so Began has to set them first.
void CaptionCanvas::dragMoveAction(ui::PanGestureRecognizer& pan) {
    ui::View* container = captionContainer();
    if (!editingText || !container || !editingTextView || !dragButton) return;
    const TextNodePtr node = editingTextView->node();
    const gfx::Point c = editingTextView->center();
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        // The running angle is kept as a double because transformAngle holds whole degrees. Ten
        // steps of 0.4 add up to 4 here, whereas adding each to a truncated value would stay at 0.
        dragAngle = double(node->transformAngle);
        dragCenter = dragButton->center();
        break;
    case ui::GestureRecognizerState::Changed:
    case ui::GestureRecognizerState::Cancelled: {
        const gfx::Point t = pan.translationInView(container);
        const gfx::Point h{dragButton->center().x + t.x, dragButton->center().y + t.y};
        dragButton->setCenter(h);
        pan.setTranslation({0, 0}, container);
        // `m` is where the handle was last placed and `h` where the finger has now taken it.
        // Moving from 50 to 75 points off the centre turns font size 20 into 30.
        const gfx::Point m = dragCenter;
        const double from = std::hypot(m.x - c.x, m.y - c.y), to = std::hypot(h.x - c.x, h.y - c.y);
        // A handle resting on the centre has no direction and no distance: the size stays.
        if (from > 0) node->fontSize = std::int64_t(std::trunc(double(node->fontSize) * (to / from)));
        // atan2 jumps at ±180 degrees, so a move from 179 to -179 gives a step of -358 rather than
        // 2. Both are the same turn, so the angle can leave the range 0 to 360.
        const float step = std::atan2(float(h.y - c.y), float(h.x - c.x)) - std::atan2(float(m.y - c.y), float(m.x - c.x));
        dragAngle += double(step) * 180.0 / M_PI;
        node->transformAngle = std::int64_t(std::trunc(dragAngle));
        const double half = frame::width(*container) / 2;
        // Keeps the font size from 14 up to half the container's width, 150 for a 300-wide one.
        if (node->fontSize <= 13)
            node->fontSize = 14;
        else if (double(node->fontSize) > half)
            node->fontSize = std::int64_t(std::trunc(half));
        break;
    }
    default: break;
    }
    node->setupBounds();
    editingTextView->updateWithNode(node);
    setupEditToolViewWithCenter(editingTextView->center());
    // The handle now sits on the new corner, not necessarily under the finger, so the next step is
    // measured from there.
    dragCenter = dragButton->center();
    if (textSettingView) textSettingView->setTextNode(node);
}

}  // namespace vl
