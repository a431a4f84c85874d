/*
 * Lays out the two canvases on screen and exports them, and adds the border-type buttons and a
 * one-row collection layout. On screen, sizes derive from maxSize_; an export repeats the geometry
 * at the source picture's size in a temporary layer tree, so the views stay untouched. Both
 * exports end by drawing that rendering over the canvas colour in a bitmap without alpha. The
 * numbers the buttons report are the ones the border canvas switches on.
 */
#include "extensions/photo-edit/photo_further_views.h"

#include <algorithm>

#include "extensions/photo-edit/photo_edit_functions.h"
#include "platform/gfx/context.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/path.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl::photoedit {

namespace {

// A bitmap without alpha filled with `colour`, with `rendering` drawn over the whole of it.
gfx::ImagePtr flatten(const gfx::ImagePtr& rendering, int w, int h, const std::optional<gfx::Color>& colour) {
    // Fails with null when no context can be made. A null rendering is not a failure: the result
    // is then the plain coloured bitmap.
    auto ctx = gfx::BitmapContext::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    if (!ctx) return nullptr;
    if (colour) {
        ctx->setFillColor(*colour);
        ctx->fillRect({0, 0, double(w), double(h)});
    }
    if (rendering) ctx->drawImage(gfx::Rect{0, 0, double(w), double(h)}, rendering);
    return gfx::Image::make(ctx->bitmap().copy(), 1.0);
}

}  // namespace

// --- PhotoAddBorderView ---------------------------------------------------------------------------

void PhotoAddBorderView::initView() {
    PhotoEditBaseView::initView();
    ratio_ = 1;
    ratioString = "1:1";
    setCanvasColor(gfx::Color::displayP3(1, 1, 1));
    imgMaskView_->setUserInteractionEnabled(false);
    srcImageView_->setUserInteractionEnabled(false);
}

void PhotoAddBorderView::setImage(gfx::ImagePtr image) {
    PhotoEditBaseView::setImage(std::move(image));
    // A ratio that isn't positive leaves the previous value in place. The base version of the
    // sizing is called by name to skip this class's override, which would run setupView itself, so
    // the border layout runs once, below.
    if (srcImageRatio() > 0) ratio_ = srcImageRatio();
    PhotoEditBaseView::setupViewWithMaxSize(maxSize_);
    setupView();
}

void PhotoAddBorderView::setBorderRatio(double ratio) {
    borderRatio_ = ratio;
    setupView();
}

void PhotoAddBorderView::setBorderType(long type) {
    borderType_ = type;
    setupView();
}

void PhotoAddBorderView::setupViewWithMaxSize(gfx::Size size) {
    PhotoEditBaseView::setupViewWithMaxSize(size);
    setupImageWithTargetRatio(0);
    // Comes last because it sets the final bounds and frames, replacing whatever the two calls
    // before it chose.
    setupView();
}

void PhotoAddBorderView::setupView() {
    const double mw = maxSize_.width, mh = maxSize_.height, r = srcImageRatio();
    // The border is cut to whole points twice: a shorter side of 375.5 becomes 375, and a tenth of
    // that, 37.5, becomes 37.
    const double b = double(long(borderRatio_ * double(long(std::min(mw, mh)))));
    double pw = 0, ph = 0, cw = 0, ch = 0;
    gfx::Point at;
    switch (borderType_) {
        case 0:
            // Fits the width first, then refits by height if the canvas is too tall; the whole
            // comma chain belongs to the if. In 300 by 300 with b = 30, r = 1.5 gives a 240 by 160
            // picture on a 300 by 220 canvas. With r = 0.5 the height would be 540, so the canvas
            // becomes 180 by 300 around a 120 by 240 picture.
            pw = mw - 2 * b, ph = pw / r, cw = pw + 2 * b, ch = ph + 2 * b;
            if (ch > mh) ch = mh, ph = mh - 2 * b, pw = r * ph, cw = pw + 2 * b;
            at = {b, b};
            break;
        case 1:
            // The picture touches the top and bottom edges, so its height alone is tested against
            // the limit. In 300 by 300 with b = 30 and r = 0.5, 480 is too tall, giving a 150 by
            // 300 picture on a canvas 210 wide.
            pw = mw - 2 * b, ph = pw / r, cw = mw, ch = ph;
            if (ph > mh) ph = ch = mh, pw = r * mh, cw = pw + 2 * b;
            at = {b, 0};
            break;
        case 2:
            // The full width goes to the picture and the borders count towards the height. With
            // the same numbers the canvas ends at 120 by 300 and the picture at 120 by 240.
            pw = mw, ph = mw / r, cw = pw, ch = ph + 2 * b;
            if (ch > mh) ch = mh, ph = mh - 2 * b, pw = r * ph, cw = pw;
            at = {0, b};
            break;
        default:
            break;
    }
    setBounds({0, 0, cw, ch});
    containerView_->setFrame({0, 0, cw, ch});
    imgMaskView_->setFrame({at.x, at.y, pw, ph});
    setupImageView();
}

