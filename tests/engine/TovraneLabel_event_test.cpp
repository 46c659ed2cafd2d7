// The event loop's rules, driven in-process: ticks, timed waits, time-out results, the voice end,
// motion coalescing, the modifier and joystick steps.
#include <gtest/gtest.h>

#include "graphics/ImageFiles.h"
#include "sound/Volume.h"
#include "support/EngineHarness.h"

namespace {

// The game starts at the label "start" after a define section that only ends itself; the last
// command parks the script so that it never reaches its end.
std::string game(const std::string& start_body)
{
    // The body must be empty or end in a newline, because the final wait is glued straight onto
    // it: "mov %1,1" without one would become "mov %1,1wait 1000000".
    return "*define\ngame\n*start\n" + start_body + "wait 1000000\n";
}

// Takes events straight from the SDL queue for ms milliseconds and counts the ticks. The engine
// does not get to handle them, so a tick cannot arm the next timer and the count shows only what
// was armed before the call. Events of other types are dropped.
int countTicks(int ms)
{
    int ticks = 0;
    Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(ms);
    // The difference is read as signed so that the loop survives the wrap of the millisecond
    // counter: with a deadline of 5 and a clock at 0xFFFFFFFB the result is -10, still before the
    // deadline.
    while (static_cast<Sint32>(SDL_GetTicks() - deadline) < 0) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            if (event.type == SDL_USEREVENT + TICK_EVENT)
                ++ticks;
        } else {
            // Sleeps only when the queue is empty, so queued events are taken without delay and
            // the loop does not spin.
            SDL_Delay(1);
        }
    }
    return ticks;
}

}  // namespace

TEST(EventLoop, WaitZeroContinuesOnTheNextTick)
{
    EngineHarness h(game("mov %1,1\nwait 0\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    SDL_Event event;
    ASSERT_TRUE(h.engine().waitForEvent(event));
    h.engine().handleEvent(event);  // the first tick runs the define section and the game up to the wait
    EXPECT_EQ(h.var(1), 1);
    // Even a wait of 0 gives control back to the event loop, so the command behind it must not
    // have run within the same tick.
    EXPECT_EQ(h.var(2), 0);
    ASSERT_TRUE(h.engine().waitForEvent(event));
    EXPECT_EQ(event.type, SDL_USEREVENT + TICK_EVENT);
    h.engine().handleEvent(event);
    EXPECT_EQ(h.var(2), 1);
}

TEST(EventLoop, TimedWaitLastsItsTimeAndAClickDoesNotShortenIt)
{
    EngineHarness h(game("wait 300\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    // The clock is read before the start, so start-up time can only lengthen the measured span and
    // never make a short wait pass.
    Uint32 started = SDL_GetTicks();
    h.start();
    h.runFor(50);
    // Mouse and key releases both arrive about 50 ms into the wait. If either ended it, the
    // variable would be set far below the 290 ms checked at the end.
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    h.push(keyEvent(SDL_KEYUP, SDLK_RETURN));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_GE(SDL_GetTicks() - started, 290u);
}

TEST(EventLoop, DelayEndsEarlyOnAClickOrAtItsTime)
{
    struct Case {
        const char* name;
        bool click;
        // The lower bound is inclusive and the upper one exclusive.
        Uint32 at_least, below;
    };
    const Case cases[] = {
        {"time-out", false, 190, 2000},
        {"left click", true, 0, 1000},
    };
    for (const Case& c : cases) {
        EngineHarness h(game("delay 200\nmov %1,1\n"));
        ASSERT_TRUE(h.ready());
        Uint32 started = SDL_GetTicks();
        h.start();
        // Gives the script time to get into the delay, so that the click meets a running wait.
        h.runFor(20);
        if (c.click)
            h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; })) << c.name;
        Uint32 took = SDL_GetTicks() - started;
        EXPECT_GE(took, c.at_least) << c.name;
        EXPECT_LT(took, c.below) << c.name;
        // The general limit of 1000 would also accept a delay that ran its full 200 ms. Staying
        // under 190 shows that the click ended it.
        if (c.click)
            EXPECT_LT(took, 190u) << c.name;
    }
}

TEST(EventLoop, TimeOutResultDependsOnAutomodeAndWheel)
{
    struct Case {
        bool automode, usewheel;
        int result;
    };
    // Automode decides first: with it the result is 0 whatever the wheel flag says. Without it the
    // wheel flag selects -5 over -2.
    const Case cases[] = {{false, false, -2}, {false, true, -5}, {true, false, 0}, {true, true, 0}};
    for (const Case& c : cases) {
        EngineHarness h(game("delay 30\nmov %1,1\n"));
        ASSERT_TRUE(h.ready());
        h.start();
        // This span has to stay well below the 30 ms delay, or the time-out could choose its
        // result before the two members are set.
        h.runFor(5);  // the define section has run; now set what the script cannot
        h.engine().automode = c.automode;
        h.engine().usewheel_flag = c.usewheel;
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
        EXPECT_EQ(h.engine().button_result, c.result) << c.automode << c.usewheel;
    }
}

TEST(EventLoop, AtMostOneTickTimerIsArmed)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    // Five timers living side by side would give five ticks in the 250 ms counted below. One tick
    // means that a new start replaces the pending timer.
    for (int i = 0; i < 5; ++i)
        h.engine().startTimer(40);
    EXPECT_EQ(countTicks(250), 1);
    // advancePhase replaces a pending timer as well.
    h.engine().advancePhase(100);
    // The 30 ms phase replaces the 100 ms one. Both times lie inside the counting span, so a
    // survivor would show up as a second tick.
    h.engine().advancePhase(30);
    EXPECT_EQ(countTicks(250), 1);
}

