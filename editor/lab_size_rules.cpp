/*
 * Works out the width and height of a photo layout from one Input that holds the limits, paddings,
 * spacings and slot ratios. The usual path starts at minWidth, adds up the height the slots need
 * there and, if that passes maxHeight, takes maxHeight and solves for the width instead; some
 * rules run the other way, from maxHeight with minWidth as the limit. The arithmetic of a layout
 * is therefore often written twice, once per direction, and both forms have to change together or
 * the size jumps at the limit. Some results also carry slotRatios, pairs of a slot index and the
 * ratio that slot gets in the final size. No rule keeps state between calls, so they can be called
 * in any order.
 */
#include "editor/lab_size_rules.h"

#include "editor/lab_setup_rules.h"

#include <algorithm>
#include <cmath>

namespace vl::size_rules {

namespace {

// Single-precision constants of the rules, as their exact values.
constexpr double k07 = 0.699999988079071;
constexpr double k04 = 0.4000000059604645;
// Equals 0.4 + 0.5 * 1.75, the total factor on `t` in mixedFiveHeight, which mixedFiveWidth
// divides by to get `t` back.
constexpr double k1275 = 1.274999976158142;
constexpr double k5of12 = 0.4166666567325592;
// The reciprocal of k5of12: the five-slot rules multiply by one in one direction and by the other
// in the opposite direction.
constexpr double k24 = 2.4000000953674316;
constexpr double k37of12 = 3.0833332538604736;
constexpr double k01 = 0.10000000149011612;
constexpr double k06 = 0.6000000238418579;

// Cuts towards zero, so 25.9 gives 25 and -0.5 gives 0. The value stays a double, which avoids the
// overflow an integer cast could have.
double whole(double x) { return std::trunc(x); }

// The item ratio in a form that can be divided by; the layouts that size cells by it go through
// here.
double ir(const Input& in) { return usableRatio(in.itemRatio); }

// The three-column grid's height at width `w`.
double gridHeight(const Input& in, double w, double rows) {
    // Two gaps separate three columns, so with w = 330, paddings of 10 and a spacing of 5 a cell
    // is (330 - 20 - 10) / 3 = 100 wide. The height below also adds two gaps, whatever `rows` is.
    const double c = (w - in.paddingLeft - in.paddingRight - 2 * in.itemSpacing) / 3;
    return rows * (c / ir(in)) + 2 * in.itemSpacing + in.paddingTop + in.paddingBottom;
}

// The three-column grid's width at which its height is `h`.
double gridWidth(const Input& in, double h, double rows) {
    // gridHeight solved for `w`: the cell height is what remains after gaps and padding divided by
    // `rows`, and the ratio turns it into a cell width.
    const double s = in.itemSpacing;
    return 3 * ir(in) * (h - in.paddingTop - in.paddingBottom - 2 * s) / rows + in.paddingLeft + in.paddingRight + 2 * s;
}

double mixedFiveHeight(const Input& in, double w) {
    const double s = in.itemSpacing;
    // `t` is 0.7 of the width left after the paddings and one gap. The height is linear in `t`,
    // which is what lets mixedFiveWidth undo it.
    const double t = (w - in.paddingLeft - in.paddingRight - s) * k07;
    return 2 * s + k04 * t + (t - s) * 0.5 * 1.75 + in.paddingTop + in.paddingBottom;
}

double mixedFiveWidth(const Input& in, double h) {
    const double s = in.itemSpacing;
    // The term (t - s) * 0.5 * 1.75 in mixedFiveHeight takes away 0.875 * s, so that amount is
    // added back here before dividing by k1275 and then by k07.
    return (h - 2 * s - in.paddingTop - in.paddingBottom + 0.5 * s * 1.75) / k1275 / k07 + in.paddingLeft +
           in.paddingRight + s;
}

// Leaves slotRatios as Result sets it up; rules that fix the ratio of single slots fill it in
// afterwards.
Result sized(double w, double h) {
    Result r;
    r.width = w;
    r.height = h;
    return r;
}

}  // namespace

// A positive target ratio replaces the source ratio. The result can still be zero or not finite,
// so callers pass it through usableRatio before dividing by it.
double SlotInput::photoRatio() const { return targetRatio > 0 ? targetRatio : sourceRatio; }

// Guards the divisions in the rules: zero, negative, infinite and NaN ratios are all swapped for
// `fallback`. The fallback itself is not checked.
double usableRatio(double ratio, double fallback) {
    return std::isfinite(ratio) && ratio > 0 ? ratio : fallback;
}

// An index past the last slot counts as a square photo, so rules may ask for a fixed number of
// photos without checking how many slots there are.
double photoRatioAt(const Input& in, std::size_t index) {
    return index < in.slots.size() ? usableRatio(in.slots[index].photoRatio()) : 1;
}

// Only a colon is looked for; the text is not parsed, and the number used for sizing comes from
// canvasRatio.
bool hasRatioString(const Input& in) { return in.canvasRatioString.find(':') != std::string::npos; }

bool paperUsesCanvasRatio(const Input& in) { return hasRatioString(in) || in.isPaper; }

Result canvasRatio(const Input& in) {
    const double cr = usableRatio(in.canvasRatio);
    // Ratios are width over height. With minWidth 300, ratio 0.5 and maxHeight 500 the first
    // height is 600, so the result becomes 250 by 500.
    double w = in.minWidth, h = w / cr;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = h * cr;
    }
    return sized(w, h);
}

// Follows the same steps as canvasRatio, with the first slot's photo in place of the canvas;
// without slots the photo counts as square.
Result photoRatio(const Input& in) {
    const double p = photoRatioAt(in, 0);
    double w = in.minWidth, h = w / p;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = p * h;
    }
    return sized(w, h);
}

Result fixedFactor(const Input& in, double k) {
    // `k` is height over width, the reverse of the ratios elsewhere, so the height is multiplied
    // by it and the width divided.
    const double f = usableRatio(k);
    double w = in.minWidth, h = w * f;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = h / f;
    }
    return sized(w, h);
}

// Outside the height limit the width comes from gridWidth, so the cells keep their item ratio
// while the whole grid shrinks.
Result threeColumnGrid(const Input& in, double rows) {
    double w = in.minWidth, h = gridHeight(in, w, rows);
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = gridWidth(in, h, rows);
    }
    return sized(w, h);
}

Result squareOverGrid(const Input& in) {
    // The three-row grid only decides whether minWidth can be used. When it fits, the height
    // returned is minWidth, not the height of the grid.
    if (gridHeight(in, in.minWidth, 3) <= in.maxHeight) return sized(in.minWidth, in.minWidth);
    return sized(gridWidth(in, in.maxHeight, 3), in.maxHeight);
}

