// The staggered menu collages (42, 43): one class made with its lab type, the two staggers fitted
// both ways, the demo thumbnails, the set-up's canvases, the catalogue row, and exports of exactly
// the reported size measured by their pixels (the corner rule), read back from a saved file and
// counting a photo deleted behind the library's back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/menu_collage_view.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::MenuCollageView;

// Collects what the command prints to standard output. A pipe that cannot be opened gives an empty
// string and the exit status is not looked at, so a caller learns of a failed command only through
// the text it compares.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// One flat colour makes the pixel checks independent of how a photo is scaled or cropped into its
// slot: whichever part is shown, the slot's middle has the colour given here. The Display P3
// colour space matches the profile name read back from the saved file further down.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Gives each slot of 0 to 8 a colour of its own, so a photo drawn in the wrong slot fails a pixel
// check. The case picks the dominant channels and v separates slots within a case: slots 0, 3 and
// 6 get v 40, 151 and 82. The remainder keeps v from 40 to 219, inside a byte.
gfx::RGBA8 slotColour(std::size_t i) {
    const std::uint8_t v = std::uint8_t(40 + (i * 37) % 180);
    switch (i % 3) {
    case 0: return {220, v, 40, 255};
    case 1: return {40, 200, v, 255};
    default: return {v, 50, 210, 255};
    }
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
// Each channel is tint * 0.8 + 255 * 0.2: red 235 gives 188 + 51 = 239, green 239 gives 242.2 and
// blue 242 gives 244.6, rounded to 245. An empty slot exports this, so it changes with the tint.
const gfx::RGBA8 kTintOverWhite{239, 242, 245, 255};   // the canvas tint at 0.8 over white

double maxY(const gfx::Rect& r) { return r.y() + r.height(); }
double maxX(const gfx::Rect& r) { return r.x() + r.width(); }

class MenuCollages : public photos::testing::LibraryFixture {
protected:
    // The tests find labs 42 and 43 through the shared registries, so registerCollageB has to run
    // before a test body. The test's thread is marked as the main one first, before the tests make
    // views on it.
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    // Makes an editable lab through the registry and lays it out with image loading off. The frame
    // is set before setupViews because the layout reads the bounds. The nodes stay unbound, so a
    // test that checks bound views or exports photos calls reloadDataAtIndex(-1) itself.
    static std::shared_ptr<MenuCollageView> laidOut(vl::LabType type, gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<MenuCollageView>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }

    static vl::LabSetupContext context(vl::LabType type, double width, double maxHeight) {
        vl::LabSetupContext c{};
        c.labType = type;
        c.minWidth = width;
        c.viewWidth = width;
        c.maxContainerHeight = maxHeight;
        return c;
    }
};

// Runs both types through makeLab in both modes, since the thumb flag selects a second set of
// paddings and spacing. Right and bottom paddings are compared with left and top because the lab's
// creation record gives only the latter two.
TEST_F(MenuCollages, MadeWithItsTypeAndThumbnailsShowTheDemoPhotos) {
    host::testing::Harness h("phone-390");
    for (vl::LabType type : {42L, 43L}) {
        for (bool thumb : {false, true}) {
            SCOPED_TRACE(std::to_string(type) + (thumb ? " thumb" : " editable"));
            auto lab = std::dynamic_pointer_cast<MenuCollageView>(vl::LabRegistry::shared().makeLab(type, thumb));
            ASSERT_TRUE(lab);
            EXPECT_EQ(lab->labType, type);
            const vl::LabSettings& s = lab->settings();
            EXPECT_EQ(s.canvasRatio, -1);
            EXPECT_EQ(s.canvasRatioString, "Auto");
            EXPECT_TRUE(s.autoCanvasRatio && s.allowItemRatio && s.allowPaper && s.allowCanvasRatio);
            EXPECT_EQ(s.itemRatio, 1);
            EXPECT_EQ(s.itemRatioString, "1:1");
            EXPECT_EQ(s.paddingTop, thumb ? 10 : 30);
            EXPECT_EQ(s.paddingLeft, thumb ? 10 : 30);
            EXPECT_EQ(s.paddingBottom, s.paddingTop);
            EXPECT_EQ(s.paddingRight, s.paddingLeft);
            EXPECT_EQ(s.itemSpacing, thumb ? 3 : 10);
            EXPECT_EQ(s.itemCorner, 0);
            EXPECT_EQ(s.maxNodeCount, 9);
            EXPECT_TRUE(lab->ratioArray.empty());
            ASSERT_EQ(lab->nodeArray.size(), 9u);
            ASSERT_EQ(lab->itemViewArray.size(), 9u);
            for (std::size_t i = 0; i < 9; ++i) {
                SCOPED_TRACE(i);
                const auto& node = lab->nodeArray[i];
                EXPECT_EQ(node->targetRatio, 1);
                EXPECT_EQ(node->nid, lab->nodeArray[0]->nid + std::int64_t(i));
                // The slot view keeps its own tint.
                EXPECT_EQ(lab->itemViewArray[i]->itemTintColor(), gfx::Color::p3(235, 239, 242, 1));
                // A thumbnail shows demo photo i + 1, bound when it is made; an editable one is empty
                // and unbound until the editor reloads it.
                EXPECT_EQ(node->emptyNode(), !thumb);
                EXPECT_EQ(lab->itemViewArray[i]->node() == node, thumb);
            }
            if (thumb) EXPECT_NE(lab->nodeArray[8]->image(), nullptr);
        }
    }
    // The two thumbnails show the same nine pictures.
    auto up = vl::LabRegistry::shared().makeThumb(42), down = vl::LabRegistry::shared().makeThumb(43);
    // Compares the image objects, not their pixels: demo photo i + 1 has to be the very same
    // object in both thumbnails.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(up->nodeArray[i]->image(), down->nodeArray[i]->image()) << i;
}

TEST_F(MenuCollages, BothStaggersFitByWidthOrByHeight) {
    host::testing::Harness h("phone-390");
    struct Case {
        vl::LabType type;
        gfx::Size canvas;
        bool heightBound;
    };
    // The height at which a 390 wide canvas has no slack: 390 - 60 of padding - 20 of gaps leaves
    // 310, a slot is 103.33, and 3.5 slots + 20 + 60 make 441.67.
    const double autoHeight = 3.5 * (310 / 3.0) + 20 + 60;
    const Case cases[] = {
        {42, {390, autoHeight}, false}, {43, {390, autoHeight}, false},
        {42, {390, 700}, false},        {43, {600, 400}, true},
        {42, {600, 400}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.canvas.height));
        auto lab = laidOut(c.type, c.canvas);
        const auto& f = lab->frameArray;
        ASSERT_EQ(f.size(), 9u);
        const double s = 10;
        // The expected frames are worked out here apart from the view's code. For 600 by 400 the
        // height binds: v is 320 / 3.5 = 91.43 and x0 is (600 - 274.29 - 20) / 2 = 152.86. For 390
        // by 700 the width binds, v is 103.33 and y0 is (700 - 361.67 - 20) / 2 = 159.17.
        const double v = c.heightBound ? (c.canvas.height - 60 - 2 * s) / 3.5 : (c.canvas.width - 60 - 2 * s) / 3;
        const double x0 = c.heightBound ? (c.canvas.width - 3 * v - 2 * s) / 2 : 30;
        const double y0 = c.heightBound ? 30 : (c.canvas.height - 3.5 * v - 2 * s) / 2;
        const double outer = c.type == 43 ? y0 : y0 + v / 2, middle = c.type == 43 ? y0 + v / 2 : y0;
        for (std::size_t i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            const std::size_t column = i / 3, row = i % 3;
            EXPECT_NEAR(f[i].width(), v, 1e-9);
            EXPECT_NEAR(f[i].height(), v, 1e-9);
            EXPECT_NEAR(f[i].x(), x0 + double(column) * (v + s), 1e-9);
            EXPECT_NEAR(f[i].y(), (column == 1 ? middle : outer) + double(row) * (v + s), 1e-9);
            EXPECT_NEAR(lab->itemViewArray[i]->frame().x(), f[i].x(), 1e-9);
            EXPECT_NEAR(lab->itemViewArray[i]->frame().y(), f[i].y(), 1e-9);
        }
        // The content is three rows and a half plus two gaps, inside the paddings.
        EXPECT_NEAR(std::max(maxY(f[2]), maxY(f[5])) - std::min(f[0].y(), f[3].y()), 3.5 * v + 2 * s, 1e-9);
        // Slots 2 and 5 are the last of the left and middle columns, so the sign of their
        // difference tells the two staggers apart.
        if (c.type == 42)
            EXPECT_NEAR(maxY(f[2]) - maxY(f[5]), v / 2, 1e-9);   // the outer columns end half a slot lower
        else
            EXPECT_NEAR(maxY(f[5]) - maxY(f[2]), v / 2, 1e-9);   // the middle one does
        // The space right of the last column equals the space left of the first, so the content is
        // centred across.
        EXPECT_NEAR(maxX(f[8]) + x0, c.canvas.width, 1e-9);
    }
}

