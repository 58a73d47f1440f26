// The sample market generator. Every random draw comes from a stream seeded
// by (seed, purpose, goods), so a market is reproducible and the order in
// which goods are built does not change their data.
#include "terminal/generate/SampleGenerator.h"

#include "terminal/model/CorporateActions.h"

#include "common/CivilDate.h"
#include "terminal/generate/IndexBoardReview.h"
#include "terminal/generate/Random.h"
#include "terminal/generate/SampleReports.h"
#include "terminal/generate/TradingCalendar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace terminal {
namespace {

constexpr int32_t kOpenEnd = 99991231;

enum EStream : uint64_t { kLife = 1, kPrices, kReports, kBoards, kMarket, kFund, kActions };

double Round(double x, double unit) { return std::round(x / unit) * unit; }
double Cents(double x) { return Round(x, 0.01); }

// The exchange's price limit: the previous close times (100 ± percent) %,
// rounded half up to the cent, in exact integer cents.
double LimitPrice(double previous, int64_t percent)
{
    const int64_t cents = std::llround(previous * 100);
    return double((cents * (100 + percent) + 50) / 100) / 100;
}

const std::array<const char*, 10> kIndustries = {"银行", "地产", "医药", "电子", "能源",
                                                 "化工", "汽车", "传媒", "食品", "机械"};
const std::array<const char*, 20> kNameFirst = {"华", "中", "东", "长", "海", "金", "天",
                                                "南", "北", "西", "国", "恒", "新", "宏",
                                                "大", "光", "永", "瑞", "安", "盛"};
const std::array<const char*, 25> kNameSecond = {"信", "远", "方", "江", "通", "山", "宇",
                                                 "辰", "泰", "丰", "世", "达", "明", "和",
                                                 "兴", "源", "鑫", "德", "润", "诚", "星",
                                                 "汇", "联", "峰", "阳"};
const std::array<const char*, 16> kNameThird = {"宝", "龙", "凯", "华", "城", "隆", "嘉", "正",
                                                "广", "科", "昌", "茂", "泽", "晟", "弘", "裕"};

// The course of one stock's life, decided before its prices.
struct SLife {
    std::string market, code, baseName;
    int industry = 0;
    bool shanghai = true;
    int listIdx = 0;
    int lastIdx = 0; // last bar's calendar position
    bool delisted = false;
    std::vector<std::pair<int, std::string>> names; // (first calendar position, name)
    std::vector<std::pair<int, int>> suspensions;   // [first, last] calendar positions
    double totalShares = 0, floatShares = 0;
    double ipoPrice = 10;
    double beta = 1, sigma = 0.02;
};

// A corporate action decided before a stock's prices: its first possible
// calendar position, the cash dividend as a share of the close before it,
// and the new shares per share.
struct SPlannedAction {
    int day = 0;
    double yield = 0;
    double bonus = 0, transfer = 0;
};

// Per-day sums from which an index is chained: numerators over stocks that
// traded on the day and the day before, the denominator over the same
// stocks' previous closes.
struct SAggregate {
    std::vector<double> open, high, low, close, base, volume, amount;
    explicit SAggregate(std::size_t n)
        : open(n), high(n), low(n), close(n), base(n), volume(n), amount(n)
    {
    }
};

class CBuilder {
public:
    CBuilder(const SGenerateOptions& o, std::vector<int32_t> calendar)
        : m_options(o), m_days(std::move(calendar)), m_n(int(m_days.size())), m_main(m_days.size())
    {
        for (std::size_t k = 0; k < kSampleIndexBoards.size(); ++k)
            m_boardSums.emplace_back(m_days.size());
    }

