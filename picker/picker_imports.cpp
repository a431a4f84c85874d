/*
 * Turns picks from the system photo picker and from the Files browser into items of one shared
 * selection list. An action presents a system screen; its answer marks an import as running, shows
 * the loading overlay and moves the loading to a queue off the main thread. Workers append
 * straight to the list and count what they could not use. Both routes finish in endImport on the
 * main queue, which clears the flag before it reports. The selection, maximum and mode are copied
 * or read when a pick is answered, so they must be set before that.
 */
#include "picker/picker_imports.h"

#include <atomic>
#include <filesystem>

#include "app/shell/window_manager.h"
#include "picker/picker_rules.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/photos/changes.h"
#include "platform/photos/library.h"
#include "platform/ui/view_controller.h"

namespace vl {

namespace {

// Whether `path` lies inside `folder` (both made absolute and normal first).
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // A path that cannot be resolved comes back empty, and an empty path on either side ends in
    // false. The comparison goes by whole components: "/a/lib/x.mp4" is inside "/a/lib", while
    // "/a/lib2/x.mp4" is not, which a plain string prefix test would get wrong.
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(path, ec);
    const auto f = std::filesystem::weakly_canonical(folder, ec);
    if (f.empty()) return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi)
        if (pi == p.end() || *pi != *fi) return false;
    // The folder itself does not count as inside: at least one component must be left over.
    return pi != p.end();
}

photos::Asset assetWithIdentifier(const std::string& identifier) {
    // A result without an identifier gives an empty asset with no library query; callers tell by
    // isValid().
    if (identifier.empty()) return {};
    auto found = photos::PhotoLibrary::shared().fetchAssetsWithLocalIdentifiers({identifier});
    return found.empty() ? photos::Asset{} : found.objectAtIndex(0);
}

}  // namespace

// The queue is concurrent, so several picks load at once and may enter the selection in another
// order than they were picked.
PickerImporter::PickerImporter() : imgQueue_(base::DispatchQueue::concurrent("MyQueue")) {}

