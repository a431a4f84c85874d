// The stitch (6): layout along both axes, the tap selection, the fence drags (trims, neighbours,
// the release's realignment, the minimum length, a cancel), the fences' tabs and arrows, the empty
// canvas's picture, the animated realignment and snap-back on the driven clock, the export size
// with its cap and the exported pixels, the catalogue row, the editor's set-up filled by the video
// frames' list and its direction and padding options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "controls/custom_slider_view.h"
#include "controls/main_menu_view.h"
#include "editor/lab_export_render.h"
#include "editor/lab_geometry_panels.h"
#include "editor/lab_setup.h"
#include "editor/laboratory_view_controller.h"
#include "picker/picked_media.h"
#include "editor/lab_style_options.h"
#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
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
        ui::Animator::completeAllNow();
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
    ui::Animator::completeAllNow();
    EXPECT_DOUBLE_EQ(lab->nodeArray[1]->targetRatio, 375.0 / 450.0);
    lab->setupViews();
    EXPECT_EQ(frameOf(*lab, 1), gfx::Rect(0, 500, 375, 450));
    EXPECT_EQ(lab->contentSize(), gfx::Size(375, 1450));
}

// Each fence's tab and arrow by direction and place: the tab 80 pt across over the fence's whole
// length, centred on the canvas and tinted accent green; the arrow 20 pt square in its middle.
TEST_F(Stitch, FencesShowTheirTabsAndArrows) {
    struct Case { long layout; long index; const char* tab; const char* arrow; };
    const Case cases[] = {
        {1, 0, "fence-bg-down", "fence-down"},   {1, 1, "fence-bg-vertical", "fence-vertical"},
        {1, 3, "fence-bg-up", "fence-up"},       {0, 0, "fence-bg-right", "fence-right"},
        {0, 2, "fence-bg-horizontal", "fence-horizontal"}, {0, 3, "fence-bg-left", "fence-left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab));
        EXPECT_EQ(StackLabView::fenceTabPicture(c.index, 3, c.layout), c.tab);
        EXPECT_EQ(StackLabView::fenceArrowPicture(c.index, 3, c.layout), c.arrow);
        auto lab = stitch(3, c.layout);
        ASSERT_EQ(lab->fenceTabViewArray.size(), 4u);
        const gfx::ImagePtr arrowPicture = gfx::imageNamed(c.arrow);
        ASSERT_TRUE(arrowPicture);
        EXPECT_EQ(arrowPicture->size(), gfx::Size(20, 20));
        EXPECT_EQ(lab->fenceArrowViewArray[std::size_t(c.index)]->image(), arrowPicture);
        ASSERT_TRUE(lab->fenceTabViewArray[std::size_t(c.index)]->image());
        const gfx::Rect fence = lab->fenceViewArray[std::size_t(c.index)]->frame();
        const double F = c.layout ? fence.height() : fence.width();
        EXPECT_DOUBLE_EQ(F, c.index > 0 && c.index < 3 ? 32 : 20);
        EXPECT_EQ(lab->fenceTabViewArray[std::size_t(c.index)]->frame(),
                  c.layout ? gfx::Rect(fence.width() / 2 - 40, 0, 80, F) : gfx::Rect(0, fence.height() / 2 - 40, F, 80));
        EXPECT_EQ(lab->fenceArrowViewArray[std::size_t(c.index)]->frame(),
                  c.layout ? gfx::Rect(30, F / 2 - 10, 20, 20) : gfx::Rect(F / 2 - 10, 30, 20, 20));
    }
    // An empty stitch's one fence is its end fence.
    EXPECT_EQ(StackLabView::fenceTabPicture(0, 0, 1), "fence-bg-up");

    // Measured on the drawn canvas (scale 2): the seam's tab is green over the photos beside the
    // arrow, the start fence's arrow is white at its chevron's tip, the photo shows beyond the tab.
    auto lab = stitch(3);
    lab->setFrame({0, 0, 375, 1500});
    lab->setupViews();
    gfx::ImagePtr shot = lab->snapshotImage(2);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(gfx::writeImageFile(std::string(VL_TEST_OUTPUT_DIR) + "/stitch_fences.png", *shot, gfx::ImageFileType::PNG));
    auto at = [&](double x, double y) { return shot->pixelAt(int(x * 2), int(y * 2)); };
    const gfx::RGBA8 green{4, 178, 106, 255}, white{255, 255, 255, 255};
    EXPECT_TRUE(near(at(160, 500), green, 12));           // seam 1's tab, left of its arrow
    EXPECT_TRUE(near(at(187.5, 13.6), white, 40));        // fence 0's arrow tip (pointing down)
    EXPECT_TRUE(near(at(187.5, 4), green, 12));           // fence 0's tab above the tip
    EXPECT_TRUE(near(at(100, 510), kColours[1], 12));     // the second photo beside the tab
    EXPECT_TRUE(near(at(187.5, 1500 - 4), green, 12));    // the end fence's tab
}

// A drag turns the dragged fence's arrow the way it trims and strokes its seam green; the release
// restores its picture and leaves the seam grey at full opacity (a fresh seam is at half).
TEST_F(Stitch, ADragShowsItsWayUntilReleased) {
    auto lab = stitch(3);
    auto arrow = [&](long f) { return lab->fenceArrowViewArray[std::size_t(f)]->image(); };
    EXPECT_DOUBLE_EQ(lab->dashLayerArray[1]->strokeColor()->alpha(), 0.5);
    lab->fenceStep(1, 10);
    EXPECT_EQ(arrow(1), gfx::imageNamed("fence-down"));
    lab->fenceStep(1, -5);
    EXPECT_EQ(arrow(1), gfx::imageNamed("fence-up"));
    lab->fenceFinish(1);
    ui::Animator::completeAllNow();
    EXPECT_EQ(arrow(1), gfx::imageNamed("fence-vertical"));
    EXPECT_DOUBLE_EQ(lab->dashLayerArray[1]->strokeColor()->alpha(), 1);

    auto across = stitch(3, 0);
    across->fenceStep(2, -10);
    EXPECT_EQ(across->fenceArrowViewArray[2]->image(), gfx::imageNamed("fence-left"));
    across->fenceFinish(2);
    ui::Animator::completeAllNow();
    EXPECT_EQ(across->fenceArrowViewArray[2]->image(), gfx::imageNamed("fence-horizontal"));
}

// The release's realignment and the slide's snap-back take 0.3 s of the driven clock: the length
// is reported, the drag's selection dropped and the crop stored when they are done; an export
// started meanwhile settles the realignment first.
TEST_F(Stitch, ReleaseAndSnapBackAnimateOnTheClock) {
    base::Clock::setManual(true);
    {
        auto lab = stitch(3);
        long reports = 0;
        lab->updateFrameBlock = [&] { ++reports; };
        lab->fenceStep(1, 50);
        lab->fenceFinish(1);
        EXPECT_EQ(reports, 0);
        EXPECT_TRUE(lab->clearTemp);
        EXPECT_EQ(frameOf(*lab, 0), gfx::Rect(0, 0, 375, 500));    // the model is at its end
        base::Clock::advance(0.15);
        const gfx::Rect shown = lab->containerViewArray[0]->layer()->presentationLayer()->frame();
        EXPECT_NEAR(shown.y(), 25, 1.5);                            // halfway, linear
        EXPECT_EQ(reports, 0);
        base::Clock::advance(0.16);
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(lab->clearTemp);
        EXPECT_EQ(lab->editingIndex(), -1);
        EXPECT_DOUBLE_EQ(lab->contentSize().height, 1450);

        // An export right after a release sees the settled length.
        lab->fenceStep(1, 50);
        lab->fenceFinish(1);
        EXPECT_EQ(lab->prepareWithMinWidth(1080), gfx::Size(3024, std::trunc(3024 * 1400 / 375.0)));
        EXPECT_EQ(reports, 2);
        base::Clock::advance(0.5);
        EXPECT_EQ(reports, 2);
    }
    {
        // A trimmed photo slid so that its frame shows a gap snaps back and then stores the crop.
        auto lab = stitch(3);
        lab->fenceStep(1, 100);
        lab->fenceFinish(1);
        ui::Animator::completeAllNow();
        lab->containerTapped(1);
        const double y0 = lab->nodeArray[1]->yRatio;
        lab->slideBy({0, 150});                                     // 50 pt past the frame's top
        lab->adjustImageView();
        const gfx::Rect v = lab->imageViewArray[1]->frame();
        EXPECT_DOUBLE_EQ(v.y(), 0);
        EXPECT_DOUBLE_EQ(lab->nodeArray[1]->yRatio, y0);            // stored when the snap ends
        base::Clock::advance(0.31);
        EXPECT_DOUBLE_EQ(lab->nodeArray[1]->yRatio, 0);
        EXPECT_DOUBLE_EQ(lab->nodeArray[1]->heightRatio, 400.0 / 500.0);
        // Slid within the photo: the crop is stored at once.
        lab->slideBy({0, -60});
        lab->adjustImageView();
        EXPECT_DOUBLE_EQ(lab->nodeArray[1]->yRatio, -60.0 / 500.0);
    }
    base::Clock::setManual(false);
}

// The empty canvas: the "Choose Photos" card of 180 x 280 pt with two dashed seams and a pill on
// each in the editor; in the catalogue the picture fills the tile, seams at a third and two thirds.
TEST_F(Stitch, EmptyCanvasShowsTheStitchCard) {
    struct Case { bool thumb; gfx::Size size; gfx::Rect card; double a; };
    const Case cases[] = {
        {false, {375, 600}, {97.5, 600 * 0.45 - 140, 180, 280}, 80},
        {true, {150, 210}, {0, 0, 150, 210}, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumb);
        auto lab = ui::make<StackLabView>(gfx::Rect{}, c.thumb);
        lab->reloadData();
        lab->setFrame({gfx::Point{}, c.size});
        lab->setupViews();
        ASSERT_TRUE(lab->placeholderView);
        EXPECT_FALSE(lab->placeholderView->isHidden());
        EXPECT_EQ(lab->placeholderView->frame(), c.card);
        const double w = c.card.width();
        EXPECT_EQ(lab->thumbFstDotView->frame(), gfx::Rect(w / 2 - 22, c.a - 12, 44, 24));
        EXPECT_EQ(lab->thumbSedDotView->frame(), gfx::Rect(w / 2 - 22, 2 * c.a - 12, 44, 24));
        EXPECT_TRUE(lab->thumbFstDotView->image(ui::ControlState::Normal));
        ASSERT_TRUE(lab->thumbFstDashLayer->path() && lab->thumbSedDashLayer->path());
        EXPECT_EQ(lab->thumbFstDashLayer->path()->boundingBox(), gfx::Rect(0, c.a, w, 0));
        EXPECT_EQ(lab->thumbSedDashLayer->path()->boundingBox(), gfx::Rect(0, 2 * c.a, w, 0));

        gfx::ImagePtr shot = lab->snapshotImage(2);
        ASSERT_TRUE(shot);
        EXPECT_TRUE(gfx::writeImageFile(std::string(VL_TEST_OUTPUT_DIR) + (c.thumb ? "/stitch_empty_thumb.png" : "/stitch_empty.png"),
                                        *shot, gfx::ImageFileType::PNG));
        auto at = [&](double x, double y) { return shot->pixelAt(int((c.card.x() + x) * 2), int((c.card.y() + y) * 2)); };
        const gfx::RGBA8 grey{170, 178, 189, 255};
        EXPECT_TRUE(near(at(w / 2 - 17, c.a), grey, 12));            // pill 1, beside its picture
        EXPECT_TRUE(near(at(w / 2 + 17, 2 * c.a), grey, 12));        // pill 2
        // The "exchange" picture, white, on pill 1.
        bool white = false;
        for (double y = c.a - 10; y <= c.a + 10 && !white; y += 0.5)
            for (double x = w / 2 - 10; x <= w / 2 + 10 && !white; x += 0.5) white = near(at(x, y), {255, 255, 255, 255}, 30);
        EXPECT_TRUE(white);
    }
}

TEST_F(Stitch, ExportsThePhotosWhereTheCanvasShowsThem) {
    auto lab = stitch(3);
    lab->fenceStep(1, 100);
    lab->fenceFinish(1);
    ui::Animator::completeAllNow();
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

// The editor opened on three video frames (3:4), its canvas shown.
std::shared_ptr<vl::LaboratoryViewController> openOnFrames(host::testing::Harness& h, const vl::PickedMediaListPtr& frames) {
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
    return editor;
}

vl::PickedMediaListPtr threeFrames() {
    auto frames = vl::PickedMediaList::make();
    for (int i = 0; i < 3; ++i) frames->append(vl::MediaItem::ofImage(solid(300, 400, kColours[i])));
    return frames;
}

// The video frames' list opens the editor on the stitch, one untrimmed photo per frame, sized to
// the measured content.
TEST_F(StitchEditor, VideoFramesFillTheStitch) {
    host::testing::Harness h("phone-390");
    auto frames = threeFrames();
    auto editor = openOnFrames(h, frames);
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

// The padding tool's two sliders set the side and top paddings and the stitch is laid out again
// inside them; the direction option turns it across, every trim undone.
TEST_F(StitchEditor, PaddingAndDirectionOptionsLayItOutAgain) {
    host::testing::Harness h("phone-390");
    auto editor = openOnFrames(h, threeFrames());
    auto stack = std::dynamic_pointer_cast<StackLabView>(editor->baseView());
    ASSERT_TRUE(stack);
    stack->fenceStep(1, 40);
    stack->fenceFinish(1);
    ui::Animator::completeAllNow();
    h.runUntilIdle();
    ASSERT_GT(stack->nodeArray[1]->targetRatio, 0);

    editor->mainMenuView(*editor->menuView(), vl::MenuItem::itemWithImage(nullptr, "Padding", vl::MenuItemType::BorderPadding));
    auto padding = std::dynamic_pointer_cast<vl::LabGeometryPanels>(editor->toolPanel);
    ASSERT_TRUE(padding && padding->padSlider(0) && padding->padSlider(1));
    padding->padSlider(0)->valueChangedBlock(12);
    padding->padSlider(1)->valueChangedBlock(8);
    h.runUntilIdle();
    ASSERT_EQ(stack, editor->baseView());
    EXPECT_EQ(stack->settings().paddingLeft, 12);
    EXPECT_EQ(stack->settings().paddingTop, 8);
    const double W = stack->bounds().width();
    const gfx::Rect first = stack->containerViewArray[0]->frame();
    EXPECT_EQ(first, gfx::Rect(12, 8, W - 24, (W - 24) * 4 / 3));
    EXPECT_DOUBLE_EQ(stack->containerViewArray[1]->frame().y(), first.maxY());
    EXPECT_NEAR(stack->containerViewArray[1]->frame().height(), (W - 24) / stack->nodeArray[1]->targetRatio, 1e-6);
    EXPECT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/stitch_padding.png").ok());

    ASSERT_TRUE(vl::LabStyleOptions::extraAction(editor));
    h.runUntilIdle();
    EXPECT_EQ(stack->layout, 0);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(stack->nodeArray[i]->targetRatio, 0) << i;
    const double H = stack->bounds().height();
    for (std::size_t i = 0; i < 3; ++i) {
        const gfx::Rect f = stack->containerViewArray[i]->frame();
        EXPECT_EQ(f, gfx::Rect(12 + double(i) * (H - 16) * 0.75, 8, (H - 16) * 0.75, H - 16)) << i;
    }
    EXPECT_EQ(stack->fenceTabViewArray[1]->image() != nullptr, true);
    EXPECT_EQ(stack->fenceArrowViewArray[1]->image(), gfx::imageNamed("fence-horizontal"));
    EXPECT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/stitch_across.png").ok());
}

}  // namespace
