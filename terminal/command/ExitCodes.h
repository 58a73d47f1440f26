// The exit codes of every veltrum-terminal command, in one table. Scripts and
// users rely on the values; a command documents which of them it returns.
#pragma once

namespace terminal {

inline constexpr int kExitOk = 0;
// The command's work failed: no data, nothing written, the index not saved
// (backtest), no such command item (run), output that could not be written
// to stdout, a column cache changed while a run read it.
inline constexpr int kExitFailed = 1;
// Bad arguments or refused input (a settings file, a grid, generator
// options, CSV files the import refuses, a home folder that does not exist
// or that the module cannot take, an output path that would replace a
// device or one of the program's own files, an unknown command action, a
// back-test start with no day to simulate, a chart code no goods has, a need
// file or a liquidity need that `fixincome optimise` refuses); the chart
// command also answers 2 when its PNG cannot be written.
inline constexpr int kExitUsage = 2;
// Loading the module (every command that loads it).
inline constexpr int kExitMissingModule = 3;     // the file cannot be opened
inline constexpr int kExitMissingExport = 4;     // no factory, or no plug-in object from it
inline constexpr int kExitInitialiseRefused = 5; // the module refused to initialise
inline constexpr int kExitAlreadyLoaded = 6;
// backtest: the module has no batch entry.
inline constexpr int kExitNoBatchEntry = 7;
// backtest: cancelled by Ctrl-C (128 + SIGINT); the previous index file stays.
inline constexpr int kExitInterrupted = 130;

} // namespace terminal
