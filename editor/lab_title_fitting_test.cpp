// Title fitting of the blur-text template: only smaller, whole sizes, one line, and nothing for a
// canvas without area.
#include "editor/lab_title_fitting.h"

#include <gtest/gtest.h>

#include "toolkit/text_node.h"

namespace {

using namespace vl;

std::shared_ptr<TextNode> title(const char* wording, std::int64_t fontSize) {
    auto node = TextNode::make();
    node->wording = wording;
    node->fontSize = fontSize;
    node->setupBounds();
    return node;
}

TEST(LabTitleFitting, ShrinksToAWholeSizeThatFitsOneLine) {
    auto node = title("A long title for a small canvas", 80);
    ASSERT_TRUE(fitTitleToCanvas(*node, {60, 40}));
    EXPECT_LT(node->fontSize, 80);
    EXPECT_GT(node->fontSize, 0);
    // A canvas the fitted title already fits leaves it alone.
    const auto fitted = node->fontSize;
    EXPECT_FALSE(fitTitleToCanvas(*node, {2000, 2000}));
    EXPECT_EQ(node->fontSize, fitted);
}

TEST(LabTitleFitting, NeverGrowsAndSkipsEmptyCanvases) {
    auto node = title("Hi", 20);
    EXPECT_FALSE(fitTitleToCanvas(*node, {800, 800}));
    EXPECT_EQ(node->fontSize, 20);
    auto big = title("A long title for a small canvas", 80);
    for (gfx::Size empty : {gfx::Size{0, 40}, gfx::Size{60, 0}, gfx::Size{-5, 40}}) {
        EXPECT_FALSE(fitTitleToCanvas(*big, empty));
        EXPECT_EQ(big->fontSize, 80);
    }
}

}  // namespace