Result squareOverMixedFive(const Input& in) {
    // The same test as in squareOverGrid, made with the five-slot arrangement: its height picks
    // the branch, and the fitting case returns a square.
    if (mixedFiveHeight(in, in.minWidth) <= in.maxHeight) return sized(in.minWidth, in.minWidth);
    return sized(mixedFiveWidth(in, in.maxHeight), in.maxHeight);
}

Result fiveInRow(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop;
    // The left padding stands for both sides and the top padding for both ends. With 240 of inner
    // width and an item ratio of 1, the content is 240 * 5 / 12 = 100 high.
    double w = in.minWidth, h = (w - 2 * L) * k5of12 / ir(in) + 2 * T;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = ir(in) * (h - 2 * T) * k24 + 2 * L;
    }
    return sized(w, h);
}

Result fiveInColumn(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop;
    // Begins at maxHeight because this arrangement is tall: its content is 12/5 as high as wide at
    // an item ratio of 1. minWidth acts as the upper limit for the width here.
    double h = in.maxHeight, w = ir(in) * (h - 2 * T) * k5of12 + 2 * L;
    if (w > in.minWidth) {
        w = in.minWidth;
        h = (w - 2 * L) / ir(in) * k24 + 2 * T;
    }
    return sized(w, h);
}

Result bigPhotoOverRow(const Input& in, std::size_t count) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom;
    const double p0 = photoRatioAt(in, 0);
    double q = 0;
    // Photos sharing one row height have a combined ratio equal to the sum of their ratios. With
    // ratios 1, 1 and 1 the row is 3 times as wide as high, so an inner width of 300 makes it 100
    // high.
    for (std::size_t i = 1; i <= count; ++i) q += photoRatioAt(in, i);
    q = usableRatio(q);
    const double w0 = in.minWidth - L - R;
    double w = in.minWidth, h = w0 / p0 + w0 / q + T + B;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        // Both bands are as wide as the inner area, so their heights add up to that width times (1
        // / p0 + 1 / q); dividing by the sum recovers the width.
        w = (h - T - B) / (1 / p0 + 1 / q) + L + R;
    }
    return sized(w, h);
}

Result fiveCollage(const Input& in) {
    Result r;
    // `u` is the height of one of two equal bands, and the fixed 96 and 8 are taken off before
    // scaling. For minWidth 804 it is 700 * 6 / 7 = 600, which gives a height of 2 * 600 + 104 =
    // 1304.
    double u = (in.minWidth - 96 - 8) * 6 / 7;
    if (paperUsesCanvasRatio(in)) {
        r = canvasRatio(in);
        // The canvas ratio fixes the outer size in this branch, so only the band height gives way
        // when two bands do not fit; the width stays as canvasRatio returned it.
        if (r.height < 2 * u + 8 + 96) u = (r.height - 8 - 96) * 0.5;
    } else {
        r = sized(in.minWidth, 2 * u + 8 + 96);
        if (r.height > in.maxHeight) {
            u = (in.maxHeight - 8 - 96) * 0.5;
            // Undoes the 6 / 7 step. With maxHeight 1004, `u` is 450 and the width is 525 + 104 =
            // 629.
            r = sized(u * 7 / 6 + 8 + 96, in.maxHeight);
        }
    }
    // Uses the final `u`, so it has to follow both branches. Half of `u` less the gap, over `u`:
    // 392 / 400 * 0.5 = 0.49 for a band of 400. The checks keep the division valid and make sure
    // slot 2 exists.
    if (u > 0 && in.slots.size() > 2) r.slotRatios.push_back({2, (u - 8) / u * 0.5});
    return r;
}

Result threeCollage(const Input& in, std::int64_t style) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom;
    const double s = in.itemSpacing, i = ir(in);
    double b = 1;
    if (style == 0 || style == 1) {
        b = photoRatioAt(in, 0);
    } else if (style == 2 || style == 3) {
        // Styles 2 and 3 take the third slot as the large one. With fewer slots the last one is
        // used, and the empty case is split off so that size() - 1 cannot wrap around.
        b = photoRatioAt(in, in.slots.size() > 2 ? 2 : (in.slots.empty() ? 0 : in.slots.size() - 1));
    } else {
        b = in.itemRatio > 0 ? in.itemRatio : usableRatio(in.slots.empty() ? 1 : in.slots[0].sourceRatio);
    }
    b = usableRatio(b);
    const double G = in.minWidth - s - L - R;
    double w = in.minWidth, h = 0;
    if (style == 1 || style == 3) {
        // Styles 1 and 3 put the large slot across the full width and two slots of width `x` in a
        // row with it, so its width is 2 * x + s.
        double x = G * 0.5;
        h = (2 * x + s) / b + s + x / i + T + B;
        if (h > in.maxHeight) {
            h = in.maxHeight;
            // Every part that does not grow with `x` is taken off first, including s / b, the
            // height the gap adds to the large slot.
            x = (h - T - B - s - s / b) / (2 / b + 1 / i);
            w = 2 * x + s + L + R;
        }
    } else {
        // `y` is the height of one of two stacked slots; the large slot beside them is 2 * y + s
        // high. With G = 306, s = 6 and both ratios 1, y is 300 / 3 = 100, and the widths 206 and
        // 100 add up to 306.
        double y = (G - s * b) / (2 * b / i + 1) / i;
        h = 2 * y + s + T + B;
        if (h > in.maxHeight) {
            h = in.maxHeight;
            y = (h - T - B - s) * 0.5;
            w = (2 * y + s) * b + i * y + s + L + R;
        }
    }
    return sized(w, h);
}

Result arrangedGrid(const Input& in) {
    const double s = in.itemSpacing;
    // Four spacings go with three cells because the outer margins are spacings as well; the
    // paddings play no part in this rule.
    double w = in.minWidth, h = 3 * ((w - 4 * s) / 3 / ir(in)) + 4 * s;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = 3 * ((h - 4 * s) / 3 * ir(in)) + 4 * s;
    }
    return sized(w, h);
}

Result tangram(const Input& in) {
    // Cells are whole units. A minWidth of 341 gives 100.33, cut to 100, while the width returned
    // in this case stays 341. When the height limit applies, the width is rebuilt from the whole
    // cell.
    const double c = whole((in.minWidth - 40) / 3);
    double w = in.minWidth, h = c * k37of12 + 40;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = 3 * whole((h - 40) / k37of12) + 40;
    }
    return sized(w, h);
}

