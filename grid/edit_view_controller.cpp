// The single-photo editor: opening, the bars, the photo area and its layout, loading the photo,
// replacing it through the photo sheet, and leaving.
#include "grid/edit_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/touch_views.h"
#include "grid/custom_cell.h"
#include "grid/grid_export.h"
#include "picker/photo_picker_view.h"
#include "platform/base/bundle.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_animation.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/photo_filter_view.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// Starts hidden, so adding the layer to the window shows nothing until someone unhides it. The
// fill is cleared because a shape layer otherwise fills its path with black.
std::shared_ptr<ui::ShapeLayer> whiteShapeLayer(double lineWidth) {
    auto layer = ui::ShapeLayer::make();
    layer->setStrokeColor(gfx::Color::displayP3(1, 1, 1, 1));
    layer->setFillColor(gfx::Color::clear());
    layer->setLineWidth(lineWidth);
    layer->setContentsScale(ui::Screen::main().scale());
    layer->setHidden(true);
    return layer;
}

}  // namespace

std::shared_ptr<EditViewController> EditViewController::initWithImageNode(const ImageNodePtr& node) {
    return ui::makeController<EditViewController>(node);
}

void EditViewController::init() {
    BaseViewController::init();
    // The position in this list is what ratioIndex holds: viewDidLoad looks up the node's ratio
    // here. Reordering the entries therefore changes the meaning of that index.
    ratioArray = {base::localized("Auto"), "21:9", "5:2", "16:9", "4:3", "1:1", "3:4", "9:16", "2:5", "9:12"};
}

// The observer tokens go first, so no notification is delivered while the rest of the screen is
// being taken down.
EditViewController::~EditViewController() {
    observers_.clear();
    if (srcImageView) srcImageView->setImage(nullptr);
    if (photoFilterView) photoFilterView->removeFromSuperview();
}

// The order carries dependencies. The containers must exist before the overlay layers, the poster
// shade and loadImage, which all write to them, and the text and sticker arrays are taken from the
// node before loadOverlayViews runs.
void EditViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // From here on imageNode is never null in this method, so the steps below use it without
    // checks. A fresh node stands for a screen opened without a photo.
    if (!imageNode) imageNode = ImageNode::make();
    bottomHeaderHeight = 50;
    addObservers();
    initContainerView();
    initNavigationView();
    ratioIndex = ratioIndexForRatio(ratioArray, imageNode->contentTargetRatio());
    setupTabView();
    // An empty node gets no grid or corner layers yet. photoPicked creates them once a photo has
    // been chosen.
    if (!imageNode->emptyNode()) initOverlayLayer();
    loadImage();
    if (imageNode->filterType == 1) initPosterView();
    // The photo's texts and stickers, neither editing nor highlighted.
    textNodeArray = imageNode->textNodeArray;
    stickerNodeArray = imageNode->stickerNodeArray;
    initEditToolView();
    loadOverlayViews();
    // Cleared last, so that the next layout pass runs setupSubviews with all the views in place.
    forbidLayoutSubviews = false;
}

// The tokens are stored in the controller, so the blocks hold it weakly; a strong reference would
// keep the screen alive for as long as it is registered.
void EditViewController::addObservers() {
    auto weak = weakSelf<EditViewController>();
    auto& center = base::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver("NOTIFICATION_SIMPLIFY_TOOLBAR", nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->setupTabView();
    }));
    observers_.push_back(center.addObserver(ui::kKeyboardWillChangeFrame, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillChangeFrame(n);
    }));
    observers_.push_back(center.addObserver(ui::kKeyboardWillShow, nullptr, [weak](const base::Notification&) {
        auto self = weak.lock();
        if (!self) return;
        // The text tool's done button shows while the keyboard is up.
        if (self->editingText && self->textDoneButton) self->textDoneButton->setHidden(false);
        self->updateBottomViewPosition();
    }));
    observers_.push_back(center.addObserver(ui::kKeyboardWillHide, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillHide(n);
    }));
    // Only the overlays' own text views are followed (textViewDidChangeNotify checks the sender);
    // the token unregisters with the screen.
    observers_.push_back(center.addObserver(ui::kTextViewTextDidChangeNotification, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->textViewDidChangeNotify(n);
    }));
}

