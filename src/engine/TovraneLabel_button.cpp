// Buttons: the commands that define them, the button wait, the hit test with its highlight
// change, the exbtn control texts and the text buttons the menus are made of. The input rules
// that end a button wait live in TovraneLabel_input.cpp.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <cstdio>

#include "script/ScriptChars.h"

namespace {

// Keeps the script's buttons on one linked list, root_button_link, and moves the highlight along
// that list while a script waits for a choice. A wait usually takes two passes of btnwaitCommand:
// the first draws the buttons, sets wait_flags and asks to be read again, and a later one finds
// EV_BUTTON set and stores button_result in the script's variable. In between, mouseOverCheck
// finds the button under the pointer, restores the old one through leaveOverButton and highlights
// the new one through enterOverButton. Sprite buttons may carry a control string, which
// decodeExbtnControl runs at that moment.
bool contains(const SDL_Rect& rect, int x, int y)
{
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// Negative or oversized script sizes would wrap in the 16-bit rectangle fields.
SDL_Rect rectOf(int x, int y, int w, int h)
{
    // A width of -5 becomes 0 and one of 70000 becomes 65535.
    return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::clamp(w, 0, 0xFFFF)),
                    static_cast<Uint16>(std::clamp(h, 0, 0xFFFF))};
}

// A run of decimal digits (none gives 0); saturates instead of overflowing.
int getNumberFromBuffer(const char*& p)
{
    int value = 0;
    // The test keeps the result at 999999999 or below, which fits an int. Digits beyond the ninth
    // significant one are dropped but still consumed, so 123456789012 reads as 123456789 and p
    // ends behind the whole run.
    for (; isDigit(*p); ++p)
        value = value > 99999999 ? value : value * 10 + (*p - '0');
    return value;
}

// Longer names than a file system allows are cut to this.
constexpr size_t MAX_CONTROL_FILE_NAME = 255;

}  // namespace

// Takes ownership and puts the button at the head, so the list runs from newest to oldest. The hit
// test stops at the first match, which lets the button defined last win where two overlap.
void TovraneLabel::linkButton(std::unique_ptr<ButtonLink> button)
{
    button->next = std::move(root_button_link.next);
    root_button_link.next = std::move(button);
}

// The clear form leaves the source picture loaded, an empty name removes it and any other name
// replaces it. Whichever form is used, the button list and the get-button flags are reset
// afterwards.
int TovraneLabel::btndefCommand()
{
    if (script_h.compareString("clear")) {
        script_h.readLabel();
    } else {
        const std::string name = script_h.readStr();
        button_source_layer.remove();
        if (!name.empty()) {
            button_source_layer.setImageName(name);
            parseTaggedString(&button_source_layer);
            // Set after the tags are parsed, so it overrides a transparency mode given in the
            // image name.
            button_source_layer.transparency_mode = TM_OPAQUE;
            setupAnimationInfo(&button_source_layer);
            // Without SDL_SRCALPHA, SDL blits from this surface copy its pixels instead of
            // blending them.
            if (button_source_layer.image)
                SDL_SetAlpha(button_source_layer.image.get(), 0, SDL_ALPHA_OPAQUE);
        }
    }
    deleteButtonLink();
    disableGetButtonFlag();
    return RESULT_CONTINUE;
}

