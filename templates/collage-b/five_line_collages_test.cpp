// The five-photo row (29) and column (30): registry and thumbnails, the line's geometry and its
// item ratio, the editor's sizing, the catalogue rows, slot selection, and the exports: the line's
// length takes the requested width, photos land where the canvas shows them, empty and missing
// photos, and saved files read back without metadata.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// The shares along the line are 1 + 2 x 0.36 + 2 x 0.34 = 2.4, so the middle slot takes 1 / 2.4 =
// 5/12 of the free length. The constants keep single-precision rounding so that they can be
// compared exactly with the slots' ratios.
const double k512 = double(5.0f / 12.0f), k36 = double(0.36f), k34 = double(0.34f), k24 = double(2.4f);
const double k43 = double(4.0f / 3.0f);

// Returns what the command writes to standard output. A command that cannot be started or found
// gives an empty text, which then shows up as a mismatch in the comparing test.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// One flat colour means that any pixel inside a slot identifies its photo, however the photo was
// cropped or scaled.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Five clearly different colours, so a photo drawn in the wrong slot fails the pixel checks; a
// higher index wraps round.
gfx::RGBA8 slotColour(std::size_t i) {
    static const gfx::RGBA8 colours[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 50, 210, 255},
                                         {230, 200, 30, 255}, {30, 190, 200, 255}};
    return colours[i % 5];
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
const gfx::RGBA8 kTintOverWhite{239, 242, 245, 255};   // the canvas tint at 0.8 over white

// The natural canvases at 390 points: the row's height, the column's width at 700.
const double kRowHeight = (390 - 60) * k512 + 120;
const double kColumnWidth = (700 - 60) * k512 + 120;

// Adds the main-thread mark and the template registrations to the library fixture, whose folders
// and assets the later tests use.
class FiveLines : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    // An editable canvas laid out at `size`, its first `count` slots (all when negative) holding
    // solid pictures of slotColour(i).
    static std::shared_ptr<vl::LabSlotTemplate> filled(vl::LabType type, gfx::Size size, long count) {
        // A missing type or one of another class is reported and returned as null, so a caller
        // that goes on to use the lab has to expect that.
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        const std::size_t n = count < 0 ? lab->nodeArray.size() : std::size_t(count);
        // The second bound keeps a count larger than the number of slots harmless. Passing each
        // node its own target ratio keeps the slot's crop while the photo is set.
        for (std::size_t i = 0; i < n && i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        lab->allowLoadImage = false;
        // The layout reads the view's size, so the frame has to come before setupViews.
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        return lab;
    }

    // Writes a JPEG that really carries a date and a camera model; without them in the sources,
    // finding no metadata in an export would prove nothing.
    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& dateTimeOriginal,
                    const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = dateTimeOriginal;
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }
};

// Checks the line: slots 3, 1, 0, 2, 4 edge to edge along it with `s` between, the middle one
// `a` long, its neighbours 0.36 a and the ends 0.34 a, every slot `across` thick and centred on
// the canvas across the line, the whole line centred along it.
void expectLine(const std::vector<gfx::Rect>& f, bool vertical, gfx::Size canvas, double a, double across, double s) {
    // The checks below index five frames, so another count must end the helper first.
    ASSERT_EQ(f.size(), 5u);
    // These four readers swap the axes, so the same checks serve the row and the column.
    auto along = [vertical](const gfx::Rect& r) { return vertical ? r.y() : r.x(); };
    auto length = [vertical](const gfx::Rect& r) { return vertical ? r.height() : r.width(); };
    auto thick = [vertical](const gfx::Rect& r) { return vertical ? r.width() : r.height(); };
    auto mid = [vertical](const gfx::Rect& r) { return vertical ? r.midX() : r.midY(); };
    // These shares are in slot order, with the middle slot first; the order array below is by
    // position along the line.
    const double shares[] = {1, k36, k36, k34, k34};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(length(f[i]), shares[i] * a, 1e-9) << i;
        EXPECT_NEAR(thick(f[i]), across, 1e-9) << i;
        EXPECT_NEAR(mid(f[i]), (vertical ? canvas.width : canvas.height) / 2, 1e-9) << i;
    }
    const std::size_t order[] = {3, 1, 0, 2, 4};
    // Compares each slot's start with the end of the one before it, which catches both overlaps
    // and wrong gaps.
    for (std::size_t k = 1; k < 5; ++k)
        EXPECT_NEAR(along(f[order[k]]) - (along(f[order[k - 1]]) + length(f[order[k - 1]])), s, 1e-9) << order[k];
    const double start = along(f[3]), end = along(f[4]) + length(f[4]);
    EXPECT_NEAR((start + end) / 2, (vertical ? canvas.height : canvas.width) / 2, 1e-9);
    // The tolerance is wider here because the single-precision shares add up to about 2.400000036.
    // For a = 263 that alone moves the end by about 9.4e-6.
    EXPECT_NEAR(end - start, 2.4 * a + 4 * s, 1e-5);
}

