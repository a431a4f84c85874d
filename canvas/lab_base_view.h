#pragma once
// LabBaseView: the canvas of every template. Each template class derives from it directly; the
// template editor holds one live instance of the template being edited, and the catalogue builds
// every template a second time as a non-interactive thumbnail (thumb mode) filled with demo photos.
//
// The base owns what all templates share and lays out nothing itself: the photo-slot models
// (nodeArray) and the selected slot, the canvas ratio and its label, the geometry settings that the
// editor's panels edit, the capability flags that tell the editor which panels a template offers,
// the background (colour, gradient, or photo with blur), the "Choose Photos" placeholder of an
// empty free-form canvas, the watermark layer, touch forwarding (CustomScrollView) and the export
// protocol.
//
// Creation. ui::make<T>(frame, args...) constructs, sets the frame, then runs initView() and
// setupViews(). Pass the thumb flag (and a template's own numbers) to the constructor, so that
// initView() already sees them:
//
//     auto live  = ui::make<NineGridView>(gfx::Rect{}, /*labType=*/28, /*thumb=*/false);
//     auto thumb = LabRegistry::shared().makeLab(28, /*thumb=*/true);
//
// The base initView() first applies the constructor's thumb flag through the virtual setThumb(), so
// a template's own setThumb() override runs before the rest of its initView(). Every template's
// initView() calls the base first; running initView() again resets the defaults and installs a
// fresh, empty nodeArray (the background views, gestures and gradient layer are made only once).
// Templates build their slot views in initView(), compute slot frames in setupViews() (calling the
// base first) and fill, highlight and render the slots in the hooks below.
//
// Settings. The editable state is one value, settings() (canvas/lab_settings.h); a template with
// settings of its own returns its type from makeSettings(). Hosts and panels change it with
// editSettings() or setSettings(), which mark the canvas as needing layout: its next layout pass
// (or the next prepareWithMinWidth) runs setupViews, so callers need not. A template's initView
// fixes its defaults through mutableSettings(), which marks nothing.
//
// Export protocol (ARCHITECTURE.md section 4):
//   1. main thread: the host calls saveConfig(), then prepareWithMinWidth(w). The base freezes the
//      background into bgGradientImg and makes a fresh LabExportState holding copies of everything
//      a renderer may read (nodes deep-copied, the settings in one copy of their own type, sizes,
//      the frozen background). A template's override calls the base first, adds what else its
//      renderer needs to preparingState() (its slot frames), and returns its export size in whole
//      pixels.
//   2. any thread: labScreenshotWithMinWidth(w) renders from exportState() only; it never reads
//      views, layers or the live models. Outputs of the render (metadata, missing photos) go into
//      the state's output fields, not into the canvas.
//   exportJob(w) does step 1 and returns a value that runs step 2 on any thread and guarantees the
//   picture has exactly the reported pixel size (the canvas itself is released on the main thread).
//
// Threads: everything runs on the main thread except labScreenshotWithMinWidth and
// LabExportJob::render. Blur and library results are applied on the main queue; a result that
// arrives after the background (or the slot's binding) changed again is dropped.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "canvas/custom_scroll_view.h"
#include "canvas/lab_settings.h"
#include "platform/base/result.h"
#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"
#include "toolkit/device_manager.h"
#include "toolkit/lab_node.h"
#include "toolkit/watermark_node.h"

namespace ui {
class Button;
class Control;
class GradientLayer;
class ImageView;
class Label;
class Layer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class ShapeLayer;
class TextField;
class View;
}  // namespace ui

namespace vl {

class LabBaseView;

// LabType: the catalogue and routing number of every entry (11 to 110 are the templates "P1" ..).
using LabType = long;

using LabNodeSelectHandler = std::function<void(const LabNodePtr& node)>;
using LabPlaceholderHandler = std::function<void()>;
using LabWatermarkHandler = std::function<void(bool)>;

// Everything an export reads, frozen on the main thread by prepareWithMinWidth and read by the
// renderer on any thread. Nothing here is shared with the live canvas: nodes are deep copies
// (their pictures are immutable and shared), colours and sizes are values. Templates that need
// more derive from it and return their type from makeExportState(), or fill the generic fields.
struct LabExportState {
    virtual ~LabExportState() = default;

