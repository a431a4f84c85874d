/*
 * Builds the calendar views and their chooser: labels, a cell grid and a tile of dots are made
 * once in initView(), then refilled and placed again whenever the tint or date is applied.
 * setupData() turns the current date into DateNodes through leadingDays() and dayNode();
 * setupViews() hands the sizes to layoutCalendar(), whose reload makes the cells pull those nodes.
 * The chooser drives its two calendars through the same pair of calls, and renderFullSize()
 * repeats them on a throwaway view. Week order, row height and cell text each ask
 * PublicFunction::isChinese(), so they have to agree on the language.
 */
#include "wallpapers/calendar_views.h"

#include <cmath>
#include <cstdio>

#include "platform/base/calendar.h"
#include "platform/base/dates.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

std::string monthTitle(const base::DateComponents& c) {
    if (PublicFunction::isChinese()) return std::to_string(c.year) + "年 " + std::to_string(c.month) + "月";
    // A month outside 1 to 12 falls back to January, which keeps the index below inside the table:
    // June, 6, reads entry 5.
    const long m = c.month >= 1 && c.month <= 12 ? c.month : 1;
    return std::string(kMonthNames[m - 1]) + " " + std::to_string(c.year);
}

}  // namespace

// --- DateCell ------------------------------------------------------------------------------------

void DateCell::initView() {
    ui::CollectionViewCell::initView();
    cellTitleLabel_ = ui::make<ui::Label>(bounds());
    // 0 lifts the line limit; a Chinese cell holds two lines, the day number and the lunar text.
    cellTitleLabel_->setNumberOfLines(0);
    cellTitleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    contentView()->addSubview(cellTitleLabel_);
}

void DateCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    // The base class runs its own initView() before the label exists, so a layout pass may come
    // while the pointer is still null.
    if (cellTitleLabel_) cellTitleLabel_->setFrame(contentView()->bounds());
}

void DateCell::configWithDateNode(const DateNode& dateNode) {
    node = dateNode;
    // Every branch writes the label, because a reused cell still carries the text of the day it
    // showed before. Nodes from dayNode() fill in dayString alone.
    if (node.weekdayString && !node.weekdayString->empty()) {
        cellTitleLabel_->setAttributedText(*node.weekdayString);
    } else if (node.dayString) {
        cellTitleLabel_->setAttributedText(*node.dayString);
    } else {
        cellTitleLabel_->setText("");
    }
}

// --- CalendarBaseView ----------------------------------------------------------------------------

std::shared_ptr<CalendarBaseView> CalendarBaseView::makeCalendar(long type, const gfx::Rect& frame) {
    if (type == CalendarTypeWeek) return ui::make<CalendarWeekView>(frame);
    if (type == CalendarTypeMonth) return ui::make<CalendarMonthView>(frame);
    return ui::make<CalendarNoneView>(frame);
}

double CalendarBaseView::rowHeight() { return PublicFunction::isChinese() ? 50 : 35; }

