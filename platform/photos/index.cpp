// The index database: opening (and setting aside what is not ours), the schema, writes of scanned
// and created files, live-photo pairing, and the queries behind fetches.

#include "platform/photos/index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_set>

#include "platform/base/dates.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/photos/index_impl.h"

namespace photos {

namespace detail {

// ---- Statement ---------------------------------------------------------------------------------

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // With no connection the object still builds: stmt_ stays null, so bind() and step() do
    // nothing and run() returns this message. Callers can therefore construct a Statement before
    // checking that the index is open.
    if (!db) {
        error_ = "the index is closed";
        return;
    }
    // The length is passed with the text, so the view need not end in a zero byte. The tail
    // pointer is null: if the text held several statements, the first alone would be compiled;
    // exec() is the way to run several.
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(db);
        stmt_ = nullptr;
    }
}

// The kept form: `kept` points to a slot owned by whoever owns the connection. The first use fills
// the slot and later uses take the statement from it without looking at `sql`, so one slot must go
// with one text. Two Statements on the same slot must not live at once, since they would share one
// cursor and one set of bindings.
Statement::Statement(sqlite3* db, sqlite3_stmt** kept, std::string_view sql) : db_(db) {
    if (!db) {
        error_ = "the index is closed";
        return;
    }
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will live long, so it avoids
    // spending its small lookaside memory on it.
    if (!*kept && sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, kept, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(db);
        *kept = nullptr;
        return;
    }
    stmt_ = *kept;
    kept_ = true;
}

Statement::~Statement() {
    if (!stmt_) return;
    // A kept statement goes back to its slot ready for the next user. Resetting it also ends the
    // read it may have open after a step that returned a row; left open, that read would hold back
    // WAL checkpoints. Its bindings are cleared so that old values are not carried into the next
    // lookup.
    if (kept_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
}

// Parameters are numbered from 1, as SQLite numbers them. Errors do not interrupt a chain of
// calls: the first one is kept in error_, and later bind failures do not overwrite it.
Statement& Statement::bind(int index, const SqlValue& value) {
    if (!stmt_) return *this;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) rc = sqlite3_bind_null(stmt_, index);
    else if (auto* i = std::get_if<std::int64_t>(&value)) rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (auto* d = std::get_if<double>(&value)) rc = sqlite3_bind_double(stmt_, index, *d);
    else {
        const std::string& s = std::get<std::string>(value);
        // SQLITE_TRANSIENT makes SQLite copy the text at once. That is needed because callers pass
        // temporaries, such as a SqlValue built in the call itself, which are gone before step()
        // runs.
        rc = sqlite3_bind_text(stmt_, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK && error_.empty()) error_ = sqlite3_errmsg(db_);
    return *this;
}

// `first` is the parameter number that values[0] gets; the rest follow one by one, so the vector
// must be in the order of the markers in the SQL.
Statement& Statement::bindAll(const std::vector<SqlValue>& values, int first) {
    for (std::size_t i = 0; i < values.size(); ++i) bind(first + int(i), values[i]);
    return *this;
}

int Statement::step() {
    // error_ is left alone here, so it still holds the reason the constructor recorded for having
    // no statement.
    if (!stmt_) return SQLITE_MISUSE;
    int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
    return rc;
}

// Runs a statement for its effect, with a single step. A returned row counts as success too, but
// its columns and any further rows are not read.
base::Status Statement::run() {
    if (!stmt_) return base::Error(error_);
    int rc = step();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return base::Error(error_);
    return {};
}

// Needed before a statement is bound again in a loop: SQLite refuses to bind to a statement that
// has been stepped and not reset. error_ is not cleared, so an earlier failure stays visible.
void Statement::reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
    // The text is asked for before its length, because asking for text may convert the value and
    // the length must be that of the converted form. A NULL column gives an empty string, the same
    // as an empty text, so callers that must tell them apart ask isNull() first.
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return t ? std::string(reinterpret_cast<const char*>(t), std::size_t(n)) : std::string();
}

// Runs one or more statements separated by semicolons and stops at the first that fails. It opens
// no transaction of its own, so what ran before the failure stays unless the caller has begun one
// and rolls it back.
base::Status exec(sqlite3* db, const char* sql) {
    if (!db) return base::Error("the index is closed");
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        // The message is copied before it is freed, since SQLite allocated it and sqlite3_free
        // takes it back. Freeing a null pointer does nothing.
        std::string m = msg ? msg : sqlite3_errmsg(db);
        sqlite3_free(msg);
        return base::Error(m);
    }
    return {};
}

}  // namespace detail

