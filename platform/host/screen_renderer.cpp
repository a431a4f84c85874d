#include "platform/host/screen_renderer.h"

#include <algorithm>

#include "platform/base/dispatch.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/animator.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/layer.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace host {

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
    ctx.save();
    ctx.setFillColor(background_);
    ctx.setBlendMode(gfx::BlendMode::Copy);
    ctx.fillRect(bounds);
    ctx.restore();

    for (const auto& window : ui::Window::visibleWindows()) {
        const ui::LayerPtr& layer = window->layer();
        if (layer->isHidden()) continue;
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
