#pragma once
// One process-wide budget of decoded picture bytes in flight.
//
// Every decode (gfx::decodeImage and the functions built on it, full and thumbnail decodes alike)
// takes a ticket for the bytes its output bitmap will have before it starts, and gives them back
// when it ends. A request that does not fit in what is left waits; requests are served in the order
// they came, so a large one is never starved by a stream of small ones. A single picture larger than
// the whole budget waits until nothing else is in flight and then decodes alone.
//
//   gfx::DecodeBudget::Ticket ticket = gfx::DecodeBudget::shared().acquire(width * height * 4);
//   ... decode ...                                        // the bytes return when `ticket` goes
//
// A thread that already holds a ticket never waits for another one (it could wait for itself):
// work that bounds its own decodes (an export holding a ticket for its whole set of bitmaps) may
// call the decoders freely. Release a ticket on the thread that acquired it (a ticket released on
// another thread gives its bytes back, but leaves the acquiring thread counted as a holder).
// Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace gfx {

class DecodeBudget {
public:
    // The budget every decode uses: 1 GiB or a quarter of the physical memory, whichever is smaller.
    static DecodeBudget& shared();
    static std::uint64_t defaultCapacity();

    explicit DecodeBudget(std::uint64_t capacityBytes);
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // Holds `bytes()` of the budget until it is destroyed or release() is called. Movable.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket() { release(); }
        void release();
        std::uint64_t bytes() const { return bytes_; }

    private:
        friend class DecodeBudget;
        Ticket(DecodeBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes), owner_(std::this_thread::get_id()) {}
        DecodeBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
        std::thread::id owner_;
    };

    // Waits until `bytes` fit (or, for more than the whole budget, until nothing is in flight).
    [[nodiscard]] Ticket acquire(std::uint64_t bytes);

    // The capacity; a change applies to requests that are waiting too.
    std::uint64_t capacity() const;
    void setCapacity(std::uint64_t capacityBytes);

    // Bytes held by tickets now, and the most held at once since the last resetPeak().
    std::uint64_t inFlight() const;
    std::uint64_t peakInFlight() const;
    void resetPeak();

private:
    void give(std::uint64_t bytes, bool ownThread);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t capacity_;
    std::uint64_t inFlight_ = 0;
    std::uint64_t peak_ = 0;
    std::uint64_t nextNumber_ = 0;    // the number the next request draws
    std::uint64_t serving_ = 0;       // the number whose turn it is
};

}  // namespace gfx
