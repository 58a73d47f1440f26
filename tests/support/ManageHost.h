// The main-dialog tests' host: the terminal's own host over a small
// in-memory market (calendar, the default board "内地股市\沪深A股" or not, a
// second board "中小板", three stocks with reports of one indicator, the index
// goods "AIDX900001"), its configuration store under a home folder that
// outlives the host so that a new host over it is a restart, and a terminal
// UI whose board chooser answers what the test picked. Installs the host's
// services in the module's record of them for its lifetime. The widgets
// are driven with the page tests' helpers (tests/support/PageHost.h).
#pragma once

#include "common/Text.h"
#include "host/IGoodsInfo.h"
#include "host/IMarketObjects.h"
#include "res/ModuleResources.h"
#include "terminal/host/HeadlessUi.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/host/TerminalUi.h"
#include "terminal/model/MarketBuilder.h"
#include "terminal/store/ConfigStore.h"
#include "tests/support/EngineTestMarket.h"
#include "tests/support/PageHost.h"
#include "ui/SettingsStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace managehost {

// Indicator the test stocks report values for (UTF-8).
inline const char* const kValueName = "净资产收益率";

using enginetest::Weekdays;

// The headless terminal has no board chooser; this UI answers with the
// board the test picked and is headless otherwise.
class CChooserUi final : public terminal::ITerminalUi {
public:
    host::HostWnd MainWindow() override { return nullptr; }
    int ScreenDpi() override { return 96; }
    int MessageBox(const std::string&) override { return 1; }
    host::IBoard* ChooseBoard(host::HostWnd) override { return m_pChoice; }
    bool ShowGoods(host::IGoodsInfo*) override { return true; }
    host::IHostTooltip* CreateTooltip(host::HostWnd) override { return new terminal::CHeadlessTooltip; }

    host::IBoard* m_pChoice = nullptr; // null: the user cancelled
};

// A real goods whose day series is handed out only once the gate is
// opened, so that a test can act while a run is surely in progress.
class CGatedGoods final : public host::IGoodsInfo {
public:
    explicit CGatedGoods(host::IGoodsInfo* inner) : m_pInner(inner) {}
    const char* GetShortCode() override { return m_pInner->GetShortCode(); }
    const char* GetName() override { return m_pInner->GetName(); }
    host::IKlineChain* GetDayKline(int32_t reserved, int32_t count) override
    {
        std::unique_lock lock(m_mutex);
        m_bReached = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_bOpen; });
        lock.unlock();
        return m_pInner->GetDayKline(reserved, count);
    }
    host::IGoodsNameHistory* GetNameHistory() override { return m_pInner->GetNameHistory(); }
    void ReleaseNameHistory(host::IGoodsNameHistory* h) override { m_pInner->ReleaseNameHistory(h); }
    int32_t GetDelistDate() override { return m_pInner->GetDelistDate(); }
    uint32_t GetKey() override { return m_pInner->GetKey(); }
    const char* GetFullCode() override { return m_pInner->GetFullCode(); }
    int32_t GetId() override { return m_pInner->GetId(); }

    bool WaitReached()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_bReached; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    host::IGoodsInfo* m_pInner;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bReached = false;
    bool m_bOpen = false;
};

// The host's goods directory with the gated calendar in front: the gate
// cannot be put inside the host's own goods.
class CGatedDirectory final : public host::IGoodsDirectory {
public:
    CGatedDirectory(host::IGoodsDirectory* inner, CGatedGoods* gated) : m_pInner(inner), m_pGated(gated) {}
    host::IGoodsInfo* FindGoods(const char* fullCode) override
    {
        if (fullCode != nullptr && std::strcmp(fullCode, m_pGated->GetFullCode()) == 0)
            return m_pGated;
        return m_pInner->FindGoods(fullCode);
    }

private:
    host::IGoodsDirectory* m_pInner;
    CGatedGoods* m_pGated;
};

// The host's market objects, keeping the kind of each chart request: the
// host itself keeps only the goods shown.
class CShowKindRecorder final : public host::IMarketObjects {
public:
    explicit CShowKindRecorder(host::IMarketObjects* inner) : m_pInner(inner) {}
    void* GetSubObject(int32_t kind, int32_t id) override { return m_pInner->GetSubObject(kind, id); }
    int32_t ShowGoods(host::IGoodsInfo* goods, const host::SShowGoodsRequest* request) override
    {
        m_kinds.push_back(request != nullptr ? request->nKind : -1);
        return m_pInner->ShowGoods(goods, request);
    }
    host::IBoard* ChooseBoard(host::HostWnd owner) override { return m_pInner->ChooseBoard(owner); }

    std::vector<int32_t> m_kinds;

private:
    host::IMarketObjects* m_pInner;
};

struct SManageHostOptions {
    std::string homeDir;       // UTF-8; the configuration store lives here
    int dpi = 96;
    bool defaultBoard = true;  // the market has "内地股市\沪深A股"
    bool gateCalendar = false; // the run's calendar series waits for Gate().Open()
    int days = 40;
};

