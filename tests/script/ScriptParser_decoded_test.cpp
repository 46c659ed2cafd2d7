// The loop's decoded statements: a script run with them leaves what the same script leaves when
// every statement is read and dispatched, and the plain statements of a loop are held decoded.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/EngineHarness.h"
#include "support/ScriptRunner.h"

namespace {

// Runs each script twice through runScript, once with decode_statements off and once with it on,
// and requires both runs to leave the same state. The scripts come from written tables, which add
// fixed values for the decoded run, and from ScriptGenerator with a fixed seed. Statements stand
// in loops or in subroutines called from loops, because a decoded form matters when the same place
// is reached again. The last test keeps an engine alive after its loop and asks it which script
// positions are held decoded.
struct Case {
    // The pointer is not owned: a name built at run time must live in storage that outlasts the
    // case.
    const char* name;
    std::string script;
    // Comparing two runs would miss a mistake they share, so the written cases also state values
    // worked out by hand. The list may be empty.
    std::vector<std::pair<int, int>> expected;  // variable, value after the decoded run
    bool define_section = false;                // run from *define in the define mode
};

// The two runs of a case differ in decode_statements alone, so a difference between them comes
// from decoding.
ScriptOptions options(const Case& c, bool decode)
{
    ScriptOptions o;
    if (c.define_section) {
        o.start_label = "define";
        o.mode = DEFINE_MODE;
    }
    o.decode_statements = decode;
    return o;
}

// The run that reads every statement serves as the reference. Each run starts from the script text
// again, so nothing decoded or stored in one can reach the other.
void expectSameRuns(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        ScriptRun read = runScript(c.script, options(c, false));
        ScriptRun decoded = runScript(c.script, options(c, true));
        EXPECT_EQ(decoded.exit_status, read.exit_status) << c.name;
        EXPECT_EQ(decoded.output, read.output) << c.name;
        EXPECT_EQ(decoded.waited, read.waited) << c.name;
        EXPECT_EQ(decoded.num, read.num) << c.name;
        EXPECT_EQ(decoded.str, read.str) << c.name;
        EXPECT_EQ(decoded.nest_depth, read.nest_depth) << c.name;
        // Line, label and reader state are compared too, because a decoded statement passes over
        // its text without reading it. Equal variables alone would not show that it left the
        // reader at another place.
        EXPECT_EQ(decoded.current_line, read.current_line) << c.name;
        EXPECT_EQ(decoded.current_label, read.current_label) << c.name;
        EXPECT_EQ(decoded.reader_state, read.reader_state) << c.name;
        for (auto [number, value] : c.expected)
            EXPECT_EQ(decoded.var(number), value) << c.name << ": %" << number;
    }
}

// Scripts of loops, subroutines and labels around the statements that decode and some that do
// not, with numbers, numbered variables and aliases, in random order and shape; they run from the
// define section, where the aliases are declared. Loop counters (%10 and up) are never written by the body, so
// every script ends.
class ScriptGenerator {
public:
    // The number sequence of mt19937 is fixed by the standard, so a seed gives the same numbers on
    // each run and a failing script can be produced again.
    explicit ScriptGenerator(unsigned seed) : random_(seed) {}

    // The aliases must come first because they can be used anywhere in the block. The end before
    // *sub keeps the main part from running into the subroutine, whose condition gives different
    // results as %9 grows.
    std::string script()
    {
        std::string text = "*define\nnumalias two,2\nnumalias six,6\n";
        labels_ = 0;
        block(text, 0);
        text += "end\n*sub\nadd %9,1\nif %9 > 2 mov %8,%9\nreturn\n";
        return text;
    }

private:
    std::mt19937 random_;
    // Numbers the labels so that no two in a script are equal; script() sets it back to 0 for each
    // new text.
    int labels_ = 0;

