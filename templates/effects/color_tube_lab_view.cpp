#include "templates/effects/color_tube_lab_view.h"

#include "templates/effects/device_card.h"
#include "templates/effects/effects_photo_support.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/photos/library.h"
#include "platform/photos/rendition.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kGreyTube = gfx::Color::displayP3(168 / 255.0, 174 / 255.0, 176 / 255.0, 1);

}  // namespace

void ColorTubeLabView::initView() {
    LabSlotTemplate::initView();
    ++colorGeneration_;
    colorsPending_ = 0;
    auto& s = mutableSettingsAs<ColorTubeSettings>();
    s.itemCorner = thumb() ? 4 : 8;
    s.maxNodeCount = 9;
    s.allowAdd = true;
    s.allowCanvasRatio = false;
    s.canvasRatio = double(10.0f / 7.0f);
    s.itemRatio = 0.75;
    s.itemRatioString = "3:4";
    s.contentRatio = 0.8;
    s.allowItemRatio = true;
    setWhiteCanvas();
    removeSwatches();
    for (const auto& tube : containerViewArray) tube->removeFromSuperview();
    containerViewArray.clear();
    contentViewArray.clear();
    phoneLayerArray.clear();
    itemViewArray.clear();
    phoneImageRef = nullptr;
    if (thumb()) {
        for (long i = 0; i < 2; ++i) {
            auto node = LabNode::make();
            node->nid += i;
            node->setupWithPhoto(labDemoImage(i + 1), s.itemRatio);
            node->tubeArray = {i == 0 ? gfx::Color::displayP3(1, 1, 1, 1) : kGreyTube};
            node->tubeColor = node->tubeArray.front();
            nodeArray.push_back(node);
        }
        buildColumns();
        reloadDataAtIndex(-1);
        return;
    }
    if (!placeholderView) initPlaceholderView();
    placeholderView->setBounds({0, 0, 300, 240});
    placeholderLayer->setFrame({0, 0, 300, 200});
    placeholderLayer->setBorderColor(gfx::Color::displayP3(0, 0, 0, 0));
    placeholderLayer->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    placeholderLayer->setMasksToBounds(true);
    const std::vector<std::shared_ptr<ui::Layer>> old = placeholderLayer->sublayers();
    for (const auto& layer : old) layer->removeFromSuperlayer();
    for (int half = 0; half < 2; ++half) {
        auto tube = ui::Layer::make();
        tube->setFrame({150.0 * half, 0, 150, 200});
        tube->setBackgroundColor(half == 0 ? gfx::Color::displayP3(1, 1, 1, 1) : kGreyTube);
        auto card = ui::Layer::make();
        card->setFrame({30, 40, 90, 120});
        card->setCornerRadius(8);
        card->setBackgroundColor(gfx::Color::displayP3(235 / 255.0, 239 / 255.0, 242 / 255.0, 1));
        tube->addSublayer(card);
        placeholderLayer->addSublayer(tube);
    }
    placeholderLabel->setFrame({0, 220, 300, 20});
    placeholderButton->setFrame({0, 0, 300, 240});
}

double ColorTubeLabView::contentRatio() const {
    const auto* s = settings().as<ColorTubeSettings>();
    return s ? s->contentRatio : 0.8;
}

void ColorTubeLabView::setContentRatio(double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0) return;
    editSettings<ColorTubeSettings>([ratio](ColorTubeSettings& s) { s.contentRatio = ratio; });
}

double ColorTubeLabView::cardRatio() const {
    return size_rules::usableRatio(device() ? device()->deviceRatio() : itemRatio(), 0.75);
}

void ColorTubeLabView::buildColumns() {
    removeSwatches();
    for (const auto& tube : containerViewArray) tube->removeFromSuperview();
    containerViewArray.clear();
    contentViewArray.clear();
    phoneLayerArray.clear();
    itemViewArray.clear();
    auto weak = weakSelf<ColorTubeLabView>();
    for (std::size_t i = 0; i < nodeArray.size(); ++i) {
        auto tube = ui::make<ui::View>(gfx::Rect{});
        tube->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0));
        addSubview(tube);
        auto content = ui::make<ui::View>(gfx::Rect{});
        content->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0));
        tube->addSubview(content);
        auto item = ui::make<LabItemView>(gfx::Rect{});
        content->addSubview(item);
        if (!thumb()) {
            item->tapBlock = [weak](LabItemView* tapped) {
                if (auto self = weak.lock()) self->photoTapped(tapped);
            };
        }
        auto frame = ui::ShapeLayer::make();
        frame->setContentsScale(screenScale());
        content->layer()->addSublayer(frame);
        containerViewArray.push_back(tube);
        contentViewArray.push_back(content);
        itemViewArray.push_back(item);
        phoneLayerArray.push_back(frame);
    }
    setupShadow();
}

void ColorTubeLabView::reloadData() {
    LabSlotTemplate::reloadData();
    // The columns follow the photos whether or not their pictures are loaded: a canvas that loads
    // nothing (an export made straight from the models) still lays out and renders every tube.
    if (thumb()) return;
    ++colorGeneration_;   // picks for the old photos are dropped
    buildColumns();
    mutableSettings().enableAdd = long(nodeArray.size()) < settings().maxNodeCount;
}

void ColorTubeLabView::setupViews() {
    LabSlotTemplate::setupViews();
    frameArray.clear();
    const double r = cardRatio(), H = bounds().height();
    const double cw = r * H, ch = H * contentRatio(), cwid = r * ch;
    const DeviceModel* model = device().get();
    const std::size_t n = std::min(containerViewArray.size(), nodeArray.size());
    for (std::size_t i = 0; i < n; ++i) {
        phoneLayerArray[i]->setContents(model && phoneImageRef ? gfx::Image::make(phoneImageRef) : nullptr);
        containerViewArray[i]->setFrame({cw * double(i), 0, cw, H});
        const auto& content = contentViewArray[i];
        content->setBounds({0, 0, cwid, ch});
        content->setCenter({cw / 2, H / 2});
        phoneLayerArray[i]->setFrame(content->bounds());
        const auto& item = itemViewArray[i];
        if (model) {
            item->setFrame(deviceScreenRect(model, {cwid, ch}));
            item->setItemCorner(model->cornerRatio() > 0 ? std::int64_t(cwid * model->cornerRatio()) : 0);
        } else {
            item->setFrame(content->bounds());
            item->setItemCorner(itemCorner());
        }
        frameArray.push_back(content->frame());
        item->setAllowTap(!thumb());
        item->setThumb(thumb());
        if (nodeArray[i]->tubeColor) containerViewArray[i]->setBackgroundColor(*nodeArray[i]->tubeColor);
    }
    if (!nodeArray.empty()) setContentSize({cw * double(nodeArray.size()), H});
}

