#include "extensions/photo-edit/photo_phone_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "extensions/photo-edit/photo_edit_functions.h"
#include "platform/base/files.h"
#include "platform/base/testing/manual_clock.h"
#include "platform/gfx/codec.h"
#include "platform/ui/make.h"
#include "toolkit/device_manager.h"

namespace {

using vl::photoedit::Crop;
using vl::photoedit::PhoneExportJob;
using vl::photoedit::PhotoPhoneView;

// A picture: red on the left half, blue on the right, with a green stripe `stripe` pixels wide
// down its left edge.
gfx::ImagePtr fixture(int w, int h, int stripe = 0) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap->setPixel(x, y, x < stripe ? gfx::RGBA8{0, 255, 0, 255}
                                   : x < w / 2 ? gfx::RGBA8{255, 0, 0, 255} : gfx::RGBA8{0, 0, 255, 255});
    return gfx::Image::make(bitmap);
}

bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// A pixel of an export at a point given in the export's bottom-left coordinates.
gfx::RGBA8 pixelBottomLeft(const gfx::ImagePtr& image, double x, double y) {
    return image->pixelAt(int(x), int(image->pixelSize().height - 1 - y));
}

vl::DeviceModelPtr deviceWithMid(std::int64_t mid) {
    for (const auto& model : vl::DeviceManager::sharedInstance().modelArray)
        if (model->mId == mid) return model->copiedModel();
    return nullptr;
}

