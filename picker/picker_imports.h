#pragma once
// The pickers' two other sources: "Album" opens the system photo picker, "Files" the Files
// browser. Pictures from either enter the selection as pictures, under the same maximum as the
// grids; in video mode both offer videos only, which enter as library assets (a movie from Files
// outside the library folder is first added to the library's own folder).
//
// Threads. The system picker's loads run on the concurrent queue "MyQueue", joined by a group; a
// Files pick is one task on the global default-priority queue. Every addition is one locked step of
// the selection (empty first for a maximum of 1, check the count, append), so loads that finish
// together never pass the limit; the host's main thread leaves the selection alone until the import
// ends (the loading overlay keeps the user from tapping), and the end runs on the main queue.
//
// Files are read up to kMaxImportFileBytes and decoded under the decoders' pixel cap and side
// limit; a file that fails is skipped and counted, and the end of the import shows one toast with
// the count.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picker/picked_media.h"
#include "platform/base/dispatch.h"
#include "platform/services/files_browser.h"
#include "platform/services/photo_picker.h"

namespace ui {
class ViewController;
}

namespace vl {

class PickerImporter : public services::PhotoPickerDelegate, public std::enable_shared_from_this<PickerImporter> {
public:
    static constexpr std::size_t kMaxImportFileBytes = std::size_t(256) << 20;

    static std::shared_ptr<PickerImporter> make() { return std::make_shared<PickerImporter>(); }
    PickerImporter();

    // --- Set by the picker ------------------------------------------------------------------------
    PickedMediaListPtr selection;
    long maxCount = 1;
    long assetType = 0;                 // 1: video mode
    bool videoAlbumLimitOne = false;    // the full-screen picker offers one video from "Album"
    // The controller that presents the system screens.
    std::function<std::shared_ptr<ui::ViewController>()> presenter;
    // Main thread: the system screen closed without an import (cancelled), and the end of an
    // import (after the last item; before the loading overlay goes).
    std::function<void()> albumClosed;
    std::function<void()> filesCancelled;
    std::function<void()> importEnded;

    // --- Actions -----------------------------------------------------------------------------------
    void albumAction();
    void fileAction();
    // The configuration and content types the actions use.
    services::PhotoPickerConfiguration albumConfiguration() const;
    std::vector<services::FileType> fileTypes() const;

    // The system picker while it is up (nullptr otherwise).
    const std::shared_ptr<services::PhotoPickerController>& imgPicker() const { return imgPicker_; }
    const std::shared_ptr<services::FilesBrowserController>& filesBrowser() const { return filesBrowser_; }
    bool isImporting() const { return importing_; }

    // The answers (the screens call them; tests may too).
    void didFinishPicking(services::PhotoPickerController& picker,
                          const std::vector<services::PickerResult>& results) override;
    void didPickDocuments(const std::vector<std::string>& paths);
    void documentPickerWasCancelled();

    // "3 files could not be used." (one per count).
    static std::string skippedMessage(std::size_t count);

private:
    // Runs on the worker: the item for one file, or an empty item (the file is skipped).
    MediaItem itemForFile(const std::string& path) const;
    MediaItem videoAssetForFile(const std::string& path) const;
    void endImport(std::size_t skipped);

    std::shared_ptr<base::DispatchQueue> imgQueue_;
    base::DispatchGroup imgGroup_;
    std::shared_ptr<services::PhotoPickerController> imgPicker_;
    std::shared_ptr<services::FilesBrowserController> filesBrowser_;
    bool importing_ = false;
};

}  // namespace vl
