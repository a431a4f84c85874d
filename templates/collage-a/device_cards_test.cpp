// The device cards (54, 55, 64): card layouts with and without a device, setting and clearing the
// device, and the one renderer in its layer and bitmap forms, measured by pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/five_cards_view.h"
#include "templates/collage-a/three_cards_view.h"
#include "templates/collage-a/two_cards_view.h"
#include "toolkit/device_manager.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

// Builds an opaque, single-colour Display P3 picture. The fill covers every pixel, so a sampled
// pixel in an export shows which source it came from, whatever crop or scale was applied.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Compares the four numbers separately with a tolerance of 0.01 points, so a failure names the
// coordinate that moved and rounding in the layout arithmetic does not count as a difference.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

// A phone of the catalogue whose frame picture is in the bundle.
vl::DeviceModelPtr phoneWithFrame() {
    // Tries the models in catalogue order on a throwaway node each, because whether a frame
    // picture exists is only known after loadPhoneImage has run. The first model that yields a
    // picture wins; with none the result is null, which callers must assert on before using it.
    for (const auto& model : vl::DeviceManager::sharedInstance().iPhoneArray()) {
        vl::LabNode loader;
        loader.device = model;
        loader.loadPhoneImage();
        if (loader.phoneImageRef) return model;
    }
    return nullptr;
}

// Returns the command's standard output with trailing newlines and spaces cut off, so callers can
// compare it exactly. A command that prints nothing, or a pipe that cannot be opened, gives an
// empty string.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Adds the collage templates to the photo library fixture. Tests write their picture files under
// root first, then call openLibrary, and only then fetch assets by file name.
class DeviceCardsTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The device templates belong to the main thread, so the test's thread is marked as main
        // before any of them is registered or built.
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
};

