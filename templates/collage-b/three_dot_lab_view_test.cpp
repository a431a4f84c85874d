// The three dots (89): the two modes, the turned cards in a row, rim drags (and photo drags inside
// the rim), the dragged places kept or reset, the editor's set-up, and exports of the reported size
// measured by their pixels and read back from the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/three_dot_lab_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::ThreeDotLabView;

// Collects what the command prints on standard output. The exit status is dropped and a failed
// popen gives an empty string, so a tool that is not installed shows up in the caller as a text
// mismatch. Lines longer than the buffer are joined again by the appending.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// NoneSkipFirst gives a photo without an alpha channel. The shadow test depends on this, because
// opaque photos and photos with alpha get their shadows in different ways.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Left half one colour, right half another.
gfx::ImagePtr halves(int w, int h, gfx::RGBA8 a, gfx::RGBA8 b) {
    // The split is at w / 2 in whole pixels: at 300 wide, columns 0 to 149 take the first colour
    // and 150 to 299 the second.
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, x < w / 2 ? a : b);
    return gfx::Image::make(bitmap);
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
// One colour for each card, indexed by the card's number. None of them is a grey, which lets the
// shadow test count pixels with equal channels as shadow.
const gfx::RGBA8 kColours[] = {{220, 40, 40, 255}, {40, 60, 210, 255}, {240, 210, 40, 255}};

