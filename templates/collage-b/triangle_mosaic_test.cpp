// The triangle (41) and the mosaic (53): registry and thumbnails, the triangle's rows and its item
// ratio, the mosaic at a few widths, the editor's sizing and catalogue rows, slot selection, and
// the exports: exactly the reported size, the triangle's empty slots showing the canvas, the
// mosaic's rounded photos, tint and alpha, missing photos and the metadata rule read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_template.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/fuse_collage_view.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// Divided as float and then widened, so it is slightly more than 4/3. The exact comparison with
// canvasRatio below depends on that rounding.
const double k43 = double(4.0f / 3.0f);

// Returns what the command prints to standard output. If the pipe can't be opened the result is an
// empty string, which then fails the caller's comparison; the exit status is not looked at.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        // A line longer than the buffer arrives in several pieces, which the loop joins again.
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The bitmap's alpha byte is skipped, so the picture counts as opaque and can't be the source of
// any transparency in an export.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Gives each slot its own colour, so a photo drawn in the wrong place shows up. The remainder by 3
// picks the colour family and v varies within it: slot 0 has v = 40, slot 5 has 40 + 185 % 180 =
// 45. For the 13 slots used here, v differs by at least 27 within a family, well beyond the pixel
// tolerance of 8.
gfx::RGBA8 slotColour(std::size_t i) {
    const std::uint8_t v = std::uint8_t(40 + (i * 37) % 180);
    switch (i % 3) {
    case 0: return {220, v, 40, 255};
    case 1: return {40, 200, v, 255};
    default: return {v, 50, 210, 255};
    }
}

// The tests work out their frames by a different order of arithmetic from the layout, so the sides
// are compared within a tolerance rather than bit for bit.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
const gfx::RGBA8 kTintOverWhite{239, 242, 245, 255};   // the canvas tint at 0.8 over white

class TriangleMosaic : public photos::testing::LibraryFixture {
protected:
    // The base fixture is set up first, then this thread is marked as the main one before any view
    // is made. Registration comes last and fills the shared registries that the tests look types
    // up in.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
    // Builds an editable canvas of the given size with solid photos in its first slots. A negative
    // count fills every slot, 0 fills none, and a count above the number of nodes stops at the
    // last node.
    static std::shared_ptr<vl::LabSlotTemplate> filled(vl::LabType type, gfx::Size size, long count) {
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeEditable(type));
        // ASSERT_TRUE can't be used in a function that returns a value, so the failure is recorded
        // here and the null pointer is handed back on the next line.
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        const std::size_t n = count < 0 ? lab->nodeArray.size() : std::size_t(count);
        for (std::size_t i = 0; i < n && i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        // Has to be set before setupViews, which passes the flag to each item view together with
        // its node. The photos are put in the nodes earlier for the same reason.
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        return lab;
    }
    // Writes a JPEG into the library folder with a chosen capture time and camera model. A failed
    // assertion leaves only this helper, not the test that called it.
    void writePhoto(const std::string& name, const std::string& dateTimeOriginal, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = dateTimeOriginal;
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        // Each file gets the same picture, slotColour(2), so the files differ in their metadata
        // and not in their pixels.
        const base::Status written = gfx::writeImageFile((root / name).string(), *solidPicture(400, 300, slotColour(2)),
                                                         gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }
};

TEST_F(TriangleMosaic, RegistryMakesThumbnailsAndEditableCanvases) {
    struct Case {
        vl::LabType type;
        std::size_t slots;
        const char* itemRatioString;
        bool allowItemRatio, thumbDemoPhotos;
        std::int64_t corner;
    };
    // The 1:1 triangle lets the user change the item ratio and has square corners; the mosaic has
    // a fixed layout and a corner radius of 5.
    const Case cases[] = {{41, 6, "1:1", true, true, 0}, {53, 13, "Auto", false, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        // Stops the test here if either canvas is null, since both are dereferenced from the next
        // line on.
        ASSERT_TRUE(thumb && live);
        EXPECT_FALSE(thumb->isUserInteractionEnabled());   // a thumbnail takes no touches
        EXPECT_TRUE(live->isUserInteractionEnabled());
        ASSERT_EQ(live->nodeArray.size(), c.slots);
        EXPECT_EQ(live->settings().maxNodeCount, std::int64_t(c.slots));
        EXPECT_EQ(live->settings().itemRatioString, c.itemRatioString);
        EXPECT_EQ(live->settings().allowItemRatio, c.allowItemRatio);
        EXPECT_EQ(live->settings().itemCorner, c.corner);
        EXPECT_EQ(thumb->settings().itemCorner, c.corner);
        for (std::size_t i = 0; i < c.slots; ++i) {
            // Compares two booleans: each triangle thumbnail node must hold an image, and each
            // mosaic thumbnail node must hold none.
            EXPECT_EQ(thumb->nodeArray[i]->image() != nullptr, c.thumbDemoPhotos) << i;   // demo photos 1 to 6
            EXPECT_TRUE(live->nodeArray[i]->emptyNode()) << i;
        }
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(c.type));
    }
    // The mosaic's nodes are cropped to their reference rectangles and know their index.
    auto mosaic = vl::LabRegistry::shared().makeEditable(53);
    const auto& rects = vl::FuseCollageView::rectArray();
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_DOUBLE_EQ(mosaic->nodeArray[i]->targetRatio, rects[i].width() / rects[i].height()) << i;
        EXPECT_EQ(mosaic->nodeArray[i]->labIndex, std::int64_t(i));
    }
    EXPECT_EQ(mosaic->settings().canvasRatio, k43);
}

