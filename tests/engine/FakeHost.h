// CFakeHost: a small in-memory host for engine tests and benchmarks: a
// market calendar, goods with day series (closes aligned to the calendar,
// gaps for days without a bar), indicator fields, name history, delisting,
// one board, index-board history, the host directory and the message box.
#pragma once

#include "common/CivilDate.h"
#include "common/Text.h"
#include "engine/EngineHost.h"
#include "host/HostTypes.h"
#include "host/IFinance.h"
#include "host/IGoodsInfo.h"
#include "host/IHostRoot.h"
#include "host/IMarketObjects.h"
#include "host/IMessageService.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fake {

inline constexpr float kNoBar = std::numeric_limits<float>::quiet_NaN();
inline constexpr int32_t kNotDelisted = 99991231;

// A day series. Dates are either its own or a window of shared calendar dates.
class CSeries final : public host::IKlineChain {
public:
    int32_t GetCount() override { return m_count; }
    int32_t GetDate(int32_t index) override
    {
        if (onGetDate)
            onGetDate(index);
        return index >= 0 && index < m_count ? m_dates[index] : 0;
    }
    float GetValue(int32_t index, int32_t field) override
    {
        if (index < 0 || index >= m_count)
            return 0.0f;
        if (field >= 0 && field <= 3)
            return m_close[static_cast<std::size_t>(index)];
        auto found = m_fields.find(field);
        if (found != m_fields.end())
            return found->second[static_cast<std::size_t>(index)];
        if (m_generator)
            return m_generator(index, field);
        return 0.0f;
    }
    void Release() override { ++m_releases; }
    int32_t IndexOfDate(int32_t date) override
    {
        const int32_t* end = m_dates + m_count;
        const int32_t* it = std::upper_bound(m_dates, end, date, [](int32_t a, int32_t b) {
            return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
        });
        return static_cast<int32_t>(it - m_dates) - 1;
    }

    void SetOwnDates(std::vector<int32_t> dates)
    {
        m_ownDates = std::move(dates);
        m_dates = m_ownDates.data();
        m_count = static_cast<int32_t>(m_ownDates.size());
    }
    void SetSharedDates(const int32_t* dates, int32_t count)
    {
        m_dates = dates;
        m_count = count;
    }
    std::vector<float>& Close() { return m_close; }
    std::vector<float>& Field(int32_t id) { return m_fields[id]; }
    void SetGenerator(std::function<float(int32_t, int32_t)> g) { m_generator = std::move(g); }
    int Releases() const { return m_releases; }
    // Called on every date read (a test's hook into a running day loop).
    std::function<void(int32_t)> onGetDate;

private:
    std::vector<int32_t> m_ownDates;
    const int32_t* m_dates = nullptr;
    int32_t m_count = 0;
    std::vector<float> m_close;
    std::map<int32_t, std::vector<float>> m_fields;
    std::function<float(int32_t, int32_t)> m_generator;
    int m_releases = 0;
};

class CNameHistory final : public host::IGoodsNameHistory {
public:
    std::vector<host::SNameHistoryItem> items; // newest first
    int32_t GetCount() override { return static_cast<int32_t>(items.size()); }
    const host::SNameHistoryItem* GetAt(int32_t index) override
    {
        return index >= 0 && index < GetCount() ? &items[static_cast<std::size_t>(index)] : nullptr;
    }
};

class CGoods final : public host::IGoodsInfo {
public:
    std::string shortCode, fullCode, name; // GBK
    int32_t id = 0;
    int32_t delistDate = kNotDelisted;
    std::unique_ptr<CSeries> series;     // null: the host has no series
    std::unique_ptr<CNameHistory> names; // null: no name history
    int seriesRequests = 0;
    int nameHistoryReleases = 0;

    const char* GetShortCode() override { return shortCode.c_str(); }
    const char* GetName() override { return name.c_str(); }
    host::IKlineChain* GetDayKline(int32_t, int32_t) override
    {
        ++seriesRequests;
        return series.get();
    }
    host::IGoodsNameHistory* GetNameHistory() override { return names.get(); }
    void ReleaseNameHistory(host::IGoodsNameHistory*) override { ++nameHistoryReleases; }
    int32_t GetDelistDate() override { return delistDate; }
    uint32_t GetKey() override { return static_cast<uint32_t>(id); }
    const char* GetFullCode() override { return fullCode.c_str(); }
    int32_t GetId() override { return id; }
};

