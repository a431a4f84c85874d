// The mirror (13): its two modes and catalogue row, the four sides with the mirrored crop, the
// fade and its stops, the editor's set-up and hooks, and exports measured by their pixels and read
// back from the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects.h"
#include "templates/effects/single_mirror_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::SingleMirrorView;

// How two pictures of one size differ: the pixels more than a level apart in any channel, the
// largest difference and the peak signal-to-noise ratio in dB (99 when they agree).
struct Apart {
    // A fresh Apart describes two identical pictures, so pixelsApart only has to record departures
    // from that.
    long differ = 0;
    int most = 0;
    double psnr = 99;
};
// Walks the size of a and reads b at the same coordinates, so the caller must have checked first
// that the sizes match. Alpha is left out: only red, green and blue count.
Apart pixelsApart(const gfx::Image& a, const gfx::Image& b) {
    Apart out;
    double sum = 0;
    const gfx::Size s = a.pixelSize();
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x) {
            const gfx::RGBA8 p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            int d = 0;
            for (int c : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                d = std::max(d, std::abs(c));
                sum += double(c) * c;
            }
            out.most = std::max(out.most, d);
            // A difference of one level is taken as rounding and not counted here, though it still
            // enters the sum and the largest difference.
            if (d > 1) ++out.differ;
        }
    // The mean squared error is taken over three channels per pixel. 80 dB, for instance, means a
    // mean of 65025 / 10^8 = 0.00065, or about one channel in 1500 off by a single level. A zero
    // sum keeps the default 99, since the quotient would divide by zero.
    if (sum > 0) out.psnr = 10 * std::log10(255.0 * 255.0 * 3 * s.width * s.height / sum);
    return out;
}

// Collects only what the command writes to standard output. Neither a failure to start nor the
// exit status is reported, so a failed command shows up as text lacking from the caller's
// comparison.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Three colours far apart in red and blue, so that a swapped half or a reflection that does not
// show cannot pass within the tolerances below. Black is the canvas colour the fade runs into.
const gfx::RGBA8 kRed{220, 40, 40, 255}, kBlue{40, 60, 210, 255}, kBlack{0, 0, 0, 255};

// Left half red, right half blue.
gfx::ImagePtr halves(int w, int h) {
    // The bitmap has no alpha, so any darkening in an export comes from the fade and not from the
    // photo. It is in Display P3, the profile the saved exports are expected to carry, so its
    // values can be compared with the exported ones directly.
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, x < w / 2 ? kRed : kBlue);
    return gfx::Image::make(bitmap);
}

// Readies the photo library and the lab registry for each test, then hands out laid-out mirrors.
// Tests that need library photos write them into the root folder and call openLibrary themselves.
class SingleMirror : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // Binds the photo and sets the side before the frame and setupViews, because the layout
    // depends on both the photo's ratio and the side. A null photo leaves the slot empty for the
    // caller to fill. The result is null, with a failure recorded, when the registry yields no
    // mirror.
    static std::shared_ptr<SingleMirrorView> laidOut(host::testing::Harness& h, gfx::Size size, std::int64_t side,
                                                     gfx::ImagePtr photo) {
        auto lab = std::dynamic_pointer_cast<SingleMirrorView>(vl::LabRegistry::shared().makeEditable(13));
        // EXPECT with an explicit return, because ASSERT can only be used in functions returning
        // void.
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        if (photo) lab->nodeArray[0]->setupWithPhoto(photo, -1);
        lab->setPostion(side);
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        // Lets queued work finish, so that callers find the slot's picture and its reflection in
        // place.
        EXPECT_TRUE(h.runUntilIdle(10));
        return lab;
    }
};

