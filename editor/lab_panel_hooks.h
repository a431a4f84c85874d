#pragma once
// The tool panels' rows that reach one template class's own members: hooks of that type's set-up
// record (LabSetupHooks::panel, editor/lab_setup.h). An empty hook means the panel's row for "any
// other type"; each template's own change fills the hooks its rows need.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "toolkit/exif_node.h"
#include "toolkit/text_node.h"

namespace vl {

class LabTextSheet;

struct LabPanelHooks {
    // --- Item sheet ------------------------------------------------------------------------------
    // "Redraw the slot" (57: the free collage's own slot view) and "turn the slot" (57, 20, 74, 89,
    // 54). Empty: reloadDataAtIndex(editingIndex).
    std::function<void(LabBaseView&, const LabNodePtr& slot)> redrawSlot;
    std::function<void(LabBaseView&, const LabNodePtr& slot)> turnSlot;
    // A device picked for the slot (20, 74, 75, 57). Empty: reloadDataAtIndex(editingIndex).
    std::function<void(LabBaseView&, const LabNodePtr& slot)> deviceChanged;
    // The scale entry's value and write (17: the palette's contentRatio). Empty: the slot's
    // contentRatio is shown and, for the free collage (57), written.
    std::function<double(const LabBaseView&)> sheetScale;
    std::function<void(LabBaseView&, double)> setSheetScale;

    // --- Slot geometry panels --------------------------------------------------------------------
    // The ratio list of a template-wide pick (78, 82). Empty: the editor's table.
    std::function<std::vector<std::string>(const LabBaseView&)> ratioList;
    // The target ratio of slot i of n after a template-wide pick of r (52, 77, 78, 80, 82, 86, 98).
    // Empty: r.
    std::function<double(const LabBaseView&, std::size_t i, std::size_t n, double r)> slotRatio;
    // The spacing of 90 (ratioSpacing, 0.2 to 0.9). Both set: the spacing panel edits it.
    std::function<double(const LabBaseView&)> ratioSpacing;
    std::function<void(LabBaseView&, double)> setRatioSpacing;
    // The scale panel (12, 17, 92, 76): range, value at opening (opening may set template state,
    // 12's editingDevice) and the write while moving.
    struct ScaleRange {
        double minimum = 0;
        double maximum = 1;
    };
    std::function<ScaleRange(const LabBaseView&)> scaleRange;
    std::function<double(LabBaseView&)> openScale;
    std::function<void(LabBaseView&, double)> setScale;
    // The scale panel closed (12 leaves its device editing).
    std::function<void(LabBaseView&)> scaleClosed;

    // --- Stroke panel (17, 38, 96) ----------------------------------------------------------------
    // The template's stroke width and colour. colorActionType is the editor's colour target (2 and
    // 3 the palette's background colours, 4 the stroke). editingSlot is the slot being edited or
    // null.
    std::function<double(const LabBaseView&)> strokeWidth;
    std::function<void(LabBaseView&, double)> setStrokeWidth;
    std::function<std::optional<gfx::Color>(const LabBaseView&, std::int64_t colorActionType)> strokeColor;
    std::function<void(LabBaseView&, const gfx::Color&, std::int64_t colorActionType)> setStrokeColor;
    // The stroke panel closed (17 ends its background region's highlight when the target was above 0).
    std::function<void(LabBaseView&, std::int64_t colorActionType)> strokeClosed;

    // --- Frame panel (16) --------------------------------------------------------------------------
    std::function<std::int64_t(const LabBaseView&)> frameIndex;
    std::function<void(LabBaseView&, std::int64_t index, const gfx::ImagePtr& picture)> setFrame;

    // --- Canvas panel (16's walls) -------------------------------------------------------------------
    // Shows (or hides) the template's background picture as a wall.
    std::function<void(LabBaseView&, bool)> setShowWall;
    // The template's own colour buttons (105's cube colours): shown while the canvas panel is open;
    // `picked` runs after the template wrote a picked colour into its canvas colours.
    std::function<void(LabBaseView&, bool show, std::function<void()> picked)> showCanvasColors;

