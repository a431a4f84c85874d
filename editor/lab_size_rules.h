#pragma once
// The size rules of the template set-ups: pure functions from what the editor and the template
// give (the width and height available to the canvas, the editor's view width, paddings, spacing,
// ratios, counts) to the canvas size, plus the slot ratios that belong to a rule.
//
// Symbols: W0 = minWidth (the width available), Hmax = maxHeight (the height available), VW =
// viewWidth. All arithmetic is double precision; constants written with their single-precision
// value are used with exactly that value.
//
// The cap: a capped rule compares its height with Hmax; only when it is strictly greater does the
// height become Hmax and the width the one at which the same rule gives exactly Hmax. A "height
// first" rule starts from Hmax and caps its width by W0 the same way.
//
// Ratios (item ratio, canvas ratio, photo and device ratios) are divided by. A ratio that is zero,
// negative or not finite falls back to 1, so no rule ever divides by zero.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"

namespace vl::size_rules {

// One slot as the rules see it.
struct SlotInput {
    double targetRatio = 0;      // <= 0: none asked for
    double sourceRatio = 1;      // width / height of the source (1 for a source without height)
    double borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0;   // picture borders
    double deviceRatio = 0;      // width / height of the device frame; <= 0: none
    // The target ratio when positive, else the source ratio.
    double photoRatio() const;
};

struct Input {
    double minWidth = 0;         // W0
    double maxHeight = 0;        // Hmax
    double viewWidth = 0;        // VW
    double paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    double itemSpacing = 0;      // s
    double spacingY = 0;         // sy
    double itemRatio = 1;        // ir
    double canvasRatio = 1;      // cr
    std::string canvasRatioString;
    bool isPaper = false;
    bool isPad = false;
    std::vector<SlotInput> slots;
};

// A slot whose target ratio the rule sets.
struct SlotRatio {
    std::size_t index = 0;
    double ratio = 0;
};

struct Result {
    double width = 0;
    double height = 0;
    std::vector<SlotRatio> slotRatios;
    gfx::Size size() const { return {width, height}; }
};

// A ratio usable as a divisor: `ratio` when positive and finite, else `fallback` (1 by default).
double usableRatio(double ratio, double fallback = 1);
// The photo ratio of slot `index`; 1 when there is no such slot.
double photoRatioAt(const Input& in, std::size_t index);

// Whether the template's ratio string names a ratio (contains ":").
bool hasRatioString(const Input& in);
// Whether "Paper or X" takes the canvas ratio rule: a ratio string, or a paper canvas.
bool paperUsesCanvasRatio(const Input& in);

// --- Shared rules ----------------------------------------------------------------------------------
Result canvasRatio(const Input& in);
Result photoRatio(const Input& in);              // the first slot's photo ratio
Result fixedFactor(const Input& in, double k);   // H = W0 x k

// --- Grid, collage and effect rules ------------------------------------------------------------------
Result threeColumnGrid(const Input& in, double rows);
Result squareOverGrid(const Input& in);          // square, content = the three-column grid of 3 rows
Result squareOverMixedFive(const Input& in);
Result fiveInRow(const Input& in);
Result fiveInColumn(const Input& in);            // height first
Result bigPhotoOverRow(const Input& in, std::size_t count);
Result fiveCollage(const Input& in);             // sets slot 3's ratio; paper case included
Result threeCollage(const Input& in, std::int64_t style);
Result arrangedGrid(const Input& in);
Result tangram(const Input& in);
Result heartGrid(const Input& in);               // whole points
Result frescoStrip(const Input& in);             // not capped
Result mirrorPair(const Input& in, std::int64_t position);
Result phonePair(const Input& in);               // height first
Result pyramid(const Input& in, std::int64_t layout);   // not capped
Result triangle(const Input& in);
Result framedPhoto(const Input& in);
Result digits(const Input& in, std::size_t digitCount);
Result wideDeviceCanvas(const Input& in);
Result heroStrips(const Input& in, std::int64_t type);
Result fourCards(const Input& in);               // sets the last slot's ratio

// --- Collage, widget and device rules ----------------------------------------------------------------
// q: the item ratio when positive, else slot 1's source ratio; `ratio` > 0 replaces it ("single
// slot on x").
Result singleSlot(const Input& in, double ratio = 0);
Result centredSingleSlot(const Input& in);
// c: the device ratio when positive, else the item ratio. The width is at most W0.
Result fiveCards(const Input& in, double deviceRatio);
Result oddRatio(const Input& in, double oddRatio);
Result fishDiamond(const Input& in);
// Capped with the published divisor 2.446666717529297, which is not the height formula's own
// factor: the capped canvas is a little shorter than Hmax.
Result loveLayout(const Input& in);
Result groupCentre(const Input& in);
// Height first; d = the sum of slots 1 to 3's device ratios; style 0 and 2 double the row gap.
Result phoneThree(const Input& in, std::int64_t style);
Result sandwich(const Input& in);
// r: the item ratio, or a device's ratio in its place.
Result threeInRow(const Input& in, double r);
Result threeInColumn(const Input& in);
Result sixLayout(const Input& in);
Result staggered(const Input& in, bool horizontal);
Result croissant(const Input& in, bool vertical);   // vertical: height first
Result avatar(const Input& in);                     // height first
Result vein(const Input& in);
// p, t: the phone's and the tablet's device ratios.
Result phoneAndTablet(const Input& in, double phoneRatio, double padRatio);
// r: the item ratio or the device's; g: the template's ratioSpacing.
Result threeLean(const Input& in, double r, double ratioSpacing);
Result wolfskin(const Input& in, double firstItemRatio);
Result colourTubes(const Input& in, double r);      // not ratio-string checked; width at most W0
// Capped with the top and bottom paddings while the height uses the top one twice (published).
Result textMask(const Input& in);
// a: the template's ratioArray (missing or unusable entries count 1).
Result eightCollage(const Input& in, const std::vector<double>& a);   // sets slots 4 and 5
Result loveNine(const Input& in, const std::vector<double>& a);
Result fiveSide(const Input& in, const std::vector<double>& a);       // sets slot 4
Result eightHorn(const Input& in);
Result fourFamily(const Input& in, const std::vector<double>& a);
Result fiveTravel(const Input& in, const std::vector<double>& a);
Result pieceFive(const Input& in);

// "Ratio string or X" and "Paper or X".
template <class Rule>
Result ratioStringOr(const Input& in, Rule&& rule) {
    return hasRatioString(in) ? canvasRatio(in) : rule(in);
}
template <class Rule>
Result paperOr(const Input& in, Rule&& rule) {
    return paperUsesCanvasRatio(in) ? canvasRatio(in) : rule(in);
}

}  // namespace vl::size_rules
