// The photo wallpaper editor's text boxes: the editor hosts the shared caption component on its
// canvas container. The Text tool opens the text panel in the bottom panel; the keyboard lifts the
// panel so that only its header shows above it.
#include <algorithm>

#include "controls/custom_blur_button.h"
#include "panels/text_setting_view.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/pan.h"
#include "platform/ui/text_view.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/view_animation.h"
#include "wallpapers/calendar_views.h"
#include "wallpapers/photo_wallpaper_view_controller.h"

namespace vl {

gfx::Size PhotoWallpaperViewController::captionContentSize() {
    return containerView ? containerView->bounds().size : gfx::Size{};
}

// Returns the panel's views right after asking for the panel to open; the block does its work as
// the follow-up. It holds the editor weakly, so a pending follow-up does not keep the editor
// alive, and it does nothing if text editing has ended.
std::optional<CaptionCanvas::CaptionPanel> PhotoWallpaperViewController::openCaptionPanel(double bodyHeight) {
    auto weak = weakSelf<PhotoWallpaperViewController>();
    showBottomView(bodyHeight, [weak] {
        auto self = weak.lock();
        if (!self || !self->editingText) return;
        // The follow-up of the opened panel: a first box at once, or the only box selected.
        if (self->textNodeArray.empty()) {
            self->addTextAction(self->addTextButton.get());
        } else if (self->textNodeArray.size() == 1) {
            const TextNodePtr& node = self->textNodeArray.front();
            // The node is selected and handed to the panel before its view is looked up. If the
            // view is missing, only the highlight and the edit tools are skipped.
            self->etid = node->tid;
            if (self->textSettingView) self->textSettingView->setTextNode(node);
            auto view = self->textViewDictionary[node->tid];
            if (!view) return;
            view->setHighlighted(true);
            view->setEditing(true);
            self->editingTextView = view;
            self->setupEditToolViewWithCenter(view->center());
        }
    });
    // Without all three views the caption component gets no panel at all, rather than one with
    // null parts.
    if (!bottomHeaderView || !bottomBodyView || !bottomCloseButton) return std::nullopt;
    return CaptionPanel{bottomHeaderView, bottomBodyView, bottomCloseButton->frame().x(), bottomHeaderHeight};
}

void PhotoWallpaperViewController::textAction() {
    containerView->setAllowSwipe(true);
    if (auto paper = paperView()) {
        // The paper stops taking touches while text is edited, so taps and pans are not taken by
        // the photo slots.
        paper->setUserInteractionEnabled(false);
        paper->setMultipleTouchEnabled(false);
    }
    allowMultiText = true;
    textActionWithAllowAlignment(true, true, true, true, true, editingText, editingText);
}

void PhotoWallpaperViewController::openCaptionTool() {
    if (textItem && menuView) mainMenuView(*menuView, textItem);
}

// The edit handles are shared by text boxes and calendar tiles. Text editing takes precedence, and
// the calendar branch applies only while its tool is open.
void PhotoWallpaperViewController::deleteAction() {
    if (!editingText && calendarToolOpen()) {
        // The calendar's delete handle: as a second tap on the selected tile.
        calendarListView->setSelectedIndex(-1);
        calendarSelected(nullptr);
        return;
    }
    CaptionCanvas::deleteAction();
}

void PhotoWallpaperViewController::panMoveAction(ui::PanGestureRecognizer& pan) {
    if (!editingText && calendarToolOpen()) {
        calendarPanAction(pan);
        return;
    }
    CaptionCanvas::panMoveAction(pan);
}

// Finds the box whose text view sent the change by comparing addresses; an unknown sender changes
// nothing.
void PhotoWallpaperViewController::textViewDidChangeNotify(const void* sender) {
    if (!sender) return;
    for (auto& [tid, view] : textViewDictionary) {
        if (!view || sender != view->textView.get()) continue;
        // Marked text is input still being composed, for example by a Chinese keyboard. Refreshing
        // the box then could break the composition, so it waits for a later change without marked
        // text.
        if (view == editingTextView && !view->textView->markedTextRange()) {
            // The selection is saved around the update and put back, so the cursor stays where the
            // user is typing.
            const auto range = view->textView->selectedRange();
            updateEditingTextView();
            view->textView->setSelectedRange(range);
        }
        if (auto* undo = view->textView->undoManager()) undo->removeAllActions();
        return;
    }
}

namespace {

double keyboardEndHeight(const base::Notification& n) {
    if (auto frame = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey)) return frame->height();
    return 0;
}

}  // namespace

void PhotoWallpaperViewController::keyboardWillShow(const base::Notification& n) {
    // A missing or zero end frame keeps the last known height instead of dropping the panel.
    if (const double height = keyboardEndHeight(n); height > 0) keyboardHeight = height;
    if (textDoneButton) textDoneButton->setHidden(false);
    updateBottomViewPosition();
}

void PhotoWallpaperViewController::keyboardWillHide(const base::Notification&) {
    // A keyboard hiding outside text editing leaves the stored height and the panel alone.
    if (!editingText) return;
    keyboardHeight = 0;
    if (textDoneButton) textDoneButton->setHidden(true);
    updateBottomViewPosition();
}

void PhotoWallpaperViewController::keyboardWillChangeFrame(const base::Notification& n) {
    const double height = keyboardEndHeight(n);
    // An unchanged height returns early, so the panel is not animated again to the same place.
    if (height == keyboardHeight) return;
    keyboardHeight = height;
    updateBottomViewPosition();
}

void PhotoWallpaperViewController::updateBottomViewPosition() {
    if (!editingText || !bottomContainerView) return;
    const double H = view()->bounds().height(), P = bottomContainerView->bounds().height();
    // With the keyboard down the panel rests above the bottom gap. Otherwise its top is one header
    // height above the keyboard: with H 844, a keyboard of 300 and a header of 50, the top is at
    // 494 and the header ends at 544, where the keyboard begins. The body lies behind it.
    const double y = keyboardHeight <= 1 ? H - P / 2 - bottomGap() : H - keyboardHeight - bottomHeaderHeight + P / 2;
    auto panel = bottomContainerView;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [panel, y] { panel->setCenter({panel->center().x, y}); });
}

}  // namespace vl
