// Fuzz target: arbitrary bytes as the player's settings file; what it gives is in range and reads
// back the same once written.
#include <cstdint>
#include <string_view>

#include "engine/PlayerSettings.h"
#include "fuzz_support.h"
#include "platform/DisplayGeometry.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PlayerSettings s = parsePlayerSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    check(!s.automode_time || (*s.automode_time >= MIN_AUTOMODE_TIME && *s.automode_time <= MAX_AUTOMODE_TIME));
    check(!s.window_scale || (*s.window_scale >= 1 && *s.window_scale <= MAX_WINDOW_SCALE));
    const PlayerSettings back = parsePlayerSettings(formatPlayerSettings(s));
    check(back.automode_time == s.automode_time && back.window_scale == s.window_scale &&
          back.high_contrast_menus == s.high_contrast_menus);
    return 0;
}