// The buttons get only their sizes here. Their centres are set in setupSubviews, which knows the
// final width and safe area.
void EditViewController::initNavigationView() {
    const double W = frame::width(view()), T = safeTop();
    navigationView = ui::make<ui::View>(gfx::Rect{0, 0, W, T + 44});
    navigationView->setClipsToBounds(true);
    view()->addSubview(navigationView);
    auto weak = weakSelf<EditViewController>();
    backButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
    backButton->setIcon(pictureNamed("back"));
    backButton->setIconSize({18, 18});
    backButton->bgBlurView()->setHidden(true);
    backButton->clickBlock = [weak](CustomBlurButton&) {
        // Popping may drop the last outside reference to this controller. The locked pointer keeps
        // it alive until the block returns.
        auto self = weak.lock();
        if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
    };
    navigationView->addSubview(backButton);
    albumButton = ui::make<ui::Button>(gfx::Rect{0, 0, 46, 44});
    albumButton->setImage(pictureNamed("album"));
    albumButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        // Disabled while the sheet is being built, so the same button cannot start pickPhotoAction
        // again from within the call.
        sender.setEnabled(false);
        self->pickPhotoAction();
        sender.setEnabled(true);
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(albumButton);
}

// Builds five nested views, each with one part of the geometry: containerView is the cell,
// bodyView is placed at the content centre, contentView carries the rotation, imageMaskView is the
// window that clips, and srcImageView is the photo inside it. Sizes stay empty until
// setupContentView runs.
void EditViewController::initContainerView() {
    const double scale = ui::Screen::main().scale();
    auto self = weakSelf<EditViewController>().lock();
    std::weak_ptr<EditViewController> weak = self;
    std::shared_ptr<ui::GestureRecognizerDelegate> delegate = self;

    containerView = ui::make<CustomView>(gfx::Rect{});
    containerView->setClipsToBounds(true);
    containerView->layer()->setBorderColor(gfx::Color::displayP3(170 / 255.0, 178 / 255.0, 189 / 255.0, 0.35));
    view()->addSubview(containerView);
    takeCanvasTouches(*containerView);
    containerGradientLayer = ui::GradientLayer::make();
    containerGradientLayer->setContentsScale(scale);
    containerGradientLayer->setHidden(true);
    containerView->layer()->addSublayer(containerGradientLayer);

    bodyView = ui::make<ui::View>(gfx::Rect{});
    bodyView->setMultipleTouchEnabled(true);
    containerView->addSubview(bodyView);
    contentView = ui::make<ui::View>(gfx::Rect{});
    contentView->layer()->setBorderColor(gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1));
    contentView->layer()->setBorderWidth(0);
    bodyView->addSubview(contentView);
    imageMaskView = ui::make<ui::View>(gfx::Rect{});
    imageMaskView->setClipsToBounds(true);
    imageMaskView->setMultipleTouchEnabled(true);
    contentView->addSubview(imageMaskView);
    phoneLayer = ui::Layer::make();
    phoneLayer->setContentsScale(scale);
    phoneLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // Added after imageMaskView, so the device frame is drawn over the photo and is not clipped by
    // the window.
    contentView->layer()->addSublayer(phoneLayer);
    imgMaskLayer = ui::Layer::make();
    imgMaskLayer->setContentsScale(scale);
    imgMaskLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // Opaque from the start, so attaching this layer as a mask without a picture hides nothing.
    // setupMaskWithImage does the attaching.
    imgMaskLayer->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));

    srcImageView = ui::make<ui::ImageView>(gfx::Rect{});
    srcImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    srcImageView->setUserInteractionEnabled(true);
    srcImageView->setMultipleTouchEnabled(true);
    // Gives the view something to show while loadImage is still waiting for an asset's data.
    srcImageView->setImage(tempImage);
    imageMaskView->addSubview(srcImageView);

    watermarkLayer = ui::Layer::make();
    watermarkLayer->setContentsScale(scale);
    watermarkLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // Keeps the watermark above siblings left at the default depth of 0, even those added to the
    // container later.
    watermarkLayer->setZPosition(1);
    containerView->layer()->addSublayer(watermarkLayer);

    imageTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->imageTapAction();
    });
    srcImageView->addGestureRecognizer(imageTapGesture);
    // The block receives the base type. The cast holds because the recognizer that calls it is the
    // pan recognizer created on this line.
    imagePanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->imagePanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    imagePanGesture->setDelegate(delegate);
    srcImageView->addGestureRecognizer(imagePanGesture);
    imagePinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->imagePinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    srcImageView->addGestureRecognizer(imagePinchGesture);

    contentTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->contentTapAction();
    });
    bodyView->addGestureRecognizer(contentTapGesture);
    contentPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->contentPinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    // Two pinch recognizers are set up, one on the photo and one on bodyView around it. Only the
    // photo's is live at the start.
    contentPinchGesture->setEnabled(false);
    bodyView->addGestureRecognizer(contentPinchGesture);
    contentPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->contentPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    contentPanGesture->setDelegate(delegate);
    bodyView->addGestureRecognizer(contentPanGesture);
}

