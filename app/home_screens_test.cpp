// The home screens as the application starts them: the feature router's whole table on the phone
// and the tablet (with test doubles in every destination slot, and with the slots empty), the
// phone's tag search and shared-photo pick-up, and the tablet's sidebar toggle, search popup and
// hand-over. Writes "home-phone-search.png", "home-tablet-popup.png" and
// "home-tablet-video-sidebar-hidden.png" into the folder the test
// runs in (the build folder under ctest).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/collage_view_controller.h"
#include "app/feature_router.h"
#include "app/feature_tags.h"
#include "app/home_split_view_controller.h"
#include "app/shared_photo_inbox.h"
#include "app/shell/base_navigation_controller.h"
#include "app/shell/feature_screens.h"
#include "app/testing/app_fixture.h"
#include "canvas/lab_registry.h"
#include "canvas/photo_lab_view.h"
#include "capture/video_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/top_scroll_tab_view.h"
#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/make.h"
#include "platform/ui/presentation.h"
#include "platform/ui/screen.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window.h"
#include "toolkit/app_group.h"

namespace fs = std::filesystem;

namespace {

using vl::FeatureScreen;

// A stand-in for every destination screen: its class name and what the home screens told it.
class FakeScreen : public vl::BaseViewController,
                   public vl::LabTypeScreen,
                   public vl::FileArrayScreen,
                   public vl::ClosableScreen {
public:
    // The name is the one the router has for the slot, so a test can tell which slot a screen was
    // made from even though all slots share this class.
    explicit FakeScreen(std::string name) : name(std::move(name)) {}
    std::string name;
    // Histories rather than last values, so a missing, doubled or misordered call shows up. The
    // phone hands its number over through setLabType, while the tablet's permanent editor gets it
    // through setupWithLabType; keeping the two apart lets a test prove which path was taken.
    std::vector<long> labTypes, setups;
    std::vector<bool> homeRoots;
    std::vector<std::string> files;
    int closes = 0;
    void setLabType(long t) override { labTypes.push_back(t); }
    void setHomeRoot(bool r) override { homeRoots.push_back(r); }
    void setupWithLabType(long t) override { setups.push_back(t); }
    // Replaces the earlier list instead of adding to it, so a test reads the names of the latest
    // hand-over.
    void setFileArray(const std::vector<std::string>& f) override { files = f; }
    void closeAll() override { ++closes; }
};

// A flat template, so that the catalogue can show the numbers a test needs.
class FlatLab : public vl::LabBaseView {
public:
    explicit FlatLab(bool thumb) : LabBaseView(thumb) {}
};

// Null both for a null controller and for one that is not a double. The empty-slot test relies on
// the second case to recognise a placeholder.
FakeScreen* fake(ui::ViewController* c) { return dynamic_cast<FakeScreen*>(c); }
FakeScreen* fake(const std::shared_ptr<ui::ViewController>& c) { return fake(c.get()); }

class HomeScreens : public vl::testing::AppTest {
protected:
    // The doubles have to be in place before a test calls launch(), because the tablet's root asks
    // the router for its tab screens while its view loads. A test that wants other slots changes
    // them after this and before its own launch.
    void SetUp() override {
        AppTest::SetUp();
        decideTracking();
        // Walks the enum by number from 0 up to the count, which fills the whole table as long as
        // the enumerators stay contiguous. The lambda copies the enum value, since it runs long
        // after the loop has ended.
        for (int s = 0; s < vl::kFeatureScreenCount; ++s) {
            const auto screen = FeatureScreen(s);
            vl::FeatureRouter::registerScreen(screen, [screen] {
                return std::static_pointer_cast<ui::ViewController>(
                    ui::makeController<FakeScreen>(vl::featureScreenName(screen)));
            });
        }
        // These three numbers are what the searches below expect to find: the tag at index 8 gives
        // 24, 64, 64 and the text "P1" gives 20, 24.
        for (vl::LabType t : {20L, 24L, 64L})
            vl::LabRegistry::shared().registerLab(t, [](vl::LabType, bool thumb) {
                return std::static_pointer_cast<vl::LabBaseView>(ui::make<FlatLab>(gfx::Rect{}, thumb));
            });
        // The inbox tests expect exactly these two names to come through, so both exist as real
        // files in the shared folder before the application starts.
        container_ = base::paths::groupContainerDirectory();
        fs::create_directories(container_);
        for (const char* name : {"a.jpg", "b.png"}) std::ofstream(container_ / name) << "x";
        // The sink holds a bare pointer to the fixture and keeps warnings alone, so other log
        // levels cannot upset the counts.
        base::log::setSink([this](base::log::Level level, std::string_view text) {
            if (level == base::log::Level::Warning) warnings_.emplace_back(text);
        });
    }
    // The sink goes first because it points into this fixture, which is about to be destroyed. The
    // router and the template registry are shared by the whole process, so the doubles are taken
    // out again for the tests that follow.
    void TearDown() override {
        base::log::setSink({});
        AppTest::TearDown();
        vl::FeatureRouter::resetForTesting();
        for (vl::LabType t : {20L, 24L, 64L}) vl::LabRegistry::shared().registerLab(t, {});
    }
    // A failed assertion here returns from this helper alone and the calling test carries on,
    // marked as failed. The function returns void because the fatal assertions of the test library
    // require it.
    static void fillInbox(std::initializer_list<const char*> names) {
        base::Value::Array a;
        for (const char* n : names) a.emplace_back(n);
        ASSERT_TRUE(vl::SharedPhotoInbox::suite()->set(vl::kSharedPhotoInboxKey, base::Value(std::move(a))));
    }
    // Looks at the stored value itself, so a test can show that reading the inbox also removed it.
    static bool inboxPresent() { return !vl::SharedPhotoInbox::suite()->object(vl::kSharedPhotoInboxKey).isNull(); }
    // Null when the window manager's collage controller is of another class, so the phone tests
    // assert on it before relying on it.
    static std::shared_ptr<vl::CollageViewController> home() {
        return std::dynamic_pointer_cast<vl::CollageViewController>(vl::WindowManager::sharedInstance().collageVC);
    }