// Adds the collage labs and a laid-out editable lab to the photo library fixture, which supplies
// root, tmp, openLibrary and assetNamed to the tests that read real files.
class ThreeDot : public photos::testing::LibraryFixture {
protected:
    // The labs have to be registered before a test asks the registry for type 89, and the test's
    // thread has to count as the main one before views are made on it.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    // Builds an editable lab of the given size with its cards in place. With photos false the
    // nodes stay empty, and the test fills them and calls setupViews again. The result is null if
    // the registry has no such lab.
    static std::shared_ptr<ThreeDotLabView> laidOut(gfx::Size size, bool photos = true) {
        auto lab = std::dynamic_pointer_cast<ThreeDotLabView>(vl::LabRegistry::shared().makeEditable(89));
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded here and the null return ends the set-up.
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        if (photos)
            for (std::size_t i = 0; i < 3; ++i) lab->nodeArray[i]->setupWithPhoto(solid(300, 300, kColours[i]), 1);
        // The size has to be set before setupViews, since the cards' side and centres are worked
        // out from it.
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(ThreeDot, ModesCardsAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<ThreeDotLabView>(vl::LabRegistry::shared().makeThumb(89));
    auto live = std::dynamic_pointer_cast<ThreeDotLabView>(vl::LabRegistry::shared().makeEditable(89));
    ASSERT_TRUE(thumb && live);
    struct Case { std::shared_ptr<ThreeDotLabView> lab; bool thumb; std::int64_t pT, pL, s, corner; };
    // The two modes differ in their distances: the thumb takes smaller paddings, spacing and
    // corner than the editable lab. The checks on ratios, shadow and node count below hold for
    // both.
    for (const Case& c : {Case{thumb, true, 30, 15, 4, 5}, Case{live, false, 40, 20, 8, 10}}) {
        SCOPED_TRACE(c.thumb);
        const vl::LabSettings& s = c.lab->settings();
        EXPECT_EQ(s.paddingTop, c.pT);
        EXPECT_EQ(s.paddingLeft, c.pL);
        EXPECT_EQ(s.itemSpacing, c.s);
        EXPECT_EQ(s.itemCorner, c.corner);
        EXPECT_EQ(s.itemRatio, 1);
        EXPECT_EQ(s.itemRatioString, "1:1");
        EXPECT_EQ(s.canvasRatioString, base::localized("Auto"));
        EXPECT_TRUE(s.allowCanvasRatio && s.autoCanvasRatio && s.allowItemRatio && s.allowItemRotate);
        EXPECT_EQ(s.shadowRadius, 3);
        EXPECT_EQ(s.shadowOpacity, 0.5);
        EXPECT_EQ(s.maxNodeCount, 3);
        ASSERT_EQ(c.lab->nodeArray.size(), 3u);
        const double angles[] = {-12, 4, -6};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(c.lab->nodeArray[i]->transformAngle, angles[i]);
            // The thumb comes with its nodes already filled, while the editable lab starts with
            // empty ones for the user's photos.
            EXPECT_EQ(c.lab->nodeArray[i]->emptyNode(), !c.thumb);
            // The three ids run on from the first node's id without a gap, so only their
            // differences are checked and not their values.
            EXPECT_EQ(c.lab->nodeArray[i]->nid, c.lab->nodeArray[0]->nid + std::int64_t(i));
        }
    }
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(89);
    ASSERT_TRUE(row);
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(89, *thumb, box);
    const double w = frame.width();
    EXPECT_NEAR(frame.height(), 60 + (w - 30 + 8) / 3, 1e-9);
    // The thumb's picture is looked at only after the pending work has run.
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(thumb->itemViewArray[0]->imageView()->image());
}

TEST_F(ThreeDot, CardsSitTurnedInARow) {
    host::testing::Harness h("phone-390");
    // The side when the width decides: 375 less two side paddings of 20 and two gaps of 8 leaves
    // 319 for three cards.
    const double d = (375.0 - 40 - 16) / 3;   // 106.33
    struct Case { gfx::Size view; double side; };
    // The side is the smaller of what width and height allow. In the first view both give 106.33,
    // in the second the width decides, and in the third the height does: 200 - 80 = 120, where the
    // width would allow (600 - 56) / 3 = 181.33.
    for (const Case& c : {Case{{375, d + 80}, d}, Case{{375, 400}, d}, Case{{600, 200}, 120}}) {
        SCOPED_TRACE(c.view.height);
        auto lab = laidOut(c.view);
        const double W = c.view.width, H = c.view.height;
        // The row is centred on the canvas, with neighbouring centres one side and one gap of 8
        // apart. For the 600 by 200 view that gives 172, 300 and 428, so spare width is shared
        // between both ends.
        const double xs[] = {W / 2 - 8 - c.side, W / 2, W / 2 + 8 + c.side};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(lab->containerViewArray[i]->bounds().width(), c.side, 1e-9);
            EXPECT_NEAR(lab->containerViewArray[i]->bounds().height(), c.side, 1e-9);
            EXPECT_NEAR(lab->containerViewArray[i]->center().x, xs[i], 1e-9);
            EXPECT_NEAR(lab->containerViewArray[i]->center().y, H / 2, 1e-9);
            EXPECT_NEAR(lab->centerArray[i].x, xs[i] / W, 1e-12);
            const double a = lab->nodeArray[i]->transformAngle * std::numbers::pi / 180;
            // The b entry of a rotation matrix is the sine of its angle, so this checks the
            // direction of the turn as well as its size: -12 degrees gives about -0.208.
            EXPECT_NEAR(lab->containerViewArray[i]->transform().b, std::sin(a), 1e-9);
            EXPECT_EQ(lab->containerViewArray[i]->layer()->shadowRadius(), 3);
            EXPECT_EQ(lab->containerViewArray[i]->layer()->shadowOpacity(), 0.5);
        }
    }
    // The published numbers.
    auto lab = laidOut({375, 186.33333333333334});
    // From the 106.33 side: 187.5 - 8 - 106.33 = 73.17 for the first card, 187.5 + 8 + 106.33 =
    // 301.83 for the last, and half the height, 93.17, for the middle one.
    EXPECT_NEAR(lab->containerViewArray[0]->center().x, 73.17, 0.01);
    EXPECT_NEAR(lab->containerViewArray[2]->center().x, 301.83, 0.01);
    EXPECT_NEAR(lab->containerViewArray[1]->center().y, 93.17, 0.01);
    EXPECT_EQ(lab->maxItemSpacing(), 53);
}

