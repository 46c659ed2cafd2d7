// Text display: a text token shown unit by unit with its in-text controls, click and page waits,
// the text hooks, ruby, the text window's appearance and the ring of recorded pages.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/TovraneLabel.h"
#include "text/Encoding.h"

namespace {

constexpr int RESULT_AGAIN = RESULT_CONTINUE | RESULT_NO_READ;  // stay on the token, call again
constexpr int RESULT_WAIT_AGAIN = RESULT_WAIT | RESULT_NO_READ; // wait, then call again

bool isLead(char c)
{
    return buildEncoding().isLeadByte(static_cast<unsigned char>(c));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\0' || c == '\n';
}

// Two-byte marks that must not start a line.
bool isLineStartForbidden(const char* text)
{
    if (!isLead(text[0]) || text[1] == '\0')
        return false;
    const int code = static_cast<unsigned char>(text[0]) << 8 | static_cast<unsigned char>(text[1]);
    switch (code) {
    case 0x8141: case 0x8142: case 0x8148: case 0x8149: case 0x8176: case 0x8178: case 0x815B:
        return true;
    default:
        return false;
    }
}

// Leading decimal digits from text[i]; `i` ends past them.
int readDigits(const char* text, int& i)
{
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (value < 100000000)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    return value;
}

void skipBlanks(const char* text, int& i)
{
    while (isBlank(text[i]))
        ++i;
}

bool isColorCode(const char* text)
{
    for (int i = 1; i <= 6; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

}  // namespace

bool TovraneLabel::inOneByteText() const
{
    return (script_h.getEndStatus() & END_1BYTE_CHAR) != 0;
}

// A space of one-byte text, or of any text where the tokenizer kept it (Korean words are
// separated by spaces), is a half-width character; elsewhere blanks are only layout.
bool TovraneLabel::showsBlanks() const
{
    return inOneByteText() || buildEncoding().text_keeps_blanks;
}

bool TovraneLabel::pairsOneByteCharacters() const
{
    return buildEncoding().string_draw.pair_one_byte && !inOneByteText();
}

int TovraneLabel::textCommand()
{
    if (!pretextgosub_label.empty()) {
        const char* text = script_h.getStringBuffer() + string_buffer_offset;
        const bool name_tag = text[0] == '[' ||
                              (zenkakko_flag && text[0] == '\x81' && text[1] == '\x79');
        if (pretext_state == 0 || (pretext_state == 1 && name_tag)) {
            gosubReal(pretextgosub_label.c_str(), script_h.getCurrent());
            pretext_state = 1;
            return RESULT_CONTINUE;
        }
    }
    if (int result = enterTextDisplayMode(true); result != 0)
        return result;
    pretext_state = 2;
    const int result = processText();
    if (result == RESULT_CONTINUE)
        indent_count = 0;
    return result;
}

int TovraneLabel::processText()
{
    const char* text = script_h.getStringBuffer();
    if (wait_flags & (EV_INPUT | EV_SLEEP)) {
        if (int result = resumeText(text); result != 0)
            return result;
    }
    return showNextUnit(text);
}

// The end of a wait this display made: pass what it showed. Non-zero: return that at once.
int TovraneLabel::resumeText(const char* text)
{
    click_cursor_shown = false;
    if (clickstr_state == 1 || clickstr_state == 2)
        silenceVoiceOnAdvance();
    if (clickstr_state == 1) {
        passClickCharacter(text);
        clickstr_state = 0;
        wait_flags = EV_IDLE;
        return 0;
    }
    if (clickstr_state == 2) {
        wait_flags = EV_IDLE;
        passClickCharacter(text);
        newPage(true);
        clickstr_state = 0;
        return RESULT_AGAIN;
    }
    passShownUnit(text);
    wait_flags = EV_IDLE;
    return 0;
}

void TovraneLabel::passClickCharacter(const char* text)
{
    string_buffer_offset += script_h.checkClickstr(text + string_buffer_offset) == 1 ? 1 : 2;
}

void TovraneLabel::passShownUnit(const char* text)
{
    int& i = string_buffer_offset;
    const char c = text[i];
    if (c == '\0')
        return;
    if (isLead(c)) {
        i += text[i + 1] != '\0' ? 2 : 1;
    } else if (c == '!' && !inOneByteText()) {
        ++i;
        if (text[i] == 'w' || text[i] == 'd') {
            ++i;
            readDigits(text, i);
            skipBlanks(text, i);
        }
    } else if (pairsOneByteCharacters() && !isLineEnd(text[i + 1])) {
        i += 2;
    } else {
        i += 1;
    }
}

int TovraneLabel::characterDelay() const
{
    if (sentence_font.char_wait != -1)
        return sentence_font.char_wait;
    return default_text_speed[static_cast<size_t>(std::clamp(text_speed_no, 0, 2))];
}

int TovraneLabel::waitCharacterDelay()
{
    wait_flags = EV_SLEEP;
    advancePhase(characterDelay());
    return RESULT_WAIT_AGAIN;
}

// One or two characters drawn into the composed picture and the text layer, and recorded.
void TovraneLabel::drawTextCharacters(const char* characters, bool flush)
{
    drawDoubleChars(characters, sentence_font, flush, true, accumulation_surface.get(), &text_window_layer);
}

int TovraneLabel::showNextUnit(const char* text)
{
    int& i = string_buffer_offset;
    // A two-byte click character cut off by the token's end is passed by two bytes.
    i = std::clamp(i, 0, static_cast<int>(script_h.string_buffer.size()));
    if (text[i] == '\n') {
        indent_count = 0;
        return RESULT_CONTINUE;
    }
    line_continues = false;
    if (showsBlanks()) {
        while (text[i] == '\t')
            ++i;
    } else {
        skipBlanks(text, i);
    }
    // The end of the token, or a line end reached past blanks.
    if (text[i] == '\n') {
        indent_count = 0;
        return RESULT_CONTINUE;
    }
    if (text[i] == '\0')
        return RESULT_CONTINUE;

    const char c = text[i];
    if (isLead(c) && text[i + 1] == '\0') {
        ++i;  // a lead byte cut off by the end of the token is not a character
        return RESULT_AGAIN;
    }
    if (isLead(c)) {
        if (isLineStartForbidden(text + i + 2)) {
            // n: the room the marks after this character need, one full cell each.
            int n = 2;
            while (!sentence_font.isEndOfLine(n) && isLineStartForbidden(text + i + 2 + n))
                n += 2;
            if (sentence_font.isEndOfLine(n))
                breakLine(sentence_font, true);
        }
        const char pair[3] = {c, text[i + 1], '\0'};
        if (clickstr_state != 3 && script_h.checkClickstr(text + i) > 0)
            return clickDecision(pair);
        clickstr_state = 0;
        ++chars_since_wait;
        if (isSkipping()) {
            drawTextCharacters(pair, false);
            i += 2;
            return RESULT_AGAIN;
        }
        drawTextCharacters(pair, true);
        return waitCharacterDelay();
    }
    switch (c) {
    case '@':
        return clickWait(nullptr);
    case '\\':
        return clickNewPage(nullptr);
    case '_':
        ++i;
        clickstr_state = 3;
        return RESULT_AGAIN;
    default:
        break;
    }
    if (!inOneByteText()) {
        if (int result = showTextControl(text); result != RESULT_NO_MATCH)
            return result;
    }
    return showOneByteCharacter(text);
}

// The controls of two-byte text: waits, speed, colour, ruby and line continuation.
// RESULT_NO_MATCH when the byte is an ordinary character.
int TovraneLabel::showTextControl(const char* text)
{
    int& i = string_buffer_offset;
    switch (text[i]) {
    case '!': {
        const char code = text[i + 1];
        if (code == 's') {
            int j = i + 2;
            if (text[j] == 'd') {
                sentence_font.char_wait = -1;
                ++j;
            } else {
                sentence_font.char_wait = readDigits(text, j);
            }
            skipBlanks(text, j);
            i = j;
            return RESULT_AGAIN;
        }
        if (code == 'w' || code == 'd') {
            int j = i + 2;
            const int ms = readDigits(text, j);
            if (isSkipping()) {
                skipBlanks(text, j);
                i = j;
                return RESULT_AGAIN;
            }
            wait_flags = code == 'w' ? EV_SLEEP : EV_SLEEP | EV_INPUT;
            skip_key_latched = false;
            startTimer(ms);
            return RESULT_WAIT_AGAIN;  // the offset stays on "!": the resume passes the code
        }
        ++i;  // an unknown control: the "!" is dropped
        return RESULT_AGAIN;
    }
    case '#':
        if (!isColorCode(text + i))
            return RESULT_NO_MATCH;
        sentence_font.text_color = ruby_font.text_color = readColor(text + i);
        i += 7;
        return RESULT_AGAIN;
    case '(':
        recordText('(');
        startRuby(text, i + 1, sentence_font);
        ++i;
        return RESULT_AGAIN;
    case '/':
        if (ruby_state == 1) {
            recordText('/');
            sentence_font.addLineOffset(ruby_body_shift);
            // A group left open by an earlier token cannot point past this one.
            i = std::min(ruby_end, static_cast<int>(script_h.string_buffer.size()));
            if (text[i] == ')') {
                endRuby(text, !isSkipping(), true, accumulation_surface.get());
                ruby_state = 0;
                recordText(')');
                ++i;
            }
            return RESULT_AGAIN;
        }
        line_continues = true;
        ++i;
        if (text[i] != '\n')
            errorAndExit("'new line' must follow '/'.");
        return RESULT_CONTINUE;
    case ')':
        if (ruby_state != 1)
            return RESULT_NO_MATCH;
        recordText(')');
        ruby_state = 0;
        ++i;
        return RESULT_AGAIN;
    default:
        return RESULT_NO_MATCH;
    }
}

int TovraneLabel::showOneByteCharacter(const char* text)
{
    int& i = string_buffer_offset;
    char characters[3] = {text[i], '\0', '\0'};
    if (clickstr_state != 3) {
        const int click = script_h.checkClickstr(text + i);
        if (click > 0) {
            if (click == 2)
                characters[1] = text[i + 1];
            return clickDecision(characters);
        }
        const char next = text[i + 1];
        if (next != '\0' && script_h.checkClickstr(text + i + 1) == 1 &&
            (text[i + 2] == '\0' || script_h.checkClickstr(text + i + 2) <= 0)) {
            if (next == '@')
                return clickWait(characters);
            if (next == '\\')
                return clickNewPage(characters);
            characters[1] = next;
            return clickDecision(characters);
        }
    }
    clickstr_state = 0;
    const bool skipping = isSkipping();
    drawTextCharacters(characters, !skipping);
    int drawn = 1;
    if (pairsOneByteCharacters() && !isLineEnd(text[i + 1])) {
        const char second[3] = {text[i + 1], '\0', '\0'};
        drawTextCharacters(second, !skipping);
        drawn = 2;
    }
    ++chars_since_wait;
    if (skipping) {
        i += drawn;
        return RESULT_AGAIN;
    }
    return waitCharacterDelay();
}

// Near the bottom of the window a click character starts a new page.
int TovraneLabel::clickDecision(const char* characters)
{
    if (sentence_font.getRemainingLine() > clickstr_line)
        return clickWait(characters);
    return clickNewPage(characters);
}

int TovraneLabel::callTextgosub(int wait_state)
{
    saveon_flag = false;  // the save point stays where the page began
    textgosub_wait_state = wait_state;
    gosubReal(textgosub_label.c_str(), script_h.getNext());
    string_buffer_offset = 0;
    indent_count = 0;
    pretext_state = 0;
    return RESULT_CONTINUE;
}

int TovraneLabel::clickWait(const char* text)
{
    if (isSkipping() && textgosub_label.empty()) {
        clickstr_state = 0;
        if (text) {
            drawTextCharacters(text, false);
            string_buffer_offset += text[1] != '\0' ? 2 : 1;
        } else {
            flush(refreshMode());
            string_buffer_offset += 1;
        }
        chars_since_wait = 0;
        return RESULT_AGAIN;
    }
    skip_key_latched = false;
    clickstr_state = 1;
    if (text) {
        drawTextCharacters(text, true);
        ++chars_since_wait;
    }
    voiceClickWait();
    if (!textgosub_label.empty()) {
        const std::string& token = script_h.string_buffer;
        const bool line_ended = (!token.empty() && token.back() == '\n') || *script_h.getNext() == '\n';
        return callTextgosub(1 + (line_ended ? 4 : 0));
    }
    doClickEnd();
    return RESULT_WAIT_AGAIN;
}

int TovraneLabel::clickNewPage(const char* text)
{
    clickstr_state = 2;
    if (text) {
        drawTextCharacters(text, true);
        ++chars_since_wait;
    }
    if (isSkipping())
        flush(refreshMode());
    // Skipping passes the page wait; showing one page at once stops at it.
    if ((skip_mode || ctrl_state != 0) && textgosub_label.empty()) {
        wait_flags = EV_SLEEP;
        advancePhase(0);
        chars_since_wait = 0;
        return RESULT_WAIT_AGAIN;
    }
    skip_key_latched = false;
    voiceClickWait();
    if (!textgosub_label.empty())
        return callTextgosub(2);
    doClickEnd();
    return RESULT_WAIT_AGAIN;
}

int TovraneLabel::doClickEnd()
{
    if (automode) {
        wait_flags = EV_TEXT | EV_VOICE | EV_INPUT;
        startTimer(automode_time < 0 ? chars_since_wait * -automode_time : automode_time);
    } else if (autoclick_time > 0) {
        wait_flags = EV_SLEEP;
        startTimer(autoclick_time);
    } else {
        wait_flags = EV_TEXT | EV_TIMER | EV_INPUT;
        advancePhase(0);
    }
    click_cursor_shown = true;
    chars_since_wait = 0;
    return 0;
}

int TovraneLabel::runWindowEffect(bool start)
{
    if (!start)
        return doEffect(-1, EFFECT_SCENE_PREPARED);  // -1: the window effect
    if (window_effect.effect == 0) {
        showWindowChangeAtOnce();
        return RESULT_CONTINUE;
    }
    return setEffect(window_effect.effect);
}

// Without a window effect the new picture, already composed into effect_dst_surface, replaces
// the dirty area at once.
void TovraneLabel::showWindowChangeAtOnce()
{
    SDL_Rect box = dirty_rect.bounding_box;
    if (dirty_rect.area > 0 && effect_dst_surface && accumulation_surface) {
        SDL_Rect dst = box;
        SDL_BlitSurface(effect_dst_surface.get(), &box, accumulation_surface.get(), &dst);
    }
    flush(0);
    effect_counter = 0;
}

int TovraneLabel::enterTextDisplayMode(bool take_save_point)
{
    if (pretext_state <= 1 && saveon_flag && save_point_pending && take_save_point) {
        saveSaveFile(-1);
        save_point_pending = false;
        recordRollbackState();
    }
    if (window_shown == 1)
        return 0;
    const bool running = (wait_flags & EV_EFFECT) != 0;
    if (!running) {
        display_mode = 1;
        refreshSurface(effect_dst_surface.get(), nullptr, refreshMode());
        dirty_rect.clear();
        dirty_rect.add(sentence_window_layer.area_rect);
    }
    const int result = runWindowEffect(!running);
    if (result != RESULT_CONTINUE)
        return result;
    text_on_flag = true;
    window_shown = 1;
    // A step that finished a running transition makes the caller call again; a transition that
    // finished as it started lets the text go on at once.
    return running ? RESULT_AGAIN : 0;
}

int TovraneLabel::leaveTextDisplayMode()
{
    if (window_shown != 1 || erase_text_window_mode == 0)
        return 0;
    const bool running = (wait_flags & EV_EFFECT) != 0;
    if (!running) {
        display_mode = 0;
        refreshSurface(effect_dst_surface.get(), nullptr, refreshMode());
        dirty_rect.add(sentence_window_layer.area_rect);
    }
    const int result = runWindowEffect(!running);
    if (result != RESULT_CONTINUE)
        return result;
    window_shown = 0;
    return running ? RESULT_AGAIN : 0;
}

void TovraneLabel::startRuby(const char* buffer, int position, FontInfo& body)
{
    ruby_state = 1;
    ruby_font = body;
    for (size_t axis = 0; axis < 2; ++axis)
        ruby_font.font_size[axis] = ruby_font_size[axis] == -1 ? body.font_size[axis] / 2 : ruby_font_size[axis];
    ruby_font.font_handle = nullptr;

    int body_bytes = 0, reading_bytes = 0;
    bool in_reading = false;
    int i = position;
    ruby_start = position;
    while (buffer[i] != ')' && buffer[i] != '\0') {
        if (buffer[i] == '/' && !in_reading) {
            in_reading = true;
            ruby_start = i + 1;
        } else if (in_reading) {
            ++reading_bytes;
        } else {
            ++body_bytes;
        }
        ++i;
    }
    if (!in_reading)
        ruby_start = i;
    ruby_end = i;
    ruby_body_shift = ruby_font.initRuby(body, body_bytes / 2, reading_bytes / 2);
}

void TovraneLabel::endRuby(const char* buffer, bool flush, bool lookback, SDL_Surface* target)
{
    if (ruby_enabled) {
        ruby_font.clear();
        int i = ruby_start;
        while (i < ruby_end && buffer[i] != '\0') {
            if (isLead(buffer[i]) && i + 1 < ruby_end) {
                const char pair[3] = {buffer[i], buffer[i + 1], '\0'};
                drawChar(pair, ruby_font, flush, lookback, target, &text_window_layer);
                i += 2;
                continue;
            }
            const char one[3] = {buffer[i], '\0', '\0'};
            drawChar(one, ruby_font, flush, lookback, target, &text_window_layer);
            ++i;
            if (i < ruby_end && buffer[i] != '\0' && !isLead(buffer[i])) {
                const char second[3] = {buffer[i], '\0', '\0'};
                drawChar(second, ruby_font, flush, lookback, target, &text_window_layer);
                ++i;
            }
        }
    }
    ruby_state = 0;
}

void TovraneLabel::newPage(bool reset_indent)
{
    if (!current_text_page)
        return;
    if (current_text_page->length != 0) {
        current_text_page = current_text_page->next;
        if (current_text_page == oldest_text_page)
            oldest_text_page = oldest_text_page->next;
    }
    if (reset_indent)
        indent_count = 0;
    clearCurrentTextBuffer();
    SDL_Rect window = sentence_window_layer.area_rect;
    flush(refreshMode(), &window);
}

void TovraneLabel::restoreTextBuffer()
{
    text_window_layer.fill(0, 0, 0, 0);
    if (!current_text_page)
        return;
    FontInfo f = sentence_font;
    f.clear();
    // A terminated copy: the walk and the ruby scan may look one byte past a character.
    std::string page(current_text_page->buffer.data(), static_cast<size_t>(current_text_page->length));
    const char* text = page.c_str();
    const int length = static_cast<int>(page.size());
    const bool ruby_markup = !buildEncoding().isOneByte();
    const bool pair_one_byte = buildEncoding().string_draw.pair_one_byte;
    auto draw = [&](char first, char second) {
        const char characters[3] = {first, second, '\0'};
        drawChar(characters, f, false, false, nullptr, &text_window_layer);
    };

    ruby_state = 0;
    int i = 0;
    while (i < length) {
        const char c = text[i];
        if (c == '\n') {
            f.newLine();
            ++i;
        } else if (ruby_markup && c == '(') {
            startRuby(text, i + 1, f);
            ++i;
        } else if (ruby_markup && c == '/' && ruby_state == 1) {
            f.addLineOffset(ruby_body_shift);
            i = std::max(ruby_end, i + 1);  // a page never leads the walk backwards
            if (text[i] == ')') {
                endRuby(text, false, false, nullptr);
                ruby_state = 0;
                ++i;
            }
        } else if (ruby_markup && c == ')' && ruby_state == 1) {
            ruby_state = 0;
            ++i;
        } else if (isLead(c)) {
            if (i + 1 < length)
                draw(c, text[i + 1]);
            i += 2;
        } else {
            draw(c, '\0');
            ++i;
            if (pair_one_byte && i < length && text[i] != '\n') {
                draw(text[i], '\0');
                ++i;
            }
        }
    }
    ruby_state = 0;
}

// One-byte text: a word that no longer fits on the line starts the next one.
void TovraneLabel::wrapBeforeLongWord()
{
    const char* text = script_h.getStringBuffer() + string_buffer_offset;
    if (text[0] != ' ')
        return;
    int length = 0;
    while (text[1 + length] != ' ' && !isLineEnd(text[1 + length]))
        ++length;
    if (length >= 1 && sentence_font.isEndOfLine(length)) {
        recordText('\n');
        sentence_font.newLine();
    }
}

// The whole text line has been shown: the line break, unless it continues. The indent belongs to
// the lines its automatic breaks made; skipping reaches this without passing the line end's own
// reset, so it ends here too.
void TovraneLabel::endTextLine()
{
    indent_count = 0;
    if (!sentence_font.isLineEmpty() && !line_continues)
        breakLine(sentence_font, true);
    pretext_state = 0;
}

int TovraneLabel::showTextToken()
{
    if (current_mode == DEFINE_MODE)
        errorAndExit("text cannot be displayed in define section.");
    int result = textCommand();
    if (buildEncoding().isOneByte())
        wrapBeforeLongWord();
    if (tokenCharAtOffset() == '\n') {
        result = RESULT_CONTINUE;
        endTextLine();
    }
    return result;
}
