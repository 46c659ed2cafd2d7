// Fuzz target: arbitrary bytes as the environment file "envdata". Loading never fails and leaves
// usable preferences, and what it yields is saved and loaded back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/TovraneLabel.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;
using fuzzing::writeFile;

namespace {

// The members the file keeps, for comparing two loads.
struct Preferences {
    bool fullscreen, flag1, one_page, flag2, kidoku;
    int speed, voice, se, music;
    std::string font, env_text;
    bool operator==(const Preferences&) const = default;
};

Preferences preferencesOf(const TovraneLabel& e)
{
    return {e.fullscreen_mode, e.env_flag1,    e.draw_one_page_mode, e.env_flag2,         e.kidokumode_flag, e.text_speed_no,
            e.voice_volume,    e.se_volume,    e.music_volume,       e.default_font_name, e.env_text};
}

// The engine is never started: without a screen a stored full-screen preference changes nothing.
TovraneLabel& engineInTemporaryDirectory()
{
    static TovraneLabel engine;
    static bool ready = false;
    if (!ready) {
        engine.archive_path = fuzzing::temporaryDirectory();
        ready = true;
    }
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    TovraneLabel& engine = engineInTemporaryDirectory();
    const std::string path = *engine.archive_path + "envdata";

    writeFile(path, data, size);
    engine.loadEnvData();
    const Preferences loaded = preferencesOf(engine);
    check(!loaded.font.empty());
    check(loaded.font.find('\0') == std::string::npos && loaded.env_text.find('\0') == std::string::npos);
    check(engine.file_io_buf_ptr <= engine.file_io_data_len);

    engine.saveEnvData();
    std::error_code error;
    check(std::filesystem::file_size(path, error) == 40 + loaded.font.size() + 1 + loaded.env_text.size() + 1);
    engine.loadEnvData();
    check(preferencesOf(engine) == loaded);
    return 0;
}
