#pragma once
// What the index needs to know about a video file: its displayed size, duration, frame rate and
// creation time. Implemented with FFmpeg in video.cpp; reads the container headers only.
// Safe to call from any thread.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/base/value.h"  // base::Date

namespace photos {

struct VideoProbe {
    int pixelWidth = 0;         // displayed size (rotation applied)
    int pixelHeight = 0;
    double duration = 0;        // seconds
    double frameRate = 0;       // frames per second of the video stream, 0 when unknown
    std::optional<base::Date> creationDate;  // the container's creation time, when it has one
};

// The facts, or why the file is not a video we can read.
base::Result<VideoProbe> probeVideo(const std::filesystem::path& path);

}  // namespace photos
