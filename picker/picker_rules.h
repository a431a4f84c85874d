#pragma once
// What both photo pickers (the embeddable view and the full-screen controller) share: the album
// list job, the tap rule over the selection, and the counts' messages.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "picker/picked_media.h"
#include "platform/photos/asset.h"

namespace vl {

// The albums a picker lists as tabs: the titles in tab order ("All" first, or Screenshots before
// it) and the album behind each title ("All" has none).
struct AlbumList {
    std::vector<std::string> titles;
    std::map<std::string, photos::AssetCollection> collections;
    bool hasScreenshots = false;
    std::optional<photos::AssetCollection> collectionForTitle(const std::string& title) const;
};

struct AlbumListOptions {
    long assetType = 0;             // 1 videos, else photos
    bool forExif = false;           // a fetch limit of 500 instead of 1000 when testing for assets
    bool onlyAll = false;           // sheet mode: "All" alone
    bool allowScreenshots = false;  // the Screenshots album first
};

// Reads the library (any thread): Screenshots (when allowed), Favorites, Selfies, then the user
// albums in the library's order, each only when titled, holding assets of the type, and not a
// title already listed (the first wins). Titles are compared as plain text; none reaches a query.
AlbumList loadAssetCollections(const AlbumListOptions& options);

enum class TapOutcome { Removed, Replaced, Added, Refused, Emptied };

// A grid tap on `asset` with the largest selection m: a picked asset is removed when m > 1;
// otherwise m <= 1 empties the selection first, the asset is added while the count is below m, and
// a full selection (m > 1) refuses it.
TapOutcome applyTapRule(PickedMediaList& selection, const photos::Asset& asset, long maxCount);

// "You can select 3 photos", from the localisation table.
std::string limitMessage(long maxCount);
// The bottom toast for 2 s with limitMessage, and the vibration sound.
void showLimitToast(long maxCount);
// The exact-count rule of Done: the message when maxCount > 0, minCount == maxCount and the count
// differs ("You must select 3 photos", "You must select 1 photo", formatted directly).
std::optional<std::string> exactCountMessage(long maxCount, long minCount, std::size_t count);

// The source pills' look: the selection green with the blur hidden when selected, else clear over
// the blur; a semibold title for the pill in use, medium for the others.
class CustomBlurButton;
void stylePill(CustomBlurButton& pill, bool selected, bool inUse);

}  // namespace vl
