#pragma once
// The library's index: one SQLite database of the assets found in the library folder.
//
// This header is for the photos layer itself (the library, the image manager and change requests);
// feature code goes through PhotoLibrary. The database is versioned (PRAGMA user_version), kept in
// WAL mode, written only inside transactions and queried only with bound parameters. A database
// that cannot be opened, is corrupt, belongs to something else, or lacks a table or column of the
// schema (a table replaced, a column dropped) is set aside (renamed to
// "<name>.broken-YYYYMMDD-HHMMSS") and a new one is built from the folder by the next scan. Paths
// read from it are resolved and kept inside the library folder.
//
// All operations are thread-safe; a scan never holds the database while it reads files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/photos/asset.h"

namespace photos {

// What changed in the library, as observers hear it.
struct LibraryChange {
    std::vector<std::string> insertedIdentifiers;
    std::vector<std::string> changedIdentifiers;
    std::vector<std::string> removedIdentifiers;
    bool empty() const {
        return insertedIdentifiers.empty() && changedIdentifiers.empty() && removedIdentifiers.empty();
    }
};

// What one scan of the folder did.
struct ScanReport {
    std::size_t added = 0;        // files new to the index
    std::size_t changed = 0;      // files whose size, modification time or inode changed
    std::size_t removed = 0;      // index rows whose file is gone
    std::size_t unchanged = 0;
    std::size_t unavailable = 0;  // media files indexed as unavailable (unreadable or corrupt)
    std::size_t filesRead = 0;    // files whose contents were read (headers and metadata only)
    LibraryChange change;         // the identifiers behind the counts (pairing changes included)
    bool anythingChanged() const { return !change.empty(); }
};

// One asset of a query: its row in the index and its identifier.
struct AssetRowRef {
    std::int64_t row = 0;
    std::string localIdentifier;
};

// A file written into the library folder by this program, to be indexed as a new asset.
struct NewAssetInfo {
    std::filesystem::path file;              // absolute; must lie inside the library folder
    std::optional<base::Date> creationDate;  // unset: from the file's metadata, as a scan would
    std::optional<Location> location;        // unset: from the file's GPS metadata
    std::string originalFilename;            // empty: the file's own name
    bool favorite = false;
    bool hidden = false;
};

class Index {
public:
    Index();
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    // Opens (or creates) the database file for the library folder `root`. A database that is not
    // ours, is corrupt, has a newer schema or tables that are not the schema's is set aside with a
    // warning and a new one is made; an error only when no database can be made at all (the
    // folder is not writable).
    base::Status open(const std::filesystem::path& databaseFile, const std::filesystem::path& root);
    void close();
    bool isOpen() const;
    const std::filesystem::path& root() const;
    const std::filesystem::path& databaseFile() const;

    // Brings the index up to date with the folder: new and changed files are read (headers and
    // metadata only, never pixels), files that are gone are removed, unchanged files are not opened
    // at all. One scan runs at a time; a second caller waits for the first to finish.
    ScanReport scan();

    // ---- Queries -------------------------------------------------------------------------------

    // The assets that match, in fetch order; `collection` (optional) restricts them to an album.
    // Unavailable assets and live photos' videos are never listed; hidden ones only with
    // options.includeHidden or from the Hidden album.
    std::vector<AssetRowRef> queryAssets(const FetchOptions& options, const AssetCollection* collection) const;
    // The assets of these rows, in the same order; a row that is gone gives an asset with only its
    // identifier and isAvailable false.
    std::vector<Asset> assetsForRows(const std::vector<AssetRowRef>& rows) const;
    // The assets with these identifiers (hidden and unavailable ones too), in the order given, or
    // sorted when options.sort is not Default; unknown identifiers are left out. Only the sort and
    // the fetch limit of the options apply.
    std::vector<AssetRowRef> queryIdentifiers(const std::vector<std::string>& identifiers,
                                              const FetchOptions& options) const;
    std::optional<Asset> assetWithIdentifier(const std::string& localIdentifier) const;
    // The user albums (one for each folder name holding media, in title order).
    std::vector<AssetCollection> userAlbums() const;
    std::size_t assetCount() const;

    // ---- Changes made by this program ----------------------------------------------------------

    // Flags kept in the index (never written into the file); they survive rescans.
    base::Status setFavorite(const std::string& localIdentifier, bool favorite);
    base::Status setHidden(const std::string& localIdentifier, bool hidden);

    // New assets, all or none: insertFile() reads each file's metadata as it is staged; commit()
    // writes every staged row in one database transaction and returns the change to pass to
    // PhotoLibrary::notifyChange(). A transaction destroyed without a commit writes nothing. When
    // a rescan indexed one of the files in between, the staged asset replaces that row (the change
    // then names the rescan's identifier as removed).
    class Transaction {
    public:
        ~Transaction();
        Transaction(Transaction&&) noexcept;
        Transaction& operator=(Transaction&&) = delete;
        Transaction(const Transaction&) = delete;

        // The asset the file will be once committed (its identifier is final). An error when the
        // file is not a plain file inside the library folder or is no picture or video we can read.
        base::Result<Asset> insertFile(const NewAssetInfo& info);
        // Also lists a staged or existing asset in a user album (besides the album of its folder).
        base::Status addToAlbum(const std::string& assetIdentifier, const AssetCollection& album);
        // Writes everything staged; on failure nothing is written. Committing twice, or with nothing
        // staged, writes nothing and succeeds.
        base::Result<LibraryChange> commit();
        // Drops everything staged.
        void rollback();

    private:
        friend class Index;
        struct Staged;
        explicit Transaction(Index* index);
        Index* index_;
        std::unique_ptr<Staged> staged_;
    };
    Transaction beginTransaction();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

namespace testing {
// How many files the index has opened to read their contents (metadata, headers, video probes)
// since the process started; a rescan over an unchanged folder adds nothing.
std::size_t fileReadCount();
}  // namespace testing

}  // namespace photos
