/*
 * Builds a temporary view tree for the block (box, body, label for each caption) and takes a
 * screenshot of it. Frames, centres and font size are all multiplied by the scale first, so the
 * body's transform has only the remaining fit to make.
 */
#include "canvas/caption_block_picture.h"

#include <cmath>

#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "toolkit/public_function.h"

namespace vl {

double captionFitScale(gfx::Size copySize, gfx::Size boxSize) {
    double k = 1;
    if (copySize.height > boxSize.height && copySize.height > 0) k = boxSize.height / copySize.height;
    // Tests the width left after the height step: 400 x 40 in 100 x 20 gives k = 0.5, width 200,
    // then 0.5 * 100 / 200 = 0.25.
    if (copySize.width * k > boxSize.width && copySize.width > 0) k *= boxSize.width / (copySize.width * k);
    return k;
}

gfx::ImagePtr captionBlockPicture(gfx::Size blockSize, const std::vector<CaptionPictureItem>& items, double scale) {
    const gfx::Size size{scale * blockSize.width, scale * blockSize.height};
    // The negated tests refuse NaN as well as zero and negative sizes.
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    auto block = ui::make<ui::View>(gfx::Rect{0, 0, size.width, size.height});
    for (const CaptionPictureItem& item : items) {
        if (!item.node) continue;
        auto box = ui::make<ui::View>(gfx::Rect{scale * item.boxFrame.x(), scale * item.boxFrame.y(),
                                                scale * item.boxFrame.width(), scale * item.boxFrame.height()});
        block->addSubview(box);
        TextNodePtr copy = item.node->copiedNode();
        copy->fontSize = static_cast<std::int64_t>(std::trunc(scale * static_cast<double>(item.node->fontSize)));
        // Must follow the font size change, as the bounds read next size the label and body: 15 at
        // scale 2.5 becomes 37.
        copy->setupBounds();
        gfx::Size copySize = copy->bounds.size;
        auto label = ui::make<ui::Label>(gfx::Rect{0, 0, copySize.width, copySize.height});
        label->setAttributedText(copy->attributedTextWithLineSpacing(0));
        if (item.fitLabel) {
            // Replaces copySize too, so the body and the fit below use the measured size.
            copySize = label->sizeThatFits({999, 999});
            label->setFrame({0, 0, copySize.width, copySize.height});
        }
        auto body = ui::make<ui::View>(gfx::Rect{0, 0, copySize.width, copySize.height});
        body->setCenter({scale * item.bodyCenter.x, scale * item.bodyCenter.y});
        body->addSubview(label);
        const double k = item.bodyScale ? *item.bodyScale : captionFitScale(copySize, box->bounds().size);
        body->setTransform(gfx::AffineTransform::scale(k, k));
        box->addSubview(body);
    }
    return PublicFunction::screenshotWithView(block, 0);
}

}  // namespace vl
