/*
 * Checks the camera code at two levels: as plain functions fed with tables of cases, and as whole
 * capture runs on a clock the tests move by hand. The table tests pass node reports, options,
 * formats or points directly and need no camera. The capture runs choose sources through the
 * process-wide options, look up a device, wrap it in an input, start a session, and then take
 * photos or draw the preview. Options, device list and access prompt outlive a test, so the
 * fixture resets them.
 */
#include "platform/media/camera_discovery.h"
#include "platform/media/capture.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <filesystem>
#include <fstream>

#include "platform/base/dispatch.h"
#include "platform/base/settings.h"
#include "platform/base/testing/manual_clock.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"

namespace media {
namespace {

// Both bits are needed for a usable node: the reports below include one node without capture and
// one without streaming, and neither may come through.
constexpr std::uint32_t kCam = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;

TEST(CameraDiscovery, UsableNodesAndTheirFormats) {
    // Three nodes fail for one reason apiece: video3 does not capture, video4 cannot stream, and
    // video5 offers nothing but H.264. The other two are listed with 10 before 2 so that the
    // result has to be sorted.
    std::vector<VideoNodeReport> reports = {
        {"/dev/video10", "Second", kCam, {{V4L2_PIX_FMT_YUYV, 640, 480, 30}}},
        {"/dev/video3", "Metadata", V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, {{V4L2_PIX_FMT_YUYV, 640, 480, 30}}},
        {"/dev/video4", "Read only", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, {{V4L2_PIX_FMT_YUYV, 640, 480, 30}}},
        {"/dev/video5", "Encoded only", kCam, {{V4L2_PIX_FMT_H264, 1920, 1080, 30}}},
        {"/dev/video2",
         "Laptop",
         kCam,
         {{V4L2_PIX_FMT_YUYV, 640, 480, 30},
          {V4L2_PIX_FMT_MJPEG, 640, 480, 30},
          {V4L2_PIX_FMT_YUYV, 1920, 1080, 5},
          {V4L2_PIX_FMT_MJPEG, 1920, 1080, 30},
          {V4L2_PIX_FMT_NV12, 1280, 720, 10},
          {V4L2_PIX_FMT_H264, 3840, 2160, 30}}},
    };
    const std::vector<CameraNode> nodes = usableCameraNodes(reports);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].path, "/dev/video2");   // by node number, not by name
    EXPECT_EQ(nodes[1].path, "/dev/video10");
    EXPECT_EQ(nodes[0].name, "Laptop");
    // One format survives per size. 1920 x 1080 is above 1280 x 720, so MJPEG wins over YUYV; 640
    // x 480 is offered as both at 30 fps, and there the raw one wins. The 3840 x 2160 entry is
    // H.264 and drops out, although it is the largest.
    const std::vector<CameraFormat> expected = {{CameraEncoding::MJPEG, 1920, 1080, 30},
                                                {CameraEncoding::NV12, 1280, 720, 10},
                                                {CameraEncoding::YUYV, 640, 480, 30}};
    EXPECT_EQ(nodes[0].formats, expected);
    EXPECT_TRUE(usableCameraNodes({}).empty());
}

