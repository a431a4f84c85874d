#include "grid/grid_overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/shell/picture_table.h"
#include "canvas/sticker_node_view.h"
#include "grid/custom_cell.h"
#include "grid/grid_export.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"

namespace {

namespace fs = std::filesystem;

const gfx::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    b->fill(c);
    return gfx::Image::make(b);
}

bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

bool isInk(gfx::RGBA8 p) { return p.r > 200 && p.g > 200 && p.b > 200; }   // white glyphs

// The box around the white pixels inside `area` of the picture; empty when there are none.
gfx::Rect inkBox(const gfx::Image& image, gfx::Rect area) {
    double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
    for (int y = int(area.y()); y < int(area.maxY()); ++y)
        for (int x = int(area.x()); x < int(area.maxX()); ++x)
            if (isInk(image.pixelAt(x, y))) {
                x0 = std::min(x0, double(x));
                y0 = std::min(y0, double(y));
                x1 = std::max(x1, double(x));
                y1 = std::max(y1, double(y));
            }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void save(const gfx::ImagePtr& image, const std::string& name) {
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
    fs::create_directories(dir);
    const auto bytes = gfx::encodePNG(*image);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

vl::TextNodePtr text(const char* wording, gfx::Point centre, std::int64_t angle = 0) {
    auto node = vl::TextNode::make();
    node->wording = wording;
    node->ratioCenter = centre;
    node->transformAngle = angle;
    node->setupBounds();
    return node;
}

vl::StickerNodePtr sticker(gfx::ImagePtr picture, gfx::Point centre, double widthRatio, double angle = 0) {
    auto node = vl::StickerNode::make();
    node->setImage(std::move(picture));
    node->centerPoint = centre;
    node->widthRatio = widthRatio;
    node->transformAngle = angle;
    return node;
}

class GridOverlayDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        vl::installPictureTable();
        harness = std::make_unique<host::testing::Harness>("phone-390");
    }
    // One blue photo filling a 390 x 390 point collage, exported 780 pixels wide (scale 2).
    vl::GridExportJob job(vl::ImageNodePtr node) {
        vl::GridExportJob j;
        j.nodes = {vl::gridExportCopy(*node)};
        j.gridType = 1;
        j.itemMaxWidth = 390;
        j.canvasWidth = j.canvasHeight = 390;
        j.screenScale = 3;
        j.scale = vl::gridExportScale(780, 1, 390, 390, vl::kGridBudget);
        return j;
    }
    std::unique_ptr<host::testing::Harness> harness;
};

TEST_F(GridOverlayDrawing, CanvasTextsAndStickersLandWhereTheirFractionsPutThemTurnedAndScaled) {
    auto photo = vl::ImageNode::make();
    photo->setupWithPhoto(solid(400, 400, kBlue), -1);
    struct Case { const char* name; double stickerAngle; std::int64_t textAngle; };
    const Case cases[] = {{"upright", 0, 0}, {"turned a quarter", 90, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto j = job(photo);
        // A 2:1 sticker 0.2 of the width (78 x 39 points, 156 x 78 pixels) around (195, 585) pixels.
        j.canvasStickers = vl::gridExportStickers({sticker(solid(100, 50, kRed), {0.25, 0.75}, 0.2, c.stickerAngle)});
        j.canvasTexts = vl::gridExportTexts({text("HHHH", {0.5, 0.25}, c.textAngle), text("", {0.5, 0.5})});
        ASSERT_EQ(j.canvasTexts.size(), 1u);   // an empty wording draws nothing
        const auto out = vl::renderGridExport(j);
        ASSERT_TRUE(out.ok()) << out.error;
        save(out.image, std::string("overlay-export-") + (c.stickerAngle ? "turned" : "upright") + ".png");
        const gfx::Image& img = *out.image;
        EXPECT_TRUE(near(img.pixelAt(195, 585), kRed));
        // Along the sticker's long side, and just beyond its short side.
        const bool turned = c.stickerAngle != 0;
        EXPECT_TRUE(near(img.pixelAt(turned ? 195 : 265, turned ? 655 : 585), kRed));
        EXPECT_TRUE(near(img.pixelAt(turned ? 265 : 195, turned ? 585 : 655), kBlue));
        // The text's ink: centred on (390, 195), as large as 40 points at scale 2, long along its angle.
        const gfx::Rect ink = inkBox(img, {0, 0, 780, 390});
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x, 390, 8);
        EXPECT_NEAR(ink.center().y, 195, 8);
        const double across = turned ? ink.width() : ink.height();
        const double along = turned ? ink.height() : ink.width();
        EXPECT_NEAR(across, 2 * 40 * 0.72, 12);   // the capitals' height
        EXPECT_GT(along, 2 * across);
        EXPECT_TRUE(inkBox(img, {0, 400, 780, 380}).isEmpty());
    }
}

