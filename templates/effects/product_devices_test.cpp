// The product phones (75, 83): layouts by their tables, the vertical drag kept across a layout,
// the tap that unlocks one photo, the device tool, the blurred middle photo and the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/device_card.h"
#include "templates/effects/effects.h"
#include "templates/effects/product_five_lab_view.h"
#include "templates/effects/product_three_view.h"
#include "toolkit/device_manager.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// The index wraps after five, so slots 0 to 4 of the five-phone layout get different colours and
// slot 5 would repeat slot 0's.
gfx::RGBA8 slotColour(std::size_t i) {
    const gfx::RGBA8 colours[] = {{220, 40, 40, 255}, {40, 200, 80, 255}, {40, 60, 210, 255}, {230, 200, 30, 255}, {160, 40, 200, 255}};
    return colours[i % 5];
}

class ProductDevicesTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }
    // Makes an editable view through the registry, sized and laid out. ASSERT macros can't be used
    // in a function that returns a value, so a wrong type records a failure and gives nullptr.
    // Loading is off before the first layout; a test that needs it turns it back on.
    template <class T>
    static std::shared_ptr<T> editable(vl::LabType type, gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<T>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(ProductDevicesTest, EverySlotHasACopyOfTheThirdIPhone) {
    host::testing::Harness h("phone-390");
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    // phones[2] is read below, so the test stops here when the catalogue has fewer than three
    // models.
    ASSERT_GT(phones.size(), 2u);
    for (const auto& [type, count] : {std::pair<vl::LabType, std::size_t>{75, 3}, {83, 5}}) {
        SCOPED_TRACE(type);
        for (bool thumb : {true, false}) {
            auto lab = vl::LabRegistry::shared().makeLab(type, thumb);
            ASSERT_TRUE(lab);
            ASSERT_EQ(lab->nodeArray.size(), count);
            EXPECT_EQ(lab->isUserInteractionEnabled(), !thumb);
            for (const auto& node : lab->nodeArray) {
                ASSERT_TRUE(node->device);
                EXPECT_NE(node->device, phones[2]);                 // a copy, never the catalogue's model
                EXPECT_EQ(node->device->mId, phones[2]->mId);
                EXPECT_EQ(node->borderType, 1);
                EXPECT_DOUBLE_EQ(node->targetRatio, phones[2]->contentRatio());
                EXPECT_FALSE(node->image() || node->demoImg() || node->asset());   // slots stay empty
            }
        }
    }
}

TEST_F(ProductDevicesTest, ThreePhonesByTheirCentreTableAndTheDragIsKept) {
    host::testing::Harness h("phone-390");
    auto lab = ui::make<vl::ProductThreeView>(gfx::Rect{}, false);
    lab->allowLoadImage = false;
    lab->setFrame({0, 100, 400, 300});
    h.window()->addSubview(lab);
    lab->setupViews();
    // A is a phone's width when its height is the whole canvas height, 300; the side phones stand
    // 0.6 of that width from the centre line at 200.
    const double r = lab->deviceRatioAt(0), A = 300 * r;
    ASSERT_EQ(lab->frameArray.size(), 3u);
    const double xs[] = {200 - 0.6 * A, 200, 200 + 0.6 * A};
    // The heights are fractions from the bottom: 240, 180 and 210 points from the top. The casts
    // repeat the view's float constants: with a plain 0.3 the third value would be about 3.6e-6
    // off, more than the 1e-6 allowed.
    const double ys[] = {300 - 300 * double(0.2f), 300 - 300 * double(0.4f), 300 - 300 * double(0.3f)};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(lab->frameArray[i].midX(), xs[i], 1e-6) << i;
        EXPECT_NEAR(lab->frameArray[i].midY(), ys[i], 1e-6) << i;
        EXPECT_NEAR(lab->frameArray[i].height(), 300, 1e-9) << i;
    }
    EXPECT_EQ(lab->subviews().back(), lab->containerViewArray[1]);   // the middle phone in front
    // Drag phone 0 up by 60 points where it shows alone (left of the middle phone).
    const gfx::Rect f0 = lab->frameArray[0];
    // The view starts 100 points down the window, so touches need 100 added to y. Phone 0 reaches
    // from 90 to 390 in the view, so y = 250 is on it, and the middle phone's left edge lies 0.6 A
    // further right than its own.
    const gfx::Point from{f0.x() + 6, 100 + 250};
    // The 25 points sideways are there to be ignored; the 60 points up are 60 / 300 = 0.2 of the
    // canvas height.
    h.drag(from, {from.x + 25, from.y - 60}, 10);
    h.runUntilIdle(1);
    EXPECT_NEAR(lab->centerYArray()[0], double(0.2f) + 0.2, 0.005);
    EXPECT_NEAR(lab->frameArray[0].midX(), xs[0], 1e-6);            // vertical only
    // A second layout starts again from the stored fractions; had the drag moved only the
    // container, the phone would go back to 240.
    lab->setupViews();
    EXPECT_NEAR(lab->frameArray[0].midY(), ys[0] - 60, 1.5);
}

