#include "canvas/lab_slot_screenshot.h"

#include "canvas/jpeg_head.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"
#include "platform/photos/library.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

using Traits = LabSlotScreenshot::Traits;
using Crop = LabSlotScreenshot::Crop;
using Rounding = LabSlotScreenshot::Rounding;

// Whole-pixel box (bottom-left origin) that drawing into `r` may touch, inside the bitmap.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

Box boxOf(const gfx::Rect& r, int width, int height) {
    Box b;
    if (!std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.maxX()) || !std::isfinite(r.maxY()))
        return b;
    auto clampTo = [](double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, double(hi))); };
    b.x0 = clampTo(std::floor(r.minX()), width);
    b.y0 = clampTo(std::floor(r.minY()), height);
    b.x1 = clampTo(std::ceil(r.maxX()), width);
    b.y1 = clampTo(std::ceil(r.maxY()), height);
    return b;
}

struct SlotShare;

// One slot of the render: what to draw where, and the prepared picture. The banded render may
// make a large slot in runs of its rows at once: each run is an entry of its own whose box is its
// rows of the slot's box, all of them sharing the slot's file and (when it cannot stream) its one
// fetched picture.
struct Slot {
    LabNodePtr node;
    gfx::Rect frame;          // canvas points
    gfx::Rect rect;           // bitmap pixels, bottom-left origin
    Box box;
    Box whole;                // the slot's box (box is a run of its rows)
    std::size_t origin = 0;   // the slot's place among the state's slots
    std::shared_ptr<SlotShare> share;   // the runs of one slot; null for a slot made whole
    gfx::ImagePtr picture;    // cropped and rounded; null: the empty fill
    bool missing = false;     // a library photo that did not come
};

// The target pixel size a slot's photo is fetched at.
gfx::Size fetchSize(const LabNode& node, const gfx::Rect& rect) {
    const double wr = node.widthRatio > 0 ? node.widthRatio : 1, hr = node.heightRatio > 0 ? node.heightRatio : 1;
    return {std::max(1.0, std::ceil(rect.width() / wr)), std::max(1.0, std::ceil(rect.height() / hr))};
}

// The photo of a slot, fetched at the size its drawing rectangle needs: aspect fill over the
// rectangle divided by the crop fractions, so that the crop has at least the drawn pixel size.
gfx::ImagePtr fetchPicture(const LabNode& node, const gfx::Rect& rect, bool* missing) {
    if (!node.asset()) return node.image();
    const gfx::Size target = fetchSize(node, rect);
    gfx::ImagePtr picture;
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        *node.asset(), target, /*synchronous=*/true,
        [&picture](const gfx::ImagePtr& image, const std::string&, const std::string&) { picture = image; });
    if (!picture) {
        *missing = true;
        base::log::warning("export: the photo " + node.asset()->localIdentifier + " could not be delivered");
    }
    return picture;
}

// The part of a fetched picture of `ps` pixels that a slot shows: the node's crop scaled to the
// picture, when the traits crop or the crop is off the whole picture by more than 5 px; else none.
std::optional<gfx::Rect> pictureCrop(gfx::Size ps, const LabNode& node, const Traits& t) {
    const double f = ps.width / node.srcWidth();
    const gfx::Rect clip = node.clipRect();
    const gfx::Rect crop(clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f);
    const bool off = std::abs(crop.width() - ps.width) > 5 || std::abs(crop.height() - ps.height) > 5;
    if (t.crop == Crop::Always || off) return crop;
    return std::nullopt;
}

// The corner radius (whole pixels, 0 for none) and border width (pixels, 0 for none) that shape a
// slot's picture of `cs` pixels after its crop.
struct Shaping {
    double radius = 0;
    long border = 0;
};

Shaping pictureShaping(gfx::Size cs, const gfx::Rect& frame, const Traits& t, const LabExportState& state) {
    Shaping out;
    const double corner = double(state.settings->itemCorner);
    double radius = 0;
    switch (t.rounding) {
    case Rounding::None: break;
    case Rounding::ByHeight: radius = frame.height() > 0 ? cs.height / frame.height() * corner : 0; break;
    case Rounding::ByWidth: radius = frame.width() > 0 ? cs.width / frame.width() * corner : 0; break;
    case Rounding::ByWidthFromOne:
        radius = state.settings->itemCorner >= 1 && frame.width() > 0 ? cs.width / frame.width() * corner : 0;
        break;
    case Rounding::Capsule: radius = cs.height / 2; break;
    case Rounding::Bordered: {
        // trunc(b x cropped px / (slot pt - b)), the divisor at least one point and the stroke at
        // most half the cropped picture's shorter side, however wide the stroke is set.
        const double b = double(t.itemBorderWidth);
        if (b > 0 && cs.width > 0 && cs.height > 0) {
            const double stroke = std::trunc(b * cs.width / std::max(frame.width() - b, 1.0));
            out.border = static_cast<long>(std::min(stroke, std::floor(std::min(cs.width, cs.height) / 2)));
        }
        break;
    }
    }
    out.radius = std::trunc(radius);
    return out;
}

gfx::ImagePtr preparePicture(gfx::ImagePtr picture, const LabNode& node, const gfx::Rect& frame, const Traits& t,
                             const LabExportState& state) {
    if (!picture) return nullptr;
    if (const auto crop = pictureCrop(picture->size(), node, t))
        if (auto cropped = ImageCategory::croppedImage(picture, *crop)) picture = std::move(cropped);
    const Shaping shaping = pictureShaping(picture->size(), frame, t, state);
    if (shaping.border > 0)
        if (auto bordered = PublicFunction::addBorderToImage(picture, shaping.border, t.itemBorderColor))
            picture = std::move(bordered);
    if (shaping.radius >= 1)
        if (auto rounded = ImageCategory::imageWithCornerRadius(picture, shaping.radius)) picture = std::move(rounded);
    return picture;
}

// Bytes whole in memory while a library photo is fetched at `target` (aspect fill). A JPEG is
// averaged down as its rows are decoded, so only the result is whole; the other formats decode a
// scaled bitmap first (an estimate: the photo halved, down to 1/8, while it still covers the target).
double fetchBytes(const photos::Asset& asset, gfx::Size target) {
    const double w = double(asset.pixelWidth), h = double(asset.pixelHeight);
    if (!(w > 0 && h > 0)) return 0;
    const double need = std::min(1.0, std::max(target.width / w, target.height / h));   // aspect fill
    std::string ext = std::filesystem::path(asset.filename).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".jpg" || ext == ".jpeg") return std::ceil(w * need) * std::ceil(h * need) * 4;
    double s = 1;
    while (s > 0.125 && s / 2 >= need) s /= 2;
    return std::ceil(w * s) * std::ceil(h * s) * 4;
}

