#include "toolkit/image_manager.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/base/dispatch.h"
#include "platform/photos/request_test_support.h"

namespace {

using namespace photos::testing;

class LoaderFixture : public LibraryFixture {};

TEST_F(LoaderFixture, ThumbnailsAreUprightAtTheRequestedSizesAndSynchronous) {
    auto stored = markedPicture(400, 300);
    writeBytes(root / "up.jpg", jpegWithOrientation(*stored, 1));
    writeBytes(root / "right.jpg", jpegWithOrientation(*stored, 6));   // stored sideways
    openLibrary();
    struct Case { const char* file; gfx::Size target; gfx::Size expected; bool markerTopRight; };
    const Case cases[] = {
        {"up.jpg", {200, 200}, {267, 200}, false},
        {"up.jpg", {100, 100}, {134, 101}, false},   // the long side rounded up first
        {"right.jpg", {200, 200}, {200, 267}, true},   // turned a quarter clockwise: marker top-right
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        gfx::ImagePtr image;
        std::string name, url;
        vl::ImageManager::sharedInstance().getThumbImageFromPHAsset(
            assetNamed(c.file), c.target, true, [&](const gfx::ImagePtr& i, const std::string& n, const std::string& u) {
                image = i;
                name = n;
                url = u;
            });
        ASSERT_TRUE(image);   // delivered before the call returned
        EXPECT_EQ(image->orientation(), gfx::Orientation::Up);
        EXPECT_EQ(image->pixelSize(), c.expected);
        EXPECT_EQ(name, c.file);
        EXPECT_EQ(fs::path(url).filename(), c.file);
        const int w = int(c.expected.width), h = int(c.expected.height);
        EXPECT_TRUE(near(image->pixelAt(c.markerTopRight ? w - 5 : 5, 5), kMarker));
        EXPECT_TRUE(near(image->pixelAt(c.markerTopRight ? 5 : w - 5, h - 5), kBackground));
    }
}

TEST_F(LoaderFixture, MissingPicturesStaySilentAndWrongKindsAreIgnored) {
    writeBytes(root / "IMG_0001.jpg", jpegWithOrientation(*markedPicture(40, 30), 1));
    openLibrary();
    photos::Asset asset = assetNamed("IMG_0001.jpg");
    fs::remove(root / "IMG_0001.jpg");

    bool thumbCalled = false;
    vl::ImageManager::sharedInstance().getThumbImageFromPHAsset(
        asset, {100, 100}, true, [&](const gfx::ImagePtr&, const std::string&, const std::string&) { thumbCalled = true; });
    EXPECT_FALSE(thumbCalled);

    std::optional<std::size_t> dataSize;
    vl::ImageManager::sharedInstance().getOriginalFromAsset(
        asset, true, [&](const base::Value::Data& d, const std::string&, const base::Value&) { dataSize = d.size(); });
    ASSERT_TRUE(dataSize.has_value());
    EXPECT_EQ(*dataSize, 0u);

    bool videoCalled = false;
    vl::ImageManager::sharedInstance().requestVideoFromPHAsset(asset, [&](const std::string&, const base::Value&) {
        videoCalled = true;
    });
    asset.mediaSubtypes = photos::MediaSubtypePhotoLive | photos::MediaSubtypePhotoHDR;
    vl::ImageManager::sharedInstance().requestLivePhotoFromPHAsset(
        asset, {100, 100}, [&](const photos::LivePhotoPtr&, const base::Value&) { videoCalled = true; });
    base::MainLoop::runUntilIdle(5);
    EXPECT_FALSE(videoCalled);

    EXPECT_EQ(vl::ImageManager::fileNameWithAsset(asset), "IMG_0001");
    photos::Asset unnamed;
    EXPECT_FALSE(vl::ImageManager::fileNameWithAsset(unnamed).empty());
    photos::Asset gif;
    gif.filename = "anim.gif";
    EXPECT_FALSE(vl::ImageManager::isImageWithPHAsset(gif));
    EXPECT_TRUE(vl::ImageManager::isImageWithPHAsset(unnamed));
}

}  // namespace
