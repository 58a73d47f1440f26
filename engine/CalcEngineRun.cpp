// The run: the day loop over the market calendar, the holdings and funds
// reports, the custom index series and its file, and the run messages.
#include "engine/CalcEngine.h"
#include "engine/MarketPanel.h"
#include "engine/ReportWriter.h"

#include "common/FolderUtil.h"
#include "common/TempFile.h"
#include "common/Text.h"
#include "engine/AshareRules.h"
#include "engine/RunLock.h"
#include "engine/SettingsRules.h"
#include "fixincome/FixYieldItem.h"
#include "index/IndexFile.h"
#include "index/YieldItem.h"
#include "work/SafeMessageHelper.h"

#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr const char* kCalendarCode = "SHHQ000001";
constexpr const char* kMsgCannotOpenReport = "无法打开要生成的文件，请确认文件没有被占用";
constexpr const char* kMsgAnotherRun = "另一个回测正在使用这个主目录，请等它结束后再试！";
constexpr const char* kMsgOwnFile = "持仓报告路径指向本程序自己的文件（指数文件、行情库或配置库），请换一个路径！";
constexpr const char* kMsgNotFinite = "指数含有无效数值（NaN或无穷大），指数文件未替换";

namespace fs = std::filesystem;

bool SamePlace(const fs::path& a, const fs::path& b)
{
    std::error_code ea, eb;
    const fs::path x = fs::weakly_canonical(a, ea);
    const fs::path y = fs::weakly_canonical(b, eb);
    return !ea && !eb && x == y;
}