// How many slots are fetched at once: the bitmaps of the decodes in flight stay within a budget
// (nine 12 MP photos fetched for 1344 px cells fit at once), but at least a few run together so
// that the export stays quick.
std::size_t decodeLanes(const std::vector<Slot>& slots) {
    constexpr double kInFlightBudget = 96.0 * 1024 * 1024;
    constexpr std::size_t kMinLanes = 3;
    double largest = 0;
    for (const Slot& s : slots)
        if (s.node && s.node->asset() && !s.box.empty())
            largest = std::max(largest, fetchBytes(*s.node->asset(), fetchSize(*s.node, s.rect)));
    if (largest <= 0) return slots.size();
    return std::max(kMinLanes, static_cast<std::size_t>(kInFlightBudget / largest));
}

void drawSlot(gfx::BitmapContext& ctx, const Slot& slot, const gfx::Rect& rect, const gfx::Color& emptyFill) {
    if (slot.picture) {
        ctx.drawImage(rect, slot.picture);
    } else if (emptyFill.alpha() > 0) {   // a clear fill leaves the canvas showing
        ctx.setFillColor(emptyFill);
        ctx.fillRect(rect);
    }
}

// Draws one slot straight into the output through a context of its own. Boxes of different slots
// do not overlap and drawing stays inside the slot's box, so several threads never touch the same
// pixels; no copy of the slot's area is made.
void drawSlotInPlace(const gfx::BitmapPtr& out, const Slot& slot, const gfx::Color& emptyFill) {
    if (slot.box.empty()) return;
    auto ctx = gfx::BitmapContext::wrap(out);
    if (!ctx) return;
    const Box& b = slot.box;
    ctx->clipToRect(gfx::Rect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0));
    drawSlot(*ctx, slot, slot.rect, emptyFill);
}

// The slots of an export of W x H pixels at k pixels a point, and whether their boxes are disjoint.
std::vector<Slot> exportSlots(const LabExportState& state, double k, int W, int H, bool* disjoint) {
    const std::size_t n = std::min(state.nodeArray.size(), state.frameArray.size());
    std::vector<Slot> slots(n);
    *disjoint = true;
    for (std::size_t i = 0; i < n; ++i) {
        Slot& s = slots[i];
        s.node = state.nodeArray[i];
        s.frame = state.frameArray[i];
        s.rect = LabSlotScreenshot::drawingRect(s.frame, k, H);
        s.box = s.whole = boxOf(s.rect, W, H);
        s.origin = i;
        for (std::size_t j = 0; j < i && *disjoint; ++j)
            if (!s.box.empty() && s.box.overlaps(slots[j].box)) *disjoint = false;
    }
    return slots;
}

// What an empty slot is filled with: the light grey, the canvas tint, or nothing (clear).
gfx::Color emptyFillOf(const Traits& t, const LabExportState& state) {
    if (t.emptyShowsCanvas) return gfx::Color::clear();
    return t.lightGreyEmptyFill ? LabSlotScreenshot::lightGrey() : state.settings->itemTintColor;
}

// The canvas behind the slots: its picture where it may have one, else its first colour.
void drawCanvasBackground(gfx::BitmapContext& ctx, const LabExportState& state, int W, int H) {
    if (state.allowCanvasBg) {
        if (state.bgGradientImg) ctx.drawImage(gfx::Rect(0, 0, W, H), state.bgGradientImg);
    } else if (!state.settings->canvasColorArray.empty()) {
        ctx.setFillColor(state.settings->canvasColorArray.front());
        ctx.fillRect(gfx::Rect(0, 0, W, H));
    }
}

// The same-day metadata rule of the export's photos, run on the group beside the slot fetches.
void startMetadata(base::DispatchGroup& group, const LabExportState& state, std::optional<base::Value>& info) {
    const std::vector<LabNodePtr> nodes = state.nodeArray;
    group.async(base::DispatchQueue::global(base::QueuePriority::High),
                [nodes, &info] { info = SameDayMetadataRule::imageInfo(nodes); });
}

// ---- The streamed export -------------------------------------------------------------------------

// Rows of the output drawn and encoded at a time by a strip.
constexpr int kBandRows = 32;
// A streamed slot's rows pass through a ring of kChunks chunks of kChunkRows rows.
constexpr int kChunkRows = 32, kChunks = 4;
constexpr int kMaxStrips = 8;

// A counting semaphore: the whole-picture fetches that may run at once.
class Turns {
public:
    explicit Turns(std::size_t count) : free_(std::max<std::size_t>(count, 1)) {}
    void take() {
        base::ScopedBlockingCall blocking;
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return free_ > 0; });
        --free_;
    }
    void give() {
        std::lock_guard lock(m_);
        ++free_;
        cv_.notify_one();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t free_;
};

// What a slot hands the strips: box-wide rows from the box's top row down, either streamed one
// chunk at a time through a ring (a streamed photo's premultiplied rows, laid over the canvas as
// the whole-picture render lays them), painted one chunk at a time into the ring (a photo drawn
// larger than it is, from its shown part at its own pixels, over the canvas: opaque rows) or drawn
// whole into a bitmap of the box (everything else: the
// picture fetched whole and drawn over the canvas as the whole-picture render draws it, so that
// both give the same pixels). Guarded by
// the export's mutex, except the rows themselves, which belong to the feed until they are counted
// as produced and to the strips until they are taken.
struct SlotFeed {
    enum class Mode { Pending, Drawn, Rows, Painted, None };
    Mode mode = Mode::Pending;
    std::size_t rowBytes = 0;
    int rows = 0;                      // the box's height
    int producedRows = 0;
    int takenRows = 0;
    bool ended = false;                // no further rows come (the photo broke off)
    // Drawn: the box's pixels, released after the last row is taken.
    gfx::BitmapPtr drawn;
    // Rows, Painted: a ring of kChunks chunks.
    std::vector<std::uint8_t> ring;
    std::array<int, kChunks> left{};   // rows of the chunk in each place not taken yet
    // Signalled when any of the above changes (with the export's mutex), for the feed and the
    // strips that wait on this slot only.
    std::condition_variable changed;

    const std::uint8_t* row(int r) {
        if (drawn) return reinterpret_cast<const std::uint8_t*>(drawn->row(r));
        return ringRow(r);
    }
    std::uint8_t* ringRow(int r) {
        const int place = (r / kChunkRows) % kChunks;
        return ring.data() + (std::size_t(place) * kChunkRows + std::size_t(r % kChunkRows)) * rowBytes;
    }
};

