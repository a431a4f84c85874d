/*
 * Answers requests for an asset's picture, encoded data, video path or live photo, each under an
 * ID by which it can be cancelled. A request registers its state with the manager, runs its job at
 * once or on one concurrent queue shared by the process, and is unregistered when the job is done.
 * Picture jobs take the cheapest source that works: the cache, a decode another request has in
 * progress, a small library rendition, then the original file. Results pass through deliver(),
 * which decides between the result, a cancellation and silence. Asynchronous jobs can also be held
 * back process-wide by tokens and are queued again when the last token goes.
 */
#include "platform/photos/image_manager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/photos/image_manager_internal.h"
#include "platform/photos/library.h"
#include "platform/photos/rendition.h"
#include "platform/photos/video.h"

namespace photos {

namespace {

using detail::RequestState;

std::atomic<ImageRequestID> gNextRequestID{1};

// IDs stay positive: the atomic's signed addition wraps to negative values without undefined
// behaviour, and the test below then restarts the sequence, with this call taking 1 and the
// counter continuing from 2.
ImageRequestID nextRequestID() {
    ImageRequestID id = gNextRequestID.fetch_add(1);
    if (id <= 0) {   // wrapped after two thousand million requests
        gNextRequestID.store(2);
        id = 1;
    }
    return id;
}

// Pictures whose final size has a longest side above this get a degraded picture first
// (opportunistic delivery).
constexpr int kDegradedThreshold = 256;

// Picture files larger than this are refused rather than read into memory.
constexpr std::size_t kMaxPictureFileBytes = base::files::kDefaultReadLimit;

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which plain char can hold for bytes outside ASCII.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool isVideoAsset(const Asset& asset) { return asset.mediaType == MediaType::Video; }

// The info dictionary that requests start from; errorInfo() and cancelledInfo() work on their own
// copy of it, so one base can serve a degraded, a final and a failed delivery. The file key is
// left out when no path was found.
base::Value baseInfo(ImageRequestID id, const std::string& path) {
    base::Value info = base::Value::Dictionary{};
    info[kImageResultRequestIDKey] = static_cast<long long>(id);
    info[kImageResultIsInCloudKey] = false;
    if (!path.empty()) info[kImageFileURLKey] = path;
    return info;
}

base::Value errorInfo(base::Value info, const std::string& error) {
    info[kImageErrorKey] = error;
    return info;
}

base::Value cancelledInfo(base::Value info) {
    info[kImageCancelledKey] = true;
    return info;
}

// Runs `call` as the request's next delivery unless the request has finished; a request cancelled
// before its final delivery gets the cancellation instead (once). `call(false)` delivers the real
// result, `call(true)` the cancellation. Returns false when the request is over.
template <class Call>
bool deliver(RequestState& state, bool final, Call&& call) {
    bool cancelled = false;
    {
        // The lock covers the decision and not the handler. Testing and setting `finished` in one
        // step lets a single caller make the last delivery, even if a cancellation arrives at the
        // same moment.
        std::lock_guard lock(state.mu);
        if (state.finished) return false;
        if (state.cancelled) {
            // A cancellation ends the request even when the delivery at hand was a degraded one,
            // so the final delivery that follows finds `finished` set and is dropped.
            state.finished = true;
            cancelled = true;
        } else if (final) {
            state.finished = true;
        }
    }
    // Called with the mutex released: a handler may cancel its own request, and
    // cancelImageRequest() takes this same mutex.
    call(cancelled);
    return !cancelled && !final;
}

bool isCancelled(RequestState& state) {
    std::lock_guard lock(state.mu);
    return state.cancelled;
}

// Brings a decoded picture to exactly `size` (decoders round their last step on their own).
gfx::ImagePtr toExactSize(gfx::ImagePtr image, gfx::Size size) {
    // A null picture and an unknown size pass through unchanged, so callers can chain this without
    // testing first. A null result for a real picture therefore means that the resize failed.
    if (!image || size.isEmpty()) return image;
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    if (image->bitmapWidth() == w && image->bitmapHeight() == h) return image;
    gfx::BitmapPtr b = gfx::resize(*image->bitmap(), w, h, gfx::ResizeFilter::AreaCubic);
    return b ? gfx::Image::make(b, 1.0) : nullptr;
}

// Applies the orientation and sets the scale to 1, so that the sizes compared later in
// decodeFinal() are those of the picture as it is seen.
gfx::ImagePtr uprightAtScaleOne(const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    gfx::ImagePtr up = image->upright();
    if (!up) return nullptr;
    return up->scale() == 1.0 ? up : up->withScale(1.0);
}

// The final picture of an image request.
//   bytes: the file's contents for pictures (null for videos);
//   out: the result size, or empty when the asset's size is not known (then found from the picture).
//   keepGoing: when set, a reduced JPEG decode stops once it answers false (the error is then
//   gfx::kThumbnailStopped).
base::Result<gfx::ImagePtr> decodeFinal(const std::string& path, bool video, const base::Value::Data* bytes,
                                        gfx::Size source, gfx::Size target, ImageContentMode mode,
                                        const std::function<bool()>& keepGoing = {}) {
    // `bytes` must be set for anything but a video, as it is dereferenced without a test. `source`
    // is the size of the file being decoded, which is the rendition's own size when a rendition is
    // used.
    gfx::Size out = imageResultSize(source, target, mode);
    const int longest = out.isEmpty() ? 0 : static_cast<int>(std::max(out.width, out.height));
    // At full size no reduction is asked of the decoder. With a 4000x3000 source and a target of
    // 5000x5000 the scale is held at 1, `out` is 4000x3000 and `full` is true.
    const bool full = !out.isEmpty() && out == gfx::Size{std::round(source.width), std::round(source.height)};
    gfx::ImagePtr image;
    if (video) {
        auto poster = posterFrame(path, full ? 0 : longest);
        if (!poster) return base::Error(poster.error());
        image = *poster;
    } else {
        // A reduced JPEG is averaged down as its rows are decoded (no scaled bitmap whole in
        // memory); the files that way does not take are decoded whole, with the same pixels.
        gfx::ImagePtr decoded;
        if (!full && longest > 0 && gfx::sniffFormat(*bytes) == gfx::ImageFormat::JPEG) {
            std::string why;
            decoded = gfx::thumbnailJPEG(bytes->data(), bytes->size(), longest, &why, keepGoing);
            // A stop is returned bare, without the path in front, because runImageRequest()
            // compares the error with this constant. Other failures of the reduced decode go on to
            // the general decoder below, which does not consult keepGoing.
            if (!decoded && why == gfx::kThumbnailStopped) return base::Error(gfx::kThumbnailStopped);
        }
        if (!decoded) {
            gfx::DecodeResult r = (full || longest == 0) ? gfx::decodeImage(*bytes) : gfx::decodeThumbnail(*bytes, longest);
            if (!r) return base::Error(path + ": " + r.error());
            decoded = r->image;
        }
        image = uprightAtScaleOne(decoded);
        if (!image) return base::Error(path + ": out of memory for the picture");
    }
    // An unknown asset size gave an empty `out`, so the picture was decoded whole and its own size
    // now takes over. For example, a decoded 4000x3000 picture with a 1000x1000 fit target gives
    // 1000x750, and the second branch below scales it down.
    if (out.isEmpty()) out = imageResultSize(image->pixelSize(), target, mode);
    // Only rounding differences are mended; a file that no longer matches its indexed size keeps
    // the decoder's size (the next rescan updates the index).
    if (std::abs(image->pixelSize().width - out.width) <= 2 && std::abs(image->pixelSize().height - out.height) <= 2)
        image = toExactSize(image, out);
    else if (image->pixelSize().width > out.width && image->pixelSize().height > out.height)
        image = toExactSize(image, imageResultSize(image->pixelSize(), target, mode));
    if (!image) return base::Error(path + ": out of memory for the picture");
    return image;
}

bool decodesSmallCheaply(gfx::ImageFormat f) {
    return f == gfx::ImageFormat::JPEG || f == gfx::ImageFormat::HEIF || f == gfx::ImageFormat::WebP;
}

// "ftyp" boxes of MP4 and QuickTime files.
std::string videoUTIFromBytes(const base::Value::Data& b) {
    if (b.size() < 12 || std::memcmp(b.data() + 4, "ftyp", 4) != 0) return {};
    std::string brand(reinterpret_cast<const char*>(b.data() + 8), 4);
    if (brand == "qt  ") return "com.apple.quicktime-movie";
    if (brand == "M4V " || brand == "M4VH" || brand == "M4VP") return "com.apple.m4v-video";
    if (brand == "isom" || brand == "iso2" || brand == "iso4" || brand == "iso5" || brand == "iso6" ||
        brand == "mp41" || brand == "mp42" || brand == "avc1" || brand == "dash")
        return "public.mpeg-4";
    return {};
}

}  // namespace

// ---- Sizes and types ----------------------------------------------------------------------------

gfx::Size imageResultSize(gfx::Size sourceSize, gfx::Size targetSize, ImageContentMode contentMode) {
    const double w = std::round(sourceSize.width), h = std::round(sourceSize.height);
    // Written as !(w >= 1) so that NaN is refused along with zero and negative sizes. The empty
    // size returned means "unknown", and callers test for it with isEmpty().
    if (!(w >= 1) || !(h >= 1) || !std::isfinite(w) || !std::isfinite(h)) return {};
    const bool tw = targetSize.width > 0 && std::isfinite(targetSize.width);
    const bool th = targetSize.height > 0 && std::isfinite(targetSize.height);
    // A target side that is zero, negative or not finite sets no limit; with neither side usable
    // the source size is kept.
    if (!tw && !th) return {w, h};
    // An unusable side gets scale 0, so the larger of the two is the scale of the usable side. A
    // 4000x3000 source with a 400x0 target gives 0.1 and 0, and so 400x300.
    const double sx = tw ? targetSize.width / w : 0, sy = th ? targetSize.height / h : 0;
    double s;
    if (contentMode == ImageContentMode::AspectFill)
        s = std::max(sx, sy);
    else
        s = tw && th ? std::min(sx, sy) : std::max(sx, sy);
    // Pictures are not enlarged: a target larger than the source gives the source size.
    s = std::min(s, 1.0);
    const double longest = std::max(w, h), shortest = std::min(w, h);
    // Fill rounds the longest side up to cover the target and fit rounds it down to stay inside.
    // The 1e-9 absorbs floating-point error, so that 999.9999999999 does not become 999. For
    // 4000x3000 and 1000x1000, fit gives L = 1000 and 1000x750, while fill scales by 1/3, takes
    // 1333.33 up to 1334 and gives 1334x1001.
    double L = contentMode == ImageContentMode::AspectFill ? std::ceil(longest * s - 1e-9) : std::floor(longest * s + 1e-9);
    L = std::clamp(L, 1.0, longest);
    // The other side follows from the rounded longest side and not from `s`, which keeps the
    // proportions as near as whole pixels allow. At least one pixel remains, even for very narrow
    // pictures.
    const double other = std::max(1.0, static_cast<double>(std::lround(shortest * L / longest)));
    return w >= h ? gfx::Size{L, other} : gfx::Size{other, L};
}

// Contents win over the name: PNG bytes in a file called photo.jpg give "public.png". The
// extension decides when the bytes are not recognised, and an empty string means that neither was.
std::string uniformTypeIdentifierForFile(const std::string& path, const base::Value::Data* firstBytes) {
    base::Value::Data head;
    if (!firstBytes) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f) {
            head.resize(64);
            // Cut to what was really read, so that a short file is not judged by the zeros after
            // its end. A file that cannot be opened leaves `head` empty.
            head.resize(std::fread(head.data(), 1, head.size(), f));
            std::fclose(f);
        }
        firstBytes = &head;
    }
    const std::string ext = lowerExtension(path);
    switch (gfx::sniffFormat(*firstBytes)) {
    case gfx::ImageFormat::JPEG: return "public.jpeg";
    case gfx::ImageFormat::PNG: return "public.png";
    // These formats share one container and one sniffed value, so the extension tells them apart,
    // with "public.heic" for any other name.
    case gfx::ImageFormat::HEIF:
        if (ext == ".avif") return "public.avif";
        return ext == ".heif" || ext == ".hif" ? "public.heif" : "public.heic";
    case gfx::ImageFormat::WebP: return "org.webmproject.webp";
    case gfx::ImageFormat::GIF: return "com.compuserve.gif";
    case gfx::ImageFormat::TIFF: return "public.tiff";
    case gfx::ImageFormat::BMP: return "com.microsoft.bmp";
    case gfx::ImageFormat::Unknown: break;
    }
    std::string video = videoUTIFromBytes(*firstBytes);
    if (!video.empty()) return video;
    if (ext == ".jpg" || ext == ".jpeg") return "public.jpeg";
    if (ext == ".png") return "public.png";
    if (ext == ".heic") return "public.heic";
    if (ext == ".heif") return "public.heif";
    if (ext == ".webp") return "org.webmproject.webp";
    if (ext == ".gif") return "com.compuserve.gif";
    if (ext == ".tif" || ext == ".tiff") return "public.tiff";
    if (ext == ".bmp") return "com.microsoft.bmp";
    if (ext == ".avif") return "public.avif";
    if (ext == ".mp4") return "public.mpeg-4";
    if (ext == ".mov") return "com.apple.quicktime-movie";
    if (ext == ".m4v") return "com.apple.m4v-video";
    return {};
}

