// CChartDataSource: fetches the day bars of a goods for the chart, the way a
// host does: through the goods' day series, or, for goods served by a
// module (e.g. "AIDX900001"), through the module's external data helper,
// giving back every record it receives.
#pragma once

#include "host/IGoodsInfo.h"
#include "host/IMarketObjects.h"
#include "host/IPluginInterfaces.h"
#include "terminal/model/CorporateActions.h"
#include "terminal/window/ChartSeries.h"

#include <functional>
#include <optional>
#include <string>

namespace terminal {

// A goods whose day data a module serves.
struct SExternalGoods {
    host::IGoodsInfoExternalDataHelper* helper = nullptr; // module-owned
    std::string name;                                     // UTF-8
};

class CChartDataSource {
public:
    // The external goods with the full code (UTF-8), or a null helper.
    using ExternalLookup = std::function<SExternalGoods(const std::string& fullCode)>;
    // A goods' corporate actions (full code, UTF-8), or null without any.
    using ActionsLookup = std::function<const std::vector<SCorporateAction>*(const std::string& fullCode)>;

    // Bars asked of a helper when the chart has no begin date.
    static constexpr int32_t kMaxBars = 100000;
    // End date asked of a helper when the chart has no end date.
    static constexpr int32_t kOpenEnd = 99991231;
    // Bars fetched before the begin date so that the longest moving average
    // (60 days) is defined from the first bar shown.
    static constexpr int32_t kHistoryBars = 59;

    CChartDataSource(host::IGoodsDirectory* goods, ExternalLookup external);

    // The prices as traded (不复权, the default) or adjusted for the goods'
    // corporate actions (前复权 / 后复权), when the lookup knows them.
    void SetActions(ActionsLookup actions) { m_actions = std::move(actions); }
    void SetAdjust(EPriceAdjust adjust) { m_adjust = adjust; }
    EPriceAdjust Adjust() const { return m_adjust; }

    // The bars of the goods (full code, UTF-8) within range, preceded by up
    // to kHistoryBars earlier bars (see SChartSeries::firstShown); nullopt
    // with a UTF-8 reason in error when none lies in range.
    std::optional<SChartSeries> Load(const std::string& fullCode, SDateRange range,
                                     std::string* error) const;

    // The whole day series of a host goods, released afterwards.
    static std::optional<SChartSeries> FromGoods(host::IGoodsInfo* goods, std::string* error);
    // The bars a module serves for range: GetDataByRange with a begin date
    // (and GetDataLastN for the history bars before it), else GetDataLastN
    // up to the end date. Every record handed out is given back with
    // FreeData.
    static std::optional<SChartSeries> FromExternal(host::IGoodsInfoExternalDataHelper* helper,
                                                    SDateRange range, std::string* error);

private:
    // The series' prices adjusted as SetAdjust asks.
    void Adjusted(SChartSeries& series) const;

    host::IGoodsDirectory* m_goods;
    ExternalLookup m_external;
    ActionsLookup m_actions;
    EPriceAdjust m_adjust = EPriceAdjust::none;
};

} // namespace terminal
