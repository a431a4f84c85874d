#include <gtest/gtest.h>

#include "marks/photo_frame_data_manager.h"
#include "platform/gfx/codec.h"

namespace {

TEST(PhotoFrameDataManager, OneCatalogueOfTheTwoBuiltInFrames) {
    vl::PhotoFrameDataManager& first = vl::PhotoFrameDataManager::defaultManager();
    vl::PhotoFrameDataManager& second = vl::PhotoFrameDataManager::defaultManager();
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(second.photoFrameArray.size(), 2u);

    struct Expected {
        double left, right, top, bottom, red, green, blue, contentWidth;
    };
    const Expected expected[] = {{73, 77, 76, 74, 255, 255, 255, 600}, {77, 77, 77, 77, 241, 23, 12, 596}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto& f = *second.photoFrameArray[i];
        const Expected& e = expected[i];
        EXPECT_EQ(f.width(), 750);
        EXPECT_EQ(f.height(), 750);
        EXPECT_EQ(f.paddingLeft, e.left);
        EXPECT_EQ(f.paddingRight, e.right);
        EXPECT_EQ(f.paddingTop, e.top);
        EXPECT_EQ(f.paddingBottom, e.bottom);
        EXPECT_EQ(f.edgeLeftRatio, 0.30000001192092896);  // single precision 0.3
        EXPECT_EQ(f.bgRed, e.red);
        EXPECT_EQ(f.bgGreen, e.green);
        EXPECT_EQ(f.bgBlue, e.blue);
        EXPECT_DOUBLE_EQ(f.contentRatio(), 1.0);
        EXPECT_DOUBLE_EQ(f.contentWidthRatio() * f.width(), e.contentWidth);
        // The frame picture is in the bundle, at the size the frame describes, and its photo window
        // is transparent while the frame itself is opaque.
        ASSERT_TRUE(f.url);
        gfx::DecodeResult png = gfx::decodeFile(*f.url);
        ASSERT_TRUE(png) << png.error();
        EXPECT_EQ(png->image->pixelSize(), gfx::Size(750, 750));
        EXPECT_EQ(png->image->pixelAt(375, 375).a, 0);
        EXPECT_EQ(png->image->pixelAt(int(e.left / 2), 375).a, 255);
    }
    // The list is built anew on each call, so editing a copy leaves the catalogue alone.
    auto fresh = vl::PhotoFrameDataManager::defaultPhotoFrameArray();
    fresh[0]->paddingLeft = 0;
    EXPECT_EQ(second.photoFrameArray[0]->paddingLeft, 73);
}

TEST(PhotoFrameObject, SizesOfOneOrLessReadAsOne) {
    vl::PhotoFrameObject frame;
    frame.paddingLeft = 10;
    frame.setWidth(0);
    frame.setHeight(-3);
    EXPECT_EQ(frame.width(), 1);
    EXPECT_EQ(frame.height(), 1);
    EXPECT_EQ(frame.ratio(), 1);
    EXPECT_EQ(frame.paddingLeftRatio(), 10);
    frame.setWidth(200);
    EXPECT_EQ(frame.ratio(), 200);
}

}  // namespace
