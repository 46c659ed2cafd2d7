// A fatal error the player can see: with a window open, the lines the program printed are shown
// in it until the player answers, then the program ends with the status it always had.
#include "engine/TovraneLabel.h"

#include "platform/ErrorPanel.h"
#include "text/Utf8Text.h"

namespace {

// The engine whose window shows the panel, and how the program ended before it was installed
// (a fuzz target's own hook stays in charge of the ending).
TovraneLabel* panel_engine = nullptr;
void (*exit_after_panel)(int status) = nullptr;

void showPanelThenExit(int status)
{
    if (panel_engine)
        panel_engine->showFatalError();
    exit_after_panel(status);
}

}  // namespace

void TovraneLabel::installFatalErrorPanel()
{
    if (panel_engine == this)
        return;
    if (!panel_engine) {
        exit_after_panel = script_exit_hook;
        script_exit_hook = showPanelThenExit;
    }
    panel_engine = this;
}

void TovraneLabel::removeFatalErrorPanel()
{
    if (panel_engine != this)
        return;
    panel_engine = nullptr;
    script_exit_hook = exit_after_panel;
}

void TovraneLabel::showFatalError()
{
    if (fatalMessages().empty())
        return;
    std::vector<std::string> lines;
    for (const std::string& line : fatalMessages())
        lines.push_back(toUtf8(line));
    fflush(stdout);
    showErrorPanel(lines, resolved_font_file, ERROR_PANEL_TIMEOUT_MS);
}
