// Self-voicing: the texts as they are said, and the real program speaking through a command, through
// a real speech-dispatcher, with espeak-ng, and without any speech service.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "engine/SelfVoicing.h"
#include "support/TestSupport.h"
#include "text/Encoding.h"
#include "text/sjis2utf16.h"

namespace {

struct SpokenCase {
    const char* recorded;  // in the script's encoding
    const char* said;      // UTF-8
};


// One line of text in this program's script encoding, ending in a click wait.
std::string pageLine()
{
    if (buildEncoding().isOneByte())
        return "`Hello there, this is a line of text.`@\n";
    return buildEncoding().isShiftJis() ? "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8@\n" : "\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3\xB8\xB6\xB9\xD9\xBB\xE7\xBE\xC6\xC0\xDA\xC2\xF7\xC4\xAB\xC5\xB8\xC6\xC4\xC7\xCF@\n";
}

// The line, passed without a click by autoclick, then a pause and the end.
std::string oneLineGame(int pause_ms)
{
    return "*define\ngame\n*start\nautoclick 200\n" + pageLine() + "wait " + std::to_string(pause_ms) + "\nend\n";
}

size_t fileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

}  // namespace

TEST(SpokenText, RubyByItsReadingBackquotesAndRulesLeftOut)
{
    initSJIS2UTF16();
    // The same in every program.
    const SpokenCase common[] = {
        {"`Hello, world`", "Hello, world"},
        {"Slot1    ------------------------", "Slot1     "},
        {"a--b", "a--b"},  // two dashes are text
        {"line one\nline two", "line one\nline two"},
    };
    for (const SpokenCase& row : common)
        EXPECT_EQ(spokenText(row.recorded), row.said) << row.recorded;

    if (buildEncoding().isOneByte()) {
        // Parentheses are text in the one-byte program.
        EXPECT_EQ(spokenText("(a/b) and (c)"), "(a/b) and (c)");
        return;
    }
    const SpokenCase two_byte[] = {
        {"x(ab/cd)y", "xcdy"},  // the reading, once
        {"x(ab/)y", "xaby"},    // ruby not shown: the page holds the body alone
        {"x(ab)y", "xaby"},     // a group without a reading
        {"x(ab", "xab"},        // cut off at the page's end
    };
    for (const SpokenCase& row : two_byte)
        EXPECT_EQ(spokenText(row.recorded), row.said) << row.recorded;

    if (buildEncoding().isShiftJis()) {
        // 漢字 read かんじ; an empty slot's full-width dashes.
        EXPECT_EQ(spokenText("\x82\xA0(\x8A\xBF\x8E\x9A/\x82\xA9\x82\xF1\x82\xB6)"), "あかんじ");
        EXPECT_EQ(spokenText("Slot\x82\x50\x81\x40\x81\x7C\x81\x7C\x81\x7C\x81\x7C"), "Slot１\u3000 ");
    } else {
        EXPECT_EQ(spokenText("\xB0\xA1(\xB3\xAA/\xB4\xD9)"), "가다");
        EXPECT_EQ(spokenText("Slot\xA3\xB1\xA1\xA1\xA3\xAD\xA3\xAD\xA3\xAD"), "Slot１\u3000 ");
    }
}

