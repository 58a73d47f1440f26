// The more technical conditions ("更多技术增强条件", SMoreConditions in
// CalcSettings.h): pure functions over one goods' closes and turnover
// amounts up to a day, and the rules a condition's parameters must meet.
// A window that reaches before the first bar uses the bars that exist, as
// the moving averages of the selection do (the 20-day average of the 5th bar
// is the average of 5 closes).
//
// In the selection chain they come last: the technical exclusion (method 2),
// the value rows with their cuts, the technical enhancement (method 3), then
// these, in their listed order, on the ranked list; a stock that fails one
// leaves its place empty (the list is not refilled). With "仅价值选股" they
// are not used, as the moving-average checks are not.
#pragma once

#include "engine/CalcSettings.h"

#include <cstdint>
#include <string>

namespace engine {

// A goods' bars up to and including the day: close[count - 1] is the day's.
struct SBarsToDay {
    const float* close = nullptr;
    const float* amount = nullptr; // turnover amount, yuan
    int32_t count = 0;
    bool st = false;               // ST on the day: the 5 % price limit
};

// Whether the conditions are in use: a record set by this version with at
// least one condition.
bool HasMoreConditions(const SMoreConditions& more);

// How many bars up to the day the conditions read at most.
int32_t MoreConditionsWindow(const SMoreConditions& more);

// The n-day average of the last close as the selection computes its own
// averages (a single-precision running sum from the day backwards).
float MovingAverageToDay(const float* close, int32_t count, int32_t n);

bool PassesMoreCondition(const SMoreCondition& condition, const SBarsToDay& bars);
// Every condition in use holds.
bool PassesMoreConditions(const SMoreConditions& more, const SBarsToDay& bars);

// The parameter rules of the conditions, in list order; the first failure
// names the condition (0-based) and its parameter (the settings file's key).
struct SMoreCheck {
    bool ok = true;
    int index = -1;
    std::string key;     // "days", "slow", "maxPct", ...
    std::string message; // UTF-8
};
SMoreCheck CheckMoreConditions(const SMoreConditions& more);

// Range of the day counts.
inline constexpr int32_t kMaxMoreDays = 1000;

inline constexpr const char* kMsgMoreTooMany = "更多技术增强条件最多8项！";
inline constexpr const char* kMsgMoreUnknownKind = "未知的技术增强条件！";
inline constexpr const char* kMsgMoreDaysRange = "技术增强条件的天数须在1到1000之间！";
inline constexpr const char* kMsgMoreFastSlow = "快速均线的天数须小于慢速均线的天数！";
inline constexpr const char* kMsgMoreMomentumRange = "动量范围的下限不能大于上限！";
inline constexpr const char* kMsgMoreVolatility = "波动率上限须大于0！";
inline constexpr const char* kMsgMoreTurnover = "日均成交额下限不能小于0！";
inline constexpr const char* kMsgMoreLimitCount = "涨停天数上限须在0到1000之间！";
inline constexpr const char* kMsgMoreNotNumber = "技术增强条件的参数须是有限的数字！";

// The dialog's and the report's wording of one condition, UTF-8, e.g.
// "收盘价高于20日均线".
std::string DescribeMoreCondition(const SMoreCondition& condition);

} // namespace engine
