// The Grid editor's settings that act on the whole output: the Watermark panel (the watermark over
// the whole canvas), the resolution button with its list and typed input, the keyboard over the
// bottom panel, and the canvas pinch of the Device panel.
#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "controls/number_inputs.h"
#include "controls/popup_menu_view.h"
#include "editor/lab_blur_watermark_panels.h"
#include "grid/main_view_controller.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/pinch.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

// The handlers here change shared controller state (the watermark node, resolution,
// keyboardHeight) and then refresh the views that show it. A tap on the resolution button opens a
// list, and a picked row or the typed input sets resolution; both ways end in
// setupResolutionButton and dismissResolutionPopup. The watermark panel hosts an editor built by a
// registered maker, whose callbacks update the canvas. Keyboard notifications store the height and
// slide the open bottom panel, while the pinch resizes containerView directly. Stored callbacks
// hold the controller weakly, so they do nothing once it is gone.
const gfx::Color kSelectedBorder = gfx::Color::displayP3(0.01569, 0.69804, 0.41569, 1);

// Gives 0 when the notification carries no end frame. While text is edited,
// updateBottomViewPosition takes a height of up to 1 as no keyboard and returns the panel to rest.
double keyboardEndHeight(const base::Notification& n) {
    if (auto frame = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey)) return frame->height();
    return 0;
}

// Canvas width over height in single precision; 1 when either side is not positive.
float canvasRatio(long W, long H) { return W > 0 && H > 0 ? float(W) / float(H) : 1.0f; }

}  // namespace

// --- Watermark ---------------------------------------------------------------------------------------------

void MainViewController::watermarkAction() {
    // The panel has to be set up first, because the header, body and close button read below are
    // taken from it.
    initBottomViewWithHeight(330);
    auto header = bottomPanel.headerView;
    auto body = bottomPanel.bodyView;
    auto weak = weakSelf<MainViewController>();

    markMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    markMoreButton->setImage(ImageCategory::changedWithTintColor(pictureNamed("add"), kSelectedBorder));
    // The 50-point button ends where the close button begins, or at the header's right edge
    // without one. With closeX at 340 its centre is 315 and it spans 290 to 340.
    const double closeX = bottomPanel.closeButton ? frame::x(bottomPanel.closeButton) : frame::width(header);
    markMoreButton->setCenter({closeX - 25, 25});
    // The controller keeps this button in a member, so a strong capture would form a cycle and
    // neither would be released.
    markMoreButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->markMoreAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    header->addSubview(markMoreButton);

    const LabWatermarkEditorMaker& maker = labWatermarkEditorMaker();
    if (!maker) {
        base::log::warning("Grid editor: no watermark editor is registered");
        return;
    }
    // The editor writes each change into the node; the canvas shows it at once.
    LabWatermarkChanges changes;
    changes.render = [weak] {
        if (auto self = weak.lock()) self->setupWatermarkImage();
    };
    changes.place = [weak] {
        if (auto self = weak.lock()) self->reloadWatermarkView();
    };
    LabWatermarkEditor editor = maker({0, 0, frame::width(body), 330}, std::move(changes));
    // Without a view the save and bind blocks are not taken over either, so these three members
    // change together.
    if (!editor.view) return;
    watermarkSettingView = editor.view;
    watermarkSaveBlock = editor.save;
    watermarkBindBlock = editor.bind;
    body->addSubview(watermarkSettingView);
    // Binding comes last, once the editor is in the panel, and hands it the node that the change
    // callbacks then draw from.
    if (watermarkBindBlock) watermarkBindBlock(watermark);
}

void MainViewController::markMoreAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    // Set before the picker is started, so the flag already holds while pickPhotoAction runs. The
    // sender is disabled only for the length of that call.
    isMark = true;
    pickPhotoAction();
    if (sender) sender->setEnabled(true);
}

// A null image leaves the current watermark as it is. Otherwise the node is updated first, because
// the editor is bound to that node again and must find the new type and image in it.
void MainViewController::applyOwnWatermarkImage(const gfx::ImagePtr& image) {
    if (!image) return;
    watermark->type = 13;
    watermark->image = image;
    watermarkLayer->setContents(image);
    if (watermarkBindBlock) watermarkBindBlock(watermark);
    reloadWatermarkView();
}

// --- Resolution ----------------------------------------------------------------------------------------------

void MainViewController::resolutionAction(ui::Control* sender) {
    if (sender) {
        sender->setEnabled(false);
        sender->setAlpha(1);
    }
    // Without photos the tap changes nothing: the button stays unselected and no list opens.
    if (!dataSource.empty()) {
        // The button's selected flag doubles as the open state of the list. dismissResolutionPopup
        // clears it too, so a tap after any dismissal opens the list again.
        const bool selected = !resolutionButton->isSelected();
        resolutionButton->setSelected(selected);
        if (selected) {
            resolutionButton->layer()->setBorderColor(kSelectedBorder);
            showResolutionPopup();
        } else {
            dismissResolutionPopup();
        }
    }
    if (sender) sender->setEnabled(true);
}

