// The module's batch entry: runs one back-test without any window, with the
// same engine the main dialog uses. The host must have loaded, initialised
// and notified the module (50000, 80000) first.
#pragma once

#include "engine/CalcSettings.h"
#include "index/YieldItem.h"

#include <atomic>
#include <cstdint>

struct SBatchResult {
    int32_t saved;      // 1 when the index file and the reports were all saved
    int32_t cancelled;  // 1 when the stop flag ended the run
    int32_t days;       // simulated days
    // Non-zero when the run was refused because its start date is on or
    // after this last trading day of the calendar; nothing was written.
    int32_t refusedLastDay;
    int32_t selectionDays; // days on which at least one stock passed the selection
    int32_t busy;       // 1 when another run held the home's run lock: nothing was run
    double feesPaid;    // equity trading fees of the run, yuan
    char indexFile[1024];      // GBK path of the index file
    char holdingsReport[1024]; // GBK path, empty when not written
    char fundsReport[1024];    // GBK path, empty when not written
    char message[512];         // GBK: why the run did not start or what it failed to save, else empty
};

// Called on the calling thread while the run goes on: days begun, days total.
using PfnBatchProgress = void (*)(void* user, int32_t done, int32_t total);
// Called on the calling thread once the run is over, before the entry
// returns, with the index series the run simulated (what it saved, when it
// saved). Another run may replace the index file as soon as this one is
// over: the series of this run is this, not the file's.
using PfnBatchSeries = void (*)(void* user, const SYieldItem* items, int32_t count);

// Runs the back-test with the settings and the board at boardPath (GBK,
// e.g. "内地股市\沪深A股"). Returns 1 when the run finished and saved its
// index file, 0 otherwise; out is always filled. The run stops at the next
// day once *stop becomes non-zero. progress and series may be null; both
// are given user. endDate (yyyymmdd, 0: none) ends the run as on a market
// whose calendar stops at its last trading day on or before that date.
extern "C" __attribute__((visibility("default"))) int32_t
VeltrumRunBacktest(const SCalcSettings* settings, const char* boardPath,
                   PfnBatchProgress progress, void* user,
                   const std::atomic<uint8_t>* stop, SBatchResult* out,
                   PfnBatchSeries series, int32_t endDate = 0);
using PfnRunBacktest = decltype(&VeltrumRunBacktest);
inline constexpr const char* kBatchEntryName = "VeltrumRunBacktest";

namespace engine {
class IRunService;
}

// The module's run service, over the services the host handed it: a host
// that runs back-tests in its own process (the terminal's sweeps, forecasts
// and walk-forward tests) runs them on the module's engine, so that the
// process holds one. Null until the host has initialised the module; the
// caller owns the service (delete it) and gives it up before unloading the
// module.
extern "C" __attribute__((visibility("default"))) engine::IRunService* VeltrumCreateRunService();
using PfnCreateRunService = decltype(&VeltrumCreateRunService);
inline constexpr const char* kRunServiceEntryName = "VeltrumCreateRunService";
