// Reading and writing the player's settings file; it is outside input, read defensively.
#include "engine/PlayerSettings.h"

#include <charconv>

#include "platform/DisplayGeometry.h"

namespace {

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The whole text as a number from `low` to `high`; none for anything else.
std::optional<int> numberIn(std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace

PlayerSettings parsePlayerSettings(std::string_view text)
{
    PlayerSettings settings;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string_view::npos)
            continue;
        const std::string_view name = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (name == "automode_time") {
            if (auto ms = numberIn(value, MIN_AUTOMODE_TIME, MAX_AUTOMODE_TIME))
                settings.automode_time = ms;
        } else if (name == "window_scale") {
            if (auto scale = numberIn(value, 1, MAX_WINDOW_SCALE))
                settings.window_scale = scale;
        } else if (name == "high_contrast_menus") {
            if (auto on = numberIn(value, 0, 1))
                settings.high_contrast_menus = *on == 1;
        } else if (name == "self_voicing") {
            if (auto on = numberIn(value, 0, 1))
                settings.self_voicing = *on == 1;
        }
    }
    return settings;
}

std::string formatPlayerSettings(const PlayerSettings& settings)
{
    std::string text = "# Tovrane: the player's settings that envdata does not keep\n";
    if (settings.automode_time)
        text += "automode_time=" + std::to_string(*settings.automode_time) + "\n";
    if (settings.window_scale)
        text += "window_scale=" + std::to_string(*settings.window_scale) + "\n";
    text += std::string("high_contrast_menus=") + (settings.high_contrast_menus ? "1" : "0") + "\n";
    text += std::string("self_voicing=") + (settings.self_voicing ? "1" : "0") + "\n";
    return text;
}
