#include "templates/collage-b/lineup_lab_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "canvas/photo_part_original.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/photos/rendition.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace vl {

namespace {

constexpr double k13 = double(1.3f);

gfx::Color tint(bool odd) {
    return odd ? gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1)
               : gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
}

double ratioOf(const LabNode* node) {
    if (!node) return 0;
    return node->targetRatio > 0 ? node->targetRatio : node->srcRatio();
}

}  // namespace

const LineupSettings& LineupLabView::own() const { return *settings().as<LineupSettings>(); }
std::int64_t LineupLabView::style() const { return own().style; }
void LineupLabView::setStyle(std::int64_t style) { mutableSettingsAs<LineupSettings>().style = std::clamp<std::int64_t>(style, 0, 11); }

unsigned LineupLabView::roundedCorners(std::int64_t style) {
    if (!column(style)) return style % 2 == 0 ? gfx::CornerTopLeft | gfx::CornerTopRight : gfx::CornerBottomLeft | gfx::CornerBottomRight;
    return style % 2 == 0 ? gfx::CornerTopRight | gfx::CornerBottomRight : gfx::CornerTopLeft | gfx::CornerBottomLeft;
}

gfx::Path LineupLabView::cellPath(std::int64_t style, gfx::Size size, double corner, bool allCorners) {
    const gfx::Rect r{0, 0, size.width, size.height};
    if (!(corner > 0)) return gfx::Path::rect(r);
    return gfx::Path::roundedRect(r, allCorners ? unsigned(gfx::CornerAll) : roundedCorners(style), {corner, corner});
}

std::vector<gfx::Rect> LineupLabView::cellFrames(std::int64_t style, const std::vector<double>& ratios, double itemRatio,
                                                 gfx::Size size, double pL, double pT, double s) {
    std::vector<gfx::Rect> frames;
    const std::size_t count = ratios.size();
    if (count == 0) return frames;
    const bool across = !column(style);
    double R = itemRatio;
    for (double r : ratios)
        if (r > 0 && (across ? r < R : r > R)) R = r;
    if (!(R > 0) || !std::isfinite(R)) R = 1;
    auto usable = [](double r) { return r > 0 && std::isfinite(r) ? r : 1; };
    const double n = double(count), W = size.width, H = size.height;
    if (across) {
        double t = (W - 2 * pL - s * (n - 1)) / n, x0 = pL;
        if (H < t / R + pT) {
            t = (H - pT) * R;
            x0 = (W - (n * t + (n - 1) * s)) / 2;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const double h = t / usable(ratios[i]);
            const bool top = style % 2 == 1;
            frames.push_back({x0 + double(i) * (t + s), top ? 0 : H - h, t, h});
        }
        return frames;
    }
    double o = (W - pL) / R;
    if (H < n * o + (n - 1) * s + 2 * pT) o = (H - (s * (n - 1) + 2 * pT)) / n;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = usable(ratios[i]) * o;
        const bool left = style % 2 == 0;
        frames.push_back({left ? 0 : W - w, pT + double(i) * (o + s), w, o});
    }
    return frames;
}

void LineupLabView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<LineupSettings>();
    s.style = 0;
    setClipsToBounds(true);
    s.allowCanvasRatio = true;
    s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.itemRatio = 0.5625;
    s.itemRatioString = "9:16";
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    s.maxNodeCount = 5;
    s.paddingLeft = thumb() ? 0 : 20;
    s.paddingTop = thumb() ? 10 : 20;

    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    itemViewArray.clear();
    shapeLayerArray.clear();
    frameArray.clear();
    nodeArray.clear();
    const double S = screenScale();
    auto weak = weakSelf<LineupLabView>();
    for (long i = 0; i < 5; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setUserInteractionEnabled(true);
        container->setMultipleTouchEnabled(true);
        addSubview(container);
        auto shape = ui::ShapeLayer::make();
        shape->setContentsScale(S);
        shape->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
        auto item = ui::make<LabItemView>(gfx::Rect{});
        item->setThumb(thumb());
        item->setAllowTap(!thumb());
        container->addSubview(item);
        item->layer()->setMask(shape);
        item->tapBlock = [weak](LabItemView* tapped) {
            if (auto self = weak.lock()) self->cellTapped(tapped);
        };
        item->setItemTintColor(tint(i % 2 == 1));
        auto node = LabNode::make();
        node->nid += i;
        const double r = i == 0 || i == 4 ? 2 * s.itemRatio : i == 1 || i == 3 ? k13 * s.itemRatio : s.itemRatio;
        if (thumb())
            node->setupWithPhoto(labDemoImage(i + 1), r);
        else
            node->reloadWithTargetRatio(r);
        item->configWithNode(node, allowLoadImage);
        nodeArray.push_back(node);
        containerViewArray.push_back(container);
        itemViewArray.push_back(item);
        shapeLayerArray.push_back(shape);
    }
    // Back to front: 0, 4, 1, 3, 2.
    for (std::size_t i : {1u, 3u, 2u}) bringSubviewToFront(containerViewArray[i]);
}

