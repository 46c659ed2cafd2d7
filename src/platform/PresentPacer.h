// How often frames that come faster than a display can show them are presented.
#pragma once

#include <cstdint>

// Lets at most `per_second` frames through in any second, in a steady rhythm: each frame let
// through moves the next due time one period on, so frames that arrive a little late do not
// lower the rate, and a pause does not let a burst through afterwards.
class PresentPacer {
public:
    explicit PresentPacer(int per_second = 60) : period_us_(1000000 / per_second) {}

    // Whether a frame may be shown at `now_us` (microseconds on a steady clock); one that may is
    // counted as shown.
    bool admit(uint64_t now_us);
    // A frame that was shown regardless (an update, the end of an effect) counts too, once for
    // each period: the updates that make up one frame do not push the next one back.
    void shown(uint64_t now_us);

private:
    bool due(uint64_t now_us) const;

    uint64_t period_us_;
    uint64_t next_due_us_ = 0;
    bool started_ = false;
};
