// The single-photo templates (the bordered photo, 8, and the blur page, 9): registry and modes,
// the frame geometry, the editor's canvas sizing, the blur's life cycle, and exports rendered for
// real and measured by their pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "templates/collage-a/add_border_lab_view.h"
#include "templates/collage-a/blur_lab_view.h"
#include "templates/collage-a/collage_a.h"
#include "toolkit/filter_helper.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// Points are compared to 0.01, since many expected values are fractions such as 640.0 / 3.
// Failures point into this helper, so the loops name their case with SCOPED_TRACE.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

// The bitmap is opaque and in Display P3, the space of the gfx::Color::p3 values that the export
// tests compare pixels with.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Squares of `cell` pixels, black and white.
gfx::ImagePtr checkerPicture(int w, int h, int cell) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Whole-number division gives the square's column and row, and the parity of their sum
            // picks the colour. With cells of 12, pixel (0, 0) is black, (12, 0) is white and (12,
            // 12) is black again.
            const std::uint8_t v = ((x / cell + y / cell) % 2) ? 255 : 0;
            b->setPixel(x, y, {v, v, v, 255});
        }
    return gfx::Image::make(b);
}

// The spread of the grey values (how sharp a checkerboard still is).
double greySpread(const gfx::Image& image) {
    // This is the standard deviation of the green channel, which stands for grey because the
    // checkerboards have equal channels. An even mix of 0 and 255 gives 127.5, and blurring pulls
    // the values towards the mean and the result towards 0. Sampling every third pixel on both
    // axes is enough, as the squares used are 12 pixels or larger. The picture must not be empty,
    // since the sums are divided by the sample count.
    const gfx::Size px = image.pixelSize();
    double sum = 0, sq = 0, n = 0;
    for (int y = 0; y < int(px.height); y += 3)
        for (int x = 0; x < int(px.width); x += 3) {
            const double v = image.pixelAt(x, y).g;
            sum += v;
            sq += v * v;
            n += 1;
        }
    const double mean = sum / n;
    // For a flat picture rounding can leave the difference slightly below zero, and the square
    // root would then be NaN.
    return std::sqrt(std::max(0.0, sq / n - mean * mean));
}

// Runs the main loop between the checks, because a blur result reaches the view through it;
// sleeping alone would wait in vain. It gives up after 200 rounds, at least two seconds of sleep,
// without reporting anything, so callers must assert the condition themselves afterwards.
void waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        base::MainLoop::runUntilIdle(1);
        if (!done()) ::usleep(10000);
    }
}

class SinglePhotoTest : public photos::testing::LibraryFixture {
protected:
    // Registration has to come before any LabRegistry call, and the thread is marked as the main
    // one before a view is made on it.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
    // Passing no props writes a file without metadata of the caller's. A failed ASSERT returns
    // from this helper and not from the test.
    void writePhoto(const std::string& name, const gfx::Image& picture, const base::Value* props = nullptr) {
        const base::Status written =
            gfx::writeImageFile((root / name).string(), picture, gfx::ImageFileType::JPEG, 0.95, props);
        ASSERT_TRUE(written) << written.error();
    }
};