// Arguments come as number, target x and y, size, then the position in the source picture. The
// piece is copied into a layer of the button's own, so a later btndef cannot change what this
// button shows.
int TovraneLabel::btnCommand()
{
    auto button = std::make_unique<ButtonLink>();
    button->button_type = BTN_IMAGE;
    button->no = script_h.readInt();
    const int x = scaleToScreen(script_h.readInt());
    const int y = scaleToScreen(script_h.readInt());
    int w = std::max(scaleToScreen(script_h.readInt()), 0);
    int h = std::max(scaleToScreen(script_h.readInt()), 0);
    const int sx = scaleToScreen(script_h.readInt());
    const int sy = scaleToScreen(script_h.readInt());

    // The hit area keeps the size asked for; the image stops at the source's edge.
    button->select_rect = rectOf(x, y, w, h);
    SDL_Surface* source = button_source_layer.image.get();
    // With a source 100 wide, sx 80 and w 50, the image shrinks to 20 while the hit area stays 50
    // wide. With sx 120 the difference is -20 and the width becomes 0.
    if (source && sx + w > source->w)
        w = std::max(source->w - sx, 0);
    if (source && sy + h > source->h)
        h = std::max(source->h - sy, 0);
    button->image_rect = rectOf(x, y, w, h);

    auto layer = std::make_unique<AnimationInfo>();
    layer->cell_count = 1;
    layer->transparency_mode = TM_OPAQUE;
    layer->area_rect.x = static_cast<Sint16>(x);
    layer->area_rect.y = static_cast<Sint16>(y);
    layer->allocImage(w, h);
    layer->fill(0, 0, 0, 0);  // what no source covers stays transparent
    const SDL_Rect source_rect = rectOf(sx, sy, w, h);
    layer->copySurface(source, &source_rect);
    // anim[0] only points at the layer; own_layer keeps it alive. The pointer has to be taken
    // before the move empties the local variable.
    button->anim[0] = layer.get();
    button->own_layer = std::move(layer);
    linkButton(std::move(button));
    return RESULT_CONTINUE;
}

// Makes a button out of a sprite that is already loaded. The extended names read one more
// argument, the control string that runs when the pointer enters the button.
int TovraneLabel::spbtnCommand()
{
    const bool extended = script_h.isName("exbtn") || script_h.isName("cellcheckexbtn");
    const int min_cells = script_h.isName("cellcheck") ? 2 : 1;
    const int sprite_no = script_h.readInt();
    const int no = script_h.readInt();
    std::optional<std::string> control;
    if (extended)
        control = script_h.readStr();

    // Checked after all arguments are read, so a rejected command still leaves the script behind
    // its last argument. A missing sprite or one with too few cells adds no button and is no
    // error.
    AnimationInfo* sprite = spriteAt(sprite_no);
    if (!sprite || sprite->cell_count < min_cells)
        return RESULT_CONTINUE;
    auto button = std::make_unique<ButtonLink>();
    button->button_type = extended ? BTN_EXSPRITE : BTN_SPRITE;
    button->no = no;
    button->sprite_no = sprite_no;
    button->exbtn_ctl = std::move(control);
    // A sprite without a picture gives a button that can never be hit.
    if (sprite->image || sprite->transparency_mode == TM_STRING) {
        // The rectangles are copies made now; moving the sprite later, for example with an m
        // control, does not move the hit area.
        button->select_rect = button->image_rect = sprite->area_rect;
        sprite->shown = true;
    }
    linkButton(std::move(button));
    return RESULT_CONTINUE;
}

// This record stays outside the button list and cannot be hit. Its control string runs when a
// button wait starts and again on each highlight change, before the entered button's own control.
int TovraneLabel::exbtnDefaultCommand()
{
    exbtn_d_button_link.button_type = BTN_EXSPRITE;
    exbtn_d_button_link.no = 0;
    exbtn_d_button_link.sprite_no = -1;
    exbtn_d_button_link.exbtn_ctl = script_h.readStr();
    return RESULT_CONTINUE;
}

// Only stores the limit for the next button wait, which sets it back to 0 when it ends. The
// btntime2 form also lets that wait watch for EV_VOICE.
int TovraneLabel::btntimeCommand()
{
    btntime_voice_flag = script_h.isName("btntime2");
    btntime_value = script_h.readInt();
    return RESULT_CONTINUE;
}

int TovraneLabel::btndownCommand()
{
    btndown_flag = script_h.readInt() == 1;
    return RESULT_CONTINUE;
}

// Gives the milliseconds the last finished button wait took; the value is not a running clock.
int TovraneLabel::getbtntimerCommand()
{
    script_h.readVariable();
    script_h.setInt(script_h.current_variable, btnwait_elapsed);
    return RESULT_CONTINUE;
}

int TovraneLabel::spclclkCommand()
{
    if (!force_button_shortcut_flag)
        spclclk_flag = true;
    return RESULT_CONTINUE;
}

