// The editor screen on a real window with fixture set-ups: entries and re-targeting, titles, the
// layout pass and maxContainerHeight for both menu kinds, Clear, Back with and without the border
// hand-back, the registry rules, the menu's composition, widths and dispatch, and the slot taps.
#include "editor/laboratory_view_controller.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "editor/testing/lab_fixture.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image.h"
#include "controls/custom_blur_button.h"
#include "platform/host/harness.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::LaboratoryViewController;
using vl::LabSetupRegistry;
using vl::testing::FixtureLab;
using vl::testing::fixtureSetup;

// Fixture types: 9401 four fixed slots; 9402 and 9403 keyed by type; 9404 grows by adding slots.
// Types of the editor's own tables (8, 23, 80) are registered as fixtures too, and removed.
class Editor : public ::testing::Test {
protected:
    // Gives each test its own temporary root and a registry holding only its fixture records on
    // top of whatever was there. The arguments of fixtureSetup end with the slot count, an
    // optional creation counter, the keyed-by-type flag and a hook that configures the template.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-XXXXXX").string();
        // mkdtemp writes the generated name over the X's in place, so the pattern must be a
        // mutable string and root_ can take it only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        auto& r = LabSetupRegistry::shared();
        r.registerSetup(fixtureSetup(9401, 9401, 4));
        // One record serves 9402 and 9403, but keyed by type, so each type gets an instance of its
        // own. created_ is handed in to count the instances made.
        r.registerSetup(fixtureSetup(9402, 9403, 3, created_, /*keyedByType=*/true));
        r.registerSetup(fixtureSetup(9404, 9404, 0, nullptr, false, [](FixtureLab& lab) {
            lab.testSettings().allowAdd = true;
        }));
    }
    // The registry is a process-wide singleton, so a record left behind would be seen by later
    // tests. The range takes out the 94xx fixtures, and the types noted by registerAs go one by
    // one.
    void TearDown() override {
        auto& r = LabSetupRegistry::shared();
        r.removeSetups(9400, 9499);
        for (vl::LabType t : extraTypes_) r.removeSetups(t, t);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        // The directory goes last, once the path override has been dropped, so that no path still
        // resolves into a deleted tree.
        fs::remove_all(root_);
    }

    // A fixture record for one of the editor's own type numbers, removed at the end.
    void registerAs(vl::LabType type, long slots, std::function<void(FixtureLab&)> configure = nullptr) {
        // Registered without a creation counter and not keyed by type. The record stays until
        // TearDown, not just to the end of the calling block.
        LabSetupRegistry::shared().registerSetup(fixtureSetup(type, type, slots, nullptr, false, std::move(configure)));
        extraTypes_.push_back(type);
    }

    // The editor pushed on a stack over a home screen, as the phone opens it.
    std::shared_ptr<LaboratoryViewController> push(Harness& h, vl::LabType type,
                                                   std::function<void(LaboratoryViewController&)> before = nullptr) {
        // The home controller lies below the editor so that Back has something to return to. Each
        // call builds a new stack and makes it the window's root, so a test may push several
        // editors in turn.
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto editor = ui::makeController<LaboratoryViewController>();
        editor->setLabType(type);
        // Runs before the push because loading the view does the work: fields such as fromBorder
        // and borderNode must be in place by then.
        if (before) before(*editor);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        // The popup an empty template opens slides out first.
        if (editor->photoContainerView) {
            // Tests therefore start with the popup closed, but pickPhotoRequests has already
            // counted its openings. That is why they compare against a stored count and not
            // against zero.
            editor->closePhotoPopup();
            h.advance(0.5);
            h.runUntilIdle();
        }
        return editor;
    }

    // The titles in menu order, so that one comparison checks both the composition and the
    // sequence.
    static std::vector<std::string> titles(const LaboratoryViewController& e) {
        std::vector<std::string> out;
        for (const auto& item : e.menuArray) out.push_back(item->title);
        return out;
    }

    // Null when the editor has no template or when the template is not a fixture, so callers
    // assert the result before using it.
    static std::shared_ptr<FixtureLab> lab(const LaboratoryViewController& e) {
        return std::dynamic_pointer_cast<FixtureLab>(e.baseView());
    }

    // A single-colour bitmap without alpha: the fourth byte of each pixel is skipped.
    static gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
        auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b->setPixel(x, y, colour);
        return gfx::Image::make(b);
    }

    // Sets the pictures straight on the slots, past the picker, so no popup opens and no request
    // is counted.
    static void fill(FixtureLab& lab) {
        for (auto& node : lab.nodeArray) node->setImage(solid(8, 8, {200, 20, 20, 255}));
    }

    fs::path root_;
    // Shared with the record registered in SetUp. The test framework constructs a new fixture
    // object for each test, so the count starts at 0 every time.
    std::shared_ptr<int> created_ = std::make_shared<int>(0);
    std::vector<vl::LabType> extraTypes_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

