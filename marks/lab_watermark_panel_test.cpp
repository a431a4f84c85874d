// The template editor's watermark panel on the nine grid: the watermark editor bound to the grid's
// watermark, its blocks rendering or placing the watermark, the user's own picture, the opacity
// rendered again, and the setting stored on close. With two stickers and the watermark the grid is
// photographed on screen and exported ("editor_watermark_panel.png", "editor_stickers_watermark.png",
// "editor_stickers_watermark_export.png" in the marks build folder).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "canvas/sticker_node_view.h"
#include "editor/lab_blur_watermark_panels.h"
#include "editor/lab_export_render.h"
#include "editor/laboratory_view_controller.h"
#include "marks/lab_watermark_editor.h"
#include "marks/watermark_setting_view.h"
#include "marks/watermark_styles.h"
#include "picker/picked_media.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/button.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"
#include "templates/collage-a/nine_grid_view.h"
#include "toolkit/watermark_settings.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

gfx::RGBA8 colour(int i) {
    return {std::uint8_t(40 + 20 * i), std::uint8_t(200 - 18 * i), std::uint8_t(i % 2 ? 60 : 180), 255};
}

std::string outPath(const std::string& name) { return std::string(VL_BUILD_ROOT) + "/marks/" + name; }

class EditorWatermarkPanel : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-watermark-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::registerWatermarkStyles();
        vl::registerLabWatermarkPanel();
        vl::NineGridView::registerLabs();
    }
    void TearDown() override {
        vl::registerLabWatermarkEditor(nullptr);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    // The nine grid filled with nine colours.
    std::shared_ptr<vl::LaboratoryViewController> filledGrid(Harness& h) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto editor = ui::makeController<vl::LaboratoryViewController>();
        editor->setLabType(28);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        if (!editor->photoContainerView) editor->pickPhotoAction();
        std::vector<vl::MediaItem> items;
        for (int i = 0; i < 9; ++i) items.push_back(vl::MediaItem::ofImage(solid(300, 300, colour(i))));
        editor->didPickPhotos(vl::PickedMediaList::make(items));
        editor->closePhotoPopup();
        h.advance(0.5);
        h.runUntilIdle();
        return editor;
    }

    static std::shared_ptr<vl::WatermarkSettingView> openPanel(Harness& h, vl::LaboratoryViewController& e) {
        e.mainMenuView(*e.menuView(), e.menuItemOfType(vl::MenuItemType::Watermark));
        h.advance(0.6);
        h.runUntilIdle();
        return std::dynamic_pointer_cast<vl::WatermarkSettingView>(e.watermarkSettingView);
    }

    static long rowOf(const vl::WatermarkSettingView& panel, long type) {
        const auto& types = panel.dataSource();
        for (std::size_t i = 0; i < types.size(); ++i)
            if (types[i] == type) return long(i);
        return -1;
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(EditorWatermarkPanel, TheBlocksRenderOrPlaceTheGridsWatermark) {
    Harness h("phone-390");
    auto e = filledGrid(h);
    auto& grid = *e->baseView();
    auto panel = openPanel(h, *e);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->watermarkNode(), grid.watermark);
    EXPECT_EQ(e->bottomTitle, "Watermark");
    // The plain editor's styles, and the own-picture button directly left of the close button.
    EXPECT_EQ(panel->dataSource(), (std::vector<long>{1, 8, 12, 11, 10, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(e->markMoreButton);
    EXPECT_DOUBLE_EQ(vl::frame::maxX(*e->markMoreButton), vl::frame::x(*e->bottomCloseButton));
    EXPECT_EQ(vl::frame::height(*e->bottomBodyView) - e->safeBottom(), 330);

    // A style renders the picture and shows the layer; style 1 hides it again.
    panel->selectRow(rowOf(*panel, vl::WatermarkTypeShotOn));
    EXPECT_EQ(grid.watermark->type, vl::WatermarkTypeShotOn);
    ASSERT_TRUE(grid.watermark->image);
    EXPECT_FALSE(grid.watermarkLayer->isHidden());
    // The opacity renders it again (a new picture), not only places it.
    const gfx::ImagePtr before = grid.watermark->image;
    panel->alphaChanged(0.4);
    EXPECT_DOUBLE_EQ(grid.watermark->alpha, 0.4);
    EXPECT_NE(grid.watermark->image, before);
    // Size and position place it again.
    panel->sizeChanged(0.25);
    const double W = grid.contentSize().width;
    EXPECT_NEAR(grid.watermarkLayer->bounds().width(), 0.25 * W, 1e-6);
    panel->positionXChanged(0.8);
    EXPECT_NEAR(grid.watermarkLayer->position().x, 0.8 * W, 1e-6);
    ASSERT_TRUE(h.snapshotToPNG(outPath("editor_watermark_panel.png")).ok());
    panel->selectRow(rowOf(*panel, vl::WatermarkTypeNone));
    EXPECT_TRUE(grid.watermarkLayer->isHidden());
    panel->selectRow(rowOf(*panel, vl::WatermarkTypeShotOn));
    EXPECT_FALSE(grid.watermarkLayer->isHidden());

    // Closing stores the watermark shown, as a dictionary of texts.
    e->bottomDoneAction();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(e->watermarkSettingView);
    EXPECT_FALSE(e->markMoreButton);
    auto stored = vl::WatermarkSettings::storedDictionary();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("type"), "8");
    EXPECT_EQ(stored->at("alpha"), "0.4");
    EXPECT_EQ(stored->at("ratio"), "0.25");
}

TEST_F(EditorWatermarkPanel, TheUsersOwnPictureThenAStyleAtTheSamePlace) {
    Harness h("phone-390");
    auto e = filledGrid(h);
    auto& grid = *e->baseView();
    auto panel = openPanel(h, *e);
    ASSERT_TRUE(panel);
    panel->sizeChanged(0.3);
    panel->positionYChanged(0.85);
    e->markMoreAction(e->markMoreButton.get());
    h.runUntilIdle();
    EXPECT_TRUE(e->isMark);
    ASSERT_TRUE(e->photoContainerView);
    const gfx::ImagePtr own = solid(40, 20, {255, 0, 255, 255});
    e->didPickPhotos(vl::PickedMediaList::make({vl::MediaItem::ofImage(own)}));
    e->closePhotoPopup();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_EQ(grid.watermark->type, vl::WatermarkTypeCustomImage);
    EXPECT_EQ(grid.watermark->image, own);
    EXPECT_EQ(grid.watermarkLayer->contents(), own);
    // The panel shows the same node again; the picture is 2:1 at 0.3 of the width.
    EXPECT_EQ(panel->watermarkNode(), grid.watermark);
    const double W = grid.contentSize().width, H = grid.contentSize().height;
    EXPECT_NEAR(grid.watermarkLayer->bounds().height(), 0.15 * W, 1e-6);
    // The opacity leaves the own picture as it is.
    panel->alphaChanged(0.6);
    EXPECT_EQ(grid.watermark->image, own);
    // A style replaces the picture with its rendering, at the same place and width.
    panel->selectRow(rowOf(*panel, vl::WatermarkTypeTwoLine));
    EXPECT_NE(grid.watermark->image, own);
    EXPECT_NEAR(grid.watermarkLayer->bounds().width(), 0.3 * W, 1e-6);
    EXPECT_NEAR(grid.watermarkLayer->position().y, 0.85 * H, 1e-6);
}

TEST_F(EditorWatermarkPanel, TwoStickersAndAWatermarkOnScreenAndInTheExport) {
    Harness h("phone-390");
    auto e = filledGrid(h);
    auto& grid = *e->baseView();
    const gfx::RGBA8 yellow{250, 240, 20, 255}, white{255, 255, 255, 255};
    for (auto [x, c] : {std::pair{0.3, yellow}, std::pair{0.7, white}}) {
        e->mainMenuView(*e->menuView(), e->menuItemOfType(vl::MenuItemType::Sticker));
        h.runUntilIdle();
        e->didPickPhotos(vl::PickedMediaList::make({vl::MediaItem::ofImage(solid(120, 80, c))}));
        e->closePhotoPopup();
        h.advance(0.5);
        h.runUntilIdle();
        auto node = e->stickerNodeArray.back();
        node->centerPoint = {x, 0.35};
        node->transformAngle = x < 0.5 ? -15 : 20;
        auto& view = *e->stickerViewDictionary.at(node->tid);
        view.setCenter({x * grid.viewSize.width, 0.35 * grid.viewSize.height});
        e->layoutStickerView(view);
    }
    e->endEditingSticker();
    auto panel = openPanel(h, *e);
    ASSERT_TRUE(panel);
    panel->selectRow(rowOf(*panel, vl::WatermarkTypeShotOn));
    panel->sizeChanged(0.4);
    panel->positionYChanged(0.85);
    e->bottomDoneAction();
    h.advance(0.5);
    h.runUntilIdle();
    ASSERT_TRUE(h.snapshotToPNG(outPath("editor_stickers_watermark.png")).ok());

    auto snap = vl::prepareLabExport(grid, 1200, e->textNodeArray, e->stickerNodeArray, 3);
    auto out = vl::renderLabExport(snap);
    ASSERT_TRUE(out.ok()) << out.error;
    const gfx::Size size = out.image->pixelSize();
    ASSERT_TRUE(base::files::writeFileAtomically(outPath("editor_stickers_watermark_export.png"), gfx::encodePNG(*out.image)));
    auto px = [&](double fx, double fy) { return out.image->pixelAt(int(fx * size.width), int(fy * size.height)); };
    const gfx::RGBA8 a = px(0.3, 0.35), b = px(0.7, 0.35);
    EXPECT_TRUE(a.r > 230 && a.g > 220 && a.b < 60) << int(a.r) << "," << int(a.g) << "," << int(a.b);
    EXPECT_TRUE(b.r > 240 && b.g > 240 && b.b > 240);
    // Above the stickers the grid's own cells show.
    const gfx::RGBA8 top = px(0.5, 0.05);
    EXPECT_FALSE(top.r > 240 && top.g > 240 && top.b > 240);
}

}  // namespace
