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

#pragma pack(pop)

// Declared outside the packed region, yet its packed members have alignment 1, so configure
// follows beginDate directly at offset 4. totalCapital is then not aligned to 8 bytes: read it
// through the struct, not through a double pointer.
struct SCalcSettings {
    int32_t beginDate; // yyyymmdd
    SCalcConfigure configure;
    SCalcCondition condition;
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
