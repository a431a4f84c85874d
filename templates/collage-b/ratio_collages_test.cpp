// The ratio-array collages of columns (50, 95, 109): the creation table, each geometry's fit and
// height-bound branches, the set-ups' Auto canvases with the middle pair re-targeted, corners, and
// exports measured by their pixels and read back from saved files (one per metadata rule).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/ratio_array_lab_view.h"
#include "platform/ui/window.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::RatioArrayLabView;

// Returns what the command printed on standard output, or an empty string if it could not be
// started. The exit status is not looked at, so a failing tool shows up as a mismatch with the
// expected text.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// One flat colour, so a slot can be recognised from a single pixel however the picture is cropped
// to it.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// The slot index picks one of three colour families by i % 3 and shifts one channel between 40 and
// 219. Slot 0 gives 220, 40, 40; slot 1 gives 40, 200, 77; slot 5 gives 45, 50, 210, since 5 * 37
// = 185 wraps to 5. None comes near the white canvas or the empty tint.
gfx::RGBA8 slotColour(std::size_t i) {
    const std::uint8_t v = std::uint8_t(40 + (i * 37) % 180);
    switch (i % 3) {
    case 0: return {220, v, 40, 255};
    case 1: return {40, 200, v, 255};
    default: return {v, 50, 210, 255};
    }
}

// Divided in single precision and then widened, as the views do with their creation ratios, so the
// tests can compare with exact equality.
const double f43 = double(4.0f / 3.0f), f916 = double(9.0f / 16.0f), f07 = double(0.7f), f08 = double(0.8f);
const gfx::RGBA8 kWhite{255, 255, 255, 255};
const gfx::RGBA8 kTintOverWhite{239, 242, 245, 255};   // the canvas tint at 0.8 over white

double maxY(const gfx::Rect& r) { return r.y() + r.height(); }
double maxX(const gfx::Rect& r) { return r.x() + r.width(); }