void ColorTubeLabView::setDevice(DeviceModelPtr model) {
    LabSlotTemplate::setDevice(model);
    if (model) {
        LabNode loader;
        loader.device = model;
        loader.loadPhoneImage();   // quarter-turned for a landscape device
        phoneImageRef = loader.phoneImageRef;
        for (const auto& node : nodeArray) node->reloadWithTargetRatio(model->contentRatio());
    } else {
        phoneImageRef = nullptr;
        for (const auto& node : nodeArray) node->reloadWithTargetRatio(itemRatio());
    }
}

void ColorTubeLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    for (const auto& item : itemViewArray) item->setItemCorner(corner);
}

void ColorTubeLabView::setupShadow() {
    LabSlotTemplate::setupShadow();
    const LabSettings& s = settings();
    for (const auto& content : contentViewArray) {
        const auto& layer = content->layer();
        layer->setShadowColor(s.shadowColor);
        layer->setShadowRadius(double(s.shadowRadius));
        layer->setShadowOpacity(double(float(s.shadowOpacity)));
        layer->setShadowOffset(s.shadowOffset);
    }
}

long ColorTubeLabView::maxItemSpacing() const {
    return itemViewArray.empty() ? 0 : long(itemViewArray.front()->bounds().width());
}

void ColorTubeLabView::removeSwatches() {
    for (const auto& button : colorButtonArray) button->removeFromSuperview();
    colorButtonArray.clear();
}

void ColorTubeLabView::endEditingView() {
    LabSlotTemplate::endEditingView();
    removeSwatches();
}

void ColorTubeLabView::photoTapped(LabItemView* item) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [item](const LabItemViewPtr& v) { return v.get() == item; });
    if (it == itemViewArray.end()) return;
    const std::size_t i = std::size_t(it - itemViewArray.begin());
    if (long(i) == editingIndex()) {
        endEditingView();
    } else {
        removeSwatches();
        setEditingIndex(long(i));
        const auto& colours = nodeArray[i]->tubeArray;
        const std::size_t n = colours.size();
        if (n > 1 && i < containerViewArray.size()) {
            const auto& tube = containerViewArray[i];
            const double w = tube->bounds().width() / double(n), h = std::min(w, 80.0);
            auto weak = weakSelf<ColorTubeLabView>();
            for (std::size_t k = 0; k < n; ++k) {
                auto button = ui::make<ui::Button>(gfx::Rect{w * double(k), tube->bounds().height() - h, w, h});
                button->setBackgroundColor(colours[k]);
                button->addTarget([weak, k](ui::Control&, const ui::Event*) {
                    if (auto self = weak.lock()) self->colorAction(k);
                }, ui::ControlEvents::TouchUpInside);
                tube->addSubview(button);
                colorButtonArray.push_back(button);
            }
        }
    }
    if (selectBlock && i < nodeArray.size()) selectBlock(nodeArray[i]);
}

void ColorTubeLabView::colorAction(std::size_t swatch) {
    const long index = editingIndex();
    if (index < 0 || std::size_t(index) >= nodeArray.size() || swatch >= colorButtonArray.size()) return;
    LabNode& node = *nodeArray[std::size_t(index)];
    if (swatch >= node.tubeArray.size()) return;   // the colours were picked again meanwhile
    const auto& button = colorButtonArray[swatch];
    button->setEnabled(false);
    node.tubeColor = node.tubeArray[swatch];
    if (std::size_t(index) < containerViewArray.size()) containerViewArray[std::size_t(index)]->setBackgroundColor(*node.tubeColor);
    button->setEnabled(true);
}

std::vector<gfx::Color> ColorTubeLabView::tubeColors(const gfx::ImagePtr& picture) {
    std::vector<gfx::Color> colours;
    if (picture) {
        gfx::ImagePtr upright = picture->upright();
        if (upright && upright->bitmap()) colours = gfx::dominantColors(*upright->bitmap(), 5);
    }
    if (colours.empty()) colours = {gfx::Color::displayP3(1, 1, 1, 1), gfx::Color::displayP3(0, 0, 0, 1)};
    return colours;
}

void ColorTubeLabView::loadColorAtIndex(long index) {
    std::vector<std::pair<std::size_t, LabNodePtr>> wanted;
    for (std::size_t i = 0; i < nodeArray.size(); ++i)
        if (index < 0 || std::size_t(index) >= nodeArray.size() || std::size_t(index) == i) wanted.push_back({i, std::make_shared<LabNode>(*nodeArray[i])});
    if (wanted.empty()) return;
    const std::uint64_t generation = colorGeneration_;
    ++colorsPending_;
    auto weak = weakSelf<ColorTubeLabView>();
    base::DispatchQueue::global(base::DispatchQueue::Priority::High).async([weak, wanted, generation] {
        std::vector<std::pair<std::int64_t, std::vector<gfx::Color>>> picked;
        for (const auto& [i, node] : wanted) {
            gfx::ImagePtr picture = node->image() ? node->image() : node->demoImg();
            if (node->asset()) {
                ImageManager::sharedInstance().getThumbImageFromPHAsset(
                    *node->asset(), {320, 320}, /*synchronous=*/true,
                    [&picture](const gfx::ImagePtr& image, const std::string&, const std::string&) { picture = image; });
            }
            picked.push_back({node->nid, tubeColors(picture)});
        }
        base::DispatchQueue::main().async([weak, picked, generation] {
            auto self = weak.lock();
            if (!self) return;
            --self->colorsPending_;
            if (self->colorGeneration_ != generation) return;   // the photos were rebuilt meanwhile
            for (const auto& [nid, colours] : picked) {
                const LabNodePtr node = self->nodeWithId(nid);
                if (!node) continue;
                node->tubeArray = colours;
                node->tubeColor = colours.empty() ? std::nullopt : std::optional<gfx::Color>(colours.front());
            }
            for (std::size_t i = 0; i < self->containerViewArray.size() && i < self->nodeArray.size(); ++i)
                if (self->nodeArray[i]->tubeColor) self->containerViewArray[i]->setBackgroundColor(*self->nodeArray[i]->tubeColor);
        });
    });
}

