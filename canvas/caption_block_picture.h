#pragma once
// The picture of a template's caption block for its export, drawn on the main thread before the
// export runs elsewhere.
//
// The block is `blockSize` canvas points drawn at `scale` (export pixels per canvas point divided
// by the main screen's scale) and rendered at the main screen's scale. Each caption is redrawn
// from a copy of its node whose font size is the integer part of `scale` × its own (the original
// node is left alone), so the text is set at the export's size rather than magnified. The copy
// sits in a box at `scale` × boxFrame, centred at `scale` × bodyCenter inside it; it is scaled
// by `bodyScale` when given, else fitted: shrunk to the box's height when taller, then to its
// width when still wider. Nothing is drawn behind the text (the picture is transparent there).

#include <optional>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "toolkit/text_node.h"

namespace vl {

struct CaptionPictureItem {
    TextNodePtr node;
    gfx::Rect boxFrame;     // the caption's box in the block, canvas points
    gfx::Point bodyCenter;  // the centre of the caption's text inside its box, canvas points
    std::optional<double> bodyScale;
    // The copy's label takes its fitting size (in a 999 x 999 box) instead of the copy's bounds.
    bool fitLabel = false;
};

// nullptr when the block has no area.
gfx::ImagePtr captionBlockPicture(gfx::Size blockSize, const std::vector<CaptionPictureItem>& items, double scale);

// The scale the fit above gives a copy of `copySize` in a box of `boxSize` (both in export points).
double captionFitScale(gfx::Size copySize, gfx::Size boxSize);

}  // namespace vl
