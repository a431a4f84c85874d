// The hero strips (52): the two modes and the full-row catalogue tile, the six arrangements' strip
// frames and outlines, the fades in the canvas colour, strip taps, the editor's set-up and style
// hooks, and exports measured by their pixels and read back from the saved file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/hero_collage_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::HeroCollageView;

// The division is done in float and then widened, because the settings are compared with this
// value by EXPECT_EQ: 20.0 / 47.0 taken in double differs in the later digits. It is a strip's
// short side over its long side, so a strip 300 long is 127.66 wide.
constexpr double kR = double(20.0f / 47.0f);

// Returns what the command prints to standard output, gathered in pieces of up to 511 characters.
// The exit status is dropped and a command that can't be started gives an empty string, so a tool
// that isn't installed shows up as a mismatch in the caller's comparison.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};
// laidOut wraps round after six photos, but the export test indexes this array directly, so its
// cases must stay at six photos or fewer.
const gfx::RGBA8 kColours[] = {{220, 40, 40, 255}, {40, 60, 210, 255}, {240, 210, 40, 255}, {40, 200, 80, 255},
                               {150, 40, 200, 255}, {250, 130, 20, 255}};

::testing::AssertionResult sameRect(const gfx::Rect& a, const gfx::Rect& b, double e = 0.01) {
    // Each of the four differences must be strictly below e, so passing 0 for e would fail even
    // equal rectangles.
    if (std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
        std::abs(a.height() - b.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height() << ") vs ("
                                         << b.x() << ", " << b.y() << ", " << b.width() << ", " << b.height() << ")";
}

class HeroCollage : public photos::testing::LibraryFixture {
protected:
    // The type has to be registered before any test asks LabRegistry for 52, and the base fixture
    // is set up before anything else.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    // An editable strip collage of `type` with n photos of the colours above on a view of `size`.
    static std::shared_ptr<HeroCollageView> laidOut(std::int64_t type, std::size_t n, gfx::Size size, std::int64_t spacing = 0) {
        auto lab = std::dynamic_pointer_cast<HeroCollageView>(vl::LabRegistry::shared().makeEditable(52));
        EXPECT_TRUE(lab);
        // ASSERT_TRUE returns without a value and can't be used in a function that returns a
        // pointer, so the failure is recorded by EXPECT_TRUE and null is handed back here.
        if (!lab) return nullptr;
        // Type, spacing and photos go in before reloadData, and the frame before setupViews,
        // because the strips' geometry depends on all of them, the view's size included.
        lab->setType(type);
        lab->editSettings([&](vl::LabSettings& s) { s.itemSpacing = spacing; });
        for (std::size_t i = 0; i < n; ++i) {
            auto node = vl::LabNode::make();
            // Adding the index keeps the ids apart even if make() gives the same one twice in a
            // row; the first node keeps its id unchanged.
            node->nid += std::int64_t(i);
            node->setupWithPhoto(solid(300, 300, kColours[i % 6]), kR);
            lab->nodeArray.push_back(node);
        }
        lab->allowLoadImage = false;
        lab->reloadData();
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(HeroCollage, ModesRegistryAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<HeroCollageView>(vl::LabRegistry::shared().makeThumb(52));
    auto live = std::dynamic_pointer_cast<HeroCollageView>(vl::LabRegistry::shared().makeEditable(52));
    ASSERT_TRUE(thumb && live);
    // Both modes must start from the same template defaults, so one loop checks the tile and the
    // editable view alike.
    for (const auto& lab : {thumb, live}) {
        const vl::LabSettings& s = lab->settings();
        EXPECT_EQ(lab->type(), 2);
        EXPECT_EQ(s.itemRatio, kR);
        EXPECT_EQ(s.itemRatioString, "9:21");
        EXPECT_EQ(s.canvasRatio, double(4.0f / 3.0f));
        EXPECT_EQ(s.maxNodeCount, 9);
        EXPECT_TRUE(s.allowAdd && s.allowItemRatio);
        EXPECT_EQ(s.canvasColorArray, std::vector<gfx::Color>{gfx::Color::displayP3(0, 0, 0, 1)});
        EXPECT_EQ(lab->gradientStartPosition(), 0);
        EXPECT_EQ(lab->gradientEndPosition(), 0);
    }
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    ASSERT_EQ(thumb->nodeArray.size(), 5u);
    ASSERT_EQ(thumb->itemViewArray.size(), 5u);
    // The tile's five sample nodes carry consecutive ids counted up from the first one.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(thumb->nodeArray[i]->nid, thumb->nodeArray[0]->nid + std::int64_t(i));
    // The editable view starts without any node or strip and has the placeholder in their place.
    EXPECT_TRUE(live->nodeArray.empty() && live->itemViewArray.empty());
    ASSERT_TRUE(live->placeholderView);

    // A full-row tile one strip high; every strip bound after the layout pass.
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(52);
    ASSERT_TRUE(row && row->fullRow && row->reloadAtIndexAfterSetup);
    // The box stands for a 390 x 844 screen; the expected frame is derived from its own full-row
    // width, so no tile width is fixed here.
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    const double b = box.fullRowWidth();
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(52, *thumb, box);
    EXPECT_TRUE(sameRect(frame, {10, 10, b, b / (kR * 5)}));
    // Five strips fill it: the last ends at the right edge.
    EXPECT_NEAR(thumb->containerViewArray[4]->frame().maxX(), b, 1e-6);
    // The photo is looked for only after the main loop has gone idle, so that work queued by the
    // layout pass has had its turn.
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(thumb->itemViewArray[0]->imageView()->image());
}

TEST_F(HeroCollage, StripsOfTheSixArrangements) {
    host::testing::Harness h("phone-390");
    using P = std::vector<gfx::Point>;
    // W is a strip's width on a 300-point high view, 127.66, and b the sideways run of a slanted
    // seam, 63.83. A seam is centred on the straight boundary: the first one in type 2 goes from W
    // + b/2 = 159.57 at the top to W - b/2 = 95.74 at the bottom.
    const double W = kR * 300, b = W / 2;
    // Frames are in content coordinates, outlines in the coordinates of their own frame. An inner
    // strip of a slanted type is a parallelogram whose box is 2b wider than W, so it reaches b
    // beyond its second seam and under the strip that follows.
    struct Case {
        std::int64_t type;
        std::size_t n;
        gfx::Size view;
        std::int64_t spacing;
        gfx::Size content;
        std::vector<gfx::Rect> frames;
        std::vector<P> outlines;   // checked when given
    };
    // The same two measures for stacked strips on a 375-point wide view: 159.57 high, with a seam
    // that rises or falls by 79.79. Four of them with three gaps of 10 make 668.30, more than the
    // 600-point view, so the content is taller than the view.
    const double H4 = kR * 375, a = H4 / 2;
    const Case cases[] = {
        {2, 3, {400, 300}, 0, {3 * W, 300},
         {{0, 0, W + b / 2, 300}, {W - b / 2, 0, W + 2 * b, 300}, {3 * W - (W + b / 2), 0, W + b / 2, 300}},
         {P{{0, 0}, {0, 300}, {W + b / 2 - b, 300}, {W + b / 2, 0}}, P{{b, 0}, {W + 2 * b, 0}, {W + b, 300}, {0, 300}},
          P{{b, 0}, {W + b / 2, 0}, {W + b / 2, 300}, {0, 300}}}},
        {3, 3, {400, 300}, 0, {3 * W, 300},
         {{0, 0, W + b / 2, 300}, {W - b / 2, 0, W + 2 * b, 300}, {3 * W - (W + b / 2), 0, W + b / 2, 300}},
         {P{{0, 0}, {0, 300}, {W + b / 2, 300}, {W + b / 2 - b, 0}}, P{{0, 0}, {W + b, 0}, {W + 2 * b, 300}, {b, 300}},
          P{{0, 0}, {W + b / 2, 0}, {W + b / 2, 300}, {b, 300}}}},
        {0, 3, {400, 300}, 10, {3 * W + 20, 300}, {{0, 0, W, 300}, {W + 10, 0, W, 300}, {2 * W + 20, 0, W, 300}}, {}},
        {4, 4, {375, 600}, 10, {375, 4 * H4 + 30},
         {{0, 0, 375, H4 + a / 2}, {0, H4 + 10 - a / 2, 375, H4 + 2 * a}, {0, 2 * (H4 + 10) - a / 2, 375, H4 + 2 * a},
          {0, 4 * H4 + 30 - (H4 + a / 2), 375, H4 + a / 2}},
         {P{{0, 0}, {0, H4 + a / 2}, {375, H4 - a / 2}, {375, 0}}, P{{0, a}, {0, H4 + 2 * a}, {375, H4 + a}, {375, 0}}, P{},
          P{{0, a}, {0, H4 + a / 2}, {375, H4 + a / 2}, {375, 0}}}},
        {5, 2, {375, 600}, 0, {375, 2 * H4},
         {{0, 0, 375, H4 + a / 2}, {0, 2 * H4 - (H4 + a / 2), 375, H4 + a / 2}},
         {P{{0, 0}, {0, H4 - a / 2}, {375, H4 + a / 2}, {375, 0}}, P{{0, 0}, {0, H4 + a / 2}, {375, H4 + a / 2}, {375, a}}}},
        {1, 2, {375, 600}, 0, {375, 2 * H4}, {{0, 0, 375, H4}, {0, H4, 375, H4}}, {}},
        // One photo: a plain strip whatever the type.
        {3, 1, {400, 300}, 0, {W, 300}, {{0, 0, W, 300}}, {P{{0, 0}, {0, 300}, {W, 300}, {W, 0}}}},
        {4, 1, {375, 600}, 0, {375, H4}, {{0, 0, 375, H4}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " n " << c.n);
        auto lab = laidOut(c.type, c.n, c.view, c.spacing);
        // The sizes are wrapped in rectangles at the origin so that sameRect's tolerance and its
        // printed message serve for them too.
        EXPECT_TRUE(sameRect({{}, lab->contentSize()}, {{}, c.content}));
        ASSERT_EQ(lab->containerViewArray.size(), c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            EXPECT_TRUE(sameRect(lab->containerViewArray[i]->frame(), c.frames[i])) << i;
            // The photo view fills its container's whole bounding box, and the slanted shape comes
            // from the mask alone.
            EXPECT_TRUE(sameRect(lab->itemViewArray[i]->frame(), {0, 0, c.frames[i].width(), c.frames[i].height()})) << i;
            // An empty list, or an empty entry such as the third strip of type 4, means that only
            // the frame is checked.
            if (i < c.outlines.size() && !c.outlines[i].empty()) {
                // The outlines are computed again by the static function from the inputs the view
                // was laid out with. Points are compared one by one, so their order and starting
                // corner count as well as their places.
                const auto strips = HeroCollageView::strips(c.type, c.n, c.view, kR, double(c.spacing));
                ASSERT_EQ(strips[i].outline.size(), c.outlines[i].size());
                for (std::size_t j = 0; j < c.outlines[i].size(); ++j) {
                    EXPECT_NEAR(strips[i].outline[j].x, c.outlines[i][j].x, 0.01) << i << " " << j;
                    EXPECT_NEAR(strips[i].outline[j].y, c.outlines[i][j].y, 0.01) << i << " " << j;
                }
            }
        }
    }
    // The published example: three strips of type 2 on a 300-point view.
    auto lab = laidOut(2, 3, {400, 300});
    // The box starts at W - b/2 = 0.75 * 127.66 = 95.74 and is W + 2b = 2W = 255.32 wide; the
    // content is 3W = 382.98.
    EXPECT_TRUE(sameRect(lab->containerViewArray[1]->frame(), {95.74, 0, 255.32, 300}, 0.01));
    EXPECT_NEAR(lab->contentSize().width, 382.98, 0.01);
}

TEST_F(HeroCollage, FadesTakeTheCanvasColourAndTheStops) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(52);
    ASSERT_TRUE(setup && setup->hooks.panel.setGradientPosition && setup->hooks.panel.gradientPositions);
    // One type of each direction: 0 has its strips side by side and fades downwards, 4 has them
    // stacked and fades to the right.
    for (std::int64_t type : {0, 4}) {
        SCOPED_TRACE(type);
        auto lab = laidOut(type, 3, {390, 400});
        const gfx::Color black = gfx::Color::displayP3(0, 0, 0, 1);
        for (const auto& fade : lab->gradientLayerArray) {
            // The two middle colours are the canvas colour at zero alpha rather than some other
            // clear colour, so only the opacity changes along the fade and no foreign tint shows.
            EXPECT_EQ(fade->colors(), (std::vector<gfx::Color>{black, black.withAlpha(0), black.withAlpha(0), black}));
            // The locations are 0, start, end and 1. With both stops at 0 the strip is clear right
            // after its first edge and darkens over its whole length.
            EXPECT_EQ(fade->locations(), (std::vector<double>{0, 0, 0, 1}));
            EXPECT_EQ(fade->endPoint(), HeroCollageView::vertical(type) ? gfx::Point(0, 1) : gfx::Point(1, 0));
        }
        // The stops: the end first (the start never passes it), then the start.
        setup->hooks.panel.setGradientPosition(*lab, true, 0.4);
        // The end is still 0 here, so a start of 0.4 would pass it and the start stays at 0. Once
        // the end is 0.8, a start of 0.3 goes through and the photo is clear from 0.3 to 0.8.
        EXPECT_EQ(lab->gradientStartPosition(), 0);
        setup->hooks.panel.setGradientPosition(*lab, false, 0.8);
        setup->hooks.panel.setGradientPosition(*lab, true, 0.3);
        EXPECT_EQ(setup->hooks.panel.gradientPositions(*lab), (std::pair<double, double>{0.3, 0.8}));
        EXPECT_EQ(lab->gradientLayerArray[1]->locations(), (std::vector<double>{0, 0.3, 0.8, 1}));
        // A white canvas turns every fade white.
        const gfx::Color white = gfx::Color::displayP3(1, 1, 1, 1);
        lab->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {white}; });
        // The fades are checked after another layout pass, so a changed canvas colour must reach
        // every layer through setupViews.
        lab->setupViews();
        for (const auto& fade : lab->gradientLayerArray) EXPECT_EQ(fade->colors().front(), white);
    }
}

TEST_F(HeroCollage, StripTapsSelectAndDim) {
    host::testing::Harness h("phone-390");
    // Three and five lie on either side of the count from which the photos of unselected strips
    // stop taking touches.
    for (std::size_t n : {3u, 5u}) {
        SCOPED_TRACE(n);
        auto lab = laidOut(0, n, {390, 300});
        // The view is moved 100 points down, so the taps below, given in window coordinates, add
        // 100 to a strip's own y.
        lab->setFrame({0, 100, 390, 300});
        h.window()->addSubview(lab);
        vl::LabNodePtr selected;
        lab->selectBlock = [&](const vl::LabNodePtr& node) { selected = node; };
        const gfx::Rect second = lab->containerViewArray[1]->frame();
        h.tap({second.midX(), 100 + second.midY()});
        h.advance(0.3);
        // The callback must get the very node of the tapped strip, not just one with equal
        // contents, since the pointers are compared.
        EXPECT_EQ(selected, lab->nodeArray[1]);
        EXPECT_EQ(lab->editingIndex(), 1);
        EXPECT_EQ(lab->itemViewArray[0]->alpha(), 0.3);
        EXPECT_EQ(lab->itemViewArray[1]->alpha(), 1);
        EXPECT_TRUE(lab->itemViewArray[1]->selected);
        // With five strips only the selected one's photo can be moved.
        EXPECT_EQ(lab->itemViewArray[0]->imageView()->isUserInteractionEnabled(), n < 5);
        EXPECT_TRUE(lab->itemViewArray[1]->imageView()->isUserInteractionEnabled());
        // Scrolling is off while a strip is selected, even when five strips make the content wider
        // than the view.
        EXPECT_FALSE(lab->isScrollEnabled());
        // A second tap on the selected strip ends the selection: the index goes back to -1 and the
        // others regain full alpha.
        h.tap({second.midX(), 100 + second.midY()});
        h.advance(0.3);
        EXPECT_EQ(lab->editingIndex(), -1);
        EXPECT_EQ(lab->itemViewArray[0]->alpha(), 1);
        // Taken out of the window so that the next round's view is the only one under the tap.
        lab->removeFromSuperview();
    }
}

TEST_F(HeroCollage, EditorSetUpSizesTheStripsAndSetsTheType) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(52);
    ASSERT_TRUE(setup && setup->size && setup->hooks.styleType && setup->hooks.panel.applyVariant);
    struct Case { std::int64_t type; std::size_t n; bool pad; gfx::Size size; };
    // The widths of one strip when three or two share 390 points: 130 and 195. Divided by the
    // ratio they give heights of 305.5 and 458.25; the second stays below its cap of 0.75 * 700 =
    // 525.
    const double c3 = 390.0 / 3, c2 = 195;
    const Case cases[] = {
        {2, 0, false, {390, c3 / kR}},                                   // three strips while empty
        {0, 2, false, {390, std::min(c2 / kR, 0.75 * 700)}},
        {3, 5, false, {390, c3 / kR}},                                   // at most the view's width
        {4, 3, false, {390, 3 * 390 * kR}},                              // the unit wide
        {1, 3, true, {390 * double(0.6f), 3 * 390 * double(0.6f) * kR}}, // 0.6 of it on a tablet
        {5, 9, false, {390, 700}},                                       // at most Hmax
    };
    // Stacked types add up heights instead: three strips at full width are 3 * 390 * 0.4255 =
    // 497.87 high, while nine would be 1493.6 and are cut to 700. Five strips side by side keep
    // the height of three, and the rest lies beyond the view's edge.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.n);
        vl::LabSetupContext context;
        context.labType = 52;
        context.minWidth = 390;
        context.maxContainerHeight = 700;
        context.viewWidth = 390;
        context.isPad = c.pad;
        vl::LabBaseViewPtr view = setup->create(context);
        // create takes the context by reference and fills in extraIndex, so it can only be read
        // after the call.
        EXPECT_EQ(context.extraIndex, 2);   // the style strip opens on the template's type
        ASSERT_TRUE(setup->hooks.panel.applyVariant(*view, c.type));
        EXPECT_EQ(setup->hooks.styleType(*view), c.type);
        // Nodes without photos are enough, because the expected size depends on their number and
        // not on their contents.
        for (std::size_t i = 0; i < c.n; ++i) view->nodeArray.push_back(vl::LabNode::make());
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
}

TEST_F(HeroCollage, ExportsMeasuredAtTheirPixels) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; std::int64_t type; std::size_t n; gfx::Size view; double width; };
    const Case cases[] = {{"phone-390", 0, 3, {400, 300}, 4032}, {"phone-375", 2, 3, {400, 300}, 1500},
                          {"phone-390", 4, 4, {375, 600}, 1200}, {"phone-375", 5, 2, {375, 600}, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << " type " << c.type);
        host::testing::Harness h(c.device);
        auto lab = laidOut(c.type, c.n, c.view);
        // With the start left at 0 and the end at 0.6 the photo is untouched over the first 60
        // percent of each strip, which is where the photo colours are sampled.
        lab->setGradientEndPosition(0.6);
        // viewSize is not the 400 x 300 handed to laidOut: three strips fill only 382.98 points,
        // and 382.98 / 300 * 4032 gives the 5147.23 below.
        const gfx::Size v = lab->viewSize;
        const bool across = HeroCollageView::vertical(c.type);
        const double m = std::trunc(c.width);
        // The requested width goes to the height of side-by-side strips and to the width of
        // stacked ones, whichever side is shorter. Type 5 is 375 x 319.15 points and still gets
        // 1001 pixels across, then 851.91 down, cut to 851.
        const gfx::Size expected = across ? gfx::Size{std::trunc(v.width / v.height * m), m} : gfx::Size{m, std::trunc(v.height / v.width * m)};
        if (c.type == 0) {
            EXPECT_EQ(expected, gfx::Size(5147, 4032));   // the published 5147.23 x 4032, whole pixels
        }
        vl::LabExportJob job = lab->exportJob(c.width);
        // The job knows its size before it renders; the picture and the decoded JPEG are held to
        // the same numbers.
        EXPECT_EQ(job.size(), expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const gfx::Image& picture = *result.image;
        EXPECT_EQ(picture.pixelSize(), expected);
        EXPECT_FALSE(picture.hasAlpha());
        // Maps canvas points to pixels for the samples below, for example 4032 / 300 = 13.44 for
        // the first case.
        const double k = across ? m / v.height : m / v.width;   // pixels per canvas point
        const auto strips = HeroCollageView::strips(c.type, c.n, c.view, kR, 0);
        // In type 2 the sample near the top of the last strip, at x 303.19, also lies inside the
        // middle strip's outline. It shows the last photo only if later strips are drawn over
        // earlier ones.
        for (std::size_t i = 0; i < c.n; ++i) {
            const gfx::Rect f = strips[i].frame;
            // Clear at the strip's start edge: the photo; black at its end edge.
            const gfx::Point start = across ? gfx::Point{f.midX(), f.minY() + 0.05 * f.height()} : gfx::Point{f.minX() + 0.05 * f.width(), f.midY()};
            // At 99 percent of the strip the fade is (0.99 - 0.6) / 0.4 = 97.5 percent opaque. A
            // channel of 240 then leaves about 6, which is why black is matched with a tolerance
            // of 12 here.
            const gfx::Point end = across ? gfx::Point{f.midX(), f.maxY() - 0.01 * f.height()} : gfx::Point{f.maxX() - 0.01 * f.width(), f.midY()};
            EXPECT_TRUE(near(picture.pixelAt(int(start.x * k), int(start.y * k)), kColours[i], 6)) << i;
            EXPECT_TRUE(near(picture.pixelAt(int(end.x * k), int(end.y * k)), kBlack, 12)) << i;
        }
        if (c.type == 2) {
            // The first seam runs from (1.25 W, 0) down to (0.75 W, H): one column shows the first
            // photo near the top and the second (which lies above it) at mid height.
            const double W = kR * 300;
            // At 10 points down the seam is at 1.233 W, so 1.15 W is still the first photo; at 150
            // it is at W, with 1.15 W past it and 0.85 W before it. Both heights lie in the clear
            // part of the fade.
            EXPECT_TRUE(near(picture.pixelAt(int(1.15 * W * k), int(10 * k)), kColours[0], 6));
            EXPECT_TRUE(near(picture.pixelAt(int(1.15 * W * k), int(150 * k)), kColours[1], 6));
            EXPECT_TRUE(near(picture.pixelAt(int(0.85 * W * k), int(150 * k)), kColours[0], 6));
        }
        const std::string name = "hero_" + std::to_string(c.type) + "_" + c.device + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(picture)).ok());
        // The JPEG comes from a fresh job at the same width, so it is prepared independently of
        // the picture rendered above.
        vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(0.9);
        ASSERT_FALSE(jpeg.bytes.empty());
        gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), expected);
    }
}

