#pragma once
// The photo library's objects: assets (a picture, a video or a live photo in the library folder),
// asset collections (smart albums computed from metadata, user albums from sub-folders), the
// options of a fetch, and fetch results.
//
// Assets and collections are plain values read from the index. Two of them are equal when their
// local identifiers are equal, whatever else they carry, so an asset fetched twice (or after a
// rescan) is still the same asset. A local identifier stays the same across launches for as long as
// the file stays at its path; a file moved or renamed becomes a new asset.
//
// All types here are safe to copy and to read from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"  // base::Date

namespace photos {

enum class MediaType : int { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

// Bit flags of Asset::mediaSubtypes, with the platform's values.
enum MediaSubtype : std::uint32_t {
    MediaSubtypeNone = 0,
    MediaSubtypePhotoPanorama = 1u << 0,
    MediaSubtypePhotoHDR = 1u << 1,
    MediaSubtypePhotoScreenshot = 1u << 2,
    MediaSubtypePhotoLive = 1u << 3,
    MediaSubtypePhotoDepthEffect = 1u << 4,
    MediaSubtypeVideoStreamed = 1u << 16,
    MediaSubtypeVideoHighFrameRate = 1u << 17,
    MediaSubtypeVideoTimelapse = 1u << 18,
};

// Where a picture was taken. Latitude and longitude in degrees, signed (south and west negative);
// altitude in metres above sea level (negative below).
struct Location {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    friend bool operator==(const Location&, const Location&) = default;
};

struct Asset {
    std::string localIdentifier;
    MediaType mediaType = MediaType::Unknown;
    std::uint32_t mediaSubtypes = MediaSubtypeNone;
    // The size as shown, in pixels: sides swapped for the sideways EXIF orientations 5 to 8.
    int pixelWidth = 0;
    int pixelHeight = 0;
    // Exif DateTimeOriginal (in its own offset when the file gives one, else the process time zone),
    // else the file's modification time; for videos the container's creation time, else the file's.
    base::Date creationDate;
    // The file's modification time.
    base::Date modificationDate;
    std::optional<Location> location;
    // Seconds; 0 for pictures (also for live photos).
    double duration = 0;
    bool favorite = false;
    bool hidden = false;
    // The "filename" value: the file's name in the library folder ("IMG_0001.JPG").
    std::string filename;
    // The original file name of the asset's first resource; the file's name for scanned files, the
    // name the saving code gave for created assets.
    std::string originalFilename;
    // EXIF orientation of the stored pixels, 1 to 8 (1 when the file says nothing).
    int orientation = 1;
    // False for files that are in the folder but cannot be read as a picture or video (truncated,
    // corrupt, unreadable). Such assets are listed by no fetch unless asked for by identifier.
    bool isAvailable = true;

    // For the request and change code of this layer (not for feature code): the file, and for a
    // live photo the paired video beside it (empty otherwise). Absolute paths.
    std::filesystem::path filePath;
    std::filesystem::path pairedVideoPath;

    bool isValid() const { return !localIdentifier.empty(); }
    bool isLivePhoto() const { return (mediaSubtypes & MediaSubtypePhotoLive) != 0; }

    friend bool operator==(const Asset& a, const Asset& b) { return a.localIdentifier == b.localIdentifier; }
};

enum class AssetCollectionType : int { Album = 1, SmartAlbum = 2 };

enum class AssetCollectionSubtype : int {
    AlbumRegular = 2,
    SmartAlbumGeneric = 200,
    SmartAlbumPanoramas = 201,
    SmartAlbumVideos = 202,
    SmartAlbumFavorites = 203,
    SmartAlbumTimelapses = 204,
    SmartAlbumAllHidden = 205,
    SmartAlbumRecentlyAdded = 206,
    SmartAlbumBursts = 207,
    SmartAlbumSlomoVideos = 208,
    SmartAlbumUserLibrary = 209,
    SmartAlbumSelfPortraits = 210,
    SmartAlbumScreenshots = 211,
    SmartAlbumDepthEffect = 212,
    SmartAlbumLivePhotos = 213,
    Any = 0x7FFFFFFF,
};

struct AssetCollection {
    std::string localIdentifier;
    // Smart albums: the English title through base::localized ("Favorites", "Selfies", ...).
    // User albums: the folder's name as it is.
    std::string localizedTitle;
    AssetCollectionType assetCollectionType = AssetCollectionType::Album;
    AssetCollectionSubtype assetCollectionSubtype = AssetCollectionSubtype::AlbumRegular;

    bool isValid() const { return !localIdentifier.empty(); }
    friend bool operator==(const AssetCollection& a, const AssetCollection& b) {
        return a.localIdentifier == b.localIdentifier;
    }
};

// What a fetch selects. Every field that is set must hold (they are joined with AND). This is a
// typed description, turned into bound parameters by the index; no text of it ever becomes SQL.
struct AssetPredicate {
    std::optional<MediaType> mediaType;
    std::optional<base::Date> creationDateAtMost;   // creationDate <= value
    std::optional<base::Date> creationDateAtLeast;  // creationDate >= value
    std::optional<bool> favorite;

