#pragma once
// The controls the text panels are built from that other parts of the application provide: the
// segmented control, the recent colour thumbs and the full colour strip, under the names the panels
// use for them, with the two helpers the panels and their tests share.

#include "controls/custom_segmented_control.h"
#include "panels/color_setting_view.h"
#include "panels/color_thumb_view.h"
#include "panels/text_panel_types.h"
#include "platform/gfx/geometry.h"

namespace vl {

using TextSegmentedControl = CustomSegmentedControl;
using TextColorThumbs = ColorThumbView;
using TextColorStrip = ColorSettingView;

// Replaces the thumbs' shown list by a stored one and reloads them.
void showStoredColors(TextColorThumbs& thumbs, const ColorValueList& list);
// The frame of the thumbs' item `index` (the "more" cell at moreItemIndex()) in the thumbs' space;
// empty for an index the thumbs do not show.
gfx::Rect thumbItemFrame(const TextColorThumbs& thumbs, long index);

}  // namespace vl
