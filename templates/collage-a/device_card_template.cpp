/*
 * Manages collage cards, each a container view holding a photo slot with a device picture layered
 * above it. Containers, slots, nodes and phone layers sit in parallel arrays that addCards
 * rebuilds together, so one index means the same card in each. On screen, setupViews has
 * layoutCards arrange the cards and then records their frames. For export, prepareWithMinWidth
 * copies the geometry into the state, and labScreenshotWithMinWidth later renders from that copy,
 * so preparing must come first.
 */
#include "templates/collage-a/device_card_template.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

namespace {

double screenScaleNow() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

// The device's ratio counts only when positive and finite; otherwise the item ratio serves, and 1
// if that is not positive either.
double LabDeviceCardTemplate::cardRatio() const {
    if (device()) {
        const double r = device()->deviceRatio();
        if (r > 0 && std::isfinite(r)) return r;
    }
    return itemRatio() > 0 ? itemRatio() : 1;
}

// Starts from nothing: old containers, layers, slots and nodes all go before the first new card,
// or the indexes of the arrays would drift apart.
void LabDeviceCardTemplate::addCards(std::size_t count, gfx::Point anchor) {
    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    phoneLayerArray.clear();
    removeSlots();
    nodeArray.clear();
    const double scale = screenScaleNow();
    for (std::size_t i = 0; i < count; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setBackgroundColor(gfx::Color::clear());
        container->layer()->setAnchorPoint(anchor);
        addSubview(container);
        containerViewArray.push_back(container);
        // The slot (with its node, at the item ratio; no demo photo) moves into its card.
        LabItemViewPtr slot = addSlot(long(i), itemRatio(), 0, std::nullopt);
        container->addSubview(slot);
        auto phone = ui::Layer::make();
        phone->setContentsScale(scale);
        // Added after the slot, so the device picture lies over the photo.
        container->layer()->addSublayer(phone);
        phoneLayerArray.push_back(phone);
    }
}

void LabDeviceCardTemplate::setDevice(DeviceModelPtr model) {
    LabSlotTemplate::setDevice(model);
    if (model) {
        // The node's frame-picture loader: the colour's picture, turned for a landscape device.
        LabNode loader;
        // This node lives only for the call; its picture stays in phoneImageRef, shared by the
        // cards on screen and the export.
        loader.device = model;
        loader.loadPhoneImage();
        phoneImageRef = loader.phoneImageRef;
        // Refits only the nodes present now. addCards creates its nodes at the item ratio,
        // whatever the device.
        for (const auto& node : nodeArray) node->reloadWithTargetRatio(model->contentRatio());
    } else {
        phoneImageRef = nullptr;
        for (const auto& node : nodeArray) node->reloadWithTargetRatio(itemRatio());
    }
}

void LabDeviceCardTemplate::setupShadow() {
    LabSlotTemplate::setupShadow();
    const LabSettings& s = settings();
    for (const auto& container : containerViewArray) {
        const auto& layer = container->layer();
        layer->setShadowColor(s.shadowColor);
        layer->setShadowRadius(double(s.shadowRadius));
        // Passing through float gives the same rounded value as the export: 0.3 becomes about
        // 0.30000001.
        layer->setShadowOpacity(double(float(s.shadowOpacity)));
        layer->setShadowOffset(s.shadowOffset);
    }
}

void LabDeviceCardTemplate::reloadEditingView() {
    LabSlotTemplate::reloadEditingView();
    const long i = editingIndex();
    if (i < 0 || std::size_t(i) >= containerViewArray.size() || std::size_t(i) >= nodeArray.size()) return;
    containerViewArray[std::size_t(i)]->setTransform(
        gfx::AffineTransform::rotation(radians(nodeArray[std::size_t(i)]->transformAngle)));
}

long LabDeviceCardTemplate::maxItemSpacing() const {
    return itemViewArray.empty() ? 0 : long(itemViewArray.front()->bounds().width());
}

void LabDeviceCardTemplate::placeCard(std::size_t index, gfx::Size size, gfx::Point position) {
    if (index >= containerViewArray.size()) return;
    ui::View& container = *containerViewArray[index];
    // Bounds and centre are set rather than the frame, so a turned card keeps its unturned size.
    // The position is that of the anchor point, which need not be the middle.
    container.setBounds({0, 0, size.width, size.height});
    container.setCenter(position);
    fitDevice(index);
}

void LabDeviceCardTemplate::fitDevice(std::size_t index) {
    // The index is used unchecked on three arrays; placeCard tests it against the containers, and
    // addCards keeps the lengths equal.
    ui::View& container = *containerViewArray[index];
    const gfx::Size size = container.bounds().size;
    ui::Layer& phone = *phoneLayerArray[index];
    LabItemView& slot = *itemViewArray[index];
    phone.setFrame({0, 0, size.width, size.height});
    const DeviceModel* model = device().get();
    phone.setContents(model && phoneImageRef ? gfx::Image::make(phoneImageRef) : nullptr);
    const gfx::Rect screen = DeviceCardScreenshot::screenRect(size, model);
    slot.setFrame(screen);
    // With a device the corner comes from the device, so 0 is passed for the item corner, and the
    // result loses its fraction: 23.7 becomes 23.
    slot.setItemCorner(model ? std::int64_t(DeviceCardScreenshot::screenCorner(screen.size, model, 0)) : itemCorner());
    slot.setAllowTap(!thumb());
    slot.setThumb(thumb());
}

void LabDeviceCardTemplate::setupViews() {
    LabBaseView::setupViews();
    if (containerViewArray.empty()) return;
    frameArray.clear();
    // Must run before the loop, which reads the bounds and centres of the placed containers.
    const gfx::Size content = layoutCards();
    for (const auto& container : containerViewArray) {
        // The unturned card.
        const gfx::Size size = container->bounds().size;
        const gfx::Point anchor = container->layer()->anchorPoint();
        const gfx::Point centre = container->center();
        // Steps back from the anchor to the top left corner: centre (100, 200), anchor (0.5, 1)
        // and size 80 x 160 give the origin (60, 40).
        frameArray.push_back({centre.x - anchor.x * size.width, centre.y - anchor.y * size.height, size.width, size.height});
    }
    setContentSize(content);
}

gfx::Size LabDeviceCardTemplate::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    auto& state = static_cast<DeviceCardExportState&>(preparingState());
    // The requested value becomes the picture's height, and the width follows from the ratio:
    // 1440.9 with an export ratio of 0.75 gives 1080 x 1440. A negative request gives 0.
    const double x = std::max(0.0, std::trunc(minWidth));
    const gfx::Size size{std::trunc(exportRatio() * x), x};
    state.pixelSize = size;
    state.frameArray = frameArray;
    state.screenScale = screenScaleNow();
    state.phoneImageRef = device() ? phoneImageRef : nullptr;
    state.layerVariant = layerExport();
    state.lastCardFirst = lastCardFirst();
    state.cards.clear();
    // Geometry is copied by value, so rendering needs no view; a card without a node counts as
    // unturned.
    for (std::size_t i = 0; i < containerViewArray.size(); ++i) {
        const ui::View& container = *containerViewArray[i];
        DeviceCard card;
        card.size = container.bounds().size;
        card.anchor = container.layer()->anchorPoint();
        card.position = container.center();
        card.angle = i < nodeArray.size() ? nodeArray[i]->transformAngle : 0;
        state.cards.push_back(card);
    }
    return size;
}

gfx::ImagePtr LabDeviceCardTemplate::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    // The size was fixed when the state was prepared, so minWidth is not needed. A state that is
    // absent or of another type yields no picture.
    auto state = std::dynamic_pointer_cast<DeviceCardExportState>(exportState());
    return state ? DeviceCardScreenshot::render(*state) : nullptr;
}

std::vector<std::uint8_t> LabDeviceCardTemplate::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
}

}  // namespace vl