    fs::path container_;
    // Collects from SetUp onwards, including what is logged during launch. A test that counts
    // warnings clears it just before the step it measures.
    std::vector<std::string> warnings_;
};

// --- The router ----------------------------------------------------------------------------------

TEST_F(HomeScreens, PhoneRoutesEveryNumberToANewScreen) {
    auto& h = launch("phone-390");
    h.runUntilIdle();
    auto screen = home();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->labType, 1);
    auto nav = vl::WindowManager::sharedInstance().collageNav;
    struct Case { long type; const char* screen; };
    // 6, 9, 11 and 87 share one screen and are told apart by the number handed to it; 87 covers a
    // number above the individually listed ones.
    const Case cases[] = {{0, "WidgetsManagerViewController"}, {1, "MainViewController"},
                          {2, "CutManagerViewController"},     {3, "WallpaperManagerViewController"},
                          {4, "AddWatermarkViewController"},   {5, "VideoViewController"},
                          {6, "LaboratoryViewController"},     {7, "ExifModeViewController"},
                          {8, "AddBorderViewController"},      {9, "LaboratoryViewController"},
                          {10, "TakeModeViewController"},      {11, "LaboratoryViewController"},
                          {87, "LaboratoryViewController"}};
    std::map<long, ui::ViewController*> first;
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.type << " round " << round);
            screen->labView()->didSelectType(c.type);
            h.runUntilIdle();
            // Exactly one push above the root. A choice that pushed twice, or replaced the home
            // screen, would give another count.
            ASSERT_EQ(nav->viewControllers().size(), 2u);
            FakeScreen* top = fake(nav->topViewController());
            ASSERT_TRUE(top);
            EXPECT_EQ(top->name, c.screen);
            EXPECT_EQ(screen->labType, c.type);
            // The editor shared by several numbers is told which one was chosen, once. The other
            // doubles accept a number too, so an empty history proves that the router left them
            // alone.
            if (top->name == "LaboratoryViewController") EXPECT_EQ(top->labTypes, std::vector<long>{c.type});
            else EXPECT_TRUE(top->labTypes.empty());
            if (round == 0) first[c.type] = top;
            else EXPECT_NE(first[c.type], top);   // a new instance for every choice
            // The button must be usable again once the route is finished, and it must not have
            // been put into the view tree.
            EXPECT_TRUE(screen->nextButton()->isEnabled());
            EXPECT_EQ(screen->nextButton()->superview(), nullptr);
            // Back to the root before the next case, or the stack would grow and the count of two
            // would fail.
            nav->popToRootViewControllerAnimated(false);
            h.runUntilIdle();
        }
}

