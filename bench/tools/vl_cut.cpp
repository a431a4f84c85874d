// The cutting editor's Next from end to end, for cut_vs_crop.sh.
//
//   vl_cut cut LIBRARY INDEX_DIR OUT_DIR [--library]
//       opens the photo library (indexing it when its index is new), takes its first photo (the
//       oldest) as the cutting editor does (its full data requested, decoded once at full size with its
//       properties, turned upright; the rows decoded on a thread of their own while the pieces whose
//       rows are in are already encoded) onto a DIY canvas of the photo's own ratio, filled, 3 x 3 grid
//       without spacing; runs the cut job and the writing step (the nine pieces encoded and written
//       in parallel, JPEG quality 0.9, with the photo's metadata). Prints "seconds S" from the data
//       request to the last file closed. With --library the written files are then added to the
//       library in one change, as Next does, timed on its own ("library seconds S"). The pieces end
//       up as OUT_DIR/piece_0.jpg ... piece_8.jpg in reading order (moved there afterwards,
//       untimed).
//   vl_cut floor PHOTO OUT_DIR
//       the least any such cut must do: one full decode of PHOTO, then the nine 3 x 3 pieces
//       encoded (JPEG quality 0.9) and written in parallel, without metadata.
// Both print their peak resident memory (getrusage) on stderr. A cut that succeeds ends the
// process at once (std::_Exit) without tearing down what it made.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/row_decoding.h"
#include "platform/photos/changes.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"
#include "toolkit/image_category.h"
#include "toolkit/save_function.h"
#include "widgets/nine_cut_export.h"
#include "widgets/nine_cut_grid.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s cut LIBRARY INDEX_DIR OUT_DIR [--library]\n       %s floor PHOTO OUT_DIR\n", argv0,
                 argv0);
    return 2;
}

void printPeakMemory() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "peak resident memory: %ld KiB\n", u.ru_maxrss);
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const auto gStart = std::chrono::steady_clock::now();

// With VL_CUT_STAGES set, each stage's end (seconds since the data request) goes to stderr.
void stage(const char* name, std::chrono::steady_clock::time_point t0) {
    static const bool on = std::getenv("VL_CUT_STAGES") != nullptr;
    if (on) std::fprintf(stderr, "  %-12s %.4f s\n", name, since(t0));
}

