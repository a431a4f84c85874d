#pragma once
// PhoneRow: the phones of the phone-row templates (the phone pair, and the phone trio after it),
// each a photo shown on the screen of a device frame picture, each phone turnable.
//
// Per phone the view tree is: container (the phone's unturned place on the canvas; its layer
// carries the shadow) -> content (same size, turned by the node's angle; its border marks the
// selected phone) -> the photo slot on the screen, then the frame layer over it. The screen is
// the frame less its four screen paddings (fractions in single precision), its corners rounded by
// the device's corner ratio of its shorter side.
//
// The export is a layer tree mirroring the canvas, rendered at the screen scale into exactly the
// prepared pixel size (or encoded in strips of it); each photo is fetched once at the pixels its
// screen covers, each part of it converted into the working space where it is drawn. Nothing here reads
// the live views during an export: the renderer reads the frozen state only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "toolkit/device_manager.h"
#include "toolkit/lab_node.h"

namespace ui {
class Layer;
class View;
}  // namespace ui

namespace vl {

class PhoneRow {
public:
    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<std::shared_ptr<ui::View>> contentViewArray;
    std::vector<LabItemViewPtr> itemViewArray;
    std::vector<std::shared_ptr<ui::Layer>> phoneLayerArray;

    std::size_t count() const { return itemViewArray.size(); }
    // Adds one phone to `canvas`: the slot takes taps only outside thumbnails and its picture
    // takes no touches until the phone is selected.
    void addPhone(ui::View& canvas, bool thumb, LabItemHandler tapBlock, LabItemHandler updateBlock);
    void removeAll();

    // A phone `height` high of this device is this wide (the division in single precision).
    static double phoneWidth(const DeviceModel& device, double height);
    // The screen inside a phone drawn `size` large (the four ratios in single precision).
    static gfx::Rect screenFrame(const DeviceModel& device, gfx::Size size);

    // Lays phone i out `height` high with its centre at `centre`: frame picture (loaded into the
    // node when missing), slot on the screen, corner, turn. Returns the container's frame.
    gfx::Rect layoutPhone(std::size_t index, LabNode& node, double height, gfx::Point centre);
    // The shadow of every container, as the settings say.
    void setupShadow(const LabSettings& settings);
    // Selection marks: slot i selected; content borders 2 on i (on every phone for index < 0).
    void highlight(long index);
    // Only phone i's picture takes pinches and pans (none for a negative index).
    void setPictureTouches(long index);
    void clearMarks();
    void enable(bool enable);

    // The export of phones over the frozen background: a picture of exactly state.pixelSize whose
    // canvas points are `pointScale` pixels (k x S in the layer tree). `frames` are the containers'
    // frames in canvas points; photos that cannot be delivered count in state.missingPhotoCount.
    static gfx::ImagePtr render(LabExportState& state, const std::vector<gfx::Rect>& frames, double screenScale,
                                const gfx::ImagePtr& bgBlurImage);
    // The same picture encoded as JPEG at `quality` in strips drawn at once on threads of their
    // own, a band of rows at a time, so that the whole picture is never in memory (a canvas that is
    // not opaque is drawn whole). Empty and a reason when nothing could be made.
    static std::vector<std::uint8_t> renderJPEG(LabExportState& state, const std::vector<gfx::Rect>& frames,
                                                double screenScale, const gfx::ImagePtr& bgBlurImage, double quality,
                                                std::string* error);
};

}  // namespace vl
