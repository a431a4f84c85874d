/*
 * Builds the wallpaper hub as a scrolling grid of tiles under a transparent navigation bar.
 * Loading creates the views and keeps the tiles in one vector; the first layout pass after it
 * gives them their places. A tile is then known by its index in that vector: the index captured in
 * its tap callback picks the editor to push, and the layout code cuts the same vector into
 * sections. Callbacks and the clock hold the hub weakly, so they don't keep it alive.
 */
#include "wallpapers/wallpaper_manager_view_controller.h"

#include <algorithm>

#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "toolkit/color_function.h"
#include "wallpapers/color_wallpaper_view_controller.h"

namespace vl {

namespace {

// The collage section's WallpaperTypes, in layout order.
constexpr long kCollageTypes[] = {11, 5, 10, 6, 7, 8, 9, 2, 3, 4};
// These counts cut tiles_ into sections: indexes 0 and 1 are colour tiles, 2 and 3 photo tiles,
// and the collage tiles follow from 4. The list that fills tiles_ in initContentView has to agree
// with them.
constexpr std::size_t kColorTiles = 2, kPhotoTiles = 2;

std::shared_ptr<ui::Label> sectionLabel(const char* key) {
    auto label = ui::make<ui::Label>(gfx::Rect{});
    label->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Semibold));
    label->setTextColor(gfx::Color::whiteColor());
    label->setText(base::localized(key));
    return label;
}

}  // namespace

WallpaperManagerViewController::PhotoEditorFactory& WallpaperManagerViewController::photoEditorFactory() {
    static PhotoEditorFactory factory;
    return factory;
}

// Layout is let through only at the end, because viewDidLayoutSubviews dereferences views built by
// both init methods. The content goes in before the navigation view, which therefore lies above
// the scrolling tiles.
void WallpaperManagerViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    initContentView();
    initNavigationView();
    forbidLayoutSubviews = false;
}

void WallpaperManagerViewController::initContentView() {
    contentScrollView_ = ui::make<ui::ScrollView>(gfx::Rect{});
    contentScrollView_->setShowsHorizontalScrollIndicator(false);
    contentScrollView_->setShowsVerticalScrollIndicator(false);
    // The layout code adds the top safe area to its first y and sets the bottom inset itself; an
    // automatic adjustment would count them twice.
    contentScrollView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    view()->addSubview(contentScrollView_);

    colorTagLabel_ = sectionLabel("Color Paper");
    photoTagLabel_ = sectionLabel("Photo Paper");
    collageTagLabel_ = sectionLabel("Collage Paper");
    for (const auto& label : {colorTagLabel_, photoTagLabel_, collageTagLabel_}) contentScrollView_->addSubview(label);

    auto oneColor = ui::make<WallpaperThumbView>(gfx::Rect{});
    const auto thumbColors = ColorFunction::thumbColorList();
    // Index 2 exists only in a list of at least three colours; with a shorter one the tile keeps
    // its initial look.
    if (thumbColors.size() > 2) oneColor->setBgColorArray({thumbColors[2]});
    auto gradientColor = ui::make<WallpaperThumbView>(gfx::Rect{});
    const auto thumbGradients = ColorFunction::thumbGradientList();
    if (!thumbGradients.empty()) gradientColor->setBgColorArray(thumbGradients.front());
    auto onePhoto = ui::make<WallpaperThumbView>(gfx::Rect{});
    onePhoto->setImage(gfx::imageNamed("demo-wallpaper-1"));
    auto blurPhoto = ui::make<WallpaperThumbView>(gfx::Rect{}, 1L);
    blurPhoto->setImage(gfx::imageNamed("demo-wallpaper-2"));
    // The order matters: openTile takes index 0 as solid and 1 as gradient, and reads type() from
    // 2 on.
    tiles_ = {oneColor, gradientColor, onePhoto, blurPhoto};
    for (long type : kCollageTypes) tiles_.push_back(ui::make<WallpaperThumbView>(gfx::Rect{}, type));

    auto weak = ui::weakSelf(this);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->clickBlock = [weak, i](WallpaperThumbView&) {
            if (auto self = weak.lock()) self->openTile(i);
        };
        contentScrollView_->addSubview(tiles_[i]);
    }
    clock_.start<WallpaperManagerViewController>(weak, [](WallpaperManagerViewController& self) { self.updateTimeLabels(); });
}

