/*
 * Builds a canvas of phone mock-ups and exports it as a picture or a JPEG. initView resets the
 * settings and containers, addPhones fills the parallel arrays of containers, frame layers, nodes
 * and items, and placePhone sizes one slot across them, so one index must mean the same phone in
 * each. Device changes rewrite the nodes and then lay out again. For export, prepareWithMinWidth
 * must run first: it copies layout, frame pictures and drawing order into the export state, and
 * both export methods build their layer tree from that state through productRoot, not from the
 * live views.
 */
#include "templates/effects/product_device_template.h"
#include "templates/effects/device_card.h"
#include "templates/effects/effects_photo_support.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "canvas/lab_slot_screenshot.h"
#include "platform/base/localization.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/device_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kOutlineGreen = gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1);

// With one or two phones in the catalogue the first is used; an empty catalogue gives null, and
// addPhones then falls back to a ratio of 0.5.
DeviceModelPtr defaultPhone() {
    const auto& phones = DeviceManager::sharedInstance().iPhoneArray();
    if (phones.size() > 2) return phones[2];
    return phones.empty() ? nullptr : phones.front();
}

// Passing true frees the photo for touches and false locks it. Only the image view's flags change,
// not those of the item view around it.
void lockPhoto(LabItemView& item, bool unlocked) {
    if (!item.imageView()) return;
    item.imageView()->setUserInteractionEnabled(unlocked);
    item.imageView()->setMultipleTouchEnabled(unlocked);
}

}  // namespace

void ProductDeviceTemplate::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.allowCanvasRatio = true;
    // The division is done in float and then widened, giving about 1.33333337, so an exact
    // comparison with the double 4.0 / 3.0 fails.
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.bgBlurRadius = 20;
    setWhiteCanvas();
    // Containers leave the canvas before the array is cleared, since clearing only drops this
    // class's references to them.
    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    phoneLayerArray.clear();
}

void ProductDeviceTemplate::addPhones(std::size_t count, std::size_t middle) {
    const DeviceModelPtr phone = defaultPhone();
    // The items keep these callbacks, so they hold the template weakly; a strong reference would
    // let the template and its items keep each other alive.
    auto weak = weakSelf<ProductDeviceTemplate>();
    for (std::size_t i = 0; i < count; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setUserInteractionEnabled(true);
        container->setMultipleTouchEnabled(true);
        container->layer()->setBorderColor(kOutlineGreen);
        container->layer()->setBorderWidth(0);
        addSubview(container);
        LabItemViewPtr item = addSlotView(std::nullopt);
        auto node = LabNode::make();
        node->nid += long(i);
        // A copy per slot lets one phone's device change without touching its neighbours or the
        // catalogue.
        node->device = phone ? phone->copiedModel() : nullptr;
        node->borderType = 1;
        node->reloadWithTargetRatio(node->device ? node->device->contentRatio() : 0.5);
        nodeArray.push_back(node);
        item->setAllowTap(!thumb());
        lockPhoto(*item, false);
        item->tapBlock = [weak](LabItemView* tapped) {
            if (auto self = weak.lock()) self->phoneTapped(tapped);
        };
        // Only this slot reports its picture updates, so a new photo in another phone leaves the
        // blurred background alone.
        if (i == middle) {
            item->updateBlock = [weak](LabItemView* updated) {
                if (auto self = weak.lock()) self->middleUpdated(updated);
            };
        }
        container->addSubview(item);
        auto layer = ui::Layer::make();
        layer->setContentsScale(screenScale());
        layer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        container->layer()->addSublayer(layer);
        containerViewArray.push_back(container);
        phoneLayerArray.push_back(layer);
    }
}

// Acts as a toggle. With phone 0 being edited, a tap on phone 1 moves the editing index to 1,
// frees photo 1 and locks photo 0; a second tap on phone 1 ends editing. selectBlock runs in both
// cases, but not for an item outside itemViewArray.
void ProductDeviceTemplate::phoneTapped(LabItemView* item) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [item](const LabItemViewPtr& v) { return v.get() == item; });
    if (it == itemViewArray.end()) return;
    const long i = long(it - itemViewArray.begin());
    if (i == editingIndex()) {
        endEditingView();
    } else {
        setEditingIndex(i);
        for (std::size_t j = 0; j < itemViewArray.size(); ++j) lockPhoto(*itemViewArray[j], long(j) == i);
    }
    if (selectBlock && item) selectBlock(item->node());
}

void ProductDeviceTemplate::middleUpdated(LabItemView* item) {
    if (!item || !item->imageView()) return;
    gfx::ImagePtr picture = item->imageView()->image();
    if (!picture) return;
    srcImage = picture;
    const LabSettings& s = settings();
    // The photo becomes the background only while no positive background index is chosen, blurring
    // is allowed and the node has a photo of its own. srcImage is updated regardless.
    if (s.bgIdx <= 0 && s.allowBlurBg && item->node() && (item->node()->asset() || item->node()->image())) {
        bgImage = picture;
        // The old blur is dropped before loading, so it is never paired with the new bgImage.
        bgBlurImage = nullptr;
        loadBlurBg();
    }
}