TEST_F(HomeScreens, TabletRoutesEveryNumber) {
    auto& h = launch("tablet-1024");
    h.runUntilIdle();
    auto split = vl::WindowManager::sharedInstance().splitVC;
    ASSERT_TRUE(split);
    // The doubles are fetched once and kept for the whole test, because the tablet reuses its tab
    // screens: their histories grow across all the cases below.
    FakeScreen* video = fake(split->videoVC);
    FakeScreen* editor = fake(split->labVC);
    ASSERT_TRUE(video && editor);
    // The start state: the Grid tab, the permanent editor on 11, every tab's own screen.
    EXPECT_EQ(split->detailController->selectedIndex(), 1);
    // A single entry shows that the editor was marked as a root once during loading. The next line
    // shows that it was also given its starting number once.
    EXPECT_EQ(editor->homeRoots, std::vector<bool>{true});
    EXPECT_EQ(editor->setups, std::vector<long>{11});
    // In tab order. The cut tab differs from the phone here: number 2 opens
    // CutManagerViewController there, but selects the tab holding NineCutViewController on the
    // tablet.
    const char* roots[] = {"WidgetsManagerViewController", "MainViewController", "NineCutViewController",
                           "VideoViewController", "LaboratoryViewController"};
    const std::shared_ptr<ui::ViewController> vcs[] = {split->widgetVC, split->collageVC, split->cutVC, split->videoVC,
                                                       split->labVC};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fake(vcs[i])->name, roots[i]);
    EXPECT_TRUE(split->menuVisible);
    EXPECT_TRUE(split->labMenuView->iPadMode());

    // A tab of -1 means that the selection must stay where it was, and the name is then the tool
    // presented over the split root. With a tab given, nothing may be presented.
    struct Case { long type; long tab; const char* presented; };
    // Number 5 comes first and last because it is the one choice that leaves the video screen
    // running: first with no close so far, then after many. Of the fourteen choices two are 5, so
    // the count ends at 12, and the editor's history ends as 11, 6, 9, 11, 87.
    const Case cases[] = {{5, 3, nullptr},  {0, 0, nullptr},  {1, 1, nullptr},
                          {2, 2, nullptr},  {3, -1, "WallpaperManagerViewController"},
                          {4, -1, "AddWatermarkViewController"}, {6, 4, nullptr}, {7, -1, "ExifModeViewController"},
                          {8, -1, "AddBorderViewController"},    {9, 4, nullptr}, {10, -1, "TakeModeViewController"},
                          {11, 4, nullptr}, {87, 4, nullptr},    {5, 3, nullptr}};
    int closes = 0;
    // Begins with the 11 that the editor received while the split root loaded.
    std::vector<long> setups = {11};
    ui::ViewController* lastPresented = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Read before the choice, since a presented tool has to leave whichever tab the previous
        // case selected.
        const long tabBefore = split->detailController->selectedIndex();
        split->labMenuView->didSelectType(c.type);
        h.runUntilIdle();
        EXPECT_EQ(split->detailController->selectedIndex(), c.tab < 0 ? tabBefore : c.tab);
        if (c.presented) {
            // The tool is not presented bare but as the root of its own navigation stack, so the
            // stack is checked for the style and its top controller for the name.
            auto* stack = dynamic_cast<vl::BaseNavigationController*>(split->presentedViewController());
            ASSERT_TRUE(stack);
            EXPECT_EQ(stack->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
            FakeScreen* tool = fake(stack->topViewController());
            ASSERT_TRUE(tool);
            EXPECT_EQ(tool->name, c.presented);
            EXPECT_NE(tool, lastPresented);
            lastPresented = tool;
            // Without this the next case would start with a tool still presented, and the check
            // for no presented controller would fail.
            split->dismiss(false);
            h.runUntilIdle();
        } else {
            EXPECT_EQ(split->presentedViewController(), nullptr);
        }
        if (c.tab == 4) setups.push_back(c.type);
        EXPECT_EQ(editor->setups, setups);
        // The permanent editor is retargeted through setupWithLabType; an entry here would mean
        // that the phone's way of handing over a number had been used.
        EXPECT_TRUE(editor->labTypes.empty());
        // Presented tools and repeated editor numbers close the video screen as well, so the count
        // rises for everything but 5, whichever of the three kinds of route was taken.
        if (c.type != 5) ++closes;
        EXPECT_EQ(video->closes, closes);
    }

    // The recommend pop-up's way in.
    split->detailController->setSelectedIndex(0);
    // Called directly, so the router's table is not consulted: 40 goes straight to the editor and
    // its tab comes forward from tab 0.
    split->selectAtType(40);
    EXPECT_EQ(split->detailController->selectedIndex(), 4);
    EXPECT_EQ(editor->setups.back(), 40);
}

