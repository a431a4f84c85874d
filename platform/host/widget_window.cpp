/*
 * Shows one picture in a frameless Qt window and runs the event loop around it. WidgetWindow
 * forwards to a PictureWindow, which scales the picture into an image cached at the window's pixel
 * size and paints from that cache. The send functions deliver hand-made Qt events to the same
 * handlers that real input reaches. Qt needs its application object before any window, so with
 * runWidgetLoop the window has to be created in start or later.
 */
#include "platform/host/widget_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/dispatch.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/host/main_queue_pump.h"

namespace host {

namespace {

class PictureWindow : public QRasterWindow {
public:
    explicit PictureWindow(gfx::Size size) {
        QSurfaceFormat format = requestedFormat();
        // The alpha channel has to be asked for before the native window is created; without it
        // the picture's clear corners would come out opaque.
        format.setAlphaBufferSize(8);
        setFormat(format);
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
        // Rounded to whole logical pixels and at least 1, so a width of 0.4 gives 1. Equal minimum
        // and maximum sizes then keep the window from being resized.
        const QSize fixed(std::max(1, int(std::lround(size.width))), std::max(1, int(std::lround(size.height))));
        resize(fixed);
        setMinimumSize(fixed);
        setMaximumSize(fixed);
        setTitle(QStringLiteral("Vistaloom widget"));
    }

    void setPicture(gfx::ImagePtr picture) {
        picture_ = std::move(picture);
        // shownImage() checks its cache by size alone, so a new picture must empty it or the old
        // one would stay on screen.
        shown_ = QImage();
        update();
    }

    // The picture at the window's pixel size, converted to sRGB, premultiplied ARGB.
    QImage shownImage() {
        const qreal dpr = devicePixelRatio();
        const QSize pixels(std::max(1, qRound(width() * dpr)), std::max(1, qRound(height() * dpr)));
        if (!shown_.isNull() && shown_.size() == pixels) return shown_;
        QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        if (picture_) {
            if (auto context = gfx::BitmapContext::create(pixels.width(), pixels.height(),
                                                           gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::sRGB())) {
                context->setInterpolationQuality(gfx::InterpolationQuality::High);
                context->drawImage(gfx::Rect{0, 0, double(pixels.width()), double(pixels.height())}, *picture_);
                const gfx::Bitmap& drawn = context->bitmap();
                // Rows are copied one by one because the two images may pad them differently.
                // Nothing is converted, so both must use the same four-byte pixel layout.
                for (int y = 0; y < pixels.height(); ++y)
                    std::memcpy(out.scanLine(y), drawn.row(y), std::size_t(pixels.width()) * 4);
            }
        }
        shown_ = out;
        return shown_;
    }

    std::function<void()> closed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Source mode replaces the stored pixels, alpha included, where the default mode would
        // blend clear parts over what was there before.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        QImage shown = shownImage();
        shown.setDevicePixelRatio(devicePixelRatio());
        p.drawImage(QPointF(0, 0), shown);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        dragging_ = true;
        // The offset from the window's corner to the pointer is kept for the whole drag: window at
        // (100, 50), press at (130, 70), offset (30, 20); a move to (200, 90) puts the window at
        // (170, 70).
        grabOffset_ = e->globalPosition() - QPointF(position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        const QPointF to = e->globalPosition() - grabOffset_;
        setPosition(QPoint(qRound(to.x()), qRound(to.y())));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) dragging_ = false;
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) close();
    }
    void hideEvent(QHideEvent*) override {
        if (closed) closed();
    }

private:
    gfx::ImagePtr picture_;
    QImage shown_;
    bool dragging_ = false;
    QPointF grabOffset_;
};

}  // namespace

struct WidgetWindow::Impl {
    explicit Impl(gfx::Size size) : window(size), size(size) {}
    PictureWindow window;
    gfx::Size size;

    // Coordinates are relative to where the window is now. With the window at (100, 100), a press
    // at (10, 10) and a move to (30, 10) shift it to (120, 100); the same move sent again shifts
    // it another 20.
    void send(QEvent::Type type, double x, double y) {
        const QPointF at(x, y);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, at, QPointF(window.position()) + at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    }
};

WidgetWindow::WidgetWindow(gfx::Size size) : impl_(std::make_unique<Impl>(size)) {
    impl_->window.closed = [this] {
        if (closedBlock) closedBlock();
    };
}

// The callback is cut first, so a hide during destruction does not reach the owner's closedBlock.
WidgetWindow::~WidgetWindow() { impl_->window.closed = nullptr; }

void WidgetWindow::setPicture(gfx::ImagePtr picture) { impl_->window.setPicture(std::move(picture)); }
void WidgetWindow::show() { impl_->window.show(); }
void WidgetWindow::close() { impl_->window.close(); }
bool WidgetWindow::isVisible() const { return impl_->window.isVisible(); }
gfx::Size WidgetWindow::size() const { return impl_->size; }
gfx::Point WidgetWindow::position() const { return {double(impl_->window.x()), double(impl_->window.y())}; }
void WidgetWindow::setPosition(gfx::Point p) { impl_->window.setPosition(int(std::lround(p.x)), int(std::lround(p.y))); }
bool WidgetWindow::isFrameless() const { return impl_->window.flags().testFlag(Qt::FramelessWindowHint); }
bool WidgetWindow::staysOnTop() const { return impl_->window.flags().testFlag(Qt::WindowStaysOnTopHint); }

void WidgetWindow::sendMousePress(double x, double y) { impl_->send(QEvent::MouseButtonPress, x, y); }
void WidgetWindow::sendMouseMove(double x, double y) { impl_->send(QEvent::MouseMove, x, y); }
void WidgetWindow::sendMouseRelease(double x, double y) { impl_->send(QEvent::MouseButtonRelease, x, y); }

void WidgetWindow::sendEscape() {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&impl_->window, &e);
}

gfx::ImagePtr WidgetWindow::shownPicture() {
    const QImage shown = impl_->window.shownImage();
    auto bitmap = gfx::Bitmap::create(shown.width(), shown.height(), gfx::AlphaInfo::PremultipliedFirst,
                                      gfx::ColorSpace::sRGB());
    if (!bitmap) return nullptr;
    for (int y = 0; y < shown.height(); ++y) std::memcpy(bitmap->row(y), shown.constScanLine(y), std::size_t(shown.width()) * 4);
    return gfx::Image::make(bitmap, 1.0);
}

int runWidgetLoop(int argc, char** argv, const std::function<std::optional<int>()>& start) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Vistaloom Widget");
    QGuiApplication::setDesktopFileName("app.vistaloom");
    base::MainLoop::markCurrentThreadAsMain();
    std::optional<int> code;
    {
        MainQueuePump pump(nullptr);
        code = start();
        if (!code) code = QGuiApplication::exec();
    }
    // Runs what is still queued once the pump is gone, while the application object is still
    // alive.
    base::MainLoop::drain();
    return *code;
}

}  // namespace host
