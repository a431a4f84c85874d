// The shared photo library: its folder and index, background rescans, fetch results paged from the
// index, permission with our own prompt, and change observers.

#include "platform/photos/library.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/user_dirs.h"
#include "platform/base/settings.h"
#include "platform/photos/index_impl.h"
#include "platform/photos/rendition.h"

namespace photos {

namespace {

namespace fs = std::filesystem;

// Rows read from the index at a time when a fetch result is walked.
constexpr std::size_t kPageSize = 128;

// Rows are fixed when the query runs, while the assets behind them are read a page at a time as
// they are asked for. Holding the index through a shared_ptr lets a result outlive close().
class AssetSource final : public FetchResult<Asset>::Source {
public:
    AssetSource(std::shared_ptr<const Index> index, std::vector<AssetRowRef> rows)
        : index_(std::move(index)), rows_(std::move(rows)) {}

    std::size_t count() const override { return rows_.size(); }

    // The caller keeps i below count(). With 300 rows, i = 260 falls in page 2 at offset 4, and
    // that page covers rows 256 to 299, so the last page may be shorter than kPageSize.
    Asset objectAtIndex(std::size_t i) const override {
        std::size_t page = i / kPageSize;
        {
            std::lock_guard lock(mutex_);
            auto it = pages_.find(page);
            if (it != pages_.end()) return it->second[i % kPageSize];
        }
        std::size_t begin = page * kPageSize, end = std::min(rows_.size(), begin + kPageSize);
        std::vector<AssetRowRef> slice(rows_.begin() + long(begin), rows_.begin() + long(end));
        // The index is read with the mutex released, so threads that want a cached page do not
        // wait for it. Looking up by offset afterwards relies on one asset coming back for each
        // row, in the same order.
        std::vector<Asset> assets = index_->assetsForRows(slice);
        std::lock_guard lock(mutex_);
        // Two threads may load the same page at once; try_emplace keeps the first copy stored and
        // the other is dropped. Pages are never evicted, so memory grows with the part of the
        // result that has been walked.
        auto& stored = pages_.try_emplace(page, std::move(assets)).first->second;
        return stored[i % kPageSize];
    }

private:
    std::shared_ptr<const Index> index_;
    std::vector<AssetRowRef> rows_;
    mutable std::mutex mutex_;
    mutable std::map<std::size_t, std::vector<Asset>> pages_;
};

FetchResult<Asset> resultFor(std::shared_ptr<const Index> index, std::vector<AssetRowRef> rows) {
    if (!index) return {};
    return FetchResult<Asset>(std::make_shared<AssetSource>(std::move(index), std::move(rows)));
}

// A function-local static is built on first use, so the default root can be set or read even
// during static initialisation.
std::mutex& defaultRootMutex() {
    static std::mutex m;
    return m;
}
fs::path& defaultRootSetting() {
    static fs::path p;
    return p;
}

// The result becomes part of the index file name, so changing this function in any way makes
// open() start a new index for a folder that already has one. Multiplication wraps modulo 2^64,
// and the unsigned char keeps bytes above 127 from being sign-extended.
std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// Each lock covers its own group of fields: mutex the open library, rescanMutex the scan
// bookkeeping, authMutex the permission state. None of them is held while a handler, observer or
// scan runs.
struct PhotoLibrary::Impl {
    mutable std::mutex mutex;  // guards index and root
    std::shared_ptr<Index> index;
    fs::path root;
    // Set and cleared together with index and root, under the same mutex.
    fs::path renditions;  // beside the index file

    std::shared_ptr<base::DispatchQueue> queue = base::DispatchQueue::serial("PhotoLibrary");
    // Scans have a queue of their own, so a long one does not hold up the callbacks on the other
    // queue.
    std::shared_ptr<base::DispatchQueue> scanQueue = base::DispatchQueue::serial("PhotoLibraryScan");

    std::mutex rescanMutex;
    // True from a request until its scan begins; rescansActive stays raised until that scan has
    // ended and its completions are queued.
    bool rescanScheduled = false;
    int rescansActive = 0;
    std::vector<std::function<void(const ScanReport&)>> rescanCompletions;

    struct Observers {
        std::mutex mutex;
        std::uint64_t nextId = 1;
        std::map<std::uint64_t, std::function<void(const LibraryChange&)>> list;
    };
    // Shared so that a queued delivery can keep the list alive, while tokens hold it weakly and
    // may outlive the library.
    std::shared_ptr<Observers> observers = std::make_shared<Observers>();

