// The canvas base: ratio labels, the export size and its frozen state, the background, placeholder
// and watermark layers measured in rendered pixels, the stored watermark setting, and late blurs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/base/keyed_archive.h"
#include "platform/base/paths.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/window.h"
#include "toolkit/user_default_store.h"

namespace {

// The lambda takes ints, so a byte difference can go negative before std::abs. The tolerance is
// inclusive and covers alpha too: with the default 6, a channel of 249 still passes for 255.
bool near(gfx::RGBA8 got, gfx::RGBA8 want, int tolerance = 6) {
    auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    return close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b) && close(got.a, want.a);
}

// Prints channels as digits, so a failed colour check reads like "4,178,106,255".
std::string str(gfx::RGBA8 p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// Left half `left`, right half `right`.
gfx::ImagePtr halves(int w, int h, gfx::RGBA8 left, gfx::RGBA8 right) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    // Integer division puts the split at w / 2: at width 400, columns 0 to 199 are `left` and 200
    // to 399 are `right`. The pixel checks further down rely on that exact column.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, x < w / 2 ? left : right);
    return gfx::Image::make(b);
}

// A template that exports at the slot templates' size and fills it with its frozen first colour;
// `wrongSize` makes it render a picture of another size.
class FillLab : public vl::LabBaseView {
public:
    using LabBaseView::LabBaseView;
    // Read while rendering, not while preparing, so the size a job reports stays correct while the
    // drawn picture differs from it.
    bool wrongSize = false;
    gfx::Size prepareWithMinWidth(double minWidth) override {
        // The base call freezes the state that exportState() hands out, so it must stay even
        // though the size it returns is dropped here.
        LabBaseView::prepareWithMinWidth(minWidth);
        return shorterSideExportSize(viewSize, minWidth);
    }
    // Colour and size come from the frozen exportState(), not from the live settings or views,
    // because a job may run this on a worker thread while the canvas is being edited.
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override {
        auto state = exportState();
        // Without a frozen state or a colour there is nothing to draw, and front() on an empty
        // array would be undefined.
        if (!state || state->settings->canvasColorArray.empty()) return nullptr;
        // Repeats the formula of prepareWithMinWidth() on the frozen view size, so the picture
        // matches the size already reported.
        gfx::Size size = wrongSize ? gfx::Size{64, 48} : shorterSideExportSize(state->viewSize, minWidth);
        auto ctx = gfx::BitmapContext::create(int(size.width), int(size.height), gfx::AlphaInfo::NoneSkipLast);
        ctx->setFillColor(state->settings->canvasColorArray.front());
        ctx->fillRect({0, 0, size.width, size.height});
        // A fixed count of 1 lets the export test see the value travel from the state into the
        // result, where it makes ok() false although an image exists.
        state->missingPhotoCount = 1;
        return ctx->makeImage();
    }
    std::vector<std::pair<long, bool>> highlights;
    // Records calls in order instead of drawing, so a test can compare index and flag exactly.
    void highlightAtIndex(long index, bool highlighted) override { highlights.emplace_back(index, highlighted); }
};

class LabBaseViewTest : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side out of each other's folder, and
    // remove_all clears what an earlier run with the same id left. The root is overridden before
    // the harness exists, so paths looked up from then on fall inside it.
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("vl-canvas-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        base::paths::setOverrideRoot(root_);
        harness_ = std::make_unique<host::testing::Harness>("phone-390");
    }
    // Runs SetUp() backwards: the harness goes first, then work still queued is thrown away so it
    // can't run in the next test, and the folder is deleted last.
    void TearDown() override {
        harness_.reset();
        base::testing::discardPendingWork();
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
    }
    // Gives the canvas one white colour before setupViews(), so the views are built with a
    // background and FillLab has something to fill with. Another T needs the same (frame, thumb)
    // constructor and the LabBaseView interface.
    template <class T = FillLab>
    std::shared_ptr<T> canvas(double w, double h, bool thumb = false) {
        auto c = ui::make<T>(gfx::Rect{0, 0, w, h}, thumb);
        c->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(255, 255, 255)}; });
        c->setupViews();
        return c;
    }
    // Several passes instead of one, so that a callback which queues further work on the main loop
    // still gets that work run before the checks.
    static void settle() {
        for (int i = 0; i < 5; ++i) base::MainLoop::runUntilIdle(1);
    }
    std::filesystem::path root_;
    // A pointer, so the harness can be created after the path override and destroyed before it is
    // lifted.
    std::unique_ptr<host::testing::Harness> harness_;
};

