// The tool menu: composition by type and template, layout, and dispatch of a chosen entry.
#include "editor/laboratory_view_controller.h"

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/ui/collection_view.h"
#include "controls/gradient_bg_button.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/ui/make.h"
#include "panels/text_setting_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "toolkit/date_function.h"
#include "platform/ui/view.h"

namespace vl {

// This can run again at any time: the old menu view and the number controls are removed first, so
// nothing is doubled, while tabView_ is created once and kept.
void LaboratoryViewController::initTabView() {
    menuArray.clear();
    if (numberTextField) numberTextField->removeFromSuperview();
    if (numberView) numberView->removeFromSuperview();
    if (numDoneButton) numDoneButton->removeFromSuperview();
    numberTextField.reset();
    numberView.reset();
    numDoneButton.reset();
    if (menuView_) menuView_->removeFromSuperview();
    menuView_.reset();

    // composeMenu decides from this snapshot alone. Without a template view, adding photos and the
    // item ratio both count as not allowed.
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
            // An index outside the thumbnails leaves the picture null and the item is still made:
            // with three thumbnails, 0 to 2 find one, while -1 and 3 do not.
            if (extraIndex >= 0 && std::size_t(extraIndex) < extraThumbArray.size())
                picture = extraThumbArray[std::size_t(extraIndex)];
        } else {
            picture = pictureNamed(entry.picture);
        }
        MenuItemPtr item = MenuItem::itemWithImage(picture, base::localized(entry.title), entry.itemType);
        // The member and the menu share one item object, so a change made through the member
        // reaches the menu's entry as well.
        switch (entry.kept) {
        case lab_editor::KeptItem::Extra: extraItem = item; break;
        case lab_editor::KeptItem::Album: albumItem = item; break;
        case lab_editor::KeptItem::Ratio: ratioItem = item; break;
        case lab_editor::KeptItem::Text:
            textItem = item;
            // The mere presence of a text entry switches several captions on, before the text tool
            // is ever opened.
            allowMultiText = true;
            break;
        case lab_editor::KeptItem::Sticker: stickerItem = item; break;
        case lab_editor::KeptItem::Border: borderItem = item; break;
        case lab_editor::KeptItem::Corner: cornerItem = item; break;
        case lab_editor::KeptItem::Scale: scaleItem = item; break;
        case lab_editor::KeptItem::Watermark: watermarkItem = item; break;
        case lab_editor::KeptItem::None: break;
        }
        // An entry that is not composed is still created and kept in its member, but it never
        // appears in the menu.
        if (entry.composed) menuArray.push_back(item);
    }
    if (labType == 61) initNumberView();
    if (!tabView_) {
        tabView_ = ui::make<ui::View>(gfx::Rect{});
        // The corner radius alone would not cut the menu view inside; clipping makes the rounded
        // shape apply to it too.
        tabView_->setClipsToBounds(true);
        tabView_->layer()->setCornerRadius(10);
        view()->addSubview(tabView_);
    }
    menuView_ = MainMenuView::initWithFrame(gfx::Rect{}, menuArray);
    tabView_->addSubview(menuView_);
    menuView_->delegate = weakSelf<LaboratoryViewController>();
    // The ratio text is set before setupTabView, whose layout reads the menu view's ratioWidth().
    if (baseView_) menuView_->setRatioString(baseView_->settings().itemRatioString);
    menuView_->collectionView()->reloadData();
    // Strip and menu were created with empty frames, so they have no size until this call.
    setupTabView();
}

void LaboratoryViewController::initNumberView() {
    const gfx::Color border = gfx::Color::p3(235, 239, 242, 1);
    numberView = ui::make<ui::View>(gfx::Rect{});
    numberView->setClipsToBounds(true);
    numberView->layer()->setCornerRadius(6);
    numberView->layer()->setBorderWidth(1.5);
    numberView->layer()->setBorderColor(border);
    navigationView_->addSubview(numberView);
    numberTextField = ui::make<ui::TextField>(gfx::Rect{});
    numberTextField->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    numberTextField->setTextAlignment(gfx::TextAlignment::Center);
    numberTextField->setTextColor(gfx::Color::whiteColor());
    numberTextField->setTintColor(gfx::Color::p3(4, 178, 106, 1));
    // The calendar year, as the date text begins.
    const std::string year = PublicFunction::todayString().substr(0, 4);
    numberTextField->setText(year);
    gfx::TextAttributes look;
    look.font = gfx::Font::systemFont(16);
    look.foregroundColor = border;
    // The year is also the placeholder, so an emptied field still shows it.
    numberTextField->setAttributedPlaceholder(gfx::AttributedString(year, look));
    numberTextField->setReturnKeyType(ui::ReturnKeyType::Done);
    numberTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    numberTextField->setDelegate(weakSelf<LaboratoryViewController>());
    numberView->addSubview(numberTextField);
    // Measured after the font and text are set, since both decide the result. A text 36 wide gives
    // 56, which leaves 10 on each side of the centred year.
    const double width = numberTextField->sizeThatFits({999, 999}).width + 20;
    numWidth = width;
    editingNum = false;
    numberView->setBounds({0, 0, width, 24});
    numberTextField->setFrame({0, 0, width, 24});
    numDoneButton = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    numDoneButton->setImage(pictureNamed("check"));
    numDoneButton->setIconSize({16, 16});
    numDoneButton->setClipsToBounds(true);
    numDoneButton->layer()->setCornerRadius(14);
    // Half the button's width of 34 is 17, so its right edge stays 20 from the view's edge: in a
    // view 390 wide the centre is 353 and the button spans 336 to 370.
    numDoneButton->setCenter({frame::width(view()) - 20 - 17, safeTop() + 22});
    // The button starts out invisible, matching editingNum being false.
    numDoneButton->setAlpha(0);
    auto weak = weakSelf<LaboratoryViewController>();
    numDoneButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->numDoneAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(numDoneButton);
}