// Lays the triangle out at several widths and ratios and checks each frame against positions
// worked out from the width alone. The canvas is made exactly three rows and two gaps tall.
TEST_F(TriangleMosaic, TriangleRowsAndItsItemRatio) {
    struct Case { bool thumb; double width; double itemRatio; };
    const Case cases[] = {{false, 390, 1}, {false, 390, 0.75}, {true, 155, 1}, {false, 300, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.thumb) + " " + std::to_string(c.itemRatio));
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(c.thumb ? vl::LabRegistry::shared().makeThumb(41)
                                                                           : vl::LabRegistry::shared().makeEditable(41));
        // A ratio of 1 is not set, so those cases also check the default that initView leaves in
        // the settings.
        if (c.itemRatio != 1) lab->setItemRatio(c.itemRatio);
        // For 390 at 3:4, w is 130 and h is 173.33, which makes a canvas 520 high. For the 155
        // thumbnail, w is 51 and the height is 3 x 51 + 2 = 155.
        const double t = c.thumb ? 1 : 0, w = (c.width - 2 * t) / 3, h = w / c.itemRatio;
        lab->setFrame({0, 0, c.width, 3 * h + 2 * t});
        lab->setupViews();
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 6u);
        expectRect(f[0], {(c.width - w) / 2, 0, w, h});
        // The middle pair leaves its gap around the centre line: at 155 wide the left slot ends at
        // 77 and the right one starts at 78.
        expectRect(f[1], {(c.width - t) / 2 - w, h + t, w, h});
        expectRect(f[2], {(c.width + t) / 2, h + t, w, h});
        for (int j = 0; j < 3; ++j) expectRect(f[std::size_t(3 + j)], {j * (w + t), 2 * (h + t), w, h});
        // The bottom row spans the canvas exactly, with gaps of t.
        EXPECT_NEAR(f[5].maxX(), c.width, 1e-9);
        EXPECT_NEAR(f[4].x() - f[3].maxX(), t, 1e-9);
        // Every node is cropped to the item ratio: taller than wide at 3:4.
        for (const auto& node : lab->nodeArray) EXPECT_DOUBLE_EQ(node->targetRatio, c.itemRatio);
    }
}

