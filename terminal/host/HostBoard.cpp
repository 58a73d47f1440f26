// Board objects: names, paths and goods lists.
#include "terminal/host/HostBoard.h"

#include "common/Text.h"
#include "terminal/host/BoardGroup.h"
#include "terminal/host/GoodsRegistry.h"

#include <vector>

namespace terminal {

// Converts a board's name and group path from UTF-8 to GBK once, at construction, but resolves its
// goods anew on each request. GetGoodsList looks up the board's codes in the registry, skips those
// it does not know and hands out a heap array that must come back through ReleaseGoodsList.
CHostBoard::CHostBoard(const SBoard& board, CBoardGroup* parent, CGoodsRegistry& registry,
                       std::string key)
    : m_board(board), m_parent(parent), m_registry(registry), m_key(std::move(key))
{
    m_nameGbk = common::Utf8ToGbk(board.name);
    for (const std::string& group : board.groupPath)
        m_pathGbk += common::Utf8ToGbk(group) + '\\';
    m_pathGbk += m_nameGbk;
}

int32_t CHostBoard::GetGoodsList(int32_t, host::IGoodsInfo*** out)
{
    if (out == nullptr)
        return 0;
    std::vector<host::IGoodsInfo*> goods;
    goods.reserve(m_board.goodsCodes.size());
    for (const std::string& code : m_board.goodsCodes)
        if (host::IGoodsInfo* g = m_registry.Find(code))
            goods.push_back(g);
    // One slot more than the goods holds the closing null: three codes with one unknown give two
    // pointers, a null and the result 2.
    auto* list = new host::IGoodsInfo*[goods.size() + 1];
    for (std::size_t i = 0; i < goods.size(); ++i)
        list[i] = goods[i];
    list[goods.size()] = nullptr;
    *out = list;
    return static_cast<int32_t>(goods.size());
}

void CHostBoard::ReleaseGoodsList(host::IGoodsInfo** list)
{
    delete[] list;
}

host::IBoardGroup* CHostBoard::GetParentGroup()
{
    return m_parent;
}

} // namespace terminal
