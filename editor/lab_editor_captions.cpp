// Captions on the template canvas: the editor as the caption component's host (the canvas, the
// bottom panel, the tool menu's text entry), template captions handed to the text panel, and the
// edit tool shared between captions and stickers.
#include "editor/laboratory_view_controller.h"

#include <cmath>

#include "app/shell/view_frame.h"
#include "canvas/sticker_node_view.h"
#include "canvas/text_node_view.h"
#include "controls/custom_blur_button.h"
#include "panels/text_setting_view.h"
#include "app/shell/picture_table.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"

namespace vl {

// --- The caption component's host ------------------------------------------------------------------

ui::View* LaboratoryViewController::captionContainer() { return baseView_.get(); }

gfx::Size LaboratoryViewController::captionContentSize() { return baseView_ ? baseView_->viewSize : gfx::Size{}; }

gfx::Point LaboratoryViewController::captionContentOffset() {
    return baseView_ ? baseView_->contentOffset() : gfx::Point{};
}

gfx::Point LaboratoryViewController::captionTouchOrigin() {
    return baseView_ ? baseView_->beganPoint : gfx::Point{};
}

std::weak_ptr<CaptionCanvas> LaboratoryViewController::captionSelf() { return weakSelf<LaboratoryViewController>(); }

std::optional<CaptionCanvas::CaptionPanel> LaboratoryViewController::openCaptionPanel(double bodyHeight) {
    initBottomViewWithHeight(bodyHeight);
    if (!bottomHeaderView || !bottomBodyView || !bottomCloseButton) return std::nullopt;
    return CaptionPanel{bottomHeaderView, bottomBodyView, frame::x(*bottomCloseButton), bottomHeaderHeight};
}

void LaboratoryViewController::openCaptionTool() {
    if (MenuItemPtr text = menuItemOfType(MenuItemType::Text); text && menuView_) mainMenuView(*menuView_, text);
}

void LaboratoryViewController::captionsChanged() {
    if (borderNode) borderNode->textNodeArray = textNodeArray;
}

void LaboratoryViewController::captionAddButtonShown() {
    if (baseView_) baseView_->setAllowSwipe(true);
}

void LaboratoryViewController::addCaption(const TextNodePtr& node) {
    if (!baseView_ || !node) return;
    while (textViewDictionary.count(node->tid)) node->tid = std::to_string(std::stoll(node->tid) + 1);
    textNodeArray.push_back(node);
    auto view = addTextNodeView(node);
    view->setHighlighted(false);
    view->setEditing(false);
    captionsChanged();
}

namespace {

// The caption hand-off: the text panel on the template's caption. Returns whether the panel had to
// be opened for it (false when the panel of another caption took the node).
bool handOffCaption(LaboratoryViewController& e, const TextNodePtr& node, bool alignment,
                    std::function<void()> reload) {
    // Another tool's panel, or the free-text panel, gives way to the caption's panel at once; the
    // panel of another caption is kept and takes this node.
    if (e.toolPanel || (e.bottomContainerView && (!e.textSettingView || e.editingText)))
        e.finishActionWithAnimated(false);
    // A caption offers no button for adding free texts.
    e.allowMultiText = false;
    const bool built = e.textActionWithAllowAlignment(alignment, false, true, false, false, false, false);
    if (!e.textSettingView) return false;
    e.textSettingView->setTextNode(node);
    // The panel edits the caption's node in place; the template redraws it.
    e.textSettingView->updateBlock = [reload = std::move(reload)](const TextNodePtr&) {
        if (reload) reload();
    };
    return built;
}

}  // namespace

void LaboratoryViewController::editCaptionNode(const TextNodePtr& node, bool alignment, std::function<void()> reload) {
    if (!node || !baseView_) return;
    handOffCaption(*this, node, alignment, std::move(reload));
}

void LaboratoryViewController::editCaptionNodeAbovePanel(const TextNodePtr& node, bool alignment,
                                                         std::function<void()> reload, double areaBottom,
                                                         std::weak_ptr<ui::TextField> field) {
    if (!node || !baseView_) return;
    const bool built = handOffCaption(*this, node, alignment, std::move(reload));
    if (!textSettingView || !bottomContainerView) return;
    const double VW = frame::width(view()), VH = frame::height(view());
    const double hb = frame::height(*bottomContainerView), d = bottomGap();
    const double Ht = frame::height(*baseView_);
    // The end of the caption area 10 points above the panel.
    const double y = VH - hb - d + (Ht - areaBottom - 10) - Ht / 2;
    const gfx::Point panelCentre{VW / 2, VH - hb / 2 - d};
    auto weak = weakSelf<LaboratoryViewController>();
    if (built) {
        ui::animate(0.30000001192092896, 0, ui::AnimationOptions::CurveLinear,
                    [weak, panelCentre, VW, y] {
                        auto self = weak.lock();
                        if (!self) return;
                        if (self->bottomContainerView) self->bottomContainerView->setCenter(panelCentre);
                        if (self->baseView_) self->baseView_->setCenter({VW / 2, y});
                        self->navigationView_->setAlpha(0);
                    },
                    [weak, field](bool) {
                        auto self = weak.lock();
                        if (!self) return;
                        if (auto f = field.lock()) f->becomeFirstResponder();
                        if (self->bottomContainerView) self->bottomY = frame::y(*self->bottomContainerView);
                    });
        return;
    }
    bottomContainerView->setCenter(panelCentre);
    baseView_->setCenter({VW / 2, y});
    if (auto f = field.lock()) f->becomeFirstResponder();
    navigationView_->setAlpha(0);
    bottomY = frame::y(*bottomContainerView);
}

// --- The edit tool ---------------------------------------------------------------------------------

void LaboratoryViewController::initEditToolView() {
    initCaptionHandles();
    auto weak = weakSelf<LaboratoryViewController>();
    stickerDoneButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
    stickerDoneButton->layer()->setCornerRadius(15);
    stickerDoneButton->setClipsToBounds(true);
    stickerDoneButton->bgBlurView()->setHidden(true);
    stickerDoneButton->setBackgroundColor(gfx::Color::p3(4, 178, 106, 1));
    stickerDoneButton->setIcon(pictureNamed("choose_done"));
    stickerDoneButton->setIconSize({20, 20});
    stickerDoneButton->setHidden(true);
    stickerDoneButton->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->endEditingSticker();
    };
}

