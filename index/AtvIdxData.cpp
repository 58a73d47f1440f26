// Loading the custom index file into the column store.
#include "index/AtvIdxData.h"

#include "common/Text.h"
#include "index/YieldItem.h"

#include <fstream>
#include <new>
#include <vector>

CAtvIdxData::~CAtvIdxData()
{
    Clear();
}

void CAtvIdxData::Clear()
{
    m_pDates.reset();
    m_pOpen.reset();
    m_pHigh.reset();
    m_pLow.reset();
    m_pClose.reset();
    m_pVolume.reset();
    m_pAmount.reset();
    m_nCount = 0;
}

float* CAtvIdxData::GetField(int field) const
{
    switch (field) {
    case kOpen: return m_pOpen.get();
    case kHigh: return m_pHigh.get();
    case kLow: return m_pLow.get();
    case kClose: return m_pClose.get();
    case kVolume: return m_pVolume.get();
    case kAmount: return m_pAmount.get();
    default: return nullptr;
    }
}

namespace {

// The whole records of the file; empty when it cannot be read. Read in
// blocks up to the end rather than sized by the reported length, which is
// meaningless for anything but a plain file (a folder reports the largest
// offset there is).
std::vector<SYieldItem> ReadRecords(const std::string& gbkPath)
{
    std::vector<SYieldItem> items;
    if (gbkPath.empty())
        return items;
    std::ifstream file(common::GbkPathToFs(gbkPath), std::ios::binary);
    if (!file)
        return items;
    constexpr std::size_t kBlockRecords = 4096;
    constexpr std::size_t kBlockBytes = kBlockRecords * sizeof(SYieldItem);
    for (;;) {
        const std::size_t have = items.size();
        items.resize(have + kBlockRecords);
        file.read(reinterpret_cast<char*>(items.data() + have),
                  static_cast<std::streamsize>(kBlockBytes));
        const std::size_t got = static_cast<std::size_t>(file.gcount());
        // A trailing part shorter than a record is dropped.
        items.resize(have + got / sizeof(SYieldItem));
        if (got < kBlockBytes)
            break;
    }
    if (file.bad())
        items.clear();
    return items;
}

template <typename T>
std::unique_ptr<T[]> ZeroedArray(std::size_t n)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

} // namespace

void CAtvIdxData::Load(const std::string& indexFile, const std::string& code,
                       const std::string& name)
{
    Clear();
    m_strCode = code;
    m_strName = name;

    std::vector<SYieldItem> items;
    try {
        items = ReadRecords(indexFile);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::size_t n = items.size();
    if (n == 0 || n > static_cast<std::size_t>(INT32_MAX))
        return;

    m_pDates = ZeroedArray<int32_t>(n);
    m_pOpen = ZeroedArray<float>(n);
    m_pHigh = ZeroedArray<float>(n);
    m_pLow = ZeroedArray<float>(n);
    m_pClose = ZeroedArray<float>(n);
    m_pVolume = ZeroedArray<float>(n);
    m_pAmount = ZeroedArray<float>(n);
    if (!m_pDates || !m_pOpen || !m_pHigh || !m_pLow || !m_pClose || !m_pVolume ||
        !m_pAmount) {
        Clear();
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        m_pDates[i] = items[i].nDate;
        m_pOpen[i] = items[i].fOpen;
        m_pHigh[i] = items[i].fHigh;
        m_pLow[i] = items[i].fLow;
        m_pClose[i] = items[i].fClose;
    }
    m_nCount = static_cast<int32_t>(n);
}
