// The offline geocoder: the radius rules on a small table (town within 50 km, country within
// 300 km, nothing farther), the grid across the date line and near a pole, invalid positions, the
// completion on the main queue, and a few real look-ups in the shipped table.
#include "platform/geo/geocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/dispatch.h"

namespace {

using geo::Location;
using geo::Place;
using geo::PlaceTable;

PlaceTable smallTable() {
    return PlaceTable({
        {"Lyon", "Auvergne-Rhone-Alpes", "France", "FR", 45.764, 4.8357},
        {"Geneva", "Geneva", "Switzerland", "CH", 46.2022, 6.1457},
        {"Suva", "Central", "Fiji", "FJ", -18.1416, 178.4419},
        {"Longyearbyen", "Svalbard", "Svalbard and Jan Mayen", "SJ", 78.2232, 15.6267},
    });
}

TEST(Geocoder, DistancesAreGreatCircles) {
    // Paris to London is about 344 km; a degree of the equator about 111.2 km.
    EXPECT_NEAR(geo::distanceKm({48.8566, 2.3522}, {51.5074, -0.1278}), 343.5, 1.5);
    EXPECT_NEAR(geo::distanceKm({0, 179.5}, {0, -179.5}), 111.19, 0.05);
    EXPECT_EQ(geo::distanceKm({10, 10}, {10, 10}), 0);
}

TEST(Geocoder, TheTownWithinFiftyKilometresTheCountryWithinThreeHundred) {
    const PlaceTable table = smallTable();
    struct Case {
        Location at;
        const char* locality;
        const char* country;
    };
    for (const Case& c : {Case{{45.80, 4.90}, "Lyon", "France"},
                          // About 100 km south of Lyon: the country only.
                          Case{{44.86, 4.84}, "", "France"},
                          // Nearer Geneva than Lyon.
                          Case{{46.10, 6.00}, "Geneva", "Switzerland"},
                          // Across the date line from Suva.
                          Case{{-18.10, -179.90}, "", "Fiji"},
                          Case{{-18.14, 178.40}, "Suva", "Fiji"},
                          // Near the pole every longitude is close.
                          Case{{80.0, -170.0}, "", ""},
                          Case{{78.3, 16.0}, "Longyearbyen", "Svalbard and Jan Mayen"},
                          // The open sea.
                          Case{{30.0, -40.0}, "", ""}}) {
        SCOPED_TRACE(std::to_string(c.at.latitude) + "," + std::to_string(c.at.longitude));
        auto mark = geo::placemarkFor(table, c.at);
        ASSERT_TRUE(mark.ok());
        if (std::string(c.country).empty()) {
            EXPECT_FALSE(mark.value());
            continue;
        }
        ASSERT_TRUE(mark.value());
        EXPECT_EQ(mark.value()->country, c.country);
        EXPECT_EQ(mark.value()->locality, c.locality);
        EXPECT_EQ(mark.value()->administrativeArea.empty(), std::string(c.locality).empty());
        EXPECT_TRUE(mark.value()->thoroughfare.empty());
    }
}

TEST(Geocoder, InvalidPositionsAreErrors) {
    const PlaceTable table = smallTable();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (Location bad : {Location{nan, 0}, Location{0, std::numeric_limits<double>::infinity()}, Location{91, 0},
                         Location{0, -180.5}}) {
        EXPECT_FALSE(geo::placemarkFor(table, bad).ok());
        EXPECT_FALSE(table.nearest(bad, 300));
    }
}

TEST(Geocoder, RealLookUpsInTheShippedTable) {
    auto table = geo::sharedPlaceTable();
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_GT(table.value()->size(), 20000u);
    auto paris = geo::placemarkFor(*table.value(), {48.8566, 2.3522});
    ASSERT_TRUE(paris.ok() && paris.value());
    EXPECT_EQ(paris.value()->isoCountryCode, "FR");
    EXPECT_FALSE(paris.value()->locality.empty());
    auto sydney = geo::placemarkFor(*table.value(), {-33.8688, 151.2093});
    ASSERT_TRUE(sydney.ok() && sydney.value());
    EXPECT_EQ(sydney.value()->isoCountryCode, "AU");
    auto sea = geo::placemarkFor(*table.value(), {-40.0, -120.0});
    ASSERT_TRUE(sea.ok());
    EXPECT_FALSE(sea.value());
}

TEST(Geocoder, TheCompletionRunsOnTheMainQueue) {
    bool called = false, onMain = false;
    std::vector<geo::Placemark> marks;
    std::string error;
    geo::Geocoder().reverseGeocodeLocation({91, 0}, [&](std::vector<geo::Placemark> m, std::string e) {
        called = true;
        onMain = base::DispatchQueue::main().isCurrent();
        marks = std::move(m);
        error = std::move(e);
    });
    base::MainLoop::markCurrentThreadAsMain();
    for (int i = 0; i < 200 && !called; ++i) base::MainLoop::runUntilIdle(1);
    ASSERT_TRUE(called);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(marks.empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
