// The card grid (60): registry and thumbnail, the turned grid of cards and its round photos, the
// editor's sizing and catalogue row, slot selection, and the layer-tree export: exactly the reported
// size on scale-2 and scale-3 screens, the photos where the turned cards put them, empty circles
// in the canvas tint, missing photos and the same-day metadata rule read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/device.h"
#include "platform/ui/screen.h"
#include "templates/collage-b/camera_collage_view.h"
#include "templates/collage-b/collage_b.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

const double k43 = double(4.0f / 3.0f);

// Gathers standard output piece by piece. If the pipe can't be opened the result is an empty
// string, which then fails the caller's text comparison.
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

// Neighbouring slots get clearly different colours, so a photo on the wrong card is noticed. The
// varying channel stays within 40 to 219: slot 5 gives 40 + 185 % 180 = 45 and, as 5 % 3 is 2, the
// colour {45, 50, 210}.
gfx::RGBA8 slotColour(std::size_t i) {
    const std::uint8_t v = std::uint8_t(40 + (i * 37) % 180);
    switch (i % 3) {
    case 0: return {220, v, 40, 255};
    case 1: return {40, 200, v, 255};
    default: return {v, 50, 210, 255};
    }
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
const gfx::RGBA8 kTintOverWhite{239, 242, 245, 255};   // the canvas tint at 0.8 over a white card

class ScopedScreenScale {
public:
    // The whole profile is saved before the scale changes, and the destructor puts it back even
    // when a fatal assertion leaves the test early.
    explicit ScopedScreenScale(double scale) : saved_(ui::Screen::main().profile()) {
        ui::DeviceProfile profile = saved_;
        profile.scale = scale;
        ui::Screen::main().applyProfile(profile);
    }
    ~ScopedScreenScale() { ui::Screen::main().applyProfile(saved_); }

private:
    ui::DeviceProfile saved_;
};

// Where the centre of card `card` lands in a picture: the grid of cards g x e, spacing c, centred
// on the W x H picture and turned -15 degrees about its centre (all in pixels).
gfx::Point cardCentre(std::size_t card, double W, double H, double g, double e, double c) {
    // x and y are measured from the grid's centre, hence the subtraction of half of cw and ch
    // before turning. Card 12, the middle one, gives 0, 0 and lands at W / 2, H / 2 whatever the
    // angle. Card 14 has y = 0 and a positive x, so the negative angle lifts it above card 12.
    const double cw = 5 * g + 4 * c, ch = 5 * e + 4 * c;
    const double x = double(card % 5) * (g + c) + g / 2 - cw / 2, y = double(card / 5) * (e + c) + e / 2 - ch / 2;
    const double a = vl::CameraCollageView::kAngle;
    return {W / 2 + x * std::cos(a) - y * std::sin(a), H / 2 + x * std::sin(a) + y * std::cos(a)};
}

class CameraCollage : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
    // Builds a laid-out editable lab. A negative count puts a photo in every slot, 0 leaves them
    // empty and 8 fills slots 0 to 7. The check is an EXPECT with its own return because gtest's
    // ASSERT macros need a function returning void.
    static std::shared_ptr<vl::CameraCollageView> filled(gfx::Size size, long count) {
        auto lab = std::dynamic_pointer_cast<vl::CameraCollageView>(vl::LabRegistry::shared().makeEditable(60));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        const std::size_t n = count < 0 ? lab->nodeArray.size() : std::size_t(count);
        for (std::size_t i = 0; i < n && i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(300, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        // Nodes, allowLoadImage and frame must be set before setupViews, which passes the first
        // two to the slot views and derives every size from the bounds.
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        return lab;
    }
    // Writes a JPEG with a capture time and camera model for the metadata rule to work on. A
    // failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
    void writePhoto(const std::string& name, const std::string& dateTimeOriginal, const std::string& model) {
        base::Value::Dictionary exif, tiff;
        exif["DateTimeOriginal"] = dateTimeOriginal;
        tiff["Make"] = "Vistaloom";
        tiff["Model"] = model;
        base::Value props(base::Value::Dictionary{{"{Exif}", base::Value(exif)}, {"{TIFF}", base::Value(tiff)}});
        const base::Status written = gfx::writeImageFile((root / name).string(), *solidPicture(300, 300, slotColour(2)),
                                                         gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    }
};

TEST_F(CameraCollage, RegistryAndTheTurnedGridOfCards) {
    auto thumb = std::dynamic_pointer_cast<vl::CameraCollageView>(vl::LabRegistry::shared().makeThumb(60));
    auto live = std::dynamic_pointer_cast<vl::CameraCollageView>(vl::LabRegistry::shared().makeEditable(60));
    ASSERT_TRUE(thumb && live);
    EXPECT_FALSE(thumb->isUserInteractionEnabled());   // a thumbnail takes no touches
    EXPECT_TRUE(live->isUserInteractionEnabled());
    ASSERT_EQ(live->nodeArray.size(), 13u);
    ASSERT_EQ(live->itemViewArray.size(), 13u);
    EXPECT_EQ(live->containerViewArray().size(), 25u);
    EXPECT_EQ(live->settings().itemSpacing, 10);
    EXPECT_EQ(thumb->settings().itemSpacing, 5);
    EXPECT_EQ(live->settings().canvasRatio, k43);
    EXPECT_EQ(live->settings().itemRatioString, "4:3");
    EXPECT_EQ(live->settings().canvasColorArray.front(), gfx::Color::displayP3(241 / 255.0, 244 / 255.0, 248 / 255.0, 1));
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(thumb->nodeArray[i]->image(), nullptr) << i;   // the thumbnail shows its tints
        EXPECT_EQ(live->nodeArray[i]->targetRatio, 1) << i;
    }
    EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(60));
    EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(60));

    // Cards 5 and 19 carry no photo; slot 0 is on card 6 and slot 12 on card 18.
    const auto& cards = vl::CameraCollageView::indexArray();
    EXPECT_EQ(cards.front(), 6u);
    EXPECT_EQ(cards.back(), 18u);
    // A card is 390 / 4 = 97.5 points wide, so five cards and four gaps of 10 make a grid of
    // 527.5, wider than the canvas. The frames are in the container's own coordinates, before the
    // turn.
    auto lab = filled({390, 292.5}, 0);
    const double a = 97.5, s = 10;
    ASSERT_EQ(lab->frameArray.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ(lab->frameArray[i], gfx::Rect(double(i % 5) * (a + s), double(i / 5) * (a + s), a, a)) << i;
    // These two cards lie just outside the range 6 to 18, so a list one card too long at either
    // end shows up here.
    EXPECT_TRUE(lab->containerViewArray()[5]->subviews().empty());
    EXPECT_TRUE(lab->containerViewArray()[19]->subviews().empty());
    EXPECT_EQ(lab->itemViewArray[0]->superview(), lab->containerViewArray()[6].get());
    EXPECT_EQ(lab->itemViewArray[12]->superview(), lab->containerViewArray()[18].get());
    // The container is centred on the canvas and turned -15 degrees; each photo a centred circle.
    const auto& container = lab->containerView();
    EXPECT_EQ(container->bounds(), gfx::Rect(0, 0, 5 * a + 4 * s, 5 * a + 4 * s));
    EXPECT_NEAR(container->center().x, 195, 1e-9);
    EXPECT_NEAR(container->center().y, 146.25, 1e-9);
    EXPECT_NEAR(container->transform().b, std::sin(-0.2617993877991494), 1e-12);
    const double l = 0.75 * a;
    EXPECT_EQ(lab->itemViewArray[3]->frame(), gfx::Rect((a - l) / 2, (a - l) / 2, l, l));
    EXPECT_DOUBLE_EQ(lab->itemViewArray[3]->layer()->cornerRadius(), l / 2);
    // Taller cards at another item ratio: the circle follows the shorter side.
    lab->setItemRatio(0.75);
    lab->setupViews();
    // Card 7 grows to 97.5 / 0.75 = 130 points high but stays 97.5 wide, so the circle keeps its
    // 0.75 * 97.5 = 73.125 points.
    EXPECT_EQ(lab->frameArray[7].height(), a / 0.75);
    EXPECT_EQ(lab->itemViewArray[1]->frame().width(), l);
}

TEST_F(CameraCollage, EditorCatalogueAndSlotSelection) {
    struct Case { double minWidth, maxHeight; gfx::Size expected; };
    // The first case is limited by width: 390 / k43 is 292.5, well under 800. In the second that
    // height would not fit into 200, so the width shrinks to about 266.7.
    for (const Case& c : {Case{390, 800, {390, 390 / k43}}, Case{390, 200, {200 * k43, 200}}}) {
        auto setup = vl::LabSetupRegistry::shared().setupFor(60);
        ASSERT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = 60;
        context.minWidth = context.viewWidth = c.minWidth;
        context.maxContainerHeight = c.maxHeight;
        auto view = setup->create(context);
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.expected.width, 1e-6);
        EXPECT_NEAR(size.height, c.expected.height, 1e-6);
    }
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 844}, false, false);
    auto thumb = vl::LabRegistry::shared().makeThumb(60);
    const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(60, *thumb, box);
    EXPECT_NEAR(frame.width(), 155, 1e-6);
    EXPECT_NEAR(frame.height(), 155 / k43, 1e-6);

    auto lab = filled({390, 292.5}, 0);
    std::vector<vl::LabNodePtr> reported;
    lab->selectBlock = [&](const vl::LabNodePtr& node) { reported.push_back(node); };
    // The first tap selects slot 6 and dims the other twelve; the second tap on the same slot
    // clears the selection, shown as -1. Both taps call selectBlock, hence two reports.
    lab->slotTapped(lab->itemViewArray[6].get());
    EXPECT_EQ(lab->editingIndex(), 6);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_DOUBLE_EQ(lab->itemViewArray[i]->alpha(), i == 6 ? 1.0 : 0.3) << i;
    lab->slotTapped(lab->itemViewArray[6].get());
    EXPECT_EQ(lab->editingIndex(), -1);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], lab->nodeArray[6]);
}

