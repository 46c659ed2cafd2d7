// Fresh memory made ready for writing in one call, before a loop fills it page after page.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Maps the whole pages of [begin, begin + bytes) writable now, where the system can; elsewhere,
// and for less than a few pages, it does nothing and the pages come as they are first written.
inline void prefaultForWriting(void* begin, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr size_t WORTH_IT = 64 << 10;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    if (to > from + WORTH_IT)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}
