/*
 * Lists font families in a collection view and reports the one picked. dataSource_ points at one
 * of three name lists, the view's own copy of the font database's families or one of two static
 * lists, and cells are filled from it and from fontName_. A new list, a new name, a pick and a
 * layout pass all end in reloadData, which is how cells learn of a changed state. Because cells
 * are reused, each filling writes the text and the selected look anew.
 */
#include "panels/font_collection_view.h"

#include <cmath>

#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/font.h"
#include "platform/ui/make.h"
#include "toolkit/date_function.h"
#include "toolkit/user_default_store.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);

gfx::Font namedOr(const std::string& name, double size, const gfx::Font& fallback) {
    if (auto font = gfx::Font::named(name, size)) return *font;
    return fallback;
}

}  // namespace

// --- FontNameCell --------------------------------------------------------------------------------

void FontNameCell::initView() {
    ui::CollectionViewCell::initView();
    const auto& layer = contentView()->layer();
    layer->setCornerRadius(10);
    // The green border starts with no width; cellSelected shows or hides it through the width
    // alone.
    layer->setBorderWidth(0);
    layer->setBorderColor(kAccent);
    cellTitleLabel_ = ui::make<ui::Label>();
    cellTitleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    cellTitleLabel_->setText(base::localized("AaBbCc"));
    cellTitleLabel_->setFont(namedOr("AvenirNext-Medium", 16, gfx::Font::systemFont(16, gfx::FontWeight::Medium)));
    cellTitleLabel_->setTextColor(titleColor);
    contentView()->addSubview(cellTitleLabel_);
    cellSubtitleLabel_ = ui::make<ui::Label>();
    cellSubtitleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    cellSubtitleLabel_->setFont(namedOr("AvenirNext-Regular", 12, gfx::Font::systemFont(12)));
    cellSubtitleLabel_->setTextColor(subtitleColor);
    contentView()->addSubview(cellSubtitleLabel_);
}

// The labels end at 45 pt (10 + 20 + 15), which fits both the 50 and the 60 pt item heights.
void FontNameCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const double w = bounds().width();
    cellTitleLabel_->setFrame({0, 10, w, 20});
    cellSubtitleLabel_->setFrame({0, cellTitleLabel_->frame().maxY(), w, 15});
}

void FontNameCell::configWithFontName(const std::string& name) {
    cellSubtitleLabel_->setText(name);
    if (name.empty()) return;
    // A family that gives no font draws in the labels' default font.
    const gfx::Font labelDefault;
    // The fallback must be set and not skipped: a reused cell still carries the font of the family
    // it showed before.
    cellTitleLabel_->setFont(namedOr(name, 16, labelDefault));
    cellSubtitleLabel_->setFont(namedOr(name, 10, labelDefault));
}

// Both states are written out in full, because a reused cell may come from the framed family.
void FontNameCell::cellSelected(bool selected) {
    cellSelected_ = selected;
    contentView()->layer()->setBorderWidth(selected ? 1 : 0);
    cellTitleLabel_->setTextColor(selected ? kAccent : titleColor);
    cellSubtitleLabel_->setTextColor(selected ? kAccent : subtitleColor);
}

// --- FontCollectionView --------------------------------------------------------------------------

const std::vector<std::string>& FontCollectionView::chineseFontList() {
    // Static, so the address that setShowSuit keeps in dataSource_ stays valid; the order here is
    // the order on screen.
    static const std::vector<std::string> list = {
        "PingFang SC", "Genkaimincho", "SoukouMincho", "?|\u00ae\u03c0???\u00b6", "书体坊米芾体",
        "CXLiHKS", "FZCuYuan-M03S", "FZSuXinShiLiuKaiS-R-GB", "RTWS LangSong G0v1", "STXingkai",
    };
    return list;
}

const std::vector<std::string>& FontCollectionView::englishFontList() {
    static const std::vector<std::string> list = {
        "Helvetica", "Helvetica Neue", "Futura", "DIN Alternate", "DIN Condensed",
        "Avenir", "Avenir Next", "Myriad Pro", "orange juice", "Marker Felt",
    };
    return list;
}

