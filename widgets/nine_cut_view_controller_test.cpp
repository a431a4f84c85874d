// The cutting editor on a real window: canvas sizes, the picture's fill and fit frames, pan and
// pinch with the snap back, the tool menu per type, the widget overlay's holes, picking (library
// assets and pictures, a failed load), the badge keys, and Next (refused without a picture, nine
// assets with one). Pictures: build/test/widgets/cut-editor-*.png.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "panels/cut_sheet_view.h"
#include "picker/picker_test_support.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "toolkit/user_default_store.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/number_inputs.h"
#include "controls/ratio_setting_view.h"
#include "panels/color_setting_view.h"
#include "panels/text_setting_view.h"
#include "picker/thumb_strips.h"
#include "platform/ui/animation.h"
#include "widgets/nine_cut_view_controller.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;
using vl::NineCutType;

gfx::ImagePtr blocks(int w, int h, int block) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap->setPixel(x, y, {std::uint8_t(std::min(255, 60 * (x / block))), std::uint8_t(std::min(255, 60 * (y / block))), 200, 255});
    return gfx::Image::make(bitmap);
}

fs::path picturesFolder() {
    const fs::path dir = fs::path(VL_SOURCE_ROOT) / "build/test/widgets";
    fs::create_directories(dir);
    return dir;
}

void expectRect(const gfx::Rect& r, const gfx::Rect& e) {
    EXPECT_NEAR(r.x(), e.x(), 1e-6);
    EXPECT_NEAR(r.y(), e.y(), 1e-6);
    EXPECT_NEAR(r.width(), e.width(), 1e-6);
    EXPECT_NEAR(r.height(), e.height(), 1e-6);
}

