// The colour palette (17): its two modes and catalogue row, the eight arrangements and the swatch
// strip, the colours taken from the photo (stale results dropped), region and photo taps, the
// strip's drag with its snap, the editor's set-up and hooks, and exports measured by their pixels
// and read back from the saved file.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "templates/collage-b/color_palette_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::ColorPaletteView;

// How two pictures of one size differ: the pixels more than a level apart in any channel, the
// largest difference and the peak signal-to-noise ratio in dB (99 when they agree).
struct Apart {
    long differ = 0;
    int most = 0;
    double psnr = 99;
};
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
            if (d > 1) ++out.differ;
        }
    if (sum > 0) out.psnr = 10 * std::log10(255.0 * 255.0 * 3 * s.width * s.height / sum);
    return out;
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

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Left two thirds one colour, the rest another.
gfx::ImagePtr twoColours(int w, int h, gfx::RGBA8 a, gfx::RGBA8 b) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, x < w * 2 / 3 ? a : b);
    return gfx::Image::make(bitmap);
}

// Stripes of two colours across the rows, each with a gradient along it: a part of the photo drawn
// from rows other than its own shows at the stripes' edges.
gfx::ImagePtr stripes(int w, int h) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto v = std::uint8_t(x * 255 / (w - 1));
            bitmap->setPixel(x, y, (y / 60) % 2 ? gfx::RGBA8{220, 40, v, 255} : gfx::RGBA8{40, 200, v, 255});
        }
    return gfx::Image::make(bitmap);
}

gfx::Color colourOf(gfx::RGBA8 c) { return gfx::Color::p3(c.r, c.g, c.b); }

const gfx::RGBA8 kRed{220, 40, 40, 255}, kBlue{40, 60, 210, 255}, kYellow{240, 210, 40, 255}, kGreen{40, 200, 80, 255};

class ColorPalette : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    static std::shared_ptr<ColorPaletteView> laidOut(gfx::Size size, std::int64_t position = 0, gfx::ImagePtr photo = nullptr) {
        auto lab = std::dynamic_pointer_cast<ColorPaletteView>(vl::LabRegistry::shared().makeEditable(17));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        if (photo) lab->nodeArray[0]->setupWithPhoto(photo, -1);
        lab->setPosition(position);
        lab->setFrame({gfx::Point{}, size});
        lab->reloadDataAtIndex(-1);   // binds the slot (without loading) and lays out
        return lab;
    }
};

TEST_F(ColorPalette, ModesRegistryAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<ColorPaletteView>(vl::LabRegistry::shared().makeThumb(17));
    auto live = std::dynamic_pointer_cast<ColorPaletteView>(vl::LabRegistry::shared().makeEditable(17));
    ASSERT_TRUE(thumb && live);
    struct Case { std::shared_ptr<ColorPaletteView> lab; bool thumb; };
    for (const Case& c : {Case{thumb, true}, Case{live, false}}) {
        SCOPED_TRACE(c.thumb);
        EXPECT_EQ(c.lab->settings().maxNodeCount, 1);
        ASSERT_EQ(c.lab->nodeArray.size(), 1u);
        EXPECT_EQ(c.lab->nodeArray[0]->emptyNode(), !c.thumb);   // the demo photo in the thumbnail
        EXPECT_EQ(c.lab->nodeArray[0]->targetRatio, -1);
        EXPECT_EQ(c.lab->isUserInteractionEnabled(), !c.thumb);
        EXPECT_EQ(c.lab->colorBlockView->isUserInteractionEnabled(), !c.thumb);
        EXPECT_EQ(c.lab->settings().canvasRatio, double(4.0f / 3.0f));
        EXPECT_TRUE(c.lab->settings().allowItemRatio && c.lab->settings().allowItemRotate);
        EXPECT_EQ(c.lab->paletteColorArray(), (std::vector<gfx::Color>{gfx::Color::displayP3(1, 1, 1, 1),
                                                                        gfx::Color::displayP3(192 / 255.0, 192 / 255.0, 192 / 255.0, 1)}));
        EXPECT_EQ(c.lab->colorViewArray.size(), 3u);
    }
    // The catalogue frames the thumbnail at its demo photo's ratio and binds its slot instead of a
    // layout pass.
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(17);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->reloadAtIndexInsteadOfSetup);
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    const vl::LabThumbInput in = vl::LabThumbInput::of(*thumb);
    const double rho = thumb->nodeArray[0]->srcRatio();
    const gfx::Size fit = vl::LabThumbLayout::regularSize(*row, in, box);
    if (box.F() / rho <= box.G())
        EXPECT_EQ(fit, gfx::Size(box.F(), box.F() / rho));
    else
        EXPECT_EQ(fit, gfx::Size(box.G() * rho, box.G()));
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(17, *thumb, box);
    EXPECT_EQ(thumb->bounds().size, frame.size);
    EXPECT_EQ(thumb->itemView->frame().size, frame.size);   // laid out by the slot's binding
    // The thumbnail shows its demo photo and swatches of its colours.
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(thumb->itemView->imageView()->image());
    EXPECT_FALSE(thumb->srcColorArray.empty());
    EXPECT_EQ(thumb->colorViewArray.size(), thumb->srcColorArray.size());
    EXPECT_LE(thumb->swatchSide(), 30);
}

