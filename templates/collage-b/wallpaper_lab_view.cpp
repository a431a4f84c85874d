/*
 * Lays out a preview tile in which one demo photo stands in front of two cards that show at its
 * left and right. initView builds the three views and the photo's node with empty frames;
 * setupViews then derives each frame from the current bounds, so it has to run again when the size
 * changes. The factory given to the registry also starts from an empty rectangle.
 */
#include "templates/collage-b/wallpaper_lab_view.h"

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/color_function.h"

namespace vl {

namespace {

// A card sharing the photo card's bottom edge, `scale` of its size, centred at `centerX`.
gfx::Rect cardBehind(const gfx::Rect& photo, double scale, double centerX) {
    // For a 100 x 200 photo at y 0 and a scale of 0.9 the card is 90 x 180 at y 20, so both end at
    // 200.
    const double w = photo.width() * scale, h = photo.height() * scale;
    return {centerX - w / 2, photo.y() + photo.height() - h, w, h};
}

}  // namespace

double WallpaperLabView::portraitRatio(gfx::Size screen) {
    const double sw = screen.width, sh = screen.height;
    // Written as a negation so that NaN sides also take the fallback.
    if (!(sw > 0 && sh > 0)) return 0.75;
    return sw > sh ? sh / sw : sw / sh;
}

void WallpaperLabView::initView() {
    LabBaseView::initView();
    layer()->setBorderWidth(0);
    mutableSettings().canvasColorArray.clear();
    setBackgroundColor(gfx::Color::clear());
    setUserInteractionEnabled(false);
    // A repeated call would otherwise leave the earlier views in the tile under the new ones.
    for (const auto& view : {gradientView, colorView}) if (view) view->removeFromSuperview();
    if (photoView) photoView->removeFromSuperview();

    gradientView = ui::make<ui::View>(gfx::Rect{});
    gradientView->setClipsToBounds(true);
    gradientView->layer()->setCornerRadius(12);
    gradientLayer = ui::GradientLayer::make();
    const double scale = ui::Screen::main().scale();
    gradientLayer->setContentsScale(scale > 0 ? scale : 1);
    gradientLayer->setStartPoint({0, 0});
    gradientLayer->setEndPoint({0, 1});
    gradientLayer->setLocations({0, 1});
    const auto gradients = ColorFunction::thumbGradientList();
    // Two stops are set above, so just the ends of the colour list are used.
    if (gradients.size() > 2 && !gradients[2].empty())
        gradientLayer->setColors({gradients[2].front(), gradients[2].back()});
    gradientView->layer()->addSublayer(gradientLayer);

    colorView = ui::make<ui::View>(gfx::Rect{});
    colorView->setClipsToBounds(true);
    colorView->layer()->setCornerRadius(12);
    const auto colors = ColorFunction::thumbColorList();
    if (colors.size() > 3) colorView->setBackgroundColor(colors[3]);

    auto node = LabNode::make();
    node->setupWithPhoto(labDemoImageNamed("demo-wallpaper-1"), 1);
    nodeArray = {node};
    photoView = ui::make<LabItemView>();
    photoView->setClipsToBounds(true);
    photoView->layer()->setCornerRadius(12);

    // The order of adding is the stacking order, with the photo on top.
    addSubview(gradientView);
    addSubview(colorView);
    addSubview(photoView);
}

void WallpaperLabView::setupViews() {
    LabBaseView::setupViews();
    const double W = bounds().width(), H = bounds().height();
    const double c = portraitRatio(ui::Screen::main().bounds().size);
    const gfx::Rect photo{(W - c * H) / 2, 0, c * H, H};
    if (photoView) {
        photoView->setFrame(photo);
        photoView->setThumb(thumb());
        if (!nodeArray.empty() && nodeArray.front()) {
            // initView set the node up with ratio 1; it gets the frame's ratio before the view
            // takes it.
            nodeArray.front()->reloadWithTargetRatio(c);
            photoView->configWithNode(nodeArray.front(), allowLoadImage);
        }
    }
    if (colorView) {
        colorView->setFrame(cardBehind(photo, 0.9, W / 2 - 30));
        // The corner shrinks with the card: 12 * 0.9 = 10.8, and 12 * 0.95 = 11.4 below.
        colorView->layer()->setCornerRadius(10.8);
    }
    if (gradientView) {
        gradientView->setFrame(cardBehind(photo, 0.95, W / 2 + 30));
        gradientView->layer()->setCornerRadius(11.4);
        if (gradientLayer) gradientLayer->setFrame(gradientView->bounds());
    }
}

void WallpaperLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<WallpaperLabView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
