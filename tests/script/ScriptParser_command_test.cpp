// The commands that need no screen, run as scripts: each family with its results, and every
// fatal error with its message and exit status.
#include <gtest/gtest.h>

#include <ctime>
#include <sys/resource.h>

#include "support/ScriptRunner.h"
#include "text/Encoding.h"

namespace {

// Runs short scripts through runScript and checks the variables, output and exit status they
// leave. Tables of working commands go to runCases, which puts a label before the body and an end
// after it and demands exit status 0 before comparing variables. Tests of failing commands call
// runScript themselves, because there status 255 and the printed message are the result wanted.
// The array test goes through runInChild as well, since it changes a limit of the whole process.
struct Expect {
    int number;
    int value;
};

// The text is compared byte for byte with the string variable, so an expected value may hold
// multi-byte characters of the script's encoding.
struct TextExpect {
    int number;
    std::string text;
};

// Rows are filled by position, so a row that sets define_section must also write the texts before
// it, if only as {}. Variables that a row does not list are not checked.
struct Case {
    const char* what;
    std::string body;  // the lines after the label
    std::vector<Expect> nums;
    std::vector<TextExpect> texts = {};
    bool define_section = false;  // run in the define section (dim, numalias, ...)
};

// Each case is a script run of its own. Rows that expect 0 in a variable no executed command wrote
// rely on variables starting at 0, as %10 does in "one fails".
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        ScriptOptions options;
        std::string label = "*start\n";
        // Label and mode change together: a script that starts at *define must also be run in
        // DEFINE_MODE, or commands such as dim and numalias end it with an error.
        if (c.define_section) {
            options = ScriptOptions{"define", DEFINE_MODE};
            label = "*define\n";
        }
        // The added end stops bodies that run off their last line. A body with subroutines writes
        // its own end before them, otherwise the main part would run on into the first subroutine.
        ScriptRun run = runScript(label + c.body + "\nend\n", options);
        // The output goes into the failure message because a fatal script error prints its reason
        // there.
        EXPECT_EQ(run.exit_status, 0) << c.what << "\n" << run.output;
        for (const Expect& e : c.nums)
            EXPECT_EQ(run.var(e.number), e.value) << c.what << ": %" << e.number;
        for (const TextExpect& e : c.texts)
            EXPECT_EQ(run.text(e.number), e.text) << c.what << ": $" << e.number;
    }
}

std::string parseError(int line, const std::string& message)
{
    return " *** Parse error at start:" + std::to_string(line) + " [" + message + "] ***\n";
}

}  // namespace

// A condition that fails leaves the rest of its line unread, so many rows put a second mov on the
// next line to show that the script went on. String comparison goes by byte value: "B" is 0x42 and
// "a" is 0x61, so "B" < "a" holds.
TEST(ScriptParserCommand, Conditions)
{
    runCases({
        {"both conditions hold", "mov %0,1 : mov %1,2\nif %0 == 1 && %1 == 2 mov %10,1", {{10, 1}}},
        {"one fails", "mov %0,1 : mov %1,2\nif %0 == 1 & %1 == 3 mov %10,1\nmov %11,1", {{10, 0}, {11, 1}}},
        {"notif of a false condition", "notif %0 == 1 mov %10,1", {{10, 1}}},
        {"notif of a true condition", "mov %0,1\nnotif %0 == 1 mov %10,1", {{10, 0}}},
        {"notif negates each condition", "notif %0 == 1 && %1 == 1 mov %10,1", {{10, 1}}},
        {"operators",
         "if 3 >= 3 mov %10,1\nif 3 <= 2 mov %11,1\nif 2 != 3 mov %12,1\nif 2 <> 2 mov %13,1\n"
         "if 3 > 2 mov %14,1\nif 3 < 2 mov %15,1\nif 2 = 2 mov %16,1\nif 2 == 2 mov %17,1",
         {{10, 1}, {11, 0}, {12, 1}, {13, 0}, {14, 1}, {15, 0}, {16, 1}, {17, 1}}},
        {"number on the left compares numbers", "mov %0,1\nif 3 > %0 mov %10,1", {{10, 1}}},
        {"expressions on both sides", "mov %0,4\nif %0*2 == 3+5 mov %10,1", {{10, 1}}},
        {"strings compare by bytes",
         "mov $0,\"abc\"\nif $0 == \"abc\" mov %10,1\nif \"abd\" > $0 mov %11,1\nif $0 < \"abb\" mov %12,1\n"
         "if \"B\" < \"a\" mov %13,1",
         {{10, 1}, {11, 1}, {12, 0}, {13, 1}}},
        {"an unknown operator makes the condition false", "if 1 ! 1 mov %10,1\nmov %11,1", {{10, 0}, {11, 1}}},
        {"the rest of a false line is skipped, the next line runs", "if 0 == 1 mov %10,1 : mov %11,1\nmov %12,1",
         {{10, 0}, {11, 0}, {12, 1}}},
    });
}