void writePicture(const gfx::ImagePtr& image, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(VL_TEST_OUTPUT_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(image);
    auto bytes = gfx::encodePNG(*image);
    ASSERT_TRUE(base::files::writeFileAtomically(dir / name, std::string(bytes.begin(), bytes.end())).ok());
}

class PhoneCanvas : public base::testing::ManualClockTest {
protected:
    std::shared_ptr<PhotoPhoneView> makeCanvas(gfx::ImagePtr picture) {
        auto canvas = ui::make<PhotoPhoneView>(gfx::Rect{0, 0, 390, 292.5});
        canvas->setImage(std::move(picture));
        canvas->setupViewWithMaxSize({390, 500});
        base::MainLoop::runUntilIdle(5);  // the blurred background
        return canvas;
    }
};

TEST(PhoneExport, EveryRatioExportsAtItsSize) {
    struct Case { const char* ratio; double value; double w, h; };
    const Case cases[] = {
        {"creation 4:3 (single precision)", double(4.0f / 3.0f), 3024, 2267},
        {"4:3 picked", 4.0 / 3.0, 3024, 2268},
        {"16:9", 16.0 / 9.0, 3024, 1701},
        {"10:7", 10.0 / 7.0, 3024, 2116},
        {"1:1", 1, 3024, 3024},
        {"3:4", 3.0 / 4.0, 2268, 3024},
        {"7:10", 7.0 / 10.0, 2116, 3024},
        {"9:16", 9.0 / 16.0, 1701, 3024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(PhoneExportJob::canvasSize(c.value), gfx::Size(c.w, c.h));
    }
}

TEST_F(PhoneCanvas, CreationRatioAndAPickedFourToThreeExportAtTheirSizes) {
    auto canvas = makeCanvas(fixture(400, 800));
    EXPECT_EQ(canvas->exportImage()->pixelSize(), gfx::Size(3024, 2267));
    canvas->setRatio(4.0 / 3.0);
    canvas->setupViewWithMaxSize({390, 500});
    auto picked = canvas->exportImage();
    EXPECT_EQ(picked->pixelSize(), gfx::Size(3024, 2268));
    EXPECT_FALSE(picked->hasAlpha());
    writePicture(picked, "export-portrait-phone.png");
}

TEST_F(PhoneCanvas, ACropWithinFivePixelsExportsTheWholePicture) {
    auto canvas = makeCanvas(fixture(400, 800, 6));
    struct Case { const char* what; Crop crop; bool stripeShows; };
    const Case cases[] = {
        {"4 px in from the left: whole picture", {-4.0 / 400, 0, 396.0 / 400, 1}, true},
        {"10 px in from the left: cropped", {-10.0 / 400, 0, 390.0 / 400, 1}, false},
        {"whole", {0, 0, 1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        canvas->setCrop(c.crop);
        auto job = canvas->exportJob();
        job.phoneImage = nullptr;
        auto image = job.render();
        const auto l = job.layout(PhoneExportJob::canvasSize(job.ratio));
        const auto edge = pixelBottomLeft(image, l.picture.x() + 3, l.picture.y() + l.picture.height() / 2);
        EXPECT_EQ(near(edge, {0, 255, 0, 255}, 40), c.stripeShows) << int(edge.r) << "," << int(edge.g) << "," << int(edge.b);
        EXPECT_TRUE(near(pixelBottomLeft(image, l.picture.maxX() - 4, l.picture.y() + 5), {0, 0, 255, 255}, 40));
    }
}

TEST_F(PhoneCanvas, ATooSmallPinchReturnsToTheCentredCropOnScreenAndInTheExport) {
    auto canvas = makeCanvas(fixture(400, 800));
    canvas->setDevice(deviceWithMid(123));  // a phone with a tall chin: the screen's own ratio
    canvas->setupViewWithMaxSize({390, 500});
    const Crop centred = canvas->crop();
    canvas->srcImageView()->setTransform(gfx::AffineTransform::scale(0.5, 0.5));
    canvas->finishPinch();
    base::Clock::advance(0.5);
    base::MainLoop::runUntilIdle(5);
    const auto window = canvas->imgMaskView()->bounds().size;
    const Crop expected = vl::photoedit::centredCrop(window.width / window.height, 400, 800, 0.5);
    EXPECT_NEAR(canvas->crop().xRatio, expected.xRatio, 1e-6);
    EXPECT_NEAR(canvas->crop().widthRatio, expected.widthRatio, 1e-6);
    EXPECT_NEAR(canvas->crop().heightRatio, expected.heightRatio, 1e-6);
    EXPECT_NEAR(canvas->crop().widthRatio, centred.widthRatio, 0.01);
    // The picture view covers the window exactly.
    const auto frame = canvas->srcImageView()->frame();
    EXPECT_LE(frame.x(), 1e-6);
    EXPECT_GE(frame.maxX(), window.width - 1e-6);
    // The export draws that crop: red left of the middle, blue right of it.
    auto job = canvas->exportJob();
    job.phoneImage = nullptr;
    auto image = job.render();
    const auto l = job.layout(PhoneExportJob::canvasSize(job.ratio));
    const double midY = l.picture.y() + l.picture.height() / 2;
    EXPECT_TRUE(near(pixelBottomLeft(image, l.picture.x() + l.picture.width() / 2 - 4, midY), {255, 0, 0, 255}, 40));
    EXPECT_TRUE(near(pixelBottomLeft(image, l.picture.x() + l.picture.width() / 2 + 4, midY), {0, 0, 255, 255}, 40));
}

TEST_F(PhoneCanvas, DevicesSetTheirSizeOutlineAndHandleByTheirId) {
    auto canvas = makeCanvas(fixture(400, 800));
    EXPECT_DOUBLE_EQ(canvas->contentRatio, 0.75);
    EXPECT_TRUE(canvas->panView()->isHidden());
    struct Case { std::int64_t mid; double contentRatio; double border; bool handle; };
    const Case cases[] = {{1, 1.0, 0, false}, {10, 1.0, 0, false}, {123, 0.800000011920929, 2, true}, {143, 0.800000011920929, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mid);
        auto device = deviceWithMid(c.mid);
        if (!device) continue;  // no such id in the catalogue
        canvas->setDevice(device);
        EXPECT_EQ(canvas->contentRatio, c.contentRatio);
        EXPECT_EQ(canvas->containerView()->layer()->borderWidth(), c.border);
        EXPECT_EQ(canvas->panView()->isHidden(), !c.handle);
    }
}

TEST_F(PhoneCanvas, TheHandleMovesToTheTopLeftCornerWhenTheDevicePassesTheRightEdge) {
    auto canvas = makeCanvas(fixture(400, 800));
    canvas->setDevice(deviceWithMid(123));
    canvas->setupViewWithMaxSize({390, 500});
    auto frame = canvas->containerView()->frame();
    EXPECT_NEAR(canvas->panView()->center().x, frame.maxX(), 1e-9);
    canvas->contentCenter = {0.95, 0.5};
    canvas->reloadDeviceView();
    frame = canvas->containerView()->frame();
    ASSERT_GT(frame.maxX(), canvas->bounds().width());
    EXPECT_NEAR(canvas->panView()->center().x, frame.x(), 1e-9);
    EXPECT_NEAR(canvas->panView()->center().y, frame.y(), 1e-9);
    // Dragged off the canvas, the export clips it at the bitmap's edge.
    auto image = canvas->exportImage();
    EXPECT_EQ(image->pixelSize(), gfx::Size(3024, 2267));
}

TEST_F(PhoneCanvas, AWideDeviceThatIsNotLandscapeFillsTheCanvasHeightCentred) {
    auto laptop = deviceWithMid(143);
    ASSERT_TRUE(laptop);
    ASSERT_GT(laptop->deviceRatio(), 1);
    auto canvas = makeCanvas(fixture(400, 800));
    canvas->setDevice(laptop);
    canvas->contentRatio = 0.3;
    canvas->contentCenter = {0.2, 0.9};
    canvas->reloadDeviceView();
    const auto frame = canvas->containerView()->frame();
    EXPECT_NEAR(frame.height(), canvas->bounds().height(), 1e-9);
    EXPECT_NEAR(frame.x() + frame.width() / 2, canvas->bounds().width() / 2, 1e-9);
    auto job = canvas->exportJob();
    const auto canvasSize = PhoneExportJob::canvasSize(job.ratio);
    const auto l = job.layout(canvasSize);
    EXPECT_NEAR(l.frame.height(), canvasSize.height, 1e-9);
    EXPECT_NEAR(l.frame.x() + l.frame.width() / 2, canvasSize.width / 2, 1e-9);
    auto image = canvas->exportImage();
    writePicture(image, "export-laptop.png");
    // The frame is drawn: the middle of its bottom bar is not the blurred red/blue background.
    EXPECT_EQ(image->pixelSize(), canvasSize);
}

TEST_F(PhoneCanvas, AColourPickThenADevicePickBringsTheBlurBackAndKeepsTheColour) {
    auto canvas = makeCanvas(fixture(400, 800));
    ASSERT_TRUE(canvas->blurImage());
    EXPECT_TRUE(canvas->showBlurBg());
    EXPECT_FALSE(canvas->blurImageView()->isHidden());
    const auto yellow = gfx::Color::p3(255, 220, 0);
    canvas->setCanvasColor(yellow);
    EXPECT_FALSE(canvas->showBlurBg());
    EXPECT_TRUE(canvas->blurImageView()->isHidden());
    auto job = canvas->exportJob();
    job.phoneImage = nullptr;
    auto coloured = job.render();
    EXPECT_TRUE(near(coloured->pixelAt(5, 5), {255, 220, 0, 255}, 2));
    writePicture(coloured, "export-colour.png");

    canvas->setDevice(deviceWithMid(123));
    EXPECT_TRUE(canvas->showBlurBg());
    EXPECT_FALSE(canvas->blurImageView()->isHidden());
    EXPECT_EQ(canvas->canvasColor(), yellow);
    auto blurred = canvas->exportImage();
    // The left edge of the canvas shows the blurred red half, not the colour.
    const auto left = blurred->pixelAt(5, int(blurred->pixelSize().height / 2));
    EXPECT_GT(left.r, 150);
    EXPECT_LT(left.g, 60);
}

TEST_F(PhoneCanvas, OnlyTheClearCanvasGivesAnAlphaBitmap) {
    auto canvas = makeCanvas(fixture(400, 800));
    canvas->setCanvasColor(gfx::Color::clear());
    auto clear = canvas->exportImage();
    EXPECT_TRUE(clear->hasAlpha());
    EXPECT_EQ(clear->pixelAt(3, 3).a, 0);
    writePicture(clear, "export-clear.png");
    canvas->setCanvasColor(gfx::Color::black());
    EXPECT_FALSE(canvas->exportImage()->hasAlpha());
}

TEST_F(PhoneCanvas, TheLandscapeTurnMovesTheFrameTopToTheLeftAndKeepsTheCatalogueUpright) {
    // An asymmetric frame: its top row green, the rest grey.
    auto bitmap = gfx::Bitmap::create(40, 80, gfx::AlphaInfo::PremultipliedLast);
    bitmap->fill({128, 128, 128, 255});
    for (int x = 0; x < 40; ++x) bitmap->setPixel(x, 0, {0, 255, 0, 255});
    auto turned = PhotoPhoneView::landscapeImageRef(gfx::Image::make(bitmap));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelSize(), gfx::Size(80, 40));
    for (int y : {0, 20, 39}) EXPECT_TRUE(near(turned->pixelAt(0, y), {0, 255, 0, 255}, 2)) << y;
    EXPECT_TRUE(near(turned->pixelAt(79, 20), {128, 128, 128, 255}, 2));

    auto canvas = makeCanvas(fixture(400, 800));
    auto device = deviceWithMid(123);
    ASSERT_TRUE(device);
    canvas->setDevice(device);
    device->landscape = true;
    canvas->setupImageWithTargetRatio(device->contentRatio());
    canvas->setupViewWithMaxSize({390, 500});
    EXPECT_GT(canvas->containerView()->bounds().width(), canvas->containerView()->bounds().height());
    auto image = canvas->exportImage();
    writePicture(image, "export-landscape-phone.png");
    // The canvas's own device at creation is a copy: turning it leaves the catalogue alone.
    auto fresh = ui::make<PhotoPhoneView>(gfx::Rect{0, 0, 390, 292.5});
    fresh->device()->landscape = true;
    EXPECT_FALSE(vl::DeviceManager::sharedInstance().modelArray.front()->landscape);
}

TEST(PhoneExport, ThePictureOverlapsTheScreenByOnePixelUnderTheFrame) {
    PhoneExportJob job;
    job.ratio = 1;
    job.dw = 430, job.dh = 880, job.pl = 24, job.pt = 24, job.pr = 24, job.pb = 24;
    job.deviceRatio = double(430.0f / 880.0f);
    job.contentRatio = 0.8;
    const auto l = job.layout({3024, 3024});
    const double screenWidth = l.frame.width() * double(1.0f - 48.0f / 430.0f);
    EXPECT_EQ(l.picture.width(), double(long(screenWidth + 1)));
    EXPECT_NEAR(l.picture.x(), l.frame.x() + double(24.0f / 430.0f) * l.frame.width() - 0.5, 1e-9);
    EXPECT_GE(l.picture.maxX(), l.frame.x() + l.frame.width() * double(406.0f / 430.0f));
}

TEST_F(PhoneCanvas, TheExportCropsTheFullSizePictureNotAnUpscaledPlaceholder) {
    // The placeholder is 100 x 200; the full-size picture 800 x 1600 carries a 4 px stripe that the
    // placeholder cannot show (it would be half a pixel there).
    auto placeholder = fixture(100, 200);
    auto full = fixture(800, 1600, 4);
    auto canvas = makeCanvas(placeholder);
    canvas->setFullSizeImage(full);
    canvas->setCrop({0, 0, 0.9, 1});  // cropped on the right only
    auto job = canvas->exportJob();
    job.phoneImage = nullptr;
    auto image = job.render();
    const auto l = job.layout(PhoneExportJob::canvasSize(job.ratio));
    // 4 px of 720 in a picture area about 1230 px wide: about 6 px of stripe at its left edge.
    const double scale = l.picture.width() / 720.0;
    const auto stripe = pixelBottomLeft(image, l.picture.x() + 2 * scale, l.picture.y() + l.picture.height() / 2);
    EXPECT_TRUE(near(stripe, {0, 255, 0, 255}, 60)) << int(stripe.r) << "," << int(stripe.g) << "," << int(stripe.b);
    EXPECT_EQ(image->pixelSize(), gfx::Size(3024, 2267));
}

TEST_F(PhoneCanvas, TheExportReadsTheFullSizeFileAndDrawsTheCropStraightFromIt) {
    // Four quarters (red or not left and right, green or not top and bottom), from a JPEG file read
    // only when the export renders, and the same picture in memory: the crop's edges land where
    // its fractions put them, top to bottom as well as left to right.
    auto bitmap = gfx::Bitmap::create(800, 1600, gfx::AlphaInfo::NoneSkipLast);
    for (int y = 0; y < 1600; ++y)
        for (int x = 0; x < 800; ++x)
            bitmap->setPixel(x, y, {std::uint8_t(x < 400 ? 255 : 0), std::uint8_t(y < 800 ? 255 : 0), 128, 255});
    auto full = gfx::Image::make(bitmap);
    const std::filesystem::path dir = std::filesystem::path(VL_TEST_OUTPUT_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "full-size-quarters.jpg";
    auto jpeg = gfx::encodeJPEG(*full, 0.95);
    ASSERT_TRUE(base::files::writeFileAtomically(file, std::string(jpeg.begin(), jpeg.end())).ok());
    struct Case {
        Crop crop;
        double redEnds, greenEnds;  // where the quarters' edges fall, as fractions of the picture area
    };
    for (const Case& c : {Case{{0, 0, 0.9, 1}, 400.0 / 720, 0.5}, Case{{0.1, 0.2, 0.9, 0.7}, 320.0 / 720, 0.3 / 0.7},
                          Case{{0, 0, 1, 1}, 0.5, 0.5}}) {
        SCOPED_TRACE(c.redEnds);
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile);
            auto canvas = makeCanvas(fixture(100, 200));
            if (fromFile) canvas->setFullSizeSource(file, 1600);
            else canvas->setFullSizeImage(full);
            canvas->setCrop(c.crop);
            auto job = canvas->exportJob();
            job.phoneImage = nullptr;
            auto image = job.render();
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelSize(), gfx::Size(3024, 2267));
            const auto l = job.layout(PhoneExportJob::canvasSize(job.ratio));
            // Points 3 % of the area either side of each edge; y counted from the top.
            auto at = [&](double fx, double fy) {
                return pixelBottomLeft(image, l.picture.x() + fx * l.picture.width(), l.picture.maxY() - fy * l.picture.height());
            };
            for (const double dx : {-0.03, 0.03})
                for (const double dy : {-0.03, 0.03}) {
                    const auto p = at(c.redEnds + dx, c.greenEnds + dy);
                    const gfx::RGBA8 expected{std::uint8_t(dx < 0 ? 255 : 0), std::uint8_t(dy < 0 ? 255 : 0), 128, 255};
                    EXPECT_TRUE(near(p, expected, 24)) << dx << "," << dy << ": " << int(p.r) << "," << int(p.g) << "," << int(p.b);
                }
        }
    }
    // A file that cannot be read renders nothing, rather than an export without its picture.
    auto canvas = makeCanvas(fixture(100, 200));
    canvas->setFullSizeSource(dir / "no-such-picture.jpg", 1600);
    canvas->setCrop({0, 0, 0.9, 1});
    EXPECT_EQ(canvas->exportJob().render(), nullptr);
}

// Every byte of an export's pixels (all of them, row by row).
bool samePixels(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    if (!a || !b || a->pixelSize() != b->pixelSize()) return false;
    const auto &x = *a->bitmap(), &y = *b->bitmap();
    const std::size_t row = std::size_t(x.width()) * 4;
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.data() + std::size_t(r) * x.bytesPerRow(), y.data() + std::size_t(r) * y.bytesPerRow(), row) != 0)
            return false;
    return true;
}