TEST_F(ColorPalette, ArrangementsFrameThePhotoAndPlaceTheStrip) {
    host::testing::Harness h("phone-390");
    struct Case { std::int64_t position; gfx::Size photo; gfx::Size frame; bool first, second, gradient, strip; };
    const Case cases[] = {
        {0, {400, 300}, {390, 520}, false, false, false, true},    // the photo covers the canvas
        {1, {400, 300}, {390, 520}, false, false, false, true},
        {2, {400, 200}, {390, 195}, true, true, false, false},     // c = 0.5 x 390, wide photo: c r x c
        {3, {200, 400}, {195, 390}, true, true, false, false},     // tall photo: c x c / r
        {4, {300, 300}, {195, 195}, true, true, false, false},
        {5, {300, 300}, {195, 195}, true, true, false, false},
        {6, {300, 300}, {195, 195}, true, true, false, false},
        {7, {300, 300}, {195, 195}, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto lab = laidOut({390, 520}, c.position, solid(int(c.photo.width), int(c.photo.height), kRed));
        EXPECT_EQ(lab->srcBounds.size, c.frame);
        EXPECT_EQ(lab->containerView->center(), gfx::Point(195, 260));
        EXPECT_EQ(!lab->leftColorLayer->isHidden(), c.first);
        EXPECT_EQ(!lab->rightColorLayer->isHidden(), c.second);
        EXPECT_EQ(!lab->paletteGradientLayer->isHidden(), c.gradient);
        EXPECT_EQ(!lab->colorBlockView->isHidden(), c.strip);
    }
    // Region shapes: which region holds a point, per arrangement.
    struct Hit { std::int64_t position; gfx::Point point; int region; };   // 0 first, 1 second, -1 none
    const Hit hits[] = {{2, {20, 260}, 0}, {2, {370, 260}, 1}, {3, {195, 20}, 0}, {3, {195, 500}, 1},
                        {4, {20, 500}, 0}, {4, {370, 20}, 1},  {5, {20, 20}, 0},   {5, {370, 500}, 1},
                        {6, {370, 500}, 0}, {6, {20, 20}, 0}};
    for (const Hit& t : hits) {
        SCOPED_TRACE(::testing::Message() << t.position << " " << t.point.x << "," << t.point.y);
        auto lab = laidOut({390, 520}, t.position);
        const auto first = lab->leftColorLayer->path(), second = lab->rightColorLayer->path();
        const int region = first && first->contains(t.point) ? 0 : second && second->contains(t.point) ? 1 : -1;
        EXPECT_EQ(region, t.region);
    }
    // The radial gradient spans the square of the longer side, centred.
    auto radial = laidOut({390, 520}, 7);
    EXPECT_EQ(radial->paletteGradientLayer->frame(), gfx::Rect(-65, 0, 520, 520));
    EXPECT_EQ(radial->paletteGradientLayer->type(), ui::GradientLayer::Type::Radial);

    // Swatch sizes: 0.8 s / n, capped at 66 (30 in a thumbnail).
    struct Swatch { bool thumb; gfx::Size canvas; std::size_t n; double q; };
    const Swatch swatches[] = {{false, {390, 520}, 5, 62}, {false, {390, 520}, 3, 66}, {false, {390, 520}, 1, 66},
                               {false, {100, 80}, 4, 16},  {true, {160, 120}, 3, 30},  {true, {160, 120}, 5, 19}};
    for (const Swatch& s : swatches) {
        SCOPED_TRACE(s.q);
        auto lab = std::dynamic_pointer_cast<ColorPaletteView>(vl::LabRegistry::shared().makeLab(17, s.thumb));
        lab->setFrame({gfx::Point{}, s.canvas});
        lab->applyExtractedColors(lab->colorRequestTag(), std::vector<gfx::Color>(s.n, colourOf(kRed)));
        EXPECT_EQ(lab->swatchSide(), s.q);
        ASSERT_EQ(lab->colorFrameArray.size(), s.n);
        EXPECT_EQ(lab->colorFrameArray.back(), gfx::Rect(double(s.n - 1) * s.q, 0, s.q, s.q));
        // The row's default place: centred, q above the bottom.
        EXPECT_EQ(lab->colorBlockView->center(), gfx::Point(s.canvas.width / 2, s.canvas.height - s.q));
    }
    // The column of arrangement 1 sits q in from the right edge.
    auto column = laidOut({390, 520}, 1);
    EXPECT_EQ(column->colorFrame, gfx::Rect(390 - 66 - 33, 260 - 99, 66, 198));
}

TEST_F(ColorPalette, ColoursComeFromTheLatestPicture) {
    host::testing::Harness h("phone-390");
    const gfx::Color grey = gfx::Color::displayP3(241 / 255.0, 244 / 255.0, 248 / 255.0, 1);
    const gfx::Color white = gfx::Color::displayP3(1, 1, 1, 1), black = gfx::Color::displayP3(0, 0, 0, 1);
    const gfx::Color a = colourOf(kRed), b = colourOf(kBlue), c = colourOf(kYellow);
    struct Case { std::optional<std::vector<gfx::Color>> extracted; std::vector<gfx::Color> palette; std::size_t swatches; };
    const Case cases[] = {
        {std::nullopt, {white, black}, 2},          // a failed extraction counts as white and black
        {std::vector<gfx::Color>{}, {grey, white}, 0},
        {std::vector<gfx::Color>{a}, {a, grey}, 1},
        {std::vector<gfx::Color>{a, b, c}, {a, b}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.swatches);
        auto lab = laidOut({390, 520}, 2);
        EXPECT_TRUE(lab->applyExtractedColors(lab->colorRequestTag(), k.extracted));
        EXPECT_EQ(lab->paletteColorArray(), k.palette);
        EXPECT_EQ(lab->colorViewArray.size(), k.swatches);
        EXPECT_EQ(lab->leftColorLayer->fillColor(), k.palette.front());
        EXPECT_EQ(lab->rightColorLayer->fillColor(), k.palette.back());
    }

    // The slot's picture is measured off the main thread; a result for an older picture is dropped.
    auto lab = laidOut({390, 520}, 0);
    lab->loadColors(twoColours(600, 400, kRed, kBlue));
    const std::uint64_t older = lab->colorRequestTag();
    lab->loadColors(solid(300, 300, kYellow));
    EXPECT_FALSE(lab->applyExtractedColors(older, std::vector<gfx::Color>{a}));
    EXPECT_EQ(lab->colorViewArray.size(), 3u);   // still the placeholders
    ASSERT_TRUE(h.runUntilIdle(10));
    ASSERT_EQ(lab->srcColorArray.size(), 1u);
    EXPECT_TRUE(near(lab->srcColorArray[0].toP3Bytes(), kYellow, 6));

    // The slot showing a picture asks for its colours: the larger area leads.
    lab->allowLoadImage = true;
    lab->nodeArray[0]->setupWithPhoto(twoColours(600, 400, kRed, kBlue), -1);
    lab->reloadDataAtIndex(-1);
    ASSERT_TRUE(h.runUntilIdle(10));
    ASSERT_EQ(lab->srcColorArray.size(), 2u);
    EXPECT_TRUE(near(lab->srcColorArray[0].toP3Bytes(), kRed, 6));
    EXPECT_TRUE(near(lab->srcColorArray[1].toP3Bytes(), kBlue, 6));
    EXPECT_EQ(lab->colorViewArray.size(), 2u);

    // The editor's colour writes one entry and its region.
    lab->updateColor(colourOf(kGreen), 1);
    EXPECT_EQ(lab->paletteColorArray()[1], colourOf(kGreen));
    EXPECT_EQ(lab->rightColorLayer->fillColor(), colourOf(kGreen));
    EXPECT_EQ(lab->paletteColorArray()[0], lab->srcColorArray[0]);
}

TEST_F(ColorPalette, TapsOnRegionsAndPhotoAndTheStripDrag) {
    host::testing::Harness h("phone-390");
    struct Case { std::int64_t position; gfx::Point point; std::optional<bool> first; };
    const Case cases[] = {{2, {20, 300}, true}, {2, {370, 300}, false}, {3, {195, 30}, true},
                          {6, {370, 500}, true}, {7, {20, 20}, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto lab = laidOut({390, 520}, c.position, solid(300, 300, kRed));
        lab->setFrame({0, 100, 390, 520});
        h.window()->addSubview(lab);
        std::optional<bool> reported;
        lab->editBgBlock = [&](bool first) { reported = first; };
        h.tap({c.point.x, c.point.y + 100});
        h.advance(0.5);
        EXPECT_EQ(reported, c.first);
        if (c.first) {
            EXPECT_EQ((*c.first ? lab->leftColorLayer : lab->rightColorLayer)->opacity(), 1);
            EXPECT_EQ((*c.first ? lab->rightColorLayer : lab->leftColorLayer)->opacity(), 0.5);
            EXPECT_EQ(lab->itemView->alpha(), 0.5);
        }
        // A tap on the photo selects the slot and is no region tap.
        reported.reset();
        vl::LabNodePtr selected;
        lab->selectBlock = [&](const vl::LabNodePtr& node) { selected = node; };
        lab->endEditingView();
        h.tap({195, 260 + 100});
        h.advance(0.5);
        EXPECT_EQ(selected, lab->nodeArray[0]);
        EXPECT_FALSE(reported);
        EXPECT_EQ(lab->editingIndex(), 0);
        if (c.position != 7) {
            EXPECT_EQ(lab->leftColorLayer->opacity(), 0.5);
        }
        lab->endEditingView();
        EXPECT_EQ(lab->leftColorLayer->opacity(), 1);
        EXPECT_EQ(lab->itemView->alpha(), 1);
        lab->removeFromSuperview();
    }

    // The strip follows the finger; a drop near a midline snaps to it at the next layout, and a drop
    // near the top-left corner returns it to its default place.
    struct Drag { gfx::Point to; gfx::Point centre; };
    const Drag drags[] = {{{207, 120}, {195, 120}}, {{300, 300}, {300, 300}}, {{20, 30}, {195, 454}}};
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.to.x);
        auto lab = laidOut({390, 520}, 0, solid(300, 400, kRed));
        lab->setFrame({0, 100, 390, 520});
        h.window()->addSubview(lab);
        const gfx::Point from = lab->colorBlockView->center();   // (195, 454)
        h.drag({from.x, from.y + 100}, {d.to.x, d.to.y + 100}, 12);
        h.advance(0.5);
        lab->setupViews();
        EXPECT_NEAR(lab->colorBlockView->center().x, d.centre.x, 1.5);
        EXPECT_NEAR(lab->colorBlockView->center().y, d.centre.y, 1.5);
        lab->removeFromSuperview();
    }
}

