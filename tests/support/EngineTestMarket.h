// CEngineTestMarket: a small market for engine tests on the terminal's own
// host. Goods, indicator values per day, name history, delisting, one board
// and index-board histories are gathered first; the first look at the host
// (a goods, a series, the services) builds the market and the host over it.
#pragma once

#include "common/Text.h"
#include "engine/EngineHost.h"
#include "host/IGoodsInfo.h"
#include "host/IMarketObjects.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace enginetest {

inline constexpr float kNoBar = terminal::CMarketBuilder::kNoBar;

// Indicator ids the host serves straight from the reports (none of them is
// a ratio to the close).
inline constexpr int32_t kField1 = terminal::kFirstIndicatorId + 1;
inline constexpr int32_t kField2 = terminal::kFirstIndicatorId + 2;
inline constexpr int32_t kField3 = terminal::kFirstIndicatorId + 3;

// count consecutive weekdays (Monday to Friday) from first on.
inline std::vector<int32_t> Weekdays(int32_t first, int count)
{
    using namespace std::chrono;
    std::vector<int32_t> dates;
    sys_days day = year_month_day{year{first / 10000}, month{static_cast<unsigned>(first / 100 % 100)},
                                  std::chrono::day{static_cast<unsigned>(first % 100)}};
    for (; static_cast<int>(dates.size()) < count; day += days{1}) {
        const weekday w{day};
        if (w == Saturday || w == Sunday)
            continue;
        const year_month_day ymd{day};
        dates.push_back(static_cast<int32_t>(int(ymd.year()) * 10000 +
                                             static_cast<int>(unsigned(ymd.month())) * 100 +
                                             static_cast<int>(unsigned(ymd.day()))));
    }
    return dates;
}

class CEngineTestMarket {
public:
    // The board the engine is given: group "内地股市", this name (UTF-8).
    void SetBoardName(const std::string& utf8Name)
    {
        NotBuilt();
        m_boardName = utf8Name;
    }
    // The host directory (UTF-8); empty: a temporary folder the host removes.
    void SetHomeDir(const std::string& utf8Dir)
    {
        NotBuilt();
        m_homeDir = utf8Dir;
    }

    // The calendar "SHHQ000001" with a bar on every date (closes 1000 unless given).
    CEngineTestMarket& Calendar(const std::vector<int32_t>& dates, std::vector<float> closes = {})
    {
        NotBuilt();
        m_calendar = dates;
        m_builder.Calendar(dates, std::move(closes));
        return *this;
    }
    const std::vector<int32_t>& CalendarDates() const { return m_calendar; }

    // A stock whose closes[i] is the close on calendar day i; kNoBar (or a
    // missing tail) leaves that day without a bar. Name is UTF-8.
    CEngineTestMarket& Stock(const std::string& fullCode, const std::string& utf8Name,
                             const std::vector<float>& closes)
    {
        NotBuilt();
        m_builder.Stock(fullCode, utf8Name, closes);
        return *this;
    }
    CEngineTestMarket& Goods(const std::string& fullCode, const std::string& utf8Name,
                             terminal::EGoodsKind kind, const std::vector<float>& closes)
    {
        NotBuilt();
        m_builder.Goods(fullCode, utf8Name, kind, closes);
        return *this;
    }
    // The open of the goods' bar on date (which must exist); high and low
    // take in the open and the close.
    CEngineTestMarket& Open(const std::string& fullCode, int32_t date, float open, float close)
    {
        NotBuilt();
        m_builder.Ohlc(fullCode, date, open, std::max(open, close), std::min(open, close));
        return *this;
    }
    // A stock without a single bar.
    CEngineTestMarket& NoBars(const std::string& fullCode, const std::string& utf8Name)
    {
        return Stock(fullCode, utf8Name, {});
    }

    // Indicator fieldId of the goods takes aligned[i] on calendar day i (0
    // past the end): a report published on each day the value changes.
    CEngineTestMarket& Values(const std::string& fullCode, int32_t fieldId,
                              const std::vector<float>& aligned)
    {
        NotBuilt();
        const int pos = fieldId - terminal::kFirstIndicatorId;
        if (pos < 0 || pos >= terminal::kIndicatorCount)
            throw std::invalid_argument("not a stored indicator id");
        m_values[fullCode][pos] = aligned;
        return *this;
    }
    CEngineTestMarket& Value(const std::string& fullCode, int32_t fieldId, float value)
    {
        return Values(fullCode, fieldId, std::vector<float>(m_calendar.size(), value));
    }