TEST_F(ThreeDot, TheRimDragsTheCardAndTheInteriorThePhoto) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut({375, 400});
    // The lab moves down by 100 at the same size, so its layout stays valid. Gestures are given in
    // window coordinates, hence the 100 added to each y below, while card centres stay in the
    // lab's own coordinates.
    lab->setFrame({0, 100, 375, 400});
    h.window()->addSubview(lab);
    const gfx::Point c2 = lab->containerViewArray[2]->center();
    const double side = lab->containerViewArray[2]->bounds().width();
    // Inside the rim: the card stays, its photo moves.
    h.drag({c2.x, 100 + c2.y}, {c2.x - 20, 100 + c2.y + 20}, 10);
    h.advance(0.5);
    // The drag began at the card's centre, about 53 points from each edge and so well clear of the
    // 15-point rim. The card's own drag must not have seen it.
    EXPECT_FALSE(lab->panedFlag);
    EXPECT_NEAR(lab->containerViewArray[2]->center().x, c2.x, 1e-9);
    // On the rim (7 points in from the card's left edge, at mid height, turned with the card):
    // the card follows the finger.
    const double a = lab->nodeArray[2]->transformAngle * std::numbers::pi / 180;
    // Seven points in from the left edge is inside the 15-point rim. With a side of 106.33 this is
    // -46.17 along the card's own x axis, and turning it by -6 degrees puts the touch near (255.9,
    // 204.8) in the lab, to the right of card 1.
    const double lx = -side / 2 + 7;
    const gfx::Point rim{c2.x + lx * std::cos(a), c2.y + lx * std::sin(a)};
    h.drag({rim.x, 100 + rim.y}, {rim.x - 30, 100 + rim.y + 40}, 12);
    h.advance(0.5);
    EXPECT_TRUE(lab->panedFlag);
    // The translation is read in the card's turned coordinates and has to be turned back to the
    // canvas. Left unturned, (-30, 40) would come out as about (-34.0, 36.6), which the allowance
    // of 2 points still catches.
    EXPECT_NEAR(lab->containerViewArray[2]->center().x, c2.x - 30, 2);
    EXPECT_NEAR(lab->containerViewArray[2]->center().y, c2.y + 40, 2);
    const gfx::Point moved = lab->containerViewArray[2]->center();
    // The stored place is a fraction of the width for x and of the height for y, so the two are
    // divided by different numbers.
    EXPECT_NEAR(lab->centerArray[2].x, moved.x / 375, 1e-12);
    EXPECT_NEAR(lab->centerArray[2].y, moved.y / 400, 1e-12);
    // A corner change keeps the dragged place; a spacing change puts the cards back in a row.
    lab->setItemCorner(20);
    // The corner is not among the settings in Placement, so this new layout has to take the
    // dragged centre from centerArray.
    lab->setupViews();
    EXPECT_NEAR(lab->containerViewArray[2]->center().x, moved.x, 1e-9);
    // Spacing is part of Placement. Going from 8 to 12 makes the next setupViews drop the dragged
    // places and clear panedFlag.
    lab->editSettings([](vl::LabSettings& s) { s.itemSpacing = 12; });
    lab->setupViews();
    EXPECT_FALSE(lab->panedFlag);
    // The drag had left the card near y = 240, so being back at 200, half the height, shows that
    // the place was reset.
    EXPECT_NEAR(lab->containerViewArray[2]->center().y, 200, 1e-9);
    // Taps select a card and dim the others.
    vl::LabNodePtr selected;
    lab->selectBlock = [&](const vl::LabNodePtr& node) { selected = node; };
    const gfx::Point c1 = lab->containerViewArray[1]->center();
    h.tap({c1.x, 100 + c1.y});
    h.advance(0.3);
    EXPECT_EQ(selected, lab->nodeArray[1]);
    // Tapping card 1 dims card 0, and the node handed to selectBlock is the one of the card
    // tapped.
    EXPECT_EQ(lab->itemViewArray[0]->alpha(), 0.3);
    lab->removeFromSuperview();
}

// The size follows from paddings of 40 and 20 and gaps of 8. Capped at 150 high, the side is 150 -
// 80 = 70 and the canvas is 40 + 210 + 16 = 266 wide. A fixed 1:1 ratio gives the full 375 square
// whatever the cards need.
TEST_F(ThreeDot, EditorSetUpSizesTheCanvas) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(89);
    ASSERT_TRUE(setup && setup->size);
    struct Case { std::string ratioString; double ratio; double hmax; gfx::Size size; };
    const Case cases[] = {
        {"", 0, 700, {375, (375.0 - 56) / 3 + 80}},       // Auto: 186.33
        {"", 0, 150, {40 + 3 * (150 - 80) + 16, 150}},     // capped: the width follows
        {"1:1", 1, 700, {375, 375}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hmax);
        vl::LabSetupContext context;
        context.labType = 89;
        context.minWidth = 375;
        context.maxContainerHeight = c.hmax;
        context.viewWidth = 375;
        vl::LabBaseViewPtr view = setup->create(context);
        // An empty ratio string leaves the new view on its Auto ratio. The edit has to come before
        // the size is asked for, because the size is worked out from the view's settings.
        if (!c.ratioString.empty())
            view->editSettings([&](vl::LabSettings& s) {
                s.canvasRatioString = c.ratioString;
                s.canvasRatio = c.ratio;
            });
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
}

