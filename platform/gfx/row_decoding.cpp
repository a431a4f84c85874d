// A JPEG decoded on a thread of its own, rows published as they come (see row_decoding.h).
#include "platform/gfx/row_decoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"

namespace gfx {

namespace {

// Rows decoded between two announcements: one batch of the row reader. Waiting readers are woken
// only once the rows one of them waits for are in.
constexpr int kPublishRows = 16;

std::atomic<int> gPartsForTesting{0};

// Pictures this large are decoded in parts, when the process may use this many processors.
constexpr std::int64_t kPartPixels = 2'000'000;
constexpr int kPartCPUs = 4;
constexpr int kAutoParts = 3;

// Where part i of n begins, as a share of the height. Passing over a row costs a later part about
// half of decoding it (its entropy decoding), so part i + 1 begins where part i has as many rows
// left to decode as part i + 1 spent passing over: then they all end together.
double partTop(int i, int n) {
    if (i <= 0) return 0;
    if (i >= n) return 1;
    return (2 - std::ldexp(1.0, 1 - i)) / (2 - std::ldexp(1.0, 1 - n));
}

}  // namespace

void RowDecoding::setPartCountForTesting(int parts) { gPartsForTesting.store(std::max(0, parts)); }

std::shared_ptr<RowDecoding> RowDecoding::start(std::vector<std::uint8_t>&& bytes, const DecodeOptions& options,
                                                std::string* why) {
    return start(std::move(bytes), options, why, 1);
}

std::shared_ptr<RowDecoding> RowDecoding::start(std::vector<std::uint8_t>&& bytes, const DecodeOptions& options,
                                                std::string* why, int scaleDenominator) {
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
        reader = JPEGRowReader::open(bytes.data(), bytes.size(), scaleDenominator, &error);
    } catch (...) {
        return fail(codec::reasonForCurrentException());
    }
    if (!reader) return fail(error);
    // The reader keeps reading the same buffer, which moves with the vector.
    std::shared_ptr<RowDecoding> d(new RowDecoding());
    d->bytes_ = std::move(bytes);
    d->scaleDenominator_ = scaleDenominator;
    const int w = reader->width(), h = reader->height();
    const Orientation orientation = orientationFromExif(reader->exifOrientation());

    // The parts: whole rows of blocks each, none empty.
    int wanted = gPartsForTesting.load();
    if (wanted <= 0)
        wanted = std::int64_t(w) * h >= kPartPixels && base::availableCPUCount() >= kPartCPUs ? kAutoParts : 1;
    wanted = std::clamp(wanted, 1, kMaxParts);
    const int group = reader->rowGroup();
    int count = 0;
    for (int i = 0, top = 0; i < wanted; ++i) {
        const int bottom = i + 1 == wanted ? h : int(std::floor(partTop(i + 1, wanted) * h / group)) * group;
        if (bottom <= top) continue;
        d->parts_[std::size_t(count)].top = top;
        d->parts_[std::size_t(count)].bottom = bottom;
        d->parts_[std::size_t(count)].reached.store(top, std::memory_order_relaxed);
        ++count;
        top = bottom;
    }
    d->partCount_ = count;
    d->height_ = h;

    // The first part's thread takes the budget's ticket and makes the bitmap; this thread waits
    // for the bitmap (or the reason there is none), starts the other parts, then hands the picture
    // out while the rows come.
    struct Opening {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        BitmapPtr bitmap;
        std::string error;
    };
    auto opening = std::make_shared<Opening>();
    RowDecoding* self = d.get();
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
            for (int p = 0; p < self->partCount_; ++p) self->publish(p, self->parts_[std::size_t(p)].top, true, error);
            return;
        }
        self->decodePart(0, reader.get(), bitmap->data(), bitmap->bytesPerRow());
        reader.reset();
        // The ticket stands for the whole bitmap: it goes once every part is done.
        (void)self->finish();
    });
    std::unique_lock lock(opening->m);
    opening->cv.wait(lock, [&] { return opening->done; });
    if (!opening->bitmap) {
        lock.unlock();
        d->thread_.join();
        bytes = std::move(d->bytes_);
        return fail(opening->error);
    }
    const BitmapPtr bitmap = opening->bitmap;
    lock.unlock();
    codec::countDecode();
    d->image_ = Image::make(bitmap, options.scale, orientation);
    d->others_.reserve(std::size_t(d->partCount_));
    for (int p = 1; p < d->partCount_; ++p) {
        try {
            d->others_.emplace_back([self, p, bitmap] {
                std::string e;
                std::unique_ptr<JPEGRowReader> own;
                try {
                    own = JPEGRowReader::open(self->bytes_.data(), self->bytes_.size(), self->scaleDenominator_, &e);
                } catch (...) {
                    e = codec::reasonForCurrentException();
                }
                if (!own) {
                    self->publish(p, self->parts_[std::size_t(p)].top, true, e);
                    return;
                }
                self->decodePart(p, own.get(), bitmap->data(), bitmap->bytesPerRow());
            });
        } catch (...) {
            d->publish(p, d->parts_[std::size_t(p)].top, true, codec::reasonForCurrentException());
        }
    }
    if (options.readProperties) {
        std::string warning;
        d->properties_ = readProperties(d->bytes_.data(), d->bytes_.size(), &warning);
        if (!warning.empty()) base::log::warning(warning);
    }
    return d;
}