void LineupLabView::setupViews() {
    LabBaseView::setupViews();
    const LabSettings& s = settings();
    std::vector<double> ratios;
    for (const auto& node : nodeArray) ratios.push_back(ratioOf(node.get()));
    const std::vector<gfx::Rect> frames = cellFrames(style(), ratios, s.itemRatio, bounds().size, double(s.paddingLeft),
                                                     double(s.paddingTop), double(s.itemSpacing));
    frameArray.clear();
    for (std::size_t i = 0; i < containerViewArray.size(); ++i) {
        const gfx::Rect f = i < frames.size() ? frames[i] : gfx::Rect{};
        containerViewArray[i]->setFrame(f);
        const gfx::Rect box{0, 0, f.width(), f.height()};
        shapeLayerArray[i]->setFrame(box);
        shapeLayerArray[i]->setPath(cellPath(style(), box.size, double(s.itemCorner)));
        itemViewArray[i]->setFrame(box);
        frameArray.push_back(f);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

void LineupLabView::reloadOutlines() {
    const double corner = double(settings().itemCorner);
    for (std::size_t i = 0; i < containerViewArray.size() && i < shapeLayerArray.size(); ++i)
        shapeLayerArray[i]->setPath(cellPath(style(), containerViewArray[i]->bounds().size, corner));
}

void LineupLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    reloadOutlines();
}

long LineupLabView::maxItemCorner() const {
    if (containerViewArray.size() < 3) return 0;
    const gfx::Size c = containerViewArray[2]->bounds().size;
    return long(std::min(c.width, c.height) / 2);
}

long LineupLabView::maxItemSpacing() const {
    if (containerViewArray.size() < 3) return 0;
    return long(containerViewArray[2]->bounds().width() / 2);
}

void LineupLabView::cellTapped(LabItemView* tapped) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [tapped](const LabItemViewPtr& v) { return v.get() == tapped; });
    if (it == itemViewArray.end()) return;
    const long index = long(it - itemViewArray.begin());
    if (index == editingIndex())
        endEditingView();
    else
        setEditingIndex(index);
    if (selectBlock) selectBlock(tapped->node());
}

void LineupLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (index < 0) {
        for (std::size_t i = 0; i < itemViewArray.size(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    if (std::size_t(index) >= itemViewArray.size()) return;
    const LabNodePtr node = std::size_t(index) < nodeArray.size() ? nodeArray[std::size_t(index)] : nullptr;
    itemViewArray[std::size_t(index)]->configWithNode(node, allowLoadImage);
}

void LineupLabView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    const bool few = itemViewArray.size() < 5;
    for (std::size_t j = 0; j < itemViewArray.size(); ++j) {
        const LabItemViewPtr& item = itemViewArray[j];
        const bool mine = long(j) == index;
        if (item->imageView()) {
            item->imageView()->setUserInteractionEnabled(mine || few);
            item->imageView()->setMultipleTouchEnabled(mine || few);
        }
        item->setAlpha(mine || index < 0 ? 1 : 0.3);
        item->selected = mine;
        item->showHighlightedStatus(mine);
    }
}

void LineupLabView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& item : itemViewArray) {
        item->setUserInteractionEnabled(enable);
        item->setMultipleTouchEnabled(enable);
        item->setAllowTap(enable);
    }
}

LabThumbGeometry LineupLabView::thumbGeometry() const {
    LabThumbGeometry g;
    g.style = long(style());
    return g;
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size LineupLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const double vw = viewSize.width, vh = viewSize.height;
    if (vw > 0 && vh > 0) mutableSettings().canvasRatio = vw / vh;
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    const gfx::Size size{std::trunc(minWidth), std::trunc(minWidth / ratio)};
    auto& state = static_cast<LineupExportState&>(preparingState());
    state.pixelSize = size;
    state.style = style();
    state.cellFrames = frameArray;
    state.screenScale = screenScale();
    return size;
}

namespace {

struct LineupScene {
    double W = 0, H = 0, S = 1, k = 1;   // k: root points per canvas point
    std::vector<std::vector<PhotoPart>> photos;   // slot order, each photo's parts, in the cell's points
    // Slot order: the cells whose photo shows though none of their parts above has a picture (a
    // tree of a few rows holds only the rows of each photo that they show). Empty: none.
    std::vector<char> shown;
    gfx::ImagePtr background;
    bool opaque = false;
};

// The canvas's measures and background, without the photos; with `metadata`, the export's
// metadata too (else the caller works it out).
bool sceneBasics(LineupExportState& state, LineupScene* scene, bool metadata = true) {
    state.missingPhotoCount = 0;
    if (metadata) state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);
    LineupScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = state.screenScale > 0 ? state.screenScale : 1;
    sc.k = state.viewSize.width > 0 ? sc.W / state.viewSize.width / sc.S : 1 / sc.S;
    const LabSettings& s = *state.settings;
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    sc.opaque = sc.background ? !sc.background->hasAlpha() : !s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1;
    return true;
}

// The frame a cell's photo is drawn at and the part of it shown (the cell), in the cell's points;
// false when the cell has no photo or no size.
bool cellPhotoFrame(const LineupExportState& state, const LineupScene& sc, std::size_t i, gfx::Rect* frame, gfx::Rect* visible) {
    if (i >= state.nodeArray.size() || i >= state.cellFrames.size()) return false;
    const LabNodePtr& node = state.nodeArray[i];
    if (!node || node->emptyNode()) return false;
    const gfx::Rect f = state.cellFrames[i];
    const double w = f.width() * sc.k, h = f.height() * sc.k;
    if (!(w > 0 && h > 0)) return false;
    *frame = node->frameWithWidth(w);
    *visible = {0, 0, w, h};
    return true;
}

// Whether a photo is read from its original file (drawn larger than the library's renditions, or
// larger than the photo has it): the longest work of the export.
bool readsOriginal(const gfx::Rect& frame, double S, double unit) {
    return unit < S || std::max(frame.width(), frame.height()) * S > double(photos::kRenditionSides.back());
}