TEST_F(FiveLines, RegistryMakesThumbnailsWithDemoPhotosAndEditableLines) {
    struct Case {
        vl::LabType type;
        double canvasRatio;
        std::int64_t left, top, thumbLeft, thumbTop;
        std::vector<double> ratios;
    };
    // In the column a slot keeps the full width and takes a share of the height, so its ratio is
    // one over the share: 1 / 0.36 is about 2.78.
    const double i36 = double(1.0f / 0.36f), i34 = double(1.0f / 0.34f);
    // The column mirrors the row: the paddings change places and the canvas ratio 4:3 becomes
    // 0.75.
    const Case cases[] = {
        {29, k43, 30, 60, 10, 20, {1, k36, k36, k34, k34}},
        {30, 0.75, 60, 30, 20, 10, {1, i36, i36, i34, i34}},
    };
    // Pins the single-precision results themselves, since the slot ratios are compared exactly
    // further down.
    EXPECT_EQ(i36, 2.777777671813965);
    EXPECT_EQ(i34, 2.941176414489746);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        // Both views are dereferenced from here on, so either one missing ends the test.
        ASSERT_TRUE(thumb && live);
        EXPECT_FALSE(thumb->isUserInteractionEnabled());   // a thumbnail takes no touches
        EXPECT_TRUE(live->isUserInteractionEnabled());
        ASSERT_EQ(live->nodeArray.size(), 5u);
        ASSERT_EQ(thumb->nodeArray.size(), 5u);
        const vl::LabSettings& s = live->settings();
        EXPECT_EQ(s.maxNodeCount, 5);
        EXPECT_EQ(s.canvasRatio, c.canvasRatio);
        EXPECT_EQ(s.paddingLeft, c.left);
        EXPECT_EQ(s.paddingTop, c.top);
        EXPECT_EQ(s.itemSpacing, 2);
        EXPECT_EQ(s.itemRatioString, "1:1");
        EXPECT_TRUE(s.allowItemRatio);
        EXPECT_FALSE(s.allowCanvasRatio || s.autoCanvasRatio || s.allowPaper);
        EXPECT_EQ(thumb->settings().paddingLeft, c.thumbLeft);
        EXPECT_EQ(thumb->settings().paddingTop, c.thumbTop);
        EXPECT_EQ(thumb->settings().itemSpacing, 0);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(live->nodeArray[i]->targetRatio, c.ratios[i]) << i;
            EXPECT_TRUE(live->nodeArray[i]->emptyNode()) << i;
            // Demo pictures 1 to 5 in slots 0 to 4: picture 1 in the middle.
            EXPECT_TRUE(thumb->nodeArray[i]->image() != nullptr) << i;
            EXPECT_EQ(thumb->nodeArray[i]->targetRatio, c.ratios[i]) << i;
        }
        // A type needs more than its factory: the editor looks up a setup and the catalogue a row,
        // each in a registry of its own.
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type));
        EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(c.type));
    }
}

