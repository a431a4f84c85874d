#pragma once
// Masks of the people in a photo, for laying a cut-out person over text placed on the photo.
// DeepTextHelper runs a person segmentation (vision::PersonSegmentationRequest); VisionHelper turns
// the label map of a segmentation model into a mask.

#include <functional>
#include <string>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/vision/label_map.h"

namespace vl {

// The mask (white and opaque on a person, transparent elsewhere, at the segmentation's resolution),
// or nil; always called on the main queue. `backend` names what made the mask.
using PersonMaskHandler = std::function<void(const gfx::ImagePtr& mask)>;

class DeepTextHelper {
public:
    // Segments on the default global queue; the handler gets the mask on the main queue.
    static void runVision(const gfx::ImagePtr& image, PersonMaskHandler completion);
    // The same, also telling which back end made the mask.
    static void runVision(const gfx::ImagePtr& image, std::function<void(const gfx::ImagePtr& mask, const std::string& backend)> completion);
};

class VisionHelper {
public:
    // The first observation's multi-array as a mask of `imageSize` points at the main screen's
    // scale: opaque where the label is not 0, transparent elsewhere. The block is not called when the
    // request has no results, when a result is not a feature-value observation or when the first
    // holds no multi-array. Runs on the calling thread.
    static void handleWithRequest(const vision::ModelRequest& request, gfx::Size imageSize,
                                  const std::function<void(const gfx::ImagePtr&)>& cb);
};

}  // namespace vl
