// What the libraries built against emscripten's SDL headers call and its SDL leaves out: the C
// library under SDL's names, the error message (emscripten's is never empty, and the image loaders
// take a non-empty one for a failure), and a CD-ROM interface that finds no drive, so games that
// ask for CD audio play without it.
#include "platform/SdlCompat.web.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char error_text[512];

}  // namespace

extern "C" {

void SDL_SetError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(error_text, sizeof error_text, format, arguments);
    va_end(arguments);
}

const char* SDL_GetError(void)
{
    return error_text;
}

void SDL_ClearError(void)
{
    error_text[0] = '\0';
}

void* SDL_calloc(size_t count, size_t size) { return calloc(count, size); }
void* SDL_realloc(void* memory, size_t size) { return realloc(memory, size); }
char* SDL_getenv(const char* name) { return getenv(name); }
void* SDL_memset(void* to, int value, size_t length) { return memset(to, value, length); }
int SDL_strcmp(const char* a, const char* b) { return strcmp(a, b); }

void SDL_Error(SDL_errorcode code)
{
    static const char* const texts[] = {"Out of memory", "Error reading from datastream",
                                        "Error writing to datastream", "Error seeking in datastream",
                                        "That operation is not supported"};
    SDL_SetError("%s", code >= 0 && code < SDL_LASTERROR ? texts[code] : "Unknown SDL error");
}

int SDL_CDNumDrives(void)
{
    return 0;
}

SDL_CD* SDL_CDOpen(int)
{
    SDL_SetError("No CD drive in a browser");
    return nullptr;
}

CDstatus SDL_CDStatus(SDL_CD*)
{
    return CD_ERROR;
}

int SDL_CDPlayTracks(SDL_CD*, int, int, int, int)
{
    return -1;
}

int SDL_CDStop(SDL_CD*)
{
    return -1;
}

void SDL_CDClose(SDL_CD*) {}

}  // extern "C"
