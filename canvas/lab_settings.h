#pragma once
// LabSettings: the editable state of a template canvas as one value: the canvas ratio and its
// labels, the slot ratio, paddings, spacings, corner, shadow, background colours and direction, blur
// radius and the capability flags that the editor reads. The canvas holds one (LabBaseView::
// settings()), the export state holds a copy made in one assignment, the editor's undo keeps
// snapshots of it, and saveConfig stores it.
//
// One field list per settings type drives everything done with the fields: copy (clone), equality,
// and the stored form (a dictionary keyed by the member names). A template with settings of its
// own derives its type through LabSettingsModel and lists only its new fields, after the base's:
//
//     struct FrameSettings : LabSettingsModel<FrameSettings, LabSettings> {
//         double frameWidth = 8;
//         template <class Visit> static void fields(Visit&& visit) {
//             LabSettings::fields(visit);
//             visit("frameWidth", &FrameSettings::frameWidth);
//         }
//     };
//
// and returns it from LabBaseView::makeSettings(). A field added to a list reaches copy, equality
// and the stored form without another line. Field types: bool, std::int64_t (long), double,
// std::string, gfx::Color, std::vector<gfx::Color>, gfx::Size.
//
// Stored form: every field under its member name; colours as [space, components..., alpha] with
// space "displayP3", "sRGB" (extended sRGB) or "grey" (a colour in another space is stored in
// Display P3; pattern colours are not stored). Reading is lenient: a key that is absent or holds a
// value of the wrong kind leaves the field as it is.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

namespace vl {

struct LabSettings;
using LabSettingsPtr = std::shared_ptr<LabSettings>;

namespace lab_settings_detail {
base::Value toStored(bool v);
base::Value toStored(std::int64_t v);
base::Value toStored(double v);
base::Value toStored(const std::string& v);
base::Value toStored(const gfx::Color& v);
base::Value toStored(const std::vector<gfx::Color>& v);
base::Value toStored(const gfx::Size& v);
base::Value toStored(const std::vector<double>& v);
bool fromStored(const base::Value& s, bool& v);
bool fromStored(const base::Value& s, std::int64_t& v);
bool fromStored(const base::Value& s, double& v);
bool fromStored(const base::Value& s, std::string& v);
bool fromStored(const base::Value& s, gfx::Color& v);
bool fromStored(const base::Value& s, std::vector<gfx::Color>& v);
bool fromStored(const base::Value& s, gfx::Size& v);
bool fromStored(const base::Value& s, std::vector<double>& v);
void warnUnreadable(const char* key);
}  // namespace lab_settings_detail

// The operations every settings type has; LabSettingsModel implements them from the type's list.
struct LabSettingsValue {
    virtual ~LabSettingsValue() = default;
    // A copy of the same dynamic type.
    virtual LabSettingsPtr clone() const = 0;
    // Same dynamic type and every listed field equal.
    virtual bool equals(const LabSettingsValue& other) const = 0;
    // The stored form: a dictionary of every listed field.
    virtual base::Value storedValue() const = 0;
    // Reads the fields the dictionary holds; false (nothing read) when `stored` is no dictionary.
    virtual bool readStoredValue(const base::Value& stored) = 0;
};

template <class Derived, class Base>
struct LabSettingsModel : Base {
    LabSettingsPtr clone() const override { return std::make_shared<Derived>(self()); }

    bool equals(const LabSettingsValue& other) const override {
        const auto* that = dynamic_cast<const Derived*>(&other);
        if (!that || typeid(*that) != typeid(Derived)) return false;
        bool same = true;
        Derived::fields([&](const char*, auto member) { same = same && self().*member == that->*member; });
        return same;
    }

    base::Value storedValue() const override {
        base::Value::Dictionary dict;
        Derived::fields([&](const char* key, auto member) { dict[key] = lab_settings_detail::toStored(self().*member); });
        return base::Value(std::move(dict));
    }

