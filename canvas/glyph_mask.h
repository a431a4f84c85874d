#pragma once
// The glyph mask: a layer seen only through a caption's letters.
//
// The mask is a text layer with the caption's attributed text at the caption's own box size,
// scaled by the caption's fit factor, then turned by its angle, centred at `center` in the masked
// layer's coordinates. Put the masked layer in a clipping box and the turned text is cut to it.
// The export builds the same tree with every length multiplied by `scale`.
//
// Any thread for the layers; the node's attributed text is built here (its font is stored in the
// node), so call it where the node is otherwise used.

#include <memory>

#include "platform/gfx/geometry.h"
#include "toolkit/text_node.h"

namespace ui {
class Layer;
class TextLayer;
}  // namespace ui

namespace vl {

// The mask layer for `node` (its bounds as they stand; run setupBounds first).
std::shared_ptr<ui::TextLayer> makeGlyphMask(TextNode& node, double fit, double angleDegrees, gfx::Point center,
                                             double scale = 1);
// Makes the mask and sets it on `layer`; returns it.
std::shared_ptr<ui::TextLayer> applyGlyphMask(ui::Layer& layer, TextNode& node, double fit, double angleDegrees,
                                              gfx::Point center, double scale = 1);

}  // namespace vl