Result heartGrid(const Input& in) {
    const double s = in.itemSpacing;
    // Eleven columns with ten gaps and ten rows with nine. For minWidth 300, spacing 2 and ratio 1
    // a cell is 280 / 11 cut to 25, so the size is 295 by 268: cutting the cells makes the grid
    // narrower than minWidth.
    double cw = whole((in.minWidth - 10 * s) / 11), ch = whole(cw / ir(in));
    double w = 11 * cw + 10 * s, h = whole(9 * s + 10 * ch);
    if (h > in.maxHeight) {
        // The order is reversed here: the cell height is cut first and the width follows from it,
        // so ten rows and their gaps stay within maxHeight.
        ch = whole((in.maxHeight - 9 * s) * k01);
        cw = whole(ir(in) * ch);
        w = whole(11 * cw + 10 * s);
        h = whole(in.maxHeight);
    }
    return sized(whole(w), h);
}

Result frescoStrip(const Input& in) {
    if (in.slots.empty()) {
        const double w = whole(in.minWidth);
        // The product is computed in single precision and then widened, so it can differ in the
        // last digits from the double product used when there are slots.
        return sized(w, double(0.75f * float(w)));
    }
    const double h = 0.75 * in.minWidth;
    const double slotHeight = h - 3 * in.paddingTop;
    double total = 0;
    for (const SlotInput& slot : in.slots) {
        const double r = in.itemRatio > 0 ? in.itemRatio : slot.sourceRatio;
        // Cutting after each addition makes the total depend on the running sum. Two slots of
        // ratio 0.75 at height 101 with spacing 4 run 75, 79, 154, 158 and end at 154 after the
        // last gap is removed; exact sums would give 155.5. Collecting the additions into one
        // would change widths.
        total = whole(total + r * slotHeight);
        total = whole(total + in.itemSpacing);
    }
    double w = whole(whole(total - in.itemSpacing) + 2 * in.paddingLeft);
    // viewWidth is the upper limit here, since a strip may be wider than minWidth. The height does
    // not change with the cut.
    if (in.viewWidth < w) w = whole(in.viewWidth);
    return sized(w, h);
}

Result mirrorPair(const Input& in, std::int64_t position) {
    const double L = in.paddingLeft, T = in.paddingTop, p = photoRatioAt(in, 0);
    double w = in.minWidth, h = 0;
    // Positions 1 and 2 place the two copies side by side, the others stack them. For a ratio of
    // 1.5 and an inner width of 300 the content is 100 high side by side and 400 high when
    // stacked.
    if (position == 1 || position == 2) {
        h = (w - 2 * L) * 0.5 / p + 2 * T;
        if (h > in.maxHeight) {
            h = in.maxHeight;
            w = 2 * p * (h - 2 * T) + 2 * L;
        }
    } else {
        h = 2 * (w - 2 * L) / p + 2 * T;
        if (h > in.maxHeight) {
            h = in.maxHeight;
            w = p * (h - 2 * T) * 0.5 + 2 * L;
        }
    }
    return sized(w, h);
}

Result phonePair(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, sy = in.spacingY;
    // With a single slot front() and back() are the same one, so its device ratio counts for both
    // phones.
    const double d1 = usableRatio(in.slots.empty() ? 0 : in.slots.front().deviceRatio);
    const double d2 = usableRatio(in.slots.empty() ? 0 : in.slots.back().deviceRatio);
    // `k` is the height both devices share at maxHeight. spacingY comes off it once, which is why
    // it is added back once when the height is solved from the width.
    const double k = in.maxHeight - 2 * T - sy;
    double h = in.maxHeight, w = 2 * L + d1 * k + d2 * k + s;
    if (w > in.minWidth) {
        w = in.minWidth;
        h = 2 * T + (w - 2 * L - s) / (d1 + d2) + sy;
    }
    return sized(w, h);
}

Result pyramid(const Input& in, std::int64_t layout) {
    const double L = in.paddingLeft, T = in.paddingTop;
    // Six cells run along the long side and two across it. For viewWidth 620 and a left padding of
    // 10 a cell is 100 wide. Each layout fixes one side and takes the other as it comes, with no
    // further limit.
    if (layout == 0) return sized(in.viewWidth, 2 * ((in.viewWidth - 2 * L) / 6 / ir(in)) + 2 * T);
    return sized(2 * ((in.maxHeight - 2 * T) / 6 * ir(in)) + 2 * L, in.maxHeight);
}

Result triangle(const Input& in) {
    // Three cells in each direction and neither padding nor spacing, so the whole has the same
    // ratio as one item.
    double w = in.minWidth, h = (w / 3 / ir(in)) * 3;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = (h / 3 * ir(in)) * 3;
    }
    return sized(w, h);
}

Result framedPhoto(const Input& in) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom;
    const SlotInput slot = in.slots.empty() ? SlotInput{} : in.slots.front();
    const double p = in.itemRatio > 0 ? in.itemRatio : usableRatio(slot.sourceRatio);
    double w = in.minWidth;
    // The slot's borders lie inside the paddings and do not scale, so they are taken off before
    // the ratio is applied and added again on the other axis.
    double h = (w - L - R - slot.borderLeft - slot.borderRight) / p + slot.borderTop + slot.borderBottom + T + B;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = (h - T - B - slot.borderTop - slot.borderBottom) * p + slot.borderLeft + slot.borderRight + L + R;
    }
    return sized(w, h);
}

Result digits(const Input& in, std::size_t digitCount) {
    // Converted before the subtraction below, so `n - 1` is done in floating point and a count of
    // 0 cannot wrap around.
    const double n = double(digitCount);
    // The width is split into 6 cells for a single digit and 9 for more, and 7 cells make the
    // height. At viewWidth 360 and ratio 1 that is 60 * 7 = 420 for one digit and 40 * 7 = 280 for
    // two.
    double h = in.viewWidth / (digitCount > 1 ? 9 : 6) / ir(in) * 7, e = in.viewWidth;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        e = ir(in) * in.maxHeight * 6;
    }
    const double w = std::min(in.viewWidth, e * n + in.itemSpacing * (n - 1) + 2 * in.paddingLeft);
    return sized(w, h);
}

Result wideDeviceCanvas(const Input& in) {
    const double cr = usableRatio(in.canvasRatio);
    // A landscape canvas may start from viewWidth; square and portrait ones start from minWidth.
    double w = cr > 1 ? in.viewWidth : in.minWidth, h = w / cr;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = h * cr;
    }
    return sized(w, h);
}

