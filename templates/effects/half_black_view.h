#pragma once
// HalfBlackView (lab type 15): one photo fills the canvas and a panel over one of its sides (0 top,
// 1 left, 2 right, 3 bottom) shows the same photo through a filter (default look 6). The panel's
// inner 15 % fades into the unfiltered photo. The panel lies in the photo's own coordinates: its
// depth (blackRatio) is a fraction of the displayed photo, so it follows the photo when the photo
// is panned and is laid out again after each pinch step. Dragging the panel changes its depth,
// without limits.
//
// The filtered copy is made once per photo and look, on a global queue under the window's loading
// overlay; a copy that arrives after the photo or the look changed again is dropped.
//
// Export: prepareWithMinWidth freezes the three frames (photo in the canvas, panel in the photo,
// filtered copy in the panel), the shown picture and its filtered copy; the renderer scales that
// stack to exactly the reported pixel size.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "platform/ui/gesture.h"

namespace ui {
class GradientLayer;
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
class View;
}  // namespace ui

namespace vl {

struct HalfBlackSettings : LabSettingsModel<HalfBlackSettings, LabSettings> {
    std::int64_t blackPosition = 0;   // 0 top, 1 left, 2 right, 3 bottom
    double blackRatio = 0.5;          // depth as a fraction of the photo view's height or width
    std::int64_t filterType = 6;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("blackPosition", &HalfBlackSettings::blackPosition);
        visit("blackRatio", &HalfBlackSettings::blackRatio);
        visit("filterType", &HalfBlackSettings::filterType);
    }
};

// What the panel's mask looks like for a side: colours' alphas, locations, end point (the start
// point is always (0, 0)).
struct HalfBlackMask {
    std::vector<double> alphas;
    std::vector<double> locations;
    gfx::Point endPoint;
};

struct HalfBlackExportState : LabExportState {
    gfx::Rect srcImgRect;      // the photo view in the canvas, points
    gfx::Rect blackMaskRect;   // the panel in the photo view
    gfx::Rect blackImgRect;    // the filtered view in the panel
    gfx::ImagePtr blackImage;  // the filtered copy (may be null)
    HalfBlackMask mask;
    double screenScale = 1;
    bool photoExpected = false;   // the slot holds a photo
};

class HalfBlackView : public LabBaseView {
public:
    static constexpr LabType kLabType = 15;
    explicit HalfBlackView(bool thumb = false, std::int64_t position = 0) : LabBaseView(thumb), initialPosition_(position) {}

    std::shared_ptr<ui::ImageView> srcImgView;
    std::shared_ptr<ui::View> blackView;
    std::shared_ptr<ui::ImageView> blackImgView;
    std::shared_ptr<ui::GradientLayer> blackMaskLayer;
    std::shared_ptr<ui::PanGestureRecognizer> srcPanGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> srcPinchGesture;
    std::shared_ptr<ui::TapGestureRecognizer> srcTapGesture;
    std::shared_ptr<ui::PanGestureRecognizer> blackPanGesture;
    gfx::ImagePtr blackImage;   // the filtered photo; null until made

    std::int64_t blackPosition() const;
    // A new side lays the panel out again; the same side does nothing.
    void setBlackPosition(std::int64_t position);
    double blackRatio() const;
    void setBlackRatio(double ratio);
    std::int64_t filterType() const;
    // A new look drops the filtered copy and makes it again; the same look does nothing.
    void setFilterType(std::int64_t type);
    // Whether a filtered copy is being made.
    bool filterPending() const { return filterPending_; }
    // How many filter runs were started (each new photo or look starts one).
    long filterRuns() const { return filterRuns_; }

    // The panel's frame in a photo view of `size`, and its mask, for a side and depth.
    static gfx::Rect panelFrame(std::int64_t position, double ratio, gfx::Size size);
    static HalfBlackMask panelMask(std::int64_t position);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void enableSubviews(bool enable) override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;
    void adjustImageView() override;
    void finishPinch() override;

    // Lays the panel, its mask and the filtered copy out for the photo view's current size.
    void updateBlackView();
    void loadBlackImage();
    void blackPanAction(ui::PanGestureRecognizer& gesture);
    void srcPinchAction(ui::PinchGestureRecognizer& gesture);
    void srcPanAction(ui::PanGestureRecognizer& gesture);

    // The editor's canvas size: the photo's ratio (or its target ratio) at the width, capped.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<HalfBlackSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<HalfBlackExportState>(); }

private:
    void showPhoto(const gfx::ImagePtr& image);
    void writeNode();

    std::int64_t initialPosition_ = 0;
    std::uint64_t filterGeneration_ = 0;   // tags each filter run; a stale result is dropped
    std::uint64_t loadGeneration_ = 0;     // tags each photo request
    std::int64_t blackImageType_ = -1;     // the look blackImage was made with
    bool filterPending_ = false;
    long filterRuns_ = 0;
};

}  // namespace vl
