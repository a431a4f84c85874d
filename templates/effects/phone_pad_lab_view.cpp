#include "templates/effects/phone_pad_lab_view.h"

#include "templates/effects/device_card.h"
#include "templates/effects/effects_photo_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/device_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

gfx::Rect scaledContent(const DeviceModel* device, gfx::Size size) {
    if (!device) return {0, 0, size.width, size.height};
    const gfx::Rect c = device->contentRect();
    return {c.x() * size.width, c.y() * size.height, c.width() * size.width, c.height() * size.height};
}

}  // namespace

void PhonePadLabView::initView() {
    LabSlotTemplate::initView();
    ++deviceGeneration_;
    devicesPending_ = false;
    LabSettings& s = mutableSettings();
    s.allowCanvasRatio = true;
    s.canvasRatio = double(4.0f / 3.0f);
    setWhiteCanvas();
    s.maxNodeCount = 2;
    s.paddingTop = s.paddingLeft = thumb() ? 20 : 40;

    DeviceManager& devices = DeviceManager::sharedInstance();
    const auto& phones = devices.iPhoneArray();
    phone = phones.size() > 2 ? phones[2]->copiedModel() : nullptr;
    DeviceModelPtr padModel = devices.iPadPro();
    pad = padModel ? padModel->copiedModel() : nullptr;
    if (pad) pad->landscape = true;

    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    deviceLayerArray.clear();
    phoneImageRef = padImageRef = nullptr;
    const DeviceModel* slotDevices[] = {pad.get(), phone.get()};
    for (std::size_t i = 0; i < 2; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0));
        addSubview(container);
        containerViewArray.push_back(container);
        const double ratio = slotDevices[i] ? slotDevices[i]->contentRatio() : 1;
        LabItemViewPtr item = addSlot(long(i), ratio, long(i) + 1, std::nullopt);
        container->addSubview(item);
        auto layer = ui::Layer::make();
        layer->setContentsScale(screenScale());
        container->layer()->addSublayer(layer);
        deviceLayerArray.push_back(layer);
    }
    if (thumb()) reloadDataAtIndex(-1);
    loadDevices();
}

void PhonePadLabView::loadDevices() {
    const std::uint64_t generation = ++deviceGeneration_;
    devicesPending_ = true;
    DeviceModelPtr padCopy = pad ? pad->copiedModel() : nullptr;
    DeviceModelPtr phoneCopy = phone ? phone->copiedModel() : nullptr;
    auto weak = weakSelf<PhonePadLabView>();
    base::DispatchQueue::global().async([weak, padCopy, phoneCopy, generation] {
        LabNode padLoader, phoneLoader;
        padLoader.device = padCopy;      // landscape: the loader turns the picture
        padLoader.loadPhoneImage();
        phoneLoader.device = phoneCopy;
        phoneLoader.loadPhoneImage();
        gfx::ConstBitmapPtr padRef = padLoader.phoneImageRef, phoneRef = phoneLoader.phoneImageRef;
        base::DispatchQueue::main().async([weak, padRef, phoneRef, generation] {
            auto self = weak.lock();
            if (!self || self->deviceGeneration_ != generation) return;   // built again meanwhile
            self->devicesPending_ = false;
            self->padImageRef = padRef;
            self->phoneImageRef = phoneRef;
            if (self->deviceLayerArray.size() >= 2) {
                self->deviceLayerArray[0]->setContents(padRef ? gfx::Image::make(padRef) : nullptr);
                self->deviceLayerArray[1]->setContents(phoneRef ? gfx::Image::make(phoneRef) : nullptr);
            }
        });
    });
}

void PhonePadLabView::setupShadow() {
    LabSlotTemplate::setupShadow();
    const LabSettings& s = settings();
    for (const auto& container : containerViewArray) {
        const auto& layer = container->layer();
        layer->setShadowColor(s.shadowColor);
        layer->setShadowRadius(double(s.shadowRadius));
        layer->setShadowOpacity(double(float(s.shadowOpacity)));
        layer->setShadowOffset(s.shadowOffset);
    }
}