// Can be called repeatedly: the check on gridLayer makes later calls do nothing, so photoPicked
// need not know whether the layers were made on opening.
void EditViewController::initOverlayLayer() {
    if (gridLayer) return;
    gridLayer = whiteShapeLayer(1);
    imageMaskView->layer()->addSublayer(gridLayer);
    // Iterates over the addresses of the members, since each shared pointer has to be assigned and
    // not just read.
    for (auto* corner : {&topLeftLayer, &topRightLayer, &bottomLeftLayer, &bottomRightLayer}) {
        *corner = whiteShapeLayer(4);
        imageMaskView->layer()->addSublayer(*corner);
    }
    setupGridLayer();
}

// Redraws the paths for the window's current size, so it must run again whenever imageMaskView is
// resized. Before initOverlayLayer has run it does nothing.
void EditViewController::setupGridLayer() {
    if (!gridLayer) return;
    const gfx::Rect b = imageMaskView->bounds();
    const double w = b.width(), h = b.height();
    gridLayer->setFrame({0, 0, w, h});
    gfx::Path path;
    // Two lines each way cut the window into thirds. A 300 x 150 window gets horizontals at y 50
    // and 100 and verticals at x 100 and 200.
    for (int i = 1; i <= 2; ++i) {
        path.moveTo({0, h * i / 3});
        path.lineTo({w, h * i / 3});
        path.moveTo({w * i / 3, 0});
        path.lineTo({w * i / 3, h});
    }
    gridLayer->setPath(path);
    const double L = 20;
    const std::pair<std::shared_ptr<ui::ShapeLayer>*, gfx::Point> corners[] = {
        {&topLeftLayer, {0, 0}}, {&topRightLayer, {w, 0}}, {&bottomLeftLayer, {0, h}}, {&bottomRightLayer, {w, h}}};
    for (const auto& [layer, p] : corners) {
        // Each arm points inwards, so its sign depends on the side the corner is on. For the top
        // right corner of a window 300 wide, dx is -20 and dy is 20, and the mark runs (280, 0),
        // (300, 0), (300, 20).
        const double dx = p.x > 0 ? -L : L, dy = p.y > 0 ? -L : L;
        gfx::Path mark;
        mark.moveTo({p.x + dx, p.y});
        mark.lineTo(p);
        mark.lineTo({p.x, p.y + dy});
        (*layer)->setFrame({0, 0, w, h});
        (*layer)->setPath(mark);
    }
}

// The layers stay null for a node without a photo, hence the checks.
void EditViewController::showGrid(bool show) {
    if (gridLayer) gridLayer->setHidden(!show);
    for (const auto& corner : {topLeftLayer, topRightLayer, bottomLeftLayer, bottomRightLayer})
        if (corner) corner->setHidden(true);
}

// Creates the shade once; later calls only fit it to the window and show it. setupContentView
// calls it on each layout while the filter type is 1, which is how the shade follows a resized
// window.
void EditViewController::initPosterView() {
    if (!posterGradientLayer) {
        posterGradientLayer = ui::GradientLayer::make();
        posterGradientLayer->setContentsScale(ui::Screen::main().scale());
        posterGradientLayer->setColors({gfx::Color::displayP3(0, 0, 0, 0), gfx::Color::displayP3(0, 0, 0, 1)});
        posterGradientLayer->setLocations({0, 1});
        posterGradientLayer->setStartPoint({0, 0});
        posterGradientLayer->setEndPoint({0, 1});
        imageMaskView->layer()->addSublayer(posterGradientLayer);
    }
    const gfx::Rect b = imageMaskView->bounds();
    posterGradientLayer->setBounds(b);
    posterGradientLayer->setPosition(b.center());
    posterGradientLayer->setHidden(false);
}

