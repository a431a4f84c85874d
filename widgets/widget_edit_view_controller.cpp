/*
 * Lets the user build a photo group for one widget type, naming it, filling a strip of photos and
 * saving the cropped pictures to disk. viewDidLoad fills nodeArray from model, or leaves it empty,
 * in which case viewDidAppear opens the picker. Picks wait in pickedNodes_ until pickerClosed
 * moves them into nodeArray, while a node being edited is changed in place. editingNodeId ties
 * strip, preview and picker together, with 0 meaning no selection. saveAction copies the nodes,
 * writes files on a background queue, then returns to the main queue, where finishSave records the
 * group and reports the outcome.
 */
#include "widgets/widget_edit_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_photo_cell.h"
#include "controls/custom_blur_button.h"
#include "controls/thumb_preview_view_controller.h"
#include "controls/gradient_bg_button.h"
#include "panels/cut_sheet_view.h"
#include "picker/photo_picker_view.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "toolkit/date_function.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

const gfx::Color kLight = gfx::Color::p3(235, 239, 242, 1);
const gfx::Color kSheetDark = gfx::Color::p3(26, 30, 42, 1);
// Registration in initContentView and dequeuing in cellForItemAtIndexPath must use this same
// identifier.
constexpr const char* kAddCell = "AddCell";

// The strip's last item: an outlined box with the add icon.
class WidgetAddCell : public ui::CollectionViewCell {
public:
    std::shared_ptr<ui::View> addView;
    std::shared_ptr<ui::ImageView> addIconView;

protected:
    void initView() override {
        ui::CollectionViewCell::initView();
        addView = ui::make<ui::View>(gfx::Rect{0, 0, 80, 80});
        addView->layer()->setBorderWidth(1);
        addView->layer()->setBorderColor(kLight);
        addView->layer()->setCornerRadius(0.13924 * 80);
        addIconView = ui::make<ui::ImageView>(gfx::Rect{0, 0, 30, 30});
        // The icon is tinted to match the border; if the picture is not found the box stays empty.
        if (auto icon = pictureNamed("add")) addIconView->setImage(ImageCategory::changedWithTintColor(icon, kLight));
        addIconView->setContentMode(ui::ContentMode::ScaleAspectFit);
        addView->addSubview(addIconView);
        contentView()->addSubview(addView);
    }
    void layoutSubviews() override {
        ui::CollectionViewCell::layoutSubviews();
        const gfx::Rect b = bounds();
        // Cells are canvasRatio * 80 wide, so the fixed 80-point box is centred rather than
        // stretched. In a 160-wide cell it starts at x = 40.
        addView->setFrame({(b.width() - 80) / 2, (b.height() - 80) / 2, 80, 80});
        addView->layer()->setCornerRadius(0.13924 * 80);
        // The centre is in addView's own coordinates, so it is half of 80 whatever the cell's
        // size.
        addIconView->setCenter({40, 40});
    }
};

// What the worker needs of one photo, copied on the main thread.
struct SaveItem {
    // When set, the worker fetches the photo again at the save size instead of using image.
    std::optional<photos::Asset> asset;
    // Starting picture for the save, and the one used when there is no asset to fetch.
    gfx::ImagePtr image;
    LabNodePtr node;   // a copy, never the group's own
};

}  // namespace

// Side of the square size requested for each asset. A phone at scale 2 gets 640, a phone at scale
// 3 gets 1080, and a pad gets 1080 at any scale. The 2.1 limit leaves room for floating-point
// error around 2.
double widgetSaveRequestSize(bool pad, double screenScale) { return (!pad && screenScale <= 2.1) ? 640 : 1080; }

// Spaces the photos of one save 1000 seconds apart, so each index yields a different moment to
// name its file by. Index 0 keeps the base time and index 3 is stamped 3000 seconds later.
std::string widgetPhotoStamp(double seconds, std::size_t index) {
    return base::referenceSecondsDigits(base::Date{seconds + 1000.0 * double(index)});
}

// Applies the node's crop to a picture that may have a different resolution from the one the crop
// was made on. Returns null for a null picture, which the save loop takes as a photo to skip.
gfx::ImagePtr widgetPhotoForSave(const LabNode& node, const gfx::ImagePtr& fetched) {
    if (!fetched) return nullptr;
    const gfx::Size pixels = fetched->pixelSize();
    // Scale from the node's source units to fetched pixels. With a source width of 540 and a
    // fetched width of 1080, b is 2, so a clip of {10, 20, 300, 300} becomes {20, 40, 600, 600}.
    // The width's factor serves both axes, which relies on the fetched picture keeping the
    // source's proportions.
    const double b = pixels.width / node.srcWidth();
    const gfx::Rect clip = node.clipRect();
    const gfx::Rect scaled{clip.x() * b, clip.y() * b, clip.width() * b, clip.height() * b};
    // A clip within 5 pixels of the full picture on both sides counts as no crop, so rounding in
    // the scaling does not cause a needless one. In the example 600 against 1080 is well past
    // that, so the picture is cropped.
    if (std::abs(scaled.width() - pixels.width) > 5 || std::abs(scaled.height() - pixels.height) > 5)
        return ImageCategory::croppedImage(fetched, scaled);
    return fetched;
}