    std::unique_ptr<CMarket> Build(const CSampleGenerator::FProgress& progress)
    {
        MakeMarketFactor();
        MakeLives();
        MakeMemberships();
        auto market = std::make_unique<CMarket>();
        m_market = market.get();
        // The index and the fund come first in the market but are computed
        // from the stocks, so the stocks are built before them.
        std::vector<std::unique_ptr<SGoods>> stocks;
        stocks.reserve(std::size_t(m_options.stocks));
        for (int i = 0; i < m_options.stocks; ++i) {
            stocks.push_back(MakeStock(i));
            if (progress && ((i + 1) % 250 == 0 || i + 1 == m_options.stocks))
                progress(i + 1, m_options.stocks);
        }
        auto index = std::make_unique<SGoods>();
        index->market = "SHHQ";
        index->shortCode = "000001";
        index->name = "上证指数";
        index->kind = EGoodsKind::Index;
        index->bars = ChainIndex(m_main, 3000.0);
        m_market->AddGoods(std::move(index));
        std::vector<SDayBars> boardBars;
        for (std::size_t k = 0; k < kSampleIndexBoards.size(); ++k)
            boardBars.push_back(ChainIndex(m_boardSums[k], 1000.0));
        m_market->AddGoods(MakeFund(boardBars[0]));
        for (auto& stock : stocks)
            m_market->AddGoods(std::move(stock));
        for (std::size_t k = 0; k < kSampleIndexBoards.size(); ++k) {
            auto g = std::make_unique<SGoods>();
            g->market = "BR01";
            char code[16];
            std::snprintf(code, sizeof code, "B%05d", kSampleIndexBoards[k].number);
            g->shortCode = code;
            g->name = kSampleIndexBoards[k].name;
            g->kind = EGoodsKind::BoardIndex;
            g->bars = std::move(boardBars[k]);
            m_market->AddGoods(std::move(g));
        }
        MakeBoards();
        return market;
    }

private:
    int32_t Day(int idx) const { return m_days[std::size_t(idx)]; }

    // About one stock in four pays a dividend each year after its listing
    // year, on a day in June or July, and one such year in three comes with
    // a bonus or capitalisation issue. Its own random stream leaves every
    // other draw as it is.
    std::vector<SPlannedAction> PlanActions(const SLife& life, int32_t stock) const
    {
        std::vector<SPlannedAction> out;
        if (!m_options.actions || stock % 4 != 1)
            return out;
        CRandom rnd(m_options.seed, kActions, uint64_t(stock));
        for (int32_t year = Day(life.listIdx) / 10000 + 1; year <= Day(life.lastIdx) / 10000; ++year) {
            const int32_t date = year * 10000 + 600 + 15 + rnd.Below(16) + (rnd.Below(2) ? 100 : 0);
            const int day = int(std::lower_bound(m_days.begin(), m_days.end(), date) - m_days.begin());
            SPlannedAction a;
            a.day = day;
            a.yield = rnd.Range(0.005, 0.03);
            if (rnd.Below(3) == 0) {
                a.bonus = 0.1 * rnd.Below(6);
                a.transfer = 0.1 * (1 + rnd.Below(10));
            }
            if (day > life.listIdx && day <= life.lastIdx)
                out.push_back(a);
        }
        return out;
    }

    void MakeMarketFactor()
    {
        CRandom rnd(m_options.seed, kMarket, 0);
        m_factor.resize(std::size_t(m_n));
        double regime = 0.0003;
        for (int t = 0; t < m_n; ++t) {
            if (rnd.Uniform() < 0.004)
                regime = rnd.Range(-0.0015, 0.002); // bull and bear phases
            m_factor[std::size_t(t)] = regime + 0.011 * rnd.Normal();
        }
    }

    std::string NameOf(int i) const
    {
        std::string name = kNameFirst[std::size_t(i % 20)];
        name += kNameSecond[std::size_t((i / 20) % 25)];
        if (i >= 500)
            name += kNameThird[std::size_t((i / 500) % 16)];
        name += kIndustries[std::size_t(i % 10)];
        return name;
    }

