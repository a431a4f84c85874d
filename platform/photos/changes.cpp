#include "platform/photos/changes.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <exiv2/exiv2.hpp>

#include "platform/base/clock.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/picture_check.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"
#include "platform/photos/rendition.h"
#include "platform/photos/video.h"

namespace photos {

// ---- Placeholders and requests ------------------------------------------------------------------

struct ObjectPlaceholder::State {
    mutable std::mutex mu;
    std::string identifier;
};

std::string ObjectPlaceholder::localIdentifier() const {
    if (!state_) return {};
    std::lock_guard lock(state_->mu);
    return state_->identifier;
}

namespace {

// The requests a change block makes, in the order made.
struct ChangeContext {
    std::vector<std::shared_ptr<AssetCreationRequest>> creations;
    std::vector<std::shared_ptr<AssetCollectionChangeRequest>> collections;
    std::map<const void*, std::size_t> order;   // request -> position among all requests
};

thread_local ChangeContext* tCurrentChange = nullptr;

// Adds a request to the running change block; outside one it belongs to nothing.
template <class R>
bool record(const std::shared_ptr<R>& request, std::vector<std::shared_ptr<R>> ChangeContext::*list, const char* what) {
    if (!tCurrentChange) {
        base::log::warning(std::string(what) + " made outside a photo-library change block does nothing");
        return false;
    }
    const std::size_t position = tCurrentChange->order.size();
    tCurrentChange->order[request.get()] = position;
    (tCurrentChange->*list).push_back(request);
    return true;
}

}  // namespace

AssetCreationRequest::AssetCreationRequest()
    : placeholderState_(std::make_shared<ObjectPlaceholder::State>()),
      placeholder_(std::make_shared<ObjectPlaceholder>(placeholderState_)) {}

std::shared_ptr<AssetCreationRequest> AssetCreationRequest::creationRequestForAsset() {
    auto r = std::make_shared<AssetCreationRequest>();
    record(r, &ChangeContext::creations, "an asset creation request");
    return r;
}

std::shared_ptr<AssetCreationRequest> AssetCreationRequest::creationRequestForAssetFromImage(const gfx::ImagePtr& image) {
    auto r = creationRequestForAsset();
    r->image_ = image;
    if (!image) r->resources_.push_back({AssetResourceType::Photo, {}, {}, {}});   // fails when carried out
    return r;
}

std::shared_ptr<AssetCreationRequest> AssetCreationRequest::creationRequestForAssetFromImageAtFileURL(
    const std::filesystem::path& fileURL) {
    auto r = creationRequestForAsset();
    r->addResource(AssetResourceType::Photo, fileURL);
    return r;
}

std::shared_ptr<AssetCreationRequest> AssetCreationRequest::creationRequestForAssetFromVideoAtFileURL(
    const std::filesystem::path& fileURL) {
    auto r = creationRequestForAsset();
    r->addResource(AssetResourceType::Video, fileURL);
    return r;
}

void AssetCreationRequest::addResource(AssetResourceType type, base::Value::Data data,
                                       const AssetResourceCreationOptions& options) {
    resources_.push_back({type, std::move(data), {}, options});
}

void AssetCreationRequest::addResource(AssetResourceType type, const std::filesystem::path& fileURL,
                                       const AssetResourceCreationOptions& options) {
    // An empty path still counts as a resource, so that the request fails instead of vanishing.
    resources_.push_back({type, {}, fileURL.empty() ? std::filesystem::path("?") : fileURL, options});
}

std::shared_ptr<AssetCreationRequest> AssetCreationRequest::creationRequestForStagedPicture(const StagedPicturePtr& staged) {
    auto r = creationRequestForAsset();
    r->staged_ = staged;
    return r;
}

std::shared_ptr<AssetCollectionChangeRequest> AssetCollectionChangeRequest::changeRequestForAssetCollection(
    const AssetCollection& collection) {
    if (!collection.isValid() || collection.assetCollectionType != AssetCollectionType::Album) return nullptr;
    auto r = std::make_shared<AssetCollectionChangeRequest>(collection);
    if (!record(r, &ChangeContext::collections, "an album change request")) return nullptr;
    return r;
}

void AssetCollectionChangeRequest::addAssets(const std::vector<Asset>& assets) {
    for (const Asset& a : assets)
        if (a.isValid()) assetIdentifiers_.push_back(a.localIdentifier);
}

void AssetCollectionChangeRequest::addAssets(const std::vector<ObjectPlaceholderPtr>& placeholders) {
    for (const auto& p : placeholders)
        if (p) placeholders_.push_back(p);
}

// ---- Carrying a change out ----------------------------------------------------------------------

namespace {

constexpr double kUnixToReference = 978307200.0;

std::string errnoText(int e) { return std::strerror(e); }

// Broken-down time of a date in the process time zone (base::TimeZone), with its offset from UTC
// in seconds.
std::tm localTime(base::Date date, long* offsetSeconds = nullptr) {
    const long offset = base::TimeZone::secondsFromGMT(date);
    const double unix = date.sinceReferenceDate + kUnixToReference;
    std::time_t t = static_cast<std::time_t>(std::floor(unix)) + offset;
    std::tm tm{};
    gmtime_r(&t, &tm);
    if (offsetSeconds) *offsetSeconds = offset;
    return tm;
}

std::string exifDateTime(const std::tm& tm) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string exifOffset(long seconds) {
    char buf[48];
    const long m = std::labs(seconds) / 60;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", seconds < 0 ? '-' : '+', m / 60, m % 60);
    return buf;
}

// Degrees as the three rationals of an EXIF GPS coordinate (degrees, minutes, seconds).
std::string gpsRationals(double degrees) {
    degrees = std::fabs(degrees);
    const long long totalTenThousandths = std::llround(degrees * 3600.0 * 10000.0);
    const long long d = totalTenThousandths / (3600LL * 10000);
    const long long m = (totalTenThousandths / (60LL * 10000)) % 60;
    const long long s = totalTenThousandths % (60LL * 10000);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld/1 %lld/1 %lld/10000", d, m, s);
    return buf;
}

void initExiv2Once() {
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::XmpParser::initialize(); });
}