// Width over height of the widget's area: types 1 and 4 use the small size, 2 and 5 the medium, 3
// the large. A 300 x 150 size gives 2. Other types, and a height of zero or less, give 1, so the
// result never comes from a division by zero.
double WidgetEditViewController::ratioForType(const IconInfo& info, WidgetType type) {
    double w = 1, h = 1;
    switch (type) {
    case 1:
    case 4: w = double(info.smallWidth), h = double(info.smallHeight); break;
    case 2:
    case 5: w = double(info.mediumWidth), h = double(info.mediumHeight); break;
    case 3: w = double(info.largeWidth), h = double(info.largeHeight); break;
    default: break;
    }
    return h > 0 ? w / h : 1;
}

// Type 2 with a highest index of 3 gives "#Group M 4". A type outside 1 to 5 has no word and gives
// "# 4".
std::string WidgetEditViewController::defaultName(WidgetType type, long maxIndex) {
    std::string word;
    if (type == 1 || type == 4) word = "Group S";
    else if (type == 2 || type == 5) word = "Group M";
    else if (type == 3) word = "Group L";
    return "#" + word + " " + std::to_string(maxIndex + 1);
}

// Size of the preview in points. Small widgets are enlarged 1.5 times, so 160 becomes 240, while
// medium and large ones are shown at their own size. Without icon info, or for other types, it is
// a square of 0.65 * minWidth.
gfx::Size WidgetEditViewController::previewSize() const {
    if (!iconInfo) return {0.65 * minWidth, 0.65 * minWidth};
    switch (widgetType) {
    case 1:
    case 4: return {1.5 * double(iconInfo->smallWidth), 1.5 * double(iconInfo->smallHeight)};
    case 2:
    case 5: return {double(iconInfo->mediumWidth), double(iconInfo->mediumHeight)};
    case 3: return {double(iconInfo->largeWidth), double(iconInfo->largeHeight)};
    default: return {0.65 * minWidth, 0.65 * minWidth};
    }
}

// Builds a node for a picked item, cropped for canvasRatio, so canvasRatio has to be set before
// this is called.
LabNodePtr WidgetEditViewController::newNode(const MediaItem& item, std::size_t batchIndex, std::int64_t batchId) const {
    auto node = LabNode::make();
    // Adding the index keeps ids distinct within a batch, which shares one batchId. Selection and
    // deletion look nodes up by this id, not by position.
    node->nid = batchId + std::int64_t(batchIndex);
    if (item.isAsset()) node->setupWithPhoto(PhotoItem(item.asset), canvasRatio);
    else node->setupWithPhoto(PhotoItem(item.image), canvasRatio);
    return node;
}

// ---- Opening ----

void WidgetEditViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Makes the first close of the picker append its picks to nodeArray.
    isAdd = true;
    nodeArray.clear();
    // The order matters from here: the type picks the size in iconInfo that canvasRatio comes
    // from, and the nodes below are set up with that ratio.
    iconInfo = WindowManager::sharedInstance().iconInfo();
    if (model) widgetType = model->type;
    widgetMaxIndex = WidgetDataManager::defaultManager().maxIndexWithType(widgetType);
    canvasRatio = iconInfo ? ratioForType(*iconInfo, widgetType) : 1;
    if (model) {
        widgetName = model->name;
        const std::int64_t batchId = PublicFunction::getNowNumber();
        std::size_t i = 0;
        for (const std::string& name : model->pictureNames()) {
            gfx::ImagePtr image;
            // A picture that cannot be found or read still gets a node, only without a photo, so
            // it keeps its place in the strip and counts towards the limit.
            if (auto path = widgetPicturePath(name)) image = gfx::imageWithContentsOfFile(path->string());
            auto node = LabNode::make();
            node->nid = batchId + std::int64_t(i++);
            if (image) node->setupWithPhoto(PhotoItem(image), canvasRatio);
            nodeArray.push_back(node);
        }
    } else {
        // Numbered one past the highest index in use for this type.
        widgetName = defaultName(widgetType, widgetMaxIndex);
    }
    currentCount = long(nodeArray.size());
    // Names and nodes are ready by now, because building the views reads widgetName for the title
    // field and nodeArray for the photo count.
    initNavigationView();
    initContentView();
    if (!nodeArray.empty()) showNode(nodeArray.front());
    // With no photos the picker opens as soon as the screen appears, so the strip and save button
    // start hidden; pickerClosed fades them in.
    if (nodeArray.empty()) {
        thumbView->setAlpha(0);
        saveButton->setAlpha(0);
    }
    // Released last, because viewDidLayoutSubviews uses the views built above without checking
    // them for null.
    forbidLayoutSubviews = false;
}

