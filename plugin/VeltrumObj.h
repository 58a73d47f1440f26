// CVeltrumObj: the plug-in object the host creates through the module's
// factory; its five host interfaces, the module's command item, and the
// custom index data it serves to the host.
#pragma once

#include "host/IHostRoot.h"
#include "host/IPluginInterfaces.h"
#include "host/ModuleHost.h"
#include "index/AtvIdxData.h"
#include "ui/MainDialogFactory.h"

#include <cstdint>
#include <memory>

class CVeltrumObj final : public host::IPlugin,
                          public host::ICommandItemProvider,
                          public host::IPluginRegularDLL,
                          public host::IGoodsInfoExternalDataHelper,
                          public host::IPluginQueryClose,
                          public IIndexReload {
public:
    CVeltrumObj();
    CVeltrumObj(const CVeltrumObj&) = delete;
    CVeltrumObj& operator=(const CVeltrumObj&) = delete;
    virtual ~CVeltrumObj();

    // IGeneric, the same on every interface.
    void* GetInterface(int32_t id) override;

    // IPlugin
    const char* const* GetDependencies() override;
    const int32_t* GetNotifications() override;
    int32_t Initialise(host::IHostRoot* root) override;
    void OnNotify(int32_t notificationId) override;
    void Release() override;

    // ICommandItemProvider
    void Reserved1(int32_t value) override;
    void Reserved2(int32_t value) override;
    void Execute(host::ICommandContext* context) override;

    // IPluginRegularDLL
    int32_t PreTranslateMessage(host::SHostMessage* message) override;
    int32_t OnIdle(int32_t idleCount) override;

    // IGoodsInfoExternalDataHelper (VeltrumObjData.cpp)
    int32_t GetData(const char* period, int32_t arg1, int32_t arg2, int32_t arg3,
                    host::SExtKlineData** out) override;
    int32_t GetDataByRange(const char* period, int32_t arg1, int32_t arg2, int32_t arg3,
                           host::SExtKlineData** out, int32_t beginDate,
                           int32_t endDate) override;
    void FreeData(host::SExtKlineData* data) override;
    int32_t Reserved() override;
    uint32_t GetMarketTag() override;
    int32_t GetDataLastN(const char* period, int32_t arg1, int32_t arg2, int32_t arg3,
                         host::SExtKlineData** out, int32_t endDate, int32_t count) override;
    int32_t GetDataRangeLastN(const char* period, int32_t arg1, int32_t arg2, int32_t arg3,
                              host::SExtKlineData** out, int32_t beginDate, int32_t endDate,
                              int32_t count) override;

    // IPluginQueryClose
    int32_t QueryClose() override;

    // Reloads the custom index from its file and clears the reload flag.
    void ReloadIndexData();
    // IIndexReload: asked by the main dialog when a run has saved a new
    // index file.
    void RequestReload() override { m_bReload = 1; }

    // For tests only.
    const plugin::IMainDialog* TEST_MainDialog() const { return m_pDlgManage.get(); }
    const CAtvIdxData& TEST_IndexData() const { return m_atvIdxData; }
    int32_t TEST_ReloadFlag() const { return m_bReload; }

private:
    std::unique_ptr<plugin::IMainDialog> m_pDlgManage;
    CAtvIdxData m_atvIdxData;
    int32_t m_bReload = 1;

    void RegisterFinancialArg();
    void AddCommandItems();
    // Slices the full record [s, t) into out; see the slice operations.
    int32_t Slice(host::SExtKlineData* full, int32_t s, int32_t t, host::SExtKlineData** out);
};

// Codes and names the plug-in object gives the host (GBK).
inline constexpr const char* kCustomIndexCode = "900001";
inline constexpr const char* kCustomIndexName = "\xD7\xD4\xB6\xA8\xD2\xE5\xD6\xB8\xCA\xFD"; // 自定义指数
// "AIDX" in memory order.
inline constexpr uint32_t kCustomIndexMarketTag = 0x58444941u;
// The command record the module adds to the host's command sites.
inline constexpr int32_t kCommandRecordKind = 511;
inline constexpr uint32_t kCommandFlagsMenu = 0x00C80004u;
inline constexpr uint32_t kCommandFlagsToolbar = 0x00C80000u;
