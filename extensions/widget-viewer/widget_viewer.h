#pragma once
// The desktop widget: one stored widget of the widget lists shown in a small always-on-top window
// (the program vistaloom-widget), following the lists as they change.
//
// Command line:
//   --family small|medium|large   the widget size and its list (default small)
//   --style NAME                  the entry of that name (the first stored entry of a name); without
//                                 it, the first stored entry, the newest
//   --interval SECONDS            how long each picture of a group shows (default 900)
//   --show-date                   draw the calendar lines over the picture
//   --device NAME                 the device profile whose widget geometry to use
//   --snapshot FILE               write the widget's picture (PNG) at its pixel size and quit
//   --help, -h
//
// The timeline: a group's pictures one at a time, in group order (a single picture alone); at wall
// time t (seconds since the reference date) the picture shown is number floor(t / interval) mod n.
// Without an entry, or without a readable picture, the window shows the empty widget with the
// caption of its size.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/gfx/image.h"
#include "widgets/icon_info.h"
#include "widgets/widget_data_manager.h"

namespace host {
class WidgetWindow;
}

namespace vl {

struct WidgetViewerOptions {
    std::string family = "small";
    std::optional<std::string> style;
    double interval = 900;
    bool showDate = false;
    std::string device;
    std::string snapshot;
    bool help = false;
};

base::Result<WidgetViewerOptions> parseWidgetViewerOptions(int argc, const char* const* argv);
std::string widgetViewerUsage();

class WidgetViewer {
public:
    WidgetViewer(WidgetViewerOptions options, std::shared_ptr<IconInfo> iconInfo, double screenScale);
    ~WidgetViewer();

    // The list's type: 1 small, 2 medium, 3 large.
    WidgetType type() const;
    // The widget's size in points (the geometry row's size of the family).
    gfx::Size size() const;
    double scale() const { return scale_; }

    // Reads the list again and picks the entry.
    void reload();
    const WidgetModelPtr& entry() const { return entry_; }
    // The picture names of the timeline (valid names only).
    const std::vector<std::string>& pictureNames() const { return pictureNames_; }
    // The number of the picture shown at wall time `t`; -1 without pictures.
    long pictureIndexAt(double t) const;

    // The widget's picture at wall time `t`, size() points at scale() (transparent outside its
    // rounded corners).
    gfx::ImagePtr render(double t);

    // Shows the window, redraws at each picture change and after each reload announced by any
    // process. Main thread.
    void showWindow();
    host::WidgetWindow* window() const { return window_.get(); }
    // How many times the window's picture was drawn.
    std::uint64_t redrawCount() const { return redraws_; }

private:
    void redraw();
    void scheduleNextChange();

    WidgetViewerOptions options_;
    std::shared_ptr<IconInfo> iconInfo_;
    double scale_ = 1;
    WidgetModelPtr entry_;
    std::vector<std::string> pictureNames_;
    std::unique_ptr<host::WidgetWindow> window_;
    std::shared_ptr<void> reloadObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint64_t generation_ = 0;
    std::uint64_t redraws_ = 0;
};

// The program: options, device, the snapshot or the window. Returns the exit code.
int runWidgetViewer(int argc, char** argv);

}  // namespace vl
