#include "extensions/photo-edit/photo_phone_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

#include "extensions/photo-edit/photo_edit_functions.h"
#include "platform/base/bundle.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/parallel_encoding.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/screen.h"

namespace vl::photoedit {

namespace {

gfx::ImagePtr decodeFramePicture(const std::filesystem::path& path) {
    auto decoded = gfx::decodeFile(path.string());
    if (!decoded) {
        base::log::warning(decoded.error());
        return nullptr;
    }
    return decoded->image;
}

// The frame picture of a colour variant, read from the bundle (decoded once per name).
gfx::ImagePtr framePicture(const std::string& fileName) {
    if (fileName.empty()) return nullptr;
    auto path = base::Bundle::main().pathForResource(fileName, "png");
    if (!path) {
        base::log::warning("device frame \"" + fileName + "\" is not in the bundle");
        return nullptr;
    }
    return decodeFramePicture(*path);
}

bool isClearColor(const std::optional<gfx::Color>& color) { return color && color->alpha() == 0; }

}  // namespace

// --- Export ---------------------------------------------------------------------------------------

gfx::Size PhoneExportJob::canvasSize(double ratio) {
    if (ratio < 1) return {double(long(ratio * kExportLongSide)), double(kExportLongSide)};
    return {double(kExportLongSide), double(long(kExportLongSide / ratio))};
}

PhoneExportJob::Layout PhoneExportJob::layout(gfx::Size canvas) const {
    const double CW = canvas.width, CH = canvas.height;
    const float fdw = float(dw > 0 ? dw : 1), fdh = float(dh > 0 ? dh : 1);
    const double o = double(fdw / fdh);
    const double fl = double(float(pl) / fdw), ft = double(float(pt) / fdh), fb = double(float(pb) / fdh);
    const double fw = double(1.0f - float(pl + pr) / fdw), fh = double(1.0f - float(pt + pb) / fdh);
    Layout l;
    if (o > 1 && !landscape) {
        const double FW = deviceRatio * CH;
        const double left = (CW - FW) / 2;
        l.frame = {left, 0, FW, CH};
        l.picture = {left + fl * FW, fb * CH, fw * FW, fh * CH};
        return l;
    }
    double FW, FH;
    if (ratio < deviceRatio) {
        FW = double(long(contentRatio * CW));
        FH = double(long(FW / o));
    } else {
        FH = double(long(contentRatio * CH));
        FW = double(long(o * FH));
    }
    const double left = CW * contentCenter.x - FW / 2;
    const double T = CH * contentCenter.y - FH / 2;
    l.frame = {left, CH - T - FH, FW, FH};
    // One pixel larger than the screen and half a pixel further out: no seam under the frame.
    const double PW = double(long(fw * FW + 1));
    const double PH = double(long(fh * FH + 1));
    l.picture = {left + fl * FW - 0.5, double(long(CH - (T + ft * FH + PH - 0.5))), PW, PH};
    return l;
}

namespace {

// The long side at which the full-size picture is decoded: that of the smallest JPEG scale (1/8,
// 1/4, 1/2) that still gives `need` output pixels for each of its pixels; 0 for the whole size (and
// for other formats, which are decoded whole).
int decodeSideFor(double longSide, double need) {
    if (longSide > 0 && need > 0) {
        for (int d : {8, 4, 2}) {
            if (1.0 / d >= need) return int(std::ceil(longSide / d));
        }
    }
    return 0;
}

gfx::ImagePtr decodeFullSize(const std::filesystem::path& file, int maxPixelSide) {
    auto decoded = gfx::decodeFile(file.string(), gfx::DecodeOptions{1.0, false, maxPixelSide});
    if (!decoded) {
        base::log::warning("the full-size picture cannot be read: " + decoded.error());
        return nullptr;
    }
    return decoded->image;
}

}  // namespace

// The crop within 5 px of the whole picture counts as the whole picture.
bool PhoneExportJob::drawsWholePicture() const {
    const double W = double(srcImageWidth), H = double(srcImageHeight);
    const double cw = crop.widthRatio * W, ch = crop.heightRatio * H;
    const gfx::Size shown = image->pixelSize();
    return !(std::fabs(cw - shown.width) > 5 || std::fabs(ch - shown.height) > 5);
}

int PhoneExportJob::fullSizeDecodeSide(const Layout& l) const {
    // Output pixels per full-size pixel, from the shown picture's proportions.
    const gfx::Size shown = image->pixelSize();
    const bool whole = drawsWholePicture();
    const double shownLong = std::max(shown.width, shown.height);
    const double fw = shownLong > 0 ? fullSizeLongSide * shown.width / shownLong : 0;
    const double fh = shownLong > 0 ? fullSizeLongSide * shown.height / shownLong : 0;
    const double wr = whole ? 1.0 : crop.widthRatio, hr = whole ? 1.0 : crop.heightRatio;
    const double need = fw > 0 && fh > 0 && wr > 0 && hr > 0
                            ? std::max(l.picture.width() / (wr * fw), l.picture.height() / (hr * fh))
                            : 1.0;
    return decodeSideFor(fullSizeLongSide, need);
}

int PhoneExportJob::fullSizeDecodeSide() const {
    if (!image || fullSizeImage || fullSizeURL.empty()) return -1;
    return fullSizeDecodeSide(layout(canvasSize(ratio)));
}

bool PhoneExportJob::prefetchFits() const {
    return fullSizePrefetch && fullSizePrefetch->picture.valid() && fullSizePrefetch->side == fullSizeDecodeSide();
}

std::optional<PhoneExportJob::Drawing> PhoneExportJob::prepareDrawing() const {
    Drawing d;
    // 2. to 4.
    d.canvas = canvasSize(ratio);
    d.l = layout(d.canvas);
    // 5. Alpha only for the clear canvas.
    d.clear = isClearColor(canvasColor);
    if (!canvasColor || showBlurBg) {
        d.blur = blurImage;
        if (!d.blur && image) d.blur = BlurFunction::gaussianBlurFilterWithImage(image, blurRadius);
    }
    if (image) {
        d.whole = drawsWholePicture();
        gfx::ImagePtr source = fullSizeImage;
        if (!source && !fullSizeURL.empty()) {
            const int side = fullSizeDecodeSide(d.l);
            if (prefetchFits()) {
                base::ScopedBlockingCall waiting;
                source = fullSizePrefetch->picture.get();
            }
            if (!source) source = decodeFullSize(fullSizeURL, side);
            if (!source) return std::nullopt;
        }
        if (!source) source = image;
        d.source = d.whole ? source : source->upright();
    }
    return d;
}

void PhoneExportJob::draw(gfx::BitmapContext& ctx, const Drawing& d) const {
    const double CW = d.canvas.width, CH = d.canvas.height;
    // 6. The background.
    if (!canvasColor || showBlurBg) {
        if (d.blur) {
            const gfx::Size b = d.blur->size();
            const double r = b.height > 0 ? b.width / b.height : 1;
            if (r <= CW / CH)
                ctx.drawImage({0, (CH - CW / r) / 2, CW, CW / r}, d.blur);
            else
                ctx.drawImage({(CW - r * CH) / 2, 0, r * CH, CH}, d.blur);
        }
    }
    else {
        ctx.setFillColor(*canvasColor);
        ctx.fillRect({0, 0, CW, CH});
    }
    // 1. and 7. The crop, within 5 px of the whole picture taken as the whole picture, stretched
    // into its rectangle: the same fractions of whichever picture is drawn, the full-size one when
    // known. The crop is drawn straight from the picture's pixels, through a clip.
    if (image && d.source) {
        if (d.whole) {
            ctx.drawImage(d.l.picture, d.source);
        } else {
            // The rectangle Image::cropped would copy, mapped onto the picture's rectangle.
            const gfx::Size s = d.source->pixelSize();
            const gfx::Rect bounds(0, 0, s.width, s.height);
            gfx::Rect c = gfx::Rect(std::fabs(crop.xRatio) * s.width, std::fabs(crop.yRatio) * s.height,
                                    crop.widthRatio * s.width, crop.heightRatio * s.height)
                              .standardized()
                              .intersection(bounds);
            if (!c.isNull() && !c.isEmpty()) c = c.integral().intersection(bounds);
            if (!c.isNull() && !c.isEmpty() && c.width() > 0 && c.height() > 0) {
                const gfx::Rect& P = d.l.picture;
                const double sx = P.width() / c.width(), sy = P.height() / c.height();
                // The context's origin is at the bottom: the picture's top row lies at the top.
                const gfx::Rect D(P.x() - c.x() * sx, P.maxY() + c.y() * sy - s.height * sy, s.width * sx, s.height * sy);
                ctx.save();
                ctx.clipToRect(P);
                ctx.drawImage(D, d.source);
                ctx.restore();
            }
        }
    }
    // 8. The frame over it.
    if (phoneImage) ctx.drawImage(d.l.frame, phoneImage);
}

gfx::ImagePtr PhoneExportJob::render() const {
    const auto d = prepareDrawing();
    if (!d) return nullptr;
    auto ctx = gfx::BitmapContext::create(int(d->canvas.width), int(d->canvas.height),
                                          d->clear ? gfx::AlphaInfo::PremultipliedLast : gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) return nullptr;
    draw(*ctx, *d);
    return ctx->makeImage();
}

std::vector<std::uint8_t> PhoneExportJob::renderJPEG(double quality, std::string* error) const {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<std::uint8_t>{};
    };
    const auto d = prepareDrawing();
    if (!d) return fail("the full-size picture cannot be read");
    const int W = int(d->canvas.width), H = int(d->canvas.height);
    if (d->clear) {
        // Drawn whole: its premultiplied colours are the JPEG's, as encodeJPEG writes them.
        auto ctx = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::PremultipliedLast);
        if (!ctx) return fail("no bitmap for the export");
        draw(*ctx, *d);
        gfx::ParallelEncoding parallel;
        auto bytes = gfx::encodeJPEG(*ctx->makeImage(), quality);
        return bytes.empty() ? fail("the export could not be encoded") : bytes;
    }
    // Bands of rows drawn and encoded at once: every band is drawn as the whole canvas would be,
    // moved by whole rows, into a bitmap of its own rows. A scaled picture's samples then start
    // from another row, which can move an edge pixel by a level. The bands are those of (at most)
    // eight even cuts of the canvas, each cut a band at a time from its top; each band is a strip
    // of the file, and as many threads as cuts take the bands in order, the next free thread the
    // next band, so that the threads that draw the phone's rows are not left working while the
    // others wait. With two strips or more every row of blocks restarts, so the file's bytes are
    // those of any other cut along the same bands.
    constexpr int kBandRows = 64;
    const int cuts = std::clamp(std::min(base::availableCPUCount(), H / (2 * kBandRows)), 1, 8);
    const std::vector<int> cutTops = gfx::JPEGStripWriter::evenStripTops(H, cuts, quality);
    std::vector<int> bandTops;
    for (std::size_t c = 0; c < cutTops.size(); ++c) {
        const int end = c + 1 < cutTops.size() ? cutTops[c + 1] : H;
        for (int top = cutTops[c]; top < end; top += kBandRows) bandTops.push_back(top);
    }
    // One cut is one plain picture, encoded as one strip.
    const bool oneStrip = cutTops.size() < 2;
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, oneStrip ? cutTops : bandTops, error);
    if (!writer) return {};
    // Room for any likely file at once (only what is written takes memory), so that the file is
    // never copied into a larger buffer as it grows.
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(W) * std::size_t(H));
    writer->streamInto(&out);
    std::atomic<std::size_t> nextBand{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::string failure;
    auto stop = [&](std::string why) {
        std::lock_guard lock(failureMutex);
        if (!failed.exchange(true)) failure = std::move(why);
    };
    // Draws band i into strip `strip` (the band's own, or the one strip).
    auto drawBand = [&](std::size_t i, int strip) {
        const int top = bandTops[i];
        const int rows = std::min(kBandRows, (i + 1 < bandTops.size() ? bandTops[i + 1] : H) - top);
        auto band = gfx::BitmapContext::create(W, rows, gfx::AlphaInfo::NoneSkipFirst);
        if (!band) return stop("no bitmap for a band of the export");
        // The band's bottom row is the canvas's row H - top - rows, counted from its bottom.
        band->translate(0, -double(H - top - rows));
        draw(*band, *d);
        const gfx::ImagePtr drawn = band->makeImage();
        const gfx::Bitmap& b = *drawn->bitmap();
        if (!writer->write(strip, reinterpret_cast<const std::uint8_t*>(b.data()), b.bytesPerRow(), rows))
            return stop("a band of the export could not be encoded");
        std::string why;
        if (!oneStrip && !writer->complete(strip, &why)) stop(why);
    };
    // The next band not yet taken, until there is none.
    auto work = [&] {
        for (std::size_t i = nextBand++; i < bandTops.size() && !failed; i = nextBand++) drawBand(i, int(i));
    };
    if (oneStrip) {
        for (std::size_t i = 0; i < bandTops.size() && !failed; ++i) drawBand(i, 0);
        std::string why;
        if (!failed && !writer->complete(0, &why)) stop(why);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < cutTops.size(); ++t) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;   // fewer threads: the others take its bands
            }
        }
        work();
        for (std::thread& t : threads) t.join();
    }
    if (failed) return fail(failure);
    if (!writer->finishStream(error)) return {};
    return out;
}

