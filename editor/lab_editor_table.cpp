#include "editor/lab_editor_table.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "controls/ratio_setting_view.h"
#include "platform/base/localization.h"

namespace vl::lab_editor {

namespace {

// A list of single types and inclusive ranges.
struct Types {
    std::initializer_list<std::pair<LabType, LabType>> ranges;
    bool has(LabType type) const {
        for (const auto& [a, b] : ranges)
            if (type >= a && type <= b) return true;
        return false;
    }
};

using R = std::pair<LabType, LabType>;
R one(LabType t) { return {t, t}; }

const Types kExtra{{one(6), one(11), one(13), one(14), one(15), one(17), one(18), one(19), one(20), one(22), one(44),
                    one(51), one(52), one(59), one(62), one(63), one(74), one(76), one(78), one(80), one(81), one(82),
                    one(99), one(103)}};
const Types kPadding{{R{6, 10}, one(13), one(14), one(16), one(18), R{20, 33}, one(35), one(37), R{42, 44}, one(46),
                      one(50), one(55), one(56), one(58), R{64, 74}, R{77, 91}, R{93, 101}, R{103, 107}, one(109)}};
const Types kSpace{{one(7), one(14), R{20, 28}, one(33), R{35, 37}, one(40), one(42), one(43), one(45), one(46),
                    R{50, 52}, one(55), one(56), one(58), one(64), one(67), one(69), one(70), one(74), R{77, 85},
                    R{88, 91}, R{95, 106}, one(109), one(110)}};
const Types kCanvas{{R{6, 14}, one(16), R{19, 47}, R{49, 58}, one(60), one(61), R{64, 75}, R{77, 91}, R{93, 107},
                     one(109), one(110)}};
const Types kCorner{{one(8), one(9), one(10), one(14), one(18), R{22, 28}, R{35, 37}, one(42), one(43), one(51),
                     R{53, 56}, one(58), one(64), one(79), one(81), one(82), one(85), R{88, 92}, one(94), one(95),
                     one(98), one(103), one(104), one(109)}};
const Types kDevice{{one(20), one(54), one(55), one(64), one(74), one(75), one(76), one(83), one(90), one(92)}};
const Types kShadow{{one(8), one(9), one(12), one(20), one(54), one(64), one(74), one(89), one(90), one(91), one(92),
                     one(108)}};
const Types kBlur{{one(9), one(20), one(74), one(75), one(76), one(83), one(94), one(108)}};
const Types kNoText{{one(14), one(21), one(37), one(46)}};
const Types kScale{{one(12), one(76), one(92)}};

}  // namespace

std::string titleForLabType(LabType type) {
    switch (type) {
    case 7: return "Exif";
    case 10: return base::localized("Take");
    case 62:
    case 63: return base::localized("Widget");
    case 6: return base::localized("Stitch");
    case 8: return base::localized("Add Border");
    case 9: return base::localized("Blur");
    default: return "P" + std::to_string(type - 10);
    }
}

bool allowExtra(LabType type) { return kExtra.has(type); }
bool showsEditMask(LabType type) { return type == 93 || type == 94 || type == 110; }
bool showsEditText(LabType type) { return type == 108; }
std::int64_t defaultExportWidth(LabType type) { return type == 45 ? 7680 : 4032; }

std::vector<MenuEntry> composeMenu(const MenuInput& in) {
    const LabType t = in.labType;
    std::vector<MenuEntry> m;
    auto add = [&](const char* picture, const char* title, std::int64_t type, KeptItem kept = KeptItem::None,
                   bool composed = true) { m.push_back({picture, title, type, kept, composed}); };
    if (in.allowExtra) add("", t == 11 ? "Mask" : (t == 18 || t == 20 || t == 74) ? "Style" : "Layout", 36, KeptItem::Extra);
    if (!in.hasBorderNode && (!in.allowAdd || keepsAlbumWhenAdding(t))) add("album", "Album", 1, KeptItem::Album);
    if (in.allowItemRatio) add("ratio", "Ratio", 7, KeptItem::Ratio);
    if (!kNoText.has(t)) add("text", "Text", 3, KeptItem::Text);
    add("sticker", "Sticker", 11, KeptItem::Sticker);
    if (t == 12) {
        add("phone", "Device", 14);
        add("blur", "Blur", 17);
    }
    if (kDevice.has(t)) add("phone", "Device", 14);
    if (kShadow.has(t)) add("projection", "Shadow", 38);
    if (kPadding.has(t)) add("padding", "Padding", 30);
    if (t == 16) {
        add("projection", "Shadow", 38);
        add("frame", "Frame", 24);
    }
    if (t == 8 || t == 9) add("border", "Stroke", 9);
    if (kSpace.has(t) || (t == 10 && in.shotType > 1)) add("space-3", "Space", 16);
    if (kBlur.has(t)) add("blur", "Blur", 17);
    if (kCanvas.has(t) && !(t == 7 && in.exifType >= 6)) add("canvas", "Canvas", 5);
    if (t == 38 || t == 96) add("border", "Stroke", 9);
    if (t == 7 && in.exifType >= 6) {
        add("projection", "Shadow", 38);
        add("corner", "Corner", 15, KeptItem::Corner);
    }
    if (t == 17) {
        add("border", "Border", 9, KeptItem::Border, false);
        add("corner", "Corner", 15, KeptItem::Corner, false);
        add("scale", "Scale", 22, KeptItem::Scale, false);
    }
    if (kScale.has(t)) add("scale", "Scale", 22, KeptItem::Scale);
    if (kCorner.has(t)) add("corner", "Corner", 15);
    if (t == 15) add("filter", "Filter", 4);
    if (t == 57) {
        add("phone", "Device", 14);
        add("border", "Stroke", 9);
        add("corner", "Corner", 15);
    }
    if (t == 13) add("shadow", "Gradient", 35);
    add("watermark", "Watermark", 18, KeptItem::Watermark);
    return m;
}

MenuLayout menuLayout(std::size_t entryCount, bool allowItemRatio, double ratioWidth, double viewWidth, bool fullMenu) {
    const double f = fullMenu ? 65 : 50;
    MenuLayout layout;
    layout.height = fullMenu ? 54 : 44;
    const double n = double(entryCount);
    layout.contentWidth = allowItemRatio && entryCount > 0 ? f * (n - 1) + ratioWidth + 30 : f * n + 30;
    layout.width = std::min(layout.contentWidth, viewWidth);
    layout.scrolls = layout.contentWidth > layout.width;
    return layout;
}

std::vector<std::string> canvasRatioTitles(LabType t, const LabSettings& settings) {
    static const std::vector<std::string> kDefault{"5:2", "2:1", "16:9", "4:3", "10:7", "1:1",
                                                   "7:10", "3:4", "9:16", "1:2", "2:5"};
    std::vector<std::string> list;
    bool addAuto = false;
    if (t == 29) {
        list = {"16:9", "10:7", "4:3"};
    } else if (t == 30) {
        list = {"3:4", "7:10", "9:16"};
    } else if (t == 17) {
        list = kDefault;
        addAuto = true;
    } else if (t == 36) {
        list = {"16:9", "10:7", "4:3", "1:1"};
    } else if (t == 49) {
        list = {"5:2", "10:7", "1:1"};
    } else if (settings.autoCanvasRatio) {
        list = {"2:1", "5:2", "16:9", "4:3", "10:7", "1:1", "7:10", "3:4", "9:16", "1:2", "2:5"};
        addAuto = true;
    } else if (t == 75) {
        list = {"5:2", "2:1", "16:9", "4:3", "10:7", "1:1"};
    } else {
        list = kDefault;
    }
    auto take = [&](const char* entry) {
        auto it = std::find(list.begin(), list.end(), entry);
        if (it == list.end()) return false;
        list.erase(it);
        return true;
    };
    const bool portraitA4 = take("7:10");
    if (take("10:7")) list.insert(list.begin(), "A4(10:7)");
    if (portraitA4) list.insert(list.begin(), "A4(7:10)");
    if (settings.allowPaper) list.insert(list.begin(), base::localized("Wallpaper"));
    if (addAuto) list.insert(list.begin(), base::localized("Auto"));
    return list;
}

double canvasRatioOfTitle(const std::string& title) {
    return RatioSettingView::ratioFromText(title, title.find('(') != std::string::npos);
}

std::int64_t canvasRatioIndex(const std::vector<std::string>& titles, double canvasRatio) {
    std::int64_t found = -1;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const double r = canvasRatioOfTitle(titles[i]);
        if (r > 0 && std::abs(r - canvasRatio) < 0.02) found = std::int64_t(i);
    }
    return found;
}

std::int64_t acceptedExportWidth(std::int64_t previous, std::int64_t typed) {
    if (typed <= 0) return previous;
    return std::min(typed, kMaxExportWidth);
}

}  // namespace vl::lab_editor
