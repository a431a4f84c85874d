#pragma once
// WidgetDataManager: the widget lists' store, as far as the editors write it: pictures handed over
// by a save sheet's widget targets become single-picture entries of the list of their size.
//
// The lists live in the app group's settings suite under "Small", "Medium" and "Large", each an
// array of dictionaries of strings, newest first; the pictures lie in the root of the group
// container. An entry is {"name": key + todayString + "-N-i", "filename": stamp + ".jpg" (JPEG at
// 0.85) or ".png" (when JPEG gives nothing), "layout": the size's default layout}.
//
// Every list change is one locked read-modify-write of the suite, made after the picture file was
// written, so that concurrent saves (this process's or a plug-in's) lose no entry; file names are
// taken exclusively, the next free stamp when one is taken.
//
// Loading, rewriting, deleting and migrating the lists belong to the widget lists themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image.h"

namespace vl {

// The widget kinds: 1 small photo, 2 medium photo, 3 large photo, 4 small calendar, 5 medium
// calendar.
using WidgetType = long;

class WidgetDataManager {
public:
    // The process-wide manager (created once, thread-safe).
    static WidgetDataManager& defaultManager();

    // The suite key of a type ("Small", "Medium", "Large"; "" for any other).
    static std::string keyForType(WidgetType type);
    // The type's default layout: 1, 8, 13 (1 for any other).
    static long defaultLayoutForType(WidgetType type);
    // The longest side a stored picture keeps, in pixels: the screen width in pixels, halved for
    // the small kinds.
    static long pictureLimitForType(WidgetType type);

    // Stores each image as a single-picture entry of `type`'s list, on a global queue; then reloads
    // the widget timelines and calls `completion` on the main queue with whether every image was
    // stored. An empty list, or a type without a list, stores nothing and reports false.
    void saveToWidgetWithImageArray(std::vector<gfx::ImagePtr> images, WidgetType type,
                                    std::function<void(bool allStored)> completion);

private:
    WidgetDataManager() = default;
};

// Writes one picture and prepends its entry; false when nothing was stored. Any thread.
bool storeWidgetPicture(const gfx::ImagePtr& image, WidgetType type, std::size_t count, std::size_t index);

}  // namespace vl
