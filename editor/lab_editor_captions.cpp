// Captions on the canvas: the text tool in the bottom panel, adding one (from the panel or by
// drawing its box), selecting, dragging with snapping to the canvas's centre lines, typing, the
// edit tool's handles (delete, move, turn and scale), and deleting.
#include "editor/laboratory_view_controller.h"

#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "canvas/sticker_node_view.h"
#include "canvas/text_node_view.h"
#include "controls/custom_blur_button.h"
#include "controls/p_icon_button.h"
#include "panels/text_setting_view.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"

namespace vl {

ui::View* LaboratoryViewController::getContainerView() { return baseView_.get(); }

void LaboratoryViewController::beginEditingAction(TextNodeView& view) {
    if (view.node()->tid != etid) {
        if (auto selected = editingTextView) selected->setHighlighted(false);
    }
    etid = view.node()->tid;
    view.setHighlighted(true);
    auto it = textViewDictionary.find(etid);
    editingTextView = it == textViewDictionary.end() ? nullptr : it->second;
}

TextNodePtr LaboratoryViewController::editingTextNode() const {
    for (const TextNodePtr& node : textNodeArray)
        if (node->tid == etid) return node;
    return nullptr;
}

void LaboratoryViewController::addTextAction(ui::Control* sender) {
    if (!baseView_) return;
    if (sender) sender->setEnabled(false);
    if (editingTextView) editingTextView->setHighlighted(false);
    auto node = std::make_shared<TextNode>();
    // Captions made within one millisecond would share their id (the views are looked up by it).
    while (textViewDictionary.count(node->tid)) node->tid = std::to_string(std::stoll(node->tid) + 1);
    const gfx::Point offset = baseView_->contentOffset();
    const gfx::Size content = baseView_->viewSize;
    const double cw = content.width > 0 ? content.width : 1, ch = content.height > 0 ? content.height : 1;
    node->ratioCenter = {(offset.x + frame::width(*baseView_) / 2) / cw, (offset.y + frame::height(*baseView_) / 2) / ch};
    node->setupBounds();
    textNodeArray.push_back(node);
    etid = node->tid;
    editingTextView = addTextNodeView(node);
    if (textSettingView) textSettingView->setTextNode(node);
    if (sender) editingTextView->becomeFirstResponder();
    setupEditToolViewWithCenter(editingTextView->center());
    if (sender) sender->setEnabled(true);
    if (borderNode) borderNode->textNodeArray = textNodeArray;
}

void LaboratoryViewController::addCaption(const TextNodePtr& node) {
    if (!baseView_ || !node) return;
    while (textViewDictionary.count(node->tid)) node->tid = std::to_string(std::stoll(node->tid) + 1);
    textNodeArray.push_back(node);
    auto view = addTextNodeView(node);
    view->setHighlighted(false);
    view->setEditing(false);
    if (borderNode) borderNode->textNodeArray = textNodeArray;
}

std::shared_ptr<TextNodeView> LaboratoryViewController::addTextNodeView(const TextNodePtr& node) {
    auto view = ui::make<TextNodeView>(gfx::Rect{}, node);
    view->setEditing(true);
    view->setHighlighted(true);
    view->delegate = weakSelf<LaboratoryViewController>();
    baseView_->addSubview(view);
    textViewDictionary[node->tid] = view;
    view->updateWithNode(node);
    auto weak = weakSelf<LaboratoryViewController>();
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

void LaboratoryViewController::textTapAction(TextNodeView& view) {
    if (!editingText) {
        if (MenuItemPtr text = menuItemOfType(MenuItemType::Text); text && menuView_) mainMenuView(*menuView_, text);
        editingText = true;
    }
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
    setupEditToolViewWithCenter(view.center());
    view.becomeFirstResponder();
}

void LaboratoryViewController::textPanAction(ui::PanGestureRecognizer& pan, TextNodeView& view) {
    if (!baseView_) return;
    const TextNodePtr& node = view.node();
    const gfx::Size content = baseView_->viewSize;
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        for (auto& [tid, other] : textViewDictionary)
            if (other.get() != &view) other->setHighlighted(false);
        etid = node->tid;
        view.setHighlighted(true);
        view.setEditing(true);
        editingTextView = textViewDictionary[etid];
        panCenterPoint = {node->ratioCenter.x * content.width, node->ratioCenter.y * content.height};
        hideEditTool();
        break;
    case ui::GestureRecognizerState::Changed:
    case ui::GestureRecognizerState::Cancelled: {
        const gfx::Point t = pan.translationInView(&view);
        panCenterPoint = {panCenterPoint.x + t.x, panCenterPoint.y + t.y};
        view.setCenter(panCenterPoint);
        pan.setTranslation({0, 0}, &view);
        break;
    }
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Failed: {
        gfx::Point c = view.center();
        const double W = frame::width(*baseView_), H = frame::height(*baseView_);
        if (std::abs(c.x - W / 2) < 5) c.x = W / 2;
        if (std::abs(c.y - H / 2) < 5) c.y = H / 2;
        node->ratioCenter = {content.width > 0 ? c.x / content.width : 0.5, content.height > 0 ? c.y / content.height : 0.5};
        view.setCenter(c);
        if (textSettingView) textSettingView->setTextNode(node);
        if (!editingText) endEditingText();
        setupEditToolViewWithCenter(c);
        break;
    }
    default: break;
    }
}

void LaboratoryViewController::updateEditingTextView() {
    if (!editingTextView) return;
    std::string text = editingTextView->textView->text();
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) {
        for (std::size_t at; (at = text.find("\n\n")) != std::string::npos;) text.erase(at, 2);
        editingTextView->textView->setText(text);
        editingTextView->resignFirstResponder();
    }
    const TextNodePtr& node = editingTextView->node();
    node->tempFrame = false;
    node->wording = text;
    node->setupBounds();
    editingTextView->updateWithNode(node);
    setupEditToolViewWithCenter(editingTextView->center());
}

