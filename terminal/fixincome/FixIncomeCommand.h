// The `fixincome` command: the liquidity page's products without a window.
//   fixincome optimise --need FILE [--today YYYYMMDD]
// splits the fixed-income amount over the products of the home folder's
// products file (the defaults when there is none), as "创建最优配置" does, and
// prints the split, the expected yield and loss and the planned redemptions.
#pragma once

#include "fixincome/LadderOptimiser.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace terminal::fixincome {

const char* FixIncomeUsage();

// args are the words after the command name. Returns kExitOk, or kExitUsage
// for bad arguments, a need file that is refused and a need that cannot be
// met (terminal/command/ExitCodes.h).
int RunFixIncomeCommand(const std::vector<std::string>& args, const std::filesystem::path& home,
                        std::ostream& out, std::ostream& err);

// The plan as the command prints it (UTF-8).
std::string FormatPlan(const std::vector<SFixYieldItem>& products,
                       const ::fixincome::SLadderRequest& request,
                       const ::fixincome::SLadderPlan& plan);

} // namespace terminal::fixincome
