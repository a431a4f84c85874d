#pragma once
// What a finished edit leaves on disk (the files themselves are placed by
// platform/photos/content_editing.h). The original picture is never modified, moved or replaced:
//
// - The result is a new JPEG: the given output path (refused when something is there), or beside the
//   picture as "<stem>-edited.jpg", "<stem>-edited-2.jpg", ... Each name is created exclusively, so a
//   file that appears meanwhile is never overwritten.
// - Beside the result: "<result stem>.adjustment.json" (identifier, version, data file, source name)
//   and "<result stem>.adjustment.data" (the raw payload).
// - The same pair beside an input is that input's prior adjustment data. It is outside input: sizes
//   are capped, the data file must be a plain name in the same folder, and anything malformed
//   counts as no prior data, with a warning.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/value.h"
#include "platform/gfx/image.h"
#include "platform/photos/content_editing.h"

namespace vl::photoedit {

using photos::AdjustmentData;
using photos::kMaxAdjustmentDataBytes;
using photos::kMaxAdjustmentDescriptionBytes;

// The format version written with every edit.
inline constexpr char kAdjustmentFormatVersion[] = "3.1.0";
// The JPEG quality of the result (single precision, as published).
inline constexpr float kResultJPEGQuality = 0.95f;

// A finished edit: the result's bytes and its adjustment data (the JPEG bytes themselves).
struct FinishedEdit {
    std::vector<std::uint8_t> jpeg;
    AdjustmentData adjustment;
};

// Encodes the rendered picture (a picture with alpha shows over black) and checks that the bytes
// are a whole JPEG (header to end marker) of the same size; an error otherwise.
base::Result<FinishedEdit> finishEdit(const gfx::ImagePtr& rendered, const std::string& formatIdentifier);
// The same for a picture already encoded (PhoneExportJob::renderJPEG): the bytes must be a whole
// JPEG of the size the export reported.
base::Result<FinishedEdit> finishEdit(std::vector<std::uint8_t> jpeg, gfx::Size reported, const std::string& formatIdentifier);

// Where the files go, and the prior data beside an input (platform/photos/content_editing.h).
using photos::adjustmentDataPath;
using photos::adjustmentDescriptionPath;
using photos::createFileExclusively;
using photos::readPriorAdjustment;
using photos::writeAdjustmentSidecars;
using photos::writeEditResult;

}  // namespace vl::photoedit
