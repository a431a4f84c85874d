#pragma once
// PhonePadLabView (lab type 87): two photos as the screens of a tablet lying in landscape and of
// a phone standing in front of the tablet's right edge (three quarters of its height, bottoms
// aligned, its centre on that edge); the pair is centred on the canvas. The devices are fixed:
// a landscape copy of the catalogue's "iPad Pro" and a copy of the third iPhone, so the catalogue's
// models are never changed.
//
// The frame pictures are read and turned on a global queue and shown on the main queue; a load
// that finishes after the template was built again is dropped; an export prepared before the
// pictures arrived reads them itself. The export keeps the canvas's
// proportions: its height is the requested width and its width follows the canvas.

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace ui {
class Layer;
}

namespace vl {

struct PhonePadExportState : LabExportState {
    DeviceModelPtr pad, phone;
    gfx::ConstBitmapPtr padImageRef, phoneImageRef;
    double screenScale = 1;
};

class PhonePadLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 87;
    explicit PhonePadLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    DeviceModelPtr pad;     // slot 0
    DeviceModelPtr phone;   // slot 1
    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<std::shared_ptr<ui::Layer>> deviceLayerArray;
    gfx::ConstBitmapPtr phoneImageRef;
    gfx::ConstBitmapPtr padImageRef;

    // Reads both frame pictures on a global queue; the layers show them on the main queue.
    void loadDevices();
    bool devicesPending() const { return devicesPending_; }

    void setupShadow() override;
    void setupViews() override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The export size of a canvas of `viewSize` asked for `minWidth`: height trunc(minWidth), width
    // trunc(height x width / height of the canvas), the product taken first.
    static gfx::Size exportSize(gfx::Size viewSize, double minWidth);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<PhonePadExportState>(); }

private:
    std::uint64_t deviceGeneration_ = 0;
    bool devicesPending_ = false;
};

}  // namespace vl
