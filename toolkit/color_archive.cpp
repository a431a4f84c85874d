#include "toolkit/color_archive.h"

#include <cmath>
#include <string>

#include "platform/base/keyed_archive.h"

namespace vl {

namespace {

constexpr const char* kColorClass = "Color";

base::Value payload(const gfx::Color& color) {
    gfx::Color c = color;
    const char* space = nullptr;
    switch (c.isPattern() || !c.space() ? gfx::ColorSpace::Kind::ICC : c.space()->kind()) {
    case gfx::ColorSpace::Kind::DisplayP3: space = "DisplayP3"; break;
    case gfx::ColorSpace::Kind::SRGB: space = "sRGB"; break;
    case gfx::ColorSpace::Kind::ExtendedSRGB: space = "extendedSRGB"; break;
    case gfx::ColorSpace::Kind::Grey: space = "grey"; break;
    case gfx::ColorSpace::Kind::ICC: space = nullptr; break;
    }
    base::Value::Array components;
    double alpha = c.alpha();
    if (space) {
        for (double v : c.components()) components.emplace_back(v);
    } else {
        space = "DisplayP3";
        const auto rgba = c.rgbaIn(*gfx::ColorSpace::displayP3());
        components = {rgba[0], rgba[1], rgba[2]};
        alpha = rgba[3];
    }
    return base::Value(base::Value::Dictionary{
        {"space", space}, {"components", std::move(components)}, {"alpha", alpha}});
}

std::optional<gfx::Color> fromPayload(const base::Value& value) {
    const base::Value* space = value.find("space");
    const base::Value* components = value.find("components");
    const base::Value* alpha = value.find("alpha");
    if (!value.isDictionary() || !space || !space->isString() || !components || !components->isArray() || !alpha ||
        !alpha->isNumber() || alpha->isBool())
        return std::nullopt;
    std::vector<double> c;
    for (const base::Value& v : *components->array()) {
        if (!v.isNumber() || v.isBool() || !std::isfinite(v.doubleValue())) return std::nullopt;
        c.push_back(v.doubleValue());
    }
    const double a = alpha->doubleValue();
    if (!std::isfinite(a)) return std::nullopt;
    const std::string& name = *space->string();
    if (name == "grey") {
        if (c.size() != 1) return std::nullopt;
        return gfx::Color::white(c[0], a);
    }
    if (c.size() != 3) return std::nullopt;
    if (name == "DisplayP3") return gfx::Color::displayP3(c[0], c[1], c[2], a);
    if (name == "extendedSRGB" || name == "sRGB") {
        gfx::Color color = gfx::Color::sRGB(c[0], c[1], c[2], a);
        if (name == "sRGB") color = color.convertedTo(gfx::ColorSpace::sRGB());
        return color;
    }
    return std::nullopt;
}

}  // namespace

base::Value::Data archiveColor(const gfx::Color& color) { return base::archiveObject(kColorClass, payload(color)); }

base::Value colorPayload(const gfx::Color& color) { return payload(color); }

std::optional<gfx::Color> colorFromPayload(const base::Value& value) { return fromPayload(value); }

std::optional<gfx::Color> unarchiveColor(const base::Value::Data& data) {
    auto value = base::unarchiveObject(data, kColorClass);
    if (!value) return std::nullopt;
    return fromPayload(*value);
}

}  // namespace vl
