#pragma once
// WatermarkNode: the watermark of a canvas, a photo slot or a Grid photo. It renders itself
// through the style view of its WatermarkType (see watermark_registry.h); type 13 is the user's
// own picture, which the owner stores in `image`.

#include <memory>
#include <optional>
#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "toolkit/watermark_registry.h"

namespace vl {

class WatermarkNode {
public:
    // subtitle is the stored "StoreKey_DeviceName"; when that is absent, the running device's
    // model name, which is then stored.
    WatermarkNode();
    static std::shared_ptr<WatermarkNode> make() { return std::make_shared<WatermarkNode>(); }
    // The device name a new watermark shows and stores: the running device's marketing name, or
    // its generic model name ("iPhone") when the name table does not know its identifier.
    static std::string runningDeviceName();

    gfx::Point position{0.5, 0.5};          // centre, fractions of the canvas
    gfx::ImagePtr image;                    // the last rendering, or the user's picture for type 13
    double alpha = 1;
    double ratio = 0.5;                     // width / canvas width
    std::optional<gfx::Color> tintColor;    // none: white, stored at the first rendering
    std::string title;                      // first line, the user's text
    std::string subtitle;                   // second line, the device text
    long type = WatermarkTypeDefault;

    // The style of `type` rendered full size into `size`, stored in `image` and returned; none (and
    // `image` kept) for types 1, 13, any other type without a style, and an empty size.
    gfx::ImagePtr screenshotWithSize(gfx::Size size);

    std::shared_ptr<WatermarkNode> copiedNode() const { return std::make_shared<WatermarkNode>(*this); }
};

using WatermarkNodePtr = std::shared_ptr<WatermarkNode>;

}  // namespace vl
