#pragma once
// AddBorderCell: one photo of the batch border screen as it will be saved, at preview scale: the
// canvas (colour, gradient, background picture, blurred or not), the photo with its paddings,
// stroke, corner, shadow and angle, the texts and stickers the template editor may have added, and
// the watermark. Every length of the node is used as points directly (the cell is minWidth wide).
// A red delete button sits in the top-left corner.
//
// Thumbnails and the blurred background arrive asynchronously; they are applied on the main queue
// and only while the cell still shows the node they were asked for. The node's bgImage and
// bgBlurImage are caches the cell fills and the save reuses. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/sticker_node_view.h"
#include "canvas/text_node_view.h"
#include "platform/ui/collection_view.h"
#include "toolkit/lab_node.h"

namespace ui {
class GradientLayer;
class ImageView;
}  // namespace ui

namespace vl {

class CustomBlurButton;
class AddBorderCell;

using BorderCellHandler = std::function<void(AddBorderCell& cell)>;

class AddBorderCell : public ui::CollectionViewCell, public TextNodeViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "AddBorderCell";

    const LabNodePtr& node() const { return node_; }
    std::shared_ptr<ui::View> bodyView;
    std::shared_ptr<ui::ImageView> bgImageView;
    std::shared_ptr<ui::GradientLayer> bgGradientLayer;
    std::shared_ptr<ui::View> shadowView;
    std::shared_ptr<ui::View> itemView;
    std::shared_ptr<ui::ImageView> imageView;
    std::shared_ptr<CustomBlurButton> deleteButton;
    std::shared_ptr<ui::ImageView> watermarkView;
    std::vector<std::shared_ptr<TextNodeView>> textItemArray;
    std::vector<std::shared_ptr<StickerNodeView>> stickerItemArray;
    BorderCellHandler deleteBlock;
    BorderCellHandler updateBlock;   // kept for hosts; the cell never calls it

    // Shows a node (nullptr: empty) and lays the cell out from it.
    void configWithNode(const LabNodePtr& node);
    void setupViews() override;
    void setupTexts();
    void setupStickers();
    void reloadAllTexts();
    void reloadAllStickers();
    void setupBackground();
    void loadBlurBg();
    void blurAction();
    void setupShadow();
    void setupWatermark();
    void showHighlightedStatus(bool highlighted);

    // TextNodeViewDelegate
    ui::View* getContainerView() override { return bodyView.get(); }

protected:
    void initView() override;

private:
    void coverBackground(double q);
    // True while the cell still shows `node` as of `generation`.
    bool stillShows(const LabNode* node, std::uint64_t generation) const {
        return node_.get() == node && generation_ == generation;
    }

    LabNodePtr node_;
    std::uint64_t generation_ = 0;
};

}  // namespace vl
