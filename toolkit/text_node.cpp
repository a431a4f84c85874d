#include "toolkit/text_node.h"

#include <algorithm>
#include <cctype>

#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/layer.h"
#include "toolkit/date_function.h"
#include "toolkit/node_images.h"

namespace vl {

namespace {

struct StyleInfo {
    const char* suffix;
    const char* probe;
    gfx::FontWeight weight;
    bool italic;
};

// The name suffix, lower-case probe and system weight of a fontType; null suffix for other values.
StyleInfo styleFor(std::int64_t type) {
    switch (type) {
        case FontStyleTypeRegular: return {"-Regular", "-regular", gfx::FontWeight::Regular, false};
        case FontStyleTypeMedium: return {"-Medium", "-medium", gfx::FontWeight::Medium, false};
        case FontStyleTypeBold: return {"-Bold", "-bold", gfx::FontWeight::Bold, false};
        case FontStyleTypeItalic: return {"-Italic", "-italic", gfx::FontWeight::Regular, true};
        case FontStyleTypeSemibold: return {"-Semibold", "-semibold", gfx::FontWeight::Semibold, false};
        default: return {nullptr, nullptr, gfx::FontWeight::Regular, false};
    }
}

void removeAll(std::string& text, const std::string& part) {
    if (part.empty()) return;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

gfx::TextAlignment alignmentFor(std::int64_t alignment) {
    if (alignment >= 0 && alignment <= 4) return static_cast<gfx::TextAlignment>(alignment);
    return gfx::TextAlignment::Natural;
}

}  // namespace

TextNode::TextNode() : tid(std::to_string(PublicFunction::getNowNumber())) {}

void TextNode::setMaskImage(gfx::ImagePtr image) {
    if (image == maskImage_) return;
    maskImage_ = std::move(image);
    textMaskImage = maskImage_;
}

void TextNode::setMaskAsset(std::optional<photos::Asset> asset) {
    if (asset == maskAsset_) return;
    maskAsset_ = std::move(asset);
    if (!maskAsset_) {
        textMaskImage = nullptr;
        return;
    }
    // The thumbnail arrives on the library's thread: it is handed to the main thread, and kept only
    // when the node still exists and still shows this asset.
    std::weak_ptr<TextNode> weak = weak_from_this();
    if (weak.expired()) return;   // a node outside a shared_ptr cannot receive a later picture
    const photos::Asset requested = *maskAsset_;
    node_images::requestThumb(requested, bounds.size, false, [weak, requested](const gfx::ImagePtr& image) {
        base::DispatchQueue::main().async([weak, requested, image] {
            auto self = weak.lock();
            if (self && self->maskAsset_ == requested) self->textMaskImage = image;
        });
    });
}

gfx::Font TextNode::textFont() const {
    const StyleInfo style = styleFor(fontType);
    const double size = static_cast<double>(fontSize);
    const std::string systemName = gfx::Font::systemFontName();

    std::string family = fontName;
    family.erase(std::remove(family.begin(), family.end(), ' '), family.end());
    for (const char* suffix : {"-Regular", "-Bold", "-Medium", "-Semibold", "-Italic"}) removeAll(family, suffix);

    if (family.empty() || systemName.find(family) == std::string::npos) {
        std::string name = family;
        if (style.suffix && lowered(family).find(style.probe) == std::string::npos) name += style.suffix;
        if (auto named = gfx::Font::named(name, size)) return *named;
    }
    return gfx::Font::systemFont(size, style.weight, style.italic);
}

gfx::Color TextNode::textColor() const {
    return textColorArray.empty() ? gfx::Color::displayP3(1, 1, 1, 1) : textColorArray.front();
}

gfx::AttributedString TextNode::attributedTextWithLineSpacing(double spacing) {
    if (!wording) wording = " ";
    font = textFont();

    gfx::TextAttributes attributes;
    attributes.font = font;
    gfx::ImagePtr pattern = textMaskImage ? node_images::resized(textMaskImage, bounds.size) : nullptr;
    attributes.foregroundColor = pattern ? gfx::Color::pattern(pattern) : textColor();
    gfx::ParagraphStyle paragraph = gfx::ParagraphStyle::defaultStyle();
    paragraph.lineSpacing = spacing;
    paragraph.alignment = alignmentFor(alignment);
    attributes.paragraphStyle = paragraph;
    if (strokeWidth > 0) {
        attributes.strokeColor = strokeColor;
        attributes.strokeWidth = -static_cast<double>(strokeWidth);   // negative: filled and outlined
    }
    if (shadowRadius > 0) {
        gfx::TextShadow shadow;
        shadow.color = shadowColor;
        shadow.blurRadius = static_cast<double>(shadowRadius);
        attributes.shadow = shadow;
    }
    return gfx::AttributedString(*wording, attributes);
}

gfx::AttributedString TextNode::emptyAttributedText() const {
    gfx::TextAttributes attributes;
    attributes.font = textFont();
    attributes.foregroundColor = gfx::Color::displayP3(220.0 / 255, 220.0 / 255, 220.0 / 255, 0.9);
    gfx::ParagraphStyle paragraph = gfx::ParagraphStyle::defaultStyle();
    paragraph.lineSpacing = 5;
    paragraph.alignment = gfx::TextAlignment::Center;
    attributes.paragraphStyle = paragraph;
    return gfx::AttributedString(base::localized("Text"), attributes);
}

void TextNode::setupBounds() {
    if (tempFrame) return;
    gfx::AttributedString text = attributedTextWithLineSpacing(0);
    if (wording->empty()) text = emptyAttributedText();
    const gfx::Rect measured = gfx::boundingRect(text, {2147483647.0, 2147483647.0}, gfx::kTextLineFragmentsAndLeading);
    bounds = {0, 0, measured.size.width + 2.0 * static_cast<double>(paddingLeft),
              measured.size.height + 2.0 * static_cast<double>(paddingTop)};
    setupGradientImage();
}

void TextNode::setupGradientImage() {
    if (maskImage_) return;
    if (textColorArray.size() < 2) {
        textMaskImage = nullptr;
        return;
    }
    auto layer = ui::GradientLayer::make();
    setupGradientLayer(*layer);
    textMaskImage = node_images::layerScreenshot(*layer, 2);
}

void TextNode::setupGradientLayer(ui::GradientLayer& layer) const {
    const double padX = static_cast<double>(paddingLeft), padY = static_cast<double>(paddingTop);
    layer.setFrame({padX, padY, bounds.size.width - 2 * padX, bounds.size.height - 2 * padY});
    auto [start, end] = gradientPointsForDirection(static_cast<long>(direction));
    layer.setStartPoint(start);
    layer.setEndPoint(end);
    layer.setColors(textColorArray);
    std::vector<double> locations;
    const std::size_t n = textColorArray.size();
    for (std::size_t i = 0; i < n; ++i) {
        float location = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        locations.push_back(static_cast<double>(std::min(location, 1.0f)));
    }
    layer.setLocations(std::move(locations));
}

std::shared_ptr<TextNode> TextNode::copiedNode() const {
    auto copy = std::make_shared<TextNode>(*this);
    // The copy is a node of its own: its mask asset loads its own thumbnail.
    copy->maskImage_ = nullptr;
    copy->maskAsset_.reset();
    copy->setMaskImage(maskImage_);
    if (maskAsset_) {
        gfx::ImagePtr fill = copy->textMaskImage;
        copy->setMaskAsset(maskAsset_);
        copy->textMaskImage = fill;   // keeps the current picture until the thumbnail arrives
    }
    return copy;
}

void TextNode::setupWithFontType(std::int64_t type, double, double) {
    fontType = type;
    setupBounds();
}

std::string TextNode::fontStyleString() const {
    switch (fontType) {
        case FontStyleTypeRegular: return base::localized("Regular");
        case FontStyleTypeBold: return base::localized("Bold");
        case FontStyleTypeItalic: return base::localized("Italic");
        default: return {};
    }
}

}  // namespace vl