// Rows are built in the order of resolutionArray with "More" added last, so the row index equal to
// the array's size means "More". resolutionPicked relies on this; a row added elsewhere would
// shift its meaning.
void MainViewController::showResolutionPopup() {
    resolutionArray = gridResolutionList(gridType);
    const gfx::Color white = gfx::Color::displayP3(1, 1, 1, 1);
    std::vector<PopupMenuNodePtr> rows;
    for (long r : resolutionArray)
        rows.push_back(PopupMenuNode::nodeWithTitle(
            gridResolutionTitle(r, gridType, double(collectionContentWidth), double(collectionContentHeight)), nullptr, white));
    rows.push_back(PopupMenuNode::nodeWithTitle(base::localized("More"), nullptr, white));

    const gfx::Rect button = resolutionButton->convertRectTo(resolutionButton->bounds(), view().get());
    const double cx = button.x() + button.width() / 2;
    // The list is centred under the button, so its half width may not exceed the room to the right
    // edge less 15 points. In a 390-point view with cx at 300 that gives 2 * 75 = 150, spanning
    // 225 to 375; 200 is the cap.
    const double e = std::min(2 * (frame::width(view()) - cx - 15), 200.0);
    const gfx::Rect target{cx - e / 2, frame::maxY(navigationView), e, double(rows.size()) * 50 + 12};

    if (!resolutionPopupView) {
        resolutionPopupView = ui::make<PopupMenuView>(gfx::Rect{0, 0, target.width(), target.height()});
        resolutionPopupView->setClipsToBounds(true);
        resolutionPopupView->layer()->setCornerRadius(8);
        resolutionPopupView->allowSelectedStatus = true;
        auto weak = weakSelf<MainViewController>();
        resolutionPopupView->selectedBlock = [weak](std::int64_t row) {
            if (auto self = weak.lock()) self->resolutionPicked(long(row));
        };
    }
    resolutionPopupView->dataSource = rows;
    // A resolution missing from this layout's list gives -1, which marks no row. This happens when
    // a value was typed, or was picked in a layout with a longer list.
    const auto at = std::find(resolutionArray.begin(), resolutionArray.end(), resolution);
    resolutionPopupView->setSelectedIndex(at == resolutionArray.end() ? -1 : long(at - resolutionArray.begin()));
    // The animation block holds its own reference, so the view outlives a dismissal that resets
    // the member in the meantime.
    auto popup = resolutionPopupView;
    // Starts as a tiny square at the top centre of the target, so the spring makes the list grow
    // downwards from under the button.
    popup->setFrame({cx - 0.005, target.y(), 0.01, 0.01});
    view()->addSubview(popup);
    ui::animate(0.3, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [popup, target] { popup->setFrame(target); });
}

void MainViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (resolutionPopupView) dismissResolutionPopup();
}

// Also works with no list present: inputPopupDismissed calls it after the list has gone, to clear
// the button's selection and border.
void MainViewController::dismissResolutionPopup() {
    resolutionButton->setSelected(false);
    resolutionButton->layer()->setBorderColor(itemBorderColor);
    if (resolutionPopupView) {
        resolutionPopupView->removeFromSuperview();
        resolutionPopupView.reset();
    }
}

void MainViewController::resolutionPicked(long row) {
    // The sign is tested before the cast, since a negative row would turn into a huge unsigned
    // value. Such a row matches neither branch and is ignored.
    if (row >= 0 && std::size_t(row) < resolutionArray.size()) {
        resolution = resolutionArray[std::size_t(row)];
        setupResolutionButton();
        auto weak = weakSelf<MainViewController>();
        // The value and title change at once, but the list stays for another 0.3 s. The controller
        // may be released in that time, hence the weak reference.
        base::DispatchQueue::main().asyncAfter(0.3, [weak] {
            if (auto self = weak.lock()) self->dismissResolutionPopup();
        });
        return;
    }
    if (std::size_t(row) == resolutionArray.size()) {
        // Only the list is removed here. The button stays selected while the input is up, until
        // inputPopupDismissed clears it.
        initInputPopupView();
        if (resolutionPopupView) {
            resolutionPopupView->removeFromSuperview();
            resolutionPopupView.reset();
        }
    }
}

void MainViewController::initInputPopupView() {
    if (!inputPopupView) {
        inputPopupView = ui::make<InputPopupView>(view()->bounds());
        auto weak = weakSelf<MainViewController>();
        inputPopupView->dismissBlock = [weak] {
            if (auto self = weak.lock()) self->inputPopupDismissed();
        };
    }
    // The input view is kept and reused, so its frame, ratio and both texts are refreshed on every
    // opening.
    inputPopupView->setFrame(view()->bounds());
    const float ratio = canvasRatio(collectionContentWidth, collectionContentHeight);
    inputPopupView->setTargetRatio(double(ratio));
    // The horizontal strip measures the resolution as the output's height, the others as its width.
    // Sizes are computed in 64 bits.
    const std::int64_t r = resolution;
    // On a 390 x 520 canvas the ratio is 0.75. A resolution of 1080 then shows as 810 x 1080 in
    // the strip and as 1080 x 1440 in the other layouts; fractions are cut off.
    if (gridType == 0) {
        inputPopupView->leftTextField()->setText(std::to_string(std::int64_t(double(ratio) * double(r))));
        inputPopupView->rightTextField()->setText(std::to_string(r));
    } else {
        inputPopupView->leftTextField()->setText(std::to_string(r));
        inputPopupView->rightTextField()->setText(std::to_string(std::int64_t(double(r) / double(ratio))));
    }
    view()->addSubview(inputPopupView);
    (gridType == 0 ? inputPopupView->rightTextField() : inputPopupView->leftTextField())->becomeFirstResponder();
}

