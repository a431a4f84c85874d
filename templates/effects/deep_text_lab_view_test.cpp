// The subject-over-text template: its item layout, a fresh person mask for every photo (late masks
// of an earlier photo dropped), the blur threshold, and the export: exactly the reported size, the
// cut-out alone as the foreground, and a caption composed between the two so that the person
// stands in front of it. Writes deep-text/person-over-caption.png under the test folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "editor/lab_export_render.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "templates/effects/deep_text_lab_view.h"
#include "toolkit/text_node.h"

namespace vl {
namespace {

gfx::ImagePtr plainPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, colour);
    return gfx::Image::make(b);
}

std::shared_ptr<DeepTextLabView> canvasWith(const gfx::ImagePtr& photo, gfx::Size size) {
    auto view = DeepTextLabView::make(false);
    view->setFrame({0, 0, size.width, size.height});
    view->nodeArray.front()->setupWithPhoto(photo, -1);
    view->reloadDataAtIndex(0);
    view->setupViews();
    return view;
}

TEST(DeepTextLabView, ItemLayout) {
    struct Case {
        const char* name;
        gfx::Size canvas, photo;
        long left, top, right, bottom;
        gfx::Rect item;
    } cases[] = {
        {"landscape photo on a tall canvas: centred vertically", {300, 600}, {400, 200}, 10, 20, 0, 0, {10, 230, 280, 140}},
        {"portrait photo on a wide canvas: centred across, top padding above", {600, 300}, {200, 400}, 10, 20, 0, 0, {235, 20, 130, 260}},
        {"right and bottom paddings change nothing", {300, 600}, {400, 200}, 10, 20, 90, 90, {10, 230, 280, 140}},
        {"no paddings, the photo's own ratio", {300, 300}, {300, 300}, 0, 0, 0, 0, {0, 0, 300, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = DeepTextLabView::make(false);
        view->allowLoadImage = false;
        view->setFrame({0, 0, c.canvas.width, c.canvas.height});
        view->editSettings([&](LabSettings& s) {
            s.paddingLeft = c.left;
            s.paddingTop = c.top;
            s.paddingRight = c.right;
            s.paddingBottom = c.bottom;
        });
        view->nodeArray.front()->setupWithPhoto(plainPicture(int(c.photo.width), int(c.photo.height), {90, 90, 90, 255}), -1);
        view->setupViews();
        EXPECT_EQ(view->itemFrame, c.item);
        EXPECT_EQ(view->srcImageLayer->frame(), c.item);
        // The cut-out lies above everything the host added before the layout.
        ASSERT_FALSE(view->layer()->sublayers().empty());
        EXPECT_EQ(view->layer()->sublayers().back(), view->srcImageLayer);
    }
}

TEST(DeepTextLabView, RegisteredByNameOnlyAndShowsThePersonDemo) {
    DeepTextLabView::registerLabs();
    EXPECT_TRUE(LabRegistry::shared().makeNamedLab(DeepTextLabView::kClassName, true));
    auto demo = labDemoImageNamed("demo-13");
    ASSERT_TRUE(demo) << "resources/images/demo-13.jpg";
    auto thumb = DeepTextLabView::make(true);
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    EXPECT_EQ(thumb->nodeArray.front()->image(), demo);
    base::MainLoop::runUntilIdle(60);
    ASSERT_TRUE(thumb->srcMaskLayer->contents());
    // The astronaut is found: the mask is opaque somewhere in the middle of the portrait.
    const gfx::ImagePtr mask = thumb->srcMaskLayer->contents();
    long opaque = 0;
    for (int y = 0; y < mask->bitmapHeight(); y += 4)
        for (int x = 0; x < mask->bitmapWidth(); x += 4) opaque += mask->pixelAt(x, y).a > 128;
    EXPECT_GT(opaque, 50);
}

TEST(DeepTextLabView, EveryPhotoGetsItsOwnMaskAndLateMasksAreDropped) {
    auto view = canvasWith(labDemoImageNamed("demo-13"), {300, 300});
    base::MainLoop::runUntilIdle(60);
    ASSERT_EQ(view->maskCount(), 1);
    const gfx::ImagePtr first = view->srcMaskLayer->contents();
    ASSERT_TRUE(first);

    // A new photo: the old mask is gone at once, and a new one comes for the new photo.
    auto plain = plainPicture(300, 300, {200, 210, 220, 255});
    view->nodeArray.front()->setupWithPhoto(plain, -1);
    view->reloadDataAtIndex(0);
    EXPECT_FALSE(view->srcMaskLayer->contents());
    EXPECT_TRUE(view->maskPending());
    base::MainLoop::runUntilIdle(60);
    EXPECT_EQ(view->maskCount(), 2);
    EXPECT_NE(view->srcMaskLayer->contents(), first);

    // Two loads in a row: only the second photo's mask is applied.
    view->nodeArray.front()->setupWithPhoto(labDemoImageNamed("demo-13"), -1);
    view->reloadDataAtIndex(0);
    view->nodeArray.front()->setupWithPhoto(plain, -1);
    view->reloadDataAtIndex(0);
    base::MainLoop::runUntilIdle(60);
    EXPECT_EQ(view->maskCount(), 3);
    EXPECT_EQ(view->srcImage, plain);
}

TEST(DeepTextLabView, BlurStartsAtRadiusSix) {
    for (std::int64_t radius : {5, 6}) {
        SCOPED_TRACE(radius);
        auto view = canvasWith(labDemoImageNamed("demo-13"), {200, 200});
        view->setItemBlurRadius(radius);
        base::MainLoop::runUntilIdle(60);
        EXPECT_EQ(bool(view->deepBlurImg), radius >= 6);
        EXPECT_EQ(view->deepImageView->image(), radius >= 6 ? view->deepBlurImg : view->srcImage);
        view->clearDeepBlur();
        EXPECT_EQ(view->deepImageView->image(), view->srcImage);
    }
}

TEST(DeepTextLabView, ExportSizesAndForeground) {
    struct Case {
        gfx::Size canvas;
        double width;
        gfx::Size pixels;
    } cases[] = {{{300, 300}, 1080, {1080, 1080}}, {{300, 450}, 1000.7, {1000, 1500}}, {{450, 300}, 999, {1498, 999}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto view = canvasWith(labDemoImageNamed("demo-13"), c.canvas);
        base::MainLoop::runUntilIdle(60);
        LabExportResult r = view->exportJob(c.width).render();
        ASSERT_TRUE(r.image);
        EXPECT_EQ(r.image->pixelSize(), c.pixels);
        ASSERT_TRUE(r.foregroundImage);
        EXPECT_EQ(r.foregroundImage->pixelSize(), c.pixels);
        EXPECT_EQ(r.missingPhotoCount, 0);
        EXPECT_FALSE(r.imageInfo) << "a picture that is no library photo carries no metadata";
    }
    // Without a mask there is no foreground, and without a photo the item is filled.
    auto empty = DeepTextLabView::make(false);
    empty->setFrame({0, 0, 200, 200});
    empty->setupViews();
    LabExportResult r = empty->exportJob(400).render();
    ASSERT_TRUE(r.image);
    EXPECT_FALSE(r.foregroundImage);
    const gfx::RGBA8 fill = r.image->pixelAt(200, 200);
    EXPECT_NEAR(fill.r, 241, 3);
    EXPECT_NEAR(fill.b, 248, 3);
}

TEST(DeepTextLabView, ThePersonStandsInFrontOfACaption) {
    auto view = canvasWith(labDemoImageNamed("demo-13"), {300, 300});
    base::MainLoop::runUntilIdle(60);
    // A fixture caption: a wide row of red letters across the middle of the portrait.
    auto caption = TextNode::make();
    caption->wording = "MMMMMMMM";
    caption->fontType = FontStyleTypeBold;
    caption->fontSize = 60;
    caption->textColorArray = {gfx::Color::displayP3(1, 0, 0, 1)};
    caption->ratioCenter = {0.5, 0.55};
    caption->setupBounds();
    LabExportSnapshot snap = prepareLabExport(*view, 900, {caption}, {}, 2);
    ASSERT_TRUE(snap.valid()) << snap.error;
    const LabExportResult parts = snap.job.render();
    ASSERT_TRUE(parts.foregroundImage);
    LabExportOutcome out = renderLabExport(snap);
    ASSERT_TRUE(out.ok()) << out.error;
    ASSERT_EQ(out.image->pixelSize(), (gfx::Size{900, 900}));
    const auto dir = std::filesystem::path(VL_TEST_OUTPUT_DIR) / "deep-text";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(gfx::writeImageFile((dir / "person-over-caption.png").string(), *out.image, gfx::ImageFileType::PNG));
    // Red caption pixels: none where the person is opaque, many where the mask is clear.
    long redOnPerson = 0, redElsewhere = 0, person = 0;
    for (int y = 300; y < 700; y += 2)
        for (int x = 0; x < 900; x += 2) {
            const gfx::RGBA8 p = out.image->pixelAt(x, y);
            const bool red = p.r > 200 && p.g < 60 && p.b < 60;
            const int a = parts.foregroundImage->pixelAt(x, y).a;
            if (a == 255) {
                ++person;
                redOnPerson += red;
            } else if (a == 0) {
                redElsewhere += red;
            }
        }
    EXPECT_GT(person, 1000);
    EXPECT_EQ(redOnPerson, 0);
    EXPECT_GT(redElsewhere, 200);
}

}  // namespace
}  // namespace vl
