// Arithmetic on numbers a script gives, done wide and held to an int: an extreme value saturates
// where it meets geometry, opacity or a range, instead of overflowing.
#pragma once

#include <climits>

constexpr int clampToInt(long long value)
{
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

constexpr int saturatedSum(long long a, long long b, long long c = 0, long long d = 0)
{
    return clampToInt(a + b + c + d);
}
