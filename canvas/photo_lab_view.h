#pragma once
// PhotoLabView: the catalogue of every tool and template: one vertically scrolling list of
// entries (LabType numbers, canvas/lab_catalogue.h), each with its title and a live thumbnail:
// an instance of the entry's own template in thumb mode, filled with demo photos, made once
// through LabRegistry when the catalogue is created and kept for its life. A cell that shows an
// entry borrows that instance as a subview; a second cell showing the same entry at the same
// time (a search result that holds it twice) shows a picture of it instead.
//
// Only entries that can be made (a template or a tile is registered) appear anywhere: in the
// list, in a text search and in a searchWithArray result. Numbers the table does not name at all
// (a host's bad data) get a title-only cell.
//
// Hosts: the phone's home screen (two columns, full-row tiles span them), the tablet sidebar
// (iPadMode: one column, the chosen entry stays marked) and the sidebar's search popup
// (searchMode: three or four columns). A host creates it, sets the mode, sets the frame and calls
// setupLabView on every layout pass; the choice comes back through labTypeBlock. Whether a chosen
// entry opens a screen is the host's router's business.
//
// Recents: every choice of a template moves it to the end of the stored array
// "StoreKey_LabTypeArray", read and written through the settings store at once, so that several
// catalogues choosing in turn keep each other's entries; the stored order decides the list order
// of catalogues created later.
//
// Main thread only.

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_thumb_layout.h"
#include "platform/gfx/attributed_string.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/view.h"

namespace vl {

class LabTypeCell;

// The chosen entry and its index path in the list shown (row kNotFound when it is not there).
using LabTypeHandler = std::function<void(LabType labType, const ui::IndexPath& indexPath)>;

class PhotoLabView : public ui::View,
                     public ui::CollectionViewDataSource,
                     public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr long kNotFound = std::numeric_limits<long>::max();
    static constexpr double kLineSpacing = 10;
    static constexpr double kInteritemSpacing = 20;
    // How long the phone shows the selected look after a choice.
    static constexpr double kUnmarkDelay = 0.5;

    LabType selectedType = 1;
    double itemMaxWidth = 0;
    double itemMaxHeight = 0;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::vector<LabType> allTypeArray;      // the list in display order
    std::vector<LabType> searchTypeArray;   // the list shown while searching
    std::vector<LabType> labFullArray;      // full-row entries
    std::vector<LabType> typeNewArray;      // entries marked New
    std::vector<LabType> historyArray;      // the stored recents when the catalogue was made, oldest first
    bool isSearching = false;
    LabTypeHandler labTypeBlock;

    bool iPadMode() const { return iPadMode_; }
    void setIPadMode(bool iPadMode) { iPadMode_ = iPadMode; }
    bool searchMode() const { return searchMode_; }
    void setSearchMode(bool searchMode) { searchMode_ = searchMode; }

    // The thumbnail instance of an entry (nullptr when none was made).
    std::shared_ptr<ui::View> thumbView(LabType labType) const;
    // The frame setupLabView gave it, in its cell's container.
    gfx::Rect thumbFrame(LabType labType) const;
    // The entry at a row of the list shown; a row beyond it counts as entry 1.
    LabType typeAtRow(long row) const;
    const std::vector<LabType>& shownList() const { return isSearching ? searchTypeArray : allTypeArray; }
    // The item box of the last layout pass.
    const LabThumbBox& thumbBox() const { return box_; }

    // The cell's title for an entry: the plain title, or with the New mark.
    gfx::AttributedString titleForType(LabType labType, const gfx::Font& font, const gfx::Color& color) const;
    // The New mark's colour, Display P3 (230, 30, 30).
    static gfx::Color newMarkColor();

    // Item box, content inset and every thumbnail's frame for the current width and mode, then a
    // reload.
    void setupLabView();
    void layoutSubviews() override;

    // Searching, choice and insets.
    void startSearch();
    void endSearch();
    void searchWithText(const std::string& text);
    void searchWithArray(const std::vector<LabType>& types);
    void updateInset(double x);
    void didSelectType(LabType labType);

    // Collection data source and delegate.
    long numberOfSectionsInCollectionView(ui::CollectionView& cv) override;
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                              long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& cv,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;

protected:
    void initView() override;

private:
    bool canShow(LabType labType) const;
    gfx::ImagePtr thumbPicture(LabType labType);
    void setContentInsetTop(double top);

    bool iPadMode_ = false;
    bool searchMode_ = false;
    std::map<LabType, std::shared_ptr<ui::View>> thumbs_;
    std::map<LabType, gfx::Rect> frames_;
    std::map<LabType, gfx::Size> itemSizes_;
    std::map<LabType, std::weak_ptr<LabTypeCell>> hosts_;   // the cell that holds each instance
    std::map<LabType, gfx::ImagePtr> pictures_;            // pictures for second cells, per layout
    LabThumbBox box_;
};

using PhotoLabViewPtr = std::shared_ptr<PhotoLabView>;

}  // namespace vl
