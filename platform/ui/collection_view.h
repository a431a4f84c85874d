#pragma once
// ui::CollectionView: a scroll view that shows a sectioned list of items as cells placed by a
// layout (collection_layout.h; the flow layout is flow_layout.h), with supplementary views
// (headers, footers), reuse, selection, batch updates, interactive movement and context menus.
//
// Data. A data source (held weakly) gives the number of sections and items and makes each cell by
// dequeuing it: dequeueReusableCell(identifier, indexPath) returns a cell that left the screen
// (after its prepareForReuse(), which does nothing by default: a reused cell keeps everything its
// last item gave it unless its class or the data source resets it) or a new one from the class
// registered under the identifier, made with the item's frame. The collection view then sets the
// cell's selected state from its own selection and clears the highlight, so a selection never
// follows a reused cell to another item. Counts are read once per reload or update and kept; a
// data source that changes must tell the collection view (reloadData, reloadItems, the batch
// operations).
//
// Cells exist only for the items whose layout frames overlap the visible bounds: they are asked for
// as they scroll into view (willDisplayCell follows) and put in the reuse pool as they leave
// (didEndDisplayingCell). So scrolling any number of items keeps about one screenful of cells plus
// the few waiting in the pools. Visible cells are updated at once when the offset changes, at each
// layout pass, and before every query; queries never return a cell that is off screen.
//
// Bad index paths (a section or item out of range, an item that no longer exists) give nullptr /
// nullopt / nothing and a logged warning where a caller asked for an action; never a crash. A
// batch update whose counts do not add up is logged and done as a full reload.
//
// Subviews. Cells and supplementary views sit below every other subview (views a host adds in
// content coordinates scroll with the content above the cells); among themselves they order by
// their attributes' zIndex.
//
// Selection. A tap on a cell (after the scroll view's touch delay; a drag cancels it) highlights it
// while the finger is down and selects it on lift, asking the delegate first. With single selection
// a new selection deselects the old one (didDeselect is sent for it); with multiple selection a tap
// on a selected item deselects it. Selecting or deselecting from code sends no delegate calls.
//
// Interactive movement. Between begin and end the item follows the point given by the host (usually
// from a long-press recogniser) and the other items make room for it; the data source is asked to
// move the item only when the movement ends (moveItemAtIndexPath(from, to)), and nothing changes
// when it is cancelled. While it runs, numberOfItemsInSection and the layout see the shown
// arrangement.
//
// Context menus. A long press (0.5 s) anywhere in the collection view asks the delegate for a menu
// configuration for the item under the finger (or for no item). With one, a menu view is shown over
// the whole window: the preview (the configuration's preview view at its preferred content size, or
// a picture of the cell), and the actions in a list below; tapping an action runs its handler and
// closes the menu, tapping outside closes it.
//
// Main thread only, as every view.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/flags.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_layout.h"
#include "platform/ui/make.h"
#include "platform/ui/scroll_view.h"

namespace ui {

class CollectionView;
class LongPressGestureRecognizer;
class ViewController;

namespace detail {
class CollectionMenuPress;
}

// --- Reusable views ---------------------------------------------------------------------------------------------

// A view the collection view places by layout attributes and reuses.
class CollectionReusableView : public View {
public:
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called when the view is dequeued again for another element. Does nothing by default.
    virtual void prepareForReuse() {}
    // Called after the collection view has applied the attributes (frame, transform, alpha, ...).
    virtual void applyLayoutAttributes(const LayoutAttributes& attributes) { (void)attributes; }

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
};

// A cell: content goes in contentView(); the background views fill the cell behind it, the selected
// background only while selected or highlighted.
class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell();
    ~CollectionViewCell() override;

    const ViewPtr& contentView() const { return contentView_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    const ViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr view);
    const ViewPtr& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(ViewPtr view);

