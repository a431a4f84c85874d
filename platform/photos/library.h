#pragma once
// The photo library: a folder of pictures and videos (by default the user's Pictures folder),
// indexed in SQLite under the data directory, with smart albums computed from metadata and user
// albums from its sub-folders. The library never modifies or deletes a file of the folder; new
// assets are written by this program into the "Vistaloom" folder inside it; reduced copies of the
// photos are kept beside the index (rendition.h), never in the folder.
//
//   auto& library = photos::PhotoLibrary::shared();
//   library.open();                                  // the default folder; rescans in the background
//   photos::FetchOptions o = photos::FetchOptions::newestFirst(512);
//   o.predicate.mediaType = photos::MediaType::Image;
//   auto assets = library.fetchAssets(o);
//
// Callbacks (authorisation answers, rescan completions, change observers) run on the library's own
// serial queue, never on the main queue; callers hop to main before touching views. Fetches may be
// called from any thread and return at once with a snapshot of the index.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/photos/asset.h"
#include "platform/photos/index.h"

namespace base {
class DispatchQueue;
}

namespace photos {

enum class AuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
    Limited = 4,  // never reported: our prompt offers only Allow and Don't Allow
};

// Keeps a change observer registered; destroying or resetting it unregisters it.
class ChangeObserverToken {
public:
    ChangeObserverToken() = default;
    ~ChangeObserverToken() { reset(); }
    ChangeObserverToken(ChangeObserverToken&& o) noexcept : unregister_(std::move(o.unregister_)) { o.unregister_ = {}; }
    ChangeObserverToken& operator=(ChangeObserverToken&& o) noexcept {
        if (this != &o) {
            reset();
            unregister_ = std::move(o.unregister_);
            o.unregister_ = {};
        }
        return *this;
    }
    ChangeObserverToken(const ChangeObserverToken&) = delete;
    ChangeObserverToken& operator=(const ChangeObserverToken&) = delete;
    void reset() {
        if (unregister_) {
            auto f = std::move(unregister_);
            unregister_ = {};
            f();
        }
    }
    explicit operator bool() const { return static_cast<bool>(unregister_); }

private:
    friend class PhotoLibrary;
    explicit ChangeObserverToken(std::function<void()> unregister) : unregister_(std::move(unregister)) {}
    std::function<void()> unregister_;
};

class PhotoLibrary {
public:
    // The process-wide library (created once, thread-safe). It is closed until open() is called.
    static PhotoLibrary& shared();

    // The folder open() uses when given none: the one set here (the host sets it from
    // `--library DIR`), else XDG_PICTURES_DIR from ~/.config/user-dirs.dirs, else ~/Pictures.
    static void setDefaultRoot(const std::filesystem::path& root);
    static std::filesystem::path defaultRoot();
    // Where the index is kept unless open() is told otherwise: the data directory.
    static std::filesystem::path defaultIndexFolder();
    // The index file of a library folder: "photos-<hash of the folder's path>.sqlite" inside the
    // index folder, so that libraries over different folders keep indexes of their own.
    static std::filesystem::path indexFileFor(const std::filesystem::path& rootFolder,
                                              const std::filesystem::path& indexFolder);

    // Opens the library over `rootFolder` (empty: defaultRoot()) with its index in `indexFolder`
    // (empty: defaultIndexFolder()), and starts a rescan in the background. Opening again closes
    // the previous library first. A root that does not exist is created (an empty library); an error
    // when the root is not a folder or no index can be made.
    base::Status open(const std::filesystem::path& rootFolder = {}, const std::filesystem::path& indexFolder = {},
                      bool rescanInBackground = true);
    // Waits for a running rescan, then closes the index. Fetches then find nothing.
    void close();
    bool isOpen() const;
    std::filesystem::path rootFolder() const;
    // <root>/Vistaloom: where new assets are written (not created until something is saved).
    std::filesystem::path vistaloomFolder() const;
    // Where the reduced renditions of this library's photos are kept: beside its index file, as
    // "photos-<hash>.renditions" (empty while no library is open).
    std::filesystem::path renditionsFolder() const;

