// The titled three (21): its layout, the caption lines edited in place (tap, typing, Return, end),
// the text-change observer that leaves other inputs alone, and the export with its caption.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/text_field.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/three_horizontal_view.h"

namespace {

using photos::testing::near;

// The picture is opaque: with NoneSkipFirst the alpha byte of the colour is ignored. It is tagged
// Display P3.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Every test starts in a library fixture with the current thread marked as the main one. The mark
// matters to the export, whose caption picture is made on the main thread, and the registration to
// makeEditable(21), which looks the lab up in the shared registry.
class ThreeHorizontalTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
};

// Both sizes are laid out and compared with frames worked out here from the expected settings, so
// a changed default shows up as a failure as well as a changed formula.
TEST_F(ThreeHorizontalTest, SlotsSitUnderTheCaptionLines) {
    host::testing::Harness h("phone-390");
    // p and t are the side and top paddings, s the gap between slots, sy the gap between caption
    // and slots, th and sh the title and subtitle heights.
    struct Case { bool thumb; double width; double p, t, s, sy, th, sh; };
    const Case cases[] = {{false, 390, 50, 50, 12, 10, 34, 26}, {true, 200, 15, 15, 3, 5, 14, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thumb ? "thumbnail" : "editor");
        auto lab = ui::make<vl::ThreeHorizontalView>(gfx::Rect{}, c.thumb);
        const gfx::Size size = lab->canvasSizeForWidth(c.width, 1000);
        // At 390 points w = (390 - 100 - 24) / 3 = 88.67 and hh = 118.22, so the height is 100 +
        // 34 + 26 + 10 + 118.22 = 288.22. The thumbnail gives 54.67, 72.89 and 131.89. Both stay
        // under the limit of 1000, so the cap plays no part.
        const double w = (c.width - 2 * c.p - 2 * c.s) / 3, hh = w / 0.75;
        EXPECT_NEAR(size.height, 2 * c.t + c.th + c.sh + c.sy + hh, 0.01);
        // The frame comes before setupViews because the layout is made for the view's current
        // size.
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        ASSERT_EQ(lab->frameArray.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const gfx::Rect f = lab->frameArray[i];
            EXPECT_NEAR(f.x(), c.p + double(i) * (w + c.s), 0.01);
            // In the editor the slots start at 50 + 34 + 26 + 10 = 120.
            EXPECT_NEAR(f.y(), c.t + c.th + c.sh + c.sy, 0.01);
            EXPECT_NEAR(f.width(), w, 0.01);
            EXPECT_NEAR(f.height(), hh, 0.01);
        }
        EXPECT_NEAR(lab->topView->frame().width(), c.width - 2 * c.p, 0.01);
        EXPECT_EQ(lab->caption->title.dashLayer->isHidden(), c.thumb) << "outlines only in the editor";
        EXPECT_EQ(lab->titleNode()->wording.value_or(""), base::localized("Vistaloom Pro"));
        EXPECT_FALSE(lab->subtitleNode()->wording.value_or("").empty()) << "today's date";
    }
    // The editor's published numbers at 390 points.
    auto lab = ui::make<vl::ThreeHorizontalView>(gfx::Rect{}, false);
    EXPECT_NEAR(lab->canvasSizeForWidth(390, 1000).height, 288.22, 0.01);
}

TEST_F(ThreeHorizontalTest, CaptionLinesAreEditedInPlace) {
    host::testing::Harness h("phone-390");
    auto lab = ui::make<vl::ThreeHorizontalView>(gfx::Rect{}, false);
    // The canvas ends at about 388 in the window, clear of the other field at 500, so the tap on
    // the title cannot land on that field.
    lab->setFrame({gfx::Point{0, 100}, lab->canvasSizeForWidth(390, 1000)});
    h.window()->addSubview(lab);
    lab->setupViews();
    // Another input with its own undo history, which the caption must leave alone.
    auto other = ui::make<ui::TextField>(gfx::Rect{0, 500, 200, 30});
    h.window()->addSubview(other);
    other->becomeFirstResponder();
    ASSERT_TRUE(h.type("keep"));
    // Checked before any caption editing, so that the same check after typing proves the history
    // survived.
    ASSERT_TRUE(other->undoManager()->canUndo());

    int titleEdits = 0;
    lab->caption->editTitleBlock = [&titleEdits] { ++titleEdits; };
    vl::LabCaptionLine& title = lab->caption->title;
    vl::LabCaptionLine& subtitle = lab->caption->subtitle;

    // A tap on the title's label: its field over it with the keyboard, its outline green at 2.
    h.tap(*title.label);
    // The loop runs until idle before the checks, so work queued by the tap has been done.
    h.runUntilIdle(1);
    EXPECT_EQ(titleEdits, 1);
    EXPECT_TRUE(lab->editingExtraText);
    EXPECT_TRUE(lab->caption->editingTitle);
    EXPECT_FALSE(title.textField->isHidden());
    EXPECT_TRUE(title.label->isHidden());
    EXPECT_DOUBLE_EQ(title.dashLayer->lineWidth(), 2);
    EXPECT_DOUBLE_EQ(subtitle.dashLayer->lineWidth(), 1);
    EXPECT_TRUE(title.textField->isFirstResponder());

    // Typing follows into the node and the hidden label at every keystroke.
    title.textField->setText("");
    // The field was emptied just before, so the wording is exactly what is typed here and not an
    // addition to the earlier title.
    ASSERT_TRUE(h.type("Hello"));
    EXPECT_EQ(title.node->wording.value_or(""), "Hello");
    EXPECT_EQ(title.label->attributedText().string(), "Hello");
    EXPECT_TRUE(other->undoManager()->canUndo()) << "only the caption's own fields are followed";

    // Return commits the line and shows the label; an empty line gets its default back.
    lab->caption->textFieldShouldReturn(*title.textField);
    EXPECT_TRUE(title.textField->isHidden());
    EXPECT_FALSE(title.label->isHidden());
    EXPECT_EQ(title.node->wording.value_or(""), "Hello");
    // Called directly instead of through a tap; editingTitle must then be false, as it tells which
    // of the two lines is being edited.
    lab->subtitleTapAction();
    EXPECT_FALSE(lab->caption->editingTitle);
    EXPECT_DOUBLE_EQ(subtitle.dashLayer->lineWidth(), 2);
    EXPECT_DOUBLE_EQ(title.dashLayer->lineWidth(), 1);
    subtitle.textField->setText("");
    lab->caption->textFieldShouldReturn(*subtitle.textField);
    EXPECT_EQ(subtitle.node->wording.value_or(""), subtitle.defaultString);

    // Ending the editing: labels shown, outlines grey at 1, no caption editing.
    lab->subtitleTapAction();
    // The subtitle is still being edited at this point, so the end has to close an open field by
    // itself, without Return.
    lab->endEditingView();
    EXPECT_FALSE(lab->editingExtraText);
    EXPECT_FALSE(subtitle.label->isHidden());
    EXPECT_TRUE(subtitle.textField->isHidden());
    EXPECT_DOUBLE_EQ(subtitle.dashLayer->lineWidth(), 1);
}

