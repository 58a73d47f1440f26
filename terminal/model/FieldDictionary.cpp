// The indicator table: stored indicator names, added indicators and their
// calculation over a goods' reports.
#include "terminal/model/FieldDictionary.h"

#include "common/Text.h"
#include "terminal/model/ReportSeries.h"

#include <cstring>

namespace terminal {

CFieldDictionary::CFieldDictionary()
{
    for (const char* name : kIndicatorNames)
        m_storedNamesGbk.push_back(common::Utf8ToGbk(name));
}

int32_t CFieldDictionary::AddArg(host::IArg* arg)
{
    if (arg == nullptr)
        return -1;
    std::lock_guard lock(m_mutex);
    const int32_t id = m_nextId++;
    m_added.emplace(id, arg);
    return id;
}

void CFieldDictionary::RemoveArg(int32_t id)
{
    std::lock_guard lock(m_mutex);
    m_added.erase(id);
}

int32_t CFieldDictionary::IdOfName(const char* name, int32_t* id)
{
    if (name == nullptr || id == nullptr)
        return 0;
    for (std::size_t i = 0; i < m_storedNamesGbk.size(); ++i) {
        if (m_storedNamesGbk[i] == name) {
            *id = kFirstIndicatorId + static_cast<int32_t>(i);
            return 1;
        }
    }
    std::lock_guard lock(m_mutex);
    for (const auto& [argId, arg] : m_added) {
        // An argument learns its id only after AddArg returned, so its name
        // is asked for at lookup time.
        char buffer[512] = {};
        arg->GetName(argId, buffer);
        buffer[sizeof buffer - 1] = '\0';
        if (std::strcmp(buffer, name) == 0) {
            *id = argId;
            return 1;
        }
    }
    return 0;
}

bool CFieldDictionary::HasAddedArg(int32_t id) const
{
    std::lock_guard lock(m_mutex);
    return m_added.count(id) != 0;
}

void CFieldDictionary::ClearAddedArgs()
{
    std::lock_guard lock(m_mutex);
    m_added.clear();
}

bool CFieldDictionary::ComputeAdded(int32_t id, std::span<const SReport> reports,
                                    std::vector<float>& out) const
{
    host::IArg* arg = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_added.find(id);
        if (it == m_added.end())
            return false;
        arg = it->second;
    }
    // Calculated without the lock: the argument looks names up in this
    // dictionary while it runs.
    CReportSeries series(reports, id);
    out.assign(reports.size(), 0.0f);
    if (reports.empty())
        return true;
    const int32_t last = static_cast<int32_t>(reports.size()) - 1;
    if (arg->Calculate(&series, 0, last, id) == 0)
        out = series.Output();
    return true;
}

} // namespace terminal