// The number is checked after every argument has been read, so a bad one prints a message and the
// script goes on with the next command.
int TovraneLabel::setcursorCommand()
{
    const bool absolute = script_h.isName("abssetcursor");
    const int no = script_h.readInt();
    const std::string name = script_h.readStr();
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    if (no < 0 || no >= static_cast<int>(cursor_layers.size())) {
        std::printf(" *** cursor number %d is out of range ***\n", no);
        return RESULT_CONTINUE;
    }
    loadCursor(no, name.c_str(), scaleToScreen(x), scaleToScreen(y), absolute);
    return RESULT_CONTINUE;
}

int TovraneLabel::btnwaitCommand()
{
    const std::string name = script_h.string_buffer;
    const bool textbtn = name == "textbtnwait";
    const bool deletes_buttons = name == "btnwait";
    // The other two names, textbtnwait and selectbtnwait, leave the text window state as it is.
    if (deletes_buttons || name == "btnwait2")
        display_mode = window_shown = 0;
    script_h.readVariable();
    script_h.pushVariable();

    // Only textbtnwait can end without waiting: in skip mode, with ctrl held, or in one-page
    // drawing while clickstr_state is 1. Its result is then forced to 0.
    const bool skipping =
        textbtn && (skip_mode || (draw_one_page_mode && clickstr_state == 1) || ctrl_state != 0);
    if ((wait_flags & EV_BUTTON) || skipping) {
        btnwait_elapsed = static_cast<int>(SDL_GetTicks() - btnwait_start_time);
        chars_since_wait = 0;
        btntime_value = 0;
        if (skipping)
            button_result = 0;
        // The variable is read again on each pass, so the pushed one belongs to this pass.
        script_h.setInt(script_h.pushed_variable, button_result);
        // Only plain btnwait uses up its buttons, and only for a positive result. After a result
        // of 0 or less, or with the other names, the list stays for another wait.
        if (button_result > 0 && deletes_buttons)
            deleteButtonLink();
        wait_flags = EV_IDLE;
        disableGetButtonFlag();
        for (ButtonLink* button = root_button_link.next.get(); button; button = button->next.get())
            button->show_flag = 0;
        return RESULT_CONTINUE;
    }

    skip_mode = false;
    shortcut_cursor_index = 0;
    // Keeps the window up when the erase mode leaves it on the screen.
    if (refreshMode() & REFRESH_TEXT)
        display_mode = window_shown = 1;
    if (exbtn_d_button_link.exbtn_ctl) {
        const SDL_Rect screen = rectOf(0, 0, screen_width, screen_height);
        decodeExbtnControl(accumulation_surface.get(), exbtn_d_button_link.exbtn_ctl->c_str(), &screen, nullptr);
    }
    // Puts each button in its unhighlighted state, the same show_flag values leaveOverButton
    // restores. An image button shows its second picture if it has one and otherwise nothing.
    for (ButtonLink* button = root_button_link.next.get(); button; button = button->next.get()) {
        if (button->button_type == BTN_SPRITE || button->button_type == BTN_EXSPRITE)
            button->show_flag = 0;
        else if (button->button_type == BTN_TEXT)
            button->show_flag = 1;
        else
            button->show_flag = button->anim[1] ? 2 : 0;
        dirty_rect.add(button->image_rect);
    }
    flush(refreshMode());
    flushEvent();
    wait_flags = EV_BUTTON;
    // Comes after the show flags are reset, so a button already under a resting pointer is
    // highlighted without a mouse movement.
    refreshMouseOverButton();

    if (btntime_value > 0) {
        if (btntime_voice_flag)
            wait_flags |= EV_VOICE;
        startTimer(btntime_value);
    }
    btnwait_start_time = SDL_GetTicks();
    if (textbtn) {
        wait_flags |= EV_TEXTBTN;
        if (btntime_value == 0 && automode) {
            wait_flags |= EV_VOICE;
            // A negative automode_time is a time per character: -50 with 20 characters waits 1000
            // ms. The product is formed in 64 bits and capped at the largest int; a time of 0 or
            // more is used unchanged.
            const long long per_character = static_cast<long long>(chars_since_wait) * -automode_time;
            startTimer(automode_time >= 0 ? automode_time : static_cast<int>(std::min(per_character, 0x7FFFFFFFLL)));
        }
    }
    // Ticks keep animated layers running during the wait.
    if (!(wait_flags & EV_TIMER)) {
        wait_flags |= EV_TIMER;
        advancePhase(0);
    }
    // The reread brings the script back to this command, where the branch above finishes the wait.
    return RESULT_REREAD | RESULT_WAIT;
}

