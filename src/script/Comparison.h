// The comparisons of if and notif, shared by their handler and the decoded form the loop runs.
#pragma once

#include <string>
#include <string_view>

#include "script/ScriptHandler.h"

inline bool isNumeric(const VariableInfo& info)
{
    return (info.type & (VAR_INT | VAR_ARRAY)) != 0;
}

// The comparison operators of if, two-character ones first.
struct ComparisonOperator {
    std::string_view text;
    bool less, equal, greater;  // which orderings make the condition true
};
inline constexpr ComparisonOperator comparison_operators[] = {
    {">=", false, true, true}, {"<=", true, true, false}, {"==", false, true, false},
    {"!=", true, false, true}, {"<>", true, false, true}, {">", false, false, true},
    {"<", true, false, false}, {"=", false, true, false},
};

// The operator written at p, or null.
inline const ComparisonOperator* comparisonOperatorAt(const char* p)
{
    for (const ComparisonOperator& op : comparison_operators) {
        if (p[0] == op.text[0] && (op.text.size() == 1 || p[1] == op.text[1]))
            return &op;
    }
    return nullptr;
}

inline int ordering(int left, int right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

// Strings compare by their bytes, taken as unsigned.
inline int byteOrdering(const std::string& left, const std::string& right)
{
    int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Whether the comparison holds for left and right in that order.
inline bool comparisonHolds(const ComparisonOperator& op, int order)
{
    return order < 0 ? op.less : (order == 0 ? op.equal : op.greater);
}