// Works the expected rectangles out by hand from each class's rules and compares them with what
// setupViews leaves in frameArray and viewSize. No device is set here, so every card has the 9:16
// item ratio.
TEST_F(DeviceCardsTest, CardsAreLaidOutByTheirClassesRules) {
    host::testing::Harness h("phone-390");
    const double r = 0.5625;
    struct Case {
        const char* name;
        vl::LabType type;
        gfx::Size canvas;
        std::int64_t spacing, spacingY;   // -1000: the default
        std::vector<gfx::Rect> cards;     // unturned, canvas points
        gfx::Size content;
    };
    // The factors are float literals widened to double, so the expected values carry the same
    // rounding as float constants would. On 400 x 300 the height is about 210 and the width about
    // 118.1, which puts card 0 at about x 96, y 30 and card 1 at about x 185.8, y 45.
    const double h2 = double(0.7f) * 300, w2 = h2 * r;
    // Width decides here: 400 less two paddings of 32 and two gaps of 16 leaves 304, so a card is
    // about 101.3 wide and 180.1 high, well within the 900 available.
    const double w3 = (400 - 64 - 32) / 3.0, h3 = w3 / r;
    // On 600 x 300 a width-first card would be 168 wide and about 298.7 high, too tall. Height
    // decides instead: 300 - 64 - 16 = 220, the width is 123.75, and the row of 403.25 is centred
    // with 98.375 left on each side.
    const double h3c = 300 - 64 - 16, w3c = r * h3c, left3 = (600 - (3 * w3c + 32)) / 2;
    // The 220 points between the paddings of 40 must hold a card plus the drop of 0.2 card heights
    // given to cards 0, 2 and 4, hence the division by 1.2. That makes a card about 183.3 high and
    // 103.1 wide.
    const double h5 = (300 - 80) / double(1.2f), w5 = r * h5;
    const Case cases[] = {
        {"two cards lean on their bottom centres", 54, {400, 300}, -1000, -1000,
         {{200 - w2 * double(0.38f) - w2 / 2, double(0.8f) * 300 - h2, w2, h2},
          {200 + w2 * double(0.38f) - w2 / 2, double(0.85f) * 300 - h2, w2, h2}},
         {400, 300}},
        {"three cards, the middle raised", 55, {400, 900}, -1000, -1000,
         {{32, 450 + 16 - h3 / 2, w3, h3}, {200 - w3 / 2, 450 - 16 - h3 / 2, w3, h3}, {400 - 32 - w3, 450 + 16 - h3 / 2, w3, h3}},
         {400, 900}},
        {"three cards too tall: shrunk to the height, the row centred", 55, {600, 300}, -1000, -1000,
         {{left3, 150 + 16 - h3c / 2, w3c, h3c}, {300 - w3c / 2, 150 - 16 - h3c / 2, w3c, h3c},
          {600 - left3 - w3c, 150 + 16 - h3c / 2, w3c, h3c}},
         {600, 300}},
        {"five cards in the editor: a strip wider than the view", 64, {390, 300}, -1000, -1000,
         {{40, 40 + double(0.2f) * h5, w5, h5}, {40 + (w5 + 20), 40, w5, h5}, {40 + 2 * (w5 + 20), 40 + double(0.2f) * h5, w5, h5},
          {40 + 3 * (w5 + 20), 40, w5, h5}, {40 + 4 * (w5 + 20), 40 + double(0.2f) * h5, w5, h5}},
         {5 * w5 + 80 + 80, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = vl::LabRegistry::shared().makeEditable(c.type);
        auto* cards = dynamic_cast<vl::LabDeviceCardTemplate*>(lab.get());
        ASSERT_TRUE(cards);
        // The frame has to be set before setupViews, because the cards are placed for the size the
        // view has at that moment.
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        // A fatal check, since the loop below indexes frameArray and itemViewArray by the number
        // of expected cards.
        ASSERT_EQ(cards->frameArray.size(), c.cards.size());
        for (std::size_t i = 0; i < c.cards.size(); ++i) {
            SCOPED_TRACE(i);
            expectRect(cards->frameArray[i], c.cards[i]);
            // Without a device the slot fills its card.
            expectRect(cards->itemViewArray[i]->frame(), {0, 0, c.cards[i].width(), c.cards[i].height()});
        }
        // viewSize is the size of the content, not of the view. The five cards need about 515.6 +
        // 80 of gaps + 80 of padding = 675.6 points, although the view is only 390 wide.
        EXPECT_NEAR(lab->viewSize.width, c.content.width, 0.01);
        EXPECT_NEAR(lab->viewSize.height, c.content.height, 0.01);
    }
    // The two cards start turned -15 and +15 degrees, card 0 in front.
    auto two = vl::LabRegistry::shared().makeEditable(54);
    // The turn is kept on the nodes in degrees and is already there after makeEditable, with no
    // frame set and no setupViews run.
    EXPECT_DOUBLE_EQ(two->nodeArray[0]->transformAngle, -15);
    EXPECT_DOUBLE_EQ(two->nodeArray[1]->transformAngle, 15);
}

TEST_F(DeviceCardsTest, ThumbnailsFollowTheProfilesIdiom) {
    struct Case { const char* profile; vl::LabType type; std::int64_t spacing, corner; };
    const Case cases[] = {
        {"phone-390", 55, 6, 6},   {"tablet-1024", 55, 6, 4},
        {"phone-390", 64, 10, 8},  {"tablet-1024", 64, 6, 4},
        {"phone-390", 54, 0, 5},   {"tablet-1024", 54, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.type));
        // The harness must exist before the thumbnail is made, because the spacing and corner a
        // thumbnail starts with depend on the current profile.
        host::testing::Harness h(c.profile);
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->settings().itemSpacing, c.spacing);
        EXPECT_EQ(thumb->itemCorner(), c.corner);
        if (c.type != 54) {
            // The padding is twice the spacing, so the five-card thumbnail gets 20 on the phone
            // and 12 on the tablet. Type 54 has a spacing of 0 and is left out of this rule.
            EXPECT_EQ(thumb->settings().paddingLeft, 2 * c.spacing);
        }
    }
}

