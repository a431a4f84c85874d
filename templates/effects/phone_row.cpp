#include "templates/effects/phone_row.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_slot_screenshot.h"
#include "platform/gfx/context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kEditGreen = gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1);
constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) { return degrees * kPi / 180; }

}  // namespace

void PhoneRow::addPhone(ui::View& canvas, bool thumb, LabItemHandler tapBlock, LabItemHandler updateBlock) {
    auto container = ui::make<ui::View>(gfx::Rect{});
    container->setUserInteractionEnabled(true);
    container->setMultipleTouchEnabled(true);
    canvas.addSubview(container);
    auto content = ui::make<ui::View>(gfx::Rect{});
    content->setUserInteractionEnabled(true);
    content->setMultipleTouchEnabled(true);
    content->layer()->setBorderColor(kEditGreen);
    content->layer()->setBorderWidth(0);
    container->addSubview(content);
    auto item = ui::make<LabItemView>(gfx::Rect{});
    item->setThumb(thumb);
    item->setAllowTap(!thumb);
    if (item->imageView()) item->imageView()->setUserInteractionEnabled(false);
    item->tapBlock = std::move(tapBlock);
    if (updateBlock) item->updateBlock = std::move(updateBlock);
    content->addSubview(item);
    auto frame = ui::Layer::make();
    frame->setContentsScale(LabBaseView::screenScale());
    frame->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    content->layer()->addSublayer(frame);
    containerViewArray.push_back(container);
    contentViewArray.push_back(content);
    itemViewArray.push_back(item);
    phoneLayerArray.push_back(frame);
}

void PhoneRow::removeAll() {
    for (const auto& container : containerViewArray)
        if (container) container->removeFromSuperview();
    containerViewArray.clear();
    contentViewArray.clear();
    itemViewArray.clear();
    phoneLayerArray.clear();
}

double PhoneRow::phoneWidth(const DeviceModel& d, double height) {
    const float Dh = float(d.height());
    if (!(Dh > 0)) return height;
    return height * double(float(d.width()) / Dh);
}

gfx::Rect PhoneRow::screenFrame(const DeviceModel& d, gfx::Size size) {
    const float W = float(d.width()), H = float(d.height());
    if (!(W > 0 && H > 0)) return {0, 0, size.width, size.height};
    const float pl = float(d.paddingLeft()), pt = float(d.paddingTop());
    const float pr = float(d.paddingRight()), pb = float(d.paddingBottom());
    return {size.width * double(pl / W), size.height * double(pt / H), size.width * double(1 - pl / W - pr / W),
            size.height * double(1 - pt / H - pb / H)};
}

gfx::Rect PhoneRow::layoutPhone(std::size_t i, LabNode& node, double h, gfx::Point centre) {
    if (i >= count()) return {};
    const DeviceModel* d = node.device.get();
    const double w = d ? phoneWidth(*d, h) : h;
    if (d && !node.phoneImageRef) node.loadPhoneImage();

    ui::View& container = *containerViewArray[i];
    ui::View& content = *contentViewArray[i];
    LabItemView& item = *itemViewArray[i];
    ui::Layer& frame = *phoneLayerArray[i];
    frame.setContents(node.phoneImageRef ? gfx::Image::make(node.phoneImageRef) : nullptr);

    container.setBounds({0, 0, w, h});
    container.setCenter(centre);
    content.setTransform(gfx::AffineTransform{});
    content.setBounds({0, 0, w, h});
    content.setCenter({w / 2, h / 2});
    frame.setFrame({0, 0, w, h});
    const gfx::Rect screen = d ? screenFrame(*d, {w, h}) : gfx::Rect{0, 0, w, h};
    item.setFrame(screen);
    const double cornerRatio = d ? d->cornerRatio() : 0;
    item.setItemCorner(cornerRatio > 0 ? std::int64_t(std::trunc(std::min(screen.width(), screen.height()) * cornerRatio)) : 0);
    content.setTransform(gfx::AffineTransform::rotation(radians(node.transformAngle)));
    return container.frame();
}

void PhoneRow::setupShadow(const LabSettings& s) {
    for (const auto& container : containerViewArray) {
        if (!container) continue;
        const auto& layer = container->layer();
        layer->setShadowColor(s.shadowColor);
        layer->setShadowRadius(double(s.shadowRadius));
        layer->setShadowOpacity(double(float(s.shadowOpacity)));
        layer->setShadowOffset(s.shadowOffset);
    }
}

void PhoneRow::highlight(long index) {
    for (std::size_t j = 0; j < count(); ++j) {
        const bool mine = long(j) == index;
        itemViewArray[j]->selected = mine;
        contentViewArray[j]->layer()->setBorderWidth(mine || index < 0 ? 2 : 0);
    }
}