TEST_F(MenuCollages, ItemRatioCornerAndBinding) {
    host::testing::Harness h("phone-390");
    auto lab = laidOut(42, {390, 700});
    // The layout binds no node: the editor's reload does.
    EXPECT_EQ(lab->itemViewArray[4]->node(), nullptr);
    lab->reloadDataAtIndex(-1);
    EXPECT_EQ(lab->itemViewArray[4]->node(), lab->nodeArray[4]);
    // The item ratio re-targets all nine nodes and re-shapes every slot.
    lab->setItemRatio(4.0 / 3.0);
    lab->setupViews();
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(lab->nodeArray[i]->targetRatio, 4.0 / 3.0, 1e-12) << i;
        EXPECT_NEAR(lab->frameArray[i].width() / lab->frameArray[i].height(), 4.0 / 3.0, 1e-9) << i;
    }
    // The corner slider rounds the slot views at once.
    lab->setItemCorner(1);
    // No setupViews runs in between, so the radius must come from setItemCorner itself.
    EXPECT_EQ(lab->itemViewArray[0]->layer()->cornerRadius(), 1);
}

TEST_F(MenuCollages, SetUpCanvasesAndOneInstancePerType) {
    host::testing::Harness h("phone-390");
    struct Case {
        vl::LabType type;
        const char* ratioString;   // nullptr: Auto
        double itemRatio, width, maxHeight;
        gfx::Size expected;
    };
    // The slot width when the width binds. Where the Auto height passes the cap, the size is
    // solved from the height: 400 gives slots 91.43 high and a canvas 354.29 wide at ratio 1,
    // 285.71 at 0.75. A fixed ratio ignores the slots: 3:4 would be 520 high at 390, so the cap
    // makes it 300 by 400.
    const double c = (390 - 60 - 20) / 3.0;
    const Case cases[] = {
        {42, nullptr, 1, 390, 800, {390, 3.5 * c + 20 + 60}},
        {43, nullptr, 1, 390, 800, {390, 3.5 * c + 20 + 60}},
        {42, nullptr, 1, 390, 400, {3 * (400 - 60 - 20) / 3.5 + 60 + 20, 400}},
        {43, nullptr, 4.0 / 3.0, 390, 800, {390, 3.5 * c * 0.75 + 20 + 60}},
        {43, nullptr, 0.75, 390, 400, {3 * 0.75 * (400 - 60 - 20) / 3.5 + 60 + 20, 400}},
        {42, "4:3", 1, 390, 800, {390, 292.5}},
        {43, "3:4", 1, 390, 400, {300, 400}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + " " + std::to_string(k.maxHeight) + " " + std::to_string(k.itemRatio));
        auto setup = vl::LabSetupRegistry::shared().setupFor(k.type);
        ASSERT_TRUE(setup && setup->create && setup->size);
        vl::LabSetupContext ctx = context(k.type, k.width, k.maxHeight);
        auto lab = std::dynamic_pointer_cast<MenuCollageView>(setup->create(ctx));
        ASSERT_TRUE(lab);
        EXPECT_EQ(lab->labType, k.type);
        EXPECT_FALSE(lab->thumb());
        lab->allowLoadImage = false;
        if (k.ratioString) {
            const std::string label = k.ratioString;
            const double ratio = label == "4:3" ? 4.0 / 3.0 : 0.75;
            lab->editSettings([&](vl::LabSettings& s) {
                s.canvasRatio = ratio;
                s.canvasRatioString = label;
            });
        }
        if (k.itemRatio != 1) lab->setItemRatio(k.itemRatio);
        const gfx::Size size = setup->size(*lab, ctx);
        EXPECT_NEAR(size.width, k.expected.width, 1e-6);
        EXPECT_NEAR(size.height, k.expected.height, 1e-6);
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        if (!k.ratioString) {
            // An Auto canvas has no slack: the staggered content touches all four paddings.
            const auto& f = lab->frameArray;
            EXPECT_NEAR(std::min(f[0].y(), f[3].y()), 30, 1e-6);
            EXPECT_NEAR(std::max(maxY(f[2]), maxY(f[5])), size.height - 30, 1e-6);
            EXPECT_NEAR(f[0].x(), 30, 1e-6);
            EXPECT_NEAR(maxX(f[8]), size.width - 30, 1e-6);
        }
    }
    // One record serves both types, each with its own instance.
    auto up = vl::LabSetupRegistry::shared().setupFor(42), down = vl::LabSetupRegistry::shared().setupFor(43);
    ASSERT_TRUE(up && down);
    // The two types share one record object, and only the key made from the type keeps their
    // instances apart.
    EXPECT_EQ(up, down);
    EXPECT_NE(up->keyFor(42), up->keyFor(43));
}

