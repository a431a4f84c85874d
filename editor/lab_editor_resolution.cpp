// The export size popup of the navigation bar's size button: the export width and the canvas
// ratio of the template.
#include "editor/laboratory_view_controller.h"

#include <cmath>

#include "app/shell/view_frame.h"
#include "controls/number_inputs.h"
#include "controls/ratio_setting_view.h"
#include "editor/lab_editor_table.h"
#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_animation.h"

namespace vl {

namespace {

constexpr auto kLinear = ui::AnimationOptions::CurveLinear;

// The panel's frame inside resolutionPopupView. startY puts it above the top edge, restY is where
// it settles, and contentTop is the offset inside the panel at which its parts begin.
struct PopupGeometry {
    double x = 0, width = 0, height = 0, contentTop = 0, startY = 0, restY = 0;
};

}  // namespace

// The sender is disabled just for the length of this call, which returns before the popup's
// animations end. A null sender is accepted.
void LaboratoryViewController::resolutionAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    resolutionButton_->setAlpha(1);
    showResolutionView();
    if (sender) sender->setEnabled(true);
}

// Builds the popup when resolutionBodyView is null, otherwise refreshes the open one in place.
// dismissResolutionView empties that member, so the next call builds again from the current
// settings.
void LaboratoryViewController::showResolutionView() {
    if (!baseView_) return;
    const LabSettings& settings = baseView_->settings();
    const bool ratios = settings.allowCanvasRatio;
    const double W = frame::width(view());
    PopupGeometry g;
    // With ratios the list ends at 140 + 35 = 175, inside the 200; without them the 90 high input
    // view fits in 120.
    g.height = ratios ? 200 : 120;
    if (iPad) {
        g.width = 0.8 * minWidth;
        g.x = (W - g.width) / 2;
        g.contentTop = 0;
        // The bottom edge starts at y = -1, just above the screen.
        g.startY = -1 - g.height;
        g.restY = 0;
    } else {
        // On the phone the panel reaches 30 points above the screen, which hides its rounded top
        // corners (radius 20). contentTop makes up for it: with a safe top of 47 the height is 200
        // + 77 = 277, and the parts start at -30 + 77 = 47 on screen.
        g.width = W;
        g.height += safeTop() + 30;
        g.contentTop = safeTop() + 30;
        g.startY = -g.height;
        g.restY = -30;
    }
    const double A = g.contentTop;
    const bool created = !resolutionBodyView;
    // The controller holds the views and the recognizer that keep these closures, so a strong
    // pointer here would form a cycle.
    auto weak = weakSelf<LaboratoryViewController>();
    if (created) {
        resolutionPopupView = ui::make<ui::View>(view()->frame());
        resolutionPopupView->setBackgroundColor(gfx::Color::sRGB(0, 0, 0, 0));
        resolutionPopupView->setUserInteractionEnabled(true);
        resolutionPopupView->setMultipleTouchEnabled(true);
        resolutionTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->resolutionTapAction();
        });
        // The aliasing constructor shares the controller's ownership count while pointing at its
        // delegate base.
        if (auto self = weak.lock())
            resolutionTapGesture->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(self, self.get()));
        resolutionPopupView->addGestureRecognizer(resolutionTapGesture);
        view()->addSubview(resolutionPopupView);

        resolutionBodyView = ui::make<ui::View>(gfx::Rect{g.x, g.startY, g.width, g.height});
        resolutionBodyView->setClipsToBounds(true);
        resolutionPopupView->addSubview(resolutionBodyView);
        resoBgView = ui::make<ui::View>(gfx::Rect{0, 0, g.width, g.height});
        resoBgView->setBackgroundColor(gfx::Color::p3(26, 30, 42, 1));
        resoBgView->layer()->setCornerRadius(20);
        resolutionBodyView->addSubview(resoBgView);
        resolutionInputView = ui::make<ResolutionInputView>(gfx::Rect{0, A, g.width, 90});
        resolutionBodyView->addSubview(resolutionInputView);
        if (ratios) {
            resoRatioLabel = ui::make<ui::Label>(gfx::Rect{15, A + 100, g.width - 30, 25});
            resoRatioLabel->setText(base::localized("Ratio") + ":");
            resoRatioLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
            resoRatioLabel->setTextColor(gfx::Color::whiteColor());
            resolutionBodyView->addSubview(resoRatioLabel);
            resolutionLineView = ui::make<ui::View>(gfx::Rect{20, A + 120, g.width - 40, 0.5});
            resolutionLineView->setBackgroundColor(gfx::Color::p3(235, 239, 242, 0.15));
            resolutionBodyView->addSubview(resolutionLineView);
            canvasRatioView = ui::make<RatioSettingView>(gfx::Rect{0, A + 140, g.width, 35});
            resolutionBodyView->addSubview(canvasRatioView);
            // The titles are kept in the same order as the entries, because canvasRatioPicked
            // turns the picked index back into a title.
            canvasRatioTitleArray = lab_editor::canvasRatioTitles(labType, settings);
            canvasRatioView->setupRatioArray(canvasRatioTitleArray,
                                             lab_editor::canvasRatioIndex(canvasRatioTitleArray, settings.canvasRatio),
                                             false);
        }
    }

    // Every show.
    resolutionPopupView->setFrame(view()->bounds());
    resolutionInputView->setupWithResolution(long(exportWidth), settings.canvasRatio);
    // An "Auto" canvas has no fixed height to show.
    if (!(settings.canvasRatio > 0)) resolutionInputView->bottomTextField()->setText("");
    resolutionInputView->resolutionBlock = [weak](long width) {
        if (auto self = weak.lock()) self->resolutionWidthTyped(width);
    };
    // Null when the popup was built without the ratio list.
    if (canvasRatioView)
        canvasRatioView->ratioBlock = [weak](std::int64_t index, bool, double ratio) {
            if (auto self = weak.lock()) self->canvasRatioPicked(index, ratio);
        };
    resoBgView->setFrame({0, 0, g.width, g.height});
    // Used as an animation body for a new popup and called directly for one that is already open.
    // It looks the body up through the controller, so it does nothing once that is gone.
    auto rest = [weak, g] {
        auto self = weak.lock();
        if (!self || !self->resolutionBodyView) return;
        self->resolutionBodyView->setFrame({g.x, g.restY, g.width, g.height});
    };
    auto dim = [weak] {
        auto self = weak.lock();
        if (self && self->resolutionPopupView) self->resolutionPopupView->setBackgroundColor(gfx::Color::sRGB(0, 0, 0, 0.15));
    };
    // A popup that was already open may have had other views added over it since.
    view()->bringSubviewToFront(resolutionPopupView);
    // A new popup slides in with a spring while the dimming runs its shorter course; an open one
    // takes its final state at once instead of sliding in again.
    if (created) {
        ui::animate(0.15, 0, kLinear, dim);
        ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, rest);
    } else {
        dim();
        rest();
    }
}

