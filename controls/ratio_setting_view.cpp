/*
 * Shows a list of ratio texts as collection view items and turns a tap into an index plus the
 * ratio parsed from the tapped text. dataSource drives it: setupRatioArray replaces the list,
 * measures the texts into a cache, selects an entry and sets the side insets, and the collection
 * view then asks back for count, cells and sizes. A tap reads the ratio, updates selectedIndex_,
 * reloads so the colours follow, and calls ratioBlock. initView must run before the list or the
 * selection is set, because those paths use collectionView_ unchecked.
 */
#include "controls/ratio_setting_view.h"

#include <charconv>
#include <cmath>

#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

gfx::Font titleFont() { return gfx::Font::systemFont(16, gfx::FontWeight::Medium); }

// A single-precision decimal read from the start of `part` (blanks skipped); 0 when none.
float leadingNumber(std::string_view part) {
    std::size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t' || part[i] == '\n' || part[i] == '\r')) ++i;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
    // hand.
    if (i < part.size() && part[i] == '+') ++i;
    float value = 0;
    const char* first = part.data() + i;
    const auto [ptr, ec] = std::from_chars(first, part.data() + part.size(), value, std::chars_format::general);
    (void)ptr;
    // Text after the number is ignored, so "10)" reads as 10. A number outside the float range
    // counts as none.
    return ec == std::errc() ? value : 0.0f;
}

// ratioFromText divides unchecked, so "4:0" gives infinity and "0:0" NaN. Both stop here, as do 0
// and negative values.
bool usable(double ratio) { return std::isfinite(ratio) && ratio > 0; }

}  // namespace

// --- RatioCell ------------------------------------------------------------------------------------

void RatioCell::initView() {
    ui::CollectionViewCell::initView();
    cellTitleLabel_ = ui::make<ui::Label>(contentView()->bounds());
    cellTitleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    cellTitleLabel_->setFont(titleFont());
    cellTitleLabel_->setTextColor(tintColor);
    contentView()->addSubview(cellTitleLabel_);
}

void RatioCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    // The label is null until initView has created it.
    if (cellTitleLabel_) cellTitleLabel_->setFrame(contentView()->bounds());
}

// Sets the colour in both directions, because a reused cell may still wear the look of the entry
// it showed before.
void RatioCell::showSelected(bool selected) {
    cellSelected_ = selected;
    cellTitleLabel_->setTextColor(selected ? onTintColor : tintColor);
}

// --- RatioSettingView -----------------------------------------------------------------------------

double RatioSettingView::ratioFromText(const std::string& text, bool bracketed) {
    std::string_view s = text;
    if (s.find(':') == std::string_view::npos) return 0;
    if (bracketed) {
        // "A4(7:10)" becomes "7:10)", which reads as 7 over 10. Unbracketed, the left part would
        // be "A4(7", which starts with a letter and reads as 0.
        const auto open = s.rfind('(');
        if (open != std::string_view::npos) s = s.substr(open + 1);
    }
    const auto firstColon = s.find(':'), lastColon = s.rfind(':');
    if (firstColon == std::string_view::npos) return 0;  // the ":" came before the "("
    const double w = leadingNumber(s.substr(0, firstColon));
    const double h = leadingNumber(s.substr(lastColon + 1));
    // The right side may be 0 or unreadable, which gives infinity or NaN, so a caller has to test
    // the result.
    return w / h;
}

double RatioSettingView::measureWidth(const std::string& text) {
    auto label = ui::make<ui::Label>(gfx::Rect{0, 0, 999, 999});
    // Must be the font the cells draw with, or the items would not fit their titles.
    label->setFont(titleFont());
    label->setText(text);
    return label->sizeThatFits({999, 999}).width + 40;
}