TEST_F(HeroCollage, SameDayMetadataAndAMissingPhoto) {
    host::testing::Harness h("phone-390");
    for (const char* name : {"a.jpg", "b.jpg"}) {
        // The first letter of the file name goes into the camera model, so the saved file tells
        // which photo its metadata came from.
        base::Value::Dictionary tiff{{"Model", base::Value(std::string("Camera ") + name[0])}};
        base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solid(400, 900, kColours[0]), gfx::ImageFileType::JPEG, 0.95, &props));
    }
    openLibrary();
    // Starts with no photos, because library assets are added below; reloadData, setFrame and
    // setupViews are therefore run again afterwards.
    auto lab = laidOut(0, 0, {300, 300});
    auto a = assetNamed("a.jpg"), b = assetNamed("b.jpg");
    // Both items get one date, whatever the files themselves give, so the same-day rule is met
    // exactly. Only the local item changes, not the file.
    b.creationDate = a.creationDate;
    for (const auto& asset : {a, b}) {
        auto node = vl::LabNode::make();
        node->setupWithPhoto(asset, kR);
        lab->nodeArray.push_back(node);
    }
    lab->reloadData();
    lab->setFrame({0, 0, 300, 300});
    lab->setupViews();
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    const fs::path path = tmp / "hero.jpg";
    // imageInfo is optional, and null is passed when the export carries no metadata.
    EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
    const gfx::Size size = result.image->pixelSize();
    // identify's format ends in a space and no newline, and exiftool then prints one bare value a
    // line, so the two outputs join into one string. The model is that of the first photo.
    EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                  runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
              std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + " Display P3\nCamera a\n");
    // Photos taken days apart carry none.
    lab->nodeArray[1]->setupWithPhoto([&] {
        // A copy is moved three days, 259200 seconds, after the first photo; b keeps the shared
        // date.
        auto later = b;
        later.creationDate = base::Date{a.creationDate.sinceReferenceDate + 3 * 86400};
        return later;
    }(), kR);
    result = lab->exportJob(600).render();
    EXPECT_FALSE(result.imageInfo);
    // A photo deleted behind the library's back is counted.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    // The nodes still hold their assets, so the loss only shows when the render asks for the
    // photo. Just the one that is gone is counted, and a single missing photo is enough to make
    // ok() false.
    result = lab->exportJob(600).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

}  // namespace
