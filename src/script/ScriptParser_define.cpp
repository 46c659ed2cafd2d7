// The configuration commands of the define section: they read their arguments and store settings
// that the text, menu, effect, sound and save code reads later. Also colours, the effect lookup,
// the system call names and the writing of the read-state records at exit.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "script/ScriptChars.h"
#include "script/ScriptParser.h"

namespace {

const char* const NOT_IN_DEFINE = "not in the define section";

// The switches without arguments. For zenkakko and windowback the parse error names the command
// and gives the reason after it.
struct FlagSetting {
    const char* command;
    // A pointer to member, so one handler can set whichever field the matched row names.
    bool ScriptParser::*flag;
    bool value;
    const char* error;
    const char* reason;
};

// "automode" and "mode_ext" are two names for one flag, and the parse error says mode_ext for
// both. "roff" is the one row that clears its flag instead of setting it.
const FlagSetting flag_settings[] = {
    {"automode", &ScriptParser::mode_ext_flag, true, "mode_ext: not in the define section", nullptr},
    {"effectcut", &ScriptParser::effect_cut_flag, true, "effectcut: not in the define section.", nullptr},
    {"mode_ext", &ScriptParser::mode_ext_flag, true, "mode_ext: not in the define section", nullptr},
    {"mode_saya", &ScriptParser::mode_saya_flag, true, "mode_saya: not in the define section", nullptr},
    {"roff", &ScriptParser::rmode_flag, false, "roff: not in the define section", nullptr},
    {"usewheel", &ScriptParser::usewheel_flag, true, "usewheel: not in the define section", nullptr},
    {"windowback", &ScriptParser::windowback_flag, true, "windowback", NOT_IN_DEFINE},
    {"zenkakko", &ScriptParser::zenkakko_flag, true, "zenkakko", NOT_IN_DEFINE},
};

// The commands that store one number; error is null for those allowed anywhere.
struct NumberSetting {
    const char* command;
    int ScriptParser::*value;
    const char* error;
};

const NumberSetting number_settings[] = {
    {"defmp3vol", &ScriptParser::music_volume, nullptr},
    {"defsevol", &ScriptParser::se_volume, nullptr},
    {"defvoicevol", &ScriptParser::voice_volume, nullptr},
    {"effectblank", &ScriptParser::effect_blank, "effectblank: not in the define section"},
    {"humanz", &ScriptParser::humanz, nullptr},
    {"maxkaisoupage", &ScriptParser::max_text_pages, "maxkaisoupage: not in the define section"},
    {"savenumber", &ScriptParser::num_save_file, nullptr},
};

// The labels run around text, before text and after loading a game.
struct LabelSetting {
    const char* command;
    std::string ScriptParser::*label;
    const char* error;
};

const LabelSetting label_settings[] = {
    {"loadgosub", &ScriptParser::loadgosub_label, "loadgosub: not in the define section"},
    {"pretextgosub", &ScriptParser::pretextgosub_label, "pretextgosub: not in the define section"},
    {"textgosub", &ScriptParser::textgosub_label, "textgosub: not in the define section"},
};

struct TransparencyKeyword {
    const char* keyword;
    int mode;
};

// In this order; "righttup" is the keyword scripts use.
const TransparencyKeyword transparency_keywords[] = {
    {"leftup", TM_TOP_LEFT},
    {"copy", TM_OPAQUE},
    {"alpha", TM_SIDE_MASK},
    {"righttup", TM_TOP_RIGHT},
};

struct SystemCallName {
    const char* name;
    int number;
};

const SystemCallName system_call_names[] = {
    {"skip", SYSTEM_CALL_SKIP},         {"save", SYSTEM_CALL_SAVE},   {"load", SYSTEM_CALL_LOAD},
    {"lookback", SYSTEM_CALL_LOOKBACK}, {"windowerase", SYSTEM_CALL_WINDOW_ERASE},
    {"rmenu", SYSTEM_CALL_MENU},        {"automode", SYSTEM_CALL_AUTOMODE},
    {"reset", SYSTEM_CALL_RESET},       {"end", SYSTEM_CALL_END},
};

// The row of `table` for the command being run, or null.
template <typename Row, size_t N>
const Row* findRow(const Row (&table)[N], std::string_view command)
{
    for (const Row& row : table) {
        // The string_view makes this a comparison of whole contents, so a name that merely begins
        // like a row's does not match. With duplicate rows the first would win.
        if (command == row.command)
            return &row;
    }
    return nullptr;
}

// The sound files of a voice command, in argument order.
template <size_t N>
void readSoundNames(ScriptHandler& script_h, std::array<std::string, N>& names)
{
    // The array's size decides how many arguments are read, so resizing one of these arrays also
    // changes what the script has to supply.
    for (std::string& name : names)
        name = script_h.readStr();
}

// Returns 0 to 15, or -1 for anything else, including the NUL that ends a short text.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- Shared readers

ColorRGB ScriptParser::readColor(const char* text)
{
    if (text[0] != '#')
        errorAndExit("readColor: no preceeding #.");
    // Must start at zero, because each byte is built up from its own previous value.
    ColorRGB color{};
    // Digits are checked one by one, so a short text stops at its NUL.
    for (size_t i = 0; i < 6; ++i) {
        int digit = hexDigitValue(text[i + 1]);
        if (digit < 0)
            errorAndExit("convHexToDec: not valid character for color.");
        // Two digits go to each byte, the high one first. For "#FF8000", i = 0 and 1 give 15 and
        // then 15 * 16 + 15 = 255, i = 2 and 3 give 8 and then 128, and the last two leave 0. Text
        // after the sixth digit is ignored.
        color[i / 2] = static_cast<uint8_t>(color[i / 2] * 16 + digit);
    }
    return color;
}

EffectLink& ScriptParser::getEffect(int number)
{
    if (number == -1)
        return window_effect;
    if (number == -2)
        return tmp_effect;
    for (EffectLink& effect : effect_links) {
        if (effect.number == number)
            return effect;
    }
    printFatalMessage("no effect was found [" + std::to_string(number) + "]\n");
    fflush(stdout);
    exitAfterScriptError();
}

// The match is exact and case-sensitive. An unknown name is reported but is not fatal: the caller
// gets -1, which rmenuCommand stores like any other number.
int ScriptParser::getSystemCallNo(const char* name)
{
    for (const SystemCallName& call : system_call_names) {
        if (strcmp(call.name, name) == 0)
            return call.number;
    }
    printf("Unsupported system call %s\n", name);
    return -1;
}

void ScriptParser::resetFonts()
{
    sentence_font.reset();
    ruby_font.reset();
    menu_font.reset();
    // The menu font's own values have to follow its reset(), which could otherwise overwrite them.
    menu_font.font_size = {26, 26};
    menu_font.pitch = {26, 28};
    menu_font.top_left = {0, 16};
    menu_font.grid = {32, 23};
    menu_font.window_color = {204, 204, 204};
}

// Each record is written only if its feature was turned on, so a script that uses none of them
// writes nothing here.
void ScriptParser::saveReadStateFiles()
{
    if (filelog_flag)
        writeLog(script_h.file_log);
    if (labellog_flag)
        writeLog(script_h.label_log);
    if (kidokuskip_flag)
        script_h.saveKidokuData();
}

// ---- Commands shared through tables

int ScriptParser::defineFlagCommand()
{
    // The row is looked up by the command name held in string_buffer, so this has to run while the
    // buffer still contains that name.
    const FlagSetting* setting = findRow(flag_settings, script_h.string_buffer);
    if (!setting)
        return RESULT_NO_MATCH;
    // Checked before the flag is touched. The reason is null for rows whose message is already
    // complete.
    requireDefineMode(setting->error, setting->reason);
    this->*setting->flag = setting->value;
    return RESULT_CONTINUE;
}

int ScriptParser::defineNumberCommand()
{
    const NumberSetting* setting = findRow(number_settings, script_h.string_buffer);
    if (!setting)
        return RESULT_NO_MATCH;
    if (setting->error)
        requireDefineMode(setting->error);
    // The row was found before this read, so it no longer matters what reading the argument does
    // to string_buffer.
    this->*setting->value = script_h.readInt();
    return RESULT_CONTINUE;
}

int ScriptParser::textgosubCommand()
{
    const LabelSetting* setting = findRow(label_settings, script_h.string_buffer);
    if (!setting)
        return RESULT_NO_MATCH;
    requireDefineMode(setting->error);
    this->*setting->label = readLabelName();
    // Only textgosub has a matching flag in the script handler. Comparing the member pointer
    // identifies the row without another look at the command's name.
    if (setting->label == &ScriptParser::textgosub_label)
        script_h.textgosub_flag = true;
    return RESULT_CONTINUE;
}

// ---- Define-only commands with arguments

int ScriptParser::useescspcCommand()
{
    requireDefineMode("useescspc: not in the define section");
    // The forced button short-cut mode already reports these keys its own way.
    if (!force_button_shortcut_flag)
        useescspc_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::underlineCommand()
{
    requireDefineMode("underline: not in the define section");
    // Multiplied before dividing to keep precision in whole numbers: with ratios 1 and 2, a value
    // of 25 gives 25 * 1 / 2 = 12, while 25 * (1 / 2) would give 0.
    underline_value = script_h.readInt() * screen_ratio1 / screen_ratio2;
    return RESULT_CONTINUE;
}

int ScriptParser::transmodeCommand()
{
    requireDefineMode("transmode: not in the define section");
    // readLabel lower-cases the keyword, so capitals match too.
    const char* keyword = script_h.readLabel();
    // A keyword that matches no row is not an error; trans_mode keeps the value it had.
    for (const TransparencyKeyword& row : transparency_keywords) {
        if (strcmp(row.keyword, keyword) == 0) {
            trans_mode = row.mode;
            break;
        }
    }
    return RESULT_CONTINUE;
}

int ScriptParser::shadedistanceCommand()
{
    requireDefineMode("shadedistance: not in the define section");
    shade_distance[0] = script_h.readInt();
    shade_distance[1] = script_h.readInt();
    return RESULT_CONTINUE;
}

int ScriptParser::selectvoiceCommand()
{
    requireDefineMode("selectvoice: not in the define section");
    readSoundNames(script_h, selectvoice_file_name);
    return RESULT_CONTINUE;
}

int ScriptParser::menuselectvoiceCommand()
{
    requireDefineMode("menuselectvoice: not in the define section");
    readSoundNames(script_h, menuselectvoice_file_name);
    return RESULT_CONTINUE;
}

int ScriptParser::clickvoiceCommand()
{
    requireDefineMode("clickvoice: not in the define section");
    readSoundNames(script_h, clickvoice_file_name);
    return RESULT_CONTINUE;
}

int ScriptParser::lookbackspCommand()
{
    requireDefineMode("lookbacksp: not in the define section");
    lookback_sp[0] = script_h.readInt();
    lookback_sp[1] = script_h.readInt();
    // The flag is tested only at this moment, so these names are logged only when filelog came
    // earlier in the script.
    if (filelog_flag) {
        for (const char* name : {"uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp"})
            script_h.findAndAddLog(script_h.file_log, name, true);
    }
    return RESULT_CONTINUE;
}

int ScriptParser::linepageCommand()
{
    requireDefineMode("linepage: not in the define section");
    if (script_h.isName("linepage2")) {
        linepage_mode = 2;
        // The same field clickstrCommand sets, so whichever command runs last decides it. Plain
        // linepage reads no argument and leaves it alone.
        clickstr_line = script_h.readInt();
    } else {
        linepage_mode = 1;
    }
    script_h.linepage_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::filelogCommand()
{
    requireDefineMode("filelog: not in the define section");
    filelog_flag = true;
    // Existing records are loaded at once, so that the log written at exit builds on them.
    readLog(script_h.file_log);
    return RESULT_CONTINUE;
}

int ScriptParser::defaultspeedCommand()
{
    requireDefineMode("defaultspeed: not in the define section");
    // Taken by reference so the values land in the array; one argument is read per element.
    for (int& speed : default_text_speed)
        speed = script_h.readInt();
    return RESULT_CONTINUE;
}

int ScriptParser::defaultfontCommand()
{
    requireDefineMode("defaultfont: not in the define section");
    default_font_name = script_h.readStr();
    return RESULT_CONTINUE;
}

// ---- Commands allowed anywhere

int ScriptParser::windoweffectCommand()
{
    // Fills the effect that getEffect returns for -1, so later lookups of that number see the new
    // settings.
    readEffect(window_effect);
    return RESULT_CONTINUE;
}

int ScriptParser::selectcolorCommand()
{
    // Each colour is converted before the next string is read, so the first text need not outlive
    // the second read.
    sentence_font.select_on_color = readColor(script_h.readStr());
    sentence_font.select_off_color = readColor(script_h.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::menuselectcolorCommand()
{
    menu_font.select_on_color = readColor(script_h.readStr());
    menu_font.select_off_color = readColor(script_h.readStr());
    menu_font.no_file_color = readColor(script_h.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::menusetwindowCommand()
{
    menu_font.font_size[0] = script_h.readInt();
    menu_font.font_size[1] = script_h.readInt();
    // The script gives the gap between characters, while pitch holds gap plus size, so the sizes
    // must be read first. A size of 26 and a gap of 2 give a pitch of 28.
    menu_font.pitch[0] = script_h.readInt() + menu_font.font_size[0];
    menu_font.pitch[1] = script_h.readInt() + menu_font.font_size[1];
    menu_font.style_flag = script_h.readInt() != 0;
    menu_font.shadow_on = script_h.readInt() != 0;
    // The colour may be left out or empty: the menu window is then grey.
    std::string color = (script_h.getEndStatus() & END_COMMA) ? script_h.readStr() : "";
    // An empty text must not reach readColor, which reports an error when there is no leading '#'.
    menu_font.window_color = color.empty() ? ColorRGB{153, 153, 153} : readColor(color.c_str());
    menu_font.font_handle = nullptr;  // reopened at the new size
    return RESULT_CONTINUE;
}

int ScriptParser::lookbackcolorCommand()
{
    lookback_color = readColor(script_h.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::savenameCommand()
{
    save_menu_name = script_h.readStr();
    load_menu_name = script_h.readStr();
    save_item_name = script_h.readStr();
    return RESULT_CONTINUE;
}

int ScriptParser::rmenuCommand()
{
    // The menu is rebuilt from nothing, so a second rmenu replaces the first instead of adding to
    // it.
    rmenu_links.clear();
    menu_link_num = 0;
    menu_link_width = 0;
    // Arguments come in pairs of label and call name. The first pair is read unconditionally, and
    // a comma after a pair means another follows.
    do {
        RMenuLink link;
        link.label = script_h.readStr();
        link.system_call_no = getSystemCallNo(script_h.readLabel());
        // Half the label's bytes plus one, keeping the widest: 8 bytes give 5, and so do 9. It
        // must be computed before the move below empties the label.
        menu_link_width = std::max(menu_link_width, static_cast<int>(link.label.size() / 2 + 1));
        rmenu_links.push_back(std::move(link));
        ++menu_link_num;
    } while (script_h.getEndStatus() & END_COMMA);
    return RESULT_CONTINUE;
}

int ScriptParser::rubyonCommand()
{
    // Looks ahead without reading an argument, since a line end, colon, comment or end of text
    // here means the short form.
    const char* next = skipBlanks(script_h.getNext());
    // Without arguments each ruby takes half the size of its body text.
    if (*next == ':' || *next == '\n' || *next == ';' || *next == '\0') {
        ruby_font_size = {-1, -1};
        ruby_font_name.clear();
    } else {
        ruby_font_size[0] = script_h.readInt();
        ruby_font_size[1] = script_h.readInt();
        // When no font name follows the sizes, the name from an earlier rubyon stays in use; only
        // the form without arguments clears it.
        if (script_h.getEndStatus() & END_COMMA)
            ruby_font_name = script_h.readStr();
    }
    ruby_enabled = true;
    // The sentence font has its own copy of the switch, so both have to change together, here and
    // in rubyoffCommand.
    sentence_font.setRubyOnFlag(true);
    return RESULT_CONTINUE;
}

int ScriptParser::rubyoffCommand()
{
    // Size and font name are left as they were; only the two switches change.
    ruby_enabled = false;
    sentence_font.setRubyOnFlag(false);
    return RESULT_CONTINUE;
}

int ScriptParser::kidokuskipCommand()
{
    // Besides enabling the skip, this flag makes saveReadStateFiles write the data at exit and has
    // runDecodedStatements check for unread text after each statement.
    kidokuskip_flag = true;
    kidokumode_flag = true;
    script_h.loadKidokuData();
    return RESULT_CONTINUE;
}

int ScriptParser::kidokumodeCommand()
{
    // Only 1 turns the mode on; every other number, not just 0, turns it off.
    kidokumode_flag = script_h.readInt() == 1;
    return RESULT_CONTINUE;
}

int ScriptParser::clickstrCommand()
{
    script_h.setClickstr(script_h.readStr());
    clickstr_line = script_h.readInt();
    return RESULT_CONTINUE;
}

int ScriptParser::versionstrCommand()
{
    // Both strings are copied in separate statements, which fixes the reading order; inside one
    // expression the operands of + could be evaluated in either order.
    std::string first = script_h.readStr();
    std::string second = script_h.readStr();
    // Each part ends its own line, so "A" and "B" become "A\nB\n", and an empty part still leaves
    // a blank line.
    version_str = first + "\n" + second + "\n";
    return RESULT_CONTINUE;
}