gfx::Size ColorTubeLabView::exportSize(gfx::Size viewSize, double minWidth) {
    if (!(viewSize.width > 0 && viewSize.height > 0)) return {0, 0};
    const double rho = viewSize.width / viewSize.height, m = std::trunc(minWidth);
    return rho > 1 ? gfx::Size{m, std::trunc(minWidth / rho)} : gfx::Size{std::trunc(rho * minWidth), m};
}

gfx::Size ColorTubeLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    auto& state = static_cast<ColorTubeExportState&>(preparingState());
    // No photo, no strip: nothing to export.
    const gfx::Size size = nodeArray.empty() ? gfx::Size{0, 0} : exportSize(viewSize, minWidth);
    if (size.width > 0 && size.height > 0) mutableSettings().canvasRatio = viewSize.width / viewSize.height;
    state.pixelSize = size;
    state.frameArray = frameArray;
    state.phoneImageRef = device() ? phoneImageRef : nullptr;
    state.screenScale = screenScale();
    return size;
}

namespace {

// The export's tree at `scale` pixels a point, its cards (photos not yet added) in *cards.
std::shared_ptr<ui::Layer> tubeRoot(const ColorTubeExportState& state, double minWidth, double scale, std::vector<DeviceCard>* cards) {
    const gfx::Size px = state.pixelSize;
    const std::size_t n = std::min(state.nodeArray.size(), state.frameArray.size());
    const LabSettings& s = *state.settings;
    const double longer = std::max(state.viewSize.width, state.viewSize.height);
    const double f = longer > 0 ? std::trunc(minWidth) / longer / scale : 1;
    const DeviceModel* model = state.device.get();
    const gfx::ImagePtr frame = model && state.phoneImageRef ? gfx::Image::make(state.phoneImageRef) : nullptr;

    auto root = ui::Layer::make();
    root->setBounds({0, 0, px.width / scale, px.height / scale});
    root->setContentsScale(scale);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const double cw = root->bounds().width() / double(n);
    cards->clear();
    cards->reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const LabNode& node = *state.nodeArray[i];
        auto tube = ui::Layer::make();
        tube->setContentsScale(scale);
        tube->setFrame({cw * double(i), 0, cw, root->bounds().height()});
        if (node.tubeColor) tube->setBackgroundColor(*node.tubeColor);
        root->addSublayer(tube);
        const gfx::Rect fr = state.frameArray[i];
        auto card = ui::Layer::make();
        card->setContentsScale(scale);
        card->setFrame({fr.x() * f, fr.y() * f, fr.width() * f, fr.height() * f});
        if (s.shadowRadius > 0) {
            card->setShadowColor(s.shadowColor);
            card->setShadowOffset({s.shadowOffset.width * f, s.shadowOffset.height * f});
            card->setShadowOpacity(double(float(s.shadowOpacity)));
            card->setShadowRadius(double(s.shadowRadius) * f);
        }
        cards->push_back({card.get(), &node, model, frame, f * double(s.itemCorner)});
        card->setAffineTransform(gfx::AffineTransform::rotation(node.transformAngle * std::numbers::pi / 180));
        tube->addSublayer(card);
    }
    return root;
}

// Whether the cards cast shadows (as tubeRoot gives them), which reach beyond their cards.
bool castsShadows(const LabSettings& s) { return s.shadowRadius > 0; }

// Rows a band draws beyond its own on either side (edge smoothing), where a card is turned or
// inside a device's frame (its filtered edges may cross a band's edge). Upright plain cards have
// only edges along the rows and columns and photo rows drawn at their own pixels: their bands
// draw exactly their own rows.
constexpr int kTubeBandMargin = 2;
// The pieces of the JPEG export: these rows (whole rows of blocks) from a tree that holds only the
// photos' rows they show, drawn in bands of kTubeBandRows, each with the band's margin above and
// below. One thread makes a strip of the file of kTubePiecesPerStrip pieces one after the other (an
// encoding set up once for them). A piece is drawn in one band: each band walks the whole tree, and
// two bands of 8 rows were about a tenth slower than one of 16, which holds 130 KB more on each
// thread. More pieces at once draw faster and hold more rows of every photo.
constexpr int kTubePieceRows = 16;
constexpr int kTubeBandRows = 16;
constexpr int kTubePiecesPerStrip = 1;
constexpr int kTubePieceThreads = 3;
// Beside the pieces, a few threads decode the photos' rows ahead of them (up to this many pieces
// below the first piece that has not taken its rows yet), a batch of rows at a time, so that a
// piece mostly finds its rows decoded (each thread costs its heap and stack: a few only). The rows
// are the same whoever decodes them. Decoding is most of an export's work: a fourth thread was
// about a twentieth faster than three, and holds about as little as a read-ahead thread does.
constexpr int kTubeReadThreads = 4;
constexpr int kTubeReadAheadPieces = 3;
constexpr int kTubeReadBatchRows = 8;
constexpr double kCardPhotoMargin = 4;  // export pixels of photo beyond what shows, as fetchDeviceCardPhotos takes
constexpr int kFilterRows = 1;          // rows of a photo a piece keeps beyond those its rows sample
constexpr double kPieceMargin = 1;      // export rows beyond a piece's own that its drawing samples