base::DispatchQueue& imageResultQueue() {
    // The queue is allocated once and not freed, so it stays usable while other static objects are
    // being destroyed at exit.
    static std::shared_ptr<base::DispatchQueue>* q =
        new std::shared_ptr<base::DispatchQueue>(base::DispatchQueue::concurrent("photos.images"));
    return **q;
}

// ---- Impl ----------------------------------------------------------------------------------------

std::string ImageManager::Impl::resolvePath(const Asset& asset) const {
    std::filesystem::path p;
    // The library's location comes first and the path stored in the asset is the fallback. An
    // empty result means the asset has no known file, which the request jobs report as an error.
    if (library && library->isOpen() && asset.isValid()) p = library->assetFilePath(asset);
    if (p.empty()) p = asset.filePath;
    return p.string();
}

// The key is built from the result size, not the target, so different targets can share an entry:
// for a 4000x3000 asset, fitting 1000x1000 and fitting 1000x750 both give 1000x750. An empty key
// means that the request goes on without the cache.
std::string ImageManager::Impl::cacheKey(const Asset& asset, gfx::Size targetSize, ImageContentMode contentMode) const {
    if (!cache || !asset.isValid()) return {};
    gfx::Size out = imageResultSize({double(asset.pixelWidth), double(asset.pixelHeight)}, targetSize, contentMode);
    if (out.isEmpty()) return {};
    return detail::ThumbnailCache::keyFor(asset, static_cast<int>(out.width), static_cast<int>(out.height));
}

