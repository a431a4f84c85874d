#include "toolkit/lab_node.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/base/localization.h"

namespace {

using vl::LabNode;

TEST(LabNode, NewNodeDefaults) {
    auto node = LabNode::make();
    EXPECT_EQ(node->srcWidth(), 720);
    EXPECT_EQ(node->srcHeight(), 720);
    EXPECT_EQ(node->srcRatio(), 1);
    EXPECT_EQ(node->clipRect(), gfx::Rect(0, 0, 720, 720));
    EXPECT_EQ(node->targetRatio, 0);
    EXPECT_FALSE(node->clipped);
    EXPECT_EQ(node->bgIdx, -1);
    EXPECT_EQ(node->ratioCenter, gfx::Point(0.5, 0.5));
    EXPECT_EQ(node->contentRatio, 0.5);
    EXPECT_TRUE(node->emptyNode());
    EXPECT_GT(node->nid, 700000000000LL);
    ASSERT_TRUE(node->titleNode);
    EXPECT_EQ(node->titleNode->wording, base::localized("Vistaloom Pro"));
    EXPECT_EQ(node->titleNode->textColorArray, std::vector<gfx::Color>{gfx::Color::displayP3(0, 0, 0, 1)});
    EXPECT_EQ(node->titleNode->fontType, vl::FontStyleTypeMedium);
    EXPECT_EQ(node->titleNode->alignment, 1);
    ASSERT_TRUE(node->watermark);
    EXPECT_NE(node->watermark, LabNode::make()->watermark);
}

TEST(LabNode, CentreCropsAsFractionsOfTheSource) {
    struct Case {
        double w, h, target;
        double x, y, cw, ch;
    };
    const Case cases[] = {
        {4000, 3000, 1, -0.125, 0, 0.75, 1},
        {3000, 4000, 1, 0, -0.125, 1, 0.75},
        {4000, 3000, 4.0 / 3.0, 0, 0, 1, 1},    // the source's own ratio
        {1000, 1000, 0.5, -0.25, 0, 0.5, 1},
        {1000, 1000, 2, 0, -0.25, 1, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.target));
        LabNode node;
        node.setSrcWidth(c.w);
        node.setSrcHeight(c.h);
        node.reloadWithTargetRatio(c.target);
        EXPECT_NEAR(node.xRatio, c.x, 1e-12);
        EXPECT_NEAR(node.yRatio, c.y, 1e-12);
        EXPECT_NEAR(node.widthRatio, c.cw, 1e-12);
        EXPECT_NEAR(node.heightRatio, c.ch, 1e-12);
        EXPECT_TRUE(node.clipped);
    }

    LabNode node;
    node.setSrcWidth(4000);
    node.setSrcHeight(3000);
    node.reloadWithTargetRatio(1);
    EXPECT_EQ(node.clipRect(), gfx::Rect(500, 0, 3000, 3000));
    EXPECT_EQ(node.frameWithWidth(300), gfx::Rect(-50, 0, 400, 300));
    node.reloadWithTargetRatio(0);
    EXPECT_EQ(node.clipRect(), gfx::Rect(0, 0, 4000, 3000));
    EXPECT_TRUE(node.clipped);   // kept from the earlier crop
}

TEST(LabNode, SourcesSetTheSizeAndBadSizesReadAsOne) {
    LabNode node;
    node.setSrcWidth(0);
    node.setSrcHeight(-5);
    EXPECT_EQ(node.srcWidth(), 1);
    EXPECT_EQ(node.srcHeight(), 1);
    node.reloadWithTargetRatio(2);
    EXPECT_TRUE(std::isfinite(node.yRatio));

    photos::Asset asset;
    asset.localIdentifier = "a";
    asset.pixelWidth = 4032;
    asset.pixelHeight = 3024;
    node.setupWithPhoto(asset, 1);
    EXPECT_EQ(node.srcWidth(), 4032);
    EXPECT_TRUE(node.asset());
    EXPECT_FALSE(node.image());
    EXPECT_NEAR(node.widthRatio, 0.75, 1e-12);

    auto image = gfx::Image::make(gfx::Bitmap::create(200, 100));
    node.setDemoImg(image);
    node.setupWithPhoto(image, 0);
    EXPECT_FALSE(node.asset());
    EXPECT_FALSE(node.demoImg());
    EXPECT_EQ(node.srcWidth(), 200);
    EXPECT_EQ(node.srcHeight(), 100);

    node.setupWithPhoto(std::monostate{}, 0);   // neither: empty, size kept
    EXPECT_TRUE(node.emptyNode());
    EXPECT_EQ(node.srcWidth(), 200);
}

TEST(LabNode, FreeSlotBoundsKeepTheShorterSide) {
    LabNode node;
    node.targetRatio = 2;
    node.setupBoundsWithMaxWidth(100);
    EXPECT_EQ(node.bounds, gfx::Rect(0, 0, 200, 100));
    node.targetRatio = 0.5;
    node.setupBoundsWithMaxWidth(100);
    EXPECT_EQ(node.bounds, gfx::Rect(0, 0, 100, 200));
    node.targetRatio = 0;   // the source's own ratio, 1
    node.setupBoundsWithMaxWidth(80);
    EXPECT_EQ(node.bounds, gfx::Rect(0, 0, 80, 80));
}

TEST(LabNode, BoldCaptionFontName) {
    struct Case { const char* name; const char* expected; };
    const Case cases[] = {
        {"Helvetica Neue", "HelveticaNeue-Bold"},
        {"HelveticaNeue-BOLD", "HelveticaNeue-BOLD"},     // already bold: no suffix
        {"Helvetica Neue-Bold", "HelveticaNeue-Bold"},
        {"No Such Font", "No Such Font"},                 // unchanged, blanks included
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabNode node;
        node.titleNode->fontName = c.name;
        EXPECT_EQ(node.textFontName(), c.expected);
    }
}

TEST(LabNode, IdsDifferWhenSlotsAreMadeTogether) {
    std::set<std::int64_t> ids;
    std::vector<vl::LabNodePtr> nodes;
    for (int i = 0; i < 9; ++i) nodes.push_back(LabNode::nodeWithIndex(i));
    for (const auto& n : nodes) ids.insert(n->nid);
    EXPECT_EQ(ids.size(), nodes.size());
    EXPECT_EQ(nodes[4]->labIndex, 4);
}

TEST(LabNode, DeviceFramePictureTurnsForLandscape) {
    auto& manager = vl::DeviceManager::sharedInstance();
    ASSERT_FALSE(manager.modelArray.empty());
    LabNode node;
    node.device = manager.modelArray.front()->copiedModel();
    node.loadPhoneImage();
    ASSERT_TRUE(node.phoneImageRef);
    const int w = node.phoneImageRef->width(), h = node.phoneImageRef->height();
    node.device->landscape = true;
    node.loadPhoneImage();
    ASSERT_TRUE(node.phoneImageRef);
    EXPECT_EQ(node.phoneImageRef->width(), h);
    EXPECT_EQ(node.phoneImageRef->height(), w);

    node.device->colorArray.clear();   // no colour variant: no picture
    node.loadPhoneImage();
    EXPECT_FALSE(node.phoneImageRef);
}

}  // namespace
