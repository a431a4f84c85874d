// Smart albums: what puts an asset into each (decided from its metadata when the file is indexed),
// their titles and identifiers, and the conditions the index fetches them with.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/base/dates.h"
#include "platform/base/localization.h"
#include "platform/photos/index_impl.h"
#include "platform/photos/library.h"

namespace photos {

namespace {

// Screen sizes in pixels (portrait) of common phones and tablets.
constexpr std::pair<int, int> kScreenSizes[] = {
    // phones of the platform's maker
    {320, 480}, {640, 960}, {640, 1136}, {750, 1334}, {1080, 1920}, {1242, 2208}, {828, 1792},
    {1125, 2436}, {1242, 2688}, {1080, 2340}, {1170, 2532}, {1284, 2778}, {1179, 2556}, {1290, 2796},
    {1206, 2622}, {1320, 2868}, {1260, 2736},
    // tablets of the platform's maker
    {768, 1024}, {1536, 2048}, {1620, 2160}, {1668, 2224}, {1668, 2388}, {1640, 2360}, {1488, 2266},
    {2048, 2732}, {2064, 2752}, {1668, 2420},
    // other phones
    {480, 800}, {480, 854}, {540, 960}, {720, 1280}, {720, 1440}, {720, 1520}, {720, 1600},
    {1080, 2160}, {1080, 2220}, {1080, 2280}, {1080, 2310}, {1080, 2400}, {1080, 2408}, {1080, 2412},
    {1080, 2436}, {1080, 2460}, {1440, 2560}, {1440, 2880}, {1440, 2960}, {1440, 3040}, {1440, 3088},
    {1440, 3120}, {1440, 3200}, {1344, 2992}, {1280, 2856}, {1116, 2484}, {1220, 2712}, {1264, 2780},
    // other tablets
    {800, 1280}, {1200, 1920}, {1200, 2000}, {1600, 2560}, {1752, 2800}, {1848, 2960}, {1800, 2880},
};

struct SmartAlbumInfo {
    AssetCollectionSubtype subtype;
    const char* title;  // English key for base::localized
};

constexpr SmartAlbumInfo kSmartAlbums[] = {
    {AssetCollectionSubtype::SmartAlbumPanoramas, "Panoramas"},
    {AssetCollectionSubtype::SmartAlbumVideos, "Videos"},
    {AssetCollectionSubtype::SmartAlbumFavorites, "Favorites"},
    {AssetCollectionSubtype::SmartAlbumTimelapses, "Time-lapse"},
    {AssetCollectionSubtype::SmartAlbumAllHidden, "Hidden"},
    {AssetCollectionSubtype::SmartAlbumRecentlyAdded, "Recently Added"},
    {AssetCollectionSubtype::SmartAlbumBursts, "Bursts"},
    {AssetCollectionSubtype::SmartAlbumSlomoVideos, "Slo-mo"},
    {AssetCollectionSubtype::SmartAlbumUserLibrary, "Recents"},
    {AssetCollectionSubtype::SmartAlbumSelfPortraits, "Selfies"},
    {AssetCollectionSubtype::SmartAlbumScreenshots, "Screenshots"},
    {AssetCollectionSubtype::SmartAlbumDepthEffect, "Portrait"},
    {AssetCollectionSubtype::SmartAlbumLivePhotos, "Live Photos"},
};

constexpr const char* kSmartPrefix = "smart-album-";

// Recently Added: what the index first saw in the last 30 days.
constexpr double kRecentlyAddedSeconds = 30 * 86400.0;
// Slow-motion videos: recorded at 100 frames per second or more.
constexpr double kHighFrameRate = 100.0;

bool containsNoCase(const std::string& haystack, const char* needle) {
    std::string h = haystack;
    for (char& c : h) c = char(std::tolower(static_cast<unsigned char>(c)));
    return h.find(needle) != std::string::npos;
}

}  // namespace

std::string smartAlbumTitle(AssetCollectionSubtype subtype) {
    for (const SmartAlbumInfo& i : kSmartAlbums)
        if (i.subtype == subtype) return base::localized(i.title);
    return {};
}

namespace detail {

bool isDeviceScreenSize(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    int a = std::min(w, h), b = std::max(w, h);
    for (auto [sw, sh] : kScreenSizes)
        if (sw == a && sh == b) return true;
    return false;
}

void classifyPicture(FileRecord& r, const base::Value& properties, bool isPNG) {
    std::uint32_t bits = 0;
    const base::Value* tiff = properties.find("{TIFF}");
    const base::Value* make = tiff && tiff->isDictionary() ? tiff->find("Make") : nullptr;
    bool hasMake = make && make->isString() && !make->stringValue().empty();
    if (isPNG && !hasMake && isDeviceScreenSize(r.pixelWidth, r.pixelHeight)) bits |= MediaSubtypePhotoScreenshot;
    if (r.pixelHeight > 0 && r.pixelWidth >= 4000 && double(r.pixelWidth) / double(r.pixelHeight) > 2.0)
        bits |= MediaSubtypePhotoPanorama;
    r.subtypes = bits;
    const base::Value* exif = properties.find("{Exif}");
    const base::Value* lens = exif && exif->isDictionary() ? exif->find("LensModel") : nullptr;
    r.selfie = lens && lens->isString() && containsNoCase(lens->stringValue(), "front");
}

void classifyVideo(FileRecord& r) {
    r.subtypes = r.frameRate >= kHighFrameRate ? std::uint32_t(MediaSubtypeVideoHighFrameRate) : 0u;
    r.selfie = false;
}

const std::vector<AssetCollectionSubtype>& smartAlbumSubtypes() {
    static const std::vector<AssetCollectionSubtype> list = [] {
        std::vector<AssetCollectionSubtype> v;
        for (const SmartAlbumInfo& i : kSmartAlbums) v.push_back(i.subtype);
        return v;
    }();
    return list;
}

AssetCollection smartAlbum(AssetCollectionSubtype subtype) {
    AssetCollection c;
    c.localIdentifier = kSmartPrefix + std::to_string(int(subtype));
    c.localizedTitle = smartAlbumTitle(subtype);
    c.assetCollectionType = AssetCollectionType::SmartAlbum;
    c.assetCollectionSubtype = subtype;
    return c;
}

std::optional<AssetCollectionSubtype> smartAlbumSubtypeOf(const std::string& id) {
    std::string_view prefix = kSmartPrefix;
    if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    for (AssetCollectionSubtype s : smartAlbumSubtypes())
        if (id.substr(prefix.size()) == std::to_string(int(s))) return s;
    return std::nullopt;
}

std::string smartAlbumCondition(AssetCollectionSubtype subtype, std::vector<SqlValue>& params, bool* forcesHidden) {
    *forcesHidden = false;
    auto bitSet = [&](std::uint32_t bit) {
        params.emplace_back(std::int64_t(bit));
        return std::string("(subtypes & ?) != 0");
    };
    switch (subtype) {
        case AssetCollectionSubtype::SmartAlbumUserLibrary: return "1";
        case AssetCollectionSubtype::SmartAlbumFavorites: return "favorite = 1";
        case AssetCollectionSubtype::SmartAlbumVideos:
            params.emplace_back(std::int64_t(MediaType::Video));
            return "kind = ?";
        case AssetCollectionSubtype::SmartAlbumSelfPortraits: return "selfie = 1";
        case AssetCollectionSubtype::SmartAlbumScreenshots: return bitSet(MediaSubtypePhotoScreenshot);
        case AssetCollectionSubtype::SmartAlbumLivePhotos: return bitSet(MediaSubtypePhotoLive);
        case AssetCollectionSubtype::SmartAlbumPanoramas: return bitSet(MediaSubtypePhotoPanorama);
        case AssetCollectionSubtype::SmartAlbumDepthEffect: return bitSet(MediaSubtypePhotoDepthEffect);
        case AssetCollectionSubtype::SmartAlbumTimelapses: return bitSet(MediaSubtypeVideoTimelapse);
        case AssetCollectionSubtype::SmartAlbumSlomoVideos: return bitSet(MediaSubtypeVideoHighFrameRate);
        case AssetCollectionSubtype::SmartAlbumAllHidden:
            *forcesHidden = true;
            return "hidden = 1";
        case AssetCollectionSubtype::SmartAlbumRecentlyAdded:
            params.emplace_back(base::currentDate().sinceReferenceDate - kRecentlyAddedSeconds);
            return "added_date >= ?";
        default: return "0";
    }
}

}  // namespace detail

}  // namespace photos