// Setting the number to 0 makes mouseOverCheck treat no button as entered, so it highlights the
// one under the pointer without first leaving another.
void TovraneLabel::refreshMouseOverButton()
{
    current_over_button = 0;
    current_over_link = root_button_link.next.get();
    int x = 0, y = 0;
    display.pointerPosition(x, y);
    mouseOverCheck(x, y);
}

void TovraneLabel::leaveOverButton(ButtonLink& button)
{
    switch (button.button_type) {
    case BTN_SPRITE:
    case BTN_EXSPRITE:
        sprite_layers[button.sprite_no].shown = true;
        sprite_layers[button.sprite_no].setCell(0);
        button.show_flag = 0;
        break;
    case BTN_TEXT:
        button.show_flag = 1;
        button.anim[0]->shown = true;
        button.anim[0]->setCell(0);
        break;
    default:
        button.show_flag = button.anim[1] ? 2 : 0;
        break;
    }
    dirty_rect.add(button.image_rect);
}

void TovraneLabel::enterOverButton(ButtonLink& button, const SDL_Rect* check_src, const SDL_Rect* check_dst)
{
    switch (button.button_type) {
    case BTN_SPRITE:
    case BTN_EXSPRITE:
        sprite_layers[button.sprite_no].setCell(1);
        sprite_layers[button.sprite_no].shown = true;
        // Runs after the sprite's own cell is set, so the control string can still change that
        // sprite.
        if (button.button_type == BTN_EXSPRITE && button.exbtn_ctl)
            decodeExbtnControl(accumulation_surface.get(), button.exbtn_ctl->c_str(), check_src, check_dst);
        break;
    case BTN_TEXT:
        button.show_flag = 1;
        button.anim[0]->shown = true;
        button.anim[0]->setCell(1);
        break;
    default:
        button.show_flag = 1;
        break;
    }
    dirty_rect.add(button.image_rect);
}

void TovraneLabel::mouseOverCheck(int x, int y)
{
    mouse_over_x = x;
    mouse_over_y = y;
    int position = 0;
    ButtonLink* hit = nullptr;
    for (ButtonLink* button = root_button_link.next.get(); button; button = button->next.get(), ++position) {
        if (contains(button->select_rect, x, y)) {
            hit = button;
            break;
        }
    }
    const int number = hit ? hit->no : 0;
    if (number == current_over_button)
        return;

    // Only the buttons' areas are recomposed here; what was dirty before waits for its own refresh.
    const DirtyRect saved = dirty_rect;
    dirty_rect.clear();
    SDL_Rect check_src{0, 0, 0, 0}, check_dst{0, 0, 0, 0};
    // The record is gone when the buttons were deleted since it was entered.
    if (current_over_button != 0 && current_over_link) {
        check_src = current_over_link->image_rect;
        leaveOverButton(*current_over_link);
    }
    if (exbtn_d_button_link.exbtn_ctl)
        decodeExbtnControl(accumulation_surface.get(), exbtn_d_button_link.exbtn_ctl->c_str(), &check_src, &check_dst);
    if (hit) {
        const std::string& voice = in_system_call ? menuselectvoice_file_name[2] : selectvoice_file_name[1];
        if (!voice.empty())
            playWave(voice.c_str(), false, WAVE_CHANNEL);
        check_dst = hit->image_rect;
        enterOverButton(*hit, &check_src, &check_dst);
        voiceOverButton(hit);
        shortcut_cursor_index = position;
    }
    current_over_link = hit;
    showSlotExtras(number);
    flush(refreshMode());
    dirty_rect = saved;
    current_over_button = number;
}

