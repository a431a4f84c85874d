#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/exif_node.h"
#include "toolkit/ratio_node.h"
#include "toolkit/sticker_node.h"
#include "toolkit/watermark_node.h"
#include "toolkit/watermark_registry.h"

namespace {

gfx::ImagePtr solidImage(int w, int h, gfx::RGBA8 colour = {255, 0, 0, 255}) {
    auto bitmap = gfx::Bitmap::create(w, h);
    bitmap->fill(colour);
    return gfx::Image::make(bitmap);
}

TEST(StickerNode, DefaultsRatiosAndCopies) {
    auto sticker = vl::StickerNode::make();
    EXPECT_EQ(sticker->centerPoint, gfx::Point(0.5, 0.5));
    EXPECT_EQ(sticker->widthRatio, 0.30000001192092896);
    EXPECT_EQ(sticker->srcRatio, 1);
    EXPECT_EQ(sticker->contentRatioRect, gfx::Rect(0, 0, 1, 1));
    EXPECT_EQ(sticker->tid.find_first_not_of("0123456789"), std::string::npos);

    photos::Asset asset;
    asset.pixelWidth = 3000;
    asset.pixelHeight = 2000;
    sticker->setAsset(asset);
    EXPECT_DOUBLE_EQ(sticker->srcRatio, 1.5);
    photos::Asset noHeight;
    noHeight.pixelWidth = 10;
    sticker->setAsset(noHeight);   // no height: the ratio stays finite
    EXPECT_DOUBLE_EQ(sticker->srcRatio, 1.5);
    sticker->setImage(solidImage(40, 80));
    EXPECT_DOUBLE_EQ(sticker->srcRatio, 0.5);
    sticker->setImage(nullptr);
    EXPECT_DOUBLE_EQ(sticker->srcRatio, 0.5);

    auto copy = sticker->copiedNode();
    EXPECT_EQ(copy->tid, sticker->tid);
    copy->centerPoint = {0.1, 0.2};
    copy->widthRatio = 0.9;
    EXPECT_EQ(sticker->centerPoint, gfx::Point(0.5, 0.5));
    EXPECT_EQ(sticker->widthRatio, 0.30000001192092896);
}

TEST(StickerNode, LayerPlacesThePictureOnTheCanvas) {
    auto sticker = vl::StickerNode::make();
    sticker->setImage(solidImage(300, 200));
    sticker->centerPoint = {0.5, 0.5};
    sticker->widthRatio = 0.3;
    auto layer = sticker->stickerLayerWithCanvasSize({1000, 800});
    EXPECT_EQ(layer->bounds(), gfx::Rect(0, 0, 300, 200));
    EXPECT_EQ(layer->position(), gfx::Point(500, 400));
    EXPECT_EQ(layer->contents(), sticker->image());
    EXPECT_EQ(layer->contentsScale(), ui::Screen::main().scale());

    sticker->transformAngle = 90;
    auto turned = sticker->stickerLayerWithCanvasSize({1000, 800});
    EXPECT_NEAR(turned->frame().size.width, 200, 1e-9);
    EXPECT_NEAR(turned->frame().size.height, 300, 1e-9);

    for (double width : {0.0, -0.2}) {
        sticker->widthRatio = width;
        auto empty = sticker->stickerLayerWithCanvasSize({1000, 800});
        EXPECT_EQ(empty->bounds(), gfx::Rect());
        EXPECT_FALSE(empty->contents());
    }
    auto blank = vl::StickerNode::make();
    EXPECT_FALSE(blank->stickerLayerWithCanvasSize({100, 100})->contents());
}

// A style that fills its frame with the tint, so the rendering shows what the model passed on.
class FillStyle : public vl::WatermarkStyleView {
public:
    static inline int setupCount = 0;
    static inline std::string lastTexts;
    static inline bool lastThumb = true;
    void setupViews() override {
        ++setupCount;
        lastTexts = watermarkString + "|" + deviceString;
        lastThumb = thumb;
        setBackgroundColor(watermarkTintColor);
    }
};

class WatermarkNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("vl-watermark-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        base::paths::setOverrideRoot(root_);
        vl::WatermarkStyleRegistry::shared().registerStyle(
            vl::WatermarkTypeShotOn, [](const gfx::Rect& frame) { return std::shared_ptr<vl::WatermarkStyleView>(ui::make<FillStyle>(frame)); });
    }
    void TearDown() override {
        vl::WatermarkStyleRegistry::shared().registerStyle(vl::WatermarkTypeShotOn, nullptr);
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_;
};

TEST_F(WatermarkNodeTest, DefaultsStoreTheDeviceNameOnce) {
    EXPECT_TRUE(base::UserDefaults::standard().object("StoreKey_DeviceName").isNull());
    vl::WatermarkNode first;
    EXPECT_EQ(first.position, gfx::Point(0.5, 0.5));
    EXPECT_EQ(first.alpha, 1);
    EXPECT_EQ(first.ratio, 0.5);
    EXPECT_EQ(first.type, 0);
    EXPECT_EQ(first.title, "");
    EXPECT_FALSE(first.tintColor);
    EXPECT_EQ(first.subtitle, "iPhone 13");  // the marketing name of the default phone, iPhone14,5
    EXPECT_EQ(*base::UserDefaults::standard().object("StoreKey_DeviceName").string(), first.subtitle);

    base::UserDefaults::standard().set("StoreKey_DeviceName", base::Value(std::string("My Camera")));
    vl::WatermarkNode second;
    EXPECT_EQ(second.subtitle, "My Camera");
    auto copy = second.copiedNode();
    copy->title = "changed";
    EXPECT_EQ(second.title, "");
    EXPECT_EQ(copy->subtitle, "My Camera");
}

TEST_F(WatermarkNodeTest, RendersThroughTheRegisteredStyle) {
    vl::WatermarkNode node;
    node.type = vl::WatermarkTypeShotOn;
    node.title = "Hello";
    node.subtitle = "Phone";
    node.alpha = 0.5;
    auto picture = node.screenshotWithSize({40, 20});
    ASSERT_TRUE(picture);
    EXPECT_EQ(node.image, picture);
    EXPECT_EQ(picture->size(), (gfx::Size{40, 20}));
    EXPECT_EQ(picture->scale(), ui::Screen::main().scale());
    EXPECT_EQ(FillStyle::lastTexts, "Hello|Phone");
    EXPECT_FALSE(FillStyle::lastThumb);
    ASSERT_TRUE(node.tintColor);
    EXPECT_EQ(*node.tintColor, gfx::Color::displayP3(1, 1, 1, 1));
    gfx::RGBA8 p = picture->pixelAt(5, 5);   // white at the node's alpha
    EXPECT_NEAR(p.a, 128, 2);
    EXPECT_GE(p.r, 250);

    node.tintColor = gfx::Color::p3(0, 0, 255);
    node.alpha = 1;
    auto blue = node.screenshotWithSize({40, 20});
    EXPECT_EQ(blue->pixelAt(20, 10), (gfx::RGBA8{0, 0, 255, 255}));
}

TEST_F(WatermarkNodeTest, TypesWithoutAStyleGiveNoneAndKeepThePicture) {
    vl::WatermarkNode node;
    auto own = solidImage(4, 4);
    node.image = own;
    for (long type : {1L, 13L, 14L, -1L, 5L /* not registered here */}) {
        SCOPED_TRACE(type);
        node.type = type;
        EXPECT_FALSE(node.screenshotWithSize({40, 20}));
        EXPECT_EQ(node.image, own);
    }
    node.type = vl::WatermarkTypeShotOn;
    EXPECT_FALSE(node.screenshotWithSize({0, 20}));
    EXPECT_EQ(node.image, own);
}

TEST(RatioNode, MissingIconKeepsTitleAndRatio) {
    auto node = vl::RatioNode::nodeWithImageName("no-such-ratio-icon", "Square", "1:1", 1.0);
    EXPECT_FALSE(node->image);
    EXPECT_EQ(node->title, "Square");
    EXPECT_EQ(node->ratioString, "1:1");
    EXPECT_EQ(node->ratio, 1.0);
    EXPECT_EQ(node->cutType, 0);
    vl::ExifNode exif;
    EXPECT_FALSE(exif.device || exif.aperture || exif.thoroughfare);
}

}  // namespace