    void MakeLives()
    {
        const int shanghaiCount = (m_options.stocks + 1) / 2;
        m_lives.resize(std::size_t(m_options.stocks));
        for (int i = 0; i < m_options.stocks; ++i) {
            SLife& life = m_lives[std::size_t(i)];
            CRandom rnd(m_options.seed, kLife, uint64_t(i));
            char code[16];
            life.shanghai = i < shanghaiCount;
            if (life.shanghai) {
                life.market = "SHHQ";
                std::snprintf(code, sizeof code, "%06d", 600000 + i);
            } else {
                const int j = i - shanghaiCount;
                life.market = "SZHQ";
                std::snprintf(code, sizeof code, "%06d", j < 2999 ? 1 + j : 300001 + (j - 2999));
            }
            life.code = code;
            life.industry = i % 10;
            life.baseName = NameOf(i);
            life.totalShares = std::round(std::exp(rnd.Range(std::log(2e8), std::log(2e10))));
            life.floatShares = std::round(life.totalShares * rnd.Range(0.5, 1.0));
            life.ipoPrice = Cents(rnd.Range(3.0, 40.0));
            life.beta = rnd.Range(0.6, 1.4);
            life.sigma = rnd.Range(0.012, 0.026);

            // Three in four stocks trade from the first day; the others list
            // later. A few delist after at least a year of trading.
            life.listIdx = rnd.Uniform() < 0.75 || m_n < 40 ? 0 : 1 + rnd.Below(m_n - 1);
            life.lastIdx = m_n - 1;
            if (rnd.Uniform() < 0.05 && m_n - life.listIdx > 400) {
                life.lastIdx = life.listIdx + 300 + rnd.Below(m_n - life.listIdx - 320);
                life.delisted = true;
            }
            const int span = life.lastIdx - life.listIdx + 1;

            // Names: ST periods, a renaming, and *ST before a delisting.
            std::vector<std::pair<int, std::string>> changes;
            const std::string base = life.baseName;
            if (span > 200 && rnd.Uniform() < 0.05) {
                const int at = life.listIdx + 1 + rnd.Below(span - 1);
                const std::string renamed =
                    std::string(kNameThird[std::size_t(rnd.Below(16))]) + kNameFirst[std::size_t(rnd.Below(20))] +
                    kIndustries[std::size_t(life.industry)];
                changes.push_back({at, renamed});
            }
            if (span > 300 && rnd.Uniform() < 0.12) {
                const int from = life.listIdx + 1 + rnd.Below(span - 250);
                const int length = 60 + rnd.Below(240);
                const bool star = rnd.Uniform() < 0.4;
                changes.push_back({from, star ? "*ST" : "ST"});
                if (star && length > 120)
                    changes.push_back({from + length / 2, "ST"});
                if (from + length < life.lastIdx)
                    changes.push_back({from + length, ""});
            }
            if (life.delisted) {
                // A delisting is preceded by a *ST period that lasts to the end.
                const int warned = std::max(life.listIdx + 1, life.lastIdx - 120);
                std::erase_if(changes, [warned](const auto& c) { return c.first >= warned; });
                changes.push_back({warned, "*ST"});
            }
            std::stable_sort(changes.begin(), changes.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // A change holds a new base name, or an ST prefix ("" ends it).
            std::string prefix;
            std::string plain = base;
            life.names.push_back({life.listIdx, base});
            for (const auto& [at, what] : changes) {
                if (what.empty())
                    prefix.clear();
                else if (what == "ST" || what == "*ST")
                    prefix = what;
                else
                    plain = what;
                const std::string name = prefix + plain;
                if (name == life.names.back().second)
                    continue;
                if (at <= life.names.back().first)
                    life.names.back().second = name;
                else
                    life.names.push_back({at, name});
            }

            // Suspensions: short ones now and then, rarely a long one.
            for (int start = life.listIdx + 5; start < life.lastIdx - 5;) {
                start += 60 + rnd.Below(600);
                if (start >= life.lastIdx - 5)
                    break;
                const int length = rnd.Uniform() < 0.05 ? 40 + rnd.Below(80) : 1 + rnd.Below(10);
                const int end = std::min(start + length - 1, life.lastIdx - 2);
                if (end >= start)
                    life.suspensions.push_back({start, end});
                start = end + 1;
            }
        }
    }

    void MakeMemberships()
    {
        std::vector<SReviewStock> stocks;
        stocks.reserve(m_lives.size());
        for (const SLife& life : m_lives)
            stocks.push_back({life.market + life.code, life.shanghai, life.listIdx, life.lastIdx,
                              life.delisted});
        CIndexBoardReview::Run(m_options.seed, kBoards, m_days, stocks, m_memberships,
                               m_boardHistory);
    }

    bool Suspended(const SLife& life, int t, std::size_t& cursor) const
    {
        while (cursor < life.suspensions.size() && life.suspensions[cursor].second < t)
            ++cursor;
        return cursor < life.suspensions.size() && life.suspensions[cursor].first <= t;
    }

    std::unique_ptr<SGoods> MakeStock(int i)
    {
        const SLife& life = m_lives[std::size_t(i)];
        auto g = std::make_unique<SGoods>();
        g->market = life.market;
        g->shortCode = life.code;
        g->kind = EGoodsKind::Stock;
        g->name = life.names.back().second;
        for (std::size_t k = life.names.size(); k-- > 1;)
            g->nameHistory.push_back({Day(life.names[k].first - 1), life.names[k - 1].second});

        CRandom rnd(m_options.seed, kPrices, uint64_t(i));
        SDayBars& b = g->bars;
        const std::size_t reserve = std::size_t(life.lastIdx - life.listIdx + 1);
        for (auto* col : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.amount})
            col->reserve(reserve);
        b.dates.reserve(reserve);

        const std::vector<SMembership>& memberships = m_memberships[std::size_t(i)];
        const std::vector<SPlannedAction> planned = PlanActions(life, i);
        std::size_t nextAction = 0;
        std::size_t cursor = 0, nameAt = 0;
        double prev = 0;
        int prevIdx = -2;
        const double anchor = std::log(life.ipoPrice);
        for (int t = life.listIdx; t <= life.lastIdx; ++t) {
            const double z = rnd.Normal(), gapZ = rnd.Normal(), wick = std::fabs(rnd.Normal());
            const double u = rnd.Uniform(), turnover = rnd.Normal();
            if (Suspended(life, t, cursor))
                continue;
            while (nameAt + 1 < life.names.size() && life.names[nameAt + 1].first <= t)
                ++nameAt;
            const bool st = life.names[nameAt].second.find("ST") != std::string::npos;
            // On an ex-date the day moves from the ex-rights price, as an
            // exchange's reference price does.
            while (nextAction < planned.size() && planned[nextAction].day <= t) {
                const SPlannedAction& p = planned[nextAction];
                const double cash = Cents(prev * p.yield);
                if (prevIdx >= 0 && cash > 0) {
                    SCorporateAction a;
                    a.exDate = Day(t);
                    a.payDate = Day(t);
                    a.cashPerShare = cash;
                    a.bonusPerShare = p.bonus;
                    a.transferPerShare = p.transfer;
                    prev = std::max(0.01, Cents(ExRightsPrice(a, prev)));
                    g->actions.push_back(a);
                }
                ++nextAction;
            }
            double open, high, low, close;
            if (prevIdx < 0) {
                close = life.ipoPrice;
                open = Cents(close * (1 + 0.01 * gapZ));
                high = std::max(open, close);
                low = std::min(open, close);
            } else {
                const int64_t limit = st ? 5 : 10;
                const double up = LimitPrice(prev, limit), down = LimitPrice(prev, -limit);
                double r = life.beta * m_factor[std::size_t(t)] + life.sigma * z -
                           0.004 * (std::log(prev) - anchor);
                if (prev < 2.0)
                    r += 0.01;
                if (st)
                    r -= 0.0005;
                if (u < 0.008)
                    close = up;
                else if (u < 0.013)
                    close = down;
                else
                    close = std::clamp(Cents(prev * std::exp(r)), down, up);
                open = std::clamp(Cents(prev * std::exp(0.3 * r + 0.004 * gapZ)), down, up);
                high = std::min(up, Cents(std::max(open, close) * (1 + 0.008 * wick)));
                low = std::max(down, Cents(std::min(open, close) * (1 - 0.008 * wick)));
            }
            const double volume = std::round(life.floatShares * 0.01 * std::exp(0.5 * turnover));
            const double amount = volume * (open + high + low + close) / 4;
            b.dates.push_back(Day(t));
            b.open.push_back(float(open));
            b.high.push_back(float(high));
            b.low.push_back(float(low));
            b.close.push_back(float(close));
            b.volume.push_back(float(volume));
            b.amount.push_back(float(amount));

            const bool chained = prevIdx == t - 1;
            auto add = [&](SAggregate& a) {
                const std::size_t d = std::size_t(t);
                a.volume[d] += volume;
                a.amount[d] += amount;
                if (!chained)
                    return;
                const double w = life.totalShares;
                a.open[d] += w * open;
                a.high[d] += w * high;
                a.low[d] += w * low;
                a.close[d] += w * close;
                a.base[d] += w * prev;
            };
            if (life.shanghai)
                add(m_main);
            for (const SMembership& m : memberships)
                if (m.first <= t && t <= m.last) {
                    // A member counts in the chain from its second day in.
                    if (t > m.first || !chained) {
                        add(m_boardSums[std::size_t(m.board)]);
                    } else {
                        SAggregate& a = m_boardSums[std::size_t(m.board)];
                        a.volume[std::size_t(t)] += volume;
                        a.amount[std::size_t(t)] += amount;
                    }
                }
            prev = close;
            prevIdx = t;
        }
        g->delistDate = life.delisted && !b.dates.empty() ? b.dates.back() : kOpenEnd;
        SSampleReportInput input;
        input.seed = m_options.seed;
        input.stream = kReports;
        input.item = uint64_t(i);
        input.listDate = Day(life.listIdx);
        input.endDate = life.delisted ? g->delistDate : m_options.to;
        input.totalShares = life.totalShares;
        input.floatShares = life.floatShares;
        g->reports = CSampleReports::Make(input);
        return g;
    }

