/*
 * Turns a chosen camera source into frames and carries those frames to photos and a preview.
 * Device lookup runs discovery once, caches the list, and gives a device its own frame source. A
 * session starts and stops the sources of its inputs and links inputs to photo outputs through
 * connections. Photos and the preview then pull the current frame from the device's source when
 * they want one; nothing is pushed to them. A source therefore has to be started before it gives
 * frames. Discovery and the access question are process-wide and have separate locks.
 */
#include "platform/media/capture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"
#include "platform/media/image_generator.h"
#include "platform/photos/video_internal.h"

namespace media {

namespace {

constexpr double kPatternRate = 30.0;
// Bits in the frame-number strip, shared by the drawing and by testPatternFrameNumber so that the
// two agree. Higher bits are not drawn: frame 65537 reads back as 1.
constexpr int kStripCells = 16;

const char* positionName(CaptureDevicePosition p) {
    switch (p) {
        case CaptureDevicePosition::Back: return "BACK";
        case CaptureDevicePosition::Front: return "FRONT";
        default: return "CAMERA";
    }
}

// ---- The moving test pattern ---------------------------------------------------------------------

class TestPatternSource : public FrameSource {
public:
    explicit TestPatternSource(CaptureDevicePosition p) : position_(p) {}
    base::Status start(gfx::Size requested) override {
        std::lock_guard<std::mutex> l(mutex_);
        // Asking for more than 1280 x 720 in either dimension gives 1920 x 1080. An empty size,
        // which the session passes when a preset is not offered, gives 1280 x 720.
        size_ = requested.width > 1280 || requested.height > 720 ? gfx::Size{1920, 1080} : gfx::Size{1280, 720};
        started_ = base::Clock::now();
        running_ = true;
        // Without this, frame 0 of the previous run could be returned as frame 0 of the new one,
        // at the old size.
        cachedNumber_ = -1;
        cached_.reset();
        return {};
    }
    // The cached image is kept, so currentFrame goes on returning the last frame drawn in this
    // run.
    void stop() override {
        std::lock_guard<std::mutex> l(mutex_);
        running_ = false;
    }
    gfx::Size frameSize() const override { return size_; }
    std::vector<CameraFormat> formats() const override {
        return {{CameraEncoding::YUYV, 1920, 1080, 30}, {CameraEncoding::YUYV, 1280, 720, 30}};
    }
    bool hasFocusPoint() const override { return true; }
    void setFocusPoint(gfx::Point p) override {
        std::lock_guard<std::mutex> l(mutex_);
        focus_ = p;
        // Frame numbers start at 0, so -1 matches none and the next call redraws with the cross in
        // its new place, even within the same thirtieth of a second.
        cachedNumber_ = -1;
    }
    gfx::ImagePtr currentFrame() override {
        std::lock_guard<std::mutex> l(mutex_);
        if (!running_) return cached_;
        const double elapsed = std::max(0.0, base::Clock::now() - started_);
        // The small addend keeps a product that lands just below a whole number from losing a
        // frame: 1.0 s has to give 30, not 29, and 2.51 s gives 75.3 and so 75.
        const long number = static_cast<long>(std::floor(elapsed * kPatternRate + 1e-9));
        if (number != cachedNumber_ || !cached_) {
            cached_ = draw(number, elapsed);
            cachedNumber_ = number;
        }
        return cached_;
    }

private:
    // Expects mutex_ to be held, as it reads size_ and focus_. Bars, strip, cross and caption are
    // placed in fractions of the frame, so they sit alike at both sizes.
    gfx::ImagePtr draw(long number, double elapsed) const {
        const int w = static_cast<int>(size_.width), h = static_cast<int>(size_.height);
        auto ctx = gfx::BitmapContext::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB(),
                                              gfx::BitmapContext::Origin::TopLeft);
        if (!ctx) return nullptr;
        const bool back = position_ == CaptureDevicePosition::Back;
        ctx->setFillColor(back ? gfx::Color::srgb255(30, 60, 120) : gfx::Color::srgb255(120, 60, 30));
        ctx->fillRect({{0, 0}, {double(w), double(h)}});
        // Eight colour bars, and a white bar sweeping across once every four seconds.
        static const int bars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                       {235, 16, 235}, {235, 16, 16},   {16, 16, 235},  {40, 40, 40}};
        const double barW = w / 8.0;
        for (int i = 0; i < 8; ++i) {
            ctx->setFillColor(gfx::Color::srgb255(bars[i][0], bars[i][1], bars[i][2]));
            ctx->fillRect({{i * barW, h * 0.55}, {barW, h * 0.2}});
        }
        // One sweep takes 120 frames. Frame 60 is half way, so at width 1920 the bar starts at 0.5
        // * 1880 = 940; taking off its own 40 pixels keeps it inside the frame.
        const double sweep = std::fmod(double(number) / (4 * kPatternRate), 1.0) * (w - 40);
        ctx->setFillColor(gfx::Color::white(1));
        ctx->fillRect({{sweep, h * 0.5}, {40, h * 0.3}});
        // The frame number in binary along the bottom: white for 1, black for 0.
        const double cellW = double(w) / kStripCells;
        for (int c = 0; c < kStripCells; ++c) {
            // The highest bit is on the left: frame 30 is 11110 in binary and lights cells 11 to
            // 14, counted from 0.
            const bool bit = (number >> (kStripCells - 1 - c)) & 1;
            ctx->setFillColor(gfx::Color::white(bit ? 1 : 0));
            ctx->fillRect({{c * cellW, h - h * 0.08}, {cellW, h * 0.08}});
        }
        // The focus point.
        ctx->setStrokeColor(gfx::Color::srgb255(255, 214, 10));
        ctx->setLineWidth(std::max(2.0, h / 360.0));
        const double fx = focus_.x * w, fy = focus_.y * h, arm = h / 24.0;
        ctx->strokeLine({fx - arm, fy}, {fx + arm, fy});
        ctx->strokeLine({fx, fy - arm}, {fx, fy + arm});
        // Position, frame number and clock time.
        char text[96];
        // Hundredths of a second in whole numbers, so the parts cannot round apart: 75.3 s is 7530
        // and prints as 01:15.30.
        const int cs = static_cast<int>(std::floor(elapsed * 100 + 1e-9));
        std::snprintf(text, sizeof text, "%s  #%ld  %02d:%02d.%02d", positionName(position_), number, cs / 6000,
                      (cs / 100) % 60, cs % 100);
        gfx::TextAttributes a;
        a.font = gfx::Font::systemFont(h / 12.0, gfx::Font::Weight::Bold);
        a.foregroundColor = gfx::Color::white(1);
        gfx::drawText(gfx::AttributedString(text, a), gfx::Point{w * 0.05, h * 0.12}, *ctx);
        return ctx->makeImage();
    }

