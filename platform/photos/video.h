#pragma once
// Videos of the photo library through FFmpeg: the facts an index keeps (probeVideo, declared in
// video_probe.h) and the poster frame that stands for a video wherever a picture is needed (grid
// cells, image requests, image data).
//
// Only MP4 and QuickTime files are opened (the demuxers "mov,mp4,m4a,3gp,3g2,mj2", local files
// only), so a file in the folder can never make the library open a playlist, a network address or
// another format's parser. Reading is bounded: streams wider or taller than kMaxVideoSide, or with
// more pixels than gfx::pixelCap(), are refused before a frame is decoded, and a stream that gives
// no picture within the packet budget or the time limit is given up. Every failure is a returned
// error, never a crash. Safe to call from any thread.

#include <string>

#include "platform/base/result.h"
#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/photos/video_probe.h"

namespace photos {

// The longest stored side a video stream may have.
constexpr int kMaxVideoSide = 16384;

struct PosterFrameOptions {
    // Real (wall) seconds after which opening and decoding are given up.
    double timeoutSeconds = 10.0;
    // Packets read without getting a picture before the stream counts as broken.
    int maxPackets = 2000;
};

// The video's first picture, drawn upright at its display rotation (a phone's portrait video
// comes out taller than wide) and at its display aspect (non-square pixels widened), with its
// longest side reduced to `maxSide` pixels (never enlarged; 0 or less keeps the full size). The
// bitmap is opaque (NoneSkipFirst), tagged sRGB, scale 1.
base::Result<gfx::ImagePtr> posterFrame(const std::string& path, int maxSide = 0,
                                        const PosterFrameOptions& options = {});

namespace testing {

enum class TestVideoCodec {
    MPEG4,   // libavcodec's MPEG-4 part 2 encoder, intra and predicted frames only
    H264,    // libx264, with B-frames (display order differs from decoding order)
};

// A small MP4 for tests and fixtures: every frame is `fill` with its top-left quadrant (the stored
// picture's, before any rotation) in `corner`; with `indexMark` the bottom quarter carries the
// frame's number (modulo 256), read back by readTestVideoIndex.
struct TestVideoSpec {
    int width = 64, height = 48;   // even numbers (at least 16 x 8 with an index mark)
    int frames = 10;
    int fps = 10;                  // frames per second: fps / fpsDenominator (30000 / 1001 is 29.97)
    int fpsDenominator = 1;
    TestVideoCodec codec = TestVideoCodec::MPEG4;
    int gop = 5;                   // frames from one key frame to the next
    bool indexMark = false;
    // The clockwise rotation a player applies to show the video (a phone's portrait video has 90),
    // stored as the track's display matrix.
    int rotationDegrees = 0;
    // The container's creation_time tag (ISO 8601, e.g. "2021-06-01T12:00:00.000000Z"); none when empty.
    std::string creationTime;
    gfx::RGBA8 fill{40, 90, 220, 255};
    gfx::RGBA8 corner{230, 30, 30, 255};
};

base::Status writeTestVideo(const std::string& path, const TestVideoSpec& spec = {});

// The frame number marked by writeTestVideo's `indexMark` in an unrotated frame (any size), or -1
// when the picture carries no readable mark.
int readTestVideoIndex(const gfx::Image& frame);

}  // namespace testing

}  // namespace photos
