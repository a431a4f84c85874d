// The full-screen sheet of a template's own texts (the music card's title, artist and times): the
// edit-text button shows it over the editor with a done button at the top right; done writes the
// values back into the template, lays it out again and drops the sheet, so that the next opening
// starts from the template's values. There is no cancel.
#include "editor/laboratory_view_controller.h"

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "controls/gradient_bg_button.h"
#include "editor/lab_setup.h"
#include "editor/lab_text_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace vl {

void LaboratoryViewController::initMusicEditView() {
    if (!baseView_) return;
    LabSetupPtr setup = LabSetupRegistry::shared().setupFor(labType);
    const LabPanelHooks* hooks = setup ? &setup->hooks.panel : nullptr;
    if (musicEditView) {
        // Shown again: the sheet keeps what was typed.
        musicEditView->removeFromSuperview();
    } else {
        if (!hooks || !hooks->makeTextSheet) return;
        musicEditView = hooks->makeTextSheet(*baseView_, view()->bounds());
        if (!musicEditView) return;
    }
    musicEditView->setKeyboardHeight(0);
    view()->addSubview(musicEditView);
    musicEditView->becomeFirstResponder();
    musicEditView->showTutorial();

    if (musicDoneButton) {
        musicDoneButton->removeFromSuperview();
    } else {
        auto weak = weakSelf<LaboratoryViewController>();
        musicDoneButton = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
        musicDoneButton->setBackgroundColor(gfx::Color::p3(4, 178, 106, 1));
        musicDoneButton->setImage(pictureNamed("check"));
        musicDoneButton->setIconSize({16, 16});
        musicDoneButton->setClipsToBounds(true);
        musicDoneButton->layer()->setCornerRadius(14);
        musicDoneButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->musicDoneAction(&sender);
        }, ui::ControlEvents::TouchUpInside);
    }
    musicDoneButton->setCenter({frame::width(view()) - 20 - frame::width(*musicDoneButton) / 2, safeTop() + 22});
    view()->addSubview(musicDoneButton);
}

void LaboratoryViewController::musicDoneAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (musicEditView) {
        if (baseView_) {
            musicEditView->writeTo(*baseView_);
            baseView_->setupViews();
        }
        musicEditView->resignFirstResponder();
        musicEditView->removeFromSuperview();
        musicEditView = nullptr;
    }
    navigationView_->setAlpha(1);
    if (musicDoneButton) musicDoneButton->removeFromSuperview();
    if (sender) sender->setEnabled(true);
}

}  // namespace vl
