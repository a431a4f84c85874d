#include "platform/ui/button.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/image_renderer.h"
#include "platform/ui/make.h"

namespace ui {

namespace {

constexpr double kSystemHighlightAlpha = 0.2;

double positive(double v) { return v > 0 ? v : 0; }

}  // namespace

Button::Button(ButtonType type) : type_(type) {
    imageView_ = make<ImageView>();
    titleLabel_ = make<Label>();
    titleLabel_->setFont(gfx::Font::systemFont(15));
    titleLabel_->setLineBreakMode(gfx::LineBreakMode::TruncateMiddle);
    if (type_ == ButtonType::System) imageView_->setRenderingMode(ImageRenderingMode::AlwaysTemplate);
    addSubview(imageView_);
    addSubview(titleLabel_);
    updateContent();
}

Button::~Button() = default;

void Button::initView() {
    Control::initView();
    updateContent();
}

// --- Per-state values ---------------------------------------------------------------------------------------

template <class T>
const T* Button::lookup(const PerState<T>& values, ControlState state) {
    auto it = values.find(std::uint32_t(state));
    if (it == values.end()) it = values.find(std::uint32_t(ControlState::Normal));
    return it == values.end() ? nullptr : &it->second;
}

namespace {
template <class Map, class V>
void store(Map& map, ControlState state, V value) {
    if (value)
        map[std::uint32_t(state)] = std::move(*value);
    else
        map.erase(std::uint32_t(state));
}
}  // namespace

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    store(titles_, state, std::move(title));
    updateContent();
}

void Button::setAttributedTitle(std::optional<gfx::AttributedString> title, ControlState state) {
    store(attributedTitles_, state, std::move(title));
    updateContent();
}

void Button::setTitleColor(std::optional<gfx::Color> color, ControlState state) {
    store(titleColors_, state, std::move(color));
    updateContent();
}

void Button::setImage(gfx::ImagePtr image, ControlState state) {
    if (image)
        images_[std::uint32_t(state)] = std::move(image);
    else
        images_.erase(std::uint32_t(state));
    updateContent();
}

void Button::setBackgroundImage(gfx::ImagePtr image, ControlState state) {
    if (image)
        backgroundImages_[std::uint32_t(state)] = std::move(image);
    else
        backgroundImages_.erase(std::uint32_t(state));
    updateContent();
}

std::optional<std::string> Button::title(ControlState state) const {
    const std::string* t = lookup(titles_, state);
    return t ? std::optional<std::string>(*t) : std::nullopt;
}

std::optional<gfx::AttributedString> Button::attributedTitle(ControlState state) const {
    const gfx::AttributedString* t = lookup(attributedTitles_, state);
    return t ? std::optional<gfx::AttributedString>(*t) : std::nullopt;
}

gfx::Color Button::titleColor(ControlState state) const {
    if (const gfx::Color* c = lookup(titleColors_, state)) return *c;
    if (type_ == ButtonType::System) {
        if (any(state & ControlState::Disabled)) return gfx::Color::white(0.5, 0.6);
        return tintColor();
    }
    return gfx::Color::whiteColor();
}

gfx::ImagePtr Button::image(ControlState state) const {
    const gfx::ImagePtr* p = lookup(images_, state);
    return p ? *p : nullptr;
}

gfx::ImagePtr Button::backgroundImage(ControlState state) const {
    const gfx::ImagePtr* p = lookup(backgroundImages_, state);
    return p ? *p : nullptr;
}

// --- State ----------------------------------------------------------------------------------------------------

void Button::setEnabled(bool enabled) {
    if (enabled == isEnabled()) return;
    Control::setEnabled(enabled);
    updateContent();
}

void Button::setSelected(bool selected) {
    if (selected == isSelected()) return;
    Control::setSelected(selected);
    updateContent();
}

void Button::setHighlighted(bool highlighted) {
    if (highlighted == isHighlighted()) return;
    Control::setHighlighted(highlighted);
    updateContent();
}

void Button::tintColorDidChange() {
    Control::tintColorDidChange();
    if (type_ == ButtonType::System) updateContent();
}

