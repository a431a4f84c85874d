#include "templates/effects/three_lean_view.h"

#include "templates/effects/device_card.h"
#include "templates/effects/effects_photo_support.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <new>
#include <cstring>
#include <deque>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <thread>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

const std::vector<gfx::Color>& fadeColours() {
    static const std::vector<gfx::Color> colours = {gfx::Color::displayP3(1, 1, 1, 1), gfx::Color::displayP3(1, 1, 1, 1),
                                                    gfx::Color::displayP3(1, 1, 1, 0)};
    return colours;
}

}  // namespace

void ThreeLeanView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<ThreeLeanSettings>();
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.itemRatio = 0.5625;
    s.itemRatioString = "9:16";
    setWhiteCanvas();
    s.paddingTop = thumb() ? 15 : 20;
    s.paddingLeft = thumb() ? 15 : 20;
    s.itemCorner = thumb() ? 5 : 10;
    s.ratioSpacing = 0.25;
    s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    s.shadowRadius = 3;
    s.shadowOpacity = 0.5;
    s.shadowOffset = {0, 3};

    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    phoneLayerArray.clear();
    centerArray.clear();
    boundsArray.clear();
    phoneImageRef = nullptr;
    if (!bodyView) {
        bodyView = ui::make<ui::View>(gfx::Rect{});
        bodyView->setClipsToBounds(true);
        addSubview(bodyView);
        bodyMaskLayer = ui::GradientLayer::make();
        bodyMaskLayer->setContentsScale(screenScale());
        bodyMaskLayer->setColors(fadeColours());
        bodyMaskLayer->setLocations({0, 0.65, 1});
        bodyMaskLayer->setStartPoint({0, 0});
        bodyMaskLayer->setEndPoint({0, 1});
        bodyView->layer()->setMask(bodyMaskLayer);
    }
    const gfx::Color tint = gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0));
        bodyView->addSubview(container);
        containerViewArray.push_back(container);
        LabItemViewPtr item = addSlot(long(i), s.itemRatio, long(i) + 1, tint);
        container->addSubview(item);
        auto phone = ui::Layer::make();
        phone->setContentsScale(screenScale());
        phone->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        container->layer()->addSublayer(phone);
        phoneLayerArray.push_back(phone);
        centerArray.push_back({0, 0});
    }
    nodeArray[0]->transformAngle = -10;
    nodeArray[2]->transformAngle = 10;
    bodyView->bringSubviewToFront(containerViewArray[1]);
    s.maxNodeCount = 3;
    if (thumb()) reloadDataAtIndex(-1);
}

double ThreeLeanView::ratioSpacing() const {
    const auto* s = settings().as<ThreeLeanSettings>();
    return s ? s->ratioSpacing : 0.25;
}

void ThreeLeanView::setRatioSpacing(double spacing) {
    editSettings<ThreeLeanSettings>([spacing](ThreeLeanSettings& s) { s.ratioSpacing = spacing; });
}

double ThreeLeanView::cardRatio() const {
    return size_rules::usableRatio(device() ? device()->deviceRatio() : itemRatio(), 0.5625);
}

void ThreeLeanView::setDevice(DeviceModelPtr model) {
    LabSlotTemplate::setDevice(model);
    if (model) {
        LabNode loader;
        loader.device = model;
        loader.loadPhoneImage();
        phoneImageRef = loader.phoneImageRef;
        for (const auto& node : nodeArray) node->reloadWithTargetRatio(model->contentRatio());
    } else {
        phoneImageRef = nullptr;
        for (const auto& node : nodeArray) node->reloadWithTargetRatio(itemRatio());
    }
    for (const auto& item : itemViewArray) item->configWithNode(item->node(), allowLoadImage);
}

void ThreeLeanView::setupShadow() {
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

void ThreeLeanView::setupViews() {
    LabSlotTemplate::setupViews();
    frameArray.clear();
    boundsArray.clear();
    if (!bodyView || containerViewArray.size() < kSlotCount) return;
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pT = double(st.paddingTop), pL = double(st.paddingLeft);
    const double r = cardRatio(), k = ratioSpacing();
    double e = H - 2 * pT, d = pT, l = e * r, m = -l * k;
    if (3 * l + 2 * m + 2 * pL > W) {
        l = (W - 2 * pL) / size_rules::usableRatio(3 - 2 * k, 3);
        e = l / r;
        d = (H - e) / 2;
        m = -l * k;
    }
    (void)m;
    bodyView->setFrame({0, d, W, H - 2 * d});
    bodyMaskLayer->setFrame(bodyView->bounds());
    bodyFrame = bodyView->frame();
    const DeviceModel* model = device().get();
    const gfx::Point centres[kSlotCount] = {{W / 2 - l * (1 - k), 0.7 * e}, {W / 2, e / 2}, {W / 2 + l * (1 - k), 0.7 * e}};
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const auto& container = containerViewArray[i];
        const auto& item = itemViewArray[i];
        container->setTransform(gfx::AffineTransform{});
        container->setBounds({0, 0, l, e});
        container->setCenter(centres[i]);
        item->setFrame(deviceScreenRect(model, {l, e}));
        if (!model) item->setItemCorner(st.itemCorner);
        else item->setItemCorner(0);
        phoneLayerArray[i]->setContents(model && phoneImageRef ? gfx::Image::make(phoneImageRef) : nullptr);
        phoneLayerArray[i]->setFrame({0, 0, l, e});
        boundsArray.push_back(container->bounds());
        centerArray[i] = centres[i];
        frameArray.push_back(container->frame());
        item->setThumb(thumb());
        item->setAllowTap(!thumb());
        if (i < nodeArray.size())
            container->setTransform(gfx::AffineTransform::rotation(radians(nodeArray[i]->transformAngle)));
    }
    setupShadow();
}

