// CFinArg: the argument object of the derived indicator "应收账款占主营收入"
// (receivables as a share of main business revenue), computed per report
// period from two indicators the host already has.
#pragma once

#include "host/IFinance.h"

#include <cstdint>

class CFinRawArg;

class CFinArg : public host::IArg {
public:
    static constexpr int32_t kRefused = 101;

    CFinArg() = default;
    CFinArg(const CFinArg&) = delete;
    CFinArg& operator=(const CFinArg&) = delete;
    virtual ~CFinArg() = default;

    void* GetInterface(int32_t id) override;
    void Reserved1(int32_t a, int32_t b) override;
    int32_t GetId(int32_t index) override;
    int32_t Reserved3() override;
    int32_t Calculate(host::ICalcSeries* series, int32_t reserved, int32_t position,
                      int32_t id) override;
    void GetName(int32_t id, char* buffer512) override;
    int32_t Reserved6(int32_t a) override;
    int32_t Reserved7() override;
    void Reserved8(int32_t a) override;
    int32_t Reserved9(int32_t a) override;

    CFinRawArg* m_pOwner = nullptr;
    int32_t m_nId = 0;
};