TEST_F(SinglePhotoTest, RegistryMakesThumbnailsWithDemoPhotosAndEmptyEditableCanvases) {
    struct Case { vl::LabType type; long demo; std::int64_t thumbPadding; };
    // A row holds the type, the number of its demo photo and the padding of its thumbnail: type 8
    // shows photo 11 inside 20 points, type 9 shows photo 8 edge to edge. The live canvas starts
    // without padding for both.
    const Case cases[] = {{8, 11, 20}, {9, 8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        ASSERT_TRUE(thumb && live);
        for (const auto& lab : {thumb, live}) {
            ASSERT_EQ(lab->nodeArray.size(), 1u);
            EXPECT_EQ(lab->settings().maxNodeCount, 1);
            EXPECT_EQ(lab->settings().canvasRatioString, "Auto");
            EXPECT_EQ(lab->settings().itemRatioString, "Auto");
            EXPECT_TRUE(lab->settings().allowPaper && lab->settings().allowItemBorder && lab->settings().allowItemRatio);
        }
        // Pointer equality: the thumbnail has to hold the shared demo picture itself, while the
        // editable canvas starts with an empty slot.
        EXPECT_EQ(thumb->nodeArray[0]->image(), vl::labDemoImage(c.demo));
        EXPECT_TRUE(live->nodeArray[0]->emptyNode());
        EXPECT_EQ(thumb->settings().paddingLeft, c.thumbPadding);
        EXPECT_EQ(thumb->settings().paddingBottom, c.thumbPadding);
        EXPECT_EQ(live->settings().paddingLeft, 0);
        EXPECT_FALSE(thumb->isUserInteractionEnabled());
        auto* single = dynamic_cast<vl::LabSinglePhotoTemplate*>(thumb.get());
        ASSERT_TRUE(single);
        EXPECT_FALSE(single->itemView->allowTap());
        EXPECT_TRUE(dynamic_cast<vl::LabSinglePhotoTemplate*>(live.get())->itemView->allowTap());

        // The catalogue row: the frame at the demo photo's ratio inside the paddings, capped.
        const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(c.type);
        ASSERT_TRUE(row);
        const vl::LabThumbBox box = vl::LabThumbBox::make({390, 700}, false, false);
        // The thumbnail is laid out by this call, which is why its itemFrame() can be read at the
        // end of the loop.
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(c.type, *thumb, box);
        const double rho = thumb->nodeArray[0]->srcRatio();
        const double p = double(c.thumbPadding);
        // The ratio applies to the photo and not to the whole frame, so the paddings are taken off
        // before the division and added again after it. Dividing the full size would be wrong for
        // type 8, whose paddings are 20, and would go unnoticed for type 9, whose paddings are 0.
        const double h = (box.F() - 2 * p) / rho + 2 * p;
        if (h <= box.G()) {
            EXPECT_NEAR(frame.height(), h, 0.01);
        } else {
            // When the height is capped, the width must be worked out again from the photo's
            // height. Otherwise the frame would keep its full width and show empty bands beside
            // the photo.
            EXPECT_NEAR(frame.height(), box.G(), 0.01);
            EXPECT_NEAR(frame.width(), (box.G() - 2 * p) * rho + 2 * p, 0.01);
        }
        auto* t = dynamic_cast<vl::LabSinglePhotoTemplate*>(thumb.get());
        EXPECT_NEAR(t->itemFrame().x(), p, 0.5);
    }
}

TEST_F(SinglePhotoTest, FrameFollowsPaddingsRatioCornerAndRotation) {
    struct Case {
        const char* name;
        gfx::Size canvas;
        std::int64_t l, r, t, b;
        double itemRatio;   // <= 0: the photo's own (4:3)
        gfx::Rect expected;
    };
    // On the square canvas a 4:3 photo is 300 x 225, leaving 75 points of height. Equal paddings
    // put 37.5 above it. With top 0 and bottom 30 the top gets 75 / 31, as if the zero counted as
    // 1, so the photo does not stick to the edge. In the fourth row full width would need 195 of
    // height where 160 is free, so the photo becomes 213.3 x 160, and the left side gets 10 / 40
    // of the remaining 86.7, about 21.7.
    const Case cases[] = {
        {"zero paddings on the wrapped canvas fill it", {400, 300}, 0, 0, 0, 0, -1, {0, 0, 400, 300}},
        {"1:1 canvas, landscape photo: full width, centred", {300, 300}, 0, 0, 0, 0, -1, {0, 37.5, 300, 225}},
        {"top 0, bottom 30: the top is at the leftover / 31", {300, 300}, 0, 0, 0, 30, -1, {0, 75.0 / 31, 300, 225}},
        {"too tall: full padded height, shared by the side paddings", {300, 200}, 10, 30, 20, 20, -1,
         {10.0 / 40 * (300 - 640.0 / 3), 20, 640.0 / 3, 160}},
        {"the user's ratio wins over the photo's", {300, 300}, 0, 0, 0, 0, 0.5, {75, 0, 150, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = ui::make<vl::AddBorderLabView>(gfx::Rect{}, false);
        lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 300, {10, 200, 30, 255}), -1);
        lab->editSettings([&](vl::LabSettings& s) {
            s.paddingLeft = c.l;
            s.paddingRight = c.r;
            s.paddingTop = c.t;
            s.paddingBottom = c.b;
        });
        // A ratio of zero or less leaves the photo's own ratio in force. The last case passes 0.5,
        // which at full width would be 600 high, so the height of 300 decides and the width is
        // 150.
        lab->setItemRatio(c.itemRatio);
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        expectRect(lab->itemFrame(), c.expected);
        expectRect(lab->contentView->frame(), c.expected);
        // The item view lives inside contentView, so its frame starts at zero while contentView
        // carries the position on the canvas.
        expectRect(lab->itemView->frame(), {0, 0, c.expected.width(), c.expected.height()});
    }

    // A corner of 100 on a frame 120 points high shows as 60; a turn keeps itemFrame unrotated.
    auto lab = ui::make<vl::AddBorderLabView>(gfx::Rect{}, false);
    lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 300, {10, 200, 30, 255}), -1);
    lab->setFrame({0, 0, 160, 120});
    lab->setupViews();
    lab->setItemCorner(100);
    EXPECT_EQ(lab->itemView->itemCorner(), 60);
    lab->nodeArray[0]->transformAngle = 30;
    // Setting the angle on the node changes just the model; the reload is what turns the view.
    lab->reloadDataAtIndex(0);
    expectRect(lab->itemFrame(), {0, 0, 160, 120});
    const gfx::Rect turned = lab->contentView->frame();   // the bounding box of the turned frame
    // The box around a turned w x h frame is w cos + h sin wide and w sin + h cos high. For 160 x
    // 120 at 30 degrees that is about 198.6 x 183.9. The unchanged centre (80, 60) shows that the
    // frame turns about its middle and not about a corner.
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    EXPECT_NEAR(turned.width(), 160 * c30 + 120 * s30, 0.01);
    EXPECT_NEAR(turned.height(), 160 * s30 + 120 * c30, 0.01);
    EXPECT_NEAR(turned.midX(), 80, 0.01);
    EXPECT_NEAR(turned.midY(), 60, 0.01);
}

