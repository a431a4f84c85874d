// The style option strip: the option pictures, the menu entry, the strip and the variants.
#include "editor/lab_style_options.h"

#include <cmath>

#include "app/shell/view_frame.h"
#include "controls/main_menu_view.h"
#include "editor/lab_panel_table.h"
#include "editor/lab_style_pictures.h"
#include "editor/laboratory_view_controller.h"
#include "picker/thumb_strips.h"
#include "platform/ui/make.h"

namespace vl {

// Fills the editor's picture lists for its template type and turns a chosen variant into changes
// on the template view. A menu tap enters at extraAction, which flips a two-state template itself
// or opens a strip whose cells call setupWithExtraIndex. Both paths store the index, adjust the
// template, refresh the menu entry and rebuild through setupLabView where needed. The editor holds
// the shared state: extraIndex is a position in the picture lists, so their order has to match the
// variants.
void LabStyleOptions::fillDrawnOptions(LaboratoryViewController& e) {
    const double s = e.screenScale > 0 ? e.screenScale : 1;
    auto& big = e.extraOptionArray;
    auto& small = e.extraThumbArray;
    // Appends both sizes of each picture from first to last, both included. List positions do not
    // follow i: type 62 draws layouts 1 to 7, which take positions 0 to 6 in empty lists.
    auto both = [&](auto&& make, long first, long last) {
        for (long i = first; i <= last; ++i) {
            big.push_back(make(i, false));
            small.push_back(make(i, true));
        }
    };
    using namespace lab_style;
    switch (e.labType) {
    case 15:
    case 13: both([s](long i, bool t) { return halfImageWithPosition(i, t, s); }, 0, 3); break;
    case 17: both([s](long i, bool t) { return colorPaletteImageWithPosition(i, t, s); }, 0, 7); break;
    case 18:
        small.push_back(themeImageWithDark(false, s));
        small.push_back(themeImageWithDark(true, s));
        break;
    case 20: both([s](long i, bool t) { return phoneTwoImageWithStyle(i, t, s); }, 0, 2); break;
    case 74: both([s](long i, bool t) { return phoneThreeImageWithStyle(i, t, s); }, 0, 4); break;
    case 22: both([](long i, bool t) { return threeCollageImage(i, t); }, 0, 3); break;
    case 52: both([s](long i, bool t) { return heroImageWithStyle(i, t, s); }, 0, 5); break;
    case 59: both([s](long i, bool t) { return widgetFiveImageWithStyle(i, t, s); }, 0, 2); break;
    case 62: both([s](long i, bool t) { return widgetImageWithLayout(i, t, s); }, 1, 7); break;
    case 63: both([s](long i, bool t) { return widgetImageWithLayout(i, t, s); }, 8, 12); break;
    case 14:
    case 44:
    case 6:
    case 81:
        // Position 0 gets the vertical divider, 1 the horizontal one; types 78 and 80 below use
        // the reverse order.
        for (long type : {0L, 1L}) {
            big.push_back(layoutImageWithType(type, s));
            small.push_back(layoutImageWithType(type, s));
        }
        break;
    case 78:
    case 80:
        for (long type : {1L, 0L}) {
            big.push_back(layoutImageWithType(type, s));
            small.push_back(layoutImageWithType(type, s));
        }
        break;
    case 51:
        for (long bricks : {1L, 0L}) {
            big.push_back(arrangedImage(bricks, s));
            small.push_back(arrangedImage(bricks, s));
        }
        break;
    case 76:
        // The menu's pictures of this type are bundle pictures (set with the editor's lists).
        for (long i = 0; i <= 4; ++i) big.push_back(partBlurImageWithType(i, s));
        break;
    case 82: both([s](long i, bool t) { return lineupImage(i, t, s); }, 0, 11); break;
    case 103: both([s](long i, bool t) { return lifeFourImageWithStyle(i, t, s); }, 0, 2); break;
    case 99: both([s](long i, bool t) { return fourgunImageWithStyle(i, t, s); }, 0, 3); break;
    default: break;
    }
}

// Runs before a rebuild, which reads the instance's copy; without an instance entry the editor's
// copy alone changes.
void LabStyleOptions::storeExtraIndex(LaboratoryViewController& e, long i) {
    e.extraIndex = i;
    if (auto* entry = e.instances().entryFor(e.labType)) entry->extraIndex = i;
}

double LabStyleOptions::cellRatio(const LaboratoryViewController& e) {
    // The strip pictures of this type are 126 x 60, hence 2.1; its 24 x 20 menu pictures would
    // give 1.2.
    if (e.labType == 63) return 2.1;
    if (e.extraIndex >= 0 && std::size_t(e.extraIndex) < e.extraThumbArray.size())
        if (const auto& picture = e.extraThumbArray[std::size_t(e.extraIndex)]) {
            const gfx::Size size = picture->size();
            if (size.width > 0 && size.height > 0) return size.width / size.height;
        }
    return 1;
}

// An index outside the list clears the entry's picture. The array goes to the menu view before the
// reload, which also brings in a list changed by replacePaletteMenu.
void LabStyleOptions::updateMenuPicture(LaboratoryViewController& e) {
    if (e.extraItem) {
        e.extraItem->image = e.extraIndex >= 0 && std::size_t(e.extraIndex) < e.extraThumbArray.size()
                                 ? e.extraThumbArray[std::size_t(e.extraIndex)]
                                 : nullptr;
    }
    if (e.menuView()) e.menuView()->setMenuArray(e.menuArray);
    e.reloadMenu();
}

bool LabStyleOptions::extraAction(const std::shared_ptr<LaboratoryViewController>& e) {
    if (!e || !e->baseView() || !e->allowExtra) return false;
    LabSetupPtr setup = LabSetupRegistry::shared().setupFor(e->labType);
    LabBaseView& lab = *e->baseView();
    if (lab_panels::twoStateVariant(e->labType)) {
        if (!setup || !setup->hooks.panel.toggleVariant) return false;
        // The hook flips the view and returns the new index. The item ratio is read after it, so
        // the nodes get the value that holds after the flip.
        storeExtraIndex(*e, setup->hooks.panel.toggleVariant(lab));
        const double r = lab.itemRatio();
        if (e->labType == 6) {
            for (const auto& node : lab.nodeArray)
                if (node) node->reloadWithTargetRatio(r);
        } else if (e->labType == 80) {
            const bool horizontal = e->extraIndex != 0;
            for (std::size_t k = 0; k < lab.nodeArray.size(); ++k) {
                if (!lab.nodeArray[k]) continue;
                // In each group of four nodes the middle two differ: with r = 1 they get 0.5 when
                // the index is not 0, else 2.
                const bool odd = k % 4 == 1 || k % 4 == 2;
                lab.nodeArray[k]->reloadWithTargetRatio(odd ? (horizontal ? r * 0.5 : r * 2) : r);
            }
        }
        updateMenuPicture(*e);
        e->setupLabView();
        return true;
    }
    std::shared_ptr<LabStyleOptions> strip(new LabStyleOptions(e));
    strip->initExtraView();
    e->toolPanel = strip;
    return true;
}

void LabStyleOptions::initExtraView() {
    auto e = editor();
    e->initBottomViewWithHeight(80);
    const double W = bodyWidth();
    maskListView_ = ui::make<ImageCollectionView>(gfx::Rect{0, 0, W, 50}, cellRatio(*e));
    std::vector<ThumbItem> items(e->extraOptionArray.begin(), e->extraOptionArray.end());
    maskListView_->setDataSource(std::move(items));
    // Set before selectedBlock is assigned, so marking the current variant does not apply it
    // again.
    maskListView_->setSelectedIndex(e->extraIndex);
    e->bottomBodyView->addSubview(maskListView_);
    // The editor holds the strip, which holds the list view and its block; a strong pointer here
    // would close a cycle.
    std::weak_ptr<LaboratoryViewController> weak = e;
    maskListView_->selectedBlock = [weak](const gfx::ImagePtr&, const gfx::ImagePtr&, std::int64_t i) {
        if (auto self = weak.lock()) setupWithExtraIndex(*self, long(i));
    };
    if (e->bottomTitleLabel) e->bottomTitleLabel->setText("");
}

void LabStyleOptions::replacePaletteMenu(LaboratoryViewController& e, bool full) {
    std::vector<MenuItemPtr> items{e.extraItem, e.albumItem, e.ratioItem, e.textItem};
    if (full) items.insert(items.end(), {e.borderItem, e.cornerItem, e.scaleItem});
    items.push_back(e.watermarkItem);
    e.menuArray.clear();
    for (const auto& item : items)
        if (item) e.menuArray.push_back(item);
}

// The index is stored even when there is no base view; the rebuild comes last, after settings,
// ratios and the variant hook.
void LabStyleOptions::setupWithExtraIndex(LaboratoryViewController& e, long i) {
    storeExtraIndex(e, i);
    auto labPtr = e.baseView();
    if (!labPtr) return;
    LabBaseView& lab = *labPtr;
    LabSetupPtr setup = LabSetupRegistry::shared().setupFor(e.labType);
    const LabPanelHooks* hooks = setup ? &setup->hooks.panel : nullptr;
    bool rebuild = false;
    if (e.labType == 17) {
        // Read before applyVariant runs below, so it is still the old arrangement. Going from 1 to
        // 4 turns the canvas ratio on and shows the full menu; going from 4 to 5 changes neither.
        const long position = hooks && hooks->variantPosition ? hooks->variantPosition(lab) : 0;
        if (i >= 2 && position <= 1) {
            lab.editSettings([](LabSettings& s) { s.allowCanvasRatio = s.autoCanvasRatio = true; });
            replacePaletteMenu(e, true);
        } else if (i < 2 && position >= 2) {
            lab.editSettings([](LabSettings& s) { s.allowCanvasRatio = s.autoCanvasRatio = false; });
            replacePaletteMenu(e, false);
        }
        rebuild = true;
    } else if (e.labType == 20 || e.labType == 74) {
        const double m = e.minWidth;
        // Spacings scale with minWidth and drop the fraction: at 375, itemSpacing is 18 and
        // spacingY 37. Variant 1, drawn with level cards, gets spacingY 0.
        lab.editSettings([&](LabSettings& s) {
            if (e.labType == 74) s.itemSpacing = std::int64_t(m * 0.05);
            s.spacingY = i == 1 ? 0 : std::int64_t(m * 0.1);
        });
        rebuild = true;
    } else if (e.labType == 52) {
        const double r = lab.itemRatio() * (i > 1 ? 1.5 : 1);
        for (const auto& node : lab.nodeArray)
            if (node) node->reloadWithTargetRatio(r);
        rebuild = true;
    } else if (e.labType == 82) {
        double r = lab.itemRatio();
        // Variants 0 to 5 take a ratio of at most 1, 6 to 11 one above it, so crossing over
        // inverts it: 0.8 becomes 1.25. Exactly 1 stays 1, and the r > 0 test keeps zero out of
        // the division.
        if (r > 0 && ((i >= 6 && r <= 1) || (i <= 5 && r > 1))) {
            r = 1 / r;
            lab.setItemRatio(r);
        }
        for (std::size_t k = 0; k < lab.nodeArray.size(); ++k)
            if (lab.nodeArray[k]) lab.nodeArray[k]->reloadWithTargetRatio(lab_panels::lineupSlotRatio(k, i, r));
        rebuild = true;
    } else if (e.labType == 13 || e.labType == 76 || e.labType == 103 || e.labType == 99) {
        rebuild = true;
    }
    // The hook stands left of the || so that it runs even when rebuild is already true.
    if (hooks && hooks->applyVariant) rebuild = hooks->applyVariant(lab, i) || rebuild;
    updateMenuPicture(e);
    if (rebuild) e.setupLabView();
}

void LabStyleOptions::close(LaboratoryViewController&) {
    if (maskListView_) maskListView_->removeFromSuperview();
    maskListView_.reset();
}

}  // namespace vl
