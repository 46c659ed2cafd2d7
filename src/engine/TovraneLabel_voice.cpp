// Self-voicing's hooks: the page at its click wait, the choices and menu lines as they appear and
// as the pointer reaches them, the page the lookback shows. Saying never changes the game's state.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

void TovraneLabel::voiceClickWait()
{
    if (!self_voicing.enabled() || skip_mode || ctrl_state != 0 || !current_text_page)
        return;
    const TextBuffer& page = *current_text_page;
    if (&page != voiced_page || page.length < voiced_length)
        voiced_length = 0;
    std::string_view unsaid(page.buffer.data() + voiced_length, static_cast<size_t>(page.length - voiced_length));
    voiced_page = &page;
    voiced_length = page.length;
    // The line break that ended the text said last is no part of what follows.
    const size_t first = unsaid.find_first_not_of(" \n");
    if (first == std::string_view::npos)
        return;
    unsaid.remove_prefix(first);
    unsaid.remove_suffix(unsaid.size() - 1 - unsaid.find_last_not_of(" \n"));
    self_voicing.say(unsaid);
}

void TovraneLabel::toggleSelfVoicing()
{
    self_voicing.toggle();
    showNotice(self_voicing.enabled() ? "Self-voicing on" : "Self-voicing off");
    player_settings.self_voicing = self_voicing.enabled();
    savePlayerSettings();
    if (self_voicing.enabled() && click_cursor_shown && player_page == PlayerPage::NONE) {
        voiced_page = nullptr;
        voiceClickWait();
    }
}

void TovraneLabel::voicePlayerPage(const std::vector<std::string>& lines, int highlighted)
{
    if (!self_voicing.enabled() || lines.empty())
        return;
    // The key help is read whole; the settings by the item chosen.
    if (highlighted < 0 || highlighted >= static_cast<int>(lines.size())) {
        std::string all;
        for (const std::string& line : lines)
            if (!line.empty())
                all.append(all.empty() ? "" : "\n").append(line);
        self_voicing.interrupt(all);
        return;
    }
    self_voicing.interrupt(lines[static_cast<size_t>(highlighted)]);
}

void TovraneLabel::silenceVoiceOnAdvance()
{
    // Automatic modes end the wait themselves: what is being said goes on.
    if (!automode && autoclick_time == 0)
        self_voicing.stop();
}

void TovraneLabel::refreshMouseOverButtonVoiced(const std::string& heading)
{
    if (self_voicing.enabled()) {
        std::vector<std::pair<int, const std::string*>> lines;
        for (const ButtonLink* button = root_button_link.next.get(); button; button = button->next.get())
            if (button->button_type == BTN_TEXT && !button->text.empty())
                lines.emplace_back(button->no, &button->text);
        std::sort(lines.begin(), lines.end());
        std::string said = heading;
        for (const auto& [no, text] : lines) {
            if (!said.empty())
                said += '\n';
            said.append(std::to_string(no)).append(". ").append(*text);
        }
        self_voicing.interrupt(said);
    }
    voice_hover_queued = true;
    refreshMouseOverButton();
    voice_hover_queued = false;
}

void TovraneLabel::voiceOverButton(const ButtonLink* button)
{
    if (!button || button->text.empty())
        return;
    if (voice_hover_queued)
        self_voicing.say(button->text);
    else
        self_voicing.interrupt(button->text);
}

void TovraneLabel::voiceLookbackPage()
{
    if (!current_text_page)
        return;
    self_voicing.interrupt(std::string_view(current_text_page->buffer.data(), static_cast<size_t>(current_text_page->length)));
}
