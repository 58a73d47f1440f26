// CHostSettingsResolver: answers the settings file's names (indicators,
// goods, boards) from the terminal host, as the dialogs' lists would.
#pragma once

#include "terminal/backtest/SettingsFile.h"

namespace terminal {
class CTerminalHost;
}

namespace terminal::backtest {

class CHostSettingsResolver final : public ISettingsResolver {
public:
    explicit CHostSettingsResolver(terminal::CTerminalHost& host) : m_host(host) {}

    std::optional<int32_t> IndicatorId(const std::string& gbkName) override;
    std::optional<int32_t> GoodsId(const std::string& fullCode) override;
    bool BoardExists(const std::string& gbkPath) override;
    std::string HostDirectory() override;

private:
    terminal::CTerminalHost& m_host;
};

} // namespace terminal::backtest
