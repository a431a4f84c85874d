/*
 * Lays out up to nine photo slots for a widget, lets the user edit them and draws the finished
 * picture. One table of fractions per layout number drives the slot count, the cell sizes, the
 * crop ratios and the drawing, so these agree. The nodes in nodeArray are the shared state: cells
 * write crop and visibility into them, and widgetLayoutPicture reads them back without looking at
 * the views. A view needs real bounds and a setupViews call before setupWithAssets, which does
 * nothing at zero height and reuses the ratios set there. One-slot layouts hold a single cell
 * directly, the others a collection view.
 */
#include "widgets/widget_layout_views.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "canvas/lab_item_view.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/context.h"
#include "platform/services/feedback.h"
#include "platform/ui/long_press.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/date_function.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106, 1);

// Fractions of the canvas: (x, y, w, h).
struct Cell {
    double x, y, w, h;
};

std::vector<Cell> fractions(WidgetLayout layout) {
    // Two rows of a wide (0.6) and a narrow (0.4) cell, with the wide one changing sides between
    // the rows. With right false, cells 0 and 3 are wide: the top row splits at 0.6 and the bottom
    // row at 0.4. With right true, cells 1 and 2 are wide and the splits swap.
    auto mixed = [](bool right) {
        std::vector<Cell> cells;
        const int r = right ? 1 : 0;
        for (int i = 0; i < 4; ++i) {
            const bool wide = i == r || i == 3 - r;
            const bool first = i % 2 == 0;   // the row's left cell
            const double leftWidth = (i < 2) ? (r ? 0.4 : 0.6) : (r ? 0.6 : 0.4);
            const double x = first ? 0 : leftWidth;
            cells.push_back({x, i < 2 ? 0.0 : 0.5, wide ? 0.6 : 0.4, 0.5});
        }
        return cells;
    };
    // Equal cells in reading order, row by row. In grid(4, 2), cell 5 falls in column 1 of row 1,
    // giving x 0.25, y 0.5, width 0.25 and height 0.5.
    auto grid = [](int columns, int rows) {
        std::vector<Cell> cells;
        for (int i = 0; i < columns * rows; ++i)
            cells.push_back({double(i % columns) / columns, double(i / columns) / rows, 1.0 / columns, 1.0 / rows});
        return cells;
    };
    switch (layout) {
    case 1: case 8: case 13: return grid(1, 1);
    case 2: case 9: case 14: return grid(2, 1);
    case 3: case 15: return grid(1, 2);
    case 4: case 16: return grid(2, 2);
    case 5: case 17: return mixed(false);
    case 6: case 18: return mixed(true);
    case 11: return grid(4, 1);
    case 12: return grid(4, 2);
    case 19: return grid(3, 3);
    // Numbers without a case, such as 7 and 10, have no slots, so loops over their cells do
    // nothing.
    default: return {};
    }
}

bool isMixed(WidgetLayout layout) { return layout == 5 || layout == 6 || layout == 17 || layout == 18; }

// The slot's photo at the picture's fetch size.
gfx::ImagePtr fetchForPicture(const LabNode& node) {
    gfx::ImagePtr photo;
    // The result is read right after the call, and the callback writes to a local by reference, so
    // it has to run before the call returns. The cells pass false in the same place and accept
    // their picture later. An asset wins over a plain image when a node has both.
    if (node.asset())
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node.asset(), {4032, 4032}, true,
            [&](const gfx::ImagePtr& image, const std::string&, const std::string&) { photo = image; });
    else photo = node.image();
    return photo;
}

}  // namespace

// The rectangles measure from the top left, and their order matches nodeArray: rectangle i belongs
// to node i.
std::vector<gfx::Rect> widgetLayoutCells(WidgetLayout layout, gfx::Size size) {
    std::vector<gfx::Rect> rects;
    for (const Cell& c : fractions(layout))
        rects.push_back({c.x * size.width, c.y * size.height, c.w * size.width, c.h * size.height});
    return rects;
}

