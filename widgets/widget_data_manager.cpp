/*
 * Keeps widget pictures as files in the group container and describes them in lists held by the
 * app group's shared settings. Saving a picture writes the file first and then puts an entry at
 * the front of its list; loading turns the list back into models. A manager of types 1 to 3 holds
 * the models of one list, and its changes wait in migrated_ and deleted_ until saveData applies
 * them to the list as stored at that moment. The type 0 manager lives in memory only and gathers
 * what the others load. List changes go through editWidgetList, which edits the raw elements, so
 * those the loader cannot read survive.
 */
#include "widgets/widget_data_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/services/widget_helper.h"
#include "platform/ui/screen.h"
#include "toolkit/app_group.h"
#include "toolkit/date_function.h"
#include "toolkit/public_function.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// Adds one to a string of decimal digits, carrying from the right and keeping leading zeros:
// "0199" becomes "0200". Only when every digit was 9 does it grow, "999" to "1000".
std::string nextStamp(std::string stamp) {
    for (auto i = stamp.size(); i-- > 0;) {
        if (stamp[i] < '9') {
            ++stamp[i];
            return stamp;
        }
        stamp[i] = '0';
    }
    return "1" + stamp;
}

}  // namespace

// Creates "<stamp>.<extension>" exclusively in the group container, taking the next free stamp when
// one is taken.
fs::path reserveWidgetPictureFile(const std::string& firstStamp, const std::string& extension) {
    const fs::path folder = base::paths::groupContainerDirectory();
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string stamp = firstStamp;
    for (int attempt = 0; attempt < 10000; ++attempt, stamp = nextStamp(stamp)) {
        const fs::path path = folder / (stamp + "." + extension);
        // O_EXCL makes the test for the name and its creation one step, so two writers starting
        // from the same stamp cannot both get it. The empty file stays behind as the reservation.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another stamp; an error such as a missing permission would
        // come back for each one.
        if (errno != EEXIST) {
            base::log::warning("widgets: cannot create a picture in " + folder.string() + ": " + std::strerror(errno));
            return {};
        }
    }
    return {};
}

// ---- Entries ----

bool WidgetModel::isSinglePicture() const {
    // Looks for the letters anywhere in the name, not just at its end. A group entry passes
    // because prependGroupEntry stores a bare stamp as its filename.
    return filename.find("jpg") != std::string::npos || filename.find("png") != std::string::npos;
}

// A single picture wins over a group; an entry with neither gives an empty list.
std::vector<std::string> WidgetModel::pictureNames() const {
    std::vector<std::string> names;
    if (isSinglePicture()) {
        names.push_back(filename);
    } else if (group) {
        std::size_t start = 0;
        while (start <= group->size()) {
            std::size_t comma = group->find(',', start);
            if (comma == std::string::npos) comma = group->size();
            // Empty pieces are dropped, so "1.jpg,,2.jpg," gives two names. A trailing comma leads
            // to one last round with start equal to the size, which adds nothing.
            if (comma > start) names.push_back(group->substr(start, comma - start));
            start = comma + 1;
        }
    }
    return names;
}

base::Value::Dictionary WidgetModel::dictionary() const {
    base::Value::Dictionary d{{"name", name}, {"filename", filename}};
    if (group) d["group"] = *group;
    // Written as text because modelFromElement rejects an element holding any value that is not a
    // string. Zero is left out and means no layout was given.
    if (layout != 0) d["layout"] = std::to_string(layout);
    return d;
}