gfx::Rect scaledRect(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

// As photoPart takes the part's edges: within a millionth of a whole pixel, that pixel.
double snapped(double v) {
    const double w = std::round(v);
    return std::abs(v - w) < 1e-6 ? w : v;
}

bool whole(double v) { return v == std::floor(v); }

// The rows of the picture photoPart makes of a card's library photo (`photoFrame` in the screen's
// points, `visible` the screen, `unit` export pixels a point, `margin` pixels around what shows),
// read a run at a time: from the reduced rendition that photoPart reads where one covers the part,
// else from the original (photoPartReader), so that the rows are those of photoPart's picture.
struct CardRows {
    std::optional<photos::Rendition> rendition;
    base::Value::Data original;
    std::unique_ptr<gfx::JPEGAreaRows> rows;
    double unit = 0;   // the rows' pixels a point
    bool opaque = false;

    bool open(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible, double ppu, double margin) {
        const photos::Asset* asset = node.asset() ? &*node.asset() : nullptr;
        if (!asset || asset->mediaType != photos::MediaType::Image || !(ppu > 0) || !std::isfinite(ppu)) return false;
        const double srcW = double(asset->pixelWidth), srcH = double(asset->pixelHeight);
        if (!(srcW > 0 && srcH > 0) || !(photoFrame.width() > 0 && photoFrame.height() > 0)) return false;
        const gfx::Rect P = scaledRect(photoFrame, ppu);
        const gfx::Rect shown = photoFrame.intersection(visible);
        if (shown.isNull() || shown.isEmpty()) return false;
        const gfx::Rect grown = scaledRect(shown, ppu).insetBy(-margin, -margin).intersection(P);
        if (grown.isNull()) return false;
        const double x0 = snapped(grown.minX()), y0 = snapped(grown.minY()), x1 = snapped(grown.maxX()), y1 = snapped(grown.maxY());
        const gfx::Rect V{x0, y0, x1 - x0, y1 - y0};
        if (V.isNull() || V.isEmpty()) return false;
        const double sx = srcW / P.width(), sy = srcH / P.height();
        const double rx0 = std::clamp((V.minX() - P.minX()) * sx, 0.0, srcW), rx1 = std::clamp((V.maxX() - P.minX()) * sx, 0.0, srcW);
        const double ry0 = std::clamp((V.minY() - P.minY()) * sy, 0.0, srcH), ry1 = std::clamp((V.maxY() - P.minY()) * sy, 0.0, srcH);
        const gfx::Rect region(rx0, ry0, rx1 - rx0, ry1 - ry0);
        if (!(region.width() > 0 && region.height() > 0)) return false;
        const double q = std::min({1.0, region.width() / V.width(), region.height() / V.height()});
        if (q == 1) {
            const gfx::Size needed{std::ceil(srcW * V.width() / region.width() - 1e-6), std::ceil(srcH * V.height() / region.height() - 1e-6)};
            // Read from its file as the rows are decoded: nine of them would otherwise be whole in
            // memory for the length of the export.
            rendition = photos::renditionFileCovering(photos::PhotoLibrary::shared(), *asset, needed);
            if (rendition) {
                const double kx = rendition->size.width / srcW, ky = rendition->size.height / srcH;
                const gfx::Rect reduced(region.x() * kx, region.y() * ky, region.width() * kx, region.height() * ky);
                std::string why;
                const gfx::ColorSpace* p3 = gfx::ColorSpace::displayP3().get();
                rows = rendition->file ? gfx::JPEGAreaRows::open(rendition->file, reduced, V, p3, &why)
                                       : gfx::JPEGAreaRows::open(rendition->bytes.data(), rendition->bytes.size(),
                                                                 reduced, V, p3, &why);
                if (rows) {
                    unit = ppu;
                    opaque = whole(V.minX()) && whole(V.minY()) && whole(V.maxX()) && whole(V.maxY());
                    return true;
                }
                rendition.reset();
            }
        }
        original = photoFileBytes(node);
        if (original.empty()) return false;
        PhotoPartReader reader = photoPartReader(node, photoFrame, visible, ppu, margin, original);
        if (!reader.rows) {
            original = {};
            return false;
        }
        rows = std::move(reader.rows);
        unit = reader.pixelsPerUnit;
        opaque = reader.opaque;
        return true;
    }
    void close() {
        rows.reset();
        rendition.reset();
        original = {};
    }
    // Where the rows [first, end) of the box are drawn, in the screen's points.
    gfx::Rect frameOfRows(int first, int end) const {
        const gfx::JPEGAreaRows::Box& box = rows->box();
        return {box.x / unit, (box.y + first) / unit, box.width / unit, (end - first) / unit};
    }
};

// One card's photo as the export's pieces take it.
struct PiecedCard {
    const LabNode* node = nullptr;
    gfx::Rect photoFrame, shown;   // in the screen's points
    double screenTop = 0;          // the export's row (fractional) of the screen's top
    bool streams = false;
    int firstPiece = 0, endPiece = 0;   // the pieces whose rows may show it
    // Under `m`, by the piece taking its rows.
    std::mutex m;
    std::condition_variable decoded;  // a reading ahead ended
    CardRows reader;
    bool opened = false;              // the reader opened (or found not to open)
    bool started = false;
    bool readFailed = false;          // a reading ahead broke off: the pieces below it fall back
    bool helped = false;              // nothing left to read ahead
    bool busy = false;                // a read-ahead thread is decoding rows from `next` on (outside m)
    int next = 0;                     // rows of the box decoded so far
    // The rows [windowFirst, next), kept for the pieces still to take theirs: row r in slot
    // r % ringRows of `ring` (grown when the pieces being made span more rows).
    std::vector<std::uint8_t> ring;
    int ringRows = 0;
    int windowFirst = 0;
    std::vector<char> took;           // for each of its pieces, whether it has taken its rows
    int lowestUntaken = 0;            // the first of them that has not
    bool fellBack = false;            // fetched once, whole, into `whole`
    DeviceCardPhoto whole;
    bool missing = false;
};

// The JPEG of the tubes drawn and encoded in pieces of a few rows, top to bottom, a few at once,
// each piece a strip of the file with a tree of its own (`makeRoot`, cards in the same order every
// time). An upright card's library photo is read once, row by row, as far as the pieces being made
// need it: a piece's tree holds only the rows of it that the piece draws, and the photo keeps only
// the rows that pieces not yet made may draw, so that no photo is ever whole in memory; a piece's
// file strip is handed on as soon as it is done. A piece takes its photos' rows in whichever order
// they are free (one piece at a time reads a photo). Other photos (turned cards, pictures that are
// not library JPEGs) are fetched once for all the pieces, as fetchDeviceCardPhotos fetches them.
// The bands are drawn as layerTreeJPEG draws them, with `reach` rows (a shadow's) or the band margin
// beyond their own, or none where every card is an upright library photo without a frame.
// *lost: the photos the library could not deliver. `readersOpen` runs once, when the photos'
// readers are open (or nothing is left to open), on a thread that reads ahead (or draws, where
// none does), or at the latest on the way out: the library's index is free from then on, and it
// may do work of its own there.
std::vector<std::uint8_t> tubeJPEGInPieces(const std::function<std::shared_ptr<ui::Layer>(std::vector<DeviceCard>*)>& makeRoot, int W,
                                           int H, double scale, double quality, std::size_t* lost, std::string* error,
                                           const std::function<void()>& readersOpen, int reach = 0) {
    // readersOpen once, when the last reader is open (at the latest on the way out): by the first
    // thread to find them open, the others going on meanwhile.
    std::atomic<bool> toldOpen{false};
    auto tellOpen = [&] {
        if (!toldOpen.load() && !toldOpen.exchange(true) && readersOpen) readersOpen();
    };
    struct AtExit {
        std::function<void()> f;
        ~AtExit() { f(); }
    } tellOpenAtExit{tellOpen};
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::vector<std::uint8_t>{};
    };
    if (lost) *lost = 0;
    if (!(W >= 1 && H >= 1) || !(scale > 0)) return fail("the export has no pixels");
    const int align = gfx::JPEGStripWriter::rowAlignment(quality);
    // A shadow's pieces as tall as the rows drawn around them, so that they are drawn once or twice.
    const int step = reach > 0 ? std::max(align, (2 * reach + align - 1) / align * align)
                               : std::max(align, kTubePieceRows / align * align);
    const int bandRows = reach > 0 ? step : kTubeBandRows;
    const int group = reach > 0 ? 1 : kTubePiecesPerStrip;
    std::vector<int> tops;
    for (int top = 0; top < H; top += step * group) tops.push_back(top);
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    // The file written straight into its bytes as the strips are handed on, with room reserved for
    // more than the export's JPEG takes (pages never written to cost no memory), so that it is not
    // moved as it grows nor copied at the end.
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(W) * std::size_t(H) * 2 + (std::size_t(1) << 16));
    writer->streamInto(&out);
    // Piece k: the rows [k * step, (k + 1) * step), in strip k / group.
    const int pieces = (H + step - 1) / step, strips = writer->stripCount();
    int bandMargin = kTubeBandMargin;
    auto treeRows = [&](int piece, int* first, int* end) {
        *first = std::max(0, piece * step - bandMargin);
        *end = std::min(H, (piece + 1) * step + bandMargin);
    };
    // Whether a card's screen is drawn upright at its own scale in `root`.
    auto upright = [](const DeviceCard& c, const gfx::Rect& screen, const ui::Layer* root) {
        const gfx::Point o = c.card->convertPointTo({screen.x(), screen.y()}, root),
                         x = c.card->convertPointTo({screen.x() + 1, screen.y()}, root),
                         y = c.card->convertPointTo({screen.x(), screen.y() + 1}, root);
        return std::abs(x.x - o.x - 1) < 1e-9 && std::abs(x.y - o.y) < 1e-9 && std::abs(y.x - o.x) < 1e-9 &&
               std::abs(y.y - o.y - 1) < 1e-9;
    };

    std::vector<std::unique_ptr<PiecedCard>> photos;
    std::vector<DeviceCardPhoto> fetched;
    std::size_t fetchLost = 0;
    {
        std::vector<DeviceCard> probe;
        std::shared_ptr<ui::Layer> first = makeRoot(&probe);
        if (!first) return fail("nothing to draw for the export");
        std::vector<DeviceCard> unstreamed = probe;
        // Upright library photos in plain cards only: the bands draw no rows beyond their own.
        const bool plain = std::all_of(probe.begin(), probe.end(), [&](const DeviceCard& c) {
            if (!c.card) return true;
            const gfx::Rect screen = deviceScreenRect(c.device, c.card->bounds().size);
            return !c.device && !c.frame && upright(c, screen, first.get()) && (!c.node || c.node->asset().has_value());
        });
        bandMargin = plain && reach == 0 ? 0 : std::max(kTubeBandMargin, reach);
        for (std::size_t i = 0; i < probe.size(); ++i) {
            photos.push_back(std::make_unique<PiecedCard>());
            const DeviceCard& c = probe[i];
            if (!c.card || !c.node) continue;
            PiecedCard& p = *photos.back();
            p.node = c.node;
            const gfx::Rect screen = deviceScreenRect(c.device, c.card->bounds().size);
            p.photoFrame = c.node->frameWithWidth(screen.width());
            p.shown = {0, 0, screen.width(), screen.height()};
            const gfx::Point o = c.card->convertPointTo({screen.x(), screen.y()}, first.get());
            p.streams = upright(c, screen, first.get()) && c.node->asset().has_value();
            if (!p.streams) continue;
            unstreamed[i].node = nullptr;
            p.screenTop = o.y * scale;
            const double top = p.screenTop - 2, bottom = p.screenTop + p.shown.maxY() * scale + 2;
            p.firstPiece = pieces;
            p.endPiece = 0;
            for (int k = 0; k < pieces; ++k) {
                int f = 0, e = 0;
                treeRows(k, &f, &e);
                if (e > top && f < bottom) {
                    p.firstPiece = std::min(p.firstPiece, k);
                    p.endPiece = k + 1;
                }
            }
            if (p.endPiece <= p.firstPiece) p.firstPiece = p.endPiece = 0;
            p.took.assign(std::size_t(p.endPiece - p.firstPiece), 0);
            p.lowestUntaken = p.firstPiece;
        }
        if (std::any_of(unstreamed.begin(), unstreamed.end(), [](const DeviceCard& c) { return c.card && c.node; }))
            fetched = fetchDeviceCardPhotos(unstreamed, scale, double(W) * H, &fetchLost);
    }
    const int cpus = base::availableCPUCount();
    const int threadCount = std::clamp(cpus, 1, std::min(kTubePieceThreads, strips));
    const std::size_t streamed = std::size_t(std::count_if(photos.begin(), photos.end(), [](const auto& p) {
        return p->node && p->streams && p->endPiece > p->firstPiece;
    }));
    const int readThreads = std::clamp(cpus - threadCount, 0, std::min(kTubeReadThreads, int(streamed)));
    // The read-ahead threads wait for the pieces to take rows or for readers to open (`taken`
    // counts both).
    std::mutex aheadMutex;
    std::condition_variable aheadMoved;
    std::uint64_t taken = 0;
    std::atomic<bool> failed{false};
    auto tookRows = [&] {
        if (readThreads == 0) return;
        {
            std::lock_guard lock(aheadMutex);
            ++taken;
        }
        aheadMoved.notify_all();
    };
    // The readers opened by the threads that read ahead and draw, each taking the next photo no
    // thread has taken: a read-ahead thread one as it begins, so that it starts decoding as soon
    // as it can, the piece threads the rest before their first piece that shows a photo (all
    // those pieces need every one of them). Under the photo's lock, so that a piece that comes to a
    // photo being opened waits for it.
    auto opens = [](const PiecedCard& p) { return p.node && p.streams && p.endPiece > p.firstPiece; };
    std::atomic<std::size_t> openedCount{0};
    // Under p.m.
    auto openReader = [&](PiecedCard& p) {
        if (p.opened) return;
        p.opened = true;
        if (!p.reader.open(*p.node, p.photoFrame, p.shown, scale, kCardPhotoMargin)) p.reader.close();
        ++openedCount;
        tookRows();   // a read-ahead thread may have been waiting for it
    };
    // (Where nothing streams, the first piece thread finds them open.)
    auto allOpen = [&] { return openedCount.load() == streamed; };
    std::atomic<std::size_t> nextOpen{0};
    auto openTaken = [&] {
        for (std::size_t i = nextOpen++; i < photos.size(); i = nextOpen++) {
            PiecedCard& p = *photos[i];
            if (!opens(p)) continue;
            std::lock_guard lock(p.m);
            openReader(p);
        }
    };
    // One photo's reader opened (the next no thread has taken), if any is left.
    auto openOne = [&] {
        for (std::size_t i = nextOpen++; i < photos.size(); i = nextOpen++) {
            PiecedCard& p = *photos[i];
            if (!opens(p)) continue;
            std::lock_guard lock(p.m);
            openReader(p);
            return;
        }
    };

    // The rows [*a, *b) of p's box that piece k draws, with the filter's reach.
    auto boxRows = [&](const PiecedCard& p, int k, int* a, int* b) {
        const gfx::JPEGAreaRows::Box& box = p.reader.rows->box();
        int f = 0, e = 0;
        treeRows(k, &f, &e);
        const double unit = p.reader.unit;
        const double y0 = (f - kPieceMargin - p.screenTop) / scale, y1 = (e + kPieceMargin - p.screenTop) / scale;
        *a = std::clamp(int(std::floor(y0 * unit - box.y)) - kFilterRows, 0, box.height);
        *b = std::clamp(int(std::ceil(y1 * unit - box.y)) + kFilterRows, *a, box.height);
    };
    auto fallBack = [&](PiecedCard& p) {
        if (!p.fellBack) {
            p.fellBack = true;
            p.reader.close();
            p.ring = {};
            p.ringRows = 0;
            const PhotoPart part = photoPart(*p.node, p.photoFrame, p.shown, scale, kCardPhotoMargin);
            p.whole = {part.picture, part.frame};
            p.missing = part.missing || (!part.picture && !part.hidden);
        }
        return p.whole;
    };
    // Under p.m: the first row that the pieces which have not taken theirs yet draw; -1 when all have.
    auto firstNeeded = [&](PiecedCard& p) -> int {
        while (p.lowestUntaken < p.endPiece && p.took[std::size_t(p.lowestUntaken - p.firstPiece)]) ++p.lowestUntaken;
        if (p.lowestUntaken >= p.endPiece) return -1;
        int fa = 0, fb = 0;
        boxRows(p, p.lowestUntaken, &fa, &fb);
        return fa;
    };
    // Under p.m, p's reader open: the window's ring made room for the rows up to `end` (grown
    // with `grow`, else *end cut to what it holds).
    auto makeRoom = [&](PiecedCard& p, int* end, bool grow) {
        const std::size_t rowBytes = std::size_t(p.reader.rows->box().width) * 4;
        const int height = p.reader.rows->box().height;
        if (p.ringRows == 0) {
            // The rows of the pieces read ahead, with their margins.
            const int span = std::max(threadCount, kTubeReadAheadPieces) * step + 2 * (bandMargin + kFilterRows + 4) + 5;
            p.ringRows = std::clamp(span, 1, std::max(1, height));
            p.ring.assign(rowBytes * std::size_t(p.ringRows), 0);
        }
        const int needed = *end - p.windowFirst;
        if (needed <= p.ringRows) return;
        if (!grow) {
            *end = p.windowFirst + p.ringRows;
            return;
        }
        const int rows = std::min(needed + step, std::max(needed, height));
        std::vector<std::uint8_t> larger(rowBytes * std::size_t(rows));
        for (int r = p.windowFirst; r < p.next; ++r)
            std::memcpy(larger.data() + rowBytes * std::size_t(r % rows), p.ring.data() + rowBytes * std::size_t(r % p.ringRows), rowBytes);
        p.ring = std::move(larger);
        p.ringRows = rows;
    };
    // Under p.m, p's reader open: the box's rows decoded on to row `end` (the rows above
    // `keepFirst`, which no piece still to come draws, passed without keeping them; a reading
    // ahead, without `grow`, stops where the window is full); false when the reading broke off
    // (the rows decoded before stay in the window).
    auto decodeTo = [&](PiecedCard& p, int keepFirst, int end, bool grow) -> bool {
        std::string why;
        const std::size_t rowBytes = std::size_t(p.reader.rows->box().width) * 4;
        if (!p.started) {
            p.started = true;
            if (keepFirst > 0) {
                if (p.reader.rows->skip(keepFirst, &why) != keepFirst) return false;
                p.next = p.windowFirst = keepFirst;
            }
        }
        if (p.next >= end) return true;
        // Rows above every piece still to come (the window is empty then).
        std::vector<std::uint8_t> scratch;
        while (p.next < std::min(keepFirst, end)) {
            scratch.resize(rowBytes);
            if (p.reader.rows->read(scratch.data(), rowBytes, 1, &why) != 1) return false;
            ++p.next;
            p.windowFirst = p.next;
        }
        makeRoom(p, &end, grow);
        while (p.next < end) {
            const int slot = p.next % p.ringRows;
            const int n = p.reader.rows->read(p.ring.data() + rowBytes * std::size_t(slot), rowBytes,
                                              std::min(end - p.next, p.ringRows - slot), &why);
            if (n <= 0) return false;
            p.next += n;
        }
        return true;
    };
    // Under p.m: whether piece k finds its rows of p decoded or a read-ahead
    // thread is not decoding them.
    auto ready = [&](PiecedCard& p, int k) {
        if (!p.busy) return true;
        int a = 0, b = 0;
        boxRows(p, k, &a, &b);
        return p.next >= b;
    };
    // Piece k's picture of photo p, under p.m (held by `lock`); a reading ahead of p's rows is
    // waited for where the piece needs rows it has not decoded yet, or lets go of the reader.
    auto take = [&](PiecedCard& p, std::unique_lock<std::mutex>& lock, int k) -> DeviceCardPhoto {
        auto idle = [&] { p.decoded.wait(lock, [&] { return !p.busy; }); };
        openReader(p);
        if (p.fellBack || !p.reader.rows) {
            idle();
            return fallBack(p);
        }
        int a = 0, b = 0;
        boxRows(p, k, &a, &b);
        // Before the piece counts as having taken its rows (which lets them go): the lock is let go
        // while it waits.
        if (a < b && p.next < b) idle();
        const int keepFirst = firstNeeded(p);   // at most this piece's first row: it has not taken its own
        p.took[std::size_t(k - p.firstPiece)] = 1;
        // Rows no piece still to take them draws are let go; after the last, the decoding.
        auto handOver = [&](DeviceCardPhoto part) {
            const int keep = firstNeeded(p);
            if (keep < 0) {
                idle();
                p.reader.close();
                p.ring = {};
                p.ringRows = 0;
            } else if (keep > p.windowFirst) {
                p.windowFirst = std::max(p.windowFirst, std::min(keep, p.next));
            }
            return part;
        };
        if (a >= b) return handOver({});
        const gfx::JPEGAreaRows::Box& box = p.reader.rows->box();
        const std::size_t rowBytes = std::size_t(box.width) * 4;
        // Rows let go cannot be asked for: they are kept until taken.
        if ((p.started && a < p.windowFirst) || (p.next < b && (p.readFailed || !decodeTo(p, keepFirst, b, true))) ||
            a < p.windowFirst) {
            idle();
            return fallBack(p);
        }
        gfx::BitmapPtr bitmap = gfx::Bitmap::createUninitialized(
            box.width, b - a, p.reader.opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst,
            gfx::ColorSpace::displayP3());
        if (!bitmap) {
            idle();
            return fallBack(p);
        }
        for (int r = a; r < b; ++r)
            std::memcpy(bitmap->data() + bitmap->bytesPerRow() * std::size_t(r - a),
                        p.ring.data() + rowBytes * std::size_t(r % p.ringRows), rowBytes);
        return handOver({gfx::Image::make(std::move(bitmap), 1.0), p.reader.frameOfRows(a, b)});
    };
    // A read-ahead thread: each photo decoded a batch of rows at a time while it is behind the
    // pieces to come, passing over a photo that another thread is reading; until every photo's
    // rows are taken (or the export failed).
    auto readAhead = [&] {
        openOne();
        for (;;) {
            if (allOpen()) tellOpen();
            std::uint64_t seen = 0;
            {
                std::lock_guard lock(aheadMutex);
                seen = taken;
            }
            bool worked = false, left = false;
            for (const auto& ptr : photos) {
                if (failed) return;
                PiecedCard& p = *ptr;
                if (!opens(p)) continue;
                std::unique_lock lock(p.m, std::try_to_lock);
                // A photo being opened, or not yet, is passed over until it is open.
                if (!lock.owns_lock() || !p.opened) {
                    left = true;
                    continue;
                }
                if (p.helped || p.busy) continue;
                const int keep = p.fellBack || !p.reader.rows || p.readFailed ? -1 : firstNeeded(p);
                if (keep < 0) {
                    p.helped = true;
                    continue;
                }
                left = true;
                int a = 0, end = 0;
                boxRows(p, std::min(p.endPiece - 1, p.lowestUntaken + kTubeReadAheadPieces), &a, &end);
                end = std::min(end, std::max(p.next, keep) + kTubeReadBatchRows);
                if (p.ringRows > 0) end = std::min(end, std::max(p.windowFirst, keep) + p.ringRows);
                if (p.next < end) {
                    // The rows above the window passed here; the window's rows decoded outside the
                    // lock, into slots no piece reads until `next` moves past them.
                    if (!decodeTo(p, keep, std::min(end, std::max(p.next, keep)), false)) {
                        p.readFailed = true;
                        continue;
                    }
                    makeRoom(p, &end, false);
                    if (p.next < end) {
                        p.busy = true;
                        const std::size_t rowBytes = std::size_t(p.reader.rows->box().width) * 4;
                        const int from = p.next, slot = from % p.ringRows, rows = std::min(end - from, p.ringRows - slot);
                        std::uint8_t* dst = p.ring.data() + rowBytes * std::size_t(slot);
                        lock.unlock();
                        std::string why;
                        const int n = p.reader.rows->read(dst, rowBytes, rows, &why);
                        lock.lock();
                        p.busy = false;
                        if (n > 0)
                            p.next = from + n;
                        else
                            p.readFailed = true;
                        lock.unlock();
                        p.decoded.notify_all();
                    }
                    worked = true;
                }
            }
            if (!left) return;
            if (!worked) {
                std::unique_lock lock(aheadMutex);
                aheadMoved.wait_for(lock, std::chrono::microseconds(500), [&] { return taken != seen || failed; });
            }
        }
    };

    // Piece k's tree, its photos' rows taken in whichever order they are free.
    auto pieceRoot = [&](int k) -> std::shared_ptr<ui::Layer> {
        std::vector<DeviceCard> own;
        std::shared_ptr<ui::Layer> root = makeRoot(&own);
        std::vector<DeviceCardPhoto> parts(photos.size());
        std::vector<std::size_t> waiting;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            PiecedCard& p = *photos[i];
            if (!p.node) continue;
            if (!p.streams) {
                if (i < fetched.size()) parts[i] = fetched[i];
                continue;
            }
            if (k >= p.firstPiece && k < p.endPiece) waiting.push_back(i);
        }
        while (!waiting.empty()) {
            std::size_t done = waiting.size();
            for (std::size_t w = 0; w < waiting.size(); ++w) {
                PiecedCard& p = *photos[waiting[w]];
                std::unique_lock lock(p.m, std::try_to_lock);
                if (!lock.owns_lock() || !ready(p, k)) continue;
                parts[waiting[w]] = take(p, lock, k);
                done = w;
                break;
            }
            if (done == waiting.size()) {
                // Every photo it still needs is being read or decoded ahead: wait for the first.
                done = 0;
                PiecedCard& p = *photos[waiting.front()];
                std::unique_lock lock(p.m);
                parts[waiting.front()] = take(p, lock, k);
            }
            tookRows();
            waiting.erase(waiting.begin() + std::ptrdiff_t(done));
        }
        if (!root || own.size() != photos.size()) return nullptr;
        addFetchedDeviceCardPhotos(own, parts, scale);
        return root;
    };

    std::atomic<int> nextStrip{0};
    std::vector<std::string> failures(static_cast<std::size_t>(threadCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < readThreads; ++t) threads.emplace_back(readAhead);
    // Piece thread t; the last one is this thread, which would only wait meanwhile.
    auto drawPieces = [&](int t) {
        std::string& failure = failures[std::size_t(t)];
        gfx::BitmapPtr band;
        if (readThreads == 0 && allOpen()) tellOpen();
        // The readers no thread has taken are opened before the thread's first piece that shows a
        // photo: the pieces above the cards are drawn meanwhile.
        bool opened = false;
        for (;;) {
            const int strip = nextStrip++;
            if (strip >= strips) return;
            for (int k = strip * group; k < std::min(pieces, (strip + 1) * group); ++k) {
                if (!opened && std::any_of(photos.begin(), photos.end(), [&](const auto& p) {
                        return opens(*p) && k >= p->firstPiece && k < p->endPiece;
                    })) {
                    opened = true;
                    openTaken();
                    if (readThreads == 0 && allOpen()) tellOpen();
                }
                // Every piece taken takes its photos' rows, so that their decodings are let go.
                std::shared_ptr<ui::Layer> root = pieceRoot(k);
                if (failed) continue;
                if (!root) {
                    failure = "nothing to draw for the export";
                    failed = true;
                    continue;
                }
                const int begin = k * step, end = std::min(H, begin + step);
                for (int top = begin; top < end && !failed; top += bandRows) {
                    const int rows = std::min(bandRows, end - top);
                    if (std::string why = writeOpaqueBand(root.get(), *writer, strip, top, rows, bandMargin, W, scale, band);
                        !why.empty()) {
                        failure = why;
                        failed = true;
                        break;
                    }
                }
            }
            std::string why;
            if (!failed && !writer->complete(strip, &why)) {
                failure = why;
                failed = true;
            }
        }
    };
    for (int t = 0; t + 1 < threadCount; ++t) threads.emplace_back(drawPieces, t);
    drawPieces(threadCount - 1);
    for (auto& t : threads) t.join();
    if (lost)
        *lost = fetchLost + std::size_t(std::count_if(photos.begin(), photos.end(), [](const auto& p) { return p->missing; }));
    for (const std::string& f : failures)
        if (!f.empty()) return fail(f);
    if (!writer->finishStream(error)) return {};
    return out;
}

}  // namespace

