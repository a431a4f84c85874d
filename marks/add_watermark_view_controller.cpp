/*
 * A grid of photo cells sits over two node lists kept by the base class: dataSource is what the
 * grid shows, srcSource is the list that ratio changes work on. Picked items become nodes in
 * newNode, which copies the batch watermark and the current ratio into them, and cells report
 * deletions and crop changes back by nid. A ratio choice re-crops srcSource, makes dataSource
 * equal to it, then resizes the items and the tool menu. Nearly every layout step depends on the
 * width, on itemRatio or on the menu's ratio text, so these must be current before the layout
 * methods run.
 */
#include "marks/add_watermark_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_photo_cell.h"
#include "marks/batch_watermark_render.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/named_image.h"
#include "platform/photos/library.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/prompt_function.h"
#include "toolkit/public_function.h"
#include "platform/base/settings.h"
#include "toolkit/watermark_settings.h"

namespace vl {


AddWatermarkViewController::AddWatermarkViewController()
    : BatchToolViewController({"Add watermark", "Add watermark to photos", 0.45, 0.35, 2, 15, 15, 30, 40}) {}

// --- Start ---------------------------------------------------------------------------------------------

void AddWatermarkViewController::viewDidLoad() {
    // The base class goes first because the steps below use its views, such as frontItemView. The
    // flag is cleared last, when the list and the menu exist; setupViews uses flowLayout and
    // collectionView without a null test.
    BatchToolViewController::viewDidLoad();
    loadWatermark();
    initSampleWatermark();
    initContentView();
    initTabView();
    forbidLayoutSubviews = false;
}

// When no settings can be read, the node falls back to the shot-on style with an empty title. Its
// subtitle is then the stored device name if that is non-empty, otherwise the model name of this
// device, which is stored for the next start.
void AddWatermarkViewController::loadWatermark() {
    watermarkNode = WatermarkNode::make();
    if (!WatermarkSettings::read(*watermarkNode)) {
        watermarkNode->type = WatermarkTypeShotOn;
        watermarkNode->title.clear();
        const auto stored = WatermarkSettings::storedDeviceName();
        if (stored && !stored->empty()) {
            watermarkNode->subtitle = *stored;
        } else {
            const std::string model = SDiPhoneVersion::deviceName().value_or("");
            watermarkNode->subtitle = model;
            // An empty model name removes the key instead of storing an empty string, so the next
            // start looks the model up again.
            if (model.empty()) base::UserDefaults::standard().remove(WatermarkSettings::kDeviceNameKey);
            else WatermarkSettings::storeDeviceName(model);
        }
    }
    // A custom picture cannot be drawn again from the text fields, so it stays as read. For the
    // other types the old picture is dropped and a new one rendered; the return value is ignored
    // because the call also leaves the picture in the node.
    if (watermarkNode->type != WatermarkTypeCustomImage) {
        watermarkNode->image = nullptr;
        watermarkNode->screenshotWithSize({minWidth, minWidth});
    }
}

// The sample is a node of its own, so it shows the shot-on look without touching watermarkNode.
// The bottom edge of the picture ends 20 points above that of frontItemView: with a = 200, b = 300
// and a picture twice as wide as high, the bounds are 120 x 60 and the centre is at y = 250, so
// the picture ends at 280.
void AddWatermarkViewController::initSampleWatermark() {
    const double a = frontItemView->bounds().width(), b = frontItemView->bounds().height();
    auto sample = WatermarkNode::make();
    sample->subtitle = SDiPhoneVersion::deviceName().value_or(iPad ? "iPad" : "iPhone");
    sample->ratio = 0.3;
    sample->type = WatermarkTypeShotOn;
    auto picture = sample->screenshotWithSize({a / 2, a / 2});
    // Stays 1 when there is no picture or one side is zero, which keeps the divisions by shape
    // below finite.
    double shape = 1;
    if (picture && picture->size().width > 0 && picture->size().height > 0) shape = picture->size().width / picture->size().height;
    watermarkView = ui::make<ui::ImageView>(gfx::Rect{});
    watermarkView->setContentMode(ui::ContentMode::ScaleAspectFill);
    watermarkView->setImage(picture);
    watermarkView->setBounds({0, 0, 0.6 * a, 0.6 * a / shape});
    watermarkView->setCenter({a / 2, b - 20 - 0.3 * a / shape});
    frontItemView->addSubview(watermarkView);
}

void AddWatermarkViewController::initContentView() {
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setMinimumLineSpacing(5);
    flowLayout->setMinimumInteritemSpacing(5);
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    collectionView = ui::make<ui::CollectionView>(view()->bounds(), flowLayout);
    collectionView->setBackgroundColor(std::nullopt);
    // The side insets (15 + 15) and the spacing of 5 are the numbers itemSize subtracts from the
    // width; change them together.
    collectionView->setContentInset({10, 15, 10, 15});
    // setupViews already starts the list below the safe area and the header, so an automatic
    // adjustment would add the safe area a second time.
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<LabPhotoCell>(LabPhotoCell::kReuseIdentifier);
    auto self = weakSelf<AddWatermarkViewController>().lock();
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    // Index 0 puts the list behind the views that were added before it.
    view()->insertSubview(collectionView, 0);
}

void AddWatermarkViewController::initTabView() {
    tabView = ui::make<ui::View>(gfx::Rect{});
    tabView->layer()->setCornerRadius(10);
    tabView->setClipsToBounds(true);
    view()->addSubview(tabView);
    // Added before the menu, so the blur lies behind the menu items.
    tabBlurView = ui::make<ui::VisualEffectView>(gfx::Rect{}, ui::BlurStyle::SystemThinMaterialDark);
    tabBlurView->setClipsToBounds(true);
    tabView->addSubview(tabBlurView);
    ratioItem = MenuItem::itemWithImage(gfx::imageNamed("ratio"), base::localized("Ratio"), kRatioItemType);
    watermarkItem = MenuItem::itemWithImage(gfx::imageNamed("watermark"), base::localized("Watermark"), kWatermarkItemType);
    menuView = MainMenuView::initWithFrame({}, {ratioItem, watermarkItem});
    menuView->delegate = std::static_pointer_cast<MainMenuViewDelegate>(weakSelf<AddWatermarkViewController>().lock());
    menuView->setRatioString(ratioArray[std::size_t(ratioIndex)]);
    tabView->addSubview(menuView);
}

// --- Layout ---------------------------------------------------------------------------------------------

gfx::Size AddWatermarkViewController::itemSize() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height();
    // Three columns when the view is wider than high, otherwise two. A width of 390 gives (390 -
    // 35) / 2 = 177.5, cut to 177; a landscape width of 844 gives 804 / 3 = 268. Cutting the
    // fraction keeps the columns from exceeding the row.
    const double w = W > H ? std::trunc((W - 30 - 10) / 3) : std::trunc((W - 35) / 2);
    // A ratio of zero or less, such as -1 for "Auto", gives square items. With 16:9, a width of
    // 177 gives a height of about 99.6.
    return {w, itemRatio > 0 ? w / itemRatio : w};
}

