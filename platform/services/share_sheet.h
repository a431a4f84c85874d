#pragma once
// The share sheet: what can be done with pictures and files on this desktop.
//
//   Save a Copy        the Files browser's export screen, into a folder the user chooses
//   Copy               the (first) picture to the clipboard (services::Clipboard::general()); a
//                      file that is no picture is copied as its path
//   Open with Default Application
//                      the desktop's opener (xdg-open) for each item, one file per run
//
// Pictures are written to this process's temporary folder first where an action needs a file
// (as PNG when they have transparency, else JPEG). When the action is done the sheet dismisses
// itself and calls completion(activity type, true); closing it (the close button, a tap beside a
// popover) calls completion(nullopt, false). A "Save a Copy" that is cancelled in the export screen
// returns to the sheet; a failed save stays in the export screen with its message.
//
// Presentation: presentFrom(presenter, anchor) shows the sheet as a popover at `anchor` on tablets and as a
// sheet on phones. Main thread only, except openWithDefaultApplication().

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/ui/view_controller.h"

namespace services {

struct ActivityItem {
    gfx::ImagePtr image;            // a picture, or
    std::filesystem::path file;     // a file
    static ActivityItem picture(gfx::ImagePtr image) { return {std::move(image), {}}; }
    static ActivityItem fileAt(std::filesystem::path file) { return {nullptr, std::move(file)}; }
};

namespace ActivityType {
inline constexpr char SaveCopy[] = "app.vistaloom.activity.saveCopy";
inline constexpr char CopyToClipboard[] = "app.vistaloom.activity.copy";
inline constexpr char OpenWithDefaultApplication[] = "app.vistaloom.activity.openWithDefaultApplication";
}  // namespace ActivityType

// Opens a file with the desktop's default application: `program` (xdg-open) started with
// posix_spawn and the absolute path as its one argument, never through a shell. Refuses (false,
// logged) a path that is not absolute, not a regular file, or holds control characters. The child
// is reaped in the background; with `exitStatus` the call waits and stores its exit status.
bool openWithDefaultApplication(const std::filesystem::path& file, const std::string& program = "xdg-open",
                                int* exitStatus = nullptr);

class ShareSheetController : public ui::ViewController {
public:
    explicit ShareSheetController(std::vector<ActivityItem> items);
    ~ShareSheetController() override;

    using Completion = std::function<void(const std::optional<std::string>& activityType, bool completed)>;
    // Called once.
    Completion completion;
    // The program "Open with Default Application" runs (tests replace it).
    std::string openProgram = "xdg-open";

    const std::vector<ActivityItem>& items() const { return items_; }
    // The activity types offered, in the order shown.
    std::vector<std::string> activityTypes() const;

    // Presents the sheet from `presenter`: a popover at `anchor` (its bounds) on a tablet, a sheet on
    // a phone.
    void presentFrom(ui::ViewController& presenter, const std::shared_ptr<ui::View>& anchor, bool animated = true);

    // What the rows do, for code and tests.
    void perform(const std::string& activityType);
    void close();

    // The files the actions use (pictures written to the temporary folder on first use).
    std::vector<std::filesystem::path> itemFiles();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    struct Views;

private:
    void finish(std::optional<std::string> activityType, bool completed);

    std::vector<ActivityItem> items_;
    std::vector<std::filesystem::path> files_;
    std::filesystem::path tempFolder_;
    bool finished_ = false;
    std::shared_ptr<Views> views_;
};

}  // namespace services
