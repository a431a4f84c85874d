#pragma once
// Saving results: the export file every editor writes, the one-call save of an image as a new
// photo-library asset, and the clean-up of the export files.
//
// Export files live in this process's private temporary folder (base::paths::temporaryDirectory),
// named by the current-time stamp (decimal digits only, no extension). Each name is reserved by
// creating the file exclusively, so two exports in the same tick never share a file: the later one
// takes the next free stamp. A file stays until its export removes it (removeExportFile) or the
// next clearPreviewCache, which spares files of exports still in flight.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/image.h"
#include "toolkit/presenters.h"

namespace vl::PublicFunction {

// Called on the main queue with true when the asset was added.
using SaveToPhotosHandler = std::function<void(bool success)>;

// Writes the image to `path` atomically: JPEG when its bitmap has no alpha channel, PNG otherwise,
// carrying `imageInfo` (the source photo's properties: top level, {Exif}, {TIFF}, {GPS}) with
// "Orientation" 1 and the real pixel dimensions. True only when the whole file was written; on
// failure nothing is left under `path` (a reserved empty file included) and the reason is logged.
bool saveImage(const gfx::ImagePtr& image, const base::Value* imageInfo, const std::string& path);
// The same for a scratch file that the caller reads back and removes at once (a batch photo on its
// way into the library, which makes its own flushed copy): not flushed to disk.
bool saveScratchImage(const gfx::ImagePtr& image, const base::Value* imageInfo, const std::string& path);

// A new export file name in the temporary folder, created (empty) so that no other export takes
// it. Empty when the folder cannot be written.
std::string reserveExportFile();
// Removes an export file made by reserveExportFile (and forgets it); other paths are left alone.
void removeExportFile(const std::string& path);

// Saves the image as one new photo asset (JPEG at quality 1, PNG when that fails), through an
// export file that is removed afterwards. Asks for photo access when it is not determined yet.
// A refused permission or a failed save shows a toast and reports false; `completion` (optional)
// always runs on the main queue.
void saveWithImage(const gfx::ImagePtr& image, SaveToPhotosHandler completion);

// Saves an export as one new photo asset created now: the image is written with `imageInfo` (its
// own metadata; none: orientation only) into an export file (JPEG without alpha, PNG with), the
// file is added to the library, then removed whatever the answer. Shows no toast: `completion`
// (optional) gets the library's answer on the main queue. Any thread.
void saveImageWithInfo(const gfx::ImagePtr& image, const std::optional<base::Value>& imageInfo,
                       SaveToPhotosHandler completion);

// The same for a picture this process has just encoded (JPEG or PNG bytes with their metadata
// written in): the bytes are handed to the library as one new asset created now (no export file is
// written), marked as our own encoder's, so that the library reads their header instead of
// decoding them again. Never for bytes from outside.
// `completion` (optional) gets the library's answer on the main queue. Any thread.
void saveEncodedImage(std::vector<std::uint8_t> bytes, SaveToPhotosHandler completion);

// On the background queue, removes every file of the temporary folder except the export files
// still in flight. Nothing outside our folder is touched.
void clearPreviewCache();

// Removes the file or folder at `path` when there is one, ignoring errors.
void checkPathExist(const std::string& path);

// The stamp that names export files: seconds since 2001-01-01 00:00 UTC as their shortest decimal
// text with the point removed.
std::string exportStamp();

// The saving operations show their failure toasts (icon "fail", centre, 2 seconds) through the
// toolkit's presenters (toolkit/presenters.h), where start-up installs the window manager's toast.

// The toast texts (localisation keys).
inline constexpr const char* kSaveFailedMessage = "network error, try again";
inline constexpr const char* kPhotoAccessOffMessage =
    "Access to your photos is off. Turn it on in Settings to save pictures";

}  // namespace vl::PublicFunction
