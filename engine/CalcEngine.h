// CCalcEngine: the allocation simulation. It owns the day-series cache and
// the board goods list, reads the settings record, the chosen board and the
// host services it is given, and runs one simulation at a time from the
// market calendar's start date. The rules live in files by subject:
// CalcEngineMarket.cpp (market data), CalcEngineSelect.cpp (periods and
// selection), CalcEngineTrade.cpp (price limits, trade step, settlement),
// CalcEngineBenchmark.cpp (benchmark and interest), CalcEngineRebalance.cpp
// (deviation rebalancing) and CalcEngineRun.cpp (the day loop and outputs).
//
// Speed: the engine keeps no copy of the host's series, only small state
// derived from them - per goods its series, the position of the last day
// found in it and, with a host's direct reads, per value row the last value
// read and the bars it holds for; per board goods its delisting date and a
// cursor (BoardCursor.h: the stretch of calendar days its bars follow and
// its rows' current report values) - and, while a run's helpers work out
// coming switch days ahead (SelectAhead.h), each helper's own positions and
// cursors and the target lists not yet traded. All of it changes nothing
// the run writes, and stays well under 100 MB on a full market.
#pragma once

#include "engine/BoardCursor.h"
#include "engine/BoardHisItem.h"
#include "engine/CalcSettings.h"
#include "engine/CalcTmpItem.h"
#include "engine/EngineHost.h"
#include "engine/HoldItem.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CSafeMessageHelper;
class CSelectAhead;
class CSelectWorkers;
namespace common {
class CReplacingFile;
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
    const std::string& HoldReportPath() const { return m_strHoldReport; }
    const SRunSummary& LastRun() const { return m_summary; }
    const SRunState& RunState() const { return m_run; }
    SRunState& MutableRunState() { return m_run; }

    // Threads besides the run's own that share a switch day's reads; 0 works
    // alone. Set, every switch day is shared, whatever its size; unset, the
    // machine's cores decide and only large days are shared. The targets are
    // the same either way.
    void SetSelectHelpers(unsigned helpers);

    // The whole simulation; returns when it is over. *stop is read once per day.
    void RunSimulation(const std::atomic<uint8_t>* stop);

    // Market data access.
    host::IKlineChain* GetKline(host::IGoodsInfo* goods);
    static float CalcMA(int32_t pos, host::IKlineChain* series, int32_t n);
    // CalcMA with n 10, 60 and 240 at once, the same three values.
    static void CalcMAs(int32_t pos, host::IKlineChain* series, float& ma10, float& ma60,
                        float& ma240);
    // The same over closes, the series' close array (pos in range), when
    // not null.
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
    // The more technical conditions of the settings on the targets of day
    // from index first on (CalcEngineMore.cpp): those failing one go, the
    // rest keep their order and are numbered again.
    void ApplyMoreConditions(int32_t day, HoldList& targets, std::size_t first);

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

    // The value a row's indicator reads over the bars [from, until); perBar:
    // the host could not tell such bars, the series is read every time.
    struct SValueRun {
        int32_t field = -1;
        int32_t from = 0;
        int32_t until = 0;
        float value = 0;
        bool perBar = false;
    };

    // A cached series and the position of the last day found in it: the
    // next trading day is usually the next bar, which saves a search. With
    // the host's direct reads (SEngineHost::columns) its date and close
    // arrays too, and per value row the last value read and the bars it
    // holds for, so a candidate's values are read again only when its
    // report changes.
    struct SSeriesSlot {
        host::IKlineChain* series = nullptr;
        int32_t hint = -1;
        const int32_t* dates = nullptr; // null: the series' calls are read
        const float* closes = nullptr;
        int32_t count = 0;
        bool ascending = false; // dates strictly increase
        void* reader = nullptr;  // the host's handle for ReadRows
        // The series' runs along the run's calendar, made when the goods is
        // first read through a cursor and kept for later runs.
        std::shared_ptr<const SCalendarRuns> calendarRuns;
        SValueRun runs[kMaxValueIndicators];
    };

    // A board goods as the selection reads it every switch day: its series
    // and position hint kept in place, its delisting date read once a run.
    struct SBoardEntry {
        SSeriesSlot slot;
        std::shared_ptr<const SRowValueRuns> valueRuns; // the run's rows', when the host made them
        int32_t delistDate = 0;
        bool known = false; // slot and delistDate filled
    };

