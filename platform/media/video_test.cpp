#include "platform/media/image_generator.h"
#include "platform/media/video_asset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/base/testing/manual_clock.h"
#include "platform/photos/video.h"

namespace media {
namespace {

namespace pt = photos::testing;

class MediaVideoTest : public base::testing::ManualClockTest {
protected:
    void SetUp() override {
        ManualClockTest::SetUp();
        char pattern[] = "/tmp/vl-media-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        ManualClockTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const pt::TestVideoSpec& spec) {
        const std::string path = (dir / name).string();
        auto s = pt::writeTestVideo(path, spec);
        EXPECT_TRUE(s.ok()) << s.error();
        return path;
    }
    std::shared_ptr<const VideoAsset> open(const std::string& path) {
        auto a = VideoAsset::assetWithURL(path);
        EXPECT_TRUE(a.ok()) << a.error();
        return a.ok() ? *a : nullptr;
    }

    struct Answer {
        Time requested, actual;
        gfx::ImagePtr image;
        ImageGeneratorResult result;
        std::string error;
    };
    // Runs one batch to its end the way screens do: the answers arrive on the pool and the test
    // only waits for pending work.
    std::vector<Answer> generate(AssetImageGenerator& g, const std::vector<Time>& times,
                                 std::function<void(size_t)> after = {}) {
        auto answers = std::make_shared<std::vector<Answer>>();
        auto lock = std::make_shared<std::mutex>();
        g.generateImagesAsynchronously(times, [answers, lock, after](Time req, gfx::ImagePtr image, Time actual,
                                                                     ImageGeneratorResult r, const std::string& e) {
            size_t n;
            {
                std::lock_guard<std::mutex> l(*lock);
                answers->push_back({req, actual, std::move(image), r, e});
                n = answers->size();
            }
            if (after) after(n);
        });
        EXPECT_TRUE(base::MainLoop::runUntilIdle(5));
        std::lock_guard<std::mutex> l(*lock);
        return *answers;
    }
    std::filesystem::path dir;
};

pt::TestVideoSpec marked(pt::TestVideoCodec codec, int frames, int fps, int gop) {
    pt::TestVideoSpec s;
    s.width = 64;
    s.height = 48;
    s.frames = frames;
    s.fps = fps;
    s.codec = codec;
    s.gop = gop;
    s.indexMark = true;
    return s;
}

TEST(MediaTime, WithSecondsRoundsToTheNearestUnitAndComparesExactly) {
    EXPECT_EQ(Time::withSeconds(double(0.1f), 600).value, 60);
    EXPECT_EQ(Time::withSeconds(1.0 / 60, 30).value, 1);     // half a unit rounds up
    EXPECT_EQ(Time::withSeconds(0.049, 30).value, 1);
    EXPECT_EQ(Time::withSeconds(0.016, 30).value, 0);
    EXPECT_EQ(Time::withSeconds(-1.0 / 60, 30).value, -1);
    EXPECT_FALSE(Time::withSeconds(1, 0).isValid());
    EXPECT_FALSE(Time::withSeconds(NAN, 600).isValid());
    EXPECT_TRUE(std::isnan(Time::invalid().seconds()));
    EXPECT_EQ(Time::make(1001, 30000), Time::make(2002, 60000));
    EXPECT_LT(Time::make(1, 30), Time::make(1001, 30000));
}

// Facts of a file and the composition's frame duration: the rate's own timescale, never 0.
TEST_F(MediaVideoTest, AssetFactsAndFrameDurations) {
    struct Case {
        int fps, den, rotation;
        std::int64_t value;
        std::int32_t timescale;
        double width, height;   // as shown
    };
    const Case cases[] = {{30, 1, 0, 1, 30, 64, 48}, {30000, 1001, 0, 1001, 30000, 64, 48}, {25, 1, 90, 1, 25, 48, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        pt::TestVideoSpec spec;
        spec.fps = c.fps;
        spec.fpsDenominator = c.den;
        spec.frames = 15;
        spec.rotationDegrees = c.rotation;
        auto asset = open(write("f" + std::to_string(c.fps) + ".mp4", spec));
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->naturalSize(), (gfx::Size{64, 48}));
        EXPECT_EQ(asset->presentationSize(), (gfx::Size{c.width, c.height}));
        EXPECT_EQ(asset->rotationDegrees(), c.rotation);
        EXPECT_NEAR(asset->nominalFrameRate(), double(c.fps) / c.den, 1e-3);
        EXPECT_NEAR(asset->duration().seconds(), 15.0 * c.den / c.fps, 1e-3);
        const VideoComposition comp = VideoComposition::videoCompositionWithPropertiesOfAsset(*asset);
        EXPECT_EQ(comp.frameDuration.value, c.value);
        EXPECT_EQ(comp.frameDuration.timescale, c.timescale);
        EXPECT_EQ(comp.renderSize, (gfx::Size{c.width, c.height}));
    }
}

TEST_F(MediaVideoTest, UnreadableFilesAreErrors) {
    const std::string text = (dir / "notes.mp4").string();
    std::ofstream(text) << "not a video at all";
    EXPECT_FALSE(VideoAsset::assetWithURL(text).ok());
    EXPECT_FALSE(VideoAsset::assetWithURL((dir / "missing.mov").string()).ok());
    // A failed open answers every time of a batch as failed, in order.
    pt::TestVideoSpec spec;
    const std::string path = write("gone.mp4", spec);
    auto asset = open(path);
    std::filesystem::remove(path);
    AssetImageGenerator g(asset);
    auto answers = generate(g, {Time::make(0, 10), Time::make(5, 10)});
    ASSERT_EQ(answers.size(), 2u);
    for (const Answer& a : answers) EXPECT_EQ(a.result, ImageGeneratorResult::Failed);
    EXPECT_EQ(answers[1].requested, Time::make(5, 10));
}

// Each answer is the frame whose display interval holds the time, whatever the order of times,
// across key frames, with reordered (B) frames, at and past the end.
TEST_F(MediaVideoTest, AnswersTheFrameShownAtEachTime) {
    struct Case {
        const char* name;
        pt::TestVideoCodec codec;
        std::vector<double> seconds;
    };
    std::vector<double> dense;   // every 0.05 s as the grabber's list is summed, in single precision
    for (float t = 0; t <= 2.0f; t += 0.05f) dense.push_back(t);
    const std::vector<double> sparse = {0.0, 1.9, 0.5, 0.51, 1.2, 0.03, 2.0, 5.0, 1.99, 0.0333};
    const Case cases[] = {{"mpeg4-dense", pt::TestVideoCodec::MPEG4, dense},
                          {"h264-dense", pt::TestVideoCodec::H264, dense},
                          {"mpeg4-sparse", pt::TestVideoCodec::MPEG4, sparse},
                          {"h264-sparse", pt::TestVideoCodec::H264, sparse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = open(write(std::string(c.name) + ".mp4", marked(c.codec, 60, 30, 12)));
        ASSERT_TRUE(asset);
        AssetImageGenerator g(asset);
        std::vector<Time> times;
        for (double s : c.seconds) times.push_back(Time::withSeconds(s, 600));
        testing::resetPeakFramesHeld();
        auto answers = generate(g, times);
        ASSERT_EQ(answers.size(), times.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            SCOPED_TRACE(c.seconds[i]);
            const Answer& a = answers[i];
            EXPECT_EQ(a.requested, times[i]);
            ASSERT_EQ(a.result, ImageGeneratorResult::Succeeded) << a.error;
            const int expected = std::min(59, static_cast<int>(std::floor(times[i].seconds() * 30 + 1e-9)));
            EXPECT_EQ(pt::readTestVideoIndex(*a.image), expected);
            EXPECT_NEAR(a.actual.seconds(), expected / 30.0, 1e-6);
            EXPECT_EQ(a.image->pixelSize(), (gfx::Size{64, 48}));
        }
        EXPECT_LE(testing::peakFramesHeld(), 3);
        // A single copy agrees with the batch.
        Time actual;
        auto one = g.copyCGImageAtTime(Time::withSeconds(1.2, 600), &actual);
        ASSERT_TRUE(one.ok()) << one.error();
        EXPECT_EQ(pt::readTestVideoIndex(**one), 36);
    }
}

// The work a forward list costs: each frame decoded at most once from one seek, even where a key
// frame is stored before a time but shown after it (B-frames), and on a long way to a time the
// frames nothing refers to are left undecoded. The answers stay those of every frame.
TEST_F(MediaVideoTest, ForwardListsDecodeEachFrameAtMostOnce) {
    struct Case {
        const char* name;
        int frames, gop;
        std::vector<int> asked;   // the frames asked for, by index
        std::int64_t most;        // the most frames decoded
    };
    std::vector<int> every, sparse;
    for (int i = 0; i < 60; ++i) every.push_back(i);
    for (int i = 5; i < 60; i += 6) sparse.push_back(i);   // two times a group, between key frames
    const Case cases[] = {{"every frame", 60, 12, every, 60},
                          {"sparse", 60, 12, sparse, 60},
                          {"one late time", 120, 120, {110}, 95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = open(write(std::string("w") + std::to_string(c.gop) + ".mp4",
                                marked(pt::TestVideoCodec::H264, c.frames, 30, c.gop)));
        ASSERT_TRUE(asset);
        AssetImageGenerator g(asset);
        std::vector<Time> times;
        for (int i : c.asked) times.push_back(Time::make(i * 20 + 10, 600));   // mid-frame
        const std::int64_t before = testing::framesDecoded();
        auto answers = generate(g, times);
        const std::int64_t decoded = testing::framesDecoded() - before;
        ASSERT_EQ(answers.size(), times.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            ASSERT_EQ(answers[i].result, ImageGeneratorResult::Succeeded) << answers[i].error;
            EXPECT_EQ(pt::readTestVideoIndex(*answers[i].image), c.asked[i]);
        }
        EXPECT_LE(decoded, c.most);
        EXPECT_GE(decoded, std::int64_t(c.asked.size()));
    }
}

// The largest size is fitted after the turn and never enlarges.
TEST_F(MediaVideoTest, MaximumSizeAndTurn) {
    pt::TestVideoSpec spec;   // 64 x 48 stored, red top-left quadrant
    spec.rotationDegrees = 90;
    auto asset = open(write("turned.mp4", spec));
    ASSERT_TRUE(asset);
    struct Case {
        bool turn;
        gfx::Size maximum, expected;
    };
    const Case cases[] = {{true, {24, 24}, {18, 24}},  {true, {0, 0}, {48, 64}}, {true, {480, 640}, {48, 64}},
                          {false, {24, 24}, {24, 18}}, {false, {32, 0}, {32, 24}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum.width);
        AssetImageGenerator g(asset);
        g.appliesPreferredTrackTransform = c.turn;
        g.maximumSize = c.maximum;
        auto image = g.copyCGImageAtTime(Time::zero());
        ASSERT_TRUE(image.ok()) << image.error();
        EXPECT_EQ((*image)->pixelSize(), c.expected);
        // The stored top-left quadrant: top right once turned clockwise, top left as stored.
        const gfx::Size s = (*image)->pixelSize();
        const gfx::RGBA8 p = (*image)->pixelAt(c.turn ? int(s.width * 3 / 4) : int(s.width / 4), int(s.height / 4));
        EXPECT_GT(p.r, 180);
        EXPECT_LT(p.b, 90);
    }
}

// Cancelling ends the batch at its next frame; the rest answer cancelled, still in order, and a
// later batch runs normally.
TEST_F(MediaVideoTest, CancellingEndsTheBatchAtTheNextFrame) {
    auto asset = open(write("c.mp4", marked(pt::TestVideoCodec::H264, 30, 30, 10)));
    ASSERT_TRUE(asset);
    AssetImageGenerator g(asset);
    std::vector<Time> times;
    for (int i = 0; i < 30; ++i) times.push_back(Time::make(i, 30));
    auto answers = generate(g, times, [&g](size_t n) {
        if (n == 3) g.cancelAllImageGeneration();
    });
    ASSERT_EQ(answers.size(), 30u);
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].requested, times[i]);
        EXPECT_EQ(answers[i].result, i < 3 ? ImageGeneratorResult::Succeeded : ImageGeneratorResult::Cancelled) << i;
    }
    auto again = generate(g, {Time::make(29, 30)});
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].result, ImageGeneratorResult::Succeeded);
    EXPECT_EQ(pt::readTestVideoIndex(*again[0].image), 29);
}

}  // namespace
}  // namespace media
