// Variables and expressions: integer and string expressions, references, limits, arrays, number
// formatting per build, the reset, and the fatal errors of the readers.
#include <gtest/gtest.h>

#include <climits>

#include "script/ScriptChars.h"
#include "script/ScriptHandler.h"
#include "script/ScriptTestSupport.h"
#include "text/Encoding.h"

namespace {

// A store positioned on `text`, with %0 = 7, %1 = -3, %2 = 0, $3 = "three", the alias ten = 10,
// the string alias name = "Taro", and ?0[3][4] declared with ?0[1][2] = 42.
void prepare(ScriptHandler& script, const std::string& text)
{
    // The declaration goes on a line of its own ahead of the text, because declareDim reads from
    // the start of the loaded script. A failed assertion in this void helper returns only from the
    // helper; the calling test runs on.
    loadText(script, "?0[3][4]\n" + text + "\n");
    ASSERT_TRUE(script.declareDim());
    // Moves from the declaration line to the text under test, so the caller's first read starts
    // exactly at the first character of text.
    script.skipLine();
    script.variable_data[0].num = 7;
    script.variable_data[1].num = -3;
    script.variable_data[3].str = "three";
    script.addNumAlias("ten", 10);
    script.addStrAlias("name", "Taro");
    // A declared [4] holds indices 0 to 4, so a row is five elements wide and ?0[1][2] sits at 1 *
    // 5 + 2 = 7.
    script.array_variables[0].data[1 * 5 + 2] = 42;
}

// Returns the unread part of the current line. Cutting at the newline keeps the line end that
// prepare adds out of the comparisons, so an argument read to its end gives an empty string.
std::string rest(const ScriptHandler& script)
{
    const char* next = script.getNext();
    return std::string(next, strcspn(next, "\n"));
}

// A fatal script error ends the process, so the read runs in a child and the parent inspects its
// exit status and output. The value is printed so that a read which unexpectedly succeeds shows up
// as different output.
ChildRun readIntInChild(const std::string& text)
{
    return runInChild([&] {
        ScriptHandler script;
        prepare(script, text);
        printf("%d", script.readInt());
    });
}

}  // namespace