// The tops of the output's strips: the top, the row of blocks each slot starts in and those of
// `even` even shares of the height, at most kMaxStrips of them (kept at least an even share of the
// height apart).
std::vector<int> stripTops(const std::vector<Slot>& slots, int H, int align, int even) {
    std::vector<int> tops{0};
    for (const Slot& s : slots)
        if (!s.box.empty() && s.node) tops.push_back((H - s.box.y1) / align * align);
    if (even >= 2 && align > 0)
        for (int i = 1; i < std::min(even, kMaxStrips); ++i)
            tops.push_back(static_cast<int>(std::int64_t(H) * i / even) / align * align);
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    tops.erase(std::remove_if(tops.begin(), tops.end(), [H](int v) { return v < 0 || v >= H; }), tops.end());
    if (tops.size() > std::size_t(kMaxStrips)) {
        std::vector<int> kept{0};
        const int gap = H / kMaxStrips;
        for (int v : tops)
            if (v - kept.back() >= gap && kept.size() < std::size_t(kMaxStrips)) kept.push_back(v);
        tops = std::move(kept);
    }
    return tops;
}

bool crosses(const Box& b, int H, int top, int rows) { return b.y0 < H - top && b.y1 > H - top - rows; }

// What the runs of one slot share: the photo's file, read once, and the picture fetched once when
// the photo cannot stream (each run then draws its rows of it).
struct SlotShare {
    std::once_flag readOnce;
    base::Value::Data bytes;
    std::mutex fetchMutex;
    bool fetched = false;
    bool missing = false;
    gfx::ImagePtr picture;
    std::vector<PhotoPart> parts;   // an enlarged photo's shown part (see enlargedParts)
    int drawsLeft = 0;        // runs that have not drawn the fetched picture yet

    const base::Value::Data& fileBytes(const photos::Asset& asset) {
        std::call_once(readOnce, [&] { bytes = photoFileBytes(asset); });
        return bytes;
    }
};

// The rounded corners of a streamed slot: its rectangle in the output's pixels (top-left origin,
// fractional) and the corner radii there, the picture's own radius spread as the picture is.
struct StreamCorners {
    double left = 0, top = 0, right = 0, bottom = 0;
    double rx = 0, ry = 0;
    bool active() const { return rx > 0 && ry > 0; }
};

// Takes off what lies outside the rounded corners from `count` box-wide rows starting at output row
// `y` (premultiplied, their edge pixels already sharing their area): each pixel in a corner keeps the
// share of its covered area that the rounded rectangle covers, sampled 4 x 4.
void roundStreamRows(std::uint8_t* rows, std::size_t stride, int boxX, int width, int y, int count,
                     const StreamCorners& c) {
    if (!c.active()) return;
    constexpr int kSamples = 4;
    auto insideRound = [&c](double x, double yy) {
        if (x < c.left || x >= c.right || yy < c.top || yy >= c.bottom) return false;
        const double cx = x < c.left + c.rx ? c.left + c.rx : x > c.right - c.rx ? c.right - c.rx : x;
        const double cy = yy < c.top + c.ry ? c.top + c.ry : yy > c.bottom - c.ry ? c.bottom - c.ry : yy;
        const double dx = (x - cx) / c.rx, dy = (yy - cy) / c.ry;
        return dx * dx + dy * dy <= 1;
    };
    for (int r = 0; r < count; ++r) {
        const double y0 = double(y + r);
        const bool cornerRow = y0 < c.top + c.ry || y0 + 1 > c.bottom - c.ry;
        if (!cornerRow) continue;
        std::uint8_t* row = rows + std::size_t(r) * stride;
        for (int i = 0; i < width; ++i) {
            const double x0 = double(boxX + i);
            if (!(x0 < c.left + c.rx || x0 + 1 > c.right - c.rx)) continue;
            int inRect = 0, inRound = 0;
            for (int a = 0; a < kSamples; ++a)
                for (int b = 0; b < kSamples; ++b) {
                    const double sx = x0 + (b + 0.5) / kSamples, sy = y0 + (a + 0.5) / kSamples;
                    if (sx < c.left || sx >= c.right || sy < c.top || sy >= c.bottom) continue;
                    ++inRect;
                    if (insideRound(sx, sy)) ++inRound;
                }
            if (inRect == inRound) continue;
            std::uint8_t* px = row + std::size_t(i) * 4;
            for (int ch = 0; ch < 4; ++ch) px[ch] = std::uint8_t((px[ch] * inRound + inRect / 2) / std::max(inRect, 1));
        }
    }
}

