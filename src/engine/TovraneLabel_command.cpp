// The engine's command table, and those of its commands that need no screen: table and tilde
// jumps, random numbers, the version, splitting texts, and the registry and DLL emulations.
#include "engine/TovraneLabel.h"

#include <cstdlib>
#include <cstring>

#include "engine/EmulationFiles.h"
#include "platform/RegularFile.h"
#include "script/Saturate.h"

// Connects command names to member functions and implements the handlers that work on script text,
// variables and small files. Several names can share one handler, which then asks script_h for the
// name it was called by, as rndCommand does for rnd and rnd2. Most handlers here read their
// arguments in script order, store a result in a script variable and return RESULT_CONTINUE. The
// exec_dll and getret commands work as a pair through dll_ret_str and dll_ret_int, so exec_dll has
// to come first. The entry with an empty name and a null handler closes the table.
const TovraneLabel::FuncLUT TovraneLabel::func_lut[] = {
    {"abssetcursor", &TovraneLabel::setcursorCommand},
    {"allsphide", &TovraneLabel::allsphideCommand},
    {"allspresume", &TovraneLabel::allspresumeCommand},
    {"amsp", &TovraneLabel::mspCommand},
    {"autoclick", &TovraneLabel::autoclickCommand},
    {"automode_time", &TovraneLabel::automodeTimeCommand},
    {"avi", &TovraneLabel::aviCommand},
    {"bar", &TovraneLabel::barCommand},
    {"barclear", &TovraneLabel::barclearCommand},
    {"bg", &TovraneLabel::bgCommand},
    {"bgcopy", &TovraneLabel::bgcopyCommand},
    {"bgcpy", &TovraneLabel::bgcopyCommand},
    {"bgm", &TovraneLabel::mp3Command},
    {"bgmonce", &TovraneLabel::mp3Command},
    {"bgmstop", &TovraneLabel::mp3stopCommand},
    {"bgmvol", &TovraneLabel::mp3volCommand},
    {"blt", &TovraneLabel::bltCommand},
    {"br", &TovraneLabel::brCommand},
    {"btn", &TovraneLabel::btnCommand},
    {"btndef", &TovraneLabel::btndefCommand},
    {"btndown", &TovraneLabel::btndownCommand},
    {"btntime", &TovraneLabel::btntimeCommand},
    {"btntime2", &TovraneLabel::btntimeCommand},
    {"btnwait", &TovraneLabel::btnwaitCommand},
    {"btnwait2", &TovraneLabel::btnwaitCommand},
    {"caption", &TovraneLabel::captionCommand},
    {"cell", &TovraneLabel::cellCommand},
    {"cellcheckexbtn", &TovraneLabel::spbtnCommand},
    {"cellcheckspbtn", &TovraneLabel::spbtnCommand},
    {"checkpage", &TovraneLabel::checkpageCommand},
    {"chvol", &TovraneLabel::chvolCommand},
    {"cl", &TovraneLabel::clCommand},
    {"click", &TovraneLabel::clickCommand},
    {"csel", &TovraneLabel::selectCommand},
    {"cselbtn", &TovraneLabel::cselbtnCommand},
    {"cselgoto", &TovraneLabel::cselgotoCommand},
    {"csp", &TovraneLabel::cspCommand},
    {"definereset", &TovraneLabel::defineresetCommand},
    {"delay", &TovraneLabel::delayCommand},
    {"draw", &TovraneLabel::drawCommand},
    {"drawbg", &TovraneLabel::drawbgCommand},
    {"drawbg2", &TovraneLabel::drawbg2Command},
    {"drawclear", &TovraneLabel::drawclearCommand},
    {"drawfill", &TovraneLabel::drawfillCommand},
    {"drawsp", &TovraneLabel::drawspCommand},
    {"drawsp2", &TovraneLabel::drawspCommand},
    {"drawtext", &TovraneLabel::drawtextCommand},
    {"dwave", &TovraneLabel::dwaveCommand},
    {"dwaveload", &TovraneLabel::dwaveCommand},
    {"dwaveloop", &TovraneLabel::dwaveCommand},
    {"dwaveplay", &TovraneLabel::dwaveplayCommand},
    {"dwaveplayloop", &TovraneLabel::dwaveplayCommand},
    {"dwavestop", &TovraneLabel::dwavestopCommand},
    {"end", &TovraneLabel::endCommand},
    {"erasetextwindow", &TovraneLabel::erasetextwindowCommand},
    {"exbtn", &TovraneLabel::spbtnCommand},
    {"exbtn_d", &TovraneLabel::exbtnDefaultCommand},
    {"exec_dll", &TovraneLabel::execDllCommand},
    {"existspbtn", &TovraneLabel::spbtnCommand},
    {"fileexist", &TovraneLabel::fileexistCommand},
    {"game", &TovraneLabel::gameCommand},
    {"getbtntimer", &TovraneLabel::getbtntimerCommand},
    {"getcselnum", &TovraneLabel::getcselnumCommand},
    {"getcselstr", &TovraneLabel::getcselstrCommand},
    {"getcursor", &TovraneLabel::getcursorCommand},
    {"getcursorpos", &TovraneLabel::getcursorposCommand},
    {"getenter", &TovraneLabel::getenterCommand},
    {"getfunction", &TovraneLabel::getfunctionCommand},
    {"getinsert", &TovraneLabel::getinsertCommand},
    {"getlog", &TovraneLabel::getlogCommand},
    {"getmousepos", &TovraneLabel::getmouseposCommand},
    {"getpage", &TovraneLabel::getpageCommand},
    {"getpageup", &TovraneLabel::getpageupCommand},
    {"getreg", &TovraneLabel::getregCommand},
    {"getret", &TovraneLabel::getretCommand},
    {"getscreenshot", &TovraneLabel::getscreenshotCommand},
    {"getspmode", &TovraneLabel::getspmodeCommand},
    {"getspsize", &TovraneLabel::getspsizeCommand},
    {"gettab", &TovraneLabel::gettabCommand},
    {"gettag", &TovraneLabel::gettagCommand},
    {"gettext", &TovraneLabel::gettextCommand},
    {"gettimer", &TovraneLabel::gettimerCommand},
    {"getversion", &TovraneLabel::getversionCommand},
    {"getzxc", &TovraneLabel::getzxcCommand},
    {"humanorder", &TovraneLabel::humanorderCommand},
    {"indent", &TovraneLabel::indentCommand},
    {"input", &TovraneLabel::inputCommand},
    {"isdown", &TovraneLabel::isdownCommand},
    {"isfull", &TovraneLabel::isfullCommand},
    {"ispage", &TovraneLabel::ispageCommand},
    {"isskip", &TovraneLabel::isskipCommand},
    {"jumpb", &TovraneLabel::jumpbCommand},
    {"jumpf", &TovraneLabel::jumpfCommand},
    {"ld", &TovraneLabel::ldCommand},
    {"loadgame", &TovraneLabel::loadgameCommand},
    {"locate", &TovraneLabel::locateCommand},
    {"logsp", &TovraneLabel::logspCommand},
    {"logsp2", &TovraneLabel::logspCommand},
    {"lookbackbutton", &TovraneLabel::lookbackbuttonCommand},
    {"lookbackflush", &TovraneLabel::lookbackflushCommand},
    {"loopbgm", &TovraneLabel::loopbgmCommand},
    {"loopbgmstop", &TovraneLabel::loopbgmstopCommand},
    {"lr_trap", &TovraneLabel::trapCommand},
    {"lsp", &TovraneLabel::lspCommand},
    {"lsph", &TovraneLabel::lspCommand},
    {"menu_automode", &TovraneLabel::menuAutomodeCommand},
    {"menu_full", &TovraneLabel::menuFullCommand},
    {"menu_window", &TovraneLabel::menuWindowCommand},
    {"monocro", &TovraneLabel::monocroCommand},
    {"movemousecursor", &TovraneLabel::movemousecursorCommand},
    {"mp3", &TovraneLabel::mp3Command},
    {"mp3loop", &TovraneLabel::mp3Command},
    {"mp3save", &TovraneLabel::mp3Command},
    {"mp3stop", &TovraneLabel::mp3stopCommand},
    {"mp3vol", &TovraneLabel::mp3volCommand},
    {"mpegplay", &TovraneLabel::mpegplayCommand},
    {"msp", &TovraneLabel::mspCommand},
    {"nega", &TovraneLabel::negaCommand},
    {"ofscopy", &TovraneLabel::ofscopyCommand},
    {"ofscpy", &TovraneLabel::ofscopyCommand},
    {"play", &TovraneLabel::playCommand},
    {"playonce", &TovraneLabel::playCommand},
    {"playstop", &TovraneLabel::mp3stopCommand},
    {"print", &TovraneLabel::printCommand},
    {"prnum", &TovraneLabel::prnumCommand},
    {"prnumclear", &TovraneLabel::prnumclearCommand},
    {"puttext", &TovraneLabel::puttextCommand},
    {"quake", &TovraneLabel::quakeCommand},
    {"quakex", &TovraneLabel::quakeCommand},
    {"quakey", &TovraneLabel::quakeCommand},
    {"repaint", &TovraneLabel::repaintCommand},
    {"reset", &TovraneLabel::resetCommand},
    {"resettimer", &TovraneLabel::resettimerCommand},
    {"rmode", &TovraneLabel::rmodeCommand},
    {"rnd", &TovraneLabel::rndCommand},
    {"rnd2", &TovraneLabel::rndCommand},
    {"savefileexist", &TovraneLabel::savefileexistCommand},
    {"savegame", &TovraneLabel::savegameCommand},
    {"saveoff", &TovraneLabel::saveoffCommand},
    {"saveon", &TovraneLabel::saveonCommand},
    {"savescreenshot", &TovraneLabel::savescreenshotCommand},
    {"savescreenshot2", &TovraneLabel::savescreenshotCommand},
    {"savetime", &TovraneLabel::savetimeCommand},
    {"select", &TovraneLabel::selectCommand},
    {"selectbtnwait", &TovraneLabel::btnwaitCommand},
    {"selgosub", &TovraneLabel::selectCommand},
    {"selnum", &TovraneLabel::selectCommand},
    {"setcursor", &TovraneLabel::setcursorCommand},
    {"setwindow", &TovraneLabel::setwindowCommand},
    {"setwindow2", &TovraneLabel::setwindow2Command},
    {"sevol", &TovraneLabel::sevolCommand},
    {"skipoff", &TovraneLabel::skipoffCommand},
    {"sp_rgb_gradation", &TovraneLabel::spRgbGradationCommand},
    {"spbtn", &TovraneLabel::spbtnCommand},
    {"spclclk", &TovraneLabel::spclclkCommand},
    {"split", &TovraneLabel::splitCommand},
    {"splitstring", &TovraneLabel::splitCommand},
    {"spreload", &TovraneLabel::spreloadCommand},
    {"spstr", &TovraneLabel::spstrCommand},
    {"stop", &TovraneLabel::stopCommand},
    {"systemcall", &TovraneLabel::systemcallCommand},
    {"tablegoto", &TovraneLabel::tablegotoCommand},
    {"tal", &TovraneLabel::talCommand},
    {"tateyoko", &TovraneLabel::tateyokoCommand},
    {"texec", &TovraneLabel::texecCommand},
    {"textbtnwait", &TovraneLabel::btnwaitCommand},
    {"textclear", &TovraneLabel::textclearCommand},
    {"texthide", &TovraneLabel::texthideCommand},
    {"textoff", &TovraneLabel::textoffCommand},
    {"texton", &TovraneLabel::textonCommand},
    {"textshow", &TovraneLabel::textshowCommand},
    {"textspeed", &TovraneLabel::textspeedCommand},
    {"trap", &TovraneLabel::trapCommand},
    {"voicevol", &TovraneLabel::voicevolCommand},
    {"vsp", &TovraneLabel::vspCommand},
    {"wait", &TovraneLabel::waitCommand},
    {"waittimer", &TovraneLabel::waittimerCommand},
    {"wave", &TovraneLabel::waveCommand},
    {"waveloop", &TovraneLabel::waveCommand},
    {"wavestop", &TovraneLabel::wavestopCommand},
    {"", nullptr},
};