TEST_F(ProductDevicesTest, TapUnlocksOnePhotoAndReTapLocksAll) {
    host::testing::Harness h("phone-390");
    auto lab = ui::make<vl::ProductFiveLabView>(gfx::Rect{}, false);
    lab->setFrame({0, 100, 390, 300});
    h.window()->addSubview(lab);
    lab->setupViews();
    h.runUntilIdle(1);
    // Counts the calls of selectBlock; the tap that locks the photos again has to report the slot
    // too, which makes 2 at the end.
    int selected = 0;
    lab->selectBlock = [&selected](const vl::LabNodePtr&) { ++selected; };
    // frameArray is in the view's coordinates. Slot 0 is the middle phone, centred at (195, 150)
    // there and so at (195, 250) in the window.
    const auto centreOf = [&](std::size_t i) {
        const gfx::Rect f = lab->frameArray[i];
        return gfx::Point{f.midX(), 100 + f.midY()};
    };
    h.tap(centreOf(0));
    h.runUntilIdle(1);
    EXPECT_EQ(lab->editingIndex(), 0);
    EXPECT_EQ(lab->containerViewArray[0]->layer()->borderWidth(), 2);
    EXPECT_EQ(lab->containerViewArray[1]->layer()->borderWidth(), 0);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(lab->itemViewArray[i]->imageView()->isUserInteractionEnabled(), i == 0) << i;
    h.tap(centreOf(0));
    h.runUntilIdle(1);
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(lab->containerViewArray[0]->layer()->borderWidth(), 0);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(lab->itemViewArray[i]->imageView()->isUserInteractionEnabled()) << i;
    EXPECT_EQ(selected, 2);
}

TEST_F(ProductDevicesTest, FivePhonesNarrowedAndTheDeviceTool) {
    host::testing::Harness h("phone-390");
    struct Case { gfx::Size canvas; bool narrowed; };
    // On 900 x 300 the full height of 300 - 60 = 240 fits as long as 72 + 720 r is at most 900. On
    // 390 x 400 a height of 340 would need 72 + 1020 r points, more than 390 for a ratio above
    // about 0.31, so the width decides.
    for (const Case& c : {Case{{900, 300}, false}, Case{{390, 400}, true}}) {
        SCOPED_TRACE(c.canvas.width);
        auto lab = editable<vl::ProductFiveLabView>(83, c.canvas);
        const double r = lab->deviceRatioAt(0);
        const double hgt = c.narrowed ? (c.canvas.width - 60 - 12) / 3 / r : c.canvas.height - 60;
        const double u = hgt * double(float(lab->nodeArray[0]->device->width()) / float(lab->nodeArray[0]->device->height()));
        const double W = c.canvas.width, H = c.canvas.height, s = 6;
        // Slot order: middle, upper left, upper right, lower left, lower right. The side phones
        // keep half a gap, 3 points, from the horizontal middle line.
        const gfx::Point centres[] = {{W / 2, H / 2}, {W / 2 - s - u, H / 2 - s / 2 - hgt / 2}, {W / 2 + s + u, H / 2 - s / 2 - hgt / 2},
                                      {W / 2 - s - u, H / 2 + s / 2 + hgt / 2}, {W / 2 + s + u, H / 2 + s / 2 + hgt / 2}};
        ASSERT_EQ(lab->frameArray.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_NEAR(lab->frameArray[i].height(), hgt, 1e-6) << i;
            EXPECT_NEAR(lab->frameArray[i].midX(), centres[i].x, 1e-6) << i;
            EXPECT_NEAR(lab->frameArray[i].midY(), centres[i].y, 1e-6) << i;
        }
        // Three widths and two gaps fill what the padding leaves: 3 x 106 + 12 = 330 = 390 - 60.
        if (c.narrowed) EXPECT_NEAR(lab->frameArray[2].maxX() - lab->frameArray[1].x(), W - 60, 1e-6);
    }
    // The device tool gives every slot a copy of the picked model and re-crops every photo.
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    auto lab = editable<vl::ProductFiveLabView>(83, {390, 300});
    const vl::DeviceModelPtr picked = phones.front();
    lab->setDevice(picked);
    for (const auto& node : lab->nodeArray) {
        EXPECT_EQ(node->device->mId, picked->mId);
        EXPECT_NE(node->device, picked);
        EXPECT_DOUBLE_EQ(node->targetRatio, picked->contentRatio());
    }
    lab->setDevice(nullptr);   // no deselection: the devices stay
    for (const auto& node : lab->nodeArray) EXPECT_TRUE(node->device);
    // The set-up's Auto height: three columns across the width.
    const double r = lab->deviceRatioAt(0);
    // 60 is the padding above and below, and 390 - 60 - 12 = 318 the width left for three phones.
    // The limit of 1000 doesn't come into play unless r is under about 0.113.
    EXPECT_NEAR(lab->canvasSizeForWidth(390, 1000).height, 60 + (390 - 60 - 12) / 3 / r, 1e-9);
}

