/*
 * Turns the stored settings of one widget size into the list of styles to offer. loadWidgetStyles
 * reads the shared suite and the plug-in's own settings through readSettingsFile, then passes both
 * to widgetStylesFromSources, which touches no file and builds the records from the stored array,
 * else from the legacy keys, else as a single empty record. Unusable files and entries are
 * reported through the warn callback and do not stop the reading. The keyed form is stricter:
 * decode refuses a value of the wrong type where the suite reader treats it as absent.
 */
#include "extensions/widget-style-options/widget_style.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "toolkit/app_group.h"

namespace vl {

namespace {

// The suite holds lists of short dictionaries; a file beyond this is not one the application wrote.
constexpr std::size_t kMaxSettingsBytes = std::size_t(16) << 20;

// The result has at least one part and keeps empty ones: "a.jpg,b.jpg" gives two parts, "a," gives
// "a" and "", and "" gives one empty part.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// A stored string, or nothing for an absent key or a value of any other type.
std::optional<std::string> stringIn(const base::Value::Dictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.string()) return std::nullopt;
    return *it->second.string();
}

// The integer a setting holds, read the way the settings store reads integers: numbers convert,
// a string gives its leading number; anything else, or no value, is 0.
std::int64_t integerSetting(const base::Value::Dictionary& settings, const std::string& key) {
    auto it = settings.find(key);
    if (it == settings.end()) return 0;
    if (const std::string* text = it->second.string()) {
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // make a good number read as 0.
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(text->c_str(), &end, 10);
        // No digits leave end at the start, so "abc" gives 0, while "12px" gives 12. A number out
        // of range gives 0, not the limit that strtoll returns.
        if (end == text->c_str() || errno == ERANGE) return 0;
        return n;
    }
    return it->second.integerValue(0);
}

}  // namespace

// An absent field leaves its key out, but an empty file name or empty group is written, so decode
// can tell the two apart and return an equal record.
base::Value WidgetStyle::encode() const {
    base::Value::Dictionary d;
    d["name"] = name;
    if (filename) d["filename"] = *filename;
    if (group) {
        base::Value::Array members;
        for (const auto& member : *group) members.emplace_back(member);
        d["group"] = std::move(members);
    }
    if (idx) d["idx"] = base::Value(static_cast<long long>(*idx));
    return base::Value(std::move(d));
}

std::optional<WidgetStyle> WidgetStyle::decode(const base::Value& value) {
    const auto* d = value.dictionary();
    if (!d) return std::nullopt;
    WidgetStyle style;
    const auto* name = value.find("name");
    if (!name || !name->string()) return std::nullopt;
    style.name = *name->string();
    if (const auto* filename = value.find("filename")) {
        // A present key of the wrong type rejects the whole record; only a missing key leaves the
        // field unset.
        if (!filename->string()) return std::nullopt;
        style.filename = *filename->string();
    }
    if (const auto* group = value.find("group")) {
        const auto* members = group->array();
        if (!members) return std::nullopt;
        std::vector<std::string> list;
        for (const auto& member : *members) {
            if (!member.string()) return std::nullopt;
            list.push_back(*member.string());
        }
        style.group = std::move(list);
    }
    if (const auto* idx = value.find("idx")) {
        if (!idx->isInteger()) return std::nullopt;
        style.idx = idx->integerValue();
    }
    return style;
}

// Equal styles must hash alike, so this uses the same fields as operator==. A collision costs only
// time, because equality still decides.
std::size_t WidgetStyleHash::operator()(const WidgetStyle& style) const {
    std::size_t h = std::hash<std::string>{}(style.name);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(style.filename ? std::hash<std::string>{}(*style.filename) + 1 : 0);
    // Adding 1 separates an empty group, which mixes in 1, from an absent one, which mixes in 0.
    mix(style.group ? style.group->size() + 1 : 0);
    if (style.group)
        for (const auto& member : *style.group) mix(std::hash<std::string>{}(member));
    mix(style.idx ? std::hash<std::int64_t>{}(*style.idx) + 1 : 0);
    return h;
}

std::string widgetStyleListKey(WidgetStyleFamily family) {
    if (family == 0) return "Small";
    if (family == 1) return "Medium";
    return "Large";
}