std::string PickerImporter::skippedMessage(std::size_t count) {
    std::string text = base::localized(count == 1 ? "%@ file could not be used." : "%@ files could not be used.");
    // The number goes in after localization, so a translation may put it anywhere in the sentence;
    // a text without the placeholder is returned unchanged.
    const auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

// --- The system photo picker -------------------------------------------------------------------------

services::PhotoPickerConfiguration PickerImporter::albumConfiguration() const {
    services::PhotoPickerConfiguration configuration;
    configuration.selectionLimit = maxCount;
    configuration.filter = services::PickerFilter::Images;
    if (assetType == 1) {
        // The override comes after the general limit and only in video mode: with maxCount 9 and
        // videoAlbumLimitOne set, videos get 1 and pictures still get 9.
        configuration.filter = services::PickerFilter::Videos;
        if (videoAlbumLimitOne) configuration.selectionLimit = 1;
    }
    return configuration;
}

void PickerImporter::albumAction() {
    auto host = presenter ? presenter() : nullptr;
    if (!host) return;
    // A picker that is still held is presented again as it is. Its configuration is read only at
    // creation, so a changed maximum or mode takes effect once didFinishPicking has dropped the
    // old one.
    if (!imgPicker_) {
        imgPicker_ = ui::makeController<services::PhotoPickerController>(albumConfiguration());
        imgPicker_->setDelegate(shared_from_this());
    }
    host->presentViewController(imgPicker_, true);
}

void PickerImporter::didFinishPicking(services::PhotoPickerController&, const std::vector<services::PickerResult>& results) {
    if (!results.empty()) {
        importing_ = true;
        WindowManager::sharedInstance().showLoadingView();
        // Loads finish on several threads and outlive this call, so the count is atomic and shared
        // by the closures.
        auto skipped = std::make_shared<std::atomic<std::size_t>>(0);
        // The list, maximum and mode are copied here so that the loads never touch the importer,
        // which may be gone before they end.
        const PickedMediaListPtr list = selection ? selection : PickedMediaList::make();
        const long max = maxCount;
        const bool videos = assetType == 1;
        for (const auto& result : results) {
            // Entering before the block is queued keeps the group from looking finished early.
            // Each enter needs exactly one leave on every path below, or the import would never
            // end.
            imgGroup_.enter();
            auto group = imgGroup_;
            imgQueue_->async([group, result, list, max, videos, skipped]() mutable {
                if (videos) {
                    // A video enters as its library asset.
                    const photos::Asset asset = assetWithIdentifier(result.assetIdentifier);
                    if (asset.isValid() && asset.mediaType == photos::MediaType::Video)
                        list->appendWithinLimit(MediaItem::ofAsset(asset), max, max == 1);
                    else
                        skipped->fetch_add(1);
                    group.leave();
                    return;
                }
                if (!result.itemProvider) {
                    skipped->fetch_add(1);
                    group.leave();
                    return;
                }
                // The image may arrive after loadImage returns, so the group is left inside the
                // callback, after the append; leaving earlier could report the end with pictures
                // still missing.
                result.itemProvider->loadImage([group, list, max, skipped](const gfx::ImagePtr& image,
                                                                            const std::string& error) mutable {
                    if (image)
                        list->appendWithinLimit(MediaItem::ofImage(image), max, max == 1);
                    else
                        skipped->fetch_add(1);
                    group.leave();
                });
            });
        }
        auto weak = weak_from_this();
        imgGroup_.notify(*imgQueue_, [weak, skipped] {
            base::DispatchQueue::main().async([weak, skipped] {
                if (auto self = weak.lock()) self->endImport(skipped->load());
            });
        });
    }
    // The local copy keeps the controller alive for its dismissal, while imgPicker() is already
    // null when albumClosed runs.
    auto picker = imgPicker_;
    imgPicker_ = nullptr;
    if (picker) picker->dismissViewControllerAnimated(true);
    // This runs after a pick as well as after a cancel; isImporting() tells the two apart.
    if (albumClosed) albumClosed();
}

// --- Files ---------------------------------------------------------------------------------------------

std::vector<services::FileType> PickerImporter::fileTypes() const {
    if (assetType == 1) return {services::FileTypes::movie(), services::FileTypes::quickTimeMovie()};
    return {services::FileTypes::jpeg(), services::FileTypes::png()};
}

void PickerImporter::fileAction() {
    auto host = presenter ? presenter() : nullptr;
    if (!host) return;
    filesBrowser_ = services::FilesBrowserController::forOpening(fileTypes(), maxCount > 1);
    auto weak = weak_from_this();
    // The importer owns the browser and the browser holds this closure, so a strong capture would
    // make a cycle.
    filesBrowser_->completion = [weak](const services::FilesResult& result) {
        auto self = weak.lock();
        if (!self) return;
        // Clearing the member could destroy the browser while its own completion runs; the local
        // copy prevents that.
        auto browser = self->filesBrowser_;
        self->filesBrowser_ = nullptr;
        if (browser) browser->dismissViewControllerAnimated(true);
        if (result.status == services::FilesResult::Status::Picked && !result.paths.empty())
            self->didPickDocuments(result.paths);
        else
            self->documentPickerWasCancelled();
    };
    host->presentViewController(filesBrowser_, true);
}

void PickerImporter::documentPickerWasCancelled() {
    if (filesCancelled) filesCancelled();
}

MediaItem PickerImporter::videoAssetForFile(const std::string& path) const {
    auto& library = photos::PhotoLibrary::shared();
    const std::filesystem::path root = library.rootFolder();
    if (isInside(path, root)) {
        // A movie of the library enters as its own asset.
        std::error_code ec;
        // Both sides are made canonical, so a link or ".." in the picked path still finds its
        // asset.
        const auto wanted = std::filesystem::weakly_canonical(path, ec);
        for (const photos::Asset& asset : library.fetchAssetsWithMediaType(photos::MediaType::Video)) {
            if (std::filesystem::weakly_canonical(asset.filePath, ec) == wanted) return MediaItem::ofAsset(asset);
        }
        // Falling through to the creation below would add a second copy of a movie the library
        // folder already has.
        base::log::warning("picked movie " + path + " is not in the library's index");
        return {};
    }
    // One from outside is added to the library (its "Vistaloom" folder) and enters as that asset.
    photos::ObjectPlaceholderPtr placeholder;
    photos::ChangeError error;
    // The call blocks until the change is done, so the block may fill locals by reference. The
    // placeholder's identifier is then used to fetch the finished asset.
    const bool ok = photos::performChangesAndWait(
        [&] {
            auto request = photos::AssetCreationRequest::creationRequestForAssetFromVideoAtFileURL(path);
            if (request) placeholder = request->placeholderForCreatedAsset();
        },
        &error);
    if (!ok || !placeholder) {
        base::log::warning("cannot add the movie " + path + " to the library");
        return {};
    }
    const photos::Asset asset = assetWithIdentifier(placeholder->localIdentifier());
    return asset.isValid() ? MediaItem::ofAsset(asset) : MediaItem{};
}

MediaItem PickerImporter::itemForFile(const std::string& path) const {
    if (assetType == 1) return videoAssetForFile(path);
    auto bytes = base::files::readFile(path, kMaxImportFileBytes);
    if (!bytes) {
        base::log::warning("cannot import " + path + ": " + bytes.error());
        return {};
    }
    // The decoders refuse pictures over the pixel cap or the side limit, and broken files.
    gfx::DecodeResult decoded = gfx::decodeImage(*bytes);
    if (!decoded) {
        base::log::warning("cannot import " + path + ": " + decoded.error());
        return {};
    }
    return MediaItem::ofImage(decoded->image);
}

void PickerImporter::didPickDocuments(const std::vector<std::string>& paths) {
    importing_ = true;
    WindowManager::sharedInstance().showLoadingView();
    const PickedMediaListPtr list = selection ? selection : PickedMediaList::make();
    const long max = maxCount;
    // The strong reference keeps the importer alive until endImport has run. One task takes the
    // files in turn, so they enter in the order picked.
    auto self = shared_from_this();
    base::DispatchQueue::global().async([self, paths, list, max] {
        std::size_t skipped = 0;
        for (const std::string& path : paths) {
            MediaItem item = self->itemForFile(path);
            if (!item.isAsset() && !item.isImage()) {
                ++skipped;
                continue;
            }
            // Each refused file posts its own limit toast. A maximum of 1 replaces instead, so it
            // posts none.
            if (!list->appendWithinLimit(std::move(item), max, max == 1) && max > 1)
                base::DispatchQueue::main().async([max] { showLimitToast(max); });
        }
        // Posted last from this task, so it runs after the limit toasts queued above.
        base::DispatchQueue::main().async([self, skipped] { self->endImport(skipped); });
    });
}

void PickerImporter::endImport(std::size_t skipped) {
    // Cleared first, so that the importEnded handler already sees isImporting() as false.
    importing_ = false;
    if (importEnded) importEnded();
    WindowManager::sharedInstance().hideLoadingView();
    if (skipped > 0)
        WindowManager::sharedInstance().showToastViewWithIcon(nullptr, skippedMessage(skipped), ToastPosition::Bottom, 2);
}

}  // namespace vl