    // --- Blur panel (9, 94) ----------------------------------------------------------------------------
    // A template that blurs a region of its own: the radius shown at opening, the write while the
    // slider moves (the template drops its blurred copy first) and the new blur on release. The
    // first two set: the panel blurs the region instead of the background.
    std::function<std::int64_t(const LabBaseView&)> itemBlurRadius;
    std::function<void(LabBaseView&, std::int64_t)> setItemBlurRadius;
    std::function<void(LabBaseView&)> loadItemBlur;

    // --- Device panel (12, 76) -------------------------------------------------------------------------
    // 12: the device's editing handles while the panel is open, and the content ratio a model sets.
    std::function<void(LabBaseView&, bool)> setEditingDevice;
    std::function<void(LabBaseView&, double)> setContentRatio;
    // 76: the template draws its device frames again.
    std::function<void(LabBaseView&)> reloadDeviceView;

    // --- Shade panel (13) and filter panel (15) ------------------------------------------------------------
    // The mirrored copy's fade: start and end positions (fractions 0 to 1); each write re-masks.
    std::function<std::pair<double, double>(const LabBaseView&)> gradientPositions;
    std::function<void(LabBaseView&, bool start, double position)> setGradientPosition;
    // The sliding copy's filter; a new type renders the copy again.
    std::function<std::int64_t(const LabBaseView&)> filterType;
    std::function<void(LabBaseView&, std::int64_t)> setFilterType;

    // --- Export size popup (65, 66, 12) ----------------------------------------------------------------
    // A canvas ratio was chosen (the entry's ratio; the screen's for "Wallpaper", 0 for "Auto"),
    // before the template is rebuilt.
    std::function<void(LabBaseView&, double ratio)> canvasRatioChosen;

    // --- Shot information feeds (7, 18, 93, 102, 105) --------------------------------------------------
    // 7: the shot-information template shows the texts.
    std::function<void(LabBaseView&, const ExifNode&)> updateExif;
    // 18, 102 and 105: the title caption takes `title` and, when given, the subtitle caption
    // `subtitle` (each recomputes its size).
    std::function<void(LabBaseView&, const std::string& title, const std::optional<std::string>& subtitle)>
        shotCaptions;
    // Whether the template's captions take the time as the subtitle (18, 102) or only a title (105).
    bool shotCaptionSubtitle = false;
    // 93: the mask text takes the place name once; false when it had one already.
    std::function<bool(LabBaseView&, const std::string& locality)> placeMaskText;

    // --- Template texts: the brief text editor (7) and the text-mask editor (93, 94, 110) -------------
    // 7: the caption the user tapped, and the template re-reading all its texts after a change (the
    // editor rebuilds the canvas afterwards, since the template's size follows its texts).
    std::function<TextNodePtr(LabBaseView&)> briefTextNode;
    std::function<void(LabBaseView&)> briefTextChanged;
    // 93: the masking text; 94 and 110: the title. The change runs after the node recomputed its
    // bounds (93 re-targets its first slot to its item ratio, 94 and 110 redraw the mask) and returns
    // true when the editor rebuilds the canvas afterwards (93).
    std::function<TextNodePtr(LabBaseView&)> maskTextNode;
    std::function<bool(LabBaseView&, const TextNodePtr&)> maskTextChanged;

    // --- Template texts: the full-screen sheet of the edit-text button (108) ------------------------
    // A sheet over `frame` (the editor's view) holding the template's values (editor/lab_text_sheet.h).
    std::function<std::shared_ptr<LabTextSheet>(LabBaseView&, const gfx::Rect& frame)> makeTextSheet;

    // --- Style option strip ---------------------------------------------------------------------------
    // A two-state template flips its variant; returns the new extraIndex.
    std::function<long(LabBaseView&)> toggleVariant;
    // Applies variant i (setupWithExtraIndex); returns true when the editor rebuilds the template
    // (setupLabView) afterwards.
    std::function<bool(LabBaseView&, long i)> applyVariant;
    // The arrangement of 17 before a pick (its position), which decides the menu swap.
    std::function<long(const LabBaseView&)> variantPosition;
};

}  // namespace vl