// Encoded JPEG, PNG or WebP bytes with the creation date (Exif DateTimeOriginal, its offset and
// sub-seconds) and the location (the GPS group) written in, every other piece of metadata kept, in
// *out (left as it was on failure). The bytes are read where they are: no copy of them is made
// besides the metadata library's own and the result.
base::Status writeDateAndLocation(const base::Value::Data& bytes, base::Date date, const std::optional<Location>& location,
                                  base::Value::Data* out) {
    const gfx::ImageFormat f = gfx::sniffFormat(bytes);
    if (f != gfx::ImageFormat::JPEG && f != gfx::ImageFormat::PNG && f != gfx::ImageFormat::WebP)
        return base::Error(std::string(gfx::formatName(f)) + " files cannot carry the metadata here");
    initExiv2Once();
    try {
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (!image.get()) return base::Error("the metadata cannot be read");
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        // To the nearest millisecond: whole seconds in DateTimeOriginal, the rest in SubSecTime.
        const long long totalMs = std::llround(date.sinceReferenceDate * 1000.0);
        long long seconds = totalMs / 1000, ms = totalMs % 1000;
        if (ms < 0) {
            ms += 1000;
            seconds -= 1;
        }
        long offset = 0;
        const std::tm tm = localTime(base::Date{double(seconds)}, &offset);
        const std::string when = exifDateTime(tm);
        char sub[8];
        std::snprintf(sub, sizeof sub, "%03lld", ms);
        exif["Exif.Photo.DateTimeOriginal"] = when;
        exif["Exif.Photo.DateTimeDigitized"] = when;
        exif["Exif.Photo.SubSecTimeOriginal"] = std::string(sub);
        exif["Exif.Photo.SubSecTimeDigitized"] = std::string(sub);
        exif["Exif.Photo.OffsetTimeOriginal"] = exifOffset(offset);
        exif["Exif.Photo.OffsetTimeDigitized"] = exifOffset(offset);
        if (location && std::isfinite(location->latitude) && std::isfinite(location->longitude) &&
            std::fabs(location->latitude) <= 90 && std::fabs(location->longitude) <= 180) {
            for (auto it = exif.begin(); it != exif.end();)
                it = it->groupName() == "GPSInfo" ? exif.erase(it) : std::next(it);
            auto set = [&](const char* key, Exiv2::TypeId type, const std::string& text) {
                Exiv2::Value::AutoPtr v = Exiv2::Value::create(type);
                v->read(text);
                exif.add(Exiv2::ExifKey(key), v.get());
            };
            set("Exif.GPSInfo.GPSVersionID", Exiv2::unsignedByte, "2 2 0 0");
            set("Exif.GPSInfo.GPSLatitudeRef", Exiv2::asciiString, location->latitude < 0 ? "S" : "N");
            set("Exif.GPSInfo.GPSLatitude", Exiv2::unsignedRational, gpsRationals(location->latitude));
            set("Exif.GPSInfo.GPSLongitudeRef", Exiv2::asciiString, location->longitude < 0 ? "W" : "E");
            set("Exif.GPSInfo.GPSLongitude", Exiv2::unsignedRational, gpsRationals(location->longitude));
            if (std::isfinite(location->altitude)) {
                set("Exif.GPSInfo.GPSAltitudeRef", Exiv2::unsignedByte, location->altitude < 0 ? "1" : "0");
                char alt[48];
                std::snprintf(alt, sizeof alt, "%lld/100", std::llround(std::fabs(location->altitude) * 100));
                set("Exif.GPSInfo.GPSAltitude", Exiv2::unsignedRational, alt);
            }
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return base::Error("the metadata cannot be written");
        const long size = static_cast<long>(io.size());
        const Exiv2::byte* written = size > 0 ? io.mmap() : nullptr;
        if (!written) {
            io.close();
            return base::Error("the metadata cannot be written");
        }
        out->assign(written, written + size);
        io.munmap();
        io.close();
        return {};
    } catch (const std::exception& e) {
        return base::Error(std::string("the metadata cannot be written: ") + e.what());
    } catch (...) {
        return base::Error("the metadata cannot be written");
    }
}

// The header of a picture this process has just encoded: it names a positive size.
base::Status checkHeader(const base::Value::Data& bytes) {
    const base::Value header = gfx::readProperties(bytes);
    const base::Value* w = header.find("PixelWidth");
    const base::Value* h = header.find("PixelHeight");
    if (!w || !h || !(w->doubleValue(0) > 0) || !(h->doubleValue(0) > 0)) return base::Error("its header names no size");
    return {};
}

const char* extensionFor(gfx::ImageFormat f) {
    switch (f) {
    case gfx::ImageFormat::JPEG: return ".jpg";
    case gfx::ImageFormat::PNG: return ".png";
    case gfx::ImageFormat::HEIF: return ".heic";
    case gfx::ImageFormat::WebP: return ".webp";
    case gfx::ImageFormat::GIF: return ".gif";
    case gfx::ImageFormat::TIFF: return ".tiff";
    case gfx::ImageFormat::BMP: return ".bmp";
    case gfx::ImageFormat::Unknown: break;
    }
    return "";
}

// The source's own extension when it names a video container, else one from the content.
std::string videoExtensionFor(const std::filesystem::path& file, const std::filesystem::path& source) {
    std::string ext = source.extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".mov" || ext == ".mp4" || ext == ".m4v") return ext;
    const std::string uti = uniformTypeIdentifierForFile(file.string());
    if (uti == "com.apple.quicktime-movie") return ".mov";
    if (uti == "com.apple.m4v-video") return ".m4v";
    return ".mp4";
}

