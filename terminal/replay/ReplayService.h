// CReplayService: the host's replay service (host::IReplayService) over the
// terminal's market: the statement read, replayed and fee-checked as the
// `replay` command does it, its files written into the home's replay folder
// (ReplayFolder), and the figures, fee differences and round trips handed
// back as rows in Chinese. The module's "交割单回测" page asks it for a
// replay; the terminal's program registers it with its host.
#pragma once

#include "host/IReplayService.h"
#include "terminal/model/Market.h"

#include <filesystem>

namespace terminal::replay {

class CReplayService final : public host::IReplayService {
public:
    // market and home (UTF-8) must outlive the service.
    CReplayService(const CMarket& market, std::filesystem::path home);

    int32_t ReplayStatement(const host::SReplayRequest& request, host::IReplayRows* rows) override;

private:
    const CMarket& m_market;
    std::filesystem::path m_home;
};

} // namespace terminal::replay