void CalendarBaseView::initView() {
    ui::View::initView();
    calendarTintColor = gfx::Color::whiteColor();
    itemTintColor = gfx::Color::whiteColor();

    monthTitleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    monthTitleLabel_->setFont(gfx::Font::systemFont(20, gfx::FontWeight::Semibold));
    monthTitleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    monthTitleLabel_->setTextColor(calendarTintColor);
    addSubview(monthTitleLabel_);

    static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const bool chinese = PublicFunction::isChinese();
    for (int i = 0; i < 7; ++i) {
        auto label = ui::make<ui::Label>(gfx::Rect{});
        label->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setTextColor(calendarTintColor);
        // The column order must match leadingDays(): in Chinese, i = 0 gives index 1, "Mon", and i
        // = 6 wraps round to index 0, "Sun".
        label->setText(base::localized(kWeekdays[chinese ? (i + 1) % 7 : i]));
        addSubview(label);
        weekdayLabelArray_.push_back(label);
    }

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    flowLayout_->setMinimumLineSpacing(0);
    // Seven cells of 50 fill the width of 350 exactly, so any gap between items would push the
    // seventh day onto the next row.
    flowLayout_->setMinimumInteritemSpacing(0);
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{}, flowLayout_);
    collectionView_->registerClass<DateCell>(DateCell::kReuseIdentifier);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setUserInteractionEnabled(false);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    // The weak self locks to a live pointer only once a shared_ptr owns the view, so this step
    // can't move into the constructor.
    collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(weakSelf<CalendarBaseView>().lock()));
    addSubview(collectionView_);

    // The month view writes its title again in setupData(); the week view keeps this text in a
    // label that its setupViews() hides.
    monthTitleLabel_->setText(monthTitle(base::Calendar().components(base::currentDate())));

    thumbBodyView_ = ui::make<ui::View>(gfx::Rect{});
    thumbBodyView_->layer()->setBorderWidth(2);
    thumbBodyView_->layer()->setBorderColor(itemTintColor);
    thumbBodyView_->layer()->setCornerRadius(10);
    thumbBodyView_->setClipsToBounds(true);
    // A full-size calendar never shows the tile; it appears only through showThumbView(true),
    // which the chooser calls.
    thumbBodyView_->setHidden(true);
    addSubview(thumbBodyView_);
}

// Recolours what initView() made; the overrides call this first and then rebuild days and dots. A
// new calendarTintColor has no visible effect until setupData() runs again.
void CalendarBaseView::setupData() {
    monthTitleLabel_->setTextColor(calendarTintColor);
    for (const auto& label : weekdayLabelArray_) label->setTextColor(calendarTintColor);
}

// Weekdays count from 1 for Sunday. For a Saturday (7) the result is 6 in a week that starts on
// Sunday and 5 in one that starts on Monday; Sunday itself gives 0 or 6, hence the separate case.
long CalendarBaseView::leadingDays(long w) {
    if (PublicFunction::isChinese()) return w == 1 ? 6 : w - 2;
    return w - 1;
}

DateNode CalendarBaseView::dayNode(base::Date day, const gfx::Color& color) const {
    const auto c = base::Calendar().components(day);
    std::string text = std::to_string(c.day);
    std::size_t lunarFrom = 0, lunarLength = 0;
    if (PublicFunction::isChinese()) {
        // A festival name takes the place of the lunar day. With neither present the second line
        // is empty, lunarLength stays 0 and no small font is applied.
        const DateNode lunar = PublicFunction::chineseLunarDay(day);
        const std::string second = lunar.holiday && !lunar.holiday->empty() ? *lunar.holiday : lunar.lunarDay.value_or("");
        text += "\n";
        gfx::AttributedString prefix(text);
        // Both offsets come from AttributedString::length() and not from the byte size of text,
        // since Chinese characters take several bytes each. For the 10th the prefix "10" plus line
        // break is 3 long, so the small range starts at 3.
        lunarFrom = prefix.length();
        text += second;
        lunarLength = gfx::AttributedString(text).length() - lunarFrom;
    }
    gfx::TextAttributes whole;
    whole.font = gfx::Font::systemFont(20, gfx::FontWeight::Bold);
    whole.foregroundColor = color;
    gfx::ParagraphStyle paragraph;
    paragraph.alignment = gfx::TextAlignment::Center;
    paragraph.lineSpacing = 2;
    whole.paragraphStyle = paragraph;
    gfx::AttributedString string(text, whole);
    if (lunarLength > 0) {
        // Sets the font alone; colour and paragraph style are left to the attributes already given
        // to the whole string.
        gfx::TextAttributes small;
        small.font = gfx::Font::systemFont(12, gfx::FontWeight::Medium);
        string.addAttributes(small, {lunarFrom, lunarLength});
    }
    DateNode node;
    node.dayString = std::move(string);
    return node;
}

