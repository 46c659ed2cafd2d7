// The per-user save directory: its name from the game directory, and creating it.
#include "platform/SaveDirectory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

bool isAbsolute(const char* path)
{
    return path && path[0] == '/';
}

}  // namespace

std::optional<std::string> dataHomeFrom(const char* xdg_data_home, const char* home, const char* passwd_home)
{
    if (isAbsolute(xdg_data_home))
        return withoutTrailingSlashes(xdg_data_home);
    for (const char* base : {home, passwd_home}) {
        // "/" as a home is what accounts without one get: saves would land at the root.
        if (isAbsolute(base) && withoutTrailingSlashes(base) != "/")
            return withoutTrailingSlashes(base) + "/.local/share";
    }
    return std::nullopt;
}

std::optional<std::string> dataHome()
{
    std::string passwd_home;
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        passwd_home = found->pw_dir;
    return dataHomeFrom(getenv("XDG_DATA_HOME"), getenv("HOME"), passwd_home.c_str());
}

std::string absolutePath(const std::string& given)
{
    std::error_code error;
    fs::path path = fs::absolute(given.empty() ? fs::path(".") : fs::path(given), error);
    // This call resets error, so the lexical fallback below depends on link resolution alone.
    fs::path resolved = fs::weakly_canonical(path, error);
    return withoutTrailingSlashes((error ? path.lexically_normal() : resolved).string());
}

std::optional<std::string> perUserSaveDirectory(const std::string& absolute_game_directory)
{
    const std::optional<std::string> base = dataHome();
    if (!base)
        return std::nullopt;
    std::string last = fs::path(withoutTrailingSlashes(absolute_game_directory)).filename().string();
    if (last.empty() || last == "/")
        last = "game";
    char hash[9];
    snprintf(hash, sizeof hash, "%08x", pathHash(absolute_game_directory));
    return *base + "/tovrane/" + last + "-" + hash;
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
