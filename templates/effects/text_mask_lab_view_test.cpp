// The text mask (93): the year in the letters, the panel at the padding corner, the fit factor and
// the outline, the editor's hooks and set-up, and exports measured by their pixels and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/clock.h"
#include "platform/base/dates.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "templates/effects/effects.h"
#include "templates/effects/text_mask_lab_view.h"
#include "templates/effects/text_mask_pair.h"
#include "platform/ui/window.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::TextMaskLabView;

// Returns only what the command writes to standard output. The exit status is dropped and a failed
// popen gives an empty string, so a missing tool shows up as a text mismatch in the caller.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Drawn in Display P3 and without alpha. A single colour keeps the pixel checks independent of how
// the photo is cropped or zoomed.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Far enough apart that the tolerance of 10 in share cannot take one for another.
const gfx::RGBA8 kRed{220, 40, 40, 255}, kGreen{40, 200, 80, 255}, kBlack{0, 0, 0, 255};

class TextMaskTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // Runs before any view is made. registerEffects then fills the registries from which the
        // tests fetch lab 93 and its set-up.
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }

    // Makes an editable lab through the registry and lays it out by hand. A failed lookup is
    // recorded and returns null, so callers still assert the pointer before using it.
    static std::shared_ptr<TextMaskLabView> laidOut(gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<TextMaskLabView>(vl::LabRegistry::shared().makeEditable(93));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        // Concerns the item view on screen only. The export fetches its photo in makeScene, which
        // does not read this flag.
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    // The share of sampled pixels of `image` inside `rect` (pixels) near `colour`.
    static double share(const gfx::ImagePtr& image, gfx::Rect rect, gfx::RGBA8 colour) {
        // Samples each third pixel in both directions, about a ninth of the area, which is enough
        // for shares. A rectangle without samples gives 0 instead of a division by zero.
        int hit = 0, all = 0;
        for (int y = int(rect.y()); y < int(rect.y() + rect.height()); y += 3)
            for (int x = int(rect.x()); x < int(rect.x() + rect.width()); x += 3) {
                ++all;
                hit += near(image->pixelAt(x, y), colour, 10);
            }
        return all ? double(hit) / all : 0;
    }

    // Saves the picture with its metadata and reads the file back with outside tools, so the
    // result does not depend on the project's own decoder. The text is the size, a space, the
    // profile name, then the camera model, each of the last two on its own line.
    std::string savedReading(const gfx::ImagePtr& image, const std::optional<base::Value>& info, const std::string& name) {
        const fs::path path = tmp / name;
        EXPECT_TRUE(vl::PublicFunction::saveImage(image, info ? &*info : nullptr, path.string()));
        return runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
               runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'");
    }
};

TEST_F(TextMaskTest, TheCalendarYearInBothModes) {
    host::testing::Harness h("phone-390");
    // 31 December 2025, noon UTC: the week-based year would already say 2026.
    base::Clock::setWallNow(1767182400.0 - base::kUnixTimeOfReferenceDate);
    // The labs must be made after the clock is set, because initView reads the date once, while
    // the view is being built.
    auto thumb = std::dynamic_pointer_cast<TextMaskLabView>(vl::LabRegistry::shared().makeThumb(93));
    auto live = std::dynamic_pointer_cast<TextMaskLabView>(vl::LabRegistry::shared().makeEditable(93));
    ASSERT_TRUE(thumb && live);
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(93));
    for (const auto& lab : {thumb, live}) {
        ASSERT_TRUE(lab->maskNode);
        EXPECT_EQ(lab->maskNode->wording, std::optional<std::string>("2025"));
        EXPECT_EQ(lab->maskNode->fontType, 2);
        EXPECT_EQ(lab->maskNode->fontSize, lab->thumb() ? 60 : 100);
        EXPECT_EQ(lab->settings().canvasColorArray.size(), 1u);
        EXPECT_EQ(lab->settings().itemRatioString, "16:9");
        EXPECT_EQ(lab->settings().maxNodeCount, 1);
        ASSERT_EQ(lab->nodeArray.size(), 1u);
        // The item ratio is the text box's, and the photo is cut to it.
        const gfx::Size b = lab->maskNode->bounds.size;
        // Both ratios follow from the order in initView: text measured, ratio stored, photo node
        // cut. A swapped order would leave an older ratio in one of them.
        EXPECT_NEAR(lab->itemRatio(), b.width / b.height, 1e-12);
        EXPECT_NEAR(lab->nodeArray[0]->targetRatio, lab->itemRatio(), 1e-12);
        EXPECT_FALSE(lab->textLoaded);
    }
    // The thumb carries a demo photo from the start, while the editable lab only has its slot's
    // ratio set and waits for a photo.
    EXPECT_FALSE(thumb->nodeArray[0]->emptyNode());   // demo-1
    EXPECT_TRUE(live->nodeArray[0]->emptyNode());
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    EXPECT_FALSE(thumb->itemView->allowTap());
    EXPECT_TRUE(live->itemView->allowTap());
}

