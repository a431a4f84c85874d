/*
 * Shows a save's progress and result on a panel that slides up over a dimmed host. It starts as a
 * spinner; a picture replaces that with a success line and buttons to share it or set it as the
 * desktop wallpaper, while a failure closes the sheet. Opening and closing both animate the
 * panel's centre, with layout held off meanwhile. The close button, a tap outside the panel and a
 * failed save share a single closing path that runs once, takes the sheet off its host and then
 * tells its owner.
 */
#include "wallpapers/wallpaper_sheet_view.h"

#include <algorithm>
#include <filesystem>

#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/named_image.h"
#include "platform/services/desktop_wallpaper.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "toolkit/save_function.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);

// Writes the picture as JPEG (quality 1) under a fresh time-stamp name; empty on failure.
std::string writeWallpaperFile(const gfx::ImagePtr& image) {
    const std::filesystem::path dir = services::wallpaperDirectory();
    // Modes 0700 and 0600 give access to the folder and the picture to the owning user alone. Each
    // failing step logs and returns an empty string, on which wallpaperAction opens nothing.
    if (base::Status s = base::files::createDirectories(dir, 0700); !s) {
        base::log::warning("wallpaper: cannot make " + dir.string() + ": " + s.error());
        return {};
    }
    const std::vector<std::uint8_t> bytes = gfx::encodeJPEG(*image, 1.0);
    if (bytes.empty()) {
        base::log::warning("wallpaper: the picture could not be encoded");
        return {};
    }
    const std::filesystem::path file = dir / (base::files::makeUnique(PublicFunction::exportStamp()) + ".jpg");
    if (base::Status s = base::files::writeFileAtomically(file, bytes, 0600); !s) {
        base::log::warning("wallpaper: cannot write " + file.string() + ": " + s.error());
        return {};
    }
    return file.string();
}

// Removes the pictures of earlier sets, keeping `keep`.
void removeOlderWallpapers(const std::string& keep) {
    std::error_code ec;
    // With an error code the iterator doesn't throw on a missing folder but compares equal to the
    // end, so the loop body doesn't run.
    for (const auto& entry : std::filesystem::directory_iterator(services::wallpaperDirectory(), ec)) {
        // Path strings can be compared because keep and the entries both begin with
        // wallpaperDirectory(). Files with another extension are left alone.
        if (entry.path().string() == keep || entry.path().extension() != ".jpg") continue;
        if (entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
    }
}

}  // namespace

void WallpaperSheetView::initView() {
    ui::View::initView();
    setBackgroundColor(std::nullopt);
    setUserInteractionEnabled(true);
    auto weak = weakSelf<WallpaperSheetView>();

    bodyView_ = ui::make<ui::View>(gfx::Rect{});
    bodyView_->layer()->setCornerRadius(25);
    bodyView_->setClipsToBounds(true);
    bodyView_->layer()->setBorderWidth(1);
    bodyView_->layer()->setBorderColor(gfx::Color::p3(61, 67, 75));
    blurView_ = ui::make<ui::VisualEffectView>(gfx::Rect{}, ui::BlurStyle::SystemThinMaterialDark);
    bodyView_->addSubview(blurView_);
    addSubview(bodyView_);

    loadingView_ = ui::make<ui::ActivityIndicator>(gfx::Rect{0, 0, 40, 40});
    loadingView_->setColor(kAccent);
    loadingView_->setLineWidth(3);
    loadingView_->setRadius(16);
    loadingView_->startAnimating();
    bodyView_->addSubview(loadingView_);

    closeButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    closeButton_->setImage(gfx::imageNamed("close-3"));
    closeButton_->setHidden(true);
    closeButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->closeAction();
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(closeButton_);

    successLabel_ = ui::make<ui::Label>(gfx::Rect{});
    successLabel_->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Medium));
    successLabel_->setTextColor(gfx::Color::p3(239, 239, 239));
    successLabel_->setTextAlignment(gfx::TextAlignment::Center);
    successLabel_->setText(base::localized("Saved to the album"));
    successLabel_->setHidden(true);
    bodyView_->addSubview(successLabel_);

    successView_ = ui::make<GradientBgButton>(gfx::Rect{0, 0, 25, 25});
    successView_->layer()->setCornerRadius(12.5);
    successView_->setClipsToBounds(true);
    successView_->setImage(gfx::imageNamed("done"));
    successView_->setIconSize({15, 15});
    successView_->setUserInteractionEnabled(false);
    successView_->setHidden(true);
    bodyView_->addSubview(successView_);

    shareButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 280, 50});
    shareButton_->setTitle(base::localized("Share"));
    shareButton_->setTitleColor(gfx::Color::p3(16, 16, 16));
    shareButton_->titleLabel()->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
    shareButton_->setBackgroundColor(gfx::Color::whiteColor());
    shareButton_->setClipsToBounds(true);
    shareButton_->layer()->setCornerRadius(25);
    shareButton_->setHidden(true);
    shareButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->shareAction();
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(shareButton_);

    wallpaperButton_ = ui::make<GradientBgButton>(gfx::Rect{0, 0, 280, 50});
    wallpaperButton_->gradientLayer();
    wallpaperButton_->setTitle(base::localized("Set Wallpaper"));
    wallpaperButton_->setTitleColor(gfx::Color::whiteColor());
    wallpaperButton_->titleLabel()->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
    wallpaperButton_->setClipsToBounds(true);
    wallpaperButton_->layer()->setCornerRadius(25);
    wallpaperButton_->setHidden(true);
    wallpaperButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->wallpaperAction();
        },
        ui::ControlEvents::TouchUpInside);
    bodyView_->addSubview(wallpaperButton_);

    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->closeAction();
    });
    // The sheet is its own delegate, so shouldReceiveTouch filters the taps. lock() gives the
    // sheet only once a shared_ptr owns it. The gesture starts disabled, and show() turns it on
    // after the slide.
    tapGesture_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    tapGesture_->setEnabled(false);
    addGestureRecognizer(tapGesture_);
}

