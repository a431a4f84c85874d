#include "marks/circle_type_view.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/base/text.h"
#include "platform/gfx/context.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/application.h"

namespace vl {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float widthOf(const std::string& s, const gfx::TextAttributes& attributes) {
    return static_cast<float>(gfx::characterSize(s, attributes).width);
}

}  // namespace

CircleTypeView::CircleTypeView() = default;
CircleTypeView::~CircleTypeView() = default;   // the token unregisters the memory-warning observer

void CircleTypeView::initView() {
    ui::View::initView();
    initialize();
    enableDrawRect();
}

void CircleTypeView::initialize() {
    verticalTextAlignment_ = 0;
    memoryWarningToken_ = base::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidReceiveMemoryWarning, nullptr, [weak = weakSelf<CircleTypeView>()](const base::Notification&) {
            if (auto self = weak.lock()) self->handleMemoryWarning();
        });
}

void CircleTypeView::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}

void CircleTypeView::setTextAttributes(const gfx::TextAttributes& attributes) {
    textAttributes_ = attributes;
    clearKerningCache();
    setNeedsDisplay();
}

void CircleTypeView::setTextAlignment(long alignment) {
    textAlignment_ = alignment;
    setNeedsDisplay();
}

void CircleTypeView::setVerticalTextAlignment(int alignment) {
    verticalTextAlignment_ = alignment;
    setNeedsDisplay();
}

void CircleTypeView::setRadius(float radius) {
    radius_ = radius;
    setNeedsDisplay();
}

void CircleTypeView::setBaseAngle(float angle) {
    baseAngle_ = angle;
    setNeedsDisplay();
}

void CircleTypeView::setCharacterSpacing(float spacing) {
    characterSpacing_ = spacing;
    setNeedsDisplay();
}

void CircleTypeView::setVisualDebug(bool debug) {
    visualDebug_ = debug;
    setNeedsDisplay();
}

void CircleTypeView::setColor(const gfx::Color& color) {
    gfx::TextAttributes attributes = textAttributes_;
    attributes.foregroundColor = color;
    setTextAttributes(attributes);
}

std::map<std::string, float>* CircleTypeView::kerningCacheDictionary() {
    if (disableKerningCache_) return nullptr;
    if (!kerningCache_) kerningCache_ = std::make_unique<std::map<std::string, float>>();
    return kerningCache_.get();
}

void CircleTypeView::clearKerningCache() { kerningCache_.reset(); }

float CircleTypeView::kerningForCharacter(const std::string& character, const std::string& previous) {
    const std::string key = previous + character;
    std::map<std::string, float>* cache = kerningCacheDictionary();
    if (cache) {
        auto it = cache->find(key);
        if (it != cache->end()) return it->second;
    }
    const float k = widthOf(character, textAttributes_) + widthOf(previous, textAttributes_) - widthOf(key, textAttributes_);
    if (cache) (*cache)[key] = k;
    return k;
}

float CircleTypeView::maximumRadiusWithStringSize(gfx::Size stringSize, int verticalAlignment) const {
    const gfx::Rect b = bounds();
    const float r = static_cast<float>(std::min(b.width(), b.height()) / 2);
    const float th = static_cast<float>(stringSize.height);
    if (verticalAlignment == 1) return r - th / 2;
    if (verticalAlignment == 0) return r - th;
    return r;
}

void CircleTypeView::layoutSubviews() {
    const gfx::Rect b = bounds();
    circleCenterPoint_ = {b.width() / 2, b.height() / 2};
    setNeedsDisplay();
}

void CircleTypeView::drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) {
    (void)rect;
    const gfx::Size textSize = gfx::textSize(gfx::AttributedString(text_, textAttributes_));
    const float tw = static_cast<float>(textSize.width);
    const float th = static_cast<float>(textSize.height);
    const float r0 = radius_ > 0 ? radius_ : maximumRadiusWithStringSize(textSize, verticalTextAlignment_);
    float r = r0;
    if (verticalTextAlignment_ == 2) r = r0 - th;
    else if (verticalTextAlignment_ == 1) r = r0 - th / 2;
    if (characterSpacing_ <= 0) characterSpacing_ = 1;

    const float circumference = 2 * r * kPi;
    const float m = 2 * kPi / circumference * characterSpacing_;
    float theta0 = baseAngle_;
    if (textAlignment_ == 2) theta0 = baseAngle_ - tw * m;
    else if (textAlignment_ != 0) theta0 = baseAngle_ - tw * m / 2;

    // A radius of zero or less (a view too small for its text) has no circle to draw on.
    if (!text_.empty() && r > 0 && std::isfinite(m)) {
        float advance = 0;
        std::string previous;
        bool first = true;
        for (const std::string& c : base::text::characters(text_)) {
            const gfx::Size cs = gfx::characterSize(c, textAttributes_);
            const float cw = static_cast<float>(cs.width);
            const float ch = static_cast<float>(cs.height);
            const float k = first ? 0.0f : kerningForCharacter(c, previous);
            const float p = cw / 2 - k + advance;
            const float theta = theta0 + p * m;
            const gfx::Point at{circleCenterPoint_.x + r * std::cos(theta), circleCenterPoint_.y + r * std::sin(theta)};
            const double turn = double(theta) + std::numbers::pi / 2;
            gfx::drawTextRotated(gfx::AttributedString(c, textAttributes_), at, turn, ctx);
            if (visualDebug_) {
                ctx.save();
                ctx.translate(at.x, at.y);
                ctx.rotate(turn);
                ctx.setStrokeColor(gfx::Color::displayP3(1, 0, 0, 0.5));
                ctx.setLineWidth(1);
                ctx.strokeRect({-cw / 2.0, -double(ch), cw, ch});
                ctx.setStrokeColor(gfx::Color::displayP3(0, 0, 1, 1));
                ctx.strokeEllipse({-1, -1, 2, 2});
                ctx.restore();
            }
            advance = p + cw / 2;
            if (m * advance >= 2 * kPi) break;   // once round the circle
            previous = c;
            first = false;
        }
    }

    if (visualDebug_) {
        const gfx::Point c = circleCenterPoint_;
        ctx.setStrokeColor(gfx::Color::displayP3(0, 1, 0, 1));
        ctx.setLineWidth(1);
        ctx.strokeEllipse({c.x - r0, c.y - r0, 2.0 * r0, 2.0 * r0});
        gfx::Path cross;
        cross.moveTo({c.x, c.y - r0});
        cross.lineTo({c.x, c.y + r0});
        cross.moveTo({c.x - r0, c.y});
        cross.lineTo({c.x + r0, c.y});
        ctx.drawPath(cross, gfx::PathDrawingMode::Stroke);
    }
}

}  // namespace vl