    // Gives 0 to n-1, and n must be above 0. Used as a condition, pick(8) is true seven times out
    // of eight.
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    // Yields %0 to %9, or %six, which is %6 written through its alias. The counters %10 and %11
    // can never come out of it, and that keeps the loops finite.
    std::string variable() { return pick(8) ? "%" + std::to_string(pick(10)) : "%six"; }
    // One operand in eight is the alias; the others are half variables and half numbers from -1 to
    // 4, so negative values and zero occur as well.
    std::string operand()
    {
        if (!pick(8))
            return "two";
        return pick(2) ? variable() : std::to_string(pick(6) - 1);
    }

    // Five of the ten picks fall to the default, so plain arithmetic and mov make up about half of
    // the statements. The expression in case 1 has to be read anew each time, which mixes both
    // ways of running in one loop.
    std::string statement()
    {
        static const char* const arithmetic[] = {"add", "sub", "mul", "mov"};
        switch (pick(10)) {
        case 0: return std::string(pick(2) ? "inc " : "dec ") + variable();
        case 1: return "add " + variable() + "," + operand() + "*2";  // an expression
        case 2: return "gosub *sub";
        // mov3 writes three variables from its first: %7 at most keeps it off the counters.
        case 3: return "mov3 %" + std::to_string(pick(8)) + "," + operand() + "," + operand() + "," + operand();
        // Variables start at 0: a divisor is mostly a number, so that few scripts end early.
        case 4: return std::string(pick(2) ? "div " : "mod ") + variable() + "," + (pick(8) ? std::to_string(1 + pick(5)) : variable());
        default: return std::string(arithmetic[pick(4)]) + " " + variable() + "," + operand();
        }
    }

    // About one condition in five gets a second part joined by &&. Such chains are read as
    // written, so decoded and read conditions stand side by side in a script.
    std::string condition()
    {
        static const char* const operators[] = {">", "<", ">=", "<=", "==", "!=", "<>", "="};
        std::string text = std::string(pick(4) ? "if " : "notif ") + operand() + " " + operators[pick(8)] + " " + operand();
        if (!pick(5))
            text += " && " + operand() + " > " + operand();
        return text;
    }

    // Appends one to six lines and calls itself for the body of a loop. The for and its next are
    // written around that call, so they stay paired whatever the body holds.
    void block(std::string& text, int depth)
    {
        int lines = 1 + pick(6);
        for (int i = 0; i < lines; ++i) {
            switch (pick(10)) {
            case 0:
                // Loops nest two deep at most, each level with its own counter: %10 outside and
                // %11 inside. At depth 2 this pick writes a label instead. A step of -1 from a
                // start below the end stops after one pass, so such a loop ends too.
                if (depth < 2) {
                    std::string counter = "%" + std::to_string(10 + depth);
                    text += "for " + counter + " = " + std::to_string(pick(3)) + " to " + std::to_string(pick(5)) +
                            (pick(4) ? "" : " step " + std::to_string(pick(2) ? 2 : -1)) + "\n";
                    block(text, depth + 1);
                    text += "next\n";
                    break;
                }
                [[fallthrough]];
            case 1:
                text += "*l" + std::to_string(labels_++) + "\n";
                break;
            case 2:
                // A break outside a loop is a fatal error, so at depth 0 this pick writes a
                // conditional statement instead.
                if (depth > 0) {
                    text += condition() + " break\n";
                    break;
                }
                [[fallthrough]];
            case 3:
            case 4:
                text += condition() + " " + statement() + "\n";
                break;
            case 5:
                text += statement() + " : " + statement() + "\n";
                break;
            default:
                text += statement() + "\n";
                break;
            }
        }
    }
};

}  // namespace

TEST(DecodedStatements, GeneratedScriptsLeaveWhatReadingLeaves)
{
    ScriptGenerator generator(20261221);
    // The names live in a vector of their own because a Case holds just a pointer to its name. The
    // cases are built in a second loop, after names has stopped growing, since growth may move the
    // strings and leave earlier pointers invalid.
    std::vector<std::string> scripts, names;
    for (int i = 0; i < 150; ++i) {
        scripts.push_back(generator.script());
        names.push_back("generated script:\n" + scripts.back());
    }
    std::vector<Case> cases;
    for (size_t i = 0; i < scripts.size(); ++i)
        cases.push_back(Case{names[i].c_str(), scripts[i], {}, true});
    expectSameRuns(cases);
}

