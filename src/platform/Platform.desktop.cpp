// The desktop: no SD card, an optional joystick, saves of read-only games in the per-user
// directory, no menu program to return to, a clock to trust, and a title bar that reads UTF-8.
#include "platform/Platform.h"

#include "platform/SaveDirectory.h"

#include <SDL_image.h>

#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <ctime>

#include "graphics/Surface.h"
#include "platform/WindowIconData.h"
#include "text/Utf8Text.h"

void remountStorage() {}

SDL_Joystick* openJoystick()
{
    SDL_Joystick* joystick = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0 && SDL_NumJoysticks() > 0)
        joystick = SDL_JoystickOpen(0);
    if (!joystick)
        printf("No joystick found; using keyboard and mouse only\n");
    return joystick;
}

FallbackSavePlace fallbackSaveDirectory(const std::string& game_directory)
{
    if (isWritableDirectory(game_directory))
        return {};
    if (std::optional<std::string> directory = perUserSaveDirectory(absolutePath(game_directory)))
        return {FallbackSavePlace::Kind::PerUser, *directory};
    return {FallbackSavePlace::Kind::Nowhere, {}};
}

void startMenuProgram() {}

SaveDate saveFileDate(time_t modified)
{
    return localFileDate(modified);
}

namespace {

bool textProperty(Display* display, const std::string& utf8, XTextProperty& property)
{
    char* list[] = {const_cast<char*>(utf8.c_str())};
    return Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) == Success;
}

// The legacy WM_NAME and WM_ICON_NAME, read by window lists that know no UTF-8 names. SDL converts
// them through the C locale, which leaves a Japanese caption empty and a Korean one a blank; the
// ICCCM's own text encoding (Latin-1 where it fits, COMPOUND_TEXT otherwise) carries any caption.
void setLegacyWindowNames(const std::string& title, const std::string& icon)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    Display* display = info.info.x11.display;
    info.info.x11.lock_func();
    const Window window = info.info.x11.wmwindow;
    XTextProperty property{};
    if (textProperty(display, title, property)) {
        XSetWMName(display, window, &property);
        XFree(property.value);
    }
    if (textProperty(display, icon, property)) {
        XSetWMIconName(display, window, &property);
        XFree(property.value);
    }
    XFlush(display);
    info.info.x11.unlock_func();
}

}  // namespace

void setWindowCaption(const std::string& title, const std::string& icon)
{
    const std::string utf8_title = toUtf8(title), utf8_icon = toUtf8(icon);
    SDL_WM_SetCaption(utf8_title.c_str(), utf8_icon.c_str());
    setLegacyWindowNames(utf8_title, utf8_icon);
}

namespace {

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

bool windowIsDestroyedBy(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11 ||
        event.syswm.msg->event.xevent.type != DestroyNotify)
        return false;
    // On the way out SDL still unmaps and frees the gone window; those errors would end the
    // program before its files are written, or with a failure status after.
    XSetErrorHandler(ignoreXError);
    return true;
}

bool builtInClickCursor()
{
    return true;
}

void setWindowIcon()
{
    SDL_RWops* file = SDL_RWFromConstMem(window_icon_png, static_cast<int>(window_icon_png_size));
    SurfacePtr icon(IMG_Load_RW(file, 1));
    if (icon)
        SDL_WM_SetIcon(icon.get(), nullptr);
}

void persistentFileWritten() {}