// Does nothing until initTabView has built both views; after that it can be called whenever the
// view's size changes, as it recomputes everything from the current size.
void LaboratoryViewController::setupTabView() {
    if (!menuView_ || !tabView_) return;
    const double W = frame::width(view()), H = frame::height(view());
    const bool allowItemRatio = baseView_ && baseView_->settings().allowItemRatio;
    const lab_editor::MenuLayout layout = lab_editor::menuLayout(menuArray.size(), allowItemRatio,
                                                                 menuView_->ratioWidth(), W,
                                                                 WindowManager::specificToolbar());
    menuView_->setFrame({0, 0, layout.width, layout.height});
    menuView_->collectionView()->reloadData();
    // The strip is centred and stands on the safe area: a 350 by 60 layout in a 390 by 844 view
    // with a safe area of 34 lands at x 20, y 750. The menu view keeps origin 0, 0 because the
    // strip carries the position.
    tabView_->setFrame({(W - layout.width) / 2, H - (safeBottom() + layout.height), layout.width, layout.height});
    menuView_->collectionView()->setScrollEnabled(layout.scrolls);
}

// Only composed entries are searched, so an item kept in a member but left out of the menu gives
// null. With several of one type the first wins.
MenuItemPtr LaboratoryViewController::menuItemOfType(std::int64_t itemType) const {
    for (const MenuItemPtr& item : menuArray)
        if (item && item->itemType == itemType) return item;
    return nullptr;
}

void LaboratoryViewController::mainMenuView(MainMenuView&, const MenuItemPtr& item) {
    if (!item) return;
    endEditingSticker();
    // Sticker returns here, so the bottom title below is not touched for it.
    if (item->itemType == MenuItemType::Sticker) {
        stickerAction();
        return;
    }
    switch (item->itemType) {
    case MenuItemType::Album:
        // The flag is set before the picker opens, and only for templates that allow adding;
        // otherwise it is left as it was.
        if (baseView_ && baseView_->settings().allowAdd) isAdd = true;
        pickPhotoAction();
        break;
    case MenuItemType::Text: {
        // The text tool replaces an open tool's panel.
        if (toolPanel) finishActionWithAnimated(false);
        // Set again here because editing a template's own caption can have turned it off.
        allowMultiText = true;
        textActionWithAllowAlignment(false, true, true, true, true, true, true);
        if (addTextButton) addTextButton->setHidden(!allowMultiText);
        if (allowMultiText && baseView_) baseView_->setAllowSwipe(true);
        if (textSettingView) {
            auto weak = weakSelf<LaboratoryViewController>();
            // This replaces any handler left by a template caption, so changes now go to
            // refreshEditingText instead of that caption's write-back.
            textSettingView->updateBlock = [weak](const TextNodePtr& node) {
                if (auto self = weak.lock()) self->refreshEditingText(node);
            };
        }
        editingText = true;
        break;
    }
    case MenuItemType::Canvas:
        // The colour target is stored before the panel opens, so a target left by an earlier tool
        // does not carry over.
        colorActionType = 0;
        openToolPanel(item->itemType);
        break;
    case MenuItemType::Stroke:
        colorActionType = 4;
        openToolPanel(item->itemType);
        break;
    default:
        // A false result means no panel was opened; it is only logged, and the title below is
        // still set.
        if (!openToolPanel(item->itemType))
            base::log::info("LaboratoryViewController: the tool " + item->title + " has no panel yet");
        break;
    }
    // Album and Variant keep the previous title. The title is stored even when no label exists
    // yet.
    if (item->itemType != MenuItemType::Album && item->itemType != MenuItemType::Variant) {
        bottomTitle = item->title;
        if (bottomTitleLabel) bottomTitleLabel->setText(item->title);
    }
}

}  // namespace vl