// Runs the same checks with both menu heights, because the menu's height feeds into the canvas cap
// and into the canvas's resting centre.
TEST_F(Editor, LoadingBuildsSizesAndPlacesTheTemplateForBothMenuKinds) {
    for (bool simplified : {false, true}) {
        // Stored before the editor is made, since the menu is built while the view loads.
        SCOPED_TRACE(simplified ? "simplified menu" : "full menu");
        (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, simplified);
        Harness h("phone-390");
        auto e = push(h, 9401);
        ASSERT_TRUE(lab(*e));
        const double M = simplified ? 44 : 54;
        const double H = vl::frame::height(e->view());
        // Apart from the safe areas, the simplified menu takes 44 + 44 + 20 = 108 points off the
        // view's height and the full menu 44 + 54 + 20 = 118, so the simplified one leaves the
        // canvas 10 points more.
        EXPECT_DOUBLE_EQ(e->maxContainerHeight, H - 44 - (e->safeBottom() + M) - e->safeTop() - 20);
        // The canvas ratio rule (0.75) on 390 points, below the cap.
        EXPECT_EQ(e->baseView()->frame().size, gfx::Size(390, 520));
        // Centred in the band between the bar and the menu.
        const double band = (vl::frame::y(e->tabView()) + vl::frame::maxY(e->navigationView())) / 2;
        EXPECT_DOUBLE_EQ(e->baseView()->center().y, band);
        EXPECT_DOUBLE_EQ(vl::frame::height(e->tabView()), M);
        EXPECT_EQ(e->titleLabel()->text(), "P9391");
        // An empty fixed-slot template opens the picker at loading and again at the first appearance.
        EXPECT_EQ(e->pickPhotoRequests, 2);
        EXPECT_TRUE(e->viewAppeared);
    }
}