// Values come from several passes so that later ones use the decoded form. Halving 1000 five times
// gives 500, 250, 125, 62 and 31. Adding 1 three times to 2147483647 wraps to -2147483646. In the
// last case the divisor falls 3, 2, 1, 0, so the fourth pass has already added to %1 when the
// division ends the script, and both runs must end with the same message.
TEST(DecodedStatements, ArithmeticAndAssignmentLeaveWhatReadingLeaves)
{
    expectSameRuns({
        {"the loop of add, if and mov", "*start\nfor %0 = 1 to 50\nadd %1,1\nif %1 > 2 mov %2,%1\nnext\nend\n",
         {{1, 50}, {2, 50}}},
        {"every arithmetic command",
         "*start\nmov %3,1\nmov %4,1000\nmov %5,100\nfor %0 = 1 to 5\nadd %1,%0\nsub %2,3\nmul %3,2\nmov %8,%3\n"
         "div %4,2\nmod %5,7\ninc %6\ndec %7\nnext\nend\n",
         {{1, 15}, {2, -15}, {3, 32}, {8, 32}, {4, 31}, {5, 2}, {6, 5}, {7, -5}}},
        {"sums wrap around", "*start\nmov %1,2147483647\nfor %0 = 1 to 3\nadd %1,1\nnext\nend\n", {{1, -2147483646}}},
        {"a limited variable keeps its limit",
         "*define\nintlimit 1,0,3\nfor %0 = 1 to 5\nadd %1,1\ninc %2\nnext\nend\n", {{1, 3}, {2, 5}}, true},
        {"mov without a value, mov3 and movl",
         "*start\nfor %0 = 1 to 3\nmov %5\nmov3 %1,%0,2,3\nmovl %6,%0,%0\nnext\nend\n",
         {{5, 0}, {1, 3}, {2, 2}, {3, 3}, {6, 3}, {7, 3}}},
        {"colons and comments", "*start\nfor %0 = 1 to 3 ;c\nadd %1,1 : add %2,2 ; comment\nnext\nend\n",
         {{1, 3}, {2, 6}}},
        {"arrays and expressions are read as written",
         "*define\ndim ?1[3]\nfor %0 = 0 to 2\nmov ?1[%0],%0\nadd ?1[%0],1\nadd $1,\"a\"\nadd %2,%0*2\nadd %3,?1[%0]\nnext\nend\n",
         {{2, 6}, {3, 6}}, true},
        {"numeric aliases in place of numbers",
         "*define\nnumalias count,3\nnumalias total,4\nfor %0 = 1 to count\nadd %total,count\nif %total > count mov %5,%total\nnext\nend\n",
         {{4, 9}, {5, 9}}, true},
        {"division by zero on a later pass", "*start\nmov %2,3\nfor %0 = 1 to 5\nadd %1,1\ndiv %3,%2\nsub %2,1\nnext\n",
         {{1, 4}}},
    });
}

