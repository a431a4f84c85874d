#include "toolkit/save_function.h"
#include "toolkit/date_function.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/photos/changes.h"
#include "platform/photos/library.h"

namespace vl::PublicFunction {

namespace fs = std::filesystem;

namespace {

struct SaveState {
    std::mutex mutex;
    std::set<std::string> inFlight;   // reserved export files not yet removed
};

SaveState& state() {
    static auto* s = new SaveState();
    return *s;
}

// Adds one to a text of decimal digits ("199" -> "200").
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

void showToast(const std::string& message) { presentToast("fail", base::localized(message), 0, 2.0, "save"); }

void finish(const SaveToPhotosHandler& completion, bool success, const char* failureMessage) {
    base::DispatchQueue::main().async([completion, success, failureMessage] {
        if (!success) showToast(failureMessage);
        if (completion) completion(success);
    });
}

void startSave(const gfx::ImagePtr& image, SaveToPhotosHandler completion) {
    std::vector<std::uint8_t> bytes = gfx::encodeJPEG(*image, 1.0);
    if (bytes.empty()) bytes = gfx::encodePNG(*image);
    const std::string path = bytes.empty() ? std::string() : reserveExportFile();
    const base::Status written = path.empty() ? base::Status(base::Error("no file")) : base::files::writeFileAtomically(path, bytes);
    if (!written) {
        if (!path.empty()) base::log::warning("save: cannot write " + path + ": " + written.error());
        removeExportFile(path);
        finish(completion, false, kSaveFailedMessage);
        return;
    }
    photos::performChanges(
        [path] {
            auto request = photos::AssetCreationRequest::creationRequestForAsset();
            request->addResource(photos::AssetResourceType::Photo, fs::path(path));
            request->creationDate = base::Date{base::Clock::wallNow()};
        },
        [path, completion](bool success, const photos::ChangeError& changeError) {
            removeExportFile(path);
            if (!success) base::log::warning("save: the photo library refused the picture: " + changeError.message);
            finish(completion, success, kSaveFailedMessage);
        });
}

// After a failed write: the empty file that reserved an export name goes; a file of anyone else's
// under that path is never touched (the atomic write left it as it was).
void removeReservation(const std::string& path) {
    {
        std::lock_guard lock(state().mutex);
        if (!state().inFlight.count(path)) return;
    }
    std::error_code ec;
    fs::remove(path, ec);
}

bool refusesAccess(photos::AuthorizationStatus status) {
    return status == photos::AuthorizationStatus::Denied || status == photos::AuthorizationStatus::Restricted;
}

}  // namespace

std::string exportStamp() { return getNowString(); }

std::string reserveExportFile() {
    const fs::path folder = base::paths::temporaryDirectory();
    std::string stamp = exportStamp();
    for (int attempt = 0; attempt < 10000; ++attempt, stamp = nextStamp(stamp)) {
        const fs::path path = folder / stamp;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::lock_guard lock(state().mutex);
            state().inFlight.insert(path.string());
            return path.string();
        }
        if (errno != EEXIST) {
            base::log::warning("save: cannot create an export file in " + folder.string() + ": " +
                               std::strerror(errno));
            return {};
        }
    }
    base::log::warning("save: no free export file name in " + folder.string());
    return {};
}

void removeExportFile(const std::string& path) {
    if (path.empty()) return;
    {
        std::lock_guard lock(state().mutex);
        if (state().inFlight.erase(path) == 0) return;
    }
    std::error_code ec;
    fs::remove(path, ec);
}

namespace {
bool writeExport(const gfx::ImagePtr& image, const base::Value* imageInfo, const std::string& path, bool flushToDisk) {
    if (!image) return false;
    try {
        gfx::WriteOptions options;
        options.flushToDisk = flushToDisk;
        const base::Status written =
            gfx::writeImageFile(path, *image, gfx::preferredTypeFor(*image), gfx::kDefaultJPEGQuality, imageInfo, options);
        if (!written) {
            base::log::warning("save: cannot write " + path + ": " + written.error());
            removeReservation(path);
        }
        return written.ok();
    } catch (const std::exception& e) {
        base::log::warning(std::string("save: ") + e.what());
        removeReservation(path);
        return false;
    }
}
}  // namespace

