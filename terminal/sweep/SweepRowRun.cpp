// One row of a sweep run again through the module.
#include "terminal/sweep/SweepRowRun.h"

#include "common/Text.h"
#include "engine/BatchEntry.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/sweep/SweepResults.h"

#include <cstring>
#include <memory>

namespace terminal::sweep {

bool IsSweepResults(const std::filesystem::path& path)
{
    std::error_code ec;
    return path.filename() == kResultsCsv &&
           std::filesystem::exists(path.parent_path() / kResultsJson, ec);
}

bool RunResultsRow(CTerminalHost& host, const std::filesystem::path& resultsFile,
                   const std::string& runId, const std::atomic<uint8_t>* stop,
                   std::string& error)
{
    std::string text;
    if (!SettingsOfRun(resultsFile.parent_path() / kResultsJson, runId, text, error))
        return false;
    // Both reports, at the default place, for the result view to show.
    nlohmann::ordered_json settings = nlohmann::ordered_json::parse(text);
    settings["writeHoldingsReport"] = true;
    backtest::CHostSettingsResolver resolver(host);
    const backtest::SSettingsFileResult read =
        backtest::ReadSettingsText(settings.dump(), resolver);
    if (!read.ok) {
        error = "run " + runId + ": " + read.message;
        return false;
    }
    const auto entry = reinterpret_cast<PfnRunBacktest>(host.ModuleSymbol(kBatchEntryName));
    if (!entry) {
        error = std::string("the module has no batch entry ") + kBatchEntryName;
        return false;
    }
    auto result = std::make_unique<SBatchResult>();
    std::memset(result.get(), 0, sizeof(SBatchResult));
    const int32_t saved =
        entry(&read.settings, read.boardPath.c_str(), nullptr, nullptr, stop, result.get(), nullptr,
              read.endDate);
    if (saved == 1 && result->saved == 1)
        return true;
    const std::string why = common::GbkToUtf8(
        std::string(result->message, strnlen(result->message, sizeof result->message)));
    error = "run " + runId + ": " +
            (result->cancelled ? std::string("cancelled")
                               : why.empty() ? std::string("the index file was not saved") : why);
    return false;
}

} // namespace terminal::sweep
