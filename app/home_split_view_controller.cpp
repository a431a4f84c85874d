/*
 * Runs the tablet's home: a catalogue in a fixed sidebar beside a tab controller with five
 * navigation stacks. A number chosen in the sidebar goes through routeLabType, which selects a
 * tab, presents a tool or retargets the permanent editor. The search popup sends its choices
 * through the sidebar's catalogue, so both end in the same route. Shared photos arrive from the
 * inbox or a notification and are pushed onto the selected stack. Loading builds everything but
 * the popup, which searchAction makes on first use and keeps; the layout pass then places whatever
 * exists.
 */
#include "app/home_split_view_controller.h"

#include "app/feature_router.h"
#include "app/home_search.h"
#include "app/settings_view_controller.h"
#include "app/shared_photo_inbox.h"
#include "app/shell/base_navigation_controller.h"
#include "app/shell/base_view_controller.h"
#include "app/shell/feature_screens.h"
#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "canvas/photo_lab_view.h"
#include "controls/custom_blur_button.h"
#include "controls/top_scroll_tab_view.h"
#include "platform/gfx/color.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/presentation.h"
#include "platform/ui/screen.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tap.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace vl {

void HomeSplitViewController::viewDidLoad() {
    ui::SplitViewController::viewDidLoad();
    setPreferredDisplayMode(DisplayMode::OneBesideSecondary);
    // The same lower and upper limit pins the column to one width, which the sidebar's own views
    // also use.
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
    // The tab controller here has no sidebar of its own to hide.

    // The sidebar.
    const double height = view()->bounds().height();
    leftBodyView = ui::make<ui::View>(gfx::Rect{0, 0, kSidebarWidth, height});
    leftBodyView->setBackgroundColor(gfx::Color::black());
    leftBodyView->setClipsToBounds(true);
    masterController->view()->addSubview(leftBodyView);
    labMenuView = ui::make<PhotoLabView>(leftBodyView->bounds());
    labMenuView->setIPadMode(true);
    leftBodyView->addSubview(labMenuView);
    settingsButton = homeRoundButton("settings");
    searchButton = homeRoundButton("search");
    leftBodyView->addSubview(settingsButton);
    leftBodyView->addSubview(searchButton);

    // The five stacks; a tab whose screen is not built yet holds an empty one.
    auto root = [this](Tab tab) -> std::shared_ptr<ui::ViewController> {
        // Notes which tabs got a real screen. The placeholder is a controller like any other, so
        // this record is what later lets routeLabType tell the two apart.
        if (auto screen = FeatureRouter::makeScreen(tabletTabScreen(tab))) {
            tabHoldsScreen_[std::size_t(tab)] = true;
            return screen;
        }
        return ui::makeController<BaseViewController>();
    };
    widgetVC = root(WidgetsTab);
    collageVC = root(CollageTab);
    cutVC = root(CutTab);
    videoVC = root(VideoTab);
    labVC = root(LabTab);
    // The editor lives in its tab for as long as the split root does, so it is marked as a root
    // before it gets its first number. A placeholder does not have this interface and is skipped.
    if (auto* editor = dynamic_cast<LabTypeScreen*>(labVC.get())) {
        editor->setHomeRoot(true);
        editor->setupWithLabType(11);
    }
    widgetNavController = ui::makeController<BaseNavigationController>(widgetVC);
    collageNavController = ui::makeController<BaseNavigationController>(collageVC);
    cutNavController = ui::makeController<BaseNavigationController>(cutVC);
    videoNavController = ui::makeController<BaseNavigationController>(videoVC);
    labNavController = ui::makeController<BaseNavigationController>(labVC);
    // The order is the meaning of the tab index. It has to agree with the Tab values, with the
    // order of the roots above and with the array in selectedStack.
    detailController->setViewControllers(
        {widgetNavController, collageNavController, cutNavController, videoNavController, labNavController});
    detailController->setSelectedIndex(CollageTab);

    // The blocks below are stored in views and screens that this controller owns. A strong pointer
    // in them would form a cycle and keep the controller alive.
    auto weak = ui::weakSelf(this);
    // The tab screens with a menu button of their own show and hide the sidebar through it.
    for (const auto& tabRoot : {widgetVC, collageVC, cutVC, videoVC, labVC}) {
        if (auto* screen = dynamic_cast<SidebarScreen*>(tabRoot.get())) {
            screen->setSidebarBlock([weak](ui::Control& sender) {
                if (auto self = weak.lock()) self->showMenuAction(&sender);
            });
        }
    }
    settingsButton->clickBlock = [weak](CustomBlurButton&) {
        auto self = weak.lock();
        if (!self) return;
        auto stack = ui::makeController<BaseNavigationController>(ui::makeController<SettingsViewController>());
        self->presentViewController(stack, true);
    };
    searchButton->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->searchAction();
    };
    labMenuView->labTypeBlock = [weak](LabType type, const ui::IndexPath&) {
        if (auto self = weak.lock()) self->routeLabType(type);
    };

    auto& center = base::NotificationCenter::defaultCenter();
    // Both observers lock the weak pointer first, so a notification that comes after the
    // controller has gone does nothing.
    shareToken_ = center.addObserver(kNotificationShareExtension, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->shareExtensionAction(n);
    });
    textToken_ = center.addObserver(ui::kTextFieldTextDidChangeNotification, nullptr,
                                    [weak](const base::Notification& n) {
                                        if (auto self = weak.lock()) self->textFieldDidChangeNotify(n);
                                    });

    WindowManager::sharedInstance().requestIDFA();
}