TEST_F(TriangleMosaic, MosaicScalesTheReferenceCanvas) {
    for (double width : {400.0, 390.0, 1600.0}) {
        SCOPED_TRACE(width);
        // No photos are needed, because only the geometry is checked. The height is three quarters
        // of the width, matching the mosaic's own proportions.
        auto lab = filled(53, {width, width * 0.75}, 0);
        // The reference rectangles are drawn for a canvas 1600 wide, so a width of 400 gives k =
        // 0.25 and 1600 gives them unscaled.
        const double k = width / 1600;
        const auto& rects = vl::FuseCollageView::rectArray();
        ASSERT_EQ(lab->frameArray.size(), 13u);
        for (std::size_t i = 0; i < 13; ++i) {
            expectRect(lab->frameArray[i], {rects[i].x() * k, rects[i].y() * k, rects[i].width() * k, rects[i].height() * k});
            // The corner radius stays at 5 points whatever the width; unlike the rectangles, it is
            // not multiplied by k.
            EXPECT_EQ(lab->itemViewArray[i]->layer()->cornerRadius(), 5);
        }
        // 60 x k at the sides and 44 x k at the top and bottom.
        EXPECT_NEAR(lab->frameArray[12].maxX(), width - 60 * k, 1e-9);
        EXPECT_NEAR(lab->frameArray[12].maxY(), width * 0.75 - 44 * k, 1e-9);
    }
    auto four = filled(53, {400, 300}, 0);
    expectRect(four->frameArray[0], {15, 11, 158, 87.5});
    // The new radius must reach the item views that already exist, with no further setupViews call
    // from here.
    four->setItemCorner(9);
    for (const auto& view : four->itemViewArray) EXPECT_EQ(view->layer()->cornerRadius(), 9);
}

TEST_F(TriangleMosaic, EditorAndCatalogueSizeTheCanvas) {
    struct Case { vl::LabType type; double minWidth, maxHeight, itemRatio; gfx::Size expected; };
    // In the capped triangle, 300 points of height leave 100 for each row; at 3:4 a slot is then
    // 75 wide, and three of them make 225. A ratio of -1 marks the mosaic rows, where no item
    // ratio is set.
    const Case cases[] = {
        {41, 390, 800, 1, {390, 390}},
        {41, 390, 800, 0.75, {390, 520}},           // 3:4: 4/3 as tall as wide
        {41, 390, 300, 0.75, {225, 300}},           // capped at the height available
        {53, 390, 800, -1, {390, 390 / k43}},
        {53, 390, 200, -1, {200 * k43, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.itemRatio) + " " + std::to_string(c.maxHeight));
        auto setup = vl::LabSetupRegistry::shared().setupFor(c.type);
        ASSERT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = c.type;
        context.minWidth = context.viewWidth = c.minWidth;
        context.maxContainerHeight = c.maxHeight;
        auto view = setup->create(context);
        // Comes before the size call, because the size is worked out from the view's current item
        // ratio.
        if (c.itemRatio > 0) view->setItemRatio(c.itemRatio);
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.expected.width, 1e-6);
        EXPECT_NEAR(size.height, c.expected.height, 1e-6);
    }
    struct Row { vl::LabType type; gfx::Size catalogue; bool search; gfx::Size frame; };
    // The mosaic's tile height is three quarters of its width: 155 gives 116.25 and 171 gives
    // 128.25.
    const Row rows[] = {
        {41, {390, 844}, false, {155, 155}},
        {53, {390, 844}, false, {155, 116.25}},
        {53, {844, 390}, true, {171, 128.25}},   // landscape search: four columns
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        const vl::LabThumbBox box = vl::LabThumbBox::make(r.catalogue, false, r.search);
        auto thumb = vl::LabRegistry::shared().makeThumb(r.type);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(r.type, *thumb, box);
        EXPECT_NEAR(frame.width(), r.frame.width, 1e-6);
        EXPECT_NEAR(frame.height(), r.frame.height, 1e-6);
        // Besides the tile's own size, each slot has to stay inside the right and bottom edges
        // once the thumbnail is laid out.
        for (const gfx::Rect& f : std::dynamic_pointer_cast<vl::LabSlotTemplate>(thumb)->frameArray) {
            EXPECT_LE(f.maxX(), frame.width() + 1e-6);
            EXPECT_LE(f.maxY(), frame.height() + 1e-6);
        }
    }
}

