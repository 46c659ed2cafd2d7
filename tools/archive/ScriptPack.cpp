// Script packing: the numbered files are loaded as the players load them (line ends made one '\n',
// a line end after each file), so the one file gives the players the very same script.
#include "tools/archive/ScriptPack.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/AtomicFile.h"
#include "script/KeyTable.h"
#include "script/ScriptHandler.h"
#include "tools/archive/ArchiveTool.h"

namespace {

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string asDirectory(const std::string& path)
{
    return path.empty() || path.back() == '/' ? path : path + "/";
}

// The encoding the file's name asks for, with the key table it needs; none after a message.
std::optional<int> encodingFor(const std::string& path, const std::optional<std::string>& key_exe, ScriptHandler& script)
{
    const int encoding = oneFileScriptEncoding(baseName(path));
    if (encoding < 0) {
        toolMessage(path + ": a one-file script is named kavomain.dat, kavo_sec.dat or kavomain.___");
        return std::nullopt;
    }
    if (encoding == SCRIPT_KEY_TABLE) {
        if (!key_exe) {
            toolMessage("kavomain.___ is scrambled with a key table: give the game's program with --key-exe FILE");
            return std::nullopt;
        }
        std::array<unsigned char, 256> table;
        if (createKeyTable(key_exe->c_str(), table) != KeyTableStatus::Found) {
            toolMessage(*key_exe + " holds no key table");
            return std::nullopt;
        }
        script.setKeyTable(table.data());
    }
    return encoding;
}

bool refuseExisting(const std::string& path, bool force)
{
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && !force) {
        toolMessage(path + " exists; give --force to replace it");
        return true;
    }
    return false;
}

bool writeScriptFile(const std::string& path, const ScriptBytes& bytes)
{
    if (writeFileAtomically(path, bytes.data(), bytes.size()) == AtomicWriteResult::Written)
        return true;
    toolMessage("cannot write " + path + ": " + std::strerror(errno));
    return false;
}

}  // namespace

int packScript(const std::string& directory, const std::string& output, const std::optional<std::string>& key_exe,
               bool force)
{
    auto script = std::make_unique<ScriptHandler>();
    const std::optional<int> encoding = encodingFor(output, key_exe, *script);
    if (!encoding)
        return 1;
    const std::vector<ScriptFile> files = findScriptFiles(asDirectory(directory));
    if (files.empty() || files.front().encoding != SCRIPT_PLAIN) {
        toolMessage("no numbered script files (0.txt, 1.txt, …) in " + directory);
        return 1;
    }
    if (refuseExisting(output, force))
        return 1;
    ScriptBytes bytes;
    for (const ScriptFile& file : files) {
        FileHandle opened = openRegularFile(file.path).file;
        if (!opened) {
            toolMessage("cannot read " + file.path);
            return 1;
        }
        script->readScriptSub(opened.get(), bytes, SCRIPT_PLAIN);
    }
    // The reader ends the one file with a line end of its own.
    if (!bytes.empty())
        bytes.pop_back();
    encodeScriptBytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), *encoding, script->key_table);
    return writeScriptFile(output, bytes) ? 0 : 1;
}

int unpackScript(const std::string& file, const std::string& directory, const std::optional<std::string>& key_exe,
                 bool force)
{
    auto script = std::make_unique<ScriptHandler>();
    const std::optional<int> encoding = encodingFor(file, key_exe, *script);
    if (!encoding)
        return 1;
    FileHandle opened = openRegularFile(file).file;
    if (!opened) {
        toolMessage("cannot read " + file);
        return 1;
    }
    const std::string target = asDirectory(directory.empty() ? "." : directory) + "0.txt";
    if (refuseExisting(target, force))
        return 1;
    if (!directory.empty() && mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
        toolMessage("cannot create the directory " + directory + ": " + std::strerror(errno));
        return 1;
    }
    ScriptBytes bytes;
    script->readScriptSub(opened.get(), bytes, *encoding);
    bytes.pop_back();  // the line end the reader adds: the players add it again to 0.txt
    return writeScriptFile(target, bytes) ? 0 : 1;
}
