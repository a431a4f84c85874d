// Saving the pieces of one cut (see nine_cut_export.h).
#include "widgets/nine_cut_export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/photos/changes.h"
#include "platform/photos/library.h"
#include "editor/lab_export_render.h"
#include "platform/ui/layer.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"
#include "widgets/widget_data_manager.h"

namespace vl {

namespace {

std::mutex& handOffMutex() {
    static std::mutex m;
    return m;
}

CutExporter::WidgetHandOff& handOffSlot() {
    static CutExporter::WidgetHandOff slot;
    return slot;
}

void handToWidgets(std::vector<gfx::ImagePtr> pieces, long widgetType) {
    CutExporter::WidgetHandOff handOff;
    {
        std::lock_guard<std::mutex> lock(handOffMutex());
        handOff = handOffSlot();
    }
    if (handOff) {
        handOff(std::move(pieces), widgetType);
        return;
    }
    // The store's writes are locked read-modify-writes on its own queue; nobody waits for them.
    WidgetDataManager::defaultManager().saveToWidgetWithImageArray(std::move(pieces), widgetType, [](bool) {});
}

void publish(const CutExporter::Finished& finished, CutExportResult result) {
    base::DispatchQueue::main().async([finished, result = std::move(result)] {
        if (finished) finished(result);
    });
}

}  // namespace

namespace {

// One piece into its export file, as PublicFunction::saveImage writes the piece's own picture: a
// JPEG piece is encoded straight from the picture it was cut from, each band of rows converted on
// this thread, so that no piece is ever copied; a piece with alpha (a PNG) is copied first. A piece
// of a picture still being decoded is encoded band by band as its rows come.
bool writePiece(const CutPiece& piece, const base::Value* info, const std::string& path) {
    if (!piece.from) return false;
    if (gfx::preferredTypeFor(*piece.from) != gfx::ImageFileType::JPEG)
        return PublicFunction::saveImage(piece.image(), info, path);
    gfx::WriteOptions options;
    options.region = piece.rect;
    options.flushFolder = false;
    if (piece.rows) {
        // An encoder that has caught up with the decoding sleeps until a few batches more are in,
        // not until the next one: a handful of wake-ups for each piece instead of one every batch.
        constexpr int kRowsAhead = 64;
        // Only the piece's own rows are waited for: a lower piece starts as soon as they come,
        // whatever is still being decoded above it.
        const int top = int(std::floor(piece.rect.origin.y));
        const int bottom = int(std::ceil(piece.rect.origin.y + piece.rect.size.height));
        options.rowsReady = [rows = piece.rows, top, bottom](int n) {
            if (rows->hasRows(top, n)) return true;
            rows->waitForRows(top, std::max(n, std::min(bottom, n + kRowsAhead)));
            return rows->hasRows(top, n);
        };
    }
    const base::Status written =
        gfx::writeImageFile(path, *piece.from, gfx::ImageFileType::JPEG, gfx::kDefaultJPEGQuality, info, options);
    if (!written) base::log::warning("cut: cannot write " + path + ": " + written.error());
    return written.ok();
}

}  // namespace

std::vector<std::string> writeCutPieces(const std::vector<CutPiece>& pieces, const std::optional<base::Value>& info) {
    std::vector<std::string> paths(pieces.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < pieces.size();) {
            std::string path = PublicFunction::reserveExportFile();
            if (path.empty()) continue;
            std::error_code ec;
            if (writePiece(pieces[i], info ? &*info : nullptr, path) && std::filesystem::file_size(path, ec) > 0 &&
                !ec) {
                paths[i] = std::move(path);
            } else {
                PublicFunction::removeExportFile(path);
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), pieces.size());
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& thread : pool) thread.join();
    // Every piece went into the one export folder: its new names are flushed once, for them all.
    for (const std::string& path : paths)
        if (!path.empty()) {
            if (base::Status flushed = base::files::flushFolder(std::filesystem::path(path).parent_path()); !flushed)
                base::log::warning("cut: " + flushed.error());
            break;
        }
    return paths;
}