void PhonePadLabView::setupViews() {
    LabSlotTemplate::setupViews();
    frameArray.clear();
    if (containerViewArray.size() < 2) return;
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pT = double(st.paddingTop), pL = double(st.paddingLeft);
    const double q = size_rules::usableRatio(pad ? pad->deviceRatio() : 0, 4.0 / 3.0);
    const double p = size_rules::usableRatio(phone ? phone->deviceRatio() : 0, 0.5);
    double th = H - 2 * pT, tw = th * q, ph = 0.75 * th;
    if (2 * pL + tw + ph * p > W) {
        tw = (W - 2 * pL) / (0.75 * p / q + 1);
        th = tw / q;
        ph = 0.75 * th;
    }
    const double pw = ph * p;
    const double m = (W - tw - pw / 2) / 2;
    const gfx::Size sizes[] = {{tw, th}, {pw, ph}};
    const gfx::Point centres[] = {{m + tw / 2, H / 2}, {m + tw, H / 2 + th / 2 - ph / 2}};
    const DeviceModel* slotDevices[] = {pad.get(), phone.get()};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& container = containerViewArray[i];
        container->setBounds({0, 0, sizes[i].width, sizes[i].height});
        container->setCenter(centres[i]);
        const auto& item = itemViewArray[i];
        item->setFrame(scaledContent(slotDevices[i], sizes[i]));
        if (i == 1) item->setItemCorner(std::int64_t(0.035 * ph));
        deviceLayerArray[i]->setFrame(container->bounds());
        item->setAllowTap(!thumb());
        item->setThumb(thumb());
        frameArray.push_back(container->frame());
    }
}

gfx::Size PhonePadLabView::exportSize(gfx::Size viewSize, double minWidth) {
    const double h = std::trunc(minWidth);
    if (!(viewSize.width > 0 && viewSize.height > 0)) return {std::trunc(h / 0.75), h};
    return {std::trunc(h * viewSize.width / viewSize.height), h};
}

gfx::Size PhonePadLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = exportSize(viewSize, minWidth);
    auto& state = static_cast<PhonePadExportState&>(preparingState());
    state.pixelSize = size;
    state.frameArray = frameArray;
    state.pad = pad ? pad->copiedModel() : nullptr;
    state.phone = phone ? phone->copiedModel() : nullptr;
    state.padImageRef = padImageRef;
    state.phoneImageRef = phoneImageRef;
    state.screenScale = screenScale();
    return size;
}