// The rows of a slot streamed from its JPEG and averaged straight onto the slot's rectangle, whole
// pixels or not: a JPEG library photo in its stored orientation that nothing frames nor rounds
// (unless the traits stream rounded photos: the rounding is given in *corners, to be cut from the
// rows),
// whose rectangle lies inside the output. The part shown is the one the whole-picture way crops
// from the picture it fetches, taken in the photo's own pixels. nullptr when the slot must take
// the whole-picture way.
std::unique_ptr<gfx::JPEGAreaRows> openStream(const Slot& s, const Traits& t, const LabExportState& state, int W,
                                              int H, base::Value::Data& bytes, StreamCorners* corners) {
    const LabNode& node = *s.node;
    if (!node.asset() || node.asset()->mediaType != photos::MediaType::Image) return nullptr;
    const photos::Asset& asset = *node.asset();
    const gfx::Size source{double(asset.pixelWidth), double(asset.pixelHeight)};
    const gfx::Size out = photos::imageResultSize(source, fetchSize(node, s.rect), photos::ImageContentMode::AspectFill);
    if (out.isEmpty() || !(source.width > 0) || !(source.height > 0)) return nullptr;
    const gfx::Rect& r = s.rect;
    constexpr double kSlack = 1e-6;
    if (!(r.minX() >= -kSlack && r.minY() >= -kSlack && r.maxX() <= W + kSlack && r.maxY() <= H + kSlack)) return nullptr;
    // The crop of the requested picture, in that picture's pixels.
    const std::optional<gfx::Rect> crop = pictureCrop(out, node, t);
    const gfx::Rect bounds(0, 0, out.width, out.height);
    gfx::Rect area = bounds;
    if (crop) {
        if (std::isnan(crop->x()) || std::isnan(crop->y()) || std::isnan(crop->width()) || std::isnan(crop->height()))
            return nullptr;
        const gfx::Rect clipped = crop->standardized().intersection(bounds);
        if (!clipped.isNull() && !clipped.isEmpty()) area = clipped;
    }
    const Shaping shaping = pictureShaping(area.size, s.frame, t, state);
    if (shaping.border > 0 || (shaping.radius >= 1 && !t.streamsRounded)) return nullptr;

    if (!s.share) bytes = photoFileBytes(asset);
    const base::Value::Data& data = s.share ? s.share->fileBytes(asset) : bytes;
    if (data.empty() || gfx::sniffFormat(data) != gfx::ImageFormat::JPEG) return nullptr;
    const double fx = source.width / out.width, fy = source.height / out.height;
    const gfx::Rect region(area.x() * fx, area.y() * fy, area.width() * fx, area.height() * fy);
    // In the output's pixels from the top, rounding overshoots at the output's edges taken off.
    const double left = std::max(r.minX(), 0.0), right = std::min(r.maxX(), double(W));
    const double top = std::max(H - r.maxY(), 0.0), bottom = std::min(H - r.minY(), double(H));
    const gfx::Rect target(left, top, right - left, bottom - top);
    *corners = {};
    if (shaping.radius >= 1) {
        // The picture's corners, rounded at its own pixels, spread over the rectangle with it.
        const double rx = std::min(shaping.radius * r.width() / area.width(), r.width() / 2);
        const double ry = std::min(shaping.radius * r.height() / area.height(), r.height() / 2);
        if (!(rx > 0 && ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) return nullptr;
        *corners = {r.minX(), H - r.maxY(), r.maxX(), H - r.minY(), rx, ry};
    }
    std::string why;
    auto rows = gfx::JPEGAreaRows::open(data.data(), data.size(), region, target, gfx::ColorSpace::displayP3().get(), &why);
    if (!rows) return nullptr;
    // The rows must cover the slot's box exactly; a run starts at its first row (a file that
    // breaks off above it makes the first read fail, as the rows below a break do in one reader).
    const gfx::JPEGAreaRows::Box& got = rows->box();
    const Box& b = s.whole;
    if (got.x != b.x0 || got.y != H - b.y1 || got.width != b.x1 - b.x0 || got.height != b.y1 - b.y0) return nullptr;
    if (s.box.y1 != b.y1) rows->skip(b.y1 - s.box.y1, &why);
    return rows;
}

// The empty fill's pixel, for the rows of a streamed photo that broke off.
std::uint32_t brokenRowPixel(const gfx::Color& emptyFill) {
    const std::array<double, 4> fill = emptyFill.rgbaIn(*gfx::ColorSpace::displayP3());
    auto level = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return level(fill[2]) | level(fill[1]) << 8 | level(fill[0]) << 16 | 0xFF000000u;
}

// The whole-picture render's way of streaming a slot: its rows laid straight into the output over
// the canvas, as the strips of the banded render lay them. False (nothing drawn) when the slot
// cannot be streamed.
bool streamSlotInPlace(const gfx::BitmapPtr& out, Slot& s, const Traits& t, const LabExportState& state,
                       const gfx::Color& emptyFill, int W, int H) {
    base::Value::Data bytes;
    std::unique_ptr<gfx::JPEGAreaRows> rows;
    StreamCorners corners;
    try {
        rows = openStream(s, t, state, W, H, bytes, &corners);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!rows) return false;
    const Box& b = s.box;
    const int top = H - b.y1, height = b.y1 - b.y0, width = b.x1 - b.x0;
    const std::size_t rowBytes = std::size_t(width) * 4;
    std::vector<std::uint8_t> chunk(rowBytes * kChunkRows);
    std::string why;
    int done = 0;
    while (done < height) {
        const int n = rows->read(chunk.data(), rowBytes, std::min(kChunkRows, height - done), &why);
        if (n <= 0) break;
        roundStreamRows(chunk.data(), rowBytes, b.x0, width, top + done, n, corners);
        for (int i = 0; i < n; ++i)
            gfx::compositeRows(reinterpret_cast<std::uint8_t*>(out->row(top + done + i)) + std::size_t(b.x0) * 4,
                               chunk.data() + std::size_t(i) * rowBytes, std::size_t(width));
        done += n;
    }
    if (done < height) {
        s.missing = true;
        base::log::warning("export: the photo " + s.node->asset()->localIdentifier + " broke off: " + why);
        // A clear empty fill leaves the canvas drawn under the slot showing.
        const std::uint32_t pixel = brokenRowPixel(emptyFill);
        if (emptyFill.alpha() > 0)
            for (int r = done; r < height; ++r)
                std::fill_n(reinterpret_cast<std::uint32_t*>(out->row(top + r)) + b.x0, width, pixel);
    }
    return true;
}

// The shown part of a slot's photo when it is drawn larger than the photo has it (which the streamed
// way refuses: averaging never enlarges), made at the photo's own pixels from the file's rows only,
// in bands decoded at once (photoPartInBands), to be scaled up by its drawing: a library photo that
// nothing frames nor rounds, whose rectangle lies inside the output. The part is the one the
// whole-picture way crops from the picture it fetches, spread over the slot's rectangle as that
// picture is. False (no parts) when the slot takes the whole-picture way.
bool enlargedParts(const Slot& s, const Traits& t, const LabExportState& state, int W, int H,
                   std::vector<PhotoPart>* parts) {
    const LabNode& node = *s.node;
    if (!node.asset() || node.asset()->mediaType != photos::MediaType::Image) return false;
    const photos::Asset& asset = *node.asset();
    const gfx::Size source{double(asset.pixelWidth), double(asset.pixelHeight)};
    const gfx::Size out = photos::imageResultSize(source, fetchSize(node, s.rect), photos::ImageContentMode::AspectFill);
    if (out.isEmpty() || !(source.width > 0) || !(source.height > 0)) return false;
    const gfx::Rect& r = s.rect;
    constexpr double kSlack = 1e-6;
    if (!(r.minX() >= -kSlack && r.minY() >= -kSlack && r.maxX() <= W + kSlack && r.maxY() <= H + kSlack)) return false;
    if (!(r.width() > 0 && r.height() > 0)) return false;
    const std::optional<gfx::Rect> crop = pictureCrop(out, node, t);
    const gfx::Rect bounds(0, 0, out.width, out.height);
    gfx::Rect area = bounds;
    if (crop) {
        if (std::isnan(crop->x()) || std::isnan(crop->y()) || std::isnan(crop->width()) || std::isnan(crop->height()))
            return false;
        const gfx::Rect clipped = crop->standardized().intersection(bounds);
        if (!clipped.isNull() && !clipped.isEmpty()) area = clipped;
    }
    const Shaping shaping = pictureShaping(area.size, s.frame, t, state);
    if (shaping.border > 0 || shaping.radius >= 1) return false;
    // Only an enlarged photo: the others stream, or take the whole-picture way as before.
    const double fx = source.width / out.width, fy = source.height / out.height;
    if (!(r.width() > area.width() * fx || r.height() > area.height() * fy)) return false;
    // In the output's pixels from the top: the slot, and the whole photo as its area lies on it.
    // The slot's edges must lie on whole pixels (or a hair inside them, as pixel-aligned frames
    // have them) and are taken there, so that the part's rows end exactly at them: a row of partial
    // coverage at an edge would be spread inwards by the enlarging. A slot between pixels takes
    // the whole-picture way.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto onPixel = [](double v, double* at) {
        *at = std::round(v);
        return std::abs(v - *at) < 1e-3;
    };
    if (!onPixel(r.minX(), &x0) || !onPixel(r.minY(), &y0) || !onPixel(r.maxX(), &x1) || !onPixel(r.maxY(), &y1) ||
        !(x1 > x0 && y1 > y0))
        return false;
    const gfx::Rect visible(x0, H - y1, x1 - x0, y1 - y0);
    const double sx = visible.width() / area.width(), sy = visible.height() / area.height();
    const gfx::Rect photoFrame(visible.x() - area.x() * sx, visible.y() - area.y() * sy, out.width * sx, out.height * sy);
    // Solid edges: the bands' rows of partial coverage beyond the part shown keep their colour at
    // full alpha, so that the enlarging does not spread the canvas into the slot's edges and seams.
    // Bands decoded at once pay only for a part of many rows of the photo's own; a smaller one is
    // decoded once, on one thread.
    constexpr double kBandedSourceRows = 1024;
    const int pieces = area.height() * fy >= kBandedSourceRows ? kPhotoBands : 1;
    *parts = photoPartInBands(node, photoFrame, visible, 1, pieces, /*solidEdges=*/true);
    return true;
}