// The first tap selects the slot and dims the others to 0.3; tapping the same slot again takes the
// editing index back to -1.
TEST_F(TriangleMosaic, SlotTapsSelectAndASecondTapEnds) {
    for (vl::LabType type : {41, 53}) {
        SCOPED_TRACE(type);
        auto lab = filled(type, {390, 390}, 0);
        std::vector<vl::LabNodePtr> reported;
        lab->selectBlock = [&](const vl::LabNodePtr& node) { reported.push_back(node); };
        lab->slotTapped(lab->itemViewArray[5].get());
        EXPECT_EQ(lab->editingIndex(), 5);
        for (std::size_t i = 0; i < lab->itemViewArray.size(); ++i)
            EXPECT_DOUBLE_EQ(lab->itemViewArray[i]->alpha(), i == 5 ? 1.0 : 0.3) << i;
        lab->slotTapped(lab->itemViewArray[5].get());
        EXPECT_EQ(lab->editingIndex(), -1);
        // The callback runs for both taps, the one that selects and the one that ends the
        // selection, and the first call carries the tapped slot's node.
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_EQ(reported[0], lab->nodeArray[5]);
    }
}

TEST_F(TriangleMosaic, ExportsReturnTheReportedSizeAndTheirPixels) {
    struct Case { vl::LabType type; gfx::Size canvas; long photos; double width; gfx::Size expected; };
    // Widths with a half check the truncation: 1500.5 on a 390 by 520 canvas gives 1500 by 2000,
    // not 2001. The last row repeats the division and multiplication in its expected value, so
    // both sides round alike and come to 2667.
    const Case cases[] = {
        {41, {390, 390}, 4, 1080, {1080, 1080}},
        {41, {390, 520}, -1, 1500.5, {1500, 2000}},    // 3:4 slots: the width takes the value
        {53, {400, 300}, -1, 3000, {4000, 3000}},      // the height takes it
        {53, {390, 390 / k43}, 7, 2000.5, {std::trunc(390 / (390 / k43) * 2000.5), 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.width));
        auto lab = filled(c.type, c.canvas, c.photos);
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        EXPECT_EQ(reported, c.expected);
        // The rendered picture must have exactly the size that prepareWithMinWidth reported, since
        // callers may rely on that number before anything is drawn.
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        EXPECT_FALSE(picture->hasAlpha());
        // An empty slot is not a missing photo: the first case fills four slots of six and still
        // has to report 0.
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/triangle_mosaic_" + std::to_string(c.type) + "_" +
                                 std::to_string(int(c.width)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        // Scales points to pixels by the side that takes the requested value: the width for the
        // triangle, the height for the wider mosaic. It uses the value before truncation.
        const double k = c.type == 41 ? c.width / c.canvas.width : c.width / c.canvas.height;
        for (std::size_t i = 0; i < lab->frameArray.size(); ++i) {
            SCOPED_TRACE(i);
            const gfx::Rect f = lab->frameArray[i];
            const bool hasPhoto = c.photos < 0 || long(i) < c.photos;
            // The triangle leaves an empty slot as the canvas; the mosaic fills it with the tint.
            const gfx::RGBA8 empty = c.type == 41 ? kWhite : kTintOverWhite;
            // The centre of a slot is far from its edges and rounded corners, so it shows the
            // photo or the empty fill alone. The tolerance of 8 allows for small colour changes in
            // drawing.
            EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * k), int(f.midY() * k)), hasPhoto ? slotColour(i) : empty, 8));
            // The triangle's corners are square; the mosaic's photos rounded to the canvas.
            const gfx::RGBA8 corner = picture->pixelAt(int(f.x() * k + 1), int(f.y() * k + 1));
            if (c.type == 41) {
                EXPECT_TRUE(near(corner, hasPhoto ? slotColour(i) : kWhite, 8));
            } else if (hasPhoto) {
                EXPECT_TRUE(near(corner, kWhite, 8));
            }
        }
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        // JPEG is lossy, so the decoded picture is compared by size and not by colour.
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
    }
    // A clear canvas gives the mosaic alpha where nothing is drawn.
    auto lab = filled(53, {400, 300}, -1);
    lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::clear()}; });
    lab->setupViews();
    // The job is made after the settings change and the new layout. At 600 on a canvas 300 high
    // the scale is 2, which is the factor used for the pixel positions below.
    vl::LabExportJob job = lab->exportJob(600);
    const vl::LabExportResult result = job.render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(800, 600));
    EXPECT_TRUE(result.image->hasAlpha());
    // The first photo starts at point (15, 11), which is pixel (30, 22) at this scale, so (4, 4)
    // lies clear of all photos.
    EXPECT_EQ(result.image->pixelAt(4, 4).a, 0);   // the margin
    const gfx::Rect f = lab->frameArray[0];
    EXPECT_EQ(result.image->pixelAt(int(f.midX() * 2), int(f.midY() * 2)).a, 255);
    EXPECT_EQ(result.image->pixelAt(int(f.x() * 2), int(f.y() * 2)).a, 0);   // a rounded corner
}

