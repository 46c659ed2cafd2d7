// The read-state bitmap's file "kidoku.dat", loaded when marking starts and written back, and the
// hashed lookup of the label and file logs. Marking itself is done by the tokenizer; the log
// files are read and written by ScriptParser.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "archive/DirectReader.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "script/ScriptHandler.h"

namespace {

size_t hashOfName(std::string_view name)
{
    return std::hash<std::string_view>{}(name);
}

uint64_t hashTag(size_t hash)
{
    return static_cast<uint64_t>(hash) >> 32;
}

}  // namespace

const std::string* LogInfo::findOrAdd(std::string_view name, bool add)
{
    const size_t hash = hashOfName(name);
    if (!slots.empty()) {
        const size_t mask = slots.size() - 1;
        for (size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask) {
            if ((slots[i] >> 32) != hashTag(hash))
                continue;
            const std::string& entry = entries[(slots[i] & 0xFFFFFFFFu) - 1];
            if (entry == name)
                return &entry;
        }
    }
    if (!add)
        return nullptr;
    // At most half full, so probes stay short and always reach a free slot.
    if ((entries.size() + 1) * 2 > slots.size())
        growSlots();
    insertSlot(hash, entries.size());
    return &entries.emplace_back(name);
}

void LogInfo::insertSlot(size_t hash, size_t position)
{
    const size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    while (slots[i] != 0)
        i = (i + 1) & mask;
    slots[i] = (hashTag(hash) << 32) | (static_cast<uint64_t>(position) + 1);
}

void LogInfo::growSlots()
{
    slots.assign(std::max<size_t>(64, slots.size() * 2), 0);
    for (size_t position = 0; position < entries.size(); ++position)
        insertSlot(hashOfName(entries[position]), position);
}

void ScriptHandler::loadKidokuData()
{
    kidokuskip_flag = true;
    std::vector<unsigned char> marked_this_run = std::move(kidoku_buffer);
    kidoku_buffer.assign(kidokuFileLength() + 1, 0);
    // Up to the bitmap's whole bytes: a short file leaves the rest unread, a longer one (from a
    // longer script) is cut, and a missing one is a first run.
    if (FileHandle file = openRegularFile(existingPathIgnoringCase(save_path, "kidoku.dat")).file)
        std::fread(kidoku_buffer.data(), 1, kidokuFileLength(), file.get());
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
        writeFileAtomically(save_path + "kidoku.dat", kidoku_buffer.data(), kidokuFileLength());
    if (result != AtomicWriteResult::Written)
        reportWriteFailure("can't write kidoku.dat", errno);
}