// Paints box rows [first, first + count) of a slot drawn from its enlarged photo's parts into
// `chunk` (box-wide, `count` rows): the canvas, then the parts clipped to the slot's rectangle, or
// the empty fill where no part has a picture, as the whole-picture way draws the slot.
void paintPartRows(const gfx::BitmapPtr& chunk, const Slot& s, const std::vector<PhotoPart>& parts,
                   const LabExportState& state, const gfx::Color& emptyFill, int W, int H, int first, int count) {
    auto ctx = gfx::BitmapContext::wrap(chunk);
    if (!ctx) return;
    const Box& b = s.box;
    ctx->translate(-b.x0, -(b.y1 - first - count));
    drawCanvasBackground(*ctx, state, W, H);
    ctx->clipToRect(gfx::Rect(b.x0, b.y1 - first - count, b.x1 - b.x0, count));
    bool any = false;
    for (const PhotoPart& part : parts) any = any || part.picture;
    if (!any) {
        drawSlot(*ctx, s, s.rect, emptyFill);   // no picture: the empty fill
        return;
    }
    ctx->clipToRect(s.rect);
    for (const PhotoPart& part : parts)
        if (part.picture)
            ctx->drawImage(gfx::Rect(part.frame.x(), H - part.frame.maxY(), part.frame.width(), part.frame.height()),
                           part.picture);
}

