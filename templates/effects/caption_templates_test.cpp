// The caption templates: the wave (102), the three strips (105) and the five turned photos (34). Thumbnails and their demo
// photo, the wave and strip geometry with the caption fits, the editor's sizing, typing on the
// canvas (tap, typing, Return, end; other fields untouched), the colour buttons, and the export:
// exactly the reported size on both phone scales, the cut and the caption block measured in
// pixels, missing photos counted, and saved files read back with exiftool and identify.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <cstdio>
#include <string>

#include "canvas/caption_block_picture.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/text_field.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window.h"
#include "toolkit/device_manager.h"
#include "templates/effects/effects.h"
#include "templates/effects/five_collection_view.h"
#include "templates/effects/one_wave_lab_view.h"
#include "templates/effects/three_broken_lab_view.h"
#include "toolkit/date_function.h"
#include "toolkit/public_function.h"
#include "platform/base/dates.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;
using photos::testing::near;
using vl::FiveCollectionView;
using vl::OneWaveLabView;
using vl::PhotoCaptionView;
using vl::ThreeBrokenLabView;

std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Left half one colour, right half another.
gfx::ImagePtr twoColourPicture(int w, int h, gfx::RGBA8 left, gfx::RGBA8 right) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(left);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) b->setPixel(x, y, right);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kRed{220, 40, 30, 255};
const gfx::RGBA8 kBlue{30, 90, 230, 255};

class CaptionTemplates : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    void writePhoto(const std::string& name, const gfx::ImagePtr& image, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = "2024:05:06 08:00:00";
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *image, gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }

    // An editable canvas of `type` showing `photo`, laid out at `size`.
    template <class T>
    static std::shared_ptr<T> filled(Harness& h, vl::LabType type, gfx::Size size, const vl::PhotoItem& photo) {
        auto lab = std::dynamic_pointer_cast<T>(vl::LabRegistry::shared().makeEditable(type));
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
};

TEST_F(CaptionTemplates, ThumbnailsShowTheDemoPhotoAndTakeNoTouches) {
    Harness h("phone-390");
    for (vl::LabType type : {102L, 105L}) {
        SCOPED_TRACE(type);
        auto lab = std::dynamic_pointer_cast<PhotoCaptionView>(vl::LabRegistry::shared().makeLab(type, true));
        ASSERT_TRUE(lab);
        ASSERT_EQ(lab->nodeArray.size(), 1u);
        EXPECT_TRUE(lab->nodeArray[0]->image() || lab->nodeArray[0]->demoImg());
        EXPECT_DOUBLE_EQ(lab->nodeArray[0]->targetRatio, 1);
        ASSERT_TRUE(vl::LabThumbLayout::shared().row(type));
        h.window()->addSubview(lab);
        lab->setFrame({0, 0, 170, 220});
        lab->setupViews();
        h.runUntilIdle();
        EXPECT_FALSE(lab->itemView->allowTap());
        EXPECT_FALSE(lab->isUserInteractionEnabled());
        for (const auto& caption : lab->captions()) EXPECT_TRUE(caption->dashLayer->isHidden());
        EXPECT_EQ(lab->titleNode()->fontSize, 12);
        // The editable canvas starts with an empty slot and visible frames.
        auto live = std::dynamic_pointer_cast<PhotoCaptionView>(vl::LabRegistry::shared().makeEditable(type));
        ASSERT_TRUE(live);
        EXPECT_EQ(live->titleNode()->fontSize, 32);
        EXPECT_FALSE(live->captions()[0]->dashLayer->isHidden());
        EXPECT_EQ(live->titleNode()->wording.value_or(""), "Vistaloom Pro");
    }
    auto wave = std::dynamic_pointer_cast<OneWaveLabView>(vl::LabRegistry::shared().makeEditable(102));
    ASSERT_TRUE(wave && wave->subtitleNode());
    EXPECT_EQ(wave->subtitleNode()->wording.value_or(""), vl::PublicFunction::localTimeStringWithUTCTime(base::currentDate()));
}

TEST_F(CaptionTemplates, SetUpsSizeTheCanvas) {
    struct Case { vl::LabType type; double width, limit; int photoW, photoH; gfx::Size size; };
    const Case cases[] = {
        {102, 375, 700, 400, 300, {375, 421.875}},   // 4:3 at 375: 1.5 x 375 / (4/3)
        {102, 375, 400, 400, 300, {375.0 * 400 / 421.875, 400}},   // capped: q / 1.5 x Hmax
        {102, 390, 900, 300, 400, {390, 780}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.photoW) + "x" + std::to_string(c.photoH));
        vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(c.type);
        ASSERT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = c.type;
        context.minWidth = c.width;
        context.maxContainerHeight = c.limit;
        context.viewWidth = c.width;
        auto lab = setup->create(context);
        ASSERT_TRUE(lab);
        lab->nodeArray[0]->setupWithPhoto(solidPicture(c.photoW, c.photoH, kRed), -1);
        const gfx::Size size = setup->size(*lab, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-6);
        EXPECT_NEAR(size.height, c.size.height, 1e-6);
    }
    // The strips: the photo inside 40-point paddings over 1.5 x the caption block.
    Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(105);
    ASSERT_TRUE(setup && setup->hooks.panel.showCanvasColors && setup->hooks.colors && setup->wire);
    vl::LabSetupContext context;
    context.labType = 105;
    context.minWidth = 375;
    context.maxContainerHeight = 2000;
    context.viewWidth = 375;
    auto broken = std::dynamic_pointer_cast<ThreeBrokenLabView>(setup->create(context));
    ASSERT_TRUE(broken);
    broken->nodeArray[0]->setupWithPhoto(solidPicture(400, 300, kRed), -1);
    broken->setFrame({0, 0, 375, 500});
    broken->setupViews();
    const double f = broken->bottomView->bounds().height();
    ASSERT_GT(f, 0);
    gfx::Size size = setup->size(*broken, context);
    EXPECT_NEAR(size.width, 375, 1e-9);
    EXPECT_NEAR(size.height, 295 * 0.75 + 80 + 1.5 * f, 1e-9);
    context.maxContainerHeight = 300;
    size = setup->size(*broken, context);
    EXPECT_NEAR(size.height, 300, 1e-9);
    EXPECT_NEAR(size.width, 4.0 / 3 * (300 - 80 - 1.5 * f) + 80, 1e-9);
}

