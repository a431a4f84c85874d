// The slot photo cell and the digit grid: bodies, watermark layer, re-cropping with snap-back and
// write-back, late pictures, lit cells, taps and the digit render's pixels. A digit render is
// written beside the test program: <build>/canvas/digit_grid_render.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "canvas/lab_photo_cell.h"
#include "canvas/number_item_view.h"
#include "controls/custom_blur_button.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/base/files.h"
#include "platform/ui/window.h"
#include "toolkit/watermark_node.h"

namespace {

// Left half `left`, right half `right`.
gfx::ImagePtr halves(int w, int h, gfx::RGBA8 left, gfx::RGBA8 right) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, x < w / 2 ? left : right);
    return gfx::Image::make(b);
}

vl::LabNodePtr pictureNode(gfx::ImagePtr picture, double ratio, bool forWatermark) {
    auto node = vl::LabNode::make();
    node->forWatermark = forWatermark;
    node->setupWithPhoto(picture, ratio);
    return node;
}

bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 4) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// --- The slot photo cell ------------------------------------------------------------------------------

TEST(LabPhotoCell, BodyGesturesAndWatermarkPerNode) {
    host::testing::Harness h("phone-390");
    auto cell = ui::make<vl::LabPhotoCell>(gfx::Rect{0, 0, 100, 100});
    const gfx::RGBA8 red{230, 30, 30, 255}, blue{30, 60, 220, 255};

    // A plain node: the body fills the cell, no re-cropping, no watermark.
    auto plain = pictureNode(halves(400, 300, red, blue), 0, false);
    plain->watermark->image = halves(20, 10, blue, blue);
    cell->configWithNode(plain);
    EXPECT_EQ(cell->bodyView->frame(), (gfx::Rect{0, 0, 100, 100}));
    EXPECT_FALSE(cell->pinchGesture->isEnabled());
    EXPECT_FALSE(cell->panGesture->isEnabled());
    EXPECT_FALSE(cell->watermarkLayer->contents());

    // A watermark-list node without a target ratio takes the 4:3 photo's shape, centred.
    auto listed = pictureNode(halves(400, 300, red, blue), 0, true);
    listed->watermark->image = halves(40, 20, blue, blue);
    listed->watermark->ratio = 0.5;
    listed->watermark->position = {0.25, 0.75};
    cell->configWithNode(listed);
    EXPECT_EQ(cell->bodyView->frame(), (gfx::Rect{0, 12.5, 100, 75}));
    EXPECT_TRUE(cell->pinchGesture->isEnabled());
    EXPECT_EQ(cell->watermarkLayer->bounds().size, (gfx::Size{50, 25}));
    EXPECT_EQ(cell->watermarkLayer->position(), (gfx::Point{25, 56.25}));
    // The photo is drawn as its crop says: red on the left of the body, blue on the right.
    auto picture = cell->snapshotImage(1);
    EXPECT_TRUE(near(picture->pixelAt(10, 50), red));
    EXPECT_TRUE(near(picture->pixelAt(90, 20), blue));
    EXPECT_EQ(picture->pixelAt(50, 5).a, 0) << "above the body";

    // The full-canvas style covers the body with a square on its centre.
    auto wide = pictureNode(halves(300, 200, red, blue), 0, true);
    wide->watermark->type = 9;
    wide->watermark->image = halves(40, 20, blue, blue);
    cell->setFrame({0, 0, 300, 300});
    cell->configWithNode(wide);
    EXPECT_EQ(cell->bodyView->bounds().size, (gfx::Size{300, 200}));
    EXPECT_EQ(cell->watermarkLayer->bounds().size, (gfx::Size{300, 300}));
    EXPECT_EQ(cell->watermarkLayer->position(), (gfx::Point{150, 100}));

    // No node: an empty body over the cell.
    cell->configWithNode(nullptr);
    EXPECT_FALSE(cell->imageView->image());
    EXPECT_EQ(cell->bodyView->frame(), (gfx::Rect{0, 0, 300, 300}));

    cell->showHighlightedStatus(true);
    EXPECT_EQ(cell->layer()->borderWidth(), 3);
    cell->showHighlightedStatus(false);
    EXPECT_EQ(cell->layer()->borderWidth(), 0);
}

