// CHostBoard: one board (stock pool) of the host's board tree, with its goods
// resolved through the goods registry each time the list is asked for.
#pragma once

#include "host/IMarketObjects.h"
#include "terminal/model/Market.h"

#include <string>

namespace terminal {

class CBoardGroup;
class CGoodsRegistry;

class CHostBoard final : public host::IBoard {
public:
    // board and registry must outlive this object.
    CHostBoard(const SBoard& board, CBoardGroup* parent, CGoodsRegistry& registry,
               std::string key);

    // A new array of the goods the registry knows, in board order.
    int32_t GetGoodsList(int32_t reserved, host::IGoodsInfo*** out) override;
    void ReleaseGoodsList(host::IGoodsInfo** list) override;
    const char* GetName() override { return m_nameGbk.c_str(); }
    host::IBoardGroup* GetParentGroup() override;

    const std::string& Key() const { return m_key; }
    const std::string& PathGbk() const { return m_pathGbk; } // groups and name, '\'-separated
    const SBoard& Board() const { return m_board; }

private:
    const SBoard& m_board;
    CBoardGroup* m_parent;
    CGoodsRegistry& m_registry;
    std::string m_key;
    std::string m_nameGbk;
    std::string m_pathGbk;
};

} // namespace terminal
