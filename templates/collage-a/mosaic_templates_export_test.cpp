// Exports of the lean collage (36), tangram and bevel grids (39, 40), heart mosaic (45), four cards
// (56) and odd stagger (65, 66): each renderer returns exactly the size it reported, its pixels land
// where the canvas shows them (the turned ones mapped through the view's own turn), photos that
// cannot be delivered are counted, and saved files carry the size, the P3 profile and each
// renderer's metadata rule, read back with exiftool and identify.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/random.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/four_cards_view.h"
#include "templates/collage-a/lean_collage_view.h"
#include "templates/collage-a/love_collage_view.h"
#include "templates/collage-a/odd_stagger_view.h"
#include "templates/collage-a/tangram_grid_view.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// Runs the command through the shell and returns its standard output, which is why callers quote
// their paths. The output is gathered in pieces of up to 511 characters; if the pipe cannot be
// opened the result is empty.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

gfx::RGBA8 slotColour(std::size_t i) {
    // v stays between 40 and 219 and the switch picks which channel it fills, so neighbouring
    // slots differ strongly: slot 0 is {220, 40, 40}, slot 1 is {40, 200, 77}, slot 2 is {114, 50,
    // 210}.
    const std::uint8_t v = std::uint8_t(40 + (i * 37) % 180);
    switch (i % 3) {
    case 0: return {220, v, 40, 255};
    case 1: return {40, 200, v, 255};
    default: return {v, 50, 210, 255};
    }
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};