// Width over height of each slot at the given size, used to crop its photo. Layout 2 in 169 x 169
// gives 84.5 / 169 = 0.5 twice, while layout 9 in 360 x 169 gives 180 / 169, about 1.07. Zero
// height yields 1 instead of a division by zero.
std::vector<double> widgetLayoutTargetRatios(WidgetLayout layout, gfx::Size size) {
    std::vector<double> ratios;
    for (const Cell& c : fractions(layout))
        ratios.push_back(size.height > 0 ? (c.w * size.width) / (c.h * size.height) : 1.0);
    return ratios;
}

gfx::Size widgetLayoutCanvas(WidgetLayout layout) {
    if (layout >= 8 && layout <= 12) return {360, 169};
    if (layout >= 13) return {360, 376};
    return {169, 169};
}

// Paints back to front: background, then each slot's colour and cropped photo, then the text. The
// pixel size is the canvas times scale, so layout 8 at scale 3 comes out as 1080 x 507. Returns
// null when no bitmap can be created. Nodes beyond the layout's cells are ignored, and a slot
// whose photo can't be fetched keeps just its colour.
gfx::ImagePtr widgetLayoutPicture(WidgetLayout layout, const std::vector<LabNodePtr>& nodes, double scale,
                                  const gfx::ImagePtr& bgImage, const std::optional<gfx::Color>& bgColor,
                                  const gfx::ImagePtr& textImage) {
    const gfx::Size canvas = widgetLayoutCanvas(layout);
    const int W = int(scale * canvas.width), H = int(scale * canvas.height);
    // The bitmap drops its alpha channel as soon as bgColor isn't fully transparent. Without such
    // a colour the alpha stays, so empty areas remain see-through.
    const bool opaque = bgColor && bgColor->alpha() > 0 && !(*bgColor == gfx::Color::clear());
    auto context = gfx::BitmapContext::create(W, H, opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst);
    if (!context) return nullptr;
    const gfx::Rect whole{0, 0, double(W), double(H)};
    if (bgImage) {
        context->drawImage(whole, bgImage);
    } else if (bgColor) {
        context->setFillColor(*bgColor);
        context->fillRect(whole);
    }
    const auto cells = widgetLayoutCells(layout, {double(W), double(H)});
    for (std::size_t i = 0; i < nodes.size() && i < cells.size(); ++i) {
        const LabNode& node = *nodes[i];
        const gfx::Rect c = cells[i];
        // The bitmap's y axis runs up from the bottom while the cells measure down from the top,
        // so y is flipped. At scale 3, the upper cell of layout 3 has y 0 and height 253.5 in a
        // bitmap 507 high, and lands at y 253.5; the lower one lands at 0.
        const gfx::Rect rect{c.x(), double(H) - c.y() - c.height(), c.width(), c.height()};
        if (node.bgColor) {
            context->setFillColor(*node.bgColor);
            context->fillRect(rect);
        }
        // The slot's colour is already painted here, so a hidden photo leaves a coloured slot and
        // not a hole.
        if (!node.imageVisible) continue;
        const gfx::ImagePtr photo = fetchForPicture(node);
        if (!photo) continue;
        // The crop is kept in units of the node's source width, but the fetched photo may have
        // another size. With a source width of 1008 and a photo 4032 pixels wide, b is 4, and a
        // crop starting at x 100 is cut from pixel 400.
        const double b = photo->pixelSize().width / node.srcWidth();
        const gfx::Rect clip = node.clipRect();
        const gfx::ImagePtr piece =
            ImageCategory::croppedImage(photo, {clip.x() * b, clip.y() * b, clip.width() * b, clip.height() * b});
        if (piece) context->drawImage(rect, piece);
    }
    if (textImage && textImage->size().width > 0) {
        // The text spans the full width, keeps its proportions and is centred vertically. A 300 x
        // 100 text image on a 507 x 507 picture becomes 169 high and starts at y 169.
        const double h = double(W) * textImage->size().height / textImage->size().width;
        context->drawImage({0, (double(H) - h) / 2, double(W), h}, textImage);
    }
    return context->makeImage();
}

