// The Grid photo model: defaults, crops for a target ratio, the device frame's effects and the
// content box, and the picked-photo model's placement.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gfx/codec.h"
#include "platform/gfx/test_support.h"
#include "toolkit/image_node.h"

namespace vl {
namespace {

std::shared_ptr<DeviceModel> device(std::int64_t mId, int w, int h, int left, int top, int right, int bottom) {
    auto d = std::make_shared<DeviceModel>();
    d->mId = mId;
    d->setWidth(w);
    d->setHeight(h);
    d->setPaddingLeft(left);
    d->setPaddingTop(top);
    d->setPaddingRight(right);
    d->setPaddingBottom(bottom);
    return d;
}

TEST(ImageNode, ANewNode) {
    ImageNode n;
    EXPECT_EQ(n.imgSrcWidth, 720);
    EXPECT_EQ(n.imgSrcHeight, 720);
    EXPECT_EQ(n.imgClipRect().size.width, 720);
    EXPECT_EQ(n.contentScale(), 1);
    EXPECT_EQ(n.contentCenter.x, 0.5);
    EXPECT_EQ(n.bgColorArray.size(), 1u);
    EXPECT_EQ(n.bgDirection, 2);
    EXPECT_EQ(n.filterType, 0);
    EXPECT_TRUE(n.watermark);
    EXPECT_NE(n.watermark, ImageNode().watermark);
    EXPECT_TRUE(n.stickerNodeArray.empty() && n.textNodeArray.empty());
    EXPECT_TRUE(n.emptyNode());
    EXPECT_EQ(n.contentTargetRatio(), 1);
}

TEST(ImageNode, CropsForATargetRatio) {
    struct Case {
        double w, h, target;
        double x, y, cw, ch;
    } cases[] = {
        {4000, 3000, 1, -0.125, 0, 0.75, 1},
        {4000, 3000, 0, 0, 0, 1, 1},                 // the source's own ratio
        {4000, 3000, 4.0 / 3, 0, 0, 1, 1},           // a tie keeps the full width
        {3000, 4000, 1, 0, -0.125, 1, 0.75},
        {1000, 1000, 2, 0, -0.25, 1, 0.5},
    };
    for (const Case& c : cases) {
        ImageNode n;
        n.imgSrcWidth = c.w;
        n.imgSrcHeight = c.h;
        n.reloadWithTargetRatio(c.target);
        EXPECT_TRUE(n.imgCropped);
        EXPECT_NEAR(n.imgXRatio, c.x, 1e-12) << c.w << "x" << c.h << " @" << c.target;
        EXPECT_NEAR(n.imgYRatio, c.y, 1e-12);
        EXPECT_NEAR(n.imgWidthRatio, c.cw, 1e-12);
        EXPECT_NEAR(n.imgHeightRatio, c.ch, 1e-12);
        EXPECT_EQ(n.nodeTargetRatio, c.target);
    }
    ImageNode zero;
    zero.imgSrcWidth = 0;
    EXPECT_EQ(zero.imgSrcRatio(), 1);
}

TEST(ImageNode, DeviceFrames) {
    ImageNode n;
    n.imgSrcWidth = 4000;
    n.imgSrcHeight = 3000;
    auto phone = device(12, 1000, 2000, 100, 200, 100, 200);   // screen 800 x 1600: ratio 0.5
    n.setDevice(phone);
    EXPECT_EQ(n.contentScale(), 0.75);
    n.reloadWithTargetRatio(3);   // any asked ratio gives the device screen's
    EXPECT_NEAR(n.imgWidthRatio * 4000 / (n.imgHeightRatio * 3000), phone->contentRatio(), 1e-6);
    n.setDevice(device(5, 1000, 2000, 0, 0, 0, 0));
    EXPECT_EQ(n.contentScale(), 1);   // 0.75 is stored, but small ids show full size
    n.setDevice(nullptr);
    EXPECT_EQ(n.contentScale(), 1);

    // The device screen's frame, with fractions formed in single precision.
    n.setDevice(phone);
    const gfx::Rect m = n.maskFrameWithSize({300, 600});
    EXPECT_EQ(m.origin.x, 300 * double(100.0f / 1000.0f));
    EXPECT_EQ(m.size.height, 600 * double(1 - 400.0f / 2000.0f));
    // The content box keeps the device's ratio.
    const gfx::Rect b = n.contentBoundsWithSize({400, 400});
    EXPECT_NEAR(b.size.width / b.size.height, phone->deviceRatio(), 1e-6);
    EXPECT_NEAR(b.size.height, 400 * 0.75, 1e-9);
}

TEST(ImageNode, SizesAndBoxes) {
    ImageNode n;
    n.setContentScale(0.5);
    n.setContentTargetRatio(2);
    const gfx::Rect b = n.contentBoundsWithSize({400, 300});
    EXPECT_EQ(b.size.width, 150);
    EXPECT_EQ(b.size.height, 75);
    EXPECT_EQ(n.maskFrameWithSize({400, 300}).size.width, 400);
    EXPECT_EQ(n.nodeSizeWithMaxSize({300, 300}).height, 150);
    n.setContentTargetRatio(0.5);
    EXPECT_EQ(n.nodeSizeWithMaxSize({300, 300}).width, 150);
    EXPECT_EQ(n.nodeSizeWithWidth(100).height, 200);
    EXPECT_EQ(n.nodeSizeWithHeight(100).width, 50);
    // The whole source drawn so the crop is 300 wide.
    n.imgSrcWidth = 4000;
    n.imgSrcHeight = 3000;
    n.reloadWithTargetRatio(1);
    const gfx::Rect f = n.imgFrameWithWidth(300);
    EXPECT_NEAR(f.size.width, 400, 1e-9);
    EXPECT_NEAR(f.origin.x, -50, 1e-9);
}

TEST(ImageNode, Sources) {
    gfx::test::TempDir dir;
    auto b = gfx::Bitmap::create(30, 20, gfx::AlphaInfo::NoneSkipFirst);
    b->fill({10, 20, 30, 255});
    const auto png = gfx::encodePNG(*gfx::Image::make(b));
    {
        std::ofstream f(dir.file("p.png"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    ImageNode n;
    n.setupWithPhoto(dir.file("p.png"), 0);
    ASSERT_TRUE(n.image);
    EXPECT_EQ(n.imgSrcWidth, 30);
    EXPECT_FALSE(n.emptyNode());

    photos::Asset a;
    a.localIdentifier = "x";
    a.pixelWidth = 4000;
    a.pixelHeight = 3000;
    n.setupWithPhoto(a, 1);
    EXPECT_FALSE(n.image);
    EXPECT_TRUE(n.filePath.empty());
    EXPECT_EQ(n.imgSrcWidth, 4000);
    EXPECT_EQ(n.imgWidthRatio, 0.75);

    // A path that names no readable file: not empty, no image, sizes kept.
    n.setupWithPhoto(std::string(dir.file("missing.jpg")), 0);
    EXPECT_FALSE(n.emptyNode());
    EXPECT_FALSE(n.image);
    EXPECT_FALSE(n.asset);
    EXPECT_EQ(n.imgSrcWidth, 4000);
    n.setupWithPhoto(std::monostate{}, 0);
    EXPECT_TRUE(n.emptyNode());
}

TEST(PhotoNode, PlacementIsComputedOnceThenKeptAsFractions) {
    photos::Asset a;
    a.pixelWidth = 400;
    a.pixelHeight = 200;
    auto nodes = PhotoNode::photoNodesWithAssets({a});
    ASSERT_EQ(nodes.size(), 1u);
    PhotoNode& n = *nodes[0];
    const gfx::Rect f = n.frameWithSize({100, 100});   // box narrower than the photo
    EXPECT_EQ(f.size.height, 100);
    EXPECT_EQ(f.size.width, 200);
    EXPECT_EQ(f.origin.x, -50);
    EXPECT_EQ(n.ratioRect.size.width, 0.5);
    // Later calls read the stored fractions of the source.
    const gfx::Rect g = n.frameWithSize({10, 10});
    EXPECT_EQ(g.origin.x, 400 * -0.25);
    PhotoNode empty;
    EXPECT_NO_FATAL_FAILURE(empty.frameWithSize({0, 0}));
}

}  // namespace
}  // namespace vl