    void setFrame(const gfx::Rect& frame) override;
    void layoutSubviews() override;

private:
    friend class CollectionView;
    void placeBackgrounds();
    ViewPtr contentView_;
    ViewPtr backgroundView_;
    ViewPtr selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;
using CollectionReusableViewPtr = std::shared_ptr<CollectionReusableView>;

// --- Context menus ------------------------------------------------------------------------------------------------

struct CollectionViewMenuAction {
    enum Attributes : unsigned { None = 0, Disabled = 1u << 0, Destructive = 1u << 1, Hidden = 1u << 2 };

    std::string title;
    gfx::ImagePtr image;
    std::string identifier;
    unsigned attributes = None;
    std::function<void(const CollectionViewMenuAction& action)> handler;
};

struct CollectionViewMenu {
    std::string title;
    std::vector<CollectionViewMenuAction> children;
};

// What the menu shows above its actions. `owner` keeps alive whatever made the view (a controller).
struct CollectionViewMenuPreview {
    ViewPtr view;
    gfx::Size preferredContentSize;
    std::shared_ptr<void> owner;

    // A controller's view at the controller's preferred content size (loading the view); the menu
    // keeps the controller while it shows.
    static CollectionViewMenuPreview forController(const std::shared_ptr<ViewController>& controller);
};

struct CollectionViewMenuConfiguration {
    std::string identifier;
    // Without one the preview is a picture of the cell.
    std::function<CollectionViewMenuPreview()> previewProvider;
    // Without one the menu has no actions.
    std::function<CollectionViewMenu()> actionProvider;
};

// The menu on screen: a dimmed backdrop over the window, the preview, the action list.
class CollectionViewMenuView : public View {
public:
    static constexpr double kMargin = 15;
    static constexpr double kRowHeight = 44;
    static constexpr double kMenuWidth = 250;

    const CollectionViewMenuConfiguration& configuration() const { return configuration_; }
    // The preview as shown (nullptr when there is none) and the actions that are shown.
    const ViewPtr& previewView() const { return preview_; }
    const std::vector<CollectionViewMenuAction>& actions() const { return actions_; }
    // The frame of row `index` of the action list, in this view's space.
    gfx::Rect actionFrame(std::size_t index) const;
    // Runs the handler of a shown, enabled action and closes the menu.
    void performAction(std::size_t index);
    void dismiss();

    void layoutSubviews() override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;

private:
    friend class CollectionView;
    void setup(CollectionView* owner, std::shared_ptr<CollectionViewMenuConfiguration> configuration,
               CollectionViewMenuPreview preview);

    CollectionView* owner_ = nullptr;
    std::shared_ptr<CollectionViewMenuConfiguration> configurationHolder_;
    CollectionViewMenuConfiguration configuration_;
    std::shared_ptr<void> previewOwner_;
    ViewPtr preview_;
    gfx::Size previewSize_;
    ViewPtr menu_;
    std::vector<CollectionViewMenuAction> actions_;
    bool dismissed_ = false;
};

// --- Data source and delegate -------------------------------------------------------------------------------------

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(CollectionView& collectionView) {
        (void)collectionView;
        return 1;
    }
    virtual long numberOfItemsInSection(CollectionView& collectionView, long section) = 0;
    // Dequeue the cell from the collection view and configure it.
    virtual CollectionViewCellPtr cellForItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) = 0;
    virtual CollectionReusableViewPtr viewForSupplementaryElementOfKind(CollectionView& collectionView,
                                                                        const std::string& kind,
                                                                        const IndexPath& indexPath) {
        (void)collectionView;
        (void)kind;
        (void)indexPath;
        return nullptr;
    }
    // Interactive movement.
    virtual bool canMoveItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath) {
        (void)collectionView;
        (void)indexPath;
        return true;
    }
    virtual void moveItemAtIndexPath(CollectionView& collectionView, const IndexPath& from, const IndexPath& to) {
        (void)collectionView;
        (void)from;
        (void)to;
    }
};