TEST_F(LabBaseViewTest, RatioLabelsFollowTheContentSize) {
    struct Case { double w, h; const char* preset; const char* label; };
    // A label stands for a range, not an exact ratio: 1.2 and 1.3 both read "5:4". A portrait size
    // reads "Auto" unless the preset names a ratio, as 750 x 1000 does with "3:4", while a square
    // reads "1:1" even with the preset "x".
    const Case cases[] = {{1300, 1000, "", "5:4"},  {1200, 1000, "", "5:4"},  {1110, 1000, "", "13:12"},
                          {1700, 1000, "", "5:3"},  {1750, 1000, "", "16:9"}, {1800, 1000, "", "16:9"},
                          {2330, 1000, "", "21:9"}, {1000, 1000, "", "1:1"},  {750, 1000, "", "Auto"},
                          {750, 1000, "3:4", "3:4"}, {1000, 1000, "x", "1:1"}};
    for (const auto& c : cases) {
        auto lab = canvas(10, 10);
        lab->editSettings([&](vl::LabSettings& s) { s.canvasRatioString = c.preset; });
        lab->setContentSize({c.w, c.h});
        EXPECT_EQ(lab->settings().resolutionRatioString, c.label) << c.w << " x " << c.h;
        // The stored ratio stays exact whatever the label says: 1.3 under the label "5:4".
        EXPECT_DOUBLE_EQ(lab->settings().canvasRatio, c.w / c.h);
    }
    // A thumbnail still stores its ratio but gets no label. It also has rounded corners and takes
    // no touches.
    auto thumb = canvas(10, 10, true);
    thumb->setContentSize({1000, 1000});
    EXPECT_EQ(thumb->settings().resolutionRatioString, "");
    EXPECT_DOUBLE_EQ(thumb->settings().canvasRatio, 1);
    EXPECT_EQ(thumb->layer()->cornerRadius(), 12);
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
}

TEST_F(LabBaseViewTest, SelectionAndScrolling) {
    auto lab = canvas(375, 600);
    lab->setEditingIndex(2);
    // Ending the edit is reported as index -1 with false, not as the index that was selected.
    lab->endEditingView();
    ASSERT_EQ(lab->highlights.size(), 2u);
    EXPECT_EQ(lab->highlights[0], std::make_pair(2L, true));
    EXPECT_EQ(lab->highlights[1], std::make_pair(-1L, false));
    EXPECT_FALSE(lab->isScrollEnabled());
    // Now free adding is allowed, there is a node, and the content is 1200 points high in a
    // 600-point view, so the second endEditingView() turns scrolling on.
    lab->editSettings([&](vl::LabSettings& s) { s.allowAdd = true; });
    lab->nodeArray.push_back(vl::LabNode::make());
    lab->setContentSize({375, 1200});
    lab->endEditingView();
    EXPECT_TRUE(lab->isScrollEnabled());

    auto a = vl::LabNode::make();
    auto b = vl::LabNode::make();
    // With a duplicate id the lookup returns the node that comes first in nodeArray. An id no node
    // has gives null.
    b->nid = a->nid;
    lab->nodeArray = {a, b};
    EXPECT_EQ(lab->nodeWithId(a->nid), a);
    EXPECT_EQ(lab->nodeWithId(a->nid + 12345), nullptr);
}