    // Rescans the folder on a background queue; `completion` (optional) runs on the library's queue
    // with the report. Observers hear about what changed. Rescans requested while one runs are
    // folded into one more rescan after it.
    void rescan(std::function<void(const ScanReport&)> completion = {});
    // Rescans now, on the calling thread, and returns when done (observers have been told).
    ScanReport rescanNow();
    // Waits until no background rescan is running or pending (for tests and orderly shutdown).
    void waitForRescans();

    // ---- Fetches (any thread) -------------------------------------------------------------------

    FetchResult<Asset> fetchAssets(const FetchOptions& options = {}) const;
    // fetchAssets with the media type set in the predicate.
    FetchResult<Asset> fetchAssetsWithMediaType(MediaType type, FetchOptions options = {}) const;
    FetchResult<Asset> fetchAssetsInCollection(const AssetCollection& collection, const FetchOptions& options = {}) const;
    // Smart albums in subtype order, user albums in title order. Subtype Any gives all of the type;
    // options.fetchLimit limits the count. Smart albums are listed even when empty.
    FetchResult<AssetCollection> fetchAssetCollections(AssetCollectionType type,
                                                       AssetCollectionSubtype subtype = AssetCollectionSubtype::Any,
                                                       const FetchOptions& options = {}) const;
    // In the order given unless options sort them; unknown identifiers are left out. Unavailable
    // and hidden assets are found too.
    FetchResult<Asset> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers,
                                                       const FetchOptions& options = {}) const;
    FetchResult<AssetCollection> fetchAssetCollectionsWithLocalIdentifiers(
        const std::vector<std::string>& identifiers) const;

    // ---- Permission ----------------------------------------------------------------------------

    // The remembered answer: NotDetermined until the prompt has been answered, then Authorized or
    // Denied for good (kept in base::UserDefaults::standard() under kAuthorizationKey).
    AuthorizationStatus authorizationStatus() const;
    // Shows the prompt when the status is NotDetermined (once: requests made while it is up wait
    // for the same answer), remembers the answer, and calls `handler` with the status on the
    // library's queue. When already determined, calls `handler` with it at once (on that queue).
    void requestAuthorization(std::function<void(AuthorizationStatus)> handler);
    // The prompt: shows a question and calls `answer` exactly once, on any thread, with true for
    // Allow. The UI installs its dialog; until then (and in tests) the prompt answers with
    // promptAnswer at once. The prompt function is called on the library's queue.
    using AuthorizationPrompt = std::function<void(std::function<void(bool allow)> answer)>;
    void setAuthorizationPrompt(AuthorizationPrompt prompt);
    // The answer of the built-in prompt (default: allow).
    void setDefaultPromptAnswer(bool allow);
    // How many times a prompt was shown in this process.
    int promptCount() const;
    static constexpr const char* kAuthorizationKey = "VistaloomPhotoLibraryAuthorization";

    // ---- Changes ---------------------------------------------------------------------------------

    // Observers run on the library's queue after each change (a rescan that found something, or a
    // change made by this program), in registration order.
    [[nodiscard]] ChangeObserverToken registerChangeObserver(std::function<void(const LibraryChange&)> observer);
    // Tells the observers (on the library's queue) about a change; the change code calls it after
    // its transaction committed.
    void notifyChange(LibraryChange change);

    // ---- For the photos layer's request and change code -------------------------------------------

    // The library's own serial queue, where its callbacks run.
    base::DispatchQueue& queue() const;
    // The index of the open library (nullptr when closed). Shared, so a request that holds it stays
    // valid across close().
    std::shared_ptr<Index> index() const;
    // The file behind an asset, looked up again in the index (empty when it is gone).
    std::filesystem::path assetFilePath(const Asset& asset) const;
    // The live photo's video (empty for other assets).
    std::filesystem::path pairedVideoPath(const Asset& asset) const;
    // Indexes one file that this program has written into the folder and tells the observers.
    // For several files in one change, use index()->beginTransaction() and notifyChange().
    base::Result<Asset> insertAsset(const NewAssetInfo& info);

    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    struct Impl;

private:
    PhotoLibrary();
    std::unique_ptr<Impl> impl_;
};

// Localised titles of the smart albums ("Favorites", "Selfies", ...), empty for other subtypes.
std::string smartAlbumTitle(AssetCollectionSubtype subtype);

}  // namespace photos
