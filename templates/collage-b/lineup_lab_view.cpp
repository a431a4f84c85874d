#include "templates/collage-b/lineup_lab_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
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

// The canvas's measures and background, without the photos.
bool sceneBasics(LineupExportState& state, LineupScene* scene) {
    state.missingPhotoCount = 0;
    state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);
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
        workers.emplace_back([&sc, &state, frame, visible, i] { sc.photos[i] = {photoPart(*state.nodeArray[i], frame, visible, sc.S)}; });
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

// The rows of a cell's photo for the pieces of the picture that show them, read once, top to
// bottom, as the pieces ask for them: each row goes into the picture of every piece whose rows it
// shows (neighbours share a few), made as its first row comes and handed to its piece when its
// last has, so that only the pieces being drawn hold rows of the photo. The rows are those of the
// picture photoPart makes of the cell (the same reader), each piece's drawn at their place in it.
struct CellRows {
    base::Value::Data file;   // what the reader reads, until its last row is read
    PhotoPartReader reader;
    int width = 0, height = 0;                // of the reader's box
    bool opaque = false;
    std::vector<std::pair<int, int>> spans;   // each piece's rows of the box, [first, end)
    std::vector<gfx::Rect> frames;            // where each piece's rows are drawn, in the cell's points
    std::vector<gfx::BitmapPtr> pictures;     // each piece's, while it is filled
    int read = 0;                             // rows of the box read so far
    bool broken = false;
    std::mutex m;

    // The picture of piece p's rows (nullptr when it has none), reading on as far as they go;
    // false when the photo breaks off (or no picture could be made).
    bool take(std::size_t p, gfx::BitmapPtr* out) {
        std::lock_guard lock(m);
        const auto [first, end] = spans[p];
        if (end <= first) return true;
        const auto alpha = opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst;
        const std::size_t stride = std::size_t(width) * 4;
        std::vector<std::uint8_t> batch;
        while (!broken && read < end) {
            constexpr int kBatch = 16;
            const int want = std::min(kBatch, end - read);
            batch.resize(stride * std::size_t(want));
            std::string why;
            const int got = reader.rows ? reader.rows->read(batch.data(), stride, want, &why) : -1;
            if (got <= 0) {
                broken = true;
                break;
            }
            for (std::size_t q = 0; q < spans.size(); ++q) {
                const auto [a, b] = spans[q];
                const int from = std::max(a, read), to = std::min(b, read + got);
                if (to <= from) continue;
                if (!pictures[q]) pictures[q] = gfx::Bitmap::createUninitialized(width, b - a, alpha, gfx::ColorSpace::displayP3());
                if (!pictures[q]) {
                    broken = true;
                    break;
                }
                std::memcpy(pictures[q]->data() + pictures[q]->bytesPerRow() * std::size_t(from - a),
                            batch.data() + stride * std::size_t(from - read), stride * std::size_t(to - from));
            }
            read += got;
            if (read >= height) {
                // Every row is out: the decoder and the file go.
                reader.rows.reset();
                base::Value::Data().swap(file);
            }
        }
        if (broken) return false;
        *out = std::move(pictures[p]);
        return *out != nullptr;
    }
};