TEST(EventLoop, TheEndOfTheVoiceEndsAWaitThatWaitsForIt)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    struct Case {
        int channel;
        unsigned flags;
        int remaining;
        bool ends;
    };
    // A remaining time of -1 or 0 leaves the wait with no time of its own, so the voice end may
    // finish it. The other rows each break one condition: time left, the channel, or the voice
    // flag.
    const Case cases[] = {
        {0, EV_INPUT | EV_VOICE, -1, true},
        {0, EV_INPUT | EV_VOICE, 0, true},
        {0, EV_INPUT | EV_VOICE, 500, false},  // its own time is still running
        {3, EV_INPUT | EV_VOICE, -1, false},   // another channel
        {0, EV_INPUT, -1, false},              // a wait that does not wait for the voice
    };
    for (const Case& c : cases) {
        // Ticks left from the previous case are removed first; otherwise the poll after the
        // handler could find one that this voice end did not cause.
        SDL_Event stale;
        while (SDL_PollEvent(&stale)) {
        }
        e.wait_flags = c.flags;
        e.remaining_time = c.remaining;
        // The marker 99 differs from the expected -2, so finding it afterwards shows that the
        // handler left the result alone.
        e.button_result = 99;
        SDL_Event event = userEvent(CHANNEL_END_EVENT, c.channel);
        e.handleEvent(event);
        SDL_Event next;
        bool ticked = SDL_PollEvent(&next) && next.type == SDL_USEREVENT + TICK_EVENT;
        EXPECT_EQ(ticked, c.ends) << c.channel << " " << c.flags << " " << c.remaining;
        // The voice flag is expected to be gone when the wait ended, and also in the last row,
        // where it was never set. With 500 ms left or on channel 3 it must stay.
        EXPECT_EQ((e.wait_flags & EV_VOICE) == 0, c.ends || !(c.flags & EV_VOICE));
        EXPECT_EQ(e.button_result, c.ends ? -2 : 99);
    }
}

TEST(EventLoop, ABurstOfMotionIsHandledOnceAtTheLastPosition)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    // Queues the positions (10,1) to (50,5) before the engine looks at the queue, so one wait has
    // all five to fold together.
    for (int i = 1; i <= 5; ++i) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.type = SDL_MOUSEMOTION;
        motion.motion.x = static_cast<Uint16>(10 * i);
        motion.motion.y = static_cast<Uint16>(i);
        h.push(motion);
    }
    h.push(keyEvent(SDL_KEYUP, SDLK_F5));
    SDL_Event event;
    ASSERT_TRUE(h.engine().waitForEvent(event));
    EXPECT_EQ(event.type, SDL_MOUSEMOTION);
    EXPECT_EQ(event.motion.x, 50);
    EXPECT_EQ(event.motion.y, 5);
    // Motion is folded only into motion: the key comes next.
    ASSERT_TRUE(h.engine().waitForEvent(event));
    EXPECT_EQ(event.type, SDL_KEYUP);
}