// At least 10 points stay free below the panel: a safe area of 34 gives 34, one of 0 gives 10.
double WallpaperSheetView::bottomInset() const { return std::max(WindowManager::sharedInstance().safeBottom(), 10.0); }

void WallpaperSheetView::layoutSubviews() {
    // During a slide a layout pass would set the panel's centre from animated_ and disturb the
    // movement, hence the flag.
    if (!forbidLayout_) setupViews();
}

void WallpaperSheetView::setupViews() {
    if (!bodyView_) return;
    const double W = bounds().width(), H = bounds().height();
    const double S = std::min(W, H);
    // The shorter side sets the width, so turning the screen doesn't change it: 390 gives 350 on a
    // phone, 1024 gives 676.8 on a tablet.
    const double bw = SDiPhoneVersion::iPad() ? S * 0.7 - 40 : S - 40;
    const double bh = kBodyHeight;
    bodyView_->setBounds({0, 0, bw, bh});
    blurView_->setFrame({0, 0, bw, bh});
    // Before the slide the panel's top edge lies on the host's lower edge, out of sight;
    // afterwards its bottom edge is bottomInset() above that edge.
    bodyView_->setCenter({W / 2, animated_ ? H - bh / 2 - bottomInset() : H + bh / 2});
    closeButton_->setBounds({0, 0, 50, 50});
    closeButton_->setCenter({bw - 25, 25});
    loadingView_->setCenter({bw / 2, bh / 2});
    gfx::Size label = successLabel_->sizeThatFits({999, 999});
    label.height = std::max(label.height, 25.0);
    successLabel_->setBounds({0, 0, label.width, label.height});
    successLabel_->setCenter({bw / 2, 50});
    successView_->setBounds({0, 0, 25, 25});
    // The mark is placed after the label, whose frame it reads. With a panel 350 wide and a label
    // 150 wide, the label starts at 100 and the 25 wide mark spans 65 to 90.
    successView_->setCenter({successLabel_->frame().x() - 10 - 12.5, 50});
    shareButton_->setFrame({(bw - 280) / 2, 100, 280, 50});
    wallpaperButton_->setFrame({(bw - 280) / 2, 165, 280, 50});
    shareButton_->layer()->setCornerRadius(25);
    wallpaperButton_->layer()->setCornerRadius(25);
}

