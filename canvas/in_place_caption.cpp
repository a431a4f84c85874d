#include "canvas/in_place_caption.h"

#include "platform/gfx/path.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_field.h"
#include "platform/ui/undo_manager.h"

namespace vl {

namespace {
gfx::TextAlignment alignmentOf(std::int64_t alignment) {
    return alignment == 1 ? gfx::TextAlignment::Center : alignment == 2 ? gfx::TextAlignment::Right : gfx::TextAlignment::Left;
}
}  // namespace

gfx::Color InPlaceCaption::dashColor() { return gfx::Color::displayP3(192.0 / 255, 192.0 / 255, 192.0 / 255, 1); }
gfx::Color InPlaceCaption::editingColor() { return gfx::Color::displayP3(4.0 / 255, 178.0 / 255, 106.0 / 255, 1); }

InPlaceCaption::InPlaceCaption(TextNodePtr captionNode, std::weak_ptr<ui::TextFieldDelegate> delegate, double lineWidth)
    : node(std::move(captionNode)), alive_(std::make_shared<InPlaceCaption*>(this)) {
    itemView = ui::make<ui::View>(gfx::Rect{});
    itemView->setClipsToBounds(true);
    bodyView = ui::make<ui::View>(gfx::Rect{});
    bodyView->setClipsToBounds(true);
    itemView->addSubview(bodyView);
    label = ui::make<ui::Label>(gfx::Rect{});
    label->setUserInteractionEnabled(true);
    label->setMultipleTouchEnabled(true);
    bodyView->addSubview(label);
    textField = ui::make<ui::TextField>(gfx::Rect{});
    textField->setTintColor(editingColor());
    textField->setReturnKeyType(ui::ReturnKeyType::Done);
    textField->setHidden(true);
    textField->setDelegate(std::move(delegate));
    bodyView->addSubview(textField);
    dashLayer = ui::ShapeLayer::make();
    dashLayer->setCornerRadius(3);
    dashLayer->setFillColor(std::nullopt);
    dashLayer->setLineWidth(lineWidth);
    dashLayer->setLineCap(gfx::LineCap::Butt);
    dashLayer->setLineDashPattern({3, 3});
    dashLayer->setStrokeColor(dashColor());
    itemView->layer()->addSublayer(dashLayer);
    // The label may outlive the caption inside a view tree: the tap reaches the caption only
    // while it exists.
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [alive = std::weak_ptr<InPlaceCaption*>(alive_)](ui::GestureRecognizer&) {
            if (auto self = alive.lock(); self && (*self)->tapBlock) (*self)->tapBlock();
        }));
    changeObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, textField.get(), [this](const base::Notification&) { fieldChanged(); });
}

gfx::Size InPlaceCaption::measure() {
    if (!node) return {};
    node->setupBounds();
    return node->bounds.size;
}

void InPlaceCaption::layout(double factor, gfx::Point center, double corner) {
    const gfx::Size size = measure();
    const gfx::Rect box{0, 0, factor * size.width, factor * size.height};
    itemView->setBounds(box);
    itemView->setCenter(center);
    dashLayer->setFrame(box);
    dashLayer->setPath(gfx::Path::roundedRect(box, corner));
    bodyView->setTransform(gfx::AffineTransform{});
    bodyView->setBounds({0, 0, size.width, size.height});
    bodyView->setCenter({box.width() / 2, box.height() / 2});
    bodyView->setTransform(gfx::AffineTransform::scale(factor, factor));
    label->setFrame({0, 0, size.width, size.height});
    textField->setFrame({0, 0, size.width, size.height});
    reloadViews();
}

void InPlaceCaption::layoutFilling(const gfx::Rect& frame, double corner) {
    if (node) node->setupBounds();
    const gfx::Rect box{0, 0, frame.width(), frame.height()};
    itemView->setFrame(frame);
    dashLayer->setFrame(box);
    dashLayer->setPath(gfx::Path::roundedRect(box, corner));
    bodyView->setTransform(gfx::AffineTransform{});
    bodyView->setFrame(box);
    label->setFrame(box);
    textField->setFrame(box);
    reloadViews();
}

void InPlaceCaption::reloadViews() {
    if (!node) return;
    label->setAttributedText(node->attributedTextWithLineSpacing(0));
    textField->setTextColor(node->textColor());
    textField->setTextAlignment(alignmentOf(node->alignment));
    if (node->font) textField->setFont(*node->font);
    // Setting the field's text from code while it is being typed into would move the caret.
    if (!textField->isFirstResponder()) textField->setText(node->wording.value_or(std::string()));
}

void InPlaceCaption::beginEditing() {
    dashLayer->setStrokeColor(editingColor());
    textField->setHidden(false);
    label->setHidden(true);
    textField->becomeFirstResponder();
}

void InPlaceCaption::fieldChanged() {
    if (node) node->wording = textField->text();
    if (changeBlock) changeBlock();
    if (auto* undo = textField->undoManager()) undo->removeAllActions();
}

bool InPlaceCaption::commitReturn(ui::TextField& field) {
    if (&field != textField.get()) return false;
    field.resignFirstResponder();
    field.setHidden(true);
    if (node) node->wording = field.text();
    label->setHidden(false);
    return true;
}

void InPlaceCaption::endEditing(double lineWidth) {
    textField->resignFirstResponder();
    textField->setHidden(true);
    label->setHidden(false);
    dashLayer->setStrokeColor(dashColor());
    dashLayer->setLineWidth(lineWidth);
}

void InPlaceCaption::showIdle() { dashLayer->setStrokeColor(dashColor()); }

bool InPlaceCaption::editing() const { return !textField->isHidden(); }

void InPlaceCaption::setFrameHidden(bool hidden) { dashLayer->setHidden(hidden); }

}  // namespace vl