TEST_F(ColorPalette, EditorSetUpSizesTheCanvasAndWiresItsHooks) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(17);
    ASSERT_TRUE(setup && setup->size && setup->wire);
    struct Case { std::int64_t position; std::string ratioString; gfx::Size photo; double hmax; gfx::Size size; };
    const Case cases[] = {
        {0, "", {400, 300}, 700, {390, 292.5}},          // the photo's ratio
        {0, "1:1", {400, 300}, 700, {390, 292.5}},       // a fixed ratio counts only in 2 to 7
        {2, "1:1", {400, 300}, 700, {390, 390}},
        {3, "Auto", {300, 600}, 700, {350, 700}},        // capped: W = p Hmax
        {0, "", {300, 900}, 600, {200, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        vl::LabSetupContext context;
        context.labType = 17;
        context.minWidth = 390;
        context.maxContainerHeight = c.hmax;
        context.viewWidth = 390;
        vl::LabBaseViewPtr view = setup->create(context);
        auto& palette = static_cast<ColorPaletteView&>(*view);
        palette.nodeArray[0]->setupWithPhoto(solid(int(c.photo.width), int(c.photo.height), kRed), -1);
        palette.setPosition(c.position);
        if (!c.ratioString.empty()) {
            const double ratio = c.ratioString == "1:1" ? 1 : 0;
            view->editSettings([&](vl::LabSettings& s) {
                s.canvasRatioString = c.ratioString;
                if (ratio > 0) s.canvasRatio = ratio;
            });
        }
        EXPECT_EQ(setup->size(*view, context), c.size);
    }

    // Hooks: the palette entries as the stroke panel's targets, the scale, the arrangement.
    vl::LabSetupContext context;
    context.labType = 17;
    vl::LabBaseViewPtr view = setup->create(context);
    auto& palette = static_cast<ColorPaletteView&>(*view);
    view->setFrame({0, 0, 390, 520});
    const auto& hooks = setup->hooks.panel;
    ASSERT_TRUE(hooks.strokeColor && hooks.setStrokeColor && hooks.variantPosition && hooks.applyVariant && hooks.setScale);
    EXPECT_EQ(hooks.strokeColor(*view, 3), palette.paletteColorArray()[1]);
    EXPECT_EQ(hooks.strokeColor(*view, 4), palette.itemBorderColor());
    hooks.setStrokeColor(*view, colourOf(kGreen), 2);
    hooks.setStrokeColor(*view, colourOf(kBlue), 4);
    EXPECT_EQ(palette.paletteColorArray()[0], colourOf(kGreen));
    EXPECT_EQ(palette.itemBorderColor(), colourOf(kBlue));
    EXPECT_EQ(hooks.variantPosition(*view), 0);
    EXPECT_TRUE(hooks.applyVariant(*view, 5));
    EXPECT_EQ(palette.position(), 5);
    hooks.setScale(*view, 0.8);
    EXPECT_EQ(palette.srcBounds.size, gfx::Size(312, 312));
    EXPECT_EQ(hooks.scaleRange(*view).minimum, 0.2);

    // The region tap reaches the editor's palette colour editing.
    struct Host : vl::LabEditorHost {
        std::vector<bool> taps;
        void editPaletteColor(bool first) override { taps.push_back(first); }
    };
    auto host = std::make_shared<Host>();
    setup->wire(*view, host);
    palette.setupViews();
    palette.tapAction({380, 510});
    EXPECT_EQ(host->taps, std::vector<bool>{false});
}

TEST_F(ColorPalette, ExportsMeasuredAtTheirPixels) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; std::int64_t position; double width; };
    const Case cases[] = {{"phone-390", 2, 1200}, {"phone-375", 2, 1001}, {"phone-390", 4, 900},
                          {"phone-390", 7, 1080}, {"phone-390", 0, 1080}, {"phone-375", 1, 777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << " " << c.position);
        host::testing::Harness h(c.device);
        // Arrangements 0 and 1 are framed at the photo's ratio, as the editor frames them.
        auto lab = laidOut({390, 520}, c.position, c.position < 2 ? solid(300, 400, kRed) : solid(400, 300, kRed));
        lab->updateColor(colourOf(kBlue), 0);
        lab->updateColor(colourOf(kYellow), 1);
        if (c.position < 2) lab->applyExtractedColors(lab->colorRequestTag(), std::vector<gfx::Color>{colourOf(kGreen), colourOf(kBlue)});
        lab->nodeArray[0]->transformAngle = 30;
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(c.width);
        const gfx::Size expected = vl::LabBaseView::shorterSideExportSize({390, 520}, c.width);
        EXPECT_EQ(job.size(), expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), expected);
        const double k = expected.width / 390;
        auto at = [&](double x, double y) { return picture->pixelAt(int(x * k), int(y * k)); };
        EXPECT_TRUE(near(at(195, 260), kRed, 4));   // the photo in the middle
        switch (c.position) {
        case 2:
        case 4:
            EXPECT_TRUE(near(at(10, 510), kBlue, 4));
            EXPECT_TRUE(near(at(380, 10), kYellow, 4));
            // The frame is turned by 30 degrees: its unturned corner shows the background, and a
            // point beyond the unturned frame's side lies on the turned photo.
            EXPECT_FALSE(near(at(195 - 125, 260 - 93), kRed, 30));
            EXPECT_TRUE(near(at(195 + 40, 260 + 110), kRed, 4));
            EXPECT_FALSE(picture->hasAlpha());   // opaque regions: a JPEG
            break;
        case 7:
            // From blue at the centre to yellow at half the longer side, and yellow beyond.
            EXPECT_TRUE(near(at(195, 260 + 150), gfx::RGBA8{155, 147, 112, 255}, 15));
            EXPECT_TRUE(near(at(2, 2), kYellow, 4));
            break;
        default: {
            // The photo covers the canvas; the swatches lie where the strip is, in their colours.
            const gfx::Rect strip = lab->colorFrame;
            const gfx::Rect first = lab->colorFrameArray[0];
            EXPECT_TRUE(near(at(strip.x() + first.midX(), strip.y() + first.midY()), kGreen, 4));
            EXPECT_TRUE(near(at(strip.x() + lab->colorFrameArray[1].midX(), strip.y() + lab->colorFrameArray[1].midY()), kBlue, 4));
            EXPECT_TRUE(near(at(5, 5), kRed, 4));
            EXPECT_FALSE(picture->hasAlpha());
        }
        }
        // Saved as the editor saves it, drawn and encoded in strips at once: the whole picture's
        // pixels, within the rounding of the resampling at the strips' edges.
        const vl::LabExportJPEG banded = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, 0);
        gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*picture, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromBands && fromWhole);
        ASSERT_EQ(fromBands->image->pixelSize(), expected);
        const Apart apart = pixelsApart(*fromBands->image, *fromWhole->image);
        std::printf("banded against whole: %ld pixels apart, at most %d, PSNR %.1f dB\n", apart.differ, apart.most, apart.psnr);
        // The photo averaged down per band comes out within a level or two; the filtered edges of
        // the turned frame (arrangements 2 to 7) a few more on their edge pixels.
        EXPECT_GE(apart.psnr, c.position < 2 ? 70 : 55);
        EXPECT_LE(apart.most, c.position < 2 ? 3 : 24);
        const std::string name = "color_palette_" + std::to_string(c.position) + "_" + c.device + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(*picture)).ok());
    }
}

