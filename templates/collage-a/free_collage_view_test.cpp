// The free collage (57): the twelve starting items, selection and its edit buttons on a turned
// item, drags by real touches (a turned item follows the finger), deleting, and the export
// measured by its pixels on profiles of scale 2 and 3.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "canvas/lab_registry.h"
#include "controls/custom_blur_button.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/free_collage_view.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// Makes an opaque Display P3 picture of one flat colour, so a pixel read back after JPEG coding
// and scaling still shows which layer it came from. The checks on it use a tolerance, since JPEG
// does not keep colours exactly.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// The base fixture supplies the photo library: tests write files under root, call openLibrary()
// and then look the photos up by file name. The files have to exist before the library is opened.
class FreeCollageTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        // The export tests get the lab by its number, 57, from LabRegistry, so registration has to
        // come before the test body.
        vl::registerCollageA();
    }
};

TEST_F(FreeCollageTest, StartsWithTwelvePortraitItemsInFiveColumns) {
    host::testing::Harness h("phone-390");
    struct Case { bool thumb; double d; std::int64_t border, corner; };
    // Five columns leave six gaps, so an item's width is (1 - 6 * gap) / 5. The editor's gap of
    // 0.02 gives 0.176; the thumbnail adds 0.03 to the gap, which gives (1 - 0.3) / 5 = 0.14.
    const Case cases[] = {{false, (1 - 6 * double(0.02f)) / 5, 0, 8}, {true, (1 - 6 * (double(0.02f) + 0.03)) / 5, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thumb ? "thumbnail" : "editor");
        auto lab = ui::make<vl::FreeCollageView>(gfx::Rect{0, 0, 360, 360}, c.thumb);
        lab->setupViews();
        ASSERT_EQ(lab->nodeArray.size(), 12u);
        ASSERT_EQ(lab->containerViewArray.size(), 12u);
        EXPECT_EQ(lab->editingIndex(), -1) << "starts idle";
        for (const auto& node : lab->nodeArray) {
            EXPECT_NEAR(node->contentRatio, c.d, 1e-9);
            EXPECT_DOUBLE_EQ(node->targetRatio, 0.5625);
            EXPECT_EQ(node->imgBorderWidth, c.border);
            EXPECT_EQ(node->imgCornerRadius, c.corner);
        }
    }
    // The editor's numbers: d = 0.176, columns at 0.108 .. 0.892, the first column at 0.48, 0.8129, 1.1458.
    const double xs[5] = {0.108, 0.304, 0.5, 0.696, 0.892};
    // The columns hold 3, 2, 2, 2 and 3 items, so they start at indices 0, 3, 5, 7 and 9.
    // Neighbouring columns are one item and one gap apart: 0.176 + 0.02 = 0.196.
    const std::size_t firstOfColumn[5] = {0, 3, 5, 7, 9};
    for (std::size_t col = 0; col < 5; ++col)
        EXPECT_NEAR(vl::FreeCollageView::initialCenter(firstOfColumn[col], false).x, xs[col], 1e-6) << col;
    EXPECT_NEAR(vl::FreeCollageView::initialCenter(0, false).y, 0.48, 1e-6);
    // One step down a column is the item's height plus a gap: 0.176 / 0.5625 + 0.02 = 0.3329, so
    // 0.48 becomes 0.8129 and then 1.1458. A centre beyond 1 lies below a square canvas, yet the
    // item's top edge, 0.1564 higher at 0.9893, still shows.
    EXPECT_NEAR(vl::FreeCollageView::initialCenter(1, false).y, 0.8129, 1e-4);
    EXPECT_NEAR(vl::FreeCollageView::initialCenter(2, false).y, 1.1458, 1e-4);
    EXPECT_NEAR(vl::FreeCollageView::initialCenter(6, false).y, 1.1258, 1e-4);

    // On the canvas: the first item is 0.176 of the width wide, 16:9 tall, centred where it belongs.
    auto lab = ui::make<vl::FreeCollageView>(gfx::Rect{0, 0, 360, 360}, false);
    lab->setupViews();
    const ui::View& first = *lab->containerViewArray[0];
    EXPECT_NEAR(first.bounds().width(), 360 * 0.176, 0.01);
    EXPECT_NEAR(first.bounds().height(), 360 * 0.176 / 0.5625, 0.01);
    EXPECT_NEAR(first.center().x, 0.108 * 360, 0.01);
    EXPECT_NEAR(first.center().y, 0.48 * 360, 0.01);
}

