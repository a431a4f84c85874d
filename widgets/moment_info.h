#pragma once
// MomentInfo: the social feed's 3 x 3 profile grid on one screen size (points), one entry of the
// bundle's "MomentInfo.json" (key "moments").

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/model_mapping.h"

namespace vl {

struct MomentInfo {
    std::int64_t deviceWidth = 0;
    std::int64_t deviceHeight = 0;
    std::int64_t itemWidth = 0;
    std::int64_t itemSpacing = 0;

    // The stored fields, in storage order (see toolkit/model_fields.h).
    template <class Visit>
    static void fields(Visit&& visit) {
        visit("deviceWidth", &MomentInfo::deviceWidth);
        visit("deviceHeight", &MomentInfo::deviceHeight);
        visit("itemWidth", &MomentInfo::itemWidth);
        visit("itemSpacing", &MomentInfo::itemSpacing);
    }
    void readFrom(const base::ModelReader& r);
    void writeTo(base::ModelWriter& w) const;

    // The entries of the bundle's table; empty (with a logged warning) when the file or its key is
    // missing or malformed.
    static std::vector<std::shared_ptr<MomentInfo>> loadBundleTable();
    // The first entry whose size lies within 5 points of (width, height), or of (height, width);
    // else a new entry with itemSpacing 5 and itemWidth 79. The screen's values are truncated to
    // integers first.
    static std::shared_ptr<MomentInfo> match(const std::vector<std::shared_ptr<MomentInfo>>& entries, double width,
                                             double height);
};

}  // namespace vl
