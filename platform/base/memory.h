#pragma once
// The process's allocator, for work that passes many large, short-lived buffers between threads.

#include <cstddef>

namespace base {

// From the first call on (process-wide, any thread), blocks of `fromBytes` or more (the smallest
// bound asked for so far) are mapped on their own and given back to the system as soon as they are
// freed. Without it the
// allocator raises that bound to the largest block freed so far and keeps such blocks in the
// per-thread heaps, where a small block allocated later above them (a file's renditions, say) keeps
// the whole freed run resident until the end: a long batch of photos then holds more memory than a
// short one, and the last frees pay for returning it all on one thread.
inline constexpr std::size_t kPromptReturnBytes = std::size_t(1) << 20;
void returnLargeBlocksPromptly(std::size_t fromBytes = kPromptReturnBytes);

// Whether returnLargeBlocksPromptly() has taken effect.
bool largeBlocksReturnPromptly();

// Gives the free memory of every thread's heap back to the system now (what a burst of work on
// short-lived threads freed but the allocator kept resident), for work that is about to need much
// more. Costs a pass over the heaps (under a millisecond for some hundred megabytes); nothing
// where the allocator cannot.
void returnFreeMemory();

// The machine's physical memory in bytes; 0 when the system does not say.
std::size_t physicalMemoryBytes();

}  // namespace base