// Sends the user straight to the picker when there is nothing to show. The sheetOpen_ test keeps a
// repeated appearance from setting up a sheet that is already open.
void WidgetEditViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (nodeArray.empty() && !sheetOpen_) pickPhotoAction();
}

void WidgetEditViewController::initNavigationView() {
    navigationView = ui::make<ui::View>(gfx::Rect{});
    navigationView->setClipsToBounds(true);
    view()->addSubview(navigationView);
    backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
    backButton->setIcon(pictureNamed("back"));
    backButton->setIconSize({18, 18});
    if (backButton->bgBlurView()) backButton->bgBlurView()->setHidden(true);
    // The controller owns the button and the button owns the block, so a strong capture would form
    // a cycle and keep both alive. The other blocks in this class capture weakly for the same
    // reason.
    auto weak = weakSelf<WidgetEditViewController>();
    backButton->clickBlock = [weak](CustomBlurButton&) {
        auto self = weak.lock();
        if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
    };
    navigationView->addSubview(backButton);
    titleInputView = ui::make<ui::View>(gfx::Rect{0, 0, 200, 34});
    navigationView->addSubview(titleInputView);
    titleTextField = ui::make<ui::TextField>(gfx::Rect{0, 0, 200, 34});
    titleTextField->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    titleTextField->setTextColor(gfx::Color::whiteColor());
    titleTextField->setTintColor(gfx::Color::p3(4, 178, 106, 1));
    titleTextField->setPlaceholder("#");
    titleTextField->setTextAlignment(gfx::TextAlignment::Center);
    titleTextField->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    titleTextField->setReturnKeyType(ui::ReturnKeyType::Done);
    titleTextField->setText(widgetName);
    // Routes the Done key to textFieldShouldReturn, which checks the typed name.
    titleTextField->setDelegate(weakSelf<WidgetEditViewController>());
    titleInputView->addSubview(titleTextField);
}

void WidgetEditViewController::initContentView() {
    containerView = ui::make<ui::View>(gfx::Rect{});
    view()->addSubview(containerView);
    shadowShapeLayer = ui::ShapeLayer::make();
    shadowShapeLayer->setShadowColor(gfx::Color::black());
    shadowShapeLayer->setShadowOffset({0, 0});
    shadowShapeLayer->setShadowRadius(5);
    shadowShapeLayer->setShadowOpacity(0.3f);
    // The shadow sits in its own layer under itemView, since itemView clips to its bounds and
    // would cut off a shadow of its own.
    containerView->layer()->addSublayer(shadowShapeLayer);
    itemView = ui::make<LabItemView>(gfx::Rect{});
    itemView->setBackgroundColor(gfx::Color::whiteColor());
    itemView->setClipsToBounds(true);
    itemView->setAllowTap(true);
    auto weak = weakSelf<WidgetEditViewController>();
    itemView->tapBlock = [weak](LabItemView*) {
        if (auto self = weak.lock()) self->pickPhotoAction();
    };
    containerView->addSubview(itemView);

    thumbView = ui::make<ui::View>(gfx::Rect{});
    view()->addSubview(thumbView);
    thumbLabel = ui::make<ui::Label>(gfx::Rect{});
    thumbLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    thumbLabel->setTextColor(kLight);
    thumbLabel->setText(thumbText());
    thumbView->addSubview(thumbLabel);
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    collectionView = ui::make<ui::CollectionView>(gfx::Rect{}, flowLayout);
    // shared_from_this needs the controller to be held by a shared_ptr already, so this must not
    // run from a constructor.
    auto self = std::dynamic_pointer_cast<WidgetEditViewController>(shared_from_this());
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    collectionView->setShowsHorizontalScrollIndicator(false);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setBackgroundColor(gfx::Color::clear());
    collectionView->registerClass<LabPhotoCell>(LabPhotoCell::kReuseIdentifier);
    collectionView->registerClass<WidgetAddCell>(kAddCell);
    thumbView->addSubview(collectionView);

    saveButton = ui::make<GradientBgButton>(gfx::Rect{});
    saveButton->setBackgroundColor(gfx::Color::p3(4, 178, 106, 1));
    saveButton->setTitle(base::localized("Save"), ui::ControlState::Normal);
    saveButton->setTitleColor(gfx::Color::whiteColor(), ui::ControlState::Normal);
    saveButton->titleLabel()->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Semibold));
    saveButton->setClipsToBounds(true);
    saveButton->layer()->setCornerRadius(12);
    saveButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->saveAction();
    }, ui::ControlEvents::TouchUpInside);
    view()->addSubview(saveButton);
    setupCalendarLayers();
}