TEST_F(MenuCollages, CatalogueRowFramesTheContent) {
    host::testing::Harness h("phone-390");
    for (vl::LabType type : {42L, 43L}) {
        SCOPED_TRACE(type);
        const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(type);
        ASSERT_TRUE(row && row->height && row->cappedWidth);
        auto lab = std::dynamic_pointer_cast<MenuCollageView>(vl::LabRegistry::shared().makeThumb(type));
        ASSERT_TRUE(lab);
        const vl::LabThumbInput in = vl::LabThumbInput::of(*lab);
        // At 170 wide with thumbnail padding 10 and spacing 3, a slot is (170 - 20 - 6) / 3 = 48
        // and the row is 3.5 * 48 + 6 + 20 = 194 high. Feeding 194 to cappedWidth has to lead back
        // to 170, so the two row functions are checked as inverses.
        const double w = 170, hgt = row->height(in, w);
        EXPECT_NEAR(hgt, 3.5 * ((170 - 20 - 6) / 3.0) + 6 + 20, 1e-9);
        lab->setFrame({0, 0, w, hgt});
        lab->setupViews();
        const auto& f = lab->frameArray;
        EXPECT_NEAR(std::min(f[0].y(), f[3].y()), 10, 1e-6);
        EXPECT_NEAR(std::max(maxY(f[2]), maxY(f[5])), hgt - 10, 1e-6);
        EXPECT_NEAR(row->cappedWidth(in, hgt), w, 1e-6);
        // The thumbnail takes no touches.
        for (const auto& view : lab->itemViewArray) EXPECT_FALSE(view->allowTap());
    }
}

