/*
 * Draws a fixed picture from plain views: three grey panels holding one, two and four white tiles,
 * with a camera icon in the last quarter. initView creates every view once, without positions, and
 * setupViews computes all frames from the current bounds, so it has to run again after each size
 * change. registerTile gives the registry a factory for new tiles.
 */
#include "canvas/pano_lab_view.h"

#include "platform/gfx/image_tint.h"
#include "canvas/lab_registry.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

std::shared_ptr<ui::View> makePanel(const gfx::Color& color) {
    auto view = ui::make<ui::View>(gfx::Rect{});
    view->setClipsToBounds(true);
    view->setBackgroundColor(color);
    return view;
}

void setCorner(ui::View& view, double radius) { view.layer()->setCornerRadius(radius); }

}  // namespace

gfx::Color PanoLabView::panelColor() { return gfx::Color::p3(226, 232, 234); }

void PanoLabView::initView() {
    LabTileView::initView();
    setBackgroundColor(gfx::Color::whiteColor());
    layer()->setCornerRadius(12);
    layer()->setBorderWidth(1.5);
    layer()->setBorderColor(panelColor());

    firstView = makePanel(panelColor());
    secondView = makePanel(panelColor());
    thirdView = makePanel(panelColor());
    addSubview(firstView);
    addSubview(secondView);
    addSubview(thirdView);
    auto fill = [](const std::shared_ptr<ui::View>& panel, std::vector<std::shared_ptr<ui::View>>& tiles, int count) {
        for (int i = 0; i < count; ++i) {
            auto tile = makePanel(gfx::Color::whiteColor());
            panel->addSubview(tile);
            tiles.push_back(tile);
        }
    };
    // setupViews reads firstArray[0] without a check and lays out the four tiles as two by two, so
    // these counts and the layout must change together.
    fill(firstView, firstArray, 1);
    fill(secondView, secondArray, 2);
    fill(thirdView, thirdArray, 4);

    cameraView = ui::make<ui::ImageView>(gfx::Rect{0, 0, 44, 44});
    cameraView->setContentMode(ui::ContentMode::ScaleAspectFit);
    cameraView->setImage(gfx::imageWithTintColor(gfx::imageNamed("camera"), gfx::Color::black()));
    addSubview(cameraView);
}

void PanoLabView::setupViews() {
    const gfx::Size size = bounds().size;
    const double w = size.width, h = size.height;
    // Two panels and three gaps of 6 fill each direction: a side of 200 gives (200 - 18) / 2 = 91.
    const double c = (h - 18) / 2, g = (w - 18) / 2;

    firstView->setBounds({0, 0, 0.75 * c, c});
    firstView->setCenter({w / 4, h / 4});
    setCorner(*firstView, 0.15 * firstView->bounds().width());
    const double f = firstView->bounds().width();
    firstArray[0]->setFrame({0.6 * f, 0.1 * f, 0.3 * f, 0.4 * f});
    setCorner(*firstArray[0], 0.15 * firstArray[0]->bounds().width());

    secondView->setBounds({0, 0, g, c});
    secondView->setCenter({3 * w / 4, h / 4});
    setCorner(*secondView, 0.15 * c);
    // The 12 is a margin of 5 at both ends plus a gap of 2 between the tiles: g = 91 gives 39.5,
    // and the second tile runs from 46.5 to 86.
    const double t = (g - 12) / 2;
    for (std::size_t k = 0; k < secondArray.size(); ++k) {
        secondArray[k]->setFrame({5 + double(k) * (t + 2), 5, t, c - 10});
        setCorner(*secondArray[k], 0.15 * t);
    }

    // The top is the upper gap, one panel height and the middle gap: 6 + c + 6.
    thirdView->setFrame({6, c + 12, g, c});
    setCorner(*thirdView, 0.15 * c);
    const double u = (c - 12) / 2;
    for (std::size_t k = 0; k < thirdArray.size(); ++k) {
        // k % 2 is the column and k / 2 the row, so tile 3 is at the bottom right.
        thirdArray[k]->setFrame({5 + (t + 2) * double(k % 2), 5 + (u + 2) * double(k / 2), t, u});
        setCorner(*thirdArray[k], 0.15 * t);
    }

    // Reads the centres of two panels, so it must come after both are placed.
    cameraView->setCenter({secondView->center().x, thirdView->center().y});
}

void PanoLabView::registerTile() {
    // Each call makes a new tile with an empty frame; the caller has to size it and run
    // setupViews.
    LabRegistry::shared().registerTile(kLabType, [](LabType) -> std::shared_ptr<LabTileView> {
        return ui::make<PanoLabView>(gfx::Rect{});
    });
}

}  // namespace vl
