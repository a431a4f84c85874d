#pragma once
// The widget lists' store: three lists of widget entries in the app group's settings suite, under
// "Small", "Medium" and "Large", each an array of dictionaries of strings, newest first; and the
// pictures they name, in the root of the group container.
//
// Entries: {"name", "filename"} plus "group" (a picture group: its file names joined by ",") or
// "layout" (the WidgetLayout number as text). A "filename" containing "jpg" or "png" is a single
// picture shown from that file; any other entry is a picture group. The first entry of a name is
// the one that counts.
//
// Every change of a list is one locked read-modify-write of the list as stored at that moment (the
// suite's update), so that another writer's entries (this process's, a plug-in's, another
// program's) are never lost: a rewrite applies this manager's own changes since its load (migrated
// entries prepended, deleted ones removed) and keeps everything else as it is stored. A list value
// that is not an array is set aside under "<key>.broken-<time>" with a warning before a new list is
// written; an element that is not a dictionary of strings holding "name" and "filename" is skipped
// by the loader with a warning and stays stored. File names read from the lists are used only when
// they have the stored form (digits, then ".jpg" or ".png").
//
// Pictures handed over by a save sheet's widget targets become single-picture entries: {"name": key +
// todayString + "-N-i", "filename": stamp + ".jpg" (JPEG at 0.85) or ".png" (when JPEG gives
// nothing), "layout": the size's default layout}. File names are taken exclusively, the next free
// stamp when one is taken.
//
// Each change of a list is followed by exactly one timeline reload (services::WidgetHelper::notify).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/image.h"

namespace vl {

// The widget kinds: 1 small photo, 2 medium photo, 3 large photo, 4 small calendar, 5 medium
// calendar.
using WidgetType = long;

// One stored entry.
struct WidgetModel {
    WidgetType type = 0;               // the type of the manager that loaded it (1, 2 or 3)
    long layout = 0;                   // "layout" as an integer; 0 when absent
    std::string name;
    std::string filename;
    std::optional<std::string> group;  // "group" as stored (comma-joined)

    // Whether this entry is a single picture ("filename" contains "jpg" or "png").
    bool isSinglePicture() const;
    // The file names of its pictures in display order: the single picture's, or the group's
    // members (empty members left out). Names as stored; see widgetPicturePath.
    std::vector<std::string> pictureNames() const;
    // The stored dictionary of this entry.
    base::Value::Dictionary dictionary() const;
};
using WidgetModelPtr = std::shared_ptr<WidgetModel>;

// Whether `name` has the form of a stored picture name: one or more digits, then ".jpg" or ".png".
bool isWidgetPictureName(const std::string& name);
// The container path of a stored picture name; nullopt (with a logged warning) for any name not of
// the stored form, so that a list written by another process never reaches outside the container.
std::optional<std::filesystem::path> widgetPicturePath(const std::string& name);

// The entries of one stored list as the loader takes them: the valid elements in stored order, the
// first of a name only; `skipped` (when given) receives the elements passed over as malformed.
std::vector<WidgetModelPtr> parseWidgetList(const base::Value& list, WidgetType type, std::size_t* skipped = nullptr);
// The stored list of `key`, in stored order, parsed as above ("Small", "Medium", "Large").
std::vector<WidgetModelPtr> readWidgetList(const std::string& key, WidgetType type);

// Runs `edit` on the stored list of `key` under the suite's lock and writes the result atomically.
// A stored value that is not an array is set aside first (see above). False when the suite cannot
// be written (the reason is logged).
bool editWidgetList(const std::string& key, const std::function<void(base::Value::Array&)>& edit);

class WidgetDataManager {
public:
    // The process-wide manager (created once, thread-safe): type 0, it never loads a list itself
    // but gains the entries of every list a per-size manager loads.
    static WidgetDataManager& defaultManager();
    // A manager of `type` (1, 2, 3) with empty lists; it does not load.
    static std::shared_ptr<WidgetDataManager> initWithType(WidgetType type);

    // The suite key of a type ("Small", "Medium", "Large"; "" for any other).
    static std::string keyForType(WidgetType type);
    // The type's default layout: 1, 8, 13 (1 for any other).
    static long defaultLayoutForType(WidgetType type);
    // The longest side a stored picture keeps, in pixels: the screen width in pixels, halved for
    // the small kinds.
    static long pictureLimitForType(WidgetType type);
    // The legacy single-picture keys of a list, in migration order, with their layouts.
    static std::vector<std::pair<std::string, long>> legacyKeysForType(WidgetType type);

    WidgetType type() const { return type_; }
    // The loaded entries: the stored ones in reverse stored order, then the migrated ones.
    const std::vector<WidgetModelPtr>& dataSource() const { return dataSource_; }
    const std::vector<std::string>& nameArray() const { return nameArray_; }

    // Empties both lists and fills them from the store, migrating the legacy keys (then saveData
    // when anything was migrated). Main thread.
    void loadData();
    // Writes this manager's changes since its load into its list (migrated entries prepended,
    // deleted ones removed; every other stored element kept) and reloads the widget timelines.
    void saveData();
    // Removes the entry with `model`'s filename; a per-size manager rewrites its list and forwards
    // the delete to the shared manager.
    void deleteWidget(const WidgetModelPtr& model);
    // Appends each model whose name is not yet known (the same objects, not copies).
    void addWidgetArray(const std::vector<WidgetModelPtr>& models);
    bool existName(const std::string& name) const;
    // The number of elements stored now under the type's key (read from the suite); 0 for a type
    // outside 1 to 5 or a key holding no list.
    long maxIndexWithType(WidgetType type) const;

    // Prepends a picture-group entry {"name", "filename": stamp, "group"} to `type`'s list through
    // the locked edit, then reloads the widget timelines once. False when it could not be stored.
    static bool prependGroupEntry(WidgetType type, const std::string& name, const std::string& stamp,
                                  const std::vector<std::string>& files);

    // Stores each image as a single-picture entry of `type`'s list, on a global queue; then reloads
    // the widget timelines and calls `completion` on the main queue with whether every image was
    // stored. An empty list, or a type without a list, stores nothing and reports false.
    void saveToWidgetWithImageArray(std::vector<gfx::ImagePtr> images, WidgetType type,
                                    std::function<void(bool allStored)> completion);

    explicit WidgetDataManager(WidgetType type) : type_(type) {}

private:
    WidgetType type_ = 0;
    std::vector<WidgetModelPtr> dataSource_;
    std::vector<std::string> nameArray_;
    // Changes since the last load or rewrite: migrated entries in migration order, and the deleted
    // entries (by filename, with the names this manager had seen shadowed by them at load).
    std::vector<WidgetModelPtr> migrated_;
    struct Deletion {
        std::string filename;
        std::string name;
        std::vector<std::string> shadowedFilenames;
    };
    std::vector<Deletion> deleted_;
    // The filenames of later elements of a loaded name, passed over at load time.
    std::vector<std::pair<std::string, std::string>> shadowed_;  // (name, filename)
};

// Creates "<stamp>.<extension>" exclusively in the group container, taking the next free stamp
// when one is taken; `stamp` is a digit string. Empty when the folder cannot be written.
std::filesystem::path reserveWidgetPictureFile(const std::string& stamp, const std::string& extension);

// Writes one picture and prepends its entry; false when nothing was stored. Any thread.
bool storeWidgetPicture(const gfx::ImagePtr& image, WidgetType type, std::size_t count, std::size_t index);

}  // namespace vl
