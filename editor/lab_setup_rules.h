#pragma once
// The size rules of the widget, lineup, bento, four gun, five family, stack, shot, gallery,
// palette, place, caption, location, EXIF, wave, footer and life four set-ups. Same conventions as
// editor/lab_size_rules.h: W0, Hmax and VW from the Input, the cap, single-precision constants with
// their exact values, and ratios that cannot be divided by falling back to 1.

#include <cstdint>
#include <vector>

#include "editor/lab_size_rules.h"

namespace vl::size_rules {

// --- Widget, lineup, bento, four gun and five family rules -------------------------------------------
// The canvas of a widget collage: a home-screen widget's own width and height (not capped).
Result widgetSize(double widgetWidth, double widgetHeight);
// The corner radius of a widget collage's layer: `height` x 22/158, multiplied in single precision.
double widgetCornerRadius(double height);
// Style below 6: one row, the narrowest photo decides; from 6: one column, the widest decides.
Result lineup(const Input& in, std::int64_t style);
// a: the template's itemRatioArray; sets slot 5's and the last slot's ratios.
Result bento(const Input& in, const std::vector<double>& a);
// a: the template's ratioArray; the style picks the entry and the slots that get ratios (0 to 3).
Result fourGun(const Input& in, const std::vector<double>& a, std::int64_t style);
// Checks the ratio string and the paper flag itself; sets slot 5's ratio in both cases.
Result fiveFamily(const Input& in, const std::vector<double>& a);

// --- Stack, shot, gallery, palette, place, caption and location rules --------------------------------
// The stack measured at W0 x W0: layout 0 takes its content width (at most the navigation bar's
// width) on a W0-high canvas; any other layout its content height (at most Hmax) on a W0-wide one.
Result stackContent(const Input& in, std::int64_t layout, double contentWidth, double contentHeight,
                    double navigationWidth);
// Shot type 1: one photo, 2: two side by side.
Result dualShot(const Input& in, std::int64_t shotType);
// Shot type 3: the slots in one column (the width stays W0 at the cap); 4: two by two.
Result fourShot(const Input& in, std::int64_t shotType);
// Each photo with a 50-point caption band under it; layout 1 a column, any other a row.
Result gallery(const Input& in, std::int64_t layout);
// The first slot's photo ratio, or the canvas ratio for a position above 1 with a ratio string.
Result palettePhotoRatio(const Input& in, std::int64_t position);
Result placeCard(const Input& in);
Result threeInRowWithCaptions(const Input& in, double titleHeight, double subtitleHeight);
// Not capped by Hmax; the width is at most VW.
Result locationRow(const Input& in, double titleHeight, double titleSpacingY);

// --- EXIF, wave, footer and life four rules -------------------------------------------------------------
// The single slot rule, widened (layouts 6 to 9) or lengthened (10 and 11) by the information
// panel measured at the template's current size, `infoWidth` x `infoHeight`, scaled down to fit.
// A panel without a positive size is not scaled by that side.
Result exif(const Input& in, std::int64_t layout, double infoWidth, double infoHeight);
// The canvas ratio q / 1.5, q the item ratio or slot 1's source ratio; paddings do not enter.
Result wave(const Input& in);
// The single slot rule with 1.5 x the footer's height below the photo.
Result singleSlotWithFooter(const Input& in, double footerHeight);
// Style 0: four in a column, 1: four in a row, 2: two by two, other: a W0 square.
Result lifeFour(const Input& in, std::int64_t style);

}  // namespace vl::size_rules