// Every method has a default. Held weakly (through ScrollView::setDelegate).
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { return true; }
    virtual void didHighlightItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {}
    virtual void didUnhighlightItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {}
    virtual bool shouldSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { return true; }
    virtual bool shouldDeselectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { return true; }
    virtual void didSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {}
    virtual void didDeselectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {}
    virtual void willDisplayCell(CollectionView& cv, CollectionViewCell& cell, const IndexPath& ip) {}
    virtual void didEndDisplayingCell(CollectionView& cv, CollectionViewCell& cell, const IndexPath& ip) {}
    virtual void willDisplaySupplementaryView(CollectionView& cv, CollectionReusableView& view, const std::string& kind,
                                              const IndexPath& ip) {}
    virtual void didEndDisplayingSupplementaryView(CollectionView& cv, CollectionReusableView& view,
                                                   const std::string& kind, const IndexPath& ip) {}
    // Interactive movement: where the item may go when the finger is over `proposed`.
    virtual IndexPath targetIndexPathForMoveFromItemAtIndexPath(CollectionView& cv, const IndexPath& original,
                                                                const IndexPath& proposed) {
        return proposed;
    }
    // Context menus: the item under the long press (nullopt when there is none) and the point in
    // the collection view's content coordinates. nullptr: no menu.
    virtual std::shared_ptr<CollectionViewMenuConfiguration> contextMenuConfiguration(
        CollectionView& cv, const std::optional<IndexPath>& indexPath, gfx::Point point) {
        return nullptr;
    }
    virtual void willDisplayContextMenu(CollectionView& cv, const CollectionViewMenuConfiguration& configuration) {}
    virtual void willEndContextMenuInteraction(CollectionView& cv, const CollectionViewMenuConfiguration& configuration) {}
};

// Where scrollToItem puts the item, as bit flags numbered as the platform numbers them (one
// vertical and one horizontal position may be combined). An axis without a position keeps its
// offset.
enum class CollectionViewScrollPosition : unsigned {
    None = 0,
    Top = 1u << 0,
    CenteredVertically = 1u << 1,
    Bottom = 1u << 2,
    Left = 1u << 3,
    CenteredHorizontally = 1u << 4,
    Right = 1u << 5,
};
VL_FLAGS(CollectionViewScrollPosition)

// --- The collection view -----------------------------------------------------------------------------------------------