    SDayBars ChainIndex(const SAggregate& a, double start) const
    {
        SDayBars b;
        double level = start;
        for (int t = 0; t < m_n; ++t) {
            const std::size_t d = std::size_t(t);
            double open = level, high = level, low = level, close = level;
            if (t > 0 && a.base[d] > 0) {
                open = level * a.open[d] / a.base[d];
                high = level * a.high[d] / a.base[d];
                low = level * a.low[d] / a.base[d];
                close = level * a.close[d] / a.base[d];
            }
            b.dates.push_back(Day(t));
            b.open.push_back(float(open));
            b.high.push_back(float(std::max({open, high, close})));
            b.low.push_back(float(std::min({open, low, close})));
            b.close.push_back(float(close));
            b.volume.push_back(float(a.volume[d]));
            b.amount.push_back(float(a.amount[d]));
            level = close;
        }
        return b;
    }

    // The 50 ETF tracks the first index board with a small tracking error.
    std::unique_ptr<SGoods> MakeFund(const SDayBars& tracked) const
    {
        auto g = std::make_unique<SGoods>();
        g->market = "SHHQ";
        g->shortCode = "510050";
        g->name = "50ETF";
        g->kind = EGoodsKind::Fund;
        CRandom rnd(m_options.seed, kFund, 0);
        double price = 1.0;
        for (int t = 0; t < m_n; ++t) {
            const std::size_t d = std::size_t(t);
            double close = price;
            if (t > 0 && tracked.close[d - 1] > 0) {
                const double ratio = double(tracked.close[d]) / double(tracked.close[d - 1]);
                close = std::clamp(Round(price * ratio * (1 + 0.0005 * rnd.Normal()), 0.001),
                                   Round(price * 0.9, 0.001), Round(price * 1.1, 0.001));
            }
            const double open = Round((price + close) / 2, 0.001);
            const double volume = std::round(3e8 * std::exp(0.4 * rnd.Normal()));
            g->bars.dates.push_back(Day(t));
            g->bars.open.push_back(float(open));
            g->bars.high.push_back(float(std::max(open, close)));
            g->bars.low.push_back(float(std::min(open, close)));
            g->bars.close.push_back(float(close));
            g->bars.volume.push_back(float(volume));
            g->bars.amount.push_back(float(volume * close));
            price = close;
        }
        return g;
    }

