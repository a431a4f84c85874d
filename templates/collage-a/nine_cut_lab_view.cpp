/*
 * Draws a tile made of an image view under four dashed lines that divide its bounds into thirds
 * both ways. initView builds the image view and the line layers without geometry, and each layout
 * pass sizes them from the current bounds. Setting an asset requests its picture asynchronously
 * and shows it on the main queue, where a generation counter decides whether the answer is still
 * wanted. The request size comes from the bounds, so the tile should have its size before an asset
 * is set.
 */
#include "templates/collage-a/nine_cut_lab_view.h"

#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/path.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {
const gfx::Color kTileGrey = gfx::Color::displayP3(0.922, 0.937, 0.949, 1);
}  // namespace

// Can run again: the old image view and lines are taken out before new ones go in, so nothing is
// doubled. The lines are added after the image view so that they lie above the photo.
void NineCutLabView::initView() {
    LabBaseView::initView();
    mutableSettings().canvasColorArray = {kTileGrey};
    setBackgroundColor(kTileGrey);
    if (srcImgView) srcImgView->removeFromSuperview();
    srcImgView = ui::make<ui::ImageView>();
    srcImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    addSubview(srcImgView);
    for (const auto& line : shapeLayerArray) line->removeFromSuperlayer();
    shapeLayerArray.clear();
    const double scale = ui::Screen::main().scale() > 0 ? ui::Screen::main().scale() : 1;
    for (int i = 0; i < 4; ++i) {
        auto line = ui::ShapeLayer::make();
        line->setLineWidth(3);
        line->setStrokeColor(gfx::Color::displayP3(0, 0, 0, 1));
        line->setLineCap(gfx::LineCap::Square);
        line->setLineDashPattern({4, 4});
        line->setFillColor(std::nullopt);
        line->setContentsScale(scale);
        layer()->addSublayer(line);
        shapeLayerArray.push_back(line);
    }
}

void NineCutLabView::layoutSubviews() {
    LabBaseView::layoutSubviews();
    const gfx::Rect b = bounds();
    if (srcImgView) srcImgView->setFrame(b);
    const double W = b.width(), H = b.height();
    const gfx::Point ends[4][2] = {{{0, H / 3}, {W, H / 3}},
                                   {{0, 2 * H / 3}, {W, 2 * H / 3}},
                                   {{W / 3, 0}, {W / 3, H}},
                                   {{2 * W / 3, 0}, {2 * W / 3, H}}};
    for (std::size_t i = 0; i < shapeLayerArray.size() && i < 4; ++i) {
        shapeLayerArray[i]->setFrame(b);
        gfx::Path path;
        path.moveTo(ends[i][0]);
        path.lineTo(ends[i][1]);
        shapeLayerArray[i]->setPath(path);
    }
}

void NineCutLabView::setAsset(std::optional<photos::Asset> asset) {
    asset_ = std::move(asset);
    // Counted up even when the asset is cleared, so a request still under way is outdated too: if
    // request 1 answers after call 2, 1 != 2 and its picture is dropped.
    const std::uint64_t generation = ++assetGeneration_;
    if (!asset_) {
        srcImgView->setImage(nullptr);
        return;
    }
    const gfx::Size size{bounds().width() * 2, bounds().height() * 2};
    auto weak = weakSelf<NineCutLabView>();
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        *asset_, size, false, [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
            base::DispatchQueue::main().async([weak, generation, image] {
                auto self = weak.lock();
                // A later setAsset wins: its picture, or none, stays.
                if (!self || generation != self->assetGeneration_) return;
                self->srcImgView->setImage(image);
            });
        });
}

void NineCutLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<NineCutLabView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
