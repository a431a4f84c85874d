#pragma once
// The stored watermark settings: the user's last watermark, kept under "StoreKey_Watermark" as an
// archived dictionary of texts, and the device name that fills the second line of every watermark
// ("StoreKey_DeviceName"). This is the one reader and the one writer of that setting.
//
// Text forms of the dictionary (kept byte for byte, since stored settings rely on them):
//   "type"       the integer in decimal
//   "position"   "%.02f,%02f" of x and y (two decimals, then six)
//   "alpha"      the shortest number text of the double
//   "ratio"      as "alpha"
//   "title", "subtitle"   the texts unchanged, only when the node has them
//   "image"      the bare file name "w<digits>.jpg" of the user's picture in the data folder
//   "tintColor"  "%.02f,%02f,%02f,%02f" of the colour's own components and alpha
// Reading takes each number in single precision; a part that is not a number reads 0. A tint is read
// back as an extended-sRGB colour with the stored numbers, whatever space it was written from.
//
// The picture file lives in the persistent data folder (base::paths::dataDirectory()), is created
// exclusively under the next free stamp, written atomically, and replaces the previous picture only
// once the settings naming it are stored. A stored name that is not one plain path component is
// refused.

#include <map>
#include <optional>
#include <string>

#include "platform/base/files.h"
#include "platform/base/result.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "toolkit/watermark_node.h"

namespace vl::WatermarkSettings {

inline constexpr const char* kStoreKey = "StoreKey_Watermark";
inline constexpr const char* kDeviceNameKey = "StoreKey_DeviceName";
inline constexpr const char* kDeviceMarkKey = "StoreKey_DeviceMark";
// Shown when the user's picture could not be written; the other settings are stored without it.
inline constexpr const char* kPictureNotSavedMessage = "The watermark picture could not be saved";

using Dictionary = std::map<std::string, std::string>;

// The text forms above.
std::string positionText(gfx::Point position);
std::string numberText(double value);
// Nothing for a pattern colour, which has no components. A grey colour writes its one component
// as red, green and blue.
std::optional<std::string> tintText(const gfx::Color& color);

// The node's dictionary without "image" (the writer adds that once the picture is on disk).
Dictionary dictionaryFor(const WatermarkNode& node);

// Which keys a reader takes: the batch watermark screen takes all; the canvases and the Grid editor
// keep their own type and picture.
struct ReadOptions {
    bool type = true;
    bool image = true;
};

// Applies every present key of `dictionary` onto `node`. Malformed position or tint texts, and
// numbers that are not finite, leave the node's value as it was. A missing, unreadable or refused
// picture leaves the node without one.
void apply(const Dictionary& dictionary, WatermarkNode& node, ReadOptions options = {});

// The stored dictionary; nothing when the key is absent. Data that does not decode as a dictionary
// of texts gives an empty dictionary (the readers then keep their defaults).
std::optional<Dictionary> storedDictionary();

// Reads the stored settings into `node`; false when none are stored (the node is left alone).
bool read(WatermarkNode& node, ReadOptions options = {});

// Stores `node` as the settings. The node's picture is written first (PNG, or JPEG at 0.95 when it
// has no PNG form); when that fails the settings are stored without "image", the message above is
// shown and the error returned. The settings themselves failing to store is an error too, and then
// the new picture is removed again.
base::Status write(const WatermarkNode& node);

// The folder of the user's watermark pictures, and the path of a stored name (an error for a name
// that is not a plain path component).
base::files::Path pictureFolder();
base::Result<base::files::Path> picturePath(const std::string& name);

// The stored device name, when one is stored (the empty text included).
std::optional<std::string> storedDeviceName();
void storeDeviceName(const std::string& name);

}  // namespace vl::WatermarkSettings
