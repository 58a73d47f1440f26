// The settings record of one simulation run. SCalcConfigure and
// SCalcCondition are stored byte for byte in the configuration store, so
// their layouts are a storage format.
#pragma once

#include <cstddef>
#include <cstdint>

// Configuration modes.
inline constexpr uint8_t kConfigFixed = 1;   // "固定基准"
// These codes are written to storage in configMode, so an existing value must keep its number.
inline constexpr uint8_t kConfigVarying = 2; // "变动基准"

// Selection methods.
inline constexpr uint8_t kSelectValueOnly = 1;        // "仅价值选股"
inline constexpr uint8_t kSelectTechThenValue = 2;    // "技术排除后价值选股"
inline constexpr uint8_t kSelectValueThenTech = 3;    // "价值选股后技术增强"

// techFlags bits.
inline constexpr uint8_t kTechMa10AboveMa240 = 0x01;
// Each condition has its own bit, so techFlags 0x03 carries both and 0 neither.
inline constexpr uint8_t kTechMa10AboveMa60 = 0x02;

// Period codes of switchPeriod and rebalancePeriod.
inline constexpr uint8_t kPeriodDaily = 1;
inline constexpr uint8_t kPeriodWeekly = 2;
inline constexpr uint8_t kPeriodMonthly = 3;
inline constexpr uint8_t kPeriodQuarterly = 4;
// All five period codes fit the single byte that switchPeriod and rebalancePeriod each have in the
// stored record.
inline constexpr uint8_t kPeriodCustom = 5;

// rebalanceFlags bits.
inline constexpr uint8_t kRebalancePeriodic = 0x01;   // "定期均衡"
inline constexpr uint8_t kRebalanceSingle = 0x02;     // "个股偏离均衡"
// Bits, not alternatives: rebalanceFlags 0x05 carries the periodic and the total rule together.
inline constexpr uint8_t kRebalanceTotal = 0x04;      // "总资产均衡"

// Part of the storage format, because it sizes the array inside SCalcCondition: 4 would move
// switchPeriod from offset 264 to 348 and trip the asserts below. SRowValueRun sizes its values by
// it too, while SCalcTmpItem::values has its own literal 3.
inline constexpr int kMaxValueIndicators = 3;

#pragma pack(push, 1)

// Packing adds no padding, so the reserved bytes place the fields: reserved1 brings positionCount
// to offset 12, and reserved2 fills the record up to 40 bytes.
struct SCalcConfigure {
    double totalCapital;   // yuan
    uint8_t configMode;    // kConfigFixed / kConfigVarying
    uint8_t reserved1[3];
    uint32_t positionCount;
    float fixedEquityPct;  // fixed mode, percent
    int32_t targetIndexId; // varying mode, host goods id
    // The three conditions leave no gap: with MA120 at 10 and MA240 at 11, an MA60 of 10.5 falls
    // under mid, and one of exactly 10 under down.
    float upEquityPct;     // MA120 >= MA240
    float midEquityPct;    // MA120 < MA240, MA60 > MA120
    float downEquityPct;   // otherwise
    uint8_t reserved2[4];
};

struct SValueIndicatorItem {
    int32_t indicatorId;
    // Room for 63 bytes of text and the NUL. A Chinese character takes two bytes in GBK, so 31 of
    // them fit, and shortening a name must not split a pair.
    char indicatorName[64]; // GBK, NUL-terminated
    float lowBound;
    float highBound;
    uint8_t ascending; // 1 "从小到大", 0 "从大到小"
    uint8_t reserved[3];
    int32_t topCount;
};

struct SCalcCondition {
    int32_t reserved0;
    uint8_t selectMethod;
    uint8_t techFlags;
    uint8_t reserved1[2];
    // All three items are stored whatever the count says. A count above 3 must not be used as a
    // loop bound: item 3 would start at offset 264, on switchPeriod.
    int32_t valueIndicatorCount; // 1..3
    SValueIndicatorItem valueIndicators[kMaxValueIndicators];
    uint8_t switchPeriod;
    uint8_t reserved2;
    uint16_t customSwitchDays;
    int32_t switchOnConstituentChange;
    int32_t limitPriceRule;
    int32_t addOnlyIfSelected;
    // A value of 5 means 0.05 %, a factor of 0.0005.
    uint32_t equityFeeBp; // fee in 0.01 %
    // Not in percent like the Pct fields: 3 % a year is 0.03 here.
    float fixedIncomeRate; // annual, fraction
    uint8_t rebalanceFlags;
    uint8_t rebalancePeriod;
    uint16_t customRebalanceDays;
    float periodicMinDeviationPct;
    float totalDeviationPct;
    float stockDeviationPct;
    int32_t writeHoldingsReport;
    // Stored at full length, so whatever bytes follow the NUL go into the store as well.
    char holdingsReportPath[1024]; // GBK, NUL-terminated
};