// Reads a string of one-letter commands, in either case, and skips characters it does not know.
// For example, C10-12P3,1M5,100,40 refreshes sprites 10 to 12 with the shown argument false,
// sprite 3 with cell 1, then moves sprite 5 to the scaled position 100,40. S1,(file) plays a sound
// on channel 1.
void TovraneLabel::decodeExbtnControl(SDL_Surface* surface, const char* ctl, const SDL_Rect* check_src,
                                      const SDL_Rect* check_dst)
{
    const char* p = ctl;
    while (char command = toLowerAscii(*p)) {
        ++p;
        if (command == 'c') {
            int first = getNumberFromBuffer(p), last = first;
            if (*p == '-') {
                ++p;
                last = getNumberFromBuffer(p);
            }
            // A single number is a range of one. The upper end is cut to the last sprite, and a
            // reversed range such as 12-10 does nothing.
            for (int no = first; no <= std::min(last, SPRITE_LAYER_COUNT - 1); ++no)
                refreshSprite(surface, no, false, -1, nullptr, nullptr);
        } else if (command == 'p') {
            const int no = getNumberFromBuffer(p);
            int cell = 0;
            if (*p == ',') {
                ++p;
                cell = getNumberFromBuffer(p);
            }
            refreshSprite(surface, no, true, cell, check_src, check_dst);
        } else if (command == 's') {
            const int channel = std::min(getNumberFromBuffer(p), SOUND_EFFECT_CHANNEL_LAST);
            // p[1] is read only behind a comma, so the test cannot run past the terminator. On a
            // mismatch the rest of the text is taken as further commands.
            if (*p != ',' || p[1] != '(')
                continue;
            p += 2;
            const char* start = p;
            while (*p != ')' && *p != '\0')
                ++p;
            const std::string file(start, std::min(static_cast<size_t>(p - start), MAX_CONTROL_FILE_NAME));
            if (*p == ')')
                ++p;
            playWave(file.c_str(), false, channel);
        } else if (command == 'm') {
            const int no = getNumberFromBuffer(p);
            if (*p != ',')
                continue;
            ++p;
            // An out-of-range number gives null, yet the coordinates are still parsed so that the
            // commands behind them are found.
            AnimationInfo* sprite = no < SPRITE_LAYER_COUNT ? &sprite_layers[no] : nullptr;
            // Saved before x changes: both the place the sprite leaves and the one it reaches must
            // be redrawn.
            const SDL_Rect old_area = sprite ? sprite->area_rect : SDL_Rect{0, 0, 0, 0};
            const int x = getNumberFromBuffer(p);
            if (sprite)
                sprite->area_rect.x = static_cast<Sint16>(scaleToScreen(x));
            if (*p != ',')
                continue;
            ++p;
            const int y = getNumberFromBuffer(p);
            if (!sprite)
                continue;
            sprite->area_rect.y = static_cast<Sint16>(scaleToScreen(y));
            dirty_rect.add(old_area);
            sprite->shown = true;
            dirty_rect.add(sprite->area_rect);
        }
    }
}

std::unique_ptr<ButtonLink> TovraneLabel::getSelectableSentence(const std::string& text, FontInfo* font, bool nofile)
{
    const FontInfo::Pair pen = font->xy;
    auto button = std::make_unique<ButtonLink>();
    button->button_type = BTN_TEXT;
    button->show_flag = 1;
    button->text = text;

    auto layer = std::make_unique<AnimationInfo>();
    layer->transparency_mode = TM_STRING;
    layer->single_line = false;
    layer->cell_count = 2;
    layer->cell_colors = {nofile ? font->no_file_color : font->select_off_color, font->select_on_color};
    layer->source_name = text;
    layer->area_rect.x = static_cast<Sint16>(scaleToScreen(font->x()));
    layer->area_rect.y = static_cast<Sint16>(scaleToScreen(font->y()));
    layer->shown = true;
    setupAnimationInfo(layer.get(), font);
    button->select_rect = button->image_rect = layer->area_rect;

    font->newLine();
    if (font->getTateyokoMode() == 0)
        font->xy[0] = pen[0];
    else
        font->xy[1] = pen[1];
    dirty_rect.add(button->image_rect);
    button->anim[0] = layer.get();
    button->own_layer = std::move(layer);
    return button;
}
