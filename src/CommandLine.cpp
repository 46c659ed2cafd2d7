// The command line: options are matched by the text after their first '-', in table order.
#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/TovraneLabel.h"
#include "platform/ScreenOutput.h"

#ifndef TOVRANE_VERSION_NUMBER
// Used when the build sets no number of its own. A build that does must pass a quoted string,
// because versionString joins the macro to its neighbours as literals.
#define TOVRANE_VERSION_NUMBER "0.0.0"
#endif
#ifndef TOVRANE_RELEASE_DATE
#define TOVRANE_RELEASE_DATE "2026-12-21"
#endif

namespace {

enum class OptionKind { Help, Version, Flag, Text, Number, Scale, Check };

// One row of the options table. parseCommandLine calls through the member pointer that belongs to
// the row's kind without testing it, so a Flag row must fill flag, a Text row text, and a Number
// or Scale row number. Help and Version rows leave all three null.
struct Option {
    const char* short_name;  // without the first '-': "f" for -f; null when there is none
    const char* long_name;   // without the first '-': "-font" for --font
    OptionKind kind;
    void (TovraneLabel::*flag)() = nullptr;
    void (TovraneLabel::*text)(const std::string&) = nullptr;
    void (TovraneLabel::*number)(int) = nullptr;
    bool window_only = false;  // means nothing where there is no window (the handheld)
};

const Option options[] = {
    {"h", "-help", OptionKind::Help},
    {"v", "-version", OptionKind::Version},
    {nullptr, "-cdaudio", OptionKind::Flag, &TovraneLabel::enableCDAudio},
    {nullptr, "-cdnumber", OptionKind::Number, nullptr, nullptr, &TovraneLabel::setCDNumber},
    {"f", "-font", OptionKind::Text, nullptr, &TovraneLabel::setFontFile},
    {nullptr, "-registry", OptionKind::Text, nullptr, &TovraneLabel::setRegistryFile},
    {nullptr, "-dll", OptionKind::Text, nullptr, &TovraneLabel::setDLLFile},
    {"r", "-root", OptionKind::Text, nullptr, &TovraneLabel::setArchivePath},
    {nullptr, "-fullscreen", OptionKind::Flag, &TovraneLabel::setFullscreenMode},
    {nullptr, "-window", OptionKind::Flag, &TovraneLabel::setWindowMode},
    {nullptr, "-force-button-shortcut", OptionKind::Flag, &TovraneLabel::enableButtonShortCut},
    {nullptr, "-enable-wheeldown-advance", OptionKind::Flag, &TovraneLabel::enableWheelDownAdvance},
    {nullptr, "-disable-rescale", OptionKind::Flag, &TovraneLabel::disableRescale},
    {nullptr, "-edit", OptionKind::Flag, &TovraneLabel::enableEdit},
    {nullptr, "-key-exe", OptionKind::Text, nullptr, &TovraneLabel::setKeyEXE},
    {nullptr, "-save-dir", OptionKind::Text, nullptr, &TovraneLabel::setSaveDirectory},
    {nullptr, "-scale", OptionKind::Scale, nullptr, nullptr, &TovraneLabel::setWindowScale, true},
    {nullptr, "-native", OptionKind::Flag, &TovraneLabel::enableNativeResolution, nullptr, nullptr, true},
    {nullptr, "-handheld-size", OptionKind::Flag, &TovraneLabel::useHandheldSize, nullptr, nullptr, true},
    {nullptr, "-self-voicing", OptionKind::Flag, &TovraneLabel::enableSelfVoicing},
    {nullptr, "-speech-command", OptionKind::Text, nullptr, &TovraneLabel::setSpeechCommand},
    {nullptr, "-check", OptionKind::Check},
    {nullptr, "-no-rollback", OptionKind::Flag, &TovraneLabel::disableRollback},
};

const char* const usage_lines[] = {
    "Usage: tovrane [option ...]",
    "      --cdaudio\t\tuse CD audio if available",
    "      --cdnumber no\tchoose the CD-ROM drive number",
    "  -f, --font file\tset a TTF font file",
    "      --registry file\tset a registry file",
    "      --dll file\tset a dll file",
    "  -r, --root path\tset the root path to the archives",
    "      --fullscreen\tstart in fullscreen mode",
    "      --window\t\tstart in window mode",
    "      --force-button-shortcut\tignore useescspc and getenter command",
    "      --enable-wheeldown-advance\tadvance the text on mouse wheeldown event",
    "      --disable-rescale\tdo not rescale the images in the archives when compiled with -DPDA",
    "      --edit\t\tenable editing the volumes and the variables when 'z' is pressed",
    "      --key-exe file\tset a file (*.EXE) which contains a key table",
    "  -h, --help\t\tshow this help and exit",
    "  -v, --version\t\tshow the version information and exit",
    "      --save-dir dir\tkeep the saves, global variables, logs and settings in dir",
    "      --scale N\t\tshow the picture N times as large in the window (1 to 8)",
    "      --native\t\tcompose the picture at the size the game is written for (the default)",
    "      --handheld-size\tcompose the picture at 320 x 240, as the handheld does",
    "      --self-voicing\tread the text aloud (v switches it on and off)",
    "      --speech-command cmd\tsay each text by running cmd with the text on its standard input",
    "      --check\t\tcheck the game's script and files without playing, then exit",
    "      --no-rollback\tkeep no earlier pages to step back to (Backspace, Page Up)",
};

// Matches the whole word, case included, after the caller has dropped one '-'. "-f" arrives as "f"
// and "--font" as "-font", so both find the font row, while "-font" arrives as "font" and finds
// nothing. A lone "-" arrives empty and also yields null.
const Option* findOption(const char* name)
{
    for (const Option& option : options) {
        if ((option.short_name && std::string(name) == option.short_name) ||
            std::string(name) == option.long_name)
            return &option;
    }
    return nullptr;
}

// Tells the parser whether the following word belongs to the option, both when the option is
// applied and when it is ignored.
bool takesValue(OptionKind kind)
{
    return kind == OptionKind::Text || kind == OptionKind::Number || kind == OptionKind::Scale;
}

void reportUnknown(const char* word)
{
    printf(" unknown option %s\n", word);
}

}  // namespace

