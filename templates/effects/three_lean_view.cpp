#include "templates/effects/three_lean_view.h"

#include "templates/effects/device_card.h"
#include "templates/effects/effects_photo_support.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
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
                                    const std::optional<gfx::Color>& fadeColour = std::nullopt) {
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
        band->setMasksToBounds(true);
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
    // The photos fetched once (the metadata read meanwhile), then the export drawn and encoded in
    // strips, each strip with a tree of its own over the same photos: no picture of the whole export.
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const gfx::ImagePtr frame = leanFrame(*state);
    std::optional<gfx::Color> fade;
    if (!(state->allowCanvasBg && state->bgGradientImg)) fade = state->settings->canvasColorArray.front();
    std::vector<DeviceCard> cards;
    auto first = leanRoot(*state, minWidth, scale, frame, &cards, fade);
    std::size_t lost = 0;
    const std::vector<DeviceCardPhoto> photos = fetchDeviceCardPhotos(cards, scale, px.width * px.height, &lost);
    first.reset();
    std::vector<std::uint8_t> bytes = effects::bandedLayerJPEG(
        [&] {
            std::vector<DeviceCard> own;
            auto root = leanRoot(*state, minWidth, scale, frame, &own, fade);
            addFetchedDeviceCardPhotos(own, photos, scale);
            return root;
        },
        int(px.width), int(px.height), scale, quality, error);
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