// Every container is visited, so at most one keeps an outline; an index matching no slot clears
// them all.
void ProductDeviceTemplate::highlightAtIndex(long index, bool highlighted) {
    for (std::size_t i = 0; i < containerViewArray.size(); ++i)
        containerViewArray[i]->layer()->setBorderWidth(highlighted && long(i) == index ? 2 : 0);
}

void ProductDeviceTemplate::endEditingView() {
    LabSlotTemplate::endEditingView();
    for (const auto& container : containerViewArray) container->setAlpha(1);
    for (const auto& item : itemViewArray) lockPhoto(*item, false);
}

void ProductDeviceTemplate::setDevice(DeviceModelPtr model) {
    if (!model) return;
    LabSlotTemplate::setDevice(model);
    for (const auto& node : nodeArray) {
        node->borderType = 1;
        node->device = model->copiedModel();
        node->device->landscape = false;
        // placePhone loads a frame picture only when this is null, so without the reset the phones
        // would keep showing the old device.
        node->phoneImageRef = nullptr;
        node->reloadWithTargetRatio(node->device->contentRatio());
    }
    setupViews();
    reloadDataAtIndex(-1);
}

void ProductDeviceTemplate::setDeviceAtIndex(std::size_t index, const DeviceModelPtr& model) {
    if (!model || index >= nodeArray.size()) return;
    const auto& node = nodeArray[index];
    node->device = model->copiedModel();
    node->device->landscape = false;
    node->borderType = 1;
    // Loaded here at once because placePhone would keep the non-null picture of the previous
    // device.
    node->loadPhoneImage();
    node->reloadWithTargetRatio(node->device->contentRatio());
    layoutIndex(index);
    reloadDataAtIndex(long(index));
}

// A missing device, or a ratio that is zero, negative, infinite or NaN, gives 0.5, so a caller can
// divide by the result: a width of 100 then means a height of 200.
double ProductDeviceTemplate::deviceRatioAt(std::size_t index) const {
    const DeviceModel* d = index < nodeArray.size() ? nodeArray[index]->device.get() : nullptr;
    const double r = d ? d->deviceRatio() : 0;
    return std::isfinite(r) && r > 0 ? r : 0.5;
}

void ProductDeviceTemplate::placePhone(std::size_t index, gfx::Size size, gfx::Point centre) {
    if (index >= containerViewArray.size() || index >= nodeArray.size()) return;
    LabNode& node = *nodeArray[index];
    if (!node.phoneImageRef) node.loadPhoneImage();
    const auto& container = containerViewArray[index];
    container->setBounds({0, 0, size.width, size.height});
    container->setCenter(centre);
    // Takes the container's bounds, so those must be set first.
    phoneLayerArray[index]->setFrame(container->bounds());
    phoneLayerArray[index]->setContents(node.phoneImageRef ? gfx::Image::make(node.phoneImageRef) : nullptr);
    const auto& item = itemViewArray[index];
    item->setFrame(deviceScreenRect(node.device.get(), size));
    item->setThumb(thumb());
    item->setAllowTap(!thumb());
    const double ratio = node.device ? node.device->cornerRatio() : 0;
    const gfx::Rect f = item->frame();
    // The radius follows the screen's shorter side and loses its fraction: a 180 x 390 screen with
    // ratio 0.125 gives 22.5, stored as 22.
    item->setItemCorner(ratio > 0 ? std::int64_t(std::min(f.width(), f.height()) * ratio) : 0);
}

gfx::Size ProductDeviceTemplate::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The cast is unchecked and relies on makeExportState; a subclass that overrides it must still
    // return a state derived from ProductDeviceExportState.
    auto& state = static_cast<ProductDeviceExportState&>(preparingState());
    state.pixelSize = size;
    state.frameArray = frameArray;
    state.phoneImageRefs.clear();
    for (const auto& node : nodeArray) state.phoneImageRefs.push_back(node->phoneImageRef);
    state.drawOrder = drawOrder();
    // Null when blurring is off, so the export needs to test only the pointer.
    state.bgBlurImage = settings().allowBlurBg ? bgBlurImage : nullptr;
    state.screenScale = screenScale();
    return size;
}

