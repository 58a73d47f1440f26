// CCalcEngine: the allocation simulation. It owns the day-series cache and
// the board goods list, reads the settings record, the chosen board and the
// host services it is given, and runs one simulation at a time from the
// market calendar's start date. The rules live in files by subject:
// CalcEngineMarket.cpp (market data and the run's market panels),
// CalcEngineSelect.cpp (periods and selection), CalcEngineTrade.cpp (price
// limits, trade step, settlement), CalcEngineBenchmark.cpp (benchmark and
// interest), CalcEngineRebalance.cpp (deviation rebalancing),
// CalcEngineRun.cpp (the day loop and outputs), ReportWriter.* (the
// holdings and funds reports) and CalcEngineActions.cpp (the goods'
// corporate actions, which the A-share mode applies to the holdings,
// HoldingActions.*, and to the selection's closes, PointInTimeAdjust.*).
//
// A switch day's selection reads one row of a market panel
// (host/IMarketPanel.h): the board's goods on the day, their bars and their
// values. The run's regular switch days follow from the calendar alone, so
// their rows are made ahead, a block of days at a time, by the host's panel
// service or from the series' calls (engine/MarketPanel.h).
#pragma once

#include "engine/BoardHisItem.h"
#include "engine/CalcSettings.h"
#include "engine/CalcTmpItem.h"
#include "engine/EngineHost.h"
#include "engine/FillLog.h"
#include "engine/HoldingActions.h"
#include "engine/PointInTimeAdjust.h"
#include "engine/HoldItem.h"
#include "host/IMarketPanel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class CSafeMessageHelper;
namespace common {
class CReplacingFile;
}
namespace engine {
class CAshareTrader;
class CReportWriter;
struct SQuote;
}
struct SYieldItem;

// Run messages posted through the relay (id, data, value).
inline constexpr int32_t kMsgRunProgress = 100; // (0, days begun)
inline constexpr int32_t kMsgRunState = 101;    // (5, days to simulate) or (0, 0)
inline constexpr int32_t kMsgRunEnded = 102;    // (0, 1), always last
inline constexpr int32_t kMsgRunSaved = 103;    // (0, 1 saved / 0 failed)
inline constexpr int32_t kRunStateShow = 5;

// The benchmark and money state of a run (yuan).
struct SRunState {
    double benchEquity = 0;   // E: equity amount of the benchmark in force
    double benchFixed = 0;    // G: totalCapital - E
    double fixedIncome = 0;   // F: the fixed-income part
    double budget = 0;        // b: per-position budget of the first switch day
    double cash = 0;          // settled free cash
    double equity = 0;        // settled equity total
    int32_t lastSwitchDate = 0;
    int32_t lastPeriodicDate = 0;
    double feesPaid = 0;      // f x price x shares of every booked trade
};

// What the last run did, for callers without a window.
struct SRunSummary {
    bool started = false;   // the day loop was reached
    bool cancelled = false;
    bool saved = false;     // the index file was written
    int32_t days = 0;       // simulated days
    double feesPaid = 0;
    std::string indexFile;      // GBK path text, set when a write was tried
    std::string holdingsReport; // GBK path text, empty when not written
    std::string fundsReport;    // GBK path text, empty when not written
    std::string fillLog;        // GBK path text of the A-share mode's fill log, empty when not written
    std::string failure;        // UTF-8: why the run ended before the day loop
    // Set when the start date left no day to simulate: the calendar's last
    // trading day. Nothing was written then.
    int32_t refusedLastDay = 0;
    int32_t selectionDays = 0;  // days on which at least one stock passed the selection
    bool busy = false;          // another run held the host directory's run lock
    // UTF-8: why the run's index file or reports were not saved (a write that
    // failed, with its reason, or an index that is not finite); empty when
    // everything the run was to save is saved.
    std::string saveError;
};

// Where a run's outputs go. The default is the module's: the index file under
// the host directory and, when the settings ask for them, the two reports at
// the settings' path. An in-process caller may keep the series in memory and
// have the report lines written to streams of its own instead; the bytes are
// the same either way.
struct SRunOutputs {
    bool writeIndexFile = true;
    // Receives the index series at the end of a run that reached the day
    // loop (after cancellation too: the days simulated). Not owned.
    std::vector<SYieldItem>* series = nullptr;
    // When holdingsReport is set, the report lines (headers included) go to
    // these streams instead of files; fundsReport may then be null (no funds
    // report). The settings' report check still decides whether reports are
    // made at all. Not owned, not closed.
    std::FILE* holdingsReport = nullptr;
    std::FILE* fundsReport = nullptr;
};