// Draws today's date over the preview for types 4 and 5. It runs once while the views are built
// and again on layout, so the old layers are removed first; otherwise the texts would pile up.
void WidgetEditViewController::setupCalendarLayers() {
    for (auto* layer : {&dayTextLayer, &weekdayTextLayer, &monthTextLayer}) {
        if (*layer) (*layer)->removeFromSuperlayer();
        layer->reset();
    }
    if (widgetType != 4 && widgetType != 5) return;
    const gfx::Size size = previewSize();
    // Scale of the preview against the real widget. A type 4 widget 160 wide is previewed at 240,
    // giving 1.5; type 5 is previewed at its own size and gets 1.
    const double a = (widgetType == 4 && iconInfo && iconInfo->smallWidth > 0) ? size.width / double(iconInfo->smallWidth) : 1;
    const auto layers = makeWidgetCalendarLayers(widgetCalendarTexts(base::currentDate(), PublicFunction::isChinese()),
                                                 size, a, widgetType, ui::Screen::main().scale());
    dayTextLayer = layers.dayTextLayer;
    weekdayTextLayer = layers.weekdayTextLayer;
    monthTextLayer = layers.monthTextLayer;
    // Added to the container after itemView, which puts the texts above the photo.
    for (const auto& layer : {dayTextLayer, weekdayTextLayer, monthTextLayer}) containerView->layer()->addSublayer(layer);
}

// ---- Layout ----

void WidgetEditViewController::setupPreviewPosition(bool sheetOpen) {
    const gfx::Rect b = view()->bounds();
    const gfx::Size size = previewSize();
    containerView->setBounds({0, 0, size.width, size.height});
    if (sheetOpen && photoSheetView) {
        const double sheetTop = photoSheetView->frame().y();
        containerView->setCenter({b.width() / 2, sheetTop / 2});
    } else {
        containerView->setCenter({b.width() / 2, safeTop() + 64 + size.height / 2});
    }
}

// Does its work in one pass: the flag cleared at the end of viewDidLoad lets it through, and the
// last line sets it again. Later layout passes therefore leave positions set by the sheet
// animations alone.
void WidgetEditViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), S = safeTop();
    navigationView->setFrame({0, 0, W, S + 44});
    // 19 is half of the 38-point button, which leaves a 5-point margin on the left.
    backButton->setCenter({5 + 19, S + 22});
    titleInputView->setCenter({W / 2, S + 22});
    setupPreviewPosition(sheetOpen_);
    const gfx::Size size = previewSize();
    itemView->setFrame({0, 0, size.width, size.height});
    const double corner = iconInfo ? iconInfo->previewCorner() : 22;
    itemView->setItemCorner(std::int64_t(corner));
    itemView->layer()->setCornerRadius(corner);
    shadowShapeLayer->setFrame({0, 0, size.width, size.height});
    shadowShapeLayer->setShadowPath(gfx::Path::roundedRect({0, 0, size.width, size.height}, corner));
    setupCalendarLayers();
    // The node was first configured while itemView had an empty frame, so it is configured again
    // now that the size is known.
    if (itemView->node()) itemView->configWithNode(itemView->node(), true);

    // Below the preview's resting place (it moves up while photos are picked).
    thumbView->setFrame({0, S + 64 + size.height + 30, W, 110});
    thumbLabel->setFrame({15, 0, W - 30, 25});
    collectionView->setFrame({0, 30, W, 80});
    collectionView->reloadData();
    saveButton->setBounds({0, 0, minWidth - 80, 50});
    // The centre is 40 above the safe area and half the height is 25, so 15 points stay free below
    // the button.
    saveButton->setCenter({W / 2, H - safeBottom() - 40});
    forbidLayoutSubviews = true;
}

// ---- Preview and strip ----

void WidgetEditViewController::showNode(const LabNodePtr& node) {
    if (!itemView) return;
    itemView->configWithNode(node, true);
}

// Node matching editingNodeId, or null when nothing is selected or the node is gone. The picker
// code uses that null to tell adding from replacing.
LabNodePtr WidgetEditViewController::editingNode() const {
    for (const LabNodePtr& n : nodeArray)
        if (n->nid == editingNodeId) return n;
    return nullptr;
}

std::string WidgetEditViewController::thumbText() const {
    return base::localized("Photos") + ": " + std::to_string(nodeArray.size()) + "/" + std::to_string(kMaxPhotos);
}

