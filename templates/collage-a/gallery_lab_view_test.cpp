// The gallery strip (14): its cards in both layouts, the editor's sizing, captions edited in place
// through real taps and typing, and its export: the whole strip, captions as text (a gradient when
// they have two colours), and a card whose photo is gone kept in its place.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/gallery_lab_view.h"
#include "toolkit/text_node.h"

namespace {

using photos::testing::near;

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kColours[] = {{220, 60, 40, 255}, {40, 180, 70, 255}, {50, 70, 210, 255}, {200, 180, 30, 255}};

class GalleryStrip : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
    // An editable gallery with pictures of the given ratios added as the editor adds them.
    static std::shared_ptr<vl::GalleryLabView> gallery(const std::vector<double>& ratios, std::int64_t layout) {
        auto lab = std::dynamic_pointer_cast<vl::GalleryLabView>(vl::LabRegistry::shared().makeEditable(14));
        EXPECT_TRUE(lab);
        lab->setLayout(layout);
        lab->allowLoadImage = true;
        for (std::size_t i = 0; i < ratios.size(); ++i) {
            auto node = vl::LabNode::make();
            node->nid += std::int64_t(i);
            node->setupWithPhoto(solidPicture(int(300 * ratios[i]), 300, kColours[i % 4]), ratios[i]);
            lab->nodeArray.push_back(node);
        }
        lab->reloadData();
        lab->allowLoadImage = false;
        return lab;
    }
    // The count of dark pixels (a caption's glyphs) in a rectangle of the picture.
    static int darkPixels(const gfx::Image& image, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const gfx::RGBA8 p = image.pixelAt(x, y);
                if (p.r < 100 && p.g < 100 && p.b < 100) ++count;
            }
        return count;
    }
};

TEST_F(GalleryStrip, CardsInBothLayoutsAndTheEditorsSize) {
    // Row: two photos of 0.75 and 1.5 are as high as each other, 1 : 2 in width.
    auto row = gallery({0.75, 1.5}, 0);
    const gfx::Size rowSize = row->canvasSizeForWidth(390, 500, 390);
    EXPECT_DOUBLE_EQ(rowSize.height, 500);
    EXPECT_DOUBLE_EQ(rowSize.width, std::min(390.0, 30 + 120 + 2.25 * (500 - 170)));
    row->setFrame({0, 0, 390, 500});
    row->setupViews();
    ASSERT_EQ(row->itemViewArray.size(), 2u);
    const gfx::Rect a = row->itemViewArray[0]->frame(), b = row->itemViewArray[1]->frame();
    EXPECT_DOUBLE_EQ(a.height(), b.height());
    EXPECT_DOUBLE_EQ(a.height(), 500 - 120 - 50 + 50);
    EXPECT_NEAR(b.width(), 2 * a.width(), 1e-9);
    EXPECT_DOUBLE_EQ(b.x(), a.maxX() + 30);
    EXPECT_DOUBLE_EQ(row->viewSize.width, b.maxX() + 60);
    EXPECT_TRUE(row->isScrollEnabled());   // wider than the canvas
    // Inside a card: the photo on top at its ratio, the 34-point caption line at the bottom.
    EXPECT_NEAR(row->itemViewArray[0]->photoView->frame().height(), a.width() / 0.75, 1e-9);
    EXPECT_DOUBLE_EQ(row->itemViewArray[0]->titleView->frame().y(), a.height() - 34);

    // Column with one photo: the canvas is the photo at the inner width, the band and both paddings.
    auto column = gallery({0.75}, 1);
    const gfx::Size one = column->canvasSizeForWidth(390, 2000, 390);
    EXPECT_DOUBLE_EQ(one.height, 270 / 0.75 + 50 + 120);
    EXPECT_DOUBLE_EQ(one.width, 390);
    column->setFrame({gfx::Point{}, one});
    column->setupViews();
    EXPECT_EQ(column->itemViewArray[0]->frame(), (gfx::Rect{60, 60, 270, 270 / 0.75 + 50}));
    EXPECT_FALSE(column->isScrollEnabled());
    // Capped by the height: narrower at the photo's ratio.
    const gfx::Size capped = column->canvasSizeForWidth(390, 400, 390);
    EXPECT_DOUBLE_EQ(capped.height, 400);
    EXPECT_DOUBLE_EQ(capped.width, 0.75 * (400 - 170) + 120);

    // Up to 16 cards, then no more adding.
    auto full = gallery(std::vector<double>(15, 1.0), 0);
    EXPECT_TRUE(full->settings().enableAdd);
    full->allowLoadImage = true;
    full->nodeArray.push_back(vl::LabNode::make());
    full->reloadData();
    EXPECT_FALSE(full->settings().enableAdd);
    EXPECT_EQ(full->itemViewArray.size(), 16u);

    // The empty editable canvas shows its placeholder with three cards.
    auto empty = gallery({}, 0);
    empty->setFrame({0, 0, 390, 500});
    empty->setupViews();
    EXPECT_FALSE(empty->placeholderView->isHidden());
    EXPECT_EQ(empty->placeholderLayer->sublayers().size(), 3u);
    // The thumbnail: four demo cards with 12-point captions, no outlines.
    auto thumb = vl::LabRegistry::shared().makeThumb(14);
    auto* thumbGallery = dynamic_cast<vl::GalleryLabView*>(thumb.get());
    ASSERT_TRUE(thumbGallery);
    thumb->setFrame({0, 0, 350, (350 - 39) * 0.25 / 0.75 + 50});
    thumb->setupViews();
    ASSERT_EQ(thumbGallery->itemViewArray.size(), 4u);
    EXPECT_EQ(thumbGallery->itemViewArray[0]->titleFontSize, 12);
    EXPECT_TRUE(thumbGallery->itemViewArray[0]->titleDashLayer->isHidden());
    EXPECT_NEAR(thumbGallery->itemViewArray[3]->frame().maxX(), 350 - 15, 1e-9);   // the four fill the row
}

