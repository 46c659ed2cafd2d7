// The script store's variables: argument readers, integer and string expressions, variable
// references, arrays, aliases, number formatting for text, and the script-store reset.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "script/ScriptChars.h"
#include "script/ScriptHandler.h"
#include "text/Encoding.h"

namespace {

int wrapToInt(long long value) { return static_cast<int>(static_cast<unsigned int>(value)); }
int negate(int value) { return wrapToInt(-static_cast<long long>(value)); }

bool isModOperator(const char* p)
{
    if (p[0] != 'm' || p[1] != 'o' || p[2] != 'd') return false;
    char next = p[3];
    return isBlank(next) || next == '$' || next == '%' || next == '?' || isDigit(next);
}

int operatorAt(const char* p)
{
    switch (*p) {
    case '+': return OP_PLUS;
    case '-': return OP_MINUS;
    case '*': return OP_MULT;
    case '/': return OP_DIV;
    default: return isModOperator(p) ? OP_MOD : OP_INVALID;
    }
}

bool isMultiplicative(int op) { return op == OP_MULT || op == OP_DIV || op == OP_MOD; }

// The decimal digits at p, wrapping at 32 bits; returns the position after them.
const char* scanDecimal(const char* p, int& number)
{
    unsigned int digits = 0;
    for (; isDigit(*p); ++p) digits = digits * 10 + static_cast<unsigned int>(*p - '0');
    number = static_cast<int>(digits);
    return p;
}

}  // namespace

void ScriptHandler::enterExpression()
{
    if (++expression_depth > MAX_EXPRESSION_DEPTH) {
        expression_depth = 0;
        errorAndExit("the expression nests too deeply.");
    }
}

int ScriptHandler::readFreshInt()
{
    const char* start = next_script;
    current_variable.type = VAR_NONE;
    end_status = END_NONE;
    const char* buf = skipBlanks(next_script);
    current_script = buf;
    int value = 0;
    if (readLoneOperand(buf, value)) {
        next_script = checkComma(buf);
        bool variable = current_variable.type == VAR_INT;
        keepArgument(int_cache, start, variable ? current_variable.var_no : value, variable);
        return value;
    }
    value = parseIntExpression(buf);
    next_script = checkComma(buf);
    return value;
}

void ScriptHandler::keepArgument(ArgumentCache& cache, const char* start, int number, bool variable)
{
    if (!isInScript(start)) return;
    cache[cacheIndex(start)] = CachedArgument{start, current_script, next_script, end_status, current_variable.type, number, variable};
}

// Most arguments are one number, numeric alias, %number or %alias with no operator after it. For
// those this gives what parseIntExpression would (the value, current_variable and the position
// after the blanks that follow) without its machinery; anything else is left to it, and buf is
// left alone.
bool ScriptHandler::readLoneOperand(const char*& buf, int& value)
{
    // The expression and the '%' would take two levels of nesting: at the limit, let the
    // expression reader report it.
    if (expression_depth > MAX_EXPRESSION_DEPTH - 2) return false;
    bool variable = *buf == '%';
    const char* p = variable ? buf + 1 : buf;
    int number = 0;
    if (!readNumberOrAlias(p, number)) return false;
    p = skipBlanks(p);
    if (operatorAt(p) != OP_INVALID) return false;
    current_variable.type = VAR_INT | VAR_CONST;
    value = variable ? numberedVariable(clampVariable(number)) : number;
    buf = p;
    return true;
}

const char* ScriptHandler::readStr()
{
    const char* start = next_script;
    if (const CachedString* kept = keptStringArgument(start)) {
        const std::string& value = replayStringArgument(*kept);
        string_result_buffer.assign(value);
        string_buffer.assign(value);
        return string_buffer.c_str();
    }
    current_variable.type = VAR_NONE;
    end_status = END_NONE;
    const char* buf = skipBlanks(next_script);
    current_script = buf;
    const char shape = *buf;
    // `$` and a number name the same variable whenever they are read again.
    const bool keep = isStringQuote(shape) || (shape == '$' && isDigit(buf[1]));
    parseStr(buf);
    next_script = checkComma(buf);
    current_token = nullptr;
    string_buffer.assign(string_result_buffer);
    if (keep)
        keepStringArgument(start, shape);
    return string_buffer.c_str();
}

