// CAppContext: what a command of the program works with: the global options,
// its own arguments, and on demand the market, the host over it and the
// loaded module. Errors go to stderr prefixed with the program name
// (PrintError, terminal/command/CommandIo.h).
#pragma once

#include "terminal/app/AppOptions.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/Market.h"
#include "terminal/replay/ReplayService.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace terminal::app {

class CAppContext {
public:
    explicit CAppContext(SAppOptions options);
    ~CAppContext();

    const SAppOptions& Options() const { return m_options; }
    const std::vector<std::string>& Args() const { return m_options.args; }
    std::filesystem::path Home() const { return m_options.homeDir; }
    const std::string& ModulePath() const { return m_options.pluginPath; }
    // The market store file the host loads.
    std::filesystem::path MarketFile() const;

    // The market from the store; null with error naming the file.
    std::unique_ptr<CMarket> LoadMarket(std::string& error) const;
    // The host over the market, made on first call (with ui, or headless
    // when null); null after printing why.
    CTerminalHost* Host(ITerminalUi* ui = nullptr);
    // Host() with the module loaded and notified; kExitOk or the exit code
    // after printing why.
    int LoadModule(ITerminalUi* ui = nullptr);

    // Unloads the module and destroys the host (before a UI it was given
    // goes away).
    void CloseHost() { m_host.reset(); }
    // The exit code after Host() failed: kExitUsage for a home folder that
    // does not exist (without --market), kExitFailed otherwise; kExitOk
    // before any failure.
    int HostFailure() const { return m_hostFailure; }

    // Prints "veltrum-terminal: <text>" on stderr.
    static void Error(const std::string& text);

private:
    SAppOptions m_options;
    // The host's statement replay (kServiceReplay); outlives the host.
    std::unique_ptr<replay::CReplayService> m_replayService;
    std::unique_ptr<CTerminalHost> m_host;
    int m_hostFailure = kExitOk;
};

} // namespace terminal::app