Result heroStrips(const Input& in, std::int64_t type) {
    const double s = in.itemSpacing, i = ir(in);
    const double k = in.slots.empty() ? 3 : double(in.slots.size());
    // Two slots take half of minWidth each; other counts take a third each, so four slots of 100
    // with gaps of 10 come to 430 before the limit by viewWidth.
    const double c = k == 2 ? in.minWidth / 2 : in.minWidth / 3;
    double w = 0, h = 0;
    if (type == 1 || type == 4 || type == 5) {
        const double a = in.isPad ? in.minWidth * k06 : in.minWidth;
        // A strip is at least 120 high and at least its share of maxHeight. Unless it is replaced
        // below, the strips together therefore reach maxHeight, and the min below holds them there
        // when gaps or the 120 push them past it.
        double strip = std::max(in.maxHeight / k, 120.0);
        w = c * i;
        if (c * i < a) {
            w = a;
            strip = a * i;
        }
        h = std::min(k * strip + s * (k - 1), in.maxHeight);
    } else {
        h = std::min(c / i, 0.75 * in.maxHeight);
        w = k * c + s * (k - 1);
    }
    return sized(std::min(w, in.viewWidth), h);
}

Result fourCards(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    double f = in.minWidth - 2 * L;
    Result r = sized(in.minWidth, 2 * T + 1.75 * f + s);
    if (r.height > in.maxHeight) {
        f = (in.maxHeight - 2 * T - s) / 1.75;
        r = sized(f + 2 * L, in.maxHeight);
    }
    // Half of the final inner width after one gap, so 2 * g + s is `f` again. For f = 210 and s =
    // 10 the last slot gets 100 / 210, about 0.476. The empty check also stops size() - 1 from
    // wrapping.
    const double g = (f - s) * 0.5;
    if (!in.slots.empty() && g > 0 && 2 * g + s > 0) r.slotRatios.push_back({in.slots.size() - 1, g / (2 * g + s)});
    return r;
}

// --- Collage, widget and device rules ----------------------------------------------------------------

namespace {

constexpr double k12 = 1.2000000476837158;
constexpr double k26 = 2.5999999046325684;
constexpr double k2446 = 2.446666717529297;
constexpr double k032 = 0.3199999928474426;
constexpr double k08 = 0.800000011920929;
constexpr double k22 = 2.200000047683716;
constexpr double k4277 = 4.277777671813965;

// A missing entry is treated like a ratio of 0, so the rules can read fixed positions from a short
// list and still get a divisor from usableRatio.
double entry(const std::vector<double>& a, std::size_t i) { return usableRatio(i < a.size() ? a[i] : 0); }

// A capped rule: h(W0) unless above Hmax, then Hmax and w(Hmax).
template <class H, class W>
Result capped(const Input& in, H&& height, W&& width) {
    // `height` runs once at minWidth, and `width` only when the limit is passed, with exactly
    // maxHeight. The width it returns is not compared with minWidth again, so the two functions
    // need to be inverses of each other.
    double w = in.minWidth, h = height(w);
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = width(h);
    }
    return sized(w, h);
}

}  // namespace

Result singleSlot(const Input& in, double ratio) {
    // The explicit ratio comes first, then the item ratio, then the first slot's source ratio.
    // Passing 0 therefore asks for the ratio stored in the input.
    const double q = ratio > 0 ? usableRatio(ratio)
                     : in.itemRatio > 0 ? usableRatio(in.itemRatio)
                                        : usableRatio(in.slots.empty() ? 0 : in.slots.front().sourceRatio);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom;
    return capped(in, [&](double w) { return (w - L - R) / q + T + B; },
                  [&](double h) { return q * (h - T - B) + L + R; });
}

Result centredSingleSlot(const Input& in) {
    // Chooses the ratio like singleSlot but without an explicit one, and doubles the left and top
    // paddings so the slot stays in the middle.
    const double q = in.itemRatio > 0 ? usableRatio(in.itemRatio)
                                      : usableRatio(in.slots.empty() ? 0 : in.slots.front().sourceRatio);
    const double L = in.paddingLeft, T = in.paddingTop;
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L) / q; }, [&](double h) { return 2 * L + q * (h - 2 * T); });
}

Result fiveCards(const Input& in, double deviceRatio) {
    const double c = deviceRatio > 0 ? usableRatio(deviceRatio) : ir(in);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, W0 = in.minWidth;
    // Five cards fit the width on a pad, while elsewhere two do. With minWidth 320, padding 10 and
    // spacing 10, `k` is 58 on a pad and 145 otherwise.
    double k = in.isPad ? (W0 - 2 * L - 4 * s) / 5 : (W0 - 2 * L - s) * 0.5;
    double h = k / c * k12 + 2 * T;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        k = c * (h - 2 * T) / k12;
    }
    // Five cards of 145 would be far wider than minWidth, so the width is held at it. Once the
    // height limit has made the cards small enough, their real total is used.
    return sized(std::min(2 * L + 5 * k + 4 * s, W0), h);
}

Result oddRatio(const Input& in, double oddRatio) {
    const double o = usableRatio(oddRatio);
    const double L = in.paddingLeft, T = in.paddingTop;
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L) / o; }, [&](double h) { return (h - 2 * T) * o + 2 * L; });
}

Result fishDiamond(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    // The content is half as high as it is wide after the two gaps: an inner 200 gives a height of
    // 100, and the width doubles it back.
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L - 2 * s) * 0.5; },
                  [&](double h) { return 2 * L + 2 * (h - 2 * T) + 2 * s; });
}

Result loveLayout(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    return capped(in,
                  [&](double w) {
                      const double u = (w - 2 * L - 2 * s) / k26;
                      return 2 * T + 2 * s + u / 0.75 + k04 * u / 0.75 + 0.5 * (k032 * u * 9 * 0.0625) +
                             0.75 * (k08 * u * 0.5);
                  },
                  [&](double h) { return 2 * L + 2 * s + k26 * (h - 2 * T - 2 * s) / k2446; });
}

Result groupCentre(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    // Four cells with three gaps go down, while the width gives up only two gaps. With minWidth
    // 300, paddings 10 and spacing 4 a cell is 68 and the height 20 + 272 + 12 = 304; the reverse
    // step returns 300 for 304.
    return capped(in, [&](double w) { return 2 * T + 4 * ((w - 2 * L - 2 * s) / 4) + 3 * s; },
                  [&](double h) { return 2 * L + (h - 2 * T - 4 * s) + 3 * s; });
}

Result phoneThree(const Input& in, std::int64_t style) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    double d = 0;
    // Phones of equal height have a combined width of that height times the sum of their ratios.
    // The loop runs three times whatever the slot count, so a missing phone still takes up room.
    for (std::size_t i = 0; i < 3; ++i) d += usableRatio(i < in.slots.size() ? in.slots[i].deviceRatio : 0);
    // Styles 0 and 2 set aside two vertical spacings and the others one. This is taken off before
    // the phone height is known, so it does not scale with the phones.
    const double g = (style == 0 || style == 2) ? 2 * in.spacingY : in.spacingY;
    double h = in.maxHeight, w = 2 * L + 2 * s + d * (h - 2 * T - g);
    if (w > in.minWidth) {
        w = in.minWidth;
        h = 2 * T + g + (w - 2 * L - 2 * s) / d;
    }
    return sized(w, h);
}

