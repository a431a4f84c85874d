// Scanning the library folder: walking it, reading what the index needs from new and changed files
// (headers and metadata only), and bringing the index up to date in short transactions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/photos/index_impl.h"
#include "platform/photos/video_probe.h"

namespace photos {

namespace {

std::atomic<std::size_t> gFileReads{0};

// The first bytes of a picture hold its header and metadata in every format we index; files whose
// header lies further in are read whole.
constexpr std::size_t kHeaderPrefix = 256 * 1024;
constexpr std::size_t kMaxWholeRead = std::size_t(512) << 20;
// Rows written per transaction, so that fetches interleave with a long scan.
constexpr std::size_t kWriteBatch = 400;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::int64_t mtimeNs(const struct stat& st) {
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + std::int64_t(st.st_mtim.tv_nsec);
}

detail::FileIdentity identityOf(const struct stat& st) {
    return {std::int64_t(st.st_size), mtimeNs(st), std::int64_t(st.st_ino)};
}

base::Date dateFromNs(std::int64_t ns) {
    return base::dateFromUnixTime(double(ns / 1000000000) + double(ns % 1000000000) / 1e9);
}

// Reads up to `limit` bytes from an open file.
bool readUpTo(int fd, std::size_t limit, std::vector<std::uint8_t>& out, std::string* error) {
    out.clear();
    std::size_t chunk = std::min<std::size_t>(limit, 64 * 1024);
    while (out.size() < limit) {
        std::size_t old = out.size();
        std::size_t want = std::min(chunk, limit - old);
        out.resize(old + want);
        ssize_t n = ::read(fd, out.data() + old, want);
        if (n < 0) {
            if (errno == EINTR) {
                out.resize(old);
                continue;
            }
            *error = std::strerror(errno);
            out.resize(old);
            return false;
        }
        out.resize(old + std::size_t(n));
        if (n == 0) break;
        chunk = std::min<std::size_t>(chunk * 2, 1 << 20);
    }
    return true;
}

bool looksLikeVideoContainer(const std::vector<std::uint8_t>& b) {
    if (b.size() < 8) return false;
    static const char* const kBoxes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot", "uuid"};
    for (const char* box : kBoxes)
        if (std::memcmp(b.data() + 4, box, 4) == 0) return true;
    return false;
}

int parseDigits(std::string_view s, std::size_t at, std::size_t n, bool* ok) {
    if (at + n > s.size()) {
        *ok = false;
        return 0;
    }
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

const base::Value* group(const base::Value& props, const char* name) {
    const base::Value* g = props.find(name);
    return g && g->isDictionary() ? g : nullptr;
}

std::string stringIn(const base::Value* g, const char* key) {
    if (!g) return {};
    const base::Value* v = g->find(key);
    return v && v->isString() ? v->stringValue() : std::string();
}

bool numberIn(const base::Value* g, const char* key, double* out) {
    if (!g) return false;
    const base::Value* v = g->find(key);
    if (!v || !v->isNumber()) return false;
    *out = v->doubleValue();
    return std::isfinite(*out);
}

void describePicture(detail::FileRecord& r, const std::vector<std::uint8_t>& bytes, bool whole, int fd) {
    gfx::ImageFormat format = gfx::sniffFormat(bytes);
    if (format == gfx::ImageFormat::Unknown) {
        r.warning = "not a picture in a format we read";
        return;
    }
    std::string warning;
    base::Value props = gfx::readProperties(bytes, &warning);
    std::vector<std::uint8_t> all;
    if (!props.find("PixelWidth") && !whole) {
        // The header lies beyond the first bytes: read the whole file once.
        std::string error;
        if (::lseek(fd, 0, SEEK_SET) != 0 || !readUpTo(fd, kMaxWholeRead, all, &error)) {
            r.warning = "cannot read the file: " + (error.empty() ? std::string(std::strerror(errno)) : error);
            return;
        }
        warning.clear();
        props = gfx::readProperties(all, &warning);
    }
    const base::Value* w = props.find("PixelWidth");
    const base::Value* h = props.find("PixelHeight");
    if (!w || !h || w->integerValue() <= 0 || h->integerValue() <= 0) {
        r.warning = warning.empty() ? "the picture's header cannot be read" : warning;
        return;
    }
    std::int64_t width = std::min<std::int64_t>(w->integerValue(), gfx::kMaxImageSide * 8);
    std::int64_t height = std::min<std::int64_t>(h->integerValue(), gfx::kMaxImageSide * 8);
    int orientation = 1;
    if (const base::Value* o = props.find("Orientation")) {
        std::int64_t v = o->integerValue();
        if (v >= 1 && v <= 8) orientation = int(v);
    }
    r.orientation = orientation;
    bool sideways = orientation >= 5;
    r.pixelWidth = int(sideways ? height : width);
    r.pixelHeight = int(sideways ? width : height);
    if (auto d = detail::exifCreationDate(props)) r.creationDate = *d;
    r.location = detail::gpsLocation(props);
    r.available = true;
    if (!warning.empty()) r.warning = warning;
    detail::classifyPicture(r, props, format == gfx::ImageFormat::PNG);
}

void describeVideo(detail::FileRecord& r, const std::filesystem::path& path, const std::vector<std::uint8_t>& head) {
    if (!looksLikeVideoContainer(head)) {
        r.warning = "not a video container we read";
        return;
    }
    base::Result<VideoProbe> probed = probeVideo(path);
    if (!probed) {
        r.warning = probed.error();
        return;
    }
    const VideoProbe& probe = *probed;
    r.pixelWidth = std::max(0, probe.pixelWidth);
    r.pixelHeight = std::max(0, probe.pixelHeight);
    r.duration = std::isfinite(probe.duration) && probe.duration > 0 ? probe.duration : 0;
    r.frameRate = std::isfinite(probe.frameRate) && probe.frameRate > 0 ? probe.frameRate : 0;
    if (probe.creationDate && std::isfinite(probe.creationDate->sinceReferenceDate))
        r.creationDate = *probe.creationDate;
    r.available = true;
    detail::classifyVideo(r);
}

// One file the walk found.
struct Listed {
    std::string relPath;
    detail::FileIdentity identity;
    MediaType kind;
};

// Walks the folder: regular media files only; hidden files and folders are skipped, and symbolic
// links are never followed (so nothing outside the folder is reached and no file is listed twice).
// `complete` is false when the walk could not read the folder to its end (the folder is gone or a
// read failed), so that what it missed is not taken for removed.
std::vector<Listed> listFolder(const std::filesystem::path& root, bool* complete) {
    namespace fs = std::filesystem;
    std::vector<Listed> out;
    *complete = false;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        base::log::warning("photo library: the folder " + root.string() + " is not there; the index is kept as it is");
        return out;
    }
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        base::log::warning("photo library: cannot read the folder " + root.string() + ": " + ec.message());
        return out;
    }
    bool failed = false;
    const fs::recursive_directory_iterator end;
    while (it != end) {
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        std::error_code sec;
        fs::file_status st = entry.symlink_status(sec);
        if (!name.empty() && name[0] == '.') {
            if (!sec && fs::is_directory(st)) it.disable_recursion_pending();
        } else if (!sec && fs::is_regular_file(st)) {
            MediaType kind = detail::kindForFileName(name);
            if (kind != MediaType::Unknown) {
                struct stat s {};
                if (::lstat(entry.path().c_str(), &s) == 0 && S_ISREG(s.st_mode)) {
                    fs::path rel = entry.path().lexically_relative(root);
                    if (!rel.empty()) out.push_back({rel.generic_string(), identityOf(s), kind});
                }
            }
        }
        it.increment(ec);
        if (ec) {
            base::log::warning("photo library: cannot read all of " + root.string() + ": " + ec.message());
            failed = true;
            break;
        }
    }
    *complete = !failed;
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.relPath < b.relPath; });
    return out;
}