// --- The view -------------------------------------------------------------------------------------

PhotoPhoneView::FramePictureAhead PhotoPhoneView::decodeFirstFrameAhead() {
    const auto& catalogue = DeviceManager::sharedInstance().modelArray;
    const auto colour = catalogue.empty() ? nullptr : catalogue.front()->colorModel();
    if (!colour || colour->fileName.empty()) return {};
    auto path = base::Bundle::main().pathForResource(colour->fileName, "png");
    if (!path) return {};   // the canvas says so when it lays out
    try {
        return {colour->fileName, std::async(std::launch::async, [path = *path] { return decodeFramePicture(path); }).share()};
    } catch (const std::system_error&) {
        return {};   // no thread to spare: the canvas decodes it when it lays out
    }
}

void PhotoPhoneView::initView() {
    PhotoEditBaseView::initView();
    ratio_ = double(4.0f / 3.0f);
    ratioString = "4:3";
    auto& catalogue = DeviceManager::sharedInstance().modelArray;
    device_ = catalogue.empty() ? nullptr : catalogue.front()->copiedModel();

    blurContainerView_ = ui::make<ui::View>(gfx::Rect{});
    blurContainerView_->setClipsToBounds(true);
    blurImageView_ = ui::make<ui::ImageView>(gfx::Rect{});
    blurImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    blurContainerView_->addSubview(blurImageView_);
    insertSubview(blurContainerView_, 0);
    bringSubviewToFront(containerView_);

    containerView_->layer()->setBorderColor(accentColor());
    containerView_->layer()->setBorderWidth(0);
    phoneLayer_ = ui::Layer::make();
    phoneLayer_->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    phoneLayer_->setContentsScale(ui::Screen::main().scale());
    containerView_->layer()->addSublayer(phoneLayer_);

    panView_ = ui::make<ui::View>(gfx::Rect{0, 0, 28, 28});
    panView_->layer()->setCornerRadius(14);
    panView_->setBackgroundColor(accentColor());
    panView_->setClipsToBounds(true);
    panView_->setHidden(true);
    panIconView_ = ui::make<ui::ImageView>(gfx::Rect{4, 4, 20, 20});
    panIconView_->setImage(gfx::imageNamed("pan"));
    panView_->addSubview(panIconView_);
    addSubview(panView_);
    auto weak = weakSelf<PhotoPhoneView>();
    panGesture_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panMoveAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    panView_->addGestureRecognizer(panGesture_);

    // The colour is set before any blurred picture exists; the blurred background stays chosen, and
    // shown, so that the screen shows what the export draws.
    setCanvasColor(gfx::Color::displayP3(1, 1, 1));
    showBlurBackground();
}

