// The start-up half of the window manager: the members that reach above the shell (the tablet's
// home screen, the picture-frame catalogue, the stored settings, the widget geometry tables).
// They are defined here, at the top of the tree, so that the shell itself includes nothing above it.
#include "app/shell/window_manager.h"

#include "app/collage_view_controller.h"
#include "app/home_split_view_controller.h"
#include "app/shell/base_navigation_controller.h"
#include "app/shell/base_view_controller.h"
#include "app/shell/sd_iphone_version.h"
#include "marks/photo_frame_data_manager.h"
#include "platform/base/value.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "toolkit/user_default_store.h"
#include "widgets/icon_info.h"
#include "widgets/moment_info.h"

namespace vl {

// ---- Start-up ----------------------------------------------------------------------------------------

void WindowManager::setupDefaultWindow() {
    // The picture-frame catalogue exists before any screen needs it.
    (void)PhotoFrameDataManager::defaultManager();

    if (UserDefaultStore::objectForKey(kStoreKeyImpactFeedback).isNull()) {
        UserDefaultStore::setObject(base::Value(true), kStoreKeyImpactFeedback);
    }

    if (SDiPhoneVersion::iPad()) {
        splitVC = ui::makeController<HomeSplitViewController>();
        if (window) window->setRootViewController(splitVC);
    } else {
        // The home screen asks for tracking permission from its own viewDidLoad.
        collageVC = ui::makeController<CollageViewController>();
        collageNav = ui::makeController<BaseNavigationController>(collageVC);
        if (window) window->setRootViewController(collageNav);
    }
    showLaunchUI();
}

// ---- Geometry tables -------------------------------------------------------------------------------

std::shared_ptr<IconInfo> WindowManager::iconInfo() {
    if (!iconInfoRead_) {
        iconInfoRead_ = true;
        const ui::Screen& screen = ui::Screen::main();
        iconInfo_ = IconInfo::match(IconInfo::loadBundleTable(), screen.bounds().width(), screen.bounds().height(),
                                    screen.scale());
    }
    return iconInfo_;
}

std::shared_ptr<MomentInfo> WindowManager::momentInfo() {
    if (!momentInfo_) {
        const gfx::Rect bounds = ui::Screen::main().bounds();
        momentInfo_ = MomentInfo::match(MomentInfo::loadBundleTable(), bounds.width(), bounds.height());
    }
    return momentInfo_;
}

}  // namespace vl
