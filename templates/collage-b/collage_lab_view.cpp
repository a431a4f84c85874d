/*
 * Draws a white card with two grey lines across it: initView() creates the lines without a size
 * and setupViews() places them whenever the bounds are laid out.
 */
#include "templates/collage-b/collage_lab_view.h"

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"

namespace vl {

void CollageLabView::initView() {
    LabBaseView::initView();
    mutableSettings().canvasRatio = 0.75;
    mutableSettings().canvasColorArray = {gfx::Color::whiteColor()};
    // Lines left from an earlier run are taken off the view first, otherwise a second initView()
    // would stack new ones over them.
    for (auto* line : {&line1View, &line2View}) {
        if (*line) (*line)->removeFromSuperview();
        *line = ui::make<ui::View>(gfx::Rect{});
        (*line)->setBackgroundColor(gfx::Color::p3(168, 174, 176));
        addSubview(*line);
    }
}

void CollageLabView::setupViews() {
    LabBaseView::setupViews();
    const double W = bounds().width(), H = bounds().height();
    // Each line is 2 points high and centred on its third: with H = 300 they start at 99 and 199.
    if (line1View) line1View->setFrame({0, H / 3 - 1, W, 2});
    if (line2View) line2View->setFrame({0, 2 * H / 3 - 1, W, 2});
}

void CollageLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<CollageLabView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
