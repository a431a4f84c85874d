/*
 * Runs a batch screen that frames a list of photos with padding, a canvas, a stroke, a shadow and
 * rounded corners. The current settings live in the controller's own fields: newNode copies them
 * into photos being added, while applyToNodes and ratioChanged alter the nodes already held. Those
 * two edit srcSource and then assign it to dataSource, which the list reads. setupViews works out
 * maxItemHeight, the cap that itemSizeForNode applies to the list's rows. Tapping a photo hands
 * its node to the editor, and copyForSave and renderer supply the node copy and the drawing
 * function for saving.
 */
#include "marks/add_border_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/window_manager.h"
#include "editor/laboratory_view_controller.h"
#include "marks/add_border_cell.h"
#include "marks/batch_border_render.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"

namespace vl {

AddBorderViewController::AddBorderViewController()
    : BatchToolViewController({"Add border", "Add border to photos", 0.4, 0.25, 5, 15, 20, 30, 40}) {}

// --- Start ---------------------------------------------------------------------------------------------

void AddBorderViewController::viewDidLoad() {
    BatchToolViewController::viewDidLoad();
    exportWidth = 4032;
    canvasColorArray = {gfx::Color::displayP3(1, 1, 1)};
    canvasDirection = 0;
    paddingLeft = paddingRight = paddingTop = paddingBottom = 30;
    itemCorner = 0;
    itemBorderWidth = 0;
    itemBorderColor = gfx::Color::displayP3(0, 0, 0);
    shadowColor = gfx::Color::displayP3(0, 0, 0);
    shadowRadius = 0;
    shadowOffset = {0, 0};
    shadowOpacity = 1;
    // -1 fails the bgIdx >= 0 test in newNode, so added photos do not take their own picture as
    // background until an index is chosen.
    bgIdx = -1;
    allowBlurBg = false;
    bgBlurRadius = 0;
    watermarkNode = WatermarkNode::make();
    watermarkNode->type = 1;
    watermarkNode->title.clear();
    watermarkNode->subtitle.clear();
    watermarkNode->screenshotWithSize({minWidth, minWidth});
    initContentView();
    initTabView();
    // Cleared last, because setupViews uses collectionView and setupTabView uses menuView, and
    // both exist only after the two init calls above.
    forbidLayoutSubviews = false;
}

void AddBorderViewController::viewWillAppear(bool animated) {
    BatchToolViewController::viewWillAppear(animated);
    // The editor works on a node taken from dataSource, so the list is read again whenever this
    // screen comes back.
    if (collectionView) collectionView->reloadData();
}

void AddBorderViewController::initContentView() {
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setMinimumLineSpacing(15);
    flowLayout->setMinimumInteritemSpacing(15);
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    collectionView = ui::make<ui::CollectionView>(view()->bounds(), flowLayout);
    collectionView->setBackgroundColor(std::nullopt);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setShowsHorizontalScrollIndicator(false);
    collectionView->setContentInset({10, 0, 10, 0});
    // setupViews already starts the list below the safe area and the navigation bar, so automatic
    // insets would push the content down a second time.
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<AddBorderCell>(AddBorderCell::kReuseIdentifier);
    // Needs a shared pointer to already own the controller; in the constructor the lock would give
    // null.
    auto self = weakSelf<AddBorderViewController>().lock();
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    // Index 0 keeps the list beneath the subviews that are already there.
    view()->insertSubview(collectionView, 0);
}

void AddBorderViewController::initTabView() {
    tabView = ui::make<ui::View>(gfx::Rect{});
    tabView->setClipsToBounds(true);
    view()->addSubview(tabView);
    // The type given here is what mainMenuView later switches on, so a new entry needs a case
    // there too.
    auto item = [](const char* image, const char* title, std::int64_t type) {
        return MenuItem::itemWithImage(gfx::imageNamed(image), base::localized(title), type);
    };
    ratioItem = item("ratio", "Ratio", kRatioItemType);
    borderItem = item("border", "Stroke", kBorderItemType);
    canvasItem = item("canvas", "Canvas", kCanvasItemType);
    blurItem = item("blur", "Blur", kBlurItemType);
    paddingItem = item("padding", "Padding", kPaddingItemType);
    projectionItem = item("projection", "Shadow", kProjectionItemType);
    cornerItem = item("corner", "Corner", kCornerItemType);
    watermarkItem = item("watermark", "Watermark", kWatermarkItemType);
    menuArray = {ratioItem, borderItem, canvasItem, blurItem, paddingItem, projectionItem, cornerItem, watermarkItem};
    menuView = MainMenuView::initWithFrame({}, menuArray);
    menuView->delegate = std::static_pointer_cast<MainMenuViewDelegate>(weakSelf<AddBorderViewController>().lock());
    // ratioIndex must already be a valid position in ratioArray, as nothing checks it here;
    // ratioChanged keeps to that by rejecting indexes out of range.
    menuView->setRatioString(ratioArray[std::size_t(ratioIndex)]);
    tabView->addSubview(menuView);
}

// --- Layout --------------------------------------------------------------------------------------------

double AddBorderViewController::tabHeight() const {
    // The 54 and 44 must match barHeight in setupTabView, or the list's bottom edge would no
    // longer meet the top of the bar.
    return (WindowManager::specificToolbar() ? 54 : 44) + safeBottom();
}

void AddBorderViewController::setupViews() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), T = safeTop();
    layoutNavigationView();
    setupTabView();
    const double tab = tabHeight();
    collectionView->setFrame({0, T + 44, W, H - tab - T - 44});
    // The list's own height less 20 for its 10-point top and bottom insets, so one item fits
    // without scrolling. With H 800, T 40 and a tab height of 74, the list is 642 high and the cap
    // is 622.
    maxItemHeight = H - 44 - tab - T - 20;
    // Comes after maxItemHeight is set, because the reload asks for item sizes that depend on it.
    collectionView->reloadData();
    layoutPickerSheet();
}