// An index outside the table counts as a tab without a screen, so callers may pass a route's tab
// unchecked.
bool HomeSplitViewController::tabHoldsScreen(long tab) const {
    return tab >= 0 && tab < long(tabHoldsScreen_.size()) && tabHoldsScreen_[std::size_t(tab)];
}

// The table decides the kind of route: 5 selects the video tab, 3 presents a new tool over
// everything and 20 reuses the permanent editor. Where the slot is empty, the selection stays as
// it is and the attempt is logged.
void HomeSplitViewController::routeLabType(long labType) {
    const TabletRoute route = tabletRoute(labType);
    switch (route.action) {
    case TabletRoute::Action::SelectTab:
        if (tabHoldsScreen(route.tab)) {
            detailController->setSelectedIndex(route.tab);
        } else {
            FeatureRouter::warnInert(route.screen, labType);
        }
        break;
    case TabletRoute::Action::PresentFullScreen:
        presentFullScreen(labType);
        break;
    case TabletRoute::Action::RetargetEditor:
        // Checked here because selectAtType would bring the tab forward even with a placeholder in
        // it.
        if (tabHoldsScreen(LabTab)) {
            selectAtType(labType);
        } else {
            FeatureRouter::warnInert(route.screen, labType);
        }
        break;
    }
    // Any choice but the video frames stops a frame delivery still running there.
    if (labType != 5) {
        // Also reached when the route was inert or opened a tool over the tabs. The cast gives
        // null for a placeholder, which has nothing to stop.
        if (auto* video = dynamic_cast<ClosableScreen*>(videoVC.get())) video->closeAll();
    }
}

void HomeSplitViewController::presentFullScreen(long labType) {
    // Makes a new screen for each choice. An empty slot gives null and nothing is presented; the
    // number goes along so that the router can use it for the screen or the log.
    auto screen = FeatureRouter::makeScreenForLabType(tabletRoute(labType).screen, labType);
    if (!screen) return;
    auto stack = ui::makeController<BaseNavigationController>(screen);
    stack->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentViewController(stack, true);
}

// Goes to the editor without consulting the route table, so a caller can pass a number directly.
// Whether the tab holds an editor is for the caller to check; with a placeholder the number is
// simply not delivered.
void HomeSplitViewController::selectAtType(long labType) {
    detailController->setSelectedIndex(LabTab);
    if (auto* editor = dynamic_cast<LabTypeScreen*>(labVC.get())) editor->setupWithLabType(labType);
}

