// The archive commands: they read their arguments and replace or extend the current reader.
#include "archive/ArchiveCommands.h"
#include "script/ScriptParser.h"

// Passes the parser's reader to the functions that open archives or register a plugin. zladir only
// stores zla_dir, which zlaCommand reads later, so it has to run first to have an effect.
int ScriptParser::arcCommand()
{
    std::string argument = script_h.readStr();
    openArcArchive(reader, argument, archive_path.value_or(""), keyTable());
    return RESULT_CONTINUE;
}

int ScriptParser::zlaCommand()
{
    // Four command names share this handler, so the type is taken from the name in string_buffer.
    int archive_type = zlaArchiveType(script_h.string_buffer);
    openZlaArchives(reader, archive_type, zla_dir, archive_path.value_or(""), keyTable());
    return RESULT_CONTINUE;
}

int ScriptParser::zladirCommand()
{
    requireDefineMode(ZLADIR_DEFINE_ONLY_ERROR);
    zla_dir = zlaDirectoryFrom(script_h.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::soundpressplginCommand()
{
    requireDefineMode(SOUNDPRESSPLGIN_DEFINE_ONLY_ERROR);
    std::string argument = script_h.readStr();
    registerSoundPressPlugin(*reader, argument);
    return RESULT_CONTINUE;
}