// ---- The slot cell ----

void WidgetsPhotoCell::initView() {
    ui::CollectionViewCell::initView();
    setBackgroundColor(gfx::Color::clear());
    contentView()->layer()->setBorderColor(kAccent);
    contentView()->layer()->setBorderWidth(0);
    cellContainerView = ui::make<ui::ImageView>(gfx::Rect{});
    cellContainerView->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellContainerView->setClipsToBounds(true);
    contentView()->addSubview(cellContainerView);
    cellImageView = ui::make<ui::ImageView>(gfx::Rect{});
    cellImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellImageView->setClipsToBounds(true);
    cellImageView->layer()->setBorderColor(gfx::Color::displayP3(1, 1, 1, 1));
    cellImageView->layer()->setBorderWidth(0);
    cellContainerView->addSubview(cellImageView);
    // Added after the photo and before the button, so the shade darkens the photo while the button
    // stays bright above it.
    cellMaskView = ui::make<ui::View>(gfx::Rect{});
    cellMaskView->setBackgroundColor(gfx::Color::black().withAlpha(0.15));
    cellMaskView->setHidden(true);
    cellContainerView->addSubview(cellMaskView);
    visibleButton = ui::make<ui::Button>(gfx::Rect{0, 0, 48, 32});
    visibleButton->layer()->setCornerRadius(6);
    visibleButton->setBackgroundColor(gfx::Color::p3(170, 178, 189, 0.95));
    visibleButton->setImage(pictureNamed("visible"), ui::ControlState::Normal);
    visibleButton->setImage(pictureNamed("invisible"), ui::ControlState::Selected);
    visibleButton->setHidden(true);
    // The cell owns the button and the recognizers, so their handlers hold it weakly; a strong
    // reference would form a cycle and keep the cell alive.
    auto weak = weakSelf<WidgetsPhotoCell>();
    visibleButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->imageVisibleAction();
    }, ui::ControlEvents::TouchUpInside);
    cellContainerView->addSubview(visibleButton);
    tapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->tapAction();
    });
    tapGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    cellContainerView->addGestureRecognizer(tapGesture);
    pinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->imagePinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    cellImageView->addGestureRecognizer(pinchGesture);
    panGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->imagePanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    cellImageView->addGestureRecognizer(panGesture);
    // Touches start off, so a cell in a preview doesn't react to gestures. enableEditGesture turns
    // them on for both views: the container takes the tap, and the image takes pinch and pan.
    for (const auto& v : {std::static_pointer_cast<ui::View>(cellContainerView), std::static_pointer_cast<ui::View>(cellImageView)}) {
        v->setUserInteractionEnabled(false);
        v->setMultipleTouchEnabled(false);
    }
}