// The end value is tested at next, after the step has been added. So 1 to 4 sums 1+2+3+4 = 10 and
// leaves the counter at 5, and 5 to 1 still runs its body once and leaves 6. A break adds no step:
// leaving at %0 == 2 keeps %0 at 2.
TEST(ScriptParserCommand, Loops)
{
    runCases({
        {"counts up", "for %0 = 1 to 4\nadd %1,%0\nnext", {{0, 5}, {1, 10}}},
        {"runs once when the start is past the end", "for %0 = 5 to 1\nadd %1,1\nnext", {{1, 1}, {0, 6}}},
        {"negative step", "for %0 = 5 to 1 step -1\nadd %1,1\nnext", {{1, 5}, {0, 0}}},
        {"step of two", "for %0 = 0 to 9 step 2\nadd %1,1\nnext", {{1, 5}}},
        {"nested loops", "for %0 = 1 to 3\nfor %1 = 1 to 4\nadd %2,1\nnext\nnext", {{2, 12}}},
        {"break passes over the rest of the body",
         "for %0 = 1 to 5\nadd %1,1\nif %0 == 2 break\nadd %2,1\nnext\nmov %3,1", {{0, 2}, {1, 2}, {2, 1}, {3, 1}}},
        {"break with a label leaves the loop there",
         "for %0 = 1 to 10\nif %0 == 3 break *out\nnext\n*out\nmov %1,%0", {{1, 3}}},
        // The inner for is passed over, so its next ends the outer loop.
        {"break over an inner loop ends at the inner next",
         "for %0 = 1 to 3\nadd %1,1\nbreak\nfor %2 = 1 to 3\nadd %3,1\nnext\nadd %4,1\ngoto *after\nnext\n*after",
         {{1, 1}, {3, 0}, {4, 1}}},
        {"break passes over text lines", "for %0 = 1 to 3\nbreak\n@@\nnext\nmov %1,1", {{0, 1}, {1, 1}}},
        // Commands run again from the same place take what their first reading kept.
        {"a body run again reads the same commands", "for %0 = 1 to 3\n_add %1,%0\nmov %2,%1:sub %3,%0*2\nnext",
         {{1, 6}, {2, 6}, {3, -12}}},
        {"user and built-in commands in a loop",
         "defsub twice\ngoto *main\n*twice\nadd %1,2\nreturn\n*main\nfor %0 = 1 to 3\ntwice\n_add %2,1\nnext",
         {{1, 6}, {2, 3}}, {}, true},
    });
}