TEST_F(SingleMirror, ModesRegistryAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<SingleMirrorView>(vl::LabRegistry::shared().makeThumb(13));
    auto live = std::dynamic_pointer_cast<SingleMirrorView>(vl::LabRegistry::shared().makeEditable(13));
    ASSERT_TRUE(thumb && live);
    struct Case { std::shared_ptr<SingleMirrorView> lab; bool thumb; double target; };
    for (const Case& c : {Case{thumb, true, 0.5625}, Case{live, false, -1}}) {
        SCOPED_TRACE(c.thumb);
        const vl::LabSettings& s = c.lab->settings();
        EXPECT_EQ(s.maxNodeCount, 1);
        ASSERT_EQ(c.lab->nodeArray.size(), 1u);
        EXPECT_EQ(c.lab->nodeArray[0]->emptyNode(), !c.thumb);   // the demo photo in the thumbnail
        // An exact comparison is sound here: 0.5625 is 9/16, which a double holds without
        // rounding.
        EXPECT_EQ(c.lab->nodeArray[0]->targetRatio, c.target);
        EXPECT_EQ(c.lab->isUserInteractionEnabled(), !c.thumb);
        // The ratio is worked out in float and then widened, which gives about 1.33333337.
        // Comparing with a double 4.0 / 3 would fail.
        EXPECT_EQ(s.canvasRatio, double(4.0f / 3.0f));
        EXPECT_EQ(s.itemRatio, -1);
        EXPECT_TRUE(s.allowItemRatio);
        EXPECT_EQ(s.canvasColorArray, std::vector<gfx::Color>{gfx::Color::displayP3(0, 0, 0, 1)});
        EXPECT_EQ(c.lab->postion, 2);
        EXPECT_EQ(c.lab->gradientStartPosition, 1);
        EXPECT_EQ(c.lab->gradientEndPosition, 1);
        EXPECT_FALSE(c.lab->srcItemView->tapBlock);   // never selected
        EXPECT_EQ(c.lab->mirrorContainerView->layer()->mask(), c.lab->mirrorGradientLayer);
    }
    // The catalogue fits photo and reflection side by side, and binds the slot after the layout.
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(13);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->reloadDataAfterSetup);
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    const vl::LabThumbInput in = vl::LabThumbInput::of(*thumb);
    const gfx::Size fit = vl::LabThumbLayout::regularSize(*row, in, box);
    // Two pictures of ratio 0.5625 side by side are 2 x 0.5625 = 1.125 times as wide as high. The
    // first branch applies when the height that follows from the width fits, the second when the
    // height is the limit and the width follows from it.
    if (box.F() / 2 / 0.5625 <= box.G())
        EXPECT_EQ(fit, gfx::Size(box.F(), box.F() / 2 / 0.5625));
    else
        EXPECT_EQ(fit, gfx::Size(2 * box.G() * 0.5625, box.G()));
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(13, *thumb, box);
    EXPECT_EQ(thumb->bounds().size, frame.size);
    // The reflection is made from the picture the slot shows, so the loop has to run before either
    // can be checked.
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(thumb->srcItemView->imageView()->image());
    ASSERT_TRUE(thumb->mirrorImage);   // the reflection follows the shown picture
    EXPECT_EQ(thumb->mirrorImage->orientation(), gfx::Orientation::UpMirrored);
    EXPECT_EQ(thumb->mirrorImgView->image(), thumb->mirrorImage);
}

