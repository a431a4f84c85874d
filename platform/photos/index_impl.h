#pragma once
// Inside the index: the SQLite helpers, what the index stores for one file, and the pieces the
// scanner, the collections and the index share. Not for use outside platform/photos.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/value.h"
#include "platform/photos/asset.h"
#include "platform/photos/index.h"

namespace photos::detail {

// ---- SQLite ------------------------------------------------------------------------------------

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// One prepared statement; finalised on destruction.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    // The statement kept prepared in *kept (prepared there on first use, for as long as the
    // connection is open: whoever closes it finalises *kept first); reset and its bindings
    // cleared on destruction, instead of finalised. For the lookups made often, whose preparing
    // costs more than their running.
    Statement(sqlite3* db, sqlite3_stmt** kept, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    const std::string& error() const { return error_; }

    Statement& bind(int index, const SqlValue& value);
    Statement& bind(int index, std::int64_t v) { return bind(index, SqlValue(v)); }
    Statement& bind(int index, int v) { return bind(index, SqlValue(std::int64_t(v))); }
    Statement& bind(int index, double v) { return bind(index, SqlValue(v)); }
    Statement& bind(int index, const std::string& v) { return bind(index, SqlValue(v)); }
    Statement& bindAll(const std::vector<SqlValue>& values, int first = 1);
    // SQLITE_ROW, SQLITE_DONE or an error code (the error text in error()).
    int step();
    // Runs a statement that returns no rows; an error when it fails.
    base::Status run();
    void reset();

    std::int64_t int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string text(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool kept_ = false;
    std::string error_;
};

// Runs SQL text that has no parameters (schema, pragmas, BEGIN/COMMIT).
base::Status exec(sqlite3* db, const char* sql);

// ---- Files -----------------------------------------------------------------------------------

struct FileIdentity {
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What the index stores for one file, apart from the identifier and the flags the index keeps.
struct FileRecord {
    std::string relPath;     // from the root, '/'-separated
    std::string folder;      // relative folder ("" for the root itself)
    std::string folderName;  // the folder's own name ("" for the root)
    std::string filename;
    FileIdentity identity;
    MediaType kind = MediaType::Unknown;
    std::uint32_t subtypes = 0;  // found in the file itself (never the live-photo bit)
    int pixelWidth = 0, pixelHeight = 0;
    int orientation = 1;
    base::Date creationDate;
    base::Date modificationDate;
    std::optional<Location> location;
    double duration = 0;
    double frameRate = 0;
    bool available = false;
    bool selfie = false;
    std::string warning;  // why it is unavailable, or what metadata was dropped
};

// The media kind a file name announces (JPEG, PNG, HEIC/HEIF, WebP, GIF, TIFF, BMP, AVIF pictures;
// MP4, MOV, M4V videos), Unknown for anything else. The picture format itself is found from the content.
MediaType kindForFileName(std::string_view filename);

// Splits "a/b/c.jpg" into folder "a/b", folder name "b" and file name "c.jpg".
void splitRelativePath(FileRecord& r);

// Reads the file's headers and metadata (never its pixels) into a record. Never fails: a file that
// cannot be read comes back unavailable with a warning. Counted by testing::fileReadCount().
FileRecord describeFile(const std::filesystem::path& root, const std::string& relPath, MediaType kind);

// Creation date from "{Exif}" DateTimeOriginal (with OffsetTimeOriginal and SubsecTimeOriginal when
// given; else local time in the process time zone); nothing when absent or not a real date.
std::optional<base::Date> exifCreationDate(const base::Value& properties);
// Location from the "{GPS}" group; nothing when absent or out of range.
std::optional<Location> gpsLocation(const base::Value& properties);

// A new random (version 4) UUID in upper case.
std::string newUUID();

// ---- Collections -------------------------------------------------------------------------------

// Subtype bits and the selfie flag a picture's metadata gives: screenshot (a PNG of a device
// screen's pixel size without a camera maker), panorama (wider than 2:1 and at least 4000 pixels
// wide), selfie (a front-camera lens).
void classifyPicture(FileRecord& r, const base::Value& properties, bool isPNG);
void classifyVideo(FileRecord& r);
// True when (w, h), in either orientation, is the pixel size of a common phone or tablet screen.
bool isDeviceScreenSize(int w, int h);

// The smart album subtypes the library offers, in listing order.
const std::vector<AssetCollectionSubtype>& smartAlbumSubtypes();
AssetCollection smartAlbum(AssetCollectionSubtype subtype);
// The subtype of a smart album identifier; nothing for other identifiers.
std::optional<AssetCollectionSubtype> smartAlbumSubtypeOf(const std::string& localIdentifier);
// The SQL condition (on table "assets") of a smart album, with its parameters appended to `params`;
// "1" when the album holds every asset. `forcesHidden` is set for the Hidden album.
std::string smartAlbumCondition(AssetCollectionSubtype subtype, std::vector<SqlValue>& params, bool* forcesHidden);

// The identifier prefix of user albums ("album-<UUID>").
inline constexpr std::string_view kUserAlbumPrefix = "album-";

}  // namespace photos::detail

namespace photos {

struct Index::Impl {
    mutable std::mutex mutex;  // guards db and everything read or written through it
    sqlite3* db = nullptr;
    std::filesystem::path root;
    std::filesystem::path dbFile;
    std::mutex scanMutex;  // one scan at a time
    std::uint64_t commits = 0;  // transactions committed (guarded by mutex)
    // Lookups kept prepared on db (guarded by mutex; finalised by closeDb).
    sqlite3_stmt* assetById = nullptr;
    sqlite3_stmt* assetByLocalId = nullptr;

    ~Impl();
    void closeDb();
    base::Status openDb();
    base::Status createSchema();
    void setAside(const std::string& reason);

    // Rows of the index as a scan compares them.
    struct KnownFile {
        std::int64_t row;
        std::string localId;
        detail::FileIdentity identity;
    };

    // Writes a record into a new row (with `localId`) or over an existing row; keeps the index's own
    // flags (favourite, hidden) and, for files this program created, the creation date, location
    // and original name. Caller holds the mutex and a transaction.
    base::Status insertRecord(const detail::FileRecord& r, const std::string& localId, double addedDate,
                              bool createdHere, const std::string& originalFilename);
    base::Status updateRecord(std::int64_t row, const detail::FileRecord& r);
    // Pairs live photos from the rows in the index; returns the identifiers whose pairing changed.
    base::Result<std::vector<std::string>> reconcileLivePhotos();
};

}  // namespace photos
