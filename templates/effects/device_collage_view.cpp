#include "templates/effects/device_collage_view.h"

#include "templates/effects/device_card.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <numbers>

#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/memory.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWatchRatio = 23.0 / 28.0;                // the watch face's crop
constexpr double kWatchHeight = 1.1691304341606472;        // watch height over width

using Table = std::array<DeviceCollageView::Placement, 10>;
const Table kWide{{{double(0.07f), double(0.40f), -45}, {double(0.35f), double(0.62f), -45},
                   {double(0.25f), double(-0.10f), -45}, {double(0.47f), double(0.31f), -45},
                   {double(0.65f), double(0.62f), 45},   {double(0.93f), double(0.40f), 45},
                   {double(0.175f), double(0.18f), -45}, {double(0.62f), double(0.12f), -45},
                   {double(0.78f), double(0.80f), 45},   {double(0.80f), double(0.20f), 45}}};
const Table kMiddle{{{double(-0.05f), double(0.45f), -45}, {double(0.20f), double(1.05f), -45},
                     {double(0.55f), double(0.45f), 45},   {double(0.60f), double(0.92f), 45},
                     {double(0.92f), double(0.45f), 45},   {double(1.05f), double(0.80f), 45},
                     {double(0.10f), double(0.15f), -45},  {double(0.28f), double(0.36f), 45},
                     {double(0.327f), double(0.778f), 45}, {double(0.772f), double(0.12f), 45}}};
const Table kSquare{{{double(0.25f), double(-0.05f), -45}, {double(-0.05f), double(0.30f), -45},
                     {double(0.27f), double(0.55f), 45},   {double(0.73f), double(0.50f), 45},
                     {double(1.00f), double(0.90f), -45},  {double(0.75f), double(0.00f), -45},
                     {double(0.15f), double(0.18f), -45},  {double(0.55f), double(0.20f), -45},
                     {double(0.42f), double(0.76f), 45},   {double(0.64f), double(0.88f), -45}}};

std::shared_ptr<ui::Layer> plainLayer(bool clips) {
    auto layer = ui::Layer::make();
    layer->setMasksToBounds(clips);
    return layer;
}

// A photo layer inside `screen`: the part of the photo that the screen shows where the crop puts
// it, made at `scale` pixels a point, of which only what lies in `drawn` (in the screen's
// parent's points; the null rectangle: all of it) is wanted. Returns whether a library photo did
// not come.
bool addPhoto(ui::Layer& screen, const LabNode& node, double scale, const gfx::Rect& drawn) {
    if (node.emptyNode()) return false;
    const gfx::Rect bounds{0, 0, screen.bounds().width(), screen.bounds().height()};
    const gfx::Rect wanted =
        drawn.isNull() ? bounds : drawn.offsetBy(-screen.frame().x(), -screen.frame().y()).intersection(bounds);
    const PhotoPart part =
        photoPart(node, node.frameWithWidth(screen.bounds().width()), wanted.isNull() ? bounds : wanted, scale);
    auto picture = plainLayer(false);
    picture->setFrame(part.frame);
    picture->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (part.picture) picture->setContents(part.picture);
    screen.addSublayer(picture);
    return part.missing || (node.asset() && !part.picture && !part.hidden);
}

}  // namespace

DeviceCollageView::Placement DeviceCollageView::placement(double canvasRatio, std::size_t position) {
    const Table& t = canvasRatio >= 2 ? kWide : canvasRatio > double(1.1f) ? kMiddle : kSquare;
    return t[std::min<std::size_t>(position, 9)];
}

double DeviceCollageView::itemWidth(double canvasRatio, double shorter) {
    if (canvasRatio >= 2) return double(0.3f) * shorter;
    if (canvasRatio > double(1.1f)) return double(0.28f) * shorter;
    return double(0.22f) * shorter;
}

void DeviceCollageView::initView() {
    LabBaseView::initView();
    LabSettings& s = mutableSettings();
    s.allowCanvasRatio = true;
    s.canvasRatio = 2.5;
    s.itemRatio = -1;
    s.itemRatioString = "Auto";
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());

    for (const auto& v : deviceViewArray) v->removeFromSuperview();
    deviceViewArray.clear();
    frameArray.clear();
    rotateAngleArray.clear();
    positionArray.clear();
    watchColorArray = {gfx::Color::p3(74, 72, 75), gfx::Color::p3(222, 180, 162), gfx::Color::p3(95, 104, 94),
                       gfx::Color::p3(240, 240, 240)};
    nodeArray.clear();

    auto weak = weakSelf<DeviceCollageView>();
    std::vector<DeviceModelPtr> phones = DeviceManager::sharedInstance().deviceArrayWithMid(1010);
    if (phones.size() > kPhoneCount) phones.resize(kPhoneCount);
    for (std::size_t i = 0; i < phones.size(); ++i) {
        auto item = ui::make<PhoneItemView>(gfx::Rect{});
        item->thumb = thumb();
        addSubview(item);
        deviceViewArray.push_back(item);
        positionArray.push_back(i);
        auto node = LabNode::nodeWithIndex(std::int64_t(nodeArray.size()));
        node->reloadWithTargetRatio(phones[i]->contentRatio());
        nodeArray.push_back(node);
        item->updateNode(node, allowLoadImage);
        item->setDevice(phones[i]);
        item->tapBlock = [weak](PhoneItemView* v) {
            if (auto self = weak.lock()) self->itemTapped(v);
        };
    }
    for (std::size_t j = 0; j < watchColorArray.size(); ++j) {
        auto item = ui::make<WatchItemView>(gfx::Rect{});
        item->thumb = thumb();
        item->bgBorderLayer->setBorderColor(watchColorArray[j]);
        addSubview(item);
        deviceViewArray.push_back(item);
        positionArray.push_back(kPhoneCount + j);
        auto node = LabNode::nodeWithIndex(std::int64_t(nodeArray.size()));
        node->reloadWithTargetRatio(kWatchRatio);
        nodeArray.push_back(node);
        item->updateNode(node, allowLoadImage);
        item->tapBlock = [weak](WatchItemView* v) {
            if (auto self = weak.lock()) self->itemTapped(v);
        };
    }
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

