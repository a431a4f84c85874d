#pragma once
// BatchSaver: the save of both batch tools. On the main thread the caller copies its photo nodes
// (and whatever settings its renderer needs) and hands them over with a renderer for one photo.
// The photos are rendered off the main thread on every core, with the photos in flight bounded by
// their bytes (each photo's estimate is held until it is rendered, then only its picture's bytes
// until its file is written), and each file's encoding is shared with the pixel threads left idle
// (gfx::ParallelEncoding); each result is written to an export file of its own (PublicFunction::
// reserveExportFile, saveImage), staged for the photo library on the same thread (photos::
// stagePicture: checked, dated, flushed) and its export file removed, so that the library's share
// of the work runs beside the other photos' pixel work. The staged files are added to the library
// in one change, in list order, each dated when the save started; the save removes only its own
// files.
//
// Progress, the result and every failure are published on the main queue, in that order: one
// progress call per finished photo (the count of finished photos rises by one each time), then the
// result. Photos that could not be loaded are counted as skipped, files that could not be written as
// failed (they never reach the library); a save with nothing to add runs no library change and says
// so. Only denied or restricted photo access refuses a save.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/image.h"
#include "toolkit/lab_node.h"

namespace vl {

// One rendered photo: the picture to write and the metadata to write with it (the source's
// properties; an empty dictionary for a photo that was an image).
struct BatchRendered {
    gfx::ImagePtr image;
    base::Value metadata;
};

// Renders one photo from its copied node, on a worker thread; nothing when the photo cannot be
// loaded (it is then skipped).
using BatchRenderer = std::function<std::optional<BatchRendered>(const LabNode& node)>;

// The bytes of pictures one photo holds while it is rendered, as its renderer makes them; called on
// a worker thread with the copied node. An empty function stands for BatchSaver::estimatedBytes.
using BatchEstimate = std::function<std::uint64_t(const LabNode& node)>;

struct BatchSaveResult {
    enum class Outcome {
        Saved,          // the library change succeeded
        LibraryFailed,  // the library change reported a failure
        NothingToSave,  // no photo, or none could be rendered and written: no change ran
        AccessRefused,  // photo access denied or restricted: nothing was rendered
    };
    Outcome outcome = Outcome::NothingToSave;
    std::size_t total = 0;     // photos handed over
    std::size_t saved = 0;     // files added to the library
    std::size_t skipped = 0;   // photos that could not be loaded
    std::size_t failed = 0;    // rendered photos whose file could not be written, or that the library refused
    std::vector<std::string> assetIdentifiers;   // the new assets, in list order
};

class BatchSaver {
public:
    struct Callbacks {
        std::function<void(std::size_t finished, std::size_t total)> progress;
        std::function<void(const BatchSaveResult& result)> finished;
    };

    // The bytes of decoded and rendered pictures that may be in flight at once (at least one photo
    // always runs), estimated per photo from its source size: 2 GiB, or a quarter of the physical
    // memory when that is less. A 12 MP photo holds about 100 MB at its peak, so a batch of 16 runs
    // all at once on a machine that has the cores for it.
    static constexpr std::uint64_t kMaxDefaultByteBudget = std::uint64_t(2) << 30;
    static std::uint64_t defaultByteBudget();

    // Starts a save and returns at once. `nodes` must be copies the caller no longer touches.
    // `estimate` gives each photo's bytes for the budget (estimatedBytes when empty).
    static void save(std::vector<LabNodePtr> nodes, BatchRenderer renderer, Callbacks callbacks,
                     std::uint64_t byteBudget = defaultByteBudget(), BatchEstimate estimate = {});

    // The estimated bytes of one photo in flight: its decoded source and one output of the same size.
    static std::uint64_t estimatedBytes(const LabNode& node);
};

}  // namespace vl