// Reads many files on several threads.
std::vector<detail::FileRecord> describeAll(const std::filesystem::path& root, const std::vector<const Listed*>& files) {
    std::vector<detail::FileRecord> out(files.size());
    if (files.empty()) return out;
    unsigned threads = unsigned(std::min(base::availableCPUCount(), 8));
    threads = unsigned(std::min<std::size_t>(threads, (files.size() + 7) / 8));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++)
            out[i] = detail::describeFile(root, files[i]->relPath, files[i]->kind);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return out;
}

}  // namespace

namespace testing {
std::size_t fileReadCount() { return gFileReads.load(); }
}  // namespace testing

namespace detail {

MediaType kindForFileName(std::string_view filename) {
    auto dot = filename.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return MediaType::Unknown;
    std::string ext = lower(filename.substr(dot + 1));
    static const char* const kPictures[] = {"jpg", "jpeg", "jpe", "png",  "heic", "heif", "hif",
                                            "webp", "gif",  "tif", "tiff", "bmp",  "avif"};
    static const char* const kVideos[] = {"mp4", "mov", "m4v", "qt"};
    for (const char* e : kPictures)
        if (ext == e) return MediaType::Image;
    for (const char* e : kVideos)
        if (ext == e) return MediaType::Video;
    return MediaType::Unknown;
}

void splitRelativePath(FileRecord& r) {
    auto slash = r.relPath.rfind('/');
    if (slash == std::string::npos) {
        r.folder.clear();
        r.filename = r.relPath;
    } else {
        r.folder = r.relPath.substr(0, slash);
        r.filename = r.relPath.substr(slash + 1);
    }
    auto s2 = r.folder.rfind('/');
    r.folderName = s2 == std::string::npos ? r.folder : r.folder.substr(s2 + 1);
}

FileRecord describeFile(const std::filesystem::path& root, const std::string& relPath, MediaType kind) {
    FileRecord r;
    r.relPath = relPath;
    r.kind = kind;
    splitRelativePath(r);
    std::filesystem::path path = root / relPath;
    ++gFileReads;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.warning = std::string("cannot open the file: ") + std::strerror(errno);
        struct stat s {};
        if (::lstat(path.c_str(), &s) == 0) {
            r.identity = identityOf(s);
            r.modificationDate = r.creationDate = dateFromNs(mtimeNs(s));
        }
        return r;
    }
    struct stat s {};
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        r.warning = "not a regular file";
        ::close(fd);
        return r;
    }
    r.identity = identityOf(s);
    r.modificationDate = r.creationDate = dateFromNs(mtimeNs(s));
    std::vector<std::uint8_t> head;
    std::string error;
    std::size_t limit = kind == MediaType::Video ? 16 : kHeaderPrefix;
    if (!readUpTo(fd, limit, head, &error)) {
        r.warning = "cannot read the file: " + error;
    } else if (kind == MediaType::Video) {
        describeVideo(r, path, head);
    } else {
        bool whole = std::int64_t(head.size()) >= s.st_size;
        describePicture(r, head, whole, fd);
    }
    ::close(fd);
    return r;
}