    CaptureDevicePosition position_;
    mutable std::mutex mutex_;
    gfx::Size size_{1280, 720};
    double started_ = 0;
    bool running_ = false;
    gfx::Point focus_{0.5, 0.5};
    long cachedNumber_ = -1;
    gfx::ImagePtr cached_;
};

// ---- A picture: a still camera -------------------------------------------------------------------

class PictureSource : public FrameSource {
public:
    explicit PictureSource(std::string path) : path_(std::move(path)) {}
    // The requested size is ignored because a picture keeps its own. Decoding is done before the
    // lock is taken, so readers are not held up and a failed start leaves an earlier image in
    // place.
    base::Status start(gfx::Size) override {
        auto decoded = gfx::decodeFile(path_);
        if (!decoded) return base::Error("the camera picture " + path_ + " cannot be read: " + decoded.error());
        gfx::ImagePtr upright = decoded->image->upright();
        if (!upright) return base::Error("out of memory for the camera picture");
        std::lock_guard<std::mutex> l(mutex_);
        image_ = upright;
        return {};
    }
    void stop() override {}
    gfx::Size frameSize() const override {
        std::lock_guard<std::mutex> l(mutex_);
        return image_ ? image_->pixelSize() : gfx::Size{};
    }
    gfx::ImagePtr currentFrame() override {
        std::lock_guard<std::mutex> l(mutex_);
        return image_;
    }
    std::vector<CameraFormat> formats() const override {
        // frameSize() takes the lock itself and mutex_ is not recursive, so it must not be held
        // here. Before the first start the size is 0 x 0.
        const gfx::Size s = frameSize();
        return {{CameraEncoding::YUYV, int(s.width), int(s.height), 30}};
    }
    bool keepsOwnSize() const override { return true; }

private:
    std::string path_;
    mutable std::mutex mutex_;
    gfx::ImagePtr image_;
};

// ---- A video played in a loop --------------------------------------------------------------------

class LoopedVideoSource : public FrameSource {
public:
    explicit LoopedVideoSource(std::string path) : path_(std::move(path)) {}
    base::Status start(gfx::Size) override {
        auto asset = VideoAsset::assetWithURL(path_);
        if (!asset) return base::Error("the camera video cannot be read: " + asset.error());
        std::lock_guard<std::mutex> l(mutex_);
        generator_ = std::make_unique<AssetImageGenerator>(*asset);
        generator_->appliesPreferredTrackTransform = true;
        duration_ = (*asset)->duration().seconds();
        size_ = (*asset)->presentationSize();
        started_ = base::Clock::now();
        lastUnits_ = -1;
        return {};
    }
    void stop() override {}
    gfx::Size frameSize() const override { return size_; }
    gfx::ImagePtr currentFrame() override {
        std::lock_guard<std::mutex> l(mutex_);
        if (!generator_) return frame_;
        double t = base::Clock::now() - started_;
        // Wraps the time into the video: 12.5 s after the start, a 5 s video is at 2.5 s. With a
        // duration of 0 the step is skipped, since fmod by zero gives NaN.
        if (duration_ > 0) t = std::fmod(std::max(0.0, t), duration_);
        const Time at = Time::withSeconds(t, 600);
        // Comparing whole time units lets calls at the same clock time share one frame instead of
        // extracting it again.
        if (at.value == lastUnits_ && frame_) return frame_;
        auto image = generator_->copyCGImageAtTime(at);
        // If extraction fails the previous frame stays, and lastUnits_ is left alone so that the
        // next call tries again.
        if (image) {
            frame_ = *image;
            lastUnits_ = at.value;
        }
        return frame_;
    }
    std::vector<CameraFormat> formats() const override {
        return {{CameraEncoding::YUYV, int(size_.width), int(size_.height), 30}};
    }
    bool keepsOwnSize() const override { return true; }

private:
    std::string path_;
    std::mutex mutex_;
    std::unique_ptr<AssetImageGenerator> generator_;
    double duration_ = 0, started_ = 0;
    gfx::Size size_;
    std::int64_t lastUnits_ = -1;
    gfx::ImagePtr frame_;
};

