/*
 * Finds the town nearest to a position, or just its country, in a table built from the libgeonames
 * cities. The table sorts places into one-degree cells, so a search measures distances only in the
 * cells within reach. A look-up runs on a background queue, fetches the shared table there, and
 * passes a placemark or an error text to the main queue. The table is built once and then only
 * read; the current geocoder is swapped under a mutex.
 */
#include "platform/geo/geocoder.h"

#include <geonames.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/base/dispatch.h"

namespace geo {

namespace {

constexpr double kEarthRadiusKm = 6371.0;
constexpr int kRows = 180, kColumns = 360;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Latitude 90 gives 180, one past the last row, so the clamp puts the north pole in row 179. Check
// isValid first, since converting NaN to int is undefined.
int rowOf(double latitude) { return std::clamp(int(std::floor(latitude + 90)), 0, kRows - 1); }
// Wraps instead of clamping: longitude 180 gives 360 % 360 = 0, the same column as -180, as both
// are one meridian.
int columnOf(double longitude) {
    int c = int(std::floor(longitude + 180));
    c %= kColumns;
    return c < 0 ? c + kColumns : c;
}

std::string text(const gchar* s) { return s ? std::string(s) : std::string(); }

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Geocoder>& sharedSlot() {
    static std::shared_ptr<Geocoder> geocoder;
    return geocoder;
}

}  // namespace

bool isValid(const Location& l) {
    return std::isfinite(l.latitude) && std::isfinite(l.longitude) && l.latitude >= -90 && l.latitude <= 90 &&
           l.longitude >= -180 && l.longitude <= 180;
}

// Haversine formula. The date line needs no special case: from 179.5 to -179.5 the difference is
// -359 degrees, and the squared sine of half of it equals that of half a degree.
double distanceKm(const Location& a, const Location& b) {
    const double p1 = radians(a.latitude), p2 = radians(b.latitude);
    const double dp = p2 - p1, dl = radians(b.longitude - a.longitude);
    const double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // Rounding can lift h just above 1 for nearly opposite points, and asin would then return NaN.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

PlaceTable::PlaceTable(std::vector<Place> places) : places_(std::move(places)), cells_(std::size_t(kRows) * kColumns) {
    for (std::size_t i = 0; i < places_.size(); ++i) {
        const Place& p = places_[i];
        // A place with bad coordinates still counts in size() but is in no cell, so nearest()
        // cannot return it.
        if (!isValid({p.latitude, p.longitude})) continue;
        cells_[std::size_t(rowOf(p.latitude)) * kColumns + std::size_t(columnOf(p.longitude))].push_back(i);
    }
}

// The result points into places_, so the table must outlive it. On equal distances the place met
// first stays.
std::optional<PlaceTable::Nearest> PlaceTable::nearest(const Location& location, double radiusKm) const {
    if (!isValid(location) || places_.empty()) return std::nullopt;
    // One degree of latitude is about 111 km; a degree of longitude shrinks towards the poles, so
    // near them every column of the rows in reach is searched.
    const int rowReach = int(std::ceil(radiusKm / 111.0)) + 1;
    const int r0 = rowOf(location.latitude);
    std::optional<Nearest> best;
    for (int r = std::max(0, r0 - rowReach); r <= std::min(kRows - 1, r0 + rowReach); ++r) {
        // The row edge farther from the equator, where a degree of longitude is shortest. Row 135
        // (45 to 46 degrees) gives 46, about 77 km a degree, so 300 km reaches ceil(3.89) + 1 = 5
        // columns each way.
        const double edge = std::max(std::fabs(r - 90.0), std::fabs(r + 1 - 90.0));
        // The cap keeps the cosine clear of zero, as it is a divisor in the next step.
        const double shrink = std::cos(radians(std::min(edge, 89.9)));
        int columnReach = int(std::ceil(radiusKm / (111.0 * shrink))) + 1;
        if (edge >= 89 || columnReach >= kColumns / 2) columnReach = kColumns / 2;
        const int c0 = columnOf(location.longitude);
        for (int dc = -columnReach; dc <= columnReach; ++dc) {
            if (columnReach == kColumns / 2 && dc == columnReach) break;   // every column once
            const int c = ((c0 + dc) % kColumns + kColumns) % kColumns;
            for (std::size_t i : cells_[std::size_t(r) * kColumns + std::size_t(c)]) {
                const Place& p = places_[i];
                const double d = distanceKm(location, {p.latitude, p.longitude});
                if (d <= radiusKm && (!best || d < best->distanceKm)) best = Nearest{&p, d};
            }
        }
    }
    return best;
}

base::Result<std::optional<Placemark>> placemarkFor(const PlaceTable& table, const Location& location) {
    if (!isValid(location)) return base::Error{"the position is not a valid latitude and longitude"};
    // One wide search serves both radius rules: if any place lies within 50 km, the nearest one
    // within 300 km does too.
    auto found = table.nearest(location, Geocoder::kCountryRadiusKm);
    if (!found) return std::optional<Placemark>{};
    Placemark mark;
    mark.country = found->place->country;
    mark.isoCountryCode = found->place->countryCode;
    if (found->distanceKm <= Geocoder::kLocalityRadiusKm) {
        mark.locality = found->place->name;
        mark.administrativeArea = found->place->region;
    }
    return std::optional<Placemark>{std::move(mark)};
}

base::Result<std::shared_ptr<const PlaceTable>> sharedPlaceTable() {
    static std::once_flag once;
    static std::shared_ptr<const PlaceTable> table;
    // Threads that call meanwhile wait here until the table is complete. Finding no cities also
    // uses up the flag, so later calls return the error without another try.
    std::call_once(once, [] {
        const gint n = geonames_get_n_cities();
        if (n <= 0) return;
        std::vector<Place> places;
        places.reserve(std::size_t(n));
        for (gint i = 0; i < n; ++i) {
            GeonamesCity* city = geonames_get_city(i);
            if (!city) continue;
            Place p;
            p.name = text(geonames_city_get_name(city));
            p.region = text(geonames_city_get_state(city));
            p.country = text(geonames_city_get_country(city));
            p.countryCode = text(geonames_city_get_country_code(city));
            p.latitude = geonames_city_get_latitude(city);
            p.longitude = geonames_city_get_longitude(city);
            // text() has already copied the strings, so the place does not depend on the freed
            // city.
            geonames_city_free(city);
            places.push_back(std::move(p));
        }
        table = std::make_shared<const PlaceTable>(std::move(places));
    });
    if (!table) return base::Error{"the place table is not available"};
    return table;
}

void Geocoder::reverseGeocodeLocation(const Location& location, Completion completion) {
    // Does not capture this, so the geocoder may be destroyed before the answer arrives.
    base::DispatchQueue::global().async([location, completion = std::move(completion)] {
        std::vector<Placemark> marks;
        std::string error;
        auto table = sharedPlaceTable();
        if (!table) {
            error = table.error();
        } else if (auto mark = placemarkFor(*table.value(), location); !mark) {
            error = mark.error();
        } else if (mark.value()) {
            marks.push_back(*mark.value());
        }
        base::DispatchQueue::main().async([completion, marks = std::move(marks), error = std::move(error)]() mutable {
            if (completion) completion(std::move(marks), std::move(error));
        });
    });
}

std::shared_ptr<Geocoder> Geocoder::shared() {
    std::lock_guard lock(sharedMutex());
    // Filled on demand, so after setShared(nullptr) the next call creates the default geocoder.
    if (!sharedSlot()) sharedSlot() = std::make_shared<Geocoder>();
    return sharedSlot();
}

void Geocoder::setShared(std::shared_ptr<Geocoder> geocoder) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(geocoder);
}

}  // namespace geo