    // How a board goods is read on a switch day.
    enum class EBoardRead : uint8_t {
        unknown, // not looked up yet
        cursor,  // through its cursor
        search,  // through its slot's position search
    };
    // What a switch day reads of each board goods, side by side with the
    // others': its delisting date and cursor. The rest is in SBoardEntry.
    struct SBoardGoods {
        SBoardCursor cursor;
        uint32_t delistDate = 0;
        EBoardRead read = EBoardRead::unknown;
    };
    // A board goods' reading of one switch day.
    struct SBoardDay {
        int32_t day = 0;
        int32_t at = -1;   // its calendar position, -1 when off the calendar
        int32_t step = 1;  // bars a search tries first past its hint
    };

    SSeriesSlot& SlotOf(host::IGoodsInfo* goods);
    // The position of day in the slot's series, as the series returns it;
    // onDay tells whether the bar there is dated day.
    // step > 1 tries the bar that many after the hint first.
    static int32_t PositionOf(SSeriesSlot& slot, int32_t day, bool& onDay, int32_t step = 1);
    // Asks the memory for the slot's date step bars on from its position
    // (null slot or no date array: nothing).
    static void PrefetchBar(const SSeriesSlot* slot, int32_t step)
    {
        if (slot && slot->dates && slot->hint >= 0 && slot->hint + step < slot->count)
            __builtin_prefetch(slot->dates + slot->hint + step);
    }
    // What the series reads at bar pos (in range) for field, the field of
    // value row row, through the slot's value runs when the host has direct
    // reads (columns, may be null).
    static float ValueOf(SSeriesSlot& slot, int32_t pos, int32_t row, int32_t field,
                         ISeriesColumns* columns);
    // The series filled in with the host's direct reads of it, when it has
    // them.
    SSeriesSlot SlotOver(host::IKlineChain* series) const;
    // The position of day in the goods' series exactly as the series' own
    // search returns it (-1 without a series), found from the cached hint
    // when the series holds day.
    int32_t HostPosition(host::IGoodsInfo* goods, int32_t day);
    SDayPrice DayPrice(host::IGoodsInfo* goods, int32_t day);
    float FeeFraction() const;
    // Whether a rebalancer may top holding q up: not at a price limit when the
    // limit rule is on, among the targets when only those may be added to,
    // and with a price to divide by.
    bool MayTopUp(const SHoldItem& q, int32_t day, bool limitRule, bool onlySelected,
                  const HoldList& targets);
    // A price-limit rule applied to the bar dated day and the bar before it:
    // true without a series (untradable), false without a bar before.
    bool IsAtLimitOn(host::IGoodsInfo* goods, int32_t day, bool (*rule)(float, float, bool));
    // The board entry of the goods at index, looked up on first need while
    // the goods is still listed on day; true when it is listed and has a
    // series.
    bool KnowBoardEntry(std::size_t index, uint32_t day);
    // KnowBoardEntry of every board goods on the run's first day, the
    // earliest a selection reads them: one delisted by then stays so and
    // is never asked for its series.
    void KnowBoard(uint32_t day);
    // With the host's direct reads and helpers, the board goods' series
    // listed on day are fetched and, on every helper at once, read and their
    // host runs made, before KnowBoard looks them up one by one.
    void PrepareBoard(uint32_t day);
    // What ReadBoardGoods made of a goods.
    enum class EBoardKey : uint8_t {
        rejected, // no bar, or turned away
        kept,     // key filled
        pending,  // key's order and bar filled, its values read by ReadPending
    };
    // Reads board goods index (known and listed) on the day through the
    // goods' cursor or slot: its bar (onDay) and, when it passes the
    // technical conditions of method 2 and every row's range, its key. A
    // cursor whose report values end at the bar has them read again at
    // once, or, given a batch, by ReadPending with the batch's others.
    EBoardKey ReadBoardGoods(SBoardGoods& goods, SSeriesSlot& slot, uint32_t index,
                             const SBoardDay& day, const SCalcCondition& condition, int32_t rows,
                             bool& onDay, SSelectKey& key, std::vector<SRowRead>* batch) const;
    // Reads the batch's values and finishes the keys they belong to
    // (keys[at[i]] for read i): each gets its values or, when a row's range
    // turns it away, leaves the list, which keeps its order.
    void ReadPending(std::vector<SRowRead>& batch, const std::vector<uint32_t>& at,
                     std::vector<SSelectKey>& keys, const SCalcCondition& condition,
                     int32_t rows) const;
    // The ranked targets of SelectStocks, before the more technical conditions.
    void SelectRanked(int32_t day, const SCalcCondition& condition, const GoodsList& candidates,
                      HoldList& out);
    // Has helpers work out the target lists of the run's regular switch days
    // (calendar positions start to last) ahead of the day loop, when there
    // are helpers and enough work; TakeAheadTargets then hands out the list
    // of the loop's next switch day (false when that day was not worked
    // ahead), StopSelectAhead ends the helpers.
    void StartSelectAhead(host::IKlineChain* calendar, int32_t start, int32_t last);
    bool TakeAheadTargets(int32_t day, HoldList& targets);
    void StopSelectAhead();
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