void RatioSettingView::initView() {
    ui::View::initView();
    // This list stands until setupRatioArray or an assignment replaces it. The first text may be
    // localised freely: with allowOriginal, entry 0 is recognised by its index, not its text.
    dataSource = {base::localized("Auto"), "5:2", "16:9", "4:3", "1:1", "3:4", "9:16", "2:5", "1:4"};
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    flowLayout_->setScrollDirection(usedfor_ ? ui::CollectionViewScrollDirection::Vertical
                                             : ui::CollectionViewScrollDirection::Horizontal);
    collectionView_ = ui::make<ui::CollectionView>(bounds(), flowLayout_);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->registerClass<RatioCell>(RatioCell::kReuseIdentifier);
    // The side insets are computed by this class, so the scroll view must not adjust them itself.
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    // Both roles take a shared_ptr to this view, so one must already own it when initView runs;
    // otherwise lock() gives null.
    auto self = std::static_pointer_cast<RatioSettingView>(weakSelf<RatioSettingView>().lock());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

// Divides the width into whole slots. The grid takes the nearest count of 120 pt slots: 300 / 120
// = 2.5 rounds to 3, so 100 each. The strip rounds down from 70 pt: 375 / 70 = 5.36 gives 5 slots
// of 75. In the strip the slot only serves to decide the centring, since items there are as wide
// as their texts.
double RatioSettingView::slotWidth() const {
    const double v = bounds().width();
    if (usedfor_) {
        const double n = std::round(v / 120);
        return n >= 1 ? v / n : v;
    }
    const double n = std::trunc(v / 70);
    return n >= 1 ? v / n : v;  // a strip narrower than one slot is one slot
}

void RatioSettingView::layoutSubviews() {
    if (!collectionView_) return;
    const gfx::Rect b = bounds();
    const double s = slotWidth();
    // The grid hands this size back from sizeForItemAtIndexPath; the strip answers with measured
    // widths instead.
    flowLayout_->setItemSize({s, usedfor_ ? 45 : b.height()});
    collectionView_->setFrame(b);
    if (usedfor_) {
        collectionView_->setContentInset({});
        return;
    }
    const double total = s * double(dataSource.size());
    // Counts slots, not measured widths: at 375 pt, three entries make 225 and get 75 on each
    // side, while five fill the width and get 15.
    const double side = total < b.width() ? (b.width() - total) / 2 : 15;
    collectionView_->setContentInset({0, side, 0, side});
}

// Keyed by text alone, so equal entries share one measurement. Texts of earlier lists stay in the
// map.
double RatioSettingView::widthOf(const std::string& text) {
    auto it = widthDict_.find(text);
    if (it == widthDict_.end()) it = widthDict_.emplace(text, measureWidth(text)).first;
    return it->second;
}

// Does not call ratioBlock. dataSource has to be replaced before setSelectedIndex, which reloads
// and checks the index against the list's size.
void RatioSettingView::setupRatioArray(const std::vector<std::string>& titles, std::int64_t index, bool allow) {
    allowOriginal = allow;
    dataSource = titles;
    for (const auto& t : dataSource) widthOf(t);
    setSelectedIndex(index);
    // The side insets follow the new list at once (a short list centred, a long one from 15 pt),
    // as the next layout pass would set them: a strip reused for a longer list must not keep the
    // centring of the shorter one.
    const double total = slotWidth() * double(dataSource.size());
    const double width = collectionView_->bounds().width();
    if (!usedfor_) {
        gfx::EdgeInsets inset = collectionView_->contentInset();
        inset.left = inset.right = total < width ? (width - total) / 2 : 15;
        collectionView_->setContentInset(inset);
    }
    collectionView_->reloadData();
}

void RatioSettingView::centre(std::int64_t index, bool animated) {
    // An index outside the list, such as -1, is still stored by setSelectedIndex; it marks no cell
    // and scrolls nowhere.
    if (index < 0 || index >= std::int64_t(dataSource.size())) return;
    // The items need their places for the current list before one can be scrolled to.
    collectionView_->layoutIfNeeded();
    collectionView_->scrollToItemAtIndexPath(ui::IndexPath::forItem(long(index), 0),
                                             ui::CollectionViewScrollPosition::CenteredHorizontally, animated);
}

void RatioSettingView::setSelectedIndex(std::int64_t index) {
    selectedIndex_ = index;
    collectionView_->reloadData();
    centre(index, false);
}

long RatioSettingView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

ui::CollectionViewCellPtr RatioSettingView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(RatioCell::kReuseIdentifier, ip);
    if (auto ratio = std::dynamic_pointer_cast<RatioCell>(cell)) {
        ratio->cellTitleLabel()->setText(dataSource.at(std::size_t(ip.item)));
        ratio->showSelected(ip.item == selectedIndex_);
    }
    return cell;
}

std::optional<gfx::Size> RatioSettingView::sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout&,
                                                                  const ui::IndexPath& ip) {
    if (usedfor_) return flowLayout_->itemSize();
    // Passing through float can shift the width slightly from the cached double, so an exact
    // comparison has to convert the same way.
    const double width = double(float(widthOf(dataSource.at(std::size_t(ip.item)))));
    return gfx::Size{width, cv.bounds().height()};
}

void RatioSettingView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // The mark is drawn from selectedIndex_, so the collection view's own selection is dropped at
    // once.
    cv.deselectItemAtIndexPath(ip, false);
    const std::int64_t r = ip.item;
    if (r < 0 || r >= std::int64_t(dataSource.size())) return;
    auto self = weakSelf<RatioSettingView>().lock();  // the block may drop the strip
    if (allowOriginal) {
        if (r == 0) {
            // Entry 0 reports on each tap, even when already chosen. The block is copied to a
            // local so that replacing ratioBlock during the call does not destroy the function
            // being run.
            if (auto block = ratioBlock) block(0, false, -1);
            selectedIndex_ = 0;
            cv.reloadData();
            return;
        }
        if (r == selectedIndex_) {
            cv.reloadData();
            return;
        }
        centre(r, true);
        const double ratio = ratioFromText(dataSource[std::size_t(r)], true);
        // The block runs before selectedIndex_ changes, so inside it selectedIndex() is still the
        // previous entry, and an index set there is overwritten on the next line.
        if (auto block = ratioBlock) usable(ratio) ? block(r, true, ratio) : block(r, false, 0);
        selectedIndex_ = r;
        cv.reloadData();
        return;
    }
    if (r == selectedIndex_) return;
    centre(r, true);
    const double ratio = ratioFromText(dataSource[std::size_t(r)], true);
    selectedIndex_ = r;
    cv.reloadData();
    // Unlike the allowOriginal path, the selection is already updated here, so an index the block
    // sets itself stays.
    if (auto block = ratioBlock) usable(ratio) ? block(r, true, ratio) : block(r, false, 0);
}

}  // namespace vl
