#include "platform/photos/rendition.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"

namespace photos {

namespace fs = std::filesystem;

namespace {

// From 0.9 the encoder keeps full colour resolution (4:4:4): renditions stand in for the original
// in exports, where colour edges subsampled twice (by the camera, then here) would show.
constexpr double kRenditionQuality = 0.9;
// A rendition file larger than this is not one of ours.
constexpr std::size_t kMaxRenditionBytes = std::size_t(64) << 20;

// The identifier as a single safe file name: letters, digits, '-' and '_' are kept, every other
// byte is written %XX (so no name is "." or "..", hidden, or holds a separator).
std::string escapedIdentifier(const std::string& id) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(id.size());
    for (unsigned char c : id) {
        if (std::isalnum(c) && c < 0x80) {
            out += char(c);
        } else if (c == '-' || c == '_') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The original's version: its size and modification time, as they appear in a rendition's name.
std::optional<std::string> versionOf(const fs::path& original) {
    struct stat s {};
    if (::stat(original.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
    return std::to_string(static_cast<long long>(s.st_size)) + "-" + std::to_string(static_cast<long long>(s.st_mtim.tv_sec)) +
           "." + std::to_string(static_cast<long long>(s.st_mtim.tv_nsec));
}

fs::path renditionPath(const fs::path& folder, int side, const std::string& version) {
    return folder / (std::to_string(side) + "-" + version + ".jpg");
}

// The size in a JPEG's frame header (SOF0..SOF15 but DHT, JPG and DAC); false when there is none.
bool jpegSize(const base::Value::Data& b, int* width, int* height) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return false;
        const std::uint8_t marker = b[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;   // no frame header before the scan
        const std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (length < 2 || i + 2 + length > b.size()) return false;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 7) return false;
            *height = (int(b[i + 5]) << 8) | b[i + 6];
            *width = (int(b[i + 7]) << 8) | b[i + 8];
            return *width > 0 && *height > 0;
        }
        i += 2 + length;
    }
    return false;
}

struct Original {
    fs::path file;
    fs::path folder;   // of the renditions
    std::string version;
    gfx::Size shown;
};

// The asset's original in the open library, or nullopt for anything that has no renditions.
std::optional<Original> originalOf(const PhotoLibrary& library, const Asset& asset) {
    if (asset.mediaType != MediaType::Image || !asset.isValid() || asset.pixelWidth <= 0 || asset.pixelHeight <= 0)
        return std::nullopt;
    if (!library.isOpen()) return std::nullopt;
    Original o;
    o.file = library.assetFilePath(asset);
    o.folder = renditionFolder(library, asset.localIdentifier);
    if (o.file.empty() || o.folder.empty()) return std::nullopt;
    // Photos only: a JPEG rendition would lose the transparency other formats may have.
    const std::string type = uniformTypeIdentifierForFile(o.file.string());
    if (type != "public.jpeg" && type != "public.heic" && type != "public.heif") return std::nullopt;
    auto version = versionOf(o.file);
    if (!version) return std::nullopt;
    o.version = std::move(*version);
    o.shown = {double(asset.pixelWidth), double(asset.pixelHeight)};
    return o;
}

// The kept rendition, read whole, or held open with only its header read (`open`).
std::optional<Rendition> readRendition(const Original& o, int side, bool open) {
    Rendition r;
    r.side = side;
    r.path = renditionPath(o.folder, side, o.version);
    std::error_code ec;
    if (!fs::is_regular_file(r.path, ec)) return std::nullopt;
    std::optional<base::Value::Data> bytes;
    if (open) {
        r.file = gfx::JPEGFile::open(r.path, kMaxRenditionBytes, nullptr);
    } else if (auto read = base::files::readFile(r.path, kMaxRenditionBytes)) {
        bytes = std::move(*read);
    }
    const gfx::Size expected = renditionSize(o.shown, side);
    int w = 0, h = 0;
    const base::Value::Data* header = r.file ? &r.file->head() : bytes ? &*bytes : nullptr;
    if (!header || !jpegSize(*header, &w, &h) || w != int(expected.width) || h != int(expected.height)) {
        r.file.reset();
        base::log::warning("photo library: the rendition " + r.path.string() + " is broken; it is made again");
        discardRendition(r);
        return std::nullopt;
    }
    if (bytes) r.bytes = std::move(*bytes);
    r.size = expected;
    return r;
}

// The renditions of `sides` of a picture shown at `shown`, encoded from `picture` (upright, at
// least the largest one's size): side and JPEG.
std::vector<std::pair<int, base::Value::Data>> encodeAll(gfx::Size shown, const gfx::Image& picture, std::span<const int> sides) {
    std::vector<std::pair<int, base::Value::Data>> out;
    const gfx::ConstBitmapPtr source = picture.bitmap();
    if (!source || picture.hasAlpha()) return out;
    for (int side : sides) {
        const gfx::Size size = renditionSize(shown, side);
        if (size == shown) continue;   // as large as the original: the original serves
        const int w = int(size.width), h = int(size.height);
        gfx::ImagePtr scaled;
        if (source->width() == w && source->height() == h)
            scaled = gfx::Image::make(std::const_pointer_cast<gfx::Bitmap>(source), 1.0);
        else if (gfx::BitmapPtr b = gfx::resize(*source, w, h, gfx::ResizeFilter::AreaCubic))
            scaled = gfx::Image::make(std::move(b), 1.0);
        if (!scaled) continue;
        base::Value::Data bytes = gfx::encodeJPEG(*scaled, kRenditionQuality);
        if (!bytes.empty()) out.emplace_back(side, std::move(bytes));
    }
    return out;
}

// Writes the encoded renditions of the original; the renditions of other versions of the file
// are removed.
std::vector<Rendition> writeEncoded(const Original& o, std::vector<std::pair<int, base::Value::Data>> files) {
    std::vector<Rendition> out;
    std::error_code ec;
    for (auto& [side, bytes] : files) {
        Rendition r;
        r.side = side;
        r.size = renditionSize(o.shown, side);
        r.path = renditionPath(o.folder, side, o.version);
        r.bytes = std::move(bytes);
        // Renditions are made again whenever one is missing, so the folder is not flushed.
        const std::string_view view(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
        if (base::Status s = base::files::writeFileAtomically(r.path, view, 0644, base::files::FolderFlush::ByCaller); !s) {
            base::log::warning("photo library: cannot write the rendition " + r.path.string() + ": " + s.error());
            continue;
        }
        out.push_back(std::move(r));
    }
    // Renditions of earlier versions of the file.
    for (const auto& entry : fs::directory_iterator(o.folder, ec)) {
        const std::string name = entry.path().filename().string();
        const bool current = std::any_of(out.begin(), out.end(), [&](const Rendition& r) { return r.path == entry.path(); });
        if (!current && name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) {
            const auto dash = name.find('-');
            if (dash != std::string::npos && name.compare(dash + 1, o.version.size() + 4, o.version + ".jpg") != 0)
                fs::remove(entry.path(), ec);
        }
    }
    return out;
}

// Writes the renditions of `sides` from `picture` (upright, at least the largest one's size).
std::vector<Rendition> writeRenditions(const Original& o, const gfx::Image& picture, std::span<const int> sides) {
    return writeEncoded(o, encodeAll(o.shown, picture, sides));
}

// Whether the asset's rendition folder is there or can be made (a library on a read-only disk
// keeps none, and is told once).
bool folderReady(const Original& o) {
    std::error_code ec;
    if (fs::create_directories(o.folder, ec); !ec) return true;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        base::log::warning("photo library: no renditions are kept: cannot make " + o.folder.string() + ": " + ec.message());
    return false;
}

// The original decoded upright at least at the size of the rendition of `side` (a reduced decode).
gfx::ImagePtr decodeForRenditions(const Original& o, int side) {
    auto bytes = base::files::readFile(o.file, gfx::kMaxPictureFileBytes);
    if (!bytes || gfx::sniffFormat(*bytes) == gfx::ImageFormat::Unknown) return nullptr;
    const gfx::Size largest = renditionSize(o.shown, side);
    const int longest = int(std::max(largest.width, largest.height));
    gfx::ImagePtr decoded;
    if (gfx::sniffFormat(*bytes) == gfx::ImageFormat::JPEG) {
        std::string why;
        decoded = gfx::thumbnailJPEG(bytes->data(), bytes->size(), longest, &why);
    }
    if (!decoded) {
        gfx::DecodeResult r = gfx::decodeThumbnail(*bytes, longest);
        if (!r) return nullptr;
        decoded = r->image;
    }
    return decoded ? decoded->upright() : nullptr;
}

}  // namespace

gfx::Size renditionSize(gfx::Size shown, int side) {
    return imageResultSize(shown, {double(side), double(side)}, ImageContentMode::AspectFit);
}

int renditionSideCovering(gfx::Size shown, gfx::Size needed) {
    if (!(needed.width > 0 && needed.height > 0)) return 0;
    for (int side : kRenditionSides) {
        const gfx::Size size = renditionSize(shown, side);
        if (size.isEmpty() || size == gfx::Size{std::round(shown.width), std::round(shown.height)}) return 0;
        if (size.width >= needed.width && size.height >= needed.height) return side;
    }
    return 0;
}

fs::path renditionFolder(const PhotoLibrary& library, const std::string& localIdentifier) {
    if (localIdentifier.empty()) return {};
    const fs::path folder = library.renditionsFolder();
    if (folder.empty()) return {};
    return folder / escapedIdentifier(localIdentifier);
}

namespace {

// The lock of the making of an asset's renditions (by its folder): requests that find the same
// rendition missing at once (the strips of one export, each opening the photo) wait for the first
// to write it and read it then, instead of each decoding the original. The wait is bounded: the
// maker's decode may wait for the decode budget, which the waiting thread may hold; past the bound
// the waiter makes the rendition itself.
std::shared_ptr<std::timed_mutex> makingLock(const fs::path& folder) {
    // Never destroyed: a request may still run on a pool thread while the process exits.
    struct Locks {
        std::mutex mu;
        std::map<std::string, std::weak_ptr<std::timed_mutex>> byFolder;
    };
    static auto* all = new Locks();
    std::lock_guard guard(all->mu);
    auto& locks = all->byFolder;
    for (auto it = locks.begin(); it != locks.end();) it = it->second.expired() ? locks.erase(it) : std::next(it);
    std::weak_ptr<std::timed_mutex>& slot = locks[folder.string()];
    std::shared_ptr<std::timed_mutex> lock = slot.lock();
    if (!lock) slot = lock = std::make_shared<std::timed_mutex>();
    return lock;
}
constexpr std::chrono::seconds kMakingWait{2};

std::optional<Rendition> covering(PhotoLibrary& library, const Asset& asset, gfx::Size needed, bool open) {
    const gfx::Size shown{double(asset.pixelWidth), double(asset.pixelHeight)};
    const int side = renditionSideCovering(shown, needed);
    if (side == 0) return std::nullopt;
    auto original = originalOf(library, asset);
    if (!original) return std::nullopt;
    if (auto r = readRendition(*original, side, open)) return r;
    if (!folderReady(*original)) return std::nullopt;
    const std::shared_ptr<std::timed_mutex> making = makingLock(original->folder);
    std::unique_lock made(*making, kMakingWait);
    if (auto r = readRendition(*original, side, open)) return r;   // made meanwhile
    // With the one asked for, those made on adding a picture that are missing (from the same decode).
    std::vector<int> sides;
    std::error_code ec;
    for (int s : kRenditionSidesMadeOnAdd)
        if (s != side && !fs::is_regular_file(renditionPath(original->folder, s, original->version), ec)) sides.push_back(s);
    sides.push_back(side);
    std::sort(sides.begin(), sides.end());
    const gfx::ImagePtr decoded = decodeForRenditions(*original, sides.back());
    if (!decoded) return std::nullopt;
    for (Rendition& r : writeRenditions(*original, *decoded, sides))
        if (r.side == side) {
            if (open) {
                if (gfx::JPEGFilePtr file = gfx::JPEGFile::open(r.path, kMaxRenditionBytes, nullptr)) {
                    r.file = std::move(file);
                    r.bytes = {};
                }
            }
            return std::move(r);
        }
    return std::nullopt;
}

}  // namespace

std::optional<Rendition> renditionCovering(PhotoLibrary& library, const Asset& asset, gfx::Size needed) {
    return covering(library, asset, needed, false);
}

std::optional<Rendition> renditionFileCovering(PhotoLibrary& library, const Asset& asset, gfx::Size needed) {
    return covering(library, asset, needed, true);
}

bool makeRenditions(PhotoLibrary& library, const Asset& asset, const gfx::ImagePtr& decoded) {
    auto original = originalOf(library, asset);
    if (!original || renditionSize(original->shown, kRenditionSidesMadeOnAdd.front()) == original->shown ||
        !folderReady(*original))
        return false;
    const gfx::Size largest = renditionSize(original->shown, kRenditionSidesMadeOnAdd.back());
    gfx::ImagePtr picture = decoded ? decoded->upright() : nullptr;
    if (!picture || picture->pixelSize().width < largest.width || picture->pixelSize().height < largest.height)
        picture = decodeForRenditions(*original, kRenditionSidesMadeOnAdd.back());
    return picture && !writeRenditions(*original, *picture, kRenditionSidesMadeOnAdd).empty();
}

std::shared_ptr<const EncodedRenditions> encodeRenditions(const gfx::Image& picture) {
    const gfx::ConstBitmapPtr source = picture.bitmap();
    // Turned pictures are left to a reduced decode of their file, which turns the smaller picture.
    if (!source || picture.hasAlpha() || picture.orientation() != gfx::Orientation::Up) return nullptr;
    auto out = std::make_shared<EncodedRenditions>();
    out->shown = {double(source->width()), double(source->height())};
    // Every side from one reduction to the largest, as from a reduced decode.
    const gfx::Size largest = renditionSize(out->shown, kRenditionSidesMadeOnAdd.back());
    if (largest == out->shown) return nullptr;
    gfx::BitmapPtr reduced = gfx::resize(*source, int(largest.width), int(largest.height), gfx::ResizeFilter::AreaCubic);
    if (!reduced) return nullptr;
    out->files = encodeAll(out->shown, *gfx::Image::make(std::move(reduced), 1.0), kRenditionSidesMadeOnAdd);
    std::size_t expected = 0;
    for (int side : kRenditionSidesMadeOnAdd)
        if (renditionSize(out->shown, side) != out->shown) ++expected;
    if (expected == 0 || out->files.size() != expected) return nullptr;
    return out;
}

bool storeRenditions(PhotoLibrary& library, const Asset& asset, const EncodedRenditions& renditions) {
    auto original = originalOf(library, asset);
    if (!original || original->shown != renditions.shown || renditions.files.empty() || !folderReady(*original))
        return false;
    return writeEncoded(*original, renditions.files).size() == renditions.files.size();
}

namespace {

struct Pending {
    std::mutex mu;
    std::condition_variable idle;
    int count = 0;
};

Pending& pending() {
    static auto* p = new Pending();
    return *p;
}

}  // namespace

void makeRenditionsLater(PhotoLibrary& library, std::vector<Asset> assets) {
    for (Asset& asset : assets) {
        if (asset.mediaType != MediaType::Image) continue;
        {
            std::lock_guard lock(pending().mu);
            ++pending().count;
        }
        base::DispatchQueue::global(base::DispatchQueue::Priority::Low).async([&library, asset = std::move(asset)] {
            try {
                makeRenditions(library, asset);
            } catch (const std::exception& e) {
                base::log::warning("photo library: no renditions of " + asset.localIdentifier + ": " + e.what());
            }
            std::lock_guard lock(pending().mu);
            if (--pending().count == 0) pending().idle.notify_all();
        });
    }
}

void waitForPendingRenditions() {
    base::ScopedBlockingCall blocking;
    std::unique_lock lock(pending().mu);
    pending().idle.wait(lock, [] { return pending().count == 0; });
}

void discardRendition(const Rendition& rendition) {
    std::error_code ec;
    if (!rendition.path.empty()) fs::remove(rendition.path, ec);
}

void removeRenditions(const PhotoLibrary& library, const std::string& localIdentifier) {
    const fs::path folder = renditionFolder(library, localIdentifier);
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
}

}  // namespace photos