namespace {

using detail::SqlValue;
using detail::Statement;

// "VLPI": marks the database as this library's index.
constexpr std::int64_t kApplicationId = 0x564C5049;
// createSchema() stores this number in user_version and openDb() compares it. There is no
// migration: raising it makes openDb() set existing indexes aside and start new ones, which drops
// what is stored in the index alone, such as favorites and album identifiers.
constexpr std::int64_t kSchemaVersion = 1;

// A live photo spans two rows: the picture's paired_video holds the video's path within the
// library, and the video's row has pair_member set, which keeps it out of fetches. album_members
// refers to albums by title and loses its rows when an asset is deleted, provided foreign keys are
// on. Changing a column here without raising kSchemaVersion makes schemaMismatch() reject existing
// indexes.
const char* const kSchema = R"sql(
CREATE TABLE assets (
  id INTEGER PRIMARY KEY,
  local_id TEXT NOT NULL UNIQUE,
  path TEXT NOT NULL UNIQUE,
  folder TEXT NOT NULL,
  folder_name TEXT NOT NULL,
  filename TEXT NOT NULL,
  original_filename TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  subtypes INTEGER NOT NULL DEFAULT 0,
  pixel_width INTEGER NOT NULL DEFAULT 0,
  pixel_height INTEGER NOT NULL DEFAULT 0,
  orientation INTEGER NOT NULL DEFAULT 1,
  creation_date REAL NOT NULL,
  modification_date REAL NOT NULL,
  added_date REAL NOT NULL,
  latitude REAL,
  longitude REAL,
  altitude REAL,
  duration REAL NOT NULL DEFAULT 0,
  frame_rate REAL NOT NULL DEFAULT 0,
  available INTEGER NOT NULL,
  selfie INTEGER NOT NULL DEFAULT 0,
  favorite INTEGER NOT NULL DEFAULT 0,
  hidden INTEGER NOT NULL DEFAULT 0,
  created_here INTEGER NOT NULL DEFAULT 0,
  paired_video TEXT,
  pair_member INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX assets_by_date ON assets(creation_date, local_id);
CREATE INDEX assets_by_folder_name ON assets(folder_name);
CREATE TABLE albums (
  title TEXT PRIMARY KEY,
  local_id TEXT NOT NULL UNIQUE
);
CREATE TABLE album_members (
  title TEXT NOT NULL,
  asset_id INTEGER NOT NULL REFERENCES assets(id) ON DELETE CASCADE,
  PRIMARY KEY (title, asset_id)
) WITHOUT ROWID;
CREATE TABLE library (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

// rowAsset() reads these by position, counted from 0: id is column 0, local_id 1, paired_video 19.
// A column added in the middle shifts the later ones, so both places must change together.
constexpr const char* kAssetColumns =
    "id, local_id, path, filename, original_filename, kind, subtypes, pixel_width, pixel_height, orientation, "
    "creation_date, modification_date, latitude, longitude, altitude, duration, favorite, hidden, available, "
    "paired_video";

// The lookups of one asset kept prepared on the connection (Statement's kept form): by row and by
// identifier. Their text is built once, and never destroyed: a lookup may run on a pool thread
// while the process exits.
const std::string& assetByIdSql() {
    static const auto* sql = new std::string(std::string("SELECT ") + kAssetColumns + " FROM assets WHERE id = ?");
    return *sql;
}
const std::string& assetByLocalIdSql() {
    static const auto* sql = new std::string(std::string("SELECT ") + kAssetColumns + " FROM assets WHERE local_id = ?");
    return *sql;
}

// The file a path stored in the index names, with every symbolic link resolved; empty when it
// falls outside the library folder `root` (itself resolved when the index was opened), since a
// row of the index is outside text and may point anywhere.
std::filesystem::path resolveInsideRoot(const std::filesystem::path& root, const std::string& stored) {
    namespace fs = std::filesystem;
    // Joining an empty path to the root would give the root folder itself, not a file.
    if (stored.empty()) return {};
    std::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists and tidies the rest by
    // text, so a file that has been deleted still gets a path. If `stored` is absolute, the join
    // yields `stored` alone, which the comparison below then checks like any other.
    fs::path resolved = fs::weakly_canonical(root / stored, ec);
    if (ec) return {};
    auto r = root.begin(), f = resolved.begin();
    // Compared component by component rather than as text: with the root /a/photos, the path
    // /a/photos2/x.jpg shares the text prefix but differs at the second component, so it is
    // refused.
    for (; r != root.end(); ++r, ++f)
        if (f == resolved.end() || *f != *r) break;
    // The first test catches a path that leaves the root or is shorter than it; the second catches
    // the root itself, where both iterators end together.
    if (r != root.end() || f == resolved.end()) {
        base::log::warning("photo library: the index names " + (root / stored).string() +
                           ", which is not inside the library folder; refused");
        return {};
    }
    return resolved;
}

// A row's asset with the paths it stores, which resolvedAsset resolves: that calls on the file
// system, so it is done after the index's lock is let go.
struct RowAsset {
    Asset asset;
    std::string path;
    std::optional<std::string> pairedVideo;
    bool available = false;
};

// Copies the current row out of the statement. The caller must hold the index's lock and have just
// stepped onto a row, because the column values last only until the next step or reset.
RowAsset rowAsset(const Statement& q) {
    RowAsset r;
    Asset& a = r.asset;
    a.localIdentifier = q.text(1);
    r.path = q.text(2);
    a.filename = q.text(3);
    a.originalFilename = q.text(4);
    std::int64_t kind = q.int64(5);
    // The number comes from the database, so one outside 0 to 3 becomes Unknown instead of being
    // cast to the enum. A stored 7, for instance, gives Unknown.
    a.mediaType = kind >= 0 && kind <= 3 ? MediaType(kind) : MediaType::Unknown;
    a.mediaSubtypes = std::uint32_t(q.int64(6));
    a.pixelWidth = int(q.int64(7));
    a.pixelHeight = int(q.int64(8));
    a.orientation = int(q.int64(9));
    a.creationDate = base::Date{q.real(10)};
    a.modificationDate = base::Date{q.real(11)};
    // A place needs both latitude and longitude; with either missing the asset has no location. A
    // missing altitude alone counts as 0.
    if (!q.isNull(12) && !q.isNull(13)) a.location = Location{q.real(12), q.real(13), q.isNull(14) ? 0.0 : q.real(14)};
    a.duration = q.real(15);
    a.favorite = q.int64(16) != 0;
    a.hidden = q.int64(17) != 0;
    r.available = q.int64(18) != 0;
    if (!q.isNull(19)) r.pairedVideo = q.text(19);
    return r;
}

Asset resolvedAsset(RowAsset r, const std::filesystem::path& root) {
    Asset a = std::move(r.asset);
    a.filePath = resolveInsideRoot(root, r.path);
    // The row's flag is not enough: a path that resolveInsideRoot() refused comes back empty and
    // makes the asset unavailable too. The flag is as of the last write to the row; nothing here
    // checks that the file still exists.
    a.isAvailable = r.available && !a.filePath.empty();
    if (r.pairedVideo) a.pairedVideoPath = resolveInsideRoot(root, *r.pairedVideo);
    return a;
}

// The time is in UTC, so names sort in the order they were made whatever the local time zone. 31
// January 2024, 08:05:00 gives ".broken-20240131-080500". Two in the same second are equal;
// setAside() numbers those.
std::string brokenSuffix() {
    std::time_t t = std::time_t(base::unixTime(base::currentDate()));
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, ".broken-%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Drops the last extension: "IMG_1.MOV" gives "IMG_1" and "a.b.jpg" gives "a.b". A name without a
// dot, or with its single dot in front such as ".jpg", is returned whole, so the stem of a
// non-empty name is not empty.
std::string stemOf(const std::string& filename) {
    auto dot = filename.rfind('.');
    return dot == std::string::npos || dot == 0 ? filename : filename.substr(0, dot);
}

// The ORDER BY clause of a sort. Equal dates are ordered by the file's path within the library,
// which is the same for the same files in every build of the index (identifiers are random).
const char* orderClause(SortOrder sort) {
    // Any sort other than descending, Default included, goes by ascending date. Paths are unique,
    // so the order has no ties, which the `after` cursor in queryAssets() relies on; its
    // comparison must be changed along with this clause.
    return sort == SortOrder::CreationDateDescending ? " ORDER BY creation_date DESC, path DESC"
                                                     : " ORDER BY creation_date ASC, path ASC";
}

// One column as the schema declares it.
struct ColumnShape {
    // The fields are compared as SQLite reports them, type and default as text. hasDefault keeps a
    // column without a default apart from one whose default text is empty. primaryKey is the
    // column's place in the key, counted from 1, or 0 outside it: in album_members, title has 1
    // and asset_id 2.
    std::string name, type, defaultValue;
    bool notNull = false, hasDefault = false;
    std::int64_t primaryKey = 0;
    friend bool operator==(const ColumnShape&, const ColumnShape&) = default;
};

// The tables of a database with their columns, from its own catalogue; nothing when it cannot be
// read. SQLite's internal tables are left out.
std::optional<std::map<std::string, std::vector<ColumnShape>>> tableShapes(sqlite3* db, std::string* error) {
    std::map<std::string, std::vector<ColumnShape>> out;
    std::vector<std::string> names;
    {
        // An underscore in LIKE matches any character, so it is escaped here; without that, a
        // table called "sqliteX" would be left out as well.
        Statement q(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) names.push_back(q.text(0));
        if (rc != SQLITE_DONE) {
            *error = q.error();
            return std::nullopt;
        }
    }
    for (const std::string& name : names) {
        Statement q(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid");
        q.bind(1, name);
        std::vector<ColumnShape>& columns = out[name];
        int rc;
        while ((rc = q.step()) == SQLITE_ROW)
            columns.push_back({q.text(0), q.text(1), q.isNull(3) ? std::string() : q.text(3), q.int64(2) != 0,
                               !q.isNull(3), q.int64(4)});
        if (rc != SQLITE_DONE) {
            *error = q.error();
            return std::nullopt;
        }
    }
    return out;
}

// The tables and columns this version's schema makes, read from a scratch database built with it.
const std::map<std::string, std::vector<ColumnShape>>& expectedTableShapes() {
    // Built once, at the first call, and kept until the process ends. Reading the shapes back from
    // SQLite means kSchema is the single place where columns are declared, and both sides of the
    // comparison are spelled the way SQLite spells them. If the scratch database fails, the map
    // stays empty.
    static const auto* shapes = [] {
        auto* out = new std::map<std::string, std::vector<ColumnShape>>();
        sqlite3* mem = nullptr;
        if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
            detail::exec(mem, kSchema)) {
            std::string error;
            if (auto s = tableShapes(mem, &error)) *out = std::move(*s);
        }
        // Runs on failure too, since a failed open usually still hands back a connection that must
        // be closed; closing a null one does nothing.
        sqlite3_close_v2(mem);
        return out;
    }();
    return *shapes;
}

// Why the database's tables are not the ones the schema makes (a table missing, replaced or with
// other columns); empty when every expected table is there as made. Tables of our own that a later
// version adds are not looked for here: the schema version tells those apart.
std::string schemaMismatch(sqlite3* db) {
    const auto& expected = expectedTableShapes();
    // Without the expected shapes there is nothing to compare with, so the index is accepted
    // rather than set aside for a failure that is not its own.
    if (expected.empty()) return {};
    std::string error;
    auto found = tableShapes(db, &error);
    if (!found) return "its tables cannot be read: " + error;
    for (const auto& [table, columns] : expected) {
        auto it = found->find(table);
        if (it == found->end()) return "it has no table " + table;
        // Vector equality covers the number, order and full description of the columns. The loop
        // below runs just for a table already known to differ, to find the most telling reason for
        // the log.
        if (it->second == columns) continue;
        for (const ColumnShape& c : columns) {
            auto has = std::find_if(it->second.begin(), it->second.end(),
                                    [&](const ColumnShape& f) { return f.name == c.name; });
            if (has == it->second.end()) return "its table " + table + " has no column " + c.name;
            if (!(*has == c)) return "its column " + table + "." + c.name + " is not the one made";
        }
        // Reached when each expected column is present and as made, so the difference is an extra
        // column or another order.
        return "its table " + table + " has other columns than the ones made";
    }
    return {};
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------------------

Index::Impl::~Impl() { closeDb(); }

// Does nothing when already closed, so openDb() and setAside() can call it freely. The kept
// statements belong to the connection and go first: with one left, sqlite3_close_v2 would keep the
// connection alive in the background. Nulling the slots makes the next connection prepare its own.
void Index::Impl::closeDb() {
    for (sqlite3_stmt** kept : {&assetById, &assetByLocalId}) {
        if (*kept) sqlite3_finalize(*kept);
        *kept = nullptr;
    }
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

// Moves the database file out of the way so that the next attempt in openDb() creates a fresh one
// at the same path. The connection is closed first and stays closed; `reason` completes the
// sentence "the index ... " in the log.
void Index::Impl::setAside(const std::string& reason) {
    closeDb();
    namespace fs = std::filesystem;
    std::string suffix = brokenSuffix();
    fs::path target = dbFile.string() + suffix;
    // Finds a free name when several are set aside within one second: the plain suffix first, then
    // "-2", "-3" and so on. The limit keeps the search from running on without end.
    for (int n = 2; base::files::exists(target) && n < 1000; ++n) target = dbFile.string() + suffix + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(dbFile, target, ec);
    if (ec) {
        base::log::warning("photo library: cannot set aside the index " + dbFile.string() + ": " + ec.message() +
                           "; removing it");
        // If the file stayed, the next attempt would open the same file and fail in the same way.
        fs::remove(dbFile, ec);
    }
    // The WAL may hold committed changes not yet copied into the database, so it moves along under
    // the matching name, where SQLite looks for it. The removal then clears a WAL that could not
    // be moved, which must not lie beside the new database. The shared-memory file can go, since
    // SQLite rebuilds it from the WAL. Errors are ignored because these files often do not exist.
    fs::rename(dbFile.string() + "-wal", target.string() + "-wal", ec);
    fs::remove(dbFile.string() + "-wal", ec);
    fs::remove(dbFile.string() + "-shm", ec);
    base::log::warning("photo library: the index " + dbFile.string() + " " + reason + "; set aside as " +
                       target.filename().string() + " and rebuilt from the folder");
}

// Tables, application id and version are written in one transaction; both numbers live in the
// database header and are rolled back with the rest. A crash midway thus leaves a file with no
// objects, which openDb() treats as new, not a half-made index it would have to set aside.
base::Status Index::Impl::createSchema() {
    if (auto s = detail::exec(db, "BEGIN IMMEDIATE"); !s) return s;
    auto s = detail::exec(db, kSchema);
    if (s) s = detail::exec(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    if (s) s = detail::exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    if (s) s = detail::exec(db, "COMMIT");
    // Covers a failed COMMIT as well, which can leave the transaction open.
    if (!s) detail::exec(db, "ROLLBACK");
    return s;
}

// The caller holds the index's lock. Each pass opens the file and examines it step by step; a file
// found unusable is set aside and the next pass starts with an empty one. Failures that say
// nothing about the contents return at once and leave the file in place. Three passes bound the
// loop when a fresh file fails too.
base::Status Index::Impl::openDb() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        closeDb();
        // SQLITE_OPEN_NOFOLLOW refuses a path that contains a symbolic link.
        int rc = sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            // The file could not be reached or its permissions forbid it, which does not mean that
            // it is damaged. The reason was copied above because closeDb() destroys the connection
            // that holds the message.
            if (rc == SQLITE_CANTOPEN || rc == SQLITE_PERM || rc == SQLITE_READONLY) {
                closeDb();
                return base::Error("cannot open the photo index " + dbFile.string() + ": " + why);
            }
            setAside("cannot be opened (" + why + ")");
            continue;
        }
        // Wait up to 5000 ms for a lock held by another connection before reporting it busy.
        sqlite3_busy_timeout(db, 5000);
        // With extended codes off, sqlite3_errcode below gives the plain codes, so the comparison
        // with SQLITE_BUSY also holds for its variants.
        sqlite3_extended_result_codes(db, 0);

        // Read what the file says it is; a file that is no database fails here.
        std::int64_t appId = -1, version = -1, objects = -1;
        // Stays empty while the reads succeed; once one fails, the later ones are skipped. Each
        // statement sits in its own block so that it is finalized before the connection is closed.
        std::string why;
        {
            Statement q(db, "PRAGMA application_id");
            if (q.step() == SQLITE_ROW) appId = q.int64(0);
            else why = q.error();
        }
        if (why.empty()) {
            Statement q(db, "PRAGMA user_version");
            if (q.step() == SQLITE_ROW) version = q.int64(0);
            else why = q.error();
        }
        if (why.empty()) {
            // Zero objects means a new or empty file. The checks of application id, version,
            // damage and shape are then skipped, and createSchema() fills it further down.
            Statement q(db, "SELECT count(*) FROM sqlite_master");
            if (q.step() == SQLITE_ROW) objects = q.int64(0);
            else why = q.error();
        }
        if (!why.empty()) {
            // Read before closeDb(), which takes the code away with the connection. A locked index
            // is probably healthy and in use elsewhere, so it must not be renamed under its user.
            int code = sqlite3_errcode(db);
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
                closeDb();
                return base::Error("the photo index " + dbFile.string() + " is in use: " + why);
            }
            setAside("cannot be read (" + why + ")");
            continue;
        }
        if (objects > 0 && appId != kApplicationId) {
            setAside("belongs to another program");
            continue;
        }
        // A newer version is refused just as an older one is, since this code knows one shape of
        // the tables.
        if (objects > 0 && version != kSchemaVersion) {
            setAside("has schema version " + std::to_string(version) + ", not " + std::to_string(kSchemaVersion));
            continue;
        }
        if (objects > 0) {
            // Gives a single row "ok" when nothing is wrong, otherwise one row per problem, of
            // which the first goes to the log. It is quicker than the full integrity check because
            // it does not compare the indexes with their tables.
            Statement q(db, "PRAGMA quick_check");
            std::string result = q.step() == SQLITE_ROW ? q.text(0) : q.error();
            if (result != "ok") {
                setAside("is damaged (" + result + ")");
                continue;
            }
            if (std::string why = schemaMismatch(db); !why.empty()) {
                setAside("is not shaped as an index should be (" + why + ")");
                continue;
            }
        }
        {
            Statement q(db, "PRAGMA journal_mode = WAL");
            std::string mode = q.step() == SQLITE_ROW ? q.text(0) : std::string();
            if (mode != "wal") base::log::warning("photo library: the index cannot use WAL (" + mode + ")");
        }
        // In WAL mode this skips the sync at each commit: a power cut may lose the latest commits
        // but does not damage the database.
        detail::exec(db, "PRAGMA synchronous = NORMAL");
        // SQLite does not store this in the file and normally leaves it off, so each connection
        // must set it. Without it, deleting an asset would leave its album_members rows behind. It
        // has no effect inside a transaction, hence its place before createSchema().
        detail::exec(db, "PRAGMA foreign_keys = ON");
        if (objects == 0) {
            if (auto s = createSchema(); !s) {
                setAside("cannot be created (" + s.error() + ")");
                continue;
            }
        }
        // An index made for another folder (the file was copied or the names collide) starts over.
        std::string storedRoot;
        {
            // A database just created has no such row, so storedRoot stays empty and the block
            // below records the root without deleting anything.
            Statement q(db, "SELECT value FROM library WHERE key = 'root'");
            if (q.step() == SQLITE_ROW) storedRoot = q.text(0);
        }
        if (storedRoot != root.string()) {
            // The deletion and the new root are committed together. Otherwise a crash between them
            // could leave rows of the old folder under the new root, where their paths would be
            // read as files of this library. The albums table is kept, so a folder name seen
            // before keeps its identifier.
            base::Status s = detail::exec(db, "BEGIN IMMEDIATE");
            if (s && !storedRoot.empty()) {
                base::log::info("photo library: the index was made for " + storedRoot + "; rebuilding it for " +
                                root.string());
                s = detail::exec(db, "DELETE FROM album_members; DELETE FROM assets;");
            }
            if (s) {
                Statement w(db, "INSERT OR REPLACE INTO library (key, value) VALUES ('root', ?)");
                w.bind(1, root.string());
                s = w.run();
            }
            if (s) s = detail::exec(db, "COMMIT");
            if (!s) {
                detail::exec(db, "ROLLBACK");
                setAside("cannot be written (" + s.error() + ")");
                continue;
            }
        }
        // The lookups made most often are prepared now, not at the first of them: an export's
        // first photos would wait for that one after the other, under the index's lock. One that
        // cannot be prepared here is tried again at its first use, which reports why.
        for (auto [kept, sql] : {std::pair{&assetById, &assetByIdSql()}, std::pair{&assetByLocalId, &assetByLocalIdSql()}})
            Statement prepared(db, kept, *sql);
        return {};
    }
    // Each of the three passes ended with the file set aside.
    closeDb();
    return base::Error("cannot make a photo index at " + dbFile.string());
}

Index::Index() : impl_(std::make_unique<Impl>()) {}
Index::~Index() = default;

// Also reopens an index that is already open, possibly for another folder. scanMutex is taken
// before mutex here and in close(); code that needs both must keep this order, or two threads
// could wait for each other.
base::Status Index::open(const std::filesystem::path& databaseFile, const std::filesystem::path& root) {
    std::lock_guard scanLock(impl_->scanMutex);
    std::lock_guard lock(impl_->mutex);
    impl_->closeDb();
    impl_->dbFile = databaseFile;
    std::error_code ec;
    // The root is stored with its links resolved because resolveInsideRoot() and insertFile()
    // compare resolved paths with it. If /pics links to /data/pics, a file there resolves to
    // /data/pics/x.jpg and would not seem to be inside /pics.
    impl_->root = std::filesystem::weakly_canonical(root, ec);
    if (ec) impl_->root = root.lexically_normal();
    // Mode 0700 gives the folder to its owner alone.
    if (auto s = base::files::createDirectories(databaseFile.parent_path(), 0700); !s) return s;
    return impl_->openDb();
}

void Index::close() {
    std::lock_guard scanLock(impl_->scanMutex);
    std::lock_guard lock(impl_->mutex);
    impl_->closeDb();
}

bool Index::isOpen() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->db != nullptr;
}

const std::filesystem::path& Index::root() const { return impl_->root; }
const std::filesystem::path& Index::databaseFile() const { return impl_->dbFile; }

// ---- Writes ----------------------------------------------------------------------------------

base::Status Index::Impl::insertRecord(const detail::FileRecord& r, const std::string& localId, double addedDate,
                                       bool createdHere, const std::string& originalFilename) {
    // Favorite, hidden, paired_video and pair_member are not listed and get their defaults:
    // commit() sets the flags afterwards and reconcileLivePhotos() the pairing. The path must not
    // be in the table yet, since it is unique; commit() deletes an earlier row first.
    Statement q(db,
                "INSERT INTO assets (local_id, path, folder, folder_name, filename, original_filename, file_size, "
                "mtime_ns, inode, kind, subtypes, pixel_width, pixel_height, orientation, creation_date, "
                "modification_date, added_date, latitude, longitude, altitude, duration, frame_rate, available, "
                "selfie, created_here) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The values stand in the order of the column list above, 25 of each. A mismatch in order
    // would not be reported, because SQLite accepts most values in most columns.
    std::vector<SqlValue> v = {
        localId, r.relPath, r.folder, r.folderName, r.filename, originalFilename,
        r.identity.size, r.identity.mtimeNs, r.identity.inode, std::int64_t(r.kind), std::int64_t(r.subtypes),
        std::int64_t(r.pixelWidth), std::int64_t(r.pixelHeight), std::int64_t(r.orientation),
        r.creationDate.sinceReferenceDate, r.modificationDate.sinceReferenceDate, addedDate,
        r.location ? SqlValue(r.location->latitude) : SqlValue(nullptr),
        r.location ? SqlValue(r.location->longitude) : SqlValue(nullptr),
        r.location ? SqlValue(r.location->altitude) : SqlValue(nullptr),
        r.duration, r.frameRate, std::int64_t(r.available), std::int64_t(r.selfie), std::int64_t(createdHere)};
    q.bindAll(v);
    return q.run();
}

base::Status Index::Impl::updateRecord(std::int64_t row, const detail::FileRecord& r) {
    // The live-photo bit belongs to pairing; files this program created keep the creation date and
    // place they were given.
    Statement q(db,
                "UPDATE assets SET file_size = ?, mtime_ns = ?, inode = ?, kind = ?, "
                "subtypes = ? | (subtypes & ?), pixel_width = ?, pixel_height = ?, orientation = ?, "
                "creation_date = CASE WHEN created_here THEN creation_date ELSE ? END, modification_date = ?, "
                "latitude = CASE WHEN created_here THEN latitude ELSE ? END, "
                "longitude = CASE WHEN created_here THEN longitude ELSE ? END, "
                "altitude = CASE WHEN created_here THEN altitude ELSE ? END, "
                "duration = ?, frame_rate = ?, available = ?, selfie = ? WHERE id = ?");
    // The live bit is passed as the sixth value, right after the new subtypes, for `subtypes = ? |
    // (subtypes & ?)`. On the right side `subtypes` is the old value, so the result is the new
    // bits plus the old live bit if it was set. Identifier, path, names, added date, favorite and
    // hidden are not touched.
    std::vector<SqlValue> v = {
        r.identity.size, r.identity.mtimeNs, r.identity.inode, std::int64_t(r.kind), std::int64_t(r.subtypes),
        std::int64_t(MediaSubtypePhotoLive), std::int64_t(r.pixelWidth), std::int64_t(r.pixelHeight),
        std::int64_t(r.orientation), r.creationDate.sinceReferenceDate, r.modificationDate.sinceReferenceDate,
        r.location ? SqlValue(r.location->latitude) : SqlValue(nullptr),
        r.location ? SqlValue(r.location->longitude) : SqlValue(nullptr),
        r.location ? SqlValue(r.location->altitude) : SqlValue(nullptr),
        r.duration, r.frameRate, std::int64_t(r.available), std::int64_t(r.selfie), row};
    q.bindAll(v);
    return q.run();
}

// Works out the pairing all rows should have, writes the rows that differ and returns their
// identifiers; then it gives new folder names their album. It begins a transaction of its own, so
// it must not be called inside one: commit() calls it after its COMMIT.
base::Result<std::vector<std::string>> Index::Impl::reconcileLivePhotos() {
    struct Row {
        std::int64_t id;
        std::string localId, folder, filename, pairedVideo;
        std::int64_t kind, subtypes;
        bool available, hasPaired, pairMember;
    };
    std::vector<Row> rows;
    {
        // The order by file name decides which file is "first" in a group: with IMG_1.HEIC and
        // IMG_1.JPG beside IMG_1.MOV, the HEIC picture gets the video and the JPG stays a plain
        // picture.
        Statement q(db,
                    "SELECT id, local_id, folder, filename, kind, subtypes, available, paired_video, pair_member "
                    "FROM assets ORDER BY folder, filename");
        int rc;
        while ((rc = q.step()) == SQLITE_ROW)
            rows.push_back({q.int64(0), q.text(1), q.text(2), q.text(3), q.isNull(7) ? std::string() : q.text(7),
                            q.int64(4), q.int64(5), q.int64(6) != 0, !q.isNull(7), q.int64(8) != 0});
        if (rc != SQLITE_DONE) return base::Error(q.error());
    }
    // Wanted state: the first available picture and the first available video of each stem in a
    // folder form one live photo.
    std::map<std::pair<std::string, std::string>, std::pair<long, long>> groups;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (!r.available || (r.kind != 1 && r.kind != 2)) continue;
        // A group holds two positions in `rows`, picture then video, with -1 for none yet. If row
        // 4 is IMG_1.HEIC and row 5 is IMG_1.MOV in the same folder, the group becomes (4, 5). A
        // later picture of that stem finds its slot taken and is passed over.
        auto& g = groups.try_emplace({r.folder, stemOf(r.filename)}, -1L, -1L).first->second;
        long& slot = r.kind == 1 ? g.first : g.second;
        if (slot < 0) slot = long(i);
    }
    std::vector<std::string> wantPaired(rows.size());
    std::vector<char> wantMember(rows.size(), 0), wantLive(rows.size(), 0);
    for (auto& [key, g] : groups) {
        // A picture without a video, or the reverse, forms no pair. Its wanted values stay empty,
        // which undoes a pairing it had before.
        if (g.first < 0 || g.second < 0) continue;
        const Row& video = rows[std::size_t(g.second)];
        // This must equal the path stored in the video's own row: "2024/IMG_1.MOV" in a folder, or
        // plain "IMG_1.MOV" directly in the root, where the folder is empty.
        wantPaired[std::size_t(g.first)] = video.folder.empty() ? video.filename : video.folder + "/" + video.filename;
        wantLive[std::size_t(g.first)] = 1;
        wantMember[std::size_t(g.second)] = 1;
    }
    std::vector<std::string> changed;
    bool began = false;
    Statement upd(db, "UPDATE assets SET paired_video = ?, pair_member = ?, subtypes = ? WHERE id = ?");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::int64_t subtypes = wantLive[i] ? (r.subtypes | MediaSubtypePhotoLive) : (r.subtypes & ~std::int64_t(MediaSubtypePhotoLive));
        bool hasPaired = !wantPaired[i].empty();
        // Rows already right are skipped, so the returned list names real changes and a run that
        // finds nothing takes no write lock.
        if (hasPaired == r.hasPaired && wantPaired[i] == r.pairedVideo && bool(wantMember[i]) == r.pairMember &&
            subtypes == r.subtypes)
            continue;
        // The transaction begins at the first row that needs writing; `began` tells the code below
        // whether there is one to join.
        if (!began) {
            if (auto s = detail::exec(db, "BEGIN IMMEDIATE"); !s) return base::Error(s.error());
            began = true;
        }
        upd.reset();
        upd.bind(1, hasPaired ? SqlValue(wantPaired[i]) : SqlValue(nullptr))
            .bind(2, std::int64_t(wantMember[i]))
            .bind(3, subtypes)
            .bind(4, r.id);
        if (auto s = upd.run(); !s) {
            detail::exec(db, "ROLLBACK");
            return base::Error(s.error());
        }
        changed.push_back(r.localId);
    }
    // Every folder name that holds media gets an album identifier, kept for good.
    if (!began) {
        Statement q(db,
                    "SELECT 1 FROM assets WHERE folder <> '' AND folder_name NOT IN (SELECT title FROM albums) LIMIT 1");
        // All folder names have their album and no row was written, so `changed` is empty here and
        // there is nothing to commit.
        if (q.step() != SQLITE_ROW) return changed;
        if (auto s = detail::exec(db, "BEGIN IMMEDIATE"); !s) return base::Error(s.error());
        began = true;
    }
    std::vector<std::string> titles;
    {
        // Files directly in the root have an empty folder and give no album. The titles are
        // collected first, so that the albums table is not written while a query is still reading
        // it.
        Statement q(db,
                    "SELECT DISTINCT folder_name FROM assets WHERE folder <> '' AND "
                    "folder_name NOT IN (SELECT title FROM albums)");
        while (q.step() == SQLITE_ROW) titles.push_back(q.text(0));
    }
    // A title that is already there keeps its row and so its identifier.
    Statement ins(db, "INSERT OR IGNORE INTO albums (title, local_id) VALUES (?, ?)");
    for (const std::string& t : titles) {
        ins.reset();
        ins.bind(1, t).bind(2, std::string(detail::kUserAlbumPrefix) + detail::newUUID());
        if (auto s = ins.run(); !s) {
            detail::exec(db, "ROLLBACK");
            return base::Error(s.error());
        }
    }
    if (auto s = detail::exec(db, "COMMIT"); !s) {
        detail::exec(db, "ROLLBACK");
        return base::Error(s.error());
    }
    return changed;
}

// `sql` must take the new value as parameter 1 and the identifier as parameter 2, and update the
// matching row.
base::Status setFlag(Index::Impl& impl, const char* sql, const std::string& localIdentifier, bool value) {
    std::lock_guard lock(impl.mutex);
    if (!impl.db) return base::Error("the photo library is closed");
    if (auto s = detail::exec(impl.db, "BEGIN IMMEDIATE"); !s) return s;
    Statement q(impl.db, sql);
    q.bind(1, std::int64_t(value)).bind(2, localIdentifier);
    base::Status s = q.run();
    // SQLite counts rows matched by an UPDATE even when the value stays the same, so marking a
    // favorite twice succeeds and zero means that the identifier is unknown.
    if (s && sqlite3_changes(impl.db) == 0) s = base::Error("no asset " + localIdentifier + " in the library");
    if (s) s = detail::exec(impl.db, "COMMIT");
    if (!s) detail::exec(impl.db, "ROLLBACK");
    return s;
}

base::Status Index::setFavorite(const std::string& localIdentifier, bool favorite) {
    return setFlag(*impl_, "UPDATE assets SET favorite = ? WHERE local_id = ?", localIdentifier, favorite);
}

base::Status Index::setHidden(const std::string& localIdentifier, bool hidden) {
    return setFlag(*impl_, "UPDATE assets SET hidden = ? WHERE local_id = ?", localIdentifier, hidden);
}

// ---- Queries ---------------------------------------------------------------------------------

std::vector<AssetRowRef> Index::queryAssets(const FetchOptions& options, const AssetCollection* collection) const {
    std::vector<AssetRowRef> out;
    std::string sql = "SELECT id, local_id FROM assets WHERE available = 1 AND pair_member = 0";
    // Filled in step with `sql`: each added piece with a marker must push its value at the same
    // point, or the later values would go to the wrong markers.
    std::vector<SqlValue> params;
    bool includeHidden = options.includeHidden;
    // Held from here to the end, so that the album title, the cursor's path and the rows come from
    // the same state of the index.
    std::lock_guard lock(impl_->mutex);
    if (!impl_->db) return out;
    if (collection) {
        if (auto smart = detail::smartAlbumSubtypeOf(collection->localIdentifier)) {
            bool forcesHidden = false;
            // The parentheses keep an OR inside the condition from widening the tests for
            // available and paired rows. smartAlbumCondition() gets `params` to add the values its
            // text needs.
            sql += " AND (" + detail::smartAlbumCondition(*smart, params, &forcesHidden) + ")";
            if (forcesHidden) includeHidden = true;
        } else {
            std::string title;
            // An identifier that is neither a smart album's nor in the table gives an empty
            // result, not an error.
            Statement q(impl_->db, "SELECT title FROM albums WHERE local_id = ?");
            q.bind(1, collection->localIdentifier);
            if (q.step() != SQLITE_ROW) return out;
            title = q.text(0);
            // A user album is the files of all folders with this name, wherever they lie, plus the
            // assets added to it by hand. Both "2023/Trip" and "2024/Trip" feed one album if their
            // folder name is Trip.
            sql += " AND ((folder <> '' AND folder_name = ?) OR id IN (SELECT asset_id FROM album_members WHERE title = ?))";
            params.emplace_back(title);
            params.emplace_back(title);
        }
    }
    if (!includeHidden) sql += " AND hidden = 0";
    const AssetPredicate& p = options.predicate;
    if (p.mediaType) {
        sql += " AND kind = ?";
        params.emplace_back(std::int64_t(*p.mediaType));
    }
    if (p.creationDateAtMost) {
        sql += " AND creation_date <= ?";
        params.emplace_back(p.creationDateAtMost->sinceReferenceDate);
    }
    if (p.creationDateAtLeast) {
        sql += " AND creation_date >= ?";
        params.emplace_back(p.creationDateAtLeast->sinceReferenceDate);
    }
    if (p.favorite) {
        sql += " AND favorite = ?";
        params.emplace_back(std::int64_t(*p.favorite));
    }
    if (p.after) {
        // Equal dates go by path, as the fetch order does; a cursor whose asset has gone from the
        // index continues after its date.
        std::optional<std::string> afterPath;
        {
            Statement q(impl_->db, "SELECT path FROM assets WHERE local_id = ?");
            q.bind(1, p.after->localIdentifier);
            if (q.step() == SQLITE_ROW) afterPath = q.text(0);
        }
        bool desc = options.sort == SortOrder::CreationDateDescending;
        params.emplace_back(p.after->creationDate.sinceReferenceDate);
        if (afterPath) {
            // With ascending order and a cursor at date 100 and path "a/2.jpg", a row at 100 with
            // "a/3.jpg" comes next and one with "a/1.jpg" does not. Comparing dates alone would
            // skip or repeat files with the same date at a page boundary.
            sql += desc ? " AND (creation_date < ? OR (creation_date = ? AND path < ?))"
                        : " AND (creation_date > ? OR (creation_date = ? AND path > ?))";
            params.emplace_back(p.after->creationDate.sinceReferenceDate);
            params.emplace_back(*afterPath);
        } else {
            sql += desc ? " AND creation_date < ?" : " AND creation_date > ?";
        }
    }
    sql += orderClause(options.sort);
    // A limit of 0 means no limit.
    if (options.fetchLimit > 0) {
        sql += " LIMIT ?";
        // The limit is unsigned; a value above INT64_MAX would turn negative in the cast, and
        // SQLite takes a negative LIMIT as none.
        params.emplace_back(std::int64_t(std::min<std::size_t>(options.fetchLimit, INT64_MAX)));
    }
    Statement q(impl_->db, sql);
    q.bindAll(params);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) out.push_back({q.int64(0), q.text(1)});
    // The rows read before the failure are still returned.
    if (rc != SQLITE_DONE) base::log::warning("photo library: a fetch failed: " + q.error());
    return out;
}