    // Inputs (written on the main thread before the render starts).
    double minWidth = 0;                       // as passed to prepareWithMinWidth
    gfx::Size pixelSize;                       // what prepareWithMinWidth returned (whole pixels)
    gfx::Size viewSize;                        // canvas content size in points
    // Pixels per canvas point of the slot renderer; 0: the shorter side's (pixels over points).
    double pointScale = 0;
    std::vector<LabNodePtr> nodeArray;         // copies of the slot models, slot order
    std::vector<gfx::Rect> frameArray;         // slot rectangles in canvas points (templates fill it)
    // A copy of the canvas's settings, of the template's own settings type; never null.
    std::shared_ptr<const LabSettings> settings = std::make_shared<LabSettings>();
    bool allowCanvasBg = false;
    gfx::ImagePtr bgGradientImg;               // the frozen background (may be null)
    gfx::ImagePtr srcImage;
    DeviceModelPtr device;                     // read only
    WatermarkNodePtr watermark;                // a copy
    bool thumb = false;

    // The settings as the template's own type; nullptr when they are of another type.
    template <class S>
    const S* settingsAs() const { return settings ? settings->as<S>() : nullptr; }

    // Outputs (written by the renderer, read by the host after the render).
    std::optional<base::Value> imageInfo;      // metadata to write with the picture (none: none)
    long missingPhotoCount = 0;                // slots whose photo could not be delivered
    gfx::ImagePtr foregroundImage;             // see LabExportResult::foregroundImage
};

using LabExportStatePtr = std::shared_ptr<LabExportState>;

// The result of one export render.
struct LabExportResult {
    gfx::ImagePtr image;                       // exactly the reported size; null when nothing rendered
    std::optional<base::Value> imageInfo;
    long missingPhotoCount = 0;
    // Templates with a cut-out subject: the subject alone on a clear canvas, of the same size as
    // `image` (which already shows it over the background); a host draws its captions between
    // the two. Null for every other template.
    gfx::ImagePtr foregroundImage;
    bool ok() const { return image != nullptr && missingPhotoCount == 0; }
};

// One export render encoded as JPEG (the Display P3 profile in, the metadata left to the caller).
struct LabExportJPEG {
    std::vector<std::uint8_t> bytes;           // empty when nothing rendered
    std::optional<base::Value> imageInfo;
    long missingPhotoCount = 0;
    std::string error;                         // why bytes is empty
    bool ok() const { return !bytes.empty() && missingPhotoCount == 0; }
};

// One prepared export: made on the main thread by LabBaseView::exportJob, rendered on any thread.
// Copyable; the canvas it refers to is released on the main thread whatever thread drops the job.
class LabExportJob {
public:
    LabExportJob() = default;
    gfx::Size size() const { return size_; }   // as prepareWithMinWidth reported
    double minWidth() const { return minWidth_; }
    bool valid() const { return holder_ != nullptr; }
    // Runs the template's labScreenshotWithMinWidth; a picture of another size is redrawn to the
    // reported size (with a warning), so the result always matches size().
    LabExportResult render() const;
    // The same picture as JPEG at `quality`, through the template's labJPEGWithMinWidth (templates
    // that can encode in bands never hold the whole picture).
    LabExportJPEG renderJPEG(double quality) const;

private:
    friend class LabBaseView;
    struct Holder;
    std::shared_ptr<Holder> holder_;
    gfx::Size size_;
    double minWidth_ = 0;
};

// What the catalogue's thumbnail heights read of a template beyond its settings and slots (see
// canvas/lab_thumb_layout.h): each template fills the fields its height formula uses.
struct LabThumbGeometry {
    std::vector<double> ratioArray;       // slot ratios of a fixed arrangement
    std::vector<double> itemRatioArray;   // per-slot ratios
    long style = 0;
    long digitCount = 0;                  // the number template's digits
    double titleHeight = 0;
    double subtitleHeight = 0;
    double titleSpacingY = 0;
    double firstItemRatio = 0;
    double titleNodeHeight = 0;           // the height of the caption's bounds
};

class LabBaseView : public CustomScrollView {
public:
    // The thumb flag takes effect in initView() (see the header comment).
    explicit LabBaseView(bool thumb = false);
    ~LabBaseView() override;

