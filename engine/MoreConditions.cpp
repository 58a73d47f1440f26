// The more technical conditions over a goods' bars up to a day.
#include "engine/MoreConditions.h"

#include "common/Format.h"
#include "engine/CalcEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

using common::Format;

// The first index of the last n bars (0 when fewer exist).
int32_t FirstOf(int32_t count, int32_t n)
{
    return std::max(count - n, 0);
}

bool CloseAboveMa(const SMoreCondition& c, const SBarsToDay& b)
{
    return b.close[b.count - 1] > MovingAverageToDay(b.close, b.count, c.n);
}

bool FastAboveSlow(const SMoreCondition& c, const SBarsToDay& b)
{
    return MovingAverageToDay(b.close, b.count, c.n) > MovingAverageToDay(b.close, b.count, c.m);
}

// Percent change of the close over n days, from the oldest bar there is.
bool Momentum(const SMoreCondition& c, const SBarsToDay& b)
{
    const double from = b.close[FirstOf(b.count - 1, c.n)];
    if (!(from > 0))
        return false;
    const double change = (static_cast<double>(b.close[b.count - 1]) / from - 1.0) * 100.0;
    return c.low <= change && change <= c.high;
}

// Population standard deviation of the last n daily changes, percent.
bool Volatility(const SMoreCondition& c, const SBarsToDay& b)
{
    double sum = 0, squares = 0;
    int32_t changes = 0;
    for (int32_t t = std::max(FirstOf(b.count, c.n), 1); t < b.count; ++t) {
        const double before = b.close[t - 1];
        if (!(before > 0))
            return false;
        const double r = (b.close[t] / before - 1.0) * 100.0;
        sum += r;
        squares += r * r;
        ++changes;
    }
    double deviation = 0;
    if (changes > 0) {
        const double mean = sum / changes;
        deviation = std::sqrt(std::max(squares / changes - mean * mean, 0.0));
    }
    return deviation < c.high;
}

bool Turnover(const SMoreCondition& c, const SBarsToDay& b)
{
    double sum = 0;
    const int32_t first = FirstOf(b.count, c.n);
    for (int32_t t = first; t < b.count; ++t)
        sum += b.amount[t];
    return sum / (b.count - first) >= static_cast<double>(c.low) * 10000.0;
}

// Some day of the last m closed at the highest close of its own n days.
bool NewHigh(const SMoreCondition& c, const SBarsToDay& b)
{
    for (int32_t t = FirstOf(b.count, c.m); t < b.count; ++t) {
        const float* window = b.close + FirstOf(t + 1, c.n);
        if (b.close[t] >= *std::max_element(window, b.close + t + 1))
            return true;
    }
    return false;
}

// The engine's own limit-up rule on each of the last n days.
bool LimitUps(const SMoreCondition& c, const SBarsToDay& b)
{
    int32_t ups = 0;
    for (int32_t t = std::max(FirstOf(b.count, c.n), 1); t < b.count; ++t)
        ups += CCalcEngine::IsLimitUp(b.close[t - 1], b.close[t], b.st) ? 1 : 0;
    return ups <= c.m;
}

} // namespace

bool HasMoreConditions(const SMoreConditions& more)
{
    return more.version == kMoreConditionsVersion && more.count > 0 &&
           more.count <= kMaxMoreConditions;
}

int32_t MoreConditionsWindow(const SMoreConditions& more)
{
    int32_t window = 1;
    for (int32_t i = 0; i < more.count && i < kMaxMoreConditions; ++i) {
        const SMoreCondition& c = more.items[i];
        int32_t need = c.n;
        switch (c.kind) {
        case kMoreFastAboveSlow: need = std::max(c.n, c.m); break;
        case kMoreMomentum:
        case kMoreVolatility:
        case kMoreLimitUps: need = c.n + 1; break; // the close before the first change
        case kMoreNewHigh: need = c.n + c.m - 1; break;
        default: break;
        }
        window = std::max(window, need);
    }
    return window;
}

