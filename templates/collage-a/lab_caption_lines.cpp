/*
 * Runs a two-line caption whose lines swap between a label and a text field. build creates the
 * views of both lines and wires taps and text changes, while the owner supplies each line's node
 * and default wording. layoutLine sets the frames and reloadLine then fills them from the node, in
 * that order, because the label is centred on the line's height. A tap leads to startEditing,
 * typing goes through textChanged into the node, Return commits in textFieldShouldReturn, and
 * endEditing resets the look of both lines.
 */
#include "templates/collage-a/lab_caption_lines.h"

#include "canvas/lab_base_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/view.h"

namespace vl {

gfx::Color LabCaptionLines::outlineGrey() { return gfx::Color::displayP3(0.753, 0.753, 0.753, 1); }
gfx::Color LabCaptionLines::highlight() { return gfx::Color::displayP3(0.016, 0.698, 0.416, 1); }

void LabCaptionLines::build(const std::shared_ptr<ui::View>& parent, const std::shared_ptr<LabBaseView>& canvas,
                            bool thumb) {
    // The caption must already be owned by a shared_ptr here; otherwise this pointer is empty and
    // taps, Return and typing never reach it. The callbacks hold weak pointers because the caption
    // owns the labels that own the recognizers, and strong ones would form a cycle.
    std::weak_ptr<LabCaptionLines> weakSelf = weak_from_this();
    std::weak_ptr<LabBaseView> weakCanvas = canvas;
    auto buildLine = [&](LabCaptionLine& line, bool titleLine) {
        // Allows build to run again: the old line leaves its parent with its label, field and
        // outline before new ones are made. The node and the default wording are kept.
        if (line.view) line.view->removeFromSuperview();
        line.view = ui::make<ui::View>(gfx::Rect{});
        parent->addSubview(line.view);
        line.label = ui::make<ui::Label>(gfx::Rect{});
        line.view->addSubview(line.label);
        line.textField = ui::make<ui::TextField>(gfx::Rect{});
        line.textField->setTintColor(highlight());
        line.textField->setReturnKeyType(ui::ReturnKeyType::Done);
        line.textField->setHidden(true);
        line.textField->setDelegate(weakSelf);
        line.view->addSubview(line.textField);
        line.dashLayer = ui::ShapeLayer::make();
        line.dashLayer->setCornerRadius(3);
        line.dashLayer->setFillColor(std::nullopt);
        line.dashLayer->setLineWidth(1);
        line.dashLayer->setLineCap(gfx::LineCap::Butt);
        line.dashLayer->setLineDashPattern({3, 3});
        line.dashLayer->setStrokeColor(outlineGrey());
        line.dashLayer->setHidden(thumb);
        line.view->layer()->addSublayer(line.dashLayer);
        line.label->setUserInteractionEnabled(true);
        line.label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weakSelf, weakCanvas, titleLine](ui::GestureRecognizer&) {
            auto self = weakSelf.lock();
            auto lab = weakCanvas.lock();
            if (!self || !lab) return;
            if (titleLine)
                self->titleTapAction(*lab);
            else
                self->subtitleTapAction(*lab);
        }));
    };
    buildLine(title, true);
    buildLine(subtitle, false);

    // Only the caption's own two fields: other inputs keep their undo histories.
    auto& center = base::NotificationCenter::defaultCenter();
    auto observe = [&](const std::shared_ptr<ui::TextField>& field) {
        std::weak_ptr<ui::TextField> weakField = field;
        // Passing the field as the sender limits the observer to that one field. The returned
        // tokens are kept as members because the observation has to last as long as the caption.
        return center.addObserver(ui::kTextFieldTextDidChangeNotification, field.get(),
                                  [weakSelf, weakField](const base::Notification&) {
                                      auto self = weakSelf.lock();
                                      auto f = weakField.lock();
                                      if (self && f) self->textChanged(*f);
                                  });
    };
    titleObserver_ = observe(title.textField);
    subtitleObserver_ = observe(subtitle.textField);
}

void LabCaptionLines::layoutLine(LabCaptionLine& line, const gfx::Rect& frame, double corner) {
    // Checking the view is enough, since build creates the view, field and outline together.
    if (!line.view) return;
    line.view->setFrame(frame);
    // The frame is in the parent's coordinates, whereas the field and the outline live inside the
    // line and need the same size at origin zero.
    const gfx::Rect b{0, 0, frame.width(), frame.height()};
    line.textField->setFrame(b);
    line.dashLayer->setFrame(b);
    line.dashLayer->setCornerRadius(corner);
    line.dashLayer->setPath(gfx::Path::roundedRect(b, corner));
}

