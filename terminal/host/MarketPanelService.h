// CMarketPanelService: the terminal's market panels (host/IMarketPanel.h),
// made from its day series' own arrays (dates, closes, report starts) and
// kept while the market lasts, so that the engines of a sweep, which ask
// for the same panels, share one. The panels hold exactly what the series'
// calls give (engine/MarketPanel.h makes the same from them).
#pragma once

#include "host/IMarketPanel.h"

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace terminal {

class CMarketPanelService final : public host::IMarketPanelService {
public:
    // Panels are kept up to this many bytes together, the oldest made
    // dropped first.
    explicit CMarketPanelService(std::size_t keepBytes = kDefaultKeepBytes) : m_keepBytes(keepBytes) {}

    // Null (every date rising) for a series that is not the market's own.
    std::shared_ptr<const host::SMarketPanel> Panel(const host::SPanelRequest& request,
                                                    std::size_t& notRising) override;

    static constexpr std::size_t kDefaultKeepBytes = 32u << 20;

private:
    struct SKey {
        std::vector<int32_t> days;
        std::vector<int32_t> places;
        std::vector<const void*> series;
        std::vector<int32_t> fields;
        bool operator<(const SKey& other) const
        {
            if (days != other.days)
                return days < other.days;
            if (places != other.places)
                return places < other.places;
            if (fields != other.fields)
                return fields < other.fields;
            return series < other.series;
        }
    };
    using Panels = std::map<SKey, std::shared_ptr<const host::SMarketPanel>>;

    // The panel made from the series' arrays; null (error set or not) as
    // Panel says.
    static std::shared_ptr<host::SMarketPanel> Make(const host::SPanelRequest& request,
                                                    std::size_t& notRising);
    void Keep(const SKey& key, std::shared_ptr<const host::SMarketPanel>& panel);

    const std::size_t m_keepBytes;
    std::mutex m_mutex; // guards the panels kept, not their making
    Panels m_panels;
    std::list<Panels::iterator> m_age; // oldest first
    std::size_t m_bytes = 0;
};

} // namespace terminal
