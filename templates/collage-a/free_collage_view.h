#pragma once
// FreeCollageView (lab type 57): photo items lying freely on a canvas, square by default. Each item
// has its own centre (fractions of the canvas), size (its shorter side as a fraction of the canvas
// width), aspect ratio, turn, border or device frame, corner and stacking place (later items lie
// above earlier ones). It starts with twelve empty portrait items in five columns; the count only
// goes down.
//
// Idle, photos can be pinched and moved inside their items. A tap selects an item: then every item
// can be dragged by itself, the selected one shows a highlight border and two round buttons on its
// turned top corners (delete on the left, a drag handle on the right), and the others fade to 0.3.
// A second tap on the selected item ends editing. Drags are read in canvas coordinates, so a
// turned item follows the finger; they are not bounded, and what lies off the canvas is clipped.
//
// Export: a layer tree built on the export thread, its root exactly the reported pixels at the
// screen scale; the picture carries the first photo's metadata under the same-day rule.

#include <functional>
#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"

namespace ui {
class GestureRecognizer;
class Layer;
class PanGestureRecognizer;
class View;
}  // namespace ui

namespace vl {

class CustomBlurButton;

class FreeCollageView : public LabBaseView {
public:
    static constexpr LabType kLabType = 57;
    static constexpr std::size_t kInitialItemCount = 12;
    explicit FreeCollageView(bool thumb = false) : LabBaseView(thumb) {}

    // Index-aligned with nodeArray: item i's container (turned), frame layer and slot view.
    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<std::shared_ptr<ui::Layer>> frameLayerArray;
    std::vector<LabItemViewPtr> itemViewArray;
    std::shared_ptr<CustomBlurButton> deleteButton;
    std::shared_ptr<CustomBlurButton> panButton;
    // Called when the last item has been deleted.
    std::function<void()> endEditingBlock;

    // The initial arrangement for the gap of a thumbnail or of the editor: item i's centre.
    static gfx::Point initialCenter(std::size_t index, bool thumb);

    // Adds an item (initView only).
    void addViewWithNode(const LabNodePtr& node);
    // Re-applies one node to its item's views; the node must be in nodeArray.
    void updateItemViewWithNode(const LabNodePtr& node);
    void highlightEditingItemView();
    void updateEditToolView();
    // Deletes the selected item; the selection moves to the one before (or the new first).
    void deleteAction();
    // One step of a drag of the selected item by its handle, or of item `index` by itself.
    void panMoveAction(ui::GestureRecognizer& gesture);
    void containerPanAction(ui::GestureRecognizer& gesture, std::size_t index);
    // The editor's canvas: the canvas ratio, capped at maxHeight.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    void setupViews() override;
    void endEditingView() override;
    void highlightAtIndex(long index, bool highlighted) override;
    void reloadDataAtIndex(long index) override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override;

private:
    void initEditToolView();
    void itemTapped(LabItemView* itemView);
    // Moves container `index` by the gesture's translation in canvas coordinates.
    void dragStep(ui::GestureRecognizer& gesture, std::size_t index);
    std::vector<std::shared_ptr<ui::PanGestureRecognizer>> containerPans_;
    std::shared_ptr<ui::PanGestureRecognizer> buttonPan_;
};

}  // namespace vl