// "VL_20240611_142233_" plus a counter, in local time.
std::string newStem() {
    const std::tm tm = localTime(base::Date{base::Clock::wallNow()});
    char buf[96];
    std::snprintf(buf, sizeof buf, "VL_%04d%02d%02d_%02d%02d%02d_", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return base::files::makeUnique(buf);
}

std::filesystem::path temporaryNameIn(const std::filesystem::path& folder) {
    return folder / ("." + base::files::makeUnique("saving-" + std::to_string(::getpid()) + "-") + ".partial");
}

// Renames `temp` to `to` unless a file is there: 1 done, 0 taken, -1 failed (reason in *error).
int renameWithoutReplacing(const std::filesystem::path& temp, const std::filesystem::path& to, std::string* error) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
    const int e = errno;
    if (e == EEXIST) return 0;
    *error = "cannot save " + to.string() + ": " + errnoText(e);
    return -1;
}

void flushFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A source file copied to a hidden temporary file in `folder`, flushed.
base::Result<std::filesystem::path> copyToTemporary(const std::filesystem::path& from, const std::filesystem::path& folder) {
    const std::filesystem::path temp = temporaryNameIn(folder);
    std::error_code ec;
    if (!base::files::exists(from) || base::files::isDirectory(from))
        return base::Error("cannot read " + from.string() + ": no such file");
    if (!std::filesystem::copy_file(from, temp, std::filesystem::copy_options::none, ec)) {
        std::filesystem::remove(temp, ec);
        return base::Error("cannot copy " + from.string() + ": " + ec.message());
    }
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    const int e = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        std::filesystem::remove(temp, ec);
        return base::Error("cannot copy " + from.string() + ": " + errnoText(e));
    }
    return temp;
}

// Bytes written to a hidden temporary file in `folder` (atomically, so a failure leaves nothing).
base::Result<std::filesystem::path> writeTemporary(const base::Value::Data& bytes, const std::filesystem::path& folder) {
    const std::filesystem::path temp = temporaryNameIn(folder);
    base::Status s = base::files::writeFileAtomically(temp, bytes);
    if (!s) return base::Error("cannot save into " + folder.string() + ": " + s.error());
    return temp;
}

// body(i) for i in [0, n), on as many threads as the process may use; returns when all are done.
void forEachAtOnce(std::size_t n, const std::function<void(std::size_t)>& body) {
    const std::size_t threads = std::min<std::size_t>(n, std::size_t(std::max(1, base::availableCPUCount())));
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) body(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) body(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

struct Staged {
    std::size_t requestIndex = 0;
    std::shared_ptr<AssetCreationRequest> request;
    Asset asset;
    std::vector<std::filesystem::path> files;
    std::shared_ptr<const EncodedRenditions> renditions;   // encoded ahead, when staged with them
};

void removeFiles(const std::vector<std::filesystem::path>& files) {
    std::error_code ec;
    for (const auto& f : files) std::filesystem::remove(f, ec);
}

}  // namespace

