#pragma once
// Adding assets to the photo library.
//
//   photos::performChanges([=] {
//       auto request = photos::AssetCreationRequest::creationRequestForAsset();
//       request->addResource(photos::AssetResourceType::Photo, jpegBytes);
//       placeholder = request->placeholderForCreatedAsset();
//   }, [](bool success, const photos::ChangeError& error) { ... });   // on the library's queue
//
// The change block runs on the library's serial queue (performChanges) or on the calling thread
// (performChangesAndWait); the requests it makes are recorded and then carried out in the order
// they were made: each new asset is written into the library's "Vistaloom" folder under a new
// plain name ("VL_20240611_142233_0001.jpg": local time and a counter; a live photo's still and
// video share the stem), atomically (a hidden temporary file, flushed, then renamed without ever
// replacing a file), with its creation date and location written into the file (Exif
// DateTimeOriginal with its offset and sub-seconds, and the GPS group, for JPEG, PNG and WebP;
// other files carry them in the index only), and then all assets of the change are indexed in one
// transaction. Originals are never modified: a request from a file copies it.
//
// Outcome. The completion (or performChangesAndWait's result) reports success only when every
// request of the block succeeded. A request that cannot be carried out (unreadable input, no
// resource, a failed write) fails alone: it leaves no file and no index row, the other assets of
// the block still land, and ChangeError::failedRequests says which failed and why. When the index
// transaction itself fails, no asset of the block lands and every file written for it is removed.
// The library must be open and authorised (Authorized or Limited). An empty block succeeds.
//
// Assets appear in request order: creation dates left at their default are "now" and strictly
// increasing within a block. Observers registered with the library hear about the inserted
// identifiers (in request order) after the transaction committed.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/value.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"
#include "platform/photos/resource.h"

namespace photos {

class PhotoLibrary;
class StagedPicture;
using StagedPicturePtr = std::shared_ptr<StagedPicture>;

// Stands for an asset that a change creates. Its identifier is set when the change has committed
// (in the completion, and after performChangesAndWait returns); it stays empty when the request failed.
class ObjectPlaceholder {
public:
    std::string localIdentifier() const;

    struct State;
    explicit ObjectPlaceholder(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};
using ObjectPlaceholderPtr = std::shared_ptr<const ObjectPlaceholder>;

struct AssetResourceCreationOptions {
    std::string originalFilename;        // empty: the file's name, or the new file's name for data
    std::string uniformTypeIdentifier;   // informational; the type is read from the content
    bool shouldMoveFile = false;         // ignored: a source file is always copied, never moved
    // Photo data that this process's own encoder has just made (an export's JPEG or PNG): only its
    // header is checked, since decoding it again would prove nothing about it. Ignored for files,
    // which are always decoded to check them.
    bool encodedByThisProcess = false;
};

class AssetCreationRequest {
public:
    // A request without resources (add them with addResource()). Made outside a change block it
    // belongs to no change and does nothing (a warning is logged).
    static std::shared_ptr<AssetCreationRequest> creationRequestForAsset();
    // A picture asset from an image (JPEG when it has no alpha, else PNG), from a picture file, or
    // from a video file.
    static std::shared_ptr<AssetCreationRequest> creationRequestForAssetFromImage(const gfx::ImagePtr& image);
    static std::shared_ptr<AssetCreationRequest> creationRequestForAssetFromImageAtFileURL(
        const std::filesystem::path& fileURL);
    static std::shared_ptr<AssetCreationRequest> creationRequestForAssetFromVideoAtFileURL(
        const std::filesystem::path& fileURL);
    // A picture asset from a staged picture (stagePicture): the change only names and indexes its
    // file, which lands with the staged creation date and location (this request's own are not
    // used). A staged picture goes to one change only; a second request for it fails.
    static std::shared_ptr<AssetCreationRequest> creationRequestForStagedPicture(const StagedPicturePtr& staged);

    // One main resource (Photo or Video); a PairedVideo beside a Photo makes a live photo.
    void addResource(AssetResourceType type, base::Value::Data data, const AssetResourceCreationOptions& options = {});
    void addResource(AssetResourceType type, const std::filesystem::path& fileURL,
                     const AssetResourceCreationOptions& options = {});

    // Unset: the moment the change runs (base::Clock::wallNow()).
    std::optional<base::Date> creationDate;
    std::optional<Location> location;
    bool favorite = false;
    bool hidden = false;

    ObjectPlaceholderPtr placeholderForCreatedAsset() const { return placeholder_; }

