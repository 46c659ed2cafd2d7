// Self-voicing in a real window under Xvfb, played with real mouse and keys (xdotool): a page, a
// choice and the save menu, each said in UTF-8 and in order, through a command writing to a file.
#include <gtest/gtest.h>

#include <iconv.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/XWindow.h"
#include "text/Encoding.h"
#include "text/Utf8Text.h"
#include "text/sjis2utf16.h"

namespace {

// UTF-8 text in this program's script encoding.
std::string scriptText(const std::string& utf8)
{
    if (buildEncoding().isOneByte())
        return utf8;
    iconv_t convert = iconv_open(buildEncoding().isShiftJis() ? "CP932" : "EUC-KR", "UTF-8");
    std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t from_left = in.size(), to_left = out.size();
    iconv(convert, &from, &from_left, &to, &to_left);
    iconv_close(convert);
    out.resize(out.size() - to_left);
    return out;
}

// The game's lines in UTF-8, and what is said for the first (ruby by its reading).
struct Lines {
    std::string first, first_said, second, right, left, left_page;
};

Lines gameLines()
{
    switch (buildEncoding().kind) {
    case EncodingKind::OneByte:
        return {"`Hello, world.`", "Hello, world.", "`The second line.`", "Right", "Left", "`You went left.`"};
    case EncodingKind::ShiftJis:
        return {"こんにちは、(漢字/かんじ)の世界。", "こんにちは、かんじの世界。", "二行目です。", "右へ", "左へ", "左です。"};
    case EncodingKind::Korean:
        break;
    }
    return {"안녕하세요(世界/세계)입니다.", "안녕하세요세계입니다.", "두번째줄입니다.", "오른쪽", "왼쪽", "왼쪽입니다."};
}

std::string gameScript(const Lines& lines)
{
    return scriptText("*define\n"
                      "rmenu \"Save\",save\n"
                      "savenumber 1\n"
                      "savename \"<S>\",\"<L>\",\"Slot\"\n"
                      "game\n"
                      "*start\n"
                      "rubyon\n" +
                      lines.first + "@\n" + lines.second + "\\\n" + "select \"" + lines.right + "\",*r,\"" + lines.left +
                      "\",*l\n"
                      "*r\n"
                      "end\n"
                      "*l\n" +
                      lines.left_page + "\\\n" + "wait 60000\nend\n");
}

std::string unquoted(std::string text)
{
    std::erase(text, '`');
    return text;
}

// The utterances the speech command wrote, each ended by a record separator.
std::vector<std::string> utterances(const std::filesystem::path& file)
{
    std::vector<std::string> said;
    std::string all = std::filesystem::exists(file) ? readFile(file) : "";
    for (size_t start = 0, end; (end = all.find('\x1E', start)) != std::string::npos; start = end + 1)
        said.push_back(all.substr(start, end - start));
    return said;
}

// Waits until some utterance after the first `from` satisfies `wanted`; returns its index + 1, or 0.
size_t waitForUtterance(const std::filesystem::path& file, size_t from, const std::function<bool(const std::string&)>& wanted)
{
    for (int i = 0; i < 200; ++i) {
        const std::vector<std::string> said = utterances(file);
        for (size_t k = from; k < said.size(); ++k)
            if (wanted(said[k]))
                return k + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

std::function<bool(const std::string&)> is(const std::string& text)
{
    return [text](const std::string& said) { return said == text; };
}

std::string allSaid(const std::filesystem::path& file)
{
    std::string all;
    for (const std::string& said : utterances(file))
        all += "[" + said + "]\n";
    return all;
}

// The program on the game in a window of the test's own X server, saying its texts into a file.
struct VoicedGame {
    explicit VoicedGame(const Lines& lines, bool voicing_on)
    {
        game.write("0.txt", gameScript(lines));
        std::vector<std::string> args = {"-r", game.str(), "-f", encodingFontPath(), "--speech-command",
                                         "cat >> '" + said.string() + "'; printf '\\036' >> '" + said.string() + "'"};
        if (voicing_on)
            args.push_back("--self-voicing");
        program = std::make_unique<ChildProcess>(
            programPath(), args, game.str(),
            std::vector<std::string>{"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, output);
        window = waitForWindow(x.display(), "Tovrane", 20000);
        if (window)
            xdotool(x, {"windowfocus", std::to_string(window)});
    }
    int close()
    {
        requestClose(x.display(), window);
        return program->wait(20000);
    }

    VirtualDisplay x;
    TempDir game;
    std::filesystem::path said = game.path() / "said.txt";
    std::string output = (game.path() / "stdout.txt").string();
    std::unique_ptr<ChildProcess> program;
    Window window = 0;
};

}  // namespace

TEST(SelfVoicingWindow, APageAChoiceAndTheSaveMenuAreSaidInOrder)
{
    initSJIS2UTF16();
    const Lines lines = gameLines();
    VoicedGame g(lines, true);
    ASSERT_NE(g.x.display(), nullptr) << "Xvfb did not start";
    ASSERT_NE(g.window, 0u) << readFile(g.output);
    const VirtualDisplay& x = g.x;
    const std::filesystem::path& said = g.said;
    const std::string id = std::to_string(g.window);
    auto toCorner = [&] { return xdotool(x, {"mousemove", "--window", id, "1", "1"}); };
    auto click = [&](const char* button) { return xdotool(x, {"click", button}); };
    auto key = [&](const char* name) {
        const bool pressed = xdotool(x, {"key", name});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return pressed;
    };
    ASSERT_TRUE(toCorner());

    // The first page at its click wait, then the rest of the page at the page wait.
    size_t at = waitForUtterance(said, 0, is(lines.first_said));
    ASSERT_NE(at, 0u) << allSaid(said) << readFile(g.output);
    ASSERT_TRUE(click("1"));
    at = waitForUtterance(said, at, is(unquoted(lines.second)));
    ASSERT_NE(at, 0u) << allSaid(said);

    // The choices, numbered; the one the keys reach; the page it leads to.
    ASSERT_TRUE(click("1"));
    at = waitForUtterance(said, at, is("1. " + lines.right + "\n2. " + lines.left));
    ASSERT_NE(at, 0u) << allSaid(said);
    ASSERT_TRUE(key("Down"));
    at = waitForUtterance(said, at, is(lines.left));
    ASSERT_NE(at, 0u) << allSaid(said);
    ASSERT_TRUE(key("Return"));
    at = waitForUtterance(said, at, is(unquoted(lines.left_page)));
    ASSERT_NE(at, 0u) << allSaid(said);

    // The lookback reads the page it shows: the first page, whole.
    ASSERT_TRUE(toCorner());
    ASSERT_TRUE(click("4"));
    at = waitForUtterance(said, at, is(lines.first_said + "\n" + unquoted(lines.second)));
    ASSERT_NE(at, 0u) << allSaid(said);
    ASSERT_TRUE(click("3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The right-click menu, the save list with its slot line, and the question with its answers.
    ASSERT_TRUE(click("3"));
    at = waitForUtterance(said, at, is("1. Save"));
    ASSERT_NE(at, 0u) << allSaid(said);
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("Return"));
    at = waitForUtterance(said, at, [](const std::string& s) {
        return s.starts_with("<S>\n1. Slot") && s.find("---") == std::string::npos && s.find("－－") == std::string::npos;
    });
    ASSERT_NE(at, 0u) << allSaid(said);
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(key("Return"));
    const std::string answers = "\n1. " + unquoted(toUtf8(buildEncoding().system_texts.yes)) + "\n2. " +
                                unquoted(toUtf8(buildEncoding().system_texts.no));
    at = waitForUtterance(said, at, [&](const std::string& s) { return s.starts_with("Slot") && s.ends_with(answers); });
    ASSERT_NE(at, 0u) << allSaid(said);
    EXPECT_EQ(g.close(), 0) << readFile(g.output);
}

TEST(SelfVoicingWindow, TheVKeySwitchesItOnAndOffAndSaysSo)
{
    initSJIS2UTF16();
    const Lines lines = gameLines();
    VoicedGame g(lines, false);
    ASSERT_NE(g.x.display(), nullptr) << "Xvfb did not start";
    ASSERT_NE(g.window, 0u) << readFile(g.output);
    const VirtualDisplay& x = g.x;
    const std::filesystem::path& said = g.said;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the first page waits, unsaid
    EXPECT_TRUE(utterances(said).empty()) << allSaid(said);

    // On during the click wait: the announcement, then the waiting page.
    ASSERT_TRUE(xdotool(x, {"key", "v"}));
    size_t at = waitForUtterance(said, 0, is("Self-voicing on"));
    ASSERT_NE(at, 0u) << allSaid(said) << readFile(g.output);
    at = waitForUtterance(said, at, is(lines.first_said));
    ASSERT_NE(at, 0u) << allSaid(said);

    // Off: said once more, and the next page is silent.
    ASSERT_TRUE(xdotool(x, {"key", "v"}));
    at = waitForUtterance(said, at, is("Self-voicing off"));
    ASSERT_NE(at, 0u) << allSaid(said);
    ASSERT_TRUE(xdotool(x, {"click", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(utterances(said).size(), at) << allSaid(said);
    EXPECT_NE(readFile(g.output).find("Self-voicing off"), std::string::npos);
    EXPECT_EQ(g.close(), 0) << readFile(g.output);
}
