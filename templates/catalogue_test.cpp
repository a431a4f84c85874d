// The catalogue with the templates that are registered: every registered type has its thumbnail
// layout, and the first screen shows real thumbnails with their demo photos, measured on the
// screen. The first screens of the phone and of the tablet sidebar are written to
// <build>/templates/catalogue_phone.png and catalogue_sidebar.png.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <filesystem>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "canvas/lab_type_cell.h"
#include "canvas/pano_lab_view.h"
#include "canvas/photo_lab_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/nine_grid_view.h"

namespace {

class RealCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("vl-real-catalogue-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        base::paths::setOverrideRoot(root_);
        vl::registerCollageA();
        vl::PanoLabView::registerTile();
    }
    void TearDown() override {
        base::testing::discardPendingWork();
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_;
};

TEST_F(RealCatalogue, EveryRegisteredTypeHasItsThumbnailLayout) {
    const auto& registry = vl::LabRegistry::shared();
    for (vl::LabType t = 0; t <= 110; ++t) {
        if (registry.hasThumb(t)) {
            EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(t)) << "lab type " << t << " has no row";
        }
    }
}

// The mean of a small square of pixels.
gfx::RGBA8 meanAround(const gfx::Image& image, int cx, int cy, int radius) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            r += p.r;
            g += p.g;
            b += p.b;
            ++n;
        }
    return {std::uint8_t(r / n), std::uint8_t(g / n), std::uint8_t(b / n), 255};
}

TEST_F(RealCatalogue, TheFirstScreenShowsTheNineGridWithItsDemoPhotos) {
    auto demo = vl::labDemoImage(9);
    if (!demo) GTEST_SKIP() << "no demo photos in this build";
    host::testing::Harness h("phone-390");
    h.window()->setBackgroundColor(gfx::Color::p3(24, 26, 30));
    auto lab = ui::make<vl::PhotoLabView>(gfx::Rect{});
    lab->setFrame(h.window()->bounds());
    h.window()->addSubview(lab);
    lab->setupLabView();
    h.runUntilIdle(2);
    ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/catalogue_phone.png").ok());
    std::cout << "catalogue, phone: " << VL_TEST_OUTPUT_DIR << "/catalogue_phone.png\n";

    // What is shown now: the camera tile and the nine grid among the registered templates.
    const auto& types = lab->allTypeArray;
    for (vl::LabType t : {10, 23, 24, 25, 26, 27, 28})
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
    // Phone: 155-point squares on the bottom of 175-point boxes.
    EXPECT_EQ(lab->thumbFrame(28), (gfx::Rect{10, 20, 155, 155}));

    // The centre slot of 28 shows demo photo 9, centre on centre (scrolled into view when other
    // templates come first).
    const auto at28 = std::find(types.begin(), types.end(), vl::LabType(28));
    ASSERT_NE(at28, types.end());
    lab->collectionView->scrollToItemAtIndexPath({0, long(at28 - types.begin())}, ui::CollectionViewScrollPosition::CenteredVertically, false);
    h.runUntilIdle(2);
    auto shot = h.snapshot();
    const double scale = shot->scale();
    std::shared_ptr<vl::LabTypeCell> cell;
    for (auto& c : lab->collectionView->visibleCells()) {
        auto typed = std::dynamic_pointer_cast<vl::LabTypeCell>(c);
        if (typed->labType == 28) cell = typed;
    }
    ASSERT_TRUE(cell);
    const gfx::Rect f = lab->thumbFrame(28);
    const gfx::Point mid = host::testing::Harness::toScreen(*cell->cellContainerView, {f.midX(), f.midY()});
    const gfx::RGBA8 onScreen = meanAround(*shot, int(mid.x * scale), int(mid.y * scale), 2);
    const gfx::RGBA8 photo = meanAround(*demo, demo->bitmapWidth() / 2, demo->bitmapHeight() / 2, 5);
    EXPECT_NEAR(onScreen.r, photo.r, 16);
    EXPECT_NEAR(onScreen.g, photo.g, 16);
    EXPECT_NEAR(onScreen.b, photo.b, 16);
    // Between two cells of the grid lies the white spacing, on screen too.
    const double cellSide = (155 - 2) / 3.0;
    const gfx::Point gap = host::testing::Harness::toScreen(*cell->cellContainerView, {f.x() + cellSide + 0.5, f.midY()});
    const gfx::RGBA8 white = shot->pixelAt(int(gap.x * scale), int(gap.y * scale));
    EXPECT_GT(white.r, 200);
    EXPECT_GT(white.g, 200);
}

TEST_F(RealCatalogue, TheTabletSidebarShowsOneColumn) {
    host::testing::Harness h("tablet-1024");
    h.window()->setBackgroundColor(gfx::Color::p3(24, 26, 30));
    auto lab = ui::make<vl::PhotoLabView>(gfx::Rect{});
    lab->setIPadMode(true);
    lab->setFrame({0, 0, 180, h.window()->bounds().height()});
    h.window()->addSubview(lab);
    lab->setupLabView();
    h.runUntilIdle(2);
    ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/catalogue_sidebar.png").ok());
    std::cout << "catalogue, tablet sidebar: " << VL_TEST_OUTPUT_DIR << "/catalogue_sidebar.png\n";
    // 160-point squares 10 from the top, items as wide as the thumbnail and 20 more.
    EXPECT_EQ(lab->thumbFrame(23), (gfx::Rect{10, 10, 160, 160}));
    const auto attributes = lab->collectionView->layoutAttributesForItemAtIndexPath({0, 1});
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->frame().size, (gfx::Size{180, 205}));
    EXPECT_DOUBLE_EQ(attributes->frame().x(), 0);

    // The search popup: three columns in portrait, four in landscape; squares on the box's bottom.
    struct Case { gfx::Size size; gfx::Rect frame; gfx::Size item; };
    const Case cases[] = {{{390, 600}, {10, 20, 90, 90}, {110, 145}}, {{800, 600}, {10, 20, 160, 160}, {180, 215}}};
    for (const Case& c : cases) {
        const auto box = vl::LabThumbBox::make(c.size, false, true);
        for (vl::LabType t : {10, 23, 28}) {
            auto thumb = lab->thumbView(t);
            ASSERT_TRUE(thumb);
            const gfx::Rect f = vl::LabThumbLayout::shared().layoutThumb(t, *thumb, box);
            EXPECT_EQ(f, c.frame) << t << " in " << c.size.width << " x " << c.size.height;
            EXPECT_EQ(thumb->frame(), c.frame);
            EXPECT_EQ(vl::LabThumbLayout::itemSize(vl::LabThumbLayout::shared().row(t), f, box), c.item);
        }
    }
}

}  // namespace
