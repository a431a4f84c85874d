#pragma once
// ui::CollectionViewFlowLayout: items in lines, line after line, with optional section headers and
// footers; scrolling vertically (lines are rows filled left to right) or horizontally (lines are
// columns filled top to bottom).
//
// Terms for the vertical direction (swap x and y, width and height, for horizontal): the available
// width of a section is the collection view's width minus its adjusted content insets (left and
// right) and the section's insets (left and right). Each section:
//   1. its header (headerReferenceSize.height high, the collection view's width less the content
//      insets wide; nothing when the height is 0);
//   2. the section inset's top;
//   3. the items in lines: an item joins the current line while the line's items, the minimum
//      inter-item spacing between each two, and the new item fit the available width (an item
//      always starts an empty line, even one too wide for it); lines are minimumLineSpacing apart
//      and each is as high as its tallest item, whose items are centred vertically in it;
//   4. the section inset's bottom, then the footer.
// Placement within a line:
//   - a line followed by another in its section is justified: its first item at the left inset,
//     its last flush with the right edge, the space between them shared evenly (so each gap is at
//     least the minimum); a line with only one item (the next would not fit beside it) is centred;
//   - the last line of a section is left-aligned with the minimum spacing, except in a section
//     whose items all have one size (a grid), where it takes the same start and gaps as the
//     section's full lines, so its items stay in the grid's columns.
// Item sizes come from the delegate's sizeForItemAtIndexPath (a CollectionViewDelegateFlowLayout
// set as the collection view's delegate) when it answers, else itemSize; likewise for section
// insets, spacings and header/footer sizes. Negative sizes count as 0.
//
// Content size: the collection view's width less the content insets, by the sections' total
// height. The layout is prepared again when the collection view's size changes (scrolling alone
// does not invalidate it). Queries are binary searches over the prepared lines.

#include <optional>
#include <vector>

#include "platform/ui/collection_layout.h"
#include "platform/ui/collection_view.h"

namespace ui {

class CollectionViewFlowLayout;

enum class CollectionViewScrollDirection { Vertical = 0, Horizontal = 1 };

// The per-item and per-section answers the flow layout asks its collection view's delegate for;
// nullopt means "use the layout's own value".
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<gfx::Size> sizeForItemAtIndexPath(CollectionView& cv, CollectionViewLayout& layout,
                                                            const IndexPath& indexPath) {
        return std::nullopt;
    }
    virtual std::optional<gfx::EdgeInsets> insetForSectionAtIndex(CollectionView& cv, CollectionViewLayout& layout,
                                                                  long section) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView& cv, CollectionViewLayout& layout,
                                                                      long section) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView& cv,
                                                                           CollectionViewLayout& layout, long section) {
        return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForHeaderInSection(CollectionView& cv, CollectionViewLayout& layout,
                                                                     long section) {
        return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForFooterInSection(CollectionView& cv, CollectionViewLayout& layout,
                                                                     long section) {
        return std::nullopt;
    }
};

class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    CollectionViewFlowLayout();
    ~CollectionViewFlowLayout() override;

    CollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(CollectionViewScrollDirection direction);
    gfx::Size itemSize() const { return itemSize_; }   // 50 x 50 by default
    void setItemSize(gfx::Size size);
    double minimumLineSpacing() const { return lineSpacing_; }   // 10 by default
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return interitemSpacing_; }   // 10 by default
    void setMinimumInteritemSpacing(double spacing);
    const gfx::EdgeInsets& sectionInset() const { return sectionInset_; }
    void setSectionInset(const gfx::EdgeInsets& insets);
    gfx::Size headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(gfx::Size size);
    gfx::Size footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(gfx::Size size);

    void prepareLayout() override;
    std::vector<LayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& rect) override;
    std::optional<LayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) override;
    std::optional<LayoutAttributes> layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                               const IndexPath& indexPath) override;
    gfx::Size collectionViewContentSize() override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) override;

private:
    struct Line {
        double start = 0, end = 0;   // along the scrolling axis
        long first = 0, count = 0;   // items
    };
    struct Section {
        double start = 0, end = 0;   // along the scrolling axis, header to footer
        gfx::Rect header, footer;    // empty when there is none
        std::vector<gfx::Rect> items;
        std::vector<Line> lines;
    };

    void layoutSection(long index, double& cursor, double crossExtent, CollectionViewDelegateFlowLayout* delegate);

    CollectionViewScrollDirection scrollDirection_ = CollectionViewScrollDirection::Vertical;
    gfx::Size itemSize_{50, 50};
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    gfx::EdgeInsets sectionInset_;
    gfx::Size headerSize_;
    gfx::Size footerSize_;

    std::vector<Section> sections_;
    gfx::Size contentSize_;
    gfx::Size preparedFor_;   // the collection view's size at the last prepare
    bool prepared_ = false;
};

}  // namespace ui