TEST(Expression, EvaluatesLeftToRightWithTwoPrecedenceLevels)
{
    // Multiplication, division and mod bind tighter than plus and minus, and equal levels run from
    // the left: 3-4*5-6 is 3-20 = -17, then -17-6 = -23, and 10/2*3 is 5*3 = 15, not 10/6. Where
    // an operator is not accepted, the reader stops in front of it and returns what it has so far,
    // so value and rest have to be checked together.
    struct Case {
        std::string text;
        int value;
        std::string rest;  // what the reader leaves for the next argument
    } cases[] = {
        {"2*3+4*5", 26, ""},
        {"3-4*5-6", -23, ""},
        {"10/2*3", 15, ""},
        {"-(1+2)*3", -9, ""},
        {"7 mod 3", 1, ""},
        {"1+2*3", 7, ""},
        {"(1+2)*3", 9, ""},
        {"-2*3", -6, ""},
        {"1-2*3+4", -1, ""},
        {"1+2*3*4-5", 20, ""},
        {"( 1 + 2 ) * 3", 9, ""},
        {"-7/2", -3, ""},             // toward zero
        {"-7 mod 3", -1, ""},         // the sign of the dividend
        {"%0 mod(2)", 7, "mod(2)"},   // mod before a parenthesis is no operator
        {"%0 mod%0", 0, ""},
        {"5*-3", 5, "*-3"},           // no unary minus after an operator
        {"7 mod -3", 7, "mod -3"},
        {"ten+1", 11, ""},
        {"unknown+1", 0, "unknown+1"},  // an unknown alias is a missing operand
        {"12ab", 12, "ab"},
        {"%%2", 7, ""},                 // the variable numbered by %2 (0)
        {"%-1", 6, ""},                 // %0 minus 1: the minus is not part of the operand
        {"%5000", 0, ""},
        {"?0[1][2]*2", 84, ""},
        {"?0[1] [2]", 0, "[2]"},        // a blank ends the index groups
        {"?0[ 1 ][ 2 ]", 42, ""},
        {"2147483647+1", INT_MIN, ""},  // 32-bit arithmetic wraps
        {"2147483648", INT_MIN, ""},
        {"(-2147483648)/(-1)", INT_MIN, ""},
        {"(-2147483648) mod (-1)", 0, ""},
        {"1 ,2", 1, "2"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        // A fresh handler for each case, since reading moves the position and overwrites the
        // current variable.
        ScriptHandler script;
        prepare(script, c.text);
        EXPECT_EQ(script.readInt(), c.value) << c.text;
        EXPECT_EQ(rest(script), c.rest) << c.text;
    }
}

TEST(Expression, AfterAnOperatorTheResultIsNoLongerAVariable)
{
    // An operator turns the result into a constant: %5 can still be assigned to, %5+0 cannot, even
    // though the value is the same. An alias in place of a number is a constant from the start.
    struct Case {
        std::string text;
        int type;
        int var_no;
    } cases[] = {
        {"%5", VAR_INT, 5}, {"%5+0", VAR_INT | VAR_CONST, 5}, {"5", VAR_INT | VAR_CONST, 0}, {"ten", VAR_INT | VAR_CONST, 0},
    };
    for (const Case& c : cases) {
        ScriptHandler script;
        prepare(script, c.text);
        script.readInt();
        EXPECT_EQ(script.current_variable.type, c.type) << c.text;
        // The variable number is compared only for a true reference; the number listed in the
        // constant rows is not checked.
        if (c.type == VAR_INT) EXPECT_EQ(script.current_variable.var_no, c.var_no) << c.text;
    }
}

// An argument of one number or %number (or an alias in their place) is read by a shorter path
// than a whole expression; both
// must leave the same value, reference and position.
TEST(Expression, LoneOperandsReadAsTheExpressionReaderReadsThem)
{
    // The texts mix operands that really stand alone with ones that only begin that way, such as
    // "%0 mod 2" or "5 -1". The short path must notice what follows the operand and hand over to
    // the full reader; otherwise "5 -1" would give 5 instead of 4.
    const char* const texts[] = {"5", "%1", "%1 ,2", "  %0\t, x", "12ab", "%5000", "007", "4294967297",
                                 "%1 > 2", "2 mov %2,%1", "%0 mod(2)", "%0 mod 2", "3 mod%0", "5 -1", "%1*2",
                                 "%0/2", "1 + 1", "%%2", "%-1", "ten", "%ten", "TEN ,3", "ten+1", "%ten mod 2",
                                 "tens", "%nothing", "ten(", "% ten"};
    for (const char* text : texts) {
        // Two handlers prepared alike, because each reader changes the position and the current
        // variable and both have to start from the same state.
        ScriptHandler by_argument, by_expression;
        prepare(by_argument, text);
        prepare(by_expression, text);
        int value = by_argument.readInt();
        const char* buf = skipBlanks(by_expression.getNext());
        // parseIntExpression advances buf past what it read, but it leaves the blanks and the
        // comma that readInt also consumes. Those are skipped by hand below before the positions
        // are compared.
        EXPECT_EQ(value, by_expression.parseIntExpression(buf)) << text;
        EXPECT_EQ(by_argument.current_variable.type, by_expression.current_variable.type) << text;
        EXPECT_EQ(by_argument.current_variable.var_no, by_expression.current_variable.var_no) << text;
        // the argument tail after the expression: blanks, and one comma with its blanks
        const char* tail = skipBlanks(buf);
        bool comma = *tail == ',';
        if (comma) tail = skipBlanks(tail + 1);
        // Offsets are compared instead of pointers, since each handler holds its own script text.
        // For "%1 ,2" both must stand at the 2.
        EXPECT_EQ(by_argument.getOffset(by_argument.getNext()), by_expression.getOffset(tail)) << text;
        // Only the comma bit is tested; the end status is a set of flags and may carry others.
        EXPECT_EQ((by_argument.getEndStatus() & END_COMMA) != 0, comma) << text;
    }
}

TEST(Expression, FaultsAreFatalScriptErrors)
{
    // Index bounds follow the declared sizes: ?0[3][4] accepts 0 to 3 and 0 to 4, so a first index
    // of 4 and a second index of 5 are the smallest that fail. The rows with 100000 opening
    // characters require a regular script error for deep recursion, not a crash from an exhausted
    // stack.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"(1+2", ") is not found.\n"},
        {"?0[1", "parseArray: no ']' is found."},
        {"?9[0]", "Array No. is not declared."},
        {"?0[4][0]", "dim[i] <= array.dim[i]."},
        {"?0[0][5]", "dim[i] <= array.dim[i]."},
        {"?0[-1][0]", "dim[i] <= array.dim[i]."},
        {"1/0", "calcArithmetic: division by zero."},
        {"1 mod %2", "calcArithmetic: modulo by zero."},
        {std::string(100000, '(') + "1", "the expression nests too deeply."},
        {std::string(100000, '%') + "1", "the expression nests too deeply."},
        {std::string(100000, '?') + "0", "the expression nests too deeply."},
    };
    for (const Case& c : cases) {
        ChildRun run = readIntInChild(c.text);
        // Status and exact message are both checked, so a child that dies in some other way does
        // not pass. The text is cut to 20 characters to keep failure reports short for the huge
        // inputs.
        EXPECT_EQ(run.exit_status, 255) << c.text.substr(0, 20);
        EXPECT_EQ(run.output, scriptError(c.message)) << c.text.substr(0, 20);
    }
}