bool ScriptHandler::isStringQuote(char ch)
{
    return ch == '"' || (ch == '`' && buildEncoding().backquote_text);
}

void ScriptHandler::keepStringArgument(const char* start, char shape)
{
    if (!isInScript(start)) return;
    CachedString& slot = string_cache[cacheIndex(start)];
    const bool variable = shape == '$';
    static_cast<CachedArgument&>(slot) =
        CachedArgument{start, current_script, next_script, end_status, current_variable.type, current_variable.var_no, variable};
    if (variable)
        slot.text.clear();
    else
        slot.text.assign(string_result_buffer);
}

void ScriptHandler::readFreshVariable(const char* start)
{
    end_status = END_NONE;
    current_variable.type = VAR_NONE;
    const char* buf = skipBlanks(start);
    current_script = buf;

    int pointer = VAR_NONE;
    if (*buf == 'i' || *buf == 'f') {
        pointer = VAR_PTR;
        ++buf;
    }
    const char* number_at = buf + 1;
    int number = 0;
    if ((*buf == '%' || *buf == '$') && readNumberOrAlias(number_at, number)) {
        // A variable named by its number or a numeric alias: the one shape kept for the next reading.
        int type = *buf == '%' ? VAR_INT : VAR_STR;
        buf = skipBlanks(number_at);
        current_variable.type = type | pointer;
        current_variable.var_no = clampVariable(number);
        next_script = checkComma(buf);
        keepArgument(variable_cache, start, current_variable.var_no, false);
        return;
    }
    if (*buf == '%' || *buf == '$') {
        int type = *buf++ == '%' ? VAR_INT : VAR_STR;
        int no = clampVariable(parseInt(buf));
        current_variable.type = type;
        current_variable.var_no = no;
    } else if (*buf == '?') {
        ++buf;
        readArrayReference(buf);
    } else {
        current_variable.type = VAR_NONE;
    }
    if (current_variable.type != VAR_NONE) current_variable.type |= pointer;
    next_script = checkComma(buf);
}

// The array number and indices after a '?', into current_variable.
void ScriptHandler::readArrayReference(const char*& buf)
{
    ArrayIndices indices;
    int no = parseArray(buf, indices);
    current_variable.type = VAR_ARRAY;
    current_variable.var_no = no;
    current_variable.array = indices;
}

// Two precedence levels evaluated left to right: the accumulator, one pending operator with its
// operand, and the next operator decides whether the pending one is applied now or waits for a
// multiplication to bind first.
int ScriptHandler::parseIntExpression(const char*& buf)
{
    enterExpression();
    buf = skipBlanks(buf);
    int accumulator = 0;
    readNextOp(buf, nullptr, &accumulator);
    int pending_op = OP_INVALID, pending = 0;
    if (!readOperation(buf, pending_op, pending)) {
        leaveExpression();
        return accumulator;
    }
    return continueExpression(buf, accumulator, pending_op, pending);
}

// The rest of an expression after its first operator, kept apart so that the common single
// operand pays for none of it.
int ScriptHandler::continueExpression(const char*& buf, int accumulator, int pending_op, int pending)
{
    for (;;) {
        int next_op = OP_INVALID, next = 0;
        if (!readOperation(buf, next_op, next)) break;
        if (isMultiplicative(pending_op) || !isMultiplicative(next_op)) {
            accumulator = calcArithmetic(accumulator, pending_op, pending);
            pending_op = next_op;
            pending = next;
        } else {
            pending = calcArithmetic(pending, next_op, next);
        }
    }
    leaveExpression();
    return calcArithmetic(accumulator, pending_op, pending);
}

// readNextOp for an operator, with the common case first: most operands end their argument, and
// then readNextOp would only have skipped the blanks.
bool ScriptHandler::readOperation(const char*& buf, int& op, int& num)
{
    const char* next = skipBlanks(buf);
    if (operatorAt(next) == OP_INVALID) {
        buf = next;
        op = OP_INVALID;
        return false;
    }
    readNextOp(buf, &op, &num);
    return op != OP_INVALID;
}