// ---- A kernel video node -------------------------------------------------------------------------

int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    // A signal can interrupt the call; repeating it on EINTR keeps that from looking like a device
    // failure.
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

// Streams from a V4L2 node through buffers mapped from the driver. A capture thread takes filled
// buffers, decodes them and keeps the newest image for currentFrame, so a slow reader misses
// frames instead of holding up the camera. start and stop manage the descriptor, the mappings and
// the thread.
class DeviceSource : public FrameSource {
public:
    explicit DeviceSource(std::string path) : path_(std::move(path)) {
        for (const CameraNode& n : usableCameraNodes(reportVideoNodes()))
            if (n.path == path_) formats_ = n.formats;
    }
    // The thread uses this object, so it has to be joined first; destroying a joinable std::thread
    // would also end the program.
    ~DeviceSource() override { stop(); }

    base::Status start(gfx::Size requested) override {
        // A restart releases the earlier descriptor and buffers before new ones are made; on a
        // fresh source this has no effect.
        stop();
        if (formats_.empty()) return base::Error(path_ + " is not a camera we can use");
        // The requested size when offered, else the largest.
        CameraFormat chosen = formats_.front();
        for (const CameraFormat& f : formats_)
            if (f.width == int(requested.width) && f.height == int(requested.height)) chosen = f;
        // Non-blocking, so that asking for a buffer when none is ready returns at once and the
        // loop can still notice a stop.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return base::Error("cannot open " + path_ + ": " + std::strerror(errno));
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = std::uint32_t(chosen.width);
        fmt.fmt.pix.height = std::uint32_t(chosen.height);
        fmt.fmt.pix.pixelformat = chosen.encoding == CameraEncoding::MJPEG ? V4L2_PIX_FMT_MJPEG
                                  : chosen.encoding == CameraEncoding::NV12 ? V4L2_PIX_FMT_NV12
                                                                            : V4L2_PIX_FMT_YUYV;
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) return fail("cannot set the format");
        // The driver may adjust the request, so decoding uses the format, size and stride it
        // settled on, not the ones asked for.
        encoding_ = fmt.fmt.pix.pixelformat;
        width_ = int(fmt.fmt.pix.width);
        height_ = int(fmt.fmt.pix.height);
        stride_ = int(fmt.fmt.pix.bytesperline);
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may also change the count. With a single buffer it would have nothing to fill
        // while that one is being decoded.
        if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) return fail("cannot get buffers");
        for (std::uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (xioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return fail("cannot map buffers");
            void* p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (p == MAP_FAILED) return fail("cannot map buffers");
            // Recorded before the next call that can fail, so that stop() unmaps this buffer too.
            buffers_.push_back({p, b.length});
            if (xioctl(fd_, VIDIOC_QBUF, &b) < 0) return fail("cannot queue buffers");
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return fail("cannot start streaming");
        setAutoFocus(true);
        // Has to be set before the thread starts, since loop() ends as soon as it reads false.
        running_ = true;
        thread_ = std::thread([this] { loop(); });
        return {};
    }
    void stop() override {
        // The order matters: the thread reads the mapped buffers, so it is joined before they are
        // unmapped, and streaming is turned off before the memory and the descriptor go. newest_
        // is kept, so the last frame stays readable. A second call finds nothing left to release.
        running_ = false;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd_, VIDIOC_STREAMOFF, &type);
        }
        for (auto& b : buffers_) ::munmap(b.first, b.second);
        buffers_.clear();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    gfx::Size frameSize() const override { return {double(width_), double(height_)}; }
    gfx::ImagePtr currentFrame() override {
        std::lock_guard<std::mutex> l(mutex_);
        return newest_;
    }
    std::vector<CameraFormat> formats() const override { return formats_; }
    void setAutoFocus(bool on) override {
        if (fd_ < 0) return;
        v4l2_control c{};
        c.id = V4L2_CID_FOCUS_AUTO;
        c.value = on ? 1 : 0;
        xioctl(fd_, VIDIOC_S_CTRL, &c);   // cameras without focus control refuse; that is fine
    }