TEST_F(ColorPalette, ExportCarriesThePhotosOwnMetadataAndCountsAMissingPhoto) {
    host::testing::Harness h("phone-390");
    for (const char* model : {"Phone Camera A", "Phone Camera B"}) {
        base::Value::Dictionary tiff{{"Model", base::Value(model)}};
        base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
        const std::string name = std::string(model).back() == 'A' ? "a.jpg" : "b.jpg";
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solid(800, 600, kRed), gfx::ImageFileType::JPEG, 0.95, &props));
    }
    openLibrary();
    auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    auto lab = laidOut({390, 520}, 3);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), -1);
    lab->setupViews();
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    EXPECT_EQ(saved(result, "p1.jpg"), "600x800 Display P3\nPhone Camera A\n");
    // A photo replaced between two exports carries its own.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    result = lab->exportJob(600).render();
    EXPECT_EQ(saved(result, "p2.jpg"), "600x800 Display P3\nPhone Camera B\n");
    // A picture that is no library photo carries none.
    lab->nodeArray[0]->setupWithPhoto(solid(400, 300, kRed), -1);
    result = lab->exportJob(600).render();
    EXPECT_EQ(saved(result, "p3.jpg"), "600x800 Display P3\n");
    // A photo deleted behind the library's back is counted, not drawn as if it were there.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(600).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

