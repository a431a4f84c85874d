#pragma once
// The text-mask templates' letters: a photo seen through a text's letters, and the text's outline
// drawn over it. The mask is the text at its own box size, scaled by the fit factor (never
// enlarged) and turned by its angle about the box's centre; the outline is a copy of the same text
// with a transparent fill, so only its stroke shows, in the same geometry.

#include <memory>

#include "platform/gfx/geometry.h"
#include "toolkit/text_node.h"

namespace ui {
class TextLayer;
}

namespace vl {

// The fit factor of a text box in a panel: (pw - 10) / tw when the text is wider than the panel
// less 10 points, else (ph - 10) / th when it is taller than that, else 1.
double textMaskFit(gfx::Size text, gfx::Size panel);

struct TextMaskPair {
    std::shared_ptr<ui::TextLayer> mask;
    std::shared_ptr<ui::TextLayer> outline;   // null when the text has no stroke
    double fit = 1;
};

// Both layers for `node` (bounds set up) in a panel of `panel` points, centred at the node's
// ratioCenter of the panel; every length times `scale`.
TextMaskPair makeTextMaskPair(TextNode& node, gfx::Size panel, double scale = 1);

}  // namespace vl