namespace {

// One device of the export: its frame in the root (points), its screen in the device's space and
// the screen's corner.
struct PadDevice {
    gfx::Rect frame;
    gfx::Rect screen;
    double corner = 0;
};

std::vector<PadDevice> padDevices(const PhonePadExportState& state, double scale) {
    const gfx::Size px = state.pixelSize;
    const double f = state.viewSize.height > 0 ? px.height / state.viewSize.height / scale : 1;
    const DeviceModel* devices[] = {state.pad.get(), state.phone.get()};
    const std::size_t n = std::min<std::size_t>({2, state.nodeArray.size(), state.frameArray.size()});
    std::vector<PadDevice> out;
    for (std::size_t i = 0; i < n; ++i) {
        const gfx::Rect fr = state.frameArray[i];
        PadDevice d;
        d.frame = {fr.x() * f, fr.y() * f, fr.width() * f, fr.height() * f};
        d.screen = scaledContent(devices[i], d.frame.size);
        d.screen.size = {std::ceil(d.screen.width()), std::ceil(d.screen.height())};
        const double shorter = std::min(d.screen.width(), d.screen.height());
        d.corner = devices[i] && devices[i]->cornerRatio() > 0 ? devices[i]->cornerRatio() * shorter : 0;
        out.push_back(d);
    }
    return out;
}

// Frame picture i (0 the tablet's, 1 the phone's): the one the canvas froze, else read here, as
// the canvas will show it.
gfx::ImagePtr padFrame(const PhonePadExportState& state, std::size_t i) {
    const DeviceModelPtr& device = i == 0 ? state.pad : state.phone;
    gfx::ConstBitmapPtr ref = i == 0 ? state.padImageRef : state.phoneImageRef;
    if (!ref && device) {
        LabNode loader;
        loader.device = device;
        loader.loadPhoneImage();
        ref = loader.phoneImageRef;
    }
    return ref ? gfx::Image::make(ref) : nullptr;
}

// Both frame pictures.
std::vector<gfx::ImagePtr> padFrames(const PhonePadExportState& state) { return {padFrame(state, 0), padFrame(state, 1)}; }

// The part of each slot's photo that its screen shows, at the screen's pixels, both at once.
// *missing: how many the library could not deliver.
std::vector<PhotoPart> padPhotos(const PhonePadExportState& state, const std::vector<PadDevice>& devices, double scale,
                                 std::size_t* missing) {
    std::vector<PhotoPart> parts(devices.size());
    std::vector<char> lost(devices.size(), 0);
    sideBySide(devices.size(), devices.size(), [&](std::size_t i) {
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect screen = devices[i].screen;
        parts[i] = photoPart(node, node.frameWithWidth(screen.width()), {0, 0, screen.width(), screen.height()}, scale, 4);
        lost[i] = parts[i].missing || (node.asset() && !parts[i].picture && !parts[i].hidden) ? 1 : 0;
    });
    if (missing) *missing = std::size_t(std::count(lost.begin(), lost.end(), char(1)));
    return parts;
}

// The export's tree: the canvas, then the tablet and the phone, each its photo in its rounded
// screen under its frame picture, with the settings' shadow.
std::shared_ptr<ui::Layer> padRoot(const PhonePadExportState& state, double scale, const std::vector<PadDevice>& devices,
                                   const std::vector<gfx::ImagePtr>& frames, const std::vector<PhotoPart>& photos) {
    const LabSettings& s = *state.settings;
    const gfx::Size px = state.pixelSize;
    const double f = state.viewSize.height > 0 ? px.height / state.viewSize.height / scale : 1;
    auto root = ui::Layer::make();
    root->setBounds({0, 0, px.width / scale, px.height / scale});
    root->setContentsScale(scale);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const PadDevice& d = devices[i];
        auto device = ui::Layer::make();
        device->setContentsScale(scale);
        device->setFrame(d.frame);
        if (s.shadowRadius > 0) {
            device->setShadowColor(s.shadowColor);
            device->setShadowOffset({s.shadowOffset.width * f, s.shadowOffset.height * f});
            device->setShadowOpacity(double(float(s.shadowOpacity)));
            device->setShadowRadius(double(s.shadowRadius) * f);
        }
        const gfx::Size size = device->bounds().size;
        auto clip = ui::Layer::make();
        clip->setContentsScale(scale);
        clip->setFrame(d.screen);
        clip->setMasksToBounds(true);
        clip->setCornerRadius(d.corner);
        auto picture = ui::Layer::make();
        picture->setContentsScale(scale);
        if (i < photos.size()) {
            picture->setFrame(photos[i].frame);
            if (photos[i].picture) picture->setContents(photos[i].picture);
        }
        clip->addSublayer(picture);
        device->addSublayer(clip);
        auto frame = ui::Layer::make();
        frame->setContentsScale(scale);
        frame->setFrame({0, 0, size.width, size.height});
        if (i < frames.size() && frames[i]) frame->setContents(frames[i]);
        device->addSublayer(frame);
        root->addSublayer(device);
    }
    return root;
}