// One extra item stands for the add box, shown while there is room and isEditing is off. Three
// photos with room left give 4 items, and a full strip gives just its photos.
long WidgetEditViewController::stripItemCount() const {
    const long photos = long(nodeArray.size());
    return photos + ((photos < kMaxPhotos && !isEditing) ? 1 : 0);
}

void WidgetEditViewController::refreshStrip() {
    if (collectionView) collectionView->reloadData();
    if (thumbLabel) thumbLabel->setText(thumbText());
}

long WidgetEditViewController::numberOfItemsInSection(ui::CollectionView&, long) { return stripItemCount(); }

ui::CollectionViewCellPtr WidgetEditViewController::cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                          const ui::IndexPath& indexPath) {
    // Positions past the photos belong to the add box, matching the extra item counted by
    // stripItemCount.
    if (indexPath.item >= long(nodeArray.size())) return cv.dequeueReusableCell(kAddCell, indexPath);
    auto dequeued = cv.dequeueReusableCell(LabPhotoCell::kReuseIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<LabPhotoCell>(dequeued);
    if (!cell) return dequeued;
    const LabNodePtr& node = nodeArray[std::size_t(indexPath.item)];
    cell->configWithNode(node);
    if (cell->imageView) {
        cell->imageView->setClipsToBounds(true);
        cell->imageView->layer()->setCornerRadius(12);
    }
    // Cells are reused, so the highlight is set both on and off here, not merely switched on for
    // the selected photo.
    cell->showHighlightedStatus(node->nid == editingNodeId);
    auto weak = weakSelf<WidgetEditViewController>();
    // The id is captured instead of the index, because indexes shift when an earlier photo is
    // deleted.
    const std::int64_t nid = node->nid;
    cell->deleteBlock = [weak, nid](LabPhotoCell&) {
        if (auto self = weak.lock()) self->deleteNode(nid);
    };
    return cell;
}

std::optional<gfx::Size> WidgetEditViewController::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                         const ui::IndexPath&) {
    // Applies to the add box as well as the photos. A ratio of 2 gives cells of 160 x 80.
    return gfx::Size{canvasRatio * 80, 80};
}

std::optional<gfx::EdgeInsets> WidgetEditViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                               ui::CollectionViewLayout&, long) {
    return gfx::EdgeInsets{0, 15, 0, 15};
}

std::optional<double> WidgetEditViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&, long) {
    return 8;
}

std::optional<double> WidgetEditViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                         ui::CollectionViewLayout&, long) {
    return 8;
}

void WidgetEditViewController::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    cv.deselectItemAtIndexPath(indexPath, false);
    didSelectStripItem(indexPath.item);
}

// Fits an image into the view less 30 points across and less the safe area and 10 points down. In
// a 360 x 700 space a 400 x 200 image becomes 360 x 180, and one with ratio 0.5 becomes 350 x 700.
// An image without a size gets the whole space, and a view not yet loaded gives an empty size.
gfx::Size WidgetEditViewController::stripPreviewSize(gfx::Size imageSize) {
    if (!isViewLoaded()) return {};
    const gfx::Rect bounds = view()->bounds();
    const gfx::EdgeInsets safe = view()->safeAreaInsets();
    const double width = std::max(0.0, bounds.size.width - 30);
    const double height = std::max(0.0, bounds.size.height - safe.top - safe.bottom - 10);
    if (imageSize.width <= 0 || imageSize.height <= 0 || width <= 0 || height <= 0) return {width, height};
    const double ratio = imageSize.width / imageSize.height;
    // A wide photo takes the whole width, a tall one the whole height.
    if (ratio >= width / height) return {width, width / ratio};
    return {height * ratio, height};
}

// Finds the cell from the touch point and ignores the index path passed in. Image, size and id are
// taken now and captured by value, so the menu does not depend on the cell, which may be reused
// for another photo.
std::shared_ptr<ui::CollectionViewMenuConfiguration> WidgetEditViewController::contextMenuConfiguration(
    ui::CollectionView& cv, const std::optional<ui::IndexPath>&, gfx::Point point) {
    std::shared_ptr<LabPhotoCell> cell;
    if (auto at = cv.indexPathForItemAtPoint(point))
        cell = std::dynamic_pointer_cast<LabPhotoCell>(cv.cellForItemAtIndexPath(*at));
    const gfx::ImagePtr image = cell && cell->imageView ? cell->imageView->image() : nullptr;
    // Stays 0 for the add box or an empty spot, and the Delete action then does nothing.
    const std::int64_t nid = cell && cell->node() ? cell->node()->nid : 0;
    const gfx::Size size = stripPreviewSize(image ? image->size() : gfx::Size{});
    auto configuration = std::make_shared<ui::CollectionViewMenuConfiguration>();
    configuration->previewProvider = [image, size] {
        return ui::CollectionViewMenuPreview::forController(ThumbPreviewViewController::previewWithImage(image, size));
    };
    auto weak = weakSelf<WidgetEditViewController>();
    configuration->actionProvider = [weak, nid] {
        ui::CollectionViewMenu menu;
        menu.children.push_back({base::localized("Delete"), pictureNamed("delete"), "DeleteIdentifier",
                                 ui::CollectionViewMenuAction::None, [weak, nid](const ui::CollectionViewMenuAction&) {
                                     auto self = weak.lock();
                                     if (self && nid != 0) self->deleteNode(nid);
                                 }});
        return menu;
    };
    return configuration;
}