    struct Resource {
        AssetResourceType type;
        base::Value::Data data;
        std::filesystem::path fileURL;   // empty when data is used
        AssetResourceCreationOptions options;
    };
    const std::vector<Resource>& resources() const { return resources_; }

    AssetCreationRequest();

private:
    friend struct ChangeRunner;
    std::vector<Resource> resources_;
    gfx::ImagePtr image_;
    StagedPicturePtr staged_;
    std::shared_ptr<ObjectPlaceholder::State> placeholderState_;
    ObjectPlaceholderPtr placeholder_;
};

class AssetCollectionChangeRequest {
public:
    // A request to change a user album; nullptr for smart albums (their contents are computed) and
    // outside a change block.
    static std::shared_ptr<AssetCollectionChangeRequest> changeRequestForAssetCollection(
        const AssetCollection& collection);

    // Lists assets in the album (the index keeps the membership; no file is moved or copied).
    void addAssets(const std::vector<Asset>& assets);
    void addAssets(const std::vector<ObjectPlaceholderPtr>& placeholders);

    const AssetCollection& collection() const { return collection_; }

    explicit AssetCollectionChangeRequest(AssetCollection collection) : collection_(std::move(collection)) {}

private:
    friend struct ChangeRunner;
    AssetCollection collection_;
    std::vector<std::string> assetIdentifiers_;
    std::vector<ObjectPlaceholderPtr> placeholders_;
};

struct ChangeError {
    struct FailedRequest {
        std::size_t requestIndex = 0;   // the creation request's position in the block, from 0
        std::string message;
    };
    std::string message;   // empty on success
    std::vector<FailedRequest> failedRequests;
    bool failed() const { return !message.empty(); }
};

// ---- Pictures staged ahead of their change ------------------------------------------------------
//
// For saves of many pictures: the costly part of adding a picture file (reading it, checking that
// it decodes, writing its creation date and location in, flushing the result into a hidden
// temporary file of the library's folder) done ahead of the change, on the calling thread, several
// at once on as many threads as the caller likes. A later change adds each staged picture with
// creationRequestForStagedPicture(), which only names and indexes it, in request order, with one
// flush of the folder. The source file is copied, never modified. A staged picture that no change
// took is removed when its last reference goes; one staged for a library folder that is no longer
// the open library's fails its request.
class StagedPicture {
public:
    ~StagedPicture();
    StagedPicture(const StagedPicture&) = delete;
    StagedPicture& operator=(const StagedPicture&) = delete;

    base::Date creationDate() const;
    struct State;
    explicit StagedPicture(std::unique_ptr<State> state);

private:
    friend struct ChangeRunner;
    std::unique_ptr<State> state_;
};

// Stages the picture file `file` for the open, authorised library (any thread). Fails as a change
// would: the library is not open or not authorised, the file cannot be read, is not a picture or
// does not decode, or the folder cannot be written.
//
// `picture`, when given, is the file's picture as this process has just encoded it (upright, in
// memory still): only the file's header and end are checked then, and the picture's renditions
// are made from it here, so that the new asset's file is never decoded again for them.
base::Result<StagedPicturePtr> stagePicture(PhotoLibrary& library, const std::filesystem::path& file,
                                            base::Date creationDate, const std::optional<Location>& location = std::nullopt,
                                            const gfx::Image* picture = nullptr);

// The same for a picture whose renditions the caller makes (encodeRenditions of `picture`, as the
// call above would make them), for instance on a thread of its own while the file is read, dated
// and flushed here: `renditions` is asked for them once, when the file is staged (nullptr: the
// picture keeps none).
struct EncodedRenditions;
base::Result<StagedPicturePtr> stagePicture(PhotoLibrary& library, const std::filesystem::path& file,
                                            base::Date creationDate, const std::optional<Location>& location,
                                            const gfx::Image& picture,
                                            const std::function<std::shared_ptr<const EncodedRenditions>()>& renditions);

using ChangeCompletion = std::function<void(bool success, const ChangeError& error)>;

// Runs `changes` on the library's queue, carries the requests out, then calls `completion` there.
void performChanges(PhotoLibrary& library, std::function<void()> changes, ChangeCompletion completion);
void performChanges(std::function<void()> changes, ChangeCompletion completion);   // PhotoLibrary::shared()

// The same on the calling thread; true on success. Safe from any thread, the library's queue too.
bool performChangesAndWait(PhotoLibrary& library, const std::function<void()>& changes, ChangeError* error = nullptr);
bool performChangesAndWait(const std::function<void()>& changes, ChangeError* error = nullptr);

}  // namespace photos