// Gives one asset per row reference, in the same order. The database is read under the lock, and
// the paths are resolved after it is let go, so a slow disk does not hold up other users of the
// index.
std::vector<Asset> Index::assetsForRows(const std::vector<AssetRowRef>& rows) const {
    std::vector<std::optional<RowAsset>> found;
    found.reserve(rows.size());
    std::filesystem::path root;   // copied under the lock: a reopening may change it
    {
        std::lock_guard lock(impl_->mutex);
        root = impl_->root;
        Statement q(impl_->db, &impl_->assetById, assetByIdSql());
        for (const AssetRowRef& r : rows) {
            q.reset();
            q.bind(1, r.row);
            // The identifier is checked as well as the row number, because SQLite may give the
            // number of a deleted row to a new one. Without the check, an old reference could
            // return another file's asset. On a closed index q.ok() fails and each reference
            // counts as gone.
            if (q.ok() && q.step() == SQLITE_ROW && q.text(1) == r.localIdentifier)
                found.push_back(rowAsset(q));
            else
                found.emplace_back();
        }
    }
    std::vector<Asset> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (found[i]) {
            out.push_back(resolvedAsset(std::move(*found[i]), root));
        } else {
            // The place is kept with an unavailable asset that carries just the identifier, so
            // positions in the result still match those in `rows`.
            Asset gone;
            gone.localIdentifier = rows[i].localIdentifier;
            gone.isAvailable = false;
            out.push_back(std::move(gone));
        }
    }
    return out;
}

