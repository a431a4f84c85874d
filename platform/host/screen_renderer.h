#pragma once
// host::ScreenRenderer: draws the device screen: every visible window's layer tree, bottom to top
// (by level, then by the order they were shown), into one Display P3 bitmap of the screen's pixel
// size (its bounds in points times its scale, sides swapped in landscape). Where no window covers
// the screen it shows the background colour (white: a plain screen until the application shows
// its windows).
//
// It draws only when something changed: a layer of a visible window reported a change (the layer
// redraw handler, which the renderer installs; running animations ask for it at every tick of the
// animator), a window was shown or hidden, or the screen turned. Animations show at the clock's time.
// renderIfNeeded() first runs the windows' pending layout passes, as a device does before it
// draws; with nothing changed it draws nothing and keeps the last frame.
//
// A large frame is drawn in horizontal bands at once, each on a thread of its own (the calling
// thread draws one and takes over bands no worker has started), every band from the same layout and
// animation time; the bands' pixels are those of a frame drawn in one piece. The window trees are
// only read meanwhile, and the main thread waits for the bands before it goes on.
//
// Main thread only. Changes made off the main thread are never on screen (window trees live on the
// main thread), so they are ignored. Several renderers may exist at once (each hears every change).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace gfx {
class BitmapContext;
}
namespace ui {
class Layer;
}

namespace host {

class ScreenRenderer {
public:
    ScreenRenderer();
    ~ScreenRenderer();
    ScreenRenderer(const ScreenRenderer&) = delete;
    ScreenRenderer& operator=(const ScreenRenderer&) = delete;

    // Lays out the visible windows and draws a new frame when something changed. True when it drew.
    bool renderIfNeeded();
    // Marks the screen as changed, so that the next renderIfNeeded() draws.
    void setNeedsRender();
    // Whether the next renderIfNeeded() will draw as far as is known without laying out.
    bool needsRender() const { return dirty_; }
    // Whether animations were running at the last renderIfNeeded() (more frames are coming).
    bool isAnimating() const { return animating_; }

    // The last frame drawn (nullptr before the first). Its scale is the screen's.
    gfx::ImagePtr frame() const { return frame_; }
    // renderIfNeeded(), then the frame.
    gfx::ImagePtr currentFrame();
    // How many frames were drawn.
    std::uint64_t renderCount() const { return renderCount_; }

    // Called (main thread) when the screen goes from unchanged to changed, so that a host can
    // schedule a frame. Not called again until the next renderIfNeeded().
    std::function<void()> needsRenderHandler;

    // What shows where no window covers the screen; white by default.
    void setBackgroundColor(const gfx::Color& color);
    // Whether the on-screen keyboard's area is drawn (a plain panel) while ui::Keyboard is shown. The
    // desktop host turns it on; off by default, so snapshots show the application's windows only.
    void setShowsKeyboard(bool shows);

    // How many bands a frame is drawn in: 0 (the default) picks by the machine's cores, at most
    // kMaxBands, and bands of at least kMinBandRows pixel rows; 1 draws in one piece.
    static constexpr int kMaxBands = 4;
    static constexpr int kMinBandRows = 256;
    void setBandCount(int bands);
    // The bands the last frame was drawn in.
    int lastBandCount() const { return lastBands_; }

private:
    friend struct RendererRegistry;
    void layerChanged(const ui::Layer& root);
    void markDirty();
    void draw();
    int bandsFor(int pixelRows) const;

    gfx::Color background_;
    bool showsKeyboard_ = false;
    bool dirty_ = true;
    bool animating_ = false;
    bool notified_ = false;
    std::vector<const ui::Layer*> windowLayers_;   // the visible windows' layers at the last check, bottom up
    std::unique_ptr<gfx::BitmapContext> context_;                 // a frame in one piece
    std::vector<std::unique_ptr<gfx::BitmapContext>> bandContexts_;   // a frame in bands
    gfx::BitmapPtr bandFrame_;                                      // the bands' pixels put together
    int bandCount_ = 0;
    int lastBands_ = 0;
    gfx::ImagePtr frame_;
    std::uint64_t renderCount_ = 0;
    struct Observers;
    std::unique_ptr<Observers> observers_;
};

}  // namespace host