void HomeSplitViewController::viewDidLayoutSubviews() {
    ui::SplitViewController::viewDidLayoutSubviews();
    // A layout pass can come before loading has built the sidebar, and then there is nothing to
    // place.
    if (!leftBodyView) return;
    const double w = view()->bounds().width(), h = view()->bounds().height();
    leftBodyView->setFrame({0, 0, kSidebarWidth, h});
    // Placed from the right: the settings button ends 15 points inside the sidebar, and the search
    // button ends 15 points to the left of it. The second position reads the first, so the order
    // matters.
    settingsButton->setCenter({kSidebarWidth - 15 - frame::width(*settingsButton) / 2, safeTop() + 22});
    searchButton->setCenter(
        {frame::x(*settingsButton) - frame::width(*searchButton) / 2 - 15, frame::centerY(*settingsButton)});
    labMenuView->setFrame(leftBodyView->bounds());
    labMenuView->setupLabView();

    // The popup stays after it is closed, so from its first use on this part also runs while it is
    // hidden and keeps it right for the next opening.
    if (!searchPopupView) return;
    searchPopupView->setFrame(ui::Screen::main().bounds());
    searchBlurView->setFrame(searchPopupView->bounds());
    searchCloseButton->setCenter(
        {frame::width(*searchPopupView) - 15 - frame::width(*searchCloseButton) / 2, safeTop() + 22});
    tagBodyView->setCenter({w / 2, safeTop() + 27});
    // The 30 is a starting height. The tags wrap anew at this width, and the real height is read
    // from the content afterwards; a wider screen may need fewer rows.
    tagListView->setFrame({0, safeTop() + 54 + 15, w, 30});
    tagListView->setupViews();
    frame::setHeight(*tagListView, tagListView->contentSize().height);
    // There is a catalogue only from an opening to the end of the closing fade. It starts 15
    // points below the tags, so it has to wait for their final height.
    if (searchMenuView) {
        const double top = frame::maxY(*tagListView) + 15;
        searchMenuView->setFrame({0, top, w, h - top});
        searchMenuView->setupLabView();
    }
}

// Taking the names also removes them from the inbox, so a later appearance does not push the same
// photos again.
void HomeSplitViewController::viewDidAppear(bool animated) {
    ui::SplitViewController::viewDidAppear(animated);
    const std::vector<std::string> names = SharedPhotoInbox::take();
    if (!names.empty()) pushGridEditor(names);
}

// Null before the tabs exist or when the index is out of range; pushGridEditor then pushes
// nothing.
std::shared_ptr<BaseNavigationController> HomeSplitViewController::selectedStack() const {
    const std::shared_ptr<BaseNavigationController> stacks[] = {widgetNavController, collageNavController,
                                                                cutNavController, videoNavController, labNavController};
    const long i = detailController ? detailController->selectedIndex() : -1;
    return i >= 0 && i < 5 ? stacks[i] : nullptr;
}

// Both hand-overs end here. The names are given to the grid before it is pushed, so it already has
// them when it comes on screen, and an empty slot ends the hand-over early.
void HomeSplitViewController::pushGridEditor(const std::vector<std::string>& names) {
    auto grid = FeatureRouter::makeScreenForLabType(FeatureScreen::Grid, 1);
    if (!grid) return;
    if (auto* target = dynamic_cast<FileArrayScreen*>(grid.get())) target->setFileArray(names);
    if (auto stack = selectedStack()) stack->pushViewController(grid, true);
}

