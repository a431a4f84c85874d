// The fresco strip (37), the croissant row (81) and the number collage (61): their layouts, the
// editor's sizing, adding and tapping, and their exports measured against what the canvas shows.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/croissant_lab_view.h"
#include "templates/collage-a/fresco_collage_view.h"
#include "templates/collage-a/number_collage_view.h"
#include "toolkit/save_function.h"

namespace {

using photos::testing::near;

// Compares each component with its own EXPECT_NEAR, so one failure doesn't hide the others. The
// default tolerance of 0.01 points absorbs floating-point noise in the computed layouts.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// Returns a one-colour picture, so a pixel sampled from an export identifies the photo drawn there
// whatever its crop or scale. It is built in Display P3, the profile the last test expects in the
// saved files.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Gives each index its own colour. Because 37 and 180 share no factor, v does not repeat before
// index 180, and i % 3 moves v to another channel so that neighbours differ clearly. For i = 5, v
// = 40 + 185 % 180 = 45 and the case is 2, giving {45, 50, 210}.
gfx::RGBA8 slotColour(std::size_t i) {
    const std::uint8_t v = std::uint8_t(40 + (i * 37) % 180);
    switch (i % 3) {
    case 0: return {220, v, 40, 255};
    case 1: return {40, 200, v, 255};
    default: return {v, 50, 210, 255};
    }
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};

std::string outputPath(const std::string& name) { return std::string(VL_TEST_OUTPUT_DIR) + "/" + name; }

// Shared setup for the strip tests. LibraryFixture supplies the photo library and the folders root
// and tmp that the last test uses; the two static helpers stand in for the editor's add and sizing
// steps.
class StripTemplates : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The test's thread is marked as the main one and the templates are registered before the
        // body runs, because the tests ask LabRegistry and LabInstances for labs by type number.
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
    // The editor's add mode: one node per picture at the item ratio, then reloadData.
    static void addPictures(vl::LabBaseView& lab, std::size_t count, std::size_t first = 0) {
        for (std::size_t i = 0; i < count; ++i) {
            auto node = vl::LabNode::make();
            node->nid += std::int64_t(i);
            // The parameter first shifts the colour alone, not the node id. After addPictures(lab,
            // 1) and addPictures(lab, 8, 1), node i still has slotColour(i).
            node->setupWithPhoto(solidPicture(300, 400, slotColour(first + i)), lab.itemRatio());
            lab.nodeArray.push_back(node);
        }
        // Reloading once after the loop brings the tiles in line with the new node count. Callers
        // set allowLoadImage first, and call prepareSetup afterwards to get the new size and
        // frames.
        lab.reloadData();
    }
    // Runs the editor's sizing and returns the resulting frame size, or an empty size when no lab
    // comes back. Repeated calls must pass the same instances object: the tests keep a pointer to
    // the lab from the first call and expect later calls to lay out that same lab.
    static gfx::Size prepareSetup(vl::LabInstances& instances, vl::LabType type, double width, double maxHeight,
                                  double viewWidth) {
        vl::LabSetupContext context{type, width, maxHeight, viewWidth};
        auto lab = instances.prepare(context);
        return lab ? lab->frame().size : gfx::Size{};
    }
};