void PhotoPhoneView::setCanvasColor(std::optional<gfx::Color> color) {
    PhotoEditBaseView::setCanvasColor(color);
    if (blurImageView_) blurImageView_->setHidden(true);
    showBlurBg_ = false;
}

void PhotoPhoneView::showBlurBackground() {
    if (showBlurBg_) return;
    showBlurBg_ = true;
    blurImageView_->setHidden(false);
}

void PhotoPhoneView::setImage(gfx::ImagePtr image) {
    const bool changed = image != image_;
    PhotoEditBaseView::setImage(std::move(image));
    if (changed) {
        fullSizeImage_ = nullptr;
        fullSizeURL_.clear();
        fullSizeLongSide_ = 0;
        fullSizePrefetch_.reset();
    }
    setupImageWithTargetRatio(device_ ? device_->contentRatio() : 0);
    if (image_) setupBlurImage();
}

void PhotoPhoneView::setFullSizeSource(std::filesystem::path file, double longSide, gfx::ImagePtr decoded) {
    fullSizeURL_ = std::move(file);
    fullSizeLongSide_ = longSide;
    fullSizePrefetch_.reset();
    PhoneExportJob job = exportJob();
    const int side = job.fullSizeDecodeSide();
    if (side < 0) return;
    auto prefetch = std::make_shared<FullSizePrefetch>();
    prefetch->side = side;
    if (decoded && decoded->bitmap()) {
        // The size a decode at `side` gives: that JPEG scale, or the whole picture.
        const gfx::Size s = decoded->pixelSize();
        const double decodedLong = std::max(s.width, s.height);
        if (decodedLong == (side > 0 ? double(side) : longSide)) {
            std::promise<gfx::ImagePtr> ready;
            ready.set_value(std::move(decoded));
            prefetch->picture = ready.get_future().share();
            fullSizePrefetch_ = std::move(prefetch);
            return;
        }
    }
    decoded = nullptr;
    try {
        prefetch->picture = std::async(std::launch::async, [file = fullSizeURL_, side] { return decodeFullSize(file, side); }).share();
    } catch (const std::system_error&) {
        return;  // no thread to spare: the export decodes it
    }
    fullSizePrefetch_ = std::move(prefetch);
}

