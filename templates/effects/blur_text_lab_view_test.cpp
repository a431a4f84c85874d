// The blurred text (94) and the blurred-copy cache it shares with the other text templates: the
// cache's tags, the year near New Year, the panel and the title's fit, the title drag, the photo's
// pinch and snap-back, the set-up, and exports measured in their letters and read back from files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"
#include "templates/effects/blur_text_lab_view.h"
#include "templates/effects/effects.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"
#include "platform/ui/make.h"
#include "platform/base/dates.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;
using photos::testing::near;
using vl::BlurTextLabView;

// Vertical stripes of two colours, 8 pixels wide: a blur turns them into their mix.
gfx::ImagePtr stripedPicture(int w, int h, gfx::RGBA8 a, gfx::RGBA8 b) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, (x / 8) % 2 ? a : b);
    return gfx::Image::make(bitmap);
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

const gfx::RGBA8 kRed{220, 40, 30, 255}, kBlue{30, 90, 230, 255};
const gfx::RGBA8 kMix{125, 65, 130, 255};   // about what the blur makes of the stripes

// Pixels of `image` inside `box` (pixels) that are the stripes' blurred mix, white, or neither.
struct Census {
    long mix = 0, white = 0, sharp = 0, total = 0;
};
Census census(const gfx::Image& image, const gfx::Rect& box) {
    Census c;
    for (int y = int(box.y()); y < int(box.y() + box.height()); y += 2)
        for (int x = int(box.x()); x < int(box.x() + box.width()); x += 2) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            ++c.total;
            if (p.r > 235 && p.g > 235 && p.b > 235) ++c.white;
            else if (near(p, kRed, 12) || near(p, kBlue, 12)) ++c.sharp;
            // The blur's mix is flat; a sharp stripe's edge changes within a few pixels.
            else if (near(p, kMix, 40) && near(image.pixelAt(std::max(0, x - 3), y), p, 10) &&
                     near(image.pixelAt(std::min(int(image.pixelSize().width) - 1, x + 3), y), p, 10))
                ++c.mix;
        }
    return c;
}

class BlurTextTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // An editable blurred text in the window at `size` with `photo`, its blur done.
    static std::shared_ptr<BlurTextLabView> filled(Harness& h, gfx::Size size, const vl::PhotoItem& photo) {
        auto lab = std::dynamic_pointer_cast<BlurTextLabView>(vl::LabRegistry::shared().makeEditable(94));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        h.window()->addSubview(lab);
        lab->nodeArray[0]->setupWithPhoto(photo, -1);
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        h.runUntilIdle();
        return lab;
    }

    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = "2024:05:06 08:00:00";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props));
    }
};

TEST_F(BlurTextTest, TheCacheKeepsOneCopyAndDropsLateResults) {
    Harness h("phone-390");
    const gfx::ImagePtr a = stripedPicture(160, 120, kRed, kBlue), b = stripedPicture(120, 160, kBlue, kRed);
    vl::BlurredCopyCache cache;
    std::vector<gfx::ImagePtr> delivered;
    auto done = [&](const gfx::ImagePtr& copy) { delivered.push_back(copy); };

    EXPECT_FALSE(cache.load(a, 10, false, done));
    EXPECT_TRUE(cache.pending());
    // The same request while it runs starts nothing new.
    EXPECT_FALSE(cache.load(a, 10, false, done));
    h.runUntilIdle();
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_TRUE(delivered[0]);
    EXPECT_EQ(cache.blursStarted(), 1u);
    EXPECT_EQ(cache.copyFor(a, 10), delivered[0]);
    EXPECT_FALSE(cache.copyFor(a, 11));
    EXPECT_FALSE(cache.copyFor(b, 10));
    // The stripes come back as their mix.
    EXPECT_TRUE(near(delivered[0]->pixelAt(80, 60), kMix, 40));
    // Held: answered at once.
    EXPECT_TRUE(cache.load(a, 10, false, done));
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(cache.blursStarted(), 1u);

    // A request for photo b overtakes the one for a new radius of a: only b's copy arrives.
    delivered.clear();
    std::vector<gfx::ImagePtr> late;
    EXPECT_FALSE(cache.load(a, 20, false, [&](const gfx::ImagePtr& copy) { late.push_back(copy); }));
    EXPECT_FALSE(cache.load(b, 20, true, done));
    h.runUntilIdle();
    EXPECT_TRUE(late.empty());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(cache.copyFor(b, 20), delivered[0]);
    EXPECT_FALSE(cache.copyFor(a, 20));
    EXPECT_EQ(delivered[0]->pixelSize(), b->pixelSize());

    // Cleared while a blur runs: its result is dropped and nothing is held.
    delivered.clear();
    cache.load(a, 5, false, done);
    cache.clear();
    h.runUntilIdle();
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(cache.image());
    EXPECT_FALSE(cache.pending());
    // No photo: nothing held, nothing started.
    const auto started = cache.blursStarted();
    EXPECT_FALSE(cache.load(nullptr, 5, false, done));
    EXPECT_EQ(cache.blursStarted(), started);
}

