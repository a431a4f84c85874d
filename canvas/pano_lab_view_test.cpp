// The camera tile: its panels and tiles for a few sizes, and the black camera drawn in its quarter.
#include <gtest/gtest.h>

#include "canvas/lab_registry.h"
#include "canvas/pano_lab_view.h"
#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace {

// The tolerance absorbs rounding, since frames derived from bounds and centre take another
// arithmetic path than the expected values.
void expectRect(const gfx::Rect& got, const gfx::Rect& want) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9);
    EXPECT_NEAR(got.y(), want.y(), 1e-9);
    EXPECT_NEAR(got.width(), want.width(), 1e-9);
    EXPECT_NEAR(got.height(), want.height(), 1e-9);
}

TEST(PanoLabView, PanelsTilesAndCameraForItsSize) {
    host::testing::Harness h("phone-390");
    struct Case { double w, h; };
    // The 300 x 180 case tells width from height: there g is 141 and cc is 81, while they are
    // equal in the square cases.
    for (const Case c : {Case{200, 200}, Case{155, 155}, Case{300, 180}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        auto tile = ui::make<vl::PanoLabView>(gfx::Rect{});
        tile->setFrame({0, 0, c.w, c.h});
        tile->setupViews();
        const double cc = (c.h - 18) / 2, g = (c.w - 18) / 2, t = (g - 12) / 2, u = (cc - 12) / 2;
        // This panel is placed by its centre, so its left edge is a quarter of the width minus
        // half of 0.75 * cc.
        expectRect(tile->firstView->frame(), {c.w / 4 - 0.375 * cc, c.h / 4 - cc / 2, 0.75 * cc, cc});
        expectRect(tile->secondView->frame(), {3 * c.w / 4 - g / 2, c.h / 4 - cc / 2, g, cc});
        expectRect(tile->thirdView->frame(), {6, cc + 12, g, cc});
        const double f = 0.75 * cc;
        expectRect(tile->firstArray[0]->frame(), {0.6 * f, 0.1 * f, 0.3 * f, 0.4 * f});
        ASSERT_EQ(tile->secondArray.size(), 2u);
        expectRect(tile->secondArray[1]->frame(), {5 + t + 2, 5, t, cc - 10});
        ASSERT_EQ(tile->thirdArray.size(), 4u);
        // The last tile is offset in both directions, so it checks the column step and the row
        // step together.
        expectRect(tile->thirdArray[3]->frame(), {5 + t + 2, 5 + u + 2, t, u});
        EXPECT_NEAR(tile->thirdView->layer()->cornerRadius(), 0.15 * cc, 1e-9);
        EXPECT_EQ(tile->cameraView->center(), (gfx::Point{tile->secondView->center().x, tile->thirdView->center().y}));
    }
    // The numbers of a 200-point tile.
    auto tile = ui::make<vl::PanoLabView>(gfx::Rect{});
    tile->setFrame({0, 0, 200, 200});
    tile->setupViews();
    // cc is 91 here, and 0.75 * 91 = 68.25; these values are exact in binary, so plain equality
    // works.
    EXPECT_EQ(tile->firstView->bounds().size, (gfx::Size{68.25, 91}));
    EXPECT_EQ(tile->thirdView->frame().y(), 103);
    EXPECT_EQ(tile->cameraView->center(), (gfx::Point{150, 148.5}));

    // Drawn: white tile, grey panels, a black camera glyph at the camera's place.
    auto picture = tile->snapshotImage(1);
    ASSERT_TRUE(picture);
    // Row 3 lies below the 1.5-point border and above the upper panels, which start at 4.5.
    EXPECT_EQ(picture->pixelAt(100, 3).r, 255);                          // the white tile
    // The panel spans about 15.9 to 84.1 across and its white tile starts at about (56.8, 11.3),
    // so this pixel is plain grey.
    const gfx::RGBA8 panel = picture->pixelAt(50, 10);                     // inside the first panel
    EXPECT_NEAR(panel.r, 226, 2);
    EXPECT_NEAR(panel.g, 232, 2);
    int dark = 0;
    // The window stays inside the icon's 44-point frame around (150, 148.5), and the limit of 60
    // leaves out both the white and the panel grey.
    for (int y = 127; y < 170; ++y)
        for (int x = 129; x < 172; ++x)
            if (picture->pixelAt(x, y).r < 60) ++dark;
    EXPECT_GT(dark, 200) << "the camera icon";
}

TEST(PanoLabView, RegisteredAsTheTileOfTen) {
    host::testing::Harness h("phone-390");
    vl::PanoLabView::registerTile();
    EXPECT_TRUE(vl::LabRegistry::shared().hasThumb(10));
    // registerTile fills only the thumbnail side of the registry, so type 10 must not appear as a
    // lab.
    EXPECT_FALSE(vl::LabRegistry::shared().hasLab(10));
    EXPECT_TRUE(std::dynamic_pointer_cast<vl::PanoLabView>(vl::LabRegistry::shared().makeThumbView(10)));
    // An empty factory takes the registration back, which also keeps the shared registry from
    // carrying the tile into later tests.
    vl::LabRegistry::shared().registerTile(10, {});
    EXPECT_FALSE(vl::LabRegistry::shared().hasThumb(10));
}

}  // namespace
