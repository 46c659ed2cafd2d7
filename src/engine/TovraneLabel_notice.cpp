// Notices over the shown picture: a short text for about a second, on the display only, so that
// screenshots and saves never hold it.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <memory>

#include "text/Utf8Text.h"

namespace {

constexpr int NOTICE_MS = 1000;

const char* const TEXT_SPEED_NAMES[] = {"slow", "normal", "fast"};

}  // namespace

// Lives as long as the process, like the tick timer: its thread is never joined in a child.
OneShotTimer& noticeTimer()
{
    static OneShotTimer* const timer = std::make_unique<OneShotTimer>(NOTICE_END_EVENT).release();
    return *timer;
}

void TovraneLabel::presentOverlayArea(const SDL_Rect& area)
{
    if (area.w != 0 && area.h != 0)
        display.update(area);
}

void TovraneLabel::showNotice(const std::string& text)
{
    // A notice shown again while its box is up keeps the box and starts a new second.
    presentOverlayArea(display.overlay.setText(ScreenOverlay::NOTICE, toUtf8(text), display.viewport()));
    noticeTimer().arm(NOTICE_MS);
}

void TovraneLabel::endNotice()
{
    presentOverlayArea(display.overlay.setText(ScreenOverlay::NOTICE, {}, display.viewport()));
}

void TovraneLabel::showStateMark()
{
    const char* mark = automode ? "Auto" : skip_mode ? "Skip" : "";
    presentOverlayArea(display.overlay.setText(ScreenOverlay::MARK, mark, display.viewport()));
}

void TovraneLabel::showTextSpeedNotice()
{
    const int speed = std::clamp(text_speed_no, 0, 2);
    showNotice(std::string("Text speed: ") + TEXT_SPEED_NAMES[speed] + " (" +
               std::to_string(default_text_speed[static_cast<size_t>(speed)]) + " ms a character)");
}