    // --- Canvas and ratio --------------------------------------------------------------------------
    bool thumb() const { return thumb_; }
    // Stores the flag; user interaction and multiple touch := not thumb. Templates may extend it.
    virtual void setThumb(bool thumb);
    gfx::Size viewSize;                     // the last content size given to setContentSize
    bool forbidLayoutSubviews = false;      // the base setupViews stops before background/watermark

    // --- Settings (see canvas/lab_settings.h) ------------------------------------------------------
    // The editable state: ratios, paddings, spacings, corner, shadow, background colours, blur
    // radius and capability flags, of the type makeSettings() made.
    const LabSettings& settings() const { return *settings_; }
    // Changes the settings: `edit` runs on a copy of the settings' own type S, which then replaces
    // them as setSettings does. Nothing changes when the settings are not an S.
    template <class S = LabSettings, class Edit>
    void editSettings(Edit&& edit) {
        LabSettingsPtr next = settings_->clone();
        S* typed = next->template as<S>();
        if (!typed) {
            warnSettingsType();
            return;
        }
        edit(*typed);
        applySettings(std::move(next));
    }
    // Replaces the settings by a copy of `settings` (an undo snapshot, a stored value read back):
    // a new item ratio or corner goes through setItemRatio / setItemCorner, and the canvas is
    // marked as needing layout (its next layout pass, or the next export, runs setupViews).
    // Settings of another type than the canvas's are refused with a warning.
    void setSettings(const LabSettings& settings);
    // A copy of the current settings, for undo.
    LabSettingsPtr settingsSnapshot() const { return settings_->clone(); }
    // Whether settings changed since the last setupViews.
    bool needsSettingsLayout() const { return settingsNeedLayout_; }
    // The stored form of the settings, and reading it back (the fields it holds; false when it is
    // no dictionary). Reading back goes through setSettings.
    base::Value storedSettings() const { return settings_->storedValue(); }
    bool readStoredSettings(const base::Value& stored);
    // The stored form kept under `key` in the standard settings (templates that keep their last
    // settings call it from saveConfig), and read back from there: false when nothing is stored
    // under the key or it is no dictionary (the settings stay as they are).
    base::Status storeSettings(const std::string& key) const;
    bool loadStoredSettings(const std::string& key);

    // --- Slots and selection -----------------------------------------------------------------------
    std::vector<LabNodePtr> nodeArray;      // one node per slot, slot order
    long editingIndex() const { return editingIndex_; }
    // Stores the index, then highlightAtIndex(index, index >= 0).
    void setEditingIndex(long index);
    double itemRatio() const { return settings_->itemRatio; }
    // Stores itemRatio; with allowItemRatio every node gets reloadWithTargetRatio(ratio).
    virtual void setItemRatio(double ratio);
    bool allowLoadImage = true;
    bool cleared = false;

    // --- Geometry and shadow -----------------------------------------------------------------------
    std::int64_t itemCorner() const { return settings_->itemCorner; }
    // Stores itemCorner; templates that show corners override it (calling the base).
    virtual void setItemCorner(std::int64_t corner);

