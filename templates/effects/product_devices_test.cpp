// The product phones (75, 83): layouts by their tables, the vertical drag kept across a layout,
// the tap that unlocks one photo, the device tool, the blurred middle photo and the export.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/effects/effects.h"
#include "templates/effects/product_five_lab_view.h"
#include "templates/effects/product_three_view.h"
#include "toolkit/device_manager.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

gfx::RGBA8 slotColour(std::size_t i) {
    const gfx::RGBA8 colours[] = {{220, 40, 40, 255}, {40, 200, 80, 255}, {40, 60, 210, 255}, {230, 200, 30, 255}, {160, 40, 200, 255}};
    return colours[i % 5];
}

class ProductDevicesTest : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerEffects();
    }
    template <class T>
    static std::shared_ptr<T> editable(vl::LabType type, gfx::Size size) {
        auto lab = std::dynamic_pointer_cast<T>(vl::LabRegistry::shared().makeEditable(type));
        EXPECT_TRUE(lab);
        if (!lab) return nullptr;
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, size});
        lab->setupViews();
        return lab;
    }
};

TEST_F(ProductDevicesTest, EverySlotHasACopyOfTheThirdIPhone) {
    host::testing::Harness h("phone-390");
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    ASSERT_GT(phones.size(), 2u);
    for (const auto& [type, count] : {std::pair<vl::LabType, std::size_t>{75, 3}, {83, 5}}) {
        SCOPED_TRACE(type);
        for (bool thumb : {true, false}) {
            auto lab = vl::LabRegistry::shared().makeLab(type, thumb);
            ASSERT_TRUE(lab);
            ASSERT_EQ(lab->nodeArray.size(), count);
            EXPECT_EQ(lab->isUserInteractionEnabled(), !thumb);
            for (const auto& node : lab->nodeArray) {
                ASSERT_TRUE(node->device);
                EXPECT_NE(node->device, phones[2]);                 // a copy, never the catalogue's model
                EXPECT_EQ(node->device->mId, phones[2]->mId);
                EXPECT_EQ(node->borderType, 1);
                EXPECT_DOUBLE_EQ(node->targetRatio, phones[2]->contentRatio());
                EXPECT_FALSE(node->image() || node->demoImg() || node->asset());   // slots stay empty
            }
        }
    }
}

TEST_F(ProductDevicesTest, ThreePhonesByTheirCentreTableAndTheDragIsKept) {
    host::testing::Harness h("phone-390");
    auto lab = ui::make<vl::ProductThreeView>(gfx::Rect{}, false);
    lab->allowLoadImage = false;
    lab->setFrame({0, 100, 400, 300});
    h.window()->addSubview(lab);
    lab->setupViews();
    const double r = lab->deviceRatioAt(0), A = 300 * r;
    ASSERT_EQ(lab->frameArray.size(), 3u);
    const double xs[] = {200 - 0.6 * A, 200, 200 + 0.6 * A};
    const double ys[] = {300 - 300 * double(0.2f), 300 - 300 * double(0.4f), 300 - 300 * double(0.3f)};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(lab->frameArray[i].midX(), xs[i], 1e-6) << i;
        EXPECT_NEAR(lab->frameArray[i].midY(), ys[i], 1e-6) << i;
        EXPECT_NEAR(lab->frameArray[i].height(), 300, 1e-9) << i;
    }
    EXPECT_EQ(lab->subviews().back(), lab->containerViewArray[1]);   // the middle phone in front
    // Drag phone 0 up by 60 points where it shows alone (left of the middle phone).
    const gfx::Rect f0 = lab->frameArray[0];
    const gfx::Point from{f0.x() + 6, 100 + 250};
    h.drag(from, {from.x + 25, from.y - 60}, 10);
    h.runUntilIdle(1);
    EXPECT_NEAR(lab->centerYArray()[0], double(0.2f) + 0.2, 0.005);
    EXPECT_NEAR(lab->frameArray[0].midX(), xs[0], 1e-6);            // vertical only
    lab->setupViews();
    EXPECT_NEAR(lab->frameArray[0].midY(), ys[0] - 60, 1.5);
}

