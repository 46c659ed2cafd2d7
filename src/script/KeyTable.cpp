// Derivation of the key table from the first run of 256 distinct bytes in a file.
#include "script/KeyTable.h"

#include <cstdio>

#include "platform/RegularFile.h"

KeyTableStatus createKeyTable(const char* path, std::array<unsigned char, 256>& key_table)
{
    for (int i = 0; i < 256; ++i) key_table[i] = static_cast<unsigned char>(i);
    FileHandle file = openRegularFile(path).file;
    FILE* fp = file.get();
    if (!fp) {
        printf("createKeyTable: can't open EXE file %s\n", path);
        return KeyTableStatus::CannotOpen;
    }

    // The window is the run of distinct bytes ending at the previous byte, kept in a ring; the
    // position of each byte's last occurrence tells at once whether it is inside the window.
    std::array<unsigned char, 256> ring{};
    std::array<long long, 256> last_seen;
    last_seen.fill(-1);
    long long window_start = 0;
    long long position = 0;
    bool found = false;
    unsigned char block[4096];
    size_t got;
    while (!found && (got = fread(block, 1, sizeof(block), fp)) > 0) {
        for (size_t i = 0; i < got; ++i, ++position) {
            unsigned char byte = block[i];
            if (last_seen[byte] >= window_start)
                window_start = last_seen[byte] + 1;
            else if (position - window_start == 255) {
                ring[position % 256] = byte;
                found = true;
                break;
            }
            ring[position % 256] = byte;
            last_seen[byte] = position;
        }
    }
    if (!found) return KeyTableStatus::NotFound;
    for (int k = 0; k < 256; ++k) key_table[ring[(window_start + k) % 256]] = static_cast<unsigned char>(k);
    return KeyTableStatus::Found;
}
