#pragma once
// GridOverlays: free texts and photo stickers over a Grid canvas, one family of operations that
// the Grid editor (over the whole collage) and the single-photo editor (over one photo) perform
// alike. Texts are the caption component's (canvas/caption_canvas.h): adding, drawing a box,
// typing, moving with the 5-point snap, the pan handle, turning and scaling by the drag handle with
// whole-point fonts and whole degrees. This adds the stickers (picked pictures, fractional
// degrees, no size limit), the sticker's done handle, the handles shared between the two kinds
// (text editing first), the typing observer and the Text tool's start-up.
//
// Geometry: a text's centre is its ratioCenter times the canvas size (captionContentSize), a
// sticker's centre its centerPoint times it and its width widthRatio times the canvas width.
//
// A screen inherits it and answers the caption component's host questions plus the few below.
// Main thread only.

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/caption_canvas.h"
#include "grid/grid_bottom_panel.h"
#include "toolkit/image_node.h"
#include "toolkit/sticker_node.h"

namespace base {
struct Notification;
}

namespace ui {
class PinchGestureRecognizer;
}

namespace vl {

class StickerNodeView;

class GridOverlays : public CaptionCanvas {
public:
    // --- Host questions -------------------------------------------------------------------------
    // Whether taps and pans on texts, and every sticker gesture, are ignored now (the Grid editor
    // ignores both while its device picker is open, the single-photo editor only the stickers').
    virtual bool overlayTextGesturesBlocked() { return false; }
    virtual bool overlayStickerGesturesBlocked() { return false; }
    // Whether placing the handles hides the top-right handle the current kind does not use.
    virtual bool hidesUnusedCornerHandle() { return true; }
    // A box the handles also go round when neither a text nor a sticker is being edited: the
    // single-photo editor's device frame while its Device tool is open (size in canvas points,
    // angle in degrees).
    struct HandleBox {
        gfx::Size size;
        double angle = 0;
    };
    virtual std::optional<HandleBox> frameHandleBox() { return std::nullopt; }
    // An overlay was added or deleted, or a move, turn or scale of one ended.
    virtual void overlaysChanged() {}
    // Opens the picker for the current sticker's picture.
    virtual void openStickerPicker() = 0;

    // --- State ----------------------------------------------------------------------------------
    std::vector<StickerNodePtr> stickerNodeArray;
    std::map<std::string, std::shared_ptr<StickerNodeView>> stickerViewDictionary;
    std::string esid;                 // the current sticker's tid; empty for none
    bool editingSticker = false;
    std::shared_ptr<CustomBlurButton> stickerDoneButton;

    // The four handles, hidden until an element is current.
    void initEditToolView();

    // --- Stickers -------------------------------------------------------------------------------
    // A new sticker in the middle of the visible canvas, current and highlighted; then the picker.
    void stickerAction();
    std::shared_ptr<StickerNodeView> addStickerView(const StickerNodePtr& node);
    StickerNodePtr editingStickerNode() const;
    void stickerTapAction(StickerNodeView& view);
    void stickerPinchAction(ui::PinchGestureRecognizer& pinch, StickerNodeView& view);
    void stickerPanAction(ui::PanGestureRecognizer& pan, StickerNodeView& view);
    void endEditingSticker();
    // The picker's first item becomes the current sticker's picture.
    void stickerPicked(const GridPhotoSource& photo);
    // The view sized from its node: widthRatio x the canvas width, by that over srcRatio.
    void layoutStickerView(StickerNodeView& view);

    // --- Texts ----------------------------------------------------------------------------------
    // A text input changed: followed only for the overlays' own text views (the one being typed
    // in takes its text unless it is composing), whose undo history is then dropped.
    void textViewDidChangeNotify(const base::Notification& n);
    // Once the Text tool's panel is in: no text gets a new one, typing; exactly one is selected.
    void textToolDidOpen();
    // Drops the text panel and its add button once the tool's panel closed.
    void releaseTextPanel();
    // Views for the texts and stickers already in the lists (neither highlighted nor editing).
    void loadOverlayViews();
    // Every overlay view placed again from its node (after the canvas changed size).
    void reloadOverlayViews();

    // The Text tool's panel: the add and done buttons, the text panel with its alignment, size,
    // mask, shadow and stroke controls, and fill and turning when `fillAndTurn`.
    void openTextPanel(bool fillAndTurn);
    // The text panel's place in a Grid screen's open bottom panel; nothing while none is open.
    static std::optional<CaptionPanel> captionPanelIn(const GridBottomPanel& panel, double headerHeight);
    // A canvas's touch blocks draw a new text's box while the Text tool is open.
    template <class TouchView>
    void takeCanvasTouches(TouchView& canvas) {
        std::weak_ptr<CaptionCanvas> weak = captionSelf();
        canvas.beganBlock = [weak](gfx::Point p) {
            if (auto self = weak.lock()) self->canvasTouchBegan(p);
        };
        canvas.movedBlock = [weak](gfx::Point p) {
            if (auto self = weak.lock()) self->canvasTouchMoved(p);
        };
        canvas.endedBlock = [weak](gfx::Point p) {
            if (auto self = weak.lock()) self->canvasTouchEnded(p);
        };
    }

    // --- CaptionCanvas --------------------------------------------------------------------------
    gfx::Size captionSnapSize() override { return captionContentSize(); }
    void captionsChanged() override { overlaysChanged(); }
    void textTapAction(TextNodeView& view) override;
    void textPanAction(ui::PanGestureRecognizer& pan, TextNodeView& view) override;
    void setupEditToolViewWithCenter(gfx::Point center) override;
    void hideEditTool() override;
    void deleteAction() override;
    void panMoveAction(ui::PanGestureRecognizer& pan) override;
    void dragMoveAction(ui::PanGestureRecognizer& pan) override;

private:
    void dragSticker(ui::PanGestureRecognizer& pan);
    std::shared_ptr<StickerNodeView> stickerView(const std::string& tid) const;
};

}  // namespace vl
