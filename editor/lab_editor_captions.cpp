// Captions on the canvas: adding one (from the text panel or by drawing its box), selecting,
// dragging with snapping to the canvas's centre lines, typing, and deleting.
#include "editor/laboratory_view_controller.h"

#include <cmath>

#include "app/shell/view_frame.h"
#include "canvas/text_node_view.h"
#include "platform/ui/control.h"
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
    if (sender) {
        editingTextView->becomeFirstResponder();
        sender->setEnabled(true);
    }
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
        view.resignFirstResponder();
        return;
    }
    if (editingTextView) editingTextView->setHighlighted(false);
    etid = view.node()->tid;
    view.setEditing(true);
    view.setHighlighted(true);
    editingTextView = textViewDictionary[etid];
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
        if (!editingText) endEditingText();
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
    if (borderNode) borderNode->textNodeArray = textNodeArray;
}

void LaboratoryViewController::endEditingText() {
    etid.clear();
    if (editingTextView) editingTextView->resignFirstResponder();
    for (auto& [tid, view] : textViewDictionary) {
        view->setHighlighted(false);
        view->setEditing(false);
    }
    editingTextView.reset();
    editingText = false;
}

// Drawing a new caption's box while the text tool is open (the canvas reports the touches).
void LaboratoryViewController::canvasTouchBegan(gfx::Point p) {
    if (!editingText || !baseView_) return;
    for (auto& [tid, view] : textViewDictionary) {
        const gfx::Rect f = view->frame();
        if (gfx::Rect{f.origin.x - 5, f.origin.y - 5, f.size.width + 10, f.size.height + 10}.contains(p)) {
            if (editingTextView) editingTextView->resignFirstResponder();
            touchNewText = false;
            return;
        }
    }
    if (editingTextView) {
        editingTextView->setEditing(false);
        editingTextView->setHighlighted(false);
    }
    addTextAction(nullptr);
    TextNodePtr node = editingTextNode();
    if (!node) return;
    const gfx::Size content = baseView_->viewSize;
    node->bounds = {0, 0, 5, 5};
    node->ratioCenter = {content.width > 0 ? p.x / content.width : 0.5, content.height > 0 ? p.y / content.height : 0.5};
    node->tempFrame = true;
    if (editingTextView) editingTextView->updateWithNode(node);
    touchNewText = true;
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
    if (editingTextView) editingTextView->updateWithNode(node);
}

void LaboratoryViewController::canvasTouchEnded(gfx::Point p) {
    if (!touchNewText) return;
    canvasTouchMoved(p);
    TextNodePtr node = editingTextNode();
    if (node && (node->bounds.size.width <= 15 || node->bounds.size.height <= 15))
        deleteTextNode(node);
    else if (editingTextView)
        editingTextView->becomeFirstResponder();
    touchNewText = false;
}

}  // namespace vl
