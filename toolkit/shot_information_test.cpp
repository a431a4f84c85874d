#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "toolkit/shot_information.h"

namespace {

using base::Value;

Value properties(Value::Dictionary exif, std::optional<Value::Dictionary> tiff = std::nullopt,
                 std::optional<Value::Dictionary> gps = std::nullopt) {
    Value::Dictionary top{{"{Exif}", std::move(exif)}};
    if (tiff) top.emplace("{TIFF}", std::move(*tiff));
    if (gps) top.emplace("{GPS}", std::move(*gps));
    return Value(std::move(top));
}

TEST(ShotInformation, ExposureTexts) {
    struct Case { double seconds; std::optional<std::string> text; };
    const Case cases[] = {
        {0.008, "1/125s"}, {0.3, "1/3s"}, {0.5, "1/2s"}, {1.0 / 3000, "1/3000s"},
        {1, "1s"}, {2, "2s"}, {1.5, "1.5s"}, {30, "30s"},
        {0, std::nullopt}, {-0.01, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(vl::exposureText(c.seconds), c.text);
    }
}

TEST(ShotInformation, ReadsEachFieldFromAFreshNode) {
    const auto full = vl::readShotInformation(
        properties({{"FNumber", 1.8}, {"ExposureTime", 0.008}, {"FocalLenIn35mmFilm", 26},
                    {"ISOSpeedRatings", Value::Array{Value(100), Value(200)}}},
                   Value::Dictionary{{"Model", "XR 100 (Z9)"}},
                   Value::Dictionary{{"Latitude", 33.8688}, {"LatitudeRef", "S"}, {"Longitude", 70.5}, {"LongitudeRef", "W"}}));
    EXPECT_TRUE(full.hasFNumber);
    EXPECT_EQ(full.node.device, "XR 100 ");
    EXPECT_EQ(full.node.aperture, "f1.8");
    EXPECT_EQ(full.node.exposure, "1/125s");
    EXPECT_EQ(full.node.focal, "26mm");
    EXPECT_EQ(full.node.iso, "100");
    ASSERT_TRUE(full.position);
    EXPECT_DOUBLE_EQ(full.position->latitude, -33.8688);
    EXPECT_DOUBLE_EQ(full.position->longitude, -70.5);

    // A second photo: no GPS, no exposure, no ISO: nothing of the first one stays.
    const auto bare = vl::readShotInformation(properties({{"FNumber", 2}}, Value::Dictionary{{"Model", "Cam"}}));
    EXPECT_EQ(bare.node.aperture, "f2");
    EXPECT_FALSE(bare.node.exposure);
    EXPECT_FALSE(bare.node.iso);
    EXPECT_FALSE(bare.position);

    // No f-number: no shot information, the device still read; no TIFF: the caller's device text.
    const auto screenshot = vl::readShotInformation(properties({{"ExposureTime", 0.01}}), std::string("Vistaloom Pro"));
    EXPECT_FALSE(screenshot.hasFNumber);
    EXPECT_FALSE(screenshot.node.exposure);
    EXPECT_EQ(screenshot.node.device, "Vistaloom Pro");
    EXPECT_FALSE(vl::readShotInformation(properties({}, Value::Dictionary{})).node.device);
    EXPECT_FALSE(vl::readShotInformation(Value()).hasFNumber);
}

}  // namespace