RowDecoding::~RowDecoding() {
    for (std::thread& t : others_)
        if (t.joinable()) t.join();
    if (thread_.joinable()) thread_.join();
}

void RowDecoding::decodePart(int p, JPEGRowReader* reader, std::uint8_t* pixels, std::size_t stride) {
    const Part& part = parts_[std::size_t(p)];
    std::string error;
    int y = part.top;
    if (y > 0) {
        // The rows above are passed over, to the first row of the part's row of blocks.
        int passed = -1;
        try {
            passed = reader->skip(y, &error);
        } catch (...) {
            error = codec::reasonForCurrentException();
        }
        if (passed != y) {
            if (passed >= 0) error = "truncated JPEG data";
            publish(p, y, true, "JPEG: " + error);
            return;
        }
    }
    while (y < part.bottom) {
        int got = -1;
        try {
            got = reader->read(pixels + std::size_t(y) * stride, stride, std::min(kPublishRows, part.bottom - y), &error);
        } catch (...) {
            error = codec::reasonForCurrentException();
        }
        if (got <= 0) {
            if (got == 0) error = "truncated JPEG data";
            publish(p, y, true, "JPEG: " + error);
            return;
        }
        y += got;
        publish(p, y, false, {});
    }
}

void RowDecoding::publish(int p, int reached, bool failed, std::string error) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        Part& part = parts_[std::size_t(p)];
        part.reached.store(reached, std::memory_order_release);
        if (failed) {
            part.failed = true;
            part.error = std::move(error);
        }
        if ((failed || reached >= part.bottom) && !part.ended) {
            part.ended = true;
            ended_ = ++partsEnded_ == partCount_;
            wake = true;
        }
        // Readers waiting far below the rows decoded so far sleep on instead of waking at every
        // batch: every wake-up clears the mark, and each waiter still short of its rows sets it again.
        if (wake || reached >= part.wakeAt) {
            wake = true;
            part.wakeAt = std::numeric_limits<int>::max();
        }
        wake = wake && waiters_ > 0;
    }
    if (wake) changed_.notify_all();
}

int RowDecoding::missingPart(int from, int to) const {
    for (int p = 0; p < partCount_; ++p) {
        const Part& part = parts_[std::size_t(p)];
        if (part.bottom <= from) continue;
        if (part.top >= to) break;
        if (part.reached.load(std::memory_order_acquire) < std::min(to, part.bottom)) return p;
    }
    return -1;
}

bool RowDecoding::waitForRows(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, height_);
    if (to <= from) return true;
    int p = missingPart(from, to);
    if (p < 0) return true;
    std::unique_lock lock(mutex_);
    ++waiters_;
    while ((p = missingPart(from, to)) >= 0 && !parts_[std::size_t(p)].ended) {
        const Part& part = parts_[std::size_t(p)];
        part.wakeAt = std::min(part.wakeAt, std::min(to, part.bottom));
        changed_.wait(lock);
    }
    --waiters_;
    return p < 0;
}

int RowDecoding::rowsDecoded() const {
    for (int p = 0; p < partCount_; ++p) {
        const Part& part = parts_[std::size_t(p)];
        const int reached = part.reached.load(std::memory_order_acquire);
        if (reached < part.bottom) return reached;
    }
    return height_;
}

base::Status RowDecoding::finish() const {
    std::unique_lock lock(mutex_);
    ++waiters_;
    changed_.wait(lock, [&] { return ended_; });
    --waiters_;
    // The first failure from the top, as one decoder going down the rows would have met it.
    for (int p = 0; p < partCount_; ++p)
        if (parts_[std::size_t(p)].failed) return base::Error(parts_[std::size_t(p)].error);
    return {};
}

}  // namespace gfx