TEST(LabPhotoCell, PinchAndPanWriteTheCropBackAfterTheSnapBack) {
    host::testing::Harness h("phone-390");
    auto cell = ui::make<vl::LabPhotoCell>(gfx::Rect{40, 200, 200, 200});
    h.window()->addSubview(cell);
    auto node = pictureNode(halves(400, 400, {230, 30, 30, 255}, {30, 60, 220, 255}), 1, true);
    cell->configWithNode(node);
    int updates = 0;
    cell->updateBlock = [&](vl::LabPhotoCell&) { ++updates; };
    int deletes = 0;
    cell->deleteBlock = [&](vl::LabPhotoCell&) { ++deletes; };
    cell->deleteButton->setHidden(false);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->deleteButton->center(), (gfx::Point{185, 15}));

    // Pinching in: the photo stops at the body's size.
    h.pinch(*cell, 0.5);
    h.advance(0.5);
    EXPECT_EQ(cell->imageView->frame().size, (gfx::Size{200, 200}));
    EXPECT_EQ(cell->bodyView->layer()->borderWidth(), 0);
    // Pinching out, then dragging right: a gap at the left, so the photo slides back to the edge
    // over 0.3 s and only then is the crop written.
    h.pinch(*cell, 2);
    h.advance(0.5);
    const gfx::Rect grown = cell->imageView->frame();
    ASSERT_GT(grown.width(), 300);
    updates = 0;
    const gfx::Point c = host::testing::Harness::centerOf(*cell);
    h.drag(c, {c.x + grown.width(), c.y});
    EXPECT_EQ(updates, 0);
    h.advance(0.35);
    EXPECT_NEAR(cell->imageView->frame().x(), 0, 1e-6);
    EXPECT_EQ(updates, 1);
    const gfx::Rect f = cell->imageView->frame();
    EXPECT_NEAR(node->xRatio, 0, 1e-9);
    EXPECT_NEAR(node->yRatio, f.y() / f.height(), 1e-9);
    EXPECT_NEAR(node->widthRatio, 200 / f.width(), 1e-9);
    EXPECT_FALSE(cell->forbidLayoutSubviews);

    // A small drag that leaves no gap writes at once.
    h.drag(c, {c.x - 30, c.y});
    EXPECT_EQ(updates, 2);

    h.tap(*cell->deleteButton);
    EXPECT_EQ(deletes, 1);
}

class SlotLibrary : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        photos::testing::writeBytes(root / "one.jpg", gfx::encodeJPEG(*photos::testing::markedPicture(300, 300), 0.95));
        photos::testing::writeBytes(root / "gone.jpg", gfx::encodeJPEG(*photos::testing::markedPicture(300, 300), 0.95));
        openLibrary();
    }
};

TEST_F(SlotLibrary, ALateThumbnailIsDropped) {
    auto cell = ui::make<vl::LabPhotoCell>(gfx::Rect{0, 0, 100, 100});
    auto library = vl::LabNode::make();
    library->setupWithPhoto(assetNamed("one.jpg"), 1);
    cell->configWithNode(library);
    for (int i = 0; i < 50 && !cell->imageView->image(); ++i) base::MainLoop::runUntilIdle(1);
    ASSERT_TRUE(cell->imageView->image());

    auto picture = photos::testing::markedPicture(20, 20);
    cell->configWithNode(library);
    cell->configWithNode(pictureNode(picture, 1, false));
    for (int i = 0; i < 10; ++i) base::MainLoop::runUntilIdle(1);
    EXPECT_EQ(cell->imageView->image(), picture);
}

// --- The digit grid -------------------------------------------------------------------------------------