TEST(NineCutLayout, CanvasSizesPerRatioAndScreen) {
    struct Case { NineCutType type; double ratio; gfx::Size screen; bool pad; gfx::Size expected; };
    const Case cases[] = {
        {NineCutType::Diy, 1, {390, 844}, false, {360, 360}},
        {NineCutType::Diy, 16.0 / 9, {390, 844}, false, {360, 202.5}},
        {NineCutType::Diy, 9.0 / 16, {390, 844}, false, {360, 640}},
        {NineCutType::Diy, 0.5, {390, 600}, false, {300, 600}},   // limited by the height
        {NineCutType::Moment, 1, {1024, 1366}, true, {1024 * 0.8 - 30, 1024 * 0.8 - 30}},
        {NineCutType::WidgetSmall, 1, {390, 844}, false, {390, 844}},
        {NineCutType::WidgetMedium, 3, {430, 932}, false, {430, 932}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const gfx::Size s = vl::nineCutCanvasSize(c.type, c.ratio, c.screen, c.pad);
        EXPECT_NEAR(s.width, c.expected.width, 1e-9);
        EXPECT_NEAR(s.height, c.expected.height, 1e-9);
    }
}

TEST(NineCutLayout, FillAndFitSizesAndTheSnapBack) {
    struct Case { gfx::Size canvas; double ratio; bool fit; gfx::Size expected; };
    const Case cases[] = {
        {{360, 360}, 2, false, {720, 360}}, {{360, 360}, 2, true, {360, 180}},
        {{360, 360}, 0.5, false, {360, 720}}, {{360, 360}, 0.5, true, {180, 360}},
        {{360, 202.5}, 1, false, {360, 360}}, {{360, 202.5}, 1, true, {202.5, 202.5}},
    };
    for (const Case& c : cases) {
        const gfx::Size s = vl::nineCutPictureSize(c.canvas, c.ratio, c.fit);
        EXPECT_NEAR(s.width, c.expected.width, 1e-9);
        EXPECT_NEAR(s.height, c.expected.height, 1e-9);
    }
    struct Snap { gfx::Rect picture; gfx::Rect expected; };
    const Snap snaps[] = {
        {{-100, 0, 720, 360}, {-100, 0, 720, 360}},   // covers the frame: stays
        {{20, 0, 720, 360}, {0, 0, 720, 360}},        // gap on the left
        {{-400, 0, 720, 360}, {-360, 0, 720, 360}},   // gap on the right
        {{-100, 30, 720, 360}, {-100, 0, 720, 360}},  // gap at the top
        {{-100, -30, 720, 360}, {-100, 0, 720, 360}}, // gap at the bottom
    };
    for (const Snap& s : snaps) expectRect(vl::nineCutSnapBack(s.picture, {360, 360}), s.expected);
}

class NineCutEditor : public photos::testing::LibraryFixture {
protected:
    void TearDown() override {
        nav_.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    void writePhoto(const std::string& name, int w, int h) {
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *blocks(w, h, 100), gfx::ImageFileType::JPEG, 0.95,
                                        nullptr).ok());
    }
    std::shared_ptr<vl::NineCutViewController> editor(Harness& h, NineCutType type, bool sheetOnAppear = false) {
        vl::WindowManager::sharedInstance().resetForTesting();
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        vl::WindowManager::sharedInstance().window = h.window();
        h.runUntilIdle();
        auto e = ui::makeController<vl::NineCutViewController>();
        e->setType(type);
        e->opensSheetOnAppear = sheetOnAppear;
        nav_->pushViewController(e, false);
        h.runUntilIdle();
        return e;
    }
    vl::MediaItem firstAsset() {
        auto assets = library().fetchAssets({});
        EXPECT_GT(assets.count(), 0u);
        return vl::MediaItem::ofAsset(assets[0]);
    }
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(NineCutEditor, EachTypeShowsItsCanvasMenuAndOverlay) {
    writePhoto("a.jpg", 800, 600);
    openLibrary();
    struct Case { NineCutType type; std::vector<std::string> titles; bool gridButton; gfx::Size canvas; };
    const Case cases[] = {
        {NineCutType::Diy, {"Album", "Aspect", "Ratio", "Text", "Space", "Mask", "Canvas"}, true, {360, 360}},
        {NineCutType::Moment, {"Album", "Aspect", "Text", "Mask", "Canvas"}, false, {360, 360}},
        {NineCutType::WidgetSmall, {"Album", "Text"}, false, {390, 844}},
        {NineCutType::WidgetMedium, {"Album", "Text"}, false, {390, 844}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(long(c.type));
        Harness h("phone-390");
        auto e = editor(h, c.type);
        e->pickerSelected({firstAsset()});
        h.runUntilIdle();
        ASSERT_TRUE(e->srcImage);
        EXPECT_EQ(e->srcImage->pixelSize(), gfx::Size(800, 600));
        EXPECT_NEAR(e->originalRatio, 800.0 / 600, 1e-12);
        ASSERT_TRUE(e->imageInfo.has_value());
        std::vector<std::string> titles;
        for (const auto& item : e->menuItems) titles.push_back(item->title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(e->cutGridButton != nullptr, c.gridButton);
        EXPECT_EQ(e->containerView->bounds().size, c.canvas);
        // Fill: the picture covers the canvas, at the centre.
        const gfx::Rect p = e->srcImageView->frame();
        EXPECT_NEAR(p.height(), std::max(c.canvas.height, c.canvas.width / (800.0 / 600)), 1e-9);
        EXPECT_NEAR(p.x() + p.width() / 2, c.canvas.width / 2, 1e-9);
        // The menu never wider than the screen, and centred.
        const gfx::Rect menu = e->tabView->frame();
        EXPECT_LE(menu.width(), 390);
        EXPECT_NEAR(menu.x() + menu.width() / 2, 195, 1e-9);
        auto shot = h.snapshot();
        ASSERT_TRUE(shot);
        const double k = shot->pixelSize().width / 390.0;
        if (c.type == NineCutType::WidgetSmall || c.type == NineCutType::WidgetMedium) {
            ASSERT_EQ(e->itemFrameArray.size(), c.type == NineCutType::WidgetSmall ? 6u : 3u);
            // Inside a hole the photo shows as it is; just outside every hole it is dimmed.
            const gfx::Rect hole = e->itemFrameArray[0];
            const gfx::Point in = e->containerView->convertPointTo({hole.x() + hole.width() / 2, hole.y() + hole.height() / 2}, h.window().get());
            const gfx::Point out = e->containerView->convertPointTo({hole.x() + hole.width() / 2, hole.y() - 4}, h.window().get());
            const gfx::RGBA8 a = shot->pixelAt(int(in.x * k), int(in.y * k));
            const gfx::RGBA8 b = shot->pixelAt(int(out.x * k), int(out.y * k));
            EXPECT_GT(a.b, 150) << int(a.b);
            EXPECT_LT(b.b, 90) << int(b.b);
        }
        const char* names[] = {"diy", "moment", "widget-small", "widget-medium"};
        ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / ("cut-editor-" + std::string(names[long(c.type)]) + ".png")).string()).ok());
    }
}