    mutable std::mutex authMutex;
    bool prompting = false;
    int promptCount = 0;
    bool defaultAnswer = true;
    AuthorizationPrompt prompt;
    std::vector<std::function<void(AuthorizationStatus)>> waitingForAnswer;
    // The answer, when the settings file could not store it.
    std::optional<AuthorizationStatus> unstoredAnswer;

    // Hands out a counted reference, so callers use the index without holding the mutex and it
    // stays alive even if close() runs meanwhile.
    std::shared_ptr<Index> currentIndex() const {
        std::lock_guard lock(mutex);
        return index;
    }
};

PhotoLibrary& PhotoLibrary::shared() {
    // Never deleted, so code that runs during process exit can still reach the library and its
    // queues.
    static PhotoLibrary* library = new PhotoLibrary();
    return *library;
}

PhotoLibrary::PhotoLibrary() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
PhotoLibrary::~PhotoLibrary() = default;

void PhotoLibrary::setDefaultRoot(const fs::path& root) {
    std::lock_guard lock(defaultRootMutex());
    defaultRootSetting() = root;
}

fs::path PhotoLibrary::defaultRoot() {
    {
        std::lock_guard lock(defaultRootMutex());
        if (!defaultRootSetting().empty()) return defaultRootSetting();
    }
    // The Pictures folder the desktop names, unless it is turned off (named as the home folder):
    // the library never takes the whole home folder.
    const fs::path home = base::paths::homeDirectory();
    fs::path xdg = base::paths::userDirectory("PICTURES");
    // Appending an empty element gives both paths a trailing slash, so "/home/a" and "/home/a/"
    // compare equal.
    if (!xdg.empty() && (xdg / "").lexically_normal() != (home / "").lexically_normal()) return xdg;
    return home / "Pictures";
}

fs::path PhotoLibrary::defaultIndexFolder() { return base::paths::dataDirectory(); }

fs::path PhotoLibrary::indexFileFor(const fs::path& rootFolder, const fs::path& indexFolder) {
    // The name takes 7 + 16 + 7 = 30 characters and a terminator, which fits in 40.
    char name[40];
    // lexically_normal folds "a/./b" into "a/b" but keeps a trailing slash and does not resolve
    // links. To get the file that open() uses, pass the canonical path as open() does.
    std::snprintf(name, sizeof name, "photos-%016llx.sqlite",
                  static_cast<unsigned long long>(fnv1a(rootFolder.lexically_normal().string())));
    return indexFolder / name;
}

base::Status PhotoLibrary::open(const fs::path& rootFolder, const fs::path& indexFolder, bool rescanInBackground) {
    // The previous library is closed before anything is checked, so a failed open leaves the
    // library closed rather than on the old folder.
    close();
    fs::path root = rootFolder.empty() ? defaultRoot() : rootFolder;
    std::error_code ec;
    if (!fs::exists(root, ec)) {
        if (auto s = base::files::createDirectories(root); !s) return s;
    }
    if (!fs::is_directory(root, ec)) return base::Error("the photo library " + root.string() + " is not a folder");
    // canonical needs an existing path, so it comes after the folder is created. It also resolves
    // links, which gives one folder reached by two routes the same index file.
    root = fs::canonical(root, ec);
    if (ec) return base::Error("cannot open the photo library " + rootFolder.string() + ": " + ec.message());
    fs::path folder = indexFolder.empty() ? defaultIndexFolder() : indexFolder;
    auto index = std::make_shared<Index>();
    const fs::path indexFile = indexFileFor(root, folder);
    // The index is published below only once it has opened, so other threads never see one that
    // failed.
    if (auto s = index->open(indexFile, root); !s) return s;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->index = std::move(index);
        impl_->root = root;
        impl_->renditions = fs::path(indexFile).replace_extension(".renditions");
    }
    // Started after the index is published, because a scan that finds no index returns an empty
    // report.
    if (rescanInBackground) rescan();
    return {};
}

void PhotoLibrary::close() {
    // Both waits come before the lock is taken: a running scan needs the same mutex in
    // currentIndex(), so waiting while holding it would deadlock.
    waitForRescans();
    waitForPendingRenditions();
    std::lock_guard lock(impl_->mutex);
    // Drops only the library's own reference; fetch results and requests that hold the index keep
    // it alive.
    impl_->index.reset();
    impl_->root.clear();
    impl_->renditions.clear();
}

bool PhotoLibrary::isOpen() const { return impl_->currentIndex() != nullptr; }

fs::path PhotoLibrary::rootFolder() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->root;
}