TEST(SelfVoicingProgram, WithoutASpeechServiceSaysSoOnceAndPlaysOn)
{
    TempDir game;
    game.write("0.txt", oneLineGame(0));
    // No service at this address, and none can be started for it.
    ScopedEnv address("SPEECHD_ADDRESS", ("unix_socket:" + (game.path() / "no" / "socket").string()).c_str());
    // The library's lost string is suppressed by name; its frames need the slow unwinder to be seen.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    ScopedEnv unwinding("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":fast_unwind_on_malloc=0").c_str());
    const ProgramRun run = runProgram({"-r", game.str(), "-f", encodingFontPath(), "--self-voicing"}, game.str(), 60);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    size_t lines = 0;
    for (size_t at = run.output.find("Self-voicing: no speech service answers"); at != std::string::npos;
         at = run.output.find("Self-voicing: no speech service answers", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << run.output;
    const size_t line = run.output.find("Self-voicing:");
    ASSERT_NE(line, std::string::npos);
    const std::string message = run.output.substr(line, run.output.find('\n', line) - line);
    EXPECT_NE(message.find("apt-get install speech-dispatcher espeak-ng"), std::string::npos) << message;
}

TEST(SelfVoicingProgram, EspeakNgThroughTheSpeechCommandWritesSpeech)
{
    if (system("command -v espeak-ng >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "espeak-ng is not installed";
    TempDir game;
    game.write("0.txt", oneLineGame(2000));
    const std::filesystem::path wave = game.path() / "line.wav";
    const ProgramRun run = runProgram({"-r", game.str(), "-f", encodingFontPath(), "--self-voicing", "--speech-command",
                                       "espeak-ng --stdin -w " + wave.string()},
                                      game.str(), 60);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // espeak-ng writes 16-bit mono at 22050 Hz: more than a second of speech is over 44100 bytes.
    for (int i = 0; i < 100 && fileSize(wave) <= 44100 + 44; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(fileSize(wave), 44100u + 44u) << run.output;
}

TEST(SelfVoicingProgram, ARealSpeechDispatcherReceivesThePageInTheBuildsLanguage)
{
    if (system("command -v speech-dispatcher >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "speech-dispatcher is not installed";
    TempDir game, service;
    game.write("0.txt", oneLineGame(1500));
    const std::string socket = (service.path() / "speechd.sock").string();
    const std::filesystem::path log_dir = service.path() / "log";
    std::filesystem::create_directories(log_dir);
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        setpgid(0, 0);  // the server and its synthesis modules end together
        execlp("speech-dispatcher", "speech-dispatcher", "-s", "-c", "unix_socket", "-S", socket.c_str(), "-L",
               log_dir.c_str(), "-l", "5", "-t", "30", "-P", (service.path() / "pid").c_str(), nullptr);
        _exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "speech-dispatcher did not start";

    ScopedEnv address("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str());
    const ProgramRun run = runProgram({"-r", game.str(), "-f", encodingFontPath(), "--self-voicing"}, game.str(), 60);
    kill(-server, SIGKILL);  // it finishes its queue before it honours SIGTERM
    waitpid(server, nullptr, 0);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output.find("no speech service"), std::string::npos) << run.output;

    const std::string log = readFile(log_dir / "speech-dispatcher.log");
    const std::string page = buildEncoding().isOneByte()   ? "Hello there, this is a line of text."
                             : buildEncoding().isShiftJis() ? "あいうえお"
                                                            : "가나다라마바사아자차카타파하";
    EXPECT_NE(log.find("DATA:|" + page), std::string::npos) << page;
    EXPECT_NE(log.find(std::string("SET SELF LANGUAGE ") + buildEncoding().speech_language), std::string::npos);
}

TEST(SelfVoicingProgram, ChangesNoPictureAndNoSave)
{
    // The same game, said aloud and not: its screenshot and its save file are the same.
    const std::string script = "*define\ngame\n*start\nautoclick 20\nbg \"#336699\",1\n" + pageLine() +
                               "getscreenshot 320,240\nsavescreenshot \"shot.bmp\"\nsavegame 1\nend\n";
    auto play = [&](bool voiced, std::string& shot, std::string& save) {
        TempDir game;
        game.write("0.txt", script);
        std::vector<std::string> args = {"-r", game.str(), "-f", encodingFontPath()};
        if (voiced)
            args.insert(args.end(), {"--self-voicing", "--speech-command", "cat >/dev/null"});
        const ProgramRun run = runProgram(args, game.str(), 60);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        shot = game.read("shot.bmp");
        save = game.read("save1.dat");
    };
    std::string shot_off, save_off, shot_on, save_on;
    play(false, shot_off, save_off);
    play(true, shot_on, save_on);
    ASSERT_FALSE(shot_off.empty());
    EXPECT_TRUE(shot_on == shot_off);
    ASSERT_FALSE(save_off.empty());
    EXPECT_TRUE(save_on == save_off);
}