TEST_F(NineCutEditor, FitPanPinchAndTheBadgeKeys) {
    writePhoto("a.jpg", 800, 400);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    // Without a picture Aspect does nothing and stores nothing.
    e->aspectAction();
    EXPECT_FALSE(e->contentFit);
    EXPECT_TRUE(vl::UserDefaultStore::objectForKey(vl::kCutContentBadgeKey).isNull());
    e->pickerSelected({firstAsset()});
    h.runUntilIdle();
    expectRect(e->srcImageView->frame(), {-180, 0, 720, 360});
    // Pan right by 50: a gap would open on the left, so it snaps back to the left edge.
    e->movePicture({250, 0});
    e->finishMovingPicture();
    expectRect(e->srcImageView->frame(), {0, 0, 720, 360});
    EXPECT_NEAR(e->centerRatioPoint.x, 1.0, 1e-9);
    // Pinching in never goes below the frame.
    e->zoomPicture(0.8);
    EXPECT_NEAR(e->srcImageView->bounds().height(), 360, 1e-9);
    EXPECT_NEAR(e->srcImageView->bounds().width(), 720, 1e-9);
    e->zoomPicture(2);
    e->finishMovingPicture();
    EXPECT_NEAR(e->srcImageView->bounds().width(), 1440, 1e-9);
    // Fit: the whole picture inside the canvas, centred, no longer movable.
    e->aspectAction();
    EXPECT_TRUE(e->contentFit);
    EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::kCutContentBadgeKey).integerValue(), 1);
    expectRect(e->srcImageView->frame(), {0, 90, 360, 180});
    e->movePicture({40, 40});
    expectRect(e->srcImageView->frame(), {0, 90, 360, 180});
    EXPECT_FALSE(e->srcImageView->isUserInteractionEnabled());
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-fit.png").string()).ok());
    // A taller ratio: 9:16 keeps the fitted picture across the width.
    e->setCanvasRatioIndex(9);
    EXPECT_EQ(e->containerView->bounds().size, gfx::Size(360, 640));
    EXPECT_EQ(e->menuView->ratioString(), "9:16");
    EXPECT_TRUE(vl::UserDefaultStore::objectForKey(vl::kCutRatioBadgeKey).isNull());
    e->mainMenuView(*e->menuView, e->menuItems[2]);   // Ratio
    EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::kCutRatioBadgeKey).integerValue(), 1);
}

TEST_F(NineCutEditor, RatioAndTextPanels) {
    writePhoto("a.jpg", 800, 600);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    e->pickerSelected({firstAsset()});
    h.runUntilIdle();
    // Ratio: a panel of 80 points under a 50-point header; "9:16" makes the canvas taller than wide.
    e->mainMenuView(*e->menuView, e->menuItems[2]);
    h.runUntilIdle();
    ASSERT_TRUE(e->bottomPanelOpen());
    ASSERT_TRUE(e->ratioSettingView);
    EXPECT_NEAR(e->bottomContainerView->bounds().height(), 50 + 80 + e->safeBottom(), 1e-9);
    EXPECT_NEAR(e->bottomContainerView->frame().y() + e->bottomContainerView->bounds().height(), 844, 1e-9);
    ASSERT_TRUE(e->ratioSettingView->ratioBlock);
    e->ratioSettingView->ratioBlock(9, true, 9.0f / 16.0f);
    EXPECT_NEAR(e->canvasRatio, double(9.0f / 16.0f), 1e-12);
    EXPECT_NEAR(e->containerView->bounds().width(), 360, 1e-9);
    EXPECT_NEAR(e->containerView->bounds().height(), 360 / double(9.0f / 16.0f), 1e-9);
    EXPECT_EQ(e->menuView->ratioString(), "9:16");
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-ratio.png").string()).ok());
    e->bottomDoneAction();
    h.runUntilIdle();
    EXPECT_FALSE(e->bottomPanelOpen());
    // Text: the panel opens 150 points high; a caption with text gives the cut a caption painter.
    EXPECT_FALSE(e->makeSnapshot().captions);
    e->mainMenuView(*e->menuView, e->menuItems[3]);
    h.runUntilIdle();
    ASSERT_TRUE(e->bottomPanelOpen());
    EXPECT_NEAR(e->bottomBodyView->bounds().height(), 150, 1e-9);
    // Opened on a canvas without captions, the tool adds one, selected.
    ASSERT_EQ(e->textNodeArray.size(), 1u);
    EXPECT_EQ(e->editingTextNode(), e->textNodeArray.front());
    e->textNodeArray.front()->wording = "Cut";
    e->refreshEditingText(e->textNodeArray.front());
    h.runUntilIdle();
    EXPECT_TRUE(e->makeSnapshot().captions);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-text.png").string()).ok());
    e->bottomDoneAction();
    h.runUntilIdle();
    EXPECT_FALSE(e->bottomPanelOpen());
    EXPECT_EQ(e->textNodeArray.size(), 1u);
}