// Exports photos from a library on disk, reads the saved file back with command-line tools, then
// takes one file away to see how a lost photo is counted and drawn.
TEST_F(TriangleMosaic, MissingPhotosAreCountedAndReadBack) {
    // The three files share a day but have different camera models, so the model read back tells
    // which photo the metadata came from.
    writePhoto("a.jpg", "2024:05:06 08:00:00", "Mosaic Camera A");
    writePhoto("b.jpg", "2024:05:06 09:00:00", "Mosaic Camera B");
    writePhoto("gone.jpg", "2024:05:06 10:00:00", "Mosaic Camera G");
    openLibrary();
    struct Case { vl::LabType type; gfx::Size canvas; const char* model; gfx::RGBA8 emptyFill; double scale; };
    const Case cases[] = {
        {41, {390, 390}, "", kWhite, 700 / 390.0},                         // never any metadata
        {53, {400, 300}, "Mosaic Camera A\n", kTintOverWhite, 700 / 300.0},  // same day: the first photo's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Starts with empty nodes; the loop then alternates the two library photos, a.jpg in even
        // slots and b.jpg in odd ones. The layout has to run again afterwards to hand them to the
        // item views.
        auto lab = filled(c.type, c.canvas, 0);
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed(i % 2 ? "b.jpg" : "a.jpg"), lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(700);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const fs::path path = tmp / ("mosaic-" + std::to_string(c.type) + ".jpg");
        // A result without image info is saved with a null pointer, so no camera data is passed on
        // for it.
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        // The job's size is the expected one: 700x700 for the triangle and 933x700 for the mosaic,
        // whose width of 933.33 is truncated.
        const std::string sizeText = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " ";
        // exiftool prints one bare value per line and nothing for a tag that is absent, so the
        // triangle's text ends after the profile name.
        EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                      runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
                  sizeText + "Display P3\n" + c.model);

        lab->nodeArray[0]->setupWithPhoto(assetNamed("gone.jpg"), lab->nodeArray[0]->targetRatio);
        lab->setupViews();
        // The file is moved only after the node has its asset, so the library still knows the
        // photo but the export can't read it.
        fs::rename(root / "gone.jpg", tmp / "gone.jpg");   // deleted behind the library's back
        result = lab->exportJob(700).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 1);
        const gfx::Rect f = lab->frameArray[0];
        // A slot whose photo can't be read is drawn like an empty one: canvas white in the
        // triangle, the tint in the mosaic.
        EXPECT_TRUE(near(result.image->pixelAt(int(f.midX() * c.scale), int(f.midY() * c.scale)), c.emptyFill, 8));
        // Put back for the next case, which looks up the same file. The new job below must then
        // find it again and count nothing missing.
        fs::rename(tmp / "gone.jpg", root / "gone.jpg");
        EXPECT_EQ(lab->exportJob(700).render().missingPhotoCount, 0);
    }
}

}  // namespace