TEST(Variables, ReferencesNameTheirTarget)
{
    // Numbers outside 0 to 4095 are redirected to record 4096, whether written directly (%5000) or
    // reached through a variable (%%1, which asks for variable -3). A plain number is no
    // reference: the type is VAR_NONE and the text stays unread.
    struct Case {
        std::string text;
        int type;
        int var_no;
        std::vector<int> indices;
        std::string rest;
    } cases[] = {
        {"%5,1", VAR_INT, 5, {}, "1"},
        {"%5000", VAR_INT, 4096, {}, ""},
        {"%%0", VAR_INT, 7, {}, ""},
        {"%%1", VAR_INT, 4096, {}, ""},  // %1 holds -3: the spare record
        {"$3", VAR_STR, 3, {}, ""},
        {"?0[1][2]", VAR_ARRAY, 0, {1, 2}, ""},
        {"?0 [1][ 2 ]", VAR_ARRAY, 0, {1, 2}, ""},
        {"?0[1] [2]", VAR_ARRAY, 0, {1}, "[2]"},
        {"i%5", VAR_INT | VAR_PTR, 5, {}, ""},
        {"f$5", VAR_STR | VAR_PTR, 5, {}, ""},
        {"5", VAR_NONE, 0, {}, "5"},
        {"%ten,1", VAR_INT, 10, {}, "1"},
        {"$TEN", VAR_STR, 10, {}, ""},
        {"i%ten", VAR_INT | VAR_PTR, 10, {}, ""},
        {"%nothing", VAR_INT, 0, {}, "nothing"},  // not an alias: the name stays unread
    };
    for (const Case& c : cases) {
        ScriptHandler script;
        prepare(script, c.text);
        script.readVariable();
        EXPECT_EQ(script.current_variable.type, c.type) << c.text;
        if (c.type != VAR_NONE) EXPECT_EQ(script.current_variable.var_no, c.var_no) << c.text;
        // Asserted, not merely expected, so the test stops before comparing indices that were not
        // read.
        ASSERT_EQ(script.current_variable.array.num_dim, static_cast<int>(c.indices.size())) << c.text;
        for (size_t i = 0; i < c.indices.size(); ++i) EXPECT_EQ(script.current_variable.array.dim[i], c.indices[i]);
        EXPECT_EQ(rest(script), c.rest) << c.text;
    }
}

TEST(Variables, RereadStartsAtTheArgumentJustRead)
{
    ScriptHandler script;
    // %5 is 0 in a fresh store, so the first read gives 0+1 = 1 and moves on to the 2. Passing
    // true goes back to the start of that argument; a normal read would meet the 2 and find no
    // variable.
    prepare(script, "%5+1,2");
    EXPECT_EQ(script.readInt(), 1);
    script.readVariable(true);
    EXPECT_EQ(script.current_variable.type, VAR_INT);
    EXPECT_EQ(script.current_variable.var_no, 5);
}