// Shows a node, or a plain placeholder when the node is null or has no photo. It is called again
// whenever a cell is reused or its node changes, so both branches set frame, border, colour and
// visibility afresh.
void WidgetsPhotoCell::configWithNode(const LabNodePtr& n) {
    node = n;
    const gfx::Rect b = bounds();
    const bool hasPhoto = n && (n->asset() || n->image());
    // Cleared first, so a reused cell doesn't show its former photo while the new one is loading.
    cellImageView->setImage(nullptr);
    if (!hasPhoto) {
        cellImageView->setFrame({0, 0, b.width(), b.height()});
        cellImageView->setBackgroundColor(gfx::Color::p3(241, 244, 248, 1));
        cellImageView->layer()->setBorderWidth(1);
        cellImageView->setHidden(false);
        visibleButton->setHidden(true);
    } else {
        cellImageView->setFrame(n->frameWithWidth(b.width()));
        cellImageView->layer()->setCornerRadius(0);
        cellImageView->layer()->setBorderWidth(0);
        cellImageView->setBackgroundColor(std::nullopt);
        if (n->asset()) {
            const double side = thumb ? 640 : 1080;
            auto weak = weakSelf<WidgetsPhotoCell>();
            ImageManager::sharedInstance().getThumbImageFromPHAsset(
                *n->asset(), {side, side}, false, [weak, n](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                    base::DispatchQueue::main().async([weak, n, image] {
                        auto self = weak.lock();
                        // By the time the photo arrives the cell may have been reused for another
                        // slot. Comparing nodes drops a picture that belongs to the earlier one.
                        if (self && self->node == n) self->cellImageView->setImage(image);
                    });
                });
        } else {
            cellImageView->setImage(n->image());
        }
        visibleButton->setHidden(false);
        visibleButton->setSelected(!n->imageVisible);
        cellImageView->setHidden(!n->imageVisible);
    }
    cellContainerView->setBackgroundColor(n ? n->bgColor : std::nullopt);
}

void WidgetsPhotoCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = bounds();
    cellContainerView->setFrame({0, 0, b.width(), b.height()});
    cellMaskView->setFrame({0, 0, b.width(), b.height()});
    const bool hasPhoto = node && (node->asset() || node->image());
    // The photo's frame depends on the cell's width, so it is computed again from the node's crop
    // after a resize. The crop itself doesn't change.
    cellImageView->setFrame(hasPhoto ? node->frameWithWidth(b.width()) : gfx::Rect{0, 0, b.width(), b.height()});
    // The button is 48 x 32, so this centre puts it flush in the top right corner: in a cell 100
    // wide it covers x 52 to 100 and y 0 to 32.
    visibleButton->setCenter({b.width() - 24, 16});
}

void WidgetsPhotoCell::enableEditGesture() {
    // An editable cell loads photos at 1080 and not 640. The flag is read in configWithNode, so
    // this has to run before it.
    thumb = false;
    for (const auto& v : {std::static_pointer_cast<ui::View>(cellContainerView), std::static_pointer_cast<ui::View>(cellImageView)}) {
        v->setUserInteractionEnabled(true);
        v->setMultipleTouchEnabled(true);
    }
}

// Keeps a tap on the visibility button from also starting an edit of the slot. Other recognizers
// are let through, and while the button is hidden the whole cell takes taps. The touch is measured
// in the container because the button's frame is in its coordinates.
bool WidgetsPhotoCell::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    if (recognizer != tapGesture.get() || !touch || visibleButton->isHidden()) return true;
    return !visibleButton->frame().contains(touch->locationInView(cellContainerView.get()));
}

void WidgetsPhotoCell::tapAction() {
    if (editBlock) editBlock(node);
    contentView()->layer()->setBorderWidth(2);
    contentView()->layer()->setBorderColor(kAccent);
    auto weak = weakSelf<WidgetsPhotoCell>();
    // The outline is a short flash. It is set after editBlock has run, so this timer also clears a
    // border that reloadVisibleCells drew during that call; from then on the shade over the other
    // slots marks the edited one.
    base::DispatchQueue::main().asyncAfter(0.2, [weak] {
        if (auto self = weak.lock()) self->contentView()->layer()->setBorderWidth(0);
    });
}

void WidgetsPhotoCell::imagePinchAction(ui::PinchGestureRecognizer& gesture) {
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        const gfx::Rect b = cellImageView->bounds();
        // Changing the bounds resizes the photo around its centre. The cell's size goes in as
        // well, so that the result can be held large enough to cover it.
        cellImageView->setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), bounds().size)});
        // Resetting the scale makes the next report relative to this step. Otherwise a pinch
        // reporting 1.1 and then 1.21 would enlarge the photo by 1.1 x 1.21 = 1.331 instead of
        // 1.21.
        gesture.setScale(1);
    } else if (state == ui::GestureRecognizerState::Ended) {
        finishPinch();
    }
}

