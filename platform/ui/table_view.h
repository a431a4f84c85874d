#pragma once
// ui::TableView: a scroll view of rows in sections, one column wide, with section headers and
// footers, reusable cells in the classic styles, separators and selection.
//
// Geometry. From the top: the table header view (its own height), then per section its header, its
// rows and its footer, then the table footer view. Row heights come from the delegate's
// heightForRowAtIndexPath when it answers, else rowHeight (44). A section's header is as high as
// the delegate's heightForHeaderInSection says; without an answer it is sectionHeaderHeight (28
// plain, 38 grouped) when the data source has a title for it, else 0 in the plain style and 18 in
// the grouped ones (the room between groups); footers likewise. A header view comes from the
// delegate's viewForHeaderInSection, else a title header is made for the title. In the plain
// style headers float: a header stays at the top of the visible area while its section passes under
// it. Rows are as wide as the table (the grouped styles keep the same width; InsetGrouped insets
// rows by 16 on each side).
//
// Cells exist only for visible rows, are dequeued by reuse identifier (dequeueReusableCell(id)
// returns nullptr when none waits and no class is registered, as the classic one does;
// dequeueReusableCell(id, indexPath) always returns a cell), and have the table's selection state
// applied after the data source configures them.
//
// Separators: a hairline at the bottom of each row (in the grouped styles, not under a section's
// last row), from separatorInset.left to the width less separatorInset.right, in separatorColor;
// none with the None style. A cell may override the table's inset.
//
// Selection: a tap selects the row (willSelectRow may redirect or refuse it), with single or
// multiple selection as for collection views; deselectRowAtIndexPath clears it. A cell's
// selectionStyle decides whether selection shows (a grey background), not whether it happens.
//
// Bad index paths give nullptr / nullopt and a logged warning for actions; never a crash.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/collection_layout.h"
#include "platform/ui/make.h"
#include "platform/ui/scroll_view.h"

namespace ui {

class ImageView;
class Label;
class ShapeLayer;
class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1, InsetGrouped = 2 };
enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3, DetailButton = 4 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };

class TableViewCell : public View {
public:
    static constexpr double kMargin = 16;

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    ~TableViewCell() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    TableViewCellStyle style() const { return style_; }
    const ViewPtr& contentView() const { return contentView_; }
    // Label of the main text (every style), of the detail text (not Default), the image on the left.
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // Replaces the accessory type's drawing when set.
    const ViewPtr& accessoryView() const { return accessoryView_; }
    void setAccessoryView(ViewPtr view);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    const ViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr view);
    // Shown while selected or highlighted (unless the selection style is None); a grey one by default.
    const ViewPtr& selectedBackgroundView() const;
    void setSelectedBackgroundView(ViewPtr view);
    // nullopt: the table's.
    const std::optional<gfx::EdgeInsets>& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(std::optional<gfx::EdgeInsets> insets);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Called when the cell is dequeued again. Does nothing by default.
    virtual void prepareForReuse() {}

    // Whether the separator shows, for tests and snapshots, and its frame in the cell.
    bool isShowingSeparator() const;
    gfx::Rect separatorFrame() const;

    void layoutSubviews() override;
    void setFrame(const gfx::Rect& frame) override;

private:
    friend class TableView;
    void refreshSelectionLook();
    void placeContent();
    void setSeparator(bool shown, const gfx::EdgeInsets& insets, const gfx::Color& color);
    ViewPtr builtInAccessory();

    std::string reuseIdentifier_;
    TableViewCellStyle style_;
    ViewPtr contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    ViewPtr accessoryView_;
    ViewPtr builtInAccessory_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    ViewPtr backgroundView_;
    mutable ViewPtr selectedBackgroundView_;
    std::optional<gfx::EdgeInsets> separatorInset_;
    LayerPtr separator_;
    bool separatorShown_ = false;
    gfx::EdgeInsets tableSeparatorInset_;
    bool selected_ = false;
    bool highlighted_ = false;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

// The header or footer made for a section title: a label inset like the rows' text.
class TableViewHeaderFooterView : public View {
public:
    TableViewHeaderFooterView();
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<Label> textLabel_;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual long numberOfRowsInSection(TableView& tableView, long section) = 0;
    virtual TableViewCellPtr cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, long section) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooterInSection(TableView& tableView, long section) { return std::nullopt; }
};

// Every method has a default. Held weakly (through ScrollView::setDelegate).
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView& tv, long section) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView& tv, long section) { return std::nullopt; }
    virtual ViewPtr viewForHeaderInSection(TableView& tv, long section) { return nullptr; }
    virtual ViewPtr viewForFooterInSection(TableView& tv, long section) { return nullptr; }
    virtual void willDisplayCell(TableView& tv, TableViewCell& cell, const IndexPath& ip) {}
    virtual void didEndDisplayingCell(TableView& tv, TableViewCell& cell, const IndexPath& ip) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView& tv, const IndexPath& ip) { return true; }
    // The row to select instead (nullopt: none).
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) { return ip; }
    virtual void didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& tv, const IndexPath& ip) { return ip; }
    virtual void didDeselectRowAtIndexPath(TableView& tv, const IndexPath& ip) {}
};