void AddBorderViewController::setupTabView() {
    if (!tabView) return;
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), B = safeBottom();
    const bool full = WindowManager::specificToolbar();
    const double itemWidth = full ? 65 : 50, barHeight = full ? 54 : 44;
    // One entry is measured as ratioWidth() plus 30 and the others take itemWidth each. With 8
    // entries, a ratioWidth() of 40 and the 50-point width, d is 40 + 30 + 350 = 420. On a view
    // 390 wide the bar is cut to 390 and scrolls; on one 800 wide it stays 420 and is centred at x
    // = 190.
    const double d = menuView->ratioWidth() + 30 + double(menuView->menuArray().size() - 1) * itemWidth;
    const double width = std::min(d, W);
    menuView->setFrame({0, 0, width, barHeight});
    menuView->collectionView()->reloadData();
    menuView->collectionView()->setScrollEnabled(d > width);
    tabView->setFrame({(W - width) / 2, H - (barHeight + B), width, barHeight + B});
    view()->bringSubviewToFront(tabView);
}

// The width is fixed at minWidth and only the height varies. A null node gets a square, cut to
// maxItemHeight and never negative.
gfx::Size AddBorderViewController::itemSizeForNode(const LabNodePtr& node) const {
    const double m = minWidth;
    if (!node) return {m, std::max(0.0, std::min(m, maxItemHeight))};
    const double r = borderPhotoRatio(*node);
    // The photo fills the width left between the side paddings, its height follows from dividing
    // by the ratio, and the top and bottom paddings are added. With m 360, paddings of 30 and a
    // ratio of 1.5, that is 300 / 1.5 + 60 = 260.
    double h = (m - double(node->paddingLeft) - double(node->paddingRight)) / r + double(node->paddingTop) +
               double(node->paddingBottom);
    // A cap of zero or less is ignored here, so a layout without usable room does not flatten the
    // items.
    if (maxItemHeight > 0) h = std::min(h, maxItemHeight);
    return {m, std::max(1.0, h)};
}

// --- The list --------------------------------------------------------------------------------------------

long AddBorderViewController::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

ui::CollectionViewCellPtr AddBorderViewController::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(AddBorderCell::kReuseIdentifier, ip);
    auto borderCell = std::dynamic_pointer_cast<AddBorderCell>(cell);
    if (!borderCell) return cell;
    LabNodePtr node = ip.item >= 0 && ip.item < long(dataSource.size()) ? dataSource[std::size_t(ip.item)] : nullptr;
    borderCell->configWithNode(node);
    borderCell->deleteButton->setHidden(false);
    auto weak = weakSelf<AddBorderViewController>();
    // The cell belongs to a list this controller holds, so a strong capture could keep both alive.
    // The node is read from the cell when the block runs, and deletion goes by nid because
    // positions shift as photos are removed.
    borderCell->deleteBlock = [weak](AddBorderCell& c) {
        auto self = weak.lock();
        if (self && c.node()) self->deleteNode(c.node()->nid);
    };
    return cell;
}

void AddBorderViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
    openEditorAtIndex(ip.item);
}

std::optional<gfx::Size> AddBorderViewController::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                         const ui::IndexPath& ip) {
    LabNodePtr node = ip.item >= 0 && ip.item < long(dataSource.size()) ? dataSource[std::size_t(ip.item)] : nullptr;
    return itemSizeForNode(node);
}

void AddBorderViewController::reloadList() {
    if (collectionView) collectionView->reloadData();
}

// Refreshes the cells on screen in place, without asking for item sizes again; a change that
// alters an item's height needs reloadList.
void AddBorderViewController::reloadVisibleCells() {
    if (!collectionView) return;
    for (const auto& cell : collectionView->visibleCells())
        if (auto borderCell = std::dynamic_pointer_cast<AddBorderCell>(cell)) borderCell->setupViews();
}

void AddBorderViewController::openEditorAtIndex(long index) {
    if (index < 0 || index >= long(dataSource.size())) {
        base::log::warning("batch border: no photo at index " + std::to_string(index));
        return;
    }
    auto navigation = navigationController();
    if (!navigation) {
        base::log::warning("batch border: no navigation stack to open the editor on");
        return;
    }
    auto editor = ui::makeController<LaboratoryViewController>();
    editor->labType = 8;
    editor->fromBorder = true;
    // The editor gets the list's own node pointer rather than a copy made here, which is why
    // updateBlock can ignore its argument and simply reload.
    editor->borderNode = dataSource[std::size_t(index)];
    auto weak = weakSelf<AddBorderViewController>();
    editor->updateBlock = [weak](const LabNodePtr&) {
        if (auto self = weak.lock()) self->reloadList();
    };
    navigation->pushViewController(editor, true);
}

// --- The picker ------------------------------------------------------------------------------------------

void AddBorderViewController::configurePicker(PhotoPickerView& picker) {
    if (isAdd) {
        const std::size_t listed = dataSource.size();
        // The comparison comes first because both counts are unsigned and a plain subtraction
        // would wrap once the list exceeds the limit. With a limit of 9, 4 listed photos leave 5
        // and 10 leave 0.
        picker.setMaxCount(long(listed >= kMaxPhotos ? 0 : kMaxPhotos - listed));
    } else if (pickBgPhoto) {
        picker.setMaxCount(1);
    }
}

LabNodePtr AddBorderViewController::newNode(const MediaItem& item, std::size_t index) const {
    auto node = LabNode::make();
    copyBatchWatermark(*node->watermark);
    // Offsets the id by the position in the batch, so nodes created together with the same
    // starting id can still be told apart by deleteNode.
    node->nid += std::int64_t(index);
    node->imgBorderColor = itemBorderColor;
    node->imgBorderWidth = itemBorderWidth;
    node->shadowColor = shadowColor;
    node->shadowRadius = shadowRadius;
    node->shadowOpacity = shadowOpacity;
    node->shadowOffset = shadowOffset;
    node->itemCorner = itemCorner;
    node->canvasDirection = canvasDirection;
    node->canvasColorArray = canvasColorArray;
    node->paddingTop = paddingTop;
    node->paddingLeft = paddingLeft;
    node->paddingRight = paddingRight;
    node->paddingBottom = paddingBottom;
    if (item.isAsset()) node->setupWithPhoto(item.asset, itemRatio);
    else node->setupWithPhoto(item.image, itemRatio);
    node->bgIdx = bgIdx;
    if (bgImage) node->bgImage = bgImage;
    if (bgAsset) node->bgAsset = bgAsset;
    node->bgBlurRadius = bgBlurRadius;
    // A photo added under the blurred-photo background lies on its own blurred copy, as the others do.
    node->allowBlurBg = allowBlurBg;
    // A picked picture, copied just above, takes precedence over the photo's own. This has to
    // follow setupWithPhoto, which gives the node the photo that asset() refers to.
    if (allowBlurBg && !bgImage && !bgAsset && bgIdx >= 0) node->bgAsset = node->asset();
    return node;
}