// Handles three kinds of tap. The add box starts an add, a photo not yet selected becomes selected
// and is previewed, and a second tap on the selected photo opens the picker to replace it.
void WidgetEditViewController::didSelectStripItem(long index) {
    if (index < 0) return;
    if (index >= long(nodeArray.size())) {
        // Past the photos, only the position right after the last one is accepted, and only while
        // there is room.
        if (index != long(nodeArray.size()) || long(nodeArray.size()) >= kMaxPhotos) return;
        isAdd = true;
        // Clearing the selection makes pickPhotoAction offer the remaining places instead of a
        // single replacement.
        editingNodeId = 0;
        currentCount = long(nodeArray.size());
        pickPhotoAction();
        return;
    }
    const LabNodePtr& node = nodeArray[std::size_t(index)];
    if (node->nid == editingNodeId) {
        pickPhotoAction();
        return;
    }
    editingNodeId = node->nid;
    showNode(node);
    // Visible cells are updated in place without a reload; cells that scroll in later get their
    // highlight in cellForItemAtIndexPath.
    if (collectionView)
        for (const auto& cell : collectionView->visibleCells())
            if (auto photo = std::dynamic_pointer_cast<LabPhotoCell>(cell))
                photo->showHighlightedStatus(photo->node() && photo->node()->nid == editingNodeId);
}

// Removes the node and moves selection and preview to the first photo left, or clears both when
// the strip becomes empty. The selection is settled before refreshStrip because the reloaded cells
// read it for their highlight.
void WidgetEditViewController::deleteNode(std::int64_t nid) {
    std::erase_if(nodeArray, [&](const LabNodePtr& n) { return n->nid == nid; });
    editingNodeId = nodeArray.empty() ? 0 : nodeArray.front()->nid;
    showNode(nodeArray.empty() ? nullptr : nodeArray.front());
    currentCount = long(nodeArray.size());
    refreshStrip();
}

// ---- Picking ----

void WidgetEditViewController::pickPhotoAction() {
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), m = minWidth;
    const bool created = !photoSheetView;
    if (created) {
        photoSheetView = ui::make<ui::View>(gfx::Rect{});
        photoSheetView->setClipsToBounds(true);
        photoSheetView->layer()->setCornerRadius(25);
        photoSheetView->layer()->setBorderWidth(1);
        photoSheetView->layer()->setBorderColor(kSheetDark);
    }
    view()->addSubview(photoSheetView);
    const long photos = long(nodeArray.size());
    const LabNodePtr editing = editingNode();
    if (!photoPickerView) {
        // Multiple choice is offered when at least two places are free and no photo is being
        // replaced. It is fixed when the picker is made, which is why pickerClosed discards the
        // picker after each use.
        photoPickerView = ui::make<PhotoPickerView>(gfx::Rect{}, kMaxPhotos - photos >= 2 && !editing, 0L);
        photoSheetView->addSubview(photoPickerView);
        auto weak = weakSelf<WidgetEditViewController>();
        photoPickerView->setSelectedBlock([weak](const PickedMediaListPtr& list) {
            if (auto self = weak.lock()) self->pickerSelected(list ? list->items() : std::vector<MediaItem>{});
        });
        photoPickerView->setCloseBlock([weak] {
            if (auto self = weak.lock()) self->pickerClosed();
        });
    }
    photoPickerView->setMinCount(0);
    auto selection = std::make_shared<PickedMediaList>();
    if (!editing) {
        photoPickerView->setMaxCount(kMaxPhotos - photos);
    } else {
        photoPickerView->setMaxCount(1);
        // Marks the current photo as chosen in the picker. Nodes made from a plain image have no
        // asset to mark, so the selection starts empty for them.
        if (editing->asset()) selection->append(MediaItem::ofAsset(*editing->asset()));
    }
    photoPickerView->setSelectedArray(selection);
    photoPickerView->reloadPreview();

    // On a phone 800 high, h is 480. With a safe bottom of 34 the centre lies at 800 - 34 - 240 =
    // 526, which puts the sheet's top at 286. A pad measures by its shorter side instead of its
    // height.
    const double h = 0.6 * (iPad ? m : H);
    photoSheetView->setBounds({0, 0, m - 20, h});
    photoPickerView->resetFrame({0, 0, m - 20, h});
    const gfx::Point target{W / 2, H - std::max(safeBottom(), 10.0) - h / 2};
    sheetOpen_ = true;
    if (created) {
        // Starts just below the bottom edge, so the spring brings the whole sheet into view.
        photoSheetView->setCenter({W / 2, H + h / 2});
        auto sheet = photoSheetView;
        ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions{}, [sheet, target] { sheet->setCenter(target); });
        auto weak = weakSelf<WidgetEditViewController>();
        ui::animate(0.3, 0, ui::AnimationOptions{}, [weak, target, h] {
            auto self = weak.lock();
            if (!self) return;
            self->navigationView->setAlpha(0);
            self->thumbView->setAlpha(0);
            self->saveButton->setAlpha(0);
            self->containerView->setCenter({self->view()->bounds().width() / 2, (target.y - h / 2) / 2});
        });
    } else {
        photoSheetView->setCenter(target);
        navigationView->setAlpha(0);
        thumbView->setAlpha(0);
        saveButton->setAlpha(0);
        containerView->setCenter({W / 2, (target.y - h / 2) / 2});
    }
}

