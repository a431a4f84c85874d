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
