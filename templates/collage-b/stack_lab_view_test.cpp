// The stitch (6): layout along both axes, the tap selection, the fence drags (trims, neighbours,
// the release's realignment, the minimum length, a cancel), the export size with its cap and the
// exported pixels, the catalogue row and the editor's set-up filled by the video frames' list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_export_render.h"
#include "editor/lab_setup.h"
#include "editor/laboratory_view_controller.h"
#include "picker/picked_media.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/stack_lab_view.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::StackLabView;

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kColours[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {40, 60, 210, 255}, {230, 200, 30, 255}};

class Stitch : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    // An editable stitch of `count` 3:4 photos laid out on a canvas of `side` across the axis.
    static std::shared_ptr<StackLabView> stitch(std::size_t count, long layout = 1, double side = 375) {
        auto lab = ui::make<StackLabView>(gfx::Rect{}, false);
        lab->layout = layout;
        for (std::size_t i = 0; i < count; ++i) {
            auto node = vl::LabNode::make();
            node->setupWithPhoto(solid(300, 400, kColours[i % 4]), -1);
            lab->nodeArray.push_back(node);
        }
        lab->reloadData();
        lab->setFrame(layout ? gfx::Rect{0, 0, side, 600} : gfx::Rect{0, 0, 600, side});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        return lab;
    }
    static gfx::Rect frameOf(const StackLabView& lab, std::size_t i) { return lab.containerViewArray[i]->frame(); }
};

TEST_F(Stitch, LaysPhotosOutAlongEitherAxisAndSizesTheExport) {
    auto down = stitch(10);
    EXPECT_EQ(frameOf(*down, 9), gfx::Rect(0, 4500, 375, 500));
    EXPECT_EQ(down->contentSize(), gfx::Size(375, 5000));
    EXPECT_EQ(down->fenceViewArray.size(), 11u);
    EXPECT_EQ(down->prepareWithMinWidth(1080), gfx::Size(3024, 40320));

    auto right = stitch(10, 0);
    EXPECT_EQ(frameOf(*right, 1), gfx::Rect(281.25, 0, 281.25, 375));
    EXPECT_EQ(right->contentSize(), gfx::Size(2812.5, 375));
    EXPECT_EQ(right->prepareWithMinWidth(1080), gfx::Size(22680, 3024));

    struct Case { gfx::Size content; long layout; gfx::Size pixels; };
    const Case cases[] = {
        {{375, 1000.4}, 1, {3024, 8067}},   // cut towards zero
        {{0, 0}, 1, {3024, 3024}},          // empty content: ratio 1
    };
    for (const Case& c : cases) EXPECT_EQ(StackLabView::exportSize(c.content, c.layout), c.pixels);
    // A stitch too long for the pixel cap is scaled down as a whole, within the cap.
    const gfx::Size capped = StackLabView::exportSize({375, 375 * 20}, 1);
    EXPECT_LT(capped.width, 3024);
    EXPECT_LE(capped.width * capped.height, vl::kExportPixelCap);
    EXPECT_NEAR(capped.height / capped.width, 20, 0.01);
}

TEST_F(Stitch, TapsSelectAndASecondTapDeselects) {
    auto lab = stitch(5);
    long reported = -2;
    lab->editItemBlock = [&](const vl::LabNodePtr& node, bool selected, const gfx::Rect&) {
        reported = selected ? long(std::find(lab->nodeArray.begin(), lab->nodeArray.end(), node) - lab->nodeArray.begin()) : -1;
    };
    lab->containerTapped(1);
    EXPECT_EQ(lab->editingNode(), lab->nodeArray[1]);
    lab->containerTapped(4);
    EXPECT_EQ(reported, 4);
    EXPECT_EQ(lab->containerViewArray[1]->layer()->borderWidth(), 0);
    EXPECT_EQ(lab->containerViewArray[4]->layer()->borderWidth(), 3);
    lab->containerTapped(4);
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(reported, -1);
    EXPECT_EQ(lab->containerViewArray[4]->layer()->borderWidth(), 0);
    EXPECT_FALSE(lab->editingNode());
}

