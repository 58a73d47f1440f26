// CMarketObjects (service 100): hands out the board directory, the goods
// directory and the interface factory; shows goods and lets the user choose
// a board through the host. CInterfaceFactory gives the financial-indicator
// interface by its identifier.
#pragma once

#include "host/IFinance.h"
#include "host/IMarketObjects.h"

namespace terminal {

class CTerminalHost;

class CInterfaceFactory final : public host::IInterfaceFactory {
public:
    explicit CInterfaceFactory(host::IFinanceIndicators& finance) : m_finance(finance) {}
    void* CreateInterface(const host::SHostGuid& iid) override;

private:
    host::IFinanceIndicators& m_finance;
};

class CMarketObjects final : public host::IMarketObjects {
public:
    // Everything given must outlive the service.
    CMarketObjects(CTerminalHost& host, host::IBoardDirectory& boards,
                   host::IGoodsDirectory& goods, host::IFinanceIndicators& finance)
        : m_host(host), m_boards(boards), m_goods(goods), m_factory(finance)
    {
    }

    void* GetSubObject(int32_t kind, int32_t id) override;
    int32_t ShowGoods(host::IGoodsInfo* goods, const host::SShowGoodsRequest* request) override;
    host::IBoard* ChooseBoard(host::HostWnd owner) override;

    host::IInterfaceFactory& Factory() { return m_factory; }

private:
    CTerminalHost& m_host;
    host::IBoardDirectory& m_boards;
    host::IGoodsDirectory& m_goods;
    CInterfaceFactory m_factory;
};

} // namespace terminal
