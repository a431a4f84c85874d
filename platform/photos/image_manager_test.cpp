/*
 * Exercises picture, image data, video and live photo requests from end to end, on small files
 * whose pixels are known in advance. The fixture writes those files, opens a library over them,
 * and each test looks its assets up by file name. Requests go through the process-wide default
 * manager, except in the caching test, which makes managers of its own. Handlers write into locals
 * of the test by reference, so an asynchronous test has to wait for every expected result before
 * those locals go out of scope. Where timing matters, a gate in the decoder's hook holds one
 * decode still while other requests are made.
 */
#include "platform/photos/image_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/photos/caching_manager.h"
#include "platform/photos/image_manager_internal.h"
#include "platform/photos/request_test_support.h"
#include "platform/photos/video.h"

namespace photos {
namespace {

using testing::kBackground;
using testing::kMarker;
using testing::near;

TEST(ImageResultSize, FillCoversFitFitsNeverEnlarges) {
    struct Case {
        // The source size, then the target size; ew and eh below are the expected result.
        double w, h, tw, th;
        ImageContentMode mode;
        double ew, eh;
    };
    const auto fill = ImageContentMode::AspectFill, fit = ImageContentMode::AspectFit;
    // Worked example, 4032 x 3024 filling 293 x 293: the height binds, so the longest side is 4032
    // * 293 / 3024 = 390.67, rounded up to 391, and the other side is 3024 * 391 / 4032 = 293.25,
    // rounded to 293. In the 1000 x 1 row, covering 10 x 10 would take a tenfold enlargement, so
    // the original size comes back instead.
    const Case cases[] = {
        {4032, 3024, 1080, 1080, fill, 1440, 1080},
        {3024, 4032, 1080, 1080, fill, 1080, 1440},
        {4032, 3024, 1080, 1080, fit, 1080, 810},
        {4032, 3024, 2000, 100, fill, 2000, 1500},
        {4032, 3024, 293, 293, fill, 391, 293},
        {4000, 3001, 1080, 1080, fill, 1440, 1080},   // the covering side is never short of the target
        {400, 300, 1000, 1000, fill, 400, 300},       // never larger than the original
        {4032, 3024, -1, -1, fill, 4032, 3024},       // maximum size
        {4032, 3024, 0, 540, fit, 720, 540},          // one side given
        {1000, 1, 10, 10, fill, 1000, 1},
        {0, 0, 100, 100, fill, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; the expectation below is on one source line for the
        // whole table.
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " -> " << c.tw << "x" << c.th);
        EXPECT_EQ(imageResultSize({c.w, c.h}, {c.tw, c.th}, c.mode), (gfx::Size{c.ew, c.eh}));
    }
}

class ImageManagerTest : public testing::LibraryFixture {
protected:
    // The files are written before openLibrary(), so they are in place when the library opens. A
    // failed ASSERT here also keeps the test body from running, so no test works with half of the
    // files.
    void SetUp() override {
        LibraryFixture::SetUp();
        // Stored 400 x 300 with the marker top-left; EXIF 6 shows it turned clockwise (marker top
        // right), EXIF 8 counter-clockwise (marker bottom left).
        auto picture = testing::markedPicture(400, 300);
        testing::writeBytes(root / "up.jpg", testing::jpegWithOrientation(*picture, 1));
        testing::writeBytes(root / "right.jpg", testing::jpegWithOrientation(*picture, 6));
        testing::writeBytes(root / "left.jpg", testing::jpegWithOrientation(*picture, 8));
        // A PNG written without any orientation, for which the image data test expects orientation
        // 1.
        testing::writeBytes(root / "flat.png", gfx::encodePNG(*testing::markedPicture(200, 100)));
        testing::TestVideoSpec spec;
        // The stored 64 x 48 frames are shown turned, as 48 x 64; the poster frame tests rely on
        // these sides being swapped.
        spec.rotationDegrees = 90;
        ASSERT_TRUE(testing::writeTestVideo((root / "clip.mp4").string(), spec).ok());
        // The still and the video below share the name LIVE_0001 and differ in extension only; the
        // live photo test expects the library to treat them as one live photo.
        testing::writeBytes(root / "LIVE_0001.jpg", testing::jpegWithOrientation(*picture, 1));
        ASSERT_TRUE(testing::writeTestVideo((root / "LIVE_0001.mov").string()).ok());
        openLibrary();
    }

