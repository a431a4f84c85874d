// The shot-information template (7): its eleven layouts on a canvas (photo rectangles, the block's
// allowance and anchor), its captions (wordings, selection, the dark-mode toggle), the editor's
// Auto canvas, and its export: the photo crop's own pixel width, the editor's pixel cap, pixels,
// missing photos and the photo's own metadata read back from the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_export_render.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "templates/collage-b/exif_lab_view.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::ExifLabView;

// The picture is opaque and uniform in Display P3, and it has no library asset behind it. An
// export of it therefore carries no photo metadata, which the metadata test relies on for its
// "photo from Files" case.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Collects the command's standard output only, with line ends kept and the exit status ignored.
// Output longer than the buffer arrives in pieces that the loop joins. If the pipe can't be opened
// the result is empty, so a caller comparing it with an expected text fails there rather than
// here.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

const gfx::RGBA8 kPhoto{200, 60, 40, 255};

// The photo and the settings go in before setupViews, because the photo rectangle comes from the
// canvas, the paddings and the photo's 400 x 300 ratio. A test that later changes the photo's
// size, crop or source dimensions has to call setupViews again. The padding applies to all four
// sides, and fractions of padding and spacing are cut off by the integer casts.
std::shared_ptr<ExifLabView> laidOut(std::int64_t layout, gfx::Size canvas, double padding = 0, double spacing = 0) {
    auto lab = ui::make<ExifLabView>(gfx::Rect{}, layout, false);
    lab->allowLoadImage = false;
    lab->nodeArray.front()->setupWithPhoto(solidPicture(400, 300, kPhoto), 0);
    lab->editSettings([&](vl::LabSettings& s) {
        s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = std::int64_t(padding);
        s.itemSpacing = std::int64_t(spacing);
    });
    lab->setFrame({gfx::Point{}, canvas});
    lab->setupViews();
    lab->reloadDataAtIndex(-1);
    return lab;
}

// SetUp runs before each test, so registerLabs is called several times when the whole suite runs
// in one process. Registration has to tolerate that repetition.
class ExifTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        ExifLabView::registerLabs();
    }
};

TEST_F(ExifTemplate, ThumbnailAndEditableInstance) {
    auto thumb = vl::LabRegistry::shared().makeThumb(7);
    auto live = vl::LabRegistry::shared().makeEditable(7);
    ASSERT_TRUE(thumb && live);
    auto t = std::dynamic_pointer_cast<ExifLabView>(thumb);
    auto l = std::dynamic_pointer_cast<ExifLabView>(live);
    ASSERT_TRUE(t && l);
    EXPECT_FALSE(t->isUserInteractionEnabled());
    EXPECT_TRUE(t->nodeArray.front()->image());               // the demo photo
    EXPECT_TRUE(l->nodeArray.front()->emptyNode());
    EXPECT_EQ(t->settings().itemRatioString, "4:3");
    // The expected value is the single-precision quotient widened to double, about 1.33333337.
    // EXPECT_EQ compares exactly, so writing 4.0 / 3.0 here would fail.
    EXPECT_EQ(t->settings().canvasRatio, double(4.0f / 3.0f));
    EXPECT_EQ(l->settings().itemRatio, 0);                     // the photo keeps its own ratio
    EXPECT_EQ(l->settings().canvasRatioString, "Auto");
    EXPECT_TRUE(l->settings().allowPaper && l->settings().allowPaddingAll);
    EXPECT_EQ(l->settings().maxNodeCount, 1);
    // Passes both when the thumbnail has no modeView at all and when it has a hidden one. The
    // editable instance must have one, hence the ASSERT before it is dereferenced.
    EXPECT_FALSE(t->modeView && !t->modeView->isHidden());    // never a toggle in a thumbnail
    ASSERT_TRUE(l->modeView);
    EXPECT_FALSE(l->modeView->isHidden());
    EXPECT_TRUE(l->mskButton->isHidden());
    // Sample information until the host gives its own.
    EXPECT_EQ(l->textNodeArray[0]->wording, "Nikon");
    EXPECT_EQ(l->textNodeArray[4]->wording, "520");
    EXPECT_TRUE(l->textNodeArray[1]->forExif);
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(7));
    EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(7));
}

