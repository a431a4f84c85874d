#include "editor/lab_stack_resize.h"

#include <cmath>

namespace vl {

std::optional<gfx::Rect> stackResizedFrame(const gfx::Rect& frame, gfx::Size size) {
    // A size that is not a number never compares as a change.
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
    if (std::abs(size.width - frame.width()) < kStackResizeThreshold &&
        std::abs(size.height - frame.height()) < kStackResizeThreshold)
        return std::nullopt;
    const gfx::Point centre = frame.center();
    return gfx::Rect{centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

}  // namespace vl
