/*
 * Runs the catalogue list: it supplies a collection view with cells, sizes and titles, and handles
 * search and choice. initView builds the type lists and makes one live thumbnail per type;
 * setupLabView then lays these out and stores the frames and item sizes that the delegate methods
 * read. Rows are turned into types through shownList(), and cells borrow the shared thumbnail
 * views instead of making their own. Both taps and direct calls end in didSelectType, which
 * records the choice and informs labTypeBlock.
 */
#include "canvas/photo_lab_view.h"

#include <algorithm>

#include "app/shell/window_manager.h"
#include "canvas/lab_catalogue.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_type_cell.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/text.h"
#include "platform/gfx/font.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

gfx::Color PhotoLabView::newMarkColor() { return gfx::Color::p3(230, 30, 30); }

void PhotoLabView::initView() {
    ui::View::initView();
    LabRegistry& registry = LabRegistry::shared();

    // The list, with the stored recents.
    selectedType = 1;
    historyArray = LabCatalogue::storedRecents();
    allTypeArray = LabCatalogue::listOrder(historyArray, [&registry](LabType t) { return registry.hasThumb(t); });
    labFullArray = LabCatalogue::fullRowTypes();
    typeNewArray = LabCatalogue::newTypes();
    // Until the first search fills it, the search list holds every listed type above the tool
    // types.
    searchTypeArray.clear();
    for (LabType t : allTypeArray)
        if (t > LabCatalogue::kLastToolType) searchTypeArray.push_back(t);

    // One thumbnail per entry that can be made, kept for the catalogue's life.
    for (const LabCatalogueEntry& e : LabCatalogue::entries()) {
        // thumbs_ is filled only here, so a type registered after this point gets no thumbnail in
        // this view. A factory that returns null leaves no entry either.
        if (!registry.hasThumb(e.labType)) continue;
        if (auto view = registry.makeThumbView(e.labType)) thumbs_[e.labType] = view;
    }

    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    collectionView = ui::make<ui::CollectionView>(bounds(), flowLayout);
    auto self = std::dynamic_pointer_cast<PhotoLabView>(sharedSelf());
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setShowsHorizontalScrollIndicator(false);
    collectionView->setBackgroundColor(gfx::Color::clear());
    // This class works out the insets from the safe area itself, so the scroll view must not add
    // its own on top.
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<LabTypeCell>(LabTypeCell::kReuseIdentifier);
    addSubview(collectionView);
}

// Looks at the thumbnails really made, not at the registry, so a named type whose factory returned
// null is left out of searchWithArray.
bool PhotoLabView::canShow(LabType labType) const {
    // Numbers the table does not name stay (a title-only cell); named ones need their thumbnail.
    return !LabCatalogue::entry(labType) || thumbs_.count(labType) != 0;
}

std::shared_ptr<ui::View> PhotoLabView::thumbView(LabType labType) const {
    auto it = thumbs_.find(labType);
    return it == thumbs_.end() ? nullptr : it->second;
}

// Empty until setupLabView has run, and for a type without a thumbnail.
gfx::Rect PhotoLabView::thumbFrame(LabType labType) const {
    auto it = frames_.find(labType);
    return it == frames_.end() ? gfx::Rect{} : it->second;
}

LabType PhotoLabView::typeAtRow(long row) const {
    const auto& list = shownList();
    // A row outside the list falls back to type 1, the same type initView selects, so callers get
    // a usable type even for a stale index path.
    if (row < 0 || row >= static_cast<long>(list.size())) return 1;
    return list[static_cast<std::size_t>(row)];
}

// --- Layout -------------------------------------------------------------------------------------

void PhotoLabView::setContentInsetTop(double top) {
    const double side = iPadMode_ ? 0 : 10;
    collectionView->setContentInset({top, side, safeAreaInsets().bottom + 10, side});
}

// Recomputes everything that depends on the view's size. layoutSubviews only refits the list, so a
// new size or mode reaches the thumbnails and cells through this method.
void PhotoLabView::setupLabView() {
    box_ = LabThumbBox::make(bounds().size, iPadMode_, searchMode_);
    itemMaxWidth = box_.W;
    itemMaxHeight = box_.H;
    setContentInsetTop(WindowManager::sharedInstance().safeTop() + 44);

    const LabThumbLayout& layout = LabThumbLayout::shared();
    frames_.clear();
    itemSizes_.clear();
    // The cached pictures show the thumbnails at their old layout, so they are dropped and taken
    // again on demand.
    pictures_.clear();
    for (const auto& [type, view] : thumbs_) frames_[type] = layout.layoutThumb(type, *view, box_);
    // A second pass, because a row may borrow the frame of another type through sizeLike, and that
    // type may come later in the map. A negative sizeLike means no borrowing; if the other type
    // has no frame, the entry keeps its own.
    for (const auto& [type, frame] : frames_) {
        const LabThumbRow* row = layout.row(type);
        gfx::Rect sizing = frame;
        if (row && row->sizeLike >= 0) {
            auto like = frames_.find(row->sizeLike);
            if (like != frames_.end()) sizing = like->second;
        }
        // A thumbnail without a row of its own was laid out as a square; size it like one.
        static const LabThumbRow square = LabThumbRow::square();
        itemSizes_[type] = LabThumbLayout::itemSize(row ? row : &square, sizing, box_);
    }
    collectionView->reloadData();
}