void ImageManager::Impl::prepare(const Asset& asset, gfx::Size targetSize, ImageContentMode contentMode,
                                 const std::string& key) {
    // Pins are tested when the job runs, not when it was queued, so a picture no longer wanted by
    // then costs no decode.
    if (!cache || !cache->isPinned(key)) return;
    bool mustLoad = false;
    // Three outcomes: the picture is there, another caller is loading it, or mustLoad is set and
    // this call has to end the load with finish(). The first two leave nothing to do here.
    if (cache->lookupOrBegin(key, asset.localIdentifier, &mustLoad) || !mustLoad) return;
    gfx::ImagePtr image;
    // The load ends whatever happens (an exception included), so no request waits for ever.
    struct EndLoad {
        detail::ThumbnailCache& cache;
        const std::string& key;
        gfx::ImagePtr& image;
        // Both members are references, so finish() gets whatever `image` holds on the way out: the
        // picture, or null after a failure. `image` is declared before this guard and therefore
        // outlives it.
        ~EndLoad() { cache.finish(key, image); }
    } endLoad{*cache, key, image};
    const std::string path = resolvePath(asset);
    const bool video = isVideoAsset(asset);
    const gfx::Size source{double(asset.pixelWidth), double(asset.pixelHeight)};
    const gfx::Size out = imageResultSize(source, targetSize, contentMode);
    if (!video && library && renditionSideCovering(source, out) > 0)
        if (auto rendition = renditionCovering(*library, asset, out)) {
            auto r = decodeFinal(path, false, &rendition->bytes, rendition->size, targetSize, contentMode);
            if (r) image = toExactSize(*r, out);
            cache->decodes++;
            if (image) return;
            // A rendition that gave no picture is thrown away, and the original is read below as
            // if there had been none.
            discardRendition(*rendition);
        }
    base::Value::Data bytes;
    if (!video) {
        auto read = base::files::readFile(path, kMaxPictureFileBytes);
        if (!read) return;
        bytes = std::move(*read);
    }
    auto r = decodeFinal(path, video, &bytes, {double(asset.pixelWidth), double(asset.pixelHeight)}, targetSize,
                         contentMode);
    cache->decodes++;
    if (r) image = *r;
}