class MosaicExport : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        // Has to precede filled(), which asks the shared registry to make its canvases by type.
        vl::registerCollageA();
    }

    // Writes a JPEG into the library's folder. Date and model are left out of the properties when
    // empty, so a test names only the tags it reads back.
    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& dateTimeOriginal = {},
                    const std::string& model = {}) {
        base::Value::Dictionary exif, tiff;
        if (!dateTimeOriginal.empty()) exif["DateTimeOriginal"] = dateTimeOriginal;
        tiff["Make"] = "Vistaloom";
        if (!model.empty()) tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props);
        // In a helper, a failed ASSERT leaves only this function; the calling test goes on and is
        // marked as failed.
        ASSERT_TRUE(written) << written.error();
    }

    // An editable canvas of the type laid out at `size`, its first `count` slots (all when
    // negative; added for the bevel grid) holding solid pictures of slotColour(i).
    static vl::LabBaseViewPtr filled(vl::LabType type, gfx::Size size, long count) {
        // A fixed seed before the canvas is made keeps random choices the same from run to run.
        base::seedRandom(3);
        auto lab = vl::LabRegistry::shared().makeEditable(type);
        if (type == 40) {
            for (long i = 0; i < count; ++i) {
                auto node = vl::LabNode::make();
                node->nid += i;
                // The sizes vary so that cells meet different shapes: 200x200, 300x220, 200x240,
                // 300x260, then again from the start.
                node->setupWithPhoto(solidPicture(i % 2 ? 300 : 200, 200 + 20 * int(i % 4), slotColour(std::size_t(i))), -1);
                lab->nodeArray.push_back(node);
            }
            lab->reloadData();   // while pictures load, as the editor adds
        } else {
            // Here the canvas already has its nodes; they are filled in place, keep their own
            // target ratio, and the loop stops at the last node even if count is larger.
            const std::size_t n = count < 0 ? lab->nodeArray.size() : std::size_t(count);
            for (std::size_t i = 0; i < n && i < lab->nodeArray.size(); ++i)
                lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        }
        lab->allowLoadImage = false;
        // The frame comes before setupViews, because layouts take their sizes from the bounds.
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    // Saves the export and reads back its size (identify), profile and camera model (exiftool).
    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        // The two outputs are joined into one string such as "1440x1080 Display P3" plus a line
        // with the model. Three -s options make exiftool print bare values, and a tag that is
        // absent adds no line.
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

// The renderer itself returns the prepared size: the export job never has to redraw it.
TEST_F(MosaicExport, EveryRendererReturnsExactlyTheReportedSize) {
    struct Case { vl::LabType type; gfx::Size canvas; long photos; double width; gfx::Size size; };
    // The requested width goes to the canvas's shorter side, 400 by 300 at 1080 giving 1440 by
    // 1080, except for type 56, where it becomes the height. Fractions are cut off: 305.17 / 300 *
    // 1080 = 1098.6 is expected as 1098. The heart is 11 by 10 whole cells of 95 with gaps of 3,
    // so 1075 by 977.
    const Case cases[] = {
        {36, {400, 300}, -1, 1080, {1440, 1080}},
        {36, {300, 300}, 3, 1001.5, {1001, 1001}},
        {39, {300, 305.17}, -1, 1080, {1080, std::trunc(305.17 / 300 * 1080)}},
        {40, {300, 400}, 12, 1080, {1080, 1440}},
        {45, {329, 299}, 20, 1080, {11 * 95 + 30, 10 * 95 + 27}},
        {56, {390, 662.5}, 3, 1080, {std::trunc(390 / 662.5 * 1080), 1080}},
        {65, {400, 200}, -1, 1080, {2160, 1080}},
        {66, {300, 300}, 4, 1080, {1080, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, c.photos);
        // The size is asked for first and the picture drawn afterwards at the same width, so the
        // comparison below catches a renderer that rounds differently.
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        EXPECT_EQ(reported, c.size);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        // The PNG stays in the output folder for looking at; no check reads it back.
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/mosaic_export_" + std::to_string(c.type) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        // The JPEG the editor saves (banded where the renderer can) has the same size and pixels.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
        // Points are fractions of the size, so the same three suit every format; on 1440 by 1080
        // the first is pixel 432, 432. The tolerance of 12 leaves room for JPEG loss.
        for (const gfx::Point p : {gfx::Point{0.3, 0.4}, gfx::Point{0.6, 0.5}, gfx::Point{0.5, 0.8}}) {
            const int x = int(p.x * reported.width), y = int(p.y * reported.height);
            EXPECT_TRUE(near(decoded->image->pixelAt(x, y), picture->pixelAt(x, y), 12)) << x << ", " << y;
        }
    }
}

TEST_F(MosaicExport, HeartAtFullResolution) {
    // The editor's canvas for 330 points, exported at 7680: cells 677 px, spacing 23 px.
    auto heart = filled(45, {329, 299}, 45);
    // An empty photo item replaces the second picture; its cell must then show the canvas, not a
    // neighbour's colour.
    heart->nodeArray[1]->setupWithPhoto(vl::PhotoItem{}, 1);   // cell 15 left empty
    vl::LabExportJob job = heart->exportJob(vl::LoveCollageView::kExportWidth);
    // 11 * 677 + 10 * 23 = 7677 across and 10 * 677 + 9 * 23 = 6977 down.
    ASSERT_EQ(job.size(), (gfx::Size{7677, 6977}));
    gfx::ImagePtr picture = heart->labScreenshotWithMinWidth(vl::LoveCollageView::kExportWidth);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixelSize(), job.size());
    // Cell 14 starts at x = 2100, 700 px below the top edge.
    EXPECT_TRUE(near(picture->pixelAt(2101, 701), slotColour(0), 8));
    // With 677 pixels to a cell, offset 676 is its last pixel; together with the check above this
    // pins both ends of the cell.
    EXPECT_TRUE(near(picture->pixelAt(2100 + 676, 700 + 676), slotColour(0), 8));
    // The gap before the cell covers x = 2077 to 2099, so 2098 lies inside it.
    EXPECT_TRUE(near(picture->pixelAt(2098, 701), kWhite, 8));          // the spacing before it
    EXPECT_TRUE(near(picture->pixelAt(2100 + 700 + 338, 1038), kWhite, 8));   // the empty cell 15: canvas
    EXPECT_TRUE(near(picture->pixelAt(338, 338), kWhite, 8));           // cell 0, outside the heart
    // Cell 93, the 45th photo: column 5, row 8.
    EXPECT_TRUE(near(picture->pixelAt(5 * 700 + 338, 8 * 700 + 338), slotColour(44), 8));
}

TEST_F(MosaicExport, SlotPixelsLandWhereTheCanvasShowsThem) {
    struct Case { vl::LabType type; gfx::Size canvas; long photos; };
    // Both fully and partly filled canvases are covered; a positive photo count marks where the
    // empty slots begin.
    const Case cases[] = {{39, {300, 305.17}, -1}, {56, {390, 662.5}, 3}, {65, {300, 300}, 4}, {66, {390, 219.375}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, c.photos);
        const auto* slots = dynamic_cast<vl::LabSlotTemplate*>(lab.get());
        ASSERT_TRUE(slots);
        const gfx::Size size = lab->prepareWithMinWidth(900);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(900);
        ASSERT_TRUE(picture && picture->pixelSize() == size);
        // Pixels per canvas point. It has to follow each type's sizing rule: type 56 fits the 900
        // to the height, the others to the shorter side.
        const double k = c.type == 56 ? 900 / c.canvas.height : 900 / std::min(c.canvas.width, c.canvas.height);
        for (std::size_t i = 0; i < slots->frameArray.size(); ++i) {
            const gfx::Rect f = slots->frameArray[i];
            const int x = int(f.midX() * k), y = int(f.midY() * k);
            // Chooses between the slot's own colour and the tint. Over white the tint's red is
            // 0.922 * 0.8 + 0.2 = 0.938, or 239 of 255.
            const bool hasPhoto = c.photos < 0 || long(i) < c.photos;
            // Empty slots: the canvas's tint (0.922, 0.937, 0.949 at 0.8) over the canvas.
            const gfx::RGBA8 expected = hasPhoto ? slotColour(i) : gfx::RGBA8{239, 242, 245, 255};
            EXPECT_TRUE(near(picture->pixelAt(x, y), expected, 8)) << "slot " << i;
        }
    }
}

TEST_F(MosaicExport, FourCardsRoundedCornersAndClearCanvas) {
    auto cards = filled(56, {390, 662.5}, 4);
    cards->setItemCorner(20);
    // Type 56 takes the export width as its height, so one point is 1000 / 662.5 = 1.51 pixels.
    const double k = 1000 / 662.5;
    gfx::ImagePtr picture = cards->exportJob(1000).render().image;
    ASSERT_TRUE(picture);
    // An opaque canvas colour must give a picture without an alpha channel; the clear colour set
    // further down must give one with it.
    EXPECT_FALSE(gfx::alphaInfoHasAlpha(picture->bitmap()->alphaInfo()));
    // The top card's corner is cut round to the white canvas; its edge midpoint is photo.
    EXPECT_TRUE(near(picture->pixelAt(int(20 * k) + 2, int(20 * k) + 2), kWhite, 8));
    // Same x as the corner sample, pixel 32, but at y = 226, far below the rounding, so only the
    // corner cut can explain the difference.
    EXPECT_TRUE(near(picture->pixelAt(int(20 * k) + 2, int(150 * k)), slotColour(0), 8));

    cards->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::displayP3(0, 0, 0, 0)}; });
    cards->setupViews();
    picture = cards->exportJob(1000).render().image;
    ASSERT_TRUE(picture);
    EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/four_cards_clear.png", gfx::encodePNG(*picture)).ok());
    EXPECT_TRUE(gfx::alphaInfoHasAlpha(picture->bitmap()->alphaInfo()));
    // Both alpha values are compared exactly: the margin has to be fully clear and the inside of a
    // card fully opaque.
    EXPECT_EQ(picture->pixelAt(2, 2).a, 0);
    EXPECT_EQ(picture->pixelAt(int(250 * k), int(400 * k)).a, 255);
}