TEST_F(StripTemplates, FrescoTilesForNoneOneAndNinePhotos) {
    vl::LabInstances instances;
    // With no photos the strip takes the full 390 width, and its height is 0.75 * 390 = 292.5.
    EXPECT_EQ(prepareSetup(instances, 37, 390, 600, 390), (gfx::Size{390, 292.5}));
    auto fresco = std::dynamic_pointer_cast<vl::FrescoCollageView>(instances.entryFor(37)->view);
    ASSERT_TRUE(fresco);
    fresco->allowLoadImage = true;
    // Empty: the placeholder, no scrolling, content 2 x paddingLeft.
    EXPECT_FALSE(fresco->placeholderView->isHidden());
    EXPECT_EQ(fresco->placeholderLayer->sublayers().size(), 3u);
    EXPECT_FALSE(fresco->isScrollEnabled());
    EXPECT_DOUBLE_EQ(fresco->viewSize.width, 120);

    // One photo: no spacing after it.
    addPictures(*fresco, 1);
    const gfx::Size one = prepareSetup(instances, 37, 390, 600, 390);
    // S is the side a photo has left in height: the 90 is 30 above, 30 below and 30 for the
    // stagger. Here H = 292.5 and S = 202.5, so a tile is 0.75 * 202.5 = 151.875 wide.
    const double H = 0.75 * 390, S = H - 90;
    EXPECT_DOUBLE_EQ(one.height, H);
    // The frame width is truncated in steps: 151.875 becomes 151, the spacing is added and taken
    // off again, and 120 + 151 gives 271. The content width checked below stays unrounded at
    // 271.875.
    EXPECT_DOUBLE_EQ(one.width, std::trunc(120 + std::trunc(std::trunc(0.75 * S) + 30 - 30)));
    EXPECT_TRUE(fresco->placeholderView->isHidden());
    // The tile is H - 60 high, which is S + 30, so that an odd tile has room to move its photo
    // down without changing its own frame.
    expectRect(fresco->frameArray[0], {60, 30, 0.75 * S, H - 60});
    EXPECT_DOUBLE_EQ(fresco->viewSize.width, 120 + 0.75 * S);

    // Nine: enableAdd off, the strip scrolls, the frame is capped at the view width.
    EXPECT_TRUE(fresco->settings().enableAdd);
    addPictures(*fresco, 8, 1);
    // The ninth photo is the one that turns adding off; with one photo it was still on.
    EXPECT_FALSE(fresco->settings().enableAdd);
    const gfx::Size nine = prepareSetup(instances, 37, 390, 600, 390);
    // The content would need 120 + 9 * 151.875 + 8 * 30 = 1726.875 points, so the frame stops at
    // the 390 view width and the rest is reached by scrolling.
    EXPECT_DOUBLE_EQ(nine.width, 390);
    EXPECT_TRUE(fresco->isScrollEnabled());
    ASSERT_EQ(fresco->itemViewArray.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& tile = fresco->itemViewArray[i];
        EXPECT_DOUBLE_EQ(tile->frame().x(), 60 + double(i) * (0.75 * S + 30));
        // The stagger: odd tiles' photos sit paddingTop lower.
        EXPECT_DOUBLE_EQ(tile->shadowView->frame().y(), i % 2 ? 30 : 0);
        EXPECT_NEAR(tile->shadowView->frame().height(), S, 1e-9);
    }
    EXPECT_DOUBLE_EQ(fresco->viewSize.width, 120 + 9 * 0.75 * S + 8 * 30);
    // The corner limit is half the tile width, truncated: 151.875 * 0.5 = 75.9375 gives 75.
    EXPECT_EQ(fresco->maxItemCorner(), long(std::trunc(0.75 * S * 0.5)));

    // Taps: selecting dims the others, a second tap on the same tile ends editing.
    std::vector<vl::LabNodePtr> selected;
    fresco->selectBlock = [&selected](const vl::LabNodePtr& node) { selected.push_back(node); };
    fresco->tileTapped(fresco->itemViewArray[2].get());
    EXPECT_EQ(fresco->editingIndex(), 2);
    EXPECT_DOUBLE_EQ(fresco->itemViewArray[3]->alpha(), 0.3);
    fresco->tileTapped(fresco->itemViewArray[2].get());
    EXPECT_EQ(fresco->editingIndex(), -1);
    EXPECT_DOUBLE_EQ(fresco->itemViewArray[3]->alpha(), 1);
    // The block receives the node on both taps, including the one that ends editing, so a listener
    // can't take a call to mean that a tile is now selected.
    EXPECT_EQ(selected, (std::vector<vl::LabNodePtr>{fresco->nodeArray[2], fresco->nodeArray[2]}));
}