float MovingAverageToDay(const float* close, int32_t count, int32_t n)
{
    float sum = 0.0f;
    int32_t added = 0;
    for (int32_t i = count - 1; i > count - 1 - n && i >= 0; --i) {
        sum = sum + close[i];
        ++added;
    }
    return added == 0 ? 0.0f : sum / static_cast<float>(added);
}

bool PassesMoreCondition(const SMoreCondition& c, const SBarsToDay& bars)
{
    if (bars.count <= 0)
        return false;
    switch (c.kind) {
    case kMoreCloseAboveMa: return CloseAboveMa(c, bars);
    case kMoreFastAboveSlow: return FastAboveSlow(c, bars);
    case kMoreMomentum: return Momentum(c, bars);
    case kMoreVolatility: return Volatility(c, bars);
    case kMoreTurnover: return Turnover(c, bars);
    case kMoreNewHigh: return NewHigh(c, bars);
    case kMoreLimitUps: return LimitUps(c, bars);
    default: return false;
    }
}

bool PassesMoreConditions(const SMoreConditions& more, const SBarsToDay& bars)
{
    for (int32_t i = 0; i < more.count && i < kMaxMoreConditions; ++i)
        if (!PassesMoreCondition(more.items[i], bars))
            return false;
    return true;
}

SMoreCheck CheckMoreConditions(const SMoreConditions& more)
{
    auto fail = [](int index, const char* key, const char* message) {
        return SMoreCheck{false, index, key, message};
    };
    if (more.count < 0 || more.count > kMaxMoreConditions)
        return fail(-1, "", kMsgMoreTooMany);
    auto days = [](int32_t d) { return d >= 1 && d <= kMaxMoreDays; };
    for (int i = 0; i < more.count; ++i) {
        const SMoreCondition& c = more.items[i];
        if (c.kind < 1 || c.kind > kMoreKindCount)
            return fail(i, "kind", kMsgMoreUnknownKind);
        if (!std::isfinite(c.low) || !std::isfinite(c.high))
            return fail(i, c.kind == kMoreTurnover ? "minWan" : "maxPct", kMsgMoreNotNumber);
        if (!days(c.n))
            return fail(i, c.kind == kMoreFastAboveSlow ? "fast" : "days", kMsgMoreDaysRange);
        switch (c.kind) {
        case kMoreFastAboveSlow:
            if (!days(c.m))
                return fail(i, "slow", kMsgMoreDaysRange);
            if (c.n >= c.m)
                return fail(i, "slow", kMsgMoreFastSlow);
            break;
        case kMoreMomentum:
            if (c.low > c.high)
                return fail(i, "maxPct", kMsgMoreMomentumRange);
            break;
        case kMoreVolatility:
            if (!(c.high > 0))
                return fail(i, "maxPct", kMsgMoreVolatility);
            break;
        case kMoreTurnover:
            if (c.low < 0)
                return fail(i, "minWan", kMsgMoreTurnover);
            break;
        case kMoreNewHigh:
            if (!days(c.m))
                return fail(i, "withinDays", kMsgMoreDaysRange);
            break;
        case kMoreLimitUps:
            if (c.m < 0 || c.m > kMaxMoreDays)
                return fail(i, "maxCount", kMsgMoreLimitCount);
            break;
        default: break;
        }
    }
    return {};
}

std::string DescribeMoreCondition(const SMoreCondition& c)
{
    const double low = c.low, high = c.high;
    switch (c.kind) {
    case kMoreCloseAboveMa: return Format("收盘价高于%d日均线", c.n);
    case kMoreFastAboveSlow: return Format("%d日均线高于%d日均线", c.n, c.m);
    case kMoreMomentum: return Format("%d日涨幅在%g%%到%g%%之间", c.n, low, high);
    case kMoreVolatility: return Format("%d日波动率低于%g%%", c.n, high);
    case kMoreTurnover: return Format("%d日日均成交额不低于%g万元", c.n, low);
    case kMoreNewHigh: return Format("最近%d日内创%d日新高", c.m, c.n);
    case kMoreLimitUps: return Format("%d日内涨停不超过%d天", c.n, c.m);
    default: return "未知条件";
    }
}

} // namespace engine