TEST_F(LabBaseViewTest, ExportSizeIsWholePixelsOnTheShorterSide) {
    struct Case { double w, h, minWidth, ew, eh; };
    // At 350 x 500 the scale is 4032 / 350 = 11.52, so the longer side is 500 * 11.52 = 5760. A
    // fractional minimum is cut, not rounded: 4032.7 gives 4032.
    const Case cases[] = {{350, 500, 4032, 4032, 5760}, {500, 350, 4032, 5760, 4032},
                          {390, 390, 4032, 4032, 4032}, {390, 390, 4032.7, 4032, 4032}};
    for (const auto& c : cases) {
        auto lab = canvas(c.w, c.h);
        EXPECT_EQ(lab->prepareWithMinWidth(c.minWidth), gfx::Size(c.ew, c.eh)) << c.w << " x " << c.h;
    }
    // The plain base answers with a square whatever the shape of its view, and has no renderer of
    // its own, hence the null picture.
    auto plain = canvas<vl::LabBaseView>(300, 500);
    EXPECT_EQ(plain->prepareWithMinWidth(4032.7), gfx::Size(4032, 4032));
    EXPECT_EQ(plain->labScreenshotWithMinWidth(4032.7), nullptr);
}

TEST_F(LabBaseViewTest, ExportRendersTheFrozenStateOnAWorkerAtThePreparedSize) {
    auto lab = canvas(350, 500);
    lab->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(4, 178, 106)}; });
    auto node = vl::LabNode::make();
    lab->nodeArray = {node};
    vl::LabExportJob job = lab->exportJob(403.9);
    // The minimum is cut to 403 before scaling: 500 * 403 / 350 = 575.7, cut to 575. Scaling with
    // 403.9 would give 577.
    EXPECT_EQ(job.size(), gfx::Size(403, 575));
    // Changes after the preparation do not reach the render.
    lab->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(255, 0, 0)}; });
    // Changes the live node after the freeze. The frozen one still reads 0 below, which shows that
    // nodes are copied and not shared.
    node->xRatio = -0.5;
    vl::LabExportResult result;
    // The lambda writes `result` by reference, so it may be read only after join().
    std::thread worker([&] { result = job.render(); });
    worker.join();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(403, 575));
    EXPECT_TRUE(near(result.image->pixelAt(200, 300), {4, 178, 106, 255})) << str(result.image->pixelAt(200, 300));
    EXPECT_EQ(lab->exportState()->nodeArray.at(0)->xRatio, 0);
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());

    // A renderer that draws another size is held to the reported one.
    lab->wrongSize = true;
    auto wrong = lab->exportJob(1000).render();
    ASSERT_TRUE(wrong.image);
    // The renderer drew 64 x 48, yet the result has the prepared size: 500 * 1000 / 350 = 1428.57,
    // cut to 1428.
    EXPECT_EQ(wrong.image->pixelSize(), gfx::Size(1000, 1428));
}