TEST_F(ExifTemplate, ElevenLayoutsPlaceThePhotoAndTheBlock) {
    // 390 x 520, paddings 10, spacing 6, the photo's own 4:3.
    const double W = 390, H = 520, P = 10, s = 6;
    // maxWidth and maxHeight are the layout's allowance for the block after scaling, not its
    // expected size. The real size depends on the text measured, so only the upper limit is
    // checked.
    struct Case { std::int64_t layout; gfx::Rect photo; double maxWidth, maxHeight; };
    // With these numbers ph is 500, pwSide about 666.67 and pwFull 370. Layouts 1-5 fill the
    // padded 370 x 500 whatever the photo's ratio, layouts 10 and 11 give 370 x 277.5, and the
    // side layouts 666.67 x 500.
    const double ph = H - 2 * P, pwSide = ph * 4 / 3.0, pwFull = W - 2 * P;
    const Case cases[] = {
        {1, {P, P, pwFull, ph}, 0.6 * pwFull, 0.8 * ph},
        {2, {P, P, pwFull, ph}, 0.6 * pwFull, 0.8 * ph},
        {3, {P, P, pwFull, ph}, 0.6 * pwFull, 0.8 * ph},
        {4, {P, P, pwFull, ph}, 0.6 * pwFull, 0.8 * ph},
        {5, {P, P, pwFull, ph}, 0.7 * pwFull, ph},
        {6, {W - P - 200, P, 200, 150}, 0, 0},     // filled in below: the side layouts use the full height
        {7, {}, 0, 0},
        {8, {}, 0, 0},
        {9, {}, 0, 0},
        {10, {P, P, pwFull, pwFull * 0.75}, 0.7 * pwFull, pwFull * 0.75},
        {11, {P, P, pwFull, pwFull * 0.75}, 0.5 * pwFull, pwFull * 0.75},
    };
    for (const Case& c0 : cases) {
        Case c = c0;
        // A photo 666.67 points wide can't fit a 390 canvas, so layouts 6-9 get 900. That leaves
        // 900 - 20 - 666.67 = 213.33 beside it, and the block may use 192 x 400 of that. In
        // layouts 6 and 7 the photo starts at x = 223.33, in 8 and 9 at 10.
        if (c.layout >= 6 && c.layout <= 9) {
            // A wide canvas so that the block has room beside the photo.
            c.photo = c.layout <= 7 ? gfx::Rect{900 - P - pwSide, P, pwSide, ph} : gfx::Rect{P, P, pwSide, ph};
            c.maxWidth = 0.9 * (900 - 2 * P - pwSide);
            c.maxHeight = 0.8 * ph;
        }
        const gfx::Size canvas{c.layout >= 6 && c.layout <= 9 ? 900.0 : W, H};
        SCOPED_TRACE(c.layout);
        auto lab = laidOut(c.layout, canvas, P, s);
        const gfx::Rect photo = lab->contentView->frame();
        EXPECT_NEAR(photo.x(), c.photo.x(), 1e-6);
        EXPECT_NEAR(photo.y(), c.photo.y(), 1e-6);
        EXPECT_NEAR(photo.width(), c.photo.width(), 1e-6);
        EXPECT_NEAR(photo.height(), c.photo.height(), 1e-6);
        // The block within its allowance; drawn at scale 1 when it fits.
        const gfx::Rect block = lab->infoView->frame();
        const double k = lab->infoScale;
        EXPECT_LE(block.width(), c.maxWidth + 1e-6);
        EXPECT_LE(block.height(), c.maxHeight + 1e-6);
        const gfx::Rect unscaled = lab->infoView->bounds();
        // The block is only ever shrunk to its allowance: one that already fits must stay at scale
        // 1 and not be enlarged to fill the space.
        if (unscaled.width() <= c.maxWidth && unscaled.height() <= c.maxHeight) {
            EXPECT_DOUBLE_EQ(k, 1);
        }
        EXPECT_NEAR(block.width(), unscaled.width() * k, 1e-6);
        // Anchors: the edge the layout names.
        switch (c.layout) {
        // Over the photo the spacing is added to the padding unscaled, so the left edge is at 10 +
        // 6 = 16 and the right edge of layouts 3 and 4 at 374.
        case 1: case 2: EXPECT_NEAR(block.x(), P + s, 1e-6); EXPECT_NEAR(block.midY(), H / 2, 1e-6); break;
        case 3: case 4: EXPECT_NEAR(block.maxX(), W - P - s, 1e-6); break;
        // The bottom row is measured from the canvas edge without the padding: its lower edge is
        // at 520 - 6 = 514, although the photo ends at 510.
        case 5: EXPECT_NEAR(block.maxY(), H - s, 1e-6); EXPECT_NEAR(block.midX(), W / 2, 1e-6); break;
        // Beside the photo the gap shrinks with the block: at a scale of 0.5 the spacing of 6
        // becomes 3 points. Under the photo (layouts 10 and 11) the gap stays 6 whatever the
        // scale.
        case 6: case 7: EXPECT_NEAR(block.maxX(), photo.x() - s * k, 1e-6); break;
        case 8: case 9: EXPECT_NEAR(block.x(), photo.maxX() + s * k, 1e-6); break;
        case 10: EXPECT_NEAR(block.y(), photo.maxY() + s, 1e-6); EXPECT_NEAR(block.midX(), W / 2, 1e-6); break;
        case 11: EXPECT_NEAR(block.maxX(), W - P, 1e-6); EXPECT_NEAR(block.y(), photo.maxY() + s, 1e-6); break;
        }
        // Only layout 11 shows the place and date; the row layouts show their separators.
        EXPECT_EQ(lab->extraView->isHidden(), c.layout != 11);
        EXPECT_EQ(lab->lineArray[0]->isHidden(), !ExifLabView::isRowLayout(c.layout));
        // The icons of the icon layouts, beside every value.
        EXPECT_EQ(lab->iconViewArray[1]->isHidden(), !ExifLabView::isIconLayout(c.layout));
        // The device caption has no icon, not even in the icon layouts, so index 0 is checked
        // apart from the values.
        EXPECT_TRUE(lab->iconViewArray[0]->isHidden());
        // tempHeight leaves out the spacing between photo and block. For layout 10 it is 20 +
        // 277.5 plus the scaled block height, so code that sizes a canvas from it has to add the
        // gap itself.
        EXPECT_NEAR(lab->tempHeight, 2 * P + photo.height() + unscaled.height() * k, 1e-6);
        // The toggle sits in the photo's top-right corner.
        EXPECT_NEAR(lab->modeView->center().x, photo.maxX() - 35, 1e-6);
    }
}

