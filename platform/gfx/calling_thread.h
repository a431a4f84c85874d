#pragma once
// Keeping small pixel work on the thread that asks for it.
//
// While a CallingThreadPixelWork object lives, the pixel operations started on its thread (the image
// library's own loops, resizing, blurs, colour conversion) run on that thread alone instead of being
// split across the worker threads (setPixelThreadCount). Work of other threads is not affected. The
// screen's frames use it: their pieces of work are small, and handing each to the workers costs more
// in waking them up and switching than it saves, and takes cores from exports running meanwhile.
//
// Results are the same either way. Scopes nest.

namespace gfx {

class CallingThreadPixelWork {
public:
    CallingThreadPixelWork();
    ~CallingThreadPixelWork();
    CallingThreadPixelWork(const CallingThreadPixelWork&) = delete;
    CallingThreadPixelWork& operator=(const CallingThreadPixelWork&) = delete;

    // Whether pixel work started on this thread now stays on it.
    static bool active();
    // How many times a piece of pixel work that would have gone to the workers ran on its calling
    // thread instead (for tests).
    static unsigned long long keptCount();

private:
    bool previous_;
};

}  // namespace gfx
