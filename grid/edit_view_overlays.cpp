// The single-photo editor as the host of the photo's own texts and stickers: the canvas is the
// cell (containerView), the lists are the node's, and every change reaches the Grid editor
// through editBlock.
#include "app/shell/view_frame.h"
#include "controls/touch_views.h"
#include "grid/edit_view_controller.h"
#include "panels/text_setting_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"

namespace vl {

ui::View* EditViewController::captionContainer() { return containerView.get(); }

gfx::Size EditViewController::captionContentSize() { return containerView ? containerView->bounds().size : gfx::Size{}; }

gfx::Point EditViewController::captionTouchOrigin() { return containerView ? containerView->beganPoint : gfx::Point{}; }

std::weak_ptr<CaptionCanvas> EditViewController::captionSelf() { return weakSelf<EditViewController>(); }

std::optional<CaptionCanvas::CaptionPanel> EditViewController::openCaptionPanel(double bodyHeight) {
    initBottomViewWithHeight(bodyHeight);
    return captionPanelIn(bottomPanel, bottomHeaderHeight);
}

void EditViewController::openCaptionTool() {
    if (textItem && menuView) mainMenuView(*menuView, textItem);
}

void EditViewController::textAction() {
    // Text editing comes first here, so that the panel offers fill and turning.
    editingText = true;
    containerView->setAllowSwipe(true);
    imagePanGesture->setEnabled(false);
    srcImageView->setUserInteractionEnabled(false);
    openTextPanel(true);
}

std::optional<GridOverlays::HandleBox> EditViewController::frameHandleBox() {
    // The content pinch is on exactly while the Device tool's panel is open.
    if (!bodyView || !devicePickerView || !contentPinchGesture || !contentPinchGesture->isEnabled() || !imageNode->device())
        return std::nullopt;
    return HandleBox{bodyView->bounds().size, imageNode->deviceTransformAngle};
}

void EditViewController::placeDeviceHandles() {
    if (editingText || editingSticker || !bodyView) return;
    if (frameHandleBox()) {
        setupEditToolViewWithCenter(bodyView->center());
        return;
    }
    // A frame taken away leaves nothing to go round.
    for (auto* handle : {&deleteButton, &panButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
}

void EditViewController::overlaysChanged() {
    imageNode->textNodeArray = textNodeArray;
    imageNode->stickerNodeArray = stickerNodeArray;
    callEditBlock();
}

void EditViewController::openStickerPicker() {
    isSticker = true;
    pickPhotoAction();
}

}  // namespace vl