const char* versionString()
{
    // Adjacent literals are joined at compile time, so the returned pointer stays valid for the
    // whole run.
    return TOVRANE_RELEASE_DATE " (" TOVRANE_VERSION_NUMBER ")";
}

void printBanner()
{
    printf("Tovrane version %s\n", versionString());
}

void optionHelp()
{
    for (const char* line : usage_lines)
        printf("%s\n", line);
}

void optionVersion()
{
    printf("Written by the Tovrane developers.\n");
    printf("Tovrane is free software: you may copy, change and share it.\n");
    printf("It comes with no warranty, to the extent permitted by law.\n");
}

CommandLineAction parseCommandLine(TovraneLabel& engine, int argc, char** argv)
{
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-') {
            optionHelp();
            return CommandLineAction::ExitSuccess;
        }
        const Option* option = findOption(word + 1);
        if (option && option->window_only && !windowSizeOptionsApply()) {
            printf(" %s has no effect on this target and is ignored\n", word);
            if (takesValue(option->kind) && i + 1 < argc)
                ++i;
            continue;
        }
        if (option && option->kind == OptionKind::Scale) {
            const int scale = i + 1 < argc ? parseWindowScale(argv[i + 1]) : 0;
            if (scale == 0) {
                printf(" %s needs a whole number from 1 to %d, not \"%s\"\n", word, MAX_WINDOW_SCALE,
                       i + 1 < argc ? argv[i + 1] : "");
                return CommandLineAction::ExitFailure;
            }
            (engine.*option->number)(scale);
            ++i;
            continue;
        }
        // An option whose value is missing is treated like an unknown one.
        if (!option || (takesValue(option->kind) && i + 1 >= argc)) {
            reportUnknown(word);
            continue;
        }
        // An empty name would put every save at the root of the file system.
        if (option->text == &TovraneLabel::setSaveDirectory && argv[i + 1][0] == '\0') {
            printf(" %s needs the name of a directory, not an empty text\n", word);
            return CommandLineAction::ExitFailure;
        }
        switch (option->kind) {
        case OptionKind::Help:
            optionHelp();
            return CommandLineAction::ExitSuccess;
        case OptionKind::Version:
            optionVersion();
            return CommandLineAction::ExitSuccess;
        case OptionKind::Flag:
            (engine.*option->flag)();
            break;
        case OptionKind::Text:
            (engine.*option->text)(argv[++i]);
            break;
        case OptionKind::Number:
            (engine.*option->number)(static_cast<int>(strtol(argv[++i], nullptr, 10)));
            break;
        case OptionKind::Scale:
            break;  // taken above: its value is checked, never read leniently
        case OptionKind::Check:
            check = true;
            break;
        }
    }
    return check ? CommandLineAction::Check : CommandLineAction::Run;
}
