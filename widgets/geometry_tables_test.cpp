// The widget and feed geometry tables: row choice, defaults, and the shipped data.
#include <gtest/gtest.h>

#include "platform/ui/device.h"
#include "widgets/icon_info.h"
#include "widgets/moment_info.h"

namespace {

std::shared_ptr<vl::IconInfo> iconRow(long scale, long width, long height, long small) {
    auto row = std::make_shared<vl::IconInfo>();
    row->screenScale = scale;
    row->deviceWidth = width;
    row->deviceHeight = height;
    row->smallWidth = small;
    return row;
}

std::shared_ptr<vl::MomentInfo> momentEntry(long width, long height, long item) {
    auto entry = std::make_shared<vl::MomentInfo>();
    entry->deviceWidth = width;
    entry->deviceHeight = height;
    entry->itemWidth = item;
    entry->itemSpacing = 4;
    return entry;
}

TEST(IconInfo, TheFirstRowOfTheScaleWithin2PointsInEitherOrientation) {
    const std::vector<std::shared_ptr<vl::IconInfo>> rows = {iconRow(3, 390, 844, 158), iconRow(2, 375, 667, 148),
                                                             iconRow(3, 375, 667, 150), iconRow(2, 375, 667, 999)};
    struct Case {
        double width, height, scale;
        long expectedSmall;
    };
    const Case cases[] = {
        {375, 667, 2, 148},      // exact
        {373, 667, 2, 148},      // 2 points narrower still matches
        {372, 667, 2, 158},      // 3 points narrower does not: the first row
        {667, 375, 2, 148},      // landscape
        {375.9, 667.9, 2.9, 148},  // truncated before comparing
        {375, 667, 3, 150},      // the scale decides between equal sizes
        {375, 667, 1, 158},      // a scale no row has: the first row
        {1024, 1366, 2, 158},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.scale);
        auto row = vl::IconInfo::match(rows, c.width, c.height, c.scale);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->smallWidth, c.expectedSmall);
    }
    EXPECT_EQ(vl::IconInfo::match({}, 390, 844, 3), nullptr);
}

TEST(MomentInfo, TheFirstEntryWithin5PointsElseSpacing5Width79) {
    const std::vector<std::shared_ptr<vl::MomentInfo>> entries = {momentEntry(390, 844, 83), momentEntry(375, 667, 80)};
    EXPECT_EQ(vl::MomentInfo::match(entries, 395, 839)->itemWidth, 83);
    EXPECT_EQ(vl::MomentInfo::match(entries, 667, 375)->itemWidth, 80);
    auto fallback = vl::MomentInfo::match(entries, 396, 844);
    EXPECT_EQ(fallback->itemWidth, 79);
    EXPECT_EQ(fallback->itemSpacing, 5);
    EXPECT_EQ(fallback->deviceWidth, 0);
    EXPECT_EQ(fallback->deviceHeight, 0);
    EXPECT_EQ(vl::MomentInfo::match({}, 390, 844)->itemWidth, 79);
}

TEST(GeometryTables, TheBundleHasARowForEveryDeviceProfile) {
    const auto icons = vl::IconInfo::loadBundleTable();
    const auto moments = vl::MomentInfo::loadBundleTable();
    ASSERT_FALSE(icons.empty());
    ASSERT_FALSE(moments.empty());
    for (const ui::DeviceProfile& p : ui::DeviceProfile::all()) {
        SCOPED_TRACE(p.name);
        auto icon = vl::IconInfo::match(icons, p.screenSize.width, p.screenSize.height, p.scale);
        EXPECT_EQ(icon->deviceWidth, long(p.screenSize.width));
        EXPECT_EQ(icon->deviceHeight, long(p.screenSize.height));
        EXPECT_EQ(icon->screenScale, long(p.scale));
        // Every field the widget tools read is filled, and two small widgets with their gap fit
        // into a medium one's width.
        for (long v : {icon->smallWidth, icon->smallHeight, icon->mediumWidth, icon->mediumHeight, icon->largeWidth,
                       icon->largeHeight, icon->horizontalSpacing, icon->verticalSpacing, icon->marginTop,
                       icon->itemCorner}) {
            EXPECT_GT(v, 0);
        }
        EXPECT_EQ(2 * icon->smallWidth + icon->horizontalSpacing, icon->mediumWidth);
        EXPECT_LE(icon->mediumWidth, long(p.screenSize.width));
        auto moment = vl::MomentInfo::match(moments, p.screenSize.width, p.screenSize.height);
        EXPECT_EQ(moment->deviceWidth, long(p.screenSize.width));
        EXPECT_LE(3 * moment->itemWidth + 2 * moment->itemSpacing, long(p.screenSize.width));
    }
}

}  // namespace
