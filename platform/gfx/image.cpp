#include "platform/gfx/image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>

#include "platform/base/dispatch.h"
#include "platform/gfx/internal/pixels.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx {

namespace {

constexpr std::int64_t kDefaultPixelCap = 200'000'000;
std::atomic<std::int64_t> gPixelCap{kDefaultPixelCap};

// A large picture's bytes are asked to be backed by 2 MiB pages: its first write then costs one
// fault per 2 MiB instead of one per 4 KiB, which for a 12 MP photo (48 MB, some 12,000 faults) is
// a good part of the time decoding or filtering it takes. Only the whole 2 MiB spans inside the
// allocation are marked; the advice is a hint that changes no byte.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugePageAdviceBytes = std::size_t{8} << 20;

void adviseHugePages(std::uint8_t* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes < kHugePageAdviceBytes) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~std::uintptr_t{kHugePage - 1};
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// A fresh block of a photo's size has its pages touched first on several threads at once. The
// kernel clears each new page on the thread that first writes it; left to the one thread that then
// fills the block (a decoder, row by row), clearing 48 MB for a 12 MP photo took that thread longer
// than the decoding itself on a busy machine, while split over a few threads it takes a fraction.
// Touching changes nothing the caller relies on: an uninitialized block's bytes are unspecified.
constexpr std::size_t kParallelTouchBytes = std::size_t{16} << 20;

void touchPagesInParallel(std::uint8_t* data, std::size_t bytes) {
    if (bytes < kParallelTouchBytes) return;
    const int cpus = pixelThreadCount() > 0 ? pixelThreadCount() : base::availableCPUCount();
    const int threads = std::min(8, cpus);
    if (threads <= 1) return;
    constexpr std::size_t kPage = 4096;
    auto touch = [data, bytes, threads](int t) {
        const std::size_t begin = bytes * std::size_t(t) / std::size_t(threads);
        const std::size_t end = bytes * std::size_t(t + 1) / std::size_t(threads);
        // Every page from `begin` on is written once: the steps are one page long.
        for (std::size_t i = begin; i < end; i += kPage) data[i] = 0;
    };
    std::vector<std::thread> pool;
    pool.reserve(std::size_t(threads - 1));
    try {
        for (int t = 1; t < threads; ++t) pool.emplace_back(touch, t);
    } catch (const std::system_error&) {
        // No more threads now: this one touches what is left.
        for (int t = int(pool.size()) + 1; t < threads; ++t) touch(t);
    }
    touch(0);
    for (auto& thread : pool) thread.join();
}

// The kept pixel blocks, most recently given last.
struct BlockPool {
    std::mutex mutex;
    std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
    std::size_t bytes = 0;
};

BlockPool& blockPool() {
    static auto* pool = new BlockPool();
    return *pool;
}

std::uint8_t* takePooledBlock(std::size_t bytes) {
    if (bytes < PixelStoragePool::kMinBytes || bytes > PixelStoragePool::kMaxBytes) return nullptr;
    BlockPool& pool = blockPool();
    std::lock_guard lock(pool.mutex);
    for (auto it = pool.blocks.rbegin(); it != pool.blocks.rend(); ++it) {
        if (it->second != bytes) continue;
        std::uint8_t* data = it->first;
        pool.bytes -= bytes;
        pool.blocks.erase(std::next(it).base());
        return data;
    }
    return nullptr;
}

// Stored coordinates of the upright pixel (x, y), for a stored bitmap of w x h.
inline void uprightToStored(Orientation o, int w, int h, int x, int y, int* sx, int* sy) {
    switch (o) {
        case Orientation::Up: *sx = x; *sy = y; return;
        case Orientation::UpMirrored: *sx = w - 1 - x; *sy = y; return;
        case Orientation::Down: *sx = w - 1 - x; *sy = h - 1 - y; return;
        case Orientation::DownMirrored: *sx = x; *sy = h - 1 - y; return;
        case Orientation::LeftMirrored: *sx = y; *sy = x; return;
        case Orientation::Right: *sx = y; *sy = h - 1 - x; return;
        case Orientation::RightMirrored: *sx = w - 1 - y; *sy = h - 1 - x; return;
        case Orientation::Left: *sx = w - 1 - y; *sy = x; return;
    }
    *sx = x;
    *sy = y;
}

}  // namespace

// ---- Orientation ----------------------------------------------------------------------------

Orientation orientationFromExif(int exif) {
    switch (exif) {
        case 1: return Orientation::Up;
        case 2: return Orientation::UpMirrored;
        case 3: return Orientation::Down;
        case 4: return Orientation::DownMirrored;
        case 5: return Orientation::LeftMirrored;
        case 6: return Orientation::Right;
        case 7: return Orientation::RightMirrored;
        case 8: return Orientation::Left;
        default: return Orientation::Up;
    }
}

