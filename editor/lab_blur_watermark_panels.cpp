// The blur and watermark tools of the editor's bottom panel.
#include "editor/lab_blur_watermark_panels.h"

#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "controls/custom_slider_view.h"
#include "editor/laboratory_view_controller.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// A local static is created on first use, so registration works even from another file's static
// initialisation. The slot stays empty until then.
LabWatermarkEditorMaker& makerSlot() {
    static LabWatermarkEditorMaker maker;
    return maker;
}

}  // namespace

// A later registration replaces the earlier one.
void registerLabWatermarkEditor(LabWatermarkEditorMaker maker) { makerSlot() = std::move(maker); }
// Refers to the slot itself, which may be empty, so test it before calling.
const LabWatermarkEditorMaker& labWatermarkEditorMaker() { return makerSlot(); }

// The editor and canvas are checked here because openBlur uses both unchecked. The shared pointer
// must also exist before openBlur, which calls shared_from_this.
std::shared_ptr<LabBlurWatermarkPanels> LabBlurWatermarkPanels::blurAction(const std::shared_ptr<LaboratoryViewController>& e) {
    if (!e || !e->baseView()) return nullptr;
    auto panel = std::shared_ptr<LabBlurWatermarkPanels>(new LabBlurWatermarkPanels(e));
    panel->openBlur();
    return panel;
}

// Returns null as well when the panel could not be opened, so the caller never holds a panel
// without its editor view.
std::shared_ptr<LabBlurWatermarkPanels> LabBlurWatermarkPanels::watermarkAction(
    const std::shared_ptr<LaboratoryViewController>& e) {
    if (!e || !e->baseView()) return nullptr;
    auto panel = std::shared_ptr<LabBlurWatermarkPanels>(new LabBlurWatermarkPanels(e));
    if (!panel->openWatermark()) return nullptr;
    return panel;
}

// --- Blur ----------------------------------------------------------------------------------------------

bool LabBlurWatermarkPanels::itemBlur() const {
    // Needs both the reading and the writing hook; with either one absent the tool works on the
    // canvas background instead.
    const LabPanelHooks* h = hooks();
    return h && h->itemBlurRadius && h->setItemBlurRadius;
}

void LabBlurWatermarkPanels::openBlur() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    // Comes first, because the slider is then sized for the panel and added to its body.
    e->initBottomViewWithHeight(80);
    const double W = bodyWidth();
    const double value = itemBlur() ? double(hooks()->itemBlurRadius(lab)) : double(lab.settings().bgBlurRadius);
    // Reopening the tool would otherwise leave two sliders in the view tree.
    if (e->mSlider) e->mSlider->removeFromSuperview();
    e->mSlider = ui::make<CustomSliderView>(gfx::Rect{20, 0, W - 40, 35});
    e->mSlider->setMinimumValue(0);
    e->mSlider->setMaximumValue(kBlurMaximum);
    e->mSlider->setNumberType(0);
    // The range is already set, and the blocks are attached further down, so showing the stored
    // value can't count as a change made by the user.
    e->mSlider->setValue(value);
    e->bottomBodyView->addSubview(e->mSlider);
    // The editor holds the slider and the slider holds these blocks; a strong pointer would keep
    // the panel alive as long as the slider.
    auto weak = std::weak_ptr<LabBlurWatermarkPanels>(std::static_pointer_cast<LabBlurWatermarkPanels>(shared_from_this()));
    e->mSlider->valueChangedBlock = [weak](double v) {
        if (auto self = weak.lock()) self->blurChanged(v);
    };
    e->mSlider->valueEndBlock = [weak](double v) {
        if (auto self = weak.lock()) self->blurEnded(v);
    };
}

// Runs during the drag: it stores the radius and updates the title, and leaves loading the blurred
// image to blurEnded.
void LabBlurWatermarkPanels::blurChanged(double v) {
    auto e = editor();
    if (!e || !e->baseView() || !std::isfinite(v)) return;
    LabBaseView& lab = *e->baseView();
    // The fraction is cut off, so 12.9 gives 12. NaN was refused above because clamp would pass it
    // on, and it has no integer value.
    const std::int64_t radius = std::int64_t(std::clamp(v, 0.0, kBlurMaximum));
    if (itemBlur()) {
        hooks()->setItemBlurRadius(lab, radius);
    } else {
        // The canvas colour gives way to the blurred background: no colour at all, not a first one.
        lab.editSettings([radius](LabSettings& s) {
            s.bgBlurRadius = radius;
            s.allowBlurBg = true;
            s.canvasColorArray.clear();
        });
        // Called after the edit, so the background is set up with the new settings.
        lab.setupContainerBackground();
    }
    if (e->bottomTitleLabel) e->bottomTitleLabel->setText(base::localized("Blur") + ": " + std::to_string(radius));
}