TEST(Variables, SpareRecordTakesEveryNumberOutOfRange)
{
    ScriptHandler script;
    // Three different spellings of an out-of-range number. The value stored through the first must
    // be seen through the other two, which shows that they share one record.
    prepare(script, "%5000,%%1,%4096");
    script.readVariable();
    script.setInt(script.current_variable, 1);
    EXPECT_EQ(script.readInt(), 1);
    EXPECT_EQ(script.readInt(), 1);
    EXPECT_EQ(script.variable_data[VARIABLE_RANGE].num, 1);

    // The variable number itself is in range and only the offset takes it out: 4095 + 1 = 4096.
    // The range check therefore has to apply to the sum.
    VariableInfo last{VAR_INT, 4095, {}};
    script.setInt(last, 9, 1);  // one past the last variable
    EXPECT_EQ(script.variable_data[VARIABLE_RANGE].num, 9);
}

TEST(Variables, LimitsKeepValuesOutOfRange)
{
    ScriptHandler script;
    VariableData& v = script.variable_data[10];
    v.num_limit_flag = true;
    v.num_limit_lower = 0;
    v.num_limit_upper = 100;
    script.setNumVariable(10, 150);
    // The value is not cut down to the upper limit: after 150 the variable reads 0, not 100. Both
    // limits are inclusive, so 100 itself is stored further down.
    EXPECT_EQ(v.num, 0);
    script.setNumVariable(10, -1);
    EXPECT_EQ(v.num, 0);
    script.setNumVariable(10, 100);
    EXPECT_EQ(v.num, 100);
}

TEST(Arrays, DeclaredRowMajorWithOffsets)
{
    ScriptHandler script;
    prepare(script, "");
    const ArrayVariable& array = script.array_variables[0];
    EXPECT_EQ(array.num_dim, 2);
    // Each dimension is kept as the declared number plus one, because the declared number is the
    // highest valid index: 4 * 5 = 20 elements.
    EXPECT_EQ(array.dim[0], 4);
    EXPECT_EQ(array.dim[1], 5);
    EXPECT_EQ(array.data.size(), 20u);

    // The offset is added to the last index: 3 * 5 + 3 + 1 = 19, the same element that indices {3,
    // 4} reach without an offset.
    VariableInfo element{VAR_ARRAY, 0, {{3, 3}, 2}};
    script.setInt(element, 5, 1);  // ?0[3][4], the last element
    EXPECT_EQ(array.data[19], 5);
    EXPECT_EQ(script.getIntVariable({VAR_ARRAY, 0, {{3, 4}, 2}}), 5);
    EXPECT_EQ(script.getIntVariable({VAR_ARRAY, 0, {{1}, 1}}), 0);  // a missing index is 0: ?0[1][0]
    // Reading a string reference as an integer gives 0 without an error, while writing an integer
    // to one is fatal, as the second child run below shows.
    EXPECT_EQ(script.getIntVariable({VAR_STR, 3, {}}), 0);

    // Index 4 plus offset 1 gives 5, one past the end of the last dimension, so the write must end
    // in an error before it touches memory behind the array.
    ChildRun run = runInChild([] {
        ScriptHandler s;
        prepare(s, "");
        s.setInt({VAR_ARRAY, 0, {{3, 4}, 2}}, 1, 1);
    });
    EXPECT_EQ(run.output, scriptError("dim[i-1] <= array.dim[i-1] + offset."));
    run = runInChild([] {
        ScriptHandler s;
        s.setInt({VAR_STR, 3, {}}, 1);
    });
    EXPECT_EQ(run.output, scriptError("setInt: no variables."));
}

TEST(Arrays, BadDeclarationsAreFatal)
{
    // With 100001 * 100001 elements, about ten thousand million, the product no longer fits 32
    // bits, so the size check must not rely on a wrapped int.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"?1", "dim: no dimension is declared."},
        {"?1[-2]", "dim: a dimension is declared with a negative size."},
        {"?1[100000][100000]", "dim: the array is too large."},
        {[] {
             // Every [0] is a dimension of one element, so the total size stays 1 and only the
             // number of dimensions can trigger the error.
             std::string text = "?1";
             for (int i = 0; i < 21; ++i) text += "[0]";
             return text;
         }(),
         "dim: more than 20 dimensions are declared."},
    };
    for (const Case& c : cases) {
        ChildRun run = runInChild([&] {
            ScriptHandler script;
            loadText(script, c.text + "\n");
            (void)script.declareDim();
        });
        EXPECT_EQ(run.exit_status, 255) << c.text;
        EXPECT_EQ(run.output, scriptError(c.message)) << c.text;
    }

    ScriptHandler script;
    // The smallest declaration has one element. declareDim stops right after the last bracket and
    // leaves the blank and the comma, unlike the argument readers, which consume them.
    loadText(script, "?7[0] , x\n");
    EXPECT_TRUE(script.declareDim());
    EXPECT_EQ(script.array_variables[0].data.size(), 1u);
    EXPECT_EQ(rest(script), " , x");
}