// A candidate of a switch day as the ranking orders it: its values on the
// rows, its place in the candidate list (the last tie-break) and its bar.
struct SSelectKey {
    float values[kMaxValueIndicators];
    uint32_t order;
    int32_t pos;
};

struct SRebalanceResult {
    double transfer = 0; // > 0 equity to fixed income, < 0 the reverse
    bool changed = false;
};

class CCalcEngine {
public:
    using GoodsList = std::vector<host::IGoodsInfo*>;
    using HoldList = std::vector<SHoldItem>;
    using History = std::vector<SBoardHisItem>;

    explicit CCalcEngine(const SEngineHost& host);
    CCalcEngine(const CCalcEngine&) = delete;
    CCalcEngine& operator=(const CCalcEngine&) = delete;
    // Gives every cached day series back to the host.
    virtual ~CCalcEngine();

    void SetSettings(const SCalcSettings& settings) { m_settings = settings; }
    const SCalcSettings& Settings() const { return m_settings; }
    void SetBoard(host::IBoard* board) { m_pBoard = board; }
    host::IBoard* Board() const { return m_pBoard; }
    // The relay the run posts its messages to; none: messages are dropped.
    void SetRelay(CSafeMessageHelper* relay) { m_pRelay = relay; }
    void SetOutputs(const SRunOutputs& outputs) { m_outputs = outputs; }
    // The last day a run may read (yyyymmdd): the run behaves as on a market
    // whose calendar ends with the last trading day on or before it. 0: the
    // calendar's own end.
    void SetEndDate(int32_t endDate) { m_endDate = endDate; }
    const std::string& HoldReportPath() const { return m_strHoldReport; }
    const SRunSummary& LastRun() const { return m_summary; }
    const SRunState& RunState() const { return m_run; }
    SRunState& MutableRunState() { return m_run; }
    // The last run's fills: in the A-share mode its orders and refusals and
    // the corporate actions on its holdings, in the order they happened;
    // empty otherwise.
    const std::vector<engine::SFill>& Fills() const { return m_fills; }
    // The mode's account opened with cash (yuan) for calls outside a run;
    // a run opens its own when its settings turn the mode on.
    void OpenAshareAccount(double cash);

    // The whole simulation; returns when it is over. *stop is read once per day.
    void RunSimulation(const std::atomic<uint8_t>* stop);
    // The goods' corporate actions as the host lists them (CalcEngineActions.cpp);
    // none without the host's service.
    std::span<const host::SCorporateActionItem> ActionsOf(host::IGoodsInfo* goods);

    // Market data access.
    host::IKlineChain* GetKline(host::IGoodsInfo* goods);
    static float CalcMA(int32_t pos, host::IKlineChain* series, int32_t n);
    // CalcMA with n 10, 60 and 240 at once, the same three values, over
    // closes (the series' closes bar by bar, pos in range) when not null.
    static void CalcMAs(int32_t pos, host::IKlineChain* series, const float* closes, float& ma10,
                        float& ma60, float& ma240);
    void LoadBoardGoods();
    const GoodsList& BoardGoods() const { return m_arrBoardGoods; }
    bool IsHistoryBoard(const char* boardName);
    void LoadBoardHistory(const char* boardName, History& out);
    void GetBoardMembers(int32_t date, const History& history, GoodsList& out);
    static bool IsConstituentChanged(int32_t date, host::IKlineChain* calendar,
                                     const History& history);

    // Periods and selection.
    static bool IsSamePeriod(int32_t beginDate, int32_t lastDate, int32_t day,
                             host::IKlineChain* calendar, uint8_t periodCode,
                             uint32_t n);
    void SelectStocks(int32_t day, const SCalcCondition& condition,
                      const GoodsList& candidates, HoldList& out);
    // Whether the settings' more technical conditions take part in the
    // selection, and whether a ranked stock with its bar at pos meets them
    // (CalcEngineMore.cpp); closes and amounts are its close and turnover
    // arrays bar by bar (the panel's), or null to read the series.
    bool UsesMoreConditions() const;
    bool MeetsMoreConditions(host::IGoodsInfo* goods, host::IKlineChain* series,
                             const float* closes, const float* amounts, int32_t pos, int32_t day);

