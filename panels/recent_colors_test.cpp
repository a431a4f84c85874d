// The recent colour lists as stored: a round trip keeps each colour's space and the item order, and
// every value that is not exactly the stored shape reads as absent and leaves the store as it was.
#include "panels/recent_colors.h"

#include <gtest/gtest.h>

#include <string>

#include "panels/panel_test_support.h"
#include "platform/base/keyed_archive.h"
#include "toolkit/color_archive.h"
#include "toolkit/user_default_store.h"

namespace {

using vl::ColorValueList;

class RecentColorsTest : public vl::testing::PanelTest {};

TEST_F(RecentColorsTest, RoundTripKeepsSpacesCountsAndOrder) {
    const ColorValueList list = {
        {gfx::Color::displayP3(0.25, 0.5, 0.75)},                                   // solid P3
        {gfx::Color::clear()},                                                      // the transparent item
        {gfx::Color::sRGB(1, 1, 1).convertedTo(gfx::ColorSpace::sRGB())},           // sRGB white, not P3
        {gfx::Color::p3(4, 178, 106), gfx::Color::p3(1, 2, 3, 0.5), gfx::Color::white(0.3)},  // a gradient
    };
    vl::writeRecentColors(vl::kRecentTextColorKey, list);
    auto back = vl::readRecentColors(vl::kRecentTextColorKey);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
    EXPECT_NE((*back)[2][0], gfx::Color::displayP3(1, 1, 1));
    // An empty list is a list too.
    vl::writeRecentColors(vl::kRecentStrokeColorKey, {});
    auto empty = vl::readRecentColors(vl::kRecentStrokeColorKey);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(RecentColorsTest, AnythingButTheStoredShapeReadsAsAbsentAndIsKept) {
    const base::Value good = vl::colorPayload(gfx::Color::p3(10, 20, 30));
    struct Case {
        const char* what;
        base::Value stored;
    };
    const Case cases[] = {
        {"a string", base::Value("red")},
        {"not an archive", base::Value(base::Value::Data{1, 2, 3})},
        {"a root that is no array", base::Value(base::archive(base::Value("x")))},
        {"an element that is no colour value", base::Value(base::archive(base::Value(base::Value::Array{good})))},
        {"a colour that is no payload",
         base::Value(base::archive(base::Value(base::Value::Array{base::Value(base::Value::Array{base::Value(3)})})))},
        {"a single archived colour", base::Value(vl::archiveColor(gfx::Color::p3(1, 2, 3)))},
        {"an unknown space",
         base::Value(base::archive(base::Value(base::Value::Array{base::Value(base::Value::Array{base::Value(
             base::Value::Dictionary{{"space", "CMYK"}, {"components", base::Value::Array{0, 0, 0}}, {"alpha", 1}})})})))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vl::UserDefaultStore::setObject(c.stored, vl::kRecentFillColorKey);
        EXPECT_FALSE(vl::readRecentColors(vl::kRecentFillColorKey));
        EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::kRecentFillColorKey), c.stored);
    }
    vl::UserDefaultStore::setObject(base::Value(), vl::kRecentFillColorKey);
    EXPECT_FALSE(vl::readRecentColors(vl::kRecentFillColorKey));
}

}  // namespace