ControlEvents Button::eventsForTouchUpInside() const {
    return ControlEvents::TouchUpInside | ControlEvents::PrimaryActionTriggered;
}

void Button::setContentEdgeInsets(const gfx::EdgeInsets& insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const gfx::EdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const gfx::EdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts) {
    adjustsWhenHighlighted_ = adjusts;
    updateContent();
}

void Button::setAdjustsImageWhenDisabled(bool adjusts) {
    adjustsWhenDisabled_ = adjusts;
    updateContent();
}

// The picture drawn darker (pressed) or lighter (disabled): a third of black or white over its
// opaque parts.
gfx::ImagePtr Button::adjusted(const gfx::ImagePtr& image, bool explicitForState, bool background) const {
    if (!image || explicitForState || type_ != ButtonType::Custom) return image;
    bool darker;
    if (!isEnabled() && adjustsWhenDisabled_)
        darker = false;
    else if (isHighlighted() && adjustsWhenHighlighted_)
        darker = true;
    else
        return image;
    AdjustedCache& cache = adjustedCache_[background ? 1 : 0];
    if (cache.source == image && cache.darker == darker && cache.result) return cache.result;
    const gfx::Size size = image->size();
    gfx::ImagePtr result = gfx::renderImage(size, false, image->scale(), [&](gfx::BitmapContext& ctx) {
        const gfx::Rect r({0, 0}, size);
        ctx.drawImage(r, image);
        ctx.setBlendMode(gfx::BlendMode::SourceAtop);
        ctx.setFillColor(gfx::Color::white(darker ? 0 : 1, 1.0 / 3.0));
        ctx.fillRect(r);
    });
    if (!result) return image;
    cache = AdjustedCache{image, darker, result};
    return result;
}

void Button::updateContent() {
    if (!titleLabel_) return;
    const ControlState s = state();
    if (auto attributed = attributedTitle(s)) {
        titleLabel_->setAttributedText(*attributed);
    } else {
        titleLabel_->setText(title(s).value_or(std::string()));
        titleLabel_->setTextColor(titleColor(s));
    }

    const bool exactImage = images_.count(std::uint32_t(s)) != 0 && s != ControlState::Normal;
    imageView_->setImage(adjusted(image(s), exactImage, false));

    if (gfx::ImagePtr bg = backgroundImage(s)) {
        if (!backgroundView_) {
            backgroundView_ = make<ImageView>();
            insertSubview(backgroundView_, 0);
        }
        const bool exactBg = backgroundImages_.count(std::uint32_t(s)) != 0 && s != ControlState::Normal;
        backgroundView_->setImage(adjusted(bg, exactBg, true));
    } else if (backgroundView_) {
        backgroundView_->setImage(nullptr);
    }

    if (type_ == ButtonType::System) {
        const double a = isHighlighted() ? kSystemHighlightAlpha : 1.0;
        titleLabel_->setAlpha(a);
        imageView_->setAlpha(a);
    }
    setNeedsLayout();
}

// --- Layout ------------------------------------------------------------------------------------------------------

bool Button::hasTitle() const { return titleLabel_ && !titleLabel_->text().empty(); }

gfx::Rect Button::backgroundRectForBounds(const gfx::Rect& bounds) const { return bounds; }

gfx::Rect Button::contentRectForBounds(const gfx::Rect& bounds) const {
    const gfx::EdgeInsets& i = contentInsets_;
    return gfx::Rect(bounds.x() + i.left, bounds.y() + i.top, positive(bounds.width() - i.left - i.right),
                     positive(bounds.height() - i.top - i.bottom));
}

gfx::Rect Button::titleRectForContentRect(const gfx::Rect& contentRect) const { return place(contentRect).title; }

gfx::Rect Button::imageRectForContentRect(const gfx::Rect& contentRect) const { return place(contentRect).image; }