// Checks each side twice: as first laid out, then after the photo has been moved and enlarged
// within its slot. The alphas run left to right or top to bottom, so the opaque pair comes last
// when the reflection lies before the photo (0 and 1) and first when it lies after it (2 and 3).
TEST_F(SingleMirror, FourSidesMirrorTheCropAndFade) {
    host::testing::Harness h("phone-390");
    struct Case { std::int64_t side; gfx::Rect photo, mirror; gfx::Orientation orientation; std::array<double, 4> alphas; };
    // A 4:3 photo on a canvas 390 wide: 195 x 146.25 side by side, 390 x 292.5 stacked.
    const Case cases[] = {
        {0, {0, 292.5, 390, 292.5}, {0, 0, 390, 292.5}, gfx::Orientation::DownMirrored, {0, 0, 1, 1}},
        {1, {195, 0, 195, 146.25}, {0, 0, 195, 146.25}, gfx::Orientation::UpMirrored, {0, 0, 1, 1}},
        {2, {0, 0, 195, 146.25}, {195, 0, 195, 146.25}, gfx::Orientation::UpMirrored, {1, 1, 0, 0}},
        {3, {0, 0, 390, 292.5}, {0, 292.5, 390, 292.5}, gfx::Orientation::DownMirrored, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        // The view is 600 high, more than either layout needs (146.25 or 585), so the expected
        // frames follow from the width alone and start at the top.
        auto lab = laidOut(h, {390, 600}, c.side, halves(400, 300));
        EXPECT_EQ(lab->srcItemView->frame(), c.photo);
        EXPECT_EQ(lab->mirrorContainerView->frame(), c.mirror);
        ASSERT_TRUE(lab->mirrorImage);
        EXPECT_EQ(lab->mirrorImage->orientation(), c.orientation);
        // Comparing the bitmaps themselves shows that the reflection differs by orientation only
        // and holds no second copy of the pixels.
        EXPECT_EQ(lab->mirrorImage->bitmap(), lab->srcImage->bitmap());   // the same pixels
        EXPECT_EQ(SingleMirrorView::fadeAlphas(c.side), c.alphas);
        // The gradient is the container's mask, so it has to span the whole reflection for its
        // stops to be fractions of it.
        EXPECT_EQ(lab->mirrorGradientLayer->frame().size, c.mirror.size);
        // A re-framed photo moves its reflection: the mirrored view mirrors the crop.
        const auto& photoView = lab->srcItemView->imageView();
        // Stands in for a pan and pinch. If the picture filled a 195 x 146.25 slot, it is now
        // 292.5 wide at x = -40 and overhangs the right edge by 57.5. The reflection must overhang
        // the left edge by as much: 195 + 40 - 292.5 = -57.5, with y still -10.
        photoView->setFrame({-40, -10, photoView->frame().width() * 1.5, photoView->frame().height() * 1.5});
        lab->setupImageViews();
        const gfx::Rect f = photoView->frame(), m = lab->mirrorImgView->frame();
        const gfx::Size cs = c.mirror.size;
        if (c.side == 1 || c.side == 2)
            EXPECT_EQ(m, gfx::Rect(cs.width - f.x() - f.width(), f.y(), f.width(), f.height()));
        else
            EXPECT_EQ(m, gfx::Rect(f.x(), cs.height - f.y() - f.height(), f.width(), f.height()));
    }
}

TEST_F(SingleMirror, EditorSetUpAndHooks) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(13);
    ASSERT_TRUE(setup && setup->size);
    struct Case { std::int64_t side; double hmax; gfx::Size size; };
    // In the capped case the full width would need a height of 585, over the limit of 500. Each
    // half then gets 250, and a 4:3 photo 250 high is 333.33 wide.
    const Case cases[] = {
        {2, 700, {390, 146.25}},        // side by side: half the width over the ratio
        {3, 700, {390, 585}},           // stacked: twice the width over the ratio
        {0, 500, {500 * 0.5 * 4 / 3, 500}},   // capped: the width from the height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        vl::LabSetupContext context;
        context.labType = 13;
        context.minWidth = 390;
        context.maxContainerHeight = c.hmax;
        context.viewWidth = 390;
        vl::LabBaseViewPtr view = setup->create(context);
        auto& mirror = static_cast<SingleMirrorView&>(*view);
        // Photo and side both go into the size, so they are set before it is asked for.
        mirror.nodeArray[0]->setupWithPhoto(halves(400, 300), -1);
        mirror.setPostion(c.side);
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
    // The side strip and the shade slider.
    vl::LabSetupContext context;
    vl::LabBaseViewPtr view = setup->create(context);
    auto& mirror = static_cast<SingleMirrorView&>(*view);
    const auto& hooks = setup->hooks.panel;
    ASSERT_TRUE(hooks.variantPosition && hooks.applyVariant && hooks.gradientPositions && hooks.setGradientPosition);
    EXPECT_EQ(hooks.variantPosition(*view), 2);
    EXPECT_TRUE(hooks.applyVariant(*view, 1));
    EXPECT_EQ(mirror.postion, 1);
    // The flag picks the stop: true for the first, false for the second. Both start at 1, so the
    // first can move down to 0.3 freely, while 0.1 for the second is held at 0.3. The rule kept is
    // that the first stop never passes the second.
    hooks.setGradientPosition(*view, true, 0.3);
    hooks.setGradientPosition(*view, false, 0.1);   // not before the first stop
    EXPECT_EQ(hooks.gradientPositions(*view), (std::pair<double, double>{0.3, 0.3}));
    hooks.setGradientPosition(*view, false, 0.8);
    hooks.setGradientPosition(*view, true, 0.9);    // not after the second
    EXPECT_EQ(hooks.gradientPositions(*view), (std::pair<double, double>{0.8, 0.8}));
}

// Samples each export at points whose colour can be worked out by hand, then compares the
// strip-encoded JPEG with the picture drawn whole.
TEST_F(SingleMirror, ExportsMeasuredAtTheirPixels) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; std::int64_t side; double start, end; double width; };
    const Case cases[] = {{"phone-390", 2, 1, 1, 1080}, {"phone-375", 2, 0, 1, 1001}, {"phone-390", 1, 1, 1, 777},
                          {"phone-375", 3, 1, 1, 900}, {"phone-390", 0, 0, 1, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << " side " << c.side << " stops " << c.start << "-" << c.end);
        host::testing::Harness h(c.device);
        const bool sideways = c.side == 1 || c.side == 2;
        const gfx::Size canvas = sideways ? gfx::Size{390, 146.25} : gfx::Size{390, 585};
        auto lab = laidOut(h, canvas, c.side, halves(400, 300));
        lab->gradientStartPosition = c.start;
        lab->gradientEndPosition = c.end;
        // The stops are plain fields, so writing them changes no layer. The mask is set up again
        // to match them.
        lab->setupMirrorMask();
        vl::LabExportJob job = lab->exportJob(c.width);
        const gfx::Size expected = vl::LabBaseView::shorterSideExportSize(canvas, c.width);
        EXPECT_EQ(job.size(), expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), expected);
        EXPECT_FALSE(picture->hasAlpha());
        // Export pixels per canvas point. The requested width goes to the shorter side: for 1080
        // on a 390 x 146.25 canvas, that is 1080 / 146.25 = 7.385, and the picture is 2880 x 1080.
        const double k = std::min(expected.width, expected.height) / std::min(canvas.width, canvas.height);
        // Takes a point as fractions of a canvas rectangle and reads the export pixel there. With
        // the scale above, (0.25, 0.5) of the right-hand reflection is canvas point (243.75,
        // 73.125), about pixel (1800, 540).
        auto at = [&](const gfx::Rect& r, double fx, double fy) {
            return picture->pixelAt(int((r.x() + fx * r.width()) * k), int((r.y() + fy * r.height()) * k));
        };
        const gfx::Rect photo = lab->srcItemView->frame(), mirror = lab->mirrorContainerView->frame();
        // A quarter and three quarters across are the middles of the two halves, well away from
        // the colour border where resampling blends them.
        EXPECT_TRUE(near(at(photo, 0.25, 0.5), kRed, 4));
        EXPECT_TRUE(near(at(photo, 0.75, 0.5), kBlue, 4));
        switch (c.side) {
        case 2:
            if (c.start == 1) {   // fully opaque: the mirrored halves
                EXPECT_TRUE(near(at(mirror, 0.25, 0.5), kBlue, 4));
                EXPECT_TRUE(near(at(mirror, 0.75, 0.5), kRed, 4));
            } else {              // a linear fade from opaque at the seam into the black canvas
                // With stops at 0 and 1 the opacity is one minus the distance from the seam. At
                // 0.25 it leaves 75% of the blue nearest the seam, (30, 45, 158), and at 0.95 it
                // leaves 5% of the red, (11, 2, 2).
                const gfx::RGBA8 quarter = at(mirror, 0.25, 0.5), far = at(mirror, 0.95, 0.5);
                EXPECT_TRUE(near(quarter, gfx::RGBA8{30, 45, 158, 255}, 12)) << int(quarter.r) << " " << int(quarter.g) << " " << int(quarter.b);
                EXPECT_TRUE(near(far, gfx::RGBA8{11, 2, 2, 255}, 8)) << int(far.r) << " " << int(far.g) << " " << int(far.b);
            }
            break;
        case 1:   // invisible with both stops at 1: the canvas shows
            // The alphas for this side are 0, 0, 1, 1, so with both inner stops at the far end the
            // reflection is transparent throughout. The same stops leave sides 2 and 3 fully
            // opaque.
            EXPECT_TRUE(near(at(mirror, 0.25, 0.5), kBlack, 2));
            EXPECT_TRUE(near(at(mirror, 0.75, 0.5), kBlack, 2));
            break;
        case 3:   // flipped top to bottom: the halves stay on their sides
            EXPECT_TRUE(near(at(mirror, 0.25, 0.5), kRed, 4));
            EXPECT_TRUE(near(at(mirror, 0.75, 0.5), kBlue, 4));
            break;
        default: {   // above, fading in towards the photo
            // Here opacity grows with the distance from the top: 5% of red gives (11, 2, 2), and
            // 97% gives about (213, 39, 39), within 12 of full red.
            const gfx::RGBA8 top = at(mirror, 0.25, 0.05), seam = at(mirror, 0.25, 0.97);
            EXPECT_TRUE(near(top, gfx::RGBA8{11, 2, 2, 255}, 8));
            EXPECT_TRUE(near(seam, kRed, 12));
        }
        }
        // Saved as the editor saves it, drawn and encoded in strips at once: the whole picture's
        // pixels, within the rounding of the resampling at the strips' edges.
        const vl::LabExportJPEG banded = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, 0);
        gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
        // The whole picture goes through the same encoder at the same quality, so the JPEG loss
        // falls on both and what remains is the effect of drawing in strips.
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*picture, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromBands && fromWhole);
        // This has to stop the test on a mismatch, because pixelsApart reads both pictures over
        // the size of the first.
        ASSERT_EQ(fromBands->image->pixelSize(), expected);
        const Apart apart = pixelsApart(*fromBands->image, *fromWhole->image);
        std::printf("banded against whole: %ld pixels apart, at most %d, PSNR %.1f dB\n", apart.differ, apart.most, apart.psnr);
        // The mirror image's resampling comes out a few levels apart on a few edge pixels.
        EXPECT_GE(apart.psnr, 80);
        EXPECT_LE(apart.most, 12);
        // Side and device together differ in every case, so no picture overwrites another.
        const std::string name = std::string("single_mirror_") + std::to_string(c.side) + "_" + c.device + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(*picture)).ok());
    }
}