void WidgetsPhotoCell::finishPinch() {
    const gfx::Rect f = cellImageView->frame();
    if (f.width() * f.height() != 0) adjustImageView();
}

void WidgetsPhotoCell::imagePanAction(ui::PanGestureRecognizer& gesture) {
    if (panPictureStep(gesture, *cellImageView)) adjustImageView();
}

// Brings the photo back over the slot after a gesture and records the crop. With nothing to
// correct, the crop is stored at once. Otherwise the photo slides to its settled place first and
// the crop is stored on completion, because storeCrop reads the view's frame.
void WidgetsPhotoCell::adjustImageView() {
    const gfx::Rect f = cellImageView->frame();
    const auto settled = coverSettledOrigin(f, cellContainerView->bounds().size);
    if (!settled) {
        storeCrop();
        return;
    }
    auto image = cellImageView;
    // The animation moves the centre, so the settled origin is shifted by half the size: origin
    // (0, 0) for a 300 x 200 photo becomes (150, 100).
    const gfx::Point centre{settled->x + f.width() / 2, settled->y + f.height() / 2};
    auto weak = weakSelf<WidgetsPhotoCell>();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut, [image, centre] { image->setCenter(centre); },
                [weak](bool) {
                    if (auto self = weak.lock()) self->storeCrop();
                });
}

// Stores the crop as fractions of the photo's shown size, which makes it independent of the cell's
// size. A photo at x -50, 200 wide and 100 high, in a 100 x 100 slot gives xRatio -0.25, yRatio 0,
// widthRatio 0.5 and heightRatio 1. An empty frame is skipped, as it would divide by zero.
void WidgetsPhotoCell::storeCrop() {
    if (!node) return;
    const gfx::Rect f = cellImageView->frame();
    const gfx::Size c = cellContainerView->bounds().size;
    if (f.width() <= 0 || f.height() <= 0) return;
    node->xRatio = f.x() / f.width();
    node->yRatio = f.y() / f.height();
    node->widthRatio = c.width / f.width();
    node->heightRatio = c.height / f.height();
}

void WidgetsPhotoCell::imageVisibleAction() {
    visibleButton->setEnabled(false);
    // Selected means hidden, so the node's imageVisible is the opposite of the button's state. The
    // saved picture follows this flag too. While the photo is hidden its pinch and pan get no
    // touches, but the container's tap still works.
    visibleButton->setSelected(!visibleButton->isSelected());
    cellImageView->setHidden(visibleButton->isSelected());
    if (node) node->imageVisible = !visibleButton->isSelected();
    visibleButton->setEnabled(true);
}

// ---- The layout views ----

std::size_t WidgetsTypeBaseView::slotCount() const { return fractions(widgetLayout()).size(); }
bool WidgetsTypeBaseView::singleCell() const { return slotCount() == 1; }

