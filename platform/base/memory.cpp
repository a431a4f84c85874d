#include "platform/base/memory.h"

#include <atomic>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

namespace {
std::atomic<bool> gPrompt{false};
}  // namespace

void returnLargeBlocksPromptly() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__GLIBC__)
        // A fixed threshold also stops glibc from raising it (and the trim threshold) on its own.
        if (::mallopt(M_MMAP_THRESHOLD, int(kPromptReturnBytes)) == 1) gPrompt.store(true);
#endif
    });
}

bool largeBlocksReturnPromptly() { return gPrompt.load(); }

}  // namespace base