TEST_F(ThreeDot, ExportsHaveTheReportedSize) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; gfx::Size view; double width; gfx::Size expected; };
    // The requested width is the canvas's shorter side, here the height for the wide view: 4032 *
    // 375 / 186.33 = 8114.5 becomes 8114, and 1200 gives 2415.
    const Case cases[] = {{"phone-390", {375, 375}, 4032, {4032, 4032}},
                          {"phone-390", {375, 186.33333333333334}, 4032, {8114, 4032}},
                          {"phone-375", {375, 186.33333333333334}, 1200, {2415, 1200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << " " << c.view.height);
        host::testing::Harness h(c.device);
        auto lab = laidOut(c.view, false);
        lab->nodeArray[0]->setupWithPhoto(solid(300, 300, kColours[0]), 1);
        lab->nodeArray[1]->setupWithPhoto(halves(300, 300, kColours[1], kColours[2]), 1);
        lab->nodeArray[2]->setupWithPhoto(solid(300, 300, kColours[2]), 1);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        // The job reports its size before anything is drawn, and the rendered picture must then
        // match it to the pixel.
        EXPECT_EQ(job.size(), c.expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const gfx::Image& picture = *result.image;
        EXPECT_EQ(picture.pixelSize(), c.expected);
        // Pixels for each canvas point, taken from the shorter sides: 4032 / 375 = 10.75 for the
        // square view and 4032 / 186.33 = 21.64 for the wide one. The helper below uses it to look
        // up a canvas point in the picture.
        const double K = std::min(c.expected.width, c.expected.height) / std::min(c.view.width, c.view.height);
        auto at = [&](gfx::Point p) { return picture.pixelAt(int(p.x * K), int(p.y * K)); };
        // Card 1 is left out because its centre lies on the line between its two colours.
        for (std::size_t i = 0; i < 3; i += 2) EXPECT_TRUE(near(at(lab->containerViewArray[i]->center()), kColours[i], 6)) << i;
        // Card 1 is turned by 4 degrees: a point 30 points left of its centre and 30 above lies on
        // its left half, one 30 right and 30 below on its right half, as on the canvas.
        const gfx::Point c1 = lab->containerViewArray[1]->center();
        const double side = lab->containerViewArray[1]->bounds().width();
        const double a = 4 * std::numbers::pi / 180;
        // Turns a point given in the card's own axes by 4 degrees and adds the card's centre. With
        // a side of 106.33, (-side / 4, 0) lands 26.5 points to the left of the centre and 1.9
        // above it, y growing downwards.
        auto onCard = [&](double lx, double ly) {
            return gfx::Point{c1.x + lx * std::cos(a) - ly * std::sin(a), c1.y + lx * std::sin(a) + ly * std::cos(a)};
        };
        EXPECT_TRUE(near(at(onCard(-side / 4, 0)), kColours[1], 6));
        EXPECT_TRUE(near(at(onCard(side / 4, 0)), kColours[2], 6));
        // Card 0 is turned by -12 degrees: the unturned card's top-right corner lies outside it,
        // just off its rounded edge, in the shadow (darker than the canvas, not the photo).
        const gfx::Point c0 = lab->containerViewArray[0]->center();
        const double s0 = lab->containerViewArray[0]->bounds().width();
        // Seen in the card's own axes, this point is about 60.7 to the right of the centre, while
        // the card ends at 53.2. If the export forgot the turn, the point would show the photo's
        // red.
        const gfx::RGBA8 corner = at({c0.x + s0 / 2 - 2, c0.y - s0 / 2 + 2});
        EXPECT_FALSE(near(corner, kColours[0], 40));
        EXPECT_TRUE(near(at({2, 2}), kWhite, 2));
        const std::string name = "three_dot_" + std::to_string(int(c.expected.width)) + "_" + c.device + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(picture)).ok());
        // The JPEG comes from a job of its own, so its size is checked again on the decoded bytes.
        vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(0.9);
        ASSERT_FALSE(jpeg.bytes.empty());
        gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), c.expected);
    }
}