// photoPart's picture of a cell's photo, streamed from the file photoPart reads; one read from its
// original in a few runs of rows at once (each by a reader of the same rows that passes over those
// above its run: the same rows come out).
PhotoPart wholePhoto(const LabNode& node, const gfx::Rect& frame, const gfx::Rect& visible, double S) {
    base::Value::Data file;
    std::vector<PhotoPartReader> readers = photoPartStreamReaders(node, frame, visible, S, 2, 1, &file);
    if (readers.empty()) return photoPart(node, frame, visible, S);
    const gfx::JPEGAreaRows::Box box = readers.front().rows->box();
    // More readers of the original's rows (photoPartReader's are those of the original).
    if (readsOriginal(frame, S, readers.front().pixelsPerUnit) && box.height >= 64 * kPhotoBands)
        while (readers.size() < std::size_t(kPhotoBands)) {
            PhotoPartReader more = photoPartReader(node, frame, visible, S, 2, file);
            if (!more.rows || more.pixelsPerUnit != readers.front().pixelsPerUnit || more.rows->box().x != box.x ||
                more.rows->box().y != box.y || more.rows->box().width != box.width || more.rows->box().height != box.height)
                break;
            readers.push_back(std::move(more));
        }
    gfx::BitmapPtr picture = gfx::Bitmap::createUninitialized(
        box.width, box.height, readers.front().opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst,
        gfx::ColorSpace::displayP3());
    if (!picture) return photoPart(node, frame, visible, S);
    const int runs = int(readers.size());
    std::atomic<bool> broken{false};
    std::vector<std::thread> threads;
    for (int j = 0; j < runs; ++j)
        threads.emplace_back([&, j] {
            const int first = int(std::lround(double(box.height) * j / runs));
            const int end = int(std::lround(double(box.height) * (j + 1) / runs));
            gfx::JPEGAreaRows& rows = *readers[std::size_t(j)].rows;
            std::string why;
            if (rows.skip(first, &why) != first) {
                broken = true;
                return;
            }
            for (int at = first; at < end && !broken;) {
                const int got = rows.read(picture->data() + picture->bytesPerRow() * std::size_t(at), picture->bytesPerRow(),
                                          end - at, &why);
                if (got <= 0) {
                    broken = true;
                    return;
                }
                at += got;
            }
        });
    for (std::thread& t : threads) t.join();
    // A file that breaks off: photoPart's way with it.
    if (broken) return photoPart(node, frame, visible, S);
    PhotoPart part;
    part.frame = readers.front().frameOfRows(0, box.height);
    part.picture = gfx::Image::make(std::move(picture), 1.0);
    part.streamed = true;
    return part;
}

bool makeScene(LineupExportState& state, LineupScene* scene) {
    if (!sceneBasics(state, scene)) return false;
    LineupScene& sc = *scene;
    const std::size_t n = std::min(state.nodeArray.size(), state.cellFrames.size());
    sc.photos.assign(n, {});
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < n; ++i) {
        gfx::Rect frame, visible;
        if (!cellPhotoFrame(state, sc, i, &frame, &visible)) continue;
        // One picture of each photo, made as the JPEG's pieces read it (photoPart's picture).
        workers.emplace_back([&sc, &state, frame, visible, i] { sc.photos[i] = {wholePhoto(*state.nodeArray[i], frame, visible, sc.S)}; });
    }
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        if (photoPartsMissing(sc.photos[i])) ++state.missingPhotoCount;
    }
    return true;
}

std::shared_ptr<ui::Layer> sceneTree(const LineupExportState& state, const LineupScene& sc) {
    const LabSettings& s = *state.settings;
    const double S = sc.S, k = sc.k;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / S, sc.H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (sc.background)
        root->setContents(sc.background);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    // With a spacing of 2 or more every corner of a cell is rounded in the picture.
    const bool allCorners = s.itemSpacing >= 2;
    for (std::size_t i : LineupLabView::kStacking) {
        if (i >= state.cellFrames.size()) continue;
        const gfx::Rect f = state.cellFrames[i];
        const gfx::Rect cell{f.x() * k, f.y() * k, f.width() * k, f.height() * k};
        if (!(cell.width() > 0 && cell.height() > 0)) continue;
        auto layer = ui::Layer::make();
        layer->setContentsScale(S);
        layer->setFrame(cell);
        const double corner = k * double(s.itemCorner);
        if (!(corner > std::min(cell.width(), cell.height()) / 2)) {
            // The cell's outline (cellPath's rounded corners) as the layer's own rounded clip: drawn
            // straight into the band, with no picture of the cell to cut.
            layer->setMasksToBounds(true);
            layer->setCornerRadius(std::max(0.0, corner));
            layer->setMaskedCorners(allCorners ? unsigned(gfx::CornerAll) : LineupLabView::roundedCorners(state.style));
        } else {
            // Corners wider than half the cell: cellPath's elliptic ones.
            auto mask = ui::ShapeLayer::make();
            mask->setContentsScale(S);
            mask->setFrame({0, 0, cell.width(), cell.height()});
            mask->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
            mask->setPath(LineupLabView::cellPath(state.style, cell.size, corner, allCorners));
            layer->setMask(mask);
        }
        bool drawn = false;
        if (i < sc.photos.size())
            for (const PhotoPart& part : sc.photos[i]) {
                if (!part.picture) continue;
                auto photo = ui::Layer::make();
                photo->setContentsScale(S);
                photo->setFrame(part.frame);
                photo->setContents(part.picture);
                layer->addSublayer(photo);
                drawn = true;
            }
        if (!drawn && !(i < sc.shown.size() && sc.shown[i])) layer->setBackgroundColor(tint(i % 2 == 1));
        root->addSublayer(layer);
    }
    return root;
}

// The rows [first, end) of a photo's picture read on a thread of its own, by a reader that thread
// opens, a few dozen rows ahead of the thread that takes them in order, so that the decoding of a
// large photo's original (passing over the rows above first) runs beside the drawing of the rows
// it gave. The reader goes when its last row is read.
class RowPump {
public:
    // Opens the reader on the pump's thread; null when it cannot (the photo broke off).
    using Open = std::function<std::unique_ptr<gfx::JPEGAreaRows>()>;