void PhotoLabView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Size size = bounds().size;
    collectionView->setFrame({0, 0, size.width, size.height});
    collectionView->reloadData();
}

// --- Titles -------------------------------------------------------------------------------------

gfx::AttributedString PhotoLabView::titleForType(LabType labType, const gfx::Font& font, const gfx::Color& color) const {
    gfx::TextAttributes whole;
    whole.font = font;
    whole.foregroundColor = color;
    const std::string title = LabCatalogue::title(labType);
    // Types that are not new get the plain title in a single style.
    if (std::find(typeNewArray.begin(), typeNewArray.end(), labType) == typeNewArray.end())
        return gfx::AttributedString(title, whole);
    const std::string mark = "(" + base::localized("New") + ")";
    gfx::AttributedString text(title + " " + mark, whole);
    gfx::TextAttributes bracket;
    bracket.font = gfx::Font::systemFont(12, gfx::FontWeight::Medium);
    bracket.foregroundColor = newMarkColor();
    // Measured as an attributed string rather than with mark.size(), so the range uses the same
    // units as text.length() even when the translated word is not ASCII. For "Grid (New)" the
    // lengths are 10 and 5, so the range starts at 5 and covers the brackets too.
    const std::size_t markLength = gfx::AttributedString(mark).length();
    text.addAttributes(bracket, {text.length() - markLength, markLength});
    return text;
}

// --- Cells --------------------------------------------------------------------------------------

long PhotoLabView::numberOfSectionsInCollectionView(ui::CollectionView&) { return 1; }

long PhotoLabView::numberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(shownList().size());
}

// Takes the snapshot once per type and keeps it, a null result included, until setupLabView clears
// the cache. Changes to the live thumbnail in between do not show in the picture.
gfx::ImagePtr PhotoLabView::thumbPicture(LabType labType) {
    if (auto it = pictures_.find(labType); it != pictures_.end()) return it->second;
    auto view = thumbView(labType);
    gfx::ImagePtr picture = view ? view->snapshotImage(ui::Screen::main().scale()) : nullptr;
    pictures_[labType] = picture;
    return picture;
}

ui::CollectionViewCellPtr PhotoLabView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    auto dequeued = cv.dequeueReusableCell(LabTypeCell::kReuseIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<LabTypeCell>(dequeued);
    if (!cell) return dequeued;
    cell->setBackgroundColor(gfx::Color::clear());
    // Works on a copy of the list, since each removal changes the container's subviews. This also
    // frees a shared thumbnail that a reused cell still holds.
    const std::vector<ui::ViewPtr> old = cell->cellContainerView->subviews();
    for (const auto& view : old) view->removeFromSuperview();

    const LabType type = typeAtRow(indexPath.item);
    if (iPadMode_ && !searchMode_) cell->showSelectedStatus(type == selectedType);

    cell->cellTitleLabel->setAttributedText(gfx::AttributedString());
    cell->labType = type;
    // Hidden first, so a reused cell does not keep the badge of its former entry; the end of the
    // method shows it again if it applies.
    cell->configImgView->setHidden(true);
    cell->cellTitleLabel->setAttributedText(
        titleForType(type, cell->cellTitleLabel->font(), cell->cellTitleLabel->textColor()));

    auto thumb = thumbView(type);
    // An entry without a thumbnail ends here as a title-only cell, with the badge hidden.
    if (!thumb) return cell;
    // The instance goes into this cell, unless another cell on screen shows the same entry: then
    // this one shows a picture of it.
    auto host = hosts_[type].lock();
    // A view can have only one superview, so adding the thumbnail here would take it out of the
    // other cell. The remembered host counts only if it still exists, is not this cell, still
    // shows this type, still contains the thumbnail and still has an index path. If one of these
    // fails, this cell takes the view over.
    const bool heldElsewhere = host && host != cell && host->labType == type &&
                               thumb->superview() == host->cellContainerView.get() && cv.indexPathForCell(host.get());
    if (heldElsewhere) {
        // Uses the thumbnail's own frame, so the picture sits where the live view would.
        auto picture = ui::make<ui::ImageView>(thumb->frame());
        picture->setImage(thumbPicture(type));
        cell->cellContainerView->addSubview(picture);
    } else {
        cell->cellContainerView->addSubview(thumb);
        // Held weakly, so remembering the host does not keep a discarded cell alive.
        hosts_[type] = cell;
    }
    const LabCatalogueEntry* entry = LabCatalogue::entry(type);
    if (entry && entry->configBadge) {
        auto lab = std::dynamic_pointer_cast<LabBaseView>(thumb);
        // The badge needs a configBadge entry and also a thumbnail that is a LabBaseView whose
        // settings have a config.
        cell->configImgView->setHidden(!(lab && lab->settings().hasConfig));
    }
    return cell;
}

