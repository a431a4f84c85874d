// The unit start and end points of a gradient fill by direction (declared in text_node.h), in a file
// of its own so that the colour strips can be built without the text model.
#include "toolkit/text_node.h"

namespace vl {

std::pair<gfx::Point, gfx::Point> gradientPointsForDirection(long direction) {
    if (direction == GradientDirectionHorizontal) return {{0, 0.5}, {1, 0.5}};
    if (direction == GradientDirectionVertical) return {{0.5, 0}, {0.5, 1}};
    return {{0, 0}, {1, 1}};
}

}  // namespace vl
