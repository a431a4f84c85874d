#pragma once
// LabNode: one photo slot of a template with everything that styles it: the photo (a library
// asset, an image, or a catalogue thumbnail's demo picture), the source size, the crop as
// fractions of the source, the slot's aspect ratio, a caption, border or device frame, corners,
// paddings, shadow, the background behind the slot, a watermark, stickers and texts, and the
// slot's frame and centre on the canvas.
//
// Crops: widthRatio and heightRatio are the crop's size as fractions of the source, in (0, 1];
// xRatio and yRatio place the source's top-left corner relative to the crop's, as fractions of the
// source, 0 or less. Nodes live in std::shared_ptr, are edited in place on the main thread and
// only read by renderers elsewhere.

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

// A picked photo: a library asset or an image; monostate stands for anything else.
using PhotoItem = std::variant<std::monostate, photos::Asset, gfx::ImagePtr>;

class LabNode {
public:
    LabNode();
    static std::shared_ptr<LabNode> make() { return std::make_shared<LabNode>(); }
    // A node for slot `labIndex` of a canvas whose nodes are made together: its nid is the creation
    // time plus the index, so the ids of one canvas differ.
    static std::shared_ptr<LabNode> nodeWithIndex(std::int64_t labIndex);

    std::int64_t nid = 0;                 // milliseconds since 2001-01-01 at creation
    std::int64_t labIndex = 0;
    gfx::ImagePtr filterImage;            // filtered copy of the photo, kept by the slot view
    double xRatio = 0;
    double yRatio = 0;
    double widthRatio = 1;
    double heightRatio = 1;
    double targetRatio = 0;               // width / height asked for the slot; <= 0: the source's own
    bool clipped = false;                 // a crop to a positive target ratio was made
    bool imageVisible = true;
    bool forWatermark = false;            // a photo of the batch watermark tool
    TextNodePtr titleNode;                // the caption
    std::int64_t borderType = 0;          // 0 plain photo, 1 device frame
    gfx::Color imgBorderColor = gfx::Color::displayP3(1, 1, 1, 1);
    std::int64_t imgBorderWidth = 0;
    std::int64_t imgBorderLeft = 0, imgBorderRight = 0, imgBorderTop = 0, imgBorderBottom = 0;
    std::int64_t imgCornerRadius = 0;
    std::optional<gfx::Color> bgColor;    // read by widget style cells
    bool isWidget = false;
    gfx::Rect bounds;                     // slot frame in canvas points
    gfx::Point ratioCenter{0.5, 0.5};     // slot centre, fractions of the canvas
    double contentRatio = 0.5;            // shorter side of a freely placed slot / canvas width
    double transformAngle = 0;            // degrees
    DeviceModelPtr device;                // device mock-up of a device-frame slot
    gfx::ConstBitmapPtr phoneImageRef;    // the device frame picture (loadPhoneImage)
    std::int64_t ratioIndex = 0;
    WatermarkNodePtr watermark;
    std::vector<gfx::Color> tubeArray;
    std::optional<gfx::Color> tubeColor;
    std::vector<gfx::Color> canvasColorArray;   // one solid, more a gradient; empty: none
    std::int64_t canvasDirection = 0;           // GradientDirection
    gfx::ImagePtr bgImage;
    std::optional<photos::Asset> bgAsset;
    bool allowBlurBg = false;
    std::int64_t bgBlurRadius = 0;
    gfx::ImagePtr bgBlurImage;
    std::int64_t bgIdx = -1;              // -1: no entry of the host's background list
    std::int64_t paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    std::int64_t itemCorner = 0;
    std::optional<gfx::Color> shadowColor;
    std::int64_t shadowRadius = 0;
    gfx::Size shadowOffset;
    double shadowOpacity = 0;
    std::vector<StickerNodePtr> stickerNodeArray;
    std::vector<TextNodePtr> textNodeArray;

    // The source. Setting one that is present also takes its size (an asset's pixels, an image's
    // size); setting none keeps the size.
    const gfx::ImagePtr& demoImg() const { return demoImg_; }
    void setDemoImg(gfx::ImagePtr image);
    const std::optional<photos::Asset>& asset() const { return asset_; }
    void setAsset(std::optional<photos::Asset> asset);
    const gfx::ImagePtr& image() const { return image_; }
    void setImage(gfx::ImagePtr image);

    // The source size; 1 whenever the stored value is 0 or less.
    double srcWidth() const { return srcWidth_ > 0 ? srcWidth_ : 1; }
    double srcHeight() const { return srcHeight_ > 0 ? srcHeight_ : 1; }
    void setSrcWidth(double width) { srcWidth_ = width; }
    void setSrcHeight(double height) { srcHeight_ = height; }
    double srcRatio() const { return srcWidth() / srcHeight(); }

    // Clears the demo picture, stores the photo as asset or image (the other one and anything that
    // is neither become none) and crops the centre to `ratio`.
    void setupWithPhoto(const PhotoItem& photo, double ratio);
    // The centre crop for a target ratio (width / height); <= 0 shows the whole source.
    void reloadWithTargetRatio(double ratio);
    // The frame of the whole source in slot coordinates when the crop is drawn `width` points wide.
    gfx::Rect frameWithWidth(double width) const;
    // The crop in source units.
    gfx::Rect clipRect() const;
    // Bounds of a freely placed slot whose shorter side is `maxWidth`.
    void setupBoundsWithMaxWidth(double maxWidth);
    // No asset, image or demo picture.
    bool emptyNode() const;
    // The caption's font name without blanks with "-Bold" appended, when that font exists; the
    // caption's name unchanged otherwise.
    std::string textFontName() const;
    // Loads the frame picture of the device's chosen colour, turned when the device is landscape.
    void loadPhoneImage();

private:
    gfx::ImagePtr demoImg_;
    std::optional<photos::Asset> asset_;
    gfx::ImagePtr image_;
    double srcWidth_ = 720;
    double srcHeight_ = 720;
};

using LabNodePtr = std::shared_ptr<LabNode>;

}  // namespace vl
