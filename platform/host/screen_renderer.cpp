#include "platform/host/screen_renderer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/clock.h"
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

// The threads that draw a frame's bands: the caller of run() draws band 0 and every band no worker
// has started yet, so a frame never waits for a worker that did not get a core. One frame at a time
// (the main thread's); the threads live for the process.
class BandWorkers {
public:
    static BandWorkers& shared() {
        static auto* w = new BandWorkers();   // lives for the process
        return *w;
    }

    // Calls job(i) for every i in [0, count), band 0 on the calling thread, and returns when all are done.
    void run(int count, const std::function<void(int)>& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Jobs beyond the threads are taken in turn by whoever is free.
            const int wanted = std::min(count - 1, std::max(1, int(std::thread::hardware_concurrency()) - 1));
            while (int(threads_.size()) < wanted) threads_.emplace_back([this] { work(); });
            job_ = &job;
            count_ = count;
            next_ = 1;
            pending_ = count - 1;
        }
        wake_.notify_all();
        job(0);
        for (;;) {
            int band;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (next_ >= count_) break;
                band = next_++;
            }
            job(band);
            finish();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        job_ = nullptr;
    }

private:
    void finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0) done_.notify_all();
    }

    void work() {
        // A band is small pixel work too: it stays on its thread.
        gfx::CallingThreadPixelWork keep;
        for (;;) {
            int band;
            const std::function<void(int)>* job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return job_ && next_ < count_; });
                band = next_++;
                job = job_;
            }
            (*job)(band);
            finish();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0, next_ = 0, pending_ = 0;
};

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

void ScreenRenderer::setBandCount(int bands) {
    bandCount_ = std::clamp(bands, 0, kMaxBands);
    markDirty();
}

int ScreenRenderer::bandsFor(int pixelRows) const {
    int bands = bandCount_;
    if (bands == 0) bands = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, kMaxBands);
    return std::max(1, std::min(bands, pixelRows / kMinBandRows));
}