private:
    base::Status fail(const std::string& what) {
        // The message is built first because stop() makes system calls that can overwrite errno.
        const std::string e = path_ + ": " + what + ": " + std::strerror(errno);
        stop();
        return base::Error(e);
    }
    void loop() {
        while (running_) {
            pollfd p{fd_, POLLIN, 0};
            // The timeout lets the loop look at running_ again after 100 ms when the camera sends
            // nothing, which bounds the wait in stop().
            if (::poll(&p, 1, 100) <= 0) continue;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (xioctl(fd_, VIDIOC_DQBUF, &b) < 0) continue;
            // Decoded before the buffer is queued again, because from then on the driver may
            // overwrite it. The image therefore has to hold its own pixels.
            gfx::ImagePtr image = decode(static_cast<const std::uint8_t*>(buffers_[b.index].first), b.bytesused);
            xioctl(fd_, VIDIOC_QBUF, &b);
            if (image) {
                std::lock_guard<std::mutex> l(mutex_);
                newest_ = std::move(image);
            }
        }
    }
    // Returns null for a frame that cannot be used, and the loop then keeps the former image.
    // MJPEG data goes to the image decoder; raw data is described to FFmpeg by a frame that points
    // into the buffer without copying it.
    gfx::ImagePtr decode(const std::uint8_t* data, std::size_t size) const {
        using namespace photos::internal;
        if (encoding_ == V4L2_PIX_FMT_MJPEG || encoding_ == V4L2_PIX_FMT_JPEG) {
            auto d = gfx::decodeImage(data, size);
            return d ? d->image : nullptr;
        }
        if (!ffmpegError().empty()) return nullptr;
        AVFrame frame{};
        frame.width = width_;
        frame.height = height_;
        // Rows may be padded, so the driver's stride comes first. If it is 0 the width decides:
        // 640 pixels take 1280 bytes in YUYV and 640 in the NV12 brightness plane.
        const int stride = stride_ > 0 ? stride_ : (encoding_ == V4L2_PIX_FMT_YUYV ? width_ * 2 : width_);
        if (encoding_ == V4L2_PIX_FMT_YUYV) {
            // A short buffer would be read past its end: 640 x 480 YUYV needs 1280 * 480 = 614400
            // bytes.
            if (size < std::size_t(stride) * height_) return nullptr;
            frame.format = AV_PIX_FMT_YUYV422;
            frame.data[0] = const_cast<std::uint8_t*>(data);
            frame.linesize[0] = stride;
        } else {
            // NV12 has a full brightness plane and then a half-height plane of interleaved colour:
            // at 640 x 480 that is 307200 + 153600 = 460800 bytes, with the colour starting at
            // byte 307200.
            if (size < std::size_t(stride) * height_ * 3 / 2) return nullptr;
            frame.format = AV_PIX_FMT_NV12;
            frame.data[0] = const_cast<std::uint8_t*>(data);
            frame.data[1] = const_cast<std::uint8_t*>(data) + std::size_t(stride) * height_;
            frame.linesize[0] = frame.linesize[1] = stride;
        }
        // Raw frames are taken as limited range, where 8-bit brightness runs from 16 to 235.
        frame.color_range = AVCOL_RANGE_MPEG;
        frame.colorspace = AVCOL_SPC_UNSPECIFIED;
        auto bitmap = convertFrame(&frame, width_, height_);
        return bitmap ? gfx::Image::make(*bitmap) : nullptr;
    }

    std::string path_;
    std::vector<CameraFormat> formats_;
    int fd_ = -1;
    std::uint32_t encoding_ = 0;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::vector<std::pair<void*, std::size_t>> buffers_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex mutex_;
    gfx::ImagePtr newest_;
};

// Lets makeSourceFor return an object even for a position without a camera, so callers need no
// null check; starting it is what fails.
class NoSource : public FrameSource {
public:
    base::Status start(gfx::Size) override { return base::Error("no camera"); }
    void stop() override {}
    gfx::Size frameSize() const override { return {}; }
    gfx::ImagePtr currentFrame() override { return nullptr; }
    std::vector<CameraFormat> formats() const override { return {}; }
};

}  // namespace

std::unique_ptr<FrameSource> makeTestPatternSource(CaptureDevicePosition position) {
    return std::make_unique<TestPatternSource>(position);
}

// Reads back the strip painted by draw(), or gives -1 when the image cannot be that pattern.
// Sampling the middle of a cell, half way up the strip, keeps clear of edges blurred by
// compression: at 1280 x 720 the first sample is (40, 691), in a strip that starts near y = 662.
int testPatternFrameNumber(const gfx::Image& frame) {
    const gfx::Size s = frame.pixelSize();
    const int w = int(s.width), h = int(s.height);
    if (w < kStripCells * 2 || h < 24) return -1;
    int n = 0;
    for (int c = 0; c < kStripCells; ++c) {
        const gfx::RGBA8 p = frame.pixelAt(int((c + 0.5) * w / kStripCells), h - 1 - int(h * 0.04));
        const int level = (p.r + p.g + p.b) / 3;
        // A grey sample is neither bit, so the whole reading is rejected instead of returning a
        // wrong number.
        if (level > 64 && level < 192) return -1;
        n = n * 2 + (level >= 192 ? 1 : 0);
    }
    return n;
}

// Builds the source without starting it, so an unreadable file shows up at start() and not here.
// The position matters to the test pattern alone.
std::unique_ptr<FrameSource> makeSourceFor(const CameraSource& source, CaptureDevicePosition position) {
    switch (source.kind) {
        case CameraSource::Kind::Test: return makeTestPatternSource(position);
        case CameraSource::Kind::Picture: return std::make_unique<PictureSource>(source.path);
        case CameraSource::Kind::Video: return std::make_unique<LoopedVideoSource>(source.path);
        case CameraSource::Kind::Device: return std::make_unique<DeviceSource>(source.path);
        case CameraSource::Kind::None: break;
    }
    return std::make_unique<NoSource>();
}

