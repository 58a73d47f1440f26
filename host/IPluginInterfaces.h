// Interfaces the module implements for the host: the plug-in object's five
// interfaces, the command record the module adds to command sites, and the
// day-data record of an externally supplied goods.
#pragma once

#include "host/HostTypes.h"
#include "host/IGeneric.h"

#include <cstddef>
#include <cstdint>

namespace host {

struct IHostRoot;
struct ICommandContext;

// IPlugin (id 1; 0 gives the same).
struct IPlugin : virtual IGeneric {
    // Null-terminated list of file names of host modules the plug-in uses.
    virtual const char* const* GetDependencies() = 0;
    // Zero-terminated list of notification ids the plug-in handles.
    virtual const int32_t* GetNotifications() = 0;
    // 1 on success, 0 on failure.
    virtual int32_t Initialise(IHostRoot* root) = 0;
    virtual void OnNotify(int32_t notificationId) = 0;
    // Destroys the plug-in object.
    virtual void Release() = 0;

protected:
    ~IPlugin() = default;
};

// ICommandItemProvider (id 3).
struct ICommandItemProvider : virtual IGeneric {
    virtual void Reserved1(int32_t value) = 0;
    virtual void Reserved2(int32_t value) = 0;
    virtual void Execute(ICommandContext* context) = 0;

protected:
    ~ICommandItemProvider() = default;
};

// IPluginRegularDLL (id 91).
struct IPluginRegularDLL : virtual IGeneric {
    // Non-zero when the message was handled.
    virtual int32_t PreTranslateMessage(SHostMessage* message) = 0;
    // Non-zero when more idle time is wanted.
    virtual int32_t OnIdle(int32_t idleCount) = 0;

protected:
    ~IPluginRegularDLL() = default;
};

// IPluginQueryClose (id 278).
struct IPluginQueryClose : virtual IGeneric {
    // 1: the plug-in may close.
    virtual int32_t QueryClose() = 0;

protected:
    ~IPluginQueryClose() = default;
};

#pragma pack(push, 1)
// Day data of an external goods, read by the host in exactly this layout.
struct SExtKlineData {
    int32_t nCount;       // number of days
    uint16_t nFieldCount; // number of value fields, always 6
    int32_t nReserved;    // always 0
    int32_t* pDates;      // nCount dates yyyymmdd, ascending
    // nFieldCount arrays of nCount 32-bit values: open, high, low, close
    // (float32), volume, amount.
    void** ppFields;
    int32_t bOwned; // 0: arrays borrowed from the store; 1: owned copies
};
#pragma pack(pop)

static_assert(offsetof(SExtKlineData, nCount) == 0);
static_assert(offsetof(SExtKlineData, nFieldCount) == 4);
static_assert(offsetof(SExtKlineData, nReserved) == 6);
static_assert(offsetof(SExtKlineData, pDates) == 10);
static_assert(offsetof(SExtKlineData, ppFields) == 10 + sizeof(void*));
static_assert(offsetof(SExtKlineData, bOwned) == 10 + 2 * sizeof(void*));
static_assert(sizeof(void*) != 4 || sizeof(SExtKlineData) == 22);
static_assert(sizeof(void*) != 8 || sizeof(SExtKlineData) == 30);

// IGoodsInfoExternalDataHelper (id 194). The three unnamed arguments of the
// day-data operations are the host's; the module passes them on unchanged.
struct IGoodsInfoExternalDataHelper : virtual IGeneric {
    virtual int32_t GetData(const char* period, int32_t arg1, int32_t arg2,
                            int32_t arg3, SExtKlineData** out) = 0;
    virtual int32_t GetDataByRange(const char* period, int32_t arg1,
                                   int32_t arg2, int32_t arg3,
                                   SExtKlineData** out, int32_t beginDate,
                                   int32_t endDate) = 0;
    virtual void FreeData(SExtKlineData* data) = 0;
    virtual int32_t Reserved() = 0;
    // The market prefix of the goods code as four characters in memory order.
    virtual uint32_t GetMarketTag() = 0;
    virtual int32_t GetDataLastN(const char* period, int32_t arg1,
                                 int32_t arg2, int32_t arg3,
                                 SExtKlineData** out, int32_t endDate,
                                 int32_t count) = 0;
    virtual int32_t GetDataRangeLastN(const char* period, int32_t arg1,
                                      int32_t arg2, int32_t arg3,
                                      SExtKlineData** out, int32_t beginDate,
                                      int32_t endDate, int32_t count) = 0;

protected:
    ~IGoodsInfoExternalDataHelper() = default;
};

// The 220-byte command record added to a command site, passed by value.
struct SCommandRecord {
    int32_t nKind;          // 511 for the module's item
    char szText[64];        // item text (GBK)
    uint8_t reserved1[132]; // zero
    uint32_t nFlags;        // 0x00C80004 (site 3100) / 0x00C80000 (site 100)
    uint8_t reserved2[12];  // zero
    int32_t nEnabled;       // 1
};
static_assert(sizeof(SCommandRecord) == 220);
static_assert(offsetof(SCommandRecord, nKind) == 0);
static_assert(offsetof(SCommandRecord, szText) == 4);
static_assert(offsetof(SCommandRecord, reserved1) == 68);
static_assert(offsetof(SCommandRecord, nFlags) == 200);
static_assert(offsetof(SCommandRecord, reserved2) == 204);
static_assert(offsetof(SCommandRecord, nEnabled) == 216);

// The exported factory of a plug-in module.
using PfnGetPluginObject = void* (*)(int32_t version, int32_t interfaceId);
inline constexpr const char* kPluginFactoryName = "DllGetPluginObject2017";

} // namespace host
