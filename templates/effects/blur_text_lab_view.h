#pragma once
// BlurTextLabView (lab type 94): one sharp photo inside the paddings with a large title, the
// current year by default, whose letters are filled with a blurred copy of the same photo and
// outlined in white. The photo is panned and pinched inside its panel (snapping back to cover it,
// the crop written afterwards); the title is dragged anywhere over it (the panel clips it) and is
// edited by the editor's text-mask tool; the blur strength comes from the editor's blur tool.
//
// The blurred copy is made from the on-screen photo (1080 pixels at most) and kept for one photo
// and one radius (BlurredCopyCache); a blur that finishes after a newer request is dropped.
//
// The export gives the requested width to the canvas's shorter side and draws the same layer
// tree at the screen scale, exactly the reported size; it carries the photo's own metadata.
//
// Main thread, except the export's render (any thread, frozen state only) and the blur.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "editor/lab_size_rules.h"
#include "templates/effects/blurred_copy_cache.h"
#include "toolkit/text_node.h"

namespace ui {
class ImageView;
class Layer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
class TextLayer;
class View;
}  // namespace ui

namespace vl {

struct BlurTextSettings : LabSettingsModel<BlurTextSettings, LabSettings> {
    std::int64_t itemBlurRadius = 30;   // pixels of the on-screen photo
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("itemBlurRadius", &BlurTextSettings::itemBlurRadius);
    }
};

struct BlurTextExportState : LabExportState {
    gfx::Rect itemFrame;           // the panel in the canvas
    TextNodePtr titleNode;         // a copy
    gfx::ImagePtr blurredImage;    // the copy shown in the letters (null: none yet)
    gfx::ImagePtr shownPhoto;      // the photo the copy was made from
    std::int64_t blurRadius = 30;
    double screenScale = 1;
    bool photoExpected = false;
};

class BlurTextLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 94;
    static constexpr double kPhotoSide = 1080;   // the on-screen photo's longest fetch
    explicit BlurTextLabView(bool thumb = false) : LabBaseView(thumb) {}

    std::shared_ptr<ui::View> contentView, bodyView, hollowView;
    std::shared_ptr<ui::ImageView> srcImgView;
    std::shared_ptr<ui::Layer> hollowItemLayer, hollowImgLayer, hollowMaskLayer;
    std::shared_ptr<ui::TextLayer> maskTextLayer, strokeTextLayer;   // stroke: null without an outline
    std::shared_ptr<ui::TapGestureRecognizer> srcTapGesture, hollowTapGesture;
    std::shared_ptr<ui::PanGestureRecognizer> srcPanGesture, hollowPanGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> srcPinchGesture;
    TextNodePtr titleNode;
    gfx::Rect itemFrame;
    double titleFit = 1;
    std::function<void()> editTitleBlock;
    BlurredCopyCache blurCache;

    std::int64_t itemBlurRadius() const;
    // Stores the radius; the letters change at the next loadItemBlur.
    void setItemBlurRadius(std::int64_t radius);
    // The cached blurred copy (null when none is held for the photo shown).
    gfx::ImagePtr bluredImage() const;
    // Shows the cached copy, or starts making it.
    void loadItemBlur();
    // Drops the cached copy (and makes a running blur's result stale).
    void clearItemBlur();
    // Lays the title out in the letter window and the outline.
    void reloadTextMask();
    // The title's font made smaller (never larger) so that it fits `constraint` on one line.
    void fitTitle(gfx::Size constraint);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void setItemCorner(std::int64_t corner) override;
    void setupShadow() override;
    void adjustImageView() override;
    void finishPinch() override;
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

    void srcTapAction();
    void srcPinchAction(ui::PinchGestureRecognizer& gesture);
    void srcPanAction(ui::PanGestureRecognizer& gesture);
    void hollowPanAction(ui::PanGestureRecognizer& gesture);
    void hollowTapAction();

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // Encoded in strips as they are drawn (canvas/layer_tree_export.h).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in);
    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<BlurTextSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<BlurTextExportState>(); }

private:
    void showPhoto(const gfx::ImagePtr& image);
    void followPhoto();   // the blurred copy stays framed like the sharp photo
    void placeTitleLayers();
    void writeNode();
    std::uint64_t loadGeneration_ = 0;
};

}  // namespace vl
