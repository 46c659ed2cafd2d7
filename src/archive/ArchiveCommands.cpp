// The reader-side steps of the archive commands, with the messages they print.
#include "archive/ArchiveCommands.h"

#include <cstdio>

#include "archive/ZlaReader.h"

namespace {

// Must stay in lower case, since it is compared with text that went through lowerAscii.
constexpr std::string_view NBZ_PLUGIN = "nbzplgin.dll";

// Changes only A to Z, whatever the locale.
std::string lowerAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return result;
}

}  // namespace

void openArcArchive(std::unique_ptr<BaseReader>& reader, std::string_view argument,
                    const std::string& archive_path, const KeyTable* key_table)
{
    // Without a '|' find returns npos and substr keeps the whole argument; "arc.sar|x.dll" gives
    // "arc.sar".
    const std::string name(argument.substr(0, argument.find('|')));
    // A missing reader is treated like a plain-file one, so the first arc command creates the
    // SarReader.
    const std::string_view kind = reader ? reader->getArchiveName() : "direct";
    if (kind == "zla")
        return;
    if (kind == "direct")
        reader = std::make_unique<SarReader>(archive_path, key_table);
    // A failed open is only reported; the reader stays in place for later commands.
    if (reader->open(name, ARCHIVE_TYPE_SAR) != 0)
        std::printf(" *** failed to open archive %s, ignored.  ***\n", name.c_str());
}

// Every name other than zl2 and zl3, including zla and sar, gets the plain variant.
int zlaArchiveType(std::string_view command_name)
{
    if (command_name == "zl2")
        return ARCHIVE_TYPE_ZL2;
    if (command_name == "zl3")
        return ARCHIVE_TYPE_ZL3;
    return ARCHIVE_TYPE_ZLA;
}

void openZlaArchives(std::unique_ptr<BaseReader>& reader, int archive_type, std::string_view zla_directory,
                     const std::string& archive_path, const KeyTable* key_table)
{
    reader.reset();  // closes the old archives before the new ones are opened
    reader = std::make_unique<ZlaReader>(archive_path, key_table);
    // The new reader stays installed even when this fails.
    if (reader->open(zla_directory, archive_type) != 0)
        std::printf(" *** failed to open Zla archive, ignored.  ***\n");
}

// The slash is added unconditionally: "data" becomes "data/".
std::string zlaDirectoryFrom(std::string_view argument)
{
    return std::string(argument) + "/";
}

void registerSoundPressPlugin(BaseReader& reader, std::string_view argument)
{
    // For "NBZPLGIN.DLL|nbz" the first 12 characters match once lowered, the bar is at 12, and
    // "nbz" is registered. Text between the plugin name and the bar is not looked at.
    const std::size_t bar = argument.find('|');
    if (lowerAscii(argument.substr(0, NBZ_PLUGIN.size())) != NBZ_PLUGIN || bar == std::string_view::npos) {
        // Without '|' there is no extension to register, so the plugin is of no use either.
        std::printf(" *** plugin %.*s is not available, ignored. ***\n", static_cast<int>(argument.size()),
                    argument.data());
        return;
    }
    reader.registerCompressionType(argument.substr(bar + 1), NBZ_COMPRESSION);
}