TEST_F(ProductDevicesTest, TapUnlocksOnePhotoAndReTapLocksAll) {
    host::testing::Harness h("phone-390");
    auto lab = ui::make<vl::ProductFiveLabView>(gfx::Rect{}, false);
    lab->setFrame({0, 100, 390, 300});
    h.window()->addSubview(lab);
    lab->setupViews();
    h.runUntilIdle(1);
    int selected = 0;
    lab->selectBlock = [&selected](const vl::LabNodePtr&) { ++selected; };
    const auto centreOf = [&](std::size_t i) {
        const gfx::Rect f = lab->frameArray[i];
        return gfx::Point{f.midX(), 100 + f.midY()};
    };
    h.tap(centreOf(0));
    h.runUntilIdle(1);
    EXPECT_EQ(lab->editingIndex(), 0);
    EXPECT_EQ(lab->containerViewArray[0]->layer()->borderWidth(), 2);
    EXPECT_EQ(lab->containerViewArray[1]->layer()->borderWidth(), 0);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(lab->itemViewArray[i]->imageView()->isUserInteractionEnabled(), i == 0) << i;
    h.tap(centreOf(0));
    h.runUntilIdle(1);
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(lab->containerViewArray[0]->layer()->borderWidth(), 0);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(lab->itemViewArray[i]->imageView()->isUserInteractionEnabled()) << i;
    EXPECT_EQ(selected, 2);
}

TEST_F(ProductDevicesTest, FivePhonesNarrowedAndTheDeviceTool) {
    host::testing::Harness h("phone-390");
    struct Case { gfx::Size canvas; bool narrowed; };
    for (const Case& c : {Case{{900, 300}, false}, Case{{390, 400}, true}}) {
        SCOPED_TRACE(c.canvas.width);
        auto lab = editable<vl::ProductFiveLabView>(83, c.canvas);
        const double r = lab->deviceRatioAt(0);
        const double hgt = c.narrowed ? (c.canvas.width - 60 - 12) / 3 / r : c.canvas.height - 60;
        const double u = hgt * double(float(lab->nodeArray[0]->device->width()) / float(lab->nodeArray[0]->device->height()));
        const double W = c.canvas.width, H = c.canvas.height, s = 6;
        const gfx::Point centres[] = {{W / 2, H / 2}, {W / 2 - s - u, H / 2 - s / 2 - hgt / 2}, {W / 2 + s + u, H / 2 - s / 2 - hgt / 2},
                                      {W / 2 - s - u, H / 2 + s / 2 + hgt / 2}, {W / 2 + s + u, H / 2 + s / 2 + hgt / 2}};
        ASSERT_EQ(lab->frameArray.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_NEAR(lab->frameArray[i].height(), hgt, 1e-6) << i;
            EXPECT_NEAR(lab->frameArray[i].midX(), centres[i].x, 1e-6) << i;
            EXPECT_NEAR(lab->frameArray[i].midY(), centres[i].y, 1e-6) << i;
        }
        if (c.narrowed) EXPECT_NEAR(lab->frameArray[2].maxX() - lab->frameArray[1].x(), W - 60, 1e-6);
    }
    // The device tool gives every slot a copy of the picked model and re-crops every photo.
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    auto lab = editable<vl::ProductFiveLabView>(83, {390, 300});
    const vl::DeviceModelPtr picked = phones.front();
    lab->setDevice(picked);
    for (const auto& node : lab->nodeArray) {
        EXPECT_EQ(node->device->mId, picked->mId);
        EXPECT_NE(node->device, picked);
        EXPECT_DOUBLE_EQ(node->targetRatio, picked->contentRatio());
    }
    lab->setDevice(nullptr);   // no deselection: the devices stay
    for (const auto& node : lab->nodeArray) EXPECT_TRUE(node->device);
    // The set-up's Auto height: three columns across the width.
    const double r = lab->deviceRatioAt(0);
    EXPECT_NEAR(lab->canvasSizeForWidth(390, 1000).height, 60 + (390 - 60 - 12) / 3 / r, 1e-9);
}

