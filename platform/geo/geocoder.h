#pragma once
// geo::Geocoder: reverse geocoding without the network. A position is answered with the nearest
// place of an offline table (GeoNames: towns of about 15,000 people and more, and capitals) by
// great-circle distance:
//   within kLocalityRadiusKm   the town, its region and country;
//   within kCountryRadiusKm    the country only;
//   farther                    no placemark.
// The precision is the town's: never a street (thoroughfare stays empty), and near a border the
// country can be wrong by a few kilometres. Names are the table's English forms.
//
// The table is read once, on first use, off the main thread, into a grid of one-degree cells. A
// position that is not finite or out of range, and a table that cannot be read, are errors (no
// placemark). Completions run on the main queue. Nothing leaves the computer.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"

namespace geo {

struct Location {
    double latitude = 0;    // degrees, -90 to 90
    double longitude = 0;   // degrees, -180 to 180
};

struct Placemark {
    std::string country;
    std::string isoCountryCode;
    std::string administrativeArea;   // region or state
    std::string locality;             // empty when only the country is known
    std::string thoroughfare;         // always empty: the table has no streets
};

// One place of a table.
struct Place {
    std::string name, region, country, countryCode;
    double latitude = 0, longitude = 0;
};

// Great-circle distance in kilometres (mean Earth radius 6371 km).
double distanceKm(const Location& a, const Location& b);
bool isValid(const Location& location);

// A table of places with a nearest-place lookup.
class PlaceTable {
public:
    explicit PlaceTable(std::vector<Place> places);
    std::size_t size() const { return places_.size(); }
    struct Nearest {
        const Place* place = nullptr;
        double distanceKm = 0;
    };
    // The nearest place within `radiusKm`; none when the table has none that close.
    std::optional<Nearest> nearest(const Location& location, double radiusKm) const;

private:
    std::vector<Place> places_;
    std::vector<std::vector<std::size_t>> cells_;   // 180 x 360 one-degree cells
};

// The answer for a position (see above); an error for an invalid position.
base::Result<std::optional<Placemark>> placemarkFor(const PlaceTable& table, const Location& location);

// The table of libgeonames, read once (any thread; the first caller reads it).
base::Result<std::shared_ptr<const PlaceTable>> sharedPlaceTable();

class Geocoder {
public:
    static constexpr double kLocalityRadiusKm = 50;
    static constexpr double kCountryRadiusKm = 300;

    // `placemarks` is empty when the position is far from every place or on an error (`error` set).
    using Completion = std::function<void(std::vector<Placemark> placemarks, std::string error)>;

    virtual ~Geocoder() = default;
    // Looks the position up off the main thread; the completion runs on the main queue.
    virtual void reverseGeocodeLocation(const Location& location, Completion completion);

    // The geocoder the application uses (replaceable by tests, with nullptr: the offline one).
    static std::shared_ptr<Geocoder> shared();
    static void setShared(std::shared_ptr<Geocoder> geocoder);
};

}  // namespace geo
