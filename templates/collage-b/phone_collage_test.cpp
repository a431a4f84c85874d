// The six-phone card collage (no catalogue number): made by its class name and absent from the
// catalogue and the editor's set-ups; its six tall photos, the first a tenth above the canvas top;
// and its export: exactly the reported size, each photo on its shadowed card, an empty slot the
// card alone, missing photos counted and the same-day metadata rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/phone_collage_view.h"

namespace {

using photos::testing::near;

// An opaque picture of one flat colour in Display P3, so that a pixel read back from an export can
// be compared with the colour that went in.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// A different colour for each of the six slots, so a sampled pixel also tells which slot's photo
// was drawn there. Index 6 would wrap round to the first colour.
gfx::RGBA8 slotColour(std::size_t i) {
    static const gfx::RGBA8 colours[] = {{220, 40, 40, 255}, {40, 200, 60, 255}, {50, 50, 210, 255},
                                         {230, 200, 30, 255}, {30, 190, 200, 255}, {200, 60, 200, 255}};
    return colours[i % 6];
}

// The grey that shadowCardTree gives its card (241, 244, 248). A slot without a photo must show it
// in the export.
const gfx::RGBA8 kCard{241, 244, 248, 255};

class PhoneCollage : public photos::testing::LibraryFixture {
protected:
    // The collage is found by its class name only once the group is registered, so this runs
    // before a test asks the registry for it.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
    // Builds an editor-size collage with the first `count` slots filled: a negative count fills
    // every slot, 0 none. The frame is set before setupViews because the layout is computed from
    // the bounds, and the final reload with -1 is not tied to one slot. Returns null, with a
    // failed expectation, when the registry can't make the view.
    static std::shared_ptr<vl::PhoneCollageView> filled(gfx::Size size, long count) {
        auto lab = std::dynamic_pointer_cast<vl::PhoneCollageView>(vl::LabRegistry::shared().makeNamedLab(vl::PhoneCollageView::kClassName, false));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        const std::size_t n = count < 0 ? lab->nodeArray.size() : std::size_t(count);
        // The pictures are 180 x 320, which is 0.5625, the same ratio as the slots, so no part of
        // the flat colour has to be cropped away.
        for (std::size_t i = 0; i < n && i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(solidPicture(180, 320, slotColour(i)), lab->nodeArray[i]->targetRatio);
        // Must come before setupViews, which hands this flag to each item view along with its
        // node.
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        return lab;
    }
};

TEST_F(PhoneCollage, MadeByNameOnlyWithSixTallPhotos) {
    auto thumb = vl::LabRegistry::shared().makeNamedLab(vl::PhoneCollageView::kClassName, true);
    ASSERT_TRUE(thumb);
    EXPECT_FALSE(thumb->isUserInteractionEnabled());
    // No catalogue entry and no editor set-up: it is reached by its class name alone.
    for (vl::LabType type : vl::LabRegistry::shared().labTypes())
        EXPECT_EQ(std::dynamic_pointer_cast<vl::PhoneCollageView>(vl::LabRegistry::shared().makeThumb(type)), nullptr) << type;

    struct Case { bool thumb; gfx::Size canvas; double spacing; std::int64_t corner; };
    for (const Case& c : {Case{false, {400, 300}, 15, 8}, Case{true, {160, 120}, 8, 3}}) {
        SCOPED_TRACE(c.thumb);
        auto lab = std::dynamic_pointer_cast<vl::PhoneCollageView>(vl::LabRegistry::shared().makeNamedLab(vl::PhoneCollageView::kClassName, c.thumb));
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        ASSERT_EQ(lab->nodeArray.size(), 6u);
        EXPECT_EQ(lab->settings().itemRatioString, "9:16");
        for (const auto& node : lab->nodeArray) EXPECT_EQ(node->targetRatio, 0.5625);
        // The layout is worked out here a second time, apart from the view. On 400 x 300 h is 180,
        // w 101.25 and s 15: the columns start at x = 33.125, 149.375 and 265.625, and the middle
        // one holds photos at y = -18 and 177.
        const double W = c.canvas.width, H = c.canvas.height, h = 0.6 * H, w = h * 9 / 16, s = c.spacing;
        const gfx::Rect expected[] = {{(W - w) / 2, -0.1 * h, w, h},          {(W - w) / 2, 0.9 * h + s, w, h},
                                      {(W - w) / 2 - s - w, 0.2 * h, w, h},   {(W - w) / 2 - s - w, 1.2 * h + s, w, h},
                                      {W / 2 + w / 2 + s, H - 1.2 * h, w, h}, {W / 2 + w / 2 + s, H - 2.2 * h - s, w, h}};
        ASSERT_EQ(lab->frameArray.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            // Both are checked because the screen shows the carriers while the export draws from
            // frameArray; if they drifted apart, the saved picture would no longer match the
            // editor.
            for (const gfx::Rect& f : {lab->frameArray[i], lab->shadowViewArray[i]->frame()}) {
                EXPECT_NEAR(f.x(), expected[i].x(), 1e-9) << i;
                EXPECT_NEAR(f.y(), expected[i].y(), 1e-9) << i;
                EXPECT_NEAR(f.width(), expected[i].width(), 1e-9) << i;
                EXPECT_NEAR(f.height(), expected[i].height(), 1e-9) << i;
            }
            EXPECT_EQ(lab->itemViewArray[i]->layer()->cornerRadius(), double(c.corner)) << i;
        }
        EXPECT_LT(lab->frameArray[0].y(), 0);   // the first photo starts above the canvas
        EXPECT_EQ(lab->shadowViewArray[0]->layer()->shadowRadius(), double(c.corner));
    }
}

TEST_F(PhoneCollage, ExportDrawsEachPhotoOnItsShadowedCard) {
    struct Case { gfx::Size canvas; long photos; double width; };
    // A full landscape canvas, a partly filled one with a fractional width, which must be
    // truncated, and a portrait canvas. For the last, 300 / 400 x 700 gives 525 x 700 pixels.
    for (const Case& c : {Case{{400, 300}, -1, 1080}, Case{{400, 300}, 4, 1501.5}, Case{{300, 400}, 2, 700}}) {
        SCOPED_TRACE(c.width);
        auto lab = filled(c.canvas, c.photos);
        // Preparing comes first: the screenshot takes its size, scale and frames from the state
        // frozen here, not from its own argument.
        const gfx::Size reported = lab->prepareWithMinWidth(c.width);
        EXPECT_EQ(reported, gfx::Size(std::trunc(c.canvas.width / c.canvas.height * c.width), std::trunc(c.width)));
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(c.width);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        // Slots that never had a photo don't count as missing, so this holds for the partly filled
        // cases too.
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/phone_collage_" +
                                                         std::to_string(int(c.width)) + ".png",
                                                     gfx::encodePNG(*picture)).ok());
        // Pixels per point, measured on the height because the height takes the requested width:
        // 1080 / 300 = 3.6.
        const double k = c.width / c.canvas.height;
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const gfx::Rect f = lab->frameArray[i];
            // Some photos have their centre outside the canvas, so y is pulled back to 4 points
            // inside it. On 400 x 300 slot 5 spans -111 to 69 with its middle at -21; the sample
            // is taken at 4, still within the photo.
            const double x = f.midX() * k, y = std::clamp(f.midY(), 4.0, c.canvas.height - 4) * k;
            // In the portrait case the side columns are centred on the canvas edges (midX 0 and
            // 300), where a sample would fall on or past the border, so they are skipped.
            if (x < 2 || x > reported.width - 2) continue;
            const bool hasPhoto = c.photos < 0 || long(i) < c.photos;
            EXPECT_TRUE(near(picture->pixelAt(int(x), int(y)), hasPhoto ? slotColour(i) : kCard, 8));
        }
        // The photo's corners are rounded by 8 points: the corner itself shows the card beneath,
        // the middle of the corner's arc already the photo.
        const gfx::Rect f = lab->frameArray[1];
        if (c.photos < 0 || c.photos > 1) {
            EXPECT_FALSE(near(picture->pixelAt(int(f.x() * k + 1), int(f.y() * k + 1)), slotColour(1), 40));
            EXPECT_TRUE(near(picture->pixelAt(int((f.x() + 8) * k), int((f.y() + 8) * k)), slotColour(1), 8));
            // The point (3, 3) is 5 x √2, about 7.1 points, from the arc's centre at (8, 8), so it
            // lies just inside the radius of 8.
            EXPECT_TRUE(near(picture->pixelAt(int((f.x() + 3) * k), int((f.y() + 3) * k)), slotColour(1), 8));
        }
        // Below the middle column's second photo its shadow darkens the white canvas.
        if (f.maxY() * k + 3 < reported.height) {
            const gfx::RGBA8 shade = picture->pixelAt(int(f.midX() * k), int(f.maxY() * k + 2));
            EXPECT_LT(shade.r, 250);
            EXPECT_GT(shade.r, 150);
        }
        const vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(gfx::kDefaultJPEGQuality);
        ASSERT_FALSE(jpeg.bytes.empty()) << jpeg.error;
        const gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), reported);
    }
}