TEST_F(SinglePhotoTest, EditorCanvasSizeByRatioString) {
    struct Case {
        const char* name;
        std::string ratioString;
        double canvasRatio;
        std::int64_t l, r, t, b;
        double width, maxHeight;
        gfx::Size expected;
    };
    // For "Auto" the paddings are set aside first: 390 - 30 = 360 wide gives 270 high, and 70 of
    // padding makes 340. Capped at 200, the photo keeps 130 of height, so it is 173.3 wide and the
    // canvas 203.3: the width shrinks too. With a fixed ratio the canvas itself has the ratio: 390
    // / 0.75 = 520. At 9:16 the height would be 693.3, so the cap of 600 leaves a width of 337.5.
    const Case cases[] = {
        {"auto wraps the frame", "Auto", -1, 10, 20, 30, 40, 390, 1000, {390, 360.0 * 3 / 4 + 70}},
        {"auto, capped: no leftover space", "Auto", -1, 10, 20, 30, 40, 390, 200, {(200 - 70) * 4.0 / 3 + 30, 200}},
        {"3:4", "3:4", 0.75, 0, 0, 0, 0, 390, 1000, {390, 520}},
        {"9:16 capped", "9:16", 9.0 / 16, 0, 0, 0, 0, 390, 600, {600 * 9.0 / 16, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = ui::make<vl::BlurLabView>(gfx::Rect{}, false);
        lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 300, {10, 200, 30, 255}), -1);
        lab->editSettings([&](vl::LabSettings& s) {
            // The string and the number go together: "Auto" is paired with -1, a named ratio with
            // its value as width over height.
            s.canvasRatioString = c.ratioString;
            s.canvasRatio = c.canvasRatio;
            s.paddingLeft = c.l;
            s.paddingRight = c.r;
            s.paddingTop = c.t;
            s.paddingBottom = c.b;
        });
        const gfx::Size size = lab->canvasSizeForWidth(c.width, c.maxHeight);
        EXPECT_NEAR(size.width, c.expected.width, 0.01);
        EXPECT_NEAR(size.height, c.expected.height, 0.01);
    }
}

