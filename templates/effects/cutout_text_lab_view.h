#pragma once
// CutoutTextLabView (no lab type; opened by its class name): one photo shown blurred, with an
// editable title cut out of the blur. Through the title's letters (and their outline band) the
// sharp photo shows, darkened by half-transparent black. The title window lives in the photo
// view's coordinates, so it travels with the photo when it is panned and keeps its relative place
// when it is pinched; the title is dragged anywhere on the photo and tapped to type in place.
//
// The blurred copy is made from the on-screen photo through BlurredCopyCache whenever the photo
// changes; a blur that finishes after a newer request is dropped. Typed text goes back into the
// title when typing ends.
//
// The export gives the requested width to the canvas's shorter side and draws the blurred photo
// with the title window, as the canvas shows it, exactly the reported size.
//
// Main thread, except the export's render (any thread, frozen state only) and the blur.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "platform/ui/text_view.h"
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

struct CutoutTextSettings : LabSettingsModel<CutoutTextSettings, LabSettings> {
    std::int64_t itemBlurRadius = 30;   // pixels of the on-screen photo
    double maskRatioCenterX = 0.5, maskRatioCenterY = 0.5;   // the title's centre in the photo view
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("itemBlurRadius", &CutoutTextSettings::itemBlurRadius);
        visit("maskRatioCenterX", &CutoutTextSettings::maskRatioCenterX);
        visit("maskRatioCenterY", &CutoutTextSettings::maskRatioCenterY);
    }
};

struct CutoutTextExportState : LabExportState {
    gfx::Rect itemFrame;           // the panel in the canvas
    TextNodePtr titleNode;         // a copy
    gfx::Point maskRatioCenter{0.5, 0.5};
    gfx::ImagePtr blurredImage;    // the copy shown on the canvas (null: none yet)
    gfx::ImagePtr shownPhoto;      // the photo the copy was made from
    std::int64_t blurRadius = 30;
    double screenScale = 1;
    bool photoExpected = false;
};

class CutoutTextLabView : public LabBaseView, public ui::TextViewDelegate {
public:
    static constexpr const char* kClassName = "CutoutTextLabView";
    static constexpr double kPhotoSide = 1080;   // the on-screen photo's longest fetch
    explicit CutoutTextLabView(bool thumb = false) : LabBaseView(thumb) {}
    static std::shared_ptr<CutoutTextLabView> make(bool thumb);

    std::shared_ptr<ui::View> contentView, bodyView, hollowView;
    std::shared_ptr<ui::ImageView> srcImgView;   // shows the blurred copy
    std::shared_ptr<ui::Layer> hollowItemLayer, hollowImgLayer, hollowDarkLayer, hollowMaskLayer;
    std::shared_ptr<ui::TextLayer> textLabel, textOutline;   // the mask's letters and outline band
    std::shared_ptr<ui::TextView> titleTextView;
    std::shared_ptr<ui::TapGestureRecognizer> srcTapGesture, hollowTapGesture;
    std::shared_ptr<ui::PanGestureRecognizer> srcPanGesture, hollowPanGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> srcPinchGesture;
    TextNodePtr titleNode;
    gfx::Rect itemFrame;
    bool editingTitle = false;
    std::function<void()> editTitleBlock;
    BlurredCopyCache blurCache;

    gfx::Point maskRatioCenter() const;
    void setMaskRatioCenter(gfx::Point centre);
    std::int64_t itemBlurRadius() const;
    void setItemBlurRadius(std::int64_t radius);
    // The cached blurred copy (null when none is held for the photo shown).
    gfx::ImagePtr bluredImage() const;
    // Shows the cached copy, or starts making it.
    void loadBlurMask();
    void clearBlurMask();
    void resetData();
    // Renders the title into the window's mask ("Your Text" for an empty wording).
    void reloadTextMask();
    // Centres the typed text vertically in the text view.
    void updateTextViewInsets();
    // Ends typing; the typed wording becomes the title's.
    void endEditingTitle();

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

    bool textViewShouldBeginEditing(ui::TextView& view) override;
    void textViewDidChange(ui::TextView& view) override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<CutoutTextSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<CutoutTextExportState>(); }

private:
    void showPhoto(const gfx::ImagePtr& image);
    void followPhoto();   // the window re-framed to the photo view, the title re-centred
    void placeTitle();
    void setEditing(bool editing);
    void takeTypedTitle();
    void writeNode();
    std::uint64_t loadGeneration_ = 0;
};

}  // namespace vl