int exifFromOrientation(Orientation o) {
    switch (o) {
        case Orientation::Up: return 1;
        case Orientation::UpMirrored: return 2;
        case Orientation::Down: return 3;
        case Orientation::DownMirrored: return 4;
        case Orientation::LeftMirrored: return 5;
        case Orientation::Right: return 6;
        case Orientation::RightMirrored: return 7;
        case Orientation::Left: return 8;
    }
    return 1;
}

AffineTransform orientationTransform(Orientation o, int bw, int bh) {
    const double w = bw, h = bh;
    switch (o) {
        case Orientation::Up: return {1, 0, 0, 1, 0, 0};
        case Orientation::UpMirrored: return {-1, 0, 0, 1, w, 0};
        case Orientation::Down: return {-1, 0, 0, -1, w, h};
        case Orientation::DownMirrored: return {1, 0, 0, -1, 0, h};
        case Orientation::LeftMirrored: return {0, 1, 1, 0, 0, 0};
        case Orientation::Right: return {0, -1, 1, 0, 0, h};
        case Orientation::RightMirrored: return {0, -1, -1, 0, w, h};
        case Orientation::Left: return {0, 1, -1, 0, w, 0};
    }
    return {};
}

// ---- Pixel cap ------------------------------------------------------------------------------

std::int64_t pixelCap() { return gPixelCap.load(std::memory_order_relaxed); }

void setPixelCap(std::int64_t pixels) {
    gPixelCap.store(pixels > 0 ? pixels : kDefaultPixelCap, std::memory_order_relaxed);
}

// ---- Bitmap ---------------------------------------------------------------------------------

void PixelStorageRelease::operator()(std::uint8_t* data) const {
    if (!data) return;
    if (bytes < PixelStoragePool::kMinBytes || bytes > PixelStoragePool::kMaxBytes) {
        delete[] data;
        return;
    }
    std::vector<std::uint8_t*> dropped;
    {
        BlockPool& pool = blockPool();
        std::lock_guard lock(pool.mutex);
        pool.blocks.emplace_back(data, bytes);
        pool.bytes += bytes;
        std::size_t oldest = 0;
        while (pool.bytes > PixelStoragePool::kMaxBytes && oldest < pool.blocks.size()) {
            pool.bytes -= pool.blocks[oldest].second;
            dropped.push_back(pool.blocks[oldest].first);
            ++oldest;
        }
        pool.blocks.erase(pool.blocks.begin(), pool.blocks.begin() + std::ptrdiff_t(oldest));
    }
    for (std::uint8_t* block : dropped) delete[] block;
}

std::size_t PixelStoragePool::keptBytes() {
    BlockPool& pool = blockPool();
    std::lock_guard lock(pool.mutex);
    return pool.bytes;
}

void PixelStoragePool::drain() {
    std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
    {
        BlockPool& pool = blockPool();
        std::lock_guard lock(pool.mutex);
        blocks.swap(pool.blocks);
        pool.bytes = 0;
    }
    for (auto& block : blocks) delete[] block.first;
}

std::shared_ptr<Bitmap> Bitmap::createUninitialized(int width, int height, AlphaInfo alphaInfo, ColorSpacePtr space) {
    if (width <= 0 || height <= 0) return nullptr;
    const std::int64_t pixels = std::int64_t{width} * std::int64_t{height};  // cannot overflow: both < 2^31
    if (pixels > pixelCap()) return nullptr;
    constexpr std::int64_t kMaxBytes = std::numeric_limits<std::ptrdiff_t>::max() / 2;
    if (pixels > kMaxBytes / 4) return nullptr;
    const auto bytes = static_cast<std::size_t>(pixels) * 4;

    std::unique_ptr<std::uint8_t[], PixelStorageRelease> data(takePooledBlock(bytes), PixelStorageRelease{bytes});
    if (!data) {
        data.reset(new (std::nothrow) std::uint8_t[bytes]);
        if (!data) return nullptr;
        adviseHugePages(data.get(), bytes);
        touchPagesInParallel(data.get(), bytes);
    }
    std::shared_ptr<Bitmap> bitmap(new (std::nothrow) Bitmap());
    if (!bitmap) return nullptr;
    bitmap->width_ = width;
    bitmap->height_ = height;
    bitmap->alphaInfo_ = alphaInfo;
    bitmap->space_ = space ? std::move(space) : ColorSpace::displayP3();
    bitmap->data_ = std::move(data);
    return bitmap;
}

