// The tokenizer: what each kind of token reads, text tokens with each build's character rules,
// the textgosub cut points, click characters, skipping, and the read-state marks.
#include <gtest/gtest.h>

#include <cstring>

#include "script/ScriptHandler.h"
#include "script/ScriptTestSupport.h"
#include "text/Encoding.h"

namespace {

// Runs the readers named by `steps` on the script: T readToken, L readLabel, I readInt, S readStr,
// K skipToken (gives the rest of the line). Text tokens are marked with a leading "text:".
std::vector<std::string> read(ScriptHandler& script, const std::string& steps)
{
    std::vector<std::string> results;
    for (char step : steps) {
        switch (step) {
        case 'T': {
            std::string token = script.readToken();
            results.push_back(script.isText() ? "text:" + token : token);
            break;
        }
        case 'L': results.push_back(script.readLabel()); break;
        case 'I': results.push_back(std::to_string(script.readInt())); break;
        case 'S': results.push_back(script.readStr()); break;
        case 'K': {
            script.skipToken();
            const char* next = script.getNext();
            results.push_back(std::string(next, strcspn(next, "\n")));
            break;
        }
        default: break;
        }
    }
    return results;
}

struct TokenCase {
    const char* what;
    std::string script;
    std::string steps;
    std::vector<std::string> tokens;
};

void expectTokens(const TokenCase& c, bool textgosub = false, const char* clickstr = nullptr)
{
    ScriptHandler script;
    loadText(script, c.script);
    script.textgosub_flag = textgosub;
    if (clickstr) script.setClickstr(clickstr);
    script.variable_data[0].num = -12;
    script.variable_data[1].str = "*Start";
    EXPECT_EQ(read(script, c.steps), c.tokens) << c.what;
}

// Full-width characters of Shift_JIS (lead bytes in every build) and the Korean sample.
const std::string A = "\x82\xA0";
const std::string I = "\x82\xA2";
const std::string COMMA = "\x81\x41";
const std::string STOP = "\x81\x42";

}  // namespace

TEST(Tokenizer, CommandsLabelsCommentsAndSeparators)
{
    const TokenCase cases[] = {
        {"command name, arguments left", "mov %0,1\n", "TIIT", {"mov", "-12", "1", "\n"}},
        {"capitals are lower-cased", "MOV10 %0\n", "T", {"mov10"}},
        {"label argument then colon", "goto *a : return\n", "TLTTT", {"goto", "*a", ":", "return", "\n"}},
        {"comment keeps its line end, which is read again", "; note\nend\n", "TTTT", {"; note\n", "\n", "end", "\n"}},
        {"tilde", "~ end\n", "TT", {"~", "end"}},
        {"label token", "  *Start ,next\n", "TT", {"*start", "next"}},
        {"label with blanks after the star", "* a_1\n", "T", {"*a_1"}},
        {"label argument from a string variable, unchanged", "goto $1,x\n", "TLT", {"goto", "*Start", "x"}},
        {"label argument without a star", "gosub Name\n", "TL", {"gosub", "name"}},
        {"unknown heading character is skipped", "\x01mov\n", "T", {"mov"}},
        {"a NUL inside the script is skipped", std::string("a\0b\n", 4), "TTT", {"a", "b", "\n"}},
        {"end of the script is an empty token", "end\n", "TTTTT", {"end", "\n", "\n", "", ""}},
        {"@ alone is text with its line end", "@\n", "T", {"text:@\n"}},
        {"digits start text", "123\n", "T", {"text:123\n"}},
        {"text runs to the line end", "@,end\n", "TT", {"text:@,end\n", "\n"}},
        {"skipToken stops at a colon", "lsp 1,\"a:b\",3 : end\n", "TKTT", {"lsp", ": end", ":", "end"}},
        {"skipToken passes a colon after two-byte text", "x " + A + ":b\n", "TK", {"x", ""}},
        {"skipToken stops at a comment", "x 1;c\n", "TKT", {"x", ";c", ";c\n"}},
    };
    for (const TokenCase& c : cases) expectTokens(c);
}

