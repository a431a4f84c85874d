#pragma once
// The watermark styles by WatermarkType. The styles themselves live with the watermark tools,
// above this folder; they register a factory here at start-up, and the watermark model makes its
// style view through the registry.
//
// The contract a style meets (the watermark model relies on this order): the factory makes the
// view with the full frame and runs its initView() only (not setupViews(): styles that size
// themselves to their text would shrink to the defaults first); the model then sets watermarkString and deviceString, sets thumb to false, calls
// setupWithTintColor() and setupViews() again, sets the view's alpha and snapshots it. After that
// second setupViews() the view must be fully drawn within its frame without being on screen, so
// setupViews() rebuilds its content each time it is called.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/view.h"

namespace vl {

// WatermarkType numbers: 0 to 12 name a style view (1 meaning no watermark); 13 is the user's own
// picture.
enum WatermarkType : long {
    WatermarkTypeDefault = 0,
    WatermarkTypeNone = 1,
    WatermarkTypeLocationDate = 2,
    WatermarkTypeBadge = 3,
    WatermarkTypeSign = 4,
    WatermarkTypeIcon = 5,
    WatermarkTypeDate = 6,
    WatermarkTypeUser = 7,
    WatermarkTypeShotOn = 8,
    WatermarkTypeLean = 9,
    WatermarkTypeLeftBottomDevice = 10,
    WatermarkTypeTwoLine = 11,
    WatermarkTypeShotFocus = 12,
    WatermarkTypeCustomImage = 13,
};

// What every watermark style view offers the model; the styles' own base view derives from it.
class WatermarkStyleView : public ui::View {
public:
    std::string watermarkString;                                         // first line
    std::string deviceString;                                            // second line
    bool thumb = true;                                                   // a small preview; false: full size
    gfx::Color watermarkTintColor = gfx::Color::displayP3(1, 1, 1, 1);
    gfx::Point position;

    // Stores the tint for the style to use in setupViews().
    virtual void setupWithTintColor(const gfx::Color& color) { watermarkTintColor = color; }
    // Lays out the style's content for the current frame, texts, tint and thumb; runs at creation
    // and again whenever the model asks. Empty here; each style overrides it.
    void setupViews() override {}
};

using WatermarkStyleFactory = std::function<std::shared_ptr<WatermarkStyleView>(const gfx::Rect& frame)>;

class WatermarkStyleRegistry {
public:
    // The process-wide registry (created once, thread-safe).
    static WatermarkStyleRegistry& shared();

    // Registers (or replaces, with an empty factory: removes) the style of a type.
    void registerStyle(long type, WatermarkStyleFactory factory);
    bool hasStyle(long type) const;
    // A new style view of the type with `frame`; nullptr when no style is registered for it or the
    // factory made none.
    std::shared_ptr<WatermarkStyleView> makeStyleView(long type, const gfx::Rect& frame) const;

private:
    WatermarkStyleRegistry() = default;
    mutable std::mutex mutex_;
    std::map<long, WatermarkStyleFactory> factories_;
};

}  // namespace vl
