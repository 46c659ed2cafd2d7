// ScriptParser's command table and the commands that need no screen: jumps and subroutines,
// conditions and loops, assignment and arithmetic, strings, and the define-only declarations.
// The archive commands are in ScriptParser_archive.cpp, the configuration commands of the define
// section in ScriptParser_define.cpp.
#include "script/ScriptParser.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numbers>

#include "script/ScriptChars.h"
#include "script/Comparison.h"

// Maps command names to handlers that pull their arguments from script_h in script order and
// return whether the line goes on or is skipped. Names that share a handler are told apart by the
// command name, which the handler checks before it reads an argument. Reading an argument can
// replace current_variable, so a target variable is first saved with pushVariable and the result
// is stored through pushed_variable. Subroutines and loops share the stack nest_infos, whose
// innermost entry holds the place to go back to. The table ends with an empty name and a null
// handler.
const ScriptParser::FuncLUT ScriptParser::func_lut[] = {
    {"add", &ScriptParser::addCommand},
    {"arc", &ScriptParser::arcCommand},
    {"atoi", &ScriptParser::atoiCommand},
    {"automode", &ScriptParser::defineFlagCommand},
    {"break", &ScriptParser::breakCommand},
    {"clickstr", &ScriptParser::clickstrCommand},
    {"clickvoice", &ScriptParser::clickvoiceCommand},
    {"cmp", &ScriptParser::cmpCommand},
    {"cos", &ScriptParser::trigonometryCommand},
    {"date", &ScriptParser::dateCommand},
    {"dec", &ScriptParser::decCommand},
    {"defaultfont", &ScriptParser::defaultfontCommand},
    {"defaultspeed", &ScriptParser::defaultspeedCommand},
    {"defmp3vol", &ScriptParser::defineNumberCommand},
    {"defsevol", &ScriptParser::defineNumberCommand},
    {"defsub", &ScriptParser::defsubCommand},
    {"defvoicevol", &ScriptParser::defineNumberCommand},
    {"dim", &ScriptParser::dimCommand},
    {"div", &ScriptParser::arithmeticCommand},
    {"effect", &ScriptParser::effectCommand},
    {"effectblank", &ScriptParser::defineNumberCommand},
    {"effectcut", &ScriptParser::defineFlagCommand},
    {"filelog", &ScriptParser::filelogCommand},
    {"for", &ScriptParser::forCommand},
    {"getparam", &ScriptParser::getparamCommand},
    {"gosub", &ScriptParser::gosubCommand},
    {"goto", &ScriptParser::gotoCommand},
    {"globalon", &ScriptParser::globalonCommand},
    {"humanz", &ScriptParser::defineNumberCommand},
    {"if", &ScriptParser::ifCommand},
    {"inc", &ScriptParser::incCommand},
    {"intlimit", &ScriptParser::intlimitCommand},
    {"itoa", &ScriptParser::itoaCommand},
    {"itoa2", &ScriptParser::itoaCommand},
    {"kidokumode", &ScriptParser::kidokumodeCommand},
    {"kidokuskip", &ScriptParser::kidokuskipCommand},
    {"labellog", &ScriptParser::labellogCommand},
    {"len", &ScriptParser::lenCommand},
    {"linepage", &ScriptParser::linepageCommand},
    {"linepage2", &ScriptParser::linepageCommand},
    {"loadgosub", &ScriptParser::textgosubCommand},
    {"lookbackcolor", &ScriptParser::lookbackcolorCommand},
    {"lookbacksp", &ScriptParser::lookbackspCommand},
    {"maxkaisoupage", &ScriptParser::defineNumberCommand},
    {"menuselectcolor", &ScriptParser::menuselectcolorCommand},
    {"menuselectvoice", &ScriptParser::menuselectvoiceCommand},
    {"menusetwindow", &ScriptParser::menusetwindowCommand},
    {"mid", &ScriptParser::midCommand},
    {"mod", &ScriptParser::arithmeticCommand},
    {"mode_ext", &ScriptParser::defineFlagCommand},
    {"mode_saya", &ScriptParser::defineFlagCommand},
    {"mov", &ScriptParser::movCommand},
    {"mov10", &ScriptParser::movCommand},
    {"mov3", &ScriptParser::movCommand},
    {"mov4", &ScriptParser::movCommand},
    {"mov5", &ScriptParser::movCommand},
    {"mov6", &ScriptParser::movCommand},
    {"mov7", &ScriptParser::movCommand},
    {"mov8", &ScriptParser::movCommand},
    {"mov9", &ScriptParser::movCommand},
    {"movl", &ScriptParser::movCommand},
    {"mul", &ScriptParser::arithmeticCommand},
    {"next", &ScriptParser::nextCommand},
    {"notif", &ScriptParser::ifCommand},
    {"numalias", &ScriptParser::numaliasCommand},
    {"pretextgosub", &ScriptParser::textgosubCommand},
    {"return", &ScriptParser::returnCommand},
    {"rmenu", &ScriptParser::rmenuCommand},
    {"roff", &ScriptParser::defineFlagCommand},
    {"rubyoff", &ScriptParser::rubyoffCommand},
    {"rubyon", &ScriptParser::rubyonCommand},
    {"sar", &ScriptParser::zlaCommand},
    {"savename", &ScriptParser::savenameCommand},
    {"savenumber", &ScriptParser::defineNumberCommand},
    {"selectcolor", &ScriptParser::selectcolorCommand},
    {"selectvoice", &ScriptParser::selectvoiceCommand},
    {"shadedistance", &ScriptParser::shadedistanceCommand},
    {"sin", &ScriptParser::trigonometryCommand},
    {"skip", &ScriptParser::skipCommand},
    {"soundpressplgin", &ScriptParser::soundpressplginCommand},
    {"spi", &ScriptParser::soundpressplginCommand},
    {"stralias", &ScriptParser::straliasCommand},
    {"sub", &ScriptParser::arithmeticCommand},
    {"tan", &ScriptParser::trigonometryCommand},
    {"textgosub", &ScriptParser::textgosubCommand},
    {"time", &ScriptParser::timeCommand},
    {"transmode", &ScriptParser::transmodeCommand},
    {"underline", &ScriptParser::underlineCommand},
    {"useescspc", &ScriptParser::useescspcCommand},
    {"usewheel", &ScriptParser::defineFlagCommand},
    {"versionstr", &ScriptParser::versionstrCommand},
    {"windowback", &ScriptParser::defineFlagCommand},
    {"windoweffect", &ScriptParser::windoweffectCommand},
    {"zenkakko", &ScriptParser::defineFlagCommand},
    {"zl2", &ScriptParser::zlaCommand},
    {"zl3", &ScriptParser::zlaCommand},
    {"zla", &ScriptParser::zlaCommand},
    {"zladir", &ScriptParser::zladirCommand},
    {"", nullptr},
};