// Takes over the picker's current selection. The pending nodes are rebuilt from scratch each time,
// so earlier choices do not linger, and an empty selection clears them but leaves the preview as
// it was.
void WidgetEditViewController::pickerSelected(const std::vector<MediaItem>& items) {
    const std::int64_t batchId = PublicFunction::getNowNumber();
    pickedNodes_.clear();
    for (std::size_t i = 0; i < items.size(); ++i) pickedNodes_.push_back(newNode(items[i], i, batchId));
    if (items.empty()) return;
    if (LabNodePtr editing = editingNode()) {
        const LabNodePtr replacement = pickedNodes_.front();
        // The node is refilled rather than swapped for a new one, so it keeps its id and its place
        // in the strip, and editingNodeId stays valid.
        if (items.front().isAsset()) editing->setupWithPhoto(PhotoItem(items.front().asset), canvasRatio);
        else editing->setupWithPhoto(PhotoItem(items.front().image), canvasRatio);
        showNode(editing);
        refreshStrip();
        return;
    }
    // Shown for preview while the sheet is open; the node enters nodeArray in pickerClosed.
    previewNode_ = pickedNodes_.front();
    showNode(previewNode_);
}

void WidgetEditViewController::pickerClosed() {
    // Read before editingNodeId is reassigned further down, since the lookup depends on it.
    const bool hadSelection = editingNode() != nullptr;
    if (isAdd) {
        for (const LabNodePtr& n : pickedNodes_)
            if (long(nodeArray.size()) < kMaxPhotos) nodeArray.push_back(n);
        isAdd = false;
    }
    pickedNodes_.clear();
    previewNode_.reset();
    if (!hadSelection) showNode(nodeArray.empty() ? nullptr : nodeArray.front());
    editingNodeId = nodeArray.empty() ? 0 : nodeArray.front()->nid;
    refreshStrip();
    sheetOpen_ = false;
    const gfx::Rect b = view()->bounds();
    auto weak = weakSelf<WidgetEditViewController>();
    // Captured strongly so the sheet outlives its slide out, even if the controller lets go of it.
    auto sheet = photoSheetView;
    const gfx::Size size = previewSize();
    const double top = safeTop() + 64;
    ui::animate(
        0.3, 0, ui::AnimationOptions{},
        [weak, sheet, b, size, top] {
            auto self = weak.lock();
            if (!self) return;
            if (sheet) sheet->setCenter({b.width() / 2, b.height() + sheet->bounds().height() / 2});
            self->containerView->setCenter({b.width() / 2, top + size.height / 2});
            self->navigationView->setAlpha(1);
            self->thumbView->setAlpha(1);
            self->saveButton->setAlpha(1);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            // Both views are dropped only after the animation, as the sheet must stay on screen
            // until it has slid out. The next pickPhotoAction then builds a new pair with the
            // choice mode that fits the strip at that time.
            if (self->photoPickerView) self->photoPickerView->removeFromSuperview();
            if (self->photoSheetView) self->photoSheetView->removeFromSuperview();
            self->photoPickerView.reset();
            self->photoSheetView.reset();
            self->currentCount = long(self->nodeArray.size());
            if (self->thumbLabel) self->thumbLabel->setText(self->thumbText());
        });
}

// ---- Name ----

