// The settings screen and key help in-process: the game waits while a page is up, the settings
// file keeps what envdata cannot, and the stored auto-mode delay wins over the define section's.
#include <gtest/gtest.h>

#include "support/EngineHarness.h"

namespace {

void release(EngineHarness& h, SDLKey key)
{
    h.push(keyEvent(SDL_KEYDOWN, key));
    h.push(keyEvent(SDL_KEYUP, key));
    h.drain();
}

}  // namespace

TEST(SettingsScreen, TheGameWaitsWhileAPageIsUpAndGoesOnWhenItIsLeft)
{
    EngineHarness h("*define\ngame\n*start\nwait 200\nmov %0,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    h.start();
    h.runFor(20);
    release(h, SDLK_F2);
    ASSERT_EQ(h.engine().player_page, TovraneLabel::PlayerPage::SETTINGS);
    h.runFor(500);
    EXPECT_EQ(h.var(0), 0) << "the timed wait is held";
    release(h, SDLK_ESCAPE);
    EXPECT_EQ(h.engine().player_page, TovraneLabel::PlayerPage::NONE);
    EXPECT_TRUE(h.runUntil([&] { return h.var(0) == 1; }, 2000));
}

TEST(SettingsScreen, TheFunctionKeysStayTheScriptsWhileItReadsThem)
{
    EngineHarness h("*define\ngame\n*start\ngetfunction\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    h.start();
    h.runFor(50);
    release(h, SDLK_F2);
    release(h, SDLK_F1);
    EXPECT_EQ(h.engine().player_page, TovraneLabel::PlayerPage::NONE);
}

TEST(SettingsScreen, ItsOwnFileKeepsTheAutoDelayContrastAndSelfVoicingAndTheStoredDelayWins)
{
    const std::string script = "*define\nautomode_time 1000\ngame\n*start\nwait 1000000\n";
    // The voice is a command that says nothing, so no speech service is started.
    auto silentVoice = [](TovraneLabel& e) { e.setSpeechCommand("cat >/dev/null"); };
    std::string stored;
    {
        EngineHarness h(script, silentVoice);
        ASSERT_TRUE(h.ready());
        h.start();
        h.runFor(50);
        EXPECT_FALSE(h.game().exists(PLAYER_SETTINGS_FILE_NAME)) << "nothing changed, no file";
        TovraneLabel& e = h.engine();
        release(h, SDLK_F2);
        // Down to the auto-mode delay: two steps up; then round to the contrast item, the last but
        // one, and on; then down to reading aloud, the last, and on.
        release(h, SDLK_DOWN);
        release(h, SDLK_RIGHT);
        release(h, SDLK_RIGHT);
        release(h, SDLK_UP);
        release(h, SDLK_UP);
        release(h, SDLK_UP);
        release(h, SDLK_RETURN);
        release(h, SDLK_DOWN);
        release(h, SDLK_RETURN);
        release(h, SDLK_ESCAPE);
        EXPECT_EQ(e.automode_time, 2000);
        EXPECT_TRUE(e.player_settings.high_contrast_menus);
        EXPECT_TRUE(e.self_voicing.enabled());
        stored = h.game().read(PLAYER_SETTINGS_FILE_NAME);
        EXPECT_NE(stored.find("automode_time=2000\n"), std::string::npos) << stored;
        EXPECT_NE(stored.find("high_contrast_menus=1\n"), std::string::npos) << stored;
        EXPECT_NE(stored.find("self_voicing=1\n"), std::string::npos) << stored;
    }
    EngineHarness again(script, silentVoice);
    ASSERT_TRUE(again.ready());
    again.game().write(PLAYER_SETTINGS_FILE_NAME, stored);
    again.engine().loadPlayerSettings();
    again.start();
    again.runFor(50);
    EXPECT_EQ(again.engine().automode_time, 2000) << "the player's delay over the game's automode_time";
    EXPECT_TRUE(again.engine().player_settings.high_contrast_menus);
    EXPECT_TRUE(again.engine().self_voicing.enabled()) << "read aloud from the start";
}
