// The run: the day loop over the market calendar, the holdings and funds
// reports, the custom index series and its file, and the run messages.
#include "engine/CalcEngine.h"

#include "common/FolderUtil.h"
#include "common/Text.h"
#include "engine/SettingsRules.h"
#include "index/IndexFile.h"
#include "index/YieldItem.h"
#include "work/SafeMessageHelper.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr const char* kCalendarCode = "SHHQ000001";
constexpr const char* kFundsReportName = "900001资金状况.txt"; // UTF-8 here
constexpr const char* kMsgCannotOpenReport = "无法打开要生成的文件，请确认文件没有被占用";
constexpr const char* kHoldingsHeader = "调仓日期,股票代码,股票代码,持股数量,市值\n"; // UTF-8 here
constexpr const char* kFundsHeader = "日期,权益,市值,机动资金,固收,总资金\n";

struct SFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, SFileCloser>;

// The "C" numeric rules for the report lines: the host process may have
// adopted the user's locale (a GUI toolkit does), and a decimal comma would
// split every amount of these comma-separated files in two. The other
// categories stay those of the process.
class CReportNumbers {
public:
    CReportNumbers()
    {
        locale_t base = duplocale(LC_GLOBAL_LOCALE);
        if (base == locale_t{})
            return;
        m_locale = newlocale(LC_NUMERIC_MASK, "C", base);
        if (m_locale == locale_t{})
            freelocale(base);
    }
    CReportNumbers(const CReportNumbers&) = delete;
    CReportNumbers& operator=(const CReportNumbers&) = delete;
    ~CReportNumbers()
    {
        if (m_locale != locale_t{})
            freelocale(m_locale);
    }
    locale_t Get() const { return m_locale; }

private:
    locale_t m_locale{};
};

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

// Opens a report for writing (old contents dropped), creating its folder.
FilePtr OpenReport(const std::string& gbkPath)
{
    common::CreateFolderOfPath(gbkPath);
    return FilePtr(std::fopen(common::GbkPathToFs(gbkPath).c_str(), "w"));
}

} // namespace

void CCalcEngine::Post(int32_t id, int32_t data, int32_t value)
{
    if (m_pRelay)
        m_pRelay->Post(id, data, value);
}

void CCalcEngine::ShowMessage(const char* utf8Text)
{
    if (m_host.messages)
        m_host.messages->MessageBox(host::kMessageBoxOk, common::Utf8ToGbk(utf8Text).c_str(), 0, 0);
}

