// What the script's archive commands (arc, sar, zla, zl2, zl3, zladir, soundpressplgin/spi) do to
// the interpreter's current reader. The command handlers read their arguments and call these.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "archive/BaseReader.h"

// Parse-error texts of the define-only archive commands.
inline constexpr const char* ZLADIR_DEFINE_ONLY_ERROR = "zladir: not in the define section";
inline constexpr const char* SOUNDPRESSPLGIN_DEFINE_ONLY_ERROR = "soundpressplgin: not in the define section";

// arc: opens the .sar archive named by the argument (its text up to the first '|'). A plain-file
// reader is replaced by a SarReader first, a SarReader is kept, a ZlaReader ignores the command.
void openArcArchive(std::unique_ptr<BaseReader>& reader, std::string_view argument,
                    const std::string& archive_path, const KeyTable* key_table);

// The header variant of zla, zl2, zl3 and sar, by command name.
int zlaArchiveType(std::string_view command_name);

// zla, zl2, zl3, sar: replaces any reader by a new ZlaReader opened on the zla directory.
void openZlaArchives(std::unique_ptr<BaseReader>& reader, int archive_type, std::string_view zla_directory,
                     const std::string& archive_path, const KeyTable* key_table);

// zladir: the zla directory its argument names.
std::string zlaDirectoryFrom(std::string_view argument);

// soundpressplgin, spi: registers the extension after '|' as NBZ-coded when the plugin is the NBZ one.
void registerSoundPressPlugin(BaseReader& reader, std::string_view argument);