void WidgetsTypeBaseView::initView() {
    ui::View::initView();
    editingNode.reset();
    // With interaction off, a tap on a chooser preview passes through to the strip's cell around
    // it, which is what selects the layout.
    setUserInteractionEnabled(false);
    setMultipleTouchEnabled(false);
    nodeArray.clear();
    setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    const std::size_t n = slotCount();
    // A single slot needs no collection view, and so no reordering either. Later methods tell the
    // two forms apart by whether oneView is set.
    if (n == 1) {
        nodeArray.push_back(LabNode::make());
        oneView = ui::make<WidgetsPhotoCell>(gfx::Rect{});
        oneView->cellImageView->layer()->setBorderWidth(0);
        addSubview(oneView);
        return;
    }
    const std::int64_t now = PublicFunction::getNowNumber();
    for (std::size_t i = 0; i < n; ++i) {
        auto node = LabNode::make();
        // Slots made in one pass would share a time-based id, so the index is added to keep them
        // distinct.
        node->nid = now + std::int64_t(i);
        nodeArray.push_back(node);
    }
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    flowLayout->setMinimumLineSpacing(0);
    flowLayout->setMinimumInteritemSpacing(0);
    collectionView = ui::make<ui::CollectionView>(gfx::Rect{}, flowLayout);
    auto self = std::dynamic_pointer_cast<WidgetsTypeBaseView>(sharedSelf());
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    collectionView->setBackgroundColor(gfx::Color::clear());
    collectionView->setShowsHorizontalScrollIndicator(false);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView->registerClass<WidgetsPhotoCell>(WidgetsPhotoCell::kReuseIdentifier);
    auto weak = weakSelf<WidgetsTypeBaseView>();
    longPressGesture = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->longPressAction(g);
    });
    longPressGesture->setMinimumPressDuration(1);
    collectionView->addGestureRecognizer(longPressGesture);
    addSubview(collectionView);
}

void WidgetsTypeBaseView::setEnableEdit(bool enable) {
    enableEdit_ = enable;
    reloadData();
}

void WidgetsTypeBaseView::setupViews() {
    const gfx::Size size = bounds().size;
    const auto ratios = widgetLayoutTargetRatios(widgetLayout(), size);
    // Photos and ratios are set up while the first slot is still empty. Once it holds a photo, a
    // further layout pass leaves the nodes alone, which keeps the user's crops.
    if (!nodeArray.empty() && nodeArray.front()->emptyNode()) {
        for (std::size_t i = 0; i < nodeArray.size() && i < ratios.size(); ++i) {
            LabNode& node = *nodeArray[i];
            PhotoItem photo;
            if (node.image()) photo = node.image();
            else if (node.asset()) photo = *node.asset();
            node.setupWithPhoto(photo, ratios[i]);
            node.targetRatio = ratios[i];
        }
    }
    if (oneView) {
        oneView->thumb = thumb;
        oneView->setFrame({0, 0, size.width, size.height});
        oneView->configWithNode(nodeArray.front());
        return;
    }
    if (collectionView) {
        collectionView->setFrame({0, 0, size.width, size.height});
        collectionView->reloadData();
    }
}

// Fills the slots in order. Two items in layout 4 fill slots 0 and 1 and empty slots 2 and 3,
// while surplus items are ignored. Crops start over for the new photos.
void WidgetsTypeBaseView::setupWithAssets(const std::vector<MediaItem>& items) {
    if (bounds().height() <= 0) return;
    for (std::size_t i = 0; i < nodeArray.size(); ++i) {
        LabNode& node = *nodeArray[i];
        PhotoItem photo;
        if (i < items.size()) {
            if (items[i].isAsset()) photo = items[i].asset;
            else if (items[i].image) photo = items[i].image;
        }
        // The ratio is read before setupWithPhoto and written back after it, so the slot keeps its
        // shape whatever that call does to the field.
        const double ratio = node.targetRatio;
        node.setupWithPhoto(photo, ratio);
        node.targetRatio = ratio;
    }
    reloadData();
}

void WidgetsTypeBaseView::reloadData() {
    if (oneView) {
        if (enableEdit_) oneView->enableEditGesture();
        oneView->configWithNode(nodeArray.front());
        auto weak = weakSelf<WidgetsTypeBaseView>();
        oneView->editBlock = [weak](const LabNodePtr& node) {
            auto self = weak.lock();
            if (!self) return;
            self->editingNode = node;
            if (self->editBlock) self->editBlock(node);
        };
        // configWithNode gives an empty slot a thin border, which a single-slot widget goes
        // without, so it is removed after configuring.
        oneView->cellImageView->layer()->setBorderWidth(0);
        return;
    }
    if (collectionView) collectionView->reloadData();
}

