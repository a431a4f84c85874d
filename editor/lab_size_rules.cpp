#include "editor/lab_size_rules.h"

#include <algorithm>
#include <cmath>

namespace vl::size_rules {

namespace {

// Single-precision constants of the rules, as their exact values.
constexpr double k07 = 0.699999988079071;
constexpr double k04 = 0.4000000059604645;
constexpr double k1275 = 1.274999976158142;
constexpr double k5of12 = 0.4166666567325592;
constexpr double k24 = 2.4000000953674316;
constexpr double k37of12 = 3.0833332538604736;
constexpr double k01 = 0.10000000149011612;
constexpr double k06 = 0.6000000238418579;

double whole(double x) { return std::trunc(x); }

double ir(const Input& in) { return usableRatio(in.itemRatio); }

// The three-column grid's height at width `w`.
double gridHeight(const Input& in, double w, double rows) {
    const double c = (w - in.paddingLeft - in.paddingRight - 2 * in.itemSpacing) / 3;
    return rows * (c / ir(in)) + 2 * in.itemSpacing + in.paddingTop + in.paddingBottom;
}

// The three-column grid's width at which its height is `h`.
double gridWidth(const Input& in, double h, double rows) {
    const double s = in.itemSpacing;
    return 3 * ir(in) * (h - in.paddingTop - in.paddingBottom - 2 * s) / rows + in.paddingLeft + in.paddingRight + 2 * s;
}

double mixedFiveHeight(const Input& in, double w) {
    const double s = in.itemSpacing;
    const double t = (w - in.paddingLeft - in.paddingRight - s) * k07;
    return 2 * s + k04 * t + (t - s) * 0.5 * 1.75 + in.paddingTop + in.paddingBottom;
}

double mixedFiveWidth(const Input& in, double h) {
    const double s = in.itemSpacing;
    return (h - 2 * s - in.paddingTop - in.paddingBottom + 0.5 * s * 1.75) / k1275 / k07 + in.paddingLeft +
           in.paddingRight + s;
}

Result sized(double w, double h) {
    Result r;
    r.width = w;
    r.height = h;
    return r;
}

}  // namespace

double SlotInput::photoRatio() const { return targetRatio > 0 ? targetRatio : sourceRatio; }

double usableRatio(double ratio, double fallback) {
    return std::isfinite(ratio) && ratio > 0 ? ratio : fallback;
}

double photoRatioAt(const Input& in, std::size_t index) {
    return index < in.slots.size() ? usableRatio(in.slots[index].photoRatio()) : 1;
}

bool hasRatioString(const Input& in) { return in.canvasRatioString.find(':') != std::string::npos; }

bool paperUsesCanvasRatio(const Input& in) { return hasRatioString(in) || in.isPaper; }

Result canvasRatio(const Input& in) {
    const double cr = usableRatio(in.canvasRatio);
    double w = in.minWidth, h = w / cr;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = h * cr;
    }
    return sized(w, h);
}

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
    const double f = usableRatio(k);
    double w = in.minWidth, h = w * f;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = h / f;
    }
    return sized(w, h);
}

Result threeColumnGrid(const Input& in, double rows) {
    double w = in.minWidth, h = gridHeight(in, w, rows);
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = gridWidth(in, h, rows);
    }
    return sized(w, h);
}

Result squareOverGrid(const Input& in) {
    if (gridHeight(in, in.minWidth, 3) <= in.maxHeight) return sized(in.minWidth, in.minWidth);
    return sized(gridWidth(in, in.maxHeight, 3), in.maxHeight);
}

Result squareOverMixedFive(const Input& in) {
    if (mixedFiveHeight(in, in.minWidth) <= in.maxHeight) return sized(in.minWidth, in.minWidth);
    return sized(mixedFiveWidth(in, in.maxHeight), in.maxHeight);
}

Result fiveInRow(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop;
    double w = in.minWidth, h = (w - 2 * L) * k5of12 / ir(in) + 2 * T;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = ir(in) * (h - 2 * T) * k24 + 2 * L;
    }
    return sized(w, h);
}

Result fiveInColumn(const Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop;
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
    for (std::size_t i = 1; i <= count; ++i) q += photoRatioAt(in, i);
    q = usableRatio(q);
    const double w0 = in.minWidth - L - R;
    double w = in.minWidth, h = w0 / p0 + w0 / q + T + B;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = (h - T - B) / (1 / p0 + 1 / q) + L + R;
    }
    return sized(w, h);
}