namespace {

// Returns false only when the file cannot be opened, and then leaves content as it was. An empty
// file succeeds with empty content.
bool readWholeFile(const std::string& path, std::string& content)
{
    FileHandle file = openRegularFile(path).file;
    if (!file)
        return false;
    content.clear();
    char block[4096];
    // Appends by length rather than as a C string, so zero bytes in the file are kept. The loop
    // ends when fread delivers nothing more.
    while (std::size_t got = std::fread(block, 1, sizeof block, file.get()))
        content.append(block, got);
    return true;
}

// lower + the integer part of range * r / 2^31, r from the standard generator (0 .. 2^31 - 1).
int randomBetween(int lower, int upper)
{
    // Computed in double because upper - lower + 1 can exceed an int when the bounds lie far
    // apart.
    double range = static_cast<double>(upper) - lower + 1;
    // For 1 to 6 the range is 6: r = 2^30 gives 3 and so 4, while the largest r gives just under
    // 6, cut to 5, and so 6. As r / 2^31 stays below 1, upper is never exceeded.
    return static_cast<int>(lower + static_cast<long long>(range * rand() / 2147483648.0));
}

}  // namespace

// Does not come back, so there is no result to return. quit runs first, while the engine's objects
// still exist.
int TovraneLabel::endCommand()
{
    quit();
    fflush(stdout);
    exit(0);
}

