#include "toolkit/shot_information.h"

#include <cmath>

#include "platform/base/text.h"

namespace vl {

namespace {

const base::Value* group(const base::Value& properties, const char* name) {
    const base::Value* v = properties.find(name);
    return v && v->isDictionary() ? v : nullptr;
}

std::optional<double> number(const base::Value* dictionary, const char* key) {
    if (!dictionary) return std::nullopt;
    const base::Value* v = dictionary->find(key);
    if (!v || !v->isNumber()) return std::nullopt;
    return v->doubleValue();
}

}  // namespace

std::optional<std::string> exposureText(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0)) return std::nullopt;
    if (seconds >= 1) return base::text::numberText(seconds) + "s";
    const float reciprocal = 1.0f / float(seconds);
    if (!std::isfinite(reciprocal)) return std::nullopt;
    return "1/" + base::text::numberText(static_cast<long long>(std::lround(reciprocal))) + "s";
}

ShotInformation readShotInformation(const base::Value& properties, const std::optional<std::string>& deviceWithoutTiff) {
    ShotInformation out;
    const base::Value* exif = group(properties, "{Exif}");
    const base::Value* tiff = group(properties, "{TIFF}");
    const base::Value* gps = group(properties, "{GPS}");

    if (gps) {
        const auto lat = number(gps, "Latitude"), lon = number(gps, "Longitude");
        if (lat && lon && std::isfinite(*lat) && std::isfinite(*lon)) {
            const base::Value* latRef = gps->find("LatitudeRef");
            const base::Value* lonRef = gps->find("LongitudeRef");
            const bool south = latRef && latRef->stringValue() == "S";
            const bool west = lonRef && lonRef->stringValue() == "W";
            out.position = GeoPosition{south ? -std::abs(*lat) : *lat, west ? -std::abs(*lon) : *lon};
        }
    }

    if (tiff) {
        const base::Value* model = tiff->find("Model");
        if (model && model->isString()) {
            std::string text = *model->string();
            if (const auto cut = text.find('('); cut != std::string::npos) text = text.substr(0, cut);
            out.node.device = text;
        }
    } else if (deviceWithoutTiff) {
        out.node.device = *deviceWithoutTiff;
    }

    const auto fNumber = number(exif, "FNumber");
    if (!fNumber) return out;
    out.hasFNumber = true;
    out.node.aperture = "f" + base::text::numberText(*fNumber);
    if (const auto t = number(exif, "ExposureTime")) out.node.exposure = exposureText(*t);
    if (const auto focal = number(exif, "FocalLenIn35mmFilm")) out.node.focal = base::text::numberText(*focal) + "mm";
    if (const base::Value* iso = exif->find("ISOSpeedRatings")) {
        if (const auto* list = iso->array(); list && !list->empty()) out.node.iso = list->front().stringValue();
        else if (iso->isNumber()) out.node.iso = iso->stringValue();
    }
    return out;
}

}  // namespace vl