// The first loop ends by its count and the second is left through break with a label on its first
// pass. Both ways must take the loop's record off the nesting stack, or the depth would not be 0
// at the end.
TEST(ScriptParserCommand, LoopEndsWithTheNestingStackEmpty)
{
    ScriptRun run = runScript("*start\nfor %0 = 1 to 3\nnext\nfor %0 = 1 to 9\nbreak *out\nnext\n*out\nend\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.nest_depth, 0);
}

// mov3 with two values writes two variables and leaves the third at its old 9; a fourth value is
// dropped. Numbers out of range share one record, so 7 stored in %5000 is read back through
// variable number -1. A value outside an intlimit is refused, not clamped: after mov %10,150 the
// variable is still 0, while 100, the upper bound itself, is accepted.
TEST(ScriptParserCommand, Assignment)
{
    runCases({
        {"mov", "mov %0,5\nmov %1,%0*2\nmov $0,\"text\"\nmov $1,$0", {{0, 5}, {1, 10}}, {{0, "text"}, {1, "text"}}},
        {"mov3 stores two values when two are given", "mov %2,9\nmov3 %0,1,2", {{0, 1}, {1, 2}, {2, 9}}},
        {"mov3 stores at most three", "mov3 %0,1,2,3,4", {{2, 3}, {3, 0}}},
        {"mov10", "mov10 %0,1,2,3,4,5,6,7,8,9,10", {{0, 1}, {9, 10}}},
        {"movl takes every value", "movl %0,1,2,3,4,5,6,7,8,9,10,11,12", {{11, 12}}},
        {"mov into the spare record", "mov %5000,7\nmov %0,%5000\nmov %1,-1\nmov %2,%%1", {{0, 7}, {2, 7}}},
        {"mov into array elements", "dim ?0[5]\nmov3 ?0[1],7,8,9\nmov %0,?0[3]\nmov %1,?0[1]", {{0, 9}, {1, 7}}, {},
         true},
        {"intlimit keeps the old value", "intlimit 10,0,100\nmov %10,150\nmov %11,%10\nmov %10,100",
         {{10, 100}, {11, 0}}, {}, true},
        {"aliases", "numalias ten,10\nstralias greeting,\"hi\"\nmov %0,ten+1\nmov $0,greeting", {{0, 11}},
         {{0, "hi"}}, true},
    });
}

// Results are cut toward zero, which shows where floating point falls just short: sin 30 times
// 1000 gives 499 and tan 45 gives 999, while cos 60 gives 500. The tangent of 90 degrees is far
// beyond an int and must end at the int limits instead of overflowing.
TEST(ScriptParserCommand, Arithmetic)
{
    runCases({
        {"add, sub, mul", "mov %0,5\nadd %0,3\nmov %1,%0\nsub %1,10\nmov %2,%1\nmul %2,-4",
         {{0, 8}, {1, -2}, {2, 8}}},
        {"add appends to a text", "mov $0,\"ab\"\nadd $0,\"cd\"", {}, {{0, "abcd"}}},
        {"add appends a text to itself and to an empty one", "mov $0,\"ab\"\nadd $0,$0\nadd $1,$0", {},
         {{0, "abab"}, {1, "abab"}}},
        {"div truncates toward zero", "mov %0,-7\ndiv %0,2\nmov %1,7\ndiv %1,2", {{0, -3}, {1, 3}}},
        {"mod takes the sign of the dividend", "mov %0,-7\nmod %0,3\nmov %1,7\nmod %1,-3", {{0, -1}, {1, 1}}},
        {"inc, dec", "inc %0\ninc %0\ndec %1", {{0, 2}, {1, -1}}},
        {"arithmetic on array elements", "dim ?1[2][2]\nmov ?1[1][1],4\nadd ?1[1][1],5\nmov %0,?1[1][1]", {{0, 9}},
         {}, true},
        {"trigonometry in degrees, times 1000, truncated",
         "sin %0,30\ncos %1,60\ntan %2,45\nsin %3,-30\ncos %4,180\nsin %5,90",
         {{0, 499}, {1, 500}, {2, 999}, {3, -499}, {4, -1000}, {5, 1000}}},
        {"tan of 90 degrees saturates", "tan %0,90\ntan %1,-90", {{0, 2147483647}, {1, -2147483647 - 1}}},
    });
}

// atoi skips leading blanks, takes a sign and stops at the first character that is no digit, so "
// -42abc" gives -42 and "x" gives 0. mid counts bytes from 0 and cuts a length that is too long:
// 10 bytes from position 2 of "abcdef" give "cdef", and a start at the very end gives an empty
// text.
TEST(ScriptParserCommand, Strings)
{
    const Encoding& encoding = buildEncoding();
    // itoa2 writes digits in the form the build's encoding uses for text: one byte in a one-byte
    // encoding, two bytes otherwise. The expected string therefore has to be chosen at run time.
    std::string five = encoding.isOneByte() ? "5" : (encoding.isKorean() ? "\xA3\xB5" : "\x82\x54");
    runCases({
        {"itoa", "itoa $0,-12\nitoa $1,0", {}, {{0, "-12"}, {1, "0"}}},
        {"itoa2 formats like numbers in text", "itoa2 $0,5", {}, {{0, five}}},
        {"atoi", "atoi %0,\" -42abc\"\natoi %1,\"x\"\natoi %2,\"+7\"", {{0, -42}, {1, 0}, {2, 7}}},
        {"atoi saturates", "atoi %0,\"99999999999\"", {{0, 2147483647}}},
        {"len counts bytes", "len %0,\"abc\"\nlen %1,\"\"\nlen %2,\"\x82\xA0\x82\xA2\"", {{0, 3}, {1, 0}, {2, 4}}},
        {"mid", "mid $0,\"abcdef\",2,10\nmid $1,\"abcdef\",6,1\nmid $2,\"abcdef\",1,2\nmid $3,\"abc\",0,0", {},
         {{0, "cdef"}, {1, ""}, {2, "bc"}, {3, ""}}},
        {"cmp", "cmp %0,\"a\",\"b\"\ncmp %1,\"b\",\"b\"\ncmp %2,\"b\",\"a\"\ncmp %3,\"ab\",\"a\"",
         {{0, -1}, {1, 0}, {2, 1}, {3, 1}}},
    });
}

// The date is compared with the clock read just after the run. The time is only checked for its
// range, because the clock moves on between the two readings.
TEST(ScriptParserCommand, DateAndTime)
{
    ScriptRun run = runScript("*start\ndate %0,%1,%2\ntime %3,%4,%5\nend\n");
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so the remainder by 100 is the two-digit year: 126 becomes 26. In
    // the next line tm_mon counts from 0 and needs the added 1.
    EXPECT_EQ(run.var(0), local.tm_year % 100);
    EXPECT_EQ(run.var(1), local.tm_mon + 1);
    EXPECT_EQ(run.var(2), local.tm_mday);
    EXPECT_GE(run.var(3), 0);
    EXPECT_LE(run.var(3), 23);
    EXPECT_LE(run.var(4), 59);
    // The C library allows 60 in tm_sec for a leap second.
    EXPECT_LE(run.var(5), 60);
}

TEST(ScriptParserCommand, JumpsAndSubroutines)
{
    runCases({
        {"goto", "goto *b\n*a\nmov %0,1\n*b\nmov %1,1", {{0, 0}, {1, 1}}},
        {"gosub returns after its label argument", "gosub *sub : mov %1,%0\nend\n*sub\nmov %0,4\nreturn",
         {{0, 4}, {1, 4}}},
        {"nested subroutines", "gosub *a\nmov %2,1\nend\n*a\ngosub *b\nadd %0,1\nreturn\n*b\nadd %1,1\nreturn",
         {{0, 1}, {1, 1}, {2, 1}}},
        {"skip forward", "skip 2\nmov %0,1\nmov %1,1", {{0, 0}, {1, 1}}},
        {"skip backward", "add %0,1\nif %0 < 3 skip -1\nmov %1,%0", {{1, 3}}},
        {"skip 0 runs the line again", "add %0,1 : if %0 < 4 skip 0\nmov %1,%0", {{1, 4}}},
    });
}

// i%2 receives the number of the variable passed, 7, and not its value 1. The return position must
// lie behind the whole argument list even if getparam took only part of it, or the leftover
// arguments would be read as commands; mov %9,1 after the call shows where the script landed.
TEST(ScriptParserCommand, Getparam)
{
    const std::string define = "defsub call\n";
    runCases({
        {"numbers, texts and variable numbers",
         define + "mov %7,1\ncall 3,\"x\",%7 : mov %9,1\nend\n*call\ngetparam %0,$1,i%2\nreturn",
         {{0, 3}, {2, 7}, {9, 1}}, {{1, "x"}}, true},
        {"expressions are evaluated in the caller",
         define + "mov %3,4\ncall %3*2\nend\n*call\ngetparam %0\nreturn", {{0, 8}}, {}, true},
        {"fewer destinations than arguments: return still lands after them",
         define + "call 1,2,3\nmov %9,1\nend\n*call\ngetparam %0\nreturn", {{0, 1}, {9, 1}}, {}, true},
        {"more destinations than arguments: the others keep their values",
         define + "call 1\nmov %9,1\nend\n*call\nmov %1,5\ngetparam %0,%1,$2\nreturn", {{0, 1}, {1, 5}, {9, 1}},
         {}, true},
        {"a call without arguments", define + "call\nmov %9,1\nend\n*call\ngetparam %0\nreturn", {{0, 0}, {9, 1}},
         {}, true},
    });
}

// The whole output is compared, so the messages are fixed to the letter, including the doubled
// name for numalias and the line feed inside the brackets for next and break. Scripts start at
// *start, which is what makes the define-only commands fail.
TEST(ScriptParserCommand, FatalErrors)
{
    struct ErrorCase {
        std::string line;
        std::string message;
    };
    const ErrorCase cases[] = {
        {"return", "return: not in gosub"},
        {"getparam %0", "getpapam: not in a subroutine"},
        {"next", "next: not in for loop\n"},
        {"break", "break: not in for loop\n"},
        {"for $0 = 1 to 2", "for: no integer variable."},
        {"for ?0[0] = 1 to 2", "for: no integer variable."},
        {"for %0 1 to 2", "for: no ="},
        {"for %0 = 1 ot 2", "for: no to"},
        {"mov 5,1", "mov: no variable"},
        {"mov i%0,1", "mov: no variable"},
        {"add 5,1", "add: no variable."},
        {"itoa %0,1", "itoa: no string variable."},
        {"mid %0,\"a\",0,1", "mid: no string variable"},
        {"dim ?0[3]", "dim: not in the define section"},
        {"numalias a,1", "numalias: numalias: not in the define section"},
        {"stralias a,\"b\"", "stralias: not in the define section"},
        {"intlimit 0,0,1", "intlimit: not in the define section"},
        {"globalon", "globalon: not in the define section"},
        {"labellog", "labellog: not in the define section"},
        {"effect 2,10", "effect: not in the define section"},
        {"getreg %0,\"a\",\"b\"", "getreg: no string variable."},
        {"getret 5", "getret: no variable."},
    };
    for (const ErrorCase& c : cases) {
        ScriptRun run = runScript("*start\nmov %100,1\n" + c.line + "\nend\n");
        EXPECT_EQ(run.exit_status, 255) << c.line;
        EXPECT_EQ(run.output, parseError(2, c.message)) << c.line;
    }
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with this macro, while Clang answers through __has_feature. That
// test sits in an #if of its own because a preprocessor without __has_feature could not parse the
// call.
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

}  // namespace

// Twenty of the largest arrays would take 1.3 GB: the fifth is refused at its line, also under a
// memory limit the arrays would otherwise run into.
TEST(ScriptParserCommand, ArraysPastTheirBudgetAreFatalAtTheirLine)
{
    std::string script = "*define\n";
    for (int i = 0; i < 20; ++i)
        script += "dim ?" + std::to_string(i) + "[16777215]\n";
    script += "game\n";
    const std::string expected = " *** Parse error at define:5 [dim: the arrays would take more than 256 MB.] ***\n";
    // The sanitizer reserves far more address space than any limit would leave.
    for (rlim_t limit : {rlim_t{0}, rlim_t{1} << 30}) {
        // Only the limited run is left out under the sanitizer; the run with limit 0, which sets
        // no limit, still checks the message.
        if (limit != 0 && address_sanitizer)
            continue;
        // A lowered hard limit cannot be raised again by an ordinary process and would hold for
        // the tests that follow, so the script runs in a child. The child prints status and
        // message, and the parent compares that text.
        ChildRun run = runInChild([&] {
            if (limit != 0) {
                rlimit address_space{limit, limit};
                setrlimit(RLIMIT_AS, &address_space);
            }
            ScriptRun inner = runScript(script, ScriptOptions{"define", DEFINE_MODE});
            printf("%d %s", inner.exit_status, inner.output.c_str());
        });
        EXPECT_EQ(run.output, "255 " + expected) << "address space limit " << limit;
    }
}

// The variable must still hold 1 after the failed command, so the divisor has to be checked before
// anything is stored.
TEST(ScriptParserCommand, DivisionByZeroIsAScriptError)
{
    for (const char* line : {"div %0,0", "mod %0,0"}) {
        ScriptRun run = runScript(std::string("*start\nmov %0,1\n") + line + "\nend\n");
        EXPECT_EQ(run.exit_status, 255) << line;
        EXPECT_NE(run.output.find("**** Script error, calcArithmetic: "), std::string::npos) << run.output;
        EXPECT_EQ(run.var(0), 1);
    }
}

// The third script declares a user command by defsub without giving it a label. Calling it must
// end the same way as goto and gosub to a label that does not exist.
TEST(ScriptParserCommand, JumpsToMissingLabelsAreFatal)
{
    struct Case {
        std::string script;
        ScriptOptions options;
    };
    const Case cases[] = {
        {"*start\ngosub *nowhere\nend\n", {}},
        {"*start\ngoto *nowhere\nend\n", {}},
        {"*define\ndefsub nowhere\nnowhere 1\nend\n", ScriptOptions{"define", DEFINE_MODE}},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(c.script, c.options);
        EXPECT_EQ(run.exit_status, 255) << c.script;
        EXPECT_NE(run.output.find(" **** Script error, Label \"nowhere\" is not found."), std::string::npos)
            << c.script << run.output;
    }
}
