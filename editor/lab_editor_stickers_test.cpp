// Stickers on the canvas, driven by real fingers: the sticker tool's new sticker and its picture,
// tapping, pinching within the width bounds, dragging with snapping, the rotate-and-scale handle,
// deleting, a picker closed without a picture, the device panel's lock, and the export.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "canvas/sticker_node_view.h"
#include "controls/custom_blur_button.h"
#include "editor/lab_export_render.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "picker/picked_media.h"
#include "platform/base/paths.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/device_picker.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::LaboratoryViewController;
namespace frame = vl::frame;

constexpr vl::LabType kType = 9711;

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

class EditorStickers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-stickers-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::LabSetupRegistry::shared().registerSetup(vl::testing::fixtureSetup(kType, kType, 4));
    }
    void TearDown() override {
        vl::LabSetupRegistry::shared().removeSetups(kType, kType);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    std::shared_ptr<LaboratoryViewController> open(Harness& h) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto editor = ui::makeController<LaboratoryViewController>();
        editor->setLabType(kType);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        if (editor->photoContainerView) {
            editor->closePhotoPopup();
            h.advance(0.5);
            h.runUntilIdle();
        }
        return editor;
    }

    // The sticker tool, a picture of w x h picked, the popup closed.
    static vl::StickerNodePtr addSticker(Harness& h, LaboratoryViewController& e, int w, int hgt, gfx::RGBA8 c) {
        e.mainMenuView(*e.menuView(), e.menuItemOfType(vl::MenuItemType::Sticker));
        h.runUntilIdle();
        e.didPickPhotos(vl::PickedMediaList::make({vl::MediaItem::ofImage(solid(w, hgt, c))}));
        e.closePhotoPopup();
        h.advance(0.5);
        h.runUntilIdle();
        return e.stickerNodeArray.empty() ? nullptr : e.stickerNodeArray.back();
    }

    static vl::StickerNodeView& viewOf(LaboratoryViewController& e, const vl::StickerNodePtr& node) {
        return *e.stickerViewDictionary.at(node->tid);
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(EditorStickers, TheToolAddsASelectedStickerInTheMiddleSizedByItsPicture) {
    Harness h("phone-390");
    auto e = open(h);
    ASSERT_TRUE(e->menuItemOfType(vl::MenuItemType::Sticker));
    e->mainMenuView(*e->menuView(), e->menuItemOfType(vl::MenuItemType::Sticker));
    h.runUntilIdle();
    ASSERT_EQ(e->stickerNodeArray.size(), 1u);
    auto node = e->stickerNodeArray[0];
    EXPECT_TRUE(e->editingSticker);
    EXPECT_TRUE(e->isSticker);
    EXPECT_TRUE(e->photoContainerView);
    EXPECT_EQ(e->esid, node->tid);
    const double W = frame::width(*e->baseView());
    // Square until the picture comes, 0.3 of the canvas wide, in the middle of the visible canvas.
    auto& view = viewOf(*e, node);
    EXPECT_NEAR(view.bounds().width(), 0.3 * W, 1e-3);
    EXPECT_NEAR(view.bounds().height(), 0.3 * W, 1e-3);
    EXPECT_NEAR(node->centerPoint.x, 0.5, 1e-9);
    EXPECT_NEAR(node->centerPoint.y, 0.5, 1e-9);
    EXPECT_TRUE(view.highlighted());
    ASSERT_TRUE(e->stickerDoneButton);
    EXPECT_FALSE(e->stickerDoneButton->isHidden());
    EXPECT_TRUE(e->panButton->isHidden());

    // A 2:1 picture makes the sticker half as high as wide; the handles follow its corners.
    e->didPickPhotos(vl::PickedMediaList::make({vl::MediaItem::ofImage(solid(200, 100, {250, 200, 10, 255}))}));
    EXPECT_DOUBLE_EQ(node->srcRatio, 2);
    EXPECT_NEAR(view.bounds().height(), 0.15 * W, 1e-3);
    const gfx::Point c = view.center();
    EXPECT_NEAR(e->stickerDoneButton->center().x, c.x + 0.15 * W, 1e-3);
    EXPECT_NEAR(e->stickerDoneButton->center().y, c.y - 0.075 * W, 1e-3);
    EXPECT_NEAR(e->dragButton->center().y, c.y + 0.075 * W, 1e-3);
    e->closePhotoPopup();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(e->isSticker);
    EXPECT_EQ(e->stickerNodeArray.size(), 1u);

    // Another tool ends the sticker editing mode.
    e->mainMenuView(*e->menuView(), e->menuItemOfType(vl::MenuItemType::Watermark));
    EXPECT_FALSE(e->editingSticker);
    EXPECT_TRUE(e->esid.empty());
    EXPECT_FALSE(view.highlighted());
}

TEST_F(EditorStickers, APickerClosedWithoutAPictureTakesTheNewStickerAway) {
    Harness h("phone-390");
    auto e = open(h);
    auto kept = addSticker(h, *e, 100, 100, {10, 200, 30, 255});
    ASSERT_TRUE(kept);
    e->mainMenuView(*e->menuView(), e->menuItemOfType(vl::MenuItemType::Sticker));
    h.runUntilIdle();
    ASSERT_EQ(e->stickerNodeArray.size(), 2u);
    auto empty = e->stickerNodeArray[1];
    e->closePhotoPopup();
    h.advance(0.5);
    h.runUntilIdle();
    ASSERT_EQ(e->stickerNodeArray.size(), 1u);
    EXPECT_EQ(e->stickerNodeArray[0], kept);
    EXPECT_EQ(e->stickerViewDictionary.count(empty->tid), 0u);
    EXPECT_TRUE(e->esid.empty());
}

TEST_F(EditorStickers, TapsSelectAndEndAndPinchesScaleWithinTheBounds) {
    Harness h("phone-390");
    auto e = open(h);
    auto a = addSticker(h, *e, 100, 100, {250, 30, 30, 255});
    a->centerPoint = {0.3, 0.3};
    auto b = addSticker(h, *e, 100, 100, {30, 30, 250, 255});
    b->centerPoint = {0.7, 0.7};
    const gfx::Size content = e->baseView()->viewSize;
    for (const auto& n : {a, b}) viewOf(*e, n).setCenter({n->centerPoint.x * content.width, n->centerPoint.y * content.height});
    e->endEditingSticker();
    h.runUntilIdle();

    // A tap turns the mode on and selects; a tap on the other selects it instead; tapping the
    // selected one ends the mode.
    h.tap(viewOf(*e, a));
    h.runUntilIdle();
    EXPECT_TRUE(e->editingSticker);
    EXPECT_EQ(e->esid, a->tid);
    EXPECT_TRUE(viewOf(*e, a).highlighted());
    h.tap(viewOf(*e, b));
    h.runUntilIdle();
    EXPECT_EQ(e->esid, b->tid);
    EXPECT_FALSE(viewOf(*e, a).highlighted());
    EXPECT_TRUE(viewOf(*e, b).highlighted());
    h.tap(viewOf(*e, b));
    h.runUntilIdle();
    EXPECT_FALSE(e->editingSticker);
    EXPECT_TRUE(e->esid.empty());
    EXPECT_FALSE(viewOf(*e, b).highlighted());

    // Pinching by 2 doubles the width ratio and the view; a pinch far out stops at twice the
    // canvas width, one far in at 0.05 of it.
    const double W = frame::width(*e->baseView());
    h.pinch(viewOf(*e, a), 2);
    h.runUntilIdle();
    EXPECT_NEAR(a->widthRatio, 0.6, 1e-3);
    EXPECT_NEAR(viewOf(*e, a).bounds().width(), 0.6 * W, 0.1);
    EXPECT_EQ(e->esid, a->tid);
    for (int i = 0; i < 3; ++i) {
        h.pinch(viewOf(*e, a), 3);
        h.runUntilIdle();
    }
    EXPECT_DOUBLE_EQ(a->widthRatio, LaboratoryViewController::kStickerMaxWidthRatio);
    EXPECT_NEAR(viewOf(*e, a).bounds().width(), 2 * W, 1e-6);
    // Back to 0.3 of the width (117 points, wide enough for both fingers), then to a tenth of that.
    a->widthRatio = 0.3;
    e->layoutStickerView(viewOf(*e, a));
    h.pinch(viewOf(*e, a), 0.1);
    h.runUntilIdle();
    EXPECT_DOUBLE_EQ(a->widthRatio, LaboratoryViewController::kStickerMinWidthRatio);
}

TEST_F(EditorStickers, ADragSnapsToTheCentreLinesWithinFivePoints) {
    Harness h("phone-390");
    auto e = open(h);
    auto node = addSticker(h, *e, 100, 100, {250, 30, 30, 255});
    e->endEditingSticker();
    const double W = frame::width(*e->baseView()), H = frame::height(*e->baseView());
    const gfx::Size content = e->baseView()->viewSize;
    struct Case {
        double dx, dy;
        bool snapsX, snapsY;
    };
    for (const Case& c : {Case{4, -4.5, true, true}, Case{5, 30, false, false}, Case{-30, 3, false, true}}) {
        SCOPED_TRACE(c.dx);
        auto& view = viewOf(*e, node);
        // Away first, so that the drag to the aimed point is a pan and not a tap.
        h.drag(Harness::centerOf(view), {Harness::centerOf(view).x + 60, Harness::centerOf(view).y + 80}, 12);
        h.runUntilIdle();
        const gfx::Point from = Harness::centerOf(view);
        const gfx::Point start = view.center();
        const gfx::Point aim{W / 2 + c.dx, H / 2 + c.dy};
        h.drag(from, {from.x + aim.x - start.x, from.y + aim.y - start.y}, 12);
        h.runUntilIdle();
        const double x = node->centerPoint.x * content.width, y = node->centerPoint.y * content.height;
        EXPECT_NEAR(x, c.snapsX ? W / 2 : aim.x, c.snapsX ? 1e-9 : 0.5);
        EXPECT_NEAR(y, c.snapsY ? H / 2 : aim.y, c.snapsY ? 1e-9 : 0.5);
        EXPECT_NEAR(view.center().x, x, 1e-9);
        // Outside the editing mode the end of a drag leaves nothing selected.
        EXPECT_TRUE(e->esid.empty());
        EXPECT_FALSE(e->editingSticker);
    }
}

TEST_F(EditorStickers, TheHandleTurnsAndScalesAndDeleteKeepsTheModeOn) {
    Harness h("phone-390");
    auto e = open(h);
    auto node = addSticker(h, *e, 100, 100, {250, 30, 30, 255});
    ASSERT_EQ(e->esid, node->tid);
    auto viewPtr = e->stickerViewDictionary.at(node->tid);
    auto& view = *viewPtr;
    const gfx::Point c = view.center();
    const gfx::Point handle = e->dragButton->center();
    // The handle moved from the corner (r, r) to (0, r·√2) turns by 45° and keeps the size; moved
    // on to twice that distance, the sticker doubles.
    const double r = handle.x - c.x;
    const gfx::Point to{c.x, c.y + r * std::sqrt(2.0)};
    h.drag(Harness::toScreen(*e->baseView(), handle), Harness::toScreen(*e->baseView(), to), 10);
    h.runUntilIdle();
    EXPECT_NEAR(node->transformAngle, 45, 0.05);
    EXPECT_NEAR(node->widthRatio, 0.3, 2e-3);
    // Unrounded: an angle is kept with its fraction.
    EXPECT_NE(node->transformAngle, std::trunc(node->transformAngle));
    const gfx::Point far{c.x, c.y + 2 * r * std::sqrt(2.0)};
    h.drag(Harness::toScreen(*e->baseView(), e->dragButton->center()), Harness::toScreen(*e->baseView(), far), 10);
    h.runUntilIdle();
    EXPECT_NEAR(node->widthRatio, 0.6, 5e-3);
    EXPECT_NEAR(view.bounds().width(), node->widthRatio * frame::width(*e->baseView()), 1e-6);

    // The delete handle takes the sticker and its view; the mode stays on with nothing selected.
    e->deleteAction();
    EXPECT_TRUE(e->stickerNodeArray.empty());
    EXPECT_TRUE(e->stickerViewDictionary.empty());
    EXPECT_FALSE(view.superview());
    EXPECT_TRUE(e->editingSticker);
    EXPECT_TRUE(e->esid.empty());
    EXPECT_TRUE(e->deleteButton->isHidden());
    EXPECT_TRUE(e->dragButton->isHidden());
    // Deleting with nothing selected does nothing.
    e->deleteAction();
    EXPECT_TRUE(e->editingSticker);
}

TEST_F(EditorStickers, GesturesWaitWhileTheDevicePanelIsOpen) {
    Harness h("phone-390");
    auto e = open(h);
    auto node = addSticker(h, *e, 100, 100, {250, 30, 30, 255});
    e->endEditingSticker();
    e->devicePickerView = ui::make<vl::DevicePickerView>(gfx::Rect{0, 0, 10, 10});
    const gfx::Point before = viewOf(*e, node).center();
    h.tap(viewOf(*e, node));
    h.pinch(viewOf(*e, node), 2);
    h.drag(Harness::centerOf(viewOf(*e, node)), {100, 200}, 10);
    h.runUntilIdle();
    EXPECT_FALSE(e->editingSticker);
    EXPECT_DOUBLE_EQ(node->widthRatio, double(0.3f));
    EXPECT_EQ(viewOf(*e, node).center(), before);
    e->devicePickerView.reset();
}

TEST_F(EditorStickers, TheExportDrawsStickersOfTheirWidthOnALandscapeCanvas) {
    Harness h("phone-390");
    auto e = open(h);
    auto& lab = static_cast<vl::testing::FixtureLab&>(*e->baseView());
    lab.testSettings().canvasRatio = 1.5;
    e->setupLabView();
    h.runUntilIdle();
    auto node = addSticker(h, *e, 100, 100, {250, 250, 20, 255});
    ASSERT_TRUE(node);
    // On screen 0.3 of the landscape canvas wide.
    EXPECT_NEAR(viewOf(*e, node).bounds().width(), 0.3 * frame::width(*e->baseView()), 1e-3);
    auto snap = vl::prepareLabExport(lab, 1200, e->textNodeArray, e->stickerNodeArray, 3);
    auto out = vl::renderLabExport(snap);
    ASSERT_TRUE(out.ok()) << out.error;
    const gfx::Size size = out.image->pixelSize();
    ASSERT_GT(size.width, size.height);
    // The sticker's colour spans 0.3 of the width around the centre, the template's lies outside.
    const int y = int(size.height / 2);
    auto yellow = [&](double fx) {
        const gfx::RGBA8 p = out.image->pixelAt(int(fx * size.width), y);
        return p.r > 230 && p.g > 230 && p.b < 60;
    };
    EXPECT_TRUE(yellow(0.5));
    EXPECT_TRUE(yellow(0.36));
    EXPECT_TRUE(yellow(0.64));
    EXPECT_FALSE(yellow(0.34));
    EXPECT_FALSE(yellow(0.66));
}

}  // namespace
