#pragma once
// StickerNode: a photo placed as a sticker on a canvas, able to render itself as a layer for
// export. Geometry is in fractions of the canvas. Edited in place on the main thread; an export
// takes copiedNode() on the main thread and renders the copy on its worker.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"

namespace ui {
class Layer;
}

namespace vl {

class StickerNode {
public:
    StickerNode();
    static std::shared_ptr<StickerNode> make() { return std::make_shared<StickerNode>(); }

    std::string tid;                           // milliseconds since 2001-01-01 at creation, as decimal text
    std::int64_t index = 0;
    double transformAngle = 0;                 // degrees
    gfx::Point centerPoint{0.5, 0.5};          // fractions of the canvas width and height
    double widthRatio = static_cast<double>(0.3f);   // sticker width / canvas width
    double cornerRatio = 0;
    double srcRatio = 1;                       // picture width / height
    bool alpha = false;                        // kept for the owner
    gfx::Rect contentRatioRect{0, 0, 1, 1};    // visible part of the picture, fractions
    gfx::Rect tempFrame;                       // scratch frame for the owner

    const std::optional<photos::Asset>& asset() const { return asset_; }
    // Stores the asset; one with a positive size also sets srcRatio.
    void setAsset(std::optional<photos::Asset> asset);
    const gfx::ImagePtr& image() const { return image_; }
    // Stores the picture; a picture also sets srcRatio.
    void setImage(gfx::ImagePtr image);

    // A layer showing the sticker on a canvas of `canvasSize`: width canvas width x widthRatio,
    // centred at centerPoint, turned by transformAngle. An asset's picture is fetched synchronously
    // (a square thumbnail of twice the width). A sticker without a picture or without area gives a
    // layer without contents. Reads the node only; any thread, for a node no one edits meanwhile.
    std::shared_ptr<ui::Layer> stickerLayerWithCanvasSize(gfx::Size canvasSize) const;

    // An independent copy with the same values, tid included.
    std::shared_ptr<StickerNode> copiedNode() const { return std::make_shared<StickerNode>(*this); }

private:
    std::optional<photos::Asset> asset_;
    gfx::ImagePtr image_;
};

using StickerNodePtr = std::shared_ptr<StickerNode>;

}  // namespace vl
