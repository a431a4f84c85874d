#include "canvas/lab_slot_screenshot.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"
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

// One slot of the render: what to draw where, and the prepared picture.
struct Slot {
    LabNodePtr node;
    gfx::Rect frame;          // canvas points
    gfx::Rect rect;           // bitmap pixels, bottom-left origin
    Box box;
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

gfx::ImagePtr preparePicture(gfx::ImagePtr picture, const LabNode& node, const gfx::Rect& frame, const Traits& t,
                             const LabExportState& state) {
    if (!picture) return nullptr;
    const gfx::Size ps = picture->size();
    const double f = ps.width / node.srcWidth();
    const gfx::Rect clip = node.clipRect();
    const gfx::Rect crop(clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f);
    const bool off = std::abs(crop.width() - ps.width) > 5 || std::abs(crop.height() - ps.height) > 5;
    if (t.crop == Crop::Always || off) {
        if (auto cropped = ImageCategory::croppedImage(picture, crop)) picture = std::move(cropped);
    }
    const gfx::Size cs = picture->size();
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
        const double b = double(t.itemBorderWidth);
        if (b > 0 && frame.width() - b > 0) {
            const long width = static_cast<long>(std::trunc(b * cs.width / (frame.width() - b)));
            if (width > 0)
                if (auto bordered = PublicFunction::addBorderToImage(picture, width, t.itemBorderColor))
                    picture = std::move(bordered);
        }
        break;
    }
    }
    radius = std::trunc(radius);
    if (radius >= 1)
        if (auto rounded = ImageCategory::imageWithCornerRadius(picture, radius)) picture = std::move(rounded);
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
    } else {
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
        s.box = boxOf(s.rect, W, H);
        for (std::size_t j = 0; j < i && *disjoint; ++j)
            if (!s.box.empty() && s.box.overlaps(slots[j].box)) *disjoint = false;
    }
    return slots;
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
    const double k = shorterPoints > 0 ? double(std::min(W, H)) / shorterPoints : 1;

    auto bitmap = gfx::Bitmap::create(W, H, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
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
    const gfx::Color emptyFill = t.lightGreyEmptyFill ? lightGrey() : state.settings->itemTintColor;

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
    const double k = shorterPoints > 0 ? double(std::min(W, H)) / shorterPoints : 1;

    bool disjoint = true;
    std::vector<Slot> slots = exportSlots(state, k, W, H, &disjoint);
    const std::size_t n = slots.size();
    // Overlapping slots must be drawn in slot order over each other: the whole picture first.
    if (!disjoint) {
        gfx::ImagePtr picture = render(state, minWidth, t);
        std::vector<std::uint8_t> bytes = picture ? gfx::encodeJPEG(*picture, quality) : std::vector<std::uint8_t>{};
        if (bytes.empty() && error) *error = "the export could not be drawn or encoded";
        return bytes;
    }
    auto writer = gfx::JPEGRowWriter::open(W, H, quality, error);
    if (!writer) return {};
    state.missingPhotoCount = 0;
    const gfx::Color emptyFill = t.lightGreyEmptyFill ? lightGrey() : state.settings->itemTintColor;

    std::optional<base::Value> info;
    base::DispatchGroup group;
    if (t.metadata) startMetadata(group, state, info);
    // Slots are fetched from the top of the picture down (box y1 is the top edge in bottom-left
    // coordinates), so that the first bands can be encoded while lower slots are still decoding.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i)
        if (!slots[i].box.empty() && slots[i].node) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return slots[a].box.y1 > slots[b].box.y1; });
    std::vector<char> ready(n, 0);
    for (std::size_t i = 0; i < n; ++i) ready[i] = slots[i].box.empty() || !slots[i].node;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<std::size_t> next{0};
    const unsigned cpus = unsigned(base::availableCPUCount());
    const std::size_t lanes = std::min<std::size_t>(order.size(), std::min<std::size_t>(cpus, decodeLanes(slots)));
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        group.async(base::DispatchQueue::global(base::QueuePriority::High), [&] {
            for (std::size_t o = next++; o < order.size(); o = next++) {
                Slot& s = slots[order[o]];
                gfx::ImagePtr fetched = fetchPicture(*s.node, s.rect, &s.missing);
                gfx::ImagePtr prepared = preparePicture(std::move(fetched), *s.node, s.frame, t, state);
                std::lock_guard lock(m);
                s.picture = std::move(prepared);
                ready[order[o]] = 1;
                cv.notify_all();
            }
        });
    }

    // Bands of rows from the top: each is drawn (background, then the slots it crosses, clipped
    // to their boxes) once every slot it crosses has its picture, then encoded; a slot's picture
    // is released after its last band.
    constexpr int kBand = 64;
    bool ok = true;
    gfx::BitmapPtr band;
    for (int top = 0; top < H && ok; top += kBand) {
        const int rows = std::min(kBand, H - top);
        const int y0 = H - top - rows, y1 = H - top;   // the band in bottom-left coordinates
        std::vector<std::size_t> crossing;
        for (std::size_t i = 0; i < n; ++i)
            if (!slots[i].box.empty() && slots[i].node && slots[i].box.y0 < y1 && slots[i].box.y1 > y0) crossing.push_back(i);
        {
            // A pool thread waiting here lets the pool start another, so the fetches always run.
            base::ScopedBlockingCall blocking;
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return std::all_of(crossing.begin(), crossing.end(), [&](std::size_t i) { return ready[i] != 0; }); });
        }
        if (!band || band->height() != rows)
            band = gfx::Bitmap::create(W, rows, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
        if (!band) {
            if (error) *error = "no bitmap for a band of the export";
            ok = false;
            break;
        }
        {
            auto ctx = gfx::BitmapContext::wrap(band);
            if (!ctx) {
                ok = false;
                break;
            }
            ctx->translate(0, -y0);
            drawCanvasBackground(*ctx, state, W, H);
            for (std::size_t i : crossing) {
                const Slot& s = slots[i];
                const Box& b = s.box;
                ctx->save();
                ctx->clipToRect(gfx::Rect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0));
                drawSlot(*ctx, s, s.rect, emptyFill);
                ctx->restore();
            }
        }
        ok = writer->write(reinterpret_cast<const std::uint8_t*>(band->data()), band->bytesPerRow(), rows);
        std::lock_guard lock(m);
        for (std::size_t i : crossing)
            if (slots[i].box.y0 >= y0) slots[i].picture.reset();
    }
    group.wait();
    for (const Slot& s : slots) state.missingPhotoCount += s.missing ? 1 : 0;
    if (t.metadata) state.imageInfo = std::move(info);
    if (t.clearsBackground) state.bgGradientImg.reset();
    if (!ok) {
        if (error && error->empty()) *error = "the export could not be encoded";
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

std::optional<base::Value> SameDayMetadataRule::imageInfo(const std::vector<LabNodePtr>& nodes) {
    if (nodes.empty() || !nodes.front() || !nodes.front()->asset() || !holds(nodes)) return std::nullopt;
    std::optional<base::Value> info;
    ImageManager::sharedInstance().getOriginalFromAsset(
        *nodes.front()->asset(), /*synchronous=*/true,
        [&info](const base::Value::Data& data, const std::string&, const base::Value&) {
            if (data.empty()) return;
            base::Value properties = gfx::readProperties(data);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    return info;
}

}  // namespace vl
