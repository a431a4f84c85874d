#include "platform/gfx/calling_thread.h"

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/backend/parallel_for.tbb.hpp>

#include <atomic>
#include <memory>
#include <mutex>

namespace gfx {

namespace {

thread_local bool tKeepOnThread = false;
std::atomic<unsigned long long> gKept{0};

// The image library's loops go through this back end: on a thread that keeps its work, a loop runs
// there in one piece; elsewhere it goes to the library's usual thread pool.
class KeepingBackend : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
        if (tKeepOnThread || tasks <= 1) {
            if (tKeepOnThread && tasks > 1) gKept.fetch_add(1, std::memory_order_relaxed);
            body(0, tasks, data);
            return;
        }
        pool_.parallel_for(tasks, body, data);
    }
    int getThreadNum() const override { return tKeepOnThread ? 0 : pool_.getThreadNum(); }
    int getNumThreads() const override { return pool_.getNumThreads(); }
    int setNumThreads(int threads) override { return pool_.setNumThreads(threads); }
    const char* getName() const override { return "vistaloom"; }

private:
    mutable cv::parallel::tbb::ParallelForBackend pool_;
};

void installBackend() {
    static std::once_flag once;
    std::call_once(once, [] { cv::parallel::setParallelForBackend(std::make_shared<KeepingBackend>(), true); });
}

}  // namespace

CallingThreadPixelWork::CallingThreadPixelWork() : previous_(tKeepOnThread) {
    installBackend();
    tKeepOnThread = true;
}

CallingThreadPixelWork::~CallingThreadPixelWork() { tKeepOnThread = previous_; }

bool CallingThreadPixelWork::active() { return tKeepOnThread; }

unsigned long long CallingThreadPixelWork::keptCount() { return gKept.load(std::memory_order_relaxed); }

}  // namespace gfx