TEST_F(StripTemplates, FrescoExportStaggersAsTheScreen) {
    vl::LabInstances instances;
    prepareSetup(instances, 37, 390, 600, 390);
    auto fresco = std::dynamic_pointer_cast<vl::FrescoCollageView>(instances.entryFor(37)->view);
    fresco->allowLoadImage = true;
    addPictures(*fresco, 3);
    prepareSetup(instances, 37, 390, 600, 390);
    fresco->allowLoadImage = false;
    fresco->setItemCorner(6);
    const double m = 1000;
    // The job and the direct render below use the same m, so their pixel sizes must agree. The
    // height of 750 is 0.75 * 1000.
    vl::LabExportJob job = fresco->exportJob(m);
    ASSERT_EQ(job.size().height, 750);
    gfx::ImagePtr picture = fresco->labScreenshotWithMinWidth(m);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixelSize(), job.size());
    ASSERT_TRUE(base::files::writeFileAtomically(outputPath("fresco_export.png"), gfx::encodePNG(*picture)).ok());
    // Export pixels per canvas point, about 2.564 here. It turns the on-screen positions below
    // into pixels to sample.
    const double s = 750 / fresco->viewSize.height;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const gfx::Rect tile = fresco->frameArray[i];
        const auto& photoView = fresco->itemViewArray[i]->photoView;
        // The photo's rectangle is converted to the strip's own coordinates, so it includes both
        // the tile's 30 point top and the stagger inside the tile.
        const gfx::Rect photo = photoView->convertRectTo(photoView->bounds(), fresco.get());
        // Sampling at the middle of the tile keeps clear of the rounded corners, so the top and
        // bottom probes test the vertical position alone.
        const int cx = int(tile.midX() * s);
        // The photo starts paddingTop (even) or 2 x paddingTop (odd) from the top, as on screen.
        EXPECT_NEAR(photo.y(), i % 2 ? 60 : 30, 1e-9);
        EXPECT_TRUE(near(picture->pixelAt(cx, int((photo.y() + 4) * s)), slotColour(i), 8));
        EXPECT_TRUE(near(picture->pixelAt(cx, int((photo.maxY() - 4) * s)), slotColour(i), 8));
        // Four points above the photo its colour must be gone. An odd tile drawn without its
        // stagger would still show its colour here and fail.
        EXPECT_FALSE(near(picture->pixelAt(cx, int((photo.y() - 4) * s)), slotColour(i), 30));
        // Below the card its shadow falls (offset down), above it the canvas stays nearly white.
        const gfx::RGBA8 under = picture->pixelAt(cx, int((photo.maxY() + 6) * s));
        const gfx::RGBA8 over = picture->pixelAt(cx, int((photo.y() - 6) * s));
        EXPECT_LT(int(under.r), int(over.r));
        EXPECT_GT(int(over.r), 235);
    }
    EXPECT_EQ(fresco->exportState()->missingPhotoCount, 0);
    EXPECT_FALSE(fresco->exportState()->imageInfo);
}