TEST_F(SinglePhotoTest, BorderPageHoldsTheToolsOwnNode) {
    auto tool = vl::LabNode::make();
    tool->setupWithPhoto(solidPicture(300, 300, {200, 40, 40, 255}), -1);
    tool->paddingLeft = tool->paddingRight = tool->paddingTop = tool->paddingBottom = 12;
    tool->itemCorner = 8;
    tool->shadowRadius = 5;
    tool->shadowOpacity = 0.5;
    tool->canvasColorArray = {gfx::Color::p3(20, 30, 200)};
    auto lab = ui::make<vl::AddBorderLabView>(gfx::Rect{}, false);
    lab->useToolNode(tool);
    ASSERT_EQ(lab->nodeArray.size(), 1u);
    // The page must share the node and not copy it, so that edits reach the tool without a step to
    // write them back. The settings, on the other hand, are filled from the node's values when it
    // is handed over.
    EXPECT_EQ(lab->nodeArray[0].get(), tool.get());
    EXPECT_EQ(lab->settings().paddingTop, 12);
    EXPECT_EQ(lab->settings().itemCorner, 8);
    EXPECT_EQ(lab->settings().shadowRadius, 5);
    // The shadow is already on the layer here, although the test has called neither setupViews()
    // nor a reload: useToolNode() has to bring the view up to date itself.
    EXPECT_DOUBLE_EQ(lab->contentView->layer()->shadowOpacity(), 0.5);
    // A rotation made on the page lands in the tool's model.
    lab->nodeArray[0]->transformAngle = 15;
    EXPECT_DOUBLE_EQ(tool->transformAngle, 15);
}

TEST_F(SinglePhotoTest, BlurIsMadeFromTheSharpPictureAndShownOnRelease) {
    // This is 20 x 20 squares of pure black and white, so the sharp spread is 127.5 and the first
    // blur has to bring it under about 64.
    auto sharp = checkerPicture(240, 240, 12);
    auto lab = ui::make<vl::BlurLabView>(gfx::Rect{}, false);
    lab->nodeArray[0]->setupWithPhoto(sharp, -1);
    lab->setFrame({0, 0, 240, 240});
    // The canvas gets its size before the reload, which takes the node's picture as srcImage and
    // starts the blur. The result comes later, hence the wait.
    lab->reloadDataAtIndex(-1);
    waitFor([&] { return lab->bluredImage != nullptr; });
    ASSERT_TRUE(lab->bluredImage);
    EXPECT_EQ(lab->srcImage, sharp);
    EXPECT_EQ(lab->itemView->imageView()->image(), lab->bluredImage);
    const double spread30 = greySpread(*lab->bluredImage);
    EXPECT_LT(spread30, 0.5 * greySpread(*sharp));

    // A pinch step or a settled crop reports the shown (blurred) picture: srcImage stays sharp, so
    // blurs never compound.
    lab->itemView->updateBlock(lab->itemView.get());
    EXPECT_EQ(lab->srcImage, sharp);

    // Moving the slider changes nothing on screen; releasing it shows the new blur.
    const gfx::ImagePtr shown = lab->itemView->imageView()->image();
    // Clearing comes first because it drops the old bluredImage. Without that, the wait below
    // would be satisfied at once by the previous blur and the test would measure the wrong
    // picture.
    lab->clearItemBlur();
    lab->setItemBlurRadius(2);
    base::MainLoop::runUntilIdle(1);
    EXPECT_EQ(lab->itemView->imageView()->image(), shown);
    lab->loadItemBlur();
    waitFor([&] { return lab->bluredImage != nullptr; });
    ASSERT_TRUE(lab->bluredImage);
    // A radius of 2 keeps much more of the checkerboard than the first blur did, so the spread has
    // to rise clearly. This shows that the new blur was made from the sharp source with the new
    // radius.
    EXPECT_GT(greySpread(*lab->bluredImage), spread30 * 1.5);
    EXPECT_EQ(lab->itemView->imageView()->image(), lab->bluredImage);
}

