#include "templates/effects/phone_pad_lab_view.h"

#include "templates/effects/device_card.h"
#include "templates/effects/effects_photo_support.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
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

// Both frame pictures: those the canvas froze, else read here, as the canvas will show them.
std::vector<gfx::ImagePtr> padFrames(const PhonePadExportState& state) {
    const DeviceModelPtr devices[] = {state.pad, state.phone};
    gfx::ConstBitmapPtr refs[] = {state.padImageRef, state.phoneImageRef};
    std::vector<gfx::ImagePtr> frames(2);
    for (std::size_t i = 0; i < 2; ++i) {
        if (!refs[i] && devices[i]) {
            LabNode loader;
            loader.device = devices[i];
            loader.loadPhoneImage();
            refs[i] = loader.phoneImageRef;
        }
        if (refs[i]) frames[i] = gfx::Image::make(refs[i]);
    }
    return frames;
}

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
    // The photos fetched once (the metadata read meanwhile), then the export drawn and encoded in
    // bands, each strip with a tree of its own over the same photos: no picture of the whole export.
    // A shadow reaches beyond its device by its blur and offset: each band draws that much more.
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const LabSettings& s = *state->settings;
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const std::vector<PadDevice> devices = padDevices(*state, scale);
    const std::vector<gfx::ImagePtr> frames = padFrames(*state);
    std::size_t lost = 0;
    const std::vector<PhotoPart> photos = padPhotos(*state, devices, scale, &lost);
    int margin = 0;
    if (s.shadowRadius > 0) {
        const double f = state->viewSize.height > 0 ? px.height / state->viewSize.height / scale : 1;
        const double reach = (1.5 * double(s.shadowRadius) + std::fabs(s.shadowOffset.height)) * f * scale;
        margin = int(std::ceil(std::min(reach, px.height))) + 2;
    }
    std::vector<std::uint8_t> bytes = layerTreeJPEG([&] { return padRoot(*state, scale, devices, frames, photos); },
                                                    int(px.width), int(px.height), scale, true, margin, quality, error,
                                                    kSlimBandRows);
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