TEST_F(CaptionTemplates, WaveCutAndCaptionFits) {
    Harness h("phone-375");
    auto wave = filled<OneWaveLabView>(h, 102, {375, 421.875}, solidPicture(400, 300, kRed));
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->itemView->frame(), gfx::Rect(0, 0, 375, 281.25));
    const gfx::Path path = OneWaveLabView::wavePath(375, 281.25);
    EXPECT_TRUE(path.contains({187, 10}));
    EXPECT_TRUE(path.contains({5, 0.79 * 281.25}));
    EXPECT_FALSE(path.contains({5, 0.9 * 281.25}));    // below the start of the wave
    EXPECT_FALSE(path.contains({370, 0.9 * 281.25}));
    EXPECT_FALSE(path.contains({187, 290}));
    // The block sits in the middle of the band under 0.9 of the photo.
    EXPECT_NEAR(wave->bottomView->center().y, (421.875 + 0.9 * 281.25) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(wave->titleScale, 1);

    // A long title: scaled to the canvas width less 10; the subtitle keeps its size.
    wave->titleNode()->wording = "A very long title that will never fit in this canvas";
    wave->setupViews();
    EXPECT_NEAR(wave->captions()[0]->itemView->bounds().width(), 365, 1e-9);
    EXPECT_LT(wave->titleScale, 1);
    EXPECT_DOUBLE_EQ(wave->subtitleScale, 1);
    // Tall captions: both shrink until they and the spacing take 0.4 of the canvas height.
    wave->titleNode()->wording = "One\nTwo\nThree\nFour";
    wave->subtitleNode()->wording = "Five\nSix\nSeven";
    wave->setupViews();
    const double total = wave->captions()[0]->itemView->bounds().height() + wave->captions()[1]->itemView->bounds().height();
    EXPECT_NEAR(total + 10, double(0.4f) * 421.875, 1e-6);
    EXPECT_NEAR(wave->titleScale, wave->subtitleScale, 1e-12);
}

TEST_F(CaptionTemplates, StripsFollowPaddingsAndSpacing) {
    Harness h("phone-375");
    auto broken = filled<ThreeBrokenLabView>(h, 105, {375, 400}, solidPicture(400, 300, kRed));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->itemView->frame(), gfx::Rect(40, 40, 295, 295 * 0.75));
    // (295 - 16) / 3 = 93 points a strip.
    const gfx::Path strips = ThreeBrokenLabView::stripPath(295, 221.25, 8);
    for (double x : {1.0, 92.5, 101.5, 193.5, 202.5, 294.5}) EXPECT_TRUE(strips.contains({x, 100})) << x;
    for (double x : {93.5, 100.5, 194.5, 201.5}) EXPECT_FALSE(strips.contains({x, 100})) << x;
    // The title rests on the bottom padding.
    EXPECT_NEAR(broken->bottomView->frame().maxY(), 400 - 40, 1e-9);

    broken->editSettings([](vl::LabSettings& s) {
        s.paddingTop = 60;
        s.paddingRight = 10;
    });
    broken->setupViews();
    EXPECT_DOUBLE_EQ(broken->itemView->frame().y(), 60);
    EXPECT_DOUBLE_EQ(broken->itemView->frame().maxX(), 365);
    // A tall title shrinks to 0.4 of the canvas height.
    broken->titleNode()->wording = "One\nTwo\nThree\nFour\nFive\nSix";
    broken->setupViews();
    EXPECT_NEAR(broken->captions()[0]->itemView->bounds().height(), double(0.4f) * 400, 1e-6);
}

TEST_F(CaptionTemplates, CaptionsAreTypedInPlace) {
    Harness h("phone-390");
    for (vl::LabType type : {102L, 105L}) {
        SCOPED_TRACE(type);
        auto lab = filled<PhotoCaptionView>(h, type, {390, 500}, solidPicture(400, 300, kRed));
        ASSERT_TRUE(lab);
        int titleEdits = 0, subtitleEdits = 0;
        lab->editTitleBlock = [&] { ++titleEdits; };
        lab->editSubtitleBlock = [&] { ++subtitleEdits; };
        vl::InPlaceCaption& title = *lab->captions()[0];
        EXPECT_DOUBLE_EQ(title.dashLayer->lineWidth(), 2);
        title.tapBlock();
        EXPECT_EQ(titleEdits, 1);
        EXPECT_TRUE(lab->editingExtraText);
        EXPECT_TRUE(lab->editingTitle);
        EXPECT_TRUE(title.textField->isFirstResponder());
        EXPECT_EQ(title.dashLayer->strokeColor(), vl::InPlaceCaption::editingColor());
        const double before = title.itemView->bounds().width();
        title.textField->insertText(" Max");
        EXPECT_EQ(lab->titleNode()->wording.value_or(""), "Vistaloom Pro Max");
        EXPECT_GT(title.itemView->bounds().width(), before);   // laid out again at once
        title.textField->insertText("\n");
        EXPECT_FALSE(title.editing());
        EXPECT_FALSE(title.label->isHidden());
        if (type == 102) {
            vl::InPlaceCaption& subtitle = *lab->captions()[1];
            subtitle.tapBlock();
            EXPECT_EQ(subtitleEdits, 1);
            EXPECT_FALSE(lab->editingTitle);
            EXPECT_EQ(title.dashLayer->strokeColor(), vl::InPlaceCaption::dashColor());
        }
        lab->endEditingView();
        EXPECT_FALSE(lab->editingExtraText);
        for (const auto& caption : lab->captions()) {
            EXPECT_FALSE(caption->editing());
            EXPECT_DOUBLE_EQ(caption->dashLayer->lineWidth(), 1);
            EXPECT_EQ(caption->dashLayer->strokeColor(), vl::InPlaceCaption::dashColor());
        }
        // Typing into another field of the screen leaves the captions and its undo history alone.
        auto other = ui::make<ui::TextField>(gfx::Rect{10, 600, 200, 40});
        h.window()->addSubview(other);
        ASSERT_TRUE(other->becomeFirstResponder());
        other->insertText("abc");
        EXPECT_TRUE(other->undoManager()->canUndo());
        EXPECT_EQ(lab->titleNode()->wording.value_or(""), "Vistaloom Pro Max");
        other->removeFromSuperview();
        lab->removeFromSuperview();
    }
}