TEST_F(GridOverlayDrawing, APhotosOwnTextsAndStickersScaleWithItsCellAlsoWithoutAPicture) {
    struct Case { const char* name; bool withPicture; };
    for (const Case c : {Case{"photo", true}, Case{"empty slot", false}}) {
        SCOPED_TRACE(c.name);
        auto node = vl::ImageNode::make();
        if (c.withPicture)
            node->setupWithPhoto(solid(400, 400, kBlue), -1);
        else
            node->bgColorArray = {gfx::Color::sRGB(0, 0, 1, 1)};
        node->textNodeArray = {text("HHHH", {0.5, 0.25})};
        node->stickerNodeArray = {sticker(solid(50, 50, kRed), {0.75, 0.75}, 0.2)};
        auto j = job(node);
        // The editor's node is left as it was: the export reads copies.
        EXPECT_NE(j.nodes[0]->textNodeArray[0], node->textNodeArray[0]);
        const auto out = vl::renderGridExport(j);
        ASSERT_TRUE(out.ok()) << out.error;
        const gfx::Image& img = *out.image;
        // The sticker is 0.2 of the cell: 156 pixels around (585, 585).
        EXPECT_TRUE(near(img.pixelAt(585, 585), kRed));
        EXPECT_TRUE(near(img.pixelAt(585 + 70, 585), kRed));
        EXPECT_TRUE(near(img.pixelAt(585 + 85, 585), kBlue));
        // The text keeps its size against the cell on screen (40 of 390 points): 26 points of a
        // 260-point cell at scale 3, whole points.
        const gfx::Rect ink = inkBox(img, {0, 0, 780, 390});
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x, 390, 8);
        EXPECT_NEAR(ink.center().y, 195, 8);
        EXPECT_NEAR(ink.height(), 3 * 26 * 0.72, 12);
    }
}

TEST_F(GridOverlayDrawing, TheCellShowsCopiesOfItsTextsAboveItsStickersAndDropsThemWhenReused) {
    auto node = vl::ImageNode::make();
    node->setupWithPhoto(solid(200, 300, kBlue), -1);
    node->textNodeArray = {text("HHH", {0.5, 0.2})};
    node->stickerNodeArray = {sticker(solid(150, 100, kRed), {0.5, 0.5}, 0.3)};
    auto cell = ui::make<vl::CustomCell>(gfx::Rect{0, 0, 200, 300});
    cell->configWithImageNode(node, true);
    cell->layoutIfNeeded();
    ASSERT_EQ(cell->stickerItemArray.size(), 1u);
    ASSERT_EQ(cell->textItemArray.size(), 1u);
    // widthRatio 0.3 and srcRatio 1.5 on a 200 x 300 cell: 60 x 40 points in the middle.
    EXPECT_EQ(cell->stickerItemArray[0]->frame(), (gfx::Rect{70, 130, 60, 40}));
    EXPECT_NE(cell->textItemArray[0]->node(), node->textNodeArray[0]);
    EXPECT_FALSE(cell->textItemArray[0]->isUserInteractionEnabled());
    const auto& subviews = cell->contentView()->subviews();
    const auto at = [&](const ui::View* v) { return std::find_if(subviews.begin(), subviews.end(), [v](auto& s) { return s.get() == v; }); };
    EXPECT_LT(at(cell->stickerItemArray[0].get()), at(cell->textItemArray[0].get()));

    const gfx::ImagePtr picture = cell->layer()->snapshot(2);
    ASSERT_TRUE(picture);
    save(picture, "overlay-cell.png");
    EXPECT_TRUE(near(picture->pixelAt(200, 300), kRed));
    EXPECT_TRUE(near(picture->pixelAt(200 + 70, 300), kBlue));
    const gfx::Rect ink = inkBox(*picture, {0, 0, 400, 240});
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x, 200, 6);
    EXPECT_NEAR(ink.center().y, 120, 6);

    // A sticker without area is left out; a node without overlays clears the reused cell.
    auto flat = vl::ImageNode::make();
    flat->stickerNodeArray = {sticker(nullptr, {0.5, 0.5}, 0)};
    cell->configWithImageNode(flat, true);
    EXPECT_TRUE(cell->stickerItemArray.empty());
    EXPECT_TRUE(cell->textItemArray.empty());
    for (const auto& v : cell->contentView()->subviews()) {
        EXPECT_FALSE(dynamic_cast<vl::TextNodeView*>(v.get()));
        EXPECT_FALSE(dynamic_cast<vl::StickerNodeView*>(v.get()));
    }
}

}  // namespace
