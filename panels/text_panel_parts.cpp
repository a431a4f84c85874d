/*
 * Loads a stored colour list into the thumbs and finds where one item sits in them.
 */
#include "panels/text_panel_parts.h"

namespace vl {

void showStoredColors(TextColorThumbs& thumbs, const ColorValueList& list) {
    thumbs.dataSource = list;
    thumbs.collectionView()->reloadData();
}

gfx::Rect thumbItemFrame(const TextColorThumbs& thumbs, long index) {
    const auto& cv = thumbs.collectionView();
    // Finishes pending layout first, so frames are current after a reload.
    cv->layoutIfNeeded();
    auto attributes = cv->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(index, 0));
    if (!attributes) return {};
    return cv->convertRectTo(attributes->frame(), &thumbs);
}

}  // namespace vl