// The picture of sceneTree drawn and encoded in pieces of a few rows taken top to bottom by a few
// threads, each piece's tree holding the rows of the cells' photos that its rows show (from one
// reading of each photo's file, see CellRows), every band drawn as layerTreeJPEG draws it. Cells
// whose photo does not stream are made whole first, as makeScene makes them. *again is set, and
// nothing encoded, when a photo broke off: the caller draws the scene as makeScene makes it.
std::vector<std::uint8_t> jpegInPieces(LineupExportState& state, const LineupScene& basics, double quality, bool* again,
                                       std::string* error) {
    *again = false;
    const int W = int(basics.W), H = int(basics.H);
    const double S = basics.S, k = basics.k;
    // Pieces of a few rows, drawn by a few threads at once: each holds its rows of the photos while
    // it is drawn and its libjpeg encoder to the end. Bands as layerTreeJPEG draws an opaque tree:
    // 8 rows and 2 more on either side.
    constexpr int kPieceRows = 64, kBandRows = 8, kMargin = 2, kPieceThreads = 4;
    // The photo rows a piece's tree takes beyond its own: its bands' margins, the filter of a
    // photo drawn off whole pixels and a little more.
    constexpr int kReach = kMargin + 4;
    const int align = gfx::JPEGStripWriter::rowAlignment(quality);
    const int step = std::max(1, kPieceRows / align) * align;
    std::vector<int> tops;
    for (int top = 0; top < H; top += step) tops.push_back(top);
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    const std::size_t pieces = std::size_t(writer->stripCount());

    const std::size_t n = std::min(state.nodeArray.size(), state.cellFrames.size());
    std::vector<std::unique_ptr<CellRows>> rows(n);
    std::vector<std::vector<PhotoPart>> whole(n);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < n; ++i) {
        gfx::Rect frame, visible;
        if (!cellPhotoFrame(state, basics, i, &frame, &visible)) continue;
        workers.emplace_back([&, frame, visible, i] {
            const LabNode& node = *state.nodeArray[i];
            auto cell = std::make_unique<CellRows>();
            cell->reader = photoPartStreamReader(node, frame, visible, S, 2, &cell->file);
            if (!cell->reader.rows) {
                whole[i] = {photoPart(node, frame, visible, S)};
                return;
            }
            const gfx::JPEGAreaRows::Box box = cell->reader.rows->box();
            cell->width = box.width;
            cell->height = box.height;
            cell->opaque = cell->reader.opaque;
            const double unit = cell->reader.pixelsPerUnit, cellY = state.cellFrames[i].y() * k;
            for (std::size_t p = 0; p < pieces; ++p) {
                const int top = writer->stripTop(int(p)), end = top + writer->stripRows(int(p));
                const double y0 = ((top - kReach) / S - cellY) * unit, y1 = ((end + kReach) / S - cellY) * unit;
                const int first = std::clamp(int(std::floor(y0)) - box.y, 0, box.height);
                const int last = std::clamp(int(std::ceil(y1)) - box.y, 0, box.height);
                cell->spans.push_back({first, std::max(first, last)});
                cell->frames.push_back(cell->reader.frameOfRows(first, std::max(first, last)));
            }
            cell->pictures.resize(pieces);
            rows[i] = std::move(cell);
        });
    }
    for (auto& worker : workers) worker.join();
    int missing = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!rows[i] && photoPartsMissing(whole[i])) ++missing;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false}, broken{false};
    std::mutex failing;
    std::string failure;
    auto fail = [&](const std::string& why) {
        std::lock_guard lock(failing);
        if (failure.empty()) failure = why;
        failed = true;
    };
    auto drawPiece = [&](std::size_t p) {
        LineupScene piece;
        piece.W = basics.W;
        piece.H = basics.H;
        piece.S = S;
        piece.k = k;
        piece.background = basics.background;
        piece.opaque = basics.opaque;
        piece.photos.assign(n, {});
        piece.shown.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (!rows[i]) {
                piece.photos[i] = whole[i];
                continue;
            }
            CellRows& cell = *rows[i];
            piece.shown[i] = 1;
            gfx::BitmapPtr picture;
            if (!cell.take(p, &picture)) {
                if (cell.broken) broken = true;
                failed = true;
                return;
            }
            if (!picture) continue;
            PhotoPart part;
            part.frame = cell.frames[p];
            part.picture = gfx::Image::make(std::move(picture), 1.0);
            part.streamed = true;
            piece.photos[i].push_back(std::move(part));
        }
        const std::shared_ptr<ui::Layer> root = sceneTree(state, piece);
        const int begin = writer->stripTop(int(p)), end = begin + writer->stripRows(int(p));
        for (int top = begin; top < end && !failed; top += kBandRows) {
            const int count = std::min(kBandRows, end - top);
            auto band = gfx::BitmapContext::create(W, count + 2 * kMargin, gfx::AlphaInfo::NoneSkipFirst,
                                                   gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, S);
            if (!band) return fail("no bitmap for a band of the export");
            band->translate(0, -(top - kMargin) / S);
            if (root) root->renderInContext(*band);
            const gfx::ImagePtr drawn = band->makeImage();
            const gfx::Bitmap& b = *drawn->bitmap();
            const auto* at = reinterpret_cast<const std::uint8_t*>(b.data()) + std::size_t(kMargin) * b.bytesPerRow();
            if (!writer->write(int(p), at, b.bytesPerRow(), count)) return fail("the export could not be encoded");
        }
    };
    std::vector<std::thread> threads;
    const int count = std::clamp(base::availableCPUCount(), 1, std::min(kPieceThreads, int(pieces)));
    for (int t = 0; t < count; ++t)
        threads.emplace_back([&] {
            for (std::size_t p = next++; p < pieces && !failed; p = next++) drawPiece(p);
        });
    for (std::thread& t : threads) t.join();
    if (broken) {
        *again = true;
        return {};
    }
    if (failed) {
        if (error) *error = failure.empty() ? "the export could not be drawn" : failure;
        return {};
    }
    state.missingPhotoCount = missing;
    return writer->finish(error);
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
    if (!sceneBasics(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    std::vector<std::uint8_t> out;
    // A canvas with transparency is drawn whole (the JPEG has no alpha either way).
    bool again = !sc.opaque;
    if (!again) out = jpegInPieces(*state, sc, quality, &again, error);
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
