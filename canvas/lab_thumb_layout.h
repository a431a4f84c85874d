#pragma once
// LabThumbLayout: how the catalogue sizes each thumbnail. A thumbnail is a template in thumb mode,
// so its frame decides how it lays itself out; each template's row says which height its own
// geometry needs for a width, and the catalogue fits that shape into the cell's item box.
//
// The item box (W x H) follows the catalogue's width and mode: two columns on the phone, three or
// four in the search popup (four when wider than tall), the whole sidebar in iPad mode. Regular
// thumbnails may be F = W - 20 wide and G = H - 10 tall: with h(F) <= G the frame is F x h(F),
// otherwise G tall (H for the rows capped at H) and as wide as the row's capped width; a fixed
// width row is always F wide. Regular frames are centred in the box, on its bottom (y = H - h), or
// 10 from its top in iPad mode. Full-row thumbnails span the row outside search mode:
// (10, 10, b, h(b)) with b = the catalogue's width - 40 (- 20 in iPad mode); in search mode they
// are regular tiles of width F, capped as their row says.
//
// A row also holds the settings applied once the frame is known (before setupViews), and the
// template's extra reload calls around setupViews. Rows are keyed by LabType and filled as
// templates land; every registered type needs one. Main thread.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/gfx/geometry.h"

namespace ui {
class View;
}

namespace vl {

// The single-precision constants of the height formulas, widened as the layout uses them.
namespace LabThumbConstants {
inline constexpr double k1_2 = double(1.2f);
inline constexpr double k0_7 = double(0.7f);
inline constexpr double k0_15 = double(0.15f);
inline constexpr double k0_1 = double(0.1f);
inline constexpr double k37_12 = double(37.0f / 12.0f);
inline constexpr double k77_18 = double(77.0f / 18.0f);
}  // namespace LabThumbConstants

enum class LabCatalogueMode { Phone, IPad, Search };

// The item box of one catalogue layout pass.
struct LabThumbBox {
    LabCatalogueMode mode = LabCatalogueMode::Phone;
    gfx::Size catalogueSize;
    double W = 0, H = 0;
    double F() const { return W - 20; }
    double G() const { return H - 10; }
    // The full-row width b of this mode.
    double fullRowWidth() const;
    // The box for a catalogue of that size and mode (iPad mode wins over search mode).
    static LabThumbBox make(gfx::Size catalogueSize, bool iPadMode, bool searchMode);
};

// What the formulas read of one thumbnail, taken when the layout pass starts.
struct LabThumbInput {
    double p = 0, pr = 0, t = 0, pb = 0;   // paddings left, right, top, bottom
    double s = 0;                          // itemSpacing
    double spacingY = 0;
    double r = 1;                          // itemRatio
    double c = 1;                          // canvasRatio
    long slotCount = 0;
    LabNodePtr firstNode;                  // the first slot's node, when there is one
    LabThumbGeometry geometry;

    // The first slot's srcRatio and targetRatio (0 without a slot).
    double firstSrcRatio() const;
    double firstTargetRatio() const;
    // `value`, or `fallback` when value <= 0.
    static double positive(double value, double fallback) { return value > 0 ? value : fallback; }

    // Read from a template (any other view gives the defaults).
    static LabThumbInput of(const ui::View& thumb);
};

struct LabThumbRow {
    enum class Cap { G, H, FixedWidth };
    using Height = std::function<double(const LabThumbInput& in, double width)>;
    // The width when the height is capped at `capHeight` (G or H).
    using CappedWidth = std::function<double(const LabThumbInput& in, double capHeight)>;
    // A shape with its own fit (the frame size straight from the box).
    using Fit = std::function<gfx::Size(const LabThumbInput& in, const LabThumbBox& box)>;
    // A full-row tile in search mode whose h(b) exceeds G.
    using SearchCap = std::function<gfx::Size(const LabThumbInput& in, const LabThumbBox& box, double b)>;
    using Settings = std::function<void(LabBaseView& thumb, const LabThumbInput& in, gfx::Size frameSize)>;

    // Regular shape.
    Height height;
    CappedWidth cappedWidth;
    Cap cap = Cap::G;
    Fit fit;
    // Full-row shape.
    bool fullRow = false;
    Height fullHeight;
    SearchCap searchCap;
    bool halfFrame = false;   // (10, 10, b, b / 2) in every mode
    // After the frame: settings (before setupViews) and the extra calls.
    Settings settings;
    bool reloadDataBeforeSetup = false;
    bool reloadAtIndexInsteadOfSetup = false;   // reloadDataAtIndex(-1) replaces setupViews
    bool reloadAtIndexAfterSetup = false;
    bool reloadDataAfterSetup = false;
    // The item size follows this entry's frame (-1: its own).
    LabType sizeLike = -1;

    // Common shapes. A square of side min(F, G); h = k·w (capped width G / k).
    static LabThumbRow square();
    static LabThumbRow proportional(double k);
    static LabThumbRow shape(Height height, CappedWidth cappedWidth, Cap cap = Cap::G);
    static LabThumbRow fullRowShape(Height fullHeight, SearchCap searchCap);
};

class LabThumbLayout {
public:
    static LabThumbLayout& shared();

    // The row of a type; nullptr when there is none.
    const LabThumbRow* row(LabType labType) const;
    bool hasRow(LabType labType) const { return row(labType) != nullptr; }
    // Adds or replaces a row (tests add fixture rows and remove them again).
    void setRow(LabType labType, LabThumbRow row);
    void removeRow(LabType labType);
    std::vector<LabType> types() const;

    // The regular fit of a row in a box.
    static gfx::Size regularSize(const LabThumbRow& row, const LabThumbInput& in, const LabThumbBox& box);
    // The thumbnail frame in the cell's container.
    static gfx::Rect frame(const LabThumbRow& row, const LabThumbInput& in, const LabThumbBox& box);
    // The item size for a thumbnail frame (a full-row row outside search mode spans the row);
    // without a row, the title strip alone: (20, 35) in iPad mode, (W, 35) otherwise.
    static gfx::Size itemSize(const LabThumbRow* row, const gfx::Rect& frame, const LabThumbBox& box);
    // Lays one thumbnail out: frame, settings, setupViews and the row's extra calls. Returns the
    // frame; a type without a row gets a square and a logged warning.
    gfx::Rect layoutThumb(LabType labType, ui::View& thumb, const LabThumbBox& box) const;

private:
    LabThumbLayout();
    std::map<LabType, LabThumbRow> rows_;
};

}  // namespace vl
