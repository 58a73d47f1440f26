// The provider of the derived indicator: names, code, ids and the lifetime
// of its entry in the host's field dictionary.
#include "finarg/FinRawArg.h"

#include "host/HostTypes.h"

#include <cstring>

namespace {

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-blind for ASCII letters only; the two bytes of a GBK character are
// compared as they are, since a trail byte may look like a letter.
bool EqualNoCase(const char* a, const char* b)
{
    for (;;) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        if (ca >= 0x81) {
            if (a[0] != b[0] || a[1] != b[1])
                return false;
            if (a[1] == '\0')
                return true;
            a += 2;
            b += 2;
            continue;
        }
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
        if (*a == '\0')
            return true;
        ++a;
        ++b;
    }
}

} // namespace

CFinRawArg::CFinRawArg(host::IFinanceIndicators* finance)
    : m_pFinance(finance), m_pDictionary(finance ? finance->GetFieldDictionary() : nullptr)
{
    std::strncpy(m_szCode, kFinArgCode, sizeof(m_szCode) - 1);
    m_lstNames.emplace_back(kFinArgName);
    m_arg.m_pOwner = this;
    if (m_pDictionary)
        m_arg.m_nId = m_pDictionary->AddArg(&m_arg);
}

CFinRawArg::~CFinRawArg()
{
    if (m_pDictionary)
        m_pDictionary->RemoveArg(m_arg.m_nId);
}

void* CFinRawArg::GetInterface(int32_t id)
{
    if (id == 0 || id == host::kIfaceRawArg)
        return static_cast<host::IRawArg*>(this);
    return nullptr;
}

int32_t CFinRawArg::Reserved1()
{
    return 0;
}

void CFinRawArg::Reserved2(int32_t* out)
{
    if (out)
        *out = 0;
}

int32_t CFinRawArg::FindName(const char* name)
{
    if (!name)
        return -1;
    for (std::size_t i = 0; i < m_lstNames.size(); ++i)
        if (EqualNoCase(m_lstNames[i].c_str(), name))
            return static_cast<int32_t>(i);
    return -1;
}

void CFinRawArg::Release()
{
    delete this;
}

const char* CFinRawArg::GetCode()
{
    return m_szCode;
}

int32_t CFinRawArg::GetArgId(int32_t, int32_t flag, int32_t* out, const char* name)
{
    if (flag != 0)
        return CFinArg::kRefused;
    const int32_t position = FindName(name);
    if (position < 0)
        return CFinArg::kRefused;
    if (out)
        *out = m_arg.GetId(position);
    return 0;
}

host::IArg* CFinRawArg::GetArg(int32_t, int32_t flag)
{
    return flag == 0 ? static_cast<host::IArg*>(&m_arg) : nullptr;
}

void CFinRawArg::GetNameList(const void** out)
{
    if (out)
        *out = &m_lstNames;
}