// The index file is first written beside the old one and renamed over it
// only when every byte is down, so a failed write keeps the previous file.
bool CCalcEngine::WriteIndexFile(const std::vector<SYieldItem>& series)
{
    if (!m_host.root)
        return false;
    const std::string path = IndexFilePath(HostDirectory(m_host.root));
    common::CreateFolderOfPath(path);
    m_summary.indexFile = path;

    const std::filesystem::path target = common::GbkPathToFs(path);
    std::filesystem::path temp = target;
    temp += ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return false;
    bool ok = series.empty() ||
              std::fwrite(series.data(), sizeof(SYieldItem), series.size(), file) == series.size();
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(temp, target, error);
    if (!ok || error) {
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

void CCalcEngine::RunSimulation(const std::atomic<uint8_t>* stop)
{
    m_summary = SRunSummary{};
    m_run = SRunState{};
    if (!HasOwnerWindow()) {
        m_summary.failure = "没有主窗口";
        return;
    }
    host::IGoodsInfo* calendarGoods =
        m_host.goodsDirectory ? m_host.goodsDirectory->FindGoods(kCalendarCode) : nullptr;
    host::IKlineChain* calendar = GetKline(calendarGoods);
    if (!calendar) {
        m_summary.failure = "找不到上证指数(SHHQ000001)的日线";
        return;
    }
    const int32_t last = calendar->GetCount() - 1;
    if (last <= 0) {
        m_summary.failure = "日线不足两个交易日";
        Post(kMsgRunEnded, 0, 1);
        return;
    }
    if (!m_host.finance || !m_host.finance->GetFieldDictionary()) {
        m_summary.failure = "没有财务指标表";
        Post(kMsgRunEnded, 0, 1);
        return;
    }

    // Refused before any report or index file is touched, so the previous
    // results stay as they were.
    const engine::SRuleResult startRule =
        engine::CheckStartDate(m_settings.beginDate, calendar->GetDate(last));
    if (!startRule.ok) {
        m_summary.failure = startRule.message;
        m_summary.refusedLastDay = calendar->GetDate(last);
        Post(kMsgRunEnded, 0, 1);
        return;
    }

    const SCalcCondition& condition = m_settings.condition;
    FilePtr holdFile, fundsFile;
    std::FILE* holdReport = nullptr;
    std::FILE* fundsReport = nullptr;
    if (condition.writeHoldingsReport && m_outputs.holdingsReport) {
        holdReport = m_outputs.holdingsReport;
        fundsReport = m_outputs.fundsReport;
        std::fputs(common::Utf8ToGbk(kHoldingsHeader).c_str(), holdReport);
        if (fundsReport)
            std::fputs(common::Utf8ToGbk(kFundsHeader).c_str(), fundsReport);
    } else if (condition.writeHoldingsReport) {
        const char* raw = condition.holdingsReportPath;
        m_strHoldReport.assign(raw, strnlen(raw, sizeof condition.holdingsReportPath));
        holdFile = OpenReport(m_strHoldReport);
        if (!holdFile) {
            m_summary.failure = kMsgCannotOpenReport;
            ShowMessage(kMsgCannotOpenReport);
            Post(kMsgRunEnded, 0, 1);
            return;
        }
        holdReport = holdFile.get();
        std::fputs(common::Utf8ToGbk(kHoldingsHeader).c_str(), holdReport);
        m_summary.holdingsReport = m_strHoldReport;

        const std::size_t sep = common::FindLastSeparator(m_strHoldReport);
        std::string fundsPath =
            sep == std::string::npos ? std::string() : m_strHoldReport.substr(0, sep + 1);
        fundsPath += common::Utf8ToGbk(kFundsReportName);
        fundsFile = OpenReport(fundsPath);
        fundsReport = fundsFile.get();
        if (fundsReport) {
            std::fputs(common::Utf8ToGbk(kFundsHeader).c_str(), fundsReport);
            m_summary.fundsReport = fundsPath;
        }
    }

    const int32_t start = std::max(calendar->IndexOfDate(m_settings.beginDate), 0);
    Post(kMsgRunState, kRunStateShow, last - start);
    m_summary.started = true;

    const char* boardNameRaw = m_pBoard ? m_pBoard->GetName() : nullptr;
    const std::string boardName = boardNameRaw ? boardNameRaw : "";
    const bool historyBoard = IsHistoryBoard(boardName.c_str());
    History history;
    if (historyBoard)
        LoadBoardHistory(boardName.c_str(), history);
    LoadBoardGoods();
    StartSelectAhead(calendar, start, last);

    HoldList holdings, newHoldings, targets;
    GoodsList candidates;
    candidates.reserve(100);
    std::vector<SYieldItem> series;
    series.reserve(static_cast<std::size_t>(std::max(last - start, 0)));
    float indexValue = 1000.0f;
    double previousTotal = m_settings.configure.totalCapital;
    bool cancelled = false;
    const CReportNumbers reportNumbers;

    for (int32_t i = start; i < last; ++i) {
        if (stop && stop->load(std::memory_order_relaxed) != 0) {
            cancelled = true;
            break;
        }
        const int32_t day = calendar->GetDate(i);
        Post(kMsgRunProgress, 0, i - start + 1);
        bool changed = false;
        targets.clear();
        candidates.clear();
        // The day's candidates: the board itself on a switch day (read in
        // place), its members on a constituent-change day, else none.
        const GoodsList* pool = nullptr;

        if (!IsSamePeriod(m_settings.beginDate, m_run.lastSwitchDate, day, calendar,
                          condition.switchPeriod, condition.customSwitchDays)) {
            CalcBenchmark(day);
            m_run.lastSwitchDate = day;
            pool = &m_arrBoardGoods;
            changed = true;
        } else if (condition.switchOnConstituentChange && historyBoard &&
                   IsConstituentChanged(day, calendar, history)) {
            GetBoardMembers(day, history, candidates);
            pool = &candidates;
            changed = true;
        }
        if (i > start)
            AccrueFixedIncome(day, calendar, m_run.fixedIncome);
        // A regular switch day's targets may have been worked out ahead.
        if (pool && !pool->empty() &&
            (pool != &m_arrBoardGoods || !TakeAheadTargets(day, targets)))
            SelectStocks(day, condition, *pool, targets);

        double workCash = m_run.cash;
        TradeToTargets(m_run.budget, day, workCash, holdings, targets, newHoldings);
        const SRebalanceResult rebalance =
            RebalanceDay(day, calendar, m_run.budget, workCash, m_run.fixedIncome,
                         m_run.benchEquity, m_run.benchFixed, newHoldings, targets,
                         boardName.c_str(), history);
        changed = changed || rebalance.changed;
        if (!targets.empty())
            ++m_summary.selectionDays;
        // The books start again from the settled cash: the working cash only
        // served the day's decisions.
        SettleDay(day, m_run.budget, rebalance.transfer, m_run.cash, m_run.fixedIncome,
                  m_run.equity, holdings, newHoldings);

        if (changed && holdReport) {
            const CLocaleScope numbers(reportNumbers.Get());
            for (const SHoldItem& q : newHoldings) {
                if (!q.goods)
                    continue;
                const float marketValue = static_cast<float>(q.shares) * q.price;
                const char* code = q.goods->GetShortCode();
                const char* name = q.goods->GetName();
                std::fprintf(holdReport, "%d,%s,%s,%d,%f\n", day, code ? code : "",
                             name ? name : "", q.shares, static_cast<double>(marketValue));
            }
        }
        holdings = newHoldings;

        const double total = m_run.fixedIncome + m_run.equity;
        indexValue = indexValue * static_cast<float>(total / previousTotal);
        previousTotal = total;
        series.push_back(SYieldItem{day, 0, m_run.equity, m_run.fixedIncome, indexValue,
                                    indexValue, indexValue, indexValue});
        if (fundsReport) {
            const CLocaleScope numbers(reportNumbers.Get());
            std::fprintf(fundsReport, "%d,%.02f,%.02f,%.02f,%.02f,%.02f\n", day,
                         m_run.equity, m_run.equity - m_run.cash, m_run.cash,
                         m_run.fixedIncome, total);
        }
    }

    StopSelectAhead();
    Post(kMsgRunState, 0, 0);
    holdFile.reset();
    fundsFile.reset();
    m_summary.cancelled = cancelled;
    m_summary.days = static_cast<int32_t>(series.size());
    m_summary.feesPaid = m_run.feesPaid;
    if (!cancelled && m_outputs.writeIndexFile) {
        m_summary.saved = WriteIndexFile(series);
        Post(kMsgRunSaved, 0, m_summary.saved ? 1 : 0);
    }
    if (m_outputs.series)
        *m_outputs.series = std::move(series);
    Post(kMsgRunEnded, 0, 1);
}