void DeviceCollageView::itemTapped(const ui::View* item) {
    auto it = std::find_if(deviceViewArray.begin(), deviceViewArray.end(), [&](const auto& v) { return v.get() == item; });
    if (it == deviceViewArray.end()) return;
    const long i = long(it - deviceViewArray.begin());
    if (i == editingIndex())
        endEditingView();
    else
        setEditingIndex(i);
    if (selectBlock && std::size_t(i) < nodeArray.size()) selectBlock(nodeArray[std::size_t(i)]);
}

void DeviceCollageView::setupViews() {
    LabBaseView::setupViews();
    const double CW = bounds().width(), CH = bounds().height();
    const double ratio = settings().canvasRatio;
    const double W = itemWidth(ratio, std::min(CW, CH));
    frameArray.clear();
    rotateAngleArray.clear();
    for (std::size_t i = 0; i < deviceViewArray.size(); ++i) {
        const auto& view = deviceViewArray[i];
        view->setTransform(gfx::AffineTransform{});
        view->setHidden(false);
        if (auto* phone = dynamic_cast<PhoneItemView*>(view.get())) {
            const double r = phone->device() ? phone->device()->deviceRatio() : 0.5;
            view->setBounds({0, 0, W, W / (r > 0 ? r : 0.5)});
            phone->setupViews();
        } else if (auto* watch = dynamic_cast<WatchItemView*>(view.get())) {
            view->setBounds({0, 0, 0.75 * W, 0.75 * W * kWatchHeight});
            watch->setupViews();
        }
        const std::size_t position = i < positionArray.size() ? positionArray[i] : 10;
        if (position <= 9) {
            const Placement p = placement(ratio, position);
            view->setCenter({p.fx * CW, p.fy * CH});
            view->setTransform(gfx::AffineTransform::rotation(p.angle < 0 ? -kPi / 4 : kPi / 4));
            rotateAngleArray.push_back(p.angle);
        }
        frameArray.push_back(view->frame());
    }
}

void DeviceCollageView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (index < 0) {
        for (std::size_t i = 0; i < deviceViewArray.size(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    const std::size_t i = std::size_t(index);
    if (i >= deviceViewArray.size() || i >= nodeArray.size()) return;
    if (auto* phone = dynamic_cast<PhoneItemView*>(deviceViewArray[i].get()))
        phone->updateNode(nodeArray[i], allowLoadImage);
    else if (auto* watch = dynamic_cast<WatchItemView*>(deviceViewArray[i].get()))
        watch->updateNode(nodeArray[i], allowLoadImage);
}

void DeviceCollageView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    for (std::size_t i = 0; i < deviceViewArray.size(); ++i) {
        LabItemView* photo = nullptr;
        if (auto* phone = dynamic_cast<PhoneItemView*>(deviceViewArray[i].get())) photo = phone->photoView.get();
        if (auto* watch = dynamic_cast<WatchItemView*>(deviceViewArray[i].get())) photo = watch->photoView.get();
        const bool on = long(i) == index;
        if (photo) {
            photo->selected = on;
            photo->showHighlightedStatus(on);
        }
        deviceViewArray[i]->setAlpha(on || index < 0 ? 1 : 0.3);
    }
}

void DeviceCollageView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& v : deviceViewArray) {
        v->setUserInteractionEnabled(enable);
        v->setMultipleTouchEnabled(enable);
    }
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size DeviceCollageView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    double w = std::trunc(minWidth);
    if (!(w > 0) || !std::isfinite(w)) w = 0;
    const gfx::Size size{w, std::trunc(minWidth / ratio)};
    auto& state = static_cast<DeviceCollageExportState&>(preparingState());
    state.pixelSize = size;
    state.items.clear();
    for (std::size_t i = 0; i < deviceViewArray.size() && i < frameArray.size() && i < rotateAngleArray.size(); ++i) {
        DeviceCollageItem item;
        item.frame = frameArray[i];
        item.angle = rotateAngleArray[i];
        if (auto* phone = dynamic_cast<PhoneItemView*>(deviceViewArray[i].get())) {
            item.phone = true;
            item.ratio = phone->ratio > 0 ? phone->ratio : 0.5;
            item.device = phone->device() ? phone->device()->copiedModel() : nullptr;
            item.phoneImageRef = phone->phoneImageRef;
        } else if (auto* watch = dynamic_cast<WatchItemView*>(deviceViewArray[i].get())) {
            item.phone = false;
            item.ratio = watch->ratio > 0 ? watch->ratio : 1 / kWatchHeight;
            item.ringColor = watch->bgBorderLayer->borderColor();
            item.faceColor = watch->photoView->backgroundColor();
            item.faceBorderColor = watch->photoView->layer()->borderColor();
        }
        state.items.push_back(std::move(item));
    }
    return size;
}