class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<CollectionViewCellPtr(const gfx::Rect& frame)>;
    using SupplementaryFactory = std::function<CollectionReusableViewPtr(const gfx::Rect& frame)>;
    // How long batch updates, layout changes and interactive movement animate their moves.
    static constexpr double kUpdateAnimationDuration = 0.3;
    static constexpr double kContextMenuPressDuration = 0.5;

    // With a flow layout.
    CollectionView();
    // ui::make<CollectionView>(frame, layout).
    explicit CollectionView(CollectionViewLayoutPtr layout);
    ~CollectionView() override;

    // --- Layout ------------------------------------------------------------------------------------
    const CollectionViewLayoutPtr& collectionViewLayout() const { return layout_; }
    // A null layout is refused with a warning.
    void setCollectionViewLayout(CollectionViewLayoutPtr layout, bool animated = false);

    // --- Data ------------------------------------------------------------------------------------------
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<CollectionViewDataSource>& dataSource);
    // The delegate may be a CollectionViewDelegate (or a flow-layout delegate) or a plain scroll
    // view delegate.
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) override;
    std::shared_ptr<CollectionViewDelegate> collectionViewDelegate() const { return collectionDelegate_.lock(); }

    void registerClass(CellFactory factory, const std::string& identifier);
    template <class T>
    void registerClass(const std::string& identifier) {
        registerClass([](const gfx::Rect& frame) -> CollectionViewCellPtr { return ui::make<T>(frame); }, identifier);
    }
    void registerSupplementaryClass(SupplementaryFactory factory, const std::string& kind, const std::string& identifier);
    template <class T>
    void registerClassForSupplementaryViewOfKind(const std::string& kind, const std::string& identifier) {
        registerSupplementaryClass([](const gfx::Rect& frame) -> CollectionReusableViewPtr { return ui::make<T>(frame); },
                                   kind, identifier);
    }
    // Never nullptr: an unregistered identifier gives a plain cell (and a logged error).
    CollectionViewCellPtr dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    CollectionReusableViewPtr dequeueReusableSupplementaryView(const std::string& kind, const std::string& identifier,
                                                               const IndexPath& indexPath);

    // Reads the counts again and remakes every cell (at once when something asks, else at the next
    // layout); clears the selection.
    void reloadData();
    void reloadItems(const std::vector<IndexPath>& indexPaths);
    void reloadSections(const std::vector<long>& sections);
    // Batch operations: deletes, reloads and the sources of moves use the index paths before the
    // update, inserts and move destinations those after it. The data source must already hold the
    // new state when the (outermost) batch ends. Outside performBatchUpdates each is its own batch.
    void insertItems(const std::vector<IndexPath>& indexPaths);
    void deleteItems(const std::vector<IndexPath>& indexPaths);
    void moveItem(const IndexPath& from, const IndexPath& to);
    void insertSections(const std::vector<long>& sections);
    void deleteSections(const std::vector<long>& sections);
    void moveSection(long from, long to);
    // Cells that stay move to their new places animated; the completion runs once the moves are
    // done (false when the update could not be applied as such and became a reload).
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion = {});

    long numberOfSections();
    long numberOfItemsInSection(long section);
    bool isValidIndexPath(const IndexPath& indexPath);

    // --- Queries -------------------------------------------------------------------------------------
    // In index-path order.
    std::vector<CollectionViewCellPtr> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    // nullptr for an item that is off screen or does not exist.
    CollectionViewCellPtr cellForItemAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
    // The item whose frame holds `point` (content coordinates), the top-most when they overlap.
    std::optional<IndexPath> indexPathForItemAtPoint(gfx::Point point);
    CollectionReusableViewPtr supplementaryViewForElementKind(const std::string& kind, const IndexPath& indexPath);
    std::vector<CollectionReusableViewPtr> visibleSupplementaryViewsOfKind(const std::string& kind);
    std::optional<LayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
    std::optional<LayoutAttributes> layoutAttributesForSupplementaryElementOfKind(const std::string& kind,
                                                                                 const IndexPath& indexPath);

    // --- Selection -------------------------------------------------------------------------------------
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool v);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool v);
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    bool isItemSelected(const IndexPath& indexPath) const;
    // From code: no delegate calls. nullopt deselects everything. With a position, scrolls to it.
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                               CollectionViewScrollPosition position = CollectionViewScrollPosition::None);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    // --- Scrolling --------------------------------------------------------------------------------------
    void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

    // --- Interactive movement -------------------------------------------------------------------------------
    // False (nothing starts) for an item that does not exist, that the data source will not move, or
    // while another movement runs.
    bool beginInteractiveMovementForItemAtIndexPath(const IndexPath& indexPath);
    // `position` in content coordinates.
    void updateInteractiveMovementTargetPosition(gfx::Point position);
    void endInteractiveMovement();
    void cancelInteractiveMovement();
    bool isMovingItem() const { return movement_.active; }

    // --- Context menus --------------------------------------------------------------------------------------
    const std::shared_ptr<LongPressGestureRecognizer>& contextMenuGestureRecognizer() const { return menuPress_; }
    // Asks the delegate for a menu at `point` (content coordinates) and shows it. False without one.
    bool presentContextMenuAtPoint(gfx::Point point);
    CollectionViewMenuView* presentedContextMenu() const { return presentedMenu_.get(); }
    void dismissContextMenu();

    // --- Background -----------------------------------------------------------------------------------------
    // Fills the visible bounds behind every cell; does not scroll.
    const ViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr view);

    // --- Counters (tests, benchmarks) -------------------------------------------------------------------------
    std::size_t numberOfCellsCreated() const { return cellsCreated_; }
    // Cells waiting in the reuse pools.
    std::size_t numberOfReusableCells() const;

    // --- View -------------------------------------------------------------------------------------------------
    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

    // --- For layouts ------------------------------------------------------------------------------------------
    // The layout asks to be prepared again (CollectionViewLayout::invalidateLayout).
    void layoutDidInvalidate();