// ---- Staged pictures ----------------------------------------------------------------------------

struct StagedPicture::State {
    std::filesystem::path folder;   // the library folder it was staged for
    std::filesystem::path temp;     // its hidden temporary file there
    std::string ext;
    std::string originalFilename;
    base::Date date;
    std::optional<Location> location;
    std::atomic<bool> taken{false};   // a change owns the file from then on
    std::shared_ptr<const EncodedRenditions> renditions;   // made from the saver's own picture
};

StagedPicture::StagedPicture(std::unique_ptr<State> state) : state_(std::move(state)) {}

StagedPicture::~StagedPicture() {
    if (state_ && !state_->taken.load()) removeFiles({state_->temp});
}

base::Date StagedPicture::creationDate() const { return state_ ? state_->date : base::Date{}; }

namespace {

// Stages `file`; the renditions come from `renditions` when it is given, else from `picture`.
base::Result<StagedPicturePtr> stage(PhotoLibrary& library, const std::filesystem::path& file, base::Date creationDate,
                                     const std::optional<Location>& location, const gfx::Image* picture,
                                     const std::function<std::shared_ptr<const EncodedRenditions>()>* renditions) {
    if (!library.isOpen()) return base::Error("the photo library is not open");
    const AuthorizationStatus status = library.authorizationStatus();
    if (status != AuthorizationStatus::Authorized && status != AuthorizationStatus::Limited)
        return base::Error("access to the photo library is not authorised");
    const std::filesystem::path folder = library.vistaloomFolder();
    if (folder.empty()) return base::Error("the photo library is not open");
    if (base::Status s = base::files::createDirectories(folder); !s) return base::Error(s.error());
    try {
        auto read = base::files::readFile(file);
        if (!read) return base::Error(read.error());
        base::Value::Data bytes = std::move(*read);
        const gfx::ImageFormat format = gfx::sniffFormat(bytes);
        if (format == gfx::ImageFormat::Unknown) return base::Error("the photo resource is not a picture");
        if (picture) {
            // Just encoded here: a decode would prove nothing more than that it was written whole.
            if (base::Status header = checkHeader(bytes); !header)
                return base::Error("the photo resource cannot be read: " + header.error());
            if (format == gfx::ImageFormat::JPEG && (bytes.size() < 4 || bytes[bytes.size() - 2] != 0xFF || bytes.back() != 0xD9))
                return base::Error("the photo resource cannot be read: it ends before its picture does");
        } else if (base::Status check = gfx::checkPicture(bytes); !check) {
            return base::Error("the photo resource cannot be decoded: " + check.error());
        }
        base::Value::Data dated;
        const base::Value::Data* saved = &dated;
        if (base::Status s = writeDateAndLocation(bytes, creationDate, location, &dated); !s) {
            base::log::info("saving a " + std::string(gfx::formatName(format)) +
                            " picture without its date in the file: " + s.error());
            saved = &bytes;
        }
        auto temp = writeTemporary(*saved, folder);
        if (!temp) return base::Error(temp.error());
        auto state = std::make_unique<StagedPicture::State>();
        state->folder = folder;
        state->temp = *temp;
        state->ext = extensionFor(format);
        state->originalFilename = file.filename().string();
        state->date = creationDate;
        state->location = location;
        if (renditions) state->renditions = (*renditions)();
        else if (picture) state->renditions = encodeRenditions(*picture);
        return std::make_shared<StagedPicture>(std::move(state));
    } catch (const std::exception& e) {
        return base::Error(std::string("the picture could not be staged: ") + e.what());
    }
}

}  // namespace

base::Result<StagedPicturePtr> stagePicture(PhotoLibrary& library, const std::filesystem::path& file,
                                            base::Date creationDate, const std::optional<Location>& location,
                                            const gfx::Image* picture) {
    return stage(library, file, creationDate, location, picture, nullptr);
}

base::Result<StagedPicturePtr> stagePicture(PhotoLibrary& library, const std::filesystem::path& file,
                                            base::Date creationDate, const std::optional<Location>& location,
                                            const gfx::Image& picture,
                                            const std::function<std::shared_ptr<const EncodedRenditions>()>& renditions) {
    return stage(library, file, creationDate, location, &picture, &renditions);
}

struct ChangeRunner {
    PhotoLibrary& library;
    std::shared_ptr<Index> index;
    double lastDefaultDate = -std::numeric_limits<double>::infinity();

    // The date a request lands with: its own, or now, kept strictly increasing within the change.
    base::Date dateFor(const AssetCreationRequest& r) {
        if (r.creationDate) return *r.creationDate;
        double now = base::Clock::wallNow();
        if (now <= lastDefaultDate) now = lastDefaultDate + 0.001;
        lastDefaultDate = now;
        return base::Date{now};
    }