class CManageHost {
public:
    explicit CManageHost(const SManageHostOptions& options)
    {
        const std::vector<int32_t> dates = Weekdays(20240102, options.days);
        terminal::CMarketBuilder builder;
        builder.Calendar(dates);
        std::vector<std::string> codes;
        for (int i = 0; i < 3; ++i) {
            const std::string code = "SHHQ60000" + std::to_string(i);
            std::vector<float> closes(dates.size());
            for (size_t d = 0; d < dates.size(); ++d)
                closes[d] = 10.0f + static_cast<float>(i) + 0.05f * static_cast<float>(d % 7);
            builder.Stock(code, "股票" + std::to_string(i), closes);
            builder.ReportByName(code, dates.front(), dates.front(),
                                 {{kValueName, 5.0f + static_cast<float>(i)}});
            codes.push_back(code);
        }
        // The goods the module registers for its index, so that the view
        // button has a chart to open without the module loaded.
        builder.Goods("AIDX900001", "新Veltrum系统", terminal::EGoodsKind::Index, {});
        if (options.defaultBoard)
            builder.Board("沪深A股", {"内地股市"}, codes);
        builder.Board("中小板", {"内地股市"}, codes);

        terminal::STerminalOptions hostOptions;
        hostOptions.homeDir = options.homeDir;
        hostOptions.dpi = options.dpi;
        hostOptions.ui = &m_ui;
        m_host = terminal::CTerminalHost::Create(builder.Build(), hostOptions);

        m_services = support::ModuleHostOf(*m_host);
        m_recorder = std::make_unique<CShowKindRecorder>(m_host->MarketObjects());
        m_services.marketObjects = m_recorder.get();
        if (options.gateCalendar) {
            m_gate = std::make_unique<CGatedGoods>(m_host->FindGoods("SHHQ000001"));
            m_gatedDirectory = std::make_unique<CGatedDirectory>(m_host->GoodsDirectory(), m_gate.get());
            m_services.goodsDirectory = m_gatedDirectory.get();
        }
        m_pointers = std::make_unique<CHostPointerScope>(m_services);
    }
    ~CManageHost()
    {
        if (m_gate)
            m_gate->Open(); // never leave a run waiting
    }
    CManageHost(const CManageHost&) = delete;
    CManageHost& operator=(const CManageHost&) = delete;

    terminal::CTerminalHost& Host() { return *m_host; }
    host::HModuleInstance Instance() { return &m_resources; }
    std::vector<std::string> Boxes() const { return m_host->Messages(); } // UTF-8
    // What the plug-in would hand the main dialog.
    const SModuleHost& Services() const { return m_services; }

    // The board "内地股市\<name>" (UTF-8), or null.
    host::IBoard* Board(const std::string& name)
    {
        return m_host->BoardDirectory()->FindBoard(common::Utf8ToGbk("内地股市\\" + name).c_str());
    }
    // What the board chooser answers next; null cancels.
    void ChooseNext(host::IBoard* board) { m_ui.m_pChoice = board; }

    // The dictionary's id of the indicator name (UTF-8), -1 when unknown.
    int32_t IdOf(const std::string& name)
    {
        int32_t id = -1;
        host::IFieldDictionary* dictionary = m_host->FinanceIndicators()->GetFieldDictionary();
        if (dictionary == nullptr || dictionary->IdOfName(common::Utf8ToGbk(name).c_str(), &id) == 0)
            return -1;
        return id;
    }

    // The gate of the calendar series (only with gateCalendar).
    CGatedGoods& Gate() { return *m_gate; }

    // From now on the kind of each chart request is kept.
    CShowKindRecorder& RecordShowKinds()
    {
        m_recorder->m_kinds.clear();
        return *m_recorder;
    }

    // The real store with its typed access, and the settings section as
    // the module sees it.
    terminal::CConfigStore& Store() { return dynamic_cast<terminal::CConfigStore&>(*m_host->ConfigStore()); }
    terminal::CConfigSection& Section()
    {
        return dynamic_cast<terminal::CConfigSection&>(*m_host->ConfigStore()->OpenSection(CSettingsStore::kSection));
    }
    std::optional<std::vector<uint8_t>> Bytes(const char* key) { return Store().GetBytes(CSettingsStore::kSection, key); }

private:
    CChooserUi m_ui; // before the host, which uses it until it is gone
    std::unique_ptr<terminal::CTerminalHost> m_host;
    res::CModuleResources m_resources;
    std::unique_ptr<CGatedGoods> m_gate;
    std::unique_ptr<CGatedDirectory> m_gatedDirectory;
    std::unique_ptr<CShowKindRecorder> m_recorder;
    SModuleHost m_services;
    std::unique_ptr<CHostPointerScope> m_pointers; // restored first
};

} // namespace managehost