bool saveImage(const gfx::ImagePtr& image, const base::Value* imageInfo, const std::string& path) {
    return writeExport(image, imageInfo, path, true);
}

bool saveScratchImage(const gfx::ImagePtr& image, const base::Value* imageInfo, const std::string& path) {
    return writeExport(image, imageInfo, path, false);
}

void saveWithImage(const gfx::ImagePtr& image, SaveToPhotosHandler completion) {
    if (!image) {
        finish(completion, false, kSaveFailedMessage);
        return;
    }
    auto& library = photos::PhotoLibrary::shared();
    const auto status = library.authorizationStatus();
    if (status == photos::AuthorizationStatus::NotDetermined) {
        library.requestAuthorization([image, completion](photos::AuthorizationStatus answer) {
            if (refusesAccess(answer) || answer == photos::AuthorizationStatus::NotDetermined) {
                finish(completion, false, kPhotoAccessOffMessage);
            } else {
                base::DispatchQueue::main().async([image, completion] { startSave(image, completion); });
            }
        });
        return;
    }
    if (refusesAccess(status)) {
        finish(completion, false, kPhotoAccessOffMessage);
        return;
    }
    base::DispatchQueue::main().async([image, completion] { startSave(image, completion); });
}

void saveImageWithInfo(const gfx::ImagePtr& image, const std::optional<base::Value>& imageInfo,
                       SaveToPhotosHandler completion) {
    auto report = [completion](bool success) {
        if (completion) base::DispatchQueue::main().async([completion, success] { completion(success); });
    };
    const std::string path = image ? reserveExportFile() : std::string();
    if (path.empty() || !saveImage(image, imageInfo ? &*imageInfo : nullptr, path)) {
        removeExportFile(path);
        report(false);
        return;
    }
    photos::performChanges(
        [path] {
            auto request = photos::AssetCreationRequest::creationRequestForAsset();
            request->addResource(photos::AssetResourceType::Photo, fs::path(path));
            request->creationDate = base::Date{base::Clock::wallNow()};
        },
        [path, report](bool success, const photos::ChangeError& changeError) {
            removeExportFile(path);
            if (!success) base::log::warning("save: the photo library refused the picture: " + changeError.message);
            report(success);
        });
}

void saveEncodedImage(std::vector<std::uint8_t> bytes, SaveToPhotosHandler completion) {
    auto report = [completion](bool success) {
        if (completion) base::DispatchQueue::main().async([completion, success] { completion(success); });
    };
    if (bytes.empty()) {
        report(false);
        return;
    }
    // The library writes the bytes into its own file: no export file is written and read back.
    // The asset's original name is the stamp an export file would have had.
    auto data = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    photos::performChanges(
        [data, name = exportStamp()] {
            auto request = photos::AssetCreationRequest::creationRequestForAsset();
            photos::AssetResourceCreationOptions options;
            options.originalFilename = name;
            options.encodedByThisProcess = true;
            request->addResource(photos::AssetResourceType::Photo, std::move(*data), options);
            request->creationDate = base::Date{base::Clock::wallNow()};
        },
        [report](bool success, const photos::ChangeError& changeError) {
            if (!success) base::log::warning("save: the photo library refused the picture: " + changeError.message);
            report(success);
        });
}

void clearPreviewCache() {
    base::DispatchQueue::global(base::QueuePriority::Background).async([] {
        const fs::path folder = base::paths::temporaryDirectory();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string path = it->path().string();
            {
                std::lock_guard lock(state().mutex);
                if (state().inFlight.count(path)) continue;
            }
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
        }
    });
}

void checkPathExist(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) fs::remove_all(path, ec);
}

}  // namespace vl::PublicFunction
