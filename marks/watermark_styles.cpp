/*
 * Builds the watermark styles out of labels, image views, curved text and stroked shape layers,
 * and registers factories for them by type number. A view's initView creates its parts once;
 * setupViews then reads the strings, the tint and the current bounds, sets fonts and text,
 * measures, places the parts and in many styles resizes the view to fit. setupWithTintColor
 * recolours existing parts, or lays out again where the colour is part of the text. Sizes are
 * multiplied by a scale taken from the view's width, so the caller has to set the bounds before
 * asking for a layout.
 */
#include "marks/watermark_styles.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "controls/label_cell.h"
#include "platform/base/bundle.h"
#include "platform/base/clock.h"
#include "platform/base/localization.h"
#include "platform/base/text.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/path.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/date_function.h"
#include "toolkit/image_category.h"
#include "toolkit/user_default_store.h"

namespace vl {

namespace {

// Passed as the width limit when measuring a label that must stay on one line, so the text's
// natural width comes back instead of a wrapped one.
constexpr double kUnbounded = 2147483647;
constexpr const char* kDeviceNameKey = "StoreKey_DeviceName";

gfx::Font systemFont(double size, gfx::FontWeight weight = gfx::FontWeight::Regular) {
    return gfx::Font::systemFont(size, weight);
}

gfx::Color white() { return gfx::Color::displayP3(1, 1, 1, 1); }
gfx::Color red() { return gfx::Color::displayP3(1, 0, 0, 1); }

// Reads the wall clock on each call, so a style that calls it from setupViews picks up a new day
// at its next layout.
std::string todayText() { return PublicFunction::localTimeStringWithUTCTime(base::Date{base::Clock::wallNow()}); }

// A stored string wins even when it is empty, which keeps a device line the user has cleared
// blank. The device model is used only when no string is stored under the key.
std::string defaultDeviceText() {
    const base::Value stored = UserDefaultStore::objectForKey(kDeviceNameKey);
    if (stored.isString()) return *stored.string();
    return ui::Device::model();
}

// Makes a layer that shows nothing but its stroke. Callers still have to supply the stroke colour,
// line width, frame and path; since the layer masks to its bounds, a stroke reaching past the
// frame is cut off.
std::shared_ptr<ui::ShapeLayer> makeOutlineLayer() {
    auto layer = ui::ShapeLayer::make();
    layer->setLineCap(gfx::LineCap::Round);
    layer->setLineJoin(gfx::LineJoin::Round);
    layer->setFillColor(gfx::Color::clear());
    layer->setBackgroundColor(gfx::Color::clear());
    layer->setBorderColor(gfx::Color::clear());
    layer->setMasksToBounds(true);
    layer->setContentsScale(ui::Screen::main().scale());
    return layer;
}

// "First line" in a preview when the text is empty.
std::string titleOrPlaceholder(const std::string& title, bool thumb) {
    // Only a preview gets the placeholder. In a finished mark an empty title stays empty, so the
    // words never end up in the user's picture.
    if (title.empty() && thumb) return base::localized("First line");
    return title;
}

// A single-colour mark drawn on transparency, for the bundle pictures the application draws itself.
gfx::ImagePtr drawnMark(const std::string& name) {
    constexpr double side = 256;
    return gfx::renderImage({side, side}, false, 2, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(white());
        if (name == "camera") {
            // A camera body with a raised viewfinder and a lens cut out of it.
            gfx::Path body = gfx::Path::roundedRect({16, 72, 224, 152}, 28);
            gfx::Path finder = gfx::Path::roundedRect({84, 40, 88, 48}, 12);
            // The finder spans y 40 to 88 and the body starts at y 72, so they overlap by 16 units
            // and fill as one shape with no seam.
            gfx::Path shape;
            shape.addPath(body);
            shape.addPath(finder);
            // A reversed ellipse winds against the body and cancels its fill, which makes a hole;
            // the next ellipse winds forward again. Both are centred on (128, 146) with radii 50
            // and 30, leaving a clear ring 20 units wide around a solid lens. The last reversed
            // ellipse cuts a small dot at (202, 98).
            shape.addPath(gfx::Path::ellipse({78, 96, 100, 100}).reversed());
            shape.addPath(gfx::Path::ellipse({98, 116, 60, 60}));
            shape.addPath(gfx::Path::ellipse({192, 88, 20, 20}).reversed());
            ctx.drawPath(shape, gfx::PathDrawingMode::Fill);
        } else {
            // The maker's mark: a six-bladed aperture in a ring.
            gfx::Path shape = gfx::Path::ellipse({8, 8, 240, 240});
            // The outer radius is 120 and the reversed inner one 96, leaving a ring 24 units
            // thick.
            shape.addPath(gfx::Path::ellipse({32, 32, 192, 192}).reversed());
            const gfx::Point c{128, 128};
            for (int i = 0; i < 6; ++i) {
                // Each blade covers 60 degrees, and its inner end at angle b is the next blade's
                // start at angle a, so the inner corners meet on a circle of radius 30. The outer
                // corners lie at radius 92, 4 units short of the ring. They are turned by 0.25 and
                // 0.1 radians, which gives the blades their slant.
                const double a = i * std::numbers::pi / 3;
                const double b = a + std::numbers::pi / 3;
                gfx::Path blade;
                blade.moveTo({c.x + 30 * std::cos(a), c.y + 30 * std::sin(a)});
                blade.lineTo({c.x + 92 * std::cos(a + 0.25), c.y + 92 * std::sin(a + 0.25)});
                blade.lineTo({c.x + 92 * std::cos(b + 0.1), c.y + 92 * std::sin(b + 0.1)});
                blade.lineTo({c.x + 30 * std::cos(b), c.y + 30 * std::sin(b)});
                blade.close();
                shape.addPath(blade);
            }
            ctx.drawPath(shape, gfx::PathDrawingMode::Fill);
        }
    });
}

}  // namespace