void LabBlurWatermarkPanels::blurEnded(double v) {
    auto e = editor();
    if (!e || !e->baseView() || !std::isfinite(v)) return;
    LabBaseView& lab = *e->baseView();
    const std::int64_t radius = std::int64_t(std::clamp(v, 0.0, kBlurMaximum));
    if (itemBlur()) {
        // The radius isn't written again for an item; the value from the last blurChanged stands.
        if (hooks()->loadItemBlur) hooks()->loadItemBlur(lab);
        return;
    }
    lab.editSettings([radius](LabSettings& s) { s.bgBlurRadius = radius; });
    // Dropped before loading, so an image made for the previous radius can't be taken for the new
    // one.
    lab.bgBlurImage.reset();
    lab.loadBlurBg();
}

// --- Watermark ---------------------------------------------------------------------------------------------

bool LabBlurWatermarkPanels::openWatermark() {
    auto e = editor();
    const LabWatermarkEditorMaker& maker = labWatermarkEditorMaker();
    // Checked before the panel or canvas is touched, so without a maker nothing changes on screen.
    if (!maker) {
        base::log::warning("LaboratoryViewController: no watermark editor is registered");
        return false;
    }
    LabBaseView& lab = *e->baseView();
    // An existing watermark is kept and edited further; a new node is made only when there is
    // none.
    if (!lab.watermark) lab.watermark = WatermarkNode::make();
    e->initBottomViewWithHeight(330);
    const double W = bodyWidth(), H = e->bottomHeaderHeight;
    // The callbacks go to the watermark editor and may outlive the canvas, so they hold it weakly
    // and do nothing once it is gone.
    std::weak_ptr<LabBaseView> weakLab = e->baseView();
    LabWatermarkChanges changes;
    changes.render = [weakLab] {
        if (auto canvas = weakLab.lock()) canvas->setupWatermarkImage();
    };
    changes.place = [weakLab] {
        if (auto canvas = weakLab.lock()) canvas->reloadWatermarkView();
    };
    LabWatermarkEditor editorView = maker({0, 0, W, 330}, std::move(changes));
    if (!editorView.view) return false;

    auto weakEditor = std::weak_ptr<LaboratoryViewController>(e);
    e->markMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    e->markMoreButton->setImage(pictureNamed("add"));
    e->markMoreButton->setTintColor(gfx::Color::p3(4, 178, 106, 1));
    // The button is 50 wide, so a centre 25 pt to the left makes its right edge meet the close
    // button: with closeX 340 it spans 290 to 340. Without a close button it ends at the panel's
    // edge.
    const double closeX = e->bottomCloseButton ? frame::x(*e->bottomCloseButton) : W;
    e->markMoreButton->setCenter({closeX - 25, H / 2});
    // The editor owns this button, so a strong capture would form a cycle and neither would be
    // released.
    e->markMoreButton->addTarget([weakEditor](ui::Control& sender, const ui::Event*) {
        if (auto editor = weakEditor.lock()) editor->markMoreAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    e->bottomHeaderView->addSubview(e->markMoreButton);
    e->registerBottomControl(e->markMoreButton);

    e->watermarkSettingView = editorView.view;
    e->watermarkSaveBlock = editorView.save;
    e->watermarkBindBlock = editorView.bind;
    e->bottomBodyView->addSubview(editorView.view);
    // Bound last, when the view is in the panel and the blocks are stored. A maker may leave bind
    // empty.
    if (editorView.bind) editorView.bind(lab.watermark);
    return true;
}

void LabBlurWatermarkPanels::close(LaboratoryViewController& e) {
    // The editor itself is stored and removed with the bottom panel; the own-picture pick ends here.
    e.watermarkBindBlock = nullptr;
}

// --- The editor's entries ------------------------------------------------------------------------------------

void LaboratoryViewController::markMoreAction(ui::Control* sender) {
    // Disabled only while pickPhotoAction runs, to block a second press; it is enabled again as
    // soon as that call returns. A null sender is accepted.
    if (sender) sender->setEnabled(false);
    // Raised before the call, so pickPhotoAction runs with it on. It isn't lowered here.
    isMark = true;
    pickPhotoAction();
    if (sender) sender->setEnabled(true);
}

}  // namespace vl