// ---- ImageManager ----------------------------------------------------------------------------------

ImageManager& ImageManager::defaultManager() {
    static ImageManager* m = new ImageManager();
    return *m;
}

// Without a library of its own the manager uses the shared one.
ImageManager::ImageManager(PhotoLibrary* library) : impl_(std::make_shared<Impl>()) {
    impl_->library = library ? library : &PhotoLibrary::shared();
}

// Queued jobs hold their own reference to Impl, so destroying the manager neither waits for them
// nor cancels them.
ImageManager::~ImageManager() = default;

namespace {

// Registers a request so that cancelImageRequest() finds it; unregistered when its job ends.
std::shared_ptr<RequestState> beginRequest(const std::shared_ptr<ImageManager::Impl>& impl) {
    // Registration comes before the job is run or queued, so the request can be found as soon as
    // its job could start.
    auto state = std::make_shared<RequestState>(nextRequestID());
    std::lock_guard lock(impl->mu);
    impl->requests[state->id] = state;
    return state;
}

void endRequest(const std::shared_ptr<ImageManager::Impl>& impl, const RequestState& state) {
    std::lock_guard lock(impl->mu);
    impl->requests.erase(state.id);
}

// The asynchronous jobs held back while deferAsyncRequests() tokens live, in their order.
struct Deferral {
    std::mutex mu;
    // Changes are made under `mu` to agree with `parked`; being atomic, the count can also be read
    // without the lock, which asyncRequestsDeferred() does from inside a running decode.
    std::atomic<int> holders{0};   // written under mu
    std::vector<std::function<void()>> parked;
};

Deferral& deferral() {
    static auto* d = new Deferral();
    return *d;
}

// Queues an asynchronous job; when it comes up while requests are held back, it is parked instead
// (freeing its thread) and queued again when the last token goes.
void submitAsync(std::function<void()> job) {
    imageResultQueue().async([job = std::move(job)]() mutable {
        {
            Deferral& d = deferral();
            std::lock_guard lock(d.mu);
            // Tested when a thread picks the job up, so requests queued before the token was taken
            // are held back too. Testing and parking under one lock means no job is lost: either
            // it is parked before the last token empties the list, or it sees a count of zero and
            // runs.
            if (d.holders > 0) {
                d.parked.push_back(std::move(job));
                return;
            }
        }
        job();
    });
}

struct DeferralToken {
    DeferralToken() {
        std::lock_guard lock(deferral().mu);
        deferral().holders.fetch_add(1);
    }
    ~DeferralToken() {
        std::vector<std::function<void()>> resumed;
        {
            std::lock_guard lock(deferral().mu);
            // fetch_sub gives the count before the subtraction, so 1 marks the last token. With
            // two tokens, the first to go sees 2 and leaves the jobs parked; the second sees 1 and
            // takes them all.
            if (deferral().holders.fetch_sub(1) == 1) resumed.swap(deferral().parked);
        }
        // Done after the lock is released. The jobs go through submitAsync() again, so a token
        // taken in the meantime parks them once more.
        for (auto& job : resumed) submitAsync(std::move(job));
    }
    // A copy would lower the count on destruction without having raised it, and release the jobs
    // too early.
    DeferralToken(const DeferralToken&) = delete;
    DeferralToken& operator=(const DeferralToken&) = delete;
};

bool asyncRequestsDeferred() { return deferral().holders.load() > 0; }

// An asynchronous request's job; a job that answers false was held back part-way (it delivered
// nothing) and is queued again, to run when the deferral ends.
struct AsyncJob {
    std::shared_ptr<ImageManager::Impl> impl;
    std::shared_ptr<RequestState> state;
    std::function<bool()> job;
    void operator()() const {
        if (!job()) {
            // The copy carries the same state, and endRequest() has not run, so the request keeps
            // its ID and can be cancelled while it waits.
            submitAsync(*this);
            return;
        }
        endRequest(impl, *state);
    }
};

// Runs a request's job now (synchronous) or on the result queue. The job answers whether it is
// done (false: held back, run it again later; asynchronous requests only).
void runJob(const std::shared_ptr<ImageManager::Impl>& impl, const std::shared_ptr<RequestState>& state,
            bool synchronous, std::function<bool()> job) {
    if (synchronous) {
        // The answer is not needed here, since runImageRequest() does not hold back synchronous
        // requests. The handler has run by the time the request method returns its ID.
        job();
        endRequest(impl, *state);
    } else {
        submitAsync(AsyncJob{impl, state, std::move(job)});
    }
}

void run(const std::shared_ptr<ImageManager::Impl>& impl, const std::shared_ptr<RequestState>& state, bool synchronous,
         std::function<void()> job) {
    // Adapts jobs that cannot be held back part-way: they count as done after one run. They can
    // still be parked before they start.
    runJob(impl, state, synchronous, [job = std::move(job)] {
        job();
        return true;
    });
}

// The key under which overlapping requests of a manager without a cache share a decode; empty
// when the request cannot share one.
std::string sharedDecodeKey(const Asset& asset, gfx::Size target, ImageContentMode mode) {
    if (!asset.isValid()) return {};
    const gfx::Size out = imageResultSize({double(asset.pixelWidth), double(asset.pixelHeight)}, target, mode);
    if (out.isEmpty()) return {};
    // The content mode is part of this key, unlike the cache key, so fit and fill requests do not
    // share a decode even where their sizes agree.
    return detail::ThumbnailCache::keyFor(asset, static_cast<int>(out.width), static_cast<int>(out.height)) + "|" +
           std::to_string(static_cast<int>(mode));
}

// The image request's work, delivering through `emit(image, info, final)`.
// With `heldBack`, an asynchronous request that delivers no degraded picture stops its decode when
// requests are deferred meanwhile, delivers nothing and sets *heldBack (to be run again).
void runImageRequest(ImageManager::Impl& impl, RequestState& state, const Asset& asset, gfx::Size target,
                     ImageContentMode mode, const ImageRequestOptions& options,
                     const std::function<void(const gfx::ImagePtr&, const base::Value&, bool final)>& emit,
                     bool* heldBack = nullptr) {
    const std::string path = impl.resolvePath(asset);
    const base::Value info = baseInfo(state.id, path);
    auto fail = [&](const std::string& error) { emit(nullptr, errorInfo(info, error), true); };
    // The null picture does not reach the handler as such: deliver() sees the cancelled state and
    // sends the cancellation in its place.
    if (isCancelled(state)) return emit(nullptr, info, true);   // delivers the cancellation
    if (path.empty()) return fail("the asset " + asset.localIdentifier + " is not in the photo library");

    const gfx::Size source{double(asset.pixelWidth), double(asset.pixelHeight)};
    const std::string key = impl.cacheKey(asset, target, mode);
    bool loading = false;
    if (!key.empty()) {
        bool mustLoad = false;
        if (gfx::ImagePtr hit = impl.cache->lookupOrBegin(key, asset.localIdentifier, &mustLoad))
            return emit(hit, info, true);
        if (!mustLoad) {
            // Being prepared by startCachingImages: wait for it rather than decode it twice.
            gfx::ImagePtr ready;
            {
                base::ScopedBlockingCall blocking;
                ready = impl.cache->waitFor(key);
            }
            if (ready) return emit(ready, info, true);
            // That preparation failed; this request decodes on its own and reports its own error.
        }
        // True when this request owes the cache a finish() call. After another's failed
        // preparation it stays false, and the picture decoded here is delivered without being
        // stored.
        loading = mustLoad;
    }
    // Without a cache, a decode of the same picture that runs now is waited for and shared (not
    // for opportunistic asynchronous requests, which get a degraded picture of their own first).
    using SharedDecode = ImageManager::Impl::SharedDecode;
    std::shared_ptr<SharedDecode> leading;   // the shared decode this request does for the others
    std::string sharedKey;
    if (!impl.cache && (options.synchronous || options.deliveryMode != ImageRequestDeliveryMode::Opportunistic))
        sharedKey = sharedDecodeKey(asset, target, mode);
    if (!sharedKey.empty()) {
        std::shared_ptr<SharedDecode> running;
        {
            // Lookup and insertion share one lock, so of several requests arriving together
            // exactly one becomes the leader and the others find its entry.
            std::lock_guard lock(impl.decodesMu);
            auto it = impl.decodes.find(sharedKey);
            if (it != impl.decodes.end()) {
                running = it->second;
            } else {
                leading = std::make_shared<SharedDecode>();
                impl.decodes.emplace(sharedKey, leading);
            }
        }
        if (running) {
            gfx::ImagePtr ready;
            {
                base::ScopedBlockingCall blocking;
                std::unique_lock lock(running->mu);
                // The predicate covers a leader that finished before this wait began, as well as
                // spurious wake-ups. The shared_ptr in `running` keeps the decode alive after its
                // entry has left the map.
                running->done.wait(lock, [&] { return running->finished; });
                ready = running->image;
            }
            if (ready) return emit(ready, info, true);
            // That decode failed or was cancelled: this request decodes on its own.
        }
    }
    // The shared decode ends whatever happens below, so that no request waits for ever.
    struct EndShared {
        ImageManager::Impl& impl;
        const std::string& key;
        std::shared_ptr<SharedDecode>& decode;
        void finish(const gfx::ImagePtr& image) {
            // Does nothing for a request that leads no decode, and nothing the second time:
            // reset() below clears `leading` through the reference, so the destructor's call after
            // a success has no effect.
            if (!decode) return;
            {
                std::lock_guard lock(impl.decodesMu);
                auto it = impl.decodes.find(key);
                // Removed from the map before the waiters are woken, so later requests start a
                // decode of their own. The two mutexes are taken one after the other and are not
                // held together.
                if (it != impl.decodes.end() && it->second == decode) impl.decodes.erase(it);
            }
            {
                std::lock_guard lock(decode->mu);
                decode->image = image;
                decode->finished = true;
            }
            decode->done.notify_all();
            decode.reset();
        }
        ~EndShared() { finish(nullptr); }
    } endShared{impl, sharedKey, leading};

    auto finishCache = [&](const gfx::ImagePtr& image) {
        // Ends the load at most once. The first call settles what waiters get, and the call from
        // EndLoad's destructor then finds `loading` false.
        if (loading) impl.cache->finish(key, image);
        loading = false;
    };
    // Whatever happens below (an exception included), a load this request began is ended, so that
    // no other request waits for it for ever.
    struct EndLoad {
        decltype(finishCache)& end;
        ~EndLoad() { end(nullptr); }
    } endLoad{finishCache};

    const bool video = isVideoAsset(asset);
    const gfx::Size out = imageResultSize(source, target, mode);
    // A picture that one of the library's renditions covers is decoded from that small file (made
    // now when it is missing); the original is read when there is none or it does not decode.
    std::optional<Rendition> rendition;
    if (!video && impl.library && renditionSideCovering(source, out) > 0)
        rendition = renditionCovering(*impl.library, asset, out);
    base::Value::Data bytes;
    // On failure the load is already ended and the error already delivered, so callers just
    // return; a second fail() would be dropped by deliver().
    auto readOriginal = [&]() -> bool {
        auto read = base::files::readFile(path, kMaxPictureFileBytes);
        if (!read) {
            finishCache(nullptr);
            fail(read.error());
            return false;
        }
        bytes = std::move(*read);
        if (gfx::sniffFormat(bytes) == gfx::ImageFormat::Unknown) {
            finishCache(nullptr);
            fail(path + " is not a picture in a known format");
            return false;
        }
        return true;
    };
    if (rendition)
        bytes = std::move(rendition->bytes);
    else if (!video && !readOriginal())
        return;

    // A degraded picture first, when it is much cheaper than the final one.
    const int longest = out.isEmpty() ? 0 : static_cast<int>(std::max(out.width, out.height));
    // The format is sniffed from `bytes`, which may be the rendition's. An unknown result size
    // makes `longest` 0 and so skips this step.
    if (!options.synchronous && options.deliveryMode == ImageRequestDeliveryMode::Opportunistic && !video &&
        longest > kDegradedThreshold && decodesSmallCheaply(gfx::sniffFormat(bytes))) {
        // For a 1000x750 result the degraded picture is asked for at 250 on its longest side. If
        // this decode fails nothing is delivered, and the final decode reports its own error.
        gfx::DecodeResult small = gfx::decodeThumbnail(bytes, std::max(64, longest / 4));
        if (gfx::ImagePtr degraded = small ? uprightAtScaleOne(small->image) : nullptr) {
            base::Value degradedInfo = info;
            degradedInfo[kImageResultIsDegradedKey] = true;
            emit(degraded, degradedInfo, false);
        }
    }
    // Saves the final decode when the request was cancelled meanwhile. If the degraded delivery
    // already carried the cancellation, deliver() drops this second one.
    if (isCancelled(state)) {
        finishCache(nullptr);
        return emit(nullptr, info, true);
    }

    // Opportunistic requests are left out because a second run could deliver the degraded picture
    // again. For those that may stop, keepGoing asks for live tokens during a reduced JPEG decode;
    // for the others it stays empty and the decode runs through.
    const bool mayHoldBack = heldBack && !options.synchronous && options.deliveryMode != ImageRequestDeliveryMode::Opportunistic;
    std::function<bool()> keepGoing;
    if (mayHoldBack) keepGoing = [] { return !asyncRequestsDeferred(); };
    base::Result<gfx::ImagePtr> result = base::Error("not decoded");
    if (rendition) {
        result = decodeFinal(path, false, &bytes, rendition->size, target, mode, keepGoing);
        // Rounding from the rendition's size can differ by a pixel from rounding from the asset's.
        // For a 1000x665 asset with a 300x200 rendition and a 250x250 fit target, `out` is 250x166
        // but decodeFinal() gives 250x167.
        if (result && (*result)->pixelSize() != out) {
            if (gfx::ImagePtr exact = toExactSize(*result, out)) result = exact;
            else result = base::Error(path + ": out of memory for the picture");
        }
        // A stopped decode says nothing about the rendition's quality, so the rendition is kept
        // for the next run. Resetting it after a real failure is what makes the line below decode
        // the original.
        if (!result && result.error() != gfx::kThumbnailStopped) {
            base::log::warning("photo library: the rendition " + rendition->path.string() + " does not decode; the original is read");
            discardRendition(*rendition);
            rendition.reset();
            bytes.clear();
            if (!readOriginal()) return;
        }
    }
    if (!rendition) result = decodeFinal(path, video, &bytes, source, target, mode, keepGoing);
    if (!result && mayHoldBack && result.error() == gfx::kThumbnailStopped) {
        // Waiters on the cache are released with null and the guard does the same for a shared
        // decode, so nobody waits on a request that may be parked for long. The next run starts
        // again from the lookup.
        finishCache(nullptr);
        *heldBack = true;
        return;
    }
    if (impl.cache) impl.cache->decodes++;
    if (!result) {
        finishCache(nullptr);
        return fail(result.error());
    }
    finishCache(*result);
    // The cache load and the shared decode both end before the handler is called. A handler that
    // asks synchronously for the same picture would otherwise wait for this very request.
    endShared.finish(*result);
    emit(*result, info, true);
}

}  // namespace

