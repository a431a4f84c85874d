// Person masks through the toolkit: the segmentation's mask arrives on the main queue as alpha
// (transparent for a photo without people, opaque on a seeded figure), and label maps of a model
// become masks of the asked size. Writes a mask sheet under the build folder (filter-pictures/).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/screen.h"
#include "platform/vision/person_segmentation.h"
#include "toolkit/person_masks.h"

namespace vl {
namespace {

using vision::FeatureValueObservation;
using vision::ModelRequest;
using vision::MultiArray;
using vision::OtherObservation;

TEST(PersonMaskHelpers, ThePhotoWithoutPeopleGivesATransparentMaskOnTheMainQueue) {
    auto photo = gfx::imageWithContentsOfFile("/usr/share/wallpapers/Path/contents/images/1280x800.jpg");
    if (!photo) GTEST_SKIP() << "plasma-workspace-wallpapers is not installed";
    gfx::ImagePtr mask;
    std::string backend;
    bool onMain = false;
    DeepTextHelper::runVision(photo, [&](const gfx::ImagePtr& m, const std::string& b) {
        mask = m;
        backend = b;
        onMain = base::DispatchQueue::isMainThread();
    });
    base::MainLoop::runUntilIdle(60);
    ASSERT_TRUE(mask);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(backend, "classical");
    EXPECT_EQ(mask->pixelSize().width, 512);
    for (int y = 0; y < mask->bitmapHeight(); y += 7)
        for (int x = 0; x < mask->bitmapWidth(); x += 7) ASSERT_EQ(mask->pixelAt(x, y).a, 0) << x << "," << y;
}

TEST(PersonMaskHelpers, LabelMaps) {
    const double s = ui::Screen::main().scale();
    // 4 x 3 labels, one row apart by 4 elements: the middle two of the second row are a person.
    MultiArray labels{{4, 3}, {4, 1}, {0, 0, 0, 0, 0, 7, 7, 0, 0, 0, 0, 0}};
    struct Case {
        const char* name;
        ModelRequest request;
        bool called;
    } cases[] = {
        {"no results", {}, false},
        {"another kind", {{OtherObservation{"rectangles"}}}, false},
        {"a mixed list", {{FeatureValueObservation{labels}, OtherObservation{"x"}}}, false},
        {"no multi-array", {{FeatureValueObservation{}}}, false},
        {"labels", {{FeatureValueObservation{labels}}}, true},
        {"all background", {{FeatureValueObservation{MultiArray{{4, 3}, {4, 1}, std::vector<std::int32_t>(12, 0)}}}}, true},
    };
    for (const Case& c : cases) {
        gfx::ImagePtr out;
        bool called = false;
        VisionHelper::handleWithRequest(c.request, {40, 30}, [&](const gfx::ImagePtr& i) {
            called = true;
            out = i;
        });
        EXPECT_EQ(called, c.called) << c.name;
        if (!c.called) continue;
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->pixelSize(), (gfx::Size{40 * s, 30 * s})) << c.name;
        const bool person = std::string(c.name) == "labels";
        // The second row of labels, second column: 10 to 20 points across, 10 to 20 down.
        EXPECT_EQ(out->pixelAt(int(15 * s), int(15 * s)).a, person ? 255 : 0) << c.name;
        EXPECT_EQ(out->pixelAt(int(5 * s), int(15 * s)).a, 0) << c.name;
        EXPECT_EQ(out->pixelAt(int(15 * s), int(5 * s)).a, 0) << c.name;
    }
}

TEST(PersonMaskHelpers, AMaskSheet) {
    // A seeded figure and its mask, side by side, for review.
    auto b = gfx::Bitmap::create(200, 150, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool figure = (std::abs(x - 100) < 20 && y > 50) || ((x - 100) * (x - 100) + (y - 35) * (y - 35) < 225);
            b->setPixel(x, y, figure ? gfx::RGBA8{150, 50, 40, 255} : gfx::RGBA8{210, 220, 230, 255});
        }
    vision::PersonSegmentationRequest r;
    r.detect = false;
    r.seeds = {{0.3, 0.1, 0.4, 0.9}};
    const vision::PersonMask m = r.perform(gfx::Image::make(b));
    ASSERT_TRUE(m.mask);
    auto sheet = gfx::Bitmap::create(400, 150, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            sheet->row(y)[x] = b->row(y)[x];
            sheet->row(y)[x + 200] = m.mask->row(y)[x];
        }
    const auto dir = std::filesystem::current_path() / "filter-pictures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(gfx::writeImageFile((dir / "mask-sheet.png").string(), *gfx::Image::make(sheet), gfx::ImageFileType::PNG));
    EXPECT_EQ(m.mask->row(100)[100] & 255, 255u);
    EXPECT_EQ(m.mask->row(100)[20] & 255, 0u);
}

}  // namespace
}  // namespace vl
