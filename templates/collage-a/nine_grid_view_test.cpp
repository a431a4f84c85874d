// The nine grid's cells by lab type, canvas size, spacing, paddings and item ratio, and the slot
// pattern's selection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "templates/collage-a/nine_grid_view.h"
#include "toolkit/save_function.h"

namespace {

// The grid starts with an empty frame. Its slots exist as soon as it is made, but tests that look
// at frames must call setFrame and setupViews first.
std::shared_ptr<vl::NineGridView> makeGrid(vl::LabType type, bool thumb = false) {
    return ui::make<vl::NineGridView>(gfx::Rect{}, type, thumb);
}

// The tolerance lets the tables below give thirds rounded to three decimals, such as 100.333.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

class NineGridTest : public ::testing::Test {
protected:
    void SetUp() override { base::MainLoop::markCurrentThreadAsMain(); }
};

TEST_F(NineGridTest, CellListsBySlotOrder) {
    struct Case { vl::LabType type; std::vector<int> cells; };
    // Types 22 and 29 lie just outside the range on either side and must give a grid with no
    // slots, no nodes and a maxNodeCount of 0.
    const Case cases[] = {{23, {1, 3, 5, 7}},       {24, {0, 2, 4, 6, 8}},          {25, {0, 4, 5, 6, 7, 8}},
                          {26, {0, 1, 2, 3, 4, 8}}, {27, {0, 1, 2, 3, 4, 5, 6, 7}}, {28, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                          {22, {}},                 {29, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto grid = makeGrid(c.type);
        ASSERT_EQ(grid->itemViewArray.size(), c.cells.size());
        ASSERT_EQ(grid->nodeArray.size(), c.cells.size());
        EXPECT_EQ(grid->settings().maxNodeCount, long(c.cells.size()));
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_EQ(grid->itemViewArray[i]->mtag, c.cells[i]);
            EXPECT_DOUBLE_EQ(grid->nodeArray[i]->targetRatio, 1);
        }
        // Node ids are the creation time plus the cell number, so they differ.
        for (std::size_t i = 1; i < c.cells.size(); ++i)
            EXPECT_NE(grid->nodeArray[i]->nid, grid->nodeArray[i - 1]->nid);
    }
}

TEST_F(NineGridTest, CellFramesFollowCanvasSpacingPaddingsAndRatio) {
    struct Case {
        const char* name;
        vl::LabType type;
        gfx::Size canvas;
        std::int64_t spacing, left, right, top, bottom;
        double itemRatio;
        // Index into the slot arrays, not a cell number: slot 1 of type 25 is cell 4, bottom
        // right.
        std::size_t slot;
        gfx::Rect expected;
    };
    const double c3 = 299.0 / 3 - 1.0 / 3;   // (300 - 2) / 3
    // The numbers after the canvas are spacing, then left, right, top and bottom padding, item
    // ratio and slot. For 26 at 3:4, 300 / 3 = 100 wide gives 133.33 high; three rows take 400 of
    // 500, so 50 stay above the grid. For 27 with paddings, 198 / 3 = 66 high leaves 100 points
    // across, of which 10 / 40 go left: 25.
    const Case cases[] = {
        // Four edge centres on a square: cells of 99.33 points.
        {"23 top centre", 23, {300, 300}, 1, 0, 0, 0, 0, 1, 0, {100.333, 0, c3, c3}},
        {"23 middle right", 23, {300, 300}, 1, 0, 0, 0, 0, 1, 1, {200.667, 100.333, c3, c3}},
        {"23 bottom centre", 23, {300, 300}, 1, 0, 0, 0, 0, 1, 2, {100.333, 200.667, c3, c3}},
        {"23 middle left", 23, {300, 300}, 1, 0, 0, 0, 0, 1, 3, {0, 100.333, c3, c3}},
        // Corners and centre, wider spacing.
        {"24 centre", 24, {390, 390}, 6, 0, 0, 0, 0, 1, 4, {132, 132, 126, 126}},
        {"24 bottom left", 24, {390, 390}, 6, 0, 0, 0, 0, 1, 3, {0, 264, 126, 126}},
        // A 4:3 canvas: the grid is as tall as the canvas and centred horizontally.
        {"25 top left on 4:3", 25, {400, 300}, 2, 0, 0, 0, 0, 1, 0, {50, 0, 296.0 / 3, 296.0 / 3}},
        {"25 bottom right on 4:3", 25, {400, 300}, 2, 0, 0, 0, 0, 1, 1,
         {50 + 2 * (296.0 / 3 + 2), 2 * (296.0 / 3 + 2), 296.0 / 3, 296.0 / 3}},
        // Item ratio 3:4: taller cells, the grid centred vertically.
        {"26 bottom right at 3:4", 26, {300, 500}, 0, 0, 0, 0, 0, 0.75, 4, {200, 50 + 2 * 400.0 / 3, 100, 400.0 / 3}},
        {"26 centre at 3:4", 26, {300, 500}, 0, 0, 0, 0, 0, 0.75, 5, {100, 50 + 400.0 / 3, 100, 400.0 / 3}},
        // Uneven paddings share the leftover space in proportion (10 : 30).
        {"27 top left, paddings", 27, {300, 200}, 1, 10, 30, 0, 0, 1, 0, {25, 0, 66, 66}},
        {"27 middle left, paddings", 27, {300, 200}, 1, 10, 30, 0, 0, 1, 7, {25, 67, 66, 66}},
        // Top and bottom paddings when the grid fits the width.
        {"28 top right, paddings", 28, {320, 400}, 4, 8, 8, 20, 60, 1, 2, {8 + 2 * (296.0 / 3 + 4), 24, 296.0 / 3, 296.0 / 3}},
        {"28 centre at full width", 28, {390, 390}, 1, 0, 0, 0, 0, 1, 8, {130.333, 130.333, 388.0 / 3, 388.0 / 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeGrid(c.type);
        grid->editSettings([&](vl::LabSettings& s) {
            s.itemSpacing = c.spacing;
            s.paddingLeft = c.left;
            s.paddingRight = c.right;
            s.paddingTop = c.top;
            s.paddingBottom = c.bottom;
        });
        grid->setItemRatio(c.itemRatio);
        grid->setFrame({0, 0, c.canvas.width, c.canvas.height});
        grid->setupViews();
        ASSERT_EQ(grid->frameArray.size(), grid->itemViewArray.size());
        ASSERT_LT(c.slot, grid->frameArray.size());
        expectRect(grid->frameArray[c.slot], c.expected);
        // frameArray and the views must agree: the first is the stored layout, the second where
        // the slot really stands.
        expectRect(grid->itemViewArray[c.slot]->frame(), c.expected);
        // For instance 252 for type 24 with cells of 126 points; the limit follows the width each
        // case was laid out with.
        EXPECT_EQ(grid->maxItemSpacing(), long(std::trunc(2 * grid->itemWidth)));
    }
}

TEST_F(NineGridTest, ItemRatioRecropsEveryNode) {
    auto grid = makeGrid(28);
    grid->setItemRatio(0.75);
    // The test runs no layout, so setItemRatio itself must pass the ratio on to the nodes.
    for (const auto& node : grid->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, 0.75);
}

TEST_F(NineGridTest, EditorCanvasFitsTheGridOrTheFixedRatio) {
    auto grid = makeGrid(28);
    // "Auto": exactly the grid's height.
    gfx::Size auto1 = grid->canvasSizeForWidth(390, 1000);
    // Square cells of 388 / 3 plus two gaps of 1 give back the full 390.
    EXPECT_NEAR(auto1.height, 390, 1e-9);
    grid->setItemRatio(0.75);
    gfx::Size auto2 = grid->canvasSizeForWidth(390, 1000);
    // Cells of 129.33 x 172.44: 517.33 for three rows, plus 2, is 519.33, still under the limit of
    // 1000.
    EXPECT_NEAR(auto2.height, 3 * (388.0 / 3 / 0.75) + 2, 1e-9);
    // Capped height: the width shrinks so that the grid still fits.
    gfx::Size capped = grid->canvasSizeForWidth(390, 400);
    // The uncapped height is 519.33, so 400 wins: rows of 132.67 make columns of 99.5 and a width
    // of 300.5 instead of 390.
    EXPECT_NEAR(capped.height, 400, 1e-9);
    EXPECT_NEAR(capped.width, 3 * (398.0 / 3 * 0.75) + 2, 1e-9);
    // A fixed ratio.
    grid->editSettings([](vl::LabSettings& s) {
        // String and number are set together: the string switches the fixed ratio on, the number
        // gives the height, 400 / (4 / 3) = 300. The item ratio is still 0.75 but no longer
        // counts; the automatic size would be 532.67 high.
        s.canvasRatioString = "4:3";
        s.canvasRatio = 4.0 / 3;
    });
    EXPECT_NEAR(grid->canvasSizeForWidth(400, 1000).height, 300, 1e-9);
}

TEST_F(NineGridTest, TappingSelectsDimsAndReportsTheNode) {
    auto grid = makeGrid(24);
    grid->setFrame({0, 0, 300, 300});
    grid->setupViews();
    grid->reloadDataAtIndex(-1);
    std::vector<vl::LabNodePtr> reported;
    grid->selectBlock = [&](const vl::LabNodePtr& node) { reported.push_back(node); };

    // The handler is called directly with the view; slot 2 of type 24 is cell 4, bottom right.
    grid->slotTapped(grid->itemViewArray[2].get());
    EXPECT_EQ(grid->editingIndex(), 2);
    for (std::size_t i = 0; i < grid->itemViewArray.size(); ++i) {
        EXPECT_EQ(grid->itemViewArray[i]->selected, i == 2);
        EXPECT_DOUBLE_EQ(grid->itemViewArray[i]->alpha(), i == 2 ? 1.0 : 0.3);
    }
    grid->slotTapped(grid->itemViewArray[2].get());   // again: editing ends
    EXPECT_EQ(grid->editingIndex(), -1);
    for (const auto& view : grid->itemViewArray) {
        EXPECT_FALSE(view->selected);
        EXPECT_DOUBLE_EQ(view->alpha(), 1.0);
    }
    // The second tap, which ends the editing, still reports the node it was made on, not null.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], grid->nodeArray[2]);
    EXPECT_EQ(reported[1], grid->nodeArray[2]);
}

TEST_F(NineGridTest, ThumbnailShowsDemoPhotosInSlotOrder) {
    auto thumb = makeGrid(23, true);
    ASSERT_EQ(thumb->nodeArray.size(), 4u);
    for (const auto& node : thumb->nodeArray) {
        // A thumbnail's nodes carry a plain image and no library asset, so this test opens no
        // photo library.
        ASSERT_TRUE(node->image()) << "demo photos are made at build time";
        EXPECT_FALSE(node->asset());
        EXPECT_DOUBLE_EQ(node->targetRatio, 1);
    }
    EXPECT_NE(thumb->nodeArray[0]->image(), thumb->nodeArray[1]->image());
    EXPECT_FALSE(thumb->itemViewArray[0]->allowTap());
    // The editable grid has empty slots.
    EXPECT_TRUE(makeGrid(23)->nodeArray[0]->emptyNode());
}

// Saves the export as the editor does and reads back the JFIF header's unit and densities and
// the EXIF resolution ({TIFF} XResolution, YResolution, ResolutionUnit; 0 when absent).
struct SavedResolution {
    // The fields stay -1 when the file has no JFIF header, so a missing header cannot be taken for
    // a stored value.
    int jfifUnit = -1, jfifX = -1, jfifY = -1;
    double exifX = 0, exifY = 0;
    std::int64_t exifUnit = 0;
    std::string model;
};

SavedResolution saveAndReadResolution(const vl::LabExportResult& result) {
    SavedResolution out;
    std::string dir = (std::filesystem::temp_directory_path() / "vl-ninegrid-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return out;
    const std::string path = dir + "/export.jpg";
    // An export without metadata to carry leaves imageInfo empty; saveImage then gets a null
    // pointer.
    EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path));
    std::ifstream in(path, std::ios::binary);
    // The whole file is read into memory first, since the folder goes before the parsing starts.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(dir);
    // In a JPEG with a JFIF header that segment comes right after the start marker: the identifier
    // is at byte 6, the unit at 13, the two densities at 14 and 16, high byte first, so 18 bytes
    // must be there.
    if (bytes.size() >= 18 && std::string(bytes.begin() + 6, bytes.begin() + 10) == "JFIF") {
        out.jfifUnit = bytes[13];
        out.jfifX = bytes[14] * 256 + bytes[15];
        out.jfifY = bytes[16] * 256 + bytes[17];
    }
    const base::Value props = gfx::readProperties(bytes);
    if (const base::Value* tiff = props.find("{TIFF}")) {
        if (const base::Value* v = tiff->find("XResolution")) out.exifX = v->doubleValue();
        if (const base::Value* v = tiff->find("YResolution")) out.exifY = v->doubleValue();
        if (const base::Value* v = tiff->find("ResolutionUnit")) out.exifUnit = v->integerValue();
        if (const base::Value* v = tiff->find("Model"); v && v->isString()) out.model = v->stringValue();
    }
    return out;
}

TEST_F(NineGridTest, ExportWithoutPhotoMetadataIsWrittenAt72PixelsPerInch) {
    auto grid = makeGrid(28);
    grid->allowLoadImage = false;
    grid->setFrame({0, 0, 300, 300});
    grid->setupViews();
    // All nine slots are empty, so there is no photo to take metadata from and the 72 must come
    // from the export and save alone.
    vl::LabExportResult result = grid->exportJob(600).render();
    ASSERT_TRUE(result.image);
    const SavedResolution r = saveAndReadResolution(result);
    EXPECT_EQ(r.jfifUnit, 1);   // per inch
    EXPECT_EQ(r.jfifX, 72);
    EXPECT_EQ(r.jfifY, 72);
}

class NineGridExportTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
    }
};

TEST_F(NineGridExportTest, PhotoMetadataTravelsAt72PixelsPerInch) {
    // Four photos of one day from a camera that writes 300 pixels per inch.
    base::Value props(base::Value::Dictionary{});
    props["DPIWidth"] = 300;
    props["DPIHeight"] = 300;
    // The four files share this date, which is the case in which the first photo's metadata goes
    // with the export.
    props["{Exif}"]["DateTimeOriginal"] = "2024:06:01 10:00:00";
    props["{TIFF}"]["Model"] = "Grid Camera";
    props["{TIFF}"]["XResolution"] = 300;
    props["{TIFF}"]["YResolution"] = 300;
    props["{TIFF}"]["ResolutionUnit"] = 2;
    auto bitmap = gfx::Bitmap::create(64, 64, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    bitmap->fill({90, 140, 200, 255});
    for (int i = 0; i < 4; ++i) {
        // The files are written before openLibrary, so that assetNamed can find them in the
        // library afterwards.
        const base::Status written = gfx::writeImageFile((root / ("p" + std::to_string(i) + ".jpg")).string(),
                                                         *gfx::Image::make(bitmap), gfx::ImageFileType::JPEG, 0.9, &props);
        ASSERT_TRUE(written) << written.error();
    }
    openLibrary();
    auto grid = makeGrid(23);
    grid->allowLoadImage = false;
    grid->setFrame({0, 0, 300, 300});
    // Type 23 has four slots, one for each file p0 to p3; each photo is set up with its slot's own
    // ratio.
    for (std::size_t i = 0; i < grid->nodeArray.size(); ++i)
        grid->nodeArray[i]->setupWithPhoto(assetNamed("p" + std::to_string(i) + ".jpg"), grid->nodeArray[i]->targetRatio);
    grid->setupViews();
    vl::LabExportResult result = grid->exportJob(600).render();
    ASSERT_TRUE(result.image);
    ASSERT_TRUE(result.imageInfo) << "photos of one day carry the first one's metadata";
    const SavedResolution r = saveAndReadResolution(result);
    // The model shows that the photo's other properties came through, while both places that hold
    // a resolution, the JFIF header and the EXIF block, now say 72 instead of 300.
    EXPECT_EQ(r.model, "Grid Camera");
    EXPECT_EQ(r.jfifUnit, 1);
    EXPECT_EQ(r.jfifX, 72);
    EXPECT_EQ(r.jfifY, 72);
    EXPECT_DOUBLE_EQ(r.exifX, 72);
    EXPECT_DOUBLE_EQ(r.exifY, 72);
    EXPECT_EQ(r.exifUnit, 2);   // inches
}

}  // namespace