void PhotoPhoneView::setupBlurImage() {
    const unsigned generation = ++blurGeneration_;
    auto picture = image_;
    const double radius = blurRadius;
    auto weak = weakSelf<PhotoPhoneView>();
    base::DispatchQueue::global().async([weak, picture, radius, generation] {
        auto blurred = BlurFunction::gaussianBlurFilterWithImage(picture, radius);
        base::DispatchQueue::main().async([weak, blurred, generation] {
            auto self = weak.lock();
            if (!self || generation != self->blurGeneration_) return;  // a newer picture's blur follows
            self->blurImage_ = blurred;
            self->blurDoneGeneration_ = generation;
            self->blurImageView_->setImage(blurred);
            if (self->blurBgBlock) self->blurBgBlock();
        });
    });
}

void PhotoPhoneView::setupViewWithMaxSize(gfx::Size size) {
    PhotoEditBaseView::setupViewWithMaxSize(size);
    setupImageView();
    reloadDeviceView();
    setupPanView();
}

void PhotoPhoneView::setDevice(DeviceModelPtr device) {
    device_ = std::move(device);
    const bool big = device_ && device_->mId > 10;
    contentRatio = big ? double(0.8f) : 1.0;
    containerView_->layer()->setBorderWidth(big ? 2 : 0);
    panView_->setHidden(!big);
    setupImageWithTargetRatio(device_ ? device_->contentRatio() : 0);
    reloadDeviceView();
    setupPanView();
    blurImageView_->setHidden(false);
    showBlurBg_ = true;
}