// Ends the popup in two stages: the members are emptied at once, then the views animate out held
// by local pointers. A second call finds the members null and returns.
void LaboratoryViewController::dismissResolutionView() {
    if (!resolutionBodyView || !resolutionPopupView) return;
    // Has to come before the moves below: ending the input can still report a typed width through
    // resolutionBlock.
    if (resolutionInputView) resolutionInputView->endInputAction();
    // The parts go with their own animations; a popup opened again meanwhile is a new one.
    std::shared_ptr<ui::View> body = std::move(resolutionBodyView), layer = std::move(resolutionPopupView);
    // Moving from a shared_ptr leaves the member null, which showResolutionView reads as "no
    // popup".
    std::shared_ptr<ui::View> line = std::move(resolutionLineView), input = std::move(resolutionInputView);
    std::shared_ptr<ui::View> list = std::move(canvasRatioView), label = std::move(resoRatioLabel);
    resoBgView.reset();
    // Without this a tap on the outgoing layer would still reach resolutionTapAction and could
    // close a popup opened in the meantime.
    if (resolutionTapGesture) layer->removeGestureRecognizer(resolutionTapGesture.get());
    resolutionTapGesture.reset();
    canvasRatioTitleArray.clear();
    const double h = frame::height(*body);
    // The closures own the views, which keeps them alive until the completion blocks have run.
    ui::animate(0.3, 0, kLinear, [body, h] { body->setFrame({frame::x(*body), -1 - h, frame::width(*body), h}); },
                [body, line, input, list, label](bool) {
                    // line, list and label are null for a popup without ratios.
                    for (const auto& v : {line, input, list, label})
                        if (v) v->removeFromSuperview();
                    body->removeFromSuperview();
                });
    ui::animate(0.1, 0.1, kLinear, [layer] { layer->setBackgroundColor(gfx::Color::sRGB(0, 0, 0, 0)); },
                [layer](bool) { layer->removeFromSuperview(); });
}