void LaboratoryViewController::deleteTextNode(const TextNodePtr& node) {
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
    if (borderNode) borderNode->textNodeArray = textNodeArray;
}

void LaboratoryViewController::endEditingText() {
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
void LaboratoryViewController::canvasTouchBegan(gfx::Point p) {
    if (!editingText || !baseView_) return;
    bool hit = false;
    for (auto* handle : {&dragButton, &panButton})
        if (*handle && !(*handle)->isHidden() && (*handle)->superview() == baseView_.get() &&
            (*handle)->frame().contains(p))
            hit = true;
    for (auto& [tid, view] : textViewDictionary) {
        const gfx::Rect f = view->frame();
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
    TextNodePtr node = editingTextNode();
    if (!node) return;
    const gfx::Size content = baseView_->viewSize;
    node->bounds = {0, 0, 5, 5};
    node->ratioCenter = {content.width > 0 ? p.x / content.width : 0.5, content.height > 0 ? p.y / content.height : 0.5};
    node->tempFrame = true;
    if (editingTextView) {
        editingTextView->updateWithNode(node);
        setupEditToolViewWithCenter(editingTextView->center());
    }
    touchNewText = true;
    for (auto* handle : {&deleteButton, &panButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
}

void LaboratoryViewController::canvasTouchMoved(gfx::Point p) {
    if (!touchNewText || !baseView_) return;
    TextNodePtr node = editingTextNode();
    if (!node) return;
    const gfx::Point b = baseView_->beganPoint;
    const gfx::Size content = baseView_->viewSize;
    node->bounds = {0, 0, std::abs(p.x - b.x), std::abs(p.y - b.y)};
    node->ratioCenter = {content.width > 0 ? (p.x + b.x) / 2 / content.width : 0.5,
                         content.height > 0 ? (p.y + b.y) / 2 / content.height : 0.5};
    if (editingTextView) {
        editingTextView->updateWithNode(node);
        setupEditToolViewWithCenter(editingTextView->center());
    }
}

void LaboratoryViewController::canvasTouchEnded(gfx::Point p) {
    if (!touchNewText) return;
    canvasTouchMoved(p);
    TextNodePtr node = editingTextNode();
    if (node && (node->bounds.size.width <= 15 || node->bounds.size.height <= 15)) {
        deleteTextNode(node);
    } else if (editingTextView) {
        for (auto* handle : {&deleteButton, &panButton, &dragButton})
            if (*handle) (*handle)->setHidden(false);
        editingTextView->becomeFirstResponder();
    }
    touchNewText = false;
}

// --- The text tool ---------------------------------------------------------------------------------

bool LaboratoryViewController::textActionWithAllowAlignment(bool alignment, bool fontSize, bool mask, bool shadow,
                                                            bool stroke, bool fill, bool rotate) {
    if (textSettingView) return false;
    initBottomViewWithHeight(150);
    auto weak = weakSelf<LaboratoryViewController>();
    const double closeX = frame::x(*bottomCloseButton);
    double doneRight = closeX;
    if (allowMultiText) {
        addTextButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        addTextButton->setImage(pictureNamed("add"));
        addTextButton->setTintColor(gfx::Color::p3(4, 178, 106, 1));
        addTextButton->setCenter({closeX - frame::width(*addTextButton) / 2, bottomHeaderHeight / 2});
        addTextButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->addTextAction(&sender);
        }, ui::ControlEvents::TouchUpInside);
        bottomHeaderView->addSubview(addTextButton);
        if (baseView_) baseView_->setAllowSwipe(true);
        doneRight = frame::x(*addTextButton);
    }
    if (!textDoneButton) {
        textDoneButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        textDoneButton->setImage(pictureNamed("textdone"));
        textDoneButton->setHidden(true);
        textDoneButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->textDoneAction(&sender);
        }, ui::ControlEvents::TouchUpInside);
    }
    textDoneButton->setCenter({doneRight - frame::width(*textDoneButton) / 2, bottomHeaderHeight / 2});
    bottomHeaderView->addSubview(textDoneButton);

    textSettingView = ui::make<TextSettingView>(gfx::Rect{0, 0, frame::width(*bottomBodyView), 150}, alignment,
                                                fontSize, mask, shadow, stroke, fill, rotate);
    textSettingView->setUserInteractionEnabled(true);
    textSettingView->setClipsToBounds(true);
    bottomBodyView->addSubview(textSettingView);
    textSettingView->updateBlock = [weak](const TextNodePtr& node) {
        auto self = weak.lock();
        if (self && self->editingText) self->refreshEditingText(node);
    };
    return true;
}