TEST_F(StripTemplates, CroissantAsRowAndColumn) {
    auto croissant = std::dynamic_pointer_cast<vl::CroissantLabView>(vl::LabRegistry::shared().makeEditable(81));
    ASSERT_TRUE(croissant);
    croissant->allowLoadImage = false;
    // The editable row already comes with its nodes, so the photos are put into the existing five
    // slots instead of being appended.
    for (std::size_t i = 0; i < 5; ++i)
        croissant->nodeArray[i]->setupWithPhoto(solidPicture(400, 400, slotColour(i)), 1);
    // "Auto" row on a 390 editor: the row fills the width inside the side paddings.
    const gfx::Size row = croissant->canvasSizeForWidth(390, 600);
    // The divisor 3.5 is the row's length in centre widths: one centre, two at 0.75 and two at
    // 0.5. With 330 points to fill, the centre is about 94.29 wide and the row about 154.29 high.
    EXPECT_DOUBLE_EQ(row.height, 60 + 330 / 3.5);
    croissant->setFrame({gfx::Point{}, row});
    croissant->setupViews();
    const double w0 = 330 / 3.5, cy = row.height / 2;
    // Slot 0 is the centre, 1 and 2 sit beside it, and 3 and 4 are the half-size ends against the
    // 30 point paddings.
    expectRect(croissant->frameArray[0], {195 - w0 / 2, cy - w0 / 2, w0, w0});
    expectRect(croissant->frameArray[3], {30, cy - w0 / 4, w0 / 2, w0 / 2});
    expectRect(croissant->frameArray[4], {360 - w0 / 2, cy - w0 / 4, w0 / 2, w0 / 2});
    EXPECT_NEAR(croissant->frameArray[1].maxX(), croissant->frameArray[0].x(), 1e-9);   // spacing 0: they touch
    EXPECT_EQ(croissant->maxItemCorner(), long(w0 / 2));
    // A fixed ratio wider than the row: the centre fills the height, the row is centred.
    croissant->setFrame({0, 0, 600, 200});
    croissant->setupViews();
    // The height now decides: 200 - 60 = 140 for the centre. The whole row takes 3.5 * 140 = 490
    // of the 540 available points, so it is centred with space left over.
    expectRect(croissant->frameArray[0], {300 - 70, 30, 140, 140});

    // The column: mid-size above and below the centre, small ones at the ends.
    croissant->setVertical(true);
    const gfx::Size column = croissant->canvasSizeForWidth(390, 600);
    EXPECT_DOUBLE_EQ(column.height, 600);
    // In the column the roles of the sides swap: the height takes its 600 limit, and the centre
    // side is 540 / 3.5, about 154.29, which makes the canvas about 214.29 wide.
    EXPECT_DOUBLE_EQ(column.width, 60 + 540 / 3.5);
    croissant->setFrame({gfx::Point{}, column});
    croissant->setupViews();
    const double h0 = 540 / 3.5, cx = column.width / 2;
    expectRect(croissant->frameArray[0], {cx - h0 / 2, 300 - h0 / 2, h0, h0});
    // Slot 1 starts near 107.14, exactly where slot 3 ends (30 + 77.14), so the column's pieces
    // touch as the row's do.
    expectRect(croissant->frameArray[1], {cx - 0.375 * h0, 300 - h0 / 2 - 0.75 * h0, 0.75 * h0, 0.75 * h0});
    expectRect(croissant->frameArray[3], {cx - h0 / 4, 30, h0 / 2, h0 / 2});

    // Its export has the column's order, top to bottom 3, 1, 0, 2, 4, as the screen.
    const gfx::Size size = croissant->prepareWithMinWidth(600);
    // The expected height repeats the division by the aspect ratio before truncating. The quotient
    // lies at about 1680, where a differently ordered formula could truncate to another whole
    // number.
    EXPECT_EQ(size, (gfx::Size{600, std::trunc(600 / (column.width / column.height))}));
    gfx::ImagePtr picture = croissant->labScreenshotWithMinWidth(600);
    ASSERT_TRUE(picture && picture->pixelSize() == size);
    ASSERT_TRUE(base::files::writeFileAtomically(outputPath("croissant_column.png"), gfx::encodePNG(*picture)).ok());
    const double s = 600 / column.width;
    for (std::size_t i = 0; i < 5; ++i) {
        const gfx::Rect f = croissant->frameArray[i];
        // The middle of each slot is sampled, and the colour there proves both the slot's place
        // and which photo it got.
        EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * s), int(f.midY() * s)), slotColour(i), 8)) << "slot " << i;
    }
    // The 30 point padding is 84 pixels wide at this scale of 2.8, so pixel (3, 3) belongs to the
    // canvas.
    EXPECT_TRUE(near(picture->pixelAt(3, 3), kWhite, 4));
    EXPECT_FALSE(croissant->exportState()->imageInfo);
}