void ScriptHandler::readNextOp(const char*& buf, int* op, int* num)
{
    const char* start = buf;
    buf = skipBlanks(buf);
    bool minus = false;
    if (op) {
        *op = operatorAt(buf);
        if (*op == OP_INVALID) return;
        buf = skipBlanks(buf + (*op == OP_MOD ? 3 : 1));
    } else if (*buf == '-') {
        minus = true;
        buf = skipBlanks(buf + 1);
    }

    if (*buf == '(') {
        ++buf;
        *num = parseIntExpression(buf);
        buf = skipBlanks(buf);
        if (*buf != ')') errorAndExit(") is not found.\n");
        ++buf;
    } else {
        *num = parseInt(buf);
        if (current_variable.type == VAR_NONE) {
            if (op) *op = OP_INVALID;
            buf = start;
            return;
        }
    }
    if (minus) *num = negate(*num);
}

// Numbers and variables named by a number are most operands: they are read here, the rest by
// parseOperand.
int ScriptHandler::parseInt(const char*& buf)
{
    buf = skipBlanks(buf);
    if (isDigit(*buf)) return readDecimal(buf);
    if (*buf != '%' || !isDigit(buf[1])) return parseOperand(buf);
    enterExpression();
    ++buf;
    int no = clampVariable(readDecimal(buf));
    leaveExpression();
    return numberedVariable(no);
}

int ScriptHandler::numberedVariable(int no)
{
    current_variable.type = VAR_INT;
    current_variable.var_no = no;
    return variable_data[no].num;
}

int ScriptHandler::parseOperand(const char*& buf)
{
    if (*buf == '%') {
        enterExpression();
        ++buf;
        int no = clampVariable(parseInt(buf));
        leaveExpression();
        return numberedVariable(no);
    }
    if (*buf == '?') {
        ++buf;
        readArrayReference(buf);
        return *getArrayPtr(current_variable.var_no, current_variable.array, 0);
    }

    const char* after = buf;
    int value = 0;
    if (readNumAlias(after, value)) {
        current_variable.type = VAR_INT | VAR_CONST;
        buf = skipBlanks(after);
        return value;
    }
    current_variable.type = VAR_NONE;
    return 0;
}

// A numeric alias's name at p: its value, and p moves past the name. The first alias of a name
// wins.
bool ScriptHandler::readNumAlias(const char*& p, int& value)
{
    if (!isNameStart(*p)) return false;
    name_buffer.clear();
    const char* after = appendName(p, name_buffer);
    for (const auto& alias : num_aliases)
        if (alias.first == name_buffer) {
            value = alias.second;
            p = after;
            return true;
        }
    return false;
}

// Decimal digits or a numeric alias at p (no blanks before), and p moves past them.
bool ScriptHandler::readNumberOrAlias(const char*& p, int& number)
{
    if (isDigit(*p)) {
        p = scanDecimal(p, number);
        return true;
    }
    return readNumAlias(p, number);
}

// Decimal digits wrap at 32 bits: an over-long number is a script fault, not a crash. Like an
// alias, the number is a constant, and the blanks after it are passed.
int ScriptHandler::readDecimal(const char*& buf)
{
    int number = 0;
    buf = skipBlanks(scanDecimal(buf, number));
    current_variable.type = VAR_INT | VAR_CONST;
    return number;
}

// Reads the array number and its "[expression]" groups after a '?'. Groups beyond the twentieth
// are evaluated and ignored, like indices beyond the declared dimensions; `groups` gets the count.
int ScriptHandler::parseArray(const char*& buf, ArrayIndices& indices, int* groups)
{
    enterExpression();
    int no = parseInt(buf);
    buf = skipBlanks(buf);
    indices = ArrayIndices{};
    int count = 0;
    while (*buf == '[') {
        ++buf;
        int index = parseIntExpression(buf);
        buf = skipBlanks(buf);
        if (*buf != ']') errorAndExit("parseArray: no ']' is found.");
        ++buf;
        if (indices.num_dim < MAX_ARRAY_DIMENSIONS) indices.dim[indices.num_dim++] = index;
        ++count;
    }
    if (groups) *groups = count;
    leaveExpression();
    return no;
}

