// The photo wallpaper editor: the paper and tool bar of each type in both tool-bar presentations
// (and the resize on the notification), the fill order of picked photos, the layout and strips
// switches with their drawn icons, and a picture of each of the twelve layouts filled with photos.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_demo_images.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/custom_slider_view.h"
#include "controls/ratio_setting_view.h"
#include "controls/custom_segmented_control.h"
#include "panels/color_setting_view.h"
#include "picker/photo_picker_view.h"
#include "picker/thumb_strips.h"
#include "platform/ui/label.h"
#include "platform/base/dates.h"
#include "platform/base/notification_center.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/host/harness.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/paper_test_support.h"
#include "wallpapers/photo_wallpaper_view_controller.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::PhotoWallpaperViewController;
using vl::testing::near;
using vl::testing::solidPicture;

// Each test runs against its own temporary root folder and a reset window manager. The Harness is
// a local of the test body, so it is already gone when TearDown runs, while nav_ still holds the
// last controller stack.
class PhotoWallpaper : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string, and root_ is read from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "vl-wallpaper-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The override is in place before a test body can read or write anything below the root.
        // TearDown lifts it before deleting the folder, so that no path still points there.
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        // The controllers are released first, while the overridden root still exists. Resetting
        // the window manager, lifting the override and deleting the folder follow in that order.
        nav_.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // Builds a new window stack, a plain home controller below and the editor on top, and returns
    // the editor after the harness has settled. A second call replaces nav_ and the window's root,
    // so an earlier editor is no longer on screen even if the test still holds it.
    std::shared_ptr<PhotoWallpaperViewController> push(Harness& h, std::int64_t type) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        vl::WindowManager::sharedInstance().window = h.window();
        h.runUntilIdle();
        auto editor = ui::makeController<PhotoWallpaperViewController>();
        // The type has to be known before the push, because the paper, the slots and the tool bar
        // shown afterwards depend on it.
        editor->type = type;
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        return editor;
    }
    // Reads the tool titles in bar order, so a comparison checks the order as well as the presence
    // of each tool.
    static std::vector<std::string> titles(const PhotoWallpaperViewController& e) {
        std::vector<std::string> out;
        for (const auto& item : e.menuArray) out.push_back(item->title);
        return out;
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(PhotoWallpaper, PaperAndToolBarOfEachType) {
    using T = std::vector<std::string>;
    // These three tools appear in the bar of each type, after the type's own tools and before a
    // Footer.
    const T common{"Text", "Calendar", "Header"};
    // Both lists are taken by value and the head is extended: with({"Album"}, {"Footer"}) gives
    // Album, Text, Calendar, Header, Footer.
    auto with = [&](T head, T tail = {}) {
        head.insert(head.end(), common.begin(), common.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case { std::int64_t type; T items; std::size_t slots; };
    // Each row holds the type, its expected tools and its number of photo slots. Type 10 has the
    // longest bar, five tools of its own plus the three common ones, which makes eight.
    const std::vector<Case> cases{
        {0, with({"Album"}), 1},  {1, with({"Album"}), 1},  {2, with({"Album", "Layout"}), 2},
        {3, with({"Album", "Layout"}), 3}, {4, with({"Album", "Layout"}), 4}, {5, with({"Album"}, {"Footer"}), 12},
        {6, with({"Album", "Canvas"}), 1}, {7, with({"Album", "Canvas"}), 2}, {8, with({"Album", "Canvas"}), 3},
        {9, with({"Album", "Canvas"}), 4}, {10, with({"Album", "Ratio", "Corner", "Padding", "Canvas"}), 1},
        {11, with({"Album", "Canvas"}), 13},
    };
    // The setting is stored before the editors are pushed, so this covers the bar as first built.
    // The live change has its own test below.
    for (bool simplified : {false, true}) {
        (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, simplified);
        for (const Case& c : cases) {
            SCOPED_TRACE("type " + std::to_string(c.type) + (simplified ? " simplified" : " full"));
            Harness h("phone-390");
            auto e = push(h, c.type);
            EXPECT_EQ(titles(*e), c.items);
            EXPECT_EQ(e->nodeArray().size(), c.slots);
            // A type has just one of the three papers: fuse for 5, bubbles for 11 and the collage
            // for the other ten.
            EXPECT_EQ(bool(e->fuseView), c.type == 5);
            EXPECT_EQ(bool(e->bubbleView), c.type == 11);
            EXPECT_EQ(bool(e->collageView), c.type != 5 && c.type != 11);
            EXPECT_EQ(bool(e->brokenButton), c.type == 6);
            EXPECT_EQ(e->hasFooterNotch, c.type == 5);
            // The paper fills the screen.
            EXPECT_EQ(e->containerView->frame(), e->view()->bounds());
            // The casts give the three branches one common type. The order of the checks does not
            // matter, as only one pointer is set.
            const auto paper = e->collageView ? std::static_pointer_cast<ui::View>(e->collageView)
                               : e->fuseView ? std::static_pointer_cast<ui::View>(e->fuseView)
                                             : std::static_pointer_cast<ui::View>(e->bubbleView);
            EXPECT_EQ(paper->bounds().size, (gfx::Size{390, 844}));
            // The tool bar: 30 + items x width, at most the view less 30, 15 or the inset above the bottom.
            const double itemWidth = simplified ? 50 : 65, barHeight = simplified ? 44 : 54;
            // Four full items give 30 + 4 x 65 = 290, centred at x 50. Eight give 550 and are
            // capped at 360, which leaves 15 on either side.
            const double width = std::min(30 + double(c.items.size()) * itemWidth, 390.0 - 30);
            // The margin is never below 15: an inset of 0 gives 15, while an inset of 34 is used
            // as it is.
            const double B = e->safeBottom(), margin = B <= 15 ? 15 : B;
            EXPECT_EQ(e->tabView->frame(), (gfx::Rect{(390 - width) / 2, 844 - margin - barHeight, width, barHeight}));
            EXPECT_EQ(e->menuView->frame().size, (gfx::Size{width, barHeight}));
            EXPECT_EQ(e->tabView->layer()->cornerRadius(), 10);
            // The navigation bar's buttons.
            const double T = e->safeTop();
            // T is now the top inset and hides the vector alias of the same name until the loop
            // body ends. The bar is the inset plus 44, so the buttons' centres lie at T + 22,
            // halfway down the part below the inset.
            EXPECT_EQ(e->navigationView->frame(), (gfx::Rect{0, 0, 390, T + 44}));
            EXPECT_EQ(e->backButton->center(), (gfx::Point{30, T + 22}));
            // Counted from the right edge: a margin of 15 and half of a 34 wide button put the
            // centre at x 358.
            EXPECT_EQ(e->nextButton->center(), (gfx::Point{390 - 15 - 17, T + 22}));
            // Further left by the whole 34 wide button, a gap of 10 and a half width of 20, which
            // puts the centre at x 311.
            if (e->brokenButton) EXPECT_EQ(e->brokenButton->center(), (gfx::Point{390 - 15 - 34 - 10 - 20, T + 22}));
        }
    }
    (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, false);
}

// The eight-item bar is capped at 360 in both presentations, so only its height shows the change.
// The four-item bar of the second editor proves that the width is recomputed too.
TEST_F(PhotoWallpaper, ToolBarFollowsTheSettingNotification) {
    Harness h("phone-390");
    auto e = push(h, 10);
    EXPECT_EQ(e->tabView->frame().height(), 54);
    EXPECT_EQ(e->tabView->frame().width(), 360) << "8 items of 65 are capped at the view less 30";
    (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, true);
    // Storing the setting is not enough for an editor already on screen; the post triggers the
    // resize. The frame is checked without running the loop, so the new size must be set before
    // post returns.
    base::NotificationCenter::defaultCenter().post("NOTIFICATION_SIMPLIFY_TOOLBAR");
    EXPECT_EQ(e->tabView->frame().height(), 44);
    EXPECT_EQ(e->tabView->frame().width(), 360 - 0.0) << "30 + 8 x 50 = 430, capped";
    auto three = push(h, 0);
    // This editor is built while the setting is on, so it starts at 230 wide. The notification
    // below then widens it to 290.
    EXPECT_EQ(three->tabView->frame().width(), 30 + 4 * 50);
    (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, false);
    base::NotificationCenter::defaultCenter().post("NOTIFICATION_SIMPLIFY_TOOLBAR");
    EXPECT_EQ(three->tabView->frame().width(), 30 + 4 * 65);
    EXPECT_EQ(three->tabView->frame().height(), 54);
}

// pickerSelected has three targets, chosen by the editor's state: all slots in order, the one
// editing slot, or the background. The steps share one editor, so each expectation builds on the
// slots left by the step before.
TEST_F(PhotoWallpaper, PickedPhotosFillTheSlotsInOrder) {
    Harness h("phone-390");
    auto e = push(h, 4);
    const auto a = solidPicture({200, 0, 0, 255}), b = solidPicture({0, 200, 0, 255}), c = solidPicture({0, 0, 200, 255});
    // Fewer photos than slots: the first slots in picking order, the rest as they were.
    e->pickerSelected({vl::MediaItem::ofImage(a), vl::MediaItem::ofImage(b)});
    // Pictures are compared as the same object passed in, so a slot holding another picture of
    // equal colour would not pass.
    EXPECT_EQ(e->nodeArray()[0]->image(), a);
    EXPECT_EQ(e->nodeArray()[1]->image(), b);
    EXPECT_TRUE(e->nodeArray()[2]->emptyNode());
    EXPECT_TRUE(e->nodeArray()[3]->emptyNode());
    EXPECT_EQ(e->collageView->bgImage, a) << "the first photo also becomes the background";
    EXPECT_TRUE(e->collageView->showBlurBg);
    // A deselection reports the shorter list: the later photos move down a slot.
    e->pickerSelected({vl::MediaItem::ofImage(a), vl::MediaItem::ofImage(b), vl::MediaItem::ofImage(c)});
    // The slots hold a, b, c and an empty one before this call. The list b, c rewrites only slots
    // 0 and 1, so c is now in slots 1 and 2.
    e->pickerSelected({vl::MediaItem::ofImage(b), vl::MediaItem::ofImage(c)});
    EXPECT_EQ(e->nodeArray()[0]->image(), b);
    EXPECT_EQ(e->nodeArray()[1]->image(), c);
    EXPECT_EQ(e->nodeArray()[2]->image(), c) << "kept from the longer selection";
    // Each slot of this type keeps the ratio of the whole screen, about 0.462, and that includes
    // slot 3, which has not been filled yet.
    for (const auto& node : e->nodeArray()) EXPECT_NEAR(node->targetRatio, 390.0 / 844.0, 1e-12);

    // One slot: only the editing slot changes.
    e->editingPaper = true;
    // Slot 3 is still empty here, so finding a in it shows that the photo went to the editing
    // index and not to the first slot.
    e->setEditingIndex(3);
    e->pickerSelected({vl::MediaItem::ofImage(a)});
    EXPECT_EQ(e->nodeArray()[3]->image(), a);
    EXPECT_EQ(e->nodeArray()[0]->image(), b);

    // The background: the paper's picture only.
    e->editingPaper = false;
    // With editingPaper off, this flag alone sends the photo to the background. Without it the
    // same call would fill slot 0, which has to stay b.
    e->pickBgPhoto = true;
    e->pickerSelected({vl::MediaItem::ofImage(c)});
    EXPECT_EQ(e->collageView->bgImage, c);
    EXPECT_EQ(e->nodeArray()[0]->image(), b);

    // The fuse paper's editing slot.
    auto fuse = push(h, 5);
    fuse->editingPaper = true;
    // The fuse paper has twelve slots, so index 7 is valid and is clearly not the default first
    // slot.
    fuse->setEditingIndex(7);
    fuse->pickerSelected({vl::MediaItem::ofImage(a)});
    EXPECT_EQ(fuse->nodeArray()[7]->image(), a);
    EXPECT_NEAR(fuse->nodeArray()[7]->targetRatio, 0.75, 1e-12);
}

TEST_F(PhotoWallpaper, PhotoSheetModes) {
    Harness h("phone-390");
    // A sample with each kind of paper: 0, 6 and 10 use the collage, 5 the fuse paper and 11 the
    // bubbles. It also covers both sides of the two type limits tested below.
    for (std::int64_t type : {0, 5, 6, 10, 11}) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto e = push(h, type);
        // Nothing in the test asks for the sheet. Advancing the harness clock lets the editor open
        // it by itself and finish the animation before positions are read.
        h.advance(0.6);
        h.runUntilIdle();
        // The first appearance opens the sheet for all slots.
        ASSERT_TRUE(e->photoSheetView);
        ASSERT_TRUE(e->photoPickerView);
        // The limit equals the slot count, for example 1 for type 0, 12 for type 5 and 13 for type
        // 11.
        EXPECT_EQ(e->photoPickerView->maxCount(), long(e->nodeArray().size()));
        EXPECT_EQ(e->photoPickerView->minCount(), 1);
        EXPECT_EQ(e->photoPickerView->core().wallpaper, type <= 5) << "screen-shaped thumbnails";
        const double height = 0.6 * 844;
        EXPECT_EQ(e->photoSheetView->bounds().size, (gfx::Size{370, height}));
        // The sheet is 506.4 high and floats above the bottom by the inset, but by at least 10. An
        // inset of 34 puts its centre at 844 - 253.2 - 34 = 556.8.
        EXPECT_NEAR(e->photoSheetView->center().y, 844 - height / 2 - std::max(e->safeBottom(), 10.0), 1e-9);
        const auto paper = e->collageView ? std::static_pointer_cast<ui::View>(e->collageView)
                           : e->fuseView ? std::static_pointer_cast<ui::View>(e->fuseView)
                                         : std::static_pointer_cast<ui::View>(e->bubbleView);
        const bool lifted = type >= 6;
        // A paper 844 high and centred at y 0 spans -422 to 422, so its lower half starts at the
        // top of the screen. Types below 6 stay centred at 422.
        EXPECT_EQ(paper->center().y, lifted ? 0 : 422) << "the lower half shows above the sheet";
        // Calls the picker's close handler directly. After the closing animation the sheet is
        // released, the paper is back in the middle and no slot is being edited.
        e->pickerClosed();
        h.advance(0.4);
        h.runUntilIdle();
        EXPECT_FALSE(e->photoSheetView);
        EXPECT_EQ(paper->center().y, 422);
        EXPECT_EQ(e->editingIndex(), -1);
    }
    // A slot tap opens the sheet for one photo; a second tap on it closes the sheet.
    auto e = push(h, 2);
    // The sheet that opens on first appearance has to be closed first, or the tap below would not
    // be a plain tap on a slot.
    h.advance(0.6);
    e->pickerClosed();
    h.advance(0.4);
    h.runUntilIdle();
    h.tap({195, 200});
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_TRUE(e->photoPickerView);
    EXPECT_TRUE(e->editingPaper);
    EXPECT_EQ(e->editingIndex(), 0);
    EXPECT_EQ(e->photoPickerView->maxCount(), 1);
    // The slot's block is called directly for the second tap, with the same item view as before.
    // The same slot closes the sheet and ends editing instead of opening the sheet again.
    e->collageView->itemViewArray[0]->tapBlock(e->collageView->itemViewArray[0].get());
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->photoSheetView);
    EXPECT_FALSE(e->editingPaper);
}

TEST_F(PhotoWallpaper, RatioCornerAndPaddingTools) {
    Harness h("phone-390");
    auto e = push(h, 10);
    e->pickerClosed();
    h.advance(0.4);
    // A reference into the paper's array, so the later checks read whatever view that entry holds.
    // It stays valid only while the array is not resized.
    auto& container = e->collageView->containerViewArray[0];
    // Ratio: the panel with its chooser; a new ratio changes the framed photo's aspect and crop.
    e->mainMenuView(*e->menuView, e->ratioItem);
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_TRUE(e->bottomContainerView);
    // The header is 50 and the body 80. The bottom inset is added so that the controls stay above
    // it while the panel reaches the screen's edge.
    const double panelHeight = 50 + 80 + e->safeBottom();
    EXPECT_EQ(e->bottomContainerView->bounds().size, (gfx::Size{390, panelHeight}));
    EXPECT_NEAR(e->bottomContainerView->center().y, 844 - panelHeight / 2, 1e-6);
    EXPECT_EQ(e->bottomBgView->frame().height(), panelHeight + 50) << "the lower corners lie below the screen";
    EXPECT_EQ(e->bottomCloseButton->center(), (gfx::Point{390 - 35, 25}));
    EXPECT_EQ(e->bottomTitleLabel->text(), "Ratio");
    EXPECT_EQ(e->navigationView->alpha(), 0);
    ASSERT_TRUE(e->ratioSettingView);
    EXPECT_EQ(e->ratioSettingView->frame(), (gfx::Rect{0, 15, 390, 35}));
    EXPECT_EQ(e->ratioSettingView->selectedIndex(), 4);
    // Stands in for a choice in the panel: index 8 with ratio 0.75. The new ratio has to reach the
    // paper, its photo node and the container's size.
    e->ratioSettingView->ratioBlock(8, true, 0.75);
    EXPECT_EQ(e->ratioIndex, 8);
    EXPECT_NEAR(e->collageView->itemRatio, 0.75, 1e-12);
    EXPECT_NEAR(e->collageView->nodeArray[0]->targetRatio, 0.75, 1e-12);
    // The width is 390 less a padding of 25 on both sides, which is 340, and the height follows
    // from the ratio: 340 / 0.75 is about 453.3.
    EXPECT_EQ(container->bounds().size, (gfx::Size{340, 340 / 0.75}));
    h.tap(*e->bottomCloseButton);
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->bottomContainerView);
    EXPECT_FALSE(e->ratioSettingView);
    EXPECT_EQ(e->navigationView->alpha(), 1);

    // Padding: up to a fifth of the width; the corner's maximum follows it.
    e->mainMenuView(*e->menuView, e->paddingItem);
    h.advance(0.6);
    ASSERT_TRUE(e->sliderView);
    EXPECT_EQ(e->sliderView->frame(), (gfx::Rect{20, 15, 350, 35}));
    // A fifth of 390 is 78. The value 25 is the padding that gave the 340 wide container above.
    EXPECT_EQ(e->sliderView->maximumValue(), 78);
    EXPECT_EQ(e->sliderView->value(), 25);
    // A padding of 45 on both sides leaves 390 - 90 = 300.
    e->sliderView->valueChangedBlock(45);
    EXPECT_EQ(container->bounds().width(), 300);
    // The open panel is closed before the next tool is chosen, so that the slider checked next is
    // the corner's and not the padding's.
    e->closeBottomView();
    h.advance(0.4);
    e->mainMenuView(*e->menuView, e->cornerItem);
    h.advance(0.6);
    ASSERT_TRUE(e->sliderView);
    // The limit is the container's width after the padding change, 300, so the order of these two
    // tools matters to the test.
    EXPECT_EQ(e->sliderView->maximumValue(), 300);
    EXPECT_EQ(e->sliderView->value(), 15);
    // The fraction is dropped, not rounded: 20.7 becomes 20, in the paper, in the layer and in the
    // title.
    e->sliderView->valueChangedBlock(20.7);
    EXPECT_EQ(e->collageView->itemCorner(), 20);
    EXPECT_EQ(container->layer()->cornerRadius(), 20);
    EXPECT_EQ(e->bottomTitleLabel->text(), "Corner: 20");
    // A tap on the header closes the panel.
    h.tap(e->bottomHeaderView->convertPointTo({100, 25}, nullptr));
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->bottomContainerView);
}