TEST(Arrays, AllArraysTogetherStayWithinTheirBudget)
{
    ScriptHandler script;
    // An array takes its declared number plus one. The first four add up to 4 * 16777216 - 6
    // elements and ?4[4] takes 5, which leaves exactly one element of the budget.
    loadText(script, "?0[16777215] ?1[16777215] ?2[16777209] ?3[16777215] ?4[4] ?5[1] ?6[0]\n");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(script.declareDim()) << "?" << i;
    const size_t budget = ARRAY_BUDGET_BYTES / sizeof(int);
    EXPECT_EQ(script.array_elements_declared, budget - 1);
    // Running out of budget is reported by a false return, not by ending the program as a faulty
    // declaration does, so callers have to check the result.
    EXPECT_FALSE(script.declareDim()) << "?5 has two elements, one more than is left";
    EXPECT_EQ(script.array_variables.size(), 5u) << "a refused array is not declared";
    // Loading a new text keeps the arrays and their element count, so ?6 competes for the single
    // element still left.
    loadText(script, "?6[0]\n");
    EXPECT_TRUE(script.declareDim()) << "the last element of the budget";
    EXPECT_EQ(script.array_elements_declared, budget);

    // The reset frees the arrays and with them the budget.
    script.reset();
    loadText(script, "?0[16777215]\n");
    EXPECT_TRUE(script.declareDim());
    EXPECT_EQ(script.array_elements_declared, 16777216u);
}

TEST(Arrays, MoreThanTwentyIndexGroupsAreReadAndIgnored)
{
    ScriptHandler script;
    // Twenty-two groups in all, more than the 20 that a reference can store. The surplus ones must
    // still be consumed, or the next argument would start at a bracket. Their value 9 is not
    // checked against any bound, because the array has only two dimensions.
    std::string reference = "?0[1][2]";
    for (int i = 0; i < 20; ++i) reference += "[9]";
    prepare(script, reference + ",x");
    EXPECT_EQ(script.readInt(), 42);
    EXPECT_EQ(rest(script), "x");
}

TEST(StringExpression, ReadsQuotedTextsVariablesColoursAndAliases)
{
    // Backquoted text is recognised only in some builds, so the expected value, type and rest
    // depend on this flag. Where it is recognised, the opening backquote stays in the value and
    // the closing one is dropped; elsewhere nothing is read.
    bool one_byte = buildEncoding().backquote_text;
    // The type tells the sources apart: quoted texts and aliases are constants, $ variables keep
    // their reference, and colours report VAR_NONE although they have a value. A colour takes
    // seven characters without looking at them, so in "#FF00,1" the comma becomes part of the
    // value and no longer separates arguments.
    struct Case {
        std::string text;
        std::string value;
        int type;
        std::string rest;
    } cases[] = {
        {"\"abc\",1", "abc", VAR_CONST, "1"},
        {"\"a;b:c", "a;b:c", VAR_CONST, ""},  // an unclosed quote ends at the line end
        {"$3", "three", VAR_STR, ""},
        {"$9", "", VAR_STR, ""},
        {"#FF0000", "#FF0000", VAR_NONE, ""},
        {"#FF00,1", "#FF00,1", VAR_NONE, ""},  // seven characters, whatever they are
        {"name", "Taro", VAR_CONST, ""},
        {"NAME", "Taro", VAR_CONST, ""},
        {"", "", VAR_NONE, ""},
        {"`Hi there`", one_byte ? "`Hi there" : "", one_byte ? VAR_CONST : VAR_NONE, one_byte ? "" : "`Hi there`"},
    };
    for (const Case& c : cases) {
        ScriptHandler script;
        prepare(script, c.text);
        EXPECT_EQ(std::string(script.readStr()), c.value) << c.text;
        EXPECT_EQ(script.current_variable.type, c.type) << c.text;
        EXPECT_EQ(rest(script), c.rest) << c.text;
    }
    ScriptHandler script;
    prepare(script, "`x`");
    script.readStr();
    EXPECT_EQ(script.getEndStatus() & END_1BYTE_CHAR, one_byte ? END_1BYTE_CHAR : 0);
}