// Cards with opaque photos get their shadows made beforehand, at a reduced size; cards whose
// photos have alpha cast their own. The same cards with the same colours, one way and the other:
// the same picture, within a level or two in the blurred shadow, and the shadow is there.
TEST_F(ThreeDot, ShadowsMadeBeforehandMatchTheCardsOwn) {
    host::testing::Harness h("phone-390");
    // The bitmap has an alpha channel but is filled with alpha 255 throughout. The photo looks the
    // same as the opaque one, and only the way its shadow is made changes.
    auto withAlpha = [](gfx::RGBA8 colour) {
        auto b = gfx::Bitmap::create(300, 300, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3());
        b->fill(colour);
        return gfx::Image::make(b);
    };
    for (const gfx::Size view : {gfx::Size{375, 186.33333333333334}, gfx::Size{375, 375}}) {
        SCOPED_TRACE(view.height);
        auto lab = laidOut(view);
        // A larger blur and an offset that differs in x and y make a wrong scale, a missing offset
        // or swapped axes visible in the comparison.
        lab->editSettings([](vl::LabSettings& s) {
            s.shadowRadius = 6;
            s.shadowOffset = {3, 4};
            s.shadowOpacity = 0.8;
        });
        lab->setupViews();
        const vl::LabExportResult made = lab->exportJob(1200).render();
        // Both exports with opaque photos have to be made before the nodes are refilled below.
        // This JPEG is later compared with the cards' own shadows, so it tests the bands and the
        // prepared shadows together.
        const vl::LabExportJPEG madeJPEG = lab->exportJob(1200).renderJPEG(0.95);
        for (std::size_t i = 0; i < 3; ++i) lab->nodeArray[i]->setupWithPhoto(withAlpha(kColours[i]), 1);
        lab->setupViews();
        const vl::LabExportResult own = lab->exportJob(1200).render();
        ASSERT_TRUE(made.image && own.image);
        ASSERT_EQ(made.image->pixelSize(), own.image->pixelSize());
        const gfx::Size size = made.image->pixelSize();
        int worst = 0, shaded = 0;
        double total = 0;
        for (int y = 0; y < int(size.height); ++y)
            for (int x = 0; x < int(size.width); ++x) {
                const gfx::RGBA8 a = made.image->pixelAt(x, y), b = own.image->pixelAt(x, y);
                for (int d : {a.r - b.r, a.g - b.g, a.b - b.b}) {
                    worst = std::max(worst, std::abs(d));
                    total += std::abs(d);
                }
                // The limit of 200 leaves out the white canvas and the faint outer edge of the
                // blur. Without this count, two pictures that both lacked shadows would pass as
                // equal.
                if (b.r < 200 && b.g < 200 && b.b < 200 && b.r == b.g && b.g == b.b) ++shaded;   // grey: shadow only
            }
        // The mean is taken over single channel values, three for each pixel. A low mean with a
        // looser maximum allows a few stray pixels but no broad shift.
        const double mean = total / (3 * size.width * size.height);
        std::printf("three dots: shadows made beforehand against the cards' own: mean %.3f, max %d\n", mean, worst);
        EXPECT_LE(worst, 8);
        EXPECT_LT(mean, 0.25);
        EXPECT_GT(shaded, 1000);
        // The JPEG's bands, drawn without margins now, agree with the whole picture.
        ASSERT_FALSE(madeJPEG.bytes.empty()) << madeJPEG.error;
        gfx::DecodeResult banded = gfx::decodeImage(madeJPEG.bytes);
        ASSERT_TRUE(banded);
        ASSERT_EQ(banded->image->pixelSize(), size);
        double sum = 0;
        for (int y = 0; y < int(size.height); ++y)
            for (int x = 0; x < int(size.width); ++x) {
                const gfx::RGBA8 a = banded->image->pixelAt(x, y), b = own.image->pixelAt(x, y);
                for (int d : {a.r - b.r, a.g - b.g, a.b - b.b}) sum += double(d) * d;
            }
        const double mse = sum / (3 * size.width * size.height);
        // Peak signal-to-noise ratio in decibels. 40 dB means a mean squared error of at most 6.5,
        // or about 2.5 levels. Identical pictures would divide by zero, so they are given 99.
        EXPECT_GE(mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99, 40);
        if (view.height == 375)
            EXPECT_TRUE(base::files::writeFileAtomically(fs::path(VL_TEST_OUTPUT_DIR) / "three_dot_shadows.png",
                                                         gfx::encodePNG(*made.image)).ok());
    }
}