TEST_F(ThreeHorizontalTest, ExportShowsThePhotosAndTheCaption) {
    {
        // 600 by 800 is 3:4, the ratio of the slots. The file is written before openLibrary, so it
        // is already there when the library opens.
        const auto jpeg = gfx::encodeJPEG(*solidPicture(600, 800, {20, 200, 40, 255}), 0.95);
        ASSERT_TRUE(base::files::writeFileAtomically(root / "green.jpg", jpeg).ok());
    }
    openLibrary();
    struct Case { const char* profile; double minWidth; };
    for (const Case c : {Case{"phone-390", 1080}, Case{"phone-375", 1001}}) {
        SCOPED_TRACE(c.profile);
        // Declared before the lab, so it is destroyed after it and the lab never outlives its
        // harness.
        host::testing::Harness h(c.profile);
        auto lab = vl::LabRegistry::shared().makeEditable(21);
        auto* three = dynamic_cast<vl::ThreeHorizontalView*>(lab.get());
        ASSERT_TRUE(three);
        lab->allowLoadImage = false;
        for (const auto& node : lab->nodeArray) node->setupWithPhoto(assetNamed("green.jpg"), 0.75);
        lab->setFrame({gfx::Point{}, three->canvasSizeForWidth(390, 1000)});
        three->titleNode()->wording = "MMMMMMMM";
        lab->setupViews();
        vl::LabExportResult result = lab->exportJob(c.minWidth).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(lab->exportState()->pixelSize, result.image->pixelSize());
        // The minimum applies to the shorter side, which is the height here: the canvas is 390 by
        // 288.22.
        EXPECT_EQ(result.image->pixelSize().height, std::trunc(c.minWidth));
        EXPECT_EQ(result.missingPhotoCount, 0);
        const double k = std::trunc(c.minWidth) / lab->viewSize.height;
        // Turns canvas points into pixels. For 1080, k = 1080 / 288.22 = 3.747, so the middle of
        // slot 1 at (195, 179.11) reads pixel (730, 671).
        auto at = [&](double x, double y) { return result.image->pixelAt(int(x * k), int(y * k)); };
        const gfx::Rect slot = three->frameArray[1];
        // The tolerance of 25 leaves room for JPEG loss and resampling.
        EXPECT_TRUE(near(at(slot.midX(), slot.midY()), {20, 200, 40, 255}, 25)) << "the photo in its slot";
        // Six points past the slot's edge is the middle of the 12-point gap, away from blended
        // edge pixels.
        EXPECT_TRUE(near(at(slot.maxX() + 6, slot.midY()), {255, 255, 255, 255}, 10)) << "the spacing";
        // Some dark pixels of the title over the white canvas, in the caption block only.
        const gfx::Rect block = three->topView->frame();
        int dark = 0;
        for (double x = block.x(); x < block.x() + 120; x += 0.5)
            for (double y = block.y(); y < block.y() + 34; y += 0.5)
                if (at(x, y).r < 80) ++dark;
        // The scan covers only the title's 34 points, so the subtitle cannot make up the count.
        // The eight wide capitals give far more dark samples than the threshold.
        EXPECT_GT(dark, 20) << "the title is drawn";
        EXPECT_TRUE(near(at(block.x() - 20, block.y() + 10), {255, 255, 255, 255}, 10)) << "nothing left of the caption";
    }
}

}  // namespace