void WallpaperSheetView::show() {
    // A sheet already in place is left as it is; animated_ turns true only when the slide has
    // ended.
    if (animated_) return;
    forbidLayout_ = true;
    auto weak = weakSelf<WallpaperSheetView>();
    setBackgroundColor(gfx::Color::p3(0, 0, 0, 0));
    ui::animate(0.2, [&] { setBackgroundColor(gfx::Color::p3(0, 0, 0, 0.6)); });
    // This is the centre setupViews uses once animated_ is true, so the first layout after the
    // slide leaves the panel where it stopped.
    const gfx::Point target{bounds().width() / 2, bounds().height() - kBodyHeight / 2 - bottomInset()};
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [&] { bodyView_->setCenter(target); },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->animated_ = true;
                    self->forbidLayout_ = false;
                    // A failed save can start the closing during the slide, and the tap must then
                    // stay off. Otherwise a tap outside can close the sheet even while the save
                    // still runs.
                    if (!self->closing_) self->tapGesture_->setEnabled(true);
                });
}

void WallpaperSheetView::updateWithImage(gfx::ImagePtr image) {
    image_ = std::move(image);
    finished_ = true;
    loadingView_->stopAnimating();
    loadingView_->setHidden(true);
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             successView_, successLabel_, closeButton_, shareButton_, wallpaperButton_})
        v->setHidden(false);
}

void WallpaperSheetView::saveFailed() { closeAction(); }

// The dimming fades while the panel slides until its centre is half its height past the lower
// edge. completion runs even if the sheet is gone, but the flag is touched only if it still
// exists.
void WallpaperSheetView::dismissWithCompletion(std::function<void()> completion) {
    forbidLayout_ = true;
    ui::animate(0.1, 0.1, ui::AnimationOptions::None, [&] { setBackgroundColor(gfx::Color::p3(0, 0, 0, 0)); });
    const gfx::Point target{bounds().width() / 2, bounds().height() + kBodyHeight / 2};
    auto weak = weakSelf<WallpaperSheetView>();
    ui::animate(0.3, 0, ui::AnimationOptions::None, [&] { bodyView_->setCenter(target); },
                [weak, completion = std::move(completion)](bool) {
                    if (auto self = weak.lock()) self->forbidLayout_ = false;
                    if (completion) completion();
                });
}

void WallpaperSheetView::closeAction() {
    if (closing_) return;
    // closing_ isn't reset, so a second tap or a late failure is ignored and closeBlock runs once.
    closing_ = true;
    tapGesture_->setEnabled(false);
    auto weak = weakSelf<WallpaperSheetView>();
    auto keep = weak.lock();  // until it has left its superview
    dismissWithCompletion([keep] {
        keep->removeFromSuperview();
        // Calling a copy lets the owner replace or clear closeBlock from within the callback. The
        // sheet has left its superview by now, and keep holds it even if the owner drops its
        // pointer.
        if (auto run = keep->closeBlock) run();
    });
}

bool WallpaperSheetView::shouldReceiveTouch(ui::GestureRecognizer*, const ui::Touch* touch) {
    // Touches on the panel are refused so that only those outside it close the sheet. Both sides
    // are in the sheet's coordinates, as bodyView_ is its direct subview.
    return touch && !bodyView_->frame().contains(touch->locationInView(this));
}

void WallpaperSheetView::shareAction() {
    shareButton_->setEnabled(false);
    if (image_) {
        auto window = ui::Application::shared().keyWindow();
        auto root = window ? window->rootViewController() : nullptr;
        if (root) {
            auto sheet = ui::makeController<services::ShareSheetController>(
                std::vector<services::ActivityItem>{services::ActivityItem::picture(image_)});
            sheet->presentFrom(*root, weakSelf<WallpaperSheetView>().lock(), true);
        }
    }
    shareButton_->setEnabled(true);
}

void WallpaperSheetView::wallpaperAction() {
    wallpaperButton_->setEnabled(false);
    const std::string url = services::DesktopWallpaper::kSettingsURL;
    auto& app = ui::Application::shared();
    // Asking first avoids writing a file that nothing will open.
    if (image_ && app.canOpenURL(url)) {
        const std::string file = writeWallpaperFile(image_);
        if (!file.empty()) {
            wallpaperFile_ = file;
            base::Value::Dictionary options;
            options[services::DesktopWallpaper::kPictureOption] = base::Value(file);
            // Older pictures go only after the open succeeded, so a failure leaves the earlier
            // ones in place. The path is captured by value because the callback may run after this
            // method returns.
            app.openURL(url, options, [file](bool opened) {
                if (opened) removeOlderWallpapers(file);
            });
        }
    }
    wallpaperButton_->setEnabled(true);
}

}  // namespace vl