    SEngineHost m_host;
    SCalcSettings m_settings{};
    host::IBoard* m_pBoard = nullptr;
    CSafeMessageHelper* m_pRelay = nullptr;
    SRunOutputs m_outputs;
    std::unordered_map<host::IGoodsInfo*, SSeriesSlot> m_mapKline;
    struct SRecentSlot {
        host::IGoodsInfo* goods = nullptr;
        SSeriesSlot* slot = nullptr; // into m_mapKline
    };
    std::array<SRecentSlot, 64> m_recentSlots{}; // SlotOf's last finds

    GoodsList m_arrBoardGoods;
    // Parallel to m_arrBoardGoods: each goods' series once it was used.
    std::vector<SBoardEntry> m_boardEntries;
    std::vector<SBoardGoods> m_boardGoods; // parallel too
    // The rows' fields the cursors' values were read for.
    int32_t m_cursorRows = -1;
    std::array<int32_t, kMaxValueIndicators> m_cursorFields{};
    // The run's calendar dates when its cursors may be used (ascending).
    SDateArray m_calendarDates;
    std::string m_strHoldReport;
    SRunState m_run;
    SRunSummary m_summary;
    // Helpers for the candidate reads of large switch days; made on first need.
    std::unique_ptr<CSelectWorkers> m_pWorkers;
    bool m_bWorkersTried = false;
    // Switch days with at least this many candidates share their reads out.
    std::size_t m_nParallelFrom = 1024;
    bool m_bHelpersSet = false; // SetSelectHelpers was called
    unsigned m_nHelpers = 0;
    // The selections worked ahead: the regular switch days, their targets,
    // the board entries as the helpers read them, and the next day's index.
    std::vector<int32_t> m_aheadDays;
    std::vector<int32_t> m_aheadIndex; // their calendar positions
    std::vector<HoldList> m_aheadTargets;
    std::vector<SBoardEntry> m_aheadEntries;
    std::vector<SBoardGoods> m_aheadGoods;
    std::size_t m_nAheadNext = 0;
    std::unique_ptr<CSelectAhead> m_pAhead; // last: its helpers read the above
    // The run's calendar and the calendar position of the last selection
    // over the board (-1 none), for the step its positions moved since.
    SSeriesSlot m_calendarSlot;
    int32_t m_nLastBoardSelect = -1;
    // SelectStocks' lists, reused from call to call.
    struct SSelectScratch;
    struct SScratchDeleter {
        void operator()(SSelectScratch* scratch) const; // where the type is known
    };
    std::unique_ptr<SSelectScratch, SScratchDeleter> m_pScratch;
    // Day of the last on-demand selection, so that it runs once per day.
    int32_t m_nOnDemandDay = 0;
};

// Read for every row of every candidate on every switch day: inline.
inline float CCalcEngine::ValueOf(SSeriesSlot& slot, int32_t pos, int32_t row, int32_t field,
                                  ISeriesColumns* columns)
{
    if (!columns)
        return slot.series->GetValue(pos, field);
    SValueRun& run = slot.runs[row];
    if (run.field == field) {
        if (run.perBar)
            return slot.series->GetValue(pos, field);
        if (run.from <= pos && pos < run.until)
            return run.value;
    }
    columns->SameValueBars(slot.series, pos, field, run.from, run.until);
    run.field = field;
    run.perBar = run.from == pos && run.until == pos + 1;
    run.value = slot.series->GetValue(pos, field);
    return run.value;
}