// Jumps to the label at a position counted from 0: with position 1 and the labels *a, *b, *c the
// script goes on at *b. A negative position or one past the last label jumps nowhere, and the
// script continues behind the list.
int TovraneLabel::tablegotoCommand()
{
    int position = script_h.readInt();
    for (int i = 0; hasMoreArgs(script_h); ++i) {
        std::string label = readLabelName();
        // Leaving the loop at once matters: setCurrentLabel has moved the script, so reading on
        // would take arguments from the new place.
        if (i == position) {
            setCurrentLabel(label.c_str());
            break;
        }
    }
    return RESULT_CONTINUE;
}

// Goes to the character behind the next tilde after the command. If none follows, the jump goes to
// the end of the script.
int TovraneLabel::jumpfCommand()
{
    const char* from = script_h.getNext();
    const char* end = script_h.script_buffer.data() + script_h.script_buffer_length;
    // The search is bounded by the script's length instead of a terminator. The from < end test
    // keeps the difference from turning into a huge size_t when the command is the last thing in
    // the script.
    const char* tilde = from < end ? static_cast<const char*>(memchr(from, '~', static_cast<size_t>(end - from))) : nullptr;
    jumpToAddress(tilde ? tilde + 1 : end);
    return RESULT_CONTINUE;
}