    // A request's files, written and flushed into hidden temporary files of the folder, before
    // they get their names. Independent of every other request: several run at once.
    struct Prepared {
        base::Date date;
        std::string originalFilename;
        std::filesystem::path mainTemp, pairedTemp;
        std::string mainExt, pairedExt;
        std::string pairedOriginalFilename;   // the paired video's own, when it names one
        bool paired = false;
        std::shared_ptr<const EncodedRenditions> renditions;
    };

    static base::Result<Prepared> prepare(const AssetCreationRequest& r, base::Date date, const std::filesystem::path& folder) {
        Prepared out;
        out.date = date;
        // The resources: one main (photo or video), optionally a paired video beside a photo.
        // The request's own list is read where it is (its data are not copied), unless a picture
        // of an image request joins it.
        std::vector<AssetCreationRequest::Resource> withImage;
        const std::vector<AssetCreationRequest::Resource>* list = &r.resources_;
        if (r.image_) {
            const gfx::ImageFileType type = gfx::preferredTypeFor(*r.image_);
            base::Value::Data data = gfx::encodeImage(*r.image_, type);
            if (data.empty()) return base::Error("the picture could not be encoded");
            withImage = r.resources_;
            withImage.insert(withImage.begin(), {AssetResourceType::Photo, std::move(data), {}, {}});
            list = &withImage;
        }
        const std::vector<AssetCreationRequest::Resource>& resources = *list;
        const AssetCreationRequest::Resource* main = nullptr;
        const AssetCreationRequest::Resource* paired = nullptr;
        for (const auto& res : resources) {
            switch (res.type) {
            case AssetResourceType::Photo:
            case AssetResourceType::Video:
                if (main) return base::Error("a new asset takes one photo or video resource");
                main = &res;
                break;
            case AssetResourceType::PairedVideo:
                if (paired) return base::Error("a new asset takes one paired video");
                paired = &res;
                break;
            default:
                return base::Error("resources of type " + std::to_string(static_cast<int>(res.type)) +
                                   " cannot be added");
            }
        }
        if (!main) return base::Error("the request has no photo or video resource");
        if (paired && main->type != AssetResourceType::Photo)
            return base::Error("a paired video needs a photo resource");

        std::string originalFilename = main->options.originalFilename;
        if (originalFilename.empty() && !main->fileURL.empty()) originalFilename = main->fileURL.filename().string();

        // The main file, in a hidden temporary file of the folder.
        std::filesystem::path mainTemp;
        std::string mainExt;
        if (main->type == AssetResourceType::Photo) {
            // A file's bytes as read; data are used where they are.
            base::Value::Data fileBytes;
            if (!main->fileURL.empty()) {
                auto read = base::files::readFile(main->fileURL);
                if (!read) return base::Error(read.error());
                fileBytes = std::move(*read);
            }
            const base::Value::Data& bytes = main->fileURL.empty() ? main->data : fileBytes;
            const gfx::ImageFormat format = gfx::sniffFormat(bytes);
            if (format == gfx::ImageFormat::Unknown) return base::Error("the photo resource is not a picture");
            if (main->fileURL.empty() && main->options.encodedByThisProcess) {
                if (base::Status header = checkHeader(bytes); !header)
                    return base::Error("the photo resource cannot be read: " + header.error());
            } else if (base::Status check = gfx::checkPicture(bytes); !check) {
                return base::Error("the photo resource cannot be decoded: " + check.error());
            }
            base::Value::Data dated;
            const base::Value::Data* saved = &dated;
            if (base::Status s = writeDateAndLocation(bytes, date, r.location, &dated); !s) {
                base::log::info("saving a " + std::string(gfx::formatName(format)) +
                                " picture without its date in the file: " + s.error());
                saved = &bytes;
            }
            auto temp = writeTemporary(*saved, folder);
            if (!temp) return base::Error(temp.error());
            mainTemp = *temp;
            mainExt = extensionFor(format);
        } else {
            if (main->fileURL.empty()) {
                auto temp = writeTemporary(main->data, folder);
                if (!temp) return base::Error(temp.error());
                mainTemp = *temp;
            } else {
                auto temp = copyToTemporary(main->fileURL, folder);
                if (!temp) return base::Error(temp.error());
                mainTemp = *temp;
            }
            if (base::Result<VideoProbe> probe = probeVideo(mainTemp); !probe) {
                removeFiles({mainTemp});
                return base::Error("the video resource cannot be read: " + probe.error());
            }
            mainExt = videoExtensionFor(mainTemp, main->fileURL);
            // Videos keep their own container; the creation date also becomes the file's time, which
            // a rebuilt index reads when the container has none.
            const double unix = date.sinceReferenceDate + kUnixToReference;
            struct timespec times[2];
            times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::floor(unix));
            times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((unix - std::floor(unix)) * 1e9);
            ::utimensat(AT_FDCWD, mainTemp.c_str(), times, 0);
        }
        std::filesystem::path pairedTemp;
        std::string pairedExt;
        if (paired) {
            base::Result<std::filesystem::path> temp =
                paired->fileURL.empty() ? writeTemporary(paired->data, folder) : copyToTemporary(paired->fileURL, folder);
            if (!temp) {
                removeFiles({mainTemp});
                return base::Error(temp.error());
            }
            pairedTemp = *temp;
            if (base::Result<VideoProbe> probe = probeVideo(pairedTemp); !probe) {
                removeFiles({mainTemp, pairedTemp});
                return base::Error("the paired video cannot be read: " + probe.error());
            }
            pairedExt = videoExtensionFor(pairedTemp, paired->fileURL);
        }