gfx::Size ThreeLeanView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const double M = std::trunc(minWidth);
    const double vw = viewSize.width, vh = viewSize.height;
    gfx::Size size{M, M};
    if (vw > 0 && vh > 0) size = vw > vh ? gfx::Size{std::trunc(vw / vh * M), M} : gfx::Size{M, std::trunc(vh / vw * M)};
    auto& state = static_cast<ThreeLeanExportState&>(preparingState());
    state.pixelSize = size;
    state.boundsArray = boundsArray;
    state.centerArray = centerArray;
    state.bodyFrame = bodyFrame;
    state.maskLocations = bodyMaskLayer ? bodyMaskLayer->locations() : std::vector<double>{0, 0.65, 1};
    state.phoneImageRef = device() ? phoneImageRef : nullptr;
    state.screenScale = screenScale();
    return size;
}

namespace {

// The export's tree: the canvas, the band with its fade, the cards in the order 0, 2, 1 (their
// cards in *cards). With `fadeColour` (the canvas's own plain colour), the band is cut to its bounds
// and faded by that colour laid over the cards, rising as the mask's alpha falls: over a plain
// canvas the same pixels as the mask gives, without the masked layer's two offscreen pictures.
std::shared_ptr<ui::Layer> leanRoot(const ThreeLeanExportState& state, double minWidth, double scale,
                                    const gfx::ImagePtr& frame, std::vector<DeviceCard>* cards,
                                    const std::optional<gfx::Color>& fadeColour = std::nullopt,
                                    const std::pair<int, int>* drawnRows = nullptr) {
    const LabSettings& s = *state.settings;
    const gfx::Size px = state.pixelSize;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    const double f = shorter > 0 ? minWidth / shorter / scale : 1;
    const DeviceModel* model = state.device.get();

    auto root = ui::Layer::make();
    root->setBounds({0, 0, px.width / scale, px.height / scale});
    root->setContentsScale(scale);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const gfx::Rect bf = state.bodyFrame;
    auto band = ui::Layer::make();
    band->setContentsScale(scale);
    band->setFrame({bf.x() * f, bf.y() * f, bf.width() * f, bf.height() * f});
    auto mask = ui::GradientLayer::make();
    mask->setFrame(band->bounds());
    mask->setContentsScale(scale);
    mask->setStartPoint({0, 0});
    mask->setEndPoint({0, 1});
    mask->setLocations(state.maskLocations);
    if (fadeColour) {
        std::vector<gfx::Color> over;
        for (const gfx::Color& c : fadeColours()) over.push_back(fadeColour->withAlpha(1 - c.alpha()));
        mask->setColors(over);
        // Drawing only rows that lie wholly inside the band (which spans the canvas's width), the
        // band's cut changes no pixel; above the rows where the fade begins to rise, neither does
        // its colour, clear there.
        const double bandTop = bf.y() * f * scale, bandBottom = bf.maxY() * f * scale;
        const bool inside = drawnRows && bf.x() <= 0 && bf.maxX() * f >= root->bounds().width() &&
                            double(drawnRows->first) >= bandTop + 1 && double(drawnRows->second) <= bandBottom - 1;
        band->setMasksToBounds(!inside);
        const std::vector<double>& at = state.maskLocations;
        if (drawnRows && at.size() == 3 && at[0] <= at[1] && at[1] <= at[2] &&
            double(drawnRows->second) <= bandTop + at[1] * (bandBottom - bandTop) - 1)
            mask->setHidden(true);
    } else {
        mask->setColors(fadeColours());
        band->setMask(mask);
    }
    root->addSublayer(band);

    const std::size_t n = std::min({state.nodeArray.size(), state.boundsArray.size(), state.centerArray.size()});
    for (std::size_t i : {std::size_t(0), std::size_t(2), std::size_t(1)}) {
        if (i >= n) continue;
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect b = state.boundsArray[i];
        const gfx::Size size{b.width() * f, b.height() * f};
        auto card = ui::Layer::make();
        card->setContentsScale(scale);
        card->setBounds({b.x(), b.y(), size.width, size.height});
        card->setPosition({state.centerArray[i].x * f, state.centerArray[i].y * f});
        cards->push_back({card.get(), &node, model, frame, f * double(s.itemCorner)});
        card->setAffineTransform(gfx::AffineTransform::rotation(radians(node.transformAngle)));
        band->addSublayer(card);
    }
    if (fadeColour) band->addSublayer(mask);
    return root;
}

// One card's photo streamed from its library JPEG: the part the card's screen shows, made with
// photoPart's rows and pixels (the same region, target and edges), decoded top to bottom once on
// a thread of its own, a little ahead of the rows the pieces of the export have asked for, and
// kept only while pieces still to be drawn need its rows. A piece takes a copy of the rows (and
// columns) its own export rows show.
class CardRows {
public:
    ~CardRows() { stop(); }