TEST_F(NineCutEditor, CanvasGradientAndMaskFrame) {
    writePhoto("a.jpg", 800, 400);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    e->pickerSelected({firstAsset()});
    e->aspectAction();   // fit: the canvas shows above and below the picture
    const gfx::Color red = gfx::Color::p3(230, 20, 20, 1), blue = gfx::Color::p3(20, 20, 230, 1);
    e->setCanvasColors({red, blue}, 1);
    h.runUntilIdle();
    auto shot = h.snapshot();
    ASSERT_TRUE(shot);
    const double k = shot->pixelSize().width / 390.0;
    auto at = [&](double x, double y) {
        const gfx::Point p = e->containerView->convertPointTo({x, y}, h.window().get());
        return shot->pixelAt(int(p.x * k), int(p.y * k));
    };
    // Direction 1 runs from top to bottom: red above the fitted picture, blue below it.
    const gfx::RGBA8 top = at(180, 10), bottom = at(180, 350);
    EXPECT_GT(top.r, 150);
    EXPECT_LT(top.b, 100);
    EXPECT_GT(bottom.b, 150);
    EXPECT_LT(bottom.r, 100);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-gradient.png").string()).ok());
    // A mask shape frames the picture in the centred square; entry 0 gives the whole canvas back.
    e->setCanvasRatioIndex(3);   // 16:9
    e->setMask(2, blocks(50, 50, 50));
    expectRect(e->imageMaskView->frame(), {78.75, 0, 202.5, 202.5});
    e->setMask(0, nullptr);
    expectRect(e->imageMaskView->frame(), {0, 0, 360, 202.5});
    EXPECT_FALSE(e->maskImage);
}

TEST_F(NineCutEditor, PickedPictureHasNoMetadataAndAFailedLoadKeepsPictureAndAssetPaired) {
    writePhoto("a.jpg", 800, 600);
    writePhoto("b.jpg", 300, 900);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    e->pickerSelected({vl::MediaItem::ofImage(blocks(200, 100, 50))});
    EXPECT_FALSE(e->imageInfo.has_value());
    EXPECT_FALSE(e->asset.has_value());
    auto assets = library().fetchAssets({});
    ASSERT_EQ(assets.count(), 2u);
    e->pickerSelected({vl::MediaItem::ofAsset(assets[0])});
    ASSERT_TRUE(e->asset.has_value());
    ASSERT_TRUE(e->imageInfo.has_value());
    const gfx::Size loaded = e->srcImage->pixelSize();
    const std::string loadedId = e->asset->localIdentifier;
    // The other asset's file goes away: the load fails, the picture and its asset stay together.
    const photos::Asset other = assets[1];
    fs::remove(library().assetFilePath(other));
    e->pickerSelected({vl::MediaItem::ofAsset(other)});
    ASSERT_TRUE(e->asset.has_value());
    EXPECT_EQ(e->asset->localIdentifier, loadedId);
    EXPECT_EQ(e->srcImage->pixelSize(), loaded);
    EXPECT_NEAR(e->originalRatio, loaded.width / loaded.height, 1e-12);
    auto& wm = vl::WindowManager::sharedInstance();
    auto toastText = [&wm] {
        return wm.toastPopupView && wm.toastPopupView->superview() && wm.toastLabel ? wm.toastLabel->text() : "";
    };
    for (int i = 0; i < 500 && toastText().empty(); ++i) h.runUntilIdle(0.001);
    EXPECT_EQ(toastText(), "Fail to load");
}

TEST_F(NineCutEditor, NextIsRefusedWithoutAPictureAndCutsNineAssetsWithOne) {
    writePhoto("a.jpg", 900, 900);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    const std::size_t before = library().fetchAssets({}).count();
    e->nextAction();
    h.runUntilIdle();
    EXPECT_FALSE(e->saveSheetView);
    EXPECT_TRUE(e->sheetOpen());
    EXPECT_FALSE(e->exporting());
    e->pickerSelected({firstAsset()});
    e->closePhotoSheet();
    h.runUntilIdle(0.5);
    e->nextAction();
    ASSERT_TRUE(e->saveSheetView);
    EXPECT_FALSE(e->nextButton->isEnabled());
    EXPECT_TRUE(vl::testing::waitUntil([&] {
        h.runUntilIdle(0.05);
        return !e->exporting();
    }));
    EXPECT_TRUE(e->nextButton->isEnabled());
    EXPECT_EQ(e->exportImageArray.size(), 9u);
    library().rescanNow();
    EXPECT_EQ(library().fetchAssets({}).count(), before + 9);
    for (const auto& piece : e->exportImageArray) EXPECT_EQ(piece->pixelSize(), gfx::Size(300, 300));
    h.advance(1.1);
    h.runUntilIdle();
    EXPECT_TRUE(e->saveSheetView->finished());
    EXPECT_TRUE(h.findText("🎉Saved successfully"));
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-saved.png").string()).ok());
}

