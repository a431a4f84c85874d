#include "toolkit/text_node.h"

#include <gtest/gtest.h>

#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/layer.h"

namespace {

using vl::TextNode;

TEST(TextNode, NewNodeDefaults) {
    auto node = TextNode::make();
    EXPECT_EQ(node->fontName, "HelveticaNeue");
    EXPECT_EQ(node->fontSize, 40);
    EXPECT_EQ(node->fontType, vl::FontStyleTypeRegular);
    EXPECT_EQ(node->alignment, 1);
    ASSERT_EQ(node->textColorArray.size(), 1u);
    EXPECT_EQ(node->textColor(), gfx::Color::displayP3(1, 1, 1, 1));
    EXPECT_EQ(node->paddingLeft, 15);
    EXPECT_EQ(node->paddingTop, 10);
    EXPECT_TRUE(node->show);
    EXPECT_FALSE(node->tempFrame);
    EXPECT_EQ(node->ratioCenter, gfx::Point(0.5, 0.5));
    EXPECT_EQ(node->strokeColor, gfx::Color::displayP3(0, 0, 0, 1));
    EXPECT_FALSE(node->tid.empty());
    EXPECT_EQ(node->tid.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_GT(std::stoll(node->tid), 700000000000LL);   // milliseconds since 2001, not seconds
}

TEST(TextNode, FontsResolveNamedFacesOrFallBackToTheSystemFont) {
    const std::string system = gfx::Font::systemFontName();
    struct Case {
        const char* name;
        long type;
        const char* expectedName;        // nullptr: the system font
        gfx::FontWeight systemWeight;
        bool italic;
    };
    const Case cases[] = {
        {"HelveticaNeue", 0, "HelveticaNeue-Regular", gfx::FontWeight::Regular, false},
        {"Helvetica Neue", 2, "HelveticaNeue-Bold", gfx::FontWeight::Bold, false},
        {"HelveticaNeue-Bold", 0, "HelveticaNeue-Regular", gfx::FontWeight::Regular, false},  // suffix stripped
        {"HelveticaNeue", 4, "HelveticaNeue-Semibold", gfx::FontWeight::Semibold, false},
        {"HelveticaNeue", 9, "HelveticaNeue", gfx::FontWeight::Regular, false},              // no suffix
        {"No Such Family", 2, nullptr, gfx::FontWeight::Bold, false},
        {"No Such Family", 1, nullptr, gfx::FontWeight::Medium, false},
        {"Inter", 2, nullptr, gfx::FontWeight::Bold, false},     // part of the system font's name
        {"Inter", 3, nullptr, gfx::FontWeight::Regular, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
        auto node = TextNode::make();
        node->fontName = c.name;
        node->fontType = c.type;
        node->fontSize = 24;
        gfx::Font font = node->textFont();
        EXPECT_EQ(font.pointSize(), 24);
        if (c.expectedName) {
            EXPECT_FALSE(font.isSystemFont());
            EXPECT_EQ(font.fontName(), c.expectedName);
        } else {
            EXPECT_TRUE(font.isSystemFont());
            EXPECT_EQ(font.weight(), c.systemWeight);
            EXPECT_EQ(font.italic(), c.italic);
        }
    }
    ASSERT_NE(system.find("Inter"), std::string::npos);
}

TEST(TextNode, AttributedTextCarriesStrokeShadowAndStoresTheFont) {
    auto node = TextNode::make();
    auto plain = node->attributedTextWithLineSpacing(5);
    EXPECT_EQ(node->wording, " ");   // none becomes one blank
    ASSERT_TRUE(node->font);
    auto a = plain.attributesAt(0);
    EXPECT_EQ(a.strokeWidth, 0);
    EXPECT_FALSE(a.strokeColor);
    EXPECT_FALSE(a.shadow);
    EXPECT_EQ(a.paragraphStyle->lineSpacing, 5);
    EXPECT_EQ(a.paragraphStyle->alignment, gfx::TextAlignment::Center);
    EXPECT_EQ(*a.foregroundColor, node->textColor());

    node->wording = "Hi";
    node->strokeWidth = 3;
    node->strokeColor = gfx::Color::p3(255, 0, 0);
    node->shadowRadius = 4;
    node->shadowColor = gfx::Color::p3(0, 0, 255);
    node->alignment = 2;
    auto styled = node->attributedTextWithLineSpacing(0).attributesAt(1);
    EXPECT_EQ(styled.strokeWidth, -3);   // negative: filled and outlined
    EXPECT_EQ(*styled.strokeColor, gfx::Color::p3(255, 0, 0));
    ASSERT_TRUE(styled.shadow);
    EXPECT_EQ(styled.shadow->blurRadius, 4);
    EXPECT_EQ(styled.shadow->color, gfx::Color::p3(0, 0, 255));
    EXPECT_EQ(styled.paragraphStyle->alignment, gfx::TextAlignment::Right);
}

TEST(TextNode, BoundsAreTheMeasuredTextPlusPaddings) {
    auto node = TextNode::make();
    node->wording = "Hello\nWorld";
    node->setupBounds();
    gfx::Rect measured = gfx::boundingRect(node->attributedTextWithLineSpacing(0), {2147483647.0, 2147483647.0});
    EXPECT_DOUBLE_EQ(node->bounds.size.width, measured.size.width + 30);
    EXPECT_DOUBLE_EQ(node->bounds.size.height, measured.size.height + 20);
    EXPECT_GT(measured.size.height, 80);   // two lines of 40 pt

    node->wording = "";
    node->setupBounds();
    gfx::Rect placeholder = gfx::boundingRect(node->emptyAttributedText(), {2147483647.0, 2147483647.0});
    EXPECT_EQ(node->emptyAttributedText().string(), "Text");
    EXPECT_DOUBLE_EQ(node->bounds.size.width, placeholder.size.width + 30);
    EXPECT_DOUBLE_EQ(node->bounds.size.height, placeholder.size.height + 20);

    node->tempFrame = true;
    node->bounds = {0, 0, 12, 34};
    node->wording = "A much longer wording";
    node->setupBounds();
    EXPECT_EQ(node->bounds, gfx::Rect(0, 0, 12, 34));
}

TEST(TextNode, GradientLayerStopsAndDirections) {
    auto node = TextNode::make();
    node->bounds = {0, 0, 130, 60};
    node->textColorArray = {gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 255, 0), gfx::Color::p3(0, 0, 255)};
    node->direction = vl::GradientDirectionVertical;
    auto layer = ui::GradientLayer::make();
    node->setupGradientLayer(*layer);
    EXPECT_EQ(layer->locations(), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(layer->frame(), gfx::Rect(15, 10, 100, 40));
    EXPECT_EQ(layer->startPoint(), gfx::Point(0.5, 0));
    EXPECT_EQ(layer->endPoint(), gfx::Point(0.5, 1));
    for (long d : {0L, 2L, 7L}) {
        auto [s, e] = vl::gradientPointsForDirection(d);
        EXPECT_EQ(s, d == 0 ? gfx::Point(0, 0.5) : gfx::Point(0, 0));
        EXPECT_EQ(e, d == 0 ? gfx::Point(1, 0.5) : gfx::Point(1, 1));
    }
}

// Draws the node's text as a view would: the attributed string in the box inside the paddings.
gfx::ImagePtr drawNode(TextNode& node) {
    auto text = node.attributedTextWithLineSpacing(0);
    return gfx::renderImage(node.bounds.size, false, 1, [&](gfx::BitmapContext& ctx) {
        gfx::drawText(text, gfx::Rect{15, 10, node.bounds.size.width - 30, node.bounds.size.height - 20}, ctx);
    });
}

// The colour of the leftmost and rightmost inked pixels of the middle row band.
std::pair<gfx::RGBA8, gfx::RGBA8> inkEnds(const gfx::Image& image) {
    gfx::RGBA8 left{}, right{};
    int leftX = 1 << 30, rightX = -1;
    const int w = static_cast<int>(image.pixelSize().width), h = static_cast<int>(image.pixelSize().height);
    for (int y = h / 3; y < 2 * h / 3; ++y) {
        for (int x = 0; x < w; ++x) {
            gfx::RGBA8 p = image.pixelAt(x, y);
            if (p.a < 250) continue;
            if (x < leftX) { leftX = x; left = p; }
            if (x > rightX) { rightX = x; right = p; }
        }
    }
    return {left, right};
}

TEST(TextNode, TwoColoursFillTheGlyphsWithAGradientPicture) {
    auto node = TextNode::make();
    node->wording = "MMMMMM";
    node->textColorArray = {gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 0, 255)};
    node->setupBounds();
    ASSERT_TRUE(node->textMaskImage);
    EXPECT_EQ(node->textMaskImage->scale(), 2);
    // The picture covers the text area (whole pixels at scale 2).
    EXPECT_NEAR(node->textMaskImage->size().width, node->bounds.size.width - 30, 0.5);
    EXPECT_NEAR(node->textMaskImage->size().height, node->bounds.size.height - 20, 0.5);
    EXPECT_TRUE(node->attributedTextWithLineSpacing(0).attributesAt(0).foregroundColor->isPattern());

    auto image = drawNode(*node);
    ASSERT_TRUE(image);
    auto [left, right] = inkEnds(*image);
    EXPECT_GT(left.r, 180);
    EXPECT_LT(left.b, 90);
    EXPECT_GT(right.b, 180);
    EXPECT_LT(right.r, 90);

    // Back to one colour: the solid colour again.
    node->textColorArray = {gfx::Color::p3(0, 255, 0)};
    node->setupBounds();
    EXPECT_FALSE(node->textMaskImage);
    auto [l2, r2] = inkEnds(*drawNode(*node));
    EXPECT_EQ(l2, (gfx::RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(r2, (gfx::RGBA8{0, 255, 0, 255}));
}

TEST(TextNode, AMaskPhotoStaysTheFillPicture) {
    auto bitmap = gfx::Bitmap::create(8, 8);
    bitmap->fill({0, 200, 0, 255});
    auto photo = gfx::Image::make(bitmap);
    auto node = TextNode::make();
    node->textColorArray = {gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 0, 255)};
    node->setMaskImage(photo);
    EXPECT_EQ(node->textMaskImage, photo);
    node->wording = "Mask";
    node->setupBounds();
    EXPECT_EQ(node->textMaskImage, photo);
    node->setMaskImage(nullptr);
    EXPECT_FALSE(node->textMaskImage);
}

TEST(TextNode, CopiesAreEqualAndIndependent) {
    auto node = TextNode::make();
    node->wording = "First";
    node->fontName = "Helvetica Neue";
    node->strokeWidth = 2;
    node->textColorArray = {gfx::Color::p3(1, 2, 3), gfx::Color::p3(4, 5, 6)};
    node->bounds = {0, 0, 50, 20};
    auto photo = gfx::Image::make(gfx::Bitmap::create(4, 4));
    node->setMaskImage(photo);
    auto copy = node->copiedNode();
    ASSERT_NE(copy, node);
    EXPECT_EQ(copy->tid, node->tid);
    EXPECT_EQ(copy->wording, node->wording);
    EXPECT_EQ(copy->fontName, node->fontName);
    EXPECT_EQ(copy->strokeWidth, 2);
    EXPECT_EQ(copy->textColorArray, node->textColorArray);
    EXPECT_EQ(copy->bounds, node->bounds);
    EXPECT_EQ(copy->maskImage(), photo);
    EXPECT_EQ(copy->textMaskImage, photo);
    copy->wording = "Second";
    copy->textColorArray.pop_back();
    EXPECT_EQ(node->wording, "First");
    EXPECT_EQ(node->textColorArray.size(), 2u);
}

}  // namespace