    // False when the photo does not stream this way (photoPart would read a reduced rendition, or
    // the file is no JPEG the row reader takes): the card's part is then made as before.
    bool open(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible, double pixelsPerUnit,
              double marginPixels) {
        if (!node.asset() || node.asset()->mediaType != photos::MediaType::Image) return false;
        const photos::Asset& asset = *node.asset();
        const double srcW = double(asset.pixelWidth), srcH = double(asset.pixelHeight);
        if (!(srcW > 0 && srcH > 0) || !(pixelsPerUnit > 0)) return false;
        const gfx::Rect P = scaled(photoFrame, pixelsPerUnit);
        const gfx::Rect shown = photoFrame.intersection(visible);
        if (shown.isNull() || shown.isEmpty()) return false;
        const gfx::Rect V = snappedRect(scaled(shown, pixelsPerUnit).insetBy(-marginPixels, -marginPixels).intersection(P));
        if (V.isNull() || V.isEmpty()) return false;
        const double sx = srcW / P.width(), sy = srcH / P.height();
        const double rx0 = std::clamp((V.minX() - P.minX()) * sx, 0.0, srcW), rx1 = std::clamp((V.maxX() - P.minX()) * sx, 0.0, srcW);
        const double ry0 = std::clamp((V.minY() - P.minY()) * sy, 0.0, srcH), ry1 = std::clamp((V.maxY() - P.minY()) * sy, 0.0, srcH);
        const gfx::Rect region(rx0, ry0, rx1 - rx0, ry1 - ry0);
        if (!(region.width() > 0 && region.height() > 0)) return false;
        const double q = std::min({1.0, region.width() / V.width(), region.height() / V.height()});
        // photoPart reads a part drawn at or below the photo's pixels from a reduced rendition
        // when the library has one covering it.
        if (q == 1 && readsRendition(node, photoFrame.size, pixelsPerUnit)) return false;
        const gfx::Rect target = q < 1 ? scaled(V, q) : V;
        bytes_ = photoFileBytes(node);
        if (bytes_.empty() || gfx::sniffFormat(bytes_) != gfx::ImageFormat::JPEG) return false;
        std::string why;
        reader_ = gfx::JPEGAreaRows::open(bytes_.data(), bytes_.size(), region, target, gfx::ColorSpace::displayP3().get(), &why);
        if (!reader_) return false;
        box_ = reader_->box();
        if (box_.width <= 0 || box_.height <= 0) return false;
        opaque_ = q == 1 && whole(target.minX()) && whole(target.minY()) && whole(target.maxX()) && whole(target.maxY());
        unit_ = q * pixelsPerUnit;
        rowBytes_ = std::size_t(box_.width) * 4;
        return true;
    }

    // Starts the decoding thread; rows are decoded no further than `ahead` rows below the lowest
    // row asked for so far.
    void start(int ahead) {
        ahead_ = std::max(kChunkRows, ahead);
        limit_ = box_.height;
        decoder_ = std::thread([this] { decode(); });
    }
    // No row past `last` is asked for: the file's data for those is left undecoded.
    void limit(int last) {
        {
            std::lock_guard lock(m_);
            limit_ = std::clamp(last, 0, limit_);
        }
        cv_.notify_all();
    }
    void stop() {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        if (decoder_.joinable()) decoder_.join();
    }

    int rows() const { return box_.height; }
    int columns() const { return box_.width; }
    // Where the whole part lies, in the units of the request.
    gfx::Rect frame() const { return {box_.x / unit_, box_.y / unit_, box_.width / unit_, box_.height / unit_}; }
    double unit() const { return unit_; }