// ---- Devices ---------------------------------------------------------------------------------------

namespace {

// The cached outcome of looking for cameras. mutex guards the other fields, and done = false makes
// the next lookup rebuild the list.
struct Discovery {
    std::mutex mutex;
    bool done = false;
    bool profileBack = true, profileFront = true;
    std::vector<std::shared_ptr<CaptureDevice>> devices;
    bool multiCam = false;
};
Discovery& discovery() {
    // Allocated and not freed, so it stays valid for threads still running while static objects
    // are destroyed at exit.
    static auto* d = new Discovery();
    return *d;
}

// Expects d.mutex to be held, which also makes simultaneous first lookups share one discovery.
void discoverLocked(Discovery& d) {
    if (d.done) return;
    d.done = true;
    const auto back = cameraSourceOption(CaptureDevicePosition::Back);
    const auto front = cameraSourceOption(CaptureDevicePosition::Front);
    std::vector<CameraNode> nodes;
    // Given options replace the machine's cameras, so the kernel is asked only when both are
    // unset.
    if (!back && !front) nodes = usableCameraNodes(reportVideoNodes());
    const CameraAssignment a = assignCameraSources(back, front, nodes, d.profileBack, d.profileFront);
    d.multiCam = a.multiCam();
    d.devices.clear();
    // One device object per distinct source: a machine camera serving both positions is one device.
    if (a.back.kind != CameraSource::Kind::None)
        d.devices.push_back(std::make_shared<CaptureDevice>(CaptureDevicePosition::Back, a.back));
    if (a.front.kind != CameraSource::Kind::None) {
        // Equal sources share one device, so a node or file is not opened twice. Test sources
        // compare equal as well, but their picture depends on the position, so they stay separate.
        if (!d.devices.empty() && a.front == a.back && a.front.kind != CameraSource::Kind::Test)
            d.devices.push_back(d.devices.front());
        else
            d.devices.push_back(std::make_shared<CaptureDevice>(CaptureDevicePosition::Front, a.front));
    }
}

struct Access {
    std::mutex mutex;
    CaptureDevice::AccessPrompt prompt;
    bool asking = false;
    std::vector<std::function<void(bool)>> waiting;
};
Access& access() {
    static auto* a = new Access();
    return *a;
}
constexpr char kCameraKey[] = "VistaloomCameraAuthorization";

}  // namespace