        out.originalFilename = std::move(originalFilename);
        out.mainTemp = std::move(mainTemp);
        out.mainExt = std::move(mainExt);
        out.paired = paired != nullptr;
        out.pairedTemp = std::move(pairedTemp);
        out.pairedExt = std::move(pairedExt);
        if (paired) out.pairedOriginalFilename = paired->options.originalFilename;
        return out;
    }

    // A prepared request under its new name and staged in `tx`. Requests are placed one at a time,
    // in request order, so that names and index rows follow that order. The folder is flushed
    // once for the whole change, after every rename (flushFolder).
    base::Result<Staged> place(const AssetCreationRequest& r, const Prepared& p, Index::Transaction& tx,
                               const std::filesystem::path& folder) {
        Staged out;
        const base::Date date = p.date;
        const std::string& originalFilename = p.originalFilename;
        const std::filesystem::path& mainTemp = p.mainTemp;
        const std::filesystem::path& pairedTemp = p.pairedTemp;
        const std::string& mainExt = p.mainExt;
        const std::string& pairedExt = p.pairedExt;
        const bool paired = p.paired;
        // Into place under a new name that no file has (never replacing one).
        std::filesystem::path mainFile, pairedFile;
        for (int attempt = 0;; ++attempt) {
            const std::string stem = newStem();
            mainFile = folder / (stem + mainExt);
            std::string error;
            int rc = renameWithoutReplacing(mainTemp, mainFile, &error);
            if (rc < 0 || (rc == 0 && attempt >= 20)) {
                removeFiles({mainTemp, pairedTemp});
                return base::Error(rc < 0 ? error : "no free file name in " + folder.string());
            }
            if (rc == 0) continue;
            if (!paired) break;
            pairedFile = folder / (stem + pairedExt);
            rc = renameWithoutReplacing(pairedTemp, pairedFile, &error);
            if (rc == 1) break;
            // Put the still back and try another stem.
            if (::rename(mainFile.c_str(), mainTemp.c_str()) != 0 || rc < 0 || attempt >= 20) {
                removeFiles({mainFile, mainTemp, pairedTemp});
                return base::Error(rc < 0 ? error : "no free file name in " + folder.string());
            }
        }
        out.files.push_back(mainFile);
        if (paired) out.files.push_back(pairedFile);

        NewAssetInfo info;
        info.file = mainFile;
        info.creationDate = date;
        info.location = r.location;
        info.originalFilename = originalFilename.empty() ? mainFile.filename().string() : originalFilename;
        info.favorite = r.favorite;
        info.hidden = r.hidden;
        NewAssetInfo pairedInfo;
        if (paired) {
            pairedInfo.file = pairedFile;
            pairedInfo.creationDate = date;
            pairedInfo.location = r.location;
            pairedInfo.originalFilename = p.pairedOriginalFilename.empty()
                                              ? std::filesystem::path(info.originalFilename).replace_extension(pairedExt).string()
                                              : p.pairedOriginalFilename;
            // Both files must index before either is staged: a staged row cannot be taken back.
            Index::Transaction trial = index->beginTransaction();
            auto a = trial.insertFile(info);
            auto b = a ? trial.insertFile(pairedInfo) : base::Result<Asset>(base::Error(a.error()));
            trial.rollback();
            if (!b) {
                removeFiles(out.files);
                return base::Error(b.error());
            }
        }
        auto asset = tx.insertFile(info);
        if (!asset) {
            removeFiles(out.files);
            return base::Error(asset.error());
        }
        if (paired) {
            // The index pairs the still with the video of the same stem when the change commits.
            if (auto video = tx.insertFile(pairedInfo); !video)
                base::log::warning("the live photo " + mainFile.string() + " lost its video: " + video.error());
        }
        out.asset = *asset;
        return out;
    }

    // A staged picture's file as the request's prepared file: the change owns it from here on.
    // The asset lands with the staged date and location, the ones written into the file.
    static base::Result<Prepared> takeStaged(AssetCreationRequest& r, const std::filesystem::path& folder) {
        StagedPicture::State& staged = *r.staged_->state_;
        if (!r.resources_.empty() || r.image_) return base::Error("a new asset takes one photo or video resource");
        if (staged.folder != folder) return base::Error("the picture was staged for another photo library");
        if (staged.taken.exchange(true)) return base::Error("the staged picture was added already");
        r.creationDate = staged.date;
        r.location = staged.location;
        Prepared out;
        out.date = staged.date;
        out.originalFilename = staged.originalFilename;
        out.mainTemp = staged.temp;
        out.mainExt = staged.ext;
        out.renditions = staged.renditions;
        return out;
    }

    // The bytes one request's preparation holds at most: its file read, the copy the metadata
    // writer makes and the result (decodes are bounded by gfx::DecodeBudget on their own).
    static std::uint64_t preparingBytes(const AssetCreationRequest& r) {
        std::uint64_t bytes = 0;
        if (r.image_) bytes += std::uint64_t(std::max(0.0, r.image_->pixelSize().width * r.image_->pixelSize().height)) * 4;
        for (const auto& res : r.resources_) {
            std::error_code ec;
            const std::uintmax_t size = res.fileURL.empty() ? res.data.size() : std::filesystem::file_size(res.fileURL, ec);
            if (!ec) bytes += std::uint64_t(size);
        }
        return bytes * 3;
    }

    // prepare() for every request, on as many threads as the process may use, while their bytes
    // fit kPreparingBudget (one request always runs). Results in request order.
    static constexpr std::uint64_t kPreparingBudget = std::uint64_t(1) << 30;

    static std::vector<base::Result<Prepared>> prepareAll(const std::vector<std::shared_ptr<AssetCreationRequest>>& requests,
                                                          const std::vector<base::Date>& dates,
                                                          const std::filesystem::path& folder) {
        const std::size_t n = requests.size();
        std::vector<base::Result<Prepared>> out(n, base::Result<Prepared>(base::Error("not prepared")));
        auto one = [&](std::size_t i) {
            try {
                out[i] = requests[i]->staged_ ? takeStaged(*requests[i], folder) : prepare(*requests[i], dates[i], folder);
            } catch (const std::exception& e) {
                out[i] = base::Error(std::string("the request could not be carried out: ") + e.what());
            }
        };
        const std::size_t threads = std::min<std::size_t>(n, std::size_t(std::max(1, base::availableCPUCount())));
        if (threads <= 1) {
            for (std::size_t i = 0; i < n; ++i) one(i);
            return out;
        }
        std::mutex mu;
        std::condition_variable cv;
        std::uint64_t inFlight = 0;
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (;;) {
                const std::size_t i = next.fetch_add(1);
                if (i >= n) return;
                const std::uint64_t bytes = preparingBytes(*requests[i]);
                {
                    std::unique_lock lock(mu);
                    cv.wait(lock, [&] { return inFlight == 0 || inFlight + bytes <= kPreparingBudget; });
                    inFlight += bytes;
                }
                one(i);
                {
                    std::lock_guard lock(mu);
                    inFlight -= bytes;
                }
                cv.notify_all();
            }
        };
        std::vector<std::thread> pool;
        pool.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
        worker();
        for (auto& t : pool) t.join();
        return out;
    }

    ChangeError run(ChangeContext& change) {
        ChangeError result;
        const std::size_t total = change.order.size();
        auto failAll = [&](const std::string& why) {
            result.message = why;
            for (std::size_t i = 0; i < total; ++i) result.failedRequests.push_back({i, why});
            return result;
        };
        if (total == 0) return result;
        index = library.isOpen() ? library.index() : nullptr;
        if (!index) return failAll("the photo library is not open");
        const AuthorizationStatus status = library.authorizationStatus();
        if (status != AuthorizationStatus::Authorized && status != AuthorizationStatus::Limited)
            return failAll("access to the photo library is not authorised");
        const std::filesystem::path folder = library.vistaloomFolder();
        if (base::Status s = base::files::createDirectories(folder); !s) return failAll(s.error());

        // The files of every request are prepared at once (the costly part: reading, checking,
        // writing the dates in, flushing), then named and staged one by one in request order.
        std::vector<base::Date> dates;
        dates.reserve(change.creations.size());
        for (const auto& request : change.creations) dates.push_back(dateFor(*request));
        std::vector<base::Result<Prepared>> prepared = prepareAll(change.creations, dates, folder);

        Index::Transaction tx = index->beginTransaction();
        std::vector<Staged> landed;
        std::map<const ObjectPlaceholder::State*, std::string> staged;   // placeholder -> identifier
        for (std::size_t i = 0; i < change.creations.size(); ++i) {
            const auto& request = change.creations[i];
            const std::size_t position = change.order[request.get()];
            auto s = prepared[i] ? place(*request, *prepared[i], tx, folder) : base::Result<Staged>(base::Error(prepared[i].error()));
            if (!s) {
                result.failedRequests.push_back({position, s.error()});
                continue;
            }
            s->requestIndex = position;
            s->request = request;
            s->renditions = prepared[i]->renditions;
            staged[request->placeholderState_.get()] = s->asset.localIdentifier;
            landed.push_back(std::move(*s));
        }
        // The new names reach the disk once for the whole change.
        if (!landed.empty()) flushFolder(folder);
        for (const auto& request : change.collections) {
            const std::size_t position = change.order[request.get()];
            std::vector<std::string> ids = request->assetIdentifiers_;
            for (const auto& p : request->placeholders_) {
                // A placeholder of this change gives its staged asset (none when its request failed);
                // one of an earlier change carries its identifier already.
                std::string id = stagedIdentifierFor(*p, change, staged);
                if (id.empty()) id = p->localIdentifier();
                if (!id.empty()) ids.push_back(id);
            }
            for (const auto& id : ids) {
                if (base::Status s = tx.addToAlbum(id, request->collection()); !s) {
                    result.failedRequests.push_back({position, s.error()});
                    break;
                }
            }
        }
        auto committed = tx.commit();
        if (!committed) {
            for (const auto& l : landed) removeFiles(l.files);
            result = ChangeError{};
            return failAll("the photo library could not record the change: " + committed.error());
        }

        for (const auto& l : landed) {
            std::lock_guard lock(l.request->placeholderState_->mu);
            l.request->placeholderState_->identifier = l.asset.localIdentifier;
        }
        std::sort(result.failedRequests.begin(), result.failedRequests.end(),
                  [](const auto& a, const auto& b) { return a.requestIndex < b.requestIndex; });
        if (!result.failedRequests.empty()) {
            result.message = std::to_string(result.failedRequests.size()) + " of " + std::to_string(total) +
                             " changes failed: " + result.failedRequests.front().message;
        }
        // The new pictures' reduced renditions are made in the background.
        {
            // Those encoded ahead are only written (each file flushed, so several at once); the
            // others are decoded from their files.
            std::vector<std::size_t> encoded;
            for (std::size_t i = 0; i < landed.size(); ++i)
                if (landed[i].renditions) encoded.push_back(i);
            std::vector<char> stored(landed.size(), 0);
            forEachAtOnce(encoded.size(), [&](std::size_t k) {
                const Staged& l = landed[encoded[k]];
                try {
                    stored[encoded[k]] = storeRenditions(library, l.asset, *l.renditions);
                } catch (const std::exception&) {
                    stored[encoded[k]] = 0;
                }
            });
            std::vector<Asset> added;
            for (std::size_t i = 0; i < landed.size(); ++i)
                if (!stored[i]) added.push_back(landed[i].asset);
            makeRenditionsLater(library, std::move(added));
        }
        LibraryChange notice = std::move(*committed);
        if (!notice.empty()) library.notifyChange(std::move(notice));
        return result;
    }

    // The identifier staged in this change for a placeholder made by one of its requests.
    static std::string stagedIdentifierFor(const ObjectPlaceholder& p, const ChangeContext& change,
                                           const std::map<const ObjectPlaceholder::State*, std::string>& staged) {
        for (const auto& request : change.creations) {
            if (request->placeholder_.get() != &p) continue;
            auto it = staged.find(request->placeholderState_.get());
            return it == staged.end() ? std::string() : it->second;
        }
        return {};
    }
};