gfx::ImagePtr PhotoPhoneView::landscapeImageRef(const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    const gfx::Size s = image->pixelSize();
    auto ctx = gfx::BitmapContext::create(int(s.height), int(s.width), image->bitmap()->alphaInfo(),
                                          image->bitmap()->colorSpace());
    if (!ctx) return nullptr;
    ctx->translate(s.height, 0);
    ctx->rotate(M_PI / 2);
    ctx->drawImage(gfx::Rect{0, 0, s.width, s.height}, image->withScale(1.0));
    return gfx::Image::make(ctx->bitmap().copy(), image->scale());
}

void PhotoPhoneView::reloadDeviceView() {
    const gfx::Rect canvas = bounds();
    blurContainerView_->setFrame(canvas);
    if (!device_) return;
    const double dw = double(device_->width()), dh = double(device_->height());
    const double pl = double(device_->paddingLeft()), pt = double(device_->paddingTop());
    const double pr = double(device_->paddingRight()), pb = double(device_->paddingBottom());
    const double wide = dh > 0 ? double(float(dw) / float(dh)) : 1;
    if (wide > 1 && !device_->landscape) {
        containerView_->setBounds({0, 0, canvas.height() * dw / dh, canvas.height()});
        containerView_->setCenter({canvas.width() / 2, canvas.height() / 2});
    } else {
        const double deviceRatio = device_->deviceRatio();
        double w, h;
        if (ratio_ > deviceRatio) {
            h = canvas.height() * contentRatio;
            w = h * deviceRatio;
        } else {
            w = canvas.width() * contentRatio;
            h = w / deviceRatio;
        }
        containerView_->setBounds({0, 0, w, h});
        containerView_->setCenter({canvas.width() * contentCenter.x, canvas.height() * contentCenter.y});
    }
    const gfx::Rect c = containerView_->bounds();
    phoneLayer_->setFrame(c);

    auto colour = device_->colorModel();
    const std::string key = (colour ? colour->fileName : std::string()) + (device_->landscape ? "|landscape" : "");
    if (key != phoneImageKey_) {
        phoneImageKey_ = key;
        gfx::ImagePtr frame;
        if (colour && frameAhead_.picture.valid() && frameAhead_.fileName == colour->fileName)
            frame = frameAhead_.picture.get();
        else if (colour)
            frame = framePicture(colour->fileName);
        frameAhead_ = {};
        phoneImageRef_ = device_->landscape ? landscapeImageRef(frame) : frame;
    }
    phoneLayer_->setContents(phoneImageRef_);

    const float fdw = float(dw > 0 ? dw : 1), fdh = float(dh > 0 ? dh : 1);
    imgMaskView_->setFrame({double(float(pl) / fdw) * c.width(), double(float(pt) / fdh) * c.height(),
                            c.width() * double(1.0f - float(pl + pr) / fdw), c.height() * double(1.0f - float(pt + pb) / fdh)});
    // The picture view from the stored crop, so the screen shows what the export draws.
    srcImageView_->setTransform(gfx::AffineTransform::identity());
    srcImageView_->setFrame(frameWithWidth(imgMaskView_->bounds().width()));

    const double r = srcImageRatio();
    if (canvas.height() > 0 && canvas.width() / canvas.height() < r)
        blurImageView_->setBounds({0, 0, canvas.height() * r, canvas.height()});
    else
        blurImageView_->setBounds({0, 0, canvas.width(), canvas.width() / r});
    blurImageView_->setCenter({canvas.width() / 2, canvas.height() / 2});
    setupPanView();
}