// The flag lets one layout through and then blocks the following passes, so views that have since
// been moved, such as containerView above an open sheet, are not put back. Code that needs a full
// layout has to clear the flag first.
void EditViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews) return;
    setupSubviews();
    forbidLayoutSubviews = true;
}

// The middle of the space between the two bars: with the navigation bar ending at 91 and the tab
// bar starting at 691, y is 391. A bar that does not exist yet is replaced by the view's own edge.
gfx::Point EditViewController::restingCellCenter() const {
    const double W = frame::width(const_cast<EditViewController*>(this)->view());
    const double top = navigationView ? frame::maxY(navigationView) : 0;
    const double bottom = tabView ? frame::y(tabView) : frame::height(const_cast<EditViewController*>(this)->view());
    return {W / 2, (bottom + top) / 2};
}

// The tab bar and navigation bar are placed first because maxContainerHeight is measured between
// them, and setupContentView in turn sizes the cell with that height. The centres come last.
void EditViewController::setupSubviews() {
    const double W = frame::width(view()), H = frame::height(view()), T = safeTop();
    setupTabView();
    navigationView->setFrame({0, 0, W, T + 44});
    // Five points of margin plus half the button's width: 19 for the 38 point back button, and 23
    // for the 46 point album button.
    backButton->setCenter({5 + 19, T + 22});
    albumButton->setCenter({W - 5 - 23, T + 22});
    const double navBottom = frame::maxY(navigationView);
    // On a phone this is the gap between the bars: tab bar at 700 and navigation bar ending at 91
    // leave 609. On an iPad it is computed from the tab bar's height with 20 points kept free,
    // whatever the tab bar's position.
    maxContainerHeight = iPad ? H - navBottom - 20 - frame::height(tabView) : frame::y(tabView) - navBottom;
    setupContentView();
    const double v = iPad ? std::max(safeBottom(), 10.0) : 0;
    // The photo sheet takes precedence over an open panel. Only the sheet is moved in that case;
    // pickPhotoAction has already placed containerView above it.
    if (photoSheetView) {
        photoSheetView->setCenter({W / 2, H - std::max(safeBottom(), 10.0) - frame::height(photoSheetView) / 2});
    } else if (bottomPanel.isOpen()) {
        const double P = bottomPanel.geometry.panelHeight;
        // The cell is centred in what the panel leaves free. With H 800, P 300 and v 0 the cell's
        // centre is at y 250 and the panel's at 650.
        containerView->setCenter({W / 2, (H - P - v) / 2});
        bottomPanel.containerView->setCenter({W / 2, H - P / 2 - v});
    } else {
        containerView->setCenter(restingCellCenter());
    }
}