TEST_F(Editor, TitlesAndEditButtons) {
    struct Case {
        vl::LabType type;
        const char* title;
        bool editMask, editText;
    };
    // A numbered title is the type less 10: 61 gives P51 and 110 gives P100, just as the fixture
    // 9401 shows P9391. Type 7 has a word instead.
    for (const Case& c : std::vector<Case>{{7, "Exif", false, false}, {61, "P51", false, false},
                                           {110, "P100", true, false}, {108, "P98", false, true},
                                           {93, "P83", true, false}, {23, "P13", false, false}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(vl::lab_editor::titleForLabType(c.type), c.title);
        EXPECT_EQ(vl::lab_editor::showsEditMask(c.type), c.editMask);
        EXPECT_EQ(vl::lab_editor::showsEditText(c.type), c.editText);
    }
    EXPECT_EQ(vl::lab_editor::defaultExportWidth(45), 7680);
    EXPECT_EQ(vl::lab_editor::defaultExportWidth(23), 4032);

    // The size button: the width and the template's ratio label, its right edge on the clear button.
    Harness h("phone-390");
    auto e = push(h, 9401, nullptr);
    for (std::int64_t width : {4032, 1200}) {
        SCOPED_TRACE(width);
        // exportWidth is a plain field, so changing it does not touch the button;
        // setupResolutionButton has to be called to renew the title and the place.
        e->exportWidth = width;
        e->setupResolutionButton();
        auto title = e->resolutionButton()->attributedTitle(ui::ControlState::Normal);
        ASSERT_TRUE(title);
        const std::string ratio = e->baseView()->settings().resolutionRatioString;
        ASSERT_FALSE(ratio.empty());
        EXPECT_EQ(title->string(), std::to_string(width) + "(" + ratio + ")");
        // The right edge is the fixed one, so a longer or shorter title moves only the left edge.
        // The width is that of the fitted title plus 20 points.
        EXPECT_DOUBLE_EQ(vl::frame::maxX(e->resolutionButton()), vl::frame::x(e->clearButton()));
        EXPECT_DOUBLE_EQ(e->resolutionButton()->bounds().width(), e->resolutionButton()->sizeThatFits({999, 999}).width + 20);
    }
}

// 9499 lies within the fixture range, but SetUp registers no record for it.
TEST_F(Editor, AnUnregisteredTypeShowsTheBarAndMenuOverAnEmptyCanvas) {
    std::vector<std::string> warnings;
    // Installed before the editor is made, so that warnings logged during loading are caught. The
    // sink refers to a local vector and must be taken off again before that vector goes.
    base::log::setSink([&](base::log::Level level, std::string_view m) {
        if (level == base::log::Level::Warning) warnings.emplace_back(m);
    });
    Harness h("phone-390");
    auto e = push(h, 9499);
    base::log::setSink(nullptr);
    EXPECT_EQ(e->baseView(), nullptr);
    EXPECT_TRUE(e->navigationView()->superview());
    ASSERT_TRUE(e->menuView());
    EXPECT_FALSE(e->menuArray.empty());
    bool named = false;
    // Only the type number is looked for, so the wording of the warning may change freely.
    for (const auto& w : warnings) named = named || w.find("9499") != std::string::npos;
    EXPECT_TRUE(named);
    // Without a template there is no slot to fill, so neither loading nor appearing asks for a
    // photo.
    EXPECT_EQ(e->pickPhotoRequests, 0);
}

TEST_F(Editor, TabletRetargetingKeepsInstancesAndStyleButNotPhotosOrCaptions) {
    Harness h("tablet-1024");
    auto e = ui::makeController<LaboratoryViewController>();
    e->setHomeRoot(true);
    // Before loading the entry only stores the type.
    e->setupWithLabType(9402);
    EXPECT_EQ(e->labType, 9402);
    EXPECT_EQ(*created_, 0);
    nav_ = ui::makeController<vl::BaseNavigationController>(e);
    h.window()->setRootViewController(nav_);
    h.runUntilIdle();
    EXPECT_FALSE(e->backButton());   // the tablet's root editor has none
    auto first = lab(*e);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->createdFor, 9402);
    fill(*first);
    e->textNodeArray.push_back(std::make_shared<vl::TextNode>());
    // Kept for comparing identity. The shared pointer in first holds the instance until the test
    // ends, so a match later on cannot be a new object at a reused address.
    vl::testing::FixtureLab* firstRaw = first.get();
    // The style option lives in two places: the instance's entry, which outlasts a change of type,
    // and the editor's own field, which follows the template on screen. Both are set here, as if
    // the user had picked option 3.
    e->instances().entryFor(9402)->extraIndex = 3;
    e->extraIndex = 3;

    e->setupWithLabType(9403);
    h.runUntilIdle();
    auto second = lab(*e);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), firstRaw);   // keyed by type: its own cells
    EXPECT_EQ(second->createdFor, 9403);
    EXPECT_TRUE(e->textNodeArray.empty());
    EXPECT_EQ(e->extraIndex, 0);
    for (const auto& node : first->nodeArray) EXPECT_TRUE(node->emptyNode());   // cleared on leaving

    e->setupWithLabType(9402);
    h.runUntilIdle();
    EXPECT_EQ(lab(*e).get(), firstRaw);
    EXPECT_EQ(e->extraIndex, 3);         // kept with its instance
    // Three templates were shown but only two made, one each for 9402 and 9403; the return to 9402
    // reused the first.
    EXPECT_EQ(*created_, 2);
}