TEST(EventLoop, CtrlEndsATimedWaitAtOnceAndIsTracked)
{
    EngineHarness h(game("wait 5000\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    Uint32 started = SDL_GetTicks();
    h.start();
    h.runFor(30);
    h.push(keyEvent(SDL_KEYDOWN, SDLK_LCTRL));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }, 2000));
    EXPECT_LT(SDL_GetTicks() - started, 1000u);
    // The sides have separate values: the left Ctrl key is tracked as 2, and the right Shift key
    // below as 1.
    EXPECT_EQ(h.engine().ctrl_state, 2);
    h.push(keyEvent(SDL_KEYUP, SDLK_LCTRL));
    h.push(keyEvent(SDL_KEYDOWN, SDLK_RSHIFT));
    h.drain();
    EXPECT_EQ(h.engine().ctrl_state, 0);
    EXPECT_EQ(h.engine().shift_state, 1);
}

TEST(EventLoop, JoystickButtonsActAsTheirKeys)
{
    EngineHarness h(game("click\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    h.runFor(20);
    EXPECT_EQ(h.var(1), 0);
    SDL_Event press{};
    press.type = SDL_JOYBUTTONDOWN;
    press.jbutton.button = 12;  // A: Space
    h.push(press);
    h.runFor(50);
    EXPECT_EQ(h.var(1), 0) << "a press alone does not end the click wait";
    // Copying the press keeps the button number, so both events stand for the same key and differ
    // only in type.
    SDL_Event release = press;
    release.type = SDL_JOYBUTTONUP;
    h.push(release);
    EXPECT_TRUE(h.runUntil([&] { return h.var(1) == 1; }, 2000));
}

TEST(EventLoop, VolumeButtonsStepTheMasterVolumeWithinItsRange)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    struct Case {
        int start;
        int button;
        int result;
    };
    // A press moves the volume by 10 and stops at the ends: 95 + 10 gives 100 rather than 105, and
    // 5 - 10 gives 0 rather than -5.
    const Case cases[] = {{70, 16, 80}, {95, 16, 100}, {100, 16, 100}, {70, 17, 60}, {5, 17, 0}, {0, 17, 0}};
    for (const Case& c : cases) {
        main_volume = c.start;
        SDL_Event event{};
        event.type = SDL_JOYBUTTONDOWN;
        event.jbutton.button = static_cast<Uint8>(c.button);
        h.engine().handleEvent(event);
        EXPECT_EQ(main_volume, c.result) << c.start << " " << c.button;
    }
    // The volume is a global that outlives the harness, and the last case leaves it at 0. Without
    // this line later tests in the same process would start muted.
    main_volume = 70;
}

TEST(EventLoop, GameTimerCommands)
{
    // By the time waittimer 50 is reached, about 120 ms have passed since resettimer. Its time is
    // already over, and the script must still go on past it.
    EngineHarness h(game("resettimer\nwait 120\ngettimer %1\nwaittimer 50\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_GE(h.var(1), 110);
    EXPECT_LT(h.var(1), 2000);
}

TEST(EventLoop, WaittimerWaitsUntilItsTimeAfterResettimer)
{
    // Here waittimer comes right after the reset, so nearly the whole 250 ms are still to be
    // waited and gettimer must report them.
    EngineHarness h(game("resettimer\nwaittimer 250\ngettimer %1\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_GE(h.var(1), 240);
}

TEST(EventLoop, ATimedWaitAdvancesInAnimationStepsAndEndsOnAStep)
{
    struct Case {
        const char* sprite;
        int at_least, below;
    };
    // The limit of 290 separates the cases: without an animation the wait ends before it, with one
    // only after 100 + 100 + 100 = 300 ms. The upper limit of 400 rules out a fourth step.
    const Case cases[] = {
        {"", 240, 290},
        // Steps of 100 ms: the 250 ms wait ends on the third step.
        {"lsp 1,\":a/2,100,0;anim.bmp\",0,0\n", 290, 400},
    };
    for (const Case& c : cases) {
        EngineHarness h(game(std::string(c.sprite) + "resettimer\nwait 250\ngettimer %1\nmov %2,1\n"));
        ASSERT_TRUE(h.ready());
        // The picture has to exist before the start, because the script loads it while running.
        // The first case does not use it.
        writeFlatBMP(h, "anim.bmp", 20, 10, 0xFF0000);
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
        EXPECT_GE(h.var(1), c.at_least) << c.sprite;
        EXPECT_LT(h.var(1), c.below) << c.sprite;
    }
}