TEST_F(SinglePhotoTest, LateBlurResultIsDropped) {
    auto sharp = checkerPicture(240, 240, 12);
    auto lab = ui::make<vl::BlurLabView>(gfx::Rect{}, false);
    lab->setFrame({0, 0, 240, 240});
    lab->nodeArray[0]->setupWithPhoto(sharp, -1);
    // The source is set directly and no reload is made by the test, so that it controls which
    // blurs are requested and in which order.
    lab->srcImage = sharp;
    lab->setItemBlurRadius(60);
    lab->loadItemBlur();                  // the strong blur is still being made ...
    lab->clearItemBlur();
    lab->setItemBlurRadius(1);
    lab->loadItemBlur();                  // ... when a light one is asked for
    // Waiting for bluredImage would not do here, since the outdated strong blur would also satisfy
    // it. The wait is for no blur to be pending, and one more turn of the main loop then gives a
    // late result the chance to land and spoil the picture.
    waitFor([&] { return !lab->blurPending(); });
    base::MainLoop::runUntilIdle(1);
    ASSERT_TRUE(lab->bluredImage);
    // The expected picture comes from the same filter at radius 1. The strong blur at 60 would
    // flatten the squares of 12 pixels almost to grey, far outside the tolerance of one grey
    // level.
    auto expected = vl::FilterHelper::gaussianBlurFilterWithImage(sharp, 1);
    EXPECT_NEAR(greySpread(*lab->bluredImage), greySpread(*expected), 1.0);
}

// One export on a profile of the given scale: the picture of exactly the reported size, measured.
struct ExportCase {
    const char* name;
    const char* profile;
    vl::LabType type;
    gfx::Size canvas;
    // The length of the export's shorter side in pixels, whichever side that is: for a canvas of
    // 300 x 200 and a value of 1000, the height is 1000 and the width follows from the canvas.
    double minWidth;
};