// Recomputes the whole photo area from the node, from the cell inwards, as each size is derived
// from the one around it. It runs on layout and again after a new photo has been picked.
void EditViewController::setupContentView() {
    if (!containerView) return;
    const ImageNode& node = *imageNode;
    const double minSide = minWidth > 0 ? minWidth : frame::width(view());
    // Falls back to the view's height when maxContainerHeight has not been measured yet, so the
    // node never gets a limit of zero from that field.
    const gfx::Size cell = node.nodeSizeWithMaxSize({minSide, maxContainerHeight > 0 ? maxContainerHeight : frame::height(view())});
    // Only the size changes here. The centre is written back as found, because setupSubviews and
    // the photo sheet decide where the cell sits.
    const gfx::Point center = containerView->center();
    containerView->setBounds({0, 0, cell.width, cell.height});
    containerView->setCenter(center);
    // Both transforms are dropped before sizing, and only contentView gets a rotation again.
    // Anything left on bodyView's transform is gone after this call.
    bodyView->setTransform(gfx::AffineTransform::identity());
    contentView->setTransform(gfx::AffineTransform::identity());
    const gfx::Rect content = node.contentBoundsWithSize(cell);
    bodyView->setBounds({0, 0, content.width(), content.height()});
    // The centre is stored as fractions of the cell: (0.5, 0.25) on a 400 x 300 cell gives (200,
    // 75).
    bodyView->setCenter({cell.width * node.contentCenter.x, cell.height * node.contentCenter.y});
    contentView->setBounds({0, 0, content.width(), content.height()});
    contentView->setCenter({content.width() / 2, content.height() / 2});
    contentView->setTransform(gfx::AffineTransform::rotation(node.deviceTransformAngle * M_PI / 180));
    imageMaskView->setFrame(node.maskFrameWithSize(content.size));
    const gfx::Rect window = imageMaskView->bounds();
    imgMaskLayer->setFrame(window);
    srcImageView->setFrame(node.emptyNode() ? window : node.imgFrameWithWidth(window.width()));
    if (!node.emptyNode()) {
        if (node.filterType == 1) initPosterView();
        if (node.maskImage) setupMaskWithImage(node.maskImage, node.maskIndex);
        setupGridLayer();
    }
    setupContainerBackground();
    phoneLayer->setFrame({0, 0, content.width(), content.height()});
    // A cell as wide as the screen gets square corners, any other a radius of 5. The tolerance of
    // one point absorbs rounding: 389.6 on a 390 wide view still counts as full width.
    containerView->layer()->setCornerRadius(std::fabs(cell.width - frame::width(view())) <= 1 ? 0 : 5);
    if (const auto& device = node.device()) {
        phoneLayer->setContents(deviceFramePicture(*device));
        const double ratio = device->cornerRatio();
        // Measured against the shorter side, so turning the device does not change the radius: 200
        // x 400 and 400 x 200 both give 20 for a ratio of 0.1.
        imageMaskView->layer()->setCornerRadius(ratio > 0 ? std::min(window.width(), window.height()) * ratio : 0);
    } else {
        phoneLayer->setContents(nullptr);
        imageMaskView->layer()->setCornerRadius(window.width() * node.cornerRadiusRatio);
    }
    watermarkLayer->setContents(node.watermark ? node.watermark->image : nullptr);
    reloadWatermarkView();
    reloadOverlayViews();
}

// The first colour is also the plain background when a gradient lies on top. The gradient needs at
// least two colours; with fewer the layer is hidden, and with none the background and border are
// removed too.
void EditViewController::setupContainerBackground() {
    const auto& colors = imageNode->bgColorArray;
    containerView->setBackgroundColor(colors.empty() ? std::optional<gfx::Color>() : std::optional<gfx::Color>(colors.front()));
    containerView->layer()->setBorderWidth(colors.empty() ? 0 : 0.5);
    if (colors.size() < 2) {
        containerGradientLayer->setHidden(true);
    } else {
        containerGradientLayer->setColors(colors);
        containerGradientLayer->setLocations(gridGradientLocations(colors.size()));
        gfx::Point a, b;
        gridGradientPoints(imageNode->bgDirection, a, b);
        containerGradientLayer->setStartPoint(a);
        containerGradientLayer->setEndPoint(b);
        containerGradientLayer->setFrame(containerView->bounds());
        containerGradientLayer->setHidden(false);
    }
    updateFillSwatch();
}

// Writes the choice into the node as well as showing it. When setupContentView calls it, image
// refers to the node's own maskImage, so clearing that field clears the argument too; nothing may
// read image after that.
void EditViewController::setupMaskWithImage(const gfx::ImagePtr& image, long index) {
    imageNode->maskIndex = index;
    const gfx::Rect content = contentView->bounds();
    if (index != 0 && image) {
        imageNode->maskImage = image;
        imgMaskLayer->setContents(image);
        imgMaskLayer->setBackgroundColor(gfx::Color::clear());
        // A mask picture gets the largest centred square that fits the content. For 300 x 500 the
        // side is 300 and the window starts at (0, 100).
        const double side = std::min(content.width(), content.height());
        imageMaskView->setFrame({(content.width() - side) / 2, (content.height() - side) / 2, side, side});
    } else {
        imageNode->maskImage = nullptr;
        imgMaskLayer->setContents(nullptr);
        // Without a picture the mask layer has to be opaque, otherwise it would hide the photo
        // completely.
        imgMaskLayer->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
        imageMaskView->setFrame(imageNode->maskFrameWithSize(content.size));
    }
    // Read again after the branch, since either arm has just changed the window's frame and both
    // the radius and the mask follow it.
    const gfx::Rect window = imageMaskView->bounds();
    imageMaskView->layer()->setCornerRadius(window.width() * imageNode->cornerRadiusRatio);
    imgMaskLayer->setFrame(window);
    imageMaskView->layer()->setMask(imgMaskLayer);
}