TEST_F(FiveLines, TheLineAndItsItemRatio) {
    struct Case {
        vl::LabType type;
        gfx::Size canvas;
        double itemRatio;
    };
    // In the first case a = (390 - 60 - 8) x 5/12, about 134.2, and the slots are as thick as
    // that; at 4:3 the row's a stays the same and the thickness falls to about 100.6.
    const Case cases[] = {
        {29, {390, kRowHeight}, 1},
        {29, {390, kRowHeight + 200}, 1},   // higher than natural: still centred, the padding moves nothing
        {29, {390, kRowHeight}, k43},       // a quarter less high, as wide
        {29, {600, 300}, 0.75},
        {30, {kColumnWidth, 700}, 1},
        {30, {kColumnWidth + 100, 700}, k43},
        {30, {390, 500}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.canvas.width) + "x" + std::to_string(c.canvas.height) +
                     " r " + std::to_string(c.itemRatio));
        // Empty slots are enough, since this test reads frames and ratios and no pixels.
        auto lab = filled(c.type, c.canvas, 0);
        // filled has already laid the line out at its starting ratio, so a new ratio needs another
        // setupViews before the frames are read.
        if (c.itemRatio != 1) {
            lab->setItemRatio(c.itemRatio);
            lab->setupViews();
        }
        const bool vertical = c.type == 30;
        // The padding along the line is 30 for both types: the left one for the row, the top one
        // for the column.
        const double s = 2, padding = 30;
        const double a = ((vertical ? c.canvas.height : c.canvas.width) - 2 * padding - 4 * s) * k512;
        // The item ratio is width over height of the middle slot, so the column multiplies by it
        // and the row divides. A column 500 high at 0.5 has a = (500 - 68) x 5/12 = 180 and slots
        // 90 wide.
        expectLine(lab->frameArray, vertical, c.canvas, a, vertical ? c.itemRatio * a : a / c.itemRatio, s);
        // Every node is cropped to its slot's shape.
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(lab->nodeArray[i]->targetRatio, lab->frameArray[i].width() / lab->frameArray[i].height(), 1e-6) << i;
    }
    // The thumbnail's line has no spacing and its own paddings.
    auto thumb = std::dynamic_pointer_cast<vl::LabSlotTemplate>(vl::LabRegistry::shared().makeThumb(29));
    thumb->setFrame({0, 0, 155, 116.25});
    thumb->setupViews();
    // Without spacing the line fills the 135 points between side paddings of 10, and the middle
    // slot is 135 x 5/12 = 56.25 square.
    expectLine(thumb->frameArray, false, {155, 116.25}, (155 - 20) * k512, (155 - 20) * k512, 0);
}

TEST_F(FiveLines, EditorAndCatalogueSizeTheCanvas) {
    struct Case {
        vl::LabType type;
        double minWidth, maxHeight;
        double itemRatio;
        gfx::Size expected;
    };
    // The row's 4:3 case gives 330 x 5/12 / (4/3) + 120, about 223.1 high. With 200 available the
    // natural 257.5 is too high, so the width is worked back as 80 x 2.4 + 60 = 252. The column
    // does the reverse: at 300 wide the height becomes 180 x 2.4 + 60 = 492.
    const Case cases[] = {
        {29, 390, 800, 1, {390, kRowHeight}},
        {29, 390, 800, k43, {390, 330 * k512 / k43 + 120}},
        {29, 390, 200, 1, {(200 - 120) * k24 + 60, 200}},          // capped at the height available
        {30, 390, 700, 1, {kColumnWidth, 700}},                    // height first
        {30, 300, 700, 1, {300, (300 - 120) * k24 + 60}},          // too wide: the width caps it
        {30, 390, 700, 0.75, {0.75 * 640 * k512 + 120, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.minWidth) + " " + std::to_string(c.maxHeight));
        auto setup = vl::LabSetupRegistry::shared().setupFor(c.type);
        ASSERT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = c.type;
        context.minWidth = context.viewWidth = c.minWidth;
        context.maxContainerHeight = c.maxHeight;
        auto view = setup->create(context);
        ASSERT_TRUE(view);
        // The ratio goes in between create and size because the size rule takes it into account:
        // at 0.75 the column is 320 wide instead of about 386.7.
        view->setItemRatio(c.itemRatio);
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.expected.width, 1e-6);
        EXPECT_NEAR(size.height, c.expected.height, 1e-6);
    }

    // The phone catalogue at 390: F = 155, G = 165; the portrait box is at every size capped at G.
    struct Row { vl::LabType type; gfx::Size catalogue; bool search; gfx::Size frame; };
    // The column at full width would be 155 / 0.75, about 206.7 high, so it is held at 165 and
    // becomes 123.75 wide. The landscape search box gives 764 / 4 - 20 = 171 by 128.25.
    const Row rows[] = {
        {29, {390, 844}, false, {155, 116.25}},
        {30, {390, 844}, false, {123.75, 165}},
        {29, {844, 390}, true, {(844 - 20 - 60) / 4.0 - 20, ((844 - 20 - 60) / 4.0 - 20) * 0.75}},   // landscape search
        {30, {1024, 1366}, false, {1004, 1004 / 0.75}},   // iPad: the box is the catalogue
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " in " + std::to_string(r.catalogue.width));
        // The 1024-wide catalogue is the one iPad row in this table, so the width is enough to
        // tell it apart.
        const bool iPad = r.catalogue.width == 1024;
        const vl::LabThumbBox box = vl::LabThumbBox::make(r.catalogue, iPad, r.search);
        auto thumb = vl::LabRegistry::shared().makeThumb(r.type);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(r.type, *thumb, box);
        EXPECT_NEAR(frame.width(), r.frame.width, 1e-6);
        EXPECT_NEAR(frame.height(), r.frame.height, 1e-6);
        auto lab = std::dynamic_pointer_cast<vl::LabSlotTemplate>(thumb);
        // This test makes no setupViews call of its own, so the frames are those left by the
        // catalogue's path. The small tolerance allows for rounding where a slot meets the edge.
        for (const gfx::Rect& f : lab->frameArray) {
            EXPECT_GE(f.x(), -1e-6);
            EXPECT_LE(f.maxX(), frame.width() + 1e-6);
            EXPECT_LE(f.maxY(), frame.height() + 1e-6);
        }
    }
}