TEST_F(HomeScreens, EmptySlotsAreInertAndLogged) {
    // Takes out the doubles that SetUp registered, so both launches below run with nothing in the
    // table.
    vl::FeatureRouter::resetForTesting();
    {
        // The inner block lets go of the phone's controllers before the tablet is launched.
        auto& h = launch("phone-390");
        h.runUntilIdle();
        auto screen = home();
        auto nav = vl::WindowManager::sharedInstance().collageNav;
        // 3 has a screen of its own and 20 falls to the shared editor, so both ways of finding an
        // empty slot are tried.
        for (long type : {3L, 20L}) {
            warnings_.clear();
            screen->labView()->didSelectType(type);
            h.runUntilIdle();
            EXPECT_EQ(nav->viewControllers().size(), 1u);
            EXPECT_EQ(nav->presentedViewController(), nullptr);
            EXPECT_TRUE(screen->nextButton()->isEnabled());
            // One choice gives one warning. This is a fatal check because the next lines read
            // element 0.
            ASSERT_EQ(warnings_.size(), 1u);
            EXPECT_NE(warnings_[0].find(std::to_string(type)), std::string::npos);
            // The message has to carry both the chosen number and the screen that would have
            // opened, so that the log alone explains why nothing happened.
            EXPECT_NE(warnings_[0].find(type == 3 ? "WallpaperManagerViewController" : "LaboratoryViewController"),
                      std::string::npos);
        }
    }
    auto& h = launch("tablet-1024");
    h.runUntilIdle();
    auto split = vl::WindowManager::sharedInstance().splitVC;
    // An empty slot still gives its tab a controller, just not a double. The tab order therefore
    // holds even when no screen is registered.
    for (const auto& root : {split->widgetVC, split->collageVC, split->cutVC, split->videoVC, split->labVC}) {
        EXPECT_TRUE(root);
        EXPECT_FALSE(fake(root));
    }
    // One number for each kind of route, with a second for the tabs: 0 and 5 would select a tab, 3
    // would present a tool and 20 would retarget the editor. Each has to leave the Grid tab
    // selected and log once.
    for (long type : {0L, 3L, 5L, 20L}) {
        SCOPED_TRACE(type);
        warnings_.clear();
        split->labMenuView->didSelectType(type);
        h.runUntilIdle();
        EXPECT_EQ(split->detailController->selectedIndex(), 1);
        EXPECT_EQ(split->presentedViewController(), nullptr);
        EXPECT_EQ(warnings_.size(), 1u);
    }
}

// --- The phone's home screen ---------------------------------------------------------------------