// Odd canvas and pixel sizes are among the cases because rounding can then make the picture a
// pixel larger or smaller than the size reported beforehand.
TEST_F(SinglePhotoTest, ExportHasTheReportedSizeAndShowsFrameStrokeCornerAndTurn) {
    writePhoto("green.jpg", *solidPicture(800, 600, {20, 200, 40, 255}));
    openLibrary();
    const ExportCase cases[] = {
        {"border, scale 2", "phone-375", 8, {300, 200}, 1000},
        {"border, scale 3, odd sizes", "phone-390", 8, {301, 199}, 1001},
        {"blur, scale 3", "phone-390", 9, {300, 200}, 1000},
        {"blur, scale 2, odd sizes", "phone-375", 9, {299, 203}, 997},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::testing::Harness harness(c.profile);
        auto lab = vl::LabRegistry::shared().makeEditable(c.type);
        auto* single = dynamic_cast<vl::LabSinglePhotoTemplate*>(lab.get());
        ASSERT_TRUE(single);
        lab->nodeArray[0]->setupWithPhoto(assetNamed("green.jpg"), -1);
        lab->editSettings([](vl::LabSettings& s) {
            s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 20;
            s.canvasColorArray = {gfx::Color::p3(30, 60, 230)};
        });
        lab->nodeArray[0]->imgBorderWidth = 4;
        lab->nodeArray[0]->imgBorderColor = gfx::Color::p3(250, 230, 20);
        lab->setItemCorner(20);
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();

        // The prepare call comes first and returns the size in pixels. The picture made afterwards
        // for the same width has to match it exactly.
        const gfx::Size reported = lab->prepareWithMinWidth(c.minWidth);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.minWidth);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        EXPECT_EQ(std::min(reported.width, reported.height), std::trunc(c.minWidth));
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);

        // The shorter sides correspond, so their quotient turns canvas points into pixels: 1000 /
        // 200 = 5 in the first case, 1001 / 199, about 5.03, in the second.
        const double k = std::min(reported.width, reported.height) / std::min(c.canvas.width, c.canvas.height);
        const gfx::Rect f = single->itemFrame();
        auto at = [&](double x, double y) { return picture->pixelAt(int(x * k), int(y * k)); };
        EXPECT_TRUE(near(at(5, 5), {30, 60, 230, 255}, 20)) << "the canvas colour around the frame";
        if (c.type == 8) {
            EXPECT_TRUE(near(at(f.midX(), f.midY()), {20, 200, 40, 255}, 25)) << "the photo in its frame";
        }
        // Two points in is the middle of the stroke of 4, so the sample is yellow only if the
        // stroke lies within the frame's edge. A stroke centred on the edge would end right there.
        EXPECT_TRUE(near(at(f.x() + 2, f.midY()), {250, 230, 20, 255}, 25)) << "the stroke inside the edge";
        // With a corner of 20 the arc's centre is 20 points in on both axes. This point is 19 *
        // 1.414, about 26.9, away from it, so it lies outside the rounding and must show the
        // canvas.
        EXPECT_TRUE(near(at(f.x() + 1, f.y() + 1), {30, 60, 230, 255}, 25)) << "the rounded corner";
    }

    // The turned frame: its unrotated corner shows the canvas, a point outside the unrotated
    // rectangle but inside the turned one shows the photo.
    host::testing::Harness harness("phone-390");
    auto lab = ui::make<vl::AddBorderLabView>(gfx::Rect{}, false);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("green.jpg"), -1);
    lab->editSettings([](vl::LabSettings& s) {
        s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 60;
        s.canvasColorArray = {gfx::Color::p3(30, 60, 230)};
    });
    lab->nodeArray[0]->transformAngle = 30;
    lab->setFrame({0, 0, 400, 400});
    lab->setupViews();
    // The photo gets 400 - 120 = 280 of width and 210 of height, which leaves (400 - 210) / 2 = 95
    // above it. The rectangle is the unrotated one, and the samples below are placed relative to
    // it.
    const gfx::Rect f = lab->itemFrame();   // (60, 95, 280, 210)
    lab->prepareWithMinWidth(800);
    gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(800);
    ASSERT_TRUE(picture);
    auto at = [&](double x, double y) { return picture->pixelAt(int(x * 2), int(y * 2)); };
    EXPECT_TRUE(near(at(200, 200), {20, 200, 40, 255}, 25));
    // The point is (-137, -102) from the centre. Turned back by 30 degrees it lies about 170 to
    // the left, beyond the half width of 140, so it is outside the turned photo.
    EXPECT_TRUE(near(at(f.x() + 3, f.y() + 3), {30, 60, 230, 255}, 25)) << "the unrotated corner is empty";
    // Clockwise on screen: the top edge's right end goes down, its left end up above the old top.
    EXPECT_TRUE(near(at(f.midX() - 60, f.y() - 10), {20, 200, 40, 255}, 25)) << "the turned frame above the old top";
}

TEST_F(SinglePhotoTest, BlurredExportLooksAsBlurredAsTheScreen) {
    // Squares of 54 pixels make a 40 x 40 board at full size. The board looks the same at any
    // scale, so its spread can be compared between pictures of different sizes.
    writePhoto("checker.jpg", *checkerPicture(2160, 2160, 54));
    openLibrary();
    host::testing::Harness harness("phone-375");
    auto lab = ui::make<vl::BlurLabView>(gfx::Rect{}, false);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("checker.jpg"), -1);
    lab->setFrame({0, 0, 300, 300});
    lab->reloadDataAtIndex(-1);
    waitFor([&] { return lab->bluredImage != nullptr; });
    ASSERT_TRUE(lab->bluredImage);
    ASSERT_TRUE(lab->srcImage);
    EXPECT_LT(lab->srcImage->pixelSize().width, 2000) << "the screen shows a reduced picture";
    // The export has 2160 / 300 = 7.2 pixels for every canvas point, more than the reduced picture
    // on screen.
    const gfx::Size reported = lab->prepareWithMinWidth(2160);
    gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(2160);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelSize(), reported);
    const double screen = greySpread(*lab->bluredImage), exported = greySpread(*picture);
    // The blur has to grow with the picture it is applied to. The same radius in pixels on the
    // larger export would leave the squares sharper and the spread higher than on screen. The 15
    // percent leaves room for the different scaling on the two paths.
    EXPECT_NEAR(exported, screen, 0.15 * screen);
}

