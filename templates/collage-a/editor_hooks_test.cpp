// The editor's answers to the templates' blocks: caption hand-off to the text panel (21, 14), the
// free collage closing the item sheet (57), the number field (61), the camera modes' shots (10)
// and the border tool's slot (8).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_style_options.h"
#include "editor/laboratory_view_controller.h"
#include "controls/main_menu_view.h"
#include "panels/text_setting_view.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "templates/collage-a/add_border_lab_view.h"
#include "templates/collage-a/arranged_collage_view.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/croissant_lab_view.h"
#include "templates/collage-a/four_gun_lab_view.h"
#include "templates/collage-a/free_collage_view.h"
#include "templates/collage-a/gallery_item_view.h"
#include "templates/collage-a/gallery_lab_view.h"
#include "templates/collage-a/hamburgur_lab_view.h"
#include "templates/collage-a/life_four_lab_view.h"
#include "templates/collage-a/number_collage_view.h"
#include "templates/collage-a/pyramid_grid_view.h"
#include "templates/collage-a/shot_four_view.h"
#include "templates/collage-a/staggered_lab_view.h"
#include "templates/collage-a/three_collage_view.h"
#include "templates/collage-a/three_horizontal_view.h"
#include "templates/collage-a/widget_five_view.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Gives every test an empty directory as the root of the app's paths and a freshly reset window
// manager. open() then puts an editor on the harness's window, and nav_ keeps its navigation
// controller alive beyond that call.
class EditorHooks : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-hooks-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real directory name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::registerCollageA();
    }
    void TearDown() override {
        // The window manager is reset while the temporary root is still in force; the override is
        // lifted next, and the directory is deleted last, when the paths no longer point to it.
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    // An editor pushed over a home screen after `configure` ran on it (its entries).
    std::shared_ptr<vl::LaboratoryViewController> open(
        Harness& h, const std::function<void(vl::LaboratoryViewController&)>& configure) {
        auto editor = ui::makeController<vl::LaboratoryViewController>();
        // The entries are set before the editor is pushed, so that they are in place when its view
        // is built.
        configure(*editor);
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        // The push is not animated, but time is still advanced and the queue drained, so work the
        // editor schedules on opening has run before a test looks at it.
        nav_->pushViewController(editor, false);
        h.advance(0.5);
        h.runUntilIdle();
        // If the editor opened with its photo popup showing, the popup is closed and given time to
        // go away, so that each test starts at the plain canvas.
        if (editor->photoContainerView) {
            editor->closePhotoPopup();
            h.advance(0.5);
            h.runUntilIdle();
        }
        return editor;
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

// Taps the title and then the subtitle and follows each into the text panel, edits the node as the
// panel would, and finally closes the panel.
TEST_F(EditorHooks, CaptionsOfTheRowTemplateOpenTheTextPanelWithoutAlignment) {
    Harness h("phone-390");
    auto e = open(h, [](vl::LaboratoryViewController& c) { c.setLabType(21); });
    auto three = std::dynamic_pointer_cast<vl::ThreeHorizontalView>(e->baseView());
    ASSERT_TRUE(three);
    ASSERT_TRUE(three->caption);

    // A tool panel that is open gives way to the caption's panel.
    e->mainMenuView(*e->menuView(), e->menuItemOfType(vl::MenuItemType::Canvas));
    // Makes sure a panel really is open; otherwise the later check that it has gone would prove
    // nothing.
    ASSERT_TRUE(e->toolPanel);

    // The title's text panel is still open when the subtitle is tapped, so the second pass also
    // covers moving from one caption straight to the other.
    for (bool title : {true, false}) {
        if (title) {
            three->titleTapAction();
        } else {
            three->subtitleTapAction();
        }
        h.advance(0.6);
        h.runUntilIdle();
        const vl::TextNodePtr node = title ? three->titleNode() : three->subtitleNode();
        EXPECT_FALSE(e->toolPanel);
        ASSERT_TRUE(e->textSettingView);
        EXPECT_EQ(e->textSettingView->textNode(), node);
        // A caption is one fixed text of the template, so the panel must offer no way to add
        // further texts.
        EXPECT_FALSE(e->allowMultiText);
        EXPECT_FALSE(e->addTextButton);
        EXPECT_TRUE(e->bottomContainerView);

        // A change the panel makes redraws that caption and only that one.
        const gfx::Color red = gfx::Color::p3(220, 20, 20);
        node->textColorArray = {red};
        // Calling an empty std::function throws, so the block is checked before it is used.
        ASSERT_TRUE(e->textSettingView->updateBlock);
        e->textSettingView->updateBlock(node);
        vl::LabCaptionLine& line = title ? three->caption->title : three->caption->subtitle;
        vl::LabCaptionLine& other = title ? three->caption->subtitle : three->caption->title;
        EXPECT_EQ(line.textField->textColor(), red);
        // The other caption can be compared on the first pass only: by the second one the title is
        // already red from the first.
        if (title) {
            EXPECT_NE(other.textField->textColor(), red);
        }
    }

    // Closing the panel ends the caption's editing.
    e->bottomDoneAction();
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->textSettingView);
    EXPECT_FALSE(e->bottomContainerView);
    // The template keeps an editing state of its own, which has to end together with the editor's
    // panel.
    EXPECT_FALSE(three->editingExtraText);
}

// Fills a gallery with two photos and starts the caption edit from the second card, then checks
// that panel, node and card all work on the same title node.
TEST_F(EditorHooks, AGalleryCaptionGoesToTheTextPanelOnItsSlotsTitleNode) {
    Harness h("phone-390");
    auto e = open(h, [](vl::LaboratoryViewController& c) { c.setLabType(14); });
    auto gallery = std::dynamic_pointer_cast<vl::GalleryLabView>(e->baseView());
    ASSERT_TRUE(gallery);
    long nid = 0;
    for (gfx::RGBA8 c : {gfx::RGBA8{200, 30, 30, 255}, gfx::RGBA8{30, 30, 200, 255}}) {
        auto node = vl::LabNode::make();
        // Adds 0 to the first id and 1 to the second, so the two nodes differ even if both were
        // made with the same id.
        node->nid += nid++;
        // 300 x 400 is exactly the ratio 0.75 passed along, so the pictures fit their slots
        // without a crop.
        node->setupWithPhoto(solid(300, 400, c), 0.75);
        gallery->nodeArray.push_back(node);
    }
    // Loading is allowed only for the two reload calls that create the cards and is switched off
    // again straight after them.
    gallery->allowLoadImage = true;
    gallery->reloadData();
    gallery->reloadDataAtIndex(-1);
    gallery->allowLoadImage = false;
    ASSERT_GE(gallery->itemViewArray.size(), 2u);
    // The second card is used on purpose: an edit that always went to the first slot would pass
    // unnoticed with index 0.
    auto card = gallery->itemViewArray[1];
    ASSERT_TRUE(card->node);
    ASSERT_TRUE(card->node->titleNode);
    ASSERT_TRUE(card->editBlock);
    // The block takes a raw pointer; the shared pointer in card keeps the view alive during and
    // after the call.
    card->editBlock(card.get());
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_TRUE(e->textSettingView);
    EXPECT_EQ(e->textSettingView->textNode(), card->node->titleNode);
    EXPECT_FALSE(e->addTextButton);

    // The panel edits the node itself; the gallery redraws the edited slot's caption.
    const gfx::Color red = gfx::Color::p3(220, 20, 20);
    card->node->titleNode->wording = "Harbour";
    card->node->titleNode->textColorArray = {red};
    // The node already holds the new wording and colour, so the call passes no new values, only
    // the news that this node has changed.
    e->textSettingView->updateBlock(card->node->titleNode);
    EXPECT_EQ(card->titleTextField->text(), "Harbour");
    EXPECT_EQ(card->titleTextField->textColor(), red);
    EXPECT_NE(gallery->itemViewArray[0]->titleTextField->textColor(), red);
}

TEST_F(EditorHooks, TheFreeCollageClosesTheItemSheetAndTheNumberFieldSetsTheNumber) {
    {
        Harness h("phone-390");
        auto e = open(h, [](vl::LaboratoryViewController& c) { c.setLabType(57); });
        auto free = std::dynamic_pointer_cast<vl::FreeCollageView>(e->baseView());
        ASSERT_TRUE(free);
        ASSERT_TRUE(free->endEditingBlock);
        // The sheet has to be open and asserted first, so that its absence afterwards is the work
        // of endEditingBlock.
        e->showSheetView();
        h.advance(0.5);
        ASSERT_TRUE(e->sheetContainerView);
        free->endEditingBlock();
        h.advance(0.5);
        h.runUntilIdle();
        EXPECT_FALSE(e->sheetContainerView);
        // With no sheet open nothing happens.
        free->endEditingBlock();
        EXPECT_FALSE(e->sheetContainerView);
    }
    {
        Harness h("phone-390");
        auto e = open(h, [](vl::LaboratoryViewController& c) { c.setLabType(61); });
        ASSERT_TRUE(std::dynamic_pointer_cast<vl::NumberCollageView>(e->baseView()));
        ASSERT_TRUE(e->numberTextField);
        // The field's callbacks are called by hand in the order typing would cause them: editing
        // begins, the text changes, and Return hands the number over.
        e->textFieldShouldBeginEditing(*e->numberTextField);
        e->numberTextField->setText("1987");
        e->textFieldShouldReturn(*e->numberTextField);
        h.runUntilIdle();
        // The template is fetched from the editor again, so the check holds whether the number was
        // set on the old canvas or on a newly built one.
        auto number = std::dynamic_pointer_cast<vl::NumberCollageView>(e->baseView());
        ASSERT_TRUE(number);
        EXPECT_EQ(number->number(), 1987);
    }
}

TEST_F(EditorHooks, TheCameraShotsAndTheBorderToolsSlotReachTheirTemplates) {
    {
        Harness h("phone-390");
        // Four separate pictures are used so that the comparison by pointer below proves both the
        // order of the shots and that each slot holds the very picture passed in.
        const std::vector<gfx::ImagePtr> shots = {solid(300, 400, {200, 30, 30, 255}), solid(300, 400, {30, 200, 30, 255}),
                                                  solid(300, 400, {30, 30, 200, 255}), solid(300, 400, {200, 200, 30, 255})};
        auto e = open(h, [&](vl::LaboratoryViewController& c) { c.setupWithShotType(4, shots, 0.75); });
        EXPECT_EQ(e->labType, 10);
        auto four = std::dynamic_pointer_cast<vl::ShotFourView>(e->baseView());
        ASSERT_TRUE(four);
        ASSERT_EQ(four->nodeArray.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(four->nodeArray[i]->image(), shots[i]) << i;
        EXPECT_DOUBLE_EQ(four->settings().itemRatio, 0.75);
    }
    {
        Harness h("phone-390");
        // The four paddings all differ, so a value copied to the wrong side would be noticed.
        auto slot = std::make_shared<vl::LabNode>();
        slot->paddingLeft = 31;
        slot->paddingRight = 32;
        slot->paddingTop = 33;
        slot->paddingBottom = 34;
        slot->itemCorner = 12;
        auto e = open(h, [&](vl::LaboratoryViewController& c) {
            c.setLabType(8);
            c.borderNode = slot;
        });
        auto border = std::dynamic_pointer_cast<vl::AddBorderLabView>(e->baseView());
        ASSERT_TRUE(border);
        ASSERT_EQ(border->nodeArray.size(), 1u);
        // The same node object must arrive, not an equal copy; its paddings and corner must also
        // have reached the template's settings.
        EXPECT_EQ(border->nodeArray[0], slot);
        EXPECT_DOUBLE_EQ(border->settings().paddingLeft, 31);
        EXPECT_DOUBLE_EQ(border->settings().paddingBottom, 34);
        EXPECT_DOUBLE_EQ(border->settings().itemCorner, 12);
    }
}

// Opens one editor per row, records size and slot frames, changes the arrangement and compares.
// The checks common to all types come first, and the switch then reads the state particular to
// each template.
TEST_F(EditorHooks, TheLayoutEntryRearrangesItsTemplateAndTheMenuShowsTheNewArrangement) {
    // Two-state templates flip on the menu entry itself; the others take a choice from the strip.
    struct Case {
        long type;
        long choice;          // -1: the menu entry flips the arrangement
        long firstIndex;      // the menu picture's index when the editor opens
        bool aspectTurns;     // the canvas turns between wider than high and higher than wide
    };
    // Every choice differs from the index the editor opens with, since choosing the current
    // arrangement would move nothing. Type 99 opens at 1 and therefore chooses 0.
    const Case cases[] = {
        {44, -1, 0, true}, {51, -1, 0, false}, {78, -1, 0, true}, {80, -1, 0, false},
        {99, 0, 1, false}, {103, 1, 0, true}, {14, -1, 0, false}, {81, -1, 0, true}, {22, 1, 0, false},
        {59, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Harness h("phone-390");
        auto e = open(h, [&](vl::LaboratoryViewController& editor) { editor.setLabType(c.type); });
        ASSERT_TRUE(e->baseView());
        ASSERT_TRUE(e->allowExtra);
        EXPECT_EQ(e->extraIndex, c.firstIndex);
        auto& lab = *e->baseView();
        // The cast gives null for a canvas that is not a slot template; the frame comparisons are
        // then skipped and the remaining checks still run.
        auto* slots = dynamic_cast<vl::LabSlotTemplate*>(&lab);
        const gfx::Size before = lab.bounds().size;
        // A copy is needed, because the new layout changes the template's own array.
        const std::vector<gfx::Rect> framesBefore = slots ? slots->frameArray : std::vector<gfx::Rect>{};
        // Flipping goes through the menu's callback with an entry of the Variant type, whereas a
        // choice calls directly what the strip of arrangements leads to.
        if (c.choice < 0) {
            e->mainMenuView(*e->menuView(), vl::MenuItem::itemWithImage(nullptr, "Layout", vl::MenuItemType::Variant));
        } else {
            vl::LabStyleOptions::setupWithExtraIndex(*e, c.choice);
        }
        h.runUntilIdle();
        ASSERT_EQ(e->baseView().get(), &lab) << "the same canvas is rearranged";
        // For the two-state templates the flip is 1 - firstIndex, so 0 becomes 1; in the other
        // rows the index is the choice itself.
        const long index = c.choice < 0 ? 1 - c.firstIndex : c.choice;
        EXPECT_EQ(e->extraIndex, index);
        ASSERT_TRUE(e->extraItem);
        ASSERT_LT(std::size_t(index), e->extraThumbArray.size());
        // The menu entry must show the very picture object kept for the new index, not merely a
        // similar one.
        EXPECT_EQ(e->extraItem->image, e->extraThumbArray[std::size_t(index)]);
        const gfx::Size after = lab.bounds().size;
        // Rules out an empty canvas, which would count as not wider than high and could satisfy
        // the next check by accident.
        ASSERT_GT(after.width * after.height, 0);
        if (c.aspectTurns) {
            // Compares two booleans: going from 400 x 300 to 300 x 400 passes, while a canvas that
            // only changes its size and stays wide fails.
            EXPECT_NE(before.width > before.height, after.width > after.height)
                << before.width << "x" << before.height << " -> " << after.width << "x" << after.height;
        }
        if (slots) EXPECT_NE(framesBefore, slots->frameArray) << "the slots moved";
        // The casts are to references, so a template of the wrong class throws std::bad_cast
        // instead of yielding null.
        switch (c.type) {
        case 44: EXPECT_EQ(dynamic_cast<vl::PyramidGridView&>(lab).layout(), 1); break;
        case 51: {
            EXPECT_FALSE(dynamic_cast<vl::ArrangedCollageView&>(lab).centerArranged());
            // The first row is aligned now: its first cell starts inside the canvas.
            ASSERT_FALSE(slots->frameArray.empty());
            // In the centred arrangement the first cell begins beyond the left edge, hence the
            // negative x before the change.
            EXPECT_LT(framesBefore[0].origin.x, 0);
            EXPECT_GE(slots->frameArray[0].origin.x, 0);
            break;
        }
        case 78: EXPECT_TRUE(dynamic_cast<vl::HamburgurLabView&>(lab).horizontal()); break;
        case 80: {
            EXPECT_TRUE(dynamic_cast<vl::StaggeredLabView&>(lab).horizontal());
            // The wide slots of the rows are the tall ones of the columns.
            ASSERT_GE(slots->frameArray.size(), 2u);
            EXPECT_GT(slots->frameArray[1].size.height, slots->frameArray[1].size.width);
            // A ratio is width over height, so a slot that has become tall has a smaller one than
            // slot 0. The node must follow the frame, or its photo would be cropped for the old
            // shape.
            EXPECT_LT(lab.nodeArray[1]->targetRatio, lab.nodeArray[0]->targetRatio);
            break;
        }
        case 99: {
            auto& page = dynamic_cast<vl::FourGunLabView&>(lab);
            EXPECT_EQ(page.style(), 0);
            // The arrangement's ratios; "Auto" then sizes the slots around the tall one.
            EXPECT_EQ(page.ratioArray(), vl::FourGunLabView::ratiosOfStyle(0));
            break;
        }
        case 103: EXPECT_EQ(dynamic_cast<vl::LifeFourLabView&>(lab).style(), 1); break;
        case 14: EXPECT_EQ(dynamic_cast<vl::GalleryLabView&>(lab).layout(), 1); break;
        case 81: EXPECT_TRUE(dynamic_cast<vl::CroissantLabView&>(lab).vertical()); break;
        case 22: EXPECT_EQ(dynamic_cast<vl::ThreeCollageView&>(lab).style(), 1); break;
        case 59: EXPECT_EQ(dynamic_cast<vl::WidgetFiveView&>(lab).style(), 2); break;
        default: break;
        }
        // Lets go of the navigation controller while this pass's harness still exists. The local e
        // is destroyed before h as well, so neither of these two references is carried into the
        // next pass.
        nav_.reset();
    }
}

}  // namespace
