#include "platform/services/screen_kit.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace services::kit {

gfx::Color tint() { return gfx::Color::srgb255(0, 122, 255); }
gfx::Color destructive() { return gfx::Color::srgb255(255, 59, 48); }
gfx::Color groupedBackground() { return gfx::Color::srgb255(242, 242, 247); }
gfx::Color cellBackground() { return gfx::Color::whiteColor(); }
gfx::Color primaryText() { return gfx::Color::black(); }
gfx::Color secondaryText() { return gfx::Color::srgb255(60, 60, 67, 0.6); }
gfx::Color separator() { return gfx::Color::srgb255(60, 60, 67, 0.29); }
gfx::Color barBackground() { return gfx::Color::srgb255(249, 249, 249, 0.94); }

namespace {

std::string utf8(char32_t c) { return base::text::utf8(c); }

}  // namespace

gfx::ImagePtr icon(char32_t codePoint, double points) {
    static std::mutex mutex;
    static std::map<std::pair<char32_t, double>, gfx::ImagePtr> cache;
    const double scale = std::max(1.0, ui::Screen::main().scale());
    std::lock_guard<std::mutex> lock(mutex);
    auto key = std::make_pair(codePoint, points * 1000 + scale);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::optional<gfx::Font> f = gfx::Font::named("Material Icons", points);
    gfx::ImagePtr image;
    if (f) {
        gfx::TextAttributes a;
        a.font = *f;
        a.foregroundColor = gfx::Color::black();
        const gfx::AttributedString text(utf8(codePoint), a);
        gfx::TextLayout layout(text, {0, 0});
        const gfx::Size size = layout.size();
        image = gfx::renderImage({points, points}, false, scale, [&](gfx::BitmapContext& ctx) {
            layout.draw(ctx, {(points - size.width) / 2, (points - size.height) / 2, size.width, size.height});
        });
    }
    cache[key] = image;
    return image;
}

gfx::Font font(double size, gfx::FontWeight weight) { return gfx::Font::systemFont(size, weight); }

std::shared_ptr<ui::Label> makeLabel(const std::string& text, const gfx::Font& f, const gfx::Color& color,
                                     gfx::TextAlignment alignment) {
    auto label = ui::make<ui::Label>();
    label->setFont(f);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setText(text);
    return label;
}

std::shared_ptr<ui::Button> makeTextButton(const std::string& title, bool bold) {
    auto button = ui::make<ui::Button>();
    button->setTitle(title);
    button->titleLabel()->setFont(font(17, bold ? gfx::FontWeight::Semibold : gfx::FontWeight::Regular));
    button->setTitleColor(tint());
    button->setTitleColor(tint().withAlpha(0.35), ui::ControlState::Highlighted);
    button->setTitleColor(gfx::Color::srgb255(60, 60, 67, 0.3), ui::ControlState::Disabled);
    button->sizeToFit();
    gfx::Rect f = button->frame();
    f.size.width = std::max(44.0, f.width() + 8);
    f.size.height = 44;
    button->setFrame(f);
    return button;
}

std::shared_ptr<ui::Button> makeIconButton(char32_t codePoint, double points) {
    auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 44, 44});
    button->setImage(icon(codePoint, points));
    button->imageView()->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
    button->setTintColor(tint());
    return button;
}

void onTap(ui::Button& button, std::function<void()> action) {
    button.addTarget([action = std::move(action)](ui::Control&, const ui::Event*) { action(); },
                     ui::ControlEvents::TouchUpInside);
}

// ---- TitleBar ------------------------------------------------------------------------------------------

void TitleBar::initView() {
    setBackgroundColor(barBackground());
    title_ = makeLabel("", font(17, gfx::FontWeight::Semibold), primaryText(), gfx::TextAlignment::Center);
    addSubview(title_);
    subtitle_ = makeLabel("", font(12), secondaryText(), gfx::TextAlignment::Center);
    subtitle_->setHidden(true);
    addSubview(subtitle_);
    hairline_ = ui::make<ui::View>();
    hairline_->setBackgroundColor(separator());
    addSubview(hairline_);
}

void TitleBar::setTitle(const std::string& title) { title_->setText(title); }
const std::string& TitleBar::title() const { return title_->text(); }

void TitleBar::setSubtitle(const std::string& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setHidden(subtitle.empty());
    setNeedsLayout();
}

void TitleBar::setLeftButton(std::shared_ptr<ui::Button> button) {
    if (left_) left_->removeFromSuperview();
    left_ = std::move(button);
    if (left_) addSubview(left_);
    setNeedsLayout();
}

void TitleBar::setRightButton(std::shared_ptr<ui::Button> button) {
    if (right_) right_->removeFromSuperview();
    right_ = std::move(button);
    if (right_) addSubview(right_);
    setNeedsLayout();
}

void TitleBar::setTopInset(double inset) {
    topInset_ = std::max(0.0, inset);
    setNeedsLayout();
}

void TitleBar::layoutSubviews() {
    const gfx::Rect b = bounds();
    const double mid = topInset_ + kTitleBarHeight / 2;
    double leftEdge = 8, rightEdge = b.width() - 8;
    if (left_) {
        gfx::Rect f = left_->frame();
        left_->setFrame({8, mid - f.height() / 2, f.width(), f.height()});
        leftEdge = left_->frame().maxX();
    }
    if (right_) {
        gfx::Rect f = right_->frame();
        right_->setFrame({b.width() - 8 - f.width(), mid - f.height() / 2, f.width(), f.height()});
        rightEdge = right_->frame().minX();
    }
    // The title stays centred on the bar; it gets the width both buttons leave free.
    const double half = std::max(0.0, std::min(b.width() / 2 - leftEdge, rightEdge - b.width() / 2) - 6);
    if (subtitle_->isHidden()) {
        title_->setFrame({b.width() / 2 - half, topInset_, half * 2, kTitleBarHeight});
    } else {
        title_->setFrame({b.width() / 2 - half, mid - 19, half * 2, 22});
        subtitle_->setFrame({b.width() / 2 - half, mid + 3, half * 2, 16});
    }
    const double px = 1.0 / std::max(1.0, ui::Screen::main().scale());
    hairline_->setFrame({0, b.height() - px, b.width(), px});
}

std::string byteCountText(std::uintmax_t bytes) {
    char text[32];
    if (bytes == 1) {
        return "1 byte";
    } else if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%ju bytes", bytes);
    } else if (bytes < 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1000);
    } else if (bytes < 1000ull * 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / 1e9);
    }
    return text;
}

}  // namespace services::kit
