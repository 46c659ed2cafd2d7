// The engine object. For now it holds the settings made on the command line and their setters;
// the interpreter and the engine state join it as they are built.
#pragma once

#include <optional>
#include <string>

class TovraneLabel {
public:
    // Command-line settings and their construction defaults.
    std::optional<std::string> archive_path;  // ends in "/" when set
    std::optional<std::string> font_file;
    std::string registry_file = "registry.txt";
    std::string dll_file = "dll.txt";
    std::optional<std::string> key_exe_file;
    bool cdaudio_flag = false;
    int cdrom_drive_number = 0;
    bool fullscreen_mode = false;
    bool window_mode = false;
    bool force_button_shortcut_flag = false;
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
};