// Returns to last_tilde, the position remembered from a tilde already passed, so no backward
// search is needed.
int TovraneLabel::jumpbCommand()
{
    if (!last_tilde) {
        // Nothing to go back to: the script goes on after the command.
        printf(" *** jumpb: no ~ has been passed yet; ignored ***\n");
        return RESULT_CONTINUE;
    }
    jumpToAddress(last_tilde);
    return RESULT_CONTINUE;
}

int TovraneLabel::rndCommand()
{
    bool between = script_h.isName("rnd2");
    script_h.readVariable();
    script_h.pushVariable();
    int lower = 0, upper;
    if (between) {
        lower = script_h.readInt();
        upper = script_h.readInt();
    } else {
        upper = saturatedSum(script_h.readInt(), -1);
    }
    script_h.setInt(script_h.pushed_variable, randomBetween(lower, upper));
    return RESULT_CONTINUE;
}

int TovraneLabel::fileexistCommand()
{
    script_h.readVariable();
    script_h.pushVariable();
    const char* name = script_h.readStr();
    // Existence is judged by length, so an empty file counts as missing. Without a reader the
    // answer is 0 as well.
    script_h.setInt(script_h.pushed_variable, reader && reader->getFileLength(name) > 0 ? 1 : 0);
    return RESULT_CONTINUE;
}

// Stores a constant. Nothing else is read after the variable, so current_variable can be used
// without pushing it.
int TovraneLabel::getversionCommand()
{
    script_h.readVariable();
    script_h.setInt(script_h.current_variable, 200);
    return RESULT_CONTINUE;
}

