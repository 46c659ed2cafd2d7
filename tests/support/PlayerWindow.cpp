// The real program in a window of the test's own X server.
#include "support/PlayerWindow.h"

#include <chrono>
#include <algorithm>
#include <thread>

#include "support/XWindow.h"

PlayerWindow::PlayerWindow(const std::string& script, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::function<void(const TempDir&)>& prepare)
    : x_("1280x1024x24")
{
    if (!x_.display())
        return;
    game_.write("0.txt", script);
    if (prepare)
        prepare(game_);
    output_ = game_.path() / "stdout.txt";
    std::vector<std::string> all_args{"-r", game_.str(), "-f", encodingFontPath()};
    all_args.insert(all_args.end(), args.begin(), args.end());
    std::vector<std::string> all_env{"DISPLAY=" + x_.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    all_env.insert(all_env.end(), env.begin(), env.end());
    program_ = std::make_unique<ChildProcess>(programPath(), all_args, game_.str(), all_env, output_.string());
    window_ = waitForWindow(x_.display(), "Tovrane", 20000);
    if (!window_)
        return;
    width_ = windowSize(x_.display(), window_).width;
    // Keys go to the window wherever the pointer is.
    xdotool(x_, {"windowfocus", std::to_string(window_)});
}

std::vector<uint32_t> PlayerWindow::picture() const
{
    XWindowAttributes attributes;
    if (!window_ || !XGetWindowAttributes(x_.display(), window_, &attributes) || attributes.map_state != IsViewable)
        return {};
    return takeScreenshot(x_.display(), window_).pixels;
}

std::vector<uint32_t> PlayerWindow::settle(const std::vector<uint32_t>& unlike) const
{
    return settledPicture([this] { return picture(); }, unlike);
}

bool PlayerWindow::key(const std::string& name) const
{
    const bool sent = xdotool(x_, {"key", name});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    return sent;
}

bool PlayerWindow::clickAt(int x, int y, int button) const
{
    const int k = std::max(scale(), 1);
    if (!xdotool(x_, {"mousemove", "--window", std::to_string(window_), std::to_string(x * k + k / 2),
                      std::to_string(y * k + k / 2)}))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    const bool clicked = xdotool(x_, {"click", std::to_string(button)});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    return clicked;
}