TEST_F(Stitch, FenceDragsTrimFollowAndRealign) {
    struct Case {
        const char* name; long fence; double d; long tapped;
        gfx::Rect first, second; double content; long selectedAfter;
    };
    const Case cases[] = {
        // The seam down: the second photo loses 50 pt at its top; the release moves the stack up.
        {"seam down", 1, 50, -1, {0, 0, 375, 500}, {0, 500, 375, 450}, 1450, -1},
        // The seam up: the first photo loses 50 pt at its bottom, the rest follow; no realignment.
        {"seam up", 1, -50, -1, {0, 0, 375, 450}, {0, 450, 375, 500}, 1450, -1},
        // Untrimmed ends cannot be pulled further.
        {"start up", 0, -50, -1, {0, 0, 375, 500}, {0, 500, 375, 500}, 1500, -1},
        {"end down", 3, 50, -1, {0, 0, 375, 500}, {0, 500, 375, 500}, 1500, -1},
        // The minimum length.
        {"seam far down", 1, 600, -1, {0, 0, 375, 500}, {0, 500, 375, 20}, 1020, -1},
        // With photo 2 tapped, fence 0 trims photo 2's trailing edge and the selection stays.
        {"tapped", 0, -50, 2, {0, 0, 375, 500}, {0, 500, 375, 500}, 1450, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = stitch(3);
        long reports = 0;
        lab->updateFrameBlock = [&] { ++reports; };
        if (c.tapped >= 0) lab->containerTapped(c.tapped);
        for (int step = 0; step < 5; ++step) lab->fenceStep(c.fence, c.d / 5);
        lab->fenceFinish(c.fence);
        EXPECT_EQ(frameOf(*lab, 0), c.first);
        EXPECT_EQ(frameOf(*lab, 1), c.second);
        EXPECT_DOUBLE_EQ(lab->contentSize().height, c.content);
        EXPECT_EQ(lab->editingIndex(), c.selectedAfter);
        EXPECT_FALSE(lab->clearTemp);
        EXPECT_EQ(reports, 1);
        EXPECT_DOUBLE_EQ(lab->fenceViewArray.back()->frame().midY(), c.content - 10);
    }
    // The trim is stored on the node and survives a re-layout.
    auto lab = stitch(3);
    lab->fenceStep(1, 50);
    lab->fenceFinish(1);
    EXPECT_DOUBLE_EQ(lab->nodeArray[1]->targetRatio, 375.0 / 450.0);
    lab->setupViews();
    EXPECT_EQ(frameOf(*lab, 1), gfx::Rect(0, 500, 375, 450));
    EXPECT_EQ(lab->contentSize(), gfx::Size(375, 1450));
}

TEST_F(Stitch, ExportsThePhotosWhereTheCanvasShowsThem) {
    auto lab = stitch(3);
    lab->fenceStep(1, 100);
    lab->fenceFinish(1);
    const gfx::Size reported = lab->prepareWithMinWidth(1080);
    EXPECT_EQ(reported, gfx::Size(3024, std::trunc(3024 * 1400 / 375.0)));
    gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1080);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelSize(), reported);
    EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
    EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/stitch_export.png",
                                                 gfx::encodePNG(*picture)).ok());
    const double s = 3024 / 375.0;
    for (std::size_t i = 0; i < 3; ++i) {
        const gfx::Rect f = frameOf(*lab, i);
        EXPECT_TRUE(near(picture->pixelAt(int(f.midX() * s), int(f.midY() * s)), kColours[i], 8)) << i;
    }
}

// Library photos: the JPEG the album takes is encoded in strips as the photos' rows are decoded,
// each photo once, and shows what the whole picture shows: the photos, a trim, and the canvas
// colour where a photo deleted behind the library's back would be.
class StitchLibrary : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
};

TEST_F(StitchLibrary, EncodesInStripsFromThePhotosOwnRows) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("p" + std::to_string(i) + ".jpg")).string(), *solid(600, 800, kColours[i]),
                                        gfx::ImageFileType::JPEG, 0.95, nullptr));
    openLibrary();
    auto lab = ui::make<StackLabView>(gfx::Rect{}, false);
    lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::displayP3(0.2, 0.4, 0.6, 1)}; });
    for (int i = 0; i < 3; ++i) {
        auto node = vl::LabNode::make();
        node->setupWithPhoto(assetNamed("p" + std::to_string(i) + ".jpg"), -1);
        lab->nodeArray.push_back(node);
    }
    lab->reloadData();
    lab->setFrame({0, 0, 375, 600});
    lab->setupViews();
    lab->fenceStep(1, 100);   // photo 1 loses 100 pt at its top
    lab->fenceFinish(1);
    lab->allowLoadImage = false;
    fs::rename(root / "p2.jpg", tmp / "p2.jpg");

    const gfx::RGBA8 canvas{51, 102, 153, 255};
    const std::uint64_t before = gfx::decodeCount();
    vl::LabExportJob job = lab->exportJob(1080);
    const vl::LabExportJPEG jpeg = job.renderJPEG(gfx::kDefaultJPEGQuality);
    EXPECT_EQ(gfx::decodeCount() - before, 2u);   // the two photos there, once each
    ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
    EXPECT_EQ(jpeg.missingPhotoCount, 1);
    const std::vector<std::uint8_t> restart{0xFF, 0xDD};   // the strips are joined at restart markers
    EXPECT_NE(std::search(jpeg.bytes.begin(), jpeg.bytes.end(), restart.begin(), restart.end()), jpeg.bytes.end());
    const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
    ASSERT_TRUE(decoded);
    const gfx::ImagePtr banded = decoded->image;
    EXPECT_EQ(banded->pixelSize(), job.size());
    EXPECT_EQ(job.size(), gfx::Size(3024, std::trunc(3024 * 1400 / 375.0)));
    const vl::LabExportResult whole = job.render();
    ASSERT_TRUE(whole.image);
    EXPECT_EQ(whole.missingPhotoCount, 1);
    EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/stitch_banded.jpg", jpeg.bytes).ok());
    const double s = 3024 / 375.0;
    const gfx::RGBA8 expected[] = {kColours[0], kColours[1], canvas};
    for (std::size_t i = 0; i < 3; ++i) {
        const gfx::Rect f = lab->frameArray[i];
        for (double y : {f.minY() + 2, f.midY(), f.maxY() - 2}) {
            const int px = int(f.midX() * s), py = int(y * s);
            EXPECT_TRUE(near(banded->pixelAt(px, py), expected[i], 10)) << i << " at " << py;
            EXPECT_TRUE(near(whole.image->pixelAt(px, py), expected[i], 8)) << i << " at " << py;
        }
    }
}

