// The cutting editor's bottom panels: one holder under the canvas with a title, a close button
// and a body, and the Ratio panel.

#include "app/shell/picture_table.h"
#include "controls/ratio_setting_view.h"
#include "platform/base/localization.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "widgets/nine_cut_view_controller.h"

namespace vl {

void NineCutViewController::initBottomViewWithHeight(double bodyHeight, const std::string& title) {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height();
    const double width = iPad ? minWidth - 20 : minWidth;
    const double height = bottomHeaderHeight + bodyHeight + (iPad ? 0 : safeBottom());
    auto weak = weakSelf<NineCutViewController>();
    const bool created = !bottomContainerView;
    if (created) {
        bottomContainerView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->setClipsToBounds(true);
        bottomContainerView->setUserInteractionEnabled(true);
        view()->addSubview(bottomContainerView);
        bottomBgView = ui::make<ui::View>(gfx::Rect{});
        bottomBgView->setBackgroundColor(gfx::Color::p3(26, 30, 42, 1));
        bottomBgView->layer()->setCornerRadius(25);
        if (iPad) {
            bottomBgView->layer()->setBorderWidth(1);
            bottomBgView->layer()->setBorderColor(gfx::Color::p3(61, 67, 75, 1));
        }
        bottomContainerView->addSubview(bottomBgView);
        bottomBodyView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->addSubview(bottomBodyView);
        bottomHeaderView = ui::make<ui::View>(gfx::Rect{});
        bottomHeaderView->setUserInteractionEnabled(true);
        bottomHeaderView->setMultipleTouchEnabled(true);
        bottomContainerView->addSubview(bottomHeaderView);
        bottomTitleLabel = ui::make<ui::Label>(gfx::Rect{});
        bottomTitleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Semibold));
        bottomTitleLabel->setTextColor(gfx::Color::whiteColor());
        bottomHeaderView->addSubview(bottomTitleLabel);
        bottomCloseButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        bottomCloseButton->setImage(pictureNamed("close-3"));
        bottomCloseButton->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->bottomDoneAction();
        }, ui::ControlEvents::TouchUpInside);
        bottomHeaderView->addSubview(bottomCloseButton);
        bottomHeaderView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->bottomDoneAction();
        }));
    }
    bottomTitleLabel->setText(title);
    const double bottomGap = iPad ? std::max(safeBottom(), 10.0) : 0;
    bottomContainerView->setBounds({0, 0, width, height});
    bottomBgView->setFrame({0, 0, width, iPad ? height : height + bottomHeaderHeight});
    bottomHeaderView->setFrame({0, 0, width, bottomHeaderHeight});
    bottomTitleLabel->setFrame({25, 0, width - 40, 50});
    bottomCloseButton->setCenter({width - 35, 25});
    bottomBodyView->setFrame({0, bottomHeaderHeight, width, bodyHeight});
    const gfx::Point target{W / 2, H - bottomGap - height / 2};
    if (created) bottomContainerView->setCenter({W / 2, H + height / 2});
    const double canvasY = fullScreen ? H / 2 : (target.y - height / 2) / 2;
    auto holder = bottomContainerView;
    ui::animate(0.3, 0, ui::AnimationOptions{}, [weak, holder, target, W, canvasY] {
        auto self = weak.lock();
        if (!self) return;
        holder->setCenter(target);
        self->navigationView->setAlpha(0);
        self->containerView->setCenter({W / 2, canvasY});
    });
    bottomY = target.y - height / 2;
}

void NineCutViewController::bottomDoneAction() {
    if (!bottomContainerView) return;
    touchNewText = false;
    endEditingText();
    auto holder = bottomContainerView;
    bottomContainerView.reset();
    bottomBgView.reset();
    bottomHeaderView.reset();
    bottomBodyView.reset();
    bottomTitleLabel.reset();
    bottomCloseButton.reset();
    ratioSettingView.reset();
    textSettingView.reset();
    const gfx::Rect b = view()->bounds();
    const double restY = restingCanvasCenterY();
    auto weak = weakSelf<NineCutViewController>();
    ui::animate(
        0.3, 0, ui::AnimationOptions{},
        [weak, holder, b, restY] {
            auto self = weak.lock();
            if (!self) return;
            holder->setCenter({b.width() / 2, b.height() + holder->bounds().height() / 2});
            self->containerView->setCenter({b.width() / 2, restY});
            self->navigationView->setAlpha(1);
        },
        [holder](bool) { holder->removeFromSuperview(); });
    bottomY = b.height();
}

void NineCutViewController::ratioAction() {
    if (type != NineCutType::Diy) return;
    initBottomViewWithHeight(80, base::localized("Ratio"));
    ratioSettingView = ui::make<RatioSettingView>(gfx::Rect{0, 15, bottomBodyView->bounds().width(), 35});
    ratioSettingView->setupRatioArray(ratioArray, ratioIndex, false);
    auto weak = weakSelf<NineCutViewController>();
    ratioSettingView->ratioBlock = [weak](std::int64_t index, bool, double ratio) {
        if (auto self = weak.lock()) self->setCanvasRatioIndex(long(index), ratio);
    };
    bottomBodyView->addSubview(ratioSettingView);
}

}  // namespace vl
