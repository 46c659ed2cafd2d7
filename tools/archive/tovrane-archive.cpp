// The entry point of tovrane-archive: the command word, its options and its operands, handed to
// the operations of ArchiveTool and ScriptPack.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "tools/archive/ArchiveTool.h"
#include "tools/archive/ScriptPack.h"

namespace {

constexpr int USAGE_STATUS = 2;

const char* const usage_text =
    "Usage: tovrane-archive COMMAND [option ...] OPERAND ...\n"
    "  list ARCHIVE                      list the entries: stored size, decoded size, coding, name\n"
    "  extract ARCHIVE [DIR] [NAME ...]  write the entries (or the named ones) decoded into DIR\n"
    "  create ARCHIVE PATH ...           make an archive of files and directories\n"
    "      --format sar|zla|zl2|zl3      the archive format (default: sar for *.sar, else zla)\n"
    "      --compress none|lzss|nbz|auto the coding of .zla entries (default auto: the smallest,\n"
    "                                    SPB too for BMP pictures)\n"
    "      -C DIR                        read the paths below DIR and store them relative to it\n"
    "  script pack DIR OUT               scramble the numbered files of DIR into OUT\n"
    "                                    (kavomain.dat, kavo_sec.dat or kavomain.___)\n"
    "  script unpack FILE DIR            unscramble a one-file script into DIR/0.txt\n"
    "      --key-exe FILE                the program holding the key table of kavomain.___\n"
    "Every command:\n"
    "      --force                       replace existing output files\n"
    "  -h, --help; -v, --version         print this text, or the version, and exit\n";

struct Arguments {
    std::vector<std::string> operands;
    std::optional<std::string> format;
    std::optional<std::string> compress;
    std::optional<std::string> key_exe;
    std::string base_directory;
    bool force = false;
};

int usageError(const std::string& message)
{
    toolMessage(message);
    std::fputs("Try 'tovrane-archive --help'.\n", stderr);
    return USAGE_STATUS;
}

// Options may stand anywhere after the command word; "--" ends them.
std::optional<Arguments> readArguments(int argc, char** argv, int first, std::string& error)
{
    Arguments arguments;
    struct ValueOption {
        const char* name;
        std::optional<std::string> Arguments::*field;
    };
    static const ValueOption value_options[] = {
        {"--format", &Arguments::format}, {"--compress", &Arguments::compress}, {"--key-exe", &Arguments::key_exe}};
    bool options_end = false;
    for (int i = first; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (options_end || word.empty() || word[0] != '-' || word == "-") {
            arguments.operands.emplace_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        if (word == "--force") {
            arguments.force = true;
            continue;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : value_options)
            if (word == candidate.name)
                option = &candidate;
        if (!option && word != "-C") {
            error = "unknown option " + std::string(word);
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            error = std::string(word) + " needs a value";
            return std::nullopt;
        }
        if (option)
            arguments.*option->field = argv[++i];
        else
            arguments.base_directory = argv[++i];
    }
    return arguments;
}

std::optional<EntryCoding> codingOf(std::string_view word)
{
    static const struct {
        const char* word;
        EntryCoding coding;
    } codings[] = {{"none", EntryCoding::None}, {"lzss", EntryCoding::Lzss}, {"nbz", EntryCoding::Nbz}, {"auto", EntryCoding::Auto}};
    for (const auto& known : codings)
        if (word == known.word)
            return known.coding;
    return std::nullopt;
}

std::optional<int> archiveType(const Arguments& arguments, const std::string& path, std::string& error)
{
    if (!arguments.format)
        return archiveTypeOfName(path);
    const int type = archiveTypeOfFormat(*arguments.format);
    if (type == ARCHIVE_TYPE_NONE) {
        error = "unknown format " + *arguments.format + " (sar, zla, zl2 or zl3)";
        return std::nullopt;
    }
    return type;
}

int runCommand(const std::string& command, const Arguments& arguments)
{
    const std::vector<std::string>& operands = arguments.operands;
    std::string error;
    if (command == "list" || command == "extract") {
        if (operands.empty() || (command == "list" && operands.size() != 1))
            return usageError(command + " takes an archive" + (command == "list" ? "" : ", then a directory and names"));
        const std::optional<int> type = archiveType(arguments, operands[0], error);
        if (!type)
            return usageError(error);
        if (command == "list")
            return listArchive(operands[0], *type);
        const std::string directory = operands.size() > 1 ? operands[1] : ".";
        const std::vector<std::string> names(operands.begin() + std::min<std::size_t>(2, operands.size()), operands.end());
        return extractArchive(operands[0], *type, directory, names, arguments.force);
    }
    if (command == "create") {
        if (operands.size() < 2)
            return usageError("create takes an archive and the files or directories to put in it");
        const std::optional<int> type = archiveType(arguments, operands[0], error);
        if (!type)
            return usageError(error);
        CreateOptions options;
        options.archive_type = *type;
        options.force = arguments.force;
        options.base_directory = arguments.base_directory;
        if (arguments.compress) {
            const std::optional<EntryCoding> coding = codingOf(*arguments.compress);
            if (!coding)
                return usageError("unknown coding " + *arguments.compress + " (none, lzss, nbz or auto)");
            options.coding = *coding;
        }
        return createArchive(operands[0], std::vector<std::string>(operands.begin() + 1, operands.end()), options);
    }
    if (command == "script") {
        if (operands.size() != 3 || (operands[0] != "pack" && operands[0] != "unpack"))
            return usageError("script takes pack DIR OUT or unpack FILE DIR");
        return operands[0] == "pack" ? packScript(operands[1], operands[2], arguments.key_exe, arguments.force)
                                     : unpackScript(operands[1], operands[2], arguments.key_exe, arguments.force);
    }
    return usageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usageError("give a command: list, extract, create or script");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (command == "-v" || command == "--version") {
        std::printf("tovrane-archive %s\n", versionString());
        return 0;
    }
    std::string error;
    const std::optional<Arguments> arguments = readArguments(argc, argv, 2, error);
    if (!arguments)
        return usageError(error);
    return runCommand(command, *arguments);
}