gfx::ImagePtr PhotoAddBorderView::exportImage() {
    if (!image_) return nullptr;
    const long W = srcImageWidth(), H = srcImageHeight();
    // The same fraction as on screen, now of the picture's shorter side. For 4000 by 3000 at a
    // tenth, b is 300: type 0 exports 4600 by 3600, type 1 4600 by 3000 and type 2 4000 by 3600.
    const long b = long(borderRatio_ * double(std::min(W, H)));
    const long side = borderType_ == 0 || borderType_ == 1 ? b : 0;
    const long topBottom = borderType_ == 0 || borderType_ == 2 ? b : 0;
    const int w = int(W + 2 * side), h = int(H + 2 * topBottom);
    auto layer = ui::Layer::make();
    layer->setBounds({0, 0, double(w), double(h)});
    layer->setBackgroundColor(canvasColor_);
    layer->setContentsScale(ui::Screen::main().scale());
    layer->setMasksToBounds(true);
    auto picture = ui::Layer::make();
    picture->setFrame({double(side), double(topBottom), double(W), double(H)});
    picture->setContents(image_);
    layer->addSublayer(picture);
    return flatten(ScreenshotFunction::screenshotWithLayer(*layer, 1), w, h, canvasColor_);
}

// --- PhotoMaskView --------------------------------------------------------------------------------

void PhotoMaskView::initView() {
    PhotoEditBaseView::initView();
    ratio_ = 1;
    ratioString = "1:1";
    setCanvasColor(gfx::Color::displayP3(1, 1, 1));
    imgMaskLayer_ = ui::Layer::make();
    imgMaskLayer_->setContentsScale(ui::Screen::main().scale());
    imgMaskLayer_->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    imgMaskView_->layer()->setMask(imgMaskLayer_);
    // The mask layer must exist by now, because setMaskImage writes to it without a check.
    setMaskImage(gfx::imageNamed("lab-mask" + std::to_string(1)));
}

void PhotoMaskView::setMaskImage(gfx::ImagePtr image) {
    // Kept as well as given to the layer, since the export builds its own mask layer from it.
    maskImage_ = std::move(image);
    imgMaskLayer_->setContents(maskImage_);
}

void PhotoMaskView::setupViewWithMaxSize(gfx::Size size) {
    PhotoEditBaseView::setupViewWithMaxSize(size);
    setupImageWithTargetRatio(1);
    setupImageView();
    // Read after the sizing calls, so that the mask covers the canvas at its new size.
    imgMaskLayer_->setFrame(bounds());
}

gfx::ImagePtr PhotoMaskView::exportImage() {
    if (!image_) return nullptr;
    const long d = std::min(srcImageWidth(), srcImageHeight());
    // Converts on-screen lengths to export pixels: with d = 3000 and a width of 300, k is 10, so a
    // picture frame at x = -50 and 400 wide becomes -500 and 4000. A zero width gives 0 instead of
    // a division by zero.
    const double k = maxSize_.width > 0 ? double(d) / maxSize_.width : 0;
    auto layer = ui::Layer::make();
    layer->setBounds({0, 0, double(d), double(d)});
    layer->setContentsScale(ui::Screen::main().scale());
    layer->setMasksToBounds(true);
    auto picture = ui::Layer::make();
    const gfx::Rect f = srcImageView_->frame();
    picture->setFrame({f.x() * k, f.y() * k, f.width() * k, f.height() * k});
    picture->setContents(image_);
    layer->addSublayer(picture);
    auto mask = ui::Layer::make();
    mask->setFrame({0, 0, double(d), double(d)});
    mask->setContents(maskImage_);
    layer->setMask(mask);
    // This layer has no background of its own, so wherever the mask hides the picture the canvas
    // colour comes from flatten.
    return flatten(ScreenshotFunction::screenshotWithLayer(*layer, 1), int(d), int(d), canvasColor_);
}

// --- PhotoBorderTypeView --------------------------------------------------------------------------