    // A synchronous request's one result.
    std::pair<gfx::ImagePtr, base::Value> requestNow(ImageManager& manager, const Asset& asset, gfx::Size target,
                                                     ImageContentMode mode = ImageContentMode::AspectFill) {
        ImageRequestOptions o;
        o.synchronous = true;
        o.deliveryMode = ImageRequestDeliveryMode::HighQualityFormat;
        std::pair<gfx::ImagePtr, base::Value> out;
        int calls = 0;
        // Capturing locals by reference works here only because the request is synchronous: the
        // handler has run by the time requestImage returns.
        manager.requestImage(asset, target, mode, o, [&](const gfx::ImagePtr& image, const base::Value& info) {
            out = {image, info};
            ++calls;
        });
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns one. If the handler was never called, the caller gets a null
        // picture, which its own check then reports.
        EXPECT_EQ(calls, 1);
        return out;
    }
};

// Each picture has its marker in one quadrant, so the test can tell from two pixels whether it was
// turned the right way. Sizes alone would not do: EXIF 6 and 8 both give 150 x 200.
TEST_F(ImageManagerTest, AspectFillThumbnailsAreUprightAtTheRequestedPixelSize) {
    struct Case {
        const char* file;
        double w, h;
        bool markerLeft, markerTop;
    };
    // The turned files are shown as 300 x 400. Filling 150 x 150 halves each picture: 400 x 300
    // becomes 200 x 150, and 300 x 400 becomes 150 x 200.
    const Case cases[] = {{"up.jpg", 200, 150, true, true},
                          {"right.jpg", 150, 200, false, true},
                          {"left.jpg", 150, 200, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Asset asset = assetNamed(c.file);
        auto [image, info] = requestNow(ImageManager::defaultManager(), asset, {150, 150});
        ASSERT_TRUE(image) << info.toJSON();
        EXPECT_EQ(image->orientation(), gfx::Orientation::Up);
        EXPECT_EQ(image->pixelSize(), (gfx::Size{c.w, c.h}));
        // The middle of the quadrant that should hold the marker. For up.jpg that is x = 200 / 4 =
        // 50 and y = 150 / 4 = 37, cut down to a whole pixel.
        const int qx = int(c.markerLeft ? c.w / 4 : c.w * 3 / 4), qy = int(c.markerTop ? c.h / 4 : c.h * 3 / 4);
        EXPECT_TRUE(near(image->pixelAt(qx, qy), kMarker));
        // The point mirrored through the centre, (149, 112) for up.jpg, must be background; a
        // picture filled with the marker's colour would pass the check above but not this one.
        // JPEG is lossy, so colours are compared with near() and not for equality.
        EXPECT_TRUE(near(image->pixelAt(int(c.w) - 1 - qx, int(c.h) - 1 - qy), kBackground));
        EXPECT_EQ(info.find(kImageFileURLKey)->stringValue(), (root / c.file).string());
        EXPECT_FALSE(info.contains(kImageErrorKey));

        // Aspect fit inside the same square; and the full size.
        auto [fitted, fitInfo] = requestNow(ImageManager::defaultManager(), asset, {150, 150}, ImageContentMode::AspectFit);
        ASSERT_TRUE(fitted);
        // The shorter side is 300 * 150 / 400 = 112.5, which rounds to 113.
        EXPECT_EQ(fitted->pixelSize(), c.w > c.h ? (gfx::Size{150, 113}) : (gfx::Size{113, 150}));
        auto [full, fullInfo] = requestNow(ImageManager::defaultManager(), asset, kImageManagerMaximumSize);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->pixelSize(), c.w > c.h ? (gfx::Size{400, 300}) : (gfx::Size{300, 400}));
    }

    // A video's picture is its poster frame, turned as the video is shown (stored 64 x 48, turned
    // clockwise: the marker top right).
    auto [poster, info] = requestNow(ImageManager::defaultManager(), assetNamed("clip.mp4"), {24, 24});
    ASSERT_TRUE(poster) << info.toJSON();
    // Shown as 48 x 64, the poster's width binds when filling 24 x 24, so it is halved to 24 x 32.
    // The two points below are the middles of the top right and bottom left quadrants.
    EXPECT_EQ(poster->pixelSize(), (gfx::Size{24, 32}));
    EXPECT_TRUE(near(poster->pixelAt(18, 8), kMarker));
    EXPECT_TRUE(near(poster->pixelAt(6, 24), kBackground));
}

TEST_F(ImageManagerTest, SynchronousRequestsCompleteBeforeReturningAndAsynchronousOnesOffMain) {
    // Gives isMainThread() in the asynchronous handler below a main thread to tell the image queue
    // from.
    base::MainLoop::markCurrentThreadAsMain();
    const Asset asset = assetNamed("up.jpg");
    const auto caller = std::this_thread::get_id();

    ImageRequestOptions sync;
    sync.synchronous = true;   // opportunistic: one final result when synchronous
    std::vector<bool> degraded;
    bool onCaller = false;
    ImageRequestID id = ImageManager::defaultManager().requestImage(
        asset, {400, 300}, ImageContentMode::AspectFill, sync, [&](const gfx::ImagePtr& image, const base::Value& info) {
            // A failed ASSERT leaves only the handler, not the test. The list then stays empty and
            // the comparison after the request fails too.
            ASSERT_TRUE(image);
            degraded.push_back(info.find(kImageResultIsDegradedKey) && info.find(kImageResultIsDegradedKey)->boolValue());
            onCaller = std::this_thread::get_id() == caller;
        });
    // One element, false: the handler was called exactly once, and not with a degraded picture.
    EXPECT_EQ(degraded, std::vector<bool>{false});
    EXPECT_TRUE(onCaller);
    EXPECT_NE(id, kInvalidImageRequestID);

    // Asynchronous and opportunistic: a small degraded picture, then the final one, both on the
    // image queue.
    testing::Waiter waiter;
    std::vector<gfx::Size> sizes;
    std::vector<bool> flags;
    bool offMain = true, onImageQueue = true;
    ImageRequestOptions async;
    ImageManager::defaultManager().requestImage(
        asset, {400, 300}, ImageContentMode::AspectFill, async, [&](const gfx::ImagePtr& image, const base::Value& info) {
            // The handler runs on another thread, so results are recorded inside signal() and read
            // further down under the waiter's mutex.
            waiter.signal([&] {
                sizes.push_back(image ? image->pixelSize() : gfx::Size{});
                flags.push_back(info.find(kImageResultIsDegradedKey) && info.find(kImageResultIsDegradedKey)->boolValue());
                offMain = offMain && !base::DispatchQueue::isMainThread();
                onImageQueue = onImageQueue && imageResultQueue().isCurrent();
            });
        });
    ASSERT_TRUE(waiter.waitFor(2));
    std::lock_guard lock(waiter.mutex());
    // The final longest side, 400, is over the 256 pixel limit, so a degraded picture comes first,
    // here a quarter of the size. The order of the list is part of the check: the final picture
    // must not be overtaken by the small one.
    EXPECT_EQ(sizes, (std::vector<gfx::Size>{{100, 75}, {400, 300}}));
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(onImageQueue);
}

TEST_F(ImageManagerTest, CancellationEndsARequestWithOneCancelledResult) {
    const Asset asset = assetNamed("up.jpg");
    auto& manager = ImageManager::defaultManager();
    testing::Waiter waiter;
    std::vector<std::string> calls;
    ImageRequestID id = 0;
    // Guards id, which the handler may need before requestImage has returned it.
    std::mutex idMutex;
    {
        // Held across the whole call, so a handler that starts early waits until id is assigned.
        // This suits an asynchronous request only; a synchronous one would call the handler on
        // this thread and block on the mutex it already holds.
        std::lock_guard idLock(idMutex);
        id = manager.requestImage(asset, {400, 300}, ImageContentMode::AspectFill, {},
                                  [&](const gfx::ImagePtr& image, const base::Value& info) {
                                      const bool cancelled = info.find(kImageCancelledKey) != nullptr;
                                      if (!cancelled) {
                                          // Cancelled as soon as the degraded picture arrives.
                                          std::lock_guard idLock(idMutex);
                                          // Cancels from inside the request's own handler, with
                                          // idMutex held. The cancelled call does not take that
                                          // mutex, so it cannot get stuck on it.
                                          manager.cancelImageRequest(id);
                                      }
                                      waiter.signal([&] {
                                          calls.push_back(cancelled ? (image ? "cancelled+image" : "cancelled")
                                                                    : (image ? "image" : "none"));
                                      });
                                  });
    }
    ASSERT_TRUE(waiter.waitFor(2));
    {
        std::lock_guard lock(waiter.mutex());
        // The first call signals only after it has cancelled, yet "image" must still come first,
        // because the handler calls of one request never overlap. A final picture delivered
        // despite the cancellation would show up as a second "image".
        EXPECT_EQ(calls, (std::vector<std::string>{"image", "cancelled"}));
    }

    // Cancelling a finished or unknown request does nothing.
    auto [image, info] = requestNow(manager, asset, {50, 50});
    ASSERT_TRUE(image);
    manager.cancelImageRequest(info.find(kImageResultRequestIDKey)->integerValue());
    manager.cancelImageRequest(987654321);
}

// Blocks the first decode that starts until release() (the decoders' "decode" hook), and counts
// every decode that starts.
class FirstDecodeGate {
public:
    // The hook captures this, so it must be taken out again before the gate is destroyed; the
    // destructor does that.
    FirstDecodeGate() {
        gfx::testing::setLibraryFailpoint([this](const char* where) {
            if (std::strcmp(where, "decode") != 0) return;
            std::unique_lock lock(mu_);
            // Later decodes are counted but pass straight through, so only the first one is ever
            // held.
            if (++decodes_ > 1) return;
            entered_ = true;
            cv_.notify_all();
            // Waiting gives up mu_, so other decodes can still be counted while the first is held.
            // If release() has already been called, the predicate is true and nothing blocks.
            cv_.wait(lock, [&] { return released_; });
        });
    }
    ~FirstDecodeGate() {
        // Comes first so that a test that leaves early through a failed ASSERT does not leave a
        // decoding thread blocked for good.
        release();
        gfx::testing::setLibraryFailpoint({});
    }
    bool waitUntilEntered() {
        std::unique_lock lock(mu_);
        // The limit turns a decode that never starts into a failed test instead of a hang.
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mu_);
        // Never set back, so a gate opens once and stays open.
        released_ = true;
        cv_.notify_all();
    }
    int decodes() {
        std::lock_guard lock(mu_);
        // Includes the decode that is being held.
        return decodes_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int decodes_ = 0;
    bool entered_ = false, released_ = false;
};

// Polls every 5 ms for about 5 seconds at most. The condition is evaluated once more after the
// loop, so it should be one that stays true once reached, and it must be cheap to call repeatedly.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

TEST_F(ImageManagerTest, OverlappingRequestsForOnePictureShareItsDecode) {
    const Asset asset = assetNamed("up.jpg");
    ImageRequestOptions o;
    o.deliveryMode = ImageRequestDeliveryMode::HighQualityFormat;
    testing::Waiter done;
    std::vector<gfx::Size> sizes;
    auto request = [&](gfx::Size target) {
        ImageManager::defaultManager().requestImage(asset, target, ImageContentMode::AspectFill, o,
                                                    [&](const gfx::ImagePtr& image, const base::Value&) {
                                                        done.signal([&] { sizes.push_back(image ? image->pixelSize() : gfx::Size{}); });
                                                    });
    };
    {
        FirstDecodeGate gate;
        request({200, 150});
        // Requests made before this point might find no decode running to share; from here on the
        // first one is known to be under way.
        ASSERT_TRUE(gate.waitUntilEntered());
        // The same picture while the first decode runs, and one of another size.
        request({200, 150});
        request({200, 150});
        request({100, 75});
        // Only the 100 x 75 request can finish now, because the three for 200 x 150 depend on the
        // held decode. That is also why the order of sizes at the end is fixed.
        ASSERT_TRUE(done.waitFor(1));   // the other size does not wait
        // Gives the two repeated requests time to reach the running decode. One that arrived after
        // it had ended would decode again and raise the count to 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.release();
        ASSERT_TRUE(done.waitFor(4));
        // One decode for the three 200 x 150 requests and one for 100 x 75.
        EXPECT_EQ(gate.decodes(), 2);
    }
    std::lock_guard lock(done.mutex());
    EXPECT_EQ(sizes, (std::vector<gfx::Size>{{100, 75}, {200, 150}, {200, 150}, {200, 150}}));
}

TEST_F(ImageManagerTest, DeferredRequestsWaitThenRunOnceAndSynchronousOnesGoAhead) {
    const Asset asset = assetNamed("up.jpg");
    ImageRequestOptions o;
    o.deliveryMode = ImageRequestDeliveryMode::HighQualityFormat;
    testing::Waiter done;
    std::vector<gfx::Size> sizes;
    auto request = [&](gfx::Size target) {
        ImageManager::defaultManager().requestImage(asset, target, ImageContentMode::AspectFill, o,
                                                    [&](const gfx::ImagePtr& image, const base::Value&) {
                                                        done.signal([&] { sizes.push_back(image ? image->pixelSize() : gfx::Size{}); });
                                                    });
    };
    FirstDecodeGate gate;
    // One request already decoding when the deferral begins stops and waits with the others.
    request({200, 150});
    ASSERT_TRUE(gate.waitUntilEntered());
    std::shared_ptr<const void> token = ImageManager::deferAsyncRequests();
    // A second token, to show that dropping one of two is not enough to start the requests.
    std::shared_ptr<const void> second = ImageManager::deferAsyncRequests();
    request({120, 90});
    request({80, 60});
    gate.release();
    // Polled, because the request let out of the gate needs a moment to join the two made under
    // the tokens.
    EXPECT_TRUE(eventually([] { return ImageManager::deferredRequestCount() == 3; }));
    EXPECT_EQ(done.count(), 0);

    // Synchronous requests are not held back.
    auto [now, info] = requestNow(ImageManager::defaultManager(), asset, {100, 75});
    ASSERT_TRUE(now) << info.toJSON();
    EXPECT_EQ(done.count(), 0);

    // They start when the last token goes, each delivering once.
    token.reset();
    // Nothing signals that a request did not start, so the test allows a moment in which a wrongly
    // started one would deliver.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done.count(), 0);
    second.reset();
    ASSERT_TRUE(done.waitFor(3));
    EXPECT_TRUE(eventually([] { return ImageManager::deferredRequestCount() == 0; }));
    // Leaves time for a surplus delivery to arrive, which the count of 3 below would then catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(done.mutex());
    ASSERT_EQ(sizes.size(), 3u);
    // The three requests may finish in any order on the concurrent queue, so they are sorted by
    // width before comparing.
    std::sort(sizes.begin(), sizes.end(), [](gfx::Size a, gfx::Size b) { return a.width < b.width; });
    EXPECT_EQ(sizes, (std::vector<gfx::Size>{{80, 60}, {120, 90}, {200, 150}}));
}

TEST_F(ImageManagerTest, MissingOrCorruptFilesGiveNoPictureAndAnError) {
    // Looked up while the files are still intact; the requests below then use assets whose files
    // have changed underneath them.
    const Asset removed = assetNamed("up.jpg"), corrupt = assetNamed("right.jpg"), video = assetNamed("clip.mp4");
    ASSERT_TRUE(base::files::remove(root / "up.jpg"));
    // The file still exists under its name but holds no JPEG, so this case fails in decoding,
    // where the two removed files fail in being found.
    testing::writeBytes(root / "right.jpg", base::Value::Data(5000, 0x42));
    ASSERT_TRUE(base::files::remove(root / "clip.mp4"));

    for (const Asset& asset : {removed, corrupt, video}) {
        SCOPED_TRACE(asset.filename);
        auto [image, info] = requestNow(ImageManager::defaultManager(), asset, {100, 100});
        EXPECT_FALSE(image);
        // ASSERT, because the next line dereferences the result of find().
        ASSERT_TRUE(info.find(kImageErrorKey));
        EXPECT_FALSE(info.find(kImageErrorKey)->stringValue().empty());

        ImageRequestOptions sync;
        sync.synchronous = true;
        int calls = 0;
        ImageManager::defaultManager().requestImageDataAndOrientation(
            asset, sync, [&](const base::Value::Data& data, const std::string& uti, int, const base::Value& info) {
                ++calls;
                EXPECT_TRUE(data.empty());
                // The type must be empty too, even for the corrupt file, whose extension alone
                // would suggest "public.jpeg".
                EXPECT_TRUE(uti.empty());
                EXPECT_TRUE(info.find(kImageErrorKey));
            });
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(ImageManagerTest, ImageDataComesWithItsTypeAndOrientation) {
    struct Case {
        const char* file;
        const char* uti;
        int orientation;
        bool original;   // the file's own bytes (else a poster frame)
    };
    // Original bytes are handed over as stored, so a turned JPEG keeps its EXIF value and the
    // caller has to turn it. The poster frame is encoded already upright, hence orientation 1.
    const Case cases[] = {{"right.jpg", "public.jpeg", 6, true},
                          {"left.jpg", "public.jpeg", 8, true},
                          {"flat.png", "public.png", 1, true},
                          {"clip.mp4", "public.jpeg", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ImageRequestOptions sync;
        sync.synchronous = true;
        base::Value::Data got;
        std::string uti;
        // Outside the EXIF range of 1 to 8, so a handler that is never called cannot pass the
        // check.
        int orientation = 0;
        ImageManager::defaultManager().requestImageDataAndOrientation(
            assetNamed(c.file), sync, [&](const base::Value::Data& data, const std::string& type, int o, const base::Value&) {
                got = data;
                uti = type;
                orientation = o;
            });
        EXPECT_EQ(uti, c.uti);
        EXPECT_EQ(orientation, c.orientation);
        if (c.original) {
            EXPECT_EQ(got, *base::files::readFile(root / c.file));
        } else {
            // The poster frame, upright: 48 x 64 with the marker top right.
            gfx::DecodeResult d = gfx::decodeImage(got);
            ASSERT_TRUE(d) << d.error();
            EXPECT_EQ(d->image->pixelSize(), (gfx::Size{48, 64}));
            // A point in the top right quadrant, which spans x from 24 to 48 and y from 0 to 32.
            EXPECT_TRUE(near(d->image->pixelAt(40, 8), kMarker));
        }
    }
}

TEST_F(ImageManagerTest, VideoAndLivePhotoRequests) {
    struct VideoResult {
        std::string path, error;
    };
    auto requestVideo = [&](const Asset& asset) {
        testing::Waiter waiter;
        VideoResult r;
        ImageManager::defaultManager().requestVideo(asset, {}, [&](const std::string& path, const base::Value& info) {
            waiter.signal([&] {
                r.path = path;
                if (auto* e = info.find(kImageErrorKey)) r.error = e->stringValue();
            });
        });
        // The handler refers to the waiter and r, both local to this lambda, so the lambda must
        // not return before the result is in.
        EXPECT_TRUE(waiter.waitFor(1));
        std::lock_guard lock(waiter.mutex());
        return r;
    };
    VideoResult video = requestVideo(assetNamed("clip.mp4"));
    EXPECT_EQ(video.path, (root / "clip.mp4").string());
    EXPECT_TRUE(video.error.empty());
    VideoResult photo = requestVideo(assetNamed("up.jpg"));
    EXPECT_TRUE(photo.path.empty());
    EXPECT_FALSE(photo.error.empty());

    auto requestLive = [&](const Asset& asset) {
        testing::Waiter waiter;
        std::vector<LivePhotoPtr> results;
        LivePhotoRequestOptions o;
        // Makes the request deliver a single result; with the opportunistic default, a degraded
        // still might come first and upset the count of 1.
        o.deliveryMode = ImageRequestDeliveryMode::FastFormat;
        ImageManager::defaultManager().requestLivePhoto(asset, {100, 100}, ImageContentMode::AspectFit, o,
                                                        [&](const LivePhotoPtr& live, const base::Value&) {
                                                            waiter.signal([&] { results.push_back(live); });
                                                        });
        EXPECT_TRUE(waiter.waitFor(1));
        std::lock_guard lock(waiter.mutex());
        return results;
    };
    const Asset live = assetNamed("LIVE_0001.jpg");
    ASSERT_TRUE(live.isLivePhoto());
    auto results = requestLive(live);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->size(), (gfx::Size{100, 75}));
    EXPECT_EQ(results[0]->videoPath, (root / "LIVE_0001.mov").string());
    auto notLive = requestLive(assetNamed("up.jpg"));
    // Failure is also one result: the handler is called with a null live photo, not left uncalled.
    ASSERT_EQ(notLive.size(), 1u);
    EXPECT_FALSE(notLive[0]);
}

TEST_F(ImageManagerTest, CachingManagerServesPreparedPicturesWithinItsBudget) {
    const Asset up = assetNamed("up.jpg"), right = assetNamed("right.jpg");
    CachingImageManager manager;
    // Preparation runs in the background, so the requests below may find a picture ready, find it
    // being decoded, or get there first.
    manager.startCachingImages({up, right}, {150, 150}, ImageContentMode::AspectFill, {});
    auto [a, infoA] = requestNow(manager, up, {150, 150});
    auto [b, infoB] = requestNow(manager, right, {150, 150});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixelSize(), (gfx::Size{200, 150}));
    EXPECT_EQ(b->pixelSize(), (gfx::Size{150, 200}));
    // Each picture decoded once, whether its preparation or its request got there first.
    EXPECT_EQ(manager.decodeCount(), 2u);
    auto [again, infoAgain] = requestNow(manager, up, {150, 150});
    // The very same picture as before, handed out from the cache, with the decode count unchanged.
    EXPECT_EQ(again, a);
    EXPECT_EQ(manager.decodeCount(), 2u);
    EXPECT_EQ(manager.cachedImageCount(), 2u);
    // Four bytes a pixel: 200 * 150 * 4 = 120000 for each picture, since the turned one has the
    // same number of pixels, and 240000 for both.
    EXPECT_EQ(manager.cachedBytes(), 2u * 200 * 150 * 4);

    // Room for one picture: the older one goes.
    CachingImageManager small(200 * 150 * 4);
    requestNow(small, up, {150, 150});
    requestNow(small, right, {150, 150});
    EXPECT_EQ(small.cachedImageCount(), 1u);
    requestNow(small, right, {150, 150});
    // The second request for right.jpg is served from the cache. Had the newer picture been
    // evicted instead of the older one, this would be 3.
    EXPECT_EQ(small.decodeCount(), 2u);

    // Stopping also drops the pictures already decoded, so the cache ends up empty.
    manager.stopCachingImagesForAllAssets();
    EXPECT_EQ(manager.cachedImageCount(), 0u);
}

}  // namespace
}  // namespace photos