namespace {

struct DrawnDevice {
    gfx::ImagePtr picture;   // upright, on a transparent ground: the whole device, or the part `kept`
    gfx::Size whole;         // the whole device's picture, in its points
    gfx::Rect kept;          // where `picture` lies in the whole, in its points
    gfx::Rect dest;          // its turned square in the export, pixels
    double angle = 0;        // degrees, 0 to 360
    bool missing = false;    // its library photo did not come
};

// The pixels kept beyond what the canvas shows of a device: the turned drawing's filter and the
// smoothing of its edges reach a pixel or two.
constexpr int kShownMargin = 4;
// The share of a device's picture above which it is drawn whole.
constexpr double kWholeShare = 0.9;

// The rectangle of whole pixels (at `scale` a point) of an upright picture of `whole` points,
// turned by `degrees` about its centre within a square as large as its diagonal and that square
// stretched over `dest`, that the export of `canvas` pixels shows, with `margin` pixels more on
// every side (what the turned drawing's filter samples); in the picture's points. The whole
// picture where nearly all of it shows, or none does.
gfx::Rect shownPart(gfx::Size whole, double scale, double degrees, const gfx::Rect& dest, gfx::Size canvas, int margin) {
    const gfx::Rect all{0, 0, whole.width, whole.height};
    const double side = std::hypot(whole.width, whole.height);
    if (!(side > 0) || !(dest.width() > 0) || !(dest.height() > 0) || !(scale > 0)) return all;
    // The canvas's corners in the picture's points: the drawing's map undone.
    const double t = -degrees * std::numbers::pi / 180, c = std::cos(t), sn = std::sin(t);
    std::vector<gfx::Point> polygon;
    for (const gfx::Point q : {gfx::Point{0, 0}, gfx::Point{canvas.width, 0}, gfx::Point{canvas.width, canvas.height},
                               gfx::Point{0, canvas.height}}) {
        const double u = (q.x - dest.x()) * side / dest.width() - side / 2, v = (q.y - dest.y()) * side / dest.height() - side / 2;
        polygon.push_back({u * c - v * sn + whole.width / 2, u * sn + v * c + whole.height / 2});
    }
    // That quadrilateral cut to the picture, one edge of it at a time.
    const auto cut = [&](auto inside, auto meet) {
        std::vector<gfx::Point> out;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const gfx::Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) out.push_back(meet(a, b));
        }
        polygon = std::move(out);
    };
    const auto atX = [](double x) {
        return [x](gfx::Point a, gfx::Point b) { return gfx::Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    const auto atY = [](double y) {
        return [y](gfx::Point a, gfx::Point b) { return gfx::Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    cut([](gfx::Point p) { return p.x >= 0; }, atX(0));
    cut([&](gfx::Point p) { return p.x <= whole.width; }, atX(whole.width));
    cut([](gfx::Point p) { return p.y >= 0; }, atY(0));
    cut([&](gfx::Point p) { return p.y <= whole.height; }, atY(whole.height));
    if (polygon.empty()) return all;
    double x0 = whole.width, y0 = whole.height, x1 = 0, y1 = 0;
    for (const gfx::Point p : polygon) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const double W = std::round(whole.width * scale), H = std::round(whole.height * scale);
    const double px0 = std::max(0.0, std::floor(x0 * scale) - margin), py0 = std::max(0.0, std::floor(y0 * scale) - margin);
    const double px1 = std::min(W, std::ceil(x1 * scale) + margin), py1 = std::min(H, std::ceil(y1 * scale) + margin);
    // A device that shows nearly whole is drawn whole.
    if (!(px1 > px0 && py1 > py0) || (px1 - px0) * (py1 - py0) > kWholeShare * W * H) return all;
    return {px0 / scale, py0 / scale, (px1 - px0) / scale, (py1 - py0) / scale};
}

// A device's photo is drawn a run of rows at a time (DeviceCollageView::photoRunRows of the
// device's picture): a run's part of the photo is small enough to come from the lane's own heap (no
// fresh pages for every device, nor a whole part of the photo beside the device's picture). This
// many of the photo's rows more than a run's picture rows sample are read with it, above and below.
constexpr int kPhotoRunMargin = 3;

// A device's photo drawn into `context` (a picture of the device's layer of `device` points at
// `scale` pixels a point; `top` its first row in the device's points, `columns` its columns there)
// as photoPart's picture of it in the layer `makeScreen` makes (the phone's screen, the watch's
// face: a clip at its frame) would be drawn there, but read a run of rows at a time from the
// photo's one decoding: each run's part of the picture is drawn in a screen of its own as the whole
// one is and clipped to the rows of the context whose pixels it makes whole, so that every pixel
// comes out as it does from the whole picture while only a run of the photo is held. With
// `pixels` (the context's bitmap, not cleared yet), each run's rows are cleared just before they
// are drawn, so that the picture's pages are taken as it is drawn; every row is then clear or drawn
// when it returns true. False where photoPart would not stream the photo, or when its file broke
// off (the context then holds a part of it).
bool drawPhotoInRuns(gfx::BitmapContext& context, gfx::Bitmap* pixels, double top, gfx::Size device, const gfx::Rect& columns,
                     const std::function<std::shared_ptr<ui::Layer>()>& makeScreen, const LabNode& node, double scale,
                     const gfx::Rect& drawn) {
    const std::shared_ptr<ui::Layer> shape = makeScreen();
    const gfx::Rect screen = shape->frame();
    const int contextRows = context.height();
    if (node.emptyNode() || !node.asset()) return false;
    const gfx::Rect bounds{0, 0, screen.width(), screen.height()};
    const gfx::Rect wanted = drawn.isNull() ? bounds : drawn.offsetBy(-screen.x(), -screen.y()).intersection(bounds);
    base::Value::Data bytes;
    std::vector<PhotoPartReader> readers = photoPartStreamReaders(node, node.frameWithWidth(screen.width()),
                                                                  wanted.isNull() ? bounds : wanted, scale, 2, 1, &bytes);
    if (readers.size() != 1 || !readers.front().rows) return false;
    PhotoPartReader& reader = readers.front();
    const gfx::JPEGAreaRows::Box box = reader.rows->box();
    if (box.width < 1 || box.height < 1) return false;
    // The row of the context where the picture's top edge lies.
    const double pictureTop = (screen.y() + reader.frameOfRows(0, box.height).y() - top) * scale;
    const int runRows = DeviceCollageView::photoRunRows.load();
    // Every run reads the same number of the picture's rows (those its pixels sample and more, the
    // last run's taken from the bottom up) into one block: the rows it shares with the run before
    // (whose tree is gone by then) are moved up to the block's top and the rest read below them. A
    // fresh block for every run went back to the system as the next was taken, and its pages
    // were faulted in and cleared again for each run; a second block, to copy the shared rows
    // from, held as much again on each of the lanes drawing the devices at once.
    const int runHeight = std::min(box.height, runRows + 2 * kPhotoRunMargin + 2);
    gfx::BitmapPtr run;     // the last run's rows [heldFirst, heldEnd) of the picture
    int heldFirst = 0, heldEnd = 0;
    for (int first = 0; first < contextRows; first += runRows) {
        const int end = std::min(contextRows, first + runRows);
        if (pixels)
            std::memset(pixels->data() + pixels->bytesPerRow() * std::size_t(first), 0,
                        pixels->bytesPerRow() * std::size_t(end - first));
        // A pixel's filter samples the picture's rows about its centre, less the picture's top.
        const int need = std::clamp(int(std::floor(first - pictureTop)) - kPhotoRunMargin, 0, box.height);
        const int needEnd = std::clamp(int(std::ceil(end - pictureTop)) + kPhotoRunMargin, 0, box.height);
        if (needEnd <= need) continue;
        const int to = std::min(box.height, need + runHeight), from = to - runHeight;
        int have = from;
        if (!run) {
            run = gfx::Bitmap::createUninitialized(
                box.width, runHeight, reader.opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst,
                gfx::ColorSpace::displayP3());
            if (!run) return false;
        } else if (from < heldFirst) {
            return false;   // the runs go down the picture
        } else if (from < heldEnd) {
            std::memmove(run->data(), run->data() + run->bytesPerRow() * std::size_t(from - heldFirst),
                         run->bytesPerRow() * std::size_t(heldEnd - from));
            have = heldEnd;
        }
        while (have < to) {
            std::string why;
            const int n = reader.rows->read(run->data() + run->bytesPerRow() * std::size_t(have - from), run->bytesPerRow(),
                                            to - have, &why);
            if (n <= 0) return false;
            have += n;
        }
        auto root = plainLayer(false);
        root->setBounds({0, 0, device.width, device.height});
        auto clip = makeScreen();
        auto picture = plainLayer(false);
        picture->setFrame(reader.frameOfRows(from, to));
        picture->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        picture->setContents(gfx::Image::make(run, 1.0));
        clip->addSublayer(picture);
        root->addSublayer(clip);
        context.save();
        context.clipToRect({columns.x(), top + first / scale, columns.width(), (end - first) / scale});
        root->renderInContext(context);
        context.restore();
        heldFirst = from;
        heldEnd = to;
    }
    return true;
}

// Where device i of the frozen state is drawn for an export of `canvas` pixels (k export pixels a
// canvas point): its layer of x by a points drawn upright at `scale` pixels a point (pw by ph pixels
// when `sized`), of which the part `kept` (in its points; the whole layer unless `part`), turned by
// `degrees` on a square as large as its diagonal stretched over `dest` in the export.
struct DeviceLayout {
    double x = 0, a = 0, scale = 1;
    int pw = 0, ph = 0;
    bool sized = false, part = false;
    gfx::Size whole;
    gfx::Rect kept, dest;
    double degrees = 0;

    // The pixels of the device's picture.
    double pixels() const { return kept.width() * kept.height() * scale * scale; }
};

DeviceLayout deviceLayout(const DeviceCollageExportState& state, std::size_t i, double k, gfx::Size canvas) {
    const DeviceCollageItem& item = state.items[i];
    DeviceLayout l;
    l.x = item.phone ? 1080 : 720;
    l.a = l.x / item.ratio;
    // The layer is drawn turned on a square as large as its diagonal, and that square into the
    // item's frame: the pixels per point the square needs there, at most the layer's 2, so that
    // the layer, its photo and the turned square have about the pixels the export shows.
    const gfx::Rect r = item.frame;
    l.dest = {k * r.x(), k * r.y(), k * r.width(), k * r.height()};
    const double need = std::max(l.dest.width(), l.dest.height()) / std::hypot(l.x, l.a);
    l.scale = std::isfinite(need) && need > 0 ? std::clamp(need, 0.05, 2.0) : 2.0;
    // Only the part of the device that the canvas shows is drawn (a device running off an edge
    // keeps no picture of what lies beyond it), on the whole picture's pixels.
    l.sized = gfx::ImageRenderer::pixelSizeFor({l.x, l.a}, l.scale, &l.pw, &l.ph);
    l.whole = l.sized ? gfx::Size{l.pw / l.scale, l.ph / l.scale} : gfx::Size{l.x, l.a};
    l.degrees = double(item.angle < 0 ? item.angle + 360 : item.angle);
    l.kept = l.sized ? shownPart(l.whole, l.scale, l.degrees, l.dest, canvas, kShownMargin) : gfx::Rect{0, 0, l.x, l.a};
    l.part = l.kept != gfx::Rect{0, 0, l.whole.width, l.whole.height};
    return l;
}

// Device i of the frozen state drawn upright at about the pixels of its square in the export (k
// export pixels a canvas point), where it goes and how far it turns. The device's own layer is
// built here, on the worker.
DrawnDevice drawDevice(const DeviceCollageExportState& state, std::size_t i, double k, gfx::Size canvas) {
    const DeviceCollageItem& item = state.items[i];
    const LabNode& node = *state.nodeArray[i];
    const DeviceLayout layout = deviceLayout(state, i, k, canvas);
    const double x = layout.x, a = layout.a, scale = layout.scale, degrees = layout.degrees;
    const int pw = layout.pw, ph = layout.ph;
    const bool sized = layout.sized, part = layout.part;
    const gfx::Size whole = layout.whole;
    const gfx::Rect kept = layout.kept, dest = layout.dest;
    const gfx::Rect drawn = part ? kept : gfx::Rect::null();
    DrawnDevice out;
    out.whole = whole;
    out.kept = kept;
    out.dest = dest;
    out.angle = degrees;
    // The picture's context: the whole device, or the part kept, on the whole picture's pixels.
    const auto makeContext = [&]() -> std::unique_ptr<gfx::BitmapContext> {
        const int w = part ? int(std::lround(kept.width() * scale)) : pw, h = part ? int(std::lround(kept.height() * scale)) : ph;
        auto context = gfx::BitmapContext::create(w, h, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(),
                                                  gfx::BitmapContext::Origin::TopLeft, scale);
        if (context && part) context->translate(-kept.x(), -kept.y());
        return context;
    };
    // A phone whose photo streams: the photo a run of rows at a time, then the frame over it, on a
    // context as screenshotWithLayer draws the whole device on (its renderer's), or the part's.
    if (item.phone && sized && DeviceCollageView::photoRunRows.load() > 0) {
        gfx::Rect f{0, 0, 1, 1};
        if (item.device && item.device->width() > 0 && item.device->height() > 0) {
            const float W = float(item.device->width()), H = float(item.device->height());
            const float pl = float(item.device->paddingLeft()), pt = float(item.device->paddingTop());
            const float pr = float(item.device->paddingRight()), pb = float(item.device->paddingBottom());
            f = {double(pl / W), double(pt / H), double(1 - (pl + pr) / W), double(1 - (pt + pb) / H)};
        }
        const gfx::Rect screen{x * f.x(), a * f.y(), x * f.width(), a * f.height()};
        // As makeContext makes it, its rows cleared as they are drawn.
        const gfx::BitmapPtr pixels = gfx::Bitmap::createUninitialized(
            part ? int(std::lround(kept.width() * scale)) : pw, part ? int(std::lround(kept.height() * scale)) : ph,
            gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3());
        std::unique_ptr<gfx::BitmapContext> context =
            pixels ? gfx::BitmapContext::wrap(pixels, gfx::BitmapContext::Origin::TopLeft, scale) : nullptr;
        if (context && part) context->translate(-kept.x(), -kept.y());
        const gfx::Rect columns = part ? kept : gfx::Rect{0, 0, pw / scale, 0};
        const auto makeScreen = [&] {
            auto layer = plainLayer(true);
            layer->setFrame(screen);
            return layer;
        };
        if (context &&
            drawPhotoInRuns(*context, pixels.get(), part ? kept.y() : 0, {x, a}, columns, makeScreen, node, scale, drawn)) {
            auto root = plainLayer(false);
            root->setBounds({0, 0, x, a});
            auto frame = plainLayer(true);
            frame->setContentsScale(2);
            frame->setFrame({0, 0, x, a});
            if (item.phoneImageRef) frame->setContents(gfx::Image::make(item.phoneImageRef));
            root->addSublayer(frame);
            root->renderInContext(*context);
            out.picture = context->makeImage();
            return out;
        }
        // Else drawn below with photoPart's picture (which reads a broken file again its own way).
    }
    // A watch whose photo streams: its face's ground, the photo a run of rows at a time in the
    // face's rounded clip, then the face's border and the ring, each as the whole tree draws it.
    if (!item.phone && sized && DeviceCollageView::photoRunRows.load() > 0) {
        const double b = 0.037 * x;
        const auto makeFace = [&] {
            auto face = plainLayer(true);
            face->setFrame({b, b, x - 2 * b, a - 2 * b});
            face->setCornerRadius(0.2 * (x - 2 * b));
            return face;
        };
        if (auto context = makeContext()) {
            {
                auto root = plainLayer(false);
                root->setBounds({0, 0, x, a});
                auto face = makeFace();
                face->setBackgroundColor(item.faceColor);
                root->addSublayer(face);
                root->renderInContext(*context);
            }
            const gfx::Rect columns = part ? kept : gfx::Rect{0, 0, pw / scale, 0};
            if (drawPhotoInRuns(*context, nullptr, part ? kept.y() : 0, {x, a}, columns, makeFace, node, scale, drawn)) {
                auto root = plainLayer(false);
                root->setBounds({0, 0, x, a});
                auto face = makeFace();
                face->setBorderColor(item.faceBorderColor);
                face->setBorderWidth(2 * b);
                root->addSublayer(face);
                auto ring = plainLayer(true);
                ring->setBackgroundColor(gfx::Color::clear());
                ring->setFrame({0, 0, x, a});
                ring->setBorderColor(item.ringColor);
                ring->setBorderWidth(b);
                ring->setCornerRadius(0.248 * x);
                root->addSublayer(ring);
                root->renderInContext(*context);
                out.picture = context->makeImage();
                return out;
            }
        }
    }
    auto root = plainLayer(false);
    root->setBounds({0, 0, x, a});
    bool missing = false;
    if (item.phone) {
        gfx::Rect f{0, 0, 1, 1};
        if (item.device && item.device->width() > 0 && item.device->height() > 0) {
            const float W = float(item.device->width()), H = float(item.device->height());
            const float pl = float(item.device->paddingLeft()), pt = float(item.device->paddingTop());
            const float pr = float(item.device->paddingRight()), pb = float(item.device->paddingBottom());
            f = {double(pl / W), double(pt / H), double(1 - (pl + pr) / W), double(1 - (pt + pb) / H)};
        }
        auto screen = plainLayer(true);
        screen->setFrame({x * f.x(), a * f.y(), x * f.width(), a * f.height()});
        missing = addPhoto(*screen, node, scale, drawn);
        root->addSublayer(screen);
        auto frame = plainLayer(true);
        frame->setContentsScale(2);
        frame->setFrame({0, 0, x, a});
        if (item.phoneImageRef) frame->setContents(gfx::Image::make(item.phoneImageRef));
        root->addSublayer(frame);
    } else {
        const double b = 0.037 * x;
        auto inner = plainLayer(true);
        inner->setFrame({b, b, x - 2 * b, a - 2 * b});
        inner->setBackgroundColor(item.faceColor);
        inner->setBorderColor(item.faceBorderColor);
        inner->setBorderWidth(2 * b);
        inner->setCornerRadius(0.2 * (x - 2 * b));
        missing = addPhoto(*inner, node, scale, drawn);
        root->addSublayer(inner);
        auto ring = plainLayer(true);
        ring->setBackgroundColor(gfx::Color::clear());
        ring->setFrame({0, 0, x, a});
        ring->setBorderColor(item.ringColor);
        ring->setBorderWidth(b);
        ring->setCornerRadius(0.248 * x);
        root->addSublayer(ring);
    }
    if (!part) {
        out.picture = PublicFunction::screenshotWithLayer(root, scale);
    } else if (auto context = makeContext()) {
        root->renderInContext(*context);
        out.picture = context->makeImage();
    }
    out.missing = missing;
    return out;
}

// The rows of a band of the JPEG export: the fewest a band takes, since a band of every strip is
// held at once beside the devices' pictures.
constexpr int kDeviceBandRows = 8;
// The rows each band draws beyond its own above and below: the smoothing of the turned pictures'
// edges (as layerTreeJPEG draws an opaque tree without a margin).
constexpr int kDeviceBandMargin = 2;
// The rows beyond its turned corners that a device's drawing may reach (its edges' smoothing).
constexpr double kTurnedEdgeRows = 3;

// The opaque export of the trees `build` makes (W x H pixels at a pixel a point) as JPEG at
// `quality`, drawn and encoded in strips at once (from `stripTops`, as JPEGStripWriter takes
// them), each band by band with a tree of its own, as layerTreeJPEG draws it; a strip's tree is
// made for the rows it draws, [first, end) (it need hold only what shows there), and `built` runs
// once every strip's tree is made (what they hold can go from elsewhere then: it goes with the
// trees of the strips that show it, as they end). Empty and a reason on failure.
std::vector<std::uint8_t> deviceStripsJPEG(const std::function<std::shared_ptr<ui::Layer>(int first, int end)>& build, int W,
                                           int H, double quality, const std::vector<int>& stripTops,
                                           const std::function<void()>& built, std::string* error) {
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, stripTops, error);
    if (!writer) return {};
    std::vector<std::string> errors(std::size_t(writer->stripCount()));
    std::mutex building;
    int trees = 0;
    sideBySide(std::size_t(writer->stripCount()), std::size_t(writer->stripCount()), [&](std::size_t s) {
        const int strip = int(s);
        std::string& failure = errors[s];
        const int top0 = writer->stripTop(strip), end = top0 + writer->stripRows(strip);
        std::shared_ptr<ui::Layer> root;
        {
            std::lock_guard lock(building);
            root = build(top0 - kDeviceBandMargin, end + kDeviceBandMargin);
            if (++trees == writer->stripCount() && built) built();
        }
        for (int top = top0; top < end; top += kDeviceBandRows) {
            const int rows = std::min(kDeviceBandRows, end - top);
            auto band = gfx::BitmapContext::create(W, rows + 2 * kDeviceBandMargin, gfx::AlphaInfo::NoneSkipFirst,
                                                   gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, 1);
            if (!band) {
                failure = "no bitmap for a band of the export";
                return;
            }
            band->translate(0, -(top - kDeviceBandMargin));
            if (root) root->renderInContext(*band);
            const gfx::ImagePtr picture = band->makeImage();
            const gfx::Bitmap& b = *picture->bitmap();
            const auto* first = reinterpret_cast<const std::uint8_t*>(b.data()) + std::size_t(kDeviceBandMargin) * b.bytesPerRow();
            if (!writer->write(strip, first, b.bytesPerRow(), rows)) {
                failure = "the export could not be encoded";
                return;
            }
        }
    });
    for (const std::string& e : errors)
        if (!e.empty()) {
            if (error) *error = e;
            return {};
        }
    return writer->finish(error);
}

// The corners of a device's turned picture in the export (the kept part's, turned about the
// device's centre into its square, as the export's tree lays it); false when it has none.
bool turnedCorners(const DrawnDevice& d, std::array<gfx::Point, 4>* corners) {
    const gfx::Size size = d.whole;
    const double side = std::hypot(size.width, size.height);
    if (!d.picture || !(side > 0)) return false;
    const double sx = d.dest.width() / side, sy = d.dest.height() / side;
    const double t = d.angle * std::numbers::pi / 180, c = std::cos(t), sn = std::sin(t);
    const gfx::Point centre = d.dest.center();
    const double xs[] = {d.kept.minX(), d.kept.maxX(), d.kept.maxX(), d.kept.minX()};
    const double ys[] = {d.kept.minY(), d.kept.minY(), d.kept.maxY(), d.kept.maxY()};
    for (std::size_t i = 0; i < 4; ++i) {
        const double u = (xs[i] - size.width / 2) * sx, v = (ys[i] - size.height / 2) * sy;
        (*corners)[i] = {centre.x + u * c - v * sn, centre.y + u * sn + v * c};
    }
    return true;
}

// What drawing a turned device's pixel into a band costs beside encoding a pixel of the export
// (and filling the band's ground under it), as measured: the strips are cut so that each has about
// as much of both to do, the rows where many devices cross taking fewer rows to a strip.
constexpr double kTurnedPixelCost = 1.25;

// The tops of `strips` strips of the export (W x H) that take about the same time: each row costs
// its pixels and those of the devices' turned pictures across it. On rows of blocks, top down.
std::vector<int> balancedStripTops(const std::vector<DrawnDevice>& devices, int W, int H, int strips, double quality) {
    std::vector<double> cost(std::size_t(std::max(H, 0)), double(W));
    for (const DrawnDevice& d : devices) {
        std::array<gfx::Point, 4> q;
        if (!turnedCorners(d, &q)) continue;
        double top = H, bottom = 0;
        for (const gfx::Point& p : q) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        for (int y = std::max(0, int(std::floor(top))); y < std::min(H, int(std::ceil(bottom))); ++y) {
            const double at = y + 0.5;
            double x0 = W, x1 = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const gfx::Point a = q[i], b = q[(i + 1) % 4];
                if ((a.y - at) * (b.y - at) > 0 || a.y == b.y) continue;
                const double x = a.x + (at - a.y) * (b.x - a.x) / (b.y - a.y);
                x0 = std::min(x0, x), x1 = std::max(x1, x);
            }
            const double across = std::clamp(x1, 0.0, double(W)) - std::clamp(x0, 0.0, double(W));
            if (across > 0) cost[std::size_t(y)] += kTurnedPixelCost * across;
        }
    }
    const int align = gfx::JPEGStripWriter::rowAlignment(quality);
    double total = 0;
    for (const double v : cost) total += v;
    std::vector<int> tops{0};
    double sum = 0;
    int next = 1;
    for (int y = 0; y < H && next < strips; ++y) {
        sum += cost[std::size_t(y)];
        if (sum < total * next / strips) continue;
        const int top = (y + 1 + align / 2) / align * align;
        if (top > tops.back() && top < H) tops.push_back(top);
        ++next;
    }
    return tops;
}

// From this size on, a block the export frees goes back to the system at once. The devices are
// drawn side by side, each on a lane of its own whose heap would otherwise keep its photo's part
// and its decoder's buffers resident beneath the device's picture (the allocator raises its bound
// to the largest block freed so far): the export then held about as much freed memory as its
// devices' pictures.
constexpr std::size_t kPromptlyReturnedBytes = std::size_t(256) << 10;

// What each device's photo decode holds besides its picture: a reduced rendition's overhead
// when every photo, filled into a square as large as its device's square in the export (more
// than its screen takes there), is read from one of the library's renditions; else an original's.
double photoDecodeOverhead(const DeviceCollageExportState& state, std::size_t count, double k) {
    for (std::size_t i = 0; i < count; ++i) {
        const LabNode& node = *state.nodeArray[i];
        if (node.emptyNode()) continue;
        if (!node.asset()) return kOriginalDecodeOverhead;
        const double pw = double(node.asset()->pixelWidth), ph = double(node.asset()->pixelHeight);
        const double side = k * std::max(state.items[i].frame.width(), state.items[i].frame.height());
        if (!(pw > 0 && ph > 0) || !(side > 0) || !std::isfinite(side)) return kOriginalDecodeOverhead;
        const double f = side / std::min(pw, ph);
        if (!readsRendition(node, {pw * f, ph * f}, 1)) return kOriginalDecodeOverhead;
    }
    return kRenditionDecodeOverhead;
}

// At most this many devices are drawn at once for the JPEG export: the six phones start together
// with two of the watches, and the other two watches follow on the first lanes to come free (a
// watch takes about half a phone's time), so that the devices are done when the slowest phone is,
// instead of a phone's time and then a watch's. Each lane reads its photo's runs of rows into one
// block of DeviceCollageView::photoRunRows rows (six lanes took two blocks of twice the rows), so
// that the two lanes more hold about the same at the peak.
constexpr std::size_t kMostDeviceLanes = 8;
// What a lane of the JPEG export holds besides the picture it draws (which the export keeps
// anyway): a phone's rendition file, its decoder and a run of its photo's rows; a watch's part of
// its photo and its rounded clips' copies.
constexpr double kDeviceLaneOverhead = 1024.0 * 1024;

// How many devices the JPEG export draws at once: as many as fetchLanes gives for pictures of its
// largest device's and kDeviceLaneOverhead, up to kMostDeviceLanes.
std::size_t deviceLanes(const DeviceCollageExportState& state, std::size_t count, double k, gfx::Size canvas) {
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, deviceLayout(state, i, k, canvas).pixels());
    return std::min(kMostDeviceLanes, fetchLanes(canvas.width * canvas.height, largest, kDeviceLaneOverhead));
}