TEST_F(TextMaskTest, PanelFitOutlineAndRotation) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut({390, 300});
    ASSERT_TRUE(lab);
    // Read before the paddings change and still valid afterwards, since the ratio depends on the
    // text box alone.
    const double r = lab->itemRatio();
    // Paddings move the panel's top-left corner; the panel is not centred.
    lab->editSettings([](vl::LabSettings& s) {
        s.paddingLeft = 20;
        s.paddingTop = 30;
        s.paddingRight = 20;
        s.paddingBottom = 30;
    });
    lab->setupViews();
    const gfx::Rect body = lab->bodyView->frame();
    EXPECT_NEAR(body.x(), 20, 1e-9);
    EXPECT_NEAR(body.y(), 30, 1e-9);
    // Which side limits the panel depends on the measured font, so both outcomes are spelled out.
    // The room is 390 - 40 = 350 wide and 300 - 60 = 240 high.
    if (350 / r + 60 <= 300) {
        EXPECT_NEAR(body.width(), 350, 1e-9);
        EXPECT_NEAR(body.height(), 350 / r, 1e-9);
    } else {
        EXPECT_NEAR(body.height(), 240, 1e-9);
        EXPECT_NEAR(body.width(), 240 * r, 1e-9);
    }
    // The export scales bodyFrame and reloadTextMask reads the mask layer's bounds, so both have
    // to agree with the panel on screen.
    EXPECT_EQ(lab->bodyFrame, lab->bodyView->frame());
    EXPECT_EQ(lab->imgMaskLayer->bounds().size, body.size);

    // The fit factor: a long name shrinks to the panel less 10 points, a short one keeps its size.
    struct Case { gfx::Size text, panel; double fit; };
    // Worked through: 400 is wider than 350 - 10, giving 340 / 400 = 0.85. In the second case the
    // width fits but 300 is higher than 200 - 10, giving 190 / 300, about 0.63. The last one fits
    // both ways and stays at 1.
    const Case cases[] = {{{400, 100}, {350, 200}, 340.0 / 400}, {{100, 300}, {350, 200}, 190.0 / 300}, {{100, 50}, {350, 200}, 1}};
    for (const Case& c : cases) EXPECT_NEAR(vl::textMaskFit(c.text, c.panel), c.fit, 1e-12);

    // A stroke adds the outline; 0 removes it again.
    EXPECT_FALSE(lab->strokeTextLayer);
    // The stroke is set on the node directly. setupViews is enough to show it, because its last
    // step rebuilds the mask and outline layers.
    lab->maskNode->strokeWidth = 3;
    lab->setupViews();
    ASSERT_TRUE(lab->strokeTextLayer);
    // The parent must be the body's layer: under the item view the outline would be clipped by the
    // letter mask.
    EXPECT_EQ(lab->strokeTextLayer->superlayer(), lab->bodyView->layer().get());
    lab->maskNode->strokeWidth = 0;
    lab->setupViews();
    EXPECT_FALSE(lab->strokeTextLayer);

    // Turning the text keeps its box and position.
    const gfx::Point position = lab->maskTextLayer->position();
    lab->maskNode->transformAngle = 90;
    lab->setupViews();
    // The centre comes from the panel's size and ratioCenter alone, so the angle must not move it.
    // The next check shows that the box is not swapped or enlarged by the turn either.
    EXPECT_EQ(lab->maskTextLayer->position(), position);
    EXPECT_EQ(lab->maskTextLayer->bounds().size, lab->maskNode->bounds.size);
}

