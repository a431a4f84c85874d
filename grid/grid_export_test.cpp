/*
 * Checks the collage export from the arithmetic of sizes and pages up to finished pixels and saved
 * files. Render tests lay out solid-colour photos through jobFor(), add what that helper leaves
 * unset, run renderGridExport(), and compare chosen pixels through near() at places worked out by
 * hand. The library tests first write JPEGs into the fixture's root, then open the library and
 * build nodes from its assets. One of them turns the export's shortcuts off and must turn them on
 * again; another inspects saved files with exiftool and identify, so both tools have to be
 * installed.
 */
#include "grid/grid_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/gfx/codec.h"
#include "platform/photos/library.h"
#include "platform/photos/request_test_support.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using vl::GridExportJob;

// Any two of these differ by 255 in at least one channel, far beyond the tolerance of near(), so a
// pixel from the wrong cell can't pass.
const gfx::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kYellow{255, 255, 0, 255};

// The default layout stores no alpha, so the photo is opaque.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c, gfx::AlphaInfo alpha = gfx::AlphaInfo::NoneSkipFirst) {
    auto b = gfx::Bitmap::create(w, h, alpha);
    b->fill(c);
    return gfx::Image::make(b);
}

vl::ImageNodePtr photoNode(gfx::ImagePtr image) {
    auto n = vl::ImageNode::make();
    n->setupWithPhoto(image, -1);
    return n;
}

// A job for the photos at the editor's phone layout, with `resolution`.
GridExportJob jobFor(vl::GridCanvasSettings s, std::vector<vl::ImageNodePtr> nodes, long resolution,
                     std::vector<gfx::Color> canvas = {gfx::Color::p3(0, 255, 0)}) {
    // Default metrics give a layout 390 points wide, on which the pixel positions in the tests
    // below rest.
    vl::GridScreenMetrics m;
    const auto L = vl::computeGridCanvasLayout(m, s, nodes);
    GridExportJob job;
    // These are the test's own nodes, not gridExportCopy() copies: the render runs before the test
    // touches them again.
    job.nodes = nodes;
    job.gridType = L.gridType;
    job.itemMaxWidth = L.itemMaxWidth;
    job.itemMaxHeight = L.itemMaxHeight;
    job.itemSpacing = s.itemSpacing;
    job.paddingLeft = s.paddingLeft;
    job.paddingRight = s.paddingRight;
    job.paddingTop = s.paddingTop;
    job.paddingBottom = s.paddingBottom;
    job.contentInsets = L.contentInsets;
    job.canvasWidth = double(L.collectionContentWidth);
    job.canvasHeight = double(L.collectionContentHeight);
    job.canvasColors = std::move(canvas);
    job.device = s.device;
    // Comes last because it reads the grid type and canvas size set above. The budget is the full
    // 500 MiB even with a device, so the 80 % rule plays no part in the renders. Canvas direction,
    // frame picture and watermark keep their defaults; a test that needs them sets them on the
    // returned job.
    job.scale = vl::gridExportScale(resolution, job.gridType, job.canvasWidth, job.canvasHeight, vl::kGridBudget);
    return job;
}