TEST_F(ExifTemplate, CaptionWordingsFollowTheShotInformation) {
    auto info = std::make_shared<vl::ExifNode>();
    info->device = "Camera X";
    info->aperture = "f2.8";
    info->iso = "100";
    info->country = "France";
    info->locality = "Lyon";
    struct Case { std::int64_t layout; const char* iso; };
    // Row layouts have no separate name beside the number, so the ISO wording carries its own
    // prefix; column layouts show the bare value. updateExif is called after the views exist, and
    // the wordings must change without another setupViews.
    for (const Case c : {Case{1, "100"}, Case{4, "100"}, Case{5, "ISO 100"}, Case{10, "ISO 100"}, Case{11, "ISO 100"}}) {
        SCOPED_TRACE(c.layout);
        auto lab = laidOut(c.layout, {390, 520});
        lab->updateExif(info);
        EXPECT_EQ(lab->textNodeArray[0]->wording, "Camera X");
        EXPECT_EQ(lab->textNodeArray[4]->wording, c.iso);
        EXPECT_EQ(lab->textNodeArray[2]->wording, " ");   // a missing value is one space
        EXPECT_EQ(lab->locationNode->wording, "Lyon, France");
        const long alignment = lab->textNodeArray[1]->alignment;
        // Reads as: layout 1 gives 0, layouts 5 and 10 give 1, and the remaining cases, 4 and 11,
        // give 2. Layout 11 is a row layout but does not share the alignment of 5 and 10.
        EXPECT_EQ(alignment, c.layout == 1 ? 0 : c.layout == 5 || c.layout == 10 ? 1 : 2);
    }
    struct Place { const char* country; const char* locality; bool chinese; const char* text; };
    // The leading part decides: "Lyon" is long enough, so ", France" follows, while "L" drops the
    // country and an empty locality yields an empty text even with a country set. An empty second
    // part must leave no dangling separator, as in the row that gives just "Lyon".
    const Place places[] = {
        {"France", "Lyon", false, "Lyon, France"},
        {"中国", "上海", true, "中国 \u2022 上海"},
        {"France", "L", false, "L"},       // one character: no second part
        {"", "Lyon", false, "Lyon"},
        {"France", "", false, ""},         // the locality leads: nothing before the country
        {"", "", true, ""},
    };
    for (const Place& p : places) {
        vl::ExifNode node;
        node.country = p.country;
        node.locality = p.locality;
        EXPECT_EQ(ExifLabView::placeText(node, p.chinese), p.text) << p.country << "/" << p.locality;
    }
}