TEST_F(CaptionTemplates, ColourButtonsSetTheCanvasColour) {
    Harness h("phone-390");
    auto broken = filled<ThreeBrokenLabView>(h, 105, {390, 500}, twoColourPicture(400, 300, kRed, kBlue));
    ASSERT_TRUE(broken);
    h.runUntilIdle();
    ASSERT_GE(broken->colorButtonArray.size(), 2u);
    const std::size_t n = broken->colorButtonArray.size();
    const double iw = broken->itemView->bounds().width(), ih = broken->itemView->bounds().height();
    const auto& first = broken->colorButtonArray[0];
    EXPECT_NEAR(first->frame().width(), iw / double(n), 1e-9);
    EXPECT_NEAR(first->frame().maxY(), ih, 1e-9);
    EXPECT_EQ(first->superview(), broken->itemView.get());
    for (const auto& b : broken->colorButtonArray) EXPECT_TRUE(b->isHidden());

    // The canvas-colour panel shows them; a button makes its colour the canvas colour and drops
    // the background picture and blur, with no slot selected.
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(105);
    int picked = 0;
    setup->hooks.panel.showCanvasColors(*broken, true, [&] { ++picked; });
    for (const auto& b : broken->colorButtonArray) EXPECT_FALSE(b->isHidden());
    broken->bgImage = solidPicture(10, 10, kBlue);
    broken->editSettings([](vl::LabSettings& s) { s.allowBlurBg = true; });
    ASSERT_EQ(broken->editingIndex(), -1);
    broken->colorAction(1);
    const gfx::Color chosen = broken->nodeArray[0]->tubeArray[1];
    EXPECT_EQ(broken->settings().canvasColorArray, std::vector<gfx::Color>{chosen});
    EXPECT_EQ(broken->nodeArray[0]->tubeColor, chosen);
    EXPECT_FALSE(broken->bgImage);
    EXPECT_FALSE(broken->settings().allowBlurBg);
    EXPECT_EQ(picked, 1);
    // An index out of range does nothing.
    broken->colorAction(99);
    EXPECT_EQ(picked, 1);
    setup->hooks.panel.showCanvasColors(*broken, false, nullptr);
    for (const auto& b : broken->colorButtonArray) EXPECT_TRUE(b->isHidden());

    // A picture of one colour gives no row.
    broken->nodeArray[0]->setupWithPhoto(solidPicture(300, 300, kRed), -1);
    broken->reloadDataAtIndex(-1);
    h.runUntilIdle();
    h.runUntilIdle();
    EXPECT_LE(broken->nodeArray[0]->tubeArray.size(), 1u);
    EXPECT_TRUE(broken->colorButtonArray.empty());
}

TEST_F(CaptionTemplates, ExportsHaveTheReportedSizeTheCutAndTheCaptions) {
    struct Case { vl::LabType type; const char* device; gfx::Size canvas; double width; gfx::Size expected; };
    const Case cases[] = {
        {102, "phone-390", {390, 520}, 1080, {1080, 1440}},
        {102, "phone-375", {375, 421.875}, 1125.5, {1125, 1265}},
        {105, "phone-390", {390, 480}, 1080, {1080, 1329}},
        {105, "phone-375", {375, 500}, 1201, {1201, 1601}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.device);
        Harness h(c.device);
        auto lab = filled<PhotoCaptionView>(h, c.type, c.canvas, solidPicture(800, 600, kRed));
        ASSERT_TRUE(lab);
        vl::LabExportJob job = lab->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.expected);   // drawn at the size: the job has nothing to redraw
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), c.expected);

        const double m = c.width / std::min(c.canvas.width, c.canvas.height);
        const gfx::Rect photo = lab->itemView->frame();
        const gfx::Rect block = lab->bottomView->frame();
        const auto at = [&](double x, double y) { return picture->pixelAt(int(x * m), int(y * m)); };
        if (c.type == 102) {
            // Photo above the wave, the white canvas below it.
            EXPECT_TRUE(near(at(photo.midX(), photo.height() * 0.3), kRed, 6));
            EXPECT_TRUE(near(at(photo.width() * 0.02, photo.height() * 0.95), {255, 255, 255, 255}, 6));
            EXPECT_TRUE(near(at(photo.width() * 0.98, photo.height() * 0.97), {255, 255, 255, 255}, 6));
        } else {
            // Red in the strips, the black canvas in the gaps.
            const double sw = (photo.width() - 16) / 3;
            const double y = photo.midY();
            EXPECT_TRUE(near(at(photo.x() + sw / 2, y), kRed, 6));
            EXPECT_TRUE(near(at(photo.x() + sw + 4, y), {0, 0, 0, 255}, 6));
            EXPECT_TRUE(near(at(photo.x() + 2 * sw + 12, y), {0, 0, 0, 255}, 6));
            EXPECT_TRUE(near(at(photo.maxX() - sw / 2, y), kRed, 6));
        }
        // The caption block: text-coloured pixels inside it (black on white, white on black).
        const bool darkText = c.type == 102;
        long ink = 0;
        for (double y = block.y(); y < block.maxY(); y += 1 / m * 2)
            for (double x = block.x(); x < block.maxX(); x += 1 / m * 2) {
                const gfx::RGBA8 p = at(x, y);
                if (darkText ? p.r < 60 && p.g < 60 : p.r > 200 && p.g > 200) ++ink;
            }
        EXPECT_GT(ink, 50);
        // Saved as the editor saves it, encoded in bands: the whole picture's pixels, caption and
        // wave or strips included.
        const vl::LabExportResult whole = lab->exportJob(c.width).render();
        const vl::LabExportJPEG banded = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_TRUE(whole.image);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromBands && fromWhole);
        ASSERT_EQ(fromBands->image->pixelSize(), c.expected);
        long differ = 0;
        for (int y = 0; y < int(c.expected.height); y += 2)
            for (int x = 0; x < int(c.expected.width); x += 2)
                if (!near(fromBands->image->pixelAt(x, y), fromWhole->image->pixelAt(x, y), 1)) ++differ;
        EXPECT_EQ(differ, 0);
        if (std::string(c.device) == "phone-390") {
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/caption_" + std::to_string(c.type) + "_export.png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        }
        EXPECT_FALSE(lab->exportState()->bgGradientImg);
    }
}