// The turned templates: an export pixel shows what the canvas shows at that point, found through
// the content view's own turn.
TEST_F(MosaicExport, TurnedExportsAreTurnedBack) {
    struct Case { vl::LabType type; gfx::Size canvas; long photos; };
    // The lean collage is tried on a wide and on a square canvas, where its turned content lies
    // differently.
    for (const Case& c : {Case{40, {300, 400}, 25}, Case{36, {400, 300}, 7}, Case{36, {300, 300}, 7}}) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.canvas.width));
        auto lab = filled(c.type, c.canvas, c.photos);
        std::shared_ptr<ui::View> content;
        std::vector<gfx::Rect> frames;
        gfx::RGBA8 background = kWhite;
        // The two classes share no accessor for their turned view, so the cast finds it. If
        // neither matches, content stays null and the assertion below ends the test.
        if (auto bevel = std::dynamic_pointer_cast<vl::TangramGridView>(lab)) {
            content = bevel->contentView;
            frames = bevel->frameArray;
            background = {0, 36, 57, 255};
        } else if (auto lean = std::dynamic_pointer_cast<vl::LeanCollageView>(lab)) {
            content = lean->contentView;
            frames = lean->frameArray;
        }
        ASSERT_TRUE(content);
        const double x = 800;
        const gfx::Size size = lab->prepareWithMinWidth(x);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(x);
        ASSERT_TRUE(picture && picture->pixelSize() == size);
        const double k = x / std::min(c.canvas.width, c.canvas.height);
        int photoPoints = 0, backgroundPoints = 0;
        // Samples a coarse grid: a side of 800 pixels gets 35 samples, so a square export has
        // 1225.
        for (int py = 7; py < int(size.height); py += 23)
            for (int px = 5; px < int(size.width); px += 23) {
                // The pixel's centre is scaled to canvas points and then taken into the content
                // view's coordinates, where the slot frames are upright rectangles.
                const gfx::Point q = content->convertPointFrom({(px + 0.5) / k, (py + 0.5) / k}, lab.get());
                const gfx::Rect bounds = content->bounds();
                // Points outside the content, or within 3 points of its edge, are not compared.
                // For type 40 a point more than 3 outside is itself a failure, since the turned
                // content has to cover the whole canvas.
                if (q.x < 3 || q.y < 3 || q.x > bounds.width() - 3 || q.y > bounds.height() - 3) {
                    if (c.type == 40 && (q.x < -3 || q.y < -3 || q.x > bounds.width() + 3 || q.y > bounds.height() + 3)) {
                        ADD_FAILURE() << "the turned square leaves the canvas at " << px << ", " << py;
                    }
                    continue;
                }
                std::optional<std::size_t> slot;
                bool nearEdge = false;
                for (std::size_t i = 0; i < frames.size(); ++i) {
                    const gfx::Rect f = frames[i];
                    // Each frame gets a band from 3 points outside to 4 points inside, where
                    // smoothed edges mix colours. Inside the inner rectangle the slot's colour is
                    // expected, outside all the outer ones the background.
                    const gfx::Rect outer(f.x() - 3, f.y() - 3, f.width() + 6, f.height() + 6);
                    const gfx::Rect inner(f.x() + 4, f.y() + 4, f.width() - 8, f.height() - 8);
                    // Where inner rectangles overlap, the last slot in order wins.
                    if (inner.contains(q)) slot = i;
                    else if (outer.contains(q)) nearEdge = true;
                }
                // In a band and inside no slot, the colour is undecided, so the sample is dropped.
                if (nearEdge && !slot) continue;
                const gfx::RGBA8 expected = slot ? slotColour(*slot) : background;
                EXPECT_TRUE(near(picture->pixelAt(px, py), expected, 10))
                    << "pixel " << px << ", " << py << " slot " << (slot ? long(*slot) : -1L);
                (slot ? photoPoints : backgroundPoints)++;
            }
        // Guards against a loop that skips nearly every sample and passes without having compared
        // much. Only type 40 must also show background.
        EXPECT_GT(photoPoints, 100);
        if (c.type == 40) {
            EXPECT_GT(backgroundPoints, 20);
        }
    }
}