    // The goods carried utf8OldName up to and including date.
    CEngineTestMarket& NameUntil(const std::string& fullCode, int32_t date,
                                 const std::string& utf8OldName)
    {
        NotBuilt();
        m_builder.NameChange(fullCode, date, utf8OldName);
        return *this;
    }
    CEngineTestMarket& Delist(const std::string& fullCode, int32_t date)
    {
        NotBuilt();
        m_builder.Delist(fullCode, date);
        return *this;
    }
    // A corporate action of the goods; calls in rising ex-date order.
    CEngineTestMarket& Action(const std::string& fullCode, const terminal::SCorporateAction& action)
    {
        NotBuilt();
        m_builder.Action(fullCode, action);
        return *this;
    }
    CEngineTestMarket& AddToBoard(const std::string& fullCode)
    {
        NotBuilt();
        m_boardGoods.push_back(fullCode);
        return *this;
    }
    CEngineTestMarket& BoardPeriod(int32_t boardNo, int32_t first, int32_t last,
                                   const std::string& fullCode)
    {
        NotBuilt();
        m_builder.BoardPeriod(boardNo, first, last, fullCode);
        return *this;
    }
    // For anything the helpers above do not cover; only before the host is built.
    terminal::CMarketBuilder& Builder()
    {
        NotBuilt();
        return m_builder;
    }

    bool Built() const { return m_host != nullptr; }
    terminal::CTerminalHost& Host()
    {
        if (!m_host)
            Build();
        return *m_host;
    }
    host::IGoodsInfo* Find(const std::string& fullCode) { return Host().FindGoods(fullCode); }
    host::IGoodsInfo& Get(const std::string& fullCode)
    {
        host::IGoodsInfo* g = Find(fullCode);
        if (g == nullptr)
            throw std::invalid_argument("unknown goods: " + fullCode);
        return *g;
    }
    host::IKlineChain* Series(const std::string& fullCode) { return Get(fullCode).GetDayKline(0, -1); }
    host::IBoard* Board()
    {
        return Host().BoardDirectory()->FindBoard(
            common::Utf8ToGbk("内地股市\\" + m_boardName).c_str());
    }
    // The host directory as the host hands it out (GBK, ends in a separator).
    std::string HostDirectory()
    {
        char buffer[256] = {};
        Host().GetHostDirectory(buffer);
        return buffer;
    }
    std::vector<std::string> Messages() { return Host().Messages(); } // UTF-8
    void ClearMessages() { Host().ClearMessages(); }

    // The plain interface reads: the engine makes its market panels from the
    // series' calls.
    SEngineHost Services()
    {
        SEngineHost s = terminal::EngineServicesOf(Host());
        s.panels = nullptr;
        return s;
    }
    // With the host's own market panels.
    SEngineHost ServicesWithPanels() { return terminal::EngineServicesOf(Host()); }

private:
    // The host's goods are fixed when it is made: a later addition would be
    // silently missing, so it is a fault of the test.
    void NotBuilt() const
    {
        if (m_host)
            throw std::logic_error("the test market is already built");
    }

    void Build()
    {
        for (const auto& [code, fields] : m_values)
            AddReports(code, fields);
        m_builder.Board(m_boardName, {"内地股市"}, m_boardGoods);
        terminal::STerminalOptions options;
        options.homeDir = m_homeDir;
        m_host = terminal::CTerminalHost::Create(m_builder.Build(), options);
    }

    static bool SameValue(float a, float b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    void AddReports(const std::string& code,
                    const std::map<int, std::vector<float>>& fields)
    {
        std::array<float, terminal::kIndicatorCount> previous{};
        for (std::size_t day = 0; day < m_calendar.size(); ++day) {
            std::array<float, terminal::kIndicatorCount> values{};
            for (const auto& [pos, aligned] : fields)
                values[static_cast<std::size_t>(pos)] = day < aligned.size() ? aligned[day] : 0.0f;
            bool changed = day == 0;
            for (std::size_t i = 0; i < values.size() && !changed; ++i)
                changed = !SameValue(values[i], previous[i]);
            if (!changed)
                continue;
            std::map<int, float> byPos;
            for (const auto& [pos, aligned] : fields)
                byPos[pos] = values[static_cast<std::size_t>(pos)];
            m_builder.Report(code, m_calendar[day], m_calendar[day], byPos);
            previous = values;
        }
    }

    terminal::CMarketBuilder m_builder;
    std::vector<int32_t> m_calendar;
    std::map<std::string, std::map<int, std::vector<float>>> m_values;
    std::vector<std::string> m_boardGoods;
    std::string m_boardName = "沪深A股";
    std::string m_homeDir;
    std::unique_ptr<terminal::CTerminalHost> m_host;
};

} // namespace enginetest