std::shared_ptr<Bitmap> Bitmap::create(int width, int height, AlphaInfo alphaInfo, ColorSpacePtr space) {
    auto bitmap = createUninitialized(width, height, alphaInfo, std::move(space));
    if (!bitmap) return nullptr;
    if (bitmap->hasAlpha()) {
        std::memset(bitmap->data_.get(), 0, bitmap->byteCount());
    } else {
        bitmap->fill({0, 0, 0, 255});
    }
    return bitmap;
}

RGBA8 Bitmap::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    return pixel::unpack(row(y)[x]);
}

void Bitmap::setPixel(int x, int y, RGBA8 p) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    row(y)[x] = pixel::pack(p, !hasAlpha());
}

void Bitmap::fill(RGBA8 p) {
    const std::uint32_t v = pixel::pack(p, !hasAlpha());
    auto* px = reinterpret_cast<std::uint32_t*>(data_.get());
    std::fill(px, px + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), v);
}

std::shared_ptr<Bitmap> Bitmap::copy() const {
    auto c = createUninitialized(width_, height_, alphaInfo_, space_);
    if (c) std::memcpy(c->data(), data(), byteCount());
    return c;
}

std::shared_ptr<Bitmap> Bitmap::convertedTo(ColorSpacePtr space) const {
    if (!space) return nullptr;
    auto c = copy();
    if (!c) return nullptr;
    c->space_ = space;
    convertPixels(c->data(), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), PixelOrder::BGRA,
                  hasAlpha(), *space_, *space);
    return c;
}

// ---- Image ----------------------------------------------------------------------------------

ImagePtr Image::make(ConstBitmapPtr bitmap, double scale, Orientation orientation) {
    if (!bitmap || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    auto image = std::make_shared<Image>();
    image->bitmap_ = std::move(bitmap);
    image->scale_ = scale;
    image->orientation_ = orientation;
    return image;
}

Size Image::pixelSize() const {
    const double w = bitmap_->width(), h = bitmap_->height();
    return orientationSwapsSides(orientation_) ? Size{h, w} : Size{w, h};
}

Size Image::size() const {
    const Size p = pixelSize();
    return {p.width / scale_, p.height / scale_};
}

ImagePtr Image::withOrientation(Orientation o) const { return make(bitmap_, scale_, o); }

ImagePtr Image::withScale(double scale) const { return make(bitmap_, scale, orientation_); }

RGBA8 Image::pixelAt(int x, int y) const {
    const Size p = pixelSize();
    if (x < 0 || y < 0 || x >= static_cast<int>(p.width) || y >= static_cast<int>(p.height)) return {};
    int sx = 0, sy = 0;
    uprightToStored(orientation_, bitmap_->width(), bitmap_->height(), x, y, &sx, &sy);
    return bitmap_->pixelAt(sx, sy);
}

ImagePtr Image::cropped(const Rect& pixelRect) const {
    const Rect& r = pixelRect;
    if (std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) || std::isnan(r.size.height))
        return nullptr;
    if (r.isNull()) return nullptr;
    const Rect bounds(0, 0, bitmap_->width(), bitmap_->height());
    // Clip first (so infinite or huge rectangles become finite), then take the integral rectangle,
    // clipped once more: the result is the same as integral-then-clip against integer bounds.
    Rect clipped = r.standardized().intersection(bounds);
    if (clipped.isNull() || clipped.isEmpty()) return nullptr;
    clipped = clipped.integral().intersection(bounds);
    if (clipped.isNull() || clipped.isEmpty()) return nullptr;
    const int x0 = static_cast<int>(clipped.minX()), y0 = static_cast<int>(clipped.minY());
    const int w = static_cast<int>(clipped.width()), h = static_cast<int>(clipped.height());
    if (w <= 0 || h <= 0) return nullptr;
    if (x0 == 0 && y0 == 0 && w == bitmap_->width() && h == bitmap_->height()) return make(bitmap_, scale_, orientation_);
    auto out = Bitmap::createUninitialized(w, h, bitmap_->alphaInfo(), bitmap_->colorSpace());
    if (!out) return nullptr;
    for (int y = 0; y < h; ++y)
        std::memcpy(out->row(y), bitmap_->row(y0 + y) + x0, static_cast<std::size_t>(w) * 4);
    return make(std::move(out), scale_, orientation_);
}

ImagePtr Image::upright() const {
    if (orientation_ == Orientation::Up) return make(bitmap_, scale_, Orientation::Up);
    return make(pixel::uprightCopy(*bitmap_, orientation_), scale_, Orientation::Up);
}

}  // namespace gfx