// Sets a device, lays out, clears it and lays out again on the same template, so anything the
// device leaves behind in the nodes, layers or ratios shows up in the second half.
TEST_F(DeviceCardsTest, ADeviceFramesEveryCardAndClearingItRestoresTheItemRatio) {
    host::testing::Harness h("phone-390");
    vl::DeviceModelPtr phone = phoneWithFrame();
    ASSERT_TRUE(phone) << "no phone frame picture in the bundle";
    auto lab = vl::LabRegistry::shared().makeEditable(55);
    auto* cards = dynamic_cast<vl::LabDeviceCardTemplate*>(lab.get());
    ASSERT_TRUE(cards);
    lab->setFrame({0, 0, 400, 900});
    lab->setDevice(phone);
    lab->setupViews();
    ASSERT_TRUE(cards->phoneImageRef);
    // contentRect is given in fractions of the device picture, so it has to be multiplied by the
    // card's size before it can be compared with a slot's frame.
    const gfx::Rect screen = phone->contentRect();
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Two ratios are in play and must not be mixed up: the photo is cropped to the ratio of
        // the screen, while the card around it takes the ratio of the whole device.
        EXPECT_NEAR(lab->nodeArray[i]->targetRatio, phone->contentRatio(), 1e-9);
        const gfx::Size card = cards->containerViewArray[i]->bounds().size;
        EXPECT_NEAR(card.width / card.height, phone->deviceRatio(), 1e-6) << "the card takes the device's shape";
        EXPECT_TRUE(cards->phoneLayerArray[i]->contents());
        expectRect(cards->itemViewArray[i]->frame(), {screen.x() * card.width, screen.y() * card.height,
                                                      screen.width() * card.width, screen.height() * card.height});
    }
    // Clearing goes through the same pair of calls as setting: setDevice changes the state, and
    // setupViews then lays the cards out for it.
    lab->setDevice(nullptr);
    lab->setupViews();
    EXPECT_FALSE(cards->phoneImageRef);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(lab->nodeArray[i]->targetRatio, lab->itemRatio());
        EXPECT_FALSE(cards->phoneLayerArray[i]->contents());
    }
}