// Types 0 and 1 return the same picture, since 1 is drawn as the shade layer over the photo. Type
// 15 with a radius of 0 or less goes through the general filter call.
gfx::ImagePtr EditViewController::filtered(const gfx::ImagePtr& picture, std::int64_t type) const {
    if (!picture || type == 0 || type == 1) return picture;
    // The Gaussian filter takes the node's radius whatever the photo's source.
    if (type == 15 && imageNode->blurRadius > 0) return FilterHelper::gaussianBlurFilterWithImage(picture, double(imageNode->blurRadius));
    return FilterHelper::filterImageWithType(FilterType(type), picture);
}

// Keeps srcImage equal to the picture on screen; loadImage relies on that when it passes srcImage
// to imageBlock.
void EditViewController::showPicture(const gfx::ImagePtr& picture) {
    srcImageView->setImage(picture);
    srcImage = picture;
}

// Takes the first source the node has: asset, then file, then picture in memory. Only the asset
// path finishes later; the other two have shown their picture when the method returns.
void EditViewController::loadImage() {
    ImageNode& node = *imageNode;
    srcImageView->setHidden(!node.imageVisible);
    // Read once here and captured below, so an asset that arrives later gets the filter that was
    // set when loading began.
    const std::int64_t type = node.filterType;
    if (node.asset) {
        auto weak = weakSelf<EditViewController>();
        ImageManager::sharedInstance().getOriginalFromAsset(
            *node.asset, false, [weak, type](const base::Value::Data& data, const std::string&, const base::Value&) {
                // The data is captured by value, so it outlives the callback. The hop brings all
                // view changes to the main thread, and a screen closed in the meantime is simply
                // skipped.
                base::DispatchQueue::main().async([weak, data, type] {
                    auto self = weak.lock();
                    if (!self) return;
                    // Empty data is turned into an error, so it takes the same path as an
                    // unreadable picture: a message appears and the picture already on screen
                    // stays.
                    gfx::DecodeResult decoded = data.empty() ? gfx::DecodeResult(base::Error("no data")) : gfx::decodeImage(data);
                    if (!decoded) {
                        WindowManager::sharedInstance().showToastViewWithIcon(nullptr, base::localized("Fail to load image"),
                                                                             ToastPosition::Bottom, 1.5);
                        return;
                    }
                    gfx::ImagePtr picture = ImageCategory::fixOrientation(decoded->image);
                    self->showPicture(picture);
                    // Reports the unfiltered picture only if an earlier load or edit has set
                    // imageChanged. With a filter a second report follows below, so the listener
                    // can be called twice for one load and the last call holds the picture shown.
                    if (self->imageChanged && self->imageBlock) self->imageBlock(picture);
                    if (type != 0 && type != 1) {
                        self->showPicture(self->filtered(picture, type));
                        self->imageChanged = true;
                        if (self->imageBlock) self->imageBlock(self->srcImage);
                    }
                });
            });
        return;
    }
    if (!node.filePath.empty()) {
        gfx::ImagePtr picture = gfx::imageWithContentsOfFile(node.filePath);
        showPicture(filtered(picture, type));
        // A photo read from a file is reported as changed whether or not a filter applies, unlike
        // the picture in memory below, which is shown without calling imageBlock.
        imageChanged = true;
        if (imageBlock) imageBlock(srcImage);
        return;
    }
    if (node.image) {
        showPicture(filtered(node.image, type));
        return;
    }
    containerView->setBackgroundColor(gfx::Color::clear());
    srcImageView->setImage(nullptr);
}

// Hands over the node this screen is editing and not a copy, so the receiver sees later edits
// through the same object.
void EditViewController::callEditBlock() {
    if (editBlock) editBlock(imageNode);
}

