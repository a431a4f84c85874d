#pragma once
// The Files browser: the screen that opens pictures and movies from the user's folders (import)
// and that saves a copy of a file into a folder the user chooses (export).
//
// Import. The browser starts in a folder (by default the user's Pictures folder, else the home
// folder) and lists its sub-folders, then its files, by name. A strip of places (Home, Desktop,
// Documents, Downloads, Pictures, Videos: those that exist) and an "up" button move between
// folders; tapping a folder opens it. Hidden entries (names starting with ".") are not listed.
// Symbolic links are listed under their own name and act as what they point to (a link to a
// folder opens that folder; a link to a file picks the file it resolves to); dangling links are
// not listed. Files of the requested content types can be picked, the others show dimmed. With
// single selection a tap picks the file at once; with multiple selection taps toggle check marks
// and "Open" picks them in the order they were checked. Picked files are reported as absolute
// paths with every link resolved.
//
// Export. The browser lists folders only (files show dimmed for orientation), with a name field
// ("Save As") under the list, prefilled with the suggested name. "Save" copies each source file
// into the folder shown: see exportFileCopy(). A name that is not a plain file name is refused with
// a message and nothing is written; a failed copy (a folder without write access, a full disk)
// shows its message, is reported to failed(), leaves nothing in the folder, and keeps the screen
// open so that another folder can be chosen. "Cancel" reports Cancelled, never Saved.
//
// The browser does not dismiss itself: whoever presents it dismisses it from the completion.
// Main thread only, except the free functions, which may run on any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/ui/view_controller.h"

namespace services {

// A content type: its identifier and the file extensions (lower case, without the point) that
// carry it.
struct FileType {
    std::string identifier;
    std::vector<std::string> extensions;
    friend bool operator==(const FileType&, const FileType&) = default;
};

namespace FileTypes {
const FileType& image();           // "public.image": jpg jpeg png heic heif webp gif tif tiff bmp avif
const FileType& jpeg();            // "public.jpeg": jpg jpeg
const FileType& png();             // "public.png"
const FileType& heic();            // "public.heic": heic heif
const FileType& webp();            // "org.webmproject.webp"
const FileType& gif();             // "com.compuserve.gif"
const FileType& movie();           // "public.movie": mp4 mov m4v
const FileType& mpeg4();           // "public.mpeg-4": mp4 m4v
const FileType& quickTimeMovie();  // "com.apple.quicktime-movie": mov
}  // namespace FileTypes

// Whether the file's extension (any case) is one of the types'. An empty list accepts every file.
bool fileMatchesTypes(const std::filesystem::path& file, const std::vector<FileType>& types);

// The extension a file of this content should carry, read from its first bytes ("jpg", "png",
// "heic", "webp", "gif", "mp4", "mov"); else the file's own extension (lower case); empty when
// neither says anything.
std::string preferredExtensionForFile(const std::filesystem::path& file);

// The name an exported copy gets: `name` with surrounding blanks removed, followed by "." and
// `extension` unless it already ends with an extension of the same content (".JPEG" counts for
// "jpg"). An error when the name is not a plain file name (empty, ".", "..", a "/", a NUL, a
// control character), or when it starts with "." (a hidden file would vanish from view).
base::Result<std::string> exportFileName(const std::string& name, const std::string& extension);

// What to do when the folder already has a file of the chosen name.
enum class ExistingFilePolicy {
    KeepBoth,  // the copy gets "name 2.ext", "name 3.ext", ...
    Replace,   // the copy replaces the file (atomically)
    Fail,      // an error
};

// Copies `source` into `folder` under exportFileName(name, extension of the source's content),
// atomically: the bytes go to a hidden temporary file in the folder, are flushed to disk, and are
// then renamed to the final name; on any failure the temporary file is removed and nothing else
// has changed. Returns the path written. Errors: a refused name, a source that is not a readable
// regular file, a folder that does not exist or cannot be written.
base::Result<std::filesystem::path> exportFileCopy(const std::filesystem::path& source,
                                                   const std::filesystem::path& folder, const std::string& name,
                                                   ExistingFilePolicy existing = ExistingFilePolicy::KeepBoth);

// A place in the strip.
struct FolderPlace {
    std::string title;            // "Home", "Desktop", ...
    std::filesystem::path path;
};
// The user's places that exist now: the home folder, then the XDG user folders Desktop,
// Documents, Downloads, Pictures and Videos (from user-dirs.dirs, else their usual names).
std::vector<FolderPlace> standardPlaces();

// One listed entry of a folder.
struct FolderEntry {
    std::string name;                  // as listed (a link's own name)
    std::filesystem::path path;        // the listed path
    std::filesystem::path resolved;    // with every link resolved
    bool isFolder = false;
    bool isLink = false;
    std::uintmax_t size = 0;           // files
    double modified = 0;               // seconds since 2001-01-01 (base::Clock::wallNow's reference)
};
// The entries of `folder`: hidden and dangling entries left out, folders first, then files, each
// by name (case-insensitive). Unreadable folders give an error.
base::Result<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder);