gfx::ImagePtr ColorTubeLabView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<ColorTubeExportState>(exportState());
    if (!state) return nullptr;
    const gfx::Size px = state->pixelSize;
    const std::size_t n = std::min(state->nodeArray.size(), state->frameArray.size());
    if (!(px.width >= 1 && px.height >= 1) || n == 0) return nullptr;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    state->missingPhotoCount = 0;
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    std::vector<DeviceCard> cards;
    auto root = tubeRoot(*state, minWidth, scale, &cards);
    state->missingPhotoCount += long(addDeviceCardPhotos(cards, scale, px.width * px.height));
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(root, scale);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> ColorTubeLabView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<ColorTubeExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    const std::size_t n = state ? std::min(state->nodeArray.size(), state->frameArray.size()) : 0;
    if (!state || !(px.width >= 1 && px.height >= 1) || n == 0 ||
        !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr, state->settings->canvasColorArray))
        return labJPEGInStrips(*this, minWidth, quality, error);
    // The metadata read meanwhile; no picture of the whole export, nor of a whole upright library
    // photo.
    state->missingPhotoCount = 0;
    std::optional<base::Value> info;
    // It reads the library's index, as the opening of the streamed photos does, which the pieces
    // wait for: it is read once those are open, by a thread that reads ahead beside the pieces.
    auto readMetadata = [&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); };
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    std::size_t lost = 0;
    std::vector<std::uint8_t> bytes;
    const auto makeRoot = [&](std::vector<DeviceCard>* cards) { return tubeRoot(*state, minWidth, scale, cards); };
    // Thin pieces top to bottom, each photo read row by row as they come to it; a shadow's blur
    // reaches this many rows beyond its card, which each band draws beyond its own.
    int reach = 0;
    if (castsShadows(*state->settings)) {
        const LabSettings& s = *state->settings;
        const double longer = std::max(state->viewSize.width, state->viewSize.height);
        const double f = longer > 0 ? std::trunc(minWidth) / longer / scale : 1;
        // As far as the renderer grows a shadow's drawing, its offset turned with its card any way.
        const double offset = std::hypot(s.shadowOffset.width, s.shadowOffset.height);
        reach = int(std::ceil((1.5 * double(s.shadowRadius) * f + 1 + offset * f) * scale)) + 2;
    }
    bytes = tubeJPEGInPieces(makeRoot, int(px.width), int(px.height), scale, quality, &lost, error, readMetadata, reach);
    state->imageInfo = std::move(info);
    state->missingPhotoCount = long(lost);
    state->bgGradientImg = nullptr;
    return bytes;
}