TEST_F(BlurTextTest, ModesAndTheCalendarYearNearNewYear) {
    Harness h("phone-390");
    // 31 December 2025, noon UTC: the week-based year would already say 2026.
    base::Clock::setWallNow(1767182400.0 - base::kUnixTimeOfReferenceDate);
    ASSERT_TRUE(vl::LabSetupRegistry::shared().hasSetup(94));
    ASSERT_TRUE(vl::LabThumbLayout::shared().row(94));
    auto thumb = std::dynamic_pointer_cast<BlurTextLabView>(vl::LabRegistry::shared().makeThumb(94));
    auto live = std::dynamic_pointer_cast<BlurTextLabView>(vl::LabRegistry::shared().makeEditable(94));
    ASSERT_TRUE(thumb && live);
    for (const auto& lab : {thumb, live}) {
        SCOPED_TRACE(lab->thumb() ? "thumbnail" : "editable");
        const vl::LabSettings& s = lab->settings();
        EXPECT_TRUE(s.forbidBgImg && s.allowCanvasRatio && s.allowItemBorder && s.allowItemRatio);
        EXPECT_EQ(s.canvasRatio, -1);
        EXPECT_EQ(s.itemRatio, -1);
        EXPECT_EQ(s.canvasRatioString, "Auto");
        EXPECT_EQ(s.maxNodeCount, 1);
        EXPECT_EQ(lab->itemBlurRadius(), 30);
        ASSERT_TRUE(lab->titleNode);
        const vl::TextNode& t = *lab->titleNode;
        EXPECT_EQ(t.wording, std::optional<std::string>("2025"));
        EXPECT_EQ(t.fontType, 2);
        EXPECT_EQ(t.alignment, 1);
        EXPECT_EQ(t.fontSize, lab->thumb() ? 60 : 120);
        EXPECT_EQ(t.strokeWidth, 2);
        EXPECT_EQ(t.paddingTop, lab->thumb() ? vl::TextNode().paddingTop : 20);
        EXPECT_EQ(t.paddingLeft, lab->thumb() ? vl::TextNode().paddingLeft : 10);
    }
    EXPECT_FALSE(thumb->nodeArray[0]->emptyNode());   // demo-7
    EXPECT_TRUE(live->nodeArray[0]->emptyNode());
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    EXPECT_FALSE(thumb->srcImgView->isUserInteractionEnabled());
    EXPECT_TRUE(live->srcImgView->isUserInteractionEnabled());
    // The thumbnail blurs its demo photo (the box blur) and shows it in the letters.
    thumb->setFrame({0, 0, 160, 120});
    thumb->setupViews();
    h.runUntilIdle();
    EXPECT_TRUE(thumb->bluredImage());
    EXPECT_EQ(thumb->hollowImgLayer->contents(), thumb->bluredImage());
    // A tile too small for the title: the catalogue's fit shrinks it, never grows it.
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(94);
    ASSERT_TRUE(row && row->settings);
    row->settings(*thumb, vl::LabThumbInput{}, {80, 60});
    EXPECT_LT(thumb->titleNode->fontSize, 60);
    const auto fitted = thumb->titleNode->fontSize;
    row->settings(*thumb, vl::LabThumbInput{}, {800, 600});
    EXPECT_EQ(thumb->titleNode->fontSize, fitted);
}

