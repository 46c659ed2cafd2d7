// Replacing a persistent file so that a kill or a full disk never leaves it truncated or half-written.
#pragma once

#include <cstddef>
#include <string>

enum class AtomicWriteResult {
    Written = 0,      // the file now holds exactly the given bytes
    CannotOpen = -1,  // no temporary file could be created next to it; the old file is untouched
    ShortWrite = -2,  // writing, flushing or renaming failed; the old file is untouched
};

// Writes the bytes to a temporary file in the same directory as `path`, flushes it to the disk and
// renames it over `path`. On failure the temporary file is removed and `path` keeps its old contents.
AtomicWriteResult writeFileAtomically(const std::string& path, const void* data, size_t length);