// While the keyboard is up a tap just ends the typing; the popup closes on a tap that comes with
// keyboardHeight back at 0.
void LaboratoryViewController::resolutionTapAction() {
    if (keyboardHeight > 0) {
        if (resolutionInputView) resolutionInputView->endInputAction();
        return;
    }
    resolutionButton_->setSelected(false);
    dismissResolutionView();
}

// The result depends on the previous width: after 1500, typing 0 leaves 1500, while 90000 becomes
// 32768.
void LaboratoryViewController::resolutionWidthTyped(std::int64_t width) {
    // An empty or zero width keeps the last one; a long one is held to the largest export.
    exportWidth = lab_editor::acceptedExportWidth(exportWidth, width);
    setupResolutionButton();
}

// Stores the picked ratio in the template, sets the matching export width and rebuilds the canvas.
// The title array is cleared on dismissal, so a pick arriving after that fails the range check, as
// does an index of -1.
void LaboratoryViewController::canvasRatioPicked(std::int64_t index, double ratio) {
    if (!baseView_ || index < 0 || index >= std::int64_t(canvasRatioTitleArray.size())) return;
    LabBaseView& lab = *baseView_;
    const std::string title = canvasRatioTitleArray[std::size_t(index)];
    // Entries are recognised by their localized title, so these strings must match the ones
    // canvasRatioTitles puts in the list.
    const bool wallpaper = lab.settings().allowPaper && title == base::localized("Wallpaper");
    const bool automatic = title == base::localized("Auto");
    // A caller may pass 0 and leave the ratio to the title. "Wallpaper" yields 0 here as well and
    // gets its ratio from the view below.
    if (!(ratio > 0)) ratio = lab_editor::canvasRatioOfTitle(title);
    double chosen = ratio;
    if (wallpaper) {
        const gfx::Size size = view()->bounds().size;
        chosen = size.height > 0 ? size.width / size.height : 1;
        const ui::Screen& screen = ui::Screen::main();
        // Points times scale gives pixels: a 390 point screen at scale 3 exports 1170 wide.
        exportWidth = std::int64_t(std::trunc(screen.bounds().width() * screen.scale()));
    } else {
        // A typed width does not survive a ratio choice; the type's default comes back.
        exportWidth = lab_editor::defaultExportWidth(labType);
    }
    lab.editSettings([&](LabSettings& s) {
        if (wallpaper) {
            s.canvasRatio = chosen;
            s.isPaper = true;
        } else {
            // -1 stands for a canvas without a fixed ratio. If neither the caller nor the title
            // gave a positive ratio, the earlier one stays.
            if (automatic) s.canvasRatio = -1;
            else if (ratio > 0) s.canvasRatio = ratio;
            s.isPaper = false;
        }
        s.canvasRatioString = title;
    });
    // Called once the settings are stored and before setupLabView, so the rebuild sees what the
    // hook changed. "Auto" reaches the hook as 0, not as the -1 in the settings.
    if (LabSetupPtr setup = LabSetupRegistry::shared().setupFor(labType); setup && setup->hooks.panel.canvasRatioChosen)
        setup->hooks.panel.canvasRatioChosen(lab, automatic ? 0 : chosen);
    setupLabView();
    // The rebuilt canvas came on top: the popup stays above it.
    if (resolutionPopupView) view()->bringSubviewToFront(resolutionPopupView);
    // Both the width and the ratio may have changed, so the two fields are filled again: 4032 at
    // 10:7 shows a height of 2822.
    if (resolutionInputView) {
        resolutionInputView->setupWithResolution(long(exportWidth), lab.settings().canvasRatio);
        if (!(lab.settings().canvasRatio > 0)) resolutionInputView->bottomTextField()->setText("");
    }
    lab.allowLoadImage = false;
    setupResolutionButton();
}

}  // namespace vl
