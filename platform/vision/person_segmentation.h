#pragma once
// Person masks: where the people in a photo are, as a grey mask (255 on a person, 0 elsewhere) at
// the resolution the back end works at, and the name of the back end that made it.
//
// No person-segmentation model ships with the system, so the default back end is classical and
// runs on the photo reduced to 512 pixels on its longer side:
// - seeds: faces (the frontal and profile face cascades of opencv-data), each grown into the box a
//   body below it would take, and people (the built-in HOG people detector); callers may add
//   seeds of their own;
// - GrabCut (colour models of person and background, refined over a few rounds) cuts the mask
//   from the seeds;
// - no seed gives an all-zero mask.
// A model back end can be registered under a file name (the seam for a segmentation model); a
// request names its back end. Any thread; nothing is shared between requests.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace vision {

struct PersonMask {
    gfx::BitmapPtr mask;       // grey (luminance = coverage), opaque, NoneSkipFirst; nullptr on failure
    std::string backend;       // "classical" or a registered model's name
    int seedCount = 0;         // the seeds the classical back end cut from
};

class PersonSegmentationRequest {
public:
    // Seeds in fractions of the photo (0 to 1), added to the detected ones.
    std::vector<gfx::Rect> seeds;
    // Whether to detect faces and people (off: only the given seeds count).
    bool detect = true;
    // The longer side the classical back end works at.
    int workingSide = 512;

    // Upright pixels of `image` are read. An empty or unreadable image gives no mask.
    PersonMask perform(const gfx::ImagePtr& image) const;
};

// A back end that reads a model file: gives the mask for an upright photo, or nullptr.
using SegmentationModel = std::function<gfx::BitmapPtr(const gfx::Bitmap& photo)>;
// Makes a model back end from a file; nullptr when it cannot read it.
using SegmentationModelLoader = std::function<SegmentationModel(const std::filesystem::path& file)>;
void registerSegmentationModelLoader(std::string name, SegmentationModelLoader loader);
// The model file to use before the classical back end (empty: none). A file no loader reads is
// reported once and the classical back end is used.
void setSegmentationModelFile(const std::filesystem::path& file);

// Where the face cascades are read from (default: the opencv-data folder).
std::filesystem::path cascadeFolder();
void setCascadeFolder(const std::filesystem::path& folder);

}  // namespace vision
