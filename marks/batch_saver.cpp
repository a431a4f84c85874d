#include "marks/batch_saver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/base/memory.h"
#include "platform/gfx/parallel_encoding.h"
#include "platform/photos/changes.h"
#include "platform/photos/library.h"
#include "platform/photos/rendition.h"
#include "toolkit/save_function.h"

namespace vl {

namespace {

// Admits photos while their bytes fit the budget; one photo always runs.
class ByteGate {
public:
    explicit ByteGate(std::uint64_t budget) : budget_(budget) {}
    void acquire(std::uint64_t bytes) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return inFlight_ == 0 || inFlight_ + bytes <= budget_; });
        inFlight_ += bytes;
    }
    void release(std::uint64_t bytes) {
        {
            std::lock_guard lock(mutex_);
            inFlight_ -= bytes;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t budget_;
    std::uint64_t inFlight_ = 0;
};

enum class PhotoState { Skipped, Failed, Written };

struct PhotoOutcome {
    PhotoState state = PhotoState::Skipped;
    photos::StagedPicturePtr staged;   // Written: its file, ready for the library change
};

void publish(const BatchSaver::Callbacks& callbacks, BatchSaveResult result) {
    base::DispatchQueue::main().async([callbacks, result] {
        if (callbacks.finished) callbacks.finished(result);
    });
}

void run(std::vector<LabNodePtr> nodes, BatchRenderer renderer, BatchSaver::Callbacks callbacks, std::uint64_t budget,
         const BatchEstimate& estimate) {
    const std::size_t total = nodes.size();
    // Every photo of the save is dated when the save starts.
    const base::Date now{base::Clock::wallNow()};
    photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    std::vector<PhotoOutcome> outcomes(total);
    ByteGate gate(budget);
    std::atomic<std::size_t> next{0};
    std::mutex progressMutex;
    std::condition_variable allFinished;
    std::size_t finished = 0;
    // The workers start together, once all of them are there: a thread made while the first
    // photos already decode would start its photo late, and that photo would end the batch alone.
    std::latch started(1);

    auto worker = [&] {
        started.wait();
        // A photo's encoding is shared with whichever pixel threads are idle, as they are while
        // the last photos of a batch run.
        gfx::ParallelEncoding encoding;
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= total) return;
            const LabNode& node = *nodes[i];
            const std::uint64_t bytes = estimate ? estimate(node) : BatchSaver::estimatedBytes(node);
            gate.acquire(bytes);
            // What the gate still holds for this photo, given back as the pictures go: the source's
            // share once it is rendered, the rest once the file is written (staging holds none).
            std::uint64_t held = bytes;
            auto holdOnly = [&](std::uint64_t keep) {
                if (keep >= held) return;
                gate.release(held - keep);
                held = keep;
            };
            PhotoOutcome outcome;
            std::string exportFile;   // removed once the photo's outcome is in
            std::optional<BatchRendered> rendered;
            try {
                if (renderer) rendered = renderer(node);
            } catch (const std::exception& e) {
                base::log::warning(std::string("batch save: a photo could not be rendered: ") + e.what());
                rendered.reset();
            }
            const gfx::Image* picture = rendered ? rendered->image.get() : nullptr;
            holdOnly(picture && picture->bitmap() ? std::uint64_t(picture->bitmap()->byteCount()) : 0);
            if (rendered && rendered->image) {
                const std::string path = PublicFunction::reserveExportFile();
                const base::Value* info = rendered->metadata.isDictionary() ? &rendered->metadata : nullptr;
                const bool written = !path.empty() && PublicFunction::saveScratchImage(rendered->image, info, path);
                // The library's own copy (checked, dated, flushed) and its renditions, from the
                // picture still in memory, are made here, beside the other photos' pixel work, so
                // that the change at the end only names and indexes files.
                std::optional<base::Result<photos::StagedPicturePtr>> staged;
                if (written) {
                    // Its renditions need only the pixels: they are made on a thread of their own
                    // while this one reads, dates and flushes the file (none of which uses the
                    // pixel threads), so that the last photos of a batch end sooner.
                    std::shared_ptr<const photos::EncodedRenditions> renditions;
                    std::thread maker([&renditions, image = rendered->image] {
                        try {
                            renditions = photos::encodeRenditions(*image);
                        } catch (const std::exception& e) {
                            base::log::warning(std::string("batch save: a photo's renditions could not be made: ") + e.what());
                        }
                    });
                    staged = photos::stagePicture(library, path, now, std::nullopt, *rendered->image, [&] {
                        maker.join();
                        return renditions;
                    });
                    if (maker.joinable()) maker.join();   // the staging failed before it asked for them
                }
                rendered.reset();
                holdOnly(0);
                if (written) {
                    if (*staged) {
                        outcome = {PhotoState::Written, std::move(**staged)};
                    } else {
                        base::log::warning("batch save: the photo library cannot take a photo: " + staged->error());
                        outcome.state = PhotoState::Failed;
                    }
                } else {
                    outcome.state = PhotoState::Failed;
                }
                exportFile = path;
            }
            rendered.reset();   // the pictures go before their bytes admit another photo
            holdOnly(0);
            {
                // Progress in the order photos finish; each call carries the next count.
                std::lock_guard lock(progressMutex);
                outcomes[i] = std::move(outcome);
                const std::size_t count = ++finished;
                base::DispatchQueue::main().async([callbacks, count, total] {
                    if (callbacks.progress) callbacks.progress(count, total);
                });
                if (count == total) allFinished.notify_all();
            }
            // The export file is only a step on the way to the library's copy: the library change
            // need not wait for it to go, the result does.
            if (!exportFile.empty()) PublicFunction::removeExportFile(exportFile);
        }
    };
    // One photo more than the CPUs the process may use: while a photo waits for its files (read,
    // written, flushed for the library) or runs a part only its own thread can do (its decode),
    // the extra one keeps that CPU busy, and the last photos of a batch share the CPUs instead of
    // one of them starting alone once the others are done. The byte gate still bounds them.
    const std::size_t cores = std::size_t(std::max(1, base::availableCPUCount()));
    const std::size_t threads = std::min<std::size_t>(cores + 1, total);
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    started.count_down();
    {
        std::unique_lock lock(progressMutex);
        allFinished.wait(lock, [&] { return finished == total; });
    }
    // The result goes out once the library change is done and every worker is gone (their export
    // files removed), whichever comes last.
    struct Publication {
        std::mutex mutex;
        int waiting = 2;
        BatchSaveResult result;
    };
    auto publication = std::make_shared<Publication>();
    auto arrive = [publication, callbacks](const BatchSaveResult* result) {
        std::lock_guard lock(publication->mutex);
        if (result) publication->result = *result;
        if (--publication->waiting == 0) publish(callbacks, publication->result);
    };

    BatchSaveResult result;
    result.total = total;
    std::vector<photos::StagedPicturePtr> staged;
    for (auto& outcome : outcomes) {
        if (outcome.state == PhotoState::Skipped) ++result.skipped;
        if (outcome.state == PhotoState::Failed) ++result.failed;
        if (outcome.state == PhotoState::Written) staged.push_back(std::move(outcome.staged));
    }
    if (staged.empty()) {
        result.outcome = BatchSaveResult::Outcome::NothingToSave;
        for (auto& thread : pool) thread.join();
        publish(callbacks, result);
        return;
    }
    auto placeholders = std::make_shared<std::vector<photos::ObjectPlaceholderPtr>>();
    auto pictures = std::make_shared<std::vector<photos::StagedPicturePtr>>(std::move(staged));
    photos::performChanges(
        library,
        [pictures, placeholders] {
            for (const auto& picture : *pictures) {
                auto request = photos::AssetCreationRequest::creationRequestForStagedPicture(picture);
                placeholders->push_back(request->placeholderForCreatedAsset());
            }
        },
        [pictures, placeholders, arrive, result](bool success, const photos::ChangeError& error) mutable {
            pictures->clear();   // whatever the change did not take goes now
            for (const auto& placeholder : *placeholders) {
                const std::string id = placeholder ? placeholder->localIdentifier() : std::string();
                if (id.empty()) {
                    ++result.failed;
                } else {
                    ++result.saved;
                    result.assetIdentifiers.push_back(id);
                }
            }
            if (!success) base::log::warning("batch save: the photo library refused some photos: " + error.message);
            result.outcome = success ? BatchSaveResult::Outcome::Saved : BatchSaveResult::Outcome::LibraryFailed;
            arrive(&result);
        });
    for (auto& thread : pool) thread.join();
    arrive(nullptr);
}

}  // namespace

