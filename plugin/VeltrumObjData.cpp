// The custom index as day data for the host: the whole series borrowed from
// the store, date- and count-bounded slices as owned copies, and their release.
#include "plugin/VeltrumObj.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr uint16_t kExtFieldCount = 6;

bool IsDayPeriod(const char* period)
{
    if (!period)
        return false;
    static const char kDay[] = "day";
    for (int i = 0; i < 3; ++i) {
        char c = period[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kDay[i])
            return false;
    }
    return period[3] == '\0';
}

uint32_t U(int32_t date)
{
    return static_cast<uint32_t>(date);
}

// Position of x, or where it would be inserted, in the ascending dates.
int32_t Lower(const int32_t* dates, int32_t n, int32_t x, bool* found)
{
    int32_t lo = 0;
    int32_t hi = n;
    *found = false;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (U(dates[mid]) == U(x)) {
            *found = true;
            return mid;
        }
        if (U(dates[mid]) < U(x))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t LowerBound(const int32_t* dates, int32_t n, int32_t x)
{
    bool found = false;
    return Lower(dates, n, x, &found);
}

int32_t UpperBound(const int32_t* dates, int32_t n, int32_t x)
{
    bool found = false;
    const int32_t pos = Lower(dates, n, x, &found);
    return found ? pos + 1 : pos;
}

// First position of the last count days before t. A negative count gives a
// start past t, so the slice is empty (computed wide: no overflow).
int32_t LastNStart(int32_t t, int32_t count)
{
    if (count >= t)
        return 0;
    const int64_t s = static_cast<int64_t>(t) - count;
    return s > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s);
}

template <typename T>
T* CopyRange(const T* source, int32_t s, int32_t t)
{
    T* copy = new (std::nothrow) T[static_cast<std::size_t>(t - s)];
    if (copy && source)
        std::memcpy(copy, source + s, sizeof(T) * static_cast<std::size_t>(t - s));
    return copy;
}

} // namespace

int32_t CVeltrumObj::GetData(const char* period, int32_t, int32_t, int32_t,
                             host::SExtKlineData** out)
{
    if (!IsDayPeriod(period))
        return 0;
    if (m_bReload)
        ReloadIndexData();
    if (m_atvIdxData.GetCount() <= 0 || !out)
        return 0;
    auto* record = new (std::nothrow) host::SExtKlineData;
    void** fields = new (std::nothrow) void*[kExtFieldCount];
    if (!record || !fields) {
        delete record;
        delete[] fields;
        return 0;
    }
    for (int f = 0; f < kExtFieldCount; ++f)
        fields[f] = m_atvIdxData.GetField(f);
    record->nCount = m_atvIdxData.GetCount();
    record->nFieldCount = kExtFieldCount;
    record->nReserved = 0;
    record->pDates = m_atvIdxData.GetDates();
    record->ppFields = fields;
    record->bOwned = 0;
    *out = record;
    return 1;
}

int32_t CVeltrumObj::Slice(host::SExtKlineData* full, int32_t s, int32_t t,
                           host::SExtKlineData** out)
{
    if (s >= t) {
        FreeData(full);
        return 0;
    }
    auto* record = new (std::nothrow) host::SExtKlineData;
    void** fields = new (std::nothrow) void*[full->nFieldCount];
    int32_t* dates = CopyRange(full->pDates, s, t);
    bool ok = record && fields && dates;
    if (fields)
        for (uint16_t f = 0; f < full->nFieldCount; ++f) {
            fields[f] = ok ? CopyRange(static_cast<const uint32_t*>(full->ppFields[f]), s, t)
                           : nullptr;
            ok = ok && fields[f];
        }
    if (!ok) {
        if (fields)
            for (uint16_t f = 0; f < full->nFieldCount; ++f)
                delete[] static_cast<uint32_t*>(fields[f]);
        delete[] fields;
        delete[] dates;
        delete record;
        FreeData(full);
        return 0;
    }
    record->nCount = t - s;
    record->nFieldCount = full->nFieldCount;
    record->nReserved = 0;
    record->pDates = dates;
    record->ppFields = fields;
    record->bOwned = 1;
    *out = record;
    FreeData(full);
    return 1;
}

int32_t CVeltrumObj::GetDataByRange(const char* period, int32_t arg1, int32_t arg2,
                                    int32_t arg3, host::SExtKlineData** out, int32_t beginDate,
                                    int32_t endDate)
{
    if (U(beginDate) > U(endDate) || !out)
        return 0;
    host::SExtKlineData* full = nullptr;
    if (GetData(period, arg1, arg2, arg3, &full) == 0) {
        *out = nullptr;
        return 0;
    }
    const int32_t n = full->nCount;
    if (U(beginDate) <= U(full->pDates[0]) && U(endDate) >= U(full->pDates[n - 1])) {
        *out = full;
        return 1;
    }
    return Slice(full, LowerBound(full->pDates, n, beginDate),
                 UpperBound(full->pDates, n, endDate), out);
}

int32_t CVeltrumObj::GetDataLastN(const char* period, int32_t arg1, int32_t arg2, int32_t arg3,
                                  host::SExtKlineData** out, int32_t endDate, int32_t count)
{
    if (count == 0 || !out)
        return 0;
    host::SExtKlineData* full = nullptr;
    if (GetData(period, arg1, arg2, arg3, &full) == 0) {
        *out = nullptr;
        return 0;
    }
    const int32_t n = full->nCount;
    if (U(endDate) >= U(full->pDates[n - 1]) && count >= n) {
        *out = full;
        return 1;
    }
    const int32_t t = UpperBound(full->pDates, n, endDate);
    return Slice(full, LastNStart(t, count), t, out);
}

int32_t CVeltrumObj::GetDataRangeLastN(const char* period, int32_t arg1, int32_t arg2,
                                       int32_t arg3, host::SExtKlineData** out,
                                       int32_t beginDate, int32_t endDate, int32_t count)
{
    if (U(beginDate) > U(endDate) || !out)
        return 0;
    host::SExtKlineData* full = nullptr;
    if (GetData(period, arg1, arg2, arg3, &full) == 0) {
        *out = nullptr;
        return 0;
    }
    const int32_t n = full->nCount;
    if (U(beginDate) <= U(full->pDates[0]) && U(endDate) >= U(full->pDates[n - 1])) {
        *out = full;
        return 1;
    }
    const int32_t t = UpperBound(full->pDates, n, endDate);
    return Slice(full, LastNStart(t, count), t, out);
}

void CVeltrumObj::FreeData(host::SExtKlineData* data)
{
    if (!data)
        return;
    if (data->bOwned) {
        delete[] data->pDates;
        for (uint16_t f = 0; f < data->nFieldCount; ++f)
            if (data->ppFields[f])
                delete[] static_cast<uint32_t*>(data->ppFields[f]);
    }
    delete[] data->ppFields;
    delete data;
}

int32_t CVeltrumObj::Reserved()
{
    return 0;
}

uint32_t CVeltrumObj::GetMarketTag()
{
    return kCustomIndexMarketTag;
}