TEST(StringExpression, FileLogConditionalChoosesByWhatWasShown)
{
    ScriptHandler script;
    // The form is a file name in parentheses followed by two strings: the first is chosen if the
    // file is in the log, the second if not. The operand that is not chosen must be read too, so
    // that the position ends up behind both.
    prepare(script, "(\"cg/a.bmp\") \"seen\" \"new\",( \"cg/b.bmp\" ) $3 name");
    // Logged with other case and another separator than the script uses, so the lookup succeeds
    // only if both spellings are brought to the same form.
    script.findAndAddLog(script.file_log, "CG\\A.BMP", true);
    EXPECT_STREQ(script.readStr(), "seen");
    EXPECT_EQ(script.getEndStatus(), END_COMMA);
    EXPECT_STREQ(script.readStr(), "Taro");
}

TEST(StringExpression, FaultsEndTheProgram)
{
    // The complete output is listed here, because the message for an unknown alias is printed bare
    // while the others go through the script error format. The exit status is 255 in either case.
    struct Case {
        std::string text;
        std::string output;
    } cases[] = {
        {"(\"a\" \"b\" \"c\"", scriptError("parseStr: ) is not found.")},
        {"1abc", scriptError("parseStr: number is not allowed for the first letter of str alias.")},
        {"nosuch", "can't find str alias for nosuch...\n"},
        {std::string(100000, '(') + "\"a\"", scriptError("the expression nests too deeply.")},
    };
    for (const Case& c : cases) {
        ChildRun run = runInChild([&] {
            ScriptHandler script;
            prepare(script, c.text);
            script.readStr();
        });
        EXPECT_EQ(run.exit_status, 255) << c.text.substr(0, 20);
        EXPECT_EQ(run.output, c.output) << c.text.substr(0, 20);
    }
}

TEST(Aliases, FirstDefinitionWinsAndLongNamesWork)
{
    ScriptHandler script;
    // Far longer than an ordinary name, so a reader with a short fixed name buffer would fail
    // here. The same name is defined as a number and as a string; the two kinds do not clash, and
    // the reader called decides which one applies.
    std::string long_name(700, 'k');
    script.addNumAlias("dup", 1);
    script.addNumAlias("DUP", 2);
    script.addNumAlias(long_name.c_str(), 3);
    script.addStrAlias(long_name.c_str(), "long");
    loadText(script, "dup+" + long_name + "," + long_name + "\n");
    // Names ignore case, so DUP is a repeat of dup and its 2 is discarded: 1 + 3 = 4.
    EXPECT_EQ(script.readInt(), 4);
    EXPECT_STREQ(script.readStr(), "long");
}

TEST(NumberFormat, WidthPadsOrDropsLowDigits)
{
    // Written with ASCII forms; each build replaces them by its own space, minus and digits.
    struct Case {
        // The width counts the minus as a column, and digits are kept from the left: -123 in three
        // columns gives -12, and -5 in one column only the minus. A width of -1 means as many
        // columns as needed. INT_MIN is included because its magnitude does not fit an int.
        int value;
        int width;
        std::string ascii;
    } cases[] = {
        {987, 2, "98"},  {-5, 4, "  -5"}, {0, -1, "0"},  {-12, -1, "-12"}, {42, 5, "   42"},
        {-123, 3, "-12"}, {-5, 1, "-"},   {5, 0, ""},    {INT_MIN, -1, "-2147483648"},
        {INT_MAX, -1, "2147483647"},      {INT_MIN, 12, " -2147483648"},
    };
    const Encoding& enc = buildEncoding();
    for (const Case& c : cases) {
        std::string expected;
        // Builds the expected bytes one character at a time. A digit is the build's zero with the
        // digit value added to its last byte; with the Shift-JIS zero 82 4F, a 5 becomes 82 54.
        for (char ch : c.ascii) {
            if (ch == ' ') expected += enc.number_space;
            else if (ch == '-') expected += enc.number_minus;
            else expected += std::string(enc.number_zero.substr(0, enc.number_zero.size() - 1)) +
                             static_cast<char>(enc.number_zero.back() + (ch - '0'));
        }
        ScriptHandler script;
        // The existing x must survive: the number is appended to the buffer, and the return value
        // counts only the added bytes, not the columns.
        std::string buffer = "x";
        EXPECT_EQ(script.getStringFromInteger(buffer, c.value, c.width), static_cast<int>(expected.size())) << c.ascii;
        EXPECT_EQ(buffer, "x" + expected) << c.ascii;
    }
}

