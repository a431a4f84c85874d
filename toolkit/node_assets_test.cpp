// The models with photos from a real library folder: sticker layers fetch their picture
// synchronously, and a text's mask asset delivers its thumbnail to the main thread.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/dispatch.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/layer.h"
#include "toolkit/sticker_node.h"
#include "toolkit/text_node.h"

namespace {

class NodeAssetsTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        photos::testing::writeBytes(root / "wide.jpg", gfx::encodeJPEG(*photos::testing::markedPicture(300, 200), 0.95));
        photos::testing::writeBytes(root / "tall.jpg", gfx::encodeJPEG(*photos::testing::markedPicture(100, 200), 0.95));
        openLibrary();
    }
};

TEST_F(NodeAssetsTest, StickerLayerFetchesTheAssetPicture) {
    auto sticker = vl::StickerNode::make();
    sticker->setAsset(assetNamed("wide.jpg"));
    EXPECT_DOUBLE_EQ(sticker->srcRatio, 1.5);
    sticker->widthRatio = 0.25;
    auto layer = sticker->stickerLayerWithCanvasSize({200, 100});
    EXPECT_EQ(layer->bounds(), gfx::Rect(0, 0, 50, 50 / 1.5));
    ASSERT_TRUE(layer->contents());
    // The pixels the layer covers, no more: 50 x 33.3 points at the layer's scale, upright.
    const double s = layer->contentsScale();
    const gfx::Size got = layer->contents()->pixelSize();
    EXPECT_LE(got.width, std::ceil(50 * s));
    EXPECT_LE(got.height, std::ceil(50 / 1.5 * s) + 1);
    EXPECT_GE(got.width, std::floor(50 * s) - 1);
    EXPECT_TRUE(photos::testing::near(layer->contents()->pixelAt(10, 10), photos::testing::kMarker));
}

TEST_F(NodeAssetsTest, MaskThumbnailIsStoredOnTheMainThreadForTheCurrentAsset) {
    auto node = vl::TextNode::make();
    node->bounds = {0, 0, 100, 100};
    node->setMaskAsset(assetNamed("wide.jpg"));
    EXPECT_FALSE(node->textMaskImage);   // nothing is stored from the library's thread
    for (int i = 0; i < 50 && !node->textMaskImage; ++i) base::MainLoop::runUntilIdle(1);
    ASSERT_TRUE(node->textMaskImage);
    EXPECT_EQ(node->textMaskImage->pixelSize(), (gfx::Size{150, 100}));

    // A thumbnail that arrives after the asset was replaced is dropped; the newer one wins.
    node->setMaskAsset(assetNamed("wide.jpg"));   // the same asset: nothing happens
    node->setMaskAsset(assetNamed("tall.jpg"));
    node->setMaskAsset(std::nullopt);
    EXPECT_FALSE(node->textMaskImage);
    for (int i = 0; i < 5; ++i) base::MainLoop::runUntilIdle(1);
    EXPECT_FALSE(node->textMaskImage);
}

}  // namespace
