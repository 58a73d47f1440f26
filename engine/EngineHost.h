// SEngineHost: the host services an engine run reads, handed in explicitly so
// that a run can work over any host (the terminal, a test market, a batch).
#pragma once

#include "host/IFinance.h"
#include "host/IGoodsInfo.h"
#include "host/IHostRoot.h"
#include "host/IMarketObjects.h"
#include "host/IMessageService.h"
#include "host/ModuleHost.h"

#include <cstddef>
#include <memory>

struct SCalendarRuns;
struct SRowValueRuns;

// A day series' dates and closes as arrays of its GetCount() bars, valid
// while the series is held.
struct SDayColumns {
    const int32_t* dates = nullptr;
    const float* closes = nullptr;
    int32_t count = 0;
    void* reader = nullptr; // the host's own handle of the series, for ReadRows
    bool ascending = false;  // the dates strictly increase
};

// One read of a ReadRows batch: bar index of the series whose reader the
// host gave, where the values (one per field) and their bars go, and the
// host's place in the series, kept by the caller from read to read (0 at
// first; one per caller and series, so that no two threads write one).
struct SRowRead {
    void* reader;
    int32_t index;
    float* values;
    int32_t* from;
    int32_t* until;
    int32_t* place;
};

// Optional: direct reads of the series of a host that keeps them in arrays,
// so that a selection need not call the series for every candidate and day.
// Every read gives exactly what the series' own calls give. A host that
// offers them serves them from any thread.
class ISeriesColumns {
public:
    // False when the host has no arrays for series: its calls are read then.
    virtual bool DayColumns(host::IKlineChain* series, SDayColumns& out) = 0;
    // The bars [from, until) around bar index over which field reads the
    // value it reads at index (the bars of one report); just index when the
    // host cannot tell.
    virtual void SameValueBars(host::IKlineChain* series, int32_t index, int32_t field,
                               int32_t& from, int32_t& until) = 0;
    // For each read: what fields[0..n) read at its bar, exactly as the
    // series' GetValue reads them, and the bars [from, until) around it over
    // which every one of them reads the same (SameValueBars of all of them
    // at once). A batch lets the host fetch the memory of all its reads
    // before it reads any.
    virtual void ReadRows(const SRowRead* reads, std::size_t count, const int32_t* fields,
                          int32_t n) = 0;
    // The runs of series along calendar (both with ascending dates, see
    // BoardCursor.h), made once and shared by every engine that asks; null
    // when the host keeps none for them (the engine makes its own then).
    virtual std::shared_ptr<const SCalendarRuns> CalendarRuns(host::IKlineChain* series,
                                                              host::IKlineChain* calendar) = 0;
    // The series' stretches of bars over which every one of fields[0..n)
    // reads one value, with the values (RowValueRuns.h): what ReadRows gives
    // at each bar, made once and shared; null when a field's value may
    // change from bar to bar, or the host keeps none (ReadRows then).
    virtual std::shared_ptr<const SRowValueRuns> RowValueRuns(host::IKlineChain* series,
                                                              const int32_t* fields, int32_t n) = 0;

protected:
    ~ISeriesColumns() = default;
};

struct SEngineHost {
    host::IGoodsDirectory* goodsDirectory = nullptr;     // find goods by full code
    host::IGoodsById* goodsById = nullptr;               // service 94
    host::IBoardHistoryService* boardHistory = nullptr;  // service 260, may be missing
    host::IFinanceIndicators* finance = nullptr;         // indicator table test
    host::IHostRoot* root = nullptr;                     // host directory
    host::IMessageService* messages = nullptr;           // message box (type 2)
    ISeriesColumns* columns = nullptr;                   // may be missing
};

// The part of the module's services a run inside the module (its dialog or
// its batch entry) works over.
SEngineHost EngineHostOf(const SModuleHost& module);