void LaboratoryViewController::hideEditTool() {
    CaptionCanvas::hideEditTool();
    if (stickerDoneButton) stickerDoneButton->setHidden(true);
}

void LaboratoryViewController::setupEditToolViewWithCenter(gfx::Point c) {
    if (!baseView_ || !(editingText || editingSticker)) return;
    // A caption being edited comes first; otherwise the selected sticker has the tool.
    TextNodePtr node = editingText ? editingTextNode() : nullptr;
    StickerNodePtr sticker = node ? nullptr : editingSticker ? editingStickerNode() : nullptr;
    if (!node && !sticker) return;
    const bool forSticker = sticker != nullptr;
    double w = 0, h = 0, a = 0;
    if (node) {
        w = node->bounds.size.width;
        h = node->bounds.size.height;
        a = double(node->transformAngle) * M_PI / 180.0;
    } else {
        w = sticker->widthRatio * frame::width(*baseView_);
        h = sticker->srcRatio > 0 ? w / sticker->srcRatio : w;
        a = sticker->transformAngle * M_PI / 180.0;
    }
    placeHandles({HandlePlace{&deleteButton, turnedCorner(c, a, -w / 2, -h / 2), true},
                  HandlePlace{&stickerDoneButton, turnedCorner(c, a, w / 2, -h / 2), forSticker},
                  HandlePlace{&panButton, turnedCorner(c, a, w / 2, -h / 2), !forSticker},
                  HandlePlace{&dragButton, turnedCorner(c, a, w / 2, h / 2), true}});
}

void LaboratoryViewController::deleteAction() {
    if (editingText) {
        CaptionCanvas::deleteAction();
        return;
    }
    if (!editingSticker) return;
    // The selected sticker goes; the sticker editing mode stays on with nothing selected.
    if (StickerNodePtr sticker = editingStickerNode()) {
        std::erase(stickerNodeArray, sticker);
        if (auto it = stickerViewDictionary.find(sticker->tid); it != stickerViewDictionary.end()) {
            if (it->second) it->second->removeFromSuperview();
            stickerViewDictionary.erase(it);
        }
    }
    if (borderNode) borderNode->stickerNodeArray = stickerNodeArray;
    esid.clear();
    for (auto* handle : {&deleteButton, &stickerDoneButton, &dragButton})
        if (*handle) (*handle)->setHidden(true);
}

void LaboratoryViewController::dragMoveAction(ui::PanGestureRecognizer& pan) {
    if (!editingText && editingSticker) {
        dragStickerHandle(pan);
        return;
    }
    CaptionCanvas::dragMoveAction(pan);
}

}  // namespace vl
