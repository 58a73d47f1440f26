// CAtvIdxData: the custom index series in the column form the host wants
// for day data, loaded from the index file below the host directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CAtvIdxData {
public:
    // The six value fields in the order the host receives them.
    enum EField { kOpen, kHigh, kLow, kClose, kVolume, kAmount, kFieldCount };

    CAtvIdxData() = default;
    CAtvIdxData(const CAtvIdxData&) = delete;
    CAtvIdxData& operator=(const CAtvIdxData&) = delete;
    virtual ~CAtvIdxData();

    // Replaces the contents by those of the index file (GBK path, see
    // index/IndexFile.h); a missing file, an empty path (no host) or a lack
    // of memory leave the store empty.
    void Load(const std::string& indexFile, const std::string& code, const std::string& name);
    void Clear();

    int32_t GetCount() const { return m_nCount; }
    // Null when the store is empty. The arrays stay valid until the next
    // Load or Clear.
    int32_t* GetDates() const { return m_pDates.get(); }
    float* GetField(int field) const;
    const std::string& GetCode() const { return m_strCode; }
    const std::string& GetName() const { return m_strName; }

private:
    int32_t m_nCount = 0;
    std::unique_ptr<int32_t[]> m_pDates;
    std::unique_ptr<float[]> m_pOpen;
    std::unique_ptr<float[]> m_pHigh;
    std::unique_ptr<float[]> m_pLow;
    std::unique_ptr<float[]> m_pClose;
    // Always zero; 32-bit like the other fields.
    std::unique_ptr<float[]> m_pVolume;
    std::unique_ptr<float[]> m_pAmount;
    std::string m_strCode;
    std::string m_strName;
};