// Follows one selection through a series of taps, so the order matters: each report's changed flag
// depends on which caption was selected before it.
TEST_F(ExifTemplate, CaptionAndPhotoTapsSelect) {
    auto lab = laidOut(11, {390, 520});
    std::vector<std::pair<vl::TextNodePtr, bool>> reported;
    lab->editTextBlock = [&](const vl::TextNodePtr& node, bool changed) { reported.emplace_back(node, changed); };
    lab->textTapAction(lab->titleLabelArray[2].get());
    EXPECT_EQ(lab->editingIndex(), 2);
    EXPECT_EQ(lab->editingTextNode(), lab->textNodeArray[2]);
    EXPECT_EQ(lab->titleLabelArray[2]->layer()->borderWidth(), 1);
    lab->textTapAction(lab->titleLabelArray[2].get());      // again: not changed
    lab->textTapAction(lab->locationLabel.get());
    EXPECT_EQ(lab->editingTextNode(), lab->locationNode);
    lab->textTapAction(lab->dateLabel.get());
    EXPECT_EQ(lab->editingTextNode(), lab->dateNode);
    lab->textTapAction(nullptr);                            // no caption
    // One report per tap, including the repeated tap and the one on no caption. Only a tap that
    // moves the selection to another caption reports changed; the null tap passes a null node, so
    // a host's callback must accept one.
    ASSERT_EQ(reported.size(), 5u);
    EXPECT_TRUE(reported[0].second);
    EXPECT_FALSE(reported[1].second);
    EXPECT_EQ(reported[2].first, lab->locationNode);
    EXPECT_TRUE(reported[3].second);
    EXPECT_EQ(reported[4].first, nullptr);
    EXPECT_FALSE(reported[4].second);
    // A photo tap selects the device caption; a second one ends editing and clears the borders.
    int selected = 0;
    // Set only after the caption taps, so the count covers the two photo taps alone. Both fire
    // selectBlock, the one that ends editing included.
    lab->selectBlock = [&](const vl::LabNodePtr&) { ++selected; };
    lab->photoTapAction();
    EXPECT_EQ(lab->editingIndex(), 0);
    lab->photoTapAction();
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(lab->editingTextNode(), nullptr);
    EXPECT_EQ(lab->titleLabelArray[2]->layer()->borderWidth(), 0);
    EXPECT_EQ(selected, 2);
}

TEST_F(ExifTemplate, DarkModeToggleRecoloursCanvasAndCaptions) {
    struct Step { gfx::Color canvas, title; };
    const gfx::Color dark = gfx::Color::displayP3(16 / 255.0, 16 / 255.0, 16 / 255.0, 1);
    const gfx::Color white = gfx::Color::displayP3(1, 1, 1, 1), black = gfx::Color::displayP3(0, 0, 0, 1);
    // One layout from each group: 2 has its captions over the photo, 8 on the canvas.
    for (std::int64_t layout : {2, 8}) {
        SCOPED_TRACE(layout);
        auto lab = laidOut(layout, {390, 520});
        // Over the photo (1-5) the captions start light, on the canvas (6-11) dark.
        EXPECT_EQ(lab->textNodeArray[0]->textColor(), layout <= 5 ? white : black);
        // The mode is off at first even in layout 2, whose captions are already white: caption
        // colour alone doesn't mean dark mode.
        EXPECT_FALSE(lab->darkMode());
        // The two steps are one round trip of the toggle. For layout 2 it does not restore the
        // start: the captions begin white and end black, because leaving dark mode applies the
        // same colours in both groups.
        for (const Step& step : {Step{dark, white}, Step{white, black}}) {
            lab->modeAction();
            EXPECT_EQ(lab->settings().canvasColorArray.front(), step.canvas);
            EXPECT_EQ(lab->textNodeArray[0]->textColor(), step.title);
            // The place caption is recoloured as well, although neither of these layouts shows it.
            EXPECT_EQ(lab->locationNode->textColor(), step.title);
            EXPECT_TRUE(lab->modeButton->isEnabled());
        }
    }
}

