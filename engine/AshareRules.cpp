// The A-share mode's settings: defaults and rules.
#include "engine/AshareRules.h"

namespace engine {

SAshareRules DefaultAshareRules()
{
    SAshareRules rules{};
    rules.version = kAshareRulesVersion;
    rules.enabled = 1;
    rules.fills = kFillsSameClose;
    rules.takeUpRights = 0;
    rules.commissionRate = 0.00025;
    rules.minCommission = 5.0;
    return rules;
}

bool AshareRulesOn(const SAshareRules& rules)
{
    return rules.version != 0 && rules.enabled != 0;
}

SRuleResult CheckAshareRules(const SAshareRules& rules)
{
    if (!AshareRulesOn(rules))
        return SRuleResult::Pass();
    // Copies: the record is packed. A NaN fails both comparisons.
    const double rate = rules.commissionRate;
    const double minimum = rules.minCommission;
    if (!(rate >= 0.0 && rate <= kMaxCommissionRate))
        return SRuleResult::Fail(kMsgCommissionRange);
    if (!(minimum >= 0.0 && minimum <= kMaxMinCommission))
        return SRuleResult::Fail(kMsgMinCommissionRange);
    if (rules.fills != kFillsSameClose && rules.fills != kFillsNextOpen)
        return SRuleResult::Fail(kMsgFillsUnknown);
    return SRuleResult::Pass();
}

} // namespace engine