TEST_F(HomeScreens, PhoneSearchOpensClosesAndReopensWhereItWas) {
    auto& h = launch("phone-390");
    h.runUntilIdle();
    auto screen = home();
    h.tap(*screen->searchButton());
    // Caught in the middle of the fade. The presentation layer gives the value on screen at this
    // moment, whereas the view's own alpha would already show the target.
    h.advance(0.1);
    EXPECT_GT(screen->tagBodyView()->layer()->presentationLayer()->opacity(), 0.1);
    EXPECT_LT(screen->tagBodyView()->layer()->presentationLayer()->opacity(), 0.9);
    h.advance(0.15);
    h.runUntilIdle();
    EXPECT_TRUE(screen->searchButton()->isHidden());
    EXPECT_TRUE(screen->settingsButton()->isHidden());
    EXPECT_TRUE(screen->labView()->isSearching);
    // The width equals the done button's left edge less the 15-point start, so the bar ends
    // exactly where the button begins: with the button at 330 the bar would be 315 wide and reach
    // 330.
    EXPECT_EQ(screen->tagBodyView()->frame(), gfx::Rect(15, screen->safeTop() + 9, screen->doneButton()->frame().x() - 15, 36));
    EXPECT_FALSE(screen->tagShadowLayer()->isHidden());

    // The tags in table order, the duplicate passed through to the catalogue.
    const auto& tabs = screen->tagListView()->buttonArray();
    ASSERT_EQ(tabs.size(), 13u);
    EXPECT_EQ(tabs.front()->title(), "mockup");
    EXPECT_EQ(tabs[8]->title(), "5 pics");
    EXPECT_EQ(tabs.back()->title(), "9 pics");
    // The list has grown to its whole content, so no row of tags is cut off or needs scrolling.
    EXPECT_EQ(screen->tagListView()->frame().height(), screen->tagListView()->contentSize().height);
    h.tap(*tabs[8]);
    EXPECT_EQ(screen->labView()->searchTypeArray, (std::vector<vl::LabType>{24, 64, 64}));

    // Typing searches and leaves no undo history in the field.
    ASSERT_TRUE(screen->tagTextField()->becomeFirstResponder());
    ASSERT_TRUE(h.type("P1"));
    EXPECT_EQ(screen->tagTextField()->text(), "P1");
    // Number 64 is registered but absent, which shows that the text narrows the catalogue rather
    // than listing everything.
    EXPECT_EQ(screen->labView()->searchTypeArray, (std::vector<vl::LabType>{20, 24}));
    EXPECT_FALSE(screen->tagTextField()->undoManager()->canUndo());

    h.tap(*screen->doneButton());
    h.runUntilIdle();
    EXPECT_FALSE(screen->labView()->isSearching);
    EXPECT_FALSE(screen->searchButton()->isHidden());
    // Checked along with the hidden flag, because a button left faded out would count as shown and
    // still be invisible.
    EXPECT_EQ(screen->searchButton()->alpha(), 1);
    EXPECT_TRUE(screen->tagBodyView()->isHidden());
    EXPECT_TRUE(screen->tagShadowLayer()->isHidden());
    EXPECT_FALSE(screen->tagTextField()->isFirstResponder());

    // Reopened: the same text and result, the bar at full opacity from the start.
    auto body = screen->tagBodyView();
    // Called directly, with no time advanced before the opacity is read. A second fade would still
    // be near its start here and read below 1.
    screen->searchAction();
    // The same object as before closing: reopening shows the existing bar instead of building
    // another, which is also how its text survives.
    EXPECT_EQ(screen->tagBodyView(), body);
    EXPECT_DOUBLE_EQ(body->layer()->presentationLayer()->opacity(), 1);
    EXPECT_EQ(screen->tagTextField()->text(), "P1");
    EXPECT_EQ(screen->labView()->searchTypeArray, (std::vector<vl::LabType>{20, 24}));
    h.runUntilIdle();
    ASSERT_TRUE(h.snapshotToPNG((fs::current_path() / "home-phone-search.png").string()));
}

