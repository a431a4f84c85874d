#include <algorithm>
#include <cmath>

#include "platform/gfx/gradient.h"
#include "platform/ui/layer.h"

namespace ui {

std::shared_ptr<GradientLayer> GradientLayer::make() { return std::shared_ptr<GradientLayer>(new GradientLayer()); }

LayerPtr GradientLayer::copyLayer() const { return LayerPtr(new GradientLayer(*this)); }

std::vector<gfx::Color> GradientLayer::colors() const { return colors_; }
void GradientLayer::setColors(std::vector<gfx::Color> c) {
    if (c == colors_) return;
    colors_ = std::move(c);
    changed();
}
std::vector<double> GradientLayer::locations() const { return locations_; }
void GradientLayer::setLocations(std::vector<double> l) {
    if (l == locations_) return;
    locations_ = std::move(l);
    changed();
}
gfx::Point GradientLayer::startPoint() const { return startPoint_; }
void GradientLayer::setStartPoint(gfx::Point p) {
    if (p == startPoint_ || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
    startPoint_ = p;
    changed();
}
gfx::Point GradientLayer::endPoint() const { return endPoint_; }
void GradientLayer::setEndPoint(gfx::Point p) {
    if (p == endPoint_ || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
    endPoint_ = p;
    changed();
}
GradientLayer::Type GradientLayer::type() const { return type_; }
void GradientLayer::setType(Type t) {
    if (t == type_) return;
    type_ = t;
    changed();
}

std::vector<double> GradientLayer::effectiveLocations(std::size_t colorCount, const std::vector<double>& locations) {
    if (locations.size() == colorCount) return locations;
    std::vector<double> out(colorCount);
    if (colorCount == 1) return {0.0};
    for (std::size_t i = 0; i < colorCount; ++i) {
        // Single precision, as the stops of the classic layer are computed.
        const float v = static_cast<float>(i) / static_cast<float>(colorCount - 1);
        out[i] = static_cast<double>(std::min(v, 1.0f));
    }
    return out;
}

int GradientLayer::contentsDrawingCount() const { return colors_.empty() ? 0 : 1; }

void GradientLayer::drawContents(gfx::BitmapContext& ctx) const {
    if (colors_.empty()) return;
    const gfx::Rect b = bounds().standardized();
    if (b.isEmpty()) return;
    ctx.save();
    ctx.clipToRect(b);
    auto flat = [&](const gfx::Color& c) {
        ctx.setFillColor(c);
        ctx.fillRect(b);
    };
    const gfx::Point sp{b.x() + startPoint_.x * b.width(), b.y() + startPoint_.y * b.height()};
    const gfx::Point ep{b.x() + endPoint_.x * b.width(), b.y() + endPoint_.y * b.height()};
    const unsigned extend = gfx::GradientDrawsBeforeStartLocation | gfx::GradientDrawsAfterEndLocation;
    if (colors_.size() == 1) {
        flat(colors_.front());
    } else {
        const gfx::Gradient gradient(colors_, effectiveLocations(colors_.size(), locations_));
        if (type_ == Type::Axial) {
            // A gradient of no length has no direction; everything lies past its end.
            if (sp == ep)
                flat(gradient.stops().back().color);
            else
                ctx.drawLinearGradient(gradient, sp, ep, extend);
        } else {
            const double rx = std::fabs(ep.x - sp.x), ry = std::fabs(ep.y - sp.y);
            if (!(rx > 0) || !(ry > 0)) {
                flat(gradient.stops().back().color);
            } else {
                // A unit circle about the centre, stretched to the ellipse.
                ctx.translate(sp.x, sp.y);
                ctx.scale(rx, ry);
                ctx.drawRadialGradient(gradient, {0, 0}, 0, {0, 0}, 1, extend);
            }
        }
    }
    ctx.restore();
}

}  // namespace ui
