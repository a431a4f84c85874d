// The subject-over-text template: its item layout, a fresh person mask for every photo (late masks
// of an earlier photo dropped), the blur threshold, and the export: exactly the reported size, the
// cut-out alone as the foreground, and a caption composed between the two so that the person
// stands in front of it; exports on scale-2 and scale-3 screens with the cut-out lying exactly over
// the person, saved and read back (size, profile, the library photo's own camera model), and a
// library photo replaced or gone. Writes deep-text/person-over-caption.png under the test folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "editor/lab_export_render.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "templates/effects/deep_text_lab_view.h"
#include "platform/ui/window.h"
#include "toolkit/save_function.h"
#include "toolkit/text_node.h"

namespace vl {
namespace {

gfx::ImagePtr plainPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, colour);
    return gfx::Image::make(b);
}

// Runs the main loop until the view's mask and blur work is done. Finding the person can take
// longer than one idle wait allows on a loaded machine under the sanitizers.
void settle(const DeepTextLabView& view) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    do base::MainLoop::runUntilIdle(60);
    while ((view.maskPending() || view.blurPending()) && std::chrono::steady_clock::now() < deadline);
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
    settle(*thumb);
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
    settle(*view);
    ASSERT_EQ(view->maskCount(), 1);
    const gfx::ImagePtr first = view->srcMaskLayer->contents();
    ASSERT_TRUE(first);

    // A new photo: the old mask is gone at once, and a new one comes for the new photo.
    auto plain = plainPicture(300, 300, {200, 210, 220, 255});
    view->nodeArray.front()->setupWithPhoto(plain, -1);
    view->reloadDataAtIndex(0);
    EXPECT_FALSE(view->srcMaskLayer->contents());
    EXPECT_TRUE(view->maskPending());
    settle(*view);
    EXPECT_EQ(view->maskCount(), 2);
    EXPECT_NE(view->srcMaskLayer->contents(), first);

    // Two loads in a row: only the second photo's mask is applied.
    view->nodeArray.front()->setupWithPhoto(labDemoImageNamed("demo-13"), -1);
    view->reloadDataAtIndex(0);
    view->nodeArray.front()->setupWithPhoto(plain, -1);
    view->reloadDataAtIndex(0);
    settle(*view);
    EXPECT_EQ(view->maskCount(), 3);
    EXPECT_EQ(view->srcImage, plain);
}

