// The engine's dispatch of a token (text, the engine's table, fallbacks) and the execution loop
// that walks the script label by label.
#include "engine/TovraneLabel.h"

#include <cstdio>
#include <cstdlib>

int TovraneLabel::parseLine()
{
    if (script_h.isText())
        return showTextToken();

    // The interpreter base has already dropped a leading '_' from the name.
    if (const FuncLUT* row = findTokenCommand(func_lut, ENGINE_TABLE))
        return (this->*row->method)();

    if (script_h.string_buffer == "\n")
        return RESULT_CONTINUE;
    if (int result = playShorthand(script_h.string_buffer); result != RESULT_NO_MATCH)
        return result;
    printf(" command [%s%s] is not supported yet!!\n", command_underscored ? "_" : "", script_h.getStringBuffer());
    script_h.skipToken();
    return RESULT_CONTINUE;
}

bool TovraneLabel::enterNextLabel()
{
    current_label_info = script_h.lookupLabelNext(current_label_info.name.c_str());
    current_line = 0;
    if (!current_label_info.start_address)
        return false;
    // From the label's own '*': its line end is then counted as line 0 of the label.
    script_h.setCurrent(current_label_info.label_header);
    readToken();
    return true;
}

void TovraneLabel::stopSkippingAtUnreadStatement()
{
    if (kidokuskip_flag && skip_mode && kidokumode_flag && !script_h.isKidoku())
        skip_mode = false;
}

void TovraneLabel::executeLabel()
{
    for (;;) {
        while (current_line < current_label_info.num_of_lines) {
            countStatementForQuitCheck();
            char head = script_h.tokenHead();
            // The end of the script ends the label even when its line count runs further (a label
            // line that also holds commands counts one line more than it has).
            if (head == '\0' && !script_h.isText())
                break;
            if (head == '~') {
                last_tilde = script_h.getNext();
                readToken();
                continue;
            }
            if (break_flag && !script_h.isName("next")) {
                // After break everything up to the next "next" is passed over unexecuted. A text
                // token is already whole (it may carry its line end), so only commands have
                // arguments to skip.
                if (script_h.isText()) {
                    if (script_h.string_buffer.back() == '\n')
                        ++current_line;
                } else {
                    char c = tokenCharAtOffset();
                    if (c == '\n')
                        ++current_line;
                    if (c != ':' && c != ';' && c != '\n')
                        script_h.skipToken();
                }
                readToken();
                continue;
            }
            stopSkippingAtUnreadStatement();

            const char* command_start = script_h.getCurrent();
            int result = isPassOverToken() ? RESULT_CONTINUE : dispatchCommand();
            if (result == RESULT_NO_MATCH)
                result = parseLine();

            // Most commands just go on: the rarer results are tested only when one is given.
            if (result != RESULT_CONTINUE) {
                if (result & RESULT_SKIP_LINE) {
                    script_h.skipLine(1);
                    if (++current_line >= current_label_info.num_of_lines)
                        break;
                }
                if (result & RESULT_REREAD)
                    script_h.setCurrent(command_start);
            }
            if (!(result & RESULT_NO_READ)) {
                if (tokenCharAtOffset() == '\n') {
                    countLineEnd();
                    if (current_line >= current_label_info.num_of_lines)
                        break;
                }
                // Statements run before and decoded then need not be read again; a wait is
                // served before anything after it runs.
                if (!(result & RESULT_WAIT) && runDecodedStatements())
                    break;
                readToken();
            }
            if (result & RESULT_WAIT)
                return;
        }
        if (!enterNextLabel()) {
            printf(" ***** End *****\n");
            endCommand();
            return;
        }
    }
}

void TovraneLabel::endIfQuitRequested()
{
    if (quitRequestedWhileBusy())
        endCommand();
}

void TovraneLabel::quit()
{
    saveAll();
    if (cdrom_info) {
        SDL_CDStop(cdrom_info);
        SDL_CDClose(cdrom_info);
        cdrom_info = nullptr;
    }
    if (midi_music)
        Mix_HaltMusic();
    midi_music = nullptr;
    loaded_midi.reset();
    // A copy in the system's temporary directory is this run's alone.
    if (!midi_temporary_path.empty() && midi_temporary_path != savePath() + "tmp.mid")
        std::remove(midi_temporary_path.c_str());
}