void CalendarBaseView::setupDots(int rows) {
    // setupData() runs again on each change of tint, so the old dots must leave the tile first;
    // clearing the vector alone would leave them on screen below the new ones.
    for (const auto& dot : thumbDotArray_) dot->removeFromSuperview();
    thumbDotArray_.clear();
    dotRows_ = rows;
    for (int i = 0; i < 4 * rows; ++i) {
        // Only the size matters here. All dots sit at the origin until layoutCalendar() spreads
        // them, so setupViews() has to follow.
        auto dot = ui::make<ui::View>(gfx::Rect{0, 0, 4, 4});
        dot->layer()->setCornerRadius(2);
        dot->setClipsToBounds(true);
        dot->setBackgroundColor(calendarTintColor);
        thumbBodyView_->addSubview(dot);
        thumbDotArray_.push_back(dot);
    }
}

void CalendarBaseView::layoutCalendar(double labelsTop, double gridHeight) {
    const gfx::Rect tile = bounds();
    thumbBodyView_->setFrame({0, 0, tile.width(), tile.height()});
    // Dots: 4 per row, 4 points each with gaps of 3: a block of 25 wide, 4 or 11 high.
    const double blockW = 25, blockH = dotRows_ == 2 ? 11 : 4;
    // On a 44 x 35 tile left is 9.5, so the dots start at 9.5, 16.5, 23.5 and 30.5. Two rows start
    // at 12 and 19, a single row at 15.5. The step of 7 is one dot plus one gap.
    const double left = (tile.width() - blockW) / 2;
    const double top = dotRows_ == 2 ? (tile.height() - blockH) / 2 : tile.height() / 2 - 2;
    for (std::size_t i = 0; i < thumbDotArray_.size(); ++i) {
        const double x = left + static_cast<double>(i % 4) * 7, y = top + static_cast<double>(i / 4) * 7;
        thumbDotArray_[i]->setFrame({x, y, 4, 4});
    }
    for (std::size_t i = 0; i < weekdayLabelArray_.size(); ++i)
        weekdayLabelArray_[i]->setFrame({kCellWidth * static_cast<double>(i), labelsTop, kCellWidth, kHeaderHeight});
    const double r = rowHeight();
    flowLayout_->setItemSize({kCellWidth, r});
    collectionView_->setFrame({0, labelsTop + kHeaderHeight, kWidth, gridHeight});
    // setupData() replaces dataSource without telling the grid, so this reload is what brings the
    // new days on screen.
    collectionView_->reloadData();
}

void CalendarBaseView::showThumbView(bool show) {
    thumbBodyView_->setHidden(!show);
    collectionView_->setHidden(show);
    // The title needs its own rule: leaving tile mode may bring it back for the month grid but not
    // for the week strip.
    monthTitleLabel_->setHidden(show || calendarType() != CalendarTypeMonth);
    for (const auto& label : weekdayLabelArray_) label->setHidden(show);
}

void CalendarBaseView::showSelectedStatus(bool selected) {
    const gfx::Color color = selected ? kAccent : gfx::Color::whiteColor();
    thumbBodyView_->layer()->setBorderColor(color);
    for (const auto& dot : thumbDotArray_) dot->setBackgroundColor(color);
}

long CalendarBaseView::numberOfItemsInSection(ui::CollectionView&, long) { return static_cast<long>(dataSource.size()); }

ui::CollectionViewCellPtr CalendarBaseView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<DateCell>(cv.dequeueReusableCell(DateCell::kReuseIdentifier, ip));
    // dataSource is public and can change between a reload and this call, so the index is checked
    // again; a cell out of range is returned as it was dequeued.
    if (cell && ip.item >= 0 && ip.item < static_cast<long>(dataSource.size())) cell->configWithDateNode(dataSource[ip.item]);
    return cell;
}