// Looks a picture up in the bundle first and falls back to a drawn mark for "camera" and "apple".
// Any other name that is not found returns null, so callers using new names must expect that.
gfx::ImagePtr watermarkBundlePicture(const std::string& name) {
    const bool ownMark = name == "camera" || name == "apple";
    // Only a bundle file replaces the two marks drawn here: the application's picture table has an
    // "apple" of its own (the mask strip's fruit), which is not the maker's mark.
    if (!ownMark || base::Bundle::main().imagePathForName(name)) {
        // A bundle file that exists but yields no image does not end the lookup: for the two drawn
        // names control falls through to the drawing below.
        if (gfx::ImagePtr bundled = gfx::imageNamed(name)) return bundled;
    }
    if (!ownMark) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, gfx::ImagePtr> drawn;
    // The lock covers both the lookup and the drawing, so two threads asking for the same mark at
    // once cannot draw it twice or change the map together.
    std::lock_guard lock(mutex);
    // The subscript inserts a null entry on first use and the reference fills it in place. If
    // drawing ever returned null, the entry would stay null and the next call would try again.
    gfx::ImagePtr& picture = drawn[name];
    if (!picture) picture = drawnMark(name);
    return picture;
}

// Starts from the untinted picture each time, so changing the colour repeatedly does not tint an
// already tinted image.
gfx::ImagePtr tintedBundlePicture(const std::string& name, const gfx::Color& tint) {
    return ImageCategory::changedWithTintColor(watermarkBundlePicture(name), tint);
}

// --- Base ---------------------------------------------------------------------------------------------

void WatermarkBaseView::initView() {
    WatermarkStyleView::initView();
    // Subclasses call this before creating their own parts, because some read these defaults
    // straight away: the sign style takes its label colour from watermarkTintColor, and the lean
    // style runs a whole layout inside its initView.
    thumb = true;
    watermarkString = base::localized("Vistaloom Pro");
    deviceString = defaultDeviceText();
    watermarkTintColor = white();
    labelPosition_ = 0;
    // With interaction off, touches pass to whatever lies behind the mark, such as the list cell
    // showing the preview.
    setUserInteractionEnabled(false);
    setMultipleTouchEnabled(false);
    setClipsToBounds(true);
}

// Previews use 1. Otherwise the scale is twice the width over 375 and at least 1: a width of 750
// gives 4, while anything up to 187.5 gives 1. Layouts read it once at the top because they may
// change the bounds later; a second layout without resetting the bounds scales from the fitted
// size instead.
double WatermarkBaseView::styleScale() const {
    if (thumb) return 1;
    return std::max(1.0, 2 * bounds().width() / 375);
}

// Leaves font and text unset. Both have to be in place before the label is measured, which is why
// the layouts call fit() after setting them.
std::shared_ptr<ui::Label> WatermarkBaseView::makeLabel(const gfx::Color& color, gfx::TextAlignment alignment) {
    auto label = ui::make<ui::Label>();
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    return label;
}

// --- 0 Default ------------------------------------------------------------------------------------------

void DefaultWatermarkView::initView() {
    WatermarkBaseView::initView();
    imgView = ui::make<ui::ImageView>();
    imgView->setImage(gfx::imageNamed("launch-icon"));
    addSubview(imgView);
}

// Shrinks the view to a square on its shorter side, so the icon is not stretched: bounds of 100 by
// 60 become 60 by 60.
void DefaultWatermarkView::setupViews() {
    const gfx::Rect b = bounds();
    const double side = std::min(b.width(), b.height());
    imgView->setFrame({0, 0, side, side});
    setBounds({0, 0, side, side});
}

// --- 1 None ---------------------------------------------------------------------------------------------

void NoneWatermarkView::initView() {
    WatermarkBaseView::initView();
    // The ring and bar are sized here from the frame the view is created with, so that frame must
    // already be the real one. A 60-point square gives a 44-point ring with corner radius 22,
    // which is a full circle.
    const double w = bounds().width(), h = bounds().height();
    inCircleView = ui::make<ui::View>(gfx::Rect{8, 8, w - 16, h - 16});
    inCircleView->setClipsToBounds(true);
    inCircleView->layer()->setBorderWidth(2);
    inCircleView->layer()->setBorderColor(red());
    inCircleView->layer()->setCornerRadius((h - 16) / 2);
    addSubview(inCircleView);
    // Subtracting half the 3-point thickness centres the bar vertically. The rotation below is
    // minus 135 degrees, which for a symmetric bar looks the same as 45 degrees.
    rectView = ui::make<ui::View>(gfx::Rect{8, h / 2 - 1.5, w - 16, 3});
    rectView->setClipsToBounds(true);
    rectView->setBackgroundColor(red());
    rectView->layer()->setCornerRadius(1.5);
    rectView->setTransform(gfx::AffineTransform::rotation(-2.356194490192345));
    addSubview(rectView);
}

// --- 2 Location and date --------------------------------------------------------------------------------

void LocationDateWatermarkView::initView() {
    WatermarkBaseView::initView();
    layer()->setBorderColor(white());
    titleLabel = makeLabel(white(), gfx::TextAlignment::Natural);
    titleLabel->setFont(systemFont(18, gfx::FontWeight::Bold));
    titleLabel->setNumberOfLines(1);
    subtitleLabel = makeLabel(white(), gfx::TextAlignment::Natural);
    subtitleLabel->setFont(systemFont(16));
    subtitleLabel->setNumberOfLines(1);
    addSubview(titleLabel);
    addSubview(subtitleLabel);
}

// Only colours change here, so no new layout is needed; text, fonts and frames from the last
// setupViews stay valid.
void LocationDateWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    layer()->setBorderColor(color);
    titleLabel->setTextColor(color);
    subtitleLabel->setTextColor(color);
}

