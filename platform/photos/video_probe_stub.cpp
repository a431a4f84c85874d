// Stand-in for the FFmpeg video probe until video_probe.cpp exists: it opens nothing and reports
// every video as readable with no known size, duration or creation time (the index then keeps the
// file's own time). Remove this file when video_probe.cpp lands.
#include "platform/photos/video_probe.h"

namespace photos {

VideoProbe probeVideo(const std::filesystem::path&) {
    VideoProbe p;
    p.ok = true;
    return p;
}

}  // namespace photos