void WallpaperManagerViewController::initNavigationView() {
    auto weak = ui::weakSelf(this);
    navigationView_ = ui::make<ui::View>(gfx::Rect{});
    navigationView_->setBackgroundColor(std::nullopt);
    view()->addSubview(navigationView_);
    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setText(base::localized("Wallpaper"));
    navigationView_->addSubview(titleLabel_);

    // A tablet gets a close button and returns early, leaving backButton_ and menuButton_ null;
    // viewDidLayoutSubviews uses closeButton_ to tell the two forms apart.
    if (iPad) {
        closeButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 40, 40});
        closeButton_->setIcon(gfx::imageNamed("close-2"));
        closeButton_->bgBlurView()->setHidden(true);
        closeButton_->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto* nav = self->navigationController()) nav->dismiss(true);
            else self->dismiss(true);
        };
        navigationView_->addSubview(closeButton_);
        return;
    }
    backButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
    backButton_->setIcon(gfx::imageNamed("back"));
    backButton_->setIconSize({18, 18});
    backButton_->bgBlurView()->setHidden(true);
    backButton_->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->goBack();
    };
    // This button is laid across the arrow and the title so that a touch on the title goes back
    // too. Touching it dims both, and the handlers below restore them when the touch ends or is
    // cancelled.
    menuButton_ = ui::make<ui::Button>(gfx::Rect{});
    menuButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) {
                self->backButton_->setAlpha(0.5);
                self->titleLabel_->setAlpha(0.5);
            }
        },
        ui::ControlEvents::TouchDown);
    menuButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) {
                self->backButton_->setAlpha(1);
                self->titleLabel_->setAlpha(1);
            }
        },
        ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    menuButton_->addTarget(
        [weak](ui::Control& button, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            button.setEnabled(false);
            self->titleLabel_->setAlpha(1);
            self->backButton_->setAlpha(1);
            self->goBack();
            button.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    // The arrow is added after the menu button so that it stays on top and takes its own taps.
    navigationView_->addSubview(menuButton_);
    navigationView_->addSubview(backButton_);
}

void WallpaperManagerViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void WallpaperManagerViewController::updateTimeLabels() {
    for (const auto& tile : tiles_) tile->updateTimeLabel();
}

void WallpaperManagerViewController::openTile(std::size_t index) {
    if (index >= tiles_.size()) return;
    std::shared_ptr<ui::ViewController> editor;
    // Colour tiles are told by index, not by type, because the first photo tile has type 0 just as
    // they do.
    if (index < kColorTiles) {
        auto color = ui::makeController<ColorWallpaperViewController>();
        color->setGradient(index == 1);
        editor = color;
    } else {
        const long type = tiles_[index]->type();
        if (auto& factory = photoEditorFactory()) editor = factory(type);
        if (!editor) base::log::info("no photo wallpaper editor is registered for type " + std::to_string(type));
    }
    if (editor && navigationController()) navigationController()->pushViewController(editor, true);
}

void WallpaperManagerViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // The flag set at the end of this method makes later passes stop here until something clears
    // it.
    if (forbidLayoutSubviews) return;
    const double W = view()->bounds().width(), H = view()->bounds().height();
    const double T = safeTop(), B = safeBottom();

    navigationView_->setFrame({0, 0, W, T + 44});
    const gfx::Size title = titleLabel_->sizeThatFits({W, 999});
    titleLabel_->setBounds({0, 0, title.width, title.height});
    if (closeButton_) {
        closeButton_->setCenter({W - 15 - closeButton_->bounds().width() / 2, T + 22});
        titleLabel_->setCenter({W / 2, T + 22});
    } else {
        // The order matters: the title starts at the arrow's right edge and the menu button ends
        // at the title's. A 38 wide arrow has its centre at 24 and its edge at 43, so an 80 wide
        // title spans 43 to 123 and the menu button is 123 wide.
        backButton_->setCenter({5 + backButton_->bounds().width() / 2, T + 22});
        titleLabel_->setCenter({backButton_->frame().maxX() + title.width / 2, T + 22});
        menuButton_->setFrame({0, T, titleLabel_->frame().maxX(), 44});
    }

    contentScrollView_->setFrame(view()->bounds());
    contentScrollView_->setContentInset({0, 0, B, 0});

    // Three columns share the width left by two margins and two gaps of 15, and the height keeps
    // the screen's proportions. For W 390 and H 780, w is 110 and h 220, with columns at 15, 140
    // and 265; the last ends at 375. The test on W avoids a division by zero.
    const double w = (W - 60) / 3, h = W > 0 ? w * H / W : 0;
    auto column = [w](std::size_t c) { return 15 + static_cast<double>(c) * (15 + w); };
    double y = T + 44 + 15;
    colorTagLabel_->setFrame({15, y, W - 30, 20});
    y += 20 + 10;
    for (std::size_t i = 0; i < kColorTiles; ++i) tiles_[i]->setFrame({column(i), y, w, h});
    y += h + 30;
    photoTagLabel_->setFrame({15, y, W - 30, 20});
    y += 20 + 10;
    for (std::size_t i = 0; i < kPhotoTiles; ++i) tiles_[kColorTiles + i]->setFrame({column(i), y, w, h});
    y += h + 30;
    collageTagLabel_->setFrame({15, y, W - 30, 20});
    y += 20 + 10;
    double bottom = y;
    for (std::size_t k = 0; k < std::size(kCollageTypes); ++k) {
        // k / 3 is the row and k % 3 the column: the tenth tile, k = 9, stands alone in row 3,
        // column 0. bottom ends as the lower edge of the last row and sets the content height.
        const double rowTop = y + static_cast<double>(k / 3) * (h + 15);
        tiles_[kColorTiles + kPhotoTiles + k]->setFrame({column(k % 3), rowTop, w, h});
        bottom = rowTop + h;
    }
    contentScrollView_->setContentSize({W, bottom + 10});
    for (const auto& tile : tiles_) tile->layoutIfNeeded();
    forbidLayoutSubviews = true;
}

}  // namespace vl
