#include "toolkit/image_node.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/codec.h"

namespace vl {

ImageNode::ImageNode() : watermark(WatermarkNode::make()) {}

void ImageNode::setAsset(std::optional<photos::Asset> a) {
    asset = std::move(a);
    if (asset) {
        imgSrcWidth = asset->pixelWidth;
        imgSrcHeight = asset->pixelHeight;
    }
}

void ImageNode::setImage(gfx::ImagePtr i) {
    image = std::move(i);
    if (image) {
        const gfx::Size s = image->size();
        imgSrcWidth = s.width;
        imgSrcHeight = s.height;
    }
}

void ImageNode::setupWithPhoto(const GridPhotoSource& photo, double targetRatio) {
    if (const auto* a = std::get_if<photos::Asset>(&photo)) {
        setAsset(*a);
        setImage(nullptr);
        filePath.clear();
    } else if (const auto* i = std::get_if<gfx::ImagePtr>(&photo)) {
        setImage(*i);
        setAsset(std::nullopt);
        filePath.clear();
    } else if (const auto* path = std::get_if<std::string>(&photo)) {
        filePath = *path;
        setImage(path->empty() ? nullptr : gfx::imageWithContentsOfFile(*path));
        setAsset(std::nullopt);
    } else {
        setAsset(std::nullopt);
        setImage(nullptr);
        filePath.clear();
    }
    reloadWithTargetRatio(targetRatio);
}

void ImageNode::setDevice(std::shared_ptr<DeviceModel> d) {
    device_ = std::move(d);
    contentScale_ = device_ ? 0.75 : 1;
    reloadWithTargetRatio(contentTargetRatio());
}

double ImageNode::contentTargetRatio() const { return contentTargetRatio_ <= 0 ? imgSrcRatio() : contentTargetRatio_; }

double ImageNode::contentScale() const { return device_ && device_->mId < 10 ? 1 : contentScale_; }

double ImageNode::imgSrcRatio() const {
    return imgSrcWidth * imgSrcHeight > 0 ? imgSrcWidth / imgSrcHeight : 1;
}

double ImageNode::imgVisibleRatio() const {
    return (imgWidthRatio * imgSrcWidth) / (imgHeightRatio * imgSrcHeight);
}

void ImageNode::reloadWithTargetRatio(double t) {
    contentTargetRatio_ = t;
    nodeTargetRatio = t;
    if (t <= 0) t = imgSrcRatio();
    if (device_) t = device_->contentRatio();
    imgCropped = true;
    const double W = imgSrcWidth, H = imgSrcHeight;
    double cw = W, ch = H, x = 0, y = 0;
    if (t > 0 && H != 0) {
        const double r = W / H;
        if (r > t) {
            ch = H;
            cw = t * H;
            x = (H * t - W) / 2;
        } else {
            cw = W;
            ch = W / t;
            y = (W / t - H) / 2;
        }
    }
    imgXRatio = W != 0 ? x / W : 0;
    imgYRatio = H != 0 ? y / H : 0;
    imgWidthRatio = W != 0 ? cw / W : 1;
    imgHeightRatio = H != 0 ? ch / H : 1;
}

gfx::Rect ImageNode::imgClipRect() const {
    const double W = imgSrcWidth, H = imgSrcHeight;
    return {std::fabs(imgXRatio) * W, std::fabs(imgYRatio) * H, imgWidthRatio * W, imgHeightRatio * H};
}

gfx::Rect ImageNode::imgFrameWithWidth(double width) const {
    const double W = imgSrcWidth, H = imgSrcHeight;
    const double s = width / (imgWidthRatio * W);
    return {imgXRatio * W * s, imgYRatio * H * s, W * s, H * s};
}

gfx::Size ImageNode::nodeSizeWithMaxSize(gfx::Size size) const {
    const double r = contentTargetRatio();
    if (size.height < size.width / r) return {size.height * r, size.height};
    return {size.width, size.width / r};
}

gfx::Size ImageNode::nodeSizeWithWidth(double w) const { return {w, w / contentTargetRatio()}; }
gfx::Size ImageNode::nodeSizeWithHeight(double h) const { return {contentTargetRatio() * h, h}; }

gfx::Rect ImageNode::contentBoundsWithSize(gfx::Size size) const {
    const double w = size.width, h = size.height, k = contentScale();
    if (device_) {
        const double d = device_->deviceRatio();
        if (h != 0 && w / h > d) return {0, 0, h * k * d, h * k};
        return {0, 0, w * k, d != 0 ? w * k / d : 0};
    }
    if (k >= 1) return {0, 0, w, h};
    const double width = std::min(w, h) * k;
    return {0, 0, width, width / contentTargetRatio()};
}

gfx::Rect ImageNode::maskFrameWithSize(gfx::Size size) const {
    const double w = size.width, h = size.height;
    if (!device_ || device_->width() == 0 || device_->height() == 0) return {0, 0, w, h};
    // The fractions are formed in single precision, as the published frames were.
    const float left = float(device_->paddingLeft()), top = float(device_->paddingTop());
    const float right = float(device_->paddingRight()), bottom = float(device_->paddingBottom());
    const float width = float(device_->width()), height = float(device_->height());
    return {w * (left / width), h * (top / height), w * (1 - (left + right) / width), h * (1 - (top + bottom) / height)};
}

bool ImageNode::emptyNode() const { return !asset && !image && filePath.empty(); }

// --- PhotoNode -------------------------------------------------------------------------------------

std::vector<std::shared_ptr<PhotoNode>> PhotoNode::photoNodesWithAssets(const std::vector<photos::Asset>& assets) {
    std::vector<std::shared_ptr<PhotoNode>> out;
    for (const photos::Asset& a : assets) {
        auto n = std::make_shared<PhotoNode>();
        n->asset = a;
        n->srcWidth = a.pixelWidth;
        n->srcHeight = a.pixelHeight;
        out.push_back(std::move(n));
    }
    return out;
}

gfx::Rect PhotoNode::frameWithSize(gfx::Size size) {
    if (ratioRect.size.width > 0)
        return {srcWidth * ratioRect.origin.x, srcHeight * ratioRect.origin.y, srcWidth * ratioRect.size.width,
                srcHeight * ratioRect.size.height};
    const double w = size.width, h = size.height;
    const double c = srcWidth * srcHeight > 0 ? srcWidth / srcHeight : 1;
    const double r = w * h > 0 ? w / h : 1;
    if (r > c) {
        x = 0;
        y = (w / c - h) / 2;
        targetWidth = w;
        targetHeight = w / c;
    } else {
        y = 0;
        x = (w - h * c) / 2;
        targetHeight = h;
        targetWidth = h * c;
    }
    if (targetWidth > 0 && targetHeight > 0) ratioRect = {x / targetWidth, y / targetHeight, w / targetWidth, h / targetHeight};
    return {x, y, targetWidth, targetHeight};
}

}  // namespace vl