TEST_F(ColorPalette, LibraryPhotoSavedInPiecesShowsThePicturesPixels) {
    host::testing::Harness h("phone-390");
    ASSERT_TRUE(gfx::writeImageFile((root / "stripes.jpg").string(), *stripes(1500, 2000), gfx::ImageFileType::JPEG, 0.95).ok());
    openLibrary();
    // The photo over the canvas, with the strip in a row and in a column.
    for (std::int64_t position : {0, 1}) {
        auto lab = laidOut({390, 520}, position);
        lab->nodeArray[0]->setupWithPhoto(assetNamed("stripes.jpg"), -1);
        lab->applyExtractedColors(lab->colorRequestTag(), std::vector<gfx::Color>{colourOf(kGreen), colourOf(kBlue)});
        lab->setupViews();
        // Drawn from a rendition, and from the original file at about its own pixels.
        for (double width : {900.0, 1500.0}) {
            SCOPED_TRACE(::testing::Message() << position << " " << width);
            vl::LabExportJob job = lab->exportJob(width);
            gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(width);
            ASSERT_TRUE(picture);
            const vl::LabExportJPEG pieces = lab->exportJob(width).renderJPEG(gfx::kDefaultJPEGQuality);
            ASSERT_FALSE(pieces.bytes.empty()) << pieces.error;
            EXPECT_EQ(pieces.missingPhotoCount, 0);
            gfx::DecodeResult fromPieces = gfx::decodeImage(pieces.bytes);
            gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*picture, gfx::kDefaultJPEGQuality));
            ASSERT_TRUE(fromPieces && fromWhole);
            ASSERT_EQ(fromPieces->image->pixelSize(), job.size());
            const Apart apart = pixelsApart(*fromPieces->image, *fromWhole->image);
            std::printf("pieces against whole: %ld pixels apart, at most %d, PSNR %.1f dB\n", apart.differ, apart.most, apart.psnr);
            // The same pixels, but for the rounding of the averaging where the pieces meet.
            EXPECT_GE(apart.psnr, 70);
            EXPECT_LE(apart.most, 3);
        }
    }
}

}  // namespace