// Paints a slot from its enlarged photo's parts into its ring, a chunk at a time as the strips take
// them; the runs of a slot share the parts, released after the last run's last chunk.
void paintSlot(Slot& s, SlotFeed& feed, std::vector<PhotoPart>& parts, const LabExportState& state,
               const gfx::Color& emptyFill, int W, int H, std::mutex& m, const bool& stop) {
    const int width = s.box.x1 - s.box.x0;
    gfx::BitmapPtr chunk;
    try {
        feed.ring.resize(feed.rowBytes * kChunkRows * kChunks);
        chunk = gfx::Bitmap::create(width, kChunkRows, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    } catch (const std::bad_alloc&) {
        chunk.reset();
    }
    {
        std::lock_guard lock(m);
        feed.mode = chunk ? SlotFeed::Mode::Painted : SlotFeed::Mode::Drawn;
        if (!chunk) feed.ended = true;   // nothing painted: the strips fill the slot
        feed.changed.notify_all();
    }
    for (int first = 0; chunk && first < feed.rows; first += kChunkRows) {
        const int count = std::min(kChunkRows, feed.rows - first), place = (first / kChunkRows) % kChunks;
        {
            std::unique_lock lock(m);
            feed.changed.wait(lock, [&] { return stop || feed.left[std::size_t(place)] == 0; });
            if (stop) break;
        }
        if (chunk->height() != count)
            chunk = gfx::Bitmap::create(width, count, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        if (!chunk) break;
        paintPartRows(chunk, s, parts, state, emptyFill, W, H, first, count);
        for (int r = 0; r < count; ++r) std::memcpy(feed.ringRow(first + r), chunk->row(r), feed.rowBytes);
        std::lock_guard lock(m);
        feed.left[std::size_t(place)] = count;
        feed.producedRows += count;
        feed.changed.notify_all();
    }
    parts.clear();
    if (s.share) {
        std::lock_guard lock(s.share->fetchMutex);
        if (--s.share->drawsLeft <= 0) s.share->parts.clear();
    }
    std::lock_guard lock(m);
    feed.ended = true;
    feed.changed.notify_all();
}

// A slot's thread: streams the slot's rows into its ring, paints an enlarged photo's rows into it,
// or fetches and prepares its picture and draws it over the canvas into a bitmap of its box.
void feedSlot(Slot& s, SlotFeed& feed, const Traits& t, const LabExportState& state, const gfx::Color& emptyFill,
              int W, int H, Turns& turns, std::mutex& m, const bool& stop) {
    const Box& b = s.box;
    feed.rowBytes = std::size_t(b.x1 - b.x0) * 4;
    feed.rows = b.y1 - b.y0;
    base::Value::Data bytes;
    std::unique_ptr<gfx::JPEGAreaRows> rows;
    StreamCorners corners;
    try {
        rows = openStream(s, t, state, W, H, bytes, &corners);
        if (rows) feed.ring.resize(feed.rowBytes * kChunkRows * kChunks);
    } catch (const std::bad_alloc&) {
        rows.reset();
    }
    if (!rows) {
        bytes = {};
        // An enlarged photo's parts, or the fetched and prepared picture.
        std::vector<PhotoPart> parts;
        auto fetch = [&](gfx::ImagePtr* picture, std::vector<PhotoPart>* into, bool* missing) {
            turns.take();
            struct Give {
                Turns& turns;
                ~Give() { turns.give(); }
            } give{turns};
            if (enlargedParts(s, t, state, W, H, into)) {
                *missing = photoPartsMissing(*into);
                return;
            }
            gfx::ImagePtr fetched = fetchPicture(*s.node, s.rect, missing);
            *picture = preparePicture(std::move(fetched), *s.node, s.frame, t, state);
        };
        if (s.share) {
            // The runs of a slot that cannot stream draw their rows of one fetched picture.
            std::lock_guard lock(s.share->fetchMutex);
            if (!s.share->fetched) {
                s.share->fetched = true;
                fetch(&s.share->picture, &s.share->parts, &s.share->missing);
            }
            s.picture = s.share->picture;
            parts = s.share->parts;
        } else {
            fetch(&s.picture, &parts, &s.missing);
        }
        if (!parts.empty()) {
            paintSlot(s, feed, parts, state, emptyFill, W, H, m, stop);
            return;
        }
        gfx::BitmapPtr drawn = gfx::Bitmap::create(b.x1 - b.x0, b.y1 - b.y0, gfx::AlphaInfo::NoneSkipFirst,
                                                   gfx::ColorSpace::displayP3());
        if (drawn) {
            if (auto ctx = gfx::BitmapContext::wrap(drawn)) {
                ctx->translate(-b.x0, -b.y0);
                drawCanvasBackground(*ctx, state, W, H);
                ctx->clipToRect(gfx::Rect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0));
                drawSlot(*ctx, s, s.rect, emptyFill);
            }
        }
        s.picture.reset();
        if (s.share) {
            std::lock_guard lock(s.share->fetchMutex);
            if (--s.share->drawsLeft <= 0) s.share->picture.reset();
        }
        std::lock_guard lock(m);
        feed.drawn = std::move(drawn);
        feed.mode = SlotFeed::Mode::Drawn;
        feed.producedRows = feed.drawn ? feed.rows : 0;
        feed.ended = true;
        feed.changed.notify_all();
        return;
    }
    {
        std::lock_guard lock(m);
        feed.mode = SlotFeed::Mode::Rows;
        feed.changed.notify_all();
    }
    std::string why;
    for (int chunk = 0; chunk * kChunkRows < feed.rows; ++chunk) {
        const int first = chunk * kChunkRows, count = std::min(kChunkRows, feed.rows - first);
        {
            std::unique_lock lock(m);
            feed.changed.wait(lock, [&] { return stop || feed.left[std::size_t(chunk % kChunks)] == 0; });
            if (stop) return;
        }
        int got = 0;
        while (got < count) {
            const int n = rows->read(feed.ringRow(first + got), feed.rowBytes, count - got, &why);
            if (n <= 0) break;
            roundStreamRows(feed.ringRow(first + got), feed.rowBytes, b.x0, b.x1 - b.x0, H - b.y1 + first + got, n, corners);
            got += n;
        }
        std::lock_guard lock(m);
        feed.left[std::size_t(chunk % kChunks)] = got;
        feed.producedRows += got;
        if (got < count) {
            feed.ended = true;
            s.missing = true;
            base::log::warning("export: the photo " + s.node->asset()->localIdentifier + " broke off: " + why);
        }
        feed.changed.notify_all();
        if (feed.ended) return;
    }
}

// A slot that crosses the top of a strip below its own is made in runs, one for each strip it
// crosses, each by a reader of its own that passes over the rows above its run. Made by one
// reader, the slot's rows for a lower strip would come only after the strip above had taken the
// rows before them (its ring holds a few bands), so that strips waited on each other down the
// picture; in runs, every strip's slots decode at once. A run is at least kMinRunRows high.
constexpr int kMinRunRows = 16;

// The slots with each that crosses a strip's top (tops ascending, from the top) replaced by its
// runs, top to bottom.
std::vector<Slot> inRuns(std::vector<Slot> slots, const std::vector<int>& tops, int H) {
    std::vector<Slot> out;
    out.reserve(slots.size());
    for (Slot& s : slots) {
        std::vector<int> cuts;
        if (s.node && !s.box.empty()) {
            const int boxTop = H - s.box.y1, boxEnd = H - s.box.y0;
            cuts.push_back(boxTop);
            for (int top : tops)
                if (top - cuts.back() >= kMinRunRows && boxEnd - top >= kMinRunRows) cuts.push_back(top);
            cuts.push_back(boxEnd);
        }
        if (cuts.size() <= 2) {
            out.push_back(std::move(s));
            continue;
        }
        auto share = std::make_shared<SlotShare>();
        share->drawsLeft = int(cuts.size()) - 1;
        for (std::size_t r = 0; r + 1 < cuts.size(); ++r) {
            Slot run = s;
            run.box.y1 = H - cuts[r];
            run.box.y0 = H - cuts[r + 1];
            run.share = share;
            out.push_back(std::move(run));
        }
    }
    return out;
}

// Draws and encodes one strip of the output, band by band: the canvas, then the rows of the slots
// the band crosses as they come.
bool drawStrip(gfx::JPEGStripWriter& writer, int strip, const std::vector<Slot>& slots,
               std::vector<std::unique_ptr<SlotFeed>>& feeds, const LabExportState& state, const gfx::Color& emptyFill,
               int W, int H, std::mutex& m, const bool& stop, std::string* error) {
    const int top0 = writer.stripTop(strip), end = top0 + writer.stripRows(strip);
    const std::uint32_t fillPixel = brokenRowPixel(emptyFill);
    gfx::BitmapPtr band;
    for (int top = top0; top < end; top += kBandRows) {
        const int rows = std::min(kBandRows, end - top);
        if (!band || band->height() != rows)
            band = gfx::Bitmap::create(W, rows, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        if (!band) {
            *error = "no bitmap for a band of the export";
            return false;
        }
        {
            auto ctx = gfx::BitmapContext::wrap(band);
            if (!ctx) {
                *error = "no drawing context for a band of the export";
                return false;
            }
            ctx->translate(0, -(H - top - rows));
            drawCanvasBackground(*ctx, state, W, H);
        }
        for (std::size_t i = 0; i < slots.size(); ++i) {
            SlotFeed& feed = *feeds[i];
            const Box& b = slots[i].box;
            if (feed.mode == SlotFeed::Mode::None || !crosses(b, H, top, rows)) continue;
            const int boxTop = H - b.y1, boxEnd = H - b.y0;
            const int r0 = std::max(top, boxTop) - boxTop, r1 = std::min(top + rows, boxEnd) - boxTop;
            int have = 0;
            {
                base::ScopedBlockingCall blocking;
                std::unique_lock lock(m);
                feed.changed.wait(lock, [&] {
                    return stop || (feed.mode != SlotFeed::Mode::Pending && (feed.ended || feed.producedRows >= r1));
                });
                if (stop) return true;   // another strip failed and says why
                have = std::min(r1, feed.producedRows);
            }
            for (int r = r0; r < r1; ++r) {
                auto* dst = reinterpret_cast<std::uint8_t*>(band->row(boxTop + r - top)) + std::size_t(b.x0) * 4;
                if (r < have && feed.mode == SlotFeed::Mode::Rows)
                    gfx::compositeRows(dst, feed.row(r), std::size_t(b.x1 - b.x0));
                else if (r < have)
                    std::memcpy(dst, feed.row(r), feed.rowBytes);
                else if (emptyFill.alpha() > 0)   // a clear fill leaves the band's canvas
                    std::fill_n(reinterpret_cast<std::uint32_t*>(dst), b.x1 - b.x0, fillPixel);
            }
            std::lock_guard lock(m);
            feed.takenRows += r1 - r0;
            if (feed.mode == SlotFeed::Mode::Rows || feed.mode == SlotFeed::Mode::Painted)
                for (int r = r0; r < std::min(r1, have); ++r) --feed.left[std::size_t((r / kChunkRows) % kChunks)];
            if (feed.takenRows >= feed.rows) feed.drawn.reset();
            feed.changed.notify_all();
        }
        if (!writer.write(strip, reinterpret_cast<const std::uint8_t*>(band->data()), band->bytesPerRow(), rows)) {
            *error = "the export could not be encoded";
            return false;
        }
    }
    return true;
}

}  // namespace

// The configurations of the existing slot templates.
using T = LabSlotScreenshot::Traits;
T T::plain() { return {}; }
T T::plainRounded() { return {true, true, Crop::WhenOff, Rounding::ByHeight, true}; }
T T::plainWidthRounded() { return {true, true, Crop::WhenOff, Rounding::ByWidth, true}; }
T T::plainGrey() { return {true, true, Crop::WhenOff, Rounding::None, true}; }
T T::paper() { return {false, false, Crop::WhenOff, Rounding::ByHeight, false}; }
T T::paperBordered(std::int64_t borderWidth, const gfx::Color& borderColor) {
    return {false, false, Crop::WhenOff, Rounding::Bordered, false, borderWidth, borderColor};
}
T T::paperCapsule() { return {false, false, Crop::WhenOff, Rounding::Capsule, false}; }
T T::wedding() { return {true, false, Crop::Always, Rounding::None, false}; }
T T::weddingRounded() { return {true, false, Crop::Always, Rounding::ByWidthFromOne, false}; }

gfx::Color LabSlotScreenshot::lightGrey() { return gfx::Color::displayP3(0.945, 0.957, 0.973, 1); }

gfx::ImagePtr LabSlotScreenshot::fetchPhoto(const LabNode& node, gfx::Size drawnPixels, bool* missing) {
    bool lost = false;
    gfx::ImagePtr picture = fetchPicture(node, gfx::Rect{gfx::Point{}, drawnPixels}, &lost);
    if (missing) *missing = lost;
    return picture;
}

gfx::ImagePtr LabSlotScreenshot::preparedPhoto(gfx::ImagePtr picture, const LabNode& node, const gfx::Rect& frame,
                                               const Traits& traits, const LabExportState& state) {
    return preparePicture(std::move(picture), node, frame, traits, state);
}

gfx::Rect LabSlotScreenshot::drawingRect(const gfx::Rect& frame, double scale, double bitmapHeight) {
    return gfx::Rect(frame.x() * scale, bitmapHeight - (frame.y() + frame.height()) * scale, frame.width() * scale,
                     frame.height() * scale);
}

gfx::ImagePtr LabSlotScreenshot::render(LabExportState& state, double minWidth, const Traits& t) {
    state.missingPhotoCount = 0;

    // Size: the reported one. The scale is the shorter side in pixels over the shorter side in
    // points, so that a fractional request (4032.7) fills the whole-pixel bitmap exactly.
    gfx::Size size = state.pixelSize;
    if (size.isEmpty()) size = LabBaseView::shorterSideExportSize(state.viewSize, minWidth);
    const int W = static_cast<int>(size.width), H = static_cast<int>(size.height);
    const double vw = state.viewSize.width, vh = state.viewSize.height;
    const double shorterPoints = vw > vh ? vh : vw;
    const double k = state.pointScale > 0 ? state.pointScale
                   : shorterPoints > 0 ? double(std::min(W, H)) / shorterPoints : 1;

    bool clearCanvas = false;
    if (t.alphaForClearCanvas)
        for (const gfx::Color& c : state.settings->canvasColorArray) clearCanvas = clearCanvas || c.alpha() == 0;
    auto bitmap = gfx::Bitmap::create(W, H, clearCanvas ? gfx::AlphaInfo::PremultipliedFirst : gfx::AlphaInfo::NoneSkipFirst,
                                      gfx::ColorSpace::displayP3());
    if (!bitmap) {
        base::log::warning("export: no bitmap of " + std::to_string(W) + " x " + std::to_string(H) + " pixels");
        return nullptr;
    }
    {
        auto ctx = gfx::BitmapContext::wrap(bitmap);
        drawCanvasBackground(*ctx, state, W, H);
    }

    bool disjoint = true;
    std::vector<Slot> slots = exportSlots(state, k, W, H, &disjoint);
    const std::size_t n = slots.size();
    const gfx::Color emptyFill = emptyFillOf(t, state);

    // Slots are claimed one at a time by lanes on the global queue (one per slot, up to the
    // CPUs the process may use); the metadata rule runs beside them.
    std::optional<base::Value> info;
    base::DispatchGroup group;
    if (t.metadata) startMetadata(group, state, info);
    std::atomic<std::size_t> next{0};
    const unsigned hw = unsigned(base::availableCPUCount());
    const std::size_t lanes = std::min<std::size_t>(n, std::min<std::size_t>(hw, decodeLanes(slots)));
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        group.async(base::DispatchQueue::global(base::QueuePriority::High), [&] {
            for (std::size_t i = next++; i < n; i = next++) {
                Slot& s = slots[i];
                if (s.box.empty() || !s.node) continue;
                if (disjoint && streamSlotInPlace(bitmap, s, t, state, emptyFill, W, H)) continue;
                gfx::ImagePtr fetched = fetchPicture(*s.node, s.rect, &s.missing);
                s.picture = preparePicture(std::move(fetched), *s.node, s.frame, t, state);
                if (disjoint) {
                    drawSlotInPlace(bitmap, s, emptyFill);
                    s.picture.reset();
                }
            }
        });
    }
    group.wait();

    if (!disjoint) {
        // Overlapping slots are drawn in slot order, so later slots cover earlier ones.
        auto ctx = gfx::BitmapContext::wrap(bitmap);
        for (Slot& s : slots) {
            if (s.box.empty() || !s.node) continue;
            drawSlot(*ctx, s, s.rect, emptyFill);
            s.picture.reset();
        }
    }
    for (const Slot& s : slots) state.missingPhotoCount += s.missing ? 1 : 0;
    if (t.metadata) state.imageInfo = std::move(info);
    if (t.clearsBackground) state.bgGradientImg.reset();
    return gfx::Image::make(std::move(bitmap), 1.0);
}

