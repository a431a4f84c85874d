/*
 * Draws a white tile with two pale rounded squares above a wide bar. initView makes the views in
 * the order that setupViews relies on by index, dropping earlier ones first. The registered
 * factory passes the thumbnail flag on.
 */
#include "templates/collage-b/widgets_lab_view.h"

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"

namespace vl {

void WidgetsLabView::initView() {
    LabBaseView::initView();
    mutableSettings().canvasColorArray = {gfx::Color::whiteColor()};
    setBackgroundColor(gfx::Color::whiteColor());
    for (const auto& view : viewArray) view->removeFromSuperview();
    viewArray.clear();
    for (int i = 0; i < 3; ++i) {
        auto view = ui::make<ui::View>(gfx::Rect{});
        view->setClipsToBounds(true);
        view->setBackgroundColor(gfx::Color::p3(235, 239, 242));
        addSubview(view);
        viewArray.push_back(view);
    }
}

void WidgetsLabView::setupViews() {
    LabBaseView::setupViews();
    if (viewArray.size() < 3) return;
    const double W = bounds().width(), H = bounds().height();
    // Margins of 10 at top and bottom and a gap of 6 between the rows: a height of 158 gives (158
    // - 26) / 2 = 66, and a corner radius of about 9.2.
    const double a = (H - 6 - 20) / 2;
    viewArray[0]->setFrame({10, 10, a, a});
    viewArray[1]->setFrame({W - 10 - a, 10, a, a});
    viewArray[2]->setFrame({10, H - 10 - a, W - 20, a});
    // The corner of a home-screen widget: 22 points on a 158-point square.
    for (const auto& view : viewArray) view->layer()->setCornerRadius(a * 0.1392405);
}

void WidgetsLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<WidgetsLabView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
