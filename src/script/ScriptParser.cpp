// The interpreter base: construction, reset, dispatch of a token among user commands and the
// built-in table, label jumps and the nesting stack. The commands are in ScriptParser_command.cpp,
// the save-data files in ScriptParser_file.cpp.
#include "script/ScriptParser.h"

#include <cstdlib>
#include <ctime>

#include "archive/DirectReader.h"
#include "text/Encoding.h"

namespace {

// Sets the read position to a text of its own and reads the effect command from it. The text
// outlives the call because the reader only ever looks at it through the positions.
const char effect_one_command[] = "effect 1,1\n";

}  // namespace

ScriptParser::ScriptParser()
{
    srand(static_cast<unsigned>(time(nullptr)));
}

int ScriptParser::open()
{
    reader = std::make_unique<DirectReader>(archive_path.value_or(""), keyTable());
    reader->open();
    if (script_h.readScript(archive_path.value_or("").c_str()) != 0)
        return -1;
    struct ScreenMode {
        int ratio1, ratio2;  // script coordinates times ratio1 / ratio2 give pixels at 320 x 240
        int width, height;   // the size the script is written for
    };
    static const ScreenMode modes[] = {{1, 2, 640, 480}, {2, 5, 800, 600}, {4, 5, 400, 300}, {1, 1, 320, 240}};
    int size = script_h.screen_size;
    const ScreenMode& mode = modes[size >= 0 && size <= 3 ? size : 0];
    if (native_resolution) {
        screen_ratio1 = screen_ratio2 = 1;
        screen_width = mode.width;
        screen_height = mode.height;
    } else {
        screen_ratio1 = mode.ratio1;
        screen_ratio2 = mode.ratio2;
        screen_width = 320;
        screen_height = 240;
    }
    return 0;
}

void ScriptParser::reset()
{
    user_commands.clear();
    zla_dir.clear();

    globalon_flag = labellog_flag = filelog_flag = kidokuskip_flag = false;
    rmode_flag = true;
    windowback_flag = usewheel_flag = useescspc_flag = false;
    mode_saya_flag = mode_ext_flag = ruby_enabled = zenkakko_flag = false;
    break_flag = false;
    string_buffer_offset = 0;
    humanz = 499;
    trans_mode = TM_TOP_LEFT;

    effect_links.assign(1, EffectLink{0, 0, 0, {}});
    window_effect = EffectLink{-1, 1, 0, {}};
    tmp_effect = EffectLink{-2, 10, 0, {}};
    effect_blank = 10;
    effect_cut_flag = false;

    lookback_sp = {-1, -1};
    lookback_color = {255, 255, 0};
    num_save_file = 9;
    // The save and load menu titles and the slot name in this program's language.
    const SystemTexts& texts = buildEncoding().system_texts;
    save_menu_name = texts.save_menu;
    load_menu_name = texts.load_menu;
    save_item_name = texts.save_item;
    default_text_speed = {40, 20, 10};
    shade_distance = {1, 1};
    max_text_pages = 17;
    resetFonts();
    clickstr_line = clickstr_state = linepage_mode = chars_since_wait = 0;
    clickvoice_file_name = {};
    selectvoice_file_name = {};
    menuselectvoice_file_name = {};
    rmenu_links.clear();
    menu_link_num = menu_link_width = 0;
    textgosub_label.clear();
    pretextgosub_label.clear();
    loadgosub_label.clear();
    version_str = std::string("Tovrane version ") + TOVRANE_VERSION_NUMBER + "\n" + TOVRANE_RELEASE_DATE + "\n";

    readLog(script_h.label_log);
    current_mode = DEFINE_MODE;

    // Effect 1 is always an instant effect of type 1, defined as a script would define it.
    script_h.setCurrent(effect_one_command);
    script_h.readToken();
    effectCommand();
}

int ScriptParser::parseLine()
{
    return isPassOverToken() ? RESULT_CONTINUE : dispatchCommand();
}