TEST_F(GalleryStrip, CaptionEditedInPlace) {
    host::testing::Harness h("phone-390");
    auto lab = gallery({0.75, 1.0}, 0);
    lab->setFrame({0, 100, 390, 500});
    h.window()->addSubview(lab);
    lab->setupViews();
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle(1);
    vl::LabNodePtr edited;
    lab->editBlock = [&edited](const vl::LabNodePtr& node, const std::shared_ptr<ui::TextField>&) { edited = node; };
    const auto& card = lab->itemViewArray[0];
    EXPECT_EQ(card->titleLabel->text(), "Vistaloom Pro");

    h.tap(*card->titleLabel);
    EXPECT_EQ(edited, lab->nodeArray[0]);
    EXPECT_EQ(lab->editingNode, lab->nodeArray[0]);
    EXPECT_TRUE(card->titleLabel->isHidden());
    EXPECT_FALSE(card->titleTextField->isHidden());
    EXPECT_DOUBLE_EQ(card->titleDashLayer->lineWidth(), 2);
    EXPECT_EQ(card->titleDashLayer->strokeColor(), vl::GalleryItemView::highlightColor());

    card->titleTextField->setText("");
    ASSERT_TRUE(h.type("Harbour"));
    ASSERT_TRUE(h.type("\n"));
    EXPECT_EQ(lab->nodeArray[0]->titleNode->wording.value_or(""), "Harbour");
    EXPECT_FALSE(card->titleLabel->isHidden());
    EXPECT_TRUE(card->titleTextField->isHidden());
    EXPECT_EQ(card->titleLabel->text(), "Harbour");
    EXPECT_EQ(lab->nodeArray[1]->titleNode->wording.value_or(""), "Vistaloom Pro");

    lab->endEditingView();
    EXPECT_FALSE(lab->editingNode);
    EXPECT_DOUBLE_EQ(card->titleDashLayer->lineWidth(), 1);
    EXPECT_EQ(card->titleDashLayer->strokeColor(), vl::GalleryItemView::outlineColor());
    // A caption committed empty stays empty.
    h.tap(*card->titleLabel);
    card->titleTextField->setText("");
    ASSERT_TRUE(h.type("\n"));
    EXPECT_EQ(lab->nodeArray[0]->titleNode->wording.value_or("none"), "");
}