void ScriptHandler::parseStr(const char*& buf)
{
    buf = skipBlanks(buf);
    char ch = *buf;
    if (ch == '(') {
        // ( file ) A B: A when the file has been shown (it is in the file log), else B.
        enterExpression();
        ++buf;
        parseStr(buf);
        buf = skipBlanks(buf);
        if (*buf != ')') errorAndExit("parseStr: ) is not found.");
        ++buf;
        bool logged = findAndAddLog(file_log, string_result_buffer.c_str(), false) != nullptr;
        parseStr(buf);
        std::string when_logged = std::move(string_result_buffer);
        parseStr(buf);
        if (logged) string_result_buffer = std::move(when_logged);
        leaveExpression();
    } else if (ch == '$') {
        ++buf;
        int no = clampVariable(parseInt(buf));
        current_variable.type = VAR_STR;
        current_variable.var_no = no;
        string_result_buffer.assign(variable_data[no].str);
    } else if (isStringQuote(ch)) {
        // A quoted text; a backquote stays in front of its text to mark it as one-byte text.
        string_result_buffer.clear();
        if (ch == '`') {
            string_result_buffer.push_back('`');
            end_status |= END_1BYTE_CHAR;
        }
        ++buf;
        while (*buf != ch && *buf != '\n' && *buf != '\0') string_result_buffer.push_back(*buf++);
        if (*buf == ch) ++buf;
        current_variable.type = VAR_CONST;
    } else if (ch == '#') {
        string_result_buffer.clear();
        for (int i = 0; i < 7 && *buf != '\0'; ++i) string_result_buffer.push_back(*buf++);
        current_variable.type = VAR_NONE;
    } else {
        if (isDigit(ch)) errorAndExit("parseStr: number is not allowed for the first letter of str alias.");
        name_buffer.clear();
        buf = appendName(buf, name_buffer);
        string_result_buffer.clear();
        current_variable.type = VAR_NONE;
        if (name_buffer.empty()) return;
        for (const auto& alias : str_aliases)
            if (alias.first == name_buffer) {
                string_result_buffer.assign(alias.second);
                current_variable.type = VAR_CONST;
                return;
            }
        printFatalMessage("can't find str alias for " + name_buffer + "...\n");
        exitAfterScriptError();
    }
}

// Arithmetic wraps at 32 bits like the machine's; division and modulo by zero are fatal script
// errors, since no value would be right and the script's author needs to see the fault.
int ScriptHandler::calcOtherArithmetic(int num1, int op, int num2)
{
    long long a = num1, b = num2;
    long long result = 0;
    switch (op) {
    case OP_PLUS: result = a + b; break;
    case OP_MINUS: result = a - b; break;
    case OP_MULT: result = a * b; break;
    case OP_DIV:
    case OP_MOD:
        if (b == 0) errorAndExit(op == OP_DIV ? "calcArithmetic: division by zero." : "calcArithmetic: modulo by zero.");
        // 64-bit operands make INT_MIN / -1 representable; the result then wraps like the others.
        result = op == OP_DIV ? a / b : a % b;
        break;
    default: break;
    }
    current_variable.type = VAR_INT | VAR_CONST;
    return wrapToInt(result);
}

void ScriptHandler::setArrayInt(const VariableInfo& info, int val, int offset)
{
    if ((info.type & ~VAR_PTR) == VAR_ARRAY)
        *getArrayPtr(info.var_no, info.array, offset) = val;
    else
        errorAndExit("setInt: no variables.");
}

int ScriptHandler::getArrayInt(const VariableInfo& info)
{
    if ((info.type & ~VAR_PTR) == VAR_ARRAY) return *getArrayPtr(info.var_no, info.array, 0);
    return 0;
}

