// Goods (stock, index, fund or board goods), their day series and their
// name history, as the host hands them out. All host-owned.
#pragma once

#include "host/HostTypes.h"

#include <cstdint>

namespace host {

struct IKlineChain {
    virtual int32_t GetCount() = 0;
    virtual int32_t GetDate(int32_t index) = 0;
    // Field 0..5 (open, high, low, close, volume, amount) or a
    // financial-indicator id.
    virtual float GetValue(int32_t index, int32_t field) = 0;
    // Gives the series back to the host.
    virtual void Release() = 0;
    // The last position on or before date; negative before the first bar.
    virtual int32_t IndexOfDate(int32_t date) = 0;

protected:
    ~IKlineChain() = default;
};

// One name the goods carried up to and including nDate.
struct SNameHistoryItem {
    int32_t nDate;
    char szName[32]; // GBK, NUL-terminated
};

// Newest first.
struct IGoodsNameHistory {
    virtual int32_t GetCount() = 0;
    virtual const SNameHistoryItem* GetAt(int32_t index) = 0;

protected:
    ~IGoodsNameHistory() = default;
};

struct IGoodsInfo {
    // Code without the market prefix, e.g. "600000".
    virtual const char* GetShortCode() = 0;
    virtual const char* GetName() = 0;
    // Day series for (0, -1), or null; released through IKlineChain::Release.
    virtual IKlineChain* GetDayKline(int32_t reserved, int32_t count) = 0;
    // Null when the host keeps no name history for the goods.
    virtual IGoodsNameHistory* GetNameHistory() = 0;
    virtual void ReleaseNameHistory(IGoodsNameHistory* history) = 0;
    // kNotDelisted for listed goods.
    virtual int32_t GetDelistDate() = 0;
    // Identifies the goods: equal keys mean the same goods.
    virtual uint32_t GetKey() = 0;
    // Market prefix and short code, e.g. "SHHQ600000".
    virtual const char* GetFullCode() = 0;
    // The id service 94 resolves.
    virtual int32_t GetId() = 0;

protected:
    ~IGoodsInfo() = default;
};

} // namespace host