    // Keyset paging: only assets that come strictly after this one in the fetch's sort order
    // (ascending: a later date, or the same date and a greater path within the library;
    // descending: the mirror). Pages that continue from the last asset of the previous page
    // therefore never repeat or stall, however many assets share one creation date. A cursor
    // whose asset has gone from the library continues after its date. Ignored by unsorted fetches.
    struct Cursor {
        base::Date creationDate;
        std::string localIdentifier;
    };
    std::optional<Cursor> after;

    // Convenience forms for the common predicates.
    static AssetPredicate withMediaType(MediaType type) {
        AssetPredicate p;
        p.mediaType = type;
        return p;
    }
    static AssetPredicate creationDateBetween(base::Date from, base::Date to) {
        AssetPredicate p;
        p.creationDateAtLeast = from;
        p.creationDateAtMost = to;
        return p;
    }
};

enum class SortOrder {
    // The library's order: creation date ascending, then the file's path within the library, so
    // the same files come in the same order in every build of the index.
    Default,
    CreationDateAscending,
    // Newest first; among equal dates the greater path first.
    CreationDateDescending,
};

struct FetchOptions {
    AssetPredicate predicate;
    SortOrder sort = SortOrder::Default;
    // At most this many objects; 0 means no limit.
    std::size_t fetchLimit = 0;
    // Also hidden assets (they are left out otherwise, except from the Hidden smart album).
    bool includeHidden = false;

    static FetchOptions newestFirst(std::size_t limit = 0) {
        FetchOptions o;
        o.sort = SortOrder::CreationDateDescending;
        o.fetchLimit = limit;
        return o;
    }
};

// The objects a fetch found, in order. The count and order are fixed when the fetch runs; asset
// rows are read from the index in pages as they are first asked for. An asset whose row has gone
// from the index by then (its file was removed) comes back with its identifier and isAvailable
// false. Copies share one result; safe to read from several threads.
template <class T>
class FetchResult {
public:
    // Produces the objects at [begin, end) of the result; always end - begin objects.
    struct Source {
        virtual ~Source() = default;
        virtual std::size_t count() const = 0;
        virtual T objectAtIndex(std::size_t index) const = 0;
    };

    FetchResult() = default;
    explicit FetchResult(std::shared_ptr<const Source> source) : source_(std::move(source)) {}
    // A result holding exactly these objects.
    static FetchResult of(std::vector<T> objects);

    std::size_t count() const { return source_ ? source_->count() : 0; }
    bool empty() const { return count() == 0; }
    // The object at `index`; a default (invalid) object when the index is out of range.
    T objectAtIndex(std::size_t index) const { return index < count() ? source_->objectAtIndex(index) : T{}; }
    T operator[](std::size_t index) const { return objectAtIndex(index); }
    std::optional<T> firstObject() const {
        if (empty()) return std::nullopt;
        return objectAtIndex(0);
    }
    std::optional<T> lastObject() const {
        if (empty()) return std::nullopt;
        return objectAtIndex(count() - 1);
    }
    // The position of an equal object (same local identifier), or -1.
    long indexOfObject(const T& object) const {
        for (std::size_t i = 0, n = count(); i < n; ++i)
            if (objectAtIndex(i) == object) return long(i);
        return -1;
    }
    bool containsObject(const T& object) const { return indexOfObject(object) >= 0; }
    void enumerateObjects(const std::function<void(const T& object, std::size_t index, bool* stop)>& fn) const {
        bool stop = false;
        for (std::size_t i = 0, n = count(); i < n && !stop; ++i) fn(objectAtIndex(i), i, &stop);
    }
    std::vector<T> objects() const {
        std::vector<T> out;
        out.reserve(count());
        for (std::size_t i = 0, n = count(); i < n; ++i) out.push_back(objectAtIndex(i));
        return out;
    }

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = T;
        iterator(const FetchResult* r, std::size_t i) : r_(r), i_(i) {}
        T operator*() const { return r_->objectAtIndex(i_); }
        iterator& operator++() { ++i_; return *this; }
        iterator operator++(int) { iterator t = *this; ++i_; return t; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }
    private:
        const FetchResult* r_;
        std::size_t i_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, count()); }

private:
    std::shared_ptr<const Source> source_;
};

template <class T>
FetchResult<T> FetchResult<T>::of(std::vector<T> objects) {
    struct Vec final : Source {
        std::vector<T> v;
        std::size_t count() const override { return v.size(); }
        T objectAtIndex(std::size_t i) const override { return v[i]; }
    };
    auto s = std::make_shared<Vec>();
    s->v = std::move(objects);
    return FetchResult(std::move(s));
}

// "IMG_0001" for "IMG_0001.HEIC": the asset's "filename" (else its original file name) up to the
// first point. Empty when the asset has no name at all.
std::string fileStem(const Asset& asset);

}  // namespace photos
