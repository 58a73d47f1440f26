// The terminal's in-memory market: goods with their day bars, financial
// reports and name history, the board tree and index-board constituent
// histories. Texts are UTF-8 here; the host layer hands them out as GBK.
// Filled by the market store, the sample generator, the CSV import or, in
// tests, by CMarketBuilder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace terminal {

// The 22 financial indicators the terminal keeps, in dictionary order. Their
// host ids are kFirstIndicatorId + position.
inline constexpr int kIndicatorCount = 22;
inline constexpr int32_t kFirstIndicatorId = 100;
extern const std::array<const char*, kIndicatorCount> kIndicatorNames; // UTF-8

enum class EGoodsKind : uint8_t { Stock, Index, Fund, BoardIndex };

// Day bars in column form, so a series is read without unpacking records.
struct SDayBars {
    std::vector<int32_t> dates; // ascending, yyyymmdd
    std::vector<float> open, high, low, close, volume, amount;
    std::size_t size() const { return dates.size(); }
};

// One published financial report: the values of the 22 indicators as of the
// report, usable from publishDate on. PE and PB entries hold annual earnings
// per share and net assets per share; their served values follow the close.
struct SReport {
    int32_t periodDate = 0;  // end of the report period, yyyymmdd
    int32_t publishDate = 0; // first day the report is known
    std::array<float, kIndicatorCount> values{};
};

static_assert(sizeof(SReport) == 8 + 4 * kIndicatorCount);
static_assert(offsetof(SReport, publishDate) == 4 && offsetof(SReport, values) == 8);

// The bar from which a report is the latest one published: a series' bars
// from bar on use report, up to the next entry.
struct SReportStart {
    int32_t bar;
    int32_t report;
};
static_assert(sizeof(SReportStart) == 8);
static_assert(offsetof(SReportStart, report) == 4);

// A goods' bars and reports as they are read in place: from the vectors of
// SGoods, or from a mapped column cache of the market store.
struct SGoodsColumns {
    const int32_t* dates = nullptr;
    std::array<const float*, 6> fields{}; // open, high, low, close, volume, amount
    int32_t count = 0;
    const SReport* reports = nullptr;
    int32_t reportCount = 0;
    // Where the latest report changes, when known beforehand; null: the
    // reader works them out from the dates.
    const SReportStart* starts = nullptr;
    int32_t startCount = 0;
};

// The report starts of columns: an entry at each bar where the latest report
// published on or before the bar's date changes, in bar order.
void FindReportStarts(const SGoodsColumns& columns, std::vector<SReportStart>& out);

// The name the goods carried up to and including date.
struct SNameChange {
    int32_t date = 0;
    std::string name;
};

// A corporate action (除权除息) of a stock on its ex-date; the checks and the
// price adjustment are in CorporateActions.h.
struct SCorporateAction {
    int32_t exDate = 0;          // 除权除息日, yyyymmdd
    int32_t payDate = 0;         // 派息日 of the cash dividend; 0: the ex-date
    double cashPerShare = 0;     // cash dividend per share, before tax (yuan)
    double bonusPerShare = 0;    // 送股 per share
    double transferPerShare = 0; // 转增 per share
    double rightsPerShare = 0;   // 配股 per share offered
    double rightsPrice = 0;      // 配股价 (yuan), with rightsPerShare
};

struct SGoods {
    std::string market;    // "SHHQ", "SZHQ", "BR01"
    std::string shortCode; // "600000"
    std::string name;      // current name
    EGoodsKind kind = EGoodsKind::Stock;
    int32_t delistDate = 99991231;
    std::vector<SNameChange> nameHistory; // newest first; empty: never renamed
    SDayBars bars;
    std::vector<SReport> reports; // ascending publishDate
    std::vector<SCorporateAction> actions; // ascending exDate; empty: none known
    // Set when bars and reports are read from a mapped column cache (a
    // market opened for a run); bars and reports above are then empty.
    const SGoodsColumns* mapped = nullptr;
    std::string fullCode() const { return market + shortCode; }
    // The bars and reports, wherever they are held.
    SGoodsColumns Columns() const;
    std::span<const SReport> Reports() const;
};

// One constituent period of an index board.
struct SBoardPeriod {
    int32_t firstDate = 0;
    int32_t lastDate = 0;
    std::string code; // full goods code
};

struct SBoard {
    std::string name;
    std::vector<std::string> groupPath; // from the top group down to the parent
    std::vector<std::string> goodsCodes; // full codes, in board order
};

// Index boards with constituent history: board number -> periods.
using BoardHistoryMap = std::map<int32_t, std::vector<SBoardPeriod>>;

class CMarket {
public:
    // Goods in insertion order; the numeric id and key of a goods is its
    // position + 1.
    std::vector<std::unique_ptr<SGoods>> goods;
    std::vector<SBoard> boards;
    BoardHistoryMap boardHistory;
    // Keeps alive what the goods' mapped columns point into (the mapped
    // column cache); empty when every goods holds its own vectors.
    std::shared_ptr<const void> mappedColumns;

    SGoods& AddGoods(std::unique_ptr<SGoods> g);
    const SGoods* Find(const std::string& fullCode) const;
    int32_t IdOf(const SGoods* g) const; // 0 when not part of the market

private:
    std::map<std::string, std::size_t> m_byCode;
};

} // namespace terminal