void WidgetsTypeBaseView::reloadEditingView() {
    if (!editingNode) return;
    if (oneView) {
        oneView->configWithNode(editingNode);
        return;
    }
    // Updates just the edited slot's cell in place, without a full reload, so the shading and
    // outline of the others stay as they are. A slot that is off screen is configured when its
    // cell is next requested.
    const auto it = std::find(nodeArray.begin(), nodeArray.end(), editingNode);
    if (it == nodeArray.end() || !collectionView) return;
    const long index = long(it - nodeArray.begin());
    for (const auto& cell : collectionView->visibleCells())
        if (auto photo = std::dynamic_pointer_cast<WidgetsPhotoCell>(cell)) {
            auto path = collectionView->indexPathForCell(photo.get());
            if (path && path->item == index) photo->configWithNode(editingNode);
        }
}

void WidgetsTypeBaseView::endEditingView() {
    editingNode.reset();
    if (collectionView) reloadVisibleCells();
}

void WidgetsTypeBaseView::reloadVisibleCells() {
    if (!collectionView) return;
    for (const auto& cell : collectionView->visibleCells())
        if (auto photo = std::dynamic_pointer_cast<WidgetsPhotoCell>(cell)) {
            // With no slot being edited, no cell is shaded. During an edit the edited slot is
            // outlined and left clear while the other visible ones are shaded.
            const bool editing = editingNode && photo->node == editingNode;
            photo->cellMaskView->setHidden(!editingNode || editing);
            photo->contentView()->layer()->setBorderWidth(editing ? 2 : 0);
        }
}

long WidgetsTypeBaseView::numberOfItemsInSection(ui::CollectionView&, long) { return long(nodeArray.size()); }

ui::CollectionViewCellPtr WidgetsTypeBaseView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    auto dequeued = cv.dequeueReusableCell(WidgetsPhotoCell::kReuseIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<WidgetsPhotoCell>(dequeued);
    if (!cell || indexPath.item >= long(nodeArray.size())) return dequeued;
    // The order counts: enableEditGesture overrides thumb, and configWithNode reads it to pick the
    // fetch size, so an editable cell ends up with the larger photo.
    cell->thumb = thumb;
    if (enableEdit_) cell->enableEditGesture();
    const LabNodePtr& node = nodeArray[std::size_t(indexPath.item)];
    cell->configWithNode(node);
    // A cell built while a slot is edited takes the refresh's look.
    const bool editing = editingNode && node == editingNode;
    cell->cellMaskView->setHidden(!editingNode || editing);
    cell->contentView()->layer()->setBorderWidth(editing ? 2 : 0);
    auto weak = weakSelf<WidgetsTypeBaseView>();
    cell->editBlock = [weak](const LabNodePtr& tapped) {
        auto self = weak.lock();
        if (!self) return;
        self->editingNode = tapped;
        self->reloadVisibleCells();
        if (self->editBlock) self->editBlock(tapped);
    };
    return cell;
}

std::optional<gfx::Size> WidgetsTypeBaseView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                     const ui::IndexPath& indexPath) {
    const auto cells = widgetLayoutCells(widgetLayout(), bounds().size);
    if (indexPath.item < 0 || indexPath.item >= long(cells.size())) return std::nullopt;
    gfx::Size size = cells[std::size_t(indexPath.item)].size;
    // Whole widths keep a wide and a narrow cell on one line, since the flow layout wraps a row
    // whose sum exceeds the width. At 169 wide, 101.4 and 67.6 become 101 and 67, which fit with
    // one point to spare.
    if (isMixed(widgetLayout())) size.width = std::trunc(size.width);
    return size;
}