protected:
    void initView() override;
    void contentOffsetDidChange(gfx::Point previous) override;
    gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point velocity) override;

private:
    friend class detail::CollectionMenuPress;
    friend class CollectionViewMenuView;

    using SupplementaryKey = std::pair<std::string, IndexPath>;

    struct Batch {
        std::vector<IndexPath> insertItems, deleteItems, reloadItems;
        std::vector<std::pair<IndexPath, IndexPath>> moveItems;
        std::vector<long> insertSections, deleteSections, reloadSections;
        std::vector<std::pair<long, long>> moveSections;
        std::vector<std::function<void(bool)>> completions;
    };

    struct Movement {
        bool active = false;
        IndexPath original;
        IndexPath target;
        gfx::Point position;
    };

    void attachLayout();
    // Brings counts, layout and visible elements up to date.
    void prepareIfNeeded();
    void ensureCounts();
    void ensureLayout();
    void updateVisibleElements(bool animateExisting = false, std::function<void(bool)> completion = {});
    CollectionViewCellPtr makeCell(const IndexPath& indexPath, const LayoutAttributes& attributes);
    CollectionReusableViewPtr makeSupplementaryView(const LayoutAttributes& attributes);
    void apply(View& view, const LayoutAttributes& attributes);
    void insertElementView(const ViewPtr& view);
    void enqueueCell(const IndexPath& indexPath, const CollectionViewCellPtr& cell);
    void enqueueSupplementary(const SupplementaryKey& key, const CollectionReusableViewPtr& view);
    void recycleAllVisible();
    void placeBackgroundView();

    // Batches.
    Batch& openBatch();
    void runAsBatch(const std::function<void(Batch&)>& record);
    void applyBatch(Batch batch);
    void reloadAfterInconsistency(const std::string& why, std::vector<std::function<void(bool)>> completions);

    // Movement.
    IndexPath dataIndexPath(const IndexPath& shown) const;
    IndexPath shownIndexPath(const IndexPath& data) const;
    void rekeyForMovementTarget(const IndexPath& newTarget);
    void finishMovement(bool commit);

    // Selection by touch.
    CollectionViewCell* cellForTouch(const Touch& touch) const;
    void userTapped(const IndexPath& indexPath);
    void setCellSelected(const IndexPath& indexPath, bool selected);

    // Context menu.
    std::shared_ptr<CollectionViewMenuConfiguration> menuConfigurationAt(gfx::Point point,
                                                                        std::optional<IndexPath>* indexPath);
    void showMenu(std::shared_ptr<CollectionViewMenuConfiguration> configuration, const std::optional<IndexPath>& indexPath);
    void menuDidDismiss(CollectionViewMenuView* menu);

    CollectionViewLayoutPtr layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> collectionDelegate_;

    std::map<std::string, CellFactory> cellFactories_;
    std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
    std::map<std::string, std::vector<CollectionViewCellPtr>> cellPool_;
    std::map<std::pair<std::string, std::string>, std::vector<CollectionReusableViewPtr>> supplementaryPool_;
    std::map<IndexPath, CollectionViewCellPtr> visible_;
    std::map<SupplementaryKey, CollectionReusableViewPtr> visibleSupplementary_;
    std::size_t cellsCreated_ = 0;

    std::vector<long> itemCounts_;   // per section, as the data source last said
    bool countsValid_ = false;
    bool layoutValid_ = false;
    gfx::Size preparedSize_;
    bool updating_ = false;
    const LayoutAttributes* creating_ = nullptr;   // the element being made (for dequeue frames)

    int batchDepth_ = 0;
    std::unique_ptr<Batch> batch_;

    std::set<IndexPath> selected_;   // data index paths
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    std::optional<IndexPath> highlighted_;
    std::weak_ptr<Touch> highlightTouch_;

    Movement movement_;

    std::shared_ptr<LongPressGestureRecognizer> menuPress_;
    std::shared_ptr<CollectionViewMenuView> presentedMenu_;

    ViewPtr backgroundView_;
};

}  // namespace ui