TEST_F(HomeScreens, TypingInAnotherScreensFieldLeavesTheSearchAlone) {
    auto& h = launch("phone-390");
    h.runUntilIdle();
    auto screen = home();
    screen->searchAction();
    h.runUntilIdle();
    // A known result to guard. If the foreign field's "P1" got through, this would turn into 20,
    // 24.
    screen->labView()->searchWithArray({24});
    auto other = ui::make<ui::TextField>(gfx::Rect{20, 600, 200, 40});
    h.window()->addSubview(other);
    ASSERT_TRUE(other->becomeFirstResponder());
    // The text-change notification is shared by all fields, so the home screen hears this typing
    // too and has to recognise that its own field did not send it.
    ASSERT_TRUE(h.type("P1"));
    EXPECT_EQ(screen->labView()->searchTypeArray, std::vector<vl::LabType>{24});
    // The undo history is cleared for the search field alone; an unrelated field must still be
    // able to undo.
    EXPECT_TRUE(other->undoManager()->canUndo());
    EXPECT_EQ(screen->tagTextField()->text(), "");
}

TEST_F(HomeScreens, PhoneTakesTheInboxOnEveryAppearanceAndTheShareNotification) {
    auto& h = launch("phone-390");
    h.runUntilIdle();
    auto screen = home();
    auto nav = vl::WindowManager::sharedInstance().collageNav;
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Written while another screen is on top: taken when the home screen appears again.
    screen->labView()->didSelectType(3);
    h.runUntilIdle();
    // The middle name leads out of the shared folder and must be dropped without losing the valid
    // names on either side of it.
    fillInbox({"a.jpg", "../../etc/passwd", "b.png"});
    nav->popViewControllerAnimated(false);
    h.runUntilIdle();
    // Popping went back to the home screen alone, and its appearance then pushed the grid, so
    // there are two again with a different screen on top.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    FakeScreen* grid = fake(nav->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->name, "MainViewController");
    EXPECT_EQ(grid->files, (std::vector<std::string>{"a.jpg", "b.png"}));
    EXPECT_FALSE(inboxPresent());

    // The notification pushes on top of whatever shows.
    base::Notification n;
    n.name = vl::kNotificationShareExtension;
    // The names travel inside the notification. The inbox is already empty at this point, so the
    // file list checked below can have come from nowhere else.
    n.objectValue = vl::SharedPhotoInbox::asArray({"b.png"});
    base::NotificationCenter::defaultCenter().post(n);
    h.runUntilIdle();
    // The home screen, the grid from the inbox and the new grid. The share does not reuse or
    // replace the grid already on top, as the last check confirms.
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(fake(nav->topViewController())->files, std::vector<std::string>{"b.png"});
    EXPECT_EQ(nav->viewControllers()[1].get(), grid);
}

// --- The tablet's split root ---------------------------------------------------------------------

TEST_F(HomeScreens, SidebarToggleRelaysTheFourEditors) {
    auto& h = launch("tablet-1024");
    h.runUntilIdle();
    auto split = vl::WindowManager::sharedInstance().splitVC;
    using Mode = ui::SplitViewController::DisplayMode;
    // Hidden comes first because the sidebar is showing after launch, and the second pass brings
    // it back.
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible);
        // Set on all five before each toggle, so a cleared flag afterwards can be credited to this
        // toggle and the one left standing shows which screen is skipped.
        for (const auto& root : {split->widgetVC, split->collageVC, split->cutVC, split->videoVC, split->labVC})
            fake(root)->forbidLayoutSubviews = true;
        // A null sender is allowed: the toggle then has no button to disable and enable again.
        split->showMenuAction(nullptr);
        EXPECT_EQ(split->menuVisible, visible);
        EXPECT_EQ(split->preferredDisplayMode(), visible ? Mode::OneBesideSecondary : Mode::SecondaryOnly);
        EXPECT_TRUE(fake(split->widgetVC)->forbidLayoutSubviews);
        h.runUntilIdle();
        for (const auto& root : {split->collageVC, split->cutVC, split->videoVC, split->labVC}) {
            // Cleared, and the next layout pass (at the new width) ran with it cleared.
            EXPECT_FALSE(fake(root)->forbidLayoutSubviews);
        }
        // The sidebar takes 180 points, so the selected tab is 1024 - 180 = 844 wide beside it and
        // 1024 without it. This proves that a real layout followed, not just a changed flag.
        EXPECT_EQ(split->collageVC->view()->bounds().width(), visible ? 1024 - 180 : 1024);
    }
}