constexpr int kPieceRows = 128;      // rows of a piece of the export (whole bands)
constexpr int kPieceBand = 32;       // rows of a band drawn at once
constexpr int kPieceOverlap = 2;     // rows a band draws beyond its own on either side: its edges' smoothing
constexpr int kPieceThreads = 8;     // pieces drawn at once, at most
constexpr double kPhotoMargin = 4;   // export pixels of photo beyond what shows (padPhotos' margin)
constexpr int kFilterRows = 2;       // rows of a photo's picture a piece keeps beyond those it draws
constexpr int kRunBatch = 16;        // rows a run reads at a time
constexpr double kRowsPerRun = 320;  // a photo's drawn rows for each run that reads it
// What passing over a row of a photo costs a reader beside making it (the entropy decoding only).
constexpr double kSkipShare = 0.3;

// One device's photo for the pieces of the export: the picture photoPart makes of the whole
// screen, read from the file by a few readers at once, each a run of its rows (the later ones pass
// over the rows above theirs first, so the runs are cut to end together), and cut as the rows come
// into the rows each piece draws (with its filter's reach), which go with the piece. No picture of
// the whole photo is held, and the piece drawing the photo's last rows need not wait for one
// reader to make all of them.
class PiecedPhoto {
public:
    const LabNode* node = nullptr;
    gfx::Rect photoFrame, bounds;   // the photo's frame and the screen, in the screen's space
    double top = 0;                 // the screen's top in the root's points

    // Opens the readers and makes the runs, the first on the calling thread. `pieceRows`: the
    // export's rows [first, end) that each piece draws.
    void make(double scale, int runs, const std::vector<std::pair<int, int>>& pieceRows) {
        std::vector<PhotoPartReader> opened;
        if (node && node->asset())
            opened = photoPartStreamReaders(*node, photoFrame, bounds, scale, kPhotoMargin, runs, &file_);
        bool streams = !opened.empty();
        for (const PhotoPartReader& r : opened) streams = streams && r.rows && r.rows->box().height > 0;
        {
            std::lock_guard lock(m_);
            ready_ = true;
            if (streams) {
                streams_ = true;
                readers_ = std::move(opened);
                box_ = readers_.front().rows->box();
                unit_ = readers_.front().pixelsPerUnit;
                opaque_ = readers_.front().opaque;
                cut(scale, pieceRows);
            }
        }
        cv_.notify_all();
        if (!streams_) return;
        std::vector<std::thread> others;
        for (std::size_t j = 1; j < readers_.size(); ++j) others.emplace_back([this, j] { run(j); });
        run(0);
        for (std::thread& t : others) t.join();
    }

    // Piece k's part of the photo, once its rows are made. No picture and not hidden where the
    // photo does not stream from its file, or the file broke off above the piece's last row.
    PhotoPart take(int k) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return ready_; });
        if (!streams_) return {};
        const std::size_t i = std::size_t(k);
        if (i >= first_.size() || first_[i] >= end_[i]) return {nullptr, photoFrame, false, false, true};
        cv_.wait(lock, [&] { return broken_ || made(i); });
        if (!made(i) || !chunks_[i]) return {};
        PhotoPart part;
        part.picture = gfx::Image::make(std::move(chunks_[i]), 1.0);
        part.frame = {box_.x / unit_, (box_.y + first_[i]) / unit_, box_.width / unit_, (end_[i] - first_[i]) / unit_};
        part.streamed = true;
        return part;
    }

