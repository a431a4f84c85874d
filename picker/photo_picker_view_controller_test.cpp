// The full-screen picker as its two hosts present it, over a real library.
#include "picker/photo_picker_view_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "picker/photo_cell.h"
#include "picker/photo_selected_view.h"
#include "picker/picker_test_support.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

using namespace photos::testing;
using vl::PhotoCell;
using vl::PhotoPickerViewController;
using vl::testing::solidPicture;

// Taps drive the picker inside a modal or navigation presentation, and the tests check what the
// host receives and which screen remains. SetUp writes four pictures, opens the library and puts a
// root controller in the harness window; present() shows a picker on it, and cell() fetches a
// photo to tap. The fixture and that picker share one selection list, so picks can be read from it
// directly. reports gets one list size per call of selectedBlock, which shows both how many
// reports came and how large they were.
class PickerController : public LibraryFixture {
protected:
    // The WindowManager is shared between tests, so it is reset before use. The pictures are
    // written before openLibrary so that the library can find them, and the harness must exist
    // before its window can take the root controller.
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::WindowManager::sharedInstance().resetForTesting();
        for (int i = 0; i < 4; ++i) {
            const fs::path path = root / ("p" + std::to_string(i) + ".jpg");
            const auto bytes = gfx::encodeJPEG(*solidPicture(12, 9, {40, 90, 220, 255}), 0.8);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        openLibrary();
        harness = std::make_unique<host::testing::Harness>("phone-390");
        rootVC = ui::makeController<ui::ViewController>();
        harness->window()->setRootViewController(rootVC);
        vl::WindowManager::sharedInstance().window = harness->window();
        harness->runUntilIdle();
    }
    // The controllers are released before the harness whose window showed them. The manager is
    // then reset, so that it does not carry this window into the next test.
    void TearDown() override {
        picker.reset();
        rootVC.reset();
        harness.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // As the hosts set it up: counts, then presented, then the block.
    PhotoPickerViewController& present(long maxCount, long minCount, bool inNavigation, bool preview) {
        picker = PhotoPickerViewController::make();
        picker->setMaxCount(maxCount);
        picker->setMinCount(minCount);
        picker->setShowPreview(preview);
        picker->setSelectedArray(selection);
        if (inNavigation) {
            auto nav = ui::makeController<vl::BaseNavigationController>(picker);
            nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
            rootVC->presentViewController(nav, false);
        } else {
            rootVC->presentViewController(picker, false);
        }
        // Setting the block this late works because Done and Back read it from the core when they
        // are tapped.
        picker->setSelectedBlock([this](const vl::PickedMediaListPtr& list) { reports.push_back(list->count()); });
        harness->runUntilIdle();
        return *picker;
    }
    std::shared_ptr<PhotoCell> cell(long item) {
        auto page = picker->listVCArray().at(0);
        // Layout is forced first so that the cell can exist. A missing cell fails the check below,
        // where the test of c comes before the wait that uses it.
        page->collectionView()->layoutIfNeeded();
        auto c = std::static_pointer_cast<PhotoCell>(page->collectionView()->cellForItemAtIndexPath({0, item}));
        // A cell takes taps once its thumbnail has come.
        EXPECT_TRUE(c && vl::testing::waitUntil([&] { return c->cellImageView()->image() != nullptr; }));
        return c;
    }
    bool presented() const { return rootVC->presentedViewController() != nullptr; }

    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<ui::ViewController> rootVC;
    std::shared_ptr<PhotoPickerViewController> picker;
    vl::PickedMediaListPtr selection = vl::PickedMediaList::make();
    std::vector<std::size_t> reports;
};

// Three taps pick three photos and the strip removes one, so Done must report once, with size 2.
// The limit is the largest 32-bit signed integer, far beyond three taps.
TEST_F(PickerController, GridEditorFormReportsOnceOnDoneAfterAStripRemoval) {
    auto& p = present(2147483647, 1, true, true);
    EXPECT_FALSE(p.hasBackButton());   // the root of its stack has Cancel
    EXPECT_FALSE(p.listVCArray().at(0)->grid().thumb);
    EXPECT_EQ(p.listVCArray().at(0)->grid().columns(), 4);
    for (long i = 0; i < 3; ++i) harness->tap(*cell(i));
    EXPECT_TRUE(reports.empty());   // nothing per tap
    auto strip = p.core().photoSelectedView();
    strip->collectionView()->layoutIfNeeded();
    // The item is taken before the tap, since index 0 holds a different one afterwards.
    const auto removed = selection->at(0);
    harness->tap(*std::static_pointer_cast<PhotoCell>(strip->collectionView()->visibleCells()[0])->deleteButton());
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(selection->contains(removed));
    harness->tap(*p.core().doneButton());
    harness->runUntilIdle();
    EXPECT_EQ(reports, std::vector<std::size_t>{2});
    EXPECT_FALSE(presented());   // the stack of one screen is dismissed
}

// With minimum and maximum both 1, Done on an empty selection must show the message, report
// nothing and leave the screen up. Cancel must then report nothing even after photos were tapped.
TEST_F(PickerController, TemplateBackgroundFormChecksTheCountAndCancelReportsNothing) {
    auto& p = present(1, 1, false, false);
    harness->tap(*p.core().doneButton());
    auto& wm = vl::WindowManager::sharedInstance();
    ASSERT_TRUE(wm.toastLabel);
    EXPECT_EQ(wm.toastLabel->text(), "You must select 1 photo");
    EXPECT_TRUE(presented());
    EXPECT_TRUE(reports.empty());
    harness->tap(*cell(1));
    harness->tap(*cell(2));   // one at most: replaces
    harness->tap(*p.core().cancelButton());
    harness->runUntilIdle();
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(presented());

    // Presented again with one picked: Done reports it and dismisses.
    selection->removeAll();
    // The list outlives the first picker, which is why it was emptied. reports is still empty
    // here, so {1} at the end means a single report, from this second picker.
    auto& again = present(1, 1, false, false);
    harness->tap(*cell(0));
    harness->tap(*again.core().doneButton());
    harness->runUntilIdle();
    EXPECT_EQ(reports, std::vector<std::size_t>{1});
    EXPECT_FALSE(presented());
}

// The stack is built by hand because the picker needs another screen beneath it, which present()
// does not provide. Nothing is picked and the minimum is 1, so the reported 0 shows that Back
// skips the count check. The pop takes the stack from 2 to 1 while the navigation controller stays
// presented.
TEST_F(PickerController, PushedItHasBackWhichReportsWithoutTheCountRuleAndPops) {
    auto first = ui::makeController<ui::ViewController>();
    auto nav = ui::makeController<vl::BaseNavigationController>(first);
    rootVC->presentViewController(nav, false);
    harness->runUntilIdle();
    picker = PhotoPickerViewController::make();
    picker->setMaxCount(1);
    picker->setMinCount(1);
    picker->setSelectedBlock([this](const vl::PickedMediaListPtr& list) { reports.push_back(list->count()); });
    nav->pushViewController(picker, false);
    harness->runUntilIdle();
    EXPECT_TRUE(picker->hasBackButton());
    harness->tap(*picker->core().cancelButton());   // the back button in the same place
    harness->runUntilIdle();
    EXPECT_EQ(reports, std::vector<std::size_t>{0});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(presented());
}

TEST_F(PickerController, NoAccessTextAndVideoModeAlbum) {
    // The denial is stored before present(), so the picker meets it while it is being built and
    // has no pages.
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(photos::AuthorizationStatus::Denied)))
                    .ok());
    auto& p = present(1, 1, false, false);
    EXPECT_TRUE(harness->findText("Vistaloom Pro has no access to your photos."));
    EXPECT_TRUE(p.listVCArray().empty());
    // Album and Files still work; "Photo" is deselected while the system screen is up.
    harness->tap(*p.core().albumButton());
    ASSERT_TRUE(p.core().importer()->imgPicker());
    EXPECT_FALSE(p.core().photoButton()->selected());
    p.core().importer()->imgPicker()->cancel();
    harness->runUntilIdle();
    EXPECT_TRUE(p.core().photoButton()->selected());
    // The first picker is dismissed so that the root controller is free to present the second.
    rootVC->dismissViewControllerAnimated(false);
    harness->runUntilIdle();

    // The type 1 given at creation must reach the system picker as the video filter, with a limit
    // of one item although no maximum is set here.
    picker = PhotoPickerViewController::makeShowingInParent(false, 1);
    rootVC->presentViewController(picker, false);
    harness->runUntilIdle();
    harness->tap(*picker->core().albumButton());
    ASSERT_TRUE(picker->core().importer()->imgPicker());
    EXPECT_EQ(picker->core().importer()->imgPicker()->configuration().selectionLimit, 1);
    EXPECT_EQ(picker->core().importer()->imgPicker()->configuration().filter, services::PickerFilter::Videos);
}

}  // namespace
