// The derived indicator's argument object: its id, name and arithmetic.
#include "finarg/FinArg.h"

#include "finarg/FinRawArg.h"
#include "host/HostTypes.h"

#include <cmath>
#include <cstring>

// Divides receivables by revenue for each period of a series and writes the ratios to the output
// kept under its own id. Calculate reaches the field dictionary through the owner, so m_pOwner and
// m_nId must be set first, which the constructor of CFinRawArg does.
void* CFinArg::GetInterface(int32_t id)
{
    if (id == 0 || id == host::kIfaceArg)
        return static_cast<host::IArg*>(this);
    return nullptr;
}

void CFinArg::Reserved1(int32_t, int32_t) {}

int32_t CFinArg::GetId(int32_t index)
{
    return index == 0 ? m_nId : -1;
}

int32_t CFinArg::Reserved3()
{
    return 1;
}

int32_t CFinArg::Calculate(host::ICalcSeries* series, int32_t, int32_t position, int32_t id)
{
    if (!series || !series->IsValid())
        return kRefused;
    if (id != m_nId)
        return kRefused;
    if (!m_pOwner || !m_pOwner->m_pFinance)
        return kRefused;
    const int32_t n = series->GetCount();
    if (n <= 0 || position < 0 || position >= n)
        return kRefused;

    float* output = series->GetOutput(id);
    if (!output)
        return kRefused;
    // Cleared before the dictionary is consulted, so a refusal further down leaves zeros instead
    // of old values.
    std::memset(output, 0, sizeof(float) * static_cast<std::size_t>(n));

    host::IFieldDictionary* dictionary = m_pOwner->m_pDictionary;
    if (!dictionary)
        return kRefused;
    int32_t receivablesId = 0;
    int32_t revenueId = 0;
    dictionary->IdOfName(kFinArgReceivables, &receivablesId);
    dictionary->IdOfName(kFinArgRevenue, &revenueId);
    // Both ids start at 0, and one still 0 after the lookup counts as not found.
    if (receivablesId == 0 || revenueId == 0)
        return kRefused;

    for (int32_t i = 0; i < n; ++i) {
        const double r = series->GetValue(i, receivablesId);
        const double m = series->GetValue(i, revenueId);
        // Revenue close to zero yields 0 instead of a huge ratio; 50 over 200 gives 0.25.
        output[i] = std::fabs(m) > 0.0001 ? static_cast<float>(r / m) : 0.0f;
    }
    return 0;
}

void CFinArg::GetName(int32_t id, char* buffer512)
{
    if (id != m_nId || !buffer512 || !m_pOwner || m_pOwner->m_lstNames.empty())
        return;
    const std::string& name = m_pOwner->m_lstNames.front();
    // One of the 512 bytes is kept for the terminator.
    const std::size_t n = name.size() < 511 ? name.size() : 511;
    std::memcpy(buffer512, name.data(), n);
    buffer512[n] = '\0';
}

int32_t CFinArg::Reserved6(int32_t)
{
    return 0;
}

int32_t CFinArg::Reserved7()
{
    return 0;
}

void CFinArg::Reserved8(int32_t) {}

int32_t CFinArg::Reserved9(int32_t)
{
    return 0;
}