namespace {

// Each drawn slot's frame picture: the one the canvas froze, else read from its device.
std::vector<gfx::ImagePtr> exportFrames(const ProductDeviceExportState& state) {
    // Indexed by slot, not by drawing order; slots that are not drawn stay null.
    std::vector<gfx::ImagePtr> frames(state.nodeArray.size());
    for (std::size_t i : state.drawOrder) {
        if (i >= state.nodeArray.size()) continue;
        const LabNode& node = *state.nodeArray[i];
        gfx::ConstBitmapPtr frameRef = i < state.phoneImageRefs.size() ? state.phoneImageRefs[i] : nullptr;
        if (!frameRef && node.device) {
            // A scratch node does the loading, so the frozen node is not written to during the
            // export.
            LabNode loader;
            loader.device = node.device;
            loader.loadPhoneImage();
            frameRef = loader.phoneImageRef;
        }
        frames[i] = frameRef ? gfx::Image::make(frameRef) : nullptr;
    }
    return frames;
}

// The export's tree: the background, then the phones in drawing order (their cards in *cards).
std::shared_ptr<ui::Layer> productRoot(const ProductDeviceExportState& state, double minWidth, double scale,
                                       const std::vector<gfx::ImagePtr>& frames, std::vector<DeviceCard>* cards) {
    const LabSettings& s = *state.settings;
    const gfx::Size px = state.pixelSize;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    // Turns canvas points into root points, which the renderer multiplies by scale. For a 360 x
    // 480 canvas, minWidth 2160 and scale 3, f is 2: a phone at x = 10 lands at 20 points, or
    // pixel 60. A canvas without size uses 1.
    const double f = shorter > 0 ? std::trunc(minWidth) / shorter / scale : 1;
    auto root = ui::Layer::make();
    root->setBounds({0, 0, px.width / scale, px.height / scale});
    root->setContentsScale(scale);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    // A layer has one contents picture, so the blur replaces the gradient set above; a plain
    // colour stays behind it.
    if (state.bgBlurImage) root->setContents(state.bgBlurImage);
    for (std::size_t i : state.drawOrder) {
        if (i >= state.nodeArray.size() || i >= state.frameArray.size()) continue;
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect fr = state.frameArray[i];
        auto device = ui::Layer::make();
        device->setContentsScale(scale);
        device->setFrame({fr.x() * f, fr.y() * f, fr.width() * f, fr.height() * f});
        // Cards are listed in drawing order and hold raw pointers, so the root and the state must
        // outlive them.
        cards->push_back({device.get(), &node, node.device.get(), i < frames.size() ? frames[i] : nullptr, 0});
        root->addSublayer(device);
    }
    return root;
}

}  // namespace

// Returns null without a prepared state. minWidth must match the one given to prepareWithMinWidth,
// because the pixel size comes from the state while the phones are scaled from this argument.
gfx::ImagePtr ProductDeviceTemplate::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<ProductDeviceExportState>(exportState());
    if (!state) return nullptr;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    state->missingPhotoCount = 0;
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const gfx::Size px = state->pixelSize;
    std::vector<DeviceCard> cards;
    auto root = productRoot(*state, minWidth, scale, exportFrames(*state), &cards);
    // Must come before the drawing, as it puts the photos into the tree; its result counts towards
    // the missing photos.
    state->missingPhotoCount += long(addDeviceCardPhotos(cards, scale, px.width * px.height));
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(root, scale);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> ProductDeviceTemplate::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<ProductDeviceExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    // Same precedence as in productRoot, blur before gradient, so the opacity test looks at the
    // background that is really drawn.
    const gfx::ImagePtr background =
        state && state->bgBlurImage ? state->bgBlurImage : state && state->allowCanvasBg ? state->bgGradientImg : nullptr;
    if (!state || !(px.width >= 1 && px.height >= 1) ||
        !effects::opaqueCanvas(background, state->settings->canvasColorArray))
        return labJPEGInStrips(*this, minWidth, quality, error);
    // The export drawn and encoded in pieces of rows top to bottom (the metadata read meanwhile),
    // each piece's tree holding only the rows it draws of each phone's photo, the pieces taking
    // them in turn from one decoding of each photo: no picture of the whole export, nor of a whole
    // photo. Phones run off the canvas (dragged down, or offset half a phone up and down): only
    // what the canvas shows of their photos is made.
    std::optional<base::Value> info;
    // Only this thread writes info until the join below. No early return may be added in between:
    // destroying a thread that is still joinable terminates the program.
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const std::vector<gfx::ImagePtr> frames = exportFrames(*state);
    std::vector<gfx::Rect> visible;
    {
        std::vector<DeviceCard> cards;
        auto first = productRoot(*state, minWidth, scale, frames, &cards);
        for (const DeviceCard& c : cards) {
            // Shifts the canvas into the phone's own coordinates. On a 360 x 480 canvas, a phone
            // at (-40, 100) gets (40, -100, 360, 480), so its left 40 points are outside. The
            // entries follow card order, which each later tree repeats.
            const gfx::Rect fr = c.card->frame();
            visible.push_back(first->bounds().offsetBy(-fr.x(), -fr.y()));
        }
    }
    std::size_t lost = 0;
    // Each call builds a fresh tree from the same frozen state, while the frame pictures are
    // loaded once and shared.
    const auto makeRoot = [&](std::vector<DeviceCard>* cards) { return productRoot(*state, minWidth, scale, frames, cards); };
    const int zones = decodedAheadZones();
    std::vector<std::uint8_t> bytes =
        zones > 0
            ? deviceCardsJPEGInPiecesDecodedAhead(makeRoot, int(px.width), int(px.height), scale, quality, &visible, &lost, error, zones)
            : deviceCardsJPEGInPieces(makeRoot, int(px.width), int(px.height), scale, quality, &visible, &lost, error);
    metadata.join();
    state->imageInfo = std::move(info);
    state->missingPhotoCount = long(lost);
    state->bgGradientImg = nullptr;
    return bytes;
}

}  // namespace vl