TEST_F(MosaicExport, UndeliverablePhotosAreCountedAsMissing) {
    writePhoto("kept.jpg", solidPicture(300, 300, slotColour(0)));
    writePhoto("gone.jpg", solidPicture(300, 300, slotColour(1)));
    // Opened once both files are in place, so that both can be looked up by name.
    openLibrary();
    const auto kept = assetNamed("kept.jpg"), gone = assetNamed("gone.jpg");
    struct Case { vl::LabType type; gfx::Size canvas; };
    const Case cases[] = {{36, {400, 300}},     {37, {390, 292.5}}, {39, {300, 305.17}}, {40, {300, 400}},
                          {45, {329, 299}},     {56, {390, 662.5}}, {61, {390, 303.33}}, {65, {400, 200}},
                          {66, {300, 300}},     {81, {390, 154.29}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // No pictures are filled in, so the two assets set below are the only photos and any other
        // slot is empty.
        auto lab = filled(c.type, c.canvas, 0);
        // Canvases that allow adding may start without nodes, yet nodeArray[0] and [1] are used
        // below. Loading is switched on just for this reload and off again after it.
        if (lab->settings().allowAdd) {
            for (int i = 0; i < 2; ++i) lab->nodeArray.push_back(vl::LabNode::make());
            lab->allowLoadImage = true;
            lab->reloadData();
            lab->allowLoadImage = false;
        }
        lab->nodeArray[0]->setupWithPhoto(kept, lab->nodeArray[0]->targetRatio);
        lab->nodeArray[1]->setupWithPhoto(gone, lab->nodeArray[1]->targetRatio);
        lab->setupViews();
        // Moved after the layout and before the export, so the node still refers to an asset whose
        // file can no longer be read. A rename also needs both folders on one file system.
        fs::rename(root / "gone.jpg", tmp / "gone.jpg");   // deleted behind the library's back
        vl::LabExportJob job = lab->exportJob(600);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), job.size());
        // Only the moved file counts; empty slots are not missing photos.
        EXPECT_EQ(result.missingPhotoCount, 1);
        // A picture is still returned, so callers have to look at ok() or the count to notice the
        // gap.
        EXPECT_FALSE(result.ok());
        // Put back for the next type, and to show that the count drops to 0 instead of carrying
        // over from the earlier export.
        fs::rename(tmp / "gone.jpg", root / "gone.jpg");
        EXPECT_EQ(lab->exportJob(600).render().missingPhotoCount, 0);   // recounted by every export
    }
}

