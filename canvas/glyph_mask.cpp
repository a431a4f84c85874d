#include "canvas/glyph_mask.h"

#include <numbers>

#include "platform/ui/layer.h"

namespace vl {

std::shared_ptr<ui::TextLayer> makeGlyphMask(TextNode& node, double fit, double angleDegrees, gfx::Point center,
                                             double scale) {
    auto mask = ui::TextLayer::make();
    mask->setBounds({0, 0, node.bounds.size.width, node.bounds.size.height});
    mask->setString(node.attributedTextWithLineSpacing(0));
    mask->setWrapped(true);
    mask->setPosition({scale * center.x, scale * center.y});
    const double k = fit * scale;
    mask->setAffineTransform(gfx::AffineTransform::scale(k, k).concat(
        gfx::AffineTransform::rotation(angleDegrees * std::numbers::pi / 180.0)));
    return mask;
}

std::shared_ptr<ui::TextLayer> applyGlyphMask(ui::Layer& layer, TextNode& node, double fit, double angleDegrees,
                                              gfx::Point center, double scale) {
    auto mask = makeGlyphMask(node, fit, angleDegrees, center, scale);
    layer.setMask(mask);
    return mask;
}

}  // namespace vl