// Type 11 is not registered here while 28 is. The view is never loaded, so the replacement is made
// by setupWithLabType itself as it stores the type.
TEST_F(Editor, TheTabletStartTakesTheNineGridWhileTheFirstTemplateHasNone) {
    registerAs(28, 9);
    Harness h("tablet-1024");
    auto e = ui::makeController<LaboratoryViewController>();
    e->setHomeRoot(true);
    e->setupWithLabType(11);
    EXPECT_EQ(e->labType, 28);
}

TEST_F(Editor, ClearEmptiesPhotosOrRemovesAddedSlots) {
    Harness h("phone-390");
    {
        auto e = push(h, 9401);
        auto l = lab(*e);
        fill(*l);
        // Loading has already caused reloads, so the check after Clear is for an increase over
        // this count, not for a fixed number.
        const int reloads = l->reloadAllCount;
        h.tap(*e->clearButton());
        h.runUntilIdle();
        EXPECT_EQ(l->nodeArray.size(), 4u);
        for (const auto& node : l->nodeArray) EXPECT_TRUE(node->emptyNode());
        EXPECT_GT(l->reloadAllCount, reloads);
        EXPECT_TRUE(e->clearButton()->isEnabled());
        EXPECT_FALSE(l->cleared);
    }
    {
        auto e = push(h, 9404);
        auto l = lab(*e);
        EXPECT_FALSE(e->addButton()->isHidden());   // grows by adding: the Add button shows
        // The fixture starts with no slots, so three are put in by hand. Clear must then remove
        // the slots themselves, not just their photos.
        for (int i = 0; i < 3; ++i) l->nodeArray.push_back(std::make_shared<vl::LabNode>());
        e->clearAction(e->clearButton().get());
        EXPECT_TRUE(l->nodeArray.empty());
        e->clearAction(e->clearButton().get());   // nothing left: nothing happens
        EXPECT_TRUE(l->nodeArray.empty());
    }
    {
        // Type 80 allows adding but does not shrink to nothing: of its seven filled slots, four
        // remain after Clear, all empty.
        registerAs(80, 7, [](FixtureLab& lab) { lab.testSettings().allowAdd = true; });
        auto e = push(h, 80);
        auto l = lab(*e);
        fill(*l);
        e->clearAction(e->clearButton().get());
        ASSERT_EQ(l->nodeArray.size(), 4u);
        for (const auto& node : l->nodeArray) EXPECT_TRUE(node->emptyNode());
    }
}

TEST_F(Editor, BackHandsTheBorderSlotBackAndTheTitleButtonDoesNot) {
    registerAs(8, 1);
    Harness h("phone-390");
    auto node = std::make_shared<vl::LabNode>();
    int handed = 0;
    vl::LabNodePtr received;
    // Used for both openings, so the hand-back count runs on from the first editor to the second.
    auto configure = [&](LaboratoryViewController& e) {
        e.fromBorder = true;
        e.borderNode = node;
        e.updateBlock = [&](const vl::LabNodePtr& n) {
            ++handed;
            received = n;
        };
    };
    auto e = push(h, 8, configure);
    EXPECT_TRUE(e->nextButton()->isHidden());
    EXPECT_TRUE(e->addButton()->isHidden());
    EXPECT_TRUE(e->clearButton()->isHidden());
    EXPECT_TRUE(e->resolutionButton()->isHidden());
    EXPECT_EQ(e->menuItemOfType(1), nullptr);   // no Album entry
    h.tap(static_cast<const ui::View&>(*e->backButton()));
    h.runUntilIdle();
    // Only the home controller is left, so the editor was popped.
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    EXPECT_EQ(handed, 1);
    // The very node that was passed in comes back, not a copy, so the opener can recognise its
    // slot by pointer.
    EXPECT_EQ(received, node);

    auto again = push(h, 8, configure);
    again->menuAction();
    h.runUntilIdle();
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    // Still 1 from the first editor: the title button leaves the screen without calling
    // updateBlock.
    EXPECT_EQ(handed, 1);
}

