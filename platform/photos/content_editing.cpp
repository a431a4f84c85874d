#include "platform/photos/content_editing.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/paths.h"

namespace photos {

namespace fs = std::filesystem;

namespace {

std::string errnoText(int e) { return std::strerror(e); }

}  // namespace

ContentEditingOutput::ContentEditingOutput(std::shared_ptr<const ContentEditingInput> input) : input_(std::move(input)) {
    static std::atomic<unsigned> counter{0};
    renderedContentURL_ = fs::path(base::paths::temporaryDirectory()) /
                          ("edit-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".jpg");
    std::error_code ignored;
    fs::remove(renderedContentURL_, ignored);
}

ContentEditingOutput::~ContentEditingOutput() {
    std::error_code ignored;
    fs::remove(renderedContentURL_, ignored);
}

namespace {

// 0, or the errno of the failure (EEXIST when something is at `path`); nothing is left at `path`
// after a failed write.
int createExclusive(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    std::size_t done = 0;
    int failure = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        done += std::size_t(n);
    }
    if (!failure && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && !failure) failure = errno;
    if (failure) ::unlink(path.c_str());
    return failure;
}

}  // namespace

base::Status createFileExclusively(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    if (const int e = createExclusive(path, bytes))
        return base::Error("cannot create " + path.string() + ": " + errnoText(e));
    return {};
}

base::Result<fs::path> writeEditResult(const fs::path& original, const std::optional<fs::path>& output,
                                       const std::vector<std::uint8_t>& bytes) {
    if (output) {
        auto status = createFileExclusively(*output, bytes);
        if (!status.ok()) return base::Error(status.error());
        return *output;
    }
    const fs::path dir = original.parent_path();
    const std::string stem = original.stem().string();
    for (int n = 1; n <= 9999; ++n) {
        const fs::path candidate = dir / (stem + (n == 1 ? "-edited" : "-edited-" + std::to_string(n)) + ".jpg");
        const int e = createExclusive(candidate, bytes);
        if (e == 0) return candidate;
        if (e != EEXIST) return base::Error("cannot create " + candidate.string() + ": " + errnoText(e));
    }
    return base::Error("no free name for the edited copy of " + original.string());
}

fs::path adjustmentDescriptionPath(const fs::path& file) {
    return file.parent_path() / (file.stem().string() + ".adjustment.json");
}

fs::path adjustmentDataPath(const fs::path& file) {
    return file.parent_path() / (file.stem().string() + ".adjustment.data");
}

base::Status writeAdjustmentSidecars(const fs::path& result, const AdjustmentData& adjustment,
                                     const std::string& sourceName) {
    return writeAdjustmentSidecars(result, adjustment, sourceName, base::files::FolderFlush::AfterEachWrite);
}

base::Status writeAdjustmentSidecars(const fs::path& result, const AdjustmentData& adjustment,
                                     const std::string& sourceName, base::files::FolderFlush flush) {
    const fs::path dataPath = adjustmentDataPath(result);
    auto status = base::files::writeFileAtomically(
        dataPath, std::string_view(reinterpret_cast<const char*>(adjustment.data.data()), adjustment.data.size()), 0644,
        flush);
    if (!status.ok()) return status;
    base::Value::Dictionary description;
    description["identifier"] = adjustment.formatIdentifier;
    description["version"] = adjustment.formatVersion;
    description["data"] = dataPath.filename().string();
    description["source"] = sourceName;
    return base::files::writeFileAtomically(adjustmentDescriptionPath(result),
                                            base::Value(std::move(description)).toJSON(true) + "\n", 0644, flush);
}

std::optional<AdjustmentData> readPriorAdjustment(const fs::path& input,
                                                  const std::function<void(const std::string&)>& warn) {
    const fs::path descriptionPath = adjustmentDescriptionPath(input);
    if (!base::files::exists(descriptionPath)) return std::nullopt;
    auto refuse = [&](const std::string& why) -> std::optional<AdjustmentData> {
        if (warn) warn("prior adjustment data " + descriptionPath.string() + " ignored: " + why);
        return std::nullopt;
    };
    auto text = base::files::readTextFile(descriptionPath, kMaxAdjustmentDescriptionBytes);
    if (!text) return refuse(text.error());
    auto parsed = base::Value::fromJSON(*text, nullptr, 8);
    if (!parsed || !parsed->dictionary()) return refuse("not a JSON object");
    const auto* identifier = parsed->find("identifier");
    const auto* version = parsed->find("version");
    const auto* data = parsed->find("data");
    if (!identifier || !identifier->string() || !version || !version->string() || !data || !data->string())
        return refuse("\"identifier\", \"version\" and \"data\" must be texts");
    auto dataPath = base::paths::childPath(input.parent_path(), *data->string());
    if (!dataPath) return refuse(dataPath.error());
    auto bytes = base::files::readFile(*dataPath, kMaxAdjustmentDataBytes);
    if (!bytes) return refuse(bytes.error());
    return AdjustmentData{*identifier->string(), *version->string(), std::move(*bytes)};
}

}  // namespace photos