TEST(DeepTextLabView, BlurStartsAtRadiusSix) {
    for (std::int64_t radius : {5, 6}) {
        SCOPED_TRACE(radius);
        auto view = canvasWith(labDemoImageNamed("demo-13"), {200, 200});
        view->setItemBlurRadius(radius);
        settle(*view);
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
        settle(*view);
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
    settle(*view);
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

std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The template over library photos, in a window of a device's screen scale.
class DeepTextExports : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
    }
    void writePhoto(const std::string& name, const gfx::ImagePtr& picture, const std::string& model) {
        base::Value::Dictionary tiff{{"Model", base::Value(model)}};
        base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *picture, gfx::ImageFileType::JPEG, 0.95, &props));
    }
    // A canvas of `size` in the harness's window holding `photo`, its photo and its mask arrived.
    static std::shared_ptr<DeepTextLabView> loaded(host::testing::Harness& h, const PhotoItem& photo, gfx::Size size) {
        auto view = DeepTextLabView::make(false);
        h.window()->addSubview(view);
        view->setFrame({0, 0, size.width, size.height});
        view->nodeArray.front()->setupWithPhoto(photo, -1);
        view->setupViews();
        view->reloadDataAtIndex(0);
        for (int i = 0; i < 100 && (view->maskPending() || !view->srcImage); ++i) {
            h.runUntilIdle();
            base::MainLoop::runUntilIdle(1);
        }
        view->setupViews();
        return view;
    }
    // The picture saved as the editor saves it, read back: "WxH profile\nmodel\n".
    std::string savedAndReadBack(const LabExportResult& result, const std::string& name) {
        const std::filesystem::path path = tmp / name;
        EXPECT_TRUE(PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(DeepTextExports, ExactSizesOnEveryScreenScaleWithTheCutOutInPlace) {
    writePhoto("person.jpg", labDemoImageNamed("demo-13"), "Deep Camera");
    openLibrary();
    struct Case {
        const char* device;   // phone-390 has scale 3, phone-375 scale 2
        bool library;         // the demo person from the library, or the same as a picture
        gfx::Size canvas;
        double width;
        gfx::Size pixels;
        const char* readBack;
    } cases[] = {
        {"phone-390", false, {300, 300}, 1001, {1001, 1001}, "1001x1001 Display P3\n"},
        {"phone-390", true, {300, 450}, 1000.7, {1000, 1500}, "1000x1500 Display P3\nDeep Camera\n"},
        {"phone-375", true, {450, 300}, 999, {1498, 999}, "1498x999 Display P3\nDeep Camera\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.width));
        host::testing::Harness h(c.device);
        auto view = loaded(h, c.library ? PhotoItem{assetNamed("person.jpg")} : PhotoItem{labDemoImageNamed("demo-13")}, c.canvas);
        ASSERT_TRUE(view->srcMaskLayer->contents());
        LabExportResult r = view->exportJob(c.width).render();
        ASSERT_TRUE(r.image);
        ASSERT_TRUE(r.foregroundImage);
        EXPECT_EQ(r.image->pixelSize(), c.pixels);
        EXPECT_EQ(r.foregroundImage->pixelSize(), c.pixels);
        EXPECT_EQ(r.missingPhotoCount, 0);
        // The cut-out lies exactly over the person in the picture: where it is opaque both agree.
        long opaque = 0, differ = 0;
        for (int y = 0; y < int(c.pixels.height); y += 3)
            for (int x = 0; x < int(c.pixels.width); x += 3) {
                const gfx::RGBA8 fg = r.foregroundImage->pixelAt(x, y);
                if (fg.a < 255) continue;
                ++opaque;
                differ += !photos::testing::near(fg, r.image->pixelAt(x, y), 6);
            }
        EXPECT_GT(opaque, 1000);
        EXPECT_LE(differ, opaque / 100) << differ << " of " << opaque;
        EXPECT_EQ(savedAndReadBack(r, "deep.jpg"), c.readBack);
    }
}

TEST_F(DeepTextExports, EachExportCarriesItsPhotosOwnMetadataAndCountsAGonePhoto) {
    writePhoto("a.jpg", labDemoImageNamed("demo-13"), "Deep Camera A");
    writePhoto("b.jpg", plainPicture(400, 300, {200, 60, 40, 255}), "Deep Camera B");
    openLibrary();
    host::testing::Harness h("phone-390");
    auto view = loaded(h, assetNamed("a.jpg"), {300, 300});
    EXPECT_EQ(savedAndReadBack(view->exportJob(600).render(), "a.jpg"), "600x600 Display P3\nDeep Camera A\n");
    // Another photo: its own metadata, not the first one's.
    view = loaded(h, assetNamed("b.jpg"), {300, 300});
    LabExportResult r = view->exportJob(600).render();
    EXPECT_EQ(savedAndReadBack(r, "b.jpg"), "600x600 Display P3\nDeep Camera B\n");
    EXPECT_EQ(r.missingPhotoCount, 0);
    // Deleted behind the library's back: counted, the size kept, the item filled.
    std::filesystem::rename(root / "b.jpg", tmp / "gone.jpg");
    r = view->exportJob(600).render();
    ASSERT_TRUE(r.image);
    EXPECT_EQ(r.image->pixelSize(), (gfx::Size{600, 600}));
    const gfx::RGBA8 fill = r.image->pixelAt(int(view->itemFrame.midX() * 2), int(view->itemFrame.midY() * 2));
    EXPECT_NEAR(fill.r, 241, 3);
    EXPECT_NEAR(fill.b, 248, 3);
    EXPECT_EQ(r.missingPhotoCount, 1);
    EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace vl