TEST(CameraDiscovery, SourcesForThePositions) {
    // The format lists stay empty because the choice of sources goes by the order of the nodes
    // alone.
    const std::vector<CameraNode> none, one = {{"/dev/video0", "Cam", {}}},
                                        two = {{"/dev/video0", "Built-in", {}}, {"/dev/video2", "USB", {}}};
    using K = CameraSource::Kind;
    using O = std::optional<std::string>;
    // An unset option and the option "none" are different inputs: with both options unset the
    // machine's cameras are used, while "none" counts as a given source. A default CameraSource as
    // the expectation means that the position has no camera.
    struct Case {
        const char* name;
        O back, front;
        const std::vector<CameraNode>* machine;
        bool profileBack, profileFront;
        CameraSource expectBack, expectFront;
        bool multi;
    };
    // Multi-camera needs two distinct sources, so one file given twice does not count, yet two
    // test patterns do, although they compare equal. In the last row the back still gets the
    // second node: a missing front position does not move the first node to the back.
    const Case cases[] = {
        {"no cameras", {}, {}, &none, true, true, {}, {}, false},
        {"one camera serves both", {}, {}, &one, true, true, {K::Device, "/dev/video0"}, {K::Device, "/dev/video0"}, false},
        {"first node is the front", {}, {}, &two, true, true, {K::Device, "/dev/video2"}, {K::Device, "/dev/video0"}, true},
        {"options are the only sources", O("test"), {}, &two, true, true, {K::Test, ""}, {}, false},
        {"two patterns", O("test"), O("test"), &none, true, true, {K::Test, ""}, {K::Test, ""}, true},
        {"one file twice", O("/v/a.mov"), O("/v/a.mov"), &none, true, true, {K::Video, "/v/a.mov"}, {K::Video, "/v/a.mov"}, false},
        {"picture and node", O("/p/Shot.JPG"), O("/dev/video7"), &none, true, true, {K::Picture, "/p/Shot.JPG"},
         {K::Device, "/dev/video7"}, true},
        {"none given", O("none"), O("test"), &two, true, true, {}, {K::Test, ""}, false},
        {"a profile without cameras", O("test"), O("test"), &two, false, false, {}, {}, false},
        {"a profile without a front", {}, {}, &two, true, false, {K::Device, "/dev/video2"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraAssignment a = assignCameraSources(c.back, c.front, *c.machine, c.profileBack, c.profileFront);
        EXPECT_EQ(a.back, c.expectBack);
        EXPECT_EQ(a.front, c.expectFront);
        EXPECT_EQ(a.multiCam(), c.multi);
    }
}

// A source with a fixed format list and no frames. sizeForPreset reads formats and never starts
// the source, so the other methods can return empty values.
class FixedFormats : public FrameSource {
public:
    explicit FixedFormats(std::vector<CameraFormat> f) : f_(std::move(f)) {}
    base::Status start(gfx::Size) override { return {}; }
    void stop() override {}
    gfx::Size frameSize() const override { return {}; }
    gfx::ImagePtr currentFrame() override { return nullptr; }
    std::vector<CameraFormat> formats() const override { return f_; }

private:
    std::vector<CameraFormat> f_;
};

TEST(CameraSession, PresetSizes) {
    const FixedFormats cam({{CameraEncoding::MJPEG, 3840, 2160, 15},
                            {CameraEncoding::MJPEG, 1920, 1080, 30},
                            {CameraEncoding::YUYV, 1280, 720, 30}});
    const FixedFormats small({{CameraEncoding::YUYV, 640, 480, 30}});
    struct Case {
        const FrameSource* source;
        SessionPreset preset;
        std::optional<gfx::Size> expected;
    };
    // High skips 3840 x 2160 because it runs at 15 fps, but asking for that size by name still
    // gets it. The small camera lacks 1920 x 1080 and so gives no size for that preset, while High
    // falls to what it has.
    const Case cases[] = {
        {&cam, SessionPreset::High, gfx::Size{1920, 1080}},   // the largest at 25 fps or more
        {&cam, SessionPreset::Hd4K3840x2160, gfx::Size{3840, 2160}},
        {&cam, SessionPreset::Hd1280x720, gfx::Size{1280, 720}},
        {&small, SessionPreset::Hd1920x1080, std::nullopt},
        {&small, SessionPreset::High, gfx::Size{640, 480}},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureSession::sizeForPreset(c.preset, *c.source), c.expected);
}

TEST(CameraPreview, PointOfInterestUnderAspectFill) {
    struct Case {
        gfx::Point p;
        gfx::Size bounds, frame;
        bool mirrored;
        gfx::Point expected;
    };
    // In the narrow case the scale is max(40 / 1920, 100 / 1080), so the frame is shown 177.78
    // wide in a layer of 40. The left edge of the layer then lies (177.78 - 40) / 2 = 68.89 into
    // it, which is 0.3875 of the width.
    const Case cases[] = {
        {{50, 50}, {100, 100}, {200, 100}, false, {0.5, 0.5}},
        {{0, 0}, {100, 100}, {200, 100}, false, {0.25, 0}},     // the sides are cut off
        {{0, 0}, {100, 100}, {200, 100}, true, {0.75, 0}},      // a mirror shows the other side
        {{100, 100}, {100, 100}, {200, 100}, false, {0.75, 1}},
        {{0, 0}, {40, 100}, {1920, 1080}, false, {0.5 - 20.0 / 177.77777777777777, 0}},
        {{-30, 500}, {100, 100}, {100, 100}, false, {0, 1}},    // clamped
    };
    for (const Case& c : cases) {
        const gfx::Point got = pointOfInterestForPoint(c.p, c.bounds, c.frame, c.mirrored);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9);
        EXPECT_NEAR(got.y, c.expected.y, 1e-9);
    }
}

// Gives a test a temporary directory, which also serves as the configuration directory so that a
// stored access answer stays out of the user's own settings, and a profile with both camera
// positions.
class CameraTest : public base::testing::ManualClockTest {
protected:
    void SetUp() override {
        ManualClockTest::SetUp();
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char pattern[] = "/tmp/vl-camera-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        CaptureDevice::setProfilePositions(true, true);
    }
    void TearDown() override {
        ManualClockTest::TearDown();
        // These three calls undo process-wide state; otherwise the next test would start with this
        // one's sources, devices or prompt.
        setCameraSourceOptions(std::nullopt, std::nullopt);
        CaptureDevice::resetDiscovery();
        CaptureDevice::setAccessPrompt(nullptr);
        ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The reset is needed because discovery keeps its device list; without it a lookup after the
    // first would still return devices for the earlier options.
    void useSources(std::optional<std::string> back, std::optional<std::string> front) {
        setCameraSourceOptions(std::move(back), std::move(front));
        CaptureDevice::resetDiscovery();
    }
    // A 200 x 100 picture, red on the left half and blue on the right.
    std::string halves() {
        auto ctx = gfx::BitmapContext::create(200, 100, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
        ctx->setFillColor(gfx::Color::srgb255(255, 0, 0));
        ctx->fillRect({{0, 0}, {100, 100}});
        ctx->setFillColor(gfx::Color::srgb255(0, 0, 255));
        ctx->fillRect({{100, 0}, {100, 100}});
        const std::string path = (dir / "halves.png").string();
        const auto png = gfx::encodePNG(*ctx->makeImage());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return path;
    }
    std::filesystem::path dir;
};

// Collects what the delegate receives. photos and errors grow together, so the same index in both
// belongs to one capture, and onMain stays false once a callback has arrived on another thread.
struct PhotoCatcher : CapturePhotoCaptureDelegate {
    std::vector<CapturePhoto> photos;
    std::vector<std::string> errors;
    bool onMain = true;
    void didFinishProcessingPhoto(CapturePhotoOutput&, const CapturePhoto& photo, const std::string& error) override {
        onMain = onMain && base::DispatchQueue::isMainThread();
        photos.push_back(photo);
        errors.push_back(error);
    }
};

// On the driven clock a test camera's photo is the frame of the clock time since the start, at the
// session's size, so the same script takes the same shots.
TEST_F(CameraTest, TestCameraPhotosFollowTheClock) {
    useSources("test", "test");
    EXPECT_TRUE(CaptureDevice::isMultiCamSupported());
    auto back = CaptureDevice::defaultDevice(CaptureDevicePosition::Back);
    auto front = CaptureDevice::defaultDevice(CaptureDevicePosition::Front);
    ASSERT_TRUE(back && front);
    // Equal test sources still get separate devices, because the pattern differs by position.
    EXPECT_NE(back, front);
    EXPECT_TRUE(back->isFocusPointOfInterestSupported());

    struct Case {
        SessionPreset preset;
        double at;
        int frame;
        gfx::Size size;
    };
    // The frame is the whole part of seconds times 30: 2.51 s gives 75.3, so frame 75. The rounds
    // share one device, so frame 0 in the last row also shows that a new start counts from zero
    // again.
    const Case cases[] = {{SessionPreset::High, 1.0, 30, {1920, 1080}},
                          {SessionPreset::Hd1280x720, 2.51, 75, {1280, 720}},
                          {SessionPreset::High, 0, 0, {1920, 1080}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        CaptureSession session;
        session.sessionPreset = c.preset;
        auto input = CaptureDeviceInput::deviceInputWithDevice(back);
        ASSERT_TRUE(input.ok()) << input.error();
        session.addInput(*input);
        auto output = std::make_shared<CapturePhotoOutput>();
        session.addOutput(output);
        ASSERT_TRUE(session.startRunning().ok());
        base::Clock::advance(c.at);
        // The output holds the delegate weakly, so this pointer has to live until the main loop
        // has delivered the photo.
        auto catcher = std::make_shared<PhotoCatcher>();
        output->capturePhoto(catcher);
        EXPECT_TRUE(base::MainLoop::runUntilIdle(0));   // the photo is pending work
        ASSERT_EQ(catcher->photos.size(), 1u);
        EXPECT_TRUE(catcher->onMain);
        ASSERT_TRUE(catcher->photos[0].image) << catcher->errors[0];
        EXPECT_EQ(catcher->photos[0].image->pixelSize(), c.size);
        EXPECT_EQ(testPatternFrameNumber(*catcher->photos[0].image), c.frame);
        EXPECT_FALSE(catcher->photos[0].fileDataRepresentation().empty());
        session.stopRunning();
    }
}

// The preview fills its layer and mirrors a front camera; photos are never mirrored.
TEST_F(CameraTest, PreviewFillsAndMirrorsTheFront) {
    const std::string picture = halves();
    for (bool front : {false, true}) {
        SCOPED_TRACE(front);
        // One position gets the picture and the other stays unset. As soon as one option is given
        // the machine's cameras are left out, so the result does not depend on the hardware.
        useSources(front ? std::optional<std::string>() : picture, front ? std::optional<std::string>(picture) : std::nullopt);
        auto device = CaptureDevice::defaultDevice(front ? CaptureDevicePosition::Front : CaptureDevicePosition::Back);
        ASSERT_TRUE(device);
        CaptureSession session;
        session.addInput(*CaptureDeviceInput::deviceInputWithDevice(device));
        auto output = std::make_shared<CapturePhotoOutput>();
        session.addOutput(output);
        // The picture is decoded at the start, so the preview below has nothing to show before
        // this.
        ASSERT_TRUE(session.startRunning().ok());

        CaptureVideoPreviewLayer preview(device);
        preview.layer()->setBounds({{0, 0}, {100, 100}});
        // A tenth of a second is longer than the preview's interval of 1/30 s, so at least one
        // refresh is due when the loop is drained.
        base::Clock::advance(0.1);   // the refresh timer
        base::MainLoop::drain();
        auto ctx = gfx::BitmapContext::create(100, 100, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB(),
                                              gfx::BitmapContext::Origin::TopLeft);
        preview.layer()->renderInContext(*ctx);
        gfx::ImagePtr shown = ctx->makeImage();
        // Aspect fill: the middle 100 x 100 of the picture, whose halves meet in the middle.
        const gfx::RGBA8 left = shown->pixelAt(25, 50), right = shown->pixelAt(75, 50);
        // Layer x = 25 shows picture x = 75, in the red half, and layer x = 75 shows x = 125, in
        // the blue half. Mirroring swaps the two.
        EXPECT_GT(front ? left.b : left.r, 200);
        EXPECT_GT(front ? right.r : right.b, 200);
        EXPECT_EQ(preview.isMirrored(), front);
        const gfx::Point poi = preview.captureDevicePointOfInterestForPoint({0, 50});
        EXPECT_NEAR(poi.x, front ? 0.75 : 0.25, 1e-9);

        auto catcher = std::make_shared<PhotoCatcher>();
        output->capturePhoto(catcher);
        base::MainLoop::runUntilIdle(0);
        ASSERT_EQ(catcher->photos.size(), 1u);
        ASSERT_TRUE(catcher->photos[0].image);
        EXPECT_EQ(catcher->photos[0].image->pixelSize(), (gfx::Size{200, 100}));   // a picture keeps its size
        // Picture x = 10 is red for both positions; a mirrored photo would be blue there.
        EXPECT_GT(catcher->photos[0].image->pixelAt(10, 50).r, 200);               // unmirrored
    }
}

TEST_F(CameraTest, MissingAndBrokenSourcesAreErrors) {
    const std::string broken = (dir / "broken.jpg").string();
    std::ofstream(broken) << "not a picture";
    useSources((dir / "gone.mov").string(), broken);
    // A missing file is refused when the input is made. The broken picture exists, so its input is
    // accepted and the failure comes from startRunning, which has to decode it.
    EXPECT_FALSE(CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDevice(CaptureDevicePosition::Back)).ok());
    auto input = CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDevice(CaptureDevicePosition::Front));
    ASSERT_TRUE(input.ok());
    CaptureSession session;
    session.addInput(*input);
    auto output = std::make_shared<CapturePhotoOutput>();
    session.addOutput(output);
    EXPECT_FALSE(session.startRunning().ok());
    EXPECT_FALSE(session.isRunning());
    // The failed start leaves the session stopped, so the photo arrives with an error text and no
    // image; the delegate is still called.
    auto catcher = std::make_shared<PhotoCatcher>();
    output->capturePhoto(catcher);
    base::MainLoop::runUntilIdle(0);
    ASSERT_EQ(catcher->errors.size(), 1u);
    EXPECT_FALSE(catcher->errors[0].empty());
    EXPECT_FALSE(catcher->photos[0].image);

    useSources("none", std::nullopt);
    EXPECT_EQ(CaptureDevice::defaultDevice(CaptureDevicePosition::Back), nullptr);
    EXPECT_FALSE(CaptureDeviceInput::deviceInputWithDevice(nullptr).ok());
}

// Access is asked once through the installed prompt; a refusal is remembered and refuses at once.
TEST_F(CameraTest, RefusedAccessIsRememberedUnderTheSharedKey) {
    ASSERT_EQ(CaptureDevice::authorizationStatus(), CameraAuthorizationStatus::NotDetermined);
    int asked = 0;
    CaptureDevice::setAccessPrompt([&asked](std::function<void(bool)> answer) {
        ++asked;
        // The answer comes later through the main queue, so both requests below are made while the
        // question is open and have to share it.
        base::DispatchQueue::main().async([answer] { answer(false); });
    });
    std::vector<bool> answers;
    // Handlers run on the global queue, possibly at the same time, so the vector needs a lock.
    std::mutex m;
    for (int i = 0; i < 2; ++i)
        CaptureDevice::requestAccess([&](bool granted) {
            std::lock_guard<std::mutex> l(m);
            answers.push_back(granted);
        });
    EXPECT_TRUE(base::MainLoop::runUntilIdle(1));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(CaptureDevice::authorizationStatus(), CameraAuthorizationStatus::Denied);
    // 2 is the stored number for Denied. The literal key and number pin down the stored form, so a
    // change to either shows up here.
    EXPECT_EQ(base::UserDefaults::standard().integerForKey("VistaloomCameraAuthorization"), 2);
    // This request is answered from the stored refusal: the third answer arrives while the count
    // of questions stays at one.
    CaptureDevice::requestAccess([&](bool granted) {
        std::lock_guard<std::mutex> l(m);
        answers.push_back(granted);
    });
    EXPECT_TRUE(base::MainLoop::runUntilIdle(1));
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers.back());
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace media