std::vector<std::uint8_t> LabSlotScreenshot::renderJPEG(LabExportState& state, double minWidth, const Traits& t,
                                                     double quality, std::string* error) {
    gfx::Size size = state.pixelSize;
    if (size.isEmpty()) size = LabBaseView::shorterSideExportSize(state.viewSize, minWidth);
    const int W = static_cast<int>(size.width), H = static_cast<int>(size.height);
    const double vw = state.viewSize.width, vh = state.viewSize.height;
    const double shorterPoints = vw > vh ? vh : vw;
    const double k = state.pointScale > 0 ? state.pointScale
                   : shorterPoints > 0 ? double(std::min(W, H)) / shorterPoints : 1;

    bool disjoint = true;
    std::vector<Slot> slots = exportSlots(state, k, W, H, &disjoint);
    const std::size_t slotCount = slots.size();
    // Overlapping slots must be drawn in slot order over each other: the whole picture first. (Empty
    // slots that show the canvas have it under them in the bands too.)
    if (!disjoint) {
        gfx::ImagePtr picture = render(state, minWidth, t);
        std::vector<std::uint8_t> bytes = picture ? gfx::encodeJPEG(*picture, quality) : std::vector<std::uint8_t>{};
        if (bytes.empty() && error) *error = "the export could not be drawn or encoded";
        return bytes;
    }
    if (W <= 0 || H <= 0) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    const std::vector<int> tops = stripTops(slots, H, gfx::JPEGStripWriter::rowAlignment(quality), t.evenStrips);
    slots = inRuns(std::move(slots), tops, H);
    const std::size_t n = slots.size();
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    state.missingPhotoCount = 0;
    const gfx::Color emptyFill = emptyFillOf(t, state);

    std::optional<base::Value> info;
    base::DispatchGroup group;
    if (t.metadata) startMetadata(group, state, info);

    // Every slot gets a thread of its own that streams its photo's rows, or fetches its whole
    // picture and draws it (those take turns within the decode bound); every strip of the output
    // is drawn and encoded by a thread of its own as its slots' rows come.
    std::vector<std::unique_ptr<SlotFeed>> feeds(n);
    Turns fetchTurns(decodeLanes(slots));
    std::mutex m;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i) {
        feeds[i] = std::make_unique<SlotFeed>();
        if (slots[i].box.empty() || !slots[i].node) {
            feeds[i]->mode = SlotFeed::Mode::None;
            continue;
        }
    }
    bool stop = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (feeds[i]->mode == SlotFeed::Mode::None) continue;
        threads.emplace_back([&, i] {
            try {
                feedSlot(slots[i], *feeds[i], t, state, emptyFill, W, H, fetchTurns, m, stop);
            } catch (const std::exception& e) {
                // What a library throws leaves the slot empty and counted as missing.
                base::log::warning(std::string("export: a slot could not be drawn: ") + e.what());
                std::lock_guard lock(m);
                SlotFeed& feed = *feeds[i];
                if (feed.mode == SlotFeed::Mode::Pending) feed.mode = SlotFeed::Mode::Drawn;
                feed.ended = true;
                slots[i].missing = true;
                feed.changed.notify_all();
            }
        });
    }

    std::vector<std::string> stripErrors(std::size_t(writer->stripCount()));
    for (int strip = 0; strip < writer->stripCount(); ++strip)
        threads.emplace_back([&, strip] {
            std::string e;
            bool drawn = false;
            try {
                drawn = drawStrip(*writer, strip, slots, feeds, state, emptyFill, W, H, m, stop, &e);
            } catch (const std::exception& x) {
                e = std::string("the export could not be drawn: ") + x.what();
            }
            if (!drawn) {
                std::lock_guard lock(m);
                stripErrors[std::size_t(strip)] = e.empty() ? "the export could not be encoded" : e;
                stop = true;   // the other strips and feeds give up too
                for (auto& feed : feeds) feed->changed.notify_all();
            }
        });
    for (std::thread& th : threads) th.join();
    group.wait();

    // A slot made in runs is missing once, whichever of its runs found it so.
    std::vector<bool> missingAt(slotCount, false);
    for (const Slot& s : slots)
        if (s.missing || (s.share && s.share->missing)) missingAt[s.origin] = true;
    for (bool missing : missingAt) state.missingPhotoCount += missing ? 1 : 0;
    if (t.metadata) state.imageInfo = std::move(info);
    if (t.clearsBackground) state.bgGradientImg.reset();
    for (const std::string& e : stripErrors)
        if (!e.empty()) {
            if (error) *error = e;
            return {};
        }
    return writer->finish(error);
}