TEST_F(StripTemplates, NumberDigitsAndWhichCellEachPhotoFills) {
    // The harness supplies the window and the taps. The collage is added to that window further
    // down, before its layout and the first tap.
    host::testing::Harness h("phone-390");
    auto collage = std::dynamic_pointer_cast<vl::NumberCollageView>(vl::LabRegistry::shared().makeEditable(61));
    ASSERT_TRUE(collage);
    EXPECT_EQ(collage->number(), 2024);
    EXPECT_EQ(collage->dataSource, (std::vector<std::string>{"2", "0", "2", "4"}));
    ASSERT_EQ(collage->itemViewArray.size(), 4u);
    // Lit cells per digit: 14 for a 2 or a 0, and 10 for a 4. Together they make the 52 nodes
    // expected below.
    const std::size_t counts[] = {14, 14, 14, 10};
    for (std::size_t d = 0; d < 4; ++d) EXPECT_EQ(collage->itemViewArray[d]->nodeArray.size(), counts[d]);
    ASSERT_EQ(collage->nodeArray.size(), 52u);
    std::set<std::int64_t> ids;
    for (const auto& node : collage->nodeArray) ids.insert(node->nid);
    EXPECT_EQ(ids.size(), 52u);   // unique across the digits

    const gfx::Size size = collage->canvasSizeForWidth(390, 1000);
    // A cell is 390 / 9 points wide and a digit is seven cells high, so the height is about
    // 303.33.
    EXPECT_NEAR(size.height, 390 / 9.0 * 7, 1e-9);
    collage->setFrame({0, 100, size.width, size.height});
    h.window()->addSubview(collage);
    collage->setupViews();
    // A digit is six cells wide, 6 * 390 / 9 = 260, so four digits need 1040 points and the
    // collage scrolls inside its 390 frame.
    EXPECT_DOUBLE_EQ(collage->itemViewArray[1]->frame().x(), 260);
    EXPECT_DOUBLE_EQ(collage->viewSize.width, 1040);
    EXPECT_TRUE(collage->isScrollEnabled());

    for (std::size_t k = 0; k < 52; ++k) collage->nodeArray[k]->setupWithPhoto(solidPicture(200, 200, slotColour(k)), 1);
    collage->reloadDataAtIndex(-1);
    // The sixth photo (node 5) fills the first digit's cell 22: the 2's middle bar fills from the right.
    const auto& two = collage->itemViewArray[0];
    // Cells are numbered row by row in a grid six wide, so 22 = 3 * 6 + 4 is row 3, column 4. The
    // view is looked up by mtag because its place in the array is not its cell number.
    auto cell22 = std::find_if(two->itemViewArray.begin(), two->itemViewArray.end(), [](const auto& v) { return v->mtag == 22; });
    ASSERT_NE(cell22, two->itemViewArray.end());
    EXPECT_EQ((*cell22)->node(), collage->nodeArray[5]);
    // The second digit's first cell holds node 14.
    EXPECT_EQ(collage->itemViewArray[1]->nodeForCell(7), collage->nodeArray[14]);

    // A tap on cell 22 selects node 5, highlights it and dims every other cell of every digit.
    std::vector<vl::LabNodePtr> selected;
    collage->selectBlock = [&selected](const vl::LabNodePtr& node) { selected.push_back(node); };
    h.tap(**cell22);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], collage->nodeArray[5]);
    // The editing index counts through the whole number, not within a digit; here the two agree
    // because the cell is in the first digit.
    EXPECT_EQ(collage->editingIndex(), 5);
    EXPECT_TRUE((*cell22)->selected);
    for (const auto& digit : collage->itemViewArray)
        for (const auto& cell : digit->itemViewArray)
            EXPECT_DOUBLE_EQ(cell->alpha(), cell == *cell22 ? 1.0 : 0.3);
    h.tap(**cell22);
    EXPECT_EQ(collage->editingIndex(), -1);
    // The check uses the last digit to show that ending the selection restores cells outside the
    // tapped digit too.
    EXPECT_DOUBLE_EQ(collage->itemViewArray[3]->itemViewArray[0]->alpha(), 1.0);
    EXPECT_EQ(selected.size(), 2u);

    // Export: whole-pixel cells along the bottom edge, node 5 in cell 22 (column 4, row 3).
    const gfx::Size exportSize = collage->prepareWithMinWidth(700);
    // Seven rows in 700 pixels give cells of 100 pixels and digits of 600, so the four digits come
    // to about 2400 pixels across.
    EXPECT_EQ(exportSize, (gfx::Size{std::trunc(1040 / size.height * 700), 700}));
    gfx::ImagePtr picture = collage->labScreenshotWithMinWidth(700);
    ASSERT_TRUE(picture && picture->pixelSize() == exportSize);
    ASSERT_TRUE(base::files::writeFileAtomically(outputPath("number_export.png"), gfx::encodePNG(*picture)).ok());
    // Cell 22 covers x 400 to 500 and y 300 to 400, so this is its centre.
    EXPECT_TRUE(near(picture->pixelAt(450, 350), slotColour(5), 8));
    EXPECT_TRUE(near(picture->pixelAt(600 + 150, 150), slotColour(14), 8));   // second digit, cell 7
    EXPECT_TRUE(near(picture->pixelAt(50, 50), kWhite, 4));                   // unlit: the canvas
    EXPECT_EQ(collage->exportState()->missingPhotoCount, 0);

    // setNumber carries photos over by position; a ratio change reaches the digits.
    const auto firstPhoto = collage->nodeArray[0]->image(), lastPhoto = collage->nodeArray[13]->image();
    // Leading zeros are dropped, so "0042" leaves the digits 4 and 2 with 10 + 14 = 24 nodes.
    collage->setNumberText("0042");
    EXPECT_EQ(collage->number(), 42);
    EXPECT_EQ(collage->dataSource, (std::vector<std::string>{"4", "2"}));
    ASSERT_EQ(collage->nodeArray.size(), 24u);
    EXPECT_EQ(collage->nodeArray[0]->image(), firstPhoto);
    // Photos follow the node position, not the digit. Node 13 was the last one of the first 2; now
    // it is the fourth node of the second digit, because the 4 takes nodes 0 to 9.
    EXPECT_EQ(collage->nodeArray[13]->image(), lastPhoto);
    EXPECT_EQ(collage->settings().maxNodeCount, 24);
    // Empty text counts as zero, so the collage keeps one digit.
    collage->setNumberText("");
    EXPECT_EQ(collage->dataSource, (std::vector<std::string>{"0"}));
    collage->setItemRatio(0.75);
    EXPECT_DOUBLE_EQ(collage->itemViewArray[0]->ratio(), 0.75);
    EXPECT_DOUBLE_EQ(collage->nodeArray[0]->targetRatio, 0.75);
}