class CBoard final : public host::IBoard {
public:
    std::string name; // GBK
    std::vector<host::IGoodsInfo*> goods;
    int32_t GetGoodsList(int32_t, host::IGoodsInfo*** out) override
    {
        m_copy = goods;
        *out = m_copy.data();
        return static_cast<int32_t>(m_copy.size());
    }
    void ReleaseGoodsList(host::IGoodsInfo**) override { m_copy.clear(); }
    const char* GetName() override { return name.c_str(); }
    host::IBoardGroup* GetParentGroup() override { return nullptr; }

private:
    std::vector<host::IGoodsInfo*> m_copy;
};

class CFieldDictionary final : public host::IFieldDictionary {
public:
    int32_t AddArg(host::IArg*) override { return 0; }
    void RemoveArg(int32_t) override {}
    int32_t IdOfName(const char*, int32_t*) override { return 0; }
};

class CFinance final : public host::IFinanceIndicators {
public:
    bool hasTable = true;
    host::IFieldDictionary* GetFieldDictionary() override { return hasTable ? &m_dictionary : nullptr; }
    host::IArgRegistry* GetArgRegistry() override { return nullptr; }
    int32_t RegisterDataSource(const char*, const char*, host::IGoodsInfoExternalDataHelper*) override
    {
        return 0;
    }

private:
    CFieldDictionary m_dictionary;
};