TEST_F(TextMaskTest, EditorHooksAndCanvas) {
    host::testing::Harness h("phone-390");
    auto setup = vl::LabSetupRegistry::shared().setupFor(93);
    // Calling an empty std::function throws, so the hooks are asserted to be set before they are
    // used.
    ASSERT_TRUE(setup && setup->size && setup->hooks.textLoaded);
    auto& hooks = setup->hooks.panel;
    ASSERT_TRUE(hooks.maskTextNode && hooks.maskTextChanged && hooks.placeMaskText);
    vl::LabSetupContext context{};
    context.labType = 93;
    context.minWidth = 390;
    context.maxContainerHeight = 600;
    // Built by the editor's own set-up rather than the registry, so the hooks are tried on the
    // view they will really receive.
    auto lab = std::dynamic_pointer_cast<TextMaskLabView>(setup->create(context));
    ASSERT_TRUE(lab);
    EXPECT_EQ(hooks.maskTextNode(*lab), lab->maskNode);

    // Auto: the canvas wraps the panel.
    const double r = lab->itemRatio();
    gfx::Size size = setup->size(*lab, context);
    EXPECT_NEAR(size.width, 390, 1e-9);
    // The panel fills the 390 wide canvas without paddings, so the height is the width over the
    // text's ratio: a ratio of 2 would give 195.
    EXPECT_NEAR(size.height, 390 / r, 1e-9);
    // A longer text: a wider box, the photo re-cut, the canvas lower.
    lab->maskNode->wording = "Lisbon and Porto";
    // The wording was changed in place beforehand, as the editor does it. The hook's work is to
    // measure the box again and pass the new ratio on to the photo.
    EXPECT_TRUE(hooks.maskTextChanged(*lab, lab->maskNode));
    EXPECT_GT(lab->itemRatio(), r);
    EXPECT_NEAR(lab->nodeArray[0]->targetRatio, lab->itemRatio(), 1e-12);
    // At an unchanged width of 390, a wider text box means a lower canvas.
    EXPECT_LT(setup->size(*lab, context).height, size.height);
    // A ratio string takes the canvas ratio.
    lab->editSettings([](vl::LabSettings& s) {
        s.canvasRatio = 0.75;
        s.canvasRatioString = "3:4";
    });
    // 390 / 0.75 = 520, whatever the text's own ratio is.
    EXPECT_EQ(setup->size(*lab, context), gfx::Size(390, 520));
    // The place name is taken once.
    EXPECT_TRUE(hooks.placeMaskText(*lab, "Kyoto"));
    EXPECT_EQ(lab->maskNode->wording, std::optional<std::string>("Kyoto"));
    EXPECT_TRUE(lab->textLoaded);
    // Refused because textLoaded is already set. The wording is checked as well, since a false
    // return alone would not show that the text was left alone.
    EXPECT_FALSE(hooks.placeMaskText(*lab, "Osaka"));
    EXPECT_EQ(lab->maskNode->wording, std::optional<std::string>("Kyoto"));
    // The hook only changes the flag. Clearing it keeps the current wording but would let a
    // further name in.
    setup->hooks.textLoaded(*lab, false);
    EXPECT_FALSE(lab->textLoaded);
    // A text box of a point or less gives the ratio 1.
    lab->maskNode->tempFrame = true;
    lab->maskNode->bounds = {0, 0, 1, 40};
    // Reads the bounds without measuring, so the box set by hand survives. Its width of 1 is not
    // above 1, which gives the ratio 1 instead of 1 / 40.
    lab->refreshItemRatio();
    EXPECT_EQ(lab->itemRatio(), 1);
}