std::optional<base::Date> exifCreationDate(const base::Value& properties) {
    const base::Value* exif = group(properties, "{Exif}");
    std::string text = stringIn(exif, "DateTimeOriginal");
    if (text.size() < 19) return std::nullopt;
    bool ok = true;
    int y = parseDigits(text, 0, 4, &ok), mo = parseDigits(text, 5, 2, &ok), d = parseDigits(text, 8, 2, &ok);
    int h = parseDigits(text, 11, 2, &ok), mi = parseDigits(text, 14, 2, &ok), s = parseDigits(text, 17, 2, &ok);
    if (!ok || y < 1800 || y > 2200 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > kDays[mo - 1]) return std::nullopt;
    double local = double(daysFromCivil(y, mo, d)) * 86400.0 + h * 3600.0 + mi * 60.0 + s;
    std::string sub = stringIn(exif, "SubsecTimeOriginal");
    if (!sub.empty()) {
        double frac = 0, scale = 0.1;
        for (char c : sub) {
            if (c < '0' || c > '9') break;
            frac += (c - '0') * scale;
            scale /= 10;
        }
        local += frac;
    }
    // "+08:00" / "-05:30": the offset of the local time from UTC.
    std::string offset = stringIn(exif, "OffsetTimeOriginal");
    if (offset.size() >= 6 && (offset[0] == '+' || offset[0] == '-') && offset[3] == ':') {
        bool ook = true;
        int oh = parseDigits(offset, 1, 2, &ook), om = parseDigits(offset, 4, 2, &ook);
        if (ook && oh <= 14 && om < 60) {
            double secs = oh * 3600.0 + om * 60.0;
            return base::dateFromUnixTime(local - (offset[0] == '-' ? -secs : secs));
        }
    }
    // Local time in the process time zone; the offset is looked up at the guessed instant, then
    // again at the corrected one (they differ only around a daylight-saving change).
    base::Date guess = base::dateFromUnixTime(local);
    int off = base::TimeZone::secondsFromGMT(guess);
    base::Date corrected = base::dateFromUnixTime(local - off);
    int off2 = base::TimeZone::secondsFromGMT(corrected);
    return base::dateFromUnixTime(local - off2);
}