fs::path PhotoLibrary::renditionsFolder() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->index ? impl_->renditions : fs::path{};
}

fs::path PhotoLibrary::vistaloomFolder() const {
    fs::path root = rootFolder();
    // Without the check, a closed library would give the relative path "Vistaloom", which means a
    // folder in the working directory.
    return root.empty() ? fs::path() : root / "Vistaloom";
}

// ---- Rescans ---------------------------------------------------------------------------------

void PhotoLibrary::rescan(std::function<void(const ScanReport&)> completion) {
    std::lock_guard lock(impl_->rescanMutex);
    impl_->rescanCompletions.push_back(std::move(completion));
    // A scan that is scheduled but not begun will also serve this request, so adding the
    // completion is enough. If A is scanning when B and C arrive, B schedules one more scan and C
    // joins it.
    if (impl_->rescanScheduled) return;
    impl_->rescanScheduled = true;
    ++impl_->rescansActive;
    impl_->scanQueue->async([this] {
        std::vector<std::function<void(const ScanReport&)>> completions;
        {
            std::lock_guard lock(impl_->rescanMutex);
            // Cleared before the scan, not after: a request made during the scan may concern files
            // it has already passed, and so needs another scan.
            impl_->rescanScheduled = false;
            completions.swap(impl_->rescanCompletions);
        }
        ScanReport report = rescanNow();
        // rescanNow() has already queued the observers' delivery on this serial queue, so
        // observers hear of a change before the completions run.
        for (auto& c : completions)
            if (c) impl_->queue->async([c, report] { c(report); });
        // Lowered only after the completions are queued, so once waitForRescans() sees zero,
        // draining the callback queue reaches them too.
        std::lock_guard lock(impl_->rescanMutex);
        --impl_->rescansActive;
    });
}

ScanReport PhotoLibrary::rescanNow() {
    auto index = impl_->currentIndex();
    if (!index) return {};
    ScanReport report = index->scan();
    notifyChange(report.change);
    return report;
}

// Loops because another rescan may be requested while it waits for the current one.
void PhotoLibrary::waitForRescans() {
    for (;;) {
        {
            std::lock_guard lock(impl_->rescanMutex);
            if (impl_->rescansActive == 0) break;
        }
        // On the scan queue the caller's own block may be the one counted, and a sync would wait
        // for itself.
        if (impl_->scanQueue->isCurrent()) break;
        base::ScopedBlockingCall blocking;
        // An empty block on a serial queue returns once everything queued before it has run.
        impl_->scanQueue->sync([] {});
    }
    // Lets the completions and observer calls already queued finish before returning.
    impl_->queue->sync([] {});
}

// ---- Fetches ---------------------------------------------------------------------------------

FetchResult<Asset> PhotoLibrary::fetchAssets(const FetchOptions& options) const {
    auto index = impl_->currentIndex();
    if (!index) return {};
    return resultFor(index, index->queryAssets(options, nullptr));
}

FetchResult<Asset> PhotoLibrary::fetchAssetsWithMediaType(MediaType type, FetchOptions options) const {
    // Overrides any media type the caller put in the predicate; options is a copy, so the caller's
    // own is untouched.
    options.predicate.mediaType = type;
    return fetchAssets(options);
}

FetchResult<Asset> PhotoLibrary::fetchAssetsInCollection(const AssetCollection& collection,
                                                         const FetchOptions& options) const {
    auto index = impl_->currentIndex();
    if (!index || !collection.isValid()) return FetchResult<Asset>::of({});
    return resultFor(index, index->queryAssets(options, &collection));
}