TEST_F(StripTemplates, ExportsReadBackWithTheirSizeProfileAndMetadataRule) {
    base::Value::Dictionary exif, tiff;
    exif["DateTimeOriginal"] = "2024:05:06 08:00:00";
    tiff["Model"] = "Strip Camera";
    base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
    // The photo is written into the library's folder before openLibrary, so the library can find
    // it under its file name.
    ASSERT_TRUE(gfx::writeImageFile((root / "shot.jpg").string(), *solidPicture(300, 400, slotColour(1)),
                                    gfx::ImageFileType::JPEG, 0.9, &props));
    openLibrary();
    const auto shot = assetNamed("shot.jpg");
    // The last field, carries, says whether the saved file must keep the source photo's camera
    // model.
    struct Case { vl::LabType type; gfx::Size canvas; bool carries; };
    for (const Case& c : {Case{81, {390, 154.29}, false}, Case{37, {390, 292.5}, false}, Case{61, {390, 303.33}, true}}) {
        SCOPED_TRACE(c.type);
        auto lab = vl::LabRegistry::shared().makeEditable(c.type);
        lab->allowLoadImage = true;
        // The fresco strip starts without nodes, so three are added here. The reload comes while
        // allowLoadImage is still on; it is switched off afterwards.
        if (c.type == 37) {
            for (int i = 0; i < 3; ++i) lab->nodeArray.push_back(vl::LabNode::make());
            lab->reloadData();
        }
        lab->allowLoadImage = false;
        // A node without a positive target ratio gets 0.75, and the others keep the ratio their
        // template gave them.
        for (const auto& node : lab->nodeArray) node->setupWithPhoto(shot, node->targetRatio > 0 ? node->targetRatio : 0.75);
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(800);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const std::filesystem::path path = tmp / ("strip" + std::to_string(c.type) + ".jpg");
        // A result without imageInfo passes a null pointer, and the file is then expected to have
        // no camera model.
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        std::string out;
        // Both command-line tools must be installed. The first prints the pixel size without a
        // line break, the second one value per line and nothing for an absent tag. If the pipe
        // can't be opened, out stays empty and the comparison fails.
        if (FILE* p = ::popen(("identify -format '%wx%h ' '" + path.string() + "'; exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'").c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        const std::string expected = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) +
                                     " Display P3\n" + (c.carries ? "Strip Camera\n" : "");
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