// Stacks title and date inside a padding of 10 and fits the view around them. At scale 1, with a
// title 17 high and a date 15 high, the date starts at 10 + 17 + 4 = 31 and the view is 31 + 15 +
// 10 = 56 high.
void LocationDateWatermarkView::setupViews() {
    const double s = styleScale();
    const std::string date = todayText();
    layer()->setCornerRadius(8 * s);
    layer()->setBorderWidth(1.5 * s);
    titleLabel->setFont(systemFont(14 * s, gfx::FontWeight::Semibold));
    titleLabel->setText(watermarkString);
    subtitleLabel->setFont(systemFont(12 * s));
    subtitleLabel->setText(date);
    const gfx::Size t = fit(*titleLabel, kUnbounded, 999);
    const gfx::Size d = fit(*subtitleLabel, kUnbounded, 999);
    // Both labels get the larger width, so the view is as wide as its longest line plus the
    // padding on both sides.
    const double mw = std::max(t.width, d.width);
    titleLabel->setFrame({10 * s, 10 * s, mw, t.height});
    double y = 10 * s + t.height;
    // The 4-point gap belongs to the title. When the title measures zero high, the date moves up
    // to the top padding.
    if (t.height > 0) y += 4 * s;
    subtitleLabel->setFrame({10 * s, y, mw, d.height});
    setBounds({0, 0, mw + 20 * s, y + d.height + 10 * s});
}

// --- 3 Badge --------------------------------------------------------------------------------------------

void BadgeWatermarkView::initView() {
    WatermarkBaseView::initView();
    outCircleView = ui::make<ui::View>();
    outCircleView->layer()->setBorderColor(white());
    outCircleView->setClipsToBounds(true);
    addSubview(outCircleView);
    circleTextLabel = ui::make<CircleTypeView>();
    circleTextLabel->setTextAlignment(1);
    circleTextLabel->setVerticalTextAlignment(0);
    // 4.712389 is three quarters of a turn in radians. The date style uses the negative of it,
    // which lies half a turn away from this angle.
    circleTextLabel->setBaseAngle(4.712389f);
    circleTextLabel->setCharacterSpacing(0.85f);
    circleTextLabel->setBackgroundColor(gfx::Color::clear());
    addSubview(circleTextLabel);
    cameraImgView = ui::make<ui::ImageView>();
    cameraImgView->setImage(watermarkBundlePicture("camera"));
    addSubview(cameraImgView);
}

void BadgeWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    outCircleView->layer()->setBorderColor(color);
    // Repeats the styleScale() rule, because the curved text carries font and colour in one
    // attribute set. Sending only the colour would lose the size, so the font is rebuilt to match
    // what setupViews uses for the same bounds.
    const double a = thumb ? 1 : 2 * bounds().width() / 375;
    gfx::TextAttributes attributes;
    attributes.font = systemFont(10 * std::max(1.0, a));
    attributes.foregroundColor = color;
    circleTextLabel->setTextAttributes(attributes);
    cameraImgView->setImage(tintedBundlePicture("camera", color));
}

// Unlike the text-fitted styles, this one keeps the bounds it is given and places everything
// inside them. The corner radius is half the height, so the outline is a circle only when the
// bounds are square.
void BadgeWatermarkView::setupViews() {
    const double s = styleScale();
    const double w = bounds().width(), h = bounds().height();
    circleTextLabel->setText(base::text::uppercase(watermarkString));
    outCircleView->layer()->setBorderWidth(1.5 * s);
    outCircleView->setFrame({0, 0, w, h});
    outCircleView->layer()->setCornerRadius(h / 2);
    circleTextLabel->setFrame({5 * s, 5 * s, w - 10 * s, h - 10 * s});
    // The picture is 24 units square at the current scale, and stepping back 12 from the middle
    // centres it.
    cameraImgView->setFrame({w / 2 - 12 * s, h / 2 - 12 * s, 24 * s, 24 * s});
    gfx::TextAttributes attributes;
    attributes.font = systemFont(10 * s);
    attributes.foregroundColor = watermarkTintColor;
    circleTextLabel->setTextAttributes(attributes);
}

// --- 4 Sign ---------------------------------------------------------------------------------------------

void SignWatermarkView::initView() {
    WatermarkBaseView::initView();
    inShapeLayer = makeOutlineLayer();
    outShapeLayer = makeOutlineLayer();
    layer()->addSublayer(inShapeLayer);
    layer()->addSublayer(outShapeLayer);
    watermarkLabel = makeLabel(watermarkTintColor, gfx::TextAlignment::Center);
    watermarkLabel->setAdjustsFontSizeToFitWidth(true);
    watermarkLabel->setClipsToBounds(true);
    watermarkLabel->setNumberOfLines(1);
    addSubview(watermarkLabel);
}

void SignWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    inShapeLayer->setStrokeColor(color);
    outShapeLayer->setStrokeColor(color);
    watermarkLabel->setTextColor(color);
    watermarkLabel->layer()->setBorderColor(color);
}

void SignWatermarkView::setupViews() {
    const double s = styleScale();
    watermarkLabel->setText(titleOrPlaceholder(watermarkString, thumb));
    watermarkLabel->setFont(systemFont(10 * s, gfx::FontWeight::Medium));
    const gfx::Size text = fit(*watermarkLabel, 999, 999);
    // e is the larger of the padded text width and the current width, and the ring diameters below
    // derive from it. At width 375 the scale is 2, so text 400 wide gives e = 440 and a square
    // view of 440, while text 100 wide leaves e at 375.
    const double e = std::max(text.width + 20 * s, bounds().width());
    // Only a finished mark grows. A preview keeps the bounds its cell gave it, and the label
    // shrinks its font to fit instead.
    if (!thumb && bounds().height() < e) setBounds({0, 0, e, e});
    // Read after the possible resize; values taken earlier would centre the label and rings on the
    // old bounds.
    const double w = bounds().width(), h = bounds().height();

    inShapeLayer->setFrame({0, 0, w, h});
    outShapeLayer->setFrame({0, 0, w, h});
    inShapeLayer->setLineWidth(3 * s);
    outShapeLayer->setLineWidth(1.5 * s);

    watermarkLabel->layer()->setBorderWidth(1.5 * s);
    watermarkLabel->layer()->setCornerRadius(4 * s);
    // The height of the label's band, which is also the height of the opening left in both rings.
    // The two must stay equal or the arcs would run into the label's border.
    const double t = text.height + 8 * s;
    watermarkLabel->setBounds({0, 0, w, t});
    watermarkLabel->setCenter({w / 2, h / 2});

    // Each ring is two arcs, over the top and under the bottom, open where the label's band crosses.
    auto ring = [&](double diameter) {
        gfx::Path path;
        // At small sizes the subtracted margins can exceed e, and an empty path is returned rather
        // than an arc with a negative radius.
        if (diameter <= 0) return path;
        // alpha is the angle at which the circle crosses the band's edge, and x is the crossing
        // point. With diameter 100, band 60 and w 120, alpha is asin(0.6), the chord is 80 and x
        // is 20, exactly where the arc starts, so no stray line joins them. The min and max keep
        // asin and sqrt in range when the band is taller than the ring.
        const double alpha = std::asin(std::min(1.0, t / diameter));
        const double x = (w - std::sqrt(std::max(0.0, diameter * diameter - t * t))) / 2;
        const gfx::Point c{w / 2, h / 2};
        path.moveTo({x, (h - t) / 2});
        path.addArc(c, diameter / 2, std::numbers::pi + alpha, -alpha, true);
        path.moveTo({w - x, (h + t) / 2});
        path.addArc(c, diameter / 2, alpha, std::numbers::pi - alpha, true);
        return path;
    };
    // The outer ring is inset by 13 and the inner by 26 scaled units of diameter: with e = 100 at
    // scale 1 they measure 87 and 74.
    outShapeLayer->setPath(ring(e - 13 * s));
    inShapeLayer->setPath(ring(e - 26 * s));
}