// ---- The grid's panels, its lines and its button ----

bool whiteish(gfx::RGBA8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }

TEST_F(NineCutEditor, CutPanelCountsTheGridButtonAndDraggedLines) {
    writePhoto("a.jpg", 900, 900);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    e->pickerSelected({firstAsset()});
    h.runUntilIdle();
    ASSERT_EQ(e->rowViewArray.size(), 2u);
    ASSERT_EQ(e->columnViewArray.size(), 2u);
    // Lines 2 points wide (no spacing) in touch views 18 points thick, at a third and two thirds.
    EXPECT_NEAR(e->rowViewArray[0]->center().x, 120, 1e-4);
    EXPECT_NEAR(e->rowViewArray[0]->bounds().width(), 18, 1e-9);
    EXPECT_NEAR(e->rowLayerArray[0]->lineWidth(), 2, 1e-9);
    EXPECT_EQ(e->rowLayerArray[0]->lineDashPattern(), (std::vector<double>{4, 4}));
    EXPECT_NEAR(e->columnViewArray[1]->center().y, 240, 1e-4);

    // The grid button: 24 points, its right edge 20 points left of Next, centred on it.
    ASSERT_TRUE(e->cutGridButton);
    const gfx::Rect next = e->nextButton->frame();
    EXPECT_EQ(e->cutGridButton->frame(), (gfx::Rect{next.x() - 20 - 24, next.y() + next.height() / 2 - 12, 24, 24}));

    // Dragging the first vertical line by 45 points moves only its entry; past its neighbour it stops there.
    const gfx::Point line = Harness::toScreen(*e->rowViewArray[0], {9, 180});
    h.drag(line, {line.x + 45, line.y});
    h.runUntilIdle();
    EXPECT_NEAR(e->grid.rowRatioArray[0], 165.0 / 360, 0.01);
    EXPECT_NEAR(e->grid.rowRatioArray[1], double(2 * (1.0f / 3)), 1e-12);
    EXPECT_NEAR(e->rowViewArray[0]->center().x, e->grid.rowRatioArray[0] * 360, 1e-9);
    const gfx::Point again = Harness::toScreen(*e->rowViewArray[0], {9, 180});
    h.drag(again, {again.x + 200, again.y});
    h.runUntilIdle();
    EXPECT_EQ(e->grid.rowRatioArray[0], e->grid.rowRatioArray[1]);
    EXPECT_TRUE(vl::cutGridIsValid(e->grid));
    const gfx::Point horizontal = Harness::toScreen(*e->columnViewArray[0], {180, 9});
    h.drag(horizontal, {horizontal.x, horizontal.y + 30});
    h.runUntilIdle();
    const double dragged = e->grid.columnRatioArray[0];
    EXPECT_NEAR(dragged, 150.0 / 360, 0.01);

    // The Cut panel from the button: two steppers either side of the body's centre.
    h.tap(*e->cutGridButton);
    h.runUntilIdle();
    ASSERT_TRUE(e->rowInputView && e->columnInputView);
    EXPECT_NEAR(e->bottomBodyView->bounds().height(), 80, 1e-9);
    EXPECT_EQ(e->rowInputView->frame(), (gfx::Rect{195 - 80 - 60, 25 - 18, 120, 36}));
    EXPECT_EQ(e->columnInputView->frame(), (gfx::Rect{195 + 80 - 60, 25 - 18, 120, 36}));
    EXPECT_EQ(e->rowInputView->value(), 3);
    // 3 -> 4 across: the vertical lines go back to quarters, the dragged horizontal one stays.
    h.tap(*e->rowInputView->rightButton());
    h.runUntilIdle();
    EXPECT_EQ(e->grid.row, 4);
    EXPECT_EQ(e->grid.rowRatioArray, vl::evenCutPositions(4));
    EXPECT_EQ(e->grid.columnRatioArray[0], dragged);
    EXPECT_EQ(e->rowViewArray.size(), 3u);
    EXPECT_NEAR(e->rowViewArray[0]->center().x, 90, 1e-4);
    // Seven down: the button grows to 28 points and shows six white lines down, three across.
    for (int i = 0; i < 4; ++i) h.tap(*e->columnInputView->rightButton());
    h.runUntilIdle();
    EXPECT_EQ(e->grid.column, 7);
    EXPECT_EQ(e->columnViewArray.size(), 6u);
    EXPECT_EQ(e->cutGridButton->bounds().size, (gfx::Size{28, 28}));
    e->bottomDoneAction();
    h.runUntilIdle(1);
    auto shot = h.snapshot();
    ASSERT_TRUE(shot);
    const double k = shot->pixelSize().width / 390.0;
    auto buttonAt = [&](double x, double y) {
        const gfx::Point p = Harness::toScreen(*e->cutGridButton, {x, y});
        return shot->pixelAt(int(std::floor(p.x * k)), int(std::floor(p.y * k)));
    };
    EXPECT_TRUE(whiteish(buttonAt(7, 14)));          // the line at 28 / 4
    EXPECT_FALSE(whiteish(buttonAt(10.5, 10)));      // between two lines
    EXPECT_TRUE(whiteish(buttonAt(14, 4)));          // the line at 28 / 7
    EXPECT_TRUE(whiteish(buttonAt(0.5, 14)));        // the border
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-grid-4x7.png").string()).ok());
}