// With the counter going from 1 to 4 each comparison has its own count: >= 3 holds twice, != 2
// three times. A break at %0 == 3 leaves %1 at 3 but %2 at 2, because the line after it was passed
// over. In the user command case %1 stays 0: add calls the script's own subroutine, which gets
// variable number 1 and the value 5 and adds 5 to %3 three times. A run ends at the wait, so %2
// has counted one pass only.
TEST(DecodedStatements, ConditionsAndLoopsLeaveWhatReadingLeaves)
{
    expectSameRuns({
        {"each comparison both ways",
         "*start\nfor %0 = 1 to 4\nif %0 >= 3 add %1,1\nif %0 <= 2 add %2,1\nif %0 == 2 add %3,1\nif %0 != 2 add %4,1\n"
         "if %0 <> 2 add %5,1\nif %0 > 3 add %6,1\nif 2 > %0 add %7,1\nif %0 = 4 add %8,1\nnotif %0 == 1 add %9,1\nnext\nend\n",
         {{1, 2}, {2, 2}, {3, 1}, {4, 3}, {5, 3}, {6, 1}, {7, 1}, {8, 1}, {9, 3}}},
        {"a false condition on a label's last line goes on into the next label",
         "*start\nfor %0 = 1 to 3\ngosub *check\nnext\nend\n*check\nadd %1,1\nif %0 > 5 mov %2,9\n*after_check\nadd %3,1\nreturn\n",
         {{1, 3}, {2, 0}, {3, 3}}},
        {"chains are read as written", "*start\nfor %0 = 1 to 4\nif %0 > 1 && %0 < 4 add %1,1\nnext\nend\n", {{1, 2}}},
        {"break passes over the rest of the body",
         "*start\nfor %0 = 1 to 5\nadd %1,1\nif %0 == 3 break\nadd %2,1\nnext\nfor %3 = 1 to 3\nfor %4 = 1 to 3\n"
         "if %4 == 2 break\nadd %5,1\nnext\nadd %6,1\nnext\nend\n",
         {{1, 3}, {2, 2}, {5, 3}, {6, 3}}},
        {"a step down", "*start\nfor %0 = 5 to 1 step -2\nadd %1,%0\nnext\nend\n", {{1, 9}}},
        {"next in another label than its for", "*start\nfor %0 = 1 to 3\ngoto *body\n*body\nadd %1,1\nnext\nend\n", {{1, 3}}},
        {"a user command named like a built-in wins, _add reaches the built-in",
         // getparam reads the caller's arguments as add would: a variable, then a number.
         "*define\ndefsub add\nfor %0 = 1 to 3\nadd %1,5\n_add %2,1\nnext\nend\n*add\ngetparam i%8,%9\n_add %3,%9\nreturn\n",
         {{1, 0}, {2, 3}, {3, 15}, {8, 1}}, true},
        {"read-state marks", "*define\nkidokuskip\nfor %0 = 1 to 3\nadd %1,1\nif %1 > 1 mov %2,%1\nnext\nend\n", {{2, 3}}, true},
        // The wait comes on the second pass, when the statements after it are held decoded.
        {"a wait stops the loop before the next statement",
         "*start\nfor %0 = 1 to 3\nadd %1,1\nif %0 == 2 wait 10\nadd %2,1\nnext\nend\n", {{1, 2}, {2, 1}}},
    });
}