    // Trading rules.
    static bool IsLimitUp(float prevClose, float close, bool st);
    static bool IsLimitDown(float prevClose, float close, bool st);
    bool IsSTStock(host::IGoodsInfo* goods, int32_t day);
    bool IsLimitUpOn(host::IGoodsInfo* goods, int32_t day);
    bool IsLimitDownOn(host::IGoodsInfo* goods, int32_t day);
    static bool IsInTargets(host::IGoodsInfo* goods, const HoldList& targets);
    double CalcEquityValue(double budget, uint32_t positionCount, double cash,
                           int32_t day, HoldList& holdings);
    void TradeToTargets(double budget, int32_t day, double& cash,
                        const HoldList& holdings, const HoldList& targets,
                        HoldList& out);
    void SettleDay(int32_t day, double budget, double transfer, double& cash,
                   double& fixedIncome, double& equity, HoldList& oldHoldings,
                   HoldList& newHoldings);

    // Benchmark and fixed income; both work on RunState().
    void CalcBenchmark(int32_t day);
    void AccrueFixedIncome(int32_t day, host::IKlineChain* calendar,
                           double& fixedIncome);

    // Deviation rebalancing.
    SRebalanceResult RebalanceDay(int32_t day, host::IKlineChain* calendar,
                                  double budget, double& cash, double fixedIncome,
                                  double benchEquity, double benchFixed,
                                  HoldList& holdings, HoldList& targets,
                                  const char* boardName, const History& history);
    void ReduceEquity(double equity, double& fixedIncome, double& cash, float dev,
                      int32_t day, HoldList& holdings);
    void IncreaseEquity(double equity, double& fixedIncome, double& cash, float dev,
                        int32_t day, const char* boardName, const History& history,
                        HoldList& holdings, HoldList& targets);
    void BalanceSingleStocks(double equity, double& cash, int32_t day,
                             const char* boardName, const History& history,
                             HoldList& holdings, HoldList& targets);

protected:
    // The window check of the run: a dialog answers whether its window
    // exists; without a dialog (batch, tests) the run may always go.
    virtual bool HasOwnerWindow() const { return true; }

private:
    struct SDayPrice {
        float close = 0;
        float prevClose = 0;
        bool hasBar = false;
    };
    // A cached series and whether its dates were found to rise (-1: not
    // looked at yet).
    struct SKlineEntry {
        host::IKlineChain* series = nullptr;
        int8_t rises = -1;
    };

    // The goods' series and pos, the position of day in it exactly as the
    // series' own search returns it (-1 without a series). A day's trades
    // and valuations ask for the same few goods several times: each is
    // searched once a day.
    host::IKlineChain* SeriesOnDay(host::IGoodsInfo* goods, int32_t day, int32_t& pos);
    SDayPrice DayPrice(host::IGoodsInfo* goods, int32_t day);
    float FeeFraction() const;
    // Whether a rebalancer may top holding q up: not at a price limit when the
    // limit rule is on, among the targets when only those may be added to,
    // and with a price to divide by.
    bool MayTopUp(const SHoldItem& q, int32_t day, bool limitRule, bool onlySelected,
                  const HoldList& targets);
    // The trade step's parts: the holdings that are still targets kept (into
    // out), the rest to sell and the targets to buy left in slot order; a
    // sold holding replaced by its target, or when it leaves the market
    // today without one by the fallback fund (false: it is kept); the
    // targets beyond the sold holdings bought into free positions.
    static void KeepHeldTargets(const HoldList& holdings, const HoldList& targets, HoldList& out,
                                HoldList& toSell, HoldList& toBuy);
    bool ReplaceHolding(const SHoldItem& a, const SHoldItem* target, int32_t day, double& cash,
                        HoldList& out);
    void OpenPositions(double budget, int32_t day, double& cash, const HoldList& toBuy,
                       std::size_t sold, HoldList& out);
    // A price-limit rule applied to the bar dated day and the bar before it:
    // true without a series (untradable), false without a bar before.
    bool IsAtLimitOn(host::IGoodsInfo* goods, int32_t day, bool (*rule)(float, float, bool));

