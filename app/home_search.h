#pragma once
// The parts of the home screens' tag search that the phone's home screen and the tablet's search
// popup build alike: the rounded search body, its field, the wrapped tag list, and what a change of
// the field's text does.

#include <memory>

#include "controls/top_scroll_tab_view.h"
#include "platform/base/notification_center.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace vl {

class PhotoLabView;

// Corner radius 18, clipping, a 1-point border in the search colour, touches on.
std::shared_ptr<ui::View> makeSearchBody();
// Left-aligned white 14-point semibold text, return key Send, the localised "Search" placeholder.
std::shared_ptr<ui::TextField> makeSearchField(const std::shared_ptr<ui::TextFieldDelegate>& delegate);
// The tags of FeatureTagTable at `frame`, wrapped (padding 15, spacing 12, none selected), clipping,
// then as tall as their content. A tap hands the tag's numbers to `catalogue()` (looked up then).
std::shared_ptr<TopScrollTabView> makeTagList(const gfx::Rect& frame,
                                              std::function<std::shared_ptr<PhotoLabView>()> catalogue);
// The text-change notification of any field: acts only when `field` sent it. The field's text goes
// to the catalogue's text search and the field's undo history is cleared.
void searchTextDidChange(const base::Notification& notification, ui::TextField* field, PhotoLabView* catalogue);

}  // namespace vl
