// The settings of the A-share mode ("A股实盘规则", SAshareRules in
// CalcSettings.h): its defaults and the rules its values must meet, shared by
// the settings file, the rules dialog and Python, with the settings rules'
// result type.
#pragma once

#include "engine/CalcSettings.h"
#include "engine/SettingsRules.h"

namespace engine {

inline constexpr const char* kMsgCommissionRange = "佣金费率须在0到千分之三之间！";
inline constexpr const char* kMsgMinCommissionRange = "最低佣金须在0到100元之间！";
inline constexpr const char* kMsgFillsUnknown = "成交价只能是当日收盘价或次日开盘价！";

// The law caps a broker's commission at 3‰ of the turnover.
inline constexpr double kMaxCommissionRate = 0.003;
inline constexpr double kMaxMinCommission = 100.0;

// The mode on with the usual account: 万分之二点五, at least 5 yuan an order,
// trades at the close the selection read, rights not taken up.
SAshareRules DefaultAshareRules();

// Whether a record turns the mode on: set by this version and enabled.
bool AshareRulesOn(const SAshareRules& rules);

// The rules of a record that turns the mode on; a record that leaves it off
// always passes.
SRuleResult CheckAshareRules(const SAshareRules& rules);

} // namespace engine