Result sandwich(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, r = ir(in);
    // Two columns and three rows of items: one gap comes off the width, two are added to the
    // height.
    return capped(in, [&](double w) { return 2 * T + 3 * ((w - 2 * L - s) / 2) / r + 2 * s; },
                  [&](double h) { return 2 * L + 2 * r * (h - 2 * T - 2 * s) / 3 + s; });
}

Result threeInRow(const Input& in, double ratio) {
    const double r = usableRatio(ratio);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    // The ratio comes from the caller, not from the input. Three cells share the width after two
    // gaps, and a single row sets the height.
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L - 2 * s) / 3 / r; },
                  [&](double h) { return 2 * L + 3 * r * (h - 2 * T) + 2 * s; });
}

Result threeInColumn(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, r = ir(in);
    return capped(in, [&](double w) { return 2 * T + 3 * (w - 2 * L) / r + 2 * s; },
                  [&](double h) { return 2 * L + r * (h - 2 * T - 2 * s) / 3; });
}

Result sixLayout(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    // A cell is a quarter of the width left after two gaps, and two cells with one gap make the
    // height. An inner width of 400 plus gaps gives 200 plus one gap.
    return capped(in, [&](double w) { return 2 * T + 2 * ((w - 2 * L - 2 * s) / 4) + s; },
                  [&](double h) { return 2 * L + 2 * (h - 2 * T - s) + 2 * s; });
}

Result staggered(const Input& in, bool horizontal) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    const double W0 = in.minWidth, r = ir(in);
    const double cw = (W0 - L - R - s) / 3, ch = cw / r;
    // Slots are paired up and an odd one takes a whole line, so 5 slots give 3.
    const double m = double(std::ceil(float(in.slots.size()) * 0.5f));
    if (horizontal) {
        double h = 3 * ch + T + B + s, w = 0;
        if (h > in.maxHeight) {
            h = in.maxHeight;
            w = m * r * (h - T - B - s) / 3 + L + R + 2 * s;
        } else {
            w = m * cw + L + R;
        }
        return sized(std::min(w, W0), h);
    }
    // The other direction keeps the full width and simply cuts the height at maxHeight; the width
    // is not narrowed to match.
    return sized(W0, std::min(m * ch + T + B + 2 * s, in.maxHeight));
}

Result croissant(const Input& in, bool vertical) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, r = ir(in);
    if (vertical) {
        // Three and a half items and four gaps fill the long side, and a single item fills the
        // short one. The upright form starts from maxHeight, the lying one from minWidth.
        double h = in.maxHeight, w = 2 * L + r * (h - 2 * T - 4 * s) / 3.5;
        if (w > in.minWidth) {
            w = in.minWidth;
            h = 2 * T + 4 * s + 3.5 * (w - 2 * L) / r;
        }
        return sized(w, h);
    }
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L - 4 * s) / 3.5 / r; },
                  [&](double h) { return 2 * L + 4 * s + 3.5 * r * (h - 2 * T); });
}

Result avatar(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, r = ir(in);
    double h = in.maxHeight;
    // Four units and three gaps fill the height; three of the units plus one gap, scaled by the
    // ratio, set the width. With u = 100, s = 10 and ratio 1 the width is 2 * L + 10 + 310.
    const double u = (h - 2 * T - 3 * s) / 4;
    double w = 2 * L + s + r * (3 * u + s);
    if (w > in.minWidth) {
        w = in.minWidth;
        h = 2 * T + 3 * s + 4 * (w - 2 * L - s - s * r) / (3 * r);
    }
    return sized(w, h);
}

Result vein(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, r = ir(in);
    // Two full-width items on top of each other with no gap, so the spacing does not enter.
    return capped(in, [&](double w) { return 2 * T + 2 * (w - 2 * L) / r; }, [&](double h) { return 2 * L + r * (h - 2 * T) / 2; });
}

Result phoneAndTablet(const Input& in, double phoneRatio, double padRatio) {
    const double p = usableRatio(phoneRatio), t = usableRatio(padRatio);
    const double L = in.paddingLeft, T = in.paddingTop;
    // The phone is 0.75 as high as the tablet, so the pair is t + 0.75 * p times as wide as the
    // tablet is high. For ratios 0.5 and 0.75 that is 1.125, and an inner width of 450 gives a
    // height of 400.
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L) / (0.75 * p / t + 1) / t; },
                  [&](double h) { return 2 * L + (h - 2 * T) * (t + 0.75 * p); });
}

Result threeLean(const Input& in, double ratio, double ratioSpacing) {
    const double r = usableRatio(ratio);
    // Three slots overlapping by g each: a spacing of 1.5 or more would leave no width at all.
    const double f = usableRatio(3 - 2 * ratioSpacing, 3);
    const double L = in.paddingLeft, T = in.paddingTop;
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L) / f / r; }, [&](double h) { return 2 * L + r * (h - 2 * T) * f; });
}

Result wolfskin(const Input& in, double firstItemRatio) {
    const double r = ir(in), f = usableRatio(firstItemRatio);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    return capped(in,
                  [&](double w) {
                      // `x` is the width of the narrow column. Three of its cells with two gaps
                      // set the height of the large item, whose width is that height times `f`.
                      // Without spacing, for r = 1, f = 0.5 and an inner width of 250, x is 100,
                      // and 300 * 0.5 + 100 gives 250 again.
                      const double x = (w - L - R - 7 * s - 2 * s * f) / (3 * f / r + 1);
                      return 3 * x / r + 8 * s + T + B;
                  },
                  [&](double h) {
                      // `y` is the height of one narrow cell, the x / r of the other direction.
                      const double y = (h - T - B - 8 * s) / 3;
                      return (3 * y + 2 * s) * f + r * y + 7 * s + L + R;
                  });
}

Result colourTubes(const Input& in, double ratio) {
    const double r = usableRatio(ratio);
    const double n = double(in.slots.size());
    // Up to two tubes take half the width each. With more, 2.2 tubes span it, so the third shows
    // in part.
    double w = in.minWidth, h = (in.slots.size() <= 2 ? w * 0.5 : w / k22) / r;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        // Once the height is limited the width comes from the real number of tubes, held at
        // minWidth when they would still run past it.
        w = std::min(r * h * n, in.minWidth);
    }
    return sized(w, h);
}

Result textMask(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, B = in.paddingBottom, r = ir(in);
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L) / r; }, [&](double h) { return r * (h - T - B) + 2 * L; });
}

