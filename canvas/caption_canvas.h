#pragma once
// CaptionCanvas: free text captions on an editing canvas, shared by every screen that lets the user
// type on its picture (the template editor, the cutting editor, the wallpaper text boxes).
//
// It owns the captions (textNodeArray, one TextNodeView each in textViewDictionary), the selected
// one (etid / editingTextView), adding a caption from the text panel or by drawing its box on the
// canvas, tapping, dragging with snapping to the canvas's centre lines, typing, the edit tool's three
// handles (delete; move; turn and scale) and the text panel's header buttons.
//
// A screen inherits it and answers the host questions below: where the views go and what size the
// caption fractions refer to, where the text panel opens, how the text tool is opened from a tap.
// A host with more than captions on its canvas (stickers) overrides the virtual handle operations
// and calls these versions for the caption case.
//
// Main thread only. Blocks handed to views hold the host weakly (captionSelf).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/text_node_view.h"
#include "platform/gfx/geometry.h"
#include "toolkit/text_node.h"

namespace ui {
class Button;
class Control;
class PanGestureRecognizer;
class View;
}  // namespace ui

namespace vl {

class CustomBlurButton;
class TextSettingView;

class CaptionCanvas : public TextNodeViewDelegate {
public:
    // Where the text panel's controls go once the host opened its bottom panel.
    struct CaptionPanel {
        std::shared_ptr<ui::View> header, body;
        double closeX = 0;         // the left edge of the header's close button
        double headerHeight = 50;  // the header's height (its buttons are centred in it)
    };

    ~CaptionCanvas() override = default;

    // --- Host questions -------------------------------------------------------------------------
    // The view the captions and the handles are added to; nullptr while the screen has no canvas.
    virtual ui::View* captionContainer() = 0;
    // The size the captions' ratioCenter fractions refer to (a scroll view's content size).
    virtual gfx::Size captionContentSize() = 0;
    // The container's scroll offset (a new caption goes in the middle of what is visible).
    virtual gfx::Point captionContentOffset() { return {}; }
    // Where the touch that draws a new caption's box began (container points).
    virtual gfx::Point captionTouchOrigin() = 0;
    // The host itself, held weakly by blocks.
    virtual std::weak_ptr<CaptionCanvas> captionSelf() = 0;
    // Opens the host's bottom panel with a body `bodyHeight` high; nothing when it cannot.
    virtual std::optional<CaptionPanel> openCaptionPanel(double bodyHeight) = 0;
    // A tap on a caption while the text tool is closed: the host opens it (its menu entry).
    virtual void openCaptionTool() {}
    // The list of captions changed (added or removed).
    virtual void captionsChanged() {}
    // The text panel got its add button (the host may let the canvas scroll under one finger).
    virtual void captionAddButtonShown() {}
    // The size whose centre lines a dragged caption snaps to: the container's frame size unless
    // the host says otherwise (a scrolling canvas snaps to the middle of its content).
    virtual gfx::Size captionSnapSize();

    // --- State ----------------------------------------------------------------------------------
    bool allowMultiText = false;
    std::vector<TextNodePtr> textNodeArray;
    std::map<std::string, std::shared_ptr<TextNodeView>> textViewDictionary;
    bool editingText = false, touchNewText = false;
    // The selected caption's tid (empty for none) and its view.
    std::string etid;
    std::shared_ptr<TextNodeView> editingTextView;
    gfx::Point panCenterPoint;
    std::shared_ptr<TextSettingView> textSettingView;
    std::shared_ptr<ui::Button> addTextButton, textDoneButton;
    std::shared_ptr<CustomBlurButton> deleteButton, panButton, dragButton;
    gfx::Point dragCenter;
    double dragAngle = 0;

    // --- Captions -------------------------------------------------------------------------------
    // A new caption in the middle of the visible canvas, selected; typing starts when `sender`
    // (the panel's add button) asked for it.
    void addTextAction(ui::Control* sender);
    std::shared_ptr<TextNodeView> addTextNodeView(const TextNodePtr& node);
    TextNodePtr editingTextNode() const;
    virtual void textTapAction(TextNodeView& view);
    virtual void textPanAction(ui::PanGestureRecognizer& pan, TextNodeView& view);
    // The selected caption takes its view's text (two returns in a row end typing).
    void updateEditingTextView();
    void deleteTextNode(const TextNodePtr& node);
    void endEditingText();
    // A new caption's box drawn on the canvas while the text tool is open (container points).
    void canvasTouchBegan(gfx::Point p);
    void canvasTouchMoved(gfx::Point p);
    void canvasTouchEnded(gfx::Point p);
    // TextNodeViewDelegate.
    ui::View* getContainerView() override { return captionContainer(); }
    void beginEditingAction(TextNodeView& view) override;

    // --- The text panel -------------------------------------------------------------------------
    // Opens the text panel (150 points high); false (and nothing done) when one is open.
    bool textActionWithAllowAlignment(bool alignment, bool fontSize, bool mask, bool shadow, bool stroke, bool fill,
                                      bool rotate);
    // Ends typing (the header's done button).
    virtual void textDoneAction(ui::Control* sender);
    // The header's done button (made hidden on first use, 50 × 50 points, "textdone"), carrying
    // `action` alone: each panel that puts it into its header replaces the previous panel's action.
    ui::Button& textDoneButtonWithAction(std::function<void(ui::Control*)> action);
    // The selected caption after a change: re-sized, redrawn, the handles re-placed.
    void refreshEditingText(const TextNodePtr& node);

    // --- The edit tool --------------------------------------------------------------------------
    // Makes the three handles (hidden until a caption is selected).
    void initCaptionHandles();
    // Places the handles around the selected caption, centred at `center` (container points).
    virtual void setupEditToolViewWithCenter(gfx::Point center);
    virtual void hideEditTool();
    virtual void deleteAction();
    virtual void panMoveAction(ui::PanGestureRecognizer& pan);
    virtual void dragMoveAction(ui::PanGestureRecognizer& pan);

protected:
    struct HandlePlace {
        std::shared_ptr<CustomBlurButton>* handle;
        gfx::Point at;
        bool shown;
    };
    // Puts each handle in the container at its point, shown or hidden, then brings them to the
    // front in the order given.
    void placeHandles(std::initializer_list<HandlePlace> places);
    // The corners of a w × h box turned by `angle` (radians) about `c`: (x, y) from the centre.
    static gfx::Point turnedCorner(gfx::Point c, double angle, double x, double y);
};

}  // namespace vl
