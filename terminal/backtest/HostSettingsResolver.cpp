// Name lookups of the settings file through the host's services.
#include "terminal/backtest/HostSettingsResolver.h"

#include "host/IGoodsInfo.h"
#include "terminal/host/TerminalHost.h"

namespace terminal::backtest {

// Asks the host's services for each name and folds an absent service, an unknown name and an id of
// 0 into a single answer: not found. Nothing is cached, so every lookup sees the host as it is at
// that moment.
std::optional<int32_t> CHostSettingsResolver::IndicatorId(const std::string& gbkName)
{
    host::IFinanceIndicators* finance = m_host.FinanceIndicators();
    host::IFieldDictionary* dictionary = finance ? finance->GetFieldDictionary() : nullptr;
    if (!dictionary)
        return std::nullopt;
    int32_t id = 0;
    // A return of 0 means the name was not found; an id of 0 is refused as well.
    if (dictionary->IdOfName(gbkName.c_str(), &id) == 0 || id == 0)
        return std::nullopt;
    return id;
}

std::optional<int32_t> CHostSettingsResolver::GoodsId(const std::string& fullCode)
{
    host::IGoodsInfo* goods = m_host.FindGoods(fullCode);
    if (!goods || goods->GetId() == 0)
        return std::nullopt;
    return goods->GetId();
}

bool CHostSettingsResolver::BoardExists(const std::string& gbkPath)
{
    host::IBoardDirectory* boards = m_host.BoardDirectory();
    return boards && boards->FindBoard(gbkPath.c_str()) != nullptr;
}

std::string CHostSettingsResolver::HostDirectory()
{
    char buffer[256] = {};
    m_host.GetHostDirectory(buffer);
    // Ends the text even if the host filled all 256 bytes.
    buffer[sizeof(buffer) - 1] = '\0';
    return buffer;
}

} // namespace terminal::backtest