// Moves the label and both rings together so the gaps stay behind the label. It uses the label's
// measured bounds, so setupViews has to run first. Values outside 0 to 4 move nothing.
void SignWatermarkView::setPosition(long p) {
    WatermarkBaseView::setPosition(p);
    const double s = styleScale();
    const double w = bounds().width(), h = bounds().height();
    const double lw = watermarkLabel->bounds().width(), lh = watermarkLabel->bounds().height();
    gfx::Point c;
    switch (p) {
        case 0: c = {w / 2, lh / 2}; break;
        case 1: c = {w / 2, h / 2}; break;
        case 2: c = {w / 2, h - lh / 2}; break;
        // setupViews makes the label as wide as the view, so lw / 2 here and w - lw / 2 in the
        // next case both come to the horizontal middle; the two positions then differ only in
        // height.
        case 3: c = {lw / 2, lh / 2 + 10 + 5 * s}; break;
        case 4: c = {w - lw / 2, h - lh / 2 - 5}; break;
        default: return;
    }
    watermarkLabel->setCenter(c);
    inShapeLayer->setPosition(c);
    outShapeLayer->setPosition(c);
}

// --- 5 Icon ---------------------------------------------------------------------------------------------

void IconWatermarkView::initView() {
    WatermarkBaseView::initView();
    shapeLayer = makeOutlineLayer();
    layer()->addSublayer(shapeLayer);
    watermarkLabel = makeLabel(white(), gfx::TextAlignment::Center);
    watermarkLabel->setAdjustsFontSizeToFitWidth(true);
    addSubview(watermarkLabel);
}

void IconWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    shapeLayer->setStrokeColor(color);
    watermarkLabel->setTextColor(color);
}

void IconWatermarkView::setupViews() {
    const double s = styleScale();
    watermarkLabel->setText(titleOrPlaceholder(watermarkString, thumb));
    watermarkLabel->setFont(systemFont(10 * s, gfx::FontWeight::Medium));
    const gfx::Size text = fit(*watermarkLabel, 999, 999);
    // Widens the view for long text but never narrows it, and leaves the height alone: text 100
    // wide in a 120-point view at scale 1 gives 130.
    setBounds({0, 0, std::max(text.width + 30 * s, bounds().width()), bounds().height()});
    const double w = bounds().width(), h = bounds().height();
    const double lh = text.height + 8 * s;
    watermarkLabel->setFrame({0, (h - lh) / 2, w, lh});
    shapeLayer->setFrame({0, 0, w, h});
    const double lw = 1.5 * s;
    shapeLayer->setLineWidth(lw);
    // The hexagon's side edges sit at 15% and 85% of the width, and its shoulders at 26% and 74%
    // of the height. The float constants are widened to double, so the results differ slightly
    // from those of plain double literals.
    const double l = double(0.15f) * w, r = double(0.85f) * w, top = double(0.26f) * h, bottom = double(0.74f) * h;
    gfx::Path path;
    // Starting one line width below the top keeps the whole stroke inside the layer, which clips
    // at its bounds; the bottom point is raised likewise.
    path.moveTo({w / 2, lw});
    path.lineTo({l, top});
    path.lineTo({l, h / 2 - lh / 2});
    // The pen is lifted across the label's height, here on the left and again on the right, so the
    // outline does not run through the text.
    path.moveTo({l, h / 2 + lh / 2});
    path.lineTo({l, bottom});
    path.lineTo({w / 2, h - lw});
    path.lineTo({r, bottom});
    path.lineTo({r, h / 2 + lh / 2});
    path.moveTo({r, h / 2 - lh / 2});
    path.lineTo({r, top});
    path.lineTo({w / 2, lw});
    shapeLayer->setPath(path);
}

// --- 6 Date ---------------------------------------------------------------------------------------------

std::string DateWatermarkView::reversedByCharacters(const std::string& text) {
    // Works on whole characters rather than bytes, so multi-byte text survives the reversal:
    // "12/3" becomes "3/21".
    std::string reversed;
    for (const std::string& c : base::text::characters(text)) reversed.insert(0, c);
    return reversed;
}

void DateWatermarkView::initView() {
    WatermarkBaseView::initView();
    dateView = ui::make<CircleTypeView>();
    dateView->setBackgroundColor(gfx::Color::clear());
    dateView->setTextAlignment(1);
    dateView->setVerticalTextAlignment(0);
    dateView->setBaseAngle(-4.712389f);
    dateView->setCharacterSpacing(1);
    // The date is taken once, when the view is created. setupViews restyles this text but does not
    // set it again.
    dateView->setText(reversedByCharacters(todayText()));
    addSubview(dateView);
    watermarkLabel = makeLabel(white(), gfx::TextAlignment::Center);
    watermarkLabel->setAdjustsFontSizeToFitWidth(true);
    addSubview(watermarkLabel);
    imgView = ui::make<ui::ImageView>();
    imgView->setImage(watermarkBundlePicture("camera"));
    addSubview(imgView);
}

void DateWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    const double a = thumb ? 1 : 2 * bounds().width() / 375;
    gfx::TextAttributes attributes;
    attributes.font = systemFont(10 * std::max(1.0, a));
    attributes.foregroundColor = color;
    dateView->setTextAttributes(attributes);
    watermarkLabel->setTextColor(color);
    imgView->setImage(tintedBundlePicture("camera", color));
}

void DateWatermarkView::setupViews() {
    const double s = styleScale();
    const double w = bounds().width(), h = bounds().height();
    imgView->setBounds({0, 0, 24 * s, 24 * s});
    // The icon fills the top 24 units and the label follows after a gap of 3. At scale 1 a label
    // 14 high is centred at 24 + 3 + 7 = 34.
    imgView->setCenter({w / 2, 12 * s});
    dateView->setFrame({0, 0, w, h});
    gfx::TextAttributes attributes;
    attributes.font = systemFont(10 * s);
    attributes.foregroundColor = watermarkTintColor;
    dateView->setTextAttributes(attributes);
    watermarkLabel->setFont(systemFont(12 * s, gfx::FontWeight::Medium));
    watermarkLabel->setText(base::text::uppercase(titleOrPlaceholder(watermarkString, thumb)));
    const double lh = fit(*watermarkLabel, w, 999).height;
    watermarkLabel->setBounds({0, 0, w, lh});
    watermarkLabel->setCenter({w / 2, 24 * s + 3 * s + lh / 2});
}

// --- 7 User ---------------------------------------------------------------------------------------------

void UserWatermarkView::initView() {
    WatermarkBaseView::initView();
    avatarImgView = ui::make<ui::ImageView>();
    avatarImgView->setClipsToBounds(true);
    avatarImgView->layer()->setBorderColor(white());
    addSubview(avatarImgView);
    nameLabel = makeLabel(white(), gfx::TextAlignment::Center);
    nameLabel->setAdjustsFontSizeToFitWidth(true);
    addSubview(nameLabel);
}

// Keeps the picture and shows it at once; the frame depends only on the bounds, so no new layout
// is needed.
void UserWatermarkView::setAvatar(gfx::ImagePtr picture) {
    avatar = std::move(picture);
    avatarImgView->setImage(avatar);
}

void UserWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    avatarImgView->layer()->setBorderColor(color);
    nameLabel->setTextColor(color);
}

void UserWatermarkView::setupViews() {
    const double s = styleScale();
    const double w = bounds().width(), h = bounds().height();
    nameLabel->setText(base::text::uppercase(watermarkString));
    avatarImgView->layer()->setBorderWidth(2 * s);
    const double side = double(0.6f) * w;
    // An avatar 60% wide starting at 20% is centred across. The 25 units added to its side are the
    // gap of 10 and the name line of 15, so the pair is centred vertically as one block: in a
    // 100-point square at scale 1 the avatar spans 7.5 to 67.5 and the name 77.5 to 92.5.
    avatarImgView->setFrame({double(0.2f) * w, (h - (side + 25 * s)) / 2, side, side});
    // Half the frame's height makes the avatar round, so this has to follow setFrame.
    avatarImgView->layer()->setCornerRadius(avatarImgView->frame().height() / 2);
    nameLabel->setFrame({0, avatarImgView->frame().maxY() + 10 * s, w, 15 * s});
    nameLabel->setFont(systemFont(12 * s, gfx::FontWeight::Medium));
}

// --- 8 Shot on ------------------------------------------------------------------------------------------

std::string ShotOnWatermarkView::caption(const std::string& title, const std::string& device) {
    // Picks the wording by which parts are present, with title before device: "A" and "B" give "A
    // • Shot on B", a title alone stands by itself, a device alone gives "Shot on B", and two
    // empty strings give an empty caption.
    if (!title.empty() && !device.empty()) return base::text::formatObjects(base::localized("%@ • Shot on %@"), {title, device});
    if (!title.empty()) return title;
    if (!device.empty()) return base::text::formatObjects(base::localized("Shot on %@"), {device});
    return "";
}

void ShotOnWatermarkView::initView() {
    WatermarkBaseView::initView();
    imgView = ui::make<ui::ImageView>();
    imgView->setImage(watermarkBundlePicture("apple"));
    addSubview(imgView);
    watermarkLabel = makeLabel(white(), gfx::TextAlignment::Center);
    addSubview(watermarkLabel);
}

void ShotOnWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    watermarkLabel->setTextColor(color);
    imgView->setImage(tintedBundlePicture("apple", color));
}

void ShotOnWatermarkView::setupViews() {
    const double s = styleScale();
    const double h = bounds().height();
    const std::string text = caption(watermarkString, deviceString);
    watermarkLabel->setText(text);
    watermarkLabel->setFont(systemFont(12 * s, gfx::FontWeight::Semibold));
    const gfx::Size t = fit(*watermarkLabel, kUnbounded, h);
    watermarkLabel->setBounds({0, 0, t.width, t.height});
    // With no caption only the mark is left. The view becomes a square on its height, and the
    // picture is 10 points smaller than that height or than 30 scaled units, whichever is larger:
    // a height of 100 at scale 1 gives a 90-point picture centred at 50.
    if (text.empty()) {
        const double side = std::max(30 * s, h);
        setBounds({0, 0, h, h});
        imgView->setBounds({0, 0, side - 10, side - 10});
        imgView->setCenter({h / 2, h / 2});
        return;
    }
    imgView->setBounds({0, 0, 30 * s, 30 * s});
    // The new width must be set before the picture is centred, since the next line reads it back.
    // The mark takes 30 scaled units and a gap of 10 follows, so the caption starts at 40; the 10
    // extra points of width leave 5 on each side.
    setBounds({0, 0, t.width + 10, 40 * s + t.height});
    imgView->setCenter({bounds().width() / 2, 15 * s});
    watermarkLabel->setCenter({5 + t.width / 2, 40 * s + t.height / 2});
}

// --- 9 Lean (full picture) ------------------------------------------------------------------------------

namespace {

constexpr const char* kLeanCellIdentifier = "CellIdentifier";
// The pattern is laid out in a square of this side and then scaled as a whole, so the number of
// tiles depends on the text and not on the picture's size.
constexpr double kLeanSide = 640;

}  // namespace