// Looks up the named assets and drops unknown identifiers. Of the options it uses the sort and the
// limit alone: hidden, unavailable and paired rows are found too, and the predicate is not
// applied.
std::vector<AssetRowRef> Index::queryIdentifiers(const std::vector<std::string>& identifiers,
                                                 const FetchOptions& options) const {
    struct Found {
        AssetRowRef ref;
        double date;
        std::string path;
    };
    std::vector<Found> found;
    {
        std::lock_guard lock(impl_->mutex);
        Statement q(impl_->db, "SELECT id, local_id, creation_date, path FROM assets WHERE local_id = ?");
        std::unordered_set<std::string> seen;
        for (const std::string& id : identifiers) {
            // An identifier given twice counts once, at its first place.
            if (!seen.insert(id).second) continue;
            q.reset();
            q.bind(1, id);
            if (q.ok() && q.step() == SQLITE_ROW) found.push_back({{q.int64(0), q.text(1)}, q.real(2), q.text(3)});
        }
    }
    // Default keeps the order in which the identifiers were given, unlike queryAssets(), where it
    // means ascending date. Ties are broken by path in the direction of the date, as orderClause()
    // does.
    if (options.sort != SortOrder::Default) {
        bool desc = options.sort == SortOrder::CreationDateDescending;
        std::stable_sort(found.begin(), found.end(), [desc](const Found& a, const Found& b) {
            if (a.date != b.date) return desc ? a.date > b.date : a.date < b.date;
            return desc ? a.path > b.path : a.path < b.path;
        });
    }
    // Cut after sorting, so that the limit keeps the first in the requested order and not the
    // first looked up.
    if (options.fetchLimit > 0 && found.size() > options.fetchLimit) found.resize(options.fetchLimit);
    std::vector<AssetRowRef> out;
    out.reserve(found.size());
    for (Found& f : found) out.push_back(std::move(f.ref));
    return out;
}