ImageRequestID ImageManager::requestImage(const Asset& asset, gfx::Size targetSize, ImageContentMode contentMode,
                                          const ImageRequestOptions& options, ImageResultHandler resultHandler) {
    auto impl = impl_;
    auto state = beginRequest(impl);
    // The job owns copies of the asset, the options and the handler, as it may run after the
    // caller has returned, and more than once if held back.
    auto job = [impl, state, asset, targetSize, contentMode, options, handler = std::move(resultHandler)] {
        bool heldBack = false;
        runImageRequest(*impl, *state, asset, targetSize, contentMode, options,
                        [&](const gfx::ImagePtr& image, const base::Value& info, bool final) {
                            deliver(*state, final, [&](bool cancelled) {
                                if (!handler) return;
                                if (cancelled) {
                                    base::Value cancelledResult = cancelledInfo(info);
                                    // The info may come from a failed or a degraded delivery, so
                                    // those keys are removed and the handler sees a plain
                                    // cancellation.
                                    cancelledResult.erase(kImageErrorKey);
                                    cancelledResult.erase(kImageResultIsDegradedKey);
                                    handler(nullptr, cancelledResult);
                                } else {
                                    handler(image, info);
                                }
                            });
                        },
                        &heldBack);
        return !heldBack;
    };
    const ImageRequestID id = state->id;
    runJob(impl, state, options.synchronous, std::move(job));
    return id;
}