void LeanWatermarkView::initView() {
    WatermarkBaseView::initView();
    dataSource.clear();
    setClipsToBounds(true);
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    flowLayout->setMinimumInteritemSpacing(0);
    flowLayout->setMinimumLineSpacing(0);
    collectionView = ui::make<ui::CollectionView>(gfx::Rect{}, flowLayout);
    collectionView->setBackgroundColor(gfx::Color::clear());
    // The pointer shares the view's own reference count while pointing at its data source
    // interface. A shared_ptr must therefore already own the view when initView runs; otherwise
    // lock() yields null and the result keeps nothing alive.
    collectionView->setDataSource(std::shared_ptr<ui::CollectionViewDataSource>(weak_from_this().lock(), this));
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setShowsHorizontalScrollIndicator(false);
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<LabelCell>(kLeanCellIdentifier);
    collectionView->setUserInteractionEnabled(false);
    collectionView->setMultipleTouchEnabled(false);
    addSubview(collectionView);
    // Runs last because the layout uses the flow layout and collection view created above.
    setupViews();
}

void LeanWatermarkView::setupViews() {
    const double w = bounds().width(), h = bounds().height();
    // The scaled square's side equals the view's diagonal, so it covers the view at any rotation.
    // A view of 300 by 400 has a diagonal of 500 and a factor of 0.78125.
    const double k = std::sqrt(w * w + h * h) / kLeanSide;
    collectionView->setTransform(gfx::AffineTransform::identity());
    collectionView->setBounds({0, 0, kLeanSide, kLeanSide});
    collectionView->setCenter({w / 2, h / 2});
    collectionView->setTransform(gfx::AffineTransform::rotation(-std::numbers::pi / 4).concat(gfx::AffineTransform::scale(k, k)));
    const gfx::Font font = systemFont(18, gfx::FontWeight::Medium);
    // The transform has already been updated, so an earlier pattern still fits a resized view;
    // only the tiles are left as they were.
    if (watermarkString.empty()) return;   // the last pattern stays

    gfx::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = watermarkTintColor;
    gfx::ParagraphStyle paragraph;
    paragraph.alignment = gfx::TextAlignment::Center;
    attributes.paragraphStyle = paragraph;
    attrString = gfx::AttributedString(watermarkString, attributes);
    const gfx::Size box = gfx::boundingRect(attrString, {999, 999}, gfx::TextUsesLineFragmentOrigin).size;
    // Each tile is about twice the text's width and exactly twice its height. Text 100 by 22 gives
    // lround(3.2) = 3 columns and ceil(14.5) = 15 rows, or 45 tiles. Text wider than 640 rounds to
    // 0 columns, and the check below then leaves the pattern empty instead of dividing by zero.
    const long columns = box.width > 0 ? std::lround(kLeanSide / (2 * box.width)) : 0;
    dataSource.clear();
    if (columns > 0 && box.height > 0) {
        flowLayout->setItemSize({kLeanSide / columns, 2 * box.height});
        const long rows = static_cast<long>(std::ceil(kLeanSide / (2 * box.height)));
        // The ones are mere placeholders; only the count is read, as the cells all show
        // attrString.
        dataSource.assign(static_cast<std::size_t>(columns * rows), 1);
    }
    // Reloading comes after the text, tile size and count are set, because the cells are built
    // from those members.
    collectionView->reloadData();
}

long LeanWatermarkView::numberOfItemsInSection(ui::CollectionView&, long) { return static_cast<long>(dataSource.size()); }

ui::CollectionViewCellPtr LeanWatermarkView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<LabelCell>(cv.dequeueReusableCell(kLeanCellIdentifier, indexPath));
    if (!cell) return nullptr;
    cell->setBackgroundColor(gfx::Color::clear());
    cell->cellLabel()->setTextAlignment(gfx::TextAlignment::Center);
    cell->cellLabel()->setAttributedText(attrString);
    return cell;
}

// --- 10 Logo left, device line ----------------------------------------------------------------------------

void LeftBottomDeviceWatermarkView::initView() {
    WatermarkBaseView::initView();
    imgView = ui::make<ui::ImageView>();
    imgView->setImage(watermarkBundlePicture("apple"));
    addSubview(imgView);
    deviceLabel = makeLabel(white(), gfx::TextAlignment::Natural);
    watermarkLabel = makeLabel(white(), gfx::TextAlignment::Natural);
    addSubview(deviceLabel);
    addSubview(watermarkLabel);
}

void LeftBottomDeviceWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    deviceLabel->setTextColor(color);
    watermarkLabel->setTextColor(color);
    imgView->setImage(tintedBundlePicture("apple", color));
}

void LeftBottomDeviceWatermarkView::setupViews() {
    const double s = styleScale();
    const double h = bounds().height();
    deviceLabel->setFont(systemFont(14 * s, gfx::FontWeight::Semibold));
    watermarkLabel->setFont(systemFont(12 * s));
    const bool hasDevice = !deviceString.empty();
    deviceLabel->setText(hasDevice ? base::text::formatObjects(base::localized("Shot on %@"), {deviceString}) : "");
    // An empty title becomes today's date, so the second line still has text even in a finished
    // mark.
    watermarkLabel->setText(watermarkString.empty() ? todayText() : watermarkString);
    const gfx::Size t1 = fit(*watermarkLabel, kUnbounded, h);
    const gfx::Size t2 = fit(*deviceLabel, kUnbounded, h);
    const double tw = std::max(t1.width, t2.width);
    deviceLabel->setBounds({0, 0, tw, t2.height});
    watermarkLabel->setBounds({0, 0, tw, t1.height});
    double block = t1.height;
    if (hasDevice) block += t2.height + 3 * s;
    const double side = std::max(block, 30 * s);
    const double o = block < 30 * s ? (30 * s - block) / 2 : 0;
    imgView->setFrame({0, 0, side, side});
    const double x = side + 5 * s + tw / 2;
    deviceLabel->setCenter({x, o + t2.height / 2});
    if (hasDevice) watermarkLabel->setCenter({x, o + t2.height + 3 * s + t1.height / 2});
    else watermarkLabel->setCenter({x, o + t1.height / 2});
    setBounds({0, 0, side + 5 * s + tw, side});
}

