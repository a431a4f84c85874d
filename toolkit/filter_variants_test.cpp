// The filter catalogue's file and library-asset families, FilterOperation and the loader's filter
// jobs: which types each family serves, that every call completes once, cancelling, and one job
// per key (a report always releases its key).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "toolkit/filter_helper.h"
#include "toolkit/filter_operation.h"
#include "toolkit/image_manager.h"

namespace vl {
namespace {

using namespace photos::testing;

bool samePixels(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    if (!a || !b || a->bitmapWidth() != b->bitmapWidth() || a->bitmapHeight() != b->bitmapHeight()) return false;
    for (int y = 0; y < a->bitmapHeight(); ++y)
        for (int x = 0; x < a->bitmapWidth(); ++x)
            if (a->bitmap()->row(y)[x] != b->bitmap()->row(y)[x]) return false;
    return true;
}

class VariantsFixture : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        writeBytes(root / "IMG_0001.JPG", jpegWithOrientation(*markedPicture(80, 60), 1));
        openLibrary();
        asset = assetNamed("IMG_0001.JPG");
        ImageManager::sharedInstance().setThumbRequestObserver([this](const photos::Asset&, gfx::Size, bool) { ++thumbRequests; });
    }
    void TearDown() override {
        ImageManager::sharedInstance().operationQueue().waitUntilAllOperationsAreFinished();
        base::MainLoop::runUntilIdle(5);
        ImageManager::sharedInstance().setThumbRequestObserver(nullptr);
        LibraryFixture::TearDown();
    }
    photos::Asset asset;
    std::atomic<int> thumbRequests{0};
};

TEST_F(VariantsFixture, FileFamily) {
    const std::string file = (root / "IMG_0001.JPG").string();
    for (FilterType none : {0, 1, 8, 9, 18, 21, 22, 23, 24, 25, -1})
        EXPECT_FALSE(FilterHelper::filterImagePathWithType(none, file, "IMG_0001.JPG", {80, 60})) << none;
    for (FilterType some : {2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 15, 16, 17, 19, 20})
        EXPECT_TRUE(FilterHelper::filterImagePathWithType(some, file, "", {80, 60})) << some;
    EXPECT_FALSE(FilterHelper::filterImagePathWithType(14, file, "", {80, 60}));   // mosaic gives nothing
    EXPECT_FALSE(FilterHelper::filterImagePathWithType(2, (root / "missing.jpg").string(), "", {}));
    // Type 7 is rise; the named looks run at the size given.
    const auto rise = FilterHelper::filterImagePathWithType(7, file, "", {40, 30});
    ASSERT_TRUE(rise);
    EXPECT_EQ(rise->bitmapWidth(), 40);
    auto photo = gfx::imageWithContentsOfFile(file);
    EXPECT_TRUE(samePixels(FilterHelper::filterImagePathWithType(7, file, "", {80, 60}), FilterHelper::riseFilterWithImage(photo)));
    EXPECT_TRUE(FilterHelper::amaroFilterWithFilePath(file, {80, 60}));
    const auto black = FilterHelper::blackBlurFilterWithFilePath(file, {20, 15});
    ASSERT_TRUE(black);
    EXPECT_EQ(black->bitmapWidth(), 20);
    const auto p = black->pixelAt(10, 7);
    EXPECT_TRUE(p.r == p.g && p.g == p.b);   // inkwell is grey
    const auto threshold = FilterHelper::averageLuminanceThresholdFilterWithFilePath(file);
    ASSERT_TRUE(threshold);
    const auto t = threshold->pixelAt(40, 30);
    EXPECT_TRUE(t.r == 0 || t.r == 255);
}

