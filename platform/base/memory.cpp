#include "platform/base/memory.h"

#include <atomic>
#include <limits>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

namespace {
std::atomic<bool> gPrompt{false};
}  // namespace

void returnLargeBlocksPromptly(std::size_t fromBytes) {
    static std::mutex mutex;
    static std::size_t bound = 0;   // the bound in force, 0 before the first call took effect
    std::lock_guard<std::mutex> lock(mutex);
    if (fromBytes == 0 || (bound != 0 && fromBytes >= bound)) return;
#if defined(__GLIBC__)
    // A fixed threshold also stops glibc from raising it (and the trim threshold) on its own.
    if (fromBytes <= std::size_t(std::numeric_limits<int>::max()) && ::mallopt(M_MMAP_THRESHOLD, int(fromBytes)) == 1) {
        bound = fromBytes;
        gPrompt.store(true);
    }
#endif
}

bool largeBlocksReturnPromptly() { return gPrompt.load(); }

}  // namespace base
