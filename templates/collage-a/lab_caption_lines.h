#pragma once
// LabCaptionLines: a template's two-line caption (a title and a subtitle), each line edited in
// place. A line shows its TextNode in a label; a tap on the label hides it and shows a text field
// over it with the keyboard, and the line's dashed outline turns to the highlight colour at 2
// points. Return commits the line (an empty line gets its default wording back) and shows the
// label again; typing follows into the node and the hidden label at every keystroke; ending the
// caption's editing shows both labels and greys both outlines.
//
// The caption observes only its own two fields' text changes and stops observing when it goes.
// It is the delegate of both fields. Templates with a title and a subtitle hold one and forward
// their taps, Return and endEditingView to it. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/base/notification_center.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/text_field.h"
#include "toolkit/text_node.h"

namespace ui {
class Label;
class ShapeLayer;
class View;
}  // namespace ui

namespace vl {

class LabBaseView;

struct LabCaptionLine {
    std::shared_ptr<ui::View> view;            // the line
    std::shared_ptr<ui::Label> label;          // shows the line when it is not edited
    std::shared_ptr<ui::TextField> textField;  // shown instead while it is edited
    std::shared_ptr<ui::ShapeLayer> dashLayer; // the dashed rounded outline over the line
    TextNodePtr node;                          // wording and style
    std::string defaultString;                 // restored when the line is committed empty
};

class LabCaptionLines : public ui::TextFieldDelegate, public std::enable_shared_from_this<LabCaptionLines> {
public:
    // The outline's grey and the highlight of an edited line.
    static gfx::Color outlineGrey();
    static gfx::Color highlight();

    LabCaptionLine title, subtitle;
    bool editingTitle = false;
    std::function<void()> editTitleBlock, editSubtitleBlock;

    ~LabCaptionLines() override = default;

    // Builds both lines inside `parent` (title first), with their outlines hidden in a thumbnail,
    // taps that reach `canvas` (held weakly) and the text-change observers.
    void build(const std::shared_ptr<ui::View>& parent, const std::shared_ptr<LabBaseView>& canvas, bool thumb);

    // Lays one line out in `frame` (in the caption block) with an outline of corner `corner`.
    static void layoutLine(LabCaptionLine& line, const gfx::Rect& frame, double corner);
    // Re-measures the line's node and re-lays its label (left edge on the line's, centred
    // vertically) and text field.
    static void reloadLine(LabCaptionLine& line);

    // Start editing a line (the canvas's editingExtraText becomes true).
    void titleTapAction(LabBaseView& canvas);
    void subtitleTapAction(LabBaseView& canvas);
    // Both fields give up the keyboard; the lines keep their editing look.
    bool resignFirstResponder();
    // Back to idle: labels shown, fields hidden, outlines grey.
    void endEditing(LabBaseView& canvas);

    bool textFieldShouldReturn(ui::TextField& field) override;
    // Typing in one of the two fields.
    void textChanged(ui::TextField& field);

private:
    void startEditing(LabBaseView& canvas, bool titleLine);
    LabCaptionLine* lineOf(const ui::TextField& field);
    base::ObserverToken titleObserver_, subtitleObserver_;
};

}  // namespace vl
