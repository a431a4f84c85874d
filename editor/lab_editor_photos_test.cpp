// The photo popup: picker modes and counts, the live fill (deselecting moves later photos up),
// preselection of picture-filled slots, replacing one slot, adding slots with a fixture hook,
// the tap rule, and the popup closing exactly once.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <set>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "picker/photo_picker_view.h"
#include "platform/base/paths.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/button.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::LaboratoryViewController;
using vl::MediaItem;
using vl::PickedMediaList;
using vl::testing::FixtureLab;

gfx::ImagePtr solid(int w, int h, std::uint8_t r) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(gfx::RGBA8{r, 30, 30, 255});
    return gfx::Image::make(b);
}

class EditorPhotos : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-photos-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        auto& r = vl::LabSetupRegistry::shared();
        r.registerSetup(vl::testing::fixtureSetup(9601, 9601, 4));
        r.registerSetup(vl::testing::fixtureSetup(9602, 9602, 0, nullptr, false, [](FixtureLab& lab) {
            lab.testSettings().allowAdd = true;
            lab.testSettings().maxNodeCount = 6;
        }));
        auto hero = vl::testing::fixtureSetup(52, 52, 0, nullptr, false, [](FixtureLab& lab) {
            lab.testSettings().allowAdd = true;
            lab.testSettings().maxNodeCount = 9;
            lab.setItemRatio(0.8);
        });
        hero.hooks.styleType = [](const vl::LabBaseView&) { return std::int64_t(2); };
        r.registerSetup(hero);
    }
    void TearDown() override {
        auto& r = vl::LabSetupRegistry::shared();
        r.removeSetups(9601, 9602);
        r.removeSetups(52, 52);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    std::shared_ptr<LaboratoryViewController> push(Harness& h, vl::LabType type) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto editor = ui::makeController<LaboratoryViewController>();
        editor->setLabType(type);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        return editor;
    }

    static FixtureLab& lab(const LaboratoryViewController& e) { return dynamic_cast<FixtureLab&>(*e.baseView()); }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(EditorPhotos, FillModeFillsLiveAndDeselectingMovesLaterPhotosUp) {
    Harness h("phone-390");
    auto e = push(h, 9601);
    // An empty fixed-slot template opens the popup in fill mode.
    ASSERT_TRUE(e->photoPickerView);
    EXPECT_EQ(e->pickMode(), LaboratoryViewController::PickMode::Fill);
    EXPECT_EQ(e->photoPickerView->maxCount(), 4);
    EXPECT_EQ(e->photoPickerView->minCount(), 1);
    EXPECT_EQ(e->navigationView()->alpha(), 0);
    // The popup rests 0.6 of the screen high above the bottom inset; the canvas moves above it.
    const double H = vl::frame::height(e->view());
    EXPECT_DOUBLE_EQ(vl::frame::height(e->photoBodyView), 0.6 * H);
    const double Y = vl::frame::y(e->photoBodyView) + 0.6 * H / 2;
    EXPECT_NEAR(e->baseView()->center().y, (Y - 0.6 * H / 2) / 2, 1e-9);

    auto a = solid(40, 30, 10), b = solid(40, 30, 20), c = solid(40, 30, 30);
    e->didPickPhotos(PickedMediaList::make({MediaItem::ofImage(a), MediaItem::ofImage(b), MediaItem::ofImage(c)}));
    auto& l = lab(*e);
    EXPECT_EQ(l.nodeArray[0]->image(), a);
    EXPECT_EQ(l.nodeArray[2]->image(), c);
    EXPECT_TRUE(l.nodeArray[3]->emptyNode());
    e->didPickPhotos(PickedMediaList::make({MediaItem::ofImage(a), MediaItem::ofImage(c)}));
    EXPECT_EQ(l.nodeArray[1]->image(), c);
    EXPECT_TRUE(l.nodeArray[2]->emptyNode());
    EXPECT_EQ(e->liveFills, 2);

    // Closed and opened again: the picture-filled slots are preselected, so the first change keeps them.
    e->closePhotoPopup();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(e->photoContainerView);
    EXPECT_EQ(e->navigationView()->alpha(), 1);
    e->pickPhotoAction();
    ASSERT_TRUE(e->photoPickerView);
    ASSERT_EQ(e->photoPickerView->selectedArray()->count(), 2u);
    EXPECT_EQ(e->photoPickerView->selectedArray()->at(1).image, c);
}

