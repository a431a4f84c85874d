// Scrolling a 10,000-item photo grid: the time of one frame (move the offset by what a 1,000 pt/s
// scroll covers in 1/60 s, bring the cells up to date, optionally draw the grid) and how many cells
// exist while doing it. The grid is the album page's: 4 columns on a 390 x 844 pt phone, no gaps,
// picture cells showing one of 16 thumbnails aspect-filled.
//
// Counters: live = cells on screen plus those waiting for reuse (the most seen during the run),
// created = cells ever made, visible = cells on screen at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/context.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"

namespace {

constexpr long kItems = 10000;
constexpr double kStep = 1000.0 / 60.0;

class PhotoCell : public ui::CollectionViewCell {
public:
    std::shared_ptr<ui::ImageView> picture;

protected:
    void initView() override {
        picture = ui::make<ui::ImageView>(contentView()->bounds());
        picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        picture->setClipsToBounds(true);
        contentView()->addSubview(picture);
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        if (picture) picture->setFrame(contentView()->bounds());
    }
};

// 16 thumbnails of 300 x 200 pixels, each a gradient of its own colour.
std::vector<gfx::ImagePtr> makeThumbnails() {
    std::vector<gfx::ImagePtr> out;
    for (int k = 0; k < 16; ++k) {
        auto bitmap = gfx::Bitmap::create(300, 200);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                bitmap->setPixel(x, y, {std::uint8_t(k * 15), std::uint8_t(x * 255 / 300), std::uint8_t(y * 255 / 200), 255});
            }
        }
        out.push_back(gfx::Image::make(bitmap, 2));
    }
    return out;
}

struct Photos : ui::CollectionViewDataSource {
    std::vector<gfx::ImagePtr> thumbnails = makeThumbnails();
    long numberOfItemsInSection(ui::CollectionView&, long) override { return kItems; }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        auto cell = std::static_pointer_cast<PhotoCell>(cv.dequeueReusableCell("PhotoCellIdentifier", ip));
        cell->picture->setImage(thumbnails[std::size_t(ip.item) % thumbnails.size()]);
        return cell;
    }
};

struct Grid {
    std::shared_ptr<Photos> photos = std::make_shared<Photos>();
    std::shared_ptr<ui::CollectionViewFlowLayout> layout = std::make_shared<ui::CollectionViewFlowLayout>();
    std::shared_ptr<ui::CollectionView> cv;

    Grid() {
        layout->setItemSize({97.5, 97.5});
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        cv = ui::make<ui::CollectionView>(gfx::Rect{0, 0, 390, 844}, layout);
        cv->setBackgroundColor(gfx::Color::whiteColor());
        cv->setShowsVerticalScrollIndicator(false);
        cv->registerClass<PhotoCell>("PhotoCellIdentifier");
        cv->setDataSource(photos);
        cv->layoutIfNeeded();
    }
};

void scroll(benchmark::State& state, bool draw) {
    const double scale = state.range(0);
    Grid grid;
    std::unique_ptr<gfx::BitmapContext> ctx;
    if (draw) {
        ctx = gfx::BitmapContext::create(int(390 * scale), int(844 * scale), gfx::AlphaInfo::PremultipliedFirst,
                                         gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, scale);
        if (!ctx) {
            state.SkipWithError("no drawing context");
            return;
        }
    }
    const double end = grid.cv->maximumContentOffset().y;
    double y = 0;
    std::size_t live = 0;
    for (auto _ : state) {
        y += kStep;
        if (y > end) y = 0;
        grid.cv->setContentOffset({0, y});
        grid.cv->layoutIfNeeded();
        if (draw) grid.cv->drawViewHierarchyInRect(*ctx, {0, 0, 390, 844});
        live = std::max(live, grid.cv->visibleCells().size() + grid.cv->numberOfReusableCells());
    }
    state.counters["live"] = double(live);
    state.counters["created"] = double(grid.cv->numberOfCellsCreated());
    state.counters["visible"] = double(grid.cv->visibleCells().size());
}

void BM_ScrollFrameCellsOnly(benchmark::State& state) { scroll(state, false); }
void BM_ScrollFrameDrawn(benchmark::State& state) { scroll(state, true); }

BENCHMARK(BM_ScrollFrameCellsOnly)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFrameDrawn)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