// Offers two ways to a laid-out view: laidOut uses a canvas the test picks, while setUp lets the
// member's own editor set-up work out the canvas first.
class RatioCollages : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    static std::shared_ptr<RatioArrayLabView> laidOut(vl::LabType type, gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<RatioArrayLabView>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        // Switched off before setupViews, which passes this flag on to the item views as it binds
        // them.
        lab->allowLoadImage = false;
        // The frame has to be set first, because setupViews takes the canvas size from the view's
        // bounds.
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    // The set-up's canvas at W0 x Hmax, then laid out there.
    static std::shared_ptr<RatioArrayLabView> setUp(vl::LabType type, double width, double maxHeight, gfx::Size* size) {
        auto setup = vl::LabSetupRegistry::shared().setupFor(type);
        EXPECT_TRUE(setup && setup->create && setup->size);
        if (!setup) return nullptr;
        // Value-initialised, so the fields not filled in below start from their defaults rather
        // than from stray memory.
        vl::LabSetupContext context{};
        context.labType = type;
        context.minWidth = width;
        context.viewWidth = width;
        context.maxContainerHeight = maxHeight;
        auto lab = std::dynamic_pointer_cast<RatioArrayLabView>(setup->create(context));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        *size = setup->size(*lab, context);
        // The size call above does more than answer: for member 95 it also re-targets the middle
        // pair's nodes. It therefore has to come before the layout.
        lab->setFrame({gfx::Point{}, *size});
        lab->setupViews();
        return lab;
    }

    // Saves through the app's own save function, then lets two outside tools read the file, so the
    // result rests on what was written and not on the info in memory. The text is the pixel size,
    // the colour profile's name and the camera model. With -s three times exiftool prints bare
    // values, and a tag that is absent adds no line.
    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(RatioCollages, CreationTable) {
    host::testing::Harness h("phone-390");
    // One padding number stands for all four sides; the checks below compare the top with it and
    // chain the other three to the top.
    struct Case {
        vl::LabType type;
        std::vector<double> ratios;
        double canvasRatio;
        const char* canvasLabel;
        std::int64_t padding, spacing, corner, thumbPadding, thumbSpacing, thumbCorner, maxNodeCount;
    };
    const Case cases[] = {
        {50, {1, f43, f07, f916, 2.5}, double(10.0f / 7.0f), "", 25, 8, 0, 10, 3, 0, 1},
        {95, {f43, f916, f43, 1, 1, f43, f916, f43}, -1, "Auto", 40, 8, 10, 20, 4, 5, 8},
        {109, {f43, 1, f916, 1, f08}, -1, "Auto", 40, 4, 0, 20, 2, 0, 5},
    };
    // Pins the widened value: 4.0f / 3.0f is not the double 4.0 / 3.0, which would fail the exact
    // comparisons below.
    EXPECT_EQ(f43, 1.3333333730697632);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        for (bool thumb : {false, true}) {
            auto lab = std::dynamic_pointer_cast<RatioArrayLabView>(vl::LabRegistry::shared().makeLab(c.type, thumb));
            ASSERT_TRUE(lab);
            const vl::LabSettings& s = lab->settings();
            EXPECT_EQ(lab->ratioArray, c.ratios);
            // Stops here on a wrong count, because the loop below indexes the nodes by the table's
            // ratios.
            ASSERT_EQ(lab->nodeArray.size(), c.ratios.size());
            for (std::size_t i = 0; i < c.ratios.size(); ++i) {
                // A new node starts with its slot's creation ratio as its target, bit for bit.
                EXPECT_EQ(lab->nodeArray[i]->targetRatio, c.ratios[i]);
                EXPECT_TRUE(lab->nodeArray[i]->emptyNode());   // thumbnails show tinted slots
            }
            EXPECT_EQ(s.canvasRatio, c.canvasRatio);
            EXPECT_EQ(s.canvasRatioString, c.canvasLabel);
            EXPECT_TRUE(s.allowPaper && s.allowCanvasRatio && s.autoCanvasRatio);
            EXPECT_FALSE(s.allowItemRatio);
            EXPECT_EQ(s.paddingTop, thumb ? c.thumbPadding : c.padding);
            EXPECT_EQ(s.paddingBottom, s.paddingTop);
            EXPECT_EQ(s.paddingLeft, s.paddingTop);
            EXPECT_EQ(s.paddingRight, s.paddingLeft);
            EXPECT_EQ(s.itemSpacing, thumb ? c.thumbSpacing : c.spacing);
            EXPECT_EQ(s.itemCorner, thumb ? c.thumbCorner : c.corner);
            EXPECT_EQ(s.maxNodeCount, c.maxNodeCount);
            // The thumbnail geometry hands out the same ratios whether the view is a thumbnail or
            // editable.
            EXPECT_EQ(lab->thumbGeometry().ratioArray, c.ratios);
        }
    }
}