void LaboratoryViewController::editCaptionNode(const TextNodePtr& node, bool alignment, std::function<void()> reload) {
    if (!node || !baseView_) return;
    // Another tool's panel, or the free-text panel, gives way to the caption's panel at once; the
    // panel of another caption is kept and takes this node.
    if (toolPanel || (bottomContainerView && (!textSettingView || editingText))) finishActionWithAnimated(false);
    // A caption offers no button for adding free texts.
    allowMultiText = false;
    textActionWithAllowAlignment(alignment, false, true, false, false, false, false);
    if (!textSettingView) return;
    textSettingView->setTextNode(node);
    // The panel edits the caption's node in place; the template redraws it.
    textSettingView->updateBlock = [reload = std::move(reload)](const TextNodePtr&) {
        if (reload) reload();
    };
}

void LaboratoryViewController::refreshEditingText(const TextNodePtr& node) {
    if (!node) return;
    node->setupBounds();
    auto it = textViewDictionary.find(node->tid);
    if (it == textViewDictionary.end() || !it->second) return;
    it->second->updateWithNode(node);
    setupEditToolViewWithCenter(it->second->center());
}

void LaboratoryViewController::textDoneAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (editingTextView) editingTextView->resignFirstResponder();
    if (sender) sender->setEnabled(true);
}

// --- The edit tool ---------------------------------------------------------------------------------

void LaboratoryViewController::initEditToolView() {
    auto weak = weakSelf<LaboratoryViewController>();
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
    stickerDoneButton = handle("choose_done", {20, 20}, green);
    stickerDoneButton->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->endEditingSticker();
    };
    panButton = handle("pan", {18, 18}, green);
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

void LaboratoryViewController::hideEditTool() {
    for (auto* handle : {&deleteButton, &panButton, &dragButton, &stickerDoneButton})
        if (*handle) (*handle)->setHidden(true);
}

