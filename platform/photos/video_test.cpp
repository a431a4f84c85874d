#include "platform/photos/video.h"

#include <gtest/gtest.h>

#include "platform/base/files.h"

#include "platform/photos/request_test_support.h"

namespace photos {
namespace {

using testing::near;

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vl-video-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

// 10 frames at 10 fps, stored 64 x 48, with each rotation a player applies: the probe reports the
// shown size and the poster frame is drawn as shown, with the stored top-left quadrant where the
// turn puts it.
TEST_F(VideoTest, ProbeAndPosterFrameFollowTheDisplayRotation) {
    struct Case {
        int rotation;
        int width, height;        // as shown
        bool markerLeft, markerTop;
    };
    const Case cases[] = {{0, 64, 48, true, true}, {90, 48, 64, false, true}, {180, 64, 48, false, false},
                          {270, 48, 64, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        const std::string path = (dir / ("r" + std::to_string(c.rotation) + ".mp4")).string();
        testing::TestVideoSpec spec;
        spec.rotationDegrees = c.rotation;
        spec.creationTime = "2021-06-01T12:00:00.000000Z";
        ASSERT_TRUE(testing::writeTestVideo(path, spec).ok());

        base::Result<VideoProbe> probed = probeVideo(path);
        ASSERT_TRUE(probed.ok()) << probed.error();
        const VideoProbe& p = *probed;
        EXPECT_EQ(p.pixelWidth, c.width);
        EXPECT_EQ(p.pixelHeight, c.height);
        EXPECT_NEAR(p.duration, 1.0, 0.05);
        EXPECT_NEAR(p.frameRate, 10.0, 0.01);
        ASSERT_TRUE(p.creationDate.has_value());
        // 2021-06-01 12:00:00 UTC.
        EXPECT_DOUBLE_EQ(p.creationDate->sinceReferenceDate, 1622548800.0 - 978307200.0);

        auto poster = posterFrame(path);
        ASSERT_TRUE(poster.ok()) << poster.error();
        const gfx::ImagePtr& image = *poster;
        ASSERT_EQ(image->orientation(), gfx::Orientation::Up);
        ASSERT_EQ(image->pixelSize(), (gfx::Size{double(c.width), double(c.height)}));
        EXPECT_FALSE(image->hasAlpha());
        const int qx = c.markerLeft ? c.width / 4 : c.width * 3 / 4;
        const int qy = c.markerTop ? c.height / 4 : c.height * 3 / 4;
        EXPECT_TRUE(near(image->pixelAt(qx, qy), spec.corner));
        EXPECT_TRUE(near(image->pixelAt(c.width - 1 - qx, c.height - 1 - qy), spec.fill));

        // Reduced: the longest side is the one asked for.
        auto small = posterFrame(path, 32);
        ASSERT_TRUE(small.ok()) << small.error();
        EXPECT_EQ(std::max((*small)->pixelSize().width, (*small)->pixelSize().height), 32);
    }
}

TEST_F(VideoTest, BrokenAndForeignFilesGiveErrors) {
    const std::string good = (dir / "good.mp4").string();
    ASSERT_TRUE(testing::writeTestVideo(good).ok());
    base::Result<base::Value::Data> read = base::files::readFile(good);
    ASSERT_TRUE(read.ok()) << read.error();
    const base::Value::Data bytes = *read;

    struct Case {
        const char* name;
        base::Value::Data bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated.mp4", base::Value::Data(bytes.begin(), bytes.begin() + bytes.size() / 3)});
    cases.push_back({"empty.mp4", {}});
    cases.push_back({"noise.mov", base::Value::Data(4096, 0x5A)});
    // A picture with a video's name: only MP4 and QuickTime files are opened.
    cases.push_back({"picture.mp4", gfx::encodePNG(*testing::markedPicture(16, 16))});
    // A playlist that points elsewhere is never followed.
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + good + "\n#EXT-X-ENDLIST\n";
    cases.push_back({"playlist.mp4", base::Value::Data(playlist.begin(), playlist.end())});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        testing::writeBytes(path, c.bytes);
        base::Result<VideoProbe> p = probeVideo(path);
        auto poster = posterFrame(path, 64);
        EXPECT_FALSE(poster.ok());
        EXPECT_FALSE(poster.error().empty());
        EXPECT_FALSE(p.ok());
        EXPECT_FALSE(p.error().empty());
    }
    EXPECT_FALSE(probeVideo(dir / "missing.mp4").ok());
}

}  // namespace
}  // namespace photos