TEST_F(TextMaskTest, ExportThroughTheLetters) {
    struct Case { const char* device; double width; };
    // 1200 is a whole multiple of the 300 point side, a factor of 4, while 1001 gives about 3.337,
    // so the second case lands on fractional edges.
    const Case cases[] = {{"phone-390", 1200}, {"phone-375", 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        host::testing::Harness h(c.device);
        auto lab = laidOut({390, 300});
        ASSERT_TRUE(lab);
        lab->nodeArray[0]->setupWithPhoto(solidPicture(800, 400, kRed), lab->itemRatio());
        lab->setupViews();
        // Prepares the export state that labScreenshotWithMinWidth reads below, so the job has to
        // be made first.
        vl::LabExportJob job = lab->exportJob(c.width);
        const gfx::Size expected = vl::LabBaseView::shorterSideExportSize({390, 300}, c.width);
        EXPECT_EQ(job.size(), expected);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), expected);   // nothing for the job to redraw
        // Pixels per view point, taken from the height as the shorter side. It carries the panel's
        // frame over into the picture's pixels.
        const double k = expected.height / 300;
        const gfx::Rect b = lab->bodyFrame;
        const gfx::Rect panel{b.x() * k, b.y() * k, b.width() * k, b.height() * k};
        // The photo shows through the letters only: some of the panel red, the rest black.
        const double red = share(picture, panel, kRed), black = share(picture, panel, kBlack);
        // Too little red would mean that the photo is missing, too little black that the mask let
        // the whole photo through. The sum stays below 1 because the letters' smoothed edges match
        // neither colour.
        EXPECT_GT(red, 0.05);
        EXPECT_GT(black, 0.2);
        EXPECT_GT(red + black, 0.9);
        EXPECT_TRUE(near(picture->pixelAt(2, 2), kBlack, 2));
        // The outline and the comparison of the strips run for the first device only.
        if (std::string(c.device) == "phone-390") {
            EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/textmask_export.png",
                                                         gfx::encodePNG(*picture))
                            .ok());
            // An outline in green adds green around the letters.
            lab->maskNode->strokeWidth = 4;
            lab->maskNode->strokeColor = gfx::Color::p3(kGreen.r, kGreen.g, kGreen.b);
            lab->setupViews();
            gfx::ImagePtr outlined = lab->exportJob(c.width).render().image;
            ASSERT_TRUE(outlined);
            EXPECT_GT(share(outlined, panel, kGreen), 0.01);
            // The picture drawn before the stroke was set serves as the control: without an
            // outline there is no green at all.
            EXPECT_EQ(share(picture, panel, kGreen), 0);
            // The JPEG the album takes is drawn in strips, a band of rows at a time: the same
            // size and pixels, the letters whole across the bands' edges.
            const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
            ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
            const gfx::DecodeResult banded = gfx::decodeImage(jpeg.bytes);
            ASSERT_TRUE(banded);
            ASSERT_EQ(banded->image->pixelSize(), expected);
            // Goes through each row but only every second column: the strips are bands of rows, so
            // a fault at a seam could sit on a single row. A channel may differ by 32 to allow for
            // JPEG loss. Of the 936,000 samples in a 1560 x 1200 picture, fewer than 2,808 may be
            // off.
            long off = 0, seen = 0;
            for (int y = 0; y < int(expected.height); ++y)
                for (int x = 0; x < int(expected.width); x += 2, ++seen) {
                    const gfx::RGBA8 p = outlined->pixelAt(x, y), q = banded->image->pixelAt(x, y);
                    if (std::abs(p.r - q.r) > 32 || std::abs(p.g - q.g) > 32 || std::abs(p.b - q.b) > 32) ++off;
                }
            EXPECT_LT(double(off) / double(seen), 0.003) << off << " of " << seen;
        }
        // An empty slot: only the black canvas.
        lab->nodeArray[0] = vl::LabNode::make();
        lab->nodeArray[0]->reloadWithTargetRatio(lab->itemRatio());
        // The outline lies outside the mask and would be drawn even with no photo behind it, so it
        // has to go for the panel to be black.
        lab->maskNode->strokeWidth = 0;
        lab->setupViews();
        // Called for its effect on the export state: the node was replaced, and the state prepared
        // earlier does not know the new one.
        lab->exportJob(c.width);
        gfx::ImagePtr empty = lab->labScreenshotWithMinWidth(c.width);
        EXPECT_GT(share(empty, panel, kBlack), 0.99);
    }
}

TEST_F(TextMaskTest, ExportCarriesThePhotosOwnMetadataEachTime) {
    host::testing::Harness h("phone-390");
    // Two pictures alike except for the camera model in their TIFF data, so the model read back
    // tells which photo's metadata an export carried.
    for (const char* model : {"Phone Camera A", "Phone Camera B"}) {
        base::Value::Dictionary tiff{{"Model", base::Value(model)}};
        base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
        const std::string name = std::string(model).back() == 'A' ? "a.jpg" : "b.jpg";
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solidPicture(800, 400, kRed), gfx::ImageFileType::JPEG, 0.95, &props));
    }
    // Opened only after both files are written, so that assetNamed can find them.
    openLibrary();
    auto lab = laidOut({390, 300});
    lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), lab->itemRatio());
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    // The requested 600 is the shorter side, and 390 x 600 / 300 gives 780 for the longer one.
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "m1.jpg"), "780x600 Display P3\nPhone Camera A\n");
    // A photo replaced between two exports carries its own.
    lab->nodeArray[0]->setupWithPhoto(assetNamed("b.jpg"), lab->itemRatio());
    result = lab->exportJob(600).render();
    EXPECT_EQ(savedReading(result.image, result.imageInfo, "m2.jpg"), "780x600 Display P3\nPhone Camera B\n");
    // The node still refers to the asset after its file is moved away. The fetch then finds no
    // photo, and makeScene counts it as missing.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    result = lab->exportJob(600).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
}

}  // namespace
