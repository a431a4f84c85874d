// The widget and feed geometry tables of the bundle, and the choice of the running screen's row.
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "toolkit/model_fields.h"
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

void IconInfo::readFrom(const base::ModelReader& r) { readFields(*this, r); }

void IconInfo::writeTo(base::ModelWriter& w) const { writeFields(*this, w); }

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

void MomentInfo::readFrom(const base::ModelReader& r) { readFields(*this, r); }

void MomentInfo::writeTo(base::ModelWriter& w) const { writeFields(*this, w); }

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