    void MakeBoards()
    {
        SBoard all{"沪深A股", {"内地股市"}, {}};
        SBoard sh{"上证A股", {"内地股市"}, {}};
        SBoard sz{"深证A股", {"内地股市"}, {}};
        SBoard st{"ST板块", {"内地股市"}, {}};
        std::vector<SBoard> industries;
        industries.reserve(std::size(kIndustries));
        for (const char* name : kIndustries)
            industries.push_back(SBoard{name, {"行业板块"}, {}});
        for (const SLife& life : m_lives) {
            const std::string code = life.market + life.code;
            all.goodsCodes.push_back(code);
            (life.shanghai ? sh : sz).goodsCodes.push_back(code);
            if (life.names.back().second.find("ST") != std::string::npos)
                st.goodsCodes.push_back(code);
            industries[std::size_t(life.industry)].goodsCodes.push_back(code);
        }
        m_market->boards = {std::move(all), std::move(sh), std::move(sz), std::move(st)};
        for (SBoard& b : industries)
            m_market->boards.push_back(std::move(b));
        for (const SIndexBoardInfo& board : kSampleIndexBoards) {
            SBoard b{board.name, {"指数板块"}, {}};
            for (const SBoardPeriod& p : m_boardHistory[board.number])
                if (p.lastDate == kOpenEnd)
                    b.goodsCodes.push_back(p.code);
            m_market->boards.push_back(std::move(b));
        }
        m_market->boardHistory = std::move(m_boardHistory);
    }