// Accepts digits followed by .jpg or .png, so "1.jpg" passes and ".jpg" does not. With no
// separators or extra dots allowed, the name joined to the container's path stays directly inside
// that folder.
bool isWidgetPictureName(const std::string& name) {
    if (name.size() < 5) return false;
    const std::string extension = name.substr(name.size() - 4);
    if (extension != ".jpg" && extension != ".png") return false;
    for (std::size_t i = 0; i + 4 < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Checks the form of the name only; a returned path does not mean that the file exists.
std::optional<fs::path> widgetPicturePath(const std::string& name) {
    if (!isWidgetPictureName(name)) {
        base::log::warning("widgets: the stored picture name \"" + name + "\" is not a picture of the container; skipped");
        return std::nullopt;
    }
    return base::paths::groupContainerDirectory() / name;
}

namespace {

// A list element the loader takes: a dictionary whose values are all strings, with "name" and
// "filename".
std::optional<WidgetModel> modelFromElement(const base::Value& element, WidgetType type) {
    const auto* d = element.dictionary();
    if (!d) return std::nullopt;
    // One value of another kind rejects the whole element. The unchecked string reads below depend
    // on this.
    for (const auto& [key, value] : *d)
        if (!value.isString()) return std::nullopt;
    auto name = d->find("name");
    auto filename = d->find("filename");
    if (name == d->end() || filename == d->end()) return std::nullopt;
    WidgetModel m;
    m.type = type;
    m.name = *name->second.string();
    m.filename = *filename->second.string();
    if (auto g = d->find("group"); g != d->end()) m.group = *g->second.string();
    if (auto l = d->find("layout"); l != d->end()) {
        // Read as an integer in the manner of the platform's: leading blanks, a sign, digits.
        const std::string& text = *l->second.string();
        std::size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        long value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Tested before multiplying, so the largest result is 100000000 * 10 + 9, which fits
            // even a 32-bit long. Text without digits gives 0, and "-12x" gives -12.
            if (value > 100000000) break;
            value = value * 10 + (text[i] - '0');
        }
        m.layout = negative ? -value : value;
    }
    return m;
}

// Gives an empty string for a missing key, a value that is not a string or an element that is no
// dictionary, so saveData can compare raw elements without checking them first.
std::string stringField(const base::Value& element, const char* key) {
    const auto* d = element.dictionary();
    if (!d) return {};
    auto it = d->find(key);
    return it != d->end() && it->second.string() ? *it->second.string() : std::string();
}

base::UserDefaults* groupSuite() { return base::UserDefaults::suite(kAppGroupIdentifier); }

}  // namespace

// Keeps the stored order, unlike loadData, which reverses it. A list that is not an array gives no
// models and a skipped count of 0; `skipped` may be null.
std::vector<WidgetModelPtr> parseWidgetList(const base::Value& list, WidgetType type, std::size_t* skipped) {
    std::vector<WidgetModelPtr> models;
    std::vector<std::string> names;
    if (skipped) *skipped = 0;
    const auto* array = list.array();
    if (!array) return models;
    for (const base::Value& element : *array) {
        auto m = modelFromElement(element, type);
        if (!m) {
            if (skipped) ++*skipped;
            continue;
        }
        // The first element of a name wins. New entries are inserted at the front, so that is the
        // newest one. Later ones are dropped without being counted as malformed.
        if (std::find(names.begin(), names.end(), m->name) != names.end()) continue;
        names.push_back(m->name);
        models.push_back(std::make_shared<WidgetModel>(std::move(*m)));
    }
    return models;
}

std::vector<WidgetModelPtr> readWidgetList(const std::string& key, WidgetType type) {
    base::UserDefaults* suite = groupSuite();
    if (!suite || key.empty()) return {};
    suite->synchronize();
    const base::Value stored = suite->object(key);
    if (!stored.isNull() && !stored.isArray())
        base::log::warning("widgets: the stored \"" + key + "\" list is not a list; it loads as empty");
    std::size_t skipped = 0;
    auto models = parseWidgetList(stored, type, &skipped);
    if (skipped)
        base::log::warning("widgets: " + std::to_string(skipped) + " malformed element(s) of the \"" + key +
                           "\" list skipped; they stay stored");
    return models;
}

// Does the read, the edit and the write inside one update call, so `edit` works on the list as
// stored now and not on a copy from an earlier load. It gets an empty list when the key is absent
// or null. The array is written back whole, so `edit` must leave alone the elements it does not
// mean to change.
bool editWidgetList(const std::string& key, const std::function<void(base::Value::Array&)>& edit) {
    base::UserDefaults* suite = groupSuite();
    if (!suite) return false;
    const base::Status stored = suite->update([&](base::Value::Dictionary& all) {
        base::Value::Array list;
        if (auto it = all.find(key); it != all.end() && !it->second.isNull()) {
            if (const auto* array = it->second.array()) {
                list = *array;
            } else {
                // Keep what was there where a person can find it, rather than writing over it.
                std::string aside = key + ".broken-" + PublicFunction::todayString();
                while (all.count(aside)) aside += "+";
                base::log::warning("widgets: the stored \"" + key + "\" list is not a list; kept as \"" + aside +
                                   "\" and a new list started");
                all[aside] = it->second;
            }
        }
        edit(list);
        all[key] = base::Value(std::move(list));
    });
    if (!stored) {
        base::log::warning("widgets: cannot store the \"" + key + "\" list: " + stored.error());
        return false;
    }
    return true;
}

// ---- Managers ----

WidgetDataManager& WidgetDataManager::defaultManager() {
    // Built on the first call and shared from then on. Type 0 has no key, so calling loadData on
    // it would only empty it; its entries come from the other managers through addWidgetArray.
    static WidgetDataManager manager(0);
    return manager;
}

std::shared_ptr<WidgetDataManager> WidgetDataManager::initWithType(WidgetType type) {
    return std::make_shared<WidgetDataManager>(type);
}

// Older settings that each hold one file name, paired with the layout the migrated entry receives.
// Types outside 1 to 3 have none.
std::vector<std::pair<std::string, long>> WidgetDataManager::legacyKeysForType(WidgetType type) {
    switch (type) {
    case 1: return {{"PhotoOneSmall", 1}, {"PhotoTwoSmall", 2}, {"PhotoFourSmall", 4}};
    case 2: return {{"PhotoOneMedium", 8}, {"PhotoTwoMedium", 9}, {"PhotoFourMedium", 11}, {"PhotoNineMedium", 12}};
    case 3: return {{"PhotoOneLarge", 13}, {"PhotoTwoLarge", 14}, {"PhotoFourLarge", 16}, {"PhotoNineLarge", 19}};
    default: return {};
    }
}

// Rebuilds the manager from the stored list, then appends entries for legacy settings. The pending
// lists are cleared with the models, so a change not yet saved is forgotten.
void WidgetDataManager::loadData() {
    dataSource_.clear();
    nameArray_.clear();
    migrated_.clear();
    deleted_.clear();
    shadowed_.clear();
    // The loader and the rewrite know the photo kinds only.
    const std::string key = (type_ >= 1 && type_ <= 3) ? keyForType(type_) : std::string();
    base::UserDefaults* suite = groupSuite();
    if (!suite || key.empty()) return;
    suite->synchronize();
    const base::Value stored = suite->object(key);
    if (!stored.isNull() && !stored.isArray())
        base::log::warning("widgets: the stored \"" + key + "\" list is not a list; it loads as empty");
    std::size_t skipped = 0;
    if (const auto* array = stored.array()) {
        for (const base::Value& element : *array) {
            auto m = modelFromElement(element, type_);
            if (!m) {
                ++skipped;
                continue;
            }
            if (existName(m->name)) {
                // Remembered so that deleting the visible entry can also remove the older ones of
                // its name; otherwise one of them would appear at the next load.
                shadowed_.emplace_back(m->name, m->filename);
                continue;
            }
            nameArray_.push_back(m->name);
            // Inserting at the front reverses the list: stored A, B, C becomes C, B, A in
            // dataSource_.
            dataSource_.insert(dataSource_.begin(), std::make_shared<WidgetModel>(std::move(*m)));
        }
    }
    if (skipped)
        base::log::warning("widgets: " + std::to_string(skipped) + " malformed element(s) of the \"" + key +
                           "\" list skipped; they stay stored");
    for (const auto& [legacyKey, layout] : legacyKeysForType(type_)) {
        const auto file = suite->stringForKey(legacyKey);
        // A migrated entry is named after its legacy key, so once it is in the stored list this
        // test keeps the next load from migrating it again.
        if (!file || file->empty() || existName(legacyKey)) continue;
        auto m = std::make_shared<WidgetModel>();
        m->type = type_;
        m->filename = *file;
        m->name = legacyKey;
        m->layout = layout;
        dataSource_.push_back(m);
        nameArray_.push_back(legacyKey);
        migrated_.push_back(m);
    }
    // Must follow the legacy loop so that migrated entries reach the shared manager too. Both
    // managers then hold the same model objects.
    defaultManager().addWidgetArray(dataSource_);
    // A load that migrated nothing writes nothing.
    if (!migrated_.empty()) saveData();
}

// Applies the pending deletions and migrations as changes to the stored list instead of writing
// dataSource_ over it. Entries added by another writer since the load, and malformed ones,
// therefore stay.
void WidgetDataManager::saveData() {
    const std::string key = (type_ >= 1 && type_ <= 3) ? keyForType(type_) : std::string();
    auto migrated = std::move(migrated_);
    auto deleted = std::move(deleted_);
    // A moved-from vector has no guaranteed content, so both are emptied explicitly to keep a
    // change from being applied twice.
    migrated_.clear();
    deleted_.clear();
    editWidgetList(key, [&](base::Value::Array& list) {
        for (const Deletion& d : deleted) {
            // The deleted entry itself, and the older elements of its name it hid at load time.
            bool removedEntry = false;
            std::erase_if(list, [&](const base::Value& element) {
                const std::string filename = stringField(element, "filename");
                // Only the first element with this filename counts as the entry. Say N was loaded
                // with 1.jpg and hid an N with 2.jpg: both go, while an N with 3.jpg stored since
                // then stays.
                if (!removedEntry && filename == d.filename && element.dictionary()) {
                    removedEntry = true;
                    return true;
                }
                return stringField(element, "name") == d.name &&
                       std::find(d.shadowedFilenames.begin(), d.shadowedFilenames.end(), filename) !=
                           d.shadowedFilenames.end();
            });
        }
        // Migrated entries go first, the last migrated first; one that another writer stored
        // meanwhile is not stored twice.
        for (const WidgetModelPtr& m : migrated) {
            const bool present = std::any_of(list.begin(), list.end(), [&](const base::Value& element) {
                return stringField(element, "name") == m->name;
            });
            // Front insertion matches the reversal in loadData. Stored A, B with legacy X, Y loads
            // as B, A, X, Y; it is saved as Y, X, A, B, which loads in the same order again.
            if (!present) list.insert(list.begin(), base::Value(m->dictionary()));
        }
    });
    services::WidgetHelper::notify();
}

// Finds the entry by filename, queues its removal, saves, and then drops it from the shared
// manager as well. A null model is ignored. The picture file itself is not touched here.
void WidgetDataManager::deleteWidget(const WidgetModelPtr& argument) {
    // A copy: the argument may be an element of the list this removes it from.
    const WidgetModelPtr model = argument;
    if (!model) return;
    auto it = std::find_if(dataSource_.begin(), dataSource_.end(),
                           [&](const WidgetModelPtr& m) { return m && m->filename == model->filename; });
    const bool found = it != dataSource_.end();
    if (found) {
        // Copies what saveData will need, since the iterator is no longer usable after the erase
        // below.
        Deletion d{(*it)->filename, (*it)->name, {}};
        for (const auto& [name, filename] : shadowed_)
            if (name == d.name) d.shadowedFilenames.push_back(filename);
        // A migrated entry not yet written needs no removal from the stored list.
        if (auto mig = std::find(migrated_.begin(), migrated_.end(), *it); mig != migrated_.end())
            migrated_.erase(mig);
        else
            deleted_.push_back(std::move(d));
        dataSource_.erase(it);
    }
    std::erase(nameArray_, model->name);
    // The shared manager has no stored list, so it stops after its memory is updated. This also
    // ends the recursion started by the last line.
    if (type_ == 0) return;
    if (found) saveData();
    defaultManager().deleteWidget(model);
}

// Skips null models and names already present, so the first model of a name stays even if a later
// load brings another one.
void WidgetDataManager::addWidgetArray(const std::vector<WidgetModelPtr>& models) {
    for (const WidgetModelPtr& m : models) {
        if (!m || existName(m->name)) continue;
        dataSource_.push_back(m);
        nameArray_.push_back(m->name);
    }
}

bool WidgetDataManager::existName(const std::string& name) const {
    return std::find(nameArray_.begin(), nameArray_.end(), name) != nameArray_.end();
}

// Counts the raw stored elements, including malformed and hidden ones, so it can exceed the number
// of models loaded. Types 4 and 5 report the lists of 1 and 2.
long WidgetDataManager::maxIndexWithType(WidgetType type) const {
    if (type < 1 || type > 5) return 0;
    base::UserDefaults* suite = groupSuite();
    if (!suite) return 0;
    suite->synchronize();
    const auto list = suite->arrayForKey(keyForType(type));
    return list ? long(list->size()) : 0;
}

// Joins the files with commas, "1.jpg,2.jpg", the form pictureNames splits again. The stamp must
// not contain "jpg" or "png", or the entry would be taken for a single picture.
bool WidgetDataManager::prependGroupEntry(WidgetType type, const std::string& name, const std::string& stamp,
                                          const std::vector<std::string>& files) {
    std::string group;
    for (const std::string& f : files) group += (group.empty() ? "" : ",") + f;
    const base::Value::Dictionary entry{{"name", name}, {"filename", stamp}, {"group", group}};
    const bool stored = editWidgetList(keyForType(type), [&](base::Value::Array& list) {
        list.insert(list.begin(), base::Value(entry));
    });
    services::WidgetHelper::notify();
    return stored;
}

// Types 4 and 5 share the lists of 1 and 2. Other types give an empty string, which callers such
// as readWidgetList and storeWidgetPicture take as having no list.
std::string WidgetDataManager::keyForType(WidgetType type) {
    switch (type) {
    case 1:
    case 4: return "Small";
    case 2:
    case 5: return "Medium";
    case 3: return "Large";
    default: return "";
    }
}

// Matches the first layout of each type in legacyKeysForType: 1, 8 and 13.
long WidgetDataManager::defaultLayoutForType(WidgetType type) {
    switch (type) {
    case 2:
    case 5: return 8;
    case 3: return 13;
    default: return 1;
    }
}

// The longest side allowed, in pixels: the screen's width times its scale, halved for the small
// kinds. A screen 390 points wide at scale 3 gives 1170, or 585 for small.
long WidgetDataManager::pictureLimitForType(WidgetType type) {
    const ui::Screen& screen = ui::Screen::main();
    long limit = long(screen.bounds().size.width * screen.scale());
    if (type == 1 || type == 4) limit /= 2;
    return limit;
}

// The file is written before its entry, so the list does not name a picture that failed to be
// saved. It does not notify the widgets; the caller does that.
bool storeWidgetPicture(const gfx::ImagePtr& image, WidgetType type, std::size_t count, std::size_t index) {
    const std::string key = WidgetDataManager::keyForType(type);
    if (!image || key.empty()) return false;
    gfx::ImagePtr picture = image;
    const double L = double(WidgetDataManager::pictureLimitForType(type));
    const gfx::Size size = image->size();
    if (L > 0 && size.height > 0 && (size.width > L || size.height > L)) {
        const double r = size.width / size.height;
        // Fits the longer side to L and keeps the proportions. With L = 1170, 4000 by 3000 becomes
        // 1170 by 877.5, and 3000 by 4000 becomes 877.5 by 1170. Smaller pictures are not
        // enlarged.
        picture = PublicFunction::scaleImage(image, r < 1 ? gfx::Size{r * L, L} : gfx::Size{L, L / r});
        if (!picture) return false;
    }
    std::vector<std::uint8_t> bytes = gfx::encodeJPEG(*picture, 0.85);
    std::string extension = "jpg";
    // PNG is the fallback when JPEG encoding yields nothing. The choice has to be made before the
    // file is reserved, because the extension is part of its name.
    if (bytes.empty()) {
        bytes = gfx::encodePNG(*picture);
        extension = "png";
    }
    if (bytes.empty()) return false;
    const fs::path file = reserveWidgetPictureFile(PublicFunction::nowDateString(), extension);
    if (file.empty()) return false;
    if (!base::files::writeFileAtomically(file, bytes)) {
        std::error_code ec;
        // Removes the empty file left by the reservation, which would otherwise keep its stamp
        // taken.
        fs::remove(file, ec);
        return false;
    }
    // Count and position keep the names within one batch apart, ending in "-3-1", "-3-2" and
    // "-3-3" for three pictures. The loaders show only one entry per name, so equal names would
    // hide pictures.
    const base::Value::Dictionary entry{
        {"name", key + PublicFunction::todayString() + "-" + std::to_string(count) + "-" + std::to_string(index + 1)},
        {"filename", file.filename().string()},
        {"layout", std::to_string(WidgetDataManager::defaultLayoutForType(type))}};
    if (!editWidgetList(key, [&](base::Value::Array& list) { list.insert(list.begin(), base::Value(entry)); }))
        return false;
    return true;
}

// Encoding and writing run on a background queue; the widget notice and the completion run on the
// main queue once the whole batch is done.
void WidgetDataManager::saveToWidgetWithImageArray(std::vector<gfx::ImagePtr> images, WidgetType type,
                                                   std::function<void(bool allStored)> completion) {
    base::DispatchQueue::global(base::QueuePriority::Default).async([images = std::move(images), type, completion] {
        // An empty batch reports false to the completion.
        bool all = !images.empty();
        // The store call stands left of &&, so one failed picture does not keep the remaining ones
        // from being stored.
        for (std::size_t i = 0; i < images.size(); ++i) all = storeWidgetPicture(images[i], type, images.size(), i) && all;
        base::DispatchQueue::main().async([completion, all] {
            // Sent once for the batch and even after a failure, since other pictures may have been
            // stored.
            services::WidgetHelper::notify();
            if (completion) completion(all);
        });
    });
}

}  // namespace vl
