#pragma once
// ProductDeviceTemplate: upright phone mock-ups showing one photo each, for presenting an app or
// a product. Every slot keeps its own device in its node (a copy of the catalogue's third iPhone
// at first), so each phone may have another model or colour; a slot always has a device. The
// classes differ only in their tables: slot count, layout, settings and the export's drawing
// order (ProductThreeView, ProductFiveLabView).
//
// Selection: tapping a phone selects it (a 2-point green outline) and lets only its photo be
// panned and pinched; tapping it again ends editing and locks every photo.
//
// The export is a layer tree at the screen scale: background (the frozen canvas, or the blurred
// background when one is shown), then every phone: its screen with the photo fetched at its drawn
// size, rounded by the device's corner ratio, and the frame picture over it. The JPEG on an opaque
// canvas is drawn in pieces of rows, each piece's tree holding only its rows of the photos
// (deviceCardsJPEGInPieces).

#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"

namespace ui {
class Layer;
}

namespace vl {

struct ProductDeviceExportState : LabExportState {
    std::vector<gfx::ConstBitmapPtr> phoneImageRefs;   // slot order
    std::vector<std::size_t> drawOrder;
    gfx::ImagePtr bgBlurImage;                         // drawn over the background when set
    double screenScale = 1;
};

class ProductDeviceTemplate : public LabSlotTemplate {
public:
    explicit ProductDeviceTemplate(bool thumb) : LabSlotTemplate(thumb) {}

    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<std::shared_ptr<ui::Layer>> phoneLayerArray;

    // The editor's Device tool: every slot gets a copy of `model` and its screen's crop. A null
    // model changes nothing (the picker offers no deselection).
    void setDevice(DeviceModelPtr model) override;
    // One slot's device (a copy, portrait); then that slot is laid out again.
    void setDeviceAtIndex(std::size_t index, const DeviceModelPtr& model);

    void highlightAtIndex(long index, bool highlighted) override;
    void endEditingView() override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The width over height of a slot's frame (its device's), at least a usable ratio.
    double deviceRatioAt(std::size_t index) const;

protected:
    void initView() override;
    // Builds `count` phones; `middle` is the slot whose photo becomes the blurred background.
    void addPhones(std::size_t count, std::size_t middle);
    // Places phone `index`: its bounds size and centre; the frame picture and screen follow.
    void placePhone(std::size_t index, gfx::Size size, gfx::Point centre);
    virtual void layoutIndex(std::size_t index) { (void)index; setupViews(); }
    virtual std::vector<std::size_t> drawOrder() const = 0;
    // Above 0: the JPEG's pieces take the photos read from their originals from threads that decode
    // each of them ahead on its own, in that many zones of rows drawn side by side
    // (deviceCardsJPEGInPiecesDecodedAhead), for layouts whose photos are long serial decodes side
    // by side. 0: deviceCardsJPEGInPieces.
    virtual int decodedAheadZones() const { return 0; }
    LabExportStatePtr makeExportState() const override { return std::make_shared<ProductDeviceExportState>(); }

private:
    void phoneTapped(LabItemView* item);
    void middleUpdated(LabItemView* item);
};

}  // namespace vl