TEST_F(LabBaseViewTest, GradientBackgroundIsDrawnAndFrozen) {
    auto lab = canvas(300, 100);
    lab->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 0, 255)}; });
    // Direction 0 runs from left to right, first colour at the left edge.
    lab->editSettings([&](vl::LabSettings& s) { s.canvasDirection = 0; });
    lab->setupContainerBackground();
    EXPECT_TRUE(lab->allowCanvasBg());
    auto shot = lab->snapshotImage(1);
    // One pixel in from the edge the gradient has already moved a little, which the wider
    // tolerance of 8 absorbs.
    EXPECT_TRUE(near(shot->pixelAt(1, 50), {255, 0, 0, 255}, 8)) << str(shot->pixelAt(1, 50));
    EXPECT_TRUE(near(shot->pixelAt(298, 50), {0, 0, 255, 255}, 8)) << str(shot->pixelAt(298, 50));
    EXPECT_TRUE(near(shot->pixelAt(150, 5), shot->pixelAt(150, 95), 1));   // horizontal: no vertical change

    lab->prepareWithMinWidth(1000);
    ASSERT_TRUE(lab->bgGradientImg);
    EXPECT_EQ(lab->bgGradientImg->pixelSize(), gfx::Size(900, 300));   // the screen's scale, 3
    EXPECT_TRUE(near(lab->bgGradientImg->pixelAt(2, 150), {255, 0, 0, 255}, 8));
    EXPECT_TRUE(lab->exportState()->allowCanvasBg);
    // The state holds the very same picture, compared by pointer, not a second rendering of it.
    EXPECT_EQ(lab->exportState()->bgGradientImg, lab->bgGradientImg);

    // One colour: a flat background, and the frozen picture is left as it was.
    auto frozen = lab->bgGradientImg;
    lab->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(0, 255, 0)}; });
    lab->setupContainerBackground();
    // bgGradientImg alone doesn't tell whether a gradient is in use: it keeps the old picture
    // below while allowCanvasBg() is false.
    EXPECT_FALSE(lab->allowCanvasBg());
    EXPECT_TRUE(near(lab->snapshotImage(1)->pixelAt(150, 50), {0, 255, 0, 255}));
    lab->prepareWithMinWidth(1000);
    EXPECT_EQ(lab->bgGradientImg, frozen);
}

TEST_F(LabBaseViewTest, DraggingTheBackgroundPhotoMovesItAndSettlesItCovering) {
    // A 400 x 300 picture on a 300-point square: 400 points wide at x = -50.
    auto lab = canvas(300, 300);
    // Moves the canvas away from the window's origin, so window and canvas coordinates differ and
    // the drag points have to come from centerOf().
    lab->setFrame({20, 100, 300, 300});
    harness_->window()->addSubview(lab);
    lab->bgImage = halves(400, 300, {255, 0, 0, 255}, {0, 0, 255, 255});
    lab->setupContainerBackground();
    lab->bgPanGesture->setEnabled(true);   // as a template that lets the photo move does
    lab->bgImageView->setUserInteractionEnabled(true);
    // Lays the window out first, because the starting x of -50 is read from the frame and the
    // drags build on it.
    harness_->window()->layoutIfNeeded();
    ASSERT_NEAR(lab->bgImageView->frame().x(), -50, 1e-6);

    // 30 points right: still covering, it stays.
    const gfx::Point c = host::testing::Harness::centerOf(*lab);
    harness_->drag(c, {c.x + 30, c.y});
    // Gives a settling move time to finish before the frame is read.
    harness_->advance(0.5);
    EXPECT_NEAR(lab->bgImageView->frame().x(), -20, 1e-6);
    // 60 more: a gap at the left edge, it settles back at x = 0.
    harness_->drag(c, {c.x + 60, c.y});
    harness_->advance(0.5);
    // The drag took x from -20 to 40, leaving a gap of 40 points on the left, which settling
    // closes.
    EXPECT_NEAR(lab->bgImageView->frame().x(), 0, 1e-6);
    EXPECT_NEAR(lab->bgImageView->frame().y(), 0, 1e-6);
}

TEST(PictureInFrame, SettlesEachSideThatLeftAGap) {
    // An empty `settled` means the picture already covers the canvas and nothing has to move.
    struct Case { gfx::Rect picture; std::optional<gfx::Point> settled; };
    const Case cases[] = {
        {{-50, 0, 400, 300}, std::nullopt},          // covers
        {{10, 0, 400, 300}, gfx::Point{0, 0}},       // gap at the left
        {{-150, 0, 400, 300}, gfx::Point{-100, 0}},  // gap at the right
        {{-50, 5, 400, 300}, gfx::Point{-50, 0}},    // gap at the top
        {{-50, -40, 400, 300}, gfx::Point{-50, 0}},  // gap at the bottom
        {{20, 30, 400, 300}, gfx::Point{0, 0}},      // both
    };
    for (const auto& c : cases) {
        // Each axis settles on its own. For the gap at the right, -150 + 400 = 250 falls short of
        // 300, so x becomes 300 - 400 = -100. The picture is exactly as high as the canvas, so y
        // can settle nowhere but at 0.
        auto got = vl::coverSettledOrigin(c.picture, {300, 300});
        EXPECT_EQ(got, c.settled) << c.picture.x() << ", " << c.picture.y();
    }
}

