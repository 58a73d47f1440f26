// CBoardHistoryService (service 260): the constituent periods of the index
// boards by board number, as arrays the caller gives back.
#pragma once

#include "host/IMarketObjects.h"
#include "terminal/model/Market.h"

namespace terminal {

class CBoardHistoryService final : public host::IBoardHistoryService {
public:
    // market must outlive the service.
    explicit CBoardHistoryService(const CMarket& market) : m_market(market) {}

    // Null (count 0) for a board without history.
    const host::SBoardHistoryRecord* GetRecords(int32_t boardNo, int32_t* count) override;
    void ReleaseRecords(const host::SBoardHistoryRecord* records) override;

private:
    const CMarket& m_market;
};

// Service 2015: the module asks for it and calls nothing.
class CRequiredService2015 final : public host::IRequiredService2015 {
};

} // namespace terminal
