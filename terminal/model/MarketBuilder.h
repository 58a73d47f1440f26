// CMarketBuilder: assembles a small CMarket for tests and examples: a market
// calendar, stocks and other goods with bars given as closes, suspensions,
// name history, delisting, reports, boards and index-board histories.
#pragma once

#include "terminal/model/Market.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace terminal {

// One explicit day bar.
struct SBarSpec {
    int32_t date = 0;
    float open = 0, high = 0, low = 0, close = 0;
    float volume = 0, amount = 0;
};

class CMarketBuilder {
public:
    // A close given as kNoBar leaves that calendar day without a bar
    // (suspension, or not yet listed).
    static constexpr float kNoBar = std::numeric_limits<float>::quiet_NaN();
    // Volume of bars built from closes; amount is close * volume.
    static constexpr float kDefaultVolume = 10000.0f;

    // The market calendar: index "SHHQ000001" ("上证指数") with a bar on every
    // date. Closes default to 1000 when not given (or shorter than dates).
    CMarketBuilder& Calendar(std::vector<int32_t> dates, std::vector<float> closes = {});

    // A stock whose closes are aligned with the calendar dates (set the
    // calendar first): closes[i] is the close on calendar day i; kNoBar or a
    // missing tail means no bar that day. open = high = low = close.
    CMarketBuilder& Stock(const std::string& fullCode, const std::string& name,
                          const std::vector<float>& closes);
    // Any goods kind with closes aligned to the calendar.
    CMarketBuilder& Goods(const std::string& fullCode, const std::string& name, EGoodsKind kind,
                          const std::vector<float>& closes);
    // Any goods kind with explicit bars (ascending dates).
    CMarketBuilder& GoodsBars(const std::string& fullCode, const std::string& name,
                              EGoodsKind kind, const std::vector<SBarSpec>& bars);
    // Replaces open/high/low of the bar on date (which must exist).
    CMarketBuilder& Ohlc(const std::string& fullCode, int32_t date, float open, float high,
                         float low);
    // Replaces volume and amount of the bar on date (which must exist).
    CMarketBuilder& Volume(const std::string& fullCode, int32_t date, float volume, float amount);

    // The goods carried oldName up to and including date. Calls may come in
    // any order; the history is kept newest first.
    CMarketBuilder& NameChange(const std::string& fullCode, int32_t date,
                               const std::string& oldName);
    CMarketBuilder& Delist(const std::string& fullCode, int32_t date);
    // A corporate action of the goods; calls in rising ex-date order.
    CMarketBuilder& Action(const std::string& fullCode, const SCorporateAction& action);

    // A report published on publishDate; values by indicator position
    // (0 .. kIndicatorCount-1), unset positions 0. Reports are kept in
    // ascending publishDate order.
    CMarketBuilder& Report(const std::string& fullCode, int32_t periodDate, int32_t publishDate,
                           const std::map<int, float>& values);
    // The same with values keyed by indicator name (UTF-8).
    CMarketBuilder& ReportByName(const std::string& fullCode, int32_t periodDate,
                                 int32_t publishDate, const std::map<std::string, float>& values);

    // A board under groupPath (top group first) with goods in this order.
    CMarketBuilder& Board(const std::string& name, std::vector<std::string> groupPath,
                          std::vector<std::string> goodsCodes);
    // One constituent period of index board number boardNo.
    CMarketBuilder& BoardPeriod(int32_t boardNo, int32_t firstDate, int32_t lastDate,
                                const std::string& fullCode);

    // Moves the assembled market out; the builder is empty afterwards.
    std::unique_ptr<CMarket> Build();

    // Position of the indicator name in kIndicatorNames, -1 when unknown.
    static int IndicatorIndex(const std::string& name);

private:
    SGoods& Add(const std::string& fullCode, const std::string& name, EGoodsKind kind);
    SGoods& Get(const std::string& fullCode);
    static std::size_t BarAt(SGoods& g, int32_t date);

    std::unique_ptr<CMarket> m_market = std::make_unique<CMarket>();
    std::vector<int32_t> m_calendar;
};

} // namespace terminal