// Works on a new view so that a tile can give a full-size picture without leaving tile mode. The
// copy has thumb false, so setupViews() gives it its natural size, and it reads the current date
// itself. The tint must be set before setupData(), which writes it into the day texts.
gfx::ImagePtr CalendarBaseView::renderFullSize() const {
    auto copy = makeCalendar(calendarType());
    copy->calendarTintColor = calendarTintColor;
    copy->setupData();
    copy->setupViews();
    copy->layoutIfNeeded();
    // The copy is in no window, so layout is forced here, first for the view and then for its
    // grid, to have the cells in place when the picture is taken.
    copy->collectionView()->layoutIfNeeded();
    return PublicFunction::screenshotWithView(copy, 0);
}

// --- Week strip ----------------------------------------------------------------------------------

void CalendarWeekView::setupData() {
    CalendarBaseView::setupData();
    const base::Date today = base::currentDate();
    const long w = base::Calendar().components(today).weekday;
    // Goes back to the first day of the week while keeping the present time of day. On Saturday 10
    // February 2024 a Chinese interface goes back 5 days to Monday the 5th, an English one 6 days
    // to Sunday the 4th.
    const base::Date first = base::dateByAddingSeconds(today, -86400.0 * static_cast<double>(leadingDays(w)));
    dataSource.clear();
    for (int i = 0; i < 7; ++i) dataSource.push_back(dayNode(base::dateByAddingSeconds(first, 86400.0 * i), calendarTintColor));
    setupDots(1);
}

void CalendarWeekView::setupViews() {
    const double r = rowHeight();
    // In tile mode the frame belongs to the chooser. Otherwise the height is one header band plus
    // one row: 70, or 85 in Chinese.
    if (!thumb) setFrame({0, 0, kWidth, kHeaderHeight + r});
    monthTitleLabel()->setHidden(true);
    layoutCalendar(0, r);
}

// --- Month grid ----------------------------------------------------------------------------------

void CalendarMonthView::setupData() {
    CalendarBaseView::setupData();
    const base::Calendar calendar;
    const auto now = calendar.components(base::currentDate());
    monthTitleLabel()->setText(monthTitle(now));
    char text[32];
    // Builds the first of the month at 18:00, for example 20250601180000. Starting in the evening
    // keeps every whole-day step on its own date even when a clock change moves the local time by
    // an hour.
    std::snprintf(text, sizeof text, "%04ld%02ld01180000", now.year, now.month);
    const base::DateFormatter formatter("yyyyMMddHHmmss", "en_US");
    const base::Date first = formatter.date(text).value_or(base::currentDate());
    const long w = calendar.components(first).weekday;
    const long leading = leadingDays(w);
    dataSource.clear();
    const gfx::Color faded = calendarTintColor.withAlpha(0.5);
    // Counts down so that the oldest day comes first: with 6 leading days before 1 June the cells
    // run from 26 to 31 May, at half opacity.
    for (long i = leading; i > 0; --i)
        dataSource.push_back(dayNode(base::dateByAddingSeconds(first, -86400.0 * static_cast<double>(i)), faded));
    const long days = PublicFunction::daysOfMonth(now.month, now.year);
    for (long d = 0; d < days; ++d)
        dataSource.push_back(dayNode(base::dateByAddingSeconds(first, 86400.0 * static_cast<double>(d)), calendarTintColor));
    setupDots(2);
}

void CalendarMonthView::setupViews() {
    const double r = rowHeight();
    // Rounds up to whole weeks: 36 cells give 42 / 7 = 6 rows, and in Chinese a height of 70 + 6 x
    // 50 = 370. The count comes from dataSource, so without setupData() only the two header bands
    // would remain.
    const long rows = (static_cast<long>(dataSource.size()) + 6) / 7;
    const double h = 2 * kHeaderHeight + r * static_cast<double>(rows);
    if (!thumb) setFrame({0, 0, kWidth, h});
    monthTitleLabel()->setFrame({0, 0, kWidth, kHeaderHeight});
    layoutCalendar(kHeaderHeight, h - 2 * kHeaderHeight);
}

// --- CalendarListView ----------------------------------------------------------------------------