int* ScriptHandler::getArrayPtr(int no, const ArrayIndices& indices, int offset)
{
    ArrayVariable* array = nullptr;
    for (ArrayVariable& candidate : array_variables)
        if (candidate.no == no) {
            array = &candidate;
            break;
        }
    if (!array) errorAndExit("Array No. is not declared.");

    long long linear = 0;
    for (int i = 0; i < array->num_dim; ++i) {
        int index = i < indices.num_dim ? indices.dim[i] : 0;
        if (index < 0 || index >= array->dim[i]) errorAndExit("dim[i] <= array.dim[i].");
        linear = linear * array->dim[i] + index;
    }
    int last = array->num_dim - 1;
    long long last_index = (last < indices.num_dim ? indices.dim[last] : 0) + static_cast<long long>(offset);
    if (last_index < 0 || last_index >= array->dim[last])
        errorAndExit("dim[i-1] <= array.dim[i-1] + offset.");
    return &array->data[static_cast<size_t>(linear + offset)];
}

bool ScriptHandler::declareDim()
{
    current_script = skipBlanks(next_script);
    const char* buf = current_script;
    if (*buf != '\0') ++buf;  // the '?'
    ArrayIndices declared;
    int groups = 0;
    ArrayVariable array;
    array.no = parseArray(buf, declared, &groups);
    if (groups == 0) errorAndExit("dim: no dimension is declared.");
    if (groups > MAX_ARRAY_DIMENSIONS) errorAndExit("dim: more than 20 dimensions are declared.");

    long long elements = 1;
    array.num_dim = declared.num_dim;
    for (int i = 0; i < declared.num_dim; ++i) {
        long long size = static_cast<long long>(declared.dim[i]) + 1;
        if (size <= 0) errorAndExit("dim: a dimension is declared with a negative size.");
        elements *= size;
        if (elements > MAX_ARRAY_ELEMENTS) errorAndExit("dim: the array is too large.");
        array.dim[i] = static_cast<int>(size);
    }
    const size_t budget_elements = ARRAY_BUDGET_BYTES / sizeof(int);
    if (static_cast<size_t>(elements) > budget_elements - array_elements_declared) return false;
    array.data.assign(static_cast<size_t>(elements), 0);
    array_elements_declared += static_cast<size_t>(elements);
    array_variables.push_back(std::move(array));
    next_script = buf;
    return true;
}

void ScriptHandler::addNumAlias(const char* name, int value)
{
    std::string key;
    appendName(name, key);
    num_aliases.emplace_back(std::move(key), value);
}

void ScriptHandler::addStrAlias(const char* name, const char* text)
{
    std::string key;
    appendName(name, key);
    str_aliases.emplace_back(std::move(key), text);
}

// Pads with spaces, then the minus sign and the digits; too narrow a width drops the lowest digits
// (and last the sign). The smallest int has no positive counterpart, so the magnitude is 64-bit.
int ScriptHandler::getStringFromInteger(std::string& buffer, int value, int width) const
{
    const Encoding& enc = buildEncoding();
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    char digits[24];
    int num_digits = snprintf(digits, sizeof(digits), "%lld", magnitude);
    int natural = num_digits + (value < 0 ? 1 : 0);
    if (width < 0) width = natural;

    size_t before = buffer.size();
    for (int i = natural; i < width; ++i) buffer.append(enc.number_space);
    int shown = width < natural ? width : natural;
    int shown_digits = shown;
    if (value < 0 && shown > 0) {
        buffer.append(enc.number_minus);
        --shown_digits;
    }
    for (int i = 0; i < shown_digits; ++i) {
        buffer.append(enc.number_zero);
        buffer.back() = static_cast<char>(buffer.back() + (digits[i] - '0'));
    }
    return static_cast<int>(buffer.size() - before);
}

void ScriptHandler::reset()
{
    for (int i = 0; i < VARIABLE_RANGE; ++i) variable_data[i].reset();
    array_variables.clear();
    array_elements_declared = 0;
    num_aliases.clear();
    str_aliases.clear();
    // Kept arguments may have read an alias that is gone now.
    emptyReaderCaches();
    resetLog(label_log);
    resetLog(file_log);
    clickstr_list.clear();
    kidokuskip_flag = false;
    linepage_flag = false;
    textgosub_flag = false;
    kidoku = false;
    text_flag = true;
    end_status = END_NONE;
}