Result eightCollage(const Input& in, const std::vector<double>& a) {
    const double a0 = entry(a, 0), a1 = entry(a, 1), a2 = entry(a, 2);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    // `c` is the width of one of three columns. It is replaced when the height limit applies,
    // because the slot ratios below need the final value.
    double c = (in.minWidth - L - R - 2 * s) / 3;
    double w = in.minWidth, h = c / a0 + c / a1 + c / a2 + 2 * s + T + B;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        c = (h - T - B - 2 * s) / (1 / a0 + 1 / a1 + 1 / a2);
        w = 3 * c + 2 * s + L + R;
    }
    Result result = sized(w, h);
    // Two slots share one column's height with a gap between them. For an inner height of 410 and
    // a gap of 10 each is 200 high, so a column of 100 gives slots 3 and 4 a ratio of 0.5.
    const double half = (h - T - B - s) * 0.5;
    if (half > 0 && c > 0) result.slotRatios = {{3, c / half}, {4, c / half}};
    return result;
}

Result loveNine(const Input& in, const std::vector<double>& a) {
    const double a0 = entry(a, 0), a1 = entry(a, 1);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    return capped(in,
                  [&](double w) {
                      // The inner width is two and a half units plus two gaps. One unit at ratio
                      // a0 and three at a1 are stacked with three gaps, and the reverse step
                      // divides by the same sum of reciprocals.
                      const double u = (w - L - R - 2 * s) / 2.5;
                      return u / a0 + 3 * u / a1 + 3 * s + T + B;
                  },
                  [&](double h) { return 2.5 * ((h - T - B - 3 * s) / (1 / a0 + 3 / a1)) + 2 * s + L + R; });
}

Result fiveSide(const Input& in, const std::vector<double>& a) {
    const double a0 = entry(a, 0), a1 = entry(a, 1);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    // Solves the width for the shared height `e`: two slots of width e * a0, a middle part of (e -
    // s) * a1 and three gaps. With a0 = 0.5, a1 = 1, s = 10 and an inner width of 420 this gives
    // 400 / 2 = 200, and 200 + 190 + 30 is 420 again.
    double e = (in.minWidth - L - R - 3 * s + s * a1) / (a1 + 2 * a0);
    double w = in.minWidth, h = e + T + B;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        e = h - T - B;
        w = 2 * e * a0 + 3 * s + (e - s) * a1 + L + R;
    }
    Result result = sized(w, h);
    if (e > 0) result.slotRatios = {{3, 2 * ((e - s) * a1 + s) / e}};
    return result;
}

Result eightHorn(const Input& in) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    const double r = ir(in);
    return capped(in,
                  [&](double w) {
                      // `v` is a column width. The tallest stack is 4.25 columns high with part of
                      // a gap added, and since that part is divided by the ratio too, the reverse
                      // step takes off 0.75 * s / r and not 0.75 * s.
                      const double v = (w - L - R - 2 * s) / 3;
                      return (4.25 * v + 0.75 * s) / r + 2 * s + T + B;
                  },
                  [&](double h) { return 3 * r * (h - T - B - 2 * s - 0.75 * s / r) / 4.25 + 2 * s + L + R; });
}

Result fourFamily(const Input& in, const std::vector<double>& a) {
    const double a0 = entry(a, 0), a1 = entry(a, 1), a3 = entry(a, 3);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    // The top has one slot of ratio a0 beside two stacked ones of ratio a1. If a stacked slot is y
    // high, a0 * (2 * y + s) + s + a1 * y fills the width, which makes `k` the factor of `y`. Slot
    // 3 lies below across the full width.
    const double k = 2 * a0 + a1;
    return capped(in,
                  [&](double w0) {
                      const double w = w0 - L - R;
                      return 2 * (w - s - s * a0) / k + w / a3 + 2 * s + T + B;
                  },
                  [&](double h) { return (h - T - B - 2 * s + 2 * s * (a0 + 1) / k) / (2 / k + 1 / a3) + L + R; });
}

Result fiveTravel(const Input& in, const std::vector<double>& a) {
    const double a0 = entry(a, 0), a2 = entry(a, 2);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    return capped(in,
                  [&](double w) { return 2 * (w - L - R - 3 * s - 2 * s * a2) / ((4 * a2 + 2) * a0) + s + T + B; },
                  [&](double h) {
                      const double c = h - T - B;
                      return (c - s) * a0 + 2 * c * a2 + 3 * s + L + R;
                  });
}

Result pieceFive(const Input& in) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    return capped(in,
                  [&](double w) {
                      // The three stacked parts are 1, 16/9 and 1.5 times `t`, together the k4277
                      // of the reverse step: t = 90 gives 90 + 160 + 135 = 385.
                      const double t = (w - L - R - s) / 3;
                      return t + 16 * t / 9 + 1.5 * t + 2 * s + T + B;
                  },
                  [&](double h) { return 3 * (h - T - B - 2 * s) / k4277 + s + L + R; });
}

// The widget's size is fixed by the caller, so neither minWidth nor maxHeight is applied.
Result widgetSize(double widgetWidth, double widgetHeight) { return sized(widgetWidth, widgetHeight); }

double widgetCornerRadius(double height) {
    // The product is taken in single precision and then widened; a height of 100 gives about
    // 13.92. Doing it in double would change the last digits.
    return static_cast<double>(static_cast<float>(height) * 0.13924050331115723f);
}

Result lineup(const Input& in, std::int64_t style) {
    const bool column = style >= 6;
    // The starting value takes part in the comparison, so the item ratio can win over all the
    // slots.
    double r = in.itemRatio > 0 ? in.itemRatio : (in.slots.empty() ? 1 : in.slots.front().sourceRatio);
    for (const SlotInput& slot : in.slots) {
        const double x = slot.photoRatio();
        // A column needs the largest ratio and a row the smallest. With a starting ratio of 1 and
        // photos of 1.5 and 0.75, a column uses 1.5 and a row 0.75. A NaN fails both comparisons
        // and is passed over.
        if (column ? x > r : x < r) r = x;
    }
    r = usableRatio(r);
    const double n = in.slots.empty() ? 1 : static_cast<double>(in.slots.size());
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    if (column)
        return capped(in, [&](double w) { return 2 * T + n * (w - L) / r + (n - 1) * s; },
                      [&](double h) { return r * (h - 2 * T - (n - 1) * s) / n + L; });
    return capped(in, [&](double w) { return T + (w - 2 * L - (n - 1) * s) / n / r; },
                  [&](double h) { return n * r * (h - T) + (n - 1) * s + 2 * L; });
}

