// Turns what a run leaves behind into the analytics' inputs: the index series
// (in memory or its file), the funds and holdings reports (GBK text files),
// the settings record, and a benchmark's closes from the host's goods.
#pragma once

#include "analytics/RunData.h"
#include "engine/CalcSettings.h"
#include "index/YieldItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {
struct IGoodsInfo;
}

namespace analytics {

// The benchmark a run is compared with when none is chosen.
inline constexpr const char* kDefaultBenchmarkCode = "SHHQ000001";

// The index series as the run keeps it.
std::vector<SIndexDay> IndexDaysFrom(const std::vector<SYieldItem>& series);

// The records of an index file; false, with error set, when it cannot be read
// or its length is not a whole number of records.
bool ReadIndexFile(const std::string& path, std::vector<SIndexDay>& out, std::string& error);

// A funds report ("日期,权益,市值,机动资金,固收,总资金"); false, with error naming the
// line, when it cannot be read or a line is malformed.
bool ReadFundsReport(const std::string& path, std::vector<SFundsRow>& out, std::string& error);

// A holdings report ("调仓日期,股票代码,股票代码,持股数量,市值"); names become UTF-8.
bool ReadHoldingsReport(const std::string& path, std::vector<SHoldingRow>& out,
                        std::string& error);

// The same reports as text held in memory (GBK, header line first), as an
// in-process run keeps them; error names the line.
bool ParseFundsReport(std::string_view text, std::vector<SFundsRow>& out, std::string& error);
bool ParseHoldingsReport(std::string_view text, std::vector<SHoldingRow>& out, std::string& error);

// The A-share mode's rules of a run in one line of the report's settings.
std::string AshareRulesText(const SAshareRules& rules);

// The figures and the settings text of a run's settings record. boardPath is
// UTF-8; feesPaid as the run reported it (NaN: unknown).
SRunFacts FactsFromSettings(const SCalcSettings& settings, const std::string& boardPath,
                            double feesPaid);

// The closes of a goods (the host's day series); empty without a series.
SBenchmarkSeries BenchmarkFromGoods(host::IGoodsInfo* goods);

} // namespace analytics