bool SameDayMetadataRule::holds(const std::vector<LabNodePtr>& nodes) {
    std::optional<double> previous;
    for (const LabNodePtr& node : nodes) {
        if (!node || !node->asset()) return false;
        const double date = node->asset()->creationDate.sinceReferenceDate;
        if (previous && !(std::abs(*previous - date) < kMaxGapSeconds)) return false;
        previous = date;
    }
    return true;
}

std::optional<std::size_t> jpegHeadLength(const std::uint8_t* bytes, std::size_t size) {
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        // Markers without a length: the picture's end, restart markers, TEM.
        if (marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) return std::nullopt;
        const std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2) return std::nullopt;
        const std::size_t end = at + 2 + length;
        if (marker == 0xDA) return end <= size ? std::optional<std::size_t>(end) : std::nullopt;
        at = end;
    }
    return std::nullopt;
}

namespace {

// The properties of a JPEG file read from its head only: set when the file is a JPEG whose head was
// found (to none when that head holds no properties); unset when the file must be read whole.
std::optional<std::optional<base::Value>> jpegHeadProperties(const std::filesystem::path& path) {
    // The head grows until it holds the scan's header (the segments before it are rarely more than
    // a few hundred KiB; a file whose head is not found within kMaxHead is read whole).
    constexpr std::size_t kStep = 128 * 1024, kMaxHead = 8 * 1024 * 1024;
    std::ifstream file(path, std::ios::binary);
    base::Value::Data head;
    while (file && head.size() < kMaxHead) {
        const std::size_t had = head.size();
        head.resize(had + kStep);
        file.read(reinterpret_cast<char*>(head.data() + had), std::streamsize(kStep));
        head.resize(had + std::size_t(std::max<std::streamsize>(0, file.gcount())));
        if (head.size() < 2 || head[0] != 0xFF || head[1] != 0xD8) break;   // no JPEG
        if (const auto length = jpegHeadLength(head.data(), head.size())) {
            head.resize(*length);
            head.push_back(0xFF);   // the picture's end right after the scan's header
            head.push_back(0xD9);
            base::Value properties = gfx::readProperties(head);
            if (const auto* d = properties.dictionary(); d && !d->empty()) return std::optional<base::Value>(std::move(properties));
            return std::optional<base::Value>();
        }
        if (head.size() == had) break;   // the file ended first
    }
    return std::nullopt;
}

}  // namespace

std::optional<base::Value> SameDayMetadataRule::imageInfo(const std::vector<LabNodePtr>& nodes) {
    if (nodes.empty() || !nodes.front() || !nodes.front()->asset() || !holds(nodes)) return std::nullopt;
    const photos::Asset& asset = *nodes.front()->asset();
    const photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    if (library.isOpen() && asset.isValid()) {
        if (const std::filesystem::path path = library.assetFilePath(asset); !path.empty()) {
            if (auto fromHead = jpegHeadProperties(path)) return std::move(*fromHead);
        }
    }
    std::optional<base::Value> info;
    ImageManager::sharedInstance().getOriginalFromAsset(
        asset, /*synchronous=*/true,
        [&info](const base::Value::Data& data, const std::string&, const base::Value&) {
            if (data.empty()) return;
            base::Value properties = gfx::readProperties(data);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    return info;
}

}  // namespace vl