void LabCaptionLines::reloadLine(LabCaptionLine& line) {
    if (!line.node || !line.label) return;
    // Measures first, as the label takes its size from the node's bounds below.
    line.node->setupBounds();
    line.label->setAttributedText(line.node->attributedTextWithLineSpacing(0));
    line.label->setBounds({0, 0, line.node->bounds.width(), line.node->bounds.height()});
    line.textField->setTextColor(line.node->textColor());
    line.textField->setFont(line.node->textFont());
    line.textField->setText(line.node->wording.value_or(""));
    const double lineHeight = line.view ? line.view->bounds().height() : 0;
    line.label->setCenter({line.label->bounds().width() / 2, lineHeight / 2});
}

void LabCaptionLines::startEditing(LabBaseView& canvas, bool titleLine) {
    editingTitle = titleLine;
    canvas.editingExtraText = true;
    LabCaptionLine& on = titleLine ? title : subtitle;
    LabCaptionLine& off = titleLine ? subtitle : title;
    // Both outlines are set on each start, so moving from one line to the other also moves the
    // highlight.
    if (on.dashLayer) {
        on.dashLayer->setStrokeColor(highlight());
        on.dashLayer->setLineWidth(2);
    }
    if (off.dashLayer) {
        off.dashLayer->setStrokeColor(outlineGrey());
        off.dashLayer->setLineWidth(1);
    }
    if (on.textField) on.textField->setHidden(false);
    if (on.label) on.label->setHidden(true);
    // The field is unhidden before it asks for the keyboard.
    if (on.textField) on.textField->becomeFirstResponder();
    const auto& block = titleLine ? editTitleBlock : editSubtitleBlock;
    // Called last, so the owner's block finds editingTitle, the canvas flag and the views already
    // switched. An unset block is skipped.
    if (block) block();
}

void LabCaptionLines::titleTapAction(LabBaseView& canvas) { startEditing(canvas, true); }
void LabCaptionLines::subtitleTapAction(LabBaseView& canvas) { startEditing(canvas, false); }

bool LabCaptionLines::resignFirstResponder() {
    if (title.textField) title.textField->resignFirstResponder();
    if (subtitle.textField) subtitle.textField->resignFirstResponder();
    return true;
}

void LabCaptionLines::endEditing(LabBaseView& canvas) {
    canvas.editingExtraText = false;
    // Handles both lines without asking which one was edited. Wording is left alone, because
    // textChanged has already stored it in the node.
    for (LabCaptionLine* line : {&title, &subtitle}) {
        if (line->textField) {
            line->textField->resignFirstResponder();
            line->textField->setHidden(true);
        }
        if (line->label) line->label->setHidden(false);
        if (line->dashLayer) {
            line->dashLayer->setStrokeColor(outlineGrey());
            line->dashLayer->setLineWidth(1);
        }
    }
}

// Matches by address, so a field belonging to neither line gives nullptr, which callers must
// check.
LabCaptionLine* LabCaptionLines::lineOf(const ui::TextField& field) {
    if (title.textField.get() == &field) return &title;
    if (subtitle.textField.get() == &field) return &subtitle;
    return nullptr;
}

bool LabCaptionLines::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    field.setHidden(true);
    LabCaptionLine* line = lineOf(field);
    if (!line || !line->node) return true;
    const std::string text = field.text();
    // Only a completely empty text brings back the default; a single space counts as wording.
    line->node->wording = text.empty() ? line->defaultString : text;
    if (line->label) line->label->setHidden(false);
    // Also writes the wording back into the field, so after an empty commit the next edit starts
    // from the default text. The outline and the canvas's editingExtraText stay as they are until
    // endEditing.
    reloadLine(*line);
    return true;
}

void LabCaptionLines::textChanged(ui::TextField& field) {
    LabCaptionLine* line = lineOf(field);
    if (line && line->node && line->label) {
        // An empty text is stored as it is, so the user can clear the line and type anew; the
        // default returns on commit.
        line->node->wording = field.text();
        line->node->setupBounds();
        // Repeats part of reloadLine instead of calling it, because that would set the text of the
        // field being typed in. The label keeps its centre while its width changes, and reloadLine
        // aligns its left edge again on Return.
        const gfx::Point centre = line->label->center();
        line->label->setAttributedText(line->node->attributedTextWithLineSpacing(0));
        line->label->setBounds({0, 0, line->node->bounds.width(), line->node->bounds.height()});
        line->label->setCenter(centre);
    }
    // Empties the undo history after each change, so typing in the caption leaves no undo steps
    // behind.
    if (auto* undo = field.undoManager()) undo->removeAllActions();
}

}  // namespace vl