TEST_F(NineCutEditor, SpaceWidensTheLinesAndMomentTakesTheFeedsGap) {
    writePhoto("a.jpg", 900, 900);
    openLibrary();
    {
        Harness h("phone-390");
        auto e = editor(h, NineCutType::Diy);
        e->pickerSelected({firstAsset()});
        e->mainMenuView(*e->menuView, e->menuItems[4]);   // Space
        h.runUntilIdle();
        ASSERT_TRUE(e->spaceSliderView);
        EXPECT_EQ(e->spaceSliderView->frame(), (gfx::Rect{20, 15, 350, 35}));
        EXPECT_EQ(e->spaceSliderView->maximumValue(), 1);
        EXPECT_EQ(e->spaceSliderView->numberType(), 2);
        ASSERT_TRUE(e->spaceSliderView->valueChangedBlock);
        e->spaceSliderView->valueChangedBlock(0.1);
        EXPECT_EQ(e->grid.spacingRatio, 0.1);
        EXPECT_NEAR(e->rowLayerArray[0]->lineWidth(), 36, 1e-9);
        EXPECT_NEAR(e->rowViewArray[0]->bounds().width(), 36 + 16, 1e-9);
        // The whole slider's range is taken; the cut then leaves out what has no area: with half
        // the width between the pieces only the four corners keep some.
        e->spaceSliderView->valueChangedBlock(1);
        EXPECT_EQ(e->grid.spacingRatio, 1);
        e->spaceSliderView->valueChangedBlock(0.5);
        const vl::CutResult cut = vl::runCutJob(e->makeSnapshot());
        EXPECT_EQ(cut.pieces.size(), 4u);   // the four corner pieces keep their outer edges
        EXPECT_EQ(cut.notes.size(), 5u);
    }
    vl::WindowManager::sharedInstance().resetForTesting();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Moment);
    // No picture: 2-point grey lines; with one, lines as wide as the feed's gap on the canvas.
    EXPECT_NEAR(e->rowLayerArray[0]->lineWidth(), 2, 1e-9);
    ASSERT_TRUE(e->rowLayerArray[0]->strokeColor());
    EXPECT_EQ(*e->rowLayerArray[0]->strokeColor(), gfx::Color::p3(170, 178, 189, 1));
    e->pickerSelected({firstAsset()});
    h.runUntilIdle();
    const double ratio = double(vl::momentSpacingRatio(*e->momentInfo));
    EXPECT_EQ(e->grid.spacingRatio, ratio);
    EXPECT_NEAR(e->rowLayerArray[0]->lineWidth(), 360 * ratio, 1e-9);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-moment-lines.png").string()).ok());
}