    // The part's rows [first, end) and columns [left, right) as a picture at *at (in the request's
    // units); null when the file broke off above them.
    // `spare`, when it holds a bitmap of that size no picture uses any more, is written over
    // instead of a new one; it then holds the picture's bitmap.
    gfx::ImagePtr take(int first, int end, int left, int right, gfx::Rect* at, gfx::BitmapPtr* spare) {
        first = std::clamp(first, 0, box_.height);
        end = std::clamp(end, first, box_.height);
        left = std::clamp(left, 0, box_.width);
        right = std::clamp(right, left, box_.width);
        if (end <= first || right <= left) return nullptr;
        std::unique_lock lock(m_);
        if (end > asked_) {
            asked_ = end;
            cv_.notify_all();
        }
        cv_.wait(lock, [&] { return decoded_ >= end || decoded_ >= limit_ || broken_; });
        if (decoded_ < end || first < base_) return nullptr;
        gfx::BitmapPtr bitmap = std::move(*spare);   // the only holder when no picture uses it
        if (!bitmap || bitmap.use_count() > 1 || bitmap->width() != right - left || bitmap->height() != end - first) {
            bitmap = gfx::Bitmap::createUninitialized(right - left, end - first,
                                                      opaque_ ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst,
                                                      gfx::ColorSpace::displayP3());
            if (!bitmap) return nullptr;
        }
        *spare = bitmap;
        for (int r = first; r < end; ++r)
            std::memcpy(bitmap->data() + bitmap->bytesPerRow() * std::size_t(r - first), rowAt(r) + std::size_t(left) * 4,
                        bitmap->bytesPerRow());
        *at = {(box_.x + left) / unit_, (box_.y + first) / unit_, (right - left) / unit_, (end - first) / unit_};
        return gfx::Image::make(bitmap, 1.0);
    }

    // Lets the rows above `row` go: no piece still to be drawn needs them.
    void letGo(int row) {
        {
            std::lock_guard lock(m_);
            if (row <= low_) return;
            low_ = row;
            while (!chunks_.empty() && base_ + kChunkRows <= std::min(low_, decoded_)) {
                chunks_.pop_front();
                base_ += kChunkRows;
            }
        }
        cv_.notify_all();
    }

    bool broken() {
        std::lock_guard lock(m_);
        return broken_;
    }

private:
    static constexpr int kChunkRows = 16;

    static gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }
    static double snapped(double v) {
        const double w = std::round(v);
        return std::abs(v - w) < 1e-6 ? w : v;
    }
    static gfx::Rect snappedRect(const gfx::Rect& r) {
        const double x0 = snapped(r.minX()), y0 = snapped(r.minY()), x1 = snapped(r.maxX()), y1 = snapped(r.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }
    static bool whole(double v) { return v == std::floor(v); }

    // Under the lock.
    std::uint8_t* rowAt(int r) {
        return chunks_[std::size_t((r - base_) / kChunkRows)].get() + std::size_t((r - base_) % kChunkRows) * rowBytes_;
    }

    // The decoding thread: a chunk of rows at a time, outside the lock (the pieces read only the
    // rows decoded before).
    void decode() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [&] { return stopping_ || (decoded_ < limit_ && decoded_ < std::max(asked_, low_) + ahead_); });
            if (stopping_) return;
            try {
                chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes_ * kChunkRows));
            } catch (const std::bad_alloc&) {
                // No room for the rows: the pieces below see the photo as broken off here.
                broken_ = true;
                reader_.reset();
                cv_.notify_all();
                return;
            }
            std::uint8_t* chunk = chunks_.back().get();
            const int want = std::min(kChunkRows, limit_ - decoded_);
            lock.unlock();
            int got = 0;
            std::string why;
            while (got < want) {
                const int n = reader_->read(chunk + rowBytes_ * std::size_t(got), rowBytes_, want - got, &why);
                if (n <= 0) break;
                got += n;
            }
            lock.lock();
            decoded_ += got;
            if (got < want) broken_ = true;
            // Chunks wholly above the rows still needed go at once.
            while (!chunks_.empty() && base_ + kChunkRows <= std::min(low_, decoded_)) {
                chunks_.pop_front();
                base_ += kChunkRows;
            }
            const bool done = broken_ || decoded_ >= limit_;
            cv_.notify_all();
            if (done) {
                reader_.reset();   // the decoder's buffers go as soon as the last row is in
                return;
            }
        }
    }

    base::Value::Data bytes_;
    std::unique_ptr<gfx::JPEGAreaRows> reader_;
    gfx::JPEGAreaRows::Box box_;
    bool opaque_ = false;
    double unit_ = 1;
    std::size_t rowBytes_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    std::thread decoder_;
    std::deque<std::unique_ptr<std::uint8_t[]>> chunks_;   // rows [base_, base_ + 16 * size)
    int base_ = 0, decoded_ = 0;
    int asked_ = 0;   // the lowest row asked for so far (exclusive)
    int low_ = 0;     // the first row still needed
    int ahead_ = 64;
    int limit_ = 0;   // the rows decoded at most
    bool broken_ = false, stopping_ = false;
};

// A streamed card's place: its part's row v at column u (part pixels) lies at export row
// a u + b v + c (export pixels). A turned card is taken in a few slices of columns, so that the
// rows a piece of the export needs of each slice make a short band.
struct StreamedCard {
    std::unique_ptr<CardRows> rows;
    double a = 0, b = 1, c = 0;
    double bandBottom = 0;   // the band's last row: nothing below it shows
    std::vector<int> cuts;   // the slices' first columns, and the last column's end