// The export keeps only the pieces of the caption block's picture around each caption's ink:
// drawn where the whole picture would be, they give its pixels exactly, with the block drawn pixel
// for pixel or stretched a little (a width that is not a whole number of pixels), captions
// fitted to their boxes or given a scale, and the whole picture kept when a caption reaches
// beyond where its piece is looked for.
TEST_F(CaptionTemplates, CaptionPiecesDrawTheWholeBlocksPixels) {
    struct Case {
        const char* device;
        double m;                          // export pixels per canvas point
        const char* title;
        const char* subtitle;
        std::optional<double> bodyScale;   // given to the title, else fitted to its box
        bool pieces;                       // drawn in pieces, not whole
    };
    const Case cases[] = {
        {"phone-390", 4032.0 / 390, "Vistaloom Pro", "December 20 2026", std::nullopt, true},
        {"phone-375", 1201.0 / 375, "Vistaloom Pro", "December 20 2026", std::nullopt, true},
        {"phone-390", 1080.0 / 381.3, "A wide title, fitted to its box: jagged glyphs", "", std::nullopt, true},
        {"phone-390", 4124.0 / 390, "Vistaloom Pro", "", 0.93, true},
        {"phone-375", 2.5, "", "", std::nullopt, true},                   // no ink: no pieces, nothing drawn
        {"phone-390", 4032.0 / 390, "Vis", "", 3.0, false},               // reaches far beyond its box
    };
    const gfx::Color background = gfx::Color::displayP3(0.2, 0.5, 0.3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.m) + " " + c.title);
        Harness h(c.device);
        const double e = vl::LabBaseView::screenScale();
        const double W = 390;
        // A title over a subtitle, centred, 10 points apart, as the templates lay them out.
        std::vector<vl::CaptionPictureItem> items;
        double y = 0;
        for (const char* wording : {c.title, c.subtitle}) {
            auto node = vl::TextNode::make();
            node->alignment = 1;
            node->fontType = items.empty() ? vl::FontStyleTypeBold : vl::FontStyleTypeRegular;
            node->fontSize = items.empty() ? 32 : 16;
            node->paddingLeft = node->paddingTop = 0;
            node->wording = std::string(wording);
            node->textColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
            node->setupBounds();
            const gfx::Size size = node->bounds.size;
            const double fit = size.width > W - 10 ? (W - 10) / size.width : 1;
            const gfx::Rect box{(W - fit * size.width) / 2, y, fit * size.width, fit * size.height};
            vl::CaptionPictureItem item{node, box, {box.width() / 2, box.height() / 2}, std::nullopt};
            if (items.empty()) item.bodyScale = c.bodyScale;
            items.push_back(item);
            y += box.height() + 10;
        }
        const gfx::Size block{W, y - 10};
        const double scale = c.m / e;
        std::vector<vl::CaptionPiece> pieces;
        gfx::Size blockPixels;
        ASSERT_EQ(PhotoCaptionView::captionPieces(block, items, scale, &pieces, &blockPixels), c.pieces);
        if (!c.pieces) continue;
        const gfx::ImagePtr whole = vl::captionBlockPicture(block, items, scale);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->pixelSize(), blockPixels);
        double kept = 0;
        for (const vl::CaptionPiece& piece : pieces) kept += piece.rect.width() * piece.rect.height();
        EXPECT_LT(kept, 0.75 * blockPixels.width * blockPixels.height);

        // Both drawn over a canvas at a place off the pixel grid, at the export's scale.
        const gfx::Rect area{0.3, 0.7, block.width * c.m / e, block.height * c.m / e};
        const auto draw = [&](const std::vector<std::shared_ptr<ui::Layer>>& layers) {
            auto root = ui::Layer::make();
            root->setBounds({0, 0, std::ceil(area.maxX()) + 1, std::ceil(area.maxY()) + 1});
            root->setBackgroundColor(background);
            for (const auto& layer : layers) root->addSublayer(layer);
            return vl::PublicFunction::screenshotWithLayer(root, e);
        };
        auto wholeLayer = ui::Layer::make();
        wholeLayer->setContentsScale(e);
        wholeLayer->setFrame(area);
        wholeLayer->setContents(whole);
        const gfx::ImagePtr expected = draw({wholeLayer});
        const gfx::ImagePtr got = draw(PhotoCaptionView::captionLayers(pieces, blockPixels, area, e));
        ASSERT_TRUE(expected && got);
        ASSERT_EQ(got->pixelSize(), expected->pixelSize());
        long differ = 0, ink = 0;
        const gfx::RGBA8 plain = expected->pixelAt(0, 0);
        for (int py = 0; py < int(expected->pixelSize().height); ++py)
            for (int px = 0; px < int(expected->pixelSize().width); ++px) {
                const gfx::RGBA8 a = expected->pixelAt(px, py), b = got->pixelAt(px, py);
                if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) ++differ;
                if (a.r != plain.r || a.g != plain.g || a.b != plain.b) ++ink;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(ink > 0, !pieces.empty());
    }
}