private:
    // Under the lock: each piece's rows of the picture, and where each run starts.
    void cut(double scale, const std::vector<std::pair<int, int>>& pieceRows) {
        const int h = box_.height;
        for (const auto& [first, end] : pieceRows) {
            const double y0 = (first - kPhotoMargin) / scale - top, y1 = (end + kPhotoMargin) / scale - top;
            int a = 0, b = 0;
            if (end / scale - top > 0 && first / scale - top < bounds.height()) {
                a = std::clamp(int(std::floor(y0 * unit_ - box_.y)) - kFilterRows, 0, h);
                b = std::clamp(int(std::ceil(y1 * unit_ - box_.y)) + kFilterRows, a, h);
            }
            first_.push_back(a);
            end_.push_back(b);
        }
        chunks_.resize(first_.size());
        // Run j ends when it has passed over the rows above it and made its own: each as long as
        // the first, whose rows it makes from the top.
        const int n = int(readers_.size());
        const double r = 1 - kSkipShare, whole = kSkipShare / (1 - std::pow(r, n));
        starts_.assign(std::size_t(n) + 1, h);
        double at = 0, step = whole * h;
        for (int j = 0; j < n; ++j, at += step, step *= r) starts_[std::size_t(j)] = std::clamp(int(std::lround(at)), 0, h);
        starts_[0] = 0;
        made_.assign(starts_.begin(), starts_.end() - 1);
    }

    // Under the lock: whether piece i's rows are all made.
    bool made(std::size_t i) const {
        for (std::size_t j = 0; j + 1 < starts_.size(); ++j) {
            const int from = std::max(first_[i], starts_[j]), to = std::min(end_[i], starts_[j + 1]);
            if (from < to && made_[j] < to) return false;
        }
        return true;
    }

    // Run j: passes over the rows above its own, then makes them, into every piece's rows they are in.
    void run(std::size_t j) {
        gfx::JPEGAreaRows& rows = *readers_[j].rows;
        const int from = starts_[j], to = starts_[j + 1];
        const std::size_t rowBytes = std::size_t(box_.width) * 4;
        std::vector<std::uint8_t> batch;
        std::string why;
        bool ok = from >= to || from == 0 || rows.skip(from, &why) == from;
        int next = from, piece = 0;
        while (ok && next < to) {
            if (batch.empty()) batch.resize(rowBytes * kRunBatch);
            const int n = rows.read(batch.data(), rowBytes, std::min(kRunBatch, to - next), &why);
            if (n <= 0) {
                ok = false;
                break;
            }
            while (piece < int(end_.size()) && end_[std::size_t(piece)] <= next) ++piece;
            // The pieces these rows are in, their bitmaps made as their first rows come.
            std::vector<std::pair<std::size_t, std::uint8_t*>> into;
            {
                std::lock_guard lock(m_);
                for (int k = piece; k < int(first_.size()) && first_[std::size_t(k)] < next + n; ++k) {
                    const std::size_t i = std::size_t(k);
                    if (end_[i] <= next || first_[i] >= end_[i]) continue;
                    if (!chunks_[i])
                        chunks_[i] = gfx::Bitmap::createUninitialized(
                            box_.width, end_[i] - first_[i], opaque_ ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst,
                            gfx::ColorSpace::displayP3());
                    if (!chunks_[i]) {
                        ok = false;
                        break;
                    }
                    into.push_back({i, chunks_[i]->data()});
                }
            }
            if (!ok) break;
            for (const auto& [i, dst] : into)
                for (int r = std::max(next, first_[i]); r < std::min(next + n, end_[i]); ++r)
                    std::memcpy(dst + rowBytes * std::size_t(r - first_[i]), batch.data() + rowBytes * std::size_t(r - next), rowBytes);
            next += n;
            {
                std::lock_guard lock(m_);
                made_[j] = next;
            }
            cv_.notify_all();
        }
        {
            std::lock_guard lock(m_);
            if (!ok) broken_ = true;
        }
        cv_.notify_all();
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool ready_ = false, streams_ = false, broken_ = false, opaque_ = false;
    base::Value::Data file_;   // the file the readers read
    std::vector<PhotoPartReader> readers_;
    gfx::JPEGAreaRows::Box box_;
    double unit_ = 1;
    std::vector<int> first_, end_;        // each piece's rows of the picture
    std::vector<gfx::BitmapPtr> chunks_;  // and their pixels, until the piece takes them
    std::vector<int> starts_;             // each run's first row, then the picture's height
    std::vector<int> made_;               // the rows each run has made
};

