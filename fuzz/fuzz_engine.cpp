// Fuzz target: the whole engine. The input becomes a game (a define section and a body of commands
// drawn from both dispatch tables with arguments shaped like numbers, variables, names, tags,
// colours and labels, plus small images, sounds and archives, whole or damaged) and synthetic
// player input (clicks, keys, the menus' keys, typed letters). Each game runs headless in a child
// process of its own, so that nothing one game leaves (files, SDL, caches, timers) decides the next,
// with a statement budget and a time limit that both end it through the quit path. A child that
// dies of a signal or a sanitizer report fails the input.
//
// FUZZ_ENGINE_SHOW=1 prints each game's script and what the engine says while playing it.
// FUZZ_ENGINE_AVOID_KNOWN=1 keeps away from faults that are known and being fixed elsewhere, so a
// long run can go on past them: extreme sound-header rates, music files that are not MIDI, script
// numbers at the ends of the integer range, large screenshot sizes, and leaks inside SDL_mixer's
// music loader.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/EventWait.h"
#include "engine/TovraneLabel.h"
#include "fuzz_support.h"
#include "support/EngineHarness.h"
#include "support/TestSupport.h"
#include "text/Encoding.h"

namespace fs = std::filesystem;

// Sanitizer reports end the child at once, with a status the parent tells apart from the engine's own.
// Allocations are traced by the slow unwinder, so that a leak inside a library without frame
// pointers still shows the library's functions the suppressions name.
constexpr int SANITIZER_EXIT = 86;
extern "C" const char* __asan_default_options()
{
    return "exitcode=86:detect_leaks=1:fast_unwind_on_malloc=0";
}
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:exitcode=86";
}
namespace {

bool avoidKnownFaults()
{
    const char* value = getenv("FUZZ_ENGINE_AVOID_KNOWN");
    return value && *value && *value != '0';
}

}  // namespace

// X11 keeps strings for its lifetime; the engine cannot free them. SDL_mixer's MIDI loader loses a
// few bytes of every MIDI file it reads, however the engine frees the music: the engine loads a
// name once and refuses what is no MIDI file, which bounds the loss by the game's music names.
// Among the known faults: music files that SDL_mixer cannot read leak inside its loader.
extern "C" const char* __lsan_default_suppressions()
{
    return avoidKnownFaults() ? "leak:libX11.so\nleak:fluidsynth_loadsong_RW\nleak:libSDL_mixer-1.2.so\n"
                              : "leak:libX11.so\nleak:fluidsynth_loadsong_RW\n";
}