// A photo drawn pixel for pixel is masked in columns in the export: they give the pixels of the
// one masked area exactly, the wave and the strips, on whole and fractional places, at both
// phone scales; a photo drawn scaled, or a scale that is no whole number, keeps the one area.
TEST_F(CaptionTemplates, MaskedPhotoInColumnsDrawsTheWholeAreasPixels) {
    struct Case {
        double e;
        gfx::Rect container;   // root points
        bool wave;             // else the strips, 8.3 points apart
        double pictureScale;   // the picture's pixels over the drawn ones
        std::size_t columns;
    };
    const Case cases[] = {
        {3, {0, 0, 420, 315}, true, 1, 2},
        {3, {13.37, 40.21, 401.55, 301.4}, false, 1, 2},
        {2, {40, 40, 700, 525}, false, 1, 3},
        {2, {0.25, 0, 700.5, 525.25}, true, 1, 3},
        {3, {13.37, 40.21, 401.55, 301.4}, false, 1.5, 1},   // drawn scaled down
        {2.5, {0, 0, 700, 525}, true, 1, 1},                 // not a whole number of pixels a point
    };
    const gfx::Color canvas = gfx::Color::displayP3(0.1, 0.2, 0.3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.e) + " " + std::to_string(c.container.x()) + " " + std::to_string(c.pictureScale));
        // A picture with detail in every pixel, two pixels wider than the area on every side, as
        // a streamed part has it, at a place off the pixel grid where the area is.
        const int pw = int(std::ceil(c.container.width() * c.e * c.pictureScale)) + 4;
        const int ph = int(std::ceil(c.container.height() * c.e * c.pictureScale)) + 4;
        auto b = gfx::Bitmap::create(pw, ph, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                b->setPixel(x, y, {std::uint8_t((x * 37 + y * 11) & 255), std::uint8_t((x * x + 3 * y) & 255),
                                   std::uint8_t((x ^ y) & 255), 255});
        const gfx::ImagePtr picture = gfx::Image::make(b);
        const double k = c.e * c.pictureScale;
        const gfx::Rect frame{-2 / k, -2 / k, pw / k, ph / k};
        const gfx::Path cut = c.wave ? OneWaveLabView::wavePath(c.container.width(), c.container.height())
                                     : ThreeBrokenLabView::stripPath(c.container.width(), c.container.height(), 8.3);
        EXPECT_EQ(PhotoCaptionView::photoColumns(c.container, picture, frame, c.e).size(), c.columns);
        const auto draw = [&](bool inColumns) {
            auto root = ui::Layer::make();
            root->setBounds({0, 0, std::ceil(c.container.maxX()) + 3, std::ceil(c.container.maxY()) + 3});
            root->setBackgroundColor(canvas);
            for (auto& layer : PhotoCaptionView::maskedPhotoLayers(c.container, true, picture, frame, cut, c.e, inColumns))
                root->addSublayer(layer);
            return vl::PublicFunction::screenshotWithLayer(root, c.e);
        };
        const gfx::ImagePtr whole = draw(false), columns = draw(true);
        ASSERT_TRUE(whole && columns);
        ASSERT_EQ(columns->pixelSize(), whole->pixelSize());
        const gfx::Bitmap& wb = *whole->bitmap();
        const gfx::Bitmap& cb = *columns->bitmap();
        const std::uint32_t plain = wb.row(wb.height() - 1)[wb.width() - 1];   // past the area: the canvas
        long differ = 0, photo = 0;
        for (int y = 0; y < wb.height(); ++y)
            for (int x = 0; x < wb.width(); ++x) {
                if (wb.row(y)[x] != cb.row(y)[x]) ++differ;
                if (wb.row(y)[x] != plain) ++photo;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(photo, wb.width() * wb.height() / 3);   // the photo shows through the cut
    }
}

TEST_F(CaptionTemplates, SavedFilesCarryTheirOwnPhotosPropertiesAndMissingPhotosAreCounted) {
    writePhoto("a.jpg", solidPicture(800, 600, kRed), "Wave Camera A");
    writePhoto("b.jpg", solidPicture(800, 600, kBlue), "Wave Camera B");
    openLibrary();
    Harness h("phone-390");
    for (vl::LabType type : {102L, 105L}) {
        SCOPED_TRACE(type);
        auto lab = filled<PhotoCaptionView>(h, type, {390, 480}, assetNamed("a.jpg"));
        ASSERT_TRUE(lab);
        const auto saved = [&](const vl::LabExportResult& result, const std::string& name) {
            const fs::path path = tmp / (std::to_string(type) + name);
            EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
            return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                   runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
        };
        vl::LabExportResult result = lab->exportJob(1080).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        EXPECT_EQ(saved(result, "first.jpg"), "1080x1329 Display P3\nWave Camera A\n");
        lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), -1);
        lab->reloadDataAtIndex(-1);
        h.runUntilIdle();
        result = lab->exportJob(1080).render();
        EXPECT_EQ(saved(result, "second.jpg"), "1080x1329 Display P3\nWave Camera B\n");
        lab->removeFromSuperview();
    }
    // A photo that cannot be delivered: drawn empty, counted.
    auto lab = filled<PhotoCaptionView>(h, 102, {390, 480}, assetNamed("a.jpg"));
    fs::rename(root / "a.jpg", tmp / "a.jpg");
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(600, 738));
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

// --- The five turned photos (34) -------------------------------------------------------------------------

std::shared_ptr<FiveCollectionView> fiveFilled(Harness& h, gfx::Size size, const std::vector<vl::PhotoItem>& photos) {
    auto lab = std::dynamic_pointer_cast<FiveCollectionView>(vl::LabRegistry::shared().makeEditable(34));
    EXPECT_TRUE(lab);
    if (!lab) return nullptr;
    h.window()->addSubview(lab);
    for (std::size_t i = 0; i < photos.size() && i < lab->nodeArray.size(); ++i)
        lab->nodeArray[i]->setupWithPhoto(photos[i], lab->nodeArray[i]->targetRatio);
    lab->setFrame({gfx::Point{}, size});
    lab->setupViews();
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    return lab;
}