TEST_F(LabBaseViewTest, BackgroundPhotoFillsAndExportsItsVisiblePart) {
    const gfx::RGBA8 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    auto tall = canvas(300, 400);
    tall->bgImage = halves(400, 300, red, blue);
    tall->setupContainerBackground();
    // Filling takes the larger of 300 / 400 and 400 / 300, so the width becomes 400 * 4 / 3 =
    // 533.333 and the overflow is shared by both sides.
    EXPECT_NEAR(tall->bgImageView->bounds().width(), 533.333, 0.001);
    EXPECT_EQ(tall->bgImageView->bounds().height(), 400);
    EXPECT_EQ(tall->bgImageView->center(), gfx::Point(150, 200));

    // On a 300-point square the 400 x 300 picture sits at x = -50: the export takes the visible part.
    auto lab = canvas(300, 300);
    lab->bgImage = halves(400, 300, red, blue);
    lab->setupContainerBackground();
    auto shot = lab->snapshotImage(1);
    // The colours meet at picture column 200, which lies at canvas x = 200 - 50 = 150. The samples
    // sit 10 pixels to either side.
    EXPECT_TRUE(near(shot->pixelAt(140, 150), red)) << str(shot->pixelAt(140, 150));
    EXPECT_TRUE(near(shot->pixelAt(160, 150), blue)) << str(shot->pixelAt(160, 150));
    lab->prepareWithMinWidth(300);
    ASSERT_TRUE(lab->bgGradientImg);
    EXPECT_EQ(lab->bgGradientImg->pixelSize(), gfx::Size(300, 300));
    // Column 149 of the crop is column 199 of the picture and 151 is 201, so a crop shifted by a
    // few pixels would fail here.
    EXPECT_TRUE(near(lab->bgGradientImg->pixelAt(149, 10), red));
    EXPECT_TRUE(near(lab->bgGradientImg->pixelAt(151, 10), blue));

    // Offsets of 5 pixels or less export the whole picture.
    struct Case { double x, y; double width; };
    // The two offsets count together: 3 + 2 = 5 exports all 400 columns, while 4 + 2 = 6 crops to
    // the visible 300, though neither offset exceeds 5 by itself.
    const Case cases[] = {{-3, -2, 400}, {-4, -2, 300}};
    for (const auto& c : cases) {
        lab->bgImageView->setFrame({c.x, c.y, 400, 300});
        lab->prepareWithMinWidth(300);
        EXPECT_EQ(lab->bgGradientImg->pixelSize().width, c.width) << c.x;
    }
}

