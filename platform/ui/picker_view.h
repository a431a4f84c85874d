#pragma once
// Pickers: the wheel picker (ui::PickerView) and the page control (ui::PageControl).
//
// PickerView shows one wheel per component side by side. A wheel is a vertical scroll view of rows
// (rowHeight each: the delegate's, else 32) whose content insets let the first and last rows reach
// the middle; the selected row is the one in the middle band. Dragging a wheel scrolls it and the
// release always comes to rest with a whole row in the middle (the deceleration's target is rounded
// to a row); tapping a row turns the wheel to it. When a turn by the user ends on another row, the
// delegate's didSelectRow is called once, with the new row. selectRow from code turns the wheel
// (animated or at once) without calling the delegate, as the classic picker does.
//
// Rows show the delegate's view for the row, else its attributed title, else its title, centred in
// the row (21 pt system font by default); rows away from the middle fade. Only the rows that can be
// seen exist. Component widths are the delegate's (the components then centred as a group, 5 pt
// apart), else the width shared equally.
//
// PageControl draws one dot per page (7 pt, 16 pt apart, centred), the current one in
// currentPageIndicatorTintColor; a tap on either side of the current dot moves one page that way
// and sends ValueChanged. With hidesForSinglePage and one page or none it draws nothing.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/ui/control.h"
#include "platform/ui/scroll_view.h"

namespace ui {

class PickerView;

namespace detail {
class PickerWheel;
struct PickerWheelDelegate;
}  // namespace detail

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(PickerView& picker) = 0;
    virtual long numberOfRowsInComponent(PickerView& picker, long component) = 0;
};

// Every method has a default. Held weakly.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<double> widthForComponent(PickerView& picker, long component) { return std::nullopt; }
    virtual std::optional<double> rowHeightForComponent(PickerView& picker, long component) { return std::nullopt; }
    virtual std::optional<std::string> titleForRow(PickerView& picker, long row, long component) { return std::nullopt; }
    virtual std::optional<gfx::AttributedString> attributedTitleForRow(PickerView& picker, long row, long component) {
        return std::nullopt;
    }
    // A view for the row; `reusing` is a view this delegate gave for another row, or nullptr.
    virtual ViewPtr viewForRow(PickerView& picker, long row, long component, ViewPtr reusing) { return nullptr; }
    virtual void didSelectRow(PickerView& picker, long row, long component) {}
};

class PickerView : public View {
public:
    static constexpr double kDefaultRowHeight = 32;
    static constexpr double kComponentSpacing = 5;

    PickerView();
    ~PickerView() override;

    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<PickerViewDataSource>& dataSource);
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PickerViewDelegate>& delegate);

    void reloadAllComponents();
    void reloadComponent(long component);

    long numberOfComponents() const { return static_cast<long>(wheels_.size()); }
    long numberOfRowsInComponent(long component) const;
    gfx::Size rowSizeForComponent(long component) const;
    // -1 for a component without rows (or that does not exist).
    long selectedRowInComponent(long component) const;
    // Out-of-range rows and components are ignored with a warning.
    void selectRow(long row, long component, bool animated);
    // The view showing a row, when it is on screen.
    ViewPtr viewForRow(long row, long component) const;
    // The wheel of a component (for hosts that tune it, and for tests).
    ScrollView* wheelForComponent(long component) const;

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    friend class detail::PickerWheel;
    friend struct detail::PickerWheelDelegate;

    struct Component {
        std::shared_ptr<detail::PickerWheel> wheel;
        long rows = 0;
        double rowHeight = kDefaultRowHeight;
        double width = 0;
        long selected = -1;
        bool dirty = true;   // to be configured at the next placement
    };

    void rebuildComponents();
    void placeWheels();
    long componentOf(const detail::PickerWheel* wheel) const;
    void wheelSettled(const detail::PickerWheel* wheel, bool byUser);
    void wheelTapped(const detail::PickerWheel* wheel, long row);
    ViewPtr makeRowView(long row, long component, ViewPtr reusing);

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<Component> wheels_;
    std::shared_ptr<detail::PickerWheelDelegate> wheelDelegate_;
    ViewPtr band_;
};

class PageControl : public Control {
public:
    static constexpr double kDotDiameter = 7;
    static constexpr double kDotPitch = 16;

    PageControl();
    ~PageControl() override;

    long numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(long n);   // negative counts as 0
    long currentPage() const { return currentPage_; }
    void setCurrentPage(long page);  // clamped to the pages
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool v);
    const gfx::Color& pageIndicatorTintColor() const { return pageTint_; }
    void setPageIndicatorTintColor(const gfx::Color& c);
    const gfx::Color& currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(const gfx::Color& c);
    // The size that shows `pages` dots.
    static gfx::Size sizeForNumberOfPages(long pages);
    // Centre of dot `page` in the control's bounds.
    gfx::Point dotCenter(long page) const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;

protected:
    void endTracking(const Touch* touch, const Event* event) override;

private:
    void refresh();

    long numberOfPages_ = 0;
    long currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    gfx::Color pageTint_;
    gfx::Color currentTint_;
    std::vector<LayerPtr> dots_;
};

}  // namespace ui