TEST_F(NineCutEditor, CanvasPanelColoursGradientsAndTheCustomPopup) {
    writePhoto("a.jpg", 800, 400);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    e->pickerSelected({firstAsset()});
    e->aspectAction();   // fit: the canvas shows above and below the picture
    h.runUntilIdle();
    // A tap on the canvas outside the picture opens the Canvas panel.
    h.tap(Harness::toScreen(*e->containerView, {180, 20}));
    h.runUntilIdle();
    ASSERT_TRUE(e->canvasColorView);
    EXPECT_NEAR(e->bottomBodyView->bounds().height(), 200, 1e-9);
    EXPECT_EQ(e->canvasTypeControl->frame(), (gfx::Rect{20, 10, 90, 30}));
    EXPECT_EQ(e->canvasDirectionControl->frame(), (gfx::Rect{125, 10, 135, 30}));
    EXPECT_TRUE(e->canvasDirectionControl->isHidden());
    EXPECT_EQ(e->canvasDirectionControl->selectedSegmentIndex(), 2);
    EXPECT_EQ(e->canvasColorView->frame(), (gfx::Rect{0, 50, 390, 150}));
    EXPECT_EQ(e->colorMoreButton->center().x, e->bottomCloseButton->frame().x() - 25);
    // A solid swatch: the canvas and the menu's swatch take it.
    const gfx::Color green = gfx::Color::p3(20, 200, 60, 1);
    ASSERT_TRUE(e->canvasColorView->selectedBlock);
    e->canvasColorView->selectedBlock({green}, 3);
    EXPECT_EQ(e->canvasColorArray, std::vector<gfx::Color>{green});
    ASSERT_TRUE(e->containerView->backgroundColor());
    EXPECT_EQ(*e->containerView->backgroundColor(), green);
    // The second segment shows the gradients and the directions.
    e->canvasTypeControl->valueChangedBlock(1);
    EXPECT_FALSE(e->canvasDirectionControl->isHidden());
    // Two colours from the custom pop-up: listed first and applied, top to bottom with direction 1.
    const gfx::Color red = gfx::Color::p3(230, 20, 20, 1), blue = gfx::Color::p3(20, 20, 230, 1);
    e->canvasTypeControl->valueChangedBlock(0);
    e->customCanvasColors({red, blue});
    EXPECT_EQ(e->canvasTypeControl->selectedSegmentIndex(), 1);
    EXPECT_FALSE(e->canvasDirectionControl->isHidden());
    EXPECT_EQ(e->canvasColorView->dataSource.front(), (std::vector<gfx::Color>{red, blue}));
    e->canvasDirectionControl->valueChangedBlock(1);
    EXPECT_EQ(e->canvasDirection, 1);
    e->bottomDoneAction();
    h.runUntilIdle(1);
    auto shot = h.snapshot();
    ASSERT_TRUE(shot);
    const double k = shot->pixelSize().width / 390.0;
    auto at = [&](double x, double y) {
        const gfx::Point p = Harness::toScreen(*e->containerView, {x, y});
        return shot->pixelAt(int(p.x * k), int(p.y * k));
    };
    EXPECT_GT(at(180, 8).r, 150);
    EXPECT_GT(at(180, 352).b, 150);
    // An empty choice from the pop-up's picture tab changes nothing.
    e->customCanvasColors({});
    EXPECT_EQ(e->canvasColorArray.size(), 2u);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-canvas-gradient.png").string()).ok());
}

TEST_F(NineCutEditor, MaskPanelShapesThePicture) {
    writePhoto("a.jpg", 900, 900);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    e->pickerSelected({firstAsset()});
    e->setCanvasColors({gfx::Color::p3(230, 20, 20, 1)}, 2);
    e->setMask(0, nullptr);
    e->mainMenuView(*e->menuView, e->menuItems[5]);   // Mask
    h.runUntilIdle();
    ASSERT_TRUE(e->maskCollectionView);
    EXPECT_EQ(e->maskCollectionView->frame(), (gfx::Rect{0, 0, 390, 60}));
    EXPECT_EQ(e->maskCollectionView->selectedIndex(), 0);
    const std::vector<gfx::ImagePtr> shapes = e->maskCollectionView->dataSource();
    ASSERT_GT(shapes.size(), 3u);
    ASSERT_TRUE(e->maskCollectionView->selectedBlock);
    e->maskCollectionView->selectedBlock(shapes[3], 3);   // the oval
    EXPECT_EQ(e->maskIndex, 3);
    EXPECT_EQ(e->maskImage, shapes[3]);
    e->bottomDoneAction();
    h.runUntilIdle(1);
    auto shot = h.snapshot();
    ASSERT_TRUE(shot);
    const double k = shot->pixelSize().width / 390.0;
    auto at = [&](double x, double y) {
        const gfx::Point p = Harness::toScreen(*e->containerView, {x, y});
        return shot->pixelAt(int(p.x * k), int(p.y * k));
    };
    // Inside the oval the photo (blue 200); in the square's corner the red canvas.
    EXPECT_GT(at(180, 180).b, 150);
    const gfx::RGBA8 corner = at(12, 12);
    EXPECT_GT(corner.r, 150);
    EXPECT_LT(corner.b, 100);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-editor-mask.png").string()).ok());
    // Entry 0 removes the mask again.
    e->mainMenuView(*e->menuView, e->menuItems[5]);
    h.runUntilIdle();
    e->maskCollectionView->selectedBlock(shapes[0], 0);
    EXPECT_FALSE(e->maskImage);
}