// More technical conditions ("更多技术增强条件"), an extension record stored
// beside SCalcCondition (its own key), so the two records above keep their
// layouts. Kinds and parameters:
//   kMoreCloseAboveMa  close above its n-day average
//   kMoreFastAboveSlow n-day (fast) average above the m-day (slow) one
//   kMoreMomentum      n-day change of the close, percent, within [low, high]
//   kMoreVolatility    standard deviation of the last n daily changes, percent, below high
//   kMoreTurnover      average daily turnover amount (成交额) over n days at least low 万元
//   kMoreNewHigh       a close that was the highest of its n days within the last m days
//   kMoreLimitUps      at most m limit-up days among the last n
inline constexpr uint8_t kMoreCloseAboveMa = 1;
inline constexpr uint8_t kMoreFastAboveSlow = 2;
inline constexpr uint8_t kMoreMomentum = 3;
inline constexpr uint8_t kMoreVolatility = 4;
inline constexpr uint8_t kMoreTurnover = 5;
inline constexpr uint8_t kMoreNewHigh = 6;
inline constexpr uint8_t kMoreLimitUps = 7;
inline constexpr uint8_t kMoreKindCount = 7;

inline constexpr int kMaxMoreConditions = 8;
inline constexpr uint32_t kMoreConditionsVersion = 1;

struct SMoreCondition {
    uint8_t kind; // kMore*
    uint8_t reserved[3];
    int32_t n;    // days
    int32_t m;    // second count: slow days, recent days, limit-up days
    float low;    // lower bound (momentum %, turnover 万元)
    float high;   // upper bound (momentum %, volatility %)
};

struct SMoreConditions {
    uint32_t version; // kMoreConditionsVersion; 0 in a record never set
    int32_t count;    // conditions in use, 0..kMaxMoreConditions; all must hold
    SMoreCondition items[kMaxMoreConditions];
};

// The A-share trading rules ("A股实盘规则"), an optional mode kept in an
// extension record beside the others (its own key). A record never set
// (version 0, enabled 0) is the mode off: the run follows the plain rules.
inline constexpr uint32_t kAshareRulesVersion = 1;
inline constexpr uint8_t kFillsSameClose = 0; // trade at the close the selection read
inline constexpr uint8_t kFillsNextOpen = 1;  // decide on a day's close, trade at the next day's open

struct SAshareRules {
    uint32_t version;      // kAshareRulesVersion; 0 in a record never set
    uint8_t enabled;       // 1: the dated rulebook, lots, T+1 and corporate actions apply
    uint8_t fills;         // kFillsSameClose / kFillsNextOpen
    uint8_t takeUpRights;  // 1: rights issues (配股) are subscribed
    uint8_t reserved;
    double commissionRate; // per order, a fraction of its turnover (0.00025: 万分之二点五)
    double minCommission;  // yuan per order
};
#pragma pack(pop)

struct SCalcSettings {
    int32_t beginDate; // yyyymmdd
    SCalcConfigure configure;
    SCalcCondition condition;
    SMoreConditions more; // none set: count 0
    SAshareRules ashare; // never set: the mode off
};