TEST(Tokenizer, TextTokensFollowTheBuildsCharacterRules)
{
    struct BuildCase {
        const char* what;
        std::string script;
        std::string steps;
        std::vector<std::string> sjis, en, ko;
    } cases[] = {
        {"full-width line", A + I + "\n", "T", {"text:" + A + I + "\n"}, {"text:" + A + I + "\n"}, {"text:" + A + I + "\n"}},
        {"blank between full-width characters", A + " " + I + "\n", "T",
         {"text:" + A + I + "\n"}, {"text:" + A + I + "\n"}, {"text:" + A + " " + I + "\n"}},
        // 0xB0 0xA1 is one Korean character; in the Shift_JIS rules these are two one-byte characters
        {"Korean characters with a blank", "\xB0\xA1 \xB3\xAA\n", "T",
         {"text:\xB0\xA1\xB3\xAA\n"}, {"text:\xB0\xA1\xB3\xAA\n"}, {"text:\xB0\xA1 \xB3\xAA\n"}},
        {"number in text (%0 is -12)", "%0" + A + "\n", "T",
         {"text:\x81\x7C\x82\x50\x82\x51" + A + "\n"}, {"text:-12" + A + "\n"}, {"text:\xA3\xAD\xA3\xB1\xA3\xB2" + A + "\n"}},
        {"backquoted text", "`Hello, world`\n", "T",
         {"text:`Hello,world`\n"}, {"text:Hello, world\n"}, {"text:Hello, world\n"}},
        {"backquoted text keeps %0", "`%0 x`\n", "T",
         {"text:`\x81\x7C\x82\x50\x82\x51x`\n"}, {"text:%0 x\n"}, {"text:%0 x\n"}},
        {"backquoted text ends the text before it", "@`a`\n", "TT", {"text:@`a`\n", "\n"}, {"text:@", "text:a\n"}, {"text:@", "text:a\n"}},
        {"digit then blank at odd length keeps one space", "1 2 34 5\n", "T",
         {"text:1 2 345\n"}, {"text:1 2 345\n"}, {"text:1  2 34  5\n"}},
        {"string variable in text", "$1" + A + "\n", "T", {"text:ab" + A + "\n"}, {"text:ab" + A + "\n"}, {"text:ab" + A + "\n"}},
        {"lead byte at the end of the line", "@\x82\n", "T", {"text:@\x82\n"}, {"text:@\x82\n"}, {"text:@\x82\n"}},
    };
    const Encoding& enc = buildEncoding();
    for (const BuildCase& c : cases) {
        ScriptHandler script;
        loadText(script, c.script);
        script.variable_data[0].num = -12;
        script.variable_data[1].str = "ab";
        const std::vector<std::string>& expected = enc.isShiftJis() ? c.sjis : enc.isOneByte() ? c.en : c.ko;
        EXPECT_EQ(read(script, c.steps), expected) << c.what;
    }
}

TEST(Tokenizer, BackquotedTextSetsTheOneByteBit)
{
    ScriptHandler script;
    loadText(script, "`Hi`, x\nmov\n");
    script.readToken();
    if (!buildEncoding().backquote_text) {
        EXPECT_EQ(script.getEndStatus() & END_1BYTE_CHAR, 0);
        return;
    }
    EXPECT_TRUE(script.isText());
    EXPECT_EQ(script.getEndStatus(), END_1BYTE_CHAR | END_COMMA);
    EXPECT_STREQ(script.readToken(), "x");
    EXPECT_EQ(script.getEndStatus(), END_NONE);
}

TEST(Tokenizer, TextgosubCutsTextAfterClickCharacters)
{
    const std::string clickstr = COMMA + STOP;
    const TokenCase cases[] = {
        {"cut after comma and full stop", A + COMMA + I + STOP + "\n", "TTT", {"text:" + A + COMMA, "text:" + I + STOP, "\n"}},
        {"only the last of a run cuts", A + STOP + STOP + I + "\n", "TT", {"text:" + A + STOP + STOP, "text:" + I + "\n"}},
        {"cut after @ and \\", A + "@" + I + "\\" + A + "\n", "TTT", {"text:" + A + "@", "text:" + I + "\\", "text:" + A + "\n"}},
        {"an underscore suppresses the check", A + "_" + COMMA + I + "\n", "T", {"text:" + A + "_" + COMMA + I + "\n"}},
        {"click character before @ does not cut", A + COMMA + "@" + I + "\n", "TT", {"text:" + A + COMMA + "@", "text:" + I + "\n"}},
    };
    for (const TokenCase& c : cases) expectTokens(c, true, clickstr.c_str());

    // With linepage as well the line end is left for the engine.
    ScriptHandler script;
    loadText(script, A + "\n");
    script.textgosub_flag = script.linepage_flag = true;
    EXPECT_EQ(read(script, "TT"), (std::vector<std::string>{"text:" + A, "\n"}));
}

