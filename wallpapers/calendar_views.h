#pragma once
// The calendar overlays of photo wallpapers: a strip of the current week or a grid of the current
// month, every text and dot in one tint, and the small chooser that offers both as tiles.
//
// CalendarBaseView holds the weekday labels, the month title and a grid of DateCells fed by its
// own dataSource. setupData() rebuilds the days for today (call it before setupViews());
// setupViews() lays the calendar out and, outside tile mode, gives the view its natural size:
// 350 points wide, rows of 35 points (50 in a Chinese interface, where a second line shows the
// lunar day or festival). calendarScreenshot() renders a fresh full-size copy in the same tint.
// In tile mode (thumb) the view keeps the frame its host gives it and shows a small bordered tile
// of dots instead.
//
// Weeks start on Sunday, on Monday in a Chinese interface. The week strip steps whole days of
// 86,400 seconds from its first day (so across a daylight-saving change a day can repeat or be
// skipped, as on the device); the month grid starts with the previous month's trailing days and
// has no days after the month.
//
// CalendarListView is the chooser: a week tile and a month tile, 44 x 35 each; a tap selects a
// tile (selectedBlock gets its calendar view), a tap on the selected one clears it (nullptr).
//
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "toolkit/date_function.h"

namespace vl {

// 0 is the editor's "no calendar".
enum CalendarType : long {
    CalendarTypeNone = 0,
    CalendarTypeWeek = 1,
    CalendarTypeMonth = 2,
};

class DateCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DateCell";
    DateNode node;
    const std::shared_ptr<ui::Label>& cellTitleLabel() const { return cellTitleLabel_; }
    // Shows the node's weekday text when it has one, else its day text.
    void configWithDateNode(const DateNode& node);
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::Label> cellTitleLabel_;
};

class CalendarBaseView : public ui::View, public ui::CollectionViewDataSource {
public:
    static constexpr bool kOwnerRunsSetupViews = true;
    static constexpr double kWidth = 350;
    static constexpr double kCellWidth = 50;
    static constexpr double kHeaderHeight = 35;

    // A calendar of that type: the week strip (1), the month grid (2), else the empty one.
    static std::shared_ptr<CalendarBaseView> makeCalendar(long calendarType, const gfx::Rect& frame = {});

    virtual long calendarType() const { return calendarType_; }

    gfx::Color calendarTintColor = gfx::Color::whiteColor();
    gfx::Color itemTintColor = gfx::Color::whiteColor();
    bool thumb = false;
    std::vector<DateNode> dataSource;

    // Rebuilds the days (and the tile's dots) for today in the current tint.
    virtual void setupData();
    // Lays the calendar out; outside tile mode also sets the view's frame to its natural size.
    void setupViews() override {}
    // A picture of the full-size calendar of this type in this tint, at the screen scale; nullptr
    // for the empty calendar.
    virtual gfx::ImagePtr calendarScreenshot() { return nullptr; }
    // YES: only the tile shows; NO: only the calendar.
    void showThumbView(bool show);
    // The tile's border and dots in the accent green when YES, white when NO.
    void showSelectedStatus(bool selected);

    // The row height of the grid: 50 in a Chinese interface, else 35.
    static double rowHeight();

    const std::shared_ptr<ui::Label>& monthTitleLabel() const { return monthTitleLabel_; }
    const std::vector<std::shared_ptr<ui::Label>>& weekdayLabelArray() const { return weekdayLabelArray_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::View>& thumbBodyView() const { return thumbBodyView_; }
    const std::vector<std::shared_ptr<ui::View>>& thumbDotArray() const { return thumbDotArray_; }

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

protected:
    explicit CalendarBaseView(long calendarType) : calendarType_(calendarType) {}
    void initView() override;

    // The cell text of one day: the day number, with the lunar line in a Chinese interface.
    DateNode dayNode(base::Date day, const gfx::Color& color) const;
    // How many days before `weekday` (1 Sunday .. 7 Saturday) the week starts.
    static long leadingDays(long weekday);
    // Rebuilds the tile's dots: one row of 4 or two rows of 4.
    void setupDots(int rows);
    // Lays out the tile, the weekday labels from `labelsTop`, and the grid below them.
    void layoutCalendar(double labelsTop, double gridHeight);
    // Renders a new calendar of this type in this tint at its natural size.
    gfx::ImagePtr renderFullSize() const;

private:
    long calendarType_;
    std::shared_ptr<ui::Label> monthTitleLabel_;
    std::vector<std::shared_ptr<ui::Label>> weekdayLabelArray_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::View> thumbBodyView_;
    std::vector<std::shared_ptr<ui::View>> thumbDotArray_;
    int dotRows_ = 0;
};

// The week strip: seven days from the start of the current week.
class CalendarWeekView : public CalendarBaseView {
public:
    CalendarWeekView() : CalendarBaseView(CalendarTypeWeek) {}
    void setupData() override;
    void setupViews() override;
    gfx::ImagePtr calendarScreenshot() override { return renderFullSize(); }
};

// The month grid: the previous month's trailing days, then every day of the current month.
class CalendarMonthView : public CalendarBaseView {
public:
    CalendarMonthView() : CalendarBaseView(CalendarTypeMonth) {}
    void setupData() override;
    void setupViews() override;
    gfx::ImagePtr calendarScreenshot() override { return renderFullSize(); }
};

// No calendar: type 0 and no picture. Nothing creates it.
class CalendarNoneView : public CalendarBaseView {
public:
    CalendarNoneView() : CalendarBaseView(CalendarTypeNone) {}
    gfx::ImagePtr screenshotWithMaxSize(gfx::Size) const { return nullptr; }
};

class CalendarListView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CalendarCell";

    // The picked calendar view, or nullptr when the selected tile was tapped again.
    std::function<void(const std::shared_ptr<CalendarBaseView>& calendar)> selectedBlock;

    long selectedIndex() const { return selectedIndex_; }
    // -1 for none; reloads only when the value changes.
    void setSelectedIndex(long index);
    const gfx::Color& calendarTintColor() const { return calendarTintColor_; }
    // Re-tints both calendars and, with a tile selected, reports it again so that the host takes
    // a new picture.
    void setCalendarTintColor(const gfx::Color& color);

    void setupViews() override;

    // Index 0 the week view, 1 the month view.
    const std::vector<std::shared_ptr<CalendarBaseView>>& dataSource() const { return dataSource_; }
    const std::shared_ptr<CalendarBaseView>& weekView() const { return weekView_; }
    const std::shared_ptr<CalendarBaseView>& monthView() const { return monthView_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

protected:
    void initView() override;

private:
    std::vector<std::shared_ptr<CalendarBaseView>> dataSource_;
    std::shared_ptr<CalendarBaseView> weekView_, monthView_;
    long selectedIndex_ = -1;
    gfx::Color calendarTintColor_ = gfx::Color::whiteColor();
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
};

}  // namespace vl