// The order here is the order in which the styles are offered. Family 1 gives PhotoOneMedium,
// PhotoTwoMedium, PhotoFourMedium and PhotoNineMedium.
std::vector<std::string> widgetStyleLegacyKeys(WidgetStyleFamily family) {
    const std::string word = widgetStyleListKey(family);
    std::vector<std::string> keys{"PhotoOne" + word, "PhotoTwo" + word, "PhotoFour" + word};
    if (family != 0) keys.push_back("PhotoNine" + word);
    return keys;
}

std::vector<WidgetStyle> widgetStylesFromSources(WidgetStyleFamily family, const WidgetStyleSources& sources,
                                                 const std::function<void(const std::string&)>& warn) {
    const std::string key = widgetStyleListKey(family);
    std::vector<WidgetStyle> styles;
    auto stored = sources.suite.find(key);
    // An array decides the source even when it is empty or all its entries are skipped: the legacy
    // keys are then not consulted. A value of another type under the key does lead to them.
    if (stored != sources.suite.end() && stored->second.array()) {
        std::set<std::string> names;
        const auto& elements = *stored->second.array();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const auto* entry = elements[i].dictionary();
            const auto name = entry ? stringIn(*entry, "name") : std::nullopt;
            if (!name) {
                if (warn)
                    warn("widget list \"" + key + "\": entry " + std::to_string(i) +
                         (entry ? " has no text \"name\"" : " is not a dictionary") + "; skipped");
                continue;
            }
            // Names identify entries within one size; the first stored wins.
            if (!names.insert(*name).second) continue;
            // All four fields are set for a list entry. Without "group" the group is one empty
            // string, not nullopt, and without "filename" the setting looked up is plain "idx_".
            // For "1.jpg" it is "idx_1.jpg".
            WidgetStyle style;
            style.name = *name;
            style.filename = stringIn(*entry, "filename").value_or("");
            style.group = splitAtCommas(stringIn(*entry, "group").value_or(""));
            style.idx = integerSetting(sources.settings, "idx_" + *style.filename);
            styles.push_back(std::move(style));
        }
    } else {
        for (const auto& legacy : widgetStyleLegacyKeys(family)) {
            // An empty legacy string holds no picture.
            auto value = stringIn(sources.suite, legacy);
            if (!value || value->empty()) continue;
            // Group and idx stay unset here, so a legacy style never equals one built from a list
            // entry. The key itself, such as "PhotoOneLarge", becomes the name.
            WidgetStyle style;
            style.name = legacy;
            style.filename = *value;
            styles.push_back(std::move(style));
        }
    }
    // Callers can count on at least one record. Its file name is "" and not nullopt, which matters
    // because equality tells them apart.
    if (styles.empty()) {
        WidgetStyle none;
        none.filename = "";
        styles.push_back(std::move(none));
    }
    return styles;
}

base::Value::Dictionary readSettingsFile(const std::filesystem::path& file,
                                         const std::function<void(const std::string&)>& warn) {
    // A missing file is a normal state and gives no warning.
    if (!base::files::exists(file)) return {};
    auto text = base::files::readTextFile(file, kMaxSettingsBytes);
    if (!text) {
        if (warn) warn(text.error() + "; read as empty");
        return {};
    }
    std::string problem;
    auto parsed = base::Value::fromJSON(*text, &problem, 64);
    // Text such as [1] is valid JSON but no dictionary, so it is refused too; problem is used only
    // when parsing itself failed.
    if (!parsed || !parsed->dictionary()) {
        if (warn)
            warn("settings file " + file.string() + " is " + (parsed ? "not a dictionary" : "not JSON (" + problem + ")") +
                 "; read as empty and left as it is");
        return {};
    }
    return std::move(*parsed->dictionary());
}

std::filesystem::path sharedSuiteFile() {
    return base::paths::groupContainerDirectory() / (std::string(kAppGroupIdentifier) + ".json");
}

std::filesystem::path pluginSettingsFile(const std::string& pluginIdentifier) {
    return base::paths::configDirectory() / "plugins" / (pluginIdentifier + ".json");
}

// A broken plug-in settings file costs only the idx values, which become 0; a broken suite leaves
// just the empty record.
std::vector<WidgetStyle> loadWidgetStyles(WidgetStyleFamily family, const std::string& pluginIdentifier) {
    auto warn = [](const std::string& message) { base::log::warning(message); };
    WidgetStyleSources sources;
    sources.suite = readSettingsFile(sharedSuiteFile(), warn);
    sources.settings = readSettingsFile(pluginSettingsFile(pluginIdentifier), warn);
    return widgetStylesFromSources(family, sources, warn);
}

}  // namespace vl
