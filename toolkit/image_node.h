#pragma once
// ImageNode: the model of one photo of the Grid collage editor: its source (a library asset, an
// image, or an image file), the crop as fractions of the source, the filter applied to it, the
// cell's background and mask, texts and stickers, corners, watermark and device frame, and how
// large the content sits in its cell. PhotoNode: a small picked-photo model.
//
// Crops follow the slot model: imgWidthRatio and imgHeightRatio are the crop's size as fractions
// of the source; imgXRatio and imgYRatio place the source's left and top edges relative to the
// crop's, as fractions of the source, 0 or less. Nodes are edited on the main thread; a renderer
// elsewhere reads them and writes only the two cached pictures.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"
#include "toolkit/device_manager.h"
#include "toolkit/sticker_node.h"
#include "toolkit/text_node.h"
#include "toolkit/watermark_node.h"

namespace vl {

// A Grid photo's source: a library asset, an image, or the path of an image file; monostate for
// anything else.
using GridPhotoSource = std::variant<std::monostate, photos::Asset, gfx::ImagePtr, std::string>;

class ImageNode {
public:
    ImageNode();
    static std::shared_ptr<ImageNode> make() { return std::make_shared<ImageNode>(); }

    std::int64_t index = 0;
    double imgSrcWidth = 720;
    double imgSrcHeight = 720;
    double imgXRatio = 0;
    double imgYRatio = 0;
    double imgWidthRatio = 1;
    double imgHeightRatio = 1;
    std::optional<photos::Asset> asset;
    std::string filePath;
    gfx::ImagePtr image;
    bool imgCropped = false;
    bool imageVisible = true;
    std::int64_t filterType = 0;
    std::int64_t blurRadius = 0;
    std::vector<gfx::Color> bgColorArray{gfx::Color::displayP3(1, 1, 1, 1)};
    std::int64_t bgDirection = 2;
    std::vector<std::shared_ptr<StickerNode>> stickerNodeArray;
    std::vector<TextNodePtr> textNodeArray;
    double lightness = 0;
    gfx::ImagePtr maskImage;
    std::int64_t maskIndex = 0;
    double cornerRadiusRatio = 0;
    std::shared_ptr<WatermarkNode> watermark;
    gfx::Point contentCenter{0.5, 0.5};
    double deviceTransformAngle = 0;
    gfx::ImagePtr tempRenderImage;
    gfx::ImagePtr tempGradientBgImage;
    double nodeTargetRatio = 0;

    // Store the source; a present one also sets the source size (an asset's pixels, an image's
    // points). Storing nothing keeps the sizes.
    void setAsset(std::optional<photos::Asset> asset);
    void setImage(gfx::ImagePtr image);
    // The photo becomes the only source (a path is read through the bounded decoder into `image`;
    // an unreadable file leaves `image` empty and `filePath` set), then the crop for the ratio.
    void setupWithPhoto(const GridPhotoSource& photo, double targetRatio);

    const std::shared_ptr<DeviceModel>& device() const { return device_; }
    // Stores the device, sets the content scale (0.75 with a device, 1 without) and crops again for
    // the current content ratio.
    void setDevice(std::shared_ptr<DeviceModel> device);

    // The source ratio while the stored value is 0 or less.
    double contentTargetRatio() const;
    void setContentTargetRatio(double ratio) { contentTargetRatio_ = ratio; }
    // 1 whenever a device with mId below 10 is set, else the stored value.
    double contentScale() const;
    void setContentScale(double scale) { contentScale_ = scale; }

    // imgSrcWidth / imgSrcHeight when their product is above 0, else 1.
    double imgSrcRatio() const;
    // The crop's own aspect ratio.
    double imgVisibleRatio() const;

    void reloadWithTargetRatio(double targetRatio);
    gfx::Rect imgClipRect() const;
    gfx::Rect imgFrameWithWidth(double width) const;
    gfx::Size nodeSizeWithMaxSize(gfx::Size size) const;
    gfx::Size nodeSizeWithWidth(double width) const;
    gfx::Size nodeSizeWithHeight(double height) const;
    gfx::Rect contentBoundsWithSize(gfx::Size size) const;
    gfx::Rect maskFrameWithSize(gfx::Size size) const;
    bool emptyNode() const;

private:
    std::shared_ptr<DeviceModel> device_;
    double contentTargetRatio_ = 0;
    double contentScale_ = 1;
};

using ImageNodePtr = std::shared_ptr<ImageNode>;

// A picked photo with its placement in a box.
class PhotoNode {
public:
    std::string nodeID;
    std::optional<photos::Asset> asset;
    gfx::ImagePtr image;
    double srcWidth = 0, srcHeight = 0;
    double x = 0, y = 0, targetWidth = 0, targetHeight = 0;
    gfx::Rect ratioRect;   // fractions; empty until the first frameWithSize

    static std::vector<std::shared_ptr<PhotoNode>> photoNodesWithAssets(const std::vector<photos::Asset>& assets);
    // The source's frame in a box of that size, filling it (computed once, then kept as fractions).
    gfx::Rect frameWithSize(gfx::Size size);
};

}  // namespace vl
