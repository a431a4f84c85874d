// The cut-out title: the window's layers in the photo's coordinates, the title following the
// photo's pan and pinch, the title drag, tap to type and back (the typed text kept), the blurred
// copy on a photo change, and exports measured in and beside the letters and read back from files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/lab_registry.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/cutout_text_lab_view.h"
#include "templates/effects/effects.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;
using photos::testing::near;
using vl::CutoutTextLabView;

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
const gfx::RGBA8 kMix{125, 65, 130, 255};                                  // the stripes blurred
const gfx::RGBA8 kDarkRed{110, 20, 15, 255}, kDarkBlue{15, 45, 115, 255};   // the stripes under half black

// Pixels of `image` inside `box` that are the blurred mix, or a darkened sharp stripe.
struct Census {
    long mix = 0, dark = 0, total = 0;
};
Census census(const gfx::Image& image, const gfx::Rect& box) {
    Census c;
    const gfx::Size s = image.pixelSize();
    for (int y = std::max(0, int(box.y())); y < std::min(int(s.height), int(box.y() + box.height())); y += 2)
        for (int x = std::max(0, int(box.x())); x < std::min(int(s.width), int(box.x() + box.width())); x += 2) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            ++c.total;
            if (near(p, kDarkRed, 14) || near(p, kDarkBlue, 14)) ++c.dark;
            else if (near(p, kMix, 40)) ++c.mix;
        }
    return c;
}

class CutoutTextTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // An editable cut-out title in the window at `size` with `photo`, its blur done.
    static std::shared_ptr<CutoutTextLabView> filled(Harness& h, gfx::Size size, const vl::PhotoItem& photo) {
        auto lab = std::dynamic_pointer_cast<CutoutTextLabView>(vl::LabRegistry::shared().makeNamedLab("CutoutTextLabView", false));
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

// The label's centre in the photo view, as fractions of the photo view's size.
gfx::Point titleFraction(const CutoutTextLabView& lab) {
    const gfx::Size p = lab.srcImgView->bounds().size;
    const gfx::Point c = lab.textLabel->position();
    return {c.x / p.width, c.y / p.height};
}

TEST_F(CutoutTextTest, TheWindowTravelsWithThePhoto) {
    Harness h("phone-390");
    auto lab = filled(h, {390, 500}, stripedPicture(400, 300, kRed, kBlue));
    ASSERT_TRUE(lab && lab->textLabel);
    // Defaults, the window in the photo view's coordinates, masked by the title.
    EXPECT_EQ(lab->itemBlurRadius(), 30);
    EXPECT_EQ(lab->titleNode->wording.value_or(""), "Your Text");
    EXPECT_EQ(lab->titleNode->fontSize, 64);
    EXPECT_EQ(lab->hollowItemLayer->superlayer(), lab->srcImgView->layer().get());
    EXPECT_EQ(lab->hollowItemLayer->mask(), lab->hollowMaskLayer);
    EXPECT_EQ(lab->textLabel->superlayer(), lab->hollowMaskLayer.get());
    EXPECT_EQ(lab->hollowView->superview(), lab->srcImgView.get());
    EXPECT_EQ(lab->hollowImgLayer->contents(), lab->srcImage);
    ASSERT_TRUE(lab->bluredImage());
    EXPECT_EQ(lab->srcImgView->image(), lab->bluredImage());
    EXPECT_NEAR(titleFraction(*lab).x, 0.5, 1e-9);
    EXPECT_NEAR(titleFraction(*lab).y, 0.5, 1e-9);

    struct Step {
        const char* name;
        std::function<void()> act;
        bool photoMoves;
    };
    const gfx::Rect panel = lab->itemFrame;
    const Step steps[] = {
        {"pinched larger", [&] { h.pinch({panel.x() + 60, panel.y() + 60}, 2, 10); }, true},
        {"panned", [&] { h.drag({panel.x() + 40, panel.y() + 30}, {panel.x() + 10, panel.y() + 10}, 6); }, true},
        {"pinched below the panel", [&] { h.pinch({panel.x() + 60, panel.y() + 200}, 0.4, 10); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const gfx::Point before = titleFraction(*lab);
        s.act();
        h.advance(0.35);
        h.runUntilIdle();
        const gfx::Rect f = lab->srcImgView->frame();
        // Still covering the panel, undistorted; the window framed like the photo; the title at
        // the same fractions of it, so it moved with the photo.
        EXPECT_GE(f.width(), panel.width() - 1e-6);
        EXPECT_GE(f.height(), panel.height() - 1e-6);
        EXPECT_NEAR(f.width() / f.height(), 4.0 / 3, 1e-6);
        EXPECT_EQ(lab->hollowItemLayer->frame(), gfx::Rect({0, 0}, f.size));
        EXPECT_EQ(lab->hollowImgLayer->frame(), gfx::Rect({0, 0}, f.size));
        EXPECT_NEAR(titleFraction(*lab).x, before.x, 1e-9);
        EXPECT_NEAR(titleFraction(*lab).y, before.y, 1e-9);
        EXPECT_EQ(lab->hollowView->frame(), lab->textLabel->frame());
        EXPECT_NEAR(lab->nodeArray[0]->widthRatio, panel.width() / f.width(), 1e-9);
        EXPECT_FALSE(lab->forbidLayoutSubviews);
    }

    // The title dragged: the fractions follow the handle, and a new layout keeps them; the title
    // may leave the panel.
    const gfx::Point start = lab->srcImgView->convertPointTo(lab->hollowView->center(), lab.get());
    h.drag(start, {start.x + 120, start.y + 60}, 8);
    h.runUntilIdle();
    const gfx::Point moved = lab->hollowView->center();
    const gfx::Size p = lab->srcImgView->bounds().size;
    EXPECT_NEAR(lab->maskRatioCenter().x, moved.x / p.width, 1e-9);
    EXPECT_NEAR(lab->maskRatioCenter().y, moved.y / p.height, 1e-9);
    EXPECT_GT(lab->maskRatioCenter().x, 0.55);
    EXPECT_NEAR(lab->textLabel->position().x, moved.x, 1e-9);
    EXPECT_FALSE(lab->forbidLayoutSubviews);
    lab->setupViews();
    EXPECT_NEAR(titleFraction(*lab).x, lab->maskRatioCenter().x, 1e-9);
    lab->resetData();
    EXPECT_FALSE(lab->bluredImage());
    EXPECT_EQ(lab->maskRatioCenter(), gfx::Point(0.5, 0.5));
}

TEST_F(CutoutTextTest, TapToTypeAndBack) {
    Harness h("phone-390");
    auto lab = filled(h, {390, 500}, stripedPicture(400, 300, kRed, kBlue));
    ASSERT_TRUE(lab);
    int blocks = 0;
    lab->editTitleBlock = [&] { ++blocks; };
    const auto tapTitle = [&] {
        h.tap(lab->srcImgView->convertPointTo(lab->hollowView->center(), lab.get()));
        h.runUntilIdle();
    };
    struct Case {
        const char* name;
        std::string typed;
        bool byPhotoTap;
        std::string wording;
    };
    const Case cases[] = {
        {"a new wording, ended by a tap on the photo", "Lake", true, "Lake"},
        {"two lines, ended by the tool's done", "Late\nSummer", false, "Late\nSummer"},
        {"cleared: the placeholder again", "", true, "Your Text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = blocks;
        tapTitle();
        ASSERT_TRUE(lab->editingTitle);
        EXPECT_EQ(blocks, before + 1);
        EXPECT_TRUE(lab->hollowItemLayer->isHidden());
        EXPECT_FALSE(lab->titleTextView->isHidden());
        // The placeholder goes before typing; any other wording stays.
        const std::string shown = lab->titleTextView->text();
        EXPECT_TRUE(lab->textViewShouldBeginEditing(*lab->titleTextView));
        EXPECT_EQ(lab->titleTextView->text(), shown == "Your Text" ? "" : shown);
        lab->titleTextView->setText(c.typed);
        lab->textViewDidChange(*lab->titleTextView);
        if (c.byPhotoTap) {
            // While typing the text view covers the panel, so the photo's handler is called as
            // its recogniser would.
            lab->srcTapAction();
            EXPECT_EQ(blocks, before + 2);
        } else {
            lab->endEditingTitle();
        }
        EXPECT_FALSE(lab->editingTitle);
        EXPECT_FALSE(lab->hollowItemLayer->isHidden());
        EXPECT_TRUE(lab->titleTextView->isHidden());
        EXPECT_EQ(lab->titleNode->wording.value_or(""), c.wording);
        EXPECT_EQ(lab->hollowView->frame(), lab->textLabel->frame());
    }
    // A tap on the photo while showing changes nothing.
    h.tap({lab->itemFrame.x() + 8, lab->itemFrame.y() + 8});
    h.runUntilIdle();
    EXPECT_FALSE(lab->editingTitle);

    // The typed text centred vertically: a short text gets equal insets, a tall one none.
    struct Insets {
        std::string text;
        bool centred;
    };
    for (const Insets& c : {Insets{"Short", true}, Insets{std::string(40, 'W') + "\n\n\n\n\n\n\n\n\n\n\n\n", false}}) {
        lab->titleTextView->setText(c.text);
        lab->updateTextViewInsets();
        const gfx::EdgeInsets in = lab->titleTextView->contentInset();
        const double h0 = lab->titleTextView->bounds().height();
        const double fit = lab->titleTextView->sizeThatFits({lab->titleTextView->bounds().width(), 999}).height;
        EXPECT_EQ(in.top, in.bottom);
        EXPECT_EQ(in.left, 0);
        if (c.centred) EXPECT_NEAR(in.top, (h0 - fit) / 2, 1e-9);
        else EXPECT_EQ(in.top, 0);
    }
}

TEST_F(CutoutTextTest, APhotoChangeBlursTheNewPhotoOnly) {
    Harness h("phone-390");
    auto lab = filled(h, {390, 500}, stripedPicture(400, 300, kRed, kBlue));
    ASSERT_TRUE(lab && lab->bluredImage());
    const gfx::ImagePtr first = lab->bluredImage();
    const auto started = lab->blurCache.blursStarted();
    lab->reloadDataAtIndex(-1);   // the same photo: the cached copy
    h.runUntilIdle();
    EXPECT_EQ(lab->bluredImage(), first);
    EXPECT_EQ(lab->blurCache.blursStarted(), started);
    // Replaced twice before any blur finished: only the newest photo's copy is shown.
    lab->nodeArray[0]->setupWithPhoto(stripedPicture(300, 400, kBlue, kRed), -1);
    lab->reloadDataAtIndex(-1);
    const gfx::ImagePtr last = stripedPicture(320, 240, kRed, kRed);
    lab->nodeArray[0]->setupWithPhoto(last, -1);
    lab->setupViews();
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();
    EXPECT_EQ(lab->srcImage, last);
    ASSERT_TRUE(lab->bluredImage());
    EXPECT_EQ(lab->bluredImage()->pixelSize(), last->pixelSize());
    EXPECT_EQ(lab->srcImgView->image(), lab->bluredImage());
    EXPECT_EQ(lab->hollowImgLayer->contents(), last);
    // No photo: nothing shown.
    lab->nodeArray[0] = vl::LabNode::make();
    lab->reloadDataAtIndex(-1);
    EXPECT_FALSE(lab->srcImage);
    EXPECT_FALSE(lab->srcImgView->image());
    EXPECT_FALSE(lab->hollowImgLayer->contents());
}

TEST_F(CutoutTextTest, ExportsDrawTheBlurAndTheWindowAtTheReportedSize) {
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
        // In the title's box: the sharp photo darkened shows through the letters; beside it the blur.
        const gfx::Rect inPanel = lab->srcImgView->convertRectTo(lab->hollowView->frame(), lab->contentView.get());
        const gfx::Rect box{(lab->itemFrame.x() + inPanel.x()) * k, (lab->itemFrame.y() + inPanel.y()) * k,
                            inPanel.width() * k, inPanel.height() * k};
        const Census letters = census(*result.image, box);
        EXPECT_GT(double(letters.dark) / double(letters.total), 0.08) << letters.dark << " of " << letters.total;
        EXPECT_GT(letters.mix, 0);
        const gfx::Rect corner{(lab->itemFrame.x() + lab->itemFrame.width() / 2 - 15) * k, (lab->itemFrame.y() + 2) * k, 30 * k, 20 * k};
        const Census away = census(*result.image, corner);
        EXPECT_EQ(away.dark, 0);
        EXPECT_GT(double(away.mix) / double(away.total), 0.8);
        if (c.width == 1200)
            EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/cutout_text_export.png",
                                                         gfx::encodePNG(*result.image)).ok());
        // An empty wording exports as the placeholder the canvas shows: the same letters.
        lab->titleNode->wording = "";
        const Census placeholder = census(*lab->exportJob(c.width).render().image, box);
        EXPECT_EQ(placeholder.dark, letters.dark);
    }
}

TEST_F(CutoutTextTest, OwnMetadataAndAMissingPhoto) {
    writePhoto("a.jpg", stripedPicture(400, 300, kRed, kBlue), "Cutout Camera A");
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
    EXPECT_EQ(saved(lab->exportJob(900).render(), "a.jpg"), "1200x900 Display P3\nCutout Camera A\n");
    // Deleted behind the library's back: counted, drawn without it, the size kept.
    fs::rename(root / "a.jpg", tmp / "gone.jpg");
    vl::LabExportResult result = lab->exportJob(900).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), gfx::Size(1200, 900));
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

}  // namespace
