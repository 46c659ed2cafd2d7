// Atomic file replacement: temporary file in the target's directory, fsync, rename; and the
// clean-up of temporary files left by a process that was killed in the middle of a write.
#include "platform/AtomicFile.h"
#include "platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char TEMPORARY_MARK[] = ".tmp";

std::string temporaryName(const std::string& path, int attempt)
{
    return path + TEMPORARY_MARK + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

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
        temporary = temporaryName(path, attempt);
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
        const int reason = errno;  // the caller reports why, not why the clean-up failed
        unlink(temporary.c_str());
        errno = reason;
        return AtomicWriteResult::ShortWrite;
    }
    syncDirectory(directoryOf(path));
    persistentFileWritten();
    return AtomicWriteResult::Written;
}

AtomicWriteResult writeThroughTemporary(const std::string& path, const std::function<bool(const std::string&)>& write)
{
    std::string temporary;
    int fd = createTemporary(path, temporary);
    if (fd < 0)
        return AtomicWriteResult::CannotOpen;
    close(fd);
    bool complete = write(temporary);
    fd = complete ? open(temporary.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    complete = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    if (!complete || rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = errno;
        unlink(temporary.c_str());
        errno = reason;
        return AtomicWriteResult::ShortWrite;
    }
    syncDirectory(directoryOf(path));
    return AtomicWriteResult::Written;
}

namespace {

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in a name of the form NAME.tmpPID-N, or 0 when the name is not of that form.
pid_t temporaryOwner(std::string_view name)
{
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || !allDigits(name.substr(dash + 1)))
        return 0;
    const std::string_view head = name.substr(0, dash);
    const size_t mark = head.rfind(TEMPORARY_MARK);
    if (mark == std::string_view::npos || mark == 0)
        return 0;
    const std::string_view pid = head.substr(mark + std::strlen(TEMPORARY_MARK));
    if (!allDigits(pid) || pid.size() > 9)
        return 0;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool processRuns(pid_t pid)
{
    // EPERM means it runs under another user.
    return kill(pid, 0) == 0 || errno != ESRCH;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

int removeStaleTemporaries(const std::string& directory)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = readdir(dir.get())) {
        const pid_t owner = temporaryOwner(entry->d_name);
        if (owner <= 0 || owner == getpid() || processRuns(owner))
            continue;
        const std::string path = (directory.empty() ? std::string() : directory + "/") + entry->d_name;
        struct stat status;
        if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

void reportWriteFailure(const std::string& message, int error)
{
    printf("%s: %s\n", message.c_str(), std::strerror(error));
    fflush(stdout);
}