TEST_F(HomeScreens, VideoTabMenuButtonTogglesTheSidebar) {
    // The real frames screen in the video tab; the other tabs keep their stand-ins.
    vl::FeatureRouter::registerScreen(FeatureScreen::Video, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::makeController<vl::VideoViewController>());
    });
    // Launched after the replacement above, since the tab screens are made once while the split
    // root loads.
    auto& h = launch("tablet-1024");
    h.runUntilIdle();
    auto split = vl::WindowManager::sharedInstance().splitVC;
    ASSERT_TRUE(split);
    auto video = std::dynamic_pointer_cast<vl::VideoViewController>(split->videoVC);
    ASSERT_TRUE(video);
    // Set by the split root for tab screens that offer a sidebar hook. Without it the menu button
    // would have nothing to call on the tablet.
    ASSERT_TRUE(video->sidebarBlock);
    split->routeLabType(5);
    h.runUntilIdle();
    ASSERT_EQ(split->detailController->selectedIndex(), 3);
    ASSERT_TRUE(video->menuButton());
    using Mode = ui::SplitViewController::DisplayMode;
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible);
        h.tap(*video->menuButton());
        h.runUntilIdle();
        EXPECT_EQ(split->menuVisible, visible);
        EXPECT_EQ(split->preferredDisplayMode(), visible ? Mode::OneBesideSecondary : Mode::SecondaryOnly);
        // Still the tab's root (no pop on the tablet), laid out again at the new width, and ready.
        EXPECT_EQ(video->navigationController()->viewControllers().size(), 1u);
        EXPECT_EQ(video->view()->bounds().width(), visible ? 1024 - 180 : 1024);
        EXPECT_EQ(video->navigationView()->frame().width(), visible ? 1024 - 180 : 1024);
        // The toggle disables the button that was tapped and has to enable it again, or the second
        // pass of this loop could not tap it.
        EXPECT_TRUE(video->menuButton()->isEnabled());
        EXPECT_DOUBLE_EQ(video->titleLabel()->alpha(), 1);
        if (!visible) {
            // The title moved with the screen to the window's left edge (15 points in).
            const fs::path png = fs::current_path() / "home-tablet-video-sidebar-hidden.png";
            ASSERT_TRUE(h.snapshotToPNG(png.string()));
            EXPECT_EQ(video->titleLabel()->convertRectTo(video->titleLabel()->bounds(), nullptr).x(), 15);
        }
    }
    // An open options popup closes with the tap.
    h.tap(*video->optionButton());
    // Time for the popup's animation to finish, so that the next tap meets a settled screen.
    h.advance(0.5);
    h.runUntilIdle();
    ASSERT_TRUE(video->optionPopupView());
    h.tap(*video->menuButton());
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(video->optionPopupView());
    EXPECT_FALSE(video->optionButton()->isSelected());
    // The same tap also did its usual work: the loop left the sidebar showing, and it is hidden
    // now.
    EXPECT_FALSE(split->menuVisible);
}