TEST_F(RatioCollages, GeometryBranches) {
    host::testing::Harness h("phone-390");
    // The five mix on its stored 10:7 ratio is height-bound: full height between the paddings,
    // centred across by the equal padding weights.
    {
        // A 500 x 350 canvas has the 10:7 ratio, and the paddings of 25 leave 300 points of
        // height, from 25 to 325.
        auto lab = laidOut(50, {500, 350});
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 5u);
        EXPECT_NEAR(f[0].y(), 25, 1e-9);
        EXPECT_NEAR(maxY(f[4]), 325, 1e-9);
        EXPECT_NEAR(maxY(f[3]), 325, 1e-9);                       // the narrow column stands on the bottom
        EXPECT_NEAR(maxY(f[2]) + 8, f[4].y(), 1e-9);              // slot 2 stands on the banner
        EXPECT_NEAR(f[0].x(), 500 - maxX(f[3]), 1e-3);            // even slack left and right
        // The factor is 3/7 in single precision. It differs from the exact quotient by about 4e-9,
        // which over a banner hundreds of points wide is more than the tolerance allows.
        EXPECT_NEAR(f[3].width(), f[4].width() * double(3.0f / 7.0f), 1e-9);
        EXPECT_LT(f[2].height(), f[0].height() + f[1].height());  // a gap above slot 2
    }
    // Fitting at full width on a tall canvas: the slack is shared by the padding weights, a
    // quarter above with 10 over 30.
    {
        auto lab = laidOut(95, {390, 900});
        lab->editSettings([](vl::LabSettings& s) {
            s.paddingTop = 10;
            s.paddingBottom = 30;
        });
        // Slot rectangles are worked out inside setupViews, so the edited paddings reach the
        // frames only with another pass.
        lab->setupViews();
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 8u);
        // The content's height, read off the first column: from the top of slot 0 to the bottom of
        // slot 2.
        const double C = maxY(f[2]) - f[0].y();
        // The top weight is 10 / (10 + 30) = 0.25. The columns are 98 wide, so the first is 73.5 +
        // 174.2 + 73.5 + 16 = 337.2 high, and a quarter of the remaining 562.8 puts slot 0 at
        // about 140.7. The slack is taken from the whole canvas, paddings included.
        EXPECT_NEAR(f[0].y(), 0.25 * (900 - C), 1e-9);
        EXPECT_NEAR(f[0].x(), 40, 1e-9);
        // Three equal columns share the width left by two paddings of 40 and two gaps of 8: 294 /
        // 3 = 98.
        EXPECT_NEAR(f[3].width(), (390 - 80 - 16) / 3.0, 1e-9);
    }
    // Height-bound: only the middle pair fills the height; the outer columns keep their ratios.
    {
        auto lab = laidOut(95, {600, 400});
        const auto& f = lab->frameArray;
        EXPECT_NEAR(f[3].y(), 40, 1e-9);
        EXPECT_NEAR(maxY(f[4]), 360, 1e-9);
        // With the pair's ends at 40 and 360 and a gap of 8 between them, each slot is 156 high,
        // whatever its own ratio asks for.
        EXPECT_NEAR(f[3].height(), f[4].height(), 1e-9);
        EXPECT_NEAR(f[0].width() / f[0].height(), f43, 1e-9);
        // Equal side paddings weigh the same, so the width left over is split evenly.
        EXPECT_NEAR(f[0].x(), 600 - maxX(f[7]), 1e-9);
    }
    // The piece five: slot 1 shares slot 0's bottom edge, slot 4 reaches the right edge under it.
    for (gfx::Size size : {gfx::Size{390, 900}, gfx::Size{600, 400}}) {
        // The same relations must hold under both fits. At 390 x 900 the block is bound by its
        // width and is about 444 high; at 600 x 400 it is bound by the 320 points between the
        // paddings and is only about 223 wide.
        auto lab = laidOut(109, size);
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 5u);
        EXPECT_NEAR(maxY(f[1]), maxY(f[0]), 1e-9);
        EXPECT_NEAR(maxX(f[4]), maxX(f[1]), 1e-9);
        EXPECT_NEAR(f[4].y(), f[2].y(), 1e-9);
        // The layout counts in thirds: slot 0 takes two units of width and slot 2 takes one.
        EXPECT_NEAR(f[0].width(), 2 * f[2].width(), 1e-9);
    }
}

