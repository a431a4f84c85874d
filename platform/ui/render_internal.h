#pragma once
// Drawing helpers shared by the layer renderer, the materials and the views that cache what they
// draw. Internal to platform/ui: nothing above the layer includes it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/gfx/context.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"

namespace ui::detail {

// How many device pixels one unit of user space covers (the square root of the determinant).
double deviceScaleOf(const gfx::AffineTransform& m);

// The rectangle rounded by `radius`, which is cut to half the shorter side; a plain rectangle for no
// radius or no corners.
gfx::Path roundedRectPath(const gfx::Rect& rect, double radius, unsigned corners);

// Whole device pixels, y up from the bottom of a bitmap (the context's device space).
struct DeviceRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    gfx::Rect rect() const { return gfx::Rect(x, y, w, h); }
};

// The device pixels that cover a user-space rectangle, limited to the context's bitmap.
DeviceRect deviceRectFor(const gfx::BitmapContext& ctx, const gfx::Rect& user);

// A transparent context over `dev` whose user space is `userToDevice` (of the original context):
// same colour space, origin and scale as `like`, so drawing there lands on the same pixels, moved by
// (-dev.x, -dev.y). With `target`, it draws into that bitmap (of the rectangle's size).
std::unique_ptr<gfx::BitmapContext> offscreenFor(const gfx::BitmapContext& like, const DeviceRect& dev,
                                                 const gfx::AffineTransform& userToDevice,
                                                 gfx::BitmapPtr target = nullptr);

// Draws a bitmap onto device pixels one to one, with the context's clip and alpha. Without
// `keepShadow` the context's shadow is left out.
void compositeDevice(gfx::BitmapContext& ctx, const DeviceRect& dev, const gfx::Bitmap& bitmap, bool keepShadow = false);

// Draws a picture upright in a y-down user space, whatever the context's origin.
void drawImageUpright(gfx::BitmapContext& ctx, const gfx::Rect& rect, const gfx::ImagePtr& image);

// A picture of some drawing at device resolution, kept while what is drawn and where it lands on the
// device pixels stay the same, so an unchanged drawing costs one blit instead of its drawing (text is
// drawn as glyph outlines, about a millisecond for a short label at scale 3).
//
// The drawing is made once into a transparent bitmap over the device pixels that `area` covers, with
// the context's transform moved by whole pixels, so the cached pixels are the ones the drawing would
// make in place; it is drawn again when `version` changes, when `area` changes, or when the context's
// transform differs in anything but a whole-pixel move (another scale, turn or sub-pixel phase). The
// picture is composited with the context's clip, alpha and shadow. The result matches drawing in place
// up to the rounding of one composite (a step of 1/255 where edges are partly covered).
//
// A few pictures are kept, the latest used first, so a drawing that shows at two scales in one frame
// (on screen and in a material's backdrop, which is captured at a lower resolution) keeps both.
//
// Drawing that paints outside `area` is cut there (callers clip to it anyway), and drawing that reads
// the context (its clip, its pixels) must not use the cache. Areas above kMaxPixels device pixels, and
// contexts in another blend mode than normal, are drawn in place every time.
//
// Any thread; the drawing itself runs without the cache's lock held.
class DrawingCache {
public:
    static constexpr double kMaxPixels = 4096.0 * 1024.0;
    static constexpr std::size_t kEntries = 3;

    // With `snap`, a picture made at another sub-pixel phase is used too, moved to the nearest whole
    // pixels (for drawing that is blurred right after, where half a pixel does not show).
    void draw(gfx::BitmapContext& ctx, const gfx::Rect& area, std::uint64_t version,
              const std::function<void(gfx::BitmapContext&)>& drawing, bool snap = false);
    // Forgets the picture.
    void clear();
    // How many times the drawing ran through the cache (for tests).
    std::uint64_t drawCount() const;

private:
    struct Entry {
        std::uint64_t version = 0;
        gfx::Rect area;
        double a = 1, b = 0, c = 0, d = 1;     // the transform's linear part
        double tx = 0, ty = 0;                 // its translation when drawn
        const gfx::ColorSpace* space = nullptr;
        gfx::BitmapContext::Origin origin = gfx::BitmapContext::Origin::BottomLeft;
        double scale = 1;
        DeviceRect dev;                        // where the picture landed (the painted part only)
        gfx::BitmapPtr bitmap;                 // nullptr when nothing was painted
    };
    static bool matches(const Entry& e, const gfx::BitmapContext& ctx, const gfx::Rect& area, std::uint64_t version,
                        bool snap);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const Entry>> entries_;   // the latest used first
    std::uint64_t drawCount_ = 0;
};

// The picture a layer keeps of itself and its sublayers when its superlayer caches its sublayers
// (Layer::setCachesSublayers), with what the renderer learnt about the tree.
struct SubtreeCache {
    DrawingCache pictures;
    std::mutex mutex;                       // guards the fields below
    std::uint64_t checkedVersion = ~std::uint64_t{0};
    bool checkedSmallOnly = false;          // whether the check asked for a small tree
    bool cacheable = false;                 // at checkedVersion: no animations, no materials in the tree
    std::uint64_t lastVersion = ~std::uint64_t{0};
    int misses = 0;                         // pictures made again in a row
    int direct = 0;                         // renders left to draw in place after many misses
    bool directWhileChanging = false;       // the misses were changes: a render without one ends it
};

}  // namespace ui::detail
