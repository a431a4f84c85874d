// The context-menu preview of the photo grids: a long press on a cell lifts the picture out at the
// preview's own size, aspect-fill, and the LabelCell that the text watermark tiles with.
#include <gtest/gtest.h>

#include "controls/label_cell.h"
#include "controls/thumb_preview_view_controller.h"
#include "platform/host/harness.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using vl::ThumbPreviewViewController;

const gfx::RGBA8 kRed{230, 20, 20, 255}, kGreen{20, 220, 20, 255}, kBlue{20, 20, 230, 255};

bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 30) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Three bands side by side, red, green and blue, in the working space.
gfx::ImagePtr threeBands(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, x < w / 3 ? kRed : x < 2 * w / 3 ? kGreen : kBlue);
    return gfx::Image::make(b);
}

// A grid of plain cells whose context menu previews the tapped item's picture.
class PreviewGrid : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    gfx::ImagePtr picture;
    gfx::Size previewSize;
    int previewsMade = 0;

    long numberOfItemsInSection(ui::CollectionView&, long) override { return 3; }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        auto cell = cv.dequeueReusableCell("cell", ip);
        cell->setBackgroundColor(gfx::Color::p3(90, 90, 90));
        return cell;
    }
    std::shared_ptr<ui::CollectionViewMenuConfiguration> contextMenuConfiguration(
        ui::CollectionView&, const std::optional<ui::IndexPath>& ip, gfx::Point) override {
        if (!ip) return nullptr;
        auto configuration = std::make_shared<ui::CollectionViewMenuConfiguration>();
        configuration->previewProvider = [this] {
            ++previewsMade;
            return ui::CollectionViewMenuPreview::forController(
                ThumbPreviewViewController::previewWithImage(picture, previewSize));
        };
        return configuration;
    }
};

TEST(ThumbPreview, TheContextMenuShowsThePictureAspectFillAtThePreviewsSize) {
    host::testing::Harness h("phone-390");
    auto grid = std::make_shared<PreviewGrid>();
    grid->picture = threeBands(300, 100);
    grid->previewSize = {200, 300};
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize({100, 100});
    auto cv = ui::make<ui::CollectionView>(gfx::Rect{0, 100, 390, 120}, layout);
    cv->registerClass<ui::CollectionViewCell>("cell");
    cv->setDataSource(grid);
    cv->setDelegate(grid);
    h.window()->addSubview(cv);
    h.runUntilIdle();

    h.longPress(gfx::Point{50, 150});
    h.advance(1);
    ui::CollectionViewMenuView* menu = cv->presentedContextMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(grid->previewsMade, 1);
    ASSERT_TRUE(menu->previewView());
    const gfx::Rect preview = menu->previewView()->convertRectTo(menu->previewView()->bounds(), nullptr);
    EXPECT_EQ(preview.size, (gfx::Size{200, 300}));

    // Aspect fill of a 3:1 picture into 2:3: only the middle band shows, from edge to edge; a fit
    // would show all three bands over a third of the height.
    auto shot = h.snapshot();
    const double scale = shot->pixelSize().width / 390;
    auto at = [&](double x, double y) { return shot->pixelAt(int(x * scale), int(y * scale)); };
    const double midY = preview.midY();
    for (double x : {preview.minX() + 4, preview.midX(), preview.maxX() - 4}) EXPECT_TRUE(near(at(x, midY), kGreen));
    EXPECT_TRUE(near(at(preview.midX(), preview.minY() + 20), kGreen));
    EXPECT_TRUE(near(at(preview.midX(), preview.maxY() - 20), kGreen));
}

TEST(ThumbPreview, TheImageViewFollowsTheViewAndTheImage) {
    auto controller = ThumbPreviewViewController::previewWithImage(nullptr, {120, 90});
    EXPECT_EQ(controller->preferredContentSize(), (gfx::Size{120, 90}));
    EXPECT_FALSE(controller->srcImageView());   // nothing is built before the view loads
    controller->view()->setFrame({0, 0, 120, 90});
    controller->view()->layoutIfNeeded();
    ASSERT_TRUE(controller->srcImageView());
    EXPECT_EQ(controller->srcImageView()->frame(), (gfx::Rect{0, 0, 120, 90}));
    EXPECT_TRUE(controller->srcImageView()->isUserInteractionEnabled());
    EXPECT_EQ(controller->srcImageView()->contentMode(), ui::ContentMode::ScaleAspectFill);
    const gfx::ImagePtr picture = threeBands(30, 10);
    controller->setImage(picture);
    EXPECT_EQ(controller->srcImageView()->image(), picture);
    for (gfx::Size size : {gfx::Size{300, 200}, gfx::Size{120, 90}}) {   // every pass, also after the first
        controller->view()->setFrame({0, 0, size.width, size.height});
        controller->view()->layoutIfNeeded();
        EXPECT_EQ(controller->srcImageView()->frame().size, size);
    }
}

TEST(LabelCell, TheLabelCoversTheCellAtEveryLayout) {
    auto cell = ui::make<vl::LabelCell>(gfx::Rect{0, 0, 80, 30});
    ASSERT_TRUE(cell->cellLabel());
    EXPECT_EQ(cell->cellLabel()->frame(), (gfx::Rect{0, 0, 80, 30}));
    cell->setFrame({10, 10, 120, 44});
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->cellLabel()->frame(), (gfx::Rect{0, 0, 120, 44}));
}

}  // namespace
