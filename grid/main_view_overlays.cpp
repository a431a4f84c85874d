// The Grid editor as the host of the collage's own texts and stickers: the canvas is the photo
// grid, whose content is the collage, and the lists are the editor's.
#include "app/shell/view_frame.h"
#include "controls/touch_views.h"
#include "grid/main_view_controller.h"
#include "panels/text_setting_view.h"
#include "platform/ui/button.h"

namespace vl {

ui::View* MainViewController::captionContainer() { return collectionView.get(); }

gfx::Size MainViewController::captionContentSize() {
    return {double(collectionContentWidth), double(collectionContentHeight)};
}

gfx::Point MainViewController::captionContentOffset() {
    return collectionView ? collectionView->contentOffset() : gfx::Point{};
}

gfx::Point MainViewController::captionTouchOrigin() { return collectionView ? collectionView->beganPoint : gfx::Point{}; }

std::weak_ptr<CaptionCanvas> MainViewController::captionSelf() { return weakSelf<MainViewController>(); }

std::optional<CaptionCanvas::CaptionPanel> MainViewController::openCaptionPanel(double bodyHeight) {
    initBottomViewWithHeight(bodyHeight);
    return captionPanelIn(bottomPanel, bottomHeaderHeight);
}

void MainViewController::openCaptionTool() {
    if (textItem && menuView) mainMenuView(*menuView, textItem);
}

void MainViewController::textAction() {
    collectionView->setScrollEnabled(false);
    collectionView->setAllowSwipe(true);
    // Fill and turning only when the tool opens while text editing is already on.
    openTextPanel(editingText);
}

void MainViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (editingTextView) editingTextView->resignFirstResponder();
}

void MainViewController::startStickerTool() {
    if (dataSource.empty()) {
        addEmptyNodeAction();
        collectionView->reloadData();
    }
    stickerAction();
}

void MainViewController::openStickerPicker() {
    isSticker = true;
    pickPhotoAction();
}

}  // namespace vl
