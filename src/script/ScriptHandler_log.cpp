// The read-state bitmap's file "kidoku.dat": loading it when marking starts and writing it back.
// Marking itself is done by the tokenizer; the label and file logs are written by ScriptParser.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "archive/DirectReader.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "script/ScriptHandler.h"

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