std::optional<Asset> Index::assetWithIdentifier(const std::string& localIdentifier) const {
    std::optional<RowAsset> found;
    std::filesystem::path root;
    {
        std::lock_guard lock(impl_->mutex);
        root = impl_->root;
        Statement q(impl_->db, &impl_->assetByLocalId, assetByLocalIdSql());
        q.bind(1, localIdentifier);
        if (q.ok() && q.step() == SQLITE_ROW) found = rowAsset(q);
    }
    if (!found) return std::nullopt;
    return resolvedAsset(std::move(*found), root);
}

std::vector<AssetCollection> Index::userAlbums() const {
    std::vector<AssetCollection> out;
    std::lock_guard lock(impl_->mutex);
    // The albums table keeps titles whose folders have emptied. They are left out here and return
    // with the same identifier once they hold an available file again. Titles are sorted without
    // regard to ASCII case, and the second key settles "trip" against "Trip" so that the order
    // does not vary.
    Statement q(impl_->db,
                "SELECT a.local_id, a.title FROM albums a WHERE "
                "EXISTS (SELECT 1 FROM assets s WHERE s.folder_name = a.title AND s.folder <> '' "
                "AND s.available = 1 AND s.pair_member = 0) "
                "OR EXISTS (SELECT 1 FROM album_members m JOIN assets s ON s.id = m.asset_id "
                "WHERE m.title = a.title AND s.available = 1) "
                "ORDER BY a.title COLLATE NOCASE, a.title");
    while (q.ok() && q.step() == SQLITE_ROW) {
        AssetCollection c;
        c.localIdentifier = q.text(0);
        c.localizedTitle = q.text(1);
        c.assetCollectionType = AssetCollectionType::Album;
        c.assetCollectionSubtype = AssetCollectionSubtype::AlbumRegular;
        out.push_back(std::move(c));
    }
    return out;
}