void PhotoPhoneView::setupPanView() {
    const gfx::Rect f = containerView_->frame();
    if (f.maxX() > bounds().width())
        panView_->setCenter({f.x(), f.y()});
    else
        panView_->setCenter({f.maxX(), f.y()});
}

void PhotoPhoneView::panMoveAction(ui::PanGestureRecognizer& gesture) {
    using State = ui::GestureRecognizer::State;
    const auto state = gesture.state();
    if (state != State::Began && state != State::Ended && state != State::Failed) {
        const gfx::Point t = gesture.translationInView(panView_.get());
        const gfx::Point c = containerView_->center();
        containerView_->setCenter({c.x + t.x, c.y + t.y});
        gesture.setTranslation({0, 0}, panView_.get());
    }
    const gfx::Rect canvas = bounds();
    if (canvas.width() > 0 && canvas.height() > 0) {
        const gfx::Point c = containerView_->center();
        contentCenter = {c.x / canvas.width(), c.y / canvas.height()};
    }
    setupPanView();
}

PhoneExportJob PhotoPhoneView::exportJob() const {
    PhoneExportJob job;
    job.image = image_;
    job.fullSizeImage = fullSizeImage_;
    job.fullSizeURL = fullSizeURL_;
    job.fullSizeLongSide = fullSizeLongSide_;
    job.fullSizePrefetch = fullSizePrefetch_;
    job.srcImageWidth = srcImageWidth();
    job.srcImageHeight = srcImageHeight();
    job.crop = crop_;
    job.ratio = ratio_;
    if (device_) {
        job.dw = long(device_->width());
        job.dh = long(device_->height());
        job.pl = long(device_->paddingLeft());
        job.pt = long(device_->paddingTop());
        job.pr = long(device_->paddingRight());
        job.pb = long(device_->paddingBottom());
        job.landscape = device_->landscape;
        job.deviceRatio = device_->deviceRatio();
    }
    job.contentRatio = contentRatio;
    job.contentCenter = contentCenter;
    job.canvasColor = canvasColor_;
    job.showBlurBg = showBlurBg_;
    job.blurImage = blurImage_;
    job.blurRadius = blurRadius;
    job.phoneImage = phoneImageRef_;
    return job;
}

gfx::ImagePtr PhotoPhoneView::exportImage() { return exportJob().render(); }

}  // namespace vl::photoedit
