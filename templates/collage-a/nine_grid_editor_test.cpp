// The template editor on the nine grid, for review: filled live from the photo popup and captioned,
// on the phone and the tablet ("editor_nine_grid_phone.png", "editor_nine_grid_tablet.png"), and an
// export with a caption, a sticker and a watermark ("editor_export.png"), all in the build folder
// and checked on their pixels.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "editor/lab_export_render.h"
#include "editor/laboratory_view_controller.h"
#include "picker/picked_media.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"
#include "templates/collage-a/nine_grid_view.h"
#include "toolkit/watermark_node.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;

// Meant for cells 0 to 8, where red runs from 40 to 200 and green from 200 down to 56; from 12 on
// green would fall below zero and wrap. Neighbours differ by 20 in red, well beyond the tolerance
// of near, so a photo in the wrong cell is noticed.
gfx::RGBA8 colour(int i) {
    return {std::uint8_t(40 + 20 * i), std::uint8_t(200 - 18 * i), std::uint8_t(i % 2 ? 60 : 180), 255};
}

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Alpha is left out, and 6 steps per channel absorb small shifts from scaling and colour
// conversion without confusing two test colours.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class NineGridEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the path has to be a writable string, and
        // root_ is taken only after the call.
        std::string pattern = (fs::temp_directory_path() / "vl-nine-editor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::NineGridView::registerLabs();
    }
    void TearDown() override {
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    // The editor of 28, its nine cells filled through the popup's fill, and two captions.
    std::shared_ptr<vl::LaboratoryViewController> filledEditor(Harness& h, bool tablet) {
        // The two devices reach the editor differently: on the tablet it is the root of the
        // navigation controller and set up at once, on the phone it is pushed over a home screen
        // once the window has settled.
        auto editor = ui::makeController<vl::LaboratoryViewController>();
        if (tablet) {
            editor->setHomeRoot(true);
            editor->setupWithLabType(28);
            nav_ = ui::makeController<vl::BaseNavigationController>(editor);
        } else {
            auto home = ui::makeController<vl::BaseViewController>();
            nav_ = ui::makeController<vl::BaseNavigationController>(home);
            editor->setLabType(28);
        }
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        if (!tablet) {
            nav_->pushViewController(editor, false);
            h.runUntilIdle();
        }
        if (!editor->photoContainerView) editor->pickPhotoAction();   // the tablet does not open it by itself
        std::vector<vl::MediaItem> items;
        // The list order is the cell order: photo i lands in cell i, which the pixel checks rely
        // on.
        for (int i = 0; i < 9; ++i) items.push_back(vl::MediaItem::ofImage(solid(300, 300, colour(i))));
        editor->didPickPhotos(vl::PickedMediaList::make(items));
        editor->closePhotoPopup();
        // The harness clock is moved by hand, so half a second is let pass to give the popup's
        // closing time to finish before the text menu is used.
        h.advance(0.5);
        h.runUntilIdle();
        editor->mainMenuView(*editor->menuView(), editor->menuItemOfType(vl::MenuItemType::Text));
        for (const char* words : {"Summer", "2026"}) {
            editor->addTextAction(nullptr);
            // addTextAction makes the new caption the one being edited, so the words go to
            // editingTextView and updateEditingTextView carries them over.
            editor->editingTextView->textView->setText(words);
            editor->updateEditingTextView();
        }
        editor->textNodeArray[0]->ratioCenter = {0.5, 0.2};
        editor->textNodeArray[1]->ratioCenter = {0.5, 0.8};
        // The centres were written straight into the nodes, so each caption view, found by the
        // node's tid, has to be brought up to date by hand.
        for (const auto& node : editor->textNodeArray) editor->textViewDictionary[node->tid]->updateWithNode(node);
        // The text panel closes (ending caption editing) and the grid returns to its place.
        editor->bottomDoneAction();
        h.advance(0.4);
        h.runUntilIdle();
        return editor;
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(NineGridEditor, FilledAndCaptionedOnThePhoneAndTheTablet) {
    struct Case {
        const char* device;
        const char* file;
        bool tablet;
    };
    for (const Case& c : {Case{"phone-390", "editor_nine_grid_phone.png", false},
                          Case{"tablet-1024", "editor_nine_grid_tablet.png", true}}) {
        SCOPED_TRACE(c.device);
        Harness h(c.device);
        auto e = filledEditor(h, c.tablet);
        auto grid = std::dynamic_pointer_cast<vl::NineGridView>(e->baseView());
        ASSERT_TRUE(grid);
        for (int i = 0; i < 9; ++i) ASSERT_TRUE(grid->nodeArray[std::size_t(i)]->image()) << i;
        ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/" + c.file).ok());
        auto shot = h.snapshot();
        // Snapshot pixels per point for each device; screen positions are in points and are
        // multiplied by it.
        const double scale = c.tablet ? 2 : 3;
        // Cell 3 (middle right) and cell 6 (bottom left) show their photos' colours.
        auto at = [&](int cell) {
            // Cell 3 lies in column 2 of row 1, so its local point is 2.5 (w + 1) by 1.15 (hgt +
            // 1), the 1 being the gap between cells. Sampling near the top of a cell stays away
            // from the captions at 0.2 and 0.8 of the height.
            const double w = grid->itemWidth, hgt = grid->itemHeight;
            const gfx::Point local{(vl::NineGridView::cellColumn(cell) + 0.5) * (w + 1),
                                   (vl::NineGridView::cellRow(cell) + 0.15) * (hgt + 1)};
            const gfx::Point p = Harness::toScreen(*grid, local);
            return shot->pixelAt(int(p.x * scale), int(p.y * scale));
        };
        EXPECT_TRUE(near(at(3), colour(3))) << int(at(3).r) << "," << int(at(3).g) << "," << int(at(3).b);
        EXPECT_TRUE(near(at(6), colour(6)));
        EXPECT_EQ(e->textNodeArray.size(), 2u);
    }
}

TEST_F(NineGridEditor, AnExportWithACaptionAStickerAndAWatermark) {
    Harness h("phone-390");
    auto e = filledEditor(h, false);
    auto& grid = *e->baseView();
    auto sticker = std::make_shared<vl::StickerNode>();
    // Yellow here and magenta for the watermark have red of 250 and more, while the cell colours
    // stop at 200, so a cell showing through cannot pass for an overlay.
    sticker->setImage(solid(60, 60, {250, 250, 20, 255}));
    sticker->centerPoint = {0.2, 0.5};
    sticker->widthRatio = 0.2;
    grid.watermark = std::make_shared<vl::WatermarkNode>();
    grid.watermark->type = vl::WatermarkTypeCustomImage;
    grid.watermark->image = solid(20, 10, {255, 0, 255, 255});
    grid.watermark->ratio = 0.25;
    grid.watermark->position = {0.8, 0.9};
    auto snap = vl::prepareLabExport(grid, 1200, e->textNodeArray, {sticker}, 3);
    auto out = vl::renderLabExport(snap);
    ASSERT_TRUE(out.ok()) << out.error;
    const gfx::Size size = out.image->pixelSize();
    EXPECT_EQ(size, snap.pixelSize);
    ASSERT_FALSE(gfx::encodePNG(*out.image).empty());
    const auto png = gfx::encodePNG(*out.image);
    ASSERT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/editor_export.png", png));
    // Overlay positions are fractions of the canvas, so the same fractions of the pixel size find
    // them whatever size the export gets.
    EXPECT_TRUE(near(out.image->pixelAt(int(0.2 * size.width), int(0.5 * size.height)), {250, 250, 20, 255}));
    EXPECT_TRUE(near(out.image->pixelAt(int(0.8 * size.width), int(0.9 * size.height)), {255, 0, 255, 255}));
    // Cell 2 (top right), clear of the overlays.
    EXPECT_TRUE(near(out.image->pixelAt(int(0.85 * size.width), int(0.05 * size.height)), colour(2)));
}

}  // namespace