std::size_t Index::assetCount() const {
    std::lock_guard lock(impl_->mutex);
    // The same base condition as queryAssets(), so a live photo counts once; hidden assets are
    // counted.
    Statement q(impl_->db, "SELECT count(*) FROM assets WHERE available = 1 AND pair_member = 0");
    return q.ok() && q.step() == SQLITE_ROW ? std::size_t(q.int64(0)) : 0;
}

// ---- Transactions of new files -------------------------------------------------------------

struct Index::Transaction::Staged {
    // What insertFile() has gathered, held in memory until commit() writes it. No database
    // transaction is open in the meantime, so a Transaction can stay pending without blocking
    // other writers.
    struct File {
        detail::FileRecord record;
        std::string localId;
        NewAssetInfo info;
    };
    std::vector<File> files;
    std::vector<std::pair<std::string, std::string>> albums;  // asset identifier, album title
};

// The index is held by plain pointer, so it must outlive the transaction.
Index::Transaction::Transaction(Index* index) : index_(index), staged_(std::make_unique<Staged>()) {}
Index::Transaction::~Transaction() = default;
// The source is left without index and staged data; its insertFile() and addToAlbum() then report
// a finished transaction, and its commit() gives an empty change.
Index::Transaction::Transaction(Transaction&& o) noexcept : index_(o.index_), staged_(std::move(o.staged_)) {
    o.index_ = nullptr;
}

