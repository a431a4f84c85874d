/*
 * Turns a text node into the layers that cut the photo and, when it has a stroke, draw its
 * outline. Both get the same fit, angle and centre, so they coincide.
 */
#include "templates/effects/text_mask_pair.h"

#include "canvas/glyph_mask.h"
#include "platform/ui/layer.h"

namespace vl {

double textMaskFit(gfx::Size text, gfx::Size panel) {
    const double tw = text.width, th = text.height, pw = panel.width, ph = panel.height;
    // A text 400 wide in a 350 panel gives 340 / 400 = 0.85.
    if (tw > pw - 10 && tw > 0) return (pw - 10) / tw;
    if (th > ph - 10 && th > 0) return (ph - 10) / th;
    return 1;
}

TextMaskPair makeTextMaskPair(TextNode& node, gfx::Size panel, double scale) {
    TextMaskPair pair;
    pair.fit = textMaskFit(node.bounds.size, panel);
    const gfx::Point centre{panel.width * node.ratioCenter.x, panel.height * node.ratioCenter.y};
    const double angle = double(node.transformAngle);
    pair.mask = makeGlyphMask(node, pair.fit, angle, centre, scale);
    pair.mask->setAlignmentMode(ui::TextLayer::Alignment::Center);
    if (node.strokeWidth > 0) {
        std::shared_ptr<TextNode> copy = node.copiedNode();
        // Zero alpha hides the fill, leaving the photo visible inside the stroke.
        copy->textColorArray = {gfx::Color::displayP3(1, 1, 1, 0)};
        pair.outline = makeGlyphMask(*copy, pair.fit, angle, centre, scale);
        pair.outline->setAlignmentMode(ui::TextLayer::Alignment::Center);
    }
    return pair;
}

}  // namespace vl
