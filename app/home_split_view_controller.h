#pragma once
// The tablet's root: a split view with a fixed 180-point sidebar and, on the detail side, a tab
// controller with its tab bar hidden that keeps five navigation stacks (widgets, Grid editor,
// photo cutting, video frames, template editor; the Grid tab is selected at start).
//
// This is the shell: the sidebar holds no catalogue yet and each stack's root is a plain screen.
// The catalogue, the settings and search buttons, routing, the search popup and the shared-photo
// pick-up join here; the placeholders are made in makeStackRoot().

#include <memory>

#include "platform/ui/split_view_controller.h"

namespace ui {
class TabBarController;
class View;
}  // namespace ui

namespace vl {

class BaseNavigationController;
class BaseViewController;

class HomeSplitViewController : public ui::SplitViewController {
public:
    static constexpr double kSidebarWidth = 180;

    // Detail tabs by index.
    enum Tab : long { WidgetsTab = 0, CollageTab = 1, CutTab = 2, VideoTab = 3, LabTab = 4 };

    std::shared_ptr<ui::ViewController> masterController;
    std::shared_ptr<ui::TabBarController> detailController;
    std::shared_ptr<BaseNavigationController> widgetNavController;
    std::shared_ptr<BaseNavigationController> collageNavController;
    std::shared_ptr<BaseNavigationController> cutNavController;
    std::shared_ptr<BaseNavigationController> videoNavController;
    std::shared_ptr<BaseNavigationController> labNavController;
    // The sidebar's content: black, clipping, 180 points wide.
    std::shared_ptr<ui::View> leftBodyView;
    bool menuVisible = true;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The top and bottom safe-area insets of the split root's own view.
    double safeTop();
    double safeBottom();

private:
    std::shared_ptr<BaseViewController> makeStackRoot(Tab tab);
};

}  // namespace vl