TEST(Tokenizer, OneByteClickCharactersFollowABackquoteInTheList)
{
    // '.' after the backquote is a one-byte click character where the build has one-byte text;
    // in the Shift_JIS build "`." is one two-byte entry that never matches.
    std::vector<std::string> expected =
        buildEncoding().backquote_text ? std::vector<std::string>{"text:1.", "text:2..", "text:3\n"}
                                       : std::vector<std::string>{"text:1.2..3\n"};
    expectTokens({"one-byte click characters", "1.2..3\n", std::string(expected.size(), 'T'), expected}, true,
                 (COMMA + "`.").c_str());
}

TEST(Tokenizer, CheckClickstrGivesTheLengthOfTheLastClickCharacter)
{
    ScriptHandler script;
    script.setClickstr((COMMA + STOP + "`!").c_str());
    bool one_byte = buildEncoding().backquote_text;
    struct Case {
        std::string text;
        bool recursive;
        int length;
    } cases[] = {
        {"@", false, 1}, {"\\x", false, 1}, {COMMA + "x", false, 2}, {COMMA + STOP, false, 0},
        {COMMA + STOP, true, 2}, {COMMA + "@", false, 0}, {"x", false, 0}, {A, false, 0},
        {"!x", false, one_byte ? 1 : 0}, {"!!", false, 0}, {"!!", true, one_byte ? 1 : 0},
        {std::string("\x81"), false, 0},  // half a character at the end of the text
    };
    for (const Case& c : cases) EXPECT_EQ(script.checkClickstr(c.text.c_str(), c.recursive), c.length) << c.text;

    script.setClickstr("\x81");  // an odd byte at the end of the list is no entry
    EXPECT_EQ(script.checkClickstr("\x81\x00"), 0);
}

TEST(Tokenizer, PositionsAndTheCommaBit)
{
    ScriptHandler script;
    loadText(script, "mov %0,1\n");
    const char* base = script.script_buffer.data();
    script.readToken();
    EXPECT_EQ(script.getCurrent(), base);
    EXPECT_EQ(script.getNext(), base + 4);  // on the %0
    script.readInt();
    EXPECT_EQ(script.getCurrent(), base + 4);
    EXPECT_EQ(script.getEndStatus(), END_COMMA);
    EXPECT_EQ(script.getNext(), base + 7);
    script.readInt();
    EXPECT_EQ(script.getEndStatus(), END_NONE);

    // readToken's current position is before the blanks
    loadText(script, "  end\n");
    script.readToken();
    EXPECT_EQ(script.getCurrent(), script.script_buffer.data());
}

TEST(Tokenizer, NameComparisonsAndLines)
{
    ScriptHandler script;
    loadText(script, "mov10 %0\n  NOT x\nline2\nline3\n");
    script.readToken();
    EXPECT_TRUE(script.isName("mov"));
    EXPECT_TRUE(script.isName("mov10"));
    EXPECT_FALSE(script.isName("mov100"));

    script.skipLine();
    EXPECT_TRUE(script.compareString("not"));
    EXPECT_FALSE(script.compareString("notx"));
    EXPECT_EQ(script.getNext(), script.script_buffer.data() + 11);  // blanks passed, the word not

    script.setCurrent(script.script_buffer.data());
    script.skipLine(2);
    EXPECT_STREQ(script.readToken(), "line2");
    script.skipLine(10);  // stops at the end of the script
    EXPECT_STREQ(script.readToken(), "");

    script.pushCurrent(script.script_buffer.data());
    EXPECT_STREQ(script.readToken(), "mov10");
    script.popCurrent();
    EXPECT_STREQ(script.readToken(), "");
}

TEST(Tokenizer, StringBufferGrowsForLongTokensAndIsSaved)
{
    ScriptHandler script;
    std::string long_text(5000, '1');
    loadText(script, long_text + "\nend\n");
    EXPECT_EQ(std::string(script.readToken()), "" + long_text + "\n");
    EXPECT_EQ(std::string(script.saveStringBuffer()), long_text + "\n");
    EXPECT_STREQ(script.readToken(), "end");
    EXPECT_EQ(script.saved_string_buffer, long_text + "\n");
}

