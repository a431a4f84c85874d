#pragma once
// LabPhotoCell: the cell that shows one LabNode (a photo slot) in the photo lists of the batch
// watermark tool and of the widget editor: the photo framed by the node's crop, a green selection
// border, a small red delete button in the top-right corner and, for nodes of the batch watermark
// list, re-cropping by pinch and drag with the node's watermark picture over the photo. A new crop
// is written back into the node as fractions of the displayed photo and reported through
// updateBlock.
//
// Re-framing keeps the photo covering the body (pinchedCoverSize) and snaps it back over 0.3 s
// (coverSettledOrigin), the rules the slot view uses. Library photos load at 1080 x 1080 px
// without waiting; one that arrives after the cell was given another node is dropped.
//
// Hosts register the class under kReuseIdentifier, and for each item call configWithNode,
// showHighlightedStatus, unhide deleteButton and set deleteBlock (and updateBlock). Main thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/collection_view.h"
#include "toolkit/lab_node.h"

namespace ui {
class ImageView;
class Layer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
}  // namespace ui

namespace vl {

class CustomBlurButton;
class LabPhotoCell;

using SlotCellHandler = std::function<void(LabPhotoCell& cell)>;

class LabPhotoCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "LabPhotoCell";

    ~LabPhotoCell() override;

    const LabNodePtr& node() const { return node_; }
    std::shared_ptr<ui::View> bodyView;
    std::shared_ptr<ui::ImageView> imageView;
    std::shared_ptr<ui::Layer> watermarkLayer;
    std::shared_ptr<CustomBlurButton> deleteButton;
    std::shared_ptr<ui::PinchGestureRecognizer> pinchGesture;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture;
    SlotCellHandler deleteBlock;
    SlotCellHandler updateBlock;
    bool forbidLayoutSubviews = false;

    // Shows a node (nullptr: empty).
    void configWithNode(const LabNodePtr& node);
    // The selection border: 3 points, or none.
    void showHighlightedStatus(bool highlighted);
    // Places the node's watermark picture over the body.
    void setupWatermark();
    void setupViews() override;
    void layoutSubviews() override;

    void pinchAction(ui::PinchGestureRecognizer& gesture);
    void panAction(ui::PanGestureRecognizer& gesture);
    void finishPinch();
    // Snaps the photo back to cover the body, then writes the crop into the node.
    void adjustImageView();

protected:
    void initView() override;

private:
    void writeBack();

    LabNodePtr node_;
    std::uint64_t loadGeneration_ = 0;
};

using LabPhotoCellPtr = std::shared_ptr<LabPhotoCell>;

}  // namespace vl