TEST_F(Stitch, RegistryRowAndVideoFramesHandOver) {
    auto thumb = vl::LabRegistry::shared().makeThumb(6);
    ASSERT_TRUE(std::dynamic_pointer_cast<StackLabView>(thumb));
    EXPECT_TRUE(thumb->nodeArray.empty());
    EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(6));

    auto frames = vl::PickedMediaList::make();
    for (int i = 0; i < 3; ++i) frames->append(vl::MediaItem::ofImage(solid(300, 400, kColours[i])));
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(6);
    ASSERT_TRUE(setup);
    vl::LabSetupContext context;
    context.labType = 6;
    context.minWidth = 375;
    context.maxContainerHeight = 600;
    context.viewWidth = 375;
    context.videoImages = frames;
    vl::LabBaseViewPtr view = setup->create(context);
    ASSERT_EQ(view->nodeArray.size(), 3u);
    EXPECT_EQ(view->nodeArray[2]->image(), frames->at(2).image);
    EXPECT_EQ(context.extraIndex, 1);
    // W0 across; the content (1500 pt) capped at the height available.
    EXPECT_EQ(setup->size(*view, context), gfx::Size(375, 600));

    // The direction option turns the stitch across and back; its picture index is the layout.
    ASSERT_TRUE(setup->hooks.panel.toggleVariant);
    auto& stack = static_cast<StackLabView&>(*view);
    EXPECT_EQ(setup->hooks.panel.toggleVariant(*view), 0);
    EXPECT_EQ(stack.layout, 0);
    // Across, the canvas is one unit (W0) high.
    EXPECT_EQ(setup->size(*view, context).height, 375);
    EXPECT_EQ(setup->hooks.panel.toggleVariant(*view), 1);
    EXPECT_EQ(stack.layout, 1);
}

}  // namespace

namespace {

class StitchEditor : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-stitch-editor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::registerCollageB();
    }
    void TearDown() override {
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_;
};

// The video frames' list opens the editor on the stitch, one untrimmed photo per frame, sized to
// the measured content.
TEST_F(StitchEditor, VideoFramesFillTheStitch) {
    host::testing::Harness h("phone-390");
    auto frames = vl::PickedMediaList::make();
    for (int i = 0; i < 3; ++i) frames->append(vl::MediaItem::ofImage(solid(300, 400, kColours[i])));
    auto editor = ui::makeController<vl::LaboratoryViewController>();
    editor->setupWithVideoImages(frames);
    auto nav = ui::makeController<vl::BaseNavigationController>(ui::makeController<vl::BaseViewController>());
    h.window()->setRootViewController(nav);
    h.runUntilIdle();
    nav->pushViewController(editor, false);
    h.advance(0.5);
    h.runUntilIdle();
    if (editor->photoContainerView) {
        editor->closePhotoPopup();
        h.advance(0.5);
        h.runUntilIdle();
    }
    EXPECT_EQ(editor->labType, 6);
    EXPECT_EQ(editor->srcVideoImages, frames);
    auto stack = std::dynamic_pointer_cast<StackLabView>(editor->baseView());
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->nodeArray.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stack->nodeArray[i]->image(), frames->at(i).image) << i;
        EXPECT_LE(stack->nodeArray[i]->targetRatio, 0) << i;
    }
    ASSERT_EQ(stack->containerViewArray.size(), 3u);
    const double w = stack->bounds().width();
    EXPECT_NEAR(stack->containerViewArray[2]->frame().height(), w * 4 / 3, 1e-6);
    EXPECT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/stitch_editor.png").ok());
}

}  // namespace