bool WidgetEditViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    const std::string typed = field.text();
    if (WidgetDataManager::defaultManager().existName(typed)) field.setText(widgetName);
    else widgetName = typed;
    return true;
}

// ---- Saving ----

void WidgetEditViewController::saveAction() {
    // Stays disabled until finishSave, so a second tap cannot start another save alongside this
    // one.
    saveButton->setEnabled(false);
    if (!saveSheetView) {
        saveSheetView = ui::make<CutSheetView>(gfx::Rect{});
        auto weak = weakSelf<WidgetEditViewController>();
        saveSheetView->closeBlock = [weak] {
            // Letting go of the closed sheet makes the next save build a new one, and lets the
            // delayed message in finishSave see that the sheet is gone.
            if (auto self = weak.lock()) self->saveSheetView.reset();
        };
    }
    saveSheetView->setFrame(view()->bounds());
    saveSheetView->moreButton()->setHidden(true);
    view()->addSubview(saveSheetView);
    saveSheetView->setupViews();
    saveSheetView->show();

    const double S = widgetSaveRequestSize(iPad, ui::Screen::main().scale());
    std::vector<SaveItem> items;
    for (const LabNodePtr& n : nodeArray) {
        // The user can go on editing while the worker runs, so it reads the crop from this copy
        // and not from the live node.
        auto copy = std::make_shared<LabNode>(*n);
        items.push_back({n->asset(), n->image(), copy});
    }
    auto weak = weakSelf<WidgetEditViewController>();
    base::DispatchQueue::global(base::QueuePriority::Default).async([items = std::move(items), S, weak] {
        std::vector<std::string> files;
        // Taken once for the whole batch; widgetPhotoStamp separates the photos by their index.
        const double seconds = base::currentDate().sinceReferenceDate;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const SaveItem& item = items[i];
            gfx::ImagePtr image = item.image;
            if (item.asset)
                ImageManager::sharedInstance().getThumbImageFromPHAsset(
                    *item.asset, {S, S}, true,
                    [&](const gfx::ImagePtr& picture, const std::string&, const std::string&) { image = picture; });
            image = widgetPhotoForSave(*item.node, image);
            if (!image) continue;
            std::vector<std::uint8_t> bytes = gfx::encodeJPEG(*image, 0.85);
            std::string extension = "jpg";
            // An empty result means the JPEG encoding failed, so PNG is tried, and the extension
            // changes with it to match the contents. If both fail the photo is skipped and the
            // others are still saved.
            if (bytes.empty()) {
                bytes = gfx::encodePNG(*image);
                extension = "png";
            }
            if (bytes.empty()) continue;
            const auto file = reserveWidgetPictureFile(widgetPhotoStamp(seconds, i), extension);
            if (file.empty()) continue;
            const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (auto written = base::files::writeFileAtomically(file, data); !written) {
                base::log::warning("widgets: cannot write " + file.string() + ": " + written.error());
                // Clears whatever the failed write left at the reserved path. The error code
                // overload keeps a failing removal from throwing on the worker.
                std::error_code ec;
                std::filesystem::remove(file, ec);
                continue;
            }
            // Only the file name is kept, not the full path; viewDidLoad turns picture names back
            // into paths through widgetPicturePath. The names stay in strip order.
            files.push_back(file.filename().string());
        }
        // Views and the group list are handled on the main queue, and nothing happens there if the
        // controller is gone by then.
        base::DispatchQueue::main().async([weak, files] {
            if (auto self = weak.lock()) self->finishSave(files);
        });
    });
}

// Last step of a save. Photos that failed are already missing from files, so a partly successful
// save still stores the rest, while an empty list counts as failure. The button is enabled and
// updateBlock runs in both cases.
void WidgetEditViewController::finishSave(const std::vector<std::string>& files) {
    bool stored = false;
    if (!files.empty())
        stored = WidgetDataManager::prependGroupEntry(widgetType, widgetName, PublicFunction::nowDateString(), files);
    saveButton->setEnabled(true);
    if (updateBlock) updateBlock();
    if (stored) {
        auto weak = weakSelf<WidgetEditViewController>();
        base::DispatchQueue::main().asyncAfter(1.0, [weak] {
            auto self = weak.lock();
            // The sheet may have been closed during the one-second wait, and then there is nothing
            // left to update.
            if (!self || !self->saveSheetView) return;
            self->saveSheetView->updateWithText(
                "🎉" + base::localized("Saved successfully") + ", " + base::localized("edit widget on Home Screen"), false);
        });
    } else {
        WindowManager::sharedInstance().showToastViewWithIcon(nullptr, base::localized("Fail to save image, try again"),
                                                              ToastPosition::Center, 1.5);
    }
}

}  // namespace vl