TEST_F(BlurTextTest, PanelTitleFitAndDrag) {
    Harness h("phone-390");
    struct Case {
        const char* name;
        gfx::Size canvas;
        double itemRatio;
        gfx::Rect panel;
    };
    // Paddings 20 on every side; the stripes photo is 4:3.
    const Case cases[] = {
        {"the photo's ratio, width-bound", {390, 500}, -1, {20, 20, 350, 262.5}},
        {"height-bound, at the top-left corner", {390, 250}, -1, {20, 20, 280, 210}},
        {"its own ratio", {390, 500}, 0.5, {20, 20, 230, 460}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = filled(h, c.canvas, stripedPicture(400, 300, kRed, kBlue));
        ASSERT_TRUE(lab);
        lab->editSettings([&](vl::LabSettings& s) {
            s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 20;
            s.itemRatio = c.itemRatio;
        });
        lab->setupViews();
        EXPECT_EQ(lab->itemFrame, c.panel);
        EXPECT_EQ(lab->contentView->frame(), c.panel);
        EXPECT_EQ(lab->hollowImgLayer->frame(), lab->srcImgView->frame());   // the copy lies exactly over the photo
        // The title (120 pt) is wider than the panel less 10: scaled to fit, its handle too.
        const gfx::Size t = lab->titleNode->bounds.size;
        const double fit = std::min(1.0, (c.panel.width() - 10) / t.width);
        EXPECT_NEAR(lab->titleFit, t.width > c.panel.width() - 10 ? fit : lab->titleFit, 1e-9);
        EXPECT_NEAR(lab->hollowView->bounds().width(), lab->titleFit * t.width, 1e-9);
        EXPECT_NEAR(lab->hollowView->center().x, c.panel.width() / 2, 1e-9);
        lab->removeFromSuperview();
    }
    // Dragging the title partly out of the panel: stored as fractions, kept by a new layout.
    auto lab = filled(h, {390, 500}, stripedPicture(400, 300, kRed, kBlue));
    int edits = 0, selects = 0;
    lab->editTitleBlock = [&] { ++edits; };
    lab->selectBlock = [&](const vl::LabNodePtr&) { ++selects; };
    const gfx::Point start = lab->hollowView->center();
    const gfx::Point onCanvas{start.x + lab->itemFrame.x(), start.y + lab->itemFrame.y()};
    h.drag(onCanvas, {onCanvas.x + 150, onCanvas.y + 40}, 8);
    h.runUntilIdle();
    const gfx::Point moved = lab->hollowView->center();
    EXPECT_GT(moved.x, start.x + 100);
    const gfx::Size panel = lab->bodyView->bounds().size;
    EXPECT_NEAR(lab->titleNode->ratioCenter.x, moved.x / panel.width, 1e-9);
    EXPECT_NEAR(lab->maskTextLayer->position().x, moved.x, 1e-9);
    ASSERT_TRUE(lab->strokeTextLayer);
    EXPECT_NEAR(lab->strokeTextLayer->position().y, moved.y, 1e-9);
    EXPECT_FALSE(lab->forbidLayoutSubviews);
    lab->setupViews();
    EXPECT_NEAR(lab->hollowView->center().x, moved.x, 1e-9);
    // A tap on the title edits it; beside it, the photo is selected.
    h.tap({moved.x + lab->itemFrame.x() - 40, moved.y + lab->itemFrame.y()});
    h.runUntilIdle();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(selects, 0);
    h.tap({lab->itemFrame.x() + 10, lab->itemFrame.y() + 10});
    h.runUntilIdle();
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(lab->editingIndex(), 0);
    // No stroke: no outline.
    lab->titleNode->strokeWidth = 0;
    lab->reloadTextMask();
    EXPECT_FALSE(lab->strokeTextLayer);
}

TEST_F(BlurTextTest, PinchSnapsBackAndTheBlurFollowsThePhotoAndRadius) {
    Harness h("phone-390");
    auto lab = filled(h, {390, 500}, stripedPicture(400, 300, kRed, kBlue));
    ASSERT_TRUE(lab);
    const gfx::ImagePtr first = lab->bluredImage();
    ASSERT_TRUE(first);
    EXPECT_EQ(lab->hollowImgLayer->contents(), first);
    const auto started = lab->blurCache.blursStarted();
    // A reload of the same photo keeps the cached copy.
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    EXPECT_EQ(lab->bluredImage(), first);
    EXPECT_EQ(lab->blurCache.blursStarted(), started);

    // Pinched down below the panel: snapped back to cover it on the driven clock, crop written.
    const gfx::Point c{lab->itemFrame.x() + 60, lab->itemFrame.y() + 200};
    h.pinch(c, 0.5, 10);
    h.advance(0.35);
    h.runUntilIdle();
    const gfx::Rect settled = lab->srcImgView->frame();
    const gfx::Size panel = lab->bodyView->bounds().size;
    EXPECT_GE(settled.width(), panel.width - 1e-6);
    EXPECT_GE(settled.height(), panel.height - 1e-6);
    EXPECT_LE(settled.x(), 1e-6);
    EXPECT_LE(settled.y(), 1e-6);
    EXPECT_NEAR(settled.width() / settled.height(), 4.0 / 3, 1e-6);   // not distorted
    EXPECT_EQ(lab->hollowImgLayer->frame(), settled);
    EXPECT_NEAR(lab->nodeArray[0]->widthRatio, panel.width / settled.width(), 1e-9);
    EXPECT_FALSE(lab->forbidLayoutSubviews);

    // The editor's blur tool: drops the copy while the slider moves, blurs again on release.
    auto setup = vl::LabSetupRegistry::shared().setupFor(94);
    ASSERT_TRUE(setup && setup->hooks.panel.setItemBlurRadius && setup->hooks.panel.loadItemBlur && setup->hooks.clearItemBlur);
    EXPECT_EQ(setup->hooks.panel.itemBlurRadius(*lab), 30);
    setup->hooks.panel.setItemBlurRadius(*lab, 60);
    EXPECT_FALSE(lab->bluredImage());
    setup->hooks.panel.loadItemBlur(*lab);
    h.runUntilIdle();
    ASSERT_TRUE(lab->bluredImage());
    EXPECT_NE(lab->bluredImage(), first);
    EXPECT_EQ(lab->hollowImgLayer->contents(), lab->bluredImage());

    // A new photo before the old blur finished: the late copy never reaches the letters.
    setup->hooks.panel.setItemBlurRadius(*lab, 40);
    lab->loadItemBlur();                                  // a blur of the old photo starts
    setup->hooks.clearItemBlur(*lab);                     // the editor replaces the photo
    const gfx::ImagePtr next = stripedPicture(300, 400, kBlue, kRed);
    lab->nodeArray[0]->setupWithPhoto(next, -1);
    lab->setupViews();
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    EXPECT_EQ(lab->srcImage, next);
    ASSERT_TRUE(lab->bluredImage());
    EXPECT_EQ(lab->bluredImage()->pixelSize(), next->pixelSize());
    EXPECT_EQ(lab->hollowImgLayer->contents(), lab->bluredImage());
}

TEST_F(BlurTextTest, SetUpSizingAndTitleFit) {
    Harness h("phone-390");
    auto setup = vl::LabSetupRegistry::shared().setupFor(94);
    ASSERT_TRUE(setup && setup->size && setup->wire);
    struct Case {
        const char* label;
        double ratio, width, maxHeight, itemRatio;
        gfx::Size expected;
    };
    // Paddings 10 across and 20 down; the photo 4:3.
    const Case cases[] = {
        {"Auto", -1, 390, 800, -1, {390, 40 + 370 * 0.75}},
        {"Auto", -1, 390, 200, -1, {20 + (200 - 40) * 4.0 / 3, 200}},
        {"Auto", -1, 390, 800, 0.5, {390, 40 + 370 / 0.5}},
        {"3:4", 0.75, 390, 800, -1, {390, 520}},
        {"3:4", 0.75, 390, 400, -1, {300, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.maxHeight));
        vl::LabSetupContext context{};
        context.labType = 94;
        context.minWidth = c.width;
        context.maxContainerHeight = c.maxHeight;
        auto lab = std::dynamic_pointer_cast<BlurTextLabView>(setup->create(context));
        ASSERT_TRUE(lab);
        lab->nodeArray[0]->setupWithPhoto(stripedPicture(400, 300, kRed, kBlue), -1);
        lab->editSettings([&](vl::LabSettings& s) {
            s.paddingLeft = s.paddingRight = 10;
            s.paddingTop = s.paddingBottom = 20;
            s.canvasRatio = c.ratio;
            s.canvasRatioString = c.label;
            s.itemRatio = c.itemRatio;
        });
        const gfx::Size got = setup->size(*lab, context);
        EXPECT_NEAR(got.width, c.expected.width, 1e-6);
        EXPECT_NEAR(got.height, c.expected.height, 1e-6);
        EXPECT_EQ(lab->titleNode->fontSize, 120);   // the year fits twice the canvas
    }
    // A long title on a small canvas is made smaller, on one line within (2W - 20) x (2H - 20).
    vl::LabSetupContext context{};
    context.labType = 94;
    context.minWidth = 100;
    context.maxContainerHeight = 100;
    auto lab = std::dynamic_pointer_cast<BlurTextLabView>(setup->create(context));
    lab->titleNode->wording = "A much longer title than the year";
    lab->titleNode->setupBounds();
    setup->size(*lab, context);
    EXPECT_LT(lab->titleNode->fontSize, 120);
    EXPECT_LE(lab->titleNode->bounds.size.width, 2 * 100 - 20 + 2 * 10 + 1);
}

TEST_F(BlurTextTest, ExportsLettersOutlineSizesAndReadBack) {
    struct Case {
        const char* device;
        gfx::Size canvas;
        double width;
        gfx::Size expected;
    };
    const Case cases[] = {
        {"phone-390", {390, 300}, 1200, {1560, 1200}},
        {"phone-375", {300, 400}, 1001, {1001, 1334}},
        {"phone-390", {400, 400}, 1000, {1000, 1000}},   // 1000 / 3 points: not truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.width));
        Harness h(c.device);
        auto lab = filled(h, c.canvas, stripedPicture(400, 300, kRed, kBlue));
        ASSERT_TRUE(lab && lab->bluredImage());
        vl::LabExportJob job = lab->exportJob(c.width);
        ASSERT_EQ(job.size(), c.expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        ASSERT_EQ(result.image->pixelSize(), c.expected);
        EXPECT_EQ(result.missingPhotoCount, 0);
        const double k = std::min(c.expected.width, c.expected.height) / std::min(c.canvas.width, c.canvas.height);
        // The title's box on the export: its letters hold the blurred mix and the white outline;
        // away from it the photo is sharp.
        const gfx::Rect hv = lab->hollowView->frame();
        const gfx::Rect box{(lab->itemFrame.x() + hv.x()) * k, (lab->itemFrame.y() + hv.y()) * k, hv.width() * k, hv.height() * k};
        const Census inside = census(*result.image, box);
        EXPECT_GT(double(inside.mix) / double(inside.total), 0.08) << inside.mix << " of " << inside.total;
        EXPECT_GT(inside.white, 0);
        const gfx::Rect corner{(lab->itemFrame.x() + 2) * k, (lab->itemFrame.y() + 2) * k, 30 * k, 20 * k};
        const Census away = census(*result.image, corner);
        EXPECT_EQ(away.mix, 0);
        EXPECT_GT(double(away.sharp) / double(away.total), 0.8);
        if (c.width == 1200) {
            EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/blurtext_export.png",
                                                         gfx::encodePNG(*result.image)).ok());
        }
        // The strips of the album's JPEG agree.
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult banded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(banded);
        EXPECT_EQ(banded->image->pixelSize(), c.expected);
        // No stroke: no outline in the export either.
        lab->titleNode->strokeWidth = 0;
        lab->reloadTextMask();
        const Census plain = census(*lab->exportJob(c.width).render().image, box);
        EXPECT_EQ(plain.white, 0);
        EXPECT_GT(plain.mix, 0);
    }
    // Saved before the canvas had made its copy: the export makes it, the letters are blurred all the same.
    Harness h("phone-390");
    auto early = std::dynamic_pointer_cast<BlurTextLabView>(vl::LabRegistry::shared().makeEditable(94));
    early->allowLoadImage = false;
    early->nodeArray[0]->setupWithPhoto(stripedPicture(2400, 1800, kRed, kBlue), -1);
    early->setFrame({0, 0, 400, 300});
    early->setupViews();
    ASSERT_FALSE(early->bluredImage());
    vl::LabExportResult result = early->exportJob(900).render();
    ASSERT_TRUE(result.image);
    const gfx::Rect hv = early->hollowView->frame();
    const double k = 3;
    const Census letters = census(*result.image, {hv.x() * k, hv.y() * k, hv.width() * k, hv.height() * k});
    EXPECT_GT(double(letters.mix) / double(letters.total), 0.08);
}