TEST_F(ProductDevicesTest, MiddlePhotoBlursTheBackgroundUnlessOneIsChosen) {
    host::testing::Harness h("phone-390");
    auto lab = editable<vl::ProductThreeView>(75, {400, 300});
    // The helper switched loading off, and this test needs the photo to reach the view.
    lab->allowLoadImage = true;
    lab->nodeArray[1]->setupWithPhoto(solidPicture(300, 600, slotColour(1)), lab->nodeArray[1]->targetRatio);
    lab->reloadDataAtIndex(1);
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(lab->bgImage);
    EXPECT_TRUE(lab->bgBlurImage);
    // A chosen background stays.
    auto other = editable<vl::ProductThreeView>(75, {400, 300});
    other->allowLoadImage = true;
    // The setting is changed before the photo comes in, so the reload already finds a chosen
    // background.
    other->editSettings([](vl::LabSettings& s) { s.bgIdx = 3; });
    other->nodeArray[1]->setupWithPhoto(solidPicture(300, 600, slotColour(1)), other->nodeArray[1]->targetRatio);
    other->reloadDataAtIndex(1);
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_FALSE(other->bgImage);
}

TEST_F(ProductDevicesTest, ExportsDrawTheMiddlePhoneOnTopAtExactlyTheReportedSize) {
    for (const char* device : {"phone-390", "phone-375"}) {
        for (vl::LabType type : {75, 83}) {
            SCOPED_TRACE(std::string(device) + " " + std::to_string(type));
            host::testing::Harness h(device);
            auto lab = std::dynamic_pointer_cast<vl::ProductDeviceTemplate>(vl::LabRegistry::shared().makeEditable(type));
            ASSERT_TRUE(lab);
            lab->allowLoadImage = false;
            lab->setFrame({0, 0, 400, 300});
            lab->setupViews();
            for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
                lab->nodeArray[i]->setupWithPhoto(solidPicture(300, 600, slotColour(i)), lab->nodeArray[i]->targetRatio);
            // 900 is the shorter side: the 400 x 300 canvas is scaled by 3 to 1200 x 900.
            vl::LabExportJob job = lab->exportJob(900);
            EXPECT_EQ(job.size(), gfx::Size(1200, 900));
            vl::LabExportResult result = job.render();
            ASSERT_TRUE(result.image);
            EXPECT_EQ(result.image->pixelSize(), gfx::Size(1200, 900));
            EXPECT_EQ(result.missingPhotoCount, 0);
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/product_" + std::to_string(type) + "_" + device + ".png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*result.image)).ok());
            const double f = 3;
            for (std::size_t i = 0; i < lab->nodeArray.size(); ++i) {
                const gfx::Rect fr = lab->frameArray[i], sc = lab->itemViewArray[i]->frame();
                // The slot's frame is inside its container, so both origins are added. The cap of
                // 290 keeps the sample inside the 300-point canvas, at row 870 of 900, even for a
                // phone that runs off the bottom.
                const double x = fr.x() + sc.midX(), y = std::min(fr.y() + sc.midY(), 290.0);
                if (type == 75 && i != 1) continue;   // the side phones' middles lie under the middle one
                EXPECT_TRUE(near(result.image->pixelAt(int(x * f), int(y * f)), slotColour(i), 8)) << i;
            }
            if (type == 75) {
                // Where a side phone shows beside the middle one.
                const gfx::Rect f0 = lab->frameArray[0], s0 = lab->itemViewArray[0]->frame();
                // Eight points inside the left edge of phone 0's photo, at height 280, which is
                // row 840 of the picture; the middle phone starts further right.
                EXPECT_TRUE(near(result.image->pixelAt(int((f0.x() + s0.x() + 8) * f), int(280 * f)), slotColour(0), 8));
            }
        }
    }
    // A library photo deleted behind the library's back is counted, by the picture and by the JPEG
    // drawn in pieces, where a library photo that is no JPEG is fetched whole and shows.
    host::testing::Harness h("phone-390");
    const auto jpeg = gfx::encodeJPEG(*solidPicture(300, 600, slotColour(2)), 0.9);
    // Both files have to be in `root` before openLibrary, so that the library lists them.
    ASSERT_TRUE(base::files::writeFileAtomically((root / "gone.jpg").string(), jpeg).ok());
    ASSERT_TRUE(base::files::writeFileAtomically((root / "flat.png").string(), gfx::encodePNG(*solidPicture(300, 600, slotColour(0)))).ok());
    openLibrary();
    auto lab = editable<vl::ProductThreeView>(75, {400, 300});
    lab->nodeArray[0]->setupWithPhoto(assetNamed("flat.png"), lab->nodeArray[0]->targetRatio);
    lab->nodeArray[2]->setupWithPhoto(assetNamed("gone.jpg"), lab->nodeArray[2]->targetRatio);
    // Moved only after the slot holds its asset, so the loss shows up when the export asks for the
    // photo. Slot 1 has no photo at all and isn't counted as missing.
    fs::rename(root / "gone.jpg", tmp / "gone.jpg");
    EXPECT_EQ(lab->exportJob(600).render().missingPhotoCount, 1);
    const vl::LabExportJob job = lab->exportJob(600);
    const vl::LabExportJPEG file = job.renderJPEG(0.9);
    EXPECT_EQ(file.missingPhotoCount, 1);
    const gfx::DecodeResult decoded = gfx::decodeImage(file.bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image->pixelSize(), job.size());
    // Pixels a point: a shorter side of 600 over 300 points gives 2, so the sample at height 280
    // is on row 560.
    const double k = job.size().height / 300;
    const gfx::Rect f0 = lab->frameArray[0], s0 = lab->itemViewArray[0]->frame();
    EXPECT_TRUE(near(decoded->image->pixelAt(int((f0.x() + s0.x() + 8) * k), int(280 * k)), slotColour(0), 8));
}