// The JPEG of an export without a shadow, drawn and encoded in pieces of rows that a few threads
// take top to bottom, each piece with a tree of its own holding only the rows of each photo that
// it shows (PiecedPhoto), so that the drawing and encoding run beside the decoding of the photos
// instead of after it. A photo that does not stream from its file is fetched once, whole, for every
// piece. The frame pictures are read meanwhile, and a piece waits for them only once it has its
// photos' rows. *lost: how many photos the library could not deliver.
std::vector<std::uint8_t> padPiecesJPEG(const PhonePadExportState& state, double scale, const std::vector<PadDevice>& devices,
                                        double quality, std::size_t* lost, std::string* error) {
    const int W = int(state.pixelSize.width), H = int(state.pixelSize.height);
    std::vector<int> tops;
    for (int top = 0; top < H; top += kPieceRows) tops.push_back(top);
    if (tops.size() > 1 && H - tops.back() < kPieceBand) tops.pop_back();   // no sliver of a piece at the bottom
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    const int pieces = writer->stripCount();
    // The rows each piece's tree draws: its own and those its bands draw beyond them.
    std::vector<std::pair<int, int>> pieceRows;
    for (int k = 0; k < pieces; ++k)
        pieceRows.push_back({std::max(0, writer->stripTop(k) - kPieceOverlap),
                             std::min(H, writer->stripTop(k) + writer->stripRows(k) + kPieceOverlap)});

    std::vector<std::shared_future<gfx::ImagePtr>> frameLoads;
    for (std::size_t i = 0; i < 2; ++i)
        frameLoads.push_back(std::async(std::launch::async, [&state, i] { return padFrame(state, i); }).share());
    // The photos made from the start, a run for every few hundred rows drawn: the tablet's in up
    // to three, the phone's (a third of the rows, though its file is decoded as wide) in up to two.
    std::vector<PiecedPhoto> photos(devices.size());
    std::vector<std::once_flag> fetched(devices.size());
    std::vector<PhotoPart> wholes(devices.size());
    std::vector<char> missing(devices.size(), 0);
    std::vector<std::thread> makers;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        PiecedPhoto& photo = photos[i];
        photo.node = state.nodeArray[i].get();
        const gfx::Rect screen = devices[i].screen;
        photo.bounds = {0, 0, screen.width(), screen.height()};
        photo.top = devices[i].frame.y() + screen.y();
        if (photo.node) photo.photoFrame = photo.node->frameWithWidth(screen.width());
        const int runs = std::clamp(int(screen.height() * scale / kRowsPerRun), 1, i == 0 ? 3 : 2);
        makers.emplace_back([&photo, scale, runs, &pieceRows] { photo.make(scale, runs, pieceRows); });
    }
    // Whether device i reaches the rows [first, end) (with its edges' smoothing).
    auto reaches = [&](std::size_t i, int first, int end) {
        const gfx::Rect f = devices[i].frame;
        return f.maxY() * scale + 2 > first && f.minY() * scale - 2 < end;
    };

    const int threadCount = std::clamp(base::availableCPUCount(), 1, std::min(kPieceThreads, pieces));
    std::mutex claiming, losing;
    int next = 0;
    std::atomic<bool> failed{false};
    std::vector<std::string> failures(static_cast<std::size_t>(threadCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            std::string& failure = failures[std::size_t(t)];
            gfx::BitmapPtr band;
            for (;;) {
                int piece = 0;
                {
                    std::lock_guard lock(claiming);
                    if (failed || next >= pieces) return;
                    piece = next++;
                }
                const auto [first, last] = pieceRows[std::size_t(piece)];
                std::vector<PhotoPart> parts(devices.size());
                std::vector<gfx::ImagePtr> frames(2);
                for (std::size_t i = 0; i < devices.size(); ++i) {
                    PiecedPhoto& photo = photos[i];
                    if (!photo.node || !reaches(i, first, last)) {
                        parts[i] = {nullptr, photo.photoFrame, false, false, true};
                        continue;
                    }
                    parts[i] = photo.take(piece);
                    if (!parts[i].picture && !parts[i].hidden) {   // not streamed: fetched whole, once
                        std::call_once(fetched[i], [&] {
                            wholes[i] = photoPart(*photo.node, photo.photoFrame, photo.bounds, scale, kPhotoMargin);
                        });
                        parts[i] = wholes[i];
                    }
                    if (parts[i].missing || (photo.node->asset() && !parts[i].picture && !parts[i].hidden)) {
                        std::lock_guard lock(losing);
                        missing[i] = 1;
                    }
                }
                for (std::size_t i = 0; i < devices.size(); ++i)
                    if (reaches(i, first, last)) frames[i] = frameLoads[i].get();
                const std::shared_ptr<ui::Layer> root = padRoot(state, scale, devices, frames, parts);
                const int begin = writer->stripTop(piece), end = begin + writer->stripRows(piece);
                failure = writeLayerTreeBands(*root, *writer, piece, begin, end, W, H, scale, kPieceBand, kPieceOverlap, band, &failed);
                if (!failure.empty()) {
                    failed = true;
                    return;
                }
            }
        });
    for (auto& t : threads) t.join();
    for (auto& t : makers) t.join();
    if (lost) *lost = std::size_t(std::count(missing.begin(), missing.end(), char(1)));
    for (const std::string& failure : failures)
        if (!failure.empty()) {
            if (error) *error = failure;
            return {};
        }
    return writer->finish(error);
}

}  // namespace

