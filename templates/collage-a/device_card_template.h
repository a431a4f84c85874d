#pragma once
// LabDeviceCardTemplate: the shape of the device-card templates (two, three and five cards).
// Every card is a container (clear) holding the photo slot and, above it, a layer showing the
// device frame picture. The operations every device template shares are here: choosing the device
// (its frame picture decoded once, quarter-turned for a landscape device, the slots retargeted to
// its screen ratio), the canvas shadow on every card, the turn of the edited card, the spacing
// limit, the device fitting of each card, and the export through DeviceCardScreenshot. The classes
// lay their cards out in layoutCards() and say which export variant they use.
//
// Main thread, except labScreenshotWithMinWidth (any thread, reads the frozen state only).

#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"
#include "templates/collage-a/device_card_screenshot.h"

namespace ui {
class Layer;
}

namespace vl {

class LabDeviceCardTemplate : public LabSlotTemplate {
public:
    explicit LabDeviceCardTemplate(bool thumb) : LabSlotTemplate(thumb) {}

    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<std::shared_ptr<ui::Layer>> phoneLayerArray;
    gfx::ConstBitmapPtr phoneImageRef;   // the device's frame picture; none without a device

    // The card ratio: the device's frame ratio, or the item ratio.
    double cardRatio() const;

    void setDevice(DeviceModelPtr device) override;
    void setupShadow() override;
    void reloadEditingView() override;
    long maxItemSpacing() const override;

    void setupViews() override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

protected:
    // Builds `count` cards (containers, slots, frame layers, nodes at the item ratio).
    void addCards(std::size_t count, gfx::Point anchor);
    // Places the cards for the current size; returns the content size.
    virtual gfx::Size layoutCards() = 0;
    // Sets one card: its bounds size and the position of its anchor point.
    void placeCard(std::size_t index, gfx::Size size, gfx::Point position);
    // Whether the export is the layer variant.
    virtual bool layerExport() const = 0;
    virtual bool lastCardFirst() const { return false; }
    // The export ratio (width over height).
    virtual double exportRatio() const { return settings().canvasRatio > 0 ? settings().canvasRatio : 1; }
    LabExportStatePtr makeExportState() const override { return std::make_shared<DeviceCardExportState>(); }

private:
    // The slot inside a card: the device's screen, or the whole card.
    void fitDevice(std::size_t index);
};

}  // namespace vl