TEST_F(LabBaseViewTest, BlurredBackgroundIsFrozenBlurredAndLateBlursAreDropped) {
    const gfx::RGBA8 black{0, 0, 0, 255}, white{255, 255, 255, 255};
    auto lab = canvas(100, 100);
    auto sharp = halves(100, 100, black, white);
    lab->bgImage = sharp;
    lab->editSettings([&](vl::LabSettings& s) {
        s.allowBlurBg = true;
        s.bgBlurRadius = 8;
    });
    lab->setupContainerBackground();
    // The blur arrives through the main loop, so bgBlurImage can't be relied on before this.
    settle();
    ASSERT_TRUE(lab->bgBlurImage);
    EXPECT_EQ(lab->bgImageView->image(), lab->bgBlurImage);
    // Column 50 is the first white one of the sharp picture. A value well between 0 and 255
    // therefore shows that black has bled across the edge.
    auto edge = lab->bgBlurImage->pixelAt(50, 50);
    EXPECT_GT(edge.r, 40);
    EXPECT_LT(edge.r, 215);

    // Another radius drops the cached blur, and the next layout blurs again at the new radius.
    const gfx::ImagePtr blurredAt8 = lab->bgBlurImage;
    lab->editSettings([&](vl::LabSettings& s) { s.bgBlurRadius = 16; });
    EXPECT_EQ(lab->bgBlurImage, nullptr);
    lab->layoutIfNeeded();
    settle();
    ASSERT_TRUE(lab->bgBlurImage);
    EXPECT_NE(lab->bgBlurImage, blurredAt8);
    EXPECT_EQ(lab->bgImageView->image(), lab->bgBlurImage);
    lab->editSettings([&](vl::LabSettings& s) { s.bgBlurRadius = 8; });
    lab->layoutIfNeeded();
    settle();

    // The export takes the blurred copy, also when the blur has not arrived yet.
    lab->prepareWithMinWidth(100);
    // Equal pointers show that the export reuses the cached blur instead of computing another.
    EXPECT_EQ(lab->bgGradientImg, lab->bgBlurImage);
    // Clearing the cache stands in for a blur still under way. No settle() follows, so
    // prepareWithMinWidth() has to produce the blurred copy before it returns.
    lab->bgBlurImage = nullptr;
    lab->prepareWithMinWidth(100);
    ASSERT_TRUE(lab->bgGradientImg);
    auto frozenEdge = lab->bgGradientImg->pixelAt(50, 50);
    EXPECT_GT(frozenEdge.r, 40);
    EXPECT_LT(frozenEdge.r, 215);

    // A blur asked for one picture, arriving after the canvas moved on to another, is dropped.
    auto other = halves(100, 100, white, white);
    lab->bgBlurImage = nullptr;
    lab->setupContainerBackground();   // asks for a blur of `sharp`
    lab->bgImage = other;
    // At radius 2 no blur of `other` is delivered, so a null bgBlurImage at the end can be pinned
    // on the dropped blur of `sharp`. At a radius that does blur, the picture's own result would
    // fill the field.
    lab->editSettings([&](vl::LabSettings& s) { s.bgBlurRadius = 2; });
    lab->bgBlurImage = nullptr;
    lab->loadBlurBg();                 // shows `other` sharp at once
    settle();
    EXPECT_EQ(lab->bgBlurImage, nullptr);
    EXPECT_EQ(lab->bgImageView->image(), other);
}

TEST_F(LabBaseViewTest, FreeFormCanvasShowsThePlaceholderUntilItsFirstPhoto) {
    // Built by hand instead of through canvas(), because allowAdd and the placeholder have to be
    // in place before setupViews() runs.
    auto lab = ui::make<FillLab>(gfx::Rect{0, 0, 300, 300}, false);
    lab->editSettings([&](vl::LabSettings& s) { s.allowAdd = true; });
    lab->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(255, 255, 255)}; });
    lab->initPlaceholderView();
    lab->placeholderView->setBounds({0, 0, 200, 100});
    lab->placeholderLayer->setFrame({0, 0, 200, 100});
    int taps = 0;
    lab->placeholderBlock = [&] { ++taps; };
    lab->setupViews();
    EXPECT_FALSE(lab->placeholderView->isHidden());
    // Centred across, but 15 points above the middle of the 300-point canvas.
    EXPECT_EQ(lab->placeholderView->center(), gfx::Point(150, 135));

    auto shot = lab->snapshotImage(1);
    EXPECT_EQ(shot->pixelAt(10, 10).a, 0);   // transparent while empty
    // The placeholder is 200 points wide around x = 150, so it starts at x = 50 and this samples
    // just inside its left edge at half height.
    EXPECT_TRUE(near(shot->pixelAt(51, 135), {170, 178, 189, 255})) << str(shot->pixelAt(51, 135));
    // Called directly with no gesture, so the action has to work without its sender.
    lab->placeholderAction(nullptr);
    EXPECT_EQ(taps, 1);

    lab->nodeArray.push_back(vl::LabNode::make());
    // The node alone changes nothing on screen. This second setupViews() hides the placeholder and
    // brings the white background back.
    lab->setupViews();
    EXPECT_TRUE(lab->placeholderView->isHidden());
    EXPECT_TRUE(near(lab->snapshotImage(1)->pixelAt(10, 10), {255, 255, 255, 255}));
}