gfx::ImagePtr PhonePadLabView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<PhonePadExportState>(exportState());
    if (!state) return nullptr;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const std::vector<PadDevice> devices = padDevices(*state, scale);
    std::size_t lost = 0;
    const std::vector<PhotoPart> photos = padPhotos(*state, devices, scale, &lost);
    state->missingPhotoCount = long(lost);
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(padRoot(*state, scale, devices, padFrames(*state), photos), scale);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> PhonePadLabView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<PhonePadExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    if (!state || !(px.width >= 1 && px.height >= 1) ||
        !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr, state->settings->canvasColorArray))
        return labJPEGInStrips(*this, minWidth, quality, error);
    // Drawn and encoded in bands, each with a tree of its own (the metadata read meanwhile): no
    // picture of the whole export.
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const LabSettings& s = *state->settings;
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const std::vector<PadDevice> devices = padDevices(*state, scale);
    std::size_t lost = 0;
    std::vector<std::uint8_t> bytes;
    if (s.shadowRadius <= 0) {
        bytes = padPiecesJPEG(*state, scale, devices, quality, &lost, error);
    } else {
        // A shadow follows its device's outline across the bands' edges: the photos made whole
        // first, and every band drawn with the rows the shadow reaches beyond it.
        const std::vector<gfx::ImagePtr> frames = padFrames(*state);
        const std::vector<PhotoPart> photos = padPhotos(*state, devices, scale, &lost);
        const double f = state->viewSize.height > 0 ? px.height / state->viewSize.height / scale : 1;
        const double reach = (1.5 * double(s.shadowRadius) + std::fabs(s.shadowOffset.height)) * f * scale;
        const int margin = int(std::ceil(std::min(reach, px.height))) + 2;
        bytes = layerTreeJPEG([&] { return padRoot(*state, scale, devices, frames, photos); }, int(px.width), int(px.height),
                              scale, true, margin, quality, error, kSlimBandRows);
    }
    metadata.join();
    state->imageInfo = std::move(info);
    state->missingPhotoCount = long(lost);
    state->bgGradientImg = nullptr;
    return bytes;
}

gfx::Size PhonePadLabView::canvasSizeForWidth(double width, double maxHeight) const {
    const size_rules::Input in = labSizeInput(*this, width, maxHeight, width);
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in).size();
    return size_rules::phoneAndTablet(in, phone ? phone->deviceRatio() : 0, pad ? pad->deviceRatio() : 0).size();
}

void PhonePadLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PhonePadLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "phonePadView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PhonePadLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* pair = dynamic_cast<PhonePadLabView*>(&view);
        return pair ? pair->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