TEST_F(CaptionTemplates, FivePhotosInPhonesOrPlainBorders) {
    Harness h("phone-375");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(34);
    ASSERT_TRUE(setup && setup->wire);
    vl::LabSetupContext context;
    context.labType = 34;
    context.minWidth = 375;
    context.maxContainerHeight = 600;
    auto created = setup->create(context);
    EXPECT_EQ(setup->size(*created, context), gfx::Size(375, 281.25));
    context.maxContainerHeight = 240;
    EXPECT_EQ(setup->size(*created, context), gfx::Size(320, 240));

    // Phone mode: each phone 0.4 W wide, centred as the table says and turned by 45 degrees.
    auto five = fiveFilled(h, {375, 281.25}, {});
    ASSERT_TRUE(five);
    ASSERT_EQ(five->nodeArray.size(), 5u);
    std::set<std::int64_t> ids;
    for (const auto& node : five->nodeArray) ids.insert(node->nid);
    EXPECT_EQ(ids.size(), 5u);
    ASSERT_TRUE(five->nodeArray[0]->device);
    EXPECT_EQ(five->nodeArray[0]->borderType, 1);
    const gfx::Point phoneCentres[] = {{0.10, -0.15}, {0.76, -0.15}, {-0.13, 0.44}, {0.26, 1.20}, {1.07, 0.70}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& container = five->containerViewArray[i];
        EXPECT_NEAR(container->bounds().width(), 150, 1e-4);
        EXPECT_NEAR(container->center().x, double(float(phoneCentres[i].x)) * 375, 1e-9);
        EXPECT_NEAR(container->center().y, double(float(phoneCentres[i].y)) * 281.25, 1e-9);
        const gfx::AffineTransform t = container->transform();
        EXPECT_NEAR(std::atan2(t.b, t.a) * 180 / 3.14159265358979, i < 3 ? -45 : 45, 1e-6);
        const gfx::Rect screen = vl::deviceScreenRect(five->nodeArray[i]->device.get(), container->bounds().size);
        const gfx::Rect item = five->itemViewArray[i]->frame();
        EXPECT_NEAR(item.x(), screen.x(), 1e-9);
        EXPECT_NEAR(item.y(), screen.y(), 1e-9);
        EXPECT_NEAR(item.width(), screen.width(), 1e-9);
        EXPECT_NEAR(item.height(), screen.height(), 1e-9);
    }
    // The text block is centred across the middle.
    EXPECT_EQ(five->textView->frame(), gfx::Rect(15, (281.25 - 71) / 2, 345, 71));

    // Plain mode (the thumbnail): black borders of 7 - 3 points around 0.32 W x 0.32 W / 0.75.
    auto thumb = std::dynamic_pointer_cast<FiveCollectionView>(vl::LabRegistry::shared().makeLab(34, true));
    ASSERT_TRUE(thumb);
    h.window()->addSubview(thumb);
    thumb->setFrame({0, 0, 200, 150});
    thumb->setupViews();
    EXPECT_TRUE(thumb->nodeArray[4]->image() || thumb->nodeArray[4]->demoImg());
    EXPECT_DOUBLE_EQ(thumb->nodeArray[0]->targetRatio, double(0.5625f));
    EXPECT_FALSE(thumb->itemViewArray[0]->allowTap());
    EXPECT_TRUE(thumb->title->dashLayer->isHidden());
    EXPECT_EQ(thumb->itemViewArray[0]->frame(), gfx::Rect(4, 4, double(0.32f) * 200, double(0.32f) * 200 / 0.75));
    EXPECT_DOUBLE_EQ(thumb->frameLayerArray[0]->borderWidth(), 4);
    EXPECT_NEAR(thumb->containerViewArray[2]->center().x, double(-0.03f) * 200, 1e-9);
    EXPECT_NEAR(thumb->containerViewArray[3]->center().y, double(1.06f) * 150, 1e-9);
}

TEST_F(CaptionTemplates, FivePhotosSelectionAndCaptions) {
    Harness h("phone-390");
    auto five = fiveFilled(h, {390, 292.5}, {solidPicture(90, 160, kRed)});
    ASSERT_TRUE(five);
    int selected = 0;
    five->selectBlock = [&](const vl::LabNodePtr&) { ++selected; };
    five->itemTapped(five->itemViewArray[2].get());
    EXPECT_EQ(five->editingIndex(), 2);
    EXPECT_DOUBLE_EQ(five->itemViewArray[2]->alpha(), 1);
    EXPECT_DOUBLE_EQ(five->itemViewArray[0]->alpha(), double(0.3f));
    five->itemTapped(five->itemViewArray[2].get());
    EXPECT_EQ(five->editingIndex(), -1);
    EXPECT_DOUBLE_EQ(five->itemViewArray[0]->alpha(), 1);
    EXPECT_EQ(selected, 2);

    int titleEdits = 0, subtitleEdits = 0;
    five->editTitleBlock = [&] { ++titleEdits; };
    five->editSubtitleBlock = [&] { ++subtitleEdits; };
    EXPECT_DOUBLE_EQ(five->title->dashLayer->lineWidth(), 1);
    five->title->tapBlock();
    EXPECT_EQ(titleEdits, 1);
    EXPECT_TRUE(five->editingExtraText);
    EXPECT_DOUBLE_EQ(five->title->dashLayer->lineWidth(), 2);
    EXPECT_EQ(five->title->dashLayer->strokeColor(), vl::InPlaceCaption::editingColor());
    five->title->textField->insertText(" and a very long wording that the box cannot hold");
    EXPECT_EQ(five->titleNode()->wording.value_or("").rfind("Vistaloom Pro and", 0), 0u);
    EXPECT_DOUBLE_EQ(five->title->itemView->bounds().width(), 360);   // cut by the box, not scaled
    five->subtitle->tapBlock();
    EXPECT_EQ(subtitleEdits, 1);
    EXPECT_FALSE(five->editingTitle);
    EXPECT_DOUBLE_EQ(five->title->dashLayer->lineWidth(), 1);
    EXPECT_EQ(five->title->dashLayer->strokeColor(), vl::InPlaceCaption::dashColor());
    five->subtitle->textField->insertText("\n");
    EXPECT_FALSE(five->subtitle->editing());
    five->endEditingView();
    EXPECT_FALSE(five->editingExtraText);
    EXPECT_FALSE(five->title->editing());
}