// The order the devices are drawn in: the largest pictures first (the phones, whose photos take
// the longest to read), so that the last to start are the quickest.
std::vector<std::size_t> drawingOrder(const DeviceCollageExportState& state, std::size_t count, double k, gfx::Size canvas) {
    std::vector<std::pair<double, std::size_t>> sized;
    for (std::size_t i = 0; i < count; ++i) sized.emplace_back(deviceLayout(state, i, k, canvas).pixels(), i);
    std::stable_sort(sized.begin(), sized.end(), [](const auto& p, const auto& q) { return p.first > q.first; });
    std::vector<std::size_t> order;
    for (const auto& [pixels, i] : sized) order.push_back(i);
    return order;
}

}  // namespace

gfx::ImagePtr DeviceCollageView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<DeviceCollageExportState>(exportState());
    if (!state) return nullptr;
    const LabSettings& s = *state->settings;
    const gfx::Size px = state->pixelSize;
    if (!(px.width >= 1 && px.height >= 1)) return nullptr;
    auto context = gfx::BitmapContext::create(int(px.width), int(px.height), gfx::AlphaInfo::NoneSkipFirst,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft);
    if (!context) return nullptr;
    state->missingPhotoCount = 0;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    base::returnLargeBlocksPromptly(kPromptlyReturnedBytes);

    const gfx::Rect all{0, 0, px.width, px.height};
    if (state->allowCanvasBg && state->bgGradientImg) {
        context->drawImage(all, state->bgGradientImg);
    } else if (!s.canvasColorArray.empty()) {
        context->setFillColor(s.canvasColorArray.front());
        context->fillRect(all);
    }
    const double k = state->viewSize.width > 0 ? minWidth / state->viewSize.width : 1;
    // Each device is drawn and turned on a thread of its own (its photo's decode dominates), and
    // drawn into the export in order.
    const std::size_t count = std::min(state->items.size(), state->nodeArray.size());
    std::vector<gfx::ImagePtr> drawnItems(count);
    std::vector<gfx::Rect> destinations(count), kepts(count);
    std::vector<gfx::Size> wholes(count);
    std::vector<double> angles(count, 0);
    std::vector<char> lost(count, 0), done(count, 0);
    std::mutex drawing;
    std::size_t nextToDraw = 0;
    // A device is drawn at about the pixels of its turned square.
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, k * state->items[i].frame.width() * k * state->items[i].frame.height());
    sideBySide(count, fetchLanes(px.width * px.height, largest, photoDecodeOverhead(*state, count, k)), [&](std::size_t i) {
        DrawnDevice device = drawDevice(*state, i, k, px);
        lost[i] = device.missing ? 1 : 0;
        gfx::ImagePtr drawn = std::move(device.picture);
        const gfx::Rect dest = device.dest;

        // Drawn in order as soon as every device before it is (a device waits only for those
        // still being made), turned straight into its square in the export, and let go: no
        // turned copy of it is made.
        std::lock_guard lock(drawing);
        drawnItems[i] = std::move(drawn);
        destinations[i] = dest;
        wholes[i] = device.whole;
        kepts[i] = device.kept;
        angles[i] = device.angle;
        done[i] = 1;
        for (; nextToDraw < count && done[nextToDraw]; ++nextToDraw) {
            const std::size_t j = nextToDraw;
            if (const gfx::ImagePtr& picture = drawnItems[j]) {
                // Upright, turned about its centre within a square as large as its diagonal, that
                // square stretched over the destination (as the canvas turns the device's view).
                const gfx::Size size = wholes[j];
                const gfx::Rect& kept = kepts[j];
                const double side = std::sqrt(size.width * size.width + size.height * size.height);
                const gfx::Rect& d = destinations[j];
                if (side > 0) {
                    context->save();
                    context->translate(d.x(), d.y());
                    context->scale(d.width() / side, d.height() / side);
                    context->translate(side / 2, side / 2);
                    context->rotate(angles[j] * std::numbers::pi / 180);
                    context->drawImage(gfx::Rect(-size.width / 2 + kept.x(), -size.height / 2 + kept.y(), kept.width(), kept.height()),
                                       picture);
                    context->restore();
                }
            }
            drawnItems[j].reset();
        }
    });
    for (std::size_t i = 0; i < count; ++i)
        if (lost[i]) ++state->missingPhotoCount;
    state->bgGradientImg = nullptr;
    state->items.clear();
    return context->makeImage();
}

