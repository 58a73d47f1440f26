// Replaying an account's statement on the market.
#include "terminal/replay/AccountReplay.h"

#include "common/CivilDate.h"
#include "engine/Rulebook.h"

#include <algorithm>
#include "common/Text.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace terminal::replay {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A position of the account: its shares and the day it was opened, for the
// dividend tax's holding period.
struct SPosition {
    const SGoods* goods = nullptr;
    int64_t shares = 0;
    int32_t since = 0;
};

// The close in force on day: the last bar on or before it.
double CloseOn(const SGoods& g, int32_t day)
{
    const SGoodsColumns c = g.Columns();
    const int32_t* end = c.dates + c.count;
    const int32_t* at = std::upper_bound(c.dates, end, day);
    if (at == c.dates)
        return 0;
    return c.fields[3][at - c.dates - 1];
}

class CReplay {
public:
    CReplay(const SStatement& s, const CMarket& m, const SReplayOptions& o, std::string& error)
        : m_statement(s), m_market(m), m_options(o), m_error(error)
    {
    }

    std::optional<SReplayResult> Run()
    {
        const SGoods* calendarGoods = m_market.Find("SHHQ000001");
        if (!calendarGoods || calendarGoods->Columns().count == 0)
            return Fail(m_statement.file + ": 行情里没有上证指数（SHHQ000001）的日线，无法确定交易日");
        const SGoodsColumns cal = calendarGoods->Columns();
        if (m_statement.rows.empty())
            return Fail(m_statement.file + ": 交割单里没有记录");
        const int32_t first = m_statement.rows.front().date;
        const int32_t last = m_options.lastDate ? m_options.lastDate : cal.dates[cal.count - 1];
        // A first row on a day without trading counts on the next one.
        std::vector<int32_t> days;
        for (int32_t i = 0; i < cal.count; ++i)
            if (cal.dates[i] >= first && cal.dates[i] <= last)
                days.push_back(cal.dates[i]);
        if (days.empty())
            return Fail(m_statement.file + ":" + std::to_string(m_statement.rows.front().line) +
                        ": 交割单从 " + std::to_string(first) + " 开始，行情里没有这一天以后的交易日");
        if (m_statement.rows.back().date > days.back())
            return Fail(m_statement.file + ":" + std::to_string(m_statement.rows.back().line) +
                        ": 这一行在回放的最后一个交易日 " + std::to_string(days.back()) + " 之后");
        if (!Resolve())
            return std::nullopt;

        m_cash = m_options.startingCash;
        m_result.deposits = m_options.startingCash;
        if (m_options.startingCash > 0)
            m_flows.push_back({days.front(), -m_options.startingCash});
        double before = m_options.startingCash, index = analytics::kIndexBase;
        std::size_t row = 0;
        for (int32_t day : days) {
            double inflow = 0;
            ApplyStoreActions(day);
            while (row < m_statement.rows.size() && m_statement.rows[row].date <= day) {
                if (!Apply(m_statement.rows[row], day, inflow))
                    return std::nullopt;
                ++row;
            }
            const double holdings = Value(day);
            const double total = m_cash + holdings;
            const double base = before + inflow;
            if (base > 0)
                index *= total / base;
            before = total;
            m_result.run.days.push_back({day, index, total, 0});
            m_result.run.funds.push_back({day, total, holdings, m_cash, 0, total});
            ListHoldings(day);
        }
        m_result.run.holdingsListed = true;
        m_result.run.facts.totalCapital = m_result.deposits;
        m_result.run.facts.title = m_statement.file;
        m_flows.push_back({days.back(), before});
        m_result.moneyWeighted = InternalRateOfReturn(m_flows);
        return std::move(m_result);
    }

private:
    std::nullopt_t Fail(const std::string& message)
    {
        m_error = message;
        return std::nullopt;
    }
    std::string Where(const SStatementRow& r) const
    {
        return m_statement.file + ":" + std::to_string(r.line) + ": ";
    }

    // Every stock of the statement must be in the market; those whose
    // dividends and bonus shares the statement does not list get the
    // store's corporate actions.
    bool Resolve()
    {
        std::set<std::string> listsActions;
        for (const SStatementRow& r : m_statement.rows) {
            if (r.code.empty())
                continue;
            const SGoods* g = m_market.Find(r.code);
            if (!g) {
                m_error = Where(r) + r.code + " 不在行情里";
                return false;
            }
            m_positions.try_emplace(r.code, SPosition{g, 0, 0});
            if (r.op == EStatementOp::dividend || r.op == EStatementOp::bonusShares)
                listsActions.insert(r.code);
        }
        for (auto& [code, p] : m_positions)
            if (!listsActions.count(code) && !p.goods->actions.empty())
                m_storeActions.push_back(&p);
        return true;
    }