Result bento(const Input& in, const std::vector<double>& a) {
    const double a0 = entry(a, 0), a1 = entry(a, 1), a2 = entry(a, 2), a5 = entry(a, 5), a6 = entry(a, 6);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    double c = (in.minWidth - 2 * L - 3 * s) / 4;
    double S = c / a0 + c / a1;
    double w = in.minWidth, h = 2 * T + S + s;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        c = (h - 2 * T - s) / (1 / a0 + 1 / a1);
        w = 2 * L + 4 * c + 3 * s;
        // The column height has to be rebuilt from the smaller `c`, as the ratio of the last slot
        // is taken from it.
        S = c / a0 + c / a1;
    }
    Result result = sized(w, h);
    const double wide = 2 * c + s;
    // What is left for slot 4 beneath slot 2 so that it ends level with slots 5 and 6. The gaps on
    // both sides cancel out.
    const double fifth = c / a5 + c / a6 - c / a2;
    // The rest of the column under slots 5 and 6. With c = 100, s = 10, a0 = 0.5 and the other
    // ratios 1, the column is 300, so this is 90; `wide` is 210, giving about 2.33 here and 2.1
    // for slot 4. A zero or negative rest adds no ratio.
    const double last = S - c / a5 - c / a6 - s;
    if (c > 0 && fifth > 0) result.slotRatios.push_back({4, wide / fifth});
    if (c > 0 && !in.slots.empty() && last > 0) result.slotRatios.push_back({in.slots.size() - 1, wide / last});
    return result;
}

Result fourGun(const Input& in, const std::vector<double>& a, std::int64_t style) {
    // Styles 1 and 3 have the large slot at the end of the list, the others at the start. An empty
    // list falls through to entry(), which supplies its fallback.
    const double ratio = (style == 1 || style == 3) && !a.empty() ? entry(a, a.size() - 1) : entry(a, 0);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    double hw = (in.minWidth - L - R - s) * 0.5, e = hw / ratio;
    double w = in.minWidth, h = e + T + B;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        e = h - T - B;
        hw = e * ratio;
        w = 2 * hw + s + L + R;
    }
    Result result = sized(w, h);
    if (hw <= 0 || e - s <= 0) return result;
    // The half beside the large slot holds two small slots over or under a wide one. With hw =
    // 200, e = 210 and s = 10, small is 190 / 200 = 0.95 and wide is 400 / 200 = 2; halving both
    // sides of the small slot cancels out.
    const double small = (hw - s) / (e - s), wide = 2 * hw / (e - s);
    switch (style) {
        case 0: result.slotRatios = {{1, wide}, {2, small}, {3, small}}; break;
        case 1: result.slotRatios = {{0, wide}, {1, small}, {2, small}}; break;
        case 2: result.slotRatios = {{1, small}, {2, small}, {3, wide}}; break;
        case 3: result.slotRatios = {{0, small}, {1, small}, {2, wide}}; break;
        default: break;
    }
    return result;
}

Result fiveFamily(const Input& in, const std::vector<double>& a) {
    const double a0 = entry(a, 0), a1 = entry(a, 1), a2 = entry(a, 2);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    Result result;
    double w = 0;
    if (paperUsesCanvasRatio(in)) {
        result = canvasRatio(in);
        // `w` is the inner width less one gap, the total shared by the slots of a row. A canvas
        // that is too low reduces only `w`; the outer size stays.
        w = result.width - L - R - s;
        if (w / (a0 + a1) + w / a2 + 2 * s + T + B > result.height)
            w = (a0 + a1) * (result.height - T - B - 2 * s) / (a0 / a2 + 1 + a1 / a2);
    } else {
        w = in.minWidth - L - R - s;
        double h = w / (a0 + a1) + w / a2 + 2 * s + T + B, width = in.minWidth;
        if (h > in.maxHeight) {
            h = in.maxHeight;
            // `x` is the height of the upper row. The row is x * (a0 + a1) wide and the lower part
            // that width over a2 high, which gives the three terms of the divisor.
            const double x = (h - T - B - 2 * s) / (a0 / a2 + 1 + a1 / a2);
            width = x * (a0 + a1) + s + L + R;
            w = width - L - R - s;
        }
        result = sized(width, h);
    }
    // Slot 4 is half of `w` wide and one gap higher than w / a2. For w = 400, a2 = 2 and s = 10
    // its ratio is 200 / 210, about 0.95.
    const double below = w / a2 + s;
    if (below > 0) result.slotRatios = {{4, w * 0.5 / below}};
    return result;
}

namespace {

// The item ratio when positive, else slot 1's source ratio.
double itemOrSource(const Input& in) {
    return in.itemRatio > 0 ? usableRatio(in.itemRatio)
                            : usableRatio(in.slots.empty() ? 0 : in.slots.front().sourceRatio);
}

}  // namespace

Result stackContent(const Input& in, std::int64_t layout, double contentWidth, double contentHeight,
                    double navigationWidth) {
    // Layout 0 scrolls sideways in effect: minWidth serves as its height, and the width is the
    // content held at navigationWidth. The others keep minWidth as the width and hold the height
    // at maxHeight.
    if (layout == 0) return sized(std::min(contentWidth, navigationWidth), in.minWidth);
    return sized(in.minWidth, std::min(contentHeight, in.maxHeight));
}

Result dualShot(const Input& in, std::int64_t shotType) {
    // Type 2 puts two shots side by side; for other types the gap term is multiplied by zero and
    // one shot fills the width.
    const double n = shotType == 2 ? 2 : 1;
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, r = ir(in);
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L - s * (n - 1)) / n / r; },
                  [&](double h) { return 2 * L + s * (n - 1) + n * r * (h - 2 * T); });
}

Result fourShot(const Input& in, std::int64_t shotType) {
    const bool grid = shotType == 4;
    const double c = grid ? 2 : 1;
    // Type 4 is a grid of two by two. Otherwise there is one column with as many rows as slots.
    const double rows = grid ? 2 : static_cast<double>(in.slots.size());
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, r = ir(in);
    double w = in.minWidth, h = 2 * T + rows * ((w - 2 * L - s * (c - 1)) / c / r) + s * (rows - 1);
    if (h > in.maxHeight) {
        h = in.maxHeight;
        // Only the grid is narrowed to fit maxHeight. The column keeps minWidth and has just its
        // height cut.
        if (grid) w = 2 * L + s * (c - 1) + c * r * ((h - 2 * T - s * (rows - 1)) / rows);
    }
    return sized(w, h);
}

