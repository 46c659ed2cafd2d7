// tovrane-archive's script pack and unpack: the numbered text files to the one scrambled script
// file and back, read and scrambled with the script store's own loader and codings.
#pragma once

#include <optional>
#include <string>

// Packs the numbered files of `directory` into `output`, whose file name ("kavomain.dat",
// "kavo_sec.dat" or "kavomain.___") chooses the scrambling; the last needs the key table of
// `key_exe`. The players read the result exactly as they read the files. Returns the exit status.
int packScript(const std::string& directory, const std::string& output, const std::optional<std::string>& key_exe,
               bool force);
// Unscrambles a one-file script into `directory`/0.txt.
int unpackScript(const std::string& file, const std::string& directory, const std::optional<std::string>& key_exe,
                 bool force);