TEST_F(BlurTextTest, OwnMetadataAndAMissingPhoto) {
    writePhoto("a.jpg", stripedPicture(400, 300, kRed, kBlue), "Blur Camera A");
    writePhoto("b.jpg", stripedPicture(400, 300, kBlue, kRed), "Blur Camera B");
    openLibrary();
    Harness h("phone-390");
    auto lab = filled(h, {400, 300}, assetNamed("a.jpg"));
    ASSERT_TRUE(lab);
    const auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    };
    EXPECT_EQ(saved(lab->exportJob(900).render(), "a.jpg"), "1200x900 Display P3\nBlur Camera A\n");
    // Replaced between two exports: the new photo's own metadata.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    EXPECT_EQ(saved(lab->exportJob(900).render(), "b.jpg"), "1200x900 Display P3\nBlur Camera B\n");
    // A picture that is no library photo: none.
    lab->nodeArray[0]->setupWithPhoto(stripedPicture(400, 300, kRed, kBlue), -1);
    EXPECT_EQ(saved(lab->exportJob(900).render(), "picture.jpg"), "1200x900 Display P3\n");
    // Deleted behind the library's back: counted, drawn without it, the size kept.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    vl::LabExportResult result = lab->exportJob(900).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(1200, 900));
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

// The export streams only the panel's part of a library photo at its drawn pixels: the same
// picture as the photo given whole, within the averaging's rounding, at exactly the reported size.
TEST_F(BlurTextTest, ALibraryPhotoExportsAsItsWholePictureDoes) {
    auto b = gfx::Bitmap::create(2400, 1800, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 1800; ++y)
        for (int x = 0; x < 2400; ++x)
            b->setPixel(x, y, {std::uint8_t(255 * x / 2400), std::uint8_t(((x / 90 + y / 90) % 2) ? 70 : 200),
                               std::uint8_t(40 + 160 * (0.5 + 0.5 * std::sin((x + 2 * y) / 24.0))), 255});
    writePhoto("scene.jpg", gfx::Image::make(b), "Blur Camera");
    auto bytes = base::files::readFile((root / "scene.jpg").string(), gfx::kMaxPictureFileBytes);
    ASSERT_TRUE(bytes);
    gfx::DecodeResult decoded = gfx::decodeImage(*bytes);
    ASSERT_TRUE(decoded);
    openLibrary();
    Harness h("phone-390");
    auto lab = filled(h, {390, 300}, assetNamed("scene.jpg"));
    ASSERT_TRUE(lab && lab->bluredImage());
    const vl::LabExportJob streamedJob = lab->exportJob(1560);
    const vl::LabExportJPEG streamed = streamedJob.renderJPEG(0.95);
    ASSERT_FALSE(streamed.bytes.empty()) << streamed.error;
    EXPECT_EQ(streamed.missingPhotoCount, 0);
    // The same photo as a decoded picture, with the same letters' copy: drawn whole.
    lab->nodeArray[0]->setupWithPhoto(decoded->image, -1);
    lab->nodeArray[0]->targetRatio = -1;
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    const vl::LabExportJob wholeJob = lab->exportJob(1560);
    ASSERT_EQ(wholeJob.size(), streamedJob.size());
    const vl::LabExportJPEG whole = wholeJob.renderJPEG(0.95);
    ASSERT_FALSE(whole.bytes.empty()) << whole.error;
    gfx::DecodeResult x = gfx::decodeImage(streamed.bytes), y = gfx::decodeImage(whole.bytes);
    ASSERT_TRUE(x && y);
    ASSERT_EQ(x->image->pixelSize(), streamedJob.size());
    ASSERT_EQ(y->image->pixelSize(), streamedJob.size());
    const gfx::Size s = x->image->pixelSize();
    double sum = 0;
    int worst = 0;
    for (int j = 0; j < int(s.height); ++j)
        for (int i = 0; i < int(s.width); ++i) {
            const gfx::RGBA8 p = x->image->pixelAt(i, j), q = y->image->pixelAt(i, j);
            for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                sum += double(d) * d;
                worst = std::max(worst, std::abs(d));
            }
        }
    const double mse = sum / (3 * s.width * s.height);
    const double db = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    std::printf("blur text streamed against whole: %.0f x %.0f, PSNR %.1f dB, max difference %d\n", s.width, s.height, db, worst);
    EXPECT_GE(db, 36);

    // Saved before the canvas had made its letters' copy: the export makes it from the photo
    // fetched as the canvas fetches it (never from a full-size decode), and the letters come out
    // as the canvas's copy gives them, within the small difference of the reduction.
    auto early = std::dynamic_pointer_cast<BlurTextLabView>(vl::LabRegistry::shared().makeEditable(94));
    ASSERT_TRUE(early);
    early->allowLoadImage = false;
    h.window()->addSubview(early);
    early->nodeArray[0]->setupWithPhoto(assetNamed("scene.jpg"), -1);
    early->setFrame({0, 0, 390, 300});
    early->setupViews();
    ASSERT_FALSE(early->bluredImage());
    const vl::LabExportJob earlyJob = early->exportJob(1560);
    ASSERT_EQ(earlyJob.size(), streamedJob.size());
    const vl::LabExportJPEG made = earlyJob.renderJPEG(0.95);
    ASSERT_FALSE(made.bytes.empty()) << made.error;
    EXPECT_EQ(made.missingPhotoCount, 0);
    gfx::DecodeResult z = gfx::decodeImage(made.bytes);
    ASSERT_TRUE(z);
    ASSERT_EQ(z->image->pixelSize(), s);
    sum = 0;
    for (int j = 0; j < int(s.height); ++j)
        for (int i = 0; i < int(s.width); ++i) {
            const gfx::RGBA8 p = x->image->pixelAt(i, j), q = z->image->pixelAt(i, j);
            for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) sum += double(d) * d;
        }
    const double mse2 = sum / (3 * s.width * s.height);
    const double db2 = mse2 > 0 ? 10 * std::log10(255.0 * 255.0 / mse2) : 99;
    std::printf("blur text copy made in the export against the canvas's: PSNR %.1f dB\n", db2);
    EXPECT_GE(db2, 36);
    EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/blurtext_streamed.jpg", streamed.bytes).ok());
}

}  // namespace