Index::Transaction Index::beginTransaction() { return Transaction(this); }

// Forgets what was staged. The index has not been touched yet, and the files on disk stay where
// they are. The same object can be used again afterwards.
void Index::Transaction::rollback() {
    if (staged_) {
        staged_->files.clear();
        staged_->albums.clear();
    }
}

// Checks and describes a file already placed in the library folder, and returns the asset as it
// will be after commit(). Nothing is written to the index here.
base::Result<Asset> Index::Transaction::insertFile(const NewAssetInfo& info) {
    namespace fs = std::filesystem;
    if (!index_ || !staged_) return base::Error("the transaction is finished");
    fs::path root;
    {
        // The root is copied and the lock released, so that reading the file below does not block
        // the index. On a closed index `root` stays empty, which is the test that follows.
        std::lock_guard lock(index_->impl_->mutex);
        if (index_->impl_->db) root = index_->impl_->root;
    }
    if (root.empty()) return base::Error("the photo library is closed");
    std::error_code ec;
    fs::path file = fs::weakly_canonical(info.file, ec);
    if (ec || !info.file.is_absolute()) return base::Error("not a file in the library: " + info.file.string());
    // With the root /p, the file /p/2024/a.jpg gives "2024/a.jpg", while /q/a.jpg gives
    // "../q/a.jpg" and is refused. Links were resolved above, so one that leads out of the library
    // is refused by where it points.
    fs::path rel = file.lexically_relative(root);
    std::string relText = rel.generic_string();
    if (rel.empty() || relText == "." || relText.rfind("..", 0) == 0)
        return base::Error(info.file.string() + " is not inside the library folder " + root.string());
    struct stat st {};
    // Refuses missing files, folders, devices and the like. lstat does not follow a link that may
    // have taken the file's place since its path was resolved.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return base::Error(info.file.string() + " is not a plain file");
    MediaType kind = detail::kindForFileName(file.filename().string());
    if (kind == MediaType::Unknown) return base::Error(info.file.string() + " is not a picture or video file name");
    detail::FileRecord r = detail::describeFile(root, relText, kind);
    if (!r.available) return base::Error("cannot index " + info.file.string() + ": " + r.warning);
    // The caller's date and place win over those described from the file. They last, because
    // commit() marks the row created_here and updateRecord() then leaves them alone.
    if (info.creationDate) r.creationDate = *info.creationDate;
    if (info.location) r.location = info.location;
    // The identifier is made now, so that the caller can pass it to addToAlbum() before the
    // commit.
    Staged::File f{std::move(r), detail::newUUID(), info};
    if (f.info.originalFilename.empty()) f.info.originalFilename = f.record.filename;

    Asset a;
    a.localIdentifier = f.localId;
    a.mediaType = f.record.kind;
    a.mediaSubtypes = f.record.subtypes;
    a.pixelWidth = f.record.pixelWidth;
    a.pixelHeight = f.record.pixelHeight;
    a.creationDate = f.record.creationDate;
    a.modificationDate = f.record.modificationDate;
    a.location = f.record.location;
    a.duration = f.record.duration;
    a.favorite = info.favorite;
    a.hidden = info.hidden;
    a.filename = f.record.filename;
    a.originalFilename = f.info.originalFilename;
    a.orientation = f.record.orientation;
    a.filePath = root / relText;
    // commit() replaces a row with the same path, so a second staging of one file would delete the
    // row of the first, whose identifier the caller already holds.
    for (const Staged::File& other : staged_->files)
        if (other.record.relPath == f.record.relPath) return base::Error(info.file.string() + " is staged twice");
    staged_->files.push_back(std::move(f));
    return a;
}

