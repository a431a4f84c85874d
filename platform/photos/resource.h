#pragma once
// The files behind an asset, and copying them out:
//
//   for (const auto& r : photos::AssetResource::assetResourcesForAsset(asset))
//       if (r.type == photos::AssetResourceType::PairedVideo)
//           photos::AssetResourceManager::defaultManager().writeDataForAssetResource(
//               r, tempFolder / (stem + ".MOV"), {}, [](const base::Status& s) { ... });
//
// A picture has one resource (Photo), a video one (Video), a live photo two (Photo and its
// PairedVideo). Resources are plain values, safe to copy and read from any thread.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/photos/asset.h"

namespace photos {

enum class AssetResourceType : int {
    Photo = 1,
    Video = 2,
    Audio = 3,
    AlternatePhoto = 4,
    FullSizePhoto = 5,
    FullSizeVideo = 6,
    AdjustmentData = 7,
    AdjustmentBasePhoto = 8,
    PairedVideo = 9,
};

struct AssetResource {
    AssetResourceType type = AssetResourceType::Photo;
    std::string assetLocalIdentifier;
    // The name the file had when it came into the library ("IMG_0001.HEIC"; for a paired video
    // "IMG_0001.MOV").
    std::string originalFilename;
    std::string uniformTypeIdentifier;   // "public.jpeg", "com.apple.quicktime-movie", ...

    // The resources of an asset, the main one first; none for an invalid asset.
    static std::vector<AssetResource> assetResourcesForAsset(const Asset& asset);

    // For this layer: the file (absolute).
    std::filesystem::path filePath;
};

struct AssetResourceRequestOptions {
    bool networkAccessAllowed = false;   // every file is local
    std::function<void(double progress)> progressHandler;   // never called: there is nothing to download
};

class AssetResourceManager {
public:
    // The process-wide manager (created once, thread-safe).
    static AssetResourceManager& defaultManager();

    // Copies the resource's bytes to `fileURL` on the library's queue and then calls `completion`
    // there with the outcome. The destination's folder must exist, its file name must be one plain
    // path component, and no file may exist there yet (nothing is ever overwritten). The copy is
    // atomic: on failure nothing is left at the destination.
    void writeDataForAssetResource(const AssetResource& resource, const std::filesystem::path& fileURL,
                                   const AssetResourceRequestOptions& options,
                                   std::function<void(const base::Status& result)> completion);

private:
    AssetResourceManager() = default;
};

}  // namespace photos