    // --- Content of particular templates -----------------------------------------------------------
    gfx::ImagePtr srcImage;
    std::optional<base::Value> imageInfo;   // metadata the editor writes with the exported picture
    const DeviceModelPtr& device() const { return device_; }
    virtual void setDevice(DeviceModelPtr device) { device_ = std::move(device); }
    bool editingExtraText = false;
    bool hasExtraText = false;              // stored only
    long currentCount = 0;                  // stored only
    bool editingBg = false;                 // stored only
    std::shared_ptr<ui::TextField> editingTextField;   // cleared by endEditingView

    // --- Background (see setupContainerBackground) -------------------------------------------------
    std::optional<photos::Asset> bgAsset;
    gfx::ImagePtr bgImage;
    gfx::ImagePtr bgBlurImage;                  // cache; clear it when radius or photo change
    std::shared_ptr<ui::ImageView> bgImageView;                 // lowest subview
    std::shared_ptr<ui::PinchGestureRecognizer> bgPinchGesture; // disabled unless a template enables it
    std::shared_ptr<ui::PanGestureRecognizer> bgPanGesture;     // disabled unless a template enables it
    std::shared_ptr<ui::GradientLayer> bgGradientLayer;
    gfx::ImagePtr bgGradientImg;                // the background frozen by prepareWithMinWidth

    // --- Placeholder (made only by initPlaceholderView) --------------------------------------------
    std::shared_ptr<ui::View> placeholderView;
    std::shared_ptr<ui::ShapeLayer> placeholderLayer;
    std::shared_ptr<ui::Label> placeholderLabel;
    std::shared_ptr<ui::Button> placeholderButton;

    // --- Watermark ---------------------------------------------------------------------------------
    WatermarkNodePtr watermark;                 // from "StoreKey_Watermark"; type 1 (none) at start
    std::shared_ptr<ui::Layer> watermarkLayer;

    // --- Blocks (the host captures itself weakly) --------------------------------------------------
    LabNodeSelectHandler selectBlock;
    LabPlaceholderHandler placeholderBlock;
    LabWatermarkHandler watermarkBlock;         // stored for the editor; nothing calls it
    std::function<void()> reloadBlock;          // never called

    // --- Layout ------------------------------------------------------------------------------------
    void setContentSize(gfx::Size size) override;   // then viewSize, ratio, watermark, background
    void layoutSubviews() override;                 // then setupCanvasRatio
    // Base layout: placeholder, content size, ratio, background, watermark. Templates call it first.
    void setupViews() override;
    void setupCanvasRatio();

    // --- Background, placeholder, watermark --------------------------------------------------------
    void initBgView();
    void initPlaceholderView();
    virtual void setupContainerBackground();
    virtual void pinchAction(ui::PinchGestureRecognizer& gesture);
    virtual void panAction(ui::PanGestureRecognizer& gesture);
    virtual void adjustImageView();
    virtual void finishPinch();
    virtual void loadBlurBg();
    virtual void blurAction();
    bool allowCanvasBg() const;
    void placeholderAction(ui::Control* sender);
    void setupWatermarkImage();
    void reloadWatermarkView();

    // --- Hooks (empty in the base; templates override) ---------------------------------------------
    virtual void adjustScrollSubviews() {}
    virtual void showTutorial() {}
    virtual void reloadData() {}
    virtual void reloadDataAtIndex(long index) { (void)index; }   // negative: every slot
    virtual void highlightAtIndex(long index, bool highlighted) {
        (void)index;
        (void)highlighted;
    }
    virtual void reloadEditingView() {}
    virtual void enableSubviews(bool enable) { (void)enable; }
    virtual void setupShadow() {}
    virtual void saveConfig() {}
    virtual long maxItemCorner() const { return 100; }
    // What the catalogue's thumbnail layout reads of this template; empty in the base.
    virtual LabThumbGeometry thumbGeometry() const { return {}; }
    virtual long maxItemSpacing() const { return 20; }

