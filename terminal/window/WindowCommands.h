// The program's window commands over the terminal host: "chart" renders a
// goods' chart to PNG without a window; "window" opens the terminal's main
// window with the module loaded.
#pragma once

#include "terminal/host/TerminalHost.h"
#include "terminal/host/TerminalUi.h"
#include "terminal/window/ChartDataSource.h"
#include "terminal/window/GoodsMatcher.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace terminal {

// chart CODE --png FILE [...] over the host's goods and, for the goods the
// loaded module serves, the module's day data. Returns the exit code
// (terminal/command/ExitCodes.h): RunChartCommand's, or kExitUsage for bad
// arguments.
int RunHostChartCommand(CTerminalHost& host, const std::vector<std::string>& args,
                        std::ostream& out, std::ostream& err);

// Makes the host with the window's UI and loads the module into it; null
// when there is no host (the reason printed). A host whose module failed
// to load still serves the market.
using HostOpener = std::function<CTerminalHost*(ITerminalUi* ui)>;

inline constexpr const char* kCustomIndexCode = "AIDX900001";
inline constexpr const char* kShanghaiIndexCode = "SHHQ000001";

// Opens the window on the custom index when its index file has days, else
// on the Shanghai index.
class CMainWindow;
void OpenFirstChart(CMainWindow& window);

// window [CODE] [--overlay CODE] [--run TEXT] [--screenshot FILE]: the main
// window, opening the chart of CODE (default: OpenFirstChart), optionally running the
// module's command item TEXT at start. With --screenshot the windows shown
// are saved as PNG (FILE, then FILE-2.png, ... for the module's windows)
// once they have settled, and the terminal closes. Runs until the window is
// closed; closeHost is called before the UI goes. Returns kExitOk,
// kExitUsage for bad arguments, kExitFailed without a display or a host, or
// when a screenshot cannot be written (terminal/command/ExitCodes.h).
int RunWindowCommand(const std::vector<std::string>& args, int dpi, const HostOpener& openHost,
                     const std::function<void()>& closeHost, std::ostream& err);

// The goods the host hands out, for the keyboard wizard: every goods by id,
// the module's goods included.
std::vector<SWizardEntry> HostCatalogue(CTerminalHost& host);

// The last run's result as the host's files and settings give it.
struct SResultSource;
SResultSource HostResultSource(CTerminalHost& host);

// Usage text of the window command.
const char* WindowUsage();

// The chart's data source over the host.
CChartDataSource MakeHostChartSource(CTerminalHost& host);

} // namespace terminal
