// Brackets the work of one frame so that bench/frame-instructions can count its instructions
// under callgrind; outside valgrind the brackets cost a handful of instructions.
#pragma once

#include <valgrind/callgrind.h>

#include <cstdio>

class FrameProbe {
public:
    // Collection starts off (--collect-atstart=no), so each toggle pair counts exactly one frame.
    template <typename Frame>
    void run(Frame&& frame)
    {
        CALLGRIND_TOGGLE_COLLECT;
        frame();
        CALLGRIND_TOGGLE_COLLECT;
        ++frames_;
    }

    // As run, and the frame's count is written out by itself (callgrind's dump files), so that
    // the script can report the costliest frame as well as the mean.
    template <typename Frame>
    void runAlone(Frame&& frame)
    {
        run(frame);
        CALLGRIND_DUMP_STATS;
    }

    // The script divides the collected instructions by this count.
    ~FrameProbe()
    {
        if (RUNNING_ON_VALGRIND)
            std::fprintf(stderr, "frames: %ld\n", frames_);
    }

private:
    long frames_ = 0;
};

// One probe for the whole program: a benchmark filter selects the one benchmark that feeds it.
inline FrameProbe& frameProbe()
{
    static FrameProbe probe;
    return probe;
}