    // Ends slot selection: setEditingIndex(-1), clears editingTextField, scrolls only when the
    // content is larger than the frame. Templates with their own editing state call the base.
    virtual void endEditingView();
    // The first node whose nid matches; nullptr when none.
    LabNodePtr nodeWithId(std::int64_t nid) const;
    // Also enableSubviews(!allowSwipe).
    void setAllowSwipe(bool allowSwipe) override;

    // --- Export ------------------------------------------------------------------------------------
    // Main thread. The base freezes the background and a fresh export state, and returns
    // (m, m) with m = minWidth truncated to whole pixels. Overrides call the base first.
    virtual gfx::Size prepareWithMinWidth(double minWidth);
    // Any thread, after prepareWithMinWidth with the same width: the rendered canvas of exactly the
    // prepared size, read from exportState() only. nullptr in the base.
    virtual gfx::ImagePtr labScreenshotWithMinWidth(double minWidth);
    // Any thread, likewise: the same picture encoded as JPEG at `quality`. The base encodes
    // labScreenshotWithMinWidth's picture (redrawn to the prepared size when it differs); empty and
    // a reason when there is none.
    virtual std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error);
    // The state frozen by the last prepareWithMinWidth (nullptr before the first). Safe on any thread.
    LabExportStatePtr exportState() const;
    // Main thread: prepareWithMinWidth(minWidth) and a job that renders it on any thread.
    LabExportJob exportJob(double minWidth);

    // The slot templates' export size: the shorter side is minWidth truncated, the longer side
    // follows viewSize's proportions, truncated; both whole pixels ((m, m) for an empty viewSize).
    static gfx::Size shorterSideExportSize(gfx::Size viewSize, double minWidth);
    // The export size whose height is minWidth truncated and whose width is viewSize's width over
    // its height times minWidth, truncated ((m, m) for an empty viewSize).
    static gfx::Size heightSideExportSize(gfx::Size viewSize, double minWidth);
    // The main screen's scale (1 when it reports none): the scale of exports drawn as layer trees.
    static double screenScale();

protected:
    void initView() override;
    // The state prepareWithMinWidth is filling (main thread, inside prepareWithMinWidth only).
    LabExportState& preparingState();
    // Templates with their own state type return a fresh one here.
    virtual LabExportStatePtr makeExportState() const { return std::make_shared<LabExportState>(); }
    // Templates with their own settings type return a fresh one (its defaults) here.
    virtual LabSettingsPtr makeSettings() const { return std::make_shared<LabSettings>(); }
    // The settings for the template's own initView and layout: no layout is marked.
    LabSettings& mutableSettings() { return *settings_; }
    template <class S>
    S& mutableSettingsAs() {
        S* typed = settings_->as<S>();
        if (!typed) {
            // makeSettings() of the template made another type: a programming error.
            warnSettingsType();
            std::abort();
        }
        return *typed;
    }
    // The blurred copy of a background picture at `radius` pixels: the processor's box blur when
    // `processorBlur` (thumbnails), else the filter catalogue's Gaussian (sigma `radius` pixels of the
    // upright bitmap). Any thread; null when it cannot be made.
    static gfx::ImagePtr blurredBackground(const gfx::ImagePtr& image, std::int64_t radius, bool processorBlur);

private:
    void readWatermarkSetting();
    void aspectFillBackground(double ratio);
    std::shared_ptr<ui::ImageView> ensureBgImageView();

    void applySettings(LabSettingsPtr next);
    static void warnSettingsType();

    bool thumb_ = false;
    long editingIndex_ = -1;
    LabSettingsPtr settings_ = std::make_shared<LabSettings>();   // replaced by makeSettings() in initView
    bool settingsMade_ = false;
    bool settingsNeedLayout_ = false;
    DeviceModelPtr device_;


    mutable std::mutex exportMutex_;
    LabExportStatePtr exportState_;        // guarded by exportMutex_
    LabExportStatePtr preparing_;          // main thread only
};

using LabBaseViewPtr = std::shared_ptr<LabBaseView>;

}  // namespace vl