// The outcome reported by the browser.
struct FilesResult {
    enum class Status { Picked, Saved, Cancelled };
    Status status = Status::Cancelled;
    std::vector<std::string> paths;    // picked files, or the copies written
};

class DocumentPickerDelegate {
public:
    virtual ~DocumentPickerDelegate() = default;
    // Import: the picked files. Export: the copies written.
    virtual void didPickDocuments(class FilesBrowserController& browser, const std::vector<std::string>& paths) {
        (void)browser;
        (void)paths;
    }
    virtual void wasCancelled(FilesBrowserController& browser) { (void)browser; }
    // Export: a save that failed (the screen stays open).
    virtual void didFailToExport(FilesBrowserController& browser, const std::string& error) {
        (void)browser;
        (void)error;
    }
};

class FilesBrowserController : public ui::ViewController {
public:
    enum class Mode { Import, Export };

    // Opening files of `contentTypes` (empty: any file).
    static std::shared_ptr<FilesBrowserController> forOpening(std::vector<FileType> contentTypes,
                                                              bool allowsMultipleSelection = false);
    // Saving copies of `sources`. `suggestedName` fills the name field (used for a single file; with
    // several, each copy keeps its source's name).
    static std::shared_ptr<FilesBrowserController> forExporting(std::vector<std::filesystem::path> sources,
                                                                std::string suggestedName = {});

    // Called once, with the final outcome (Picked, Saved or Cancelled).
    std::function<void(const FilesResult& result)> completion;
    // Called for each save that failed, with the message shown.
    std::function<void(const std::string& error)> failed;
    // Held weakly; told as well as the blocks.
    void setDelegate(const std::shared_ptr<DocumentPickerDelegate>& delegate) { delegate_ = delegate; }

    Mode mode() const { return mode_; }
    const std::vector<FileType>& contentTypes() const { return types_; }
    bool allowsMultipleSelection() const { return multiple_; }

    // The folder shown; opening another lists it (an unreadable one shows its message).
    const std::filesystem::path& directory() const { return directory_; }
    void setDirectory(const std::filesystem::path& folder);
    // The listed entries, and which can be chosen.
    const std::vector<FolderEntry>& entries() const { return entries_; }
    bool isSelectable(const FolderEntry& entry) const;
    // Export: the name in the field.
    std::string fileName() const;
    void setFileName(const std::string& name);
    // The message shown under the list (a refused name, a failed save, an unreadable folder).
    const std::string& message() const { return message_; }

    // What the controls do, for code and tests: choose the entry at `index` (open a folder, pick or
    // check a file), "Open" / "Save", "Cancel".
    void chooseEntry(std::size_t index);
    void confirm();
    void cancel();
    // Import with multiple selection: the checked files in order.
    std::vector<std::filesystem::path> checkedFiles() const { return checked_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    struct Views;

protected:
    FilesBrowserController();

private:
    void reload();
    void showMessage(std::string text, bool error);
    void finish(FilesResult result);
    void updateBar();
    void layoutViews();

    Mode mode_ = Mode::Import;
    std::vector<FileType> types_;
    bool multiple_ = false;
    std::vector<std::filesystem::path> sources_;
    std::string suggestedName_;
    std::filesystem::path directory_;
    std::vector<FolderEntry> entries_;
    std::vector<std::filesystem::path> checked_;
    std::string message_;
    bool finished_ = false;
    std::weak_ptr<DocumentPickerDelegate> delegate_;
    std::shared_ptr<Views> views_;
};

}  // namespace services