    SGenerateOptions m_options;
    std::vector<int32_t> m_days;
    int m_n;
    std::vector<double> m_factor;
    std::vector<SLife> m_lives;
    std::vector<std::vector<SMembership>> m_memberships;
    BoardHistoryMap m_boardHistory;
    SAggregate m_main;
    std::vector<SAggregate> m_boardSums;
    CMarket* m_market = nullptr;
};

} // namespace

bool CSampleGenerator::Check(const SGenerateOptions& o, std::string& error)
{
    if (o.stocks < 1 || o.stocks > kMaxStocks) {
        error = "the number of stocks must be between 1 and " + std::to_string(kMaxStocks);
        return false;
    }
    if (!common::IsValidDate(o.from) || !common::IsValidDate(o.to) || o.from < 19900101 || o.to > 20991231) {
        error = "the dates must be real dates between 19900101 and 20991231";
        return false;
    }
    if (o.from >= o.to || CTradingCalendar::Build(o.from, o.to).size() < 2) {
        error = "the period from " + std::to_string(o.from) + " to " + std::to_string(o.to) +
                " holds fewer than two trading days";
        return false;
    }
    return true;
}

std::unique_ptr<CMarket> CSampleGenerator::Generate(const SGenerateOptions& options,
                                                    std::string& error, const FProgress& progress)
{
    if (!Check(options, error))
        return nullptr;
    CBuilder builder(options, CTradingCalendar::Build(options.from, options.to));
    return builder.Build(progress);
}

} // namespace terminal
