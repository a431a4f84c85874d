#include "platform/ui/flow_layout.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

double clean(double v) { return std::isfinite(v) && v > 0 ? v : 0; }
gfx::Size cleanSize(gfx::Size s) { return {clean(s.width), clean(s.height)}; }

}  // namespace

CollectionViewFlowLayout::CollectionViewFlowLayout() = default;
CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
    if (direction == scrollDirection_) return;
    scrollDirection_ = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(gfx::Size size) {
    size = cleanSize(size);
    if (size == itemSize_) return;
    itemSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    spacing = clean(spacing);
    if (spacing == lineSpacing_) return;
    lineSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    spacing = clean(spacing);
    if (spacing == interitemSpacing_) return;
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const gfx::EdgeInsets& insets) {
    if (insets == sectionInset_) return;
    sectionInset_ = insets;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(gfx::Size size) {
    size = cleanSize(size);
    if (size == headerSize_) return;
    headerSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(gfx::Size size) {
    size = cleanSize(size);
    if (size == footerSize_) return;
    footerSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout() {
    sections_.clear();
    contentSize_ = {};
    prepared_ = true;
    CollectionView* cv = collectionView();
    if (!cv) return;
    const gfx::Size size = cv->bounds().size;
    preparedFor_ = size;
    const gfx::EdgeInsets insets = cv->adjustedContentInset();
    const bool vertical = scrollDirection_ == CollectionViewScrollDirection::Vertical;
    const double crossExtent =
        std::max(0.0, vertical ? size.width - insets.left - insets.right : size.height - insets.top - insets.bottom);
    // Keep the delegate alive while it answers.
    const auto delegate = cv->collectionViewDelegate();
    auto* flow = dynamic_cast<CollectionViewDelegateFlowLayout*>(delegate.get());
    const long sections = cv->numberOfSections();
    sections_.resize(static_cast<std::size_t>(std::max(0L, sections)));
    double cursor = 0;
    for (long s = 0; s < sections; ++s) layoutSection(s, cursor, crossExtent, flow);
    contentSize_ = vertical ? gfx::Size{crossExtent, cursor} : gfx::Size{cursor, crossExtent};
}

void CollectionViewFlowLayout::layoutSection(long index, double& cursor, double crossExtent,
                                             CollectionViewDelegateFlowLayout* delegate) {
    CollectionView& cv = *collectionView();
    Section& section = sections_[static_cast<std::size_t>(index)];
    const bool vertical = scrollDirection_ == CollectionViewScrollDirection::Vertical;

    gfx::EdgeInsets inset = sectionInset_;
    double lineSpacing = lineSpacing_, interSpacing = interitemSpacing_;
    gfx::Size header = headerSize_, footer = footerSize_;
    if (delegate) {
        if (auto v = delegate->insetForSectionAtIndex(cv, *this, index)) inset = *v;
        if (auto v = delegate->minimumLineSpacingForSectionAtIndex(cv, *this, index)) lineSpacing = clean(*v);
        if (auto v = delegate->minimumInteritemSpacingForSectionAtIndex(cv, *this, index)) interSpacing = clean(*v);
        if (auto v = delegate->referenceSizeForHeaderInSection(cv, *this, index)) header = cleanSize(*v);
        if (auto v = delegate->referenceSizeForFooterInSection(cv, *this, index)) footer = cleanSize(*v);
    }
    // Axis terms: "main" runs along the scrolling, "cross" across it.
    const double crossLo = vertical ? inset.left : inset.top;
    const double crossHi = vertical ? inset.right : inset.bottom;
    const double mainLo = vertical ? inset.top : inset.left;
    const double mainHi = vertical ? inset.bottom : inset.right;
    const double available = crossExtent - crossLo - crossHi;
    auto rect = [vertical](double cross, double main, double crossSize, double mainSize) {
        return vertical ? gfx::Rect{cross, main, crossSize, mainSize} : gfx::Rect{main, cross, mainSize, crossSize};
    };

    section.start = cursor;
    const double headerMain = vertical ? header.height : header.width;
    if (headerMain > 0) {
        section.header = rect(0, cursor, crossExtent, headerMain);
        cursor += headerMain;
    }
    cursor += mainLo;

    const long count = std::max(0L, cv.numberOfItemsInSection(index));
    std::vector<gfx::Size> sizes(static_cast<std::size_t>(count));   // (cross, main)
    bool uniform = true;
    for (long i = 0; i < count; ++i) {
        gfx::Size s = itemSize_;
        if (delegate) {
            if (auto v = delegate->sizeForItemAtIndexPath(cv, *this, {index, i})) s = cleanSize(*v);
        }
        sizes[static_cast<std::size_t>(i)] = vertical ? gfx::Size{s.width, s.height} : gfx::Size{s.height, s.width};
        if (i > 0 && sizes[static_cast<std::size_t>(i)] != sizes[0]) uniform = false;
    }

    // Break into lines.
    struct Run {
        long first = 0, count = 0;
        double crossSum = 0, mainMax = 0;
    };
    std::vector<Run> runs;
    const double tolerance = 1e-6 * std::max(1.0, std::fabs(available));
    for (long i = 0; i < count; ++i) {
        const gfx::Size s = sizes[static_cast<std::size_t>(i)];
        if (!runs.empty()) {
            Run& r = runs.back();
            const double needed = r.crossSum + interSpacing * double(r.count) + s.width;
            if (needed <= available + tolerance) {
                r.count += 1;
                r.crossSum += s.width;
                r.mainMax = std::max(r.mainMax, s.height);
                continue;
            }
        }
        runs.push_back({i, 1, s.width, s.height});
    }

    // Place them.
    section.items.resize(static_cast<std::size_t>(count));
    section.lines.reserve(runs.size());
    double fullStart = crossLo, fullGap = interSpacing;
    double lineStart = cursor;
    for (std::size_t li = 0; li < runs.size(); ++li) {
        const Run& r = runs[li];
        const bool last = li + 1 == runs.size();
        double start = crossLo, gap = interSpacing;
        if (!last) {
            if (r.count >= 2) {
                gap = (available - r.crossSum) / double(r.count - 1);
            } else {
                start = crossLo + std::max(0.0, available - r.crossSum) / 2;
            }
            if (li == 0) {
                fullStart = start;
                fullGap = gap;
            }
        } else if (uniform && runs.size() >= 2) {
            start = fullStart;
            gap = fullGap;
        }
        double x = start;
        for (long k = 0; k < r.count; ++k) {
            const long i = r.first + k;
            const gfx::Size s = sizes[static_cast<std::size_t>(i)];
            section.items[static_cast<std::size_t>(i)] = rect(x, lineStart + (r.mainMax - s.height) / 2, s.width, s.height);
            x += s.width + gap;
        }
        section.lines.push_back({lineStart, lineStart + r.mainMax, r.first, r.count});
        lineStart += r.mainMax;
        if (!last) lineStart += lineSpacing;
    }
    if (!runs.empty()) cursor = lineStart;
    cursor += mainHi;
    const double footerMain = vertical ? footer.height : footer.width;
    if (footerMain > 0) {
        section.footer = rect(0, cursor, crossExtent, footerMain);
        cursor += footerMain;
    }
    section.end = cursor;
}

std::vector<LayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) {
    if (!prepared_) prepareLayout();
    std::vector<LayoutAttributes> out;
    if (rect.isNull()) return out;
    const bool vertical = scrollDirection_ == CollectionViewScrollDirection::Vertical;
    const gfx::Rect r = rect.standardized();
    const double lo = vertical ? r.minY() : r.minX();
    const double hi = vertical ? r.maxY() : r.maxX();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (section.end < lo || section.start > hi) continue;
        const long si = static_cast<long>(s);
        if (!section.header.isEmpty() && rectsOverlap(section.header, r)) {
            out.push_back(LayoutAttributes::forSupplementaryView(kCollectionElementKindSectionHeader, {si, 0}, section.header));
        }
        auto first = std::lower_bound(section.lines.begin(), section.lines.end(), lo,
                                      [](const Line& line, double value) { return line.end <= value; });
        for (auto it = first; it != section.lines.end() && it->start < hi; ++it) {
            for (long i = it->first; i < it->first + it->count; ++i) {
                const gfx::Rect& f = section.items[static_cast<std::size_t>(i)];
                if (rectsOverlap(f, r)) out.push_back(LayoutAttributes::forCell({si, i}, f));
            }
        }
        if (!section.footer.isEmpty() && rectsOverlap(section.footer, r)) {
            out.push_back(LayoutAttributes::forSupplementaryView(kCollectionElementKindSectionFooter, {si, 0}, section.footer));
        }
    }
    return out;
}

std::optional<LayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& ip) {
    if (!prepared_) prepareLayout();
    if (ip.section < 0 || ip.section >= static_cast<long>(sections_.size())) return std::nullopt;
    const Section& section = sections_[static_cast<std::size_t>(ip.section)];
    if (ip.item < 0 || ip.item >= static_cast<long>(section.items.size())) return std::nullopt;
    return LayoutAttributes::forCell(ip, section.items[static_cast<std::size_t>(ip.item)]);
}

std::optional<LayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                                   const IndexPath& ip) {
    if (!prepared_) prepareLayout();
    if (ip.section < 0 || ip.section >= static_cast<long>(sections_.size())) return std::nullopt;
    const Section& section = sections_[static_cast<std::size_t>(ip.section)];
    if (kind == kCollectionElementKindSectionHeader && !section.header.isEmpty()) {
        return LayoutAttributes::forSupplementaryView(kind, {ip.section, 0}, section.header);
    }
    if (kind == kCollectionElementKindSectionFooter && !section.footer.isEmpty()) {
        return LayoutAttributes::forSupplementaryView(kind, {ip.section, 0}, section.footer);
    }
    return std::nullopt;
}

gfx::Size CollectionViewFlowLayout::collectionViewContentSize() {
    if (!prepared_) prepareLayout();
    return contentSize_;
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) {
    return newBounds.size != preparedFor_;
}

}  // namespace ui