namespace {

// How far two pictures of one size are apart: PSNR over the colour channels, and the share of
// pixels with a channel more than 48 levels off (a part of the photo drawn in the wrong place).
struct Apart {
    double db = 0, farShare = 1;
};
Apart apart(const gfx::Image& a, const gfx::Image& b) {
    const gfx::Size s = a.pixelSize();
    double sum = 0;
    long far = 0;
    for (int j = 0; j < int(s.height); ++j)
        for (int i = 0; i < int(s.width); ++i) {
            const gfx::RGBA8 p = a.pixelAt(i, j), q = b.pixelAt(i, j);
            int worst = 0;
            for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) {
                sum += double(d) * d;
                worst = std::max(worst, std::abs(d));
            }
            far += worst > 48;
        }
    const double mse = sum / (3 * s.width * s.height);
    return {mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99, double(far) / (s.width * s.height)};
}

// A turned panel with a shadow: the strips take the rows of the photo that the turned panel
// shows there, and the shadow is cast as by the whole picture.
TEST_F(BlurTextTest, ATurnedShadowedPanelStreamsAsItsWholePictureDoes) {
    auto b = gfx::Bitmap::create(1600, 1200, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            b->setPixel(x, y, {std::uint8_t(255 * x / 1600), std::uint8_t(((x / 60 + y / 60) % 2) ? 60 : 190),
                               std::uint8_t(255 * y / 1200), 255});
    writePhoto("turned.jpg", gfx::Image::make(b), "Blur Camera");
    auto bytes = base::files::readFile((root / "turned.jpg").string(), gfx::kMaxPictureFileBytes);
    ASSERT_TRUE(bytes);
    gfx::DecodeResult decoded = gfx::decodeImage(*bytes);
    ASSERT_TRUE(decoded);
    openLibrary();
    struct Case {
        double angle;
        std::int64_t shadowRadius;
        gfx::Size shadowOffset;
    };
    const Case cases[] = {{0, 0, {}}, {12, 8, {3, 5}}, {-30, 0, {6, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle) + ", shadow " + std::to_string(c.shadowRadius));
        Harness h("phone-390");
        auto lab = filled(h, {390, 300}, assetNamed("turned.jpg"));
        ASSERT_TRUE(lab && lab->bluredImage());
        lab->editSettings([&c](vl::LabSettings& s) {
            s.shadowRadius = c.shadowRadius;
            s.shadowOffset = c.shadowOffset;
            s.shadowOpacity = 0.7;
            s.shadowColor = gfx::Color::displayP3(0.1, 0.1, 0.3, 1);
        });
        lab->nodeArray[0]->transformAngle = c.angle;
        const vl::LabExportJob streamedJob = lab->exportJob(1200);
        const vl::LabExportJPEG streamed = streamedJob.renderJPEG(0.95);
        ASSERT_FALSE(streamed.bytes.empty()) << streamed.error;
        EXPECT_EQ(streamed.missingPhotoCount, 0);
        lab->nodeArray[0]->setupWithPhoto(decoded->image, -1);
        lab->nodeArray[0]->targetRatio = -1;
        lab->reloadDataAtIndex(-1);
        h.runUntilIdle();
        lab->nodeArray[0]->transformAngle = c.angle;
        const vl::LabExportJob wholeJob = lab->exportJob(1200);
        ASSERT_EQ(wholeJob.size(), streamedJob.size());
        const vl::LabExportJPEG whole = wholeJob.renderJPEG(0.95);
        ASSERT_FALSE(whole.bytes.empty()) << whole.error;
        gfx::DecodeResult x = gfx::decodeImage(streamed.bytes), y = gfx::decodeImage(whole.bytes);
        ASSERT_TRUE(x && y);
        ASSERT_EQ(x->image->pixelSize(), streamedJob.size());
        ASSERT_EQ(y->image->pixelSize(), streamedJob.size());
        const Apart d = apart(*x->image, *y->image);
        std::printf("turned panel streamed against whole: PSNR %.1f dB, %.4f %% far off\n", d.db, 100 * d.farShare);
        EXPECT_GE(d.db, 36);
        EXPECT_LE(d.farShare, 0.0005);
    }
}

// Saved before the canvas had made its letters' copy: the copy is made beside the strips, and the
// pieces of the picture above and below the title go ahead without it. Every piece that shows a
// letter must have it, wherever the title sits on a turned panel: the picture comes out as that of
// a canvas whose copy was ready, made from the same photo fetched the same way.
TEST_F(BlurTextTest, ACopyMadeBesideTheStripsFillsEveryLetter) {
    auto b = gfx::Bitmap::create(2400, 1800, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < 1800; ++y)
        for (int x = 0; x < 2400; ++x)
            b->setPixel(x, y, {std::uint8_t(255 * x / 2400), std::uint8_t(((x / 90 + y / 90) % 2) ? 70 : 200),
                               std::uint8_t(40 + 160 * (0.5 + 0.5 * std::sin((x + 2 * y) / 24.0))), 255});
    writePhoto("late.jpg", gfx::Image::make(b), "Blur Camera");
    openLibrary();
    struct Case {
        double angle;
        gfx::Point title;   // the title's centre, as a share of the panel
    };
    const Case cases[] = {{0, {0.5, 0.5}}, {20, {0.3, 0.8}}, {-35, {0.7, 0.15}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle) + ", title at " + std::to_string(c.title.x) + ", " +
                     std::to_string(c.title.y));
        Harness h("phone-390");
        auto ready = filled(h, {390, 300}, assetNamed("late.jpg"));
        ASSERT_TRUE(ready && ready->bluredImage());
        auto late = std::dynamic_pointer_cast<BlurTextLabView>(vl::LabRegistry::shared().makeEditable(94));
        ASSERT_TRUE(late);
        late->allowLoadImage = false;
        h.window()->addSubview(late);
        late->nodeArray[0]->setupWithPhoto(assetNamed("late.jpg"), -1);
        late->setFrame({0, 0, 390, 300});
        for (const auto& lab : {std::static_pointer_cast<BlurTextLabView>(ready), late}) {
            lab->nodeArray[0]->transformAngle = c.angle;
            lab->titleNode->ratioCenter = c.title;
            lab->setupViews();
        }
        ASSERT_FALSE(late->bluredImage());
        const vl::LabExportJob readyJob = ready->exportJob(1560), lateJob = late->exportJob(1560);
        ASSERT_EQ(lateJob.size(), readyJob.size());
        const vl::LabExportJPEG x = readyJob.renderJPEG(0.95), y = lateJob.renderJPEG(0.95);
        ASSERT_FALSE(x.bytes.empty()) << x.error;
        ASSERT_FALSE(y.bytes.empty()) << y.error;
        EXPECT_EQ(y.missingPhotoCount, 0);
        gfx::DecodeResult p = gfx::decodeImage(x.bytes), q = gfx::decodeImage(y.bytes);
        ASSERT_TRUE(p && q);
        ASSERT_EQ(q->image->pixelSize(), readyJob.size());
        const gfx::Size s = p->image->pixelSize();
        long off = 0;
        for (int j = 0; j < int(s.height); ++j)
            for (int i = 0; i < int(s.width); ++i) {
                const gfx::RGBA8 u = p->image->pixelAt(i, j), v = q->image->pixelAt(i, j);
                off += u.r != v.r || u.g != v.g || u.b != v.b;
            }
        EXPECT_EQ(off, 0);
    }
}

}  // namespace