void LaboratoryViewController::setupEditToolViewWithCenter(gfx::Point c) {
    if (!baseView_ || !(editingText || editingSticker)) return;
    // A caption being edited comes first; otherwise the selected sticker has the tool.
    TextNodePtr node = editingText ? editingTextNode() : nullptr;
    StickerNodePtr sticker = node ? nullptr : editingSticker ? editingStickerNode() : nullptr;
    if (!node && !sticker) return;
    const bool forSticker = sticker != nullptr;
    double w = 0, h = 0, a = 0;
    if (node) {
        w = node->bounds.size.width;
        h = node->bounds.size.height;
        a = double(node->transformAngle) * M_PI / 180.0;
    } else {
        w = sticker->widthRatio * frame::width(*baseView_);
        h = sticker->srcRatio > 0 ? w / sticker->srcRatio : w;
        a = sticker->transformAngle * M_PI / 180.0;
    }
    auto corner = [&](double x, double y) {
        return gfx::Point{c.x + x * std::cos(a) - y * std::sin(a), c.y + x * std::sin(a) + y * std::cos(a)};
    };
    struct Place {
        std::shared_ptr<CustomBlurButton>* handle;
        gfx::Point at;
        bool shown;
    };
    for (const Place& place : {Place{&deleteButton, corner(-w / 2, -h / 2), true},
                               Place{&stickerDoneButton, corner(w / 2, -h / 2), forSticker},
                               Place{&panButton, corner(w / 2, -h / 2), !forSticker},
                               Place{&dragButton, corner(w / 2, h / 2), true}}) {
        CustomBlurButton* handle = place.handle->get();
        if (!handle) continue;
        if (handle->superview() != baseView_.get()) baseView_->addSubview(*place.handle);
        handle->setCenter(place.at);
        handle->setHidden(!place.shown);
    }
    for (auto* handle : {&deleteButton, &stickerDoneButton, &panButton, &dragButton})
        if (*handle) baseView_->bringSubviewToFront(*handle);
}

void LaboratoryViewController::deleteAction() {
    if (editingText) {
        deleteTextNode(editingTextNode());
        return;
    }
    if (!editingSticker) return;
    // The selected sticker goes; the sticker editing mode stays on with nothing selected.
    if (StickerNodePtr sticker = editingStickerNode()) {
        std::erase(stickerNodeArray, sticker);
        if (auto it = stickerViewDictionary.find(sticker->tid); it != stickerViewDictionary.end()) {
            if (it->second) it->second->removeFromSuperview();
            stickerViewDictionary.erase(it);
        }
    }
    if (borderNode) borderNode->stickerNodeArray = stickerNodeArray;
    esid.clear();
    for (auto* handle : {&deleteButton, &stickerDoneButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
}

void LaboratoryViewController::panMoveAction(ui::PanGestureRecognizer& pan) {
    if (!editingText || !baseView_ || !editingTextView) return;
    const TextNodePtr node = editingTextView->node();
    if (pan.state() == ui::GestureRecognizerState::Changed) {
        const gfx::Point t = pan.translationInView(panButton.get());
        const gfx::Point c = editingTextView->center();
        editingTextView->setCenter({c.x + t.x, c.y + t.y});
        pan.setTranslation({0, 0}, panButton.get());
    }
    const gfx::Size content = baseView_->viewSize;
    const gfx::Point c = editingTextView->center();
    node->ratioCenter = {content.width > 0 ? c.x / content.width : 0.5, content.height > 0 ? c.y / content.height : 0.5};
    if (textSettingView) textSettingView->setTextNode(node);
    setupEditToolViewWithCenter(c);
}

void LaboratoryViewController::dragMoveAction(ui::PanGestureRecognizer& pan) {
    if (!editingText && editingSticker) {
        dragStickerHandle(pan);
        return;
    }
    if (!editingText || !baseView_ || !editingTextView || !dragButton) return;
    const TextNodePtr node = editingTextView->node();
    const gfx::Point c = editingTextView->center();
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
        dragAngle = double(node->transformAngle);
        dragCenter = dragButton->center();
        break;
    case ui::GestureRecognizerState::Changed:
    case ui::GestureRecognizerState::Cancelled: {
        const gfx::Point t = pan.translationInView(baseView_.get());
        const gfx::Point h{dragButton->center().x + t.x, dragButton->center().y + t.y};
        dragButton->setCenter(h);
        pan.setTranslation({0, 0}, baseView_.get());
        const gfx::Point m = dragCenter;
        const double from = std::hypot(m.x - c.x, m.y - c.y), to = std::hypot(h.x - c.x, h.y - c.y);
        // A handle resting on the centre has no direction and no distance: the size stays.
        if (from > 0) node->fontSize = std::int64_t(std::trunc(double(node->fontSize) * (to / from)));
        const float step = std::atan2(float(h.y - c.y), float(h.x - c.x)) - std::atan2(float(m.y - c.y), float(m.x - c.x));
        dragAngle += double(step) * 180.0 / M_PI;
        node->transformAngle = std::int64_t(std::trunc(dragAngle));
        const double half = frame::width(*baseView_) / 2;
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
    dragCenter = dragButton->center();
    if (textSettingView) textSettingView->setTextNode(node);
}

}  // namespace vl