TEST_F(ExifTemplate, EditorAutoCanvasWidensForTheSideLayouts) {
    auto setup = vl::LabSetupRegistry::shared().setupFor(7);
    ASSERT_TRUE(setup);
    struct Case { std::int64_t layout; double minWidth, maxHeight; };
    // Each case pairs a width limit with a height limit. Layout 1 at 390 x 700 is bound by the
    // width and gives 390 x 292.5; with a height of only 200 the width must shrink too, to about
    // 266.67, to keep 4:3.
    for (const Case c : {Case{1, 390, 700}, Case{1, 390, 200}, Case{8, 390, 700}, Case{10, 390, 700}, Case{11, 390, 400}}) {
        SCOPED_TRACE(c.layout);
        vl::LabSetupContext context;
        context.labType = 7;
        context.minWidth = context.viewWidth = c.minWidth;
        context.maxContainerHeight = c.maxHeight;
        context.extraIndex = c.layout;
        auto view = std::dynamic_pointer_cast<ExifLabView>(setup->create(context));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->layout(), c.layout);
        // The photo has to be in place before size is called, since the Auto canvas follows the
        // photo's own ratio.
        view->nodeArray.front()->setupWithPhoto(solidPicture(400, 300, kPhoto), 0);
        const gfx::Size size = setup->size(*view, context);
        EXPECT_LE(size.width, c.minWidth + 1e-6);
        EXPECT_LE(size.height, c.maxHeight + 1e-6);
        if (c.layout == 1) {
            EXPECT_NEAR(size.width / size.height, 4 / 3.0, 1e-9);   // the photo alone
        } else if (c.layout == 10 || c.layout == 11) {
            // Compared with the width actually returned, not with 390, because the height cap may
            // have narrowed the canvas.
            EXPECT_GT(size.height, size.width * 0.75);               // the block below the photo
        }
    }
}

class ExifExport : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
    }
    // ASSERT_TRUE returns from this helper only; the calling test is marked failed but runs on.
    // Both callers write their files before openLibrary, then look them up by name. The model text
    // is what tells one photo's metadata from another's.
    void writePhoto(const std::string& name, int w, int h, const std::string& model) {
        base::Value::Dictionary tiff{{"Make", base::Value("Vistaloom")}, {"Model", base::Value(model)}};
        base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solidPicture(w, h, kPhoto), gfx::ImageFileType::JPEG, 0.95, &props));
    }
};