    // The panel of days (at their calendar places, or none: 0, 1, 2, ...)
    // over goods with the condition's fields: the host's
    // when it serves one, else made from the series' calls. A goods whose
    // delisting date (delist, the goods' own) is not after firstListed is
    // left without a series (and never asked for one). Null, with
    // m_panelError set, when a series' dates do not rise.
    std::shared_ptr<const host::SMarketPanel> MakePanel(const std::vector<int32_t>& days,
                                                        const std::vector<int32_t>& places,
                                                        const GoodsList& goods,
                                                        const uint32_t* delist,
                                                        const SCalcCondition& condition,
                                                        uint32_t firstListed);
    // The run's panel row of the board on day, made on first need for the
    // block of regular switch days it starts; null when day is not one of
    // them or the condition reads other fields.
    const host::SMarketPanel* BoardRow(int32_t day, const SCalcCondition& condition,
                                       std::size_t& row);
    // The run's regular switch days (calendar positions start to last of
    // the calendar's days), and the goods' delisting dates, read once for
    // the run.
    void PlanBoardPanel(const std::vector<int32_t>& days, host::IKlineChain* calendar,
                        int32_t start, int32_t last);
    // The run's board panel planned and its first block made; false (the
    // run ended, saying why) when a series' dates do not rise.
    bool PrepareBoardPanel(host::IKlineChain* calendar, host::IGoodsInfo* calendarGoods,
                           int32_t start, int32_t last);
    void EndBoardPanel();
    // The selection over one panel row: candidates are the panel's goods,
    // delist their delisting dates.
    void SelectOverRow(int32_t day, const SCalcCondition& condition, const GoodsList& candidates,
                       const uint32_t* delist, const std::shared_ptr<const host::SMarketPanel>& panel,
                       std::size_t row, HoldList& out);
    // Lets the panel the selection read last go.
    void ReleaseSelectRow();
    // The run's calendar once the run may start (a window, the calendar
    // goods' series of two bars or more up to the end date, the indicator
    // table, a start date before the last day) and last, the position of
    // its last day; null, saying why, when it may not.
    host::IKlineChain* RunCalendar(host::IGoodsInfo*& calendarGoods, int32_t& last);
    // The report writer opened as the settings and outputs ask; false (the
    // run ended, saying why) when the holdings report cannot be written.
    bool OpenReports(engine::CReportWriter& reports, std::string& fundsPath);
    // What the day loop carries from day to day.
    struct SDayLoop {
        host::IKlineChain* calendar = nullptr;
        int32_t start = 0;
        std::string boardName;
        bool historyBoard = false;
        History history;
        HoldList holdings, newHoldings, targets;
        // Next-open fills: the targets decided at the last close, traded today.
        HoldList pendingTargets;
        GoodsList candidates;
        std::vector<struct SYieldItem> series;
        float indexValue = 1000.0f;
        double previousTotal = 0;
    };
    // The day's candidates: the board on a switch day (whose benchmark it
    // sets), its members on a constituent-change day, else none.
    const GoodsList* SwitchCandidates(SDayLoop& loop, int32_t day);
    // One simulated day at calendar position i: switch, interest, selection,
    // trade, rebalancing, settlement, reports and the index. False when a
    // panel could not be made (m_panelError).
    bool SimulateDay(SDayLoop& loop, int32_t i, engine::CReportWriter& reports);
    // A rebalancer's on-demand selection into an empty target list.
    void SelectOnDemand(int32_t day, const char* boardName, const History& history,
                        HoldList& targets);
    void Post(int32_t id, int32_t data, int32_t value);
    void ShowMessage(const char* utf8Text);
    // The index file written beside the old one and on the disk, for
    // FinishOutputs to rename; null (saveError set) when it cannot be.
    std::unique_ptr<common::CReplacingFile> WriteIndexFile(const std::vector<struct SYieldItem>& series);
    // Whether either report would overwrite one of the program's own files
    // (or the other report); paths are GBK.
    bool IsOwnFile(const std::string& holdingsPath, const std::string& fundsPath) const;
    void FinishOutputs(const std::vector<struct SYieldItem>& series, bool cancelled,
                       common::CReplacingFile* holdFile, common::CReplacingFile* fundsFile,
                       const std::string& fundsPathGbk);