TEST_F(RatioCollages, SetUpCanvases) {
    host::testing::Harness h("phone-390");
    struct Case {
        vl::LabType type;
        double width, maxHeight;
        gfx::Size expected;
    };
    // The unit width of member 109: the top row is two units, one gap of 4 and one unit, so (390 -
    // 80 - 4) / 3 = 102.
    const double t = (390 - 80 - 4) / 3.0;
    // The column width of member 95 at full width, 98.
    const double J = (390 - 80 - 16) / 3.0;
    // The first column at that width sets the canvas height: three photos, two gaps of 8 and two
    // paddings of 40, about 417.2.
    const double eightH = J / f43 + J / f916 + J / f43 + 16 + 80;
    // The reverse sum for a canvas 400 high: the 304 points left for photos, divided by the
    // column's height per unit of width, give a column about 92.7 wide.
    const double Jc = (400 - 80 - 16) / (1 / f43 + 1 / f916 + 1 / f43);
    // Each Auto member appears twice, once with room to spare and once capped. At 390 wide, member
    // 109 wants 153 + 181.3 + 102 + 88 = 524.3, which fits under 800. Under 400 the height is held
    // at 400 and the width shrinks to 3 * 312 / 4.2778 + 84, about 302.8. Member 95 wants 417.2
    // and is capped in the same way, to about 374.2 wide.
    const Case cases[] = {
        {50, 390, 800, {390, 390}},   // a square around the content
        {109, 390, 800, {390, 1.5 * t + 16 * t / 9 + t + 8 + 80}},
        {109, 390, 400, {3 * (400 - 80 - 8) / 4.277777671813965 + 4 + 80, 400}},
        {95, 390, 800, {390, eightH}},
        {95, 390, 400, {3 * Jc + 16 + 80, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.maxHeight));
        gfx::Size size;
        auto lab = setUp(c.type, c.width, c.maxHeight, &size);
        ASSERT_TRUE(lab);
        EXPECT_NEAR(size.width, c.expected.width, 1e-9);
        EXPECT_NEAR(size.height, c.expected.height, 1e-9);
        const auto& f = lab->frameArray;
        // Member 50 is left out because its square canvas is not cut to the content's height, so
        // slot 0 need not sit at the padding.
        if (c.type != 50) {
            // An Auto canvas has no vertical slack: the content starts at the top padding.
            EXPECT_NEAR(f[0].y(), 40, 1e-4);
        }
        if (c.type == 95) {
            // The middle pair fills the first column's height; its nodes' ratio says so.
            EXPECT_NEAR(maxY(f[4]), maxY(f[2]), 1e-4);
            // Half the height between the paddings after the gap of 8. On the 417.2 high canvas
            // that is about 164.6, so the pair's ratio becomes 98 / 164.6, about 0.595, in place
            // of the 1 it was created with.
            const double half = (size.height - 80 - 8) / 2;
            EXPECT_NEAR(lab->nodeArray[3]->targetRatio, f[3].width() / half, 1e-9);
            // Compared exactly, since both nodes of the pair are to carry one and the same value.
            EXPECT_EQ(lab->nodeArray[4]->targetRatio, lab->nodeArray[3]->targetRatio);
        }
    }
    // A ratio canvas takes the canvas ratio and leaves the middle pair as it was.
    gfx::Size size;
    // The first set-up runs on Auto, so the middle pair is already re-targeted when the canvas is
    // switched to 3:4.
    auto lab = setUp(95, 390, 800, &size);
    lab->editSettings([](vl::LabSettings& s) {
        s.canvasRatio = 0.75;
        s.canvasRatioString = "3:4";
    });
    // Read after the Auto set-up, so this is the re-targeted value and not the creation ratio of
    // 1.
    const double before = lab->nodeArray[3]->targetRatio;
    auto setup = vl::LabSetupRegistry::shared().setupFor(95);
    vl::LabSetupContext context{};
    context.minWidth = 390;
    context.maxContainerHeight = 800;
    // 390 / 0.75 = 520, which is below the 800 allowed, so no cap applies.
    EXPECT_EQ(setup->size(*lab, context), gfx::Size(390, 520));
    // Fitting the pair to the 520 high canvas would have given 98 / 216, about 0.454; exact
    // equality shows that the nodes were not touched.
    EXPECT_EQ(lab->nodeArray[3]->targetRatio, before);
}

TEST_F(RatioCollages, CornersShowOnPaperMembersOnly) {
    host::testing::Harness h("phone-390");
    for (vl::LabType type : {50L, 95L, 109L}) {
        SCOPED_TRACE(type);
        auto lab = laidOut(type, {390, 600});
        lab->setItemCorner(12);
        // The setting reads 12 for member 50 too; only what its layers show differs.
        EXPECT_EQ(lab->itemCorner(), 12);
        // Read before any new layout, so this covers setItemCorner on its own; the check after
        // setupViews covers the layout's way of setting the corner.
        const double shown = lab->itemViewArray[0]->layer()->cornerRadius();
        EXPECT_EQ(shown, type == 50 ? 0 : 12);
        lab->setupViews();
        EXPECT_EQ(lab->itemViewArray[1]->layer()->cornerRadius(), type == 50 ? 0 : 12);
    }
}

