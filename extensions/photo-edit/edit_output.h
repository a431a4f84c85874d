#pragma once
// What a finished edit leaves on disk. The original picture is never modified, moved or replaced:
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

namespace vl::photoedit {

// The adjustment data attached to an edit.
struct AdjustmentData {
    std::string formatIdentifier;
    std::string formatVersion;
    base::Value::Data data;
    friend bool operator==(const AdjustmentData&, const AdjustmentData&) = default;
};

// The format version written with every edit.
inline constexpr char kAdjustmentFormatVersion[] = "3.1.0";
// The JPEG quality of the result (single precision, as published).
inline constexpr float kResultJPEGQuality = 0.95f;
// The largest prior adjustment description and payload read back.
inline constexpr std::size_t kMaxAdjustmentDescriptionBytes = 64 * 1024;
inline constexpr std::size_t kMaxAdjustmentDataBytes = std::size_t(64) << 20;

// A finished edit: the result's bytes and its adjustment data (the JPEG bytes themselves).
struct FinishedEdit {
    std::vector<std::uint8_t> jpeg;
    AdjustmentData adjustment;
};

// Encodes the rendered picture (a picture with alpha shows over black) and checks that the bytes
// decode as a JPEG of the same size; an error otherwise.
base::Result<FinishedEdit> finishEdit(const gfx::ImagePtr& rendered, const std::string& formatIdentifier);

// Creates `path` exclusively with `bytes`, flushed to disk; an error when anything is at `path` or
// the write fails (then nothing is left at `path`).
base::Status createFileExclusively(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Writes the result: to `output` when given, else beside `original` under the first free
// "-edited" name. The path written.
base::Result<std::filesystem::path> writeEditResult(const std::filesystem::path& original,
                                                    const std::optional<std::filesystem::path>& output,
                                                    const std::vector<std::uint8_t>& bytes);

// The sidecar pair of a file.
std::filesystem::path adjustmentDescriptionPath(const std::filesystem::path& file);
std::filesystem::path adjustmentDataPath(const std::filesystem::path& file);

// Writes the pair beside `result`, naming `sourceName` as the edited picture.
base::Status writeAdjustmentSidecars(const std::filesystem::path& result, const AdjustmentData& adjustment,
                                     const std::string& sourceName);

// The prior adjustment data beside `input`: nullopt when there is none, and nullopt with a warning
// through `warn` when it is malformed, too large or names a data file that is not a plain name.
std::optional<AdjustmentData> readPriorAdjustment(const std::filesystem::path& input,
                                                  const std::function<void(const std::string&)>& warn);

}  // namespace vl::photoedit