    // The A-share mode (CalcEngineAshare.cpp): on while a run's settings turn
    // it on and its account is open. Its hooks in the plain steps hand their
    // orders to the account; the plain path never reaches them.
    bool AshareOn() const { return m_pTrader != nullptr; }
    bool AshareNextOpen() const;
    void AshareBeginRun();
    void AshareEndRun();
    // A day's start: T+1 counts from it; with next-open fills the day trades
    // the targets decided at the last close.
    void AshareDayStart(SDayLoop& loop, int32_t day);
    // The trade step's start: the account takes the cash the trades start from.
    void AshareStartTrades(double cash);
    // What the goods is on day for the limits: ST, a listing's first or
    // 2nd-5th day (bar p of series), or normal.
    engine::EListingStatus AshareStatus(host::IGoodsInfo* goods, host::IKlineChain* series, int32_t p,
                                        int32_t day);
    // The goods' order quote on day (false without a bar dated day).
    bool AshareQuote(host::IGoodsInfo* goods, int32_t day, engine::SQuote& quote);
    // The previous close (of the bar dated prevBarDate) the limits of day
    // refer to. On an ex-date in (prevBarDate, day] the corporate actions
    // give the ex-rights reference price instead.
    double AshareReferenceClose(host::IGoodsInfo* goods, int32_t prevBarDate, int32_t day,
                                double prevClose);
    void AshareStartBudget(int32_t day, double equity, uint32_t positionCount);
    bool AshareReplace(const SHoldItem& a, const SHoldItem* target, int32_t day, double& cash,
                       HoldList& out);
    void AshareOpen(double budget, int32_t day, double& cash, const HoldList& toBuy,
                    std::size_t sold, HoldList& out);
    // A rebalancer's new share count n for q placed as an order; q keeps the
    // shares that went. Returns the money it moved (+ in, - out).
    double AshareResize(SHoldItem& q, int64_t n, int32_t day);
    // The total-asset transfer booked into the account (to the fen, no more
    // than the cash when it leaves); returns the amount moved.
    double AshareTransfer(double transfer);
    double AshareCash() const;
    // The fill log beside the reports the run wrote ("900001成交记录.csv").
    void AshareWriteFillLog();
    void AshareSettle(int32_t day, double budget, double transfer, double& cash, double& fixedIncome,
                      double& equity, HoldList& newHoldings);

    SEngineHost m_host;
    SCalcSettings m_settings{};
    host::IBoard* m_pBoard = nullptr;
    CSafeMessageHelper* m_pRelay = nullptr;
    SRunOutputs m_outputs;
    int32_t m_endDate = 0;
    std::unordered_map<host::IGoodsInfo*, SKlineEntry> m_mapKline;
    GoodsList m_arrBoardGoods;
    std::string m_strHoldReport;
    SRunState m_run;
    SRunSummary m_summary;

    // The run's board panel: its regular switch days, the board goods'
    // delisting dates, the block of rows made last (rows from
    // m_nPanelFirst on) and the fields it holds. Empty outside a run.
    std::vector<int32_t> m_switchDays;
    std::vector<int32_t> m_switchPlaces; // the switch days' calendar places
    std::vector<uint32_t> m_boardDelist;
    uint32_t m_nRunFirstDay = 0;
    std::shared_ptr<const host::SMarketPanel> m_boardPanel;
    std::size_t m_nPanelFirst = 0;
    std::vector<int32_t> m_panelFields;
    // SeriesOnDay's answers, each valid on its day only.
    struct SDayPosition {
        host::IGoodsInfo* goods = nullptr;
        host::IKlineChain* series = nullptr;
        int32_t pos = -1;
        int32_t day = 0;
    };
    std::array<SDayPosition, 256> m_dayPositions{};
    // Why the last panel could not be made (UTF-8), empty when it was.
    std::string m_panelError;
    // SelectStocks' lists, reused from call to call.
    struct SSelectScratch;
    struct SScratchDeleter {
        void operator()(SSelectScratch* scratch) const; // where the type is known
    };
    std::unique_ptr<SSelectScratch, SScratchDeleter> m_pScratch;
    // Day of the last on-demand selection, so that it runs once per day.
    int32_t m_nOnDemandDay = 0;

    std::vector<engine::SFill> m_fills;
    // The A-share mode's corporate actions: the holdings' lots and the
    // dividends owed, and each goods' actions as the host gave them.
    engine::CHoldingActions m_holdingActions;
    std::unordered_map<host::IGoodsInfo*, std::span<const host::SCorporateActionItem>> m_actions;
    // The A-share mode's closes as of the day for the technical conditions;
    // null when the mode is off (the closes as they are).
    engine::CPointInTimeCloses* PointInTime()
    {
        return m_settings.ashare.enabled ? &m_pointInTime : nullptr;
    }
    engine::CPointInTimeCloses m_pointInTime;
    // The A-share mode's account and fill log; the price field its orders
    // and the rebalancers' valuations read while a day trades.
    std::unique_ptr<engine::CAshareTrader> m_pTrader;
    int32_t m_tradeField = host::kFieldClose;
    int32_t m_tradeDay = 0;
    int32_t m_calendarStart = 0; // the run calendar's first day, for the listing days
};