bool AllFinite(const std::vector<SYieldItem>& series)
{
    for (const SYieldItem& item : series) {
        if (!std::isfinite(item.dEquity) || !std::isfinite(item.dFixIncome) ||
            !std::isfinite(item.fOpen) || !std::isfinite(item.fHigh) ||
            !std::isfinite(item.fLow) || !std::isfinite(item.fClose))
            return false;
    }
    return true;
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

// The index file is first written beside the old one and flushed to the
// disk; it is renamed over it only when every byte is down, so a failed
// write, or a kill, keeps the previous file.
std::unique_ptr<common::CReplacingFile> CCalcEngine::WriteIndexFile(
    const std::vector<SYieldItem>& series)
{
    if (!m_host.root) {
        m_summary.saveError = "没有主目录";
        return nullptr;
    }
    const std::string path = IndexFilePath(HostDirectory(m_host.root));
    common::CreateFolderOfPath(path);
    m_summary.indexFile = path;

    const fs::path target = common::GbkPathToFs(path);
    common::RemoveStaleTemps(target.parent_path(), common::CReplacingFile::kTag,
                             target.filename().string());
    auto file = std::make_unique<common::CReplacingFile>(target);
    if (file->Open() && !series.empty())
        std::fwrite(series.data(), sizeof(SYieldItem), series.size(), file->Stream());
    if (file->Close())
        return file;
    m_summary.saveError = file->Error();
    return nullptr;
}

host::IKlineChain* CCalcEngine::RunCalendar(host::IGoodsInfo*& calendarGoods, int32_t& last)
{
    if (!HasOwnerWindow()) {
        m_summary.failure = "没有主窗口";
        return nullptr;
    }
    calendarGoods = m_host.goodsDirectory ? m_host.goodsDirectory->FindGoods(kCalendarCode) : nullptr;
    host::IKlineChain* calendar = GetKline(calendarGoods);
    if (!calendar) {
        m_summary.failure = "找不到上证指数(SHHQ000001)的日线";
        return nullptr;
    }
    last = calendar->GetCount() - 1;
    if (m_endDate != 0 && last >= 0) {
        // The calendar cut at the end date: its last bar on or before it.
        const int32_t cut = calendar->IndexOfDate(m_endDate);
        if (cut < 0 || calendar->GetDate(cut) > m_endDate) {
            m_summary.failure = engine::kMsgEndBeforeCalendar;
            Post(kMsgRunEnded, 0, 1);
            return nullptr;
        }
        last = std::min(last, cut);
    }
    if (last <= 0)
        m_summary.failure = "日线不足两个交易日";
    else if (!m_host.finance || !m_host.finance->GetFieldDictionary())
        m_summary.failure = "没有财务指标表";
    if (!m_summary.failure.empty()) {
        Post(kMsgRunEnded, 0, 1);
        return nullptr;
    }
    // Refused before any report or index file is touched, so the previous
    // results stay as they were.
    const engine::SRuleResult startRule =
        engine::CheckStartDate(m_settings.beginDate, calendar->GetDate(last));
    if (!startRule.ok) {
        m_summary.failure = startRule.message;
        m_summary.refusedLastDay = calendar->GetDate(last);
        Post(kMsgRunEnded, 0, 1);
        return nullptr;
    }
    return calendar;
}

void CCalcEngine::RunSimulation(const std::atomic<uint8_t>* stop)
{
    m_summary = SRunSummary{};
    m_run = SRunState{};
    m_fills.clear();
    m_holdingActions.Reset(m_settings.ashare.takeUpRights != 0);
    m_pointInTime.Reset([this](host::IGoodsInfo* goods) { return ActionsOf(goods); });
    AshareBeginRun();
    host::IGoodsInfo* calendarGoods = nullptr;
    int32_t last = 0;
    host::IKlineChain* calendar = RunCalendar(calendarGoods, last);
    if (!calendar)
        return;

    const SCalcCondition& condition = m_settings.condition;
    // One run at a time writes a host directory's files: two at once would
    // mix their index files and reports.
    engine::CRunLock lock;
    const bool writesFiles = m_outputs.writeIndexFile ||
                             (condition.writeHoldingsReport && !m_outputs.holdingsReport);
    if (writesFiles && m_host.root &&
        lock.TryLock(HostDirectory(m_host.root)) == engine::CRunLock::EResult::Busy) {
        m_summary.busy = true;
        m_summary.failure = kMsgAnotherRun;
        ShowMessage(kMsgAnotherRun);
        Post(kMsgRunEnded, 0, 1);
        return;
    }
    // A lock file that cannot be made (a read-only home) leaves the run as it
    // was: its index file then fails to save, with the reason.

    // The board and its panel's first rows before any report is touched: a
    // series the run cannot read leaves the previous results as they were.
    const int32_t start = std::max(calendar->IndexOfDate(m_settings.beginDate), 0);
    const char* boardNameRaw = m_pBoard ? m_pBoard->GetName() : nullptr;
    const std::string boardName = boardNameRaw ? boardNameRaw : "";
    const bool historyBoard = IsHistoryBoard(boardName.c_str());
    History history;
    if (historyBoard)
        LoadBoardHistory(boardName.c_str(), history);
    LoadBoardGoods();
    if (!PrepareBoardPanel(calendar, calendarGoods, start, last))
        return;

    engine::CReportWriter reports;
    std::string fundsPath; // GBK, when the reports go to files
    if (!OpenReports(reports, fundsPath))
        return;

    Post(kMsgRunState, kRunStateShow, last - start);
    m_summary.started = true;

    SDayLoop loop;
    loop.calendar = calendar;
    loop.start = start;
    loop.boardName = boardName;
    loop.historyBoard = historyBoard;
    loop.history = std::move(history);
    loop.candidates.reserve(100);
    loop.series.reserve(static_cast<std::size_t>(std::max(last - start, 0)));
    loop.previousTotal = m_settings.configure.totalCapital;
    bool cancelled = false;
    for (int32_t i = start; i < last && !cancelled; ++i) {
        cancelled = stop && stop->load(std::memory_order_relaxed) != 0;
        if (!cancelled && !SimulateDay(loop, i, reports)) {
            // A goods met on the way whose series cannot be read ends the
            // run as a cancellation does, saying why.
            cancelled = true;
            m_summary.failure = m_panelError;
            ShowMessage(m_panelError.c_str());
        }
    }
    std::vector<SYieldItem>& series = loop.series;

    EndBoardPanel();
    Post(kMsgRunState, 0, 0);
    m_summary.cancelled = cancelled;
    m_summary.days = static_cast<int32_t>(series.size());
    m_summary.feesPaid = m_run.feesPaid;
    AshareEndRun();
    FinishOutputs(series, cancelled, reports.HoldingsFile(), reports.FundsFile(), fundsPath);
    if (!m_summary.holdingsReport.empty() && engine::AshareRulesOn(m_settings.ashare))
        AshareWriteFillLog();
    if (m_outputs.series)
        *m_outputs.series = std::move(series);
    Post(kMsgRunEnded, 0, 1);
}

const CCalcEngine::GoodsList* CCalcEngine::SwitchCandidates(SDayLoop& loop, int32_t day)
{
    const SCalcCondition& condition = m_settings.condition;
    if (!IsSamePeriod(m_settings.beginDate, m_run.lastSwitchDate, day, loop.calendar,
                      condition.switchPeriod, condition.customSwitchDays)) {
        CalcBenchmark(day);
        m_run.lastSwitchDate = day;
        return &m_arrBoardGoods;
    }
    if (condition.switchOnConstituentChange && loop.historyBoard &&
        IsConstituentChanged(day, loop.calendar, loop.history)) {
        GetBoardMembers(day, loop.history, loop.candidates);
        return &loop.candidates;
    }
    return nullptr;
}

bool CCalcEngine::SimulateDay(SDayLoop& loop, int32_t i, engine::CReportWriter& reports)
{
    const int32_t day = loop.calendar->GetDate(i);
    Post(kMsgRunProgress, 0, i - loop.start + 1);
    loop.targets.clear();
    loop.candidates.clear();

    const GoodsList* pool = SwitchCandidates(loop, day);
    bool changed = pool != nullptr;
    if (i > loop.start)
        AccrueFixedIncome(day, loop.calendar, m_run.fixedIncome);
    if (pool && !pool->empty())
        SelectStocks(day, m_settings.condition, *pool, loop.targets);
    if (!m_panelError.empty())
        return false;
    if (AshareOn())
        AshareDayStart(loop, day);

    // The A-share mode: the day's corporate actions on the holdings of the
    // close before, ahead of any trade.
    if (m_settings.ashare.enabled)
        m_holdingActions.StartDay(day, loop.holdings, m_run.cash, m_fills,
                                  [this](host::IGoodsInfo* goods) { return ActionsOf(goods); });
    double workCash = m_run.cash;
    TradeToTargets(m_run.budget, day, workCash, loop.holdings, loop.targets, loop.newHoldings);
    const SRebalanceResult rebalance =
        RebalanceDay(day, loop.calendar, m_run.budget, workCash, m_run.fixedIncome,
                     m_run.benchEquity, m_run.benchFixed, loop.newHoldings, loop.targets,
                     loop.boardName.c_str(), loop.history);
    changed = changed || rebalance.changed;
    if (!loop.targets.empty())
        ++m_summary.selectionDays;
    // The books start again from the settled cash: the working cash only
    // served the day's decisions.
    SettleDay(day, m_run.budget, rebalance.transfer, m_run.cash, m_run.fixedIncome, m_run.equity,
              loop.holdings, loop.newHoldings);
    if (changed)
        reports.WriteHoldings(day, loop.newHoldings);
    loop.holdings = loop.newHoldings;

    const double total = m_run.fixedIncome + m_run.equity;
    loop.indexValue = loop.indexValue * static_cast<float>(total / loop.previousTotal);
    loop.previousTotal = total;
    const float index = loop.indexValue;
    loop.series.push_back(SYieldItem{day, 0, m_run.equity, m_run.fixedIncome, index, index, index, index});
    reports.WriteFunds(day, m_run.equity, m_run.cash, m_run.fixedIncome, total);
    return true;
}

bool CCalcEngine::OpenReports(engine::CReportWriter& reports, std::string& fundsPath)
{
    const SCalcCondition& condition = m_settings.condition;
    if (condition.writeHoldingsReport && m_outputs.holdingsReport) {
        reports.UseStreams(m_outputs.holdingsReport, m_outputs.fundsReport);
    } else if (condition.writeHoldingsReport) {
        const char* raw = condition.holdingsReportPath;
        m_strHoldReport.assign(raw, strnlen(raw, sizeof condition.holdingsReportPath));
        fundsPath = engine::CReportWriter::FundsPathOf(m_strHoldReport);
        const char* refusal = IsOwnFile(m_strHoldReport, fundsPath) ? kMsgOwnFile
                              : !reports.Open(m_strHoldReport, fundsPath) ? kMsgCannotOpenReport
                                                                         : nullptr;
        if (refusal) {
            m_summary.failure = refusal;
            ShowMessage(refusal);
            Post(kMsgRunEnded, 0, 1);
            return false;
        }
    }
    return true;
}

bool CCalcEngine::PrepareBoardPanel(host::IKlineChain* calendar, host::IGoodsInfo* calendarGoods,
                                    int32_t start, int32_t last)
{
    m_panelError.clear();
    // The calendar's dates, read once: the switch days follow from them.
    std::vector<int32_t> days(static_cast<std::size_t>(last + 1));
    for (int32_t i = 0; i <= last; ++i)
        days[static_cast<std::size_t>(i)] = calendar->GetDate(i);
    for (std::size_t i = 1; i < days.size() && m_panelError.empty(); ++i)
        if (static_cast<uint32_t>(days[i]) <= static_cast<uint32_t>(days[i - 1]))
            m_panelError = engine::FallingDatesMessage(calendarGoods);
    std::size_t row = 0;
    if (m_panelError.empty()) {
        PlanBoardPanel(days, calendar, start, last);
        if (!m_switchDays.empty())
            BoardRow(m_switchDays.front(), m_settings.condition, row);
    }
    if (m_panelError.empty())
        return true;
    EndBoardPanel();
    m_summary.failure = m_panelError;
    ShowMessage(m_panelError.c_str());
    Post(kMsgRunEnded, 0, 1);
    return false;
}

void CCalcEngine::EndBoardPanel()
{
    m_switchDays.clear();
    m_boardDelist.clear();
    m_boardPanel.reset();
    m_panelFields.clear();
}

bool CCalcEngine::IsOwnFile(const std::string& holdingsPath, const std::string& fundsPath) const
{
    const fs::path holdings = engine::CReportWriter::Target(holdingsPath);
    const fs::path funds = engine::CReportWriter::Target(fundsPath);
    // Both reports in one file would interleave their lines.
    if (SamePlace(holdings, funds))
        return true;
    // The module's own files below the host directory, and the host's, which
    // the host knows.
    const std::string hostDir = HostDirectory(m_host.root);
    for (const std::string& report : {holdingsPath, fundsPath}) {
        const fs::path place = engine::CReportWriter::Target(report);
        if (!hostDir.empty())
            for (const std::string& own : {IndexFilePath(hostDir), engine::RunLockPath(hostDir),
                                           hostDir + kFixItemsFileRelPath})
                if (SamePlace(place, common::GbkPathToFs(own)))
                    return true;
        if (m_host.ownFiles && m_host.ownFiles->IsOwnFile(report.c_str()))
            return true;
    }
    return false;
}

// The end of a run's outputs. The reports' temporary files are closed; a
// finished run saves its index file and then moves its reports into place,
// a cancelled one only moves its reports (the days it simulated), and a run
// whose reports or index could not be written, or whose index is not
// finite, replaces nothing and says why.
void CCalcEngine::FinishOutputs(const std::vector<SYieldItem>& series, bool cancelled,
                                common::CReplacingFile* holdFile,
                                common::CReplacingFile* fundsFile, const std::string& fundsPath)
{
    bool reportsWritten = true;
    for (common::CReplacingFile* report : {holdFile, fundsFile}) {
        if (report && !report->Close() && reportsWritten) {
            reportsWritten = false;
            m_summary.saveError = report->Error();
        }
    }
    const bool finite = AllFinite(series);
    if (!finite && m_summary.saveError.empty())
        m_summary.saveError = kMsgNotFinite;

    const bool saveIndex = !cancelled && m_outputs.writeIndexFile;
    std::unique_ptr<common::CReplacingFile> index;
    if (saveIndex && reportsWritten && finite)
        index = WriteIndexFile(series);
    bool keepReports = reportsWritten && (cancelled || finite) && (!saveIndex || index);

    // Every byte is on the disk before the first rename, and the renames
    // follow one another: only a kill between two of them could leave the
    // new index beside the previous reports.
    if (index) {
        m_summary.saved = index->Commit();
        if (!m_summary.saved) {
            m_summary.saveError = index->Error();
            keepReports = false;
        }
    }
    if (keepReports && holdFile) {
        if (holdFile->Commit())
            m_summary.holdingsReport = m_strHoldReport;
        else if (m_summary.saveError.empty())
            m_summary.saveError = holdFile->Error();
    }
    if (keepReports && fundsFile) {
        if (fundsFile->Commit())
            m_summary.fundsReport = fundsPath;
        else if (m_summary.saveError.empty())
            m_summary.saveError = fundsFile->Error();
    }
    for (common::CReplacingFile* file : {index.get(), keepReports ? holdFile : nullptr,
                                         keepReports ? fundsFile : nullptr})
        if (file)
            file->SyncFolder();
    if (saveIndex)
        Post(kMsgRunSaved, 0, m_summary.saved ? 1 : 0);
}
