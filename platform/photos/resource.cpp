#include "platform/photos/resource.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"

namespace photos {

namespace {

std::string fileName(const std::filesystem::path& p) { return p.filename().string(); }

// Copies `from` to a hidden temporary file beside `to`, flushes it and renames it into place
// unless something is there already.
base::Status copyWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::filesystem::path temp =
        to.parent_path() / ("." + fileName(to) + ".partial-" + base::files::makeUnique(std::to_string(::getpid()) + "-"));
    std::error_code ec;
    if (!std::filesystem::copy_file(from, temp, std::filesystem::copy_options::none, ec)) {
        std::filesystem::remove(temp, ec);
        return base::Error("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
    }
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) {
        std::filesystem::remove(temp, ec);
        return base::Error("cannot write " + to.string() + ": " + std::strerror(errno));
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        std::filesystem::remove(temp, ec);
        if (err == EEXIST) return base::Error("a file already exists at " + to.string());
        return base::Error("cannot write " + to.string() + ": " + std::strerror(err));
    }
    return {};
}

}  // namespace

std::vector<AssetResource> AssetResource::assetResourcesForAsset(const Asset& asset) {
    std::vector<AssetResource> out;
    if (!asset.isValid()) return out;
    auto& library = PhotoLibrary::shared();
    std::filesystem::path file = library.isOpen() ? library.assetFilePath(asset) : std::filesystem::path();
    if (file.empty()) file = asset.filePath;

    AssetResource main;
    main.type = asset.mediaType == MediaType::Video ? AssetResourceType::Video : AssetResourceType::Photo;
    main.assetLocalIdentifier = asset.localIdentifier;
    main.originalFilename = !asset.originalFilename.empty() ? asset.originalFilename
                            : !asset.filename.empty()       ? asset.filename
                                                            : fileName(file);
    main.filePath = file;
    main.uniformTypeIdentifier = file.empty() ? std::string() : uniformTypeIdentifierForFile(file.string());
    out.push_back(main);

    if (asset.isLivePhoto()) {
        std::filesystem::path video = library.isOpen() ? library.pairedVideoPath(asset) : std::filesystem::path();
        if (video.empty()) video = asset.pairedVideoPath;
        if (!video.empty()) {
            AssetResource paired;
            paired.type = AssetResourceType::PairedVideo;
            paired.assetLocalIdentifier = asset.localIdentifier;
            // The still's original name with the video's extension, as the pair was named.
            std::filesystem::path name = main.originalFilename.empty() ? video.filename()
                                                                       : std::filesystem::path(main.originalFilename);
            paired.originalFilename = name.replace_extension(video.extension()).string();
            paired.filePath = video;
            paired.uniformTypeIdentifier = uniformTypeIdentifierForFile(video.string());
            out.push_back(paired);
        }
    }
    return out;
}

AssetResourceManager& AssetResourceManager::defaultManager() {
    static AssetResourceManager* m = new AssetResourceManager();
    return *m;
}

void AssetResourceManager::writeDataForAssetResource(const AssetResource& resource, const std::filesystem::path& fileURL,
                                                     const AssetResourceRequestOptions&,
                                                     std::function<void(const base::Status& result)> completion) {
    PhotoLibrary::shared().queue().async([resource, fileURL, completion = std::move(completion)] {
        base::Status result;
        const std::string name = fileName(fileURL);
        if (!base::paths::isPlainPathComponent(name))
            result = base::Error("refused to write a resource to \"" + fileURL.string() +
                                 "\": its file name is not a plain name");
        else if (resource.filePath.empty())
            result = base::Error("the resource of " + resource.assetLocalIdentifier + " has no file");
        else if (!base::files::isDirectory(fileURL.parent_path().empty() ? "." : fileURL.parent_path()))
            result = base::Error("cannot write " + fileURL.string() + ": its folder does not exist");
        else if (!base::files::exists(resource.filePath))
            result = base::Error("the file of " + resource.assetLocalIdentifier + " is missing");
        else
            result = copyWithoutReplacing(resource.filePath, fileURL);
        if (completion) completion(result);
    });
}

}  // namespace photos