// The image's size in points, shrunk to fit `rect` keeping its aspect.
gfx::Size Button::imageSizeIn(const gfx::Rect& rect) const {
    const gfx::ImagePtr& img = imageView_->image();
    if (!img) return {0, 0};
    gfx::Size s = img->size();
    if (s.width > rect.width() || s.height > rect.height()) {
        if (!(s.width > 0) || !(s.height > 0)) return {0, 0};
        const double k = std::max(0.0, std::min(rect.width() / s.width, rect.height() / s.height));
        s = {s.width * k, s.height * k};
    }
    return s;
}

namespace {
gfx::Rect insetRect(const gfx::Rect& r, const gfx::EdgeInsets& i) {
    // Unlike Rect::inset, keeps a (zero-size) rectangle when the insets are larger than the rectangle,
    // so that items still have a position.
    return gfx::Rect(r.x() + i.left, r.y() + i.top, r.width() - i.left - i.right, r.height() - i.top - i.bottom);
}
}  // namespace

Button::Placement Button::place(const gfx::Rect& content) const {
    const gfx::Rect ir = insetRect(content, imageInsets_);
    const gfx::Rect tr = insetRect(content, titleInsets_);
    gfx::Size is = imageSizeIn(gfx::Rect(ir.origin, {positive(ir.width()), positive(ir.height())}));
    gfx::Size ts{0, 0};
    if (hasTitle()) {
        const double available = positive(tr.width() - is.width);
        const gfx::Size fit = titleLabel_->sizeThatFits({available, positive(tr.height())});
        ts = {std::min(fit.width, available), std::min(fit.height, positive(tr.height()))};
    }

    double ix = 0, tx = 0;
    const double total = is.width + ts.width;
    switch (effectiveContentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left:
            ix = ir.x();
            tx = tr.x() + is.width;
            break;
        case ContentHorizontalAlignment::Right:
            ix = ir.x() + ir.width() - total;
            tx = tr.x() + tr.width() - ts.width;
            break;
        case ContentHorizontalAlignment::Fill:
            ix = ir.x();
            tx = tr.x() + is.width;
            if (hasTitle())
                ts.width = positive(tr.width() - is.width);
            else
                is.width = positive(ir.width());
            break;
        default:   // centre
            ix = ir.x() + ir.width() / 2 - total / 2;
            tx = tr.x() + tr.width() / 2 - total / 2 + is.width;
            break;
    }
    double iy = 0, ty = 0;
    switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top:
            iy = ir.y();
            ty = tr.y();
            break;
        case ContentVerticalAlignment::Bottom:
            iy = ir.y() + ir.height() - is.height;
            ty = tr.y() + tr.height() - ts.height;
            break;
        case ContentVerticalAlignment::Fill:
            iy = ir.y();
            ty = tr.y();
            is.height = positive(ir.height());
            if (hasTitle()) ts.height = positive(tr.height());
            break;
        default:
            iy = ir.y() + ir.height() / 2 - is.height / 2;
            ty = tr.y() + tr.height() / 2 - ts.height / 2;
            break;
    }
    return {gfx::Rect(ix, iy, is.width, is.height), gfx::Rect(tx, ty, ts.width, ts.height)};
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    const gfx::Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(backgroundRectForBounds(b));
    const Placement p = place(contentRectForBounds(b));
    imageView_->setFrame(p.image);
    titleLabel_->setFrame(p.title);
}

gfx::Size Button::sizeThatFits(gfx::Size size) const {
    const gfx::EdgeInsets& i = contentInsets_;
    gfx::Size is{0, 0};
    if (const gfx::ImagePtr& img = imageView_->image()) is = img->size();
    gfx::Size ts{0, 0};
    if (hasTitle()) {
        double width = 0;
        if (titleLabel_->numberOfLines() != 1 && size.width > 0 && size.width < 1e6)
            width = positive(size.width - i.left - i.right - is.width);
        ts = titleLabel_->sizeThatFits({width, 0});
    }
    return {is.width + ts.width + i.left + i.right, std::max(is.height, ts.height) + i.top + i.bottom};
}

gfx::Size Button::intrinsicContentSize() const { return sizeThatFits({0, 0}); }

}  // namespace ui
