// CFinRawArg: the provider the module adds to the host's indicator engine;
// it owns the one argument object of the derived indicator and keeps it in
// the host's field dictionary for as long as it lives.
#pragma once

#include "finarg/FinArg.h"
#include "host/IFinance.h"

#include <cstdint>
#include <string>
#include <vector>

// GBK texts of the indicator and of the two indicators it is computed from.
inline constexpr const char* kFinArgName =
    "\xD3\xA6\xCA\xD5\xD5\xCB\xBF\xEE\xD5\xBC\xD6\xF7\xD3\xAA\xCA\xD5\xC8\xEB"; // 应收账款占主营收入
inline constexpr const char* kFinArgReceivables = "\xD3\xA6\xCA\xD5\xD5\xCA\xBF\xEE"; // 应收帐款
inline constexpr const char* kFinArgRevenue =
    "\xD6\xF7\xD3\xAA\xD2\xB5\xCE\xF1\xCA\xD5\xC8\xEB"; // 主营业务收入
inline constexpr const char* kFinArgCode = "YSZKR";
// The category the provider is added under: 财务指标.
inline constexpr const char* kFinArgCategory = "\xB2\xC6\xCE\xF1\xD6\xB8\xB1\xEA";

class CFinRawArg : public host::IRawArg {
public:
    // Adds the argument object to finance's field dictionary.
    explicit CFinRawArg(host::IFinanceIndicators* finance);
    CFinRawArg(const CFinRawArg&) = delete;
    CFinRawArg& operator=(const CFinRawArg&) = delete;
    // Removes the argument object from the field dictionary again.
    virtual ~CFinRawArg();

    void* GetInterface(int32_t id) override;
    int32_t Reserved1() override;
    void Reserved2(int32_t* out) override;
    int32_t FindName(const char* name) override;
    void Release() override;
    const char* GetCode() override;
    int32_t GetArgId(int32_t reserved, int32_t flag, int32_t* out, const char* name) override;
    host::IArg* GetArg(int32_t reserved, int32_t flag) override;
    void GetNameList(const void** out) override;

    std::vector<std::string> m_lstNames;
    host::IFinanceIndicators* m_pFinance = nullptr;
    host::IFieldDictionary* m_pDictionary = nullptr;
    CFinArg m_arg;
    char m_szCode[51] = {};
};