    static constexpr int kMargin = 3;   // part rows and columns beyond what shows: the filter's reach

    int slices() const { return int(cuts.size()) - 1; }
    // Slice s's columns, with the margin into its neighbours.
    std::pair<int, int> columnsOf(int s) const {
        return {std::max(0, cuts[std::size_t(s)] - kMargin), std::min(rows->columns(), cuts[std::size_t(s) + 1] + kMargin)};
    }
    // The part's rows of slice s that the export rows [top, bottom) show, with the filter's margin.
    std::pair<int, int> rowsFor(double top, double bottom, int s) const {
        const int n = rows->rows();
        bottom = std::min(bottom, bandBottom);
        if (!(b > 0) || bottom <= top) return {n, n};
        const auto [u0, u1] = columnsOf(s);
        const double v0 = std::min((top - c - a * u0) / b, (top - c - a * u1) / b);
        const double v1 = std::max((bottom - c - a * u0) / b, (bottom - c - a * u1) / b);
        return {std::clamp(int(std::floor(v0)) - kMargin, 0, n), std::clamp(int(std::ceil(v1)) + kMargin, 0, n)};
    }
    // The same rows, as many for every piece (the most any piece needs: `lengths`), moved up
    // where they would run past the part's last row, so that every piece's slice has one size.
    std::vector<int> lengths;
    std::pair<int, int> fixedRowsFor(double top, double bottom, int s) const {
        const int n = rows->rows();
        const auto [v0, v1] = rowsFor(top, bottom, s);
        if (v1 <= v0) return {v0, v0};   // none: above the part (0) or below what shows (n)
        const int length = std::max(v1 - v0, lengths[std::size_t(s)]);
        const int first = std::clamp(v0, 0, std::max(0, n - length));
        return {first, std::min(n, first + length)};
    }
    int lowFor(double top, double bottom) const {
        int low = rows->rows();
        for (int s = 0; s < slices(); ++s) low = std::min(low, fixedRowsFor(top, bottom, s).first);
        return low;
    }
};

// A card's screen in one piece's tree: the screen's clip, the photo in it (whole, or its slices of
// columns, each after the first clipped at its first column so that it lies over its left
// neighbour's margin only there: both give the same pixels around the cut), then the device's
// frame picture above.
void buildLeanCard(const DeviceCard& c, double scale, const DeviceCardPhoto& whole,
                   const std::vector<DeviceCardPhoto>& slices, const std::vector<double>& cutsAt) {
    const gfx::Size size = c.card->bounds().size;
    const gfx::Rect screen = deviceScreenRect(c.device, size);
    auto clip = ui::Layer::make();
    clip->setContentsScale(scale);
    clip->setFrame(screen);
    clip->setMasksToBounds(true);
    clip->setCornerRadius(deviceScreenCorner(screen.size, c.device, c.corner));
    if (slices.empty()) {
        auto picture = ui::Layer::make();
        picture->setContentsScale(scale);
        picture->setFrame(whole.frame);
        if (whole.picture) picture->setContents(whole.picture);
        clip->addSublayer(picture);
    }
    for (std::size_t s = 0; s < slices.size(); ++s) {
        if (!slices[s].picture) continue;
        auto picture = ui::Layer::make();
        picture->setContentsScale(scale);
        const gfx::Rect f = slices[s].frame;
        picture->setContents(slices[s].picture);
        if (s == 0) {
            picture->setFrame(f);
            clip->addSublayer(picture);
            continue;
        }
        // Clipped at the cut, reaching past the slice on the other sides.
        const double x = cutsAt[s];
        const gfx::Rect cut{x, f.y() - 1, f.maxX() + 1 - x, f.height() + 2};
        auto from = ui::Layer::make();
        from->setContentsScale(scale);
        from->setFrame(cut);
        from->setMasksToBounds(true);
        picture->setFrame(f.offsetBy(-cut.x(), -cut.y()));
        from->addSublayer(picture);
        clip->addSublayer(from);
    }
    c.card->addSublayer(clip);
    if (c.frame) {
        auto phone = ui::Layer::make();
        phone->setContentsScale(scale);
        phone->setFrame({0, 0, size.width, size.height});
        phone->setContents(c.frame);
        c.card->addSublayer(phone);
    }
}

// Rows [top, top + band's rows) of the picture `root` gives at scale s, drawn into `band` (cleared
// first) with the same map from points to pixels as the whole picture, moved up by `top` rows.
bool drawBand(const ui::Layer& root, const gfx::BitmapPtr& band, int height, int top, double s) {
    std::memset(band->data(), 0, band->byteCount());
    auto ctx = gfx::BitmapContext::wrap(band, gfx::BitmapContext::Origin::TopLeft, s);
    if (!ctx) return false;
    const int rows = band->height();
    if (top != 0 || rows != height) {
        ctx->concatCTM(ctx->getCTM().inverted());
        ctx->concatCTM(gfx::AffineTransform{s, 0, 0, -s, 0, double(rows + top)});
    }
    root.renderInContext(*ctx);
    return true;
}

