#pragma once
// DeepTextLabView: one photo and, above it, a second copy of the same photo masked to the person in
// it, so that captions a host lays on the canvas between the two appear behind the subject. The
// person mask comes from DeepTextHelper; the background copy may be blurred (itemBlurRadius of 6
// or more). No catalogue entry or editor type makes it: it is created directly (make), as a
// thumbnail showing "demo-13" or as a canvas.
//
// Every photo load (reloadDataAtIndex runs loadDeepth) asks for a new mask; a mask or a blurred
// copy that arrives for a photo that is no longer shown is dropped.
//
// Export: the background with the cut-out over it, exactly the reported size, and the cut-out
// alone as LabExportResult::foregroundImage of the same size; the photo is fetched at its drawn
// pixels and its own metadata is read on every export.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only), the blur and the
// segmentation (global queues, applied on the main queue).

#include <cstdint>
#include <memory>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"

namespace ui {
class ImageView;
class Layer;
}  // namespace ui

namespace vl {

struct DeepTextSettings : LabSettingsModel<DeepTextSettings, LabSettings> {
    std::int64_t itemBlurRadius = 0;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("itemBlurRadius", &DeepTextSettings::itemBlurRadius);
    }
};

struct DeepTextExportState : LabExportState {
    gfx::Rect itemFrame;
    gfx::ImagePtr maskImage;      // the person mask shown (null: no cut-out)
    gfx::ImagePtr blurredImage;   // the background copy shown, when blurred
    double screenScale = 1;
};

class DeepTextLabView : public LabBaseView {
public:
    static constexpr const char* kClassName = "DeepTextLabView";
    explicit DeepTextLabView(bool thumb = false) : LabBaseView(thumb) {}
    static std::shared_ptr<DeepTextLabView> make(bool thumb);
    // The group's factory by class name (no catalogue entry, no set-up).
    static void registerLabs();

    std::shared_ptr<ui::ImageView> deepImageView;
    std::shared_ptr<ui::Layer> srcImageLayer;
    std::shared_ptr<ui::Layer> srcMaskLayer;
    gfx::ImagePtr deepBlurImg;
    gfx::Point ratioCenter{0.5, 0.25};
    gfx::Rect itemFrame;

    std::int64_t itemBlurRadius() const;
    void setItemBlurRadius(std::int64_t radius);   // drops the blurred copy first
    // Whether a mask or a blur is still being made for the shown photo.
    bool maskPending() const { return maskPending_; }
    bool blurPending() const { return blurPending_; }
    // How many masks were applied (a fresh one per photo).
    long maskCount() const { return maskCount_; }

    void setupViews() override;
    void reloadData() override { reloadDataAtIndex(-1); }
    void reloadDataAtIndex(long index) override;
    void frontDeepView();
    void showDeepView(bool show);
    void loadDeepth();
    void loadDeepBlur();
    void clearDeepBlur();

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<DeepTextSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<DeepTextExportState>(); }

private:
    void photoArrived(const gfx::ImagePtr& image, std::uint64_t generation);
    std::uint64_t photoGeneration_ = 0;   // one per photo load; late results of older ones are dropped
    bool maskPending_ = false;
    bool blurPending_ = false;
    long maskCount_ = 0;
};

}  // namespace vl