TEST_F(PhotoWallpaper, CanvasTool) {
    Harness h("phone-390");
    auto e = push(h, 7);
    e->pickerClosed();
    h.advance(0.4);
    // Slot 0 holds a picture, slot 1 a library photo: the one photo entry is slot 1's.
    e->nodeArray()[0]->setupWithPhoto(solidPicture({200, 0, 0, 255}), e->nodeArray()[0]->targetRatio);
    photos::Asset asset;
    asset.localIdentifier = "slot-1-photo";
    asset.mediaType = photos::MediaType::Image;
    asset.pixelWidth = 300;
    asset.pixelHeight = 200;
    e->nodeArray()[1]->setupWithPhoto(asset, e->nodeArray()[1]->targetRatio);
    e->mainMenuView(*e->menuView, e->canvasItem);
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_TRUE(e->bottomContainerView);
    // The same header of 50 as the other panels, with a taller body of 150 and the bottom inset.
    EXPECT_EQ(e->bottomContainerView->bounds().height(), 50 + 150 + e->safeBottom());
    EXPECT_EQ(e->bottomTitleLabel->text(), "Canvas");
    EXPECT_EQ(e->canvasTypeControl->center(), (gfx::Point{87.5, 25}));
    // The two controls are 135 wide with 15 between them and start at x 20, so their centres are
    // at 87.5 and 237.5.
    EXPECT_EQ(e->canvasDirectionControl->center(), (gfx::Point{20 + 135 + 15 + 67.5, 25}));
    EXPECT_TRUE(e->canvasDirectionControl->isHidden());
    // The array maps a list entry to a slot: entry 0 stands for slot 1. The list shows one entry
    // more than the array holds, the one that opens the picker.
    ASSERT_EQ(e->bgSlotArray, (std::vector<std::size_t>{1}));
    EXPECT_EQ(e->bgListView->dataSource().size(), 2u);
    EXPECT_EQ(e->bgListView->frame(), (gfx::Rect{(390 - 145) / 2.0, 50, 145, 50}));
    EXPECT_EQ(e->canvasColorView->frame(), (gfx::Rect{0, 50, 390, 100}));
    ASSERT_TRUE(e->colorMoreButton);
    EXPECT_EQ(e->colorMoreButton->center(), (gfx::Point{390 - 60 - 25, 25}));

    // The photo entry blurs slot 1's photo behind the band.
    e->canvasTypeChanged(2);
    EXPECT_FALSE(e->bgListView->isHidden());
    EXPECT_TRUE(e->canvasColorView->isHidden());
    // The argument is the entry in the list, not the slot. bgIdx keeps that entry, 0, while the
    // asset comes from slot 1.
    e->backgroundEntryChosen(0);
    EXPECT_EQ(e->collageView->bgIdx, 0);
    EXPECT_TRUE(e->collageView->showBlurBg);
    ASSERT_TRUE(e->collageView->bgAsset);
    EXPECT_EQ(e->collageView->bgAsset->localIdentifier, "slot-1-photo");

    // Colours: a gradient in the paper's direction; the background picture goes.
    const std::vector<gfx::Color> two{gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 0, 255)};
    e->canvasColorsChosen(two);
    // Colours and a background picture exclude each other: choosing colours sets the entry back to
    // -1 and turns the blur off.
    EXPECT_EQ(e->collageView->bgIdx, -1);
    EXPECT_FALSE(e->collageView->showBlurBg);
    EXPECT_EQ(e->collageView->canvasColorArray, two);
    EXPECT_FALSE(e->collageView->bgGradientLayer->isHidden());
    e->canvasDirectionChanged(1);
    EXPECT_EQ(e->collageView->canvasDirection, 1);
    // Direction 1 ends the gradient in the middle of the bottom edge.
    EXPECT_EQ(e->collageView->bgGradientLayer->endPoint(), (gfx::Point{0.5, 1}));

    // The popup's results: two colours switch to gradients with the direction shown, one to solid.
    e->customColorsChosen(two);
    EXPECT_EQ(e->canvasTypeControl->selectedSegmentIndex(), 1);
    EXPECT_FALSE(e->canvasDirectionControl->isHidden());
    e->customColorsChosen({gfx::Color::p3(0, 200, 0)});
    EXPECT_EQ(e->canvasTypeControl->selectedSegmentIndex(), 0);
    EXPECT_TRUE(e->canvasDirectionControl->isHidden());
    EXPECT_EQ(e->collageView->canvasColorArray, (std::vector<gfx::Color>{gfx::Color::p3(0, 200, 0)}));
    e->customColorsChosen({});   // ignored
    EXPECT_EQ(e->collageView->canvasColorArray.size(), 1u);

    // The last entry asks the picker for one background photo.
    e->backgroundEntryChosen(1);
    h.advance(0.6);
    EXPECT_TRUE(e->pickBgPhoto);
    ASSERT_TRUE(e->photoPickerView);
    EXPECT_EQ(e->photoPickerView->maxCount(), 1);
    const auto picture = solidPicture({0, 0, 200, 255});
    e->pickerSelected({vl::MediaItem::ofImage(picture)});
    EXPECT_EQ(e->collageView->bgImage, picture);
    // The slot photo's asset has to be cleared, so that the picked picture is the only source of
    // the background.
    EXPECT_FALSE(e->collageView->bgAsset);

    // The bubble paper's canvas.
    auto bubbles = push(h, 11);
    bubbles->pickerClosed();
    h.advance(0.4);
    bubbles->mainMenuView(*bubbles->menuView, bubbles->canvasItem);
    h.advance(0.6);
    ASSERT_TRUE(bubbles->bgListView);
    EXPECT_EQ(bubbles->bgListView->dataSource().size(), 1u) << "only the picker entry";
    bubbles->canvasColorsChosen(two);
    EXPECT_EQ(bubbles->bubbleView->canvasColorArray, two);
}

