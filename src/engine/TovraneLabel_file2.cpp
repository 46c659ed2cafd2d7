// The environment file "envdata" (the player's preferences across sessions) and save-all, which
// writes it together with the global variables, the logs and the read-state file.
#include "engine/TovraneLabel.h"

#include <cerrno>

#include "platform/AtomicFile.h"

namespace {

constexpr const char* ENV_FILE_NAME = "envdata";
// "ＭＳ ゴシック" in Shift_JIS; the same bytes in every build, as the file format has them.
constexpr const char* DEFAULT_FONT_NAME = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr int DEFAULT_TEXT_SPEED_NO = 1;

// Volumes are stored as 100 - volume. Wrapping arithmetic keeps any stored int, however large,
// from overflowing, and reverses exactly on the next write.
int volumeComplement(int value)
{
    return static_cast<int>(100u - static_cast<unsigned>(value));
}

}  // namespace

void TovraneLabel::loadEnvData()
{
    env_flag1 = true;
    env_text.clear();
    env_flag2 = true;
    text_speed_no = DEFAULT_TEXT_SPEED_NO;
    draw_one_page_mode = false;
    default_font_name.clear();
    kidokumode_flag = true;

    if (loadFileIOBuf(ENV_FILE_NAME) != 0) {
        default_font_name = DEFAULT_FONT_NAME;
        voice_volume = music_volume = se_volume = 100;
        return;
    }

    // Items past the end of a short file read as 0 and empty texts.
    if (readInt() == 1 && !window_mode && !fullscreen_mode)
        toggleFullscreen();
    if (readInt() == 0)
        env_flag1 = false;
    // Kept as stored, so the next write gives it back; the delay it picks is clamped to the
    // table of three where it is used.
    text_speed_no = readInt();
    draw_one_page_mode = readInt() == 1;
    readStr(default_font_name);
    if (default_font_name.empty())
        default_font_name = DEFAULT_FONT_NAME;
    if (readInt() == 0)
        env_flag2 = false;
    readStr(env_text);
    voice_volume = volumeComplement(readInt());
    se_volume = volumeComplement(readInt());
    music_volume = volumeComplement(readInt());
    if (readInt() == 0)
        kidokumode_flag = false;
    // The last int of the file is written as 0 and never read.
}

void TovraneLabel::writeEnvData(bool output)
{
    writeInt(fullscreen_mode ? 1 : 0, output);
    writeInt(env_flag1 ? 1 : 0, output);
    writeInt(text_speed_no, output);
    writeInt(draw_one_page_mode ? 1 : 0, output);
    writeStr(default_font_name, output);
    writeInt(env_flag2 ? 1 : 0, output);
    writeStr(env_text, output);
    writeInt(volumeComplement(voice_volume), output);
    writeInt(volumeComplement(se_volume), output);
    writeInt(volumeComplement(music_volume), output);
    writeInt(kidokumode_flag ? 1 : 0, output);
    writeInt(0, output);
}

void TovraneLabel::saveEnvData()
{
    file_io_buf_ptr = 0;
    writeEnvData(false);
    allocFileIOBuf();
    writeEnvData(true);
    // Losing the preferences is not worth stopping the game for.
    if (saveFileIOBuf(ENV_FILE_NAME) != 0)
        reportWriteFailure(std::string("can't write ") + ENV_FILE_NAME, errno);
}

void TovraneLabel::saveAll()
{
    saveEnvData();
    savePlayerSettings();
    saveGlovalData();
    saveReadStateFiles();
}