TEST_F(EditorPhotos, ReplacingOneSlotAndTheTapRuleCloseThePopupOnce) {
    Harness h("phone-390");
    auto e = push(h, 9601);
    e->closePhotoPopup();
    h.advance(0.5);
    auto& l = lab(*e);
    auto a = solid(40, 30, 10), b = solid(40, 30, 20);
    for (auto& node : l.nodeArray) node->setImage(a);
    // A second tap on nothing selected: a filled slot opens the sheet; set the slot to replace.
    e->editingNodeId = l.nodeArray[2]->nid;
    e->pickPhotoAction();
    EXPECT_EQ(e->pickMode(), LaboratoryViewController::PickMode::Replace);
    EXPECT_EQ(e->photoPickerView->maxCount(), 1);
    EXPECT_FALSE(e->photoPickerView->showPreview());
    e->didPickPhotos(PickedMediaList::make({MediaItem::ofImage(b)}));
    EXPECT_EQ(l.nodeArray[2]->image(), b);
    EXPECT_EQ(l.nodeArray[1]->image(), a);

    // A tap inside the body is not the container's; one beside it closes the popup, once.
    h.runUntilIdle();
    const int closes = e->popupCloses;
    h.tap(*e->photoBodyView);
    h.runUntilIdle();
    EXPECT_EQ(e->popupCloses, closes);
    const gfx::Point above{vl::frame::width(e->view()) / 2, 60};
    h.tap(above);
    h.tap(above);
    e->closePhotoPopup();   // the picker's own close arriving as well
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_EQ(e->popupCloses, closes + 1);
    EXPECT_FALSE(e->photoContainerView);
    EXPECT_EQ(e->editingNodeId, 0);

    // Opened again while the last one slides out: the new popup stays.
    e->pickPhotoAction();
    e->closePhotoPopup();
    e->pickPhotoAction();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_TRUE(e->photoContainerView);
    EXPECT_TRUE(e->photoPickerView);
}

TEST_F(EditorPhotos, AddModeAppendsOnCloseWithTheTemplatesRatios) {
    Harness h("phone-390");
    {
        auto e = push(h, 9602);
        EXPECT_FALSE(e->photoPickerView);   // a template that grows by adding does not open it by itself
        e->addAction(e->addButton().get());
        ASSERT_TRUE(e->photoPickerView);
        EXPECT_EQ(e->pickMode(), LaboratoryViewController::PickMode::Add);
        EXPECT_EQ(e->photoPickerView->maxCount(), 6);
        const double H = vl::frame::height(e->view());
        EXPECT_DOUBLE_EQ(vl::frame::height(e->photoBodyView), H - e->safeTop() - 44 - 20);
        auto list = PickedMediaList::make({MediaItem::ofImage(solid(20, 20, 1)), MediaItem::ofImage(solid(20, 20, 2)),
                                           MediaItem::ofImage(solid(20, 20, 3))});
        e->photoPickerView->setSelectedArray(list);
        e->didPickPhotos(list);
        EXPECT_TRUE(lab(*e).nodeArray.empty());   // nothing until the popup closes
        e->closePhotoPopup();
        h.advance(0.5);
        h.runUntilIdle();
        auto& l = lab(*e);
        ASSERT_EQ(l.nodeArray.size(), 3u);
        std::set<std::int64_t> ids;
        for (const auto& node : l.nodeArray) ids.insert(node->nid);
        EXPECT_EQ(ids.size(), 3u);
        EXPECT_FALSE(e->isAdd);
    }
    {
        // The hero collage's style 2 widens the end strips by 1.25 and the others by 1.5.
        auto e = push(h, 52);
        e->addAction(e->addButton().get());
        std::vector<MediaItem> items;
        for (int i = 0; i < 5; ++i) items.push_back(MediaItem::ofImage(solid(20, 20, std::uint8_t(i))));
        e->photoPickerView->setSelectedArray(PickedMediaList::make(items));
        e->closePhotoPopup();
        h.advance(0.5);
        auto& l = lab(*e);
        ASSERT_EQ(l.nodeArray.size(), 5u);
        const double expected[] = {1.25, 1.5, 1.5, 1.5, 1.25};
        for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(l.nodeArray[i]->targetRatio, 0.8 * expected[i]) << i;
    }
}

}  // namespace