namespace {

// One change at a time per process, so that transactions and file names never interleave.
std::mutex& changeMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

ChangeError runChange(PhotoLibrary& library, const std::function<void()>& changes) {
    ChangeContext context;
    {
        ChangeContext* outer = tCurrentChange;
        tCurrentChange = &context;
        try {
            if (changes) changes();
        } catch (...) {
            tCurrentChange = outer;
            ChangeError e;
            e.message = "the change block failed";
            return e;
        }
        tCurrentChange = outer;
    }
    std::lock_guard lock(changeMutex());
    ChangeRunner runner{library, nullptr};
    return runner.run(context);
}

}  // namespace

void performChanges(PhotoLibrary& library, std::function<void()> changes, ChangeCompletion completion) {
    library.queue().async([&library, changes = std::move(changes), completion = std::move(completion)] {
        ChangeError error = runChange(library, changes);
        if (completion) completion(!error.failed(), error);
    });
}

void performChanges(std::function<void()> changes, ChangeCompletion completion) {
    performChanges(PhotoLibrary::shared(), std::move(changes), std::move(completion));
}

bool performChangesAndWait(PhotoLibrary& library, const std::function<void()>& changes, ChangeError* error) {
    ChangeError e = runChange(library, changes);
    const bool ok = !e.failed();
    if (error) *error = std::move(e);
    return ok;
}

bool performChangesAndWait(const std::function<void()>& changes, ChangeError* error) {
    return performChangesAndWait(PhotoLibrary::shared(), changes, error);
}

}  // namespace photos