void MainViewController::inputPopupDismissed() {
    if (inputPopupView) {
        // Must choose the same side as initInputPopupView. The other field is not read, because
        // the canvas ratio determines that side.
        const auto& field = gridType == 0 ? inputPopupView->rightTextField() : inputPopupView->leftTextField();
        if (auto typed = parseGridResolution(field->text()))
            resolution = *typed;
        else
            base::log::info("Grid editor: an empty or zero resolution was typed; keeping " + std::to_string(resolution));
        if (field->isFirstResponder()) field->resignFirstResponder();
    }
    setupResolutionButton();
    dismissResolutionPopup();
}

// --- Keyboard ------------------------------------------------------------------------------------------------

void MainViewController::keyboardWillShow(const base::Notification&) {
    // The text tool's done button shows while the keyboard is up.
    if (editingText && textDoneButton) textDoneButton->setHidden(false);
    // Uses the height stored so far; a new height arrives through keyboardWillChangeFrame, which
    // moves the panel again.
    updateBottomViewPosition();
}

void MainViewController::keyboardWillChangeFrame(const base::Notification& n) {
    const double height = keyboardEndHeight(n);
    // An unchanged height returns early, so repeated notifications do not restart the animation.
    if (height == keyboardHeight) return;
    keyboardHeight = height;
    updateBottomViewPosition();
}

void MainViewController::keyboardWillHide(const base::Notification&) {
    if (textDoneButton) textDoneButton->setHidden(true);
    if (editingText) {
        keyboardHeight = 0;
        updateBottomViewPosition();
        return;
    }
    // The watermark panel is sent to rest directly, because the watermark branch of
    // updateBottomViewPosition only ever lifts it.
    if (watermarkSettingView && bottomPanel.isOpen()) moveBottomPanel(bottomPanel.geometry.restCenter.y);
}

void MainViewController::updateBottomViewPosition() {
    if (!bottomPanel.isOpen()) return;
    const double H = frame::height(view());
    const double ph = bottomPanel.geometry.panelHeight;
    if (editingText) {
        // Puts the panel's top 50 points above the keyboard. With H 844, keyboard 336 and panel
        // 330 the centre is 623, so the top is at 458.
        moveBottomPanel(keyboardHeight <= 1 ? bottomPanel.geometry.restCenter.y : H - keyboardHeight - 50 + ph / 2);
    } else if (watermarkSettingView && 50 + 54 + keyboardHeight > ph) {
        // The header and the panel's first row stay above the keyboard.
        moveBottomPanel(H - keyboardHeight - 50 - 54 + ph / 2);
    }
}

void MainViewController::moveBottomPanel(double centerY) {
    auto container = bottomPanel.containerView;
    if (!container) return;
    const double W = frame::width(view());
    auto weak = weakSelf<MainViewController>();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [container, W, centerY] { container->setCenter({W / 2, centerY}); },
                [weak](bool) {
                    // The panel can close during the 0.3 s, so its container is looked up again
                    // before bottomY is recorded.
                    auto self = weak.lock();
                    if (self && self->bottomPanel.containerView) self->bottomY = frame::y(self->bottomPanel.containerView);
                });
}

// --- Canvas pinch --------------------------------------------------------------------------------------------

void MainViewController::containerPinchAction(ui::PinchGestureRecognizer& pinch) {
    const ui::GestureRecognizerState state = pinch.state();
    if (state != ui::GestureRecognizerState::Changed && state != ui::GestureRecognizerState::Cancelled) return;
    const gfx::Rect b = containerView->bounds();
    // Written as a negated comparison so that NaN is rejected too; both sides are divisors below.
    if (!(b.width() > 0) || !(b.height() > 0)) return;
    const double s = pinch.scale();
    double w = b.width() * s, h = b.height() * s;
    // One event can shrink the canvas to no less than a quarter of its current size, and the other
    // side follows to keep the ratio. At scale 0.2, 400 x 300 becomes 100 x 75 and not 80 x 60.
    if (w < b.width() / 4) {
        w = b.width() / 4;
        h = b.height() * (w / b.width());
    } else if (h < b.height() / 4) {
        h = b.height() / 4;
        w = b.width() * (h / b.height());
    }
    // Changing the bounds and not the frame keeps the centre in place.
    containerView->setBounds({b.x(), b.y(), w, h});
    // The bounds already contain this step, so the scale has to start from 1 again. Otherwise
    // readings of 0.9 and then 0.8 would multiply to 0.72.
    pinch.setScale(1);
}

}  // namespace vl
