// A large script file read through a private mapping instead of being copied into fresh memory:
// the pages stay the page cache's until something writes them. A read lease keeps it whole: when
// another program opens the file to write or cut it, the mapping is copied to private memory
// before that program may go on.
#pragma once

#include <cstddef>
#include <memory>

class MappedScript {
public:
    // Maps the regular file open at `fd` (the descriptor stays the caller's) with room for `extra`
    // more bytes after its end; none when the file cannot be leased or mapped, so that the caller
    // reads it the ordinary way.
    static std::unique_ptr<MappedScript> map(int fd, size_t extra);
    ~MappedScript();
    MappedScript(const MappedScript&) = delete;
    MappedScript& operator=(const MappedScript&) = delete;

    // The file's bytes and the room after them; read-only but for what writableFrom opened.
    char* bytes() const { return base_; }
    size_t fileSize() const { return file_size_; }
    // Lets bytes from `offset` on be written, until seal(): a page written then becomes a copy of
    // its own, the others stay the file's. False when the system refuses.
    bool writableFrom(size_t offset);
    // Makes every page read-only.
    void seal();
    // Whether the mapping has already been copied because the file was to change.
    bool copied() const;

    MappedScript(char* base, size_t reserved, size_t file_size, int fd, int slot)
        : base_(base), reserved_(reserved), file_size_(file_size), fd_(fd), slot_(slot)
    {
    }

private:
    char* base_;
    size_t reserved_;  // the whole mapping, page-rounded
    size_t file_size_;
    int fd_;    // our own descriptor, which holds the lease
    int slot_;  // in the table the lease-break handler reads
};