TEST_F(PhotoWallpaper, ClockPreviewAndShades) {
    Harness h("phone-390");
    auto e = push(h, 5);
    // The clock shows the time and date line, invisible until the first sheet closes.
    EXPECT_TRUE(e->clock.running());
    EXPECT_EQ(e->timeLabel->text(), vl::clockTimeText(base::currentDate()));
    EXPECT_EQ(e->dayLabel->text(), vl::clockDayText(base::currentDate()));
    EXPECT_EQ(e->timeLabel->alpha(), 0);
    // The day line starts right below the 44 high navigation bar, and the time follows directly
    // under it.
    EXPECT_NEAR(e->dayLabel->frame().y(), e->safeTop() + 44, 1e-9);
    EXPECT_NEAR(e->timeLabel->frame().y(), e->dayLabel->frame().maxY(), 1e-9);
    EXPECT_NEAR(e->timeLabel->center().x, 195, 1e-9);
    e->pickerClosed();
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_EQ(e->timeLabel->alpha(), 1);
    EXPECT_EQ(e->dayLabel->alpha(), 1);

    // The header shade: black to the safe inset, clear a fifth of the screen lower.
    const double T = e->safeTop(), hh = T + 0.2 * 844;
    EXPECT_TRUE(e->notchGradientLayer->isHidden());
    EXPECT_EQ(e->notchGradientLayer->frame(), (gfx::Rect{0, 0, 390, hh}));
    // Gradient stops are fractions of the layer's height, so the inset is divided by it. An inset
    // of 47 gives a height of 215.8 and a middle stop near 0.218.
    EXPECT_EQ(e->notchGradientLayer->locations(), (std::vector<double>{0, T / hh, 1}));
    e->mainMenuView(*e->menuView, e->headerNotchItem);
    EXPECT_TRUE(e->hasHeaderNotch);
    EXPECT_FALSE(e->notchGradientLayer->isHidden());
    e->mainMenuView(*e->menuView, e->headerNotchItem);
    EXPECT_TRUE(e->notchGradientLayer->isHidden());
    // Type 5's footer: the fuse paper's own fade.
    EXPECT_TRUE(e->hasFooterNotch);
    // The footer starts switched on for this type, so the first tap turns it off and the second
    // brings it back. The header shade starts off and goes the other way round.
    e->mainMenuView(*e->menuView, e->footerNotchItem);
    EXPECT_FALSE(e->hasFooterNotch);
    EXPECT_TRUE(e->fuseView->bottomGradientLayer->isHidden());
    e->mainMenuView(*e->menuView, e->footerNotchItem);
    EXPECT_FALSE(e->fuseView->bottomGradientLayer->isHidden());
    e->stopTimer();
    EXPECT_FALSE(e->clock.running());
}