std::optional<gfx::Size> PhotoLabView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                              const ui::IndexPath& indexPath) {
    const LabType type = typeAtRow(indexPath.item);
    if (auto it = itemSizes_.find(type); it != itemSizes_.end()) return it->second;
    // Reached by types without a thumbnail, and by all types before setupLabView has run.
    return LabThumbLayout::itemSize(nullptr, {}, box_);
}

std::optional<double> PhotoLabView::minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                        long) {
    return kLineSpacing;
}

std::optional<double> PhotoLabView::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                             ui::CollectionViewLayout&, long) {
    return kInteritemSpacing;
}

// Clears the collection view's own selection at once, because the marking is done by
// showSelectedStatus and selectedType.
void PhotoLabView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    cv.deselectItemAtIndexPath(indexPath, false);
    didSelectType(typeAtRow(indexPath.item));
}

// --- Search and choice --------------------------------------------------------------------------

void PhotoLabView::startSearch() {
    isSearching = true;
    collectionView->reloadData();
}

// Writes the resting insets again, because updateInset may have pushed the content down during the
// search.
void PhotoLabView::endSearch() {
    isSearching = false;
    const double side = iPadMode_ ? 0 : 10;
    WindowManager& wm = WindowManager::sharedInstance();
    collectionView->setContentInset({wm.safeTop() + 44, side, wm.safeBottom() + 10, side});
    collectionView->reloadData();
}

// The extra offset x counts only while searching: with a safe top of 47 and x = 50 the top inset
// is 141 during a search and 91 otherwise.
void PhotoLabView::updateInset(double x) {
    const double side = iPadMode_ ? 0 : 10;
    WindowManager& wm = WindowManager::sharedInstance();
    collectionView->setContentInset({wm.safeTop() + 44 + (isSearching ? x : 0), side, wm.safeBottom() + 10, side});
}

void PhotoLabView::searchWithText(const std::string& text) {
    searchTypeArray.clear();
    // Without this check an empty text would be found in every title; instead it gives an empty
    // result.
    if (!text.empty()) {
        const std::string needle = base::text::lowercase(text);
        for (LabType t : allTypeArray) {
            const std::string title = LabCatalogue::matchTitle(t);
            // Matches both ways: "gri" is found inside the title "grid", and the longer text
            // "photo grid" contains it. Results keep the order of allTypeArray.
            if (title.find(needle) != std::string::npos || needle.find(title) != std::string::npos)
                searchTypeArray.push_back(t);
        }
    }
    collectionView->reloadData();
}

// Keeps the given types that can be shown and sorts them by number. Repeated types stay repeated:
// 12, 5, 12 becomes 5, 12, 12 if both can be shown.
void PhotoLabView::searchWithArray(const std::vector<LabType>& types) {
    searchTypeArray.clear();
    for (LabType t : types)
        if (canShow(t)) searchTypeArray.push_back(t);
    std::stable_sort(searchTypeArray.begin(), searchTypeArray.end());
    collectionView->reloadData();
}

void PhotoLabView::didSelectType(LabType labType) {
    const auto& list = shownList();
    auto it = std::find(list.begin(), list.end(), labType);
    // The first matching row counts when a type is listed twice. A type outside the shown list can
    // still be chosen; the block then gets an index path holding kNotFound.
    const long row = it == list.end() ? kNotFound : static_cast<long>(it - list.begin());
    const ui::IndexPath indexPath = ui::IndexPath::forItem(row, 0);

    std::shared_ptr<LabTypeCell> marked;
    // On the iPad, type 3 is passed on to the block but becomes neither the selection nor a recent
    // choice.
    if (!(iPadMode_ && labType == 3)) {
        if (labType > LabCatalogue::kLastToolType) historyArray = LabCatalogue::recordChoice(labType);
        selectedType = labType;
        if (row != kNotFound) {
            marked = std::dynamic_pointer_cast<LabTypeCell>(collectionView->cellForItemAtIndexPath(indexPath));
            // The cell is null when its row is not on screen, so there is nothing to mark.
            if (marked) marked->showSelectedStatus(true);
        }
    }
    // Called after selectedType and the recents are updated, so the handler sees the new state.
    if (labTypeBlock) labTypeBlock(labType, indexPath);
    if (iPadMode_) {
        // The reload runs cellForItemAtIndexPath again, which outside search mode moves the mark
        // from the old cell to the new one.
        collectionView->reloadData();
    } else if (marked) {
        // Without the iPad layout the mark is only a short flash. The weak pointer lets the cell
        // go away before the delay ends.
        base::DispatchQueue::main().asyncAfter(kUnmarkDelay, [weak = std::weak_ptr<LabTypeCell>(marked)] {
            if (auto cell = weak.lock()) cell->showSelectedStatus(false);
        });
    }
}

}  // namespace vl