TEST_F(HomeScreens, TabletPopupClosesByBackgroundTapsAndRelaysAfterARotation) {
    auto& h = launch("tablet-1024");
    h.runUntilIdle();
    auto split = vl::WindowManager::sharedInstance().splitVC;
    auto window = vl::WindowManager::sharedInstance().window;
    // The search bar is 0.6 * 1024 = 614.4 wide and centred at 512, so it starts at 204.8. A tap
    // at x 60 lands to its left, on the blur, at the height of the bar's centre.
    const gfx::Point background{60, split->safeTop() + 27};   // beside the search field
    // The first round builds the popup and the second reopens the one kept from before, which
    // takes a different branch in searchAction.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        h.tap(*split->searchButton);
        h.advance(0.25);
        h.runUntilIdle();
        ASSERT_TRUE(split->searchPopupView);
        EXPECT_EQ(split->searchPopupView->superview(), window.get());
        EXPECT_FALSE(split->searchPopupView->isHidden());
        EXPECT_DOUBLE_EQ(split->searchPopupView->alpha(), 1);
        ASSERT_TRUE(split->searchMenuView);
        EXPECT_TRUE(split->searchMenuView->searchMode());
        EXPECT_EQ(split->tagBodyView->frame().size, gfx::Size(0.6 * 1024, 36));
        h.tap(background);
        h.advance(0.25);
        h.runUntilIdle();
        // Closing hides the popup and keeps it for next time, but lets go of its catalogue, which
        // is made anew at each opening.
        EXPECT_TRUE(split->searchPopupView->isHidden());
        EXPECT_FALSE(split->searchMenuView);
        // Disabled while the popup fades out, so it must be usable again by the next opening.
        EXPECT_TRUE(split->searchCloseButton->isEnabled());
    }

    // Open, turned to landscape: every row of tags inside the list, the close button 22 points down.
    h.tap(*split->searchButton);
    h.advance(0.25);
    // Turned while the popup is open, so the new positions can come only from the split root's
    // layout pass and not from searchAction.
    ui::Screen::main().setInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft);
    h.runUntilIdle();
    const auto& tags = *split->tagListView;
    EXPECT_EQ(tags.frame().width(), 1366);
    EXPECT_EQ(tags.frame().height(), tags.contentSize().height);
    for (const auto& tab : tags.buttonArray()) EXPECT_LE(tab->frame().maxY(), tags.frame().height());
    // 15 points of margin and half of the 44-point button: 1366 - 15 - 22 = 1329.
    EXPECT_EQ(split->searchCloseButton->center(), gfx::Point(1366 - 15 - 22, split->safeTop() + 22));
    EXPECT_EQ(split->searchMenuView->frame().y(), tags.frame().maxY() + 15);
    EXPECT_EQ(split->searchPopupView->frame(), gfx::Rect(0, 0, 1366, 1024));
    ASSERT_TRUE(h.snapshotToPNG((fs::current_path() / "home-tablet-popup.png").string()));

    // A choice in the popup closes it and goes through the sidebar's catalogue.
    split->tagTextField->setText("");
    // The popup's catalogue starts its own closing and then passes the number to the sidebar's
    // catalogue, which routes it. The checks below follow that chain to its end: tab 4, the
    // editor's latest number and the sidebar's selection.
    split->searchMenuView->didSelectType(20);
    h.advance(0.25);
    h.runUntilIdle();
    EXPECT_TRUE(split->searchPopupView->isHidden());
    EXPECT_EQ(split->detailController->selectedIndex(), 4);
    EXPECT_EQ(fake(split->labVC)->setups.back(), 20);
    EXPECT_EQ(split->labMenuView->selectedType, 20);
}

TEST_F(HomeScreens, TabletHandOversGoOntoTheSelectedStack) {
    // Filled before the launch, so the split root's first appearance has to find it.
    fillInbox({"b.png", "sub/a.jpg", "a.jpg"});
    auto& h = launch("tablet-1024");
    h.runUntilIdle();
    auto split = vl::WindowManager::sharedInstance().splitVC;
    // The inbox at the first appearance: the Grid stack, checked names only, the key gone.
    ASSERT_EQ(split->collageNavController->viewControllers().size(), 2u);
    // The name with a folder in it is dropped although its last part is a valid file name, and the
    // other two keep their order.
    EXPECT_EQ(fake(split->collageNavController->topViewController())->files, (std::vector<std::string>{"b.png", "a.jpg"}));
    EXPECT_FALSE(inboxPresent());

    // Moves the selection to the video tab, so the share must land on that stack and not on the
    // Grid stack that took the inbox.
    split->labMenuView->didSelectType(5);
    h.runUntilIdle();
    base::Notification n;
    n.name = vl::kNotificationShareExtension;
    n.objectValue = vl::SharedPhotoInbox::asArray({"a.jpg"});
    base::NotificationCenter::defaultCenter().post(n);
    h.runUntilIdle();
    ASSERT_EQ(split->videoNavController->viewControllers().size(), 2u);
    FakeScreen* grid = fake(split->videoNavController->topViewController());
    EXPECT_EQ(grid->name, "MainViewController");
    EXPECT_EQ(grid->files, std::vector<std::string>{"a.jpg"});
}

}  // namespace
