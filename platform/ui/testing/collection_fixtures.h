#pragma once
// Test helpers for collection views: a cell that remembers the value it was given, and a custom
// flow layout in the classic carousel shape.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/make.h"

namespace ui::testing {

// A cell that holds a value (-1 until given one), counts its reuses and shows a green mark when
// selected.
class ValueCell : public CollectionViewCell {
public:
    long value = -1;
    int reuses = 0;
    void prepareForReuse() override { ++reuses; }

protected:
    void initView() override {
        auto mark = make<View>();
        mark->setBackgroundColor(gfx::Color::p3(0, 200, 0));
        setSelectedBackgroundView(mark);
    }
};

// On release it snaps the item nearest the middle to the middle (recording every proposed offset
// it was asked about), and it scales items by their distance from the middle, so it asks to be
// laid out again on every scroll.
class CenteringLayout : public CollectionViewFlowLayout {
public:
    std::vector<gfx::Point> proposals;

    gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point p, gfx::Point velocity) override {
        (void)velocity;
        proposals.push_back(p);
        CollectionView* cv = collectionView();
        const double w = cv->bounds().width();
        std::optional<double> best;
        for (const auto& a : layoutAttributesForElementsInRect({p.x, p.y, w, cv->bounds().height()})) {
            if (!best || std::fabs(a.center.x - (p.x + w / 2)) < std::fabs(*best - (p.x + w / 2))) best = a.center.x;
        }
        return best ? gfx::Point{*best - w / 2, p.y} : p;
    }
    std::vector<LayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& r) override {
        auto all = CollectionViewFlowLayout::layoutAttributesForElementsInRect(r);
        CollectionView* cv = collectionView();
        const double mid = cv->contentOffset().x + cv->bounds().width() / 2;
        for (auto& a : all) {
            const double s = std::max(0.0, 1 - std::fabs(a.center.x - mid) / cv->bounds().width());
            a.transform = gfx::AffineTransform::scale(s, s);
        }
        return all;
    }
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) override { return true; }
};

}  // namespace ui::testing