// Growing strings show that a decoded statement uses the variable's present text: 20 passes of 4
// bytes give a length of 80, and "x" added to itself four times gives 16. In the comparison case
// $5 is "b", "b!" and "b!!" in turn, so == "b" holds once and != $6 three times. The byte 0xE0
// must count as 224 and not as a negative char, or it would sort before "a".
TEST(DecodedStatements, StringStatementsLeaveWhatReadingLeaves)
{
    expectSameRuns({
        {"the loop of mov, add and len on a string",
         "*start\nfor %0 = 1 to 20\nmov $1,\"abc\"\nadd $1,\"d\"\nlen %1,$1\nadd $2,$1\nlen %2,$2\nnext\nend\n",
         {{1, 4}, {2, 80}}},
        {"a variable onto itself, and strings with commas and blanks",
         "*start\nmov $1,\"x\"\nfor %0 = 1 to 4\nadd $1 , $1\nmov $2 , \"a, b\"\nlen %3 , \"\"\nmov $3,$1\nnext\nlen %1,$3\nend\n",
         {{1, 16}, {3, 0}}},
        {"each comparison of strings both ways",
         "*start\nmov $5,\"b\"\nfor %0 = 1 to 3\nif $5 == \"b\" add %1,1\nif \"a\" < $5 add %2,1\nif $5 >= \"c\" add %3,1\n"
         "if $5 != $6 add %4,1\nnotif $5 <> \"b\" add %5,1\nif $5 > \"\" add %6,1\nif $5 = \"b\" mov $6,$5\nadd $5,\"!\"\nnext\nend\n",
         {{1, 1}, {2, 3}, {3, 0}, {4, 3}, {5, 1}, {6, 3}}},
        {"bytes compare unsigned", "*start\nfor %0 = 1 to 2\nif \"\xe0\" > \"a\" add %1,1\nnext\nend\n", {{1, 2}}},
        {"a false string condition on a label's last line goes on into the next label",
         "*start\nfor %0 = 1 to 3\ngosub *check\nnext\nend\n*check\nadd %1,1\nif $1 == \"no\" mov %2,9\n*after\nadd %3,1\nreturn\n",
         {{1, 3}, {2, 0}, {3, 3}}},
        {"string chains, aliases and variables named by variables are read as written",
         "*define\nstralias word,\"w\"\nnumalias five,5\nfor %0 = 1 to 3\nif $1 == \"\" && %0 > 0 add %1,1\nadd $five,word\n"
         "mov $%0,$five\nlen %2,$five\nnext\nend\n",
         {{1, 1}, {2, 3}}, true},
        {"len into a string variable is left to its handler", "*start\nfor %0 = 1 to 2\nlen $1,\"ab\"\nnext\nend\n", {}},
    });
}

// Equal results cannot show whether decoding took place at all, so this test asks the engine
// directly. It covers both sides: plain statements that must be held and statements that must
// still be read.
TEST(DecodedStatements, APlainLoopIsHeldDecodedAndTheRestIsNot)
{
    const std::string body = "add %1,1\nif %1 > 1 mov %2,%1\nmov $3,\"a\"\nadd $3,$3\nlen %8,$3\nif $3 == \"aa\" inc %10\n"
                             "mov $4,$%1\nadd %4,%1*2\nadd %5,1 : inc %6\nsub %seven,one\nnext\n";
    // %9 is set after the loop as the sign that its passes are over. The *idle loop then keeps the
    // script from ending, so the engine can still be examined.
    EngineHarness h("*define\nnumalias one,1\nnumalias seven,7\ngame\n*start\nfor %0 = 1 to 3\n" + body + "mov %9,1\n*idle\nwait 100000\ngoto *idle\n");
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(9) == 1; }));
    EXPECT_EQ(h.var(2), 3);
    EXPECT_EQ(h.var(7), -3);
    const ScriptHandler& script = h.engine().script_h;
    // Turns a piece of script text into its address in the engine's buffer, which is how
    // statements are looked up. The first match counts, so the piece must occur in the script and
    // must not occur earlier in another place.
    auto at = [&](const std::string& text) {
        return script.script_buffer.data() + std::string(script.script_buffer.data(), script.script_buffer_length).find(text);
    };
    EXPECT_TRUE(h.engine().statementDecodedAt(at("add %1,1")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at("if %1")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at("mov %2")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at("next")));
    // The line end before next, and below it the colon before inc, are positions of their own.
    // Execution goes on from there after the preceding statement, so they must be held as well as
    // the places where a command name begins.
    EXPECT_TRUE(h.engine().statementDecodedAt(at("\nnext")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at(": inc")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at("sub %seven")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at("mov $3")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at("add $3")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at("len %8")));
    EXPECT_TRUE(h.engine().statementDecodedAt(at("if $3")));
    // The loop sets $3 to "a" and doubles it on each pass, so its length is 2 every time and the
    // comparison with "aa" raises %10 on all three passes.
    EXPECT_EQ(h.var(8), 2);
    EXPECT_EQ(h.var(10), 3);
    EXPECT_FALSE(h.engine().statementDecodedAt(at("mov $4")));  // a variable numbered by a variable
    // The second operand is an expression, %1*2, which is read on each pass.
    EXPECT_FALSE(h.engine().statementDecodedAt(at("add %4")));
}
