/*
 * Turns a list of colour values into one block of archived data and back, and keeps that block in
 * the user defaults under a key given by the caller. The archive is an array of arrays of colour
 * payloads, so the writing and reading functions have to change together.
 */
#include "panels/recent_colors.h"

#include "platform/base/keyed_archive.h"
#include "platform/base/log.h"
#include "toolkit/color_archive.h"
#include "toolkit/user_default_store.h"

namespace vl {

base::Value::Data archiveRecentColors(const ColorValueList& list) {
    base::Value::Array root;
    root.reserve(list.size());
    for (const ColorValue& value : list) {
        base::Value::Array colors;
        colors.reserve(value.size());
        for (const gfx::Color& color : value) colors.push_back(colorPayload(color));
        root.emplace_back(std::move(colors));
    }
    return base::archive(base::Value(std::move(root)));
}

std::optional<ColorValueList> unarchiveRecentColors(const base::Value::Data& data) {
    auto root = base::unarchiveArray(data);
    if (!root) return std::nullopt;
    ColorValueList list;
    list.reserve(root->size());
    for (const base::Value& item : *root) {
        // One bad item or colour rejects the whole list, so callers never get part of it. An empty
        // inner array is kept as an empty value.
        if (!item.isArray()) return std::nullopt;
        ColorValue value;
        for (const base::Value& payload : *item.array()) {
            auto color = colorFromPayload(payload);
            if (!color) return std::nullopt;
            value.push_back(*color);
        }
        list.push_back(std::move(value));
    }
    return list;
}

std::optional<ColorValueList> readRecentColors(const std::string& key) {
    const base::Value stored = UserDefaultStore::objectForKey(key);
    if (stored.isNull()) return std::nullopt;
    std::optional<ColorValueList> list;
    if (stored.isData()) list = unarchiveRecentColors(*stored.data());
    // A key with nothing stored has already returned without a warning.
    if (!list) base::log::warning("the stored recent colours under " + key + " are not a colour list; ignored");
    return list;
}

void writeRecentColors(const std::string& key, const ColorValueList& list) {
    UserDefaultStore::setObject(base::Value(archiveRecentColors(list)), key);
}

}  // namespace vl