// Flips the sidebar for a menu button or for a direct call without one. The sender is disabled for
// the duration, so it cannot start a second toggle inside the first.
void HomeSplitViewController::showMenuAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    menuVisible = !menuVisible;
    // The widgets hub keeps its layout; the four editors lay out again for the new width.
    for (const auto& editor : {collageVC, cutVC, labVC, videoVC}) {
        if (auto* screen = dynamic_cast<BaseViewController*>(editor.get())) screen->forbidLayoutSubviews = false;
    }
    setPreferredDisplayMode(menuVisible ? DisplayMode::OneBesideSecondary : DisplayMode::SecondaryOnly);
    if (sender) sender->setEnabled(true);
}

// Opens the popup. The frame around it, the blur, the bar and the tags are built once and used
// again, while the catalogue is new each time. The tag list has to exist before the catalogue,
// whose top edge is measured from it.
void HomeSplitViewController::searchAction() {
    const gfx::Rect screen = ui::Screen::main().bounds();
    auto weak = ui::weakSelf(this);
    if (searchPopupView) {
        // Taken out here and added again at the end, so it comes back on top of whatever the
        // window has gained since.
        searchPopupView->removeFromSuperview();
    } else {
        searchPopupView = ui::make<ui::View>(screen);
        searchPopupView->setClipsToBounds(true);
        searchBlurView = ui::make<ui::VisualEffectView>(searchPopupView->bounds(), ui::BlurStyle::SystemThinMaterialDark);
        searchPopupView->addSubview(searchBlurView);
        searchCloseButton = ui::make<ui::Button>(gfx::Rect{0, 0, 44, 44}, ui::ButtonType::Custom);
        searchCloseButton->setImage(pictureNamed("close-3"), ui::ControlState::Normal);
        searchCloseButton->addTarget(
            [weak](ui::Control&, const ui::Event*) {
                if (auto self = weak.lock()) self->closeAction();
            },
            ui::ControlEvents::TouchUpInside);
        searchPopupView->addSubview(searchCloseButton);
        searchTapGesture = std::make_shared<ui::TapGestureRecognizer>();
        searchTapGesture->addTarget([weak](ui::GestureRecognizer& r) {
            if (auto self = weak.lock()) self->searchTapAction(r);
        });
        // Makes shouldReceiveTouch the filter. Without it a tap on a tag or in the catalogue could
        // count as a tap on the background and close the popup.
        searchTapGesture->setDelegate(ui::sharedSelf(this));
        searchPopupView->addGestureRecognizer(searchTapGesture);
        initTagView();
    }
    // The new catalogue starts without a tag's result, so a tag still marked from last time would
    // be misleading.
    tagListView->deselectAll();

    const double w = view()->bounds().width(), h = view()->bounds().height();
    const double top = frame::maxY(*tagListView) + 15;
    searchMenuView = ui::make<PhotoLabView>(gfx::Rect{0, top, w, h - top});
    searchMenuView->setSearchMode(true);
    searchPopupView->addSubview(searchMenuView);
    searchMenuView->setupLabView();
    searchMenuView->startSearch();
    searchMenuView->labTypeBlock = [weak](LabType type, const ui::IndexPath&) {
        auto self = weak.lock();
        if (!self) return;
        // Closing starts a fade and drops this catalogue when the fade ends, so the choice can
        // still be passed on in the next step.
        self->closeAction();
        // Recorded among the recent entries and routed by the sidebar's own catalogue.
        if (self->labMenuView) self->labMenuView->didSelectType(type);
    };

    searchPopupView->setFrame(screen);
    searchBlurView->setFrame(searchPopupView->bounds());
    searchCloseButton->setCenter(
        {frame::width(*searchPopupView) - 15 - frame::width(*searchCloseButton) / 2, safeTop() + 27});

    searchPopupView->setHidden(false);
    // Transparent before it joins the window, so it does not show at full strength ahead of the
    // fade.
    searchPopupView->setAlpha(0);
    if (auto window = WindowManager::sharedInstance().window) window->addSubview(searchPopupView);
    ui::animate(0.2, [popup = searchPopupView] { popup->setAlpha(1); });
}

