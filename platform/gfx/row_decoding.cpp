// A JPEG decoded on a thread of its own, rows published as they come (see row_decoding.h).
#include "platform/gfx/row_decoding.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"

namespace gfx {

namespace {

// Rows decoded between two announcements: one batch of the row reader, so waiting readers wake a
// few hundred times for a 12 MP photo, not once per row.
constexpr int kPublishRows = 16;

}  // namespace

std::shared_ptr<RowDecoding> RowDecoding::start(std::vector<std::uint8_t>&& bytes, const DecodeOptions& options,
                                                std::string* why) {
    auto fail = [why](std::string reason) -> std::shared_ptr<RowDecoding> {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    if (options.maxPixelSide > 0) return fail("thumbnails are decoded whole");
    if (!(options.scale > 0) || !std::isfinite(options.scale)) return fail("invalid image scale");
    std::string error;
    std::unique_ptr<JPEGRowReader> reader;
    try {
        codec::failpoint("decode");
        reader = JPEGRowReader::open(bytes.data(), bytes.size(), 1, &error);
    } catch (...) {
        return fail(codec::reasonForCurrentException());
    }
    if (!reader) return fail(error);
    // The reader keeps reading the same buffer, which moves with the vector.
    std::shared_ptr<RowDecoding> d(new RowDecoding());
    d->bytes_ = std::move(bytes);
    const int w = reader->width(), h = reader->height();
    const Orientation orientation = orientationFromExif(reader->exifOrientation());

    // The thread takes the budget's ticket and makes the bitmap; this thread waits for the bitmap
    // (or the reason there is none), then hands the picture out while the rows come.
    struct Opening {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        BitmapPtr bitmap;
        std::string error;
    };
    auto opening = std::make_shared<Opening>();
    RowDecoding* self = d.get();
    d->height_ = h;
    d->thread_ = std::thread([self, opening, reader = std::move(reader), w, h]() mutable {
        DecodeBudget::Ticket ticket = DecodeBudget::shared().acquire(std::uint64_t(w) * std::uint64_t(h) * 4);
        std::string error;
        BitmapPtr bitmap = codec::allocateBitmap(w, h, false, reader->colorSpace(), &error);
        {
            std::lock_guard lock(opening->m);
            opening->bitmap = bitmap;
            opening->error = error;
            opening->done = true;
        }
        opening->cv.notify_all();
        opening.reset();
        if (!bitmap) {
            self->publish(0, true, error);
            return;
        }
        const std::size_t stride = bitmap->bytesPerRow();
        int y = 0;
        while (y < h) {
            int got = -1;
            try {
                got = reader->read(bitmap->data() + std::size_t(y) * stride, stride, std::min(kPublishRows, h - y),
                                   &error);
            } catch (...) {
                error = codec::reasonForCurrentException();
            }
            if (got <= 0) {
                if (got == 0) error = "truncated JPEG data";
                self->publish(y, true, "JPEG: " + error);
                return;
            }
            y += got;
            self->publish(y, false, {});
        }
        reader.reset();
    });
    std::unique_lock lock(opening->m);
    opening->cv.wait(lock, [&] { return opening->done; });
    if (!opening->bitmap) {
        lock.unlock();
        d->thread_.join();
        bytes = std::move(d->bytes_);
        return fail(opening->error);
    }
    codec::countDecode();
    d->image_ = Image::make(opening->bitmap, options.scale, orientation);
    lock.unlock();
    if (options.readProperties) {
        std::string warning;
        d->properties_ = readProperties(d->bytes_.data(), d->bytes_.size(), &warning);
        if (!warning.empty()) base::log::warning(warning);
    }
    return d;
}

RowDecoding::~RowDecoding() {
    if (thread_.joinable()) thread_.join();
}

void RowDecoding::publish(int rows, bool failed, std::string error) {
    {
        std::lock_guard lock(mutex_);
        rows_.store(rows, std::memory_order_release);
        if (failed) {
            failed_ = true;
            error_ = std::move(error);
        }
        if (failed || rows >= height_) ended_ = true;
    }
    changed_.notify_all();
}

bool RowDecoding::waitForRows(int rows) const {
    rows = std::min(rows, height_);
    if (rows_.load(std::memory_order_acquire) >= rows) return true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || rows_.load(std::memory_order_relaxed) >= rows; });
    return rows_.load(std::memory_order_relaxed) >= rows;
}

base::Status RowDecoding::finish() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    if (failed_) return base::Error(error_);
    return {};
}

}  // namespace gfx