    bool Apply(const SStatementRow& r, int32_t day, double& inflow)
    {
        m_cash += r.net;
        if (r.op == EStatementOp::deposit || r.op == EStatementOp::withdrawal) {
            inflow += r.net;
            m_result.deposits += r.net;
            m_flows.push_back({day, -r.net});
        }
        if (!r.code.empty()) {
            SPosition& p = m_positions.at(r.code);
            if (r.op == EStatementOp::buy || r.op == EStatementOp::bonusShares) {
                if (p.shares == 0)
                    p.since = r.date;
                p.shares += r.shares;
            } else if (r.op == EStatementOp::sell) {
                if (r.shares > p.shares) {
                    m_error = Where(r) + "卖出 " + std::to_string(r.shares) + " 股 " + r.code +
                              "，此时只持有 " + std::to_string(p.shares) + " 股";
                    return false;
                }
                p.shares -= r.shares;
            }
        }
        if (m_cash < -0.005) {
            m_error = Where(r) + "这一行之后资金为 " + common::FixedText(m_cash, 2) +
                      " 元：交割单之前账户里的资金请用起始资金给出";
            return false;
        }
        if (r.balance && std::fabs(*r.balance - m_cash) >= 0.005 && !m_balanceNoted) {
            m_result.notes.push_back(Where(r) + "资金余额为 " + common::FixedText(*r.balance, 2) + " 元，回放得 " +
                                     common::FixedText(m_cash, 2) + " 元（起始资金不同，或交割单缺了记录）");
            m_balanceNoted = true;
        }
        return true;
    }

    // The store's actions on day for positions the statement gives none for:
    // new shares on the ex-date, the cash dividend less the tax of the
    // holding period on its pay date (both to the shares held the day before).
    void ApplyStoreActions(int32_t day)
    {
        for (SPosition* p : m_storeActions) {
            for (const SCorporateAction& a : p->goods->actions) {
                const int32_t pay = a.payDate ? a.payDate : a.exDate;
                const bool exToday = a.exDate <= day && a.exDate > m_lastDay;
                const bool payToday = pay <= day && pay > m_lastDay;
                if (exToday)
                    m_entitled[{p, a.exDate}] = p->shares;
                auto held = m_entitled.find({p, a.exDate});
                const int64_t shares = held == m_entitled.end() ? 0 : held->second;
                if (shares == 0)
                    continue;
                if (exToday && a.bonusPerShare + a.transferPerShare > 0) {
                    const int64_t add =
                        int64_t(std::floor(double(shares) * (a.bonusPerShare + a.transferPerShare) + 1e-9));
                    p->shares += add;
                    m_result.notes.push_back(std::to_string(day) + " " + p->goods->fullCode() + " 送转 " +
                                             std::to_string(add) + " 股（行情库的除权记录）");
                }
                if (payToday && a.cashPerShare > 0) {
                    const double tax =
                        engine::Rulebook::Builtin().DividendTaxRate(pay, p->since ? p->since : pay);
                    const double cash = engine::RoundToFen(double(shares) * a.cashPerShare * (1 - tax));
                    m_cash += cash;
                    m_result.notes.push_back(std::to_string(day) + " " + p->goods->fullCode() + " 派息 " +
                                             common::FixedText(cash, 2) + " 元（行情库的除权记录，已按持有期扣税）");
                }
            }
        }
        m_lastDay = day;
    }

    double Value(int32_t day) const
    {
        double sum = 0;
        for (const auto& [code, p] : m_positions)
            if (p.shares > 0)
                sum += double(p.shares) * CloseOn(*p.goods, day);
        return sum;
    }

    void ListHoldings(int32_t day)
    {
        for (const auto& [code, p] : m_positions)
            if (p.shares > 0)
                m_result.run.holdings.push_back({day, p.goods->shortCode, p.goods->name, p.shares,
                                                 double(p.shares) * CloseOn(*p.goods, day)});
    }

    const SStatement& m_statement;
    const CMarket& m_market;
    SReplayOptions m_options;
    std::string& m_error;
    SReplayResult m_result;
    double m_cash = 0;
    std::map<std::string, SPosition> m_positions; // by full code: the reports list them in code order
    std::vector<SPosition*> m_storeActions;
    std::map<std::pair<const SPosition*, int32_t>, int64_t> m_entitled;
    int32_t m_lastDay = 0;
    bool m_balanceNoted = false;
    std::vector<std::pair<int32_t, double>> m_flows;
};

} // namespace

double InternalRateOfReturn(const std::vector<std::pair<int32_t, double>>& flows)
{
    if (flows.empty())
        return kNaN;
    const int64_t start = common::DaysFromCivil(flows.front().first);
    auto value = [&](double rate) {
        double sum = 0;
        for (auto [date, amount] : flows)
            sum += amount * std::pow(1 + rate, -double(common::DaysFromCivil(date) - start) / 365.0);
        return sum;
    };
    double lo = -0.9999, hi = 100.0;
    double vlo = value(lo), vhi = value(hi);
    if (!(vlo * vhi <= 0))
        return kNaN;
    for (int i = 0; i < 200 && hi - lo > 1e-12; ++i) {
        double mid = (lo + hi) / 2, vmid = value(mid);
        if ((vmid <= 0) == (vlo <= 0)) {
            lo = mid;
            vlo = vmid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2;
}

std::optional<SReplayResult> ReplayStatement(const SStatement& statement, const CMarket& market,
                                             const SReplayOptions& options, std::string& error)
{
    return CReplay(statement, market, options, error).Run();
}

} // namespace terminal::replay