TEST(NumberFormat, EachBuildWritesItsOwnCharacters)
{
    ScriptHandler script;
    std::string buffer;
    script.getStringFromInteger(buffer, -5, 3);
    const Encoding& enc = buildEncoding();
    // Literal bytes, so a wrong entry in the encoding itself is noticed, which the test above
    // could not see as it derives its expectations from that encoding. The three columns take six
    // bytes in the two-byte builds.
    if (enc.isShiftJis()) EXPECT_EQ(buffer, "\x81\x40\x81\x7C\x82\x54");
    if (enc.isKorean()) EXPECT_EQ(buffer, "\xA1\xA1\xA3\xAD\xA3\xB5");
    if (enc.isOneByte()) EXPECT_EQ(buffer, " -5");
}

TEST(Reset, ClearsVariablesArraysAliasesLogsAndFlags)
{
    ScriptHandler script;
    prepare(script, "");
    // The last ordinary variable; together with variable 0 it shows that the reset covers the
    // whole range up to the spare record.
    script.variable_data[4095].num_limit_flag = true;
    script.variable_data[VARIABLE_RANGE].num = 5;
    script.variable_data[VARIABLE_RANGE].str = "spare";
    script.setClickstr("\x81\x41");
    // Each flag is set to the opposite of its value after a reset, hence true for these four and
    // false for text_flag; otherwise the checks below would pass without any reset.
    script.textgosub_flag = script.linepage_flag = script.kidokuskip_flag = script.kidoku = true;
    script.text_flag = false;
    script.end_status = END_COMMA;
    script.findAndAddLog(script.label_log, "start", true);
    script.findAndAddLog(script.file_log, "a.bmp", true);

    script.reset();
    EXPECT_EQ(script.variable_data[0].num, 0);
    EXPECT_EQ(script.variable_data[3].str, "");
    EXPECT_FALSE(script.variable_data[4095].num_limit_flag);
    EXPECT_EQ(script.variable_data[VARIABLE_RANGE].num, 5);  // the spare record keeps its contents
    EXPECT_EQ(script.variable_data[VARIABLE_RANGE].str, "spare");
    EXPECT_TRUE(script.array_variables.empty());
    EXPECT_TRUE(script.num_aliases.empty());
    EXPECT_TRUE(script.str_aliases.empty());
    EXPECT_EQ(script.label_log.num_logs(), 0);
    EXPECT_EQ(script.file_log.num_logs(), 0);
    EXPECT_EQ(script.checkClickstr("\x81\x41"), 0);
    EXPECT_FALSE(script.textgosub_flag || script.linepage_flag || script.kidokuskip_flag || script.kidoku);
    EXPECT_TRUE(script.text_flag);
    EXPECT_EQ(script.end_status, END_NONE);
}

TEST(ReadStateLogs, NamesAreNormalisedAndKeptOnce)
{
    ScriptHandler script;
    // With false the call only looks the name up: it returns null and adds nothing, which the
    // final count of one confirms.
    EXPECT_EQ(script.findAndAddLog(script.file_log, "/cg/a.bmp", false), nullptr);
    const std::string* added = script.findAndAddLog(script.file_log, "/cg/a.bmp", true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(*added, "\\CG\\A.BMP");
    // The same pointer comes back, so a repeated add finds the existing entry and does not store a
    // second one. A name already in normal form is left unchanged by the conversion.
    EXPECT_EQ(script.findAndAddLog(script.file_log, "\\CG\\A.BMP", true), added);
    EXPECT_EQ(script.file_log.num_logs(), 1);
}
