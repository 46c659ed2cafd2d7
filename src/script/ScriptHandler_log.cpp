// The read-state bitmap's file "kidoku.dat", loaded when marking starts and written back, and the
// hashed lookup of the label and file logs. Marking itself is done by the tokenizer; the log
// files are read and written by ScriptParser.
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/AtomicFile.h"
#include "script/ScriptHandler.h"

const std::string* LogInfo::findOrAdd(std::string_view name, bool add)
{
    const size_t hash = std::hash<std::string_view>{}(name);
    auto [first, last] = index.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const std::string& entry = entries[it->second];
        if (entry == name)
            return &entry;
    }
    if (!add)
        return nullptr;
    index.emplace_hint(last, hash, entries.size());
    return &entries.emplace_back(name);
}

void ScriptHandler::loadKidokuData()
{
    kidokuskip_flag = true;
    std::vector<unsigned char> marked_this_run = std::move(kidoku_buffer);
    kidoku_buffer.assign(kidokuFileLength() + 1, 0);
    // Up to the bitmap's whole bytes: a short file leaves the rest unread, a longer one (from a
    // longer script) is cut, and a missing one is a first run.
    std::ifstream file(script_path + "kidoku.dat", std::ios::binary);
    file.read(reinterpret_cast<char*>(kidoku_buffer.data()), static_cast<std::streamsize>(kidokuFileLength()));
    // A second kidokuskip (after definereset) must not forget what was read since the file was
    // last written.
    for (size_t i = 0; i < marked_this_run.size() && i < kidoku_buffer.size(); ++i)
        kidoku_buffer[i] |= marked_this_run[i];
}

void ScriptHandler::saveKidokuData()
{
    // Without a loaded bitmap there is nothing of this run to keep, and an existing file stays.
    if (kidoku_buffer.size() < kidokuFileLength())
        return;
    AtomicWriteResult result =
        writeFileAtomically(script_path + "kidoku.dat", kidoku_buffer.data(), kidokuFileLength());
    if (result != AtomicWriteResult::Written) {
        printf("can't write kidoku.dat\n");
        fflush(stdout);
    }
}