std::string FontCollectionView::defaultFontName() {
    const base::Value stored = UserDefaultStore::objectForKey(kStoreKeyFontName);
    // A stored name is returned without asking whether it gives a font, so a family missing on
    // this device comes back unchanged.
    if (const std::string* name = stored.string()) return *name;
    const std::string name = PublicFunction::isChinese() ? "PingFang SC" : "HelveticaNeue";
    if (stored.isNull()) {
        UserDefaultStore::setObject(base::Value(name), kStoreKeyFontName);
    } else {
        // Not a name: leave the stored value alone and use the language's default.
        base::log::warning(std::string("the stored ") + kStoreKeyFontName + " is not a font name; using " + name);
    }
    return name;
}

void FontCollectionView::initView() {
    ui::View::initView();
    allSource_ = gfx::Font::familyNames();
    dataSource_ = &allSource_;
    fontName_ = defaultFontName();

    flowLayout_ = std::make_shared<HorizontalFlowLayout>();
    flowLayout_->setItemSize({120, itemHeight()});
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);

    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{}, flowLayout_);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->registerClass<FontNameCell>(FontNameCell::kReuseIdentifier);
    auto self = std::static_pointer_cast<FontCollectionView>(weakSelf<FontCollectionView>().lock());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
    placeCollectionView();
}

// r whole rows of the item height, plus 5 pt, centred. The column layout rounds its row count up,
// so the 5 pt go to the bottom inset: the rows are exactly the r that fit.
void FontCollectionView::placeCollectionView() {
    // Take a 250 pt view with 60 pt items: 250 / 60 truncates to 4, so the frame is 245 high and
    // starts at 2.5. Less the 5 pt inset, 240 / 60 is exactly 4; with the full 245 the layout
    // would round 4.08 up to 5 rows. A view lower than one item gets no whole row, only the 5 pt.
    const gfx::Rect b = bounds();
    const double h = itemHeight();
    const double r = std::trunc(b.height() / h);
    collectionView_->setFrame({0, 0, b.width(), r * h + 5});
    collectionView_->setCenter({b.midX(), b.midY()});
    collectionView_->setContentInset({0, 0, 5, 0});
}

void FontCollectionView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!collectionView_) return;
    placeCollectionView();
    collectionView_->reloadData();
}

void FontCollectionView::setFontName(const std::string& name) {
    fontName_ = name;
    collectionView_->reloadData();
}

void FontCollectionView::setShowSuit(long suit) {
    if (suit == showSuit_) return;
    showSuit_ = static_cast<FontSuit>(suit);
    // Only the pointer moves. fontName_ is untouched, so the framed family may be missing from the
    // new list and is framed again once a list has it.
    if (suit == FontSuitEnglish) {
        dataSource_ = &englishFontList();
    } else if (suit == FontSuitChinese) {
        dataSource_ = &chineseFontList();
    } else {
        dataSource_ = &allSource_;
    }
    collectionView_->reloadData();
}

long FontCollectionView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource_->size()); }

ui::CollectionViewCellPtr FontCollectionView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(FontNameCell::kReuseIdentifier, ip);
    if (auto fontCell = std::dynamic_pointer_cast<FontNameCell>(cell)) {
        // at() throws on an index past the end, so a change of dataSource_ has to be followed by a
        // reload.
        const std::string& name = dataSource_->at(std::size_t(ip.item));
        fontCell->configWithFontName(name);
        fontCell->cellSelected(name == fontName_);
    }
    return cell;
}

void FontCollectionView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // Clears the collection view's own selection at once, since the mark in this list comes from
    // fontName_.
    cv.deselectItemAtIndexPath(ip, false);
    if (ip.item < 0 || std::size_t(ip.item) >= dataSource_->size()) return;
    // A copy, so it stays valid if the block switches lists or lets the view go.
    const std::string name = dataSource_->at(std::size_t(ip.item));
    if (name == fontName_) return;
    // Set before the reload, whose cells compare against it, and before the block, which can
    // already read the new name.
    fontName_ = name;
    auto keep = weakSelf<FontCollectionView>().lock();  // the block may drop the list
    cv.reloadData();
    if (selectedBlock) selectedBlock(name);
}

}  // namespace vl