TEST_F(CaptionTemplates, FivePhotosExport) {
    struct Case { const char* device; gfx::Size canvas; double width; gfx::Size expected; };
    const Case cases[] = {
        {"phone-390", {390, 292.5}, 1080, {1440, 1080}},
        {"phone-375", {375, 281.25}, 1201, {1601, 1201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Harness h(c.device);
        std::vector<vl::PhotoItem> photos(5, vl::PhotoItem{solidPicture(90, 160, kRed)});
        auto five = fiveFilled(h, c.canvas, photos);
        ASSERT_TRUE(five);
        const gfx::Rect liveBounds = five->nodeArray[0]->bounds;
        vl::LabExportJob job = five->exportJob(c.width);
        EXPECT_EQ(job.size(), c.expected);
        gfx::ImagePtr picture = five->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.expected);
        EXPECT_EQ(five->exportState()->missingPhotoCount, 0);
        EXPECT_EQ(five->nodeArray[0]->bounds, liveBounds);   // only the frozen copies were sized
        const vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), c.expected);
        EXPECT_FALSE(result.imageInfo);   // pictures, not library photos

        // Photo 0's screen straddles the top edge near 0.10 W; the middle of the canvas is white
        // except for the captions' ink.
        const double m = c.width / c.canvas.height;
        const auto at = [&](double x, double y) { return picture->pixelAt(int(x * m), int(y * m)); };
        long red = 0;
        for (double x = 0; x < 0.25 * c.canvas.width; x += 2)
            for (double y = 0; y < 0.1 * c.canvas.height; y += 2)
                if (near(at(x, y), kRed, 8)) ++red;
        EXPECT_GT(red, 20);
        const gfx::Rect block = five->textView->frame();
        long ink = 0;
        for (double y = block.y(); y < block.maxY(); y += 0.5)
            for (double x = block.x(); x < block.maxX(); x += 0.5)
                if (at(x, y).r < 90) ++ink;
        EXPECT_GT(ink, 50);
        // Saved as the editor saves it, encoded in bands: the pixels of the whole picture's own
        // encoding, here with landscape photos cut to the part each phone shows. Only the filtered
        // edges of the turned phones may come out a few levels apart (the drawing starts at
        // another pixel row in each band).
        std::vector<vl::PhotoItem> wide(5, vl::PhotoItem{twoColourPicture(320, 180, kRed, kBlue)});
        auto cut = fiveFilled(h, c.canvas, wide);
        ASSERT_TRUE(cut);
        // (Each render lets the frozen caption picture go: one job for each.)
        const vl::LabExportResult cutWhole = cut->exportJob(c.width).render();
        const vl::LabExportJPEG banded = cut->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_TRUE(cutWhole.image);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        EXPECT_EQ(banded.missingPhotoCount, 0);
        gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*cutWhole.image, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromBands && fromWhole);
        const gfx::Image& b = *fromBands->image;
        const gfx::Image& w = *fromWhole->image;
        ASSERT_EQ(b.pixelSize(), c.expected);
        ASSERT_EQ(w.pixelSize(), c.expected);
        long differ = 0, samples = 0;
        int most = 0;
        for (int y = 0; y < int(c.expected.height); y += 3)
            for (int x = 0; x < int(c.expected.width); x += 3, ++samples) {
                const gfx::RGBA8 p = b.pixelAt(x, y), q = w.pixelAt(x, y);
                const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                most = std::max(most, d);
                if (d > 2) ++differ;
            }
        EXPECT_LT(differ, samples / 200);
        EXPECT_LE(most, 40);
        if (std::string(c.device) == "phone-390") {
            EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/caption_34_export_bands.jpg",
                                                         banded.bytes).ok());
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/caption_34_export.png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        }
    }
}

// The caption block spans the canvas and its text is centred in it: the export holds only the
// block picture's columns up to the end of the text, the same pixels as the whole block's picture
// there, and none of its ink is left out (a wording too long for one line is wrapped and shrunk).
TEST_F(CaptionTemplates, FivePhotosExportHoldsTheCaptionColumnsUpToTheText) {
    Harness h("phone-390");
    std::vector<vl::PhotoItem> photos(5, vl::PhotoItem{solidPicture(90, 160, kRed)});
    auto five = fiveFilled(h, {390, 292.5}, photos);
    ASSERT_TRUE(five);
    struct Case {
        const char* wording;
        bool cut;
    };
    for (const Case& c : {Case{"Vistaloom Pro", true}, Case{"A title long enough to be wrapped and shrunk into its box", false}}) {
        SCOPED_TRACE(c.wording);
        five->titleNode()->wording = c.wording;
        five->reloadTitleView();
        const vl::LabExportJob job = five->exportJob(4032);
        EXPECT_EQ(job.size(), gfx::Size(5376, 4032));
        auto state = std::dynamic_pointer_cast<vl::FiveCollectionExportState>(five->exportState());
        ASSERT_TRUE(state && state->textImage);
        std::vector<vl::CaptionPictureItem> items;
        for (vl::InPlaceCaption* caption : {five->title.get(), five->subtitle.get()}) {
            const gfx::Rect box = caption->itemView->frame();
            vl::CaptionPictureItem item{caption->node, box, {box.width() / 2, box.height() / 2}, std::nullopt};
            item.fitLabel = true;
            items.push_back(item);
        }
        const double e = 4032 / 292.5 / state->screenScale;
        const gfx::ImagePtr whole = vl::captionBlockPicture(five->textView->bounds().size, items, e);
        ASSERT_TRUE(whole);
        const gfx::Bitmap& all = *whole->bitmap();
        const gfx::Bitmap& kept = *state->textImage->bitmap();
        ASSERT_EQ(kept.height(), all.height());
        ASSERT_LE(kept.width(), all.width());
        if (c.cut) EXPECT_LT(kept.width(), all.width() * 9 / 10);
        long differ = 0, inkBeyond = 0;
        for (int y = 0; y < all.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x)
                if (kept.row(y)[x] != all.row(y)[x]) ++differ;
            for (int x = kept.width(); x < all.width(); ++x)
                if (all.row(y)[x] >> 24) ++inkBeyond;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(inkBeyond, 0);
        // Drawn where those columns lie in the block, at the block's pixels to the point.
        EXPECT_EQ(state->textImageFrame.origin, state->textFrame.origin);
        EXPECT_DOUBLE_EQ(state->textImageFrame.height(), state->textFrame.height());
        EXPECT_NEAR(state->textImageFrame.width(), state->textFrame.width() * kept.width() / all.width(), 1e-9);
    }
}