TEST_F(RatioCollages, ExportsSizePixelsAndEmptyFill) {
    host::testing::Harness h("phone-390");
    struct Case { vl::LabType type; gfx::Size canvas; double width; gfx::RGBA8 emptyFill; };
    // A square, a tall and a wide canvas, so both branches of the size rule below are used, and
    // one width with a fraction to show that it is cut off.
    const Case cases[] = {
        {50, {390, 390}, 1080, kTintOverWhite},
        {95, {390, 700}, 1080.5, kTintOverWhite},
        {109, {600, 400}, 2000, kTintOverWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = laidOut(c.type, c.canvas);
        // Leaving one slot without a photo lets the same picture show the empty fill.
        const std::size_t filled = lab->nodeArray.size() - 1;   // the last slot stays empty
        // Passing the node's own target ratio back keeps the slot's shape, so putting in a 4:3
        // picture does not change the layout.
        for (std::size_t i = 0; i < filled; ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        lab->setItemCorner(20);
        // Binds the new photos and refreshes the frames that the pixel checks below read.
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        // The requested width loses its fraction: 1080.5 counts as 1080.
        const double m = std::trunc(c.width), w = c.canvas.width, hh = c.canvas.height;
        // The request applies to the shorter side, and the longer one is cut to a whole pixel. 600
        // x 400 at 2000 gives 3000 x 2000; 390 x 700 at 1080.5 gives 1080 x 1938, from 1938.46. A
        // square takes the second branch.
        const gfx::Size expected = w > hh ? gfx::Size(std::trunc(w / hh * m), m) : gfx::Size(m, std::trunc(hh / w * m));
        EXPECT_EQ(job.size(), expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), expected);
        // Pixels per point, used to carry frames from the canvas into the picture: 3000 / 600 = 5
        // for the wide case.
        const double k = expected.width / w;
        for (std::size_t i = 0; i < lab->frameArray.size(); ++i) {
            const gfx::Rect f = lab->frameArray[i];
            // The centre of a slot is far from seams and rounded corners, so it must show the
            // photo's colour, or the empty fill in the last slot.
            EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * k), int(f.midY() * k)), i < filled ? slotColour(i) : c.emptyFill, 8))
                << "slot " << i;
        }
        // The paper members round the photo by the corner; the five mix never does.
        const gfx::Rect f0 = lab->frameArray[0];
        // Two pixels in from both edges lies well outside the arc of a 20 point corner, so a
        // rounded photo leaves the canvas visible there and a square one covers it.
        const gfx::RGBA8 corner = picture->pixelAt(int(f0.x() * k + 2), int(f0.y() * k + 2));
        EXPECT_TRUE(near(corner, c.type == 50 ? slotColour(0) : kWhite, 8));
        // This pixel is in the margin, where only the white sheet shows.
        EXPECT_TRUE(near(picture->pixelAt(2, 2), kWhite, 2));
        // The picture is left in the test output directory to be looked at; only the writing is
        // checked.
        EXPECT_TRUE(base::files::writeFileAtomically(
                        std::string(VL_TEST_OUTPUT_DIR) + "/ratio_export_" + std::to_string(c.type) + ".png", gfx::encodePNG(*picture))
                        .ok());
    }
}

TEST_F(RatioCollages, StreamedPhotosKeepTheirRoundedCorners) {
    // A paper member's library photos are streamed from their files with the corners cut from the
    // rows as they come: the corner shows as much canvas as a photo rounded whole (an in-memory
    // picture), in the whole picture and in the JPEG drawn in strips alike.
    host::testing::Harness h("phone-390");
    auto lab = laidOut(95, {390, 700});
    for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("r" + std::to_string(i) + ".jpg")).string(), *solidPicture(400, 300, slotColour(i)),
                                        gfx::ImageFileType::JPEG, 0.95, nullptr));
    // Opened after the files are written, so that assetNamed can find them below.
    openLibrary();
    // Gives the share of near-white pixels in a square at a slot's top left corner. Starting at
    // the next whole pixel keeps the white margin outside the slot from being counted.
    auto cornerCanvasShare = [](const gfx::ImagePtr& picture, const gfx::Rect& f, double k, int side) {
        int white = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                white += near(picture->pixelAt(int(std::ceil(f.x() * k)) + x, int(std::ceil(f.y() * k)) + y), kWhite, 24) ? 1 : 0;
        return double(white) / (side * side);
    };
    double shares[3] = {};
    // Way 0 renders in-memory pictures and way 1 library photos, both as a whole picture; way 2
    // takes the same library photos through the JPEG drawn in strips.
    for (int way = 0; way < 3; ++way) {
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i) {
            if (way == 0)
                lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
            else
                lab->nodeArray[i]->setupWithPhoto(assetNamed("r" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
        }
        lab->setItemCorner(20);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(1080);
        gfx::ImagePtr picture;
        if (way < 2) {
            picture = job.render().image;
        } else {
            // The JPEG is decoded again so that the pixel checks are the same for the three ways.
            const vl::LabExportJPEG jpeg = job.renderJPEG(gfx::kDefaultJPEGQuality);
            ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
            const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
            ASSERT_TRUE(decoded);
            picture = decoded->image;
        }
        ASSERT_TRUE(picture);
        // The sizes have to agree, because the scale below is taken from the job and applied to
        // the picture.
        ASSERT_EQ(picture->pixelSize(), job.size());
        const double k = job.size().width / 390;
        // The corner radius in pixels, int(20 * 1080 / 390) = 55, so the measured square just
        // holds the corner's quarter circle.
        const int side = int(20 * k);
        shares[way] = cornerCanvasShare(picture, lab->frameArray[0], k, side);
        // A quarter circle covers pi / 4 of its square, leaving about 0.215 as canvas, some 650 of
        // the 3025 pixels. The tolerance leaves room for blended pixels along the arc.
        EXPECT_NEAR(shares[way], 1 - 3.14159265 / 4, 0.04) << "way " << way;
        // The arc's centre, 20 points in from both edges, must be photo; this catches a corner
        // that was cut too deep.
        EXPECT_TRUE(near(picture->pixelAt(int((lab->frameArray[0].x() + 20) * k), int((lab->frameArray[0].y() + 20) * k)),
                         slotColour(0), 10));
    }
    // Compared with each other more tightly than with the ideal circle: first streamed against
    // in-memory, then strips against the whole picture.
    EXPECT_NEAR(shares[1], shares[0], 0.02);
    EXPECT_NEAR(shares[2], shares[1], 0.02);
}