TEST_F(CameraCollage, ExportsAreExactlyTheReportedSizeWithTheTilt) {
    struct Case { double screenScale; gfx::Size canvas; long photos; double width; };
    // The value sets the height and both sides are cut to whole pixels: 390 x 292.5 at 1080 gives
    // 1440 x 1080, and 390 x 500 at 2000.5 gives 0.78 * 2000.5 = 1560.39, so 1560 x 2000.
    const Case cases[] = {
        {3, {390, 292.5}, -1, 1080},
        {2, {390, 292.5}, 8, 1080},
        {3, {390, 500}, -1, 2000.5},   // a portrait canvas: the height still takes the value
        {2, {300, 300}, 5, 1501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenScale) + " at " + std::to_string(c.width) + " on " + std::to_string(c.canvas.height));
        ScopedScreenScale screen(c.screenScale);
        auto lab = filled(c.canvas, c.photos);
        // Stores the size and screen scale that the screenshot below draws from, so it has to run
        // first and with the scoped scale already applied.
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        const double ratio = c.canvas.width / c.canvas.height;
        EXPECT_EQ(reported, gfx::Size(std::trunc(ratio * c.width), std::trunc(c.width)));
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        // Holds for the cases with 8 or 5 photos too: an empty slot is not a missing photo.
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/camera_" + std::to_string(int(c.screenScale)) + "_" +
                                 std::to_string(int(c.width)) + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        // The export's grid in pixels: whole-point cards a quarter of the root wide.
        const double k = c.screenScale, F = reported.width / k;
        // For 1440 pixels at scale 3 the root is 480 points, a card 120 points or 360 pixels, the
        // gap 36.9 pixels and the photo 270 pixels across.
        const double g = std::floor(F / 4) * k, e = g, sp = reported.width / c.canvas.width * 10, h = 0.75 * g;
        const auto& cards = vl::CameraCollageView::indexArray();
        for (std::size_t slot = 0; slot < 13; ++slot) {
            SCOPED_TRACE(slot);
            const gfx::Point p = cardCentre(cards[slot], reported.width, reported.height, g, e, sp);
            // The turned grid overhangs the canvas, so some centres are outside the picture. In
            // the first case slot 4, on card 10, is about 767 pixels left of the middle, where
            // only 720 exist.
            if (p.x < 2 || p.y < 2 || p.x > reported.width - 2 || p.y > reported.height - 2) continue;
            const bool hasPhoto = c.photos < 0 || long(slot) < c.photos;
            EXPECT_TRUE(near(picture->pixelAt(int(p.x), int(p.y)), hasPhoto ? slotColour(slot) : kTintOverWhite, 10));
            // Beyond the circle, along the turned card's diagonal, the white card.
            const double d = 0.42 * h;
            // q moves by d along both card axes, so it is 0.42 * 1.414 = 0.59 photo diameters from
            // the centre, beyond the radius of 0.5. Along each axis it is still within half a
            // card, 0.67 diameters, so it hits white.
            const double a = vl::CameraCollageView::kAngle;
            const gfx::Point q{p.x + d * (std::cos(a) - std::sin(a)), p.y + d * (std::sin(a) + std::cos(a))};
            if (q.x > 2 && q.y > 2 && q.x < reported.width - 2 && q.y < reported.height - 2) {
                EXPECT_TRUE(near(picture->pixelAt(int(q.x), int(q.y)), kWhite, 10));
            }
        }
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
    }
}