// Cards drawn in pieces of rows, as the product phones export: each piece takes its rows of every
// photo from the photo's one decoding, in turn, and keeps for the next piece the rows both draw.
// The picture is the one the photos fetched whole for every strip's tree give, for pieces of any
// height, and each photo is decoded once; the same with the photos decoded ahead of the pieces.
// The cards run off the canvas's top and bottom and overlap; two photos are enlarged (made at
// their own pixels), one averaged down.
TEST_F(ProductDevicesTest, CardsDrawnInPiecesAsWithTheirWholePhotos) {
    host::testing::Harness h("phone-390");
    // In pixels. At scale 6 card 0 is 900 x 1560, so its 1200 x 900 photo is enlarged 1560 / 900 =
    // 1.73 times, and card 1's photo 1.4 times; card 2 is 720 x 1200 and its photo is reduced to
    // 720 / 800 = 0.9.
    const gfx::Size sizes[] = {{1200, 900}, {1000, 1200}, {800, 1500}};
    for (int i = 0; i < 3; ++i) {
        const auto picture = photos::testing::blockedGradient(int(sizes[i].width), int(sizes[i].height), 24 + 8 * i);
        ASSERT_TRUE(base::files::writeFileAtomically((root / ("card" + std::to_string(i) + ".jpg")).string(),
                                                     gfx::encodeJPEG(*picture, 0.92))
                        .ok());
    }
    openLibrary();
    // In points on a canvas 2400 / 6 = 400 wide and 1800 / 6 = 300 high: card 0 starts 40 above
    // the top, card 1 ends at 340, and neighbours overlap by 40 and 30 points.
    const gfx::Rect frames[] = {{20, -40, 150, 260}, {130, 60, 150, 280}, {250, 20, 120, 200}};
    std::vector<vl::LabNodePtr> nodes;
    for (int i = 0; i < 3; ++i) {
        auto node = vl::LabNode::make();
        node->setupWithPhoto(assetNamed("card" + std::to_string(i) + ".jpg"), frames[i].width() / frames[i].height());
        nodes.push_back(node);
    }
    constexpr int W = 2400, H = 1800;
    constexpr double scale = 6;
    // Builds a new tree on every call and adds one entry a card to `cards`. The entries hold bare
    // pointers: the layers live as long as the returned canvas, the nodes as long as `nodes`.
    auto makeRoot = [&](std::vector<vl::DeviceCard>* cards) {
        auto canvas = ui::Layer::make();
        canvas->setBounds({0, 0, W / scale, H / scale});
        canvas->setContentsScale(scale);
        canvas->setMasksToBounds(true);
        canvas->setBackgroundColor(gfx::Color::displayP3(0.9, 0.9, 0.85));
        for (std::size_t i = 0; i < 3; ++i) {
            auto card = ui::Layer::make();
            card->setContentsScale(scale);
            card->setFrame(frames[i]);
            cards->push_back({card.get(), nodes[i].get(), nullptr, nullptr, 14});
            canvas->addSublayer(card);
        }
        return canvas;
    };
    std::vector<gfx::Rect> visible;
    // The canvas seen from each card: for card 0 at (20, -40) this is (-20, 40, 400, 300), so the
    // first 40 of its 260 points of height are out of sight.
    for (const gfx::Rect& f : frames) visible.push_back(gfx::Rect{0, 0, W / scale, H / scale}.offsetBy(-f.x(), -f.y()));
    std::vector<vl::DeviceCard> probe;
    // Kept in a variable because it owns the layers that `probe` points to during the fetch.
    const auto probeRoot = makeRoot(&probe);
    std::size_t lost = 0;
    const auto photos = vl::fetchDeviceCardPhotos(probe, scale, double(W) * H, &lost, &visible);
    ASSERT_EQ(lost, 0u);
    std::string error;
    // The reference is compressed with the same quality as the pieces, 0.95, so that the loss of
    // the compression doesn't show up as a difference.
    const auto reference = vl::bandedLayerJPEG(
        [&] {
            std::vector<vl::DeviceCard> own;
            auto canvas = makeRoot(&own);
            vl::addFetchedDeviceCardPhotos(own, photos, scale);
            return canvas;
        },
        W, H, scale, 0.95, &error);
    ASSERT_FALSE(reference.empty()) << error;
    const gfx::DecodeResult expected = gfx::decodeImage(reference);
    ASSERT_TRUE(expected);
    // Also with the photos decoded ahead, in one zone of rows or several drawn side by side (a photo
    // crossing a zone's edge decoded once for each side of it).
    struct Case {
        int pieceRows, zones;   // zones 0: taken in turn by the pieces
        std::uint64_t decodes;
    };
    // Three photos taken in turn, or in one zone, are 3 decodings. All three cards cover the
    // points from 60 to 220, so an edge between two zones near the middle, 150, crosses each photo
    // and makes 6. Three zones give 7 and not 9, as not every photo is decoded for each zone.
    for (const Case c : {Case{64, 0, 3}, Case{192, 0, 3}, Case{64, 1, 3}, Case{64, 2, 6}, Case{192, 2, 6}, Case{64, 3, 7}}) {
        SCOPED_TRACE(std::to_string(c.pieceRows) + " rows, " + std::to_string(c.zones) + " zones");
        // The count runs on from case to case, so a difference is taken, and before `got` is
        // decoded, which keeps the test's own decoding out of it.
        const std::uint64_t before = gfx::decodeCount();
        const auto bytes =
            c.zones == 0 ? vl::deviceCardsJPEGInPieces(makeRoot, W, H, scale, 0.95, &visible, &lost, &error, c.pieceRows)
                         : vl::deviceCardsJPEGInPiecesDecodedAhead(makeRoot, W, H, scale, 0.95, &visible, &lost, &error, c.zones,
                                                                   c.pieceRows);
        ASSERT_FALSE(bytes.empty()) << error;
        EXPECT_EQ(gfx::decodeCount() - before, c.decodes);
        EXPECT_EQ(lost, 0u);
        const gfx::DecodeResult got = gfx::decodeImage(bytes);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->image->pixelSize(), gfx::Size(W, H));
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const gfx::RGBA8 p = got->image->pixelAt(x, y), q = expected->image->pixelAt(x, y);
                // The largest difference of a colour channel over all 4,320,000 pixels; comparing
                // each one finds a wrong row at a seam between pieces that samples could miss.
                worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            }
        EXPECT_EQ(worst, 0);
    }
}

}  // namespace