void ScreenRenderer::draw() {
    // A frame is many small pieces of pixel work: they stay on the threads that draw it.
    gfx::CallingThreadPixelWork keep;
    ui::Screen& screen = ui::Screen::main();
    const gfx::Rect bounds = screen.bounds();
    const double scale = screen.scale();
    int pw = 0, ph = 0;
    if (!gfx::ImageRenderer::pixelSizeFor(bounds.size, scale, &pw, &ph)) return;

    // What the frame shows, settled here on the main thread: every band draws the same.
    struct Placed {
        ui::LayerPtr layer;
        gfx::AffineTransform toScreen;
    };
    std::vector<Placed> placed;
    const std::vector<std::shared_ptr<ui::Window>> windows = ui::Window::visibleWindows();
    const bool fill = windows.empty() || !coversScreen(*windows.front()->layer(), bounds);
    for (const auto& window : windows) {
        const ui::LayerPtr& layer = window->layer();
        if (layer->isHidden()) continue;
        // What seldom changes on screen keeps its pictures between frames.
        layer->setCachesSmallTrees(true);
        // The window's own placement on the screen (its animated value, when it moves).
        const gfx::Transform3D toScreen =
            layer->hasAnimations() ? layer->presentationLayer()->transformToSuperlayer() : layer->transformToSuperlayer();
        placed.push_back({layer, toScreen.affine()});
    }
    std::optional<gfx::Rect> keyboard;
    if (showsKeyboard_ && ui::Keyboard::shared().isVisible()) keyboard = ui::Keyboard::shared().frame();
    const double now = base::Clock::now();
    const gfx::Color background = background_;

    // Draws the screen into a context whose user space is the screen's in points.
    auto drawScreen = [&](gfx::BitmapContext& ctx) {
        if (fill) {
            ctx.save();
            ctx.setFillColor(background);
            ctx.setBlendMode(gfx::BlendMode::Copy);
            ctx.fillRect(bounds);
            ctx.restore();
        }
        for (const Placed& p : placed) {
            ctx.save();
            ctx.concatCTM(p.toScreen);
            p.layer->renderInContext(ctx, now);
            ctx.restore();
        }
        if (keyboard) {
            const gfx::Rect& k = *keyboard;
            ctx.save();
            ctx.setFillColor(gfx::Color::p3(209, 212, 217));
            ctx.fillRect(k);
            ctx.setFillColor(gfx::Color::p3(180, 183, 189));
            ctx.fillRect({k.x(), k.y(), k.width(), 1.0 / scale});
            ctx.restore();
        }
    };

    // The last frame lets go of the pixels, so that drawing need not copy them first (unless
    // someone else still holds that frame).
    frame_.reset();
    const int bands = bandsFor(ph);
    lastBands_ = bands;
    if (bands <= 1) {
        bandContexts_.clear();
        bandFrame_.reset();
        if (!context_ || context_->width() != pw || context_->height() != ph) {
            context_ = gfx::BitmapContext::create(pw, ph, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3(),
                                                  gfx::BitmapContext::Origin::TopLeft, scale);
            if (!context_) return;
        }
        drawScreen(*context_);
        frame_ = context_->makeImage();
        ++renderCount_;
        return;
    }

    // Bands of whole points where the scale is whole, so each band's user space is the screen's
    // moved by whole pixels exactly (pictures kept by any band fit every other).
    context_.reset();
    const double rounded = std::round(scale);
    const int step = (std::fabs(scale - rounded) < 1e-9 && rounded >= 1) ? int(rounded) : 1;
    const int rows = (ph + bands - 1) / bands;
    const int bandRows = (rows + step - 1) / step * step;
    std::vector<int> tops;
    for (int y = 0; y < ph; y += bandRows) tops.push_back(y);
    const int count = int(tops.size());
    bandContexts_.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int h = std::min(bandRows, ph - tops[std::size_t(i)]);
        auto& c = bandContexts_[std::size_t(i)];
        if (!c || c->width() != pw || c->height() != h || c->scale() != scale) {
            c = gfx::BitmapContext::create(pw, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3(),
                                           gfx::BitmapContext::Origin::TopLeft, scale);
            if (!c) return;
        }
    }
    if (!bandFrame_ || bandFrame_.use_count() > 1 || bandFrame_->width() != pw || bandFrame_->height() != ph) {
        bandFrame_ = gfx::Bitmap::createUninitialized(pw, ph, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        if (!bandFrame_) return;
    }
    gfx::Bitmap& out = *bandFrame_;
    // Work the bands would wait on (a material's backdrop is made by the first band that draws it,
    // and the bands near a bar full of them would draw it all) starts first, one task each, beside
    // the bands.
    std::vector<std::function<void()>> preparations;
    const gfx::AffineTransform pointsToPixels = gfx::AffineTransform::scale(scale, scale);
    const gfx::ColorSpacePtr space = bandContexts_.front()->colorSpace();
    for (const Placed& p : placed) {
        std::vector<std::function<void()>> more =
            p.layer->renderPreparations(p.toScreen.concat(pointsToPixels), gfx::Rect(0, 0, pw, ph), now, space);
        for (auto& task : more) preparations.push_back(std::move(task));
    }
    const int prepared = int(preparations.size());
    BandWorkers::shared().run(prepared + count, [&](int job) {
        if (job < prepared) {
            preparations[std::size_t(job)]();
            return;
        }
        const int i = job - prepared;
        gfx::BitmapContext& ctx = *bandContexts_[std::size_t(i)];
        const int top = tops[std::size_t(i)];
        ctx.save();
        ctx.translate(0, -top / scale);
        drawScreen(ctx);
        ctx.restore();
        const gfx::Bitmap& band = ctx.bitmap();
        std::memcpy(out.row(top), band.row(0), band.byteCount());
    });
    frame_ = gfx::Image::make(bandFrame_, scale);
    ++renderCount_;
}

}  // namespace host