    // `finished` runs on the pump's thread once its reader is gone.
    RowPump(Open open, int first, int end, std::size_t stride, std::function<void()> finished = nullptr)
        : open_(std::move(open)), finished_(std::move(finished)), stride_(stride), first_(first), end_(end),
          thread_([this] {
              pump();
              if (finished_) finished_();
          }) {}
    ~RowPump() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    int first() const { return first_; }
    // The next `count` rows, in order, into dst; false when the photo broke off before them.
    bool take(std::uint8_t* dst, std::size_t stride, int count) {
        std::unique_lock lock(m_);
        while (count > 0) {
            cv_.wait(lock, [&] { return done_ || !batches_.empty(); });
            if (batches_.empty()) return false;
            Batch& b = batches_.front();
            const int n = std::min(count, b.rows - b.taken);
            for (int i = 0; i < n; ++i)
                std::memcpy(dst + stride * std::size_t(i), b.pixels.data() + stride_ * std::size_t(b.taken + i), stride_);
            dst += stride * std::size_t(n);
            count -= n;
            b.taken += n;
            queued_ -= n;
            if (b.taken == b.rows) batches_.pop_front();
            cv_.notify_all();
        }
        return true;
    }

private:
    struct Batch {
        std::vector<std::uint8_t> pixels;
        int rows = 0, taken = 0;
    };
    static constexpr int kBatch = 16, kAhead = 48;

    void pump() {
        std::string why;
        std::unique_ptr<gfx::JPEGAreaRows> rows = open_();
        if (rows && rows->skip(first_, &why) == first_)
            for (int at = first_; at < end_;) {
                {
                    std::unique_lock lock(m_);
                    cv_.wait(lock, [&] { return stop_ || queued_ < kAhead; });
                    if (stop_) return;
                }
                Batch b;
                b.pixels.resize(stride_ * std::size_t(std::min(kBatch, end_ - at)));
                b.rows = rows->read(b.pixels.data(), stride_, std::min(kBatch, end_ - at), &why);
                if (b.rows <= 0) break;
                at += b.rows;
                std::lock_guard lock(m_);
                queued_ += b.rows;
                batches_.push_back(std::move(b));
                cv_.notify_all();
            }
        rows.reset();
        // Nothing more comes: a take past the rows queued fails.
        std::lock_guard lock(m_);
        done_ = true;
        cv_.notify_all();
    }

    const Open open_;
    const std::function<void()> finished_;
    const std::size_t stride_;
    const int first_, end_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Batch> batches_;
    int queued_ = 0;
    bool stop_ = false, done_ = false;
    std::thread thread_;
};

// A cell's photo streamed for the JPEG: its file and a reader of the rows of photoPart's picture
// for each strip of the JPEG (each with a decoder of its own), so that every strip reads only the
// rows it shows, top to bottom, as it draws them; for a photo read from its original, a pump for
// each strip instead, started as soon as the photo is open.
struct CellStream {
    base::Value::Data file;
    gfx::JPEGFilePtr original;              // the original, read as it is decoded, in place of `file`
    std::vector<PhotoPartReader> readers;   // one a strip (none with pumps)
    gfx::JPEGAreaRows::Box box;
    double unit = 0;                        // the rows' pixels a cell point
    bool opaque = false;
    std::vector<std::unique_ptr<RowPump>> pumps;   // one a strip (null: no rows there); before `file` goes
    std::atomic<int> pumping{0};                   // the pumps not finished: the last lets the file go

    // Where the picture of the box's rows [first, end) is drawn (PhotoPartReader::frameOfRows).
    gfx::Rect frameOfRows(int first, int end) const {
        return {box.x / unit, (box.y + first) / unit, box.width / unit, (end - first) / unit};
    }
};

// How long the parts of the JPEG take, to cut its rows into strips that end about together, in
// nanoseconds (as measured with the library's 12-megapixel photos and their renditions): a pixel
// of a photo's file passed over (the rows above a reader's first) and made (decoded, averaged and
// converted), a pixel of the export encoded, and a pixel of a photo painted into it.
constexpr double kPassNs = 1.9, kMakeNs = 3.1, kEncodeNs = 6, kPaintNs = 4;

// A cell's photo as the strips' plan sees it: where its rows lie in the export, the file it is
// read from, and whether a pump reads it for each strip (a photo read from its original) or each
// strip's thread reads its rows itself.
struct PlannedPhoto {
    double top = 0, height = 1;   // the photo frame's rows in the export (pixels)
    double first = 0, end = 0;    // the export rows the cell shows of it
    double width = 0;             // the export pixels of a row the cell shows
    double srcW = 0, srcH = 0;    // the pixels of the file read
    bool pumped = false;

    // The file's row under export row y.
    double rowAt(double y) const { return std::clamp((y - top) / height, 0.0, 1.0) * srcH; }
    // Whether export rows [y0, y1) with `reach` rows around them take rows of the photo.
    bool shows(int y0, int y1, int reach) const { return y1 + reach > first && y0 - reach < end; }
};

