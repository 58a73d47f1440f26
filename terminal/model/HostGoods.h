// CHostGoods: one goods as the host hands it out: codes and names in GBK,
// name history, delisting date, its day series and its financial indicators
// (the latest report published on or before each bar). Goods registered by a
// plug-in as an external data source get their series from the plug-in.
#pragma once

#include "host/IGoodsInfo.h"
#include "host/IPluginInterfaces.h"
#include "terminal/model/DayKline.h"
#include "terminal/model/Market.h"
#include "terminal/model/NameHistory.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace terminal {

class CFieldDictionary;

class CHostGoods final : public host::IGoodsInfo {
public:
    // A goods of the market; goods must outlive this object.
    CHostGoods(const SGoods& goods, int32_t id, const CFieldDictionary& dictionary);
    // An external goods (index kind) whose day series the helper supplies.
    CHostGoods(std::unique_ptr<SGoods> goods, int32_t id, const CFieldDictionary& dictionary,
               host::IGoodsInfoExternalDataHelper* helper);

    const char* GetShortCode() override { return m_shortCodeGbk.c_str(); }
    const char* GetName() override { return m_nameGbk.c_str(); }
    host::IKlineChain* GetDayKline(int32_t reserved, int32_t count) override;
    host::IGoodsNameHistory* GetNameHistory() override { return m_nameHistory.get(); }
    void ReleaseNameHistory(host::IGoodsNameHistory*) override {}
    int32_t GetDelistDate() override { return m_goods->delistDate; }
    uint32_t GetKey() override { return static_cast<uint32_t>(m_id); }
    const char* GetFullCode() override { return m_fullCodeGbk.c_str(); }
    int32_t GetId() override { return m_id; }

    const SGoods& Goods() const { return *m_goods; }
    bool IsExternal() const { return m_ownedGoods != nullptr; }
    // Replaces (or, with null, detaches) the external data source.
    void SetHelper(host::IGoodsInfoExternalDataHelper* helper) { m_helper.store(helper); }

    // The value of indicator id at bar index of the goods' own series; 0
    // when no report was published by then or the id is unknown.
    float IndicatorAt(int32_t index, int32_t id) const;

private:
    CDayKline* MarketKline();
    CDayKline* ExternalKline();
    const std::vector<float>* AddedColumn(int32_t id) const;

    const SGoods* m_goods;
    std::unique_ptr<SGoods> m_ownedGoods;
    int32_t m_id;
    const CFieldDictionary& m_dictionary;
    std::string m_shortCodeGbk, m_nameGbk, m_fullCodeGbk;
    std::unique_ptr<CNameHistory> m_nameHistory;
    std::atomic<host::IGoodsInfoExternalDataHelper*> m_helper{nullptr};

    std::once_flag m_klineOnce;
    // Held in place: a board's series are read one after another, and
    // series that sit with their goods share memory pages.
    std::optional<CDayKline> m_kline;
    SGoodsColumns m_columns;                // what the series reads, once made
    std::vector<SReportStart> m_ownStarts; // report starts not known beforehand

    mutable std::mutex m_addedMutex;
    mutable std::map<int32_t, std::vector<float>> m_addedColumns; // per report
};

} // namespace terminal