TEST_F(FiveLines, SlotTapsSelectAndASecondTapEnds) {
    for (vl::LabType type : {29, 30}) {
        SCOPED_TRACE(type);
        auto lab = filled(type, type == 29 ? gfx::Size{390, kRowHeight} : gfx::Size{kColumnWidth, 700}, 0);
        std::vector<vl::LabNodePtr> reported;
        // Records each report in order, so the number of calls can be checked as well as the node.
        lab->selectBlock = [&](const vl::LabNodePtr& node) { reported.push_back(node); };
        lab->slotTapped(lab->itemViewArray[3].get());
        EXPECT_EQ(lab->editingIndex(), 3);
        // The selected slot stays opaque while the other four are dimmed to 0.3.
        for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(lab->itemViewArray[i]->alpha(), i == 3 ? 1.0 : 0.3) << i;
        lab->slotTapped(lab->itemViewArray[3].get());
        EXPECT_EQ(lab->editingIndex(), -1);
        // Both taps report, the one that ends the selection included; the first report carries the
        // tapped slot's node.
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_EQ(reported[0], lab->nodeArray[3]);
    }
}

TEST_F(FiveLines, ExportsGiveTheRequestedWidthToTheLinesLength) {
    struct Case { vl::LabType type; gfx::Size canvas; long photos; double width; };
    // For the first case the canvas is 390 x 257.5, so 1080 along it gives 713.08, cut to 713. The
    // column at 1080 comes to 596 x 1080, and 1500.5 on a 2:1 canvas to 1500 x 750.
    const Case cases[] = {
        {29, {390, kRowHeight}, -1, 1080},
        {29, {390, kRowHeight + 200}, 3, 4032},   // a taller row canvas: still 4032 wide
        {29, {600, 300}, 2, 1500.5},              // a fraction asked for: whole pixels
        {30, {kColumnWidth, 700}, -1, 1080},      // the column 1080 high
        {30, {390, 300}, 4, 2000},                // a column canvas wider than high: still 2000 high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.width) + " on " + std::to_string(c.canvas.width) +
                     "x" + std::to_string(c.canvas.height));
        auto lab = filled(c.type, c.canvas, c.photos);
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        const double ratio = c.canvas.width / c.canvas.height;
        // The other side is computed from the requested length before that is cut to whole pixels;
        // cutting first could lose a pixel.
        const gfx::Size expected = c.type == 29 ? gfx::Size{std::trunc(c.width), std::trunc(c.width / ratio)}
                                                : gfx::Size{std::trunc(ratio * c.width), std::trunc(c.width)};
        EXPECT_EQ(reported, expected);
        // Preparing an export also stores the shape of the canvas as laid out, replacing the ratio
        // the type started with.
        EXPECT_DOUBLE_EQ(lab->settings().canvasRatio, ratio);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        EXPECT_FALSE(lab->exportState()->imageInfo.has_value());
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/five_line_" + std::to_string(c.type) + "_" +
                                 std::to_string(int(c.width)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        // Pixels per point, taken along the line because that is the side which receives the
        // requested width; the same factor maps frame centres to picture pixels in both
        // directions.
        const double scale = c.width / (c.type == 29 ? c.canvas.width : c.canvas.height);
        for (std::size_t i = 0; i < 5; ++i) {
            const gfx::Rect f = lab->frameArray[i];
            // A negative count means that every slot was filled, as in filled. The slots beyond
            // the count must export as the tint over white and not as bare canvas.
            const bool hasPhoto = c.photos < 0 || long(i) < c.photos;
            EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * scale), int(f.midY() * scale)),
                             hasPhoto ? slotColour(i) : kTintOverWhite, 8))
                << "slot " << i;
        }
        // Between the slots and beyond the ends the canvas is white.
        const gfx::Rect end = lab->frameArray[3];
        // Slot 3 is the first along the line and starts 30 points in, so 8 points before it is
        // still on the canvas, in the padding.
        const int x = c.type == 29 ? int((end.x() - 8) * scale) : int(end.midX() * scale);
        const int y = c.type == 29 ? int(end.midY() * scale) : int((end.y() - 8) * scale);
        EXPECT_TRUE(near(picture->pixelAt(x, y), kWhite, 4));
        // The JPEG the editor saves has the same size.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
    }
}