TEST_F(PhoneCollage, MissingPhotosAreCounted) {
    for (const char* name : {"kept.jpg", "gone.jpg"})
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solidPicture(180, 320, slotColour(0)), gfx::ImageFileType::JPEG, 0.95, nullptr));
    openLibrary();
    // Starts with no photos, then gives two nodes library assets; the second setupViews passes the
    // changed nodes to the item views.
    auto lab = filled({400, 300}, 0);
    lab->nodeArray[0]->setupWithPhoto(assetNamed("kept.jpg"), 0.5625);
    lab->nodeArray[1]->setupWithPhoto(assetNamed("gone.jpg"), 0.5625);
    lab->setupViews();
    // The file goes away only after its node has taken the asset, so the slot still counts as
    // filled but its photo can't be fetched.
    std::filesystem::rename(root / "gone.jpg", tmp / "gone.jpg");
    const vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.imageInfo.has_value());   // not every slot holds a library photo
    const gfx::Rect f = lab->frameArray[1];
    // 600 pixels over 300 points is a scale of 2. Slot 1's centre (200, 267) lands at (400, 534),
    // where only the card is left.
    EXPECT_TRUE(near(result.image->pixelAt(int(f.midX() * 2), int(f.midY() * 2)), kCard, 8));
    std::filesystem::rename(tmp / "gone.jpg", root / "gone.jpg");
    // With the file back a new export finds the photo again: the count starts from 0 in each
    // render and the earlier failure is not remembered.
    EXPECT_EQ(lab->exportJob(600).render().missingPhotoCount, 0);
}

}  // namespace