Result fiveCollage(const Input& in) {
    Result r;
    double u = (in.minWidth - 96 - 8) * 6 / 7;
    if (paperUsesCanvasRatio(in)) {
        r = canvasRatio(in);
        if (r.height < 2 * u + 8 + 96) u = (r.height - 8 - 96) * 0.5;
    } else {
        r = sized(in.minWidth, 2 * u + 8 + 96);
        if (r.height > in.maxHeight) {
            u = (in.maxHeight - 8 - 96) * 0.5;
            r = sized(u * 7 / 6 + 8 + 96, in.maxHeight);
        }
    }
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
        b = photoRatioAt(in, in.slots.size() > 2 ? 2 : (in.slots.empty() ? 0 : in.slots.size() - 1));
    } else {
        b = in.itemRatio > 0 ? in.itemRatio : usableRatio(in.slots.empty() ? 1 : in.slots[0].sourceRatio);
    }
    b = usableRatio(b);
    const double G = in.minWidth - s - L - R;
    double w = in.minWidth, h = 0;
    if (style == 1 || style == 3) {
        double x = G * 0.5;
        h = (2 * x + s) / b + s + x / i + T + B;
        if (h > in.maxHeight) {
            h = in.maxHeight;
            x = (h - T - B - s - s / b) / (2 / b + 1 / i);
            w = 2 * x + s + L + R;
        }
    } else {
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
    double w = in.minWidth, h = 3 * ((w - 4 * s) / 3 / ir(in)) + 4 * s;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = 3 * ((h - 4 * s) / 3 * ir(in)) + 4 * s;
    }
    return sized(w, h);
}

Result tangram(const Input& in) {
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
    double cw = whole((in.minWidth - 10 * s) / 11), ch = whole(cw / ir(in));
    double w = 11 * cw + 10 * s, h = whole(9 * s + 10 * ch);
    if (h > in.maxHeight) {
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
        return sized(w, double(0.75f * float(w)));
    }
    const double h = 0.75 * in.minWidth;
    const double slotHeight = h - 3 * in.paddingTop;
    double total = 0;
    for (const SlotInput& slot : in.slots) {
        const double r = in.itemRatio > 0 ? in.itemRatio : slot.sourceRatio;
        total = whole(total + r * slotHeight);
        total = whole(total + in.itemSpacing);
    }
    double w = whole(whole(total - in.itemSpacing) + 2 * in.paddingLeft);
    if (in.viewWidth < w) w = whole(in.viewWidth);
    return sized(w, h);
}

Result mirrorPair(const Input& in, std::int64_t position) {
    const double L = in.paddingLeft, T = in.paddingTop, p = photoRatioAt(in, 0);
    double w = in.minWidth, h = 0;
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
    const double d1 = usableRatio(in.slots.empty() ? 0 : in.slots.front().deviceRatio);
    const double d2 = usableRatio(in.slots.empty() ? 0 : in.slots.back().deviceRatio);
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
    if (layout == 0) return sized(in.viewWidth, 2 * ((in.viewWidth - 2 * L) / 6 / ir(in)) + 2 * T);
    return sized(2 * ((in.maxHeight - 2 * T) / 6 * ir(in)) + 2 * L, in.maxHeight);
}

Result triangle(const Input& in) {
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
    double h = (w - L - R - slot.borderLeft - slot.borderRight) / p + slot.borderTop + slot.borderBottom + T + B;
    if (h > in.maxHeight) {
        h = in.maxHeight;
        w = (h - T - B - slot.borderTop - slot.borderBottom) * p + slot.borderLeft + slot.borderRight + L + R;
    }
    return sized(w, h);
}

Result digits(const Input& in, std::size_t digitCount) {
    const double n = double(digitCount);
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
    const double c = k == 2 ? in.minWidth / 2 : in.minWidth / 3;
    double w = 0, h = 0;
    if (type == 1 || type == 4 || type == 5) {
        const double a = in.isPad ? in.minWidth * k06 : in.minWidth;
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
    const double g = (f - s) * 0.5;
    if (!in.slots.empty() && g > 0 && 2 * g + s > 0) r.slotRatios.push_back({in.slots.size() - 1, g / (2 * g + s)});
    return r;
}

}  // namespace vl::size_rules