// The largest difference of any channel between two decoded JPEGs of the same size.
int worstLevel(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const gfx::DecodeResult x = gfx::decodeImage(a), y = gfx::decodeImage(b);
    // 256 is one more than two bytes can differ by, so a failed decode or a size mismatch fails
    // whatever limit the caller sets.
    if (!x || !y || x->image->pixelSize() != y->image->pixelSize()) return 256;
    const gfx::Bitmap &p = *x->image->bitmap(), &q = *y->image->bitmap();
    int worst = 0;
    // Rows are fetched one at a time, so padding at the end of a row would not be compared.
    for (int r = 0; r < p.height(); ++r) {
        const auto* u = reinterpret_cast<const std::uint8_t*>(p.row(r));
        const auto* v = reinterpret_cast<const std::uint8_t*>(q.row(r));
        for (int i = 0; i < p.width() * 4; ++i) worst = std::max(worst, std::abs(int(u[i]) - int(v[i])));
    }
    return worst;
}

TEST_F(RatioCollages, SlotsMadeInRunsMatchTheWholePicture) {
    // In the JPEG drawn in strips, a slot that reaches across the top of a strip below its own (the
    // columns' staggered slots) is streamed in runs, one for each strip, by readers of their own:
    // it decodes to the whole picture's pixels within a level, rounded corners, a photo that breaks
    // off in its lower half and one deleted behind the library's back included (each counted once).
    host::testing::Harness h("phone-390");
    // Detail in both directions matters here: in a flat picture, a run that started a row too
    // early or too late would look the same as a correct one.
    auto patterned = [](int w, int h, int seed) {
        auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The seed sets the stripes' width and green level, so the four files differ: seed
                // 1 gives stripes 4 pixels wide at 65, seed 4 gives 7 pixels at 140. The bands are
                // 7 rows high and return every 21 rows.
                const bool stripe = (x / (3 + seed)) % 2 == 0, band = (y / 7) % 3 == 0;
                b->setPixel(x, y, {std::uint8_t(255 * x / w), std::uint8_t(stripe ? 40 + 25 * seed : 200),
                                   std::uint8_t(band ? 255 * y / h : 90), 255});
            }
        return gfx::Image::make(b);
    };
    ASSERT_TRUE(gfx::writeImageFile((root / "wide.jpg").string(), *patterned(1600, 900, 1), gfx::ImageFileType::JPEG, 0.8));
    ASSERT_TRUE(gfx::writeImageFile((root / "tall.jpg").string(), *patterned(800, 1422, 2), gfx::ImageFileType::JPEG, 0.95));
    ASSERT_TRUE(gfx::writeImageFile((root / "cut.jpg").string(), *patterned(800, 1422, 3), gfx::ImageFileType::JPEG, 0.95));
    ASSERT_TRUE(gfx::writeImageFile((root / "gone.jpg").string(), *patterned(800, 1422, 4), gfx::ImageFileType::JPEG, 0.95));
    openLibrary();
    // Looked up while the files are still whole; the damage below happens after the library has
    // listed them.
    const auto wide = assetNamed("wide.jpg"), tall = assetNamed("tall.jpg"), cut = assetNamed("cut.jpg"),
               gone = assetNamed("gone.jpg");
    const auto full = base::files::readFile(root / "cut.jpg");
    ASSERT_TRUE(full);
    // Keeps the first three quarters of the bytes, so the start of the file still reads as a JPEG
    // and the data ends partway down the picture.
    ASSERT_TRUE(base::files::writeFileAtomically(root / "cut.jpg",
                                                 std::vector<std::uint8_t>(full->begin(), full->begin() + long(full->size() * 3 / 4))));
    fs::remove(root / "gone.jpg");

    // Photos are listed in slot order, one for each slot, and missing is the number of slots whose
    // photo cannot be read in full.
    struct Case { vl::LabType type; gfx::Size canvas; double width; std::vector<photos::Asset> photos; int missing; };
    // Several slots share one asset, so the same file is read for different slots. The second case
    // holds both the cut and the deleted photo, hence 2.
    const Case cases[] = {
        {50, {390, 390}, 1500, {tall, wide, tall, tall, wide}, 0},
        {95, {390, 420}, 1600.5, {wide, tall, wide, cut, tall, wide, gone, wide}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto lab = laidOut(c.type, c.canvas);
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(c.photos[i], lab->nodeArray[i]->targetRatio);
        lab->setupViews();
        // The two exports use separate jobs made from the same laid-out view, so only the way of
        // drawing differs.
        const vl::LabExportResult whole = lab->exportJob(c.width).render();
        ASSERT_TRUE(whole.image);
        const vl::LabExportJPEG banded = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(whole.missingPhotoCount, c.missing);
        EXPECT_EQ(banded.missingPhotoCount, c.missing);
        // The whole picture is encoded at the same quality first, so both sides carry the same
        // JPEG loss and a larger difference would come from the drawing.
        EXPECT_LE(worstLevel(gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality), banded.bytes), 1);
        EXPECT_TRUE(base::files::writeFileAtomically(
                        std::string(VL_TEST_OUTPUT_DIR) + "/ratio_runs_" + std::to_string(c.type) + ".jpg", banded.bytes)
                        .ok());
    }
}