namespace {

void run(CutSnapshot snapshot, std::optional<base::Value> info, CutExporter::Finished finished) {
    CutResult cut = runCutJob(snapshot);
    // The snapshot's own references go: the pieces keep the picture they are cut from, until each
    // piece has pixels of its own after the library change.
    snapshot.source.reset();
    CutExportResult result;
    result.notes = std::move(cut.notes);
    const std::vector<std::string> written = writeCutPieces(cut.pieces, info);
    std::vector<std::string> paths;
    std::vector<CutPiece> pieces;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i].empty()) {
            ++result.failedWrites;
            base::log::warning("cut: piece " + std::to_string(cut.pieces[i].index + 1) + " could not be written");
            continue;
        }
        paths.push_back(written[i]);
        pieces.push_back(cut.pieces[i]);
    }
    if (paths.empty()) {
        result.outcome = CutExportResult::Outcome::NothingToSave;
        publish(finished, std::move(result));
        return;
    }
    const long widgetType = CutExporter::widgetTypeOf(snapshot.type);
    auto placeholders = std::make_shared<std::vector<photos::ObjectPlaceholderPtr>>();
    photos::performChanges(
        [paths, placeholders] {
            const base::Date now{base::Clock::wallNow()};
            for (const auto& path : paths) {
                auto request = photos::AssetCreationRequest::creationRequestForAsset();
                request->addResource(photos::AssetResourceType::Photo, std::filesystem::path(path));
                request->creationDate = now;
                placeholders->push_back(request->placeholderForCreatedAsset());
            }
        },
        [paths, pieces, placeholders, finished, widgetType, result](bool success,
                                                                      const photos::ChangeError& error) mutable {
            for (const auto& path : paths) PublicFunction::removeExportFile(path);
            // The pieces the sheet shares and the widgets keep get pixels of their own now, off the
            // way to the files.
            std::vector<gfx::ImagePtr> images;
            for (const CutPiece& piece : pieces) images.push_back(piece.image());
            pieces.clear();
            std::vector<gfx::ImagePtr> added;
            for (std::size_t i = 0; i < placeholders->size(); ++i) {
                const auto& placeholder = (*placeholders)[i];
                const std::string id = placeholder ? placeholder->localIdentifier() : std::string();
                if (id.empty()) continue;
                result.assetIdentifiers.push_back(id);
                added.push_back(images[i]);
            }
            result.pieces = images;
            if (!success) {
                base::log::warning("cut: the photo library refused the pieces: " + error.message);
                result.outcome = CutExportResult::Outcome::LibraryFailed;
            } else {
                result.outcome = CutExportResult::Outcome::Saved;
                if (widgetType != 0 && !added.empty()) {
                    handToWidgets(std::move(added), widgetType);
                    result.handedToWidgets = true;
                }
            }
            publish(finished, std::move(result));
        });
}

}  // namespace

long CutExporter::widgetTypeOf(NineCutType type) {
    switch (type) {
    case NineCutType::WidgetSmall: return 1;
    case NineCutType::WidgetMedium: return 2;
    default: return 0;
    }
}

void CutExporter::setWidgetHandOff(WidgetHandOff handOff) {
    std::lock_guard<std::mutex> lock(handOffMutex());
    handOffSlot() = std::move(handOff);
}

void CutExporter::save(CutSnapshot snapshot, std::optional<base::Value> imageInfo, Finished finished) {
    auto start = std::make_shared<std::function<void()>>(
        [snapshot = std::move(snapshot), info = std::move(imageInfo), finished]() mutable {
            base::DispatchQueue::global().async(
                [snapshot = std::move(snapshot), info = std::move(info), finished]() mutable {
                    run(std::move(snapshot), std::move(info), finished);
                });
        });
    auto refused = [finished] {
        CutExportResult result;
        result.outcome = CutExportResult::Outcome::AccessRefused;
        publish(finished, std::move(result));
    };
    photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    const auto status = library.authorizationStatus();
    if (status == photos::AuthorizationStatus::NotDetermined) {
        library.requestAuthorization([start, refused](photos::AuthorizationStatus answer) {
            if (answer == photos::AuthorizationStatus::Authorized || answer == photos::AuthorizationStatus::Limited)
                (*start)();
            else
                refused();
        });
        return;
    }
    if (status == photos::AuthorizationStatus::Denied || status == photos::AuthorizationStatus::Restricted) {
        refused();
        return;
    }
    (*start)();
}

CutCaptionPainter cutCaptionPainter(const std::vector<TextNodePtr>& captions) {
    std::vector<TextNodePtr> copies;
    for (const TextNodePtr& caption : captions) {
        if (!caption || !caption->wording || caption->wording->empty()) continue;
        TextNodePtr copy = caption->copiedNode();
        copy->setupBounds();
        // A copy with a mask asset would receive its thumbnail on the main thread while the cut
        // draws it on a worker: it keeps the picture it has now instead.
        if (copy->maskAsset()) {
            const gfx::ImagePtr fill = copy->textMaskImage;
            copy->setMaskAsset(std::nullopt);
            copy->setMaskImage(fill);
        }
        copies.push_back(std::move(copy));
    }
    if (copies.empty()) return {};
    return [copies = std::move(copies)](gfx::BitmapContext& context, gfx::Size points, double factor) {
        const double s = context.scale() > 0 ? context.scale() : 1;
        auto root = ui::Layer::make();
        root->setContentsScale(s);
        root->setFrame({0, 0, points.width, points.height});
        for (const TextNodePtr& caption : copies)
            root->addSublayer(captionLayer(*caption, points.width * s, points.height * s, s, factor));
        if (gfx::ImagePtr overlay = PublicFunction::screenshotWithLayer(root, s))
            context.drawImage({0, 0, points.width, points.height}, overlay);
    };
}

base::Value cutImageInfo(const base::Value& properties) {
    base::Value info = properties.isDictionary() ? properties : base::Value(base::Value::Dictionary{});
    base::Value::Dictionary& d = *info.dictionary();
    d.erase("{MakerApple}");
    d["Orientation"] = base::Value(std::int64_t(1));
    if (auto it = d.find("{TIFF}"); it != d.end() && it->second.isDictionary())
        (*it->second.dictionary())["Orientation"] = base::Value(std::int64_t(1));
    return info;
}

}  // namespace vl