TEST_F(GalleryStrip, ExportRendersTheWholeStripWithCaptions) {
    auto lab = gallery({0.75, 1.5, 1.0, 0.75}, 0);
    lab->nodeArray[2]->titleNode->textColorArray = {gfx::Color::displayP3(1, 0, 0, 1), gfx::Color::displayP3(0, 0, 1, 1)};
    lab->setFrame({0, 0, 390, 500});
    lab->setupViews();
    ASSERT_TRUE(lab->isScrollEnabled());
    const double m = 1000, s = m / 500;
    vl::LabExportJob job = lab->exportJob(m);
    const double ph = m - 50 * s - 120 * s;
    double sum = 0;
    for (double r : {0.75, 1.5, 1.0, 0.75}) sum = std::floor(sum + std::floor(r * ph));
    EXPECT_EQ(job.size(), (gfx::Size{std::floor(120 * s + s * 30 * 3 + sum), 1000}));
    gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(m);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixelSize(), job.size());
    ASSERT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/gallery_export.png",
                                                 gfx::encodePNG(*picture)).ok());
    // Every card, the last one (off screen in the view) too, at its place.
    double x = 60 * s;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const double r = lab->nodeArray[i]->targetRatio, pw = r * ph;
        EXPECT_TRUE(near(picture->pixelAt(int(x + pw / 2), int(60 * s + ph / 2)), kColours[i], 8));
        // The caption's band under the photo: dark glyphs, except the gradient caption.
        const int captionTop = int(60 * s + ph), captionBottom = int(captionTop + 50 * s);
        const int dark = darkPixels(*picture, int(x), captionTop, int(x + pw), captionBottom);
        if (i == 2) {
            int red = 0, blue = 0;
            for (int y = captionTop; y < captionBottom; ++y)
                for (int px = int(x); px < int(x + pw); ++px) {
                    const gfx::RGBA8 p = picture->pixelAt(px, y);
                    red += p.r > 150 && p.g < 90 && p.b < 90 ? 1 : 0;
                    blue += p.b > 150 && p.r < 90 && p.g < 90 ? 1 : 0;
                }
            EXPECT_GT(red, 20);
            EXPECT_GT(blue, 20);
        } else {
            EXPECT_GT(dark, 50);
        }
        x += pw + 30 * s;
    }
    EXPECT_NEAR(x - 30 * s + 60 * s, job.size().width, 2);
}

TEST_F(GalleryStrip, AMissingPhotoKeepsItsCardsPlace) {
    ASSERT_TRUE(gfx::writeImageFile((root / "a.jpg").string(), *solidPicture(300, 400, kColours[0]), gfx::ImageFileType::JPEG, 0.95));
    ASSERT_TRUE(gfx::writeImageFile((root / "b.jpg").string(), *solidPicture(300, 400, kColours[1]), gfx::ImageFileType::JPEG, 0.95));
    ASSERT_TRUE(gfx::writeImageFile((root / "c.jpg").string(), *solidPicture(300, 400, kColours[2]), gfx::ImageFileType::JPEG, 0.95));
    openLibrary();
    auto lab = gallery({0.75, 0.75, 0.75}, 1);
    const char* names[] = {"a.jpg", "b.jpg", "c.jpg"};
    for (std::size_t i = 0; i < 3; ++i) lab->nodeArray[i]->setupWithPhoto(assetNamed(names[i]), 0.75);
    lab->setFrame({0, 0, 390, 600});
    lab->setupViews();
    std::filesystem::remove(root / "b.jpg");
    vl::LabExportJob job = lab->exportJob(600);
    vl::LabExportResult result = job.render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->pixelSize(), job.size());
    EXPECT_EQ(result.missingPhotoCount, 1);
    const double s = 600.0 / 390, pw = 600 - 120 * s, ph = pw / 0.75;
    const int cx = int(60 * s + pw / 2);
    const auto centreOf = [&](int k) { return int(60 * s + k * (ph + 50 * s + 30 * s) + ph / 2); };
    EXPECT_TRUE(near(result.image->pixelAt(cx, centreOf(0)), kColours[0], 10));
    EXPECT_TRUE(near(result.image->pixelAt(cx, centreOf(1)), gfx::RGBA8{239, 242, 245, 255}, 8));   // empty, in place
    EXPECT_TRUE(near(result.image->pixelAt(cx, centreOf(2)), kColours[2], 10));   // not moved up
    EXPECT_GT(darkPixels(*result.image, int(60 * s), int(60 * s + ph + (ph + 80 * s)), int(60 * s + pw),
                         int(60 * s + ph + (ph + 80 * s) + 50 * s)),
              50);   // the empty card's caption
}

}  // namespace