void AddWatermarkViewController::setupViews() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), T = safeTop();
    layoutNavigationView();
    // The size depends on the current width, so it is set again on each layout, before the reload.
    flowLayout->setItemSize(itemSize());
    collectionView->setFrame({0, T + 44, W, H - T - 44});
    collectionView->reloadData();
    setupTabView();
    layoutPickerSheet();
}

void AddWatermarkViewController::setupTabView() {
    if (!tabView) return;
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), B = safeBottom();
    const bool full = WindowManager::specificToolbar();
    // The bar stays at least 15 points above the bottom edge: a safe area of 0 gives 15 and one of
    // 34 gives 34, or 49 when iPadX is set.
    const double margin = B < 15 ? 15 : (iPadX ? B + 15 : B);
    // The ratio item has a variable width and each other item a fixed one. With a ratio width of
    // 40 and two items, the compact bar is 40 + 30 + 50 = 120 wide. The menu must hold at least
    // one item, because the size is unsigned and 0 - 1 would wrap.
    const double e = menuView->ratioWidth() + 30 + double(menuView->menuArray().size() - 1) * (full ? 65 : 50);
    const double g = std::min(e, W - 30), h = full ? 54 : 44;
    menuView->setFrame({0, 0, g, h});
    menuView->collectionView()->reloadData();
    // Scrolling is needed only when the items are wider than the screen allows and the bar was cut
    // to W - 30.
    menuView->collectionView()->setScrollEnabled(e > g);
    tabView->setFrame({(W - g) / 2, H - h - margin, g, h});
    tabBlurView->setFrame(tabView->bounds());
    view()->bringSubviewToFront(tabView);
}

// --- The list ---------------------------------------------------------------------------------------------

long AddWatermarkViewController::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource.size()); }