namespace {

// The cursor moves past the blanks and the operator only when one is found; on a null result
// next_script is left as it was.
const ComparisonOperator* readComparisonOperator(ScriptHandler& script_h)
{
    const char* p = skipBlanks(script_h.next_script);
    const ComparisonOperator* op = comparisonOperatorAt(p);
    if (op)
        script_h.next_script = p + op->text.size();
    return op;
}

int clampToInt(double value)
{
    // The test is negated so that NaN, for which every ordered comparison is false, also enters
    // this branch. NaN gives 0, anything at or below INT_MIN gives INT_MIN.
    if (!(value > INT_MIN))
        return value != value ? 0 : INT_MIN;
    if (value >= INT_MAX)
        return INT_MAX;
    // Only values strictly between the two limits get here, so the cast is defined; it drops the
    // fraction toward zero.
    return static_cast<int>(value);
}

}  // namespace

// Reads a number from the start of the text and ignores what follows it: "12abc" gives 12, while
// "abc" or an empty text gives 0.
int leadingDecimal(const char* text)
{
    const char* p = text;
    while (isBlank(*p) || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long value = 0;
    for (; isDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // The cap is 2147483648, one above INT_MAX, because "-2147483648" needs that magnitude
        // before the sign is applied. Capping after each digit keeps the next multiplication by
        // ten well inside long long.
        if (value > 1LL + INT_MAX)
            value = 1LL + INT_MAX;  // saturate instead of overflowing
    }
    if (negative)
        value = -value;
    // Only a positive value can still be too large here: "2147483648" becomes 2147483647, while
    // the same digits with a minus sign fit exactly.
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Returns a copy without the leading '*', so the name stays valid while the caller reads on in the
// script.
std::string ScriptParser::readLabelName()
{
    const char* label = script_h.readLabel();
    return label[0] == '*' ? label + 1 : label;
}

// Only var_no selects the slot and the type in info is not consulted, so the caller must pass a
// string variable.
void ScriptParser::setStringVariable(const VariableInfo& info, const std::string& text)
{
    script_h.variable_data[static_cast<size_t>(info.var_no)].str = text;
}

void ScriptParser::appendStringVariable(const VariableInfo& info, const std::string& text)
{
    script_h.appendToStringVariable(info.var_no, text);
}

// Looks at the innermost entry only, so a return inside a for loop that is still open is an error
// even if a gosub lies further down the stack. The reference must not be used once the entry is
// popped.
NestInfo& ScriptParser::requireNest(int nest_mode, const char* message)
{
    if (nest_infos.empty() || nest_infos.back().nest_mode != nest_mode)
        errorAndExit(message);
    return nest_infos.back();
}

// ---- Jumps and subroutines

int ScriptParser::gotoCommand()
{
    setCurrentLabel(readLabelName().c_str());
    return RESULT_CONTINUE;
}

int ScriptParser::gosubCommand()
{
    std::string label = readLabelName();
    // getNext is called after the label has been read, so the position handed over as the return
    // point lies behind the argument.
    gosubReal(label.c_str(), script_h.getNext());
    return RESULT_CONTINUE;
}

int ScriptParser::returnCommand()
{
    NestInfo& info = requireNest(NEST_LABEL, "return: not in gosub");
    // The position is copied out first because pop_back destroys the entry that info refers to.
    const char* return_position = info.next_script;
    nest_infos.pop_back();
    jumpToAddress(return_position);
    return RESULT_CONTINUE;
}

int ScriptParser::skipCommand()
{
    long long line = static_cast<long long>(current_label_info.start_line) + current_line + script_h.readInt();
    if (line < 0)
        line = 0;
    if (line > INT_MAX)
        line = INT_MAX;
    jumpToAddress(script_h.getAddressByLine(static_cast<int>(line)));
    return RESULT_CONTINUE;
}

// Each round reads a destination here, switches to the caller's position in the innermost nest
// entry for the value, and switches back. With caller arguments 3,5 and destinations a,b, the
// first round stores 3 in a and the second 5 in b.
int ScriptParser::getparamCommand()
{
    requireNest(NEST_LABEL, "getpapam: not in a subroutine");
    bool caller_has_more = true;
    bool destinations_left = true;
    while (caller_has_more && destinations_left) {
        script_h.readVariable();
        // This has to be asked before pushCurrent, while the cursor is still in the subroutine's
        // own list; after the switch the same call answers for the caller's list.
        destinations_left = hasMoreArgs(script_h);
        script_h.pushVariable();
        VariableInfo destination = script_h.pushed_variable;
        script_h.pushCurrent(nest_infos.back().next_script);
        // A destination that is no variable still uses up one caller argument, which keeps the
        // following pairs aligned.
        if (destination.type == VAR_NONE) {
            script_h.skipToken();
        } else if (destination.type & VAR_PTR) {
            // A pointer destination receives the number of the caller's variable instead of its
            // value. The flag is cleared in the local copy so that setInt gets the plain type.
            destination.type &= ~VAR_PTR;
            script_h.readVariable();
            script_h.setInt(destination, script_h.current_variable.var_no);
        } else if (isNumeric(destination)) {
            script_h.setInt(destination, script_h.readInt());
        } else {
            setStringVariable(destination, script_h.readStr());
        }
        caller_has_more = hasMoreArgs(script_h);
        if (caller_has_more && !destinations_left)
            script_h.skipToken();
        // The caller's position is saved after each argument, so the next round continues there
        // and return resumes behind the arguments already taken. It must happen before popCurrent
        // brings back the subroutine's cursor.
        nest_infos.back().next_script = script_h.getNext();
        script_h.popCurrent();
    }
    // Either list may run out first: the caller's extra arguments are passed over (above) so that
    // return never runs one as a command, and extra destinations here keep their values.
    if (destinations_left)
        script_h.skipToken();
    return RESULT_CONTINUE;
}

// ---- Conditions and loops

bool ScriptParser::evaluateComparison()
{
    // The type of the left operand is known only after reading it, so it is tried as an integer
    // first. The start is kept so that a string operand can be read again from the same place.
    const char* left_start = script_h.getNext();
    int left = script_h.readInt();
    bool numeric = isNumeric(script_h.current_variable);
    std::string left_text;
    if (!numeric) {
        script_h.next_script = left_start;
        left_text = script_h.readStr();
    }
    const ComparisonOperator* op = readComparisonOperator(script_h);
    if (!op)
        return false;  // no comparison to make: the condition does not hold
    // The left operand alone decides the kind of comparison, and the right one is read to match.
    // Strings are compared by bytes, so "10" comes before "9", while the integers 10 and 9 compare
    // the other way round.
    int order = numeric ? ordering(left, script_h.readInt()) : byteOrdering(left_text, script_h.readStr());
    return comparisonHolds(*op, order);
}

bool ScriptParser::evaluateCondition(bool negate)
{
    bool condition;
    char first = *skipBlanks(script_h.next_script);
    // A cheap test of the first letter spares ordinary comparisons the two keyword lookups.
    bool may_be_check = first == 'f' || first == 'F' || first == 'l' || first == 'L';
    if (may_be_check && (script_h.compareString("fchk") || script_h.compareString("lchk"))) {
        bool file_check = script_h.compareString("fchk");
        // Both keywords are four characters long, so one step serves either.
        script_h.next_script += 4;
        std::string name;
        if (*skipBlanks(script_h.next_script) == '*')
            name = script_h.readLabel();
        else
            name = script_h.readStr();
        // The check holds when the lookup returns an entry. For lchk the first character, the '*'
        // of a label, is dropped: "*start" is looked up as "start". The test for an empty name
        // keeps that step from going beyond the terminator.
        if (file_check)
            condition = script_h.findAndAddLog(script_h.file_log, name.c_str(), false) != nullptr;
        else
            condition = !name.empty() && script_h.findAndAddLog(script_h.label_log, name.c_str() + 1, false) != nullptr;
    } else {
        condition = evaluateComparison();
    }
    return negate ? !condition : condition;
}

int ScriptParser::ifCommand()
{
    bool negate = script_h.isName("notif");
    bool result = true;
    for (;;) {
        // evaluateCondition stands on the left of && so that each condition is read even after an
        // earlier one failed, which keeps the cursor moving along the line. notif negates each
        // condition separately: "notif a & b" needs both a and b to be false.
        result = evaluateCondition(negate) && result;
        const char* p = script_h.next_script;
        if (*p != '&')
            break;
        // A run of '&' counts as one, so "&" and "&&" mean the same.
        while (*p == '&')
            ++p;
        script_h.next_script = p;
    }
    return result ? RESULT_CONTINUE : RESULT_SKIP_LINE;
}

// The limit is not tested here, only in nextCommand, so the body is entered at least once: a loop
// from 5 to 3 runs with 5, then next makes it 6 and ends it.
int ScriptParser::forCommand()
{
    nest_infos.push_back(NestInfo{NEST_FOR, nullptr, 0, 0, 1, {}, -1});

    script_h.readVariable();
    // Only a plain integer variable will do, because the nest entry remembers nothing but its
    // number.
    if (script_h.current_variable.type != VAR_INT)
        errorAndExit("for: no integer variable.");
    int var_no = script_h.current_variable.var_no;

    const char* p = skipBlanks(script_h.next_script);
    if (*p != '=')
        errorAndExit("for: no =");
    script_h.next_script = p + 1;
    // The start value is stored before the limit and step are read, so those expressions already
    // see the new value of the loop variable.
    script_h.setNumVariable(var_no, script_h.readInt());

    if (!script_h.compareString("to"))
        errorAndExit("for: no to");
    script_h.next_script += 2;
    int to = script_h.readInt();

    int step = 1;
    if (script_h.compareString("step")) {
        script_h.next_script += 4;
        step = script_h.readInt();
    }
    NestInfo& info = nest_infos.back();
    info.var_no = var_no;
    info.to = to;
    info.step = step;
    // The step is optional, so the body's start is known only now that the whole header has been
    // read.
    info.next_script = script_h.getNext();
    // The body starts on this line: its line end has not been counted yet.
    info.body_label = current_label_info;
    // Together with the label record this lets next restore the line count directly, without
    // searching for the line of an address.
    info.body_line = current_line;
    return RESULT_CONTINUE;
}

int ScriptParser::nextCommand()
{
    NestInfo& info = requireNest(NEST_FOR, "next: not in for loop\n");
    // After a plain break the variable is not stepped again; the loop is simply closed below.
    if (!break_flag) {
        // This is a reference, so the limit test below sees the value after the step has been
        // added.
        const VariableData& variable = script_h.variable_data[static_cast<size_t>(info.var_no)];
        script_h.setNumVariable(info.var_no, script_h.calcArithmetic(variable.num, OP_PLUS, info.step));
        // The limit is inclusive and the sign of the step picks the direction. From 1 to 3 the
        // body runs with 1, 2 and 3, and the variable is left at 4; from 5 to 1 with step -2 it
        // runs with 5, 3 and 1. A step of 0 repeats for as long as the variable is not above the
        // limit.
        if ((info.step < 0 && variable.num >= info.to) || (info.step >= 0 && variable.num <= info.to)) {
            // A negative body_line means that no line was recorded, so the position has to be
            // worked out from the address.
            if (info.body_line < 0) {
                jumpToAddress(info.next_script);
            } else {
                // Most loops stay in one label: its record need not be copied again.
                if (current_label_info.label_header != info.body_label.label_header || !info.body_label.label_header)
                    current_label_info = info.body_label;
                // The line count goes back together with the cursor; otherwise it would grow with
                // each pass and skip, which counts from it, would land too far down.
                current_line = info.body_line;
                script_h.setCurrent(info.next_script);
            }
            return RESULT_CONTINUE;
        }
    }
    // Both a finished count and a break end here. Clearing the flag keeps the break from also
    // ending an enclosing loop at its own next.
    nest_infos.pop_back();
    break_flag = false;
    return RESULT_CONTINUE;
}

int ScriptParser::breakCommand()
{
    requireNest(NEST_FOR, "break: not in for loop\n");
    // With a label the loop is left at once, so its entry is popped here. Without one only the
    // flag is set, and the entry stays until next removes it.
    if (*skipBlanks(script_h.next_script) == '*') {
        std::string label = readLabelName();
        nest_infos.pop_back();
        setCurrentLabel(label.c_str());
    } else {
        break_flag = true;
    }
    return RESULT_CONTINUE;
}

// ---- Assignment and arithmetic

int ScriptParser::movCommand()
{
    // mov stores one value, mov3 ... mov9 and mov10 that many, movl every value given.
    std::string_view name = script_h.string_buffer;
    // The count comes from the digits behind "mov": "mov10" gives 10, and plain "mov" has none and
    // keeps 1. It is worked out before any argument is read because name is only a view of
    // string_buffer.
    int count = 1;
    if (name == "movl")
        count = INT_MAX;
    else if (name.size() > 3)
        count = atoi(name.data() + 3);

    script_h.readVariable();
    const VariableInfo& target = script_h.current_variable;
    if ((target.type & VAR_PTR) || !(isNumeric(target) || (target.type & VAR_STR)))
        errorAndExit("mov: no variable");
    script_h.pushVariable();
    // target refers to current_variable, so its type must be tested before the value is read. A
    // string takes a single value whatever the count is.
    if (target.type & VAR_STR) {
        setStringVariable(script_h.pushed_variable, script_h.readStr());
        return RESULT_CONTINUE;
    }
    // Stops at the count or at the end of the arguments, whichever comes first. The index is
    // passed as an offset from the target: mov3 with the values 7,8 stores at offsets 0 and 1 and
    // leaves the third alone.
    for (int i = 0; i < count && hasMoreArgs(script_h); ++i) {
        int value = script_h.readInt();
        script_h.setInt(script_h.pushed_variable, value, i);
    }
    return RESULT_CONTINUE;
}

int ScriptParser::addCommand()
{
    script_h.readVariable();
    script_h.pushVariable();
    const VariableInfo& target = script_h.pushed_variable;
    if (isNumeric(target)) {
        // The old value is fetched before the operand is read, and the sum goes through
        // calcArithmetic like the step of a for loop. A string target is extended by the text
        // instead.
        int value = script_h.getIntVariable(target);
        script_h.setInt(target, script_h.calcArithmetic(value, OP_PLUS, script_h.readInt()));
    } else if (target.type & VAR_STR) {
        appendStringVariable(target, script_h.readStr());
    } else {
        errorAndExit("add: no variable.");
    }
    return RESULT_CONTINUE;
}

int ScriptParser::arithmeticOperation(std::string_view command)
{
    struct Operation {
        std::string_view name;
        int op;
    };
    static constexpr Operation operations[] = {{"sub", OP_MINUS}, {"mul", OP_MULT}, {"div", OP_DIV}, {"mod", OP_MOD}};
    for (const Operation& o : operations) {
        if (command == o.name)
            return o.op;
    }
    return OP_INVALID;
}

int ScriptParser::arithmeticCommand()
{
    int op = arithmeticOperation(script_h.string_buffer);
    script_h.readVariable();
    // The operand is passed as a callable so that inc and dec can share the same path with a fixed
    // 1 and read nothing more from the script.
    applyToVariable(op, [&] { return script_h.readInt(); });
    return RESULT_CONTINUE;
}

int ScriptParser::incCommand()
{
    script_h.readVariable();
    applyToVariable(OP_PLUS, [] { return 1; });
    return RESULT_CONTINUE;
}

int ScriptParser::decCommand()
{
    script_h.readVariable();
    applyToVariable(OP_MINUS, [] { return 1; });
    return RESULT_CONTINUE;
}


int ScriptParser::trigonometryCommand()
{
    // The casts pick the double version of each overloaded function. Any name other than sin and
    // cos means tan.
    double (*function)(double) = script_h.isName("sin") ? static_cast<double (*)(double)>(std::sin)
                                 : script_h.isName("cos") ? static_cast<double (*)(double)>(std::cos)
                                                          : static_cast<double (*)(double)>(std::tan);
    script_h.readVariable();
    script_h.pushVariable();
    // The argument is in whole degrees and the result in thousandths, cut toward zero: sin of 45
    // is 0.7071..., stored as 707.
    double radians = script_h.readInt() * std::numbers::pi / 180.0;
    // tan near 90 degrees exceeds an int: the result saturates instead of being undefined.
    script_h.setInt(script_h.pushed_variable, clampToInt(std::trunc(function(radians) * 1000.0)));
    return RESULT_CONTINUE;
}

int ScriptParser::timeCommand()
{
    // The clock is read once for all three values, so they belong to the same moment even if a
    // second passes while they are stored.
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    for (int value : {local.tm_hour, local.tm_min, local.tm_sec}) {
        script_h.readVariable();
        script_h.setInt(script_h.current_variable, value);
    }
    return RESULT_CONTINUE;
}

int ScriptParser::dateCommand()
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: for March 2024 they are 124 and 2, stored as 24
    // and 3.
    for (int value : {local.tm_year % 100, local.tm_mon + 1, local.tm_mday}) {
        script_h.readVariable();
        script_h.setInt(script_h.current_variable, value);
    }
    return RESULT_CONTINUE;
}

// ---- Strings

int ScriptParser::itoaCommand()
{
    bool formatted = script_h.isName("itoa2");
    script_h.readVariable();
    if (!(script_h.current_variable.type & VAR_STR))
        errorAndExit("itoa: no string variable.");
    // The target is saved because reading the number can replace current_variable.
    script_h.pushVariable();
    int value = script_h.readInt();
    std::string text;
    if (formatted)
        script_h.getStringFromInteger(text, value, -1);
    else
        text = std::to_string(value);
    setStringVariable(script_h.pushed_variable, text);
    return RESULT_CONTINUE;
}

int ScriptParser::atoiCommand()
{
    script_h.readVariable();
    script_h.pushVariable();
    script_h.setInt(script_h.pushed_variable, leadingDecimal(script_h.readStr()));
    return RESULT_CONTINUE;
}

int ScriptParser::lenCommand()
{
    script_h.readVariable();
    script_h.pushVariable();
    // The length is in bytes, so a multi-byte character counts more than once; mid measures its
    // start and length in the same unit.
    script_h.setInt(script_h.pushed_variable, static_cast<int>(strlen(script_h.readStr())));
    return RESULT_CONTINUE;
}

int ScriptParser::midCommand()
{
    script_h.readVariable();
    if (!(script_h.current_variable.type & VAR_STR))
        errorAndExit("mid: no string variable");
    script_h.pushVariable();
    std::string text = script_h.readStr();
    int start = script_h.readInt();
    int length = script_h.readInt();
    // A negative start moves to the beginning without shortening the length.
    if (start < 0)
        start = 0;
    std::string piece;
    // A start at or beyond the end gives an empty string, where substr would throw for one beyond
    // it. A length past the end is cut by substr: "abcdef" with 4 and 10 gives "ef". A negative
    // length must be kept out, since as size_t it would take the whole rest.
    if (static_cast<size_t>(start) < text.size() && length > 0)
        piece = text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
    setStringVariable(script_h.pushed_variable, piece);
    return RESULT_CONTINUE;
}

int ScriptParser::cmpCommand()
{
    script_h.readVariable();
    script_h.pushVariable();
    // The first text is copied so that reading the second cannot change it.
    std::string first = script_h.readStr();
    std::string second = script_h.readStr();
    script_h.setInt(script_h.pushed_variable, byteOrdering(first, second));
    return RESULT_CONTINUE;
}

// ---- Declarations

int ScriptParser::globalonCommand()
{
    requireDefineMode("globalon: not in the define section");
    globalon_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::labellogCommand()
{
    requireDefineMode("labellog: not in the define section");
    labellog_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::defsubCommand()
{
    // Names are appended as they are read, with no search for an earlier entry of the same name.
    user_commands.push_back(script_h.readLabel());
    return RESULT_CONTINUE;
}

int ScriptParser::dimCommand()
{
    requireDefineMode("dim: not in the define section");
    // A false result is reported as the size limit of the arrays being exceeded.
    if (!script_h.declareDim())
        errorAndExit("dim: the arrays would take more than 256 MB.");
    return RESULT_CONTINUE;
}

int ScriptParser::numaliasCommand()
{
    requireDefineMode("numalias: numalias: not in the define section");
    // The name is copied before the value is read, so the second read cannot disturb it.
    std::string name = script_h.readLabel();
    script_h.addNumAlias(name.c_str(), script_h.readInt());
    return RESULT_CONTINUE;
}

int ScriptParser::straliasCommand()
{
    requireDefineMode("stralias: not in the define section");
    std::string name = script_h.readLabel();
    script_h.addStrAlias(name.c_str(), script_h.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::intlimitCommand()
{
    requireDefineMode("intlimit: not in the define section");
    int number = script_h.readInt();
    int lower = script_h.readInt();
    int upper = script_h.readInt();
    // A number outside 0..VARIABLE_RANGE-1 is sent to the slot at VARIABLE_RANGE, so -1 and other
    // bad numbers share one element and leave the ordinary variables alone. variable_data
    // therefore needs one element more than VARIABLE_RANGE.
    size_t index = number >= 0 && number < VARIABLE_RANGE ? static_cast<size_t>(number) : VARIABLE_RANGE;
    VariableData& variable = script_h.variable_data[index];
    // Only the limits are recorded here; the value the variable already holds is not adjusted.
    variable.num_limit_flag = true;
    variable.num_limit_lower = lower;
    variable.num_limit_upper = upper;
    return RESULT_CONTINUE;
}