TEST(Tokenizer, ReadPositionsAreMarkedAsRead)
{
    ScriptHandler script;
    loadText(script, "mov %0,1\n" + A + "\n");
    script.kidoku_buffer.assign(script.script_buffer_length / 8 + 1, 0);
    script.kidokuskip_flag = true;

    script.readToken();
    EXPECT_FALSE(script.isKidoku());  // first time
    script.skipLine();
    script.readToken();  // the text with its line end
    EXPECT_FALSE(script.isKidoku());  // its line end was new
    script.setCurrent(script.script_buffer.data());
    script.readToken();
    EXPECT_TRUE(script.isKidoku());  // read again after a jump back

    auto marked = [&](int offset) { return (script.kidoku_buffer[offset / 8] >> (offset % 8)) & 1; };
    EXPECT_EQ(marked(0), 1);   // "mov"
    EXPECT_EQ(marked(4), 0);   // arguments are not tokens
    EXPECT_EQ(marked(9), 1);   // the text
    EXPECT_EQ(marked(11), 1);  // the line end consumed with the text

    // a text the interpreter composes is read like the script and ends at its NUL
    script.setCurrent("effect 1,2");
    EXPECT_EQ(read(script, "TIIT"), (std::vector<std::string>{"effect", "1", "2", ""}));
}

TEST(Tokenizer, UnknownHeadingCharacterIsReported)
{
    ChildRun run = runInChild([] {
        ScriptHandler script;
        loadText(script, "\x01" "end\n");
        printf("[%s]", script.readToken());
    });
    EXPECT_EQ(run.output, "readToken: skip unknown heading character \x01 (1)\n[end]");
}

// ---- Tokens and arguments read again from the same place

