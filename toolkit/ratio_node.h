#pragma once
// RatioNode: one aspect-ratio choice of the cutting tool's ratio list.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/image.h"

namespace vl {

class RatioNode {
public:
    gfx::ImagePtr image;        // list icon
    std::string title;          // display title
    std::string ratioString;    // the ratio as shown, "3:4"
    double ratio = 0;           // width / height
    std::int64_t cutType = 0;   // cut kind

    // A node whose icon is the bundle's "<name>.png" (read by path, no resolution variants; none
    // when missing) and whose title and ratios are the arguments.
    static std::shared_ptr<RatioNode> nodeWithImageName(const std::string& name, const std::string& title,
                                                        const std::string& ratioString, double ratio);
};

using RatioNodePtr = std::shared_ptr<RatioNode>;

}  // namespace vl