// The frame source is built from the member source_ because the parameter has already been moved
// from; this needs source_ to be declared before frames_.
CaptureDevice::CaptureDevice(CaptureDevicePosition position, CameraSource source)
    : position_(position), source_(std::move(source)), frames_(makeSourceFor(source_, position)) {
    switch (source_.kind) {
        case CameraSource::Kind::Test: name_ = position == CaptureDevicePosition::Front ? "Front Test Camera" : "Back Test Camera"; break;
        case CameraSource::Kind::Device: name_ = source_.path; break;
        default: name_ = std::filesystem::path(source_.path).filename().string(); break;
    }
    // Test cameras have no path to tell them apart, so the position does it: "test:BACK" and
    // "test:FRONT".
    uniqueID_ = (source_.kind == CameraSource::Kind::Test ? std::string("test:") + positionName(position) : source_.path);
    if (source_.kind == CameraSource::Kind::Device)
        for (const CameraNode& n : usableCameraNodes(reportVideoNodes()))
            if (n.path == source_.path) name_ = n.name;
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() {
    Discovery& d = discovery();
    std::lock_guard<std::mutex> l(d.mutex);
    discoverLocked(d);
    return d.devices;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice(CaptureDevicePosition position) {
    Discovery& d = discovery();
    std::lock_guard<std::mutex> l(d.mutex);
    discoverLocked(d);
    const CameraAssignment* unused = nullptr;
    (void)unused;
    for (size_t i = 0; i < d.devices.size(); ++i) {
        // The list holds the back first when there is one; a shared machine camera sits at both.
        const bool isBackSlot = i == 0 && d.devices[i]->position() == CaptureDevicePosition::Back;
        // The slot in the list decides, not the device's own position, because a shared device
        // reports Back at both places: index 0 answers for Back and index 1 for Front.
        const CaptureDevicePosition slot = isBackSlot ? CaptureDevicePosition::Back : CaptureDevicePosition::Front;
        if (position == CaptureDevicePosition::Unspecified || slot == position) return d.devices[i];
    }
    return nullptr;
}

bool CaptureDevice::isMultiCamSupported() {
    Discovery& d = discovery();
    std::lock_guard<std::mutex> l(d.mutex);
    discoverLocked(d);
    return d.multiCam;
}

void CaptureDevice::setProfilePositions(bool back, bool front) {
    Discovery& d = discovery();
    std::lock_guard<std::mutex> l(d.mutex);
    d.profileBack = back;
    d.profileFront = front;
    d.done = false;
}

// Needed after the options change, since lookups otherwise return the cached list. Devices still
// held elsewhere live on, but later lookups give new objects.
void CaptureDevice::resetDiscovery() {
    Discovery& d = discovery();
    std::lock_guard<std::mutex> l(d.mutex);
    d.done = false;
    d.devices.clear();
}

CameraAuthorizationStatus CaptureDevice::authorizationStatus() {
    const base::Value v = base::UserDefaults::standard().object(kCameraKey);
    if (v.isNull()) return CameraAuthorizationStatus::NotDetermined;
    const std::int64_t n = base::UserDefaults::standard().integerForKey(kCameraKey);
    // A stored number outside 1 to 3, say 7, counts as no answer, so the user can be asked again.
    if (n >= 1 && n <= 3) return static_cast<CameraAuthorizationStatus>(n);
    base::log::warning(std::string("the stored answer under ") + kCameraKey + " is not one we write; asking again");
    return CameraAuthorizationStatus::NotDetermined;
}

void CaptureDevice::setAccessPrompt(AccessPrompt prompt) {
    std::lock_guard<std::mutex> l(access().mutex);
    access().prompt = std::move(prompt);
}

// Handlers run on the global queue and not inside this call, whether the answer was stored, comes
// from the prompt, or is given because no prompt is installed. Requests made while the question is
// open wait and share its answer.
void CaptureDevice::requestAccess(std::function<void(bool granted)> handler) {
    auto deliver = [](std::function<void(bool)> h, bool granted) {
        if (h) base::DispatchQueue::global().async([h = std::move(h), granted] { h(granted); });
    };
    Access& a = access();
    std::unique_lock<std::mutex> l(a.mutex);
    // Read under the lock that the reply also holds while storing, so a request sees either the
    // open question or its stored answer and does not ask a second time.
    const CameraAuthorizationStatus now = authorizationStatus();
    if (now != CameraAuthorizationStatus::NotDetermined) {
        l.unlock();
        deliver(std::move(handler), now == CameraAuthorizationStatus::Authorized);
        return;
    }
    a.waiting.push_back(std::move(handler));
    if (a.asking) return;
    if (!a.prompt) {
        // No one to ask (a program without the application's prompts): access is granted, as a
        // command-line tool's would be, and nothing is remembered.
        auto waiting = std::move(a.waiting);
        a.waiting.clear();
        l.unlock();
        for (auto& h : waiting) deliver(std::move(h), true);
        return;
    }
    a.asking = true;
    AccessPrompt prompt = a.prompt;
    // The prompt is called unlocked because it may answer before it returns, and the answer takes
    // the same mutex. The local copy stays usable if setAccessPrompt replaces the stored one
    // meanwhile.
    l.unlock();
    prompt([deliver](bool allow) {
        Access& a = access();
        std::vector<std::function<void(bool)>> waiting;
        {
            std::lock_guard<std::mutex> l(a.mutex);
            const auto s = allow ? CameraAuthorizationStatus::Authorized : CameraAuthorizationStatus::Denied;
            if (auto st = base::UserDefaults::standard().set(kCameraKey, base::Value(std::int64_t(s))); !st)
                base::log::warning("the camera answer could not be remembered: " + st.error());
            // Taking the list and clearing asking in one locked step keeps a late request from
            // joining a list that has already been served.
            waiting.swap(a.waiting);
            a.asking = false;
        }
        for (auto& h : waiting) deliver(std::move(h), allow);
    });
}

gfx::Point CaptureDevice::focusPointOfInterest() const {
    std::lock_guard<std::mutex> l(mutex_);
    return focus_;
}

void CaptureDevice::setFocusPointOfInterest(gfx::Point p) {
    if (!isFocusPointOfInterestSupported()) return;
    // Keeps the point inside the frame: (1.2, -0.1) becomes (1, 0).
    p.x = std::clamp(p.x, 0.0, 1.0);
    p.y = std::clamp(p.y, 0.0, 1.0);
    {
        std::lock_guard<std::mutex> l(mutex_);
        focus_ = p;
    }
    frames_->setFocusPoint(p);
}

// Checks that a file or node exists but does not open it: a file that is no picture passes here
// and fails when the session starts.
base::Result<std::shared_ptr<CaptureDeviceInput>> CaptureDeviceInput::deviceInputWithDevice(
    std::shared_ptr<CaptureDevice> device) {
    if (!device) return base::Error("no camera");
    const CameraSource& s = device->source();
    if (s.kind == CameraSource::Kind::None) return base::Error("no camera");
    if ((s.kind == CameraSource::Kind::Video || s.kind == CameraSource::Kind::Picture || s.kind == CameraSource::Kind::Device)) {
        std::error_code ec;
        if (!std::filesystem::exists(s.path, ec)) return base::Error("the camera " + s.path + " is not there");
    }
    auto input = std::make_shared<CaptureDeviceInput>();
    input->device_ = std::move(device);
    return input;
}

// ---- Session -----------------------------------------------------------------------------------------

CaptureSession::CaptureSession() = default;
// Devices are shared and can outlive the session, so sources it left running have to be stopped
// here.
CaptureSession::~CaptureSession() { stopRunning(); }

// Gives the frame size for a preset, or nullopt when the source does not offer it. Sources that
// keep their own size ignore the preset and answer with their first format.
std::optional<gfx::Size> CaptureSession::sizeForPreset(SessionPreset preset, const FrameSource& source) {
    const std::vector<CameraFormat> formats = source.formats();
    if (source.keepsOwnSize()) {
        if (formats.empty()) return gfx::Size{};
        return gfx::Size{double(formats.front().width), double(formats.front().height)};
    }
    auto offered = [&](int w, int h) -> std::optional<gfx::Size> {
        for (const CameraFormat& f : formats)
            if (f.width == w && f.height == h) return gfx::Size{double(w), double(h)};
        return std::nullopt;
    };
    switch (preset) {
        case SessionPreset::Hd1280x720: return offered(1280, 720);
        case SessionPreset::Hd1920x1080: return offered(1920, 1080);
        case SessionPreset::Hd4K3840x2160: return offered(3840, 2160);
        case SessionPreset::High:
        case SessionPreset::Photo:
            // Rate comes before size: of 3840 x 2160 at 15 fps and 1920 x 1080 at 30, the second
            // is taken. If nothing reaches 25, for instance because the node names no rate and it
            // is 0, the largest format is used.
            for (const CameraFormat& f : formats)   // largest first
                if (f.maxFrameRate >= 25) return gfx::Size{double(f.width), double(f.height)};
            if (!formats.empty()) return gfx::Size{double(formats.front().width), double(formats.front().height)};
            return std::nullopt;
    }
    return std::nullopt;
}

bool CaptureSession::canSetSessionPreset(SessionPreset preset) const {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    for (const auto& in : inputs_)
        if (!sizeForPreset(preset, in->device()->frameSource())) return false;
    return true;
}

// A plain session holds one input. A multi-camera session holds several but not the same device
// twice, as its one source would then be started and stopped on behalf of both.
bool CaptureSession::canAddInput(const CaptureDeviceInput& input) const {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    if (!multiCam() && !inputs_.empty()) return false;
    for (const auto& in : inputs_)
        if (in->device() == input.device()) return false;
    return true;
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    // canAddInput locks again, which the recursive mutex allows. A refused input is dropped
    // without a message, so a caller that needs to know has to ask canAddInput first.
    if (!input || !canAddInput(*input)) return;
    inputs_.push_back(input);
    // An input added to a running session (a camera switch) starts at once.
    if (running_) {
        FrameSource& src = input->device()->frameSource();
        // A failed start is logged and the input stays in the session, whereas startRunning gives
        // up as a whole.
        if (base::Status s = src.start(sizeForPreset(sessionPreset, src).value_or(gfx::Size{})); !s)
            base::log::warning("the camera cannot start: " + s.error());
    }
    // An output waiting for an input takes this one.
    for (const auto& out : outputs_)
        if (!out->connection_) connect(input, out);
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    auto it = std::find(inputs_.begin(), inputs_.end(), input);
    if (it == inputs_.end()) return;
    // Stopped now, because stopRunning goes through inputs_ and will no longer find this one.
    if (running_) (*it)->device()->frameSource().stop();
    inputs_.erase(it);
    for (auto c = connections_.begin(); c != connections_.end();) {
        if ((*c)->input() == input) {
            // The output holds a plain pointer to the connection that the erase destroys, so it is
            // cleared first. The output then counts as waiting, and the next addInput connects it;
            // this is how a camera switch keeps its photo output.
            if ((*c)->output()) (*c)->output()->connection_ = nullptr;
            c = connections_.erase(c);
        } else {
            ++c;
        }
    }
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    return inputs_;
}

// Holds the session's lock until commitConfiguration, so other threads see a camera switch as one
// step. The two calls have to be paired on the same thread, which may call the session's methods
// in between. Changes take effect as they are made, not at the commit.
void CaptureSession::beginConfiguration() { mutex_.lock(); }

void CaptureSession::commitConfiguration() { mutex_.unlock(); }

void CaptureSession::addOutput(std::shared_ptr<CapturePhotoOutput> output) {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    if (!output) return;
    outputs_.push_back(output);
    output->session_ = this;
    if (!inputs_.empty()) connect(inputs_.front(), output);
}

// Expects mutex_ to be held. The session owns the connection and the output gets a plain pointer;
// it stays valid when the vector grows, because the unique_ptr moves and the object does not.
void CaptureSession::connect(std::shared_ptr<CaptureDeviceInput> input, std::shared_ptr<CapturePhotoOutput> output) {
    connections_.push_back(std::make_unique<CaptureConnection>(std::move(input), output.get()));
    output->connection_ = connections_.back().get();
    output->session_ = this;
}

base::Status CaptureSession::startRunning() {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    if (running_) return {};
    std::vector<FrameSource*> started;
    for (const auto& in : inputs_) {
        FrameSource& src = in->device()->frameSource();
        const gfx::Size size = sizeForPreset(sessionPreset, src).value_or(gfx::Size{});
        if (base::Status s = src.start(size); !s) {
            // All or nothing: sources already started are stopped again and running_ stays false,
            // so a later call begins afresh.
            for (FrameSource* f : started) f->stop();
            base::log::warning("the camera session cannot start: " + s.error());
            return s;
        }
        started.push_back(&src);
    }
    running_ = true;
    return {};
}

void CaptureSession::stopRunning() {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    if (!running_) return;
    for (const auto& in : inputs_) in->device()->frameSource().stop();
    running_ = false;
}

gfx::Size CaptureSession::frameSizeOf(const CaptureDevice& device) const { return device.frameSource().frameSize(); }

void CaptureMultiCamSession::addInputWithNoConnections(std::shared_ptr<CaptureDeviceInput> input) {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    if (input && canAddInput(*input)) inputs_.push_back(std::move(input));
}

void CaptureMultiCamSession::addOutputWithNoConnections(std::shared_ptr<CapturePhotoOutput> output) {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    if (!output) return;
    output->session_ = this;
    outputs_.push_back(std::move(output));
}

// Changes nothing and returns false when the output already has a connection, or when either side
// was not added to this session beforehand.
bool CaptureMultiCamSession::addConnection(std::shared_ptr<CaptureDeviceInput> input,
                                           std::shared_ptr<CapturePhotoOutput> output) {
    std::lock_guard<std::recursive_mutex> l(mutex_);
    if (!input || !output || output->connection_) return false;
    if (std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end()) return false;
    if (std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end()) return false;
    connect(std::move(input), std::move(output));
    return true;
}

std::vector<std::uint8_t> CapturePhoto::fileDataRepresentation() const {
    return image ? gfx::encodeJPEG(*image, 1.0) : std::vector<std::uint8_t>{};
}

// Device and running state are taken at the call; the frame is fetched afterwards on a worker,
// which keeps drawing or extracting it off the main thread. The result goes to the main queue, on
// failure as a photo without an image and with an error text.
void CapturePhotoOutput::capturePhoto(std::weak_ptr<CapturePhotoCaptureDelegate> delegate) {
    CaptureConnection* c = connection_;
    const bool running = session_ && session_->isRunning();
    std::shared_ptr<CaptureDevice> device = c ? c->input()->device() : nullptr;
    base::DispatchQueue::global().async([this, delegate, device, running] {
        CapturePhoto photo;
        std::string error;
        if (!device) error = "the photo output has no camera";
        else if (!running) error = "the camera is not running";
        else {
            photo.image = device->frameSource().currentFrame();
            if (!photo.image) error = "the camera gave no picture";
        }
        base::DispatchQueue::main().async([this, delegate, photo, error] {
            // The delegate is held weakly, so if its owner lets it go before the photo is ready,
            // the result is dropped.
            if (auto d = delegate.lock()) d->didFinishProcessingPhoto(*this, photo, error);
        });
    });
}

// ---- Preview -----------------------------------------------------------------------------------------

gfx::Point pointOfInterestForPoint(gfx::Point p, gfx::Size bounds, gfx::Size frame, bool mirrored) {
    // With an empty size the divisions below have no meaning, so the centre is the answer.
    if (bounds.isEmpty() || frame.isEmpty()) return {0.5, 0.5};
    // The larger ratio fills the layer and cuts off the rest. A 200 x 100 frame in a 100 x 100
    // layer gets max(0.5, 1) = 1 and hangs over by 50 on both sides, so layer x = 0 is 50 / 200 =
    // 0.25 of the frame, or 0.75 mirrored.
    const double scale = std::max(bounds.width / frame.width, bounds.height / frame.height);
    const double shownW = frame.width * scale, shownH = frame.height * scale;
    double x = (p.x - (bounds.width - shownW) / 2) / shownW;
    const double y = (p.y - (bounds.height - shownH) / 2) / shownH;
    if (mirrored) x = 1 - x;
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

CaptureVideoPreviewLayer::CaptureVideoPreviewLayer(std::shared_ptr<CaptureDevice> device)
    : device_(std::move(device)), layer_(ui::Layer::make()) {
    layer_->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    layer_->setMasksToBounds(true);
    layer_->setBackgroundColor(gfx::Color::black());
    // The timer calls into this object on the main queue, so the destructor has to cancel it.
    timer_ = std::make_unique<base::TimerSource>(base::DispatchQueue::main(), 1.0 / 30, 0, 0, [this] { refresh(); });
    timer_->resume();
}

CaptureVideoPreviewLayer::~CaptureVideoPreviewLayer() {
    if (timer_) timer_->cancel();
}

bool CaptureVideoPreviewLayer::isMirrored() const {
    return device_ && device_->position() == CaptureDevicePosition::Front;
}

void CaptureVideoPreviewLayer::refresh() {
    if (!device_) return;
    gfx::ImagePtr frame = device_->frameSource().currentFrame();
    // Without a frame, as before the session starts, the layer keeps what it shows, at first its
    // black background.
    if (!frame) return;
    // Mirroring applies to the layer's image alone; a photo takes its frame from the source and
    // stays unmirrored.
    if (isMirrored()) frame = frame->withOrientation(gfx::Orientation::UpMirrored);
    // Sources return the same object while a frame is unchanged, so an unmirrored preview does not
    // set its contents again for nothing.
    if (frame != layer_->contents()) layer_->setContents(frame);
}

gfx::Point CaptureVideoPreviewLayer::captureDevicePointOfInterestForPoint(gfx::Point layerPoint) const {
    const gfx::Size frame = device_ ? device_->frameSource().frameSize() : gfx::Size{};
    return pointOfInterestForPoint(layerPoint, layer_->bounds().size, frame, isMirrored());
}

}  // namespace media
