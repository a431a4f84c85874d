// The tool menu: composition by type and template, layout, and dispatch of a chosen entry.
#include "editor/laboratory_view_controller.h"

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace vl {

void LaboratoryViewController::initTabView() {
    menuArray.clear();
    if (menuView_) menuView_->removeFromSuperview();
    menuView_.reset();

    lab_editor::MenuInput input;
    input.labType = labType;
    input.allowExtra = allowExtra;
    input.allowAdd = baseView_ && baseView_->settings().allowAdd;
    input.allowItemRatio = baseView_ && baseView_->settings().allowItemRatio;
    input.hasBorderNode = borderNode != nullptr;
    input.exifType = exifType;
    input.shotType = shotType;
    for (const lab_editor::MenuEntry& entry : lab_editor::composeMenu(input)) {
        gfx::ImagePtr picture;
        if (entry.kept == lab_editor::KeptItem::Extra) {
            if (extraIndex >= 0 && std::size_t(extraIndex) < extraThumbArray.size())
                picture = extraThumbArray[std::size_t(extraIndex)];
        } else {
            picture = pictureNamed(entry.picture);
        }
        MenuItemPtr item = MenuItem::itemWithImage(picture, base::localized(entry.title), entry.itemType);
        switch (entry.kept) {
        case lab_editor::KeptItem::Extra: extraItem = item; break;
        case lab_editor::KeptItem::Album: albumItem = item; break;
        case lab_editor::KeptItem::Ratio: ratioItem = item; break;
        case lab_editor::KeptItem::Text:
            textItem = item;
            allowMultiText = true;
            break;
        case lab_editor::KeptItem::Sticker: stickerItem = item; break;
        case lab_editor::KeptItem::Border: borderItem = item; break;
        case lab_editor::KeptItem::Corner: cornerItem = item; break;
        case lab_editor::KeptItem::Scale: scaleItem = item; break;
        case lab_editor::KeptItem::Watermark: watermarkItem = item; break;
        case lab_editor::KeptItem::None: break;
        }
        if (entry.composed) menuArray.push_back(item);
    }
    if (!tabView_) {
        tabView_ = ui::make<ui::View>(gfx::Rect{});
        tabView_->setClipsToBounds(true);
        tabView_->layer()->setCornerRadius(10);
        view()->addSubview(tabView_);
    }
    menuView_ = MainMenuView::initWithFrame(gfx::Rect{}, menuArray);
    tabView_->addSubview(menuView_);
    menuView_->delegate = weakSelf<LaboratoryViewController>();
    if (baseView_) menuView_->setRatioString(baseView_->settings().itemRatioString);
    menuView_->collectionView()->reloadData();
    setupTabView();
}

void LaboratoryViewController::setupTabView() {
    if (!menuView_ || !tabView_) return;
    const double W = frame::width(view()), H = frame::height(view());
    const bool allowItemRatio = baseView_ && baseView_->settings().allowItemRatio;
    const lab_editor::MenuLayout layout = lab_editor::menuLayout(menuArray.size(), allowItemRatio,
                                                                 menuView_->ratioWidth(), W,
                                                                 WindowManager::specificToolbar());
    menuView_->setFrame({0, 0, layout.width, layout.height});
    menuView_->collectionView()->reloadData();
    tabView_->setFrame({(W - layout.width) / 2, H - (safeBottom() + layout.height), layout.width, layout.height});
    menuView_->collectionView()->setScrollEnabled(layout.scrolls);
}

MenuItemPtr LaboratoryViewController::menuItemOfType(std::int64_t itemType) const {
    for (const MenuItemPtr& item : menuArray)
        if (item && item->itemType == itemType) return item;
    return nullptr;
}

void LaboratoryViewController::mainMenuView(MainMenuView&, const MenuItemPtr& item) {
    if (!item) return;
    if (item->itemType == MenuItemType::Sticker) {
        // The sticker tool comes with the stickers on the canvas.
        base::log::info("LaboratoryViewController: the sticker tool is not available yet");
        return;
    }
    endEditingSticker();
    switch (item->itemType) {
    case MenuItemType::Album:
        if (baseView_ && baseView_->settings().allowAdd) isAdd = true;
        pickPhotoAction();
        break;
    case MenuItemType::Text:
        allowMultiText = true;
        if (baseView_) baseView_->setAllowSwipe(true);
        editingText = true;
        break;
    case MenuItemType::Canvas:
        colorActionType = 0;
        break;
    case MenuItemType::Stroke:
        colorActionType = 4;
        break;
    default:
        base::log::info("LaboratoryViewController: the tool " + item->title + " has no panel yet");
        break;
    }
    if (item->itemType != MenuItemType::Album && item->itemType != MenuItemType::Variant) bottomTitle = item->title;
}

}  // namespace vl