TEST_F(FreeCollageTest, SelectionButtonsSitOnTheTurnedCornersAndDeleteMovesTheSelection) {
    host::testing::Harness h("phone-390");
    auto lab = ui::make<vl::FreeCollageView>(gfx::Rect{0, 0, 360, 360}, false);
    lab->setupViews();
    std::vector<const vl::LabNode*> reported;
    lab->selectBlock = [&reported](const vl::LabNodePtr& node) { reported.push_back(node.get()); };

    struct Turn { double angle; };
    // At 90 degrees the top-left corner lands at the upper right, which catches buttons placed on
    // the upright box. At 30 degrees sine and cosine differ and neither is zero, so each term of
    // the corner formula counts.
    for (const Turn t : {Turn{0}, Turn{90}, Turn{30}}) {
        SCOPED_TRACE(t.angle);
        lab->nodeArray[4]->transformAngle = t.angle;
        // Writing the angle to the node does not move the views; this call carries it over, and it
        // has to come before the tap so that the buttons are checked against the new turn.
        lab->updateItemViewWithNode(lab->nodeArray[4]);
        lab->itemViewArray[4]->tapBlock(lab->itemViewArray[4].get());
        ASSERT_EQ(lab->editingIndex(), 4);
        EXPECT_FALSE(lab->deleteButton->isHidden());
        EXPECT_FALSE(lab->panButton->isHidden());
        const ui::View& box = *lab->containerViewArray[4];
        // The bounds keep the unturned width and height. The frame of a turned view is its
        // enclosing box and would give the wrong corners.
        const double w = box.bounds().width(), hgt = box.bounds().height();
        const double th = t.angle * std::numbers::pi / 180;
        // The turned top-left and top-right corners.
        const gfx::Point c = box.center();
        // The corner offset (-w/2, -h/2) is rotated by th with y pointing down: x' = x cos - y sin
        // and y' = x sin + y cos. For a 63.36 by 112.64 item at 90 degrees, the top-left corner
        // lies at (56.32, -31.68) from the centre.
        const gfx::Point tl{c.x - w / 2 * std::cos(th) + hgt / 2 * std::sin(th), c.y - w / 2 * std::sin(th) - hgt / 2 * std::cos(th)};
        const gfx::Point tr{c.x + w / 2 * std::cos(th) + hgt / 2 * std::sin(th), c.y + w / 2 * std::sin(th) - hgt / 2 * std::cos(th)};
        EXPECT_NEAR(lab->deleteButton->center().x, tl.x, 0.01);
        EXPECT_NEAR(lab->deleteButton->center().y, tl.y, 0.01);
        EXPECT_NEAR(lab->panButton->center().x, tr.x, 0.01);
        EXPECT_NEAR(lab->panButton->center().y, tr.y, 0.01);
        EXPECT_DOUBLE_EQ(box.layer()->borderWidth(), 2);
        EXPECT_DOUBLE_EQ(lab->containerViewArray[0]->alpha(), 0.3);
        // A second tap on the selected item ends editing.
        lab->itemViewArray[4]->tapBlock(lab->itemViewArray[4].get());
        // The next angle relies on this idle state: a tap toggles the selected item, so a
        // selection left over would make the next tap end editing instead of starting it.
        EXPECT_EQ(lab->editingIndex(), -1);
        EXPECT_TRUE(lab->deleteButton->isHidden());
        EXPECT_DOUBLE_EQ(lab->containerViewArray[0]->alpha(), 1);
    }

    // Deleting: the first of the items selects, then deselects, the one that moved into its place;
    // deleting another reports the one before it. The arrays stay aligned.
    struct Deletion { long select; const vl::LabNode* expectReported; };
    const vl::LabNode* second = lab->nodeArray[1].get();
    // Taken at index 5 before any deletion. Once item 0 is gone this node sits at index 4, so
    // deleting index 5 afterwards must report it as the one before.
    const vl::LabNode* fifth = lab->nodeArray[5].get();
    const Deletion deletions[] = {{0, second}, {5, fifth}};
    for (const auto& d : deletions) {
        lab->itemViewArray[std::size_t(d.select)]->tapBlock(lab->itemViewArray[std::size_t(d.select)].get());
        // Cleared after the tap, so that the list holds what deleteAction reports and not the
        // selection made by the tap.
        reported.clear();
        const std::size_t before = lab->nodeArray.size();
        lab->deleteAction();
        EXPECT_EQ(lab->nodeArray.size(), before - 1);
        EXPECT_EQ(lab->containerViewArray.size(), before - 1);
        EXPECT_EQ(lab->itemViewArray.size(), before - 1);
        EXPECT_EQ(lab->frameLayerArray.size(), before - 1);
        EXPECT_EQ(lab->editingIndex(), -1);
        ASSERT_FALSE(reported.empty());
        // A deletion may report more than one node, as when the first item's successor is selected
        // and then deselected; the last report is the one that counts.
        EXPECT_EQ(reported.back(), d.expectReported);
    }
    EXPECT_EQ(lab->nodeArray[4].get(), fifth) << "item 5 moved down after the first deletion";

    // Deleting the last item calls the end-editing block and leaves no buttons.
    int ended = 0;
    lab->endEditingBlock = [&ended] { ++ended; };
    // A deletion leaves nothing selected, so each round has to tap item 0 again before deleting.
    // Ten items are left at this point, and the block must run once, for the last of them, not ten
    // times.
    while (!lab->nodeArray.empty()) {
        lab->itemViewArray[0]->tapBlock(lab->itemViewArray[0].get());
        lab->deleteAction();
    }
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(lab->deleteButton->isHidden());
    EXPECT_TRUE(lab->containerViewArray.empty());
}

