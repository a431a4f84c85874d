#pragma once
// The tool panels' rows by LabType that read only editor state, the template's base members and
// its slots: which item-sheet entries a slot offers and how the header lays them out, the sheet's
// ratio list and ratio-index rule, the geometry panels' ratio lists and marked entry, spacing
// ranges and directions, padding layouts, the canvas panel's clear colour and the stroke rows.
// Rows that reach one template class's own members are hooks (editor/lab_panel_hooks.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/gfx/geometry.h"

namespace vl::lab_panels {

// --- Item sheet ------------------------------------------------------------------------------------

// The sheet's ratio list: "Auto" (localised) and the eleven ratios.
std::vector<std::string> sheetRatioTitles();
// The ratio index a slot opens with: 0 for a target ratio of 0 or less; else the first entry from
// index 1 on within 0.05 of it; else `current` unchanged.
std::int64_t sheetRatioIndex(double targetRatio, std::int64_t current);

enum class SheetEntry { Photo, Ratio, Device, Border, Corner, Scale, Rotate, Delete, More };

struct SheetEntries {
    bool ratio = false, device = false, border = false, corner = false, scale = false, rotate = false,
         remove = false;
    bool shows(SheetEntry entry) const;
};
// The entries a slot offers. The scale entry is left out for 16, 20 and 74, where it would write
// nothing.
SheetEntries sheetEntries(LabType type, long slotIndex, const LabSettings& settings);

// The header's frames (in header points) of every entry; a hidden entry has a zero-size frame.
struct SheetHeaderLayout {
    gfx::Rect photo, ratio, device, border, corner, scale, rotate, remove, more, close;
    const gfx::Rect& frameOf(SheetEntry entry) const;
};
SheetHeaderLayout sheetHeaderLayout(const SheetEntries& entries, double ratioTitleWidth, double minWidth);

// Each entry's content height; the photo panel's follows the view (3 x width / n).
double sheetContentHeight(SheetEntry entry, double viewWidth, double viewHeight, bool isPad);

// After a photo was picked in the sheet, the template renders its blurred background again:
// slot 1 of 75, slot 0 of 83, slot 1 of 74, slot 0 of 20.
bool sheetReloadsBlurBg(LabType type, long slotIndex);

// Angle presets ("0º" ...) and their values; corner presets.
const std::vector<std::string>& angleTitles();
std::int64_t angleValue(const std::string& title);
const std::vector<std::string>& cornerTitles();

// --- Slot geometry panels ----------------------------------------------------------------------------

// The ratio panel's list of a template-wide pick by type (78 and 82 are their templates' hooks;
// here they get L0). "Auto" is localised. viewSize: the editor view's size (54 and 55 list it).
std::vector<std::string> itemRatioTitles(LabType type, gfx::Size viewSize);
// The list while a slot's sheet is open (L0).
std::vector<std::string> slotRatioTitles();
// A ratio entry's value: a / b for "a:b" (single precision), 0 for anything else.
double ratioOfTitle(const std::string& title);
// The marked entry: the last within 0.02 of q; 0 when none.
std::int64_t markedRatioIndex(const std::vector<std::string>& titles, double q);

// Spacing: the range starts at -maxItemSpacing for these types.
bool allowsNegativeSpacing(LabType type);
// The spacing panel has a direction control ("expan", "expan-y").
bool hasSpacingDirection(LabType type);

// Padding: the four-side layout (allowPaper or allowPaddingAll).
bool fourSidePadding(const LabSettings& settings);

// --- Canvas panel --------------------------------------------------------------------------------------

// The colour strip starts with the clear colour (11, 12, 20).
bool canvasAllowsClearColor(LabType type);
// The picture list of the canvas panel: each entry shows the photo of one slot (its index), a wall
// picture of 16, or the picker.
struct CanvasPicture {
    enum class Kind { Slot, Wall, BlurredSlot, Picker };
    Kind kind = Kind::Slot;
    long slotIndex = -1;     // Slot: the slot whose photo it shows
    std::string name;        // Wall, BlurredSlot and Picker: the picture's name
};
// At most five entries before the picker; `slotsWithThumbnail` are the slots whose library photo
// gave a thumbnail, in slot order.
std::vector<CanvasPicture> canvasPictures(LabType type, bool forbidBgImg, const std::vector<long>& slotsWithThumbnail);

// --- Stroke panel ----------------------------------------------------------------------------------------

// The stroke is every slot's own (8, 9, 57); the others keep theirs in the template (hooks).
bool strokeOnSlots(LabType type);

}  // namespace vl::lab_panels

namespace vl::lab_panels {

// --- Slot ratio rules (helpers for the templates' slotRatio hooks and the style strip) ---------------
// The lineup template (82): slot k's ratio at variant s for item ratio r (r itself when r <= 0).
double lineupSlotRatio(std::size_t k, long s, double r);
// The hero collage (52) of type t: slots 0 and n - 1 by 1.25, the others by 1.5; t 2-3 multiply,
// t 4-5 divide, others r.
double heroSlotRatio(long t, std::size_t i, std::size_t n, double r);

// --- Style option strip ------------------------------------------------------------------------------------
// The menu entry flips the variant at once (no strip).
bool twoStateVariant(LabType type);

}  // namespace vl::lab_panels
