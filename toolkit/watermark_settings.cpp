#include "toolkit/watermark_settings.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/base/keyed_archive.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/base/text.h"
#include "platform/gfx/codec.h"
#include "toolkit/color_string.h"
#include "toolkit/date_function.h"
#include "toolkit/presenters.h"

namespace vl::WatermarkSettings {

namespace fs = std::filesystem;

namespace {

const std::string* find(const Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

// The stamp after `stamp` in decimal ("129" -> "130").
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

// Creates an empty picture file under the next free "w<stamp>.jpg" name, so that two saves in the
// same tick never share one. The bare name, or an error.
base::Result<std::string> reservePictureName(const fs::path& folder) {
    std::string stamp = PublicFunction::getNowString();
    for (int attempt = 0; attempt < 10000; ++attempt, stamp = nextStamp(stamp)) {
        const std::string name = "w" + stamp + ".jpg";
        const fs::path path = folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) return base::Error("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    return base::Error("no free watermark picture name in " + folder.string());
}

// Writes the picture under a new name; the bare name, or an error (nothing is left behind).
base::Result<std::string> writePicture(const gfx::Image& image) {
    std::vector<std::uint8_t> bytes = gfx::encodePNG(image);
    if (bytes.empty()) bytes = gfx::encodeJPEG(image, 0.95);
    if (bytes.empty()) return base::Error("the watermark picture cannot be encoded");
    const fs::path folder = pictureFolder();
    if (auto made = base::files::createDirectories(folder, 0700); !made) return base::Error(made.error());
    auto name = reservePictureName(folder);
    if (!name) return name;
    const fs::path path = folder / *name;
    if (auto written = base::files::writeFileAtomically(path, bytes, 0600); !written) {
        std::error_code ec;
        fs::remove(path, ec);
        return base::Error(written.error());
    }
    return name;
}

void removePicture(const std::string& name) {
    auto path = picturePath(name);
    if (!path) return;
    std::error_code ec;
    fs::remove(*path, ec);
}

}  // namespace

std::string positionText(gfx::Point position) { return base::text::format("%.02f,%02f", position.x, position.y); }

std::string numberText(double value) { return base::text::numberText(value); }

std::optional<std::string> tintText(const gfx::Color& color) {
    if (color.isPattern()) return std::nullopt;
    const auto& c = color.components();
    double r = 0, g = 0, b = 0;
    if (c.size() >= 3) {
        r = c[0], g = c[1], b = c[2];
    } else if (!c.empty()) {
        r = g = b = c[0];
    }
    return base::text::format("%.02f,%02f,%02f,%02f", r, g, b, color.alpha());
}

Dictionary dictionaryFor(const WatermarkNode& node) {
    Dictionary dictionary;
    dictionary["type"] = base::text::numberText(node.type);
    dictionary["position"] = positionText(node.position);
    dictionary["alpha"] = numberText(node.alpha);
    dictionary["ratio"] = numberText(node.ratio);
    // An empty text is a text all the same; a node has no way to lack one, so both are written.
    dictionary["title"] = node.title;
    dictionary["subtitle"] = node.subtitle;
    if (node.tintColor) {
        if (auto tint = tintText(*node.tintColor)) dictionary["tintColor"] = *tint;
    }
    return dictionary;
}

void apply(const Dictionary& dictionary, WatermarkNode& node, ReadOptions options) {
    if (options.type) {
        if (const auto* type = find(dictionary, "type")) node.type = static_cast<long>(base::text::integerValue(*type));
    }
    if (const auto* position = find(dictionary, "position")) {
        const auto parts = base::text::split(*position, ",");
        if (parts.size() == 2) {
            const float x = base::text::floatValue(parts[0]);
            const float y = base::text::floatValue(parts[1]);
            if (std::isfinite(x) && std::isfinite(y)) node.position = {x, y};
        }
    }
    if (const auto* alpha = find(dictionary, "alpha")) {
        const float a = base::text::floatValue(*alpha);
        if (std::isfinite(a)) node.alpha = a;
    }
    if (const auto* ratio = find(dictionary, "ratio")) {
        const float r = base::text::floatValue(*ratio);
        if (std::isfinite(r)) node.ratio = r;
    }
    if (const auto* title = find(dictionary, "title")) node.title = *title;
    if (const auto* subtitle = find(dictionary, "subtitle")) node.subtitle = *subtitle;
    if (options.image) {
        if (const auto* name = find(dictionary, "image")) {
            auto path = picturePath(*name);
            if (!path) {
                base::log::warning("watermark settings: " + path.error());
            } else if (base::files::exists(*path)) {
                node.image = gfx::imageWithContentsOfFile(path->string());
            }
        }
    }
    if (const auto* tint = find(dictionary, "tintColor")) {
        if (auto color = toColor(*tint)) node.tintColor = *color;
    }
}

std::optional<Dictionary> storedDictionary() {
    const base::Value stored = base::UserDefaults::standard().object(kStoreKey);
    if (stored.isNull()) return std::nullopt;
    if (const auto* data = stored.data()) {
        if (auto dictionary = base::unarchiveDictionaryOfStrings(*data)) return dictionary;
    } else if (const auto* d = stored.dictionary()) {
        // A dictionary stored as it is, as earlier builds did: taken only when every value is a text.
        Dictionary strings;
        bool allStrings = true;
        for (const auto& [key, value] : *d) {
            if (!value.isString()) {
                allStrings = false;
                break;
            }
            strings[key] = *value.string();
        }
        if (allStrings) return strings;
    }
    base::log::warning("the stored watermark settings are not a dictionary of texts; using the defaults");
    return Dictionary{};
}

bool read(WatermarkNode& node, ReadOptions options) {
    auto dictionary = storedDictionary();
    if (!dictionary) return false;
    apply(*dictionary, node, options);
    return true;
}

base::Status write(const WatermarkNode& node) {
    Dictionary dictionary = dictionaryFor(node);
    std::optional<std::string> previous;
    if (auto stored = storedDictionary()) {
        if (const auto* name = find(*stored, "image")) previous = *name;
    }

    std::optional<std::string> picture;
    std::string pictureError;
    if (node.image) {
        auto written = writePicture(*node.image);
        if (written) {
            picture = *written;
            dictionary["image"] = *written;
        } else {
            pictureError = written.error();
            base::log::warning("watermark settings: " + pictureError);
            PublicFunction::presentToast("fail", base::localized(kPictureNotSavedMessage), 0, 2.0, "watermark");
        }
    }

    const base::Status stored = base::UserDefaults::standard().set(kStoreKey, base::Value(base::archiveDictionaryOfStrings(dictionary)));
    if (!stored) {
        if (picture) removePicture(*picture);
        return base::Error("cannot store the watermark settings: " + stored.error());
    }
    // The settings now name the new picture (or none): the old one goes.
    if (previous && previous != picture) removePicture(*previous);
    if (!pictureError.empty()) return base::Error(pictureError);
    return {};
}

fs::path pictureFolder() { return base::paths::dataDirectory(); }

base::Result<fs::path> picturePath(const std::string& name) { return base::paths::childPath(pictureFolder(), name); }

std::optional<std::string> storedDeviceName() {
    const base::Value stored = base::UserDefaults::standard().object(kDeviceNameKey);
    if (const auto* name = stored.string()) return *name;
    return std::nullopt;
}

void storeDeviceName(const std::string& name) {
    if (auto status = base::UserDefaults::standard().set(kDeviceNameKey, base::Value(name)); !status)
        base::log::warning("cannot store the device name: " + status.error());
}

}  // namespace vl::WatermarkSettings
