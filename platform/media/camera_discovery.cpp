/*
 * Finds the machine's V4L2 cameras and decides which source stands behind the back and the front
 * camera. reportVideoNodes asks the device nodes what they offer, usableCameraNodes reduces those
 * reports to an ordered list, and assignCameraSources picks from that list unless an option names
 * a source. Only the first step touches devices; the other two work from their arguments alone.
 * The stored options are shared state behind a mutex, and assignCameraSources does not read them
 * itself: its caller passes them in.
 */
#include "platform/media/camera_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace media {

namespace {

// Both JPEG codes count as MJPEG, so one size can turn up twice with the same encoding. A code
// without a match makes usableCameraNodes drop the format.
std::optional<CameraEncoding> encodingOf(std::uint32_t fourcc) {
    switch (fourcc) {
        case V4L2_PIX_FMT_MJPEG: return CameraEncoding::MJPEG;
        case V4L2_PIX_FMT_JPEG: return CameraEncoding::MJPEG;
        case V4L2_PIX_FMT_YUYV: return CameraEncoding::YUYV;
        case V4L2_PIX_FMT_NV12: return CameraEncoding::NV12;
        default: return std::nullopt;
    }
}

// The number after "video" in a node's name, for ordering; large for names without one.
long nodeNumber(const std::string& path) {
    const auto pos = path.rfind("video");
    if (pos == std::string::npos) return 1L << 30;
    const std::string digits = path.substr(pos + 5);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 1L << 30;
    // Nine digits at most keep stol from overflowing, and 999999999 is still below 1 << 30, so a
    // numbered node sorts before those without a number.
    return std::stol(digits.substr(0, 9));
}

int ioctlRetry(int fd, unsigned long request, void* arg) {
    int r;
    // A signal can interrupt the call before it has done anything, so only EINTR is tried again;
    // other failures go back to the caller, whose enumeration loops take them as the end of the
    // list.
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

double fastestRate(int fd, std::uint32_t fourcc, int w, int h) {
    double best = 0;
    v4l2_frmivalenum iv{};
    iv.pixel_format = fourcc;
    iv.width = static_cast<std::uint32_t>(w);
    iv.height = static_cast<std::uint32_t>(h);
    for (iv.index = 0; iv.index < 64 && ioctlRetry(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
        // An interval is seconds per frame, so the rate is its inverse: 1/30 gives 30. For a range
        // the shortest interval is the fastest rate, and that single entry describes it all. The
        // result stays 0 when the driver lists no intervals.
        const v4l2_fract f = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
        if (f.numerator > 0) best = std::max(best, double(f.denominator) / f.numerator);
        if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return best;
}

}  // namespace

std::vector<CameraNode> usableCameraNodes(const std::vector<VideoNodeReport>& reports) {
    std::vector<CameraNode> nodes;
    for (const VideoNodeReport& r : reports) {
        const std::uint32_t need = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        if ((r.capabilities & need) != need) continue;
        // One format per size: MJPEG above 1280 x 720, raw at and below, else whichever there is.
        std::map<std::pair<int, int>, CameraFormat> bySize;
        for (const auto& f : r.formats) {
            const auto enc = encodingOf(f.fourcc);
            if (!enc || f.width <= 0 || f.height <= 0) continue;
            const CameraFormat candidate{*enc, f.width, f.height, f.maxFrameRate};
            auto [it, fresh] = bySize.emplace(std::make_pair(f.width, f.height), candidate);
            if (fresh) continue;
            const bool large = std::int64_t(f.width) * f.height > 1280 * 720;
            const bool candidatePreferred = large ? *enc == CameraEncoding::MJPEG : *enc != CameraEncoding::MJPEG;
            const bool heldPreferred =
                large ? it->second.encoding == CameraEncoding::MJPEG : it->second.encoding != CameraEncoding::MJPEG;
            // A preferred encoding beats a faster rate; the rate decides only between equals, and
            // a tie keeps the first. At 1920 x 1080, MJPEG at 30 replaces YUYV at 60, while at 640
            // x 480 NV12 at 30 does not replace YUYV at 30.
            if ((candidatePreferred && !heldPreferred) ||
                (candidatePreferred == heldPreferred && candidate.maxFrameRate > it->second.maxFrameRate))
                it->second = candidate;
        }
        if (bySize.empty()) continue;
        CameraNode node{r.path, r.card.empty() ? r.path : r.card, {}};
        for (auto& [size, f] : bySize) node.formats.push_back(f);
        // Largest area first, the wider one on a tie: 1600 x 900 and 1200 x 1200 both have 1440000
        // pixels, so 1600 x 900 leads.
        std::sort(node.formats.begin(), node.formats.end(), [](const CameraFormat& a, const CameraFormat& b) {
            const std::int64_t pa = std::int64_t(a.width) * a.height, pb = std::int64_t(b.width) * b.height;
            if (pa != pb) return pa > pb;
            if (a.width != b.width) return a.width > b.width;
            return a.maxFrameRate > b.maxFrameRate;
        });
        nodes.push_back(std::move(node));
    }
    // Directory order is arbitrary, and assignCameraSources goes by position in this list.
    // Comparing numbers rather than text puts video2 before video10.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const CameraNode& a, const CameraNode& b) { return nodeNumber(a.path) < nodeNumber(b.path); });
    return nodes;
}

std::vector<VideoNodeReport> reportVideoNodes() {
    std::vector<VideoNodeReport> reports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0) continue;
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        VideoNodeReport r;
        r.path = entry.path().string();
        v4l2_capability cap{};
        if (ioctlRetry(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            r.card = std::string(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
            // With the flag set, capabilities covers the whole physical device and device_caps
            // this node alone. Using the former would make a camera's metadata node look able to
            // capture.
            r.capabilities = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            v4l2_fmtdesc fmt{};
            fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // The driver ends each list by failing the call; the fixed limits end the loops even
            // if it never does.
            for (fmt.index = 0; fmt.index < 64 && ioctlRetry(fd, VIDIOC_ENUM_FMT, &fmt) == 0; ++fmt.index) {
                v4l2_frmsizeenum fs{};
                fs.pixel_format = fmt.pixelformat;
                for (fs.index = 0; fs.index < 128 && ioctlRetry(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
                    if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                        const int w = int(fs.discrete.width), h = int(fs.discrete.height);
                        r.formats.push_back({fmt.pixelformat, w, h, fastestRate(fd, fmt.pixelformat, w, h)});
                    } else {
                        // A range: its largest size stands for it.
                        const int w = int(fs.stepwise.max_width), h = int(fs.stepwise.max_height);
                        r.formats.push_back({fmt.pixelformat, w, h, fastestRate(fd, fmt.pixelformat, w, h)});
                        break;
                    }
                }
            }
            reports.push_back(std::move(r));
        }
        ::close(fd);
    }
    return reports;
}

// Whole words are matched first, then the device prefix, then the extension in any case: "test" is
// the test pattern, "test.PNG" a picture, "clip.mp4" a video. Whatever is left counts as a video,
// and no check is made that the file exists.
CameraSource parseCameraSource(const std::string& option) {
    if (option == "none" || option.empty()) return {CameraSource::Kind::None, {}};
    if (option == "test") return {CameraSource::Kind::Test, {}};
    if (option.rfind("/dev/video", 0) == 0) return {CameraSource::Kind::Device, option};
    std::string ext = std::filesystem::path(option).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const pictures[] = {".jpg", ".jpeg", ".png", ".heic", ".heif", ".webp", ".gif", ".bmp", ".tif", ".tiff"};
    for (const char* p : pictures)
        if (ext == p) return {CameraSource::Kind::Picture, option};
    return {CameraSource::Kind::Video, option};
}

bool CameraAssignment::multiCam() const {
    if (back.kind == CameraSource::Kind::None || front.kind == CameraSource::Kind::None) return false;
    // Two test patterns are two sources; one node, video or picture named twice is one.
    if (back.kind == CameraSource::Kind::Test && front.kind == CameraSource::Kind::Test) return true;
    return !(back == front);
}

CameraAssignment assignCameraSources(const std::optional<std::string>& backOption,
                                     const std::optional<std::string>& frontOption,
                                     const std::vector<CameraNode>& machineCameras, bool profileHasBack,
                                     bool profileHasFront) {
    CameraAssignment a;
    // One option is enough to leave the machine's cameras out for both sides. Without options a
    // single camera serves both, and with video0 and video2 the front gets video0 and the back
    // video2.
    if (backOption || frontOption) {
        if (backOption) a.back = parseCameraSource(*backOption);
        if (frontOption) a.front = parseCameraSource(*frontOption);
    } else if (machineCameras.size() == 1) {
        a.back = a.front = {CameraSource::Kind::Device, machineCameras[0].path};
    } else if (machineCameras.size() >= 2) {
        a.front = {CameraSource::Kind::Device, machineCameras[0].path};
        a.back = {CameraSource::Kind::Device, machineCameras[1].path};
    }
    // Done last, so a side that the profile lacks stays empty even when an option names a source
    // for it.
    if (!profileHasBack) a.back = {};
    if (!profileHasFront) a.front = {};
    return a;
}

namespace {
struct Options {
    std::mutex mutex;
    std::optional<std::string> back, front;
};
Options& options() {
    // Never deleted, so the mutex and the strings stay valid for code that still runs while the
    // program exits.
    static auto* o = new Options();
    return *o;
}
}  // namespace

void setCameraSourceOptions(std::optional<std::string> back, std::optional<std::string> front) {
    std::lock_guard<std::mutex> l(options().mutex);
    options().back = std::move(back);
    options().front = std::move(front);
}

// Returns a copy made under the lock, so a later setCameraSourceOptions cannot change it in the
// caller's hands.
std::optional<std::string> cameraSourceOption(CaptureDevicePosition position) {
    std::lock_guard<std::mutex> l(options().mutex);
    if (position == CaptureDevicePosition::Back) return options().back;
    if (position == CaptureDevicePosition::Front) return options().front;
    return std::nullopt;
}

}  // namespace media
