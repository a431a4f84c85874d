#pragma once
// HomeSplitViewController: the tablet's root. A split view with a fixed 180-point sidebar holding
// the catalogue (in its sidebar mode) under a settings and a search button, and on the detail side
// a tab controller with its tab bar hidden that keeps five stacks alive: the widgets hub, the Grid
// editor, the cutting screen, the video frames and the template editor (the Grid tab is selected at
// start; the template editor starts on type 11).
//
// Choosing an entry selects a tab, re-targets the template editor or presents a tool full screen,
// as the feature router's tablet table says (app/feature_router.h). A tab whose screen is not part
// of the build yet holds an empty screen and its entries open nothing. The search button opens a
// full-window popup with the home screen's tags, laid on the window manager's window above the split
// and anything it presents; its catalogue is made for each opening and released on close, and a
// choice in it goes through the sidebar catalogue's didSelectType. The editors hide and show the
// sidebar through showMenuAction (reached as WindowManager::splitVC).
//
// Made once by the window manager; lives for the whole process. Main thread only.

#include <array>
#include <memory>

#include "platform/base/notification_center.h"
#include "platform/ui/gesture.h"
#include "platform/ui/split_view_controller.h"
#include "platform/ui/text_field.h"

namespace ui {
class Button;
class Control;
class TabBarController;
class TapGestureRecognizer;
class View;
class VisualEffectView;
}  // namespace ui

namespace vl {

class BaseNavigationController;
class CustomBlurButton;
class PhotoLabView;
class TopScrollTabView;

class HomeSplitViewController : public ui::SplitViewController,
                                public ui::TextFieldDelegate,
                                public ui::GestureRecognizerDelegate {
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
    // The five stack roots: the feature screens, or empty screens where a screen is not built yet.
    std::shared_ptr<ui::ViewController> widgetVC, collageVC, cutVC, videoVC, labVC;
    // The sidebar's content: black, clipping, 180 points wide.
    std::shared_ptr<ui::View> leftBodyView;
    std::shared_ptr<PhotoLabView> labMenuView;
    std::shared_ptr<CustomBlurButton> settingsButton, searchButton;
    bool menuVisible = true;

    // The search popup (nullptr until first opened) and its parts.
    std::shared_ptr<ui::View> searchPopupView;
    std::shared_ptr<ui::VisualEffectView> searchBlurView;
    std::shared_ptr<ui::Button> searchCloseButton;
    std::shared_ptr<ui::TapGestureRecognizer> searchTapGesture;
    std::shared_ptr<PhotoLabView> searchMenuView;   // only while the popup is open
    std::shared_ptr<ui::View> tagBodyView;
    std::shared_ptr<ui::TextField> tagTextField;
    std::shared_ptr<TopScrollTabView> tagListView;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    // Hides or shows the sidebar; the four editors lay out again for the new width.
    void showMenuAction(ui::Control* sender);
    // Selects the template editor's tab and re-targets the editor.
    void selectAtType(long labType);
    // What a choice of the sidebar catalogue does.
    void routeLabType(long labType);
    void searchAction();
    void initTagView();
    void closeAction();
    void searchTapAction(ui::GestureRecognizer& recognizer);
    void shareExtensionAction(const base::Notification& notification);
    void textFieldDidChangeNotify(const base::Notification& notification);

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    // The popup's tap closes it only from its backdrop, not from the tags or the catalogue.
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

    // Whether a detail tab holds its feature screen (false: an empty screen).
    bool tabHoldsScreen(long tab) const;

    // The top and bottom safe-area insets of the split root's own view.
    double safeTop();
    double safeBottom();

private:
    std::shared_ptr<BaseNavigationController> selectedStack() const;
    void pushGridEditor(const std::vector<std::string>& names);
    void presentFullScreen(long labType);

    std::array<bool, 5> tabHoldsScreen_{};
    base::ObserverToken shareToken_;
    base::ObserverToken textToken_;
};

}  // namespace vl
