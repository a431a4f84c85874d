// The bottom panel the tool panels open in, and the tool-menu entries that open them.
#include "editor/lab_tool_panel.h"

#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/view_frame.h"
#include "controls/custom_slider_view.h"
#include "controls/custom_segmented_control.h"
#include "controls/ratio_setting_view.h"
#include "controls/main_menu_view.h"
#include "editor/lab_canvas_panel.h"
#include "editor/lab_frame_panels.h"
#include "editor/lab_geometry_panels.h"
#include "editor/lab_style_options.h"
#include "editor/laboratory_view_controller.h"
#include "panels/color_setting_view.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/view_animation.h"

namespace vl {

LabToolPanel::LabToolPanel(const std::shared_ptr<LaboratoryViewController>& editor)
    : editor_(editor), setup_(editor ? LabSetupRegistry::shared().setupFor(editor->labType) : nullptr) {}

const LabPanelHooks* LabToolPanel::hooks() const { return setup_ ? &setup_->hooks.panel : nullptr; }

double LabToolPanel::bodyWidth() const {
    auto e = editor();
    return e && e->bottomBodyView ? frame::width(*e->bottomBodyView) : 0;
}

void LaboratoryViewController::initBottomViewWithHeight(double h) {
    const double W = frame::width(view()), H = frame::height(view());
    const bool pad = SDiPhoneVersion::iPad();
    const double P = h + bottomHeaderHeight + (pad ? 0 : safeBottom());
    const double gap = pad ? std::max(safeBottom(), 10.0) : 0, inset = pad ? 10 : 0;
    const double cw = minWidth - 2 * inset;
    const bool opening = !bottomContainerView;
    if (opening) {
        bottomContainerView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->setClipsToBounds(true);
        view()->addSubview(bottomContainerView);
        auto bg = ui::make<ui::View>(gfx::Rect{});
        bg->setClipsToBounds(true);
        bg->layer()->setCornerRadius(25);
        if (pad) {
            bg->setBackgroundColor(gfx::Color::p3(33, 37, 41));
            bg->layer()->setBorderWidth(1);
            bg->layer()->setBorderColor(gfx::Color::p3(61, 67, 75));
        } else {
            bg->setBackgroundColor(gfx::Color::p3(26, 30, 42));
        }
        bottomContainerView->addSubview(bg);
        bottomBodyView = ui::make<ui::View>(gfx::Rect{});
        bottomBodyView->setClipsToBounds(true);
        bottomContainerView->addSubview(bottomBodyView);
        bottomHeaderView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->addSubview(bottomHeaderView);
        bottomTitleLabel = ui::make<ui::Label>(gfx::Rect{});
        bottomTitleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Semibold));
        bottomTitleLabel->setTextColor(gfx::Color::whiteColor());
        bottomHeaderView->addSubview(bottomTitleLabel);
        auto close = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        close->setImage(pictureNamed("close-3"));
        auto weak = weakSelf<LaboratoryViewController>();
        close->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->bottomDoneAction();
        }, ui::ControlEvents::TouchUpInside);
        bottomHeaderView->addSubview(close);
    }
    const auto& subviews = bottomContainerView->subviews();
    if (!subviews.empty()) subviews.front()->setFrame({0, 0, cw, P});
    bottomHeaderView->setFrame({0, 0, cw, bottomHeaderHeight});
    bottomTitleLabel->setFrame({20, 0, cw - 90, bottomHeaderHeight});
    // The close button is the header's second subview (after the title).
    if (bottomHeaderView->subviews().size() > 1) bottomHeaderView->subviews()[1]->setFrame({cw - 50, 0, 50, 50});
    bottomBodyView->setFrame({0, bottomHeaderHeight, cw, P - bottomHeaderHeight});
    const double top = H - gap - P;
    bottomY = top;
    if (opening) bottomContainerView->setFrame({(W - minWidth) / 2 + inset, H, cw, P});
    auto container = bottomContainerView;
    auto weak = weakSelf<LaboratoryViewController>();
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None,
                [container, W, minW = minWidth, inset, top, cw, P] { container->setFrame({(W - minW) / 2 + inset, top, cw, P}); });
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [weak, W, top] {
        auto self = weak.lock();
        if (!self) return;
        if (self->navigationView()) self->navigationView()->setAlpha(0);
        if (self->baseView()) self->baseView()->setCenter({W / 2, std::max(top / 2, frame::height(*self->baseView()) / 2)});
    });
}

void closeToolPanel(LaboratoryViewController& e) {
    if (auto panel = e.toolPanel) {
        e.toolPanel.reset();
        panel->close(e);
    }
    for (auto* v : {&e.mSlider}) {
        if (*v) (*v)->removeFromSuperview();
        v->reset();
    }
    if (e.canvasColorView) e.canvasColorView->removeFromSuperview();
    e.canvasColorView.reset();
    if (e.itemRatioView) e.itemRatioView->removeFromSuperview();
    e.itemRatioView.reset();
    if (e.bottomContainerView) e.bottomContainerView->removeFromSuperview();
    e.bottomContainerView.reset();
    e.bottomHeaderView.reset();
    e.bottomBodyView.reset();
    e.bottomTitleLabel.reset();
    e.hideTip();
    if (e.navigationView() && !e.sheetContainerView) e.navigationView()->setAlpha(1);
    if (e.baseView() && e.tabView() && e.navigationView() && !e.sheetContainerView) {
        const double W = frame::width(e.view());
        e.baseView()->setCenter({W / 2, (frame::y(*e.tabView()) + frame::maxY(*e.navigationView())) / 2});
    }
}

bool LaboratoryViewController::openToolPanel(std::int64_t itemType) {
    auto self = weakSelf<LaboratoryViewController>().lock();
    if (!self || !baseView()) return false;
    // A tool replaces the one that is open.
    if (bottomContainerView) closeToolPanel(*this);
    std::shared_ptr<LabToolPanel> panel;
    switch (itemType) {
    case MenuItemType::Canvas: panel = LabCanvasPanel::open(self); break;
    case MenuItemType::Ratio: panel = LabGeometryPanels::itemRatioAction(self); break;
    case MenuItemType::Space: panel = LabGeometryPanels::itemSpacingAction(self); break;
    case MenuItemType::BorderPadding: panel = LabGeometryPanels::paddingAction(self); break;
    case MenuItemType::Scale: panel = LabGeometryPanels::scaleAction(self); break;
    case MenuItemType::Corner: panel = LabGeometryPanels::cornerAction(self); break;
    case MenuItemType::Stroke: panel = LabFramePanels::borderAction(self); break;
    case MenuItemType::PhotoFrame: panel = LabFramePanels::photoFrameAction(self); break;
    case MenuItemType::Variant: return LabStyleOptions::extraAction(self);
    default: return false;
    }
    if (!panel) return false;
    toolPanel = panel;
    return true;
}

}  // namespace vl