ImageRequestID ImageManager::requestImageDataAndOrientation(const Asset& asset, const ImageRequestOptions& options,
                                                            ImageDataResultHandler resultHandler) {
    auto impl = impl_;
    auto state = beginRequest(impl);
    auto job = [impl, state, asset, handler = std::move(resultHandler)] {
        const std::string path = impl->resolvePath(asset);
        const base::Value info = baseInfo(state->id, path);
        base::Value::Data data;
        std::string uti, error;
        int orientation = 1;
        if (isCancelled(*state)) {
            // falls through to the cancellation below
        } else if (path.empty()) {
            error = "the asset " + asset.localIdentifier + " is not in the photo library";
        } else if (isVideoAsset(asset)) {
            auto poster = posterFrame(path);
            if (!poster) {
                error = poster.error();
            } else {
                // A video's data is its poster frame encoded as JPEG, with orientation 1; an empty
                // encoding is reported as an error.
                data = gfx::encodeJPEG(**poster);
                if (data.empty()) error = path + ": the poster frame could not be encoded";
                uti = "public.jpeg";
            }
        } else {
            auto bytes = base::files::readFile(path);
            if (!bytes) {
                error = bytes.error();
            } else {
                data = std::move(*bytes);
                uti = uniformTypeIdentifierForFile(path, &data);
                const gfx::ImageFormat format = gfx::sniffFormat(data);
                if (format == gfx::ImageFormat::Unknown) {
                    error = path + " is not a picture in a known format";
                    // Contents that are no known picture are not handed out, even though the file
                    // was read without error.
                    data.clear();
                    uti.clear();
                } else if (format != gfx::ImageFormat::HEIF) {
                    // HEIF decoders apply the file's rotation themselves, so its data counts as upright.
                    base::Value props = gfx::readProperties(data);
                    if (const base::Value* o = props.find("Orientation")) {
                        const auto v = o->integerValue(1);
                        // EXIF defines orientations 1 to 8. A stored 6 is passed on, while 0 or 9
                        // counts as upright, the same as a missing tag.
                        orientation = v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
                    }
                }
            }
        }
        deliver(*state, true, [&](bool cancelled) {
            if (!handler) return;
            // Cancellation is tested before the error, so a request cancelled while its file was
            // being read gets no data and no error.
            if (cancelled) return handler({}, {}, 1, cancelledInfo(info));
            if (!error.empty()) return handler({}, {}, 1, errorInfo(info, error));
            handler(data, uti, orientation, info);
        });
    };
    const ImageRequestID id = state->id;
    run(impl, state, options.synchronous, std::move(job));
    return id;
}

