/*
 * Lays out and builds a sheet that waits below its host and slides up. The pure geometry function
 * turns the host's size, the safe area and the body height into frames; setup builds the views on
 * its first call, then computes and applies the frames on every call. It leaves the container with
 * its top on the host's bottom edge and keeps the resting centre in geometry for the slide.
 * tearDown returns the object to its unbuilt state, so the next setup starts afresh.
 */
#include "grid/grid_bottom_panel.h"

#include "app/shell/picture_table.h"
#include "platform/gfx/font.h"
#include <algorithm>

#include "platform/ui/make.h"
#include "platform/ui/tap.h"

namespace vl {

GridPanelGeometry gridPanelGeometry(gfx::Size viewSize, double minWidth, bool iPad, double safeBottom,
                                    double bodyHeight, double closeButtonWidth) {
    const double H = GridBottomPanel::kHeaderHeight;
    // On a phone the safe area is added to the panel, so the body runs down behind it. With
    // safeBottom 34 and a body of 200 the panel is 34 + 50 + 200 = 284 tall and rests centred at
    // 844 - 142 = 702 in a view 844 tall.
    const double extra = iPad ? 0 : safeBottom;
    const double inset = iPad ? 10 : 0;
    // The container clips its children, so a background 50 points too tall pushes its lower
    // rounded corners out of sight on a phone.
    const double overhang = iPad ? 0 : H;
    GridPanelGeometry g;
    g.lift = iPad ? std::max(safeBottom, 10.0) : 0;
    g.panelHeight = extra + H + bodyHeight;
    const double width = minWidth - 2 * inset;
    g.containerFrame = {(viewSize.width - minWidth) / 2 + inset, viewSize.height, width, g.panelHeight};
    g.backgroundFrame = {0, 0, width, g.panelHeight + overhang};
    g.headerFrame = {0, 0, width, H};
    g.titleFrame = {25, 0, width - 40, H};
    g.bodyFrame = {0, H, width, g.panelHeight - H};
    g.closeCenter = {width - closeButtonWidth / 2 - 10, H / 2};
    g.restCenter = {viewSize.width / 2, viewSize.height - g.panelHeight / 2 - g.lift};
    return g;
}

void GridBottomPanel::setup(ui::View& host, double minWidth, bool iPad, double safeBottom, double bodyHeight,
                            const std::function<void()>& closeAction) {
    // The close action and the colours are taken only when the views are built; a later call
    // changes the frames alone until tearDown has run.
    if (!containerView) {
        containerView = ui::make<ui::View>(gfx::Rect{});
        containerView->setClipsToBounds(true);
        host.addSubview(containerView);
        bgView = ui::make<ui::View>(gfx::Rect{});
        bgView->setClipsToBounds(true);
        if (iPad) {
            bgView->setBackgroundColor(gfx::Color::displayP3(0.12941, 0.14510, 0.16078, 1));
            bgView->layer()->setBorderWidth(1);
            bgView->layer()->setBorderColor(gfx::Color::displayP3(0.23922, 0.26275, 0.29412, 1));
        } else {
            bgView->setBackgroundColor(gfx::Color::displayP3(0.10196, 0.11765, 0.16471, 1));
        }
        containerView->addSubview(bgView);
        bodyView = ui::make<ui::View>(gfx::Rect{});
        bodyView->setClipsToBounds(true);
        containerView->addSubview(bodyView);
        headerView = ui::make<ui::View>(gfx::Rect{});
        headerView->setMultipleTouchEnabled(true);
        containerView->addSubview(headerView);
        titleLabel = ui::make<ui::Label>(gfx::Rect{});
        titleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Semibold));
        titleLabel->setTextColor(gfx::Color::displayP3(1, 1, 1, 1));
        headerView->addSubview(titleLabel);
        // The size must be set here: its width feeds the geometry below, and setCenter later only
        // moves the button.
        closeButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        closeButton->setImage(pictureNamed("close-3"));
        // The closure holds its own copy of the action and tests it first, because calling an
        // empty std::function throws.
        closeButton->addTarget([closeAction](ui::Control&, const ui::Event*) { if (closeAction) closeAction(); },
                               ui::ControlEvents::TouchUpInside);
        headerView->addSubview(closeButton);
        headerView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [closeAction](ui::GestureRecognizer&) { if (closeAction) closeAction(); }));
    }
    geometry = gridPanelGeometry(host.bounds().size, minWidth, iPad, safeBottom, bodyHeight, closeButton->bounds().width());
    containerView->setFrame(geometry.containerFrame);
    bgView->setFrame(geometry.backgroundFrame);
    bgView->layer()->setCornerRadius(25);
    headerView->setFrame(geometry.headerFrame);
    titleLabel->setFrame(geometry.titleFrame);
    bodyView->setFrame(geometry.bodyFrame);
    closeButton->setCenter(geometry.closeCenter);
}

void GridBottomPanel::tearDown() {
    for (auto* v : {&headerView, &bodyView, &bgView, &containerView}) {
        if (*v) {
            // Iterates over a copy, since each removal changes the parent's own list. Controls
            // that a tool placed in the body are detached here as well.
            const std::vector<ui::ViewPtr> subs = (*v)->subviews();
            for (const auto& sub : subs) sub->removeFromSuperview();
            (*v)->removeFromSuperview();
            v->reset();
        }
    }
    titleLabel.reset();
    closeButton.reset();
}

}  // namespace vl