TEST_F(MosaicExport, SavedFilesCarrySizeProfileAndTheirMetadataRule) {
    const auto blank = solidPicture(400, 300, slotColour(2));
    // Five identical pictures taken an hour apart on one day. Only the camera model tells them
    // apart, which shows whose properties an export carries.
    writePhoto("a.jpg", blank, "2024:05:06 08:00:00", "Card Camera A");
    writePhoto("b.jpg", blank, "2024:05:06 09:00:00", "Card Camera B");
    writePhoto("c.jpg", blank, "2024:05:06 10:00:00", "Card Camera C");
    writePhoto("d.jpg", blank, "2024:05:06 11:00:00", "Card Camera D");
    writePhoto("e.jpg", blank, "2024:05:06 12:00:00", "Card Camera E");
    openLibrary();
    const std::vector<vl::PhotoItem> shots = {assetNamed("a.jpg"), assetNamed("b.jpg"), assetNamed("c.jpg"),
                                              assetNamed("d.jpg"), assetNamed("e.jpg")};

    struct Case { vl::LabType type; gfx::Size canvas; double width; const char* rule; };
    // One type for each kind of renderer, with the metadata behaviour expected of it.
    const Case cases[] = {
        {56, {390, 662.5}, 1000, "same day"},   // the rounded-slot renderer
        {36, {400, 300}, 600, "same day"},      // the lean strips
        {66, {300, 300}, 500, "same day"},      // the slot renderer
        {39, {300, 305.17}, 500, "none"},       // the tangram passes on no metadata
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, 0);
        // Cycles through the first four shots only, so camera E cannot appear until it is put in
        // below.
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(shots[i % 4], lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        // Ends in a space because the identify format does.
        const std::string sizeText = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " ";
        // Made into a std::string first; comparing the two char pointers would compare addresses,
        // not text.
        const bool carries = std::string(c.rule) == "same day";
        // With photos of the same day the first slot's camera is expected; for type 39 the reading
        // ends after the profile line.
        EXPECT_EQ(savedReading(result.image, result.imageInfo, "first.jpg"),
                  sizeText + "Display P3\n" + (carries ? "Card Camera A\n" : ""));
        // The replacement check runs for the rounded-slot renderer alone.
        if (c.type != 56) continue;
        // A replaced first photo: the next export carries the new one's properties.
        lab->nodeArray[0]->setupWithPhoto(shots[4], lab->nodeArray[0]->targetRatio);
        result = lab->exportJob(c.width).render();
        // The size text is reused: a new photo in the same slot must not change the export's size.
        EXPECT_EQ(savedReading(result.image, result.imageInfo, "second.jpg"), sizeText + "Display P3\nCard Camera E\n");
    }
}

}  // namespace