TEST_F(MenuCollages, ExportsTheReportedSizeAndTheCornerRule) {
    host::testing::Harness h("phone-390");
    struct Case {
        vl::LabType type;
        gfx::Size canvas;
        double width;
        std::int64_t corner;
    };
    const double autoHeight = 3.5 * (310 / 3.0) + 20 + 60;
    // The corners stand on both sides of the limit: 0 and 1 export square photos, 12 rounded ones.
    // The fractional width 1080.5 checks the truncation, as 600 by 400 has to give 1620 by 1080
    // and not 1621 by 1081.
    const Case cases[] = {
        {42, {390, autoHeight}, 1080, 0}, {43, {390, autoHeight}, 1080, 1}, {42, {390, autoHeight}, 1080, 12},
        {43, {600, 400}, 1080.5, 12},     {42, {600, 400}, 1080.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " corner " + std::to_string(c.corner) + " " + std::to_string(c.canvas.width));
        auto lab = laidOut(c.type, c.canvas);
        for (std::size_t i = 0; i < 8; ++i)   // the last slot stays empty
            lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
        lab->reloadDataAtIndex(-1);
        lab->setItemCorner(c.corner);
        vl::LabExportJob job = lab->exportJob(c.width);
        const double r = c.canvas.width / c.canvas.height, m = c.width;
        const gfx::Size expected = r > 1 ? gfx::Size(std::trunc(r * m), std::trunc(m)) : gfx::Size(std::trunc(m), std::trunc(m / r));
        EXPECT_EQ(job.size(), expected);
        // A change after prepare does not reach the render.
        lab->setItemCorner(c.corner > 1 ? 0 : 30);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.image->pixelSize(), expected);
        EXPECT_EQ(result.missingPhotoCount, 0);
        EXPECT_FALSE(result.imageInfo);
        // Pixels per point from the untruncated width, as exportSize computes it; dividing the
        // truncated size instead would shift the sample points slightly.
        const double k = r > 1 ? m / c.canvas.height : m / c.canvas.width;
        const auto& f = lab->frameArray;
        for (std::size_t i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(near(result.image->pixelAt(int(f[i].midX() * k), int(f[i].midY() * k)), i < 8 ? slotColour(i) : kTintOverWhite, 8));
            if (i == 8) continue;
            // Rounded only above 1: the slot's very corner is paper, else the photo.
            const gfx::RGBA8 corner = result.image->pixelAt(int(f[i].x() * k) + 2, int(f[i].y() * k) + 2);
            EXPECT_TRUE(near(corner, c.corner > 1 ? kWhite : slotColour(i), 8)) << int(corner.r) << "," << int(corner.g) << "," << int(corner.b);
        }
        // The stagger's free corner and the gaps are paper.
        const gfx::Rect free = c.type == 42 ? f[0] : f[3];
        // A quarter slot above the lowered column's first slot lies in the middle of the half slot
        // that the stagger leaves free: over the left column in 42, over the middle one in 43.
        EXPECT_TRUE(near(result.image->pixelAt(int(free.midX() * k), int((free.y() - free.height() / 4) * k)), kWhite, 2));
        // Five points past the left column is the middle of the 10 point gap.
        EXPECT_TRUE(near(result.image->pixelAt(int((maxX(f[0]) + 5) * k), int(f[1].midY() * k)), kWhite, 2));
        EXPECT_TRUE(near(result.image->pixelAt(2, 2), kWhite, 2));
        EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/menu_export_" + std::to_string(c.type) + "_" +
                                                         std::to_string(int(c.canvas.width)) + "_corner" + std::to_string(c.corner) + ".png",
                                                     gfx::encodePNG(*result.image))
                        .ok());
    }
}