namespace {

// Three columns of colour, each the same all the way down: the sharp photo comes out the same
// whichever rows a piece of the picture reads it in, and the letters' blurred copy differs from it
// at the columns' meetings.
gfx::ImagePtr columnsPicture(int w, int h) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    const gfx::RGBA8 colours[] = {{200, 60, 40, 255}, {40, 150, 90, 255}, {50, 70, 200, 255}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, colours[3 * x / w]);
    return gfx::Image::make(bitmap);
}

// The pieces of the album's JPEG whose rows the letters put no ink in are drawn without the
// letters: every letter's fill, outline and smoothing still comes out as in the whole picture,
// wherever the title sits and whatever its glyphs reach above and below (a title with letters
// beyond plain ASCII, or with a shadow, is drawn in every piece its box meets).
TEST_F(BlurTextTest, PiecesAwayFromTheLettersLeaveNoInkOut) {
    writePhoto("columns.jpg", columnsPicture(2400, 1800), "Blur Camera");
    openLibrary();
    struct Case {
        const char* title;
        double centreY;   // a share of the panel
        std::int64_t shadowRadius = 0;
    };
    std::vector<Case> cases = {{"Agy", 0.3}, {"\xC3\x89t\xC3\xA9", 0.75}, {"Top", 0.45, 24}};
    // The year moved down 16 rows of the export at a time: the edges of its ink meet the pieces'
    // first and last rows at every offset.
    for (int i = 0; i < 8; ++i) cases.push_back({"2026", 0.45 + i * 16.0 / 1120});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " at " + std::to_string(c.centreY));
        Harness h("phone-390");
        auto lab = filled(h, {390, 300}, assetNamed("columns.jpg"));
        ASSERT_TRUE(lab && lab->bluredImage());
        lab->titleNode->wording = c.title;
        lab->titleNode->ratioCenter = {0.5, c.centreY};
        lab->titleNode->shadowRadius = c.shadowRadius;
        lab->setupViews();
        const vl::LabExportJob job = lab->exportJob(1560);
        const vl::LabExportJPEG jpeg = job.renderJPEG(1.0);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const vl::LabExportResult whole = lab->exportJob(1560).render();
        ASSERT_TRUE(whole.image);
        const gfx::DecodeResult pieces = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(pieces);
        const gfx::Size s = whole.image->pixelSize();
        ASSERT_EQ(pieces->image->pixelSize(), s);
        // Only the encoding's own error: a letter's edge left out would be a hundred levels off.
        const double k = s.width / 390;
        const gfx::Rect panel{lab->itemFrame.x() * k, lab->itemFrame.y() * k, lab->itemFrame.width() * k,
                              lab->itemFrame.height() * k};
        long off = 0, outline = 0;
        for (int y = 0; y < int(s.height); ++y)
            for (int x = 0; x < int(s.width); ++x) {
                const gfx::RGBA8 p = pieces->image->pixelAt(x, y), q = whole.image->pixelAt(x, y);
                off += std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24;
                outline += panel.contains({x + 0.5, y + 0.5}) && q.r > 240 && q.g > 240 && q.b > 240;
            }
        EXPECT_GT(outline, 1000);   // the outline is there to be compared
        EXPECT_EQ(off, 0);
    }
}

}  // namespace
