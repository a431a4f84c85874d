#pragma once
// The editor's rows by LabType that read only editor state and the template's base members: the
// title, the style option strip, the navigation bar's edit buttons, the export width and the tool
// menu's composition. Rows that reach one template class's own members are hooks of that type's
// set-up record (editor/lab_setup.h).

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"

namespace vl::lab_editor {

// The navigation bar's title: "Exif", "Take", "Widget", "Stitch", "Add Border", "Blur", or "P%ld"
// with the type minus 10. Localised where the table says so.
std::string titleForLabType(LabType type);
// The template has a style option strip.
bool allowExtra(LabType type);
// The edit-mask button is shown (93, 94, 110).
bool showsEditMask(LabType type);
// The edit-text button is shown; only 108 has an action for it.
bool showsEditText(LabType type);
// The shorter side of the export in pixels: 4032, or 7680 for the heart grid (45).
std::int64_t defaultExportWidth(LabType type);
// The template grows by adding slots and still offers Album (80).
inline bool keepsAlbumWhenAdding(LabType type) { return type == 80; }

// Which kept entry a composed entry fills.
enum class KeptItem { None, Extra, Album, Ratio, Text, Sticker, Border, Corner, Scale, Watermark };

struct MenuEntry {
    std::string picture;      // picture name
    std::string title;        // English key
    std::int64_t itemType = 0;
    KeptItem kept = KeptItem::None;
    bool composed = true;     // false: created and kept only (type 17's strip entries)
};

// What the composition reads besides the type.
struct MenuInput {
    LabType labType = 0;
    bool allowExtra = false;
    bool allowAdd = false;        // of the template on screen
    bool allowItemRatio = false;  // of the template on screen
    bool hasBorderNode = false;
    std::int64_t exifType = 0;
    std::int64_t shotType = 0;
};

// The tool menu's entries in menu order (including the created-only ones, marked).
std::vector<MenuEntry> composeMenu(const MenuInput& input);

// The hosted menu's size: entry width F (65 full, 50 simplified), height M (54, 44); content width
// C = F x n + 30, or F x (n - 1) + ratioWidth + 30 with a Ratio entry; width min(C, viewWidth).
struct MenuLayout {
    double width = 0;
    double height = 0;
    double contentWidth = 0;
    bool scrolls = false;
};
MenuLayout menuLayout(std::size_t entryCount, bool allowItemRatio, double ratioWidth, double viewWidth, bool fullMenu);

// --- Export size popup --------------------------------------------------------------------------------

// The largest export width the editor takes from the popup.
inline constexpr std::int64_t kMaxExportWidth = 32768;

// The canvas ratio list of a type and template, in display order: the base list rewritten with the
// A4 entries first, then "Wallpaper" (allowPaper) and "Auto" (localised) at the front.
std::vector<std::string> canvasRatioTitles(LabType type, const LabSettings& settings);
// The ratio an entry reads as when tapped: the numbers around the colon (inside the parentheses
// of the A4 entries); 0 for "Auto", "Wallpaper" and anything without a colon.
double canvasRatioOfTitle(const std::string& title);
// The preselected entry: the last within 0.02 of the canvas ratio; -1 when none.
std::int64_t canvasRatioIndex(const std::vector<std::string>& titles, double canvasRatio);
// A typed width: 0 or less keeps the previous width, more than kMaxExportWidth gives that.
std::int64_t acceptedExportWidth(std::int64_t previous, std::int64_t typed);

}  // namespace vl::lab_editor