ImageRequestID ImageManager::requestVideo(const Asset& asset, const VideoRequestOptions&, VideoResultHandler resultHandler) {
    auto impl = impl_;
    auto state = beginRequest(impl);
    auto job = [impl, state, asset, handler = std::move(resultHandler)] {
        // An asset that is not a video gets an empty path, which keeps the file key out of the
        // info sent with its error.
        const std::string path = isVideoAsset(asset) ? impl->resolvePath(asset) : std::string();
        base::Value info = baseInfo(state->id, path);
        std::string error;
        if (!isVideoAsset(asset))
            error = "the asset " + asset.localIdentifier + " is not a video";
        else if (path.empty())
            error = "the asset " + asset.localIdentifier + " is not in the photo library";
        else if (!base::files::exists(path))
            error = "the video " + path + " is missing";
        deliver(*state, true, [&](bool cancelled) {
            if (!handler) return;
            if (cancelled) return handler({}, cancelledInfo(info));
            if (!error.empty()) return handler({}, errorInfo(info, error));
            handler(path, info);
        });
    };
    const ImageRequestID id = state->id;
    run(impl, state, false, std::move(job));
    return id;
}

ImageRequestID ImageManager::requestLivePhoto(const Asset& asset, gfx::Size targetSize, ImageContentMode contentMode,
                                              const LivePhotoRequestOptions& options,
                                              LivePhotoResultHandler resultHandler) {
    auto impl = impl_;
    auto state = beginRequest(impl);
    auto job = [impl, state, asset, targetSize, contentMode, options, handler = std::move(resultHandler)] {
        std::string video;
        if (asset.isLivePhoto()) {
            std::filesystem::path p;
            // As in resolvePath(), the library's answer comes first and the path stored in the
            // asset is the fallback.
            if (impl->library && impl->library->isOpen() && asset.isValid()) p = impl->library->pairedVideoPath(asset);
            if (p.empty()) p = asset.pairedVideoPath;
            video = p.string();
        }
        std::string error;
        if (!asset.isLivePhoto())
            error = "the asset " + asset.localIdentifier + " is not a live photo";
        else if (video.empty() || !base::files::exists(video))
            error = "the live photo " + asset.localIdentifier + " has lost its video";
        // Runs for the degraded and the final picture alike, and wraps each in a new LivePhoto
        // with the same video path. A null picture that is not a cancellation is a failure, whose
        // info already holds the error.
        auto emitLive = [&](const gfx::ImagePtr& image, const base::Value& info, bool final) {
            deliver(*state, final, [&](bool cancelled) {
                if (!handler) return;
                if (cancelled) return handler(nullptr, cancelledInfo(baseInfo(state->id, {})));
                if (!image) return handler(nullptr, info);
                auto live = std::make_shared<LivePhoto>();
                live->image = image;
                live->videoPath = video;
                handler(live, info);
            });
        };
        // A missing video ends the request before the still picture is decoded, since the two are
        // delivered together.
        if (!error.empty()) return emitLive(nullptr, errorInfo(baseInfo(state->id, {}), error), true);
        ImageRequestOptions imageOptions;
        imageOptions.deliveryMode = options.deliveryMode;
        // No heldBack pointer is passed, so a decode that has begun runs to its end even when a
        // token is taken meanwhile.
        runImageRequest(*impl, *state, asset, targetSize, contentMode, imageOptions, emitLive);
    };
    const ImageRequestID id = state->id;
    run(impl, state, false, std::move(job));
    return id;
}

// The hold lasts until the last copy of the returned pointer goes. It applies to the asynchronous
// requests of all managers, because they share one Deferral.
std::shared_ptr<const void> ImageManager::deferAsyncRequests() { return std::make_shared<DeferralToken>(); }

// Counts jobs that came up and were parked; those still waiting in the queue for a thread are not
// included.
std::size_t ImageManager::deferredRequestCount() {
    std::lock_guard lock(deferral().mu);
    return deferral().parked.size();
}

void ImageManager::cancelImageRequest(ImageRequestID requestID) {
    std::shared_ptr<RequestState> state;
    {
        std::lock_guard lock(impl_->mu);
        auto it = impl_->requests.find(requestID);
        // An ID that is unknown or whose job has ended is ignored, so a late cancellation does no
        // harm.
        if (it == impl_->requests.end()) return;
        state = it->second;
    }
    std::lock_guard lock(state->mu);
    // Sets a flag and does not interrupt a decode; the handler learns of it at the request's next
    // delivery. For a parked request that is after the last token has gone and the job runs again.
    if (!state->finished) state->cancelled = true;
}

}  // namespace photos
