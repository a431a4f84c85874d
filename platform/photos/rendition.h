#pragma once
// Reduced copies of the library's pictures, kept so that a request for a picture much smaller than
// its 12-megapixel original decodes a small file instead of the whole original.
//
// For each picture the library keeps a rendition of every side in kRenditionSides (its longest side
// that many pixels, never larger than the original): a JPEG stored upright (the original's
// orientation applied), in Display P3, in <renditionsFolder()>/<identifier>/ beside the library's
// index (never inside the library's own folder). Its name carries the original's file size and modification time, so a rendition of an
// earlier version of the file is never taken for the current one; the sides of
// kRenditionSidesMadeOnAdd are made when a picture is added by this program, and any side at the
// first request it would serve when it is missing, from the original (a reduced
// decode), and written atomically. One that does not read back as a JPEG of the expected size is
// removed and made again. The renditions of an asset go with it when a rescan finds its file gone
// or changed.
//
//   if (auto r = photos::renditionCovering(library, asset, {800, 600})) decode(r->bytes) ...

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/photos/asset.h"

namespace photos {

class PhotoLibrary;

// The longest sides of the renditions kept, smallest first.
inline constexpr std::array<int, 3> kRenditionSides{1024, 1600, 2000};
// Those made whenever a picture is added (every save makes them); the others are made at the first
// request each serves, since fewer requests need them (a photo drawn large in a collage export).
inline constexpr std::array<int, 2> kRenditionSidesMadeOnAdd{1024, 1600};

struct Rendition {
    base::Value::Data bytes;   // the JPEG file
    gfx::JPEGFilePtr file;     // or the file held open (renditionFileCovering), bytes empty then
    gfx::Size size;            // its pixels (upright)
    int side = 0;              // which of kRenditionSides
    std::filesystem::path path;
};

// The pixel size of the rendition of longest side `side` of a picture shown at `shown` pixels
// (the asset's pixelWidth x pixelHeight): the original's when it is not larger.
gfx::Size renditionSize(gfx::Size shown, int side);

// The smallest kept side whose rendition has at least `needed` pixels across and down (the whole
// picture's); 0 when none has (the original is read). A rendition as large as the original is
// never used.
int renditionSideCovering(gfx::Size shown, gfx::Size needed);

// The folder of an asset's renditions; empty when the library is closed or the identifier empty.
std::filesystem::path renditionFolder(const PhotoLibrary& library, const std::string& localIdentifier);

// The smallest rendition of a picture asset of the open library that has at least `needed`
// pixels (see renditionSideCovering), read and checked; made from the original first when it is
// missing, stale or broken. nullopt when none of the kept sizes covers `needed`, the asset is no
// picture of the library, or the original cannot be read (the caller reads the original and
// reports its error). Any thread; blocks while it reads or makes the file.
std::optional<Rendition> renditionCovering(PhotoLibrary& library, const Asset& asset, gfx::Size needed);
// The same with the file held open for a decoder to read as it goes (`file`), only its header read
// and checked, for a caller that decodes it once and need not hold it whole. A rendition made by
// this call comes in `bytes` instead when its file cannot be opened after it was written.
std::optional<Rendition> renditionFileCovering(PhotoLibrary& library, const Asset& asset, gfx::Size needed);

// Makes (or remakes) the renditions of kRenditionSidesMadeOnAdd of a picture asset from its
// original; `decoded`, when given, is the original already decoded upright at a size at least the
// largest of them (no decode then). False when the asset is not a picture of the library or
// nothing could be written.
bool makeRenditions(PhotoLibrary& library, const Asset& asset, const gfx::ImagePtr& decoded = nullptr);

// The renditions of a picture encoded before its asset exists: a picture this process has just
// saved still holds its pixels, so its renditions need no decode of the file. `shown` is the
// picture's upright size, which the asset's must match for them to be stored.
struct EncodedRenditions {
    gfx::Size shown;
    std::vector<std::pair<int, base::Value::Data>> files;   // side, JPEG
};
// The renditions of kRenditionSidesMadeOnAdd of `picture` (upright, opaque); nullptr when it has
// none (small or transparent pictures) or one could not be encoded.
std::shared_ptr<const EncodedRenditions> encodeRenditions(const gfx::Image& picture);
// Stores renditions encoded ahead for the asset; false (nothing stored) when the asset is not a
// picture of the library or its size is not the one they were made for.
bool storeRenditions(PhotoLibrary& library, const Asset& asset, const EncodedRenditions& renditions);

// makeRenditions for each asset, in the background (pictures just added to the library). Renditions
// that are not ready yet are made by the first request that needs them instead.
void makeRenditionsLater(PhotoLibrary& library, std::vector<Asset> assets);
// Waits until the renditions asked for by makeRenditionsLater are written (close() and tests).
void waitForPendingRenditions();

// Removes a rendition that turned out not to decode, so that the next request makes it again.
void discardRendition(const Rendition& rendition);

// Removes every rendition of the asset.
void removeRenditions(const PhotoLibrary& library, const std::string& localIdentifier);

}  // namespace photos
