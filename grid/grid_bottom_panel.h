#pragma once
// GridBottomPanel: the sliding sheet the Grid editors open over their tool menu, a 50-point header
// (title and close button) above a body that holds one tool's controls. The Grid editor and the
// single-photo editor share it. The geometry is a pure function (GridPanelGeometry) so both hosts
// place it the same way.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/geometry.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace vl {

struct GridPanelGeometry {
    gfx::Rect containerFrame;    // below the screen, where the slide starts
    gfx::Rect backgroundFrame;   // inside the container
    gfx::Rect headerFrame, titleFrame, bodyFrame;
    gfx::Point closeCenter;      // in the header
    gfx::Point restCenter;       // the container's centre once slid in
    double panelHeight = 0;
    double lift = 0;
};

// The panel for a body of `bodyHeight` points in a host view of `viewSize`: on a phone it spans
// `minWidth` at the bottom edge with only its top corners rounded; on a tablet it floats 10 points
// from the sides and at least 10 points above the bottom.
GridPanelGeometry gridPanelGeometry(gfx::Size viewSize, double minWidth, bool iPad, double safeBottom,
                                    double bodyHeight, double closeButtonWidth = 50);

class GridBottomPanel {
public:
    static constexpr double kHeaderHeight = 50;

    std::shared_ptr<ui::View> containerView, bgView, bodyView, headerView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> closeButton;
    GridPanelGeometry geometry;

    // Creates the views inside `host` (once) and lays them out for the body height; the container is
    // left below the screen for the slide in.
    void setup(ui::View& host, double minWidth, bool iPad, double safeBottom, double bodyHeight,
               const std::function<void()>& closeAction);
    // Removes every view from its parent and drops it.
    void tearDown();
    bool isOpen() const { return containerView != nullptr; }
};

}  // namespace vl
