// The rhythm of paced presents.
#include "platform/PresentPacer.h"

bool PresentPacer::admit(uint64_t now_us)
{
    if (!due(now_us))
        return false;
    shown(now_us);
    return true;
}

void PresentPacer::shown(uint64_t now_us)
{
    if (!due(now_us))
        return;
    // Keep the rhythm while frames come close to it; after a longer gap start a new one.
    const uint64_t in_rhythm = next_due_us_ + period_us_;
    next_due_us_ = started_ && in_rhythm > now_us ? in_rhythm : now_us + period_us_;
    started_ = true;
}

bool PresentPacer::due(uint64_t now_us) const
{
    return !started_ || now_us >= next_due_us_;
}