// The tops of the JPEG's strips, each a multiple of `align`. With a photo read from its original:
// cut so that the strips end about together, each strip drawing its pieces of `pieceRows` rows
// once a pump has made its rows of that photo (passing over the rows above the strip's first), and
// reading the other photos' rows itself; else a few strips whose shares of the rows fall to a third
// of the first's at the bottom, where a strip's readers pass over more rows first.
std::vector<int> stripTops(int W, int H, int align, int pieceRows, int reach, const std::vector<PlannedPhoto>& photos) {
    // Each pumped strip passes over the original's rows above its own: a fifth strip costs more in
    // those passes (and in the rows its pump holds) than it gains in drawing. Strips reading
    // renditions pass over a few rows only: six draw about a sixth faster than four, for a decoder
    // of each photo more each; eight gain little more.
    constexpr int kStrips = 6, kPumpedStrips = 4;
    std::vector<int> tops;
    if (std::none_of(photos.begin(), photos.end(), [](const PlannedPhoto& p) { return p.pumped; })) {
        const int strips = std::clamp(H / 128, 1, kStrips);
        double sum = 0;
        std::vector<double> weights;
        for (int i = 0; i < strips; ++i) {
            weights.push_back(1 - (strips > 1 ? double(i) / (strips - 1) * 2 / 3 : 0));
            sum += weights.back();
        }
        double at = 0;
        for (int i = 0; i < strips; ++i) {
            const int top = int(std::lround(at * H / sum)) / align * align;
            if (tops.empty() || top > tops.back()) tops.push_back(top);
            at += weights[std::size_t(i)];
        }
        return tops;
    }
    const int step = std::max(align, pieceRows / align * align);
    // The strips a finish by `limit` needs, cut greedily down the rows.
    auto cut = [&](double limit, std::vector<int>* out) {
        out->assign(1, 0);
        const std::size_t n = photos.size();
        std::vector<double> from(n);   // each photo's first file row of the strip's reader
        std::vector<char> started(n);
        double done = 0;
        auto startAt = [&](int top) {
            for (std::size_t j = 0; j < n; ++j) {
                from[j] = photos[j].rowAt(std::max(double(top - reach), photos[j].first));
                started[j] = 0;
            }
        };
        // The piece [top, end): when the pumps have made its rows, the strip's reading of its
        // other rows (done before it waits for them) and its drawing.
        auto piece = [&](int top, int end, double* ready, double* reading) {
            double work = W * kEncodeNs * (end - top);
            *ready = 0;
            *reading = 0;
            for (std::size_t j = 0; j < n; ++j) {
                const PlannedPhoto& p = photos[j];
                if (!p.shows(top, end, reach)) continue;
                const double row = p.rowAt(std::min(double(end + reach), p.end));
                work += p.width * kPaintNs * (std::min(double(end), p.end) - std::max(double(top), p.first));
                if (p.pumped) {
                    *ready = std::max(*ready, p.srcW * (kPassNs * from[j] + kMakeNs * std::max(0.0, row - from[j])));
                    continue;
                }
                // The strip's own reader: the rows above its first passed over, then its rows made.
                if (!started[j]) *reading += p.srcW * kPassNs * from[j];
                *reading += p.srcW * kMakeNs * std::max(0.0, row - std::max(from[j], p.rowAt(double(top - reach))));
            }
            return work;
        };
        startAt(0);
        for (int top = 0; top < H; top += step) {
            const int end = std::min(H, top + step);
            double ready = 0, reading = 0;
            double work = piece(top, end, &ready, &reading);
            double finished = std::max(done + reading, ready) + work;
            if (finished > limit && top > out->back()) {
                out->push_back(top);
                startAt(top);
                work = piece(top, end, &ready, &reading);
                finished = std::max(reading, ready) + work;
            }
            for (std::size_t j = 0; j < n; ++j)
                if (photos[j].shows(top, end, reach)) started[j] = 1;
            done = finished;
        }
    };
    // The earliest finish the strips allow.
    double lo = 0, hi = W * kEncodeNs * H;
    for (const PlannedPhoto& p : photos) hi += p.srcW * p.srcH * kMakeNs + p.width * kPaintNs * (p.end - p.first);
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        cut(mid, &tops);
        (int(tops.size()) <= kPumpedStrips ? hi : lo) = mid;
    }
    cut(hi, &tops);
    return tops;
}