TEST_F(NineCutEditor, TheFirstUseHintBouncesTheFirstLinesOnce) {
    writePhoto("a.jpg", 900, 900);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy, /*sheetOnAppear=*/true);
    ASSERT_TRUE(e->sheetOpen());
    e->pickerSelected({firstAsset()});
    e->closePhotoSheet();
    h.advance(0.35);
    h.runUntilIdle(0.01);
    EXPECT_TRUE(e->tutoFlag);
    ASSERT_FALSE(e->rowLayerArray.empty());
    EXPECT_EQ(*e->rowLayerArray[0]->strokeColor(), vl::kCutAccent);
    EXPECT_EQ(*e->columnLayerArray[0]->strokeColor(), vl::kCutAccent);
    EXPECT_NE(*e->rowLayerArray[1]->strokeColor(), vl::kCutAccent);
    EXPECT_TRUE(e->rowViewArray[0]->layer()->animation("tutorial"));
    h.advance(0.9);
    h.runUntilIdle(0.01);
    EXPECT_FALSE(e->rowViewArray[0]->layer()->animation("tutorial"));
    EXPECT_EQ(*e->rowLayerArray[0]->strokeColor(), e->gridLineColor());
    // The sheet closing again shows no hint.
    e->pickPhotoAction();
    e->closePhotoSheet();
    h.advance(0.35);
    h.runUntilIdle(0.01);
    EXPECT_EQ(*e->rowLayerArray[0]->strokeColor(), e->gridLineColor());
}

TEST_F(NineCutEditor, CaptionsDrawnByFingerAndTheTextMaskPhoto) {
    writePhoto("a.jpg", 900, 900);
    openLibrary();
    Harness h("phone-390");
    auto e = editor(h, NineCutType::Diy);
    e->pickerSelected({firstAsset()});
    h.runUntilIdle();
    const gfx::Size picture = e->srcImage->pixelSize();
    e->mainMenuView(*e->menuView, e->menuItems[3]);   // Text
    h.runUntilIdle(1);
    ASSERT_TRUE(e->editingText);
    EXPECT_TRUE(e->containerView->allowSwipe);
    const std::size_t before = e->textNodeArray.size();
    // A quick tap on the canvas draws a box below 15 points: no caption stays.
    h.tap(Harness::toScreen(*e->containerView, {60, 60}));
    h.runUntilIdle(1);
    EXPECT_EQ(e->textNodeArray.size(), before);
    // A box dragged 200 x 80 over the picture: a caption of that size between the two points.
    h.drag(Harness::toScreen(*e->containerView, {60, 100}), Harness::toScreen(*e->containerView, {260, 180}), 20);
    h.runUntilIdle(1);
    ASSERT_EQ(e->textNodeArray.size(), before + 1);
    const vl::TextNodePtr caption = e->textNodeArray.back();
    EXPECT_NEAR(caption->bounds.size.width, 200, 1);
    EXPECT_NEAR(caption->bounds.size.height, 80, 1);
    EXPECT_NEAR(caption->ratioCenter.x, 160.0 / 360, 0.005);
    EXPECT_NEAR(caption->ratioCenter.y, 140.0 / 360, 0.005);
    // The picture did not move under the finger.
    EXPECT_NEAR(e->centerRatioPoint.x, 0.5, 1e-9);
    EXPECT_NEAR(e->srcImageView->center().x, 180, 1e-9);
    EXPECT_EQ(e->editingTextNode(), caption);

    // The text panel's mask "more": the next pick fills the caption, the picture stays.
    ASSERT_TRUE(e->textSettingView && e->textSettingView->maskMoreBlock);
    e->textSettingView->maskMoreBlock();
    EXPECT_TRUE(e->pickMaskPhoto);
    EXPECT_TRUE(e->sheetOpen());
    const gfx::ImagePtr pattern = blocks(64, 64, 16);
    e->pickerSelected({vl::MediaItem::ofImage(pattern)});
    EXPECT_EQ(caption->maskImage(), pattern);
    EXPECT_TRUE(caption->textMaskImage);
    EXPECT_EQ(e->srcImage->pixelSize(), picture);
    EXPECT_FALSE(e->image);
    ASSERT_TRUE(e->asset.has_value());
    // A library photo as the mask, shown at once.
    e->pickerSelected({firstAsset()});
    EXPECT_TRUE(caption->maskAsset().has_value());
    EXPECT_TRUE(caption->textMaskImage);
    // Album opens the sheet for the picture again.
    e->closePhotoSheet();
    h.runUntilIdle(1);
    e->pickPhotoAction();
    EXPECT_FALSE(e->pickMaskPhoto);
    e->closePhotoSheet();
    h.runUntilIdle(1);
    e->bottomDoneAction();
    h.runUntilIdle(1);
    EXPECT_FALSE(e->containerView->allowSwipe);
}

}  // namespace
