#pragma once
// DeviceCollageView (lab type 49): ten photos in device mock-ups scattered over a wide canvas: a
// phone for each of the first six colour variants of catalogue device 1010, then four watch faces
// in rings of fixed colours. Every device is tilted by 45 degrees one way or the other; one of
// three placement tables is chosen by the canvas ratio, and several devices run off the edges.
//
// The export renders each device as a layer of its own (1080 points wide for a phone, 720 for a
// watch, at scale 2) on the worker, turns it and draws it into its on-screen bounding box scaled
// to the export; the requested width is the canvas width.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/lab_base_view.h"
#include "templates/effects/phone_item_view.h"
#include "templates/effects/watch_item_view.h"

namespace vl {

// One device of an export, frozen by prepareWithMinWidth.
struct DeviceCollageItem {
    bool phone = true;
    gfx::Rect frame;                     // on-screen bounding box, canvas points
    long angle = 0;                      // -45 or 45
    double ratio = 1;                    // item width / height
    DeviceModelPtr device;               // phones: a copy
    gfx::ConstBitmapPtr phoneImageRef;   // phones
    gfx::Color ringColor;                // watches
    std::optional<gfx::Color> faceColor; // watches: the photo view's background
    gfx::Color faceBorderColor;
};

struct DeviceCollageExportState : LabExportState {
    std::vector<DeviceCollageItem> items;
};

class DeviceCollageView : public LabBaseView {
public:
    static constexpr LabType kLabType = 49;
    static constexpr std::size_t kPhoneCount = 6;
    explicit DeviceCollageView(bool thumb = false) : LabBaseView(thumb) {}

    std::vector<std::shared_ptr<ui::View>> deviceViewArray;   // phones, then the four watches
    std::vector<gfx::Rect> frameArray;
    std::vector<gfx::Color> watchColorArray;
    std::vector<long> rotateAngleArray;
    // The placement position of item i: the phones 0 to 5 as made, the watches 6 to 9.
    std::vector<std::size_t> positionArray;

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    struct Placement {
        double fx, fy;
        long angle;
    };
    // The placement of position 0 to 9 for a canvas of that ratio.
    static Placement placement(double canvasRatio, std::size_t position);
    // The item width W for a canvas whose shorter side is `shorter`.
    static double itemWidth(double canvasRatio, double shorter);

    static void registerLabs();

    // The export draws a device whose library photo streams a run of this many of its picture's
    // rows at a time, each with its own run of the photo's rows (0: the photo's whole part at
    // once); the pixels are the same either way. A short run keeps little of the photo on each of
    // the lanes that draw the devices at once. Tests change it.
    static inline std::atomic<int> photoRunRows{64};

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<DeviceCollageExportState>(); }

private:
    void itemTapped(const ui::View* item);
};

}  // namespace vl
