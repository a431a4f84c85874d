#include "platform/base/memory.h"

#include <unistd.h>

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

void returnFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

std::size_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    const unsigned long long bytes = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    return bytes > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max() : std::size_t(bytes);
}

}  // namespace base
