/*
 * Answers the tool panels' questions about a template: which entries and ratios it offers, where
 * the sheet's header entries sit, how tall each panel is and which ratio a slot gets in an
 * arrangement. Functions take the type, slot index, settings or sizes and return plain values;
 * they touch no view and keep no state between calls. Entry flags are worked out first and then
 * passed to the header layout, which closes the gaps of hidden entries. Ratio titles double as
 * data: they are parsed back into numbers to find the position that fits a given ratio.
 */
#include "editor/lab_panel_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "controls/ratio_setting_view.h"
#include "platform/base/localization.h"

namespace vl::lab_panels {

namespace {

bool oneOf(LabType type, std::initializer_list<LabType> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The order matters, since a position in this list is what sheetRatioIndex returns. The list below
// holds the same titles with 10:7 and 4:3, and 3:4 and 7:10, swapped, so an index from one must
// not be used with the other.
const std::vector<std::string> kSheetRatios{"Auto", "2.35:1", "5:2", "16:9", "10:7", "4:3",
                                            "1:1",  "3:4",    "7:10", "9:16", "2:5", "1:2.35"};
const std::vector<std::string> kL0{"Auto", "2.35:1", "5:2", "16:9", "4:3", "10:7",
                                   "1:1",  "7:10",   "3:4", "9:16", "2:5", "1:2.35"};

// Works on a copy, so the constant lists keep the plain "Auto".
std::vector<std::string> localisedAuto(std::vector<std::string> titles) {
    for (std::string& t : titles)
        if (t == "Auto") t = base::localized("Auto");
    return titles;
}

std::string pointsText(double v) {
    const double r = std::round(v);
    // Whole sizes print without a decimal point: 390.0 gives "390".
    if (std::abs(v - r) < 1e-9) return std::to_string(static_cast<long long>(r));
    // to_string writes six decimals, so 375.5 arrives as "375.500000" and is trimmed to "375.5".
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // Needed when all decimals were zeros: 390.0000001 misses the test above, prints as
    // "390.000000" and would end as "390.".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

std::vector<std::string> sheetRatioTitles() { return localisedAuto(kSheetRatios); }

double ratioOfTitle(const std::string& title) { return RatioSettingView::ratioFromText(title, false); }

std::int64_t sheetRatioIndex(double targetRatio, std::int64_t current) {
    // Written as a negation so that NaN, like zero and negative values, also lands on "Auto".
    if (!(targetRatio > 0)) return 0;
    // Starts at 1 to skip "Auto", and the first title within 0.05 wins: 1.78 finds 16:9 (1.7778)
    // at index 3.
    for (std::size_t i = 1; i < kSheetRatios.size(); ++i)
        if (std::abs(ratioOfTitle(kSheetRatios[i]) - targetRatio) < 0.05) return std::int64_t(i);
    // A ratio that fits no title, such as 2.0, leaves the caller's index as it was.
    return current;
}

bool SheetEntries::shows(SheetEntry entry) const {
    switch (entry) {
    case SheetEntry::Photo: return true;
    case SheetEntry::Ratio: return ratio;
    case SheetEntry::Device: return device;
    case SheetEntry::Border: return border;
    case SheetEntry::Corner: return corner;
    case SheetEntry::Scale: return scale;
    case SheetEntry::Rotate: return rotate;
    case SheetEntry::Delete: return remove;
    case SheetEntry::More: return true;
    }
    return false;
}

SheetEntries sheetEntries(LabType t, long slotIndex, const LabSettings& s) {
    SheetEntries e;
    // For type 22 only the first slot has a ratio of its own to choose, so the result depends on
    // the slot as well as the type.
    e.ratio = oneOf(t, {57, 16, 17, 31, 32}) || (t == 22 && slotIndex == 0);
    e.device = oneOf(t, {57, 34, 20, 74, 75});
    e.border = s.allowItemBorder;
    e.corner = oneOf(t, {57, 17});
    e.scale = oneOf(t, {57, 17});
    e.rotate = s.allowItemRotate;
    e.remove = s.allowAdd;
    return e;
}

const gfx::Rect& SheetHeaderLayout::frameOf(SheetEntry entry) const {
    switch (entry) {
    case SheetEntry::Photo: return photo;
    case SheetEntry::Ratio: return ratio;
    case SheetEntry::Device: return device;
    case SheetEntry::Border: return border;
    case SheetEntry::Corner: return corner;
    case SheetEntry::Scale: return scale;
    case SheetEntry::Rotate: return rotate;
    case SheetEntry::Delete: return remove;
    case SheetEntry::More: return more;
    }
    return photo;
}

// x is the left edge of the next entry. With a ratio title 40 wide, the ratio button spans 82 to
// 142 and the device entry starts at 157; without the ratio entry it starts at 67.
SheetHeaderLayout sheetHeaderLayout(const SheetEntries& entries, double ratioTitleWidth, double minWidth) {
    SheetHeaderLayout l;
    l.photo = {15, 0, 52, 50};
    double x = 67;
    if (entries.ratio) {
        l.ratio = {x + 15, 14.5, ratioTitleWidth + 20, 21};
        x = l.ratio.maxX() + 15;
    } else {
        l.ratio = {x, 0, 0, 0};
    }
    for (SheetEntry e : {SheetEntry::Device, SheetEntry::Border, SheetEntry::Corner, SheetEntry::Scale,
                         SheetEntry::Rotate, SheetEntry::Delete, SheetEntry::More}) {
        // Writing through the cast is defined because l is a non-const local; it lets one loop
        // fill the rectangles through frameOf.
        gfx::Rect& f = const_cast<gfx::Rect&>(l.frameOf(e));
        if (entries.shows(e)) {
            f = {x, 0, 50, 50};
            x += 50;
        } else {
            // A hidden entry gets an empty rectangle and leaves x alone, which closes the gap.
            f = {x, 0, 0, 0};
        }
    }
    l.close = {minWidth - 45, 10, 30, 30};
    return l;
}

// Height of the panel alone, without header and safe area. The photo panel is three squares high
// with n across: a width of 390 on a phone gives 292.5.
double sheetContentHeight(SheetEntry entry, double viewWidth, double viewHeight, bool isPad) {
    switch (entry) {
    case SheetEntry::Photo: {
        const double n = !isPad ? 4 : (viewWidth > viewHeight ? 6 : 5);
        return 3 * viewWidth / n;
    }
    case SheetEntry::Ratio: return 80;
    case SheetEntry::Device: return 200;
    case SheetEntry::Border: return 200;
    // The preset row starts 135 pt below the sheet's top and is 30 high: the rotate panel's 115
    // plus the 20 pt by which the radius slider sits lower.
    case SheetEntry::Corner: return 135;
    case SheetEntry::Scale: return 65;
    case SheetEntry::Rotate: return 115;
    default: return 80;
    }
}

bool sheetReloadsBlurBg(LabType t, long i) {
    return (t == 75 && i == 1) || (t == 83 && i == 0) || (t == 74 && i == 1) || (t == 20 && i == 0);
}

const std::vector<std::string>& angleTitles() {
    static const std::vector<std::string> titles{"0\u00BA", "15\u00BA", "30\u00BA", "45\u00BA", "330\u00BA", "345\u00BA"};
    return titles;
}

std::int64_t angleValue(const std::string& title) {
    const std::string sign = "\u00BA";
    std::string digits = title;
    if (auto at = digits.find(sign); at != std::string::npos) digits.erase(at, sign.size());
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, 10);
    return end == digits.c_str() ? 0 : v;
}

const std::vector<std::string>& cornerTitles() {
    static const std::vector<std::string> titles{"0", "10", "20", "30", "45", "90", "135"};
    return titles;
}

std::vector<std::string> slotRatioTitles() { return localisedAuto(kL0); }

std::vector<std::string> itemRatioTitles(LabType t, gfx::Size viewSize) {
    if (oneOf(t, {21, 22, 45, 46, 51, 52, 57, 61, 64, 80, 81, 84, 86, 89, 92, 98, 103}))
        return std::vector<std::string>(kL0.begin() + 1, kL0.end());
    if (oneOf(t, {29, 30, 71, 72, 73, 77}))
        return {"2.35:1", "5:2", "2:1", "16:9", "4:3", "10:7", "1:1", "0.618:1", "7:10", "3:4", "9:16", "1:2", "2:5",
                "1:2.35"};
    if (oneOf(t, {44, 59})) return {"16:9", "4:3", "2:1", "1:1", "1:2", "7:10", "3:4", "9:16", "2:5"};
    if (oneOf(t, {54, 55}))
        return {"7:10", "3:4", "9:16", "2:5", pointsText(viewSize.width) + ":" + pointsText(viewSize.height)};
    if (t == 88) return {"5:1", "4:1", "3:1", "2.35:1", "2:1"};
    if (t == 90) return {"1:1", "0.618:1", "7:10", "3:4", "9:16", "1:2", "2:5", "1:2.35", "1:3", "1:4"};
    return slotRatioTitles();
}

// There is no early exit, so the last title within 0.02 wins; 0 comes back when none fits. The
// narrow tolerance keeps 2:5 (0.4) and 1:2.35 (about 0.4255) apart for exact values.
std::int64_t markedRatioIndex(const std::vector<std::string>& titles, double q) {
    std::int64_t marked = 0;
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (std::abs(ratioOfTitle(titles[i]) - q) < 0.02) marked = std::int64_t(i);
    return marked;
}

bool allowsNegativeSpacing(LabType t) { return oneOf(t, {20, 23, 24, 25, 26, 27, 28, 55, 74, 81, 82, 89}); }
bool hasSpacingDirection(LabType t) { return oneOf(t, {20, 55, 74}); }
bool fourSidePadding(const LabSettings& s) { return s.allowPaper || s.allowPaddingAll; }
bool canvasAllowsClearColor(LabType t) { return oneOf(t, {11, 12, 20}); }
bool strokeOnSlots(LabType t) { return oneOf(t, {8, 9, 57}); }

std::vector<CanvasPicture> canvasPictures(LabType type, bool forbidBgImg, const std::vector<long>& slots) {
    std::vector<CanvasPicture> list;
    auto picker = CanvasPicture{CanvasPicture::Kind::Picker, -1, "more-4"};
    // Handled before forbidBgImg is looked at, so the flag has no effect on type 16.
    if (type == 16) {
        list.push_back({CanvasPicture::Kind::Wall, -1, "thumb-wall1"});
        list.push_back({CanvasPicture::Kind::Wall, -1, "thumb-wall2"});
        for (long slot : slots)
            if (list.size() <= 4) list.push_back({CanvasPicture::Kind::BlurredSlot, slot, ""});
        // With no slots given, a third thumbnail stands in for the blurred slot.
        if (list.size() <= 2) list.push_back({CanvasPicture::Kind::BlurredSlot, 0, "thumb-wall3"});
        list.push_back(picker);
        return list;
    }
    if (forbidBgImg) return list;
    for (long slot : slots)
        if (list.size() <= 4) list.push_back({CanvasPicture::Kind::Slot, slot, ""});
    list.push_back(picker);
    return list;
}

}  // namespace vl::lab_panels

namespace vl::lab_panels {

double lineupSlotRatio(std::size_t k, long s, double r) {
    // Zero, the ratio of "Auto", passes through unscaled.
    if (!(r > 0)) return r;
    // Keeps the single-precision value of 1.3, which differs slightly from the double 1.3.
    const double f = double(1.3f);
    // The cases are symmetric about k = 2: 0 equals 4 and 1 equals 3. With r = 1 and k = 1, s from
    // 0 to 3 gives about 1.3, 4 and 5 give 2, 6 to 9 about 0.77, and higher values 0.5.
    if (k == 0 || k == 4) {
        if (s <= 1) return 2 * r;
        if (s == 6 || s == 7) return r / 2;
        return r;
    }
    if (k == 1 || k == 3) {
        if (s <= 3) return r * f;
        if (s <= 5) return 2 * r;
        if (s <= 9) return r / f;
        return r / 2;
    }
    if (k == 2) {
        if (s == 2 || s == 3) return 2 * r;
        if (s == 8 || s == 9) return r / 2;
    }
    return r;
}

double heroSlotRatio(long t, std::size_t i, std::size_t n, double r) {
    // The end slots change less than the inner ones: with n = 3, r = 1 and t = 2 the results are
    // 1.25, 1.5 and 1.25. Writing i + 1 == n avoids the unsigned wrap of n - 1 at zero.
    const double f = (i == 0 || i + 1 == n) ? 1.25 : 1.5;
    if (t == 2 || t == 3) return r * f;
    if (t == 4 || t == 5) return r / f;
    return r;
}

bool twoStateVariant(LabType t) { return oneOf(t, {44, 14, 18, 6, 51, 78, 81, 80}); }

}  // namespace vl::lab_panels
