// Atomic file replacement: temporary file in the target's directory, fsync, rename.
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Creates a new temporary file next to `path`; the name never collides with a file left by
// another process or by an earlier attempt of this one.
int createTemporary(const std::string& path, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const unsigned char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Makes the rename itself durable; a failure here leaves a complete file either way.
void syncDirectory(const std::string& directory)
{
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

}  // namespace

AtomicWriteResult writeFileAtomically(const std::string& path, const void* data, size_t length)
{
    std::string temporary;
    int fd = createTemporary(path, temporary);
    if (fd < 0)
        return AtomicWriteResult::CannotOpen;

    bool complete = writeAll(fd, static_cast<const unsigned char*>(data), length) && fsync(fd) == 0;
    complete = close(fd) == 0 && complete;
    if (!complete || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return AtomicWriteResult::ShortWrite;
    }
    syncDirectory(directoryOf(path));
    return AtomicWriteResult::Written;
}