// --- 11 Two lines ---------------------------------------------------------------------------------------

void TwoLineWatermarkView::initView() {
    WatermarkBaseView::initView();
    firstLabel = makeLabel(white(), gfx::TextAlignment::Center);
    secondLabel = makeLabel(white().withAlpha(0.75), gfx::TextAlignment::Center);
    addSubview(firstLabel);
    addSubview(secondLabel);
}

void TwoLineWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    // The title's colours are part of its attributed text, so recolouring means building it again.
    // This is a full layout that takes its scale from the bounds at that moment.
    setupViews();
}

void TwoLineWatermarkView::setupViews() {
    const double s = styleScale();
    const double h = bounds().height();
    std::string t1 = watermarkString, t2 = deviceString;
    // Two spaces stand in for a missing line in a finished mark, so there is still a line of text
    // to measure without visible words.
    if (t1.empty()) t1 = thumb ? base::localized("First line") : "  ";
    if (t2.empty()) t2 = thumb ? base::localized("Second line") : "  ";
    const gfx::Font f = systemFont(12 * s);
    const gfx::Color tint = watermarkTintColor;
    const gfx::Color tint75 = tint.withAlpha(0.75);

    gfx::TextAttributes whole;
    whole.font = f;
    whole.foregroundColor = tint75;
    gfx::ParagraphStyle paragraph;
    paragraph.alignment = gfx::TextAlignment::Center;
    whole.paragraphStyle = paragraph;
    const std::string first = base::text::formatObjects("[%@]", {t1});
    gfx::AttributedString text(first, whole);
    gfx::TextAttributes title;
    title.font = systemFont(20 * s, gfx::FontWeight::Semibold);
    title.foregroundColor = tint;
    // "[" is one character; the title's range follows it.
    text.addAttributes(title, {1, text.length() >= 2 ? text.length() - 2 : 0});
    firstLabel->setAttributedText(text);
    const gfx::Size a = fit(*firstLabel, kUnbounded, h);

    secondLabel->setTextColor(tint75);
    secondLabel->setFont(f);
    secondLabel->setText(t2);
    const gfx::Size b = fit(*secondLabel, kUnbounded, h);

    // The minimum of 30 scaled units keeps a very short mark from becoming a sliver, and both
    // labels take this width so their centred text lines up.
    const double width = std::max({30 * s, a.width, b.width});
    firstLabel->setFrame({0, 0, width, a.height});
    secondLabel->setFrame({0, a.height + 5 * s, width, b.height});
    setBounds({0, 0, width, a.height + 5 * s + b.height});
}

// --- 12 Shot focus --------------------------------------------------------------------------------------

void ShotFocusWatermarkView::initView() {
    WatermarkBaseView::initView();
    firstLabel = makeLabel(white(), gfx::TextAlignment::Center);
    secondLabel = makeLabel(white().withAlpha(0.75), gfx::TextAlignment::Center);
    addSubview(firstLabel);
    addSubview(secondLabel);
    // Iterates over the addresses of the four members so that each new layer is stored in its
    // member; the later loops only need the pointers.
    for (auto* corner : {&topLeftLayer, &topRightLayer, &btmLeftLayer, &btmRightLayer}) {
        auto shape = ui::ShapeLayer::make();
        shape->setContentsScale(ui::Screen::main().scale());
        shape->setMasksToBounds(true);
        shape->setFrame(bounds());
        shape->setLineJoin(gfx::LineJoin::Round);
        shape->setLineCap(gfx::LineCap::Round);
        shape->setFillColor(gfx::Color::clear());
        shape->setStrokeColor(white());
        shape->setLineWidth(2);
        layer()->addSublayer(shape);
        *corner = shape;
    }
}

void ShotFocusWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    setupViews();
}

void ShotFocusWatermarkView::setupViews() {
    const double s = styleScale();
    const double h = bounds().height();
    for (const auto& corner : {topLeftLayer, topRightLayer, btmLeftLayer, btmRightLayer}) {
        corner->setStrokeColor(watermarkTintColor.withAlpha(0.75));
        corner->setLineWidth(s);
    }
    std::string t1 = watermarkString, t2 = deviceString;
    if (thumb) {
        if (t1.empty()) t1 = base::localized("First line");
        if (t2.empty()) t2 = base::localized("Second line");
    } else if (t1.empty() && t2.empty()) {
        t1 = "  ";
    }
    firstLabel->setFont(systemFont(18 * s, gfx::FontWeight::Semibold));
    secondLabel->setFont(systemFont(12 * s, gfx::FontWeight::Medium));
    firstLabel->setTextColor(watermarkTintColor);
    secondLabel->setTextColor(watermarkTintColor);
    firstLabel->setText(t1);
    secondLabel->setText(t2);
    const gfx::Size a = fit(*firstLabel, kUnbounded, h);
    const gfx::Size b = fit(*secondLabel, kUnbounded, h);

    double m1 = a.height, m2 = b.height, total = 16 * s + a.height + 5 * s + b.height;
    if (!thumb && t1.empty()) {
        m1 = 0;
        m2 = 48 * s;
        total = 64 * s;
    } else if (!thumb && t2.empty()) {
        m1 = 48 * s;
        m2 = 0;
        total = 64 * s;
    }
    const double wd = std::max({a.width, b.width, 30 * s}) + 16 * s;
    firstLabel->setFrame({0, 8 * s, wd, m1});
    // The gap is dropped together with the first line, so a lone second line starts at the top
    // padding. In each case the content ends 8 units above the bottom edge.
    secondLabel->setFrame({0, 8 * s + m1 + (m1 > 0 ? 5 * s : 0), wd, m2});
    setBounds({0, 0, wd, total});

    const double t = total;
    // Draws one bracket: a straight arm from m to l1, a curve to q bent towards control, and a
    // second arm to l2. Note the argument order, since q is passed before control but quadTo takes
    // the control point first.
    auto corner = [&](gfx::Point m, gfx::Point l1, gfx::Point q, gfx::Point control, gfx::Point l2) {
        gfx::Path path;
        path.moveTo(m);
        path.lineTo(l1);
        path.quadTo(control, q);
        path.lineTo(l2);
        return path;
    };
    // The paths use the layer's own coordinates and the layers clip, so the frames must match the
    // new size or the right and bottom brackets would be cut off.
    for (const auto& layer : {topLeftLayer, topRightLayer, btmLeftLayer, btmRightLayer}) layer->setFrame({0, 0, wd, t});
    // At scale 1 this runs from (18, 2) to (10, 2), curves past (2, 2) to (2, 10) and ends at (2,
    // 18). The inset of 2 leaves room for the half of the line lying outside the path. The other
    // three mirror it using wd and t.
    topLeftLayer->setPath(corner({18 * s, 2 * s}, {10 * s, 2 * s}, {2 * s, 10 * s}, {2 * s, 2 * s}, {2 * s, 18 * s}));
    topRightLayer->setPath(corner({wd - 18 * s, 2 * s}, {wd - 10 * s, 2 * s}, {wd - 2 * s, 10 * s}, {wd - 2 * s, 2 * s},
                                  {wd - 2 * s, 18 * s}));
    btmLeftLayer->setPath(corner({2 * s, t - 18 * s}, {2 * s, t - 10 * s}, {10 * s, t - 2 * s}, {2 * s, t - 2 * s},
                                 {18 * s, t - 2 * s}));
    btmRightLayer->setPath(corner({wd - 2 * s, t - 18 * s}, {wd - 2 * s, t - 10 * s}, {wd - 10 * s, t - 2 * s},
                                  {wd - 2 * s, t - 2 * s}, {wd - 18 * s, t - 2 * s}));
}