TEST_F(MenuCollages, ReadBackMissingAndReplacedPhotos) {
    host::testing::Harness h("phone-390");
    const gfx::RGBA8 kReplaced{250, 250, 20, 255};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(gfx::writeImageFile((root / ("p" + std::to_string(i) + ".jpg")).string(),
                                        *solidPicture(400, 300, i < 9 ? slotColour(std::size_t(i)) : kReplaced), gfx::ImageFileType::JPEG,
                                        0.95, nullptr));
    openLibrary();
    for (vl::LabType type : {42L, 43L}) {
        SCOPED_TRACE(type);
        // The square canvas makes the export 1080 by 1080 at a scale of 1080 / 390, which the file
        // check and the sample points below rely on.
        auto lab = laidOut(type, {390, 390});
        for (std::size_t i = 0; i < 9; ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed("p" + std::to_string(i) + ".jpg"), lab->nodeArray[i]->targetRatio);
        lab->reloadDataAtIndex(-1);
        lab->setItemCorner(8);
        vl::LabExportResult result = lab->exportJob(1080).render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        EXPECT_FALSE(result.imageInfo);   // no metadata, on every export
        const fs::path path = tmp / ("menu" + std::to_string(type) + ".jpg");
        ASSERT_TRUE(vl::PublicFunction::saveImage(result.image, nullptr, path.string()));
        // Reads size and colour profile from the saved file with separate command-line tools, so
        // the check does not lean on the library's own decoder. Both must be installed, as a
        // missing one leaves its part of the text empty. The final newline in the expected text is
        // exiftool's.
        EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                      runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription '" + path.string() + "'"),
                  "1080x1080 Display P3\n");
        const double k = 1080 / 390.0;
        const gfx::Rect f4 = lab->frameArray[4];
        // A photo replaced between two exports shows its new picture.
        lab->nodeArray[4]->setupWithPhoto(assetNamed("p9.jpg"), lab->nodeArray[4]->targetRatio);
        vl::LabExportResult second = lab->exportJob(1080).render();
        ASSERT_TRUE(second.image);
        EXPECT_TRUE(near(second.image->pixelAt(int(f4.midX() * k), int(f4.midY() * k)), kReplaced, 10));
        // Slot 3 is a control: replacing the photo in slot 4 must leave its neighbour's picture as
        // it was.
        EXPECT_TRUE(near(second.image->pixelAt(int(lab->frameArray[3].midX() * k), int(lab->frameArray[3].midY() * k)), slotColour(3), 8));
        // A photo deleted behind the library's back is counted, on this export and not the last;
        // its slot shows the empty fill.
        fs::rename(root / "p2.jpg", tmp / "p2.jpg");
        vl::LabExportResult again = lab->exportJob(1080).render();
        // A missing photo does not stop the render: the image still comes back, with the count
        // raised and ok() false.
        EXPECT_EQ(again.missingPhotoCount, 1);
        EXPECT_FALSE(again.ok());
        ASSERT_TRUE(again.image);
        const gfx::Rect f2 = lab->frameArray[2];
        EXPECT_TRUE(near(again.image->pixelAt(int(f2.midX() * k), int(f2.midY() * k)), kTintOverWhite, 8));
        // The file goes back because the next type loads the same p2.jpg.
        fs::rename(tmp / "p2.jpg", root / "p2.jpg");
    }
}

}  // namespace