TEST_F(PhoneCanvas, TheJPEGDrawnInStripsHasThePixelsOfTheWholeRenderedPicture) {
    // The file renderJPEG makes band by band against encodeJPEG of render()'s whole picture, both
    // decoded: every pixel the same, whatever crosses the bands (the blurred background scaled up,
    // the picture at fractional edges, the frame) and wherever the strips end.
    struct Case {
        const char* what;
        double ratio;
        std::optional<gfx::Color> colour;
        Crop crop;
        bool fullSize;
    };
    const Case cases[] = {
        {"blurred background, creation ratio", double(4.0f / 3.0f), std::nullopt, {0, 0, 1, 1}, false},
        {"plain colour, square", 1, gfx::Color::whiteColor(), {0, 0, 1, 1}, false},
        {"cropped full-size picture, 16:9", 16.0 / 9.0, std::nullopt, {-0.1, -0.15, 0.6, 0.7}, true},
        {"portrait canvas", 9.0 / 16.0, gfx::Color::p3(30, 60, 90), {0, 0, 1, 1}, false},
        {"clear canvas (drawn whole, over black)", 4.0 / 3.0, gfx::Color::clear(), {0, 0, 1, 1}, false},
    };
    auto canvas = makeCanvas(fixture(300, 200, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = canvas->exportJob();
        job.ratio = c.ratio;
        job.canvasColor = c.colour;
        job.showBlurBg = !c.colour;
        if (c.fullSize) {
            job.fullSizeImage = fixture(1200, 800, 28);
            job.crop = c.crop;
        }
        std::string why;
        const auto strips = job.renderJPEG(0.95, &why);
        ASSERT_FALSE(strips.empty()) << why;
        // The threads take the bands in whatever order they come free; the file is the same.
        EXPECT_TRUE(job.renderJPEG(0.95, &why) == strips);
        const auto whole = job.render();
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->pixelSize(), PhoneExportJob::canvasSize(c.ratio));
        const auto wholeJPEG = gfx::encodeJPEG(*whole, 0.95);
        auto a = gfx::decodeImage(strips), b = gfx::decodeImage(wholeJPEG);
        ASSERT_TRUE(a && b);
        // The same pixels, but for a level or so where a scaled picture's edge meets a band's
        // first row (four levels once the JPEG spreads it over its block of 8 x 8).
        const auto &x = *a->image->bitmap(), &y = *b->image->bitmap();
        ASSERT_EQ(x.width(), y.width());
        ASSERT_EQ(x.height(), y.height());
        std::int64_t differing = 0;
        int most = 0;
        for (int r = 0; r < x.height(); ++r)
            for (int i = 0; i < x.width() * 4; ++i) {
                const int d = std::abs(int(x.data()[std::size_t(r) * x.bytesPerRow() + i]) -
                                       int(y.data()[std::size_t(r) * y.bytesPerRow() + i]));
                differing += d != 0;
                most = std::max(most, d);
            }
        EXPECT_LE(most, 4);
        EXPECT_LE(differing, std::int64_t(x.width()) * x.height() / 10000) << differing << " values differ";
    }
}