FetchResult<AssetCollection> PhotoLibrary::fetchAssetCollections(AssetCollectionType type,
                                                                 AssetCollectionSubtype subtype,
                                                                 const FetchOptions& options) const {
    std::vector<AssetCollection> out;
    if (type == AssetCollectionType::SmartAlbum) {
        // Smart albums need no index, so they are listed even while the library is closed. Of the
        // options only fetchLimit is used here, and 0 means no limit.
        for (AssetCollectionSubtype s : detail::smartAlbumSubtypes())
            if (subtype == AssetCollectionSubtype::Any || subtype == s) out.push_back(detail::smartAlbum(s));
    } else if (type == AssetCollectionType::Album &&
               (subtype == AssetCollectionSubtype::Any || subtype == AssetCollectionSubtype::AlbumRegular)) {
        if (auto index = impl_->currentIndex()) out = index->userAlbums();
    }
    if (options.fetchLimit > 0 && out.size() > options.fetchLimit) out.resize(options.fetchLimit);
    return FetchResult<AssetCollection>::of(std::move(out));
}

FetchResult<Asset> PhotoLibrary::fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& identifiers,
                                                                 const FetchOptions& options) const {
    auto index = impl_->currentIndex();
    if (!index) return FetchResult<Asset>::of({});
    return resultFor(index, index->queryIdentifiers(identifiers, options));
}

FetchResult<AssetCollection> PhotoLibrary::fetchAssetCollectionsWithLocalIdentifiers(
    const std::vector<std::string>& identifiers) const {
    std::vector<AssetCollection> out;
    std::vector<AssetCollection> albums;
    bool albumsRead = false;
    // Results follow the order of the identifiers, and an identifier given twice is returned
    // twice.
    for (const std::string& id : identifiers) {
        if (auto s = detail::smartAlbumSubtypeOf(id)) {
            out.push_back(detail::smartAlbum(*s));
            continue;
        }
        // User albums are read at most once per call, and only when an identifier is not a smart
        // album's.
        if (!albumsRead) {
            if (auto index = impl_->currentIndex()) albums = index->userAlbums();
            albumsRead = true;
        }
        for (const AssetCollection& a : albums)
            if (a.localIdentifier == id) out.push_back(a);
    }
    return FetchResult<AssetCollection>::of(std::move(out));
}

// ---- Permission ------------------------------------------------------------------------------

AuthorizationStatus PhotoLibrary::authorizationStatus() const {
    // Only the values for Authorized and Denied count as an answer. Any other number falls through
    // to the answer kept in memory.
    std::int64_t stored = base::UserDefaults::standard().integerForKey(kAuthorizationKey);
    if (stored == int(AuthorizationStatus::Authorized)) return AuthorizationStatus::Authorized;
    if (stored == int(AuthorizationStatus::Denied)) return AuthorizationStatus::Denied;
    std::lock_guard lock(impl_->authMutex);
    return impl_->unstoredAnswer.value_or(AuthorizationStatus::NotDetermined);
}

void PhotoLibrary::requestAuthorization(std::function<void(AuthorizationStatus)> handler) {
    // The status check and joining the waiting list run as one block on the serial queue, where
    // the answer is also handled. An answer therefore cannot land between them and leave this
    // handler waiting.
    impl_->queue->async([this, handler = std::move(handler)]() mutable {
        AuthorizationStatus status = authorizationStatus();
        if (status != AuthorizationStatus::NotDetermined) {
            if (handler) handler(status);
            return;
        }
        AuthorizationPrompt prompt;
        {
            std::lock_guard lock(impl_->authMutex);
            impl_->waitingForAnswer.push_back(std::move(handler));
            if (impl_->prompting) return;
            impl_->prompting = true;
            ++impl_->promptCount;
            // Copied so that it is called with authMutex released; a prompt that called
            // promptCount() or setAuthorizationPrompt() would otherwise deadlock.
            prompt = impl_->prompt;
            if (!prompt) {
                bool answer = impl_->defaultAnswer;
                prompt = [answer](std::function<void(bool)> reply) { reply(answer); };
            }
        }
        // The first reply wins and later ones are ignored, from whichever thread they come. The
        // flag is shared because the prompt may keep the reply function long after this block
        // returns.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        prompt([this, answered](bool allow) {
            if (answered->exchange(true)) return;
            impl_->queue->async([this, allow] {
                AuthorizationStatus result = allow ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
                // Saved before the handlers run, so a handler that asks for authorizationStatus()
                // gets the same answer it was given.
                base::Status stored = base::UserDefaults::standard().set(kAuthorizationKey, base::Value(int(result)));
                std::vector<std::function<void(AuthorizationStatus)>> handlers;
                {
                    std::lock_guard lock(impl_->authMutex);
                    if (!stored) impl_->unstoredAnswer = result;
                    impl_->prompting = false;
                    // Taken out under the lock and called after it is released, so a handler may
                    // make library calls that need authMutex.
                    handlers.swap(impl_->waitingForAnswer);
                }
                if (!stored) base::log::warning("photo library: the permission answer is kept for this run only: " + stored.error());
                for (auto& h : handlers)
                    if (h) h(result);
            });
        });
    });
}