// A two-way ramp with a fine check on it: rows drawn from the wrong place of the photo show.
gfx::ImagePtr ramp(int w, int h, int seed) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(b->row(y));
        for (int x = 0; x < w; ++x) {
            // Squares of 24 pixels alternate between 200 and 40, and the seed flips them, so
            // neighbouring slot numbers get opposite patterns.
            const int c = ((x / 24 + y / 24 + seed) % 2) ? 200 : 40;
            row[4 * x + 0] = std::uint8_t(c);
            // One byte rises with x and the next mixes the rise in y with the check, so a shift in
            // either direction changes the pixels even by a whole pattern period.
            row[4 * x + 1] = std::uint8_t(x * 255 / w);
            row[4 * x + 2] = std::uint8_t((y * 255 / h + c) / 2);
            row[4 * x + 3] = std::uint8_t(c);
        }
    }
    return gfx::Image::make(b);
}

TEST_F(FiveLines, LibraryPhotosInStripsGiveTheWholePicturesPixels) {
    // The row's slots all start on one row and the column's middle slot is most of its height: the
    // JPEG is cut into more strips than the slots start on, each photo read in runs, one for each
    // strip it crosses. The strips decode to the whole picture's pixels within a level.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("r" + std::to_string(i) + ".jpg")).string(), *ramp(1600, 1200, i),
                                        gfx::ImageFileType::JPEG, 0.95));
    // The library is opened once the five files are in its folder, so that assetNamed can find
    // them.
    openLibrary();
    struct Case { vl::LabType type; gfx::Size canvas; double width; };
    const Case cases[] = {{29, {390, kRowHeight}, 2000}, {30, {kColumnWidth, 700}, 2400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = filled(c.type, c.canvas, 0);
        ASSERT_TRUE(lab);
        // These are assets on disk and not pictures in memory, so the export has to read and
        // decode them itself. filled laid the canvas out empty, hence the setupViews after the
        // loop.
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed("r" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        const vl::LabExportResult whole = lab->exportJob(c.width).render();
        ASSERT_TRUE(whole.image);
        EXPECT_EQ(whole.missingPhotoCount, 0);
        const vl::LabExportJPEG banded = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, 0);
        const gfx::DecodeResult decoded = gfx::decodeImage(banded.bytes);
        // The whole picture goes through the same encoder at the same quality before the
        // comparison, so JPEG loss is on both sides and what remains comes from working in strips.
        const gfx::DecodeResult wholeDecoded = gfx::decodeImage(gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(decoded && wholeDecoded);
        // The loop walks both bitmaps with the first one's dimensions, so unequal sizes must stop
        // the test before it.
        ASSERT_EQ(decoded->image->pixelSize(), wholeDecoded->image->pixelSize());
        const gfx::Bitmap &p = *decoded->image->bitmap(), &q = *wholeDecoded->image->bitmap();
        int worst = 0;
        for (int r = 0; r < p.height(); ++r) {
            const auto* u = reinterpret_cast<const std::uint8_t*>(p.row(r));
            const auto* v = reinterpret_cast<const std::uint8_t*>(q.row(r));
            // Compares the four bytes of each pixel and stops at width x 4, which leaves out any
            // padding at the end of a row. Keeping the largest difference lets one misplaced pixel
            // fail the test, where an average would hide it.
            for (int i = 0; i < p.width() * 4; ++i) worst = std::max(worst, std::abs(int(u[i]) - int(v[i])));
        }
        EXPECT_LE(worst, 1);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/five_line_streamed_" + std::to_string(c.type) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*decoded->image)).ok());
    }
}

TEST_F(FiveLines, MissingPhotosAreCountedAndSavedFilesCarryNoMetadata) {
    // The usual photos share one colour and the one to be deleted has another, so neither can be
    // mistaken for the tint expected in an empty slot.
    const auto blank = solidPicture(400, 300, slotColour(2));
    writePhoto("a.jpg", blank, "2024:05:06 08:00:00", "Line Camera A");
    writePhoto("b.jpg", blank, "2024:05:06 09:00:00", "Line Camera B");
    writePhoto("gone.jpg", solidPicture(300, 300, slotColour(1)), "2024:05:06 10:00:00", "Line Camera G");
    openLibrary();
    for (vl::LabType type : {29, 30}) {
        SCOPED_TRACE(type);
        const gfx::Size canvas = type == 29 ? gfx::Size{390, kRowHeight} : gfx::Size{kColumnWidth, 700};
        auto lab = filled(type, canvas, 0);
        // Every slot a photo of the same day: still no metadata.
        for (std::size_t i = 0; i < 5; ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed(i % 2 ? "b.jpg" : "a.jpg"), lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(700);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        EXPECT_FALSE(result.imageInfo.has_value());
        const fs::path path = tmp / ("line-" + std::to_string(type) + ".jpg");
        // The null second argument passes no image information, matching the result's empty
        // imageInfo.
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, nullptr, path.string()));
        const std::string sizeText = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " ";
        // identify prints the size followed by a space, and exiftool with three -s options prints
        // bare values, one to a line, leaving out tags that are absent. For the row the text is
        // "700x462 Display P3" and a line end; a surviving camera model would add a line.
        EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                      runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
                  sizeText + "Display P3\n");

        // A photo replaced and then deleted behind the library's back: counted, its slot empty.
        lab->nodeArray[0]->setupWithPhoto(assetNamed("gone.jpg"), lab->nodeArray[0]->targetRatio);
        lab->setupViews();
        // The file is moved after the node and the views have been given its asset, so the loss
        // comes to light when the export reads the photo.
        fs::rename(root / "gone.jpg", tmp / "gone.jpg");
        result = lab->exportJob(700).render();
        ASSERT_TRUE(result.image);
        // The export still yields a picture when a photo is missing; the count and ok() tell the
        // caller that it is incomplete.
        EXPECT_EQ(result.missingPhotoCount, 1);
        EXPECT_FALSE(result.ok());
        const double scale = 700 / (type == 29 ? canvas.width : canvas.height);
        const gfx::Rect f = lab->frameArray[0];
        // The slot must show the same tint as one that never had a photo.
        EXPECT_TRUE(near(result.image->pixelAt(int(f.midX() * scale), int(f.midY() * scale)), kTintOverWhite, 8));
        // Putting the file back serves the next export and also the second pass of the loop, which
        // uses the same photo for the column.
        fs::rename(tmp / "gone.jpg", root / "gone.jpg");
        EXPECT_EQ(lab->exportJob(700).render().missingPhotoCount, 0);   // recounted by every export
    }
}

}  // namespace