TEST_F(ExifExport, KeepsThePhotoCropsOwnWidthUpToThePixelCap) {
    // A 4000-px-wide crop shown 300 points wide on 390 x 520: S = 40/3, floored per side.
    struct Case { double srcWidth, srcHeight; std::int64_t layout; gfx::Size canvas; double padding; gfx::Size expected; };
    // The second case has no padding, so 1200 pixels span 390 points and S is about 3.077: 390 x
    // 520 becomes 1200 x 1600.
    const Case cases[] = {{4000, 3000, 1, {390, 520}, 45, {5200, 6933}}, {1200, 900, 10, {390, 520}, 0, {1200, 1600}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.srcWidth);
        auto lab = laidOut(c.layout, c.canvas, c.padding);
        lab->nodeArray.front()->setupWithPhoto(solidPicture(int(c.srcWidth), int(c.srcHeight), kPhoto), 0);
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        const double S = c.srcWidth / lab->itemView->bounds().width();
        const gfx::Size reported = lab->prepareWithMinWidth(1080);   // the width asked for does not matter
        EXPECT_EQ(reported, c.expected);
        const vl::LabExportResult result = lab->exportJob(4032).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), reported);
        const gfx::Rect photo = lab->contentView->frame();
        // Samples the photo 5 points in from its lower left corner, where no block can cover it:
        // in layout 1 the centred block takes at most 0.8 of the photo's height, and in layout 10
        // it lies below the photo.
        EXPECT_TRUE(near(result.image->pixelAt(int((photo.x() + 5) * S), int((photo.maxY() - 5) * S)), kPhoto, 8));
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/exif_export_" + std::to_string(c.layout) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*result.image)).ok());
    }
    // A crop whose natural size is over the editor's pixel cap is scaled down to it, proportions kept.
    auto huge = laidOut(1, {390, 520});
    // Only the source dimensions are overridden, so no huge picture is allocated, and only the
    // size is computed, nothing rendered. At 390 points the natural export would be 60000 x 80000.
    // The lower bound of 0.99 makes sure the size is not cut further than the cap requires, and
    // the ratio's tolerance leaves room for rounding to whole pixels.
    huge->nodeArray.front()->setSrcWidth(60000);
    huge->nodeArray.front()->setSrcHeight(45000);
    huge->setupViews();
    const gfx::Size capped = huge->prepareWithMinWidth(4032);
    EXPECT_LE(capped.width * capped.height, vl::kExportPixelCap);
    EXPECT_GT(capped.width * capped.height, 0.99 * vl::kExportPixelCap);
    EXPECT_NEAR(capped.width / capped.height, 390.0 / 520, 1e-3);
}

TEST_F(ExifExport, LibraryPhotoMetadataAndMissingPhotos) {
    writePhoto("shot.jpg", 800, 600, "Exif Camera A");
    writePhoto("next.jpg", 800, 600, "Exif Camera B");
    openLibrary();
    auto lab = laidOut(10, {390, 520});
    lab->nodeArray.front()->setupWithPhoto(assetNamed("shot.jpg"), 0);
    lab->setupViews();
    vl::LabExportJob job = lab->exportJob(4032);
    vl::LabExportResult result = job.render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), job.size());
    EXPECT_EQ(job.size().width, 800);
    ASSERT_TRUE(result.imageInfo);
    const fs::path saved = tmp / "exif.jpg";
    ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, &*result.imageInfo, saved.string()));
    // The format string's trailing space joins the two outputs on one line. exiftool prints bare
    // values in the order asked, so the profile comes before the model. With 800 pixels over 390
    // points the whole expected text is "800x1066 Display P3", then "Exif Camera A".
    EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + saved.string() + "'") +
                  runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + saved.string() + "'"),
              std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " Display P3\nExif Camera A\n");
    // A replaced photo carries its own metadata; a photo from Files none.
    lab->nodeArray.front()->setupWithPhoto(assetNamed("next.jpg"), 0);
    result = lab->exportJob(4032).render();
    ASSERT_TRUE(result.imageInfo);
    EXPECT_NE(result.imageInfo->toJSON().find("Exif Camera B"), std::string::npos);
    lab->nodeArray.front()->setupWithPhoto(solidPicture(800, 600, kPhoto), 0);
    EXPECT_FALSE(lab->exportJob(4032).render().imageInfo);
    // Deleted behind the library's back: counted as missing, the blocks still drawn.
    lab->nodeArray.front()->setupWithPhoto(assetNamed("shot.jpg"), 0);
    // The asset is looked up first and its file moved afterwards, so the node holds a valid asset
    // whose file is gone. This overload of rename throws on failure, for instance if root and tmp
    // were on different file systems.
    fs::rename(root / "shot.jpg", tmp / "shot.jpg");
    result = lab->exportJob(4032).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