// The album is checked now and kept by title, as album_members stores it. The asset is checked in
// commit(), since it may still be staged.
base::Status Index::Transaction::addToAlbum(const std::string& assetIdentifier, const AssetCollection& album) {
    if (!index_ || !staged_) return base::Error("the transaction is finished");
    if (album.assetCollectionType != AssetCollectionType::Album)
        return base::Error("assets can only be added to user albums");
    std::string title;
    {
        std::lock_guard lock(index_->impl_->mutex);
        Statement q(index_->impl_->db, "SELECT title FROM albums WHERE local_id = ?");
        q.bind(1, album.localIdentifier);
        if (q.step() != SQLITE_ROW) return base::Error("no album " + album.localIdentifier + " in the library");
        title = q.text(0);
    }
    staged_->albums.emplace_back(assetIdentifier, title);
    return {};
}

// Writes all staged files and album entries in one transaction, then pairs live photos in a second
// one. The result lists the identifiers inserted, removed and changed.
base::Result<LibraryChange> Index::Transaction::commit() {
    LibraryChange change;
    if (!index_ || !staged_ || (staged_->files.empty() && staged_->albums.empty())) return change;
    Impl& impl = *index_->impl_;
    std::lock_guard lock(impl.mutex);
    if (!impl.db) return base::Error("the photo library is closed");
    if (auto s = detail::exec(impl.db, "BEGIN IMMEDIATE"); !s) return base::Error("cannot write the photo index: " + s.error());
    // Undoes the database work but keeps the staged data, so commit() can be called again after a
    // failure.
    auto fail = [&](const std::string& why) -> base::Result<LibraryChange> {
        detail::exec(impl.db, "ROLLBACK");
        return base::Error("cannot write the photo index: " + why);
    };
    const double now = base::currentDate().sinceReferenceDate;
    for (const Staged::File& f : staged_->files) {
        Statement find(impl.db, "SELECT local_id FROM assets WHERE path = ?");
        find.bind(1, f.record.relPath);
        // The path may be in the index already, for instance when a scan saw the file before this
        // commit. That row is replaced: its identifier is reported as removed, its album entries
        // go with it, and the file gets the identifier insertFile() promised.
        if (find.step() == SQLITE_ROW) {
            change.removedIdentifiers.push_back(find.text(0));
            Statement del(impl.db, "DELETE FROM assets WHERE path = ?");
            del.bind(1, f.record.relPath);
            if (auto s = del.run(); !s) return fail(s.error());
        }
        if (auto s = impl.insertRecord(f.record, f.localId, now, true, f.info.originalFilename); !s) return fail(s.error());
        if (f.info.favorite || f.info.hidden) {
            Statement flags(impl.db, "UPDATE assets SET favorite = ?, hidden = ? WHERE local_id = ?");
            flags.bind(1, std::int64_t(f.info.favorite)).bind(2, std::int64_t(f.info.hidden)).bind(3, f.localId);
            if (auto s = flags.run(); !s) return fail(s.error());
        }
        change.insertedIdentifiers.push_back(f.localId);
    }
    for (const auto& [assetId, title] : staged_->albums) {
        // Files are inserted before this loop, so an asset staged in the same transaction is
        // found. An unknown identifier selects no row and so inserts nothing.
        Statement q(impl.db, "INSERT OR IGNORE INTO album_members (title, asset_id) SELECT ?, id FROM assets WHERE local_id = ?");
        q.bind(1, title).bind(2, assetId);
        if (auto s = q.run(); !s) return fail(s.error());
        // No change means either that the asset is in the album already, which is fine, or that it
        // does not exist, which fails the whole commit. The query tells the two apart.
        if (sqlite3_changes(impl.db) == 0) {
            Statement exists(impl.db, "SELECT 1 FROM assets WHERE local_id = ?");
            exists.bind(1, assetId);
            if (exists.step() != SQLITE_ROW) return fail("no asset " + assetId + " to add to the album " + title);
        }
        // An asset new in this commit is reported as inserted and not as changed as well.
        if (std::find(change.insertedIdentifiers.begin(), change.insertedIdentifiers.end(), assetId) ==
            change.insertedIdentifiers.end())
            change.changedIdentifiers.push_back(assetId);
    }
    if (auto s = detail::exec(impl.db, "COMMIT"); !s) return fail(s.error());
    // Counted under the lock and once the COMMIT has succeeded, so a failed attempt leaves the
    // number as it was.
    ++impl.commits;
    // Cleared so that calling commit() again does not insert the same files twice.
    staged_->files.clear();
    staged_->albums.clear();
    // New files may complete a live photo, and a new folder gets its album.
    if (auto paired = impl.reconcileLivePhotos()) {
        // An older picture can change here when its video has just been added; it is reported as
        // changed, while assets new in this commit stay listed as inserted.
        for (const std::string& id : *paired)
            if (std::find(change.insertedIdentifiers.begin(), change.insertedIdentifiers.end(), id) ==
                change.insertedIdentifiers.end())
                change.changedIdentifiers.push_back(id);
    } else {
        // The files are committed by now, so a failed pairing is logged and the commit still
        // counts as done. The next call of reconcileLivePhotos() works from all rows again and can
        // make up for it.
        base::log::warning("photo library: cannot pair live photos: " + paired.error());
    }
    return change;
}

}  // namespace photos