void PhoneRow::setPictureTouches(long index) {
    for (std::size_t j = 0; j < count(); ++j) {
        const auto& picture = itemViewArray[j]->imageView();
        if (!picture) continue;
        picture->setUserInteractionEnabled(long(j) == index);
        picture->setMultipleTouchEnabled(long(j) == index);
    }
}

void PhoneRow::clearMarks() {
    for (std::size_t j = 0; j < count(); ++j) {
        contentViewArray[j]->layer()->setBorderWidth(0);
        itemViewArray[j]->selected = false;
    }
    setPictureTouches(-1);
}

void PhoneRow::enable(bool enable) {
    for (const auto& item : itemViewArray) {
        item->setUserInteractionEnabled(enable);
        item->setMultipleTouchEnabled(enable);
    }
}

gfx::ImagePtr PhoneRow::render(LabExportState& state, const std::vector<gfx::Rect>& frames, double S,
                               const gfx::ImagePtr& bgBlurImage) {
    state.missingPhotoCount = 0;
    const LabSettings& s = *state.settings;
    const gfx::Size px = state.pixelSize;
    const double W = px.width, H = px.height;
    if (!(W >= 1 && H >= 1)) return nullptr;
    if (!(S > 0)) S = 1;
    const double vw = state.viewSize.width, vh = state.viewSize.height;
    const double shorter = std::min(vw, vh);
    const double k = shorter > 0 ? std::min(W, H) / shorter / S : 1 / S;

    // The canvas: the frozen background picture (the blurred photo in its place when the blur is
    // on), else the first canvas colour. The root is exactly the picture's size in points.
    auto root = ui::Layer::make();
    root->setFrame({0, 0, W / S, H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    gfx::ImagePtr background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    if (bgBlurImage && s.allowBlurBg) background = bgBlurImage;
    const bool colour = !s.canvasColorArray.empty();
    if (background)
        root->setContents(background);
    else if (colour)
        root->setBackgroundColor(s.canvasColorArray.front());
    const bool opaque = background || (colour && s.canvasColorArray.front().alpha() >= 1);

    for (std::size_t i = 0; i < state.nodeArray.size() && i < frames.size(); ++i) {
        if (!state.nodeArray[i]) continue;
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect R = frames[i];
        auto phone = ui::Layer::make();
        phone->setContentsScale(S);
        phone->setFrame({R.x() * k, R.y() * k, R.width() * k, R.height() * k});
        phone->setAffineTransform(gfx::AffineTransform::rotation(radians(node.transformAngle)));
        // The shadow exactly as the canvas shows it, a sharp one (radius 0) included.
        phone->setShadowColor(s.shadowColor);
        phone->setShadowOffset({s.shadowOffset.width * k, s.shadowOffset.height * k});
        phone->setShadowOpacity(double(float(s.shadowOpacity)));
        phone->setShadowRadius(double(s.shadowRadius) * k);
        root->addSublayer(phone);

        const double w = R.width() * k, h = R.height() * k;
        const DeviceModel* d = node.device.get();
        const gfx::Rect sf = d ? screenFrame(*d, {w, h}) : gfx::Rect{0, 0, w, h};
        auto screen = ui::Layer::make();
        screen->setContentsScale(S);
        screen->setFrame(sf);
        screen->setMasksToBounds(true);
        if (d && d->cornerRatio() > 0) screen->setCornerRadius(d->cornerRatio() * std::min(sf.width(), sf.height()));
        phone->addSublayer(screen);

        if (!node.emptyNode() && sf.width() > 0 && sf.height() > 0) {
            bool missing = false;
            const gfx::Size drawn{std::max(1.0, std::ceil(sf.width() * S)), std::max(1.0, std::ceil(sf.height() * S))};
            gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(node, drawn, &missing);
            if (missing) ++state.missingPhotoCount;
            if (photo) {
                auto picture = ui::Layer::make();
                picture->setContentsScale(S);
                picture->setFrame(node.frameWithWidth(sf.width()));
                picture->setContents(photo);
                screen->addSublayer(picture);
            }
        }
        if (node.phoneImageRef) {
            auto frame = ui::Layer::make();
            frame->setContentsScale(S);
            frame->setFrame({0, 0, w, h});
            frame->setContents(gfx::Image::make(node.phoneImageRef));
            phone->addSublayer(frame);
        }
    }

    gfx::ImagePtr drawn = PublicFunction::screenshotWithLayer(root, S);
    auto context = gfx::BitmapContext::create(int(W), int(H),
                                              opaque ? gfx::AlphaInfo::NoneSkipLast : gfx::AlphaInfo::PremultipliedLast,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft);
    if (!context) return nullptr;
    if (drawn) context->drawImage({0, 0, W, H}, drawn);
    return context->makeImage();
}

}  // namespace vl
