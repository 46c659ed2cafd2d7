// The per-user save directory: its name from the game directory, and creating it.
#include "platform/SaveDirectory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// FNV-1a: the same name on every machine and in every build, unlike std::hash.
uint32_t pathHash(const std::string& text)
{
    uint32_t hash = 2166136261u;
    // Unsigned bytes keep the hash independent of whether plain char is signed, so non-ASCII paths
    // keep their directory.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string withoutTrailingSlashes(std::string path)
{
    // The size check leaves the root "/" intact.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string dataHome()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        return withoutTrailingSlashes(xdg);
    const char* home = getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

}  // namespace

std::string absolutePath(const std::string& given)
{
    std::error_code error;
    fs::path path = fs::absolute(given.empty() ? fs::path(".") : fs::path(given), error);
    // This call resets error, so the lexical fallback below depends on link resolution alone.
    fs::path resolved = fs::weakly_canonical(path, error);
    return withoutTrailingSlashes((error ? path.lexically_normal() : resolved).string());
}

// The hash covers the text exactly as passed, so pass absolutePath's result: another spelling of
// the same folder would name a different save directory.
std::string perUserSaveDirectory(const std::string& absolute_game_directory)
{
    std::string last = fs::path(withoutTrailingSlashes(absolute_game_directory)).filename().string();
    // The root directory has no last component to use.
    if (last.empty() || last == "/")
        last = "game";
    // Eight hex digits and the terminating NUL.
    char hash[9];
    snprintf(hash, sizeof hash, "%08x", pathHash(absolute_game_directory));
    return dataHome() + "/tovrane/" + last + "-" + hash;
}

bool isWritableDirectory(const std::string& directory)
{
    // Creating a file needs search permission on the directory as well as write permission.
    return access(directory.empty() ? "." : directory.c_str(), W_OK | X_OK) == 0;
}

int makeDirectories(const std::string& path)
{
    std::string partial;
    size_t start = 0;
    // Each pass creates one longer prefix: "/a/b" gives "" (skipped), "/a", then "/a/b".
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        start = end + 1;
        if (partial.empty() || partial == ".")
            continue;
        // Private: the player's saves are nobody else's business.
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    // EEXIST also covers a plain file of that name, so the final path's type is checked here.
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}