// A watermark style that fills its frame with its tint.
class FillStyle : public vl::WatermarkStyleView {
public:
    // Paints the whole frame in the tint, so single pixels tell where the watermark layer lies and
    // whether the tint reached the style.
    void setupViews() override { setBackgroundColor(watermarkTintColor); }
};

TEST_F(LabBaseViewTest, WatermarkLayerIsPlacedOnTopAtItsRatio) {
    vl::WatermarkStyleRegistry::shared().registerStyle(
        vl::WatermarkTypeShotOn, [](const gfx::Rect& frame) { return std::shared_ptr<vl::WatermarkStyleView>(ui::make<FillStyle>(frame)); });
    auto lab = canvas(600, 400);
    // A watermark stays hidden on a canvas without photos, so one node is needed before anything
    // can be checked.
    lab->nodeArray.push_back(vl::LabNode::make());
    lab->watermark->type = vl::WatermarkTypeShotOn;
    lab->watermark->ratio = 0.5;
    lab->watermark->position = {0.25, 0.5};
    lab->watermark->tintColor = gfx::Color::p3(255, 0, 0);
    lab->setupWatermarkImage();
    EXPECT_FALSE(lab->watermarkLayer->isHidden());
    // Ratio 0.5 of the 600-point width gives a 300-point square.
    EXPECT_EQ(lab->watermarkLayer->bounds(), gfx::Rect(0, 0, 300, 300));
    // The position is a fraction of the canvas and places the layer's centre: 0.25 * 600 = 150 and
    // 0.5 * 400 = 200.
    EXPECT_EQ(lab->watermarkLayer->position(), gfx::Point(150, 200));
    EXPECT_EQ(lab->layer()->sublayers().back(), lab->watermarkLayer);
    auto shot = lab->snapshotImage(1);
    EXPECT_TRUE(near(shot->pixelAt(150, 200), {255, 0, 0, 255})) << str(shot->pixelAt(150, 200));
    // The layer ends at x = 150 + 150 = 300, so 450 still shows the white canvas.
    EXPECT_TRUE(near(shot->pixelAt(450, 200), {255, 255, 255, 255})) << str(shot->pixelAt(450, 200));

    // Hidden for type 1 and without photos.
    lab->watermark->type = vl::WatermarkTypeNone;
    lab->reloadWatermarkView();
    EXPECT_TRUE(lab->watermarkLayer->isHidden());
    lab->watermark->type = vl::WatermarkTypeShotOn;
    lab->nodeArray.clear();
    lab->reloadWatermarkView();
    EXPECT_TRUE(lab->watermarkLayer->isHidden());
    // The registry is shared by the whole process, so the style is taken out again to keep it from
    // reaching other tests.
    vl::WatermarkStyleRegistry::shared().registerStyle(vl::WatermarkTypeShotOn, nullptr);
}