// The market and the host services an engine run reads.
class CFakeHost final : public host::IGoodsDirectory,
                        public host::IGoodsById,
                        public host::IBoardHistoryService,
                        public host::IHostRoot,
                        public host::IMessageService,
                        public host::IBoardDirectory {
public:
    CBoard board;
    CFinance finance;
    std::string hostDirectory; // GBK, ends in a separator
    std::vector<std::string> messageBoxes; // UTF-8
    std::map<int32_t, std::vector<host::SBoardHistoryRecord>> boardHistory;

    // The calendar "SHHQ000001" with a bar on every date (closes 1000 unless given).
    CGoods& Calendar(const std::vector<int32_t>& dates, std::vector<float> closes = {})
    {
        m_calendar = dates;
        closes.resize(dates.size(), 1000.0f);
        return AddAligned("SHHQ000001", "上证指数", closes);
    }
    const std::vector<int32_t>& CalendarDates() const { return m_calendar; }

    // A goods whose closes[i] is the close on calendar day i; kNoBar (or a
    // missing tail) leaves that day without a bar. Name is UTF-8.
    CGoods& AddAligned(const std::string& fullCode, const std::string& utf8Name,
                       const std::vector<float>& closes)
    {
        CGoods& g = Add(fullCode, utf8Name);
        g.series = std::make_unique<CSeries>();
        std::vector<int32_t> dates;
        for (std::size_t i = 0; i < closes.size() && i < m_calendar.size(); ++i) {
            if (std::isnan(closes[i]))
                continue;
            dates.push_back(m_calendar[i]);
            g.series->Close().push_back(closes[i]);
        }
        g.series->SetOwnDates(std::move(dates));
        return g;
    }

    // A goods without any series.
    CGoods& Add(const std::string& fullCode, const std::string& utf8Name)
    {
        auto g = std::make_unique<CGoods>();
        g->fullCode = fullCode;
        g->shortCode = fullCode.size() > 4 ? fullCode.substr(4) : fullCode;
        g->name = common::Utf8ToGbk(utf8Name);
        g->id = static_cast<int32_t>(m_goods.size()) + 1;
        m_byCode[fullCode] = g.get();
        m_goods.push_back(std::move(g));
        return *m_goods.back();
    }

    // Field id of g, aligned like its closes (values for days without a bar
    // are dropped).
    void SetField(CGoods& g, int32_t fieldId, const std::vector<float>& aligned)
    {
        std::vector<float>& column = g.series->Field(fieldId);
        column.clear();
        for (int32_t p = 0; p < g.series->GetCount(); ++p) {
            const int32_t date = g.series->GetDate(p);
            const auto at = std::lower_bound(m_calendar.begin(), m_calendar.end(), date) -
                            m_calendar.begin();
            column.push_back(static_cast<std::size_t>(at) < aligned.size()
                                 ? aligned[static_cast<std::size_t>(at)]
                                 : 0.0f);
        }
    }

    // The goods carried utf8OldName up to and including date (call newest first).
    void NameUntil(CGoods& g, int32_t date, const std::string& utf8OldName)
    {
        if (!g.names)
            g.names = std::make_unique<CNameHistory>();
        host::SNameHistoryItem item{};
        item.nDate = date;
        const std::string gbk = common::Utf8ToGbk(utf8OldName);
        std::strncpy(item.szName, gbk.c_str(), sizeof item.szName - 1);
        g.names->items.push_back(item);
    }

    void AddToBoard(CGoods& g) { board.goods.push_back(&g); }

    void AddBoardPeriod(int32_t boardNo, int32_t first, int32_t last, const std::string& code)
    {
        host::SBoardHistoryRecord r{};
        r.nFirstDate = first;
        r.nLastDate = last;
        std::strncpy(r.szCode, code.c_str(), sizeof r.szCode - 1);
        boardHistory[boardNo].push_back(r);
    }

    CGoods* Find(const std::string& code)
    {
        auto found = m_byCode.find(code);
        return found == m_byCode.end() ? nullptr : found->second;
    }

    SEngineHost Services()
    {
        SEngineHost h;
        h.goodsDirectory = this;
        h.goodsById = this;
        h.boardHistory = this;
        h.finance = &finance;
        h.root = this;
        h.messages = this;
        return h;
    }

    // IGoodsDirectory
    host::IGoodsInfo* FindGoods(const char* fullCode) override { return Find(fullCode); }
    // IBoardDirectory: the one board, by its path "group\name" or its name.
    host::IBoard* FindBoard(const char* keyOrPath) override
    {
        const std::string text = keyOrPath ? keyOrPath : "";
        const std::size_t sep = common::FindLastSeparator(text);
        const std::string name = sep == std::string::npos ? text : text.substr(sep + 1);
        return name == board.name ? &board : nullptr;
    }
    // IGoodsById
    host::IGoodsInfo* GetGoods(int32_t id) override
    {
        return id >= 1 && id <= static_cast<int32_t>(m_goods.size())
                   ? m_goods[static_cast<std::size_t>(id - 1)].get()
                   : nullptr;
    }
    // IBoardHistoryService
    const host::SBoardHistoryRecord* GetRecords(int32_t boardNo, int32_t* count) override
    {
        auto found = boardHistory.find(boardNo);
        if (found == boardHistory.end()) {
            *count = 0;
            return nullptr;
        }
        *count = static_cast<int32_t>(found->second.size());
        return found->second.data();
    }
    void ReleaseRecords(const host::SBoardHistoryRecord*) override { ++historyReleases; }
    int historyReleases = 0;
    // IHostRoot
    void GetHostDirectory(char* buffer256) override
    {
        std::strncpy(buffer256, hostDirectory.c_str(), 255);
        buffer256[255] = '\0';
    }
    int32_t QueryService(int32_t, void** out) override
    {
        *out = nullptr;
        return 0;
    }
    host::ICommandSite* GetCommandSite(int32_t) override { return nullptr; }
    host::IHostTooltip* CreateTooltip(host::HostWnd, int32_t) override { return nullptr; }
    host::HostWnd GetMainWindow() override { return nullptr; }
    int32_t GetScreenDpi() override { return 96; }
    // IMessageService
    int32_t GetBoardKey(int32_t, const char*, char*) override { return 0; }
    int32_t MessageBox(int32_t, const char* text, int32_t, int32_t) override
    {
        messageBoxes.push_back(common::GbkToUtf8(text));
        return 1;
    }
    int32_t LoadString(host::HModuleInstance, int32_t, char*, int32_t) override { return 0; }
    const host::SDialogTemplateRef* GetDialogTemplate(host::HModuleInstance, int32_t,
                                                      int32_t) override
    {
        return nullptr;
    }

    std::vector<std::unique_ptr<CGoods>>& AllGoods() { return m_goods; }

private:
    std::vector<int32_t> m_calendar;
    std::vector<std::unique_ptr<CGoods>> m_goods;
    std::map<std::string, CGoods*> m_byCode;
};

// count consecutive weekdays (Monday to Friday) from first on.
inline std::vector<int32_t> Weekdays(int32_t first, int count)
{
    std::vector<int32_t> dates;
    for (int32_t d = first; static_cast<int>(dates.size()) < count; d = common::AddDays(d, 1)) {
        const int w = common::WeekdayOf(d);
        if (w != 0 && w != 6)
            dates.push_back(d);
    }
    return dates;
}

} // namespace fake