// --- The photo sheet ---------------------------------------------------------------------------------------

void EditViewController::pickPhotoAction() {
    // Builds the sheet on first use, then fills and places it on each call. Sheet and picker are
    // created together and released together in closePhotoSheet, so checking the sheet alone is
    // enough.
    const double W = frame::width(view()), H = frame::height(view());
    const double minSide = minWidth > 0 ? minWidth : W;
    if (!photoSheetView) {
        photoSheetView = ui::make<ui::View>(gfx::Rect{});
        photoSheetView->setClipsToBounds(true);
        photoSheetView->layer()->setCornerRadius(25);
        photoSheetView->layer()->setBorderWidth(1);
        photoSheetView->layer()->setBorderColor(gfx::Color::displayP3(26 / 255.0, 30 / 255.0, 42 / 255.0, 1));
        view()->addSubview(photoSheetView);
        photoPickerView = ui::make<PhotoPickerView>(gfx::Rect{}, false, 0);
        auto weak = weakSelf<EditViewController>();
        photoPickerView->setSelectedBlock([weak](const PickedMediaListPtr& selection) {
            auto self = weak.lock();
            // An empty selection is ignored, so clearing the choice in the picker leaves the node
            // as it is. Only the first item counts, and an asset is preferred over a ready
            // picture.
            if (!self || !selection || selection->empty()) return;
            const MediaItem item = selection->at(0);
            if (item.isAsset())
                self->photoPicked(item.asset);
            else if (item.image)
                self->photoPicked(item.image);
        });
        photoPickerView->setCloseBlock([weak] {
            if (auto self = weak.lock()) self->closePhotoSheet();
        });
    }
    photoSheetView->addSubview(photoPickerView);
    photoPickerView->setMaxCount(1);
    photoPickerView->setMinCount(1);
    if (isMark) {
        photoPickerView->setShowPreview(false);
    } else if (!isSticker && imageNode->asset) {
        // Marks the current photo as chosen when the sheet opens to replace it. For a sticker the
        // node's asset is not the thing being picked, so nothing is preselected.
        photoPickerView->setSelectedArray(PickedMediaList::make({MediaItem::ofAsset(*imageNode->asset)}));
    }
    const float sheetScale = 0.6f;
    // On a phone the sheet takes 0.6 of the view's height, about 480 of 800 points. On an iPad it
    // takes 0.6 of the cell's maximum width instead.
    const double height = (iPad ? minSide : H) * sheetScale;
    photoSheetView->setBounds({0, 0, minSide - 20, height});
    photoPickerView->setFrame({0, 0, minSide - 20, height});
    photoPickerView->resetFrame({0, 0, minSide - 20, height});
    photoSheetView->setCenter({W / 2, H - std::max(safeBottom(), 10.0) - height / 2});
    view()->bringSubviewToFront(photoSheetView);
    navigationView->setAlpha(0);
    // Needs the sheet's final position. With H 800, a sheet 480 high and a bottom inset of 34, the
    // sheet starts at 286 and the cell is centred at 143.
    containerView->setCenter({W / 2, frame::y(photoSheetView) / 2});
}

// The flags set before the sheet opened decide where the photo goes: the watermark, a sticker, or
// the node itself. isMark is tested first and so wins if both are set.
void EditViewController::photoPicked(const GridPhotoSource& photo) {
    if (isMark) {
        gfx::ImagePtr picture;
        if (const auto* asset = std::get_if<photos::Asset>(&photo)) {
            // The callback writes to a local variable by reference, and that variable is read
            // right after the call. This works only if the callback has run by the time the call
            // returns.
            ImageManager::sharedInstance().getThumbImageFromPHAsset(
                *asset, {1080, 1080}, true,
                [&picture](const gfx::ImagePtr& image, const std::string&, const std::string&) { picture = image; });
        } else if (const auto* image = std::get_if<gfx::ImagePtr>(&photo)) {
            picture = *image;
        }
        applyOwnWatermarkImage(picture);
        return;
    }
    if (isSticker) {
        stickerPicked(photo);
        return;
    }
    ImageNode& node = *imageNode;
    // The current target ratio is passed along, so replacing the photo does not reset the ratio
    // chosen for the cell.
    node.setupWithPhoto(photo, node.nodeTargetRatio);
    // loadImage prefers a file over a picture in memory, so an old path left here would bring back
    // the previous photo.
    node.filePath.clear();
    setupContentView();
    setupTabView();
    loadImage();
    if (photoFilterView) photoFilterView->setupWithOriginalImageNode(node);
    // Has to come after setupContentView, which turns the border on whenever the node has a fill
    // colour.
    containerView->layer()->setBorderWidth(0);
    initOverlayLayer();
    callEditBlock();
}