TEST_F(VariantsFixture, AssetFamilyCompletesEveryCallOnce) {
    for (FilterType type = -1; type <= 25; ++type) {
        int calls = 0;
        gfx::ImagePtr image;
        bool success = false;
        std::string name;
        FilterHelper::filterWithAsset(asset, type, false, [&](const std::string& n, const gfx::ImagePtr& i, bool ok) {
            ++calls;
            name = n;
            image = i;
            success = ok;
        });
        EXPECT_EQ(calls, 1) << "type " << type;
        EXPECT_EQ(name, "IMG_0001.JPG") << "type " << type;
        const bool served = type == 0 || (type >= 2 && type <= 7) || (type >= 10 && type <= 13) || type == 15 ||
                            type == 16 || type == 17 || type == 19 || type == 20 || type == 24;
        EXPECT_EQ(success, served) << "type " << type;
        EXPECT_EQ(image != nullptr, served) << "type " << type;
    }
    // Type 0 hands the unfiltered thumbnail back; type 7 is rise.
    gfx::ImagePtr thumb, rise;
    FilterHelper::filterWithAsset(asset, 0, false, [&](const std::string&, const gfx::ImagePtr& i, bool) { thumb = i; });
    FilterHelper::filterWithAsset(asset, 7, false, [&](const std::string&, const gfx::ImagePtr& i, bool) { rise = i; });
    EXPECT_TRUE(samePixels(rise, FilterHelper::riseFilterWithImage(thumb)));
    // A photo whose file went away reports its name, nil and NO.
    fs::remove(root / "IMG_0001.JPG");
    int calls = 0;
    FilterHelper::filterWithAsset(asset, 2, false, [&](const std::string& n, const gfx::ImagePtr& i, bool ok) {
        ++calls;
        EXPECT_EQ(n, "IMG_0001.JPG");
        EXPECT_FALSE(i);
        EXPECT_FALSE(ok);
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(VariantsFixture, OperationsFinishByReportOrCancel) {
    // Types without a look of this family finish too (they used to wait for ever).
    for (FilterType type : {8, 9, 18, 21, 22, 23, 99}) {
        auto op = FilterOperation::initWithAsset(asset, type, {10, 10}, nullptr);
        base::OperationQueue queue(3);
        queue.addOperation(op);
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_TRUE(op->isFinished()) << type;
        EXPECT_FALSE(op->isExecuting()) << type;
        EXPECT_TRUE(op->isConcurrent()) << type;
    }
    // Cancelled: finished and not executing at once; the report that comes later changes nothing.
    auto op = FilterOperation::initWithAsset(asset, 2, {10, 10}, nullptr);
    std::vector<std::string> seen;
    op->addObserver("isFinished", [&](base::Operation&) { seen.push_back("isFinished"); });
    op->cancel();
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
    EXPECT_EQ(seen.size(), 1u);
    op->main();
    EXPECT_TRUE(op->isFinished());
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(VariantsFixture, OneJobPerKeyReportingToTheNewestCaller) {
    auto& manager = ImageManager::sharedInstance();
    EXPECT_EQ(ImageManager::filterJobKey(asset, 6), "IMG_0001.JPG6");
    std::vector<std::string> reports;
    // The main queue is not drained between the calls: the first job cannot have reported yet.
    manager.filterImageWithAsset(asset, 6, {50, 50}, false, [&](const std::string& k, const gfx::ImagePtr&, bool) {
        reports.push_back("first " + k);
    });
    manager.filterImageWithAsset(asset, 6, {50, 50}, false, [&](const std::string& k, const gfx::ImagePtr& i, bool ok) {
        reports.push_back("second " + k + (i && ok ? " image" : " nothing"));
    });
    manager.operationQueue().waitUntilAllOperationsAreFinished();
    base::MainLoop::runUntilIdle(5);
    EXPECT_EQ(reports, (std::vector<std::string>{"second IMG_0001.JPG6 image"}));
    EXPECT_EQ(thumbRequests.load(), 1);
    EXPECT_FALSE(manager.mapTable()->contains("IMG_0001.JPG6"));

    // An asset whose file name is empty: its report still releases the key, so the next job runs.
    photos::Asset unnamed;
    for (int round = 0; round < 2; ++round) {
        bool called = false;
        manager.filterImageWithAsset(unnamed, 8, {50, 50}, false, [&](const std::string& k, const gfx::ImagePtr& i, bool ok) {
            called = true;
            EXPECT_EQ(k, "8");
            EXPECT_FALSE(i);
            EXPECT_FALSE(ok);
        });
        manager.operationQueue().waitUntilAllOperationsAreFinished();
        base::MainLoop::runUntilIdle(5);
        EXPECT_TRUE(called) << "round " << round;
        EXPECT_FALSE(manager.mapTable()->contains("8"));
    }
}

}  // namespace
}  // namespace vl