std::optional<Location> gpsLocation(const base::Value& properties) {
    const base::Value* gps = group(properties, "{GPS}");
    double lat = 0, lon = 0;
    if (!numberIn(gps, "Latitude", &lat) || !numberIn(gps, "Longitude", &lon)) return std::nullopt;
    std::string latRef = stringIn(gps, "LatitudeRef"), lonRef = stringIn(gps, "LongitudeRef");
    if (latRef == "S" || latRef == "s") lat = -std::fabs(lat);
    else if (latRef == "N" || latRef == "n") lat = std::fabs(lat);
    if (lonRef == "W" || lonRef == "w") lon = -std::fabs(lon);
    else if (lonRef == "E" || lonRef == "e") lon = std::fabs(lon);
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180) return std::nullopt;
    Location l;
    l.latitude = lat;
    l.longitude = lon;
    double alt = 0;
    if (numberIn(gps, "Altitude", &alt)) {
        double ref = 0;
        if (numberIn(gps, "AltitudeRef", &ref) && ref == 1) alt = -std::fabs(alt);
        l.altitude = alt;
    }
    return l;
}

std::string newUUID() {
    static thread_local std::mt19937_64 rng([] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }());
    std::uint8_t b[16];
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t v = rng();
        std::memcpy(b + i, &v, 8);
    }
    b[6] = std::uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = std::uint8_t((b[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 15]);
    }
    return out;
}

}  // namespace detail

// ---- The scan --------------------------------------------------------------------------------

