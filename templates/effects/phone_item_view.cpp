/*
 * Shows one photo inside the screen opening of a phone frame picture. The photo is a subview and
 * the frame a layer added after it, so the frame draws on top. setDevice supplies the picture and
 * paddings, and setupViews turns those into the photo's place, so it must run again after the
 * device or bounds change.
 */
#include "templates/effects/phone_item_view.h"

#include <cmath>

#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

void PhoneItemView::initView() {
    ui::View::initView();
    photoView = ui::make<LabItemView>(bounds());
    // The outer tapBlock is looked up at each tap, so it can be set or replaced after initView.
    photoView->tapBlock = [this](LabItemView*) {
        if (tapBlock) tapBlock(this);
    };
    addSubview(photoView);
    phoneLayer = ui::Layer::make();
    phoneLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    const double scale = ui::Screen::main().scale();
    phoneLayer->setContentsScale(scale > 0 ? scale : 1);
    layer()->addSublayer(phoneLayer);
}

void PhoneItemView::setDevice(DeviceModelPtr device) {
    device_ = std::move(device);
    if (!device_) {
        phoneImageRef = nullptr;
        loadedId_ = loadedColor_ = -1;
        if (phoneLayer) phoneLayer->setContents(nullptr);
        return;
    }
    // A failed load leaves phoneImageRef null, so the next call tries again even for the same
    // device.
    if (phoneImageRef && loadedId_ == device_->mId && loadedColor_ == device_->colorSelectedIndex &&
        loadedLandscape_ == device_->landscape)
        return;
    LabNode loader;
    loader.device = device_;
    loader.loadPhoneImage();
    phoneImageRef = loader.phoneImageRef;
    loadedId_ = device_->mId;
    loadedColor_ = device_->colorSelectedIndex;
    loadedLandscape_ = device_->landscape;
    if (phoneLayer) phoneLayer->setContents(phoneImageRef ? gfx::Image::make(phoneImageRef) : nullptr);
}

void PhoneItemView::updateNode(const LabNodePtr& n, bool loadImage) {
    node = n;
    if (photoView) photoView->configWithNode(n, loadImage);
}

gfx::Rect PhoneItemView::screenFractions() const {
    if (!device_ || device_->width() <= 0 || device_->height() <= 0) return {0, 0, 1, 1};
    const float W = float(device_->width()), H = float(device_->height());
    const float pl = float(device_->paddingLeft()), pt = float(device_->paddingTop());
    const float pr = float(device_->paddingRight()), pb = float(device_->paddingBottom());
    return {double(pl / W), double(pt / H), double(1 - (pl + pr) / W), double(1 - (pt + pb) / H)};
}

void PhoneItemView::setupViews() {
    const double w = bounds().width(), h = bounds().height();
    if (!device_ || w <= 1) return;
    if (h > 0) ratio = w / h;
    const gfx::Rect f = screenFractions();
    phoneLayer->setFrame(bounds());
    // Truncating moves the origin by under a point, which the extra 2 outweighs: at w = 150 with
    // fractions 0.05 and 0.9, the photo spans 7 to 144 over a screen of 7.5 to 142.5.
    photoView->setFrame({std::trunc(w * f.x()), std::trunc(h * f.y()), w * f.width() + 2, h * f.height() + 2});
    photoView->setThumb(thumb);
    photoView->setAllowTap(!thumb);
}

}  // namespace vl