std::uint64_t BatchSaver::defaultByteBudget() {
    const std::uint64_t quarter = std::uint64_t(base::physicalMemoryBytes()) / 4;
    return quarter > 0 ? std::min(kMaxDefaultByteBudget, quarter) : kMaxDefaultByteBudget / 2;
}

std::uint64_t BatchSaver::estimatedBytes(const LabNode& node) {
    const double w = std::max(1.0, node.srcWidth()), h = std::max(1.0, node.srcHeight());
    const double bytes = w * h * 4.0 * 2.0;
    return bytes >= 1e18 ? std::uint64_t(1e18) : std::uint64_t(bytes);
}

void BatchSaver::save(std::vector<LabNodePtr> nodes, BatchRenderer renderer, Callbacks callbacks, std::uint64_t byteBudget,
                      BatchEstimate estimate) {
    // Every photo passes buffers of megabytes (its file, its encoded result, its library copy)
    // through the worker's heap; they go back to the system as they are freed, so that a long batch
    // holds no more than a short one.
    base::returnLargeBlocksPromptly();
    auto start = [nodes = std::move(nodes), renderer = std::move(renderer), callbacks, byteBudget,
                  estimate = std::move(estimate)]() mutable {
        base::DispatchQueue::global().async([nodes = std::move(nodes), renderer = std::move(renderer), callbacks, byteBudget,
                                             estimate = std::move(estimate)]() mutable {
            run(std::move(nodes), std::move(renderer), callbacks, byteBudget, estimate);
        });
    };
    auto refused = [callbacks, total = nodes.size()] {
        BatchSaveResult result;
        result.total = total;
        result.outcome = BatchSaveResult::Outcome::AccessRefused;
        publish(callbacks, result);
    };
    auto refuses = [](photos::AuthorizationStatus s) {
        return s == photos::AuthorizationStatus::Denied || s == photos::AuthorizationStatus::Restricted;
    };
    photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    const auto status = library.authorizationStatus();
    if (status == photos::AuthorizationStatus::NotDetermined) {
        library.requestAuthorization([start, refused, refuses](photos::AuthorizationStatus answer) mutable {
            base::DispatchQueue::main().async([start, refused, refuses, answer]() mutable {
                if (refuses(answer) || answer == photos::AuthorizationStatus::NotDetermined) refused();
                else start();
            });
        });
        return;
    }
    if (refuses(status)) {
        refused();
        return;
    }
    start();
}

}  // namespace vl
