#include "platform/services/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/log.h"

namespace services {

namespace {

class MemoryClipboard : public Clipboard {
public:
    void setImage(gfx::ImagePtr image) override {
        image_ = std::move(image);
        text_.reset();
    }
    gfx::ImagePtr image() const override { return image_; }
    void setText(std::string text) override {
        text_ = std::move(text);
        image_.reset();
    }
    std::optional<std::string> text() const override { return text_; }

private:
    gfx::ImagePtr image_;
    std::optional<std::string> text_;
};

class SystemClipboard : public Clipboard {
public:
    void setImage(gfx::ImagePtr image) override {
        QClipboard* board = clipboard();
        if (!board) return;
        if (!image) {
            board->clear();
            return;
        }
        gfx::ImagePtr upright = image->upright();
        if (!upright || !upright->bitmap()) return;
        gfx::BitmapPtr srgb = upright->bitmap()->convertedTo(gfx::ColorSpace::sRGB());
        if (!srgb) return;
        QImage q(srgb->width(), srgb->height(),
                 srgb->hasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        for (int y = 0; y < srgb->height(); ++y) std::memcpy(q.scanLine(y), srgb->row(y), srgb->bytesPerRow());
        board->setImage(q);
    }
    gfx::ImagePtr image() const override {
        QClipboard* board = clipboard();
        if (!board) return nullptr;
        QImage q = board->image();
        if (q.isNull()) return nullptr;
        q = q.convertToFormat(q.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        auto bitmap = gfx::Bitmap::create(q.width(), q.height(),
                                          q.hasAlphaChannel() ? gfx::AlphaInfo::PremultipliedFirst
                                                              : gfx::AlphaInfo::NoneSkipFirst,
                                          gfx::ColorSpace::sRGB());
        if (!bitmap) return nullptr;
        for (int y = 0; y < q.height(); ++y) std::memcpy(bitmap->row(y), q.constScanLine(y), bitmap->bytesPerRow());
        return gfx::Image::make(bitmap, 1.0);
    }
    void setText(std::string text) override {
        if (QClipboard* board = clipboard()) board->setText(QString::fromStdString(text));
    }
    std::optional<std::string> text() const override {
        QClipboard* board = clipboard();
        if (!board) return std::nullopt;
        const QMimeData* data = board->mimeData();
        if (!data || !data->hasText()) return std::nullopt;
        return board->text().toStdString();
    }

private:
    static QClipboard* clipboard() {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            base::log::warning("the desktop clipboard needs the GUI application; nothing was copied");
            return nullptr;
        }
        return QGuiApplication::clipboard();
    }
};

std::mutex& clipboardMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Clipboard>& installed() {
    static std::shared_ptr<Clipboard> c = std::make_shared<MemoryClipboard>();
    return c;
}

}  // namespace

Clipboard& Clipboard::general() {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    return *installed();
}

void Clipboard::install(std::shared_ptr<Clipboard> clipboard) {
    std::lock_guard<std::mutex> lock(clipboardMutex());
    // The one replaced stays alive for the process: a caller may still hold the reference
    // general() gave it.
    static std::vector<std::shared_ptr<Clipboard>> retired;
    retired.push_back(installed());
    installed() = clipboard ? std::move(clipboard) : std::make_shared<MemoryClipboard>();
}

std::shared_ptr<Clipboard> Clipboard::makeInMemory() { return std::make_shared<MemoryClipboard>(); }
std::shared_ptr<Clipboard> Clipboard::makeSystem() { return std::make_shared<SystemClipboard>(); }

}  // namespace services