// Cells are reused, so the node, highlight, button and both callbacks are set on each call. An
// index outside dataSource configures the cell with a null node.
ui::CollectionViewCellPtr AddWatermarkViewController::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(LabPhotoCell::kReuseIdentifier, ip);
    auto photoCell = std::dynamic_pointer_cast<LabPhotoCell>(cell);
    if (!photoCell) return cell;
    LabNodePtr node = ip.item >= 0 && ip.item < long(dataSource.size()) ? dataSource[std::size_t(ip.item)] : nullptr;
    photoCell->configWithNode(node);
    photoCell->showHighlightedStatus(node && node->nid == editingNodeId);
    photoCell->deleteButton->setHidden(false);
    // The controller owns the list and the callbacks live in its cells, so a strong reference here
    // would form a cycle.
    auto weak = weakSelf<AddWatermarkViewController>();
    photoCell->deleteBlock = [weak](LabPhotoCell& c) {
        auto self = weak.lock();
        if (self && c.node()) self->deleteNode(c.node()->nid);
    };
    photoCell->updateBlock = [weak](LabPhotoCell& c) {
        auto self = weak.lock();
        if (!self || !c.node()) return;
        const LabNode& n = *c.node();
        // The crop is written to the node with the same nid in both lists, so the grid and
        // srcSource agree even where they hold different objects. If the cell's node is itself in
        // a list, the values are assigned to themselves.
        for (auto* list : {&self->srcSource, &self->dataSource}) {
            for (auto& other : *list) {
                if (other->nid != n.nid) continue;
                other->xRatio = n.xRatio, other->yRatio = n.yRatio;
                other->widthRatio = n.widthRatio, other->heightRatio = n.heightRatio;
                break;
            }
        }
    };
    return cell;
}

void AddWatermarkViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
}

std::optional<gfx::Size> AddWatermarkViewController::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                            const ui::IndexPath&) {
    return itemSize();
}

LabNodePtr AddWatermarkViewController::nodeWithId(std::int64_t nid) const {
    for (const auto& node : dataSource)
        if (node->nid == nid) return node;
    return nullptr;
}

// Cells off screen are not touched; they are configured from their nodes when they are dequeued.
void AddWatermarkViewController::reloadCellWatermarks() {
    for (const auto& cell : collectionView->visibleCells())
        if (auto photoCell = std::dynamic_pointer_cast<LabPhotoCell>(cell)) photoCell->setupWatermark();
}

void AddWatermarkViewController::reloadList() { collectionView->reloadData(); }

void AddWatermarkViewController::configurePicker(PhotoPickerView& picker) {
    // The largest 32-bit signed integer, in effect no limit. It applies only while adding photos;
    // any other use of the picker keeps the picker's own limit.
    if (isAdd) picker.setMaxCount(2147483647);
}

BatchRenderer AddWatermarkViewController::renderer() const { return renderWatermarkedPhoto; }
BatchEstimate AddWatermarkViewController::byteEstimate() const { return watermarkedPhotoBytes; }

LabNodePtr AddWatermarkViewController::newNode(const MediaItem& item, std::size_t index) const {
    auto node = LabNode::make();
    node->forWatermark = true;
    copyBatchWatermark(*node->watermark);
    // Nodes made in one go can start with the same nid, so the index sets them apart: a shared
    // start of 1000 becomes 1000, 1001, 1002. Deletion and crop updates find nodes by nid and
    // would hit the wrong photo on a duplicate.
    node->nid += std::int64_t(index);
    if (item.isAsset()) node->setupWithPhoto(item.asset, itemRatio);
    else node->setupWithPhoto(item.image, itemRatio);
    return node;
}

// --- Tool menu ---------------------------------------------------------------------------------------------

void AddWatermarkViewController::mainMenuView(MainMenuView&, const MenuItemPtr& item) {
    if (!item) return;
    if (item->itemType == kRatioItemType) ratioAction();
    else if (item->itemType == kWatermarkItemType) watermarkAction();
    else return;
    // Set after the action, so a label created by the action gets the title too. A null or unknown
    // item has returned before this point.
    if (bottomTitleLabel) bottomTitleLabel->setText(item->title);
}

void AddWatermarkViewController::ratioChanged(std::int64_t index, bool changed, double ratio) {
    // A negative ratio is applied even when it is reported as unchanged, so choosing "Auto" again
    // resets the crops; (1, false, 1.78) returns here while (0, false, -1) goes on.
    if (ratio >= 0 && !changed) return;
    if (index < 0 || index >= std::int64_t(ratioArray.size())) return;
    ratioIndex = index;
    itemRatio = ratio;
    for (auto& node : srcSource) node->reloadWithTargetRatio(ratio);
    flowLayout->setItemSize(itemSize());
    menuView->setRatioString(ratioArray[std::size_t(index)]);
    menuView->collectionView()->reloadData();
    // Only srcSource was re-cropped, so the grid now takes those nodes. A selection that is still
    // only in dataSource would be replaced here, so the picker must have committed it first.
    dataSource = srcSource;
    collectionView->reloadData();
    // The new ratio text can change ratioWidth, and with it the width and position of the bar.
    setupTabView();
}

}  // namespace vl