vl::NumberItemViewPtr grid(long digit, double ratio = 1, bool thumb = false) {
    auto view = ui::make<vl::NumberItemView>(gfx::Rect{});
    view->thumb = thumb;
    view->setRatio(ratio);
    view->setNumber(digit);
    view->setFrame({0, 0, 6 * 20, 7 * 20 / ratio});
    view->setupViews();
    return view;
}

TEST(NumberItemView, LitCellsPerDigit) {
    host::testing::Harness h("phone-390");
    struct Case { long digit; std::size_t count; };
    for (const Case c : {Case{0, 14}, Case{1, 10}, Case{4, 10}, Case{7, 8}, Case{8, 16}, Case{9, 15}}) {
        auto view = grid(c.digit);
        EXPECT_EQ(view->indexArray.size(), c.count) << c.digit;
        EXPECT_EQ(view->nodeArray.size(), c.count);
        EXPECT_EQ(view->itemViewArray.size(), c.count);
        for (int cell : view->indexArray) {
            EXPECT_GE(cell / 6, 1);
            EXPECT_LE(cell / 6, 5);
            EXPECT_GE(cell % 6, 1);
            EXPECT_LE(cell % 6, 4);
        }
    }
    auto one = grid(1);
    for (int cell : one->indexArray) EXPECT_TRUE(cell % 6 == 2 || cell % 6 == 3);
    // Cell 19 sits in row 3, column 1, 20 points a cell.
    auto two = grid(2);
    EXPECT_EQ(two->itemViewArray[5]->mtag, 19);
    EXPECT_EQ(two->itemViewArray[5]->frame(), (gfx::Rect{20, 60, 20, 20}));
    // A new ratio re-crops every node and re-lays the cells: 20 wide, 20 / 0.8 high.
    two->setRatio(0.8);
    EXPECT_DOUBLE_EQ(two->nodeArray[5]->targetRatio, 0.8);
    EXPECT_EQ(two->itemViewArray[5]->frame(), (gfx::Rect{20, 75, 20, 25}));
    // Another number keeps the glyph with new nodes.
    auto three = grid(3);
    const auto before = three->nodeArray;
    three->setNumber(12);
    EXPECT_EQ(three->number(), 12);
    EXPECT_EQ(three->indexArray, vl::NumberItemView::litCells(3));
    EXPECT_NE(three->nodeArray.front(), before.front());
}

TEST(NumberItemView, TapsReportTheCellsNodeAndHighlightDims) {
    host::testing::Harness h("phone-390");
    auto two = grid(2);
    two->setFrame({30, 200, 120, 140});
    h.window()->addSubview(two);
    std::vector<vl::LabNodePtr> tapped;
    two->tapBlock = [&](const vl::LabNodePtr& node) { tapped.push_back(node); };
    h.tap(*two->itemViewArray[5]);   // cell 19: the 2's middle bar fills from the right, so node 8
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0], two->nodeArray[8]);
    EXPECT_EQ(two->itemViewArray[5]->node(), two->nodeArray[8]);
    EXPECT_EQ(two->itemViewArray[8]->mtag, 22);
    EXPECT_EQ(two->itemViewArray[8]->node(), two->nodeArray[5]);

    auto thumb = grid(2, 1, true);
    thumb->setFrame({200, 200, 120, 140});
    h.window()->addSubview(thumb);
    thumb->tapBlock = [&](const vl::LabNodePtr& node) { tapped.push_back(node); };
    h.tap(*thumb->itemViewArray[5]);
    EXPECT_EQ(tapped.size(), 1u);

    two->highlightAtNode(two->nodeArray[8]);
    EXPECT_TRUE(two->itemViewArray[5]->selected);
    EXPECT_DOUBLE_EQ(two->itemViewArray[5]->alpha(), 1);
    EXPECT_DOUBLE_EQ(two->itemViewArray[0]->alpha(), 0.3);
    two->highlightAtNode(thumb->nodeArray[5]);   // a node of another grid dims every cell
    EXPECT_DOUBLE_EQ(two->itemViewArray[5]->alpha(), 0.3);
    two->highlightAtNode(nullptr);
    EXPECT_DOUBLE_EQ(two->itemViewArray[0]->alpha(), 1);
    EXPECT_FALSE(two->itemViewArray[5]->selected);
}