// The picture of sceneTree drawn and encoded in a few strips at once, each strip drawn by a thread
// of its own, top to bottom, in pieces of a few rows, each piece's tree holding only the rows of
// the cells' photos that its rows show (read as they are drawn, see CellStream), every band drawn
// as layerTreeJPEG draws it. A photo read from its original, the longest part, is opened first and
// its strips' pumps started at once; the strips are cut so that they end about together (see
// stripTops). Cells whose photo does not stream are made whole first, as makeScene makes them. *again is set, and nothing encoded, when a photo broke off: the caller draws the
// scene as makeScene makes it.
std::vector<std::uint8_t> jpegInPieces(LineupExportState& state, const LineupScene& basics, double quality, bool* again,
                                       std::string* error) {
    *again = false;
    const int W = int(basics.W), H = int(basics.H);
    const double S = basics.S, k = basics.k;
    // Pieces of a few rows: each holds its rows of the photos while it is drawn. Bands as
    // layerTreeJPEG draws an opaque tree: 8 rows and 2 more on either side.
    constexpr int kPieceRows = 32, kBandRows = 8, kMargin = 2;
    // The photo rows a piece's tree takes beyond its own: its bands' margins, the filter of a
    // photo drawn off whole pixels and a little more.
    constexpr int kReach = kMargin + 4;
    const int align = gfx::JPEGStripWriter::rowAlignment(quality);

    // The cells' photos; those drawn larger than the renditions are read from their originals.
    const std::size_t n = std::min(state.nodeArray.size(), state.cellFrames.size());
    std::vector<gfx::Rect> frames(n), visibles(n);
    std::vector<char> shows(n, 0), large(n, 0);
    std::vector<PlannedPhoto> planned;
    for (std::size_t i = 0; i < n; ++i) {
        if (!cellPhotoFrame(state, basics, i, &frames[i], &visibles[i])) continue;
        shows[i] = 1;
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect& f = frames[i];
        if (!node.asset() || !(f.width() > 0 && f.height() > 0)) continue;
        large[i] = std::max(f.width(), f.height()) * S > double(photos::kRenditionSides.back());
        PlannedPhoto p;
        const double cellY = state.cellFrames[i].y() * k;
        p.top = (cellY + f.y()) * S;
        p.height = f.height() * S;
        p.first = std::max(p.top, (cellY + visibles[i].minY()) * S);
        p.end = std::min(p.top + p.height, (cellY + visibles[i].maxY()) * S);
        p.width = std::min(f.maxX(), visibles[i].maxX()) * S - std::max(f.minX(), visibles[i].minX()) * S;
        p.pumped = large[i];
        // The file read: the original, or the smallest rendition covering the photo's drawn pixels.
        const gfx::Size shown{double(node.asset()->pixelWidth), double(node.asset()->pixelHeight)};
        gfx::Size file = shown;
        if (!large[i])
            if (const int side = photos::renditionSideCovering(shown, {std::ceil(f.width() * S), std::ceil(f.height() * S)}))
                file = photos::renditionSize(shown, side);
        p.srcW = file.width;
        p.srcH = file.height;
        if (p.srcW > 0 && p.srcH > 0 && p.height > 0 && p.end > p.first && p.width > 0) planned.push_back(p);
    }
    // The first reader of each photo read from its original, opened on a thread of its own while
    // the strips are planned: that photo's decoding is the longest chain of the export.
    struct FirstReader {
        gfx::JPEGFilePtr original;
        base::Value::Data file;
        std::vector<PhotoPartReader> readers;   // of `original` or `file`: they go first
        std::thread opening;
    };
    std::vector<FirstReader> firstReaders(n);
    struct Joined {
        std::vector<FirstReader>& readers;
        ~Joined() {
            for (FirstReader& r : readers)
                if (r.opening.joinable()) r.opening.join();
        }
    } joined{firstReaders};
    for (std::size_t i = 0; i < n; ++i)
        if (large[i])
            firstReaders[i].opening = std::thread([&, i] {
                const LabNode& node = *state.nodeArray[i];
                FirstReader& r = firstReaders[i];
                r.readers = photoPartOriginalReaders(node, frames[i], visibles[i], S, 2, 1, &r.original);
                if (r.readers.empty()) r.readers = photoPartStreamReaders(node, frames[i], visibles[i], S, 2, 1, &r.file);
            });
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, stripTops(W, H, align, kPieceRows, kReach, planned), error);
    if (!writer) return {};
    const int count = writer->stripCount();
    // The file as finish() would give it, its strips put in as they are done.
    std::vector<std::uint8_t> file;
    file.reserve(std::size_t(W) * std::size_t(H) / 2);
    writer->streamInto(&file);

    // The rows of a cell's box that the export rows [top, end) show, with the reach around them.
    auto spanOf = [&](const CellStream& c, std::size_t i, int top, int end) {
        const double cellY = state.cellFrames[i].y() * k;
        const double y0 = ((top - kReach) / S - cellY) * c.unit, y1 = ((end + kReach) / S - cellY) * c.unit;
        const int first = std::clamp(int(std::floor(y0)) - c.box.y, 0, c.box.height);
        const int last = std::clamp(int(std::ceil(y1)) - c.box.y, 0, c.box.height);
        return std::pair<int, int>{first, std::max(first, last)};
    };
    // A photo read from its original: each strip's rows (those its pieces show) read ahead by a
    // pump, the lowest strip's, which passes over the most, with the reader open already.
    auto startPumps = [&](CellStream& c, std::size_t i, const LabNode& node, const gfx::Rect& frame, const gfx::Rect& visible) {
        std::vector<std::unique_ptr<gfx::JPEGAreaRows>> open;
        for (PhotoPartReader& r : c.readers) open.push_back(std::move(r.rows));
        c.readers.clear();
        c.pumps.resize(std::size_t(count));
        // Each strip's rows of the photo: those its pieces show.
        std::vector<std::pair<int, int>> spans(std::size_t(count), {-1, -1});
        for (int strip = 0; strip < count; ++strip) {
            const int begin = writer->stripTop(strip), end = begin + writer->stripRows(strip);
            auto& [first, last] = spans[std::size_t(strip)];
            for (int top = begin; top < end; top += kPieceRows) {
                const auto span = spanOf(c, i, top, std::min(end, top + kPieceRows));
                if (span.second <= span.first) continue;
                if (first < 0) first = span.first;
                last = span.second;
            }
            if (first >= 0) ++c.pumping;
        }
        // The photo's file goes once its last pump is done with it.
        CellStream* cell = &c;
        auto finished = [cell] {
            if (--cell->pumping == 0) {
                base::Value::Data().swap(cell->file);
                cell->original.reset();
            }
        };
        for (int strip = count - 1; strip >= 0; --strip) {
            const auto [first, last] = spans[std::size_t(strip)];
            if (first < 0) continue;
            RowPump::Open opener;
            if (!open.empty()) {
                auto reader = std::make_shared<std::unique_ptr<gfx::JPEGAreaRows>>(std::move(open.back()));
                open.pop_back();
                opener = [reader] { return std::move(*reader); };
            } else {
                // Another reader of the original's rows (photoPartReader's are those of the original).
                opener = [&node, frame, visible, S, cell]() -> std::unique_ptr<gfx::JPEGAreaRows> {
                    PhotoPartReader more = cell->original ? photoPartReader(node, frame, visible, S, 2, cell->original)
                                                          : photoPartReader(node, frame, visible, S, 2, cell->file);
                    if (!more.rows || more.pixelsPerUnit != cell->unit || more.opaque != cell->opaque) return nullptr;
                    const gfx::JPEGAreaRows::Box& b = more.rows->box();
                    if (b.x != cell->box.x || b.y != cell->box.y || b.width != cell->box.width || b.height != cell->box.height)
                        return nullptr;
                    return std::move(more.rows);
                };
            }
            c.pumps[std::size_t(strip)] =
                std::make_unique<RowPump>(std::move(opener), first, last, std::size_t(c.box.width) * 4, finished);
        }
    };

    std::vector<std::unique_ptr<CellStream>> streams(n);
    std::vector<std::vector<PhotoPart>> whole(n);
    // The cells opened (open) and the photos read from their originals whose pumps are going, or
    // that are made whole instead (started), under `opening`.
    std::mutex opening;
    std::condition_variable opened;
    std::vector<char> open(n, 0), started(n, 0);
    auto markStarted = [&](std::size_t i) {
        {
            std::lock_guard lock(opening);
            started[i] = 1;
        }
        opened.notify_all();
    };
    auto openCell = [&](std::size_t i) {
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect frame = frames[i], visible = visibles[i];
        auto cell = std::make_unique<CellStream>();
        // A large photo: its first reader (opened at once, reading the original), the
        // pumps' others opened by the pumps themselves.
        if (large[i]) {
            FirstReader& first = firstReaders[i];
            first.opening.join();
            cell->readers = std::move(first.readers);
            cell->original = std::move(first.original);
            cell->file = std::move(first.file);   // the readers' bytes stay where they are
        } else {
            cell->readers = photoPartStreamReaders(node, frame, visible, S, 2, count, &cell->file);
        }
        if (cell->readers.empty()) {
            if (large[i]) markStarted(i);
            whole[i] = {photoPart(node, frame, visible, S)};
            return;
        }
        cell->box = cell->readers.front().rows->box();
        cell->unit = cell->readers.front().pixelsPerUnit;
        cell->opaque = cell->readers.front().opaque;
        if (readsOriginal(frame, S, cell->unit)) {
            startPumps(*cell, i, node, frame, visible);
            if (large[i]) markStarted(i);
        } else if (int(cell->readers.size()) < count) {
            cell->readers = photoPartStreamReaders(node, frame, visible, S, 2, count, &cell->file);
            if (int(cell->readers.size()) < count) {
                whole[i] = {photoPart(node, frame, visible, S)};
                return;
            }
        }
        streams[i] = std::move(cell);
    };
    // The cells are opened beside the drawing: a strip waits for a cell only where its rows show it.
    for (std::size_t i = 0; i < n; ++i) open[i] = !shows[i];
    auto waitFor = [&](std::size_t i) {
        std::unique_lock lock(opening);
        opened.wait(lock, [&] { return open[i] != 0; });
    };
    std::vector<std::thread> workers;
    // The other cells open once the photos read from their originals have their pumps going (or
    // are made whole instead): the reading of an original's file and the opening of its decoder,
    // which the whole export waits for, do not share the start with theirs (their rows are wanted
    // later, where the pumps' are).
    auto waitForLarge = [&] {
        std::unique_lock lock(opening);
        opened.wait(lock, [&] {
            for (std::size_t j = 0; j < n; ++j)
                if (large[j] && shows[j] && !started[j] && !open[j]) return false;
            return true;
        });
    };
    auto startOpening = [&](std::size_t i) {
        workers.emplace_back([&, i] {
            if (!large[i]) waitForLarge();
            openCell(i);
            {
                std::lock_guard lock(opening);
                open[i] = 1;
            }
            opened.notify_all();
        });
    };
    // The photos read from their originals first: their reading is the longest part of the export.
    for (std::size_t i = 0; i < n; ++i)
        if (large[i]) startOpening(i);
    for (std::size_t i = 0; i < n; ++i)
        if (shows[i] && !large[i]) startOpening(i);

    std::atomic<bool> failed{false}, broken{false};
    std::mutex failing;
    std::string failure;
    auto fail = [&](const std::string& why) {
        std::lock_guard lock(failing);
        if (failure.empty()) failure = why;
        failed = true;
    };
    auto drawStrip = [&](int strip) {
        const int begin = writer->stripTop(strip), end = begin + writer->stripRows(strip);
        // Each streamed cell's reader for this strip: where it is, and the last piece's picture.
        struct Reading {
            int next = 0;   // the next row the reader gives
            bool started = false;
            gfx::BitmapPtr last;
            std::pair<int, int> lastSpan{0, 0};
        };
        std::vector<Reading> reading(n);
        std::vector<std::uint8_t> scratch;
        gfx::BitmapPtr band;
        auto pumpOf = [&](std::size_t i) -> RowPump* {
            const CellStream& c = *streams[i];
            return c.pumps.empty() ? nullptr : c.pumps[std::size_t(strip)].get();
        };
        // The next `count` rows of cell i's reader for this strip.
        auto readRows = [&](std::size_t i, std::uint8_t* dst, std::size_t stride, int count) {
            if (RowPump* pump = pumpOf(i)) return pump->take(dst, stride, count);
            std::string why;
            for (int done = 0; done < count;) {
                const int got = streams[i]->readers[std::size_t(strip)].rows->read(dst + stride * std::size_t(done), stride,
                                                                                   count - done, &why);
                if (got <= 0) return false;
                done += got;
            }
            return true;
        };
        for (int top = begin; top < end && !failed; top += kPieceRows) {
            const int bottom = std::min(end, top + kPieceRows);
            LineupScene piece;
            piece.W = basics.W;
            piece.H = basics.H;
            piece.S = S;
            piece.k = k;
            piece.background = basics.background;
            piece.opaque = basics.opaque;
            piece.photos.assign(n, {});
            piece.shown.assign(n, 0);
            // The rows the strip reads itself first, then those its pumps give: its own reading
            // goes on while a pump's rows are still being made.
            for (std::size_t at = 0; at < 2 * n; ++at) {
                const std::size_t i = at % n;
                if ((at < n) == (large[i] != 0)) continue;
                // A cell whose rows lie beyond the piece's reach draws nothing into its bands.
                const gfx::Rect& f = state.cellFrames[i];
                if (bottom + kReach <= f.minY() * k * S || top - kReach >= f.maxY() * k * S) {
                    piece.shown[i] = 1;
                    continue;
                }
                waitFor(i);
                if (!streams[i]) {
                    piece.photos[i] = whole[i];
                    continue;
                }
                piece.shown[i] = 1;
                const CellStream& c = *streams[i];
                Reading& r = reading[i];
                const auto [first, last] = spanOf(c, i, top, bottom);
                if (last <= first) continue;
                if (!r.started) {
                    // The rows above the strip's first are passed over (only their file is read);
                    // a pump gives them from the strip's first piece that shows the photo on.
                    r.started = true;
                    const RowPump* pump = pumpOf(i);
                    std::string why;
                    if (!pump && (c.readers.empty() || c.readers[std::size_t(strip)].rows->skip(first, &why) != first)) {
                        broken = true;
                        failed = true;
                        return;
                    }
                    r.next = pump ? pump->first() : first;
                }
                const auto alpha = c.opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst;
                gfx::BitmapPtr picture = gfx::Bitmap::createUninitialized(c.box.width, last - first, alpha, gfx::ColorSpace::displayP3());
                if (!picture) return fail("no bitmap for a piece of a photo");
                const std::size_t stride = picture->bytesPerRow();
                // The rows the last piece's picture has.
                int from = first;
                if (r.last && r.lastSpan.first <= first && r.lastSpan.second > first) {
                    const int to = std::min(last, r.lastSpan.second);
                    std::memcpy(picture->data(), r.last->data() + stride * std::size_t(first - r.lastSpan.first),
                                stride * std::size_t(to - first));
                    from = to;
                }
                // Rows between the last piece's and this one's (a cell that showed in none of them).
                if (r.next < from) {
                    scratch.resize(stride * std::size_t(from - r.next));
                    if (!readRows(i, scratch.data(), stride, from - r.next)) {
                        broken = true;
                        failed = true;
                        return;
                    }
                    r.next = from;
                }
                from = std::max(from, r.next);
                if (from < last && !readRows(i, picture->data() + stride * std::size_t(from - first), stride, last - from)) {
                    broken = true;
                    failed = true;
                    return;
                }
                r.next = std::max(r.next, last);
                r.last = picture;
                r.lastSpan = {first, last};
                PhotoPart part;
                part.frame = c.frameOfRows(first, last);
                part.picture = gfx::Image::make(std::move(picture), 1.0);
                part.streamed = true;
                piece.photos[i].push_back(std::move(part));
            }
            const std::shared_ptr<ui::Layer> root = sceneTree(state, piece);
            for (int row = top; row < bottom && !failed; row += kBandRows) {
                const int rowCount = std::min(kBandRows, bottom - row);
                if (std::string why = writeOpaqueBand(root.get(), *writer, strip, row, rowCount, kMargin, W, S, band);
                    !why.empty())
                    return fail(why);
            }
        }
        if (std::string why; !failed && !writer->complete(strip, &why)) return fail(why);
        // The strip's decoders go (the readers' boxes are not asked for again).
        for (std::size_t i = 0; i < n; ++i) {
            if (!streams[i]) continue;
            CellStream& c = *streams[i];
            if (!c.pumps.empty()) c.pumps[std::size_t(strip)].reset();
            if (!c.readers.empty()) c.readers[std::size_t(strip)].rows.reset();
        }
    };
    std::vector<std::thread> threads;
    for (int strip = 0; strip < count; ++strip) threads.emplace_back([&, strip] { drawStrip(strip); });
    for (std::thread& t : threads) t.join();
    for (std::thread& worker : workers) worker.join();
    int missing = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!streams[i] && photoPartsMissing(whole[i])) ++missing;
    if (broken) {
        *again = true;
        return {};
    }
    if (failed) {
        if (error) *error = failure.empty() ? "the export could not be drawn" : failure;
        return {};
    }
    state.missingPhotoCount = missing;
    if (!writer->finishStream(error)) return {};
    return file;
}

}  // namespace