// Compares channel by channel, alpha included. The bytes are promoted to int before the
// subtraction, so 0 - 255 gives -255 and not a wrapped small value.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// Keeps a picture for viewing; no check reads it back. The assertion needs a void function and
// leaves only this helper, so after a failed open the calling test still goes on to its pixel
// checks.
void save(const gfx::ImagePtr& image, const char* name) {
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
    fs::create_directories(dir);
    const auto bytes = gfx::encodePNG(*image);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(GridExportScale, BudgetSideLimitAndScale) {
    struct Budget { bool phone; double scale; bool device; std::uint64_t bytes; };
    // A screen scale of exactly 2 still counts as small on a phone, but not on other devices. With
    // a device frame, 80 % of 314572800 is 251658240 and 80 % of 524288000 is 419430400; the
    // single-precision product rounds to exactly these.
    const Budget budgets[] = {{true, 2, false, 314572800},  {true, 3, false, 524288000}, {false, 2, false, 524288000},
                              {true, 2, true, 251658240},   {true, 3, true, 419430400}};
    for (const Budget& b : budgets) EXPECT_EQ(vl::gridExportBudget(b.phone, b.scale, b.device), b.bytes);

    struct Case {
        const char* name;
        long resolution;
        long gridType;
        double W, H;
        int outW, outH;
    };
    // The third case meets both limits. At 3024 wide the height would be about 155077, or 1.9 GB.
    // The budget allows 131072000 pixels, which gives a width near 1599 and a height near 81986,
    // still above 65500. Capping the height leaves 65500 * 390 / 20000 = 1277.25, cut to 1277.
    const Case cases[] = {
        {"resolution is the width", 1080, 1, 390, 1560, 1080, 4320},
        {"the horizontal strip's resolution is its height", 1080, 0, 2000, 500, 4320, 1080},
        {"the side limit binds after the budget", 3024, 1, 390, 20000, 1277, 65500},
        {"zero canvas", 3024, 1, 0, 100, 0, 0},
        {"zero resolution", 0, 1, 390, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = vl::gridExportScale(c.resolution, c.gridType, c.W, c.H, vl::kGridBudget);
        EXPECT_EQ(s.outWidth, c.outW);
        EXPECT_EQ(s.outHeight, c.outH);
        EXPECT_EQ(s.ok(), c.outW > 0);
    }
    // The budget alone: the 4-byte canvas just fits.
    const auto s = vl::gridExportScale(3024, 1, 390, 6000, vl::kGridBudget);
    const double bytes = 4.0 * s.outWidth * s.outHeight;
    EXPECT_LE(bytes, double(vl::kGridBudget));
    // The lower bound catches a scale that shrinks too far: cutting both sides to whole pixels
    // costs well under 0.1 % at this size.
    EXPECT_GT(bytes, 0.995 * double(vl::kGridBudget));
    EXPECT_LT(s.outWidth, 3024);
}

TEST(GridExportScale, TypedResolutions) {
    struct Case { const char* text; std::optional<long> value; };
    // The long number does not fit in 64 bits, so it has to end at the clamp and not in an
    // overflow. A text of zeros only counts as 0, whatever its length.
    const Case cases[] = {{"", std::nullopt},   {"0", std::nullopt},        {"000", std::nullopt}, {"1080", 1080},
                          {"99999999999999999999999", 32768}, {"32769", 32768}, {"abc", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(vl::parseGridResolution(c.text), c.value) << c.text;
}

TEST(GridExportPages, StripsInNinesAndOneColumnPerPage) {
    using Pages = std::vector<std::vector<long>>;
    EXPECT_EQ(vl::gridPagePartition(12, 1), (Pages{{0, 1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11}}));
    // Exactly nine photos fill one page, with no empty page after it.
    EXPECT_EQ(vl::gridPagePartition(9, 0), (Pages{{0, 1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_EQ(vl::gridPagePartition(5, 3), (Pages{{0, 3}, {1, 4}, {2}}));
    // Columns without photos stay in the list, so a page's index remains its column number.
    EXPECT_EQ(vl::gridPagePartition(2, 4), (Pages{{0}, {1}, {}, {}}));
    EXPECT_TRUE(vl::gridPagePartition(0, 1).empty());
}

TEST(GridExportRender, SpacingPaddingsAndCellsLandAtTheirPixels) {
    // Two photos of ratio 2 in a vertical strip, spacing 10 and paddings 5, on a green canvas.
    vl::GridCanvasSettings s;
    s.itemSpacing = 10;
    s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 5;
    // A resolution of 780 over 390 points gives the scale of 2. Each photo is 390 - 5 - 5 = 380
    // points wide and, at ratio 2, 190 high.
    auto job = jobFor(s, {photoNode(solid(400, 200, kRed)), photoNode(solid(400, 200, kBlue))}, 780);
    // Canvas 390 x (5 + 190 + 10 + 190 + 5) points at a scale of 2.
    ASSERT_EQ(job.canvasWidth, 390);
    ASSERT_EQ(job.canvasHeight, 400);
    const auto out = vl::renderGridExport(job);
    ASSERT_TRUE(out.ok()) << out.error;
    save(out.image, "export-strip.png");
    EXPECT_EQ(out.image->pixelSize(), (gfx::Size{780, 800}));
    EXPECT_FALSE(out.image->hasAlpha());
    struct Point { int x, y; gfx::RGBA8 colour; };
    // In pixels the photos span x 10 to 770; the first covers y 10 to 390, the gap 390 to 410, the
    // second 410 to 790. The points lie on both sides of these edges, so a shift of a few pixels
    // shows up.
    const Point points[] = {{4, 4, kGreen},     {12, 12, kRed},     {390, 200, kRed},   {390, 400, kGreen},
                            {390, 420, kBlue},  {765, 785, kBlue},  {777, 797, kGreen}, {2, 400, kGreen}};
    for (const Point& p : points)
        EXPECT_TRUE(near(out.image->pixelAt(p.x, p.y), p.colour)) << p.x << "," << p.y;
}

TEST(GridExportRender, WaterfallColumnsGradientAndWatermarks) {
    vl::GridCanvasSettings s;
    s.gridType = 3;
    s.itemSpacing = 6;
    std::vector<vl::ImageNodePtr> nodes;
    // Photo k goes to column k mod 3, so red and blue fill the first column, blue and red the
    // second, and the last red one the third.
    for (gfx::RGBA8 c : {kRed, kBlue, kRed, kBlue, kRed}) nodes.push_back(photoNode(solid(300, 300, c)));
    // The last photo carries a full-canvas watermark: a yellow square over the whole cell.
    nodes[4]->watermark = vl::WatermarkNode::make();
    nodes[4]->watermark->type = 9;
    nodes[4]->watermark->image = solid(50, 50, kYellow);
    auto job = jobFor(s, nodes, 390, {gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 0, 255)});
    job.canvasDirection = 1;   // top to bottom
    job.watermarkImage = solid(100, 50, kGreen);
    job.watermarkRatio = 0.2;
    job.watermarkPosition = {0.5, 0.9};
    const auto out = vl::renderGridExport(job);
    ASSERT_TRUE(out.ok()) << out.error;
    save(out.image, "export-waterfall.png");
    // 126 pixels per column, which makes the output 390 x 258.
    const double w = (390.0 - 12) / 3;   // column width, scale 1
    ASSERT_EQ(out.image->pixelSize(), (gfx::Size{390, std::floor(2 * w + 6)}));
    // Columns {0, 3}, {1, 4}, {2}: the third column's second row is canvas (the gradient's bottom).
    EXPECT_TRUE(near(out.image->pixelAt(10, 10), kRed));
    EXPECT_TRUE(near(out.image->pixelAt(int(w + 6 + 10), 10), kBlue));
    // Photo 4, in the second column's second row: red itself, so yellow proves that its own
    // watermark was drawn over it. The point (142, 142) is clear of the canvas watermark, which
    // spans x 156 to 234.
    EXPECT_TRUE(near(out.image->pixelAt(int(w + 6 + 10), int(w + 6 + 10)), kYellow));
    // Row 63 of 258, about a quarter of the way from red to blue. The bounds here and below are
    // loose, because they test the gradient's direction and not its exact colours.
    const gfx::RGBA8 gap = out.image->pixelAt(int(w + 3), int(w / 2));   // between the columns
    EXPECT_GT(gap.r, 100);   // the gradient, still reddish at mid-height of the first row
    const gfx::RGBA8 low = out.image->pixelAt(int(2 * w + 12 + w / 2), int(2 * w));
    EXPECT_GT(low.b, 180);   // near the bottom: blue
    // The canvas watermark, 78 px wide around (195, 0.9 H).
    EXPECT_TRUE(near(out.image->pixelAt(195, int(0.9 * out.image->pixelSize().height)), kGreen));
}

TEST(GridExportRender, TransparentCanvasKeepsItsAlphaAndSavesAsPNG) {
    vl::GridCanvasSettings s;
    s.itemSpacing = 10;
    s.paddingLeft = 20;
    // A single canvas colour with alpha 0 is what gridCanvasIsClear() looks for; the clear canvas
    // must then survive into the output's alpha.
    auto job = jobFor(s, {photoNode(solid(200, 200, kRed)), photoNode(solid(200, 200, kBlue))}, 390,
                      {gfx::Color::displayP3(1, 1, 1, 0)});
    const auto out = vl::renderGridExport(job);
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out.image->hasAlpha());
    // Column 5 is inside the 20-point left padding at a scale of 1, so it shows bare canvas.
    EXPECT_EQ(out.image->pixelAt(5, 5).a, 0);
    EXPECT_TRUE(near(out.image->pixelAt(100, 100), kRed));
    EXPECT_EQ(gfx::preferredTypeFor(*out.image), gfx::ImageFileType::PNG);
}

TEST(GridExportRender, DeviceFrameAroundTheCollage) {
    // A frame picture 100 x 200 with a 10-pixel grey bezel and a clear screen.
    auto frame = gfx::Bitmap::create(100, 200, gfx::AlphaInfo::PremultipliedFirst);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x)
            if (x < 10 || x >= 90 || y < 10 || y >= 190) frame->setPixel(x, y, {90, 90, 90, 255});
    // The model repeats the bitmap's measures: a 100 x 200 frame whose screen starts 10 in from
    // each side. The two must agree, or the photos would land beside the clear screen.
    auto device = std::make_shared<vl::DeviceModel>();
    device->mId = 12;
    device->setWidth(100);
    device->setHeight(200);
    device->setPaddingLeft(10);
    device->setPaddingRight(10);
    device->setPaddingTop(10);
    device->setPaddingBottom(10);
    vl::GridCanvasSettings s;
    s.device = device;
    s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 5;
    // Paddings of 5 leave 380 pixels for a frame 100 wide, a factor of 3.8: the bezel becomes 38
    // pixels thick and the screen 304 wide.
    auto job = jobFor(s, {photoNode(solid(300, 100, kRed)), photoNode(solid(300, 100, kBlue))}, 390);
    job.deviceFrameImage = gfx::Image::make(frame);
    const auto out = vl::renderGridExport(job);
    ASSERT_TRUE(out.ok()) << out.error;
    save(out.image, "export-device.png");
    // The content is shorter than the screen: the frame keeps 380 x 760 and the canvas its height.
    EXPECT_EQ(out.image->pixelSize(), (gfx::Size{390, 770}));
    EXPECT_TRUE(near(out.image->pixelAt(2, 2), kGreen));            // padding: the canvas colour
    EXPECT_TRUE(near(out.image->pixelAt(20, 300), {90, 90, 90, 255}));   // the bezel
    // The screen starts at y 5 + 38 = 43. A photo of ratio 3 is about 101 high there, so the first
    // ends near y 144, and the point at 150 below falls in the second.
    EXPECT_TRUE(near(out.image->pixelAt(195, 60), kRed));           // the first photo at the screen's top
    EXPECT_TRUE(near(out.image->pixelAt(195, 150), kBlue));
}

TEST(GridExportRender, NoPhotoOrNoSizeFailsWithoutDividing) {
    GridExportJob empty;
    // A default job has neither nodes nor a scale, and must come back as a failed outcome.
    EXPECT_FALSE(vl::renderGridExport(empty).ok());
    vl::GridCanvasSettings s;
    // Here there is a photo, but resolution 0 gives a failed scale with a 0 x 0 output.
    auto job = jobFor(s, {photoNode(solid(10, 10, kRed))}, 0);
    EXPECT_FALSE(vl::renderGridExport(job).ok());
}

class GridSameDay : public photos::testing::LibraryFixture {
protected:
    // Writes one library photo with a chosen capture date and camera make. Call it before
    // openLibrary(), as the test does. Date, make and path stand in single quotes on a shell
    // command line, so none of them may contain such a quote.
    void writeShot(const std::string& name, gfx::RGBA8 colour, const char* date, const char* make) {
        photos::testing::writeBytes(root / name, gfx::encodeJPEG(*solid(120, 80, colour)));
        const std::string command = std::string("exiftool -q -overwrite_original -DateTimeOriginal='") + date + "' -Make='" +
                                    make + "' '" + (root / name).string() + "'";
        // A missing exiftool gives a non-zero status too, so the failure appears here and not
        // later as a wrong make.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};

class GridLibraryExport : public photos::testing::LibraryFixture {};

// A photo-like JPEG: gradients, edges and noise, so that any resampling difference shows.
std::vector<std::uint8_t> texturedJPEG(int w, int h, unsigned seed) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    unsigned v = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential generator on unsigned, whose overflow wraps by definition: the
            // same seed gives the same picture on each run.
            v = v * 1103515245u + 12345u;
            // Taken from the upper bits, because the low bits of such a generator repeat after
            // very short cycles. The result is 0 to 31.
            const int noise = int((v >> 16) % 32);
            // The sum can reach 254 + 31 = 285, so it is capped before the cast, which would
            // otherwise wrap to a dark pixel. Green is a pattern of 9 x 7 blocks for hard edges.
            b->setPixel(x, y, {std::uint8_t(std::min(255, x * 255 / w + noise)), std::uint8_t(((x / 9 + y / 7) % 2) ? 220 : 30),
                               std::uint8_t(std::min(255, y * 255 / h + noise / 2)), 255});
        }
    return gfx::encodeJPEG(*gfx::Image::make(b), 0.9);
}

TEST_F(GridLibraryExport, OwnDecodesAndCopiedCellsGiveThePixelsOfDrawnCells) {
    // Library photos of several shapes, one cut to a square and one rounded, in a waterfall and in
    // strips, on whole pixels and (with a fractional spacing) off them, over plain and gradient
    // canvases: the export's own reduced decodes, its row copies and its canvas filled in bands give
    // exactly what drawing every cell from the picture request over one fill does.
    const struct { const char* name; int w, h; } files[] = {
        {"a.jpg", 640, 480}, {"b.jpg", 500, 700}, {"c.jpg", 900, 300}, {"d.jpg", 480, 640}, {"e.jpg", 613, 459}};
    unsigned seed = 1;
    for (const auto& f : files) photos::testing::writeBytes(root / f.name, texturedJPEG(f.w, f.h, seed++));
    openLibrary();
    struct Case { const char* name; long gridType; double spacing; long resolution; bool gradient; };
    // A spacing of 1.5 at a scale of 1000 / 390 puts cells between whole pixels, where rows can't
    // simply be copied; the cases without spacing give the copying path its chance.
    const Case cases[] = {{"waterfall of 2", 2, 0, 1080, false}, {"waterfall of 3, spacing 1.5", 3, 1.5, 1000, true},
                          {"vertical strip", 1, 2, 600, true}, {"horizontal strip", 0, 0, 500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vl::ImageNodePtr> nodes;
        for (const auto& f : files) {
            auto n = vl::ImageNode::make();
            n->setupWithPhoto(assetNamed(f.name), -1);
            nodes.push_back(n);
        }
        nodes[1]->reloadWithTargetRatio(1);
        // Rounded corners let the canvas show through, so this cell is not opaque and has to be
        // drawn.
        nodes[3]->cornerRadiusRatio = 0.1;
        vl::GridCanvasSettings s;
        s.gridType = c.gridType;
        s.itemSpacing = c.spacing;
        auto job = c.gradient ? jobFor(s, nodes, c.resolution, {gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 0, 255)})
                              : jobFor(s, nodes, c.resolution);
        job.canvasDirection = 2;   // diagonal
        const auto fast = vl::renderGridExport(job);
        vl::testing::setGridExportShortcuts(false);
        const auto drawn = vl::renderGridExport(job);
        // Set back before the assertions: a failed ASSERT leaves the test at once, and later tests
        // would then run with the shortcuts off.
        vl::testing::setGridExportShortcuts(true);
        ASSERT_TRUE(fast.ok()) << fast.error;
        ASSERT_TRUE(drawn.ok()) << drawn.error;
        // Two renders that both lack the same photo would still be equal, so the comparison means
        // something only with nothing missing.
        EXPECT_EQ(fast.missingPhotoCount, 0);
        const gfx::Bitmap &p = *fast.image->bitmap(), &q = *drawn.image->bitmap();
        // The loops below take their bounds from the first bitmap and index the second with them,
        // so the sizes must match first.
        ASSERT_EQ(p.width(), q.width());
        ASSERT_EQ(p.height(), q.height());
        long differing = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) differing += p.row(y)[x] != q.row(y)[x];
        // No tolerance: one differing pixel fails the case.
        EXPECT_EQ(differing, 0);
        if (c.gridType == 2) save(fast.image, "export-library-waterfall.png");
    }
}

TEST_F(GridSameDay, TheSavedFileCarriesTheLastCloseShotsProperties) {
    writeShot("a.jpg", kRed, "2024:05:01 08:00:00", "First");
    writeShot("b.jpg", kBlue, "2024:05:01 19:00:00", "Second");   // 11 hours later
    writeShot("c.jpg", kGreen, "2024:05:01 21:00:00", "Third");   // 13 hours after the first
    openLibrary();
    struct Case { const char* name; std::vector<std::string> files; std::string make; long resolution = 600; };
    // 11 hours are 39600 seconds, below the limit of 43200, so both shots are collected and the
    // later one's make wins; 13 hours are 46800, above it. An empty make means that the saved file
    // must carry none.
    const Case cases[] = {{"11 hours apart", {"a.jpg", "b.jpg"}, "Second"},
                          {"13 hours apart", {"a.jpg", "c.jpg"}, ""},
                          {"a picture that is no library photo", {"a.jpg", ""}, ""},
                          // Large enough to go into the file strip by strip as it is encoded.
                          {"a 26 MP export", {"a.jpg", "b.jpg"}, "Second", 4400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vl::ImageNodePtr> nodes;
        for (const std::string& f : c.files) {
            auto n = vl::ImageNode::make();
            // An empty name in the case list stands for a picture that comes from no library
            // asset.
            if (f.empty())
                n->setupWithPhoto(solid(120, 80, kYellow), -1);
            else
                n->setupWithPhoto(assetNamed(f), -1);
            nodes.push_back(n);
        }
        vl::GridCanvasSettings s;
        auto job = jobFor(s, nodes, c.resolution);
        // Keeps the large case large if the layout changes: 4400 x 5866 is about 25.8 million
        // pixels, just above 24 * 2^20 = 25165824.
        if (c.resolution > 600) ASSERT_GE(std::int64_t(job.scale.outWidth) * job.scale.outHeight, std::int64_t(24) << 20);
        const auto out = vl::renderGridExport(job);
        ASSERT_TRUE(out.ok()) << out.error;
        const fs::path file = tmp / "out.jpg";
        // Without collected properties a null pointer is passed, and the picture is saved without
        // any.
        ASSERT_TRUE(vl::PublicFunction::saveImage(out.image, out.imageInfo ? &*out.imageInfo : nullptr, file.string()));
        const std::string make = photos::testing::runCommand("exiftool -s -s -s -Make '" + file.string() + "'");
        // With -s three times exiftool prints bare values, one per line, and nothing for an absent
        // tag; hence the newline only when a make is expected.
        EXPECT_EQ(make, c.make.empty() ? "" : c.make + "\n");
        // The file holds the size the export reported.
        const std::string size = photos::testing::runCommand("exiftool -s -s -s -ImageWidth -ImageHeight '" + file.string() + "'");
        EXPECT_EQ(size, std::to_string(job.scale.outWidth) + "\n" + std::to_string(job.scale.outHeight) + "\n");
        // Whole to another decoder, and the pixels of the picture encoded in memory.
        EXPECT_EQ(photos::testing::runCommand("identify -regard-warnings -format '%wx%h' '" + file.string() + "' 2>&1"),
                  std::to_string(job.scale.outWidth) + "x" + std::to_string(job.scale.outHeight));
        const auto read = gfx::decodeFile(file.string());
        ASSERT_TRUE(read) << read.error();
        // The reference is encoded at the default quality, so the comparison holds only while
        // saveImage() uses that quality too.
        const auto memory = gfx::decodeImage(gfx::encodeJPEG(*out.image, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(memory) << memory.error();
        const gfx::Bitmap &p = *read->image->bitmap(), &q = *memory->image->bitmap();
        // memcmp reads this many bytes from both bitmaps, so equal sizes are a precondition and
        // not just another check.
        ASSERT_EQ(p.byteCount(), q.byteCount());
        EXPECT_EQ(std::memcmp(p.data(), q.data(), p.byteCount()), 0);
    }
}

}  // namespace

// Both strips share one list and the waterfall grids another, which is checked at 2 and 9 columns.
TEST(GridResolution, ListsAndRowTitlesFollowTheLayout) {
    EXPECT_EQ(vl::gridResolutionList(0), (std::vector<long>{640, 720, 1080, 1920, 3024, 4032}));
    EXPECT_EQ(vl::gridResolutionList(1), vl::gridResolutionList(0));
    EXPECT_EQ(vl::gridResolutionList(2), (std::vector<long>{1080, 1920, 3024, 4032, 5120, 5760, 7680}));
    EXPECT_EQ(vl::gridResolutionList(9), vl::gridResolutionList(2));
    struct Case {
        long r;
        vl::GridType type;
        double w, h;
        const char* title;
    };
    // The side that is not the resolution follows the canvas ratio: 1080 * 1560 / 390 = 4320. The
    // last row has no ratio to follow and must not divide by zero.
    const Case cases[] = {
        {1080, 1, 390, 1560, "1080x4320"},   // a vertical strip: the resolution is the width
        {3024, 3, 390, 390, "3024x3024"},
        {1080, 0, 1560, 390, "4320x1080"},   // the horizontal strip: the resolution is the height
        {1080, 1, 0, 0, "1080x1080"},        // no canvas: square
    };
    for (const Case& c : cases) EXPECT_EQ(vl::gridResolutionTitle(c.r, c.type, c.w, c.h), c.title) << c.title;
}
