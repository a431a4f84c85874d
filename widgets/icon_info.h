#pragma once
// IconInfo: the home-screen widget geometry of one class of device (points, portrait), one row of
// the bundle's "IconInfo.json" (key "icons").

#include <memory>
#include <vector>

#include "platform/base/model_mapping.h"

namespace vl {

struct IconInfo {
    long screenScale = 0;
    long deviceWidth = 0;
    long deviceHeight = 0;
    long smallWidth = 0;
    long smallHeight = 0;
    long mediumWidth = 0;
    long mediumHeight = 0;
    long largeWidth = 0;
    long largeHeight = 0;
    long maxWidth = 0;
    long maxHeight = 0;
    long horizontalSpacing = 0;
    long verticalSpacing = 0;
    long marginTop = 0;
    long itemCorner = 0;

    // The stored fields, in storage order (see toolkit/model_fields.h).
    template <class Visit>
    static void fields(Visit&& visit) {
        visit("screenScale", &IconInfo::screenScale);
        visit("deviceWidth", &IconInfo::deviceWidth);
        visit("deviceHeight", &IconInfo::deviceHeight);
        visit("smallWidth", &IconInfo::smallWidth);
        visit("smallHeight", &IconInfo::smallHeight);
        visit("mediumWidth", &IconInfo::mediumWidth);
        visit("mediumHeight", &IconInfo::mediumHeight);
        visit("largeWidth", &IconInfo::largeWidth);
        visit("largeHeight", &IconInfo::largeHeight);
        visit("maxWidth", &IconInfo::maxWidth);
        visit("maxHeight", &IconInfo::maxHeight);
        visit("horizontalSpacing", &IconInfo::horizontalSpacing);
        visit("verticalSpacing", &IconInfo::verticalSpacing);
        visit("marginTop", &IconInfo::marginTop);
        visit("itemCorner", &IconInfo::itemCorner);
    }
    // The corner radius of the widget editor's preview and the widgets hub's tiles: 20 points on a
    // row at most 375 points wide at scale 2, otherwise 22 (not itemCorner).
    double previewCorner() const { return (deviceWidth <= 375 && screenScale == 2) ? 20 : 22; }

    void readFrom(const base::ModelReader& r);
    void writeTo(base::ModelWriter& w) const;

    // The rows of the bundle's table; empty (with a logged warning) when the file or its key is
    // missing or malformed.
    static std::vector<std::shared_ptr<IconInfo>> loadBundleTable();
    // The first row of `scale` whose device size lies within 2 points of (width, height), or of
    // (height, width); else the first row; nullptr for an empty table. The screen's values are
    // truncated to integers first.
    static std::shared_ptr<IconInfo> match(const std::vector<std::shared_ptr<IconInfo>>& rows, double width,
                                           double height, double scale);
};

}  // namespace vl
