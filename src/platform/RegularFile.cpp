// The one way resources, scripts and persistent files are opened for reading.
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenedFile openRegularFile(const std::string& path)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer; the type is then checked on what
    // was opened, so the name cannot be swapped in between.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        std::printf(" *** not a regular file [%s] ***\n", path.c_str());
        std::fflush(stdout);
        return {nullptr, true};
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return {};
    }
    return {FileHandle(file), false};
}
