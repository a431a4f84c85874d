#include "platform/host/screen_renderer.h"

#include <algorithm>

#include "platform/base/dispatch.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/calling_thread.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/animator.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/layer.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace host {

namespace {

// Whether a window's layer paints every pixel of the screen opaquely before anything else it draws:
// an opaque background colour over bounds that cover the screen, placed without turning or scaling,
// at full opacity and without rounding, mask or animation. The screen's own background is then
// covered entirely and need not be filled.
bool coversScreen(const ui::Layer& layer, const gfx::Rect& screen) {
    const auto bg = layer.backgroundColor();
    if (layer.isHidden() || layer.hasAnimations() || layer.opacity() < 1 || layer.mask() || !bg || bg->isPattern() ||
        bg->alpha() < 1 || layer.cornerRadius() > 0)
        return false;
    const gfx::Transform3D t = layer.transformToSuperlayer();
    if (!t.isAffine()) return false;
    const gfx::AffineTransform a = t.affine();
    if (a.a != 1 || a.b != 0 || a.c != 0 || a.d != 1) return false;
    const gfx::Rect covered = a.apply(layer.bounds().standardized());
    return covered.minX() <= screen.minX() && covered.minY() <= screen.minY() && covered.maxX() >= screen.maxX() &&
           covered.maxY() >= screen.maxY();
}

}  // namespace

// The live renderers, and the one layer redraw handler that serves them all. Main thread only.
struct RendererRegistry {
    std::vector<ScreenRenderer*> renderers;

    static RendererRegistry& get() {
        static auto* r = new RendererRegistry();  // lives for the process
        return *r;
    }

    void add(ScreenRenderer* r) {
        renderers.push_back(r);
        if (renderers.size() == 1) {
            ui::Layer::setNeedsDisplayHandler([](const ui::Layer& layer) {
                // Window trees change only on the main thread; anything else is off screen.
                if (!base::DispatchQueue::isMainThread()) return;
                const ui::Layer* root = layer.rootLayer();
                for (ScreenRenderer* renderer : get().renderers) renderer->layerChanged(*root);
            });
        }
    }

    void remove(ScreenRenderer* r) {
        renderers.erase(std::remove(renderers.begin(), renderers.end(), r), renderers.end());
        if (renderers.empty()) ui::Layer::setNeedsDisplayHandler(nullptr);
    }
};

struct ScreenRenderer::Observers {
    std::vector<base::ObserverToken> tokens;
};

ScreenRenderer::ScreenRenderer() : background_(gfx::Color::whiteColor()), observers_(std::make_unique<Observers>()) {
    RendererRegistry::get().add(this);
    auto& centre = base::NotificationCenter::defaultCenter();
    for (const char* name : {ui::kWindowDidBecomeVisible, ui::kWindowDidBecomeHidden, ui::kScreenDidChangeBounds,
                             ui::kKeyboardWillShow, ui::kKeyboardWillHide, ui::kKeyboardDidChangeFrame}) {
        observers_->tokens.push_back(centre.addObserver(name, nullptr, [this](const base::Notification&) {
            if (base::DispatchQueue::isMainThread()) markDirty();
        }));
    }
}

ScreenRenderer::~ScreenRenderer() {
    observers_.reset();
    RendererRegistry::get().remove(this);
}

void ScreenRenderer::layerChanged(const ui::Layer& root) {
    if (dirty_) return;
    if (std::find(windowLayers_.begin(), windowLayers_.end(), &root) != windowLayers_.end()) markDirty();
}

void ScreenRenderer::markDirty() {
    dirty_ = true;
    if (notified_) return;
    notified_ = true;
    if (needsRenderHandler) needsRenderHandler();
}

void ScreenRenderer::setNeedsRender() { markDirty(); }

void ScreenRenderer::setBackgroundColor(const gfx::Color& color) {
    background_ = color;
    markDirty();
}

void ScreenRenderer::setShowsKeyboard(bool shows) {
    if (showsKeyboard_ == shows) return;
    showsKeyboard_ = shows;
    markDirty();
}

bool ScreenRenderer::renderIfNeeded() {
    const std::vector<std::shared_ptr<ui::Window>> windows = ui::Window::visibleWindows();
    for (const auto& w : windows) w->layoutIfNeeded();

    std::vector<const ui::Layer*> layers;
    layers.reserve(windows.size());
    for (const auto& w : windows) layers.push_back(w->layer().get());
    if (layers != windowLayers_) {
        windowLayers_ = std::move(layers);
        dirty_ = true;
    }
    // Running animations ask for a redraw of their layers at every tick of the animator, so they
    // arrive here as changes; this only tells the host that more frames are coming.
    animating_ = ui::Animator::shared().runningCount() > 0;
    if (!dirty_) {
        notified_ = false;
        return false;
    }
    draw();
    dirty_ = false;
    notified_ = false;
    return true;
}

gfx::ImagePtr ScreenRenderer::currentFrame() {
    renderIfNeeded();
    return frame_;
}

void ScreenRenderer::draw() {
    // A frame is many small pieces of pixel work: they stay on this thread.
    gfx::CallingThreadPixelWork keep;
    ui::Screen& screen = ui::Screen::main();
    const gfx::Rect bounds = screen.bounds();
    const double scale = screen.scale();
    int pw = 0, ph = 0;
    if (!gfx::ImageRenderer::pixelSizeFor(bounds.size, scale, &pw, &ph)) return;
    if (!context_ || context_->width() != pw || context_->height() != ph) {
        context_ = gfx::BitmapContext::create(pw, ph, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3(),
                                              gfx::BitmapContext::Origin::TopLeft, scale);
        if (!context_) return;
    }
    gfx::BitmapContext& ctx = *context_;
    // The last frame lets go of the pixels, so that drawing need not copy them first (unless
    // someone else still holds that frame).
    frame_.reset();
    const std::vector<std::shared_ptr<ui::Window>> windows = ui::Window::visibleWindows();
    if (windows.empty() || !coversScreen(*windows.front()->layer(), bounds)) {
        ctx.save();
        ctx.setFillColor(background_);
        ctx.setBlendMode(gfx::BlendMode::Copy);
        ctx.fillRect(bounds);
        ctx.restore();
    }

    for (const auto& window : windows) {
        const ui::LayerPtr& layer = window->layer();
        if (layer->isHidden()) continue;
        // What seldom changes on screen keeps its pictures between frames.
        layer->setCachesSmallTrees(true);
        // The window's own placement on the screen (its animated value, when it moves).
        const gfx::Transform3D toScreen =
            layer->hasAnimations() ? layer->presentationLayer()->transformToSuperlayer() : layer->transformToSuperlayer();
        ctx.save();
        ctx.concatCTM(toScreen.affine());
        layer->renderInContext(ctx);
        ctx.restore();
    }

    if (showsKeyboard_ && ui::Keyboard::shared().isVisible()) {
        const gfx::Rect k = ui::Keyboard::shared().frame();
        ctx.save();
        ctx.setFillColor(gfx::Color::p3(209, 212, 217));
        ctx.fillRect(k);
        ctx.setFillColor(gfx::Color::p3(180, 183, 189));
        ctx.fillRect({k.x(), k.y(), k.width(), 1.0 / scale});
        ctx.restore();
    }

    frame_ = ctx.makeImage();
    ++renderCount_;
}

}  // namespace host
