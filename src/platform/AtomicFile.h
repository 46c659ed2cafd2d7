// Replacing a persistent file so that a kill or a full disk never leaves it truncated or half-written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

enum class AtomicWriteResult {
    Written = 0,      // the file now holds exactly the given bytes
    CannotOpen = -1,  // no temporary file could be created next to it; the old file is untouched
    ShortWrite = -2,  // writing, flushing or renaming failed; the old file is untouched
};

// Writes the bytes to a temporary file in the same directory as `path`, flushes it to the disk and
// renames it over `path`. On failure the temporary file is removed, `path` keeps its old contents
// and errno tells why (read-only, no space, ...).
AtomicWriteResult writeFileAtomically(const std::string& path, const void* data, size_t length);

// The same for a file too large to build in memory: `write` fills the temporary file it is given
// by name (opening it itself) and returns false on failure; then it is flushed to the disk and
// renamed over `path`. On failure the temporary file is removed and `path` is untouched.
AtomicWriteResult writeThroughTemporary(const std::string& path, const std::function<bool(const std::string&)>& write);

// Removes the regular files of `directory` named like writeFileAtomically's temporary files
// ("NAME.tmpPID-N") whose process no longer runs: what a kill in the middle of a write leaves.
// Everything else stays. Returns how many were removed.
int removeStaleTemporaries(const std::string& directory);

// Prints the message, ": " and the system's text for `error` as one line.
void reportWriteFailure(const std::string& message, int error);
