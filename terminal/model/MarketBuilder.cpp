// Assembly of small in-memory markets for tests.
#include "terminal/model/MarketBuilder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace terminal {

namespace {

void AppendBar(SDayBars& bars, const SBarSpec& b)
{
    bars.dates.push_back(b.date);
    bars.open.push_back(b.open);
    bars.high.push_back(b.high);
    bars.low.push_back(b.low);
    bars.close.push_back(b.close);
    bars.volume.push_back(b.volume);
    bars.amount.push_back(b.amount);
}

} // namespace

int CMarketBuilder::IndicatorIndex(const std::string& name)
{
    for (int i = 0; i < kIndicatorCount; ++i)
        if (name == kIndicatorNames[i])
            return i;
    return -1;
}

SGoods& CMarketBuilder::Add(const std::string& fullCode, const std::string& name, EGoodsKind kind)
{
    if (fullCode.size() < 5)
        throw std::invalid_argument("goods code needs a market prefix: " + fullCode);
    auto g = std::make_unique<SGoods>();
    g->market = fullCode.substr(0, 4);
    g->shortCode = fullCode.substr(4);
    g->name = name;
    g->kind = kind;
    return m_market->AddGoods(std::move(g));
}

SGoods& CMarketBuilder::Get(const std::string& fullCode)
{
    const SGoods* g = m_market->Find(fullCode);
    if (g == nullptr)
        throw std::invalid_argument("unknown goods: " + fullCode);
    return const_cast<SGoods&>(*g);
}

std::size_t CMarketBuilder::BarAt(SGoods& g, int32_t date)
{
    auto it = std::find(g.bars.dates.begin(), g.bars.dates.end(), date);
    if (it == g.bars.dates.end())
        throw std::invalid_argument("no bar on that date for " + g.fullCode());
    return static_cast<std::size_t>(it - g.bars.dates.begin());
}

CMarketBuilder& CMarketBuilder::Calendar(std::vector<int32_t> dates, std::vector<float> closes)
{
    m_calendar = std::move(dates);
    closes.resize(m_calendar.size(), 1000.0f);
    return Goods("SHHQ000001", "上证指数", EGoodsKind::Index, closes);
}

CMarketBuilder& CMarketBuilder::Stock(const std::string& fullCode, const std::string& name,
                                      const std::vector<float>& closes)
{
    return Goods(fullCode, name, EGoodsKind::Stock, closes);
}

CMarketBuilder& CMarketBuilder::Goods(const std::string& fullCode, const std::string& name,
                                      EGoodsKind kind, const std::vector<float>& closes)
{
    if (closes.size() > m_calendar.size())
        throw std::invalid_argument("more closes than calendar days for " + fullCode);
    std::vector<SBarSpec> bars;
    for (std::size_t i = 0; i < closes.size(); ++i) {
        if (std::isnan(closes[i]))
            continue;
        const float c = closes[i];
        bars.push_back({m_calendar[i], c, c, c, c, kDefaultVolume, c * kDefaultVolume});
    }
    return GoodsBars(fullCode, name, kind, bars);
}

CMarketBuilder& CMarketBuilder::GoodsBars(const std::string& fullCode, const std::string& name,
                                          EGoodsKind kind, const std::vector<SBarSpec>& bars)
{
    SGoods& g = Add(fullCode, name, kind);
    for (const SBarSpec& b : bars) {
        if (!g.bars.dates.empty() && b.date <= g.bars.dates.back())
            throw std::invalid_argument("bar dates must ascend for " + fullCode);
        AppendBar(g.bars, b);
    }
    return *this;
}

CMarketBuilder& CMarketBuilder::Ohlc(const std::string& fullCode, int32_t date, float open,
                                     float high, float low)
{
    SGoods& g = Get(fullCode);
    const std::size_t i = BarAt(g, date);
    g.bars.open[i] = open;
    g.bars.high[i] = high;
    g.bars.low[i] = low;
    return *this;
}

CMarketBuilder& CMarketBuilder::Volume(const std::string& fullCode, int32_t date, float volume,
                                       float amount)
{
    SGoods& g = Get(fullCode);
    const std::size_t i = BarAt(g, date);
    g.bars.volume[i] = volume;
    g.bars.amount[i] = amount;
    return *this;
}

CMarketBuilder& CMarketBuilder::NameChange(const std::string& fullCode, int32_t date,
                                           const std::string& oldName)
{
    auto& history = Get(fullCode).nameHistory;
    history.push_back({date, oldName});
    std::stable_sort(history.begin(), history.end(),
                     [](const SNameChange& a, const SNameChange& b) { return a.date > b.date; });
    return *this;
}

CMarketBuilder& CMarketBuilder::Delist(const std::string& fullCode, int32_t date)
{
    Get(fullCode).delistDate = date;
    return *this;
}

CMarketBuilder& CMarketBuilder::Action(const std::string& fullCode, const SCorporateAction& action)
{
    Get(fullCode).actions.push_back(action);
    return *this;
}

CMarketBuilder& CMarketBuilder::Report(const std::string& fullCode, int32_t periodDate,
                                       int32_t publishDate, const std::map<int, float>& values)
{
    SReport r;
    r.periodDate = periodDate;
    r.publishDate = publishDate;
    for (const auto& [index, value] : values) {
        if (index < 0 || index >= kIndicatorCount)
            throw std::invalid_argument("indicator position out of range");
        r.values[static_cast<std::size_t>(index)] = value;
    }
    auto& reports = Get(fullCode).reports;
    auto pos = std::upper_bound(reports.begin(), reports.end(), publishDate,
                                [](int32_t d, const SReport& x) { return d < x.publishDate; });
    reports.insert(pos, r);
    return *this;
}

CMarketBuilder& CMarketBuilder::ReportByName(const std::string& fullCode, int32_t periodDate,
                                             int32_t publishDate,
                                             const std::map<std::string, float>& values)
{
    std::map<int, float> byIndex;
    for (const auto& [name, value] : values) {
        const int index = IndicatorIndex(name);
        if (index < 0)
            throw std::invalid_argument("unknown indicator: " + name);
        byIndex[index] = value;
    }
    return Report(fullCode, periodDate, publishDate, byIndex);
}

CMarketBuilder& CMarketBuilder::Board(const std::string& name, std::vector<std::string> groupPath,
                                      std::vector<std::string> goodsCodes)
{
    m_market->boards.push_back({name, std::move(groupPath), std::move(goodsCodes)});
    return *this;
}

CMarketBuilder& CMarketBuilder::BoardPeriod(int32_t boardNo, int32_t firstDate, int32_t lastDate,
                                            const std::string& fullCode)
{
    m_market->boardHistory[boardNo].push_back({firstDate, lastDate, fullCode});
    return *this;
}

std::unique_ptr<CMarket> CMarketBuilder::Build()
{
    auto market = std::move(m_market);
    m_market = std::make_unique<CMarket>();
    m_calendar.clear();
    return market;
}

} // namespace terminal
