// The widget and feed geometry tables of the bundle, and the choice of the running screen's row.
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "widgets/icon_info.h"
#include "widgets/moment_info.h"

namespace vl {

namespace {

// The array under `key` of the bundle's JSON file `name`; empty, with a warning, when absent.
base::Value::Array bundleArray(const char* name, const char* key) {
    std::optional<base::Value> json = base::Bundle::main().jsonForResource(name, "json");
    if (!json) {
        base::log::warning(std::string("data file ") + name + ".json is missing or unreadable");
        return {};
    }
    const base::Value* list = json->find(key);
    if (!list || !list->isArray()) {
        base::log::warning(std::string("data file ") + name + ".json holds no \"" + key + "\" list");
        return {};
    }
    return *list->array();
}

// Truncates toward zero, as an integer cast does; values that are not finite count as 0.
long long truncated(double v) {
    if (!std::isfinite(v)) return 0;
    if (v > 1e15) return (long long)1e15;
    if (v < -1e15) return (long long)-1e15;
    return (long long)v;
}

bool within(long long a, long long b, long long tolerance) { return std::llabs(a - b) <= tolerance; }

template <class Record>
bool sizeMatches(const Record& r, long long w, long long h, long long tolerance) {
    return (within(r.deviceWidth, w, tolerance) && within(r.deviceHeight, h, tolerance)) ||
           (within(r.deviceWidth, h, tolerance) && within(r.deviceHeight, w, tolerance));
}

}  // namespace

void IconInfo::readFrom(const base::ModelReader& r) {
    r.read("screenScale", screenScale);
    r.read("deviceWidth", deviceWidth);
    r.read("deviceHeight", deviceHeight);
    r.read("smallWidth", smallWidth);
    r.read("smallHeight", smallHeight);
    r.read("mediumWidth", mediumWidth);
    r.read("mediumHeight", mediumHeight);
    r.read("largeWidth", largeWidth);
    r.read("largeHeight", largeHeight);
    r.read("maxWidth", maxWidth);
    r.read("maxHeight", maxHeight);
    r.read("horizontalSpacing", horizontalSpacing);
    r.read("verticalSpacing", verticalSpacing);
    r.read("marginTop", marginTop);
    r.read("itemCorner", itemCorner);
}

void IconInfo::writeTo(base::ModelWriter& w) const {
    w.write("screenScale", screenScale);
    w.write("deviceWidth", deviceWidth);
    w.write("deviceHeight", deviceHeight);
    w.write("smallWidth", smallWidth);
    w.write("smallHeight", smallHeight);
    w.write("mediumWidth", mediumWidth);
    w.write("mediumHeight", mediumHeight);
    w.write("largeWidth", largeWidth);
    w.write("largeHeight", largeHeight);
    w.write("maxWidth", maxWidth);
    w.write("maxHeight", maxHeight);
    w.write("horizontalSpacing", horizontalSpacing);
    w.write("verticalSpacing", verticalSpacing);
    w.write("marginTop", marginTop);
    w.write("itemCorner", itemCorner);
}

std::vector<std::shared_ptr<IconInfo>> IconInfo::loadBundleTable() {
    return base::modelsFromArray<IconInfo>(base::Value(bundleArray("IconInfo", "icons")));
}

std::shared_ptr<IconInfo> IconInfo::match(const std::vector<std::shared_ptr<IconInfo>>& rows, double width,
                                          double height, double scale) {
    const long long w = truncated(width), h = truncated(height), s = truncated(scale);
    for (const auto& row : rows) {
        if (row && row->screenScale == s && sizeMatches(*row, w, h, 2)) return row;
    }
    return rows.empty() ? nullptr : rows.front();
}

void MomentInfo::readFrom(const base::ModelReader& r) {
    r.read("deviceWidth", deviceWidth);
    r.read("deviceHeight", deviceHeight);
    r.read("itemWidth", itemWidth);
    r.read("itemSpacing", itemSpacing);
}

void MomentInfo::writeTo(base::ModelWriter& w) const {
    w.write("deviceWidth", deviceWidth);
    w.write("deviceHeight", deviceHeight);
    w.write("itemWidth", itemWidth);
    w.write("itemSpacing", itemSpacing);
}

std::vector<std::shared_ptr<MomentInfo>> MomentInfo::loadBundleTable() {
    return base::modelsFromArray<MomentInfo>(base::Value(bundleArray("MomentInfo", "moments")));
}

std::shared_ptr<MomentInfo> MomentInfo::match(const std::vector<std::shared_ptr<MomentInfo>>& entries, double width,
                                              double height) {
    const long long w = truncated(width), h = truncated(height);
    for (const auto& entry : entries) {
        if (entry && sizeMatches(*entry, w, h, 5)) return entry;
    }
    auto fallback = std::make_shared<MomentInfo>();
    fallback->itemSpacing = 5;
    fallback->itemWidth = 79;
    return fallback;
}

}  // namespace vl