// composeMenu works from a plain MenuInput, so the composition is checked here without a window or
// an editor.
TEST_F(Editor, MenuCompositionByTypeAndTemplate) {
    using vl::lab_editor::composeMenu;
    using vl::lab_editor::MenuInput;
    // Entries that are made but not composed are left out, so the lists below hold what the menu
    // shows.
    auto names = [](const MenuInput& in) {
        std::vector<std::string> out;
        for (const auto& m : composeMenu(in))
            if (m.composed) out.push_back(m.title);
        return out;
    };
    using V = std::vector<std::string>;
    MenuInput grid{23};
    EXPECT_EQ(names(grid), (V{"Album", "Text", "Sticker", "Padding", "Space", "Canvas", "Corner", "Watermark"}));
    MenuInput phoneBlur{12};
    phoneBlur.allowItemRatio = true;
    EXPECT_EQ(names(phoneBlur), (V{"Album", "Ratio", "Text", "Sticker", "Device", "Blur", "Shadow", "Canvas", "Scale",
                                   "Watermark"}));
    // With a border slot handed over there is no Album entry, so Text moves to the front.
    MenuInput border{8};
    border.hasBorderNode = true;
    EXPECT_EQ(names(border).front(), "Text");
    // Both 80 and 84 grow by adding, yet only 80 keeps Album. It comes second here because the
    // style options, switched on by allowExtra, take the first place.
    MenuInput staggered{80};
    staggered.allowAdd = true;
    staggered.allowExtra = true;
    EXPECT_EQ(names(staggered)[1], "Album");
    MenuInput adding{84};
    adding.allowAdd = true;
    EXPECT_EQ(names(adding).front(), "Text");
    // The EXIF layout decides the tools: layout 5 offers Canvas but not Corner, and layout 6
    // offers Shadow and Corner but not Canvas.
    MenuInput exif{7};
    exif.exifType = 5;
    auto inside = names(exif);
    EXPECT_NE(std::find(inside.begin(), inside.end(), "Canvas"), inside.end());
    EXPECT_EQ(std::find(inside.begin(), inside.end(), "Corner"), inside.end());
    exif.exifType = 6;
    auto beside = names(exif);
    EXPECT_EQ(std::find(beside.begin(), beside.end(), "Canvas"), beside.end());
    EXPECT_NE(std::find(beside.begin(), beside.end(), "Shadow"), beside.end());
    EXPECT_NE(std::find(beside.begin(), beside.end(), "Corner"), beside.end());
    // A single shot has no neighbour to keep a distance from, so Space appears only from shot type
    // 2 in this pair.
    MenuInput shot{10};
    shot.shotType = 1;
    auto single = names(shot);
    EXPECT_EQ(std::find(single.begin(), single.end(), "Space"), single.end());
    shot.shotType = 2;
    auto dual = names(shot);
    EXPECT_NE(std::find(dual.begin(), dual.end(), "Space"), dual.end());
    // Type 17: the strip's entries are made and kept, not composed.
    MenuInput palette{17};
    palette.allowExtra = true;
    std::size_t keptOnly = 0;
    for (const auto& m : composeMenu(palette)) keptOnly += m.composed ? 0 : 1;
    EXPECT_EQ(keptOnly, 3u);
    // No type gets the same entry twice.
    for (vl::LabType t = 6; t <= 110; ++t) {
        MenuInput in{t};
        // Only allowExtra is taken from the editor's table; the other inputs keep their defaults.
        // Sorting brings equal titles together, which is what adjacent_find needs to spot a
        // repeat.
        in.allowExtra = vl::lab_editor::allowExtra(t);
        auto list = names(in);
        std::sort(list.begin(), list.end());
        EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end()) << t;
    }
}

