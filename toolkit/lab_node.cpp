#include "toolkit/lab_node.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "toolkit/date_function.h"
#include "toolkit/node_images.h"

namespace vl {

LabNode::LabNode()
    : nid(PublicFunction::getNowNumber()), titleNode(TextNode::make()), watermark(WatermarkNode::make()) {
    titleNode->textColorArray = {gfx::Color::displayP3(0, 0, 0, 1)};
    titleNode->fontType = FontStyleTypeMedium;
    titleNode->alignment = 1;
    titleNode->wording = base::localized("Vistaloom Pro");
}

std::shared_ptr<LabNode> LabNode::nodeWithIndex(std::int64_t labIndex) {
    auto node = make();
    node->labIndex = labIndex;
    node->nid += labIndex;
    return node;
}

void LabNode::setDemoImg(gfx::ImagePtr image) {
    demoImg_ = std::move(image);
    if (demoImg_) {
        srcWidth_ = demoImg_->size().width;
        srcHeight_ = demoImg_->size().height;
    }
}

void LabNode::setAsset(std::optional<photos::Asset> asset) {
    asset_ = std::move(asset);
    if (asset_) {
        srcWidth_ = asset_->pixelWidth;
        srcHeight_ = asset_->pixelHeight;
    }
}

void LabNode::setImage(gfx::ImagePtr image) {
    image_ = std::move(image);
    if (image_) {
        srcWidth_ = image_->size().width;
        srcHeight_ = image_->size().height;
    }
}

void LabNode::setupWithPhoto(const PhotoItem& photo, double ratio) {
    setDemoImg(nullptr);
    if (auto* asset = std::get_if<photos::Asset>(&photo)) setAsset(*asset);
    else setAsset(std::nullopt);
    if (auto* image = std::get_if<gfx::ImagePtr>(&photo)) setImage(*image);
    else setImage(nullptr);
    reloadWithTargetRatio(ratio);
}

void LabNode::reloadWithTargetRatio(double t) {
    targetRatio = t;
    const double W = srcWidth(), H = srcHeight();
    double cw = W, ch = H, x = 0, y = 0;
    if (t > 0) {
        clipped = true;
        if (W / H < t) {
            ch = W / t;
            y = (ch - H) / 2;
        } else {
            cw = H * t;
            x = (cw - W) / 2;
        }
    }
    xRatio = x / W;
    yRatio = y / H;
    widthRatio = cw / W;
    heightRatio = ch / H;
}

gfx::Rect LabNode::frameWithWidth(double w) const {
    const double W = srcWidth(), H = srcHeight();
    const double s = w / (widthRatio * W);
    return {xRatio * W * s, yRatio * H * s, W * s, H * s};
}

gfx::Rect LabNode::clipRect() const {
    const double W = srcWidth(), H = srcHeight();
    return {std::abs(xRatio) * W, std::abs(yRatio) * H, widthRatio * W, heightRatio * H};
}

void LabNode::setupBoundsWithMaxWidth(double m) {
    const double a = targetRatio > 0 ? targetRatio : srcRatio();
    bounds = a <= 1 ? gfx::Rect{0, 0, m, m / a} : gfx::Rect{0, 0, a * m, m};
}

bool LabNode::emptyNode() const { return !asset_ && !image_ && !demoImg_; }

std::string LabNode::textFontName() const {
    const std::string& original = titleNode ? titleNode->fontName : std::string();
    std::string name = original;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("-bold") == std::string::npos) name += "-Bold";
    return gfx::Font::named(name, 18) ? name : original;
}

void LabNode::loadPhoneImage() {
    ColorModelPtr colour = device ? device->colorModel() : nullptr;
    gfx::ConstBitmapPtr bitmap = colour ? node_images::bundleBitmap(colour->fileName) : nullptr;
    if (bitmap && device->landscape) bitmap = node_images::quarterTurned(bitmap);
    phoneImageRef = std::move(bitmap);
}

}  // namespace vl
