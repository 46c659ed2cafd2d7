// SDL_RWops for the browser build. Emscripten's own are made in JavaScript without the read, seek
// and close functions that SDL_image, SDL_ttf and SDL_mixer call through the struct.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Emscripten's header has no stdio member: the FILE goes in the spare pointer, whether to close
// it in the type field.
FILE* fileOf(SDL_RWops* context)
{
    return static_cast<FILE*>(context->hidden.unknown.data1);
}

long stdioSeek(SDL_RWops* context, long offset, int whence)
{
    FILE* file = fileOf(context);
    if (fseek(file, offset, whence) != 0)
        return -1;
    return ftell(file);
}

size_t stdioRead(SDL_RWops* context, void* to, size_t size, size_t count)
{
    return fread(to, size, count, fileOf(context));
}

size_t stdioWrite(SDL_RWops* context, const void* from, size_t size, size_t count)
{
    return fwrite(from, size, count, fileOf(context));
}

int stdioClose(SDL_RWops* context)
{
    int status = 0;
    if (context->type)
        status = fclose(fileOf(context)) == 0 ? 0 : -1;
    SDL_FreeRW(context);
    return status;
}

long memorySeek(SDL_RWops* context, long offset, int whence)
{
    auto& mem = context->hidden.mem;
    Uint8* base = whence == RW_SEEK_SET ? mem.base : whence == RW_SEEK_CUR ? mem.here : mem.stop;
    Uint8* at = base + offset;
    if (at < mem.base)
        at = mem.base;
    if (at > mem.stop)
        at = mem.stop;
    mem.here = at;
    return static_cast<long>(mem.here - mem.base);
}

size_t memoryRead(SDL_RWops* context, void* to, size_t size, size_t count)
{
    auto& mem = context->hidden.mem;
    if (size == 0)
        return 0;
    const size_t whole = std::min(count, static_cast<size_t>(mem.stop - mem.here) / size);
    memcpy(to, mem.here, whole * size);
    mem.here += whole * size;
    return whole;
}

size_t memoryWrite(SDL_RWops* context, const void* from, size_t size, size_t count)
{
    auto& mem = context->hidden.mem;
    if (size == 0)
        return 0;
    const size_t whole = std::min(count, static_cast<size_t>(mem.stop - mem.here) / size);
    memcpy(mem.here, from, whole * size);
    mem.here += whole * size;
    return whole;
}

size_t readOnlyWrite(SDL_RWops*, const void*, size_t, size_t)
{
    return 0;
}

int memoryClose(SDL_RWops* context)
{
    SDL_FreeRW(context);
    return 0;
}

template <typename T>
T readValue(SDL_RWops* source)
{
    T value = 0;
    SDL_RWread(source, &value, sizeof value, 1);
    return value;
}

template <typename T>
size_t writeValue(SDL_RWops* to, T value)
{
    return SDL_RWwrite(to, &value, sizeof value, 1);
}

}  // namespace

extern "C" {

SDL_RWops* SDL_AllocRW(void)
{
    return static_cast<SDL_RWops*>(calloc(1, sizeof(SDL_RWops)));
}

void SDL_FreeRW(SDL_RWops* area)
{
    free(area);
}

SDL_RWops* SDL_RWFromFP(void* file, SDL_bool autoclose)
{
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->seek = stdioSeek;
    rw->read = stdioRead;
    rw->write = stdioWrite;
    rw->close = stdioClose;
    rw->hidden.unknown.data1 = file;
    rw->type = autoclose ? 1 : 0;
    return rw;
}

SDL_RWops* SDL_RWFromFile(const char* path, const char* mode)
{
    FILE* file = path && mode ? fopen(path, mode) : nullptr;
    if (!file) {
        SDL_SetError("Couldn't open %s", path ? path : "(null)");
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(static_cast<void*>(file), SDL_TRUE);
    if (!rw)
        fclose(file);
    return rw;
}

SDL_RWops* SDL_RWFromMem(void* memory, int size)
{
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->seek = memorySeek;
    rw->read = memoryRead;
    rw->write = memoryWrite;
    rw->close = memoryClose;
    rw->hidden.mem.base = static_cast<Uint8*>(memory);
    rw->hidden.mem.here = rw->hidden.mem.base;
    rw->hidden.mem.stop = rw->hidden.mem.base + size;
    return rw;
}

SDL_RWops* SDL_RWFromConstMem(const void* memory, int size)
{
    SDL_RWops* rw = SDL_RWFromMem(const_cast<void*>(memory), size);
    if (rw)
        rw->write = readOnlyWrite;
    return rw;
}

Uint16 SDL_ReadLE16(SDL_RWops* source) { return SDL_SwapLE16(readValue<Uint16>(source)); }
Uint16 SDL_ReadBE16(SDL_RWops* source) { return SDL_SwapBE16(readValue<Uint16>(source)); }
Uint32 SDL_ReadLE32(SDL_RWops* source) { return SDL_SwapLE32(readValue<Uint32>(source)); }
Uint32 SDL_ReadBE32(SDL_RWops* source) { return SDL_SwapBE32(readValue<Uint32>(source)); }
Uint64 SDL_ReadLE64(SDL_RWops* source) { return SDL_SwapLE64(readValue<Uint64>(source)); }
Uint64 SDL_ReadBE64(SDL_RWops* source) { return SDL_SwapBE64(readValue<Uint64>(source)); }
size_t SDL_WriteLE16(SDL_RWops* to, Uint16 value) { return writeValue(to, SDL_SwapLE16(value)); }
size_t SDL_WriteBE16(SDL_RWops* to, Uint16 value) { return writeValue(to, SDL_SwapBE16(value)); }
size_t SDL_WriteLE32(SDL_RWops* to, Uint32 value) { return writeValue(to, SDL_SwapLE32(value)); }
size_t SDL_WriteBE32(SDL_RWops* to, Uint32 value) { return writeValue(to, SDL_SwapBE32(value)); }
size_t SDL_WriteLE64(SDL_RWops* to, Uint64 value) { return writeValue(to, SDL_SwapLE64(value)); }
size_t SDL_WriteBE64(SDL_RWops* to, Uint64 value) { return writeValue(to, SDL_SwapBE64(value)); }

}  // extern "C"