void HomeSplitViewController::initTagView() {
    const double w = view()->bounds().width();
    // Guards the one-time building. The sizes below the block are set on each call.
    if (!tagBodyView) {
        tagBodyView = makeSearchBody();
        searchPopupView->addSubview(tagBodyView);
        tagTextField = makeSearchField(ui::sharedSelf(this));
        tagBodyView->addSubview(tagTextField);
        // The list outlives the catalogues, so it asks for the current one at each tap. Between
        // openings the answer is null and a tap has no effect.
        tagListView = makeTagList(gfx::Rect{0, safeTop() + 54 + 15, w, 30},
                                  [weak = ui::weakSelf(this)]() -> std::shared_ptr<PhotoLabView> {
                                      auto self = weak.lock();
                                      return self ? self->searchMenuView : nullptr;
                                  });
        searchPopupView->addSubview(tagListView);
    }
    const gfx::Rect screen = ui::Screen::main().bounds();
    // The shorter side is the same in both orientations, so the bar keeps its width when the
    // tablet turns: 0.6 * 1024 = 614.4 on a 1366 by 1024 screen, with a field of 584.4 inside.
    const double side = std::min(screen.width(), screen.height());
    tagBodyView->setBounds({0, 0, 0.6 * side, 36});
    tagBodyView->setCenter({w / 2, safeTop() + 27});
    tagTextField->setFrame({15, 0, frame::width(*tagBodyView) - 30, frame::height(*tagBodyView)});
}

void HomeSplitViewController::closeAction() {
    if (!searchPopupView) return;
    // The button and the tap are both switched off during the fade, so a second tap cannot start
    // another closing. The completion switches them on again for the next opening.
    searchCloseButton->setEnabled(false);
    searchTapGesture->setEnabled(false);
    ui::animate(
        0.2, [popup = searchPopupView] { popup->setAlpha(0); },
        [weak = ui::weakSelf(this)](bool) {
            auto self = weak.lock();
            if (!self) return;
            self->searchPopupView->setHidden(true);
            self->searchCloseButton->setEnabled(true);
            self->searchTapGesture->setEnabled(true);
            // Only the catalogue is let go. The bar and its text stay with the hidden popup.
            if (self->searchMenuView) self->searchMenuView->removeFromSuperview();
            self->searchMenuView = nullptr;
        });
}

void HomeSplitViewController::searchTapAction(ui::GestureRecognizer&) { closeAction(); }

// Lets the closing tap have touches on the popup itself or anywhere in the blur. A touch on the
// bar, a tag, the catalogue or the close button is refused here and stays with that view.
bool HomeSplitViewController::shouldReceiveTouch(ui::GestureRecognizer*, const ui::Touch* touch) {
    if (!touch || !searchPopupView) return false;
    const ui::View* hit = touch->view();
    return hit == searchPopupView.get() || (hit && searchBlurView && hit->isDescendantOf(searchBlurView.get())) ||
           hit == searchBlurView.get();
}

void HomeSplitViewController::shareExtensionAction(const base::Notification& notification) {
    // The names come from the notification and not from the inbox, and the grid goes onto
    // whichever stack is selected at this moment.
    pushGridEditor(stringsIn(notification.objectValue));
}

void HomeSplitViewController::textFieldDidChangeNotify(const base::Notification& notification) {
    // Either pointer may be null: before the first opening there is no field, and after closing
    // there is no catalogue to search.
    searchTextDidChange(notification, tagTextField.get(), searchMenuView.get());
}

bool HomeSplitViewController::textFieldShouldBeginEditing(ui::TextField&) { return true; }

bool HomeSplitViewController::textFieldShouldReturn(ui::TextField& field) {
    // The return key just puts the keyboard away, since the search has already followed each
    // change of the text.
    field.endEditing(true);
    return true;
}

double HomeSplitViewController::safeTop() { return view()->safeAreaInsets().top; }

double HomeSplitViewController::safeBottom() { return view()->safeAreaInsets().bottom; }

}  // namespace vl
