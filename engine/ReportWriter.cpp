// The run's holdings and funds reports.
#include "engine/ReportWriter.h"

#include "common/FolderUtil.h"
#include "common/TempFile.h"
#include "common/Text.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFundsReportName = "900001资金状况.txt"; // UTF-8 here
constexpr const char* kHoldingsHeader = "调仓日期,股票代码,股票代码,持股数量,市值\n"; // UTF-8 here
constexpr const char* kFundsHeader = "日期,权益,市值,机动资金,固收,总资金\n";

// Formats on this thread with the given locale while in scope.
class CLocaleScope {
public:
    explicit CLocaleScope(locale_t use)
        : m_previous(use != locale_t{} ? uselocale(use) : locale_t{})
    {
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;
    ~CLocaleScope()
    {
        if (m_previous != locale_t{})
            uselocale(m_previous);
    }

private:
    locale_t m_previous;
};

// Opens a report's temporary file beside its place, creating the folder, and
// clears the temporary files of killed runs of the same report; null when it
// cannot be written there.
std::unique_ptr<common::CReplacingFile> OpenReport(const std::string& gbkPath)
{
    common::CreateFolderOfPath(gbkPath);
    const fs::path target = CReportWriter::Target(gbkPath);
    std::error_code ec;
    // Opening the place itself used to answer these.
    if (fs::is_directory(target, ec) ||
        (fs::exists(target, ec) && ::access(target.c_str(), W_OK) != 0))
        return nullptr;
    common::RemoveStaleTemps(target.has_parent_path() ? target.parent_path() : ".",
                             common::CReplacingFile::kTag, target.filename().string());
    auto file = std::make_unique<common::CReplacingFile>(target);
    if (!file->Open())
        return nullptr;
    return file;
}

} // namespace

CReportWriter::CReportWriter()
{
    // The host process may have adopted the user's locale (a GUI toolkit
    // does), and a decimal comma would split every amount of these
    // comma-separated files in two.
    locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (base == locale_t{})
        return;
    m_numbers = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_numbers == locale_t{})
        freelocale(base);
}

CReportWriter::~CReportWriter()
{
    if (m_numbers != locale_t{})
        freelocale(m_numbers);
}

fs::path CReportWriter::Target(const std::string& gbkPath)
{
    const fs::path path = common::GbkPathToFs(gbkPath);
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return ec ? path : real;
}

std::string CReportWriter::FundsPathOf(const std::string& holdingsPath)
{
    const std::size_t sep = common::FindLastSeparator(holdingsPath);
    std::string path = sep == std::string::npos ? std::string() : holdingsPath.substr(0, sep + 1);
    return path + common::Utf8ToGbk(kFundsReportName);
}

void CReportWriter::UseStreams(std::FILE* holdings, std::FILE* funds)
{
    m_holdings = holdings;
    m_funds = funds;
    std::fputs(common::Utf8ToGbk(kHoldingsHeader).c_str(), m_holdings);
    if (m_funds)
        std::fputs(common::Utf8ToGbk(kFundsHeader).c_str(), m_funds);
}

bool CReportWriter::Open(const std::string& holdingsPath, const std::string& fundsPath)
{
    m_holdFile = OpenReport(holdingsPath);
    if (!m_holdFile)
        return false;
    m_fundsFile = OpenReport(fundsPath);
    UseStreams(m_holdFile->Stream(), m_fundsFile ? m_fundsFile->Stream() : nullptr);
    return true;
}

void CReportWriter::WriteHoldings(int32_t day, const std::vector<SHoldItem>& holdings)
{
    if (!m_holdings)
        return;
    const CLocaleScope numbers(m_numbers);
    for (const SHoldItem& q : holdings) {
        if (!q.goods)
            continue;
        const float marketValue = static_cast<float>(q.shares) * q.price;
        const char* code = q.goods->GetShortCode();
        const char* name = q.goods->GetName();
        std::fprintf(m_holdings, "%d,%s,%s,%d,%f\n", day, code ? code : "", name ? name : "",
                     q.shares, static_cast<double>(marketValue));
    }
    if (m_holdFile)
        m_holdFile->NoteWriteErrors();
}

void CReportWriter::WriteFunds(int32_t day, double equity, double cash, double fixedIncome,
                               double total)
{
    if (!m_funds)
        return;
    const CLocaleScope numbers(m_numbers);
    // 市值 is the equity total less the free cash: the budgets of empty
    // positions are in it.
    std::fprintf(m_funds, "%d,%.02f,%.02f,%.02f,%.02f,%.02f\n", day, equity, equity - cash, cash,
                 fixedIncome, total);
    if (m_fundsFile)
        m_fundsFile->NoteWriteErrors();
}

} // namespace engine