TEST_F(PhotoWallpaper, LayoutAndStripsSwitchesWithTheirIcons) {
    Harness h("phone-390");
    // The layout icon's seam: rising at first, falling once switched.
    for (bool falling : {false, true}) {
        // At scale 1 a pixel equals a point, so the coordinates below can be read straight off the
        // drawing.
        auto icon = PhotoWallpaperViewController::layoutIcon(falling, 1);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->pixelSize(), (gfx::Size{20, 20}));
        // The gap between the shapes is near y 7 on the left for falling and on the right for rising.
        const int gapX = falling ? 2 : 17;
        // Alpha is tested with wide limits, below 80 for the gap and above 200 for a shape, so
        // that soft edges do not decide the result.
        EXPECT_LT(icon->pixelAt(gapX, 7).a, 80) << "the gap";
        EXPECT_GT(icon->pixelAt(falling ? 17 : 2, 7).a, 200) << "a shape";
    }
    auto e = push(h, 3);
    EXPECT_FALSE(e->collageView->interlockBottom);
    // The old image is kept to compare with later, since the tap has to replace the picture in the
    // same menu item and not only flip the flag.
    const auto rising = e->layoutItem->image;
    vl::MenuItemPtr item = e->layoutItem;
    e->mainMenuView(*e->menuView, item);
    EXPECT_TRUE(e->collageView->interlockBottom);
    EXPECT_NE(e->layoutItem->image, rising);
    e->mainMenuView(*e->menuView, item);
    EXPECT_FALSE(e->collageView->interlockBottom);

    // Strips icons: a framed box, with bars at a third and two thirds.
    auto bars = PhotoWallpaperViewController::stripsIcon(true, 1), plain = PhotoWallpaperViewController::stripsIcon(false, 1);
    ASSERT_TRUE(bars && plain);
    EXPECT_EQ(bars->pixelSize(), (gfx::Size{22, 20}));
    // Pixel 7 of 22 is about a third of the width, at middle height: a bar is drawn there in one
    // icon and nothing in the other.
    EXPECT_GT(bars->pixelAt(7, 10).a, 150);
    EXPECT_LT(plain->pixelAt(7, 10).a, 40);
    auto six = push(h, 6);
    h.tap(*six->brokenButton);
    EXPECT_TRUE(six->collageView->showBroken);
    EXPECT_TRUE(six->brokenButton->isSelected());
    // The button has to stay enabled while selected, or the second tap could not turn the strips
    // off.
    EXPECT_TRUE(six->brokenButton->isEnabled());
    h.tap(*six->brokenButton);
    EXPECT_FALSE(six->collageView->showBroken);
}