// The size alone would not notice two fields of equal width changing places, such as upEquityPct
// and midEquityPct, so every offset is pinned too.
static_assert(sizeof(SCalcConfigure) == 40);
static_assert(offsetof(SCalcConfigure, totalCapital) == 0);
static_assert(offsetof(SCalcConfigure, configMode) == 8);
static_assert(offsetof(SCalcConfigure, reserved1) == 9);
static_assert(offsetof(SCalcConfigure, positionCount) == 12);
static_assert(offsetof(SCalcConfigure, fixedEquityPct) == 16);
static_assert(offsetof(SCalcConfigure, targetIndexId) == 20);
static_assert(offsetof(SCalcConfigure, upEquityPct) == 24);
static_assert(offsetof(SCalcConfigure, midEquityPct) == 28);
static_assert(offsetof(SCalcConfigure, downEquityPct) == 32);
static_assert(offsetof(SCalcConfigure, reserved2) == 36);

static_assert(sizeof(SValueIndicatorItem) == 84);
static_assert(offsetof(SValueIndicatorItem, indicatorId) == 0);
static_assert(offsetof(SValueIndicatorItem, indicatorName) == 4);
static_assert(offsetof(SValueIndicatorItem, lowBound) == 68);
static_assert(offsetof(SValueIndicatorItem, highBound) == 72);
static_assert(offsetof(SValueIndicatorItem, ascending) == 76);
static_assert(offsetof(SValueIndicatorItem, reserved) == 77);
static_assert(offsetof(SValueIndicatorItem, topCount) == 80);

// 1332 is the 308 bytes before the path plus its 1024.
static_assert(sizeof(SCalcCondition) == 1332);
static_assert(offsetof(SCalcCondition, reserved0) == 0);
static_assert(offsetof(SCalcCondition, selectMethod) == 4);
static_assert(offsetof(SCalcCondition, techFlags) == 5);
static_assert(offsetof(SCalcCondition, reserved1) == 6);
static_assert(offsetof(SCalcCondition, valueIndicatorCount) == 8);
static_assert(offsetof(SCalcCondition, valueIndicators) == 12);
// 264 is 12 + 3 * 84, the end of the indicator array.
static_assert(offsetof(SCalcCondition, switchPeriod) == 264);
static_assert(offsetof(SCalcCondition, reserved2) == 265);
static_assert(offsetof(SCalcCondition, customSwitchDays) == 266);
static_assert(offsetof(SCalcCondition, switchOnConstituentChange) == 268);
static_assert(offsetof(SCalcCondition, limitPriceRule) == 272);
static_assert(offsetof(SCalcCondition, addOnlyIfSelected) == 276);
static_assert(offsetof(SCalcCondition, equityFeeBp) == 280);
static_assert(offsetof(SCalcCondition, fixedIncomeRate) == 284);
static_assert(offsetof(SCalcCondition, rebalanceFlags) == 288);
static_assert(offsetof(SCalcCondition, rebalancePeriod) == 289);
static_assert(offsetof(SCalcCondition, customRebalanceDays) == 290);
static_assert(offsetof(SCalcCondition, periodicMinDeviationPct) == 292);
static_assert(offsetof(SCalcCondition, totalDeviationPct) == 296);
static_assert(offsetof(SCalcCondition, stockDeviationPct) == 300);
static_assert(offsetof(SCalcCondition, writeHoldingsReport) == 304);
static_assert(offsetof(SCalcCondition, holdingsReportPath) == 308);

static_assert(sizeof(SMoreCondition) == 20);
static_assert(offsetof(SMoreCondition, kind) == 0);
static_assert(offsetof(SMoreCondition, reserved) == 1);
static_assert(offsetof(SMoreCondition, n) == 4);
static_assert(offsetof(SMoreCondition, m) == 8);
static_assert(offsetof(SMoreCondition, low) == 12);
static_assert(offsetof(SMoreCondition, high) == 16);

static_assert(sizeof(SMoreConditions) == 168);
static_assert(offsetof(SMoreConditions, version) == 0);
static_assert(offsetof(SMoreConditions, count) == 4);
static_assert(offsetof(SMoreConditions, items) == 8);

static_assert(sizeof(SAshareRules) == 24);
static_assert(offsetof(SAshareRules, version) == 0);
static_assert(offsetof(SAshareRules, enabled) == 4);
static_assert(offsetof(SAshareRules, fills) == 5);
static_assert(offsetof(SAshareRules, takeUpRights) == 6);
static_assert(offsetof(SAshareRules, reserved) == 7);
static_assert(offsetof(SAshareRules, commissionRate) == 8);
static_assert(offsetof(SAshareRules, minCommission) == 16);