Result gallery(const Input& in, std::int64_t layout) {
    constexpr double band = 50;
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    const std::size_t count = in.slots.size();
    // The check keeps count - 1 from wrapping around when there are no slots; in that case the
    // size stays minWidth by maxHeight.
    const double gaps = count > 0 ? s * static_cast<double>(count - 1) : 0;
    double w = in.minWidth, h = in.maxHeight;
    if (layout == 1) {
        if (count > 0) {
            h = gaps + T + B;
            // Each photo brings its own fixed band of 50. Two square photos at an inner width of
            // 300 need 2 * 350 plus one gap and the paddings.
            for (std::size_t i = 0; i < count; ++i) h += (in.minWidth - L - R) / photoRatioAt(in, i) + band;
            h = std::min(h, in.maxHeight);
        }
    } else if (count > 0) {
        w = gaps + L + R;
        for (std::size_t i = 0; i < count; ++i) w += photoRatioAt(in, i) * (in.maxHeight - T - B - band);
        w = std::min(w, in.viewWidth);
    }
    // A single photo replaces what either layout worked out: it fills the inner width, and shrinks
    // to its own ratio if that is too high.
    if (count == 1) {
        const double p = photoRatioAt(in, 0);
        h = (in.minWidth - L - R) / p + band + T + B;
        if (h > in.maxHeight) {
            h = in.maxHeight;
            w = p * (in.maxHeight - T - B - band) + L + R;
        }
    }
    return sized(w, h);
}

Result palettePhotoRatio(const Input& in, std::int64_t position) {
    // Positions above 1 follow the canvas ratio, but only when a ratio text has been set;
    // otherwise the first photo decides.
    const double p = position > 1 && hasRatioString(in) ? usableRatio(in.canvasRatio) : photoRatioAt(in, 0);
    return capped(in, [&](double w) { return w / p; }, [&](double h) { return p * h; });
}

Result placeCard(const Input& in) {
    constexpr double k23 = 2.299999952316284;
    const double L = in.paddingLeft, T = in.paddingTop, p = photoRatioAt(in, 0);
    // The extra 70 and the 2.3 top paddings do not scale with the photo, so both are removed
    // before the ratio is applied in the other direction.
    return capped(in, [&](double w) { return (w - 2 * L) / p + k23 * T + 70; },
                  [&](double h) { return 2 * L + p * (h - k23 * T - 70); });
}

Result threeInRowWithCaptions(const Input& in, double titleHeight, double subtitleHeight) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, sy = in.spacingY, r = ir(in);
    // The captions keep their height whatever the width is, so they are taken off before the item
    // height is turned into a width.
    const double extra = titleHeight + subtitleHeight + sy;
    return capped(in, [&](double w) { return 2 * T + (w - 2 * L - 2 * s) / 3 / r + extra; },
                  [&](double h) { return 3 * r * (h - 2 * T - extra) + 2 * L + 2 * s; });
}

Result locationRow(const Input& in, double titleHeight, double titleSpacingY) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    const double n = static_cast<double>(in.slots.size());
    double w = in.minWidth, c = (in.minWidth - 2 * L) / 2;
    if (n > 0) {
        // Cells are a third of the inner width however many there are, so a longer row grows until
        // viewWidth stops it: four cells of 100 with gaps of 10 need 430 plus the paddings.
        // Without slots one cell of half the width sets the height.
        c = (in.minWidth - 2 * L) / 3;
        w = std::min(2 * L + n * c + s * (n - 1), in.viewWidth);
    }
    return sized(w, 2 * T + c / ir(in) + titleHeight + titleSpacingY);
}

Result exif(const Input& in, std::int64_t layout, double infoWidth, double infoHeight) {
    Result result = singleSlot(in);
    // Only layouts 6 to 11 place the information beside or below the photo; the others keep the
    // plain single-slot size.
    if (layout < 6 || layout > 11) return result;
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    const double q = itemOrSource(in);
    const double u = result.width - L - R, v = result.height - T - B;
    const double room = layout <= 9 ? (u - s) * 0.5 : layout == 10 ? u * k07 : u * 0.5;
    // The block is only ever shrunk. With u = 300, s = 20 and layout 6 the room is 140, so an
    // infoWidth of 200 gives f = 0.7. The height must also stay within 0.6 of the photo's.
    double f = 1;
    if (infoWidth > 0) f = std::min(f, room / infoWidth);
    if (infoHeight > 0) f = std::min(f, v * k06 / infoHeight);
    if (layout <= 9) {
        result.width += f * (infoWidth + s);
        if (result.width > in.minWidth) {
            // The height is set before the width is overwritten, because the shrink factor needs
            // the width that was too large.
            result.height = 2 * T + u * (in.minWidth / result.width) / q;
            result.width = in.minWidth;
        }
    } else {
        result.height += f * infoHeight + s;
        if (result.height > in.maxHeight) {
            // Here too the width comes first, while result.height still holds the height that was
            // too large. The gap does not scale, so it is taken off both heights in the factor.
            result.width = 2 * L + q * v * (in.maxHeight - s) / (result.height - s);
            result.height = in.maxHeight;
        }
    }
    return result;
}

Result wave(const Input& in) {
    // Dividing by 1.5 makes the result one and a half times as high as a single item of the same
    // width; an item ratio of 1.5 gives a square.
    const double ratio = itemOrSource(in) / 1.5;
    return capped(in, [&](double w) { return w / ratio; }, [&](double h) { return ratio * h; });
}

Result singleSlotWithFooter(const Input& in, double footerHeight) {
    const double q = itemOrSource(in);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom;
    // The footer takes 1.5 times its height as a fixed part, removed before the ratio is applied
    // in the reverse direction.
    const double f = 1.5 * footerHeight;
    return capped(in, [&](double w) { return (w - L - R) / q + T + B + f; },
                  [&](double h) { return q * (h - T - B - f) + L + R; });
}

Result lifeFour(const Input& in, std::int64_t style) {
    const double q = itemOrSource(in);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    // Style 0 is a column of four, style 1 a row of four and style 2 two by two. In style 2 the
    // halving of the width and the two rows cancel out, so the reverse step needs no factor. Other
    // styles give a square of minWidth without looking at maxHeight.
    switch (style) {
        case 0:
            return capped(in, [&](double w) { return 4 * (w - L - R) / q + 3 * s + T + B; },
                          [&](double h) { return q * (h - T - B - 3 * s) / 4 + L + R; });
        case 1:
            return capped(in, [&](double w) { return (w - L - R - 3 * s) / 4 / q + T + B; },
                          [&](double h) { return 4 * q * (h - T - B) + 3 * s + L + R; });
        case 2:
            return capped(in, [&](double w) { return 2 * ((w - L - R - s) / 2 / q) + s + T + B; },
                          [&](double h) { return q * (h - T - B - s) + s + L + R; });
        default: return sized(in.minWidth, in.minWidth);
    }
}

}  // namespace vl::size_rules
