// The browser: no SD card and no joystick, saves in the browser's storage (mounted at /saves by
// the page and copied out after every write), the page's title for the window title.
#include "platform/Platform.h"

#include <emscripten.h>

#include "text/Utf8Text.h"

namespace {

EM_JS(void, setPageTitle, (const char* title), {
    document.title = UTF8ToString(title);
});

// Copies the in-memory file system's /saves to IndexedDB and waits until the browser has it.
EM_ASYNC_JS(void, flushBrowserStorage, (), {
    await new Promise(resolve => FS.syncfs(false, error => {
        if (error)
            console.warn("Tovrane: the browser's storage did not take the saves: " + error);
        resolve();
    }));
});

}  // namespace

void remountStorage() {}

SDL_Joystick* openJoystick()
{
    return nullptr;
}

FallbackSavePlace fallbackSaveDirectory(const std::string&)
{
    // The game directory lives in memory only and is gone with the page.
    return {FallbackSavePlace::Kind::PerUser, "/saves"};
}

void startMenuProgram() {}

SaveDate saveFileDate(time_t modified)
{
    return localFileDate(modified);
}

void setWindowCaption(const std::string& title, const std::string&)
{
    setPageTitle(toUtf8(title).c_str());
}

void persistentFileWritten()
{
    flushBrowserStorage();
}

bool builtInClickCursor()
{
    // As on the desktop: a game without cursor images still shows that it waits.
    return true;
}

void setWindowIcon()
{
    // The page's own icon stands for the game.
}

bool windowIsDestroyedBy(const SDL_Event&)
{
    // Closing the page ends everything at once; each save was already flushed to the browser's storage.
    return false;
}
