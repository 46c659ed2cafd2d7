// Statements the loop runs without reading them again: plain arithmetic, assignments, conditions,
// string moves, appends, comparisons and lengths, loop steps, line ends and colons, decoded from the
// argument records their handlers read the first time. Each form does what its handler does with
// those records, in the same order; anything else (text, expressions, arrays, user commands,
// _names) is read and dispatched as written.
#include "script/ScriptParser.h"

#include <cstring>
#include <string>

#include "script/Comparison.h"
#include "script/ScriptChars.h"

namespace {

enum StatementKind : uint8_t {
    NOT_DECODED = 0,
    UNDECODABLE,
    LINE_END,
    SEPARATOR,   // a colon between statements
    ARITHMETIC,  // add, sub, mul, div, mod: a numbered variable and an operand
    STEP,        // inc, dec: a numbered variable
    ASSIGNMENT,  // mov: a numbered variable and one value
    CONDITION,   // if, notif: one comparison of two operands
    LOOP_STEP,   // next
    STRING_ASSIGNMENT,  // mov: a string variable and a string
    STRING_APPEND,      // add: a string variable and a string
    STRING_CONDITION,   // if, notif: one comparison of two strings
    LENGTH,             // len: a numbered variable and a string
};

// A statement whose arguments were not all kept (a break passed it over, or another argument took
// the slot) is tried again this often before it is left to the reader.
constexpr uint8_t DECODE_ATTEMPTS = 3;

struct DecodableCommand {
    std::string_view name;
    ScriptParser::CommandHandler handler;  // the row the name must have in the table
    StatementKind kind;
};
const DecodableCommand decodable_commands[] = {
    {"add", &ScriptParser::addCommand, ARITHMETIC},
    {"dec", &ScriptParser::decCommand, STEP},
    {"div", &ScriptParser::arithmeticCommand, ARITHMETIC},
    {"if", &ScriptParser::ifCommand, CONDITION},
    {"inc", &ScriptParser::incCommand, STEP},
    {"len", &ScriptParser::lenCommand, LENGTH},
    {"mod", &ScriptParser::arithmeticCommand, ARITHMETIC},
    {"mov", &ScriptParser::movCommand, ASSIGNMENT},
    {"mul", &ScriptParser::arithmeticCommand, ARITHMETIC},
    {"next", &ScriptParser::nextCommand, LOOP_STEP},
    {"notif", &ScriptParser::ifCommand, CONDITION},
    {"sub", &ScriptParser::arithmeticCommand, ARITHMETIC},
};

const DecodableCommand* findDecodable(std::string_view name)
{
    for (const DecodableCommand& command : decodable_commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

}  // namespace

void ScriptParser::decodeStatement(ScriptHandler::CachedToken& token)
{
    ScriptHandler::DecodedStatement& statement = token.statement;
    const bool same_commands = statement.user_command_count == user_commands.size();
    const uint8_t attempts = same_commands ? statement.attempts : 0;
    statement = {};
    statement.user_command_count = user_commands.size();
    statement.attempts = static_cast<uint8_t>(attempts + 1);
    statement.kind = UNDECODABLE;
    if (token.text == "\n" || token.text == ":") {
        statement.kind = token.text == ":" ? SEPARATOR : LINE_END;
        return;
    }
    const DecodableCommand* command = findDecodable(token.text);
    if (!command || findUserCommand(token.text))
        return;
    const FuncLUT* row = findCommand(func_lut, token.text);
    if (!row || row->method != command->handler)
        return;
    statement.kind = command->kind;
    if (command->kind == ARITHMETIC)
        statement.operation = command->handler == &ScriptParser::addCommand ? OP_PLUS : arithmeticOperation(token.text);
    else if (command->kind == STEP)
        statement.operation = command->handler == &ScriptParser::incCommand ? OP_PLUS : OP_MINUS;
    statement.negate = token.text == "notif";
    if (!decodeArguments(statement, token.next))
        statement.kind = statement.attempts < DECODE_ATTEMPTS ? NOT_DECODED : UNDECODABLE;
}

// The records the handler reads, in its order, from the position after the command's name.
bool ScriptParser::decodeArguments(ScriptHandler::DecodedStatement& statement, const char* arguments)
{
    using Argument = ScriptHandler::CachedArgument;
    if (statement.kind == LOOP_STEP)
        return true;
    if (statement.kind == CONDITION) {
        // The handler reads fchk and lchk as text, so no number is kept where they stand.
        const Argument* left = script_h.keptIntArgument(arguments);
        if (!left)
            return decodeStringCondition(statement, arguments);
        if (!isNumeric(VariableInfo{left->type, 0, {}}))
            return false;
        const char* op_text = skipBlanks(left->next);
        const ComparisonOperator* op = comparisonOperatorAt(op_text);
        if (!op)
            return false;
        const Argument* right = script_h.keptIntArgument(op_text + op->text.size());
        if (!right || *right->next == '&')
            return false;
        statement.first_argument = *left;
        statement.second_argument = *right;
        statement.operation = static_cast<int>(op - comparison_operators);
        statement.skip_to = script_h.lineAfter(right->first);
        return true;
    }
    const Argument* variable = script_h.keptVariableArgument(arguments);
    if (!variable)
        return false;
    if (variable->type == VAR_STR && (statement.kind == ASSIGNMENT || statement.kind == ARITHMETIC))
        return decodeStringStatement(statement, *variable, statement.kind == ASSIGNMENT ? STRING_ASSIGNMENT : STRING_APPEND);
    if (variable->type != VAR_INT)
        return false;
    if (statement.kind == LENGTH)
        return decodeStringStatement(statement, *variable, LENGTH);
    statement.first_argument = *variable;
    if (statement.kind == STEP)
        return true;
    // mov sets nothing when no value follows its variable.
    if (statement.kind == ASSIGNMENT && !(variable->end_status & END_COMMA))
        return false;
    const Argument* operand = script_h.keptIntArgument(variable->next);
    if (!operand)
        return false;
    statement.second_argument = *operand;
    return true;
}

// add (only the addition reaches here as ARITHMETIC with a string) and mov on a string variable,
// and len: the variable, then the string read right after it.
bool ScriptParser::decodeStringStatement(ScriptHandler::DecodedStatement& statement,
                                         const ScriptHandler::CachedArgument& variable, int kind)
{
    if (kind == STRING_APPEND && statement.operation != OP_PLUS)
        return false;
    const ScriptHandler::CachedString* text = script_h.keptStringArgument(variable.next);
    if (!text)
        return false;
    statement.kind = static_cast<uint8_t>(kind);
    statement.first_argument = variable;
    statement.second_string = *text;
    return true;
}

// A comparison whose left operand is a string: the handler reads it as a number first, finds it
// is none and reads it again as a string. No arithmetic operator can follow a kept string before
// the comparison's, so that first reading leaves nothing behind.
bool ScriptParser::decodeStringCondition(ScriptHandler::DecodedStatement& statement, const char* arguments)
{
    const ScriptHandler::CachedString* left = script_h.keptStringArgument(arguments);
    if (!left)
        return false;
    const char* op_text = skipBlanks(left->next);
    const ComparisonOperator* op = comparisonOperatorAt(op_text);
    if (!op)
        return false;
    const ScriptHandler::CachedString* right = script_h.keptStringArgument(op_text + op->text.size());
    if (!right || *right->next == '&')
        return false;
    statement.kind = STRING_CONDITION;
    statement.first_string = *left;
    statement.second_string = *right;
    statement.operation = static_cast<int>(op - comparison_operators);
    statement.skip_to = script_h.lineAfter(right->first);
    return true;
}

bool ScriptParser::skipRestOfLine(const char* skip_to)
{
    // The rest of the line is skipped, as when the handler returns RESULT_SKIP_LINE.
    script_h.setCurrent(skip_to);
    if (++current_line >= current_label_info.num_of_lines) {
        if (kidokuskip_flag)
            stopSkippingAtUnreadStatement();
        return true;
    }
    return false;
}

bool ScriptParser::runDecodedStatements()
{
    // Nothing runs after a break: the loop passes over everything up to next.
    if (!decode_statements || break_flag)
        return false;
    const size_t user_command_count = user_commands.size();
    while (ScriptHandler::CachedToken* token = script_h.keptTokenAt(script_h.next_script)) {
        countStatementForQuitCheck();
        ScriptHandler::DecodedStatement& statement = token->statement;
        if (statement.kind == NOT_DECODED || statement.user_command_count != user_command_count) [[unlikely]]
            decodeStatement(*token);
        // Nothing past the label's lines, and a line end that would end the label is left to
        // the loop, which goes on to the next label.
        const int lines_left = current_label_info.num_of_lines - current_line;
        if (statement.kind <= UNDECODABLE || lines_left <= 0)
            return false;
        if (statement.kind == LINE_END && (string_buffer_offset != 0 || lines_left <= 1))
            return false;
        script_h.enterKeptToken(*token);
        command_underscored = false;
        // Each case does what its handler does with the arguments the statement keeps.
        switch (statement.kind) {
        case LINE_END:
            countLineEnd();
            break;
        case SEPARATOR:
            break;
        case ARITHMETIC:
            script_h.replayVariableArgument(statement.first_argument);
            applyToVariable(statement.operation, [&] { return script_h.replayIntArgument(statement.second_argument); });
            break;
        case STEP:
            script_h.replayVariableArgument(statement.first_argument);
            applyToVariable(statement.operation, [] { return 1; });
            break;
        case ASSIGNMENT:
            script_h.replayVariableArgument(statement.first_argument);
            script_h.pushVariable();
            script_h.setInt(script_h.pushed_variable, script_h.replayIntArgument(statement.second_argument));
            break;
        case CONDITION: {
            int left = script_h.replayIntArgument(statement.first_argument);
            int right = script_h.replayIntArgument(statement.second_argument);
            const ComparisonOperator& op = comparison_operators[statement.operation];
            if (comparisonHolds(op, ordering(left, right)) == statement.negate && skipRestOfLine(statement.skip_to))
                return true;
            break;
        }
        case STRING_CONDITION: {
            // Both values live in the statement or in a variable, so the second replay keeps the first.
            const std::string& left = script_h.replayStringArgument(statement.first_string);
            const std::string& right = script_h.replayStringArgument(statement.second_string);
            const ComparisonOperator& op = comparison_operators[statement.operation];
            if (comparisonHolds(op, byteOrdering(left, right)) == statement.negate && skipRestOfLine(statement.skip_to))
                return true;
            break;
        }
        case STRING_ASSIGNMENT:
            script_h.replayVariableArgument(statement.first_argument);
            script_h.pushVariable();
            setStringVariable(script_h.pushed_variable, script_h.replayStringArgument(statement.second_string));
            break;
        case STRING_APPEND:
            script_h.replayVariableArgument(statement.first_argument);
            script_h.pushVariable();
            appendStringVariable(script_h.pushed_variable, script_h.replayStringArgument(statement.second_string));
            break;
        case LENGTH:
            script_h.replayVariableArgument(statement.first_argument);
            script_h.pushVariable();
            script_h.setInt(script_h.pushed_variable,
                            static_cast<int>(strlen(script_h.replayStringArgument(statement.second_string).c_str())));
            break;
        case LOOP_STEP:
            nextCommand();
            break;
        default:
            break;
        }
        if (kidokuskip_flag)
            stopSkippingAtUnreadStatement();
    }
    return false;
}

bool ScriptParser::statementDecodedAt(const char* position)
{
    ScriptHandler::CachedToken* token = script_h.keptTokenAt(position);
    return token && token->statement.kind > UNDECODABLE;
}