// Fills all slots of a type in one selection, closes the sheet and takes a picture of the screen.
// The file is for looking at; the only pixel tested is the middle of slot 0.
TEST_F(PhotoWallpaper, EachLayoutFilledWithPhotos) {
    Harness h("phone-390");
    for (std::int64_t type = 0; type <= vl::kLastWallpaperType; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto e = push(h, type);
        std::vector<vl::MediaItem> items;
        // The twelve demo pictures are numbered from 1 and repeat, so the last of type 11's
        // thirteen slots gets picture 1 again.
        for (std::size_t i = 0; i < e->nodeArray().size(); ++i)
            items.push_back(vl::MediaItem::ofImage(vl::labDemoImage(long(i % 12 + 1))));
        e->pickerSelected(items);
        e->pickerClosed();
        h.advance(0.4);
        h.runUntilIdle();
        EXPECT_FALSE(e->photoSheetView);
        auto shot = h.snapshot();
        ASSERT_TRUE(shot);
        vl::testing::writePicture(shot, "editor-" + std::to_string(type) + ".png");
        // The first slot shows its photo, not the empty slot's grey.
        const gfx::Point p = e->itemViewArray()[0]->convertPointTo(
            {e->itemViewArray()[0]->bounds().width() / 2, e->itemViewArray()[0]->bounds().height() / 2}, nullptr);
        // Converts points to snapshot pixels: a picture 1170 wide gives a factor of 3.
        const double s = shot->pixelSize().width / 390.0;
        EXPECT_FALSE(near(shot->pixelAt(int(p.x * s), int(p.y * s)), 235, 239, 242, 3));
    }
}

}  // namespace