// The target is the index after removal, matching the collection view's own moves: moving slot 0
// of A, B, C, D to 2 gives B, C, A, D. Indexes out of range or equal change nothing.
void WidgetsTypeBaseView::moveSlot(long from, long to) {
    const long n = long(nodeArray.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
    LabNodePtr moving = nodeArray[std::size_t(from)];
    nodeArray.erase(nodeArray.begin() + from);
    nodeArray.insert(nodeArray.begin() + to, moving);
}

void WidgetsTypeBaseView::moveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& from, const ui::IndexPath& to) {
    // The node order has to follow the move on screen, because cells and the drawn picture both
    // take their slots from nodeArray by index.
    moveSlot(from.item, to.item);
}

void WidgetsTypeBaseView::longPressAction(ui::GestureRecognizer& gesture) {
    if (!collectionView) return;
    const gfx::Point at = gesture.locationInView(collectionView.get());
    switch (gesture.state()) {
    case ui::GestureRecognizerState::Began:
        if (SDiPhoneVersion::iPhone6SLater()) services::Feedback::impact(services::ImpactStyle::Light);
        else services::Sound::play(services::kSystemSoundVibrate);
        // A press between items starts no movement, but longPressBlock is still told about it.
        if (auto path = collectionView->indexPathForItemAtPoint(at))
            collectionView->beginInteractiveMovementForItemAtIndexPath(*path);
        if (longPressBlock) longPressBlock();
        break;
    case ui::GestureRecognizerState::Changed: collectionView->updateInteractiveMovementTargetPosition(at); break;
    // A cancelled or failed press ends the movement as well, so the collection view isn't left in
    // the middle of a drag.
    default: collectionView->endInteractiveMovement(); break;
    }
}

gfx::ImagePtr WidgetsTypeBaseView::widgetsScreenshot(const gfx::ImagePtr& bgImage, const std::optional<gfx::Color>& bgColor,
                                                     const gfx::ImagePtr& textImage) const {
    // Drawn from the nodes at the layout's fixed canvas size and the screen's scale, so the view's
    // size on screen, the shading and the outlines don't affect the result.
    return widgetLayoutPicture(widgetLayout(), nodeArray, ui::Screen::main().scale(), bgImage, bgColor, textImage);
}

// Returns null for a number without a view, such as 7 or 10. The vertical and right flags are set
// after the view is made, so slots created during construction don't know of them yet. That works
// because both variants have equal slot counts: two for 2 and 3, four for 5 and 6, and likewise
// for 14 and 15, 17 and 18.
std::shared_ptr<WidgetsTypeBaseView> makeWidgetLayoutView(WidgetLayout layout) {
    switch (layout) {
    case 1: return ui::make<WSmallOneView>(gfx::Rect{});
    case 2: return ui::make<WSmallTwoView>(gfx::Rect{});
    case 3: { auto v = ui::make<WSmallTwoView>(gfx::Rect{}); v->vertical = true; return v; }
    case 4: return ui::make<WSmallFourView>(gfx::Rect{});
    case 5: return ui::make<WSmallFourMixView>(gfx::Rect{});
    case 6: { auto v = ui::make<WSmallFourMixView>(gfx::Rect{}); v->right = true; return v; }
    case 8: return ui::make<WMediumOneView>(gfx::Rect{});
    case 9: return ui::make<WMediumTwoView>(gfx::Rect{});
    case 11: return ui::make<WMediumFourView>(gfx::Rect{});
    case 12: return ui::make<WMediumEightView>(gfx::Rect{});
    case 13: return ui::make<WLargeOneView>(gfx::Rect{});
    case 14: return ui::make<WLargeTwoView>(gfx::Rect{});
    case 15: { auto v = ui::make<WLargeTwoView>(gfx::Rect{}); v->vertical = true; return v; }
    case 16: return ui::make<WLargeFourView>(gfx::Rect{});
    case 17: return ui::make<WLargeFourMixView>(gfx::Rect{});
    case 18: { auto v = ui::make<WLargeFourMixView>(gfx::Rect{}); v->right = true; return v; }
    case 19: return ui::make<WLargeNineView>(gfx::Rect{});
    default: return nullptr;
    }
}

}  // namespace vl
