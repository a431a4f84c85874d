#pragma once
// The capture screens' registrations: the chooser's tiles open the dual, sequence and four-shot
// screens; the test screens show each of them alone.

namespace vl {

// The capture screens behind the chooser's tiles, by shot type.
void registerCaptureScreens();
// camera-modes, dual-shot:1, dual-shot:2, take-four, take-pano, video-frames.
void registerCaptureTestScreens();

}  // namespace vl
