// The engine object: the interpreter base plus everything that needs the screen and the sound.
// For now it holds the command-line settings, the engine's dispatch and execution loop, and the
// engine-table commands that need no screen.
#pragma once

#include <optional>
#include <string>

#include "script/ScriptParser.h"

class TovraneLabel : public ScriptParser {
public:
    // Command-line settings and their construction defaults (the archive path, the forced
    // button short-cut mode and the key table belong to the interpreter base).
    std::optional<std::string> font_file;
    std::string registry_file = "registry.txt";
    std::string dll_file = "dll.txt";
    std::optional<std::string> key_exe_file;
    bool cdaudio_flag = false;
    int cdrom_drive_number = 0;
    bool fullscreen_mode = false;
    bool window_mode = false;
    bool enable_wheeldown_advance_flag = false;
    bool disable_rescale_flag = false;
    bool edit_flag = false;

    void enableCDAudio() { cdaudio_flag = true; }
    void setCDNumber(int number) { cdrom_drive_number = number; }
    void setFontFile(const std::string& file) { font_file = file; }
    void setRegistryFile(const std::string& file) { registry_file = file; }
    void setDLLFile(const std::string& file) { dll_file = file; }
    // The path gets one "/" appended, even when it already ends in one.
    void setArchivePath(const std::string& path) { archive_path = path + "/"; }
    void setFullscreenMode() { fullscreen_mode = true; }
    void setWindowMode() { window_mode = true; }
    void enableButtonShortCut() { force_button_shortcut_flag = true; }
    void enableWheelDownAdvance() { enable_wheeldown_advance_flag = true; }
    void disableRescale() { disable_rescale_flag = true; }
    void enableEdit() { edit_flag = true; }
    void setKeyEXE(const std::string& file) { key_exe_file = file; }

    // Engine state used by the execution loop and the commands below.
    bool skip_mode = false;
    std::string dll_ret_str;  // result text of the last exec_dll
    int dll_ret_int = 0;      // result number of the last exec_dll

    // Runs tokens until a command returns RESULT_WAIT or the script ends.
    void executeLabel();
    // Text and the engine's table, after the interpreter base found no command.
    int parseLine();
    // Writes what persists and releases the devices.
    void quit();

    int endCommand();
    int execDllCommand();
    int getregCommand();
    int getretCommand();
    int getversionCommand();
    int jumpbCommand();
    int jumpfCommand();
    int rndCommand();
    int splitCommand();
    int tablegotoCommand();

    using CommandHandler = int (TovraneLabel::*)();
    struct FuncLUT {
        const char* command;
        CommandHandler method;
    };
    static const FuncLUT func_lut[];

private:
    // The label change at the end of a label's lines; false at the end of the script.
    bool enterNextLabel();
    void countLineEnd();
};
