// Opening a file for reading only when it is a regular file (after following links): a FIFO would
// block the open or the reads for good, and a device such as /dev/zero never ends.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct OpenedFile {
    FileHandle file;
    bool special = false;  // the name exists but is no regular file (reported, and no handle)
};

// Opens `path` for binary reading. Anything but a regular file is reported by name on standard
// output and yields no handle, as a missing file does.
OpenedFile openRegularFile(const std::string& path);