ScanReport Index::scan() {
    ScanReport report;
    std::lock_guard scanLock(impl_->scanMutex);
    std::filesystem::path root;
    std::unordered_map<std::string, Impl::KnownFile> known;
    std::uint64_t commitsBefore = 0;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->db) return report;
        root = impl_->root;
        commitsBefore = impl_->commits;
        detail::Statement q(impl_->db, "SELECT id, local_id, path, file_size, mtime_ns, inode FROM assets");
        while (q.step() == SQLITE_ROW)
            known.emplace(q.text(2), Impl::KnownFile{q.int64(0), q.text(1), {q.int64(3), q.int64(4), q.int64(5)}});
        if (!q.error().empty()) base::log::warning("photo library: cannot read the index: " + q.error());
    }

    bool complete = false;
    std::vector<Listed> listed = listFolder(root, &complete);
    std::vector<const Listed*> toRead;
    std::unordered_set<std::string> seen;
    seen.reserve(listed.size());
    for (const Listed& l : listed) {
        seen.insert(l.relPath);
        auto k = known.find(l.relPath);
        if (k != known.end() && k->second.identity == l.identity) {
            ++report.unchanged;
        } else {
            toRead.push_back(&l);
        }
    }
    std::vector<Impl::KnownFile> gone;
    if (complete) {
        for (auto& [path, k] : known)
            if (!seen.count(path)) gone.push_back(k);
    }

    std::size_t readsBefore = testing::fileReadCount();
    const double now = base::currentDate().sinceReferenceDate;
    for (std::size_t start = 0; start < toRead.size(); start += kWriteBatch) {
        std::size_t stop = std::min(toRead.size(), start + kWriteBatch);
        std::vector<const Listed*> batch(toRead.begin() + long(start), toRead.begin() + long(stop));
        std::vector<detail::FileRecord> records = describeAll(root, batch);
        for (const detail::FileRecord& r : records)
            if (!r.available) base::log::warning("photo library: " + (root / r.relPath).string() + ": " + r.warning);

        std::lock_guard lock(impl_->mutex);
        if (!impl_->db) return report;
        if (auto s = detail::exec(impl_->db, "BEGIN IMMEDIATE"); !s) {
            base::log::error("photo library: cannot write the index: " + s.error());
            return report;
        }
        bool failed = false;
        detail::Statement find(impl_->db, "SELECT id, local_id, file_size, mtime_ns, inode FROM assets WHERE path = ?");
        for (const detail::FileRecord& r : records) {
            find.reset();
            find.bind(1, r.relPath);
            base::Status s;
            if (find.step() == SQLITE_ROW) {
                detail::FileIdentity id{find.int64(2), find.int64(3), find.int64(4)};
                std::string localId = find.text(1);
                std::int64_t row = find.int64(0);
                find.reset();
                if (id == r.identity && !known.count(r.relPath)) {
                    // Indexed by this program's own change since the scan began.
                    ++report.unchanged;
                    continue;
                }
                s = impl_->updateRecord(row, r);
                if (s) {
                    ++report.changed;
                    report.change.changedIdentifiers.push_back(localId);
                }
            } else {
                find.reset();
                std::string localId = detail::newUUID();
                s = impl_->insertRecord(r, localId, now, false, r.filename);
                if (s) {
                    ++report.added;
                    report.change.insertedIdentifiers.push_back(localId);
                }
            }
            if (!s) {
                base::log::error("photo library: cannot index " + r.relPath + ": " + s.error());
                failed = true;
                break;
            }
            if (!r.available) ++report.unavailable;
        }
        if (failed || !detail::exec(impl_->db, "COMMIT")) {
            detail::exec(impl_->db, "ROLLBACK");
            report.change = {};
            return report;
        }
    }
    report.filesRead = testing::fileReadCount() - readsBefore;

    std::lock_guard lock(impl_->mutex);
    if (!impl_->db) return report;
    if (!gone.empty()) {
        if (auto s = detail::exec(impl_->db, "BEGIN IMMEDIATE"); !s) return report;
        detail::Statement del(impl_->db,
                              "DELETE FROM assets WHERE id = ? AND file_size = ? AND mtime_ns = ? AND inode = ?");
        bool ok = true;
        for (const Impl::KnownFile& k : gone) {
            // Only the row as the scan saw it: a file written under the same path since then has
            // another identity and stays.
            del.reset();
            del.bind(1, k.row).bind(2, k.identity.size).bind(3, k.identity.mtimeNs).bind(4, k.identity.inode);
            if (del.step() != SQLITE_DONE) {
                base::log::error("photo library: cannot update the index: " + del.error());
                ok = false;
                break;
            }
            if (sqlite3_changes(impl_->db) > 0) {
                ++report.removed;
                report.change.removedIdentifiers.push_back(k.localId);
            }
        }
        if (!ok || !detail::exec(impl_->db, "COMMIT")) {
            detail::exec(impl_->db, "ROLLBACK");
            return report;
        }
    }
    // A change of this program's that committed meanwhile may have taken over rows this scan
    // inserted; those are no news to report.
    if (impl_->commits != commitsBefore && !report.change.insertedIdentifiers.empty()) {
        detail::Statement exists(impl_->db, "SELECT 1 FROM assets WHERE local_id = ?");
        auto& inserted = report.change.insertedIdentifiers;
        inserted.erase(std::remove_if(inserted.begin(), inserted.end(),
                                      [&](const std::string& id) {
                                          exists.reset();
                                          exists.bind(1, id);
                                          return exists.step() != SQLITE_ROW;
                                      }),
                       inserted.end());
    }
    // Pairing and album identifiers follow from the rows alone: nothing to do when no row changed.
    if (report.added + report.changed + report.removed == 0) return report;
    auto paired = impl_->reconcileLivePhotos();
    if (!paired) {
        base::log::error("photo library: cannot pair live photos: " + paired.error());
    } else {
        std::unordered_set<std::string> listedIds(report.change.insertedIdentifiers.begin(),
                                                  report.change.insertedIdentifiers.end());
        listedIds.insert(report.change.changedIdentifiers.begin(), report.change.changedIdentifiers.end());
        for (const std::string& id : *paired)
            if (!listedIds.count(id)) {
                report.change.changedIdentifiers.push_back(id);
                listedIds.insert(id);
            }
    }
    return report;
}

}  // namespace photos