// Exports one view again and again with different photos, so that metadata left over from an
// earlier photo would show up in the next file.
TEST_F(SingleMirror, ExportCarriesThePhotosOwnMetadataAndCountsAMissingPhoto) {
    host::testing::Harness h("phone-390");
    for (const char* model : {"Phone Camera A", "Phone Camera B"}) {
        base::Value::Dictionary tiff{{"Model", base::Value(model)}};
        base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
        const std::string name = std::string(model).back() == 'A' ? "a.jpg" : "b.jpg";
        // The files are written before openLibrary, so that the library finds them when it opens.
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *halves(800, 600), gfx::ImageFileType::JPEG, 0.95, &props));
    }
    openLibrary();
    // Saves a result with the metadata it carries, if it has any, and reads the file back as text:
    // the pixel size, then the profile and the camera model on lines of their own. The tool prints
    // no line for a tag the file lacks.
    auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    auto lab = laidOut(h, {390, 146.25}, 2, nullptr);
    // Takes a library photo or a bare picture, since a PhotoItem can be made from either. The
    // ASSERT inside leaves only this lambda, not the test.
    auto show = [&](const vl::PhotoItem& photo) {
        lab->nodeArray[0]->setupWithPhoto(photo, -1);
        lab->setupViews();
        ASSERT_TRUE(h.runUntilIdle(10));
    };
    show(assetNamed("a.jpg"));
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    // The canvas is 390 x 146.25, so a shorter side of 600 gives a width of 390 x 600 / 146.25 =
    // 1600.
    EXPECT_EQ(saved(result, "m1.jpg"), "1600x600 Display P3\nPhone Camera A\n");
    // A photo replaced between two exports carries its own.
    show(assetNamed("b.jpg"));
    result = lab->exportJob(600).render();
    EXPECT_EQ(saved(result, "m2.jpg"), "1600x600 Display P3\nPhone Camera B\n");
    // A picture that is no library photo carries none.
    show(halves(400, 300));
    result = lab->exportJob(600).render();
    // The missing model line shows that nothing stayed behind from the photo exported just before.
    EXPECT_EQ(saved(result, "m3.jpg"), "1600x600 Display P3\n");
    // A photo deleted behind the library's back before the slot could show it is counted.
    const photos::Asset gone = assetNamed("b.jpg");
    // The asset is looked up while its file is still in place. The file is then moved out of the
    // library folder, so the slot is bound to a photo that can no longer be read.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    show(gone);
    result = lab->exportJob(600).render();
    // The lost photo is reported in the count and makes ok() false, so a caller can tell such an
    // export from a complete one.
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

}  // namespace
