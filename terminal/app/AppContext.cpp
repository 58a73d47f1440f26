// Market loading, host creation and module loading for the commands.
#include "terminal/app/AppContext.h"

#include "common/TempFile.h"
#include "terminal/command/CommandIo.h"
#include "terminal/store/ColumnCache.h"
#include "terminal/store/MarketStore.h"

#include <cstdio>
#include <exception>

namespace terminal::app {

CAppContext::CAppContext(SAppOptions options) : m_options(std::move(options)) {}

CAppContext::~CAppContext() = default;

void CAppContext::Error(const std::string& text)
{
    PrintError(stderr, kProgramName, text);
}

std::filesystem::path CAppContext::MarketFile() const
{
    if (!m_options.marketFile.empty())
        return m_options.marketFile;
    return CMarketStore::PathFor(Home(), CMarketStore::kDefaultMarket);
}

std::unique_ptr<CMarket> CAppContext::LoadMarket(std::string& error) const
{
    const std::filesystem::path file = MarketFile();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        error = "no market store at " + file.string() +
                (m_options.marketFile.empty()
                     ? " (make one with: veltrum-terminal --home " + m_options.homeDir +
                           " generate)"
                     : "");
        return nullptr;
    }
    // A save killed on its way leaves a large temporary file beside the store.
    common::RemoveStaleTemps(file.has_parent_path() ? file.parent_path() : ".",
                             CMarketStore::kSavingTag);
    auto market = std::make_unique<CMarket>();
    if (!CMarketStore::Open(file, *market, error))
        return nullptr;
    return market;
}

CTerminalHost* CAppContext::Host(ITerminalUi* ui)
{
    if (m_host)
        return m_host.get();
    std::string error;
    // A home that is not there, with the market expected in it, is a
    // mistyped --home: bad input, with nothing created. With --market the
    // host makes the home it writes into.
    std::error_code ec;
    if (m_options.marketFile.empty() && !std::filesystem::is_directory(Home(), ec)) {
        std::string bare = m_options.homeDir;
        while (bare.size() > 1 && bare.back() == '/')
            bare.pop_back();
        if (std::filesystem::exists(bare, ec))
            Error("the home folder " + m_options.homeDir + " is a file, not a folder");
        else
            Error("the home folder " + m_options.homeDir +
                  " does not exist (make a market there with: veltrum-terminal --home " +
                  m_options.homeDir + " generate)");
        m_hostFailure = kExitUsage;
        return nullptr;
    }
    std::unique_ptr<CMarket> market = LoadMarket(error);
    if (!market) {
        Error(error);
        m_hostFailure = kExitFailed;
        return nullptr;
    }
    STerminalOptions options;
    options.homeDir = m_options.homeDir;
    options.dpi = m_options.dpi;
    options.ui = m_options.headless ? nullptr : ui;
    options.ownFiles = {MarketFile().string(), CColumnCache::PathFor(MarketFile()).string()};
    try {
        m_host = CTerminalHost::Create(std::move(market), options);
        m_replayService = std::make_unique<replay::CReplayService>(m_host->Market(), Home());
        m_host->AddService(host::kServiceReplay, static_cast<host::IReplayService*>(m_replayService.get()));
    } catch (const CHomeRefused& e) {
        Error(e.what()); // a home path the module cannot take
        m_hostFailure = kExitUsage;
        return nullptr;
    } catch (const std::exception& e) {
        Error(e.what());
        m_hostFailure = kExitFailed;
        return nullptr;
    }
    return m_host.get();
}

int CAppContext::LoadModule(ITerminalUi* ui)
{
    CTerminalHost* host = Host(ui);
    if (host == nullptr)
        return HostFailure();
    if (host->Plugin() != nullptr)
        return kExitOk;
    const SModuleLoadResult result = host->LoadModule(m_options.pluginPath);
    if (!result.ok()) {
        Error(result.error);
        return result.exitCode();
    }
    return kExitOk;
}

} // namespace terminal::app
