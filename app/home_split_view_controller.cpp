#include "app/home_split_view_controller.h"

#include "app/shell/base_navigation_controller.h"
#include "app/shell/base_view_controller.h"
#include "app/shell/window_manager.h"
#include "platform/gfx/color.h"
#include "platform/ui/make.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/view_controller.h"

namespace vl {

void HomeSplitViewController::viewDidLoad() {
    ui::SplitViewController::viewDidLoad();
    setPreferredDisplayMode(DisplayMode::OneBesideSecondary);
    setMinimumPrimaryColumnWidth(kSidebarWidth);
    setMaximumPrimaryColumnWidth(kSidebarWidth);
    menuVisible = true;
    setPrimaryBackgroundStyle(BackgroundStyle::Sidebar);

    masterController = ui::makeController<ui::ViewController>();
    masterController->view()->setBackgroundColor(gfx::Color::clear());
    detailController = ui::makeController<ui::TabBarController>();
    detailController->view()->setBackgroundColor(gfx::Color::clear());
    detailController->setTabBarHidden(true);
    setViewControllers({masterController, detailController});

    leftBodyView = ui::make<ui::View>(gfx::Rect{0, 0, kSidebarWidth, view()->bounds().height()});
    leftBodyView->setBackgroundColor(gfx::Color::black());
    leftBodyView->setClipsToBounds(true);
    masterController->view()->addSubview(leftBodyView);

    auto stack = [this](Tab tab) { return ui::makeController<BaseNavigationController>(makeStackRoot(tab)); };
    widgetNavController = stack(WidgetsTab);
    collageNavController = stack(CollageTab);
    cutNavController = stack(CutTab);
    videoNavController = stack(VideoTab);
    labNavController = stack(LabTab);
    detailController->setViewControllers(
        {widgetNavController, collageNavController, cutNavController, videoNavController, labNavController});
    detailController->setSelectedIndex(CollageTab);

    WindowManager::sharedInstance().requestIDFA();
}

void HomeSplitViewController::viewDidLayoutSubviews() {
    ui::SplitViewController::viewDidLayoutSubviews();
    if (leftBodyView) leftBodyView->setFrame({0, 0, kSidebarWidth, view()->bounds().height()});
}

double HomeSplitViewController::safeTop() { return view()->safeAreaInsets().top; }

double HomeSplitViewController::safeBottom() { return view()->safeAreaInsets().bottom; }

std::shared_ptr<BaseViewController> HomeSplitViewController::makeStackRoot(Tab) {
    // The widgets hub, the Grid editor, the cutting screen, the video frames and the template
    // editor take these places as they join.
    return ui::makeController<BaseViewController>();
}

}  // namespace vl
