// CBoardDirectory: the host's board tree: groups and boards built from the
// market, found by key or by path ("内地股市\沪深A股" in GBK).
#pragma once

#include "host/IMarketObjects.h"
#include "terminal/model/Market.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace terminal {

class CBoardGroup;
class CGoodsRegistry;
class CHostBoard;

class CBoardDirectory final : public host::IBoardDirectory {
public:
    // market and registry must outlive the directory.
    CBoardDirectory(const CMarket& market, CGoodsRegistry& registry);
    ~CBoardDirectory();

    host::IBoard* FindBoard(const char* keyOrPath) override;

    CHostBoard* FindByKey(const std::string& key) const;
    CHostBoard* FindByPath(const std::string& pathGbk) const;
    const std::vector<std::unique_ptr<CHostBoard>>& Boards() const { return m_boards; }

private:
    CBoardGroup* GroupFor(const std::vector<std::string>& path);

    std::map<std::string, std::unique_ptr<CBoardGroup>> m_groups; // by GBK path
    std::vector<std::unique_ptr<CHostBoard>> m_boards;
};

} // namespace terminal