TEST_F(ThreeDot, SameDayMetadataAndAMissingPhoto) {
    host::testing::Harness h("phone-390");
    base::Value::Dictionary tiff{{"Model", base::Value("Camera D")}};
    base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("d" + std::to_string(i) + ".jpg")).string(), *solid(400, 400, kColours[i]),
                                        gfx::ImageFileType::JPEG, 0.95, &props));
    // The files have to be in root before the library is opened, so that assetNamed can find them
    // below.
    openLibrary();
    auto lab = laidOut({375, 186.33333333333334}, false);
    for (int i = 0; i < 3; ++i) {
        auto asset = assetNamed("d" + std::to_string(i) + ".jpg");
        // The dates are set on the test's copy of each asset: 0, 30 and 60 seconds after the
        // first, so the three photos agree in day as well as in camera model.
        asset.creationDate = base::Date{800000000.0 + 30 * i};
        lab->nodeArray[std::size_t(i)]->setupWithPhoto(asset, 1);
    }
    lab->setupViews();
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    const fs::path path = tmp / "dots.jpg";
    // The image info is optional, and a null pointer tells saveImage that there is none to write.
    EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
    // The tools print the size, then the profile name and the model on a line each, in the order
    // the tags are asked for. The width is 600 * 375 / 186.33 = 1207.5, cut to 1207. Both identify
    // and exiftool must be on the path.
    EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                  runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
              "1207x600 Display P3\nCamera D\n");
    // The file goes away while its node still refers to the asset. The export before succeeded, so
    // this one must notice the loss itself: it counts one missing photo and is not ok.
    fs::rename(root / "d1.jpg", tmp / "d1.jpg");
    result = lab->exportJob(600).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}


// A large card takes its library photo in bands of rows made at once: the turned bands meet without
// a seam, so that inside each card (away from its rounded rim) every pixel is the photo's colour,
// in the picture and in the JPEG drawn in strips.
TEST_F(ThreeDot, LibraryPhotosInBandsMeetWithoutASeam) {
    host::testing::Harness h("phone-390");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("b" + std::to_string(i) + ".jpg")).string(), *solid(1200, 1200, kColours[i]),
                                        gfx::ImageFileType::JPEG, 0.95, nullptr));
    openLibrary();
    auto lab = laidOut({375, 375}, false);
    for (int i = 0; i < 3; ++i) lab->nodeArray[std::size_t(i)]->setupWithPhoto(assetNamed("b" + std::to_string(i) + ".jpg"), 1);
    lab->setupViews();
    const vl::LabExportResult result = lab->exportJob(1200).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    const vl::LabExportJPEG jpeg = lab->exportJob(1200).renderJPEG(0.95);
    ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
    gfx::DecodeResult banded = gfx::decodeImage(jpeg.bytes);
    ASSERT_TRUE(banded);
    const gfx::Image* pictures[] = {result.image.get(), banded->image.get()};
    // 3.2 pixels for each point, so a card of 106.33 points is drawn about 340 pixels high.
    const double K = 1200.0 / 375;
    for (std::size_t i = 0; i < 3; ++i) {
        const gfx::Point c = lab->containerViewArray[i]->center();
        const double side = lab->containerViewArray[i]->bounds().width();
        ASSERT_GT(side * K, 300);   // rows enough for several bands
        const double a = lab->nodeArray[i]->transformAngle * std::numbers::pi / 180;
        for (const gfx::Image* picture : pictures) {
            // The other pixels are compared with the card's centre and not with the nominal
            // colour. Storing the photo as JPEG may shift the whole colour a little, which the 8
            // levels here allow, while a seam would show as a difference within the card.
            const gfx::RGBA8 centre = picture->pixelAt(int(c.x * K), int(c.y * K));
            EXPECT_TRUE(near(centre, kColours[i], 8)) << i;
            int worst = 0;
            // Every pixel of the card's inner part, walked in the card's own turned coordinates.
            const double inner = side * 0.4;
            // The walk covers 40 percent of the side each way from the centre. Bands are made of
            // rows, so a seam runs along lx: ly advances by half a pixel so that no row is passed
            // over, while every fourth pixel along a row is enough.
            for (double ly = -inner; ly <= inner; ly += 0.5 / K)
                for (double lx = -inner; lx <= inner; lx += 4 / K) {
                    const double x = c.x + lx * std::cos(a) - ly * std::sin(a), y = c.y + lx * std::sin(a) + ly * std::cos(a);
                    const gfx::RGBA8 p = picture->pixelAt(int(x * K), int(y * K));
                    for (int d : {p.r - centre.r, p.g - centre.g, p.b - centre.b}) worst = std::max(worst, std::abs(d));
                }
            EXPECT_LE(worst, 3) << "card " << i << (picture == pictures[0] ? " picture" : " JPEG");
        }
    }
}

}  // namespace
