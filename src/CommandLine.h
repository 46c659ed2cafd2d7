// The command line: the version banner, the options table and the usage text.
#pragma once

class TovraneLabel;

// The banner's version text: a build date followed by the version number in parentheses.
const char* versionString();

void printBanner();
void optionHelp();
void optionVersion();

// Check: the options asked for the script check instead of a game (--check).
enum class CommandLineAction { Run, ExitSuccess, ExitFailure, Check };

// Applies the options after the program name to the engine's settings, in command-line order.
// Unknown options are reported and skipped; help, version and a word that is no option ask to exit;
// a window scale that is no whole number from 1 to 8 ends the program with a failure.
CommandLineAction parseCommandLine(TovraneLabel& engine, int argc, char** argv);