void CalendarListView::initView() {
    ui::View::initView();
    selectedIndex_ = -1;
    monthView_ = CalendarBaseView::makeCalendar(CalendarTypeMonth);
    weekView_ = CalendarBaseView::makeCalendar(CalendarTypeWeek);
    // The thumb flag has to be set before setupViews() first runs, or the calendars would resize
    // themselves to full size inside the chooser.
    for (const auto& view : {weekView_, monthView_}) {
        view->setupData();
        view->thumb = true;
        view->showThumbView(true);
    }
    dataSource_ = {weekView_, monthView_};
    calendarTintColor_ = monthView_->calendarTintColor;

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setItemSize({44, 35});
    flowLayout_->setMinimumLineSpacing(10);
    flowLayout_->setMinimumInteritemSpacing(10);
    collectionView_ = ui::make<ui::CollectionView>(bounds(), flowLayout_);
    collectionView_->registerClass<ui::CollectionViewCell>(kCellIdentifier);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    // Two tiles of 44, the gap of 10 and 15 on either side make 128 points, the width at which
    // both fit without scrolling.
    collectionView_->setContentInset({0, 15, 0, 15});
    auto self = weakSelf<CalendarListView>().lock();
    collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    addSubview(collectionView_);
}

void CalendarListView::setupViews() {
    collectionView_->setFrame(bounds());
    for (const auto& view : dataSource_) {
        // The frame comes first because setupViews() centres the dots from the view's bounds.
        view->setFrame({0, 0, 44, 35});
        view->setupViews();
    }
    collectionView_->reloadData();
}

long CalendarListView::numberOfItemsInSection(ui::CollectionView&, long) { return static_cast<long>(dataSource_.size()); }

ui::CollectionViewCellPtr CalendarListView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(kCellIdentifier, ip);
    if (!cell || ip.item < 0 || ip.item >= static_cast<long>(dataSource_.size())) return cell;
    const auto& view = dataSource_[ip.item];
    // The cell hosts the calendar view itself, not a copy, so the same two views serve every
    // reload and their selected look is applied again here.
    cell->contentView()->addSubview(view);
    view->showSelectedStatus(ip.item == selectedIndex_);
    return cell;
}

void CalendarListView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // The collection view's own selection is dropped at once and selectedIndex_ holds the state
    // instead. Were the item left selected, a second tap on it would not be reported as a new
    // selection and could not clear it.
    cv.deselectItemAtIndexPath(ip, false);
    if (ip.item < 0 || ip.item >= static_cast<long>(dataSource_.size())) return;
    if (selectedIndex_ == ip.item) {
        setSelectedIndex(-1);
        if (selectedBlock) selectedBlock(nullptr);
        return;
    }
    // The index changes before the callback runs, so a host that reads selectedIndex() inside
    // selectedBlock sees the new value.
    setSelectedIndex(ip.item);
    if (selectedBlock) selectedBlock(dataSource_[ip.item]);
}

// Does not call selectedBlock; only taps and a new tint do. An index that matches no tile is
// stored too and leaves all of them unselected.
void CalendarListView::setSelectedIndex(long index) {
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    for (std::size_t i = 0; i < dataSource_.size(); ++i) dataSource_[i]->showSelectedStatus(static_cast<long>(i) == index);
    if (collectionView_) collectionView_->reloadData();
}

void CalendarListView::setCalendarTintColor(const gfx::Color& color) {
    calendarTintColor_ = color;
    for (const auto& view : dataSource_) {
        // The order matters: setupData() makes days and dots in the new colour, and setupViews()
        // then places those dots. Both calendars are updated, whichever is selected.
        view->calendarTintColor = color;
        view->setupData();
        view->setupViews();
        view->collectionView()->reloadData();
    }
    // Reported after the loop, so a picture taken in the callback already has the new tint. The
    // range check covers an index set from outside.
    if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<long>(dataSource_.size()) && selectedBlock)
        selectedBlock(dataSource_[selectedIndex_]);
}

}  // namespace vl