// Slides the sheet out and the cell back, and tidies up only when the movement has ended. The
// local pointer keeps the sheet alive until then.
void EditViewController::closePhotoSheet() {
    auto sheet = photoSheetView;
    if (!sheet) return;
    const double W = frame::width(view()), H = frame::height(view());
    const gfx::Point rest = restingCellCenter();
    auto weak = weakSelf<EditViewController>();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear,
                [this, sheet, W, H, rest] {
                    navigationView->setAlpha(1);
                    // Half a sheet below the bottom edge: at H 800 and a height of 480 the centre
                    // ends at 1040, which puts the sheet's top exactly at 800.
                    sheet->setCenter({W / 2, H + frame::height(sheet) / 2});
                    containerView->setCenter(rest);
                },
                [weak](bool) {
                    // Runs after the animation, when the screen may be gone, hence the weak
                    // pointer. If the sheet is closed twice in a row this runs twice, and the null
                    // checks let the second run pass.
                    auto self = weak.lock();
                    if (!self) return;
                    // A picked sticker is reported here, when the sheet closes. The flag is
                    // cleared after the report, so a second completion does not send it again.
                    if (self->isSticker) {
                        self->callEditBlock();
                        self->isSticker = false;
                    }
                    if (self->photoPickerView) self->photoPickerView->removeFromSuperview();
                    if (self->photoSheetView) self->photoSheetView->removeFromSuperview();
                    // Releasing both makes the next pickPhotoAction build a new sheet, and tells
                    // setupSubviews that none is open.
                    self->photoPickerView.reset();
                    self->photoSheetView.reset();
                    self->isMark = false;
                });
}

// --- The watermark layer -----------------------------------------------------------------------------------

void EditViewController::setupWatermarkImage() {
    // Refreshes the mark's picture before the layer is placed, since reloadWatermarkView takes the
    // aspect ratio from it. Type 13 keeps the picture it already has; the others are rendered
    // again at 1500 x 1500.
    const auto& mark = imageNode->watermark;
    if (!mark) return;
    if (mark->type != 13) mark->image = mark->screenshotWithSize({1500, 1500});
    watermarkLayer->setContents(mark->image);
    reloadWatermarkView();
    callEditBlock();
}

// Uses the same formulas as CustomCell::setupWatermark, so the mark sits at the same relative
// place in the editor and in the grid; a change to one has to be made in the other. Apart from
// clearing a removed mark it leaves the contents to the caller.
void EditViewController::reloadWatermarkView() {
    const auto& mark = imageNode->watermark;
    const gfx::Size cell = containerView->bounds().size;
    if (!mark) {
        watermarkLayer->setContents(nullptr);
        return;
    }
    const double W = cell.width, H = cell.height;
    if (mark->type == 9) {
        // A centred square of the longer side: 400 x 400 at (200, 150) on a 400 x 300 cell. The 50
        // points above and below are cut off, since containerView clips.
        const double side = std::max(W, H);
        watermarkLayer->setBounds({0, 0, side, side});
        watermarkLayer->setPosition({W / 2, H / 2});
        return;
    }
    // Stays 1 without a usable picture, so the division below is always defined. For a 300 x 100
    // picture r is 3, and a ratio of 0.25 on a cell 400 wide gives a mark 100 wide and about 33
    // high.
    double r = 1;
    if (mark->image) {
        const gfx::Size p = mark->image->size();
        if (p.width > 0 && p.height > 0) r = p.width / p.height;
    }
    watermarkLayer->setBounds({0, 0, W * mark->ratio, W * mark->ratio / r});
    watermarkLayer->setPosition({W * mark->position.x, H * mark->position.y});
}

}  // namespace vl