// Returns true for any selection made while a background is being picked, so false means the items
// were not used here. An empty selection leaves the current background unchanged.
bool AddBorderViewController::pickerSelectedOther(const std::vector<MediaItem>& items) {
    if (!pickBgPhoto) return false;
    if (items.empty()) return true;
    const MediaItem& first = items.front();
    // Exactly one source is filled from the picked item and the other is cleared, so an earlier
    // choice of the other kind cannot linger.
    bgImage = first.isAsset() ? nullptr : first.image;
    bgAsset = first.isAsset() ? std::optional<photos::Asset>(first.asset) : std::nullopt;
    for (auto& node : dataSource) {
        // Dropped so that a blurred picture made from the previous background is not kept with the
        // new one.
        node->bgBlurImage = nullptr;
        node->bgImage = bgImage;
        node->bgAsset = bgAsset;
        node->bgBlurRadius = bgBlurRadius;
        node->bgIdx = bgIdx;
    }
    return true;
}

// Ends background picking whether or not a photo was chosen. The flag must stay set until now
// because pickerSelectedOther tests it, and the reload shows the background that method stored
// without redrawing.
void AddBorderViewController::pickerSheetRemoved() {
    if (pickBgPhoto) {
        reloadList();
        pickBgPhoto = false;
    }
}

// --- Tool menu ---------------------------------------------------------------------------------------------

void AddBorderViewController::mainMenuView(MainMenuView&, const MenuItemPtr& item) {
    if (!item) return;
    switch (item->itemType) {
        case kRatioItemType: ratioAction(); break;
        case kWatermarkItemType: watermarkAction(); break;
        case kCanvasItemType: canvasColorAction(); break;
        case kPaddingItemType: paddingAction(); break;
        case kBorderItemType: borderAction(); break;
        case kCornerItemType: cornerAction(); break;
        case kProjectionItemType: projectionAction(); break;
        case kBlurItemType: blurAction(); break;
        // Returning instead of breaking leaves the bottom title as it was for an unknown type.
        default: return;
    }
    if (bottomTitleLabel) bottomTitleLabel->setText(item->title);
}

void AddBorderViewController::ratioChanged(std::int64_t index, bool changed, double ratio) {
    // A ratio of zero or more is skipped when nothing changed, but a negative one is applied even
    // if the same entry is chosen again.
    if (ratio >= 0 && !changed) return;
    if (index < 0 || index >= std::int64_t(ratioArray.size())) return;
    ratioIndex = index;
    itemRatio = ratio;
    for (auto& node : srcSource) node->reloadWithTargetRatio(ratio);
    dataSource = srcSource;
    collectionView->reloadData();
    menuView->setRatioString(ratioArray[std::size_t(index)]);
    menuView->collectionView()->reloadData();
    // The new ratio text can alter ratioWidth(), so the bar is measured and centred again after
    // setRatioString.
    setupTabView();
}

// The function runs on the nodes in srcSource, which must not hold null pointers, and only the
// visible cells are then refreshed.
void AddBorderViewController::applyToNodes(const std::function<void(LabNode&)>& apply) {
    for (auto& node : srcSource) apply(*node);
    dataSource = srcSource;
    reloadVisibleCells();
}

// --- Saving -------------------------------------------------------------------------------------------------

LabNodePtr AddBorderViewController::copyForSave(const LabNode& node) const {
    LabNodePtr copy = BatchToolViewController::copyForSave(node);
    // Emptied before refilling, so whatever the base copy put there is neither duplicated nor
    // shared with the listed node. Null entries are skipped, so the copy may hold fewer texts or
    // stickers than the source.
    copy->textNodeArray.clear();
    for (const TextNodePtr& text : node.textNodeArray) {
        if (!text) continue;
        TextNodePtr t = text->copiedNode();
        t->setupBounds();
        copy->textNodeArray.push_back(t);
    }
    copy->stickerNodeArray.clear();
    for (const StickerNodePtr& sticker : node.stickerNodeArray)
        if (sticker) copy->stickerNodeArray.push_back(sticker->copiedNode());
    copy->titleNode = node.titleNode ? node.titleNode->copiedNode() : nullptr;
    copy->device = nullptr;
    return copy;
}

BatchRenderer AddBorderViewController::renderer() const {
    // Captured by value, so the returned function does not depend on this controller staying
    // alive, and a later change to exportWidth does not affect it. minWidth is the same width
    // itemSizeForNode lays the list out with.
    const BorderExportParams params{double(exportWidth), minWidth, screenScale};
    return [params](const LabNode& node) { return renderBorderedPhoto(node, params); };
}

}  // namespace vl