// The JPEG drawn in strips holds only the caption picture's rows with ink, each run of them up to
// its last inked column: the caption block comes out as the whole picture draws it, pixel for
// pixel (its middle, clear of the turned phones, where the text lies), for one line of each
// caption and for a title wrapped onto two lines with a subtitle of other ink.
TEST_F(CaptionTemplates, FivePhotosBandedExportDrawsTheCaptionAsTheWholePicture) {
    Harness h("phone-390");
    std::vector<vl::PhotoItem> photos(5, vl::PhotoItem{solidPicture(90, 160, kRed)});
    auto five = fiveFilled(h, {390, 292.5}, photos);
    ASSERT_TRUE(five);
    struct Case {
        const char* title;
        const char* subtitle;
    };
    for (const Case& c : {Case{"Vistaloom Pro", "20 Dec 2026 18:40"},
                          Case{"A title long enough to be wrapped and shrunk into its box", "gjpqy |"}}) {
        SCOPED_TRACE(c.title);
        five->titleNode()->wording = c.title;
        five->subtitleNode()->wording = c.subtitle;
        five->reloadTitleView();
        five->reloadSubtitleView();
        const vl::LabExportResult whole = five->exportJob(1500).render();
        const vl::LabExportJPEG banded = five->exportJob(1500).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_TRUE(whole.image);
        ASSERT_FALSE(banded.bytes.empty()) << banded.error;
        gfx::DecodeResult fromBands = gfx::decodeImage(banded.bytes);
        gfx::DecodeResult fromWhole = gfx::decodeImage(gfx::encodeJPEG(*whole.image, gfx::kDefaultJPEGQuality));
        ASSERT_TRUE(fromBands && fromWhole);
        const gfx::Image& b = *fromBands->image;
        const gfx::Image& w = *fromWhole->image;
        ASSERT_EQ(b.pixelSize(), gfx::Size(2000, 1500));
        ASSERT_EQ(w.pixelSize(), b.pixelSize());
        const double m = 1500 / 292.5;
        const gfx::Rect block = five->textView->frame();
        long ink = 0, differ = 0;
        for (int y = int(block.minY() * m); y < int(block.maxY() * m); ++y)
            for (int x = int(0.3 * 2000); x < int(0.7 * 2000); ++x) {
                const gfx::RGBA8 p = b.pixelAt(x, y), q = w.pixelAt(x, y);
                if (q.r < 128) ++ink;
                if (p.r != q.r || p.g != q.g || p.b != q.b) ++differ;
            }
        EXPECT_GT(ink, 500);
        EXPECT_EQ(differ, 0);
    }
}

// The library photos are fetched from the moment the export is prepared, for its first render: a
// second render of the same export fetches them again and draws them as the first did (it lacks
// only the caption block, which the first render let go), and an export prepared again before it
// was rendered (the first fetch let go unused) draws them as well.
TEST_F(CaptionTemplates, FivePhotosFetchedFromThePrepareServeItsFirstRender) {
    const std::vector<gfx::RGBA8> colours = {kRed, kBlue, {30, 200, 60, 255}, {200, 200, 30, 255}, {120, 30, 160, 255}};
    for (std::size_t i = 0; i < colours.size(); ++i)
        writePhoto("g" + std::to_string(i) + ".jpg", twoColourPicture(320, 180, colours[i], kBlue), "Five Camera");
    openLibrary();
    Harness h("phone-390");
    std::vector<vl::PhotoItem> photos;
    for (std::size_t i = 0; i < colours.size(); ++i) photos.push_back(assetNamed("g" + std::to_string(i) + ".jpg"));
    auto five = fiveFilled(h, {390, 292.5}, photos);
    ASSERT_TRUE(five);
    (void)five->exportJob(1080);   // prepared, never rendered
    const vl::LabExportJob job = five->exportJob(1080);
    const vl::LabExportResult first = job.render();
    const vl::LabExportResult second = job.render();
    ASSERT_TRUE(first.image && second.image);
    EXPECT_EQ(first.missingPhotoCount, 0);
    EXPECT_EQ(second.missingPhotoCount, 0);
    const gfx::Size size = first.image->pixelSize();
    ASSERT_EQ(size, gfx::Size(1440, 1080));
    ASSERT_EQ(second.image->pixelSize(), size);
    const double m = 1080 / 292.5;
    const gfx::Rect block = five->textView->frame();
    long differ = 0, red = 0, blue = 0;
    for (int y = 0; y < int(size.height); ++y) {
        if (y >= int(block.minY() * m) - 2 && y <= int(block.maxY() * m) + 2) continue;
        for (int x = 0; x < int(size.width); ++x) {
            const gfx::RGBA8 p = first.image->pixelAt(x, y), q = second.image->pixelAt(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) ++differ;
            if (near(q, kRed, 12)) ++red;
            if (near(q, kBlue, 12)) ++blue;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(red, 2000);   // photo 0, straddling the top edge
    EXPECT_GT(blue, 20000);
}

TEST_F(CaptionTemplates, FivePhotosKeepTheFirstPhotosPropertiesOnlyOnOneDay) {
    const std::vector<gfx::RGBA8> colours = {kRed, kBlue, {30, 200, 60, 255}, {200, 200, 30, 255}, {120, 30, 160, 255}};
    for (std::size_t i = 0; i < colours.size(); ++i)
        writePhoto("f" + std::to_string(i) + ".jpg", solidPicture(90, 160, colours[i]), "Five Camera " + std::to_string(i));
    openLibrary();
    Harness h("phone-390");
    std::vector<vl::PhotoItem> photos;
    for (std::size_t i = 0; i < colours.size(); ++i) photos.push_back(assetNamed("f" + std::to_string(i) + ".jpg"));
    auto five = fiveFilled(h, {390, 292.5}, photos);
    ASSERT_TRUE(five);
    const fs::path path = tmp / "five.jpg";
    vl::LabExportResult result = five->exportJob(1080).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
    EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                  runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
              "1440x1080 Display P3\nFive Camera 0\n");
    // One picked picture instead of a library photo drops the properties.
    five->nodeArray[3]->setupWithPhoto(solidPicture(90, 160, kRed), five->nodeArray[3]->targetRatio);
    result = five->exportJob(1080).render();
    EXPECT_FALSE(result.imageInfo);
    // A library photo that cannot be delivered is counted.
    fs::rename(root / "f1.jpg", tmp / "f1.jpg");
    result = five->exportJob(1080).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 1);
}

}  // namespace