TEST_F(Editor, MenuWidthsAndDispatch) {
    using vl::lab_editor::menuLayout;
    // Ten entries at 50 points plus 30 make 530 in the simplified menu; at 65 points each the full
    // menu comes to 680. On a 390-point screen that is too wide, so the width is capped and the
    // menu scrolls.
    auto simple = menuLayout(10, false, 0, 1024, false);
    EXPECT_EQ(simple.width, 530);
    EXPECT_EQ(simple.height, 44);
    auto full = menuLayout(10, false, 0, 1024, true);
    EXPECT_EQ(full.width, 680);
    EXPECT_EQ(full.height, 54);
    auto narrow = menuLayout(10, false, 0, 390, true);
    EXPECT_EQ(narrow.width, 390);
    EXPECT_TRUE(narrow.scrolls);
    // The style strip counts as one of the three entries but brings its own width of 80, so only
    // two take 65 points: 130 + 80 + 30 = 240.
    EXPECT_EQ(menuLayout(3, true, 80, 1024, true).width, 65 * 2 + 80 + 30);

    registerAs(23, 4);
    Harness h("phone-390");
    auto e = push(h, 23);
    EXPECT_EQ(titles(*e), (std::vector<std::string>{"Album", "Text", "Sticker", "Padding", "Space", "Canvas", "Corner",
                                                    "Watermark"}));
    EXPECT_EQ(vl::frame::width(e->menuView()), 390);   // 8 x 65 + 30 is wider than the screen
    const int picks = e->pickPhotoRequests;
    // Calls the delegate method directly with the entry, which tests the dispatch without
    // depending on where the entry lies in a scrolling menu.
    e->mainMenuView(*e->menuView(), e->menuItemOfType(1));
    EXPECT_EQ(e->pickPhotoRequests, picks + 1);
    EXPECT_FALSE(e->isAdd);   // a fixed-slot template
    e->mainMenuView(*e->menuView(), e->menuItemOfType(3));
    EXPECT_TRUE(e->editingText);
    EXPECT_TRUE(e->baseView()->allowSwipe());
    EXPECT_EQ(e->bottomTitle, "Text");
    e->mainMenuView(*e->menuView(), e->menuItemOfType(5));
    EXPECT_EQ(e->colorActionType, 0);
    EXPECT_EQ(e->bottomTitle, "Canvas");

    auto adding = push(h, 9404);
    // An album entry may have been made and kept without being composed, so either no entry at all
    // or none in the current menu is accepted.
    ASSERT_TRUE(adding->albumItem == nullptr || adding->menuItemOfType(1) == nullptr);
}

TEST_F(Editor, SlotTaps) {
    Harness h("phone-390");
    auto e = push(h, 9401);
    auto l = lab(*e);
    // An empty slot of a fixed-slot template asks the picker for it.
    const int picks = e->pickPhotoRequests;
    e->didSelectLabNode(l->nodeArray[0]);
    EXPECT_EQ(e->pickPhotoRequests, picks + 1);
    EXPECT_EQ(e->editingNodeId, l->nodeArray[0]->nid);
    ASSERT_TRUE(e->photoContainerView);
    // While the picker is open and no slot is selected, a filled slot opens no sheet.
    fill(*l);
    e->didSelectLabNode(l->nodeArray[3]);
    EXPECT_EQ(e->sheetRequests, 0);
    e->closePhotoPopup();
    h.advance(0.5);
    h.runUntilIdle();
    // A filled slot opens the item sheet; the template's own select block routes there too.
    ASSERT_TRUE(l->selectBlock);
    l->selectBlock(l->nodeArray[1]);
    // sheetRequests counts openings only, so the second tap on the same slot, which closes the
    // sheet, leaves it at 1.
    EXPECT_EQ(e->sheetRequests, 1);
    // The same slot again closes instead of opening.
    l->selectBlock(l->nodeArray[1]);
    EXPECT_EQ(e->sheetRequests, 1);

    // A template that grows by adding: an empty slot opens the sheet, not the picker.
    auto adding = push(h, 9404);
    auto a = lab(*adding);
    // Added by hand because this fixture starts without slots, and left empty to show that the
    // same tap leads elsewhere than in the fixed-slot template.
    a->nodeArray.push_back(std::make_shared<vl::LabNode>());
    const int before = adding->pickPhotoRequests;
    adding->didSelectLabNode(a->nodeArray[0]);
    EXPECT_EQ(adding->pickPhotoRequests, before);
    EXPECT_EQ(adding->sheetRequests, 1);
}

}  // namespace
