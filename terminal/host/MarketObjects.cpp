// Service 100: sub-objects, showing goods, choosing a board.
#include "terminal/host/MarketObjects.h"

#include "terminal/host/TerminalHost.h"

namespace terminal {

// Picks sub-objects by a pair of numbers or an interface identifier, and passes requests to show
// goods or choose a board on to the host. The pointers handed out are borrowed, and an unknown
// request gives null.
void* CInterfaceFactory::CreateInterface(const host::SHostGuid& iid)
{
    if (iid == host::kIidFinanceIndicators)
        return static_cast<host::IFinanceIndicators*>(&m_finance);
    return nullptr;
}

void* CMarketObjects::GetSubObject(int32_t kind, int32_t id)
{
    if (kind == host::kSubBoardDirectoryKind && id == host::kSubBoardDirectoryId)
        return static_cast<host::IBoardDirectory*>(&m_boards);
    // Kind and id must both match. The result is a bare address, so the caller must cast it back
    // to exactly the interface named here.
    if (kind == host::kSubGoodsDirectoryKind && id == host::kSubGoodsDirectoryId)
        return static_cast<host::IGoodsDirectory*>(&m_goods);
    if (kind == host::kSubInterfaceFactoryKind && id == host::kSubInterfaceFactoryId)
        return static_cast<host::IInterfaceFactory*>(&m_factory);
    return nullptr;
}

int32_t CMarketObjects::ShowGoods(host::IGoodsInfo* goods, const host::SShowGoodsRequest*)
{
    if (goods == nullptr)
        return 0;
    return m_host.ShowGoods(goods) ? 1 : 0;
}

host::IBoard* CMarketObjects::ChooseBoard(host::HostWnd owner)
{
    return m_host.ChooseBoard(owner);
}

} // namespace terminal