void PhotoBorderTypeView::initView() {
    // The view owns the buttons and they hold these handlers, so capturing a strong pointer would
    // keep the view alive for ever.
    auto weak = weakSelf<PhotoBorderTypeView>();
    auto makeButton = [&](std::shared_ptr<ui::ShapeLayer>& mark, double border, void (PhotoBorderTypeView::*action)()) {
        auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
        button->setBackgroundColor(gfx::Color::whiteColor());
        button->setClipsToBounds(true);
        button->layer()->setBorderColor(accentColor());
        button->layer()->setBorderWidth(border);
        button->addTarget([weak, action](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) ((*self).*action)();
        }, ui::ControlEvents::TouchUpInside);
        mark = ui::ShapeLayer::make();
        mark->setFillColor(gfx::Color::displayP3(0.6, 0.6, 0.6));
        button->layer()->addSublayer(mark);
        addSubview(button);
        return button;
    };
    // The first button starts with the thick border, matching the initial type 0.
    roundButton_ = makeButton(roundShapeLayer_, 3, &PhotoBorderTypeView::roundAction);
    verticalButton_ = makeButton(verticalShapeLayer_, 0, &PhotoBorderTypeView::verticalAction);
    horizontalButton_ = makeButton(horizontalShapeLayer_, 0, &PhotoBorderTypeView::horizontalAction);
}

void PhotoBorderTypeView::layoutSubviews() {
    const double top = bounds().height() / 2 - 20;
    roundButton_->setFrame({0, top, 40, 40});
    verticalButton_->setFrame({50, top, 40, 40});
    horizontalButton_->setFrame({100, top, 40, 40});
    // Each mark is a small picture of its type inside the 40 by 40 button: a gap of 8 on all
    // sides, above and below, or left and right.
    roundShapeLayer_->setPath(gfx::Path::rect({8, 8, 24, 24}));
    verticalShapeLayer_->setPath(gfx::Path::rect({0, 8, 40, 24}));
    horizontalShapeLayer_->setPath(gfx::Path::rect({8, 0, 24, 40}));
}

void PhotoBorderTypeView::pick(const std::shared_ptr<ui::Button>& button, long type) {
    // Disabled while the callback runs, so the same button can't be tapped again during it. The
    // highlight moves before the callback, and picking the current type again still reports it.
    button->setEnabled(false);
    for (const auto& b : {roundButton_, verticalButton_, horizontalButton_})
        b->layer()->setBorderWidth(b == button ? 3 : 0);
    if (borderTypeBlock) borderTypeBlock(type);
    button->setEnabled(true);
}

void PhotoBorderTypeView::roundAction() { pick(roundButton_, 0); }
// The vertical button reports 2 and the horizontal one 1, so the numbers don't follow the buttons'
// order from left to right.
void PhotoBorderTypeView::verticalAction() { pick(verticalButton_, 2); }
void PhotoBorderTypeView::horizontalAction() { pick(horizontalButton_, 1); }

// --- CustomFlowLayout -----------------------------------------------------------------------------

void CustomFlowLayout::prepareLayout() {
    ui::CollectionViewFlowLayout::prepareLayout();
    // Emptied before the early return, so a layout without a collection view doesn't keep
    // attributes from an earlier pass.
    attrsArray_.clear();
    auto* cv = collectionView();
    if (!cv) return;
    const long n = cv->numberOfItemsInSection(0);
    for (long i = 0; i < n; ++i)
        if (auto attributes = layoutAttributesForItemAtIndexPath(ui::IndexPath::forRow(i, 0)))
            attrsArray_.push_back(*attributes);
}

std::optional<ui::LayoutAttributes> CustomFlowLayout::layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) {
    gfx::Size size;
    if (auto d = delegate.lock()) size = d->flowLayoutSizeForItemAtIndex(*this, indexPath.row());
    const double height = collectionView() ? collectionView()->bounds().height() : 0;
    // With a width of 60 and a spacing of 10, item 3 starts at 210. The row is evenly spaced when
    // the delegate gives all items one width.
    const double x = (size.width + minimumLineSpacing()) * double(indexPath.row());
    return ui::LayoutAttributes::forCell(indexPath, {x, (height - size.height) / 2, size.width, size.height});
}

std::vector<ui::LayoutAttributes> CustomFlowLayout::layoutAttributesForElementsInRect(const gfx::Rect&) {
    // Serves the list built by prepareLayout, so a size changed in the delegate shows up after the
    // next prepare pass.
    return attrsArray_;
}

}  // namespace vl::photoedit