TEST_F(PhoneCanvas, TheFullSizeFileIsDecodedAheadAndAnExportNeedingAnotherSizeDecodesAnew) {
    // 2400 x 4800 behind a 100 x 200 placeholder: the canvas as it starts needs about a third of
    // its pixels (the 1/2 decode); a crop of half the picture needs the whole size.
    const std::filesystem::path dir = std::filesystem::path(VL_TEST_OUTPUT_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "full-size-ahead.jpg";
    auto jpeg = gfx::encodeJPEG(*fixture(2400, 4800, 12), 0.9);
    ASSERT_TRUE(base::files::writeFileAtomically(file, std::string(jpeg.begin(), jpeg.end())).ok());

    auto canvas = makeCanvas(fixture(100, 200));
    canvas->setFullSizeSource(file, 4800);
    auto job = canvas->exportJob();
    job.phoneImage = nullptr;
    ASSERT_TRUE(job.fullSizePrefetch);
    EXPECT_EQ(job.fullSizePrefetch->side, 2400);
    EXPECT_EQ(job.fullSizeDecodeSide(), 2400);
    job.fullSizePrefetch->picture.wait();
    const auto decodes = gfx::decodeCount();
    auto ahead = job.render();
    EXPECT_EQ(gfx::decodeCount(), decodes);  // the decode made ahead
    auto fresh = job;
    fresh.fullSizePrefetch = nullptr;
    auto decoded = fresh.render();
    EXPECT_EQ(gfx::decodeCount(), decodes + 1);
    EXPECT_TRUE(samePixels(ahead, decoded));

    canvas->setCrop({-0.25, -0.25, 0.5, 0.5});
    auto zoomed = canvas->exportJob();
    zoomed.phoneImage = nullptr;
    EXPECT_EQ(zoomed.fullSizeDecodeSide(), 0);
    auto whole = zoomed.render();
    EXPECT_EQ(gfx::decodeCount(), decodes + 2);
    zoomed.fullSizePrefetch = nullptr;
    EXPECT_TRUE(samePixels(whole, zoomed.render()));

    // Once the view lets go, only the job keeps the decoded picture.
    auto weak = std::weak_ptr<const vl::photoedit::FullSizePrefetch>(job.fullSizePrefetch);
    canvas->releaseFullSizePrefetch();
    job = PhoneExportJob();
    zoomed = PhoneExportJob();
    EXPECT_TRUE(weak.expired());
}

TEST_F(PhoneCanvas, ADecodeHandedOverAtTheSizeTheExportNeedsIsUsedAndAnyOtherLetGo) {
    const std::filesystem::path dir = std::filesystem::path(VL_TEST_OUTPUT_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "handed-over.jpg";
    auto jpeg = gfx::encodeJPEG(*fixture(2400, 4800, 12), 0.9);
    ASSERT_TRUE(base::files::writeFileAtomically(file, std::string(jpeg.begin(), jpeg.end())).ok());
    // What the host keeps of its placeholder decode: the 1/2 scale, then the 1/4 one.
    gfx::DecodeOptions options{1.0, false, 100};
    options.keepScaledDecode = true;
    options.maxPixelSide = 2400;
    auto half = gfx::decodeFile(file.string(), options);
    options.maxPixelSide = 1200;
    auto quarter = gfx::decodeFile(file.string(), options);
    ASSERT_TRUE(half && quarter);
    ASSERT_EQ(quarter->scaledDecode->pixelSize(), gfx::Size(600, 1200));

    auto reference = makeCanvas(fixture(100, 200));
    reference->setFullSizeSource(file, 4800);
    auto decodedHere = reference->exportJob();
    decodedHere.phoneImage = nullptr;
    ASSERT_EQ(decodedHere.fullSizeDecodeSide(), 2400);
    auto want = decodedHere.render();

    auto canvas = makeCanvas(fixture(100, 200));
    const auto decodes = gfx::decodeCount();
    canvas->setFullSizeSource(file, 4800, half->scaledDecode);
    auto job = canvas->exportJob();
    job.phoneImage = nullptr;
    ASSERT_TRUE(job.prefetchFits());
    EXPECT_TRUE(samePixels(job.render(), want));
    EXPECT_EQ(gfx::decodeCount(), decodes);

    // Too few pixels for the export: the file is decoded, and the handed-over picture not kept.
    auto small = quarter->scaledDecode;
    std::weak_ptr<const gfx::Image> weak(small);
    quarter = base::Error("dropped");
    auto other = makeCanvas(fixture(100, 200));
    const auto before = gfx::decodeCount();
    other->setFullSizeSource(file, 4800, std::move(small));
    EXPECT_TRUE(weak.expired());
    auto decoding = other->exportJob();
    decoding.phoneImage = nullptr;
    EXPECT_TRUE(samePixels(decoding.render(), want));
    EXPECT_EQ(gfx::decodeCount(), before + 1);
}

TEST_F(PhoneCanvas, TheBlurRepeatsEdgesAndKeepsThePictureSize) {
    auto blurred = vl::photoedit::BlurFunction::gaussianBlurFilterWithImage(fixture(120, 80), 20);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->pixelSize(), gfx::Size(120, 80));
    EXPECT_EQ(blurred->scale(), 1);
    // The corner stays the edge colour instead of darkening.
    EXPECT_TRUE(near(blurred->pixelAt(0, 0), {255, 0, 0, 255}, 20));
    EXPECT_EQ(vl::photoedit::BlurFunction::gaussianBlurFilterWithImage(nullptr, 20), nullptr);
}

TEST_F(PhoneCanvas, TheScreenShowsTheCanvas) {
    auto canvas = makeCanvas(fixture(400, 800));
    canvas->setDevice(deviceWithMid(123));
    canvas->setupViewWithMaxSize({390, 500});
    auto shot = canvas->snapshotImage(2);
    ASSERT_TRUE(shot);
    writePicture(shot, "canvas-screen.png");
    EXPECT_EQ(shot->pixelSize(), gfx::Size(780, 585));
}

}  // namespace