TEST_F(CameraCollage, MissingPhotosAreCountedAndTheMetadataReadBack) {
    // Same day but different models, so the model read back tells which photo's metadata was used.
    writePhoto("a.jpg", "2024:05:06 08:00:00", "Grid Camera A");
    writePhoto("b.jpg", "2024:05:06 09:00:00", "Grid Camera B");
    openLibrary();
    auto lab = filled({390, 292.5}, 0);
    // Even slots take a.jpg and odd slots b.jpg, seven and six of the thirteen.
    for (std::size_t i = 0; i < 13; ++i) lab->nodeArray[i]->setupWithPhoto(assetNamed(i % 2 ? "b.jpg" : "a.jpg"), 1);
    lab->setupViews();
    vl::LabExportJob job = lab->exportJob(700);
    vl::LabExportResult result = job.render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    const fs::path path = tmp / "cards.jpg";
    ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
    // The canvas ratio times 700 is 933.3, cut to 933, so this reads 933x700. The identify format
    // adds no line break, while exiftool prints each bare value on its own line, in the order
    // asked.
    const std::string sizeText = std::to_string(int(job.size().width)) + "x" + std::to_string(int(job.size().height)) + " ";
    EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                  runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
              sizeText + "Display P3\nGrid Camera A\n");
    // The nodes still refer to b.jpg although its file is gone. The export still yields a picture,
    // but counts the six odd slots and is not ok.
    fs::rename(root / "b.jpg", tmp / "b.jpg");   // deleted behind the library's back
    result = lab->exportJob(700).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 6);
    EXPECT_FALSE(result.ok());
    fs::rename(tmp / "b.jpg", root / "b.jpg");
    // With the file back, a new export counts from zero again, so the earlier failure leaves no
    // trace.
    EXPECT_EQ(lab->exportJob(700).render().missingPhotoCount, 0);
}

}  // namespace
