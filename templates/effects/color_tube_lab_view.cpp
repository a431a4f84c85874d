#include "templates/effects/color_tube_lab_view.h"

#include "templates/effects/device_card.h"
#include "templates/effects/effects_photo_support.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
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

// The rows of a band of the JPEG export.
constexpr int kTubeBandRows = 8;

// Whether the cards cast shadows (as tubeRoot gives them), which reach beyond their cards.
bool castsShadows(const LabSettings& s) { return s.shadowRadius > 0; }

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
    // The photos fetched once (the metadata read meanwhile), then the export drawn and encoded in
    // strips, each strip with a tree of its own over the same photos: no picture of the whole export.
    state->missingPhotoCount = 0;
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    std::vector<DeviceCard> cards;
    auto first = tubeRoot(*state, minWidth, scale, &cards);
    std::size_t lost = 0;
    const std::vector<DeviceCardPhoto> photos = fetchDeviceCardPhotos(cards, scale, px.width * px.height, &lost);
    first.reset();
    const auto makeRoot = [&] {
        std::vector<DeviceCard> own;
        auto root = tubeRoot(*state, minWidth, scale, &own);
        addFetchedDeviceCardPhotos(own, photos, scale);
        return root;
    };
    // The strip is short and wide: without shadows, as many strips of the file at once as there
    // are CPUs (up to eight), each in thin bands that need no rows beyond their own; cards that
    // cast shadows are drawn in the strips of taller bands that take the rows around them.
    std::vector<std::uint8_t> bytes =
        castsShadows(*state->settings)
            ? effects::bandedLayerJPEG(makeRoot, int(px.width), int(px.height), scale, quality, error)
            : layerTreeJPEG(makeRoot, int(px.width), int(px.height), scale, /*opaque=*/true, /*margin=*/0, quality, error,
                            kTubeBandRows);
    metadata.join();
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
