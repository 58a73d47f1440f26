// CReportWriter: the run's two text reports, the holdings report (the
// holdings of every day that changed them) and the funds report (one line of
// equity, market value, free cash, fixed income and total a day), in the
// host's GBK text with the "C" numeric rules. They go to temporary files
// beside their places, which FinishOutputs of the run moves into place, or
// to a caller's own streams.
#pragma once

#include "engine/HoldItem.h"

#include <locale.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace common {
class CReplacingFile;
}

namespace engine {

class CReportWriter {
public:
    CReportWriter();
    CReportWriter(const CReportWriter&) = delete;
    CReportWriter& operator=(const CReportWriter&) = delete;
    ~CReportWriter();

    // The funds report's path beside the holdings report's (GBK): the same
    // folder, "900001资金状况.txt".
    static std::string FundsPathOf(const std::string& holdingsPath);

    // The place a report at gbkPath goes: a link is followed, so that the
    // report replaces what it points to, as writing through the link did.
    static std::filesystem::path Target(const std::string& gbkPath);

    // Writes to the caller's streams (funds may be null: no funds report).
    void UseStreams(std::FILE* holdings, std::FILE* funds);
    // Opens the reports' temporary files (GBK paths); false when the
    // holdings report cannot be opened. A funds report that cannot be
    // opened is left out.
    bool Open(const std::string& holdingsPath, const std::string& fundsPath);

    bool Writes() const { return m_holdings != nullptr; }
    void WriteHoldings(int32_t day, const std::vector<SHoldItem>& holdings);
    void WriteFunds(int32_t day, double equity, double cash, double fixedIncome, double total);

    // The temporary files, null for streams or when not opened.
    common::CReplacingFile* HoldingsFile() const { return m_holdFile.get(); }
    common::CReplacingFile* FundsFile() const { return m_fundsFile.get(); }

private:
    locale_t m_numbers{}; // "C" numbers, the process's other categories
    std::FILE* m_holdings = nullptr;
    std::FILE* m_funds = nullptr;
    std::unique_ptr<common::CReplacingFile> m_holdFile;
    std::unique_ptr<common::CReplacingFile> m_fundsFile;
};

} // namespace engine