TEST_F(FreeCollageTest, ATurnedItemFollowsTheFinger) {
    host::testing::Harness h("phone-390");
    auto lab = ui::make<vl::FreeCollageView>(gfx::Rect{0, 100, 360, 360}, false);
    // The drags below are sent through the harness as touches, so the lab has to be in the window
    // to receive them.
    h.window()->addSubview(lab);
    lab->setupViews();
    // A 60 degree turn shows up a drag read in the item's own axes: the move (40, -30) would come
    // out as about (-6, -50), far outside the tolerance of 1.
    lab->nodeArray[5]->transformAngle = 60;
    lab->nodeArray[5]->ratioCenter = {0.5, 0.5};
    lab->updateItemViewWithNode(lab->nodeArray[5]);
    lab->itemViewArray[5]->tapBlock(lab->itemViewArray[5].get());
    ASSERT_EQ(lab->editingIndex(), 5);
    h.runUntilIdle(1);

    struct Drag { const char* name; bool byHandle; gfx::Point move; };
    const Drag drags[] = {{"by the item itself", false, {40, -30}}, {"by the handle", true, {-25, 35}}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        const gfx::Point before = lab->containerViewArray[5]->center();
        const gfx::Point from = d.byHandle ? lab->panButton->center() : before;
        // The lab's frame starts 100 points down the window, so 100 is added to y to turn canvas
        // points into window points; x needs no shift.
        h.drag({from.x, from.y + 100}, {from.x + d.move.x, from.y + 100 + d.move.y}, 12);
        h.runUntilIdle(1);
        const gfx::Point after = lab->containerViewArray[5]->center();
        EXPECT_NEAR(after.x - before.x, d.move.x, 1.0);
        EXPECT_NEAR(after.y - before.y, d.move.y, 1.0);
        // The drag must also write the new centre back to the node as a fraction of the 360 point
        // canvas. The node, not the view, is what later layouts read.
        EXPECT_NEAR(lab->nodeArray[5]->ratioCenter.x, after.x / 360, 1e-9);
        EXPECT_NEAR(lab->nodeArray[5]->ratioCenter.y, after.y / 360, 1e-9);
    }
    // Drags are unbounded: an item may leave the canvas.
    const gfx::Point c = lab->containerViewArray[5]->center();
    // The two drags moved the centre from x 180 to 195, so 330 more points take it to about 525,
    // and 525 / 360 is roughly 1.46.
    h.drag({c.x, c.y + 100}, {c.x + 330, c.y + 100}, 20);
    h.runUntilIdle(1);
    EXPECT_GT(lab->nodeArray[5]->ratioCenter.x, 1.0);
}