    bool readStoredValue(const base::Value& stored) override {
        const base::Value::Dictionary* dict = stored.dictionary();
        if (!dict) return false;
        Derived::fields([&](const char* key, auto member) {
            auto it = dict->find(key);
            if (it == dict->end()) return;
            auto& field = static_cast<Derived&>(*this).*member;
            std::remove_cvref_t<decltype(field)> value = field;
            if (lab_settings_detail::fromStored(it->second, value))
                field = std::move(value);
            else
                lab_settings_detail::warnUnreadable(key);
        });
        return true;
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

struct LabSettings : LabSettingsModel<LabSettings, LabSettingsValue> {
    // Canvas and ratio.
    double canvasRatio = 0;                 // width / height; recomputed from the content size
    std::string canvasRatioString;          // "3:4", "Auto", "Wallpaper"; empty: none chosen
    std::string resolutionRatioString;      // label of the editor's export-size button
    bool allowCanvasRatio = false;
    bool autoCanvasRatio = false;
    bool allowPaper = false;
    bool isPaper = false;

    // Slots.
    std::int64_t maxNodeCount = 1;
    bool allowAdd = false;                  // free-form: photos added one by one
    bool enableAdd = true;
    double itemRatio = 0;                   // set through LabBaseView::setItemRatio (it re-crops)
    std::string itemRatioString;
    bool allowItemRatio = false;
    bool allowItemBorder = false;
    bool allowItemRotate = false;
    gfx::Color itemTintColor = gfx::Color::p3(235, 239, 242, 0.8);   // empty-slot fill, thumbnail border
    bool hasConfig = false;

    // Geometry and shadow (whole points).
    std::int64_t paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    bool allowPaddingAll = false;
    std::int64_t itemSpacing = 0;
    std::int64_t spacingY = 0;
    std::int64_t itemCorner = 0;            // set through LabBaseView::setItemCorner
    gfx::Color shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    std::int64_t shadowRadius = 0;
    double shadowOpacity = 1;
    gfx::Size shadowOffset;

    // Background.
    std::vector<gfx::Color> canvasColorArray;   // one solid, two or more a gradient
    std::int64_t canvasDirection = 2;           // 0 horizontal, 1 vertical, other diagonal
    std::int64_t bgIdx = -1;
    bool allowBlurBg = false;
    std::int64_t bgBlurRadius = 0;              // blurs only above 2
    bool forbidBgImg = false;

    template <class Visit>
    static void fields(Visit&& visit) {
        visit("canvasRatio", &LabSettings::canvasRatio);
        visit("canvasRatioString", &LabSettings::canvasRatioString);
        visit("resolutionRatioString", &LabSettings::resolutionRatioString);
        visit("allowCanvasRatio", &LabSettings::allowCanvasRatio);
        visit("autoCanvasRatio", &LabSettings::autoCanvasRatio);
        visit("allowPaper", &LabSettings::allowPaper);
        visit("isPaper", &LabSettings::isPaper);
        visit("maxNodeCount", &LabSettings::maxNodeCount);
        visit("allowAdd", &LabSettings::allowAdd);
        visit("enableAdd", &LabSettings::enableAdd);
        visit("itemRatio", &LabSettings::itemRatio);
        visit("itemRatioString", &LabSettings::itemRatioString);
        visit("allowItemRatio", &LabSettings::allowItemRatio);
        visit("allowItemBorder", &LabSettings::allowItemBorder);
        visit("allowItemRotate", &LabSettings::allowItemRotate);
        visit("itemTintColor", &LabSettings::itemTintColor);
        visit("hasConfig", &LabSettings::hasConfig);
        visit("paddingLeft", &LabSettings::paddingLeft);
        visit("paddingRight", &LabSettings::paddingRight);
        visit("paddingTop", &LabSettings::paddingTop);
        visit("paddingBottom", &LabSettings::paddingBottom);
        visit("allowPaddingAll", &LabSettings::allowPaddingAll);
        visit("itemSpacing", &LabSettings::itemSpacing);
        visit("spacingY", &LabSettings::spacingY);
        visit("itemCorner", &LabSettings::itemCorner);
        visit("shadowColor", &LabSettings::shadowColor);
        visit("shadowRadius", &LabSettings::shadowRadius);
        visit("shadowOpacity", &LabSettings::shadowOpacity);
        visit("shadowOffset", &LabSettings::shadowOffset);
        visit("canvasColorArray", &LabSettings::canvasColorArray);
        visit("canvasDirection", &LabSettings::canvasDirection);
        visit("bgIdx", &LabSettings::bgIdx);
        visit("allowBlurBg", &LabSettings::allowBlurBg);
        visit("bgBlurRadius", &LabSettings::bgBlurRadius);
        visit("forbidBgImg", &LabSettings::forbidBgImg);
    }

    bool operator==(const LabSettings& other) const { return equals(other); }

    // The settings as the type a template made them; nullptr when they are of another type.
    template <class S>
    const S* as() const { return dynamic_cast<const S*>(this); }
    template <class S>
    S* as() { return dynamic_cast<S*>(this); }
};

}  // namespace vl
