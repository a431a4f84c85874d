#include "platform/gfx/gradient.h"

#include <algorithm>
#include <cmath>

namespace gfx {

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations) {
    const bool even = locations.empty();
    const std::size_t n = even ? colors.size() : std::min(colors.size(), locations.size());
    stops_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double loc = even ? (n > 1 ? double(i) / double(n - 1) : 0.0) : locations[i];
        stops_.push_back({loc, std::move(colors[i])});
    }
    normalise();
}

Gradient::Gradient(std::vector<Stop> stops) : stops_(std::move(stops)) { normalise(); }

void Gradient::normalise() {
    for (auto& s : stops_) s.location = std::isfinite(s.location) ? std::clamp(s.location, 0.0, 1.0) : 0.0;
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

}  // namespace gfx