gfx::ImagePtr LineupLabView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<LineupExportState>(exportState());
    if (!state) return nullptr;
    LineupScene sc;
    if (!makeScene(*state, &sc)) return nullptr;
    gfx::ImagePtr out = renderLayerTree([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> LineupLabView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<LineupExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    LineupScene sc;
    if (!sceneBasics(*state, &sc, false)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    // The metadata worked out beside the drawing (it reads the photos' files).
    decltype(state->imageInfo) info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    std::vector<std::uint8_t> out;
    // A canvas with transparency is drawn whole (the JPEG has no alpha either way).
    bool again = !sc.opaque;
    if (!again) out = jpegInPieces(*state, sc, quality, &again, error);
    metadata.join();
    state->imageInfo = std::move(info);
    if (again) {
        // A photo that broke off: made as the whole picture makes it (its cell tinted, counted missing).
        if (!makeScene(*state, &sc)) {
            if (error) *error = "the export has no pixels";
            return {};
        }
        // Bands of the fewest rows: a short, wide picture's bands held by all its strips at once
        // are a large share of what the export holds beside the cells' photos, and a band of a
        // few cells is cheap to draw.
        out = layerTreeJPEG([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque, 0, quality, error, 8);
    }
    state->bgGradientImg = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result LineupLabView::canvasSize(const size_rules::Input& in, std::int64_t style) {
    return size_rules::ratioStringOr(in, [style](const size_rules::Input& i) { return size_rules::lineup(i, style); });
}

void LineupLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LineupLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "lineupView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<LineupLabView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* lineup = dynamic_cast<LineupLabView*>(&view);
        return canvasSize(labSizeInput(view, context), lineup ? lineup->style() : 0).size();
    };
    auto& hooks = setup.hooks.panel;
    hooks.variantPosition = [](const LabBaseView& view) {
        const auto* lineup = dynamic_cast<const LineupLabView*>(&view);
        return lineup ? long(lineup->style()) : 0L;
    };
    // The editor inverts the item ratio and re-crops the slots; the style is the template's.
    hooks.applyVariant = [](LabBaseView& view, long i) {
        auto* lineup = dynamic_cast<LineupLabView*>(&view);
        if (!lineup) return false;
        lineup->setStyle(i);
        return true;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