TEST(NumberItemView, NodeIdsAreUniqueAcrossGrids) {
    host::testing::Harness h("phone-390");
    std::set<std::int64_t> ids;
    std::size_t count = 0;
    for (long digit : {8, 8, 0}) {
        auto view = grid(digit);
        for (const auto& node : view->nodeArray) ids.insert(node->nid);
        count += view->nodeArray.size();
    }
    EXPECT_EQ(ids.size(), count);
}

TEST_F(SlotLibrary, TheDigitRenderShowsPhotosTintAndCountsMissingOnes) {
    host::testing::Harness h("phone-390");
    const gfx::RGBA8 red{230, 30, 30, 255}, blue{30, 60, 220, 255};
    auto one = grid(1);   // cells 8, 9, 14, 15, 20, 21, 26, 27, 32, 33
    one->itemTintColor = gfx::Color::p3(10, 200, 90);
    // Cell 8: a picture, its square centre crop half red, half blue. Cell 9: a library photo.
    // Cell 14: a library photo whose file is gone. The rest: no photo.
    one->nodeArray[0]->setupWithPhoto(halves(200, 100, red, blue), 1);
    one->nodeArray[1]->setupWithPhoto(assetNamed("one.jpg"), 1);
    one->nodeArray[2]->setupWithPhoto(assetNamed("gone.jpg"), 1);
    one->nodeArray.resize(9);   // cell 33 has no node
    std::filesystem::remove(root / "gone.jpg");
    one->reloadData();

    const auto snapshot = one->snapshot();
    vl::NumberItemView::Rendered rendered;
    photos::testing::Waiter waiter;
    base::DispatchQueue::global().async([&] {
        auto result = vl::NumberItemView::render(snapshot, {600, 700});
        waiter.signal([&] { rendered = result; });
    });
    ASSERT_TRUE(waiter.waitFor(1));
    ASSERT_TRUE(rendered.image);
    const gfx::Image& image = *rendered.image;
    EXPECT_EQ(image.pixelSize(), (gfx::Size{600, 700}));
    EXPECT_EQ(image.bitmap()->alphaInfo(), gfx::AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(rendered.missingPhotoCount, 1);

    auto at = [&](int cell, double fx, double fy) {
        return image.pixelAt(int((cell % 6 + fx) * 100), int((cell / 6 + fy) * 100));
    };
    EXPECT_TRUE(near(at(8, 0.25, 0.5), red));
    EXPECT_TRUE(near(at(8, 0.75, 0.5), blue));
    // The marked picture: its top-left quadrant red, the rest blue (JPEG moves colours a little).
    EXPECT_TRUE(photos::testing::near(at(9, 0.25, 0.25), photos::testing::kMarker));
    EXPECT_TRUE(photos::testing::near(at(9, 0.75, 0.75), photos::testing::kBackground));
    const gfx::RGBA8 tint{10, 200, 90, 255};
    EXPECT_TRUE(near(at(14, 0.5, 0.5), tint)) << "the missing photo";
    EXPECT_TRUE(near(at(15, 0.5, 0.5), tint)) << "no photo";
    EXPECT_TRUE(near(at(33, 0.5, 0.5), tint)) << "no node";
    EXPECT_EQ(at(0, 0.5, 0.5).a, 0) << "unlit";
    EXPECT_EQ(at(10, 0.5, 0.5).a, 0) << "unlit";

    const auto path = std::filesystem::canonical("/proc/self/exe").parent_path() / "digit_grid_render.png";
    const auto png = gfx::encodePNG(image);
    ASSERT_TRUE(base::files::writeFileAtomically(path, png).ok());
    std::cout << "digit grid render: " << path.string() << "\n";
}

}  // namespace