class TableView : public ScrollView {
public:
    using CellFactory = std::function<TableViewCellPtr(const gfx::Rect& frame)>;
    static constexpr double kDefaultRowHeight = 44;

    explicit TableView(TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    // --- Data ------------------------------------------------------------------------------------------
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource);
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) override;
    std::shared_ptr<TableViewDelegate> tableViewDelegate() const { return tableDelegate_.lock(); }

    void registerClass(const std::string& identifier, CellFactory factory);
    template <class T>
    void registerClass(const std::string& identifier) {
        registerClass(identifier, [identifier](const gfx::Rect& frame) -> TableViewCellPtr {
            if constexpr (std::is_constructible_v<T, TableViewCellStyle, std::string>) {
                return ui::make<T>(frame, TableViewCellStyle::Default, identifier);
            } else {
                return ui::make<T>(frame);
            }
        });
    }
    // A waiting cell, else a new one of the registered class, else nullptr.
    TableViewCellPtr dequeueReusableCell(const std::string& identifier);
    // Never nullptr: without a registered class a Default-style cell is made (and an error logged).
    TableViewCellPtr dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);

    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void reloadSections(const std::vector<long>& sections);

    long numberOfSections();
    long numberOfRowsInSection(long section);
    bool isValidIndexPath(const IndexPath& indexPath);

    // --- Metrics -----------------------------------------------------------------------------------------
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    const ViewPtr& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(ViewPtr view);
    const ViewPtr& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(ViewPtr view);

    // --- Separators ---------------------------------------------------------------------------------------
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const gfx::Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const gfx::Color& color);
    const gfx::EdgeInsets& separatorInset() const { return separatorInset_; }   // left 16 by default
    void setSeparatorInset(const gfx::EdgeInsets& insets);

    // --- Queries --------------------------------------------------------------------------------------------
    std::vector<TableViewCellPtr> visibleCells();   // in index-path order
    std::vector<IndexPath> indexPathsForVisibleRows();
    // nullptr for a row that is off screen or does not exist.
    TableViewCellPtr cellForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
    std::optional<IndexPath> indexPathForRowAtPoint(gfx::Point point);
    // Content coordinates; the null rectangle for what does not exist.
    gfx::Rect rectForSection(long section);
    gfx::Rect rectForHeaderInSection(long section);
    gfx::Rect rectForFooterInSection(long section);
    gfx::Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    // The visible header / footer view of a section (nullptr when none shows).
    ViewPtr headerViewForSection(long section);
    ViewPtr footerViewForSection(long section);

    // --- Selection --------------------------------------------------------------------------------------------
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool v);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool v);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // From code: no delegate calls.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // --- Scrolling ----------------------------------------------------------------------------------------------
    // None scrolls the least distance that shows the row.
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    std::size_t numberOfCellsCreated() const { return cellsCreated_; }

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

protected:
    void contentOffsetDidChange(gfx::Point previous) override;

private:
    struct SectionGeometry {
        double top = 0;          // header top
        double headerHeight = 0;
        double rowsTop = 0;
        std::vector<double> rowEnds;   // bottom of each row, from the content top
        double footerHeight = 0;
        double bottom = 0;       // below the footer
        std::optional<std::string> headerTitle, footerTitle;
    };

    void ensureGeometry();
    void updateVisible();
    TableViewCellPtr makeCell(const IndexPath& indexPath, const gfx::Rect& frame);
    void enqueueCell(const IndexPath& indexPath, const TableViewCellPtr& cell);
    void recycleAll();
    ViewPtr makeHeaderFooter(long section, bool header);
    void styleSeparator(TableViewCell& cell, const IndexPath& indexPath);
    gfx::Rect rowRect(const IndexPath& indexPath) const;   // ensureGeometry first
    double rowInsetX() const;
    void insertElementView(const ViewPtr& view);

    TableViewCell* cellForTouch(const Touch& touch) const;
    void userTapped(const IndexPath& indexPath);
    void setRowSelected(const IndexPath& indexPath, bool selected);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<TableViewCellPtr>> pool_;
    std::map<IndexPath, TableViewCellPtr> visible_;
    struct HeaderFooter {
        ViewPtr view;
        bool builtIn = false;
    };
    std::map<std::pair<long, bool>, HeaderFooter> visibleHeaders_;   // (section, isHeader)
    std::vector<ViewPtr> titleViewPool_;
    std::size_t cellsCreated_ = 0;

    std::vector<SectionGeometry> sections_;
    double contentBottom_ = 0;
    bool geometryValid_ = false;
    double geometryWidth_ = -1;
    bool updating_ = false;
    const gfx::Rect* creating_ = nullptr;

    double rowHeight_ = kDefaultRowHeight;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    ViewPtr tableHeaderView_;
    ViewPtr tableFooterView_;

    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    gfx::Color separatorColor_;
    gfx::EdgeInsets separatorInset_{0, TableViewCell::kMargin, 0, 0};

    std::set<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    std::optional<IndexPath> highlighted_;
    std::weak_ptr<Touch> highlightTouch_;
};

}  // namespace ui