int cut(const fs::path& root, const fs::path& indexDir, const fs::path& outDir, bool addToLibrary) {
    base::MainLoop::markCurrentThreadAsMain();
    auto& library = photos::PhotoLibrary::shared();
    (void)base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey,
                                             base::Value(int(photos::AuthorizationStatus::Authorized)));
    if (auto s = library.open(root, indexDir, false); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    if (library.index()->assetCount() == 0) library.rescanNow();
    // The library's first photo: the pieces a --library run adds come after it, and cutting one of
    // them again would time a ninth of the work.
    photos::FetchOptions options;
    options.sort = photos::SortOrder::CreationDateAscending;
    options.fetchLimit = 1;
    options.predicate.mediaType = photos::MediaType::Image;
    const auto assets = library.fetchAssets(options).objects();
    if (assets.empty()) {
        std::fprintf(stderr, "the library has no photo\n");
        return 1;
    }

    const auto t0 = std::chrono::steady_clock::now();
    stage("(opened)", gStart);
    // The picture as the editor loads it.
    photos::ImageRequestOptions request;
    request.synchronous = true;
    request.networkAccessAllowed = true;
    request.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
    base::Value::Data bytes;
    photos::ImageManager::defaultManager().requestImageDataAndOrientation(
        assets.front(), request,
        [&](const base::Value::Data& data, const std::string&, int, const base::Value&) { bytes = data; });
    stage("data", t0);
    gfx::DecodeOptions decode;
    decode.readProperties = true;
    // The photo's rows are decoded on a thread of their own while the pieces of the rows already in
    // are encoded; a photo that does not decode in rows (progressive, CMYK) is decoded whole.
    std::shared_ptr<gfx::RowDecoding> rows = gfx::RowDecoding::start(std::move(bytes), decode);
    gfx::ImagePtr source;
    std::optional<base::Value> imageInfo;
    if (rows) {
        source = rows->image();
        imageInfo = vl::cutImageInfo(rows->properties());
        if (source->orientation() != gfx::Orientation::Up) {
            // Turning it upright draws the whole picture.
            if (!rows->finish()) {
                std::fprintf(stderr, "the photo cannot be decoded\n");
                return 1;
            }
            source = vl::ImageCategory::fixOrientation(source);
            rows.reset();
        }
    } else {
        gfx::DecodeResult decoded = gfx::decodeImage(bytes, decode);
        bytes.clear();
        bytes.shrink_to_fit();
        if (!decoded || !decoded->image) {
            std::fprintf(stderr, "the photo cannot be decoded\n");
            return 1;
        }
        source = vl::ImageCategory::fixOrientation(decoded->image);
        imageInfo = vl::cutImageInfo(decoded->properties);
        decoded->image.reset();
    }
    if (!source) {
        std::fprintf(stderr, "the photo cannot be turned upright\n");
        return 1;
    }
    stage("decoding", t0);

    // A DIY canvas of the photo's ratio, 360 points wide, the photo filling it; 3 x 3, no spacing.
    const gfx::Size pixels = source->pixelSize();
    const double W = 360, H = W * pixels.height / pixels.width;
    vl::CutSnapshot snapshot;
    snapshot.type = vl::NineCutType::Diy;
    snapshot.source = source;
    snapshot.sourceRows = rows;
    rows.reset();
    const double sourceScale = source->scale();
    // The snapshot holds the only reference, so the photo's pixels go once the pieces are cut, as
    // the export's job drops them.
    source.reset();
    snapshot.screenScale = 3;
    vl::CutGeometryInput in;
    in.source = pixels;
    in.sourceScale = std::max(1.0, sourceScale);
    in.screenScale = 3;
    in.picture = {0, 0, W, H};
    in.pictureFrame = {0, 0, W, H};
    snapshot.geometry = vl::cutGeometry(in);
    snapshot.grid = vl::CutGrid::standard();
    snapshot.canvasColors = {gfx::Color::clear()};

    vl::CutResult pieces = vl::runCutJob(snapshot);
    snapshot.source.reset();
    stage("cut", t0);
    const std::vector<std::string> files = vl::writeCutPieces(pieces.pieces, imageInfo);
    const double seconds = since(t0);
    stage("written", t0);
    for (const std::string& f : files)
        if (f.empty()) {
            std::fprintf(stderr, "a piece could not be written\n");
            return 1;
        }
    std::printf("seconds %.4f\npieces %zu\n", seconds, files.size());

    if (addToLibrary) {
        const auto t1 = std::chrono::steady_clock::now();
        photos::ChangeError error;
        const bool added = photos::performChangesAndWait(
            [&] {
                for (const std::string& path : files) {
                    auto creation = photos::AssetCreationRequest::creationRequestForAsset();
                    creation->addResource(photos::AssetResourceType::Photo, fs::path(path));
                }
            },
            &error);
        std::printf("library seconds %.4f\n", since(t1));
        if (!added) {
            std::fprintf(stderr, "the library refused the pieces: %s\n", error.message.c_str());
            return 1;
        }
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path to = outDir / ("piece_" + std::to_string(i) + ".jpg");
        fs::rename(files[i], to, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(files[i], to, fs::copy_options::overwrite_existing, ec);
            vl::PublicFunction::removeExportFile(files[i]);
        }
    }
    stage("moved", t0);
    printPeakMemory();
    library.close();
    stage("closed", t0);
    // Done: the process ends here, as the shell times it. The pieces, the photo's bitmap and the
    // libraries' statics are left to the kernel, which takes the pages back at once, instead of
    // being freed one by one first; only the process's own temporary folder (emptied by the move)
    // goes first, as it would at a normal exit.
    fs::remove_all(base::paths::temporaryDirectory(), ec);
    std::fflush(nullptr);
    std::_Exit(0);
}

int floorWork(const std::string& photo, const fs::path& outDir) {
    gfx::ImagePtr image;
    {
        auto bytes = base::files::readFile(photo, gfx::kMaxPictureFileBytes);
        if (!bytes) return 1;
        gfx::DecodeResult decoded = gfx::decodeImage(*bytes);
        if (!decoded || !decoded->image) return 1;
        image = decoded->image;
    }
    const int w = image->bitmapWidth(), h = image->bitmapHeight();
    std::error_code ec;
    fs::create_directories(outDir, ec);
    std::vector<std::thread> threads;
    std::vector<int> ok(9, 0);
    for (int i = 0; i < 9; ++i)
        threads.emplace_back([&, i] {
            const int x0 = (i % 3) * w / 3, x1 = (i % 3 + 1) * w / 3, y0 = (i / 3) * h / 3, y1 = (i / 3 + 1) * h / 3;
            const gfx::ImagePtr piece = image->cropped({double(x0), double(y0), double(x1 - x0), double(y1 - y0)});
            if (!piece) return;
            const auto jpeg = gfx::encodeJPEG(*piece, gfx::kDefaultJPEGQuality);
            const fs::path to = outDir / ("piece_" + std::to_string(i) + ".jpg");
            ok[std::size_t(i)] = !jpeg.empty() && base::files::writeFileAtomically(to, jpeg) ? 1 : 0;
        });
    for (auto& t : threads) t.join();
    for (int v : ok)
        if (!v) return 1;
    printPeakMemory();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "cut") == 0) {
        const bool addToLibrary = argc == 6 && std::strcmp(argv[5], "--library") == 0;
        if (argc == 6 && !addToLibrary) return usage(argv[0]);
        return cut(argv[2], argv[3], argv[4], addToLibrary);
    }
    if (argc == 4 && std::strcmp(argv[1], "floor") == 0) return floorWork(argv[2], argv[3]);
    return usage(argv[0]);
}