gfx::Size ColorTubeLabView::canvasSizeForWidth(double width, double maxHeight) const {
    size_rules::Input in = labSizeInput(*this, width, maxHeight, width);
    in.slots.resize(nodeArray.size());
    return size_rules::colourTubes(in, cardRatio()).size();
}

void ColorTubeLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        auto view = ui::make<ColorTubeLabView>(gfx::Rect{}, thumb);
        // The catalogue's thumbnail picks its colours from the demo photos ("Built with").
        if (thumb) view->loadColorAtIndex(-1);
        return std::static_pointer_cast<LabBaseView>(view);
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "colorTubeView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ColorTubeLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* tubes = dynamic_cast<ColorTubeLabView*>(&view);
        return tubes ? tubes->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    setup.hooks.colors = [](const LabBaseView& view) {
        std::vector<gfx::Color> colours;
        for (const auto& node : view.nodeArray)
            if (node->tubeColor) colours.push_back(*node->tubeColor);
        return colours;
    };
    setup.hooks.panel.scaleRange = [](const LabBaseView&) { return LabPanelHooks::ScaleRange{0.05, 1}; };
    setup.hooks.panel.openScale = [](LabBaseView& view) {
        auto* tubes = dynamic_cast<ColorTubeLabView*>(&view);
        return tubes ? tubes->contentRatio() : 0.8;
    };
    setup.hooks.panel.setScale = [](LabBaseView& view, double value) {
        if (auto* tubes = dynamic_cast<ColorTubeLabView*>(&view)) {
            tubes->setContentRatio(value);
            tubes->setupViews();
        }
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