gfx::ImagePtr leanFrame(const ThreeLeanExportState& state) {
    return state.device && state.phoneImageRef ? gfx::Image::make(state.phoneImageRef) : nullptr;
}

}  // namespace

gfx::ImagePtr ThreeLeanView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<ThreeLeanExportState>(exportState());
    if (!state) return nullptr;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    state->missingPhotoCount = 0;
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const gfx::Size px = state->pixelSize;
    std::vector<DeviceCard> cards;
    auto root = leanRoot(*state, minWidth, scale, leanFrame(*state), &cards);
    state->missingPhotoCount += long(addDeviceCardPhotos(cards, scale, px.width * px.height));
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(root, scale);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> ThreeLeanView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<ThreeLeanExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    if (!state || !(px.width >= 1 && px.height >= 1) ||
        !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr, state->settings->canvasColorArray))
        return labJPEGInStrips(*this, minWidth, quality, error);
    // The export drawn and encoded in pieces of rows taken top to bottom by a few threads, each
    // piece with a tree of its own holding only the rows of each card's photo that its rows show:
    // every photo is decoded once, top to bottom, on a thread of its own from the moment its file
    // is open, a little ahead of the pieces and no further than the last row they take of it, and
    // its rows go once the pieces below no longer need them (the metadata read meanwhile). No
    // picture of the whole export, nor a whole card's photo, is held at once.
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const gfx::ImagePtr frame = leanFrame(*state);
    std::optional<gfx::Color> fade;
    if (!(state->allowCanvasBg && state->bgGradientImg)) fade = state->settings->canvasColorArray.front();
    const int W = int(px.width), H = int(px.height);

    std::vector<DeviceCard> cards;
    auto first = leanRoot(*state, minWidth, scale, frame, &cards, fade);
    const std::size_t n = cards.size();
    // Rows of each photo decoded ahead of those asked for (enough that a piece seldom waits for
    // its rows), and the slices of a turned card.
    constexpr int kAheadRows = 384, kTurnedSlices = 4;
    std::vector<StreamedCard> streamed(n);
    std::vector<DeviceCard> fetchedCards;
    std::vector<std::size_t> fetchedIndex;
    // The photos' files read and their decoders set up side by side, each decoding from its top as
    // soon as it is open.
    std::vector<std::unique_ptr<CardRows>> opened(n);
    {
        std::vector<char> ok(n, 0);
        std::vector<std::thread> openers;
        for (std::size_t i = 0; i < n; ++i) {
            const DeviceCard& c = cards[i];
            if (!c.card || !c.node) continue;
            const gfx::Rect screen = deviceScreenRect(c.device, c.card->bounds().size);
            const gfx::Rect photoFrame = c.node->frameWithWidth(screen.width());
            opened[i] = std::make_unique<CardRows>();
            openers.emplace_back([&ok, &opened, i, node = c.node, photoFrame, screen, scale] {
                ok[i] = opened[i]->open(*node, photoFrame, {0, 0, screen.width(), screen.height()}, scale, 4);
                if (ok[i]) opened[i]->start(kAheadRows);
            });
        }
        for (auto& t : openers) t.join();
        for (std::size_t i = 0; i < n; ++i)
            if (!ok[i]) opened[i].reset();
    }
    for (std::size_t i = 0; i < n; ++i) {
        const DeviceCard& c = cards[i];
        if (!c.card || !c.node) continue;
        const gfx::Rect screen = deviceScreenRect(c.device, c.card->bounds().size);
        if (std::unique_ptr<CardRows> rows = std::move(opened[i])) {
            // The part's pixels to export rows, through the card's turn.
            const gfx::Rect at = rows->frame();
            const double k = 1 / rows->unit();
            const auto rowOf = [&](double u, double v) {
                const gfx::Point p{screen.x() + at.x() + u * k, screen.y() + at.y() + v * k};
                return c.card->convertPointTo(p, first.get()).y * scale;
            };
            StreamedCard& sc = streamed[i];
            sc.c = rowOf(0, 0);
            sc.a = rowOf(1, 0) - sc.c;
            sc.b = rowOf(0, 1) - sc.c;
            const ui::Layer* band = c.card->superlayer();
            sc.bandBottom = band ? band->convertRectTo(band->bounds(), first.get()).maxY() * scale : double(H);
            const int slices = std::abs(sc.a) > 1e-9 ? kTurnedSlices : 1;
            for (int s = 0; s <= slices; ++s) sc.cuts.push_back(int(std::lround(double(rows->columns()) * s / slices)));
            sc.rows = std::move(rows);
        } else {
            fetchedCards.push_back(c);
            fetchedIndex.push_back(i);
        }
    }
    std::size_t lost = 0;
    std::vector<DeviceCardPhoto> photos(n);
    if (!fetchedCards.empty()) {
        const std::vector<DeviceCardPhoto> fetched = fetchDeviceCardPhotos(fetchedCards, scale, px.width * px.height, &lost);
        for (std::size_t j = 0; j < fetched.size(); ++j) photos[fetchedIndex[j]] = fetched[j];
    }
    first.reset();

    // Pieces of a few rows taken top to bottom by a few threads, a tree each, so that the rows
    // being drawn at any time are neighbours; each piece's rows go to the file's strip holding
    // them in order (a piece done before the one above it in its strip waits for it), and a strip
    // goes into the file once its last rows are in. A strip's encoder lives until then, so the
    // strips are fewer than the pieces. A piece draws only its own rows.
    constexpr int kStripRows = 128, kPieceRows = 32, kOverlap = 8, kThreads = 6;
    std::vector<int> tops;
    for (int top = 0; top < H; top += kStripRows) tops.push_back(top);
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    std::vector<std::uint8_t> bytes;
    if (writer) {
        // The file as finish() would give it, each strip put in once its last row is encoded
        // (and those above it are in).
        bytes.reserve(std::size_t(W) * std::size_t(H) / 2);
        writer->streamInto(&bytes);
        const int pieces = (H + kPieceRows - 1) / kPieceRows;
        // The rows a piece's tree holds of the photos: those of the piece and the few either side
        // that the edges of their pictures sample (the piece draws only its own rows).
        const auto treeRows = [&](int piece) {
            const int top = piece * kPieceRows, end = std::min(H, top + kPieceRows);
            return std::pair<int, int>{std::max(0, top - kOverlap), std::min(H, end + kOverlap)};
        };
        for (StreamedCard& sc : streamed) {
            if (!sc.rows) continue;
            sc.lengths.assign(std::size_t(sc.slices()), 0);
            for (int p = 0; p < pieces; ++p)
                for (int s = 0; s < sc.slices(); ++s) {
                    const auto [top, bottom] = treeRows(p);
                    const auto [v0, v1] = sc.rowsFor(top, bottom, s);
                    sc.lengths[std::size_t(s)] = std::max(sc.lengths[std::size_t(s)], v1 - v0);
                }
        }
        // Each photo decoded down to the last row a piece takes of it.
        for (StreamedCard& sc : streamed) {
            if (!sc.rows) continue;
            int last = 0;
            for (int p = 0; p < pieces; ++p)
                for (int s = 0; s < sc.slices(); ++s) {
                    const auto [top, bottom] = treeRows(p);
                    const auto [v0, v1] = sc.fixedRowsFor(top, bottom, s);
                    if (v1 > v0) last = std::max(last, v1);
                }
            sc.rows->limit(last);
        }
        // The first row of card i's part that piece `piece` and those below it need.
        const auto lowRow = [&](int piece, std::size_t i) {
            if (piece >= pieces) return streamed[i].rows->rows();
            const auto [top, bottom] = treeRows(piece);
            return streamed[i].lowFor(top, bottom);
        };
        struct Strip {
            std::mutex m;
            int nextTop = 0;                              // its next row to encode
            std::vector<std::pair<int, gfx::BitmapPtr>> waiting;   // pieces drawn early: first row, band
        };
        std::vector<Strip> stripStates(std::size_t(writer->stripCount()));
        for (int k = 0; k < writer->stripCount(); ++k) stripStates[std::size_t(k)].nextTop = writer->stripTop(k);
        const auto stripOf = [&](int row) { return std::min(writer->stripCount() - 1, row / kStripRows); };

        std::mutex claiming;
        int next = 0;
        std::set<int> drawing;   // pieces taken whose trees are not made yet
        std::atomic<bool> failed{false};
        std::string failure;
        const int threadCount = std::clamp(base::availableCPUCount(), 1, std::min(kThreads, pieces));
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&] {
                gfx::BitmapPtr band;
                // The bitmaps of this thread's last piece's slices, card by card.
                std::vector<std::vector<gfx::BitmapPtr>> spares(n);
                const auto fail = [&](const char* why) {
                    std::lock_guard lock(claiming);
                    if (!failed) failure = why;
                    failed = true;
                };
                for (;;) {
                    int piece = 0;
                    {
                        std::lock_guard lock(claiming);
                        if (failed || next >= pieces) return;
                        piece = next++;
                        drawing.insert(piece);
                    }
                    const auto [treeTop, treeBottom] = treeRows(piece);
                    std::vector<DeviceCard> ownCards;
                    const std::pair<int, int> drawnRows{piece * kPieceRows, std::min(H, (piece + 1) * kPieceRows)};
                    auto root = leanRoot(*state, minWidth, scale, frame, &ownCards, fade, &drawnRows);
                    for (std::size_t i = 0; i < n && i < ownCards.size(); ++i) {
                        const DeviceCard& c = ownCards[i];
                        if (!c.card || !c.node) continue;
                        const StreamedCard& sc = streamed[i];
                        if (!sc.rows) {
                            buildLeanCard(c, scale, photos[i], {}, {});
                            continue;
                        }
                        std::vector<DeviceCardPhoto> slices(std::size_t(sc.slices()));
                        std::vector<double> cutsAt(slices.size());
                        const double x0 = sc.rows->frame().x(), k = 1 / sc.rows->unit();
                        for (int s = 0; s < sc.slices(); ++s) {
                            const auto [v0, v1] = sc.fixedRowsFor(treeTop, treeBottom, s);
                            const auto [u0, u1] = sc.columnsOf(s);
                            spares[i].resize(slices.size());
                            slices[std::size_t(s)].picture =
                                sc.rows->take(v0, v1, u0, u1, &slices[std::size_t(s)].frame, &spares[i][std::size_t(s)]);
                            cutsAt[std::size_t(s)] = x0 + sc.cuts[std::size_t(s)] * k;
                        }
                        buildLeanCard(c, scale, {}, slices, cutsAt);
                    }
                    int low = 0;
                    {
                        std::lock_guard lock(claiming);
                        drawing.erase(piece);
                        low = drawing.empty() ? next : std::min(*drawing.begin(), next);
                    }
                    for (std::size_t i = 0; i < n; ++i)
                        if (streamed[i].rows) streamed[i].rows->letGo(lowRow(low, i));

                    const int pieceTop = piece * kPieceRows, pieceRows = std::min(kPieceRows, H - pieceTop);
                    if (!band || band->height() != pieceRows)
                        band = gfx::Bitmap::create(W, pieceRows, gfx::AlphaInfo::PremultipliedFirst,
                                                   gfx::ColorSpace::displayP3());
                    if (!band || !drawBand(*root, band, H, pieceTop, scale)) return fail("no bitmap for a band of the export");
                    root.reset();
                    // Encoded in its strip's order: this piece, then those below it that came first.
                    const int top = piece * kPieceRows;
                    const int stripIndex = stripOf(top);
                    Strip& strip = stripStates[std::size_t(stripIndex)];
                    std::lock_guard lock(strip.m);
                    if (top != strip.nextTop) {
                        strip.waiting.emplace_back(top, std::move(band));
                        continue;
                    }
                    gfx::BitmapPtr drawn = std::move(band);
                    for (int from = top;;) {
                        const int rows = std::min(kPieceRows, H - from);
                        if (!writer->write(stripIndex, drawn->data(), drawn->bytesPerRow(), rows))
                            return fail("a band of the export could not be encoded");
                        strip.nextTop = from + rows;
                        if (strip.nextTop == writer->stripTop(stripIndex) + writer->stripRows(stripIndex))
                            if (std::string why; !writer->complete(stripIndex, &why))
                                return fail("a strip of the export could not be put in the file");
                        if (!band || band->height() != drawn->height()) band = std::move(drawn);   // kept for the next piece
                        const auto found = std::find_if(strip.waiting.begin(), strip.waiting.end(),
                                                        [&](const auto& w) { return w.first == strip.nextTop; });
                        if (found == strip.waiting.end()) break;
                        from = found->first;
                        drawn = std::move(found->second);
                        strip.waiting.erase(found);
                    }
                }
            });
        for (auto& t : threads) t.join();
        if (failed) {
            if (error) *error = failure;
            bytes.clear();
        } else {
            if (!writer->finishStream(error)) bytes.clear();
        }
    }
    for (StreamedCard& sc : streamed)
        if (sc.rows) {
            sc.rows->stop();
            if (sc.rows->broken()) ++lost;
        }
    metadata.join();
    state->imageInfo = std::move(info);
    state->missingPhotoCount = long(lost);
    state->bgGradientImg = nullptr;
    return bytes;
}

size_rules::Result ThreeLeanView::canvasSize(const size_rules::Input& in, double cardRatio, double ratioSpacing) {
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in);
    return size_rules::threeLean(in, cardRatio, ratioSpacing);
}

gfx::Size ThreeLeanView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), cardRatio(), ratioSpacing()).size();
}

void ThreeLeanView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeLeanView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "threeLeanView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeLeanView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* lean = dynamic_cast<ThreeLeanView*>(&view);
        return lean ? lean->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    setup.hooks.panel.ratioSpacing = [](const LabBaseView& view) {
        auto* lean = dynamic_cast<const ThreeLeanView*>(&view);
        return lean ? lean->ratioSpacing() : 0.25;
    };
    setup.hooks.panel.setRatioSpacing = [](LabBaseView& view, double spacing) {
        if (auto* lean = dynamic_cast<ThreeLeanView*>(&view)) lean->setRatioSpacing(spacing);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