TEST_F(ExifExport, TheBandedJPEGMatchesThePicture) {
    // Four quadrants of different colours, so that a crop drawn at the wrong place shows.
    const gfx::RGBA8 quadrant[4] = {{200, 60, 40, 255}, {40, 180, 60, 255}, {50, 70, 210, 255}, {230, 200, 40, 255}};
    auto bitmap = gfx::Bitmap::create(1200, 900, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    // The index is 0 or 2 for the upper or lower half plus 0 or 1 for left or right: (700, 100)
    // gives 1 and (100, 800) gives 2.
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x) bitmap->setPixel(x, y, quadrant[(y < 450 ? 0 : 2) + (x < 600 ? 0 : 1)]);
    base::Value::Dictionary tiff{{"Make", base::Value("Vistaloom")}, {"Model", base::Value("Exif Camera Q")}};
    base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
    ASSERT_TRUE(gfx::writeImageFile((root / "quad.jpg").string(), *gfx::Image::make(bitmap), gfx::ImageFileType::JPEG, 0.95, &props));
    openLibrary();
    struct Case { std::int64_t layout; double cropRatio; std::int64_t corner; };
    // A crop ratio of 0 keeps all 1200 x 900 pixels, 1 cuts a 900 x 900 square and 0.8 a 720 x 900
    // crop. The layouts cover a photo above its block, under it and beside it.
    const Case cases[] = {{10, 0, 0}, {1, 1, 0}, {7, 0.8, 12}};   // whole, a square crop, a rounded crop
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        auto lab = laidOut(c.layout, {390, 520}, 20, 10);
        lab->nodeArray.front()->setupWithPhoto(assetNamed("quad.jpg"), c.cropRatio);
        lab->setItemCorner(c.corner);
        lab->setupViews();
        vl::LabExportJob job = lab->exportJob(4032);
        const vl::LabExportResult picture = job.render();
        ASSERT_TRUE(picture.image);
        const vl::LabExportJPEG jpeg = lab->exportJob(4032).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        EXPECT_EQ(jpeg.missingPhotoCount, 0);
        ASSERT_TRUE(jpeg.imageInfo);
        EXPECT_NE(jpeg.imageInfo->toJSON().find("Exif Camera Q"), std::string::npos);
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        const gfx::ImagePtr a = picture.image, b = decoded->image;
        // The loop below reads both pictures at the same coordinates within the first one's size,
        // so differing sizes must stop the test here.
        ASSERT_EQ(b->pixelSize(), a->pixelSize());
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/exif_jpeg_" + std::to_string(c.layout) + ".jpg";
        EXPECT_TRUE(base::files::writeFileAtomically(path, jpeg.bytes).ok());
        // Both files are written before the comparison, so they are there to look at when it
        // fails.
        EXPECT_TRUE(base::files::writeFileAtomically(path + ".png", gfx::encodePNG(*a)).ok());
        // Over a grid of points the JPEG keeps the picture's pixels (within its compression and the
        // resampling of the edges).
        const int W = int(a->pixelSize().width), H = int(a->pixelSize().height);
        double total = 0;
        long count = 0, far = 0;
        for (int y = 1; y < H; y += 7)
            for (int x = 1; x < W; x += 7) {
                const gfx::RGBA8 p = a->pixelAt(x, y), q = b->pixelAt(x, y);
                // Takes the worst colour channel. Any two quadrant colours differ by at least 140
                // in some channel, so a misplaced area lands far above the limit of 40, while
                // ordinary compression noise stays below it.
                const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                total += d;
                ++count;
                if (d > 40) ++far;
            }
        // The two limits catch different errors: the mean a slight shift of colour over the whole
        // picture, the share of far points a small area drawn in the wrong place.
        EXPECT_LT(total / double(count), 3.0);
        EXPECT_LT(double(far) / double(count), 0.03);   // one-pixel lines along the edges and seams
    }
    // A photo deleted behind the library's back is counted, the JPEG still made.
    auto lab = laidOut(10, {390, 520});
    lab->nodeArray.front()->setupWithPhoto(assetNamed("quad.jpg"), 0);
    lab->setupViews();
    // Moved only after the layout is built, so the banded path meets the missing file when it
    // opens it for streaming. It must still return bytes, and ok() is false because of the missing
    // photo, not because encoding failed.
    fs::rename(root / "quad.jpg", tmp / "quad.jpg");
    const vl::LabExportJPEG missing = lab->exportJob(4032).renderJPEG(gfx::kDefaultJPEGQuality);
    EXPECT_FALSE(missing.bytes.empty());
    EXPECT_EQ(missing.missingPhotoCount, 1);
    EXPECT_FALSE(missing.ok());
}

}  // namespace
