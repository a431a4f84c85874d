/*
 * Finds the people in a photo and returns a grey mask of them. A request tries the registered
 * model loaders when a model file is set, and falls through to OpenCV when none gives a mask. That
 * path shrinks the photo, turns the caller's rectangles and the detected faces and bodies into
 * seeds, and lets GrabCut cut the outline. The folder, model file and loaders are process-wide
 * state behind one mutex, held to copy or change them and not while a detector or model runs.
 */
#include "platform/vision/person_segmentation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/log.h"
#include "platform/gfx/pixel_ops.h"

namespace vision {

namespace {

struct Settings {
    std::mutex m;
    std::filesystem::path cascades = "/usr/share/opencv4/haarcascades";
    std::filesystem::path modelFile;
    std::map<std::string, SegmentationModelLoader> loaders;
    bool warned = false;
};

// Allocated once and never freed, so it stays usable while other statics are being destroyed at
// exit. Callers lock m before touching the other fields.
Settings& settings() {
    static Settings* s = new Settings;
    return *s;
}

// The photo's pixels as 8-bit BGR (straight colour over black).
cv::Mat bgrOf(const gfx::Bitmap& b) {
    // This header only borrows the bitmap's pixels, hence the const_cast; the conversion below
    // reads them and writes to a Mat with its own memory, so the result may outlive b.
    cv::Mat bgra(b.height(), b.width(), CV_8UC4, const_cast<std::uint8_t*>(b.data()), b.bytesPerRow());
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

gfx::BitmapPtr greyBitmap(const cv::Mat& mask) {
    auto out = gfx::Bitmap::create(mask.cols, mask.rows, gfx::AlphaInfo::NoneSkipFirst);
    if (!out) return nullptr;
    for (int y = 0; y < mask.rows; ++y) {
        const std::uint8_t* m = mask.ptr<std::uint8_t>(y);
        std::uint32_t* row = out->row(y);
        // The multiplication copies the mask byte into all three colour channels: 0x80 becomes
        // 0xff808080.
        for (int x = 0; x < mask.cols; ++x) row[x] = 0xff000000u | (std::uint32_t{m[x]} * 0x010101u);
    }
    return out;
}

std::vector<cv::Rect> detectSeeds(const cv::Mat& bgr) {
    std::vector<cv::Rect> seeds;
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    // Spreads the grey levels so that dim or flat photos still give the cascades contrast.
    cv::equalizeHist(grey, grey);
    std::filesystem::path folder;
    {
        std::lock_guard lock(settings().m);
        folder = settings().cascades;
    }
    const cv::Rect frame(0, 0, bgr.cols, bgr.rows);
    for (const char* file : {"haarcascade_frontalface_default.xml", "haarcascade_profileface.xml"}) {
        // Loaded afresh in each call, so concurrent requests share no classifier. A cascade that
        // fails to load is logged and skipped, and the other detectors still run.
        cv::CascadeClassifier cascade;
        if (!cascade.load((folder / file).string())) {
            base::log::warning(std::string("person masks: no face cascade ") + (folder / file).string());
            continue;
        }
        std::vector<cv::Rect> faces;
        // Faces under a twentieth of the shorter side are ignored, with a floor of 20 pixels: 600
        // gives 30, while 384 gives 19 and so 20.
        const int minSide = std::max(20, std::min(bgr.cols, bgr.rows) / 20);
        cascade.detectMultiScale(grey, faces, 1.1, 8, 0, cv::Size(minSide, minSide));
        for (const cv::Rect& f : faces) {
            // The box a body below the face would take: three faces wide, seven high.
            cv::Rect body(f.x - f.width, f.y - f.height / 4, f.width * 3, f.height * 7);
            // A 40 x 40 face at (200, 100) gives a 120 x 280 box at (160, 90); whatever passes the
            // picture's edge is cut off.
            seeds.push_back(body & frame);
        }
    }
    // The detector's window is 64 x 128: a smaller picture holds no person it can find (and the
    // library reads past such a picture).
    if (bgr.cols < 64 || bgr.rows < 128) return seeds;
    cv::HOGDescriptor hog;
    hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    std::vector<cv::Rect> people;
    std::vector<double> weights;
    hog.detectMultiScale(bgr, people, weights, 0.0, cv::Size(8, 8), cv::Size(16, 16), 1.05, 2.0);
    // Only hits scoring above 1.0 become seeds. The search pads the picture, so a hit may overhang
    // it and is clipped too.
    for (std::size_t i = 0; i < people.size(); ++i)
        if (i < weights.size() && weights[i] > 1.0) seeds.push_back(people[i] & frame);
    return seeds;
}

}  // namespace

std::filesystem::path cascadeFolder() {
    std::lock_guard lock(settings().m);
    return settings().cascades;
}

void setCascadeFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(settings().m);
    settings().cascades = folder.empty() ? std::filesystem::path("/usr/share/opencv4/haarcascades") : folder;
}

// Registering a name again replaces its loader, and an empty loader removes the name. Loaders are
// tried in the map's order, by name and not by time of registration.
void registerSegmentationModelLoader(std::string name, SegmentationModelLoader loader) {
    std::lock_guard lock(settings().m);
    if (loader)
        settings().loaders[std::move(name)] = std::move(loader);
    else
        settings().loaders.erase(name);
}

void setSegmentationModelFile(const std::filesystem::path& file) {
    std::lock_guard lock(settings().m);
    settings().modelFile = file;
    // Setting a file, even the same one, allows one new warning.
    settings().warned = false;
}

PersonMask PersonSegmentationRequest::perform(const gfx::ImagePtr& image) const {
    PersonMask result;
    if (!image) return result;
    const gfx::ImagePtr upright = image->upright();
    if (!upright) return result;

    // A registered model first, when a model file is set.
    std::filesystem::path modelFile;
    // Copied so that loaders and models run without the lock; one that called a function here that
    // takes the mutex would otherwise deadlock.
    std::map<std::string, SegmentationModelLoader> loaders;
    {
        std::lock_guard lock(settings().m);
        modelFile = settings().modelFile;
        loaders = settings().loaders;
    }
    if (!modelFile.empty()) {
        for (const auto& [name, loader] : loaders) {
            // An empty model or a null mask passes the turn to the next name. The model is made
            // anew for each request.
            if (SegmentationModel model = loader(modelFile)) {
                if (gfx::BitmapPtr mask = model(*upright->bitmap())) {
                    result.mask = mask;
                    result.backend = name;
                    return result;
                }
            }
        }
        std::lock_guard lock(settings().m);
        if (!settings().warned) {
            settings().warned = true;
            base::log::warning("person masks: no back end reads " + modelFile.string() + "; using the classical one");
        }
    }

    result.backend = "classical";
    try {
        const gfx::Bitmap& full = *upright->bitmap();
        // Capped at 1 below, so small photos are not enlarged. With 512, a 4000 x 3000 photo gives
        // k = 0.128 and a working size of 512 x 384.
        const double k = double(std::max(1, workingSide)) / std::max(full.width(), full.height());
        const int w = std::max(1, int(std::lround(full.width() * std::min(1.0, k))));
        const int h = std::max(1, int(std::lround(full.height() * std::min(1.0, k))));
        gfx::BitmapPtr small = (w == full.width() && h == full.height()) ? full.copy() : gfx::resize(full, w, h);
        if (!small) return result;
        const cv::Mat bgr = bgrOf(*small);
        std::vector<cv::Rect> rects;
        const cv::Rect frame(0, 0, w, h);
        for (const gfx::Rect& s : seeds) {
            // Fractions become working pixels, the corner rounded down and the size up: a width of
            // 0.3 on 512 gives 154. Seeds left empty by the clipping are dropped and not counted.
            cv::Rect r(int(s.x() * w), int(s.y() * h), int(std::ceil(s.width() * w)), int(std::ceil(s.height() * h)));
            r &= frame;
            if (r.area() > 0) rects.push_back(r);
        }
        if (detect)
            for (const cv::Rect& r : detectSeeds(bgr))
                if (r.area() > 0) rects.push_back(r);
        result.seedCount = int(rects.size());
        // Without seeds this zero mask is the answer, which callers can tell from the null mask of
        // a failure.
        cv::Mat out = cv::Mat::zeros(h, w, CV_8UC1);
        if (!rects.empty()) {
            // Pixels outside every seed are certain background, which GrabCut does not relabel, so
            // the mask cannot grow beyond the seeds.
            cv::Mat mask(h, w, CV_8UC1, cv::Scalar(cv::GC_BGD));
            for (const cv::Rect& r : rects) {
                mask(r).setTo(cv::GC_PR_FGD);
            }
            // The middle of each seed is surely the person.
            for (const cv::Rect& r : rects) {
                // A 120 x 280 seed at (160, 90) gets a 30 x 70 core at (205, 195). The cores need
                // their own pass after all the boxes, or an overlapping box would turn an earlier
                // core back to merely probable.
                const cv::Rect core(r.x + r.width * 3 / 8, r.y + r.height * 3 / 8, std::max(1, r.width / 4), std::max(1, r.height / 4));
                mask(core & frame).setTo(cv::GC_FGD);
            }
            cv::Mat bgModel, fgModel;
            cv::grabCut(bgr, mask, cv::Rect(), bgModel, fgModel, 4, cv::GC_INIT_WITH_MASK);
            // Comparisons give 255 or 0 per pixel, so certain and probable person both become 255.
            out = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
        }
        result.mask = greyBitmap(out);
    } catch (const cv::Exception& e) {
        base::log::warning(std::string("person masks: ") + e.what());
        // The backend name and any seed count already set are kept, so a failed cut still tells
        // how far it came.
        result.mask = nullptr;
    }
    return result;
}

}  // namespace vision