TEST_F(ProductDevicesTest, MiddlePhotoBlursTheBackgroundUnlessOneIsChosen) {
    host::testing::Harness h("phone-390");
    auto lab = editable<vl::ProductThreeView>(75, {400, 300});
    lab->allowLoadImage = true;
    lab->nodeArray[1]->setupWithPhoto(solidPicture(300, 600, slotColour(1)), lab->nodeArray[1]->targetRatio);
    lab->reloadDataAtIndex(1);
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_TRUE(lab->bgImage);
    EXPECT_TRUE(lab->bgBlurImage);
    // A chosen background stays.
    auto other = editable<vl::ProductThreeView>(75, {400, 300});
    other->allowLoadImage = true;
    other->editSettings([](vl::LabSettings& s) { s.bgIdx = 3; });
    other->nodeArray[1]->setupWithPhoto(solidPicture(300, 600, slotColour(1)), other->nodeArray[1]->targetRatio);
    other->reloadDataAtIndex(1);
    ASSERT_TRUE(h.runUntilIdle(10));
    EXPECT_FALSE(other->bgImage);
}

TEST_F(ProductDevicesTest, ExportsDrawTheMiddlePhoneOnTopAtExactlyTheReportedSize) {
    for (const char* device : {"phone-390", "phone-375"}) {
        for (vl::LabType type : {75, 83}) {
            SCOPED_TRACE(std::string(device) + " " + std::to_string(type));
            host::testing::Harness h(device);
            auto lab = std::dynamic_pointer_cast<vl::ProductDeviceTemplate>(vl::LabRegistry::shared().makeEditable(type));
            ASSERT_TRUE(lab);
            lab->allowLoadImage = false;
            lab->setFrame({0, 0, 400, 300});
            lab->setupViews();
            for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
                lab->nodeArray[i]->setupWithPhoto(solidPicture(300, 600, slotColour(i)), lab->nodeArray[i]->targetRatio);
            vl::LabExportJob job = lab->exportJob(900);
            EXPECT_EQ(job.size(), gfx::Size(1200, 900));
            vl::LabExportResult result = job.render();
            ASSERT_TRUE(result.image);
            EXPECT_EQ(result.image->pixelSize(), gfx::Size(1200, 900));
            EXPECT_EQ(result.missingPhotoCount, 0);
            const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/product_" + std::to_string(type) + "_" + device + ".png";
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*result.image)).ok());
            const double f = 3;
            for (std::size_t i = 0; i < lab->nodeArray.size(); ++i) {
                const gfx::Rect fr = lab->frameArray[i], sc = lab->itemViewArray[i]->frame();
                const double x = fr.x() + sc.midX(), y = std::min(fr.y() + sc.midY(), 290.0);
                if (type == 75 && i != 1) continue;   // the side phones' middles lie under the middle one
                EXPECT_TRUE(near(result.image->pixelAt(int(x * f), int(y * f)), slotColour(i), 8)) << i;
            }
            if (type == 75) {
                // Where a side phone shows beside the middle one.
                const gfx::Rect f0 = lab->frameArray[0], s0 = lab->itemViewArray[0]->frame();
                EXPECT_TRUE(near(result.image->pixelAt(int((f0.x() + s0.x() + 8) * f), int(280 * f)), slotColour(0), 8));
            }
        }
    }
    // A library photo deleted behind the library's back is counted.
    host::testing::Harness h("phone-390");
    const auto jpeg = gfx::encodeJPEG(*solidPicture(300, 600, slotColour(0)), 0.9);
    ASSERT_TRUE(base::files::writeFileAtomically((root / "gone.jpg").string(), jpeg).ok());
    openLibrary();
    auto lab = editable<vl::ProductThreeView>(75, {400, 300});
    lab->nodeArray[2]->setupWithPhoto(assetNamed("gone.jpg"), lab->nodeArray[2]->targetRatio);
    fs::rename(root / "gone.jpg", tmp / "gone.jpg");
    EXPECT_EQ(lab->exportJob(600).render().missingPhotoCount, 1);
}

}  // namespace
