// The market model's indicator dictionary and goods lookup.
#include "terminal/model/Market.h"

#include <utility>

namespace terminal {

// Holds the indicator names and the lookups the rest of the model relies on: reading a goods' data
// from vectors or mapped columns alike, matching reports to bars, and finding goods by full code.
// An indicator's position in this table is its offset from kFirstIndicatorId and its slot in
// SReport::values, so reordering names changes what ids mean.
const std::array<const char*, kIndicatorCount> kIndicatorNames = {
    "净资产收益率", "资产负债率",   "净利润率",       "应收帐款",       "主营业务收入",
    "市盈率",       "市净率",       "每股净值",       "每股收益",       "每股资本公积金",
    "流动比率",     "速动比率",     "应收帐款周转率", "存货周转率",     "总资产周转率",
    "总资产增长率", "净资产增长率", "净利润增长率",   "主营业务增长率", "毛利润率",
    "总股本",       "流通股本",
};

SGoodsColumns SGoods::Columns() const
{
    if (mapped != nullptr)
        return *mapped;
    // The pointers lead into this goods' vectors and hold only until those are resized; starts
    // stays null, so the reader works them out.
    SGoodsColumns c;
    c.dates = bars.dates.data();
    c.fields = {bars.open.data(),  bars.high.data(),   bars.low.data(),
                bars.close.data(), bars.volume.data(), bars.amount.data()};
    c.count = static_cast<int32_t>(bars.size());
    c.reports = reports.data();
    c.reportCount = static_cast<int32_t>(reports.size());
    return c;
}

void FindReportStarts(const SGoodsColumns& columns, std::vector<SReportStart>& out)
{
    out.clear();
    std::size_t next = 0;
    int32_t current = -1;
    for (int32_t i = 0; i < columns.count; ++i) {
        const int32_t before = current;
        // One forward pass, relying on both date lists ascending. Reports published on 20240105,
        // 20240110 and 20240110 against bars 20240104, 20240105, 20240108 and 20240112 give {1,0}
        // and {3,2}: report 1 is overtaken before any bar uses it.
        while (next < static_cast<std::size_t>(columns.reportCount) &&
               static_cast<uint32_t>(columns.reports[next].publishDate) <=
                   static_cast<uint32_t>(columns.dates[i]))
            current = static_cast<int32_t>(next++);
        if (current != before)
            out.push_back({i, current});
    }
}

std::span<const SReport> SGoods::Reports() const
{
    if (mapped != nullptr)
        return {mapped->reports, static_cast<std::size_t>(mapped->reportCount)};
    return reports;
}

SGoods& CMarket::AddGoods(std::unique_ptr<SGoods> g)
{
    // Taken before g is moved from. The index keeps this code, so changing market or shortCode
    // later makes the goods unfindable under its new code.
    const std::string code = g->fullCode();
    auto it = m_byCode.find(code);
    if (it != m_byCode.end()) {
        // A second goods with the same code replaces the first in place, so
        // ids handed out before stay valid and lookups never see two.
        goods[it->second] = std::move(g);
        return *goods[it->second];
    }
    m_byCode.emplace(code, goods.size());
    goods.push_back(std::move(g));
    return *goods.back();
}

const SGoods* CMarket::Find(const std::string& fullCode) const
{
    auto it = m_byCode.find(fullCode);
    return it == m_byCode.end() ? nullptr : goods[it->second].get();
}

int32_t CMarket::IdOf(const SGoods* g) const
{
    if (g == nullptr)
        return 0;
    auto it = m_byCode.find(g->fullCode());
    // The pointer must match too, so a copy or a replaced goods with the same code gets 0.
    if (it == m_byCode.end() || goods[it->second].get() != g)
        return 0;
    return static_cast<int32_t>(it->second + 1);
}

} // namespace terminal
