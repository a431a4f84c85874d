#pragma once
// Content editing: how a photo-editing plug-in receives one picture and hands back its edit.
//
// The host (platform/host/photo_editing_extension.h) makes a ContentEditingInput for the picture,
// offers its prior adjustment data to the controller (canHandleAdjustmentData), starts the edit with
// a display-size placeholder, and on Done asks the controller to finish. The controller writes its
// JPEG to the output's renderedContentURL and attaches adjustment data; the host then checks the
// file and places it, never touching the original:
//
// - A file result goes to the chosen output path (refused when something is there), or beside the
//   picture as "<stem>-edited.jpg", "<stem>-edited-2.jpg", ... Each name is created exclusively, so
//   a file that appears meanwhile is never overwritten.
// - Beside the result: "<result stem>.adjustment.json" (identifier, version, data file, source
//   name) and "<result stem>.adjustment.data" (the raw payload).
// - The same pair beside an input is that input's prior adjustment data. It is outside input: sizes
//   are capped, the data file must be a plain name in the same folder, and anything malformed
//   counts as no prior data, with a warning.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/result.h"
#include "platform/base/value.h"
#include "platform/gfx/image.h"

namespace photos {

// The adjustment data attached to an edit.
struct AdjustmentData {
    std::string formatIdentifier;
    std::string formatVersion;
    base::Value::Data data;
    friend bool operator==(const AdjustmentData&, const AdjustmentData&) = default;
};

// The largest prior adjustment description and payload read back.
inline constexpr std::size_t kMaxAdjustmentDescriptionBytes = 64 * 1024;
inline constexpr std::size_t kMaxAdjustmentDataBytes = std::size_t(64) << 20;

// What the host hands a controller: the picture being edited.
class ContentEditingInput {
public:
    std::filesystem::path fullSizeImageURL;  // the picture's file (never written)
    int fullSizeImageOrientation = 1;        // its stored orientation (1 to 8)
    std::string uniformTypeIdentifier;       // "JPEG", "PNG", "HEIF" ...
    std::uintmax_t fileSize = 0;
    gfx::Size pixelSize;                     // the stored picture's size, upright
    // The upright picture, decoded once by the host no larger than the edit can use; the controller
    // renders from it rather than from the placeholder.
    gfx::ImagePtr fullSizeImage;
    // Or the picture as the host decoded it on the way to the placeholder: at the decoder's own
    // reduced size (a JPEG scale of the stored picture, or its whole size), orientation not yet
    // applied; null when the host kept none. A controller that needs no more pixels than it holds
    // takes it instead of decoding the file again.
    gfx::ImagePtr reducedDecode;
    // Prior adjustment data found beside the picture (offered to canHandleAdjustmentData first).
    std::optional<AdjustmentData> adjustmentData;
};

// Where a controller puts its edit.
class ContentEditingOutput {
public:
    // Picks a fresh ".jpg" name in this process's private temporary folder.
    explicit ContentEditingOutput(std::shared_ptr<const ContentEditingInput> input);
    ~ContentEditingOutput();
    ContentEditingOutput(const ContentEditingOutput&) = delete;
    ContentEditingOutput& operator=(const ContentEditingOutput&) = delete;

    const std::shared_ptr<const ContentEditingInput>& input() const { return input_; }
    // Where the rendered JPEG goes; removed again when the output is destroyed.
    const std::filesystem::path& renderedContentURL() const { return renderedContentURL_; }
    std::optional<AdjustmentData> adjustmentData;

private:
    std::shared_ptr<const ContentEditingInput> input_;
    std::filesystem::path renderedContentURL_;
};

// What a photo-editing plug-in's principal class implements. All calls come on the main thread;
// the completion of finishContentEditing may be called on any thread.
class ContentEditingController {
public:
    virtual ~ContentEditingController() = default;
    // Whether the controller continues an edit described by `data`.
    virtual bool canHandleAdjustmentData(const AdjustmentData& data) = 0;
    virtual void startContentEditing(std::shared_ptr<ContentEditingInput> input, gfx::ImagePtr placeholderImage) = 0;
    // Calls `completion` once: with the output when its file was written, or with null on failure.
    virtual void finishContentEditing(std::function<void(std::shared_ptr<ContentEditingOutput>)> completion) = 0;
    virtual bool shouldShowCancelConfirmation() const = 0;
    virtual void cancelContentEditing() = 0;
};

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
// The same with the flushing chosen as base::files::writeFileAtomically's: with ByCaller each file
// is flushed and the caller flushes the folder; with Never neither is (each file still appears
// whole or not at all).
base::Status writeAdjustmentSidecars(const std::filesystem::path& result, const AdjustmentData& adjustment,
                                     const std::string& sourceName, base::files::FolderFlush flush);

// The prior adjustment data beside `input`: nullopt when there is none, and nullopt with a warning
// through `warn` when it is malformed, too large or names a data file that is not a plain name.
std::optional<AdjustmentData> readPriorAdjustment(const std::filesystem::path& input,
                                                  const std::function<void(const std::string&)>& warn);

}  // namespace photos