TEST_F(LabBaseViewTest, StoredWatermarkSettingIsTakenOnlyAsADictionaryOfTexts) {
    const std::map<std::string, std::string> good = {{"position", "0.80,0.900000"}, {"alpha", "0.7"}, {"ratio", "0.3"},
                                                     {"title", "Mine"}, {"subtitle", "Cam"}, {"tintColor", "1.00,0.50,0.00,1.00"},
                                                     {"type", "8"}};
    // The title is a usable text, but the numeric alpha beside it makes the whole dictionary be
    // refused, title included.
    base::Value::Dictionary mixed{{"title", base::Value(std::string("T"))}, {"alpha", base::Value(0.2)}};
    struct Case { const char* name; base::Value stored; bool taken; };
    const Case cases[] = {
        {"archived texts", base::Value(base::archiveDictionaryOfStrings(good)), true},
        {"archived array", base::Value(base::archive(base::Value(base::Value::Array{base::Value(std::string("x"))}))), false},
        {"garbage", base::Value(base::Value::Data{1, 2, 3}), false},
        {"dictionary with a number", base::Value(mixed), false},
        {"a text", base::Value(std::string("position")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the canvas is made, since a new canvas picks the setting up while it is
        // being built.
        vl::UserDefaultStore::setObject(c.stored, "StoreKey_Watermark");
        auto lab = canvas(100, 100);
        // Holds for the accepted case too: the stored type "8" is not taken over, so a new canvas
        // starts without a watermark.
        EXPECT_EQ(lab->watermark->type, vl::WatermarkTypeNone);
        if (c.taken) {
            // Stored numbers read in single precision.
            EXPECT_EQ(lab->watermark->position, gfx::Point(0.8f, 0.9f));
            // Compared with 0.7f because the float widened to double differs from 0.7, and
            // EXPECT_EQ is exact.
            EXPECT_EQ(lab->watermark->alpha, 0.7f);
            EXPECT_EQ(lab->watermark->ratio, 0.3f);
            EXPECT_EQ(lab->watermark->title, "Mine");
            EXPECT_EQ(lab->watermark->subtitle, "Cam");
            ASSERT_TRUE(lab->watermark->tintColor);
            EXPECT_EQ(lab->watermark->tintColor->space(), gfx::ColorSpace::extendedSRGB());
        } else {
            // A refused setting leaves every value checked here at its default: nothing is taken
            // over in part.
            EXPECT_EQ(lab->watermark->position, gfx::Point(0.5, 0.5));
            EXPECT_DOUBLE_EQ(lab->watermark->alpha, 1);
            EXPECT_EQ(lab->watermark->title, "");
            EXPECT_FALSE(lab->watermark->tintColor);
        }
    }
    // An empty value clears the entry. With nothing stored the title gets a default text, whereas
    // a stored but refused value left it empty above.
    vl::UserDefaultStore::setObject(base::Value(), "StoreKey_Watermark");
    EXPECT_EQ(canvas(100, 100)->watermark->title, "Vistaloom Pro");
}

TEST_F(LabBaseViewTest, RegistryMakesThumbAndEditableInstances) {
    auto& registry = vl::LabRegistry::shared();
    // One factory serves types 23 and 24. It writes the type it was asked for into maxNodeCount,
    // so the checks can tell which one reached it.
    registry.registerLabs(23, 24, [](vl::LabType type, bool thumb) -> std::shared_ptr<vl::LabBaseView> {
        auto lab = ui::make<FillLab>(gfx::Rect{}, thumb);
        lab->editSettings([&](vl::LabSettings& s) { s.maxNodeCount = type; });
        return lab;
    });
    auto thumb = registry.makeThumb(24);
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(thumb->thumb());
    EXPECT_EQ(thumb->settings().maxNodeCount, 24);
    auto live = registry.makeEditable(23);
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->thumb());
    EXPECT_TRUE(live->isUserInteractionEnabled());
    // An unregistered type gives null, so callers have to check the result.
    EXPECT_EQ(registry.makeEditable(99), nullptr);
    // A null factory removes the whole range, which also keeps this shared registry from carrying
    // FillLab into other tests.
    registry.registerLabs(23, 24, nullptr);
    EXPECT_FALSE(registry.hasLab(23));
}

}  // namespace