std::vector<std::uint8_t> DeviceCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<DeviceCollageExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    if (!state || !(px.width >= 1 && px.height >= 1) ||
        !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr, state->settings->canvasColorArray))
        return labJPEGInStrips(*this, minWidth, quality, error);
    const LabSettings& s = *state->settings;
    state->missingPhotoCount = 0;
    base::returnLargeBlocksPromptly(kPromptlyReturnedBytes);
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double k = state->viewSize.width > 0 ? minWidth / state->viewSize.width : 1;
    const std::size_t count = std::min(state->items.size(), state->nodeArray.size());
    // The devices drawn upright first (only they are kept: no picture of the export, no turned
    // copies), then the export drawn and encoded in strips of thin bands, each device turned into
    // its square.
    std::vector<DrawnDevice> devices(count);
    sideBySide(count, deviceLanes(*state, count, k, px), [&, order = drawingOrder(*state, count, k, px)](std::size_t j) {
        devices[order[j]] = drawDevice(*state, order[j], k, px);
    });
    for (const DrawnDevice& d : devices)
        if (d.missing) ++state->missingPhotoCount;
    const auto makeRoot = [&](int first, int end) {
        auto root = plainLayer(true);
        root->setBounds({0, 0, px.width, px.height});
        if (state->allowCanvasBg && state->bgGradientImg)
            root->setContents(state->bgGradientImg);
        else if (!s.canvasColorArray.empty())
            root->setBackgroundColor(s.canvasColorArray.front());
        for (const DrawnDevice& d : devices) {
            // Only the devices that reach the rows (and the pixel or two their edges smooth).
            std::array<gfx::Point, 4> q;
            if (!turnedCorners(d, &q)) continue;
            double top = q[0].y, bottom = q[0].y;
            for (const gfx::Point& p : q) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            if (bottom + kTurnedEdgeRows < first || top - kTurnedEdgeRows > end) continue;
            // Turned about its centre, its diagonal's square stretched over the destination; a
            // part of it where it lies in the whole.
            const gfx::Size size = d.whole;
            const double side = std::sqrt(size.width * size.width + size.height * size.height);
            if (!(side > 0)) continue;
            const double sx = d.dest.width() / side, sy = d.dest.height() / side;
            auto layer = plainLayer(false);
            layer->setBounds({0, 0, size.width * d.dest.width() / side, size.height * d.dest.height() / side});
            layer->setPosition(d.dest.center());
            layer->setAffineTransform(gfx::AffineTransform::rotation(d.angle * std::numbers::pi / 180));
            if (d.kept == gfx::Rect{0, 0, size.width, size.height}) {
                layer->setContents(d.picture);
            } else {
                auto part = plainLayer(false);
                part->setFrame({d.kept.x() * sx, d.kept.y() * sy, d.kept.width() * sx, d.kept.height() * sy});
                part->setContents(d.picture);
                layer->addSublayer(part);
            }
            root->addSublayer(layer);
        }
        return root;
    };
    // Bands of a few rows, each drawn with two rows more on either side: the devices' turned
    // pictures are a few large layers that a band crosses, and a thin band that needs no wide
    // overlap draws each row of them about once (the wide overlaps of taller bands drew every row
    // twice), as many strips at once as there are CPUs, up to eight. Each strip's tree holds the
    // devices that reach its rows, so that a device's picture goes as the last strip showing it ends.
    const std::vector<int> tops =
        balancedStripTops(devices, int(px.width), int(px.height), std::clamp(base::availableCPUCount(), 1, 8), quality);
    std::vector<std::uint8_t> bytes = deviceStripsJPEG(makeRoot, int(px.width), int(px.height), quality, tops,
                                                       [&] { devices = {}; }, error);
    metadata.join();
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    state->items.clear();
    return bytes;
}

// --- Editor -------------------------------------------------------------------------------------------

void DeviceCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<DeviceCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "deviceCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<DeviceCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::wideDeviceCanvas(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