void PhotoLibrary::setAuthorizationPrompt(AuthorizationPrompt prompt) {
    std::lock_guard lock(impl_->authMutex);
    // Used from the next prompt on; one already showing is unaffected. An empty function brings
    // back the built-in answer.
    impl_->prompt = std::move(prompt);
}

void PhotoLibrary::setDefaultPromptAnswer(bool allow) {
    std::lock_guard lock(impl_->authMutex);
    impl_->defaultAnswer = allow;
}

int PhotoLibrary::promptCount() const {
    std::lock_guard lock(impl_->authMutex);
    return impl_->promptCount;
}

// ---- Changes ---------------------------------------------------------------------------------

ChangeObserverToken PhotoLibrary::registerChangeObserver(std::function<void(const LibraryChange&)> observer) {
    auto obs = impl_->observers;
    std::uint64_t id;
    {
        std::lock_guard lock(obs->mutex);
        // Ids only grow and the map is sorted by them, which is what makes delivery follow
        // registration order.
        id = obs->nextId++;
        obs->list.emplace(id, std::move(observer));
    }
    std::weak_ptr<Impl::Observers> weak = obs;
    return ChangeObserverToken([weak, id] {
        // Does nothing once the library is gone. Unregistering does not wait for a call to the
        // observer that is already under way on another thread.
        if (auto o = weak.lock()) {
            std::lock_guard lock(o->mutex);
            o->list.erase(id);
        }
    });
}

void PhotoLibrary::notifyChange(LibraryChange change) {
    if (change.empty()) return;
    // Renditions go with their asset's file.
    for (const auto& id : change.removedIdentifiers) removeRenditions(*this, id);
    auto obs = impl_->observers;
    // The observers registered when the change happened hear it (a later observer never hears of
    // an earlier change); one removed before delivery does not.
    std::vector<std::pair<std::uint64_t, std::function<void(const LibraryChange&)>>> list;
    {
        std::lock_guard lock(obs->mutex);
        list.assign(obs->list.begin(), obs->list.end());
    }
    impl_->queue->async([obs, list = std::move(list), change = std::move(change)] {
        for (auto& [id, fn] : list) {
            // Checked again just before each call, with the lock released during the call itself,
            // so an observer may register or unregister others, or itself. If the first of three
            // resets the second's token, only the first and third are called.
            bool still;
            {
                std::lock_guard lock(obs->mutex);
                still = obs->list.count(id) != 0;
            }
            if (still && fn) fn(change);
        }
    });
}

// ---- For the request and change code -----------------------------------------------------------

base::DispatchQueue& PhotoLibrary::queue() const { return *impl_->queue; }

std::shared_ptr<Index> PhotoLibrary::index() const { return impl_->currentIndex(); }

fs::path PhotoLibrary::assetFilePath(const Asset& asset) const {
    auto index = impl_->currentIndex();
    if (!index || !asset.isValid()) return {};
    // Looked up by identifier instead of trusting the caller's Asset, which is a snapshot and may
    // hold an older path.
    auto found = index->assetWithIdentifier(asset.localIdentifier);
    return found ? found->filePath : fs::path();
}

fs::path PhotoLibrary::pairedVideoPath(const Asset& asset) const {
    auto index = impl_->currentIndex();
    if (!index || !asset.isValid()) return {};
    auto found = index->assetWithIdentifier(asset.localIdentifier);
    return found ? found->pairedVideoPath : fs::path();
}

base::Result<Asset> PhotoLibrary::insertAsset(const NewAssetInfo& info) {
    auto index = impl_->currentIndex();
    if (!index) return base::Error("the photo library is not open");
    Index::Transaction tx = index->beginTransaction();
    base::Result<Asset> asset = tx.insertFile(info);
    if (!asset) return asset;
    base::Result<LibraryChange> change = tx.commit();
    if (!change) return base::Error(change.error());
    // Comes after the commit, so an observer that fetches in response finds the new asset. A
    // failed insert or commit returns earlier and notifies nobody.
    notifyChange(std::move(*change));
    return asset;
}

}  // namespace photos