int ScriptParser::dispatchCommand()
{
    if (script_h.isText())
        return RESULT_NO_MATCH;
    command_underscored = script_h.tokenHead() == '_';
    if (command_underscored || !user_commands.empty()) {
        if (int result = dispatchUserCommand(); result != RESULT_NO_MATCH)
            return result;
    }
    if (const FuncLUT* row = findTokenCommand(func_lut, PARSER_TABLE))
        return (this->*row->method)();
    return RESULT_NO_MATCH;
}

// A user command of that name, called; or, for a name written with '_', the name without it for
// the tables. RESULT_NO_MATCH sends the token on to the tables.
int ScriptParser::dispatchUserCommand()
{
    if (command_underscored) {
        // _goto always reaches the built-in goto, even when a user command shadows it. The
        // handler sees the plain name, as the commands that share a handler tell names apart.
        script_h.dropTokenHead();
        return RESULT_NO_MATCH;
    }
    if (const std::string* command = findUserCommand(script_h.string_buffer)) {
        gosubReal(command->c_str(), script_h.getNext());
        return RESULT_CONTINUE;
    }
    return RESULT_NO_MATCH;
}

const std::string* ScriptParser::findUserCommand(std::string_view name) const
{
    for (const std::string& command : user_commands) {
        if (command == name)
            return &command;
    }
    return nullptr;
}

void ScriptParser::startTextToken()
{
    string_buffer_offset = 0;
    // Linepage mode 1 ends every text line with a page wait; mode 2 with a page wait only near
    // the bottom of the text window, else with a click wait.
    if (linepage_mode != 1 && linepage_mode != 2)
        return;
    const bool new_page = linepage_mode == 1 || sentence_font.getRemainingLine() <= clickstr_line;
    const char click = new_page ? '\\' : '@';
    std::string& token = script_h.string_buffer;
    if (!token.empty() && token.back() == '\n') {
        token.back() = click;
        token += '\n';
    } else {
        token += click;
    }
}

void ScriptParser::setCurrentLabel(const char* label)
{
    current_label_info = script_h.lookupLabel(label);
    current_line = script_h.getLineByAddress(current_label_info.start_address);
    script_h.setCurrent(current_label_info.start_address);
}

void ScriptParser::gosubReal(const char* label, const char* next_script)
{
    NestInfo info;
    info.nest_mode = NEST_LABEL;
    info.next_script = next_script;
    nest_infos.push_back(info);
    setCurrentLabel(label);
}

void ScriptParser::deleteNestInfo()
{
    nest_infos.clear();
}

void ScriptParser::errorAndExit(const char* message, const char* reason)
{
    // Before the first jump no label is current.
    const char* label = current_label_info.label_header ? current_label_info.name.c_str() : nullptr;
    parseErrorAndExit(label, current_line, message, reason);
}

void ScriptParser::jumpToAddress(const char* address)
{
    current_label_info = script_h.getLabelByAddress(address);
    current_line = script_h.getLineByAddress(address);
    script_h.setCurrent(address);
}

void ScriptParser::requireDefineMode(const char* message, const char* reason)
{
    if (current_mode != DEFINE_MODE)
        errorAndExit(message, reason);
}

int ScriptParser::readEffect(EffectLink& effect)
{
    effect.effect = script_h.readInt();
    if (!(script_h.getEndStatus() & END_COMMA))
        return 1;
    effect.duration = script_h.readInt();
    if ((script_h.getEndStatus() & END_COMMA)) {
        effect.image_name = script_h.readStr();
        return 3;
    }
    effect.image_name.clear();
    return 2;
}

int ScriptParser::effectCommand()
{
    requireDefineMode("effect: not in the define section");
    EffectLink effect;
    effect.number = script_h.readInt();
    readEffect(effect);
    effect_links.push_back(effect);
    return RESULT_CONTINUE;
}