namespace {

// The input read front to back; past its end every read gives 0, so every input is a game.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % n); }
    bool chance(int in) { return below(in) == 0; }
    bool empty() const { return at_ >= size_; }
    template <typename T, size_t N>
    const T& pick(const T (&table)[N])
    {
        return table[below(static_cast<int>(N))];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// ---- Resources ---------------------------------------------------------------------------------

void putLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// Flips, cuts or leaves whole: the damaged files every reader must refuse or read safely.
std::string damaged(Bytes& in, std::string file)
{
    switch (in.below(4)) {
    case 0:
        for (int n = in.below(6); n > 0 && !file.empty(); --n)
            file[static_cast<size_t>(in.next()) * 7 % file.size()] = static_cast<char>(in.next());
        break;
    case 1:
        file.resize(static_cast<size_t>(in.next()) % (file.size() + 1));
        break;
    default:
        break;
    }
    return file;
}

std::string bitmap(Bytes& in)
{
    const int width = 1 + in.below(24), height = 1 + in.below(24);
    const int bits = in.chance(2) ? 24 : 8;
    const int row = ((width * bits / 8) + 3) & ~3;
    const int palette = bits == 8 ? 256 * 4 : 0;
    std::string file = "BM";
    putLE(file, static_cast<uint32_t>(54 + palette + row * height), 4);
    putLE(file, 0, 4);
    putLE(file, static_cast<uint32_t>(54 + palette), 4);
    putLE(file, 40, 4);
    putLE(file, static_cast<uint32_t>(width), 4);
    putLE(file, static_cast<uint32_t>(height), 4);
    putLE(file, 1, 2);
    putLE(file, static_cast<uint32_t>(bits), 2);
    putLE(file, 0, 4);
    putLE(file, static_cast<uint32_t>(row * height), 4);
    putLE(file, 2835, 4);
    putLE(file, 2835, 4);
    putLE(file, 0, 4);
    putLE(file, 0, 4);
    // The pixels cost the input one byte: they matter less than the header and the script.
    uint32_t noise = in.next() * 2654435761u + 1;
    for (int i = 0; i < palette + row * height; ++i) {
        noise = noise * 1103515245u + 12345u;
        file.push_back(static_cast<char>(noise >> 16));
    }
    return damaged(in, file);
}

std::string wave(Bytes& in, bool avoid_known)
{
    const int channels = 1 + in.below(2);
    const int bits = in.chance(2) ? 8 : 16;
    static const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 0, 1, 100, 5000000, 0x50001F40};
    uint32_t rate = in.pick(rates);
    if (avoid_known && (rate < 8000 || rate > 1000000))
        rate = 22050;
    const uint32_t frames = static_cast<uint32_t>(in.below(200));
    const uint32_t data_size = frames * channels * bits / 8;
    std::string file = "RIFF";
    putLE(file, 36 + data_size, 4);
    file += "WAVEfmt ";
    putLE(file, 16, 4);
    putLE(file, 1, 2);
    putLE(file, static_cast<uint32_t>(channels), 2);
    putLE(file, rate, 4);
    putLE(file, rate * channels * bits / 8, 4);
    putLE(file, static_cast<uint32_t>(channels * bits / 8), 2);
    putLE(file, static_cast<uint32_t>(bits), 2);
    file += "data";
    putLE(file, data_size, 4);
    uint32_t noise = in.next() * 2654435761u + 1;
    for (uint32_t i = 0; i < data_size; ++i) {
        noise = noise * 1103515245u + 12345u;
        file.push_back(static_cast<char>(noise >> 16));
    }
    // Damage past the rate only when the rate itself must stay safe.
    if (avoid_known)
        return file;
    return damaged(in, file);
}

std::string midi(Bytes& in)
{
    std::string file("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x0c\0\x90\x3c\x40\x60\x80\x3c\x40\0\xff\x2f\0", 34);
    return damaged(in, file);
}

std::string randomBytes(Bytes& in, int most)
{
    std::string file;
    for (int n = in.below(most); n > 0; --n)
        file.push_back(static_cast<char>(in.next()));
    return file;
}

// A SAR archive: the count, the offset of the data, and for each entry its name, offset and size.
std::string archive(Bytes& in, const std::string& member, const std::string& contents)
{
    std::string file;
    const uint32_t header = 6 + static_cast<uint32_t>(member.size()) + 1 + 8;
    auto be = [&](uint32_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            file.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    };
    be(1, 2);
    be(header, 4);
    file += member;
    file.push_back('\0');
    be(0, 4);
    be(static_cast<uint32_t>(contents.size()), 4);
    file += contents;
    return damaged(in, file);
}

void writeResources(Bytes& in, const fs::path& game, bool avoid_known)
{
    auto write = [&](const char* name, const std::string& bytes) {
        fuzzing::writeFile((game / name).string(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    };
    write("a.bmp", bitmap(in));
    write("b.bmp", bitmap(in));
    write("c.jpg", randomBytes(in, 64));
    write("s.wav", wave(in, avoid_known));
    write("t.wav", wave(in, avoid_known));
    write("m.mid", avoid_known ? std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xff\x2f\0", 26) : midi(in));
    write("o.ogg", randomBytes(in, 64));
    write("x.mp3", randomBytes(in, 64));
    write("arc.sar", archive(in, "d.bmp", bitmap(in)));
    fs::create_directory(game / "save");
}

// ---- The script --------------------------------------------------------------------------------

constexpr int LABELS = 6;

struct Script {
    std::string text;
    int lines = 0;
};

std::string textInThisEncoding(Bytes& in)
{
    static const char* const japanese[] = {"\x82\xA0\x82\xA2", "\x93\xFA\x96\x7B", "\x81\x40", "\x82\x60\x82\x61"};
    static const char* const korean[] = {"\xC7\xD1\xB1\xB9", "\xBE\xC8\xB3\xE7", "\xA1\xA1"};
    static const char* const english[] = {"Hello", "a b c", "Caf\xE9", "The end"};
    std::string text;
    for (int n = 1 + in.below(3); n > 0; --n) {
        switch (buildEncoding().kind) {
        case EncodingKind::ShiftJis: text += in.pick(japanese); break;
        case EncodingKind::Korean: text += in.pick(korean); break;
        case EncodingKind::OneByte: text += in.pick(english); break;
        }
    }
    return text;
}

std::string number(Bytes& in, bool avoid_known)
{
    static const char* const usual[] = {"0", "1", "2", "3", "5", "10", "20", "50", "100", "128", "255", "256",
                                        "320", "240", "640", "-1", "-10", "1000", "30000", "65535"};
    static const char* const extreme[] = {"2147483647", "-2147483648", "2147483638", "1073741826", "20000"};
    if (!avoid_known && in.chance(12))
        return in.pick(extreme);
    return in.pick(usual);
}

std::string resourceName(Bytes& in)
{
    static const char* const names[] = {"a.bmp", "b.bmp", "c.jpg", "d.bmp", "s.wav", "t.wav", "m.mid",
                                        "o.ogg", "x.mp3", "missing.bmp", "arc.sar", ""};
    static const char* const tags[] = {"", ":c;", ":a;", ":l;", ":r;", ":a/2,100,0;", ":c/3,50,1;", ":s/20,20,0;#ff0000"};
    return in.pick(tags) + std::string(in.pick(names));
}

std::string label(Bytes& in)
{
    return "*l" + std::to_string(in.below(LABELS));
}

// One argument, in one of the shapes a command reads.
std::string argument(Bytes& in, bool avoid_known)
{
    switch (in.below(9)) {
    case 0:
    case 1: return number(in, avoid_known);
    case 2: return "%" + std::to_string(in.below(24));
    case 3: return "$" + std::to_string(in.below(8));
    case 4: return "\"" + resourceName(in) + "\"";
    case 5: return "\"" + textInThisEncoding(in) + "\"";
    case 6: return label(in);
    case 7: {
        static const char* const colours[] = {"#000000", "#ffffff", "#ff0000", "#808080"};
        return in.pick(colours);
    }
    default: return number(in, avoid_known) + "+" + number(in, avoid_known);
    }
}

std::vector<std::string> commandNames()
{
    std::vector<std::string> names;
    for (const TovraneLabel::FuncLUT* row = TovraneLabel::func_lut; row->method; ++row)
        names.emplace_back(row->command);
    for (const ScriptParser::FuncLUT* row = ScriptParser::func_lut; row->method; ++row)
        names.emplace_back(row->command);
    return names;
}

// The argument shapes of the commands that load resources or meet geometry, so that those are
// reached with fitting arguments more often than by chance: N number, V numeric variable, W string
// variable, I image name with tag, S sound name, F file name, P position (l, c, r), C colour,
// T text, L label.
struct Signature {
    const char* command;
    const char* shape;
};
const Signature signatures[] = {
    {"wave", "S"}, {"waveloop", "S"}, {"dwave", "NS"}, {"dwaveloop", "NS"}, {"dwaveload", "NS"},
    {"bgm", "S"}, {"mp3", "S"}, {"mp3loop", "S"}, {"loopbgm", "SS"}, {"play", "S"}, {"playonce", "S"},
    {"lsp", "NINN"}, {"lsp", "NINNN"}, {"lsph", "NINN"}, {"msp", "NNNN"}, {"amsp", "NNNN"}, {"bg", "IN"},
    {"bg", "CN"}, {"ld", "PIN"}, {"cl", "PN"}, {"print", "N"}, {"getscreenshot", "NN"},
    {"savescreenshot", "F"}, {"drawbg2", "NNNNN"}, {"logsp2", "NTNNNNC"}, {"rnd", "VN"}, {"rnd2", "VNN"},
    {"cell", "NN"}, {"vsp", "NN"}, {"blt", "NNNNNNNN"}, {"setwindow", "NNNNNNNNNNNC"},
    {"btndef", "I"}, {"btn", "NNNNNNN"}, {"spbtn", "NN"}, {"exbtn", "NNT"}, {"drawsp", "NNNN"},
    {"drawsp2", "NNNNNNN"}, {"drawfill", "NNN"}, {"drawtext", ""}, {"draw", ""}, {"quake", "NN"},
    {"monocro", "C"}, {"nega", "N"}, {"effect", "NNN"}, {"defaultfont", "T"}, {"mov", "VN"},
    {"mov", "WT"}, {"getcursorpos", "VV"}, {"getspsize", "NVV"}, {"setcursor", "NINN"},
    {"sp_rgb_gradation", "NNNNNNNNN"}, {"arc", "F"}, {"dim", "?0[4]"},
};

std::string shapedArgument(Bytes& in, char shape, bool avoid_known)
{
    switch (shape) {
    case 'N': return number(in, avoid_known);
    case 'V': return "%" + std::to_string(in.below(24));
    case 'W': return "$" + std::to_string(in.below(8));
    case 'I': return "\"" + resourceName(in) + "\"";
    case 'S': {
        static const char* const sounds[] = {"s.wav", "t.wav", "m.mid", "o.ogg", "x.mp3", "a.bmp", "none.wav"};
        // Music that is not MIDI is a known fault of the MIDI loader.
        const char* name = in.pick(sounds);
        return "\"" + std::string(avoid_known && std::string(name) == "a.bmp" ? "s.wav" : name) + "\"";
    }
    case 'F': return in.chance(2) ? "\"shot.bmp\"" : "\"arc.sar\"";
    case 'P': return in.chance(3) ? "l" : in.chance(2) ? "c" : "r";
    case 'C': return in.chance(2) ? "#ff00ff" : "#000000";
    case 'T': return "\"" + textInThisEncoding(in) + "\"";
    case 'L': return label(in);
    default: return argument(in, avoid_known);
    }
}

// A command from the tables with arguments of random shapes, or one of the commands above with
// its own; when avoiding the known faults, the screenshot commands keep to small sizes.
std::string randomCommand(Bytes& in, bool avoid_known)
{
    if (!in.chance(3)) {
        const Signature& signature = in.pick(signatures);
        std::string line = signature.command;
        if (signature.shape[0] == '?')
            return line + " " + signature.shape;
        for (const char* shape = signature.shape; *shape; ++shape)
            line += (shape == signature.shape ? " " : ",") + shapedArgument(in, *shape, avoid_known);
        if (avoid_known && std::string(signature.command) == "getscreenshot")
            return "getscreenshot 32,24";
        return line;
    }
    static const std::vector<std::string> names = commandNames();
    const std::string& name = names[static_cast<size_t>(in.below(static_cast<int>(names.size())))];
    if (avoid_known && name == "getscreenshot")
        return "getscreenshot 32,24";
    std::string line = name;
    for (int n = in.below(6), i = 0; i < n; ++i)
        line += (i == 0 ? " " : ",") + argument(in, avoid_known);
    return line;
}

// The statements that wait for the player, well formed, so the menus and waits are reached often.
std::string interactiveStatement(Bytes& in)
{
    switch (in.below(8)) {
    case 0: return "select \"" + textInThisEncoding(in) + "\"," + label(in) + ",\"" + textInThisEncoding(in) + "\"," +
                   label(in);
    case 1: return "csel \"" + textInThisEncoding(in) + "\"," + label(in) + ",\"b\"," + label(in);
    case 2: return "btndef \"a.bmp\"\nbtn 1,0,0,40,40,0,0\nbtn 2,40,40,40,40,0,0\nbtnwait %" + std::to_string(in.below(8));
    case 3: return "lsp 1,\":a;a.bmp\",10,10\nspbtn 1,1\nbtnwait2 %1";
    case 4: return "input $" + std::to_string(in.below(8)) + ",\"" + textInThisEncoding(in) + "\",\"x\",10,1";
    case 5: {
        static const char* const calls[] = {"rmenu", "save", "load", "lookback", "skip", "automode", "reset", "end"};
        return std::string("systemcall ") + in.pick(calls);
    }
    case 6: return textInThisEncoding(in) + (in.chance(2) ? "@" : "\\");
    default: return "click";
    }
}

// Control flow stays bounded: jumps go only to labels that exist, and the statement budget ends
// whatever loops.
std::string controlStatement(Bytes& in)
{
    switch (in.below(4)) {
    case 0: return "goto " + label(in);
    case 1: return "gosub " + label(in);
    case 2: return "if %" + std::to_string(in.below(8)) + " > " + std::to_string(in.below(4)) + " goto " + label(in);
    default: return "for %9 = 1 to " + std::to_string(in.below(5)) + "\ninc %10\nnext";
    }
}

std::string defineSection(Bytes& in, bool avoid_known)
{
    static const char* const settings[] = {
        "globalon", "labellog", "filelog", "kidokuskip", "savenumber 3", "windowback", "mode_saya", "mode_ext",
        "rmenu \"Save\",save,\"Load\",load,\"Skip\",skip,\"Look\",lookback,\"Auto\",automode,\"Reset\",reset,\"End\",end",
        "versionstr \"v\",\"w\"", "caption \"cap\"", "numalias ten,10", "stralias pic,\"a.bmp\"",
        "effect 10,10,500", "defaultspeed 10,5,1", "humanz 500", "maxkaisoupage 5", "clickstr \"@\",1",
    };
    std::string text = "*define\n";
    for (int n = in.below(8); n > 0; --n)
        text += std::string(in.chance(6) ? randomCommand(in, avoid_known) : in.pick(settings)) + "\n";
    text += "game\n";
    return text;
}

std::string script(Bytes& in, bool avoid_known)
{
    std::string text = defineSection(in, avoid_known) + "*start\n";
    int next_label = 0;
    for (int n = 4 + in.below(48); n > 0 || next_label < LABELS; --n) {
        if (next_label < LABELS && (n <= 0 || in.chance(6)))
            text += "*l" + std::to_string(next_label++) + "\n";
        switch (in.below(8)) {
        case 0:
        case 1: text += interactiveStatement(in); break;
        case 2: text += controlStatement(in); break;
        default: text += randomCommand(in, avoid_known); break;
        }
        text += "\n";
    }
    return text + "end\n";
}

// ---- Synthetic input ---------------------------------------------------------------------------

// One press and release of something a player does; the menus' keys come often.
void pushPlayerAction(Bytes& in)
{
    static const SDLKey keys[] = {SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE, SDLK_UP,    SDLK_DOWN, SDLK_LEFT,
                                  SDLK_RIGHT,  SDLK_s,     SDLK_o,      SDLK_a,     SDLK_l,    SDLK_1,
                                  SDLK_3,      SDLK_x,     SDLK_p,      SDLK_n,     SDLK_LCTRL, SDLK_BACKSPACE};
    const int x = in.below(320), y = in.below(240);
    SDL_Event events[2];
    switch (in.below(4)) {
    case 0: {
        static const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_WHEELUP, SDL_BUTTON_WHEELDOWN};
        const Uint8 button = in.pick(buttons);
        events[0] = mouseButtonEvent(SDL_MOUSEBUTTONDOWN, button, x, y);
        events[1] = mouseButtonEvent(SDL_MOUSEBUTTONUP, button, x, y);
        break;
    }
    case 1: {
        events[0] = SDL_Event{};
        events[0].type = SDL_MOUSEMOTION;
        events[0].motion.type = SDL_MOUSEMOTION;
        events[0].motion.x = static_cast<Uint16>(x);
        events[0].motion.y = static_cast<Uint16>(y);
        events[1] = mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
        break;
    }
    default: {
        const SDLKey sym = in.pick(keys);
        events[0] = keyEvent(SDL_KEYDOWN, sym);
        events[1] = keyEvent(SDL_KEYUP, sym);
        break;
    }
    }
    for (SDL_Event& event : events)
        SDL_PushEvent(&event);
}

// ---- The child: one game ------------------------------------------------------------------------

// Ends a game whose statements run out of budget, even when it never waits.
class BudgetedEngine : public TovraneLabel {
    int checks_left_ = 4096;  // of QUIT_CHECK_INTERVAL statements each
    void endIfQuitRequested() override
    {
        if (--checks_left_ <= 0 || quitRequestedWhileBusy())
            endCommand();
    }
};

// The engine ends its games with exit(); the fuzzer, whose exit handlers the child inherits, would
// take that for the target exiting. Registered in the child, this runs first: it checks for leaks
// itself and leaves at once.
void leaveChild()
{
    _exit(__lsan_do_recoverable_leak_check() != 0 ? SANITIZER_EXIT : 0);
}

void onTimeLimit(int)
{
    kill(getpid(), SIGTERM);  // the quit path, as a player's kill would take it
}

constexpr int MAX_PLAYER_ACTIONS = 64;

[[noreturn]] void playGame(const fs::path& game, Bytes& player)
{
    if (chdir(game.c_str()) != 0)
        _exit(0);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOME", game.c_str(), 1);
    setenv("XDG_DATA_HOME", (game / "save").c_str(), 1);
    // FUZZ_ENGINE_SHOW=1 shows the game's script and the engine's messages, for a reproducer.
    if (const char* show = getenv("FUZZ_ENGINE_SHOW"); show && *show == '1') {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::ifstream script_file(game / "0.txt");
        std::cout << script_file.rdbuf() << "----" << std::endl;
    } else if (!freopen("/dev/null", "w", stdout)) {
        _exit(0);
    }
    atexit(leaveChild);
    installQuitSignals();
    signal(SIGALRM, onTimeLimit);
    alarm(2);

    auto engine = std::make_unique<BudgetedEngine>();
    engine->setArchivePath(game.string() + "/");
    engine->setFontFile(encodingFontPath());
    engine->setSaveDirectory((game / "save").string());
    engine->enableButtonShortCut();
    if (engine->init() != 0)
        _exit(0);
    engine->advancePhase(0);
    for (int actions = 0;;) {
        SDL_Event event;
        if (pollEngineEvent(event) == 1) {
            engine->handleEvent(event);
            continue;
        }
        if (player.empty() || actions == MAX_PLAYER_ACTIONS) {
            kill(getpid(), SIGTERM);
        } else {
            pushPlayerAction(player);
            ++actions;
        }
        // Between the player's actions the timers run a little, so short timed waits end too.
        usleep(200);
    }
}

// The fuzzer's own directory for its games, removed when the fuzzer ends; a child's exit, which
// runs the same exit handlers, leaves it alone.
const fs::path& workDirectory()
{
    static const fs::path path = fuzzing::makeScratchDirectory("tovrane-fuzz-engine");
    static const pid_t owner = getpid();
    static const bool cleanup_registered = [] {
        atexit([] {
            if (getpid() == owner) {
                std::error_code ignored;
                fs::remove_all(workDirectory(), ignored);
            }
        });
        return true;
    }();
    (void)cleanup_registered;
    return path;
}

// The fuzzer's crash path leaves without its exit handlers: the games' directory goes first.
[[noreturn]] void failInput()
{
    std::error_code ignored;
    fs::remove_all(workDirectory(), ignored);
    __builtin_trap();
}

// Whether the child's end is one of the engine's own (the quit path, a refused script) rather than
// a crash, a sanitizer report or a hang.
bool endedCleanly(int status)
{
    if (WIFSIGNALED(status))
        return false;
    const int code = WEXITSTATUS(status);
    return code != SANITIZER_EXIT && code != 77;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    // SDL_mixer's MIDI synthesizer brings an OpenMP pool that spins a thread on every core in each
    // game; the pool's size is read when the library loads, so the fuzzer starts again with one.
    if (!getenv("OMP_NUM_THREADS")) {
        setenv("OMP_NUM_THREADS", "1", 1);
        setenv("OMP_WAIT_POLICY", "passive", 1);
        execv("/proc/self/exe", *argv);
    }
    fuzzing::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const bool avoid_known = avoidKnownFaults();
    // The first half of the input makes the game, the second half is the player.
    const size_t half = size / 2;
    Bytes maker(data, half);
    Bytes player(data + half, size - half);

    static int game_number = 0;
    const fs::path game = workDirectory() / ("game" + std::to_string(game_number++));
    std::error_code ignored;
    fs::remove_all(game, ignored);
    fs::create_directories(game);
    const std::string text = script(maker, avoid_known);
    writeResources(maker, game, avoid_known);
    fuzzing::writeFile((game / "0.txt").string(), reinterpret_cast<const unsigned char*>(text.data()), text.size());

    // The child's end is waited for as a signal, without polling; the child gets the mask back.
    sigset_t child_ends, previous;
    sigemptyset(&child_ends);
    sigaddset(&child_ends, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_ends, &previous);
    const pid_t child = fork();
    fuzzing::check(child >= 0);
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        playGame(game, player);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(child, &status, WNOHANG) == 0) {
        const timespec slice{0, 50 * 1000 * 1000};
        sigtimedwait(&child_ends, nullptr, &slice);
        if (std::chrono::steady_clock::now() > deadline) {
            // A game the quit path cannot end within the limit: a hang of the engine.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            fprintf(stderr, "fuzz_engine: the game did not end within 20 s; its script:\n%s\n", text.c_str());
            failInput();
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!endedCleanly(status)) {
        fprintf(stderr, "fuzz_engine: the game ended with %s %d; its script:\n%s\n",
                WIFSIGNALED(status) ? "signal" : "status", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                text.c_str());
        failInput();
    }
    fs::remove_all(game, ignored);
    return 0;
}