TEST_F(SinglePhotoTest, PhotoDeletedBehindTheLibrarysBackIsCounted) {
    writePhoto("gone.jpg", *solidPicture(400, 300, {20, 200, 40, 255}));
    openLibrary();
    for (vl::LabType type : {vl::LabType(8), vl::LabType(9)}) {
        SCOPED_TRACE(type);
        auto lab = vl::LabRegistry::shared().makeEditable(type);
        lab->allowLoadImage = false;
        // The asset is looked up while the file still exists. The file is removed only after the
        // layout, so the export is the step that meets the loss.
        lab->nodeArray[0]->setupWithPhoto(assetNamed("gone.jpg"), -1);
        lab->setFrame({0, 0, 300, 225});
        lab->setupViews();
        fs::remove(root / "gone.jpg");
        vl::LabExportResult result = lab->exportJob(600).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 1);
        // A picture alone does not mean success: the export is delivered with its size, yet ok()
        // has to be false as soon as a photo is missing, so a caller should check ok() and not
        // just the image.
        EXPECT_FALSE(result.ok());
        // The file is put back under the same name so that the second type finds it again; the
        // library is opened once, before the loop.
        writePhoto("gone.jpg", *solidPicture(400, 300, {20, 200, 40, 255}));
    }
}

// Saved exports read back by the system's tools: the size, the Display P3 profile, and the single
// photo's own metadata (a library photo's) or none (a picture from Files).
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST_F(SinglePhotoTest, SavedExportCarriesTheSizeProfileAndThePhotosOwnMetadata) {
    base::Value props(base::Value::Dictionary{});
    props["{TIFF}"]["Model"] = "Border Camera";
    props["{Exif}"]["DateTimeOriginal"] = "2023:02:03 04:05:06";
    writePhoto("camera.jpg", *solidPicture(600, 400, {20, 200, 40, 255}), &props);
    openLibrary();
    struct Case { const char* name; bool library; const char* model; };
    const Case cases[] = {{"library photo: its own metadata", true, "Border Camera"}, {"picture from Files: none", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = ui::make<vl::AddBorderLabView>(gfx::Rect{}, false);
        lab->allowLoadImage = false;
        // The same picture comes once as a library asset and once as a bare image. The bare one
        // has no file behind it to take metadata from, so the saved JPEG must carry no camera
        // model.
        if (c.library)
            lab->nodeArray[0]->setupWithPhoto(assetNamed("camera.jpg"), -1);
        else
            lab->nodeArray[0]->setupWithPhoto(solidPicture(600, 400, {20, 200, 40, 255}), -1);
        lab->setFrame({0, 0, 300, 200});
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(900);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        const std::string path = (tmp / "saved.jpg").string();
        // An export without metadata is passed on as a null pointer instead of an empty record.
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path));
        // The shorter side of the 300 x 200 canvas becomes 900, so the longer one is 900 * 300 /
        // 200 = 1350. This check also proves that a file was really written, which the empty model
        // expected in the second case could not.
        EXPECT_EQ(run("identify -format '%w %h' " + path), "1350 900");
        EXPECT_NE(run("exiftool -s3 -ICC_Profile:ProfileDescription " + path).find("P3"), std::string::npos);
        EXPECT_EQ(run("exiftool -s3 -EXIF:Model " + path), c.model);
        // Both cases save to the same path, and removing the file keeps the second one from
        // reading the first one's camera model.
        fs::remove(path);
    }
}

}  // namespace
