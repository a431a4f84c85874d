/*
 * Builds the album tabs of a photo picker and decides what a tap does to the selection, along with
 * the wording and pill styling that go with both. loadAssetCollections reads the library into an
 * AlbumList, whose titles give the tab order and whose map leads from a title to its album.
 * applyTapRule changes the caller's selection in place and returns the outcome, so showing the
 * limit toast is left to the caller. Nothing is remembered here between calls.
 */
#include "picker/picker_rules.h"

#include <set>

#include "app/shell/control_colors.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/photos/library.h"
#include "platform/services/feedback.h"
#include "platform/ui/blur_view.h"

namespace vl {

namespace {

// Replaces the first %@ only; a text without one comes back unchanged.
std::string replacePlaceholder(std::string text, const std::string& value) {
    const auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

std::optional<photos::AssetCollection> AlbumList::collectionForTitle(const std::string& title) const {
    auto it = collections.find(title);
    if (it == collections.end()) return std::nullopt;
    return it->second;
}

AlbumList loadAssetCollections(const AlbumListOptions& options) {
    AlbumList list;
    list.titles.push_back(base::localized("All"));
    if (options.onlyAll) return list;
    auto& library = photos::PhotoLibrary::shared();
    photos::FetchOptions probe;
    probe.fetchLimit = options.forExif ? 500 : 1000;
    probe.predicate.mediaType = options.assetType == 1 ? photos::MediaType::Video : photos::MediaType::Image;
    std::set<std::string> listed;
    // Returns true only when the album was listed. The title is recorded after the fetch has found
    // assets, so an empty album does not block a later one with the same title.
    auto consider = [&](const photos::AssetCollection& collection, bool front) {
        const std::string& title = collection.localizedTitle;
        if (title.empty() || listed.count(title)) return false;
        if (library.fetchAssetsInCollection(collection, probe).empty()) return false;
        listed.insert(title);
        list.collections[title] = collection;
        if (front)
            list.titles.insert(list.titles.begin(), title);
        else
            list.titles.push_back(title);
        return true;
    };
    using Sub = photos::AssetCollectionSubtype;
    if (options.allowScreenshots) {
        for (const auto& c : library.fetchAssetCollections(photos::AssetCollectionType::SmartAlbum, Sub::SmartAlbumScreenshots))
            if (consider(c, true)) list.hasScreenshots = true;
    }
    for (Sub sub : {Sub::SmartAlbumFavorites, Sub::SmartAlbumSelfPortraits})
        for (const auto& c : library.fetchAssetCollections(photos::AssetCollectionType::SmartAlbum, sub)) consider(c, false);
    for (const auto& c : library.fetchAssetCollections(photos::AssetCollectionType::Album, Sub::AlbumRegular))
        consider(c, false);
    return list;
}

// With maxCount 3 and a, b, c picked, tapping d is Refused and tapping a is Removed. With maxCount
// 1 and a picked, tapping b, or a again, clears the list, appends and gives Replaced. With
// maxCount 0 the list ends Emptied.
TapOutcome applyTapRule(PickedMediaList& selection, const photos::Asset& asset, long maxCount) {
    const MediaItem item = MediaItem::ofAsset(asset);
    if (maxCount > 1 && selection.contains(item)) {
        selection.remove(item);
        return TapOutcome::Removed;
    }
    // Read before removeAll, which would otherwise hide that something was replaced.
    const bool hadItems = !selection.empty();
    if (maxCount <= 1) selection.removeAll();
    if (long(selection.count()) < maxCount) {
        selection.append(item);
        return hadItems && maxCount <= 1 ? TapOutcome::Replaced : TapOutcome::Added;
    }
    return maxCount > 1 ? TapOutcome::Refused : TapOutcome::Emptied;
}

std::string limitMessage(long maxCount) {
    return replacePlaceholder(base::localized("You can select %@ photos"), std::to_string(maxCount));
}

void showLimitToast(long maxCount) {
    WindowManager::sharedInstance().showToastViewWithIcon(nullptr, limitMessage(maxCount), ToastPosition::Bottom, 2);
    services::Sound::play(services::kSystemSoundVibrate);
}

std::optional<std::string> exactCountMessage(long maxCount, long minCount, std::size_t count) {
    // A range is not checked: minimum 1 with maximum 3 gives no message, even for a count of 0.
    if (maxCount <= 0 || minCount != maxCount || long(count) == maxCount) return std::nullopt;
    return replacePlaceholder(maxCount == 1 ? "You must select %@ photo" : "You must select %@ photos",
                              std::to_string(maxCount));
}

void stylePill(CustomBlurButton& pill, bool selected, bool inUse) {
    pill.setSelected(selected);
    pill.setBackgroundColor(selected ? accentGreen() : gfx::Color::clear());
    if (pill.bgBlurView()) pill.bgBlurView()->setHidden(selected);
    pill.setFont(gfx::Font::systemFont(16, inUse ? gfx::FontWeight::Semibold : gfx::FontWeight::Medium));
}

}  // namespace vl