TEST_F(RatioCollages, ReadBackMetadataRulesAndMissingPhoto) {
    host::testing::Harness h("phone-390");
    // The eight files get the same capture time and camera model, so the same-day condition holds
    // for whichever of them a collage uses.
    base::Value::Dictionary exif{{"DateTimeOriginal", base::Value("2024:05:06 08:00:00")}};
    base::Value::Dictionary tiff{{"Model", base::Value("Phone Camera A")}};
    base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("p" + std::to_string(i) + ".jpg")).string(), *solidPicture(400, 300, slotColour(i)),
                                        gfx::ImageFileType::JPEG, 0.95, &props));
    openLibrary();
    struct Case { vl::LabType type; const char* reading; };
    // The five mix carries the same-day photos' metadata; the paper members none.
    const Case cases[] = {{50, "1080x1080 Display P3\nPhone Camera A\n"}, {95, "1080x1080 Display P3\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A square canvas makes the export 1080 x 1080 for both members, so the expected texts
        // differ only in the model line.
        auto lab = laidOut(c.type, {390, 390});
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed("p" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
        vl::LabExportResult result = lab->exportJob(1080).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        EXPECT_EQ(savedReading(result.image, result.imageInfo, "r" + std::to_string(c.type) + ".jpg"), c.reading);
    }
    // A photo deleted behind the library's back is counted.
    auto lab = laidOut(109, {390, 600});
    // Member 109 has five slots, so it uses p0 to p4 and the file moved below is one of them.
    for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
        lab->nodeArray[i]->setupWithPhoto(assetNamed("p" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
    // Moved after the nodes hold their assets and before the export, so the loss is met only when
    // the photo is read.
    fs::rename(root / "p2.jpg", tmp / "p2.jpg");
    vl::LabExportResult result = lab->exportJob(1080).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
    // One missing photo is enough for the result not to count as ok.
    EXPECT_FALSE(result.ok());
}

}  // namespace