// Renders each card template through exportJob and checks size, alpha and a few sampled pixels.
// Photo green, canvas blue and the tolerances are far enough apart that a sample can match only
// one of them.
TEST_F(DeviceCardsTest, ExportsHaveTheReportedSizeAndShowPhotosFramesAndEmptyFills) {
    {
        // 900 x 1600 is exactly the 9:16 ratio a slot has without a device. The picture must be on
        // disk before openLibrary for assetNamed to find it below.
        const auto jpeg = gfx::encodeJPEG(*solidPicture(900, 1600, {20, 200, 40, 255}), 0.95);
        ASSERT_TRUE(base::files::writeFileAtomically(root / "green.jpg", jpeg).ok());
    }
    openLibrary();
    vl::DeviceModelPtr phone = phoneWithFrame();
    ASSERT_TRUE(phone);
    struct Case {
        const char* name;
        const char* profile;
        vl::LabType type;
        gfx::Size canvas;
        double minWidth;   // the export height
        bool device;
        bool clearCanvas;
    };
    // The rows cover both forms of the renderer, screen scales 2 and 3, odd heights, and a canvas
    // with and without colour. Type 64 appears twice because the device alone switches it from the
    // bitmap form to the layer form.
    const Case cases[] = {
        {"two cards, layer form, scale 3", "phone-390", 54, {400, 300}, 1200, false, false},
        {"two cards, layer form, scale 2, odd height", "phone-375", 54, {400, 300}, 1001, false, false},
        {"three cards, bitmap form", "phone-390", 55, {400, 300}, 900, false, false},
        {"three cards with a device, bitmap form", "phone-375", 55, {400, 300}, 900, true, false},
        {"three cards under a clear canvas: alpha", "phone-390", 55, {400, 300}, 900, false, true},
        {"five cards with a device, layer form, scale 2", "phone-375", 64, {390, 300}, 901, true, false},
        {"five cards, bitmap form", "phone-390", 64, {390, 300}, 900, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::testing::Harness h(c.profile);
        auto lab = vl::LabRegistry::shared().makeEditable(c.type);
        auto* cards = dynamic_cast<vl::LabDeviceCardTemplate*>(lab.get());
        ASSERT_TRUE(cards);
        // The slots' own loading is off, so the green found below has to come from the export
        // reading the library and not from a picture already on the screen.
        lab->allowLoadImage = false;
        lab->editSettings([&](vl::LabSettings& s) {
            // Without a shadow the canvas keeps its plain colour right up to the cards, which the
            // canvas samples and the empty-slot samples rely on.
            s.canvasColorArray = {c.clearCanvas ? gfx::Color::clear() : gfx::Color::p3(30, 60, 230)};
            s.shadowRadius = 0;
        });
        lab->setFrame({gfx::Point{}, c.canvas});
        // The device must come before the photos: it changes each node's targetRatio, and
        // setupWithPhoto is handed that ratio just below.
        if (c.device) lab->setDevice(phone);
        // Every slot a photo but the last, which stays empty.
        for (std::size_t i = 0; i + 1 < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed("green.jpg"), lab->nodeArray[i]->targetRatio);
        // The layout fills viewSize, which gives the export its ratio, and frameArray, which tells
        // the checks where to sample.
        lab->setupViews();

        vl::LabExportResult result = lab->exportJob(c.minWidth).render();
        ASSERT_TRUE(result.image);
        const gfx::Size px = result.image->pixelSize();
        EXPECT_EQ(px, lab->exportState()->pixelSize);
        // Despite its name, minWidth sets the height in pixels. The width follows from the
        // content's ratio, and both are cut to whole pixels: 1001 on a 400 x 300 canvas gives
        // 1334.67, so the picture is 1334 x 1001.
        EXPECT_EQ(px.height, std::trunc(c.minWidth));
        EXPECT_EQ(px.width, std::trunc(lab->viewSize.width / lab->viewSize.height * std::trunc(c.minWidth)));
        EXPECT_EQ(result.missingPhotoCount, 0);
        // Only the three rows of type 55 test the alpha here. For the other types the left side is
        // false whatever the picture has, and clearCanvas is false in their rows.
        EXPECT_EQ(result.image->hasAlpha() && c.type == 55, c.clearCanvas) << "the bitmap form is opaque unless the canvas is clear";

        // Export pixels per canvas point, for example 1200 / 300 = 4. It is taken from the
        // content's height, so it also holds for the five-card strip, which is wider than its
        // view.
        const double k = px.height / lab->viewSize.height;
        auto at = [&](double x, double y) { return result.image->pixelAt(int(x * k), int(y * k)); };
        // The first card's photo (card 0 of the two is turned: its centre still shows the photo).
        const gfx::Rect first = cards->frameArray[0];
        // screenRect answers in the card's own coordinates, so the card's origin is added when
        // sampling. A null device stands for a card without a frame.
        gfx::Rect screen = vl::DeviceCardScreenshot::screenRect(first.size, c.device ? phone.get() : nullptr);
        EXPECT_TRUE(near(at(first.x() + screen.midX(), first.y() + screen.midY()), {20, 200, 40, 255}, 25)) << "the photo";
        if (c.clearCanvas)
            EXPECT_EQ(result.image->pixelAt(1, 1).a, 0) << "the clear canvas";
        else
            EXPECT_TRUE(near(at(2, 2), {30, 60, 230, 255}, 20)) << "the canvas";
        // The last card belongs to the one node that was given no photo.
        const gfx::Rect last = cards->frameArray.back();
        const gfx::Rect lastScreen = vl::DeviceCardScreenshot::screenRect(last.size, c.device ? phone.get() : nullptr);
        const gfx::RGBA8 empty = at(last.x() + lastScreen.midX(), last.y() + lastScreen.midY());
        // Type 54 uses the layer form in every case, type 64 only with a device, and type 55
        // never. The bitmap form is merely required not to show the photo's green in the empty
        // slot.
        const bool layerForm = c.type == 54 || (c.type == 64 && c.device);
        if (layerForm)
            EXPECT_TRUE(near(empty, {30, 60, 230, 255}, 25)) << "an empty slot is transparent in the layer form";
        else
            EXPECT_FALSE(near(empty, {20, 200, 40, 255}, 25)) << "an empty slot shows the tint";
        if (c.device) {
            // The frame picture lies over the card: just inside the card's edge it is not the canvas.
            const gfx::RGBA8 edge = at(first.x() + screen.x() / 2, first.midY());
            // The sample lies halfway between the card's left edge and the screen's left edge.
            // Green here would mean that the photo spills out of the screen or is drawn over the
            // frame.
            EXPECT_FALSE(near(edge, {20, 200, 40, 255}, 25)) << "the frame, not the photo";
        }
    }
}

// One type for each form of the renderer: 54 for layers, 55 for bitmaps. The export must still
// deliver a picture and report the photo it could not read.
TEST_F(DeviceCardsTest, PhotoDeletedBehindTheLibrarysBackIsCounted) {
    {
        const auto jpeg = gfx::encodeJPEG(*solidPicture(400, 700, {20, 200, 40, 255}), 0.95);
        ASSERT_TRUE(base::files::writeFileAtomically(root / "gone.jpg", jpeg).ok());
    }
    openLibrary();
    host::testing::Harness h("phone-390");
    for (vl::LabType type : {vl::LabType(54), vl::LabType(55)}) {
        SCOPED_TRACE(type);
        auto lab = vl::LabRegistry::shared().makeEditable(type);
        lab->allowLoadImage = false;
        lab->setFrame({0, 0, 400, 300});
        lab->nodeArray[0]->setupWithPhoto(assetNamed("gone.jpg"), lab->nodeArray[0]->targetRatio);
        lab->setupViews();
        // The file goes away after the slot has been set up and before the export runs, so the
        // asset is still known while its data is gone.
        fs::remove(root / "gone.jpg");
        vl::LabExportResult result = lab->exportJob(600).render();
        ASSERT_TRUE(result.image);
        // Only slot 0 was given a photo. The count of 1 for both types also shows that slots left
        // empty are not counted as missing.
        EXPECT_EQ(result.missingPhotoCount, 1);
        // The file is written again because the next type's pass needs an asset whose picture
        // exists until that pass deletes it.
        const auto jpeg = gfx::encodeJPEG(*solidPicture(400, 700, {20, 200, 40, 255}), 0.95);
        ASSERT_TRUE(base::files::writeFileAtomically(root / "gone.jpg", jpeg).ok());
    }
}

TEST_F(DeviceCardsTest, SavedExportCarriesTheSameDayMetadata) {
    // Writes a picture with a capture time and a camera model of its own, so the model found in
    // the saved export tells which photo the metadata came from.
    auto writeShot = [this](const std::string& name, const char* when, const char* model) {
        base::Value props(base::Value::Dictionary{});
        props["{Exif}"]["DateTimeOriginal"] = when;
        props["{TIFF}"]["Model"] = model;
        const base::Status written = gfx::writeImageFile((root / name).string(), *solidPicture(450, 800, {20, 200, 40, 255}),
                                                         gfx::ImageFileType::JPEG, 0.95, &props);
        ASSERT_TRUE(written) << written.error();
    };
    // Photos a and b are two hours apart on one day, while c follows three days later. All three
    // must be on disk before the library is opened.
    writeShot("a.jpg", "2024:05:06 08:00:00", "Card Camera A");
    writeShot("b.jpg", "2024:05:06 10:00:00", "Card Camera B");
    writeShot("c.jpg", "2024:05:09 10:00:00", "Card Camera C");
    openLibrary();
    host::testing::Harness h("phone-390");
    struct Case { const char* name; const char* second; const char* model; };
    const Case cases[] = {{"taken the same day: the first photo's", "b.jpg", "Card Camera A"},
                          {"three days apart: none", "c.jpg", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = vl::LabRegistry::shared().makeEditable(54);
        lab->allowLoadImage = false;
        lab->setFrame({0, 0, 400, 300});
        lab->nodeArray[0]->setupWithPhoto(assetNamed("a.jpg"), lab->nodeArray[0]->targetRatio);
        lab->nodeArray[1]->setupWithPhoto(assetNamed(c.second), lab->nodeArray[1]->targetRatio);
        lab->setupViews();
        vl::LabExportResult result = lab->exportJob(600).render();
        ASSERT_TRUE(result.image);
        const std::string path = (tmp / "cards.jpg").string();
        // imageInfo is optional: when the export carries no metadata a null pointer is passed,
        // which is the path of the second case.
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path));
        // The export height is 600 and the canvas is 400 x 300, so the width is 800.
        EXPECT_EQ(run("identify -format '%w %h' " + path), "800 600");
        EXPECT_NE(run("exiftool -s3 -ICC_Profile:ProfileDescription " + path).find("P3"), std::string::npos);
        // With -s3 exiftool prints the bare value. A tag that is absent prints nothing, which run
        // turns into the empty string the second case expects.
        EXPECT_EQ(run("exiftool -s3 -EXIF:Model " + path), c.model);
    }
}

}  // namespace