TEST_F(FreeCollageTest, ExportHasTheReportedSizeAndShowsItemsBordersAndTurns) {
    {
        // 900 / 1600 is 0.5625, the ratio of the items, so the green photo fills its slot without
        // cropping.
        const auto jpeg = gfx::encodeJPEG(*solidPicture(900, 1600, {20, 200, 40, 255}), 0.95);
        ASSERT_TRUE(base::files::writeFileAtomically(root / "green.jpg", jpeg).ok());
    }
    openLibrary();
    struct Case { const char* profile; double minWidth; double canvasRatio; };
    // The odd sizes test the rounding to whole pixels: 1001 divides by neither 2 nor 3, and 999 at
    // ratio 0.75 gives 749.25, which has to be reported and rendered as 749.
    const Case cases[] = {{"phone-390", 1080, 1}, {"phone-375", 1001, 1}, {"phone-390", 999, 0.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.minWidth));
        host::testing::Harness h(c.profile);
        auto lab = vl::LabRegistry::shared().makeEditable(57);
        auto* free = dynamic_cast<vl::FreeCollageView*>(lab.get());
        ASSERT_TRUE(free);
        // Loading stays off for the views on screen, so the export has to fetch the photo itself.
        lab->allowLoadImage = false;
        lab->editSettings([&](vl::LabSettings& s) {
            s.canvasRatio = c.canvasRatio;
            s.canvasColorArray = {gfx::Color::p3(30, 60, 230)};
        });
        lab->setFrame({0, 0, 360 * c.canvasRatio, 360});
        // One large item, turned 90 degrees, with a thick yellow border; one library photo.
        while (lab->nodeArray.size() > 1) {
            // deleteAction works on the selected item, hence the tap first. Going from the back
            // leaves node 0 as the one that remains.
            free->itemViewArray.back()->tapBlock(free->itemViewArray.back().get());
            free->deleteAction();
        }
        vl::LabNode& node = *lab->nodeArray[0];
        node.setupWithPhoto(assetNamed("green.jpg"), node.targetRatio);
        node.ratioCenter = {0.5, 0.5};
        node.contentRatio = 0.4;
        node.imgBorderWidth = 6;
        node.imgBorderColor = gfx::Color::p3(250, 230, 20);
        node.transformAngle = 90;
        // Runs after the node and frame have been changed, so that the views are laid out from the
        // final values before the export job is made.
        lab->setupViews();

        vl::LabExportResult result = lab->exportJob(c.minWidth).render();
        ASSERT_TRUE(result.image);
        const gfx::Size px = result.image->pixelSize();
        EXPECT_EQ(px, gfx::Size(std::trunc(c.canvasRatio * std::trunc(c.minWidth)), std::trunc(c.minWidth)));
        EXPECT_EQ(lab->exportState()->pixelSize, px);
        EXPECT_EQ(result.missingPhotoCount, 0);
        // Pixels per canvas point, taken from the height since the canvas is 360 points high in
        // all cases; 1080 pixels give k = 3.
        const double k = px.height / 360;
        auto at = [&](double x, double y) { return result.image->pixelAt(int(x * k), int(y * k)); };
        const double cx = 180 * c.canvasRatio, cy = 180;
        // The item (0.4 of the width across, 16:9) lies on its side: wide, not tall.
        const double shortSide = 0.4 * 360 * c.canvasRatio, longSide = shortSide / 0.5625;
        EXPECT_TRUE(near(at(cx, cy), {20, 200, 40, 255}, 25)) << "the photo";
        // The border is 6 wide and is expected outside the photo, so 3 points past the photo's end
        // is its middle. On the square canvas that is x = 180 + 128 + 3 = 311.
        EXPECT_TRUE(near(at(cx + longSide / 2 + 3, cy), {250, 230, 20, 255}, 30)) << "the border at the turned end";
        // On the square canvas this is y = 180 - 72 - 10 = 98. Without the turn the item would
        // reach up to y = 52 and cover the point.
        EXPECT_TRUE(near(at(cx, cy - shortSide / 2 - 10), {30, 60, 230, 255}, 25)) << "the canvas above the turned item";
        // On the square canvas this is x = 288. An upright item would end at 252, so green here
        // proves that the photo turned along with its border.
        EXPECT_TRUE(near(at(cx + longSide / 2 - 20, cy), {20, 200, 40, 255}, 25)) << "the photo reaches along the turn";
    }
}

TEST_F(FreeCollageTest, PhotoDeletedBehindTheLibrarysBackIsCounted) {
    {
        const auto jpeg = gfx::encodeJPEG(*solidPicture(400, 300, {20, 200, 40, 255}), 0.95);
        ASSERT_TRUE(base::files::writeFileAtomically(root / "gone.jpg", jpeg).ok());
        ASSERT_TRUE(base::files::writeFileAtomically(root / "kept.jpg", jpeg).ok());
    }
    openLibrary();
    host::testing::Harness h("phone-390");
    auto lab = vl::LabRegistry::shared().makeEditable(57);
    lab->allowLoadImage = false;
    lab->setFrame({0, 0, 360, 360});
    lab->nodeArray[0]->setupWithPhoto(assetNamed("kept.jpg"), 0.5625);
    lab->nodeArray[1]->setupWithPhoto(assetNamed("gone.jpg"), 0.5625);
    lab->setupViews();
    // The file goes after the library was opened and the node was given its asset, so the failure
    // first appears when the export fetches the picture.
    fs::remove(root / "gone.jpg");
    vl::LabExportResult result = lab->exportJob(720).render();
    ASSERT_TRUE(result.image);
    // Ten of the twelve items have no photo at all and must not be counted. The picture is still
    // produced, but ok() reports the loss.
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

}  // namespace