// Hands out the pieces of a text to as many variables as the script lists. Splitting a,b,,c at the
// comma into four variables gives a, b, an empty piece and c. With fewer variables the remaining
// pieces are dropped; with more, the extra ones receive an empty piece.
int TovraneLabel::splitCommand()
{
    std::string text = script_h.readStr();
    // Only the first character separates. An empty separator gives the terminator here, which the
    // loop takes as no separator, so the first variable receives the whole text.
    char separator = script_h.readStr()[0];
    size_t position = 0;
    while (hasMoreArgs(script_h)) {
        // Assumes the piece reaches the end of the text until a separator is found, which covers
        // the last piece.
        size_t end = text.size();
        if (position < text.size() && separator != '\0') {
            size_t found = text.find(separator, position);
            if (found != std::string::npos)
                end = found;
        }
        // position may lie one past the end after the last piece, where substr would throw, so
        // that case is answered with an empty string.
        std::string piece = position < text.size() ? text.substr(position, end - position) : std::string();
        script_h.readVariable();
        const VariableInfo& destination = script_h.current_variable;
        // Number variables and array elements take the leading decimal number of the piece, while
        // string variables take the piece itself.
        if (destination.type & (VAR_INT | VAR_ARRAY))
            script_h.setInt(destination, leadingDecimal(piece.c_str()));
        else if (destination.type & VAR_STR)
            setStringVariable(destination, piece);
        // Steps over the separator. After the last piece this lies beyond the text, which makes
        // all following pieces empty.
        position = end + 1;
    }
    return RESULT_CONTINUE;
}

// Looks up a value by section and key in a text file that stands in for the registry. If the file
// or the key is missing, the variable keeps its old value and the script goes on; the outcome is
// only printed.
int TovraneLabel::getregCommand()
{
    script_h.readVariable();
    // The type is checked before anything else is read, because a value from the file can only be
    // stored as text.
    if (!(script_h.current_variable.type & VAR_STR))
        errorAndExit("getreg: no string variable.");
    // The destination is kept in pushed_variable while the section and key are read behind it.
    script_h.pushVariable();
    std::string section = script_h.readStr();
    std::string key = script_h.readStr();

    printf("  reading Registry file for [%s] %s\n", section.c_str(), key.c_str());
    std::string content;
    // Without an archive path the file name is used alone, relative to the working directory
    // unless it is absolute.
    std::string path = archive_path.value_or("") + registry_file;
    if (!readWholeFile(path, content)) {
        printf("Cannot open file [%s]\n", path.c_str());
        return RESULT_CONTINUE;
    }
    if (std::optional<std::string> value = findRegistryValue(content, section, key)) {
        setStringVariable(script_h.pushed_variable, *value);
        printf("  $%d = %s\n", script_h.pushed_variable.var_no, value->c_str());
    } else {
        printf("  The key is not found.\n");
    }
    return RESULT_CONTINUE;
}

// Loads no library: it finds the section for the named DLL in a text file and takes the return
// values from there. If the file or section is missing, the results of an earlier call stay in
// place for getret.
int TovraneLabel::execDllCommand()
{
    std::string dll_name(dllNameOf(script_h.readStr()));
    printf("  reading %s for %s\n", dll_file.c_str(), dll_name.c_str());
    std::string content;
    std::string path = archive_path.value_or("") + dll_file;
    if (!readWholeFile(path, content)) {
        printf("Cannot open file [%s]\n", path.c_str());
        return RESULT_CONTINUE;
    }
    DllSection section = readDllSection(content, dll_name);
    if (!section.found) {
        printf("  The DLL is not found in %s.\n", dll_file.c_str());
        return RESULT_CONTINUE;
    }
    // Each line replaces the earlier result of its own kind. With the numbers 1 and 2 and one
    // text, getret sees 2 and that text; a section with numbers only leaves the previous text
    // untouched.
    for (const DllResultLine& line : section.lines) {
        if (line.is_text) {
            dll_ret_str = line.text;
            printf("  getret_str = %s\n", dll_ret_str.c_str());
        } else {
            dll_ret_int = line.number;
            printf("  getret_int = %d\n", dll_ret_int);
        }
    }
    return RESULT_CONTINUE;
}

// The type of the variable decides which result is delivered, the number or the text. Reading does
// not clear it, so a script can fetch both with two calls, or the same one again.
int TovraneLabel::getretCommand()
{
    script_h.readVariable();
    const VariableInfo& destination = script_h.current_variable;
    if (destination.type & (VAR_INT | VAR_ARRAY))
        script_h.setInt(destination, dll_ret_int);
    else if (destination.type & VAR_STR)
        setStringVariable(destination, dll_ret_str);
    else
        errorAndExit("getret: no variable.");
    return RESULT_CONTINUE;
}
