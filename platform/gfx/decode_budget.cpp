/*
 * Admits work against a byte total: a caller draws a number, sleeps until that number is served
 * and its bytes fit, then adds them to the in-flight sum. The returned Ticket hands the same count
 * back through give(), which wakes the sleepers. One mutex guards the counters; the per-thread
 * ticket count lets a holder skip the line.
 */
#include "platform/gfx/decode_budget.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace gfx {

namespace {
// Tickets the current thread holds, from any budget.
thread_local int tHeld = 0;
}  // namespace

std::uint64_t DecodeBudget::defaultCapacity() {
    const std::uint64_t oneGiB = std::uint64_t(1) << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return oneGiB;
    return std::min(oneGiB, std::uint64_t(pages) * std::uint64_t(pageSize) / 4);
}

DecodeBudget& DecodeBudget::shared() {
    static DecodeBudget budget(defaultCapacity());
    return budget;
}

DecodeBudget::DecodeBudget(std::uint64_t capacityBytes) : capacity_(std::max<std::uint64_t>(capacityBytes, 1)) {}

DecodeBudget::Ticket DecodeBudget::acquire(std::uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (tHeld == 0) {
        const std::uint64_t number = nextNumber_++;
        // Only the head of the line is tested for room. With capacity 100 and 60 in flight, a head
        // asking for 60 waits (120 > 100), and a 30 behind it waits too, though it would fit.
        changed_.wait(lock, [&] {
            if (serving_ != number) return false;
            return inFlight_ == 0 || inFlight_ + bytes <= capacity_;
        });
        ++serving_;
        changed_.notify_all();   // the next in line may fit too
    }
    // A holder's nested request gets here unchecked, so the sum can pass capacity_: 60 held plus
    // 80 nested makes 140.
    inFlight_ += bytes;
    peak_ = std::max(peak_, inFlight_);
    ++tHeld;
    return Ticket(this, bytes);
}

void DecodeBudget::give(std::uint64_t bytes, bool ownThread) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inFlight_ -= std::min(inFlight_, bytes);
    }
    if (ownThread) --tHeld;
    // Waking one waiter could pick a thread whose turn it is not and leave the head asleep.
    changed_.notify_all();
}

std::uint64_t DecodeBudget::capacity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

void DecodeBudget::setCapacity(std::uint64_t capacityBytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        capacity_ = std::max<std::uint64_t>(capacityBytes, 1);
    }
    changed_.notify_all();
}

std::uint64_t DecodeBudget::inFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_;
}

std::uint64_t DecodeBudget::peakInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

void DecodeBudget::resetPeak() {
    std::lock_guard<std::mutex> lock(mutex_);
    peak_ = inFlight_;
}

DecodeBudget::Ticket::Ticket(Ticket&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)), owner_(other.owner_) {}

DecodeBudget::Ticket& DecodeBudget::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        owner_ = other.owner_;
    }
    return *this;
}

void DecodeBudget::Ticket::release() {
    if (!budget_) return;
    // budget_ is cleared here, so a repeated release() or the destructor returns early and the
    // bytes go back once.
    std::exchange(budget_, nullptr)->give(bytes_, owner_ == std::this_thread::get_id());
    bytes_ = 0;
}

}  // namespace gfx