// --- Tag (no type) --------------------------------------------------------------------------------------

void TagWatermarkView::initView() {
    WatermarkBaseView::initView();
    borderView = ui::make<ui::View>();
    borderView->layer()->setBorderColor(white());
    borderView->layer()->setBorderWidth(3);
    addSubview(borderView);
    watermarkLabel = makeLabel(white(), gfx::TextAlignment::Center);
    watermarkLabel->layer()->setBorderColor(white());
    watermarkLabel->layer()->setBorderWidth(1);
    // Zero lines means no limit, so long text wraps within the width given in setupViews.
    watermarkLabel->setNumberOfLines(0);
    addSubview(watermarkLabel);
}

void TagWatermarkView::setupWithTintColor(const gfx::Color& color) {
    WatermarkBaseView::setupWithTintColor(color);
    borderView->layer()->setBorderColor(color);
    watermarkLabel->setTextColor(color);
    watermarkLabel->layer()->setBorderColor(color);
}

void TagWatermarkView::setupViews() {
    const double s = styleScale();
    const double w = bounds().width(), h = bounds().height();
    watermarkLabel->setFont(systemFont(12 * s, gfx::FontWeight::Medium));
    watermarkLabel->setText(base::text::uppercase(watermarkString));
    // The limits leave room for the padding added next. Text measuring 80 by 30 at scale 1 gives a
    // label of 90 by 40 and an outer border of 100 by 50, so the border runs 5 units outside the
    // label on each side.
    const gfx::Size t = fit(*watermarkLabel, w - 10 * s, h - 20 * s);
    watermarkLabel->setBounds({0, 0, t.width + 10 * s, t.height + 10 * s});
    watermarkLabel->setCenter({w / 2, h / 2});
    borderView->setBounds({0, 0, t.width + 20 * s, t.height + 20 * s});
    borderView->setCenter(watermarkLabel->center());
}

// Moves label and border to the same centre, which keeps the border evenly spaced around the text.
// The label's size comes from setupViews, so that has to run first; values outside 0 to 4 change
// nothing.
void TagWatermarkView::setPosition(long p) {
    WatermarkBaseView::setPosition(p);
    const double w = bounds().width(), h = bounds().height();
    const double lw = watermarkLabel->bounds().width(), lh = watermarkLabel->bounds().height();
    gfx::Point c;
    switch (p) {
        case 0: c = {w / 2, lh / 2}; break;
        case 1: c = {w / 2, h / 2}; break;
        case 2: c = {w / 2, h - lh / 2}; break;
        case 3: c = {lw / 2, lh / 2}; break;
        case 4: c = {w - lw / 2, h - lh / 2}; break;
        default: return;
    }
    watermarkLabel->setCenter(c);
    borderView->setCenter(c);
}

// --- Registration ---------------------------------------------------------------------------------------

namespace {

template <class T>
WatermarkStyleFactory factoryOf() {
    // Turns a view class into a factory without captured state: each call builds a fresh view for
    // the given frame and returns it as the base type.
    return [](const gfx::Rect& frame) -> std::shared_ptr<WatermarkStyleView> { return ui::make<T>(frame); };
}

}  // namespace

// Has to run before views are requested from the shared registry by type number, as the panel's
// test fixture does ahead of building a panel.
void registerWatermarkStyles() {
    WatermarkStyleRegistry& registry = WatermarkStyleRegistry::shared();
    registry.registerStyle(WatermarkTypeDefault, factoryOf<DefaultWatermarkView>());
    registry.registerStyle(WatermarkTypeLocationDate, factoryOf<LocationDateWatermarkView>());
    registry.registerStyle(WatermarkTypeBadge, factoryOf<BadgeWatermarkView>());
    registry.registerStyle(WatermarkTypeSign, factoryOf<SignWatermarkView>());
    registry.registerStyle(WatermarkTypeIcon, factoryOf<IconWatermarkView>());
    registry.registerStyle(WatermarkTypeDate, factoryOf<DateWatermarkView>());
    registry.registerStyle(WatermarkTypeUser, factoryOf<UserWatermarkView>());
    registry.registerStyle(WatermarkTypeShotOn, factoryOf<ShotOnWatermarkView>());
    registry.registerStyle(WatermarkTypeLean, factoryOf<LeanWatermarkView>());
    registry.registerStyle(WatermarkTypeLeftBottomDevice, factoryOf<LeftBottomDeviceWatermarkView>());
    registry.registerStyle(WatermarkTypeTwoLine, factoryOf<TwoLineWatermarkView>());
    registry.registerStyle(WatermarkTypeShotFocus, factoryOf<ShotFocusWatermarkView>());
}

}  // namespace vl
