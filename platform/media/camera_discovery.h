#pragma once
// Which cameras the machine has and which source serves each camera position.
//
// Machine cameras are the kernel's video nodes (/dev/video*) that capture and stream in MJPEG,
// YUYV or NV12. Sources can also be given per position (`--camera-back`, `--camera-front`, or
// setCameraSourceOptions in tests): a video node, a video file played in a loop, a picture (a
// still camera), "none", or "test" (our moving pattern). When any is given, given sources are the
// only ones. Otherwise one machine camera serves both positions, and of two or more the first node
// is the front (a laptop's camera faces its user) and the second the back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

enum class CaptureDevicePosition { Unspecified = 0, Back = 1, Front = 2 };

enum class CameraEncoding { MJPEG, YUYV, NV12 };

struct CameraFormat {
    CameraEncoding encoding = CameraEncoding::YUYV;
    int width = 0, height = 0;
    double maxFrameRate = 0;   // frames per second, 0 when the node names none
    friend bool operator==(const CameraFormat&, const CameraFormat&) = default;
};

// What a node reports (VIDIOC_QUERYCAP and the format, size and interval lists).
struct VideoNodeReport {
    struct Format {
        std::uint32_t fourcc = 0;   // V4L2 pixel format code
        int width = 0, height = 0;
        double maxFrameRate = 0;
    };
    std::string path;     // "/dev/video0"
    std::string card;     // the driver's name for the device
    std::uint32_t capabilities = 0;   // device caps (V4L2_CAP_*)
    std::vector<Format> formats;
};

struct CameraNode {
    std::string path, name;
    // Usable formats, largest first (then faster first); one per size, MJPEG preferred for sizes
    // over 1280 x 720 (raw formats rarely reach a useful rate there) and raw otherwise.
    std::vector<CameraFormat> formats;
    friend bool operator==(const CameraNode&, const CameraNode&) = default;
};

// The nodes that are cameras we can use, in node-number order ("/dev/video2" before "/dev/video10").
std::vector<CameraNode> usableCameraNodes(const std::vector<VideoNodeReport>& reports);
// Asks the kernel about every /dev/video* node.
std::vector<VideoNodeReport> reportVideoNodes();

struct CameraSource {
    enum class Kind { None, Device, Video, Picture, Test };
    Kind kind = Kind::None;
    std::string path;   // the node, video or picture
    friend bool operator==(const CameraSource&, const CameraSource&) = default;
};

// "none", "test", a /dev/video node, else a file: a picture by its extension, otherwise a video.
CameraSource parseCameraSource(const std::string& option);

struct CameraAssignment {
    CameraSource back, front;
    // Two distinct sources, one per position.
    bool multiCam() const;
};

// The sources of the two positions. `profileHasBack` / `profileHasFront`: the device profile names
// the position (a simulator names none); a position it lacks stays None whatever the sources.
CameraAssignment assignCameraSources(const std::optional<std::string>& backOption,
                                     const std::optional<std::string>& frontOption,
                                     const std::vector<CameraNode>& machineCameras, bool profileHasBack,
                                     bool profileHasFront);

// The options given for this process (the command line or a test); both unset by default.
void setCameraSourceOptions(std::optional<std::string> back, std::optional<std::string> front);
std::optional<std::string> cameraSourceOption(CaptureDevicePosition position);

}  // namespace media