namespace {

// Everything a reader leaves behind that a command or the execution loop can look at; positions
// as offsets into the script.
struct ReaderState {
    std::string result, buffer;
    int current = 0, next = 0, end_status = 0, type = 0, var_no = 0;
    bool text = false, kidoku = false;
    bool operator==(const ReaderState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReaderState& s)
{
    return out << "[" << s.result << "|" << s.buffer << "] at " << s.current << ".." << s.next << " end " << s.end_status
               << " var " << s.type << ":" << s.var_no << (s.text ? " text" : "") << (s.kidoku ? " read" : "");
}

// T readToken, I readInt, V readVariable, R readVariable again from the current position, S readStr.
std::vector<ReaderState> readSteps(ScriptHandler& script, const std::string& steps)
{
    std::vector<ReaderState> states;
    script.setCurrent(script.script_buffer.data());
    for (char step : steps) {
        std::string result;
        switch (step) {
        case 'T': result = script.readToken(); break;
        case 'I': result = std::to_string(script.readInt()); break;
        case 'V': script.readVariable(); break;
        case 'R': script.readVariable(true); break;
        case 'S': result = script.readStr(); break;
        default: break;
        }
        states.push_back({result, script.string_buffer, script.getOffset(script.getCurrent()), script.getOffset(script.getNext()),
                          script.getEndStatus(), script.current_variable.type, script.current_variable.var_no, script.isText(),
                          script.isKidoku()});
    }
    return states;
}

}  // namespace

// A second reading from the same places takes what the first one kept; it must leave exactly what
// reading afresh leaves, marks as read included.
TEST(KeptReaders, ReadingAgainLeavesWhatReadingAfreshLeaves)
{
    struct Case {
        std::string script;
        std::string steps;
    };
    const Case cases[] = {
        {"add %1,1\n", "TVIT"},
        {"ADD  %1 ,  %2\nnext\n", "TVITTT"},
        {"mov $3 , 12 ,  %4\n", "TVIIT"},
        {"inc i%5:dec f$6\n", "TVTTVT"},
        {"if %1 > 2 mov %2,%1\n", "TI"},
        {"  ~  :  sub %0 , 3*2\n", "TTTVIT"},
        {"; note\nmov %7,%8 mod 3\n", "TTTVIT"},
        {"mov %%1,-4\nmov ?0[1],5\n", "TVITTVIT"},
        {"text then\n" + A + "%1\nend\n", "TTTTT"},
        {"mov %9 , 70000000000\n", "TVIT"},
        {"cmd %2\n", "TVRRT"},
        {"mov %5000,3\n", "TVIT"},
        {"add %ten , ten\nif ten > %ten mov %2,ten\n", "TVITTIIT"},
        {"mov $Ten,%none\n", "TVIT"},
        {"mov $3 , \"a, b\" , %1\n", "TVSIT"},
        {"add $3,$12,$ 4\n", "TVSST"},
        {"len %1,\"\":mov $2,\"open\n", "TVSTTVST"},
        {"mov $4,`one byte`\n", "TVST"},
        {"mov $5,$ten\n", "TVST"},
    };
    for (const Case& c : cases) {
        ScriptHandler script;
        loadText(script, c.script);
        script.addNumAlias("ten", 10);
        for (int i = 0; i < 13; ++i) {
            script.variable_data[i].num = 100 + i;
            script.variable_data[i].str = "s" + std::to_string(i);
        }
        script.kidokuskip_flag = true;
        script.kidoku_buffer.assign(script.kidokuFileLength() + 1, 0);
        script.current_variable = VariableInfo{};
        std::vector<ReaderState> fresh = readSteps(script, c.steps);
        std::vector<unsigned char> fresh_marks = script.kidoku_buffer;

        script.kidoku_buffer.assign(fresh_marks.size(), 0);
        script.current_variable = VariableInfo{};
        EXPECT_EQ(readSteps(script, c.steps), fresh) << c.script;
        EXPECT_EQ(script.kidoku_buffer, fresh_marks) << c.script;
    }
}

TEST(KeptReaders, VariablesAreReadAsTheyAreNow)
{
    ScriptHandler script;
    loadText(script, "add %1,%2\n");
    readSteps(script, "TVIT");
    script.variable_data[2].num = 41;
    std::vector<ReaderState> again = readSteps(script, "TVIT");
    EXPECT_EQ(again[2].result, "41");
    EXPECT_EQ(again[2].type, VAR_INT);
    EXPECT_EQ(again[2].var_no, 2);
}

TEST(KeptReaders, StringVariablesAreReadAsTheyAreNow)
{
    ScriptHandler script;
    loadText(script, "mov $1,$2,\"lit\"\n");
    readSteps(script, "TVSS");
    script.variable_data[2].str = "changed";
    std::vector<ReaderState> again = readSteps(script, "TVSS");
    EXPECT_EQ(again[2].result, "changed");
    EXPECT_EQ(again[2].type, VAR_STR);
    EXPECT_EQ(again[2].var_no, 2);
    EXPECT_EQ(again[3].result, "lit");
    EXPECT_EQ(again[3].type, VAR_CONST);
}

TEST(KeptReaders, ANewScriptForgetsWhatTheOldOneKept)
{
    ScriptHandler script;
    loadText(script, "abc %1\n");
    readSteps(script, "TIT");
    // The same length: the new buffer may well take the old one's place.
    loadText(script, "xyz 7 \n");
    std::vector<ReaderState> states = readSteps(script, "TIT");
    EXPECT_EQ(states[0].result, "xyz");
    EXPECT_EQ(states[1].result, "7");
    EXPECT_EQ(states[1].type, VAR_INT | VAR_CONST);
}

// A reset drops the aliases, and with them what the readers kept of them.
TEST(KeptReaders, AResetForgetsArgumentsReadThroughAnAlias)
{
    ScriptHandler script;
    loadText(script, "mov %slot,slot\n");
    script.addNumAlias("slot", 10);
    std::vector<ReaderState> before = readSteps(script, "TVI");
    EXPECT_EQ(before[1].var_no, 10);
    EXPECT_EQ(before[2].result, "10");
    script.reset();
    script.addNumAlias("slot", 20);
    std::vector<ReaderState> after = readSteps(script, "TVI");
    EXPECT_EQ(after[1].var_no, 20);
    EXPECT_EQ(after[2].result, "20");
}

// Text elsewhere than in the script (a command line the interpreter composes) is never kept: the
// same place may hold other text the next time.
TEST(KeptReaders, TextOutsideTheScriptIsReadAfresh)
{
    ScriptHandler script;
    loadText(script, "end\n");
    char line[] = "add %1,2\n";
    script.setCurrent(line);
    EXPECT_STREQ(script.readToken(), "add");
    script.readVariable();
    EXPECT_EQ(script.readInt(), 2);
    memcpy(line, "sub %3,4", 8);
    script.setCurrent(line);
    EXPECT_STREQ(script.readToken(), "sub");
    script.readVariable();
    EXPECT_EQ(script.current_variable.var_no, 3);
    EXPECT_EQ(script.readInt(), 4);
}
