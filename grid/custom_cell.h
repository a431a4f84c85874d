#pragma once
// CustomCell: one photo of a Grid collage, drawn from its ImageNode: the cropped photo (or its
// filtered picture, or the poster shade), the fill colour or gradient behind it, the device frame
// with its screen window, the corner radius, the mask, the photo's own stickers and texts (texts
// above stickers) and the watermark. It only displays: it never writes to the node, its texts show
// copies made at configuration time, and its overlays take no touches. A delete button shows only
// in the reorder sheet.
//
// Pictures arrive asynchronously (library thumbnails, filtered pictures); each configuration tags
// its requests, and a picture that arrives for an earlier configuration is dropped.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/text_node_view.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/layer.h"
#include "toolkit/image_node.h"

namespace ui {
class Button;
class ImageView;
}  // namespace ui

namespace vl {

class CustomCell;
class StickerNodeView;
using GridCellDeleteHandler = std::function<void(CustomCell& cell)>;

class CustomCell : public ui::CollectionViewCell, public TextNodeViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "CustomCellIdentifier";

    ImageNodePtr imageNode;
    bool forbidReload = false;          // thumbnails at twice the cell's size instead of 1080 px
    GridCellDeleteHandler deleteBlock;

    std::shared_ptr<ui::View> cellContentView;
    std::shared_ptr<ui::View> cellOverlayView;
    std::shared_ptr<ui::ImageView> cellImageView;
    std::shared_ptr<ui::Layer> imgMaskLayer;
    std::shared_ptr<ui::Layer> phoneLayer;
    std::shared_ptr<ui::GradientLayer> posterGradientLayer;
    std::shared_ptr<ui::GradientLayer> bgGradientLayer;
    std::shared_ptr<ui::Layer> watermarkLayer;
    std::shared_ptr<ui::Button> deleteButton;
    std::vector<std::shared_ptr<TextNodeView>> textItemArray;        // in the order of the node's texts
    std::vector<std::shared_ptr<StickerNodeView>> stickerItemArray;  // in the order of the node's stickers

    void configWithImageNode(const ImageNodePtr& node, bool loadImage);
    void setupViews() override;
    void setupGradient();
    void setupWatermark();
    // The node's texts from fresh copies, not editable, placed in cell coordinates.
    void setupTexts();
    void reloadAllTexts();
    // The node's stickers, widthRatio x the cell's width wide; one without area is left out.
    void setupStickers();
    void reloadAllStickers();
    // TextNodeViewDelegate: the texts place themselves on the cell.
    ui::View* getContainerView() override { return contentView().get(); }
    // The corner radius the photo window gets.
    double windowCornerRadius() const;
    // Requests made by the current configuration (a later one drops earlier answers).
    std::uint64_t configuration() const { return configuration_; }

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void showPicture(const gfx::ImagePtr& picture, std::uint64_t configuration);
    std::uint64_t configuration_ = 0;
};

// The device's frame picture for its colour, turned for a landscape device; nullptr when the bundle
// has none.
gfx::ImagePtr deviceFramePicture(const DeviceModel& device);

}  // namespace vl
